/*
 * Lists the printers a program can choose from and opens them by name. The print-to-file printer
 * is built in and comes first; the rest come from one installed backend, which may be absent.
 * Lookups by name or index go through systemPrinters, so they share its filtering and order. The
 * fake backend at the end opens recording printers, whose output stays with the backend after the
 * opened device is gone.
 */
#include "toolbox/printer_service.h"

#include <utility>

#include "toolbox/print_device.h"

const char* const kPrintToFilePrinter = "Print to File (PostScript)";

namespace {
// The one slot for the backend, made on first use and empty until setPrinterBackend fills it.
std::unique_ptr<PrinterBackend>& backend() {
    static std::unique_ptr<PrinterBackend> installed;
    return installed;
}
}  // namespace

std::vector<PrinterInfo> systemPrinters() {
    std::vector<PrinterInfo> list{{kPrintToFilePrinter, true, true}};
    if (!backend()) return list;
    for (PrinterInfo printer : backend()->printers()) {
        bool known = false;
        // Names are the keys for finding and opening, so the first entry of a name wins. A
        // backend's printer named like the print-to-file one is therefore left out, as is one
        // without a name.
        for (const PrinterInfo& other : list) known = known || other.name == printer.name;
        if (known || printer.name.empty()) continue;
        // The backend's own default mark is cleared on the copy, so it does not show in this list.
        printer.isDefault = false;
        list.push_back(std::move(printer));
    }
    return list;
}

bool findPrinter(const std::string& name, PrinterInfo* out) {
    // The list is built anew for each search, which asks the backend again. The answer is a copy,
    // since the list ends with the call.
    for (const PrinterInfo& printer : systemPrinters()) {
        if (printer.name != name) continue;
        if (out) *out = printer;
        return true;
    }
    return false;
}

bool showPrinterProperties(const std::string& name) {
    if (!findPrinter(name, nullptr)) return false;
    // The print-to-file printer succeeds without anything being shown, and the backend is not
    // asked about it.
    if (name == kPrintToFilePrinter || !backend()) return true;
    return backend()->showProperties(name);
}

std::unique_ptr<PrinterBackend> setPrinterBackend(std::unique_ptr<PrinterBackend> next) {
    // After the swap the parameter holds the former backend, which passes to the caller, who can
    // put it back later. Null removes the backend.
    std::swap(backend(), next);
    return next;
}

bool installedPrinterName(int32_t index, std::string* name) {
    // Index 0 is the print-to-file printer. Other indexes hold only while the backend's list stays
    // the same.
    const std::vector<PrinterInfo> list = systemPrinters();
    if (index < 0 || size_t(index) >= list.size()) return false;
    if (name) *name = list[size_t(index)].name;
    return true;
}

std::unique_ptr<PrintDevice> openPrinter(const std::string& name) {
    // Null stands for the print-to-file printer, just as the record functions take it, but an
    // unknown name gives null too. Use findPrinter to tell them apart.
    if (name == kPrintToFilePrinter || !backend() || !findPrinter(name, nullptr)) return nullptr;
    return backend()->open(name);
}

namespace {
// A printer that hands every call to a recording printer kept elsewhere.
class ForwardingPrintDevice : public PrintDevice {
public:
    explicit ForwardingPrintDevice(RecordingPrintDevice* to) : to_(to) {}
    int32_t escape(int32_t code, const void* input, int32_t inputSize) override { return to_->escape(code, input, inputSize); }
    int32_t startDocument(const std::string& name) override { return to_->startDocument(name); }
    int32_t endDocument() override { return to_->endDocument(); }
    int32_t startPage() override { return to_->startPage(); }
    int32_t endPage() override { return to_->endPage(); }
    bool takesPostScript() const override { return to_->takesPostScript(); }
    int32_t resolution() const override { return to_->resolution(); }
    void setPaperSize(int32_t width, int32_t height) override { to_->setPaperSize(width, height); }
    DrawingSurface* pageSurface() override { return to_->pageSurface(); }
    PrintRecordNames names() const override { return to_->names(); }

private:
    // Not owned: the recording printer has to outlive this object.
    RecordingPrintDevice* to_;
};
}  // namespace

FakePrinterBackend::FakePrinterBackend() = default;
FakePrinterBackend::~FakePrinterBackend() = default;

std::unique_ptr<PrintDevice> FakePrinterBackend::open(const std::string& name) {
    const PrinterInfo* printer = nullptr;
    for (const PrinterInfo& entry : list)
        if (!printer && entry.name == name) printer = &entry;
    if (!printer) return nullptr;
    // One recording is kept per name, so opening a printer again adds to the same packets and
    // pages. Its PostScript setting is taken from the list at the first open only.
    std::unique_ptr<RecordingPrintDevice>& device = recorded[name];
    if (!device) {
        device = std::make_unique<RecordingPrintDevice>();
        device->postScript = printer->postScript;
        device->printerName = name;
    }
    ++opened;
    // The caller owns just the forwarder and may destroy it freely; the recording stays in the
    // map. Forwarders must not be used once the backend is gone.
    return std::make_unique<ForwardingPrintDevice>(device.get());
}
