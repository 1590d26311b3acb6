#include "resources/ui/conflict_dialogs.h"

#include <cctype>
#include <utility>

#include "resources/ui/dialog_frames.h"
#include "toolbox/alerts.h"
#include "resources/resource_list.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

constexpr int16_t kChoiceAllItem = 6;
constexpr int16_t kChoiceShortAllItem = 4;
constexpr int16_t kChoiceShortMessageItem = 5;
constexpr int16_t kChoiceKindItem = 7;
constexpr int16_t kChoiceExistingItem = 8;
constexpr int16_t kChoiceIncomingItem = 9;
constexpr int16_t kRenameNameItem = 5;
constexpr int16_t kRenameListTitleItem = 6;
constexpr int16_t kRenameListItem = 7;
constexpr int16_t kRenameOk = 1;
constexpr int16_t kRenameCancel = 2;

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
            } else {
                DlgDefineItem(kChoiceShortMessageItem, DlgItemKind::label);
            }
            return 1;
        case kDlgEventSetUp:
            if (!described_)
                DlgSetItemText(kChoiceShortMessageItem,
                               replacePlaceholder(state_.messageText, state_.kindText, state_.resourceName));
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

class RenameDialog : public DialogPane {
public:
    RenameDialog(ConflictDialogState& state, std::string name, int16_t limit)
        : DialogPane(kConflictRenameDialog), state_(state), name(std::move(name)), limit_(limit) {}

    int32_t handleEvent(DialogEvent& e) override {
        followKeptFrame(e, dialog(), dialogId());
        switch (e.code) {
        case kDlgEventTitle:
            if (DialogRecord* d = dialog()) d->title = replacePlaceholder(interfaceString(kRenameTitleString), state_.kindText, name);
            return 1;
        case kDlgEventDefineItems:
            DlgDefineItem(kRenameOk, DlgItemKind::button);
            DlgDefineItem(kRenameCancel, DlgItemKind::button);
            DlgDefineItem(kRenameNameItem, DlgItemKind::text);
            DlgSetTextLimit(kRenameNameItem, static_cast<int16_t>(limit_ - 1));
            DlgDefineItem(kRenameListTitleItem, DlgItemKind::label);
            DlgDefineItem(kRenameListItem, DlgItemKind::label);
            return 1;
        case kDlgEventSetUp:
            // The names of the list the new name must stay clear of, when the caller gave one.
            if (state_.renameList) {
                DlgSetItemText(kRenameListTitleItem, interfaceString(kRenameListTitleString));
                DlgSetItemText(kRenameListItem, handleText(state_.renameList));
            } else {
                DlgSetItemState(kRenameListTitleItem, kItemHidden);
                DlgSetItemState(kRenameListItem, kItemHidden);
            }
            DlgSetItemText(kRenameNameItem, name);
            DlgSelectItemText(kRenameNameItem, 0, -1);
            return 1;
        case kDlgEventItemHit:
            // OK is offered only while the field holds something.
            if (e.item == kRenameNameItem)
                DlgSetItemState(kRenameOk, DlgGetItemText(kRenameNameItem).empty() ? kItemDisabled : kItemEnabled);
            return e.item == kRenameNameItem;
        case kDlgEventCheckOk: {
            const std::string typed = trimmed(DlgGetItemText(kRenameNameItem));
            if (typed.empty()) {
                AlertFieldMessage(kConflictNameEmptyMessage, kConflictRenameDialog, kRenameNameItem);
                e.result = kDlgRefuse;
            } else if (!conflictNameAccepted(state_.nameTest, typed, state_.userData)) {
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

public:
    std::string name;

private:
    int16_t limit_;
};

class InterfaceConflictDialogs final : public ConflictDialogs {
public:
    int16_t runChoice(ConflictDialogState& state, bool described, bool* applyToAll) override {
        ChoiceDialog dialog(state, described);
        const int16_t item = DlgRunModal(&dialog);
        *applyToAll = dialog.applyToAll;
        return item;
    }
    bool runRename(ConflictDialogState& state, std::string* name, int16_t limit) override {
        RenameDialog dialog(state, *name, limit);
        if (DlgRunModal(&dialog) != kRenameOk) return false;
        *name = dialog.name;
        return true;
    }
};

InterfaceConflictDialogs gConflictDialogs;

}  // namespace

void installConflictDialogs() { setConflictDialogs(&gConflictDialogs); }
