// A print job's printer record and printer: a copy of the document's record (or the
// printer's defaults), checked through the printing layer, and what the job reads from it
// and writes back into it (pages, copies, scale, orientation, collation, the page and
// paper rectangles). The connection owns its record.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/print_record.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class DocumentRecord;
class PrintDevice;

// The values of a print job that the printer record keeps.
// Page set-up flags the job takes from its printer.
constexpr uint32_t kPageSetUpPostScript = 1u << 4, kPageSetUpFilePort = 1u << 5, kPageSetUpColourPrinter = 1u << 7;

// What a job's page set-up takes from its printer.
struct PrinterPageSetUp {
    uint32_t flags = 0;          // kPageSetUpPostScript, kPageSetUpFilePort, kPageSetUpColourPrinter
    int16_t resolution = 0;      // the printer's, as PrinterConnection::resolution
    // The printer's page size (printable width, height) and its paper relative to the
    // printable area, whole points, when the printer gives its page information.
    bool pageKnown = false;
    int16_t pageSize[2] = {};
    int16_t paperRect[4] = {};   // top, left, bottom, right
};

struct PrinterRecordValues {
    PrinterPageSetUp pageSetUp;
    uint32_t settingsFlags = 0;  // the print settings' output flags: bit 31 orientation
    uint32_t printFlags = 0;     // the job's print flags: bit 5 collate
    Fixed scale = 0x10000;       // document size per printed size
    int16_t copies = 1;
    int16_t firstPage = 1, lastPage = kPrintRecordAllPages;
    int16_t pageRect[4] = {};    // top, left, bottom, right
    int16_t paperRect[4] = {};
};

class PrinterConnection {
public:
    // A copy of the document's record, validated; a record that does not validate (or a
    // document without one) gets the printer's defaults. ApiError 714 when no record can be
    // made.
    PrinterConnection(const PrintRecordHolder* documentHolder, PrintDevice* device);
    ~PrinterConnection();
    PrinterConnection(const PrinterConnection&) = delete;
    PrinterConnection& operator=(const PrinterConnection&) = delete;

    PrintRecordHolder& holder() { return holder_; }
    const PrintRecordHolder& holder() const { return holder_; }
    PrintDevice* device() const { return device_; }
    // The printer chosen for the job: the record names it (a printer's record keeps the
    // printer's names and port) and is validated for it.
    void setDevice(PrintDevice* device);
    // Brings the record into what the printer takes; OutputError 6 / 1064 with the
    // printing layer's result when it cannot. *changed: whether the record changed.
    void validate(bool* changed = nullptr);
    // 3 without a printer or for a PostScript printer's record, else -2.
    int16_t printerKind() const;
    // Whether the job's output goes to a file rather than through the printer: always
    // without a printer; never for a port name of 8 or more characters; else when the port
    // name, in lower case, begins with one of the file ports' prefixes.
    bool isFilePort() const;
    // The printer's resolution in dots per inch: 0 without a printer; a PostScript printer's
    // at the record's scale. OutputError 2 / 1184 when the answer does not fit 16 bits.
    int16_t resolution() const;
    // Selects the installed printer of the name for the record and validates it: OutputError
    // 5 / 2075 when no installed printer has the name. The device is the caller's.
    void selectPrinterNamed(const std::string& name, PrintDevice* device);
    // The page set-up's words from the printer: the file-port, PostScript and colour
    // printer bits, the resolution, the page size and paper. OutputError 2 / 1184 when the
    // printer's page information does not fit the set-up's 16-bit words.
    PrinterPageSetUp pageSetUp() const;

    // The job takes the record's values: a scale outside 0.25 to 4.0 becomes the nearer
    // limit (message 304, unless the job is quiet) and the record is validated again.
    void readInto(PrinterRecordValues& values, bool quiet);
    // The record takes the job's values and is validated. A scale the record cannot hold
    // leaves the record's own (the job prints at its own scale); false then.
    bool applyFrom(const PrinterRecordValues& values);
    // The document's holder takes the record (0, or the holder's refusal: 12 locked).
    int16_t storeInDocument(DocumentRecord& document) const;

private:
    // The record takes the device's names, or the print-to-file printer's without one
    // (OutputError 6 / 1064 with the record's error when it cannot hold them:
    // paramErr for a name too long for it, memFullErr).
    void nameDevice();

    PrintRecordHolder holder_;
    PrintDevice* device_;
};

// The document's printer record, made from the printer's defaults when it has none yet:
// null when no record can be made.
PrintRecordHolder* documentPrinterRecord(DocumentRecord& document);

// Hook 299: before the printed document is started, modules see its document information
// (20 bytes: its size, the document name and output name as String references, the output
// name 0 when there is none, a data type and flags, both 0); a non-zero answer means the
// module started the document itself.
constexpr int16_t kPrintedDocumentStartsHook = 299;
#define DOCUMENT_INFO_RECORD_FIELDS(FIELD) \
    FIELD(size, 0, int32_t, swap)          \
    FIELD(documentName, 4, uint32_t, swap) \
    FIELD(outputName, 8, uint32_t, swap)   \
    FIELD(dataType, 12, uint32_t, swap)    \
    FIELD(flags, 16, uint32_t, swap)
GALLEY_RECORD(DocumentInfoRecord, 20, DOCUMENT_INFO_RECORD_FIELDS)
#define DOCUMENT_STARTS_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)        \
    FIELD(documentInfo, 8, uint32_t, swap)       \
    FIELD(answer, 12, int32_t, swap)
GALLEY_RECORD(DocumentStartsHookBlock, 16, DOCUMENT_STARTS_HOOK_BLOCK_FIELDS)

// Starts the printed document on the printer unless a module takes its start over on hook
// 299. started: the job started it and ends it; result: the printer's answer (negative:
// not started).
struct PrintedDocumentStart {
    bool started = false;
    int32_t result = 0;
};
PrintedDocumentStart startPrintedDocument(PrintDevice& device, const std::string& documentName,
                                          const std::string& outputName);
// Ends a printed document the job started. A printer that does not take the ended document
// has printed nothing: ApiError 628 (the failed close of the output) with what it said.
void endPrintedDocumentOn(PrintDevice& device);

