/*
 * Runs the row of tab buttons that sits on the palette's top edge in a modeless dialog of its own.
 * updateTabsForItem decides which tabs apply to an item, chooseTabForItem picks the one remembered
 * for that category of item, and a click goes through handleTabStripEvent to the palette's holder
 * and back into the settings. Placement works from shared fields: the window handles and
 * paletteBounds must be fresh, and layoutPaletteTabs must have set tabsWidth, before placeStrip
 * centres the window. shownOut records whether the strip is out, autoShown whether the mouse or a
 * forced call brought it out.
 */
#include "panes/palette_tab_strip.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_structure.h"
#include "items/property_record_access.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "modules/preferences_file.h"
#include "panes/item_palette.h"
#include "panes/item_pane.h"
#include "toolbox/api_error.h"
#include "toolbox/clock.h"
#include "toolbox/interface_texts.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/modal_windows.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

namespace {

// The built-in tabs in strip order: the home tab, then the tabs of layouts 6 to 15.
struct BuiltInTab {
    int16_t labelId, paneIndex, textId;
};
// The order counts: the constructor adds the tabs in it, and the buttons later take their texts
// from the row at the same position.
const BuiltInTab kBuiltInTabs[] = {
    {300, 0, 683}, {306, 6, 684}, {307, 7, 685}, {308, 8, 686}, {309, 9, 687}, {310, 10, 688},
    {311, 11, 689}, {312, 12, 690}, {314, 13, 691}, {315, 14, 692}, {316, 15, 693},
};

// How the strip's window is moved and shown: hidden (without moving), put behind the
// palette, shown (no move, no size), moved with the palette.
constexpr uint32_t kHideStrip = SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE;
constexpr uint32_t kBehindPalette = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
constexpr uint32_t kShowStrip = SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
constexpr uint32_t kFollowPalette = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING | 0x2200;
// The slide: a pixel a step, waiting a tick every other step; while sliding in, the paint
// messages waiting are handled for at most this long every other step.
constexpr int32_t kSlideSteps = 23;
constexpr uint32_t kSlidePaintMillis = 10;

int32_t widthOf(const SysRect& r) { return r.right - r.left; }
// A tab's place in the strip's dialog (tab places are small: no strip is 32,767 wide).
IntRect itemRectOf(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return IntRect{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right), static_cast<int16_t>(bottom)};
}

// Runs f with the dialog current (nothing without one).
template <class F>
void withDialog(DialogRecord* dialog, F&& f) {
    if (!dialog) return;
    DialogRecord* previous = DlgSetCurrent(dialog);
    f();
    DlgRestoreCurrent(previous);
}

// The pane bits that updateTabsForItem sets by the item.
enum : int16_t {
    kTextInsetPane = 6, kFramePane = 7, kRunaroundPane = 8, kClippingPane = 9, kCharacterPane = 10,
    kParagraphPane = 11, kLineTextPane = 12, kTabsPane = 14,
};
// The text box property record's byte 24, bit 0: the box takes no tab stops.
constexpr size_t kTabStopsByte = 24;
constexpr uint8_t kNoTabStopsBit = 0x01;

bool isLineShapeItem(const ItemObject* item) { return hasLineShape(item); }
uint16_t shapeCodeOf(const ItemObject* item) { return item->shapeCode & kShapeCodeMask; }

// Whether hook 398 is asked about the item: kinds 0, 3, 4 and 5, line shapes, groups
// whose group flag is clear (or whose members all qualify) and constrained members.
bool tabStripItemQualifies(const ItemObject* item) {
    if (!item) return false;
    if (item->kind == kItemPlain || item->kind == kItemTextBox || item->kind == kItemPictureBox ||
        item->kind == kItemLine || isLineShapeItem(item) || isConstrainedMember(item))
        return true;
    if (item->kind != kItemGroup) return false;
    if (!isFlaggedGroup(item)) return true;
    // all_of is true for an empty list, so a flagged group without members is turned down by the
    // first test. Nested groups go through the same checks by recursion.
    return !item->members.empty() &&
           std::all_of(item->members.begin(), item->members.end(), [](const ItemObject* m) { return tabStripItemQualifies(m); });
}

// The remembered pane of a category, read and written by value: the record is packed.
int16_t categoryWord(const TabStripSettings& s, TabCategory category) {
    switch (category) {
    case kCategoryTextBox: return s.textBoxes;
    case kCategoryPictureBox: return s.pictureBoxes;
    case kCategoryLine: return s.otherLines;
    case kCategoryLineTextBox: return s.lineTextBoxes;
    case kCategoryShapedBox: return s.shapedBoxes;
    default: return s.otherItems;
    }
}
void setCategoryWord(TabStripSettings& s, TabCategory category, int16_t pane) {
    switch (category) {
    case kCategoryTextBox: s.textBoxes = pane; break;
    case kCategoryPictureBox: s.pictureBoxes = pane; break;
    case kCategoryLine: s.otherLines = pane; break;
    case kCategoryLineTextBox: s.lineTextBoxes = pane; break;
    case kCategoryShapedBox: s.shapedBoxes = pane; break;
    default: s.otherItems = pane; break;
    }
}

}  // namespace

TabStripSettings defaultTabStripSettings() {
    TabStripSettings s{};
    s.stripEnabled = 1;
    return s;
}

// The order of the tests decides: a text box with a line shape gets its own category before shapes
// are compared, and a picture box stays one whatever its shape. Another item with shape code 6 is
// a shaped box, unless it is a spread or a group.
TabCategory tabCategoryOf(const ItemObject* item) {
    if (!item) return kCategoryOther;
    if (item->kind == kItemTextBox) return isLineShapeItem(item) ? kCategoryLineTextBox : kCategoryTextBox;
    if (item->kind == kItemPictureBox) return kCategoryPictureBox;
    if (shapeCodeOf(item) >= 5 && item->kind != kItemSpread && item->kind != kItemGroup) return kCategoryShapedBox;
    if (isLineShapeItem(item)) return kCategoryLine;
    return kCategoryOther;
}

PaletteTabStrip::PaletteTabStrip(DialogRecord* palette) : DialogPane(kTabStripDialog), paletteDialog(palette) {
    for (const BuiltInTab& t : kBuiltInTabs) addPaletteTab(-1, t.labelId, t.paneIndex, false, 0);
}

PaletteTabStrip::~PaletteTabStrip() {
    closeStripDialog();
    for (PaletteTab& t : tabs_)
        if (t.labelMenu) MenuDispose(t.labelMenu);
    for (HMENU& menu : homeTabMenus_)
        if (menu) MenuDispose(menu);
}

bool PaletteTabStrip::openStripDialog() {
    if (stripDialog) return true;
    return DlgOpenModeless(this, false) != nullptr && stripDialog != nullptr;
}

void PaletteTabStrip::closeStripDialog() {
    if (!stripDialog) return;
    if (hideTimer != kNoDialogTimer) DlgStopTimer(hideTimer);
    hideTimer = kNoDialogTimer;
    DlgClose(stripDialog);
    stripDialog = nullptr;
    stripWindow = 0;
}

// A label menu: one entry that carries the label's resource id.
HMENU labelMenuOf(int16_t labelId) {
    HMENU menu = MenuNew();
    MenuAppendDataItem(menu, std::string(), labelId);
    return menu;
}

void PaletteTabStrip::makeTabButton(PaletteTab& tab, const std::string& text, SysRect bounds) {
    withDialog(stripDialog, [&] {
        // An item number of 0 stands for a tab without a button; the marking and layout loops skip
        // such a tab, so a failed definition costs that button alone.
        tab.item = DlgNewItemNumber();
        if (!tab.item || !DlgDefineItem(tab.item, DlgItemKind::checkBox)) {
            tab.item = 0;
            return;
        }
        if (!tab.labelMenu) tab.labelMenu = labelMenuOf(tab.labelId);
        DlgSetItemRect(tab.item, itemRectOf(bounds.left, bounds.top, bounds.right, bounds.bottom));
        DlgShowItem(tab.item, tab.enabled);
        if (!text.empty()) DlgSetItemText(tab.item, text);
    });
}

void PaletteTabStrip::addPaletteTab(int32_t position, int16_t labelId, int16_t paneIndex, bool enabled, uint32_t owner,
                                    const std::string& text, SysRect bounds) {
    PaletteTab tab;
    tab.enabled = enabled;
    tab.labelId = labelId;
    tab.paneIndex = paneIndex;
    tab.owner = owner;
    if (stripDialog) makeTabButton(tab, text, bounds);
    const size_t at = position < 0 || static_cast<size_t>(position) > tabs_.size() ? tabs_.size() : static_cast<size_t>(position);
    // The current tab keeps being current: with current_ 3, an insertion at 2 or 3 makes it 4, one
    // at 4 leaves it.
    if (current_ >= 0 && at <= static_cast<size_t>(current_)) ++current_;
    // Insertion can move the vector's elements, so a PaletteTab pointer taken earlier, as from
    // tabOfPane, is no longer good after it.
    tabs_.insert(tabs_.begin() + static_cast<std::ptrdiff_t>(at), tab);
}

PaletteTab* PaletteTabStrip::tabOfPane(int16_t paneIndex) {
    for (PaletteTab& t : tabs_)
        if (t.paneIndex == paneIndex) return &t;
    return nullptr;
}

int16_t PaletteTabStrip::currentTabPaneIndex() const {
    return current_ >= 0 ? tabs_[static_cast<size_t>(current_)].paneIndex : kHomePane;
}

// Answers the pane that really got selected, which can differ from the one asked for. A pane
// without a tab changes nothing and is answered as it came; a disabled tab, say pane 12, gives way
// to the first tab and answers kHomePane.
int16_t PaletteTabStrip::selectTabByPane(int16_t paneIndex) {
    PaletteTab* tab = tabOfPane(paneIndex);
    if (!tab) return paneIndex;
    if (!tab->enabled) {
        tab = tabs_.empty() ? nullptr : &tabs_.front();
        paneIndex = kHomePane;
    }
    for (PaletteTab& t : tabs_) t.selected = &t == tab;
    current_ = tab ? static_cast<int32_t>(tab - tabs_.data()) : -1;
    return paneIndex;
}

int16_t PaletteTabStrip::nextPaletteTab() {
    // With no current tab the search starts at position 1, past the home tab. At the last enabled
    // tab it runs off the end and goes round to home.
    for (size_t i = current_ >= 0 ? static_cast<size_t>(current_) + 1 : 1; i < tabs_.size(); ++i)
        if (tabs_[i].enabled) return selectTabByPane(tabs_[i].paneIndex);
    return selectTabByPane(kHomePane);
}

int16_t PaletteTabStrip::previousPaletteTab() {
    const int16_t now = currentTabPaneIndex();
    for (int32_t i = current_ - 1; i >= 0; --i) {
        const PaletteTab& t = tabs_[static_cast<size_t>(i)];
        if (t.enabled && t.paneIndex != now) return selectTabByPane(t.paneIndex);
    }
    // Round to the far end. This pass includes the current tab, so a lone enabled tab selects
    // itself; -1 means that no tab is enabled.
    for (size_t i = tabs_.size(); i-- > 0;)
        if (tabs_[i].enabled) return selectTabByPane(tabs_[i].paneIndex);
    return -1;
}

uint32_t PaletteTabStrip::tabOwnerModule(int16_t paneIndex) {
    const PaletteTab* tab = paneIndex >= kFirstModulePane ? tabOfPane(paneIndex) : nullptr;
    return tab ? tab->owner : 0;
}

// Changes the flag and the button's visibility; the places stay as they were until
// layoutPaletteTabs packs the row again. A tab without a button keeps just the flag, which
// makeTabButton reads later.
void PaletteTabStrip::setTabEnabledForPane(int16_t paneIndex, bool enabled) {
    PaletteTab* tab = tabOfPane(paneIndex);
    if (!tab) return;
    tab->enabled = enabled;
    if (tab->item) withDialog(stripDialog, [&] { DlgShowItem(tab->item, enabled); });
}

int32_t PaletteTabStrip::rememberTabForItem(const ItemObject* item, int16_t paneIndex) {
    if (tabs_.empty() || current_ < 0) return 2;
    setCategoryWord(settings, tabCategoryOf(item), paneIndex);
    return 0;
}

// Works out afresh which panes apply, then compares the result with the last mask and answers
// whether it differs. A null item leaves the mask clear, so even the home tab is disabled. A
// change hides the strip, and the caller has to place it again if it is to stay out.
bool PaletteTabStrip::updateTabsForItem(const ItemObject* item, int16_t tool) {
    // One entry per pane index: module layouts run past 31, so no fixed-width word holds them.
    std::vector<bool> mask(static_cast<size_t>(std::max<int16_t>(lastPaneIndex, kLastBuiltInPane)) + 1, false);
    if (item) {
        const auto set = [&](int16_t pane) { mask[static_cast<size_t>(pane)] = true; };
        set(kHomePane);
        // Space and align for an item of its own or one whose outermost group is not
        // anchored.
        const ItemObject* top = item->parent;
        while (top && top->parent) top = top->parent;
        if (!top || top->anchorNumber == 0) set(kSpaceAlignPane);
        const bool group = item->kind == kItemGroup;
        if (item->kind == kItemTextBox) {
            set(isLineShapeItem(item) ? kLineTextPane : kTextInsetPane);
            if (!group && tool == kContentTool) {
                set(kCharacterPane);
                set(kParagraphPane);
                TextBoxPropertyRecord record{};
                const auto* box = dynamic_cast<const TextBoxItem*>(item);
                const bool noStops = box &&
                                     copyTextBoxPropertyRecord(static_cast<uint16_t>(box->textBoxPropertyIndex), &record) &&
                                     (reinterpret_cast<const uint8_t*>(&record)[kTabStopsByte] & kNoTabStopsBit);
                // A box that is not a TextBoxItem, or whose record cannot be copied, keeps its
                // tabs pane; the bit has to be read and set to take it away.
                if (!noStops) set(kTabsPane);
            }
        }
        if (shapeCodeOf(item) >= 5 && item->kind != kItemSpread && !group) set(kFramePane);
        if (!group) set(kRunaroundPane);
        if (item->kind == kItemPictureBox) set(kClippingPane);
        if (tabStripItemQualifies(item) && countHookHandlers(kHookExportTabQuery) > 0) {
            LentObjectRef ref(item);
            ItemQueryBlock<kExportTabQuerySize> block(ref.ref());
            callHookHandlers(kHookAllModules, kHookExportTabQuery, block.bytes, 0, nullptr);
            if (block.answered()) set(kExportPane);
        }
        // Module panes are up to their owners: each is asked about the item with a block of its
        // own, so that one answer does not count for the next pane.
        for (int16_t i = kFirstModulePane; i <= lastPaneIndex; ++i) {
            const uint32_t owner = tabOwnerModule(i);
            if (!owner) continue;
            LentObjectRef ref(item);
            ItemQueryBlock<16> block(ref.ref());
            moduleSend(owner, kMessageModuleTabQuery, block.bytes, 0, 0);
            if (block.answered()) set(i);
        }
    }
    if (stripDialog) {
        // A pane of the strip may change the mask (of its first 32 tabs).
        uint32_t word = 0;
        for (size_t i = 0; i < mask.size() && i < 32; ++i)
            if (mask[i]) word |= 1u << i;
        // The word travels inverted, a clear bit meaning that the tab applies. With panes 0, 6 and
        // 13 the word is 0x2041 and 0xFFFFDFBE is sent. It is read back when the command answers
        // 1, and panes from 32 up keep their value.
        int32_t block[2] = {static_cast<int32_t>(~word), 0};
        if (DlgSendCommand(stripDialog, kStripCommandTabMask, -1, reinterpret_cast<intptr_t>(block)) == 1)
            for (size_t i = 0; i < mask.size() && i < 32; ++i) mask[i] = (~static_cast<uint32_t>(block[0]) >> i) & 1u;
    }
    // maskKnown_ lets the first call through whatever the mask. The vectors also differ by length,
    // so a lastPaneIndex that outgrows the old mask counts as a change. An unchanged mask returns
    // before the strip is hidden, so the strip is not disturbed.
    if (maskKnown_ && mask == mask_) return false;
    // Hidden, the strip is no longer out: the mouse over the palette slides it out again.
    if (stripWindow && SetWindowPos(stripWindow, paletteWindow, 0, 0, 0, 0, kHideStrip)) shownOut = false;
    mask_ = mask;
    maskKnown_ = true;
    setTabEnabledForPane(kHomePane, mask[0]);
    for (int16_t i = kFirstTabPane; i <= lastPaneIndex; ++i)
        setTabEnabledForPane(i, static_cast<size_t>(i) < mask.size() && mask[static_cast<size_t>(i)]);
    return true;
}

int16_t PaletteTabStrip::chooseTabForItem(const ItemObject* item, int16_t tool, bool reset) {
    const int16_t before = currentTabPaneIndex();
    const bool changed = updateTabsForItem(item, tool);
    // A new mask has just hidden the strip, and a strip that is not out needs placing too.
    const bool relayout = (changed || !shownOut) && stripOut();
    int16_t pane = kHomePane;
    if (reset) {
        // rememberTabForItem refuses while there is no current tab, so the first one is made
        // current before the reset is stored.
        if (current_ < 0) current_ = 0;
        rememberTabForItem(item, kHomePane);
    } else if (!tabs_.empty()) {
        pane = categoryWord(settings, tabCategoryOf(item));
    }
    // A remembered pane without a tab is the home tab.
    if (!tabOfPane(pane)) pane = kHomePane;
    // The remembered pane may be disabled now, and home shows instead, but the settings keep it. A
    // text box remembered at pane 10 shows home under a tool other than the content tool and goes
    // back to pane 10 with that tool.
    const int16_t chosen = selectTabByPane(pane);
    if (relayout) {
        takeWindows();
        if (paletteWindow) GetWindowRect(paletteWindow, &paletteBounds);
        placeStripOut();
    } else if (stripOut() && chosen != before) {
        markCurrentTab();
    }
    return chosen;
}

void PaletteTabStrip::loadTabStripSettings(int16_t preferencesFile) {
    const int16_t previous = ResourceCurrentFile();
    ResourceUseFile(preferencesFile);
    Handle h = ResourceCurrentFile() == preferencesFile ? ResourceGet1(kTabStripSettingsType, kTabStripSettingsId) : nullptr;
    ResourceUseFile(previous);
    if (!h) h = ResourceGet(kTabStripSettingsType, kTabStripSettingsId);
    // The defaults go in first and stand when the record is missing or too short to copy.
    settings = defaultTabStripSettings();
    // Only a whole record is taken: a short one could name remembered tabs it lacks.
    if (h && *h && HandleSize(h) >= static_cast<int32_t>(sizeof(TabStripSettings))) std::memcpy(&settings, *h, sizeof settings);
    if (h) ResourceRelease(h);
    // The low byte alone counts: 1 reads as on, 0x0100 as off.
    stripEnabled = (settings.stripEnabled & 0xFF) != 0;
    stripFixed = (settings.stripFixed & 0xFF) != 0;
}

int32_t PaletteTabStrip::saveTabStripSettings(int16_t preferencesFile) {
    settings.stripEnabled = stripEnabled ? 1 : 0;
    settings.stripFixed = stripFixed ? 1 : 0;
    const int32_t result =
        writePreferencesResource(preferencesFile, kTabStripSettingsType, kTabStripSettingsId, &settings, sizeof settings);
    // The dialog closes whether or not the write succeeded; the strip needs openStripDialog to be
    // seen again.
    closeStripDialog();
    return result;
}

// Checks the one button and clears the others among the enabled tabs; 0 clears them all, because
// tabs without a button are skipped. homeLabel follows the home tab's state. The selection itself
// is left to selectTabOfItem.
void PaletteTabStrip::markTabItem(int16_t item) {
    withDialog(stripDialog, [&] {
        for (PaletteTab& t : tabs_) {
            if (!t.enabled || !t.item) continue;
            if (t.paneIndex == kHomePane) homeLabel = t.item == item ? kHomeMarkedLabel : kHomeUnmarkedLabel;
            DlgSetCheck(t.item, t.item == item);
        }
    });
}

void PaletteTabStrip::selectTabOfItem(int16_t item) {
    PaletteTab* chosen = nullptr;
    for (PaletteTab& t : tabs_) {
        // Tabs without a button have item 0, so a 0 must not match them.
        t.selected = item != 0 && t.item == item;
        if (t.selected) chosen = &t;
    }
    if (!chosen) return;
    current_ = static_cast<int32_t>(chosen - tabs_.data());
    withDialog(paletteDialog, [&] {
        if (DlgGetPane(kPaletteLayoutHolder) != chosen->paneIndex) DlgSetPane(kPaletteLayoutHolder, chosen->paneIndex);
    });
}

void PaletteTabStrip::markCurrentTab() {
    if (current_ >= 0 && stripEnabled) markTabItem(tabs_[static_cast<size_t>(current_)].item);
}

// Packs the enabled tabs from the left without gaps: the third one runs from 2 to 3 times
// kTabWidth, whatever disabled tabs stand before it. tabsWidth, set here, is what placeStrip and
// followPalette centre by; with no dialog both it and the count are 0.
int32_t PaletteTabStrip::layoutPaletteTabs() {
    int32_t count = 0;
    withDialog(stripDialog, [&] {
        for (const PaletteTab& t : tabs_) {
            if (!t.enabled || !t.item) continue;
            if ((count + 1) * kTabWidth > INT16_MAX) break;  // no room for more in a dialog
            DlgSetItemRect(t.item, itemRectOf(count * kTabWidth, 0, (count + 1) * kTabWidth, kTabHeight));
            ++count;
        }
    });
    tabsWidth = kTabWidth * count;
    return count;
}

void PaletteTabStrip::takeWindows() {
    // A handle kept from before may belong to a window that is gone, so it is looked up again; it
    // can still come out 0, which callers test.
    if (!paletteWindow || !IsWindow(paletteWindow)) paletteWindow = DialogWindowOf(paletteDialog);
    if (!stripWindow || !IsWindow(stripWindow)) stripWindow = DialogWindowOf(stripDialog);
}

void PaletteTabStrip::placeStrip(int32_t top, int32_t bottom, bool refresh) {
    if (!stripWindow) return;
    // With the palette from 100 to 700 and 400 pixels of tabs, left is 100 + (600 - 400) / 2 =
    // 200. Tabs wider than the palette give a negative half, and the strip stands out on both
    // sides.
    const int32_t left = paletteBounds.left + (widthOf(paletteBounds) - tabsWidth) / 2;
    MoveWindow(stripWindow, left, top, tabsWidth, bottom - top, false);
    // The palette's window as the insert-after argument puts the strip right behind it, so the
    // part that overlaps the palette stays covered.
    SetWindowPos(stripWindow, paletteWindow, 0, 0, 0, 0, kShowStrip);
    if (refresh) InvalidateRect(stripWindow, nullptr, true);
}

void PaletteTabStrip::updateStripVisibility(bool force) {
    if (tabs_.empty()) return;
    takeWindows();
    SysPoint mouse{};
    GetCursorPos(&mouse);
    SysRect strip{};
    if (paletteWindow) GetWindowRect(paletteWindow, &paletteBounds);
    if (stripWindow) GetWindowRect(stripWindow, &strip);
    if (widthOf(paletteBounds) <= 0) return;
    if (stripWindow) SetWindowPos(stripWindow, paletteWindow, 0, 0, 0, 0, kBehindPalette);
    // The mouse counts as inside over the palette, or in the strip's columns from the strip's top
    // down to the palette's bottom, so crossing the edge between the two does not end the showing.
    const bool inside = (mouse.x > paletteBounds.left && mouse.x < paletteBounds.right && mouse.y > paletteBounds.top &&
                         mouse.y < paletteBounds.bottom) ||
                        (mouse.x > strip.left && mouse.x < strip.right && mouse.y >= strip.top && mouse.y <= paletteBounds.bottom);
    // force stands in for the mouse test alone: a disabled strip or a fixed one is not auto-shown.
    autoShown = (force || (inside && stripEnabled)) && stripEnabled && !stripFixed;
    if (!autoShown) {
        slidePaletteTabStrip(false);
        // kHideStrip has no SWP_NOSIZE, so this also asks for a size of 0 by 0; placeStrip has to
        // give the window its size again before it can be seen.
        if (stripWindow) SetWindowPos(stripWindow, paletteWindow, 0, 0, 0, 0, kHideStrip);
        return;
    }
    if (shownOut || layoutPaletteTabs() < 1 || !stripEnabled) return;
    markCurrentTab();
    // The strip starts level with the palette's top, behind it, and rises from there: with the top
    // at 200 the 23 steps end at 177.
    placeStrip(paletteBounds.top, paletteBounds.top + kStripHeight, true);
    slidePaletteTabStrip(true);
}

void PaletteTabStrip::autoShowStrip(bool force) {
    if (!stripFixed) updateStripVisibility(force);
}

void PaletteTabStrip::setStripEnabled(bool value) {
    stripEnabled = value;
    // Both flags set: the strip is out for good, at once (the mouse has no say in it).
    if (value && stripFixed) {
        takeWindows();
        if (paletteWindow) GetWindowRect(paletteWindow, &paletteBounds);
        placeStripOut();
        return;
    }
    updateStripVisibility(false);
}

// Sets the flag and drops a pending hide, but does not move the strip; setStripEnabled places it
// by both flags.
void PaletteTabStrip::setStripFixed(bool value) {
    stripFixed = value;
    if (hideTimer != kNoDialogTimer) DlgStopTimer(hideTimer);
    hideTimer = kNoDialogTimer;
}

void PaletteTabStrip::paletteBoundsChanged(const ItemObject* item, int16_t tool, const SysRect& bounds) {
    paletteBounds = bounds;
    takeWindows();
    if (widthOf(bounds) <= 0) {
        if (stripWindow) SetWindowPos(stripWindow, paletteWindow, 0, 0, 0, 0, kHideStrip);
        shownOut = false;
        return;
    }
    if (!stripOut()) return;
    // A changed mask hides the strip, so the placing comes after it.
    updateTabsForItem(item, tool);
    placeStripOut();
}

// Puts the strip out at once, without the slide and without looking at the mouse: it ends
// kStripGap above the palette's top.
void PaletteTabStrip::placeStripOut() {
    if (layoutPaletteTabs() < 1 || widthOf(paletteBounds) <= 0) return;
    markCurrentTab();
    placeStrip(paletteBounds.top - kTabHeight, paletteBounds.top - kStripGap, false);
    shownOut = true;
}

void PaletteTabStrip::followPalette(int32_t x, int32_t y) {
    takeWindows();
    if (tabs_.empty() || !stripOut() || tabsWidth == 0 || widthOf(paletteBounds) <= 0 || !stripWindow) return;
    // x and y are the palette's new corner; from paletteBounds just the width is used, as its
    // position may be from before the move. The flags make SetWindowPos ignore the zero sizes and
    // the insert-after argument.
    SetWindowPos(stripWindow, 0, x + (widthOf(paletteBounds) - tabsWidth) / 2, y - kTabHeight, 0, 0, kFollowPalette);
}

void PaletteTabStrip::endStripShow(bool flag) {
    if (!flag || !shownOut) return;
    takeWindows();
    if (stripWindow) SetWindowPos(stripWindow, paletteWindow, 0, 0, 0, 0, kBehindPalette);
    if (autoShown) {
        if (hideTimer != kNoDialogTimer) DlgStopTimer(hideTimer);
        hideTimer = kNoDialogTimer;
        if (!stripFixed) updateStripVisibility(false);
    } else {
        slidePaletteTabStrip(false);
    }
    if (stripWindow) SetWindowPos(stripWindow, paletteWindow, 0, 0, 0, 0, kHideStrip);
}

void PaletteTabStrip::slidePaletteTabStrip(bool show) {
    SysRect r{};
    // An empty rectangle, such as a strip hidden at size 0 by 0 has, skips the movement, but
    // shownOut is set below all the same.
    if (stripWindow && GetWindowRect(stripWindow, &r) && r.right > r.left && r.bottom > r.top) {
        for (int32_t step = 0; step < kSlideSteps; ++step) {
            r.top += show ? -1 : 1;
            r.bottom += show ? -1 : 1;
            MoveWindow(stripWindow, r.left, r.top, r.right - r.left, r.bottom - r.top, true);
            // Steps 1, 3 and so on to 21 wait, 11 ticks in a whole slide; the 12 even steps paint
            // when sliding in.
            if (step % 2 == 1) ClockWaitTicks(1);
            else if (!show) {
                // Sliding in uncovers what lies behind: let it paint.
                const uint32_t start = GetTickCount();
                // The unsigned difference survives the counter's wrap: from 0xFFFFFFFA to 4 it is
                // 10. The limit is needed because a paint message stays in the queue until its
                // window is validated, and the loop could find it again without end. Posted input
                // is not taken here.
                QueuedMessage m;
                while (GetTickCount() - start < kSlidePaintMillis && PeekMessageA(&m, 0, WM_PAINT, WM_PAINT, PM_REMOVE)) {
                    TranslateMessage(&m);
                    DispatchMessageA(&m);
                }
            }
        }
    }
    shownOut = show;
}

void PaletteTabStrip::raiseStripWindows() {
    takeWindows();
    // A strip that is in stays hidden: only its place in the order changes.
    const uint32_t strip = shownOut ? kShowStrip : kBehindPalette;
    if (stripWindow) SetWindowPos(stripWindow, HWND_TOP, 0, 0, 0, 0, strip);
    if (paletteWindow) SetWindowPos(paletteWindow, HWND_TOP, 0, 0, 0, 0, kShowStrip);
    // Both windows are now at the top; the last call puts the strip back behind the palette.
    if (stripWindow) SetWindowPos(stripWindow, paletteWindow, 0, 0, 0, 0, strip);
}

int32_t PaletteTabStrip::handleTabStripEvent(DialogEvent* event) {
    ApiCall call;
    // The answer to the event goes into handled_ and the return value is the error code, so each
    // case has to set handled_ or leave this 0.
    handled_ = 0;
    if (!event) return call.fail(kApiNoObject);
    DialogEvent& e = *event;
    switch (e.code) {
    case kDlgEventTitle:
        if (auto* description = reinterpret_cast<DialogPaneDescription*>(e.value)) {
            describe(e);
            description->windowKind = kDialogWindowStrip;
            description->windowEvents = 1;
        }
        handled_ = 1;
        break;
    case kDlgEventBeforeSetUp:
        stripDialog = DlgGetCurrentRecord();
        handled_ = 1;
        break;
    case kDlgEventDefineItems:
        // The items are defined before the dialog says it is set up: the dialog is this one.
        stripDialog = DlgGetCurrentRecord();
        // The buttons start in the same place; layoutPaletteTabs spreads them before the strip is
        // shown. Tabs beyond the built-in ones get no text.
        for (size_t i = 0; i < tabs_.size() && i < std::size(kBuiltInTabs); ++i)
            makeTabButton(tabs_[i], InterfaceStringText(kBuiltInTabs[i].textId), SysRect{0, 0, kTabWidth, kTabHeight});
        for (size_t i = std::size(kBuiltInTabs); i < tabs_.size(); ++i) makeTabButton(tabs_[i], {}, SysRect{0, 0, kTabWidth, kTabHeight});
        if (!homeTabMenus_[0]) homeTabMenus_[0] = labelMenuOf(kHomeMarkedLabel);
        if (!homeTabMenus_[1]) homeTabMenus_[1] = labelMenuOf(kHomeUnmarkedLabel);
        handled_ = 1;
        break;
    case kDlgEventPaneHook:
        if (auto* hook = reinterpret_cast<int32_t*>(e.value)) *hook = kStripPaneHook;
        handled_ = 1;
        break;
    case kDlgEventItemHit:
        if (e.detail != kHitClick) break;
        raiseStripWindows();
        markTabItem(e.item);
        selectTabOfItem(e.item);
        // The selection above comes first: currentTabPaneIndex reads the tab it made current.
        if (const ItemObject* item = currentItem()) rememberTabForItem(item, currentTabPaneIndex());
        refreshItemPane(kRefreshCurrentItem, 0);
        handled_ = 1;
        break;
    case kDlgEventWindowMade:
        takeWindows();
        if (stripWindow) SetWindowPos(stripWindow, paletteWindow, 0, 0, 1, 1, kHideStrip);
        handled_ = 2;
        break;
    case kDlgEventTimer: {
        auto* words = reinterpret_cast<int32_t*>(e.value);
        if (static_cast<uint16_t>(e.detail) != hideTimer) break;
        // The timer stops here whatever the strip does: its id is forgotten with it, so
        // that no later stop reaches a timer that came to have the same id.
        if (words) words[1] = 0;
        hideTimer = kNoDialogTimer;
        // The mouse is looked at again: if it has come back, the strip stays out.
        if (autoShown && !stripFixed) updateStripVisibility(false);
        handled_ = 1;
        break;
    }
    case kDlgEventWindowRaised:
        if (e.value) raiseStripWindows();
        handled_ = 1;
        break;
    case kDlgEventMouseEntered:
        autoShowStrip(true);
        handled_ = 0;
        break;
    case kDlgEventMouseLeft:
        if (autoShown) {
            withDialog(stripDialog, [&] {
                // Stopping a running timer first makes the delay count from the last time the
                // mouse left.
                if (hideTimer != kNoDialogTimer) DlgStopTimer(hideTimer);
                hideTimer = DlgStartTimer(kStripHideMillis);
            });
        }
        handled_ = 1;
        break;
    case kDlgEventClose:
        // The tabs keep item numbers of the closed dialog until the next opening gives them new
        // ones; with stripDialog null, withDialog does not use them.
        stripDialog = nullptr;
        stripWindow = 0;
        handled_ = 1;
        break;
    default:
        handled_ = 0;
        break;
    }
    return lastErrorCode();
}

// 0 is a fixed, enabled strip, 1 a fixed one that is disabled; 2 is a strip that is not fixed,
// enabled or not.
int16_t tabStripDisplayMode(const PaletteTabStrip& strip) {
    if (strip.stripFixed && strip.stripEnabled) return 0;
    return strip.stripFixed ? 1 : 2;
}
