/*
 * Builds the text line of page information and turns it into glyph outlines. pageInformationText
 * joins the facts with the current date and time and lets modules edit the result;
 * pageInformationOutlines then draws a given text in a given font, for which pageInformationFont
 * supplies the default. The font functions return false when there is no font service.
 */
#include "output/page_information.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fonts/font_reference.h"
#include "fonts/font_service.h"
#include "modules/hook_bus.h"
#include "output/ps_job_fonts.h"
#include "resources/resource_list.h"
#include "toolbox/clock.h"
#include "toolbox/font_registry.h"
#include "toolbox/path_object.h"

namespace {
// The interface texts of the plate's part of the line, around its name.
constexpr int32_t kPlateText = 324, kPlateEndText = 325;
// The texts the line adds between its parts.
constexpr const char* kSeparator = "   ";
constexpr const char* kTileOpening = "  (tile ";
constexpr const char* kTileSeparator = ", ";
constexpr const char* kTileClosing = ")";
constexpr const char* kLocalNameSeparator = " / ";
constexpr size_t kHookBufferSize = 256;
}  // namespace

bool dateTimeText(std::string& out) {
    const int64_t now = ClockNow();
    const std::string date = DateToText(now, 0), time = TimeToText(now, 0);
    // The text is written even when a part is empty, so a caller that ignores the result, as
    // pageInformationText does, still gets what there is.
    out = date + " " + time;
    return !date.empty() && !time.empty();
}

std::string pageInformationText(const PageInformation& facts) {
    std::string text = facts.title;
    std::string when;
    dateTimeText(when);
    text += kSeparator + when + kSeparator;
    text += interfaceString(kPageInformationPageText) + facts.pageLabel;
    if (facts.tiles > 1) {
        // The column count is used as a divisor below, so anything under 1 counts as one column.
        const int32_t columns = facts.columns > 0 ? facts.columns : 1;
        // Tiles are numbered from 0 along the rows, and the text shows column, then row, from 1:
        // tile 5 with 3 columns reads "(tile 3, 2)".
        text += kTileOpening + std::to_string(facts.tile % columns + 1) + kTileSeparator +
                std::to_string(facts.tile / columns + 1) + kTileClosing;
    }
    if (facts.separations) {
        text += kSeparator + interfaceString(kPlateText) + facts.plateName;
        if (!facts.plateLocalName.empty()) text += kLocalNameSeparator + facts.plateLocalName;
        text += interfaceString(kPlateEndText);
    }
    // Handlers get a length-prefixed buffer; a line longer than it could hold would come
    // back cut, so it is printed as it is.
    if (countHookHandlers(kHookPageInformation) > 0 && text.size() < kHookBufferSize) {
        uint8_t buffer[kHookBufferSize] = {};
        buffer[0] = uint8_t(text.size());
        std::memcpy(buffer + 1, text.data(), text.size());
        callHookHandlers(kHookAllModules, kHookPageInformation, buffer, 0, nullptr);
        // The handlers may have changed the length byte. It can hold at most 255, so the read
        // stays within the buffer's 256 bytes whatever they left there.
        text.assign(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
    }
    return text;
}

bool pageInformationFont(int16_t* font) {
    if (!fontServiceExists()) return false;
    int16_t style = 0;
    // Only the font is passed on; the style is dropped.
    defaultPsFont(font, &style);
    return true;
}

bool pageInformationOutlines(int16_t font, const std::string& text, const FixedPoint& origin, Fixed size,
                             PathObject& path, Fixed* endH) {
    if (text.empty() || size <= 0 || !fontServiceExists()) return false;
    const FontReference reference(FontSpec{font, 0, size, size});
    const registry::FontObject* object = reference.fontObject();
    // A missing font object counts as 0 units per em, so one test covers both cases and guards the
    // division below.
    const int32_t units = object ? object->unitsPerEm() : 0;
    if (units <= 0) return false;
    // Points per font unit: a size of 9 with 1000 units per em gives 0.009.
    const double scale = (size / 65536.0) / units;
    double x = origin.h / 65536.0;
    const double y = origin.v / 65536.0;
    for (unsigned char c : text) {
        const uint16_t glyph = object->glyphOfCharacter(c);
        // Glyph 0 is not drawn, but its advance still counts below, so a character the font lacks
        // leaves a gap.
        if (glyph) object->appendGlyphOutline(glyph, x, y, scale, scale, &path);
        x += object->advanceWidth(glyph) / 65536.0;
    }
    path.setNonZeroFill(true);
    // The end is held within the Fixed range, so a very long line cannot overflow it.
    if (endH) *endH = Fixed(std::clamp(std::lround(x * 65536.0), long(kFixedMin), long(kFixedMax)));
    return true;
}
