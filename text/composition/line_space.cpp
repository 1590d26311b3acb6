#include "text/composition/line_space.h"

#include <algorithm>

#include "text/stories/story_attributes.h"
#include "toolbox/fixed_math.h"

Fixed lineSpaceDelta = 0;
Fixed textScaleDivisor = 0;

namespace {

// Bit 0 of the character flags: the block's scale (bytes 8 to 11) is in force.
constexpr uint16_t kCharacterScaleBit = 0x0001;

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
    if (!(flags & kLeadingRelative)) {
        if (explicitValue == 0) {
            if (d >= 0) {
                if (!firstLineFlag && document.formatLevel <= 7) {
                    *accumulated = saturated(int64_t(*accumulated) + d);
                    return false;
                }
                *offset = d;
                return true;
            }
            takeBack(d, accumulated, offset);
            *accumulated = saturated(int64_t(*accumulated) + d);
            return false;
        }
        if (!(document.firstFlags & kLeadingKeepsLine))
            *offset = saturated(int64_t(*accumulated) - explicitValue + ascent);
        if (!firstLineFlag) *accumulated = saturated(int64_t(*accumulated) + d);
        return false;
    }
    if (firstLineFlag) {
        const StyleCharacterAttributes& current = storyReadingState().currentCharacterFormat.attributes;
        Fixed size = fontSize;
        const Fixed scale = current.blockValue8;
        if ((current.charFlags & kCharacterScaleBit) && scale != kFixedOne && scale != 0) size = FixedDivide(size, scale);
        if (textScaleDivisor != 0) size = FixedDivide(size, textScaleDivisor);
        const Fixed w = saturated(int64_t(explicitValue) + (int64_t(current.fontSize) - size));
        *offset = w;
        if (w >= 0) return true;
        takeBack(w, accumulated, offset);
        *accumulated = saturated(int64_t(*accumulated) + w);
        return false;
    }
    if (explicitValue >= 0)
        *offset = 0;
    else
        takeBack(explicitValue, accumulated, offset);
    *accumulated = saturated(int64_t(*accumulated) + d);
    return false;
}
