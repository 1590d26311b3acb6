// The print command's job as the print dialog edits it: a copy of the document's print
// form and font options, the chosen printer with its device record, the copies and the
// pages. Its commit stores the settings back into the document and hands the printer,
// copies and pages to the print job that the command runs next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/font_options.h"
#include "output/output_job.h"
#include "output/page_range.h"
#include "output/print_settings.h"
#include "toolbox/printer_service.h"

class PrintDevice;

// Whether the document's plate list ('JPCL') marks the plate kind: what the print and EPS
// jobs answer for acceptsPlate. False for no such document or kind.
bool documentAcceptsPlate(int32_t documentId, int32_t kind);
// The name of a colour of the document; empty for no such document or colour.
std::string documentColourName(int32_t documentId, int16_t colourId);

class PrintCommandJob : public OutputJob {
public:
    // The document's print form and font options; the default printer chosen. An
    // OutputError when no open document has the id.
    explicit PrintCommandJob(int32_t documentId);
    ~PrintCommandJob() override;
    PrintSettings* settings() override { return &settings_; }
    bool isPostScriptPrinter() override { return printer_.postScript; }
    // The document's plate list marks the kind.
    bool acceptsPlate(int32_t kind) override;
    std::string colourName(int16_t colourId) override { return documentColourName(documentId_, colourId); }
    bool hasDocument() override { return true; }
    FontOptions* fontOptions() override { return &fontOptions_; }
    OutputDeviceRecord* device() override { return &device_; }
    // Stores the settings and font options into the document (marked changed) and gives
    // the print job its target, copies and pages.
    void commit() override;

    int32_t documentId() const { return documentId_; }
    const PrinterInfo& printer() const { return printer_; }
    // Makes the printer of the name the job's: an OutputError when the system has none.
    void selectPrinter(const std::string& name);
    // The printer's properties dialog; true when confirmed (the printer is read again).
    bool showPrinterProperties();
    // The scale that fits the page into the paper's imageable area, into the settings.
    void computeFittedScale();
    // The pages: all of them, or the ranges of a page-range list (PageRangeHead).
    void setAllPages() { ranges_.clear(); }
    void setPageRanges(Handle list);
    const std::vector<PageRangeEntry>& pageRanges() const { return ranges_; }

    // The copies (1 to 999; -1 while the field is empty), and a job started for one
    // spread: its first page and page count.
    int16_t copies = 1;
    bool fixedRange = false;
    int16_t spreadFirstPage = 1, spreadPageCount = 1;
    // Where a print to file goes, and the printer device for the others (the caller's).
    std::string outputPath;
    PrintDevice* targetDevice = nullptr;
    // Set by commit, as the job's state word's bit 2.
    uint32_t state = 0;

private:
    int32_t documentId_;
    PrintSettings settings_{};
    FontOptions fontOptions_{kPrintKindCode};
    OutputDeviceRecord device_;
    PrinterInfo printer_;
    std::vector<PageRangeEntry> ranges_;
};
constexpr uint32_t kPrintJobCommitted = 1u << 2;
