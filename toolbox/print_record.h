// The printing layer's printer record: 82 bytes in a Handle (longer when its device names
// need more room) holding the printable area and paper, the printer's kind, the pages,
// copies, orientation, collation and scale of a print, and three device names. A holder
// keeps one record with a locked byte; the owner of the holder disposes its record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolbox/memory.h"

class PrintDevice;

constexpr int32_t kPrintRecordSize = 82;
constexpr uint8_t kPostScriptPrinterKind = 3;
// The last page of a record that prints every page.
constexpr int16_t kPrintRecordAllPages = 32767;
// Flag word bits.
constexpr uint16_t kPrintRecordOrientation = 1u << 2;
constexpr uint16_t kPrintRecordCollate = 1u << 14;
constexpr uint16_t kPrintRecordDriverCollates = 1u << 15;
// The scales a record holds (document size per printed size, 16.16).
constexpr int32_t kPrintRecordScaleLow = 0x4000, kPrintRecordScaleHigh = 0x40000;
// The longest device name a record takes (the port name is the third).
constexpr size_t kPrintRecordNameLimit = 255;

// The fixed part of the record; the three names follow it as C strings from byte 80.
#pragma pack(push, 1)
struct PrintRecord {
    int16_t pageRect[4];   // printable area: top, left, bottom, right
    int16_t paperRect[4];  // the paper: top, left, bottom, right
    uint8_t reserved16;
    uint8_t printerKind;   // 3: a PostScript printer
    uint8_t reserved18[4];
    int16_t firstPage;
    int16_t lastPage;
    int16_t copies;
    uint8_t reserved28[4];
    uint16_t flags;        // kPrintRecordOrientation, kPrintRecordCollate, kPrintRecordDriverCollates
    uint8_t reserved34[10];
    int32_t scale;         // Fixed
    uint8_t reserved48[32];
    char names[2];         // the start of the device, driver and port names
};
#pragma pack(pop)
static_assert(sizeof(PrintRecord) == kPrintRecordSize);
static_assert(offsetof(PrintRecord, printerKind) == 17 && offsetof(PrintRecord, firstPage) == 22);
static_assert(offsetof(PrintRecord, copies) == 26 && offsetof(PrintRecord, flags) == 32);
static_assert(offsetof(PrintRecord, scale) == 44 && offsetof(PrintRecord, names) == 80);

struct PrintRecordNames {
    std::string device, driver, port;
};

// The record's fixed part copied out of and into a record Handle of at least 82 bytes
// (false, nothing copied, for a missing or shorter one).
bool readPrintRecord(Handle record, PrintRecord* out);
bool writePrintRecord(Handle record, const PrintRecord& in);
// The three names: a name without its ending zero ends at the Handle's end, a missing one
// is empty. Setting them resizes the record to hold them (paramErr for a name with a zero
// byte or longer than kPrintRecordNameLimit, memFullErr; the record is unchanged then).
PrintRecordNames printRecordNames(Handle record);
OSErr setPrintRecordNames(Handle record, const PrintRecordNames& names);

// The printing layer's part: a record filled with the defaults of the printer (the device,
// or the print-to-file PostScript printer without one), and a record brought into what the
// printer can do (*changed, when given, says whether it had to be changed). noErr, or
// paramErr for a missing or short record, memFullErr.
OSErr printRecordDefault(Handle record, PrintDevice* device);
OSErr printRecordValidate(Handle record, PrintDevice* device, bool* changed = nullptr);
// The record names the printer (the device, or the print-to-file printer without one) and
// its kind; its other fields stay. noErr, paramErr, memFullErr.
OSErr printRecordSelectPrinter(Handle record, PrintDevice* device);

// A printer record with its locked byte. The holder's owner disposes the record.
struct PrintRecordHolder {
    Handle record = nullptr;
    uint8_t locked = 0;

    // A new cleared 82-byte record (memFullErr when it cannot be made; none is kept then).
    OSErr makeRecord();
    // Takes a copy of the given record: 12 locked, 4 missing or shorter than 82 bytes, else
    // the memory error of resizing its own record to the other's size (0 when it worked).
    int16_t setRecord(Handle other);
    void dispose() { HandleDisposeClear(&record); }

    // The fields with their substitutions: pages and copies below 1 read as 1, a last page
    // below 1 as every page; 0 and empty without a record.
    int16_t firstPage() const;
    int16_t lastPage() const;
    int16_t copies() const;
    bool orientation() const;
    bool collateRequested() const;
    bool driverCollates() const;
    // Collation as the job reads it: the requested bit when the driver collates, else 0.
    uint16_t collateValue() const;
    int32_t scale() const;
    uint8_t kindByte() const;

    // Setting a field: values below 1 are stored as the Part of the record gives (1, or
    // every page for the last page); a value wider than the 16-bit field, a scale outside
    // 0.25 to 4.0, or no record answers false and changes nothing.
    bool setFirstPage(int32_t page);
    bool setLastPage(int32_t page);
    bool setCopies(int32_t copies);
    bool setScale(int32_t scale);
    bool setFlag(uint16_t bit, bool on);
    // Rectangles in the record's order (top, left, bottom, right); false when any side is
    // wider than 16 bits or there is no record.
    bool setPageRect(int32_t top, int32_t left, int32_t bottom, int32_t right);
    bool setPaperRect(int32_t top, int32_t left, int32_t bottom, int32_t right);
    bool setKindByte(uint8_t kind);
};
