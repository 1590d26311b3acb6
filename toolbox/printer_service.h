// The printers of the system as the print dialog and the print jobs see them: each with a
// name, whether it takes PostScript and whether it is the default, chosen by name, with a
// properties dialog of its own. The print-to-file PostScript printer is always listed and
// is the default. A backend fills the list; tests install a fake one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class PrintDevice;
class RecordingPrintDevice;

struct PrinterInfo {
    std::string name;
    bool postScript = false;
    bool isDefault = false;
};

class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    // The printers the backend offers (the print-to-file printer is added by the service).
    virtual std::vector<PrinterInfo> printers() = 0;
    // Shows the printer's properties dialog: true when the user confirmed it.
    virtual bool showProperties(const std::string& name) = 0;
    // The printer of the name opened for a job; null when it cannot be opened.
    virtual std::unique_ptr<PrintDevice> open(const std::string& name) = 0;
};

// The name of the print-to-file printer.
extern const char* const kPrintToFilePrinter;

// The backend's printers after the print-to-file printer, which comes first and is the
// default (a default that the backend names is not); names that repeat are listed once.
std::vector<PrinterInfo> systemPrinters();
// The printer of the name, false when the system has none of that name.
bool findPrinter(const std::string& name, PrinterInfo* out);
// False for a printer of no such name, or when the user cancelled the properties dialog.
// The print-to-file printer has no properties to show and answers true.
bool showPrinterProperties(const std::string& name);

// The index-th printer of systemPrinters (from 0), false past the last.
bool installedPrinterName(int32_t index, std::string* name);
// The printer of the name opened for a job: null for the print-to-file printer (the job
// writes its file itself), for a name no printer has, or when the printer cannot be opened.
std::unique_ptr<PrintDevice> openPrinter(const std::string& name);

// Installs the backend (null: only the print-to-file printer); answers the one before.
std::unique_ptr<PrinterBackend> setPrinterBackend(std::unique_ptr<PrinterBackend> backend);

// A backend for tests: the printers as given, properties answered as scripted.
class FakePrinterBackend : public PrinterBackend {
public:
    FakePrinterBackend();
    ~FakePrinterBackend() override;
    std::vector<PrinterInfo> printers() override { return list; }
    bool showProperties(const std::string& name) override {
        shown.push_back(name);
        return confirmProperties;
    }
    // The listed printer of the name as a recording printer that takes PostScript as the
    // list says. What each printer got stays in `recorded` after the job let it go.
    std::unique_ptr<PrintDevice> open(const std::string& name) override;
    std::vector<PrinterInfo> list;
    bool confirmProperties = true;
    std::vector<std::string> shown;
    std::map<std::string, std::unique_ptr<RecordingPrintDevice>> recorded;
    int opened = 0;
};
