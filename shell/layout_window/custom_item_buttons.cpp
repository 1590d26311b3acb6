/*
 * Builds and runs the buttons that the program itself puts in a layout window's custom items. A
 * ModuleItemContainer sends hook events about its items; the two handlers at the end turn a create
 * event into button windows and use their sets of live objects to recognise later events. An
 * UndoRedoButtons object owns four subclassed windows and follows one UndoHistory, which
 * attachToDocument swaps when another document is shown. Pressing an arrow opens a step list with
 * its own message loop, and choosing a row there undoes or redoes several steps. An undo or redo
 * can destroy the very buttons that started it, so the window procedures copy what they need
 * beforehand and touch little afterwards.
 */
#include "shell/layout_window/custom_item_buttons.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "modules/hook_bus.h"
#include "modules/app_preferences.h"
#include "modules/hook_registration.h"
#include "resources/resource_list.h"
#include "shell/commands/run_command.h"
#include "toolbox/bitmaps.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/interface_requests.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/list_box.h"
#include "toolbox/ui/menu_bar_window.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/text_controls.h"
#include "toolbox/ui/tooltips.h"
#include "toolbox/ui/window_controls.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "undo/undo_commands.h"

namespace {

constexpr uint32_t kPlainButtonStyle = 0x50000000, kBitmapButtonStyle = 0x50000080;
constexpr int32_t kButtonWidth = 25, kArrowWidth = 15;
// The texts of the buttons: the arrows' tips while there are steps, and the buttons' when
// there are none.
constexpr int16_t kUndoButtonTexts = 9552;
constexpr int16_t kArrowUndoText = 1, kArrowRedoText = 2, kNoUndoText = 3, kNoRedoText = 4;
// Bitmaps: arrows, Undo, Redo; each enabled, then disabled.
constexpr int16_t kArrowBitmap = 700, kUndoBitmap = 702, kRedoBitmap = 704;
constexpr ColorRef kWhite = 0xFFFFFF, kBlack = 0x000000, kGrey = 0x808080;
// The history popup: its size and the list's rows and timer.
constexpr int32_t kPopupWidth = 220, kPopupRise = 100, kPopupMaxRows = 6;
constexpr uintptr_t kHistoryTimer = 1;
constexpr uint32_t kHistoryTimerMillis = 250;
// The list has to allow multiple selection: historyListProc marks a run of rows with LB_SETSEL,
// which list boxes of single selection refuse.
constexpr uint32_t kListStyle = 0x50200008, kPopupStyle = 0x80800000;
constexpr int32_t kListChildId = 4;
constexpr const char* kPopupClassName = "GalleyHistoryPopup";
constexpr int32_t kStepNameLimit = 256;
constexpr uint32_t VK_SPACE_KEY = 32;
// The keys of Undo and Redo by redo-key choice (the rows of list 406).
struct UndoKeyEntry {
    uint8_t modifiers;
    uint8_t unused;
    uint16_t key;
};
// Both tables are indexed by the same choice, and setUndoKeys checks the range against this one
// only, so they must stay equally long. Choice 0 gives Ctrl+Z and Ctrl+Y, choice 1 gives Ctrl+Z to
// both commands, choice 2 gives Ctrl+Z and Ctrl+Shift+Z.
constexpr UndoKeyEntry kUndoKeys[] = {{kModControl, 0, 'Z'}, {kModControl, 0, 'Z'}, {kModControl, 0, 'Z'}};
constexpr UndoKeyEntry kRedoKeys[] = {{kModControl, 0, 'Y'}, {kModControl, 0, 'Z'}, {kModControl | kModShift, 0, 'Z'}};

// Set when a button window goes, cleared when a button starts an action, so that a button
// its own action destroyed is not touched afterwards.
bool buttonDestroyed = false;

// The live plain buttons. PlainItemsHook looks an event's object up here before it treats the
// pointer as a PlainItemButton, since the same hook also carries other claimants' objects.
std::set<PlainItemButton*>& plainButtons() {
    static std::set<PlainItemButton*> s;
    return s;
}
// The live button sets, used by UndoButtonsHook to recognise its own objects and by
// applyRedoKeyChoice to reach them all.
std::set<UndoRedoButtons*>& undoButtonSets() {
    static std::set<UndoRedoButtons*> s;
    return s;
}
// The step list open for a set of buttons, while its loop runs: buttons that go during the
// loop take their list with them, so that no row chosen later reaches them.
std::map<const UndoRedoButtons*, HWND>& openStepLists() {
    static std::map<const UndoRedoButtons*, HWND> m;
    return m;
}

// What a button or arrow window keeps in its user data.
struct ButtonState {
    // The procedure the window had before it was subclassed; unhandled messages go on to it, and
    // WM_DESTROY puts it back.
    WindowProc previous;
    UndoRedoButtons* buttons;
    bool isUndo;
    bool isArrow;
};
struct HistoryListState {
    WindowProc previous;
    UndoRedoButtons* buttons;
    bool isUndo;
};

// Null before the state is attached and again once WM_DESTROY has cleared it, so each procedure
// tests the answer before using it.
template <class State>
State* stateOf(HWND w) {
    return reinterpret_cast<State*>(GetWindowLongPtrA(w, GWL_USERDATA));
}

bool canStep(const UndoHistory* h, bool undo) { return h && (undo ? h->canUndo() : h->canRedo()); }

// Gives the keyboard focus to the grandparent window if there is one, else to the parent, so that
// a used button does not keep it.
void focusFrame(HWND w) {
    if (HWND parent = GetParent(w)) SetFocus(GetParent(parent) ? GetParent(parent) : parent);
}

// Deals with what buttons and arrows have in common. The flag tells the caller whether the message
// is finished, because the answer 0 alone could mean either.
LRESULT commonButtonMessage(HWND w, ButtonState* s, uint32_t m, WPARAM wp, LPARAM lp, bool* handled) {
    *handled = true;
    switch (m) {
    case WM_DESTROY: {
        buttonDestroyed = true;
        // Copied out because the state is deleted before the last call. With the old procedure
        // back in place, messages that follow WM_DESTROY go straight to the button class and never
        // meet the freed state.
        const WindowProc previous = s->previous;
        SetWindowLongPtrA(w, GWL_WNDPROC, reinterpret_cast<intptr_t>(previous));
        SetWindowLongPtrA(w, GWL_USERDATA, 0);
        TooltipRemoveAll(w);
        delete s;
        return CallWindowProcA(previous, w, m, wp, lp);
    }
    // Only a set with a history draws itself; without one the message falls through to the button
    // class. The erase below is dropped under the same condition, since drawUndoButton fills the
    // whole client area and erasing first would only flicker.
    case WM_PAINT:
        if (s->buttons->history) {
            s->buttons->drawUndoButton(w);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        if (s->buttons->history) return 0;
        break;
    default: break;
    }
    *handled = false;
    return 0;
}

LRESULT undoButtonProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    ButtonState* s = stateOf<ButtonState>(w);
    if (!s) return DefWindowProcA(w, m, wp, lp);
    bool handled = false;
    const LRESULT answer = commonButtonMessage(w, s, m, wp, lp, &handled);
    if (handled) return answer;
    // Kept in a local because a command or click below can destroy this window, and its state with
    // it, before the final call.
    const WindowProc previous = s->previous;
    switch (m) {
    case BM_SETSTATE: {
        const bool pushed = (SendMessageA(w, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
        // Repaints only when the pushed state is about to change: not pushed with wp 1, or pushed
        // with wp 0. The paint itself comes later, after the button class has stored the new
        // state.
        if (pushed == !wp) InvalidateRect(w, nullptr, false);
        break;
    }
    case WM_KEYUP:
        buttonDestroyed = false;
        // The space bar goes through the command, whereas a click calls buttonClicked and steps
        // the history directly.
        if (wp == VK_SPACE_KEY) chooseCommand(s->isUndo ? kUndoCommandId : kRedoCommandId);
        if (!buttonDestroyed) focusFrame(w);
        break;
    case WM_LBUTTONUP: {
        if (!s->buttons->history) break;
        SysPoint p{};
        SysRect r{};
        GetCursorPos(&p);
        GetWindowRect(w, &r);
        // The release counts only over the button, so dragging off cancels the click. The right
        // and bottom edges lie outside: a window from 100 to 125 takes 100 to 124.
        const bool inside = p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
        if (inside) {
            buttonDestroyed = false;
            s->buttons->buttonClicked(w);
            if (buttonDestroyed) return CallWindowProcA(previous, w, m, wp, lp);
        }
        focusFrame(w);
        break;
    }
    default: break;
    }
    return CallWindowProcA(previous, w, m, wp, lp);
}

void runHistoryPopup(UndoRedoButtons& buttons, bool undo, HWND arrow);

LRESULT undoArrowProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    ButtonState* s = stateOf<ButtonState>(w);
    if (!s) return DefWindowProcA(w, m, wp, lp);
    bool handled = false;
    const LRESULT answer = commonButtonMessage(w, s, m, wp, lp, &handled);
    if (handled) return answer;
    // The list opens on the press, and the press is not handed to the button class. The state may
    // be gone when the popup's loop returns, so nothing of it is read after that call.
    if (m == WM_LBUTTONDOWN && canStep(s->buttons->history, s->isUndo)) {
        runHistoryPopup(*s->buttons, s->isUndo, w);
        return 0;
    }
    return CallWindowProcA(s->previous, w, m, wp, lp);
}

LRESULT historyPopupProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    // Losing the activation closes the list.
    if (m == WM_ACTIVATE && (wp & 0xFFFF) == 0) {
        // Hidden, not destroyed: runHistoryPopup's loop ends when the popup is no longer visible
        // and then destroys it.
        ShowWindow(w, SW_HIDE);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}



}  // namespace

// ---- The container ----

ModuleItemContainer::ModuleItemContainer(CustomItemDefinition definition, HWND parent)
    : definition_(std::move(definition)), parent_(parent) {}

// The items' objects are told while the definition still exists.
ModuleItemContainer::~ModuleItemContainer() { destroyItems(); }

// Gathers each claimant once, however many items it claimed: an undo set with four items gets one
// activate event, not four. The result is a separate set, so a handler that changes the items does
// not disturb the caller's loop.
std::set<void*> ModuleItemContainer::objects() const {
    std::set<void*> out;
    for (const CustomItem& item : definition_.items)
        if (item.claimedBy) out.insert(item.claimedBy);
    return out;
}

void ModuleItemContainer::send(CustomItemBlock& block, void* object) {
    // Lent for the call only: a reference kept after the object goes (event 13 deletes it)
    // would stay with its address, and a definition later made there would be lent under
    // the old reference's kind, which the handlers refuse.
    const LentObjectRef lent(object);
    block.object = lent.ref();
    callHookHandlers(kHookProgram, kHookCustomItems, &block, 0, nullptr);
}

void ModuleItemContainer::createItems() {
    // The program's handlers are asked until a round claims nothing more.
    for (;;) {
        // Counts the program's items that nobody has claimed yet. PlainItemsHook makes one button
        // per create event, so several plain items need several rounds.
        const auto unclaimed = std::count_if(definition_.items.begin(), definition_.items.end(),
                                             [](const CustomItem& i) { return i.owner == kProgramItemOwner && !i.claimedBy; });
        if (unclaimed == 0) return;
        CustomItemBlock block{};
        block.event = kItemEventCreate;
        // Lent for the call: the definition goes with the container.
        const LentObjectRef definition(&definition_, kCustomItemDefinitionRefKind);
        block.definition = definition.ref();
        block.parent = uint32_t(parent_);
        callHookHandlers(kHookProgram, kHookCustomItems, &block, 0, nullptr);
        const auto left = std::count_if(definition_.items.begin(), definition_.items.end(),
                                        [](const CustomItem& i) { return i.owner == kProgramItemOwner && !i.claimedBy; });
        // A round without progress ends the loop; otherwise an item that no handler wants would
        // keep it running forever.
        if (left == unclaimed) return;
    }
}

void ModuleItemContainer::activate(bool active) {
    for (void* object : objects()) {
        CustomItemBlock block{};
        block.event = active ? kItemEventActivate : kItemEventDeactivate;
        // UndoButtonsHook changes its enabled flag only when the value is 1.
        block.value = 1;
        send(block, object);
    }
}

void ModuleItemContainer::showDocument(int16_t documentIndex) {
    for (void* object : objects()) {
        CustomItemBlock block{};
        block.event = kItemEventDocument;
        block.value = documentIndex;
        send(block, object);
    }
}

void ModuleItemContainer::documentClosing(int16_t documentIndex) {
    for (void* object : objects()) {
        CustomItemBlock block{};
        block.event = kItemEventDocumentClosing;
        block.value = documentIndex;
        send(block, object);
    }
}

// Goes item by item, not object by object, because the receiver needs each child id to know which
// window to drop. The claim is cleared before the event is sent: the receiver may delete its
// object on the last one, and a second call then finds nothing left to send.
void ModuleItemContainer::destroyItems() {
    for (CustomItem& item : definition_.items) {
        if (!item.claimedBy) continue;
        void* object = item.claimedBy;
        item.claimedBy = nullptr;
        CustomItemBlock block{};
        block.event = kItemEventGone;
        block.childId = item.childId;
        send(block, object);
    }
}

// ---- The undo and redo buttons ----

UndoRedoButtons::UndoRedoButtons() {
    updateUndoAccelerators(int16_t(preferenceWord(appPreferences(), kPrefUndoListRow)));
}

// Choice 1 is the one where both commands share Ctrl+Z, and alternateKeys records that.
void UndoRedoButtons::updateUndoAccelerators(int16_t choice) {
    setUndoKeys(choice);
    alternateKeys = choice == 1 ? 1 : 0;
}

// Rewrites the undo and redo entries of the menu bar's accelerator table and leaves the others
// alone. Answers the choice used: one outside the table becomes 0, so 7 and -1 both give Ctrl+Z
// and Ctrl+Y. Without a table nothing is set, but the answer is the same.
int16_t setUndoKeys(int16_t choice) {
    if (choice < 0 || choice >= int16_t(std::size(kUndoKeys))) choice = 0;
    std::vector<MenuAccelerator> table;
    if (!MenuBarAccelerators(&table)) return choice;
    for (MenuAccelerator& entry : table) {
        const UndoKeyEntry* key = entry.commandId == kUndoCommandId   ? &kUndoKeys[choice]
                                  : entry.commandId == kRedoCommandId ? &kRedoKeys[choice]
                                                                      : nullptr;
        if (!key) continue;
        entry.modifiers = key->modifiers;
        entry.virtualKey = uint8_t(key->key);
    }
    MenuBarSetAccelerators(std::move(table));
    return choice;
}

void applyRedoKeyChoice(int16_t choice) {
    for (UndoRedoButtons* buttons : undoButtonSets()) buttons->updateUndoAccelerators(choice);
    // Needed as well as the loop, which does nothing while no button set exists.
    setUndoKeys(choice);
}

// An open step list goes first, because its state points at this object; its loop then sees that
// the window is gone and ends. Listening stops next, and the four windows go last, while their
// procedures can still read this object.
UndoRedoButtons::~UndoRedoButtons() {
    if (const auto open = openStepLists().find(this); open != openStepLists().end()) {
        const HWND popup = open->second;
        openStepLists().erase(open);
        if (IsWindow(popup)) DestroyWindow(popup);
    }
    stopListening();
    for (HWND w : {undoButton, undoArrow, redoButton, redoArrow})
        if (w && IsWindow(w)) DestroyWindow(w);
}

int32_t UndoRedoButtons::createItemControls(CustomItemBlock& block) {
    // These two are the arrows' tips for when there is a step to take. The texts for an empty
    // history are fetched in tooltipOf when they are needed.
    cannotUndoText = programListString(kUndoButtonTexts, kArrowUndoText);
    cannotRedoText = programListString(kUndoButtonTexts, kArrowRedoText);
    auto* definition =
        static_cast<CustomItemDefinition*>(ObjectFromRefOfKind(block.definition, kCustomItemDefinitionRefKind));
    const HWND parent = HWND(block.parent);
    struct Part {
        HWND* window;
        int32_t width;
        bool isUndo, isArrow;
    };
    // The order matters: childIds is filled by position here, and destroyItemWindow pairs the same
    // positions with its own list of windows. The undo button must stay first, since the create
    // handler takes its absence to mean that nothing was built.
    const Part parts[] = {{&undoButton, kButtonWidth, true, false},
                          {&undoArrow, kArrowWidth, true, true},
                          {&redoButton, kButtonWidth, false, false},
                          {&redoArrow, kArrowWidth, false, true}};
    TextControlsRegisterClasses();
    for (size_t i = 0; i < std::size(parts); ++i) {
        IntRect rect{};
        if (const int32_t code = ClaimCustomItem(definition, kProgramItemOwner, this, 1, kUndoItemKind, &childIds[i], &rect))
            return code;
        const Part& part = parts[i];
        // Only the left edge and the height come from the claimed rectangle; the widths are fixed.
        // The window starts one pixel down and is one pixel shorter, but at least 1 high: a
        // rectangle from 0 to 20 gives a height of 19.
        const HWND w = CreateWindowExA(0, kButtonClassName, "", kBitmapButtonStyle, rect.left, 1, part.width,
                                       std::max(rect.bottom - rect.top - 1, 1), parent, HMENU(childIds[i]), 0, nullptr);
        if (!w) return memFullErr;
        *part.window = w;
        auto* state = new ButtonState{nullptr, this, part.isUndo, part.isArrow};
        // The state is attached before the procedure is exchanged, so that the new procedure finds
        // it from its first message on. The exchange itself answers the old procedure.
        SetWindowLongPtrA(w, GWL_USERDATA, reinterpret_cast<intptr_t>(state));
        state->previous = reinterpret_cast<WindowProc>(SetWindowLongPtrA(
            w, GWL_WNDPROC, reinterpret_cast<intptr_t>(part.isArrow ? undoArrowProc : undoButtonProc)));
        SysRect client{};
        GetClientRect(w, &client);
        // The tip's callback holds this object; commonButtonMessage removes the tip when the
        // window is destroyed, so the callback does not outlive it.
        TooltipAdd(w, client, [this](HWND window) { return tooltipOf(window); });
    }
    enableButtons();
    return 0;
}

// Enabling follows the activation flag only. Whether there is a step to take shows in the drawing,
// so the windows are also invalidated. Windows not yet made or already dropped are skipped.
void UndoRedoButtons::enableButtons() {
    for (HWND w : {undoButton, undoArrow, redoButton, redoArrow}) {
        if (!w) continue;
        EnableWindow(w, buttonsEnabled != 0);
        InvalidateRect(w, nullptr, false);
    }
}

// Only stores the history and repaints; attachToDocument does the registering as a listener.
void UndoRedoButtons::attachHistory(UndoHistory* h) {
    history = h;
    enableButtons();
}

void UndoRedoButtons::stopListening() {
    if (history) history->removeListener(this);
    history = nullptr;
}

void UndoRedoButtons::attachToDocument(int16_t index) {
    DocumentTable& table = documentTable();
    DocumentRecord* record = table.isValidDocumentIndex(index) ? table.documentAtIndex(index) : nullptr;
    UndoHistory* next = record ? documentUndoHistory(*record) : nullptr;
    // The same history again changes nothing, which keeps this object from being added as a
    // listener twice. An index that is not valid gives no record, so that case goes on to detach.
    if (record && next == history) return;
    stopListening();
    if (next) {
        next->addListener(this);
        attachHistory(next);
    }
}

// Drops the window with the child id and answers -1 once none of the four is left, 0 before that.
// Four events in a row therefore answer 0, 0, 0 and -1, and the caller deletes the object on the
// last. Listening stops at the first of them, for the whole set.
int32_t UndoRedoButtons::destroyItemWindow(int32_t childId) {
    HWND* windows[] = {&undoButton, &undoArrow, &redoButton, &redoArrow};
    for (size_t i = 0; i < std::size(windows); ++i) {
        if (!*windows[i] || childIds[i] != childId) continue;
        if (IsWindow(*windows[i])) DestroyWindow(*windows[i]);
        *windows[i] = 0;
    }
    stopListening();
    return undoButton || undoArrow || redoButton || redoArrow ? 0 : -1;
}

void UndoRedoButtons::drawUndoButton(HWND button) const {
    if (!history) return;
    SysRect r{};
    GetClientRect(button, &r);
    const bool undo = button == undoButton || button == undoArrow;
    const bool enabled = canStep(history, undo) && buttonsEnabled;
    // A button that cannot step is drawn raised even while the mouse holds it down.
    const bool pressed = enabled && (SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    PaintInfo paint{};
    HDC dc = BeginPaint(button, &paint);
    if (!dc) return;
    DrawEdge(dc, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
    if (HBITMAP bitmap = loadButtonBitmap(bitmapOf(button))) {
        BitmapDescription d{};
        GetObject(bitmap, sizeof d, &d);
        // A pressed button's picture moves one pixel right and down. In a client area 25 wide, the
        // 12-pixel Undo picture starts at (25 - 12) / 2 = 6, or at 7 when pressed.
        const int32_t shift = pressed ? 1 : 0;
        drawTransparentBitmap(dc, bitmap, (r.left + r.right - d.width) / 2 + shift,
                              (r.top + r.bottom - d.height) / 2 + shift, kWhite);
        DeleteObject(bitmap);
    }
    EndPaint(button, &paint);
}

// Draws the picture pixel by pixel into a new bitmap, which the caller must delete. Ids outside
// 700 to 705 give 0.
HBITMAP loadButtonBitmap(int16_t id) {
    // Arrows, Undo and Redo: each drawn in black when enabled, in grey when not, on white.
    static const char* const kArrow[] = {"XXXXXXX", ".XXXXX.", "..XXX..", "...X..."};
    static const char* const kUndo[] = {"...X........", "..XX........", ".XXXXXXXX...", "XXXXXXXXXX..",
                                        ".XXXXXXXXXX.", "..XX.....XX.", "...X......XX", "..........XX",
                                        "..........XX"};
    if (id < kArrowBitmap || id > kRedoBitmap + 1) return 0;
    const bool arrow = id < kUndoBitmap, mirrored = id >= kRedoBitmap;
    const char* const* rows = arrow ? kArrow : kUndo;
    const int32_t height = arrow ? int32_t(std::size(kArrow)) : int32_t(std::size(kUndo));
    const auto width = int32_t(std::strlen(rows[0]));
    // Even distances from the first id are the enabled pictures: 702 is Undo in black, 703 the
    // same in grey.
    const ColorRef ink = (id - kArrowBitmap) % 2 == 0 ? kBlack : kGrey;
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
    if (!dc || !bitmap) {
        if (dc) DeleteDC(dc);
        if (bitmap) DeleteObject(bitmap);
        return 0;
    }
    // The bitmap is taken out of the device context again before it is returned, because a bitmap
    // can be selected into only one at a time and the caller selects it into another.
    const HGDIOBJ old = SelectObject(dc, bitmap);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            SetPixel(dc, x, y, rows[y][mirrored ? width - 1 - x : x] == 'X' ? ink : kWhite);
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

// Draws the bitmap but leaves the destination as it was wherever the bitmap has the key colour.
// The result is put together off screen and copied in one step, so no half-finished state shows.
void drawTransparentBitmap(HDC dc, HBITMAP bitmap, int32_t x, int32_t y, ColorRef key) {
    BitmapDescription d{};
    if (!dc || !bitmap || !GetObject(bitmap, sizeof d, &d)) return;
    const int32_t w = d.width, h = d.height;
    HDC source = CreateCompatibleDC(dc), saved = CreateCompatibleDC(dc), work = CreateCompatibleDC(dc),
        mask = CreateCompatibleDC(dc), inverse = CreateCompatibleDC(dc);
    HBITMAP savedBitmap = CreateCompatibleBitmap(dc, w, h), workBitmap = CreateCompatibleBitmap(dc, w, h);
    HBITMAP maskBitmap = CreateBitmap(w, h, 1, 1, nullptr), inverseBitmap = CreateBitmap(w, h, 1, 1, nullptr);
    const HGDIOBJ oldSource = SelectObject(source, bitmap), oldSaved = SelectObject(saved, savedBitmap),
                  oldWork = SelectObject(work, workBitmap), oldMask = SelectObject(mask, maskBitmap),
                  oldInverse = SelectObject(inverse, inverseBitmap);
    // The source is masked in place further down, so its pixels are saved here and copied back at
    // the end; the caller's bitmap comes out unchanged.
    BitBlt(saved, 0, 0, w, h, source, 0, 0, kSrcCopy);
    // The mask is white where the bitmap has the key colour; the inverse where it has not.
    const ColorRef oldBk = SetBkColor(source, key);
    // Copying colour to monochrome turns pixels of the source's background colour white and the
    // rest black, which is why the key was set as background colour just before.
    BitBlt(mask, 0, 0, w, h, source, 0, 0, kSrcCopy);
    SetBkColor(source, oldBk);
    BitBlt(inverse, 0, 0, w, h, mask, 0, 0, kNotSrcCopy);
    // What lies under the bitmap, kept where the key colour is, with the bitmap's other
    // pixels put in.
    BitBlt(work, 0, 0, w, h, dc, x, y, kSrcCopy);
    // With a white key over a grey ground, a key pixel keeps grey here, becomes black in the
    // source, and the two combine to grey. A black ink pixel clears the ground to black and stays
    // black.
    BitBlt(work, 0, 0, w, h, mask, 0, 0, kSrcAnd);
    BitBlt(source, 0, 0, w, h, inverse, 0, 0, kSrcAnd);
    BitBlt(work, 0, 0, w, h, source, 0, 0, kSrcPaint);
    BitBlt(dc, x, y, w, h, work, 0, 0, kSrcCopy);
    BitBlt(source, 0, 0, w, h, saved, 0, 0, kSrcCopy);
    // The old bitmaps go back in first, as a bitmap still selected into a device context cannot be
    // deleted; the caller also deletes its own bitmap after this.
    SelectObject(source, oldSource);
    SelectObject(saved, oldSaved);
    SelectObject(work, oldWork);
    SelectObject(mask, oldMask);
    SelectObject(inverse, oldInverse);
    for (HDC c : {source, saved, work, mask, inverse}) DeleteDC(c);
    for (HBITMAP b : {savedBitmap, workBitmap, maskBitmap, inverseBitmap}) DeleteObject(b);
}

// Both arrows share one pair of pictures, and the disabled one follows the enabled one: a Redo
// button with nothing to redo gives 704 + 1 = 705.
int16_t UndoRedoButtons::bitmapOf(HWND button) const {
    const bool undo = button == undoButton || button == undoArrow;
    const bool enabled = canStep(history, undo) && buttonsEnabled;
    const int16_t base = button == undoArrow || button == redoArrow ? kArrowBitmap : undo ? kUndoBitmap : kRedoBitmap;
    return int16_t(base + (enabled ? 0 : 1));
}

// A button names the step it would take, step 0 being the next one, while an arrow has a general
// text. Both fall back to a nothing-to-do text; without a history, or for another window, the tip
// is empty.
std::string UndoRedoButtons::tooltipOf(HWND button) const {
    if (!history) return {};
    std::string name;
    if (button == undoButton) {
        if (!history->stepText(true, name, 0)) name = programListString(kUndoButtonTexts, kNoUndoText);
    } else if (button == redoButton) {
        if (!history->stepText(false, name, 0)) name = programListString(kUndoButtonTexts, kNoRedoText);
    } else if (button == undoArrow) {
        name = history->canUndo() ? cannotUndoText : programListString(kUndoButtonTexts, kNoUndoText);
    } else if (button == redoArrow) {
        name = history->canRedo() ? cannotRedoText : programListString(kUndoButtonTexts, kNoRedoText);
    }
    return name;
}

// Takes one step and asks for an interface update only if there was one to take. No member is read
// after the step, since it may have destroyed this set.
void UndoRedoButtons::buttonClicked(HWND button) {
    if (!history) return;
    const bool undo = button == undoButton;
    UndoHistory* h = history;
    if (undo && h->canUndo()) h->undoSteps(1, 1);
    else if (!undo && h->canRedo()) h->redoSteps(1);
    else return;
    RequestUiUpdate(1);
}

void UndoRedoButtons::chooseHistoryRow(bool undo, int32_t row) {
    if (!history || row < 0) return;
    // Rows count from 0 and include the steps above them, so row 2 takes three steps.
    if (undo) history->undoSteps(row + 1, 1);
    else history->redoSteps(row + 1);
    RequestUiUpdate(1);
}

// ---- The history list ----

std::string stripAmpersands(const std::string& text) {
    std::string out;
    // Single ampersands go and a pair becomes one: "&Cut && Paste" gives "Cut & Paste". One at the
    // very end goes too.
    for (size_t i = 0; i < text.size(); ++i) {
        // A removed ampersand lets the one after it stay.
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
            out += '&';
            ++i;
        } else if (text[i] != '&') {
            out += text[i];
        }
    }
    return out;
}

// Keeps the selection a run from the first row, so that the marked rows are the steps a click
// would take. It sends its questions to the old procedure directly, which avoids coming back
// through here.
LRESULT historyListProc(HWND list, uint32_t m, WPARAM wp, LPARAM lp) {
    HistoryListState* s = stateOf<HistoryListState>(list);
    if (!s) return DefWindowProcA(list, m, wp, lp);
    const WindowProc previous = s->previous;
    // The list's own answers, past this procedure.
    const auto ask = [&](uint32_t message, WPARAM w, LPARAM l) { return CallWindowProcA(previous, list, message, w, l); };
    const auto count = int32_t(ask(LB_GETCOUNT, 0, 0));
    // The length of the selected run, which is also the index of the first row not in it.
    const auto leadingSelected = [&] {
        int32_t n = 0;
        while (n < count && ask(LB_GETSEL, WPARAM(n), 0) > 0) ++n;
        return n;
    };
    switch (m) {
    case WM_DESTROY:
        KillTimer(list, kHistoryTimer);
        SetWindowLongPtrA(list, GWL_WNDPROC, reinterpret_cast<intptr_t>(previous));
        SetWindowLongPtrA(list, GWL_USERDATA, 0);
        delete s;
        return CallWindowProcA(previous, list, m, wp, lp);
    case WM_TIMER: {
        // Held above the list, one step less a tick; below it, one more, scrolling a row.
        SysPoint p{};
        GetCursorPos(&p);
        ScreenToClient(list, &p);
        SysRect r{};
        GetClientRect(list, &r);
        const auto top = int32_t(ask(LB_GETTOPINDEX, 0, 0));
        int32_t n = leadingSelected();
        if (p.y < r.top) {
            // A run reaching into the visible rows is first cut back to the top one, then shrinks
            // a row a tick. With top row 4 and seven rows selected, the first tick leaves four,
            // the next three, and the list scrolls up to row 3.
            if (n > top) n = top;
            else if (n > 0) --n;
            for (int32_t i = n; i < count; ++i) ask(LB_SETSEL, 0, LPARAM(i));
            ask(LB_SETTOPINDEX, WPARAM(n), 0);
        } else if (p.y >= r.bottom) {
            // With 10 rows, top row 2 and eight selected, one tick selects row 8 and makes row 3
            // the top. Once all rows are selected the top stays where it is.
            const int32_t newTop = n < count ? top + 1 : top;
            const int32_t last = n < count ? n : count - 1;
            // The selection always runs from the first row: it grows by the row after it.
            for (int32_t i = 0; i <= last; ++i)
                if (ask(LB_GETSEL, WPARAM(i), 0) <= 0) ask(LB_SETSEL, 1, LPARAM(i));
            if (newTop < count) ask(LB_SETTOPINDEX, WPARAM(newTop), 0);
        }
        return CallWindowProcA(previous, list, m, wp, lp);
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN: {
        // Moves go to the list class first, but a press does not, so the class never starts its
        // own selection by mouse.
        if (m == WM_MOUSEMOVE) CallWindowProcA(previous, list, m, wp, lp);
        const LRESULT top = ask(LB_GETTOPINDEX, 0, 0);
        const LRESULT hit = ask(LB_ITEMFROMPOINT, 0, lp);
        // A non-zero high word means that the point is outside the list, and the selection stays
        // as it was.
        if ((hit >> 16) & 0xFFFF) return 0;
        const auto item = int32_t(hit & 0xFFFF);
        for (int32_t i = 0; i < count; ++i) ask(LB_SETSEL, i <= item ? 1 : 0, LPARAM(i));
        // LB_SETSEL can scroll the row it changes into view, so the top row noted above is put
        // back.
        ask(LB_SETTOPINDEX, WPARAM(top), 0);
        if (m == WM_LBUTTONDOWN) {
            // Hiding the popup first lets its loop end after this message. The choice comes last
            // because it may destroy the buttons, and this list with them; nothing of the state is
            // read afterwards.
            ShowWindow(GetParent(list), SW_HIDE);
            s->buttons->chooseHistoryRow(s->isUndo, item);
        }
        return 0;
    }
    default: break;
    }
    return CallWindowProcA(previous, list, m, wp, lp);
}

// Creates the popup with the list inside it, fills and shows it, and answers the list, or 0 on
// failure. The first size is provisional, since the final one needs the row count and row height.
HWND openHistoryList(UndoRedoButtons& buttons, bool undo, HWND arrow) {
    WindowClass cls;
    cls.style = 0x803;
    cls.proc = historyPopupProc;
    cls.className = kPopupClassName;
    RegisterClassA(&cls);
    ListBoxRegisterClass();
    SysRect a{};
    GetWindowRect(arrow, &a);
    const HWND popup = CreateWindowExA(0, kPopupClassName, "", kPopupStyle, a.left, a.top - kPopupRise, kPopupWidth,
                                       kPopupRise - 1, 0, 0, 0, nullptr);
    if (!popup) return 0;
    SysRect client{};
    GetClientRect(popup, &client);
    const HWND list = CreateWindowExA(0, kListBoxClassName, "", kListStyle, 0, 0, client.right, client.bottom, popup,
                                      HMENU(kListChildId), 0, nullptr);
    if (!list) {
        DestroyWindow(popup);
        return 0;
    }
    auto* state = new HistoryListState{nullptr, &buttons, undo};
    SetWindowLongPtrA(list, GWL_USERDATA, reinterpret_cast<intptr_t>(state));
    state->previous = reinterpret_cast<WindowProc>(SetWindowLongPtrA(list, GWL_WNDPROC, reinterpret_cast<intptr_t>(historyListProc)));
    SetTimer(list, kHistoryTimer, kHistoryTimerMillis, nullptr);
    UndoHistory* h = buttons.history;
    const int32_t steps = h ? (undo ? h->undoStepCount() : h->redoStepCount()) : 0;
    // Row i is the step that lies i steps beyond the next one, which is what chooseHistoryRow
    // relies on. Long names are cut to 255 characters before their ampersands are removed.
    for (int32_t i = 0; i < steps; ++i) {
        std::string name;
        h->stepText(undo, name, i);
        if (name.size() >= size_t(kStepNameLimit)) name.resize(kStepNameLimit - 1);
        const std::string row = stripAmpersands(name);
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
    // At most six rows high, the bottom kept just above the arrow.
    const auto count = int32_t(SendMessageA(list, LB_GETCOUNT, 0, 0));
    const int32_t rows = std::min(count, kPopupMaxRows);
    // Ten steps at a row height of 16 give six rows and 6 * 16 + 2 = 98 pixels. With the arrow's
    // top at 500 the popup starts at 500 - 1 - 98 = 401 and ends just above the arrow.
    const int32_t height = int32_t(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0)) * rows + 2;
    MoveWindow(popup, a.left, a.top - 1 - height, kPopupWidth, height, false);
    MoveWindow(list, 0, 0, kPopupWidth, height, false);
    if (count > 0) SendMessageA(list, LB_SETTOPINDEX, WPARAM(count - 1), 0);
    ShowWindow(popup, SW_SHOW);
    return list;
}

namespace {

void runHistoryPopup(UndoRedoButtons& buttons, bool undo, HWND arrow) {
    const HWND list = openHistoryList(buttons, undo, arrow);
    const HWND popup = list ? GetParent(list) : 0;
    if (!popup) return;
    // The list's own loop: until a choice or the lost activation hides it, or the buttons go.
    openStepLists()[&buttons] = popup;
    QueuedMessage message{};
    while (IsWindow(popup) && IsWindowVisible(popup) && GetMessageA(&message, 0, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // A quit ends the list too, and goes on to the program's own loop.
    if (message.message == WM_QUIT) PostQuitMessage(int(message.wParam));
    // Only the pointer's value is used: the buttons may be gone.
    openStepLists().erase(&buttons);
    // Already gone if the button set was destroyed during the loop. The class can be unregistered
    // only after its window has gone, and the next opening registers it again.
    if (IsWindow(popup)) DestroyWindow(popup);
    UnregisterClassA(kPopupClassName, 0);
}

// The program's handlers.
class PlainItemsHook : public HookRegistration {
public:
    PlainItemsHook() : HookRegistration(kHookCustomItems, kHookModeInTurn, kHookPriorityProgram) {}
    int32_t handleHook(void* block) override {
        auto* b = static_cast<CustomItemBlock*>(block);
        if (!b) return 0;
        if (b->event == kItemEventCreate) {
            auto* button = new PlainItemButton;
            int32_t childId = 0;
            auto* definition = static_cast<CustomItemDefinition*>(
                ObjectFromRefOfKind(b->definition, kCustomItemDefinitionRefKind));
            // An object that claims no item would never hear of event 13: it goes at once.
            if (ClaimCustomItem(definition, kProgramItemOwner, button, 1, kPlainItemKind, &childId, &button->rect)) {
                delete button;
                return 0;
            }
            TextControlsRegisterClasses();
            button->window = CreateWindowExA(0, kButtonClassName, "", kPlainButtonStyle, button->rect.left, 1,
                                             button->rect.right - button->rect.left,
                                             std::max(button->rect.bottom - button->rect.top - 1, 1), HWND(b->parent),
                                             HMENU(childId), 0, nullptr);
            // Recorded so that the gone event for this object is recognised.
            plainButtons().insert(button);
        } else if (b->event == kItemEventGone) {
            auto* button = static_cast<PlainItemButton*>(ObjectFromRef(b->object));
            // The pointer is only compared at this point. An object that belongs to another
            // handler is not in the set and is left alone.
            if (!plainButtons().erase(button)) return 0;
            if (button->window && IsWindow(button->window)) DestroyWindow(button->window);
            delete button;
        }
        return 0;
    }
};

// Handles one object that stands for four items, so it lives until the gone event of the last of
// them.
class UndoButtonsHook : public HookRegistration {
public:
    UndoButtonsHook() : HookRegistration(kHookCustomItems, kHookModeInTurn, kHookPriorityProgram) {}
    int32_t handleHook(void* block) override {
        auto* b = static_cast<CustomItemBlock*>(block);
        if (!b) return 0;
        if (b->event == kItemEventCreate) {
            auto* buttons = new UndoRedoButtons;
            buttons->createItemControls(*b);
            // Without a claimed item no event reaches the object again.
            if (!buttons->undoButton) {
                delete buttons;
                return 0;
            }
            undoButtonSets().insert(buttons);
            return 0;
        }
        // Events for other claimants' objects arrive here too; the look-up comes before the
        // pointer is used.
        auto* buttons = static_cast<UndoRedoButtons*>(ObjectFromRef(b->object));
        if (!undoButtonSets().count(buttons)) return 0;
        switch (b->event) {
        case kItemEventActivate:
        case kItemEventDeactivate:
            if (b->value == 1) buttons->buttonsEnabled = b->event == kItemEventActivate;
            buttons->enableButtons();
            break;
        case kItemEventCursor:
        case kItemEventCursor2: SetCursorById(0); break;
        case kItemEventView:
        // The index is the low 16 bits read as a signed number, so 0xFFFF means -1.
        case kItemEventDocument: buttons->attachToDocument(int16_t(b->value & 0xFFFF)); break;
        case kItemEventDocumentClosing: {
            DocumentTable& table = documentTable();
            const auto index = int16_t(b->value & 0xFFFF);
            DocumentRecord* record = table.isValidDocumentIndex(index) ? table.documentAtIndex(index) : nullptr;
            // The closing of another document leaves the buttons attached. They let go when the
            // history is the one they follow, or when the index no longer leads to a record.
            if (!record || documentUndoHistory(*record) == buttons->history) buttons->stopListening();
            break;
        }
        case kItemEventGone:
            if (buttons->destroyItemWindow(b->childId) == -1) {
                undoButtonSets().erase(buttons);
                delete buttons;
            }
            break;
        case kItemEventKey: b->answer = 0; break;
        default: break;
        }
        return 0;
    }
};

}  // namespace

// The handlers are static, so they outlast the calls and stay valid while registered. Each is
// unregistered before it is registered, so calling this again does not enter it twice.
void installProgramCustomItems() {
    static PlainItemsHook plain;
    static UndoButtonsHook undo;
    // Again on a bus started anew, which holds neither.
    for (HookRegistration* r : {static_cast<HookRegistration*>(&plain), static_cast<HookRegistration*>(&undo)}) {
        r->unregister();
        r->registerNow();
    }
}
