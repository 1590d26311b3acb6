/*
 * Makes, copies, fills, reads and frees the settings of a rendering on behalf of add-on modules. A
 * RenderSettings embeds one record and one options block: the getters for these lend pointers into
 * it, while the setters copy a whole block in, so a block made on its own can be filled field by
 * field and then handed over by value. Paths are cloned and entries are allocated anew on every
 * copy, but the items that entries name are only pointed at. Entries check their pointers first,
 * return 0 on success and otherwise pass an error code through ApiCall.
 */
#include "items/render_settings.h"

#include <cstring>
#include <new>

#include "colour/colour_space_stack.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/path_object.h"

namespace {
// Null stays null, so copying a record without a path clears the path of the target.
PathObject* copyOfPath(const PathObject* path) { return path ? path->clone() : nullptr; }

// The making and freeing entries of the objects, blank records and options blocks.
template <class T>
int32_t newBlock(T** out) {
    ApiCall call;
    if (!out) return call.fail(kApiNoObject);
    *out = new (std::nothrow) T;
    return 0;
}
template <class T>
int32_t deleteBlock(T* block) {
    ApiCall call;
    if (!block) return call.fail(kApiNoObject);
    // The destructor of T does the rest: a RenderSettings deletes its entries and its embedded
    // record then disposes of its path.
    delete block;
    return 0;
}
}  // namespace

// The member initialisers run before the body, so pathObject is already null when the assignment
// tests it for something to dispose of.
RenderSettingsRecord::RenderSettingsRecord(const RenderSettingsRecord& other) { *this = other; }

RenderSettingsRecord& RenderSettingsRecord::operator=(const RenderSettingsRecord& other) {
    if (this == &other) return *this;
    // Cloned before the old path is disposed of, while both records still hold what they had.
    PathObject* path = copyOfPath(other.pathObject);
    if (pathObject) ShapeDispose(pathObject);
    offsetX = other.offsetX, offsetY = other.offsetY;
    canvasWidth = other.canvasWidth, canvasHeight = other.canvasHeight;
    resolutionX = other.resolutionX, resolutionY = other.resolutionY;
    scaleX = other.scaleX, scaleY = other.scaleY;
    pathObject = path;
    deviceValue = other.deviceValue;
    backgroundShade = other.backgroundShade, backgroundOpacity = other.backgroundOpacity;
    backgroundColourId = other.backgroundColourId, backgroundHalfWord = other.backgroundHalfWord;
    memcpy(furtherWords, other.furtherWords, sizeof furtherWords);
    return *this;
}

RenderSettingsRecord::~RenderSettingsRecord() {
    if (pathObject) ShapeDispose(pathObject);
}

// Only the values that differ from the record's zeros are set, so offset, canvas size and path
// stay empty until a module gives them. The shade and opacity of 0x10000 are 1.0 as Fixed.
RenderSettings::RenderSettings() : colourSpaceCode(kDisplayColourSpace) {
    record.resolutionX = record.resolutionY = kDefaultRenderResolution;
    record.scaleX = record.scaleY = 1.0;
    record.deviceValue = kDefaultRenderDeviceValue;
    record.backgroundShade = record.backgroundOpacity = 0x10000;
    record.backgroundColourId = 1;
}

RenderSettings::RenderSettings(const RenderSettings& other) : colourSpaceCode(kDisplayColourSpace) { *this = other; }

RenderSettings& RenderSettings::operator=(const RenderSettings& other) {
    // Without this test clearEntries would empty the very list that the loop below copies from.
    if (this == &other) return *this;
    record = other.record;
    clearEntries();
    // Each settings object deletes its own entries, so the pointers cannot be shared; the item
    // inside an entry is shared.
    for (const RenderSettingsEntry* e : other.entries) entries.push_back(new RenderSettingsEntry(*e));
    colourSpaceCode = other.colourSpaceCode;
    options = other.options;
    return *this;
}

RenderSettings::~RenderSettings() { clearEntries(); }

// Frees the entries but not their items. The list is emptied as well, so a later call, such as the
// destructor's, finds nothing left to delete.
void RenderSettings::clearEntries() {
    for (RenderSettingsEntry* e : entries) delete e;
    entries.clear();
}

int32_t newRenderSettings(RenderSettings** out) { return newBlock(out); }

int32_t deleteRenderSettings(RenderSettings* settings) { return deleteBlock(settings); }

// The checks most entries share: 4 for a null first argument, 5 for a null second one.
#define RENDER_CHECK(first, second)                         \
    ApiCall call;                                           \
    if (!(first)) return call.fail(kApiNoObject);           \
    if (!(second)) return call.fail(kApiOutOfRange)

// Lends the embedded record itself: writes through the pointer change the settings, and it ends
// with them, so it must not go to deleteRenderSettingsRecord.
int32_t renderSettingsRecordOf(RenderSettings* settings, RenderSettingsRecord** out) {
    RENDER_CHECK(settings, out);
    *out = &settings->record;
    return 0;
}

int32_t setRenderSettingsRecord(RenderSettings* settings, const RenderSettingsRecord* record) {
    RENDER_CHECK(settings, record);
    // The assignment clones the path, so the caller still owns its record and may change or delete
    // it afterwards.
    settings->record = *record;
    return 0;
}

// Builds a new handle on each call and keeps no reference to it, so later changes to the settings
// do not show in it.
int32_t renderSettingsEntries(RenderSettings* settings, Handle* out) {
    RENDER_CHECK(settings, out);
    const size_t bytes = settings->entries.size() * kRenderEntryBytes;
    // Handle sizes are signed 32-bit numbers, which at 8 bytes a pair allows 268,435,455 entries.
    if (bytes > size_t(INT32_MAX)) return call.fail(kApiStorageFailure);
    Handle h = HandleNewClear(int32_t(bytes));
    if (!h) return call.fail(kApiStorageFailure);
    for (size_t i = 0; i < settings->entries.size(); ++i) {
        // The reference comes first, then the flags: entry 2 has its reference at byte 16 and its
        // flags at byte 20.
        const uint32_t words[2] = {ObjectRefOf(settings->entries[i]->item), settings->entries[i]->flags};
        memcpy(*h + i * kRenderEntryBytes, words, sizeof words);
    }
    *out = h;
    return 0;
}

// Replaces the list rather than adding to it. The old entries go first, so if storage fails
// part-way the settings hold the pairs read up to then.
int32_t setRenderSettingsEntries(RenderSettings* settings, Handle entries) {
    RENDER_CHECK(settings, entries);
    settings->clearEntries();
    // A trailing part of a pair is ignored: 20 bytes give 2 entries.
    const int32_t count = HandleSize(entries) / kRenderEntryBytes;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t words[2];
        memcpy(words, *entries + int64_t(i) * kRenderEntryBytes, sizeof words);
        // An item of 0, or a reference that names no object (any more), is left out.
        auto* item = static_cast<ItemObject*>(ObjectFromRef(words[0]));
        if (!item) continue;
        auto* entry = new (std::nothrow) RenderSettingsEntry;
        if (!entry) return call.fail(kApiStorageFailure);
        entry->item = item;
        entry->flags = words[1];
        // The order of the handle is kept but gaps close up, so after a pair is left out an
        // entry's index no longer matches its index in the handle.
        settings->entries.push_back(entry);
    }
    return 0;
}

int32_t renderSettingsColourSpace(RenderSettings* settings, uint32_t* out) {
    RENDER_CHECK(settings, out);
    *out = settings->colourSpaceCode;
    return 0;
}

int32_t setRenderSettingsColourSpace(RenderSettings* settings, uint32_t code) {
    // Upholds the rule stated for colourSpaceCode; a refused code leaves the earlier one in place.
    RENDER_CHECK(settings, code != 0 && code != kNoColourSpace);
    settings->colourSpaceCode = code;
    return 0;
}

int32_t renderSettingsOptionsOf(RenderSettings* settings, RenderOptions** out) {
    RENDER_CHECK(settings, out);
    *out = &settings->options;
    return 0;
}

int32_t setRenderSettingsOptions(RenderSettings* settings, const RenderOptions* options) {
    RENDER_CHECK(settings, options);
    settings->options = *options;
    return 0;
}

int32_t newRenderSettingsRecord(RenderSettingsRecord** out) { return newBlock(out); }

// With the copy of a path that slot 4378 gave it.
int32_t deleteRenderSettingsRecord(RenderSettingsRecord* record) { return deleteBlock(record); }

int32_t renderOffset(RenderSettingsRecord* record, double* out) {
    RENDER_CHECK(record, out);
    out[0] = record->offsetX;
    out[1] = record->offsetY;
    return 0;
}

// Offsets may be negative, so unlike the sizes and scales below they are stored without a range
// test.
int32_t setRenderOffset(RenderSettingsRecord* record, double x, double y) {
    ApiCall call;
    if (!record) return call.fail(kApiNoObject);
    record->offsetX = x;
    record->offsetY = y;
    return 0;
}

// Defines the getter and setter of one double field. The test is written as value >= 0.0 because
// NaN fails it too, while zero passes.
#define RENDER_DEFINE_DOUBLE(field, getter, setter)            \
    int32_t getter(RenderSettingsRecord* record, double* out) { \
        RENDER_CHECK(record, out);                              \
        *out = record->field;                                   \
        return 0;                                               \
    }                                                           \
    int32_t setter(RenderSettingsRecord* record, double value) { \
        RENDER_CHECK(record, value >= 0.0);                     \
        record->field = value;                                  \
        return 0;                                               \
    }
// The field list lives in the header and drives both declarations and definitions, so a field
// added there gets its two entries here.
RENDER_DOUBLE_FIELDS(RENDER_DEFINE_DOUBLE)
#undef RENDER_DEFINE_DOUBLE

int32_t renderPath(RenderSettingsRecord* record, PathObject** out) {
    // Lends the record's own path, or null when it has none; the next setRenderPath disposes of
    // it.
    RENDER_CHECK(record, out);
    *out = record->pathObject;
    return 0;
}

int32_t setRenderPath(RenderSettingsRecord* record, PathObject* path) {
    // A null path is refused, so this entry can replace a path but not remove one.
    RENDER_CHECK(record, path);
    PathObject* copy = path->clone();
    // The old path is still in place here, so a failed clone leaves the record as it was.
    if (!copy) return call.fail(kApiStorageFailure);
    if (record->pathObject) ShapeDispose(record->pathObject);
    record->pathObject = copy;
    return 0;
}

// The caller's array must have room for six words.
int32_t renderBackground(RenderSettingsRecord* record, int32_t* out) {
    RENDER_CHECK(record, out);
    out[0] = record->backgroundShade;
    out[1] = record->backgroundOpacity;
    // The 16-bit casts stop a negative colour id from spreading its sign into the high half: id -1
    // with half-word 2 gives 0x0002FFFF.
    out[2] = int32_t(uint32_t(uint16_t(record->backgroundColourId)) | uint32_t(uint16_t(record->backgroundHalfWord)) << 16);
    for (int i = 0; i < 3; ++i) out[3 + i] = record->furtherWords[i];
    return 0;
}

int32_t setRenderBackground(RenderSettingsRecord* record, int32_t shade, int32_t opacity, int32_t colourWord,
                            int32_t word1, int32_t word2, int32_t word3) {
    ApiCall call;
    if (!record) return call.fail(kApiNoObject);
    record->backgroundShade = shade;
    record->backgroundOpacity = opacity;
    // Undoes the packing of renderBackground: 0x0002FFFF gives id -1 and half-word 2.
    record->backgroundColourId = int16_t(uint32_t(colourWord) & 0xFFFF);
    record->backgroundHalfWord = int16_t(uint32_t(colourWord) >> 16);
    record->furtherWords[0] = word1;
    record->furtherWords[1] = word2;
    record->furtherWords[2] = word3;
    return 0;
}

int32_t renderDeviceValue(RenderSettingsRecord* record, int32_t* out) {
    RENDER_CHECK(record, out);
    *out = record->deviceValue;
    return 0;
}

int32_t setRenderDeviceValue(RenderSettingsRecord* record, int32_t value) {
    ApiCall call;
    if (!record) return call.fail(kApiNoObject);
    record->deviceValue = value;
    return 0;
}

int32_t newRenderOptions(RenderOptions** out) { return newBlock(out); }

int32_t deleteRenderOptions(RenderOptions* options) { return deleteBlock(options); }

// Zeroes both words in place, so pointers to the block, including one lent by
// renderSettingsOptionsOf, stay valid.
int32_t clearRenderOptions(RenderOptions* options) {
    ApiCall call;
    if (!options) return call.fail(kApiNoObject);
    *options = RenderOptions{};
    return 0;
}

int32_t renderOptionBit(RenderOptions* options, int bit, uint8_t* out) {
    // The shift binds tighter than the mask, so bits 0x00080000 give 1 for bit 19 and 0 for the
    // others. The header's wrappers pass 0 to 23 as the bit.
    RENDER_CHECK(options, out);
    *out = uint8_t(options->bits >> bit & 1);
    return 0;
}

int32_t setRenderOptionBit(RenderOptions* options, int bit, int32_t value) {
    ApiCall call;
    if (!options) return call.fail(kApiNoObject);
    // Clears the bit, then puts in the low bit of the value: 3 sets it, 2 clears it, and the other
    // bits keep their state.
    options->bits = (options->bits & ~(1u << bit)) | (uint32_t(value) & 1) << bit;
    return 0;
}
