#include "resources/link_entries.h"

#include <string>

#include "resources/append_state.h"
#include "resources/module_resources.h"
#include "resources/resource_links.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"

namespace {

bool knownLink(const ResourceLink* link) {
    const LinkManager* manager = linkManagerIfBuilt();
    return link && manager && manager->holdsLink(link);
}

// The tests of the entries that name a resource of a link: 4 no link, 5 no tables (or
// tables the link does not hold), 6 a kind the tables lack, 7 id -1.
bool linkArguments(ApiCall& call, ResourceLink* link, ResourceTables* tables, int32_t kind, int32_t id) {
    if (!knownLink(link)) return call.fail(4), false;
    if (!tables || !link->holds(tables)) return call.fail(5), false;
    if (!isResourceKindValid(tables, kind)) return call.fail(6), false;
    if (id == -1) return call.fail(7), false;
    return true;
}

// The partner's list of the kind, or null.
ResourceList* partnerList(const ResourceLink& link, const ResourceTables* tables, int32_t kind) {
    ResourceTables* partner = link.partnerOf(tables);
    return partner && isResourceKindValid(partner, kind) ? partner->listOfKind(kind) : nullptr;
}

int32_t finish(int32_t result) {
    if (result != 0) setLastError(result);
    return lastErrorCode();
}

}  // namespace

int32_t apiNewResourceLink(ResourceTables* tables, ResourceTables* other, ResourceLink** out) {
    ApiCall call;
    if (!out) return call.fail(6);
    *out = nullptr;
    if (!tables) return call.fail(4);
    *out = linkManager().createResourceLink(tables, other);
    return 0;
}

int32_t apiDisposeResourceLink(ResourceLink* link) {
    ApiCall call;
    if (!knownLink(link)) return call.fail(4);
    linkManager().destroyResourceLink(link);
    return 0;
}

int32_t registerLinkKind(int32_t kind) {
    ApiCall call;
    linkManager().addModuleLinkRegistry(kind);
    return 0;
}

uint8_t isLinkableKind(int32_t kind) {
    if (kind >= 1 && kind <= 6) return 1;
    const LinkManager* manager = linkManagerIfBuilt();
    return manager && manager->moduleRegistries.count(kind) ? 1 : 0;
}

int32_t addResourceToLinkedTables(ResourceLink* link, ResourceTables* tables, int32_t kind, int32_t id,
                                  int32_t* outPartner) {
    ApiCall call;
    if (!outPartner) return call.fail(8);
    *outPartner = -1;
    if (!linkArguments(call, link, tables, kind, id)) return lastErrorCode();
    const ResourceObject* resource = entryWithId(*tables->listOfKind(kind), id);
    if (!resource) return call.fail(kResourceModuleRefused);
    if (const ResourceList* partner = partnerList(*link, tables, kind); partner && entryNamed(*partner, resource->name()))
        return call.fail(kResourceModuleRefused);
    return finish(link->copyToLinkedTables(tables, kind, id, outPartner));
}

int32_t linkResources(ResourceLink* link, ResourceTables* tables, int32_t kind, int32_t id, int32_t partnerId) {
    ApiCall call;
    if (!linkArguments(call, link, tables, kind, id)) return lastErrorCode();
    const ResourceObject* resource = entryWithId(*tables->listOfKind(kind), id);
    ResourceList* partner = partnerList(*link, tables, kind);
    const ResourceObject* other = partner ? entryWithId(*partner, partnerId) : nullptr;
    if (!resource || !other) return call.fail(kResourceModuleRefused);
    const std::string name = resource->name();
    if (name != other->name() && entryNamed(*partner, name)) return call.fail(kResourceModuleRefused);
    return finish(link->pairLinkedResources(tables, kind, id, partnerId));
}

int32_t apiUnlinkResource(ResourceLink* link, ResourceTables* tables, int32_t kind, int32_t id) {
    ApiCall call;
    if (!linkArguments(call, link, tables, kind, id)) return lastErrorCode();
    if (LinkedIdTable* table = link->tableOfKind(kind)) table->unlinkId(tables->listOfKind(kind), id);
    return 0;
}

int32_t linkedPartnerId(ResourceLink* link, ResourceTables* tables, int32_t kind, int32_t id, int32_t* out) {
    ApiCall call;
    if (!out) return call.fail(8);
    *out = -1;
    if (!linkArguments(call, link, tables, kind, id)) return lastErrorCode();
    if (const LinkedIdTable* table = link->tableOfKind(kind)) *out = table->partnerIdOf(tables->listOfKind(kind), id);
    return 0;
}

int32_t getResourceLinkTables(ResourceLink* link, ResourceTables** first, ResourceTables** second) {
    ApiCall call;
    if (!knownLink(link)) return call.fail(4);
    if (first) *first = link->firstTables;
    if (second) *second = link->firstTables ? link->partnerOf(link->firstTables) : nullptr;
    return 0;
}

int32_t linkedResourceCount(ResourceLink* link, int32_t kind) {
    if (!knownLink(link)) return 0;
    const LinkedIdTable* table = link->tableOfKind(kind);
    return table ? table->linkedCount() : 0;
}

int32_t linkedResourceIdAt(ResourceLink* link, ResourceTables* tables, int32_t kind, int32_t index, int32_t* out) {
    ApiCall call;
    if (!out) return call.fail(8);
    *out = -1;
    if (!knownLink(link)) return call.fail(4);
    if (!tables || !link->holds(tables)) return call.fail(5);
    if (!isResourceKindValid(tables, kind)) return call.fail(6);
    if (index < 0) return call.fail(7);
    if (const LinkedIdTable* table = link->tableOfKind(kind)) *out = table->linkedIdAt(tables->listOfKind(kind), index);
    return 0;
}
