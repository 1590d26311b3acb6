/*
 * Holds one document's print settings as a private copy while the print command edits them. The
 * constructor fills the copy and the device record from the document, the setters then change only
 * the job's own members, and commit alone writes the settings back. Between those calls the job
 * keeps just the document's id and looks its record up at each use.
 */
#include "output/print_command_job.h"

#include <algorithm>
#include <cstring>

#include "colour/colour_table_queries.h"
#include "colour/plate_list.h"
#include "document/document_record.h"
#include "document/project_entries.h"
#include "output/device_description.h"
#include "output/job_plates.h"
#include "output/output_error.h"
#include "output/page_geometry.h"
#include "output/plate_screen_set.h"
#include "output/print_settings_objects.h"
#include "output/sheet_placement.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr int32_t kUnitPrintCommand = 0x50524344;  // 'PRCD'
constexpr int32_t kNoJobDocument = 82;
constexpr int32_t kNoSuchPrinter = 2075;

}  // namespace

PrintCommandJob::PrintCommandJob(int32_t documentId) : documentId_(documentId) {
    // This throw comes before the device record gets its handles; a constructor that throws never
    // reaches the destructor that disposes them.
    DocumentRecord* record = layoutRecordOfId(documentId);
    if (!record) throw OutputError(kOutputCannotBuild, kUnitPrintCommand, kNoJobDocument, 0);
    PrintFormSettingsObject form;
    defaultPrinterSettings(form.settings, false);
    form.loadFromDocument(record);
    settings_ = form.settings;
    fontOptions_.loadFromDocument(record);
    // With no printer marked as default, printer_ keeps its initial value; with several, the last
    // one listed wins.
    for (const PrinterInfo& printer : systemPrinters())
        if (printer.isDefault) printer_ = printer;
    // The name field may be filled to its last byte without a terminator, so the field's size
    // bounds the length.
    const std::string description(settings_.printerDescriptionName,
                                  strnlen(settings_.printerDescriptionName, sizeof settings_.printerDescriptionName));
    loadDeviceDescription(description.c_str(), &device_);
    psColourPlates(kPlateListSpots | kPlateListModel, colourTableOfDocument(record->documentIndex), kPrintKindCode,
                   &device_);
}

PrintCommandJob::~PrintCommandJob() {
    HandleDisposeClear(&device_.paperSizes);
    HandleDisposeClear(&device_.resolutions);
    HandleDisposeClear(&device_.extra);
    HandleDisposeClear(&device_.spotScreens);
}

bool documentAcceptsPlate(int32_t documentId, int32_t kind) {
    DocumentRecord* record = layoutRecordOfId(documentId);
    // The range test precedes the narrowing: 65537 would otherwise become 1 and be answered for
    // plate kind 1.
    if (!record || kind < 0 || kind > 0x7FFF) return false;
    uint8_t marked = 0;
    return colourIsOnPlateList(record->documentIndex, int16_t(kind), &marked) == 0 && marked != 0;
}

std::string documentColourName(int32_t documentId, int16_t colourId) {
    DocumentRecord* record = layoutRecordOfId(documentId);
    ColourTable* table = record ? colourTableOfDocument(record->documentIndex) : nullptr;
    if (!table) return {};
    char name[256] = {};
    // The result is not looked at: the zeroed buffer gives an empty name when the call writes
    // none.
    getColourInfo(table, colourId, 0, int32_t(sizeof name), name);
    return std::string(name, strnlen(name, sizeof name));
}

bool PrintCommandJob::acceptsPlate(int32_t kind) { return documentAcceptsPlate(documentId_, kind); }

void PrintCommandJob::selectPrinter(const std::string& name) {
    PrinterInfo chosen;
    // The lookup fills a local, so a failed one throws with the earlier printer still chosen.
    if (!findPrinter(name, &chosen)) throw OutputError(kOutputNoMatch, kUnitPrintCommand, kNoSuchPrinter, 0);
    printer_ = chosen;
}

bool PrintCommandJob::showPrinterProperties() {
    if (!::showPrinterProperties(printer_.name)) return false;
    selectPrinter(printer_.name);
    return true;
}

void PrintCommandJob::computeFittedScale() {
    const SheetDocument document = sheetDocumentOf(layoutRecordOfId(documentId_));
    const Fixed scale = fittedScaleOf(document, &device_, settings_, settings_.outputFlags);
    if (scale > 0) settings_.inverseScale = scale;
}

void PrintCommandJob::setPageRanges(Handle list) {
    ranges_.clear();
    // The cursor carries the position in the list from call to call. A list that yields no range
    // leaves ranges_ empty, the same state as setAllPages.
    int16_t cursor = 0;
    for (int16_t first = 0, last = 0; nextPageRange(list, &first, &last, false, &cursor);) {
        PageRangeEntry range{};
        range.first = first, range.last = last;
        ranges_.push_back(range);
    }
}

void PrintCommandJob::commit() {
    PrintFormSettingsObject form;
    form.settings = settings_;
    // A failed store leaves the state word as it was and the spot screens unstored.
    if (!storeJobSettingsIntoDocument(documentId_, form, fontOptions_)) return;
    state |= kPrintJobCommitted;
    // The spot plates' screens go to their colours, where the print job takes them from,
    // and the modules hear of the plates.
    if (DocumentRecord* record = layoutRecordOfId(documentId_)) {
        const JobSetupScope scope(&device_, &settings_);
        plateScreenTable().storeSpotScreens(colourTableOfDocument(record->documentIndex));
    }
}
