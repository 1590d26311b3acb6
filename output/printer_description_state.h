// What a job takes from its printer description: the description loaded into the job's
// device record with the settings brought in line with it (paper size index, custom paper,
// colour options), the page sizes of its printer data by index or name, the page-size
// request that the setup writes (a page size's own code or the custom page size call), the
// PostScript of the description's insertion points, and small helpers of the output code:
// a handle's CRC-32 and the ink lists of colour usage.
#pragma once

#include <cstdint>
#include <string>

#include "output/output_job.h"
#include "output/print_settings.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

// Loads the description that name (a kPrinterDescriptionNameSize buffer) or, when it is
// null or empty, the settings' description name names; one that cannot be found gives the
// first built-in description instead. The device record is filled from it, and the
// settings follow it: a paper size index of 0 or past the description's sizes becomes 1
// (0 when the description has none or takes custom sizes), outputFlags' automatic paper
// length is set and the custom paper length cleared unless a custom size is chosen and
// allowed. The loaded name is written back into the buffer when one is given (empty when
// nothing loaded). Whether a description was loaded.
bool preparePrinterDescription(char* name, PrintSettings& settings, OutputDeviceRecord& device);

// The printer data of the description the table lists under the name (any case), in a new
// store of the caller's, read without loading it, so that what a job has loaded stays;
// false when no description has the name or its file cannot be read.
bool loadDescriptionInto(const std::string& name, Handle* store);

// The paper of the settings' chosen page size of the loaded description; false with custom
// paper (index 0) or when the device lists no sizes.
bool describedPaperSize(const OutputDeviceRecord& device, const PrintSettings& settings, IntRect* paper);

// What pageSizeRecord is asked.
enum : int32_t {
    kPageSizeByIndex = 0,  // the size at the index, held to 1 ... count (0 when none)
    kPageSizeFirst = 1,    // the first size and its name
    kPageSizeNext = 2,     // the size after the index, 0 after the last
    kPageSizeNamed = 3,    // the index of the size named by name (0 when none)
};
// A page size of the printer data: the paper (left, top, right, bottom) and its imageable
// area (whole points), and its label. Answers the index it reached (from 1), 0 for none.
struct PageSizeAnswer {
    int32_t paper[4] = {};
    int32_t imageable[2] = {};
    std::string name;
};
int32_t pageSizeRecord(Handle store, int32_t kind, int32_t index, const std::string& name, PageSizeAnswer* out);

// The setup's page-size request of the current output set-up: with a custom size chosen
// and allowed, the description's custom page size call at the settings' custom paper
// (width plus the paper offset, length plus the page gap; the job's paper when the
// settings leave the width or the length to it); else the code of the chosen
// page size (found in the printer data by the name the device lists it under). The
// description's code goes as it stands inside a stopped context, so that a device that
// refuses it still prints. False, writing nothing, when the description offers no paper
// choice, the set-up has no printer data, or the chosen size has no code there that can
// be written as it stands (self-contained).
bool psWritePageDeviceBlock(Fixed paperWidth, Fixed paperHeight);

// The PostScript the current set-up's printer data holds for insertion point 1 to 8 (the
// first option record of that point), on lines of its own; nothing when none.
void psWriteInsertion(int32_t point);

// CRC-32 (ISO 3309) of the handle's bytes; 0 for no handle.
uint32_t handleCrc32(Handle handle);

// Ink lists are plate lists (colour/output_colours.h): a 16-bit count, then from byte 16
// entries of a 16-bit colour id and a 16-bit value. The index of the colour's entry, -1
// when none (entries past the handle's end are not read).
constexpr int32_t kInkListHeader = 16;
int32_t inkListIndex(Handle inks, int16_t colourId);
// Adds the source's entries to the destination, each colour replaced by the colour whose
// plate it prints on (plateOf; none keeps it): a colour already there keeps the larger
// value, another is appended. False when the destination is no list of entries (none, or
// the every-plate count), cannot grow, or its count would pass 16 bits (the destination is
// then as before the entry that did not fit).
bool mergeInkList(Handle destination, Handle source, int16_t (*plateOf)(int16_t) = nullptr);
