// The system's printers through CUPS: its destinations listed as the printers the print
// dialog and the print jobs choose from, and a printer device that hands a job's PostScript
// to its destination with the library's own calls (no shell, no command line). Without a
// CUPS server there are no printers. Tests stand a list of destinations of their own and a
// job sink behind the backend, so that nothing needs a running server.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/print_device.h"
#include "toolbox/printer_service.h"

// One destination as CUPS gives it: its name (with "/instance" for an instance), whether it
// is the user's default, and its options ("printer-make-and-model", "device-uri", ...).
struct CupsDestination {
    std::string name;
    bool isDefault = false;
    std::map<std::string, std::string> options;
};

// A destination's paper as the library's media lookup gives it: its size and the margins
// of its printable area, in hundredths of a millimetre.
struct CupsMedia {
    int32_t width = 0, length = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Where a printed document goes: one job of one destination at a time. Each call answers
// false when it failed, with what the system said in lastError.
class CupsJobSink {
public:
    virtual ~CupsJobSink() = default;
    virtual bool startJob(const std::string& destination, const std::string& title) = 0;
    virtual bool write(const void* data, size_t length) = 0;
    virtual bool finishJob() = 0;
    // Takes back a job that was started and not finished (nothing reaches the printer).
    virtual void cancelJob() = 0;
    std::string lastError;
};

// The system's destinations and the sink that submits jobs to them; a test gives its own.
class CupsSystem {
public:
    virtual ~CupsSystem() = default;
    virtual std::vector<CupsDestination> destinations() = 0;
    virtual std::unique_ptr<CupsJobSink> newJobSink() = 0;
    // The destination's default media; false when the system does not say.
    virtual bool defaultMedia(const std::string& /*destination*/, CupsMedia* /*out*/) { return false; }
};
// The CUPS library's destinations and jobs (the default server, as the user's settings name it).
std::unique_ptr<CupsSystem> cupsLibrarySystem();

// A CUPS destination as a printer: it takes PostScript (CUPS turns it into what the device
// prints) and writes each pass-through packet into the destination's job.
class CupsPrintDevice : public PrintDevice {
public:
    // media: the destination's paper, null when the system did not say.
    CupsPrintDevice(CupsDestination destination, std::unique_ptr<CupsJobSink> sink, const CupsMedia* media = nullptr);
    // A document started and never ended is cancelled: a failed job prints nothing.
    ~CupsPrintDevice() override;
    int32_t escape(int32_t code, const void* input, int32_t inputSize) override;
    int32_t startDocument(const std::string& name) override;
    int32_t endDocument() override;
    int32_t startPage() override;
    int32_t endPage() override;
    int32_t resolution() const override;
    // The queue's "printer-type" says whether it prints colour; a queue that does not say
    // is taken to.
    bool colourPrinter() const override;
    PrintRecordNames names() const override;
    // The media in dots at the printer's resolution; false without a media, or for one whose
    // margins leave no printable area or whose size does not fit.
    bool pageInfo(PrinterPageInfo* out) const override;
    std::string lastError() const override { return sink_ ? sink_->lastError : std::string(); }

private:
    CupsDestination destination_;
    std::unique_ptr<CupsJobSink> sink_;
    bool hasMedia_ = false;
    CupsMedia media_;
    bool started_ = false;
    int32_t pages_ = 0;
};

// The printer backend over CUPS: its destinations as printers, a destination opened as a
// CupsPrintDevice.
class CupsPrinterBackend : public PrinterBackend {
public:
    explicit CupsPrinterBackend(std::unique_ptr<CupsSystem> system = cupsLibrarySystem());
    std::vector<PrinterInfo> printers() override;
    // CUPS keeps a queue's settings itself: there is no dialog of ours to show.
    bool showProperties(const std::string&) override { return true; }
    std::unique_ptr<PrintDevice> open(const std::string& name) override;

private:
    std::unique_ptr<CupsSystem> system_;
};
