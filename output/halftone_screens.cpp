#include "output/halftone_screens.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "colour/colour_model.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "output/job_plates.h"
#include "output/plate_screens.h"
#include "output/printer_data.h"
#include "output/ps_stream.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

constexpr Fixed kDefaultFrequency = 60 << 16;
constexpr int16_t kScreenMarkPart = 801, kScreenGiven = 82, kScreenDefault = 83;
constexpr int16_t kScreenOne = 27, kScreenFour = 81;
constexpr int16_t kSpotFunctionMark = 48, kTransferCurve = 83, kTransferDefault = 115;
constexpr uint32_t kSeparations = 0x2, kFourScreens = 0x1;
// outputOptions bit 15: the page set-up writes every plate's screen; printFlags bit 15:
// spots print as process colours (no spot plate of their own).
constexpr uint32_t kPlateScreenTable = 0x8000, kSpotsAsProcess = 0x8000;
constexpr int16_t kPlateScreenEntry = 112, kPlateScreensEnd = 115, kPlateScreensBegin = 116, kProcedureOpen = 2;
constexpr int32_t kSpotFunctionSingle = 4;
// The process plates by colour id, in plate order: cyan, magenta, yellow, black.
constexpr int16_t kProcessIds[kProcessPlates] = {5, 6, 7, 1};

void ls(int16_t list, int16_t index, uint32_t flags) { psWriteListString(list, index, flags); }

bool isDefault(const PlateScreen& s, int part) {
    return part == 0 ? s.frequencyMode == kScreenKindDefault
           : part == 1 ? s.angleMode == kScreenKindDefault
                       : s.screenFunction == kSpotCodeDefault;
}
bool allDefault(const PlateScreen& s) { return isDefault(s, 0) && isDefault(s, 1) && isDefault(s, 2); }
bool noneDefault(const PlateScreen& s) { return !isDefault(s, 0) && !isDefault(s, 1) && !isDefault(s, 2); }

int32_t processIndexOf(int16_t plate) {
    for (int32_t i = 0; i < kProcessPlates; ++i)
        if (kProcessIds[i] == plate) return i;
    return -1;
}

// The plate's index among the set-up's plates: a process plate by its colour, a spot plate
// by its record in the spot list; -1 when the list holds no record of the colour.
int32_t plateIndexOf(const OutputSetup& setup, int16_t plate) {
    const int32_t process = processIndexOf(plate);
    if (process >= 0) return process;
    const int32_t count = plateTableRecords(setup.spotScreens);
    for (int32_t i = 0; i < count; ++i) {
        PlateScreen r;
        std::memcpy(&r, *setup.spotScreens + kSpotScreenListHeader + size_t(i) * sizeof r, sizeof r);
        if (r.screenId == plate) return kFirstSpotPlate + i;
    }
    return -1;
}

// The 'FREQ' record of the job's resolution whose range holds its frequency: the first one.
bool frequencyScreenOf(const PrintSettings& settings, FrequencyScreen* out) {
    int16_t id = 0;
    if (const Handle prefs = appPreferences(); prefs && HandleSize(prefs) >= int32_t(sizeof id))
        std::memcpy(&id, *prefs, sizeof id);
    const Handle resource = ResourceGet(kFrequencyScreenType, id);
    if (!resource) return false;
    const int32_t count = HandleSize(resource) / int32_t(sizeof(FrequencyScreen));
    for (int32_t i = 0; i < count; ++i) {
        FrequencyScreen r;
        std::memcpy(&r, *resource + size_t(i) * sizeof r, sizeof r);
        const Fixed f = settings.halftoneFrequency;
        if (r.resolution == settings.resolution && r.lowestFrequency <= f && f <= r.highestFrequency) {
            *out = r;
            return true;
        }
    }
    return false;
}

PlateScreen recordOfFrequencyScreen(const FrequencyScreen& f, int32_t process) {
    PlateScreen r{};
    r.frequencyMode = r.angleMode = kScreenKindGiven;
    r.frequency = f.frequencies[process];
    r.angle = f.angles[process];
    const int16_t number = f.spotFunctions[process];
    r.screenFunction = spotCodeOfFrequencyNumber(number);
    r.plateIndex = uint8_t(process);
    return r;
}

void writeScreens(const PlateScreen* screens, int32_t count, const ScreenModes& modes) {
    bool anyGiven = false, allGiven = true;
    for (int32_t i = 0; i < count; ++i) {
        anyGiven = anyGiven || !allDefault(screens[i]);
        allGiven = allGiven && noneDefault(screens[i]);
    }
    if (!anyGiven) return;
    if (count == 1) {
        const bool separations = modes.printFlags & kSeparations;
        psWriteInteger(separations ? modes.plate : -1);
        ls(kScreenMarkPart, kScreenDefault, kPsSpaceAfter);
    }
    for (int32_t i = 0; i < count; ++i) psWriteScreenRecord(screens[i], allGiven);
    ls(kScreenMarkPart, allGiven ? kScreenGiven : kScreenDefault, kPsSpaceAfter);
    ls(kScreenMarkPart, count == 1 ? kScreenOne : kScreenFour, kPsLineEndAfter);
}

// The nine points of a curve as the transfer that gives them: each point is the dot area
// the press makes of 10 % to 90 %, so the transfer sends, for each tenth, the input whose
// printed area is that tenth (the measured curve inverted, between 0 and 1 at the ends).
void resampleAtTenths(const uint16_t points[9], double out[9]) {
    double x[11], y[11];
    x[0] = y[0] = 0;
    x[10] = y[10] = 1;
    for (int i = 1; i <= 9; ++i) {
        x[i] = i / 10.0;
        y[i] = std::max(y[i - 1], transferPointArea(points[i - 1]) / 65535.0);
    }
    for (int t = 1; t <= 9; ++t) {
        const double want = t / 10.0;
        int i = 1;
        while (i < 10 && y[i] < want) ++i;
        const double span = y[i] - y[i - 1];
        out[t - 1] = span > 0 ? x[i - 1] + (want - y[i - 1]) / span * (x[i] - x[i - 1]) : x[i];
    }
}

bool curveIs(const uint16_t points[9], const uint16_t want[9]) { return std::equal(points, points + 9, want); }
bool curveZero(const uint16_t points[9]) {
    return std::all_of(points, points + 9, [](uint16_t v) { return v == 0; });
}

}  // namespace

const uint16_t kDefaultTransferCurve[9] = {1499, 3176, 5076, 7270, 9864, 13040, 17134, 22904, 32768};

// A point is a density in 16.16, doubled (32768 is a density of 1.0); the dot area it gives
// is 1 - C1 x C2^(-2v / C1) with C1 = 1 and C2 = 10, the area of a dot from its density, so
// that the default curve's points are exactly the areas of 10 % to 90 %.
uint32_t transferPointArea(uint16_t point) {
    const double density = 2.0 * point / 65536.0;
    const double area = 1.0 - std::pow(10.0, -density);
    return uint32_t(std::clamp(std::lround(area * 65535.0), 0L, 0xFFFFL));
}

int32_t spotFunctionNumber(uint8_t code) {
    if (code >= 2 && code <= 5) return code - 2;
    if (code == 6) return 8;
    if (code == 7) return 4;
    return 0;
}

uint8_t spotCodeOfFrequencyNumber(int32_t number) {
    if (number >= 0 && number <= 3) return uint8_t(number + 2);
    if (number == 8) return 6;
    return 2;
}

void psWriteScreenRecord(const PlateScreen& screen, bool allGiven) {
    const auto value = [&](uint8_t kind, Fixed v) {
        if (kind == kScreenKindDefault) {
            psWriteInteger(0);
            ls(kScreenMarkPart, kScreenDefault, kPsSpaceAfter);
            return;
        }
        psWriteNumber(v, 4);
        if (!allGiven) ls(kScreenMarkPart, kScreenGiven, kPsSpaceAfter);
    };
    value(screen.frequencyMode, screen.frequency);
    value(screen.angleMode, screen.angle);
    if (screen.screenFunction == kSpotCodeDefault) {
        psWriteInteger(0);
        ls(kScreenMarkPart, kScreenDefault, kPsSpaceAfter);
        return;
    }
    ls(kPsPieces, kSpotFunctionMark, 0);
    psWriteInteger(spotFunctionNumber(screen.screenFunction));
    if (!allGiven) ls(kScreenMarkPart, kScreenGiven, kPsSpaceAfter);
}

constexpr int32_t kProcessNameQuery = 0, kSpotNameQuery = 2;

bool isProcessOrRegistrationColour(int16_t colourId) { return colourId == 1 || (colourId >= 5 && colourId <= 8); }

void psWritePlateScreens(const ScreenModes& modes, const std::function<bool(int16_t)>& sheetUses) {
    OutputSetup* setup = currentOutputSetup();
    if (!setup || !setup->printSettings) return;
    // The job's own output space decides, where the current one is the display's.
    ColourSpaceModel space;
    const uint32_t model = modes.colourSpace && colourSpaceModel(modes.colourSpace, &space) == 0
                               ? space.model
                               : currentColourSpaceModel();
    PlateScreens screens;
    // One plate's entry: its colour's name, the screen's frequency and angle and its spot
    // function's number. A spot plate's name is the one its separation goes by (query 2:
    // an ink colour's ink rather than its own name).
    const auto write = [&](int32_t plate, int16_t colour, int32_t nameQuery) {
        PlateScreen r{};
        if (screens.getPlateScreen(plate, true, &r) < 0) return;
        char name[256] = {};
        getColourName(nullptr, colour, nameQuery, name);
        if (!name[0]) return;
        const std::string text = escapePsString(name, true) + " ";
        psWriteRawBytes(text.data(), int32_t(text.size()));
        psWriteNumber(r.frequency > 0 ? r.frequency : kDefaultFrequency, 4);
        psWriteNumber(r.angle, 4);
        writeSpotFunctionKind(r.screenFunction);
    };
    if (model == kCmykModel)
        for (int32_t i = 0; i < kProcessPlates; ++i) write(i, kProcessIds[i], kProcessNameQuery);
    if (modes.printFlags & kSpotsAsProcess) return;
    const int32_t records = plateTableRecords(setup->spotScreens);
    const int32_t modelInks = modelInkRecords(setup->spotScreens);
    for (int32_t i = 0; i < records; ++i) {
        PlateScreen r;
        std::memcpy(&r, *setup->spotScreens + kSpotScreenListHeader + size_t(i) * sizeof r, sizeof r);
        if (isProcessOrRegistrationColour(r.screenId)) continue;
        if ((sheetUses && sheetUses(r.screenId)) || (model == kSixColourModel && i < modelInks))
            write(kFirstSpotPlate + i, r.screenId, kSpotNameQuery);
    }
}

void writeSpotFunctionKind(uint8_t kind) {
    psWriteInteger(spotFunctionNumber(kind));
    ls(kScreenMarkPart, kPlateScreenEntry, kPsLineEndAfter);
}

void psPageScreens(const ScreenModes& modes, const std::function<bool(int16_t)>& sheetUses,
                   const std::function<void()>& plateScreens) {
    if (!(modes.outputOptions & kPlateScreenTable)) {
        psScreenSetup(modes);
        return;
    }
    ls(kScreenMarkPart, kPlateScreensBegin, kPsLineEndAfter);
    if (plateScreens) plateScreens();
    else psWritePlateScreens(modes, sheetUses);
    // The page's own screen, in a procedure that the table's end runs for its default.
    ls(kPsOperators, kProcedureOpen, kPsLineEndAfter);
    psScreenSetup(modes);
    ls(kScreenMarkPart, kPlateScreensEnd, kPsLineEndAfter);
}

void psTransferFunction(const PlateScreen& screen, bool pageLevel, const ScreenModes& modes) {
    const bool defaultFrequency = screen.frequencyMode == kScreenKindDefault;
    if (!pageLevel && defaultFrequency) return;
    if (countHookHandlers(kHookTransferAsk) == 0) return;
    TransferCurveRequest request{};
    request.separations = (modes.printFlags & kSeparations) ? 1 : 0;
    request.pageLevel = pageLevel ? 1 : 0;
    request.plate = (modes.printFlags & kSeparations) ? modes.plate : 0;
    request.frequency = defaultFrequency ? kDefaultFrequency : screen.frequency;
    const int32_t spot = spotFunctionNumber(screen.screenFunction);
    request.spotFunction = int16_t(spot);
    callHookHandlers(kHookAllModules, kHookTransferAsk, &request, 0, nullptr);
    if (!request.supplies || !request.applies) return;
    Handle curve = HandleNewClear(kTransferCurveBytes);
    if (!curve) return;
    request.curve = curve.ref();
    callHookHandlers(kHookAllModules, kHookTransferCurve, &request, 0, nullptr);
    TransferCurveRecord r;
    std::memcpy(&r, *curve, sizeof r);
    HandleDisposeClear(&curve);

    const bool single = spot == kSpotFunctionSingle;
    const bool isDefaultCurve = single ? curveIs(r.single, kDefaultTransferCurve)
                                       : curveIs(r.curveA, kDefaultTransferCurve) && curveIs(r.curveB, kDefaultTransferCurve);
    const bool zero = single ? curveZero(r.single) : curveZero(r.curveA) && curveZero(r.curveB);
    if (isDefaultCurve || zero) {
        if (pageLevel || single) ls(kPsPieces, kTransferDefault, kPsLineEndAfter);
        return;
    }
    double a[9], b[9];
    resampleAtTenths(single ? r.single : r.curveA, a);
    resampleAtTenths(single ? r.single : r.curveB, b);
    // Between the curves by the screen's frequency: all A at A's frequency or below, all B
    // at B's or above (frequencies in quarter lines per inch; none between equal ends).
    double w = 0;
    const double low = r.lowFrequency / 4.0, high = r.highFrequency / 4.0;
    if (!single && high > low) w = std::clamp((request.frequency / 65536.0 - low) / (high - low), 0.0, 1.0);
    psWriteInteger(0);
    for (int i = 0; i < 9; ++i) {
        const double v = b[i] * w + a[i] * (1 - w);
        psWriteNumber(Fixed(std::lround(std::clamp(v, 0.0, 1.0) * 65536.0)), 3);
    }
    ls(kPsPieces, kTransferCurve, kPsLineEndAfter);
}

Fixed psScreenSetup(const ScreenModes& modes) {
    OutputSetup* setup = currentOutputSetup();
    if (!setup || !setup->printSettings) return 0;
    const PrintSettings& settings = *setup->printSettings;
    const Fixed frequency = settings.halftoneFrequency;
    const uint32_t screening = (settings.outputFlags & kOutputHalftoneMask) >> kOutputHalftoneShift;
    if (screening == kHalftoneNamedScreen) {
        const char* name = settings.screenName;
        findOptionByName(setup->printerData, std::string_view(name, strnlen(name, sizeof settings.screenName)));
        return frequency;
    }
    if (screening != kHalftonePlateScreens) return frequency;

    const bool separations = modes.printFlags & kSeparations;
    const bool four = !separations && (modes.outputOptions & kFourScreens);
    PlateScreen screens[kProcessPlates] = {};
    FrequencyScreen f;
    PlateScreens plates;
    if (frequencyScreenOf(settings, &f)) {
        int32_t process = kProcessPlates - 1;
        if (separations) {
            process = processIndexOf(modes.plate);
            PlateScreen own;
            const int32_t index = process < 0 ? plateIndexOf(*setup, modes.plate) : -1;
            if (process < 0)
                process = index >= 0 && plates.getPlateScreen(index, true, &own) >= 0 ? own.plateIndex : kProcessPlates - 1;
        }
        if (four)
            for (int32_t i = 0; i < kProcessPlates; ++i) screens[i] = recordOfFrequencyScreen(f, i);
        else
            screens[0] = recordOfFrequencyScreen(f, std::clamp(process, 0, kProcessPlates - 1));
    } else if (four) {
        const bool second = walkReadsSecondSet(kPlateWalkProcess, settings);
        for (int32_t i = 0; i < kProcessPlates; ++i) plates.getPlateScreen(i, second, &screens[i]);
    } else {
        int32_t index = kProcessPlates - 1;
        bool second = walkReadsSecondSet(kPlateWalkProcess, settings);
        if (separations) {
            index = plateIndexOf(*setup, modes.plate);
            second = true;
        }
        if (index < 0 || plates.getPlateScreen(index, second, &screens[0]) < 0) return frequency;
    }
    const int32_t count = four ? kProcessPlates : 1;
    writeScreens(screens, count, modes);
    // The transfer curve follows the last screen that gives a frequency and a function.
    PlateScreen last = screens[0];
    for (int32_t i = 0; i < count; ++i)
        if (!isDefault(screens[i], 0) && !isDefault(screens[i], 2)) last = screens[i];
    psTransferFunction(last, true, modes);
    return frequency;
}
