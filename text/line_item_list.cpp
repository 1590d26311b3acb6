#include "text/line_item_list.h"

#include <algorithm>

void LineItemList::appendLine(const uint8_t* record64) {
    LineRecord line;
    std::copy_n(record64, line.size(), line.begin());
    lines.push_back(line);
}

bool LineItemList::writeLine(size_t index, uint8_t* out64) const {
    if (index >= lines.size()) return false;
    std::copy(lines[index].begin(), lines[index].end(), out64);
    return true;
}

void LineItemList::copyStateFrom(const LineItemList& other) {
    std::vector<LineRecord> kept = std::move(lines);
    *this = other;
    lines = std::move(kept);
}
