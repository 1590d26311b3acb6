// The dialog manager: dialogs and embedded panes by id with items by number (buttons,
// check boxes, labels, text fields with limits, numeric fields with 16.16 limits, popups,
// lists with row data and multiple selection, pane areas), numbered events delivered to
// each pane's handler, and modal runs that take their answers from a script, or from a
// person in a window when a presenter is installed (DlgSetPresenter).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"
#include "toolbox/ui/owner_draw.h"

// Events of a pane's handler.
enum : uint32_t {
    kDlgEventSetUp = 0,
    kDlgEventItemHit = 2,
    kDlgEventTitle = 0x80000000,
    kDlgEventBeforeSetUp = 0x80000001,  // the items exist and are not yet filled
    kDlgEventDefineItems = 0x80000002,
    kDlgEventCheckOk = 0x10000000,
    kDlgEventOk = 0x08000001,
    kDlgEventCancel = 0x08000004,
    kDlgEventClose = 0x48000000,
    // A modeless dialog's window is closed by the person: the dialog is told before it goes.
    kDlgEventClosing = 0x08000003,
    // The Return key in a modeless dialog's window: what was typed is taken.
    kDlgEventEnter = 0x08000008,
    kDlgEventItemEarly = 1,
    kDlgEventFieldLeft = 3,
    // A list's row is pressed: each position while the button stays down, and the release
    // (the value is the row).
    kDlgEventListMouseMoved = 5,
    kDlgEventListMouseUp = 7,
    // The right button on a list asks for the popup of a row: value 1, detail the row
    // under the mouse (-1 below the rows), extra the point on the screen (a SysPoint*).
    kDlgEventListPopup = 0x08000014,
    // A pane of a pane area is shown (DlgSetPane) or goes out of sight.
    kDlgEventPaneShown = 22,
    kDlgEventPaneHidden = 23,
    // A pane changed a setting of what the dialog edits (notifyDialogSettingChanged).
    kDlgEventSettingChanged = 0x20000001,
    // A pane or the dialog changed what others show: 0x28000000 to 0x2800000B, and one
    // part of it (the detail says which) with kDlgEventRefreshPart.
    kDlgEventRefresh = 0x28000000,
    kDlgEventRefreshPart = 0x28000010,
    // Events of a modeless dialog's window, told to dialogs that ask for them in their
    // description (windowEvents). The window was made (DialogWindowOf answers it now).
    kDlgEventWindowMade = 13,
    // Asked before the window is made: the value points to four 32-bit words, 0 each, that
    // the dialog may fill with the least width and height of the window's inside, then the
    // greatest, in pixels. The window follows its form's size within them (never hiding
    // a field).
    kDlgEventSizeLimits = 15,
    // Its window changed size (the value points to the window's SysRect on the screen) or
    // moved (the value is the new top-left, DlgPointValue).
    kDlgEventWindowBounds = 18,
    kDlgEventWindowMoved = 20,
    // A dialog timer ran out (DlgStartTimer): the detail is the timer's id, the value points
    // to two 32-bit words, the id and 1; a handler that sets the second to 0 stops the timer.
    kDlgEventTimer = 24,
    // The window was made the active one (the value 1) or is no longer (0).
    kDlgEventWindowRaised = 0x08000005,
    // The mouse came over the dialog's window, and left it.
    kDlgEventMouseEntered = 0x0800000F,
    kDlgEventMouseLeft = 0x08000011,
};
// Details of item hits; kHitRadioDragged: a radio pressed and dragged out of its place.
enum : int32_t {
    kHitClick = 1, kHitRadioDragged = 3, kHitTextChanged = 5, kHitRowChosen = 21, kHitRowDoubleClicked = 22,
};
// A text field's key before it goes in (the value is the character; a handler answers
// kDlgRefuse to keep it out), and the field losing the focus (kDlgRefuse keeps it).
enum : int32_t { kHitKeyTyped = 6, kHitFieldLeft = 7 };
// A click in a cell of a list of several columns: the value is the row, extra the column.
constexpr int32_t kHitCellClicked = 23;
// A cell's edit ends: the value is the row, extra the address of the DlgCellEdit; a handler
// answers kDlgRefuse to keep the edit open.
constexpr int32_t kHitCellEditEnded = 37;
struct DlgCellEdit {
    int32_t row = 0;
    int32_t column = 0;
    std::string text;
};
// A user item's value changed: the hit's value says 1 when by the user's action, else 0
// (or the item's own code of what changed).
constexpr int32_t kHitItemChanged = 30;
// Item states; 1, 2 and 4 may be given together with enabled winning over disabled.
enum : int32_t { kItemHidden = 1, kItemDisabled = 2, kItemEnabled = 4 };
// An answer that refuses an OK or a check.
constexpr int32_t kDlgRefuse = 2;
// Row position that appends.
constexpr int32_t kDlgRowEnd = -3;

enum class DlgItemKind : uint8_t { none, button, checkBox, label, text, numeric, popup, list, paneArea, user };

// The record of one event: the item it concerns, the item event's sub-code (or a
// notification's word), a value or the address of a record (the description of
// kDlgEventTitle, a point), for list cell events the address of the cell record, and the
// answer a handler gives through it.
struct DialogEvent {
    uint32_t code = 0;
    int16_t item = 0;
    int32_t detail = 0;
    intptr_t value = 0;
    intptr_t extra = 0;
    int32_t result = 0;  // a handler sets kDlgRefuse to refuse
};

class DialogRecord;
class DialogPane;

// The routine the dialog manager calls for every event of a pane object: the pane's
// handler (0 for no pane).
int32_t paneDispatcher(DialogPane* pane, DialogEvent& event);

// What a pane says of itself on kDlgEventTitle (the event's value points to it when the
// dialog manager asks): its dialog id, a title and whether it is a whole dialog (the title
// is then the dialog's), and the resource context through which its items are found.
struct DialogPaneDescription {
    int32_t dialogId = 0;
    char title[128] = {};
    int32_t topLevel = 0;
    Handle resourceContext;
    // The kind of window a modeless dialog is shown in: 0 a floating palette with a title
    // bar, kDialogWindowStrip a bare strip without one that never takes the keys.
    int32_t windowKind = 0;
    // Non-zero: in a window the dialog is asked for the window's size limits and hears
    // what happens to the window itself (made, moved, sized, the mouse coming over it and
    // leaving); other dialogs hear none of it.
    int32_t windowEvents = 0;
};
constexpr int32_t kDialogWindowStrip = 3;

// The base of dialogs and panes: a dialog id and a handler of numbered events.
class DialogPane {
public:
    explicit DialogPane(int16_t dialogId) : dialogId_(dialogId) {}
    virtual ~DialogPane();
    DialogPane(const DialogPane&) = delete;
    DialogPane& operator=(const DialogPane&) = delete;
    int16_t dialogId() const { return dialogId_; }
    DialogRecord* dialog() const { return dialog_; }
    // Answers non-zero when it handled the event.
    virtual int32_t handleEvent(DialogEvent& event) { return 0; }
    // Fills the description that a kDlgEventTitle event carries (none: nothing) with the
    // pane's id, its title (a whole dialog's title is the dialog's; a page's names it
    // where pages are chosen) and the program's resource context, which the pane then
    // keeps for its life. Answers 1, the describe event's answer.
    int32_t describe(const DialogEvent& event, const std::string& title = {}, bool topLevel = false);
    Handle resourceContext() const { return resourceContext_; }

private:
    friend class DialogRecord;
    int16_t dialogId_;
    DialogRecord* dialog_ = nullptr;
    Handle resourceContext_;
};

struct DialogRow {
    std::string text;
    bool enabled = true;
    bool selected = false;
    int64_t data = 0;
    int32_t style = 0;  // the row's text style (0 plain, 2 set apart)
    std::vector<HMENU> cells;  // a cell content per column (0: none), owned by the list
    std::vector<std::string> cellTexts;  // the texts of columns 1 on (column 0 is text)
};

// The owner's drawing of one row of an owner-drawn list: the draw item message, with the
// row's rectangle, its state (selected, focus), what to draw and the row's data.
using DlgListRowDrawer = std::function<void(int16_t item, int32_t row, const OwnerDrawItem& draw)>;
// A column's order: sets *before to 1 when row a goes before row b (leaving it alone
// keeps them as they are) and answers 0, or an error code that stops the sort.
using DlgListRowCompare = int32_t (*)(int16_t list, int32_t a, int32_t b, int32_t column, uint8_t* before);

// A user item's handler of numbered events; it answers non-zero when it handled one.
using DlgUserItemHandler = int32_t (*)(int16_t item, const DialogEvent& event);

struct DialogItem {
    DlgItemKind kind = DlgItemKind::none;
    int32_t state = kItemEnabled;
    std::string text;
    int32_t value = 0;        // check state, or the chosen row of a popup (-1: none)
    int16_t textLimit = 255;
    Fixed minimum = kFixedMin, maximum = kFixedMax;
    int16_t format = 0;
    bool choices = false;     // text and numeric fields: the field offers choice rows
    int32_t helpId = 0;       // the item's help text (0: none)
    bool multiple = false;    // lists: several rows may be selected
    int32_t columns = 1;      // lists
    std::vector<int16_t> columnHeaders;  // lists: the label item heading each column (0: none)
    std::vector<DialogRow> rows;
    std::vector<DialogPane*> panes;  // pane areas: owned by the dialog
    int32_t shownPane = -1;
    DialogPane* owner = nullptr;     // the pane that defined the item
    int32_t selectionStart = 0, selectionEnd = 0;  // text fields
    IntRect rect{};
    DlgUserItemHandler userHandler = nullptr;  // user items
    std::vector<uint8_t> userData;
    uint32_t attributes = 0;  // the item's attribute word
    std::vector<std::pair<uint32_t, int32_t>> listProperties;  // lists: numbered properties
    DlgListRowDrawer rowDrawer;  // lists: the owner draws the rows (none: their texts show)
    std::vector<DlgListRowCompare> columnSorts;  // lists: each column's order (null: not sorted)
    int32_t rowHeight = 0;       // lists: an owner-drawn row's height in pixels (0: a text line)
    HMENU popupMenu = 0;         // popups and lists: the menu the item shows as its face, owned
};

class DialogRecord {
public:
    DialogRecord(DialogPane* main, bool ownsMain);
    ~DialogRecord();
    DialogPane* main() const { return main_; }
    int16_t id() const { return main_->dialogId(); }
    std::string title;
    // The titles that the pages added to pane areas gave of themselves (none: not there).
    std::map<const DialogPane*, std::string> pageTitles;
    IntRect bounds{};  // the dialog window, which panes may grow or shrink
    // In a window, the choice of the pages of a pane area of several pages lies in a band
    // at the top of the area, which the pages' items leave free (else below the items).
    bool pageChoiceInArea = false;
    int16_t endRequest = 0;  // a modal run ends as a click on this item (DlgEndRunAsItem)
    int16_t focusItem = 0;
    // The pane of the focus item and a count of the requests to move the focus, which a
    // floating window follows.
    const DialogPane* focusOwner = nullptr;
    uint32_t focusRequests = 0;
    int16_t defaultItem = 1;  // the button that the Return key presses; 0 for none
    // What the main pane's description asked for of its window.
    int32_t windowKind = 0;
    bool windowEvents = false;
    // Sends an event to one pane, or to every pane (main first) with target null.
    int32_t deliver(DialogEvent& event, DialogPane* target = nullptr);
    DialogItem* item(int16_t number);
    // Items are numbered per pane: a pane's own item of a number hides the others while
    // the pane is active (its handler runs, or a DlgPaneScope names it).
    DialogItem& define(int16_t number, DlgItemKind kind);
    // Makes the pane the active one and answers the one before.
    DialogPane* enterPane(DialogPane* pane);
    void adopt(DialogPane* pane);
    // Lets go of a page that could not be shown (it is deleted).
    void disown(DialogPane* pane);
    // Tells every user item that it goes (kUserItemDispose).
    void disposeUserItems();
    std::vector<DialogPane*> panes() const;
    // Every item with its number, in the order of definition (for drawing a dialog).
    const std::vector<std::pair<int16_t, DialogItem>>& items() const { return items_; }

private:
    DialogPane* main_;
    bool ownsMain_;
    std::vector<std::pair<int16_t, DialogItem>> items_;
    std::vector<std::unique_ptr<DialogPane>> owned_;
    DialogPane* defining_ = nullptr;  // the pane whose item definitions run
};

// The dialog that item calls address; handlers run with their dialog current.
DialogRecord* DlgGetCurrentRecord();
DialogRecord* DlgSetCurrent(DialogRecord* dialog);  // answers the previous one
void DlgRestoreCurrent(DialogRecord* previous);

// Makes a pane of its dialog active for a scope, so that item calls reach its items
// (which may share numbers with the items of other panes).
class DlgPaneScope {
public:
    explicit DlgPaneScope(DialogPane* pane)
        : dialog_(pane ? pane->dialog() : nullptr), previous_(dialog_ ? DlgSetCurrent(dialog_) : nullptr),
          saved_(dialog_ ? dialog_->enterPane(pane) : nullptr) {}
    ~DlgPaneScope() {
        if (!dialog_) return;
        dialog_->enterPane(saved_);
        DlgRestoreCurrent(previous_);
    }
    DlgPaneScope(const DlgPaneScope&) = delete;
    DlgPaneScope& operator=(const DlgPaneScope&) = delete;

private:
    DialogRecord* dialog_;
    DialogRecord* previous_;
    DialogPane* saved_;
};

// Opens a modeless dialog: the title, item definition, before-set-up (the items exist, not
// yet filled) and set-up events are delivered. The dialog owns the pane unless ownsPane
// is false (the caller then deletes it after the dialog has closed).
DialogRecord* DlgOpenModeless(DialogPane* pane, bool ownsPane = true);
// Dialog timers of the current dialog: the dialog hears kDlgEventTimer every `millis`
// (at least 10) until the timer is stopped, a handler stops it or the dialog closes.
// Starting answers the timer's id, 0xFFFF outside a dialog; stopping answers false for an
// id that is no running timer of a dialog.
constexpr uint16_t kNoDialogTimer = 0xFFFF;
uint16_t DlgStartTimer(uint32_t millis);
bool DlgStopTimer(uint16_t id);
// A number that no item of the current dialog has yet (one past the highest; 0 outside a
// dialog or when none is left).
int16_t DlgNewItemNumber();
// Closes a dialog: the close event, then its panes go; closed from one of its own handlers,
// it goes once that delivery has returned.
void DlgClose(DialogRecord* dialog);
// Adds a page to a pane area of the current dialog (which then owns it) and tells it the
// opening events (describe, define items, created, set up); answers 0, or paramErr when
// the item is no pane area.
int32_t DlgAddPane(int16_t holderItem, DialogPane* pane);
// The same call under the name that branches begun before it still use.
inline int32_t DlgOpen(int16_t holderItem, DialogPane* pane) { return DlgAddPane(holderItem, pane); }
// Runs a dialog modally with the next scripted answer and answers the item that ended
// it (1 OK, 2 Cancel), or 0 when the pane describes itself with no dialog id and so is
// not shown. The caller keeps the pane. Throws ScriptExhausted without an answer.
int16_t DlgRunModal(DialogPane* pane);

// Runs a dialog modally as DlgRunModal does and stores in *result 2 when the default
// button ended it and 1 for the cancel button (another end item leaves the preset value);
// paramErr without a pane or result, or when the pane could not be shown.
int32_t DlgRunModal2(DialogPane* pane, int32_t* result);
// Whether a modal run is under way (the program is busy with a dialog).
bool DlgModalRunning();
// Ends the current modal run as a click on the item would (1 through the OK checks),
// once the handler that asks has returned; false outside a dialog.
bool DlgEndRunAsItem(int16_t item);
// The current dialog, whose panes a command is sent to; null outside a dialog.
OSErr DlgGetContext(int32_t reserved, DialogRecord** out);

// Item definitions and values of the current dialog.
bool DlgDefineItem(int16_t item, DlgItemKind kind);
bool DlgDefineNumericItem(int16_t item, Fixed minimum, Fixed maximum, int16_t format);
// A numeric field that also offers choice rows (added as a list's): choosing one puts
// its text into the field, as if typed.
bool DlgDefineNumericChoiceItem(int16_t item, Fixed minimum, Fixed maximum, int16_t format);
// A text field with choice rows, as the numeric one.
bool DlgDefineTextChoiceItem(int16_t item);
bool DlgSetItemFixedRange(int16_t item, Fixed minimum, Fixed maximum);
// The help text of an item by its id (0: none).
bool DlgSetItemHelp(int16_t item, int32_t helpId);
int32_t DlgGetItemHelp(int16_t item);
bool DlgSetTextLimit(int16_t item, int16_t limit);
// The item's attribute word (0 for a missing item).
bool DlgSetItemFlags(int16_t item, uint32_t flags);
uint32_t DlgGetItemFlags(int16_t item);
// A numbered property of a list or popup, set again replaced; false for another item.
bool DlgSetListProperty(int16_t item, uint32_t property, int32_t value);
bool DlgGetListProperty(int16_t item, uint32_t property, int32_t* out);
bool DlgSetItemState(int16_t item, int32_t state);
int32_t DlgGetItemState(int16_t item);  // 0 for a missing item
bool DlgShowItem(int16_t item, bool show);
bool DlgSetItemText(int16_t item, const std::string& text);  // cut to the item's limit
std::string DlgGetItemText(int16_t item);
bool DlgSetItemValue(int16_t item, int32_t value);
int32_t DlgGetItemValue(int16_t item);
int32_t DlgGetItemInt(int16_t item);
bool DlgSetCheck(int16_t item, bool on);
bool DlgGetCheck(int16_t item);
// Numeric fields: the value is written as text; reading parses it and checks the limits
// (paramErr for text that is no number, -1 below the minimum, 1 above the maximum).
bool DlgSetItemFixed(int16_t item, Fixed value);
int32_t DlgGetItemFixed(int16_t item, Fixed* out);
// The same, but a number beyond the limits is given too (held to the 16.16 range), with
// -1 or 1 as the answer, so that the caller can tell what was typed.
int32_t DlgGetItemFixedBeyondLimits(int16_t item, Fixed* out);
// Selects characters [start, end) of a text field (cut to its text); -1 as end: to the end.
bool DlgSelectItemText(int16_t item, int32_t start, int32_t end);
bool DlgSetItemRect(int16_t item, const IntRect& r);
// Gives the item the width, its left edge kept (false, the item unchanged, for no item, a
// negative width or a right edge beyond the 16-bit coordinates).
bool DlgSetItemExtent(int16_t item, int32_t width);
// The item that has the keyboard focus in the current dialog (0: none).
bool DlgSetFocusItem(int16_t item);
int16_t DlgFocusItem();
// The button that the Return key presses in the current dialog (0: none; item 1 until a
// handler says otherwise).
bool DlgSetDefaultItem(int16_t item);
int16_t DlgDefaultItem();
bool DlgGetItemRect(int16_t item, IntRect* out);

// Rows of popups, lists and numeric fields with choices.
bool DlgListAddRow(int16_t item, int32_t at, int32_t* rowOut);
bool DlgListSetRowText(int16_t item, int32_t row, const std::string& text);
std::string DlgListGetRowText(int16_t item, int32_t row);
bool DlgListSetRowData(int16_t item, int32_t row, int64_t data);
bool DlgListGetRowData(int16_t item, int32_t row, int64_t* out);
bool DlgListSetRowEnabled(int16_t item, int32_t row, bool enabled);
bool DlgListRowEnabled(int16_t item, int32_t row);
bool DlgListSetRowStyle(int16_t item, int32_t row, int32_t style);
int32_t DlgListGetRowStyle(int16_t item, int32_t row);  // 0 for a missing row
bool DlgListSetMultiple(int16_t item, bool multiple);
// Selects one row (-1: none); with multiple selection DlgListSetRowSelected adds or removes.
bool DlgListSelectRow(int16_t item, int32_t row);
bool DlgListSetRowSelected(int16_t item, int32_t row, bool selected);
std::vector<int32_t> DlgListSelectedRows(int16_t item);
int32_t DlgListRowCount(int16_t item);
bool DlgListClear(int16_t item);
// Deletes one row with its cells.
bool DlgListDeleteRow(int16_t item, int32_t row);
// The row chosen in a popup or list (a list's first selected row); -1 for none or for an
// item without rows.
int32_t DlgChosenRow(int16_t item);
// A new menu for a row of a popup or list: a copy of the row's first cell, or else one
// entry of the row's text and data. 0 for no such row.
HMENU DlgMenuForRow(int16_t item, int32_t row);
// The menu a popup or list shows as its face (MenuSetMode says how). The item owns it:
// attaching another disposes the one before, and the dialog disposes it when it closes.
// False, the menu left to the caller, for an item without rows.
bool DlgAttachPopupMenu(int16_t item, HMENU menu);
HMENU DlgGetPopupMenu(int16_t item);  // 0 for none
// Lists of several columns, each cell of a row holding a cell content (a popup-menu
// object) that the list takes over; a content set again replaces (and disposes) the old.
bool DlgListSetColumnCount(int16_t item, int32_t columns);
int32_t DlgListColumnCount(int16_t item);  // 0 for an item that is no list
bool DlgListSetCell(int16_t item, int32_t row, int32_t column, HMENU cell);
HMENU DlgListGetCell(int16_t item, int32_t row, int32_t column);  // 0 for none
// The text a cell shows; column 0 is the row's text. False for a column the list lacks.
bool DlgListSetCellText(int16_t item, int32_t row, int32_t column, const std::string& text);
bool DlgListGetCellText(int16_t item, int32_t row, int32_t column, std::string* out);
// The label item that heads a column of a list (its text is the heading). False for a column
// the list lacks or a header that is not a label of the dialog; 0 takes the heading away.
bool DlgListSetColumnHeader(int16_t item, int32_t column, int16_t header);
int16_t DlgListColumnHeader(int16_t item, int32_t column);  // 0 for none
// A column's order (null: the column is not sorted); a click on the column's heading sorts
// the list by it. False for a column the list lacks.
bool DlgListSetColumnSort(int16_t item, int32_t column, DlgListRowCompare compare);
// Sorts the rows by the column's order, keeping rows the order calls equal as they were
// and each row's selection with it. False for a column without an order or when the order
// answered an error (the rows then stay as they were).
bool DlgListSortByColumn(int16_t item, int32_t column);
// Owner-drawn rows: the drawer draws each row the list shows, at the height it measured (1
// to 255 pixels). False for an item that is no list or a height out of range; an empty
// drawer makes the rows text again.
bool DlgListSetRowDrawer(int16_t item, DlgListRowDrawer drawer, int32_t rowHeight);
bool DlgListOwnerDrawn(int16_t item);
// Sends the row's draw item message to its owner: the rectangle and device context where
// it goes, the action (kOwnerDrawEntire...), the state from the row's selection (and the
// focus when asked) and its data. False when the list has no such row or no drawer.
bool DlgListDrawRow(int16_t item, int32_t row, HDC dc, const SysRect& rect, uint32_t action, bool focused);

// User items: drawn and driven by their handler, with a data block the item keeps.
// Events: draw, mouse down (value: the point), a mouse position while tracked (value: the
// point), the palette changed, and dispose (sent when the dialog closes).
enum : uint32_t {
    kUserItemFocus = 36,
    kUserItemKey = 37,            // detail: the key code
    kUserItemScrollRequest = 44,  // detail: the request's code
    kUserItemDraw = 128,
    kUserItemTrack = 193,
    kUserItemDrag = 194,
    kUserItemMouseDown = 224,
    kUserItemPaletteChanged = 225,
    kUserItemDispose = 322,
    kUserItemScrolled = 384,      // the item's scroll bar moved
};
// Makes the item a user item of the current dialog with the handler and a zeroed data
// block of the size.
bool DlgInstallUserItem(int16_t item, DlgUserItemHandler handler, int32_t dataSize);
// The item's data block, null for an item that is no user item.
uint8_t* DlgUserItemData(int16_t item);
// Sends the handler an event; its answer (0 for no user item).
int32_t DlgSendUserItemEvent(int16_t item, uint32_t code, SysPoint point = {0, 0}, int32_t detail = 0);
// While the mouse button stays down, every position goes to the item as kUserItemTrack
// (with drags, only the first; the others as kUserItemDrag).
void DlgTrackUserItem(int16_t item, bool drags = false);
// A point packed into an event's value, and back.
intptr_t DlgPointValue(SysPoint point);
SysPoint DlgValuePoint(intptr_t value);

// Pane areas.
bool DlgSetPane(int16_t item, int32_t index);
int32_t DlgGetPane(int16_t item);
int32_t DlgGetPaneCount(int16_t item);
DialogPane* DlgGetPaneAt(int16_t item, int32_t index);

// Sends a command to the panes of a dialog (null: the current one) and answers the last
// non-zero answer.
int32_t DlgSendCommand(DialogRecord* dialog, uint32_t command, int16_t item, intptr_t value);
// Sends a command to the pages of one pane area of the current dialog only; the last
// non-zero answer (0 for an item that is no pane area).
int32_t DlgSendToPanes(int16_t paneArea, uint32_t command, int16_t item, intptr_t value);
// The current dialog's rectangle; false outside a dialog.
bool DlgGetAreaRect(IntRect* out);
// Delivers an item hit to the pane that owns the item.
int32_t DlgCallItemHit(int16_t item, int32_t detail, intptr_t value);

// Test driver: what a person does in the current dialog, each followed by its item hit.
void DlgClickItem(int16_t item);                       // buttons; check boxes toggle
// A radio (check box item) pressed and dragged out with the button held: its value stays.
void DlgDragItem(int16_t item);
void DlgTypeText(int16_t item, const std::string& text);
// One key typed at the end of a text field: false when the field's handler keeps it out.
bool DlgTypeKey(int16_t item, char key);
// The focus leaves a text field: false when its handler keeps the focus there.
bool DlgLeaveField(int16_t item);
void DlgChooseRow(int16_t item, int32_t row);          // popups, lists and numeric choices
// A list row pressed and held: the row is chosen, each poll while the button stays down
// goes to the dialog as kDlgEventListMouseMoved, the release as kDlgEventListMouseUp.
void DlgDragRow(int16_t item, int32_t row);
// The right button on a list's row (-1: below the rows) at a point on the screen: the
// dialog hears kDlgEventListPopup; the selection stays as it was.
void DlgPopUpListRow(int16_t item, int32_t row, SysPoint at);
void DlgClickCell(int16_t item, int32_t row, int32_t column);
// A cell edited to the text: false when the list's handler refuses the edit.
bool DlgEditCell(int16_t item, int32_t row, int32_t column, const std::string& text);
void DlgPressUserItem(int16_t item);                   // user items: a press at the mouse

// Scripted answers of modal runs, taken in order.
struct DialogAnswer {
    int16_t dialogId;
    std::function<void()> actions;  // runs with the dialog current, after set-up
    int16_t endItem = 1;
};
void DialogScriptPush(DialogAnswer answer);
// Shows a modal run that has no scripted answer to the person (in a window) and answers the
// item that ended it (0: it could not be shown); the dialog is current while it runs. Null
// (the default): such a run throws ScriptExhausted.
using DialogPresenter = std::function<int16_t(DialogRecord& dialog)>;
void DlgSetPresenter(DialogPresenter presenter);
// Shows each modeless dialog once it is open (DlgOpenModeless) in a window of its own, and
// takes the window down when the dialog closes (DlgClose). Unset (the default): modeless
// dialogs are records only.
struct ModelessPresenter {
    std::function<void(DialogRecord& dialog)> show;
    std::function<void(DialogRecord& dialog)> hide;
};
void DlgSetModelessPresenter(ModelessPresenter presenter);
void DialogScriptClear();
size_t DialogScriptPending();

struct DialogLogEntry {
    int16_t dialogId;
    int16_t endItem;
    int32_t refusals;  // OKs that the dialog refused
    std::string title;
};
const std::vector<DialogLogEntry>& DialogLog();
void DialogLogClear();
