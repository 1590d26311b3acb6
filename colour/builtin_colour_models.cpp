/*
 * Answers numbered messages for seven built-in colour spaces. A call block enters through the
 * space's proc, which loads the space's descriptor from the registry and offers the block to that
 * space's own answers; what they decline goes to a generic handler that works from the descriptor
 * alone. Colours move between spaces through a reference colour in XYZ or Lab: message 9 produces
 * one from a value, message 308 turns one into components. registerBuiltinColourModels has to run
 * first, because the procs leave a message unhandled until their descriptor is stored.
 */
#include "colour/builtin_colour_models.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "colour/colour_conversion.h"
#include "colour/colour_curves.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_value_text.h"
#include "toolbox/fixed_math.h"
#include "toolbox/resources.h"

namespace {

// 1.0 in 16.16 fixed point, the unit of shown values and tints.
constexpr Fixed kOne = 0x10000;

// Maps the stored range low16 to high16 linearly onto the shown range lowShown to highShown;
// format chooses how the shown number is written.
struct ComponentRange {
    uint16_t low16, high16;
    Fixed lowShown, highShown;
    uint16_t format;
    int32_t steps;
};

// Stored 0 to 0xFFFF shown as 0% to 100%, so 0x8000 reads as 50%.
constexpr ComponentRange kFraction{0, 0xFFFF, 0, kOne, kShownPercent, 100};

// first describes component 0 and rest all the others, which is enough for HSB, where only the hue
// is in degrees, and for Lab, where only the first component is a percentage. An inkList of 0
// means the space has no ink names.
struct SpaceRow {
    uint32_t code;
    ColourModelProc proc;
    uint16_t stringList, inkList;
    int16_t count;
    ComponentRange first, rest;
};

// The top of 0xFF00 for the last two Lab components puts their zero exactly on 0x8000: 0x8000 /
// 0xFF00 is 128/255, and 128/255 of the 255 units above -128 is 0. For XYZ the shown top is just
// under 2, so 0x8000 reads as 1.
const SpaceRow kSpaces[] = {
    {kGreyModel, greyModelProc, 538, 0, 1, kFraction, kFraction},
    {kRgbModel, rgbModelProc, 532, 0, 3, kFraction, kFraction},
    {kHsbModel, hsbModelProc, 533, 0, 3, {0, 0xFFFF, 0, 360 * kOne, kShownDegrees, 360},
     {0, 0xFFFF, 0, kOne, kShownPercent, 360}},
    {kLabModel, labModelProc, 534, 0, 3, kFraction, {0, 0xFF00, -128 * kOne, 127 * kOne, kShownPlain, 240}},
    {kXyzModel, xyzModelProc, 535, 0, 3, {0, 0xFFFF, 0, 0x1FFFF, kShownPlain, 200},
     {0, 0xFFFF, 0, 0x1FFFF, kShownPlain, 200}},
    {kCmykModel, cmykModelProc, 536, 547, 4, kFraction, kFraction},
    {kSixColourModel, sixColourModelProc, 537, 548, 6, kFraction, kFraction},
};

ColourComponentInfo infoOf(const ComponentRange& r) {
    ColourComponentInfo info;
    // Message 13 passes this field on for a pure ink, so the components made here report -1.
    info.inkNumber = -1;
    info.low16 = r.low16;
    info.high16 = r.high16;
    info.lowShown = r.lowShown;
    info.highShown = r.highShown;
    info.format = r.format;
    info.steps = r.steps;
    return info;
}

// Counts arguments from 1, while call->args counts from 0: arg(call, 2) and call->args[1] are the
// same slot.
template <class T>
T* arg(ColourModelCall* call, int i) {
    return colourCallPointer<T>(call->args[i - 1]);
}
const char* valueOf(ColourModelCall* call) { return colourCallPointer<const char>(call->value); }

// A count outside the component array is treated as no components, which keeps every loop and
// index test built on it inside the array.
int16_t componentCount(const ColourSpaceDescriptor& d) {
    return d.componentCount < 0 || d.componentCount > kMaxColourComponents ? 0 : d.componentCount;
}

// Entry of the model's string list (from 1); the long template of the spaces' own lists
// follows the component names, other lists have one template.
std::string modelString(const ColourSpaceDescriptor& d, int index) {
    char buffer[256];
    LoadIndexedCString(buffer, int16_t(d.stringList), int16_t(index));
    return buffer;
}

// The lists that carry the long template. Grey's list, 538, is outside the range, so grey uses the
// one template at entry 3 for both forms of message 11.
bool ownStringList(uint16_t list) { return list >= 532 && list <= 537; }


// The inverse of shownComponentValue. For a Lab component, shown 0 gives 128/255 of 0xFF00, which
// is 0x8000. An empty shown range would divide by zero and gives low16 instead, and results
// outside 16 bits are held at the ends.
uint16_t valueOfShown(const ColourComponentInfo& info, Fixed shown) {
    if (info.highShown == info.lowShown) return info.low16;
    Fixed fraction = FixedDivide(shown - info.lowShown, info.highShown - info.lowShown);
    int64_t v = int64_t(info.low16) + FixedMultiply(Fixed(info.high16) - info.low16, fraction);
    return uint16_t(std::clamp<int64_t>(v, 0, 0xFFFF));
}


// The ink names of a 'STRJ' list: a count, then zero-terminated texts; a list that runs
// past its block ends where the block does.
std::vector<std::string> inkNames(uint16_t list) {
    std::vector<std::string> names;
    // The program's own list: the whole chain, whichever file is current.
    Handle h = ResourceGet(kInkNamesResourceType, int16_t(list));
    if (!h) return names;
    int32_t size = HandleSize(h);
    // This points into the handle's block, so it holds only while the block stays where it is;
    // take it again if a call that can move or resize the block is added below.
    const uint8_t* p = *h;
    if (size < 2) return names;
    // Copied rather than read through a cast, so alignment does not matter. A negative count gives
    // no names, as the loop below never starts.
    int16_t count;
    memcpy(&count, p, 2);
    int32_t at = 2;
    for (int i = 0; i < count && at < size; ++i) {
        // The search is limited to the bytes left in the block, so a last text without its
        // terminator is dropped. A text of 3 bytes at offset 2 puts the next one at offset 6.
        const void* end = memchr(p + at, 0, size_t(size - at));
        if (!end) break;
        int32_t length = int32_t(static_cast<const uint8_t*>(end) - (p + at));
        names.emplace_back(reinterpret_cast<const char*>(p + at), size_t(length));
        at += length + 1;
    }
    return names;
}

// The return value is only the proc's status; the answer itself travels in call->result. The
// answer functions therefore write "return answer(...), true" to set the result and report the
// message as taken in one line.
int32_t answer(ColourModelCall* call, int32_t result) {
    call->result = result;
    return 0;
}

// Reads the value of the block for a space's own message; false (message taken, result
// 0) when a value is given but is not one of this model.
bool readOwnValue(ColourModelCall* call, const ColourSpaceDescriptor& d, uint16_t* c, bool* present) {
    const char* value = valueOf(call);
    *present = value != nullptr;
    // Cleared before the test, so a call without a value sees all zeros, which RGB turns into
    // black.
    for (int i = 0; i < kMaxColourComponents; ++i) c[i] = 0;
    if (!value) return true;
    if (readModelValueText(value, d, c)) return true;
    call->result = 0;
    return false;
}

// Copies six bytes, the three components of a reference colour, even when c points to a longer
// component array. The result is 1 even if the caller gave no place for the colour.
void putReference(ColourModelCall* call, uint16_t kind, const uint16_t* c) {
    ReferenceColour* out = arg<ReferenceColour>(call, 1);
    if (out) {
        out->kind = kind;
        memcpy(out->c, c, 6);
    }
    call->result = 1;
}

void referenceOfRgb(ColourModelCall* call, const uint16_t* rgb) {
    uint16_t xyz[3] = {};
    rgbToXyz(rgb, xyz);
    putReference(call, kReferenceXyz, xyz);
}

// The RGB of a reference colour, for the 308 answers of device models.
bool rgbOfReference(ColourModelCall* call, uint16_t* rgb) {
    const ReferenceColour* ref = arg<const ReferenceColour>(call, 1);
    // Without the program's curves there is no conversion: no answer, rather than one made
    // of whatever the buffers held.
    if (!ref || !colourCurve(kRgbLinearCurve)) return false;
    // A Lab reference has to pass through two more curves on its way to XYZ, so these are required
    // only for that kind.
    if (ref->kind == kReferenceLab && (!colourCurve(kLightnessCurve) || !colourCurve(kLabFunctionCurve))) return false;
    uint16_t xyz[3] = {};
    referenceToXyz(ref, xyz);
    xyzToRgb(xyz, rgb);
    return true;
}

// The result is the number of components even when the pointer is null, so a caller can ask for
// the count without giving a buffer.
void writeComponents(ColourModelCall* call, std::initializer_list<uint16_t> c) {
    uint16_t* out = arg<uint16_t>(call, 1);
    int i = 0;
    if (out)
        for (uint16_t v : c) out[i++] = v;
    call->result = int32_t(c.size());
}

void writeKinds(ColourModelCall* call, std::initializer_list<uint8_t> c) {
    uint8_t* out = arg<uint8_t>(call, 1);
    int i = 0;
    if (out)
        for (uint8_t v : c) out[i++] = v;
    call->result = int32_t(c.size());
}

// Scales each ink towards 0, which is no ink: 0x8000 at a tint of 0x8000 (one half) becomes
// 0x4000. A tint of 1 or more leaves the inks alone and still answers 1; without a component array
// the result is not touched.
void tintInks(ColourModelCall* call, int n) {
    uint16_t* c = arg<uint16_t>(call, 1);
    if (!c) return;
    Fixed t = Fixed(call->args[1]);
    if (t < kOne)
        for (int i = 0; i < n; ++i) {
            Fixed v = FixedMultiply(c[i], t);
            c[i] = uint16_t(v >= 0x10000 ? 0xFFFF : v);
        }
    call->result = 1;
}

// What a space answers itself; false passes the message to the generic handler.
using OwnAnswers = bool (*)(ColourSpaceDescriptor& d, ColourModelCall* call);

int32_t spaceProc(uint32_t code, OwnAnswers own, void* block) {
    auto* call = static_cast<ColourModelCall*>(block);
    if (call->handled) return 0;
    ColourSpaceDescriptor d;
    // A missing descriptor, or one of another size, leaves handled at 0, so the caller can tell
    // that nobody took the message.
    if (getColourModelData(code, sizeof d, &d) != int32_t(sizeof d)) return 0;
    // Set while the space's own code runs, then cleared again before the generic handler, which
    // returns at once when it finds the flag set.
    call->handled = 1;
    if (own(d, call)) return 0;
    call->handled = 0;
    return genericColourModelProc(d, call);
}

// signature and selector read the same first argument, once as an unsigned four-character code and
// once as a signed number.
uint32_t signature(ColourModelCall* call) { return call->args[0]; }
int32_t selector(ColourModelCall* call) { return int32_t(call->args[0]); }

// The grey component is an amount of ink: 0 is white and 0xFFFF is black. Message 9 therefore
// inverts it to get RGB, so 0x4000 becomes 0xBFFF in all three channels.
bool greyAnswers(ColourSpaceDescriptor& d, ColourModelCall* call) {
    uint16_t c[kMaxColourComponents];
    bool present;
    uint16_t rgb[3];
    switch (call->message) {
    case 6: return answer(call, 0), true;
    case 9:
        if (!readOwnValue(call, d, c, &present)) return true;
        // No value gives black, whereas a value of 0 gives white, so the two must be told apart
        // here.
        rgb[0] = rgb[1] = rgb[2] = present ? uint16_t(0xFFFF - c[0]) : 0;
        referenceOfRgb(call, rgb);
        return true;
    case 14: return answer(call, selector(call) == 2 || selector(call) == 3), true;
    case 303: return answer(call, signature(call) == fourCC("GRAY")), true;
    case 308:
        if (!rgbOfReference(call, rgb) || !arg<uint16_t>(call, 2)) return answer(call, 0), true;
        // Full ink may come back as 0x10000, which the cast to 16 bits would turn into 0, so it is
        // held at 0xFFFF first.
        arg<uint16_t>(call, 2)[0] = uint16_t(std::min(greyInkOfRgb(rgb, kOne), Fixed(0xFFFF)));
        return answer(call, 1), true;
    case 310: return answer(call, selector(call) == 0 || selector(call) == 1), true;
    case 312: return writeComponents(call, {0}), true;
    case 313: return writeComponents(call, {0xFFFF}), true;
    case 314: return writeKinds(call, {0}), true;
    case 900: return answer(call, 1), true;
    case 901: {
        uint16_t* g = arg<uint16_t>(call, 1);
        if (!g) return true;
        uint32_t t = call->args[1];
        // The product of two numbers below 0x10000 fits in 32 unsigned bits: 0x8000 times 0x8000,
        // shifted down by 16, is 0x4000.
        if (int32_t(t) < kOne) g[0] = uint16_t((uint32_t(g[0]) * t) >> 16);
        return answer(call, 1), true;
    }
    default: return false;
    }
}

bool rgbAnswers(ColourSpaceDescriptor& d, ColourModelCall* call) {
    uint16_t c[kMaxColourComponents];
    bool present;
    uint16_t rgb[3];
    switch (call->message) {
    case 9:
        if (!readOwnValue(call, d, c, &present)) return true;
        referenceOfRgb(call, c);
        return true;
    case 14: return answer(call, selector(call) >= 2 && selector(call) <= 4), true;
    case 303: return answer(call, signature(call) == fourCC("RGB ")), true;
    case 308:
        if (!rgbOfReference(call, rgb) || !arg<uint16_t>(call, 2)) return answer(call, 0), true;
        memcpy(arg<uint16_t>(call, 2), rgb, 6);
        return answer(call, 1), true;
    case 310: return answer(call, selector(call) == 2 || selector(call) == 3), true;
    case 312: return writeComponents(call, {0xFFFF, 0xFFFF, 0xFFFF}), true;
    case 313: return writeComponents(call, {0, 0, 0}), true;
    case 314: return writeKinds(call, {0, 0, 0}), true;
    case 700: return answer(call, 1), true;
    case 701: return answer(call, 1), true;
    case 702: return answer(call, 0), true;
    case 900: return answer(call, 1), true;
    case 901: return answer(call, tintRgb(arg<uint16_t>(call, 1), Fixed(call->args[1]))), true;
    default: return false;
    }
}

bool hsbAnswers(ColourSpaceDescriptor& d, ColourModelCall* call) {
    uint16_t c[kMaxColourComponents];
    bool present;
    uint16_t rgb[3] = {};
    switch (call->message) {
    case 9: {
        if (!readOwnValue(call, d, c, &present)) return true;
        // HSB has no route of its own to a reference colour. It converts to RGB, has the RGB model
        // build a value from that and asks for its message 9, so both models give the same
        // reference and HSB works only with the RGB model registered.
        hsbToRgb(c, rgb);
        char value[kColourValueTextBytes] = {};
        callColourModel301(kRgbModel, rgb, value);
        ReferenceColour ref;
        callColourModel9(kRgbModel, value, &ref);
        ReferenceColour* out = arg<ReferenceColour>(call, 1);
        if (out) *out = ref;
        return answer(call, 1), true;
    }
    case 14: return answer(call, 0), true;
    case 303: return answer(call, signature(call) == fourCC("HSB ")), true;
    case 308: {
        const ReferenceColour* ref = arg<const ReferenceColour>(call, 1);
        uint16_t* out = arg<uint16_t>(call, 2);
        // This call reports success with 0, unlike the result of message 308 itself, where 1 means
        // success.
        if (!ref || !out || callColourModel308(kRgbModel, ref, rgb) != 0) return answer(call, 0), true;
        rgbToHsb(rgb, out);
        return answer(call, 1), true;
    }
    case 312: return writeComponents(call, {0, 0, 0xFFFF}), true;
    case 313: return writeComponents(call, {0, 0, 0}), true;
    case 314: return writeKinds(call, {0, 0, 0}), true;
    case 700: return answer(call, 1), true;
    case 701: return answer(call, 0), true;
    case 702: return answer(call, 0), true;
    // The tint messages 900 and 901 are answered neither here nor by the generic handler, so for
    // HSB they come back unhandled.
    default: return false;
    }
}

bool labAnswers(ColourSpaceDescriptor& d, ColourModelCall* call) {
    uint16_t c[kMaxColourComponents];
    bool present;
    switch (call->message) {
    case 9:
        if (!readOwnValue(call, d, c, &present)) return true;
        // All zeros would be a strong tint in Lab, since a stored 0 means -128 there. The missing
        // value is therefore put as XYZ, where all zeros is black.
        if (present)
            putReference(call, kReferenceLab, c);
        else
            putReference(call, kReferenceXyz, c);
        return true;
    case 14: return answer(call, selector(call) >= 1 && selector(call) <= 3), true;
    case 303: return answer(call, signature(call) == fourCC("Lab ")), true;
    case 308: {
        const ReferenceColour* ref = arg<const ReferenceColour>(call, 1);
        uint16_t* out = arg<uint16_t>(call, 2);
        if (!ref || !out) return answer(call, 0), true;
        referenceToLab(ref, out);
        return answer(call, 1), true;
    }
    case 309: return answer(call, 8), true;
    case 310: return answer(call, selector(call) == 8), true;
    case 312: return writeComponents(call, {0xFFFF, 0x8000, 0x8000}), true;
    case 313: return writeComponents(call, {0, 0x8000, 0x8000}), true;
    case 314: return writeKinds(call, {0, 1, 1}), true;
    case 900: return answer(call, 1), true;
    case 901: {
        uint16_t* lab = arg<uint16_t>(call, 1);
        Fixed t = Fixed(call->args[1]);
        if (!lab || t >= kOne) return answer(call, 0), true;
        // Lightness moves towards white by the untinted share: 0x4000 at one half gives 0x2000 +
        // 0x8000 = 0xA000. A tint of 0 gives 0x10000, which is held at 0xFFFF.
        if (lab[0] != 0xFFFF) lab[0] = uint16_t(std::min(FixedMultiply(lab[0], t) + (kOne - t), Fixed(0xFFFF)));
        const ColourComponentInfo& ab = d.components[1];
        // Scaled in shown units, so the colour shrinks towards neutral 0 and not towards the
        // stored 0, which is -128: 0xC000 shows 64, half of that is 32, and 32 is stored as about
        // 0xA000.
        for (int i = 1; i < 3; ++i) lab[i] = valueOfShown(ab, FixedMultiply(shownComponentValue(ab, lab[i]), t));
        return answer(call, 1), true;
    }
    default: return false;
    }
}

bool xyzAnswers(ColourSpaceDescriptor& d, ColourModelCall* call) {
    uint16_t c[kMaxColourComponents];
    bool present;
    switch (call->message) {
    case 6: return answer(call, 0), true;
    case 9:
        if (!readOwnValue(call, d, c, &present)) return true;
        putReference(call, kReferenceXyz, c);
        return true;
    case 14: return answer(call, selector(call) == 1), true;
    case 303: return answer(call, signature(call) == fourCC("XYZ ")), true;
    case 308: {
        const ReferenceColour* ref = arg<const ReferenceColour>(call, 1);
        uint16_t* out = arg<uint16_t>(call, 2);
        if (!ref || !out) return answer(call, 0), true;
        referenceToXyz(ref, out);
        return answer(call, 1), true;
    }
    // On this space's scale, where 0x8000 is 1, these read as about 0.964, 1 and 0.825.
    case 312: return writeComponents(call, {31595, 0x8000, 27030}), true;
    case 313: return writeComponents(call, {0, 0, 0}), true;
    case 314: return writeKinds(call, {1, 1, 1}), true;
    default: return false;
    }
}

// Messages that CMYK and the six-colour model answer alike.
bool inkAnswers(ColourModelCall* call, int n) {
    switch (call->message) {
    case 14: return answer(call, selector(call) >= 2 && selector(call) <= 4), true;
    case 309: return answer(call, 5), true;
    case 310: return answer(call, selector(call) == 5), true;
    case 400: return answer(call, 1), true;
    case 403: return answer(call, 3), true;
    case 900: return answer(call, 1), true;
    case 901: return tintInks(call, n), true;
    default: return false;
    }
}

bool cmykAnswers(ColourSpaceDescriptor& d, ColourModelCall* call) {
    uint16_t c[kMaxColourComponents];
    bool present;
    uint16_t rgb[3];
    switch (call->message) {
    case 9:
        // Without a value the message counts as taken but call->result stays as it was, unlike
        // grey and RGB, which answer with black.
        if (!readOwnValue(call, d, c, &present) || !present) return true;
        cmykToRgb(c, rgb);
        referenceOfRgb(call, rgb);
        return true;
    case 303: return answer(call, signature(call) == fourCC("CMYK")), true;
    case 308:
        if (!rgbOfReference(call, rgb) || !arg<uint16_t>(call, 2)) return answer(call, 0), true;
        rgbToCmyk(rgb, arg<uint16_t>(call, 2));
        return answer(call, 1), true;
    case 312: return writeComponents(call, {0, 0, 0, 0}), true;
    case 313: return writeComponents(call, {0, 0, 0, 0xFFFF}), true;
    case 314: return writeKinds(call, {0, 0, 0, 0}), true;
    case 404: return answer(call, selector(call)), true;
    case 700: return answer(call, 1), true;
    case 701: return answer(call, 2), true;
    case 702: return answer(call, 1), true;
    // Messages pass three levels here: the space's own cases, the answers shared by the ink
    // spaces, then the generic handler.
    default: return inkAnswers(call, 4);
    }
}

// The Lab colours of the six inks.
constexpr uint16_t kSixColourInkLab[6][3] = {
    {33521, 23519, 19569}, {32551, 53573, 29555}, {58896, 32276, 58196},
    {8225, 32714, 32660},  {45546, 45975, 53371}, {39616, 13399, 41848},
};

// The sum is made in 32 bits and held at full ink; a 16-bit sum would wrap round to a light value.
uint16_t heldAdd(uint32_t a, uint32_t b) { return uint16_t(std::min<uint32_t>(a + b, 0xFFFF)); }

bool sixColourAnswers(ColourSpaceDescriptor& d, ColourModelCall* call) {
    uint16_t c[kMaxColourComponents];
    bool present;
    uint16_t rgb[3];
    switch (call->message) {
    case 6: return answer(call, 0), true;
    case 9: {
        if (!readOwnValue(call, d, c, &present) || !present) return true;
        // cmykToRgb gets only the first four inks to work with, so orange and green are folded
        // into them first. Full orange adds 49151 of magenta and full yellow; full green adds
        // 39321 each of cyan and yellow.
        uint16_t orange = c[4], green = c[5];
        if (orange) {
            c[1] = heldAdd(c[1], uint32_t(orange) * 75 / 100);
            c[2] = heldAdd(c[2], orange);
        }
        if (green) {
            uint32_t share = uint32_t(green) * 60 / 100;
            c[0] = heldAdd(c[0], share);
            c[2] = heldAdd(c[2], share);
        }
        cmykToRgb(c, rgb);
        referenceOfRgb(call, rgb);
        return true;
    }
    case 303: return answer(call, signature(call) == fourCC("MCH6") || signature(call) == fourCC("6CLR")), true;
    case 308: {
        uint16_t* out = arg<uint16_t>(call, 2);
        if (!rgbOfReference(call, rgb) || !out) return answer(call, 0), true;
        rgbToCmyk(rgb, out);
        // The way back never uses the two extra inks, so a colour that held orange or green
        // returns as a plain four-ink mixture.
        out[4] = out[5] = 0;
        return answer(call, 1), true;
    }
    case 312: return writeComponents(call, {0, 0, 0, 0, 0, 0}), true;
    case 313: return writeComponents(call, {0, 0, 0, 0xFFFF, 0, 0}), true;
    case 314: return writeKinds(call, {0, 0, 0, 0, 0, 0}), true;
    case 404: {
        int32_t i = selector(call);
        // The four process inks answer with their own index, orange with 0 and green with 1; any
        // other index leaves the result untouched.
        if (i >= 0 && i < 4) return answer(call, i), true;
        if (i == 4) return answer(call, 0), true;
        if (i == 5) return answer(call, 1), true;
        return true;
    }
    case 406: {
        int32_t i = selector(call);
        uint16_t* out = arg<uint16_t>(call, 2);
        if (i < 0 || i > 5) return answer(call, 0), true;
        if (out) memcpy(out, kSixColourInkLab[i], 6);
        return answer(call, 1), true;
    }
    default: return inkAnswers(call, 6);
    }
}

}  // namespace

// Linear mapping from the stored to the shown range. Equal stored ends would divide by zero, so
// they give the low shown value.
Fixed shownComponentValue(const ColourComponentInfo& info, uint16_t v) {
    if (info.high16 == info.low16) return info.lowShown;
    Fixed fraction = FixedDivide(Fixed(v) - info.low16, Fixed(info.high16) - info.low16);
    return info.lowShown + FixedMultiply(info.highShown - info.lowShown, fraction);
}

// Replaces ^1, ^2 and so on by the formatted component of that number. Only one digit is read, and
// a caret whose number exceeds the component count is copied as plain text.
std::string fillColourValueTemplate(const std::string& pattern, const ColourSpaceDescriptor& d, const uint16_t* c) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '^' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
            pattern[i + 1] - '1' < componentCount(d)) {
            int k = pattern[i + 1] - '1';
            out += FormatNumberText(shownComponentValue(d.components[k], c[k]), d.components[k].format);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string FormatNumberText(Fixed value, uint16_t format) {
    double v = value / 65536.0;
    char text[64];
    if (format == kShownPercent)
        snprintf(text, sizeof text, "%ld%%", std::lround(v * 100));
    else if (format == kShownDegrees)
        snprintf(text, sizeof text, "%ld\xB0", std::lround(v));
    else {
        // Two decimals always put a point in the text, so stripping zeros cannot eat into a whole
        // number: 100.00 becomes 100 and 1.50 becomes 1.5. A tiny negative such as -0.001 ends as
        // "-0" and is returned as "0".
        snprintf(text, sizeof text, "%.2f", v);
        std::string s = text;
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        return s == "-0" ? "0" : s;
    }
    return text;
}


// Answers 1 only when the whole text fitted. "abcdef" into 5 bytes leaves "abcd" with its
// terminator and answers 0; a null text is written as an empty one.
int32_t copyTextOut(const char* text, int32_t capacity, char* out) {
    if (!out || capacity <= 0) return 0;
    size_t length = text ? strlen(text) : 0;
    size_t n = std::min(length, size_t(capacity - 1));
    if (n) memcpy(out, text, n);
    out[n] = 0;
    return n == length ? 1 : 0;
}

bool hasNonBlankText(const String& text) {
    for (char c : text.view())
        if (c != ' ') return true;
    return false;
}

// Compares what follows the prefix and one more character in the model's text. The buffer keeps at
// most 19 characters, and only as many as remain are compared, so text may go on beyond them.
bool bookTextMatches(uint32_t code, const char* text) {
    char answer[20] = {};
    callColourModel3(code, 3, sizeof answer, answer);
    size_t skip = strlen(kBookTextPrefix) + 1;
    size_t length = strlen(answer);
    if (!text || length < skip) return false;
    const char* rest = answer + skip;
    return strncmp(rest, text, strlen(rest)) == 0;
}

// A code that is not in the table gives a descriptor as its defaults leave it.
ColourSpaceDescriptor builtinColourSpaceDescriptor(uint32_t code) {
    ColourSpaceDescriptor d;
    for (const SpaceRow& row : kSpaces) {
        if (row.code != code) continue;
        d.code = row.code;
        d.stringList = row.stringList;
        d.inkList = row.inkList;
        d.componentCount = row.count;
        for (int i = 0; i < row.count; ++i) d.components[i] = infoOf(i == 0 ? row.first : row.rest);
    }
    return d;
}

// Goes on after a failure so that the other spaces still get registered; 1 means that all
// succeeded. The two registry calls signal success differently, the first with 1 and the second
// with 0.
int32_t registerBuiltinColourModels() {
    bool all = true;
    for (const SpaceRow& row : kSpaces) {
        if (registerColourModelCallback(row.code, row.proc) != 1) all = false;
        ColourSpaceDescriptor d = builtinColourSpaceDescriptor(row.code);
        if (setColourModelData(row.code, sizeof d, &d) != 0) all = false;
    }
    return all ? 1 : 0;
}

// The registry passes a proc nothing but the block, so each of these supplies the code and the
// answers of its space.
int32_t greyModelProc(void* call) { return spaceProc(kGreyModel, greyAnswers, call); }
int32_t rgbModelProc(void* call) { return spaceProc(kRgbModel, rgbAnswers, call); }
int32_t hsbModelProc(void* call) { return spaceProc(kHsbModel, hsbAnswers, call); }
int32_t labModelProc(void* call) { return spaceProc(kLabModel, labAnswers, call); }
int32_t xyzModelProc(void* call) { return spaceProc(kXyzModel, xyzAnswers, call); }
int32_t cmykModelProc(void* call) { return spaceProc(kCmykModel, cmykAnswers, call); }
int32_t sixColourModelProc(void* call) { return spaceProc(kSixColourModel, sixColourAnswers, call); }

int32_t genericColourModelProc(ColourSpaceDescriptor& d, ColourModelCall* call) {
    if (call->handled) return 0;
    call->handled = 1;
    int n = componentCount(d);
    uint16_t c[kMaxColourComponents] = {};
    const char* value = valueOf(call);
    // The value is decoded before the message is looked at, so a text that is not of this model
    // gives result 0 for any message, even one not listed below.
    if (value && !readModelValueText(value, d, c)) return answer(call, 0);
    int32_t index = int32_t(call->args[0]);
    switch (call->message) {
    case 1:
    case 2: return answer(call, 0);
    case 3: {
        std::string name = (index == 0 || index == 2) ? modelString(d, 1) : "";
        return answer(call, copyTextOut(name.c_str(), int32_t(call->args[1]), arg<char>(call, 3)));
    }
    case 4:
    case 8: {
        const char* second = arg<const char>(call, 1);
        uint16_t c2[kMaxColourComponents] = {};
        // Two values match only when both are present and readable and their first n components
        // agree exactly.
        bool same = value && second && readModelValueText(second, d, c2) && memcmp(c, c2, size_t(n) * 2) == 0;
        return answer(call, same ? 1 : 0);
    }
    case 6: return answer(call, int32_t(kColourSpaceClass));
    case 7: return answer(call, value ? 1 : 0);
    case 10:
    case 18: return answer(call, 0);
    case 11: {
        std::string text;
        if (index == 4 || index == 5) {
            // For a three-component space the long template is entry 13: entries 4 to 12 hold
            // three runs of component names.
            int entry = index == 5 && ownStringList(d.stringList) ? 4 + 3 * n : 3;
            text = fillColourValueTemplate(modelString(d, entry), d, c);
        }
        return answer(call, copyTextOut(text.c_str(), int32_t(call->args[1]), arg<char>(call, 3)));
    }
    case 13: {
        // These questions go back through the registry, so a model's own answers to 400, 402 and
        // 306 take effect. If one of them gives nothing, the result is left as it was.
        if (callColourModel400(d.code) == 0) return 0;
        int32_t pure = callColourModel402(d.code, value);
        if (pure < 0) return 0;
        ColourComponentInfo info;
        if (callColourModel306(d.code, pure, &info)) call->result = info.inkNumber;
        return 0;
    }
    case 300:
    case 307: return answer(call, 1);
    case 304: return answer(call, n);
    case 309: return answer(call, 4);
    case 301: return answer(call, makeModelValue(arg<char>(call, 2), d, arg<const uint16_t>(call, 1)));
    case 302: {
        uint16_t* out = arg<uint16_t>(call, 1);
        if (!out || !value) return answer(call, 0);
        memcpy(out, c, size_t(n) * 2);
        return answer(call, 1);
    }
    case 305: {
        if (index < 0 || index >= n) return answer(call, 0);
        int32_t kind = int32_t(call->args[1]);
        std::string text;
        if (kind == 3) {
            if (d.inkList) {
                char buffer[256];
                LoadIndexedCString(buffer, int16_t(d.inkList), int16_t(index + 1));
                text = buffer;
            }
        } else {
            // Component names stand in runs of n from entry 4. With n = 3 and index 1, kind 0
            // takes entry 8, kind 2 entry 11 and other kinds entry 5.
            int entry = kind == 0 ? n + 4 + index : kind == 2 ? 2 * n + 4 + index : 4 + index;
            text = modelString(d, entry);
        }
        return answer(call, copyTextOut(text.c_str(), int32_t(call->args[2]), arg<char>(call, 4)));
    }
    case 306: {
        ColourComponentInfo* out = arg<ColourComponentInfo>(call, 2);
        if (index < 0 || index >= n || !out) return answer(call, 0);
        *out = d.components[index];
        return answer(call, 1);
    }
    case 401: {
        if (index < 0 || index >= n) return 0;
        uint16_t pure[kMaxColourComponents + 2] = {};
        pure[index] = 0xFFFF;
        return answer(call, makeModelValue(arg<char>(call, 2), d, pure));
    }
    case 402: {
        // Finds the one full ink of a colour whose other inks are all 0: {0, 0xFFFF, 0, 0} gives
        // 1. A partial ink, a second ink or no ink at all gives -1.
        int32_t found = -1;
        for (int i = n - 1; i >= 0; --i) {
            if (c[i] == 0) continue;
            if (c[i] != 0xFFFF || found >= 0) return answer(call, -1);
            found = i;
        }
        return answer(call, found);
    }
    case 405: {
        const char* name = arg<const char>(call, 1);
        int32_t found = -1;
        size_t length = name ? strlen(name) : 0;
        // longestInkName remembers the longest name in the list, with 0 for not yet measured. Once
        // it is known, a longer name is refused without loading the list.
        if (d.inkList && name && n > 0 && (d.longestInkName == 0 || size_t(d.longestInkName) >= length)) {
            bool known = d.longestInkName != 0;
            size_t longest = 0;
            std::vector<std::string> names = inkNames(d.inkList);
            for (size_t i = 0; i < names.size(); ++i) {
                longest = std::max(longest, names[i].size());
                if (found < 0 && names[i] == name) {
                    // The list may repeat the inks in further runs of n names, so with four inks
                    // entry 5 stands for ink 1.
                    found = int32_t(i % size_t(n));
                    // The first search runs to the end of the list even after a match, because the
                    // longest name is still being measured.
                    if (known) break;
                }
            }
            if (!known && longest) {
                d.longestInkName = int16_t(std::min<size_t>(longest, 0x7FFF));
                // d is the caller's copy, so the length has to be written back to the registry for
                // later calls to find it.
                setColourModelData(d.code, sizeof d, &d);
            }
        }
        return answer(call, found);
    }
    default:
        // Undoes the claim made at the top, so the caller sees that the message was not answered.
        call->handled = 0;
        return 0;
    }
}
