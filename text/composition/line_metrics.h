// Small measures of the line composer: how a justified line's slack is shared between word
// and character spacing, a run's vertical extents with superscript, subscript and
// superior, the underline's depth, the extra of outline and shadow, tracking, and the set
// up of a drop cap.
#pragma once

#include <cstdint>

#include "fonts/font_style_record.h"
#include "text/composition/line_checkpoints.h"
#include "text/composition/line_state.h"
#include "toolbox/types.h"

class Story;

// The H&J spacing of the paragraph: word spacing as the difference from 1.0 (85 % is
// -0.15), character spacing as fractions of an en space.
struct SpacingValues {
    Fixed wordMin = 0, wordOpt = 0, wordMax = 0;
    Fixed charMin = 0, charOpt = 0, charMax = 0;
};
struct SpacingPair {
    Fixed word = kSpacingUnset;
    Fixed character = kSpacingUnset;
};

// Shares the slack (the line's width less its natural width at minimum spacing) out; the
// word value is unset when the line has no word space. Answers, unless forced, whether
// this break is at least as good as the previous one.
bool distributeLineSpacing(const SpacingValues& hj, SpacingPair* spacing, Fixed slack, Fixed spaceWidthSum,
                           Fixed enSpaceSum, SpacingPair previous, bool force);

// Style bits of the run's first style word and of its second one.
enum : uint32_t {
    kRunUnderline = 0x4,
    kRunOutline = 0x8,
    kRunShadow = 0x10,
    kRunWordUnderline = 0x1000,
    kRunSuperscript = 0x20,
    kRunSubscript = 0x40,
    kRunSuperior = 0x100,
};
struct RunStyle {
    uint32_t style = 0;
    uint32_t secondStyle = 0;
};

// Document flag-word bits of the underline.
enum : uint16_t {
    kUnderlineBuiltIn = 1u << 9,
    kUnderlinePositionAbsolute = 1u << 10,
    kUnderlineThicknessAbsolute = 1u << 11,
};
struct DocumentTypography {
    Fixed superscriptScale = 0x10000, subscriptScale = 0x10000, superiorScale = 0x10000;
    Fixed underlinePosition = 0, underlineThickness = 0;
    uint16_t flagWord = 0;
};

// What the metrics read of the run's font.
struct RunFontMetrics {
    Fixed ascent = 0, descent = 0;
    Fixed firstBaselineHeights[2] = {};
    Fixed size = 0;
    Fixed scriptOffset = 0;
};

void lineFontExtents(const LineState& line, Fixed& ascent, const RunFontMetrics& font, Fixed& descent, Fixed* superExtra,
                     Fixed* subExtra, Fixed scriptOffset, const RunStyle& style, const DocumentTypography& doc);
void scriptVerticalExtents(Fixed& top, Fixed* raise, Fixed& bottom, const RunFontMetrics& font, Fixed* lower,
                           const RunStyle& style, const DocumentTypography& doc);
// The underline's depth below the baseline at the scale; false without an underline.
bool underlineDepth(const RunFontMetrics& font, Fixed scale, Fixed* depth, const RunStyle& style,
                    const DocumentTypography& doc);
bool styleExtraWidths(Fixed scale, Fixed& bottom, Fixed& top, const RunFontMetrics& font, const RunStyle& style);
// An en space of the record's font (the default font's when it cannot be had) times the
// font's own track and the two amounts, in 1/200 em.
Fixed trackingAmount(const FontStyleRecord& record, int32_t trackA, int32_t trackB);

// What a drop cap asks of the composing phase.
struct DropCapMeasure {
    Fixed height = 0, top = 0, leading = 0, width = 0, bottom = 0;
};
class DropCapServices {
public:
    virtual ~DropCapServices() = default;
    virtual DropCapMeasure measure(int32_t position, int32_t count) = 0;
    // The scratch item takes the drop cap's scale and count; it answers the scale it
    // ends with.
    virtual void setScale(Fixed scale, int32_t count) = 0;
    virtual Fixed resultingScale() = 0;
    virtual void setUpSpacing(int32_t position) = 0;
};
struct DropCapSettings {
    int32_t characterCount = 0;
    int32_t lineCount = 0;
    int32_t paragraphEnd = 0;
};
struct DropCap {
    DropCapMeasure measure;
    Fixed scale = 0;
    int32_t characterCount = 0;
    int32_t firstPosition = 0;
};
bool computeDropCap(const DropCapSettings& settings, DropCap* dropCap, DropCapServices& services, const Story* story,
                    int32_t position, LineState& line, LineProgress& progress, bool justify);
