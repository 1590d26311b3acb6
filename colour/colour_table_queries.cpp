/*
 * Answers queries about the colours of a table and carries out changes to them, for the program
 * and for add-on modules. A typical entry turns a null table into the current one, offers the call
 * to modules through a ColourHookCall, and does the work itself only when no module takes it.
 * Colours are reached from the table's list through an entry to its ColourObject. A change is made
 * on a copy of that object, which commit() then hands to the list. Failures show either in the
 * colour error word or, in entries that hold an ApiCall, as a returned error code.
 */
#include "colour/colour_table_queries.h"

#include <cstring>
#include <memory>

#include "colour/colour_list.h"
#include "colour/colour_list_records.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/colour_table.h"
#include "colour/colour_value_text.h"
#include "document/current_document.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "modules/hook_bus.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/listener_registry.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/resources.h"

namespace {

constexpr int16_t kProcessNameList = 802;

// Tests the sign bit, so every negative id counts as no colour. colourTableOfDocument uses the
// same test on a document index.
bool noColourId(int16_t id) { return (id & 0x8000) != 0; }

// Null for a missing entry, and also for an entry whose definition is absent or of another class.
ColourObject* objectOfEntry(ColourResource* entry) {
    return entry ? dynamic_cast<ColourObject*>(entry->definition.get()) : nullptr;
}

// The colour's object; without one the error word says whether the colour (24) or only its
// object (noObjectError) is missing.
ColourObject* foundObject(ColourTable* table, int16_t colourId, int16_t noObjectError, ColourResource** entryOut) {
    ColourResource* entry = colourEntryOf(table, colourId);
    // Filled in before the checks, so the caller gets the entry even when only its object is
    // missing.
    if (entryOut) *entryOut = entry;
    if (!entry) {
        colourErrorWord() = kColourErrorNoColour;
        return nullptr;
    }
    ColourObject* object = objectOfEntry(entry);
    if (!object) colourErrorWord() = noObjectError;
    return object;
}

// A copy of the entry's object to change, committed with commit().
std::unique_ptr<ColourObject> copyForChange(const ColourObject& object) {
    // Ownership moves from one pointer to the other. The static_cast relies on a ColourObject
    // copying itself as a ColourObject.
    std::unique_ptr<ColourDefinition> copy = object.copyColourDefinition();
    return std::unique_ptr<ColourObject>(static_cast<ColourObject*>(copy.release()));
}

// Callers change a copy and pass it here, so the object in the entry is not altered halfway. A
// changeFlag of 0 is used for changes that others need not hear about.
int32_t commit(ColourTable* table, ColourResource& entry, const ColourObject& changed, uint8_t changeFlag) {
    return colourListOf(table)->replaceColourDefinition(entry, changed, changeFlag);
}

// The entry of table-id for the program's own answer: the table is the given one, or the
// current one (null when there is none).
ColourTable* tableOrCurrent(ColourTable* table) { return table ? table : currentColourTable(); }

// The string-list text of a process colour for "what" 3, or null.
const char* processColourText(int16_t colourId, char* buffer256) {
    int16_t index = 0;
    switch (colourId) {
    case 1: index = 25; break;
    case 5: index = 28; break;
    case 6: index = 29; break;
    case 7: index = 30; break;
    // Null tells getColourInfo to go on to the colour's own text.
    default: return nullptr;
    }
    LoadIndexedCString(buffer256, kProcessNameList, index);
    return buffer256;
}

// length + 1 when the text fits maxLength bytes with its zero, else 0; copied when out.
int32_t answerText(const char* text, int32_t maxLength, char* out) {
    const int32_t length = int32_t(strlen(text));
    // The closing zero needs a byte too: a text of 4 characters fits a maxLength of 5 and answers
    // 5, while a maxLength of 4 answers 0. A null out just measures.
    if (length > maxLength - 1) return 0;
    if (out) memcpy(out, text, size_t(length) + 1);
    return length + 1;
}

// A reference colour made from a reference value: kind 1 for XYZ, else 2, the components
// from the model; the answer of the split, or of getValue without a model.
int32_t referenceOf(const ColourObject& object, ReferenceColour* out) {
    *out = ReferenceColour{};
    int32_t which = kColourValueReference;
    uint32_t model = 0;
    char value[kColourValueTextBytes] = {};
    const int32_t got = object.getValue(&which, &model, value);
    // Without a model there is nothing to split, and out stays as cleared above.
    if (!model) return got;
    out->kind = model == kXyzModel ? kReferenceXyz : kReferenceLab;
    // The split gets room for the largest number of components, though only the first three are
    // kept.
    uint16_t c[kMaxColourComponents] = {};
    const int32_t answer = callColourModel302(model, value, c);
    for (int i = 0; i < 3; ++i) out->c[i] = c[i];
    return answer;
}

// These numbers are what colourKind answers: 1 for an ordinary colour, 2 for multi-ink, 0 for no
// object.
int32_t colourKindOfObject(const ColourObject* object) {
    if (!object) return 0;
    switch (object->colourDefinitionType()) {
    case ColourDefinitionType::ordinary: return 1;
    case ColourDefinitionType::multiInk: return 2;
    }
    return 0;
}

}  // namespace

// Tables.

ColourTable* colourTableOfDocument(int16_t documentIndex) {
    colourErrorWord() = 0;
    // A negative index selects the default tables, which belong to no document.
    if (noColourId(documentIndex)) {
        ResourceTablesHolder* holder = defaultResourceTablesHolder();
        return holder && holder->tables() ? holder->tables()->colourTable.currentTable() : nullptr;
    }
    // Modules pass any number here: only a slot in use gives a document.
    if (!documentTableBuilt() || !documentTable().isValidDocumentIndex(documentIndex)) return nullptr;
    DocumentRecord* record = documentTable().documentAtIndex(documentIndex);
    return record && record->model ? record->model->colourTable : nullptr;
}

ColourTable* currentColourTable() {
    colourErrorWord() = 0;
    DocumentIndex index = currentDocumentIndex;
    // Brings every negative index to -1, the value applicationColourTable passes, so without a
    // current document the default table is used.
    if (index < 0) index = -1;
    return colourTableOfDocument(index);
}

ColourTable* applicationColourTable() {
    colourErrorWord() = 0;
    return colourTableOfDocument(-1);
}

bool ensureColourTable(ColourTable** table) {
    // The table found is written back to the caller's variable, so later code there can use it
    // directly.
    if (!*table) *table = currentColourTable();
    return *table != nullptr;
}

ColourResource* colourEntryOf(ColourTable* table, int16_t colourId) {
    ColourListExchange* list = colourListOf(table);
    return list ? list->colourById(colourId) : nullptr;
}

ColourObject* colourObjectOf(ColourTable* table, int16_t colourId) {
    return objectOfEntry(colourEntryOf(table, colourId));
}

// The queries.

int32_t getColourName(ColourTable* table, int16_t colourId, int32_t form, char* nameOut) {
    if (!nameOut) return 0;
    // Emptied first, so a failed query leaves an empty string and not old text.
    nameOut[0] = 0;
    char name[kColourNameBytes] = {};
    if (getColourInfo(table, colourId, form, kColourNameBytes, name) <= 0) return 0;
    // The length is bounded because a module may have filled the buffer without a closing zero. It
    // leaves out the zero that getColourInfo counts: for a 4-character name that call answers 5
    // and this one 4. The caller's buffer must hold kColourNameBytes.
    const size_t length = strnlen(name, kColourNameBytes - 1);
    memcpy(nameOut, name, length);
    nameOut[length] = 0;
    return int32_t(length);
}

// The answer is the text's size with its zero, or 0 on failure. Form 0 is the plain name. Forms 1
// to 3 give the text of the colour's value when it has property 107, else the name; form 3 first
// tries the process colour texts.
int32_t getColourInfo(ColourTable* table, int16_t colourId, int32_t what, int32_t maxLength, char* out) {
    if (!(table = tableOrCurrent(table))) return 0;
    ColourHookCall call(kHookGetColourInfo, table, colourId, 0);
    call.arg(0, what);
    call.arg(1, maxLength);
    call.pointerArg(2, out);
    if (call.offer()) return call.block.value;
    ColourObject* object = foundObject(table, colourId, kColourErrorNoObject, nullptr);
    if (!object) return 0;
    char text[256] = {};
    if (what == 0) {
        object->name(text);
        return answerText(text, maxLength, out);
    }
    if (what < 1 || what > 3) return 0;
    // Comes before the property test, so ids 1, 5, 6 and 7 get their listed text whatever
    // properties they have.
    if (what == 3 && processColourText(colourId, text)) return answerText(text, maxLength, out);
    const uint32_t inkProperty = 107;
    if (!object->hasProperty(&inkProperty)) {
        object->name(text);
        return answerText(text, maxLength, out);
    }
    int32_t which = kColourValueFirst;
    uint32_t model = 0;
    char value[kColourValueTextBytes] = {};
    object->getValue(&which, &model, value);
    char buffer[256] = {};
    // The model writes into the local buffer, so its limit is the smaller of the two sizes: a
    // maxLength of 1000 becomes 256, while 32 stays 32.
    const int32_t capacity = maxLength < int32_t(sizeof buffer) ? maxLength : int32_t(sizeof buffer);
    int32_t answer = 0;
    // A value can name a model that is not registered, and such a model must not be called. Forms
    // 2 and 3 both ask the model for its form 3.
    if (isColourModelRegistered(model)) {
        callColourModel305(model, callColourModel402(model, value), what == 1 ? 1 : 3, capacity, buffer, &answer);
    } else {
        // The text that a cleared value carries: empty.
        answer = capacity > 0 ? 1 : 0;
    }
    // The bytes copied are counted from the buffer's text, not from the model's answer, so out
    // needs room for that text and its zero.
    if (answer && out) memcpy(out, buffer, strnlen(buffer, sizeof buffer - 1) + 1);
    return answer;
}

// Locked means that the entry's registry does not permit the change mode.
bool colourRecordLocked(ColourResource& entry) { return !registryPermits(entry.registry(), kRegistryModeChange); }

// Answers 1 when the colour has the name afterwards, also when it had it before; 4 when the record
// is locked; and 0 for any other refusal. A module that takes the call gives its own answer.
int32_t setColourName(ColourTable* table, int16_t colourId, int32_t checkOnly, const char* name) {
    if (!(table = tableOrCurrent(table))) return 0;
    ColourHookCall call(kHookSetColourName, table, colourId, 0);
    call.arg(0, checkOnly);
    call.pointerArg(1, name);
    if (call.offer()) return call.block.value;
    ColourResource* entry = nullptr;
    ColourObject* object = foundObject(table, colourId, kColourErrorNoOut, &entry);
    if (!object) return 0;
    // A check ends once the object is found. Nothing changes and the answer is 0; a missing colour
    // or object shows in the error word.
    if (checkOnly) return 0;
    if (!name) {
        colourErrorWord() = kColourErrorNoName;
        return 0;
    }
    // At most kColourNameBytes - 1 characters are allowed, which leaves room for the zero in
    // getColourName's buffer. strnlen stops at the limit, so an overlong text is not read to its
    // end.
    if (strnlen(name, kColourNameBytes) >= size_t(kColourNameBytes)) {
        colourErrorWord() = kColourErrorNameTooLong;
        return 0;
    }
    char current[256] = {};
    object->name(current);
    // Must come before the search for the name below, which would find this very colour and refuse
    // it.
    if (strcmp(current, name) == 0) return 1;
    // Not null here: the object above was reached through this same list.
    ColourListExchange* list = colourListOf(table);
    // A name that already leads to a colour in this list is refused, which keeps names unique.
    if (!noColourId(list->idOfName(name, 0))) return 0;
    if (colourRecordLocked(*entry)) return 4;
    std::unique_ptr<ColourObject> copy = copyForChange(*object);
    copy->setName(name);
    commit(table, *entry, *copy, 1);
    // The old name goes out of the index before the new one comes in. The removal is given just
    // the colour id, so in the other order it could take out the new name.
    list->removeNameIndexEntry(colourId);
    list->addNameIndexEntry(name, colourId);
    return 1;
}

int32_t getColourValue(ColourTable* table, int16_t colourId, int32_t which, uint32_t* modelOut, char* value) {
    if (!(table = tableOrCurrent(table))) return 0;
    ColourHookCall call(kHookGetColourValue, table, colourId, 0);
    call.arg(0, which);
    call.pointerArg(1, modelOut);
    call.pointerArg(2, value);
    if (call.offer()) return call.block.value;
    ColourObject* object = colourObjectOf(table, colourId);
    if (!object) return 0;
    // Taken into a local so that modelOut may be null. Without a colour object modelOut is not
    // written here, and when no model is set it receives 0.
    uint32_t model = 0;
    const int32_t answer = object->getValue(&which, &model, value);
    if (modelOut) *modelOut = model;
    return answer;
}

int32_t getColourReference(ColourTable* table, int16_t colourId, ReferenceColour* out) {
    // Cleared before any check, so the early returns leave a cleared record and not old values.
    if (out) *out = ReferenceColour{};
    if (!(table = tableOrCurrent(table))) return 0;
    ColourHookCall call(kHookGetColourReference, table, colourId, 0);
    call.pointerArg(0, out);
    if (call.offer()) return call.block.value;
    ColourObject* object = colourObjectOf(table, colourId);
    if (!object || !out) return 0;
    return referenceOf(*object, out);
}

namespace {

enum class RecordKind { settings, halftone };

// The settings and halftone entries: argument checks, the hook, then reading or changing
// the colour's 24 bytes.
int32_t colourRecordEntry(ColourTable* table, int16_t colourId, void* record, RecordKind kind, bool set) {
    // Both records share one path, so argument checks and error codes stay the same for reading
    // and changing. The checks run before the hook, so modules do not see a null record or a
    // negative id.
    ApiCall api;
    if (!(table = tableOrCurrent(table))) return api.fail(kApiNoObject);
    if (noColourId(colourId)) return api.fail(kApiOutOfRange);
    if (!record) return api.fail(kApiMissingArgument1);
    // Halftones belong to ordinary colours. colourKind has a hook of its own, so a module can
    // decide the kind seen here; the class is therefore tested again below, on the object itself.
    if (kind == RecordKind::halftone && colourKind(table, colourId) == 2) return api.fail(kApiOutOfRange);
    const int16_t hook = kind == RecordKind::settings ? (set ? kHookSetColourSettings : kHookGetColourSettings)
                                                      : (set ? kHookSetColourHalftone : kHookGetColourHalftone);
    ColourHookCall call(hook, table, colourId, 0);
    call.pointerArg(0, record);
    // When a module takes the call, its error becomes the result, and the record is whatever the
    // module made of it.
    if (call.offer()) {
        if (call.block.error) return api.fail(call.block.error);
        return 0;
    }
    ColourResource* entry = colourEntryOf(table, colourId);
    ColourObject* object = objectOfEntry(entry);
    if (!object) return api.fail(kApiOutOfRange);
    auto* ordinary = dynamic_cast<OrdinaryColour*>(object);
    // Guards the uses of ordinary below, which is null for any other class.
    if (kind == RecordKind::halftone && !ordinary) return api.fail(kApiWrongClass);
    if (!set) {
        if (kind == RecordKind::settings)
            object->settings(static_cast<int32_t*>(record));
        else
            ordinary->halftone(static_cast<uint8_t*>(record));
        return 0;
    }
    // The copy has the class of the original, so after the test above the cast to OrdinaryColour
    // holds for a halftone.
    std::unique_ptr<ColourObject> copy = copyForChange(*object);
    if (kind == RecordKind::settings)
        copy->setSettings(static_cast<const int32_t*>(record));
    else
        static_cast<OrdinaryColour&>(*copy).setHalftone(static_cast<const uint8_t*>(record));
    commit(table, *entry, *copy, 1);
    return 0;
}

}  // namespace

int32_t getColourSettings(ColourTable* table, int16_t colourId, int32_t* out6) {
    return colourRecordEntry(table, colourId, out6, RecordKind::settings, false);
}

int32_t setColourSettings(ColourTable* table, int16_t colourId, const int32_t* in6) {
    // The const is dropped only to share the common entry. Its changing branch reads the record as
    // const, but a module receives the same pointer.
    return colourRecordEntry(table, colourId, const_cast<int32_t*>(in6), RecordKind::settings, true);
}

int32_t getColourHalftone(ColourTable* table, int16_t colourId, uint8_t* out24) {
    return colourRecordEntry(table, colourId, out24, RecordKind::halftone, false);
}

int32_t setColourHalftone(ColourTable* table, int16_t colourId, const uint8_t* in24) {
    // As with the settings, const is dropped for the shared entry. A multi-ink colour is refused
    // there with kApiOutOfRange.
    return colourRecordEntry(table, colourId, const_cast<uint8_t*>(in24), RecordKind::halftone, true);
}

int32_t colourHasProperty(ColourTable* table, int16_t colourId, uint32_t property) {
    if (!(table = tableOrCurrent(table))) return 0;
    ColourHookCall call(kHookColourHasProperty, table, colourId, 0);
    call.arg(0, int32_t(property));
    if (call.offer()) return call.block.value;
    ColourObject* object = colourObjectOf(table, colourId);
    // A missing colour and a colour without the property both answer 0; colourIdExists tells them
    // apart.
    return object && object->hasProperty(&property) ? 1 : 0;
}

int32_t setColourProperty(ColourTable* table, int16_t colourId, uint32_t property, int32_t value) {
    if (!(table = tableOrCurrent(table))) return 0;
    ColourHookCall call(kHookSetColourProperty, table, colourId, 0);
    call.arg(0, int32_t(property));
    call.arg(1, value);
    if (call.offer()) return call.block.value;
    ColourResource* entry = colourEntryOf(table, colourId);
    ColourObject* object = objectOfEntry(entry);
    if (!object) return 0;
    std::unique_ptr<ColourObject> copy = copyForChange(*object);
    const int32_t answer = copy->setProperty(&property, &value) ? 1 : 0;
    // Properties that others need not hear about.
    const bool quiet = property == 3 || property == 5 || property == 100 || property == 101 || property == 102;
    // Property 3, for example, is committed with flag 0 and property 107 with flag 1.
    commit(table, *entry, *copy, quiet ? 0 : 1);
    return answer;
}

uint32_t colourFlagsOf(ColourTable* table, int16_t colourId) {
    if (!(table = tableOrCurrent(table))) return 0;
    ColourHookCall call(kHookColourFlagsOf, table, colourId, 0);
    if (call.offer()) return uint32_t(call.block.value);
    ColourObject* object = colourObjectOf(table, colourId);
    // These are the object's marks(), the bits that removeMarkedColours tests, and not the flags()
    // that colourTableValue reads.
    return object ? object->marks() : 0;
}

// The result only tells whether the comparison could be made; the outcome is in equal. Each bad
// argument has its own code: the other table gives kApiMissingArgument1, its colour id one more
// and a null equal two more.
int32_t compareColours(ColourTable* table, int16_t colourId, ColourTable* otherTable, int16_t otherId, uint8_t* equal) {
    ApiCall api;
    if (!(table = tableOrCurrent(table))) return api.fail(kApiNoObject);
    if (noColourId(colourId)) return api.fail(kApiOutOfRange);
    // A null second table also means the current one, so two colours of the current document can
    // be compared with both tables null.
    if (!ensureColourTable(&otherTable)) return api.fail(kApiMissingArgument1);
    if (noColourId(otherId)) return api.fail(kApiMissingArgument1 + 1);
    if (!equal) return api.fail(kApiMissingArgument1 + 2);
    *equal = 0;
    ColourHookCall call(kHookCompareColours, table, colourId, 0);
    call.pointerArg(0, otherTable);
    call.arg(1, otherId);
    if (call.offer()) {
        *equal = uint8_t(call.block.value);
        if (call.block.error) return api.fail(call.block.error);
        return 0;
    }
    const ColourObject* a = colourObjectOf(table, colourId);
    if (!a) return api.fail(kApiOutOfRange);
    const ColourObject* b = colourObjectOf(otherTable, otherId);
    if (!b) return api.fail(kApiMissingArgument1 + 1);
    // Comes after both lookups, so a missing colour compared with itself is an error and not
    // equal.
    if (table == otherTable && colourId == otherId) {
        *equal = 1;
        return 0;
    }
    const int32_t kind = colourKindOfObject(a);
    // Colours of different kinds are unequal without a look at their values; equal is still 0 from
    // above.
    if (kind != colourKindOfObject(b)) return 0;
    // Ordinary colours must agree in everything: model, value, settings, halftone, marks and
    // property 1. The model itself compares the values, and it is asked only when both colours use
    // the same one.
    if (kind == 1) {
        int32_t which = kColourValueFirst;
        uint32_t modelA = 0, modelB = 0;
        char valueA[kColourValueTextBytes] = {}, valueB[kColourValueTextBytes] = {};
        a->getValue(&which, &modelA, valueA);
        b->getValue(&which, &modelB, valueB);
        int32_t settingsA[6], settingsB[6];
        a->settings(settingsA);
        b->settings(settingsB);
        uint8_t halftoneA[24], halftoneB[24];
        static_cast<const OrdinaryColour*>(a)->halftone(halftoneA);
        static_cast<const OrdinaryColour*>(b)->halftone(halftoneB);
        const uint32_t plain = 1;
        *equal = modelA == modelB && callColourModel8(modelA, valueA, valueB) != 0 &&
                 memcmp(settingsA, settingsB, sizeof settingsA) == 0 &&
                 memcmp(halftoneA, halftoneB, sizeof halftoneA) == 0 && a->marks() == b->marks() &&
                 a->hasProperty(&plain) == b->hasProperty(&plain);
        return 0;
    }
    // Other colours are compared by their reference colours alone, so two multi-ink colours made
    // of different inks are equal when kind and all three components match.
    ReferenceColour refA, refB;
    referenceOf(*a, &refA);
    referenceOf(*b, &refB);
    *equal = refA.kind == refB.kind && memcmp(refA.c, refB.c, sizeof refA.c) == 0;
    return 0;
}

int16_t highestColourId(ColourTable* table) {
    if (!(table = tableOrCurrent(table))) return kNoColour;
    ColourHookCall call(kHookHighestColourId, table, kNoColour, kNoColour);
    if (call.offer()) return int16_t(call.block.value);
    ColourListExchange* list = colourListOf(table);
    // kNoColour means none found yet, so the first id is taken as it comes, and an empty list
    // answers kNoColour.
    int16_t highest = kNoColour;
    for (ColourCursor at = list->newCursorAtFirst(); !at.isEmpty(); at.next())
        if (highest < 0 || int16_t(at.id()) > highest) highest = int16_t(at.id());
    return highest;
}

namespace {

// The colour-id walks of both directions: modules see the direction word at offset 24.
// Both walks go forward through the name order; they differ only in the word modules
// see at offset 24 of the block (1 for the id walk, 0 for the filtered walk).
int16_t nextColourIdOf(ColourTable* table, uint32_t flags, int16_t colourId, int32_t blockWord) {
    // kNoColour is also the answer when there is no table, no list or no further colour, so a
    // caller's loop ends in each of these cases.
    if (!(table = tableOrCurrent(table))) return kNoColour;
    ColourHookCall call(kHookColourIds, table, colourId, kNoColour);
    call.arg(0, int32_t(flags));
    call.arg(1, blockWord);
    if (call.offer()) return int16_t(call.block.value);
    ColourListExchange* list = colourListOf(table);
    return list ? list->nextFilteredId(colourId, flags, true) : kNoColour;
}

}  // namespace

// Starting from kNoColour makes the first step an ordinary next step, with the same hook and
// filter. The id returned is then passed to nextColourId to go on.
int16_t firstColourId(ColourTable* table, uint32_t flags) { return nextColourId(table, flags, kNoColour); }

int16_t nextColourId(ColourTable* table, uint32_t flags, int16_t colourId) {
    return nextColourIdOf(table, flags, colourId, 1);
}

int16_t firstFilteredColourId(ColourTable* table, uint32_t flags) {
    return nextFilteredColourId(table, flags, kNoColour);
}

int16_t nextFilteredColourId(ColourTable* table, uint32_t flags, int16_t colourId) {
    return nextColourIdOf(table, flags, colourId, 0);
}

int16_t colourIdOfName(ColourTable* table, const char* name, uint32_t flags) {
    if (!(table = tableOrCurrent(table)) || !name) return kNoColour;
    ColourHookCall call(kHookColourIdOfName, table, kNoColour, kNoColour);
    // Modules get a copy of the name, not the caller's text.
    char copy[256] = {};
    // The copy keeps at most 255 characters, and the cleared array supplies the zero. The list's
    // own search below still uses the caller's full name.
    strncpy(copy, name, sizeof copy - 1);
    call.pointerArg(0, copy);
    call.arg(1, int32_t(flags));
    if (call.offer()) return int16_t(call.block.value);
    ColourListExchange* list = colourListOf(table);
    return list ? list->idOfName(name, flags) : kNoColour;
}

int32_t addColourObject(ColourTable* table, int32_t kind, int16_t* idOut) {
    ApiCall api;
    if (!(table = tableOrCurrent(table))) return api.fail(kApiNoObject);
    // The kinds here are 0 and 1, not the 1 and 2 that colourKind answers.
    if (kind != 0 && kind != 1) return api.fail(kApiOutOfRange);
    if (!idOut) return api.fail(kApiMissingArgument1);
    *idOut = kNoColour;
    ColourHookCall call(kHookAddColourObject, table, kNoColour, kNoColour);
    call.arg(0, kind);
    // A module supplies both the new id and the error code, and the error is also kept as the last
    // error.
    if (call.offer()) {
        *idOut = int16_t(call.block.value);
        setLastError(call.block.error);
        return call.block.error;
    }
    std::unique_ptr<ColourObject> object = newColourObject(&kind);
    ColourListExchange* list = colourListOf(table);
    // Either no object could be made for the kind or the table has no list; idOut is still
    // kNoColour.
    if (!object || !list) return api.fail(kApiStorageFailure);
    const int32_t answer = list->addColourDefinition(*object, idOut);
    setLastError(answer);
    return answer;
}

int32_t removeMarkedColours(ColourTable* table) {
    // Colours whose marks hold kColourMarkDeletable are removed, and the answer is how many the
    // list really let go.
    if (!(table = tableOrCurrent(table))) return 0;
    ColourHookCall call(kHookRemoveMarkedColours, table, kNoColour, 0);
    if (call.offer()) return call.block.value;
    ColourListExchange* list = colourListOf(table);
    if (!list) return 0;
    int32_t removed = 0;
    for (ColourCursor at = list->newCursorAtFirst(); !at.isEmpty();) {
        const ColourObject* object = dynamic_cast<const ColourObject*>(at.definition());
        const int16_t id = int16_t(at.id());
        at.next();  // before the colour goes
        // Entries without a ColourObject stay. A colour that the list refuses to remove is not
        // counted.
        if (object && (object->marks() & kColourMarkDeletable) && list->removeColour(id)) ++removed;
    }
    return removed;
}

// Counts, kinds and ink shares.

bool colourIdExists(ColourTable* table, int16_t colourId) {
    if (!(table = tableOrCurrent(table))) return false;
    // Asks the list directly, with no hook, and is true even for an entry that has no usable
    // object.
    return colourEntryOf(table, colourId) != nullptr;
}

// Flag 0x10 counts everything. Flags 0x02, 0x04 and 0x01 select properties 4, 107 and 108, and
// 0x08 chooses how the selection is applied.
int32_t countColours(ColourTable* table, uint32_t flags) {
    if (!(table = tableOrCurrent(table))) return 0;
    ColourHookCall call(kHookCountColours, table, kNoColour, 0);
    call.arg(0, int32_t(flags));
    if (call.offer()) return call.block.value;
    ColourListExchange* list = colourListOf(table);
    if (!list) return 0;
    if (flags & 0x10) return list->colourCount();
    struct Selector {
        uint32_t flag;
        uint32_t property;
    };
    static constexpr Selector kSelectors[] = {{0x02, 4}, {0x04, 107}, {0x01, 108}};
    int32_t count = 0;
    for (ColourCursor at = list->newCursorAtFirst(); !at.isEmpty(); at.next()) {
        const ColourObject* object = dynamic_cast<const ColourObject*>(at.definition());
        // One entry without an object spoils the whole count: the answer is 0 and the error word
        // says why.
        if (!object) {
            colourErrorWord() = kColourErrorNoObject;
            return 0;
        }
        bool any = false, unselectedHeld = false;
        for (const Selector& s : kSelectors) {
            const bool has = object->hasProperty(&s.property);
            if (flags & s.flag)
                any = any || has;
            else
                unselectedHeld = unselectedHeld || has;
        }
        // With 0x08 a colour needs at least one selected property; without it, it must have none
        // of the unselected ones. For flags 0x02, a colour with property 4 counts, one with 4 and
        // 107 does not, and one with none of the three counts. For 0x0A the first two count and
        // the last does not.
        if ((flags & 0x08) ? any : !unselectedHeld) ++count;
    }
    return count;
}

int32_t colourTableValue(ColourTable* table, int16_t colourId) {
    if (!(table = tableOrCurrent(table))) return 0;
    ColourHookCall call(kHookColourTableValue, table, colourId, 0);
    if (call.offer()) return call.block.value;
    const ColourObject* object = colourObjectOf(table, colourId);
    // The stored value is looked up only for colours whose flags have this bit; others answer 0,
    // as does a colour without a record.
    if (!object || !(object->flags() & kColourFlagBit2)) return 0;
    ColourTableCore* core = colourTableCoreOf(table);
    if (!core) return 0;
    auto at = core->records.find(colourId);
    return at == core->records.end() ? 0 : at->second.value1;
}

int32_t colourKind(ColourTable* table, int16_t colourId) {
    if (!(table = tableOrCurrent(table))) return 0;
    ColourHookCall call(kHookColourKind, table, colourId, 0);
    if (call.offer()) return call.block.value;
    ColourResource* entry = colourEntryOf(table, colourId);
    if (!entry) {
        colourErrorWord() = kColourErrorNoColour;
        return 0;
    }
    // A colour whose definition is no ColourObject answers 0 without touching the error word,
    // unlike a missing colour.
    return colourKindOfObject(objectOfEntry(entry));
}

int32_t inkShareOfColour(ColourTable* table, int16_t multiInkId, int16_t inkId) {
    if (!(table = tableOrCurrent(table))) return 0;
    ColourHookCall call(kHookInkShareOfColour, table, multiInkId, 0);
    call.arg(0, inkId);
    if (call.offer()) return call.block.value;
    const auto* multiInk = dynamic_cast<const MultiInkColour*>(colourObjectOf(table, multiInkId));
    const ColourObject* ink = colourObjectOf(table, inkId);
    // The second id must be an ordinary colour, since a multi-ink colour cannot serve as an ink
    // here. A missing ink has kind 0 and fails the same test.
    if (!multiInk || colourKindOfObject(ink) != 1) return 0;
    return inkShare(*multiInk, &inkId);
}

// A multi-ink colour's share of an ink is the id of its component for that ink.
int32_t firstInkShare(const MultiInkColour& colour) {
    int32_t lowestInk = 0, share = 0;
    // Looks for the component with the lowest ink colour id, whatever its place in the walk, which
    // ends at id 0. With component 1 for ink 7 and component 2 for ink 5 the answer is 2. On a tie
    // the earlier component stays, and a colour without components gives 0.
    for (int32_t id = colour.firstInkSourceId(); id; id = colour.nextInkSourceId(id)) {
        InkSourceRecord record;
        colour.inkSourceRecord(id, record);
        if (!share || record.inkColourId < lowestInk) {
            lowestInk = record.inkColourId;
            share = id;
        }
    }
    return share;
}

int32_t inkShare(const MultiInkColour& colour, const int16_t* inkId) {
    // Answers 0, which is no component id, for a null pointer or a negative ink id.
    if (!inkId || noColourId(*inkId)) return 0;
    return colour.inkSourceOfInk(*inkId);
}

int32_t inkCount(const MultiInkColour& colour) { return colour.inkSourceCount(); }

// Ids of the table's pool.

int32_t allocateColourId(ColourTable* table) {
    ColourTableCore* core = colourTableCoreOf(tableOrCurrent(table));
    if (!core) return 0;
    // An exception from the pool becomes 0, so it does not reach the caller.
    try {
        return core->idPool.allocate();
    } catch (const std::exception&) {
        return 0;
    }
}

// Asks the pool for one given id instead of letting it choose. As in allocateColourId, a missing
// core or an exception gives 0.
int32_t reserveColourId(ColourTable* table, const int32_t* id) {
    ColourTableCore* core = colourTableCoreOf(tableOrCurrent(table));
    if (!core || !id) return 0;
    try {
        return core->idPool.reserve(*id);
    } catch (const std::exception&) {
        return 0;
    }
}
