#include "shell/ole/paste_special.h"

#include <new>

#include "document/current_document.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/ole_object_record.h"
#include "items/picture_box_item.h"
#include "pictures/boxes/picture_import.h"
#include "shell/commands/command_switch.h"
#include "toolbox/clipboard.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_texts.h"
#include "toolbox/interface_requests.h"
#include "undo/item_replace_records.h"
#include "undo/undo_stack.h"

std::vector<PasteSpecialEntry> pasteSpecialEntries() {
    std::vector<PasteSpecialEntry> out;
    // An object on the OLE clipboard comes first: the box gets a copy of its stored bytes.
    if (canCreateObjectFromClipboard()) out.push_back({embedSourceFormat(), 503, 504});
    const PasteSpecialEntry all[] = {
        {kClipMetafilePicture, 509, 510},
        {kClipDib, 507, 508},
        {kClipBitmap, 505, 506},
    };
    for (const PasteSpecialEntry& entry : all)
        if (IsClipboardFormatAvailable(entry.format)) out.push_back(entry);
    return out;
}

PasteSpecialPane::PasteSpecialPane(std::vector<PasteSpecialEntry> entries)
    : DialogPane(kPasteSpecialDialogId), entries_(std::move(entries)) {}

void PasteSpecialPane::showResult() {
    const std::vector<int32_t> rows = DlgListSelectedRows(kPasteSpecialList);
    const bool any = !rows.empty() && rows.front() < static_cast<int32_t>(entries_.size());
    DlgSetItemText(kPasteSpecialResult, any ? InterfaceStringText(entries_[static_cast<size_t>(rows.front())].resultString) : "");
    DlgSetItemState(1, any ? kItemEnabled : kItemDisabled);
}

int32_t PasteSpecialPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventDefineItems:
        DlgDefineItem(1, DlgItemKind::button);
        DlgDefineItem(2, DlgItemKind::button);
        DlgDefineItem(kPasteSpecialList, DlgItemKind::list);
        DlgDefineItem(kPasteSpecialResult, DlgItemKind::label);
        return 1;
    case kDlgEventSetUp:
        for (const PasteSpecialEntry& entry : entries_) {
            int32_t row = 0;
            DlgListAddRow(kPasteSpecialList, kDlgRowEnd, &row);
            DlgListSetRowText(kPasteSpecialList, row, InterfaceStringText(entry.nameString));
        }
        // The first entry is chosen to begin with (the paste, not a link).
        if (!entries_.empty()) DlgListSelectRow(kPasteSpecialList, 0);
        showResult();
        return 1;
    case kDlgEventItemHit:
        if (event.item == kPasteSpecialList) showResult();
        return 1;
    case kDlgEventOk: {
        const std::vector<int32_t> rows = DlgListSelectedRows(kPasteSpecialList);
        chosen_ = rows.empty() ? -1 : rows.front();
        return 1;
    }
    default:
        return 0;
    }
}

int32_t pasteSpecialCommand(CommandRequest&) {
    ItemObject* item = currentItem();
    if (!item || item->kind != kItemPictureBox) return 0;
    const std::vector<PasteSpecialEntry> entries = pasteSpecialEntries();
    if (entries.empty()) {
        AlertBeep();
        return 0;
    }
    PasteSpecialPane pane(entries);
    if (DlgRunModal(&pane) != 1 || pane.chosen() < 0 || pane.chosen() >= static_cast<int32_t>(entries.size())) return 0;
    SetCursorById(-1);
    // The paste is one undo action of the current layout; without one there is nothing
    // to record it in, and no action is left pending.
    const bool recorded = currentDocument() != nullptr;
    if (recorded) beginUndoAction(kPasteSpecialUndoKind, 0);
    const uint32_t format = entries[static_cast<size_t>(pane.chosen())].format;
    if (format == embedSourceFormat()) {
        // The box's own object goes only once the copy is made, in the paste's undo group.
        if (auto* box = dynamic_cast<PictureBoxItem*>(item)) {
            beginUndoGroup(kItemReplaceKind, 0, box);
            try {
                if (!createFromClipboard(*box, false)) AlertBeep();
            } catch (const std::bad_alloc&) {
                AlertBeep();
            }
            endUndoGroup();
        }
    } else if (OpenClipboard(0)) {
        // The chosen form is pasted as it is: the private forms that travel with a copied
        // picture box are not read.
        if (Handle data = GetClipboardData(format)) pasteStaticPictureIntoBox(item, format, data, false, true);
        CloseClipboard();
    }
    if (recorded) endUndoAction();
    return 0;
}
