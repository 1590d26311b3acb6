#include "document/rulers.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "document/document_listener.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/modified_history.h"
#include "document/modified_state.h"
#include "document/ruler_guides.h"
#include "document/new_layout_defaults.h"
#include "document/layout_view.h"
#include "document/startup_stage.h"
#include "fonts/font_service.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "toolbox/regions.h"

int16_t preferenceRulerUnit = 0;

namespace {

constexpr Fixed pt(double points) { return static_cast<Fixed>(points * 65536.0 + 0.5); }
constexpr int16_t kScrollBarSize = 15;
constexpr int16_t kRulerSlack = 36;

// The labels' font: the program's ruler font at 10.5 points (10.5 pixels on the screen's
// 72 dots an inch), its number looked up in the font service, for one ruler segment; the
// port's text settings are put back after.
constexpr const char* kRulerFontName = "DejaVu Sans";
constexpr Fixed kRulerFontSize = 0xA8000;
class RulerLabelFont {
public:
    RulerLabelFont() : port_(PortCurrent()) {
        if (!port_) return;
        std::memcpy(face_, port_->textFace, sizeof face_);
        size_ = port_->textSize, exact_ = port_->textSizeExact, font_ = port_->textFont;
        // Without a font service (nothing has asked for fonts yet) the system's sans serves.
        const int16_t number = fontServiceExists() ? FontServiceFindFont(kRulerFontName) : 0;
        char name[256] = {};
        if (number > 0) fontService().fontName(number, name);
        PortSetTextFont(number);
        if (!PortSetTextFace(name)) PortSetTextFace(nullptr);
        PortSetTextSizeExact(kRulerFontSize);
    }
    ~RulerLabelFont() {
        if (!port_) return;
        std::memcpy(port_->textFace, face_, sizeof face_);
        port_->textSize = size_, port_->textSizeExact = exact_, port_->textFont = font_;
    }
    RulerLabelFont(const RulerLabelFont&) = delete;
    RulerLabelFont& operator=(const RulerLabelFont&) = delete;

private:
    DrawingPort* port_;
    char face_[sizeof(DrawingPort::textFace)] = {};
    int16_t size_ = 0, font_ = 0;
    Fixed exact_ = 0;
};

// Ticks: the major tick runs the whole thickness, the half ticks from 8/15, the quarter
// ticks from 10/15 and the rest from 12/15.
constexpr std::array<std::array<uint8_t, 16>, 17> makePatterns() {
    std::array<std::array<uint8_t, 16>, 17> out{};
    for (int n = 1; n <= 16; ++n)
        for (int i = 0; i < n; ++i) {
            uint8_t start = 12;
            if (i == 0) start = 0;
            else if (n % 2 == 0 && i * 2 == n) start = 8;
            else if (n % 4 == 0 && (i * 4) % n == 0) start = 10;
            out[n][i] = start;
        }
    return out;
}
constexpr auto kPatterns = makePatterns();

Fixed unitFactor(int32_t offset) {
    const Fixed f = defaultsLong(offset);
    return f > 0 ? f : kFixedOne;
}

int32_t whole(Fixed f) { return f >> 16; }

// The first major tick at or left of the edge, and the label there. Reckoned in 64 bits:
// a zero point far off the ruler at a large zoom lies beyond the 16.16 range.
void firstMajorTick(const RulerTickSpec& s, int16_t edge, int16_t origin, Fixed offset, Fixed* position, int64_t* label) {
    int64_t p = (int64_t{origin} << 16) + offset + 0x8000;
    *label = 0;
    if (s.major > 0) {
        while ((p >> 16) >= edge) {
            p -= s.major;
            *label -= s.labelIncrement;
        }
    }
    *position = static_cast<Fixed>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
}

Fixed labelValue(int64_t label) { return static_cast<Fixed>(std::clamp<int64_t>(label, INT32_MIN, INT32_MAX)); }

}  // namespace

int32_t textWidthInPort(const std::string& text) {
    DrawingPort* port = PortCurrent();
    if (!port) return 0;
    const IntPoint saved = port->pen.location;
    constexpr int16_t kAway = -30000;
    PenMoveTo(kAway, kAway);
    PortDrawText(text.c_str(), static_cast<int16_t>(text.size()));
    const int32_t width = port->pen.location.h - kAway;
    PenMoveTo(saved.h, saved.v);
    return width;
}

const RulerUnit kRulerUnits[kRulerUnitCount] = {
    {pt(72), 1, 16, {16, 8, 4, 2, 1}, 2},       // 0 inches
    {pt(72), 1, 10, {10, 5, 2, 1, 1}, 3},       // 1 decimal inches
    {pt(12), 1, 12, {12, 6, 3, 2, 1}, 3},       // 2 picas (shown as 3 or 0)
    {pt(72), 72, 12, {12, 6, 4, 2, 1}, 4},      // 3 points
    {pt(72), 72, 12, {12, 6, 4, 2, 1}, 4},      // 4 points of a custom size
    {pt(28.3465), 10, 10, {10, 5, 2, 1, 1}, 4}, // 5 millimetres
    {pt(28.3465), 1, 10, {10, 5, 2, 1, 1}, 3},  // 6 centimetres
    {pt(12.7878), 1, 12, {12, 6, 3, 2, 1}, 3},  // 7 ciceros
    {pt(72), 1, 8, {8, 4, 2, 1, 1}, 3},         // 8 agates (shown as 5 or 3)
    {pt(7.0866), 10, 10, {10, 5, 2, 1, 1}, 4},  // 9 Q
    {pt(72), 1, 0, {10, 5, 2, 1, 1}, 3},        // 10 a unit of the user's factor
    {pt(72), 72, 9, {9, 3, 1, 1, 1}, 4},        // 11 pixels
};

const uint8_t* rulerTickPattern(int16_t subdivisions) {
    if (subdivisions < 1 || subdivisions > 16) subdivisions = 10;
    return kPatterns[static_cast<size_t>(subdivisions)].data();
}

Fixed documentScaleFactor(const DocumentRecord* record) {
    if (record && startupStage == kStartupFinished && record->typeSettings.scaleFactor != 0)
        return record->typeSettings.scaleFactor;
    return screenScaleFactor;
}

int16_t rulerUnitOf(const DocumentRecord* record, int32_t axis) {
    const bool vertical = axis == 1;
    int16_t unit;
    if (axis == 2) unit = preferenceRulerUnit;
    else if (record) unit = vertical ? record->settings.verticalUnit : record->settings.horizontalUnit;
    else unit = defaultsByte(vertical ? kDefaultsVerticalUnit : kDefaultsHorizontalUnit);
    if (unit == 2) unit = vertical ? 0 : 3;
    else if (unit == 8) unit = vertical ? 3 : 5;
    if (unit < 0 || unit >= kRulerUnitCount) unit = 0;
    return unit;
}

void rulerTickSpacing(const DocumentRecord* record, int32_t axis, Fixed viewScale, RulerTickSpec* out) {
    const int16_t unit = rulerUnitOf(record, axis);
    const RulerUnit& entry = kRulerUnits[unit];
    Fixed label = static_cast<Fixed>(entry.labelIncrement) << 16;
    Fixed major = FixedMultiply(viewScale, entry.baseStep);
    if (unit == 3 || unit == 4) major = FixedMultiply(major, unitFactor(kDefaultsUnitFactorA));
    else if (unit == 6) major = FixedMultiply(major, unitFactor(kDefaultsUnitFactorB));
    else if (unit == 10) major = FixedMultiply(major, unitFactor(kDefaultsUnitFactorC));
    const Fixed threshold = FixedMultiply(unit == 11 ? 4 << 16 : 0x28000, documentScaleFactor(record));
    int16_t count;
    if (viewScale >= threshold) {
        major /= 2;
        label /= 2;
        count = entry.zoomedSubdivisions;
    } else {
        const int32_t least = (3 * kRulerThickness / 5) * entry.labelDigits + 7;
        while (major > 0 && whole(major) < least) {
            major *= 2;
            label *= 2;
        }
        count = entry.candidates[4];
        for (uint8_t s : entry.candidates)
            if (whole(major) > 3 * s) {
                count = s;
                break;
            }
    }
    if (count == 0) count = 10;
    out->major = major;
    out->labelIncrement = label;
    out->subdivisions = count;
    out->pattern = rulerTickPattern(count);
    out->minor = major / count;
}

std::string rulerLabel(Fixed value) {
    const int64_t magnitude = std::llabs(static_cast<int64_t>(value));
    std::string text = std::to_string(magnitude >> 16);
    if (magnitude & 0xFFFF) text += ".5";
    return text;
}

void drawHorizontalRulerTicks(const RulerTickSpec& s, const IntRect& rect, int16_t origin, Fixed offset, int32_t segmentEnd) {
    if (!PortCurrent() || rect.right <= rect.left || s.major <= 0 || s.subdivisions <= 0) return;
    PortStateGuard guard;
    PenNormal();
    const RulerLabelFont font;
    ClipWithinRect(&rect);
    const int32_t visibleRight = rect.right + kRulerSlack;
    const int32_t majorPixels = whole(s.major);
    Fixed position;
    int64_t label;
    firstMajorTick(s, rect.left, origin, offset, &position, &label);
    const int32_t end = segmentEnd == kSegmentEndsWithRect ? rect.right : segmentEnd;
    const int16_t top = rect.top;
    for (; whole(position) < visibleRight; position += s.major, label += s.labelIncrement) {
        const int32_t x = whole(position);
        // Only a tick inside the segment is labelled: the label of one past its end would
        // stand inside it, left of a tick that is not there.
        if (x >= rect.left - majorPixels - 1 && x < end) {
            const std::string text = rulerLabel(labelValue(label));
            const auto w = static_cast<int16_t>(textWidthInPort(text));
            // The label's right edge stands one fifteenth of the ruler left of its tick.
            PenMoveTo(static_cast<int16_t>(x - kRulerThickness / 15 - w), static_cast<int16_t>(top + kRulerThickness * 2 / 3));
            PortDrawText(text.c_str(), static_cast<int16_t>(text.size()));
        }
        Fixed tick = position;
        for (int16_t i = 0; i < s.subdivisions && whole(tick) < visibleRight - kRulerSlack; ++i, tick += s.minor) {
            const auto tx = static_cast<int16_t>(whole(tick));
            PenMoveTo(tx, static_cast<int16_t>(top + kRulerThickness * s.pattern[i] / 15));
            PenLineTo(tx, static_cast<int16_t>(top + kRulerThickness - 2));
        }
    }
}

void drawVerticalRulerTicks(const RulerTickSpec& s, const IntRect& rect, int16_t origin, Fixed offset, int32_t segmentEnd) {
    if (!PortCurrent() || rect.bottom <= rect.top || s.major <= 0 || s.subdivisions <= 0) return;
    PortStateGuard guard;
    PenNormal();
    const RulerLabelFont font;
    // Each character takes a line of 9/15 of the thickness, a point half of that and a pixel.
    const int16_t line = kRulerThickness * 9 / 15, point = line / 2 + 1;
    ClipWithinRect(&rect);
    const int32_t visibleBottom = rect.bottom + kRulerSlack;
    const int32_t majorPixels = whole(s.major);
    Fixed position;
    int64_t label;
    firstMajorTick(s, rect.top, origin, offset, &position, &label);
    const int32_t end = segmentEnd == kSegmentEndsWithRect ? rect.bottom : segmentEnd;
    const int16_t left = rect.left;
    for (; whole(position) < visibleBottom; position += s.major, label += s.labelIncrement) {
        const int32_t y = whole(position);
        // As across: a tick past the segment's end would put its label's top inside it.
        if (y >= rect.top - majorPixels - 1 && y < end) {
            // The characters stand one under the other, ending above the tick; a point
            // takes less room.
            const std::string text = rulerLabel(labelValue(label));
            int32_t height = 0;
            for (char c : text) height += c == '.' ? point : line;
            int32_t baseline = y - kRulerThickness / 15 - height;
            for (char c : text) {
                baseline += c == '.' ? point : line;
                PenMoveTo(static_cast<int16_t>(left + kRulerThickness * 2 / 15), static_cast<int16_t>(baseline));
                PortDrawText(&c, 1);
            }
        }
        Fixed tick = position;
        for (int16_t i = 0; i < s.subdivisions && whole(tick) < visibleBottom - kRulerSlack; ++i, tick += s.minor) {
            const auto ty = static_cast<int16_t>(whole(tick));
            PenMoveTo(static_cast<int16_t>(left + kRulerThickness * s.pattern[i] / 15), ty);
            PenLineTo(static_cast<int16_t>(left + kRulerThickness - 2), ty);
        }
    }
}

void drawViewRulers(const LayoutView& view, const DocumentRecord* record, int16_t width, int16_t height) {
    if (!PortCurrent()) return;
    PortStateGuard guard;
    PenNormal();
    const int16_t right = static_cast<int16_t>(width - kScrollBarSize);
    const int16_t bottom = static_cast<int16_t>(height - kScrollBarSize);
    // The corner box and the lines along the rulers' inner edges.
    PenMoveTo(0, kRulerThickness - 1);
    PenLineTo(right, kRulerThickness - 1);
    PenMoveTo(kRulerThickness - 1, 0);
    PenLineTo(kRulerThickness - 1, bottom);
    RulerTickSpec spacing;
    rulerTickSpacing(record, 0, view.viewScale(), &spacing);
    // One segment each, open at the far end: the rulers stop where the window does.
    drawHorizontalRulerTicks(spacing, IntRect{kRulerThickness, 0, right, static_cast<int16_t>(kRulerThickness - 1)}, kRulerThickness, 0,
                             INT32_MAX);
    rulerTickSpacing(record, 1, view.viewScale(), &spacing);
    drawVerticalRulerTicks(spacing, IntRect{0, kRulerThickness, static_cast<int16_t>(kRulerThickness - 1), bottom}, kRulerThickness, 0,
                           INT32_MAX);
}

int32_t setRulerOrigin(DocumentRecord& document, FixedPoint* p) {
    constexpr int32_t kBusyDocument = 13;
    if (!isDocumentUnlocked(document)) return kBusyDocument;
    if (!p) return 0;
    RulerOrigins& o = document.rulerOrigins;
    const bool absolute = o.flags & kRulersMeasureSpreads;
    if (!absolute) wrapPointToTile(document, &p->h, &p->v);
    p->h = std::max<Fixed>(p->h, 0);
    p->v = std::max<Fixed>(p->v, 0);
    const FixedPoint current = absolute ? FixedPoint{o.spreadOriginV, o.spreadOriginH} : FixedPoint{o.zeroV, o.zeroH};
    if (p->h == current.h && p->v == current.v) return 0;
    if (p->v != current.v) broadcastRulerOriginChanged(document, 0);
    if (p->h != current.h) broadcastRulerOriginChanged(document, 1);
    if (absolute) {
        const FixedPoint stored = p->h == 0 && p->v == 0 ? documentPageOrigin(document) : *p;
        o.spreadOriginH = stored.h;
        o.spreadOriginV = stored.v;
    } else {
        o.zeroH = p->h;
        o.zeroV = p->v;
    }
    // The origin is saved with the layout.
    setDocumentModifiedState(document, kStateEdited);
    InvalidateDocumentViews(document.documentIndex, 0);
    return 0;
}
