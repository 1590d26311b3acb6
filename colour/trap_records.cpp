/*
 * Keeps the trap records of a colour table and answers which trap a colour pair gets, as a value,
 * a code or display text. Callers reach a store through trapStoreOf; findTrapRecord gives the id
 * of a pair's record, which the read, write and remove entries take. trapValue joins the found
 * record with the trapping preferences and the automatic trap function, and trapText turns its
 * type 2 answer into words. The entries share the third colour error word, and nested calls clear
 * it too, so an error must be set after the last of them.
 */
#include "colour/trap_records.h"

#include <cstring>
#include <string>

#include "colour/builtin_colour_models.h"
#include "colour/colour_state_stack.h"
#include "colour/colour_table_queries.h"
#include "document/trap_settings.h"
#include "fileformat/typed_stream.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/api_error.h"
#include "toolbox/resources.h"

namespace {

constexpr int16_t kTrapTextList = 544;
constexpr int16_t kOverprintText = 11;
constexpr int16_t kKnockoutText = 12;
constexpr int16_t kAutoAmountText = 13;
constexpr int16_t kAutoAmountReversedText = 14;
constexpr int16_t kDefaultText = 15;
constexpr int16_t kIndeterminateText = 16;
constexpr int16_t kCustomMarkerText = 17;

// Error words of the trap entries.
constexpr int16_t kTrapIdOutOfRange = 9;
constexpr int16_t kTrapWriteChangesPair = 11;

AutomaticTrapValueFunction gAutomaticTrapValue = nullptr;

bool isGeneral(uint16_t variant) { return (variant & 0x8000) != 0; }

void setTrapError(int16_t word) { swapColourThirdError(word); }

std::string listText(int16_t index) {
    char text[256] = {};
    LoadIndexedCString(text, kTrapTextList, index);
    return text;
}

// A trap amount in points, to at most three decimals.
std::string amountText(int32_t amount) {
    char text[32];
    // Amounts are 16.16 fixed point: 0x18000 prints as "1.500" and is cut to "1.5", while 0x10000
    // goes from "1.000" through "1." to "1". The decimals are always printed, so the loop stops at
    // the point and never eats the zeros of "10".
    snprintf(text, sizeof text, "%.3f", amount / 65536.0);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    // A tiny negative amount such as -1 rounds to "-0.000" and would otherwise show as "-0".
    return s == "-0" ? "0" : s;
}

// The legacy records: 50 bytes and a zero-ended name each, padded to an even length.
constexpr int32_t kLegacyRecordsStart = 34;
constexpr int32_t kLegacyRecordBytes = 50;
constexpr int32_t kLegacyChainHeadAt = 48;
// An entry holds flags at byte 0, the value at 2, the background colour at 6 and the index of the
// next entry at 8.
constexpr int32_t kLegacyEntryBytes = 10;

}  // namespace

// The pool hands out ids from 1 up, so 0 is free to mean failure. An exhausted pool throws, which
// ends here as 0.
int32_t TrapStore::addTrapRecordWithNewId(const TrapRecord& record) {
    int32_t id;
    try {
        id = pool_.allocate();
    } catch (const std::exception&) {
        return 0;
    }
    if (!records_.emplace(id, record).second) {
        pool_.release(id);
        return 0;
    }
    return id;
}

int32_t TrapStore::insertTrapRecord(const int32_t* id, const TrapRecord& record) {
    if (!id) return 0;
    try {
        // The record must keep the id it was given, as others may refer to it, so any other answer
        // of the pool counts as a refusal.
        if (pool_.reserve(*id) != *id) return 0;
    } catch (const std::exception&) {
        return 0;
    }
    if (!records_.emplace(*id, record).second) {
        pool_.release(*id);
        return 0;
    }
    return *id;
}

// The id stays in use, so the pool is not touched.
bool TrapStore::replaceTrapRecord(const int32_t* id, const TrapRecord& record) {
    if (!id) return false;
    auto at = records_.find(*id);
    if (at == records_.end()) return false;
    at->second = record;
    return true;
}

int32_t TrapStore::removeTrapRecordFromStore(const int32_t* id) {
    // The id is released only after a record was really erased; an unknown id must not reach the
    // pool as free.
    if (!id || records_.erase(*id) == 0) return 0;
    pool_.release(*id);
    return 1;
}

// Adds to what the store already holds, without clearing it. A record whose id is refused is
// dropped and reading goes on with the next.
TypedStream& TrapStore::readTrapStore(TypedStream& stream) {
    int32_t count = 0;
    stream.read(count);
    if (count < 0) throw TrapStoreDamaged();
    // Each record is read before the next: a short stream ends the read with its error.
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0, value = 0, flags = 0;
        int16_t object = 0, background = 0, variant = 0;
        stream.read(id);
        stream.read(object);
        stream.read(background);
        stream.read(variant);
        stream.read(value);
        stream.read(flags);
        // The variant travels as a signed word; the cast brings a stored -4 back to 0xFFFC with
        // its general bit set.
        insertTrapRecord(&id, makeTrapRecord(object, background, uint16_t(variant), value, flags));
    }
    return stream;
}

TrapStore& TrapStore::assignTrapStore(const TrapStore& other) {
    // Without this test the clearing below would empty the source as well.
    if (&other == this) return *this;
    records_.clear();
    // The pool starts afresh with the map, so that the copied records can reserve the same ids
    // they have in the other store.
    pool_.reset();
    for (const auto& [id, record] : other.records_) insertTrapRecord(&id, record);
    return *this;
}

TrapStore* trapStoreOf(ColourTable* table) {
    ColourListExchange* exchange = colourListOf(table ? table : currentColourTable());
    return exchange ? &exchange->trapStore() : nullptr;
}

// Looks for the exact variant first, then for the pair alone. A general variant skips the first
// pass. The background may be negative, as kNoTrapColour is a valid key, but a negative object
// colour finds nothing.
int32_t findTrapRecord(ColourTable* table, int16_t objectColour, int16_t backgroundColour, int16_t variant) {
    setTrapError(0);
    TrapStore* store = trapStoreOf(table);
    if (!store || objectColour < 0) return 0;
    if (!isGeneral(uint16_t(variant)))
        for (const auto& [id, r] : *store)
            if (r.objectColour == objectColour && r.backgroundColour == backgroundColour && r.variant == uint16_t(variant))
                return id;
    // This pass does not compare variants; the map runs in id order, so the pair's lowest id
    // answers.
    for (const auto& [id, r] : *store)
        if (r.objectColour == objectColour && r.backgroundColour == backgroundColour) return id;
    return 0;
}

int32_t readTrapRecord(ColourTable* table, int32_t id, TrapRecord* out) {
    setTrapError(0);
    if (id < 1) {
        setTrapError(kTrapIdOutOfRange);
        return 0;
    }
    TrapStore* store = trapStoreOf(table);
    if (!store || !out) return 0;
    auto at = store->find(id);
    // An unknown id is reported by the 0 alone; the error word stays clear.
    if (at == store->end()) return 0;
    *out = at->second;
    return 1;
}

int32_t writeTrapRecord(ColourTable* table, int32_t id, const TrapRecord* record) {
    setTrapError(0);
    if (id < 0) {
        setTrapError(kTrapIdOutOfRange);
        return 0;
    }
    TrapStore* store = trapStoreOf(table);
    if (!store || !record) return 0;
    auto at = store->find(id);
    if (at == store->end()) return 0;
    const TrapRecord& old = at->second;
    // A write may not move a record to another pair. A general record accepts any variant, but one
    // for a third colour must keep its own: stored 5 written with 0xFFFC ends in
    // kTrapWriteChangesPair.
    if (old.objectColour == record->objectColour && old.backgroundColour == record->backgroundColour &&
        (isGeneral(old.variant) || old.variant == record->variant))
        return store->replaceTrapRecord(&id, *record) ? 1 : 0;
    setTrapError(kTrapWriteChangesPair);
    return 0;
}

int32_t addTrapRecord(ColourTable* table, const TrapRecord* record) {
    setTrapError(0);
    TrapStore* store = trapStoreOf(table);
    if (!store || !record) return 0;
    const int32_t found =
        findTrapRecord(table, record->objectColour, record->backgroundColour, int16_t(record->variant));
    if (found) {
        const TrapRecord& old = store->find(found)->second;
        // The lookup may have fallen back to the general record of the pair. A record for a third
        // colour must not overwrite that one, so it is added beside it under a new id.
        if (isGeneral(old.variant) == isGeneral(record->variant)) {
            writeTrapRecord(table, found, record);
            return found;
        }
    }
    return store->addTrapRecordWithNewId(*record);
}

int32_t removeTrapRecord(ColourTable* table, const int32_t* id) {
    setTrapError(0);
    TrapStore* store = trapStoreOf(table);
    return store ? store->removeTrapRecordFromStore(id) : 0;
}

int32_t importLegacyTraps(ColourTable* table, Handle records, Handle entries) {
    setTrapError(0);
    if (!entries) return 0;
    const int32_t n = countColours(table, 0);
    if (n <= 0 || !records) return 1;
    // The raw pointers r and e are used across calls to addTrapRecord, so both blocks must stay
    // where they are until the loop ends.
    HandleLockScope lockRecords(records), lockEntries(entries);
    const int32_t recordsSize = HandleSize(records), entryCount = HandleSize(entries) / kLegacyEntryBytes;
    const uint8_t* r = *records;
    const uint8_t* e = *entries;
    int32_t at = kLegacyRecordsStart;
    // Records are walked as far as the handle holds them, chains by index within the
    // entries and for at most as many steps as there are entries.
    for (int32_t i = 0; i < n && at + kLegacyRecordBytes <= recordsSize; ++i) {
        const uint8_t* record = r + at;
        int16_t head;
        memcpy(&head, record + kLegacyChainHeadAt, 2);
        // The search is bounded by the bytes left in the handle; a name without its ending zero
        // stops the import.
        const void* nameEnd = memchr(record + kLegacyRecordBytes, 0, size_t(recordsSize - at - kLegacyRecordBytes));
        if (!nameEnd) break;
        const int32_t nameLength = int32_t(static_cast<const uint8_t*>(nameEnd) - (record + kLegacyRecordBytes));
        // Steps over the name, its zero and the padding: a name of 3 bytes takes 4, one of 4 bytes
        // takes 6.
        at += kLegacyRecordBytes + ((nameLength + 2) & ~1);
        int32_t index = head;
        // A negative index ends a chain. The step limit ends one whose links run in a circle.
        for (int32_t steps = 0; index >= 0 && index < entryCount && steps < entryCount; ++steps) {
            const uint8_t* entry = e + index * kLegacyEntryBytes;
            uint16_t flags;
            int32_t value;
            int16_t next;
            memcpy(&flags, entry, 2);
            memcpy(&value, entry + 2, 4);
            memcpy(&next, entry + 8, 2);
            const TrapRecord t =
                makeTrapRecord(record[0], entry[6] == 0xFF ? kNoTrapColour : int16_t(entry[6]), kGeneralTrapVariant,
                               (flags & 2) ? kTrapOverprint : value, kTrapIndependent);
            addTrapRecord(table, &t);
            index = next;
        }
    }
    return 1;
}

void setAutomaticTrapValue(AutomaticTrapValueFunction function) { gAutomaticTrapValue = function; }

// A record's value comes first, then the preferences. custom is set but never cleared here, so the
// caller must start it at 0.
int32_t trapValue(int16_t variant, ColourTable* table, int16_t objectColour, int16_t backgroundColour, int32_t type,
                  int32_t* custom) {
    const TrapSettings& settings = currentTrapSettings();
    int32_t v;
    bool fromPreferences = false;
    TrapRecord r;
    if (const int32_t id = findTrapRecord(table, objectColour, backgroundColour, variant);
        id && readTrapRecord(table, id, &r)) {
        v = r.word6;
    } else {
        // Without a record the pair knocks out or traps by default, as the preference flag says.
        // This is no value of the pair's own, so custom must stay as it is.
        fromPreferences = (settings.flags & kTrapUnrecordedPairsKnockOut) != 0;
        v = fromPreferences ? kTrapKnockout : kTrapDefault;
    }
    if (v != kTrapDefault && !fromPreferences && custom) *custom = 1;
    if (type == 0) return v;
    if (v == kTrapDefault) {
        // The automatic function needs two real colours; with no background the amount comes from
        // the settings, or the code says indeterminate.
        if (backgroundColour < 0) return type == 2 ? settings.unknownBackgroundAmount : kTrapIndeterminate;
        // Both tints are passed as 0x10000, which is 1.0 in fixed point.
        const int32_t a = gAutomaticTrapValue ? gAutomaticTrapValue(table, objectColour, 0x10000, backgroundColour, 0x10000) : 0;
        if (type != 1) return a;
        if (a == 0) return kTrapKnockout;
        if (a == kTrapOverprint) return kTrapOverprint;
        // For type 1 the sign alone picks the code: 0x4000 gives kTrapAutoAmount, -0x4000 the
        // reversed one.
        return a > 0 ? kTrapAutoAmount : kTrapAutoAmountReversed;
    }
    if (type != 2) return v;
    switch (v) {
    case kTrapAutoAmountReversed:
        // The overprint code is no amount and must not be negated; a default of 0x4000 becomes
        // -0x4000.
        return settings.defaultAmount == kTrapOverprint ? kTrapOverprint : -settings.defaultAmount;
    case kTrapAutoAmount: return settings.defaultAmount;
    case kTrapKnockout: return 0;
    default: return v;
    }
}

namespace {

std::string trapText(ColourTable* table, int16_t objectColour, int16_t backgroundColour, int16_t variant) {
    int32_t custom = 0;
    const int32_t v = trapValue(variant, table, objectColour, backgroundColour, 2, &custom);
    std::string text;
    switch (v) {
    case kTrapOverprint:
    case kTrapOverprintShown: text = listText(kOverprintText); break;
    case kTrapKnockout:
    case 0: text = listText(kKnockoutText); break;
    case kTrapDefault: text = listText(kDefaultText); break;
    case kTrapAutoAmount: text = listText(kAutoAmountText); break;
    case kTrapAutoAmountReversed: text = listText(kAutoAmountReversedText); break;
    case kTrapIndeterminate: text = listText(kIndeterminateText); break;
    default:
        // A value that is neither a known code nor within 36 pt leaves the text empty, apart from
        // the custom marker.
        if (v >= -kTrapAmountLimit && v <= kTrapAmountLimit) text = amountText(v);
    }
    if (custom) text += listText(kCustomMarkerText);
    return text;
}

}  // namespace

int32_t trapValueText(ColourTable* table, int16_t objectColour, int16_t backgroundColour, int16_t variant,
                      int32_t maxLength, char* out) {
    setTrapError(0);
    return copyTextOut(trapText(table, objectColour, backgroundColour, variant).c_str(), maxLength, out);
}

// Stricter than trapValueText: negative colours and variants are refused, which rules out
// kNoTrapColour and the general variant -4. All checks come before the text is built, so a refused
// call writes to neither output.
int32_t apiTrapValueText(ColourTable* table, int16_t objectColour, int16_t backgroundColour, int16_t variant,
                         int32_t maxLength, StringRef* ref, char* text) {
    ApiCall call;
    if (!trapStoreOf(table)) return call.fail(kApiNoObject);
    if (objectColour < 0) return call.fail(5);
    if (backgroundColour < 0) return call.fail(6);
    if (variant < 0) return call.fail(7);
    if (!ref) return call.fail(9);
    if (!text) return call.fail(10);
    const std::string s = trapText(table, objectColour, backgroundColour, variant);
    copyTextOut(s.c_str(), maxLength, text);
    *ref = (new String(s))->ref();
    return 0;
}
