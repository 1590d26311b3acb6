// The program-wide stack of colour state records that nested conversions push and pop,
// the tone table of the pixel conversions, and the small colour entries for add-on
// modules: colour-space requests handed to modules, the busy flag and the third colour
// error word. Window thread only.
#pragma once

#include <cstdint>

#include "colour/colour_model.h"

// A colour state record: 56 bytes, the caller's content except the level at byte 24
// (1 = bottom of the stack).
#define COLOUR_STATE_RECORD_FIELDS(FIELD)   \
    FIELD(head, 0, uint8_t[24], keep)       \
    FIELD(level, 24, int32_t, swap)         \
    FIELD(rest, 28, uint8_t[28], keep)
GALLEY_RECORD(ColourStateRecord, 56, COLOUR_STATE_RECORD_FIELDS)

constexpr int32_t kColourStateCapacity = 8;
#define COLOUR_STATE_STACK_FIELDS(FIELD)      \
    FIELD(capacity, 0, int32_t, swap)         \
    FIELD(depth, 4, int32_t, swap)            \
    FIELD(slots, 8, ColourStateRecord[kColourStateCapacity], swap)
GALLEY_RECORD(ColourStateStack, 456, COLOUR_STATE_STACK_FIELDS)

enum ColourStateOp : int32_t {
    kColourStatePush = 1,
    kColourStatePop = 2,
    kColourStateTop = 3,
    kColourStateReplaceTop = 4,
    kColourStateReadLevel = 5,
    kColourStateWriteLevel = 6,
};

// The hook that lets a module take every operation of the stack.
constexpr int16_t kColourStateHook = 249;
// Hooks of the colour-space requests.
constexpr int16_t kColourSpaceRequestHook = 873;
constexpr int16_t kModelColourSpaceRequestHook = 874;

int32_t colourStateStack(int32_t op, ColourStateRecord* record);
// Makes the stack and the tone table; the memory error of the tone table.
int16_t initColourStateStack();
void disposeColourStateStack();
// The 256-step tone table, null before initColourStateStack.
const uint8_t* toneTable();

// Hook 873 and 874 block.
struct ColourSpaceRequestBlock {
    int32_t hook;
    int32_t answer;
    int32_t handled;
    int32_t a;
    uint32_t space;
    const void* value;
    int16_t flags;
    int32_t c;
    void* result;
};

int32_t requestColourSpaceService(int32_t a, uint32_t space, const void* value, int16_t flags, int32_t c,
                                  void* result);
int32_t requestModelColourSpaceService(int32_t a, uint32_t space, const void* value, int16_t flags, uint32_t model,
                                       void* result);
int32_t answerOne();
int32_t answerFlag(int32_t, int32_t, int32_t flag);
void beginColourBusy();
int32_t endColourBusy();
// The error word of the trap entries; add-on modules swap, take and peek it.
int16_t& colourThirdErrorWord();
int16_t swapColourThirdError(int16_t value);
int16_t takeColourThirdError();
int16_t peekColourThirdError();

// Frees the tone table and the stack's handle: 0.
int32_t disposeColourStateStorage();
