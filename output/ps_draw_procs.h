// The drawing procedures of the output port while PostScript is written: each turns one
// drawing call (a line, rectangle, rounded rectangle, oval, arc or polygon by verb) into
// PostScript with the port's pen, pattern and colours, remembering the last fill and pen
// written on the page so that a repeated setting is not written again. During the ink
// pre-scan the procedures write nothing and only record whether the drawing uses colour.
// Program-wide state, window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/shape_handle.h"

#include "toolbox/types.h"

class ItemObject;

// Drawing verbs: frame, paint, erase, invert, fill. Polygon verbs may carry two flags.
enum : int16_t { kVerbFrame = 0, kVerbPaint = 1, kVerbErase = 2, kVerbInvert = 3, kVerbFill = 4 };
constexpr int16_t kPolyMoreFollow = 0x4000;  // no verb and operator are written
constexpr uint16_t kPolyContinued = 0x8000;  // no colour preparation and no opening string

// Ink usage flags the pre-scan records.
constexpr uint8_t kInkUsesGrey = 0x10, kInkUsesColour = 0x20;

struct PortColour {
    uint16_t red = 0, green = 0, blue = 0;
    friend bool operator==(const PortColour&, const PortColour&) = default;
};
constexpr PortColour kPortBlack{0, 0, 0}, kPortWhite{65535, 65535, 65535};

// What the port's device context selects: its pen, its brush (solid, or an 8 x 8 pattern in
// black and white) and its background; the polygon fill mode (2 winding, else even-odd).
struct PortDeviceContext {
    bool hasPen = true;
    PortColour penColour = kPortBlack;
    Fixed penWidth = kFixedOne;  // in port units
    bool hasBrush = true;
    PortColour brushColour = kPortBlack;
    bool patternBrush = false;
    uint8_t brushPattern[8] = {};
    PortColour backgroundColour = kPortWhite;
    int16_t polygonFillMode = 1;
    bool hasClip = false;
    FixedRect clip{};  // top, left, bottom, right
};

// The current drawing port: its context, pen position and size, pattern and colours.
struct DrawPort {
    PortDeviceContext dc;
    FixedPoint penPosition{0, 0};  // v, h
    Fixed penSize[2] = {kFixedOne, kFixedOne};
    uint8_t penPattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    PortColour foreground = kPortBlack, background = kPortWhite;
};

// The last fill written on the page: kind 0 a solid foreground colour, 0x40 a solid
// background colour, -1 a pattern, in grey output the level 0 to 64; -2 after a drawn picture.
constexpr int16_t kFillForeground = 0, kFillBackground = 0x40, kFillPattern = -1, kFillAfterPicture = -2;

// outputOptions bits that write colours as CMYK, and those that write them as RGB.
constexpr uint32_t kPsCmykOutputBits = (1u << 12) | (1u << 15), kPsRgbOutputBits = (1u << 13) | (1u << 14);
// outputOptions bit 15: a DCS export's composite, in colour with its spot colours kept for
// plates of their own; its document colours are written as the plates take them.
constexpr uint32_t kPsSpotPlateOutput = 1u << 15;
struct DrawProcState {
    uint8_t portDrawingSuppressed = 0;
    uint8_t inkScanActive = 0;
    int16_t drawProcNesting = 0;
    ItemObject* itemBeingDrawn = nullptr;
    uint8_t pictureContentDrawing = 0;
    uint8_t inkUsage = 0;
    // The job's output-mode words: outputOptions bit 0 colour output, bits 12 and 15 CMYK,
    // 13 and 14 RGB; printFlags bit 1 separations.
    uint32_t outputOptions = 0, printFlags = 0;
    // Saved by prepareDrawingColours, given back by restoreDrawingColours.
    PortColour savedForeground, savedBackground;
    uint8_t savedPattern[8] = {};
    Fixed savedPenSize[2] = {};
    // The last fill and pen written on the page.
    int16_t lastFillKind = kFillForeground;
    PortColour lastForeground = kPortBlack, lastBackground = kPortWhite;
    uint8_t lastColourPattern[8] = {};
    bool lastSettingSolid = true;  // clear while the last colour setting was a colour pattern fill
    Fixed lastPenSize[2] = {kFixedOne, kFixedOne};
    Fixed currentPsLineWidth = -1;
    bool polyClipOpen = false;  // a polygon's clip waits for the last of its polygons
    // The document colour of the fill, frame, line or arrowhead being drawn (-1 none): on a
    // plate a solid paint or stroke sets it through the job's colour writer, so that the
    // plate gets the colour's own ink rather than the grey of the colour the screen shows.
    int16_t documentColour = -1;
    Fixed documentShade = 0;
};
DrawProcState& drawProcState();
// Whether drawing writes nothing now: the ink scan runs, port drawing is held back, or the
// writer's error word is set.
bool psDrawingWritesNothing();
// While it lives, what is drawn is in this document colour (see DrawProcState); the colour
// before is given back at its end.
class DocumentColourScope {
public:
    DocumentColourScope(int16_t colourId, Fixed shade);
    ~DocumentColourScope();
    DocumentColourScope(const DocumentColourScope&) = delete;
    DocumentColourScope& operator=(const DocumentColourScope&) = delete;

private:
    int16_t colour_;
    Fixed shade_;
};
// On a separated plate and in a composite job in colour, sets the document colour through
// the job's colour writer (its ink on the plate, its own value in the job's model) and
// forgets the port colour written last; false (nothing written) in grey output or without
// a colour.
// Text sets its colour once while it stays current (psSetTextColour).
bool psWritePlateColour(int16_t colourId, Fixed shade, bool text = false);
DrawPort& currentDrawPort();
// The page set-up's start: black and white as the last colours, kind 0, the flag set and
// the port's pen size as the last written.
void resetPageDrawState();

// 800/1 and 800/2: a grey level of 0 to 64 from a first 16-bit component.
int16_t greyLevelOf(uint16_t component);
// (2 red + 5 green + blue) / 8 of 16-bit components.
uint16_t luminanceOf(const PortColour& c);

bool prepareDrawingColours(int16_t* verb);
// A colour as a picture's content prints it while one is drawn (pictureContentDrawing): on a
// separated plate the plate's grey of its ink, without colour output its grey; else itself.
PortColour pictureColourOnOutput(const PortColour& c);
void restoreDrawingColours();
void psWritePenAndPattern(int16_t verb, const uint8_t* pattern);
bool psWritePortClip();
void psWritePatternFill(const PortColour& foreground, const PortColour& background, const uint8_t* pattern);
void psWriteColourPatternFill(const PortColour& foreground, const PortColour& background, const uint8_t* pattern);
// The 16-bit components as fractions, and their operator: RGB (one grey value when equal and
// asked) with 801/35 (801/33 for grey), CMYK with 801/34.
void psWriteRgbComponents(const uint16_t* rgb, bool withOperator, bool greyWhenEqual);
// A grey level (1 white) with 3 decimals, and with the operator 801/33 and a line end.
void psWriteGreyComponent(Fixed level, bool withOperator);
void psWriteCmykComponents(const uint16_t* cmyk, bool withOperator);
// The same with the collect flag of psWriteBytes.
void psWriteRgbComponentsEx(const uint16_t* rgb, bool withOperator, bool greyWhenEqual, bool collect);
void psWriteGreyComponentEx(Fixed level, bool withOperator, bool collect);
void psWriteCmykComponentsEx(const uint16_t* cmyk, bool withOperator, bool collect);

// The shape procedures: rectangles as top, left, bottom, right in port units.
void psRectProc(int16_t verb, const FixedRect& r);
void psRoundRectProc(int16_t verb, const FixedRect& r, Fixed cornerWidth, Fixed cornerHeight);
void psOvalProc(int16_t verb, const FixedRect& r);
void psArcProc(int16_t verb, const FixedRect& r, int16_t startAngle, int16_t arcAngle);
void psPolyProc(int16_t verb, const std::vector<FixedPoint>& points);
// The same for a shape's contours, curves kept, in one piece (psWriteShapePath); open
// contours stay open unless closed is asked.
void psShapeProc(int16_t verb, ShapeHandle shape, bool closed = true);
// A piece that writes its own path and operator (an item's outline), in the port's brush
// colour and inside the port's clip; during the ink pre-scan it only records the colour.
void psPaintedPiece(const std::function<void()>& writePiece);
// A line from the pen position to the point; the pen moves there.
void psLineProc(FixedPoint to);
