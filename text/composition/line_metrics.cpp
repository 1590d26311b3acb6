/*
 * Works out the measures of a line: how slack is shared between word and character spacing, how
 * far fonts, scripts, underlines, outlines and shadows reach above and below, and how large a drop
 * cap becomes. Values are 16.16 Fixed, and results go mostly into the caller's variables, some of
 * them written only when the style asks for them. Apart from the drop cap, which resets and fills
 * the line's state through its services, the functions do not depend on one another's order.
 */
#include "text/composition/line_metrics.h"

#include <algorithm>
#include <cstdlib>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "text/stories/story.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr Fixed kOne = 0x10000;
constexpr Fixed kBuiltInThickness = 0x1111;  // 1/15 of the size
constexpr Fixed kBuiltInPosition = 0x1999;   // 1/10 of the size
// About 0.012 of the size: a 100 point run gives about 1.2, and below about 83 points the minimum
// of one in styleExtraWidths takes over.
constexpr Fixed kOutlineFactor = 786;
constexpr uint32_t kDropCapSkippedRuns = 15;
constexpr int16_t kForward = 1;

Fixed fmul(Fixed a, Fixed b) { return FixedMultiply(a, b); }
Fixed fdiv(Fixed a, Fixed b) { return FixedDivide(a, b); }
// Subtracts in 64 bits, because the difference of two Fixed values can exceed 32 bits.
int64_t distance(Fixed a, Fixed b) { return std::llabs(int64_t(a) - b); }
// Rounds to the nearest whole number with halves going up: 1.5 gives 2 and -1.5 gives -1.
int32_t roundToPoints(Fixed v) { return int32_t((int64_t(v) + 0x8000) >> 16); }

// The spacing value base raised by its share of the amount over the sum of what stretches:
// nothing stretches when the sum is 0 (a line of one word has no spaces), and the result
// stays in range.
Fixed spread(Fixed base, Fixed amount, Fixed sum) {
    if (sum == 0) return base;
    const int64_t v = int64_t(base) + fdiv(amount, sum);
    return Fixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Slack is counted from the minimum spacing and used in stages: characters up to their optimum,
// words up to their maximum, characters up to theirs, and the rest to the words. The answer tells
// whether the result is at least as near the optimum as `previous`, with ties in its favour; the
// spacing is written either way.
bool distributeLineSpacing(const SpacingValues& hj, SpacingPair* spacing, Fixed slack, Fixed spaceWidthSum,
                           Fixed enSpaceSum, SpacingPair previous, bool force) {
    const bool spaces = spaceWidthSum != 0;
    SpacingPair s{hj.wordMin, hj.charMin};
    if (slack != 0) {
        const Fixed charRoomToOpt = fmul(enSpaceSum, hj.charOpt) - fmul(enSpaceSum, hj.charMin);
        // Negative slack also ends here and takes the character spacing below its minimum, while
        // the word spacing stays at its own.
        if (charRoomToOpt >= slack) {
            s.character = spread(hj.charMin, slack, enSpaceSum);
        } else {
            s = {hj.wordOpt, hj.charOpt};
            slack -= charRoomToOpt;
            // Word values are additions to the full width of a space, hence the added one. With
            // spaces summing to 10 points, a minimum of -0.2 and a maximum of 0.5, the room is 7
            // points.
            const Fixed wordRoom = fmul(spaceWidthSum, hj.wordMax + kOne) - fmul(spaceWidthSum, hj.wordMin + kOne);
            if (wordRoom >= slack) {
                s.word = spread(hj.wordMin, slack, spaceWidthSum);
            } else {
                if (spaces) {
                    s.word = hj.wordMax;
                    slack -= wordRoom;
                }
                const Fixed charRoomToMax = fmul(enSpaceSum, hj.charMax) - fmul(enSpaceSum, hj.charOpt);
                if (charRoomToMax < slack && spaces) {
                    s = {hj.wordMax, hj.charMax};
                    // Here the word spacing passes its maximum. With that word room of 7,
                    // character room of 1 to the optimum and 1 more to the maximum, a slack of 10
                    // leaves 1 point, so the words get 0.5 + 1/10 = 0.6.
                    s.word = spread(s.word, slack - charRoomToMax, spaceWidthSum);
                } else {
                    // A line without spaces has only its characters to stretch, so here they may
                    // pass their maximum.
                    s.character = spread(hj.charOpt, slack, enSpaceSum);
                }
            }
        }
    }
    if (!spaces) s.word = kSpacingUnset;
    if (spacing) *spacing = s;
    if (force) return true;

    if (!spaces) return distance(s.character, hj.charOpt) <= distance(previous.character, hj.charOpt);
    // Character spacing decides only when word spacing cannot tell the two apart, or when the new
    // line has its words at the minimum and the previous one at the maximum or beyond. Otherwise
    // the distance of the word spacing counts.
    const bool characterDecides =
        s.word <= hj.wordMax && enSpaceSum != 0 && hj.charOpt < hj.charMax &&
        (previous.word == s.word || previous.word == kSpacingUnset || (s.word == hj.wordMin && previous.word >= hj.wordMax));
    if (characterDecides) return distance(s.character, hj.charOpt) <= distance(previous.character, hj.charOpt);
    return distance(s.word, hj.wordOpt) <= distance(previous.word, hj.wordOpt);
}

void lineFontExtents(const LineState& line, Fixed& ascent, const RunFontMetrics& font, Fixed& descent, Fixed* superExtra,
                     Fixed* subExtra, Fixed scriptOffset, const RunStyle& style, const DocumentTypography& doc) {
    if (line.firstLineOfColumn && (line.flags & kLineStateFirstBaselineMask))
        ascent = font.firstBaselineHeights[(line.flags & kLineStateSecondHeight) ? 1 : 0];
    else
        ascent = font.ascent;
    if (superExtra && (style.secondStyle & kRunSuperscript)) {
        // With an ascent of 10, a scale of 0.6 and an offset of 5, the raised text reaches 11, so
        // the extra is 1. Without the style bit the caller's value stays as it was.
        const Fixed raised = scriptOffset + fmul(ascent, doc.superscriptScale);
        *superExtra = std::max<Fixed>(raised - ascent, 0);
    }
    descent = font.descent;
    if (subExtra && (style.secondStyle & kRunSubscript)) {
        const Fixed lowered = scriptOffset + fmul(descent, doc.subscriptScale);
        *subExtra = std::max<Fixed>(lowered - descent, 0);
    }
}

void scriptVerticalExtents(Fixed& top, Fixed* raise, Fixed& bottom, const RunFontMetrics& font, Fixed* lower,
                           const RunStyle& style, const DocumentTypography& doc) {
    if (style.secondStyle & kRunSuperior) {
        top = fdiv(top, doc.superiorScale);
        bottom = fdiv(bottom, doc.superiorScale);
    }
    if (style.secondStyle & kRunSuperscript) {
        // Taken before the division, while top still has the script's reduced size. A top of 6
        // with an offset of 5 reaches 11; at a scale of 0.6 the full top is 10, so the raise is 1.
        const Fixed raised = font.scriptOffset + top;
        top = fdiv(top, doc.superscriptScale);
        bottom = fdiv(bottom, doc.superscriptScale);
        if (raise) *raise = std::max<Fixed>(raised - top, 0);
    }
    if (style.secondStyle & kRunSubscript) {
        const Fixed lowered = font.scriptOffset + bottom;
        top = fdiv(top, doc.subscriptScale);
        bottom = fdiv(bottom, doc.subscriptScale);
        if (lower) *lower = std::max<Fixed>(lowered - bottom, 0);
    }
}

bool underlineDepth(const RunFontMetrics& font, Fixed scale, Fixed* depth, const RunStyle& style,
                    const DocumentTypography& doc) {
    if (!(style.style & (kRunUnderline | kRunWordUnderline))) return false;
    Fixed t, p;
    if (doc.flagWord & kUnderlineBuiltIn) {
        t = fmul(font.size, kBuiltInThickness);
        p = fmul(font.size, kBuiltInPosition);
    } else {
        t = (doc.flagWord & kUnderlineThicknessAbsolute) ? doc.underlineThickness : fmul(doc.underlineThickness, font.size);
        p = (doc.flagWord & kUnderlinePositionAbsolute) ? doc.underlinePosition : fmul(doc.underlinePosition, font.size);
    }
    // Thickness and position are rounded in scaled units, so that the line is at least one unit
    // thick, and the depth is divided back at the end. Built-in values at size 12 and scale 4 give
    // d = 3 and e = 5 - 1 = 4, so a depth of 7/4 = 1.75.
    int32_t d = std::max(roundToPoints(fmul(scale, t)), 1);
    if (style.style & kRunOutline) {
        d = std::max(d, 3);
        if (style.style & kRunShadow) d += d / 3;
    }
    int32_t e = roundToPoints(fmul(scale, p)) - d / 2;
    if ((e & 0xFFFF) == 0) e = 1;
    if (depth) *depth = fdiv(Fixed(int64_t(e + d) << 16), scale);
    return true;
}

// Adds to the extents passed in, so they must hold values beforehand. An outline widens both sides
// and a shadow only the bottom; the minimum of one is in scaled units, so at scale 2 it adds 0.5.
bool styleExtraWidths(Fixed scale, Fixed& bottom, Fixed& top, const RunFontMetrics& font, const RunStyle& style) {
    bool added = false;
    if (style.style & kRunOutline) {
        const Fixed c = fdiv(std::max(fmul(font.size, kOutlineFactor), kOne), scale);
        top += c;
        bottom += c;
        added = true;
    }
    if (style.style & kRunShadow) {
        bottom += fdiv(std::max(font.size / 20, kOne), scale);
        added = true;
    }
    return added;
}

Fixed trackingAmount(const FontStyleRecord& record, int32_t trackA, int32_t trackB) {
    FontEntryHolder holder(record);
    const FontCacheEntry* entry = holder.entry();
    if (!entry) return 0;
    // The two track values are hundredths of an en space, added to the font's own tracking. With 5
    // and 3, no tracking in the font and an en space of 6 points, the result is 0.48 points.
    const Fixed factor = entry->metrics().tracking + Fixed(int64_t(trackA + trackB) * kOne / 100);
    return fmul(entry->enSpace(), factor);
}

bool computeDropCap(const DropCapSettings& settings, DropCap* dropCap, DropCapServices& services, const Story* story,
                    int32_t position, LineState& line, LineProgress& progress, bool justify) {
    // Cleared before any test, so each early return leaves a line without a drop cap or its
    // indent.
    progress.indentLines = 0;
    line.indentValue = 0;
    dropCap->characterCount = 0;
    if (!story || settings.characterCount <= 0) return false;
    const int32_t end = story->advanceCharacters(position, settings.characterCount);
    // The paragraph must go on after the drop cap's characters; otherwise there is no text to set
    // beside them.
    if (end >= settings.paragraphEnd) return false;

    const DropCapMeasure m = services.measure(position, settings.characterCount);
    if (m.height < kOne) return false;
    progress.indentLines = int16_t(settings.lineCount);
    // The drop cap spans from the top of the first line to the baseline of the last: with a top of
    // 9, a leading of 12, 3 lines and a height of 11, the scale is (9 + 24) / 11 = 3.
    const Fixed scale = fdiv(m.top + fmul(Fixed((settings.lineCount - 1) * int64_t(kOne)), m.leading), m.height);
    services.setScale(scale, settings.characterCount);
    dropCap->characterCount = settings.characterCount;
    dropCap->firstPosition = story->skipSpecialRuns(position, kForward, kDropCapSkippedRuns);

    // The scale is read back after setScale and may differ from the one asked for, so the stored
    // height and bottom use this value. Top and leading stay as measured.
    const Fixed resulting = services.resultingScale();
    dropCap->scale = resulting;
    dropCap->measure = m;
    dropCap->measure.height = fmul(m.height, resulting);
    dropCap->measure.bottom = fmul(m.bottom, resulting);
    if (justify) services.setUpSpacing(position);
    return true;
}
