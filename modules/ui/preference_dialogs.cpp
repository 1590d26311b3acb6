/*
 * Runs the preference dialog modally for one of four sections and acts on how it ends.
 * openPreferenceDialog keeps the host object on its stack, publishes it in gHost and runs it; the
 * host's set-up event then adds the section's panes, and three of the sections also call hook
 * handlers here. Panes from modules find their dialog through gHost, so they can be added only
 * while a host is published. Confirming with item 1 applies the document block or saves the
 * application preferences.
 */
#include "modules/ui/preference_dialogs.h"

#include "modules/ui/preference_pane_layout.h"

#include <cstring>

#include "document/current_document.h"
#include "document/startup_stage.h"
#include "modules/hook_bus.h"
#include "modules/preferences_file.h"
#include "modules/ui/document_preference_panes.h"
#include "modules/ui/preference_pane_layout.h"
#include "modules/ui/preference_panes.h"
#include "toolbox/api_error.h"
#include "toolbox/interface_texts.h"
#include "toolbox/object_refs.h"
#include "toolbox/resource_file_scope.h"
#include "toolbox/resources.h"
#include "toolbox/text_string.h"

namespace {

// Null while no dialog runs; a nested run puts the outer host back when it ends.
PreferenceDialogHost* gHost = nullptr;
constexpr int32_t kNoDialog = 0x51000410;

// The program's text of the dialog's title by its section.
std::string sectionTitle(PreferenceSection section) {
    if (section == PreferenceSection::document) return documentPreferencesTitle();
    // The application and module pane sections share text 56.
    return InterfaceStringText(section == PreferenceSection::project ? 57 : 56);
}

// Adds a pane to the dialog's pane area and selects it when it is the one asked for.
int32_t addSectionPane(PreferenceDialogHost* host, DialogPane* pane, int32_t index) {
    // The new pane must already be in the area when the selection is made, because selecting picks
    // the last pane there.
    if (const int32_t error = DlgAddPane(kPreferencePaneArea, pane)) return error;
    selectRequestedPane(host, index);
    return 0;
}

}  // namespace

// A negative index asks for no particular pane; zero and up count the section's panes in the order
// they are added.
PreferenceDialogHost::PreferenceDialogHost(PreferenceSection section, int32_t requestedIndex)
    : DialogPane(kPreferenceDialogId), section(section), requestedIndex(requestedIndex),
      requested(requestedIndex >= 0) {
    block.version = kSettingsBlockVersion;
}

// Runs after applyDocumentPreferences, since the host is a local of openPreferenceDialog, so a
// methods handle still in the block is released whether the dialog was confirmed or cancelled.
PreferenceDialogHost::~PreferenceDialogHost() {
    if (Handle methods = exchangeMethods(block); HandleIsValid(methods)) HandleDispose(methods);
    ObjectRefRelease(&record);
    if (gHost == this) gHost = nullptr;
}

int32_t PreferenceDialogHost::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event, sectionTitle(section), true);
    case kDlgEventDefineItems:
        DlgDefineItem(kPreferencePaneArea, DlgItemKind::paneArea);
        setPreferencePaneFrame();
        // The window holds the pane area whichever pane shows, so that it keeps its size
        // as the panes are chosen.
        // The choice of panes lies at the top of the pane area.
        if (DialogRecord* dialog = DlgGetCurrentRecord()) {
            dialog->bounds = kPreferencePaneFrame;
            dialog->pageChoiceInArea = true;
        }
        return 1;
    case kDlgEventSetUp: {
        // The panes are added once the dialog's own items exist; each hears its opening
        // events as it is added.
        gHost = this;
        switch (section) {
        case PreferenceSection::application: openResult = openApplicationPreferences(this); break;
        case PreferenceSection::document: openResult = openDocumentPreferences(this); break;
        case PreferenceSection::modulePanes: openResult = openThreePaneSection(this); break;
        case PreferenceSection::project: openResult = openProjectSection(this); break;
        }
        // A failed opening ends the run as item 2; openPreferenceDialog then returns openResult
        // instead of the item and neither applies nor saves.
        if (openResult) DlgEndRunAsItem(2);
        return 1;
    }
    default:
        return 0;
    }
}

PreferenceDialogHost* currentPreferenceHost() { return gHost; }

void setPreferencePaneFrame() { DlgSetItemRect(kPreferencePaneArea, kPreferencePaneFrame); }

// Pane indexes start at zero, hence count - 1; an empty area is left alone.
void selectLastPane(int16_t item) {
    if (const int32_t count = DlgGetPaneCount(item); count > 0) DlgSetPane(item, count - 1);
}

// Must be called right after the pane with this index is added. With requestedIndex 2 in the
// application section, the match comes when the third pane has just gone in, and later panes don't
// match, so it stays selected.
void selectRequestedPane(PreferenceDialogHost* host, int32_t index) {
    if (host && host->requested && host->requestedIndex == index) selectLastPane(kPreferencePaneArea);
}

int32_t openApplicationPreferences(PreferenceDialogHost* host) {
    // The order here fixes the indexes that callers request: 0 is the display pane, 5 the option
    // flags pane.
    DialogPane* (*const makers[])() = {makeDisplayPane, makeInputPane,  makeFontSubstitutionPane,
                                       makeSavePane,    makeUndoPane,   makeOptionFlagsPane};
    int32_t index = 0;
    // The first failure stops the loop, and the hook handlers below are not called.
    for (auto make : makers)
        if (const int32_t error = addSectionPane(host, make(), index++)) return error;
    DialogRecord* dialog = DlgGetCurrentRecord();
    // Held in a local so that the reference outlives the handler call that uses it.
    LentObjectRef ref(dialog);
    PreferenceHookBlock block{{0, 0, ref.ref(), 0}};
    callHookHandlers(-1, kHookApplicationPreferences, &block, 0, nullptr);
    return 0;
}

// Handlers get the address of addModulePaneForHook in word 3, not the dialog in word 2 as in the
// other sections. That callback takes no host and relies on gHost, which the set-up event assigns
// before calling this.
int32_t openThreePaneSection(PreferenceDialogHost* host) {
    // The section holds the panes that modules add through the callback of hook 465.
    PreferenceHookBlock block{};
    const auto callback = &addModulePaneForHook;
    static_assert(sizeof(callback) == 8);
    LentObjectRef ref(reinterpret_cast<const void*>(callback));
    block.words[3] = ref.ref();
    callHookHandlers(-1, kHookModulePanes, &block, 0, nullptr);
    return 0;
}

int32_t openProjectSection(PreferenceDialogHost* host) {
    if (const int32_t error = addSectionPane(host, makeProjectDefaultsPane(), 0)) return error;
    // Without a request the project pane is shown; a request for index 0 was already met by
    // addSectionPane.
    if (!host->requested) selectLastPane(kPreferencePaneArea);
    LentObjectRef ref(DlgGetCurrentRecord());
    PreferenceHookBlock block{{0, 0, ref.ref(), 0}};
    callHookHandlers(-1, kHookProjectPreferences, &block, 0, nullptr);
    return 0;
}

// Returns kApiOutOfRange for an unknown section, the opening error if the panes could not be
// built, or else the item that ended the dialog.
int32_t openPreferenceDialog(int32_t first, int32_t second, int32_t) {
    ApiCall call;
    PreferenceSection section;
    switch (first) {
    case 0: section = PreferenceSection::application; break;
    case 1: section = PreferenceSection::project; break;
    case 2: section = PreferenceSection::document; break;
    case 3: section = PreferenceSection::modulePanes; break;
    default: return call.fail(kApiOutOfRange);
    }
    // Opened before usePreferencesFile and closed after the host is destroyed, so it spans both
    // the run and the saving.
    ResourceCurrentFileScope file;
    usePreferencesFile();
    PreferenceDialogHost host(section, second);
    PreferenceDialogHost* saved = gHost;
    gHost = &host;
    const int16_t end = DlgRunModal(&host);
    // Restored before the block is applied, so applyDocumentPreferences has to work from the host
    // passed to it, not from currentPreferenceHost.
    gHost = saved;
    if (host.openResult) return host.openResult;
    if (end == 1) {
        if (section == PreferenceSection::document)
            applyDocumentPreferences(&host);
        else
            saveApplicationPreferences();
    }
    return end;
}

int32_t preferenceEntryAnsweringZero() { return 0; }

// Delivers the check event to the current dialog and reports its result; it does not end the
// dialog itself. The answer is 0 without a dialog, and a null answer pointer still lets the check
// run.
void confirmCurrentDialog(int32_t* answer) {
    DialogRecord* dialog = DlgGetCurrentRecord();
    int32_t result = 0;
    if (dialog) {
        DialogEvent check;
        check.code = kDlgEventCheckOk;
        dialog->deliver(check);
        result = check.result;
    }
    if (answer) *answer = result;
}

// The name is copied, but data is kept as a bare pointer and must stay valid for as long as the
// pane can receive events.
ModulePane::ModulePane(int32_t requested, const char* name, uint32_t value, ModulePaneCallback callback, void* data,
                       uint32_t third, int16_t resourceFile)
    : DialogPane(kModulePaneId), requested(requested), value(value), callback(callback), data(data), third(third),
      resourceFile_(resourceFile) {
    // The caller has checked that the name fits with its terminator.
    std::strncpy(name_, name, kModulePaneNameSize - 1);
}

int32_t ModulePane::handleEvent(DialogEvent& event) {
    if (event.code == kDlgEventTitle) return describe(event, name_);
    // Other events never reach the module, and a pane without a callback still has its title.
    if (!callback || (event.code != kDlgEventSetUp && event.code != kDlgEventOk)) return 0;
    ResourceCurrentFileScope file;
    if (resourceFile_ >= 0) ResourceUseFile(resourceFile_);
    return callback(data, &event) ? 1 : 0;
}

// A null or overlong name is refused before the host and dialog are looked at, so a bad name gives
// kApiOutOfRange even when no dialog is open.
int32_t addModulePane(PreferenceDialogHost* host, const char* name, uint32_t value, int32_t select,
                      ModulePaneCallback callback, void* data, uint32_t third) {
    ApiCall call;
    if (!name) return call.fail(kApiOutOfRange);
    // The name's 256 bytes hold 255 characters and the terminator; a longer one is refused.
    if (std::strlen(name) >= kModulePaneNameSize) return call.fail(kApiOutOfRange);
    if (!host || !DlgGetCurrentRecord()) return call.fail(kApiNoObject);
    const int16_t file = callingModuleResourceFile();
    ResourceCurrentFileScope scope;
    // Done before the pane is added because adding it delivers its opening events; the pane also
    // keeps the file number for later callbacks.
    if (file >= 0) ResourceUseFile(file);
    // No request is passed on as 0, so the pane cannot tell it from a request for index 0.
    auto* pane = new ModulePane(host->requested ? host->requestedIndex : 0, name, value, callback, data, third, file);
    if (const int32_t error = DlgAddPane(kPreferencePaneArea, pane)) return call.fail(error);
    if (select) selectLastPane(kPreferencePaneArea);
    return 0;
}

// Without a host this returns 0 just as on success, so 0 does not prove that a pane was added. A
// null name becomes a null pointer, which addModulePane refuses.
int32_t addModulePaneByRef(const String* name, uint32_t value, int32_t select, ModulePaneCallback callback, void* data,
                           uint32_t third) {
    if (!gHost) return 0;
    return addModulePane(gHost, name ? name->c_str() : nullptr, value, select, callback, data, third);
}

// Differs from addModulePaneByRef in reporting a missing host as kNoDialog.
int32_t addModulePaneByRefChecked(const String* name, uint32_t value, int32_t select, ModulePaneCallback callback,
                                  void* data, uint32_t third) {
    if (!gHost) return kNoDialog;
    return addModulePaneByRef(name, value, select, callback, data, third);
}

// Its address goes to the handlers of kHookModulePanes, so its parameters must stay in step with
// what they call.
int32_t addModulePaneForHook(const char* name, uint32_t value, int32_t select, ModulePaneCallback callback, void* data,
                             uint32_t third) {
    if (!gHost) return 0;
    return addModulePane(gHost, name, value, select, callback, data, third);
}
