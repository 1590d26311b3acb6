/*
 * Carries a picture's pixel buffer through a list of steps: changes of colour model, lookup
 * tables, curves, negatives and mask scaling. runPictureConversionSteps walks the list, hands each
 * step to its function and at the end brings the rows into the target format. The steps share two
 * handles, data and scratch, which may swap roles, so current and model have to describe data
 * whenever a step ends. Changes of model try quick routes for common layouts before a general one
 * through 16-bit samples. Table, curves and negative steps reach their working model through a
 * nested list when the buffer is in another one.
 */
#include "colour/pixel_conversion.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "colour/colour_conversion.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_state_stack.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"

namespace {

// The full-scale factor of a per-pixel mask factor: a factor byte of this value leaves
// the sample as it is.
constexpr float kFullMaskFactor = 255.0f;

// Operation codes of the colour state pushed around a nested conversion.
constexpr int32_t kNestedNegative = 301;
constexpr int32_t kNestedTable = 302;
constexpr int32_t kNestedCurves = 303;

// Clamping keeps a bad count from running past the steps array: a negative count gives no steps,
// one too large gives the array's capacity.
int16_t stepLimit(const PixelConversionList& list) {
    return std::clamp<int16_t>(list.stepCount, 0, kConversionListCapacity);
}

// The step at the list's position, or null when the position names none.
PixelConversionStep* stepInHand(PixelConversionList* list) {
    if (!list || list->position < 0 || list->position >= stepLimit(*list)) return nullptr;
    return &list->steps[list->position];
}

// Ends a step that changed the model. The caller sets list->current itself; steps that leave the
// model alone only move the position.
void finishStep(PixelConversionList* list, const PixelConversionStep& step, uint32_t model) {
    list->model = model;
    list->colourSpace = step.colourSpace;
    ++list->position;
}

// Components of a model the value conversions can take, else 0.
int componentsOf(uint32_t model) {
    // The upper bound matters to convertPixelModels, whose stack buffers have room for
    // kMaxColourComponents samples a pixel.
    const int32_t n = callColourModel(model);
    return n >= 1 && n <= kMaxColourComponents ? n : 0;
}

const uint8_t* byteTableOf(const PixelFormat& f) {
    return f.tableKind == kByteTable && f.table ? static_cast<const uint8_t*>(ObjectFromRef(f.table)) : nullptr;
}

// The size test relies on totalBytes, so a format built here must have gone through
// preparePixelFormat first.
bool holdsFormat(Handle h, const PixelFormat& f) {
    return h && HandleIsValid(h) && !pixelFormatRefused(f) && f.totalBytes > 0 && HandleSize(h) >= f.totalBytes;
}

// Grows a handle to at least `bytes`; false when it cannot be grown.
bool growTo(Handle h, int32_t bytes) {
    // Growing can move the block, so take pointers into the handle only after this call. A block
    // that is already large enough is left at its size.
    if (!h || !HandleIsValid(h)) return false;
    return HandleSize(h) >= bytes || HandleSetSizeChecked(h, bytes) == noErr;
}

// Copies the bytes because a sample may lie at an odd address, for instance behind a lead byte.
uint16_t word(const uint8_t* at) {
    uint16_t v;
    memcpy(&v, at, 2);
    return v;
}

void putWord(uint8_t* at, uint16_t v) { memcpy(at, &v, 2); }

// The one extra channel after the colours that is the transparency mask.
bool hasTrailingMask(const PixelFormat& f) {
    return f.extraChannels == 1 && f.maskChannel == 1 && f.extraPlacement == kExtraAfterColour;
}

bool hasMask(const PixelFormat& f) { return f.extraChannels == 1 && f.maskChannel == 1; }

// 16-bit samples through a byte table, no padding in the pixel, at most a trailing mask.
bool isTabledWordBuffer(const PixelFormat& f) {
    // The in-place steps depend on these conditions: samples start at the pixel's first byte, and
    // a mask, if present, is the word right after the colours.
    return f.depth == 16 && f.tableKind == kByteTable && f.table && !f.leadBytes && !f.trailBytes && !f.inverted &&
           (f.extraChannels == 0 || hasTrailingMask(f));
}

// The buffer of a grey or display step: CMYK or RGB words through a byte table.
bool takesTabledCmykOrRgb(const PixelConversionList& list) {
    // The channel count is checked against the model because the steps index the samples by it:
    // the fourth word is read as black for CMYK.
    const bool cmyk = list.model == kCmykModel;
    return (cmyk || list.model == kRgbModel) && isTabledWordBuffer(list.current) &&
           list.current.channels == (cmyk ? 4 : 3) && holdsFormat(list.data, list.current);
}

// `from` as bytes of `model` without padding, table or lead and trail bytes.
PixelFormat plainBytes(const PixelFormat& from, uint32_t model) {
    // Extra channels and inversion carry over from the source. Sizes are stale until the caller
    // has made its own changes and run preparePixelFormat.
    PixelFormat f = from;
    f.model = model;
    f.depth = 8;
    f.leadBytes = f.trailBytes = 0;
    f.rowAlignment = 1;
    f.tableKind = kNoTable;
    f.table = 0;
    return f;
}

// The weights add up to 65536, so the shift gives back the full range: three bytes of 255 give
// 255, and three equal bytes give that same byte.
uint8_t lum(uint8_t a, uint8_t b, uint8_t c) { return uint8_t((19661u * a + 38666u * b + 7209u * c) >> 16); }

// The RGB bytes of a Lab value given as bytes.
void labBytesToRgb(const uint8_t* lab, uint8_t* rgb) {
    // Lightness is multiplied by 257 so that 255 becomes 65535; the other two use 256, which puts
    // their middle, 128, at exactly 32768.
    const uint16_t l16[3] = {uint16_t(lab[0] * 257), uint16_t(lab[1] * 256), uint16_t(lab[2] * 256)};
    uint16_t xyz[3], out[3];
    labToXyz(l16, xyz);
    xyzToRgb(xyz, out);
    for (int i = 0; i < 3; ++i) rgb[i] = uint8_t(out[i] >> 8);
}

// A working format of the same size as `from`, plain samples of `depth` bits, extra
// samples after the colours.
PixelFormat workingFormat(const PixelFormat& from, uint32_t model, uint8_t depth) {
    // Lead and trail bytes and extra channels stay as they are in the source; callers that need
    // bare samples clear them before preparePixelFormat.
    PixelFormat w = from;
    w.model = model;
    w.depth = depth;
    w.rowAlignment = 1;
    w.tableKind = kNoTable;
    w.table = 0;
    w.inverted = 0;
    w.extraPlacement = kExtraAfterColour;
    return w;
}

// Brings the buffer into `model` through a list of one kind-1 step whose target is
// `working`, with the colour state pushed around it.
void convertNested(PixelConversionList* list, uint32_t model, const PixelFormat& working, int32_t operation) {
    // The nested list works on the outer list's own handles. The run may swap them or create the
    // scratch handle, so they are copied back afterwards and the nested list must not be disposed
    // of. The run's answer says nothing about success, so callers compare list->model with the
    // model they asked for.
    PixelConversionList nested;
    nested.size = kNestedConversionListSize;
    nested.model = list->model;
    nested.colourSpace = list->colourSpace;
    nested.data = list->data;
    nested.scratch = list->scratch;
    nested.current = list->current;
    nested.target = working;
    nested.stepCount = 1;
    nested.steps[0].kind = kStepToModel;
    nested.steps[0].model = model;
    FourCharCode space = 0;
    currentColourSpace(&space);
    nested.steps[0].colourSpace = space;

    ColourStateRecord state{};
    const int32_t head[3] = {56, 8, operation};
    memcpy(state.head, head, sizeof head);
    // The push and the pop must stay paired around the run and use the same record.
    colourStateStack(kColourStatePush, &state);
    runPictureConversionSteps(&nested);
    colourStateStack(kColourStatePop, &state);

    list->data = nested.data;
    list->scratch = nested.scratch;
    list->current = nested.current;
    list->model = nested.model;
    list->colourSpace = nested.colourSpace;
}

// Converts the buffer into `w` when its layout differs; false when that fails.
bool bringInto(PixelConversionList* list, PixelFormat& w) {
    // With no difference in layout the samples stay where they are and only the description is
    // replaced. Otherwise the handles swap after the rows have been converted, so a failure leaves
    // data and current still belonging together.
    if (!pixelFormatsDiffer(&list->current, &w)) {
        list->current = w;
        return true;
    }
    if (!convertPixelRows(&list->current, list->data, &w, list->scratch)) return false;
    std::swap(list->data, list->scratch);
    list->current = w;
    return true;
}

// Prepares the working format of a table, curves or negative step, converting the
// buffer into its model and layout first; false when that cannot be done.
bool prepareWorking(PixelConversionList* list, PixelFormat& w, int32_t operation) {
    // The model is tested twice: the first test decides whether a nested conversion is needed, the
    // second notices that it did not succeed.
    preparePixelFormat(&w);
    if (list->model != w.model) convertNested(list, w.model, w, operation);
    if (list->model != w.model) return false;
    return bringInto(list, w);
}

}  // namespace

// Steps that fail are passed over rather than ending the run, and the answer is 0 in every case,
// so a caller has to look at list->model and list->current to learn what was reached.
int32_t runPictureConversionSteps(PixelConversionList* list) {
    if (!list) return 0;
    list->position = 0;
    while (list->position < stepLimit(*list)) {
        if (countHookHandlers(kConversionStepHook) > 0) {
            // Modules see the list before each step, nested lists included. One that does the step
            // itself moves the position on, which is why the position is checked again before it
            // is used as an index.
            callHookHandlers(kHookAllModules, kConversionStepHook, list, 0, nullptr);
            if (list->position >= stepLimit(*list)) break;
            if (list->position < 0) list->position = 0;
        }
        // Taken after the modules have run, so that progress is measured from the step really
        // carried out.
        const int16_t at = list->position;
        switch (list->steps[at].kind) {
        case kStepToModel: convertStepToModel(list); break;
        case kStepTable: tableStep(list); break;
        case kStepCurves: curvesStep(list); break;
        case kStepNegative: negativeStep(list); break;
        case kStepScaleMaskPerPixel: scaleMaskStep(list, true); break;
        case kStepScaleMask: scaleMaskStep(list, false); break;
        default: break;
        }
        // A step that refused its input, or is of an unknown kind, has not moved the position;
        // without this line the loop would try it for ever.
        if (list->position <= at) list->position = int16_t(at + 1);
    }
    if (pixelFormatsDiffer(&list->current, &list->target)) {
        if (!list->scratch) list->scratch = HandleNew(0);
        // The buffer changes format only when the rows were converted; a failed conversion
        // leaves it in the format it has.
        PixelFormat target = list->target;
        if (convertPixelRows(&list->current, list->data, &target, list->scratch)) {
            std::swap(list->data, list->scratch);
            list->current = target;
        }
    }
    return 0;
}

// The list owns both handles and the data of its steps. Every slot of the array is cleared, not
// just the first stepCount, so an unused slot must hold null or a pointer the list may free.
void disposePixelConversionList(PixelConversionList* list) {
    if (!list) return;
    HandleDisposeClear(&list->data);
    HandleDisposeClear(&list->scratch);
    for (PixelConversionStep& step : list->steps) PtrDisposeClear(&step.data);
    list->stepCount = 0;
    list->position = 0;
}

// Source and destination must not overlap, since pixels can grow on the way. False comes back
// before anything is written: for a model without a usable component count, or for a negative
// size.
bool convertPixelModels(const uint16_t* source, int32_t extraChannels, uint32_t fromModel, uint32_t toModel,
                        uint16_t* destination, int16_t placement, int32_t perRow, int32_t rows) {
    const int from = componentsOf(fromModel), to = componentsOf(toModel);
    if (!from || !to || extraChannels < 0 || perRow < 0 || rows < 0) return false;
    const int64_t pixels = int64_t(perRow) * rows;
    const bool interleaved = extraChannels > 0 && placement <= kExtraAfterColour;
    if (!interleaved) {
        // The colours lie one after another: convert them in runs, then copy the block of
        // extra samples.
        constexpr int64_t kRun = 1 << 20;
        // Runs keep the count passed to convertColourValue within 32 bits, while offsets are
        // reckoned in 64.
        for (int64_t p = 0; p < pixels; p += kRun) {
            const int32_t n = int32_t(std::min(kRun, pixels - p));
            convertColourValue(fromModel, source + p * from, toModel, destination + p * to, n);
        }
        if (extraChannels > 0)
            memcpy(destination + pixels * to, source + pixels * from, size_t(extraChannels * pixels) * 2);
        return true;
    }
    // Extra samples beside each pixel's colours: gather the colours of a run, convert
    // them together, and lay them out again with the pixel's extra samples.
    constexpr int kRun = 256;
    uint16_t in[kRun * kMaxColourComponents], out[kRun * kMaxColourComponents];
    // Example for RGB to CMYK with one extra sample after the colours: a source pixel is 4 words
    // and a destination pixel 5, so the extra sample moves from word 3 to word 4. When extras come
    // first, they stay at word 0 in both.
    const int32_t colourAt = placement == kExtraBeforeColour ? extraChannels : 0;
    const int32_t sourceExtraAt = placement == kExtraBeforeColour ? 0 : from;
    const int32_t destinationExtraAt = placement == kExtraBeforeColour ? 0 : to;
    const size_t extraBytes = size_t(extraChannels) * 2;
    for (int64_t p = 0; p < pixels; p += kRun) {
        const int n = int(std::min<int64_t>(kRun, pixels - p));
        // Gathering walks a copy of the pointer, because the second loop needs source at the start
        // of the run to fetch the extra samples.
        const uint16_t* s = source;
        for (int i = 0; i < n; ++i, s += from + extraChannels) memcpy(in + i * from, s + colourAt, size_t(from) * 2);
        convertColourValue(fromModel, in, toModel, out, n);
        for (int i = 0; i < n; ++i, source += from + extraChannels, destination += to + extraChannels) {
            memcpy(destination + colourAt, out + i * to, size_t(to) * 2);
            memcpy(destination + destinationExtraAt, source + sourceExtraAt, extraBytes);
        }
    }
    return true;
}

// Answers 1 when the buffer is in the step's model and the position has moved on, 0 when the step
// could not be done. On 0 the buffer still matches list->current, because each route makes its
// checks before it overwrites data.
int32_t convertStepToModel(PixelConversionList* list) {
    PixelConversionStep* step = stepInHand(list);
    if (!step) return 0;
    const uint32_t from = list->model, to = step->model;
    if (from == to) {
        ++list->position;
        return 1;
    }
    const PixelFormat& c = list->current;
    const PixelFormat& t = list->target;
    const bool rgbOrLab = from == kRgbModel || from == kLabModel;
    // Tried ahead of the fast form since it also takes plain 8-bit samples, which fastForm
    // excludes.
    if (rgbOrLab && to == kCmykModel && (c.depth == 8 || c.tableKind == kByteTable) && !c.extraChannels &&
        !c.inverted && rgbOrLabToCmykStep(list))
        return 1;
    const bool fastForm = c.depth == 16 && c.tableKind == kByteTable && !c.leadBytes && !c.trailBytes &&
                          !c.inverted && (!c.extraChannels || hasTrailingMask(c)) &&
                          (!t.extraChannels || hasMask(t));
    // A quick route that answers false has changed neither data nor current, so the general road
    // can still start from the same buffer.
    if (fastForm) {
        bool done = false;
        if (to == kGreyModel && from != kLabModel)
            done = cmykOrRgbToGreyStep(list);
        else if (to == kRgbModel && from == kLabModel)
            done = labToRgbStep(list);
        else if (to == kRgbModel && from == kCmykModel)
            done = cmykToDisplayRgbStep(list);
        else if (to == kCmykModel && rgbOrLab)
            done = rgbOrLabToCmykStep(list);
        if (done) return 1;
    }

    // The general road: plain 16-bit samples without padding, then value by value. Lead
    // and trail bytes and inversion go in the first conversion, so that the samples the
    // model conversion reads are plain colours and extra samples.
    PixelFormat l = workingFormat(c, from, 16);
    l.extraPlacement = c.extraPlacement;
    l.leadBytes = l.trailBytes = 0;
    // Extra samples the target has no place for are dropped here, before the costlier model
    // conversion.
    if (!t.extraChannels) l.extraChannels = l.maskChannel = 0;
    preparePixelFormat(&l);
    if (!list->scratch) list->scratch = HandleNew(0);
    // The rows go into scratch and the model conversion writes back into data, so the handles need
    // no swap on this road.
    if (!convertPixelRows(&list->current, list->data, &l, list->scratch) || !holdsFormat(list->scratch, l)) return 0;
    PixelFormat m = l;
    m.model = to;
    preparePixelFormat(&m);
    if (m.channels != componentsOf(to) || !growTo(list->data, m.totalBytes)) return 0;
    // Raw pointers into both blocks are in use during the conversion, so neither block may move.
    HandleLockScope lockData(list->data), lockScratch(list->scratch);
    if (!convertPixelModels(reinterpret_cast<const uint16_t*>(*list->scratch), l.extraChannels, from, to,
                            reinterpret_cast<uint16_t*>(*list->data), l.extraPlacement, l.width, l.height))
        return 0;
    list->current = m;
    finishStep(list, *step, to);
    return 1;
}

// Works in place: at least 6 bytes are read for each pixel and at most 2 are written, so the
// output never catches up with the input. An uninverted result counts darkness, 0 being white; an
// inverted one counts light.
bool cmykOrRgbToGreyStep(PixelConversionList* list) {
    PixelConversionStep* step = stepInHand(list);
    if (!step) return false;
    if (!takesTabledCmykOrRgb(*list)) return false;
    PixelFormat& c = list->current;
    const bool cmyk = list->model == kCmykModel;
    const uint8_t* T = byteTableOf(c);
    const bool mask = c.extraChannels == 1;
    const bool writeMask = mask && hasMask(list->target);
    // The formulas below yield light, 255 being white; XOR with 0xFF turns that into darkness for
    // an uninverted target.
    const uint8_t x = list->target.inverted ? 0 : 0xFF;
    const int shift = c.tableShift;
    uint8_t* buffer = *list->data;
    // Output runs on without gaps from row to row, which fits the row alignment of 1 that
    // plainBytes sets.
    uint8_t* out = buffer;
    for (int32_t r = 0; r < c.height; ++r) {
        const uint8_t* in = buffer + int64_t(r) * c.rowBytes;
        for (int32_t i = 0; i < c.width; ++i, in += c.bytesPerPixel) {
            // Five words are enough: takesTabledCmykOrRgb admits at most four colours and one
            // mask, without padding.
            uint16_t s[5];
            memcpy(s, in, size_t(c.bytesPerPixel));
            const uint16_t maskSample = mask ? s[c.channels] : 1;
            uint8_t grey;
            if (cmyk) {
                const uint8_t k = T[s[3] >> shift];
                // Black scales down the light the other inks leave. With no C, M or Y and a black
                // byte of 128, light is 255 * 127 / 255 = 127, stored as 128 uninverted or 127
                // inverted.
                const int light = ((255 - lum(T[s[0] >> shift], T[s[1] >> shift], T[s[2] >> shift])) * (255 - k)) / 255;
                if (mask)
                    grey = maskSample == 0 ? x : uint8_t(light ^ x);
                else
                    grey = (s[0] | s[1] | s[2] | s[3]) == 0 ? uint8_t(0xFF ^ x) : uint8_t(light ^ x);
            } else {
                grey = mask && maskSample == 0 ? uint8_t(0xFF ^ x)
                                               : uint8_t(lum(T[s[0] >> shift], T[s[1] >> shift], T[s[2] >> shift]) ^ x);
            }
            *out++ = grey;
            if (writeMask) *out++ = maskSample ? 0xFF : 0;
        }
    }
    PixelFormat g = plainBytes(c, kGreyModel);
    g.extraChannels = g.maskChannel = writeMask ? 1 : 0;
    g.extraPlacement = kExtraAfterColour;
    g.inverted = list->target.inverted;
    preparePixelFormat(&g);
    c = g;
    finishStep(list, *step, kGreyModel);
    return true;
}

// Packs each pixel into 4 bytes, a lead byte and three colours, again in place because a source
// pixel takes 6 bytes or more. A mask survives only in the lead byte, so later mask steps no
// longer find an extra channel.
bool cmykToDisplayRgbStep(PixelConversionList* list) {
    PixelConversionStep* step = stepInHand(list);
    if (!step) return false;
    if (!takesTabledCmykOrRgb(*list)) return false;
    PixelFormat& c = list->current;
    const bool cmyk = list->model == kCmykModel;
    PixelFormat d = plainBytes(c, step->model);
    d.extraChannels = d.maskChannel = 0;
    d.leadBytes = 1;
    d.inverted = 0;
    preparePixelFormat(&d);
    // The loop writes exactly 4 bytes a pixel, so a model or layout that gives another size is
    // refused before the buffer is touched.
    if (d.channels != 3 || d.bytesPerPixel != 4) return false;
    const uint8_t* T = byteTableOf(c);
    const int shift = c.tableShift;
    const bool mask = c.extraChannels == 1;
    uint8_t* buffer = *list->data;
    for (int32_t r = 0; r < c.height; ++r) {
        const uint8_t* in = buffer + int64_t(r) * c.rowBytes;
        uint8_t* out = buffer + int64_t(r) * d.rowBytes;
        for (int32_t i = 0; i < c.width; ++i, in += c.bytesPerPixel, out += 4) {
            uint16_t s[5];
            memcpy(s, in, size_t(c.bytesPerPixel));
            const bool hidden = mask && s[c.channels] == 0;
            uint8_t pixel[4];
            if (hidden) {
                // A masked-out pixel becomes white with a lead byte of 0; a visible one gets 0xFF
                // when the source has a mask.
                pixel[0] = 0, pixel[1] = pixel[2] = pixel[3] = 0xFF;
            } else if (cmyk) {
                // Counting from 256 makes the shift exact without black: k is 256 and 255 - C
                // comes through unchanged. At full black k is 1, and 255 >> 8 gives 0.
                const int k = 256 - T[s[3] >> shift];
                pixel[0] = mask ? 0xFF : 0;
                for (int j = 0; j < 3; ++j) pixel[1 + j] = uint8_t(((255 - T[s[j] >> shift]) * k) >> 8);
            } else {
                pixel[0] = mask ? 0xFF : 0;
                for (int j = 0; j < 3; ++j) pixel[1 + j] = T[s[j] >> shift];
            }
            memcpy(out, pixel, 4);
        }
    }
    c = d;
    finishStep(list, *step, step->model);
    return true;
}

// Gives CMYK bytes stored inverted, 255 meaning no ink, and marks the format so. The general road
// leaves its samples uninverted, so code that follows must go by current.inverted.
bool rgbOrLabToCmykStep(PixelConversionList* list) {
    PixelConversionStep* step = stepInHand(list);
    if (!step) return false;
    PixelFormat& c = list->current;
    const bool lab = list->model == kLabModel;
    const uint8_t* G = toneTable();
    if ((!lab && list->model != kRgbModel) || c.channels != 3 || c.inverted || c.leadBytes || c.trailBytes || !G ||
        !holdsFormat(list->data, c))
        return false;
    // 16-bit samples through a byte table are read and written in place (each pixel
    // shrinks); plain bytes go into the scratch buffer, since each pixel grows.
    const bool inPlace = isTabledWordBuffer(c);
    if (!inPlace && !(c.depth == 8 && c.tableKind == kNoTable && !c.extraChannels)) return false;
    PixelFormat d = plainBytes(c, kCmykModel);
    d.inverted = 1;
    preparePixelFormat(&d);
    if (d.channels != 4 || d.totalBytes <= 0) return false;
    if (!inPlace) {
        if (!list->scratch) list->scratch = HandleNew(0);
        if (!growTo(list->scratch, d.totalBytes)) return false;
        // From here data is the block to be written and scratch holds the source pixels; the
        // pointers below are taken after both the growth and the swap.
        std::swap(list->data, list->scratch);
    }
    const uint8_t* T = byteTableOf(c);
    const uint8_t* from = inPlace ? *list->data : *list->scratch;
    uint8_t* to = *list->data;
    for (int32_t r = 0; r < c.height; ++r) {
        const uint8_t* in = from + int64_t(r) * c.rowBytes;
        uint8_t* out = to + int64_t(r) * d.rowBytes;
        for (int32_t i = 0; i < c.width; ++i, in += c.bytesPerPixel, out += d.bytesPerPixel) {
            uint8_t v[3];
            uint16_t maskSample = 0;
            if (inPlace) {
                for (int j = 0; j < 3; ++j) v[j] = T[word(in + 2 * j) >> c.tableShift];
                if (c.extraChannels) maskSample = word(in + 6);
            } else {
                memcpy(v, in, 3);
            }
            uint8_t rgb[3];
            if (lab)
                labBytesToRgb(v, rgb);
            else
                memcpy(rgb, v, 3);
            const int cy = 255 - rgb[0], ma = 255 - rgb[1], ye = 255 - rgb[2];
            // Black comes from the ink all three share. RGB 55, 105, 155 gives inks 200, 150, 100,
            // so k is 100 and half of it, 50, is taken from each: 150, 100, 50, stored inverted as
            // 105, 155, 205.
            const int k = std::min({cy, ma, ye});
            uint8_t pixel[5];
            if (k == 0) {
                // With no shared ink the stored bytes equal the RGB bytes, and the tone table is
                // not consulted.
                pixel[0] = uint8_t(255 - cy), pixel[1] = uint8_t(255 - ma), pixel[2] = uint8_t(255 - ye), pixel[3] = 0xFF;
            } else {
                const int h = k / 2;
                pixel[0] = uint8_t(255 - (cy - h)), pixel[1] = uint8_t(255 - (ma - h)), pixel[2] = uint8_t(255 - (ye - h));
                // The entry goes in as it stands, so the table must already hold black in the
                // inverted sense.
                pixel[3] = G[k];
            }
            pixel[4] = uint8_t(maskSample >> 8);
            // Copies 4 bytes, or 5 when there is a mask, whose high byte is the last one.
            memcpy(out, pixel, size_t(d.bytesPerPixel));
        }
    }
    c = d;
    finishStep(list, *step, kCmykModel);
    return true;
}

// Pixels keep their size, so each is rewritten where it lies and a trailing mask word stays
// untouched.
bool labToRgbStep(PixelConversionList* list) {
    PixelConversionStep* step = stepInHand(list);
    if (!step) return false;
    PixelFormat& c = list->current;
    if (list->model != kLabModel || !isTabledWordBuffer(c) || c.channels != 3 || !holdsFormat(list->data, c))
        return false;
    const uint8_t* T = byteTableOf(c);
    uint8_t* buffer = *list->data;
    for (int32_t r = 0; r < c.height; ++r) {
        uint8_t* p = buffer + int64_t(r) * c.rowBytes;
        for (int32_t i = 0; i < c.width; ++i, p += c.bytesPerPixel) {
            // All three samples are read before any is written, since the results land on the same
            // words.
            const uint16_t lab[3] = {uint16_t(T[word(p) >> c.tableShift] * 257),
                                     uint16_t(T[word(p + 2) >> c.tableShift] * 256),
                                     uint16_t(T[word(p + 4) >> c.tableShift] * 256)};
            uint16_t xyz[3], rgb[3];
            labToXyz(lab, xyz);
            xyzToRgb(xyz, rgb);
            for (int j = 0; j < 3; ++j) putWord(p + 2 * j, rgb[j]);
        }
    }
    c.model = kRgbModel;
    // The new samples are full 16-bit values; leaving the byte table attached would send them
    // through it a second time.
    c.tableKind = kNoTable;
    c.table = 0;
    preparePixelFormat(&c);
    finishStep(list, *step, kRgbModel);
    return true;
}

// Turns the buffer to grey and replaces each grey sample by the table's entry for it, a whole
// colour of the step's model. The step is checked before prepareWorking, because from there on the
// picture has already lost its colours.
int32_t tableStep(PixelConversionList* list) {
    PixelConversionStep* step = stepInHand(list);
    if (!step) return paramErr;
    if (step->depth != 8 && step->depth != 16) return -108;
    const int components = componentsOf(step->model);
    const int size = step->depth / 8;
    // Every grey byte indexes the table: it must hold 256 entries of the model's samples.
    if (!components || !step->data || step->entries < 256 || step->tableBytes < 256 * components * size)
        return paramErr;
    PixelFormat w = workingFormat(list->current, kGreyModel, uint8_t(step->depth));
    // Without lead bytes the grey sample is at the pixel's start and the extra samples follow it
    // directly, as the copying below assumes.
    w.leadBytes = w.trailBytes = 0;
    if (!prepareWorking(list, w, kNestedTable)) return 0;
    PixelFormat out = w;
    out.model = step->model;
    preparePixelFormat(&out);
    if (out.channels != components) return paramErr;
    if (!list->scratch) list->scratch = HandleNew(0);
    if (!growTo(list->scratch, out.totalBytes)) return memFullErr;
    if (!holdsFormat(list->data, w)) return paramErr;
    const uint8_t* table = static_cast<const uint8_t*>(step->data);
    const uint8_t* in = *list->data;
    uint8_t* to = *list->scratch;
    const int64_t pixels = int64_t(w.width) * w.height;
    const size_t extras = size_t(w.extraChannels) * size;
    const size_t entryBytes = size_t(components) * size;
    for (int64_t p = 0; p < pixels; ++p, in += w.bytesPerPixel, to += out.bytesPerPixel) {
        // A 16-bit grey is looked up by its high byte: 0x80FF gives index 128. In an 8-bit CMYK
        // table, with 4 bytes an entry, that is offset 512.
        const uint8_t index = size == 1 ? in[0] : uint8_t(word(in) >> 8);
        memcpy(to, table + index * entryBytes, entryBytes);
        memcpy(to + entryBytes, in + size, extras);
    }
    std::swap(list->data, list->scratch);
    list->current = out;
    finishStep(list, *step, step->model);
    return 0;
}

// Sends each component through its own curve, in place. The curves lie one after another, 256
// entries each, so 8-bit sample 10 of the third component reads byte 2 * 256 + 10 = 522. Extra
// samples are not touched.
int32_t curvesStep(PixelConversionList* list) {
    PixelConversionStep* step = stepInHand(list);
    if (!step) return paramErr;
    if (step->depth != 8 && step->depth != 16) return -108;
    const int components = componentsOf(step->model);
    const int size = step->depth / 8;
    if (!components || !step->data || step->tableBytes < 256 * components * size) return paramErr;
    PixelFormat w = workingFormat(list->current, step->model, uint8_t(step->depth));
    if (!prepareWorking(list, w, kNestedCurves)) return 0;
    if (w.channels != components || !holdsFormat(list->data, w)) return paramErr;
    uint8_t* buffer = *list->data;
    const int64_t pixels = int64_t(w.width) * w.height;
    for (int64_t p = 0; p < pixels; ++p) {
        uint8_t* samples = buffer + p * w.bytesPerPixel + w.leadBytes;
        for (int j = 0; j < components; ++j) {
            if (size == 1) {
                samples[j] = static_cast<const uint8_t*>(step->data)[j * 256 + samples[j]];
            } else {
                // A 16-bit sample takes the entry of its high byte.
                const uint8_t* entry = static_cast<const uint8_t*>(step->data) + 2 * (j * 256 + (word(samples + 2 * j) >> 8));
                memcpy(samples + 2 * j, entry, 2);
            }
        }
    }
    list->current = w;
    // The buffer is already in the step's model, so only the position moves.
    ++list->position;
    return 0;
}

// Grey stays grey; every other model is brought to RGB first, so a CMYK picture leaves this step
// as RGB. The depth is kept.
int32_t negativeStep(PixelConversionList* list) {
    PixelConversionStep* step = stepInHand(list);
    if (!step) return paramErr;
    const uint32_t model = list->model == kGreyModel ? kGreyModel : kRgbModel;
    if (list->current.depth != 8 && list->current.depth != 16) return -108;
    PixelFormat w = workingFormat(list->current, model, list->current.depth);
    if (!prepareWorking(list, w, kNestedNegative)) return 0;
    if (!holdsFormat(list->data, w)) return paramErr;
    uint8_t* buffer = *list->data;
    const int64_t pixels = int64_t(w.width) * w.height;
    const int size = w.depth / 8;
    for (int64_t p = 0; p < pixels; ++p) {
        uint8_t* samples = buffer + p * w.bytesPerPixel + w.leadBytes;
        // Inverting byte by byte serves both depths: 0x1234 becomes 0xEDCB, which is 65535 minus
        // the value. The count stops at the colours, so a mask keeps its sense.
        for (int j = 0; j < w.channels * size; ++j) samples[j] = uint8_t(~samples[j]);
    }
    list->current = w;
    ++list->position;
    return 0;
}

// Multiplies the first extra sample of each pixel, either by one float for the whole picture or by
// a factor byte of its own.
int32_t scaleMaskStep(PixelConversionList* list, bool perPixel) {
    PixelConversionStep* step = stepInHand(list);
    if (!step) return paramErr;
    PixelFormat w = workingFormat(list->current, list->model, list->current.depth);
    preparePixelFormat(&w);
    // Moved on before the checks, so a buffer without 8-bit extra samples or a step without enough
    // data counts as done and stays unchanged.
    ++list->position;
    if (w.depth != 8 || !w.extraChannels || !holdsFormat(list->data, w) || !step->data) return 0;
    const int64_t pixels = int64_t(w.width) * w.height;
    // Per pixel the data must hold one byte for each pixel; otherwise a single float is enough.
    if (perPixel ? step->tableBytes < pixels : step->tableBytes < int32_t(sizeof(float))) return 0;
    float factor = 0;
    if (!perPixel) memcpy(&factor, step->data, sizeof factor);
    const uint8_t* factors = static_cast<const uint8_t*>(step->data);
    uint8_t* buffer = *list->data;
    for (int64_t p = 0; p < pixels; ++p) {
        uint8_t& s = buffer[p * w.bytesPerPixel + w.colourOffset + w.channels];
        // Example: a mask of 200 with factor byte 128 gives 200 * 128 / 255, about 100.4, stored
        // as 100. A single factor of 2 would give 400, which is capped at 255 below.
        const float scaled = perPixel ? s * float(factors[p]) / kFullMaskFactor : s * factor;
        // A factor that is not a number scales to nothing.
        s = scaled > 0 ? uint8_t(std::min(scaled, 255.0f)) : 0;
    }
    return 0;
}
