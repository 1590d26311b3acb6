/*
 * Converts a colour value text from one model to another and applies a tint on the way.
 * convertColourWithTint checks its arguments, offers the call to add-on modules, and only then
 * works itself, by one of three routes: the two models' direct conversion, source components, or a
 * colour book's reference colour. Each route leaves target components in one array, which is
 * turned into text at the end; equal models take a shortcut before that. The tint goes in after
 * conversion when the target model tints, otherwise before it when the source model does.
 */
#include "colour/colour_tint_conversion.h"

#include <cstring>

#include "colour/colour_conversion.h"
#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/record_layout.h"

// The two texts travel as four-byte ObjectRef fields rather than raw pointers, so the offsets stay
// fixed: source fills 16 to 19 and toModel starts at 20.
#define CONVERT_COLOUR_BLOCK_FIELDS(FIELD)    \
    FIELD(hook, 0, int32_t, swap)             \
    FIELD(result, 4, int32_t, swap)           \
    FIELD(handled, 8, int32_t, swap)          \
    FIELD(fromModel, 12, uint32_t, swap)      \
    FIELD(source, 16, ObjectRef, swap)        \
    FIELD(toModel, 20, uint32_t, swap)        \
    FIELD(colourSpace, 24, uint32_t, swap)    \
    FIELD(destination, 28, ObjectRef, swap)   \
    FIELD(tint, 32, int32_t, swap)            \
    FIELD(flags, 36, uint32_t, swap)
GALLEY_RECORD(ConvertColourBlock, 40, CONVERT_COLOUR_BLOCK_FIELDS)

namespace {

constexpr Fixed kFullTint = 0x10000;

bool tints(uint32_t model) { return callColourModel900(model) != 0; }

// Hook 207: true with the module's result when one did the conversion.
bool offerConversion(uint32_t fromModel, const char* source, uint32_t toModel, uint32_t colourSpace, char* destination,
                     Fixed tint, uint32_t flags, int32_t* result) {
    // With no handler registered, neither the block nor the object references are set up.
    if (countHookHandlers(kHookConvertColour) <= 0) return false;
    ConvertColourBlock block{};
    block.hook = kHookConvertColour;
    block.fromModel = fromModel;
    block.source = ObjectRefOf(source);
    block.toModel = toModel;
    block.colourSpace = colourSpace;
    block.destination = ObjectRefOf(destination);
    block.tint = tint;
    block.flags = flags;
    callHookHandlers(kHookAllModules, kHookConvertColour, &block, 0, nullptr);
    // The references are given back only after the handlers have returned, since the block names
    // the texts through them during the call.
    ObjectRefRelease(source);
    ObjectRefRelease(destination);
    *result = block.result;
    return block.handled != 0;
}

}  // namespace

int32_t convertColourWithTint(uint32_t fromModel, const char* source, uint32_t toModel, uint32_t colourSpace,
                              char* destination, Fixed tint, uint32_t flags) {
    ApiCall api;
    if (!fromModel) return api.fail(4);
    // The first bad argument decides the code: a null source together with a tint of -1 reports 5,
    // not 9. Only toModel is tested with callColourModel300; a fromModel that fails this test is
    // accepted and goes through its reference colour.
    if (!source) return api.fail(5);
    if (!toModel || !callColourModel300(toModel)) return api.fail(6);
    if (!colourSpace) return api.fail(7);
    if (!destination) return api.fail(8);
    // Both ends are valid: 0 and 0x10000 pass, 0x10001 is refused.
    if (tint < 0 || tint > kFullTint) return api.fail(9);
    callColourModel(toModel);

    int32_t handledResult = 0;
    if (offerConversion(fromModel, source, toModel, colourSpace, destination, tint, flags, &handledResult))
        return handledResult;

    const bool tinted = tint < kFullTint;
    uint16_t result[kMaxColourComponents] = {};
    if (fromModel == toModel) {
        // The text stays unless the model tints it.
        memmove(destination, source, strnlen(source, kColourValueTextBytes - 1) + 1);
        // An untinted colour keeps its exact text, with no rounding from a trip through
        // components.
        if (!tinted || !tints(toModel)) return peekColourModelError();
        callColourModel302(toModel, source, result);
        callColourModel901(toModel, result, tint);
        callColourModel301(toModel, result, destination);
        return peekColourModelError();
    }

    bool converted = false;
    // Both the source model and this pair of models must offer the direct route. If a tint is
    // asked for and neither model tints, converted stays false and the component route is taken.
    if (callColourModel800(fromModel) && callColourModel801(fromModel, toModel)) {
        if (!tinted) {
            callColourModel802(fromModel, source, toModel, result);
            converted = true;
        } else if (tints(toModel)) {
            callColourModel802(fromModel, source, toModel, result);
            callColourModel901(toModel, result, tint);
            converted = true;
        } else if (tints(fromModel)) {
            // The direct conversion reads text, so the tinted components are written back to text
            // before it runs.
            uint16_t own[kMaxColourComponents] = {};
            char text[kColourValueTextBytes] = {};
            callColourModel302(fromModel, source, own);
            callColourModel901(fromModel, own, tint);
            callColourModel301(fromModel, own, text);
            callColourModel802(fromModel, text, toModel, result);
            converted = true;
        }
    }
    if (!converted) {
        if (callColourModel300(fromModel)) {
            uint16_t own[kMaxColourComponents] = {};
            callColourModel302(fromModel, source, own);
            // Tinting in the source is chosen only when the target cannot tint, so the two tint
            // calls around the conversion exclude each other and the tint is not applied twice.
            const bool tintInSource = tinted && tints(fromModel) && !tints(toModel);
            if (tintInSource) callColourModel901(fromModel, own, tint);
            convertColourValue(fromModel, own, toModel, result, 1);
            if (tinted && tints(toModel)) callColourModel901(toModel, result, tint);
        } else {
            // A colour book: through the colour's reference.
            ReferenceColour reference{};
            if (callColourModel9(fromModel, source, &reference) != 0 ||
                (reference.kind != kReferenceXyz && reference.kind != kReferenceLab))
                return api.fail(kApiStorageFailure);
            clearLastError();
            if (!tinted || tints(toModel)) {
                const uint16_t components[3] = {reference.c[0], reference.c[1], reference.c[2]};
                convertColourValue(reference.kind == kReferenceXyz ? kXyzModel : kLabModel, components, toModel,
                                   result, 1);
                if (tinted) callColourModel901(toModel, result, tint);
            }
        }
    }
    callColourModel301(toModel, result, destination);
    return peekColourModelError();
}
