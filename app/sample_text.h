// The main job's text step: the story of the sample layout's text chain composed through
// the composition job into the chain's boxes, and the composed lines drawn into the
// picture of the sample page, each box below the page's two sample boxes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolbox/device_context.h"
#include "toolbox/types.h"

class DocumentRecord;
struct DrawingPort;
class ItemObject;
class Story;
class TextBoxItem;

// The first box of the layout's first text chain and its story (null when it has none).
TextBoxItem* firstChainBox(const DocumentRecord& layout, Story** story);

// What composing the chain came to.
struct ComposedChain {
    int32_t boxes = 0;              // the chain's boxes
    int32_t boxesWithText = 0;      // those that received text lines
    int32_t lines = 0;              // text lines in all of them
    int32_t storyCharacters = 0;
    int32_t placedCharacters = 0;   // characters on the text lines
    int32_t overflowCharacters = 0; // characters after the last line, marked as overflow
    bool fontSubstituted = false;   // the story's font is missing here and DejaVu Sans stood in
};

// What typing into the chain came to.
struct TypedChainText {
    int32_t keys = 0;       // keys the text box handled
    int32_t undoSteps = 0;  // Undo commands that took the typing back
    std::string undoText;   // the Undo command's menu text after typing
};

// Types the text key by key at the end of the chain's story, as a user with the insertion
// point there would, then gives the Undo command until the story is as it was and the
// Redo command as often. False when a key is not handled, the story does not end in the
// text, undoing does not give the story back, or redoing does not put the text back.
// The layout must be the current document.
bool typeIntoFirstChain(DocumentRecord& layout, std::u16string_view text, TypedChainText* out);

// Composes the chain's story into its boxes, the runs set in DejaVu Sans first when their
// font cannot be had. False when the layout has no chain, the job did not finish, or some
// character of the story is neither on a line nor in the marked overflow.
bool composeFirstChain(DocumentRecord& layout, ComposedChain* out);
// The same for the chain that starts at first and shows story. A story whose font this
// machine lacks is set in DejaVu Sans (its font alone; its sizes and colours stay).
bool composeChain(TextBoxItem* first, Story* story, ComposedChain* out);

// What turning a word of the chain's composed text into a box came to.
struct OutlinedWord {
    ItemObject* box = nullptr;          // the new picture box, shaped as the word's glyphs
    const TextBoxItem* from = nullptr;  // the chain's box whose line holds the word
    int32_t outlines = 0;               // the contours of the box's shape
    FixedRect bounds{};                 // the shape's bounds, in points on its spread
};

// Selects the last place the word stands in the chain's composed story and gives the
// text-to-box command for it, as a user would: the word's glyph outlines become the shape
// of a new picture box one line below the word. False when the word is not in the story
// or the command made no box. The layout must be the current document.
bool outlineChainWord(DocumentRecord& layout, std::u16string_view word, OutlinedWord* out);

// Draws the composed lines of one box onto the port, the box's points moved by (dh, dv).
void drawBoxLines(DrawingPort* port, TextBoxItem* box, double dh, double dv);

// Draws the chain's boxes (as light blue rectangles) and their composed lines into dc,
// whose pixels are points; the first box's top left lands at (left, top) and each further
// box below the one before it. A word's outline box, when given, is filled in green where
// it stands beside the box it came from. The layout must be the current document.
void drawFirstChain(DocumentRecord& layout, HDC dc, int32_t left, int32_t top, const OutlinedWord* outlined);
