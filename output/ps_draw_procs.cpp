/*
 * Turns QuickDraw-like shape calls into PostScript text, written through the string lists and
 * number writers of the output stream. A shape procedure first has prepareDrawingColours load pen,
 * brush or background into the shared port, then writes pen and colour, the clip, its operands and
 * its operator, and finally has restoreDrawingColours put the port back. One shared DrawProcState
 * remembers the colour, pattern and pen size last written, so that unchanged settings are not
 * written again; code that changes the job's colour by another way must update that memory. While
 * inkScanActive is set, the procedures record ink use in inkUsage and write nothing.
 */
#include "output/ps_draw_procs.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <string>

#include "colour/colour_conversion.h"
#include "colour/colour_space_stack.h"
#include "output/image_rows.h"
#include "output/ps_colour.h"
#include "output/ps_stream.h"
#include "output/shape_paths.h"

namespace {

// Strings of the PostScript lists the procedures write.
constexpr int16_t kGreyLevel = 1, kGreyLevelAfterPattern = 2, kPenSize = 3, kPatternEnd = 4;
// The operators here and the strings above them index kPsPieces, while the next groups index
// kPsProcedures. The same number names different strings in the two lists: 67 is kRectOperator in
// one and kPolyOpen in the other.
constexpr int16_t kRoundRectOperator = 12, kArcOperator = 13, kPolyOperator = 15;
constexpr int16_t kOvalOperator = 66, kRectOperator = 67, kClipOperator = 84;
constexpr int16_t kWindingStart = 2, kLineSave = 23, kLineRestore = 24;
constexpr int16_t kGreyOperator = 33, kCmykOperator = 34, kRgbOperator = 35, kLineStart = 49, kPolyOpen = 67;
constexpr int16_t kWindingFill = 68, kLineEnd = 70, kClipEnd = 75;
constexpr int16_t kPatternOpen = 139, kPatternClose = 140, kGreyPattern = 141, kCmykPattern = 142, kRgbPattern = 143;
// These two index a third list, kPsOperators.
constexpr int16_t kHexOpen = 7, kHexClose = 8;

constexpr uint32_t kColourOutput = 0x1;
constexpr uint32_t kRgbBits = kPsRgbOutputBits, kCmykBits = kPsCmykOutputBits;
constexpr uint32_t kSeparations = 0x2;

// A pattern of all ones shows only the foreground and one of all zeros only the background, so
// both can be written as a plain colour instead of a pattern.
constexpr uint8_t kAllOnes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kAllZeros[8] = {};

bool samePattern(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 8) == 0; }
bool isGrey(const PortColour& c) { return c.red == c.green && c.green == c.blue; }

// Separations win over colour output: with both flags set the job is written as grey levels of a
// plate.
bool colourComposite(const DrawProcState& s) {
    return (s.outputOptions & kColourOutput) && !(s.printFlags & kSeparations);
}

// Writes the bytes as upper case hexadecimal digits, high half first, between the opening and
// closing strings; the bytes 0x3F 0xA0 give 3FA0.
void hexBytes(const uint8_t* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    psWriteString(kPsOperators, kHexOpen, 0);
    psWriteText(text, 0);
    psWriteString(kPsOperators, kHexClose, kPsSpaceAfter);
}

void toCmyk(const PortColour& c, uint16_t* cmyk) {
    const uint16_t rgb[3] = {c.red, c.green, c.blue};
    rgbToCmyk(rgb, cmyk);
}

// The rectangle of a shape: a frame is inset by half the pen on each side.
FixedRect shapeRect(int16_t verb, FixedRect r) {
    // The pen straddles the path, so the path moves inwards to keep the stroke within the shape.
    // With a pen of 2, edges 0 and 10 become 1 and 9. The port's pen must already be the
    // context's, which prepareDrawingColours sees to.
    if (verb == kVerbFrame) {
        const DrawPort& port = currentDrawPort();
        const Fixed h = port.penSize[0] / 2, v = port.penSize[1] / 2;
        r.left += h, r.right -= h, r.top += v, r.bottom -= v;
    }
    return r;
}

// Writes top before left and bottom before right, the reverse of the horizontal-first order of
// psLineProc.
void writeRect(const FixedRect& r) {
    psWriteNumberPair(r.top, r.left, 3);
    psWriteNumberPair(r.bottom, r.right, 3);
}

// The common frame of a shape procedure around its operands and operator.
template <class Operands>
void shapeProc(int16_t verb, Operands&& operands) {
    DrawProcState& s = drawProcState();
    if (s.portDrawingSuppressed) return;
    // A copy, because prepareDrawingColours may change the verb (erase becomes paint); the
    // operands get the changed one.
    int16_t v = verb;
    // A refusal has already undone its own nesting and colours, so restoreDrawingColours must not
    // be called again here.
    if (!prepareDrawingColours(&v)) return;
    if (!s.inkScanActive) {
        // Pen and colour go out before the clip because the clip opens a graphics state. Set
        // inside it, they would be lost at kClipEnd while DrawProcState still held them as
        // current, and the next shape would skip writing them.
        psWritePenAndPattern(v, nullptr);
        const bool clipped = psWritePortClip();
        operands(v);
        if (clipped) psWriteString(kPsProcedures, kClipEnd, kPsLineEndAfter);
    }
    restoreDrawingColours();
}

void shapeOperator(int16_t verb, int16_t op) {
    psWriteInteger(verb);
    psWriteString(kPsPieces, op, kPsLineEndAfter);
}

// Adds the inks of one shape to inkUsage, and never clears a flag. Without colour output and
// separations everything counts as grey.
void recordInkUse(DrawProcState& s, int16_t verb, const DrawPort& port) {
    if (!(s.outputOptions & kColourOutput) && !(s.printFlags & kSeparations)) {
        s.inkUsage |= kInkUsesGrey;
        return;
    }
    if (verb == kVerbInvert || verb == kVerbFill) {
        s.inkUsage |= kInkUsesGrey;
        return;
    }
    auto use = [&s](const PortColour& c) { s.inkUsage |= isGrey(c) ? kInkUsesGrey : kInkUsesColour; };
    const PortDeviceContext& dc = port.dc;
    if (verb == kVerbFrame) {
        use(dc.penColour);
    } else if (verb == kVerbPaint) {
        // A painted brush also counts white, which is grey: a red brush sets both flags, a black
        // one only kInkUsesGrey.
        if (dc.patternBrush) use(kPortBlack), use(kPortWhite);
        else use(dc.brushColour), use(kPortWhite);
    } else if (verb == kVerbErase) {
        use(dc.backgroundColour);
    } else {
        use(port.foreground);
    }
}

PortColour greyOfLuminance(const PortColour& c) {
    const uint16_t l = luminanceOf(c);
    return {l, l, l};
}

// A picture's colour on the plate being written, as the plate's grey (0 full ink): a colour
// prints its CMYK component of the plate (none on a plate of no process ink); a grey prints
// on the black plate alone, and is white on the others.
PortColour plateGreyOf(const PortColour& c) {
    // A negative component means that the plate carries no process ink; it is tested before it
    // indexes cmyk below.
    const int32_t component = plateProcessComponent(nullptr, currentPlate());
    constexpr int32_t kBlackComponent = 3;
    if (isGrey(c)) return component == kBlackComponent ? c : kPortWhite;
    if (component < 0) return kPortWhite;
    uint16_t cmyk[4];
    toCmyk(c, cmyk);
    // Ink and grey run opposite ways: a component of 65535 gives grey 0, full ink, and a component
    // of 0 gives 65535, white.
    const uint16_t grey = uint16_t(65535 - cmyk[component]);
    return {grey, grey, grey};
}

}  // namespace

// One state serves every procedure and lasts from call to call, so whatever a call changes is seen
// by the next.
DrawProcState& drawProcState() {
    static DrawProcState state;
    return state;
}

// Also true once an output error is pending, which the shape procedures here do not test
// themselves.
bool psDrawingWritesNothing() {
    const DrawProcState& s = drawProcState();
    return s.inkScanActive || s.portDrawingSuppressed || outputErrorWord() != 0;
}

DrawPort& currentDrawPort() {
    static DrawPort port;
    return port;
}

// Sets what the procedures take as current at the start of a page: solid black and the port's
// present pen size. A first frame with that same pen therefore writes no pen size.
void resetPageDrawState() {
    DrawProcState& s = drawProcState();
    s.lastForeground = kPortBlack;
    s.lastBackground = kPortWhite;
    s.lastFillKind = kFillForeground;
    s.lastSettingSolid = true;
    s.lastPenSize[0] = currentDrawPort().penSize[0];
    s.lastPenSize[1] = currentDrawPort().penSize[1];
    s.drawProcNesting = 0;
}

// Maps 0 to 65535 onto the levels 0 to 64; the added 512 is half a step. Thus 0 gives 0, 32768
// gives 32 and 65535 gives 64.
int16_t greyLevelOf(uint16_t component) { return int16_t(((int32_t(component) + 512) * 64) / 65535); }

// Weights red, green and blue 2, 5 and 1 out of 8, so white stays 65535 and pure green gives
// 40959. The sum is at most 524280, which needs the 32-bit arithmetic.
uint16_t luminanceOf(const PortColour& c) {
    return uint16_t((2 * uint32_t(c.red) + 5 * uint32_t(c.green) + uint32_t(c.blue)) / 8);
}

// Loads the context's colours into the port for the verb, saving the port's own first. True must
// be answered by one restoreDrawingColours after the drawing; false means that there is no pen or
// brush for the verb and that everything is already undone.
bool prepareDrawingColours(int16_t* verb) {
    DrawProcState& s = drawProcState();
    DrawPort& port = currentDrawPort();
    // A nested call keeps the colours, pen and verb as they are. Saving again here would overwrite
    // the port's own values with those loaded by the outer call.
    if (++s.drawProcNesting > 1) return true;
    if (s.inkScanActive) {
        recordInkUse(s, *verb, port);
        return true;
    }
    s.savedForeground = port.foreground;
    s.savedBackground = port.background;
    std::memcpy(s.savedPattern, port.penPattern, 8);
    s.savedPenSize[0] = port.penSize[0], s.savedPenSize[1] = port.penSize[1];
    const PortDeviceContext& dc = port.dc;
    // Restoring here also takes back the nesting count raised above; otherwise the next shape
    // would be treated as nested and keep old colours.
    auto refuse = [&] {
        restoreDrawingColours();
        return false;
    };
    switch (*verb) {
    case kVerbFrame:
        if (!dc.hasPen) return refuse();
        port.foreground = dc.penColour;
        // Both sides of the pen take the one context width, so shapeRect insets a frame equally
        // across and down.
        port.penSize[0] = port.penSize[1] = dc.penWidth;
        std::memcpy(port.penPattern, kAllOnes, 8);
        break;
    case kVerbPaint:
        if (!dc.hasBrush) return refuse();
        // A pattern brush has only its bits, so it is drawn in black on white.
        if (dc.patternBrush) {
            std::memcpy(port.penPattern, dc.brushPattern, 8);
            port.foreground = kPortBlack, port.background = kPortWhite;
        } else {
            port.foreground = dc.brushColour;
            std::memcpy(port.penPattern, kAllOnes, 8);
        }
        break;
    // Erasing is painting solidly with the background colour, hence the change of verb for the
    // caller.
    case kVerbErase:
        port.foreground = dc.backgroundColour;
        std::memcpy(port.penPattern, kAllOnes, 8);
        *verb = kVerbPaint;
        break;
    // These draw with the port's own pattern and colours, which still pass through the reduction
    // below.
    case kVerbInvert:
    case kVerbFill: break;
    default:
        if (*verb < 0) {
            port.foreground = dc.penColour;
            std::memcpy(port.penPattern, kAllOnes, 8);
        }
        break;
    }
    // Done after the switch so that it covers the colours just loaded as well as the port's own;
    // the saved ones stay unreduced for the restore.
    port.foreground = pictureColourOnOutput(port.foreground);
    port.background = pictureColourOnOutput(port.background);
    return true;
}

PortColour pictureColourOnOutput(const PortColour& c) {
    // Picture contents are reduced to the plate's ink on separations, and to grey without
    // colour output.
    const DrawProcState& s = drawProcState();
    // Only picture contents are reduced; other colours pass unchanged, whatever the output.
    if (!s.pictureContentDrawing) return c;
    if (s.printFlags & kSeparations) return plateGreyOf(c);
    if (!(s.outputOptions & kColourOutput)) return greyOfLuminance(c);
    return c;
}

// Ends one prepareDrawingColours; only the outermost call puts the port back. During the ink scan
// nothing was saved, so a restore would bring in values from an earlier shape.
void restoreDrawingColours() {
    DrawProcState& s = drawProcState();
    if (s.drawProcNesting > 0) --s.drawProcNesting;
    if (s.drawProcNesting > 0 || s.inkScanActive) return;
    DrawPort& port = currentDrawPort();
    port.foreground = s.savedForeground;
    port.background = s.savedBackground;
    std::memcpy(port.penPattern, s.savedPattern, 8);
    port.penSize[0] = s.savedPenSize[0], port.penSize[1] = s.savedPenSize[1];
}

void psWriteRgbComponents(const uint16_t* rgb, bool withOperator, bool greyWhenEqual) {
    psWriteRgbComponentsEx(rgb, withOperator, greyWhenEqual, false);
}

void psWriteGreyComponent(Fixed level, bool withOperator) { psWriteGreyComponentEx(level, withOperator, false); }

void psWriteCmykComponents(const uint16_t* cmyk, bool withOperator) { psWriteCmykComponentsEx(cmyk, withOperator, false); }

namespace {
// The components as fractions, in one write.
void writeComponents(const uint16_t* components, int count, bool collect) {
    std::string text;
    for (int i = 0; i < count; ++i) appendPsNumber(&text, psComponentFraction(components[i]), 3);
    psWriteBytes(text.data(), int32_t(text.size()), collect);
}
}  // namespace

// With greyWhenEqual, three equal components go out as one number with the grey operator. The test
// is exact: 100, 100, 101 is still written as RGB. A caller that asks for no operator must expect
// either one number or three.
void psWriteRgbComponentsEx(const uint16_t* rgb, bool withOperator, bool greyWhenEqual, bool collect) {
    if (greyWhenEqual && rgb[0] == rgb[1] && rgb[1] == rgb[2]) {
        psWriteGreyComponentEx(psComponentFraction(rgb[0]), withOperator, collect);
        return;
    }
    writeComponents(rgb, 3, collect);
    if (withOperator) psWriteListString(kPsProcedures, kRgbOperator, kPsLineEndAfter, collect);
}

void psWriteGreyComponentEx(Fixed level, bool withOperator, bool collect) {
    std::string text;
    appendPsNumber(&text, level, 3);
    psWriteBytes(text.data(), int32_t(text.size()), collect);
    if (withOperator) psWriteListString(kPsProcedures, kGreyOperator, kPsLineEndAfter, collect);
}

void psWriteCmykComponentsEx(const uint16_t* cmyk, bool withOperator, bool collect) {
    writeComponents(cmyk, 4, collect);
    if (withOperator) psWriteListString(kPsProcedures, kCmykOperator, kPsLineEndAfter, collect);
}

// The old colour and shade are read by the initialisers before the body replaces them, so scopes
// may nest as long as they end in reverse order.
DocumentColourScope::DocumentColourScope(int16_t colourId, Fixed shade)
    : colour_(drawProcState().documentColour), shade_(drawProcState().documentShade) {
    drawProcState().documentColour = colourId;
    drawProcState().documentShade = shade;
}

DocumentColourScope::~DocumentColourScope() {
    drawProcState().documentColour = colour_;
    drawProcState().documentShade = shade_;
}

// Sets a document colour by its id in place of the port's RGB colours. False means that nothing
// was written and the caller must write the port's colour itself: the id is negative, or the job
// has neither separations, spot plates nor colour output in RGB or CMYK.
bool psWritePlateColour(int16_t colourId, Fixed shade, bool text) {
    DrawProcState& s = drawProcState();
    const bool inColour = (s.outputOptions & kColourOutput) && (s.outputOptions & (kRgbBits | kCmykBits));
    if (colourId < 0 || !(s.printFlags & kSeparations || s.outputOptions & kPsSpotPlateOutput || inColour)) return false;
    // A pattern still in force is ended first, or it would remain set under the new colour.
    if (!s.lastSettingSolid) psWriteString(kPsPieces, kPatternEnd, kPsLineEndAfter);
    // A port colour written since the text's own leaves that colour current instead.
    if (text && s.lastFillKind == kFillAfterPicture) psSetTextColour(colourId, shade);
    else if (text) psColourState().textColourMark = kTextColourNotCurrent, psSetTextColour(colourId, shade);
    else psSetColour(colourId, shade);
    // The port colours written last are no longer the current colour.
    s.lastFillKind = kFillAfterPicture;
    s.lastSettingSolid = true;
    return true;
}

// Writes the pen size and colour or pattern only where they differ from what DrawProcState says
// was written last. A null pattern means the port's own.
void psWritePenAndPattern(int16_t verb, const uint8_t* pattern) {
    DrawProcState& s = drawProcState();
    DrawPort& port = currentDrawPort();
    // Only a frame uses the pen, so the other verbs leave a changed size unwritten and the
    // difference waits for the next frame.
    if (verb == kVerbFrame && (port.penSize[0] != s.lastPenSize[0] || port.penSize[1] != s.lastPenSize[1])) {
        const Fixed w = std::max(port.penSize[0], port.penSize[1]);
        s.lastPenSize[0] = s.lastPenSize[1] = w;
        // A pen of no width is written as an eighth of a unit.
        if (w != 0) psWriteNumberPair(w, w, 3);
        else psWriteNumberPair(kFixedOne / 8, kFixedOne / 8, 3);
        psWriteString(kPsPieces, kPenSize, kPsLineEndAfter);
        // The line width now in force did not come through currentPsLineWidth, so that memory is
        // made invalid.
        s.currentPsLineWidth = -1;
    }
    if (verb == kVerbInvert || verb < 0 || verb > kVerbFill) return;
    const uint8_t* p = pattern ? pattern : port.penPattern;
    const PortColour fg = port.foreground, bg = port.background;
    const bool solid = samePattern(p, kAllOnes), empty = samePattern(p, kAllZeros);
    // The document colour comes first for solid paint and frames; patterns and a fill with the
    // port's colours go on below.
    if ((verb == kVerbPaint || verb == kVerbFrame) && solid && psWritePlateColour(s.documentColour, s.documentShade))
        return;
    if (colourComposite(s)) {
        if (solid || empty) {
            const int16_t kind = solid ? kFillForeground : kFillBackground;
            const PortColour c = solid ? fg : bg;
            const PortColour last = solid ? s.lastForeground : s.lastBackground;
            // Both the kind and the colour must match. After red foreground, then background, then
            // red foreground again, the colour is equal but the kind is not, so red is written
            // again.
            if (!(s.lastFillKind == kind && last == c)) {
                s.lastFillKind = kind;
                if (!s.lastSettingSolid) psWriteString(kPsPieces, kPatternEnd, kPsLineEndAfter);
                const uint16_t rgb[3] = {c.red, c.green, c.blue};
                if (s.outputOptions & kRgbBits) {
                    psWriteRgbComponents(rgb, true, true);
                } else if (s.outputOptions & kCmykBits) {
                    uint16_t cmyk[4];
                    toCmyk(c, cmyk);
                    psWriteCmykComponents(cmyk, true);
                }
                s.lastSettingSolid = true;
            }
        } else if (isGrey(fg) && isGrey(bg)) {
            if (!(s.lastFillKind == kFillPattern && !s.lastSettingSolid && samePattern(s.lastColourPattern, p)))
                psWritePatternFill(fg, bg, p);
            s.lastFillKind = kFillPattern;
        } else {
            if (!(s.lastFillKind == kFillPattern && samePattern(s.lastColourPattern, p) && s.lastForeground == fg &&
                  s.lastBackground == bg))
                psWriteColourPatternFill(fg, bg, p);
            std::memcpy(s.lastColourPattern, p, 8);
            s.lastSettingSolid = false;
            s.lastFillKind = kFillPattern;
        }
        // Both colours are kept although a solid or empty pattern wrote just one. That does no
        // harm there, because lastFillKind tells which of them is in force.
        s.lastForeground = fg, s.lastBackground = bg;
        return;
    }
    if (solid || empty) {
        // The red component is enough for picture contents, since pictureColourOnOutput has made
        // all three equal on this kind of output.
        const int16_t level = greyLevelOf(solid ? fg.red : bg.red);
        // Here lastFillKind holds the grey level itself, in the same field that otherwise holds a
        // kind of fill.
        if (level == s.lastFillKind) return;
        s.lastFillKind = level;
        psWriteInteger(level);
        // The second string is the one for a level that follows a pattern, so no separate
        // kPatternEnd is written in this case.
        psWriteString(kPsPieces, s.lastSettingSolid ? kGreyLevel : kGreyLevelAfterPattern, kPsLineEndAfter);
        s.lastSettingSolid = true;
        return;
    }
    if (!(s.lastFillKind == kFillPattern && !s.lastSettingSolid && samePattern(s.lastColourPattern, p)))
        psWritePatternFill(fg, bg, p);
}

// Background goes before foreground, each as a luminance of 0 to 255 (65535 / 256 is 255), then
// the eight pattern bytes.
void psWritePatternFill(const PortColour& foreground, const PortColour& background, const uint8_t* pattern) {
    psWriteString(kPsProcedures, kPatternOpen, kPsLineEndAfter);
    psWriteString(kPsProcedures, kGreyPattern, kPsSpaceAfter);
    psWriteInteger(luminanceOf(background) / 256);
    psWriteInteger(luminanceOf(foreground) / 256);
    hexBytes(pattern, 8);
    psWriteString(kPsProcedures, kPatternClose, kPsLineEndAfter);
}

// Writes background before foreground, keeping the high byte of each component: 0xABCD becomes AB.
// An RGB colour takes 6 digits and a CMYK one 8.
void psWriteColourPatternFill(const PortColour& foreground, const PortColour& background, const uint8_t* pattern) {
    const DrawProcState& s = drawProcState();
    psWriteString(kPsProcedures, kPatternOpen, kPsLineEndAfter);
    if (s.outputOptions & kRgbBits) {
        psWriteString(kPsProcedures, kRgbPattern, kPsSpaceAfter);
        for (const PortColour* c : {&background, &foreground}) {
            const uint8_t bytes[3] = {uint8_t(c->red >> 8), uint8_t(c->green >> 8), uint8_t(c->blue >> 8)};
            hexBytes(bytes, 3);
        }
    } else {
        psWriteString(kPsProcedures, kCmykPattern, kPsSpaceAfter);
        for (const PortColour* c : {&background, &foreground}) {
            uint16_t cmyk[4];
            toCmyk(*c, cmyk);
            const uint8_t bytes[4] = {uint8_t(cmyk[0] >> 8), uint8_t(cmyk[1] >> 8), uint8_t(cmyk[2] >> 8),
                                      uint8_t(cmyk[3] >> 8)};
            hexBytes(bytes, 4);
        }
    }
    hexBytes(pattern, 8);
    psWriteString(kPsProcedures, kPatternClose, kPsLineEndAfter);
}

// Answers whether a clip was opened; the caller must then write kClipEnd after its drawing.
// Without an item being drawn the context's clip is ignored.
bool psWritePortClip() {
    const DrawProcState& s = drawProcState();
    const PortDeviceContext& dc = currentDrawPort().dc;
    if (!dc.hasClip || !s.itemBeingDrawn) return false;
    writeRect(dc.clip);
    psWriteString(kPsPieces, kClipOperator, kPsLineEndAfter);
    return true;
}

namespace {
// A shape given by its rectangle alone.
void rectShapeProc(int16_t verb, const FixedRect& r, int16_t op) {
    shapeProc(verb, [&](int16_t v) {
        writeRect(shapeRect(v, r));
        shapeOperator(v, op);
    });
}
}  // namespace

void psRectProc(int16_t verb, const FixedRect& r) { rectShapeProc(verb, r, kRectOperator); }

void psRoundRectProc(int16_t verb, const FixedRect& r, Fixed cornerWidth, Fixed cornerHeight) {
    shapeProc(verb, [&](int16_t v) {
        writeRect(shapeRect(v, r));
        const DrawPort& port = currentDrawPort();
        // The corners shrink along with the inset frame: with a pen of 2, a corner of 10 becomes
        // 9.
        psWriteNumberPair(cornerWidth - port.penSize[0] / 2, cornerHeight - port.penSize[1] / 2, 3);
        shapeOperator(v, kRoundRectOperator);
    });
}

void psOvalProc(int16_t verb, const FixedRect& r) { rectShapeProc(verb, r, kOvalOperator); }

void psArcProc(int16_t verb, const FixedRect& r, int16_t startAngle, int16_t arcAngle) {
    shapeProc(verb, [&](int16_t v) {
        writeRect(shapeRect(v, r));
        // Turns the start by 270 degrees and brings it into 0 to 359, also from a negative angle:
        // 0 gives 270, 90 gives 0, -300 gives 330. The smaller angle is written first, so start 0
        // with arc -90 becomes 180 270; the end may pass 360, as 270 450 for an arc of 180.
        const int32_t start = ((int32_t(startAngle) + 270) % 360 + 360) % 360, end = start + arcAngle;
        psWriteIntegerPair(std::min(start, end), std::max(start, end));
        shapeOperator(v, kArcOperator);
    });
}

namespace {

// A polygon or shape fill or frame: the pen and pattern and the port's clip before the
// first piece of the path, the operator of the verb after the last.
// The pen and pattern of the verb and the port's clip, written before a first piece.
void beginPortPiece(int16_t verb) {
    DrawProcState& s = drawProcState();
    psWritePenAndPattern(verb, nullptr);
    // The clip stays open over the pieces that follow: it closes after the last.
    s.polyClipOpen = psWritePortClip();
}

// Clearing the flag keeps a later call from closing the same clip twice.
void endPortClip() {
    DrawProcState& s = drawProcState();
    if (s.polyClipOpen) psWriteString(kPsProcedures, kClipEnd, kPsLineEndAfter);
    s.polyClipOpen = false;
}

// Writes one piece of a path that may be spread over several calls. The first piece writes pen,
// clip and the path's opening, each adds its points, and the one without kPolyMoreFollow writes
// the operator and closes the clip. The open clip is kept in polyClipOpen because it is opened and
// closed in different calls.
void writePathProc(int16_t verb, const std::function<void()>& writePath) {
    DrawProcState& s = drawProcState();
    if (s.portDrawingSuppressed) return;
    const bool continued = uint16_t(verb) & kPolyContinued, more = verb & kPolyMoreFollow;
    // Drops the two top bits, which carry the piece flags, and leaves the plain verb.
    int16_t v = int16_t(verb & 0x3FFF);
    if (!continued && !prepareDrawingColours(&v)) return;
    if (!s.inkScanActive) {
        if (!continued) {
            beginPortPiece(v);
            psWriteString(kPsProcedures, kPolyOpen, kPsLineEndAfter);
        }
        writePath();
        if (!more) {
            // Only painting depends on the fill mode; frames and the other verbs take the common
            // operator with the verb as its operand.
            if (v == kVerbPaint && currentDrawPort().dc.polygonFillMode == 2) {
                // Filled by the winding rule inside a graphics state of its own.
                psWriteString(kPsProcedures, kWindingStart, kPsSpaceAfter);
                psWriteString(kPsProcedures, kLineRestore, kPsSpaceAfter);
                psWriteString(kPsProcedures, kWindingFill, kPsLineEndAfter);
            } else {
                shapeOperator(v, kPolyOperator);
            }
            endPortClip();
        }
    }
    if (!continued) restoreDrawingColours();
}

}  // namespace

// Runs writePiece once with the brush as the current colour and the clip open around it. It is not
// called at all when the port is suppressed, the context has no brush, or the ink scan is running.
void psPaintedPiece(const std::function<void()>& writePiece) {
    DrawProcState& s = drawProcState();
    if (s.portDrawingSuppressed) return;
    int16_t verb = kVerbPaint;
    if (!prepareDrawingColours(&verb)) return;
    if (!s.inkScanActive) {
        const Fixed width = s.currentPsLineWidth;
        beginPortPiece(verb);
        writePiece();
        // A width the piece wrote inside the clip's graphics state went with it.
        if (s.polyClipOpen) s.currentPsLineWidth = width;
        endPortClip();
    }
    restoreDrawingColours();
}

// An empty list writes nothing, not even the end of a path, so the last piece of a sequence must
// have at least one point.
void psPolyProc(int16_t verb, const std::vector<FixedPoint>& points) {
    if (points.empty()) return;
    writePathProc(verb, [&] { psWritePolygonPoints(points.data(), int32_t(points.size())); });
}

// The piece flags are removed, so a shape is always a whole path, opened and ended in this one
// call.
void psShapeProc(int16_t verb, ShapeHandle shape, bool closed) {
    writePathProc(int16_t(verb & ~(kPolyContinued | kPolyMoreFollow)), [&] { psWriteShapePath(shape, closed); });
}

void psLineProc(FixedPoint to) {
    DrawProcState& s = drawProcState();
    DrawPort& port = currentDrawPort();
    if (s.portDrawingSuppressed) return;
    const FixedPoint from = port.penPosition;
    // The pen moves before the tests below, so the next line starts from the right place even when
    // this one has no length, finds no pen or is only scanned for ink.
    port.penPosition = to;
    if (to.h == from.h && to.v == from.v) return;
    int16_t v = kVerbFrame;
    if (!prepareDrawingColours(&v)) return;
    if (!s.inkScanActive) {
        psWritePenAndPattern(v, nullptr);
        const bool clipped = psWritePortClip();
        psWriteString(kPsProcedures, kLineSave, kPsSpaceAfter);
        psWriteString(kPsProcedures, kLineStart, kPsLineEndAfter);
        // The end point is written before the start point, both horizontal first.
        psWriteNumberPair(to.h, to.v, 3);
        psWriteNumberPair(from.h, from.v, 3);
        psWriteString(kPsProcedures, kLineEnd, kPsSpaceAfter);
        psWriteString(kPsProcedures, kLineRestore, kPsLineEndAfter);
        if (clipped) psWriteString(kPsProcedures, kClipEnd, kPsLineEndAfter);
    }
    restoreDrawingColours();
}
