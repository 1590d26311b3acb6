/*
 * Ties the components of ink-based colour models to ink colours in a colour table, checks and
 * mends such tables, and marks the colours that an output needs. Nearly everything rests on
 * colourOfLibraryByIndex, which looks up the ink colour of a model's component and, when bit 0 of
 * its flags is set, makes it. refreshLibraryColours first runs checkColourTable with mending on,
 * then renews the stored values and adds absent inks through that lookup. The marking functions
 * work on the current table and write into a usage table that the caller passes in. Colour objects
 * are changed by editing a copy and handing it to replaceColourDefinition, not in place.
 */
#include "colour/ink_colours.h"

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "colour/colour_list.h"
#include "colour/colour_list_records.h"
#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/colour_query.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_usage.h"
#include "colour/colour_value_text.h"
#include "colour/multi_ink_colours.h"
#include "colour/output_colours.h"
#include "colour/output_item_colours.h"
#include "modules/hook_bus.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"

namespace {

// The halftone screen of a component's message-404 answer.
uint8_t screenOf(int32_t answer) { return answer <= 0 ? 1 : answer == 1 ? 2 : answer == 2 ? 3 : 4; }

// Message 406 of the six-colour model: the Lab value of an ink, or false.
bool labOfSixColourInk(int32_t index, uint16_t* lab) {
    ColourModelCall call;
    if (!prepareColourModelCall(&call, 406, kSixColourModel, nullptr)) return false;
    call.args[0] = uint32_t(index);
    call.args[1] = colourCallRef(lab);
    sendColourModelCall(&call);
    // A zero result means that no Lab value was given, and the caller then leaves the ink without
    // a reference value.
    return call.result != 0;
}

}  // namespace

// Answers the id of the ink colour that stands for component index of model; a null table means
// the current one. A hook may answer first, and its value is returned as it is. Otherwise the
// first ink colour wins whose first value is in this model and whose value text message 402 turns
// back into index. If none is found the answer is kNoColour, or a new colour when bit 0 of flags
// is set.
int16_t colourOfLibraryByIndex(ColourTable* table, uint32_t model, int32_t index, uint32_t flags) {
    if (!table) table = currentColourTable();
    if (!table) return kNoColour;
    ColourHookCall call(kHookColourOfLibraryByIndex, table, kNoColour, kNoColour);
    call.arg(0, int32_t(model));
    call.arg(1, index);
    if (call.offer()) return int16_t(call.block.value);
    // A model that answers 0 to message 400 has no inks to look for, so the error word is set and
    // the table is not searched.
    if (!callColourModel400(model)) {
        colourErrorWord() = kColourErrorNoModel;
        return kNoColour;
    }
    char value[kColourValueTextBytes] = {};
    ColourListExchange* list = colourListOf(table);
    for (ColourCursor at = list->newCursorAtFirst(); !at.isEmpty(); at.next()) {
        const auto* colour = dynamic_cast<const OrdinaryColour*>(at.definition());
        if (!colour || !(colour->flags() & kColourFlagInk)) continue;
        int32_t which = kColourValueFirst;
        uint32_t own = 0;
        colour->getValue(&which, &own, value);
        // The model is compared first, so message 402 is only asked about a text written in that
        // model's own form.
        if (own == model && callColourModel402(model, value) == index) return int16_t(at.id());
    }
    // Callers that only want to know whether the ink exists pass 0 and leave the table unchanged.
    if (!(flags & 1)) return kNoColour;

    int16_t id = kNoColour;
    addColourObject(table, 0, &id);
    if (id < 0) return id;
    ColourResource* entry = colourEntryOf(table, id);
    auto* made = dynamic_cast<OrdinaryColour*>(entry ? entry->definition.get() : nullptr);
    if (!made) return id;
    // The new colour is filled in on a copy; the table's own object stays as addColourObject made
    // it until replaceColourDefinition below.
    OrdinaryColour ink(*made);
    ink.setFlags(kInkColourFlags);
    // Message 401 goes from index to value text, the reverse of message 402 above, so a later
    // lookup finds this colour by the same index.
    callColourModel401(model, index, value);
    int32_t which = kColourValueFirst;
    ink.setValue(&which, &model, value);
    uint16_t lab[kMaxColourComponents] = {};
    // Only inks of the six-colour model also get a Lab value, stored as the reference value beside
    // the first value. If the model gives none, the ink is still made.
    if (model == kSixColourModel && labOfSixColourInk(index, lab)) {
        char labValue[kColourValueTextBytes] = {};
        callColourModel301(kLabModel, lab, labValue);
        which = kColourValueReference;
        uint32_t labModel = kLabModel;
        ink.setValue(&which, &labModel, labValue);
    }
    const int32_t screen = callColourModel404(model, index);
    if (screen >= 0) {
        uint8_t halftone[24];
        ink.halftone(halftone);
        uint32_t first;
        memcpy(&first, halftone, 4);
        // Only the low three bits, the screen number, change; the rest of the first word is kept.
        // With a word of 0x2D and an answer of 2, 0x2D becomes 0x28 and then 0x2B, screen 3. A
        // negative answer leaves the halftone alone.
        first = (first & ~7u) | screenOf(screen);
        memcpy(halftone, &first, 4);
        ink.setHalftone(halftone);
    }
    list->replaceColourDefinition(*entry, ink, 1);
    return id;
}

// Turns one of the four process colour ids into the id of the CMYK ink colour at the same position
// in kProcessColours; other ids come back unchanged, even without a table. It passes flags 0, so a
// missing ink gives kNoColour and is not made.
int16_t resolveProcessColourId(ColourTable* table, int16_t colourId) {
    int32_t component = -1;
    for (int i = 0; i < 4; ++i)
        if (kProcessColours[i] == colourId) component = i;
    if (component < 0) return colourId;
    if (!table) table = currentColourTable();
    if (!table) return kNoColour;
    return colourOfLibraryByIndex(table, kCmykModel, component, 0);
}

namespace {

// One run of the table check. Each check method answers 0 or the code of the first problem it
// cannot pass over. mend decides whether wrong flags and values are repaired or reported; the
// refiling of names and separateProcessColours do not consult it. mended records that a repair was
// stored.
struct TableCheck {
    ColourTable* table;
    ColourListExchange* list;
    bool mend;
    bool mended = false;

    // Replaces the colour's object by the mended copy.
    void store(int16_t id, const ColourObject& copy) {
        if (ColourResource* entry = list->colourById(id)) list->replaceColourDefinition(*entry, copy, 0);
        mended = true;
    }

    // The name walk: repeated ids, the name order, the count.
    uint32_t checkNames() {
        // The set stops a chain that runs back into itself, and the loop bound stops one that is
        // too long. With a colour count of 3, a fourth distinct id raises walked to 4, the loop
        // ends, and 4 against 3 gives kTableCheckCount.
        std::set<int16_t> seen;
        std::vector<std::pair<std::string, int16_t>> misplaced;
        std::string previous;
        int32_t walked = 0;
        for (int16_t id = firstColourId(table, kWalkAny); id >= 0 && walked <= list->colourCount();
             id = nextColourId(table, kWalkAny, id)) {
            if (!seen.insert(id).second) return kTableCheckRepeatedId;
            ++walked;
            const ColourObject* object = colourObjectOf(table, id);
            char name[256] = {};
            if (object) object->name(name);
            if (walked > 1 && strcmp(name, previous.c_str()) < 0)
                misplaced.emplace_back(name, id);
            previous = name;
        }
        // Refiling waits until the walk is over, because moving index entries during it would
        // change the order being walked.
        for (const auto& [name, id] : misplaced) {
            list->removeNameIndexEntry(id);
            list->addNameIndexEntry(name, id);
        }
        return walked == list->colourCount() ? 0u : uint32_t{kTableCheckCount};
    }

    // Follows the ink source chain of every multi-ink colour until id 0. Each source must name a
    // colour that exists in the table, and the number of sources met must equal the colour's own
    // count.
    uint32_t checkComponents() {
        for (ColourCursor at = list->newCursorAtFirst(); !at.isEmpty(); at.next()) {
            const auto* mix = dynamic_cast<const MultiInkColour*>(at.definition());
            if (!mix) continue;
            int32_t walked = 0;
            for (int32_t id = mix->firstInkSourceId(); id; id = mix->nextComponentId(id), ++walked) {
                InkSourceRecord r;
                mix->getComponent(id, &r);
                if (!colourIdExists(table, r.inkColourId)) return kTableCheckMissingInk;
            }
            if (walked != mix->inkSourceCount()) return kTableCheckComponentCount;
        }
        return 0;
    }

    // A multi-ink colour must have the spot flag set and bit 2, bit 3 and the ink flag clear.
    // Mending forces exactly this pattern and keeps the other flags.
    uint32_t checkMultiInk(int16_t id, const MultiInkColour& mix) {
        const uint32_t f = mix.flags();
        if ((f & kColourFlagSpot) && !(f & (kColourFlagBit2 | kColourFlagBit3 | kColourFlagInk))) return 0;
        if (!mend) return kTableCheckMultiInkFlags;
        MultiInkColour copy(mix);
        copy.setFlags((f | kColourFlagSpot) & ~(kColourFlagBit2 | kColourFlagBit3 | kColourFlagInk));
        store(id, copy);
        return 0;
    }

    // Checks the first value, then the second, then the ink rules. The order matters: a mended
    // first value goes into first and firstModel too, so the tests further down judge the repaired
    // colour and not the one that was read.
    uint32_t checkModelColour(int16_t id, const OrdinaryColour& colour) {
        char first[kColourValueTextBytes] = {}, second[kColourValueTextBytes] = {};
        uint32_t firstModel = 0, secondModel = 0;
        int32_t which = kColourValueFirst;
        colour.getValue(&which, &firstModel, first);
        which = kColourValueSecond;
        colour.getValue(&which, &secondModel, second);
        OrdinaryColour copy(colour);
        bool changed = false;
        if (!firstModel) {
            if (!mend) return kTableCheckNoFirstModel;
            // A colour without a first model becomes white in RGB, all three components at 0xFFFF.
            // Message 301 writes the text straight into first, which the empty-text test below
            // needs.
            const uint16_t white[3] = {0xFFFF, 0xFFFF, 0xFFFF};
            uint32_t rgb = kRgbModel;
            callColourModel301(kRgbModel, white, first);
            which = kColourValueFirst;
            copy.setValue(&which, &rgb, first);
            firstModel = kRgbModel;
            changed = true;
        }
        // An empty text with model 0 is the normal sign of no second value and passes; only a text
        // without a model is an error, and mending clears it.
        if (second[0] && !secondModel) {
            if (!mend) return kTableCheckSecondValue;
            which = kColourValueSecond;
            uint32_t none = 0;
            copy.setValue(&which, &none, "");
            changed = true;
        }
        if (changed) store(id, copy);
        if (!firstModel || !first[0]) return kTableCheckNoFirstValue;
        // By now store may have replaced the table's object, so flags are read from copy and no
        // longer from colour.
        if (copy.flags() & kColourFlagInk) {
            if (copy.flags() & kColourFlagSpot) {
                if (!mend) return kTableCheckInkSpot;
                copy.setFlags(copy.flags() & ~kColourFlagSpot);
                store(id, copy);
            }
            // A model that findColourModel does not find is let through, as it cannot be asked.
            // One that is found must have inks and must recognise the value as one of them.
            if (findColourModel(firstModel) >= 0 &&
                (!callColourModel400(firstModel) || callColourModel402(firstModel, first) < 0))
                return kTableCheckInkModel;
        }
        return 0;
    }

    uint32_t checkColours() {
        // The ids are gathered first because the checks may replace definitions, and no cursor
        // should be open on the list while that happens.
        std::vector<int16_t> ids;
        for (ColourCursor at = list->newCursorAtFirst(); !at.isEmpty(); at.next()) ids.push_back(int16_t(at.id()));
        for (int16_t id : ids) {
            const ColourObject* object = colourObjectOf(table, id);
            uint32_t code = 0;
            if (const auto* mix = dynamic_cast<const MultiInkColour*>(object)) {
                int32_t which = kColourValueFirst;
                uint32_t model = 0;
                if (!mix->getValue(&which, &model, nullptr)) mended = mended || mend;
                code = checkMultiInk(id, *mix);
            } else if (const auto* colour = dynamic_cast<const OrdinaryColour*>(object)) {
                code = checkModelColour(id, *colour);
            }
            if (code) return code;
        }
        return 0;
    }

    // Process colours that became ink colours turn back into process colours; the multi-ink
    // colours that used them take the ink colour of their component instead.
    void separateProcessColours() {
        for (int i = 0; i < 4; ++i) {
            const int16_t id = kProcessColours[i];
            if (!colourHasProperty(table, id, 107)) continue;
            ColourResource* entry = list->colourById(id);
            auto* colour = dynamic_cast<OrdinaryColour*>(entry ? entry->definition.get() : nullptr);
            if (!colour) continue;
            OrdinaryColour copy(*colour);
            const uint32_t ink = 107, spot = 1;
            const int32_t off = 0;
            copy.setProperty(&ink, &off);
            copy.setProperty(&spot, &off);
            // The process colour gets its own component in full and the others at zero: for i = 1
            // the values are 0, 0xFFFF, 0, 0.
            uint16_t c[4] = {};
            c[i] = 0xFFFF;
            char value[kColourValueTextBytes] = {};
            callColourModel301(kCmykModel, c, value);
            int32_t which = kColourValueFirst;
            uint32_t cmyk = kCmykModel;
            copy.setValue(&which, &cmyk, value);
            // This replacement must come before the lookup on the next line. While the process
            // colour still counted as an ink, the lookup could answer that same colour, and the
            // components would be pointed back at it.
            list->replaceColourDefinition(*entry, copy, 1);
            const int16_t inkColour = colourOfLibraryByIndex(table, kCmykModel, i, 1);
            if (inkColour < 0) continue;
            for (int32_t component = firstComponentUsingInk(table, id); component;) {
                // The next component is fetched before this one changes, since a component with a
                // new inkColourId no longer belongs to the walk of those using id.
                const int32_t next = nextComponentUsingInk(table, component);
                InkSourceRecord r;
                if (componentById(table, component, &r)) {
                    r.inkColourId = inkColour;
                    setComponent(table, component, &r);
                }
                component = next;
            }
        }
    }
};

}  // namespace

// Answers 0 for a table in order, otherwise the first problem code, with kTableCheckMended added
// when a repair was stored. Bit 0 of flags asks for mending. A hook may answer in its place, even
// for a null table. A table without any colours fails with kTableCheckCount.
uint32_t checkColourTable(ColourTable* table, uint32_t flags) {
    if (!table) table = currentColourTable();
    ColourHookCall call(kHookCheckColourTable, table, kNoColour, table ? 0 : 1);
    if (call.offer()) return uint32_t(call.block.value);
    ColourListExchange* list = colourListOf(table);
    // Only a table that keeps its colours in a colour list can be checked.
    if (!list) return kTableCheckNoTable;
    if (countColours(table, 0x10) == 0) return kTableCheckCount;
    TableCheck check{table, list, (flags & 1) != 0};
    uint32_t code = check.checkNames();
    if (!code) code = check.checkComponents();
    if (!code) code = check.checkColours();
    // Process colours are separated only after all checks pass, because this step follows
    // component chains and relies on the ids in them.
    if (!code) check.separateProcessColours();
    return code | (check.mended ? uint32_t{kTableCheckMended} : 0u);
}

// Brings a table up to date with the registered models and answers 1, or 0 when it has no colour
// list or fails its check.
int32_t refreshLibraryColours(ColourTable* table) {
    if (!colourListOf(table)) return 0;
    // Only the low 16 bits count as failure, so a flag above them does not stop the refresh.
    if (checkColourTable(table, 1) & 0xFFFF) return 0;
    for (int16_t id = firstColourId(table, kWalkAllowInk); id >= 0;
         id = nextColourId(table, kWalkAllowInk, id)) {
        if (colourKind(table, id) != 1) continue;
        for (int32_t which : {kColourValueFirst, kColourValueSecond}) {
            uint32_t model = 0;
            char value[kColourValueTextBytes] = {}, renewed[kColourValueTextBytes] = {};
            getColourValue(table, id, which, &model, value);
            // The stored text is replaced only when message 17 reports a renewed one. A colour
            // without a second value has model 0 here and is passed over.
            if (model && isColourModelRegistered(model) && callColourModel17(model, value, renewed))
                setColourValue(table, id, which, model, renewed);
        }
    }
    for (uint32_t model = firstColourModel(); model; model = nextColourModel(model)) {
        // The ink of component 0 stands for the whole set: if it is present the model is skipped.
        // Otherwise every component is asked for with bit 0 set, which finds inks that already
        // exist and makes the rest.
        if (!callColourModel400(model) || colourOfLibraryByIndex(table, model, 0, 0) >= 0) continue;
        const int32_t n = callColourModel(model);
        for (int32_t i = 0; i < n; ++i) colourOfLibraryByIndex(table, model, i, 1);
    }
    // Lists of the older form had their ink colours' settings marked unset when they were
    // read (colour_list.h); the list value is the ink colours' flag word.
    colourListOf(table)->setListValue(kInkColourFlags);
    return 1;
}

// The block passed to the handlers of the colour-used hook. Four 32-bit fields take bytes 0 to 15,
// and the id and its padding bring the total to the 20 bytes declared below. A handler reports use
// by setting answer to a non-zero value.
#define COLOUR_USED_BLOCK_FIELDS(FIELD) \
    FIELD(hook, 0, int32_t, swap)       \
    FIELD(zero4, 4, int32_t, swap)      \
    FIELD(answer, 8, int32_t, swap)     \
    FIELD(zero12, 12, int32_t, swap)    \
    FIELD(colourId, 16, int16_t, swap)  \
    FIELD(padding, 18, int16_t, swap)
GALLEY_RECORD(ColourUsedBlock, 20, COLOUR_USED_BLOCK_FIELDS)

int32_t markColoursUsedByModules(Handle usage) {
    ColourTable* table = currentColourTable();
    if (!table || countHookHandlers(kHookColourUsedByModule) <= 0) return 0;
    for (int16_t id = firstColourId(table, 0); id >= 0; id = nextColourId(table, 0, id)) {
        // Colours already in the usage table need no question, so the handlers are called only for
        // the undecided ones.
        if (handleTableEntry(usage, id)) continue;
        // A fresh zeroed block for each colour keeps one colour's answer from counting for the
        // next.
        ColourUsedBlock block{};
        block.hook = kHookColourUsedByModule;
        block.colourId = id;
        callHookHandlers(kHookAllModules, kHookColourUsedByModule, &block, 0, nullptr);
        if (block.answer) markColourUsage(usage, id, kUsedForOutput);
    }
    return 0;
}

namespace {

bool bit(uint32_t word, int n) { return (word >> n) & 1; }

}  // namespace

// Marks the colours behind the plates that a record asks for, then the colours it lists by id.
// Answers 12 if a marking failed and 0 otherwise, also for a null record. A failure does not stop
// the remaining marks.
int32_t markPlateColours(uint32_t model, const OutputPlateRecord* record, ColourUsageTable usage) {
    if (!record) return 0;
    const uint32_t f = record->plateFlags;
    bool failed = false;
    auto mark = [&](int16_t id) { failed |= markColourUsage(usage, id, kUsedForOutput) != 0; };
    // Other models also take this branch when no separations are written, and then mark the
    // process colours 5, 6, 7 and 1 instead of their own inks.
    if (model == kCmykModel || !outputWritesSeparations()) {
        // Bit 5 asks for all process plates unless bit 16 holds it back; bit 17 always does.
        const bool all = (bit(f, 5) && !bit(f, 16)) || bit(f, 17);
        // For example, flags 0x20 mark all four colours, 0x10020 mark none because bit 16 cancels
        // bit 5, and 0x10 mark only colour 1.
        if (bit(f, 0) || all || bit(f, 7)) mark(5);
        if (bit(f, 1) || all || bit(f, 8)) mark(6);
        if (bit(f, 2) || all || bit(f, 9)) mark(7);
        if (bit(f, 3) || all || bit(f, 10) || bit(f, 4) || bit(f, 6)) mark(1);
    } else if (callColourModel400(model)) {
        // Here bit 7 + i stands for component i, so bits 7 to 14 hold at most eight components.
        // With bit 5 set, a model of six components fills bits 7 to 12; with bit 4 set, a black at
        // index 3 adds bit 10.
        uint32_t plates = f & 0xFFFF;
        if (bit(f, 5))
            for (int32_t i = 0, n = callColourModel(model); i < n && 7 + i <= 14; ++i) plates |= 1u << (7 + i);
        if (bit(f, 4)) {
            const int32_t black = callColourModel403(model);
            if (black >= 0 && 7 + black <= 14) plates |= 1u << (7 + black);
        }
        for (int32_t i = 0; i <= 14 - 7; ++i) {
            if (!bit(plates, 7 + i)) continue;
            // A component without an ink colour in the table has nothing to mark.
            const int16_t ink = colourOfLibraryByIndex(nullptr, model, i, 0);
            if (ink >= 0) mark(ink);
        }
    }
    if (record->colourIds && HandleIsValid(record->colourIds)) {
        // The handle holds packed 16-bit ids; an odd last byte is ignored, so 7 bytes give 3 ids.
        const int32_t count = HandleSize(record->colourIds) / 2;
        for (int32_t i = 0; i < count; ++i) {
            int16_t id = 0;
            memcpy(&id, *record->colourIds + 2 * i, 2);
            const int16_t error = markColourUsage(usage, id, kUsedForOutput);
            // For listed ids an answer of -50 is passed over, while the plate marks above count
            // any non-zero answer as a failure.
            if (error != 0 && error != -50) failed = true;
        }
    }
    return failed ? 12 : 0;
}
