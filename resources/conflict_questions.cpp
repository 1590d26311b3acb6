/*
 * Puts the questions of a name clash through the installed dialogs and turns the results into
 * answers. conflictChoiceDialog picks one of the decisions or cancel, and conflictRenameDialog
 * then finds the new name, by itself or by asking. Both share a ConflictDialogState, whose preset
 * bits let one choice stand for all later clashes until a cancelled rename clears them. The
 * remaining functions wrap these two for callers that hold ordinary strings.
 */
#include "resources/conflict_questions.h"

#include <algorithm>

#include "resources/resource_list.h"
#include "resources/unique_names.h"
#include "toolbox/api_error.h"

namespace {

// Not owned here. While it is null, a choice that would need a dialog counts as cancel and a
// rename that needs typing counts as cancelled.
ConflictDialogs* gDialogs = nullptr;

// The answers of the choice dialogs' buttons, by item.
constexpr ConflictAnswer kChoiceOfItem[] = {0, kConflictRename, kConflictCancel, kConflictRenameAutomatically,
                                            kConflictReplace, kConflictUseExisting};
// How many numbered names the automatic renaming offers a module's test before it gives up.
constexpr int32_t kAutomaticRenameTries = 100000;
}  // namespace

ConflictDialogs* installedConflictDialogs() { return gDialogs; }
void setConflictDialogs(ConflictDialogs* dialogs) { gDialogs = dialogs; }

// Without a test every name is accepted.
bool conflictNameAccepted(ConflictNameTest test, const std::string& name, void* userData) {
    if (!test) return true;
    const String candidate(name);
    return test(candidate.ref(), userData, -1, 0) != 0;
}

// Cancel and unknown values give 0, so combining the result into the flags then presets nothing.
uint16_t conflictPresetBit(int32_t answer) {
    switch (static_cast<int16_t>(answer)) {
    case kConflictRename: return kConflictPresetRename;
    case kConflictRenameAutomatically: return kConflictPresetRenameAutomatically;
    case kConflictReplace: return kConflictPresetReplace;
    case kConflictUseExisting: return kConflictPresetUseExisting;
    }
    return 0;
}

// The reverse of conflictPresetBit. With several bits set the first one tested wins, and 0 means
// that the question must be asked.
ConflictAnswer conflictPresetAnswer(uint16_t flags) {
    if (flags & kConflictPresetRename) return kConflictRename;
    if (flags & kConflictPresetRenameAutomatically) return kConflictRenameAutomatically;
    if (flags & kConflictPresetReplace) return kConflictReplace;
    if (flags & kConflictPresetUseExisting) return kConflictUseExisting;
    return 0;
}

int32_t conflictChoiceDialog(ConflictDialogState* state, StringRef kindText, StringRef name, Handle existingDescription,
                             Handle incomingDescription, ConflictAnswer* answer) {
    ApiCall call;
    if (!state) return call.fail(4);
    const String* kind = kindText ? String::fromRef(kindText) : nullptr;
    if (!kind) return call.fail(5);
    const String* resourceName = name ? String::fromRef(name) : nullptr;
    if (!resourceName) return call.fail(6);
    if (!answer) return call.fail(9);
    // A preset answers before any text is filled in, so no dialog appears and the state's earlier
    // texts stay.
    if (const ConflictAnswer preset = conflictPresetAnswer(state->flags)) {
        state->answer = *answer = preset;
        return 0;
    }
    state->kindText = kind->str();
    state->resourceName = resourceName->str();
    state->messageText = programListString(kConflictPhrases, kConflictMessagePhrase);
    // The descriptions are shown as a pair or not at all; one alone is dropped.
    const bool described = existingDescription && incomingDescription;
    state->existingDescription = described ? existingDescription : Handle();
    state->incomingDescription = described ? incomingDescription : Handle();
    bool applyToAll = false;
    const int16_t item = gDialogs ? gDialogs->runChoice(*state, described, &applyToAll) : 0;  // none: cancelled
    // Items 4 and 5, replace and use existing, count only when both descriptions are shown. Item 4
    // is thus replace with descriptions and cancel without them.
    const int16_t last = described ? 5 : 3;
    ConflictAnswer chosen = item >= 1 && item <= last ? kChoiceOfItem[item] : kConflictCancel;
    // A choice the dialog did not offer counts as cancel.
    if ((state->flags & kConflictNoRename) && (chosen == kConflictRename || chosen == kConflictRenameAutomatically))
        chosen = kConflictCancel;
    if ((state->flags & kConflictNoReplace) && chosen == kConflictReplace) chosen = kConflictCancel;
    // Runs after the barred choices have become cancel, so a barred choice is never kept for later
    // clashes.
    if (applyToAll) state->flags |= conflictPresetBit(chosen);
    // The handles belong to the caller, who may dispose of them after the return, so the state
    // must not keep them.
    state->existingDescription = Handle();
    state->incomingDescription = Handle();
    state->answer = *answer = chosen;
    return 0;
}

// Writes chosen as 1 when no new name is needed and 0 when name holds one, and writes cancelled
// only when the rename fails. Each path sets just one of the two, so the caller must set both to 0
// beforehand.
int32_t conflictRenameDialog(ConflictDialogState* state, ConflictAnswer answer, StringRef kindText, Handle description,
                             int16_t maximumLength, ConflictNameTest test, StringBuffer* name, void* userData,
                             uint8_t* chosen, uint8_t* cancelled) {
    ApiCall call;
    if (!state) return call.fail(4);
    if (!name) return call.fail(10);
    if (!chosen) return call.fail(12);
    if (!cancelled) return call.fail(13);
    if (answer == kConflictReplace || answer == kConflictUseExisting) {
        *chosen = 1;
        return 0;
    }
    // A module's maximum may be larger than the name the state keeps.
    const int32_t limit =
        std::min<int32_t>(maximumLength > 1 ? maximumLength : kResourceNameField, sizeof state->nameBuffer);
    state->maximumNameLength = static_cast<int16_t>(limit);
    state->nameTest = test;
    state->userData = userData;
    if (answer == kConflictRenameAutomatically) {
        // The numbered names shorten the stem to make room for the number, so a taken name
        // of the full length still leads to new candidates. A test that takes every name, or
        // a field too short for the next number, leaves no name: the rename is cancelled.
        std::string made;
        // findUniqueName asks whether a candidate is taken, the opposite of what the test answers,
        // hence the negation.
        if (!findUniqueName(
                name->str(), [&](const std::string& candidate) { return !conflictNameAccepted(test, candidate, userData); },
                limit, kAutomaticRenameTries, &made)) {
            // As a cancelled rename: an automatic answer kept for all would only come back.
            state->answer = kConflictCancel;
            state->flags &= static_cast<uint16_t>(~kConflictPresetBits);
            *cancelled = 1;
            return 0;
        }
        name->assign(made);
        *chosen = 0;
        return 0;
    }
    const String* kind = kindText ? String::fromRef(kindText) : nullptr;
    state->kindText = kind ? kind->str() : std::string();
    // The prompt edits a copy, so a cancelled rename leaves the caller's name as it was.
    std::string typed = name->str();
    state->renameList = description;
    const bool confirmed = gDialogs && gDialogs->runRename(*state, &typed, static_cast<int16_t>(limit));
    state->renameList = Handle();
    if (!confirmed) {
        state->answer = kConflictCancel;
        state->flags &= static_cast<uint16_t>(~kConflictPresetBits);
        *cancelled = 1;
        return 0;
    }
    name->assign(typed);
    CopyStringToCString(*name, state->nameBuffer, sizeof state->nameBuffer);
    state->answer = kConflictRename;
    *chosen = 0;
    return 0;
}

// A failed call gives the same result as cancel, so the caller cannot tell the two apart.
ConflictAnswer askNameConflict(ConflictDialogState& state, const std::string& prompt, const std::string& name,
                               Handle existingText, Handle incomingText) {
    const String kind(prompt), asked(name);
    ConflictAnswer answer = kConflictCancel;
    if (conflictChoiceDialog(&state, kind.ref(), asked.ref(), existingText, incomingText, &answer) != 0) return kConflictCancel;
    return answer;
}

// Without descriptions the dialog can yield only the two renames and cancel.
ConflictAnswer askNameConflictChoice(ConflictDialogState& state, const std::string& prompt, const std::string& name) {
    return askNameConflict(state, prompt, name, Handle(), Handle());
}

// Returns true only for a cancelled rename. False with keep set means that no new name is needed;
// false without it means a new name in the buffer, but also an answer outside the four decisions
// or a failed call.
bool resolveNameConflictAnswer(ConflictDialogState& state, ConflictAnswer answer, const std::string& prompt,
                               int16_t maximumLength, ConflictNameTest test, StringBuffer* name, void* context,
                               bool* keep, Handle renameList) {
    *keep = false;
    if (answer != kConflictReplace && answer != kConflictUseExisting && answer != kConflictRename &&
        answer != kConflictRenameAutomatically)
        return false;
    const String kind(prompt);
    // Both start at 0 because conflictRenameDialog writes only the one that applies.
    uint8_t chosen = 0, cancelled = 0;
    if (conflictRenameDialog(&state, answer, kind.ref(), renameList, maximumLength, test, name, context, &chosen,
                             &cancelled) != 0)
        return false;
    *keep = chosen != 0;
    return cancelled != 0;
}
