/*
 * Holds the program's preference Handle and reads or changes single fields of it, or of a record
 * passed in, by byte offset. The accessors check the offset against the record's size, so a
 * missing or short record reads as 0 and ignores writes. The start-up adjustments and the add-on
 * entries are built on the word and bit helpers.
 */
#include "modules/app_preferences.h"

#include <cstring>

#include "document/collect/collect_for_output.h"
#include "geometry/fallback_font_table.h"
#include "toolbox/api_error.h"

namespace {
Handle gPreferences;
}

Handle appPreferences() { return gPreferences; }

void setAppPreferences(Handle preferences) { gPreferences = preferences; }

uint8_t appPreferenceByte(int32_t offset) {
    if (!gPreferences || offset < 0 || offset >= HandleSize(gPreferences)) return 0;
    return (*gPreferences)[offset];
}

int32_t appPreferenceFixed(int32_t offset) {
    // All four bytes must lie inside: in a 512-byte record the last offset accepted is 508. The
    // copy by memcpy allows an offset that is not aligned for a 32-bit read.
    if (!gPreferences || offset < 0 || offset > HandleSize(gPreferences) - 4) return 0;
    int32_t value = 0;
    std::memcpy(&value, *gPreferences + offset, sizeof value);
    return value;
}

uint16_t preferenceWord(Handle record, int32_t offset) {
    if (!record || offset < 0 || offset > HandleSize(record) - 2) return 0;
    // Low byte first: stored bytes 0x34, 0x12 read as 0x1234 whatever the host's byte order.
    return static_cast<uint16_t>((*record)[offset] | ((*record)[offset + 1] << 8));
}

void setPreferenceWord(Handle record, int32_t offset, uint16_t value) {
    if (!record || offset < 0 || offset > HandleSize(record) - 2) return;
    (*record)[offset] = static_cast<uint8_t>(value);
    (*record)[offset + 1] = static_cast<uint8_t>(value >> 8);
}

bool preferenceBit(Handle record, int32_t offset, int bit) { return (preferenceWord(record, offset) >> bit) & 1; }

void setPreferenceBit(Handle record, int32_t offset, int bit, bool on) {
    const uint16_t word = preferenceWord(record, offset);
    const auto mask = static_cast<uint16_t>(1u << bit);
    setPreferenceWord(record, offset, static_cast<uint16_t>(on ? (word | mask) : (word & ~mask)));
}

bool adjustLoadedPreferences(Handle record, int16_t programCount) {
    if (!record) return false;
    // The word is judged as signed, so a stored 0xFFFF counts as -1 and is replaced too.
    if (static_cast<int16_t>(preferenceWord(record, kPrefStartupCount)) <= 0)
        setPreferenceWord(record, kPrefStartupCount, static_cast<uint16_t>(programCount));
    const bool inputBit = preferenceBit(record, kPrefFlags30, 8);
    // Bit 5 of this word is bit 0x20 of byte 30, the live drag switch, so a record with bit 4
    // clear comes out with live drags on.
    if (!preferenceBit(record, kPrefFlags30, 4)) setPreferenceBit(record, kPrefFlags30, 5, true);
    if (!preferenceBit(record, kPrefFlags30, 7)) setPreferenceBit(record, kPrefFlags26, 2, true);
    return inputBit;
}

void fillMissingScreenAngles(Handle record, Handle programRecord) {
    constexpr int32_t end = kPrefScreenAngles + kPrefScreenAngleBytes;
    // Besides short records, this turns away a record compared with itself, whose copy below would
    // have source and destination overlapping.
    if (!record || !programRecord || record == programRecord || HandleSize(record) < end ||
        HandleSize(programRecord) < end)
        return;
    const uint8_t* angles = *record + kPrefScreenAngles;
    // A single nonzero byte anywhere in the 16 means angles were saved, and then none of the four
    // is replaced.
    for (int32_t i = 0; i < kPrefScreenAngleBytes; ++i)
        if (angles[i] != 0) return;
    std::memcpy(*record + kPrefScreenAngles, *programRecord + kPrefScreenAngles, kPrefScreenAngleBytes);
}

void loadCollectOptions(Handle record) {
    // The options pane saves the word while a collection runs, with bit 0 set: a word of 0
    // was never saved, while bit 0 alone is a choice of no options, kept as such.
    const uint16_t saved = preferenceWord(record, kPrefCollectOptions);
    if (saved != 0) collectOptions = static_cast<uint16_t>(saved & ~kCollectRunning);
}

int32_t getFallbackFontsFlag(uint8_t* flagOut) {
    ApiCall call;
    if (!flagOut) return call.fail(kApiNoObject);
    *flagOut = preferenceBit(gPreferences, kPrefFlags28, 13) ? 1 : 0;
    fontIdCache();
    return 0;
}

int32_t setFallbackFontsFlag(int32_t value) {
    ApiCall call;
    fontIdCache();
    // Only bit 0 of the value counts: 1 and 3 switch the fonts on, 2 switches them off. Without a
    // loaded record nothing is stored and the answer is still 0.
    setPreferenceBit(gPreferences, kPrefFlags28, 13, (value & 1) != 0);
    return 0;
}

int32_t checkFontArguments(int16_t number, void* pointer) {
    ApiCall call;
    // The number is judged first, so a negative number with a null pointer answers kApiNoObject.
    if (number < 0) return call.fail(kApiNoObject);
    if (!pointer) return call.fail(kApiOutOfRange);
    return 0;
}
