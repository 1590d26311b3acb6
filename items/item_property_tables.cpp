#include "items/item_property_tables.h"

#include "items/item_object.h"

std::vector<ItemPropertyRecord>* itemPropertyTable = nullptr;
std::vector<TextBoxPropertyRecord>* textBoxPropertyTable = nullptr;

namespace {
template <class Record>
const Record* recordAt(const std::vector<Record>* table, int32_t index) {
    if (!table || index < 0 || static_cast<size_t>(index) >= table->size()) return nullptr;
    return &(*table)[static_cast<size_t>(index)];
}
}  // namespace

const ItemPropertyRecord* itemPropertyRecord(int32_t index) { return recordAt(itemPropertyTable, index); }
const TextBoxPropertyRecord* textBoxPropertyRecord(int32_t index) { return recordAt(textBoxPropertyTable, index); }

bool itemStaysBehind(const ItemObject* item) {
    const ItemPropertyRecord* r = item ? itemPropertyRecord(item->propertyIndex) : nullptr;
    return r && (r->firstWord & kPropertyStaysBehindBits) == kPropertyStaysBehindBits;
}

bool hasItemPropertyFlag(const ItemObject* item) {
    const ItemPropertyRecord* r = item ? itemPropertyRecord(item->propertyIndex) : nullptr;
    return r && (r->flagByte & 0x80);
}
