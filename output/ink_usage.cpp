/*
 * Gathers what a page uses into an InkUsageRecord: colour ids, plate bits, custom colours and
 * fonts. recordInkUse and recordBlendInk lead to recordColour, which adds to the page's lists and
 * flags; plateMaskOfValue turns a colour value into plate bits after clampPlateComponents has
 * snapped near-white values. The page-end call must follow the page's colours and custom texts,
 * because it derives further flags from what they left in the record. Fonts are collected
 * separately by recordFontUse, whose resolve mode works on the pairs and names gathered before it.
 */
#include "output/ink_usage.h"

#include <algorithm>
#include <cstring>

#include "colour/colour_conversion.h"
#include "colour/colour_lookup.h"
#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/output_item_colours.h"
#include "fonts/font_families.h"
#include "output/eps_comments.h"
#include "output/picture_output.h"
#include "output/ps_job_fonts.h"
#include "resources/style_text_services.h"

namespace {

constexpr Fixed kFull = 0x10000;
constexpr int16_t kCompositePlate = -4;
constexpr int16_t kInkNoMemory = -108;
constexpr uint32_t kSpotsConvertedInFull = 2;
// A plate-list entry puts its colour on the page from this tint on.
constexpr uint16_t kPlateTintThreshold = 66;
constexpr int16_t kProcessIds[] = {5, 6, 7, 1};  // cyan, magenta, yellow, black

// The clamp keeps the model's answer usable as a loop bound over arrays of kMaxColourComponents; a
// negative answer counts as no components.
int32_t componentCount(uint32_t model) {
    return std::clamp(callColourModel(model), 0, int32_t(kMaxColourComponents));
}

void addColourId(PageUsage& usage, int16_t id) {
    if (std::find(usage.colourIds.begin(), usage.colourIds.end(), id) == usage.colourIds.end())
        usage.colourIds.push_back(id);
}

// The process colour ids among the colour list as usage bits 0 to 3.
void noteProcessColours(PageUsage& usage) {
    // Bits follow the order of kProcessIds, not the ids' values: id 5 sets bit 0 and id 1 sets bit
    // 3.
    for (uint32_t bit = 0; bit < 4; ++bit)
        if (std::find(usage.colourIds.begin(), usage.colourIds.end(), kProcessIds[bit]) != usage.colourIds.end())
            usage.usageFlags |= 1u << bit;
}

// The colour's id is listed first, then its plates are worked out as far as the job needs them. A
// colour with no shade or no second value leaves no trace, not even its id. The only error is
// kInkNoMemory, and by then the id and any registration flag are already recorded.
int16_t recordColour(InkUsageRecord& record, const InkRecordSettings& s, int16_t colour, Fixed shade, Fixed second) {
    if (colour == 0 || shade <= 0 || second <= 0) return 0;
    PageUsage& usage = record.usage;
    addColourId(usage, colour);
    // A job that does not separate only learns that the page carries ink.
    if (!s.detailed) {
        usage.usageFlags |= kUsageInk;
        return 0;
    }
    // A spot colour converted to process has no plates of its own.
    const bool converted = s.convertToProcess;
    // One printed on a plate of its own puts its ink there alone, not on the plates of its
    // process equivalent.
    PlateInfo own;
    // This return also skips the registration test and the plate mask, so such a colour adds its
    // own id and its plate's id and sets no flags.
    if (!converted && colourPlateInfo(s.colours, colour, &own) && own.spot && own.plateId >= 0) {
        addColourId(usage, own.plateId);
        return 0;
    }
    // The registration colour prints on every plate of the page.
    if (colourHasProperty(s.colours, colour, kRegistrationColourProperty) == 1) usage.usageFlags |= kUsageAllPlates;
    PlateList plates;
    // For converted spots the handle stays null, so no plates are listed and the colour's inks
    // show only through the mask of its value below.
    if (!converted) {
        plates = HandleNewClear(kPlateListHeader);
        if (!plates) return kInkNoMemory;
    }
    uint16_t components[kMaxColourComponents] = {};
    uint32_t model = 0;
    // Valued as the plates value it, so that a colour of several inks marks each of its inks
    // (its process components and its spot inks) and not the nothing its whole value
    // converts to.
    separatedColourValue(s.colours, colour, shade, s.space, kCompositePlate, &model, components, plates,
                         converted ? kSpotsConvertedInFull : 0);
    if (plates) {
        const int16_t count = plateListCount(plates);
        // A negative count sets the flag and lets the loop run zero times; the component mask
        // below is still taken.
        if (count < 0) usage.usageFlags |= kUsageUnlistedPlates;
        for (int16_t i = count - 1; i >= 0; --i) {
            int16_t plate = 0;
            uint16_t tint = 0;
            if (!plateListEntry(plates, i, &plate, &tint) || tint < kPlateTintThreshold) continue;
            PlateInfo info;
            // An entry may name a colour that prints on another plate; the id of that plate is the
            // one listed.
            if (colourPlateInfo(s.colours, plate, &info) && info.plateId >= 0 && info.plateId != plate)
                plate = info.plateId;
            addColourId(usage, plate);
        }
        HandleDispose(plates);
    }
    // The model starts at 0, so a colour for which none was set adds no plate bits.
    if (model) {
        uint32_t mask = 0;
        plateMaskOfValue(components, model, &mask);
        usage.usageFlags |= (mask << kUsagePlateShift) & kUsagePlateBits;
    }
    return 0;
}

void recordCustomTexts(InkUsageRecord& record, const InkRecordSettings& s, Handle texts) {
    // Without detail, a handle that holds any bytes already counts as ink, whether or not its
    // texts can be read as colours.
    if (!s.detailed && texts && HandleIsValid(texts) && HandleSize(texts) > 0) record.usage.usageFlags |= kUsageInk;
    forEachPackedText(texts, [&](const std::string& text) {
        uint16_t values[4] = {};
        std::string name;
        uint16_t cmyk[4] = {};
        // The CMYK form is tried first. An RGB colour leaves cmyk at zero, so it marks no process
        // inks below and is listed with four zero components.
        if (readCmykCustomColour(text.c_str(), values, &name, true)) {
            std::copy(values, values + 4, cmyk);
        } else if (!readRgbCustomColour(text.c_str(), values, &name, true)) {
            return;
        }
        // A colour of the document by that name is recorded as itself.
        const int16_t id = colourIdByName(name.c_str(), s.colours);
        if (id > 0) {
            recordColour(record, s, id, kFull, kFull);
            return;
        }
        // Each nonzero component marks its process ink at full strength, however small it is: 0,
        // 0, 30000, 0 sets bit 2 and records colour 7.
        for (uint32_t i = 0; i < 4; ++i)
            if (cmyk[i]) {
                record.usage.usageFlags |= 1u << i;
                recordColour(record, s, kProcessIds[i], kFull, kFull);
            }
        // Names compare as the record holds them.
        CustomColourRecord entry;
        // A negative id from the name lookup is kept, while 0 becomes -1, so a listed custom
        // colour never carries a document colour's id.
        entry.setColour(id < 0 ? id : int16_t(-1), cmyk);
        entry.setName(name);
        std::vector<CustomColourRecord>& list = record.usage.customColours;
        if (std::any_of(list.begin(), list.end(), [&](const CustomColourRecord& r) { return r.name() == entry.name(); }))
            return;
        list.push_back(entry);
    });
}

void finishPage(InkUsageRecord& record, const InkRecordSettings& s) {
    PageUsage& usage = record.usage;
    // This has to come first, since the CMYK step at the end copies bits 0 to 3 into the plate
    // bits. Colour 7 in the list sets bit 2 here and plate bit 2 there.
    noteProcessColours(usage);
    if (!s.detailed) {
        if (usage.usageFlags & (kUsageNamedPlate | kUsageAllPlates)) usage.usageFlags |= kUsageInk;
        return;
    }
    const uint32_t model = s.spaceModel;
    // A registration colour marks as many plates as the output space has components, at most
    // eight.
    if (usage.usageFlags & kUsageAllPlates)
        for (int32_t i = 0; i < componentCount(model) && i < 8; ++i) usage.usageFlags |= 1u << (kUsagePlateShift + i);
    if (model == kCmykModel)
        for (uint32_t i = 0; i < 4; ++i)
            if (usage.usageFlags & (1u << i)) usage.usageFlags |= 1u << (kUsagePlateShift + i);
}

}  // namespace

void setInkRecordText(std::string* field, const std::string& text) {
    *field = text.substr(0, std::min(text.size(), kInkRecordTextRoom));
}

// Moves values very close to no ink or full light onto the exact value, so that later tests can
// compare for equality. With null values it only answers the component count. Grey and six-colour
// values pass unchanged.
int32_t clampPlateComponents(uint32_t model, uint16_t* values) {
    const int32_t n = componentCount(model);
    if (!values) return n;
    switch (model) {
    case kLabModel:
    case kXyzModel: {
        uint16_t lab[3];
        // XYZ is snapped by way of Lab and converted back, so its values may shift slightly even
        // when none was near white.
        if (model == kXyzModel) xyzToLab(values, lab);
        else std::memcpy(lab, values, sizeof lab);
        if (lab[0] > 65279) lab[0] = 65535;
        // The neutral middle 32767 takes in 127 steps on either side, 32640 to 32894.
        for (int32_t i = 1; i < std::min(n, 3); ++i)
            if (lab[i] >= 32640 && lab[i] <= 32894) lab[i] = 32767;
        if (model == kXyzModel) labToXyz(lab, values);
        else std::memcpy(values, lab, sizeof lab);
        break;
    }
    case kRgbModel:
        // The margin matches the ink one: 65470 is 65 below full and becomes 65535, just as 65 of
        // an ink becomes 0.
        for (int32_t i = 0; i < n; ++i)
            if (values[i] > 65469) values[i] = 65535;
        break;
    case kHsbModel:
        if (values[1] < 66) values[1] = 0;
        if (values[2] >= 65470) values[2] = 65535;
        break;
    case kCmykModel:
        for (int32_t i = 0; i < n; ++i)
            if (values[i] < 66) values[i] = 0;
        break;
    default:
        break;
    }
    return n;
}

// Compares exact values, so a nearly white colour passes only if clampPlateComponents has run on
// it first. Models not listed, grey among them, are never reported as white.
bool isPaperWhite(uint32_t model, const uint16_t* values) {
    if (!values) return false;
    switch (model) {
    case kRgbModel: return values[0] == 65535 && values[1] == 65535 && values[2] == 65535;
    case kHsbModel: return values[1] == 0 && values[2] == 65535;
    case kCmykModel: return !values[0] && !values[1] && !values[2] && !values[3];
    case kLabModel: return values[0] == 65535 && values[1] == 32767 && values[2] == 32767;
    case kXyzModel: {
        uint16_t lab[3];
        xyzToLab(values, lab);
        return isPaperWhite(kLabModel, lab);
    }
    default: return false;
    }
}

// Bits are added to *mask, so the caller must set it beforehand. The values must have room for
// kMaxColourComponents entries whatever the model, as all of them are copied; the caller's array
// stays unclamped.
void plateMaskOfValue(const uint16_t* values, uint32_t model, uint32_t* mask) {
    if (!values || !mask) return;
    uint16_t v[kMaxColourComponents];
    std::memcpy(v, values, sizeof v);
    const int32_t n = clampPlateComponents(model, v);
    switch (model) {
    case kLabModel:
    case kRgbModel:
    case kHsbModel:
    case kXyzModel:
        // These models have no component that stands for one ink, so it is all three bits or none.
        if (!isPaperWhite(model, v)) *mask |= 7;
        break;
    case kCmykModel:
    case kGreyModel:
    case kSixColourModel:
        // For CMYK 0, 40, 20000, 0 the clamp has turned 40 into 0, and only bit 2 is set.
        for (int32_t i = n - 1; i >= 0; --i)
            if (v[i]) *mask |= 1u << i;
        break;
    default:
        break;
    }
}

// Only kInkColour can answer an error; an unknown kind is ignored and answers 0.
int16_t recordInkUse(InkUsageRecord& record, const InkRecordSettings& settings, int16_t kind, int16_t colour,
                     Fixed shade, Fixed secondValue, Handle texts) {
    switch (kind) {
    case kInkColour: return recordColour(record, settings, colour, shade, secondValue);
    case kInkCustomTexts: recordCustomTexts(record, settings, texts); return 0;
    case kInkPageEnd: finishPage(record, settings); return 0;
    default: return 0;
    }
}

int16_t recordBlendInk(InkUsageRecord& record, const InkRecordSettings& settings, int16_t firstColour, Fixed firstShade,
                       Fixed firstSecondValue, int16_t secondColour, Fixed secondShade, Fixed secondSecondValue) {
    int16_t error = 0;
    forEachBlendColour(firstColour, firstShade, firstSecondValue, secondColour, secondShade, secondSecondValue,
                       [&](int16_t colour, Fixed shade, Fixed second) {
                           // The first error is kept, but the remaining colours of the blend are
                           // still recorded.
                           if (const int16_t e = recordColour(record, settings, colour, shade, second); e && !error)
                               error = e;
                       });
    return error;
}

void recordFontUse(int16_t mode, int16_t font, int16_t style, Handle names, InkUsageRecord& record) {
    PageUsage& usage = record.usage;
    const auto addPair = [&](FontUse use) {
        if (std::find(usage.fontUses.begin(), usage.fontUses.end(), use) == usage.fontUses.end())
            usage.fontUses.push_back(use);
    };
    const auto addName = [&](const std::string& name) {
        if (!name.empty() && std::find(usage.fontNames.begin(), usage.fontNames.end(), name) == usage.fontNames.end())
            usage.fontNames.push_back(name);
    };
    switch (mode) {
    case kFontUsePair:
        addPair({font, style});
        return;
    case kFontUseNames:
        forEachPackedText(names, addName);
        return;
    case kFontUseResolve: {
        // A PostScript name of an installed face first, then the font list's own names; a
        // name the font list does not know stays a name only.
        for (const std::string& name : std::vector<std::string>(usage.fontNames)) {
            int16_t number = 0, which = 0;
            // The two lookups report success in opposite ways: nonzero means found for the
            // PostScript name, 0 means found for the font list. The second runs only when the
            // first fails.
            if (findFontByPostScriptName(name, &number, &which) != 0 || findFontByName(name, &number, &which) == 0)
                addPair({number, which});
        }
        // This runs after the names are resolved, so pairs just added contribute their font list
        // names too.
        for (const FontUse& use : std::vector<FontUse>(usage.fontUses)) addName(fontNameOfNumber(use.font));
        return;
    }
    default:
        return;
    }
}
