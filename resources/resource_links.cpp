/*
 * Keeps the resources of linked tables in step, with partners found by equal positions in the id
 * vectors of a LinkedIdTable. A copy across a link first carries over what the resource refers to,
 * then adds or pairs the resource itself, with its references rewritten to partner ids. List
 * events come in through a LinkRegistry, which can refuse them and otherwise walks from table to
 * table along chains of links, held back from going in circles by a busy flag and a visited set.
 * The manager registers the tables when a link is made, and takes them out of the registries
 * before the link is deleted.
 */
#include "resources/resource_links.h"

#include <algorithm>

#include "resources/colour_store.h"
#include "resources/module_resources.h"
#include "resources/output_styles.h"
#include "resources/resource_nodes.h"
#include "resources/resource_tables.h"

namespace {

// Holds a plain pointer beside the manager, so that code can ask whether a manager exists without
// building one. The pointer has no destructor, so it can still be read at exit after the manager
// has gone.
LinkManager*& builtManager() {
    static LinkManager* manager = nullptr;
    return manager;
}
void builtManagerReset() { builtManager() = nullptr; }

// Kind codes in the order in which a resource's dependencies are copied across, the same order in
// which the ResourceLink constructor fills its six built-in tables.
constexpr int32_t kLinkDependencyOrder[] = {5, 4, 2, 1, 6, 3};

bool listBusy(const ResourceList& list) { return list.busy() || list.listeners().isLocked(); }

int32_t kindOfTable(const ResourceList* first) { return first ? first->kind() : 0; }

// The partner resource takes a definition made from the node's copy (or the resource
// itself, for kinds without records).
int32_t storeInto(ResourceList& partner, ResourceObject& q, const ResourceObject& made) {
    // The static casts rest on the caller passing a partner list, a target and a made object of
    // one and the same kind; nothing here checks that they agree.
    switch (q.kind()) {
    case ResourceKind::characterStyles:
        return static_cast<CharacterStyleList&>(partner).storeCharacterStyle(
            q, static_cast<const CharacterStyleResource&>(made).record, 1);
    case ResourceKind::paragraphStyles:
        return static_cast<ParagraphStyleList&>(partner).storeParagraphStyle(
            q, static_cast<const ParagraphStyleResource&>(made).record, 1);
    case ResourceKind::colours: {
        const auto& definition = static_cast<const ColourResource&>(made).definition;
        if (!definition) return kResourceRefused;
        ColourListExchange& exchange = static_cast<ColourResourceList&>(partner).exchange();
        const int32_t result = exchange.replaceColourDefinition(static_cast<ColourResource&>(q), *definition, 1);
        // The hook is optional and runs only once the replacement has succeeded, so a refused
        // colour leaves it uncalled.
        if (result == kResourceDone && exchange.colourRecordOf)
            exchange.colourRecordOf(static_cast<ColourResourceList&>(partner), static_cast<int16_t>(q.id));
        return result;
    }
    case ResourceKind::outputStyles:
        return partner.storeResourceRecord(q, &static_cast<const OutputSettingsDocument&>(made).record, 1);
    default:
        return partner.storeResourceRecord(q, made.recordData(), 1);
    }
}

}  // namespace

// Id tables.

LinkedIdTable::LinkedIdTable(ResourceLink& link, ResourceList* first, ResourceList* second)
    : kind_(kindOfTable(first)), link_(link) {
    // A null list gets no entry, so a table made with one list has no partner: otherList on that
    // list then answers null and partnerIdOf answers -1.
    for (ResourceList* list : {first, second})
        if (list) entries_.emplace(list, std::make_unique<LinkEntry>(LinkEntry{list, {}}));
}

// Removes the whole position rather than one id, because partners are matched by index alone. With
// ids {3, 7} and {12, 15}, unlinking 3 leaves {7} and {15}, still paired; erasing only the 3 would
// have put 7 opposite 12.
bool LinkedIdTable::unlinkId(ResourceList* list, int32_t id) {
    const int32_t at = indexOfLinkedId(list, id);
    if (at < 0) return false;
    for (auto& [l, entry] : entries_)
        if (at < static_cast<int32_t>(entry->ids.size())) entry->ids.erase(entry->ids.begin() + at);
    return true;
}

// Leaves out the asking list itself, which may well be busy with the very change being asked
// about. A list that the table does not hold has no partners here and is never held back.
bool LinkedIdTable::partnersUnlocked(const ResourceList* list) const {
    if (!hasList(list)) return true;
    for (const auto& [l, entry] : entries_)
        if (l != list && listBusy(*l)) return false;
    return true;
}

// Looks only at the partner resources' own listener locks; whether the partner lists are busy is
// the separate question of partnersUnlocked. Unlinked ids and partners that no longer exist do not
// block the change.
bool LinkedIdTable::mayChangeLinked(const ResourceList* list, int32_t id) const {
    const int32_t at = indexOfLinkedId(list, id);
    if (at < 0) return true;
    for (const auto& [l, entry] : entries_) {
        if (l == list) continue;
        const int32_t partner = linkedIdAt(l, at);
        if (const ResourceObject* q = partner == -1 ? nullptr : entryWithId(*l, partner); q && q->listeners.isLocked())
            return false;
    }
    return true;
}

// The results of the single syncs are not passed on: the answer is true even when a partner
// refused the content or the resource has gone, so the walk in changedStep continues in those
// cases too.
bool LinkedIdTable::propagateChange(ResourceList* list, int32_t id, uint8_t) {
    const int32_t at = indexOfLinkedId(list, id);
    const ResourceObject* r = at < 0 ? nullptr : entryWithId(*list, id);
    if (!r) return true;
    for (auto& [l, entry] : entries_) {
        if (l == list) continue;
        const int32_t partner = linkedIdAt(l, at);
        if (ResourceObject* q = partner == -1 ? nullptr : entryWithId(*l, partner)) syncLinkedContent(list, *r, l, *q);
    }
    return true;
}

void LinkedIdTable::linkedLists(std::vector<ResourceList*>& out) const {
    for (const auto& [l, entry] : entries_) out.push_back(l);
}

// Takes the -1 of indexOfLinkedId as an index and answers -1 again, so the two calls can be
// chained without a test between them.
int32_t LinkedIdTable::linkedIdAt(const ResourceList* list, int32_t index) const {
    const auto at = entries_.find(const_cast<ResourceList*>(list));
    if (at == entries_.end() || index < 0 || index >= static_cast<int32_t>(at->second->ids.size())) return -1;
    return at->second->ids[static_cast<size_t>(index)];
}

int32_t LinkedIdTable::indexOfLinkedId(const ResourceList* list, int32_t id) const {
    const auto at = entries_.find(const_cast<ResourceList*>(list));
    if (at == entries_.end()) return -1;
    const auto& ids = at->second->ids;
    const auto found = std::find(ids.begin(), ids.end(), id);
    return found == ids.end() ? -1 : static_cast<int32_t>(found - ids.begin());
}

// Reads the first entry alone, relying on the lists of a table having one id for each position.
int32_t LinkedIdTable::linkedCount() const {
    return entries_.empty() ? 0 : static_cast<int32_t>(entries_.begin()->second->ids.size());
}

// For a list that the table does not hold this returns some list of the table, which is no partner
// at all. That is why partnerIdOf also asks hasList.
ResourceList* LinkedIdTable::otherList(const ResourceList* list) const {
    for (const auto& [l, entry] : entries_)
        if (l != list) return l;
    return nullptr;
}

int32_t LinkedIdTable::partnerIdOf(const ResourceList* list, int32_t id) const {
    const ResourceList* other = otherList(list);
    return other && hasList(list) ? linkedIdAt(other, indexOfLinkedId(list, id)) : -1;
}

void LinkedIdTable::appendId(ResourceList* list, int32_t id) {
    const auto at = entries_.find(list);
    if (at == entries_.end()) return;
    auto& ids = at->second->ids;
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// Old pairings are dropped by whole positions, so a former partner loses its link as well. With a
// = {10, 11} and b = {20, 21}, pairing 10 with 21 first erases position 0, leaving {11} and {21},
// then erases the position of 21, leaving both empty, and ends with {10} and {21}; 11 and 20 are
// now unlinked. A pair that stands already is left untouched.
void LinkedIdTable::pairIds(ResourceList* a, int32_t idA, ResourceList* b, int32_t idB) {
    const int32_t at = indexOfLinkedId(a, idA);
    if (at >= 0 && linkedIdAt(b, at) == idB) return;
    unlinkId(a, idA);
    unlinkId(b, idB);
    appendId(a, idA);
    appendId(b, idB);
}

void LinkedIdTable::forgetList(ResourceList* list) { entries_.erase(list); }

// Works by building a finished object of the source's content and storing that into q. Module
// kinds hand the resource over directly, output styles use a plain copy, and the other kinds go
// through a node so that their references can be changed before anything is stored.
int32_t LinkedIdTable::syncLinkedContent(ResourceList* source, const ResourceObject& resource, ResourceList* partner,
                                         ResourceObject& q) {
    const int32_t kind = source->kind();
    if (!isBuiltInResourceKind(kind)) {
        return static_cast<ModuleResourceList*>(partner)->storeModuleResource(q.id,
                                                                               static_cast<const ModuleResourceRef&>(resource));
    }
    std::unique_ptr<ResourceObject> made;
    if (kind == kindCode(ResourceKind::outputStyles)) {
        made.reset(resource.copy());
    } else {
        std::unique_ptr<ResourceNode> node = forwardNodeOf(source->tables(), resource);
        if (!node) return kResourceRefused;
        // Must come before the object is made from the node, or q would receive ids that belong to
        // the source tables. When a partner id does not fit its field the sync stops here and q
        // keeps its old content.
        if (!rewriteNodeReferences(*node, link_, source->tables(), partner->tables(), q.id)) return kResourceNoId;
        made = entryFromNode(*node, kind);
    }
    if (!made) return kResourceRefused;
    // Equal content counts as success and skips the store, so a partner already in step is not
    // written again.
    if (q.recordEquals(*made)) return kResourceDone;
    return storeInto(*partner, q, *made);
}

// The ids are appended only after the partner list has taken its copy, and each goes to the end of
// its vector so that they share a position. With {3} and {8}, adding 4 whose copy becomes 9 gives
// {3, 4} and {8, 9}, partners at position 1. If adding fails, the source stays unlinked. In a
// table with a single list nothing is copied and the source id is recorded alone.
int32_t LinkedIdTable::addLinkedResource(ResourceList* source, const ResourceObject& resource, ResourceObject** out) {
    if (out) *out = nullptr;
    // A resource linked before starts a new group of partners.
    unlinkId(source, resource.id);
    int32_t result = kResourceDone;
    std::vector<std::pair<ResourceList*, int32_t>> copies;
    for (auto& [l, entry] : entries_) {
        if (l == source) continue;
        if (result != kResourceDone) break;
        int32_t at = l->end();
        result = l->addResource(resource, -1, &at);
        if (result != kResourceDone || at < 0 || at >= l->end()) continue;
        ResourceObject* copy = l->resourceAtIndex(at);
        // The id is kept because the sync stores into the copy; the result is then looked up by id
        // again instead of relying on the earlier pointer.
        const int32_t copyId = copy->id;
        syncLinkedContent(source, resource, l, *copy);
        copies.emplace_back(l, copyId);
        if (out) *out = entryWithId(*l, copyId);
    }
    if (result != kResourceDone) return result;
    for (const auto& [l, copyId] : copies) appendId(l, copyId);
    appendId(source, resource.id);
    return kResourceDone;
}

int32_t LinkedIdTable::addLinkedResourceById(ResourceList* source, int32_t id, int32_t* outId) {
    if (outId) *outId = -1;
    const ResourceObject* resource = entryWithId(*source, id);
    if (!resource) return kResourceModuleRefused;
    ResourceObject* copy = nullptr;
    const int32_t result = addLinkedResource(source, *resource, &copy);
    if (outId && result == kResourceDone && copy) *outId = copy->id;
    return result;
}

// The partner keeps its id and takes over the source's definition. The pair is recorded last, only
// when the content has been stored, so a failed sync does not create a new pairing.
int32_t LinkedIdTable::linkExistingResource(ResourceList* source, int32_t id, int32_t partnerId) {
    ResourceList* partner = otherList(source);
    const ResourceObject* r = entryWithId(*source, id);
    ResourceObject* q = partner ? entryWithId(*partner, partnerId) : nullptr;
    if (!r || !q) return kResourceModuleRefused;
    const std::string name = r->name();
    if (name != q->name()) {
        // The partner's namesake of the source goes, its references led to q.
        ResourceObject* namesake = entryNamed(*partner, name);
        if (namesake && namesake != q) {
            // The removal names partnerId as the replacement and changes the list that q points
            // into, so q has to be fetched again by id before it is used.
            partner->removeResource(namesake, partnerId);
            q = entryWithId(*partner, partnerId);
            if (!q) return kResourceModuleRefused;
        }
    }
    if (const int32_t result = syncLinkedContent(source, *r, partner, *q); result != kResourceDone) return result;
    pairIds(source, id, partner, partnerId);
    return kResourceDone;
}

// Links.

ResourceLink::ResourceLink(ResourceTables* first, ResourceTables* second, LinkManager& manager) : firstTables(first) {
    // Both directions are entered so that partnerOf works from either side. Without second tables
    // the first still gets an entry with a null partner, which makes holds true while partnerOf
    // answers null.
    partners[first] = second;
    if (second) partners[second] = first;
    auto make = [&](int32_t kind) {
        return std::make_unique<LinkedIdTable>(*this, first->listOfKind(kind), second ? second->listOfKind(kind) : nullptr);
    };
    hyphenationSetIds = make(5);
    dashIds = make(4);
    paragraphStyleIds = make(2);
    characterStyleIds = make(1);
    listDefinitionIds = make(6);
    colourIds = make(3);
    for (int32_t i = 0; i < first->registeredListCount(); ++i) {
        const int32_t kind = first->registeredKindAt(static_cast<uint32_t>(i));
        // A registered kind gets a table only if the manager has a registry for it at this moment
        // and, where there are second tables, they have the kind too. A registry added later does
        // not extend links that exist already.
        if (!manager.moduleRegistries.count(kind)) continue;
        if (second && !second->registeredListOfKind(kind)) continue;
        registeredKindIds.push_back(std::make_unique<LinkedIdTable>(
            *this, first->registeredListOfKind(kind), second ? second->registeredListOfKind(kind) : nullptr));
    }
}

ResourceLink::~ResourceLink() = default;

// The pointers stay owned by the link and are valid only as long as it lives.
std::vector<LinkedIdTable*> ResourceLink::tables() const {
    std::vector<LinkedIdTable*> all = {hyphenationSetIds.get(), dashIds.get(),           paragraphStyleIds.get(),
                                       characterStyleIds.get(), listDefinitionIds.get(), colourIds.get()};
    for (const auto& t : registeredKindIds) all.push_back(t.get());
    return all;
}

LinkedIdTable* ResourceLink::tableOfKind(int32_t kind) const {
    if (kind == kindCode(ResourceKind::outputStyles)) return nullptr;
    for (LinkedIdTable* t : tables())
        if (t->kind() == kind) return t;
    return nullptr;
}

ResourceTables* ResourceLink::partnerOf(const ResourceTables* tables) const {
    const auto at = partners.find(const_cast<ResourceTables*>(tables));
    return at == partners.end() ? nullptr : at->second;
}

// Runs for one kind of reference and recurses through copyLinkedResource, so dependencies of
// dependencies cross over first. References whose resource is not found are passed over, and each
// one that is copied is set to its partner's id in the node.
int32_t ResourceLink::copyLinkedDependencies(ResourceTables* tables, int32_t kind, ResourceNode& node,
                                             AppendVisitStack& stack, ReferenceFixupMap& fixups) {
    ResourceList* list = tables->listOfKind(kind);
    ResourceTables* partner = partnerOf(tables);
    const LinkedIdTable* table = tableOfKind(kind);
    int32_t result = 0;
    for (const auto& reference : node.resourceNodesOfKind(kind)) {
        const int32_t d = reference->referencedId();
        // The referenced resource is still being copied further up, so it has no final partner id
        // yet. If 4 refers to 9 and 9 refers back to 4, then 4 is on the stack while 9 is handled;
        // the reference is noted under 4 for later instead of recursing without end.
        if (stack.contains(kind, d)) {
            if (std::unique_ptr<ReferenceFixup> fixup = reference->makeFixup())
                fixups.emplace(static_cast<uint32_t>(d), std::move(fixup));
            continue;
        }
        const ResourceObject* dependency = list ? entryWithId(*list, d) : nullptr;
        if (!dependency) continue;
        // A dependency paired already keeps its partner; else the partner's namesake.
        int32_t wanted = table ? table->partnerIdOf(list, d) : -1;
        // A match by name keeps a second resource of the same name from being added when the
        // partner tables have one; that one is paired and given the source's content instead.
        if (wanted == -1 && partner) wanted = findIdByName(*partner->listOfKind(kind), dependency->name());
        // The call fills in wanted when it was -1, so the line that sets the reference sees the id
        // of the new copy as well as that of an existing partner.
        result = copyLinkedResource(tables, kind, d, stack, fixups, wanted);
        stack.removeFirst(kind, d);
        if (result == 0 && !reference->setReferencedId(wanted, -1)) return kResourceNoId;
    }
    return result;
}

// partnerId works both ways: -1 asks for a new copy and receives its id, while another value names
// the existing resource to pair with. The id is pushed on the stack here, but it is the caller
// that removes it after the return.
int32_t ResourceLink::copyLinkedResource(ResourceTables* tables, int32_t kind, int32_t id, AppendVisitStack& stack,
                                         ReferenceFixupMap& fixups, int32_t& partnerId) {
    ResourceList* list = tables->listOfKind(kind);
    LinkedIdTable* table = tableOfKind(kind);
    const ResourceObject* resource = list ? entryWithId(*list, id) : nullptr;
    if (!resource || !table) return kResourceModuleRefused;
    // A resource of a registered kind uses what its module reports.
    std::unique_ptr<ResourceNode> node = isBuiltInResourceKind(kind)
                                             ? forwardNodeOf(tables, *resource)
                                             : std::make_unique<RegisteredKindNode>(tables, *resource);
    // Has to precede the dependency loop, since a reference back to this resource is recognised
    // only by finding it on the stack.
    stack.push(kind, id);
    if (node)
        for (int32_t k : kLinkDependencyOrder) copyLinkedDependencies(tables, k, *node, stack, fixups);
    const int32_t result = partnerId == -1 ? table->addLinkedResourceById(list, id, &partnerId)
                                           : table->linkExistingResource(list, id, partnerId);
    // References that were waiting for this id can be settled only now that its partner id is
    // known; a failed copy passes -1.
    applyFixups(fixups, id, partnerOf(tables), result == kResourceDone ? partnerId : -1);
    return result;
}

int32_t ResourceLink::copyToLinkedTables(ResourceTables* tables, int32_t kind, int32_t id, int32_t* outPartner) {
    // A link keeps no pairs of output-setting sets: the set is copied across unpaired.
    if (kind == kindCode(ResourceKind::outputStyles)) {
        ResourceTables* partner = partnerOf(tables);
        const ResourceObject* set = entryWithId(tables->outputStyles, id);
        if (!set) return kResourceModuleRefused;
        // Without partner tables there is nowhere to copy to, which counts as success and leaves
        // *outPartner as it was.
        if (!partner) return kResourceDone;
        int32_t at = -1;
        const int32_t result = partner->outputStyles.addResource(*set, -1, &at);
        if (result == kResourceDone && outPartner) *outPartner = partner->outputStyles.resourceAtIndex(at)->id;
        return result;
    }
    AppendVisitStack stack;
    ReferenceFixupMap fixups;
    int32_t partnerId = -1;
    const int32_t result = copyLinkedResource(tables, kind, id, stack, fixups, partnerId);
    stack.removeFirst(kind, id);
    if (result == kResourceDone && outPartner) *outPartner = partnerId;
    return result;
}

// For kinds with a link table, a partnerId of -1 leads to a new copy rather than a refusal, and
// the new id is not reported to the caller.
int32_t ResourceLink::pairLinkedResources(ResourceTables* tables, int32_t kind, int32_t id, int32_t partnerId) {
    if (kind == kindCode(ResourceKind::outputStyles)) {
        ResourceTables* partner = partnerOf(tables);
        const ResourceObject* set = entryWithId(tables->outputStyles, id);
        ResourceObject* other = partner ? entryWithId(partner->outputStyles, partnerId) : nullptr;
        if (!set || !other) return kResourceModuleRefused;
        if (other->recordEquals(*set)) return kResourceDone;
        return partner->outputStyles.storeResourceRecord(*other, &static_cast<const OutputSettingsDocument*>(set)->record, 1);
    }
    AppendVisitStack stack;
    ReferenceFixupMap fixups;
    const int32_t result = copyLinkedResource(tables, kind, id, stack, fixups, partnerId);
    stack.removeFirst(kind, id);
    return result;
}

void ResourceLink::forgetLinkedId(ResourceTables* owner, int32_t kind, int32_t id) {
    for (LinkedIdTable* table : tables())
        if (isBuiltInResourceKind(table->kind()) || table->kind() == kind)
            if (ResourceList* list = owner->listOfKind(table->kind())) table->unlinkId(list, id);
}

// Each id is translated by position: with source ids {3, 7} and partner ids {12, 15}, a reference
// to 7 is found at index 1 and becomes 15. Kinds without a table or without a list on either side
// are left alone, and with either tables missing there is nothing to rewrite, which counts as
// fitted.
bool rewriteNodeReferences(ResourceNode& node, const ResourceLink& link, ResourceTables* source,
                           ResourceTables* partner, int32_t ownerId) {
    if (!source || !partner) return true;
    bool fitted = true;
    for (auto& [kind, references] : node.references) {
        const LinkedIdTable* table = link.tableOfKind(kind);
        const ResourceList* from = source->listOfKind(kind);
        const ResourceList* to = partner->listOfKind(kind);
        if (!table || !from || !to) continue;
        for (auto& reference : references) {
            const int32_t id = table->linkedIdAt(to, table->indexOfLinkedId(from, reference->referencedId()));
            // A misfit is remembered but does not end the loop, so the remaining references are
            // still led to their partners.
            if (id != -1 && !reference->setReferencedId(id, ownerId)) fitted = false;
        }
    }
    return fitted;
}

// Registries.

LinkRegistry::~LinkRegistry() = default;

void LinkRegistry::addLinkTable(LinkedIdTable* table) {
    std::vector<ResourceList*> lists;
    table->linkedLists(lists);
    for (ResourceList* list : lists) list->addHandler(this);
    linkTables.insert(table);
}

// Must be called while the table still names its lists, because those are what the handler is
// taken off. A list shared with another registered table keeps the handler, or that other link
// would stop hearing of its changes.
void LinkRegistry::removeLinkTable(LinkedIdTable* table) {
    std::vector<ResourceList*> lists;
    table->linkedLists(lists);
    for (ResourceList* list : lists) {
        const bool stillLinked = std::any_of(linkTables.begin(), linkTables.end(),
                                             [&](LinkedIdTable* other) { return other != table && other->hasList(list); });
        if (!stillLinked) list->removeHandler(this);
    }
    linkTables.erase(table);
}

// Returns a separate vector, so callers can go on looping over it when linkTables changes during a
// step.
std::vector<LinkedIdTable*> LinkRegistry::applicableTables(const ResourceList& list) const {
    std::vector<LinkedIdTable*> out;
    for (LinkedIdTable* table : linkTables)
        if (table->hasList(&list)) out.push_back(table);
    return out;
}

bool LinkRegistry::allowAdd(ResourceList& list) {
    for (LinkedIdTable* table : applicableTables(list))
        if (!table->partnersUnlocked(&list)) return false;
    return true;
}

bool LinkRegistry::allowChange(ResourceList& list, int32_t id) {
    for (LinkedIdTable* table : applicableTables(list))
        if (!table->mayChangeLinked(&list, id)) return false;
    return true;
}

// Has no busy test, unlike added and changed, so a resource removed in the middle of a propagation
// still loses its pairing.
void LinkRegistry::removed(ResourceList& list, int32_t id, int32_t) {
    for (LinkedIdTable* table : applicableTables(list)) table->unlinkId(&list, id);
}

void LinkRegistry::added(ResourceList& list, int32_t id) {
    // If the copying done below reports new resources to this same registry, those calls end here.
    // The flag belongs to one registry and does not hold back those of other kinds.
    if (busy) return;
    busy = 1;
    std::set<LinkedIdTable*> visited;
    addedStep(list, id, visited);
    busy = 0;
}

// Acts only on ids that a table holds already; a resource unknown to the links is not linked by
// being added. Pairing with the partner is followed by a step into the partner's list, which
// reaches the next link of a chain.
void LinkRegistry::addedStep(ResourceList& list, int32_t id, std::set<LinkedIdTable*>& visited) {
    for (LinkedIdTable* table : applicableTables(list)) {
        // Each table is handled once per walk. With links A-B and B-C, a resource of A leads to B
        // through the first table; from B that table is skipped and the second leads on to C. A
        // ring of links ends in the same way.
        if (!visited.insert(table).second) continue;
        // A table of a link that went meanwhile is no longer registered.
        if (!linkTables.count(table)) continue;
        const int32_t position = table->indexOfLinkedId(&list, id);
        if (position == -1) continue;
        std::vector<ResourceList*> lists;
        table->linkedLists(lists);
        ResourceLink* link = table->owningLink();
        if (lists.size() == 1) {
            int32_t partner = -1;
            link->copyToLinkedTables(list.tables(), list.kind(), id, &partner);
            continue;
        }
        for (ResourceList* other : lists) {
            if (other == &list) continue;
            const int32_t partner = table->linkedIdAt(other, position);
            if (partner == -1) continue;
            link->pairLinkedResources(list.tables(), list.kind(), id, partner);
            addedStep(*other, partner, visited);
        }
    }
}

void LinkRegistry::changed(ResourceList& list, int32_t id, uint8_t notify) {
    if (busy) return;
    busy = 1;
    std::set<LinkedIdTable*> visited;
    changedStep(list, id, notify, visited);
    busy = 0;
}

void LinkRegistry::changedStep(ResourceList& list, int32_t id, uint8_t value, std::set<LinkedIdTable*>& visited) {
    for (LinkedIdTable* table : applicableTables(list)) {
        if (!visited.insert(table).second) continue;
        // Only the pointer's value has been used up to here. This test has to come before the
        // first call on the table, which may have been deleted with its link since the vector was
        // made.
        if (!linkTables.count(table)) continue;
        const int32_t position = table->indexOfLinkedId(&list, id);
        if (position == -1) continue;
        // The partner ids are gathered before propagateChange runs, so the steps that follow do
        // not depend on positions that could have shifted while content was being stored.
        std::map<ResourceList*, int32_t> partners;
        std::vector<ResourceList*> lists;
        table->linkedLists(lists);
        for (ResourceList* other : lists)
            if (other != &list) partners.emplace(other, table->linkedIdAt(other, position));
        if (!table->propagateChange(&list, id, value)) continue;
        for (const auto& [other, partner] : partners)
            if (partner != -1) changedStep(*other, partner, value, visited);
    }
}

// The manager.

LinkManager::~LinkManager() {
    // Lists outlive the manager at exit: they must not keep the registries as handlers.
    while (!links.empty()) {
        // A local copy of the pointer is needed because destroyResourceLink takes it by reference,
        // erases it from the set and nulls it. The loop ends because each pass removes one link.
        ResourceLink* link = *links.begin();
        destroyResourceLink(link);
    }
    // Comes after the links, whose registered tables are still looked up in these registries while
    // they are being destroyed.
    moduleRegistries.clear();
    // Clears the pointer only if it refers to this object, so the end of a separately made manager
    // does not hide the program-wide one.
    if (linkManagerIfBuilt() == this) builtManagerReset();
}

LinkRegistry* LinkManager::registryOfKind(int32_t kind) {
    switch (static_cast<ResourceKind>(kind)) {
    case ResourceKind::hyphenationSets: return &hyphenationSets;
    case ResourceKind::dashes: return &dashes;
    case ResourceKind::paragraphStyles: return &paragraphStyles;
    case ResourceKind::characterStyles: return &characterStyles;
    case ResourceKind::listDefinitions: return &listDefinitions;
    case ResourceKind::colours: return &colours;
    case ResourceKind::outputStyles: return &outputStyles;
    }
    const auto at = moduleRegistries.find(kind);
    return at == moduleRegistries.end() ? nullptr : at->second.get();
}

// The other tables may be null, which gives a link with one side. The manager owns the result: it
// has to be released through destroyResourceLink, not deleted by the caller.
ResourceLink* LinkManager::createResourceLink(ResourceTables* tables, ResourceTables* other) {
    if (!tables || tables == other) return nullptr;
    auto* link = new ResourceLink(tables, other, *this);
    for (LinkedIdTable* table : link->tables())
        if (LinkRegistry* registry = registryOfKind(table->kind())) registry->addLinkTable(table);
    links.insert(link);
    return link;
}

// Pointers that are null or not in the set are ignored before anything is read through them. The
// registries let go of the tables first, since deleting the link deletes the tables they point to.
void LinkManager::destroyResourceLink(ResourceLink*& link) {
    if (!link || !links.count(link)) return;
    for (LinkedIdTable* table : link->tables())
        if (LinkRegistry* registry = registryOfKind(table->kind())) registry->removeLinkTable(table);
    links.erase(link);
    delete link;
    link = nullptr;
}

void LinkManager::addModuleLinkRegistry(int32_t kindCode) {
    if (isBuiltInResourceKind(kindCode)) return;
    moduleRegistries.try_emplace(kindCode, std::make_unique<LinkRegistry>());
}

void LinkManager::forgetTables(ResourceTables* tables) {
    for (ResourceLink* link : links) {
        if (!link->holds(tables)) continue;
        for (LinkedIdTable* table : link->tables()) {
            LinkRegistry* registry = registryOfKind(table->kind());
            // The table is taken out before its list is forgotten, because removeLinkTable asks
            // the table which lists to leave. Putting it back afterwards registers it for the
            // remaining list only, and the link itself lives on with one side.
            if (registry) registry->removeLinkTable(table);
            table->forgetList(tables->listOfKind(table->kind()));
            if (registry) registry->addLinkTable(table);
        }
        link->partners.erase(tables);
        for (auto& [t, partner] : link->partners)
            if (partner == tables) partner = nullptr;
        if (link->firstTables == tables) link->firstTables = nullptr;
    }
}


LinkManager& linkManager() {
    static LinkManager manager;
    // Set on each call, though it changes nothing after the first. The destructor clears it, so
    // tables that go later at exit find no manager in forgetLinkedTables and do nothing.
    builtManager() = &manager;
    return manager;
}

LinkManager* linkManagerIfBuilt() { return builtManager(); }

void forgetLinkedTables(ResourceTables* tables) {
    if (LinkManager* manager = linkManagerIfBuilt()) manager->forgetTables(tables);
}
