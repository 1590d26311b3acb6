// What the tests and benchmarks of typing into a composed chain share: the box an edit is
// composed from. The box that shows the edited position, or the box before it when the
// position lies in the box's first line (its words may go back there).
#pragma once

#include <cstdint>

#include "items/text_box_item.h"
#include "text/line_item_list.h"

inline TextBoxItem* chainBoxForEdit(TextBoxItem* first, int32_t position) {
    TextBoxItem* box = first;
    while (box) {
        TextBoxItem* next = asTextBox(box->nextBox);
        if (!next || next->lines.lineCount() == 0 || next->lines.textStart() > position) break;
        box = next;
    }
    if (!box) return first;
    const LineRecord* line = box->lines.line(0);
    TextBoxItem* before = asTextBox(box->previousBox);
    if (before && line && position <= box->lines.textStart() + line->position + line->length) return before;
    return box;
}
