#include "colour/colour_table.h"

void ColourList::installTable(const ColourTable* table, int32_t flag) {
    if (!table || table == table_.get()) return;
    if (flag) table_->entries = table->entries;
}

void refreshLibraryColours(ColourTable*) {}
