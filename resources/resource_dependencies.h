// Dependency lists that add-on modules receive: the {kind, id} pairs of the resources a
// resource uses (through all levels) or of those that use it directly, each pair once, in
// the order found. Built from resource nodes; the module owns the list and disposes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class ResourceNode;
class ResourceObject;
class ResourceTables;

struct ResourceDependency {
    int32_t kind;
    int32_t id;
    friend auto operator<=>(const ResourceDependency&, const ResourceDependency&) = default;
};

class ResourceDependencyList {
public:
    virtual ~ResourceDependencyList() = default;
    // Adds the node's references by kind (H&J sets, dashes, character styles, paragraph
    // styles, list definitions, colours), each new pair once.
    virtual void addDependenciesOf(ResourceNode& node);

    int32_t count() const { return static_cast<int32_t>(pairs_.size()); }
    const ResourceDependency& at(int32_t index) const { return pairs_[static_cast<size_t>(index)]; }
    const std::vector<ResourceDependency>& pairs() const { return pairs_; }

protected:
    ResourceDependencyList() = default;
    // Appends the pair when it is new; whether it was.
    bool append(ResourceDependency pair);
    // Appends every reference of every kind of the node, kinds ascending (one level).
    void addEveryKindOf(ResourceNode& node);
    virtual void found(ResourceNode&, ResourceDependency) {}

private:
    std::vector<ResourceDependency> pairs_;
    std::set<ResourceDependency> seen_;
};

// Mode 0: what the resource uses, following each new pair into the resource it names (a
// pair already listed is not followed again, which ends cycles).
class ResourceRefList : public ResourceDependencyList {
public:
    ResourceRefList(ResourceTables* tables, const ResourceObject& resource);

protected:
    void found(ResourceNode& node, ResourceDependency pair) override;
};

// Mode 1: what uses the resource directly.
class ResourceUserList : public ResourceDependencyList {
public:
    ResourceUserList(ResourceTables* tables, const ResourceObject& resource);
};
