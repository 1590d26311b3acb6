/*
 * Turns the selected printer description into the output device record that the rest of printing
 * reads: paper sizes, resolutions, default screen frequency and state flags. Loading first empties
 * the record, then selects the description by name and copies its paper, device and screen
 * sections across, narrowing fixed-point lengths to 16-bit points. The list of screen names relies
 * on that load, since it needs the record's flag and reads the description selected at that
 * moment. The page fit test works from a filled record too, but leaves the arithmetic of margins
 * to the sheet placement code.
 */
#include "output/device_description.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "output/ppd/description_folder.h"
#include "output/ppd/description_printer_data.h"
#include "output/ppd/printer_description.h"
#include "output/ppd/printer_description_table.h"
#include "output/plate_screens.h"
#include "output/print_settings.h"
#include "output/printer_data.h"
#include "output/sheet_placement.h"

namespace {

constexpr Fixed kDefaultFrequency = 60 << 16;

// Adds half a point before the shift, so halves go up: 612.5 gives 613 and -0.5 gives 0. The sum
// is 64-bit because a value near the top of Fixed would overflow 32 bits.
int64_t roundedPoints(Fixed value) { return (int64_t{value} + 0x8000) >> 16; }

bool fitsShort(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// A limit held at the largest length the record can say.
int16_t wholePointsLimit(Fixed value) {
    return static_cast<int16_t>(std::clamp<int64_t>(roundedPoints(value), INT16_MIN, INT16_MAX));
}

// Disposes of the handles the record holds before resetting the rest, so the record must be
// initialised before its first load; stray handle values would be disposed of as well.
void clearDevice(OutputDeviceRecord* device) {
    HandleDisposeClear(&device->paperSizes);
    HandleDisposeClear(&device->resolutions);
    std::memset(device->flags, 0, sizeof device->flags);
    device->stateFlags = 0;
    device->maxPaperLength = 0;
    device->paper = device->imageable = IntRect{};
    device->defaultResolution = 0;
    device->defaultFrequency = 0;
}

// A page size's sheet and its imageable area in the sheet's top-down frame; the
// description gives the area from the lower-left corner. A size whose sheet or area the
// record's 16-bit points cannot hold is not offered.
std::optional<DevicePaperSize> paperSizeOf(const DescriptionPaperSize& size) {
    DevicePaperSize out{};
    const int64_t w = roundedPoints(size.width), h = roundedPoints(size.height);
    if (!fitsShort(w) || !fitsShort(h)) return std::nullopt;
    out.paper = IntRect{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
    const FixedRect& a = size.imageableArea;  // top = lower-left y, left = lower-left x
    // An empty or inverted area counts as not given, and the whole sheet is then taken as
    // imageable.
    if (a.right > a.left && a.bottom > a.top) {
        // Flips the vertical axis: on a sheet 792 high, an area from 36 to 774 above the lower
        // edge gets top 792 - 774 = 18 and bottom 792 - 36 = 756.
        const int64_t left = roundedPoints(a.left), top = h - roundedPoints(a.bottom);
        const int64_t right = roundedPoints(a.right), bottom = h - roundedPoints(a.top);
        if (!fitsShort(left) || !fitsShort(top) || !fitsShort(right) || !fitsShort(bottom)) return std::nullopt;
        out.imageable = IntRect{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                                static_cast<int16_t>(bottom)};
    } else {
        out.imageable = out.paper;
    }
    const PpdText& name = size.translation ? size.translation : size.name;
    if (name) {
        // A long name is cut one byte short of the field; the zeroed record supplies the
        // terminator.
        const size_t n = std::min(name->size(), sizeof out.name - 1);
        std::memcpy(out.name, name->data(), n);
    }
    return out;
}

}  // namespace

void prepareResolutionList(OutputDeviceRecord* device) {
    if (!device || !device->resolutions) return;
    const int32_t n = HandleSize(device->resolutions) / static_cast<int32_t>(sizeof(DeviceResolution));
    std::vector<DeviceResolution> records(static_cast<size_t>(n));
    std::memcpy(records.data(), *device->resolutions, records.size() * sizeof(DeviceResolution));
    // Resolutions are compared unsigned because large ones are stored negative: 40000 is held as
    // -25536 and must still sort after 2400. The stable sort keeps equal resolutions in the
    // description's order.
    std::stable_sort(records.begin(), records.end(), [](const DeviceResolution& a, const DeviceResolution& b) {
        return static_cast<uint16_t>(a.resolution) < static_cast<uint16_t>(b.resolution);
    });
    std::memcpy(*device->resolutions, records.data(), records.size() * sizeof(DeviceResolution));
}

bool loadDeviceDescription(const char* name, OutputDeviceRecord* device) {
    if (!device) return false;
    // Emptied before any check, so a null or unknown name leaves a blank record and not the
    // previous printer's data.
    clearDevice(device);
    if (!name) return false;
    if (!selectPrinterDescription(name)) {
        // The description's file may have gone since start-up wrote the built-in files:
        // write them again and try once more.
        writeBuiltinPpdFiles(nullptr, false);
        if (!selectPrinterDescription(name)) return false;
    }
    const PrinterDescription* d = currentPrinterDescription();
    if (!d) return false;
    device->flags[0] = kDevicePapersFromDescription;
    std::vector<DevicePaperSize> sizes;
    bool custom = false;
    if (d->paper) {
        for (const DescriptionPaperSize& size : d->paper->pageSizes.entries)
            if (auto paper = paperSizeOf(size)) sizes.push_back(*paper);
        custom = d->paper->customPageSizeCode.has_value();
        device->maxPaperLength = wholePointsLimit(d->paper->maxMediaHeight);
    }
    if (custom) device->stateFlags |= kDeviceCustomPaper;
    // Sizes dropped as too large for the record do not count here; a custom size alone is still a
    // choice.
    if (sizes.empty() && !custom) device->stateFlags |= kDeviceNoPaperChoice;
    if (d->device) {
        const int16_t level = d->device->languageLevel;
        if (level != 1) device->stateFlags |= kDeviceLevelAbove1;
        if (level == 3) device->stateFlags |= kDeviceLevel3;
        if (level == 2) device->stateFlags |= kDeviceLevel2;
    }
    if (!sizes.empty()) {
        device->paperSizes = HandleNewClear(static_cast<int32_t>(sizes.size() * sizeof(DevicePaperSize)));
        if (device->paperSizes) std::memcpy(*device->paperSizes, sizes.data(), sizes.size() * sizeof(DevicePaperSize));
    }
    // Fallbacks for a description without screen data. Below, a positive frequency from the
    // description replaces this one, and a non-zero preset frequency replaces both.
    device->defaultFrequency = kDefaultFrequency;
    device->defaultResolution = 300;
    if (d->screen) {
        if (d->screen->screenFrequency > 0) device->defaultFrequency = d->screen->screenFrequency;
        // Must be set before the preset lookup, which searches at this resolution.
        device->defaultResolution = static_cast<int16_t>(defaultResolutionOf(d->screen->resolutions));
        // The first separation screen set at the default resolution gives the default
        // frequency, so that a job at it takes that set's plate screens.
        if (const Fixed f = presetFrequencyAt(currentPrinterData(), device->defaultResolution))
            device->defaultFrequency = f;
        std::vector<DeviceResolution> records;
        for (const DescriptionOption& option : d->screen->resolutions.entries) {
            if (!option.name) continue;
            DeviceResolution r{};
            r.resolution = static_cast<int16_t>(resolutionOfOptionName(*option.name));
            // The default frequency is final by now, so the listed resolutions all carry the same
            // one.
            r.frequency = device->defaultFrequency;
            records.push_back(r);
        }
        if (!records.empty()) {
            device->resolutions = HandleNewClear(static_cast<int32_t>(records.size() * sizeof(DeviceResolution)));
            if (device->resolutions)
                std::memcpy(*device->resolutions, records.data(), records.size() * sizeof(DeviceResolution));
            prepareResolutionList(device);
        }
    }
    return true;
}

Handle listScreenNames(const OutputDeviceRecord* device) {
    // The names come from the loaded description's printer data, the store a job's named
    // screen is written from, so that every name listed is one the job can write.
    if (!device || !(device->flags[0] & kDevicePapersFromDescription) || !currentPrinterDescription()) return nullptr;
    return collectOptionNames(currentPrinterData());
}

PageFit pageFitsPaper(const PrintSettings& settings, const OutputDeviceRecord& device, const SheetDocument& document) {
    PrintSettings uncentred = settings;
    // Clears the page position bits in a copy, so the fit is judged without them and the caller's
    // settings stay unchanged.
    uncentred.extraFlags &= ~kExtraPagePositionMask;
    PlacementInputs in;
    in.settings = &uncentred;
    in.device = sheetDeviceOf(&device);
    in.document = document;
    PageFit fit;
    Handle h = HandleNewClear(kSheetPlacementSize);
    if (!h) return fit;
    Fixed bleed[4] = {};
    if (computeSheetPlacement(h, bleed, in, PlacementForm::preview) == noErr) {
        SheetPlacement p;
        std::memcpy(&p, *h, kSheetPlacementSize);
        // The room left between the margins, in 16.16 points: a 612-point sheet with 18-point
        // margins leaves 576, so a page 576 wide fits and one of 577 does not. The page rectangle
        // is in whole points, hence the shift below.
        const int64_t across = int64_t{p.paperWidth} - p.leftMargin - p.rightMargin;
        const int64_t down = int64_t{p.paperHeight} - p.topMargin - p.bottomMargin;
        fit.across = (int64_t{p.pageRect.right - p.pageRect.left} << 16) <= across;
        fit.down = (int64_t{p.pageRect.bottom - p.pageRect.top} << 16) <= down;
    }
    HandleDispose(h);
    // If the allocation or the placement fails, this is still the default PageFit.
    return fit;
}
