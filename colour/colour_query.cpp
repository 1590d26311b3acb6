/*
 * Offers colour calls to add-on modules first and gives the program's own answer when no module
 * handles them. A ColourHookCall fills one block, passes it to the hook's handlers and releases
 * the object references it recorded when it goes out of scope. The two data functions clear the
 * colour error word, try the modules through offerDataQuery and then fall back on the table's own
 * data handle.
 */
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

// Offers a data hook; true with the module's answer (a handle's reference) when it answered.
bool offerDataQuery(int16_t hook, ColourTable* table, Handle* out) {
    ColourHookCall call(hook, table, kNoColour, 0);
    // The answer is taken only when a module set handled; otherwise out stays unassigned and the
    // caller must use its own answer.
    if (!call.offer()) return false;
    *out = Handle::fromRef(uint32_t(call.block.value));
    return true;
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

// The add-on-first step.

ColourHookCall::ColourHookCall(int16_t hook, ColourTable* table, int16_t colourId, int32_t initialAnswer)
    : wanted_(countHookHandlers(hook) > 0) {
    // The table is left null here because initColourQueryBlock would take a reference without
    // recording it; pointerArgRef below records it for the destructor.
    initColourQueryBlock(&block, hook, nullptr, colourId, initialAnswer);
    block.table = pointerArgRef(table);
}

ColourHookCall::~ColourHookCall() {
    for (int i = 0; i < refCount_; ++i) ObjectRefRelease(refs_[i]);
}

// Without handlers no reference is taken, and a null pointer travels as 0.
ObjectRef ColourHookCall::pointerArgRef(const void* pointer) {
    if (!wanted_ || !pointer) return 0;
    if (refCount_ < int(sizeof refs_ / sizeof refs_[0])) refs_[refCount_++] = pointer;
    return ObjectRefOf(pointer);
}

// The index must be 0 to 7; index 2 lands at offset 20 + 2 * 4 = 28 of the block.
void ColourHookCall::pointerArg(int index, const void* pointer) { block.args[index] = int32_t(pointerArgRef(pointer)); }

bool ColourHookCall::offer() {
    if (!wanted_) return false;
    return offerColourQuery(&block);
}

ColourTable* newColourTable() { return newScratchColourTable(); }
ColourTable* apiNewColourTable() { return newColourTable(); }

int disposeColourTable(ColourTable** table) {
    deleteColourTableHolder(table);
    return 1;
}

// The handle still belongs to the table. A null table gives null with the error word left at 0.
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
    // Detached before the disposal, which would otherwise delete the data together with the table.
    // The caller's own table pointer is stale afterwards.
    table->data = nullptr;
    disposeColourTable(&table);
    return data;
}
