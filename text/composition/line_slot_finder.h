// The free spans ("slots") of a line band in a text box whose text area is not a plain
// rectangle or which runaround pushes text away from. The composition driver keeps one
// finder per text box; the line composer asks it for the slot of each line.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/region_ref.h"
#include "geometry/shape_handle.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

// The document facts the finder's rules depend on.
struct LineSlotRules {
    uint8_t keepHorizontal = 1;      // the document keeps horizontal edges (bit 2 of its third flag byte)
    int16_t compositionVersion = 13;
};
// Documents below this composition version drop horizontal edges unless they keep them.
constexpr int16_t kHorizontalEdgesVersion = 9;

// Every free span of the last band searched, sorted by x, in a Handle: the head, then
// `capacity` entries.
#define LINE_SLOT_TABLE_FIELDS(FIELD)       \
    FIELD(capacity, 0, int16_t, swap)       \
    FIELD(count, 2, int16_t, swap)          \
    FIELD(current, 4, int32_t, swap)        \
    FIELD(bandHeight, 8, Fixed, swap)       \
    FIELD(bandTop, 12, Fixed, swap)
GALLEY_RECORD(LineSlotTable, 16, LINE_SLOT_TABLE_FIELDS)
#define LINE_SLOT_ENTRY_FIELDS(FIELD)       \
    FIELD(x, 0, Fixed, swap)                \
    FIELD(width, 4, Fixed, swap)
GALLEY_RECORD(LineSlotEntry, 8, LINE_SLOT_ENTRY_FIELDS)

constexpr int16_t kLineSlotTableGrowth = 10;
// Spans narrower than 12 pt are never recorded.
constexpr Fixed kMinimumRecordedSlot = 0xC0000;
// Edges whose height is at most this are treated as horizontal runs: they block their
// whole x extent wherever they meet a band.
constexpr Fixed kFlatEdgeHeight = 255;

// One segment of a contour of the text area, its upper end first.
struct ShapeEdge {
    Fixed topY = 0, topX = 0;        // the upper end point (smaller y)
    Fixed bottomY = 0, bottomX = 0;  // the lower end point
    uint8_t side = 0;                // the contour is turned against the standard sense
    int8_t direction = 0;            // 1 going down, -1 going up, 0 horizontal
};

class LineSlotFinder {
public:
    // boxShape is the box's text shape (a shape or path region); runaround the shape other
    // items push text out of, or null. Both are copied.
    LineSlotFinder(const RegionRef& boxShape, Fixed left, Fixed right, Fixed bottom, ShapeHandle runaround,
                   Fixed runaroundLeft, Fixed runaroundRight, bool keepSlots, const LineSlotRules& rules);
    virtual ~LineSlotFinder();
    LineSlotFinder(const LineSlotFinder&) = delete;
    LineSlotFinder& operator=(const LineSlotFinder&) = delete;

    // Rebuilds the area and the edge list from new settings.
    void setShapes(const RegionRef& boxShape, Fixed left, Fixed right, Fixed bottom, ShapeHandle runaround,
                   Fixed runaroundLeft, Fixed runaroundRight, bool keepSlots);
    bool sameSettings(const RegionRef& boxShape, Fixed left, Fixed right, Fixed bottom, ShapeHandle runaround,
                      Fixed runaroundLeft, Fixed runaroundRight, bool keepSlots, const LineSlotRules& rules) const;
    // setShapes unless the settings are the same.
    void update(const RegionRef& boxShape, Fixed left, Fixed right, Fixed bottom, ShapeHandle runaround,
                Fixed runaroundLeft, Fixed runaroundRight, bool keepSlots, const LineSlotRules& rules);

    // The widest free span of the band (top, height) at least *widthX wide. On entry
    // *heightTop holds the band height and *widthX the minimum width; on return *heightTop
    // holds the top of the band where the slot was found (lower than top when the band had
    // to move down) and *widthX the slot's x. Answers the slot width, 0 when none fits
    // above the bottom. With a runaround shape the indents are ignored, except the left
    // indent when it is the hanging indent.
    Fixed findSlot(Fixed top, Fixed* heightTop, Fixed* widthX, Fixed leftIndent, Fixed rightIndent,
                   bool hangingIndent);
    // Makes recorded slot `index` current when it exists.
    void selectSlot(int32_t index);
    // From the current slot on, the first recorded slot at least *width wide: its band top,
    // width, x, whether more slots follow it, and its index. False (width 0) when none.
    bool nextSlot(Fixed* top, Fixed* width, Fixed* x, bool* more, int32_t* index) const;

    // Read access for callers and tests.
    ShapeHandle area() const { return area_; }
    Handle slots() const { return slots_; }
    const std::vector<ShapeEdge>& edges() const { return edges_; }

private:
    struct Band;
    void disposeShapes();
    void buildEdges();
    Fixed findSlotBody(Fixed top, Fixed height, Fixed minimum, Fixed leftIndent, Fixed rightIndent,
                       bool hangingIndent, Fixed* outTop, Fixed* outX);
    // The widest free span of the band at least `minimum` wide; records the spans.
    Fixed scanBand(const Band& band, Fixed minimum, Fixed* outX);
    // The next band top below band.top at which a slot of `minimum` may open; past
    // the last possible top when none can.
    Fixed nextBandTop(const Band& band, Fixed minimum) const;
    void recordSlot(Fixed x, Fixed top, Fixed width, Fixed height);
    void emptySlotTable();

    Fixed left_ = 0, right_ = 0, bottom_ = 0;
    Fixed scanTop_ = kFixedMax;
    ShapeHandle area_;
    int32_t edgeIndex_ = 0;
    std::vector<ShapeEdge> edges_;
    RegionRef boxShape_;
    ShapeHandle runaround_;
    Handle slots_;
    Fixed settings_[3] = {};
    Fixed runaroundLeft_ = 0, runaroundRight_ = 0;
    uint8_t keepSlots_ = 0;
    uint8_t keepHorizontal_ = 1;
    int16_t compositionVersion_ = 0;
    FixedRect areaBounds_ = kEmptyFixedRect;
    bool areaIsRectangle_ = false;
};
