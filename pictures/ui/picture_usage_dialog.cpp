#include "pictures/ui/picture_usage_dialog.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/document_listener.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "document/project_window_context.h"
#include "document/view_registry.h"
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
#include "toolbox/api_error.h"
#include "toolbox/clock.h"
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

// The row of a box's entry (-1: none).
int32_t rowOfBox(ItemObject* box) {
    for (int32_t row = 0; box && row < DlgListRowCount(kUsageListItem); ++row) {
        int64_t data = 0;
        PictureUsageRecord record;
        if (DlgListGetRowData(kUsageListItem, row, &data) &&
            pictureUsageList().copyUsageRecord(uint32_t(data), record) == 0 && !record.isModuleEntry() &&
            record.boxObject() == box)
            return row;
    }
    return -1;
}

// The picture box the current item stands for: itself, or the first picture box of a group.
ItemObject* currentPictureBox() {
    ItemObject* item = currentItem();
    if (!item || dynamic_cast<PictureBoxItem*>(item)) return item;
    for (ItemObject* member : item->members)
        if (dynamic_cast<PictureBoxItem*>(member)) return member;
    return nullptr;
}

std::string dateTimeText(uint32_t seconds) { return LocalDateText(seconds) + " " + LocalTimeText(seconds); }

// Shows master page m (0: the document pages again); false when the view stays where it is.
bool showMasterPageChecked(LayoutView& view, int32_t m) { return showMasterPage(view, m, true) == 0; }

// The lines modules add to a picture's information, one a handler (hook 333): each line
// is taken as far as the block holds it, and the line is cleared for the next handler.
std::string* gModuleLines = nullptr;
int32_t takeModuleLine(int16_t, int16_t, void* block, int32_t) {
    auto* b = static_cast<UsageInfoLineBlock*>(block);
    const size_t length = strnlen(b->line, kUsageInfoLineBytes);
    if (length && gModuleLines) gModuleLines->append(b->line, length).push_back('\n');
    std::memset(b->line, 0, kUsageInfoLineBytes);
    return 0;
}
std::string collectModuleInfoText(uint32_t key) {
    std::string lines;
    UsageInfoLineBlock block{};
    block.key = key;
    std::string* saved = gModuleLines;
    gModuleLines = &lines;
    callHookHandlers(kHookAllModules, kHookUsageInfoLines, &block, 0, &takeModuleLine);
    gModuleLines = saved;
    return lines;
}

std::string infoLine(int32_t label, const std::string& value) { return interfaceString(label) + " " + value + "\n"; }

// A module's picture is shown by its module (message 565): whether it answered that it did.
bool moduleShowsPicture(const PictureUsageRecord& record) {
    ShowModulePictureBlock block{};
    block.key = record.box;
    block.moduleReference = record.moduleReference;
    moduleSend(record.moduleId, kMessageShowModulePicture, &block, 0, 0);
    return block.answer != 0;
}

// Shows an entry's box: the view goes to its master page (or leaves master pages for a
// box on a document page), and the box is centred and made the current item. A module's
// picture is offered to its module first; when the module does not show it, its key
// object is shown when that is a box of the view's document. False for an entry not in
// the list, a module's picture shown by no one or a master page the view cannot leave.
bool showUsedPictureIn(LayoutView& view, uint32_t key) {
    PictureUsageRecord record;
    if (pictureUsageList().copyUsageRecord(key, record) != 0) return false;
    if (record.isModuleEntry() && moduleShowsPicture(record)) return true;
    ItemObject* box = record.boxObject();
    if (!box || (record.isModuleEntry() && documentOfItem(box) != view.document())) return false;
    bool master = false;
    const int32_t page = usagePageNumber(box, &master);
    if (master) {
        if (!showMasterPageChecked(view, page)) return false;
    } else if (view.showsMasterPages() && !showMasterPageChecked(view, 0)) {
        return false;
    }
    if (page > 0) centreViewOnRect(view, page, rotatedItemBounds(box, 0));
    storeCurrentItem(box);
    if (DocumentRecord* document = view.document()) broadcastDocumentChanged(*document);
    return true;
}


// Whether every selected entry shows one and the same picture.
bool sameSelectedPicture(const std::vector<uint32_t>& keys) {
    PictureUsageRecord first, other;
    if (keys.empty() || pictureUsageList().copyUsageRecord(keys[0], first) != 0) return false;
    for (size_t i = 1; i < keys.size(); ++i)
        if (pictureUsageList().copyUsageRecord(keys[i], other) != 0 || !samePicture(first, other, false))
            return false;
    return true;
}

// What Information shows for the keys: -2 for none, the key of one, for several the first
// when printing is asked and all are the same picture, else -3.
int32_t selectionAnswer(const std::vector<uint32_t>& keys, bool print) {
    if (keys.empty()) return kUsageNoSelection;
    if (keys.size() == 1) return int32_t(keys[0]);
    return print && sameSelectedPicture(keys) ? int32_t(keys[0]) : kUsageSeveralSelected;
}

class PicturesUsagePane : public DialogPane {
public:
    PicturesUsagePane(DocumentRecord& document, uint32_t flags, bool hosted)
        : DialogPane(kPictureUsageDialog), document_(document), flags_(flags), mode_(usageCollectionMode(flags)),
          hosted_(hosted) {}

    int32_t handleEvent(DialogEvent& e) override {
        switch (e.code) {
            case kDlgEventTitle: return describe(e, usagePaneTitle(flags_), !hosted_);
            case kDlgEventDefineItems:
                DlgDefineItem(kUsageListItem, DlgItemKind::list);
                DlgListSetMultiple(kUsageListItem, true);
                DlgListSetColumnCount(kUsageListItem, kUsageColumnCount);
                DlgDefineItem(kUsageUpdateItem, DlgItemKind::button);
                DlgDefineItem(kUsagePrintHeaderItem, DlgItemKind::checkBox);
                DlgDefineItem(kUsageInfoTextItem, DlgItemKind::label);
                // Long paths and the modules' lines are shown whole.
                DlgSetTextLimit(kUsageInfoTextItem, INT16_MAX);
                return 1;
            case kDlgEventSetUp: {
                gOpenPane = this;
                raisePaneHook(kHookUsagePaneOpened);
                PictureUsageList& list = pictureUsageList();
                list.clearUsageList();
                if (const int16_t error = list.collectPictureUsage(document_, mode_)) ShowErrorMessage(error);
                // Paths sort by their text, pages by their keys (page order).
                DlgListSetColumnSort(kUsageListItem, kUsagePathColumn, &textCellCompare);
                DlgListSetColumnSort(kUsageListItem, kUsagePageColumn, &rowDataCompare);
                fillPictureUsageRows();
                // In the usage dialog the dialog's own button sends the Update command.
                if (hosted_) DlgShowItem(kUsageUpdateItem, false);
                updateButtons();
                return 1;
            }
            case kDlgEventItemHit:
                if (e.item == kUsageUpdateItem) update();
                if (e.item == kUsagePrintHeaderItem) setSelectedPrinting();
                if (e.item == kUsageListItem && e.detail == kHitCellClicked && e.extra == kUsagePrintColumn)
                    togglePrinting(int32_t(e.value));
                if (e.item == kUsageListItem && e.detail == kHitRowDoubleClicked) {
                    // A double click shows one picture, and updates what needs it.
                    const std::vector<uint32_t> keys = selectedKeys();
                    if (keys.size() == 1 && !mayUpdateAny(keys) && document_.layoutView)
                        showUsedPictureIn(*document_.layoutView, keys[0]);
                    else
                        update();
                }
                updateButtons();
                if (e.item == kUsageListItem && e.detail == kHitRowChosen) showInformation();
                return 1;
            case kUsageCommandAction:
                update();
                updateButtons();
                showInformation();
                return 1;
            case kUsageCommandShow: {
                const std::vector<uint32_t> keys = selectedKeys();
                if (!keys.empty() && document_.layoutView) showUsedPictureIn(*document_.layoutView, keys[0]);
                return 1;
            }
            case kUsageCommandInfo: showInformation(); return 1;
            case kDlgEventPaneShown:
                updateButtons();
                return 1;
            case kDlgEventPaneHidden:
                closeUsageUndoAction();
                DlgSetItemText(kUsageInfoTextItem, {});
                return 1;
            case kDlgEventClose:
                closeUsageUndoAction();
                raisePaneHook(kHookUsagePaneClosed);
                resetPicturesUsagePane();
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

    // One row per entry in key order; the current item's row is selected, else the first.
    void fillPictureUsageRows() {
        PictureUsageList& list = pictureUsageList();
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
        const int32_t current = rowOfBox(currentPictureBox());
        if (!keys.empty()) DlgListSelectRow(kUsageListItem, current >= 0 ? current : 0);
    }

    // Enables Update and Show for the selected keys and answers what Information shows.
    int32_t pictureUsageSelectionState(const std::vector<uint32_t>& keys, bool print) {
        const bool any = mayUpdateAny(keys);
        const bool show = keys.size() == 1 && showable(keys[0]);
        if (hosted_)
            setUsageHostButtons(*this, interfaceString(kUsageUpdateText), any, interfaceString(kUsageShowText), show);
        else
            DlgSetItemState(kUsageUpdateItem, any ? kItemEnabled : kItemDisabled);
        return selectionAnswer(keys, print);
    }

    // The information of an answer of the selection state: the texts for none or several,
    // an empty area for -4, else the entry's lines.
    void showPictureUsageInfo(int32_t key) {
        if (key == kUsageNoSelection || key == kUsageSeveralSelected) {
            DlgSetItemText(kUsageInfoTextItem,
                           interfaceString(key == kUsageNoSelection ? kUsageOneRowText : kUsageSeveralRowsText));
            return;
        }
        PictureUsageRecord record;
        if (key == kUsageClearInformation || pictureUsageList().copyUsageRecord(uint32_t(key), record) != 0) {
            DlgSetItemText(kUsageInfoTextItem, {});
            return;
        }
        std::string text = record.path.empty() ? boxInfoText(record) : entryInfoText(record);
        if (const std::string lines = collectModuleInfoText(uint32_t(key)); !lines.empty()) text += "\n" + lines;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        DlgSetItemText(kUsageInfoTextItem, text);
    }

    // A box's lines: for a picture in order its path and kind (or that the file cannot be
    // read), for a modified or unusable file its status, path, kind and date, else its status.
    static std::string boxInfoText(const PictureUsageRecord& record) {
        if (record.fileType == kNoPictureFileType) return programListString(kUsageInfoList, kUsageNoPictureLine) + "\n";
        if (record.status == kLinkInOrder) {
            const std::string path = pathText(record), pathLine = infoLine(kUsageInOrderPathLabel, path);
            std::error_code failed;
            if (!std::filesystem::is_regular_file(path, failed))
                return pathLine + programListString(kUsageInfoList, kUsageUnreadableLine) + "\n";
            return pathLine + infoLine(kUsageKindLabel, pictureKindNameText(record.fileType));
        }
        std::string status;
        pictureStatusString(record.status, status, true);
        std::string text = infoLine(kUsageStatusLabel, status);
        if (record.status == kLinkModified || record.status == kLinkWrongFileType || record.status == kLinkCannotImport) {
            if (pictureFoundElsewhere(record.boxObject()))
                text += programListString(kUsageInfoList, kUsageFoundElsewhereLine) + "\n";
            text += infoLine(kUsagePathLabel, pathText(record));
            text += infoLine(kUsageKindLabel, pictureKindNameText(record.fileType));
            if (record.modificationDate) text += infoLine(kUsageDateLabel, dateTimeText(record.modificationDate));
        }
        return text;
    }
    // A module entry's lines, from its record.
    static std::string entryInfoText(const PictureUsageRecord& record) {
        std::string status;
        pictureStatusString(record.status, status, true);
        std::string text = infoLine(kUsageStatusLabel, status) + infoLine(kUsagePathLabel, record.path) +
                           infoLine(kUsageKindLabel, pictureKindNameText(record.fileType));
        if (record.modificationDate) text += infoLine(kUsageDateLabel, dateTimeText(record.modificationDate));
        return text;
    }

    // While the pane updates, one undo action holds every change, so that they undo together.
    void openUsageUndoAction() {
        if (undoHeld_) return;
        // An action, not a group: the changes inside still make their own records, which
        // the action collects.
        undoHeld_ = beginUndoAction(kUsageUndoKind, kUsageUndoFlags) == 1;
    }
    void closeUsageUndoAction() {
        if (!undoHeld_) return;
        endUndoAction();
        undoHeld_ = false;
    }

    bool informationOn() const { return !hosted_ || usageInformationOn(*this); }

    void resetPicturesUsagePane() {
        gOpenPane = nullptr;
        changed_ = false;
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
    static bool mayUpdateAny(const std::vector<uint32_t>& keys) {
        bool any = false;
        for (const uint32_t key : keys) {
            PictureUsageRecord record;
            any |= pictureUsageList().copyUsageRecord(key, record) == 0 && mayUpdate(record);
        }
        return any;
    }
    void updateButtons() {
        pictureUsageSelectionState(selectedKeys(), false);
        const int32_t state = printColumnState();
        DlgSetItemState(kUsagePrintHeaderItem, state < 0 ? kItemDisabled : kItemEnabled);
        DlgSetItemValue(kUsagePrintHeaderItem, std::max(state, int32_t(0)));
    }
    // The selected rows that stand for picture boxes, with their records.
    std::vector<std::pair<int32_t, PictureUsageRecord>> selectedBoxRows() const {
        std::vector<std::pair<int32_t, PictureUsageRecord>> rows;
        for (const int32_t row : DlgListSelectedRows(kUsageListItem)) {
            int64_t data = 0;
            PictureUsageRecord record;
            if (DlgListGetRowData(kUsageListItem, row, &data) &&
                pictureUsageList().copyUsageRecord(uint32_t(data), record) == 0 && !record.isModuleEntry() &&
                dynamic_cast<PictureBoxItem*>(record.boxObject()))
                rows.emplace_back(row, std::move(record));
        }
        return rows;
    }
    // The header check's state: 1 when every selected box prints, 0 when none does, 2 when
    // they differ, -1 with no box selected.
    int32_t printColumnState() const {
        bool on = false, off = false;
        for (const auto& [row, record] : selectedBoxRows()) (printed(record) ? on : off) = true;
        if (!on && !off) return -1;
        return on && off ? 2 : on ? 1 : 0;
    }
    // A click on the header check: every selected box prints, or none when all did, in the
    // pane's one undo action.
    void setSelectedPrinting() {
        const bool print = printColumnState() != 1;
        const auto rows = selectedBoxRows();
        if (rows.empty()) return;
        openUsageUndoAction();
        for (const auto& [row, record] : rows)
            if (printed(record) != print) togglePrinting(row);
    }
    // A box's entry, or a module's picture, which its module is asked to show.
    static bool showable(uint32_t key) {
        PictureUsageRecord record;
        if (pictureUsageList().copyUsageRecord(key, record) != 0) return false;
        return record.isModuleEntry() || record.boxObject() != nullptr;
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
    // The information area, while the dialog's information check is on.
    void showInformation() {
        if (!informationOn()) {
            DlgSetItemText(kUsageInfoTextItem, {});
            return;
        }
        showPictureUsageInfo(pictureUsageSelectionState(selectedKeys(), true));
    }
    void update() {
        const std::vector<uint32_t> keys = selectedKeys();
        openUsageUndoAction();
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
    uint32_t flags_;
    int16_t mode_;
    bool hosted_;
    bool changed_ = false;
    bool undoHeld_ = false;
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

namespace {

// The argument checks the two orders share; a list item that is no list answers 0x51000C12.
int32_t checkCompareArguments(ApiCall& call, int16_t list, int32_t a, int32_t b, int32_t column,
                              const uint8_t* before) {
    if (list < 1) return call.fail(kApiNoObject);
    if (a == -1) return call.fail(kApiOutOfRange);
    if (b == -1) return call.fail(kApiMissingArgument1);
    if (column == -1) return call.fail(kApiMissingArgument2);
    if (!before) return call.fail(kUsageCompareNoOut);
    if (DlgListColumnCount(list) == 0) return call.fail(kUsageCompareNoList);
    return 0;
}

}  // namespace

int32_t textCellCompare(int16_t list, int32_t a, int32_t b, int32_t column, uint8_t* before) {
    ApiCall call;
    if (const int32_t error = checkCompareArguments(call, list, a, b, column, before)) return error;
    std::string textA, textB;
    if (!DlgListGetCellText(list, a, column, &textA) || !DlgListGetCellText(list, b, column, &textB))
        return call.fail(kUsageCompareNoCell);
    // Texts are compared as far as a cell shows them.
    textA.resize(std::min<size_t>(textA.size(), kUsageCompareTextMax));
    textB.resize(std::min<size_t>(textB.size(), kUsageCompareTextMax));
    if (textA != textB) *before = textA < textB ? 1 : 0;
    else *before = a < b ? 1 : 0;
    return 0;
}

int32_t rowDataCompare(int16_t list, int32_t a, int32_t b, int32_t column, uint8_t* before) {
    ApiCall call;
    if (const int32_t error = checkCompareArguments(call, list, a, b, column, before)) return error;
    int64_t dataA = 0, dataB = 0;
    if (!DlgListGetRowData(list, a, &dataA) || !DlgListGetRowData(list, b, &dataB))
        return call.fail(kUsageCompareNoCell);
    if (dataA < dataB) *before = 1;
    else if (dataA > dataB) *before = 0;
    return 0;
}

int32_t showPictureUsageInfo(int32_t key) {
    ApiCall call;
    if (!gOpenPane) return call.fail(kApiStorageFailure);
    DlgPaneScope scope(gOpenPane);
    if (!gOpenPane->informationOn()) return call.fail(kApiNoObject);
    gOpenPane->showPictureUsageInfo(key);
    return 0;
}

int32_t apiShowUsedPicture(uint32_t view, uint32_t key) {
    ApiCall call;
    if (!gOpenPane || !currentDocument()) return call.fail(apiStatusNotReady);
    LayoutView* shown = view ? lookupLayoutView(view) : nullptr;
    if (!shown) return call.fail(kApiNoObject);
    showUsedPictureIn(*shown, key);
    return 0;
}

int32_t apiShowUsedPictureFront(uint32_t key) {
    ApiCall call;
    LayoutView* front = frontLayoutView();
    if (!front) return call.fail(kApiStorageFailure);
    showUsedPictureIn(*front, key);
    return 0;
}

int32_t apiPictureUsageSelection(uint8_t print, Handle keys, int32_t* out) {
    ApiCall call;
    setLastErrorObject(keys.ref());
    if (!keys) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kUsageSelectionNoOut);
    // Only whole keys the handle holds are read.
    std::vector<uint32_t> held(static_cast<size_t>(HandleSize(keys)) / sizeof(uint32_t));
    if (!held.empty()) std::memcpy(held.data(), *keys, held.size() * sizeof(uint32_t));
    *out = selectionAnswer(held, print != 0);
    return 0;
}

int16_t usageCollectionMode(uint32_t openingFlags) {
    if (openingFlags & kUsageOnlyProblems) return kUsageProblems;
    if (openingFlags & kUsageAskModules) return kUsageAsked;
    return kUsageAll;
}

std::string usagePaneTitle(uint32_t openingFlags) {
    if (openingFlags & kUsageModuleTitle) {
        UsagePaneTitleBlock block{};
        callHookHandlers(kHookAllModules, kHookUsagePaneTitle, &block, 0, nullptr);
        // Read within the block, whether or not the module ended the text.
        if (const size_t length = strnlen(block.title, kUsagePaneTitleBytes))
            return std::string(block.title, length);
    }
    if (usageCollectionMode(openingFlags) == kUsageProblems) return interfaceString(kUsageProblemsTitleText);
    return "Pictures";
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
