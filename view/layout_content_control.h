// The control of a layout window that shows the pages of its layout view: it draws the
// visible spread rows through its render device, answers the view's requests (redraws,
// scrolling, its content rectangle) and turns the mouse and keys of its window into view
// and item operations (activation, page keys, nudges, deletion), noting after each that
// the view's document was touched. A project window's root control holds one for the
// layout it shows. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/record_layout.h"
#include "view/layout_view_control.h"

struct GuideRecord;
struct ItemHitRecord;
class RenderDevice;
class ItemObject;
struct RegionRef;
class SpreadRecord;
struct ViewOriginAndFlags;

// Hook 636: a mouse move over a view's pages, offered to all modules with the view (its
// handle) while the program's mouse point stands at the mouse's screen point; a module that
// sets handled takes the cursor and the rulers' marks for that move.
constexpr int16_t kHookViewMouseMove = 636;
#define VIEW_MOUSE_MOVE_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(view, 8, uint32_t, swap)          \
    FIELD(handled, 12, uint8_t, keep)       \
    FIELD(pad, 13, uint8_t[3], keep)
GALLEY_RECORD(ViewMouseMoveBlock, 16, VIEW_MOUSE_MOVE_BLOCK_FIELDS)

// The program's modifier bits of a key or click.
enum : uint16_t { kModifierShift = 0x04, kModifierControl = 0x08, kModifierOption = 0x20 };

// Where the mouse was last over the pages of a view while a tool that makes items was
// active, in spread coordinates; the palette shows it.
extern FixedPoint pointerPosition;

class LayoutContentControl : public ViewKeepingControl {
public:
    LayoutContentControl(LayoutView* view, DrawingPort* window);
    ~LayoutContentControl() override;

    // Shows another view (null: none); the control's interface moves with it.
    void setView(LayoutView* view);
    LayoutView* view() const { return controlView(); }
    // The document id of the view's document, -1 without a view.
    int32_t viewDocumentId() const;

    void draw(WPARAM wParam, LPARAM lParam) override;
    void rectChanged(const IntRect& oldRect) override;
    bool isActive() const override { return active_ != 0; }
    bool yieldActivation(intptr_t, intptr_t) override;
    bool takeActivation(LayoutViewControl* from, LayoutViewControl* target) override;
    void focusGained() override;
    void mouseDown(ControlEvent* event, WPARAM wParam, LayoutViewControl* extra) override;
    // The cursor tells what a press at the mouse would do (setViewCursor).
    void mouseMoved(ControlEvent* event, WPARAM wParam, LPARAM lParam) override;
    // A modifier key pressed or let go while the mouse rests over the view: the cursor
    // shows what a press there would now do.
    void updateModifierCursor();
    // Whether the mouse lies outside the view's visible area now.
    bool mouseOutsideView() const;
    bool keyEvent(ControlEvent* event, uint32_t message, WPARAM wParam, LPARAM lParam) override;
    // A right click (event's point on the screen) or the menu key: the view's document made
    // current, and its contextual menu shown there (at the top left of the pages from the
    // keyboard): the item's commands, or from the keyboard without a current item the
    // view's alone.
    void contextMenu(ControlEvent* event, WPARAM wParam, LayoutViewControl* extra, bool fromKeyboard) override;
    // Control with the wheel zooms one step about the mouse (lParam: its screen point).
    void mouseWheel(WPARAM wParam, LPARAM lParam) override;
    // The idle work while the control holds the activation: the caret of the current
    // text box blinks.
    void timer(WPARAM wParam, LPARAM lParam) override;
    // One zoom step in or out about a point of the control: the page point under it stays.
    void zoomAboutPoint(SysPoint point, bool in);

    // The view's requests.
    // The view moved from (oldH, oldV): the pixels move with it and only what the move
    // uncovered is drawn (mode 0: the whole control is drawn again).
    void scrollContent(int16_t oldH, int32_t oldV, int16_t page, uint8_t* changed, int32_t mode);
    // Draws what the window has to update within the control, at once.
    void repaintNow();
    // The view's first and last visible spread rows for the control's height.
    void updateVisibleRows();
    // After a composition of a box with a redraw record: its recorded area marked for
    // drawing; false (nothing marked) without a record at the view's scale.
    bool invalidateEditArea(const ItemObject* item);
    // Marks for redrawing the item's area in each visible row that shows its spread (the
    // whole content for no item).
    void invalidateItemArea(const ItemObject* item);
    // Marks an area (page points) of the item's spread, a pixel larger, where it shows.
    void invalidateSpreadArea(const ItemObject* item, const RegionRef* area);
    // The control's rectangle in the window.
    void contentRect(IntRect* out) const;
    // A ruler guide was put into or taken out of a list of the view's document: a vertical
    // or horizontal guide redraws the control; another object's guide is the modules'
    // (hook 238, with a copy of the record and the position).
    void guideChanged(int16_t kind, const GuideRecord& record, int32_t position);
    // The view's invalidation of an item: a group no constraint holds is invalidated
    // member by member in its order, any other item where it shows.
    void invalidateItem(int32_t value, ItemObject* item);
    // The render device's origin put at the page's origin in the view, or at the content
    // rectangle's top left (the view's set-page and query requests); both answer 0. The
    // window port's own origin stays: the window's rectangles keep their pixels.
    int32_t setOriginToPage(int32_t page);
    int32_t setOriginToContent();
    // The view's state through this control: the device's origin (as a port origin: the
    // negated translation), the view's fit and overview modes and scale; and the state put back.
    ViewOriginAndFlags viewState() const;
    void setViewState(const ViewOriginAndFlags& state);

    // The item mark of the current text chain: shown from showItemMark (with its mode)
    // until hideItemMark; refreshMark makes it again for an item (null: the first text
    // box of the visible pages), resetMark for the item it holds.
    void showItemMark(ItemObject* item, int32_t mode);
    void refreshMark(ItemObject* item);
    void hideItemMark();
    void resetMark();
    // A range of a text box's story (the view's item event): drawn highlighted, or taken
    // away, where this control shows it; the highlighter's answer.
    int32_t itemEvent(ItemObject* item, int32_t start, int32_t end, int32_t flag, int32_t mode);
    // No persistent mark and the view's current item is a text box with its story.
    bool isItemMarkShown() const;
    bool markPresent() const { return markPresent_ != 0; }
    uint16_t markMode() const { return markMode_; }
    ItemObject* markItem() const { return markItem_; }

    // Input.
    // Scrolls the view with the hand while the button is held: the pages follow the mouse
    // from the point of the click (client coordinates), within the view's scroll limits.
    // Answers whether the mouse moved while the button was held (a drag, not a click).
    bool handScroll(SysPoint start);
    // The item tools' click (tool: the press's tool): selects the topmost item under the
    // mouse (or none) and, while the button is held, drags it with the move tracker (one
    // undoable step). True when the drag moved the item.
    // device: the press's device (null without one), handed to a module whose item of
    // kind 5 the content tool presses (hook 116).
    bool toolClick(SysPoint client, int16_t tool, RenderDevice* device);
    // The press in the view, dispatched by the tool (code 0 to 63), the modifier keys,
    // what lies under the mouse and the view's current item: a zoom or hand gesture, the
    // link tools, an extending press, a handle or path point of the current item, an item
    // created, a ruler guide, or a selection with the tool's action. 0, or the answer of
    // the drag that ran.
    int16_t dispatchViewClick(SysPoint client, int16_t tool, RenderDevice* device);
    // A press on a plain handle of the view's current item, or on a point of its own path
    // (any tool but the zoom and link tools): while the button is held the handle or point
    // is dragged, one undoable step. False when the press is on no such handle.
    bool handleClick(SysPoint client);
    // A press on a point of a free shape's own path with the space bar held: the point is
    // dragged, and while the space bar stays down each press in the view drags the handle
    // or point of the current item under it (a press on none beeps). The text the item
    // pushes away flows again once, at the end.
    void spaceBarHandleLoop(const ItemHitRecord& hit, SysPoint client);
    // A creation tool's press (the rotation tool's included): the item is drawn from the
    // press, or the point placed; false beside every spread.
    bool toolActionOnItem(SysPoint client, int16_t tool);
    // The rotation tool's press: an item pressed becomes current, and while the button is
    // held the current item turns about the press (one undoable step). False when there
    // is no current item or the press lies beside every spread.
    bool rotateClick(SysPoint client);
    // The current item's handle or own-path point under the press (eventRecord), into hit;
    // pathPoint tells which. False when the press is on neither.
    bool currentItemHandleAt(ItemHitRecord* hit, bool* pathPoint);
    // Drags the handle or path point the press hit while the button is held (a path point
    // only once it is held a moment).
    void dragPressedHandle(const ItemHitRecord& hit, SysPoint client, bool pathPoint);
    // Shift alone with the item or content tool on another item: the item joins the
    // selection (or leaves it when it is selected); false when the press is no such one.
    bool extendClick(SysPoint client);
    // The item-drag tool's press on the view: the current item is dragged as itself (a
    // locked one stays while the press waits for the release); true when it moved.
    bool dragWithItemDragTool(SysPoint client);
    // The current item dragged from the press (with memberMove, as itself inside its group)
    // as one undo step; true when it moved.
    bool dragItem(SysPoint client, bool memberMove);
    // A marquee dragged from the press selects the items of the pressed spread it meets;
    // false (nothing done) for a press beside every spread.
    bool marqueeSelect(SysPoint press);
    // Notes a press at a point of the window (its client coordinates) in eventRecord, in
    // the control's own pixels, and where it snaps.
    void notePress(SysPoint client);
    // Notes a mouse message at a point of the window in eventRecord, in the control's own
    // pixels, with the modifiers held and the time.
    void noteMouse(SysPoint client, uint32_t message);
    // The item under a point of the window (its client coordinates), null for none; part
    // (when given) takes the part hit (kHitFrame within a box's frame).
    ItemObject* itemAtPoint(SysPoint client, int16_t* part = nullptr) const;
    // The spread shown under a point of the window and the point in the pixels of that
    // spread's row (v, h from its top left); null where no spread shows.
    SpreadRecord* spreadAtPoint(SysPoint client, int64_t* v, int64_t* h) const;
    // The view's own keys at a key-down: the style sheets' shortcuts while the content tool
    // edits the current text box, the page keys, the zoom keys (unless the content tool
    // edits a text box) and the item tool's spin; true when one took the key.
    bool viewKeys(uint32_t message, WPARAM wParam, LPARAM lParam, uint16_t modifiers);
    // Page up and down: a screen; with Option a row; with Shift the previous or next page,
    // with Control the first or last (the top of its spread's row); within the limits.
    bool pageKeys(int32_t key, uint16_t modifiers);
    // Control with keypad plus or the plus key zooms one step in, with keypad minus or the
    // minus key out: about the current item's centre, else keeping the page in view (the
    // fit mode ends). True when the key asked for a zoom.
    bool zoomKeys(int32_t key, uint16_t modifiers);
    // The item tool's hidden spin (Control, Alt and Shift with the key left of 1): the
    // current item, or without one every item of the spread at the scroll position, turns
    // once round in 6-degree steps (the other way with reverse) and ends at its own angle;
    // nothing is recorded and the document's changed state stays.
    bool spinItems(bool reverse);
    // The arrows move the current item by the nudge distance; answers whether the key was
    // taken.
    bool nudgeKeys(int32_t key, uint16_t modifiers);
    // The content tool's keys on a picture box: a space is taken and does nothing, the
    // arrows move the picture, Control, Alt and Shift with '.' and ',' step its scale.
    bool pictureKeyInput(int32_t key, uint16_t modifiers);
    bool itemKeys(int32_t key, uint16_t modifiers);
    // The content tool's keys in the current text box go to its story's typing (a key
    // message or its character); true when the text took the key.
    bool storyKeyInput(uint32_t message, WPARAM wParam, LPARAM lParam);
    // The style sheets' shortcuts while the content tool edits the current text box: a
    // press applies the paragraph or character style of the key, a release of such a key
    // is taken too.
    bool styleKeys(uint32_t message, WPARAM wParam, LPARAM lParam, uint16_t modifiers);
    // Records in the document keyed registry that the view's document was touched (once
    // for each document) and asks for an interface update.
    void noteDocumentTouched();

    // The tip of the window over the control's pages: what lies under the mouse, in the
    // view's document (empty without a view).
    std::string contentTooltipText() const;

    // The control's rect at construction and after each change that made it wider or higher.
    const IntRect& grownBounds() const { return grownBounds_; }
    // The bounds (in the control's coordinates) that the last drawing pass covered.
    const IntRect& lastDrawnBounds() const { return lastDrawnBounds_; }

private:
    class Interface;
    // A press or a menu in the view: its document made current, and its current item the
    // program's.
    void makeViewCurrent(LayoutView& v);
    void drawVisibleRows();
    // Draws the control at once within the region (port coordinates), and marks it drawn.
    void drawWithin(HRGN region);
    void drawRow(int32_t row);
    // The text highlighter's normal image: the view's content drawn afresh, copied into
    // image and the window's pixels put back as they were; false without a window.
    static bool drawContentImage(LayoutView& view, HDC image);
    // The selection marks of the view's current item and the link source's outline, over
    // what the pass drew.
    void drawCurrentItemMarks();
    void setDeviceOrigin(int16_t h, int16_t v);
    // The window's tip over the control's rect, set again as the rect changes.
    void placeTooltip();

    Interface* interface_ = nullptr;  // owned by the base
    uint8_t active_ = 0;
    uint8_t swallowChar_ = 0;  // the next character belongs to a style shortcut
    uint8_t scrollDrawing_ = 0;
    uint8_t imagePass_ = 0;  // drawing the text highlighter's normal image
    uint8_t inPass_ = 0;     // within the control's drawing pass
    IntPoint deviceOrigin_{};
    uint8_t markPresent_ = 0;
    uint16_t markMode_ = 0;
    ItemObject* markItem_ = nullptr;
    WPARAM drawArguments_[2]{};
    IntRect grownBounds_{};
    IntRect lastDrawnBounds_{};
};

// The content control among a root group's children or inside one of its groups (null:
// none), and a new one that fills the group, made unless the group has one; each shows the
// view given.
LayoutContentControl* contentControlOf(const ControlGroup* root);
LayoutContentControl* attachContentControl(ControlGroup* root, LayoutView* view);
// The content control of the project window under a screen point (the deepest window
// there or one of its parents), showing a view in a window, with the point in that
// window's client pixels; null where none is.
LayoutContentControl* contentControlUnder(SysPoint screen, SysPoint* client);

// The keys the content control leaves to the menus: Control with the space bar (not
// Shift), Control-Alt-V, Control-Y, Control or Alt with Z, Alt with the quote key.
bool keyLeftToMenus(int32_t key, uint16_t modifiers);
// The tools that leave the item keys (nudges, deletion) alone: all but the item tool (0 and
// 2), the content tool and tools 24, 36, 49, 54 and 59, except on a group.
bool toolIgnoresKey(const ItemObject* item, int16_t tool);

// The tip the program gives for a point of a view (client pixels of the control's
// window): a picture box's picture file name; empty elsewhere.
std::string TooltipTextForView(const LayoutContentControl& control, SysPoint client);

// The program's character of a key in one of its key tables, 0 for a key the table does
// not name. Table 200 holds the zoom keys: the plus key reads '%' (in), the minus key '('
// (out).
constexpr int32_t kZoomKeyTable = 200;
int32_t TranslateKey(int32_t table, int32_t key);

// The modifier bits held with the message being handled, from the keyboard state.
uint16_t heldModifiers();
// The modifier bits held now, for a drag loop that follows them while the mouse is down.
uint16_t liveModifiers();

// Preference byte 29 bit 0x02: no hand scroll with the Option key (bit 0x04 of the same
// byte is the text colours' plate test).
constexpr int32_t kPrefNoHandScrollByte = 29;
constexpr uint8_t kPrefNoHandScrollBit = 0x02;
