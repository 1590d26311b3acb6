// The preference dialogs: the modal dialog that the Preferences commands open, its
// sections (the application panes, the document panes, the project defaults, and the
// section of module panes), the panes of the application preference record, and the
// panes that add-on modules add. Every pane reads its record at set-up and writes it only
// when the dialog is confirmed. Headless: the items are defined in code and a modal run
// takes its answers from the dialog script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/document_settings_exchange.h"
#include "toolbox/memory.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"
#include "toolbox/ui/dialog_manager.h"

// The modal preference dialog and its pane area.
constexpr int16_t kPreferenceDialogId = 286;
constexpr int16_t kPreferencePaneArea = 1;

// Pane ids.
enum : int16_t {
    kSavePaneId = 291,
    kDisplayPaneId = 292,
    kInputPaneId = 293,
    kOptionFlagsPaneId = 394,
    kFontSubstitutionPaneId = 553,
    kProjectDefaultsPaneId = 566,
    kUndoPaneId = 6000,
    kModulePaneId = 1300,
};

// Hooks the dialogs raise.
enum : int16_t {
    kHookApplicationPreferences = 279,
    kHookDocumentPreferences = 280,
    kHookWarningsReset = 346,
    kHookModulePanes = 465,
    kHookProjectPreferences = 611,
    kHookDisplaySubPane = 708,
};

// Messages and alerts.
enum : int32_t {
    kMessageZoomLimit = 46,
    kAlertZoomLimit = 512,
    kMessageSameQuotes = 145,
    kMessageCharacterRefused = 296,
    kMessageFolderNotMade = 122,
    kAlertFolderMissing = 608,
    kAlertFolderCreate = 1,
    kMessageValueOutOfRange = 26,
};

// The default font's name in the preferences file: 'DRFN' 0, 512 name bytes (not
// terminated) and a 32-bit count of characters.
constexpr FourCharCode kDefaultFontType = fourCC("DRFN");
constexpr int32_t kDefaultFontRecordSize = 516;
// 1 once the default font number has been resolved in this run; the font code clears it
// when the font list changes.
extern uint8_t DefaultFontState;
int32_t defaultFontNumber();
void setDefaultFontName(const std::string& name);

// Hook blocks: 16 bytes, the third word the dialog's object reference (or the pane area's
// item for hook 708, the callback for hook 465 in the fourth word).
#pragma pack(push, 1)
struct PreferenceHookBlock {
    uint32_t words[4];
};
#pragma pack(pop)
static_assert(sizeof(PreferenceHookBlock) == 16);

// Sections of the modal dialog.
enum class PreferenceSection : uint8_t { application, document, modulePanes, project };

// The dialog host of a modal run: the section it shows, the pane asked to be shown first
// (with whether one was asked), and for the document section the settings block and its
// record.
class PreferenceDialogHost : public DialogPane {
public:
    PreferenceDialogHost(PreferenceSection section, int32_t requestedIndex);
    ~PreferenceDialogHost() override;
    int32_t handleEvent(DialogEvent& event) override;

    PreferenceSection section;
    int32_t requestedIndex;
    bool requested;
    DocumentSettingsExchange block{};
    DocumentPreferences record{};
    // The error pair's code of building the section (0 when it was built).
    int32_t openResult = 0;
    // A confirmed change that the current document's undo history takes as one step.
    bool recordSettingsStep = false;
    // A confirmed unit change of the current layout: the item palette is refreshed once the
    // layout has the record.
    bool refreshItemPanes = false;
};

// The host of the dialog being built or run (null outside one).
PreferenceDialogHost* currentPreferenceHost();

// The pane area of the current dialog gets its frame (left 0, top 0, right 312, bottom 340).
void setPreferencePaneFrame();
// Selects the last pane added to item 1 when its index is the one the host asked for.
void selectRequestedPane(PreferenceDialogHost* host, int32_t index);
void selectLastPane(int16_t item);

// Builds the sections into the current dialog; 0 or the error pair's code.
int32_t openApplicationPreferences(PreferenceDialogHost* host);
int32_t openThreePaneSection(PreferenceDialogHost* host);
int32_t openProjectSection(PreferenceDialogHost* host);

// The command entry (add-on slot 2801): first 0 the application panes, 1 the project
// defaults, 2 the document panes, 3 the module panes; second the pane shown first (-1: none).
// Answers the run's end item (1 confirmed, 2 cancelled) or an error pair's code.
int32_t openPreferenceDialog(int32_t first, int32_t second, int32_t third);
// The add-on entry of slot 2376: always 0.
int32_t preferenceEntryAnsweringZero();
// Sends the confirm check to the current dialog and stores whether it refused (2) or not (0).
void confirmCurrentDialog(int32_t* answer);

// A module's pane. The name is kept in 256 bytes: at most 255 characters and the zero.
constexpr size_t kModulePaneNameSize = 256;
using ModulePaneCallback = int32_t (*)(void* data, DialogEvent* event);
class ModulePane : public DialogPane {
public:
    ModulePane(int32_t requested, const char* name, uint32_t value, ModulePaneCallback callback, void* data,
               uint32_t third, int16_t resourceFile);
    int32_t handleEvent(DialogEvent& event) override;
    const char* name() const { return name_; }
    int16_t resourceFile() const { return resourceFile_; }
    int32_t requested;
    uint32_t value;
    ModulePaneCallback callback;
    void* data;
    uint32_t third;

private:
    char name_[kModulePaneNameSize] = {};
    int16_t resourceFile_;
};
// Adds a module's pane to the current dialog; 0 or the error pair's code (4 without a
// dialog, 5 without a name).
int32_t addModulePane(PreferenceDialogHost* host, const char* name, uint32_t value, int32_t select,
                      ModulePaneCallback callback, void* data, uint32_t third);
int32_t addModulePaneByRef(const String* name, uint32_t value, int32_t select, ModulePaneCallback callback,
                           void* data, uint32_t third);
// The form that answers 0x51000410 without a current dialog.
int32_t addModulePaneByRefChecked(const String* name, uint32_t value, int32_t select, ModulePaneCallback callback,
                                  void* data, uint32_t third);
// The callback that hook 465 hands to modules.
int32_t addModulePaneForHook(const char* name, uint32_t value, int32_t select, ModulePaneCallback callback,
                             void* data, uint32_t third);
using AddModulePaneFunction = int32_t (*)(const char*, uint32_t, int32_t, ModulePaneCallback, void*, uint32_t);

// The option record of pane 394: byte 2 holds its three flags.
extern uint8_t preferenceOptionRecord[4];

// Helpers the document panes share: a popup filled from a string list (at least
// minimumRows rows), and a pane's identify, define and close events answered.
void fillPopupFromList(int16_t item, int16_t listId, int32_t minimumRows);
