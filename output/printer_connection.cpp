/*
 * Keeps one print job's printer record and its printer in step. The constructor starts from the
 * document's record or the printer's defaults, and setDevice puts another printer's names into the
 * record. readInto moves the record's values out to the job, and applyFrom moves the job's values
 * back in. Changes made here to an existing record end in validate, which hands the record and the
 * current device to the printing layer and turns a refusal into an OutputError. The free functions
 * at the end give a document its own record and bracket the printed document, where a hook module
 * may take over the start.
 */
#include "output/printer_connection.h"

#include <algorithm>
#include <cctype>

#include "document/document_record.h"
#include "output/output_error.h"
#include "output/page_geometry.h"
#include "output/ps_stream.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/print_device.h"
#include "toolbox/printer_service.h"
#include "toolbox/text_string.h"
#include "modules/hook_bus.h"

namespace {

constexpr int32_t kUnitPrinterConnection = 0x50524E43;  // 'PRNC'
constexpr int32_t kRecordNotMade = 714;
constexpr int32_t kValidationFailed = 1064;
constexpr int32_t kScaleOutOfRangeMessage = 304;
constexpr int32_t kAlertTwoFixedLimits = 110;
constexpr uint32_t kSettingsOrientation = 0x80000000u;
constexpr uint32_t kPrintFlagsCollate = 1u << 5;
constexpr int32_t kNoPageInformation = 1184;
constexpr int32_t kNoSuchPrinter = 2075;
// The file ports' prefixes, compared in lower case over five and over four characters.
constexpr const char* kFilePortPrefix = "file:";
constexpr const char* kFilePortShortPrefix = "file";

[[noreturn]] void recordNotMade() {
    ErrorInfo info;
    info.set(kRecordNotMade, __FILE__, __LINE__, nullptr);
    throw ApiError(info);
}

// Makes the holder's record from the printer's defaults: false when it cannot be made.
bool makeDefaultRecord(PrintRecordHolder& holder, PrintDevice* device) {
    if (holder.makeRecord() != noErr) return false;
    if (printRecordDefault(holder.record, device) != noErr) {
        // documentPrinterRecord takes a non-null record as the document's own, so one that never
        // got its defaults must not stay behind.
        holder.dispose();
        return false;
    }
    return true;
}

}  // namespace

PrinterConnection::PrinterConnection(const PrintRecordHolder* documentHolder, PrintDevice* device) : device_(device) {
    if (documentHolder && documentHolder->record) {
        // A failed copy throws ApiError from outside the try below, so it ends the construction
        // instead of falling back to the defaults.
        if (holder_.setRecord(documentHolder->record) != 0) {
            holder_.dispose();
            recordNotMade();
        }
        try {
            // Without a device the record keeps the printer names it came with; nameDevice would
            // replace them.
            if (device_) nameDevice();
            validate();
            return;
        } catch (const OutputError&) {
            // A record the printer cannot take: the printer's defaults instead.
        }
    }
    if (!makeDefaultRecord(holder_, device_)) recordNotMade();
}

PrinterConnection::~PrinterConnection() { holder_.dispose(); }

void PrinterConnection::setDevice(PrintDevice* device) {
    // A printer the record cannot name is not taken: the record and the printer stay as
    // they were.
    PrintDevice* const before = device_;
    // nameDevice reads device_, so the new printer has to be in place before the call and is put
    // back if the call throws.
    device_ = device;
    try {
        nameDevice();
    } catch (const OutputError&) {
        device_ = before;
        throw;
    }
    validate();
}

void PrinterConnection::nameDevice() {
    if (const OSErr err = printRecordSelectPrinter(holder_.record, device_); err != noErr)
        throw OutputError(kOutputCancelledOrFailed, kUnitPrinterConnection, kValidationFailed, err);
}

void PrinterConnection::validate(bool* changed) {
    const OSErr err = printRecordValidate(holder_.record, device_, changed);
    if (err != noErr) throw OutputError(kOutputCancelledOrFailed, kUnitPrinterConnection, kValidationFailed, err);
}

// The record's kind byte counts only when there is a device; without one the job is treated as
// PostScript.
int16_t PrinterConnection::printerKind() const {
    if (!device_ || holder_.kindByte() == kPostScriptPrinterKind) return kPostScriptPrinterKind;
    return -2;
}

bool PrinterConnection::isFilePort() const {
    if (!device_) return true;
    std::string port = printRecordNames(holder_.record).port;
    if (port.size() >= 8) return false;
    // The cast to uint8_t matters: std::tolower is undefined for a negative char, which a port
    // name with bytes above 127 could give.
    std::transform(port.begin(), port.end(), port.begin(), [](char c) { return char(std::tolower(uint8_t(c))); });
    return port.compare(0, 5, kFilePortPrefix) == 0 || port.compare(0, 4, kFilePortShortPrefix) == 0;
}

int16_t PrinterConnection::resolution() const {
    if (!device_) return 0;
    int64_t dots = device_->resolution();
    // The scale is 16.16, so the product is shifted back by 16: 600 dots at 0x8000 (0.5) give 300.
    // The product is taken in 64 bits because 10000 dots at 4.0 would already overflow 32.
    if (printerKind() == kPostScriptPrinterKind) dots = (dots * holder_.scale()) >> 16;
    // For example, 9600 dots at a scale of 4.0 make 38400, above the 32767 that the result can
    // hold.
    if (dots < 0 || dots > INT16_MAX) throw OutputError(kOutputCannotBuild, kUnitPrinterConnection, kNoPageInformation, 0);
    return int16_t(dots);
}

// The name is compared exactly, case included, and only decides whether the selection goes ahead;
// the record is then named from device.
void PrinterConnection::selectPrinterNamed(const std::string& name, PrintDevice* device) {
    std::string installed;
    for (int32_t index = 0; installedPrinterName(index, &installed); ++index) {
        if (installed != name) continue;
        setDevice(device);
        return;
    }
    throw OutputError(kOutputNoMatch, kUnitPrinterConnection, kNoSuchPrinter, 0);
}

PrinterPageSetUp PrinterConnection::pageSetUp() const {
    PrinterPageSetUp setUp;
    // Without a device both tests hold, so the flags are 0x30, the resolution is 0 and pageKnown
    // stays false.
    setUp.flags = (isFilePort() ? kPageSetUpFilePort : 0) | (printerKind() == kPostScriptPrinterKind ? kPageSetUpPostScript : 0);
    if (device_ && device_->colourPrinter()) setUp.flags |= kPageSetUpColourPrinter;
    setUp.resolution = resolution();
    PrinterPageInfo info;
    // A printer that gives no page information is no error and leaves pageKnown false; information
    // that cannot be converted throws.
    if (device_ && device_->pageInfo(&info)) {
        if (!printerPageSize(info, setUp.pageSize) || !printerPaperRectangle(info, setUp.paperRect))
            throw OutputError(kOutputCannotBuild, kUnitPrinterConnection, kNoPageInformation, 0);
        setUp.pageKnown = true;
    }
    return setUp;
}

void PrinterConnection::readInto(PrinterRecordValues& values, bool quiet) {
    Fixed scale = holder_.scale();
    if (scale < kPrintRecordScaleLow || scale > kPrintRecordScaleHigh) {
        if (!quiet) {
            AlertParamText(kAlertTwoFixedLimits, 0, kPrintRecordScaleLow, kPrintRecordScaleHigh, 0);
            ShowErrorMessage(kScaleOutOfRangeMessage);
        }
        // A scale of 0x2000 (0.125) becomes 0x4000 (0.25). The record is corrected before anything
        // is read from it, so the resolution in pageSetUp uses the new scale, and a refusal by
        // validate throws while values is still untouched.
        scale = scale < kPrintRecordScaleLow ? kPrintRecordScaleLow : kPrintRecordScaleHigh;
        holder_.setScale(scale);
        validate();
    }
    // Only the orientation bit follows the record; the job's other settings flags pass through
    // unchanged.
    values.settingsFlags =
        holder_.orientation() ? values.settingsFlags | kSettingsOrientation : values.settingsFlags & ~kSettingsOrientation;
    // The collation asked for: our printers never collate themselves, so the request is
    // the job's whether or not the driver-collates bit is set.
    values.printFlags =
        holder_.collateRequested() ? values.printFlags | kPrintFlagsCollate : values.printFlags & ~kPrintFlagsCollate;
    values.scale = scale;
    values.copies = holder_.copies();
    values.firstPage = holder_.firstPage();
    values.lastPage = holder_.lastPage();
    values.pageSetUp = pageSetUp();
    PrintRecord fields;
    // If the fields cannot be read, both rectangles in values stay as the caller left them.
    if (readPrintRecord(holder_.record, &fields)) {
        std::copy(fields.pageRect, fields.pageRect + 4, values.pageRect);
        std::copy(fields.paperRect, fields.paperRect + 4, values.paperRect);
    }
}

bool PrinterConnection::applyFrom(const PrinterRecordValues& values) {
    holder_.setFlag(kPrintRecordOrientation, (values.settingsFlags & kSettingsOrientation) != 0);
    // A refused scale does not stop the rest: the other values are still applied and validated,
    // and the caller learns of it from the result.
    const bool scaleTaken = holder_.setScale(values.scale);
    holder_.setFlag(kPrintRecordCollate, (values.printFlags & kPrintFlagsCollate) != 0);
    holder_.setCopies(values.copies);
    holder_.setFirstPage(values.firstPage);
    holder_.setLastPage(values.lastPage);
    // The rectangle counts as absent only when top equals bottom and left equals right, as in the
    // default of four zeros.
    const int16_t* r = values.pageRect;
    // A job that has no page rectangle of its own keeps the record's.
    if (r[0] != r[2] || r[1] != r[3]) holder_.setPageRect(r[0], r[1], r[2], r[3]);
    // Validation comes last so that the printing layer sees all the new values together; it may
    // adjust them, so the record can then differ from values.
    validate();
    return scaleTaken;
}

int16_t PrinterConnection::storeInDocument(DocumentRecord& document) const {
    return document.printerRecord.setRecord(holder_.record);
}

PrintRecordHolder* documentPrinterRecord(DocumentRecord& document) {
    PrintRecordHolder& holder = document.printerRecord;
    // The defaults are made without a device. A later call finds the record and returns the same
    // holder, which belongs to the document.
    if (!holder.record && !makeDefaultRecord(holder, nullptr)) return nullptr;
    return &holder;
}

PrintedDocumentStart startPrintedDocument(PrintDevice& device, const std::string& documentName,
                                          const std::string& outputName) {
    // Started false with result 0 means that a module took the document over; started false with a
    // negative result means that the printer refused it.
    PrintedDocumentStart start;
    if (countHookHandlers(kPrintedDocumentStartsHook) > 0) {
        // The block carries only references, so these strings, info and infoRef must all outlive
        // the hook call.
        const String name(documentName), output(outputName);
        DocumentInfoRecord info;
        info.size = int32_t(sizeof info);
        info.documentName = name.ref();
        info.outputName = outputName.empty() ? 0 : output.ref();
        const LentObjectRef infoRef(&info);
        DocumentStartsHookBlock block;
        block.documentInfo = infoRef.ref();
        callHookHandlers(kHookAllModules, kPrintedDocumentStartsHook, &block, 0, nullptr);
        // A module that started the document keeps it: the job neither starts nor ends it.
        if (block.answer != 0) return start;
    }
    start.result = device.startDocument(documentName);
    start.started = start.result >= 0;
    return start;
}

// Call this only when startPrintedDocument returned started as true; a document that a module
// started is not the job's to end.
void endPrintedDocumentOn(PrintDevice& device) {
    if (device.endDocument() >= 0) return;
    ErrorInfo info;
    info.set(kPsStreamWriteFailed, __FILE__, __LINE__, device.lastError().c_str());
    info.value = ioErr;
    throw ApiError(info);
}
