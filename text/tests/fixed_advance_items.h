// Line items of fixed advances for a story's text: one item per character, its class
// flags chosen by the character, its advance from a small table. The line composer's
// tests break and compose such stories.
#pragma once

#include <cstdint>
#include <string>

#include "text/composition/line_breaking.h"
#include "text/line_item_list.h"
#include "text/tests/line_test_values.h"

namespace line_test {

struct FixedAdvances {
    Fixed glyph = pt(10);
    Fixed space = pt(5);
    Fixed fixedSpace = pt(6);
    Fixed special = 0;  // specials and controls but the tab
};

inline uint16_t itemFlagsFor(char16_t c) {
    switch (c) {
    case u' ':
    case u'\u00A0': return kItemFlagSpace | kItemFlagWordSpace;
    case u'\u2002':
    case u'\u2003':
    case u'\u2007':
    case u'\u2009':
    case u'\u202F': return kItemFlagSpace;
    case 0:
    case 4:
    case 9:
    case 13:
    case u'\u2029': return kItemFlagControl;
    case 7:
    case 11:
    case 12:
    case 29:
    case 30:
    case 31:
    case u'\u00AD':
    case u'\u2028':
    case u'\u200B':
    case u'\u2060':
    case u'\uFEFF': return kItemFlagSpecial;
    default: return 0;
    }
}

// One item per character of the story from `from` on, the list's text starting at 0.
inline void fillFixedItems(LineItemList& items, const LineCharacterSource& story, const FixedAdvances& a = {},
                           int32_t from = 0) {
    for (int32_t p = from; p < story.length(); ++p) {
        const char16_t c = char16_t(story.characterAt(p));
        const uint16_t flags = itemFlagsFor(c);
        const int32_t i = items.appendItem(p, 1, flags);
        const int32_t cls = lineItemClass(flags);
        Fixed w = a.glyph;
        if (cls == kItemWordSpace) w = a.space;
        if (cls == kItemFixedSpace) w = a.fixedSpace;
        if (cls == kItemControl || cls == kItemSpecial) w = a.special;
        items.metricAt(i)->advance = w;
    }
}

}  // namespace line_test
