/*
 * Decides, before an append, what happens to each incoming resource whose name the target already
 * uses. For a resource, resolveResource first settles its dependencies, then looks for a namesake
 * in the target, and asks for an answer only if the two differ. Each answer becomes an
 * AppendAction in the context, and later comparisons and name tests read these actions, which is
 * why dependencies must come first. A false result means cancel and travels up through all the
 * callers. Contexts made through the api functions are also registered, so that a pointer can be
 * checked before use.
 */
#include "resources/conflict_context.h"

#include <set>

#include "resources/append_actions.h"
#include "resources/append_state.h"
#include "resources/output_styles.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"

namespace {

// The contexts that the function table handed out, so that a module's pointer is checked.
std::set<const ConflictContext*>& moduleContexts() {
    static std::set<const ConflictContext*> contexts;
    return contexts;
}

ResourceList* listIn(ResourceTables* tables, int32_t kind) { return tables ? tables->listOfKind(kind) : nullptr; }

// The dependency kinds walked before a resource is decided, and those compared by name.
constexpr int32_t kResolveDependencyOrder[] = {5, 4, 2, 1, 6, 3};
constexpr int32_t kMatchDependencyOrder[] = {5, 4, 3, 1, 2};

// A dependency that the source does not hold is passed over and does not stop the walk.
bool resolveDependenciesOfKind(ConflictContext& context, ResourceNode& node, AppendVisitStack& stack, int32_t kind) {
    ResourceList* sources = listIn(context.source, kind);
    for (const auto& reference : node.resourceNodesOfKind(kind)) {
        const int32_t d = reference->referencedId();
        if (stack.contains(kind, d)) continue;  // resolved further up: a cycle
        const ResourceObject* dependency = sources ? entryWithId(*sources, d) : nullptr;
        if (!dependency) continue;
        const bool result = resolveResource(context, *dependency, stack);
        // Takes off the entry that resolveResource pushed, whatever the result, so the stack holds
        // just the path from the top resource down to the current one. A resource used in two
        // branches is therefore not mistaken for a cycle.
        stack.removeFirst(kind, d);
        if (!result) return false;
    }
    return true;
}

// Compares the references pair by pair in their stored order, so the same references in another
// order count as different.
bool sameResolvedDependencies(ConflictContext& context, ResourceNode& incoming, ResourceNode& existing, int32_t kind) {
    const auto& a = incoming.resourceNodesOfKind(kind);
    const auto& b = existing.resourceNodesOfKind(kind);
    if (a.size() != b.size()) return false;
    ResourceList* sources = listIn(context.source, kind);
    ResourceList* targets = listIn(context.target, kind);
    for (size_t i = 0; i < a.size(); ++i) {
        const ResourceObject* x = sources ? entryWithId(*sources, a[i]->referencedId()) : nullptr;
        const ResourceObject* y = targets ? entryWithId(*targets, b[i]->referencedId()) : nullptr;
        // A reference to nothing has no name to compare.
        if (!x || !y) return false;
        // The incoming side uses the name after the decisions, the existing side its plain name.
        // If the incoming "Red" is to arrive as "Crimson", a reference to it no longer matches the
        // target's reference to "Red".
        if (context.resolvedResourceName(*x) != y->name()) return false;
    }
    return true;
}

}  // namespace

ConflictContext::ConflictContext(ResourceTables* target, ResourceTables* source, ConflictAnswer presetAnswer)
    : target(target), source(source), answer(presetAnswer) {
    // An answer outside the four decisions gives no bit, and resolveNameConflict then asks each
    // time.
    dialogState.flags = conflictPresetBit(presetAnswer);
}

// Defined here because destroying the owned actions needs the complete AppendAction, which the
// header only declares.
ConflictContext::~ConflictContext() = default;

ConflictAnswer ConflictContext::resolveNameConflict(const ResourceObject& incoming, const ResourceObject& existing) {
    // The bits come from the constructor's preset or from a choice that conflictChoiceDialog
    // applied to all; in both cases answer already holds the matching decision.
    if (dialogState.flags & kConflictPresetBits) return answer;
    const int32_t kind = static_cast<int32_t>(incoming.kind());
    Handle incomingText = source ? descriptionHandle(*source, incoming) : Handle();
    Handle existingText = target ? descriptionHandle(*target, existing) : Handle();
    const String name(incoming.name());
    const String kindText(interfaceString(kindDisplayString(kind)));
    dialogState.title = interfaceString(kConflictTitleString);
    conflictChoiceDialog(&dialogState, kindText.ref(), name.ref(), existingText, incomingText, &answer);
    // The dialog state has let go of both handles when conflictChoiceDialog returns, so they can
    // be disposed of here.
    HandleDispose(existingText);
    HandleDispose(incomingText);
    return answer;
}

// Searches by the name the resource has in the source, not by the one it will get. The action
// returned still belongs to the context.
AppendAction* ConflictContext::findResourceNode(int32_t kind, const std::string& name) const {
    for (const auto& action : actions)
        if (action->kind() == kind && action->incomingName() == name) return action.get();
    return nullptr;
}

// A resource without a decision keeps its own name, either because nothing clashed or because it
// matched the existing one.
std::string ConflictContext::resolvedResourceName(const ResourceObject& incoming) const {
    const std::string name = incoming.name();
    const AppendAction* action = findResourceNode(static_cast<int32_t>(incoming.kind()), name);
    return action ? action->targetName() : name;
}

bool ConflictContext::isNameClaimed(int32_t kind, const std::string& name) const {
    for (const auto& action : actions)
        if (action->kind() == kind && action->claimsName(name)) return true;
    return false;
}

bool ConflictContext::isNameAvailable(int32_t kind, const std::string& name) const {
    // A name that a source resource bears arrives with it: given to another incoming
    // resource, the later one would be taken for it and never be appended.
    for (ResourceTables* tables : {target, source})
        if (const ResourceList* list = listIn(tables, kind); list && list->findResourceByName(name) != list->end())
            return false;
    return !isNameClaimed(kind, name);
}

// The callback receives a name and a context but no kind, so the kind is fixed as a template
// argument, with one function for each. Without a context every name is refused.
template <int32_t Kind>
uint8_t isNameAvailable(StringRef name, void* context, int32_t, int32_t) {
    if (!context) return 0;
    return static_cast<const ConflictContext*>(context)->isNameAvailable(Kind, std::string(StringRefText(name))) ? 1 : 0;
}
// The header only declares the template, so these instantiations provide the bodies that other
// source files link to.
template uint8_t isNameAvailable<1>(StringRef, void*, int32_t, int32_t);
template uint8_t isNameAvailable<2>(StringRef, void*, int32_t, int32_t);
template uint8_t isNameAvailable<3>(StringRef, void*, int32_t, int32_t);
template uint8_t isNameAvailable<4>(StringRef, void*, int32_t, int32_t);
template uint8_t isNameAvailable<5>(StringRef, void*, int32_t, int32_t);
template uint8_t isNameAvailable<6>(StringRef, void*, int32_t, int32_t);
template uint8_t isNameAvailable<7>(StringRef, void*, int32_t, int32_t);

ConflictNameTest nameTestOfKind(int32_t kind) {
    // Indexed by kind, with an empty place for 0. A kind that isBuiltInResourceKind accepts must
    // have its entry here.
    constexpr ConflictNameTest tests[] = {nullptr,
                                          &isNameAvailable<1>,
                                          &isNameAvailable<2>,
                                          &isNameAvailable<3>,
                                          &isNameAvailable<4>,
                                          &isNameAvailable<5>,
                                          &isNameAvailable<6>,
                                          &isNameAvailable<7>};
    return isBuiltInResourceKind(kind) ? tests[kind] : nullptr;
}

// Relies on the decisions for the incoming resource's dependencies being in the context already.
// The references are compared first, then both resources are rebuilt from their nodes so that they
// are compared in the same form. If a node or a rebuilt entry cannot be made, the two count as
// different and the clash is put to the question.
bool matchesExisting(ConflictContext& context, const ResourceObject& incoming, const ResourceObject& existing) {
    const int32_t kind = static_cast<int32_t>(incoming.kind());
    std::unique_ptr<ResourceNode> a = dependencyNodeOf(context.source, incoming);
    std::unique_ptr<ResourceNode> b = dependencyNodeOf(context.target, existing);
    if (!a || !b) return false;
    for (int32_t k : kMatchDependencyOrder)
        if (!sameResolvedDependencies(context, *a, *b, k)) return false;
    std::unique_ptr<ResourceObject> fromIncoming = entryFromNode(*a, kind);
    std::unique_ptr<ResourceObject> fromExisting = entryFromNode(*b, kind);
    if (!fromIncoming || !fromExisting) return false;
    // The styles' reference fields were compared through the names above.
    if (kind == kindCode(ResourceKind::characterStyles))
        return settingsEqual(static_cast<const CharacterStyleResource&>(*fromIncoming), *fromExisting);
    if (kind == kindCode(ResourceKind::paragraphStyles))
        return settingsEqual(static_cast<const ParagraphStyleResource&>(*fromIncoming), *fromExisting);
    return fromIncoming->recordEquals(*fromExisting);
}

// Leaves its own entry on the stack on every return, so each caller must remove it afterwards.
// True does not imply that a decision was recorded.
bool resolveResource(ConflictContext& context, const ResourceObject& incoming, AppendVisitStack& stack) {
    const int32_t kind = static_cast<int32_t>(incoming.kind());
    // Pushed before the dependencies are visited: if A refers to B and B back to A, the walk finds
    // A on the stack while in B and skips it.
    stack.push(kind, incoming.id);
    const std::string name = incoming.name();
    // A resource shared by several others is decided once; later visits reuse that decision and do
    // not ask again.
    if (context.findResourceNode(kind, name)) return true;
    std::unique_ptr<ResourceNode> node = dependencyNodeOf(context.source, incoming);
    if (node)
        for (int32_t k : kResolveDependencyOrder)
            if (!resolveDependenciesOfKind(context, *node, stack, k)) return false;
    ResourceList* targets = listIn(context.target, kind);
    const ResourceObject* existing = targets ? entryNamed(*targets, name) : nullptr;
    // Without a namesake the resource arrives under its own name and needs no action.
    if (!existing) return true;
    // A same-named output style is always a clash.
    if (kind != kindCode(ResourceKind::outputStyles) && matchesExisting(context, incoming, *existing)) return true;
    // Asks again as long as an answer yields no action. conflictRenameDialog clears the preset
    // bits when a rename is cancelled, as otherwise the same preset would come back on each pass.
    for (;;) {
        const ConflictAnswer a = context.resolveNameConflict(incoming, *existing);
        // Only cancel and the four decisions are answers; anything else would ask forever.
        if (a < kConflictReplace || a > kConflictRenameAutomatically) return false;
        if (std::unique_ptr<AppendAction> action = makeAppendAction(context, a, *existing, incoming)) {
            context.actions.push_back(std::move(action));
            return true;
        }
    }
}

bool resolveResourceConflicts(ConflictContext& context, const ResourceObject& resource) {
    const int32_t kind = static_cast<int32_t>(resource.kind());
    if (resource.kind() == ResourceKind::outputStyles && context.target) {
        const auto& incoming = static_cast<const OutputSettingsDocument&>(resource);
        if (const ResourceObject* namesake = entryNamed(context.target->outputStyles, resourceXmlName(incoming))) {
            // Output styles with different type codes may not replace each other. The flag makes
            // conflictChoiceDialog turn a replace answer into cancel, and it is lifted again when
            // the codes agree.
            const bool differ =
                resourceXmlTypeCode(static_cast<const OutputSettingsDocument&>(*namesake)) != resourceXmlTypeCode(incoming);
            if (differ)
                context.dialogState.flags |= kConflictNoReplace;
            else
                context.dialogState.flags &= static_cast<uint16_t>(~kConflictNoReplace);
        }
    }
    // The stack lasts for one top-level resource, while the decisions stay in the context for the
    // ones that follow.
    AppendVisitStack stack;
    const bool result = resolveResource(context, resource, stack);
    stack.removeFirst(kind, resource.id);
    return result;
}

bool resolveListConflicts(ConflictContext& context, const ResourceList& list) {
    for (int32_t i = 0; i < list.count(); ++i)
        if (const ResourceObject* entry = list.resourceAtIndex(i))
            if (!resolveResourceConflicts(context, *entry)) return false;
    return true;
}

// The source must have a list for each kind in kAppendOrder, since the result is used without a
// test. After a cancel, the decisions taken so far remain in the context.
bool resolveAllConflicts(ConflictContext& context, ResourceTables& sourceTables) {
    for (int32_t kind : kAppendOrder)
        if (!resolveListConflicts(context, *sourceTables.listOfKind(kind))) return false;
    return true;
}

int32_t apiNewConflictContext(ResourceTables* source, ResourceTables* target, int32_t presetAnswer,
                              ConflictContext** out) {
    ApiCall call;
    if (!source) return call.fail(4);
    if (!target) return call.fail(5);
    if (!out) return call.fail(7);
    // A preset such as 9 becomes cancel, which has no preset bit, so the context asks at each
    // clash and does not cancel by itself.
    const ConflictAnswer preset = presetAnswer >= kConflictReplace && presetAnswer <= kConflictRenameAutomatically
                                      ? static_cast<ConflictAnswer>(presetAnswer)
                                      : kConflictCancel;
    *out = new ConflictContext(target, source, preset);
    moduleContexts().insert(*out);
    return 0;
}

int32_t apiDisposeConflictContext(ConflictContext* context) {
    ApiCall call;
    // The pointer leaves the register before the context is deleted, so disposing of it a second
    // time gives 4 and deletes nothing.
    if (!context || !moduleContexts().erase(context)) return call.fail(4);
    delete context;
    return 0;
}

// Only looks the address up and does not read through it, so a pointer to a disposed context may
// be passed.
bool isModuleConflictContext(const ConflictContext* context) { return moduleContexts().count(context) != 0; }
