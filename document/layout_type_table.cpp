#include "document/layout_type_table.h"

std::vector<LayoutTypeRecord>& presetTable() {
    static std::vector<LayoutTypeRecord> table;
    return table;
}

const LayoutTypeRecord* layoutTypeRecord(FourCharCode typeId) {
    for (const LayoutTypeRecord& r : presetTable())
        if (r.typeId == typeId) return &r;
    return nullptr;
}
