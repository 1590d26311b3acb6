// The program's own custom items on hook 594: the container that gives the items of a
// window definition their events (ModuleItemContainer), the plain button of kind 20, and
// the undo and redo buttons of kind 25 with their arrows, which follow the undo history of
// the document shown and open a list of its steps from which several are undone or redone
// at once. Window thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "toolbox/platform_types.h"
#include "toolbox/types.h"
#include "toolbox/ui/custom_items.h"
#include "undo/undo_history.h"

constexpr int16_t kHookCustomItems = 594;
// The kind of a definition's reference in a hook-594 block. The module item bars raise
// hook 594 too (kind 0: a bar placed), with the bar in the same word as event 0's
// definition: the program's handlers take only a reference of this kind for one.
constexpr uint32_t kCustomItemDefinitionRefKind = fourCC("CIdf");
constexpr FourCharCode kProgramItemOwner = fourCC("VKVT");
constexpr int16_t kPlainItemKind = 20;
constexpr int16_t kUndoItemKind = 25;

// The events of a custom item's life.
enum : int16_t {
    kItemEventCreate = 0,
    kItemEventActivate = 1,
    kItemEventDeactivate = 2,
    kItemEventCursor = 5,
    kItemEventView = 7,
    kItemEventDocument = 8,
    kItemEventDocumentClosing = 12,
    kItemEventGone = 13,
    kItemEventKey = 14,
    kItemEventCursor2 = 15,
};

#pragma pack(push, 1)
struct CustomItemBlock {
    uint8_t zero[8];
    uint32_t object;      // the owner's item object (an object reference)
    int32_t value;        // events 1, 2: compared with 1; 7, 8, 12: the document index
    uint32_t definition;  // event 0: the definition (an object reference); 7, 8: the view
    uint32_t parent;      // event 0: the parent window of the items' windows
    uint8_t unused[8];
    int32_t childId;      // event 13: the item that goes
    int16_t event;
    uint8_t answer;       // event 14
    uint8_t pad;
};
#pragma pack(pop)
static_assert(sizeof(CustomItemBlock) == 40);
static_assert(offsetof(CustomItemBlock, childId) == 32);

// The items of one definition and their events: the program's owners are given event 0
// until they claim nothing more, then each object that holds items gets the events, and
// event 13 for each of its items when the container goes.
class ModuleItemContainer {
public:
    ModuleItemContainer(CustomItemDefinition definition, HWND parent);
    ~ModuleItemContainer();
    ModuleItemContainer(const ModuleItemContainer&) = delete;
    ModuleItemContainer& operator=(const ModuleItemContainer&) = delete;

    void createItems();
    void activate(bool active);
    void showDocument(int16_t documentIndex);
    void documentClosing(int16_t documentIndex);
    void destroyItems();
    const CustomItemDefinition& definition() const { return definition_; }

private:
    std::set<void*> objects() const;
    void send(CustomItemBlock& block, void* object);
    CustomItemDefinition definition_;
    HWND parent_;
};

// The kind-20 item: a plain button without text.
struct PlainItemButton {
    IntRect rect{};
    HWND window = 0;
};

class UndoRedoButtons : public UndoHistoryListener {
public:
    UndoRedoButtons();
    ~UndoRedoButtons() override;

    int32_t createItemControls(CustomItemBlock& block);
    void enableButtons();
    // The Undo and Redo keys of the menu bar's accelerators taken from the redo-key choice
    // (0 Ctrl+Y, 1 Ctrl+Z for both, 2 Ctrl+Shift+Z; any other value counts as 0), and
    // alternateKeys set for choice 1. Nothing changes in the table while there is no bar.
    void updateUndoAccelerators(int16_t choice);
    void attachToDocument(int16_t documentIndex);
    // The window of the item goes; -1 once all four are gone.
    int32_t destroyItemWindow(int32_t childId);
    void stopListening();

    // The listener's side.
    void attachHistory(UndoHistory* history) override;
    void historyChanged() override { enableButtons(); }

    // What a button shows: bitmaps 700 to 705, and the tooltip's text.
    int16_t bitmapOf(HWND button) const;
    // Paints a button: its face, sunk while pressed, and its bitmap centred on it (moved by
    // a pixel while pressed), white left out. Nothing without a history.
    void drawUndoButton(HWND button) const;
    std::string tooltipOf(HWND button) const;
    // A click released inside the Undo or Redo button.
    void buttonClicked(HWND button);
    // The history list of an arrow: its rows, and a choice of row (the steps up to it).
    void chooseHistoryRow(bool undo, int32_t row);

    HWND undoButton = 0, undoArrow = 0, redoButton = 0, redoArrow = 0;
    int32_t childIds[4] = {};
    UndoHistory* history = nullptr;
    uint8_t buttonsEnabled = 1;
    uint8_t alternateKeys = 0;
    std::string cannotUndoText, cannotRedoText;
};

// The buttons' bitmaps 700 to 705 (arrow, Undo, Redo; each enabled then disabled), 0 for
// another id; the caller deletes it.
HBITMAP loadButtonBitmap(int16_t id);
// Draws a bitmap at a point leaving out its pixels of the key colour (masks of the bitmap
// and its inverse combined with what lies beneath).
void drawTransparentBitmap(HDC dc, HBITMAP bitmap, int32_t x, int32_t y, ColorRef key);

// The rows of a history list: the names of the steps from the next one on, without their
// single ampersands (a doubled one stays as one).
std::string stripAmpersands(const std::string& text);
// The history popup's list: a mouse or a timer tick at a point selects the first rows up
// to the row under it; a press chooses. Window procedure of the list box.
LRESULT historyListProc(HWND list, uint32_t message, WPARAM wParam, LPARAM lParam);
// Makes the popup of an arrow's steps above the arrow and answers its list box: the steps'
// names, the last row made the top one, at most 6 rows high, timer 1 of 250 ms.
HWND openHistoryList(UndoRedoButtons& buttons, bool undo, HWND arrow);

// The menu bar's Undo and Redo keys for a redo-key choice (any choice outside 0 to 2
// counts as 0, and is answered as 0); nothing while there is no bar.
int16_t setUndoKeys(int16_t choice);
// A redo-key choice the preferences confirm: the keys, and every set of buttons told.
void applyRedoKeyChoice(int16_t choice);

// The program's handlers of hook 594, registered with the program's other handlers.
void installProgramCustomItems();
