// What one append of resources between two tables keeps while it runs: the visit stack of
// the resources in progress, the fix-ups waiting for a resource of a cycle, the id policy,
// and the kind-by-kind pieces that the append, the conflict resolution, the comparison and
// the links share (the node of a resource, the record its node holds, an entry made from
// it, names). The caller owns all of it for one top-level call. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "resources/resource_list.h"
#include "resources/resource_nodes.h"
#include "toolbox/memory.h"

class OutputSettingsDocument;
class ResourceTables;

// The {kind, source id} pairs of the resources whose append (or comparison) has begun.
class AppendVisitStack {
public:
    void push(int32_t kind, int32_t id) { pairs_.emplace_back(kind, id); }
    bool contains(int32_t kind, int32_t id) const;
    // Removes the first pair equal to {kind, id}, when there is one.
    void removeFirst(int32_t kind, int32_t id);
    size_t size() const { return pairs_.size(); }

private:
    std::vector<std::pair<int32_t, int32_t>> pairs_;
};

// The fix-ups waiting for a resource, by its source id; the map owns them.
using ReferenceFixupMap = std::multimap<uint32_t, std::unique_ptr<ReferenceFixup>>;
// Applies (when id is not -1) and destroys every fix-up waiting for the source id.
void applyFixups(ReferenceFixupMap& fixups, int32_t sourceId, ResourceTables* target, int32_t id);

// The id an append asks the target list for.
class IdPolicy {
public:
    virtual ~IdPolicy() = default;
    virtual int32_t idFor(int32_t wantedId, const int32_t* out) const = 0;
};
// Asks for the wanted id.
class KeepIdPolicy : public IdPolicy {
public:
    int32_t idFor(int32_t wantedId, const int32_t*) const override { return wantedId; }
};
// Asks for none: the target list chooses.
class FreshIdPolicy : public IdPolicy {
public:
    int32_t idFor(int32_t, const int32_t*) const override { return -1; }
};

constexpr int32_t kindCode(ResourceKind kind) { return static_cast<int32_t>(kind); }
inline bool isBuiltInResourceKind(int32_t kind) { return kind >= 1 && kind <= 7; }

// The built-in lists in the order of an append of all resources (and of conflicts).
inline constexpr int32_t kAppendOrder[] = {5, 4, 2, 1, 6, 3, 7};

// The first entry of the list with the id (colours: in id order), or null.
ResourceObject* entryWithId(const ResourceList& list, int32_t id);
// The first entry of the list with exactly the name, or null.
ResourceObject* entryNamed(const ResourceList& list, const std::string& name);

// The dependency node of a resource of a built-in kind (output styles: the references
// that modules report); null for a registered kind.
std::unique_ptr<ResourceNode> dependencyNodeOf(ResourceTables* owner, const ResourceObject& resource);
// Whether the node refers to at least one resource of the kind.
bool hasReferencesOfKind(const ResourceNode& node, int32_t kind);
// The record a node of the kind holds, in the form the kind's addRawRecord takes.
const void* nodeRecordData(const ResourceNode& node, int32_t kind);
// A free-standing entry of the kind made from the node's record copy.
std::unique_ptr<ResourceObject> entryFromNode(const ResourceNode& node, int32_t kind);
// Gives a free-standing entry a new name, where its kind keeps it.
void setEntryName(ResourceObject& entry, const std::string& name);

// The output-setting set's name and its type read as a four-character code (0 unless the
// text has exactly four characters).
std::string resourceXmlName(const OutputSettingsDocument& set);
uint32_t resourceXmlTypeCode(const OutputSettingsDocument& set);

// The interface strings that name the kinds in the conflict and rename dialogs.
int32_t kindDisplayString(int32_t kind);
// The description of a resource (mode 1) as a zero-ended text in a new handle, or null.
Handle descriptionHandle(ResourceTables& tables, const ResourceObject& resource);
