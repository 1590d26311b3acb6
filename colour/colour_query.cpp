#include "colour/colour_query.h"

#include <cstring>

#include "colour/colour_list.h"
#include "colour/colour_table.h"
#include "colour/colour_value_text.h"
#include "document/current_document.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "modules/hook_bus.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/resource_tables.h"

namespace {

constexpr int16_t kNoTableData = 22;
constexpr int16_t kNoListData = 29;

// Offers hook 172 for a walk step; true with the module's id in out when it answered.
bool offerIdQuery(ColourTable* table, int16_t colourId, uint32_t flag, int16_t* out) {
    if (countHookHandlers(kHookColourIds) <= 0) return false;
    ColourQueryBlock block;
    initColourQueryBlock(&block, kHookColourIds, table, colourId, kNoColour);
    block.args[0] = int32_t(flag);
    block.args[1] = 1;
    const bool handled = offerColourQuery(&block);
    ObjectRefRelease(table);
    if (handled) *out = int16_t(block.value);
    return handled;
}

// Offers a data hook; true with the module's answer (a handle's reference) when it answered.
bool offerDataQuery(int16_t hook, ColourTable* table, Handle* out) {
    if (countHookHandlers(hook) <= 0) return false;
    ColourQueryBlock block;
    initColourQueryBlock(&block, hook, table, kNoColour, 0);
    const bool handled = offerColourQuery(&block);
    ObjectRefRelease(table);
    if (handled) *out = Handle::fromRef(uint32_t(block.value));
    return handled;
}

}  // namespace

int initColourQueryBlock(ColourQueryBlock* block, int32_t hook, ColourTable* table, int16_t colourId, int32_t value) {
    *block = ColourQueryBlock{};
    block->hook = hook;
    block->table = table ? ObjectRefOf(table) : 0;
    block->colourId = colourId;
    block->value = value;
    return 1;
}

int offerColourQuery(ColourQueryBlock* block) {
    callHookHandlers(kHookAllModules, int16_t(block->hook), block, 0, nullptr);
    return block->handled != 0;
}

ColourTable* currentOrApplicationColourTable() {
    colourErrorWord() = 0;
    DocumentRecord* document = currentDocument();
    if (document && document->model) return document->model->colourTable;
    ResourceTablesHolder* holder = defaultResourceTablesHolder();
    return holder && holder->tables() ? holder->tables()->colourTable.currentTable() : nullptr;
}

ColourTable* newColourTable() { return newScratchColourTable(); }

int disposeColourTable(ColourTable** table) {
    deleteColourTableHolder(table);
    return 1;
}

int16_t firstColourId(ColourTable* table, uint32_t flag) { return nextColourId(table, flag, kNoColour); }

int16_t nextColourId(ColourTable* table, uint32_t flag, int16_t previous) {
    if (!table) table = currentOrApplicationColourTable();
    if (!table) return kNoColour;
    int16_t answer = kNoColour;
    if (offerIdQuery(table, previous, flag, &answer)) return answer;
    ColourListExchange* list = colourListOf(table);
    return list ? list->nextFilteredId(previous, flag, true) : kNoColour;
}

Handle colourListData(ColourTable* table) {
    colourErrorWord() = 0;
    Handle answer;
    if (offerDataQuery(kHookColourListData, table, &answer)) return answer;
    return table ? table->data : nullptr;
}

Handle takeColourListData(ColourTable* table) {
    colourErrorWord() = 0;
    Handle answer;
    if (offerDataQuery(kHookTakeColourListData, table, &answer)) return answer;
    if (!table) {
        colourErrorWord() = kNoTableData;
        return nullptr;
    }
    if (!table->data) {
        colourErrorWord() = kNoListData;
        return nullptr;
    }
    Handle data = table->data;
    table->data = nullptr;
    disposeColourTable(&table);
    return data;
}
