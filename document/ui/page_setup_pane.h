// The page set-up pane of the layout dialog for print layouts: page size and orientation,
// facing pages, the automatic text box, margins, columns and gutter. It checks the values
// against the page-size limits, makes the settings object of the print layout type and,
// for a new project or layout, stores them as the next new layout's defaults.
#pragma once

#include <cstdint>

#include "document/document_index.h"
#include "document/page_setup_values.h"
#include "document/print_layout_type.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/types.h"

class DocumentRecord;

constexpr int16_t kPageSetupPaneId = 136;
constexpr int16_t kPageSizeStringList = 519;
// Where the pane's items start inside the layout dialog.
constexpr int16_t kEmbeddedSetupItemBase = 100;

// Pane kinds.
enum : int16_t { kSetupNewProject = 0, kSetupNewLayout = 1, kSetupDuplicate = 2, kSetupProperties = 3 };

// Events of the layout dialog that the pane answers.
enum : uint32_t {
    kPaneEventRefresh = 0x28000002,
    kPaneEventApply = 0x08000001,
    kPaneEventClose = 0x08000015,
    kPaneEventMakeSettings = 0x20000001,
    kPaneEventSettingsNone = 0x20000002,
    kPaneEventFinishSettings = 0x20000003,
    kPaneEventCheckLayout = 0x20000004,
};

// Items.
enum : int16_t {
    kSetupSizePopup = 6, kSetupWidth = 8, kSetupHeight = 10, kSetupPortrait = 12, kSetupLandscape = 13,
    kSetupFacing = 14, kSetupAutoBox = 15, kSetupTop = 19, kSetupBottom = 21, kSetupInsideLabel = 22,
    kSetupLeft = 23, kSetupOutsideLabel = 24, kSetupRight = 25, kSetupColumns = 29, kSetupGutter = 31,
};

// Messages of the check before OK.
constexpr int32_t kMessageMarginsTooWide = 40;
constexpr int32_t kMessageColumnsDoNotFit = 41;

// Whether the layout keeps page geometry that the pane may edit (print layouts).
bool pageGeometryCheck(const DocumentRecord* record);

// Installs the page set-up pane as the print layout type's pane in the layout dialog.
void installPrintLayoutPaneOpener();

// The page sizes of the popup: short and long side in points.
struct PresetPageSize {
    const char* name;
    Fixed shortSide, longSide;
};
extern const PresetPageSize kPresetPageSizes[5];

class PageSetupPane : public DialogPane {
public:
    // itemBase: added to the pane's item numbers, for a pane inside another dialog.
    PageSetupPane(const PageSetupValues& values, DocumentIndex index, int16_t kind, int16_t itemBase = 0);
    // The dialog's number of one of the pane's items.
    int16_t at(int16_t item) const { return static_cast<int16_t>(item + itemBase_); }
    int32_t handleEvent(DialogEvent& event) override;

    const PageSetupValues& values() const { return values_; }
    int16_t kind() const { return kind_; }
    void pageSizeLimits(Fixed* minWidth, Fixed* maxWidth, Fixed* minHeight, Fixed* maxHeight) const;
    bool pageSetupUsesLayoutLimits() const;
    // Selects the preset row of the size, or a custom row at the top.
    void syncPageSizePopup(Fixed width, Fixed height);

private:
    void defineItems();
    void showValues();
    void showSides();
    void switchMarginLabels();
    int32_t itemHit(const DialogEvent& event);
    bool checkBeforeOk();
    void readMargins();
    void apply();
    bool refuseOn(int16_t item, int32_t message);
    bool customRowPresent() const;

    PageSetupValues values_;
    DocumentIndex index_;
    DocumentRecord* record_;
    int16_t kind_;
    int16_t itemBase_;
    bool layoutBound_;
};
