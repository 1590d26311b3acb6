// The area that a text box's composed text covers on the page: the bounding rectangle of
// a range's glyphs and, when asked, the shape made of the rectangles of its glyph runs.
// Anchored text boxes in the range add the bounds of their own text; text on a path turns
// each glyph's rectangle onto the path. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/shape_handle.h"
#include "text/stories/run_format.h"
#include "toolbox/font_registry.h"
#include "toolbox/types.h"

class ItemObject;
class LineItemList;
class Story;
class TextBoxItem;
struct LineRecord;

// A zero rectangle (all four words 0) is empty: a union into it copies the other.
void unionRect(FixedRect* target, const FixedRect& other);
// The bounding rectangle of `count` points (v against top and bottom, h against left and
// right); the zero rectangle for none.
void pointBounds(int32_t count, const FixedPoint* points, FixedRect* out);
// The position of entry i of a line list relative to its text start (0 outside the list).
int32_t relativeStart(const LineItemList& lines, int32_t index);

class TextBoundsCalculator {
public:
    explicit TextBoundsCalculator(TextBoxItem* box);
    virtual ~TextBoundsCalculator();
    TextBoundsCalculator(const TextBoundsCalculator&) = delete;
    TextBoundsCalculator& operator=(const TextBoundsCalculator&) = delete;

    // The bounds on the page of the story positions start..end-1 that the box's lines
    // hold, into *rect (cleared first; zero when nothing is covered) and, when shape is
    // not null, the union of the run rectangles into shape (emptied first).
    void rangeBounds(int32_t start, int32_t end, FixedRect* rect, ShapeHandle shape);

private:
    void lineBounds(int32_t start, int32_t end);
    void runBounds(int32_t start, int32_t end);
    void glyphBounds(const FontSpec& font, int32_t first, int32_t last);
    void pathGlyphBounds(const FontSpec& font, int32_t first, int32_t last);
    void anchoredBoxBounds(ItemObject* item);
    // The first glyph of the cluster of the current line that shows the position, as an
    // index into the line's buffers; -1 when the line shows it in no glyph.
    int32_t itemForPosition(int32_t position) const;
    bool loadRun(int32_t position);
    void addRect(const FixedRect& r);
    // The rectangle of the line's glyphs first..last from their positions (the right
    // side after the last one's advance).
    FixedRect positionsRect(int32_t first, int32_t last) const;

    TextBoxItem* box_;
    Story* story_;
    int32_t textStart_;
    int32_t lineIndex_ = -1;
    const LineRecord* line_ = nullptr;
    int32_t firstGlyph_ = -1, lastGlyph_ = -1, glyphCount_ = -1;
    // Per line: the glyph ids, and each glyph's position (v its baseline, h its left in
    // the box's coordinates) with one more for the end of the last glyph.
    std::vector<uint16_t> glyphIds_;
    std::vector<FixedPoint> glyphPositions_;
    int32_t dropCapEnd_ = -1;
    RunFormat run_;
    bool haveRun_ = false;
    FixedRect* rect_ = nullptr;
    ShapeHandle shape_ = nullptr;
    FixedRect nestedRect_{};
    ShapeHandle nestedShape_ = nullptr;
    ShapeHandle scratch_ = nullptr;
};

// The bounds of the box's text outline united with those of its composed text (rect
// required, shape optional): what apiTextBounds answers after its checks.
void composedTextBounds(TextBoxItem* box, FixedRect* rect, ShapeHandle shape);

// Add-on entries (slots 4277 and 4278). Both compose the box first. apiTextBounds: 4 for
// an item that is no text box, 5 without a rectangle. apiTextRangeBounds: 4 as above, 5
// when start is not below end or the lines do not hold start, 6 when they do not hold
// end - 1, 7 without a rectangle; nothing is written after 5, 6 or 7.
int32_t apiTextBounds(ItemObject* item, FixedRect* rect, ShapeHandle shape);
int32_t apiTextRangeBounds(ItemObject* item, int32_t start, int32_t end, FixedRect* rect, ShapeHandle shape);
