// The job that the print and EPS dialogs and their pages edit: a running print or EPS job,
// or a stored set under a style editor. Pages keep it and ask it for the settings, the
// font download options and the chosen printer's device record.
#pragma once

#include <cstdint>
#include <string>

#include "output/print_settings.h"
#include "toolbox/memory.h"

class FontOptions;

// What the chosen printer offers: flag bytes (byte 0 bit 0x10: paper sizes come from the
// printer description), its paper sizes (DevicePaperSize records, output/sheet_placement.h)
// and the handle of its 52-byte resolution records. The job owns the handles.
struct OutputDeviceRecord {
    uint8_t flags[4] = {};
    // The description's state flags (bit 0 no paper choice, bit 1 custom paper sizes,
    // bit 4 language level above 1, bit 11 level 2), the longest paper it takes (whole
    // points, 0 for no limit) and its own paper and imageable rectangles.
    uint32_t stateFlags = 0;
    int16_t maxPaperLength = 0;
    IntRect paper{}, imageable{};
    int16_t defaultResolution = 0;
    Fixed defaultFrequency = 0;
    Handle paperSizes;
    Handle resolutions;
    Handle extra;
    // The spot plates' screens: a 32-bit count, then 20-byte ScreenRecords whose screen id
    // is the plate's colour (output/job_plates.h).
    Handle spotScreens;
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
    // The name of a colour of the document (a spot plate's); empty without a document.
    virtual std::string colourName(int16_t) { return {}; }
    virtual FontOptions* fontOptions() = 0;
    // Writes the edited settings back to where they came from.
    virtual void commit() {}
    virtual OutputDeviceRecord* device() = 0;
    virtual uint32_t kindCode() const { return kPrintKindCode; }
    // The EPS block of the settings; null for the print kind.
    virtual EpsOptions* epsOptions() { return nullptr; }
    // The colour set-up chosen on the colour output page: its owner word, the reference
    // of its title while the modules hear of the choice, and the title the summary shows.
    uint32_t colourSetUpOwner = 0;
    uint32_t colourSetUpText = 0;
    std::string colourSetUpTitle;
};

// The layer of the EPS kind's jobs.
class EpsOutputJob : public OutputJob {
public:
    uint32_t kindCode() const override { return kEpsKindCode; }
};

// The EPS job while it is set up, as the EPS pane and its options dialog see it: its
// settings in the EPS form, its font options and device, its document, and its page.
class EpsSetUpJob {
public:
    virtual ~EpsSetUpJob() = default;
    virtual int32_t documentId() const = 0;
    virtual PrintSettings* settings() = 0;
    virtual EpsOptions* epsOptions() = 0;
    virtual FontOptions* fontOptions() = 0;
    virtual OutputDeviceRecord* device() = 0;
    // Whether the job is held to one range, and its first and last page.
    virtual void pageRange(bool* fixed, int16_t* first, int16_t* last) = 0;
    // Takes the page (or its spread with outputFlags' spreads bit) as the job's page range
    // and bounds.
    virtual void setEpsPage(int16_t page) = 0;
    // The settings changed, and the job is to be computed again.
    virtual void settingsChanged() {}
    // The name the file dialog offers for the export.
    virtual std::string defaultFileName() { return {}; }
    virtual void refresh() {}
};
