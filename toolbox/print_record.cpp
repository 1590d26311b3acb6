/*
 * Reads and edits a printer record held as raw bytes in a resizable Handle. Fixed fields travel
 * through a local PrintRecord: readPrintRecord copies them out, the copy is changed, and
 * writePrintRecord puts back the first 80 bytes. The names from byte 80 on have their own pair of
 * functions, because their lengths decide the size of the Handle. printRecordDefault and
 * printRecordValidate fit a record to a device, and PrintRecordHolder offers the fields one at a
 * time.
 */
#include "toolbox/print_record.h"

#include <algorithm>
#include <cstring>

#include "toolbox/narrowing.h"
#include "toolbox/print_device.h"
#include "toolbox/printer_service.h"

namespace {

// Byte 80 is both the end of what writePrintRecord copies and the start of the names.
constexpr int32_t kNamesAt = offsetof(PrintRecord, names);
constexpr int32_t kFixedOneScale = 0x10000;
// The port of the print-to-file printer.
constexpr const char* kFilePortName = "FILE:";
constexpr const char* kDriverName = "Galley PostScript";

// The size is a minimum, not an exact match, since longer names make a record grow past 82 bytes.
bool recordFits(Handle record) { return record && HandleSize(record) >= kPrintRecordSize; }

// Applies the change to the record's fixed part: false without a record.
template <class Change>
bool changeRecord(Handle record, Change change) {
    // The change works on a copy, so one that answers false leaves the record untouched.
    PrintRecord fields;
    if (!readPrintRecord(record, &fields)) return false;
    if (!change(fields)) return false;
    return writePrintRecord(record, fields);
}

// All four sides are tested before anything is written, so a side of 32768 refuses the whole
// rectangle instead of storing part of it.
bool setRect(Handle record, bool paper, int32_t top, int32_t left, int32_t bottom, int32_t right) {
    if (!fitsIn<int16_t>(top) || !fitsIn<int16_t>(left) || !fitsIn<int16_t>(bottom) || !fitsIn<int16_t>(right))
        return false;
    return changeRecord(record, [&](PrintRecord& r) {
        int16_t* rect = paper ? r.paperRect : r.pageRect;
        rect[0] = int16_t(top), rect[1] = int16_t(left), rect[2] = int16_t(bottom), rect[3] = int16_t(right);
        return true;
    });
}

// The names a record keeps for the printer: the device's, or the print-to-file printer's.
PrintRecordNames printerNames(PrintDevice* device) {
    if (!device) return {kPrintToFilePrinter, kDriverName, kFilePortName};
    PrintRecordNames names = device->names();
    // A device may leave its driver name empty, as the recording printer does; the record then
    // gets the standard one.
    if (names.driver.empty()) names.driver = kDriverName;
    return names;
}

}  // namespace

bool readPrintRecord(Handle record, PrintRecord* out) {
    if (!recordFits(record) || !out) return false;
    std::memcpy(out, *record, sizeof *out);
    return true;
}

bool writePrintRecord(Handle record, const PrintRecord& in) {
    if (!recordFits(record)) return false;
    // The names' start stays the record's own: they belong to setPrintRecordNames.
    std::memcpy(*record, &in, size_t(kNamesAt));
    return true;
}

PrintRecordNames printRecordNames(Handle record) {
    PrintRecordNames names;
    if (!recordFits(record)) return names;
    const int32_t size = HandleSize(record);
    // The names lie end to end, each starting one byte past the zero of the one before. In a
    // cleared 82-byte record the first two are read as empty at bytes 80 and 81, and the third
    // finds no byte left and stays empty.
    int32_t at = kNamesAt;
    std::string* parts[] = {&names.device, &names.driver, &names.port};
    for (std::string* part : parts) {
        if (at >= size) break;
        const char* start = reinterpret_cast<const char*>(*record) + at;
        // The search stops at the Handle's end, so a name without its zero is cut there. The step
        // below then moves past the end, which leaves the remaining names empty.
        const size_t length = strnlen(start, size_t(size - at));
        part->assign(start, length);
        at += int32_t(length) + 1;
    }
    return names;
}

OSErr setPrintRecordNames(Handle record, const PrintRecordNames& names) {
    if (!recordFits(record)) return paramErr;
    const std::string* parts[] = {&names.device, &names.driver, &names.port};
    // The new size is worked out, and each name checked, before the record is touched. For
    // "Printer" and two empty names it is 80 + 8 + 1 + 1 = 90 bytes. A zero byte inside a name is
    // refused because reading would take it for the end and shift the names after it.
    int32_t size = kNamesAt;
    for (const std::string* part : parts) {
        if (part->size() > kPrintRecordNameLimit || part->find('\0') != std::string::npos) return paramErr;
        size += int32_t(part->size()) + 1;
    }
    size = std::max(size, kPrintRecordSize);
    const int32_t oldSize = HandleSize(record);
    if (HandleSetSizeChecked(record, size) != noErr) {
        HandleSetSizeChecked(record, oldSize);
        return memFullErr;
    }
    // The address is taken only now, since resizing may move the block. Clearing the whole name
    // area first supplies the ending zeros, so the loop copies just the characters.
    char* at = reinterpret_cast<char*>(*record) + kNamesAt;
    std::memset(at, 0, size_t(size - kNamesAt));
    for (const std::string* part : parts) {
        std::memcpy(at, part->data(), part->size());
        at += part->size() + 1;
    }
    return noErr;
}

namespace {
// The printable area and the paper relative to it (top, left, bottom, right, in dots) of
// the printer's page information; false without one, or when a side does not fit 16 bits.
bool pageInfoRects(PrintDevice* device, int16_t page[4], int16_t paper[4]) {
    PrinterPageInfo info;
    if (!device || !device->pageInfo(&info)) return false;
    // The origin is the corner of the printable area, so the paper's top and left are the margins
    // negated. Paper of 2550 by 3300 dots with margins of 75 runs from -75, -75 to 3225, 2475
    // (top, left, bottom, right).
    const int64_t pageSides[4] = {0, 0, info.pageHeight, info.pageWidth};
    const int64_t paperSides[4] = {-int64_t(info.marginTop), -int64_t(info.marginLeft),
                                   int64_t(info.paperHeight) - info.marginTop, int64_t(info.paperWidth) - info.marginLeft};
    // Both rectangles are checked in full before either is written, so after a false answer the
    // caller's arrays are as they were.
    for (int i = 0; i < 4; ++i)
        if (!fitsIn<int16_t>(pageSides[i]) || !fitsIn<int16_t>(paperSides[i])) return false;
    for (int i = 0; i < 4; ++i) page[i] = int16_t(pageSides[i]), paper[i] = int16_t(paperSides[i]);
    return true;
}
}  // namespace

OSErr printRecordDefault(Handle record, PrintDevice* device) {
    if (!recordFits(record)) return paramErr;
    PrintRecord fields{};
    // The printer's own paper when it says what it feeds, else US Letter with a quarter
    // inch margin, in the printer's dots.
    if (!pageInfoRects(device, fields.pageRect, fields.paperRect)) {
        // The clamp keeps the sides within 16 bits: at 1200 dpi the height is 13200. At 300 dpi
        // the paper is 2550 by 3300 with a margin of 75, which gives a printable area 2400 wide
        // and 3150 high.
        const int32_t dpi = device ? std::clamp(device->resolution(), 1, 1200) : 72;
        const int32_t width = 612 * dpi / 72, height = 792 * dpi / 72, margin = 18 * dpi / 72;
        fields.pageRect[0] = 0, fields.pageRect[1] = 0;
        fields.pageRect[2] = int16_t(height - 2 * margin), fields.pageRect[3] = int16_t(width - 2 * margin);
        fields.paperRect[0] = int16_t(-margin), fields.paperRect[1] = int16_t(-margin);
        fields.paperRect[2] = int16_t(height - margin), fields.paperRect[3] = int16_t(width - margin);
    }
    fields.printerKind = !device || device->takesPostScript() ? kPostScriptPrinterKind : 0;
    fields.firstPage = 1, fields.lastPage = kPrintRecordAllPages, fields.copies = 1;
    fields.scale = kFixedOneScale;
    // Clearing the whole Handle also wipes old names and reserved bytes. The fields have to be
    // written after this, and the names last, as they may resize the record. If that resize fails,
    // the default fields are already in place.
    std::memset(*record, 0, size_t(HandleSize(record)));
    writePrintRecord(record, fields);
    return setPrintRecordNames(record, printerNames(device));
}

OSErr printRecordSelectPrinter(Handle record, PrintDevice* device) {
    if (!recordFits(record)) return paramErr;
    // The names go first because only they can run out of memory; on an error the fixed fields
    // have not been touched.
    if (OSErr err = setPrintRecordNames(record, printerNames(device)); err != noErr) return err;
    return printRecordValidate(record, device);
}

OSErr printRecordValidate(Handle record, PrintDevice* device, bool* changed) {
    if (changed) *changed = false;
    PrintRecord r;
    if (!readPrintRecord(record, &r)) return paramErr;
    // Kept to tell at the end whether any of the corrections below made a difference.
    const PrintRecord before = r;
    if (r.firstPage < 1) r.firstPage = 1;
    if (r.lastPage < 1) r.lastPage = kPrintRecordAllPages;
    if (r.copies < 1) r.copies = 1;
    if (device) r.printerKind = device->takesPostScript() ? kPostScriptPrinterKind : 0;
    // The printable area lies on the paper.
    if (r.paperRect[0] < r.paperRect[2] && r.paperRect[1] < r.paperRect[3]) {
        // The near edge is brought onto the paper first, then the far edge between it and the
        // paper's far edge. That order, and the test for paper that is not empty, keep each
        // clamp's low bound from exceeding its high one, which std::clamp requires. With paper
        // from -75 to 3225, a page from -100 to 4000 becomes -75 to 3225.
        r.pageRect[0] = std::clamp(r.pageRect[0], r.paperRect[0], r.paperRect[2]);
        r.pageRect[2] = std::clamp(r.pageRect[2], r.pageRect[0], r.paperRect[2]);
        r.pageRect[1] = std::clamp(r.pageRect[1], r.paperRect[1], r.paperRect[3]);
        r.pageRect[3] = std::clamp(r.pageRect[3], r.pageRect[1], r.paperRect[3]);
    }
    // Comparing the first 80 bytes is enough, as nothing above changes the names. An unchanged
    // record is not written.
    if (std::memcmp(&before, &r, size_t(kNamesAt)) == 0) return noErr;
    writePrintRecord(record, r);
    if (changed) *changed = true;
    return noErr;
}

OSErr PrintRecordHolder::makeRecord() {
    // The new record is made before the old one is disposed, so when memory runs out the holder
    // keeps what it had.
    Handle made = HandleNewClear(kPrintRecordSize);
    if (!made) return memFullErr;
    HandleDispose(record);
    record = made;
    return noErr;
}

int16_t PrintRecordHolder::setRecord(Handle other) {
    if (locked) return 12;
    if (!recordFits(other)) return 4;
    // The other Handle's full size is taken, not just 82 bytes, so that long names come along with
    // the fields.
    const int32_t size = HandleSize(other);
    if (!record) {
        record = HandleNewClear(size);
        if (!record) return int16_t(memFullErr);
    } else if (OSErr err = HandleSetSizeChecked(record, size); err != noErr) {
        return int16_t(err);
    }
    // Given its own record, the holder has nothing to copy, and memcpy must not be used on
    // overlapping blocks.
    if (other != record) std::memcpy(*record, *other, size_t(size));
    return 0;
}

// The substitution is made on reading only and the stored value stays. A fresh record from
// makeRecord holds zeros, yet reads as first page 1, last page 32767 and 1 copy.
int16_t PrintRecordHolder::firstPage() const {
    PrintRecord r;
    if (!readPrintRecord(record, &r)) return 0;
    return r.firstPage < 1 ? int16_t(1) : r.firstPage;
}

int16_t PrintRecordHolder::lastPage() const {
    PrintRecord r;
    if (!readPrintRecord(record, &r)) return 0;
    return r.lastPage < 1 ? kPrintRecordAllPages : r.lastPage;
}

int16_t PrintRecordHolder::copies() const {
    PrintRecord r;
    if (!readPrintRecord(record, &r)) return 0;
    return r.copies < 1 ? int16_t(1) : r.copies;
}

bool PrintRecordHolder::orientation() const {
    PrintRecord r;
    return readPrintRecord(record, &r) && (r.flags & kPrintRecordOrientation);
}

bool PrintRecordHolder::collateRequested() const {
    PrintRecord r;
    return readPrintRecord(record, &r) && (r.flags & kPrintRecordCollate);
}

bool PrintRecordHolder::driverCollates() const {
    PrintRecord r;
    return readPrintRecord(record, &r) && (r.flags & kPrintRecordDriverCollates);
}

// The answer is the bit in its own place, not 1: flags 0xC000 give 0x4000, while 0x4000 alone
// gives 0 because the driver does not collate.
uint16_t PrintRecordHolder::collateValue() const {
    PrintRecord r;
    if (!readPrintRecord(record, &r) || !(r.flags & kPrintRecordDriverCollates)) return 0;
    return r.flags & kPrintRecordCollate;
}

int32_t PrintRecordHolder::scale() const {
    PrintRecord r;
    return readPrintRecord(record, &r) ? r.scale : 0;
}

uint8_t PrintRecordHolder::kindByte() const {
    PrintRecord r;
    return readPrintRecord(record, &r) ? r.printerKind : 0;
}

// The range is tested before narrowing, as 65537 would otherwise be stored as page 1. So -5 is
// stored as 1, but -40000 is refused.
bool PrintRecordHolder::setFirstPage(int32_t page) {
    if (!fitsIn<int16_t>(page)) return false;
    return changeRecord(record, [&](PrintRecord& r) {
        r.firstPage = page < 1 ? int16_t(1) : int16_t(page);
        return true;
    });
}

bool PrintRecordHolder::setLastPage(int32_t page) {
    if (!fitsIn<int16_t>(page)) return false;
    return changeRecord(record, [&](PrintRecord& r) {
        r.lastPage = page < 1 ? kPrintRecordAllPages : int16_t(page);
        return true;
    });
}

bool PrintRecordHolder::setCopies(int32_t copies) {
    if (!fitsIn<int16_t>(copies)) return false;
    return changeRecord(record, [&](PrintRecord& r) {
        r.copies = copies < 1 ? int16_t(1) : int16_t(copies);
        return true;
    });
}

// Out-of-range scales are refused, not clamped. 0x10000 is 1.0, and both limits themselves are
// accepted.
bool PrintRecordHolder::setScale(int32_t scale) {
    if (scale < kPrintRecordScaleLow || scale > kPrintRecordScaleHigh) return false;
    return changeRecord(record, [&](PrintRecord& r) {
        r.scale = scale;
        return true;
    });
}

// The other flags are kept: turning 0x4000 off in 0xC000 leaves 0x8000.
bool PrintRecordHolder::setFlag(uint16_t bit, bool on) {
    return changeRecord(record, [&](PrintRecord& r) {
        r.flags = on ? uint16_t(r.flags | bit) : uint16_t(r.flags & ~bit);
        return true;
    });
}

bool PrintRecordHolder::setPageRect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
    return setRect(record, false, top, left, bottom, right);
}

bool PrintRecordHolder::setPaperRect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
    return setRect(record, true, top, left, bottom, right);
}

// Any value is stored as given, but a later printRecordValidate with a device sets the kind from
// that device again.
bool PrintRecordHolder::setKindByte(uint8_t kind) {
    return changeRecord(record, [&](PrintRecord& r) {
        r.printerKind = kind;
        return true;
    });
}
