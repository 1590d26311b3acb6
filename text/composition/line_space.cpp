/*
 * Works out the space a line's leading adds and, from it, the line's height, cap height, descent
 * and size ratio. lineMetricsAt finds the run and font at a position, stores the run's attributes
 * in the shared reading state and the font's leading in lineSpaceDelta, and then calls
 * lineSpaceAdjust, which reads both, so they have to be set before the call. It passes its descent
 * as the accumulated space, so carried space comes back as a changed descent. Neither shared value
 * is restored afterwards.
 */
#include "text/composition/line_space.h"

#include <algorithm>
#include <memory>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "text/composition/composition_job.h"
#include "text/composition/line_phase.h"
#include "text/composition/line_phases.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "toolbox/fixed_math.h"

Fixed lineSpaceDelta = 0;
Fixed textScaleDivisor = 0;

namespace {

// Bit 0 of the character flags: the block's scale (bytes 8 to 11) is in force.
constexpr uint16_t kCharacterScaleBit = 0x0001;

// Sums are formed in 64 bits and held at the 32-bit limits here, so an extreme leading cannot wrap
// round to the opposite sign.
Fixed saturated(int64_t v) { return Fixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A negative space s: the offset takes back at most what was accumulated.
void takeBack(Fixed s, Fixed* accumulated, Fixed* offset) {
    *offset = int64_t(*accumulated) + s < 0 ? *accumulated : saturated(-int64_t(s));
}

}  // namespace

bool lineSpaceAdjust(Fixed fontSize, Fixed ascent, Fixed* accumulated, Fixed* offset, bool firstLineFlag,
                     uint8_t flags, Fixed explicitValue, const LineSpaceDocument& document) {
    const Fixed d = lineSpaceDelta;
    *offset = 0;
    // Absolute or automatic leading; in this half an explicit value of 0 means the font's own
    // leading, d.
    if (!(flags & kLeadingRelative)) {
        if (explicitValue == 0) {
            if (d >= 0) {
                // With d = 2 pt and 3 pt accumulated, a small font at level 7 or below gets
                // accumulated 5, offset 0 and false; otherwise offset is 2, accumulated stays 3
                // and the answer is true.
                if (!firstLineFlag && document.formatLevel <= 7) {
                    *accumulated = saturated(int64_t(*accumulated) + d);
                    return false;
                }
                *offset = d;
                return true;
            }
            // Has to run before d is added, because it reads the old total: d = -5 pt with 3 pt
            // accumulated gives offset 3 and leaves -2 accumulated.
            takeBack(d, accumulated, offset);
            *accumulated = saturated(int64_t(*accumulated) + d);
            return false;
        }
        if (!(document.firstFlags & kLeadingKeepsLine))
            *offset = saturated(int64_t(*accumulated) - explicitValue + ascent);
        // Added after the offset is taken, so d does not count in this line's own offset.
        if (!firstLineFlag) *accumulated = saturated(int64_t(*accumulated) + d);
        return false;
    }
    if (firstLineFlag) {
        const StyleCharacterAttributes& current = storyReadingState().currentCharacterFormat.attributes;
        Fixed size = fontSize;
        const Fixed scale = current.blockValue8;
        // A scale of 0 counts as no scale, which also keeps it out of the division.
        if ((current.charFlags & kCharacterScaleBit) && scale != kFixedOne && scale != 0) size = FixedDivide(size, scale);
        if (textScaleDivisor != 0) size = FixedDivide(size, textScaleDivisor);
        // A 12 pt font at scale 0.5 gives size 24, so a leading of 2 pt becomes w = 2 + 12 - 24 =
        // -10 pt. Without scale or divisor, w is the leading itself when fontSize equals the
        // current format's size.
        const Fixed w = saturated(int64_t(explicitValue) + (int64_t(current.fontSize) - size));
        *offset = w;
        if (w >= 0) return true;
        takeBack(w, accumulated, offset);
        *accumulated = saturated(int64_t(*accumulated) + w);
        return false;
    }
    // A leading of zero or more is not applied here; only d is carried, and lineMetricsAt
    // exchanges d for the leading afterwards.
    if (explicitValue >= 0)
        *offset = 0;
    else
        takeBack(explicitValue, accumulated, offset);
    *accumulated = saturated(int64_t(*accumulated) + d);
    return false;
}

namespace {

// Characters the size walk passes over: two invisible controls, the en space and code 6.
bool sizeWalkSkips(const CompositionJob& job, uint32_t c) {
    // Characters of class 4 are passed over too, whatever their code.
    return c == 6 || c == 15 || c == 16 || c == 0x2002 || job.characterClass(c) == 4;
}

// The font entry of a run's attributes (the default font's when the run's cannot be had).
std::unique_ptr<FontEntryHolder> runFontEntry(const CompositionJob& job, const StyleCharacterAttributes& format) {
    FontStyleRecord record = job.fontStyleRecordOf(format, 0);
    auto holder = std::make_unique<FontEntryHolder>(record);
    if (!holder->entry()) {
        // Only the font is replaced; the rest of the style record stays. Null comes back when the
        // default font fails as well.
        record.font = fontService().ResolveDefaultObject();
        holder = std::make_unique<FontEntryHolder>(record);
    }
    return holder->entry() ? std::move(holder) : nullptr;
}

Fixed ratioDivide(Fixed v, Fixed ratio) { return ratio > 0 ? FixedDivide(v, ratio) : v; }

}  // namespace

// Answers 0 on success and -1 on failure. A bad argument leaves *out untouched, while a missing
// run or font leaves it reset.
int32_t CompositionJob::lineMetricsAt(int32_t position, int32_t count, LineMetricsAnswer* out, bool scales,
                                      Fixed gridStep) const {
    if (!out || !story() || position < 0) return -1;
    *out = LineMetricsAnswer{};
    CompositionRun run;
    if (!runAt(position, &run)) return -1;
    // The run's format is the current character format while the line is measured.
    storyReadingState().currentCharacterFormat.attributes = run.attributes;
    const std::unique_ptr<FontEntryHolder> first = runFontEntry(*this, run.attributes);
    if (!first) return -1;
    const FontMetrics& m = first->entry()->metrics();
    Fixed ascent = m.ascent, descent = m.descent;
    lineSpaceDelta = m.leading;

    // The paragraph's leading and flags give the height.
    ParagraphAttributes paragraph{};
    const bool hasParagraph = paragraphFormatAt(position, &paragraph);
    const LineParagraphFormat format =
        hasParagraph ? lineParagraphFormatOf(paragraph, HjSetRecord{}) : LineParagraphFormat{};
    const Fixed leading = format.leading;
    const uint8_t flags = format.flags;
    // The first-line test: the size at least the smallest size the font is set at (its
    // port size in whole points).
    const bool firstLine = run.attributes.fontSize >= Fixed(int32_t(std::max<int16_t>(m.portSize, 0)) << 16);
    const LineSpaceDocument document{compositionVersion, 0};
    Fixed offset = 0, height = 0;
    if (leading != 0 || (flags & kLeadingRelative)) {
        // An absolute leading is the whole height, and ascent and descent play no part in it.
        height = leading;
        if (flags & kLeadingRelative) {
            const bool moves =
                lineSpaceAdjust(run.attributes.fontSize, ascent, &descent, &offset, firstLine, flags, leading, document);
            descent = std::max<Fixed>(descent, 0);
            if (!moves || offset < 0) offset = 0;
            // lineSpaceAdjust has added lineSpaceDelta to the descent, so subtracting it leaves
            // the paragraph's leading in its place.
            if (!firstLine) descent = saturated(int64_t(descent) + leading - lineSpaceDelta);
            height = saturated(int64_t(ascent) + offset + descent);
        }
    } else {
        // The call changes descent even when it answers false. With ascent 9, descent 3 and d = 2,
        // true gives 9 + 2 + 3 and false gives 9 + 0 + 5, both 14.
        if (!lineSpaceAdjust(run.attributes.fontSize, ascent, &descent, &offset, firstLine, flags, 0, document) ||
            offset < 0)
            offset = 0;
        height = saturated(int64_t(ascent) + offset + descent);
    }
    // A negative space larger than the line takes its height away, never below nothing.
    height = std::max<Fixed>(height, 0);
    // Rounds up to whole grid steps: with a 12 pt step, 14.5 becomes 24 and 24 stays 24. Heights
    // under one point become 0 rather than a full step.
    if ((flags & kParagraphLockToGrid) && gridStep > 0)
        height = height < kFixedOne ? 0 : saturated((int64_t(height) + gridStep - 1) / gridStep * gridStep);
    out->lineHeight = height;

    // The first character outside a special run gives the cap height.
    const int32_t length = storyLength();
    int32_t p = position;
    while (p < length && specialRunLength(p) > 1) p += specialRunLength(p);
    std::unique_ptr<FontEntryHolder> capFont;
    CompositionRun capRun;
    // A character still in the first run reuses the first font, as does one whose run or font
    // cannot be had.
    if (p < length && runAt(p, &capRun) && capRun.start != run.start) capFont = runFontEntry(*this, capRun.attributes);
    out->capHeight = (capFont ? capFont->entry() : first->entry())->metrics().height;
    out->descent = descent;
    if (!scales) return 0;

    // The size of the font in force after count measured characters, against the first.
    std::unique_ptr<FontEntryHolder> lastHolder;
    const FontCacheEntry* last = first->entry();
    Fixed lastSize = run.attributes.fontSize;
    int32_t lastRunStart = run.start;
    // Only measured characters count towards count; skipped ones neither count nor change the
    // font.
    for (int32_t q = position, passed = 0; q < length && passed < count; ++q) {
        if (sizeWalkSkips(*this, storyCharacter(q))) continue;
        CompositionRun r;
        if (!runAt(q, &r)) break;
        if (r.start != lastRunStart) {
            // Noted before the font is fetched, so a run without a font is tried once and the
            // previous font and size stay in force.
            lastRunStart = r.start;
            if (auto h = runFontEntry(*this, r.attributes)) {
                // last points to the entry this holder gives, so holder and pointer change
                // together.
                lastHolder = std::move(h);
                last = lastHolder->entry();
                lastSize = r.attributes.fontSize;
            }
        }
        ++passed;
    }
    const Fixed ratio = run.attributes.fontSize > 0 ? FixedDivide(lastSize, run.attributes.fontSize) : kFixedOne;
    out->sizeRatio = ratio;
    // Brings the last font's measure back to the first font's size: 12 pt followed by 18 pt gives
    // ratio 1.5, and an ascent of 15 becomes 10. A ratio of 0 leaves the value undivided.
    out->measure = ratioDivide(last->metrics().firstLineAscent, ratio);
    out->descent = ratioDivide(descent, ratio);
    return 0;
}

int32_t storyLineMetricsAt(Story* story, int32_t position, int32_t count, LineMetricsAnswer* out, bool scales,
                           Fixed gridStep) {
    if (!story) return -1;
    const CompositionJob job(nullptr, story);
    return job.lineMetricsAt(position, count, out, scales, gridStep);
}
