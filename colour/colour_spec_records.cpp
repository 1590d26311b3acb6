/*
 * Turns colour records, a fixed part followed by a zero-terminated name, into colours of a colour
 * table. A single record can redefine a colour or add one, and a whole list can fill a scratch
 * table; these paths meet in one routine that builds a new ordinary colour, swaps it in for the
 * old definition and then sets name and value by id. Two further entries work on the table itself:
 * one changes a colour between ordinary and multi-ink, the other brings colours with library names
 * into line with their library. Where a null table is accepted it means the current one, and
 * failures of lookup or kind go into the shared colour error word.
 */
#include "colour/colour_spec_records.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <algorithm>
#include <string>
#include <vector>

#include "colour/colour_books.h"
#include "colour/colour_list_records.h"
#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/colour_query.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "colour/ink_colours.h"
#include "colour/library_colour_names.h"
#include "colour/multi_ink_colours.h"
#include "colour/output_colours.h"
#include "colour/standard_colours.h"
#include "colour/working_colour_tables.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/api_error.h"

namespace {

// Colour state bits (the flag word): process colour, and the standard colours' mark.
constexpr uint32_t kStateProcess = 0x2;
constexpr uint32_t kStateStandard = 0x100;
// The five state bits that a record's flag bytes supply; the other bits come from the existing
// colour.
constexpr uint32_t kRecordStateBits = 0x1F;
// The second flag word's mark of a value kept in Lab.
constexpr uint32_t kMarkLabValue = 0x100;

// The result can still be null when there is no current table, so callers test it.
ColourTable* orCurrent(ColourTable* table) { return table ? table : currentColourTable(); }

// Ids 0 and 8 are standard colours but not process inks; 1 and 5 to 7 are both.
bool isStandardColour(int16_t id) { return id == 0 || id == 1 || (id >= 5 && id <= 8); }
bool isProcessInk(int16_t id) { return id == 1 || (id >= 5 && id <= 7); }

// Takes every component that uses the colour as an ink out of the multi-ink colours.
void removeUsesAsInk(ColourTable* table, int16_t colourId) {
    // A limit against looping for ever if a removal reports success but the ink is still found: a
    // count of 10 allows 704 rounds.
    const int32_t bound = countColours(table, 0x10) * 64 + 64;
    for (int32_t i = 0; i < bound; ++i) {
        const int32_t component = firstComponentUsingInk(table, colourId);
        if (component == 0 || removeComponent(table, component) != 0) break;
    }
}

// The library model a selector stands for: a model of colour libraries (it answers 700)
// whose code is the selector's library, or whose answer to 701 is the selector; 0 when none.
uint32_t libraryOfSelector(uint8_t selector) {
    // Selector 5 looks up index 2, Dic0. A selector outside 3 to 10 has no wanted code and can
    // match through the model's own answer to 701 alone.
    static constexpr uint32_t kLibraries[] = {
        fourCC("PnCo"), fourCC("Toy0"), fourCC("Dic0"), fourCC("Tru0"),
        fourCC("Foc0"), fourCC("PnPr"), fourCC("PnPS"), fourCC("PnUn"),
    };  // selectors 3 to 10
    const uint32_t wanted = selector >= 3 && selector <= 10 ? kLibraries[selector - 3] : 0;
    // The first match in registry order wins, whether it came by code or by the answer to 701.
    for (uint32_t code = firstColourModel(); code != 0; code = nextColourModel(code)) {
        if (!callColourModel700(code)) continue;
        if ((wanted && code == wanted) || callColourModel701(code) == selector) return code;
    }
    return 0;
}

// The record's value: its model and value text; true when the value is kept in Lab.
bool valueOfRecord(const ColourSpecRecord& record, int16_t colourId, uint32_t* model, char* value) {
    uint16_t components[4];
    auto put = [&](uint32_t m, const uint16_t* from, size_t n) {
        std::memcpy(components, from, n * sizeof(uint16_t));
        *model = m;
        callColourModel301(m, components, value);
    };
    // The process inks are read from the CMYK fields whatever selector the record names.
    const uint8_t selector = isProcessInk(colourId) ? 2 : record.selector;
    switch (selector) {
    case 0: put(kHsbModel, record.hsb, 3); return false;
    case 1: put(kRgbModel, record.rgb, 3); return false;
    case 2: put(kCmykModel, record.cmyk, 4); return false;
    default: break;
    }
    if (selector != 15) {
        // A library that cannot give a value for this record does not end the search; the CMYK
        // fields are used in its place.
        if (const uint32_t library = libraryOfSelector(selector); library && callColourModel703(library, &record, value)) {
            *model = library;
            return false;
        }
    }
    if (selector == 15 && record.legacyFlag == 2) {
        put(kLabModel, record.lab, 3);
        return true;
    }
    // Also reached by selector 15 without legacy flag 2, and by selectors that no registered model
    // claims.
    put(kCmykModel, record.cmyk, 4);
    return false;
}

// The record's name within its bytes (a list record), or up to its zero.
std::string nameOf(const ColourSpecRecord& record, size_t limit) {
    const char* name = reinterpret_cast<const char*>(&record) + kColourSpecRecordBytes;
    return std::string(name, strnlen(name, limit));
}

// Precondition: the id exists in the table and the name bytes after the fixed part can be read up
// to nameLimit or an earlier zero. The existing object is read for flags, name and marks before
// the swap and not used after it.
bool defineFromRecord(ColourTable* table, int16_t colourId, const ColourSpecRecord& record, size_t nameLimit) {
    ColourResource* entry = colourEntryOf(table, colourId);
    auto* object = entry ? dynamic_cast<ColourObject*>(entry->definition.get()) : nullptr;
    if (!object) {
        colourErrorWord() = kColourErrorNoColour;
        return false;
    }
    // The record's second flag byte becomes state bit 0x2, the process bit. A colour about to gain
    // that bit is first taken out of the multi-ink colours that use it as an ink.
    if (!(object->flags() & kStateProcess) && record.flagBits[1]) removeUsesAsInk(table, colourId);

    // A record defines a colour in a model: a multi-ink colour becomes one.
    OrdinaryColour changed;
    // For a multi-ink colour the cast gives null, so the new definition starts from the defaults
    // and takes over just name, flags and marks.
    if (const auto* ordinary = dynamic_cast<const OrdinaryColour*>(object)) changed.copyColourDefinitionFrom(*ordinary);
    changed.setName(object->colourDefinitionName().c_str());
    uint8_t screen[24] = {};
    // Codes 5, 6 and 7 become 1, 2 and 3, and any other code becomes 4. The number fills the first
    // four bytes of the screen; the other twenty stay zero.
    const int32_t halftone = record.halftoneCode >= 5 && record.halftoneCode <= 7 ? record.halftoneCode - 4 : 4;
    std::memcpy(screen, &halftone, sizeof halftone);
    changed.setHalftone(screen);
    int32_t settings[6];
    // The settings are read first so that the four words after the two changed here survive.
    changed.settings(settings);
    settings[0] = -1;
    settings[1] = 0x80;
    changed.setSettings(settings);

    uint32_t state = 0;
    // Flag bytes 0 and 3 give 0x9. For colour 5, a standard colour and process ink, 0x100 and 0x2
    // are added: 0x10B.
    for (int i = 0; i < 4; ++i)
        if (record.flagBits[i]) state |= 1u << i;
    if (record.flagBit4) state |= 0x10;
    if (isStandardColour(colourId)) state |= kStateStandard;
    if (isProcessInk(colourId)) state |= kStateProcess;
    // The old record bits and the standard mark are cleared before the new state goes in, so a
    // flag that the record leaves unset does not linger.
    changed.setFlags((object->flags() & ~(kRecordStateBits | kStateStandard)) | state);

    uint32_t model = 0;
    char value[kColourValueTextBytes] = {};
    // The mark says the value is kept in Lab: a value in another model drops it.
    const bool lab = valueOfRecord(record, colourId, &model, value);
    changed.setMarks(lab ? changed.marks() | kMarkLabValue : changed.marks() & ~kMarkLabValue);
    // The swap comes before name and value because those two calls find the colour by its id in
    // the table, and would otherwise change the definition that is being replaced.
    colourListOf(table)->replaceColourDefinition(*entry, changed, 1);
    const std::string name = nameOf(record, nameLimit);
    // A record without a name leaves the colour's present name alone.
    if (!name.empty()) setColourName(table, colourId, 0, name.c_str());
    setColourValue(table, colourId, kColourValueFirst, model, value);
    return true;
}

}  // namespace

bool setColourFromRecord(ColourTable* table, int16_t colourId, const ColourSpecRecord* record) {
    colourErrorWord() = 0;
    if (!(table = orCurrent(table)) || !record) return false;
    // A module's record ends at its name's zero.
    return defineFromRecord(table, colourId, *record, kColourValueTextBytes - 1);
}

// Works on the current table, and notes the change just when the record was applied.
bool setColourFromRecordEntry(int16_t colourId, const ColourSpecRecord* record) {
    if (!setColourFromRecord(nullptr, colourId, record)) return false;
    keepColourTableChange();
    return true;
}

bool newColourFromRecord(ColourSpecRecord* record) {
    ApiCall api;
    ColourTable* table = currentColourTable();
    if (!table) return api.fail(kApiNoObject), false;
    if (!record) return api.fail(kApiMissingArgument1), false;
    // Starting from a negative id means that an add which assigns nothing is caught by the sign
    // bit test below.
    int16_t id = kNoColour;
    addColourObject(table, 0, &id);
    if (id & 0x8000) return false;
    if (!setColourFromRecord(table, id, record)) return false;
    keepColourTableChange();
    record->colourId = uint8_t(id);
    return true;
}

// Byte 1 of the list is the record count, and the first record is at byte 34. A null or shorter
// list counts as no records, so the caller still gets a table, with just the ink calls made on it.
ColourTable* colourTableFromRecords(Handle list) {
    ColourTable* table = newScratchColourTable();
    if (!table) return nullptr;
    const int32_t size = list ? HandleSize(list) : 0;
    const int32_t count = size > 1 ? uint8_t((*list)[1]) : 0;
    int32_t at = 34;
    // At least one byte must follow the fixed part, so a list cut short ends the loop whatever its
    // count says.
    for (int32_t i = 0; i < count && at + kColourSpecRecordBytes < size; ++i) {
        // A record is read within the list: its name stops at its zero or the list's end.
        const size_t room = size_t(size - at - kColourSpecRecordBytes);
        // The copy gives the record proper alignment and a zero after its name. Names longer than
        // 63 bytes are cut.
        alignas(ColourSpecRecord) uint8_t buffer[kColourSpecRecordBytes + 64] = {};
        std::memcpy(buffer, *list + at, kColourSpecRecordBytes);
        const auto* stored = reinterpret_cast<const char*>(*list + at + kColourSpecRecordBytes);
        const size_t nameLength = strnlen(stored, room);
        std::memcpy(buffer + kColourSpecRecordBytes, stored, std::min(nameLength, sizeof buffer - kColourSpecRecordBytes - 1));
        int16_t id = kNoColour;
        addColourObject(table, 0, &id);
        if (!(id & 0x8000)) defineFromRecord(table, id, *reinterpret_cast<const ColourSpecRecord*>(buffer), 63);
        // The step uses the full stored length, not the cut one, or the next record would be
        // missed. Records are padded to an even size: 47 bytes with the zero advance by 48, and 48
        // also by 48.
        at += int32_t((kColourSpecRecordBytes + nameLength + 1 + 1) & ~size_t(1));
    }
    for (int32_t ink = 0; ink < 4; ++ink) colourOfLibraryByIndex(table, kCmykModel, ink, kInkMake);
    return table;
}

// Kind 1 is an ordinary colour and 2 a multi-ink one; another value is refused before the table is
// looked at.
bool setColourKind(ColourTable* table, int16_t colourId, int32_t kind) {
    colourErrorWord() = 0;
    if (kind != 1 && kind != 2) {
        colourErrorWord() = kColourErrorBadKind;
        return false;
    }
    if (!(table = orCurrent(table))) return false;
    ColourHookCall call(kHookSetColourKind, table, colourId, 0);
    call.arg(0, kind);
    // A module that takes the call decides the result, and nothing below runs.
    if (call.offer()) return call.block.value != 0;
    ColourResource* entry = colourEntryOf(table, colourId);
    auto* object = entry ? dynamic_cast<ColourObject*>(entry->definition.get()) : nullptr;
    if (!object) {
        colourErrorWord() = kColourErrorNoColour;
        return false;
    }
    const bool multiInk = object->colourDefinitionType() == ColourDefinitionType::multiInk;
    // Asking for the kind that the colour already has succeeds without a change or a notice to
    // handlers.
    if (multiInk == (kind == 2)) return true;
    std::unique_ptr<ColourObject> changed;
    if (kind == 1) {
        // The first component is looked up afresh each round, since the one before has just been
        // removed. A refused removal ends the loop.
        for (int32_t c = firstComponentId(table, colourId); c != 0; c = firstComponentId(table, colourId))
            if (removeComponent(table, c) != 0) break;
        // The mixture is not converted: the colour becomes RGB white, with all three components at
        // 0xFFFF.
        auto white = std::make_unique<OrdinaryColour>();
        const uint16_t full[3] = {0xFFFF, 0xFFFF, 0xFFFF};
        char value[kColourValueTextBytes] = {};
        uint32_t model = kRgbModel;
        int32_t which = kColourValueFirst;
        callColourModel301(kRgbModel, full, value);
        white->setValue(&which, &model, value);
        changed = std::move(white);
    } else {
        // A colour turning into a mixture must stop being an ink of other mixtures first. It keeps
        // its flags and gains the process bit.
        removeUsesAsInk(table, colourId);
        auto mix = std::make_unique<MultiInkColour>();
        mix->setFlags(object->flags() | kStateProcess);
        int32_t which = kColourValueReference;
        uint32_t model = kLabModel;
        mix->setValue(&which, &model, "");
        changed = std::move(mix);
    }
    changed->setName(object->colourDefinitionName().c_str());
    changed->setMarks(object->marks());
    // Kind changes are told to the list's handlers as changes of kind 3.
    colourListOf(table)->replaceColourDefinition(*entry, *changed, 3);
    return true;
}

// The answer is 1 on every path, so it does not tell whether a table was there or anything was
// changed.
int32_t verifyColourTable(ColourTable* table) {
    if (!(table = orCurrent(table))) return 1;
    ColourListExchange* list = colourListOf(table);
    if (!list) return 1;
    const uint32_t spot = 1;
    std::vector<int16_t> ids;
    // The ids are copied out first because the loop changes colours, which must not disturb the
    // container while it is being walked.
    for (const auto& [id, entry] : list->list().store().colours) ids.push_back(int16_t(id));
    for (int16_t id : ids) {
        const auto* object = dynamic_cast<const ColourObject*>(colourObjectOf(table, id));
        if (!object || !object->hasProperty(&spot)) continue;
        int32_t which = kColourValueFirst;
        uint32_t model = 0;
        char value[kColourValueTextBytes] = {};
        object->getValue(&which, &model, value);
        char name[256] = {};
        object->name(name);
        char libraryName[256] = {};
        char libraryValue[256] = {};
        uint32_t library = 0;
        // Names that do not resolve as library names leave the colour as it is.
        if (!resolveLibraryColourName(name, libraryName, &library, libraryValue)) continue;
        if (library) {
            if (!isPntnBook(model)) {
                if (!callColourModel500(model)) {
                    // The old value goes to the second place before the library's value takes the
                    // first. This must precede the assignments below, which overwrite the old
                    // model and text.
                    setColourValue(table, id, kColourValueSecond, model, value);
                    setColourValue(table, id, kColourValueFirst, library, libraryValue);
                }
                model = library;
                // Copies kColourValueTextBytes from a 256-byte buffer, so that constant must not
                // grow beyond 256.
                std::memcpy(value, libraryValue, sizeof value);
            }
            char named[64] = {};
            // The model's own spelling replaces the colour's name where the two differ; an equal
            // name causes no change.
            if (callColourModel11(model, value, 1, sizeof named, named) && std::strcmp(named, name) != 0)
                setColourName(table, id, 0, named);
            continue;
        }
        // The name was recognised but no library model came with it, so the present value stays if
        // its model is registered and accepts it.
        if (isColourModelRegistered(model) && callColourModel7(model, value)) continue;
        // An unusable primary value gives way to the alternate, or the reference value.
        uint32_t other = 0;
        char otherValue[kColourValueTextBytes] = {};
        which = kColourValueSecond;
        object->getValue(&which, &other, otherValue);
        // The alternate is passed over when it has no model, an unregistered one, or a text its
        // model refuses.
        if (!other || !isColourModelRegistered(other) || !callColourModel7(other, otherValue)) {
            which = kColourValueReference;
            object->getValue(&which, &other, otherValue);
        }
        setColourValue(table, id, kColourValueFirst, other, otherValue);
        // The rejected primary value is not lost: the local copies still hold it, and it moves to
        // the second place.
        setColourValue(table, id, kColourValueSecond, model, value);
    }
    return 1;
}
