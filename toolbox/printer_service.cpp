#include "toolbox/printer_service.h"

#include <utility>

const char* const kPrintToFilePrinter = "Print to File (PostScript)";

namespace {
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
        for (const PrinterInfo& other : list) known = known || other.name == printer.name;
        if (known || printer.name.empty()) continue;
        printer.isDefault = false;
        list.push_back(std::move(printer));
    }
    return list;
}

bool findPrinter(const std::string& name, PrinterInfo* out) {
    for (const PrinterInfo& printer : systemPrinters()) {
        if (printer.name != name) continue;
        if (out) *out = printer;
        return true;
    }
    return false;
}

bool showPrinterProperties(const std::string& name) {
    if (!findPrinter(name, nullptr)) return false;
    if (name == kPrintToFilePrinter || !backend()) return true;
    return backend()->showProperties(name);
}

std::unique_ptr<PrinterBackend> setPrinterBackend(std::unique_ptr<PrinterBackend> next) {
    std::swap(backend(), next);
    return next;
}
