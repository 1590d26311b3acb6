// The halftone screen of a page or of a plate as the page set-up writes it: the frequency,
// angle and spot function of the screens in force (from the 'FREQ' screen records that
// match the job's resolution and frequency, else from the set-up's plate screens), and the
// transfer curve that add-on modules may supply for it.
#pragma once

#include <cstdint>
#include <functional>

#include "output/print_settings.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

// One 'FREQ' screen record: the process screens for an output resolution and a range of
// frequencies (cyan, magenta, yellow, black).
#define FREQUENCY_SCREEN_FIELDS(FIELD)          \
    FIELD(resolution, 0, int16_t, swap)         \
    FIELD(reserved, 2, uint8_t[2], keep)        \
    FIELD(lowestFrequency, 4, Fixed, swap)      \
    FIELD(highestFrequency, 8, Fixed, swap)     \
    FIELD(frequencies, 12, Fixed[4], swap)      \
    FIELD(angles, 28, Fixed[4], swap)           \
    FIELD(spotFunctions, 44, int16_t[4], swap)
GALLEY_RECORD(FrequencyScreen, 52, FREQUENCY_SCREEN_FIELDS)
constexpr FourCharCode kFrequencyScreenType = fourCC("FREQ");

// A screen record's kinds and its spot-function codes: kind 1 is the device's default,
// 2 a given value; code 1 the default function, 2 to 7 the functions of spotFunctionNumber.
constexpr uint8_t kScreenKindDefault = 1, kScreenKindGiven = 2;
constexpr uint8_t kSpotCodeDefault = 1;
// The spot-function number a code writes, and the code of a 'FREQ' record's number.
int32_t spotFunctionNumber(uint8_t code);
uint8_t spotCodeOfFrequencyNumber(int32_t number);

// What the page's screen depends on beside the current output set-up.
struct ScreenModes {
    uint32_t outputOptions = 0;  // bit 0: four process screens in composite output
    uint32_t printFlags = 0;     // bit 1: separations
    int16_t plate = -1;          // the plate in output (its colour id) during separations
    uint32_t colourSpace = 0;    // the job's output colour space (0: the current one)
};

// Writes the page's or plate's screen and then its transfer curve; answers the frequency
// in force (the set-up's output frequency). Nothing without a current set-up with settings.
Fixed psScreenSetup(const ScreenModes& modes);
// The screens of every plate as one halftone (composite output whose inks the device
// separates), for the page set-up: the process plates' screens of the separations' set in
// CMYK output, then, unless spots print as process (printFlags bit 15), those of the plate
// table's spot plates whose colour the sheet uses (sheetUses) and, in the six-colour model,
// its inks; each by the colour's name. Nothing without a current set-up with settings.
void psWritePlateScreens(const ScreenModes& modes, const std::function<bool(int16_t)>& sheetUses);
// The spot-function number of a plate screen's kind byte, then the procedure that takes
// the plate's entry (801/112).
void writeSpotFunctionKind(uint8_t kind);
// The page set-up's screens: with outputOptions bit 15 the plate screens around the page's
// own screen (which becomes their default), else the page's screen (psScreenSetup). The
// plate screens are plateScreens' when given (a sheet's own), else psWritePlateScreens'.
void psPageScreens(const ScreenModes& modes, const std::function<bool(int16_t)>& sheetUses,
                   const std::function<void()>& plateScreens = {});
// The frequency, angle and spot function of one record; allGiven drops the marks that say
// which part is given, as no part is the default.
void psWriteScreenRecord(const PlateScreen& screen, bool allGiven);
// Asks the modules for a transfer curve of the screen (hooks 70 and 71) and writes it.
void psTransferFunction(const PlateScreen& screen, bool pageLevel, const ScreenModes& modes);

// The transfer-curve request of hooks 70 and 71.
#pragma pack(push, 1)
struct TransferCurveRequest {
    uint32_t words[2];
    uint8_t supplies;      // a module supplies a curve
    uint8_t applies;       // the curve applies
    uint8_t separations;
    uint8_t pageLevel;
    uint32_t curve;        // Handle of a TransferCurveRecord, filled on hook 71
    int32_t plate;
    Fixed frequency;
    int16_t spotFunction;
    uint8_t spare[2];
};
#pragma pack(pop)
static_assert(sizeof(TransferCurveRequest) == 28);
static_assert(offsetof(TransferCurveRequest, curve) == 12);
static_assert(offsetof(TransferCurveRequest, spotFunction) == 24);

// A module's curves: the low frequency (quarter lines per inch) and its nine points, the
// high frequency and its nine points, and the single curve of spot function 4.
#pragma pack(push, 1)
struct TransferCurveRecord {
    uint16_t lowFrequency;
    uint16_t curveA[9];
    uint16_t highFrequency;
    uint16_t curveB[9];
    uint16_t single[9];
};
#pragma pack(pop)
static_assert(sizeof(TransferCurveRecord) == 58);
constexpr int32_t kTransferCurveBytes = 60;
constexpr int16_t kHookTransferAsk = 70, kHookTransferCurve = 71;
// The nine points of the curve that changes nothing: the densities of 10 % to 90 % dots.
extern const uint16_t kDefaultTransferCurve[9];
// A curve point (a density in 16.16, doubled) as the dot area it gives, 0 to 0xFFFF.
uint32_t transferPointArea(uint16_t point);
