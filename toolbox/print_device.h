// The printing layer's device as the output code reaches it: a printer that takes
// PostScript through its pass-through escape, or one that is drawn on page by page, with
// documents and pages. The recording printer keeps what it is given (the PostScript
// packets, or each drawn page as a PNG), for tests and for output without a real printer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/print_record.h"
#include "toolbox/render_canvas.h"

// The escape that passes PostScript to the printer: a 16-bit length in host order, then
// the bytes.
constexpr int32_t kPrintPassThroughEscape = 4115;

// The printing layer's page information, in the printer's dots at its resolution: the whole
// paper as it feeds, where its printable area begins and how large that area is.
struct PrinterPageInfo {
    int32_t resolution = 72;  // dots per inch
    int32_t paperWidth = 0, paperHeight = 0;
    int32_t marginLeft = 0, marginTop = 0;
    int32_t pageWidth = 0, pageHeight = 0;
};

class PrintDevice {
public:
    virtual ~PrintDevice() = default;
    // An escape with its input; a positive answer when done, 0 or less when it failed.
    virtual int32_t escape(int32_t code, const void* input, int32_t inputSize) = 0;
    // A positive job id, or a negative answer when the document cannot be started.
    virtual int32_t startDocument(const std::string& name) = 0;
    virtual int32_t endDocument() = 0;
    virtual int32_t startPage() = 0;
    virtual int32_t endPage() = 0;
    // Whether the printer is driven with PostScript; one that is not is drawn on.
    virtual bool takesPostScript() const { return true; }
    // A printer that is drawn on: its resolution in dots per inch, the paper of the pages
    // that follow (whole points), and the surface of the page begun (null outside a page).
    virtual int32_t resolution() const { return 72; }
    virtual void setPaperSize(int32_t /*widthPoints*/, int32_t /*heightPoints*/) {}
    virtual DrawingSurface* pageSurface() { return nullptr; }
    // Whether the printer prints in colour: one drawn on that prints only black gets its
    // pages in grey.
    virtual bool colourPrinter() const { return true; }
    // The printer's name, driver and port as its record keeps them.
    virtual PrintRecordNames names() const { return {"Printer", "", ""}; }
    // The paper the printer feeds and its printable area; false when the printer does not say.
    virtual bool pageInfo(PrinterPageInfo* /*out*/) const { return false; }
    // What the printer said of its last failure (empty when it said nothing).
    virtual std::string lastError() const { return {}; }
};

class RecordingPrintDevice : public PrintDevice {
public:
    int32_t escape(int32_t code, const void* input, int32_t inputSize) override;
    int32_t startDocument(const std::string& name) override;
    int32_t endDocument() override;
    int32_t startPage() override;
    int32_t endPage() override;
    bool takesPostScript() const override { return postScript; }
    bool colourPrinter() const override { return colour; }
    int32_t resolution() const override { return dotsPerInch; }
    void setPaperSize(int32_t widthPoints, int32_t heightPoints) override;
    DrawingSurface* pageSurface() override;
    PrintRecordNames names() const override { return {printerName, "", portName}; }
    bool pageInfo(PrinterPageInfo* out) const override;
    ~RecordingPrintDevice() override;

    std::string printerName = "Printer", portName;
    // The page information the printer gives (none unless a test sets it).
    bool hasPageInfo = false;
    PrinterPageInfo page;

    // False: the printer is drawn on, and each page is kept as a PNG.
    bool postScript = true;
    bool colour = true;  // false: a printer of black alone
    int32_t dotsPerInch = 72;
    int32_t paperWidth = 612, paperHeight = 792;
    std::vector<std::vector<uint8_t>> pagePngs;

    struct Packet {
        int32_t escapeCode = 0;
        std::vector<uint8_t> bytes;  // as given, the length word first
    };
    std::vector<Packet> packets;
    std::vector<std::string> documents;
    int32_t pagesStarted = 0, pagesEnded = 0, documentsEnded = 0;
    // The escape call (from 1) that fails; 0 for none. Ending the document fails when set.
    int32_t failEscapeAt = 0;
    bool failEndDocument = false;

private:
    std::unique_ptr<ImageSurface> page_;
};
