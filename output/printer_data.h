// The printer data of a printer description: a block store of type 'SALJ' holding a root
// record, records A to D, the page size records, the option records, the screen chain, the
// ink screen records and the ink name list. Every record's layout is declared once here;
// the printer description readers write through these operations and the job code and the
// plate screens read through them. The owner of a store disposes it (BlockStoreDispose).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/block_store.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

constexpr FourCharCode kPrinterDataType = fourCC("SALJ");

// The root (id 1): the ids of records A, B, C and D.
#define PRINTER_DATA_ROOT_FIELDS(FIELD)  \
    FIELD(records, 0, uint16_t[4], swap) \
    FIELD(reserved, 8, uint8_t[8], keep)
GALLEY_RECORD(PrinterDataRoot, 16, PRINTER_DATA_ROOT_FIELDS)

// Record A: the printer.
#define PRINTER_RECORD_A_FIELDS(FIELD)        \
    FIELD(colourKind, 0, uint8_t, keep)       \
    FIELD(defaultOption, 1, uint8_t, keep)    \
    FIELD(defaultResolution, 2, uint16_t, swap) \
    FIELD(languageFlags, 4, uint16_t, swap)   \
    FIELD(moreFlags, 6, uint16_t, swap)       \
    FIELD(displayNameText, 8, uint16_t, swap)
GALLEY_RECORD(PrinterRecordA, 10, PRINTER_RECORD_A_FIELDS)

// One parameter of the custom page size (1 to 5: width, height, width offset, height
// offset, orientation): its range and its place in the call.
#define CUSTOM_PAGE_PARAMETER_FIELDS(FIELD) \
    FIELD(minimum, 0, Fixed, swap)          \
    FIELD(maximum, 4, Fixed, swap)          \
    FIELD(order, 8, uint8_t, keep)          \
    FIELD(reserved, 9, uint8_t[3], keep)
GALLEY_RECORD(CustomPageParameter, 12, CUSTOM_PAGE_PARAMETER_FIELDS)
constexpr Fixed kNoParameterMaximum = 0x7FFFFFFF;
constexpr int32_t kCustomPageParameters = 5;

// Record B: the paper. customCodeText holds the maximum media width again when there is no
// custom page size.
#define PRINTER_RECORD_B_FIELDS(FIELD)          \
    FIELD(firstPageSize, 0, uint16_t, swap)     \
    FIELD(pageSizeCount, 2, uint16_t, swap)     \
    FIELD(maxMediaWidth, 4, int16_t, swap)      \
    FIELD(maxMediaHeight, 6, int16_t, swap)     \
    FIELD(customPageSize, 8, uint8_t, keep)     \
    FIELD(reserved1, 9, uint8_t[7], keep)       \
    FIELD(customCodeText, 16, uint16_t, swap)   \
    FIELD(reserved2, 18, uint8_t[2], keep)      \
    FIELD(parameters, 20, CustomPageParameter[kCustomPageParameters], swap)
GALLEY_RECORD(PrinterRecordB, 80, PRINTER_RECORD_B_FIELDS)

// A page size, chained from record B's first word; lengths in whole points.
#define PAGE_SIZE_RECORD_FIELDS(FIELD)        \
    FIELD(next, 0, uint16_t, swap)            \
    FIELD(left, 2, int16_t, swap)             \
    FIELD(top, 4, int16_t, swap)              \
    FIELD(right, 6, int16_t, swap)            \
    FIELD(bottom, 8, int16_t, swap)           \
    FIELD(reserved1, 10, int16_t[2], swap)    \
    FIELD(imageableWidth, 14, int16_t, swap)  \
    FIELD(imageableHeight, 16, int16_t, swap) \
    FIELD(suffixFlag, 18, uint8_t, keep)      \
    FIELD(reserved2, 19, uint8_t, keep)       \
    FIELD(labelText, 20, uint16_t, swap)      \
    FIELD(regionCodeText, 22, uint16_t, swap) \
    FIELD(sizeCodeText, 24, uint16_t, swap)   \
    FIELD(reserved3, 26, uint8_t[4], keep)
GALLEY_RECORD(PageSizeRecord, 30, PAGE_SIZE_RECORD_FIELDS)

// Record C: the last record of the option chain.
#define PRINTER_RECORD_C_FIELDS(FIELD) FIELD(lastOption, 0, uint16_t, swap)
GALLEY_RECORD(PrinterRecordC, 2, PRINTER_RECORD_C_FIELDS)

// An option record, chained backwards from record C.
#define PRINTER_OPTION_RECORD_FIELDS(FIELD) \
    FIELD(previous, 0, uint16_t, swap)      \
    FIELD(position, 2, uint8_t, keep)       \
    FIELD(reserved, 3, uint8_t, keep)       \
    FIELD(codeText, 4, uint16_t, swap)
GALLEY_RECORD(PrinterOptionRecord, 6, PRINTER_OPTION_RECORD_FIELDS)

// Record D: the screens.
#define PRINTER_RECORD_D_FIELDS(FIELD)            \
    FIELD(defaultScreenText, 0, uint16_t, swap)   \
    FIELD(lastScreen, 2, uint16_t, swap)          \
    FIELD(firstInkName, 4, uint16_t, swap)
GALLEY_RECORD(PrinterRecordD, 6, PRINTER_RECORD_D_FIELDS)

// A record of the screen chain (backwards from record D's second word). Kind 1, a
// separation screen set: dots and lines per inch, and `link` names the set's last ink
// screen record. Kind 2, a screen option: `labelText`, and `link` names its code text.
#define SCREEN_CHAIN_RECORD_FIELDS(FIELD)   \
    FIELD(previous, 0, uint16_t, swap)      \
    FIELD(kind, 2, uint8_t, keep)           \
    FIELD(reserved, 3, uint8_t, keep)       \
    FIELD(dotsPerInch, 4, int16_t, swap)    \
    FIELD(linesPerInch, 6, int16_t, swap)   \
    FIELD(labelText, 8, uint16_t, swap)     \
    FIELD(link, 10, uint16_t, swap)
GALLEY_RECORD(ScreenChainRecord, 12, SCREEN_CHAIN_RECORD_FIELDS)
constexpr uint8_t kScreenSetRecord = 1;
constexpr uint8_t kScreenOptionRecord = 2;
// Adds a screen option of that label and code text after the chain record previous; the
// new record's id, or previous when it cannot be added.
uint16_t appendScreenOption(Handle store, uint16_t previous, uint16_t labelText, uint16_t codeText);

// The screen of one ink of a separation screen set, chained backwards within its set.
// inkKind: 0 cyan, 1 magenta, 2 yellow, 3 black, -1 any other ink.
#define INK_SCREEN_RECORD_FIELDS(FIELD)          \
    FIELD(frequency, 0, Fixed, swap)             \
    FIELD(angle, 4, Fixed, swap)                 \
    FIELD(previous, 8, uint16_t, swap)           \
    FIELD(spotFunctionText, 10, uint16_t, swap)  \
    FIELD(inkName, 12, uint16_t, swap)           \
    FIELD(inkKind, 14, int16_t, swap)
GALLEY_RECORD(InkScreenRecord, 16, INK_SCREEN_RECORD_FIELDS)

// An entry of the ink name list (from record D's third word).
#define INK_NAME_RECORD_FIELDS(FIELD)  \
    FIELD(next, 0, uint16_t, swap)     \
    FIELD(nameText, 2, uint16_t, swap) \
    FIELD(reserved, 4, uint16_t, swap)
GALLEY_RECORD(InkNameRecord, 6, INK_NAME_RECORD_FIELDS)

constexpr uint16_t kPrinterDataRootId = 1;

// Selectors of blockStoreChainRecord: the high 16 bits choose, the low 16 bits are the
// position in a chain (from 0).
enum : int32_t {
    kPrinterRecordA = 1,
    kPrinterRecordB = 2,
    kPrinterRecordC = 3,
    kPrinterRecordD = 4,
    kPrinterPageSizeChain = 5,
    kPrinterOptionChain = 6,
};
constexpr int32_t printerSelector(int32_t which, uint16_t index = 0) { return which << 16 | index; }

// A new empty store with the root and records A to D; null when it cannot be made.
Handle newPrinterData();
// The address of the record that the selector reaches (valid until the block next moves),
// or null; the record's id (0 for none) goes to *id when given. Chains are followed for at
// most as many steps as the store has records.
uint8_t* blockStoreChainRecord(Handle store, int32_t selector, uint16_t* id = nullptr);
// The id alone.
uint16_t printerRecordId(Handle store, int32_t selector);
// The block offset of the record the last blockStoreChainRecord found; 0 after none.
int32_t printerDataLastOffset();

// A record read as its layout: false when the record is missing or shorter than it.
template <LaidOutRecord R>
bool readPrinterRecord(Handle store, uint16_t id, R* out) {
    if (!store || id == 0 || BlockStoreRecordSize(store, id) < int32_t(sizeof(R))) return false;
    return BlockStoreRead(store, id, 0, int32_t(sizeof(R)), out) == noErr;
}
// A record written as its layout; the bytes of a longer record past the layout are kept
// (a write replaces a record from its offset to its end, so it goes through a copy).
template <LaidOutRecord R>
bool writePrinterRecord(Handle store, uint16_t id, const R& record) {
    const int32_t size = store && id != 0 ? BlockStoreRecordSize(store, id) : -1;
    if (size < int32_t(sizeof(R))) return false;
    if (size == int32_t(sizeof(R))) return BlockStoreWrite(store, id, &record, 0) == noErr;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (BlockStoreRead(store, id, 0, size, bytes.data()) != noErr) return false;
    std::memcpy(bytes.data(), &record, sizeof(R));
    return BlockStoreWrite(store, id, bytes.data(), 0) == noErr;
}
// The record that the selector reaches, read as its layout.
template <LaidOutRecord R>
bool readPrinterRecordAt(Handle store, int32_t selector, R* out, uint16_t* id = nullptr) {
    const uint16_t at = printerRecordId(store, selector);
    if (id) *id = at;
    return readPrinterRecord(store, at, out);
}

// Bit value 1 of addFlag: add a name that is not in the list.
constexpr uint32_t kAddInkName = 1;
// The position (from 1) of the ink name in the list, added at the end when absent and
// asked for; 0 when absent, when the store has no record D, or when adding fails.
int32_t inkNamePosition(Handle store, std::string_view name, uint32_t addFlag);
int32_t inkNamePositionOfText(Handle store, const char* text, uint32_t addFlag);

// What a printer description's code does to the PostScript around it: whether it closes
// every procedure, string and dictionary text it opens (and closes none it did not open)
// and holds no line of the document's structure ("%%" or "%!" at a line's start), and
// whether it ends inside a comment.
struct PrinterCodeShape {
    bool selfContained = false;
    bool endsInComment = false;
};
PrinterCodeShape printerCodeShape(std::string_view code);
// Writes a text record's bytes to the current PostScript stream with the spacing flags
// (kPsLineEndBefore, ...); its length, 0 for a missing text (which writes the spacing). A
// code that is not self-contained is not written (0); one that ends in a comment gets a
// line end after it.
int32_t psWritePrinterDataText(Handle store, uint16_t textId, uint32_t flags);
// A text record's bytes up to its zero (none past the record); empty for a missing text.
std::string printerDataText(Handle store, uint16_t textId);
// Writes the code text of the first screen option whose label is the name (compared as it
// stands, at most 256 bytes) to the PostScript stream, with line ends around it; 0 when
// written, -1 when no option has that name or the store has no screen chain.
int32_t findOptionByName(Handle store, std::string_view name);
// The distinct labels of the screen options (kind 2 records of the screen chain), sorted
// byte by byte, as a Handle: a 16-bit count, then each label and its zero. Null (nothing
// to dispose) without a screen chain, without a named option, or past 65,535 names.
Handle collectOptionNames(Handle store);
// Writes the custom page size call: the five values (each clamped to its parameter's
// maximum) in the order record B gives, then its code text. False, writing nothing, when
// record B is missing or offers no custom page size, or when the orientation is beyond
// what a 16.16 value holds.
bool psWriteCustomPageSize(Handle store, uint32_t flags, Fixed width, Fixed height, Fixed widthOffset,
                           Fixed heightOffset, int32_t orientation);
