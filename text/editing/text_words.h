// Words, characters, smart quotes and smart spaces of story text: the word around a
// position (caret moves, double clicks and the word-at entries of add-on modules), the
// characters that may enter a story or leave it for the clipboard, the curly quotes and
// em dashes made while typing, and the spaces kept around pasted words. Window thread only.
#pragma once

#include <cstdint>

#include "text/editing/text_word_entries.h"
#include "text/stories/line_break_classes.h"
#include "text/stories/story.h"
#include "toolbox/text_string.h"

class ItemObject;

// The story flag bit set while the selection is a word chosen by word (a double click or
// a word move): pasting and moving that text keep a space on either side of it.
constexpr uint8_t kStoryFlagPendingSmartSpace = kStoryFlagCopiedState;

// The preference bit of smart spaces (byte 46 of the application preferences).
constexpr int32_t kPrefSmartSpaceByte = 46;
constexpr uint8_t kPrefSmartSpaceBit = 0x01;

// What wordBoundary finds the word for.
enum WordKind : int16_t {
    kWordForCaret = 0,      // caret movement and deletion: non-spaces, trailing spaces kept
    kWordForSelection = 1,  // double click and the word-at entries: letters and their joiners
    kWordForNumbers = 2,    // the second word-at entry: digits and numeric joiners join too
};

// The 16-bit characters of the document's quote style: opening and closing double quote,
// opening and closing single quote.
struct QuotePair {
    uint16_t openDouble, closeDouble, openSingle, closeSingle;
};
QuotePair documentQuotePair();

// The character that stands for characters a code page cannot hold.
constexpr uint8_t kCodePageReplacementByte = '?';
// The character in the current document's code page, kCodePageReplacementByte when the
// code page cannot hold it.
uint8_t codePageByteOf(uint16_t c);

// Character groups of the rules below.
bool isSpaceLikeCharacter(uint16_t c);      // a space, or 15, 16, 8194
bool isLineOrParagraphEnd(uint16_t c);      // 7, 10 to 13, 8232, 8233
bool isConverterControl(uint16_t c);        // below 32, or 8232, 8233
bool passesControlException(uint16_t c);    // the tab, kept wherever text goes

// The word around *position: *position receives its start, the answer is its end.
// keepGoing lets a backward scan cross the spaces before the word to the word before
// them; stopAfterPair ends a word at its first joiner (an apostrophe, a numeric
// separator); skipControls makes a control other than a tab end a scan (one at the
// position answers the next caret position). level chooses the line-break classes
// (kBreakClassCurrentLevel for the current ones).
int32_t wordBoundary(StoryRef story, int32_t* position, bool keepGoing, bool stopAfterPair, int16_t kind,
                     bool skipControls, int32_t level = kBreakClassCurrentLevel);

// The end moved over the spaces that follow it, when it lies beyond limit.
int32_t trailingSpaceEnd(const Story* story, int32_t end, int32_t limit);

// At most *length characters of the kind-1 word at *position into out (normalised;
// narrowed in place to the current document's code page with forCodePage, out then
// holding bytes); *length becomes what was copied, *position the word's start, *end its
// end.
void wordTextAt(StoryRef story, int32_t* position, int32_t* length, uint16_t* out, int32_t* end, bool forCodePage,
                int32_t level = kBreakClassCurrentLevel);

// Clears the error pair; 4 no story, 5 no position, 6 no length, 7 no string holder or
// one that holds a string. Stores the reference of a new String (the caller's) of the
// kind-1 word.
int32_t apiWordAsString(StoryRef story, int32_t* position, int32_t* length, StringRef* string);

// Removes the control characters that no story keeps.
void dropControlCharacters(uint16_t* characters, int32_t* count);
// The 16-bit characters narrowed in place to bytes of the current document's code page;
// *count becomes the number of bytes.
void toCodePageCharacters(uint16_t* characters, int32_t* count);

// The typed character for quote after previous: a curly quote of the document's style
// for 34 and 39, any other character unchanged.
uint16_t smartQuote(uint16_t previous, uint16_t quote);

// The selection of a box's story widened over the spaces next to a word selected as a
// word (forward: the spaces after it, else those before it).
struct SmartSpaceRequest {
    ItemObject* box = nullptr;
    int32_t start = 0, end = 0;
    bool forward = true;
    bool redraw = false;
};
void smartSpaceSelection(SmartSpaceRequest& request);
// Whether a space goes before (1) or after (2) text pasted from source over
// [targetStart, targetEnd) of target, where a word would meet a word; 0 otherwise.
int32_t smartSpaceDecision(const Story* source, const Story* target, int32_t targetStart, int32_t targetEnd);

