// Conversion lists of picture data on its way to the screen or the output: a buffer in
// two handles that the steps swap, its pixel format now and the one wanted at the end,
// and a short list of steps (change of colour model, expansion through a colour table,
// per-channel curves, negative, scaling of the transparency mask). Each step is offered
// to add-on modules first (hook 208). Window thread only.
#pragma once

#include <cstdint>

#include "colour/pixel_rows.h"
#include "toolbox/memory.h"

// Step kinds.
constexpr int32_t kStepToModel = 1;
constexpr int32_t kStepTable = 2;
constexpr int32_t kStepCurves = 3;
constexpr int32_t kStepNegative = 4;
constexpr int32_t kStepScaleMaskPerPixel = 5;
constexpr int32_t kStepScaleMask = 6;

// The hook whose handlers may take any step.
constexpr int16_t kConversionStepHook = 208;

// One step. `data` is the step's table (kinds 2 and 3: `tableBytes` bytes of `entries`
// entries of the model's components, samples of `depth` bits), its per-pixel factor
// bytes (kind 5) or its float factor (kind 6); the list's disposal frees it (PtrDispose).
struct PixelConversionStep {
    int32_t kind = 0;
    uint32_t colourSpace = 0;  // the colour space the buffer belongs to after the step
    uint32_t model = 0;        // the model the step produces (kinds 1 to 3)
    int32_t entries = 0;
    int32_t depth = 0;
    int32_t tableBytes = 0;
    int32_t reserved[4] = {};
    void* data = nullptr;
};

// The record sizes of lists built for output and of the nested lists of the steps.
constexpr int32_t kOutputConversionListSize = 432;
constexpr int32_t kNestedConversionListSize = 300;
constexpr int16_t kConversionListCapacity = 5;

struct PixelConversionList {
    int32_t size = kOutputConversionListSize;
    uint32_t model = 0;        // the colour model of the buffer now
    uint32_t colourSpace = 0;  // the output colour space it belongs to now
    Handle data;
    Handle scratch;
    PixelFormat current{};
    PixelFormat target{};
    int16_t stepCount = 0;
    int16_t position = 0;
    int32_t nestedWord = 0;
    PixelConversionStep steps[kConversionListCapacity];
};

// Runs the steps in order and brings the buffer into the target format; always 0. A
// null list does nothing.
int32_t runPictureConversionSteps(PixelConversionList* list);
// Frees both handles and each step's data, and empties the list.
void disposePixelConversionList(PixelConversionList* list);

// The step routines for the step at the list's position; each advances the position
// when it is done.
int32_t convertStepToModel(PixelConversionList* list);
int32_t tableStep(PixelConversionList* list);
int32_t curvesStep(PixelConversionList* list);
int32_t negativeStep(PixelConversionList* list);
int32_t scaleMaskStep(PixelConversionList* list, bool perPixel);

// The fast model steps; false when the buffer is not in a form they take.
bool cmykOrRgbToGreyStep(PixelConversionList* list);
bool cmykToDisplayRgbStep(PixelConversionList* list);
bool rgbOrLabToCmykStep(PixelConversionList* list);
bool labToRgbStep(PixelConversionList* list);

// Converts rows x perRow pixels of 16-bit samples between two models, carrying
// `extraChannels` extra samples: before the colours (placement 0), after them (1), or
// in one block after the last pixel (2, and whenever there are none). False when a model
// has no components the conversion can take.
bool convertPixelModels(const uint16_t* source, int32_t extraChannels, uint32_t fromModel, uint32_t toModel,
                        uint16_t* destination, int16_t placement, int32_t perRow, int32_t rows);
