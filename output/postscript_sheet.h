// A sheet of a PostScript job as its plates see it: what the sheet's pages use, gathered
// from the pre-scan's resource records of those pages (usage flags and the indexes of
// their fonts, font names, colour ids and custom colours), and the plates a separated
// sheet puts out. The print job makes one for each sheet it writes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "output/page_resources.h"
#include "output/sheet_output.h"
#include "toolbox/memory.h"

class ColourTable;
class PageResourceLists;
struct OutputDeviceRecord;
struct PrintSettings;

// The four process plates, cyan, magenta, yellow and black: the plate's place in the walk
// of the job's plates (where its screen record is looked up) and its colour id.
struct ProcessPlateEntry {
    int16_t recordId;
    int16_t colourId;
};
extern const std::array<ProcessPlateEntry, 4> processPlateTable;

// Hook 913: the plates of a separated sheet, which handlers may change. Word 2 the job's
// page entries, words 3-6 the sheet's range of them, word 7 a handle of 16-bit colour ids.
constexpr int16_t kHookSheetPlates = 913;
struct SheetPlatesHookBlock {
    uint32_t words[2] = {};
    uint32_t pageEntries = 0;
    uint32_t rangeReserved[2] = {};
    int32_t first = 0, last = 0;
    uint32_t plates = 0;
};
static_assert(sizeof(SheetPlatesHookBlock) == 32);

// What the sheet's plate choice reads of its job.
struct SheetPlateJob {
    uint32_t printFlags = 0;     // bit 1 separations, bit 2 blank plates too, bit 15 spots as process
    uint32_t outputModel = 0;    // the output colour space's model
    bool sixColourCompatible = false;  // the six-colour model's plates print unlisted
    OutputDeviceRecord* device = nullptr;  // its spot screen list gives the spot plates
    PrintSettings* settings = nullptr;     // the process screens and extraFlags bit 18
    ColourTable* colours = nullptr;
    // Whether the document's plate list (its job's colour usage table) marks the colour.
    std::function<bool(int16_t)> onPlateList;
    Handle pageEntries;          // for hook 913
    int32_t firstEntry = 0, lastEntry = 0;
};
// What a job's separated sheets read for their plate choice: its device's plates and
// screens, the model of its kind's colour space, its document's colours, and the plates
// on its list (the process plates always, a spot when marked says so).
SheetPlateJob sheetPlateJobOf(OutputDeviceRecord* device, PrintSettings* settings, uint32_t kindCode,
                              ColourTable* colours, std::function<bool(int16_t)> spotMarked);

// The resource record of a sheet: five 32-bit words (usage flags, then the sizes of the
// four sets), then the members of the sets in their order, big-endian as the pages' are.
constexpr size_t kSheetResourceHeaderSize = 20;
using SheetResourceRecord = std::vector<uint8_t>;

class PostScriptSheet : public SheetOutput {
public:
    // The sheet, and the resource records of its pages (each once) with the job's lists
    // they index. A record that cannot be read adds nothing.
    PostScriptSheet(SheetOutput sheet, const PageResourceLists* lists,
                    const std::vector<const PageResourceRecord*>& records);

    // Whether the sheet's pages use the colour (the job's colour list names it).
    bool hasPlateColour(int16_t colourId) const override;
    // Plates left out by their screen records are never printed.
    virtual bool usesPlateRecords() const { return true; }
    // A spot plate the document's list does not mark prints when the sheet uses its colour.
    virtual bool usesPlateColour(int16_t colourId, ColourTable*) const { return hasPlateColour(colourId); }
    // The sheet's plates (nothing unless the job separates), then hook 913.
    virtual void collectSheetPlates(const SheetPlateJob& job);
    SheetResourceRecord sheetResourceRecord() const;

    // The plates collectSheetPlates chose (the sheet's plate list).
    const std::vector<int16_t>& plates() const { return plateList(); }
    uint32_t usageFlags() const { return usageFlags_; }

private:
    void raiseSheetPlatesHook(const SheetPlateJob& job);

    const PageResourceLists* lists_;
    std::set<uint32_t> fontUses_, fontNames_, colourIds_, customColours_;
    uint32_t usageFlags_ = 0;
    std::vector<int16_t> plates_;  // while they are collected
};
