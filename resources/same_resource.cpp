/*
 * Compares two resources of two documents by walking their dependency nodes in step. Each level
 * first compares the dependencies and renumbers the second node's references, then builds an entry
 * from either node and compares the records. The visit stack is shared by the whole recursion, and
 * its keys are kinds and ids of the first document.
 */
#include "resources/same_resource.h"

#include <memory>

#include "resources/append_state.h"
#include "resources/module_resources.h"
#include "resources/resource_tables.h"

namespace {

constexpr int32_t kCompareDependencyOrder[] = {5, 4, 3, 1, 2};

bool sameDependenciesOfKind(ResourceTables& first, ResourceNode& a, ResourceTables& second, ResourceNode& b,
                            AppendVisitStack& stack, int32_t kind) {
    const auto& left = a.resourceNodesOfKind(kind);
    auto& right = b.resourceNodesOfKind(kind);
    if (left.size() != right.size()) return false;
    for (size_t i = 0; i < left.size(); ++i) {
        const ResourceObject* x = entryWithId(*first.listOfKind(kind), left[i]->referencedId());
        const ResourceObject* y = entryWithId(*second.listOfKind(kind), right[i]->referencedId());
        // A reference to nothing on either side: nothing to descend into.
        if (!x || !y) return false;
        // Resources that refer to each other would recurse without end; one already on the stack
        // is judged by its name.
        if (!stack.contains(kind, x->id)) {
            if (!isSameResource(first, *x, second, *y, stack)) return false;
        } else if (x->name() != y->name()) {
            return false;
        }
        // An id the other side's field cannot hold names no resource it could refer to.
        if (!right[i]->setReferencedId(x->id, -1)) return false;
    }
    return true;
}

}  // namespace

bool isSameResource(ResourceTables& first, const ResourceObject& a, ResourceTables& second, const ResourceObject& b,
                    AppendVisitStack& stack) {
    const int32_t kind = kindCode(a.kind());
    if (a.kind() != b.kind()) return false;
    std::unique_ptr<ResourceNode> left = dependencyNodeOf(&first, a);
    std::unique_ptr<ResourceNode> right = dependencyNodeOf(&second, b);
    if (!left || !right) return false;
    // Pushed before the dependencies are walked, so that a cycle leading back here finds it.
    stack.push(kind, a.id);
    for (int32_t k : kCompareDependencyOrder)
        if (!sameDependenciesOfKind(first, *left, second, *right, stack, k)) return false;
    // Built only after the loop has renumbered the right node: where the left refers to id 12 and
    // the right to its counterpart 30, both records now say 12 and compare equal.
    std::unique_ptr<ResourceObject> x = entryFromNode(*left, kind);
    std::unique_ptr<ResourceObject> y = entryFromNode(*right, kind);
    return x && y && x->recordEquals(*y);
}

bool isSameResource(ResourceTables& first, const ResourceObject& a, ResourceTables& second, const ResourceObject& b) {
    AppendVisitStack stack;
    return isSameResource(first, a, second, b, stack);
}

uint8_t apiIsSameResource(ResourceTables* tables, ResourceTables* other, int32_t kind, int32_t firstId, int32_t secondId) {
    // Both tables must know the kind before their lists are dereferenced below.
    if (!tables || !other || !isResourceKindValid(tables, kind) || !isResourceKindValid(other, kind)) return 0;
    const ResourceObject* a = entryWithId(*tables->listOfKind(kind), firstId);
    const ResourceObject* b = entryWithId(*other->listOfKind(kind), secondId);
    if (!a || !b) return 0;
    if (!isBuiltInResourceKind(kind))
        return static_cast<const ModuleResourceRef*>(a)->sameModuleResource(*static_cast<const ModuleResourceRef*>(b)) ? 1 : 0;
    // Dashes and H&J sets refer to nothing: their records decide.
    if (kind == kindCode(ResourceKind::dashes) || kind == kindCode(ResourceKind::hyphenationSets))
        return a->recordEquals(*b) ? 1 : 0;
    return isSameResource(*tables, *a, *other, *b) ? 1 : 0;
}
