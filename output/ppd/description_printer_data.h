// Printer data made from a compiled printer description: the 'SALJ' store of
// output/printer_data.h with records A, B and D, the page size chain, the separation screen
// chain and the ink name list filled from the description's blocks. The caller owns the
// store (BlockStoreDispose); the screen sets are a temporary list that borrows its texts
// from the description.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "output/ppd/printer_description.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

// The store made from the description, or null with the error in the PPD error word: the
// memory error (memFullErr) when the store or its first records cannot be made, kPpdDamagedFile when a
// block of the description is missing. Separation entries without a resolution are given
// the printer's default resolution in the description itself.
Handle buildPrinterDataStore(PrinterDescription* description);

// The writers of the store's parts; the store must hold records A to D.
void writeDescriptionPrinterRecord(Handle store, const PrinterDescription& description);
void writeDescriptionPaperRecords(Handle store, const PrinterDescription& description);
void writeDescriptionScreenRecords(Handle store, PrinterDescription* description);

// Whole points of a 16.16 length, rounded: 0x7FFF from 0x7FFF0000 up, -0x8000 below the
// 16-bit range.
int16_t printerWholePoints(int64_t value);
// The printer's default resolution from the resolution list's default name ("600dpi",
// "600x1200dpi": the larger number); 300 without a default or for one a 16.16 value cannot
// hold.
uint16_t defaultResolutionOf(const DescriptionOptionList& resolutions);
// The resolution a resolution option's name gives ("600dpi", "1200x600dpi": the larger),
// the program's default 300 when it does not fit 16 bits.
uint16_t resolutionOfOptionName(const std::string& name);

// The geometry of a page size: its imageable area (lower-left x, y, upper-right x, y) and
// the paper's width and height, and bit 0 of its name's suffix flags.
struct PageSizeGeometry {
    Fixed area[4];
    Fixed width, height;
    uint8_t suffixFlag;
};

// Writes the page size chain of record B, one record per label: of two sizes with one
// label the one with the larger imageable area keeps the record (the first when equal).
class PageSizeChainWriter {
public:
    explicit PageSizeChainWriter(Handle store);
    void add(const std::string& label, const std::string& regionCode, const std::string& sizeCode,
             const PageSizeGeometry& geometry);
    uint16_t first() const { return first_; }
    uint16_t count() const { return count_; }

private:
    Handle store_;
    std::unordered_map<std::string, uint16_t> labels_;
    uint16_t first_ = 0, last_ = 0, count_ = 0;
};

// One ink of a screen set; the texts are the separation entry's own.
struct ScreenInkNode {
    Fixed angle = 0;
    Fixed frequency = 0;
    const char* screenProcedure = nullptr;
    const char* transfer = nullptr;
    const char* inkName = nullptr;
    ScreenInkNode* next = nullptr;
    uint16_t defined = 1;
};

// The separation entries of one line screen and resolution.
struct ScreenSetNode {
    ScreenSetNode* next = nullptr;
    Fixed lineScreen = 0;
    Fixed resolution = 0;
    // Cyan, magenta, yellow and black: the latest ink node of that kind, or none.
    ScreenInkNode* slots[4] = {};
    ScreenInkNode* firstInk = nullptr;
};

// The sets of the separation entries in list order; null for none (or when no memory is
// left for the first).
ScreenSetNode* collectScreenSets(const DescriptionSeparationBlock& block);
ScreenSetNode* findScreenSet(ScreenSetNode* list, Fixed lineScreen, Fixed resolution);
void freeScreenSets(ScreenSetNode* list);
// Writes a kind 1 record of the screen chain for every set whose line screen (a raw 32-bit
// value) is at least 15, with its ink screen records; answers the id of the chain's last
// record, lastScreen when none was written.
uint16_t writeScreenSetRecords(Handle store, const ScreenSetNode* sets, uint16_t lastScreen);
