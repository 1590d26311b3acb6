/*
 * Builds a separated sheet's knowledge of what its pages use, and from that the plates it is
 * written on. The PostScriptSheet constructor merges the pages' pre-scan records into usage flags
 * and sets, which the other methods read and leave unchanged. collectSheetPlates weighs them
 * against a SheetPlateJob, lets hook handlers edit the result and hands it to setPlateList.
 * sheetResourceRecord packs the same merged data into bytes.
 */
#include "output/postscript_sheet.h"

#include <cstring>

#include "colour/colour_model.h"
#include "colour/colour_space_stack.h"
#include "modules/hook_bus.h"
#include "output/ink_usage.h"
#include "output/job_plates.h"
#include "output/output_job.h"
#include "output/page_resources.h"
#include "output/print_settings.h"
#include "output/ps_render_device.h"
#include "toolbox/api_error.h"

const std::array<ProcessPlateEntry, 4> processPlateTable = {{{0, 5}, {1, 6}, {2, 7}, {3, 1}}};

namespace {

constexpr int32_t kUsagePlates = 8;
// The sheet could not be made (its render callback).
constexpr int32_t kSheetNotMade = 80;  // plates 0 to 7 of the output model have usage bits

// Appends the high byte first whatever the host's byte order: 0x01020304 gives 01 02 03 04.
void putWord(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out.push_back(uint8_t(v >> shift));
}

}  // namespace

SheetPlateJob sheetPlateJobOf(OutputDeviceRecord* device, PrintSettings* settings, uint32_t kindCode,
                              ColourTable* colours, std::function<bool(int16_t)> spotMarked) {
    SheetPlateJob job;
    job.device = device;
    job.settings = settings;
    ColourSpaceModel space;
    // When the lookup fails, outputModel keeps the default of SheetPlateJob.
    if (colourSpaceModel(kindCode, &space) == 0) job.outputModel = space.model;
    job.colours = colours;
    // The predicate owns spotMarked, so it stays usable after this call returns. With no
    // spotMarked, just the process colours count as listed.
    job.onPlateList = [marked = std::move(spotMarked)](int16_t colour) {
        return isProcessPlateColour(colour) || (marked && marked(colour));
    };
    return job;
}

PostScriptSheet::PostScriptSheet(SheetOutput sheet, const PageResourceLists* lists,
                                 const std::vector<const PageResourceRecord*>& records)
    : SheetOutput(std::move(sheet)), lists_(lists) {
    // The sheet's device pages make their render devices through it.
    setRenderCallback(newPostScriptRenderCallback());
    // Without a render callback the sheet is unusable, so construction throws and no half-made
    // sheet reaches a caller.
    if (!renderCallback()) {
        ErrorInfo info;
        info.set(kSheetNotMade, __FILE__, __LINE__, nullptr);
        throw ApiError(info);
    }
    for (const PageResourceRecord* record : records) {
        PageResourceFields fields;
        // A null or unreadable record is skipped; the sheet then holds what the remaining records
        // give.
        if (!record || !readPageResourceRecord(*record, &fields)) continue;
        // Flags are ORed and sets united, so something used on several pages counts once for the
        // sheet.
        usageFlags_ |= fields.usageFlags & kPageUsageJobBits;
        fontUses_.insert(fields.fontUses.begin(), fields.fontUses.end());
        fontNames_.insert(fields.fontNames.begin(), fields.fontNames.end());
        colourIds_.insert(fields.colourIds.begin(), fields.colourIds.end());
        customColours_.insert(fields.customColours.begin(), fields.customColours.end());
    }
}

// colourIds_ holds positions in the lists' colour ids, not the ids themselves: with ids {7, 12},
// index 1 matches colour 12. An index past the end is ignored, and without lists no colour
// matches.
bool PostScriptSheet::hasPlateColour(int16_t colourId) const {
    if (!lists_) return false;
    const std::vector<int16_t>& ids = lists_->colourIds();
    for (uint32_t index : colourIds_)
        if (index < ids.size() && ids[index] == colourId) return true;
    return false;
}

// The usage flags come first, then the four set sizes, then the members in the same set order,
// ascending within each set. Flags 1 with the single font use 5 give the words 1, 1, 0, 0, 0, 5.
// Both loops must run over the same array, or the counts would no longer match the members.
SheetResourceRecord PostScriptSheet::sheetResourceRecord() const {
    SheetResourceRecord record;
    const std::set<uint32_t>* sets[] = {&fontUses_, &fontNames_, &colourIds_, &customColours_};
    record.reserve(kSheetResourceHeaderSize + 4 * (fontUses_.size() + fontNames_.size() + colourIds_.size() +
                                                   customColours_.size()));
    putWord(record, usageFlags_);
    for (const std::set<uint32_t>* set : sets) putWord(record, uint32_t(set->size()));
    for (const std::set<uint32_t>* set : sets)
        for (uint32_t member : *set) putWord(record, member);
    return record;
}

void PostScriptSheet::collectSheetPlates(const SheetPlateJob& job) {
    plates_.clear();
    // A job that isn't separated ends here with plates_ empty: no hook is raised and setPlateList
    // isn't called.
    if (!(job.printFlags & kOutputSeparations)) return;
    const uint32_t model = job.outputModel;
    const bool allPlates = job.printFlags & kOutputBlankPages;
    const bool asProcess = job.printFlags & kOutputSpotsAsProcess;
    const bool everyPlate = job.settings && (job.settings->extraFlags & kExtraEverySpotPlate);
    const auto listed = [&](int16_t colour) { return job.onPlateList && job.onPlateList(colour); };
    const auto carriesInk = [&](int32_t plate) {
        // Plates from 8 on have no usage bit, so they carry ink here just when blank plates are
        // asked for; the bound also keeps the shift within the plate bits.
        return allPlates || (plate < kUsagePlates && (usageFlags_ & (1u << (kUsagePlateShift + plate))));
    };
    const auto add = [&](int16_t colour) {
        // A colour id with bit 15 is never a plate.
        if (colour >= 0) plates_.push_back(colour);
    };
    // In a space other than CMYK the model's own inks lead the spot plates.
    const int32_t modelInks =
        model == kCmykModel || !job.device ? 0 : modelInkRecords(job.device->spotScreens);
    const bool records = usesPlateRecords();
    forEachPrintingPlate(job.device, job.settings, [&](int32_t plate, int16_t colour, bool excluded) {
        // An exclusion counts just while plate records are in use; otherwise the plate is judged
        // like the others.
        if (excluded && records) return;
        if (plate < kProcessPlates) {
            const ProcessPlateEntry& process = processPlateTable[size_t(plate)];
            if (model == kCmykModel) {
                // The model's own plates: each that carries ink, when listed or printed unlisted.
                if (carriesInk(plate) && (listed(process.colourId) || asProcess || everyPlate)) add(process.colourId);
            } else if (!job.sixColourCompatible && (usageFlags_ & (1u << plate))) {
                // Outside CMYK a process colour used by name still has its plate.
                add(process.colourId);
            }
            return;
        }
        // Plates after the process ones are renumbered from 0. With modelInks 6, spot 0 to 5 are
        // the model's inks, tested by their own usage bits, and spot 6 is the first true spot
        // plate. In CMYK modelInks is 0, so each goes to the spot rule below.
        const int32_t spot = plate - kProcessPlates;
        if (spot < modelInks) {
            const bool compatible = model == kSixColourModel && job.sixColourCompatible;
            if (carriesInk(spot) && (listed(colour) || asProcess || everyPlate || compatible)) add(colour);
            return;
        }
        // A spot plate: blank ones too when asked, else those whose colour the sheet uses.
        if (((allPlates && !asProcess) || hasPlateColour(colour)) &&
            (listed(colour) || usesPlateColour(colour, job.colours)))
            add(colour);
    });
    // The hook comes before setPlateList, so the sheet takes the list as the handlers changed it.
    raiseSheetPlatesHook(job);
    setPlateList(std::move(plates_));
    plates_.clear();
}

void PostScriptSheet::raiseSheetPlatesHook(const SheetPlateJob& job) {
    if (countHookHandlers(kHookSheetPlates) == 0) return;
    Handle list = HandleNewClear(int32_t(plates_.size() * sizeof(int16_t)));
    // If the handle can't be made, the hook is passed over and the collected plates stand.
    if (!list) return;
    if (!plates_.empty()) std::memcpy(*list, plates_.data(), plates_.size() * sizeof(int16_t));
    SheetPlatesHookBlock block;
    block.pageEntries = job.pageEntries ? job.pageEntries.ref() : 0;
    block.first = job.firstEntry;
    block.last = job.lastEntry;
    block.plates = list.ref();
    // Handlers may edit or resize the handle, or put another in block.plates, so the answer is
    // read back from the block and not from list.
    callHookHandlers(kHookAllModules, kHookSheetPlates, &block, 0, nullptr);
    // The plates as the handlers left them, in the handle the block names now.
    Handle answered = Handle::fromRef(block.plates);
    plates_.clear();
    // A null or invalid answer leaves plates_ empty, because the collected plates were cleared
    // just before.
    if (answered && HandleIsValid(answered)) {
        const int32_t size = HandleSize(answered);
        std::vector<int16_t> ids(size_t(size > 0 ? size : 0) / sizeof(int16_t));
        if (!ids.empty()) std::memcpy(ids.data(), *answered, ids.size() * sizeof(int16_t));
        HandleDispose(answered);
        // A colour id with bit 15 is never a plate.
        for (int16_t id : ids)
            if (id >= 0) plates_.push_back(id);
    }
    // The answer was disposed above, so list is released here just when it is a different handle,
    // and when a handler hasn't already disposed it. Without the comparison one handle could be
    // disposed twice.
    if (answered.ref() != list.ref() && HandleIsValid(list)) HandleDispose(list);
}
