#include "pictures/ui/picture_usage_dialog.h"

#include <cstring>
#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/document_listener.h"
#include "document/layout_view.h"
#include "document/view_pages.h"
#include "items/current_item.h"
#include "items/group_structure.h"
#include "items/picture_box_contents.h"
#include "items/picture_box_item.h"
#include "modules/hook_bus.h"
#include "pictures/usage/picture_link_status.h"
#include "pictures/usage/picture_usage_list.h"
#include "pictures/usage/picture_usage_update.h"
#include "toolbox/alerts.h"
#include "pictures/ui/usage_dialog.h"
#include "resources/resource_list.h"
#include "toolbox/ui/dialog_manager.h"
#include "undo/item_replace_records.h"
#include "undo/undo_stack.h"
#include "view/view_scrolling.h"

namespace {

constexpr int16_t kHandlerPriority = 900;

class PicturesUsagePane;
PicturesUsagePane* gOpenPane = nullptr;

std::string pathText(const PictureUsageRecord& record) {
    if (record.isModuleEntry()) return record.path;
    std::string name;
    pictureListNameText(record.boxObject(), name);
    return name;
}

std::string statusText(int16_t status) {
    std::string text;
    pictureStatusString(status, text, false);
    return text;
}

bool printed(const PictureUsageRecord& record) {
    if (record.isModuleEntry()) return true;
    auto* box = dynamic_cast<PictureBoxItem*>(record.boxObject());
    return !box || !(box->pictureFlags & kPictureNotOutput);
}

int32_t rowOfKey(uint32_t key) {
    for (int32_t row = 0; row < DlgListRowCount(kUsageListItem); ++row) {
        int64_t data = 0;
        if (DlgListGetRowData(kUsageListItem, row, &data) && uint32_t(data) == key) return row;
    }
    return -1;
}

void showRow(int32_t row, const PictureUsageRecord& record) {
    DlgListSetCellText(kUsageListItem, row, kUsagePrintColumn, printed(record) ? "x" : "");
    DlgListSetCellText(kUsageListItem, row, kUsagePathColumn, pathText(record));
    DlgListSetCellText(kUsageListItem, row, kUsagePageColumn, record.pageLabel);
    DlgListSetCellText(kUsageListItem, row, kUsageKindColumn, pictureKindNameText(record.fileType));
    DlgListSetCellText(kUsageListItem, row, kUsageStatusColumn, statusText(record.status));
}

bool mayUpdate(const PictureUsageRecord& record) {
    switch (record.status) {
        case kLinkMissing:
        case kLinkModified:
        case kLinkAccessDenied:
            return true;
        case kLinkWrongFileType:
            return record.fileType != 0;
        default:
            return false;
    }
}

class PicturesUsagePane : public DialogPane {
public:
    PicturesUsagePane(DocumentRecord& document, uint32_t flags, bool hosted)
        : DialogPane(kPictureUsageDialog), document_(document), mode_(usageCollectionMode(flags)), hosted_(hosted) {}

    int32_t handleEvent(DialogEvent& e) override {
        switch (e.code) {
            case kDlgEventTitle: return describe(e, "Pictures", !hosted_);
            case kDlgEventDefineItems:
                DlgDefineItem(kUsageListItem, DlgItemKind::list);
                DlgListSetMultiple(kUsageListItem, true);
                DlgListSetColumnCount(kUsageListItem, kUsageColumnCount);
                DlgDefineItem(kUsageUpdateItem, DlgItemKind::button);
                DlgDefineItem(kUsageInfoTextItem, DlgItemKind::label);
                return 1;
            case kDlgEventSetUp: {
                gOpenPane = this;
                raisePaneHook(kHookUsagePaneOpened);
                PictureUsageList& list = pictureUsageList();
                list.clearUsageList();
                if (const int16_t error = list.collectPictureUsage(document_, mode_)) ShowErrorMessage(error);
                std::vector<uint32_t> keys;
                list.usageKeys(keys);
                for (const uint32_t key : keys) {
                    PictureUsageRecord record;
                    list.copyUsageRecord(key, record);
                    int32_t row = 0;
                    DlgListAddRow(kUsageListItem, kDlgRowEnd, &row);
                    DlgListSetRowData(kUsageListItem, row, key);
                    showRow(row, record);
                }
                if (!keys.empty()) DlgListSelectRow(kUsageListItem, 0);
                // In the usage dialog the dialog's own button sends the Update command.
                if (hosted_) DlgShowItem(kUsageUpdateItem, false);
                updateButtons();
                return 1;
            }
            case kDlgEventItemHit:
                if (e.item == kUsageUpdateItem) update();
                if (e.item == kUsageListItem && e.detail == kHitCellClicked && e.extra == kUsagePrintColumn)
                    togglePrinting(int32_t(e.value));
                updateButtons();
                if (e.item == kUsageListItem && e.detail == kHitRowChosen) showInformation();
                return 1;
            case kUsageCommandAction:
                update();
                updateButtons();
                showInformation();
                return 1;
            case kUsageCommandShow: showSelected(); return 1;
            case kUsageCommandInfo: showInformation(); return 1;
            case kDlgEventPaneShown:
                updateButtons();
                return 1;
            case kDlgEventPaneHidden: DlgSetItemText(kUsageInfoTextItem, {}); return 1;
            case kDlgEventClose:
                raisePaneHook(kHookUsagePaneClosed);
                gOpenPane = nullptr;
                return 1;
            default:
                return 0;
        }
    }

    void entryChanged(uint32_t key) {
        PictureUsageRecord record;
        const int32_t row = rowOfKey(key);
        if (row >= 0 && pictureUsageList().copyUsageRecord(key, record) == 0) showRow(row, record);
        changed_ = true;
    }
    void entryRemoved(uint32_t key) {
        if (const int32_t row = rowOfKey(key); row >= 0) DlgListDeleteRow(kUsageListItem, row);
        changed_ = true;
    }

private:
    std::vector<uint32_t> selectedKeys() const {
        std::vector<uint32_t> keys;
        for (const int32_t row : DlgListSelectedRows(kUsageListItem)) {
            int64_t data = 0;
            if (DlgListGetRowData(kUsageListItem, row, &data)) keys.push_back(uint32_t(data));
        }
        return keys;
    }
    void updateButtons() {
        bool any = false;
        for (const uint32_t key : selectedKeys()) {
            PictureUsageRecord record;
            any |= pictureUsageList().copyUsageRecord(key, record) == 0 && mayUpdate(record);
        }
        if (hosted_)
            setUsageHostButtons(*this, interfaceString(kUsageUpdateText), any, interfaceString(kUsageShowText),
                                shownBox() != nullptr);
        else
            DlgSetItemState(kUsageUpdateItem, any ? kItemEnabled : kItemDisabled);
    }
    // The box of the one selected row (null for none, several or a module's picture).
    ItemObject* shownBox() const {
        const std::vector<uint32_t> keys = selectedKeys();
        PictureUsageRecord record;
        if (keys.size() != 1 || pictureUsageList().copyUsageRecord(keys[0], record) != 0) return nullptr;
        return record.isModuleEntry() ? nullptr : record.boxObject();
    }
    // Show: the view goes to the box's page (its master page for a box on one) and the box
    // becomes the current item.
    void showSelected() {
        ItemObject* box = shownBox();
        if (!box) return;
        bool master = false;
        const int32_t page = usagePageNumber(box, &master);
        if (LayoutView* view = document_.layoutView) {
            if (master || view->showsMasterPages()) showMasterPage(*view, master ? page : 0, true);
            if (page > 0) centreViewOnRect(*view, page, rotatedItemBounds(box, 0));
        }
        storeCurrentItem(box);
    }
    // A click on a row's print check: the box's picture is printed again, or no longer,
    // as one undo step; the check follows.
    void togglePrinting(int32_t row) {
        int64_t data = 0;
        PictureUsageRecord record;
        if (!DlgListGetRowData(kUsageListItem, row, &data) ||
            pictureUsageList().copyUsageRecord(uint32_t(data), record) != 0 || record.isModuleEntry())
            return;
        auto* box = dynamic_cast<PictureBoxItem*>(record.boxObject());
        if (!box) return;
        {
            UndoGroupScope group(kItemReplaceKind, 0, box);
            box->pictureFlags ^= kPictureNotOutput;
        }
        broadcastDocumentChanged(document_);
        changed_ = true;
        showRow(row, record);
    }
    // The information area, while the dialog's information check is on: the selected
    // picture's status, path and kind, or what stands for no row or several.
    void showInformation() {
        if (hosted_ && !usageInformationOn(*this)) {
            DlgSetItemText(kUsageInfoTextItem, {});
            return;
        }
        const std::vector<uint32_t> keys = selectedKeys();
        PictureUsageRecord record;
        if (keys.size() != 1 || pictureUsageList().copyUsageRecord(keys[0], record) != 0) {
            DlgSetItemText(kUsageInfoTextItem, interfaceString(keys.empty() ? kUsageOneRowText : kUsageSeveralRowsText));
            return;
        }
        std::string status;
        pictureStatusString(record.status, status, true);
        DlgSetItemText(kUsageInfoTextItem, interfaceString(kUsageStatusLabel) + " " + status + "\n" +
                                               interfaceString(kUsagePathLabel) + " " + pathText(record) + "\n" +
                                               interfaceString(kFontTechnologyLabel) + " " +
                                               pictureKindNameText(record.fileType));
    }
    void update() {
        const std::vector<uint32_t> keys = selectedKeys();
        // The list of problems drops what is in order; the list of all keeps it.
        updatePictureUsage(mode_ != kUsageProblems, 0, keys);
    }
    void raisePaneHook(int16_t hook) {
        UsagePaneBlock block{};
        block.documentId = int16_t(document_.documentId);
        block.changedFlag = changed_ ? 1 : 0;
        callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    }

    DocumentRecord& document_;
    int16_t mode_;
    bool hosted_;
    bool changed_ = false;
};

int32_t onUsageEntryChanged(void* block) {
    if (gOpenPane) gOpenPane->entryChanged(static_cast<const UsageEntryChangedBlock*>(block)->key);
    return 0;
}

int32_t onUsageEntriesRemoved(void* block) {
    if (!gOpenPane) return 0;
    const auto* b = static_cast<const UsageEntriesRemovedBlock*>(block);
    const Handle keys = Handle::fromRef(b->keys);
    // The count is read only as far as the handle holds keys.
    const int32_t held = keys ? HandleSize(keys) / int32_t(sizeof(uint32_t)) : 0;
    const int32_t count = b->count < held ? b->count : held;
    std::vector<uint32_t> gone(size_t(count > 0 ? count : 0));
    if (!gone.empty()) std::memcpy(gone.data(), *keys, gone.size() * sizeof(uint32_t));
    for (const uint32_t key : gone) gOpenPane->entryRemoved(key);
    return 0;
}

uint16_t gHandles[2] = {};
uint32_t gHandlesGeneration = 0;

}  // namespace

int16_t usageCollectionMode(uint32_t openingFlags) {
    if (openingFlags & kUsageOnlyProblems) return kUsageProblems;
    if (openingFlags & kUsageAskModules) return kUsageAsked;
    return kUsageAll;
}

int16_t runPictureUsageDialog(DocumentRecord& document, uint32_t openingFlags) {
    DocumentRecord* previous = setCurrentDocument(&document);
    PicturesUsagePane pane(document, openingFlags, false);
    const int16_t answer = DlgRunModal(&pane);
    setCurrentDocument(previous);
    return answer;
}

DialogPane* newPicturesUsagePane(DocumentRecord& document, uint32_t openingFlags) {
    return new PicturesUsagePane(document, openingFlags, true);
}

bool picturesUsagePaneOpen() { return gOpenPane != nullptr; }

void registerUsageHooks() {
    if (!hookBusUp()) return;
    if (gHandlesGeneration == hookBusGeneration()) {
        if (gHandles[0]) unregisterHookHandler(kHookUsageEntryChanged, gHandles[0]);
        if (gHandles[1]) unregisterHookHandler(kHookUsageEntriesRemoved, gHandles[1]);
    }
    registerHookHandler(kHookUsageEntryChanged, &onUsageEntryChanged, kHookModeFollowUp, kHandlerPriority, &gHandles[0]);
    registerHookHandler(kHookUsageEntriesRemoved, &onUsageEntriesRemoved, kHookModeFollowUp, kHandlerPriority,
                        &gHandles[1]);
    gHandlesGeneration = hookBusGeneration();
}
