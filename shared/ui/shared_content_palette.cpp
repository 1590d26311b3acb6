#include "shared/ui/shared_content_palette.h"

#include "document/item_notification.h"

#include <string>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/project_object.h"
#include "document/ui/project_windows.h"
#include "items/current_item.h"
#include "items/item_accessors.h"
#include "items/item_hit_testing.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/app_preferences.h"
#include "pictures/boxes/picture_box_changes.h"
#include "pictures/boxes/picture_placement.h"
#include "shared/shared_item_copy.h"
#include "shared/shared_item_queries.h"
#include "shared/shared_kind_registry.h"
#include "shared/shared_module_entries.h"
#include "shared/sharing_operations.h"
#include "shared/ui/share_dialog.h"
#include "shared/ui/shared_content_drag_tracker.h"
#include "text/stories/box_stories.h"
#include "text/editing/text_selection.h"
#include "text/stories/story.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_requests.h"
#include "toolbox/resources.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/ui/windows.h"
#include "undo/box_contents.h"
#include "undo/item_replace_records.h"
#include "undo/undo_stack.h"
#include "document/document_listener.h"
#include "document/document_table.h"
#include "document/project_entries.h"

namespace {

SharedContentPalette* gPalette = nullptr;
DialogRecord* gPaletteDialog = nullptr;
constexpr int32_t kRefreshKind = 2;

Handle prefs() { return appPreferences(); }
bool preferenceOn(int bit) { return prefs() && preferenceBit(prefs(), kPrefSharingQuestions, bit); }

void setOpenBit(bool on) {
    if (!prefs() || HandleSize(prefs()) <= kPrefSharedPaletteOpenByte) return;
    uint8_t& byte = reinterpret_cast<uint8_t*>(*prefs())[kPrefSharedPaletteOpenByte];
    byte = static_cast<uint8_t>(on ? byte | kPrefSharedPaletteOpenBit : byte & ~kPrefSharedPaletteOpenBit);
}

// The project of the layout the front project window shows (the current layout's without
// a project window); none while the front window is minimised.
ProjectObject* frontProject() {
    if (const HWND window = frontProjectWindow(true); window && IsIconic(window)) return nullptr;
    const DocumentIndex front = frontLayoutIndex();
    DocumentRecord* document = front == kNoDocument ? nullptr : documentTable().documentAtIndex(front);
    return document ? document->project : nullptr;
}

SharedContentManager* managerOf(ProjectObject* project) { return project ? project->projectSharedContent() : nullptr; }

// Whether a page item shows content that an addition would replace.
bool showsContent(ItemObject* pageItem) {
    if (pageItem->kind == kItemTextBox) {
        const Story* story = storyOf(storyRefOfTextBox(pageItem));
        return story && story->characterCount() > 0;
    }
    const PictureContent* content = pageItem->kind == kItemPictureBox ? pictureContentOf(pageItem) : nullptr;
    return content && content->data;
}

// A current text box given a shared text shows a new story, whose selection the content
// tool has not hidden yet: it is hidden as the tool hid the old one, so that leaving the
// tool shows it again (hidden under another tool, nothing would show it). Only while one
// layout is open, as the other layouts' boxes may show the same text.
void hideNewSelection(ItemObject* pageItem) {
    if (pageItem->kind != kItemTextBox || pageItem != currentItem() || openDocumentCount != 1 ||
        pendingTool != kContentTool)
        return;
    const Story* story = storyOf(storyRefOfTextBox(pageItem));
    if (story && !textSelectionHidden(story)) hideTextSelection(pageItem);
}

void setEnabled(int16_t item, bool on) { DlgSetItemState(item, on ? kItemEnabled : kItemDisabled); }

// After a command that waited for the user (a question, the share dialog): the palette may
// have closed meanwhile, so the open one, if any, refreshes.
void refreshOpenPalette() {
    if (gPalette) gPalette->refresh();
}

}  // namespace

SharedContentPalette* sharedContentPalette() { return gPalette; }

void sharedContentPaletteFrontChanged() {
    if (!gPaletteDialog) return;
    DialogRecord* previous = DlgSetCurrent(gPaletteDialog);
    DlgSendCommand(gPaletteDialog, kPaletteEventDocumentSwitched, 0, 0);
    DlgRestoreCurrent(previous);
}

SharedContentPalette::SharedContentPalette() : PalettePane(kSharedPaletteId) {
    gPalette = this;
    takeFrontProject();
}

SharedContentPalette::~SharedContentPalette() {
    if (gPalette == this) gPalette = nullptr;
    gPaletteDialog = nullptr;
}

void SharedContentPalette::takeFrontProject() { project = frontProject(); }

namespace {
// The item the selected row was filled with (it may have left the manager since).
SharedContentItem* rowItem() {
    const std::vector<int32_t> rows = DlgListSelectedRows(kSharedListItem);
    int64_t data = 0;
    if (rows.empty() || !DlgListGetRowData(kSharedListItem, rows.front(), &data)) return nullptr;
    return reinterpret_cast<SharedContentItem*>(data);
}
}  // namespace

SharedContentItem* SharedContentPalette::selectedItem() const {
    SharedContentItem* item = rowItem();
    // A row names an item only while the manager holds it.
    SharedContentManager* m = observer ? observer->manager() : nullptr;
    return m && m->holds(item) ? item : nullptr;
}

void SharedContentPalette::fillDescription(SharedContentItem* item) {
    DlgSetItemText(kSharedDescriptionText, item ? sharedItemDescriptionText(*item) : std::string());
}

void SharedContentPalette::refresh() {
    DialogRecord* previous = gPaletteDialog ? DlgSetCurrent(gPaletteDialog) : nullptr;
    // The selection stays with its item, also one that an undo takes out and puts back.
    SharedContentItem* keep = rowItem();
    DlgListClear(kSharedListItem);
    SharedContentManager* m = observer ? observer->manager() : nullptr;
    if (m)
        for (const auto& [item, count] : m->items()) {
            int32_t row = -1;
            DlgListAddRow(kSharedListItem, kDlgRowEnd, &row);
            DlgListSetRowText(kSharedListItem, row, std::string(item->name.view()));
            DlgListSetRowData(kSharedListItem, row, reinterpret_cast<int64_t>(item));
            if (item == keep) DlgListSelectRow(kSharedListItem, row);
        }
    setEnabled(kSharedListItem, project != nullptr);
    const bool described = preferenceOn(kPrefShowDescriptionBit);
    auto emptyDescription = [&] {
        DlgSetItemText(kSharedDescriptionText, "");
        DlgSetItemState(kSharedDescriptionText, described ? kItemDisabled : kItemHidden);
    };
    const bool locked = !m || m->locked();
    if (!project || locked) {
        for (int16_t item = kSharedShareButton; item <= kSharedRemoveButton; ++item) setEnabled(item, false);
        emptyDescription();
        if (previous) DlgRestoreCurrent(previous);
        return;
    }
    ItemObject* current = currentItem();
    bool canShare = false;
    if (current && projectOfItem(current) == project) {
        ItemSet users;
        sharingStateOf(current, &canShare, nullptr, nullptr);
        canShare = canShare && !(itemsUsing(*m, current, users, false) && !users.empty());
    }
    setEnabled(kSharedShareButton, canShare);
    SharedContentItem* selected = selectedItem();
    int32_t code = 0;
    setEnabled(kSharedAddButton, selected && current && canAdd(*m, current, selected, &code));
    if (!selected) {
        for (int16_t item : {kSharedOptionsButton, kSharedEditButton, kSharedDeleteButton, kSharedRemoveButton})
            setEnabled(item, false);
        emptyDescription();
        if (previous) DlgRestoreCurrent(previous);
        return;
    }
    setEnabled(kSharedEditButton, true);
    SharedItemDescription d;
    selected->describe(d);
    setEnabled(kSharedOptionsButton, d.kind >= 0 && d.kind < kSharedTextBoxKind);
    const bool usable = askUsersChange(project->projectId, selected, nullptr, false);
    setEnabled(kSharedDeleteButton, usable && selected->mayDelete());
    setEnabled(kSharedRemoveButton, usable);
    if (described) {
        DlgSetItemState(kSharedDescriptionText, kItemEnabled);
        fillDescription(selected);
    } else {
        DlgSetItemState(kSharedDescriptionText, kItemHidden);
    }
    if (previous) DlgRestoreCurrent(previous);
}

void SharedContentPalette::shareCurrentItem() {
    if (ItemObject* item = currentItem()) runShareDialog(item, 1, nullptr, nullptr, 0);
    refreshOpenPalette();
}

void SharedContentPalette::editSelected() { editItem(selectedItem()); }

void SharedContentPalette::editItem(SharedContentItem* item) {
    SharedContentManager* m = managerOf(project);
    if (!item || !m || m->locked()) return;
    runShareDialog(currentItem(), 1, observer.get(), item, 1);
    refreshOpenPalette();
}

void SharedContentPalette::addCurrentItem() {
    addPageItemTo(selectedItem(), currentItem());
    refreshOpenPalette();
}

void SharedContentPalette::addPageItemTo(SharedContentItem* item, ItemObject* pageItem) {
    if (!item) return;
    SharedItemDescription d;
    item->describe(d);
    if (d.kind > kSharedPictureContentKind) {
        // A box is placed at the drop point, beside the page item (or the current one).
        ItemObject* reference = pageItem ? pageItem : currentItem();
        ItemObject* placed = nullptr;
        if (reference && item->canPlaceIn(documentOfItem(reference), nullptr))
            placeSharedItem(reference, item, &sharedDropPoint, &placed);
        if (placed)
            if (DocumentRecord* document = documentOfItem(placed)) broadcastDocumentRefresh(*document);
        RequestUiUpdate(kRefreshKind);
        return;
    }
    SharedContentManager* m = managerOf(project);
    int32_t code = 0;
    if (!pageItem || !m || !canAdd(*m, pageItem, item, &code)) return;
    // The question has a bit of its own: turning off the remove question does not let
    // content be overwritten unasked.
    if (showsContent(pageItem) && !preferenceOn(kPrefSkipAddQuestionBit) &&
        !askSharingQuestion(kAddQuestionMessage, *item, kPrefSkipAddQuestionBit))
        return;
    const bool picture = pageItem->kind == kItemPictureBox;
    beginUndoAction(picture ? kPictureContentAction : kTextContentAction, 0);
    if (auto* box = picture ? dynamic_cast<PictureBoxItem*>(pageItem) : nullptr) {
        // The box's picture placed at its origin before it takes the shared picture, in a
        // step that gives back the box as it was (its picture and placement).
        UndoGroupScope group(kItemReplaceKind, 0, box);
        notifyPictureBoxChanged(box);
        refreshPictureScreenPreview(box);
        setPictureOffsets(*box, 0, 0);
    }
    // The modules' hooks around the addition, inside the same action.
    sharePageItem(pageItem, item);
    hideNewSelection(pageItem);
    if (DocumentRecord* document = documentOfItem(pageItem)) broadcastDocumentRefresh(*document);
    endUndoAction();
    RequestUiUpdate(kRefreshKind);
}

bool SharedContentPalette::dragSelected() {
    if (dragCount <= kSharedDragMoves) {
        ++dragCount;
        return false;
    }
    SharedContentItem* item = selectedItem();
    if (!item || tracker) return false;
    SharedContentDragTracker drag(item, project);
    tracker = &drag;
    const int16_t end = int16_t(trackMouse(drag) & 0xFFFF);
    SetCursorById(0);
    // The palette may have closed while the drag ran: gone, or going (its observer went
    // with the close). Nothing is added then.
    if (gPalette != this) return true;
    tracker = nullptr;
    dragCount = 0;
    if (!observer) return true;
    // The item itself may have left its manager since the last step.
    SharedContentManager* m = managerOf(drag.project);
    if (end == kEndWhenButtonUp && drag.hit && m && m->holds(item)) {
        // A box dropped beside every page item goes on top of the spread under the mouse.
        SharedItemDescription d;
        item->describe(d);
        ItemObject* dropped = d.kind > kSharedPictureContentKind ? drag.placeAfter : drag.target;
        if (dropped) addPageItemTo(item, dropped);
    }
    refreshOpenPalette();
    return true;
}

void SharedContentPalette::deleteSelected() {
    SharedContentItem* item = selectedItem();
    if (!item || !project) return;
    if (!askUsersChange(project->projectId, item, nullptr, true)) return;
    if (!preferenceOn(kPrefSkipDeleteQuestionBit) && !askSharingQuestion(kDeleteQuestionMessage, *item, kPrefSkipDeleteQuestionBit))
        return;
    UndoActionScope action(kShareEditUndoKind);
    item->unshareAll();
    refreshOpenPalette();
}

void SharedContentPalette::removeSelected() {
    SharedContentItem* item = selectedItem();
    if (!item) return;
    removeSharedItemAfterConfirm(managerOf(project), item);
    refreshOpenPalette();
}

int32_t SharedContentPalette::showRowPopup(SysPoint at, int32_t row) {
    SharedContentManager* m = observer ? observer->manager() : nullptr;
    int64_t data = 0;
    if (!m || !project || row < 0 || !DlgListGetRowData(kSharedListItem, row, &data)) return -1;
    auto* item = reinterpret_cast<SharedContentItem*>(data);
    if (!m->holds(item)) return -1;
    popupEntry = item;
    refresh();
    // The entries follow the buttons' states (the refresh set them for the selected row),
    // worked out again for the row's own item where it may differ.
    static const char* const kTitles[kSharedPopupEntries] = {"Share",  "Content Options", "Add To", "Paste",
                                                            "Edit",   "Delete",          "Remove"};
    const bool current = item == selectedItem();
    const bool locked = m->locked();
    ItemObject* page = currentItem();
    int32_t code = 0;
    const bool usable = !locked && askUsersChange(project->projectId, item, nullptr, false);
    // Paste copies the item into the front project's manager when it can be copied there,
    // unless the module of its kind refuses.
    SharedContentManager* target = managerOf(frontProject());
    bool enabled[kSharedPopupEntries] = {
        (DlgGetItemState(kSharedShareButton) & kItemEnabled) != 0,
        // Content options have no command here: their entry stays disabled.
        false,
        !locked && page && canAdd(*m, page, item, &code),
        target && canCopySharedItemInto(*target, *item) && maySharedItemBeCopied(*item),
        !locked,
        usable && item->mayDelete() && current,
        usable && current,
    };
    HMENU menu = MenuNew();
    for (int32_t entry = 0; entry < kSharedPopupEntries; ++entry)
        MenuEnableCommand(menu, MenuAppendItem(menu, kTitles[entry]), enabled[entry]);
    const int32_t chosen = MenuPopUp(menu, at) - 1;
    MenuDispose(menu);
    // The palette may have closed, or the item gone, while the menu showed.
    if (gPalette != this) return -1;
    const bool still = observer && observer->manager() && observer->manager()->holds(item);
    popupEntry = nullptr;
    if (!still || chosen < 0 || chosen >= kSharedPopupEntries || !enabled[chosen]) return -1;
    switch (chosen) {
    case kSharedPopupShare: shareCurrentItem(); break;
    case kSharedPopupAdd:
        addPageItemTo(item, currentItem());
        refreshOpenPalette();
        break;
    case kSharedPopupPaste: pasteItem(item); break;
    case kSharedPopupEdit: editItem(item); break;
    case kSharedPopupDelete: deleteSelected(); break;
    case kSharedPopupRemove: removeSelected(); break;
    default: return -1;
    }
    return chosen;
}

void SharedContentPalette::pasteSelected() { pasteItem(selectedItem()); }

void SharedContentPalette::pasteItem(SharedContentItem* item) {
    SharedContentManager* target = managerOf(frontProject());
    if (!item || !target || !canCopySharedItemInto(*target, *item) || !maySharedItemBeCopied(*item)) return;
    copySharedItemInto(*target, *item);
    refreshOpenPalette();
}

void SharedContentPalette::toggleDescription() {
    if (prefs()) setPreferenceBit(prefs(), kPrefSharingQuestions, kPrefShowDescriptionBit, !preferenceOn(kPrefShowDescriptionBit));
    DlgSetCheck(kSharedDescriptionCheck, preferenceOn(kPrefShowDescriptionBit));
    refresh();
}

void SharedContentPalette::renameRow(const DlgCellEdit& edit, int32_t* result) {
    int64_t data = 0;
    SharedContentManager* m = observer ? observer->manager() : nullptr;
    if (!m || !DlgListGetRowData(kSharedListItem, edit.row, &data)) return;
    auto* item = reinterpret_cast<SharedContentItem*>(data);
    if (!m->holds(item)) return;
    std::string text = edit.text.substr(0, kShareNameLimit);
    if (text.empty()) {
        ShowErrorMessage(kShareNameEmptyMessage);
        *result = kDlgRefuse;
        return;
    }
    if (text == item->name.str()) return;
    SharedContentItem* other = nullptr;
    if (m->findByName(String(text), &other) && other != item) {
        AlertParamText(1000, 0, reinterpret_cast<intptr_t>(text.c_str()), 0, 0);
        ShowErrorMessage(kShareNameTakenMessage);
        *result = kDlgRefuse;
        return;
    }
    observer->rename(item, String(text));
}

int32_t SharedContentPalette::handleEvent(DialogEvent& event) {
    if (event.code == kDlgEventItemHit && event.item == kSharedListItem && event.detail == kHitCellEditEnded) {
        if (event.extra) renameRow(*reinterpret_cast<const DlgCellEdit*>(event.extra), &event.result);
        return 1;
    }
    if (event.code == kPaletteEventPopup) popupRow = event.detail;
    return PalettePane::handleEvent(event);
}

int32_t SharedContentPalette::eventFunction(WindowMessage& m) {
    m.handled = 1;
    switch (m.code) {
    case kDlgEventTitle:
        describe(DialogEvent{m.code, 0, 0, m.param1, 0}, "Shared Content", true);
        return 0;
    case kDlgEventDefineItems:
        DlgDefineItem(kSharedListItem, DlgItemKind::list);
        for (int16_t item = kSharedShareButton; item <= kSharedRemoveButton; ++item) DlgDefineItem(item, DlgItemKind::button);
        DlgDefineItem(kSharedDescriptionCheck, DlgItemKind::checkBox);
        DlgDefineItem(kSharedDescriptionText, DlgItemKind::label);
        return 0;
    case kPaletteEventShown:
        setOpenBit(true);
        gPaletteDialog = dialog();
        observer = std::make_unique<SharedContentPaletteObserver>(managerOf(project));
        observer->changed = [this] { refresh(); };
        return 0;
    case kDlgEventSetUp:
        DlgSetCheck(kSharedDescriptionCheck, preferenceOn(kPrefShowDescriptionBit));
        refresh();
        return 0;
    case kPaletteEventHidden:
        observer.reset();
        setOpenBit(false);
        return 0;
    case kPaletteEventDocumentSwitched:
        if (frontProject() != project) {
            takeFrontProject();
            if (observer) observer->attach(managerOf(project));
        }
        refresh();
        return 0;
    case kDlgEventItemHit:
        switch (m.item) {
        case kSharedListItem:
            dragCount = 0;
            lastItem = currentItem();
            refresh();
            return 0;
        case kSharedShareButton: shareCurrentItem(); return 0;
        case kSharedAddButton: addCurrentItem(); return 0;
        case kSharedEditButton: editSelected(); return 0;
        case kSharedDeleteButton: deleteSelected(); return 0;
        case kSharedRemoveButton: removeSelected(); return 0;
        case kSharedDescriptionCheck: toggleDescription(); return 0;
        default: break;
        }
        break;
    case kPaletteEventPopup:
        // A popup request on the list, with a project: the popup of the row under the
        // mouse, where the request says (else where the pointer is).
        if (m.param1 == 1 && project) {
            SysPoint at{0, 0};
            if (m.param2) at = *reinterpret_cast<const SysPoint*>(m.param2);
            else MouseLocation(&at);
            showRowPopup(at, popupRow);
        }
        return 0;
    case kSharedEventListMoved:
        if (m.item != kSharedListItem || !dragSelected()) m.handled = 0;
        return 0;
    case kSharedEventListReleased:
        if (m.item != kSharedListItem) break;
        dragCount = 0;
        refresh();
        return 0;
    case kPaletteEventMinimumSize:
        return 0;
    default:
        break;
    }
    m.handled = 0;
    return 0;
}

namespace {

void closeSharedContentPalette() {
    if (!gPaletteDialog) return;
    DialogRecord* dialog = gPaletteDialog;
    {
        DialogRecord* previous = DlgSetCurrent(dialog);
        WindowMessage hidden{};
        hidden.code = kPaletteEventHidden;
        if (gPalette) gPalette->eventFunction(hidden);
        DlgRestoreCurrent(previous);
    }
    DlgClose(dialog);
}

}  // namespace

PaletteRegistration sharedContentPaletteRegistration() {
    static const PaletteRegistration registration = PaletteRegister(PaletteCallbacks{
        [] {
            if (!gPaletteDialog) DlgOpenModeless(new SharedContentPalette);
            return gPaletteDialog != nullptr;
        },
        closeSharedContentPalette,
        [] { return gPaletteDialog != nullptr; },
        [] { return gPaletteDialog; },
        {},
    });
    return registration;
}

int32_t showSharedContentPalette() { return PaletteShow(sharedContentPaletteRegistration(), true); }

int32_t hideSharedContentPalette() { return PaletteShow(sharedContentPaletteRegistration(), false); }
