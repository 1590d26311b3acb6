// Appending resources from one document's tables to another's: a resource is copied with
// everything it refers to (dependencies first, each copy's references rewritten to target
// ids, cycles closed by fix-ups), a same-named target resource represents it instead unless
// a conflict context decided otherwise, and the whole tables of a document are appended
// kind by kind. Window thread only.
#pragma once

#include <cstdint>

class ConflictContext;
class IdPolicy;
class ModuleResourceRef;
class ResourceObject;
class ResourceTables;

// Results beyond those of the lists: the target list could give no id (its add answered 5);
// the source has no resource with the id; the id asked for cannot be given.
constexpr int32_t kAppendNoId = 6;
constexpr int32_t kAppendNoSource = 7;
constexpr int32_t kAppendIdTaken = 8;

// Whether the target lists the resource needs (its own kind's and those of the kinds 5,
// 4, 3, 1 and 2 it refers to) are unlocked.
bool mayAppend(ResourceTables& target, ResourceTables& source, const ResourceObject& resource);

// Appends one resource of a built-in kind of the source with its dependencies: 0, 13 a list
// involved is locked, 6 no id, or the list's or the decision's answer. *out, when given,
// receives the position in the target list of the resource that represents it.
int32_t appendResourceOfKind(ResourceTables& target, ResourceTables& source, const ResourceObject& resource,
                             const IdPolicy& policy, int32_t wantedId, ConflictContext* context, int32_t* out);

// Appends the resource with the id from the source to the target (a copy under a numbered
// name when both are the same tables). wanted, when given and not -1, is the id asked for;
// on success it receives the id of the representing resource. 0, 13 the target list is
// locked, 7 no such resource, 8 the id cannot be given, or the engine's code. The error
// pair holds the code; only 13 and 7 are reported.
int32_t appendResourceById(ResourceTables& source, ResourceTables& target, int32_t id, int32_t* wanted, int32_t kind,
                           ConflictContext* context);

// Appends every resource of the kind, every built-in kind in the order of the tables, and
// the resources of a registered kind; failures of single resources do not stop the others.
void appendAllOfKind(ResourceTables& target, ResourceTables& source, const IdPolicy& policy, ConflictContext* context,
                     int32_t kind);
void appendAllKindsInOrder(ResourceTables& target, ResourceTables& source, const IdPolicy& policy,
                           ConflictContext* context);
void appendRegisteredKind(ResourceTables& target, ResourceTables& source, const IdPolicy& policy, int32_t kind);

// Adds a reference of a registered kind to the tables' list of its kind under the id that
// the policy gives for wantedId: the list's answer (13 when the tables lack the kind).
int32_t addModuleResourceRef(ResourceTables& tables, const ModuleResourceRef& reference, const IdPolicy& policy,
                             int32_t wantedId, int32_t* out);

// The whole document: without resolution every resource asks for its own id and a
// same-named target resource stands for it; with resolution the target lists choose the
// ids and clashing resources arrive under made-up names.
void appendAllResources(ResourceTables& source, ResourceTables& target, bool withResolution);
