// The document preference dialog: its six panes over the settings block of the current
// document (or of the defaults of new layouts while none is open), the edit bracket that
// makes the record being edited the one in force while a pane converts values, the
// confirmation that hands the block to the document or the defaults, and the pane of
// zoom limits that a host gives its record to.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/document_index.h"
#include "document/layout_type_settings.h"
#include "modules/document_settings_exchange.h"
#include "modules/ui/preference_panes.h"

// Pane ids.
enum : int16_t {
    kDocumentGeneralPaneId = 285,
    kMeasurementsPaneId = 1140,
    kLanguagesPaneId = 284,
    kTypographyPaneId = 287,
    kToolsPaneId = 288,
    kTrappingPaneId = 224,
    kZoomLimitsPaneId = 901,
};

// Hooks.
enum : int16_t {
    kHookGeneralSubPanes = 466,
    kHookToolEntries = 469,
    kHookHyphenationEntries = 454,
    kHookMethodChosen = 453,
};

// Messages.
enum : int32_t { kMessageZoomOrder = 59 };

// Texts of the program's text table: the dialog's title with a document (its name as
// ^0) and without one.
constexpr int32_t kDocumentPreferencesTitle = 54;
constexpr int32_t kDefaultPreferencesTitle = 55;
std::string documentPreferencesTitle();

class PreferenceDialogHost;

// Builds the six document panes into the current dialog; 0 or the error pair's code.
int32_t openDocumentPreferences(PreferenceDialogHost* host);
// Hands the confirmed block to the current document (or to the defaults, saving 'UTIL' 2).
void applyDocumentPreferences(PreferenceDialogHost* host);

// What beginDocumentPreferenceEdit saved, for endDocumentPreferenceEdit.
struct DocumentPreferenceEdit {
    DocumentPreferences* savedRecord = nullptr;
    DocumentIndex savedIndex = -1;
    // The merged change flags of the document made current for the edit, and its pending
    // ones before the block's took their place.
    DocumentChangeFlags savedFlags{};
    DocumentChangeFlags savedOwnFlags{};
    bool flagsSaved = false;
    bool done = false;
};

// The base of the document panes: the host's requested pane (null for the others), the
// record and the block the dialog edits.
class DocumentPreferencePane : public PreferencePane {
public:
    DocumentPreferencePane(int16_t id, PreferenceDialogHost* host, bool requested);
    DocumentPreferences* record;
    DocumentSettingsExchange* block;
    bool requested;

protected:
    // The pane's editable items, disabled while the current document is locked.
    virtual std::vector<int16_t> editableItems() const { return {}; }
    virtual void fill() {}
    void setUp() final;
    // A stored number outside its item's range is shown held within it; the stored value
    // stays on confirm unless the item was edited (it no longer shows what it was given).
    // A person typing in the item counts as an edit, even of the number it already shows.
    void showHeld(int16_t item, Fixed held);
    void noteTyping(int16_t item, int32_t detail);
    bool edited(int16_t item) const;

private:
    std::map<int16_t, Fixed> shown_;
    std::set<int16_t> typed_;
};

DocumentPreferenceEdit beginDocumentPreferenceEdit(DocumentPreferencePane* pane);
void endDocumentPreferenceEdit(DocumentPreferencePane* pane, const DocumentPreferenceEdit& saved);
// Reads the item's number and writes it back (item -1 is ignored).
void refreshPaneNumber(DocumentPreferencePane* pane, int16_t item);

// Items of pane 285.
enum : int16_t {
    kGeneralBit11Word2 = 3, kGeneralValue72 = 4, kGeneralBit1Word2 = 5, kGeneralRadio9 = 9, kGeneralRadio10 = 10,
    kGeneralValue60 = 12, kGeneralRadio15 = 15, kGeneralRadio16 = 16, kGeneralRadio18 = 18, kGeneralRadio19 = 19,
    kGeneralPopup54 = 21, kGeneralBit14Word4 = 22, kGeneralSubPaneFirst = 23, kGeneralSubPaneSecond = 24,
};
// Items of pane 1140.
enum : int16_t {
    kMeasureHorizontal = 4, kMeasureVertical = 6, kMeasurePointsPerInch = 8, kMeasureSecond = 10,
    kMeasureRadioLabel = 11, kMeasureRadio12 = 12, kMeasureRadio13 = 13, kMeasureHidden14 = 14, kMeasureHidden15 = 15,
};
// Items of pane 284.
enum : int16_t {
    kLanguageValue68 = 4, kLanguageBit1Byte6 = 5, kLanguageRadio7 = 7, kLanguageRadio8 = 8, kLanguageValue80 = 12,
    kLanguageValue84 = 14, kLanguageList = 18, kLanguageMethodPopup = 20,
};
// Items of pane 287.
enum : int16_t {
    kTypeFirstFraction = 14, kTypeLastFraction = 23, kTypeValue96 = 25, kTypeBits14Word0 = 26, kTypeBit9Word0 = 27,
    kTypeValue148 = 28, kTypeValue192 = 30, kTypeBit11Word0 = 31, kTypeBit13Word0 = 32,
};
// Items of pane 224.
enum : int16_t {
    kTrapPopup = 2, kTrapBit2 = 3, kTrapBit1 = 4, kTrapValue236 = 9, kTrapValue240 = 10, kTrapValue232 = 11,
    kTrapValue228 = 12,
};
constexpr int32_t kTrapValueNotSet = 0x6FFFFFFF;
// Items of pane 288.
enum : int16_t { kToolsLabel = 4, kToolsList = 5, kToolsApply = 6, kToolsSeven = 7, kToolsFirstKind = 8,
                 kToolsSecondKind = 9, kToolsResetButton = 10 };
// Items of pane 901.
enum : int16_t { kZoomFirst = 13, kZoomSecond = 11, kZoomThird = 15, kZoomNote = 19 };

// The ten measurement unit codes of pane 1140's popups, by row; code 11 only for a
// document whose block allows it.
constexpr uint8_t kMeasurementUnitCodes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11};
constexpr uint8_t kRestrictedUnitCode = 11;
// The bit of the change flags' byte 2 (the block's byte 14) that allows it.
constexpr uint8_t kRestrictedUnitFlag = 0x01;

// A unit chosen from the menu: the row's code becomes the unit of one axis of the view's
// layout (of the current one without a view), or of the defaults of new layouts while no
// layout is open; with notify, a view showing rulers tells the layout's listeners. 0, or
// kApiOutOfRange for a row outside the ten and for the restricted code where the defaults
// or the layout's change flags do not allow it (nothing changes then).
class LayoutView;
int32_t setMeasurementUnit(LayoutView* view, int32_t row, bool vertical, bool notify);

// Pane 1140's stored factors from what it shows, and back: 72 / points per inch, kept so
// that 72 over it is at most 80; and the measure of item 10, kept at most 3.0.
Fixed pointsFactorOf(Fixed pointsPerInch);
Fixed secondMeasureFactorOf(Fixed measure);
Fixed secondMeasureOf(Fixed factor);

// Pane 284's item 4: a text holding '%' is a fraction from 0 to 1.0 (50% is 0.5), any other
// a whole number from -63 to 63. False for a value out of range or no number.
bool parseLanguageValue(const std::string& text, int32_t* value, bool* fraction);

// The host's record of pane 901: three 16.16 zoom values.
struct ZoomLimits {
    Fixed first = 8 * 65536, second = 65536 / 10, third = 65536 / 100;
};
DialogPane* makeZoomLimitsPane(ZoomLimits* limits);
// The hook 469 callbacks' counters start at 4 and 11; a null out pointer is refused.
constexpr int32_t kToolCounterNullOut = 0x5100040D;
