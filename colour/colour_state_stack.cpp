/*
 * Keeps program-wide colour state in file-level variables: a stack of up to eight records, a
 * 256-step tone table, a busy flag and an error word. initColourStateStack makes the stack and the
 * table, and disposal also resets the flag and the word. Stack operations go to modules first and
 * fall back to the built-in stack. The two request entries check their arguments, pass them to
 * modules in a hook block and answer with the last error code.
 */
#include "colour/colour_state_stack.h"

#include <cstring>

#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"

namespace {

Handle gStack;
uint8_t* gToneTable;
bool gBusy;

constexpr int kToneSteps = 256;

// The block of hook 249.
struct ColourStateHookBlock {
    uint32_t reserved[2];
    int32_t answer;
    int32_t op;
    ColourStateRecord* record;
};

// A falling curve in four straight pieces that meet at their ends: 255 at step 0, 253 at 64, 223
// at 128, 159 at 192 and 0 at 255. In the last piece 30528 is 159 * 192, so its fall starts from
// zero there.
uint8_t toneAt(int j) {
    if (j <= 64) return uint8_t(255 - ((2 * j) >> 6));
    if (j <= 128) return uint8_t(253 - ((30 * (j - 64)) >> 6));
    if (j <= 192) return uint8_t(223 - (j - 128));
    return uint8_t(159 - ((159 * j - 30528) / 63));
}

}  // namespace

int32_t colourStateStack(int32_t op, ColourStateRecord* record) {
    if (countHookHandlers(kColourStateHook) > 0) {
        ColourStateHookBlock block{{0, 0}, 0, op, record};
        callHookHandlers(kHookAllModules, kColourStateHook, &block, 0, nullptr);
        // A non-zero answer from a module ends the operation with 0 and leaves the built-in stack
        // as it was.
        if (block.answer != 0) return 0;
    }
    // Every operation needs a record, even the pop, which does not read it.
    if (!gStack || !record) return 0;
    auto* s = HandleAs<ColourStateStack>(gStack);
    int32_t d = s->depth;
    switch (op) {
    case kColourStatePush:
        if (d >= kColourStateCapacity) return 0;
        s->depth = d + 1;
        // The level goes into the caller's record before the copy, so both carry it: a push at
        // depth 2 fills slots[2] with level 3.
        record->level = d + 1;
        s->slots[d] = *record;
        return 1;
    case kColourStatePop:
        if (d <= 0) return 0;
        s->depth = d - 1;
        return 1;
    case kColourStateTop:
        if (d <= 0) {
            *record = ColourStateRecord{};
            return 0;
        }
        *record = s->slots[d - 1];
        return 1;
    case kColourStateReplaceTop:
        if (d <= 0) return 0;
        record->level = d;
        s->slots[d - 1] = *record;
        return 1;
    case kColourStateReadLevel: {
        // Taken out first, because the record that holds the level is overwritten below, by the
        // slot or by zeros.
        int32_t L = record->level;
        if (L <= 0 || L > d) {
            *record = ColourStateRecord{};
            return 0;
        }
        *record = s->slots[L - 1];
        return 1;
    }
    case kColourStateWriteLevel: {
        int32_t L = record->level;
        if (L <= 0 || L > d) return 0;
        s->slots[L - 1] = *record;
        return 1;
    }
    default:
        return 0;
    }
}

int16_t initColourStateStack() {
    // Frees what an earlier call made, so that a second init does not leak it.
    disposeColourStateStack();
    gStack = HandleNewClear(sizeof(ColourStateStack));
    if (gStack) HandleAs<ColourStateStack>(gStack)->capacity = kColourStateCapacity;
    gToneTable = static_cast<uint8_t*>(PtrNew(kToneSteps));
    // A missing stack handle does not show in the result; colourStateStack then answers 0.
    // memFullErr stands in when the memory error is 0, so a failed table is not reported as
    // success.
    if (!gToneTable) return MemoryLastError() ? MemoryLastError() : OSErr(memFullErr);
    for (int j = 0; j < kToneSteps; ++j) gToneTable[j] = toneAt(j);
    return 0;
}

void disposeColourStateStack() {
    HandleDisposeClear(&gStack);
    PtrDisposeClear(reinterpret_cast<void**>(&gToneTable));
    gBusy = false;
    colourThirdErrorWord() = 0;
}

const uint8_t* toneTable() { return gToneTable; }

namespace {

int32_t offerRequest(int16_t hook, int32_t a, uint32_t space, const void* value, int16_t flags, int32_t c,
                     void* result) {
    ColourSpaceRequestBlock block{hook, 0, 0, a, space, value, flags, c, result};
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    // Unless a module sets handled, the last error code is left alone and goes back to the caller
    // as it stands.
    if (block.handled) setLastError(block.answer);
    return lastErrorCode();
}

// The checks both requests share, in order; the code of the first failure (reported).
int32_t checkRequest(ApiCall& api, int32_t a, uint32_t space, const void* value, int16_t flags) {
    if (a == 0 || a == -1) return api.fail(4);
    if (space == 0 || space == fourCC("VNON") || space == fourCC("VDSP")) return api.fail(5);
    if (!value) return api.fail(6);
    if (uint16_t(flags) & 0x8000) return api.fail(7);
    return 0;
}

}  // namespace

int32_t requestColourSpaceService(int32_t a, uint32_t space, const void* value, int16_t flags, int32_t c,
                                  void* result) {
    ApiCall api;
    if (int32_t e = checkRequest(api, a, space, value, flags)) return e;
    // Both ends pass: 0 and 0x10000 (65536) are accepted, 65537 is not.
    if (c < 0 || c > 0x10000) return api.fail(8);
    if (!result) return api.fail(9);
    return offerRequest(kColourSpaceRequestHook, a, space, value, flags, c, result);
}

int32_t requestModelColourSpaceService(int32_t a, uint32_t space, const void* value, int16_t flags, uint32_t model,
                                       void* result) {
    ApiCall api;
    if (int32_t e = checkRequest(api, a, space, value, flags)) return e;
    // Zero and the models listed here are refused, so modules are asked about other models only.
    switch (model) {
    case 0:
    case kLabModel:
    case kRgbModel:
    case kHsbModel:
    case kGreyModel:
    case kXyzModel:
    case kSixColourModel:
        return api.fail(8);
    }
    if (!result) return api.fail(9);
    return offerRequest(kModelColourSpaceRequestHook, a, space, value, flags, int32_t(model), result);
}

int32_t answerOne() { return 1; }
int32_t answerFlag(int32_t, int32_t, int32_t flag) { return flag != 0 ? 1 : 0; }

void beginColourBusy() {
    clearLastError();
    // The flag does not count nesting: a second begin gives error 18 and leaves it set, and a
    // single end clears it.
    if (gBusy)
        setLastError(18);
    else
        gBusy = true;
}

int32_t endColourBusy() {
    clearLastError();
    if (gBusy) {
        gBusy = false;
        return 0;
    }
    setLastError(17);
    return 17;
}

int16_t& colourThirdErrorWord() {
    static int16_t word = 0;
    return word;
}

int16_t swapColourThirdError(int16_t value) {
    int16_t old = colourThirdErrorWord();
    colourThirdErrorWord() = value;
    return old;
}
int16_t takeColourThirdError() { return swapColourThirdError(0); }
int16_t peekColourThirdError() { return colourThirdErrorWord(); }

int32_t disposeColourStateStorage() {
    disposeColourStateStack();
    return 0;
}
