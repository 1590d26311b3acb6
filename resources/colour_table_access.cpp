#include "resources/colour_table_access.h"

#include <new>

#include "resources/colour_store.h"

ColourListExchange* colourListOf(ColourTable* table) { return table ? table->exchange : nullptr; }

ColourTableCore* colourTableCoreOf(ColourTable* table) {
    ColourListExchange* exchange = colourListOf(table);
    return exchange ? &exchange->colourTableCore() : nullptr;
}

void releaseColourExchange(ColourTable** location) {
    if (!location || !*location) return;
    ColourTable* table = *location;
    // Only a list the table owns may go; the word is cleared so that nothing uses it again.
    if (table->ownedList) {
        table->ownedList.reset();
        table->exchange = nullptr;
    }
    *location = nullptr;
}

ColourTable* newScratchColourTable() {
    auto* table = new (std::nothrow) ColourTable;
    if (!table) return nullptr;
    table->ownedList = std::make_unique<ColourResourceList>();
    table->exchange = &table->ownedList->exchange();
    return table;
}

void deleteColourTableHolder(ColourTable** variable) {
    if (!variable || !*variable) return;
    delete *variable;
    *variable = nullptr;
}

std::unique_ptr<ColourObject> newColourObject(const int32_t* kind) {
    if (!kind) return nullptr;
    if (*kind == 0) return std::make_unique<OrdinaryColour>();
    if (*kind == 1) return std::make_unique<MultiInkColour>();
    return nullptr;
}
