// What the tests that compare composed chains share: the glyph items a box's text lines
// show, in order, as comparable values.
#pragma once

#include <cstdint>
#include <vector>

#include "items/text_box_item.h"
#include "text/composition/line_state.h"
#include "text/line_item_list.h"

struct ShownGlyph {
    int32_t position;
    uint16_t glyph, flags, count;
    Fixed advance;
    bool operator==(const ShownGlyph&) const = default;
};

inline std::vector<ShownGlyph> shownGlyphsOf(TextBoxItem& box) {
    std::vector<ShownGlyph> out;
    for (const LineRecord& l : box.lines.lines) {
        if (!isTextLineKind(l.kind)) continue;
        for (int32_t i = l.firstItem; i >= 0 && i < l.firstItem + l.itemCount; ++i)
            out.push_back({box.lines.itemStart(i), box.lines.glyphId(i), box.lines.item(i).flags,
                           box.lines.item(i).charCount, box.lines.metricAt(i)->advance});
    }
    return out;
}
