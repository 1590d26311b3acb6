/*
 * Copies resources between two documents' tables, depth first: appendResource brings in what a
 * resource refers to, rewrites the references in its node to target ids, and only then builds the
 * target entry from that node. Nested calls share one AppendRun, whose stack detects cycles and
 * whose fix-ups wait for the id of a resource still in progress. Whole-document appends repeat
 * this path resource by resource, while registered kinds go straight to their list through
 * addModuleResourceRef.
 */
#include "resources/resource_append.h"

#include <string>
#include <vector>

#include "resources/append_actions.h"
#include "resources/append_state.h"
#include "resources/colour_store.h"
#include "resources/conflict_context.h"
#include "resources/module_resources.h"
#include "resources/resource_tables.h"
#include "resources/unique_names.h"
#include "toolbox/api_error.h"

namespace {

// The dependency kinds of mayAppend and of the append, in their orders.
constexpr int32_t kLockedDependencyOrder[] = {5, 4, 3, 1, 2};
constexpr int32_t kAppendDependencyOrder[] = {3, 5, 4, 1, 2};

// What one top-level append shares with its nested appends.
struct AppendRun {
    ResourceTables& target;
    ResourceTables& source;
    const IdPolicy& policy;
    ConflictContext* context;
    // Source kind and id pairs being appended right now, from the top-level resource down. A
    // finished dependency must leave it, or a second reference to it would pass for a cycle.
    AppendVisitStack stack;
    ReferenceFixupMap fixups;
};

int32_t appendResource(AppendRun& run, const ResourceObject& resource, int32_t wantedId, ResourceNode& node,
                       int32_t* out);

// A dependency's answer when its id in the target does not fit the referring field; the
// referring resource then answers kAppendNoId.
constexpr int32_t kReferenceTooWide = -2;

// arrivalName is the name under which the node's resource arrives in the target, or null
// when the append does not write the resource (a same-named target resource stands for
// it): a fix-up must not rewrite a target resource that the append did not copy.
int32_t appendDependenciesOfKind(AppendRun& run, ResourceNode& node, int32_t kind, const std::string* arrivalName) {
    ResourceList* sources = run.source.listOfKind(kind);
    ResourceList* targets = run.target.listOfKind(kind);
    int32_t result = 0;
    for (const auto& reference : node.resourceNodesOfKind(kind)) {
        const int32_t d = reference->referencedId();
        if (run.stack.contains(kind, d)) {
            // A cycle: the reference is rewritten once d is represented in the target.
            if (!arrivalName) continue;
            // Say style 3 refers to style 5, which refers back to 3. While 5 is handled, 3 is on
            // the stack, so a fix-up is filed under 3; 5 is written first, and once 3 arrives as,
            // say, 20, applyFixups is given 20. The fix-up carries a name because the referring
            // copy has no target id yet.
            if (std::unique_ptr<ReferenceFixup> fixup = reference->makeFixup()) {
                fixup->name = *arrivalName;
                run.fixups.emplace(static_cast<uint32_t>(d), std::move(fixup));
            }
            continue;
        }
        const ResourceObject* dependency = sources ? entryWithId(*sources, d) : nullptr;
        // A reference to an id that the source list lacks is left as it stands and does not fail
        // the append.
        if (!dependency) continue;
        std::unique_ptr<ResourceNode> dependencyNode = dependencyNodeOf(&run.source, *dependency);
        if (!dependencyNode) continue;
        int32_t at = -1;
        result = appendResource(run, *dependency, d, *dependencyNode, &at);
        run.stack.removeFirst(kind, d);
        // A target id wider than the referring field cannot be stored: the referring
        // resource is not appended.
        if (result == 0 && at >= 0 && at < targets->end() &&
            !reference->setReferencedId(targets->resourceAtIndex(at)->id, -1))
            return kReferenceTooWide;
    }
    // This is the last dependency's answer only. The caller tests it for nothing but
    // kReferenceTooWide, so other failures of a dependency do not hold back the referring
    // resource.
    return result;
}

// The references that modules report for kinds they registered: each resource is added to
// the target's list of its kind, when the target has one.
void appendModuleDependencies(AppendRun& run, ResourceNode& node) {
    for (int32_t kind : node.moduleKinds) {
        ResourceList* sources = run.source.registeredListOfKind(kind);
        ResourceList* targets = run.target.registeredListOfKind(kind);
        if (!sources || !targets) continue;
        for (const auto& reference : node.resourceNodesOfKind(kind)) {
            const int32_t d = reference->referencedId();
            if (const ResourceObject* dependency = entryWithId(*sources, d))
                addModuleResourceRef(run.target, static_cast<const ModuleResourceRef&>(*dependency), run.policy, d, nullptr);
        }
    }
}

// A multi-ink colour takes ink sources that name the target's ink colours.
void carryInkSources(AppendRun& run, ResourceNode& node, int32_t colourId) {
    ColourResourceList& colours = run.target.colours;
    auto* colour = static_cast<ColourResource*>(entryWithId(colours, colourId));
    if (!colour || !colour->definition) return;
    std::unique_ptr<ColourDefinition> clone = colour->definition->copyColourDefinition();
    std::vector<int32_t> inks;
    for (int32_t ink = clone->firstInkSourceId(); ink != 0; ink = clone->nextInkSourceId(ink)) inks.push_back(ink);
    for (int32_t ink : inks) clone->removeInkSourceRecord(ink);
    ColourListExchange& exchange = colours.exchange();
    // The ink records that came with the copy are stripped before new ones are added. If the
    // replacement is refused, no target ink is added beside the old ones.
    if (!inks.empty() && exchange.replaceColourDefinition(*colour, *clone, 1) != kResourceDone) return;
    // By now the node's references hold target ids: an ink that was 3 in the source and arrived as
    // 12 is added as 12.
    for (const auto& reference : node.resourceNodesOfKind(kindCode(ResourceKind::colours)))
        exchange.addColourInkSource(static_cast<int16_t>(colourId), static_cast<int16_t>(reference->referencedId()));
}

bool isMultiInk(const ResourceObject& resource) {
    const auto& definition = static_cast<const ColourResource&>(resource).definition;
    return definition && definition->colourDefinitionType() == ColourDefinitionType::multiInk;
}

int32_t appendResource(AppendRun& run, const ResourceObject& resource, int32_t wantedId, ResourceNode& node,
                       int32_t* out) {
    const int32_t kind = kindCode(resource.kind());
    ResourceList& targets = *run.target.listOfKind(kind);
    const std::string name = resource.name();
    AppendAction* action = run.context ? run.context->findResourceNode(kind, name) : nullptr;
    int32_t result = mayAppend(run.target, run.source, resource) ? 0 : kResourceRefused;
    // Pushed before the dependencies are walked, so that a resource referring to itself is caught
    // as a cycle. A refused resource is pushed too, because the caller pops in either case.
    run.stack.push(kind, resource.id);

    // A decision not yet applied leaves this null even when the target holds the same name, so
    // that the decision gets to run. Once it is applied, later references find its result through
    // the resolved name.
    ResourceObject* existing = nullptr;
    if (!action)
        existing = entryNamed(targets, name);
    else if (action->isApplied())
        existing = entryNamed(targets, run.context->resolvedResourceName(resource));
    // False when an action settles the matter without writing an entry; no fix-up is then filed
    // for the resource and no ink sources are carried.
    const bool written = !existing && (!action || action->writesEntry());
    const std::string arrival = action ? action->targetName() : name;

    if (result == 0) {
        // These calls rewrite references inside node, from which the entry is built below, so they
        // must come first. They also run when an existing entry stands for the resource, so its
        // source dependencies still reach the target; a reference that is too wide then does not
        // matter.
        for (int32_t k : kAppendDependencyOrder)
            if (appendDependenciesOfKind(run, node, k, written ? &arrival : nullptr) == kReferenceTooWide && !existing)
                result = kAppendNoId;
        if (result == 0) appendModuleDependencies(run, node);
    }

    int32_t representing = existing ? existing->id : -1;
    bool added = false;
    if (result == 0 && !existing) {
        int32_t at = targets.end();
        const int32_t id = run.policy.idFor(wantedId, out);
        if (action) {
            std::unique_ptr<ResourceObject> entry = entryFromNode(node, kind);
            result = entry ? action->apply(*entry, id, &at) : kResourceRefused;
        } else {
            result = targets.addRawRecord(nodeRecordData(node, kind), id, &at);
        }
        // The list's 5 becomes 6 here, and appendResourceById turns that into 8 for its own
        // caller.
        if (result == kResourceNoId) result = kAppendNoId;
        if (result == 0 && at >= 0 && at < targets.end()) {
            ResourceObject* copy = targets.resourceAtIndex(at);
            representing = copy->id;
            added = written;
            applyFixups(run.fixups, resource.id, &run.target, representing);
            ValueCopy(resource.listeners, copy->listeners, 0);
        }
    } else if (existing && result == 0) {
        // References waiting in a cycle are pointed at the target's own entry, because no copy
        // will arrive.
        applyFixups(run.fixups, resource.id, &run.target, representing);
    }
    applyFixups(run.fixups, resource.id, nullptr, -1);
    // This is a position, not an id. It is also set when the append was refused but a same-named
    // entry exists, so callers test the result first.
    if (representing != -1 && out) *out = targets.findResourceById(representing);
    // Only a colour this append wrote takes the ink sources: an existing one stays as it is.
    if (kind == kindCode(ResourceKind::colours) && added && isMultiInk(resource)) carryInkSources(run, node, representing);
    return result;
}

}  // namespace

// Looks one level deep only: locks on what the dependencies themselves refer to show up when
// appendResource asks again for each of them, by which time other dependencies may already be in
// the target.
bool mayAppend(ResourceTables& target, ResourceTables& source, const ResourceObject& resource) {
    const int32_t kind = kindCode(resource.kind());
    const ResourceList* own = target.listOfKind(kind);
    if (!own || own->listeners().isLocked()) return false;
    std::unique_ptr<ResourceNode> node = dependencyNodeOf(&source, resource);
    if (!node) return true;
    for (int32_t k : kLockedDependencyOrder)
        if (hasReferencesOfKind(*node, k) && target.listOfKind(k)->listeners().isLocked()) return false;
    return true;
}

int32_t appendResourceOfKind(ResourceTables& target, ResourceTables& source, const ResourceObject& resource,
                             const IdPolicy& policy, int32_t wantedId, ConflictContext* context, int32_t* out) {
    if (out) *out = -1;
    std::unique_ptr<ResourceNode> node = dependencyNodeOf(&source, resource);
    if (!node) return kResourceRefused;
    AppendRun run{target, source, policy, context, {}, {}};
    int32_t at = -1;
    const int32_t result = appendResource(run, resource, wantedId, *node, &at);
    if (out) *out = at;
    return result;
}

// Takes the source before the target, unlike appendResourceOfKind and appendAllOfKind; both have
// the same type, so a swapped call still compiles.
int32_t appendResourceById(ResourceTables& source, ResourceTables& target, int32_t id, int32_t* wanted, int32_t kind,
                           ConflictContext* context) {
    ApiCall call;
    ResourceList* targets = target.listOfKind(kind);
    ResourceList* sources = source.listOfKind(kind);
    if (!targets || !sources) return call.fail(kResourceRefused);
    if (targets->listeners().isLocked()) return call.fail(kResourceRefused);
    const ResourceObject* original = entryWithId(*sources, id);
    if (!original) return call.fail(kAppendNoSource);

    // A null wanted and a wanted of -1 mean the same and lead to FreshIdPolicy; asking for 40
    // leads to KeepIdPolicy.
    const int32_t wantedId = wanted ? *wanted : -1;
    std::unique_ptr<IdPolicy> policy;
    if (wantedId != -1)
        policy = std::make_unique<KeepIdPolicy>();
    else
        policy = std::make_unique<FreshIdPolicy>();

    // The name and next style may change below, so the work is done on a copy. It has to carry the
    // original's id, because the visit stack recognises a reference back to the resource by that
    // id.
    std::unique_ptr<ResourceObject> copy(original->copy());
    copy->id = original->id;
    ValueCopy(original->listeners, copy->listeners, 0);
    int32_t result = 0;
    int32_t at = -1;
    if (!isBuiltInResourceKind(kind)) {
        result = addModuleResourceRef(target, static_cast<const ModuleResourceRef&>(*copy), *policy, wantedId, &at);
        if (result == kResourceNoId) result = kAppendIdTaken;
    } else {
        // A style whose next style is itself keeps that under any name.
        if (auto* style = dynamic_cast<IndirectRecordResource*>(copy.get()))
            if (style->styleHeader().nextStyleId == original->id) style->styleHeader().nextStyleId = kSelfStyleId;
        // A resource duplicated within its own document takes a numbered name.
        if (&source == &target) setEntryName(*copy, makeUniqueName(*sources, copy->name()));
        // Within one document the numbered name is what makes a copy happen: under the old name
        // the lookup would find the original and let it stand for its own duplicate.
        result = appendResourceOfKind(target, source, *copy, *policy, wantedId, context, &at);
        if (result == kAppendNoId) result = kAppendIdTaken;
    }
    if (result == 0 && wanted && at >= 0 && at < targets->end()) *wanted = targets->resourceAtIndex(at)->id;
    setLastError(result);
    return result;
}

void appendAllOfKind(ResourceTables& target, ResourceTables& source, const IdPolicy& policy, ConflictContext* context,
                     int32_t kind) {
    ResourceList& sources = *source.listOfKind(kind);
    ResourceList& targets = *target.listOfKind(kind);
    // Ids are listed up front and looked up again one by one, so the loop does not rely on
    // positions or pointers staying valid across an append. A resource that already came in as a
    // dependency is found by name.
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < sources.count(); ++i) ids.push_back(sources.resourceAtIndex(i)->id);
    for (int32_t id : ids)
        if (const ResourceObject* resource = entryWithId(sources, id))
            appendResourceOfKind(target, source, *resource, policy, id, context, nullptr);
    // The target list is attached where the source list is; the source list keeps its own
    // attachments, so the source document's locks still hold for it.
    ValueCopy(sources.listeners(), targets.listeners(), 0);
    if (kind == kindCode(ResourceKind::colours)) {
        ColourStore& to = target.colours.store();
        const ColourStore& from = source.colours.store();
        to.tableValue = from.tableValue;
        to.tableFlag = from.tableFlag;
        to.tableWord = 0;
        to.colourTableCore = from.colourTableCore;
    }
}

void appendAllKindsInOrder(ResourceTables& target, ResourceTables& source, const IdPolicy& policy,
                           ConflictContext* context) {
    // Its address is the key shared by open and close, so both must use this one object.
    static const char kHold = 1;
    struct Holds {
        std::vector<ListenerRegistry*> registries;
        // Runs on return and when an exception unwinds the call, closing in the reverse of the
        // opening order.
        ~Holds() {
            for (auto at = registries.rbegin(); at != registries.rend(); ++at) ScopedValueClose(**at, &kHold);
        }
    } holds;
    for (int32_t kind : kAppendOrder) {
        appendAllOfKind(target, source, policy, context, kind);
        ListenerRegistry& registry = target.listOfKind(kind)->listeners();
        ScopedValueOpen(registry, &kHold);
        holds.registries.push_back(&registry);
    }
}

void appendRegisteredKind(ResourceTables& target, ResourceTables& source, const IdPolicy& policy, int32_t kind) {
    auto* sources = static_cast<ModuleResourceList*>(source.registeredListOfKind(kind));
    ResourceList* targets = target.registeredListOfKind(kind);
    if (!sources || !targets) return;
    for (int32_t id : sources->moduleIds())
        if (const ModuleResourceRef* resource = sources->refOfId(id)) addModuleResourceRef(target, *resource, policy, id, nullptr);
    ValueCopy(sources->listeners(), targets->listeners(), 0);
}

int32_t addModuleResourceRef(ResourceTables& tables, const ModuleResourceRef& reference, const IdPolicy& policy,
                             int32_t wantedId, int32_t* out) {
    ResourceList* list = tables.registeredListOfKind(reference.kindCode());
    if (!list) return kResourceRefused;
    return list->addResource(reference, policy.idFor(wantedId, out), out);
}

void appendAllResources(ResourceTables& source, ResourceTables& target, bool withResolution) {
    // Appending tables to themselves does nothing here, whereas appendResourceById makes a renamed
    // duplicate.
    if (&source == &target) return;
    auto registeredKinds = [&](const IdPolicy& policy) {
        // Goes by the target's registrations: a kind known only to the source is not appended.
        for (int32_t i = 0; i < target.registeredListCount(); ++i) {
            const int32_t kind = target.registeredKindAt(static_cast<uint32_t>(i));
            if (source.registeredListOfKind(kind)) appendRegisteredKind(target, source, policy, kind);
        }
    };
    if (!withResolution) {
        const KeepIdPolicy policy;
        appendAllKindsInOrder(target, source, policy, nullptr);
        registeredKinds(policy);
        return;
    }
    const FreshIdPolicy policy;
    ConflictContext context(&target, &source, kConflictRenameAutomatically);
    // Conflicts are decided before the first append, because appendResource looks the decisions up
    // by kind and name. Registered kinds are appended without the context, so its decisions do not
    // reach them.
    resolveAllConflicts(context, source);
    appendAllKindsInOrder(target, source, policy, &context);
    registeredKinds(policy);
}
