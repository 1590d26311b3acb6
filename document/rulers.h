// The rulers of layout views: the tick spacing chosen for a measurement unit and a view
// scale, and the horizontal and vertical ruler segments drawn with it.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/types.h"

class DocumentRecord;
class LayoutView;

// The ruler's thickness in pixels (the window shell's ruler metric).
constexpr int16_t kRulerThickness = 15;
constexpr int16_t kRulerUnitCount = 12;

struct RulerTickSpec {
    Fixed major = 0;           // pixels between major ticks
    Fixed minor = 0;           // major / subdivisions
    Fixed labelIncrement = 0;  // what the label grows by per major tick
    int16_t subdivisions = 0;
    const uint8_t* pattern = nullptr;  // per subdivision: the tick's start in 15ths of the thickness
};

// One unit of the table: base major step in points at scale 1.0, label increment, the
// subdivisions when zoomed in, five candidate subdivisions and the label's width in digits.
struct RulerUnit {
    Fixed baseStep;
    uint8_t labelIncrement;
    uint8_t zoomedSubdivisions;
    uint8_t candidates[5];
    uint8_t labelDigits;
};
extern const RulerUnit kRulerUnits[kRulerUnitCount];
// The tick pattern of a subdivision count (1 to 16).
const uint8_t* rulerTickPattern(int16_t subdivisions);

// Stores a new ruler origin given in points of the spread: with absolute origins (the
// rulers measuring whole spreads) as it is, (0, 0) standing for the page origin; else made
// relative to the page origin within one page width (wrapPointToTile). Negative
// coordinates become 0 first. The listeners hear rulerOriginChanged for each axis whose
// value changed and the views are drawn again. 13 for a busy document (nothing changes),
// else 0; p is left as compared.
int32_t setRulerOrigin(DocumentRecord& document, FixedPoint* p);

// The document's scale factor once start-up has finished and its settings give one,
// else the screen's (screenScaleFactor).
Fixed documentScaleFactor(const DocumentRecord* record);
// The unit of the preferences that axis 2 stands for.
extern int16_t preferenceRulerUnit;
// The unit a ruler of the axis (0 horizontal, 1 vertical, 2 the preference unit) shows.
int16_t rulerUnitOf(const DocumentRecord* record, int32_t axis);
void rulerTickSpacing(const DocumentRecord* record, int32_t axis, Fixed viewScale, RulerTickSpec* out);
// The width of a text at the current port's text size, measured where nothing shows.
int32_t textWidthInPort(const std::string& text);
// The label of a ruler value: its whole part, and ".5" for a fraction.
std::string rulerLabel(Fixed value);

// One ruler segment in the current port whose zero lies at origin + offset, drawn within
// rect. Ticks from segmentEnd on (the band's or page's end, which may lie past the part
// of the ruler drawn; the rect's far edge unless given) get no label, while a tick past
// the ruler's end but inside its band keeps the part of its label the ruler shows.
constexpr int32_t kSegmentEndsWithRect = INT32_MIN;
void drawHorizontalRulerTicks(const RulerTickSpec& spacing, const IntRect& rect, int16_t origin, Fixed offset,
                              int32_t segmentEnd = kSegmentEndsWithRect);
void drawVerticalRulerTicks(const RulerTickSpec& spacing, const IntRect& rect, int16_t origin, Fixed offset,
                            int32_t segmentEnd = kSegmentEndsWithRect);
// Both rulers of a view in its port, counting from the ruler corner.
void drawViewRulers(const LayoutView& view, const DocumentRecord* record, int16_t width, int16_t height);
