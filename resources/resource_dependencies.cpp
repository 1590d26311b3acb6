/*
 * Collects kind and id pairs by reading the references of resource nodes. The constructors pick a
 * node that looks either at what a resource uses or at its users, and the base class records each
 * new pair and hands it to found, which in ResourceRefList recurses into the named resource.
 */
#include "resources/resource_dependencies.h"

#include <memory>

#include "resources/resource_nodes.h"
#include "resources/resource_tables.h"

namespace {

constexpr ResourceKind kWalkOrder[] = {ResourceKind::hyphenationSets, ResourceKind::dashes,
                                       ResourceKind::characterStyles, ResourceKind::paragraphStyles,
                                       ResourceKind::listDefinitions, ResourceKind::colours};

}  // namespace

bool ResourceDependencyList::append(ResourceDependency pair) {
    if (!seen_.insert(pair).second) return false;
    pairs_.push_back(pair);
    return true;
}

void ResourceDependencyList::addDependenciesOf(ResourceNode& node) {
    for (ResourceKind kind : kWalkOrder) {
        const int32_t k = static_cast<int32_t>(kind);
        ResourceRefs& refs = node.resourceNodesOfKind(k);
        // Indices, not iterators: following a pair builds other nodes, never this one's.
        for (size_t i = 0; i < refs.size(); ++i) {
            // Only a new pair is followed, and at once, before the next reference. With style 3
            // using 5 and 5 using 3, a list for 3 gets 5, then 3 itself, and stops when 5 comes up
            // again.
            const ResourceDependency pair{k, refs[i]->referencedId()};
            if (append(pair)) found(node, pair);
        }
    }
}

void ResourceDependencyList::addEveryKindOf(ResourceNode& node) {
    // Does not call found, so nothing is followed from here.
    for (auto& [kind, refs] : node.references)
        for (const auto& ref : refs) append({kind, ref->referencedId()});
}

void ResourceRefList::found(ResourceNode& node, ResourceDependency pair) {
    ResourceTables* tables = node.owner;
    ResourceList* list = tables ? tables->listOfKind(pair.kind) : nullptr;
    const int32_t at = list ? list->resourceIndexOfId(pair.id) : -1;
    // A pair whose resource is not in the tables stays listed but leads no further.
    if (at < 0) return;
    if (std::unique_ptr<ResourceNode> next = forwardNodeOf(tables, *list->resourceAtIndex(at)))
        addDependenciesOf(*next);
}

ResourceRefList::ResourceRefList(ResourceTables* tables, const ResourceObject& resource) {
    // The walk must start in this constructor: during a base class constructor, the virtual call
    // to found would still reach the empty base version.
    switch (resource.kind()) {
    case ResourceKind::characterStyles:
    case ResourceKind::paragraphStyles:
    case ResourceKind::colours:
    case ResourceKind::listDefinitions:
        addDependenciesOf(*forwardNodeOf(tables, resource));
        break;
    case ResourceKind::outputStyles: {
        OutputStyleNode node(tables, resource);
        addEveryKindOf(node);
        break;
    }
    default:
        // Dashes, H&J sets and registered kinds use nothing.
        break;
    }
}

// Keeps the base's empty found, so users of users are not listed. List definitions and output
// styles give an empty list.
ResourceUserList::ResourceUserList(ResourceTables* tables, const ResourceObject& resource) {
    switch (resource.kind()) {
    case ResourceKind::characterStyles: {
        CharacterStyleDependentsNode node(tables, resource);
        addDependenciesOf(node);
        break;
    }
    case ResourceKind::paragraphStyles: {
        ParagraphStyleDependentsNode node(tables, resource);
        addDependenciesOf(node);
        break;
    }
    case ResourceKind::colours: {
        ColourDependentsNode node(tables, resource);
        addDependenciesOf(node);
        break;
    }
    case ResourceKind::dashes: {
        DashDependentsNode node(tables, resource);
        addDependenciesOf(node);
        break;
    }
    case ResourceKind::hyphenationSets: {
        HyphenationSetDependentsNode node(tables, resource);
        addDependenciesOf(node);
        break;
    }
    case ResourceKind::listDefinitions:
    case ResourceKind::outputStyles:
        break;
    default: {
        RegisteredKindDependentsNode node(tables, resource);
        addEveryKindOf(node);
        break;
    }
    }
}
