/*
 * Decides for which destination colours are made and which module serves an output kind. Callers
 * push a colour-space code around their work and pop the same code afterwards; the model query
 * then asks the modules through a hook, or falls back to built-in answers. Output jobs stack their
 * set-ups in a second object, which is built on first use and also maps output kinds to module
 * ids. The plate and the print modes are plain shared variables that the output code sets and
 * clears itself.
 */
#include "colour/colour_space_stack.h"

#include <cstring>
#include <new>

#include "colour/colour_list.h"
#include "colour/colour_model.h"
#include "modules/hook_bus.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/record_layout.h"

// One block carries both the question and the answer: space goes in, and model and the three words
// are read back after the handlers have run.
#define COLOUR_SPACE_MODEL_BLOCK_FIELDS(FIELD) \
    FIELD(hook, 0, int32_t, swap)              \
    FIELD(zero4, 4, int32_t, swap)             \
    FIELD(space, 8, uint32_t, swap)            \
    FIELD(zero12, 12, int32_t, swap)           \
    FIELD(model, 16, uint32_t, swap)           \
    FIELD(word1, 20, int32_t, swap)            \
    FIELD(word2, 24, int32_t, swap)            \
    FIELD(word3, 28, int32_t, swap)
GALLEY_RECORD(ColourSpaceModelBlock, 32, COLOUR_SPACE_MODEL_BLOCK_FIELDS)


namespace {

std::deque<FourCharCode>& spaces() {
    static ColourSpaceStack stack;
    return stack.codes;
}

bool noSpace(FourCharCode code) { return code == 0 || code == kNoColourSpace; }

OutputSetupStack* theOutputSetupStack = nullptr;
// Set while the stack is being built, so that a nested call gets the pointer as it stands instead
// of building a second stack.
bool buildingOutputSetupStack = false;

// The pointer is cleared as well, so a later request builds a new stack rather than returning the
// deleted one.
void destroyOutputSetupStack() {
    delete theOutputSetupStack;
    theOutputSetupStack = nullptr;
}

}  // namespace

int32_t pushColourSpace(FourCharCode code) {
    ApiCall api;
    if (noSpace(code)) return api.fail(kApiNoObject);
    spaces().push_back(code);
    return 0;
}

// On an empty stack *code keeps the caller's value, which currentColourSpaceModel relies on.
int32_t currentColourSpace(FourCharCode* code) {
    ApiCall api;
    if (!code) return api.fail(kApiNoObject);
    if (spaces().empty()) return api.fail(kApiStorageFailure);
    *code = spaces().back();
    return 0;
}

// With VDSP, A and B on the stack, popping A is refused and changes nothing: B has to go first.
// The bottom entry leaves through clearColourSpaceStack, not here.
int32_t popColourSpace(FourCharCode code) {
    ApiCall api;
    auto& stack = spaces();
    if (noSpace(code) || stack.size() < 2 || stack.back() != code) return api.fail(kApiNoObject);
    stack.pop_back();
    return 0;
}

// The record is input as well as output: without handlers, a space other than the display keeps
// the model that the caller put in.
int32_t colourSpaceModel(FourCharCode code, ColourSpaceModel* record) {
    ApiCall api;
    if (noSpace(code)) return api.fail(kApiNoObject);
    if (!record) return api.fail(kApiOutOfRange);
    // One handler is enough to replace the whole record, for the display too. The block starts
    // zeroed, so a model left unanswered comes back as 0 and becomes CMYK below.
    if (countHookHandlers(kHookColourSpaceModel) > 0) {
        ColourSpaceModelBlock block{};
        block.hook = kHookColourSpaceModel;
        block.space = code;
        callHookHandlers(kHookAllModules, kHookColourSpaceModel, &block, 0, nullptr);
        *record = ColourSpaceModel{block.model, block.word1, block.word2, block.word3};
    } else if (code == kDisplayColourSpace) {
        record->model = kRgbModel;
        record->separationMode = 0;
        return 0;
    }
    if (record->model == 0) record->model = kCmykModel;
    return 0;
}

// With an empty stack the code stays 0, the model query refuses it, and the answer is the record's
// initial 0.
uint32_t currentColourSpaceModel() {
    FourCharCode code = 0;
    ColourSpaceModel record;
    currentColourSpace(&code);
    colourSpaceModel(code, &record);
    return record.model;
}

// A second call finds the display in place and adds nothing.
void startColourSpaceStack() {
    if (spaces().empty()) spaces().push_back(kDisplayColourSpace);
}

void clearColourSpaceStack() { spaces().clear(); }

int32_t colourSpaceDepth() { return int32_t(spaces().size()); }

// If memory runs out the answer is null and the next call tries again, so callers test the
// pointer.
OutputSetupStack* outputSetupStack() {
    if (theOutputSetupStack || buildingOutputSetupStack) return theOutputSetupStack;
    buildingOutputSetupStack = true;
    theOutputSetupStack = new (std::nothrow) OutputSetupStack;
    if (theOutputSetupStack) addCleanupCallback(destroyOutputSetupStack);
    buildingOutputSetupStack = false;
    return theOutputSetupStack;
}

bool registerOutputKindModule(uint32_t kindCode, uint32_t moduleId) {
    OutputSetupStack* stack = outputSetupStack();
    if (!stack || kindCode == 0) return false;
    return stack->kinds.emplace(kindCode, moduleId).second;
}

// Kind 0, a duplicate kind and a missing stack all give the same error code.
int32_t registerOutputKind(uint32_t kindCode, uint32_t ownerCode) {
    return registerOutputKindModule(kindCode, moduleIdOfCode(ownerCode)) ? 0 : kApiStorageFailure;
}

int32_t listOutputKinds(Handle* handle) {
    ApiCall api;
    if (!handle) return api.fail(kApiNoObject);
    *handle = nullptr;
    OutputSetupStack* stack = outputSetupStack();
    const int32_t count = stack ? int32_t(stack->kinds.size()) : 0;
    // Four bytes a kind, so three kinds take 12. The map's own order makes the list ascending.
    Handle out = HandleNewClear(count * 4);
    if (!out) return api.fail(kApiStorageFailure);
    int32_t at = 0;
    if (stack)
        for (const auto& [kind, module] : stack->kinds) {
            memcpy(*out + at, &kind, 4);
            at += 4;
        }
    *handle = out;
    return 0;
}

// The output is emptied before the first test, so each early return leaves an empty name and not
// an old one.
void moduleNameOfKey(const OutputSetupStack* stack, String* out, uint32_t kindCode, uint8_t flag) {
    if (!out) return;
    *out = String();
    if (!stack) return;
    auto module = stack->kinds.find(kindCode);
    if (module == stack->kinds.end()) return;
    KindNameBlock block{};
    block.kind = kindCode;
    block.flag = flag;
    moduleSend(module->second, kMessageKindName, &block, 0, 0);
    // The owner's answer is a new String that becomes ours to delete.
    if (const String* answer = String::fromRef(block.answer)) {
        *out = *answer;
        delete answer;
    }
}

// A kind without an owner still succeeds, with an empty String that the caller must delete. The
// flag is cut to its low byte.
int32_t outputKindName(uint32_t kindCode, int32_t flag, StringRef* nameOut) {
    ApiCall api;
    if (!nameOut) return api.fail(kApiOutOfRange);
    *nameOut = 0;
    if (noSpace(kindCode)) return api.fail(kApiNoObject);
    auto* name = new (std::nothrow) String;
    if (!name) return api.fail(kApiStorageFailure);
    moduleNameOfKey(outputSetupStack(), name, kindCode, uint8_t(flag));
    *nameOut = name->ref();
    return 0;
}

OutputSetup* currentOutputSetup() {
    OutputSetupStack* stack = outputSetupStack();
    return stack && !stack->setups.empty() ? stack->setups.back() : nullptr;
}

void pushOutputSetup(OutputSetup* setup) {
    if (OutputSetupStack* stack = outputSetupStack()) stack->setups.push_back(setup);
}

// Set-ups are compared by address, so jobs must end in the reverse order of their start.
bool popOutputSetup(OutputSetup* setup) {
    OutputSetupStack* stack = outputSetupStack();
    if (!stack || stack->setups.empty() || stack->setups.back() != setup) return false;
    stack->setups.pop_back();
    return true;
}

// Flag word 0x8002 gives false, because 0x8000 is tested first. With flag word 0, plate word
// 0x4000 gives true but 0x2000 false, as 0xD000 does not include that bit.
bool setupSeparates(const OutputSetup* setup) {
    if (!setup || (setup->flagWord & kSetupNoSeparations)) return false;
    return (setup->flagWord & kSetupSeparations) || (setup->plateWord & kSetupPlateBits);
}

namespace {
int16_t plateBeingWritten = kNoColour;
// Borrowed, not copied: whoever sets it must set null before the record goes away.
const PrintJobModes* jobModes = nullptr;
}  // namespace

int16_t currentPlate() { return plateBeingWritten; }
void setCurrentPlate(int16_t colourId) { plateBeingWritten = colourId; }
const PrintJobModes* printJobModes() { return jobModes; }
void setPrintJobModes(const PrintJobModes* modes) { jobModes = modes; }
