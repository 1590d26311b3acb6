// The program-wide colour-model tables: the registry that maps a model code to the
// entry through which the model is called (hook number or direct callback) with its data
// record, the table of colour books that the resource chain offers, and the error word of
// the colour-model services. Window thread only.
#pragma once

#include <cstdint>

#include "colour/colour_model.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

// Codes of colourModelErrorWord.
enum : int16_t {
    kColourModelGrowFailed = 16,
    kColourModelNoOut = 17,
    kColourModelNoRegistry = 19,
    kColourModelNoHookNumbers = 21,
    kColourModelBadSelector = 23,
    kColourModelNoData = 25,
    kColourModelUnknown = 26,
    kColourModelBadValue = 27,
    kColourModelTaken = 28,
    kColourModelNoValue = 29,
};

// The registry block: this header, then one entry per model in registration order.
constexpr int kColourModelBuckets = 64;
#define COLOUR_MODEL_REGISTRY_HEADER_FIELDS(FIELD) \
    FIELD(count, 0, int32_t, swap)                 \
    FIELD(dataStore, 4, uint32_t, swap)            \
    FIELD(buckets, 8, int32_t[kColourModelBuckets], swap)
GALLEY_RECORD(ColourModelRegistryHeader, 264, COLOUR_MODEL_REGISTRY_HEADER_FIELDS)

#define COLOUR_MODEL_ENTRY_FIELDS(FIELD)  \
    FIELD(code, 0, uint32_t, keep)        \
    FIELD(dataRecord, 4, int16_t, swap)   \
    FIELD(reserved, 6, uint16_t, swap)    \
    FIELD(hook, 8, int32_t, swap)         \
    FIELD(handler, 12, ObjectRef, swap)   \
    FIELD(next, 16, int32_t, swap)
GALLEY_RECORD(ColourModelEntry, 20, COLOUR_MODEL_ENTRY_FIELDS)

// The type of the registry's data store.
constexpr FourCharCode kColourModelDataStoreType = fourCC("lgcc");

// The book table block: this header, then one entry per id from lowest to highest.
#define COLOUR_MODEL_TABLE_HEADER_FIELDS(FIELD) \
    FIELD(bookCount, 0, int16_t, swap)          \
    FIELD(recentIds, 2, uint8_t[256], keep)     \
    FIELD(recentCount, 258, int16_t, swap)      \
    FIELD(lowestId, 260, int16_t, swap)         \
    FIELD(highestId, 262, int16_t, swap)
GALLEY_RECORD(ColourModelTableHeader, 264, COLOUR_MODEL_TABLE_HEADER_FIELDS)

#define COLOUR_MODEL_TABLE_ENTRY_FIELDS(FIELD) \
    FIELD(kind, 0, uint8_t, keep)              \
    FIELD(openCount, 1, int16_t, swap)         \
    FIELD(store, 3, uint32_t, swap)            \
    FIELD(homeFile, 7, int16_t, swap)          \
    FIELD(recentPosition, 9, int16_t, swap)    \
    FIELD(nextId, 11, uint8_t, keep)
GALLEY_RECORD(ColourModelTableEntry, 12, COLOUR_MODEL_TABLE_ENTRY_FIELDS)

constexpr uint8_t kBookFromStore = 2;  // a 'CMOD' resource has the id
constexpr uint8_t kBookFromData = 1;   // only a 'PNTN' resource with id + 2000
constexpr int16_t kPantoneIdOffset = 2000;

// The two tables' variables.
Handle& colourModelTable();
Handle& colourModelRegistry();

bool buildColourModelTable();
int ensureColourModelTable();
int16_t countColourBooks();
uint8_t firstColourBookId();
uint8_t nextColourBookId(uint8_t id);
uint8_t colourBookKind(uint8_t id);

// The bucket of a code.
constexpr int colourModelBucket(uint32_t code) {
    return int((code + (code >> 8) + (code >> 16) + (code >> 24)) & (kColourModelBuckets - 1));
}
int32_t findColourModel(uint32_t code);
int isColourModelRegistered(uint32_t code);
// Reads entry `index` of the registry (which must exist).
ColourModelEntry colourModelEntry(int32_t index);
int32_t setColourModelData(uint32_t code, int32_t size, const void* data);

int16_t swapColourModelError(int16_t value);
int16_t peekColourModelError();
int16_t takeColourModelError();
void setColourModelError(int16_t code);

// Registration and enumeration.
int32_t registerColourModelByHook(uint32_t code, int32_t hook);
int32_t registerColourModelCallback(uint32_t code, ColourModelProc callback);
int32_t installColourHookTable();
int32_t prepareColourModelCall(ColourModelCall* call, int32_t message, uint32_t code, const void* value);
int32_t sendColourModelCall(ColourModelCall* call);
int32_t colourModelHookOf(uint32_t code, void* out32);
int32_t getColourModelData(uint32_t code, int32_t capacity, void* out);
int32_t colourModelCount();
uint32_t firstColourModel();
uint32_t nextColourModel(uint32_t code);
uint32_t outputModelOf(uint32_t code);

// Start and stop of the colour-model services.
int32_t startColourModelServices();
int32_t stopColourModelServices();
// The hook that tells modules the services stop.
constexpr int16_t kColourServicesStopHook = 205;
