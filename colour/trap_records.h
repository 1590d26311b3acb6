// Trap records: how the edge of an object in one colour printed on another is treated.
// Each colour table keeps a trap store of records naming an object colour, a background
// colour and a variant (the pair's general record, or one for a third colour), with a
// trap value and flags; output asks for the trap of a pair, with the trapping preferences
// for pairs without a record. The operations are add-on entries and report through the
// third colour error word. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>

#include "colour/colour_list.h"
#include "resources/id_pool.h"
#include "toolbox/memory.h"
#include "toolbox/text_string.h"

class ColourTable;
class TypedStream;

// A trap record's settings are the data of the colour list's trap groups: object and
// background colour, variant (bit 15 set: the pair's general record), value and flags.
using TrapRecord = TrapGroupData;

// A record of the settings.
inline TrapRecord makeTrapRecord(int16_t objectColour, int16_t backgroundColour, uint16_t variant, int32_t value,
                                 int32_t flags) {
    TrapRecord r{};
    r.objectColour = objectColour;
    r.backgroundColour = backgroundColour;
    r.variant = variant;
    r.word6 = value;
    r.word10 = flags;
    return r;
}

constexpr int16_t kNoTrapColour = -4;
constexpr uint16_t kGeneralTrapVariant = 0xFFFC;  // -4
constexpr int32_t kTrapIndependent = 1;           // flags bit 0

// Trap values: an amount from -36 pt to +36 pt, or one of these codes.
constexpr int32_t kTrapDefault = 0x7FFFFFFF;
constexpr int32_t kTrapOverprint = 0x6FFFFFFF;
constexpr int32_t kTrapOverprintShown = 0x7FFFFFFE;
constexpr int32_t kTrapKnockout = 0x7FFFFFF8;
constexpr int32_t kTrapAutoAmount = 0x7FFFFFF7;
constexpr int32_t kTrapAutoAmountReversed = 0x7FFFFFF6;
constexpr int32_t kTrapIndeterminate = 0x7FFFFFF5;
constexpr int32_t kTrapAmountLimit = 0x240000;  // 36 pt

// A stored trap store whose count is negative.
class TrapStoreDamaged : public std::runtime_error {
public:
    TrapStoreDamaged() : std::runtime_error("the stored trap records are damaged") {}
};

// The records of a table by positive id, with the pool their ids come from; the two are
// kept in step: an id goes back to the pool whenever its insertion fails or its record
// goes.
class TrapStore {
public:
    using Records = std::map<int32_t, TrapRecord>;
    using const_iterator = Records::const_iterator;

    TrapStore() : pool_(1, INT32_MAX) {}

    // The new record's id; 0 when no id was left or the insertion failed.
    int32_t addTrapRecordWithNewId(const TrapRecord& record);
    // The id; 0 when it could not be reserved or was taken.
    int32_t insertTrapRecord(const int32_t* id, const TrapRecord& record);
    // Whether a record with that id existed and was replaced.
    bool replaceTrapRecord(const int32_t* id, const TrapRecord& record);
    // 1 when removed, 0 when there was no such record.
    int32_t removeTrapRecordFromStore(const int32_t* id);
    // The stream form: the count, then each record's id, colours, variant, value and flags.
    TypedStream& readTrapStore(TypedStream& stream);
    TrapStore& assignTrapStore(const TrapStore& other);

    const_iterator begin() const { return records_.begin(); }
    const_iterator end() const { return records_.end(); }
    const_iterator find(int32_t id) const { return records_.find(id); }
    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }

private:
    Records records_;
    SignedIdPool pool_;
};

// The store of a table's colour list; a null table is the current document's. Null when
// the table has no colour list.
TrapStore* trapStoreOf(ColourTable* table);

// Add-on entries; each clears the third colour error word on entry.
int32_t findTrapRecord(ColourTable* table, int16_t objectColour, int16_t backgroundColour, int16_t variant);
int32_t readTrapRecord(ColourTable* table, int32_t id, TrapRecord* out);
int32_t trapValueText(ColourTable* table, int16_t objectColour, int16_t backgroundColour, int16_t variant,
                      int32_t maxLength, char* out);
int32_t writeTrapRecord(ColourTable* table, int32_t id, const TrapRecord* record);
int32_t addTrapRecord(ColourTable* table, const TrapRecord* record);
int32_t removeTrapRecord(ColourTable* table, const int32_t* id);
// Imports the trap chains of an older form of colour records; 0 for a null entries
// handle, else 1.
int32_t importLegacyTraps(ColourTable* table, Handle records, Handle entries);

// The trap of a pair. Type 0 answers the stored or preferred value as it is; type 1 the
// code that stands for it; type 2 the amount. custom is set to 1 when a record of the
// pair holds a value of its own.
int32_t trapValue(int16_t variant, ColourTable* table, int16_t objectColour, int16_t backgroundColour, int32_t type,
                  int32_t* custom);
// The error-pair form of trapValueText, which also hands back the text as a String (the
// caller's) through *ref.
int32_t apiTrapValueText(ColourTable* table, int16_t objectColour, int16_t backgroundColour, int16_t variant,
                         int32_t maxLength, StringRef* ref, char* text);

// The output layer's automatic trap of two colours (an amount, 0, or kTrapOverprint);
// until output installs one, pairs trap by 0.
using AutomaticTrapValueFunction = int32_t (*)(ColourTable* table, int16_t objectColour, Fixed objectTint,
                                               int16_t backgroundColour, Fixed backgroundTint);
void setAutomaticTrapValue(AutomaticTrapValueFunction function);
