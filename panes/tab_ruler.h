// The floating tab ruler of the paragraph and tabs panes: a thin window (dialog 251) over
// the column of the current text box that holds the text selection, showing the selected
// paragraph's indents and tab stops; its record, which the tab editor service below keeps
// the tab list in; placing the strip over the column; and the pointer protocol (press,
// track with snapping to the minor ticks, drop on or off the strip) that hands each step
// to the owner pane as an item hit of its item 1. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "panes/item_property_pane.h"
#include "resources/resource_records.h"
#include "toolbox/types.h"
#include "toolbox/ui/dialog_manager.h"

class CommandStory;
class ItemObject;
class LayoutView;
class RulerViewListener;

constexpr int16_t kRulerDialogId = 251;
constexpr int16_t kRulerStripItem = 1;

// Marker kinds below 100 are tab kinds: 0 left, 1 centre, 2 right, 3 align on a character,
// 4 decimal ('.'), 5 comma (','); 100 to 102 the left, first-line and right indents.
constexpr uint8_t kRulerTabLeft = 0, kRulerTabCentre = 1, kRulerTabRight = 2, kRulerTabAlignOn = 3,
                  kRulerTabDecimal = 4, kRulerTabComma = 5;
constexpr uint8_t kMarkerLeftIndent = 100, kMarkerFirstIndent = 101, kMarkerRightIndent = 102;
constexpr int16_t kTabRadioCount = 6, kTabRadioAlignOn = 5;
// A tab list holds at most as many stops as its 16-bit count can say.
constexpr int32_t kRulerTabsMax = INT16_MAX;
constexpr Fixed kNoRulerPosition = static_cast<Fixed>(0x80000000);
// The default align characters, chosen by bit 0 of the fifth byte of the preferences.
constexpr uint8_t kDefaultAlignCharacters[2] = {'.', ','};

// Flag bits of the ruler record.
enum : uint16_t {
    kRulerMarkerHeld = 0x0001,
    kRulerUsable = 0x0004,
    kRulerMarkersOnly = 0x0008,
    kRulerUpperHalf = 0x0010,
    kRulerMarkerDrawn = 0x0020,
    kRulerHeldAtPress = 0x0040,
    kRulerEditedTabShown = 0x0080,
    kRulerReloaded = 0x0400,
    kRulerVertical = 0x0800,
    kRulerChangeWaits = 0x1000,
    kRulerStoryLocked = 0x2000,
};

// Sub-codes the ruler sends its owner with item 1, and the redraw it gets back.
enum : int32_t {
    kRulerPress = 1, kRulerPointerEvent = 2, kRulerReleaseOn = 3, kRulerReleaseOff = 4, kRulerMoved = 5,
    kRulerHidden = 7,
};
// The value of the pointer event that clears all tab stops.
constexpr int32_t kRulerClearAllTabs = 32;

// The selected paragraph as the ruler holds it: its tab stops and its indents.
struct RulerParagraph {
    std::vector<TabStop> tabs;
    Fixed leftIndent = 0, firstIndent = 0, rightIndent = 0;
    friend bool operator==(const RulerParagraph&, const RulerParagraph&) = default;
};

struct TabRulerRecord {
    Fixed markerPosition = kNoRulerPosition;
    uint16_t fillCharacters = ' ';
    uint8_t markerKind = kRulerTabLeft;
    uint8_t alignCharacter = '.';
    Fixed dragPosition = 0;
    int16_t origin = 0;
    IntRect markerRect{-100, -100, -100, -100};
    SysPoint lastPointer{-1, -1};
    int16_t lastX = 0;
    uint16_t flags = 0;
    Fixed columnWidth = 0;
    RulerParagraph paragraph;
    std::vector<TabStop> savedTabs;
    // The tab stop taken out of the list by a press, while it is dragged.
    std::optional<TabStop> held;
    Fixed minorTick = 0;  // pixels between minor ticks
    Fixed majorTick = 0;  // pixels between major ticks
    Fixed scale = kFixedOne;
};

// ---- The tab editor service ----

// The radio (0 to 5) of a marker kind and align character, and the kind of a radio.
int16_t TabKindToRadio(uint8_t kind, uint8_t alignCharacter);
uint8_t RadioToTabKind(int16_t radio);
// The stored form of a tab stop and the ruler kind of one.
TabStop makeTabStop(uint8_t kind, uint16_t fill, uint8_t alignCharacter, Fixed position);
uint8_t rulerKindOfStop(const TabStop& stop);
// A press on the strip at a position in points (none: outside the marker band): an indent
// marker or a tab stop under it is taken in hand (the stop leaves the list), else a new
// tab of the record's kind. answer 1 when a marker is held.
void TabEditorPress(TabRulerRecord& record, Fixed position, int32_t* answer);
// A pointer event before a press: value kRulerClearAllTabs empties the list (answer 1
// when there were stops).
void TabEditorCommand(TabRulerRecord& record, int32_t value, int32_t* answer);
// An indent marker released at dragPosition: its indent takes it.
void TabEditorRelease(TabRulerRecord& record, int32_t* answer);
// The radio item (12 to 17) picks the kind of the next tab.
void TabEditorSelectKind(int16_t item, TabRulerRecord& record);
// Puts a stop at the position (one at the same position is replaced); false, with the
// range message, when the list is full or the fill does not fit the stop's fill byte.
bool TabEditorSetTab(TabRulerRecord& record, uint8_t kind, uint16_t fill, uint8_t alignCharacter, Fixed position);
// Moves the stop at the record's marker position to the value.
void TabEditorMoveTab(TabRulerRecord& record, Fixed value);
// Removes the stop at the position (none: nothing), then puts the entry back when given.
void TabEditorPutTab(TabRulerRecord& record, Fixed position, const std::optional<TabStop>& entry);
// A drag of a new stop from a radio begins: the next stop takes the kind, fill and align
// character; a stop in hand is given back in *saved (to be put back when the drag ends off
// the column) and none is edited.
void TabEditorBeginDrag(TabRulerRecord& record, uint8_t kind, uint16_t fill, uint8_t alignCharacter, int32_t flags,
                        std::optional<TabStop>* saved);
// The states (enabled or disabled, by item) of the tabs pane's items that follow the
// record: the align-on character field and its label (items 7 and 4) are usable only when
// the record's kind and align character stand for the align-on radio.
using DialogItemStates = std::map<int16_t, int32_t>;
void TabEditorFillStates(const TabRulerRecord& record, DialogItemStates& states);
// Whether the list differs from the one loaded.
bool rulerTabsChanged(const TabRulerRecord& record);

// ---- The ruler ----

// The marker band and strip geometry (m is the ruler metric, 15 pixels).
constexpr int16_t kRulerMetric = 15;
constexpr int16_t kRulerStripHeight = kRulerMetric + 11 * kRulerMetric / 15;

class TabRuler {
public:
    TabRuler();
    ~TabRuler();
    TabRuler(const TabRuler&) = delete;
    TabRuler& operator=(const TabRuler&) = delete;

    TabRulerRecord& record() { return record_; }
    // The pane that owns the ruler and gets its item hits; null for none.
    void setOwner(DialogPane* owner) { owner_ = owner; }
    DialogPane* owner() const { return owner_; }
    void setView(LayoutView* view) { view_ = view; }
    // The view is destroyed: the ruler no longer works in it.
    void forgetView(const LayoutView* view) {
        if (view_ == view) view_ = nullptr;
    }
    DialogRecord* rulerDialog() const { return rulerDialog_; }
    bool shown() const { return shown_; }
    // The strip in view pixels (unclipped), as last placed.
    IntRect stripPlace() const { return stripPlace_; }
    // The left edge of the column under the strip, in page points, as last placed.
    Fixed columnLeft() const { return columnLeft_; }

    // The strip for a text box with a story over the column that holds the selection,
    // clipped to the visible area; usable says whether presses act (a plain box). False
    // for another item.
    bool rulerPlaceForBox(ItemObject* box, IntRect* place, bool* usable);
    // Recomputes the place and reloads the paragraph of the box.
    void reloadRuler(ItemObject* box);
    // Reads the selection's paragraph of the box into the record.
    void loadRulerParagraph(ItemObject* box);
    // Opens the ruler dialog when it is not open and shows it over the box; while shown,
    // the ruler follows the view's scrolls and zooms and changes of the view's current item.
    void setRulerShown(bool shown);
    // Places the shown ruler again over the view's current item, with new ticks, and moves
    // its window there.
    void placeRuler(bool ignoreMove);
    // Moves the ruler's window over the strip, within the view's page area, on the screen;
    // origin becomes the part of the strip hidden on the left.
    void moveRulerWindow();
    // Whether the box's rectangle meets what the view shows of its page.
    static bool rulerItemVisible(LayoutView& view, const ItemObject* box);
    // The shown ruler's window is shown (without activation) while the view's current box
    // is in sight, and hidden while it is not; the ruler stays shown all the same.
    void showRulerIfVisible(LayoutView& view);
    // Whether the ruler's window is on the screen now.
    bool rulerWindowVisible() const;
    // Where the ruler's window was last put on the screen (empty: nowhere).
    SysRect rulerWindowPlace() const { return windowPlace_; }
    bool ignoreNextMove() const { return ignoreNextMove_; }
    // The project window whose messages the shown ruler hears (0: none), and whether the
    // ruler waits to be placed again since that window handed its layout on.
    HWND projectWindow() const { return projectWindow_; }
    bool needsUpdate() const { return needsUpdate_; }
    // Messages of the project window while the ruler is shown: a move or a new size moves
    // the ruler along, its layout handed to another window hides it, and the window's
    // end forgets it; each goes on to the window's own procedure.
    static LRESULT rulerWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    void notifyRulerRedraw(int16_t item, bool markersOnly);
    void flushRulerChange();
    // The owner hears of a pointer event before a press.
    void rulerHover(int16_t item, int32_t modifiers, int32_t* answer);
    // The pointer protocol, with points in the strip's own pixels.
    void rulerPress(int16_t item, SysPoint point);
    void trackRulerMarker(int16_t item, bool first, SysPoint point);
    void dropRulerMarker(int16_t item, int32_t* answer);
    // The pixel of a position on the strip, and the position (points) of a pixel.
    int32_t pixelOfPosition(Fixed position) const;
    Fixed positionOfPixel(int32_t x) const;
    // Draws the strip into the device context at the rectangle (the window's pixels): with
    // markersOnly only the marker band is cleared, else also the line and the ticks; then
    // the indent markers and tab stops, and the stop the tabs pane edits.
    void drawRulerStrip(HDC dc, const SysRect& strip, bool markersOnly);
    // How often the strip was drawn (a redraw request counts as one).
    int32_t redrawCount() const { return redraws_; }
    // The user-item handler of the strip.
    static int32_t rulerItemEvent(int16_t item, const DialogEvent& event);
    // The ruler dialog closes: the ruler forgets it.
    void forgetDialog(DialogRecord* dialog);

private:
    int32_t callOwner(int32_t subCode, intptr_t value);
    bool offStrip(SysPoint point) const;
    TabRulerRecord record_;
    IntRect stripPlace_{};
    Fixed columnLeft_ = 0;
    DialogPane* owner_ = nullptr;
    DialogRecord* rulerDialog_ = nullptr;
    LayoutView* view_ = nullptr;
    bool shown_ = false;
    bool ignoreNextMove_ = false;
    std::unique_ptr<RulerViewListener> listener_;
    void hookProjectWindow();
    void unhookProjectWindow();
    HWND projectWindow_ = 0;
    bool needsUpdate_ = false;
    SysRect windowPlace_{};
    bool wasOffStrip_ = false;
    int32_t redraws_ = 0;
};

// The program-wide ruler, made on first use; destroyRulerSingleton deletes it (a closing
// ruler pane, the program's exit).
TabRuler& tabRulerSingleton();
TabRuler* existingTabRuler();
void destroyRulerSingleton();

// The ruler's stops become the selection's paragraph tabs (kind 54) as one undo step when
// they differ from those loaded; false when nothing was applied (the stops loaded come
// back when the story refused them).
bool applyRulerTabs(TabRulerRecord& record, CommandStory* story);
// The indent of the record's indent marker becomes the selection's, when it differs.
bool applyRulerIndent(const TabRulerRecord& record, CommandStory* story);

// The base of the panes that edit the selection's paragraphs while the ruler floats over
// the text box: the ruler is the pane's while it shows a text box, and is hidden when the
// pane hides, and destroyed when it closes (or when the pane goes first).
class RulerTextPane : public ItemPropertySubPane {
public:
    explicit RulerTextPane(int16_t dialogId) : ItemPropertySubPane(dialogId) {}
    ~RulerTextPane() override;
    int32_t handleEvent(DialogEvent& event) override;

protected:
    // The pane's part: its items, the hits of the ruler's item 1 and of its own items (a
    // non-zero answer is final).
    virtual void defineItems() = 0;
    virtual int32_t rulerHit(int32_t subCode, intptr_t value) = 0;
    virtual int32_t itemHit(int32_t subCode, intptr_t value, int16_t item) = 0;
    // The ruler while it is this pane's, else null.
    TabRuler* ruler() const;
    // Takes the ruler, reloads it for the box and shows it.
    TabRuler& showRulerFor(ItemObject* box);
    void hideRuler();

private:
    // What the ruler was last placed and loaded for: a refresh that finds the same box,
    // view and place reloads it only when the selection's paragraph (indents and stops),
    // the story's lock or the paragraph run under the selection changed.
    const ItemObject* lastItem_ = nullptr;
    const LayoutView* lastView_ = nullptr;
    IntRect rulerPlace_{};
    int32_t lastRun_ = -1;
    RulerParagraph lastParagraph_;
};
