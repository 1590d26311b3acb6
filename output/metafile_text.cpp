#include "output/metafile_text.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fonts/font_service.h"
#include "output/ps_colour.h"
#include "output/ps_device_procs.h"
#include "output/ps_render_device.h"
#include "output/ps_glyph_runs.h"
#include "output/ps_job_fonts.h"
#include "output/ps_text_state.h"
#include "toolbox/canvas_device.h"
#include "toolbox/device_context.h"
#include "toolbox/font_registry.h"
#include "toolbox/metafile.h"
#include "toolbox/path_object.h"
#include "toolbox/render_canvas.h"
#include "toolbox/text_converter.h"

int16_t scriptOfCharSet(uint8_t charSet) {
    switch (charSet) {
    case 0x80: return 1;
    case 0x81:
    case 0x82: return 3;
    case 0x86: return 25;
    case 0x88: return 2;
    case 0xA1: return 6;
    case 0xA2: return 35;
    case 0xA3: return 30;
    case 0xB1: return 5;
    case 0xB2: return 4;
    case 0xBA:
    case 0xEE: return 29;
    case 0xCC: return 7;
    case 0xDE: return 21;
    default: return 0;
    }
}

int32_t metafileFontStyle(const LogicalFont& font) {
    if (font.weight < 0) return -1;
    return (font.italic ? 2 : 0) + (font.underline ? int32_t(kGlyphWordUnderline) : 0) +
           (font.strikeOut ? int32_t(kGlyphStrike) : 0) + (font.weight >= 600 ? 1 : 0);
}

namespace {

// The largest font size a 16.16 size holds.
constexpr double kLargestSize = 32767.0;
// The size of a font that gives no height, in points.
constexpr double kDefaultPoints = 12.0;

// A font object of the registry held for one text record.
class HeldFont {
public:
    HeldFont(FontService& fonts, const FontSpec& wanted) : fonts_(fonts), font_(wanted), object_(fonts.acquireFontObject(wanted)) {}
    ~HeldFont() {
        if (object_) fonts_.releaseFontObject(font_);
    }
    HeldFont(const HeldFont&) = delete;
    HeldFont& operator=(const HeldFont&) = delete;
    registry::FontObject* get() const { return object_; }

private:
    FontService& fonts_;
    FontSpec font_;
    registry::FontObject* object_;
};

}  // namespace

int32_t MetafileTextWriter::canvasText(const CanvasTextCall& call) {
    const LogicalFont& logical = call.font;
    const int32_t style = metafileFontStyle(logical);
    if (style < 0) {
        error_ = 12;
        return 0;
    }
    if (!fontServiceExists() || call.text.empty()) return 0;
    FontService& fonts = fontService();
    // The font of the face name, else the default font.
    const std::string face(logical.faceName, strnlen(logical.faceName, sizeof logical.faceName));
    int16_t font = face.empty() ? 0 : fonts.fontNumberOfName(face);
    if (font == 0) font = fonts.ResolveDefaultObject();
    // The characters in the record's character set.
    int32_t encoding = TextEncodingForScript(scriptOfCharSet(logical.charSet), true);
    if (!TextEncodingKnown(encoding)) encoding = kTextEncodingWindowsLatin1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(call.text.data());
    const int32_t count = int32_t(std::min<size_t>(call.text.size(), INT32_MAX));
    std::u16string characters(size_t(count), u'\0');
    const int32_t converted = ConvertBytesRun(GetTextConverter(), 0, bytes, count,
                                              reinterpret_cast<uint16_t*>(characters.data()), count, encoding);
    if (converted <= 0) return 0;
    characters.resize(size_t(converted));
    // A negative height is the size of the em; a positive one the cell's, ascent and descent.
    const FontSpec unit{font, style & 3, kFixedOne, kFixedOne};
    double size = std::abs(double(logical.height));
    if (logical.height == 0) {
        // No height asks for the default size: 12 points on the page, whatever the picture's
        // scale.
        // (While a drawn picture plays, its port has written the picture's own matrix.)
        const CanvasMatrix m = canvas_.matrix(), w = drawnPictureMatrix();
        const double scale = std::sqrt(std::abs(m.a * m.d - m.b * m.c)) * std::sqrt(std::abs(w.a * w.d - w.b * w.c));
        size = scale > 0 ? kDefaultPoints / scale : 0;
    } else if (logical.height > 0) {
        const HeldFont probe(fonts, unit);
        const double cell = probe.get() ? (probe.get()->ascent() + probe.get()->descent()) / 65536.0 : 0;
        if (cell > 0) size /= cell;
    }
    // A size no 16.16 size holds is not cut to another: the text is left out.
    if (!(size > 0) || size >= kLargestSize) return 0;
    const Fixed fixedSize = Fixed(std::lround(size * 65536.0));
    const HeldFont held(fonts, FontSpec{font, style & 3, fixedSize, fixedSize});
    const registry::FontObject* object = held.get();
    if (!object) return 0;
    // Glyphs placed from the reference point, then moved by the alignment.
    std::vector<uint16_t> glyphs;
    std::vector<double> positions;
    const bool byAdvances = call.advances && size_t(converted) == call.text.size();
    glyphPositions(*object, characters, 0, 0, byAdvances ? call.advances : nullptr, &glyphs, &positions);
    const double width = positions[2 * glyphs.size()];
    double dx = call.at.x, dy = call.at.y;
    if ((call.align & kTaCenter) == kTaCenter) dx -= width / 2;
    else if (call.align & kTaRight) dx -= width;
    if ((call.align & kTaBaseline) == kTaBaseline) {
    } else if (call.align & kTaBottom) {
        dy -= object->descent() / 65536.0;
    } else {
        dy += object->ascent() / 65536.0;
    }
    for (size_t i = 0; i < positions.size(); i += 2) positions[i] += dx, positions[i + 1] += dy;
    // An escapement (tenths of a degree, taken in whole degrees) turns the text
    // counter-clockwise about its reference point.
    const int32_t degrees = logical.escapement / 10;
    const bool turned = degrees % 360 != 0;
    if (turned) {
        const double angle = -degrees * 3.14159265358979323846 / 180.0;
        const double c = std::cos(angle), s = std::sin(angle), x = call.at.x, y = call.at.y;
        const CanvasMatrix m = canvas_.matrix();
        const CanvasMatrix turn{c, s, -s, c, x - c * x + s * y, y - s * x - c * y};
        canvas_.save();
        canvas_.setMatrix(CanvasMatrix{m.a * turn.a + m.c * turn.b, m.b * turn.a + m.d * turn.b,
                                       m.a * turn.c + m.c * turn.d, m.b * turn.c + m.d * turn.d,
                                       m.a * turn.tx + m.c * turn.ty + m.tx, m.b * turn.tx + m.d * turn.ty + m.ty});
    }
    // The canvas's state may have been given back since the last record: the font is chosen
    // afresh.
    state_.reset();
    const CanvasColour colour{double(ColorRefRed(call.colour)), double(ColorRefGreen(call.colour)),
                              double(ColorRefBlue(call.colour)), 1.0};
    const PsGlyphRun run{object, glyphs.data(), int32_t(glyphs.size()), positions.data(), colour, -1, kFixedOne,
                         uint32_t(style) & kGlyphDecorations};
    PsJobResources& resources = psJobResources();
    if (!psWriteGlyphRun(resources, state_, canvas_, run)) {
        // A face that could not be downloaded prints as its outlines.
        const double upem = std::max(object->unitsPerEm(), 1);
        PathObject path;
        for (size_t i = 0; i < glyphs.size(); ++i)
            object->appendGlyphOutline(glyphs[i], positions[2 * i], positions[2 * i + 1], size / upem, size / upem,
                                       &path);
        path.setNonZeroFill(true);
        canvas_.fillPath(path, colour);
        psWriteGlyphDecorations(state_, canvas_, run);
    }
    if (turned) canvas_.restore();
    psColourState().textColourMark = kTextColourNotCurrent;
    return int32_t(std::lround(width));
}

namespace {

// The canvas device's text calls handed to the drawing procedures' text entry.
class TableTextSink final : public CanvasTextSink {
public:
    explicit TableTextSink(const PostScriptDrawProcs& procs) : procs_(procs) {}
    int32_t canvasText(const CanvasTextCall& call) override { return procs_.textOutProc ? procs_.textOutProc(call) : 0; }

private:
    const PostScriptDrawProcs& procs_;
};

}  // namespace

int32_t metafileTextToPostScript(const uint8_t* image, size_t size, PostScriptCanvas& canvas, int32_t width,
                                 int32_t height, const PostScriptDrawProcs& procs) {
    if (!image || size == 0) return 4;
    MetafileTextWriter writer(canvas);
    TableTextSink sink(procs);
    const HDC dc = DeviceContextForCanvas(canvas, width, height, &sink);
    if (!dc) return 4;
    int played;
    {
        const DrawnPicturePort port(&canvas, width, height, &writer);
        played = MetafilePlay(dc, image, size, SysRect{0, 0, width, height}, procs.metafileRecordProc);
    }
    DeleteDC(dc);
    if (writer.error() != 0) return writer.error();
    return played == 0 ? 0 : 1;
}
