// Resource nodes: a snapshot of one resource (its name and a copy of its record) with one
// reference object per id field that points at another resource, grouped by the kind
// pointed at. Dependency nodes list what the resource refers to, and their references
// rewrite the node's copy; dependents nodes list the resources of the same tables that
// refer to it, by id. Add-on modules add references through hook 834. A node is built for
// one question and owns its references; building one never changes a document.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "resources/colour_definition.h"
#include "resources/resource_records.h"
#include "toolbox/record_layout.h"

class ColourResource;
class ModuleResourceRef;
class OutputSettingsDocument;
class ResourceList;
class ResourceObject;
class ResourceTables;

// Hook 834: modules append {kind, id} entries to the answer handle for kinds the program
// does not know. tables is an object reference; answer is a Handle of size 0 that the
// program made and disposes.
constexpr int16_t kHookResourceDependencies = 834;
constexpr int32_t kDependenciesUsed = 0;   // what the resource refers to
constexpr int32_t kDependenciesUsers = 1;  // what refers to it
#define RESOURCE_DEPENDENCIES_HOOK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)        \
    FIELD(tables, 8, uint32_t, swap)             \
    FIELD(kind, 12, int32_t, swap)               \
    FIELD(id, 16, int32_t, swap)                 \
    FIELD(direction, 20, int32_t, swap)          \
    FIELD(answer, 24, uint32_t, swap)
GALLEY_RECORD(ResourceDependenciesHookBlock, 28, RESOURCE_DEPENDENCIES_HOOK_FIELDS)
// One entry of the answer handle.
#define RESOURCE_DEPENDENCY_ENTRY_FIELDS(FIELD) \
    FIELD(kind, 0, int32_t, swap)               \
    FIELD(id, 4, int32_t, swap)
GALLEY_RECORD(ResourceDependencyEntry, 8, RESOURCE_DEPENDENCY_ENTRY_FIELDS)

// Remembers the name of a style whose reference to a style of a cycle could not be set
// while appending, and sets it once the id is known.
class ReferenceFixup {
public:
    explicit ReferenceFixup(std::string name) : name(std::move(name)) {}
    virtual ~ReferenceFixup() = default;
    // Finds the style of the name in the target and stores the id into its field; a style
    // not found stores nothing.
    virtual void apply(ResourceTables& target, int32_t id) = 0;

    std::string name;
};

// One reference of a node to another resource.
class ResourceRef {
public:
    virtual ~ResourceRef() = default;
    // The id it holds; a 16-bit field sign-extended.
    virtual int32_t referencedId() const = 0;
    // Writes the id and answers true; an id wider than the field (a 16-bit field) writes
    // nothing and answers false. ownerId is the referring resource's id in the tables the
    // ids now belong to; only colour inks use it.
    [[nodiscard]] virtual bool setReferencedId(int32_t id, int32_t ownerId) = 0;
    // The fix-up of the reference when it closes a cycle of styles, or null.
    virtual std::unique_ptr<ReferenceFixup> makeFixup() const { return nullptr; }
};

// A reference that holds only an id: the dependents nodes' and the modules'.
class IdRef : public ResourceRef {
public:
    explicit IdRef(int32_t id) : id_(id) {}
    int32_t referencedId() const override { return id_; }
    bool setReferencedId(int32_t id, int32_t) override {
        id_ = id;
        return true;
    }

private:
    int32_t id_;
};

// An ink of a multi-ink colour: the ink colour's id, and the ink source of the node's
// definition copy that names it.
class ColourInkRef : public ResourceRef {
public:
    ColourInkRef(ColourDefinition* copy, int16_t inkColourId, int32_t inkSourceId)
        : copy_(copy), inkColourId_(inkColourId), inkSourceId_(inkSourceId) {}
    int32_t referencedId() const override { return inkColourId_; }
    // Also rewrites the copy's ink source as {ownerId, id} unless ownerId is -1.
    bool setReferencedId(int32_t id, int32_t ownerId) override;

private:
    ColourDefinition* copy_;
    int16_t inkColourId_;
    int32_t inkSourceId_;
};

using ResourceRefs = std::vector<std::unique_ptr<ResourceRef>>;

class ResourceNode {
public:
    ResourceNode(ResourceTables* owner, std::string name) : owner(owner), name(std::move(name)) {}
    virtual ~ResourceNode() = default;
    ResourceNode(const ResourceNode&) = delete;
    ResourceNode& operator=(const ResourceNode&) = delete;

    // The references to resources of a kind; asking for a kind without any adds an empty
    // vector for it.
    ResourceRefs& resourceNodesOfKind(int32_t kind) { return references[kind]; }
    void addReference(int32_t kind, std::unique_ptr<ResourceRef> reference) {
        resourceNodesOfKind(kind).push_back(std::move(reference));
    }
    // Asks the modules (hook 834) for the references of a resource of a kind the program
    // does not know, in a direction, and adds them.
    void addModuleReferences(int32_t kind, int32_t id, int32_t direction);

    ResourceTables* owner;
    std::map<int32_t, ResourceRefs> references;
    std::set<int32_t> moduleKinds;
    std::string name;
};

// A node holding a copy of the resource's fixed record.
template <class Record>
class RecordNode : public ResourceNode {
public:
    RecordNode(ResourceTables* owner, const ResourceObject& resource, const Record& source);
    Record record;
};

// A node holding a copy of the colour's definition, owned by the node.
class ColourDefinitionNode : public ResourceNode {
public:
    ColourDefinitionNode(ResourceTables* owner, const ResourceObject& resource);
    std::unique_ptr<ColourDefinition> definition;
};

#define RESOURCE_NODE_CLASS(Name, Base)                                  \
    class Name : public Base {                                           \
    public:                                                              \
        Name(ResourceTables* owner, const ResourceObject& resource);    \
    };

// Dependency nodes. A paragraph style node copies the tabs handle value, not the tabs, and
// never releases it.
RESOURCE_NODE_CLASS(HyphenationSetNode, RecordNode<HjSetRecord>)
RESOURCE_NODE_CLASS(DashNode, RecordNode<DashStripeRecord>)
RESOURCE_NODE_CLASS(CharacterStyleNode, RecordNode<CharacterStyleRecord>)
RESOURCE_NODE_CLASS(ParagraphStyleNode, RecordNode<ParagraphStyleRecord>)
RESOURCE_NODE_CLASS(ListDefinitionNode, RecordNode<ListDefinitionRecord>)
RESOURCE_NODE_CLASS(ColourNode, ColourDefinitionNode)

// Dependents nodes.
RESOURCE_NODE_CLASS(HyphenationSetDependentsNode, RecordNode<HjSetRecord>)
RESOURCE_NODE_CLASS(DashDependentsNode, RecordNode<DashStripeRecord>)
RESOURCE_NODE_CLASS(ColourDependentsNode, ColourDefinitionNode)
RESOURCE_NODE_CLASS(CharacterStyleDependentsNode, RecordNode<CharacterStyleRecord>)
RESOURCE_NODE_CLASS(ParagraphStyleDependentsNode, RecordNode<ParagraphStyleRecord>)
#undef RESOURCE_NODE_CLASS

// Only the references that modules report; the settings element is the style's own.
class OutputStyleNode : public ResourceNode {
public:
    OutputStyleNode(ResourceTables* owner, const ResourceObject& resource);
    const OutputSettingsDocument* settings;
};

// A resource of a registered kind: its reference triple, and the references that modules
// report for it in one direction (the program cannot read the module's data).
class ModuleKindNode : public ResourceNode {
public:
    ResourceTables* tables;
    int32_t kind;
    int32_t id;

protected:
    ModuleKindNode(ResourceTables* owner, const ResourceObject& resource, int32_t direction);
};

// What a resource of a registered kind uses, as modules report it; the copy across a link
// copies these first.
class RegisteredKindNode : public ModuleKindNode {
public:
    RegisteredKindNode(ResourceTables* owner, const ResourceObject& resource)
        : ModuleKindNode(owner, resource, kDependenciesUsed) {}
};

// The users that modules report for a resource of a registered kind.
class RegisteredKindDependentsNode : public ModuleKindNode {
public:
    RegisteredKindDependentsNode(ResourceTables* owner, const ResourceObject& resource)
        : ModuleKindNode(owner, resource, kDependenciesUsers) {}
};

// The id of the first resource of the list, in list order, whose name is exactly name;
// -1 when none.
int32_t findIdByName(const ResourceList& list, const std::string& name);

// The forward node of a resource of a built-in kind (null for output styles and
// registered kinds, whose nodes hold only what modules report; the callers that want
// those build them).
std::unique_ptr<ResourceNode> forwardNodeOf(ResourceTables* owner, const ResourceObject& resource);
