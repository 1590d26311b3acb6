#include "colour/colour_table.h"

#include "resources/colour_store.h"
#include "toolbox/block_store.h"
#include "toolbox/object_refs.h"

ColourTable::ColourTable() : type(fourCC("CLST")) {}

ColourTable::~ColourTable() {
    // Cells, menus and hook blocks name tables by reference: a gone table's names nothing.
    if (ObjectHasRef(this)) ObjectRefRelease(this);
    BlockStoreDispose(data);
}

void ColourList::installTable(const ColourTable* table, int32_t flag) {
    if (!table || table == table_.get()) return;
    if (flag) table_->entries = table->entries;
}

