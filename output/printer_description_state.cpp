#include "output/printer_description_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "colour/colour_space_stack.h"
#include "colour/output_colours.h"
#include "output/device_description.h"
#include "output/ppd/printer_description_table.h"
#include "output/printer_data.h"
#include "output/ps_stream.h"
#include "output/sheet_placement.h"
#include "toolbox/crc32.h"
#include "toolbox/resources.h"

namespace {

// The page-size request's texts: its opening (list 801 and 802) and its end.
constexpr int16_t kPageDeviceOpen = 62, kPageDeviceProc = 2, kPageDeviceEnd = 57;
constexpr int32_t kInsertionPoints = 8;

std::string nameOf(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

void copyName(char* buffer, const std::string& name) {
    const size_t n = std::min(name.size(), size_t(kPrinterDescriptionNameSize - 1));
    std::memset(buffer, 0, kPrinterDescriptionNameSize);
    std::memcpy(buffer, name.data(), n);
}

// The sizes the device offers, which the settings' paper size index counts.
int32_t devicePaperCount(const OutputDeviceRecord& device) {
    return device.paperSizes ? HandleSize(device.paperSizes) / int32_t(sizeof(DevicePaperSize)) : 0;
}

int32_t pageSizeCount(Handle store) {
    PrinterRecordB b;
    return readPrinterRecordAt(store, printerSelector(kPrinterRecordB), &b) ? int32_t(b.pageSizeCount) : 0;
}

bool readPageSize(Handle store, int32_t index, PageSizeRecord* out) {
    if (index < 1 || index > 0xFFFF) return false;
    return readPrinterRecordAt(store, printerSelector(kPrinterPageSizeChain, uint16_t(index - 1)), out);
}

void fillAnswer(Handle store, const PageSizeRecord& r, PageSizeAnswer* out) {
    if (!out) return;
    out->paper[0] = r.left, out->paper[1] = r.top, out->paper[2] = r.right, out->paper[3] = r.bottom;
    out->imageable[0] = r.imageableWidth, out->imageable[1] = r.imageableHeight;
    out->name = printerDataText(store, r.labelText);
}

// The custom page size is what prints: allowed, and no listed size chosen.
bool customSizeChosen(const OutputDeviceRecord& device, const PrintSettings& settings) {
    return (device.stateFlags & kDeviceCustomPaper) && settings.paperSizeId == 0;
}

}  // namespace

bool preparePrinterDescription(char* name, PrintSettings& settings, OutputDeviceRecord& device) {
    std::string wanted = name ? nameOf(name, kPrinterDescriptionNameSize) : std::string();
    if (wanted.empty()) wanted = nameOf(settings.printerDescriptionName, sizeof settings.printerDescriptionName);
    std::string loaded;
    bool found = !wanted.empty() && loadDeviceDescription(wanted.c_str(), &device);
    if (!found) {
        char builtin[256] = {};
        LoadIndexedCString(builtin, kBuiltinDescriptionNames, 1);
        found = builtin[0] && loadDeviceDescription(builtin, &device);
    }
    // The name of what loaded, which may be a built-in that stood in for the one asked.
    if (const PrinterDescriptionRecord* record = found ? currentDescriptionRecord() : nullptr)
        loaded = nameOf(record->displayName, sizeof record->displayName);
    if (name) copyName(name, loaded);
    const int32_t count = found ? devicePaperCount(device) : 0;
    const bool custom = device.stateFlags & kDeviceCustomPaper;
    if (settings.paperSizeId <= 0 || settings.paperSizeId > count)
        settings.paperSizeId = int16_t(count > 0 && !custom ? 1 : 0);
    if (count == 0 && !custom) device.stateFlags |= kDeviceNoPaperChoice;
    else device.stateFlags &= ~kDeviceNoPaperChoice;
    if ((device.stateFlags & kDeviceNoPaperChoice) || !custom || settings.paperSizeId != 0) {
        settings.extraFlags |= kExtraAutomaticPaperLength;
        settings.customPaperLength = 0;
    }
    return found;
}

bool loadDescriptionInto(const std::string& name, Handle* store) {
    if (!store || name.empty()) return false;
    *store = printerDataForName(name.c_str());
    return bool(*store);
}

bool describedPaperSize(const OutputDeviceRecord& device, const PrintSettings& settings, IntRect* paper) {
    IntRect imageable{};
    if (settings.paperSizeId <= 0) return false;
    return lookUpPaperSize(sheetDeviceOf(&device), settings.paperSizeId, paper, &imageable);
}

int32_t pageSizeRecord(Handle store, int32_t kind, int32_t index, const std::string& name, PageSizeAnswer* out) {
    const int32_t count = pageSizeCount(store);
    PageSizeRecord r;
    switch (kind) {
    case kPageSizeByIndex: {
        if (count <= 0) return 0;
        const int32_t at = std::clamp(index, 1, count);
        if (!readPageSize(store, at, &r)) return 0;
        fillAnswer(store, r, out);
        return at;
    }
    case kPageSizeFirst:
    case kPageSizeNext: {
        // In 64 bits, so that the largest index asks for nothing rather than overflow.
        const int64_t next = kind == kPageSizeFirst ? 1 : int64_t(index) + 1;
        if (next < 1 || next > count) return 0;
        const int32_t at = int32_t(next);
        if (!readPageSize(store, at, &r)) return 0;
        fillAnswer(store, r, out);
        return at;
    }
    case kPageSizeNamed: {
        // One walk along the chain, held to the count and to the store's records.
        PrinterRecordB b;
        if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordB), &b)) return 0;
        const int32_t limit = std::min<int32_t>(count, int32_t(std::min<uint32_t>(BlockStoreRecordCount(store), INT32_MAX)));
        int32_t at = 1;
        for (uint16_t id = b.firstPageSize; id && at <= limit && readPrinterRecord(store, id, &r); id = r.next, ++at)
            if (printerDataText(store, r.labelText) == name) {
                fillAnswer(store, r, out);
                return at;
            }
        return 0;
    }
    default:
        return 0;
    }
}

bool psWritePageDeviceBlock(Fixed paperWidth, Fixed paperHeight) {
    const OutputSetup* setup = currentOutputSetup();
    if (!setup || !setup->printerData || !setup->printSettings || !setup->device) return false;
    const OutputDeviceRecord& device = *setup->device;
    const PrintSettings& settings = *setup->printSettings;
    Handle store = setup->printerData;
    if (device.stateFlags & kDeviceNoPaperChoice) return false;
    const bool custom = customSizeChosen(device, settings);
    // The chosen size's record in the printer data, found by the name the device lists it
    // under.
    PageSizeRecord r;
    bool sized = false;
    if (!custom && settings.paperSizeId >= 1 && settings.paperSizeId <= devicePaperCount(device)) {
        DevicePaperSize size;
        std::memcpy(&size, *device.paperSizes + size_t(settings.paperSizeId - 1) * sizeof size, sizeof size);
        const int32_t at = pageSizeRecord(store, kPageSizeNamed, 0, nameOf(size.name, sizeof size.name), nullptr);
        sized = at > 0 && readPageSize(store, at, &r);
    }
    if (!custom && !sized) return false;
    // The code that asks for the size; one the writer would leave out (not self-contained)
    // asks for nothing, so the job's own page-size request stands in for the block.
    uint16_t code = 0;
    if (custom) {
        PrinterRecordB b;
        if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordB), &b) || !b.customPageSize) return false;
        code = b.customCodeText;
    } else {
        code = r.regionCodeText && !printerDataText(store, r.regionCodeText).empty() ? r.regionCodeText : r.sizeCodeText;
    }
    const std::string text = printerDataText(store, code);
    if (text.empty() || !printerCodeShape(text).selfContained) return false;
    psWriteListString(kPsProcedures, kPageDeviceOpen, 0);
    psWriteListString(kPsOperators, kPageDeviceProc, 0);
    if (custom) {
        // Custom paper whose settings leave its width or length to the job (automatic
        // length) is the job's paper, the one the job lays its pages out on: a zero length
        // is never asked of the device.
        const bool given = settings.customPaperWidth > 0 && settings.customPaperLength > 0;
        const Fixed w = given ? settings.customPaperWidth : paperWidth;
        const Fixed h = given ? settings.customPaperLength : paperHeight;
        const int64_t width = int64_t(w) + std::llabs(int64_t(settings.paperOffset));
        const int64_t height = int64_t(h) + int64_t(settings.pageGap);
        // A size that 16.16 cannot hold is written at the largest it can.
        auto fixed = [](int64_t v) { return Fixed(std::clamp<int64_t>(v, 0, INT32_MAX)); };
        psWriteCustomPageSize(store, kPsLineEndBefore | kPsLineEndAfter, fixed(width), fixed(height), 0, 0, 1);
    } else if (code == r.regionCodeText) {
        psWritePrinterDataText(store, code, 0);
    } else {
        psWritePrinterDataText(store, code, kPsLineEndBefore | kPsLineEndAfter);
    }
    psWriteListString(kPsProcedures, kPageDeviceEnd, kPsLineEndAfter);
    return true;
}

void psWriteInsertion(int32_t point) {
    const OutputSetup* setup = currentOutputSetup();
    if (!setup || !setup->printerData || point < 1 || point > kInsertionPoints) return;
    Handle store = setup->printerData;
    // The chain runs from the last option back: the last match met is the first.
    // One walk along the chain, never more steps than the store has records.
    const uint32_t limit = BlockStoreRecordCount(store);
    PrinterRecordC c;
    if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordC), &c)) return;
    uint16_t code = 0;
    PrinterOptionRecord r;
    uint32_t steps = 0;
    for (uint16_t id = c.lastOption; id && steps < limit && readPrinterRecord(store, id, &r); id = r.previous, ++steps)
        if (r.position == point && r.codeText) code = r.codeText;
    if (code) psWritePrinterDataText(store, code, kPsLineEndBefore | kPsLineEndAfter);
}

uint32_t handleCrc32(Handle handle) {
    if (!handle) return 0;
    const int32_t size = HandleSize(handle);
    return size > 0 ? Crc32(*handle, size_t(size)) : 0;
}

namespace {

static_assert(kInkListHeader == kPlateListHeader);

// The entries a list holds: its count, held to the entries its handle has room for.
int16_t inkCount(Handle inks) {
    int16_t n = std::max<int16_t>(plateListCount(inks), 0);
    int16_t plate = 0;
    uint16_t value = 0;
    while (n > 0 && !plateListEntry(inks, int16_t(n - 1), &plate, &value)) --n;
    return n;
}

}  // namespace

int32_t inkListIndex(Handle inks, int16_t colourId) {
    const int16_t n = inkCount(inks);
    int16_t plate = 0;
    uint16_t value = 0;
    for (int16_t i = 0; i < n && plateListEntry(inks, i, &plate, &value); ++i)
        if (plate == colourId) return i;
    return -1;
}

bool mergeInkList(Handle destination, Handle source, int16_t (*plateOf)(int16_t)) {
    if (!destination || HandleSize(destination) < kInkListHeader || plateListCount(destination) < 0) return false;
    const int16_t n = inkCount(source);
    for (int16_t i = 0; i < n; ++i) {
        int16_t colour = 0;
        uint16_t value = 0;
        plateListEntry(source, i, &colour, &value);
        if (plateOf) colour = plateOf(colour);
        const int32_t at = inkListIndex(destination, colour);
        int16_t had = 0;
        uint16_t hadValue = 0;
        if (at >= 0 && plateListEntry(destination, int16_t(at), &had, &hadValue)) {
            if (value > hadValue) std::memcpy(*destination + kInkListHeader + size_t(at) * 4 + 2, &value, 2);
            continue;
        }
        const int16_t count = inkCount(destination);
        if (count == INT16_MAX) return false;
        if (HandleSetSizeChecked(destination, kInkListHeader + (count + 1) * 4) != noErr) return false;
        std::memcpy(*destination + kInkListHeader + size_t(count) * 4, &colour, 2);
        std::memcpy(*destination + kInkListHeader + size_t(count) * 4 + 2, &value, 2);
        const int16_t newCount = int16_t(count + 1);
        std::memcpy(*destination, &newCount, sizeof newCount);
    }
    return true;
}
