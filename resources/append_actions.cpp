/*
 * Turns the answer to a name clash into an action object and later carries that action out on the
 * target tables. makeAppendAction picks the class by answer and kind, and a rename settles its new
 * name there, before the action is handed out. The append then calls apply, which finds the target
 * list again through the tables and the existing entry by its kept id, since the list may have
 * changed in between. Replacement has two routes: most kinds store the incoming definition into
 * the existing entry, while output styles add a new set and may remove the old one.
 */
#include "resources/append_actions.h"

#include "resources/append_state.h"
#include "resources/colour_store.h"
#include "resources/conflict_context.h"
#include "resources/output_styles.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"

namespace {

// The position of the id in the list, for an out position.
void reportPosition(const ResourceList& list, int32_t id, int32_t* out) {
    // The position is looked up at the moment of the call, so callers report only after their
    // additions and removals are finished.
    if (out) *out = list.findResourceById(id);
}

// Stores the incoming entry's definition into the existing one, by kind.
int32_t storeDefinition(ResourceTables& target, ResourceObject& existing, ResourceObject& incoming) {
    // The kind is taken from the existing entry and the incoming one is cast to match without a
    // check, so both must be of the same kind.
    switch (existing.kind()) {
    case ResourceKind::characterStyles:
        return target.characterStyles.storeCharacterStyle(existing, static_cast<CharacterStyleResource&>(incoming).record, 1);
    case ResourceKind::paragraphStyles:
        return target.paragraphStyles.storeParagraphStyle(existing, static_cast<ParagraphStyleResource&>(incoming).record, 1);
    case ResourceKind::colours: {
        auto& colour = static_cast<ColourResource&>(existing);
        const auto& definition = static_cast<ColourResource&>(incoming).definition;
        // entryFromNode can produce a colour with no definition. Such a colour is refused here,
        // before the existing one is touched.
        if (!definition) return kResourceRefused;
        ColourListExchange& exchange = target.colours.exchange();
        const int32_t result = exchange.replaceColourDefinition(colour, *definition, 1);
        // The callback is optional and runs only after a successful replacement. The result
        // returned is that of the replacement.
        if (result == kResourceDone && exchange.colourRecordOf)
            exchange.colourRecordOf(target.colours, static_cast<int16_t>(colour.id));
        return result;
    }
    // Hyphenation sets, dashes and list definitions arrive here, as their records need no store of
    // their own. Output styles do not, because apply sends them to replaceOutputStyle.
    default: {
        ResourceList& list = *target.listOfKind(static_cast<int32_t>(existing.kind()));
        return list.storeResourceRecord(existing, incoming.recordData(), 1);
    }
    }
}

// An output style replaces a same-named one as a new set: a default set hands its flag to
// the incoming set, and a set that may go is removed, but only once the incoming set is in
// (a failed addition must not lose both).
int32_t replaceOutputStyle(ResourceTables& target, ResourceObject& existing, ResourceObject& incoming, int32_t id,
                           int32_t* out) {
    OutputStyleList& list = target.outputStyles;
    auto& e = static_cast<OutputSettingsDocument&>(existing);
    auto& n = static_cast<OutputSettingsDocument&>(incoming);
    // Marking the old default set deletable is what lets the test after the addition choose it for
    // removal. The incoming set becomes the default and is itself no longer deletable.
    if (settingsNodeIsKind(e, kOutputSettingDefaultFlag)) {
        setSettingsNodeKind(e, kOutputSettingDeletableFlag, true);
        setSettingsNodeKind(n, kOutputSettingDefaultFlag, true);
        setSettingsNodeKind(n, kOutputSettingDeletableFlag, false);
    }
    int32_t at = list.end();
    const int32_t result = list.addResource(n, id, &at);
    if (result != kResourceDone) {
        if (out) *out = at;
        return result;
    }
    // The id is kept instead of the position because removing the old set can shift the entries
    // after it. The position is looked up again from the id at the end.
    const int32_t addedId = list.resourceAtIndex(at)->id;
    // A set without the deletable flag stays in the list beside the incoming one.
    if (settingsNodeIsKind(e, kOutputSettingDeletableFlag)) {
        ResourceObject* going = &existing;
        list.removeResource(going, -1);  // a refusal leaves both sets
    }
    reportPosition(list, addedId, out);
    return kResourceDone;
}

}  // namespace

// The action counts as applied from the first line on, even when the store or the addition then
// fails. The id argument matters only where an entry is added; a definition stored in place stays
// under the existing id.
template <ResourceKind Kind>
int32_t ReplaceAction<Kind>::apply(ResourceObject& entry, int32_t id, int32_t* out) {
    this->applied_ = 1;
    ResourceTables& target = *this->target_;
    ResourceList& list = *target.listOfKind(static_cast<int32_t>(Kind));
    ResourceObject* existing = entryWithId(list, this->existingId_);
    // The existing resource went meanwhile: the incoming one takes its place as a new one.
    if (!existing) return list.addResource(entry, id, out);
    if constexpr (Kind == ResourceKind::outputStyles) {
        return replaceOutputStyle(target, *existing, entry, id, out);
    } else {
        // A failed store returns before the position is reported, so *out keeps the value the
        // caller gave it.
        if (const int32_t result = storeDefinition(target, *existing, entry); result != kResourceDone) return result;
        reportPosition(list, this->existingId_, out);
        return kResourceDone;
    }
}

// The incoming entry and the wanted id are ignored, and the target list is only read. The caller
// gets the position of the existing resource to stand for the incoming one.
template <ResourceKind Kind>
int32_t UseExistingAction<Kind>::apply(ResourceObject&, int32_t, int32_t* out) {
    this->applied_ = 1;
    reportPosition(*this->target_->listOfKind(static_cast<int32_t>(Kind)), this->existingId_, out);
    return kResourceDone;
}

// The incoming resource's id and name are copied, so it need not outlive the constructor. The
// context is held by reference and dialogState points into it, so the context must outlive the
// action.
template <ResourceKind Kind>
RenameAction<Kind>::RenameAction(ConflictContext& context, ConflictAnswer answer, const ResourceObject& incoming)
    : context(context), dialogState(&context.dialogState), answer(answer), incomingId(incoming.id),
      incomingName_(incoming.name()) {}

// promptRename must have succeeded first, as newName is empty until then. The name is written into
// the caller's entry before the addition, so the list receives it already renamed.
template <ResourceKind Kind>
int32_t RenameAction<Kind>::apply(ResourceObject& entry, int32_t id, int32_t* out) {
    applied_ = 1;
    setEntryName(entry, newName.str());
    ResourceList& list = *context.target->listOfKind(static_cast<int32_t>(Kind));
    return list.addResource(entry, id, out);
}

// Both rename answers come through here, and the dialog function is given the answer to tell them
// apart. The kind is a compile-time constant because it is also the template argument of the name
// check.
template <ResourceKind Kind>
bool RenameAction<Kind>::promptRename() {
    constexpr int32_t kind = static_cast<int32_t>(Kind);
    // The description stays an empty handle when the context has no source tables or they no
    // longer hold the incoming id; the dialog is still run.
    Handle description;
    if (ResourceList* sources = context.source ? context.source->listOfKind(kind) : nullptr)
        if (const ResourceObject* incoming = entryWithId(*sources, incomingId))
            description = descriptionHandle(*context.source, *incoming);
    // The buffer starts with the incoming name and is passed to the dialog, which works on it
    // directly.
    newName.assign(incomingName_);
    const String kindText(interfaceString(kindDisplayString(kind)));
    uint8_t chosen = 1, cancelled = 0;
    conflictRenameDialog(dialogState, answer, kindText.ref(), description, kResourceNameField, &isNameAvailable<kind>,
                         &newName, &context, &chosen, &cancelled);
    // The handle belongs to this method, so it is released whether or not the dialog was
    // cancelled.
    HandleDispose(description);
    return cancelled == 0;
}

namespace {

// Every answer other than replace and use-existing is treated as a rename, which relies on the
// range test in makeAppendAction. A cancelled rename is destroyed here and reported as null.
template <ResourceKind Kind>
std::unique_ptr<AppendAction> makeOfKind(ConflictContext& context, ConflictAnswer answer, const ResourceObject& existing,
                                         const ResourceObject& incoming) {
    if (answer == kConflictReplace) return std::make_unique<ReplaceAction<Kind>>(context.target, existing);
    if (answer == kConflictUseExisting) return std::make_unique<UseExistingAction<Kind>>(context.target, existing);
    auto rename = std::make_unique<RenameAction<Kind>>(context, answer, incoming);
    if (!rename->promptRename()) return nullptr;
    return rename;
}

}  // namespace

std::unique_ptr<AppendAction> makeAppendAction(ConflictContext& context, int32_t answer, const ResourceObject& existing,
                                               const ResourceObject& incoming) {
    // The upper half of the answer is dropped before the range test: 0x10004 becomes 4 and is
    // accepted, while -1 becomes 65535 and gives null.
    const auto a = static_cast<ConflictAnswer>(answer & 0xFFFF);
    if (a < kConflictReplace || a > kConflictRenameAutomatically) return nullptr;
    switch (incoming.kind()) {
    case ResourceKind::hyphenationSets: return makeOfKind<ResourceKind::hyphenationSets>(context, a, existing, incoming);
    case ResourceKind::dashes: return makeOfKind<ResourceKind::dashes>(context, a, existing, incoming);
    case ResourceKind::paragraphStyles: return makeOfKind<ResourceKind::paragraphStyles>(context, a, existing, incoming);
    case ResourceKind::characterStyles: return makeOfKind<ResourceKind::characterStyles>(context, a, existing, incoming);
    case ResourceKind::listDefinitions: return makeOfKind<ResourceKind::listDefinitions>(context, a, existing, incoming);
    case ResourceKind::colours: return makeOfKind<ResourceKind::colours>(context, a, existing, incoming);
    case ResourceKind::outputStyles: return makeOfKind<ResourceKind::outputStyles>(context, a, existing, incoming);
    }
    // A kind without a case gives null as well, so a caller cannot tell it from a cancelled rename
    // by the result alone.
    return nullptr;
}

#define APPEND_ACTION_INSTANCES(Kind)          \
    template class ReplaceAction<Kind>;        \
    template class UseExistingAction<Kind>;    \
    template class RenameAction<Kind>;
// The member functions are defined only in this .cpp, so other sources using these classes link
// against the instantiations below. A new kind needs a line here as well as a case in
// makeAppendAction.
APPEND_ACTION_INSTANCES(ResourceKind::hyphenationSets)
APPEND_ACTION_INSTANCES(ResourceKind::dashes)
APPEND_ACTION_INSTANCES(ResourceKind::paragraphStyles)
APPEND_ACTION_INSTANCES(ResourceKind::characterStyles)
APPEND_ACTION_INSTANCES(ResourceKind::listDefinitions)
APPEND_ACTION_INSTANCES(ResourceKind::colours)
APPEND_ACTION_INSTANCES(ResourceKind::outputStyles)
#undef APPEND_ACTION_INSTANCES
