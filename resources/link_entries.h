// The entries of the add-on function table that link the tables of two documents: making
// and disposing links, linkable kinds, copying and pairing resources across a link,
// reading and dropping pairs. They follow the error pair's rules of
// resources/resource_entries.h; a link a module names must be one the table made.
#pragma once

#include <cstdint>

class ResourceLink;
class ResourceTables;

// *out = null, then the link between the tables (other may be missing: a link with one
// side); null with 0 when both are the same. 6 no out, 4 no tables.
int32_t apiNewResourceLink(ResourceTables* tables, ResourceTables* other, ResourceLink** out);
int32_t apiDisposeResourceLink(ResourceLink* link);
// Kinds 1 to 6 are linkable; a registered kind once it has its registry. The error pair
// is not touched by isLinkableKind.
int32_t registerLinkKind(int32_t kind);
uint8_t isLinkableKind(int32_t kind);

// *out = -1, then the id of the resource's copy in the partner tables. 8 no out, 4 no link,
// 5 no tables (or tables the link does not hold), 6 a kind the tables lack, 7 id -1, 12 no
// such resource or the partner already has its name.
int32_t addResourceToLinkedTables(ResourceLink* link, ResourceTables* tables, int32_t kind, int32_t id,
                                  int32_t* outPartner);
// Pairs the resource with the partner's resource, which takes its definition. 12 either is
// missing, or their names differ and the partner has another resource of the first's name.
int32_t linkResources(ResourceLink* link, ResourceTables* tables, int32_t kind, int32_t id, int32_t partnerId);
int32_t apiUnlinkResource(ResourceLink* link, ResourceTables* tables, int32_t kind, int32_t id);
// *out = -1, then the partner's id (8 no out, tested first).
int32_t linkedPartnerId(ResourceLink* link, ResourceTables* tables, int32_t kind, int32_t id, int32_t* out);
// The tables of the link; either out may be null.
int32_t getResourceLinkTables(ResourceLink* link, ResourceTables** first, ResourceTables** second);
// The number of pairs of the kind, 0 without a link or a table; the error pair is not
// touched.
int32_t linkedResourceCount(ResourceLink* link, int32_t kind);
// *out = -1, then the linked id at the index in the tables' list: 8 no out, 4 no link,
// 5 no tables, 6 kind, 7 a negative index.
int32_t linkedResourceIdAt(ResourceLink* link, ResourceTables* tables, int32_t kind, int32_t index, int32_t* out);
