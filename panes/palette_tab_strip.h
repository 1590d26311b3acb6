// The item palette's tab strip: one tab per layout that can be picked by hand (the home
// tab, the tabs of layouts 6 to 15 and those of add-on modules), which tabs apply to an
// item, the tab remembered for each category of item and the strip's two display flags,
// kept in 'MTSL' 500 of the preferences file. The palette owns one strip while it is
// open. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/platform_types.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"
#include "toolbox/ui/dialog_manager.h"

class ItemObject;

// 'MTSL' 500: the display flags and the remembered pane index of each category of item,
// 16-bit words in memory order; a short resource reads as the defaults.
#define TAB_STRIP_SETTINGS_FIELDS(FIELD)        \
    FIELD(stripEnabled, 0, uint16_t, keep)      \
    FIELD(stripFixed, 2, uint16_t, keep)        \
    FIELD(textBoxes, 4, int16_t, keep)          \
    FIELD(pictureBoxes, 6, int16_t, keep)       \
    FIELD(otherLines, 8, int16_t, keep)         \
    FIELD(lineTextBoxes, 10, int16_t, keep)     \
    FIELD(unused12, 12, int16_t, keep)          \
    FIELD(otherItems, 14, int16_t, keep)        \
    FIELD(shapedBoxes, 16, int16_t, keep)       \
    FIELD(unused18, 18, uint8_t[6], keep)
GALLEY_RECORD(TabStripSettings, 24, TAB_STRIP_SETTINGS_FIELDS)
constexpr FourCharCode kTabStripSettingsType = fourCC("MTSL");
constexpr int16_t kTabStripSettingsId = 500;
// What a strip starts with when no file holds the settings: it slides out over the palette.
TabStripSettings defaultTabStripSettings();

// Category words of an item: byte offsets into TabStripSettings.
enum TabCategory : int16_t {
    kCategoryTextBox = 4, kCategoryPictureBox = 6, kCategoryLine = 8, kCategoryLineTextBox = 10,
    kCategoryOther = 14, kCategoryShapedBox = 16,
};
TabCategory tabCategoryOf(const ItemObject* item);

// Pane indexes: 0 the home tab (layouts 0 to 5 by the item), 6 to 15 the built-in tabs,
// 16 and up the layouts of add-on modules.
constexpr int16_t kHomePane = 0, kFirstTabPane = 6, kLastBuiltInPane = 15, kFirstModulePane = 16;
constexpr int16_t kExportPane = 15, kSpaceAlignPane = 13;

struct PaletteTab {
    bool enabled = false;
    int16_t item = 0;     // the tab's button in the strip's dialog (0: the strip is not open)
    HMENU labelMenu = 0;  // the label the button shows: one entry, the label id
    int16_t labelId = 0;
    int16_t paneIndex = 0;
    bool selected = false;
    uint32_t owner = 0;  // the add-on module's id; 0 for built-in tabs
};

// Hook 398 asks modules whether the export tab applies to an item (a non-zero byte at 12),
// message 821 whether a module's tab does.
constexpr int16_t kHookExportTabQuery = 398;
// A module's answer to a question about an item: the byte at 12 of a zeroed block whose
// offset 8 holds the item (hook 398 also leaves a default shared text at 16).
template <size_t Size>
struct ItemQueryBlock {
    uint8_t bytes[Size] = {};
    explicit ItemQueryBlock(uint32_t itemRef) { std::memcpy(bytes + 8, &itemRef, sizeof itemRef); }
    bool answered() const { return bytes[12] != 0; }
};
constexpr size_t kExportTabQuerySize = 276, kExportTabQueryText = 16;
constexpr int16_t kMessageModuleTabQuery = 821;

// The strip's own dialog: a row of tab buttons in a bare window just above the palette.
constexpr int16_t kTabStripDialog = 606;
// Each tab's button, and the strip's height above the palette (its window 20 high).
constexpr int32_t kTabWidth = 35, kTabHeight = 23, kStripGap = 3, kStripHeight = 20;
// An auto-shown strip goes this long after the mouse leaves it.
constexpr uint32_t kStripHideMillis = 8000;
// Asked of the strip's panes before the mask is taken: a two-word block {complement of the
// mask, 0}; an answer of 1 gives the complement of the block's first word as the mask.
constexpr uint32_t kStripCommandTabMask = 0x20000002;
// The pane hook the strip answers on kDlgEventPaneHook.
constexpr uint32_t kDlgEventPaneHook = 0x80000003;
constexpr int32_t kStripPaneHook = 836;
// The home tab's two labels: the marked tab, and another one marked.
constexpr int16_t kHomeMarkedLabel = 300, kHomeUnmarkedLabel = 301;

class PaletteTabStrip final : public DialogPane {
public:
    // Makes the eleven built-in tabs, all disabled; their buttons are made once the
    // strip's own dialog opens (openStripDialog).
    explicit PaletteTabStrip(DialogRecord* paletteDialog = nullptr);
    ~PaletteTabStrip() override;
    // Answers the event's handled word.
    int32_t handleEvent(DialogEvent& event) override {
        handleTabStripEvent(&event);
        return handled_;
    }
    // The strip dialog's events; answers lastErrorCode (4, reported, for no event).
    int32_t handleTabStripEvent(DialogEvent* event);

    // Opens the strip's own modeless dialog (kept by the strip, which its owner deletes
    // after closeStripDialog); false when it could not open.
    bool openStripDialog();
    void closeStripDialog();

    DialogRecord* paletteDialog = nullptr;
    DialogRecord* stripDialog = nullptr;
    SysRect paletteBounds{};
    int32_t tabsWidth = 0;
    HWND paletteWindow = 0, stripWindow = 0;
    bool shownOut = false;   // the strip window is slid out
    bool autoShown = false;  // it is out because of the mouse
    uint16_t hideTimer = kNoDialogTimer;
    // The label the home tab shows: marked (it is the marked tab) or not.
    int16_t homeLabel = kHomeMarkedLabel;

    // Display flags: both set, the strip is always out; stripFixed alone, never shown;
    // otherwise it slides out while the mouse is over the palette.
    bool stripFixed = false;
    bool stripEnabled = false;
    TabStripSettings settings{};
    // The palette's last layout index (15 after set-up, one more per module layout).
    int16_t lastPaneIndex = kLastBuiltInPane;

    const std::vector<PaletteTab>& tabs() const { return tabs_; }
    // Appends a tab (position -1) or inserts it; with the strip's dialog open its button is
    // made at the bounds, showing the text when one is given.
    void addPaletteTab(int32_t position, int16_t labelId, int16_t paneIndex, bool enabled, uint32_t owner,
                       const std::string& text = {}, SysRect bounds = {0, 0, kTabWidth, kTabHeight});

    // The tab of a pane index (0, 6 to 15 by position, modules after), null for none.
    PaletteTab* tabOfPane(int16_t paneIndex);
    int16_t currentTabPaneIndex() const;
    // The tab with the pane index becomes current; a disabled one makes the home tab
    // current and answers 0; a pane index without a tab selects nothing and is answered.
    int16_t selectTabByPane(int16_t paneIndex);
    // The next enabled tab after the current one (the home tab past the end), and the
    // nearest enabled one before it with another pane (the last enabled one from the
    // start; -1 with none enabled).
    int16_t nextPaletteTab();
    int16_t previousPaletteTab();
    uint32_t tabOwnerModule(int16_t paneIndex);
    void setTabEnabledForPane(int16_t paneIndex, bool enabled);

    // Stores the pane index for the item's category: 0, or 2 without tabs or a current tab.
    int32_t rememberTabForItem(const ItemObject* item, int16_t paneIndex);
    // Which tabs apply to the item (an entry per pane index up to lastPaneIndex); enables
    // and disables them and answers whether that changed anything.
    bool updateTabsForItem(const ItemObject* item, int16_t tool);
    const std::vector<bool>& tabMask() const { return mask_; }
    // The tab shown for an item: the one remembered for its category (0 with reset, which
    // also remembers 0), or the home tab when that one does not apply.
    int16_t chooseTabForItem(const ItemObject* item, int16_t tool, bool reset);

    // Reads 'MTSL' 500 of the preferences file, else of the current resource chain (the
    // program's default), else the defaults; writes it to the preferences file, adding it
    // when missing. Saving answers 0 or the resource manager's error.
    void loadTabStripSettings(int16_t preferencesFile);
    int32_t saveTabStripSettings(int16_t preferencesFile);

    // The tab whose button is the item: its radio marked, the others' cleared (the home
    // tab showing its marked label or the other one); made current and selected, its
    // layout shown in the palette's item 3.
    void markTabItem(int16_t item);
    void selectTabOfItem(int16_t item);
    // The current tab marked, while the strip slides out (stripEnabled).
    void markCurrentTab();
    // Puts the enabled tabs' buttons side by side; answers their count.
    int32_t layoutPaletteTabs();
    // Whether the strip is out for good or for the mouse.
    bool stripOut() const { return autoShown || (stripEnabled && stripFixed); }
    // The strip's window over the palette, shown or slid out and back by the mouse.
    void updateStripVisibility(bool force);
    void autoShowStrip(bool force);
    void setStripEnabled(bool value);
    void setStripFixed(bool value);
    void paletteBoundsChanged(const ItemObject* item, int16_t tool, const SysRect& bounds);
    void followPalette(int32_t x, int32_t y);
    void endStripShow(bool flag);
    void slidePaletteTabStrip(bool show);
    // Brings the palette and its strip to the front, the strip just after the palette; a
    // strip that is not out stays hidden.
    void raiseStripWindows();

    // Takes the two windows once they exist.
    void takeWindows();

private:
    // Places the strip window centred over the palette and shows it.
    void placeStrip(int32_t top, int32_t bottom, bool refresh);
    // The enabled tabs laid out and the strip shown out above the palette's bounds (none
    // without a tab or a palette width).
    void placeStripOut();
    void makeTabButton(PaletteTab& tab, const std::string& text, SysRect bounds);
    HMENU homeTabMenus_[2] = {0, 0};
    int32_t handled_ = 0;
    std::vector<PaletteTab> tabs_;
    int32_t current_ = -1;  // index of the current tab
    std::vector<bool> mask_;
    bool maskKnown_ = false;
};

// The palette's tab list shows the two flags as a display mode: 0 always out, 1 never
// shown, 2 out while the mouse is over the palette.
int16_t tabStripDisplayMode(const PaletteTabStrip& strip);
