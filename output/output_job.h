// The job that the print and EPS dialogs and their pages edit: a running print or EPS job,
// or a stored set under a style editor. Pages keep it and ask it for the settings, the
// font download options and the chosen printer's device record.
#pragma once

#include <cstdint>

#include "output/print_settings.h"
#include "toolbox/memory.h"

class FontOptions;

// What the chosen printer offers: flag bytes, its paper sizes and the handle of its
// 52-byte resolution records. The job owns the handles.
struct OutputDeviceRecord {
    uint8_t flags[4] = {};
    Handle paperSizes;
    Handle resolutions;
    Handle extra;
};

class OutputJob {
public:
    virtual ~OutputJob() = default;
    virtual PrintSettings* settings() = 0;
    // The chosen printer takes PostScript: the PostScript-only groups are enabled.
    virtual bool isPostScriptPrinter() { return true; }
    // Whether the plate kind may be listed.
    virtual bool acceptsPlate(int32_t) { return false; }
    // Bound to a document: pages may list its plates, page size and fonts.
    virtual bool hasDocument() { return false; }
    virtual FontOptions* fontOptions() = 0;
    // Writes the edited settings back to where they came from.
    virtual void commit() {}
    virtual OutputDeviceRecord* device() = 0;
    virtual uint32_t kindCode() const { return kPrintKindCode; }
    // The EPS block of the settings; null for the print kind.
    virtual EpsOptions* epsOptions() { return nullptr; }
};

// The layer of the EPS kind's jobs.
class EpsOutputJob : public OutputJob {
public:
    uint32_t kindCode() const override { return kEpsKindCode; }
};
