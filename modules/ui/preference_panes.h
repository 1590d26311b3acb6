// The base of the preference panes and the panes of the application preference record:
// display (292), input (293), save (291), font substitution (553), undo (6000), the option
// flags (394), the project defaults (566) and the panes that add-on modules add.
#pragma once

#include <cstdint>
#include <string>

#include "modules/ui/preference_dialogs.h"

// A preference pane: the identify, define, set-up, item, check, confirm, cancel and close
// events go to its own operations, each run with the pane's items current.
class PreferencePane : public DialogPane {
public:
    explicit PreferencePane(int16_t id) : DialogPane(id) {}
    int32_t handleEvent(DialogEvent& event) override;

protected:
    virtual void defineItems() {}
    virtual int32_t beforeDefinition() { return 0; }
    virtual void setUp() {}
    virtual void itemHit(int16_t item, int32_t detail, intptr_t value, int32_t* result) {}
    // Answers false to keep the dialog open.
    virtual bool check() { return true; }
    virtual void confirm() {}
    virtual void cancel() {}
    virtual void close() {}
    // What the pane is called where the dialog offers its panes (preferencePaneName).
    virtual std::string title() const;
    // Whether a numeric item may be left empty (it then keeps no value).
    virtual bool mayBeEmpty(int16_t item) const { return false; }

private:
    // A stored value outside an item's limits is shown at the nearer limit.
    void holdNumbersWithinLimits();
    // Every numeric item of the pane that can be edited holds a number within its limits;
    // the first that does not is shown with message 26.
    bool checkNumbers();
};

// The name of a program's preference pane where the dialog offers its panes; empty for an
// id that is no pane of the program's.
std::string preferencePaneName(int16_t paneId);

// Reads and writes of the application preference record; nothing without one.
uint16_t appWord(int32_t offset);
void setAppWord(int32_t offset, uint16_t value);
int32_t appLong(int32_t offset);
void setAppLong(int32_t offset, int32_t value);
bool appBit(int32_t offset, int bit);
void setAppBit(int32_t offset, int bit, bool on);
uint8_t appByte(int32_t offset);
void setAppByte(int32_t offset, uint8_t value);

// Writes the record into the preferences file when it is that file's 'UTIL' 1.
void saveApplicationPreferences();

// The largest view scale at a display scale (display resolution / 72): 9.2312 over it,
// cut to hundredths, never above 8.0.
Fixed zoomLimitAtScale(Fixed displayScale);

// Display pane: items.
enum : int16_t {
    kDisplayColourLabelFirst = 4,
    kDisplayColourFirst = 7,
    kDisplayColourLast = 9,
    kDisplayItem16 = 16,
    kDisplayBit9Check = 17,
    kDisplayListPopup = 19,
    kDisplayBit10Popup = 21,
    kDisplayResolution = 23,
    kDisplayValue48 = 25,
    kDisplayResetWarnings = 26,
    kDisplaySubPaneArea = 28,
};
// Input pane: items.
enum : int16_t {
    kInputValue158 = 4,
    kInputBit5Word28 = 6,
    kInputBit0Word26 = 7,
    kInputPopup45 = 11,
    kInputBit4Word28 = 12,
    kInputBit5Byte216 = 13,
    kInputBit8Word30 = 14,
    kInputOpenQuote = 18,
    kInputCloseQuote = 20,
    kInputDelaySeconds = 22,
    kInputFallbackFonts = 24,
    kInputBit12Word174 = 25,
};
// Save pane: items.
enum : int16_t {
    kSaveAutoSave = 5,
    kSaveIntervalFirst = 6,
    kSaveInterval = 7,
    kSaveIntervalLast = 8,
    kSaveBackups = 10,
    kSaveBackupFirst = 11,
    kSaveBackupCount = 12,
    kSaveBackupLast = 17,
    kSaveBesideDocument = 16,
    kSaveInFolder = 17,
    kSaveChooseFolder = 18,
    kSaveFolderPath = 19,
    kSaveBit11Word26 = 20,
    kSaveDocumentField = 21,
};
// Font-substitution pane: items.
enum : int16_t {
    kFontDefaultOn = 5,
    kFontNameLabel = 6,
    kFontName = 7,
    kFontSubstituteOn = 10,
    kFontSubstituteLabel = 11,
    kFontRadioFirst = 12,
    kFontRadioSecond = 13,
};
// Undo pane: items.
enum : int16_t { kUndoListPopup = 2, kUndoSteps = 4 };
// Project defaults pane: items.
enum : int16_t { kProjectPopup = 2, kProjectFirstFlag = 3, kProjectSecondFlag = 4 };
// Option-flags pane: items.
enum : int16_t { kOptionLabel = 3, kOptionRadioSet = 4, kOptionRadioClear = 5, kOptionFirst = 6, kOptionSecond = 7 };

// Hook 708's block names the display pane's sub-pane area.
// The display colour level at or below which the colour items are disabled.
extern int16_t displayColourLevel;

// The panes, for the sections and their tests.
class DisplayPane;
class InputPane;
class SavePane;
class FontSubstitutionPane;
class UndoPane;
class OptionFlagsPane;
class ProjectDefaultsPane;
DialogPane* makeDisplayPane();
DialogPane* makeInputPane();
DialogPane* makeSavePane();
DialogPane* makeFontSubstitutionPane();
DialogPane* makeUndoPane();
DialogPane* makeOptionFlagsPane();
DialogPane* makeProjectDefaultsPane();

// The two characters the input pane shows, as it remembers them (for its tests).
std::string inputPaneQuotes(DialogPane* pane);
