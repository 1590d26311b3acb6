// Links between the resource tables of two documents. A ResourceLink pairs the resources
// of each kind across the two tables (one LinkedIdTable per kind: an id vector per linked
// list, equal positions being partners) and copies a resource with its dependencies into
// the partner tables or pairs it with an existing partner resource. The program-wide
// LinkManager owns every link and one LinkRegistry per kind; a registry is a handler of
// every linked list, asks the link tables whether a change may go ahead and carries
// changes across chains of links, each table once per propagation. Tables that go while
// linked are forgotten by every link. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "resources/append_state.h"
#include "resources/resource_list.h"

class LinkManager;
class ResourceLink;
class ResourceTables;

struct LinkEntry {
    ResourceList* list = nullptr;
    std::vector<int32_t> ids;
};

class LinkedIdTable {
public:
    // Entries for the first list and, when there is one, the second.
    LinkedIdTable(ResourceLink& link, ResourceList* first, ResourceList* second);
    virtual ~LinkedIdTable() = default;
    LinkedIdTable(const LinkedIdTable&) = delete;
    LinkedIdTable& operator=(const LinkedIdTable&) = delete;

    int32_t kind() const { return kind_; }
    // Erases the id's position from every list: false when the id is not linked.
    bool unlinkId(ResourceList* list, int32_t id);
    // Whether no partner list of the list is busy or locked.
    bool partnersUnlocked(const ResourceList* list) const;
    // Whether no partner of the resource is locked.
    bool mayChangeLinked(const ResourceList* list, int32_t id) const;
    // Gives every partner of the resource its definition; answers yes so that the change
    // travels on along the chain of links.
    bool propagateChange(ResourceList* list, int32_t id, uint8_t value);
    void linkedLists(std::vector<ResourceList*>& out) const;
    bool hasList(const ResourceList* list) const { return entries_.count(const_cast<ResourceList*>(list)) != 0; }
    // -1 for a position outside the list's ids.
    int32_t linkedIdAt(const ResourceList* list, int32_t index) const;
    // The first position of the id, -1 when it is not linked.
    int32_t indexOfLinkedId(const ResourceList* list, int32_t id) const;
    int32_t linkedCount() const;
    bool isLinkEmpty() const { return linkedCount() == 0; }
    ResourceLink* owningLink() const { return &link_; }
    // The partner of the id in the table's other list, -1 when it has none.
    int32_t partnerIdOf(const ResourceList* list, int32_t id) const;
    void unlinkResource(ResourceList* list, int32_t id) { unlinkId(list, id); }
    // The table's other list, or null.
    ResourceList* otherList(const ResourceList* list) const;

    // Copies the resource into every other list and pairs the copies with it: 0, or the
    // first failing list's code. *out receives the new resource.
    int32_t addLinkedResource(ResourceList* source, const ResourceObject& resource, ResourceObject** out);
    // The same by id; *outId the copy's id, -1 on failure.
    int32_t addLinkedResourceById(ResourceList* source, int32_t id, int32_t* outId);
    // Pairs the resource with an existing partner resource, which takes its definition.
    int32_t linkExistingResource(ResourceList* source, int32_t id, int32_t partnerId);
    // The partner resource takes the resource's definition, its references led to the
    // partners of what it refers to.
    int32_t syncLinkedContent(ResourceList* source, const ResourceObject& resource, ResourceList* partner,
                              ResourceObject& partnerResource);
    // Drops the entry of a list that goes.
    void forgetList(ResourceList* list);

private:
    // Makes the two ids partners at one position (an earlier pairing of either is dropped,
    // so that positions stay groups of partners).
    void pairIds(ResourceList* a, int32_t idA, ResourceList* b, int32_t idB);
    void appendId(ResourceList* list, int32_t id);

    int32_t kind_;
    std::map<ResourceList*, std::unique_ptr<LinkEntry>> entries_;
    ResourceLink& link_;
};

class ResourceLink {
public:
    // Made by the LinkManager only, which registers its tables.
    ResourceLink(ResourceTables* firstTables, ResourceTables* secondTables, LinkManager& manager);
    ~ResourceLink();
    ResourceLink(const ResourceLink&) = delete;
    ResourceLink& operator=(const ResourceLink&) = delete;

    ResourceTables* firstTables;
    std::map<ResourceTables*, ResourceTables*> partners;
    std::unique_ptr<LinkedIdTable> hyphenationSetIds, dashIds, paragraphStyleIds, characterStyleIds,
        listDefinitionIds, colourIds;
    std::vector<std::unique_ptr<LinkedIdTable>> registeredKindIds;

    // The six built-in tables in their order, then the registered ones.
    std::vector<LinkedIdTable*> tables() const;
    // The table of a kind (output styles have none), or null.
    LinkedIdTable* tableOfKind(int32_t kind) const;
    bool holds(const ResourceTables* tables) const { return partners.count(const_cast<ResourceTables*>(tables)) != 0; }
    // The other tables of the link, or null.
    ResourceTables* partnerOf(const ResourceTables* tables) const;

    // The per-kind entries: copy the resource with its dependencies into the partner
    // tables (*outPartner its copy's id), or pair it with an existing partner resource.
    int32_t copyToLinkedTables(ResourceTables* tables, int32_t kind, int32_t id, int32_t* outPartner);
    int32_t pairLinkedResources(ResourceTables* tables, int32_t kind, int32_t id, int32_t partnerId);
    int32_t copyLinkedResource(ResourceTables* tables, int32_t kind, int32_t id, AppendVisitStack& stack,
                               ReferenceFixupMap& fixups, int32_t& partnerId);
    // Drops the id's pairing in every built-in table and in the registered table of kind.
    void forgetLinkedId(ResourceTables* tables, int32_t kind, int32_t id);

private:
    int32_t copyLinkedDependencies(ResourceTables* tables, int32_t kind, ResourceNode& node, AppendVisitStack& stack,
                                   ReferenceFixupMap& fixups);
};

// Leads the node's references from the ids of the source tables to those of their partners
// through the link's tables; a reference without a partner keeps its id. ownerId is the
// partner resource that the node's copy is for. Answers false when a partner id did not fit
// its reference's field (that reference keeps its id).
bool rewriteNodeReferences(ResourceNode& node, const ResourceLink& link, ResourceTables* source,
                           ResourceTables* partner, int32_t ownerId);

class LinkRegistry : public ResourceListHandler {
public:
    ~LinkRegistry() override;
    void addLinkTable(LinkedIdTable* table);
    void removeLinkTable(LinkedIdTable* table);
    bool allowAdd(ResourceList& list) override;
    bool allowChange(ResourceList& list, int32_t id) override;
    // Removal is never refused for the links' sake; the pairing goes once the resource has.
    bool allowRemove(ResourceList& list, int32_t id) override { return true; }
    void removed(ResourceList& list, int32_t id, int32_t replacementId) override;
    void added(ResourceList& list, int32_t id) override;
    void changed(ResourceList& list, int32_t id, uint8_t notify) override;

    std::set<LinkedIdTable*> linkTables;
    uint8_t busy = 0;

private:
    std::vector<LinkedIdTable*> applicableTables(const ResourceList& list) const;
    void addedStep(ResourceList& list, int32_t id, std::set<LinkedIdTable*>& visited);
    void changedStep(ResourceList& list, int32_t id, uint8_t value, std::set<LinkedIdTable*>& visited);
};

class LinkManager {
public:
    LinkManager() = default;
    // Links still made are destroyed, their registries taken off the lists first.
    ~LinkManager();
    LinkManager(const LinkManager&) = delete;
    LinkManager& operator=(const LinkManager&) = delete;

    // Null when both are the same tables.
    ResourceLink* createResourceLink(ResourceTables* tables, ResourceTables* other);
    void destroyResourceLink(ResourceLink*& link);
    // A registered kind becomes linkable; a kind that has a registry keeps it.
    void addModuleLinkRegistry(int32_t kindCode);
    LinkRegistry* registryOfKind(int32_t kind);
    bool holdsLink(const ResourceLink* link) const { return links.count(const_cast<ResourceLink*>(link)) != 0; }
    // Every link forgets the tables, which are going.
    void forgetTables(ResourceTables* tables);

    LinkRegistry hyphenationSets, dashes, paragraphStyles, characterStyles, listDefinitions, colours, outputStyles;
    std::map<int32_t, std::unique_ptr<LinkRegistry>> moduleRegistries;
    std::set<ResourceLink*> links;
};

LinkManager& linkManager();
// The manager when it has been built, else null.
LinkManager* linkManagerIfBuilt();
// Called by tables as they go.
void forgetLinkedTables(ResourceTables* tables);
