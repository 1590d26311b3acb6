#include "text/editing/text_typing.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <vector>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "fonts/text_commands.h"
#include "items/current_item.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/composition/caret_geometry.h"
#include "text/composition/font_text_encoder.h"
#include "text/composition/line_state.h"
#include "text/composition/edit_redraw_cache.h"
#include "text/drawing/line_drawing_rules.h"
#include "text/editing/text_box_chains.h"
#include "text/editing/text_positions.h"
#include "text/editing/text_selection.h"
#include "text/editing/text_words.h"
#include "items/item_geometry.h"
#include "items/text_box_columns.h"
#include "text/stories/box_stories.h"
#include "text/stories/story_attributes.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "text/text_composition.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/char_classes.h"
#include "toolbox/clock.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "toolbox/text_converter.h"
#include "undo/box_contents.h"
#include "undo/undo_stack.h"

namespace {

// ---- Keys ----


// The navigation keys (platform numbers 33 to 46) as the handler's key codes.
constexpr uint16_t kNavigationKeys[14] = {
    0,         0,        kKeyEnd,  kKeyHome, kKeyLeft, kKeyUp, kKeyRight, kKeyDown,
    0,         0,        0,        0,        0,        kKeyForwardDelete,
};
static_assert(kVkDelete - kVkPrior + 1 == std::size(kNavigationKeys));

// ---- The shortcut table ----

// One command keystroke: the key pressed, the command it gives, the modifiers it needs
// and a value kept for the menus.
struct ShortcutEntry {
    uint16_t key;
    uint16_t command;
    uint8_t modifiers;
    int32_t value;
};
constexpr uint8_t kCtrlShift = kKeyWordModifier | kKeyShift;
constexpr uint8_t kCtrlAlt = kKeyWordModifier | kKeyLineModifier;
constexpr uint8_t kCtrlAltShift = kKeyWordModifier | kKeyLineModifier | kKeyShift;
// Commands 1 to 14 step character attributes, 21 to 24 the leading; 52 and 53 type Enter;
// 97 stays the menus' (an input method's key of it types plainly); 98 and 99 are menu
// commands that text keys leave alone.
constexpr ShortcutEntry kShortcuts[22] = {
    {kVkOpenBracket, 1, kCtrlShift, 0},      {kVkCloseBracket, 2, kCtrlShift, 0},
    {kVkOpenBracket, 3, kCtrlAltShift, 0},   {kVkCloseBracket, 4, kCtrlAltShift, 0},
    {kVkComma, 5, kCtrlShift, 0},            {kVkPeriod, 6, kCtrlShift, 0},
    {kVkComma, 7, kCtrlAltShift, 0},         {kVkPeriod, 8, kCtrlAltShift, 0},
    {kVkOpenBracket, 9, kKeyWordModifier, 0}, {kVkCloseBracket, 10, kKeyWordModifier, 0},
    {kVkMinus, 11, kCtrlAltShift, 0},        {kVkEquals, 12, kCtrlAltShift, 0},
    {kVkOpenBracket, 13, kCtrlAlt, 0},       {kVkCloseBracket, 14, kCtrlAlt, 0},
    {kVkSemicolon, 21, kCtrlShift, 0},       {kVkQuote, 22, kCtrlShift, 0},
    {kVkSemicolon, 23, kCtrlAltShift, 0},    {kVkQuote, 24, kCtrlAltShift, 0},
    {kVkReturn, 52, kKeyWordModifier, 0},    {kVkReturn, 53, kCtrlShift, 0},
    {kVkBackslash, 97, kKeyWordModifier, 0}, {kVkSlash, 98, kKeyWordModifier, 0},
};

// The menu-key lookup (table 200): the command of a keystroke, 0 for none.
uint16_t shortcutCommand(const TextKeyEvent& e) {
    const uint8_t mods = e.modifiers & (kKeyWordModifier | kKeyLineModifier | kKeyShift);
    for (const ShortcutEntry& s : kShortcuts)
        if (s.key == e.virtualKey && s.modifiers == mods) return s.command;
    return 0;
}

// ---- Stories of boxes ----

Story* storyOfBox(TextBoxItem* box) {
    const StoryRef ref = storyRefOfTextBox(box);
    return ref ? storyOf(ref) : nullptr;
}

// The selection stored; redraw lets the registry remove and draw what shows.
void setSelection(Story* story, int32_t start, int32_t end, bool redraw = true) {
    setStorySelection(story->ref(), start, end, redraw ? 1 : 0);
}

// Removes the caret where it is drawn, before a move draws its own.
void removeDrawnCaret(TextBoxItem* box) {
    if (textSelectionState().caretVisible) toggleTextCaret(box);
}

// Waits until 2 ticks have passed since the last caret toggle, so that a caret drawn
// now is seen before the next blink removes it.
void waitForCaretTicks() {
    const uint32_t last = textSelectionState().lastCaretToggle;
    while (caretTicksNow() - last < 2) {
        if (!ClockIsVirtual()) continue;
        ClockAdvanceMillis(17);
    }
}

// Deletes [from, to) clipped to the text.
void deleteRange(Story* story, int32_t from, int32_t to) {
    from = std::clamp(from, 0, story->characterCount());
    to = std::clamp(to, from, story->characterCount());
    if (to > from) story->deleteText(from, to - from);
}

// Inserts one character at a position: false when the text did not take it.
bool insertCharacter(Story* story, int32_t position, uint16_t c) { return story->insertText(position, 1, &c); }


// The undo action of one key, closed when the key is done.
class TypingAction {
public:
    TypingAction(int16_t kind, int16_t detail) { beginUndoAction(kind, detail); }
    ~TypingAction() { endUndoAction(); }
    TypingAction(const TypingAction&) = delete;
    TypingAction& operator=(const TypingAction&) = delete;
};

// The deferred-composition set held while a key is processed.
class DeferredCompositionHold {
public:
    DeferredCompositionHold() : saved_(setEditCacheSuspended(deferredCompositionSet(), 1)) {}
    ~DeferredCompositionHold() { setEditCacheSuspended(deferredCompositionSet(), saved_); }
    DeferredCompositionHold(const DeferredCompositionHold&) = delete;
    DeferredCompositionHold& operator=(const DeferredCompositionHold&) = delete;

private:
    uint8_t saved_;
};

// The box made the current item while the clear command works on it.
class CurrentBox {
public:
    explicit CurrentBox(ItemObject* box) : saved_(currentItem()) { storeCurrentItem(box); }
    ~CurrentBox() { storeCurrentItem(saved_); }
    CurrentBox(const CurrentBox&) = delete;
    CurrentBox& operator=(const CurrentBox&) = delete;

private:
    ItemObject* saved_;
};

// The character kinds that the shortcuts step besides size and scale.
constexpr int16_t kCharacterKern = 8;
constexpr int16_t kCharacterTrack = 9;
constexpr int16_t kCharacterBaselineShift = 10;
// Paragraph kinds of the leading shortcut: the incremental bit and the leading.
constexpr int16_t kParagraphIncrementalLeading = 3;
constexpr int16_t kParagraphLeading = 29;
// Automatic leading adds the layout's factor (a fifth by default) of the largest size.
Fixed automaticLeadingFactor() {
    const DocumentRecord* record = currentDocument();
    return record ? record->textSettings.autoLeadingFactor : DocumentTextSettings{}.autoLeadingFactor;
}

// The script of a character's writing system (Roman for the characters the Roman
// encodings hold); the blocks of the scripts with encodings of their own.
struct ScriptRange {
    uint16_t first, last;
    int16_t script;
};
constexpr ScriptRange kScriptRanges[] = {
    {0x0370, 0x03FF, kScriptGreek},        {0x0400, 0x04FF, kScriptCyrillic},
    {0x0590, 0x05FF, kScriptHebrew},       {0x0600, 0x06FF, kScriptArabic},
    {0x0E00, 0x0E7F, kScriptThai},         {0x3040, 0x30FF, kScriptJapanese},
    {0x1100, 0x11FF, kScriptKorean},       {0xAC00, 0xD7AF, kScriptKorean},
    {0x4E00, 0x9FFF, kScriptSimplifiedChinese},
};
int16_t scriptOfCharacter(uint16_t c) {
    for (const ScriptRange& r : kScriptRanges)
        if (c >= r.first && c <= r.last) return r.script;
    return kScriptRoman;
}

// ---- Composed lines ----

bool isTextLine(const LineRecord& line) { return isTextLineKind(LineStatus(line.kind)); }

// A text line of a box of the chain.
struct LinePlace {
    TextBoxItem* box = nullptr;
    int32_t line = -1;
};

// The story start and length of a line.
int32_t lineStart(const TextBoxItem* box, const LineRecord& line) { return box->lines.textStart() + line.position; }
int32_t lineEnd(const TextBoxItem* box, const LineRecord& line) { return lineStart(box, line) + line.length; }

Fixed boxLeft(const TextBoxItem* box) {
    FixedRect bounds;
    itemBounds(*box, &bounds);
    return bounds.left;
}

// The column of a line: the column ends before it in its box.
int32_t columnOfLine(const TextBoxItem* box, int32_t line) {
    int32_t column = 0;
    for (int32_t i = 0; i < line; ++i)
        if (box->lines.line(i)->kind == lineKindColumnEnd) ++column;
    return column;
}
// The step from one column's left edge to the next, 0 for a box of one column.
Fixed columnPitchOf(const TextBoxItem* box) {
    ColumnLayout layout(box);
    return layout.columnCount() > 1 ? layout.columnPitch() : 0;
}
// The x of a column's left edge in the box.
Fixed columnLeft(const TextBoxItem* box, int32_t line) {
    return Fixed(int64_t(columnOfLine(box, line)) * columnPitchOf(box));
}

// The position of a line nearest to x; a line's closing break stays after the caret.
int32_t positionAtX(const TextBoxItem* box, const LineRecord& line, Fixed goal, const Story* story) {
    const LineItemList& list = box->lines;
    Fixed x = line.left;
    for (int32_t i = line.firstItem; i >= 0 && i < line.firstItem + line.itemCount; ++i) {
        const Fixed advance = const_cast<LineItemList&>(list).metricAt(i)->advance;
        if (goal < x + advance / 2) return list.textStart() + list.item(i).position;
        x += advance;
    }
    const int32_t end = lineEnd(box, line);
    if (end > lineStart(box, line) && (isLineEndCharacter(story->characterAt(end - 1)) || end < story->characterCount()))
        return end - 1;
    return end;
}

// The text line before or after one, crossing into the neighbouring boxes of the chain
// (composed first when they need it).
LinePlace neighbourLine(LinePlace at, bool up) {
    TextBoxItem* box = at.box;
    int32_t i = at.line;
    while (box) {
        const LineItemList& list = box->lines;
        for (i += up ? -1 : 1; i >= 0 && i < list.lineCount(); i += up ? -1 : 1)
            if (isTextLine(*list.line(i))) return {box, i};
        box = asTextBox(up ? box->previousBox : box->nextBox);
        if (!box) break;
        if (box->lines.lineCount() == 0) recomposeTextBox(box);
        i = up ? box->lines.lineCount() : -1;
    }
    return {};
}

// The unit around a position (caretMovementTarget works on the current item).
int32_t unitAround(TextBoxItem* box, int16_t unit, int32_t position, int32_t* start) {
    CurrentBox current(box);
    return caretMovementTarget(unit, position, start);
}

// ---- One key ----

struct KeyPass {
    TextBoxItem* box;
    Story* story;
    uint16_t key;
    uint8_t modifiers;
    bool firstPass;
    const TextKeyEvent* event;
};

int32_t movingEnd(const Story* story) {
    return (story->flags & kSelectionAnchorStartFlag) ? story->selectionEnd() : story->selectionStart();
}

void setAffinity(Story* story, bool on) {
    story->flags = uint8_t(on ? story->flags | kStoryFlagCaretAffinity : story->flags & ~kStoryFlagCaretAffinity);
}

// The word boundary before a position (the start of the word before it: the spaces that
// trail that word belong to it) or after it (the end of the word at it, its trailing
// spaces included).
int32_t wordStepFrom(Story* story, int32_t from, bool backward) {
    int32_t start = from;
    if (backward) {
        start = story->previousCaretPosition(from);
        while (start > 0 && isSpaceLikeCharacter(story->characterAt(start))) start = story->previousCaretPosition(start);
    }
    const int32_t end = wordBoundary(story->ref(), &start, false, false, kWordForCaret, true);
    return backward ? std::min(start, from) : std::max(end, from);
}

bool moveSideways(const KeyPass& k) {
    Story* story = k.story;
    removeDrawnCaret(k.box);
    const bool left = k.key == kKeyLeft;
    const bool shift = k.modifiers & kKeyShift, word = k.modifiers & kKeyWordModifier,
               line = k.modifiers & kKeyLineModifier;
    storyTypingState(story->ref()).goalX = -1;
    if (line && !word) return true;
    const int32_t s = story->selectionStart(), e = story->selectionEnd();
    if (!shift && s != e) {
        extendSelection(k.box, left ? s : e, false);
        return true;
    }
    const int32_t from = movingEnd(story);
    if (left ? from == 0 : from >= story->characterCount()) return true;
    int32_t to = from;
    if (word && line) {
        // The line's start, or its end: before the break that closes it, else at the end
        // of the line with the caret kept on it.
        int32_t start = from;
        const int32_t end = unitAround(k.box, kUnitLine, from, &start);
        to = left ? start : end;
        const bool closed = !left && to > start && (isLineEndCharacter(story->characterAt(to - 1)) || story->characterAt(to - 1) == 8233);
        if (closed) --to;
        setAffinity(story, !left && !closed && to < story->characterCount());
    } else if (word) {
        to = wordStepFrom(story, from, left);
        setAffinity(story, false);
    } else {
        to = left ? previousCaretPosition(story, from) : nextCaretPosition(story, from);
        setAffinity(story, false);
    }
    extendSelection(k.box, to, shift);
    return true;
}

bool moveVertically(const KeyPass& k) {
    Story* story = k.story;
    removeDrawnCaret(k.box);
    const bool up = k.key == kKeyUp;
    const bool shift = k.modifiers & kKeyShift, word = k.modifiers & kKeyWordModifier,
               line = k.modifiers & kKeyLineModifier;
    const int32_t from = movingEnd(story);
    int32_t to = from;
    if (word) {
        storyTypingState(story->ref()).goalX = -1;
        if (line) {
            to = up ? 0 : story->characterCount();
        } else {
            int32_t start = from;
            const int32_t end = unitAround(k.box, kUnitParagraph, up && from > 0 ? from - 1 : from, &start);
            to = up ? start : end;
        }
        setAffinity(story, false);
    } else {
        FixedPoint caret{};
        LinePlace place;
        bool found = false;
        place.box = caretLocation(k.box, from, story->flags & kStoryFlagCaretAffinity, &caret, &place.line, &found);
        if (!found || !place.box) return true;
        int32_t& goal = storyTypingState(story->ref()).goalX;
        // The goal is kept within the column, so that it holds across columns and boxes.
        if (goal == -1) goal = caret.h - boxLeft(place.box) - columnLeft(place.box, place.line);
        const LinePlace target = neighbourLine(place, up);
        if (!target.box) return true;
        to = positionAtX(target.box, *target.box->lines.line(target.line), goal + columnLeft(target.box, target.line),
                         story);
        setAffinity(story, to == lineEnd(target.box, *target.box->lines.line(target.line)));
    }
    extendSelection(k.box, to, shift);
    return true;
}

// Deletes the selection before typing over it, its highlight taken off first.
void deleteSelectionForTyping(TextBoxItem* box, Story* story) {
    const int32_t s = story->selectionStart(), e = story->selectionEnd();
    if (s == e) return;
    highlightTextRange(box, s, e, 1, kHighlightFromState);
    deleteRange(story, s, e);
    setSelection(story, s, s);
}

// Marks the typing state: the sharing stories change, the pending kern goes and the
// keep flag follows the key.
void prepareTyping(Story* story, bool flag) {
    if (TextBuffer* buffer = story->buffer()) buffer->registry()->markStoriesChanged(buffer, true);
    storyTypingState(story->ref()).pendingKern = 0;
    uint16_t& styles = story->typingAttributes().typeStyle;
    styles = uint16_t(flag ? styles | kTypingKeepFlag : styles & ~kTypingKeepFlag);
}

// The font typed text takes for this key: the one-shot override (consumed), else the
// program's typing font; 0 keeps the typing attributes' own.
int16_t typingFontForKey() {
    TextTypingState& state = textTypingState();
    if (state.fontOverrideSet) {
        state.fontOverrideSet = false;
        return state.fontOverride == -1 ? 0 : state.fontOverride;
    }
    return state.typingFont;
}

// Smart quotes for this key: the preference, inverted by the word modifier, unless the
// typing font is a symbol font (one with a character map of its own).
bool smartQuotesFor(const KeyPass& k) {
    const bool on = textTypingState().smartQuotes != bool(k.modifiers & kKeyWordModifier);
    const CharacterAttributes& a = k.story->typingAttributes();
    return on && !fontCharacterMapOf(a.fontNumber, a.typeStyle);
}

bool typeCharacters(const KeyPass& k, std::u16string text, bool typingFlag) {
    Story* story = k.story;
    deleteSelectionForTyping(k.box, story);
    prepareTyping(story, typingFlag);
    int16_t& font = story->typingAttributes().fontNumber;
    const int16_t savedFont = font;
    const int16_t keyFont = k.firstPass ? typingFontForKey() : 0;
    if (keyFont) font = keyFont;
    int32_t position = story->selectionStart();
    int32_t count = 0;
    bool ok = true;
    for (const char16_t c : text) {
        updateKeyboardScript(0, c, k.box);
        if (!insertCharacter(story, position, c)) {
            ok = false;
            break;
        }
        ++position, ++count;
    }
    if (keyFont) story->typingAttributes().fontNumber = savedFont;
    if (count == 0) return ok;
    raiseTypingHook(&position, k.box, &count);
    setSelection(story, position, position);
    setAffinity(story, false);
    const uint16_t last = text.back();
    if (endsParagraphTyped(last))
        if (TextBuffer* buffer = story->buffer()) buffer->registry()->paragraphBreakCheck(buffer, position - 1);
    return ok;
}

bool backspace(const KeyPass& k) {
    Story* story = k.story;
    if (k.modifiers & kKeyLineModifier) return false;
    const bool forward = k.modifiers & kKeyShift, word = k.modifiers & kKeyWordModifier;
    const int32_t s = story->selectionStart(), e = story->selectionEnd();
    if (s != e) {
        CurrentBox current(k.box);
        deleteSelection(false, 1);
        return true;
    }
    if (forward ? s >= story->characterCount() : s == 0) return true;
    int32_t from = s, to = s;
    if (word) (forward ? to : from) = wordStepFrom(story, s, !forward);
    else (forward ? to : from) = forward ? story->nextCaretPosition(s) : story->previousCaretPosition(s);
    deleteRange(story, from, to);
    setSelection(story, from, from);
    setAffinity(story, false);
    return true;
}

bool keyPass(KeyPass& k) {
    const TextKeyEvent& e = *k.event;
    if (k.key == kKeyForwardDelete) {
        k.key = kKeyBackspace;
        k.modifiers |= kKeyShift;
    }
    if ((k.key == kKeyHome || k.key == kKeyEnd) && !(k.modifiers & kKeyLineModifier)) {
        const bool home = k.key == kKeyHome;
        if (k.modifiers & kKeyWordModifier) k.key = home ? kKeyUp : kKeyDown;
        else k.key = home ? kKeyLeft : kKeyRight;
        k.modifiers |= kKeyWordModifier | kKeyLineModifier;
    }
    if (k.key == kKeyReturn && (e.recordFlags & kKeyRecordKeypad)) k.key = kKeyEnter;
    const bool shift = k.modifiers & kKeyShift, line = k.modifiers & kKeyLineModifier;

    if (k.key == kKeyLeft || k.key == kKeyRight) return moveSideways(k);
    if (k.key == kKeyUp || k.key == kKeyDown) return moveVertically(k);
    storyTypingState(k.story->ref()).goalX = -1;

    uint16_t c = k.key;
    bool typingFlag = false;
    if (e.kind == kKeyEventCharacter && !e.text.empty()) return typeCharacters(k, e.text, false);
    if (c != 0 && !CharIsClassC(c) && c != 127) {
        if ((c == '"' || c == '\'') && smartQuotesFor(k)) {
            const int32_t at = k.story->selectionStart();
            c = smartQuote(at > 0 ? k.story->characterAt(at - 1) : uint16_t(' '), c);
        }
        if (shift && c == 32) c = 8200;
        else if (shift && c == 160) c = 15;
        else if (line && c == 160) c = 8194;
        if (line && c == 8211) typingFlag = true;
        return typeCharacters(k, std::u16string(1, char16_t(c)), typingFlag);
    }
    switch (c) {
    case kKeyEnter: return typeCharacters(k, std::u16string(1, shift ? u'\f' : u'\v'), false);
    case kKeyReturn: return typeCharacters(k, std::u16string(1, shift ? char16_t(7) : u'\r'), false);
    case kKeyTab: return typeCharacters(k, u"\t", shift);
    case kKeyEscape:
        if (k.story->selectionStart() == k.story->selectionEnd()) return false;
        deleteSelectionForTyping(k.box, k.story);
        return true;
    case kKeyBackspace: return backspace(k);
    default: return false;
    }
}

// The key code a pass starts from.
uint16_t keyOfEvent(const TextKeyEvent& e) {
    if (e.kind == kKeyEventKeyDown || e.kind == kKeyEventSystemKeyDown) {
        if (e.character >= kVkPrior && e.character <= kVkDelete) return kNavigationKeys[e.character - kVkPrior];
        return e.keyCode;
    }
    return e.keyCode ? e.keyCode : e.character;
}

bool ignoredEvent(const TextKeyEvent& e) {
    return e.recordFlags == kKeyRecordRepeated ||
           (e.kind != kKeyEventInputMethod && e.character >= kVkShift && e.character <= kVkMenu && e.keyCode == 0);
}

// Steps of the shortcuts, in 16.16 units: a point, a tenth of a point, a percent.
constexpr double kPoint = 65536.0;
constexpr double kTenthPoint = kPoint / 10;
constexpr double kPercent = kPoint / 100;

// The next value of the grid below or above; a value on the grid moves a whole step.
double stepOnGrid(Fixed value, double grid, bool up) {
    const double t = value / grid;
    const double n = up ? std::floor(t + 1e-6) + 1 : std::ceil(t - 1e-6) - 1;
    return n * grid;
}
Fixed toFixed(double v) { return Fixed(std::lround(v)); }

}  // namespace

// ---- Key events waiting ----

namespace {
TextKeyQueue* gKeyQueue = nullptr;
}

TextKeyQueue* installedTextKeyQueue() { return gKeyQueue; }
void setTextKeyQueue(TextKeyQueue* queue) { gKeyQueue = queue; }

bool nextQueuedKeyEvent(TextKeyEvent* out, bool remove) { return gKeyQueue && gKeyQueue->nextKeyEvent(out, remove); }

bool keyEventPending() {
    TextKeyEvent e;
    if (!nextQueuedKeyEvent(&e, false) || e.kind != kKeyEventCharacter) return false;
    return (e.character > 31 || e.character == kKeyBackspace) && !(e.modifiers & kKeyWordModifier);
}

// ---- State ----

TextTypingState& textTypingState() {
    static TextTypingState state;
    return state;
}

namespace {
std::map<uint32_t, StoryTypingState>& storyStates() {
    static std::map<uint32_t, StoryTypingState> states;
    return states;
}
}  // namespace

StoryTypingState& storyTypingState(StoryRef story) { return storyStates()[story.ref()]; }

void resetTextTyping() {
    textTypingState() = TextTypingState();
    storyStates().clear();
}

// ---- Typing ----

namespace {
// Scrolls the box's view to the end of the selection (the character before it for a range).
void showInsertionPoint(TextBoxItem* box, Story* story) {
    DocumentRecord* document = documentOfItem(box);
    if (!document || !document->layoutView) return;
    const int32_t s = story->selectionStart(), e = story->selectionEnd();
    const int32_t at = s == e ? e : std::max(e - 1, 0);
    showTextRangeInView(document->layoutView, box, at, at);
}

// A chain that holds the registered text box of a page of its spread takes no keys.
bool refusedForRegisteredBox(TextBoxItem* box) {
    bool registered = false;
    chainHasBoxOnSamePage(box, &registered);
    if (registered) ShowAlert(kAlertRegisteredChain);
    return registered;
}
}  // namespace

void updateKeyboardScript(int16_t fontScript, uint16_t character, TextBoxItem* box) {
    Story* story = storyOfBox(box);
    if (!story) return;
    const int16_t script = scriptOfCharacter(character);
    StoryTypingState& state = storyTypingState(story->ref());
    if (script == kScriptRoman || script == kScriptJapanese || script == state.keyboardScript) return;
    const bool ownEncoding = TextEncodingForScript(script, true) != TextEncodingForScript(kScriptRoman, true);
    if (!ownEncoding && fontScript > 106 && fontScript != 254) return;
    state.keyboardScript = int8_t(script);
    const TextTypingState& typing = textTypingState();
    if (script >= 0 && script < int16_t(std::size(typing.keyboardFonts)) && typing.keyboardFonts[script])
        state.keyboardFont = typing.keyboardFonts[script];
}

void raiseTypingHook(int32_t* end, TextBoxItem* box, int32_t* count) {
    Story* story = storyOfBox(box);
    if (!story || *count < 1 || countHookHandlers(kHookCharactersTyped) == 0) return;
    const int32_t before = story->characterCount();
    TypingHookBlock block;
    block.story = story->ref().ref();
    block.start = *end - *count;
    block.count = *count;
    block.end = *end;
    callHookHandlers(kHookAllModules, kHookCharactersTyped, &block, 0, nullptr);
    *count += story->characterCount() - before;
    *end = block.end;
}

bool endsParagraphTyped(uint16_t c) { return c == 11 || c == 12 || c == 13 || c == 8233; }

int32_t insertDroppedText(TextBoxItem* box, const char16_t* characters, int32_t count, int32_t position) {
    Story* story = storyOfBox(box);
    const bool refused = box && refusedForRegisteredBox(box);
    if (!story || position < 0 || refused || story->isLocked()) return 1;
    if (count <= 0 || !characters) return 1;
    position = std::min(position, story->characterCount());
    TypingAction action(kTypingUndoKind, 0);
    refreshTypingAttributes(story->ref());
    std::vector<uint16_t> units(characters, characters + count);
    if (!story->insertText(position, count, units.data())) return 1;
    setSelection(story, position, position + count);
    flushPendingRecomposition(0);
    return 0;
}

int32_t typeCharacter(TextBoxItem* box, uint16_t character, bool flag) {
    Story* story = storyOfBox(box);
    if (!story) return kApiNoObject;
    if (refusedForRegisteredBox(box)) return kAlertRegisteredChain;
    TypingAction action(kTypingUndoKind, 0);
    deleteSelectionForTyping(box, story);
    prepareTyping(story, flag);
    updateKeyboardScript(0, character, box);
    int32_t position = story->selectionStart();
    if (!insertCharacter(story, position, character)) return kApiStorageFailure;
    int32_t end = position + 1, count = 1;
    raiseTypingHook(&end, box, &count);
    setSelection(story, end, end);
    flushPendingRecomposition(1);
    return 0;
}

bool insertInputMethodText(const TextKeyEvent& event, TextBoxItem* box, int16_t font, Fixed size) {
    Story* story = storyOfBox(box);
    if (!story) return false;
    ApiCall call;
    if (story->isLocked() || story->isBusy()) {
        call.fail(kApiLocked);
        return false;
    }
    if (event.text.empty()) return true;
    updateKeyboardScript(0, event.text.front(), box);
    deleteSelectionForTyping(box, story);
    CharacterAttributes& typing = story->typingAttributes();
    const CharacterAttributes saved = typing;
    if (font) typing.fontNumber = font;
    if (size) typing.fontSize = size;
    int32_t position = story->selectionStart();
    for (const char16_t c : event.text) {
        if (!insertCharacter(story, position, c)) break;
        ++position;
    }
    setSelection(story, position, position);
    const AttributeField& codeWord = characterField(kCharacterCodeWord);
    writeField(&story->typingAttributes(), codeWord, readField(&saved, codeWord));
    return true;
}

void extendSelection(TextBoxItem* box, int32_t position, bool extend) {
    Story* story = storyOfBox(box);
    if (!story) return;
    position = std::clamp(position, 0, story->characterCount());
    const int32_t s = story->selectionStart(), e = story->selectionEnd();
    if (!extend) {
        // The old highlight goes, the caret shows at the new place at once.
        if (s != e) highlightTextRange(box, s, e, 1, kHighlightInactive);
        setSelection(story, position, position, false);
        waitForCaretTicks();
        toggleTextCaret(box);
    } else {
        const bool anchorStart = story->flags & kSelectionAnchorStartFlag;
        const int32_t anchor = anchorStart ? s : e;
        const bool forward = position >= anchor;
        story->flags =
            uint8_t(forward ? story->flags | kSelectionAnchorStartFlag : story->flags & ~kSelectionAnchorStartFlag);
        const int32_t ns = std::min(anchor, position), ne = std::max(anchor, position);
        // Only the differences are drawn (exclusive-or): what grows active, what shrinks
        // inactive.
        if (ns != s) highlightTextRange(box, std::min(s, ns), std::max(s, ns), 1, ns < s ? kHighlightActive : kHighlightInactive);
        if (ne != e) highlightTextRange(box, std::min(e, ne), std::max(e, ne), 1, ne > e ? kHighlightActive : kHighlightInactive);
        setSelection(story, ns, ne, false);
    }
    // The menus offer other commands for a range than for an insertion point.
    if ((s == e) != (story->selectionStart() == story->selectionEnd())) RequestUiUpdate(kUiRefreshMenus);
}

uint8_t handleTextKey(TextBoxItem* box, const TextKeyEvent& event) {
    if (ignoredEvent(event)) return 0;
    Story* story = storyOfBox(box);
    if (!story) return 0;
    if (refusedForRegisteredBox(box)) return 1;
    // The box is redrawn after each key between drawings of what lies behind and in
    // front of it, made when typing into it begins.
    cacheEditLayers(deferredCompositionSet(), box);
    DeferredCompositionHold hold;
    if (event.kind == kKeyEventInputMethod && !event.text.empty()) {
        {
            TypingAction action(kTypingUndoKind, 0);
            insertInputMethodText(event, box, 0, 0);
        }
        flushPendingRecomposition(0);
        return 1;
    }
    const int32_t startBefore = story->selectionStart(), endBefore = story->selectionEnd();
    const bool smartSpacePending = story->flags & kStoryFlagPendingSmartSpace;

    KeyPass first{box, story, keyOfEvent(event), event.modifiers, true, &event};
    if ((event.modifiers & (kKeyWordModifier | kKeyLineModifier)) && event.keyCode != kVkDelete &&
        event.keyCode != kKeyBackspace && event.character != kVkDelete) {
        const uint16_t command = shortcutCommand(event);
        if (command >= 1 && command <= 14) {
            stepCharacterAttribute(box, int16_t(command));
            return 1;
        }
        if (command >= 21 && command <= 24) {
            stepParagraphLeading(box, int16_t(command - 20));
            return 1;
        }
        if (command == 52 || command == 53) {
            first.key = kKeyEnter;
            first.modifiers = 0;
        } else if (command == 97) {
            if (event.kind != kKeyEventInputMethod) return 0;
            first.modifiers = 0;
        } else if (command != 0) {
            return event.kind == kKeyEventInputMethod ? 0 : 1;
        }
    }
    if (first.key == 0) return 0;

    bool handled = false;
    {
        TypingAction action(kTypingUndoKind, 0);
        TextTypingState& state = textTypingState();
        TextKeyEvent queued;
        KeyPass pass = first;
        state.repeatCounter = std::max<int32_t>(event.repeat, 1);
        for (;;) {
            bool passHandled = false;
            for (; state.repeatCounter > 0; --state.repeatCounter) {
                KeyPass k = pass;
                passHandled = keyPass(k);
                pass.firstPass = false;
            }
            handled = handled || passHandled;
            if (!passHandled) break;
            // Keys typed ahead join this key's undo action.
            if (!nextQueuedKeyEvent(&queued, false) || (queued.modifiers & kKeyWordModifier)) break;
            if (keyOfEvent(queued) == kKeyTab && box->constrained) break;
            nextQueuedKeyEvent(&queued, true);
            if (ignoredEvent(queued)) {
                state.repeatCounter = 0;
                continue;
            }
            pass = KeyPass{box, story, keyOfEvent(queued), queued.modifiers, false, &queued};
            state.repeatCounter = std::max<int32_t>(queued.repeat, 1);
        }
        const int32_t s = story->selectionStart(), e = story->selectionEnd();
        if (s == e && s > 0 && isLineEndCharacter(story->characterAt(s - 1))) setAffinity(story, true);
        if (handled) showInsertionPoint(box, story);
        else AlertBeep();
        if (smartSpacePending && (s != startBefore || e != endBefore))
            story->flags = uint8_t(story->flags & ~kStoryFlagPendingSmartSpace);
    }
    // The next blink step draws the caret at once.
    textSelectionState().lastCaretToggle = 0;
    return handled ? 1 : 0;
}

// ---- Attribute shortcuts ----

namespace {

// The character runs of [from, to) as pieces clipped to the range.
struct RunPiece {
    int32_t from, to;
    CharacterFormatRecord format;
};
std::vector<RunPiece> runPieces(const Story* story, int32_t from, int32_t to) {
    std::vector<RunPiece> out;
    int32_t at = 0;
    for (int32_t i = 0; i < story->characterRunCount() && at < to; ++i) {
        const int32_t length = story->characterRun(i).length;
        const int32_t a = std::max(at, from), b = std::min(at + length, to);
        if (b > a) {
            RunPiece piece{a, b, {}};
            story->characterFormatOfRun(i, &piece.format);
            out.push_back(piece);
        }
        at += length;
    }
    return out;
}

// The standard sizes in 16.16 points.
Fixed standardSizeStep(Fixed size, bool up) {
    if (up) {
        for (int16_t s : kStandardSizes)
            if (Fixed(s) << 16 > size) return Fixed(s) << 16;
        return size;
    }
    for (auto it = std::rbegin(kStandardSizes); it != std::rend(kStandardSizes); ++it)
        if (Fixed(*it) << 16 < size) return Fixed(*it) << 16;
    return size;
}

}  // namespace

void stepCharacterAttribute(TextBoxItem* box, int16_t step) {
    Story* story = storyOfBox(box);
    if (!story || step < 1 || step > 16 || story->isLocked()) return;
    const bool up = step % 2 == 0;
    const int32_t s = story->selectionStart(), e = story->selectionEnd();
    const bool point = s == e;
    int16_t kind = 0;
    int16_t detail = 0;
    switch ((step - 1) / 2) {
    case 0: case 1: kind = point ? kCharacterKern : kCharacterTrack, detail = 0x4005; break;
    case 2: case 3: kind = kCharacterSize, detail = 0x4003; break;
    case 4: case 6: kind = kCharacterValue8, detail = 0x4004; break;
    case 5: case 7: kind = kCharacterBaselineShift, detail = 0x4006; break;
    }
    // The smallest size of the selection bounds the baseline shift.
    Fixed smallest = story->typingAttributes().fontSize;
    std::vector<RunPiece> pieces;
    if (point) {
        RunPiece typing{s, s, {}};
        typing.format.attributes = story->typingAttributes();
        pieces.push_back(typing);
    } else {
        pieces = runPieces(story, s, e);
        for (const RunPiece& p : pieces) smallest = std::min(smallest, p.format.attributes.fontSize);
    }
    TypingAction action(kCharacterShortcutUndoKind, detail);
    for (const RunPiece& p : pieces) {
        const CharacterAttributes& a = p.format.attributes;
        const bool vertical = a.charFlags & 1;
        int16_t k = kind;
        if (kind == kCharacterValue8 && vertical) k = kCharacterValue8Flagged;
        double next = 0;
        bool inBounds = false;
        switch (step) {
        case 1: case 2: case 3: case 4: {
            // Kerning and tracking are kept in whole units (hundredths of an em); the kerning
            // at a caret is the pair's, before it.
            const int32_t now = point && k == kCharacterKern
                                    ? (s > 0 ? story->rangeAttributes(s - 1, s, k, nullptr, 0) : 0)
                                    : readField(&a, characterField(k));
            next = stepOnGrid(now, step <= 2 ? 10 : 1, up);
            inBounds = next >= -500 && next <= 500;
            break;
        }
        case 5: case 6:
            next = standardSizeStep(a.fontSize, up);
            inBounds = next != a.fontSize;
            break;
        case 7: case 8:
            next = a.fontSize + (up ? kPoint : -kPoint);
            inBounds = next >= 3 * kPoint && next <= 720 * kPoint;
            break;
        case 9: case 10: case 13: case 14: {
            const Fixed scale = a.blockValue8 ? a.blockValue8 : toFixed(100 * kPercent);
            next = stepOnGrid(scale, (step <= 10 ? 5 : 1) * kPercent, up);
            inBounds = next >= 25 * kPercent - 0.5 && next <= 400 * kPercent + 0.5;
            break;
        }
        default: {
            // The shift is kept as a fraction of the run's size, raised upward as negative;
            // the steps go in points.
            const Fixed size = a.fontSize;
            const Fixed shift = readField(&a, characterField(kCharacterBaselineShift));
            // To a thousandth of a point, so that the fraction's rounding keeps a shift on its grid.
            const double points = std::round(-double(shift) * size / kPoint * 1000 / kPoint) * kPoint / 1000;
            next = stepOnGrid(toFixed(points), step <= 12 ? kPoint : kTenthPoint, up);
            const double bound = 3.0 * smallest;
            inBounds = size > 0 && next >= -bound && next <= bound;
            if (inBounds) next = -next / size * kPoint;
            break;
        }
        }
        if (!inBounds) continue;
        if (point && k == kCharacterKern) {
            if (s == 0) continue;
            story->applyCharacterAttribute(s - 1, s, k, toFixed(next), nullptr, 0);
        } else if (point) {
            story->applyTextAttribute(int16_t(-(100 + k)), toFixed(next));
        } else {
            story->applyCharacterAttribute(p.from, p.to, k, toFixed(next), nullptr, 0);
        }
    }
    flushPendingRecomposition(1);
}

void stepParagraphLeading(TextBoxItem* box, int16_t step) {
    Story* story = storyOfBox(box);
    if (!story || step < 1 || step > 4 || story->isLocked()) return;
    const int32_t s = story->selectionStart(), e = story->selectionEnd();
    TypingAction action(kLeadingShortcutUndoKind, kLeadingShortcutDetail);
    int32_t at = 0;
    for (int32_t i = 0; i < story->paragraphRunCount(); ++i) {
        const int32_t length = story->paragraphRun(i).length;
        const int32_t from = at, to = at + length;
        at = to;
        const bool last = i + 1 == story->paragraphRunCount();
        const bool holds = s == e ? from <= s && (s < to || last) : from < e && to > s;
        if (!holds) continue;
        const ParagraphFormatRecord format = story->tables()->formatRecords().paragraphRecord(story->paragraphRun(i).record);
        const bool incremental = readField(&format.attributes, paragraphField(kParagraphIncrementalLeading)) != 0;
        Fixed leading = readField(&format.attributes, paragraphField(kParagraphLeading));
        if (leading == 0 && !incremental) {
            Fixed largest = 0;
            for (const RunPiece& p : runPieces(story, from, std::max(to, from + 1)))
                largest = std::max(largest, p.format.attributes.fontSize);
            if (largest == 0) largest = story->typingAttributes().fontSize;
            leading = largest + FixedMultiply(largest, automaticLeadingFactor());
        }
        const bool fine = step >= 3, up = step % 2 == 0;
        const double next = stepOnGrid(leading, fine ? kTenthPoint : kPoint, up);
        const double low = incremental ? -1080 * kPoint : kPoint;
        if (next < low || next > 1080 * kPoint) continue;
        story->applyParagraphAttribute(from, to, kParagraphLeading, toFixed(next), nullptr);
    }
    setSelection(story, s, e);
    flushPendingRecomposition(1);
}
