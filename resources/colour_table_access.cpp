/*
 * Gives access to a colour table's list, makes tables that own their list, and writes an edited
 * list back into a target list. A table reaches its list through its exchange pointer, which
 * points into ownedList when the table owns one, so the two are set and cleared together.
 * copyColourTable makes a list to work on, and mergeColourList compares such a list with the
 * target colour by colour. Changed colours go through replaceColourInList, which keeps the ink
 * source ids in step with the store's pool.
 */
#include "resources/colour_table_access.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "resources/colour_store.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"

ColourListExchange* colourListOf(ColourTable* table) { return table ? table->exchange : nullptr; }

ColourTableCore* colourTableCoreOf(ColourTable* table) {
    ColourListExchange* exchange = colourListOf(table);
    return exchange ? &exchange->colourTableCore() : nullptr;
}

// The ColourTable itself stays allocated here, as only its list and the caller's pointer go;
// deleteColourTableHolder is what frees a table.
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

ColourTable* newWorkingColourTable() { return newScratchColourTable(); }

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

ColourTable* copyColourTable(ColourTable* table, uint8_t link) {
    if (!table) {
        ResourceTablesHolder* holder = defaultResourceTablesHolder();
        table = holder && holder->tables() ? holder->tables()->colourTable.currentTable() : nullptr;
    }
    ColourListExchange* source = colourListOf(table);
    if (!source) return nullptr;
    auto* copy = new (std::nothrow) ColourTable;
    if (!copy) return nullptr;
    copy->ownedList = std::make_unique<ColourResourceList>(source->list());
    copy->exchange = &copy->ownedList->exchange();
    // The table recorded is the one found after the null case was settled, so a null argument with
    // link set records the application's table.
    copy->exchange->setSourceLink(link ? table : nullptr);
    // The copy's multi-ink colours use their inks as the source's do.
    copy->exchange->rebuildComponentIndex();
    return copy;
}

namespace {

// A definition's inks as (ink colour, share data), in one order whatever their source ids.
std::vector<std::pair<int16_t, std::array<uint8_t, 24>>> inksOf(const ColourDefinition& definition) {
    std::vector<std::pair<int16_t, std::array<uint8_t, 24>>> inks;
    // Id 0 ends the walk, so no ink source may bear it.
    for (int32_t id = definition.firstInkSourceId(); id != 0; id = definition.nextInkSourceId(id)) {
        InkSourceRecord r;
        definition.inkSourceRecord(id, r);
        std::array<uint8_t, 24> share;
        // A std::array compares byte by byte, which gives the pairs both the order for sorting and
        // the equality that sameColourDefinition needs.
        memcpy(share.data(), r.shareData, share.size());
        inks.emplace_back(int16_t(r.inkColourId), share);
    }
    // Inks met as (5, s) and then (2, t) come out as (2, t), (5, s), so two definitions that list
    // the same inks in a different order compare equal.
    std::sort(inks.begin(), inks.end());
    return inks;
}

std::vector<int32_t> inkSourceIdsOf(const ColourDefinition& definition) {
    std::vector<int32_t> ids;
    for (int32_t id = definition.firstInkSourceId(); id != 0; id = definition.nextInkSourceId(id)) ids.push_back(id);
    return ids;
}

}  // namespace

bool sameColourDefinition(const ColourDefinition* a, const ColourDefinition* b) {
    const auto* x = dynamic_cast<const ColourObject*>(a);
    const auto* y = dynamic_cast<const ColourObject*>(b);
    // The colour objects' own comparison leaves a multi-ink colour's inks out.
    return x && y && a->colourDefinitionType() == b->colourDefinitionType() && x->isEqual(*y) &&
           inksOf(*a) == inksOf(*b);
}

int32_t replaceColourInList(ColourResourceList& list, ColourResource& entry, ColourDefinition& change) {
    ColourStore& store = list.store();
    const bool multiInk = change.colourDefinitionType() == ColourDefinitionType::multiInk;
    // Gathered before the replacement, because afterwards the entry no longer holds the definition
    // that lists them.
    const std::vector<int32_t> oldIds = entry.definition ? inkSourceIdsOf(*entry.definition) : std::vector<int32_t>{};
    const std::vector<int32_t> newIds = multiInk ? store.renumberInkSources(change) : std::vector<int32_t>{};
    const int32_t result = list.exchange().replaceColourDefinition(entry, change, 1);
    // Exactly one set goes back to the pool. If the entry held 3 and 4 and the change drew 7 and
    // 8, success releases 3 and 4, and a refusal releases 7 and 8 while the entry keeps its own.
    for (int32_t released : result == kResourceDone ? oldIds : newIds) store.inkSourceIdPool.release(released);
    return result;
}

// Works in the order removals, then additions and replacements, then settings. With colours 1, 2,
// 3 in the target and 2, 3, 5 in the working list, 1 is removed, 2 and 3 are compared and replaced
// if they differ, and 5 is added.
int32_t mergeColourList(ColourResourceList& target, const ColourResourceList& working) {
    if (&target == &working) return 0;
    ColourStore& store = target.store();
    ColourListExchange& exchange = target.exchange();
    // The ids are collected first because removing a colour while walking the map could invalidate
    // the iterator.
    std::vector<int16_t> gone;
    for (const auto& [id, colour] : store.colours)
        if (!working.store().colours.count(id)) gone.push_back(int16_t(id));
    for (int16_t id : gone)
        if (!exchange.removeColour(id)) return kApiLocked;
    int32_t answer = 0;
    for (const auto& [id, colour] : working.store().colours) {
        // A working colour without a definition changes nothing, but its id still protects the
        // target's colour from removal above.
        if (!colour->definition) continue;
        ColourResource* mine = store.colourById(int32_t(id));
        if (!mine) {
            const int32_t added = target.addResource(*colour, int32_t(id), nullptr);
            if (added != kResourceDone) return added;
            continue;
        }
        // Skipping equal colours spares the target needless notifications and new ink source ids.
        if (sameColourDefinition(mine->definition.get(), colour->definition.get())) continue;
        // replaceColourInList renumbers the ink sources of the change it is given, so it gets a
        // copy and the working list stays as it is.
        std::unique_ptr<ColourDefinition> change = colour->definition->copyColourDefinition();
        const int32_t result = replaceColourInList(target, *mine, *change);
        if (result != kResourceDone) {
            answer = result;
            // Leaves the loop without returning, so the component index is still rebuilt for the
            // colours already replaced.
            break;
        }
    }
    store.tableValue = working.store().tableValue;
    store.tableFlag = working.store().tableFlag;
    store.colourTableCore = working.store().colourTableCore;
    store.traps.assignTrapStore(working.store().traps);
    exchange.componentIndex().clearComponentIndex();
    exchange.rebuildComponentIndex();
    return answer;
}
