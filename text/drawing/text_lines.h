// Drawing the composed text of text boxes: a range of linked boxes after a change, one
// line of one box, and within a line the stretches of ordinary glyphs, which go to the
// glyph-run drawing; around them the tab leaders, anchored items, module runs, paragraph
// rules, hyphens added at line ends, invisible marks, the overflow mark and the module
// text markers, with the hooks that tell modules about each step. Also the outline of a
// box's text area and the extents of its first line. The drawing state is program-wide
// and belongs to the window thread.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/shape_handle.h"
#include "modules/hook_bus.h"
#include "text/drawing/glyph_runs.h"
#include "text/line_item_list.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;
class Story;
class TextBoxItem;
struct DrawingPort;

// Hooks and module messages of the line drawing.
constexpr int16_t kHookTextLineDraw = 404;         // a line is about to be drawn
constexpr int16_t kHookModuleLineEnd = 134;        // the end of a line that carries module data
constexpr int16_t kHookStretchBefore = 139;        // before a stretch of glyphs
constexpr int16_t kHookStretchAfter = 140;         // after it
constexpr int16_t kHookSpaceBefore = 827;          // before a space
constexpr int16_t kHookSpaceAfter = 828;           // after it
constexpr int16_t kMessageModuleRunDraw = 134;     // to the module that owns a special run
constexpr int16_t kMessageModuleTextMarker = 579;  // to the modules of a format's marker entries

// Hook 404.
#define LINE_DRAW_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(context, 8, uint32_t, swap)      \
    FIELD(box, 12, uint32_t, swap)         \
    FIELD(lineIndex, 16, int32_t, swap)
GALLEY_RECORD(LineDrawHookBlock, 20, LINE_DRAW_HOOK_BLOCK_FIELDS)

// Hooks 139, 140, 827 and 828: the stretch's or the space's position (140 and 828: the
// position after it), the owner code of the special run in progress, the pen.
#define LINE_STEP_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(box, 8, uint32_t, swap)          \
    FIELD(position, 12, int32_t, swap)     \
    FIELD(owner, 16, uint32_t, swap)       \
    FIELD(penX, 20, int32_t, swap)         \
    FIELD(baseline, 24, int32_t, swap)     \
    FIELD(lineIndex, 28, int32_t, swap)    \
    FIELD(context, 32, uint32_t, swap)
GALLEY_RECORD(LineStepHookBlock, 36, LINE_STEP_HOOK_BLOCK_FIELDS)

// Message 134 to the module of a special run, and hook 134 at the end of a line. A module
// that draws its run leaves the pen where the line goes on. The word at offset 8 holds
// the pass-on bit of module messages and starts zeroed.
#define MODULE_RUN_DRAW_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(passOn, 8, uint32_t, swap)        \
    FIELD(context, 12, uint32_t, swap)      \
    FIELD(box, 16, uint32_t, swap)          \
    FIELD(position, 20, int32_t, swap)      \
    FIELD(lineIndex, 24, int32_t, swap)     \
    FIELD(owner, 28, uint32_t, swap)        \
    FIELD(penX, 32, int32_t, swap)          \
    FIELD(baseline, 36, int32_t, swap)
GALLEY_RECORD(ModuleRunDrawBlock, 40, MODULE_RUN_DRAW_BLOCK_FIELDS)

// Message 579: the stretch of a run on the line and its region (a shape in the box's
// coordinates, which the drawing owns).
#define TEXT_MARKER_BLOCK_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(box, 8, uint32_t, swap)         \
    FIELD(from, 12, int32_t, swap)        \
    FIELD(to, 16, int32_t, swap)          \
    FIELD(region, 20, uint32_t, swap)     \
    FIELD(context, 24, uint32_t, swap)    \
    FIELD(unused, 28, uint32_t, swap)
GALLEY_RECORD(TextMarkerBlock, 32, TEXT_MARKER_BLOCK_FIELDS)

// What the line drawing draws through: the glyph-run drawing, the decorations, the
// overflow mark, the rules and anchored items, and the facts of the view. Coordinates are
// the item's, in 16.16 points.
class TextLineOutput {
public:
    virtual ~TextLineOutput() = default;
    // 0 the screen, 3 PostScript, others further devices.
    virtual int16_t outputKind() const { return kOutputScreen; }
    virtual Fixed viewScale() const { return kFixedOne; }
    // Whether a rectangle meets the area being updated (everything off the screen).
    virtual bool meetsUpdateArea(const FixedRect& r) const { return true; }
    // Whether invisible characters are shown.
    virtual bool showsInvisibles() const { return false; }
    // The reference of the output as hook blocks carry it.
    virtual uint32_t contextRef() const { return 0; }
    // Whether the view shows the box at all.
    virtual bool showsBox(TextBoxItem* box) const { return true; }
    // A box is about to be drawn (its clip set) and is done (the clip back).
    virtual void beginBox(TextBoxItem* box) {}
    virtual void endBox(TextBoxItem* box) {}
    // A column after the box's last line that receives no text.
    virtual void drawEmptyColumn(TextBoxItem* box, int16_t column, Fixed columnLeft) {}

    // Entries [first, first + count) of the box's list at the pen (x, baseline y); answers
    // the pen x after them. decorations: the stretch's decoration flags word.
    virtual Fixed drawGlyphEntries(TextBoxItem* box, int32_t first, int32_t count, Fixed x, Fixed y,
                                   const CharacterAttributes& attributes, uint16_t decorations) = 0;
    // Characters turned into glyphs now (hyphens and leaders), each advance plus tracking.
    virtual Fixed drawCharacters(TextBoxItem* box, const uint16_t* characters, int32_t count, Fixed x, Fixed y,
                                 const CharacterAttributes& attributes, int32_t position, Fixed tracking) = 0;
    // The width of a character in the font of the attributes.
    virtual Fixed characterWidth(uint16_t character, const CharacterAttributes& attributes) = 0;
    // The marks of the invisible entries among [first, first + count).
    virtual void drawInvisibles(TextBoxItem* box, int32_t first, int32_t count, Fixed x, Fixed y,
                                const CharacterAttributes& attributes) = 0;
    // The mark of one invisible entry at the pen.
    virtual void drawInvisibleEntry(TextBoxItem* box, int32_t entry, Fixed x, Fixed y,
                                    const CharacterAttributes& attributes) = 0;
    virtual bool isGreeked(const CharacterAttributes& attributes) = 0;
    // Greeked text on the screen: a bar over [fromX, toX) around the baseline.
    virtual void drawGreekBar(Fixed fromX, Fixed toX, Fixed y, const CharacterAttributes& attributes) = 0;
    // The underline and the bit-0x200 decoration of a stretch.
    virtual void drawDecorations(Fixed fromX, Fixed toX, Fixed y, uint16_t decorations,
                                 const CharacterAttributes& attributes) {}
    // The overflow mark: a framed square with its two diagonals.
    virtual void drawOverflowMark(const FixedRect& r) = 0;
    // A paragraph rule from (y, fromX) to (y, toX).
    virtual void drawRule(TextBoxItem* box, Fixed fromX, Fixed toX, Fixed y, Fixed width, int16_t colour,
                          Fixed shade, int16_t lineStyle) = 0;
    // The anchored items of the lines drawn, after them. The spread walk draws every
    // anchored item in its stacking order, so no output here draws them again.
    virtual void drawAnchoredItems(TextBoxItem* box, const std::vector<ItemObject*>& items) {}
    // Whether the user typed while a redraw that may be interrupted runs.
    virtual bool typingPending() const { return false; }
};

// The state of the line drawing in progress (program-wide, window thread).
struct TextLineDrawState {
    Fixed originX = 0, originY = 0;  // of the box being drawn
    Fixed columnWidth = 0, columnPitch = 0;
    int16_t columnCount = 1;
    // The column limits of the update, valid while lineIndex of the limits is drawn.
    int32_t limitsLines[2] = {-1, -1};
    Fixed leftLimit = 0, rightLimit = 0;
    int32_t lineIndex = -1;
    uint32_t specialOwner = 0;  // 0 none, 1 anchored item, else a module's code
    CharacterAttributes format{};
    // The last line box converted into device pixels.
    Fixed cachedScale = 0, cachedLeft = 0, cachedRight = 0;
    int32_t cachedPixelLeft = 0, cachedPixelRight = 0;
    bool cacheValid = false;
    int32_t conversions = 0;  // how often the cache missed
    // The composition version of the document being drawn.
    int16_t compositionVersion = 13;
    // The program-wide setting that lets class-A characters pass into stretches.
    bool letClassAPass = false;
};
TextLineDrawState& textLineDrawState();
// The line being drawn, for the output targets (drawingTarget above 0): the index of the
// entry when it is a line, -1 on the screen and off-screen targets, for any other entry,
// between boxes and for an index past the 16-bit field (never a cut index).
struct DrawnLineRecord {
    int16_t lineIndex = -1;
};
DrawnLineRecord& drawnLineRecord();
// Forgets the column limits (both line indexes -1, the limits 0).
void resetTextClipLimits();
// Sets the column limits of the update for a line.
void setTextClipLimits(int32_t lineIndex, Fixed left, Fixed right);

// A redraw of linked boxes. The range: its first and last box and positions (no boxes:
// the list alone), and the progress of an interrupted redraw.
struct TextRedrawRange {
    TextBoxItem* firstBox = nullptr;
    TextBoxItem* lastBox = nullptr;
    int32_t firstPosition = 0, lastPosition = 0x7FFFFFFF;
    TextBoxItem* resumeBox = nullptr;
    int32_t resumeLine = 0;
    Fixed resumeColumnLeft = 0;
    int16_t resumeColumn = 0;
    int16_t progress = 0;  // 0 none, 2 interrupted
};
constexpr int16_t kRedrawInterrupted = 2;
struct TextRedrawRequest {
    TextLineOutput* output = nullptr;
    TextRedrawRange range;
    std::vector<TextBoxItem*> boxes;
    bool interruptible = false;
    bool drewSomething = false;  // out
};
int32_t redrawTextRange(TextRedrawRequest& request);
// Sets the line drawing's origin (the box's top left) and its columns (count, width, pitch)
// for the box; answers the first column's left from the box's left.
Fixed beginBoxLineDrawing(TextBoxItem* box);

// Draws one line of a box: true when the line was handled. Anchored items met on the
// line are added to anchored; outRect gets the line's box.
bool drawTextLine(TextLineOutput& output, TextBoxItem* box, int32_t lineIndex, Fixed columnLeft, Fixed columnRight,
                  std::vector<ItemObject*>* anchored, FixedRect* outRect);

// Draws the stretch of ordinary glyphs that starts at *entry: the limits are the
// update's along the line, contentEnd the line's last content entry. Moves *entry to the
// stretch's last entry and answers the story position after it.
struct StretchInput {
    TextBoxItem* box = nullptr;
    const Story* story = nullptr;
    int32_t contentEnd = -1;
    Fixed leftLimit = kFixedMin, rightLimit = kFixedMax;
    bool showInvisibles = false;
    const LineRecord* line = nullptr;
    int32_t runEnd = 0x7FFFFFFF;
};
int32_t drawTextLineSegment(TextLineOutput& output, const StretchInput& in, int32_t* entry);

// The rule of a rule line, from the current paragraph format's rule above or below.
void drawParagraphRule(const LineRecord& line, TextLineOutput& output, TextBoxItem* box, bool selecting);
// Tells the modules of the current format's marker entries (flag 8) about a stretch.
void drawModuleTextMarkers(TextLineOutput& output, TextBoxItem* box, int32_t from, int32_t to, Fixed top,
                           Fixed bottom, int32_t lineIndex, Fixed left, Fixed right, Fixed baseline);
// The outline of the box's text area in the box's coordinates through its transform (for
// text on a path, the band of its line along the path); the caller owns it.
ShapeHandle textAreaOutline(const TextBoxItem* box, const FixedRect& rect);
// The first composed line's top and bottom, or those the driver computes for an empty box.
int32_t firstLineExtents(const TextBoxItem* box, Fixed* top, Fixed* bottom);
// Hook 404, when it has handlers.
void raiseLineDrawHook(TextLineOutput& output, TextBoxItem* box, int32_t lineIndex);
// The origin of the port in device units.
void drawingOrigin(const DrawingPort* port, IntPoint* out);
