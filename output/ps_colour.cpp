#include "output/ps_colour.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "colour/colour_conversion.h"
#include "colour/colour_model.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/output_item_colours.h"
#include "modules/hook_bus.h"
#include "output/print_settings.h"
#include "output/ps_colour_pairs.h"
#include "output/ps_draw_procs.h"
#include "output/ps_stream.h"
#include "toolbox/crc32.h"

namespace {

constexpr int16_t kSpotStateEnd = 101;                          // list 800
constexpr int16_t kRegistrationOperator = 102, kSpotOperator = 101;  // list 801
constexpr int16_t kCompositePlate = -4;
constexpr uint32_t kColourOutput = 0x1, kSpotPlates = kPsSpotPlateOutput, kSeparations = 0x2;
constexpr Fixed kMiddleGrey = 0x8000;

constexpr int32_t kSpotNameForm = 2;

// The grey level of an ink value: 65535 - v, raised by one up to half ink, so that no ink
// is exactly 1 and full ink 0.
Fixed greyLevelOfInk(uint32_t v) { return Fixed(65535u - v + (v <= 32768 ? 1u : 0u)); }

void writeGrey(Fixed level) { psWriteGreyComponent(level, true); }

// A process colour follows: an open registration or spot state (or the first colour of a
// page) is closed first.
void closeSpotState(PsColourState& s, bool first) {
    if (s.spotState != 0 || first) psWriteString(kPsPieces, kSpotStateEnd, kPsLineEndAfter);
    s.spotState = 0;
}

constexpr int16_t kLabSpotOperator = 181, kLabOperator = 182, kRgbSpotOperator = 183;  // list 800
constexpr int16_t kCmykModeLine = 162, kRgbModeLine = 163;                              // list 800
constexpr int16_t kInkColourOperator = 103;                                             // list 801
// List 802: the brackets of PostScript arrays.
constexpr int16_t kArrayOpen = 31, kArrayClose = 17;
// outputOptions bit 14: colours are converted for the job's output colour space, whose
// model (CMYK, RGB or Lab) they are written in.
constexpr uint32_t kColourManaged = 1u << 14;
constexpr int32_t kMultiInkKind = 2;
// Without colour management, bit 13 writes RGB (bit 14 too, in the drawing procedures).
constexpr uint32_t kRgbOnlyBits = kPsRgbOutputBits & ~kColourManaged;
// The registration colour prints on every ink.
constexpr std::string_view kRegistrationName = "All";
// The process colours' names: a colour id and its string of the PostScript lists.
struct ProcessName {
    int16_t colourId, list, index;
};
constexpr ProcessName kProcessNames[4] = {{5, kPsOperators, 28}, {6, kPsOperators, 29}, {7, kPsOperators, 30},
                                          {1, kPsOperators, 25}};

// A Lab component written as a fraction: L raised by one unit above half, a and b as they are.
void writeLabComponents(const uint16_t* lab) {
    psWriteNumber(Fixed(lab[0]) + (lab[0] > 0x8000 ? 1 : 0), 3);
    psWriteNumber(Fixed(lab[1]), 3);
    psWriteNumber(Fixed(lab[2]), 3);
}

// The colour's PostScript name as a string literal.
std::string nameLiteral(int16_t colourId) {
    char name[kColourNameBytes] = {};
    const int32_t length = psColourName(colourId, sizeof name, name);
    return escapePsString(std::string_view(name, length > 0 ? size_t(length - 1) : 0), true);
}

// The output colour space the job's colours are converted for.
FourCharCode outputColourSpace(const PsColourState& s) {
    FourCharCode space = kDisplayColourSpace;
    currentColourSpace(&space);
    return space == kDisplayColourSpace && s.colourSpace != 0 ? s.colourSpace : space;
}

}  // namespace

void psProcessComponentsOf(ColourTable* table, int16_t colourId, Fixed shade, uint32_t model, uint16_t* out) {
    std::fill(out, out + 4, uint16_t(0));
    if (model == kRgbModel) {
        componentsInModel(table, colourId, shade, kRgbModel, out);
        return;
    }
    // A model without a road of its own into CMYK (HSB) comes back empty: its screen colour
    // then goes through the RGB grid, as an RGB colour does.
    componentsInModel(table, colourId, shade, kCmykModel, out);
    uint16_t rgb[kMaxColourComponents] = {};
    if (std::all_of(out, out + 4, [](uint16_t v) { return v == 0; }) &&
        componentsInModel(table, colourId, shade, kRgbModel, rgb))
        convertColourValue(kRgbModel, rgb, kCmykModel, out, 1);
}

uint32_t psOutputColourSpace() { return outputColourSpace(psColourState()); }
std::string psColourNameLiteral(int16_t colourId) { return nameLiteral(colourId); }
void psWriteLabComponents(const uint16_t* lab) { writeLabComponents(lab); }

int32_t psColourName(int16_t colourId, int32_t size, char* buffer) {
    if (!buffer || size <= 0) return 0;
    std::string name;
    ColourTable* table = currentColourTable();
    if (table && colourHasProperty(table, colourId, kRegistrationColourProperty) == 1) {
        name = kRegistrationName;
    } else if (const auto* process = std::find_if(std::begin(kProcessNames), std::end(kProcessNames),
                                                  [&](const ProcessName& p) { return p.colourId == colourId; });
               process != std::end(kProcessNames)) {
        name = psListString(process->list, process->index);
    } else if (table) {
        char own[kColourNameBytes] = {};
        name.assign(own, size_t(getColourName(table, colourId, kSpotNameForm, own)));
    }
    if (int64_t(name.size()) + 1 > size) return 0;
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = 0;
    return int32_t(name.size()) + 1;
}

void psWriteLabColour(int16_t colourId, Fixed shade, uint32_t colourSpace) {
    uint16_t lab[kMaxColourComponents] = {};
    if (ColourTable* table = currentColourTable())
        if (!componentsInModelForSpace(table, colourId, shade, kLabModel, colourSpace, lab))
            componentsInModel(table, colourId, shade, kLabModel, lab);
    writeLabComponents(lab);
    psWriteString(kPsPieces, kLabOperator, kPsLineEndAfter);
}

void psWriteSpotWithAlternate(int16_t colourId, Fixed shade, uint32_t model, const uint16_t* components) {
    psWriteNumber(shade, 3);
    psWriteString(kPsOperators, kArrayOpen, kPsSpaceAfter);
    if (model == kLabModel) writeLabComponents(components);
    else psWriteRgbComponents(components, false, false);
    psWriteString(kPsOperators, kArrayClose, kPsSpaceAfter);
    psWriteText(nameLiteral(colourId), 0);
    psWriteString(kPsPieces, model == kLabModel ? kLabSpotOperator : kRgbSpotOperator, kPsSpaceBefore | kPsLineEndAfter);
}

void psWriteInkColour(int16_t colourId, Fixed shade) {
    ColourTable* table = currentColourTable();
    struct Ink {
        uint16_t value;
        uint16_t cmyk[4];
        std::string name;
    };
    std::vector<Ink> inks;
    if (table && colourKind(table, colourId) == kMultiInkKind) {
        // Each process component of its value, then each spot ink of its plate list.
        Handle list = HandleNewClear(kPlateListHeader);
        if (!list) {
            outputErrorWord() = memFullErr;
            return;
        }
        ColourPlateValues value;
        colourPlateValues(colourId, kFixedOne, kCmykModel, &value, list);
        if (value.model == kCmykModel)
            for (int i = 0; i < 4; ++i) {
                if (value.components[i] == 0) continue;
                Ink ink{value.components[i], {}, nameLiteral(kProcessPlateColours[i])};
                ink.cmyk[i] = 65535;
                inks.push_back(ink);
            }
        for (int16_t i = 0; i < plateListCount(list); ++i) {
            int16_t plate = 0;
            uint16_t tint = 0;
            if (!plateListEntry(list, i, &plate, &tint)) break;
            Ink ink{uint16_t(tint + (tint == 0x7FFF ? 1 : 0)), {}, nameLiteral(plate)};
            componentsInModel(table, plate, kFixedOne, kCmykModel, ink.cmyk);
            inks.push_back(ink);
        }
        HandleDisposeClear(&list);
        // No ink at all: one unit of black, so that the colour is still a colour.
        if (inks.empty()) inks.push_back({1, {}, nameLiteral(kProcessPlateColours[3])});
    } else {
        // A single colour (a spot colour printed as process) by its own CMYK at full.
        Ink ink{65535, {}, nameLiteral(colourId)};
        if (table) componentsInModel(table, colourId, kFixedOne, kCmykModel, ink.cmyk);
        inks.push_back(ink);
    }
    psWriteNumber(shade, 3);
    for (const Ink& ink : inks) psWriteComponent(ink.value);
    psWriteString(kPsOperators, kArrayOpen, kPsSpaceAfter);
    for (const Ink& ink : inks) {
        psWriteString(kPsOperators, kArrayOpen, kPsSpaceAfter);
        psWriteCmykComponents(ink.cmyk, false);
        psWriteString(kPsOperators, kArrayClose, kPsSpaceAfter);
    }
    psWriteString(kPsOperators, kArrayClose, kPsSpaceAfter);
    psWriteString(kPsOperators, kArrayOpen, kPsSpaceAfter);
    for (const Ink& ink : inks) psWriteText(ink.name, kPsSpaceAfter);
    psWriteString(kPsOperators, kArrayClose, kPsSpaceAfter);
    psWriteString(kPsProcedures, kInkColourOperator, kPsLineEndAfter);
}

void plainColourValue(Fixed shade, uint32_t model, ColourPlateValues* out) {
    const uint16_t w = shadeToColourWord(shade);
    int count = 0;
    if (model == kRgbModel) count = 3;
    else if (model == kCmykModel) count = 4;
    else if (model == kGreyModel) count = 1;
    else if (model == kSixColourModel) count = 6;
    else return;
    out->model = model;
    for (int i = 0; i < count; ++i) out->components[i] = model == kRgbModel ? uint16_t(0xFFFF - w) : w;
}

int32_t colourPlateValues(int16_t colourId, Fixed shade, uint32_t model, ColourPlateValues* out, Handle inkList) {
    if (inkList) setPlateList(inkList, 0);
    if (!out) return 0;
    *out = ColourPlateValues{};
    ColourTable* table = currentColourTable();
    if (!table || colourId < 0) return 0;
    const PsColourState& s = psColourState();
    out->model = model;
    if (colourHasProperty(table, colourId, kRegistrationColourProperty) == 1) {
        // Every plate takes the same word; the value in the model holds it too.
        plainColourValue(shade, model, out);
        if (inkList)
            for (const int16_t plate : kProcessPlateColours) addPlateListEntry(inkList, plate, shadeToColourWord(shade));
        return 1;
    }
    const uint32_t flags = (s.printFlags & kOutputSpotsAsProcess) ? kColourValueAsProcess : 0;
    uint32_t valueModel = 0;
    if (!separatedColourValue(table, colourId, shade, outputColourSpace(s), kCompositePlate, &valueModel,
                              out->components, inkList, flags))
        return 0;
    // A value of some other model (a space of its own) is converted; a plain spot colour has
    // no components (its ink is in the list), and a spot colour of several inks keeps its own.
    const bool spot = colourHasProperty(table, colourId, kSpotColourProperty) == 1;
    const bool multiInk = colourKind(table, colourId) == kMultiInkKind;
    if (valueModel != 0 && valueModel != model && !(spot && multiInk)) {
        std::fill(std::begin(out->components), std::end(out->components), uint16_t(0));
        componentsInModel(table, colourId, shade, model, out->components);
    }
    if (spot && !(s.printFlags & kOutputSpotsAsProcess) && (s.outputOptions & kColourManaged))
        std::fill(std::begin(out->components), std::end(out->components), uint16_t(0));
    return 1;
}

uint32_t colourValueForPlate(ColourTable* table, int16_t colourId, Fixed shade, bool inColour,
                             uint16_t components[kMaxColourComponents]) {
    std::fill(components, components + kMaxColourComponents, uint16_t(0));
    const PsColourState& s = psColourState();
    if (!table) table = currentColourTable();
    const bool registration = table && colourId >= 0 && colourHasProperty(table, colourId, kRegistrationColourProperty) == 1;
    if (s.printFlags & kSeparations) {
        // The plate's ink (every plate takes the registration colour at its shade).
        components[0] = psGreyInkOf(colourId, shade);
        return kGreyModel;
    }
    if (!(s.outputOptions & kColourOutput) && !inColour) {
        components[0] = colourId == 0 ? 0 : shadeToColourWord(shade);
        return kGreyModel;
    }
    if (!table || colourId < 0) return 0;
    const uint32_t model = psCompositeColourModel();
    if (registration) {
        ColourPlateValues plain;
        plainColourValue(shade, model, &plain);
        std::copy(std::begin(plain.components), std::end(plain.components), components);
        return plain.model;
    }
    uint32_t valueModel = 0;
    if (!colourValueForSpace(table, colourId, shade, outputColourSpace(s), kCompositePlate, &valueModel, components,
                             nullptr, 0))
        return 0;
    // A job that writes its colours as process inks takes every other value as CMYK.
    if ((s.outputOptions & kPsCmykOutputBits) && valueModel != kCmykModel) {
        std::fill(components, components + kMaxColourComponents, uint16_t(0));
        if (!componentsInModel(table, colourId, shade, kCmykModel, components)) return 0;
        valueModel = kCmykModel;
    }
    return valueModel;
}

bool psColoursUseNamedInks(int16_t firstColour, int16_t secondColour) {
    ColourTable* table = currentColourTable();
    if (!table) return false;
    const bool asProcess = (psColourState().printFlags & kOutputSpotsAsProcess) != 0;
    for (const int16_t id : {firstColour, secondColour}) {
        if (id < 0) continue;
        if (colourHasProperty(table, id, kRegistrationColourProperty) == 1 || colourKind(table, id) == kMultiInkKind ||
            (!asProcess && colourHasProperty(table, id, kSpotColourProperty) == 1))
            return true;
    }
    return false;
}

bool buildTwoColourComponents(TwoColourComponents* record, ColourTable* table) {
    record->inks.clear();
    record->everyInk = false;
    const auto add = [&](int16_t id, uint16_t value) {
        auto found = std::find_if(record->inks.begin(), record->inks.end(), [&](const auto& ink) { return ink.first == id; });
        if (found == record->inks.end()) record->inks.emplace_back(id, value);
        else found->second = std::max(found->second, value);
    };
    Handle list = HandleNewClear(kPlateListHeader);
    if (!list) {
        outputErrorWord() = memFullErr;
        return false;
    }
    ColourPlateValues value;
    const bool known = colourPlateValues(record->colourId, record->shade, kCmykModel, &value, list);
    if (known) {
        record->everyInk = table && colourHasProperty(table, record->colourId, kRegistrationColourProperty) == 1;
        for (int i = 0; i < 4; ++i)
            if (value.components[i] != 0) add(kProcessPlateColours[i], value.components[i]);
        // The inks of a colour of several inks, and a spot's own plate.
        for (int16_t i = 0; i < plateListCount(list); ++i) {
            int16_t plate = 0;
            uint16_t tint = 0;
            if (plateListEntry(list, i, &plate, &tint) && tint != 0) add(plate, tint);
        }
    }
    HandleDisposeClear(&list);
    return known;
}

std::vector<PsInkPair> mergeInkMaps(const TwoColourComponents& first, const TwoColourComponents& second) {
    constexpr size_t kMostInks = 250;
    std::vector<PsInkPair> inks;
    const TwoColourComponents* ends[2] = {&first, &second};
    for (int end = 0; end < 2; ++end)
        for (const std::pair<int16_t, uint16_t>& entry : ends[end]->inks) {
            const int16_t id = entry.first;
            const uint16_t value = entry.second;
            auto found = std::find_if(inks.begin(), inks.end(), [&](const PsInkPair& ink) { return ink.id == id; });
            if (found == inks.end()) {
                if (inks.size() >= kMostInks) continue;
                found = inks.insert(inks.end(), PsInkPair{id, {0, 0}});
            }
            found->value[end] = std::max(found->value[end], value);
        }
    // The registration colour prints on every ink, the other colour's spots among them.
    for (int end = 0; end < 2; ++end)
        if (ends[end]->everyInk) {
            const uint16_t word = shadeToColourWord(ends[end]->shade);
            for (PsInkPair& ink : inks) ink.value[end] = word;
        }
    return inks;
}

std::vector<PsInkPair> psInksOfTwoColours(int16_t firstColour, Fixed firstShade, int16_t secondColour,
                                          Fixed secondShade) {
    ColourTable* table = currentColourTable();
    TwoColourComponents first{firstColour, firstShade, {}, false}, second{secondColour, secondShade, {}, false};
    buildTwoColourComponents(&first, table);
    if (outputErrorWord() == memFullErr) return {};
    buildTwoColourComponents(&second, table);
    if (outputErrorWord() == memFullErr) return {};
    return mergeInkMaps(first, second);
}

namespace {

// The inks' CMYK equivalents and their names: "[ [ c m y k ] ... ] [ (name) ... ]" (each
// array followed by a blank). kNeutralInk mixes to nothing.
constexpr int16_t kNeutralInk = -5;
void writeInkArrays(const std::vector<int16_t>& inks) {
    ColourTable* table = currentColourTable();
    psWriteString(kPsOperators, kArrayOpen, kPsSpaceAfter);
    for (const int16_t id : inks) {
        uint16_t cmyk[kMaxColourComponents] = {};
        const auto process = std::find(std::begin(kProcessPlateColours), std::end(kProcessPlateColours), id);
        if (process != std::end(kProcessPlateColours))
            cmyk[process - std::begin(kProcessPlateColours)] = 65535;
        else if (table && id != kNeutralInk)
            componentsInModel(table, id, kFixedOne, kCmykModel, cmyk);
        psWriteString(kPsOperators, kArrayOpen, kPsSpaceAfter);
        psWriteCmykComponents(cmyk, false);
        psWriteString(kPsOperators, kArrayClose, kPsSpaceAfter);
    }
    psWriteString(kPsOperators, kArrayClose, kPsSpaceAfter);
    psWriteString(kPsOperators, kArrayOpen, kPsSpaceAfter);
    for (const int16_t id : inks) psWriteText(nameLiteral(id == kNeutralInk ? kProcessPlateColours[3] : id), kPsSpaceAfter);
    psWriteString(kPsOperators, kArrayClose, 0);
}

// List 801: the colour spaces of image samples in named inks.
constexpr int16_t kInkSpaceOperator = 120;
constexpr int16_t kCmykSeparationSpace = 130, kLabSeparationSpace = 132, kRgbSeparationSpace = 133;

}  // namespace

void psWriteBlendInks(int16_t firstColour, Fixed firstShade, int16_t secondColour, Fixed secondShade,
                      uint32_t /*options*/) {
    std::vector<PsInkPair> inks = psInksOfTwoColours(firstColour, firstShade, secondColour, secondShade);
    // Neither colour puts down ink: one unit of a black that mixes to nothing.
    if (inks.empty()) inks.push_back({kNeutralInk, {1, 1}});
    for (int end = 0; end < 2; ++end) {
        psWriteString(kPsOperators, kArrayOpen, kPsSpaceAfter);
        for (const PsInkPair& ink : inks) psWriteComponent(ink.value[end]);
        psWriteString(kPsOperators, kArrayClose, kPsSpaceAfter);
    }
    std::vector<int16_t> ids;
    for (const PsInkPair& ink : inks) ids.push_back(ink.id);
    writeInkArrays(ids);
}

void psWriteCustomColourList(const std::vector<int16_t>& colours) {
    writeInkArrays(colours);
    psWriteString(kPsProcedures, kInkSpaceOperator, kPsSpaceBefore | kPsLineEndAfter);
}

void psWriteCustomColourDefinition(int16_t colourId, uint32_t model) {
    ColourTable* table = currentColourTable();
    uint16_t value[kMaxColourComponents] = {};
    const uint32_t into = model == kCmykModel || model == kLabModel ? model : kRgbModel;
    if (table) componentsInModel(table, colourId, kFixedOne, into, value);
    psWriteString(kPsOperators, kArrayOpen, kPsSpaceAfter);
    if (into == kCmykModel) {
        psWriteString(kPsOperators, kArrayOpen, kPsSpaceAfter);
        psWriteCmykComponents(value, false);
        psWriteString(kPsOperators, kArrayClose, kPsSpaceAfter);
    } else if (into == kLabModel) {
        writeLabComponents(value);
    } else {
        psWriteRgbComponents(value, false, false);
    }
    psWriteString(kPsOperators, kArrayClose, kPsSpaceAfter);
    psWriteText(nameLiteral(colourId), 0);
    psWriteString(kPsProcedures,
                  into == kCmykModel  ? kCmykSeparationSpace
                  : into == kLabModel ? kLabSeparationSpace
                                      : kRgbSeparationSpace,
                  kPsSpaceBefore | kPsLineEndAfter);
}

namespace {

// The texts of colour resources: a definition (801/159, the resource key 801/158, the id,
// the module's colour space, its model's texts, 801/156), a use (801/158, the id, 801/157,
// with the operator 801/154) and the value set in it (800/187). The device models' texts
// are those of list 801 that name them for patterns; a Lab space has two of list 800.
constexpr int16_t kResourceDefinition = 159, kResourceKey = 158, kResourceUse = 157, kResourceEnd = 156;
constexpr int16_t kResourceSetSpace = 154;
constexpr int16_t kGreyResource = 141, kCmykResource = 142, kRgbResource = 143;
constexpr int16_t kLabResourceNote = 106, kLabResource = 188;
constexpr int16_t kModelColourOperator = 187;
constexpr uint32_t kAskResource = 4, kAskDefinition = 0;

// Hook 772 with the block; the data the module left in the handle it names now (none when
// it answered non-zero or left nothing).
std::optional<std::string> askColourResource(ColourResourceRequest& block) {
    Handle data = HandleNewClear(0);
    if (!data) return std::nullopt;
    block.data = data.ref();
    block.answer = 0;
    callHookHandlers(kHookAllModules, kHookColourResource, &block, 0, nullptr);
    std::optional<std::string> bytes;
    Handle answered = Handle::fromRef(block.data);
    if (block.answer == 0 && answered && HandleIsValid(answered) && HandleSize(answered) > 0)
        bytes = std::string(reinterpret_cast<const char*>(*answered), size_t(HandleSize(answered)));
    if (answered && HandleIsValid(answered)) HandleDispose(answered);
    if (answered.ref() != data.ref() && HandleIsValid(data)) HandleDispose(data);
    block.data = 0;
    return bytes;
}

// What follows a resource's colour space: its model's texts, then the end of the definition.
void writeResourceModel(uint32_t model) {
    int16_t device = 0;
    switch (model) {
    case kLabModel:
        psWriteString(kPsPieces, kLabResourceNote, kPsLineEndAfter);
        psWriteString(kPsPieces, kLabResource, kPsSpaceAfter);
        psWriteString(kPsProcedures, kResourceEnd, kPsLineEndBefore | kPsLineEndAfter);
        return;
    case kRgbModel: device = kRgbResource; break;
    case kCmykModel: device = kCmykResource; break;
    case kGreyModel: device = kGreyResource; break;
    default: break;
    }
    if (device) psWriteString(kPsProcedures, device, kPsSpaceAfter);
    psWriteString(kPsProcedures, kResourceEnd, kPsLineEndAfter);
}

}  // namespace

int32_t moduleColourResource(ColourResourceRequest& request, uint32_t model, uint32_t* id) {
    *id = 0;
    if (countHookHandlers(kHookColourResource) == 0) return 12;
    // The module names the resource by its data, taken with the extra word.
    ColourResourceRequest named;
    named.word8 = request.word8;
    named.asked = kAskResource;
    named.word16 = 1;
    named.word20 = request.word20;
    named.word24 = request.word24;
    named.extra = request.extra;
    std::optional<std::string> key = askColourResource(named);
    if (!key) return 12;
    const uint32_t extra = request.extra;
    key->append(reinterpret_cast<const char*>(&extra), sizeof extra);
    const uint32_t resource = Crc32(key->data(), key->size());
    PsColourState& s = psColourState();
    if (!s.writtenResources.count(resource)) {
        // Its definition, once on the page.
        request.word16 = 1;
        request.asked = kAskDefinition;
        const std::optional<std::string> definition = askColourResource(request);
        if (!definition) return 12;
        s.writtenResources.insert(resource);
        psWriteString(kPsProcedures, kResourceDefinition, kPsSpaceAfter);
        psWriteString(kPsProcedures, kResourceKey, kPsSpaceAfter);
        psWriteInteger(int32_t(resource));
        psWriteText(*definition, kPsSpaceAfter);
        writeResourceModel(model);
    }
    *id = resource;
    return 0;
}

namespace {
// A resource's colour space given (made current with the operator).
void writeColourResourceUse(uint32_t id, bool withOperator) {
    psWriteString(kPsProcedures, kResourceKey, kPsSpaceAfter);
    psWriteInteger(int32_t(id));
    psWriteString(kPsProcedures, kResourceUse, kPsSpaceAfter);
    if (withOperator) psWriteString(kPsProcedures, kResourceSetSpace, kPsLineEndAfter);
}
}  // namespace

bool psWriteColourIndex(ColourTable* table, int16_t colourId, bool withOperator) {
    const PsColourState& s = psColourState();
    if ((s.outputOptions & (kColourManaged | kOptionsColourByIndex)) != (kColourManaged | kOptionsColourByIndex))
        return false;
    uint32_t model = 0;
    char value[256] = {};
    if (!table || getColourValue(table, colourId, 0, &model, value) == 0 || model == kSixColourModel) return false;
    ColourResourceRequest request;
    request.word8 = uint32_t(uint16_t(colourId));
    request.word20 = model;
    request.word24 = outputColourSpace(s);
    request.extra = psCompositeColourModel();
    uint32_t id = 0;
    if (moduleColourResource(request, model, &id) != 0) return false;
    writeColourResourceUse(id, withOperator);
    return true;
}

void psWriteColourResourceSpace(uint32_t id) { writeColourResourceUse(id, true); }

void psWriteModelColour(Fixed shade, int16_t colourId, ColourTable* table) {
    uint32_t model = 0;
    char value[256] = {};
    if (table) getColourValue(table, colourId, 0, &model, value);
    if (model == kSixColourModel) {
        psWriteInkColour(colourId, shade);
        return;
    }
    uint16_t c[kMaxColourComponents] = {};
    if (table) componentsInModel(table, colourId, shade, model, c);
    if (model == kLabModel) {
        writeLabComponents(c);
    } else if (model == kRgbModel) {
        psWriteRgbComponents(c, false, false);
    } else if (model == kCmykModel) {
        psWriteCmykComponents(c, false);
    } else {
        // A grey value as it is stored: the raw 16 bits over 65536.
        psWriteNumber(Fixed(c[0]), 3);
    }
    psWriteString(kPsPieces, kModelColourOperator, kPsLineEndAfter);
}

PsColourState& psColourState() {
    static PsColourState state;
    return state;
}

void resetPsColourState() {
    psColourState().writtenResources.clear();
    forgetPsColour();
}

void forgetPsColour() {
    PsColourState& s = psColourState();
    s.shade = -1;
    s.spotState = 0;
    s.textColourMark = kTextColourNotCurrent;
}

int16_t psSetTextColour(int16_t colourId, Fixed shade) {
    PsColourState& s = psColourState();
    if (s.shade != -1 && s.textColourMark == colourId && s.colourId == colourId && s.shade == shade)
        return outputErrorWord();
    const int16_t result = psSetColour(colourId, shade);
    s.textColourMark = colourId;
    return result;
}

void clearPsColourJob() {
    psColourState() = PsColourState{};
    DrawProcState& draw = drawProcState();
    draw.outputOptions = draw.printFlags = 0;
}

void psWriteRegistrationColour(Fixed shade) {
    psWriteLine("");
    psWriteNumber(shade, 3);
    psWriteString(kPsProcedures, kRegistrationOperator, kPsLineEndAfter);
}

// A plate's grey, or grey output. The spot-plates bit without separations is a DCS
// export's composite, which is in colour: its spots keep plates of their own for the plate
// passes that follow.
bool psWritesGreyInks() {
    const PsColourState& s = psColourState();
    return (s.printFlags & kSeparations) || !(s.outputOptions & kColourOutput);
}

bool psWritesSeparatedPlate() { return (psColourState().printFlags & kSeparations) != 0; }

uint16_t psGreyInkOf(int16_t colourId, Fixed shade) {
    const PsColourState& s = psColourState();
    ColourTable* table = currentColourTable();
    if (!table) return 0;
    // The registration colour prints its shade on every plate.
    if (colourHasProperty(table, colourId, kRegistrationColourProperty) == 1) return shadeToColourWord(shade);
    FourCharCode space = kDisplayColourSpace;
    currentColourSpace(&space);
    if ((s.printFlags & kSeparations) || (s.outputOptions & kSpotPlates)) {
        // The plate's ink: from a space that separates (or a module, or outside
        // separations), else the colour separated here on its plate; the display has no
        // plates, so the job's own space stands in.
        const int16_t plate = currentPlate();
        // Spots printed as process put their process inks on the process plates.
        const uint32_t flags = (s.printFlags & kOutputSpotsAsProcess) ? kColourValueAsProcess : 0;
        if (countHookHandlers(kHookColourValueForSpace) > 0 || colourSpaceSeparates(space) ||
            !(s.printFlags & kSeparations)) {
            uint32_t model = 0;
            uint16_t c[kMaxColourComponents] = {};
            return colourValueForSpace(table, colourId, shade, space, plate, &model, c, nullptr, flags) ? c[0] : 0;
        }
        if (space == kDisplayColourSpace && s.colourSpace != 0) space = s.colourSpace;
        return plateInkOfColour(table, colourId, shade, space, plate, flags);
    }
    // Grey output of a composite job: the colour's grey.
    uint16_t rgb[kMaxColourComponents] = {};
    return displayColourOf(table, colourId, shade, rgb) ? uint16_t(65535u - luminanceOf(PortColour{rgb[0], rgb[1], rgb[2]}))
                                                        : 0;
}

uint32_t psCompositeColourModel() {
    const PsColourState& s = psColourState();
    if (!(s.outputOptions & kColourManaged)) return (s.outputOptions & kRgbOnlyBits) ? kRgbModel : kCmykModel;
    ColourSpaceModel spaceModel;
    return colourSpaceModel(outputColourSpace(s), &spaceModel) == 0 ? spaceModel.model : kCmykModel;
}

int16_t psSetColour(int16_t colourId, Fixed shade) {
    PsColourState& s = psColourState();
    const bool first = s.shade == -1;
    s.colourId = colourId;
    s.shade = shade;
    s.textColourMark = kTextColourNotCurrent;
    ColourTable* table = currentColourTable();
    const bool registration = table && colourHasProperty(table, colourId, kRegistrationColourProperty) == 1;
    FourCharCode space = kDisplayColourSpace;
    currentColourSpace(&space);
    uint32_t model = 0;
    uint16_t c[kMaxColourComponents] = {};
    if (psWritesGreyInks()) {
        writeGrey(greyLevelOfInk(psGreyInkOf(colourId, shade)));
        return outputErrorWord();
    }
    if (registration) {
        psWriteRegistrationColour(shade);
        s.spotState = 1;
        return outputErrorWord();
    }
    if (!table || !colourValueForSpace(table, colourId, shade, space, kCompositePlate, &model, c, nullptr, 0)) model = 0;
    if (model != 0 && (s.outputOptions & kSpotPlates)) {
        // A DCS composite shows what its plates print: each process plate's ink of the
        // colour, a spot colour by its process inks.
        if (space == kDisplayColourSpace && s.colourSpace != 0) space = s.colourSpace;
        uint16_t cmyk[4] = {};
        for (int i = 0; i < 4; ++i)
            cmyk[i] = plateInkOfColour(table, colourId, shade, space, kProcessPlateColours[i], kColourValueAsProcess);
        closeSpotState(s, first);
        psWriteCmykComponents(cmyk, true);
        return outputErrorWord();
    }
    if (model != 0 && (s.outputOptions & (kPsRgbOutputBits | kPsCmykOutputBits))) {
        // A composite job in colour writes each colour's own value in the job's model; a
        // spot colour (unless printed as process) goes by its name with its CMYK at full
        // as the alternate, so that a device that separates gives it its own plate.
        const bool spot = colourHasProperty(table, colourId, kSpotColourProperty) == 1;
        const bool asSpot = spot && !(s.printFlags & kOutputSpotsAsProcess);
        const bool multiInk = colourKind(table, colourId) == kMultiInkKind;
        // Colour-managed: the model of the output colour space, its mode line first.
        const uint32_t target = psCompositeColourModel();
        const FourCharCode outputSpace = outputColourSpace(s);
        if (s.outputOptions & kColourManaged) {
            if (target == kCmykModel) psWriteString(kPsPieces, kCmykModeLine, kPsLineEndAfter);
            if (target == kRgbModel) psWriteString(kPsPieces, kRgbModeLine, kPsLineEndAfter);
        }
        if (target == kLabModel || (s.outputOptions & kColourManaged && target == kRgbModel && asSpot)) {
            // A spot colour by its name with its own value at full as the alternate.
            if (asSpot) {
                s.spotState = 2;
                uint16_t alternate[kMaxColourComponents] = {};
                if (!componentsInModelForSpace(table, colourId, kFixedOne, target, outputSpace, alternate))
                    componentsInModel(table, colourId, kFixedOne, target, alternate);
                psWriteSpotWithAlternate(colourId, shade, target, alternate);
                return outputErrorWord();
            }
            closeSpotState(s, first);
            if (psWriteColourIndex(table, colourId, true)) psWriteModelColour(shade, colourId, table);
            else psWriteLabColour(colourId, shade, outputSpace);
            return outputErrorWord();
        }
        if (target != kRgbModel && target != kCmykModel) {
            // A model of its own inks: the colour by its inks; anything else a middle grey.
            closeSpotState(s, first);
            if (spot || multiInk) psWriteInkColour(colourId, shade);
            else writeGrey(kMiddleGrey);
            return outputErrorWord();
        }
        if (multiInk || (target == kRgbModel && spot && !asSpot)) {
            // A colour of several inks goes by its inks with their CMYK equivalents (its value
            // converted whole is empty: it printed white), and so, in RGB, does a spot colour
            // printed as process.
            closeSpotState(s, first);
            psWriteInkColour(colourId, shade);
            return outputErrorWord();
        }
        if (asSpot) {
            s.spotState = 2;
            char name[kColourNameBytes] = {};
            const int32_t length = getColourName(table, colourId, kSpotNameForm, name);
            const std::string literal = escapePsString(std::string_view(name, size_t(length)), true);
            uint16_t cmyk[kMaxColourComponents] = {};
            componentsInModel(table, colourId, kFixedOne, kCmykModel, cmyk);
            psWriteText(literal, kPsSpaceAfter);
            psWriteCmykComponents(cmyk, false);
            psWriteText(literal, kPsSpaceAfter);
            psWriteNumber(shade, 3);
            psWriteString(kPsProcedures, kSpotOperator, kPsLineEndAfter);
            return outputErrorWord();
        }
        closeSpotState(s, first);
        // Colours by index: the space a module gives the colour, its value in its own model.
        if (psWriteColourIndex(table, colourId, true)) {
            psWriteModelColour(shade, colourId, table);
            return outputErrorWord();
        }
        uint16_t own[kMaxColourComponents] = {};
        psProcessComponentsOf(table, colourId, shade, target, own);
        if (target == kRgbModel) psWriteRgbComponents(own, true, true);
        else psWriteCmykComponents(own, true);
        return outputErrorWord();
    }
    switch (model) {
    case kCmykModel:
        closeSpotState(s, first);
        psWriteCmykComponents(c, true);
        break;
    case kRgbModel:
        closeSpotState(s, first);
        psWriteRgbComponents(c, true, true);
        break;
    case kGreyModel:
        // A grey colour's component is its ink: the level is its complement.
        closeSpotState(s, first);
        writeGrey(greyLevelOfInk(c[0]));
        break;
    default:
        closeSpotState(s, first);
        writeGrey(kMiddleGrey);
        break;
    }
    return outputErrorWord();
}
