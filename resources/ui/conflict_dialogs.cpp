#include "resources/ui/conflict_dialogs.h"

#include <cctype>
#include <utility>

#include "resources/ui/dialog_frames.h"
#include "resources/resource_list.h"
#include "resources/unique_names.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// The answers of the choice dialogs' buttons, by item.
constexpr ConflictAnswer kChoiceOfItem[] = {0, kConflictRename, kConflictCancel, kConflictRenameAutomatically,
                                            kConflictReplace, kConflictUseExisting};
constexpr int16_t kChoiceAllItem = 6;
constexpr int16_t kChoiceShortAllItem = 4;
constexpr int16_t kChoiceKindItem = 7;
constexpr int16_t kChoiceExistingItem = 8;
constexpr int16_t kChoiceIncomingItem = 9;
constexpr int16_t kRenameNameItem = 5;
constexpr int16_t kRenameOk = 1;

// The text with ^0 (and ^1) replaced by the values.
std::string replacePlaceholder(std::string text, const std::string& first, const std::string& second = {}) {
    for (const auto& [mark, value] : {std::pair<const char*, const std::string*>{"^0", &first}, {"^1", &second}})
        if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, 2, *value);
    return text;
}

std::string handleText(Handle h) {
    if (!h) return {};
    const int32_t size = HandleSize(h);
    const char* bytes = reinterpret_cast<const char*>(*h);
    int32_t length = 0;
    while (length < size && bytes[length]) ++length;
    return std::string(bytes, static_cast<size_t>(length));
}

class ChoiceDialog : public DialogPane {
public:
    ChoiceDialog(ConflictDialogState& state, bool described)
        : DialogPane(described ? kConflictChoiceDialog : kConflictChoiceShortDialog), state_(state), described_(described) {}

    int32_t handleEvent(DialogEvent& e) override {
        followKeptFrame(e, dialog(), dialogId());
        switch (e.code) {
        case kDlgEventTitle:
            if (DialogRecord* d = dialog()) d->title = replacePlaceholder(state_.title, state_.resourceName);
            return 1;
        case kDlgEventDefineItems:
            for (int16_t item = 1; item <= (described_ ? 5 : 3); ++item) DlgDefineItem(item, DlgItemKind::button);
            DlgDefineItem(allItem(), DlgItemKind::checkBox);
            if (described_) {
                DlgDefineItem(kChoiceKindItem, DlgItemKind::label);
                DlgDefineItem(kChoiceExistingItem, DlgItemKind::label);
                DlgDefineItem(kChoiceIncomingItem, DlgItemKind::label);
            }
            return 1;
        case kDlgEventSetUp:
            if (described_) {
                DlgSetItemText(kChoiceKindItem, replacePlaceholder(state_.messageText, state_.kindText));
                DlgSetItemText(kChoiceExistingItem, handleText(state_.existingDescription));
                DlgSetItemText(kChoiceIncomingItem, handleText(state_.incomingDescription));
                if (state_.flags & kConflictNoReplace) DlgSetItemState(4, kItemDisabled);
            }
            if (state_.flags & kConflictNoRename) {
                DlgSetItemState(1, kItemDisabled);
                DlgSetItemState(3, kItemDisabled);
            }
            return 1;
        case kDlgEventOk:
        case kDlgEventCancel:
            applyToAll = DlgGetCheck(allItem());
            return 1;
        }
        return 0;
    }

    bool applyToAll = false;

private:
    int16_t allItem() const { return described_ ? kChoiceAllItem : kChoiceShortAllItem; }
    ConflictDialogState& state_;
    bool described_;
};

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) == 160; }

std::string trimmed(const std::string& text) {
    size_t from = 0, to = text.size();
    while (from < to && isBlank(text[from])) ++from;
    while (to > from && isBlank(text[to - 1])) --to;
    return text.substr(from, to - from);
}

bool nameAccepted(ConflictNameTest test, const std::string& name, void* userData) {
    if (!test) return true;
    const String candidate(name);
    return test(candidate.ref(), userData, -1, 0) != 0;
}

class RenameDialog : public DialogPane {
public:
    RenameDialog(ConflictDialogState& state, ConflictNameTest test, void* userData, std::string name, int16_t limit)
        : DialogPane(kConflictRenameDialog), state_(state), test_(test), userData_(userData), name(std::move(name)),
          limit_(limit) {}

    int32_t handleEvent(DialogEvent& e) override {
        followKeptFrame(e, dialog(), dialogId());
        switch (e.code) {
        case kDlgEventTitle:
            if (DialogRecord* d = dialog()) d->title = replacePlaceholder(interfaceString(kRenameTitleString), state_.kindText, name);
            return 1;
        case kDlgEventDefineItems:
            DlgDefineItem(kRenameNameItem, DlgItemKind::text);
            DlgSetTextLimit(kRenameNameItem, static_cast<int16_t>(limit_ - 1));
            return 1;
        case kDlgEventSetUp:
            DlgSetItemText(kRenameNameItem, name);
            DlgSelectItemText(kRenameNameItem, 0, -1);
            return 1;
        case kDlgEventCheckOk: {
            const std::string typed = trimmed(DlgGetItemText(kRenameNameItem));
            if (typed.empty()) {
                AlertFieldMessage(kConflictNameEmptyMessage, kConflictRenameDialog, kRenameNameItem);
                e.result = kDlgRefuse;
            } else if (!nameAccepted(test_, typed, userData_)) {
                AlertFieldMessage(kConflictNameRefusedMessage, kConflictRenameDialog, kRenameNameItem);
                e.result = kDlgRefuse;
            } else {
                name = typed;
            }
            return 1;
        }
        }
        return 0;
    }

private:
    ConflictDialogState& state_;
    ConflictNameTest test_;
    void* userData_;

public:
    std::string name;

private:
    int16_t limit_;
};

}  // namespace

uint16_t conflictPresetBit(int32_t answer) {
    switch (static_cast<int16_t>(answer)) {
    case kConflictRename: return kConflictPresetRename;
    case kConflictRenameAutomatically: return kConflictPresetRenameAutomatically;
    case kConflictReplace: return kConflictPresetReplace;
    case kConflictUseExisting: return kConflictPresetUseExisting;
    }
    return 0;
}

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
    if (const ConflictAnswer preset = conflictPresetAnswer(state->flags)) {
        state->answer = *answer = preset;
        return 0;
    }
    state->kindText = kind->str();
    state->resourceName = resourceName->str();
    state->messageText = programListString(kConflictPhrases, kConflictMessagePhrase);
    const bool described = existingDescription && incomingDescription;
    state->existingDescription = described ? existingDescription : Handle();
    state->incomingDescription = described ? incomingDescription : Handle();
    ChoiceDialog dialog(*state, described);
    const int16_t item = DlgRunModal(&dialog);
    const int16_t last = described ? 5 : 3;
    ConflictAnswer chosen = item >= 1 && item <= last ? kChoiceOfItem[item] : kConflictCancel;
    // A choice the dialog did not offer counts as cancel.
    if ((state->flags & kConflictNoRename) && (chosen == kConflictRename || chosen == kConflictRenameAutomatically))
        chosen = kConflictCancel;
    if ((state->flags & kConflictNoReplace) && chosen == kConflictReplace) chosen = kConflictCancel;
    if (dialog.applyToAll) state->flags |= conflictPresetBit(chosen);
    state->existingDescription = Handle();
    state->incomingDescription = Handle();
    state->answer = *answer = chosen;
    return 0;
}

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
    const int32_t limit = maximumLength > 1 ? maximumLength : kResourceNameField;
    state->maximumNameLength = static_cast<int16_t>(limit);
    state->nameTest = test;
    state->userData = userData;
    if (answer == kConflictRenameAutomatically) {
        // The numbered names shorten the stem to make room for the number, so a taken name
        // of the full length still leads to new candidates.
        const std::string made = makeUniqueName(
            name->str(), [&](const std::string& candidate) { return !nameAccepted(test, candidate, userData); }, limit);
        name->assign(made);
        *chosen = 0;
        return 0;
    }
    const String* kind = kindText ? String::fromRef(kindText) : nullptr;
    state->kindText = kind ? kind->str() : std::string();
    (void)description;
    RenameDialog dialog(*state, test, userData, name->str(), static_cast<int16_t>(limit));
    if (DlgRunModal(&dialog) != kRenameOk) {
        state->answer = kConflictCancel;
        state->flags &= static_cast<uint16_t>(~kConflictPresetBits);
        *cancelled = 1;
        return 0;
    }
    name->assign(dialog.name);
    CopyStringToCString(*name, state->nameBuffer, sizeof state->nameBuffer);
    state->answer = kConflictRename;
    *chosen = 0;
    return 0;
}
