// Typing and keyboard editing in text boxes: the key events waiting (which the
// interface's keyboard layer gives), the key handler of the current text box (typing, moving and extending the
// insertion point, deleting, the attribute shortcuts, input-method strings) and the
// program-wide typing state it keeps. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "text/stories/story.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class TextBoxItem;

// Event kinds: a key without a character (6, or 9 while Alt is held), a character (8), an
// input method's composed string (11).
enum : uint16_t {
    kKeyEventKeyDown = 6,
    kKeyEventCharacter = 8,
    kKeyEventSystemKeyDown = 9,
    kKeyEventInputMethod = 11,
};
// Modifier bits of an event: shift extends the selection, the word modifier (Control)
// chooses the word-wise movement, the line modifier (Alt) the line-wise one; either marks
// a command shortcut.
// The bits are the input layer's own (its shift, control and alt bits).
enum : uint8_t { kKeyShift = 0x04, kKeyWordModifier = 0x08, kKeyLineModifier = 0x20 };
// The key codes the handler works with.
enum : uint16_t {
    kKeyHome = 1,
    kKeyEnter = 3,
    kKeyEnd = 4,
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyReturn = 13,
    kKeyEscape = 27,
    kKeyLeft = 28,
    kKeyRight = 29,
    kKeyUp = 30,
    kKeyDown = 31,
    kKeyForwardDelete = 127,
};
// Record flags: a record the platform leaves behind a key that it reports again as its own
// event (ignored), and the keypad bit that makes Return the Enter key.
constexpr uint32_t kKeyRecordRepeated = 260;
constexpr uint32_t kKeyRecordKeypad = 0x1000000;

// The platform's key numbers that the handler's shortcuts and the keyboard layer name.
enum : uint16_t {
    kVkReturn = 0x0D,
    kVkShift = 0x10,
    kVkMenu = 0x12,
    kVkPrior = 0x21,
    kVkDelete = 0x2E,
    kVkMinus = 0xBD,
    kVkEquals = 0xBB,
    kVkOpenBracket = 0xDB,
    kVkCloseBracket = 0xDD,
    kVkBackslash = 0xDC,
    kVkSemicolon = 0xBA,
    kVkQuote = 0xDE,
    kVkComma = 0xBC,
    kVkPeriod = 0xBE,
    kVkSlash = 0xBF,
    kVkGrave = 0xC0,
};

// One key event as the keyboard layer gives it.
struct TextKeyEvent {
    uint16_t kind = kKeyEventCharacter;
    uint16_t character = 0;   // kinds 6 and 9: the platform's key number
    uint16_t keyCode = 0;     // the key codes above for control keys, else 0
    uint16_t virtualKey = 0;  // the key pressed, 0 for a character posted on its own
    uint8_t modifiers = 0;
    uint16_t repeat = 1;
    uint32_t recordFlags = 0;
    std::u16string text;  // a key that types several characters; an input method's string
};

// The key events waiting in the input, as the interface's keyboard layer gives them
// (text/ui/text_key_events.h); with none installed no key waits.
class TextKeyQueue {
public:
    virtual ~TextKeyQueue() = default;
    // The next waiting key event (key releases before it are dropped; a key-down not yet
    // translated gives its character); remove takes it off the queue. False when no key
    // event waits.
    virtual bool nextKeyEvent(TextKeyEvent* out, bool remove) = 0;
};
TextKeyQueue* installedTextKeyQueue();
void setTextKeyQueue(TextKeyQueue* queue);

// The next waiting key event of the installed queue; false without one.
bool nextQueuedKeyEvent(TextKeyEvent* out, bool remove);
// True when the next queued event is a character above 31 or backspace without the word
// modifier: the user types ahead, so recomposition can wait.
bool keyEventPending();

// Story state of typing kept beside the story (by its reference).
constexpr uint8_t kSelectionAnchorStartFlag = kStoryFlagBox2;   // the anchor of the selection is its start
// Bit 7 of the typing flag word (the style flags of the typing attributes): the
// character typed keeps with its neighbours.
constexpr uint16_t kTypingKeepFlag = 0x80;
struct StoryTypingState {
    int32_t goalX = -1;  // x of vertical movement within its column (16.16), -1 unset
    int16_t pendingKern = 0;
    int8_t keyboardScript = 0;
    int16_t keyboardFont = 0;
};

// The program-wide typing state.
struct TextTypingState {
    int32_t repeatCounter = 0;
    bool fontOverrideSet = false;
    int16_t fontOverride = 0;  // -1 stands for 0
    int16_t typingFont = 0;    // the font typed text takes, 0: the typing attributes' own
    bool smartQuotes = true;   // the preference (the word modifier inverts it)
    // The keyboard font of each script (0: none).
    int16_t keyboardFonts[64] = {};
};
TextTypingState& textTypingState();
StoryTypingState& storyTypingState(StoryRef story);
// Forgets the typing state (between documents and tests).
void resetTextTyping();

// Whether a typed or dropped character ends a paragraph (11, 12, 13 and U+2029).
bool endsParagraphTyped(uint16_t c);
// Inserts dropped characters at a position of the box's story, which then selects them:
// 0, or 1 when nothing was inserted (no story, position -1, or the chain holds a page's
// registered box: alert 39 shown). One undo step, as typing is.
int32_t insertDroppedText(TextBoxItem* box, const char16_t* characters, int32_t count, int32_t position);

// The key handler of a text box: 1 when the key was handled.
uint8_t handleTextKey(TextBoxItem* box, const TextKeyEvent& event);
// Types one character at the selection of a text box: 0, or 39 (the alert shown) when the
// chain holds a page's registered box, 12 when the text could not be changed.
int32_t typeCharacter(TextBoxItem* box, uint16_t character, bool flag);
// Inserts the string of an input-method event at the selection in the given font and
// size: false with 13 reported while the buffer is busy.
bool insertInputMethodText(const TextKeyEvent& event, TextBoxItem* box, int16_t font, Fixed size);
// Switches the story's keyboard script to that of the character when it needs one of its own.
void updateKeyboardScript(int16_t fontScript, uint16_t character, TextBoxItem* box);
// Hook 495 over the count characters before end; end and count follow what handlers add.
constexpr int16_t kHookCharactersTyped = 495;
#define TYPING_HOOK_BLOCK_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(story, 8, uint32_t, swap)       \
    FIELD(start, 12, int32_t, swap)       \
    FIELD(count, 16, int32_t, swap)       \
    FIELD(end, 20, int32_t, swap)
GALLEY_RECORD(TypingHookBlock, 24, TYPING_HOOK_BLOCK_FIELDS)
void raiseTypingHook(int32_t* end, TextBoxItem* box, int32_t* count);
// Moves the moving end of the selection to position (extend), or makes it the insertion
// point.
void extendSelection(TextBoxItem* box, int32_t position, bool extend);
// The attribute shortcuts: leading steps 1 to 4 (down and up by a point, down and up by a
// tenth), character steps 1 to 16. Each is one undo action; a step out of bounds does nothing.
void stepParagraphLeading(TextBoxItem* box, int16_t step);
void stepCharacterAttribute(TextBoxItem* box, int16_t step);

// Undo kinds and details of the edits here.
constexpr int16_t kTypingUndoKind = 1;
constexpr int16_t kCharacterShortcutUndoKind = 6;
constexpr int16_t kLeadingShortcutUndoKind = 7;
constexpr int16_t kLeadingShortcutDetail = 0x4007;
// The alert of a chain that holds a page's registered text box.
constexpr int32_t kAlertRegisteredChain = 39;
