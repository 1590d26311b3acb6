/*
 * Turns the colours of a colour table into component values: for the display, for a given model,
 * or as separated ink for one plate or for a composite with its spot plates in a list. A plain
 * request goes through convertColourToModel, which takes the colour's stored value from
 * colourValueForModel and converts it. A separated request first asks colourPlateInfo whether the
 * colour comes down to one plate or one process value; if so Separation takes the simple path,
 * otherwise it works ink by ink. Several entry points offer the request to module handlers before
 * doing the work, and a null table there stands for the current one. Colour ids and plates share
 * int16_t, with bit 15 meaning no single colour.
 */
#include "colour/output_colours.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "colour/colour_list.h"
#include "colour/colour_list_records.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/colour_query.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_tint_conversion.h"
#include "colour/colour_value_text.h"
#include "colour/display_palette.h"
#include "colour/ink_colours.h"
#include "document/current_document.h"
#include "modules/hook_bus.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/api_error.h"
#include "toolbox/drawing_port.h"
#include "toolbox/object_refs.h"

// Both pointers travel as object references, so the offsets stay fixed whatever the pointer size.
// A handler answers through handled and error, and the padding after the 16-bit colourId brings
// the record to its 40 bytes.
#define CONVERT_TO_MODEL_BLOCK_FIELDS(FIELD) \
    FIELD(hook, 0, int32_t, swap)            \
    FIELD(error, 4, int32_t, swap)           \
    FIELD(handled, 8, int32_t, swap)         \
    FIELD(table, 12, ObjectRef, swap)        \
    FIELD(model, 16, uint32_t, swap)         \
    FIELD(space, 20, uint32_t, swap)         \
    FIELD(value, 24, ObjectRef, swap)        \
    FIELD(shade, 28, int32_t, swap)          \
    FIELD(flags, 32, uint32_t, swap)         \
    FIELD(colourId, 36, int16_t, swap)       \
    FIELD(padding, 38, int16_t, swap)
GALLEY_RECORD(ConvertToModelBlock, 40, CONVERT_TO_MODEL_BLOCK_FIELDS)


namespace {

// Shades are 16.16 fixed point, so this is 1.0. It is one more than a component word can hold, and
// clampShade brings it to 0xFFFF.
constexpr Fixed kFullShade = 0x10000;
constexpr uint32_t kSpotProperty = 1, kEveryPlateProperty = 104, kInkProperty = 107;

// Tests the sign bit rather than one value, so kNoColour and the composite plate -4 are both taken
// as no colour.
bool noId(int16_t id) { return (id & 0x8000) != 0; }
uint16_t clampShade(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 0xFFFF)); }

// The result can still be null when there is no current table, so callers test it after the call.
ColourTable* orCurrent(ColourTable* table) { return table ? table : currentColourTable(); }

bool has(ColourTable* table, int16_t id, uint32_t property) { return colourHasProperty(table, id, property) != 0; }

// The model and component of an ink colour's own value, or false.
bool inkComponent(ColourTable* table, int16_t inkId, uint32_t* model, int32_t* component) {
    char value[kColourValueTextBytes] = {};
    *model = 0;
    // A false answer can leave *model set, since the model is read before its registration is
    // checked. Callers that pass the model on have to clear it, as colourInkInfo does.
    getColourValue(table, inkId, kColourValueFirst, model, value);
    if (!*model || !isColourModelRegistered(*model)) return false;
    *component = callColourModel402(*model, value);
    return true;
}

// A multi-ink colour's components, in id order, as (ink, tint) pairs.
template <class F>
void forEachInk(const MultiInkColour& mix, F visit) {
    // Component ids are nonzero, and 0 ends the walk. The visitor can end it sooner by returning
    // false.
    for (int32_t id = mix.firstInkSourceId(); id; id = mix.nextComponentId(id)) {
        InkSourceRecord r;
        mix.getComponent(id, &r);
        int32_t tint = 0;
        // The tint lies in the first four bytes of the record's share data and is copied out
        // bytewise, which needs no alignment.
        memcpy(&tint, r.shareData, 4);
        if (!visit(r.inkColourId, tint)) return;
    }
}

}  // namespace

// Writes a cleared header with the count in its first two bytes. The handle only grows and
// existing entries are left alone, which addPlateListEntry relies on when it raises the count by
// one. A count of -1 takes no entry space and marks a colour that prints on every plate.
void setPlateList(PlateList list, int16_t count) {
    if (!list) return;
    const int32_t size = kPlateListHeader + 4 * std::max<int16_t>(count, 0);
    if (HandleSize(list) < size) HandleSetSize(list, size);
    // When the handle could not be grown even to a header, nothing is written.
    if (HandleSize(list) < kPlateListHeader) return;
    memset(*list, 0, kPlateListHeader);
    memcpy(*list, &count, 2);
}

void addPlateListEntry(PlateList list, int16_t plate, uint16_t tint) {
    if (!list) return;
    int16_t count = plateListCount(list);
    // A negative count is the every-plate mark and must not turn into a real count; INT16_MAX has
    // no successor in 16 bits.
    if (count < 0 || count == INT16_MAX) return;
    setPlateList(list, int16_t(count + 1));
    // The size is measured again because growing can fail. plateListEntry makes the same test, so
    // an entry without room is refused on reading too.
    if (HandleSize(list) < kPlateListHeader + 4 * (count + 1)) return;
    // Entries are four bytes, plate then tint: with two entries present the third starts 8 bytes
    // after the header.
    uint8_t* at = reinterpret_cast<uint8_t*>(*list) + kPlateListHeader + 4 * count;
    memcpy(at, &plate, 2);
    memcpy(at + 2, &tint, 2);
}

namespace {

// The components of a value text of the model converted into the space's model.
bool valueInModel(uint32_t fromModel, const char* value, uint32_t toModel, uint32_t space, Fixed shade, uint16_t* out) {
    char converted[kColourValueTextBytes] = {};
    if (convertColourWithTint(fromModel, value, toModel, space, converted, shade, 0) != 0) return false;
    return callColourModel302(toModel, converted, out) != 0;
}

// One separation request with its output pointers, built by separationValue. Both separate methods
// call start() first, which clears the outputs and finds plateComponent; deliver() depends on that
// having happened.
struct Separation {
    ColourTable* table;
    int16_t colourId;
    Fixed shade;
    uint32_t space;
    uint32_t spaceModel;
    int16_t plate;  // bit 15: composite
    uint32_t* modelOut;
    uint16_t* out;
    PlateList plateList;
    // Bit value 2 asks for spot inks as process values of the space's model instead of separate
    // plates.
    uint32_t flags;
    // Index of the plate's ink among the space model's components. It stays -1 for composite
    // output and for a plate that is no component of that model, such as a spot plate.
    int32_t plateComponent = -1;

    bool composite() const { return noId(plate); }
    uint16_t shadeWord() const { return clampShade(shade); }

    // For a single plate the answer is one grey amount in out[0], so the model is set at once. For
    // composite output model 0 means that no process value has been delivered, which
    // inkOfValueOnPlate reads as such.
    void start() {
        *modelOut = composite() ? 0 : kGreyModel;
        out[0] = 0;
        setPlateList(plateList, 0);
        uint32_t model = 0;
        int32_t component = -1;
        // The index comes from the model, which may be a module's: one outside the space's
        // components gives the plate nothing, as an ink of no component does.
        if (!composite() && has(table, plate, kInkProperty) && inkComponent(table, plate, &model, &component) &&
            model == spaceModel && component >= 0 &&
            component < std::min<int32_t>(callColourModel(spaceModel), kMaxColourComponents))
            plateComponent = component;
    }

    // Components in the space's model: all of them for composite output, else the plate's.
    void deliver(const uint16_t* components) {
        // Composite output copies kMaxColourComponents words whatever the model uses, so the
        // caller's buffer must hold that many. A plate outside the model keeps the 0 from start().
        if (composite()) {
            memcpy(out, components, kMaxColourComponents * sizeof(uint16_t));
            *modelOut = spaceModel;
        } else if (plateComponent >= 0) {
            out[0] = components[plateComponent];
        }
    }

    // Handles a colour that colourPlateInfo could reduce. The cases are tried in order: a colour
    // for every plate, a spot plate, then process components.
    void separateSimpleColour(const PlateInfo& info) {
        start();
        const int16_t plateColour = info.plateId;
        uint16_t c[kMaxColourComponents] = {};
        // Such a colour puts its shade on whichever plate is asked for. Composite output has no
        // plate to name, so the list gets the count -1 instead of entries.
        if (!noId(plateColour) && has(table, plateColour, kEveryPlateProperty)) {
            if (composite())
                setPlateList(plateList, -1);
            else
                out[0] = shadeWord();
            if (flags & 2) {
                char value[kColourValueTextBytes] = {};
                if (convertColourToModel(table, plateColour, spaceModel, space, value, shade, 0) == 0 &&
                    callColourModel302(spaceModel, value, c)) {
                    if (composite()) memcpy(out, c, sizeof c);
                    *modelOut = spaceModel;
                }
            }
            return;
        }
        // A spot colour prints only on its own plate: at shade 0x8000 that plate gets 0x8000 and
        // the others keep 0. With flag 2 it goes on to be converted like a process colour.
        if (info.spot && !(flags & 2)) {
            if (composite())
                addPlateListEntry(plateList, plateColour, shadeWord());
            else if (plate == plateColour)
                out[0] = shadeWord();
            return;
        }
        // The plate is no component of the space's model, so a conversion could add nothing to it.
        if (!composite() && plateComponent < 0) return;
        bool ok;
        // A mix of process inks has no plate colour to convert by id; its combined value is in the
        // plate info and is converted from there.
        if (info.multiInk && info.model) {
            ok = valueInModel(info.model, info.value, spaceModel, space, shade, c);
        } else {
            char value[kColourValueTextBytes] = {};
            ok = convertColourToModel(table, plateColour, spaceModel, space, value, shade, 0) == 0 &&
                 callColourModel302(spaceModel, value, c);
        }
        if (ok) deliver(c);
    }

    // Handles a mix that needs several plates or partial spot tints. The inks are first sorted
    // into process tints and spots. The spots are then either kept as plates of their own or, with
    // flag 2, blended into the process value.
    void separateMultiInkColour(const MultiInkColour& mix) {
        start();
        uint16_t process[kMaxColourComponents + 2] = {};
        uint32_t processModel = 0;
        struct Spot {
            int16_t ink;
            int32_t tint;
        };
        Spot spots[16];
        int spotCount = 0;
        forEachInk(mix, [&](int16_t ink, int32_t tint) {
            uint32_t model = 0;
            int32_t component = -1;
            if (has(table, ink, kInkProperty) && inkComponent(table, ink, &model, &component)) {
                // The first process ink settles the model. A later ink of another model is left
                // out, because its component index would mean something else in this array.
                if (!processModel) processModel = model;
                if (model == processModel && component >= 0 && component < kMaxColourComponents + 2)
                    process[component] = clampShade(tint);
            } else if (spotCount < int(std::size(spots))) {
                // Holds up to 16 spot inks; further ones are passed over while the walk goes on
                // collecting process inks.
                spots[spotCount++] = {ink, tint};
            }
            return true;
        });
        // The product is taken in 64 bits because full shade times full tint, 0x10000 * 0xFFFF,
        // exceeds int32_t. Half shade 0x8000 of tint 0xFFFF gives 0x7FFF.
        auto scaled = [&](int32_t tint) { return clampShade((int64_t(shade) * tint) >> 16); };
        uint16_t c[kMaxColourComponents] = {};
        const bool rgb = spaceModel == kRgbModel;
        // RGB inks are multiplied onto the paper, so the start is white. The other models add ink
        // and start from 0.
        if (rgb) std::fill(c, c + 3, uint16_t(0xFFFF));
        bool haveProcess = false;
        if (processModel) {
            char value[kColourValueTextBytes] = {};
            // Packs the collected tints into one value text of their model, so the process inks
            // are converted together instead of one at a time.
            callColourModel301(processModel, process, value);
            haveProcess = valueInModel(processModel, value, spaceModel, space, shade, c);
        }
        // Spots stay separate here. Composite output gets the process part as components and the
        // spots as list entries, with shade already applied to their tints.
        if (spotCount && !(flags & 2)) {
            if (composite()) {
                if (haveProcess) deliver(c);
                for (int i = 0; i < spotCount; ++i) addPlateListEntry(plateList, spots[i].ink, scaled(spots[i].tint));
                return;
            }
            // A plate that is one of the spot inks takes that ink's tint, from the first match.
            // Any other plate falls through to its process component.
            for (int i = 0; i < spotCount; ++i)
                if (spots[i].ink == plate) {
                    out[0] = scaled(spots[i].tint);
                    return;
                }
            if (haveProcess) deliver(c);
            return;
        }
        const bool mixes = spaceModel == kRgbModel || spaceModel == kCmykModel || spaceModel == kGreyModel ||
                           spaceModel == kSixColourModel;
        // The blending below is defined for these four models only. For another model the mix's
        // own reference value is converted whole.
        if (!mixes) {
            char own[kColourValueTextBytes] = {};
            uint32_t model = 0;
            int32_t which = kColourValueReference;
            if (mix.getValue(&which, &model, own) && model && valueInModel(model, own, spaceModel, space, shade, c))
                deliver(c);
            return;
        }
        const int n = std::max<int32_t>(1, std::min<int32_t>(callColourModel(spaceModel), kMaxColourComponents));
        for (int i = 0; i < spotCount; ++i) {
            char value[kColourValueTextBytes] = {};
            uint16_t s[kMaxColourComponents] = {};
            // A spot ink that cannot be converted is skipped and the rest still count. Its scaled
            // tint is at most 0xFFFF, within the shade range convertColourToModel accepts.
            if (convertColourToModel(table, spots[i].ink, spaceModel, space, value, scaled(spots[i].tint), 0) != 0 ||
                !callColourModel302(spaceModel, value, s))
                continue;
            // RGB multiplies: 0x8000 with 0x8000 gives 0x4000, and the uint32_t product of two
            // words cannot overflow. The others add and stop at full ink: 0xC000 plus 0x8000 gives
            // 0xFFFF.
            for (int k = 0; k < n; ++k)
                c[k] = rgb ? uint16_t(uint32_t(c[k]) * s[k] / 0xFFFF) : clampShade(int32_t(c[k]) + s[k]);
        }
        deliver(c);
    }
};

}  // namespace

// Answers 0 for a null or too short list, and can answer -1, the every-plate mark, so callers must
// not take it as a size unchecked.
int16_t plateListCount(PlateList list) {
    if (!list || HandleSize(list) < 2) return 0;
    int16_t count;
    memcpy(&count, *list, 2);
    return count;
}

// The handle's size is tested as well as the count, since the count alone does not prove that the
// entry has room. The outputs are untouched on false, and a list marked -1 refuses any index.
bool plateListEntry(PlateList list, int16_t index, int16_t* plate, uint16_t* tint) {
    if (!list || index < 0 || index >= plateListCount(list) || HandleSize(list) < kPlateListHeader + 4 * (index + 1))
        return false;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(*list) + kPlateListHeader + 4 * index;
    memcpy(plate, at, 2);
    memcpy(tint, at + 2, 2);
    return true;
}

// Answers 0 for success and an error code otherwise, the reverse of the 1-or-0 answers of most
// neighbours. The arguments are checked in a fixed order, so the first bad one decides the code.
int32_t convertColourToModel(ColourTable* table, int16_t colourId, uint32_t model, uint32_t colourSpace, char* valueOut,
                             Fixed shade, uint32_t flags) {
    ApiCall api;
    if (!table) return api.fail(kApiNoObject);
    if (colourId == kNoColour) return api.fail(kApiOutOfRange);
    if (!model || !callColourModel300(model)) return api.fail(kApiMissingArgument1);
    if (!colourSpace) return api.fail(7);
    if (!valueOut) return api.fail(8);
    // Shade runs from 0 to 0x10000 inclusive; anything outside is refused, not clamped.
    if (shade < 0 || shade > kFullShade) return api.fail(9);
    // The block and its references are made only when a module listens.
    if (countHookHandlers(kHookConvertColourToModel) > 0) {
        ConvertToModelBlock block{};
        block.hook = kHookConvertColourToModel;
        block.table = ObjectRefOf(table);
        block.model = model;
        block.space = colourSpace;
        block.value = ObjectRefOf(valueOut);
        block.shade = shade;
        block.flags = flags;
        block.colourId = colourId;
        callHookHandlers(kHookAllModules, kHookConvertColourToModel, &block, 0, nullptr);
        // The references taken for the block are released before the answer is looked at, so both
        // outcomes give them back.
        ObjectRefRelease(table);
        ObjectRefRelease(valueOut);
        if (block.handled) {
            setLastError(block.error);
            return block.error;
        }
    }
    uint32_t sourceModel = 0;
    char source[kColourValueTextBytes] = {};
    // The stored value arrives in whatever model suits best, named by sourceModel; the conversion
    // and the shade are applied in the next step.
    colourValueForModel(table, colourId, model, &sourceModel, source);
    if (convertColourWithTint(sourceModel, source, model, colourSpace, valueOut, shade, flags) != 0)
        return api.fail(kApiStorageFailure);
    return 0;
}

// Picks which stored value of the colour is the best source for the wanted model. It does not
// convert: *modelOut tells the model of the text, which may differ from the one asked for.
int32_t colourValueForModel(ColourTable* table, int16_t colourId, uint32_t model, uint32_t* modelOut, char* valueOut) {
    if (!(table = orCurrent(table))) return 0;
    ColourHookCall call(kHookColourValueForModel, table, colourId, 0);
    call.arg(0, int32_t(model));
    call.pointerArg(1, modelOut);
    call.pointerArg(2, valueOut);
    if (call.offer()) return call.block.value;
    if (!colourIdExists(table, colourId)) {
        colourErrorWord() = kColourErrorNoColour;
        return 0;
    }
    PlateInfo info{};
    const bool found = colourPlateInfo(table, colourId, &info) != 0;
    const int16_t base = info.plateId;
    // A mix that needs several plates, or whose process inks belong to another model, can offer
    // only its reference value.
    if (!found || (noId(base) && info.model != model))
        return getColourValue(table, colourId, kColourValueReference, modelOut, valueOut);
    // The process inks are already in the wanted model, so their combined value is handed over
    // without a conversion.
    if (noId(base)) {
        if (modelOut) *modelOut = info.model;
        if (valueOut) memcpy(valueOut, info.value, sizeof info.value);
        return 1;
    }
    int32_t form = kColourValueReference;
    // From here base is the colour itself or, for a mix of one full spot ink, that ink. Reading
    // with a null text fetches just the models of its two values.
    if (const auto* colour = dynamic_cast<const OrdinaryColour*>(colourObjectOf(table, base))) {
        int32_t which = kColourValueFirst;
        uint32_t first = 0, second = 0;
        colour->getValue(&which, &first, nullptr);
        which = kColourValueSecond;
        colour->getValue(&which, &second, nullptr);
        // A six-colour first value serves only a six-colour request; for others the reference
        // value is used. Otherwise the first value is taken if its model is registered, then the
        // second, and the reference value when neither is.
        if (first == kSixColourModel && first != model)
            form = kColourValueReference;
        else if (isColourModelRegistered(first))
            form = kColourValueFirst;
        else if (!isColourModelRegistered(second))
            form = kColourValueReference;
        else
            form = kColourValueSecond;
    }
    return getColourValue(table, base, form, modelOut, valueOut);
}

bool displayColourOf(ColourTable* table, int16_t colourId, Fixed shade, uint16_t* rgbOut) {
    if (!rgbOut) {
        colourErrorWord() = kColourErrorNoOut;
        return false;
    }
    return componentsInModel(table, colourId, shade, kRgbModel, rgbOut) != 0;
}

namespace {
// The common path of the component queries. out is untouched when the conversion fails, so callers
// that read it regardless clear it first, as greyOf does.
int32_t componentsFor(ColourTable* table, int16_t colourId, Fixed shade, uint32_t model, uint32_t space, uint16_t* out) {
    if (!(table = orCurrent(table)) || !out) return 0;
    char value[kColourValueTextBytes] = {};
    uint16_t c[kMaxColourComponents] = {};
    if (convertColourToModel(table, colourId, model, space, value, shade, 0) != 0) return 0;
    const int32_t answer = callColourModel302(model, value, c);
    // Copies only as many words as the model has components, and the caller's buffer needs just
    // that many. The lower bound keeps a negative count from becoming a huge size.
    memcpy(out, c, size_t(std::max<int32_t>(0, std::min<int32_t>(callColourModel(model), kMaxColourComponents))) * 2);
    return answer;
}
}  // namespace

// A failed conversion also reads as 0, because the array starts cleared and the answer is not
// looked at.
uint16_t greyOf(ColourTable* table, int16_t colourId, Fixed shade, uint32_t colourSpace) {
    uint16_t grey[kMaxColourComponents] = {};
    componentsFor(table, colourId, shade, kGreyModel, colourSpace, grey);
    return grey[0];
}

int32_t colourCmykValues(ColourTable* table, int16_t colourId, Fixed shade, uint16_t* cmykOut) {
    // The display space is the starting value, used if currentColourSpace sets no other.
    FourCharCode space = kDisplayColourSpace;
    currentColourSpace(&space);
    return componentsFor(table, colourId, shade, kCmykModel, space, cmykOut);
}

int32_t colourOutputValue(ColourTable* table, bool keepPlates, int16_t colourId, Fixed shade, uint32_t* modelOut,
                          uint16_t* componentsOut) {
    FourCharCode space = kDisplayColourSpace;
    currentColourSpace(&space);
    // Any plate with bit 15 set asks for composite output. No plate list is passed, so with
    // keepPlates a plain spot colour in a separating space delivers no components and leaves model
    // 0.
    constexpr int16_t kCompositePlate = -4;
    return colourValueForSpace(table, colourId, shade, space, kCompositePlate, modelOut, componentsOut, nullptr,
                               keepPlates ? 0 : kColourValueAsProcess);
}

int32_t componentsInModelForSpace(ColourTable* table, int16_t colourId, Fixed shade, uint32_t model, uint32_t space,
                                  uint16_t* componentsOut) {
    return componentsFor(table, colourId, shade, model, space, componentsOut);
}

int32_t componentsInModel(ColourTable* table, int16_t colourId, Fixed shade, uint32_t model, uint16_t* componentsOut) {
    const uint32_t space = model == kRgbModel ? kDisplayColourSpace : kNoColourSpace;
    return componentsFor(table, colourId, shade, model, space, componentsOut);
}

// Searches in list order for an exact match of three 16-bit words at full shade; a difference of
// one in a component is no match.
int16_t findColourByDisplayRgb(ColourTable* table, int16_t startId, const uint16_t* rgb, int32_t flag) {
    ColourListExchange* list = colourListOf(table = orCurrent(table));
    if (!list || !rgb) return kNoColour;
    ColourCursor at = startId == kNoColour ? list->newCursorAtFirst() : list->newCursorAt(startId);
    // The cursor's starting position is tested before it moves, so a search begun at a colour can
    // answer that same colour.
    for (; !at.isEmpty(); at.next()) {
        const auto* object = dynamic_cast<const ColourObject*>(at.definition());
        // Colours marked deletable are passed over, as they are due to be removed.
        if (!object || (object->marks() & kColourMarkDeletable)) continue;
        uint16_t own[kMaxColourComponents] = {};
        if (componentsFor(table, int16_t(at.id()), kFullShade, kRgbModel, kDisplayColourSpace, own) &&
            memcmp(own, rgb, 3 * sizeof(uint16_t)) == 0)
            return int16_t(at.id());
    }
    return kNoColour;
}

int32_t colourInkInfo(ColourTable* table, int16_t colourId, uint8_t* out24) {
    if (!out24) {
        colourErrorWord() = kColourErrorNoOut;
        return 0;
    }
    memset(out24, 0, 24);
    uint32_t model = 0;
    int32_t component = -1;
    // A failed lookup may have set the model already, so both fields go back to their empty values
    // before being stored.
    if (!inkComponent(orCurrent(table), colourId, &model, &component)) {
        model = 0;
        component = -1;
    }
    // The model goes to offset 0 and the component to offset 4, the remaining 16 bytes staying 0.
    // The copies avoid assuming that the byte buffer is aligned.
    memcpy(out24, &model, 4);
    memcpy(out24 + 4, &component, 4);
    return model ? 1 : 0;
}

int32_t setColourValue(ColourTable* table, int16_t colourId, int32_t flag, uint32_t model, const char* value) {
    if (noId(colourId) || !(table = orCurrent(table))) return 0;
    // The value is checked against its model before modules see it. Without a model or a text
    // there is nothing to check, and the call goes on.
    if (model && value && !callColourModel7(model, value)) return 0;
    ColourHookCall call(kHookSetColourValue, table, colourId, 0);
    call.arg(0, int32_t(model));
    call.pointerArg(1, value);
    if (call.offer()) return call.block.value;
    ColourResource* entry = colourEntryOf(table, colourId);
    const auto* object = dynamic_cast<const ColourObject*>(entry ? entry->definition.get() : nullptr);
    if (!object) return 0;
    // The change is made on a copy, and the entry is replaced only if setValue accepts it, so a
    // refused value leaves the table as it was.
    std::unique_ptr<ColourDefinition> copy = object->copyColourDefinition();
    auto* changed = static_cast<ColourObject*>(copy.get());
    const int32_t answer = changed->setValue(&flag, &model, value);
    if (answer) colourListOf(table)->replaceColourDefinition(*entry, *changed, 1);
    return answer;
}

// Finds whether a colour comes down to one plate colour or one process value. 0 covers two cases:
// no such colour, with the error word set, and a mix that needs separate treatment, without it.
// out is written only on success when the work is done here.
int32_t colourPlateInfo(ColourTable* table, int16_t colourId, PlateInfo* out) {
    if (!(table = orCurrent(table))) return 0;
    ColourHookCall call(kHookColourPlateInfo, table, colourId, 0);
    call.pointerArg(0, out);
    if (call.offer()) return call.block.value;
    const ColourObject* object = colourObjectOf(table, colourId);
    if (!object) {
        colourErrorWord() = kColourErrorNoColour;
        return 0;
    }
    PlateInfo info{};
    info.colourId = colourId;
    const auto* mix = dynamic_cast<const MultiInkColour*>(object);
    if (!mix) {
        info.plateId = colourId;
        info.spot = has(table, colourId, kSpotProperty);
        if (out) *out = info;
        return 1;
    }
    info.multiInk = 1;
    uint16_t process[kMaxColourComponents + 2] = {};
    uint32_t processModel = 0;
    int16_t spotInk = kNoColour;
    int inks = 0;
    bool representable = true;
    forEachInk(*mix, [&](int16_t ink, int32_t tint) {
        ++inks;
        // The assignment yields false, which also stops forEachInk, so one statement both records
        // the verdict and ends the walk.
        if (spotInk >= 0) return representable = false;  // nothing may follow a spot ink
        uint32_t model = 0;
        int32_t component = -1;
        if (has(table, ink, kInkProperty)) {
            // Process inks can be joined only if they share one model and their components fit the
            // array; the tints then form a single value.
            if (!inkComponent(table, ink, &model, &component) || (processModel && model != processModel) ||
                component < 0 || component >= kMaxColourComponents + 2)
                return representable = false;
            processModel = model;
            process[component] = clampShade(tint);
            return true;
        }
        // A spot ink stands for the whole mix only if it comes first and at full tint. One spot at
        // 0xFFFF makes the mix equal to that ink; at 0x8000 the mix is not representable, because
        // the plate info carries no tint.
        if (inks > 1 || tint < 0xFFFF) return representable = false;
        spotInk = ink;
        return true;
    });
    if (!representable) return 0;
    if (spotInk >= 0) {
        info.plateId = spotInk;
        info.spot = 1;
    } else if (processModel) {
        info.plateId = kNoColour;
        info.model = processModel;
        callColourModel301(processModel, process, info.value);
    } else {
        // A mix without inks is treated as colour 0 when the table has it.
        info.plateId = colourIdExists(table, 0) ? 0 : kNoColour;
    }
    if (out) *out = info;
    return 1;
}

// Separates whatever the space's own mode says. The answer is 1 once the arguments are present,
// even if the colour is not found; the outputs then keep what the caller put there, so they need
// starting values.
int32_t separationValue(ColourTable* table, int16_t colourId, Fixed shade, uint32_t colourSpace, int16_t plate,
                        uint32_t* modelOut, uint16_t* componentsOut, PlateList plateList, uint32_t flags) {
    if (!(table = orCurrent(table)) || !modelOut || !componentsOut) return 0;
    ColourSpaceModel space;
    colourSpaceModel(colourSpace, &space);
    Separation s{table, colourId, shade, colourSpace, space.model, plate, modelOut, componentsOut, plateList, flags};
    PlateInfo info{};
    // A zero answer also covers a mix of several plates, so the object is looked at before giving
    // up.
    if (colourPlateInfo(table, colourId, &info))
        s.separateSimpleColour(info);
    else if (const auto* mix = dynamic_cast<const MultiInkColour*>(colourObjectOf(table, colourId)))
        s.separateMultiInkColour(*mix);
    return 1;
}

int32_t colourValueForSpace(ColourTable* table, int16_t colourId, Fixed shade, uint32_t colourSpace, int16_t plate,
                            uint32_t* modelOut, uint16_t* componentsOut, PlateList plateList, uint32_t flags) {
    if (!(table = orCurrent(table)) || !modelOut || !componentsOut) return 0;
    if (countHookHandlers(kHookColourValueForSpace) > 0) {
        SpaceValueBlock block{};
        block.hook = kHookColourValueForSpace;
        block.table = ObjectRefOf(table);
        block.shade = shade;
        block.space = colourSpace;
        block.colourId = colourId;
        block.plate = plate;
        block.modelOut = ObjectRefOf(modelOut);
        block.components = ObjectRefOf(componentsOut);
        // The plate list already has a reference of its own, which is passed as it is; only the
        // three made here are released after the call.
        block.plateList = plateList ? plateList.ref() : 0;
        block.flags = flags;
        callHookHandlers(kHookAllModules, kHookColourValueForSpace, &block, 0, nullptr);
        ObjectRefRelease(table);
        ObjectRefRelease(modelOut);
        ObjectRefRelease(componentsOut);
        // A handler reports an error code, which is turned round here to this function's 1 for
        // success.
        if (block.handled) return block.error == 0 ? 1 : 0;
    }
    ColourSpaceModel space;
    colourSpaceModel(colourSpace, &space);
    *modelOut = space.model;
    // Mode 1 separates as a composite whatever plate was passed, and kind 7 counts as mode 1. Mode
    // 2 keeps the caller's plate. Other modes convert the whole colour, with the plate and the
    // list unused.
    const int32_t mode = space.kind == 7 ? 1 : space.separationMode;
    if (mode == 1 || mode == 2)
        return separationValue(table, colourId, shade, colourSpace, mode == 1 ? kNoColour : plate, modelOut,
                               componentsOut, plateList, flags);
    char value[kColourValueTextBytes] = {};
    convertColourToModel(table, colourId, space.model, colourSpace, value, shade, 0);
    callColourModel302(space.model, value, componentsOut);
    return 1;
}

namespace {

// The process colours whose plates a CMYK value's components print on, in component order.
constexpr int16_t kProcessPlateColours[] = {5, 6, 7, 1};

// The ink a separated value puts on the plate (0 none): the component of a model value for
// that plate, or else the tint of the plate among the spot plates of the list (a colour of
// process and spot inks gives both: its process value and its spot plates listed).
uint16_t inkOfValueOnPlate(ColourTable* table, uint32_t model, const uint16_t* components, PlateList plates,
                           Fixed shade, int16_t plate) {
    if (model == kCmykModel) {
        // The position in the table is the component index: plate 7 reads components[2] and plate
        // 1 reads components[3].
        for (size_t i = 0; i < std::size(kProcessPlateColours); ++i)
            if (kProcessPlateColours[i] == plate) return components[i];
    } else if (model != 0) {
        // Other models are asked for the colour of each component in turn. A plate that matches
        // none can still be a spot plate, so the search goes on in the list.
        for (int32_t i = 0; i < kMaxColourComponents; ++i) {
            const int16_t ink = colourOfLibraryByIndex(table, model, i, 0);
            if (!noId(ink) && ink == plate) return components[i];
        }
    }
    const int16_t count = plateListCount(plates);
    // Count -1 with no process value is a colour for every plate, so the shade itself is the ink.
    if (count == -1 && model == 0) return clampShade(shade);
    uint16_t ink = 0;
    for (int16_t i = 0; i < count; ++i) {
        int16_t colour = 0;
        uint16_t tint = 0;
        if (!plateListEntry(plates, i, &colour, &tint) || tint == 0) continue;
        PlateInfo info{};
        int16_t plateColour = colour;
        // A listed colour may itself stand for another plate colour, so it is resolved before
        // being compared.
        if (colourPlateInfo(table, colour, &info) && !noId(info.plateId)) plateColour = info.plateId;
        // Entries that fall on the same plate give the strongest tint, not the sum: 0x4000 and
        // 0x9000 give 0x9000.
        if (plateColour == plate) ink = std::max(ink, tint);
    }
    return ink;
}

// The ink on the plate of a colour's composite separated value, which value gives with a
// plate list for its spot plates; 0 (and the memory error) without memory for the list.
template <class Value>
uint16_t compositeInkOnPlate(ColourTable* table, Fixed shade, int16_t plate, Value value) {
    // The list lives only for this call and is disposed of on the one path after its creation. It
    // starts with room for the header and grows as entries are added.
    PlateList plates = HandleNew(kPlateListHeader);
    if (!plates) {
        colourErrorWord() = kColourErrorMemory;
        return 0;
    }
    uint32_t model = 0;
    uint16_t components[kMaxColourComponents] = {};
    uint16_t ink = 0;
    if (value(&model, components, plates)) ink = inkOfValueOnPlate(table, model, components, plates, shade, plate);
    HandleDispose(plates);
    return ink;
}

}  // namespace

// Outside PostScript separations there are no plates to choose between, so the answer is 1 before
// the colour is even looked up.
int32_t printsOnCurrentPlate(int16_t colourId, Fixed shade) {
    const OutputSetup* setup = currentOutputSetup();
    if (drawingDestination() != kDrawingToPostScript || !setup || !(setup->flagWord & kSetupSeparations)) return 1;
    ColourTable* table = currentColourTable();
    if (!colourObjectOf(table, colourId)) {
        colourErrorWord() = kColourErrorNoColour;
        return 0;
    }
    const PrintJobModes* job = printJobModes();
    const bool testedMode = job && (job->first == 1 || job->first == 2 || job->second == 2 || job->second == 3);
    uint32_t flags = 0;
    // Flag 2 turns spot inks into process values, so the colour then prints on the process plates.
    // Without separations that holds for any colour; with colourModeFlag set it holds for
    // multi-ink colours unless the print job is in one of the tested modes.
    if ((setup->flagWord & kSetupNoSeparations) ||
        (colourModeFlag && !testedMode && colourKind(table, colourId) == kColourKindMultiInk))
        flags = 2;
    FourCharCode space = 0;
    currentColourSpace(&space);
    // Valued as the plates value it, so that a colour of several inks prints on each of its
    // inks' plates rather than on none (its whole value converts to nothing).
    return plateInkOfColour(table, colourId, shade, space, currentPlate(), flags) != 0 ? 1 : 0;
}

// Uses the same rule by which colourValueForSpace chooses to separate; the two must change
// together, or separatedColourValue takes the wrong path.
bool colourSpaceSeparates(uint32_t colourSpace) {
    ColourSpaceModel space;
    colourSpaceModel(colourSpace, &space);
    return space.kind == 7 || space.separationMode == 1 || space.separationMode == 2;
}

int32_t separatedColourValue(ColourTable* table, int16_t colourId, Fixed shade, uint32_t colourSpace, int16_t plate,
                             uint32_t* modelOut, uint16_t* componentsOut, PlateList plateList, uint32_t flags) {
    // colourValueForSpace is used when handlers must be offered the call or the space separates by
    // itself. For another space it would convert the colour whole, so separationValue is called
    // directly to get plates.
    if (countHookHandlers(kHookColourValueForSpace) > 0 || colourSpaceSeparates(colourSpace))
        return colourValueForSpace(table, colourId, shade, colourSpace, plate, modelOut, componentsOut, plateList, flags);
    return separationValue(table, colourId, shade, colourSpace, plate, modelOut, componentsOut, plateList, flags);
}

uint16_t plateInkOfColour(ColourTable* table, int16_t colourId, Fixed shade, uint32_t colourSpace, int16_t plate,
                          uint32_t flags) {
    if (!(table = orCurrent(table))) return 0;
    // The separation is asked for as composite, and the wanted plate is picked from the result
    // afterwards. That way process components and listed spot plates are both searched.
    return compositeInkOnPlate(table, shade, plate, [&](uint32_t* model, uint16_t* c, PlateList p) {
        return separatedColourValue(table, colourId, shade, colourSpace, kNoColour, model, c, p, flags);
    });
}

// A failed conversion gives four zeros, which reads as no ink.
CmykValue cmykOfColour(int16_t colourId, Fixed shade) {
    CmykValue v{};
    uint16_t c[kMaxColourComponents] = {};
    if (colourCmykValues(nullptr, colourId, shade, c)) memcpy(v.c, c, sizeof v.c);
    return v;
}

// A failed conversion gives three zeros, which is black on the display.
RgbValue displayRgbOfColour(int16_t colourId, Fixed shade) {
    RgbValue v{};
    uint16_t c[kMaxColourComponents] = {};
    if (displayColourOf(nullptr, colourId, shade, c)) memcpy(v.c, c, sizeof v.c);
    return v;
}

// When nonzero, destination -1 takes its drawing colours through the output space, and
// printsOnCurrentPlate may value multi-ink colours as process.
uint8_t colourModeFlag = 0;

namespace {
// setDrawingColour hands out a pointer to this one record for kind 2, so the next such call
// overwrites what an earlier caller still points to.
RgbValue drawingColourRecord;
PostScriptColourWriter gPostScriptColourWriter = nullptr;
constexpr int16_t kPostScriptDestination = 3;
// Keeps the high byte of each word: 0x80FF becomes 0x80.
ColorRef colorRefOf(const RgbValue& v) { return ColorRefOf(uint8_t(v.c[0] >> 8), uint8_t(v.c[1] >> 8), uint8_t(v.c[2] >> 8)); }
}  // namespace

void setPostScriptColourWriter(PostScriptColourWriter writer) { gPostScriptColourWriter = writer; }

const RgbValue* setDrawingColour(int32_t kind, int16_t colourId, Fixed shade) {
    ColourTable* table = currentColourTable();
    if (!table) return nullptr;
    RgbValue rgb{};
    const int16_t destination = outputDestination;
    // The writer gets the colour id and shade, not the RGB worked out below, so it can produce its
    // own output value. Background colours, kind 1, are not sent to it.
    if (destination == kPostScriptDestination && (kind == 0 || kind == 2) && gPostScriptColourWriter)
        gPostScriptColourWriter(colourId, shade);
    // These destinations show the colour as the output space renders it; the rest use the plain
    // display conversion.
    if (destination > 0 || destination == -2 || (destination == -1 && colourModeFlag)) {
        FourCharCode space = kDisplayColourSpace;
        currentColourSpace(&space);
        uint32_t model = 0;
        uint16_t c[kMaxColourComponents] = {};
        // Flag 2 is needed because no plate list is passed: a spot colour would otherwise deliver
        // no components in a separating space.
        colourValueForSpace(table, colourId, shade, space, kNoColour, &model, c, nullptr, 2);
        // Grey components count ink, while RGB counts light, so the word is inverted: no ink, 0,
        // becomes 0xFFFF in all three channels.
        if (model == kGreyModel)
            rgb = RgbValue{{uint16_t(~c[0]), uint16_t(~c[0]), uint16_t(~c[0])}};
        else
            memcpy(rgb.c, c, sizeof rgb.c);
    } else {
        uint16_t c[kMaxColourComponents] = {};
        displayColourOf(table, colourId, shade, c);
        memcpy(rgb.c, c, sizeof rgb.c);
    }
    switch (kind) {
    case 0: PortSetForeColor(colorRefOf(rgb)); return nullptr;
    case 1: PortSetBackColor(colorRefOf(rgb)); return nullptr;
    case 2:
        // Kind 2 normally just records the colour for the caller to use; destination -2 also sets
        // the port's foreground.
        if (destination == -2) PortSetForeColor(colorRefOf(rgb));
        drawingColourRecord = rgb;
        return &drawingColourRecord;
    default: return nullptr;
    }
}
