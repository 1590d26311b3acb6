/*
 * Builds a device's table of plate screens from a document's colours and walks the plates a job
 * prints. Plate numbers 0 to 3 are the process plates; from 4 on they index the records of the
 * device's spotScreens handle, where the six-colour model's inks come before the spot colours.
 * buildPlateList must therefore fill that table before the walks can find more than process
 * plates. The walks read screens through a JobSetupScope, which keeps the job's device and
 * settings pushed as the output setup while it lives. printingPlates turns the walk into the list
 * of plates to print, and both separatedPlates and countPrintingPlates go through it with their
 * own test.
 */
#include "output/job_plates.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_list.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_objects.h"
#include "colour/colour_table_queries.h"
#include "colour/ink_colours.h"
#include "colour/output_colours.h"
#include "output/job_colours.h"
#include "output/output_job.h"
#include "output/ppd/printer_description_table.h"

namespace {

constexpr int32_t kColourHalftoneBytes = 24;
constexpr int32_t kColourScreenKindMask = 7;

constexpr int32_t kRecordBytes = int32_t(sizeof(PlateScreen));
constexpr uint32_t kGeneralAllProcessPlates = 1u << 0;
// Colour id of each process plate, indexed by plate number: cyan, magenta, yellow, black. The
// order matters, since black is taken to be plate 3 elsewhere, as the fallback screen and as the
// start of a black-only walk.
constexpr int16_t kProcessKinds[kProcessPlates] = {5, 6, 7, 1};
constexpr uint32_t kGeneralPlates15 = 1u << 15;
// More inks than a colour model has are not taken from one.
constexpr int32_t kMaxModelInks = 16;

}  // namespace

// The setup holds the device's own spotScreens handle, not a copy of its records. The address of a
// member is pushed, so the scope must stay where it was made, and nested scopes must end in
// reverse order.
JobSetupScope::JobSetupScope(OutputDeviceRecord* device, PrintSettings* settings) {
    setup_.printSettings = settings;
    setup_.printerData = currentPrinterData();
    if (device) setup_.spotScreens = device->spotScreens;
    setup_.device = device;
    pushOutputSetup(&setup_);
}

JobSetupScope::~JobSetupScope() {
    // Popped first, so that the current output setup is never one whose presets are already
    // disposed.
    popOutputSetup(&setup_);
    disposeScreenPresets(setup_);
}

namespace {

// The halftone of an ordinary colour (one of several inks has none); false for none.
bool halftoneOf(ColourTable* table, int16_t colourId, ColourHalftone* out) {
    const auto* colour = table ? dynamic_cast<const OrdinaryColour*>(colourObjectOf(table, colourId)) : nullptr;
    if (!colour) return false;
    static_assert(sizeof *out == kColourHalftoneBytes);
    uint8_t bytes[kColourHalftoneBytes];
    colour->halftone(bytes);
    std::memcpy(out, bytes, sizeof *out);
    return true;
}

}  // namespace

PlateScreen colourScreenRecord(ColourTable* table, int16_t colourId) {
    PlateScreen record{};
    record.screenId = colourId;
    // The fallback is black's plate, with every screen value zero; it stands for a colour without
    // a halftone and for a kind outside 1 to 4.
    record.plateIndex = kProcessPlates - 1;
    ColourHalftone halftone;
    if (!halftoneOf(table, colourId, &halftone)) return record;
    // Kinds 1 to 4 follow the process plate of that screen with the colour's own values;
    // another kind follows black's with none of its own.
    const int32_t kind = halftone.screen & kColourScreenKindMask;
    if (kind < 1 || kind > kProcessPlates) return record;
    // Kinds count from 1 and plates from 0: a screen word whose low three bits are 2 gives plate
    // 1, magenta.
    record.plateIndex = uint8_t(kind - 1);
    record.frequencyMode = halftone.bytes4[0];
    record.angleMode = halftone.bytes4[1];
    record.screenFunction = halftone.bytes4[2];
    record.frequency = halftone.word8;
    record.angle = halftone.word12;
    return record;
}

namespace {

// Writes each record's screen back to its colour's halftone.
void storePlateScreens(const std::vector<PlateScreen>& records, ColourTable* table) {
    for (const PlateScreen& r : records) {
        ColourHalftone halftone, was;
        if (!halftoneOf(table, r.screenId, &halftone)) continue;
        was = halftone;
        // Only the low three bits change; the other bits of the word are kept. Plates above 3 are
        // held to 3, so the stored kind is 1 to 4, and a colour that had kind 0 comes back as kind
        // 4.
        halftone.screen = (halftone.screen & ~kColourScreenKindMask) |
                          (std::min<int32_t>(r.plateIndex, kProcessPlates - 1) + 1);
        halftone.bytes4[0] = r.frequencyMode;
        halftone.bytes4[1] = r.angleMode;
        halftone.bytes4[2] = r.screenFunction;
        halftone.word8 = r.frequency;
        halftone.word12 = r.angle;
        // An unchanged halftone is not written, so storing an untouched list leaves its colours
        // alone.
        if (std::memcmp(&halftone, &was, sizeof halftone) == 0) continue;
        uint8_t bytes[sizeof halftone];
        std::memcpy(bytes, &halftone, sizeof halftone);
        setColourHalftone(table, r.screenId, bytes);
    }
}

}  // namespace

// Rebuilds the parts named in what and keeps the other part as it stands. With the store bit alone
// the list is not rewritten, and the screens it already holds go to the colours.
void buildPlateList(uint32_t what, ColourTable* table, uint32_t outputModel, Handle* list) {
    if (!list) return;
    const int32_t held = plateTableRecords(*list);
    std::vector<PlateScreen> old(size_t(held > 0 ? held : 0));
    if (held > 0) std::memcpy(old.data(), **list + kSpotScreenListHeader, old.size() * sizeof(PlateScreen));
    const auto modelEnd = old.begin() + std::ptrdiff_t(modelInkRecords(*list));
    std::vector<PlateScreen> models(old.begin(), modelEnd), spots(modelEnd, old.end());
    // A colour's record keeps its screen; a new one takes the colour's halftone.
    auto recordOf = [&](int16_t id) {
        // Searches the whole former list, so a colour keeps its screen even when it moves between
        // the model part and the spot part.
        for (const PlateScreen& r : old)
            if (r.screenId == id) return r;
        return colourScreenRecord(table, id);
    };
    if (what & kPlateListModel) {
        // Cleared before the model is tested, so changing to another output model drops the former
        // inks.
        models.clear();
        if (table && outputModel == kSixColourModel) {
            const int32_t inks = callColourModel(outputModel);
            for (int32_t i = 0; i < inks && i < kMaxModelInks; ++i) {
                const int16_t id = colourOfLibraryByIndex(table, outputModel, i, 0);
                if (id < 0) continue;
                PlateScreen record = recordOf(id);
                // Model inks are set to print even if their held record was excluded; a spot keeps
                // the setting of its held record.
                record.setting = kPlatePrints;
                models.push_back(record);
            }
        }
    }
    if (what & kPlateListSpots) {
        spots.clear();
        int32_t steps = 0;
        // Bounds the walk by the highest colour id, so it ends even if the chain of ids never
        // reaches -4.
        const int32_t limit = table ? highestColourId(table) + 2 : 0;
        for (int16_t id = table ? firstColourId(table, 0) : -4; id != -4 && steps <= limit;
             id = nextColourId(table, 0, id), ++steps)
            if (printsOnOwnPlate(table, id)) spots.push_back(recordOf(id));
    }
    if (what & (kPlateListSpots | kPlateListModel)) {
        const uint32_t count = uint32_t(spots.size());
        std::vector<PlateScreen> records = models;
        records.insert(records.end(), spots.begin(), spots.end());
        const int32_t size = kSpotScreenListHeader + int32_t(records.size()) * kRecordBytes;
        if (!*list) *list = HandleNewClear(size);
        else if (HandleSetSizeChecked(*list, size) != noErr) return;
        if (!*list) return;
        // The header counts the spots alone. With six model inks and two spots it says 2, while
        // the handle has room for eight records.
        std::memcpy(**list, &count, sizeof count);
        if (!records.empty())
            std::memcpy(**list + kSpotScreenListHeader, records.data(), records.size() * sizeof(PlateScreen));
        // The store step below then writes the new list, not the one read at the start.
        old = std::move(records);
    }
    if ((what & kPlateListStore) && table) storePlateScreens(old, table);
}

void psColourPlates(uint32_t flags, ColourTable* table, uint32_t colourSpace, OutputDeviceRecord* device) {
    if (!device) return;
    ColourSpaceModel space;
    // No colour space, or one that cannot be looked up, gives model 0, which leaves the model part
    // empty when it is rebuilt.
    const uint32_t outputModel = colourSpace && colourSpaceModel(colourSpace, &space) == 0 ? space.model : 0;
    // The mask drops the store bit, so this call never changes the colours' halftones.
    buildPlateList(flags & (kPlateListSpots | kPlateListModel), table, outputModel, &device->spotScreens);
}

bool printsOnOwnPlate(ColourTable* table, int16_t colourId) {
    PlateInfo info;
    if (!colourPlateInfo(table, colourId, &info)) return false;
    const int16_t plate = info.plateId;
    // A spot colour whose plate is another colour's gets no record of its own.
    return plate == colourId && info.spot;
}

int32_t spotPlateCount(const OutputDeviceRecord* device) { return device ? spotScreenRecords(device->spotScreens) : 0; }

bool isHexachromeColour(ColourTable* table, int16_t colourId) {
    constexpr uint32_t kInkProperty = 107;
    if (colourHasProperty(table, colourId, kInkProperty) != 1) return false;
    uint32_t model = 0;
    char value[kColourValueTextBytes] = {};
    getColourValue(table, colourId, kColourValueFirst, &model, value);
    return model == kSixColourModel;
}

bool isProcessPlateColour(int16_t colour) {
    return std::find(std::begin(kProcessKinds), std::end(kProcessKinds), colour) != std::end(kProcessKinds);
}

int32_t plateKind(int32_t plate, const PlateScreen& screen) {
    if (plate >= 0 && plate < kProcessPlates) return kProcessKinds[plate];
    const int16_t id = screen.screenId;
    return id;
}

bool walkReadsSecondSet(int32_t walk, const PrintSettings& settings) {
    return walk != kPlateWalkProcess || (settings.generalFlags & kGeneralPlates15);
}

// Returns the first plate after current that the walk accepts; pass -1 to start. The find walk
// also looks only past current, so a search of the whole table must start at -1.
int32_t nextPlate(int32_t current, int16_t screenId, int32_t walk, PlateScreen* out, OutputDeviceRecord* device,
                  PrintSettings* settings) {
    if (!settings || walk < kPlateWalkProcess || walk > kPlateWalkFind) return kPlateWalkEnd;
    // The six-colour walk stops after the model's inks when the table leads with them.
    const Handle table = device ? device->spotScreens : nullptr;
    const int32_t models = modelInkRecords(table);
    const int32_t records = walk == kPlateWalkAllSix && models > 0 ? models : plateTableRecords(table);
    const int32_t last = walk == kPlateWalkProcess ? kProcessPlates - 1 : kProcessPlates - 1 + records;
    int32_t plate = current + 1;
    // Without the all-process bit, the process walk starts at plate 3 and so yields black alone.
    if (current < 0 && walk == kPlateWalkProcess && !(settings->generalFlags & kGeneralAllProcessPlates)) plate = 3;
    JobSetupScope scope(device, settings);
    PlateScreen screen;
    for (; plate <= last; ++plate) {
        // A screen that cannot be read ends this walk, whereas forEachPrintingPlate skips that
        // plate and goes on.
        if (scope.screens.getPlateScreen(plate, walkReadsSecondSet(walk, *settings), &screen) < 0) return kPlateWalkEnd;
        if (walk == kPlateWalkFind && screen.screenId != screenId) continue;
        if (out) *out = screen;
        return plate;
    }
    return kPlateWalkEnd;
}

// Excluded plates are passed too, with the flag set, so fn must test it. The job's setup is still
// pushed while fn runs.
void forEachPrintingPlate(OutputDeviceRecord* device, PrintSettings* settings,
                          const std::function<void(int32_t plate, int16_t kind, bool excluded)>& fn) {
    if (!settings) return;
    const bool asProcess = settings->outputFlags & kOutputSpotsAsProcess;
    // When spots print as process colours, the walk stops at plate 3 and the table's records are
    // not visited.
    const int32_t last = kProcessPlates - 1 + (asProcess ? 0 : plateTableRecords(device ? device->spotScreens : nullptr));
    JobSetupScope scope(device, settings);
    PlateScreen screen;
    for (int32_t plate = 0; plate <= last; ++plate) {
        // The plates of a separated job are those of the walk of every plate.
        if (scope.screens.getPlateScreen(plate, walkReadsSecondSet(kPlateWalkAll, *settings), &screen) < 0) continue;
        fn(plate, int16_t(plateKind(plate, screen)), screen.setting != kPlatePrints);
    }
}

std::vector<int16_t> printingPlates(OutputDeviceRecord* device, PrintSettings* settings,
                                    const std::function<bool(int16_t)>& listed) {
    std::vector<int16_t> plates;
    if (!settings) return plates;
    const bool asProcess = settings->outputFlags & kOutputSpotsAsProcess;
    const bool everySpot = settings->extraFlags & kExtraEverySpotPlate;
    forEachPrintingPlate(device, settings, [&](int32_t plate, int16_t kind, bool excluded) {
        // The every-spot flag lifts the test for process plates as well. An excluded plate stays
        // out whatever the flags say.
        const bool unchecked = everySpot || (plate < kProcessPlates && asProcess);
        if (!excluded && (unchecked || listed(kind))) plates.push_back(kind);
    });
    return plates;
}

std::vector<int16_t> separatedPlates(OutputDeviceRecord* device, PrintSettings* settings, ColourUsageTable used) {
    // Every process plate prints: the usage table marks the spot plates the pages need.
    return printingPlates(device, settings, [used](int16_t kind) {
        // A spot's kind is its colour id, which is also its index in the usage table. Without a
        // table, no spot passes this test.
        return isProcessPlateColour(kind) || (used && (handleTableEntry(used, kind) & kPlateMark) != 0);
    });
}

int32_t countPrintingPlates(OutputJob& job) {
    PrintSettings* s = job.settings();
    return int32_t(printingPlates(job.device(), s, [&job](int16_t kind) { return job.acceptsPlate(kind); }).size());
}
