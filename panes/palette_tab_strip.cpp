#include "panes/palette_tab_strip.h"

#include <algorithm>
#include <cstring>

#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_structure.h"
#include "items/property_record_access.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "modules/preferences_file.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"

namespace {

// The built-in tabs in strip order: the home tab, then the tabs of layouts 6 to 15.
struct BuiltInTab {
    int16_t labelId, paneIndex;
};
const BuiltInTab kBuiltInTabs[] = {
    {300, 0}, {306, 6}, {307, 7}, {308, 8}, {309, 9}, {310, 10},
    {311, 11}, {312, 12}, {314, 13}, {315, 14}, {316, 15},
};

// The pane bits that updateTabsForItem sets by the item.
enum : int16_t {
    kTextInsetPane = 6, kFramePane = 7, kRunaroundPane = 8, kClippingPane = 9, kCharacterPane = 10,
    kParagraphPane = 11, kLineTextPane = 12, kTabsPane = 14,
};
constexpr int16_t kContentTool = 1;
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

TabCategory tabCategoryOf(const ItemObject* item) {
    if (!item) return kCategoryOther;
    if (item->kind == kItemTextBox) return isLineShapeItem(item) ? kCategoryLineTextBox : kCategoryTextBox;
    if (item->kind == kItemPictureBox) return kCategoryPictureBox;
    if (shapeCodeOf(item) >= 5 && item->kind != kItemSpread && item->kind != kItemGroup) return kCategoryShapedBox;
    if (isLineShapeItem(item)) return kCategoryLine;
    return kCategoryOther;
}

PaletteTabStrip::PaletteTabStrip() {
    for (const BuiltInTab& t : kBuiltInTabs) addPaletteTab(-1, t.labelId, t.paneIndex, false, 0);
}

void PaletteTabStrip::addPaletteTab(int32_t position, int16_t labelId, int16_t paneIndex, bool enabled, uint32_t owner) {
    PaletteTab tab;
    tab.enabled = enabled;
    tab.labelId = labelId;
    tab.paneIndex = paneIndex;
    tab.owner = owner;
    const size_t at = position < 0 || static_cast<size_t>(position) > tabs_.size() ? tabs_.size() : static_cast<size_t>(position);
    if (current_ >= 0 && at <= static_cast<size_t>(current_)) ++current_;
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
    for (size_t i = tabs_.size(); i-- > 0;)
        if (tabs_[i].enabled) return selectTabByPane(tabs_[i].paneIndex);
    return -1;
}

uint32_t PaletteTabStrip::tabOwnerModule(int16_t paneIndex) {
    const PaletteTab* tab = paneIndex >= kFirstModulePane ? tabOfPane(paneIndex) : nullptr;
    return tab ? tab->owner : 0;
}

void PaletteTabStrip::setTabEnabledForPane(int16_t paneIndex, bool enabled) {
    if (PaletteTab* tab = tabOfPane(paneIndex)) tab->enabled = enabled;
}

int32_t PaletteTabStrip::rememberTabForItem(const ItemObject* item, int16_t paneIndex) {
    if (tabs_.empty() || current_ < 0) return 2;
    setCategoryWord(settings, tabCategoryOf(item), paneIndex);
    return 0;
}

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
        for (int16_t i = kFirstModulePane; i <= lastPaneIndex; ++i) {
            const uint32_t owner = tabOwnerModule(i);
            if (!owner) continue;
            LentObjectRef ref(item);
            ItemQueryBlock<16> block(ref.ref());
            moduleSend(owner, kMessageModuleTabQuery, block.bytes, 0, 0);
            if (block.answered()) set(i);
        }
    }
    if (maskKnown_ && mask == mask_) return false;
    mask_ = mask;
    maskKnown_ = true;
    setTabEnabledForPane(kHomePane, mask[0]);
    for (int16_t i = kFirstTabPane; i <= lastPaneIndex; ++i)
        setTabEnabledForPane(i, static_cast<size_t>(i) < mask.size() && mask[static_cast<size_t>(i)]);
    return true;
}

int16_t PaletteTabStrip::chooseTabForItem(const ItemObject* item, int16_t tool, bool reset) {
    updateTabsForItem(item, tool);
    int16_t pane = kHomePane;
    if (reset) {
        if (current_ < 0) current_ = 0;
        rememberTabForItem(item, kHomePane);
    } else if (!tabs_.empty()) {
        pane = categoryWord(settings, tabCategoryOf(item));
    }
    // A remembered pane without a tab is the home tab.
    if (!tabOfPane(pane)) pane = kHomePane;
    return selectTabByPane(pane);
}

void PaletteTabStrip::loadTabStripSettings(int16_t preferencesFile) {
    const int16_t previous = ResourceCurrentFile();
    ResourceUseFile(preferencesFile);
    Handle h = ResourceCurrentFile() == preferencesFile ? ResourceGet1(kTabStripSettingsType, kTabStripSettingsId) : nullptr;
    ResourceUseFile(previous);
    if (!h) h = ResourceGet(kTabStripSettingsType, kTabStripSettingsId);
    settings = defaultTabStripSettings();
    // Only a whole record is taken: a short one could name remembered tabs it lacks.
    if (h && *h && HandleSize(h) >= static_cast<int32_t>(sizeof(TabStripSettings))) std::memcpy(&settings, *h, sizeof settings);
    if (h) ResourceRelease(h);
    stripEnabled = (settings.stripEnabled & 0xFF) != 0;
    stripFixed = (settings.stripFixed & 0xFF) != 0;
}

int32_t PaletteTabStrip::saveTabStripSettings(int16_t preferencesFile) {
    settings.stripEnabled = stripEnabled ? 1 : 0;
    settings.stripFixed = stripFixed ? 1 : 0;
    return writePreferencesResource(preferencesFile, kTabStripSettingsType, kTabStripSettingsId, &settings, sizeof settings);
}

int16_t tabStripDisplayMode(const PaletteTabStrip& strip) {
    if (strip.stripFixed && strip.stripEnabled) return 0;
    return strip.stripFixed ? 1 : 2;
}
