// The plates of a job as its set-up pages see them: the four process plates, whose screens
// are the settings' (first set, or the second), then the device's spot plates, whose screens
// are the records of the device's spot screen list. The screens are read, set and reset
// by PlateScreens (output/plate_screens.h) over the job made the current output set-up.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "colour/colour_space_stack.h"
#include "colour/colour_usage.h"
#include "output/plate_screens.h"
#include "output/print_settings.h"

struct OutputDeviceRecord;
class ColourTable;

// The job's settings, its device (with its spot screen list) and the printer data of the
// chosen printer description as the current output set-up while the scope lives, so that
// its PlateScreens work on the job's plates and the handle form of the placement on the
// job's sheet; the screen presets built meanwhile go with it.
class JobSetupScope {
public:
    JobSetupScope(OutputDeviceRecord* device, PrintSettings* settings);
    ~JobSetupScope();
    JobSetupScope(const JobSetupScope&) = delete;
    JobSetupScope& operator=(const JobSetupScope&) = delete;
    PlateScreens screens;

private:
    OutputSetup setup_;
};

// The walks of nextPlate: process plates only, process plates then every record of the
// plate table (1; 2 as well, unless the table leads with the six-colour model's inks: then
// those alone), and the plate whose screen id is the one asked for.
// A plate screen's omit code (its setting byte) of a plate that prints; any other leaves it out.
constexpr uint8_t kPlatePrints = 0;
enum : int32_t { kPlateWalkProcess = 0, kPlateWalkAll = 1, kPlateWalkAllSix = 2, kPlateWalkFind = 3 };
constexpr int32_t kPlateWalkEnd = -1;
// Which of the settings' two process screen sets a walk reads its plates' screens from:
// the second (the separations' set) for the walks that reach the spot plates, and for the
// process walk under general flag 15; the first otherwise.
bool walkReadsSecondSet(int32_t walk, const PrintSettings& settings);
// The plate after `current` (-1 for the first) in the walk, or -1 at the end; with a
// record it also reads that plate's effective screen (PlateScreens::getPlateScreen, from
// the walk's set). The process walk starts at plate 0, or at plate 3 (black) when the
// settings' first general flag is clear.
int32_t nextPlate(int32_t current, int16_t screenId, int32_t walk, PlateScreen* out, OutputDeviceRecord* device,
                  PrintSettings* settings);
// The parts of a plate table buildPlateList builds: kPlateListSpots the records of the
// colours that print on a plate of their own, in the table's order (a colour's record
// stays with its screen, a new colour takes its halftone's screen, records of colours
// gone are dropped); kPlateListModel the output model's ink records ahead of them, which
// print (the six-colour model's inks, in the model's order, when the model is that one;
// none for another); kPlateListStore every record's screen written back to its colour's
// halftone (the process plate it follows as kinds 1 to 4, the kinds and values of its
// frequency, angle and function), so that the next job's table takes what the print
// dialog set; colours of several inks keep theirs, a halftone already equal is not
// written again. A part not asked for keeps what the table holds.
enum : uint32_t { kPlateListSpots = 1, kPlateListModel = 2, kPlateListStore = 4 };
void buildPlateList(uint32_t what, ColourTable* table, uint32_t outputModel, Handle* list);
// A job's plate table on its device: buildPlateList's spot records (flag bit 0) and model
// records (bit 1) for the job's colour space (its code; 0 none).
void psColourPlates(uint32_t flags, ColourTable* table, uint32_t colourSpace, OutputDeviceRecord* device);
// A colour's plate screen from its halftone (the colour dialog's): the process plate whose
// screen it follows (the halftone's kinds 1 to 4: cyan, magenta, yellow, black) with the
// halftone's frequency, angle and spot function and their kinds; black's alone for any
// other kind, a colour of several inks or none.
PlateScreen colourScreenRecord(ColourTable* table, int16_t colourId);
// Whether the colour prints on a plate of its own (a spot colour that is its own plate).
bool printsOnOwnPlate(ColourTable* table, int16_t colourId);
// The number of spot plates in the device's list (its count held to the handle's records).
int32_t spotPlateCount(const OutputDeviceRecord* device);
class OutputJob;
// The plates a separated job prints: the process plates and then the spot plates whose
// screens are not marked left out and which print without a colour check (outputFlags bit
// 15 or extraFlags bit 18; spot plates only the latter) or whose colour the job accepts
// (acceptsPlate: the document's plate list). Spot plates are not counted at all under
// outputFlags bit 15, which prints them on the process plates.
int32_t countPrintingPlates(OutputJob& job);
// Each plate of the walk of every plate whose screen is found, in order, with its kind and
// whether its screen marks it left out; under outputFlags bit 15 the process plates alone.
void forEachPrintingPlate(OutputDeviceRecord* device, PrintSettings* settings,
                          const std::function<void(int32_t plate, int16_t kind, bool excluded)>& fn);
// The plates a separated job prints, in order, as colour ids (5, 6, 7, 1, then spot
// colours): those of the walk of every plate whose screens print, each when the document
// lists it (listed) or the settings print every plate (extraFlags bit 18); under
// outputFlags bit 15 the process plates all and no spot plate.
std::vector<int16_t> printingPlates(OutputDeviceRecord* device, PrintSettings* settings,
                                    const std::function<bool(int16_t)>& listed);
// The plates a separated print job writes each sheet on: every process plate, and the spot
// plates a colour of the pages marks in the usage table.
std::vector<int16_t> separatedPlates(OutputDeviceRecord* device, PrintSettings* settings, ColourUsageTable used);
// Whether the colour is an ink (property 107) of the six-colour model: its own value names
// that model, the plate it prints on.
bool isHexachromeColour(ColourTable* table, int16_t colourId);
// Whether the colour is one of the four process plates' (5, 6, 7, 1).
bool isProcessPlateColour(int16_t colour);
// A plate's kind: 5, 6, 7 for process plates 0 to 2, 1 for black, a spot plate's colour id.
int32_t plateKind(int32_t plate, const PlateScreen& screen);
