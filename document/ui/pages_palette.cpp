#include "document/ui/pages_palette.h"

#include <algorithm>
#include <functional>
#include <cstring>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/interface_context.h"
#include "document/layout_type_settings.h"
#include "document/layout_type_table.h"
#include "document/layout_view.h"
#include "document/ui/page_area_clicks.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "items/item_object.h"
#include "fileformat/view_scopes.h"
#include "modules/app_preferences.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/interface_texts.h"
#include "toolbox/ui/popup_menus.h"
#include "shell/commands/run_command.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/modal_windows.h"
#include "toolbox/ui/palette_manager.h"
#include "toolbox/ui/windows.h"
#include "undo/master_spread_operations.h"

PagesPalette* pagesPaletteObject = nullptr;
DialogRecord* pagesPaletteDialog = nullptr;
int16_t paletteMinimumHeight = kPaletteMinimumHeight;
int16_t masterListHeight = 0;

namespace {
// The status line's texts of the layout's page count (^0), for several pages and for one.
constexpr int32_t kStatusPagesText = 1217, kStatusOnePageText = 1218;
// Byte 5 of a layout's change flags: bit 2, the layout's pages are locked.
constexpr uint8_t kPagesLockedFlag = 0x04;
// The help texts of the duplicate, delete and page dialog buttons.
constexpr int32_t kHelpDuplicate = 1214, kHelpDelete = 1215, kHelpPageDialog = 1216;
// The text of the placeholder master row a layout pane opens with.
constexpr int32_t kTextNoMastersRow = 87;


int32_t gRefreshCount = 0;

// Items of a layout pane.
enum : int16_t {
    kItemMasterList = 3,
    kItemDuplicate = 4,
    kItemDelete = 5,
    kItemNameEdit = 6,
    kItemPageArea = 7,
    kItemSplitter = 8,
    kItemStatus = 9,
    kItemPageDialog = 11,
    kItemRowScroll = 12,
    kItemColumnScroll = 13,
    kItemOnePageIcon = 14,
    kItemFacingIcon = 15,
    kItemLabelEdit = 16,
};
constexpr int16_t kLabelEditLimit = 27;
constexpr int16_t kNameEditLimit = 64;

void setOpenBit(bool on) {
    Handle prefs = appPreferences();
    if (!prefs || HandleSize(prefs) <= kPrefPagesPaletteByte) return;
    uint8_t& byte = reinterpret_cast<uint8_t*>(*prefs)[kPrefPagesPaletteByte];
    byte = on ? static_cast<uint8_t>(byte | kPrefPagesPaletteBit) : static_cast<uint8_t>(byte & ~kPrefPagesPaletteBit);
}

// The pane item 3 shows, or null.
PalettePane* shownPane() {
    if (!pagesPaletteDialog || !pagesPaletteObject) return nullptr;
    // The window's own item 3, not a pane's item of that number.
    DlgPaneScope scope(pagesPaletteObject);
    const int32_t index = DlgGetPane(kPaletteItemPanes);
    DialogPane* pane = index >= 0 ? DlgGetPaneAt(kPaletteItemPanes, index) : nullptr;
    return dynamic_cast<PalettePane*>(pane);
}

// The palette's insertion of a master spread for the add-on entry: it keeps the pane's
// rows in step with the layout.
bool insertFromPalette(DocumentRecord& layout, int32_t source, int32_t position, int16_t* answer) {
    if (!pagesPaletteDialog) return false;
    auto* pane = dynamic_cast<PageLayoutPane*>(shownPane());
    if (!pane || currentDocument() != &layout) {
        *answer = insertMasterSpread(layout, source, position);
        return true;
    }
    DlgPaneScope scope(pane);
    *answer = pane->insertMasterFromPalette(source, position, true);
    pane->updateControls();
    return true;
}

// The palette's floating window paints its items again (there is none in scripts).
void invalidatePaletteWindow() {
    if (!pagesPaletteDialog) return;
    if (HWND window = DialogWindowOf(pagesPaletteDialog)) InvalidateRect(window, nullptr, false);
}

// The pane a user item belongs to: its data block holds the pane's address.
PageLayoutPane* paneOfItem(int16_t item) {
    const uint8_t* data = DlgUserItemData(item);
    if (!data) return nullptr;
    PageLayoutPane* pane = nullptr;
    std::memcpy(&pane, data, sizeof pane);
    return pane;
}

// Byte 5 of the change-flag block, bit 2: the layout's pages are locked (no page dialog).
bool pagesLocked(DocumentRecord& layout) {
    const LayoutTypeSettings* flags = mergeDocumentChangeFlags(layout);
    return flags && (flags->flags2[3] & kPagesLockedFlag) != 0;
}

// Layouts of the labelled kind: byte 10 of the change-flag block is 1.
bool layoutHasPageLabels(DocumentRecord& layout) {
    constexpr int32_t kLabelledKindByte = 10;
    const LayoutTypeSettings* flags = mergeDocumentChangeFlags(layout);
    return flags && reinterpret_cast<const uint8_t*>(flags)[kLabelledKindByte] == 1;
}

// The page area (item 7): a press selects and drags pages.
int32_t pageAreaItemProc(int16_t item, const DialogEvent& event) {
    PageLayoutPane* pane = paneOfItem(item);
    PageArea* area = pane ? pane->pageArea() : nullptr;
    if (!area) return 0;
    constexpr uint32_t kUserItemDoubleClick = 227;
    if (event.code == kUserItemMouseDown || event.code == kUserItemDoubleClick) {
        const SysPoint at = DlgValuePoint(event.value);
        if (auto* single = dynamic_cast<SinglePagesPane*>(pane)) {
            // A press on a label of a labelled layout edits it; any other press commits
            // the label being edited first.
            int32_t page = -1;
            DocumentRecord* layout = currentDocument();
            if (layout && area->hitTestPage(at, &page) == 2 && layoutHasPageLabels(*layout)) {
                single->beginLabelEdit(page);
                return 1;
            }
            single->commitLabelEdit();
        }
        // A page drag that leaves the area is followed by the master list.
        bool cleared = false;
        const auto overList = [pane, &cleared](SysPoint point, bool done) { pane->trackBlankPageDrag(point, done, &cleared, true); };
        clickPageArea(*area, at, static_cast<uint8_t>(event.detail ? event.detail : EventModifierByte()),
                      event.code == kUserItemDoubleClick, overList);
        pane->updateControls();
    } else if (event.code == kUserItemDraw) {
        // Drawn through the port of the window being painted, inside the area only.
        if (DrawingPort* port = PortCurrent(); port && port->dc) {
            ClipRectScope clip(port, area->rect(), ClipRectMode::both);
            area->drawPageArea(port->dc);
        }
        notifyPagesPalette(PaneNotice{kNoticeFocusEdit, 0, 0, 0});
    }
    return 1;
}

// The blank-page icons (items 14 and 15): dragged onto the page area they insert a page
// with the blank template of their kind.
int32_t blankPageItemProc(int16_t item, const DialogEvent& event) {
    PageLayoutPane* pane = paneOfItem(item);
    if (!pane || !pane->pageArea()) return 1;
    const uint32_t allowed = item == kItemOnePageIcon ? kPaneOnePageIcon : kPaneFacingIcon;
    if (event.code == kUserItemDraw) {
        IntRect r{};
        if (DrawingPort* port = PortCurrent(); port && port->dc && DlgGetItemRect(item, &r)) {
            const SysRect all{r.left, r.top, r.right, r.bottom};
            FillRect(port->dc, &all, GetStockObject(kLightGrayBrush));
            drawPagePicture(port->dc, blankPagePicture(item == kItemFacingIcon, (pane->stateWord() & allowed) != 0), r, false);
        }
        return 1;
    }
    if (event.code != kUserItemMouseDown || !(pane->stateWord() & allowed)) return 1;
    const int16_t blank = item == kItemOnePageIcon ? kBlankOnePageMaster : kBlankFacingMaster;
    // A name being edited is committed before the drag rebuilds the rows.
    pane->endNameEdit();
    SysPoint released{};
    // Over the master list the blank page is followed by the list.
    bool cleared = false;
    const auto overList = [pane, &cleared](SysPoint point, bool done) { pane->trackBlankPageDrag(point, done, &cleared); };
    if (trackMasterDrop(*pane->pageArea(), blank, &released, overList) != 0) pane->dropBlankMaster(released, blank);
    pane->updateControls();
    return 1;
}

}  // namespace

namespace {

// Where the items of a layout pane stand in a palette of the minimum width.
void placeLayoutItems() {
    const std::pair<int16_t, IntRect> places[] = {
        {kItemOnePageIcon, {4, 4, 22, 22}},   {kItemFacingIcon, {26, 4, 44, 22}}, {kItemDuplicate, {60, 4, 80, 22}},
        {kItemDelete, {84, 4, 104, 22}},      {kItemPageDialog, {108, 4, 128, 22}}, {kItemMasterList, {0, 26, 152, 92}},
        {kItemNameEdit, {16, 26, 152, 40}},   {kItemSplitter, {0, 96, 152, 98}},   {kItemPageArea, {0, 100, 140, 370}},
        {kItemRowScroll, {140, 100, 152, 370}}, {kItemColumnScroll, {0, 370, 140, 382}}, {kItemStatus, {0, 384, 152, 400}},
        {kItemLabelEdit, {0, 0, 0, 0}},
    };
    for (const auto& [item, r] : places) DlgSetItemRect(item, r);
}

// Whether the palette may change the layout's masters: not while it is read-only or its
// items are being moved.
bool mastersEditable(const DocumentRecord& layout) { return !layout.readOnly && !layoutListenersBusy(layout); }

// Asks before a master that pages use is deleted (message 19 with its name); true to go on.
bool confirmMasterDeletion(DocumentRecord& layout, int32_t master) {
    constexpr int32_t kMessageDeleteUsedMaster = 19;
    int32_t high = 0, low = 0;
    if (!nextMasterRun(layout, &high, &low, master)) return true;
    const std::string name = masterName(layout, master);
    AlertParamText(1000, 0, reinterpret_cast<intptr_t>(name.c_str()), 0, 0);
    AlertPrepareMessage(0, kMessageDeleteUsedMaster, 0, 0);
    return ShowAlert(kConfirmAlert) == 1;
}

// Asks before one master is based on another (message 18 with both names).
bool confirmRebase(DocumentRecord& layout, int32_t source, int32_t target) {
    constexpr int32_t kMessageBaseMaster = 18;
    const std::string from = masterName(layout, source), to = masterName(layout, target);
    AlertParamText(1000, 0, reinterpret_cast<intptr_t>(from.c_str()), reinterpret_cast<intptr_t>(to.c_str()), 0);
    AlertPrepareMessage(0, kMessageBaseMaster, 0, 0);
    return ShowAlert(kConfirmAlert) == 1;
}

// The change of size that event 18 carries: the new size and the old one.
bool sizeDelta(const WindowMessage& m, int32_t* dx, int32_t* dy) {
    if (!m.param1 || !m.param2) return false;
    const auto* now = reinterpret_cast<const SysPoint*>(m.param1);
    const auto* was = reinterpret_cast<const SysPoint*>(m.param2);
    *dx = now->x - was->x;
    *dy = now->y - was->y;
    return true;
}

IntRect movedBy(IntRect r, int32_t dx, int32_t dy, bool moveX, bool moveY, bool growX, bool growY) {
    auto add = [](int16_t v, int32_t d) { return static_cast<int16_t>(v + d); };
    if (moveX) r.left = add(r.left, dx);
    if (moveX || growX) r.right = add(r.right, dx);
    if (moveY) r.top = add(r.top, dy);
    if (moveY || growY) r.bottom = add(r.bottom, dy);
    return r;
}

}  // namespace

void PageLayoutPane::moveItems(int32_t dx, int32_t dy) {
    // The master list keeps its height; what lies below it moves down with the bottom
    // edge and the page area takes the rest.
    struct Move { int16_t item; bool moveX, moveY, growX, growY; };
    const Move moves[] = {
        {kItemMasterList, false, false, true, false}, {kItemNameEdit, false, false, true, false},
        {kItemSplitter, false, false, true, false},   {kItemPageArea, false, false, true, true},
        {kItemRowScroll, true, false, false, true},   {kItemColumnScroll, false, true, true, false},
        {kItemStatus, false, true, true, false},
    };
    for (const Move& m : moves) {
        IntRect r{};
        if (DlgGetItemRect(m.item, &r)) DlgSetItemRect(m.item, movedBy(r, dx, dy, m.moveX, m.moveY, m.growX, m.growY));
    }
    IntRect area{};
    if (area_ && DlgGetItemRect(kItemPageArea, &area)) {
        area_->setRect(area);
        area_->clampScroll();
    }
}

bool PageLayoutPane::installAreaItems(std::initializer_list<int16_t> icons) {
    PageLayoutPane* self = this;
    const auto install = [&](int16_t item, DlgUserItemHandler handler) {
        if (!DlgInstallUserItem(item, handler, sizeof self)) return false;
        std::memcpy(DlgUserItemData(item), &self, sizeof self);
        return true;
    };
    placeLayoutItems();
    // The master list keeps the height the user gave it last.
    IntRect list{}, splitter{}, page{};
    if (masterListHeight > 0 && DlgGetItemRect(kItemMasterList, &list) && DlgGetItemRect(kItemSplitter, &splitter) &&
        DlgGetItemRect(kItemPageArea, &page)) {
        const int32_t moved = std::min<int32_t>(list.top + masterListHeight - list.bottom, page.bottom - page.top - kPageAreaMinimumHeight);
        DlgSetItemRect(kItemMasterList, movedBy(list, 0, moved, false, false, false, true));
        DlgSetItemRect(kItemSplitter, movedBy(splitter, 0, moved, false, true, false, false));
        page.top = static_cast<int16_t>(page.top + moved);
        DlgSetItemRect(kItemPageArea, page);
    }
    if (!install(kItemPageArea, pageAreaItemProc)) return false;
    for (int16_t icon : icons)
        if (!install(icon, blankPageItemProc)) return false;
    IntRect r{};
    DlgGetItemRect(kItemPageArea, &r);
    if (r.right <= r.left) r = IntRect{0, 100, 152, 400};
    area_ = std::make_unique<PageArea>(r, arrangement() == 1);
    return true;
}

int32_t PalettePane::handleEvent(DialogEvent& event) {
    WindowMessage message{};
    message.code = event.code;
    message.item = event.item;
    // An item hit carries its kind of hit first (1 a click), other events their record.
    const bool hit = event.code == kDlgEventItemHit;
    message.param1 = hit ? event.detail : event.value;
    // A list's popup request carries its point on the screen (the row is in its detail).
    message.param2 = hit ? event.value : event.code == kPaletteEventPopup ? event.extra : event.detail;
    if (event.code == kPaletteEventPopup) message.row = event.detail;
    // A click in a list's cell carries the row and the column packed as a list notice does.
    if (hit && event.detail == kHitCellClicked) message.param2 = (event.value & 0xFFFF) | (event.extra << 16);
    const int32_t result = eventFunction(message);
    if (result != 0) event.result = result;
    return message.handled;
}

PagesPalette::PagesPalette() : PalettePane(kPagesPaletteId) { pagesPaletteObject = this; }

PagesPalette::~PagesPalette() {
    if (pagesPaletteObject == this) pagesPaletteObject = nullptr;
    pagesPaletteDialog = nullptr;
    setMasterInsertHandler(nullptr);
}

int32_t PagesPalette::eventFunction(WindowMessage& m) {
    switch (m.code) {
    case kDlgEventTitle:
        describe(DialogEvent{m.code, 0, 0, m.param1, 0}, "Pages", true);
        m.handled = 1;
        return 0;
    case kDlgEventDefineItems:
        if (!DlgDefineItem(kPaletteItemPanes, DlgItemKind::paneArea) || !DlgSetItemFlags(kPaletteItemPanes, 3))
            return lastErrorCode();
        m.handled = 1;
        return 0;
    case kPaletteEventShown:
        setOpenBit(true);
        pagesPaletteDialog = DlgGetCurrentRecord();
        setMasterInsertHandler(insertFromPalette);
        m.handled = 1;
        return 0;
    case kDlgEventSetUp: {
        for (PalettePane* pane : {static_cast<PalettePane*>(new EmptyPagesPane), static_cast<PalettePane*>(new PageLayoutPane),
                                  static_cast<PalettePane*>(new SinglePagesPane)})
            if (DlgAddPane(kPaletteItemPanes, pane) != 0) return lastErrorCode();
        for (int32_t i = DlgGetPaneCount(kPaletteItemPanes) - 1; i >= 0; --i) DlgSetPane(kPaletteItemPanes, i);
        choosePalettePane(this, 0);
        m.handled = 1;
        return 0;
    }
    case kDlgEventItemHit:
        m.handled = 1;
        return 0;
    case kDlgEventFieldLeft:
        m.handled = 0;
        return 0;
    case kPaletteEventMinimumSize: {
        auto* size = reinterpret_cast<int32_t*>(m.param1);
        if (size) {
            size[0] = kPaletteMinimumWidth;
            size[1] = kPaletteMinimumHeight;
            if (PalettePane* pane = shownPane()) pane->paneNotice(PaneNotice{kNoticeMinimumSize, 0, 0, m.param1}, m.param1);
        }
        m.handled = 1;
        return 0;
    }
    case kPaletteEventResized:
        // Item 3 grows by the difference of the new and the old size.
        if (int32_t dx = 0, dy = 0; sizeDelta(m, &dx, &dy)) {
            IntRect r{};
            if (DlgGetItemRect(kPaletteItemPanes, &r)) DlgSetItemRect(kPaletteItemPanes, movedBy(r, dx, dy, false, false, true, true));
        }
        m.handled = 0;
        return 0;
    case kPaletteEventHidden:
        setOpenBit(false);
        m.handled = 1;
        return 0;
    case kPaletteEventDocumentSwitched:
        choosePalettePane(this, 0);
        return 0;
    case kDlgEventClose:
        return 0;
    default:
        return 0;
    }
}

int32_t EmptyPagesPane::eventFunction(WindowMessage& m) {
    if (m.code == kDlgEventTitle) {
        describe(DialogEvent{m.code, 0, 0, m.param1, 0});
        m.handled = 1;
    } else if (m.code == kDlgEventClose || m.code == kPaletteEventResized) {
        m.handled = 1;
    }
    return 0;
}

PageLayoutPane::PageLayoutPane(int16_t id) : EmptyPagesPane(id), state_(kPaneFirstUpdate) {
    if (!pageSelection) pageSelection = new PageSelection;
}

PageLayoutPane::~PageLayoutPane() {
    if (popup_) MenuDispose(popup_);
    // The selection is program-wide: the last pane that goes takes it along.
    if (pageSelection && !pagesPaletteObject) {
        delete pageSelection;
        pageSelection = nullptr;
    }
}

bool PageLayoutPane::defineCommonItems() {
    return DlgDefineItem(kItemMasterList, DlgItemKind::list) && DlgListSetColumnCount(kItemMasterList, 2) &&
           DlgListSetMultiple(kItemMasterList, true) && DlgDefineItem(kItemDuplicate, DlgItemKind::button) &&
           DlgDefineItem(kItemDelete, DlgItemKind::button) && DlgDefineItem(kItemNameEdit, DlgItemKind::text) &&
           DlgSetTextLimit(kItemNameEdit, kNameEditLimit) && DlgDefineItem(kItemPageArea, DlgItemKind::user) &&
           DlgDefineItem(kItemSplitter, DlgItemKind::user) && DlgDefineItem(kItemStatus, DlgItemKind::label) &&
           DlgDefineItem(kItemRowScroll, DlgItemKind::user) && DlgDefineItem(kItemOnePageIcon, DlgItemKind::user);
}

int32_t PageLayoutPane::defineItems() {
    const bool ok = defineCommonItems() && DlgDefineItem(kItemPageDialog, DlgItemKind::button) &&
                    DlgDefineItem(kItemColumnScroll, DlgItemKind::user) && DlgDefineItem(kItemFacingIcon, DlgItemKind::user) &&
                    installAreaItems({kItemOnePageIcon, kItemFacingIcon});
    return ok ? 0 : lastErrorCode();
}

int32_t SinglePagesPane::defineItems() {
    // No page dialog button, no facing icon and no horizontal scrolling; the label edit.
    const bool ok = defineCommonItems() && DlgDefineItem(kItemLabelEdit, DlgItemKind::text) &&
                    DlgSetTextLimit(kItemLabelEdit, kLabelEditLimit) && installAreaItems({kItemOnePageIcon});
    return ok ? 0 : lastErrorCode();
}

int32_t PageLayoutPane::eventFunction(WindowMessage& m) {
    switch (m.code) {
    case kDlgEventTitle:
        describe(DialogEvent{m.code, 0, 0, m.param1, 0});
        m.handled = 1;
        return 0;
    case kDlgEventDefineItems:
        if (int32_t err = defineItems()) return err;
        m.handled = 1;
        return 0;
    case kPaletteEventShown:
    case kDlgEventClose:
        m.handled = 1;
        return 0;
    case kDlgEventSetUp: {
        IntRect list{};
        if (masterListHeight == 0 && DlgGetItemRect(kItemMasterList, &list)) masterListHeight = static_cast<int16_t>(list.bottom - list.top);
        // A placeholder row, which the rebuild of the master rows replaces.
        int32_t placeholder = 0;
        if (DlgListAddRow(kItemMasterList, kDlgRowEnd, &placeholder))
            setMasterRow(placeholder, kPictureOneMaster, InterfaceStringText(kTextNoMastersRow), 0);
        updateMasterRows(-1);
        updateControls();
        updateMinimumHeight();
        m.handled = 1;
        return 0;
    }
    case kDlgEventItemHit:
        if (m.item == kItemDelete && m.param1 == kHitClick) {
            if (!DlgListSelectedRows(kItemMasterList).empty()) deleteSelectedMasters();
            else deletePagesButton();
            updateControls();
        } else if (m.item == kItemDuplicate && m.param1 == kHitClick) {
            duplicateMasterButton();
        } else if (m.item == kItemMasterList && m.param1 == kHitCellClicked) {
            listEvent(kListCellClick, static_cast<int32_t>(m.param2 & 0xFFFF), static_cast<int32_t>(m.param2 >> 16));
        } else if (m.item == kItemMasterList && m.param1 == kHitRowChosen) {
            // A row pressed in the window: the list chose it alone; the extending and
            // toggling modifiers (their roles swapped by the preference the page area
            // reads) work from the rows selected before. Held down without either, the
            // rows are dragged.
            const auto row = static_cast<int32_t>(m.param2);
            const uint8_t modifiers = EventModifierByte();
            uint8_t extend = kModifierExtend, toggle = kModifierToggle;
            if (appPreferenceByte(kPrefSwapModifiersByte) & kPrefSwapModifiersBit) std::swap(extend, toggle);
            if (masters_.selectedCount() > 0 && (modifiers & (extend | toggle))) {
                std::vector<bool> selected(static_cast<size_t>(std::max(DlgListRowCount(kItemMasterList), 0)), false);
                for (int32_t r = 0; r < static_cast<int32_t>(selected.size()); ++r) selected[static_cast<size_t>(r)] = masters_.isRowSelected(r);
                if (row >= 0 && row < static_cast<int32_t>(selected.size())) {
                    if (modifiers & extend) {
                        const int32_t anchor = listAnchor_ >= 0 && listAnchor_ < static_cast<int32_t>(selected.size()) ? listAnchor_ : row;
                        std::fill(selected.begin(), selected.end(), false);
                        for (int32_t r = std::min(anchor, row); r <= std::max(anchor, row); ++r) selected[static_cast<size_t>(r)] = true;
                    } else {
                        selected[static_cast<size_t>(row)] = !selected[static_cast<size_t>(row)];
                        listAnchor_ = row;
                    }
                }
                DlgListSelectRow(kItemMasterList, -1);
                for (int32_t r = 0; r < static_cast<int32_t>(selected.size()); ++r)
                    if (selected[static_cast<size_t>(r)]) DlgListSetRowSelected(kItemMasterList, r, true);
            } else {
                listAnchor_ = row;
            }
            listEvent(kListSelectionChanged, row);
            if (MouseButtonDown() && !(modifiers & (kModifierExtend | kModifierToggle))) listEvent(kListRowPress, row);
        } else if ((m.item == kItemRowScroll || m.item == kItemColumnScroll) && area_) {
            // The scroll bars give the rows (or columns) scrolled away.
            if (auto* single = dynamic_cast<SinglePagesPane*>(this)) single->commitLabelEdit();
            m.item == kItemRowScroll ? area_->scrollRows(static_cast<int32_t>(m.param2)) : area_->scrollColumns(static_cast<int32_t>(m.param2));
            refreshPalettePane3();
        } else if (m.item == kItemPageDialog && m.param1 == kHitClick) {
            // The page dialog of the one selected page, out of master view.
            DocumentRecord* layout = currentDocument();
            if (layout && !layout->readOnly && !pagesLocked(*layout) && pageSelection && pageSelection->count() == 1) {
                LayoutView* view = layout->layoutView;
                if (!view || !view->showsMasterPages() || showMasterPage(*view, 0, true) == 0) {
                    if (view) view->setScrollPage(pageSelection->firstSelected() + 1);
                    chooseCommand(kCommandPageProperties);
                }
            }
        } else if (m.item == kItemSplitter) {
            endNameEdit();
            splitterEvent(static_cast<int32_t>(m.param1), static_cast<int32_t>(m.param2));
        }
        m.handled = 1;
        return 0;
    case kPaletteEventDocumentSwitched:
        documentSwitched(static_cast<uint32_t>(m.param1), arrangement());
        return 0;
    case kPaletteEventResized:
        if (int32_t dx = 0, dy = 0; sizeDelta(m, &dx, &dy)) {
            if (auto* single = dynamic_cast<SinglePagesPane*>(this)) single->commitLabelEdit();
            moveItems(dx, dy);
        }
        m.handled = 0;
        return 0;
    case kPaletteEventRefit:
    case kPaletteEventRefitToo:
        if (m.param1) {
            // The pane fits the window's content: its right edge to the list's, its
            // bottom to the status line's (nothing vertically without a height).
            const auto* content = reinterpret_cast<const IntRect*>(m.param1);
            IntRect list{}, status{};
            DlgGetItemRect(kItemMasterList, &list);
            DlgGetItemRect(kItemStatus, &status);
            const int32_t dy = content->bottom > content->top ? content->bottom - status.bottom : 0;
            moveItems(content->right - list.right, dy);
        }
        m.handled = 0;
        return 0;
    case kPaletteEventListNotice:
        listEvent(static_cast<int32_t>(m.param1), static_cast<int32_t>(m.param2 & 0xFFFF), static_cast<int32_t>(m.param2 >> 16));
        m.handled = 1;
        return 0;
    case kPaletteEventPopup:
        // Every pane of the palette hears the request; only the one it shows answers.
        if (m.param1 == 1 && currentDocument() && shownPane() == this) {
            const SysPoint at = m.param2 ? *reinterpret_cast<const SysPoint*>(m.param2) : SysPoint{0, 0};
            const int16_t page = pageSelection ? pageSelection->firstSelected() : -1;
            showMasterPopup(at, page, m.row);
        }
        return 0;
    case kPaletteEventEndEdit:
    case 31:
        if (m.item == kItemNameEdit) endNameEdit();
        if (m.item == kItemLabelEdit)
            if (auto* single = dynamic_cast<SinglePagesPane*>(this)) single->commitLabelEdit();
        m.handled = 1;
        return 0;
    case kPaletteEventRefreshItems:
        // The dialog manager draws every item from its value: forgetting the edited row is
        // what is left to do.
        editedRow = -1;
        m.handled = 1;
        return 0;
    case kDlgEventWindowRaised:
        m.handled = 1;
        return 0;
    case kPaletteEventCommitLabel:
        endNameEdit();
        if (auto* single = dynamic_cast<SinglePagesPane*>(this)) single->commitLabelEdit();
        return 0;
    default:
        return 0;
    }
}

bool PageLayoutPane::hitTestMasterList(SysPoint point, int32_t* target, bool* between) const {
    IntRect list{};
    *target = -1;
    *between = true;
    if (!DlgGetItemRect(kItemMasterList, &list) || point.x < list.left || point.x >= list.right || point.y < list.top ||
        point.y >= list.bottom)
        return false;
    const bool ontoRows = (appPreferenceByte(kPrefDropOntoPagesByte) & kPrefDropOntoPagesBit) != 0;
    const int32_t tolerance = ontoRows ? 2 : kMasterRowHeight / 4 + 2;
    const int32_t rows = DlgListRowCount(kItemMasterList);
    const int32_t row = (point.y - list.top) / kMasterRowHeight;
    if (row >= rows) {
        *target = rows;
        return true;
    }
    const int32_t offset = (point.y - list.top) % kMasterRowHeight;
    if (ontoRows && offset >= tolerance && offset < kMasterRowHeight - tolerance) {
        *target = row;
        *between = false;
    } else {
        // Rows that are no targets count as the place before the nearer edge.
        *target = offset < kMasterRowHeight / 2 ? row : row + 1;
    }
    return true;
}

void PageLayoutPane::showMasterInView(int32_t row) {
    DocumentRecord* layout = currentDocument();
    const int32_t master = spreadOfMasterRow(row);
    LayoutView* view = layout ? layout->layoutView : nullptr;
    if (!view || master < 0 || (view->showsMasterPages() && view->masterPage == master)) return;
    switchingView_ = true;
    const int16_t refused = showMasterPage(*view, master, true);
    switchingView_ = false;
    if (refused != 0) return;
    state_ |= kPaneMasterView;
    // The mark moves to the row of the master shown.
    for (int32_t r = 0; r < DlgListRowCount(kItemMasterList); ++r) updateMasterRows(r);
}

void PageLayoutPane::listEvent(int32_t code, int32_t row, int32_t column) {
    switch (code) {
    case kListSelectionChanged:
        masters_.clearRows(-1);
        for (int32_t r : DlgListSelectedRows(kItemMasterList)) masters_.selectRow(r);
        updateControls();
        break;
    case kListCellClick:
        clearSelectedPages();
        if (column == 0) showMasterInView(row);
        else if (row != editedRow) beginNameEdit(row);
        break;
    case kListRowPress:
        if (DocumentRecord* layout = currentDocument(); layout && mastersEditable(*layout)) {
            if (row >= DlgListRowCount(kItemMasterList)) {
                // Below the rows: editing ends and nothing stays selected.
                endNameEdit();
                DlgListSelectRow(kItemMasterList, -1);
                masters_.clearRows(-1);
            } else if (EventModifierByte() & kModifierDialogDrop) {
                // With the dialog modifier the row's master goes to the selected pages, or
                // else to the selected masters when the row is not among them.
                const int32_t master = spreadOfMasterRow(row);
                std::vector<int16_t> pages;
                bool contiguous = false;
                if (pageSelection) pageSelection->collect(&pages, &contiguous);
                if (!pages.empty() && master >= 0) {
                    if (applyMasterToPages(*layout, std::vector<int32_t>(pages.begin(), pages.end()), master) == 0) {
                        if (layout->layoutView) layout->layoutView->documentRefresh();
                        refreshPalettePane3();
                    }
                } else if (master >= 0 && masters_.selectedCount() > 0 && !masters_.isRowSelected(row)) {
                    applyMasterToMasters(master);
                }
            } else {
                trackListDrag(row);
                // The pages give way to the rows the drag chose.
                clearSelectedPages();
            }
            updateControls();
        }
        break;
    default:
        break;
    }
}

void PageLayoutPane::trackListDrag(int32_t sourceRow) {
    DocumentRecord* layout = currentDocument();
    if (!layout) return;
    std::vector<int32_t> rows = DlgListSelectedRows(kItemMasterList);
    if (std::find(rows.begin(), rows.end(), sourceRow) == rows.end()) {
        DlgListSelectRow(kItemMasterList, sourceRow);
        rows = {sourceRow};
    }
    SysPoint last = pagesPaletteMouse();
    int32_t steps = 0;
    constexpr int32_t kDragStartSteps = 6;
    constexpr int32_t kRowFeedbackSize = 16;
    const int32_t source = spreadOfMasterRow(sourceRow);
    // Where rows may be targets, the row under the point is selected in place of the
    // dragged ones while the point stays on it; off it, the dragged rows are selected again.
    const bool ontoRows = (appPreferenceByte(kPrefDropOntoPagesByte) & kPrefDropOntoPagesBit) != 0;
    int32_t previousTarget = -1;
    const auto leaveTargetRow = [&] {
        if (previousTarget < 0) return;
        DlgListSetRowSelected(kItemMasterList, previousTarget, false);
        for (int32_t row : rows) DlgListSetRowSelected(kItemMasterList, row, true);
        previousTarget = -1;
    };
    state_ |= kPaneListDrag;
    {
        // Over the page area one dragged master shows where it would go there.
        std::unique_ptr<MasterDropTracker> inArea;
        while (MouseStillDown()) {
            last = pagesPaletteMouse();
            if (++steps < kDragStartSteps) continue;
            const bool overArea = area_ && rows.size() == 1 && last.x >= area_->rect().left && last.x < area_->rect().right &&
                                  last.y >= area_->rect().top && last.y < area_->rect().bottom;
            int32_t hover = -1;
            bool hoverBetween = true;
            if (ontoRows && !overArea && hitTestMasterList(last, &hover, &hoverBetween) && !hoverBetween &&
                hover != sourceRow) {
                if (hover != previousTarget) {
                    DlgListSelectRow(kItemMasterList, hover);
                    previousTarget = hover;
                }
            } else {
                leaveTargetRow();
            }
            trackListFeedback(last, kRowFeedbackSize, !overArea);
            if (overArea && !inArea) inArea = enterPageArea(*area_, static_cast<int16_t>(source), last);
            else if (overArea) inArea->trackPageDrag(last);
            else if (inArea) inArea->leaveArea();
        }
        trackListFeedback(last, kRowFeedbackSize, false);
    }
    state_ &= ~static_cast<uint32_t>(kPaneListDrag);
    // A press that never became a drag selects just its row.
    if (steps < kDragStartSteps) {
        DlgListSelectRow(kItemMasterList, sourceRow);
        return;
    }
    if (area_ && rows.size() == 1 && last.x >= area_->rect().left && last.x < area_->rect().right &&
        last.y >= area_->rect().top && last.y < area_->rect().bottom) {
        PageDrag drag;
        drag.master = static_cast<int16_t>(source);
        drag.ontoPages = true;
        // Onto a page the master is applied; beside one or between spreads a page with
        // it is inserted (or, with the dialog modifier, the insert-pages dialog opens).
        PageDrop drop;
        if (area_->resolvePageDrop(last, drag, &drop) &&
            dropMaster(*area_, drop, drag.master, (EventModifierByte() & kModifierDialogDrop) != 0) == 0 && drop.applies)
            DlgListSelectRow(kItemMasterList, -1);
        return;
    }
    int32_t target = -1;
    bool between = true;
    if (!hitTestMasterList(last, &target, &between)) {
        // No target: the row last targeted is deselected, the dragged rows stay selected.
        leaveTargetRow();
        return;
    }
    if (between) {
        leaveTargetRow();
        // Every run of the selected rows moves there; they stay selected in their new places.
        std::vector<int32_t> positions;
        for (int32_t row : rows) positions.push_back(row + 1);
        if (moveMasterRows(*layout, positions, target + 1)) {
            const auto above = std::count_if(rows.begin(), rows.end(), [&](int32_t row) { return row < target; });
            const int32_t first = target - static_cast<int32_t>(above);
            updateMasterRows(-1);
            // The master selection goes with the rows to their new places.
            masters_.clearRows(-1);
            for (size_t i = 0; i < rows.size(); ++i) {
                DlgListSetRowSelected(kItemMasterList, first + static_cast<int32_t>(i), true);
                masters_.selectRow(first + static_cast<int32_t>(i));
            }
        } else {
            DlgListSelectRow(kItemMasterList, -1);
        }
    } else if (target != sourceRow) {
        // Onto a row: the selection moves there, and its master is based on the dragged one.
        DlgListSelectRow(kItemMasterList, target);
        masters_.clearRows(-1);
        masters_.selectRow(target);
        applyMasterToMasters(source);
        DlgListSelectRow(kItemMasterList, target);
    }
}

void PageLayoutPane::clearSelectedPages() {
    if (!pageSelection || pageSelection->count() == 0) return;
    pageSelection->clearAll();
    if (area_) redrawPageArea(*area_);
}

bool PageLayoutPane::overMasterList(SysPoint point) const {
    IntRect list{};
    return DlgGetItemRect(kItemMasterList, &list) && point.x >= list.left && point.x < list.right && point.y >= list.top &&
           point.y < list.bottom;
}

void PageLayoutPane::trackBlankPageDrag(SysPoint point, bool done, bool* cleared, bool pages) {
    // The feedback square is centred on the point.
    constexpr int32_t kBlankFeedbackSize = 18;
    // The list's and the page selection go at the drag's first move, wherever it is.
    if (!done && !*cleared && (!pages || overMasterList(point))) {
        *cleared = true;
        DlgListSelectRow(kItemMasterList, -1);
        masters_.clearRows(-1);
        if (!pages) clearSelectedPages();
    }
    trackListFeedback(point, kBlankFeedbackSize, !done);
}

int32_t PageLayoutPane::applyMasterToMasters(int32_t master) {
    DocumentRecord* layout = currentDocument();
    if (!layout) return 0;
    std::vector<int32_t> targets;
    for (int32_t row = 0; row < masters_.rowCount(); ++row) {
        const int32_t target = masters_.isRowSelected(row) ? spreadOfMasterRow(row) : -1;
        if (target < 0 || target == master) continue;
        // Any answer but the first stops.
        if (!confirmRebase(*layout, master, target)) return 0;
        targets.push_back(target);
    }
    if (targets.empty()) return 0;
    if (LayoutView* view = layout->layoutView; view && view->showsMasterPages())
        if (showMasterPage(*view, 0, true) != 0) return 0;
    // A failure part of the way keeps the masters already based (one undo step undoes
    // them), so the rows and views follow those all the same.
    const int32_t changed = rebaseMasters(*layout, master, targets);
    if (changed > 0) {
        updateMasterRows(-1);
        if (layout->layoutView) layout->layoutView->documentRefresh();
        refreshPalettePane3();
    }
    return changed;
}

void PageLayoutPane::drawListFeedback(const IntRect& rect) {
    IntRect list{};
    if (DlgGetItemRect(kItemMasterList, &list)) invertPaletteFrames({rect}, list);
}

void PageLayoutPane::trackListFeedback(SysPoint point, int32_t size, bool show) {
    const bool over = show && overMasterList(point);
    const IntRect next{static_cast<int16_t>(point.x - size / 2), static_cast<int16_t>(point.y - size / 2),
                       static_cast<int16_t>(point.x - size / 2 + size), static_cast<int16_t>(point.y - size / 2 + size)};
    const bool same = next.left == listFeedback_.left && next.top == listFeedback_.top && next.right == listFeedback_.right &&
                      next.bottom == listFeedback_.bottom;
    if (listFeedbackShown_ && (!over || !same)) {
        drawListFeedback(listFeedback_);
        listFeedbackShown_ = false;
    }
    if (over && !listFeedbackShown_) {
        listFeedback_ = next;
        drawListFeedback(next);
        listFeedbackShown_ = true;
    }
}

bool PageLayoutPane::dropBlankMaster(SysPoint point, int16_t blank) {
    DocumentRecord* layout = currentDocument();
    int32_t target = -1;
    bool between = true;
    if (!layout || !hitTestMasterList(point, &target, &between)) return false;
    if (!between) {
        // Onto a row (rows are targets only with the preference): the row is selected and
        // its master becomes a blank one of the dropped kind.
        if (target >= DlgListRowCount(kItemMasterList)) return false;
        if (pageSelection) pageSelection->clearAll();
        DlgListSelectRow(kItemMasterList, target);
        masters_.clearRows(-1);
        masters_.selectRow(target);
        const bool applied = applyMasterToMasters(blank) > 0;
        DlgListSelectRow(kItemMasterList, target);
        return applied;
    }
    // Between rows only while the layout may take another master spread.
    if (layout->settings.masterSpreadCount > kMasterSpreadLimit) return false;
    if (pageSelection) pageSelection->clearAll();
    if (insertMasterFromPalette(blank, target + 1, false) != 0) return false;
    DlgListSelectRow(kItemMasterList, target);
    masters_.clearRows(-1);
    masters_.selectRow(target);
    refreshPalettePane3();
    return true;
}

int16_t PageLayoutPane::insertMasterFromPalette(int32_t source, int32_t position, bool keepSelection) {
    DocumentRecord* layout = currentDocument();
    if (!layout || layout->settings.masterSpreadCount > kMasterSpreadLimit) return kMasterErrBadLayout;
    std::vector<int32_t> kept;
    if (keepSelection)
        for (int32_t row = 0; row < masters_.rowCount(); ++row)
            if (masters_.isRowSelected(row)) kept.push_back(row);
    if (const int16_t err = insertMasterSpread(*layout, source, position)) return err;
    // The rows moved: a name being edited no longer stands on its row.
    masters_.clearRows(-1);
    editedRow = -1;
    DlgShowItem(kItemNameEdit, false);
    updateMasterRows(-1);
    DlgListSelectRow(kItemMasterList, -1);
    for (int32_t row : kept) {
        const int32_t now = row >= position - 1 ? row + 1 : row;
        DlgListSetRowSelected(kItemMasterList, now, true);
        masters_.selectRow(now);
    }
    return 0;
}

int32_t PageLayoutPane::spreadOfMasterRow(int32_t row) const {
    DocumentRecord* layout = currentDocument();
    if (!layout || layout->settings.masterSpreadCount < 3) return -1;
    return masterAtListPosition(*layout, row + 1);
}

void PageLayoutPane::beginNameEdit(int32_t row) {
    DocumentRecord* layout = currentDocument();
    if (!layout || layoutListenersBusy(*layout) || row < 0) return;
    endNameEdit();
    editedRow = static_cast<int16_t>(row);
    DlgSetItemText(kItemNameEdit, masterName(*layout, spreadOfMasterRow(row)));
    DlgShowItem(kItemNameEdit, true);
    DlgSetFocusItem(kItemNameEdit);
}

void PageLayoutPane::endNameEdit() {
    if (editedRow < 0) return;
    const int32_t row = editedRow;
    editedRow = -1;
    DocumentRecord* layout = currentDocument();
    const int32_t master = spreadOfMasterRow(row);
    if (layout && master > 0 && renameMaster(*layout, master, DlgGetItemText(kItemNameEdit))) updateMasterRows(row);
    DlgShowItem(kItemNameEdit, false);
}

void PageLayoutPane::buildMasterPopup(int32_t row) {
    DocumentRecord* layout = currentDocument();
    if (!popup_) popup_ = MenuNew();
    MenuClear(popup_);
    const bool busy = !layout || layoutListenersBusy(*layout);
    // The entries that change masters also wait for a layout that may change.
    const bool locked = !layout || !mastersEditable(*layout);
    const std::string name = layout && row >= 0 ? masterName(*layout, spreadOfMasterRow(row)) : InterfaceStringText(394);
    const bool masterView = layout && layout->layoutView && layout->layoutView->showsMasterPages();
    struct Entry { std::string text; bool enabled; };
    const Entry entries[] = {
        {InterfaceStringText(612), !locked},
        {InterfaceStringText(613), (state_ & kPaneFacingIcon) && !locked},
        {"-", false},
        {InterfaceStringText(392) + name, row >= 0 && !locked},
        {InterfaceStringText(393) + name, row >= 0 && !locked},
        {"-", false},
        {InterfaceStringText(arrangement() == 1 ? 621 : 614), masterView && !busy},
        {"-", false},
    };
    for (const Entry& e : entries) {
        const int32_t item = MenuAppendItem(popup_, e.text);
        if (e.text == "-") MenuSetItemStyle(popup_, item, kMenuItemSeparator | kMenuItemDisabled);
        else MenuEnableCommand(popup_, item, e.enabled);
    }
    // The page commands of the target follow as entries 8 and up.
    if (target_) {
        HMENU pages = MenuNew();
        target_->buildPageMenu(pages);
        for (int32_t i = 1; i <= MenuCount(pages); ++i) {
            std::string text;
            MenuGetItemText(pages, i, &text);
            const int32_t item = MenuAppendItem(popup_, text);
            MenuSetItemStyle(popup_, item, MenuGetItemStyle(pages, i));
        }
        MenuDispose(pages);
    }
}

int32_t PageLayoutPane::masterPopupCommand(int32_t entry) {
    DocumentRecord* layout = currentDocument();
    if (!layout) return 1;
    const int32_t users = std::max(layout->settings.masterSpreadCount - 2, 0);
    const int32_t row = popupValue;
    if (entry >= kPopupNewOnePage && entry <= kPopupDelete && !mastersEditable(*layout)) return 1;
    int32_t err = 0;
    switch (entry) {
    case kPopupNewOnePage:
    case kPopupNewFacing:
        if (layout->settings.masterSpreadCount > kMasterSpreadLimit) return 1;
        err = insertMasterFromPalette(entry == kPopupNewOnePage ? kBlankOnePageMaster : kBlankFacingMaster,
                                      row >= 0 ? row + 2 : users + 1, false);
        break;
    case kPopupDuplicate:
        if (row < 0 || layout->settings.masterSpreadCount > kMasterSpreadLimit) return 1;
        err = insertMasterFromPalette(spreadOfMasterRow(row), row + 2, false);
        break;
    case kPopupDelete:
        if (row < 0) return 1;
        return deleteMasters({spreadOfMasterRow(row)}, false);
    case kPopupMasterView:
        chooseCommand(kCommandSectionDialog);
        return 0;
    default:
        if (entry >= kPopupPageCommands && target_) return target_->runPageCommand(entry - kPopupPageCommands + 1);
        return 1;
    }
    updateMasterRows(-1);
    updateControls();
    return err;
}

int16_t PageLayoutPane::deleteMasters(const std::vector<int32_t>& masters, bool stopOnRefusal) {
    DocumentRecord* layout = currentDocument();
    if (!layout || masters.empty() || !mastersEditable(*layout)) return 1;
    // Every used master is asked about first.
    for (int32_t master : masters)
        if (master < 0 || !confirmMasterDeletion(*layout, master)) return 1;
    // The views that show one of them go back to their pages before anything changes; one
    // that cannot stops it all, or is left to the deletion, which takes every view off a
    // master that goes.
    std::vector<LayoutView*> shown;
    for (LayoutView* view : viewRegistry().views())
        if (view->documentId() == layout->documentId && view->showsMasterPages() &&
            std::find(masters.begin(), masters.end(), view->masterPage) != masters.end())
            shown.push_back(view);
    for (LayoutView* view : shown)
        if (showMasterPage(*view, 0, stopOnRefusal) != 0 && stopOnRefusal) return 1;
    editedRow = -1;
    int16_t err = 0;
    // Views that had to switch ask for the text to be composed again at the end.
    if (deleteMasterSpreads(*layout, masters, &err, !shown.empty()) > 0) {
        if (layout->layoutView) layout->layoutView->documentRefresh();
        refreshPalettePane3();
    }
    updateMasterRows(-1);
    updateControls();
    return err;
}

void PageLayoutPane::deleteSelectedMasters() {
    std::vector<int32_t> masters;
    for (int32_t row : DlgListSelectedRows(kItemMasterList)) masters.push_back(spreadOfMasterRow(row));
    deleteMasters(masters);
}

void PageLayoutPane::deletePagesButton() {
    if (pageSelection) pageSelection->deleteSelected();
}

void PageLayoutPane::duplicateMasterButton() {
    const std::vector<int32_t> rows = DlgListSelectedRows(kItemMasterList);
    DocumentRecord* layout = currentDocument();
    if (layout && !rows.empty() && mastersEditable(*layout) && layout->settings.masterSpreadCount <= kMasterSpreadLimit) {
        const int32_t master = spreadOfMasterRow(rows.front());
        if (master > 0 && insertMasterFromPalette(master, rows.front() + 2, false) == 0)
            DlgListSelectRow(kItemMasterList, rows.front() + 1);
    }
    updateControls();
}

int32_t PageLayoutPane::showMasterPopup(SysPoint at, int32_t page, int32_t row) {
    DocumentRecord* layout = currentDocument();
    if (!layout) return 0;
    if (row == kPopupSelectedRow) {
        const std::vector<int32_t> rows = DlgListSelectedRows(kItemMasterList);
        row = rows.empty() ? -1 : rows.front();
    }
    popupValue = row >= 0 && row < DlgListRowCount(kItemMasterList) ? row : -1;
    if (arrangement() == 1) target_ = std::make_unique<SinglePagesCommandTarget>(layout->layoutView, page, pageSelection);
    else target_ = std::make_unique<PageCommandTarget>(layout->layoutView, page, pageSelection);
    buildMasterPopup(popupValue);
    const int32_t item = MenuPopUp(popup_, at);
    return item > 0 ? masterPopupCommand(item - 1) : 0;
}

void SinglePagesPane::buildMasterPopup(int32_t row) { PageLayoutPane::buildMasterPopup(row); }

int32_t SinglePagesPane::masterPopupCommand(int32_t entry) { return PageLayoutPane::masterPopupCommand(entry); }

void SinglePagesPane::beginLabelEdit(int32_t page) {
    DocumentRecord* layout = currentDocument();
    if (!layout) return;
    if (editedPage_ >= 0 && editedPage_ != page) commitLabelEdit();
    editedPage_ = page;
    char label[kPageTextSize] = {};
    pageLabelText(*layout, page + 1, label, false);
    DlgSetItemText(kItemLabelEdit, label);
    DlgShowItem(kItemLabelEdit, true);
    DlgSetFocusItem(kItemLabelEdit);
    DlgSelectItemText(kItemLabelEdit, 0, -1);
}

int32_t SinglePagesPane::commitLabelEdit() {
    DocumentRecord* layout = currentDocument();
    if (editedPage_ < 0 || !layout) return 0;
    const int32_t page = editedPage_;
    editedPage_ = -1;
    const std::string text = DlgGetItemText(kItemLabelEdit);
    const int32_t err = setPageLabel(*layout, page + 1, text.c_str());
    if (err != 0 && lastErrorSecondary() != 0) ShowErrorMessage(lastErrorSecondary());
    DlgShowItem(kItemLabelEdit, false);
    refreshPalettePane3();
    return err;
}

void PageLayoutPane::paneNotice(const PaneNotice& notice, intptr_t argument) {
    switch (notice.kind) {
    case kNoticeSelectMasterRow:
        updateMasterRows(-1);
        if (notice.value1 >= 0) DlgListSelectRow(kItemMasterList, notice.value1);
        updateControls();
        break;
    case kNoticePageAreaClick:
        modifierFlag = static_cast<uint8_t>(notice.value1);
        DlgListSelectRow(kItemMasterList, -1);
        masters_.clearRows(-1);
        updateControls();
        break;
    case kNoticeRenameMaster:
        if (notice.value1 >= 0) {
            editedRow = notice.value1;
            endNameEdit();
        }
        break;
    case kNoticeMinimumSize:
        if (auto* size = reinterpret_cast<int32_t*>(notice.argument))
            size[1] = std::max<int32_t>(size[1], paletteMinimumHeight);
        break;
    default:
        break;
    }
}

void PageLayoutPane::computeControlFlags(uint32_t* word) {
    *word &= ~static_cast<uint32_t>(kPaneDuplicateAllowed | kPaneDeleteAllowed | kPaneHasWindow | kPaneOnePageIcon |
                                    kPaneFacingIcon | kPaneShowsLayout | kPanePageDialog);
    DocumentRecord* layout = currentDocument();
    if (!layout) return;
    const bool hasWindow = layout->layoutView != nullptr;
    if (hasWindow && layout->documentIndex != layoutIndex_) {
        // Another layout: its rows are written afresh at this update.
        masters_.resetRows();
        state_ &= ~static_cast<uint32_t>(kPaneHasWindow);
        rebuildRows_ = true;
        layoutIndex_ = static_cast<int16_t>(layout->documentIndex);
    }
    const int32_t selectedPages = pageSelection ? pageSelection->count() : 0;
    const int32_t pages = documentPageCount(*layout);
    const int32_t rows = static_cast<int32_t>(DlgListSelectedRows(kItemMasterList).size());
    if (rows == 1 && layout->settings.masterSpreadCount <= kMasterSpreadLimit) *word |= kPaneDuplicateAllowed;
    if (rows > 0 || (selectedPages > 0 && selectedPages < pages)) *word |= kPaneDeleteAllowed;
    const bool busy = layoutListenersBusy(*layout);
    if (!mastersEditable(*layout)) *word &= ~static_cast<uint32_t>(kPaneDuplicateAllowed | kPaneDeleteAllowed);
    if (!hasWindow) return;
    const bool masterView = layout->layoutView->showsMasterPages();
    *word |= kPaneShowsLayout;
    if (!layout->standaloneView) *word |= kPaneHasWindow;
    if (!busy) *word |= kPaneOnePageIcon;
    if (!busy && (layout->settings.layoutFlags & kFacingPagesFlag)) *word |= kPaneFacingIcon;
    if (selectedPages == 1 && !masterView && !pagesLocked(*layout)) *word |= kPanePageDialog;
}

std::string PageLayoutPane::statusText() {
    DocumentRecord* layout = currentDocument();
    if (!layout) return {};
    const int32_t selected = pageSelection ? pageSelection->count() : 0;
    if (selected == 1) {
        char number[kPageTextSize] = {};
        const int32_t page = pageSelection->firstSelected() + 1;
        // A layout of the labelled kind shows the page's label alone.
        if (layoutHasPageLabels(*layout)) {
            pageLabelText(*layout, page, number, false);
            return number;
        }
        if (modifierFlag) std::snprintf(number, sizeof number, "%d", page);
        else formatPageNumber(*layout, page, number);
        std::string text = InterfaceStringText(312) + number;
        PageCellInfo info{};
        if (area_ && area_->pageInfo(page, &info) && info.marked) text += '*';
        return text;
    }
    const int32_t pages = documentPageCount(*layout);
    std::string text = InterfaceStringText(pages == 1 ? kStatusOnePageText : kStatusPagesText);
    const size_t at = text.find("^0");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(pages));
    return text;
}

void PageLayoutPane::updateControls() {
    uint32_t word = state_;
    computeControlFlags(&word);
    const bool first = (state_ & kPaneFirstUpdate) != 0;
    const std::pair<int16_t, uint32_t> buttons[] = {
        {kItemDuplicate, kPaneDuplicateAllowed}, {kItemDelete, kPaneDeleteAllowed}, {kItemPageDialog, kPanePageDialog}};
    for (const auto& [item, bit] : buttons)
        if (first || ((word ^ state_) & bit)) DlgSetItemState(item, (word & bit) ? kItemEnabled : kItemDisabled);
    // The buttons' help texts, given at the first update.
    if (first)
        for (const auto& [item, help] : {std::pair<int16_t, int32_t>{kItemDuplicate, kHelpDuplicate},
                                         {kItemDelete, kHelpDelete}, {kItemPageDialog, kHelpPageDialog}})
            DlgSetItemHelp(item, help);
    if (word & kPaneShowsLayout) DlgSetItemText(kItemStatus, statusText());
    else DlgSetItemText(kItemStatus, "");
    // The name edit lies over a row only while that row's name is edited.
    if (first || editedRow < 0) DlgShowItem(kItemNameEdit, false);
    // The blank-page icons are painted again when whether they may be dragged changed.
    if ((word ^ state_) & (kPaneOnePageIcon | kPaneFacingIcon)) invalidatePaletteWindow();
    if (first || rebuildRows_ || ((word ^ state_) & kPaneHasWindow)) updateMasterRows(-1);
    rebuildRows_ = false;
    state_ = (word & ~static_cast<uint32_t>(kPaneFirstUpdate | kPaneMasterView)) | (state_ & kPaneMasterView);
}

void PageLayoutPane::setMasterRow(int32_t row, int32_t pictureId, const std::string& name, int32_t mark) {
    HMENU picture = MenuNew();
    MenuAppendDataItem(picture, std::string(), pictureId);
    if (!DlgListSetCell(kItemMasterList, row, 0, picture)) MenuDispose(picture);
    HMENU named = MenuNew();
    const int32_t entry = MenuAppendDataItem(named, name, mark);
    if (mark) MenuSetItemStyle(named, entry, kMenuItemChecked);
    if (!DlgListSetCell(kItemMasterList, row, 1, named)) MenuDispose(named);
    DlgListSetRowText(kItemMasterList, row, name);
}

void PageLayoutPane::updateMasterRows(int32_t row) {
    DocumentRecord* layout = currentDocument();
    // A row of the master in its list position: the picture by the spread's page count,
    // the mark when the layout view shows that master.
    auto writeRow = [&](int32_t at, int32_t master) {
        const SpreadRecord* spread = master > 0 ? masterSpreadAt(*layout, master) : nullptr;
        const int32_t picture = spread && spreadPageCount(*spread) >= 2 ? kPictureTwoMaster : kPictureOneMaster;
        const LayoutView* view = layout->layoutView;
        const bool shown = master > 0 && view && view->showsMasterPages() && view->masterPage == master;
        setMasterRow(at, picture, master > 0 ? masterName(*layout, master) : std::string(), shown ? 2 : 0);
    };
    if (row >= 0) {
        if (layout && row < DlgListRowCount(kItemMasterList)) writeRow(row, masterAtListPosition(*layout, row + 1));
        return;
    }
    DlgListClear(kItemMasterList);
    // No rows for a layout without a window.
    if (layout && layout->layoutView) {
        for (int32_t position = 1; position <= layout->settings.masterSpreadCount - 2; ++position) {
            int32_t at = 0;
            DlgListAddRow(kItemMasterList, kDlgRowEnd, &at);
            writeRow(at, masterAtListPosition(*layout, position));
        }
    }
    masters_.resetRows();
}

void PageLayoutPane::documentSwitched(uint32_t flags, int32_t paneArrangement) {
    if (!(flags & 0x5)) return;
    DocumentRecord* layout = currentDocument();
    if (layout && area_ && layoutPageArrangement(static_cast<uint32_t>(layout->settings.fileTypeCode)) == paneArrangement &&
        layout->documentIndex != layoutIndex_) {
        // Another layout in the area: its selection starts empty and its rows in range.
        if (pageSelection) pageSelection->clearAll();
        area_->clampScroll();
    }
    LayoutView* view = layout ? layout->layoutView : nullptr;
    // The page a view shows: its master page in master mode, else its scrolled-to page.
    const int32_t shownPage = !view ? -1 : view->showsMasterPages() ? -view->masterPage : view->scrollPage();
    if (flags & kSwitchedView) {
        editedRow = -1;
        const bool masterView = view && view->showsMasterPages();
        if (masterView || (state_ & kPaneMasterView)) {
            // The mark moves with the master shown; a switch the pane made itself has
            // written its rows already.
            if (!switchingView_) updateMasterRows(-1);
            state_ = masterView ? state_ | kPaneMasterView : state_ & ~static_cast<uint32_t>(kPaneMasterView);
            shownPage_ = shownPage;
            updateControls();
            return;
        }
    } else if ((state_ & kPaneMasterView) && shownPage != shownPage_) {
        state_ &= ~static_cast<uint32_t>(kPaneMasterView);
        updateMasterRows(-1);
    }
    updateControls();
}

void PageLayoutPane::updateMinimumHeight() {
    IntRect list{}, area{}, status{};
    DlgGetItemRect(kItemMasterList, &list);
    DlgGetItemRect(kItemPageArea, &area);
    DlgGetItemRect(kItemStatus, &status);
    const int32_t gaps = (area.top - list.bottom) + (status.top - area.bottom);
    const int32_t need = list.top + masterListHeight + kPageAreaMinimumHeight + (status.bottom - status.top) + gaps;
    paletteMinimumHeight = static_cast<int16_t>(std::clamp<int32_t>(need, kPaletteMinimumHeight, INT16_MAX));
}

int32_t PageLayoutPane::splitterEvent(int32_t kind, int32_t amount, int32_t* low, int32_t* high) {
    IntRect list{}, area{}, splitter{};
    DlgGetItemRect(kItemMasterList, &list);
    DlgGetItemRect(kItemPageArea, &area);
    DlgGetItemRect(kItemSplitter, &splitter);
    constexpr int32_t kLeastRows = 3;
    const int32_t top = list.top + kLeastRows * kMasterRowHeight;
    const int32_t bottom = area.bottom - kPageAreaMinimumHeight;
    if (kind == 2) {
        if (low) *low = top;
        if (high) *high = bottom;
        return 0;
    }
    if (kind != 3) return 0;
    // Whole rows, cut towards zero, within the range.
    int32_t moved = amount / kMasterRowHeight * kMasterRowHeight;
    while (moved < 0 && list.bottom + moved < top) moved += kMasterRowHeight;
    while (moved > 0 && area.top + moved > bottom) moved -= kMasterRowHeight;
    if (moved == 0) return 0;
    masterListHeight = static_cast<int16_t>(masterListHeight + moved);
    list.bottom = static_cast<int16_t>(list.bottom + moved);
    splitter.top = static_cast<int16_t>(splitter.top + moved);
    splitter.bottom = static_cast<int16_t>(splitter.bottom + moved);
    area.top = static_cast<int16_t>(area.top + moved);
    DlgSetItemRect(kItemMasterList, list);
    DlgSetItemRect(kItemSplitter, splitter);
    DlgSetItemRect(kItemPageArea, area);
    if (area_) area_->setRect(area);
    updateMinimumHeight();
    return moved;
}

int32_t layoutPageArrangement(uint32_t kindCode) {
    const LayoutTypeRecord* record = PresetFind(kindCode);
    if (!record) record = PresetFind(kDefaultLayoutKind);
    if (!record) return 0;
    int32_t word = 0;
    std::memcpy(&word, record->further, sizeof word);
    return word;
}

int32_t choosePalettePane(PagesPalette*, int16_t flag) {
    if (flag != 0 || !pagesPaletteDialog || !pagesPaletteObject) return 0;
    DlgPaneScope scope(pagesPaletteObject);
    DocumentRecord* layout = currentDocument();
    int32_t want = 0;
    if (layout && layout->documentIndex >= 0)
        want = layoutPageArrangement(static_cast<uint32_t>(layout->settings.fileTypeCode)) == 1 ? 2 : 1;
    if (DlgGetPane(kPaletteItemPanes) != want) DlgSetPane(kPaletteItemPanes, want);
    return 0;
}

namespace {

// Closes the palette's window, telling it first that it is hidden.
void closePagesPalette() {
    if (!pagesPaletteDialog) return;
    DialogRecord* dialog = pagesPaletteDialog;
    {
        DialogRecord* previous = DlgSetCurrent(dialog);
        WindowMessage hidden{};
        hidden.code = kPaletteEventHidden;
        if (pagesPaletteObject) pagesPaletteObject->eventFunction(hidden);
        DlgRestoreCurrent(previous);
    }
    DlgClose(dialog);
}

}  // namespace

PaletteRegistration pagesPaletteRegistration() {
    // Registered once with the palette manager, which shows and hides it from then on.
    static const PaletteRegistration registration = PaletteRegister(PaletteCallbacks{
        [] {
            if (!pagesPaletteDialog) DlgOpenModeless(new PagesPalette);
            return pagesPaletteDialog != nullptr;
        },
        closePagesPalette,
        [] { return pagesPaletteDialog != nullptr; },
        [] { return pagesPaletteDialog; },
        // Closed by its window, it stays closed at the next start, as by its command.
        [] { hidePagesPalette(); },
    });
    return registration;
}

int32_t showPagesPalette() {
    setOpenBit(true);
    return PaletteShow(pagesPaletteRegistration(), true);
}

int32_t hidePagesPalette() {
    try {
        setOpenBit(false);
        PaletteShow(pagesPaletteRegistration(), false);
        return 0;
    } catch (...) {
        return 1;
    }
}

bool pagesPaletteShown() { return PaletteIsShown(pagesPaletteRegistration()); }

SysPoint pagesPaletteMouse() { return MouseInWindow(pagesPaletteDialog ? DialogWindowOf(pagesPaletteDialog) : 0); }

void sendPagesPaletteNotice(PagesPalette*, const PaneNotice& notice, intptr_t argument) {
    PalettePane* pane = shownPane();
    if (!pane) return;
    DlgPaneScope scope(pane);
    pane->paneNotice(notice, argument);
}

bool notifyPagesPalette(const PaneNotice& notice) {
    if (!pagesPaletteObject || !pagesPaletteDialog) return false;
    sendPagesPaletteNotice(pagesPaletteObject, notice, 0);
    return true;
}

bool notifyPagesPaletteValue(intptr_t argument, int16_t value) {
    return notifyPagesPalette(PaneNotice{kNoticeRenameMaster, value, 0, argument});
}

void refreshPalettePane3() {
    if (!pagesPaletteDialog || !shownPane()) return;
    ++gRefreshCount;
    invalidatePaletteWindow();
}

int32_t pagesPaletteRefreshCount() { return gRefreshCount; }

void pagesPaletteDocumentSwitched(uint32_t flags) {
    if (!pagesPaletteDialog) return;
    // The window chooses its pane first, then each pane follows the layout.
    DialogRecord* previous = DlgSetCurrent(pagesPaletteDialog);
    DlgSendCommand(pagesPaletteDialog, kPaletteEventDocumentSwitched, 0, static_cast<intptr_t>(flags));
    DlgRestoreCurrent(previous);
}

void installPagesPaletteSeams() { setPagesPaletteRefresher(refreshPalettePane3); }
