/*
 * Carries out commands on the current project, its layouts and the document windows: saving,
 * opening, the layout dialogs, deleting a layout, pasting from the scrap document, closing and
 * rezooming. The project and layout are looked up again from their ids at each call, and a command
 * without its target ends without acting. Separately, a pair of filters translates the command id
 * in the claim hook's block for modules of an older API level and back again, with idFilterActive
 * carrying from the first to the second whether the id was changed.
 */
#include "shell/commands/shell_command_handlers.h"

#include <cstring>
#include <vector>

#include "colour/colour_value_text.h"
#include "document/current_document.h"
#include "document/document_file_info.h"
#include "document/document_operations.h"
#include "document/document_table.h"
#include "document/layout_creation.h"
#include "document/open/document_file_job.h"
#include "document/open/open_document.h"
#include "document/project_object.h"
#include "document/ui/layout_dialog.h"
#include "document/document_record.h"
#include "document/document_save.h"
#include "document/project_entries.h"
#include "document/project_registry.h"
#include "fileformat/file_error.h"
#include "document/view_registry.h"
#include "items/current_item.h"
#include "items/item_accessors.h"
#include "items/item_hit_testing.h"
#include "items/item_paste.h"
#include "items/item_kind_change.h"
#include "items/item_object.h"
#include "items/item_stories.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "shared/shared_content_manager.h"
#include "shell/commands/run_command.h"
#include "shell/project_window_object.h"
#include "text/stories/story.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/mdi_windows.h"
#include "toolbox/fixed_math.h"
#include "document/layout_view.h"
#include "document/rulers.h"
#include "document/ui/project_windows.h"
#include "view/view_zoom.h"
#include "toolbox/files.h"
#include "toolbox/interface_requests.h"
#include "toolbox/interface_texts.h"
#include "toolbox/resources.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/file_dialogs.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

// Set when the downgrade changed an id and cleared by every upgrade call. There is one flag for
// all modules, so a downgrade must be followed by its own upgrade before the next module's turn.
uint8_t idFilterActive = 0;

// Has three outcomes: 0 when the project was saved, -1 when there is no current project, and an
// exception when the write failed, so a caller must be ready for both kinds of failure.
int32_t writeProjectFile() {
    int32_t projectId = -1;
    currentProjectId(&projectId);
    ProjectObject* project = projectRegistry && projectId != -1 ? projectRegistry->projectById(projectId) : nullptr;
    if (!project) return -1;
    // The writer reports a failed write as a file error, which leaves to the caller.
    throwIfFileError(saveProject(project));
    return 0;
}

// Chooses the warning for content about to be lost from two facts: whether the item holds content,
// and whether the project's shared content has an entry for it. An empty text box that is shared
// gets kSharedLinkLossMessage, the same box with text kContentSharedLossMessage, and an empty
// unshared one 0, for no warning.
int32_t contentLossMessage(ItemObject* item) {
    if (!item) return 0;
    bool shared = false;
    if (item->kind == kItemPlain || item->kind == kItemTextBox || item->kind == kItemPictureBox || item->kind == kItemLine) {
        const ProjectObject* project = projectOfItem(item);
        const SharedContentManager* manager = project ? project->projectSharedContent() : nullptr;
        shared = manager && manager->holdsEntryFor(item);
    }
    bool hasContent = false;
    if (item->kind == kItemTextBox) {
        const Story* story = storyOfTextBox(item);
        hasContent = story && story->characterCount() > 0;
    } else if (item->kind == kItemPictureBox) {
        // A picture whose data still lies in its store is a picture all the same.
        const auto* box = dynamic_cast<const PictureBoxItem*>(item);
        hasContent = box && box->content() && box->content()->hasPicture();
    }
    if (hasContent) return shared ? kContentSharedLossMessage : kContentLossMessage;
    return shared ? kSharedLinkLossMessage : 0;
}

// Answers the object that the change hands back, or null when it failed; callers should go on with
// the answer, not with the item they passed in.
ItemObject* setItemContentKind(ItemObject* item, uint8_t kind) {
    ItemObject* result = nullptr;
    if (changeItemKind(item, &result, kind, true) != 0) return nullptr;
    return result;
}

namespace {
// The id lies at byte 8 of the block, as in ClaimCommandHookBlock; a change to that record's
// layout must be made here and in writeId too.
int16_t readId(const void* block) {
    int16_t id;
    std::memcpy(&id, static_cast<const uint8_t*>(block) + 8, sizeof id);
    return id;
}
void writeId(void* block, int16_t id) { std::memcpy(static_cast<uint8_t*>(block) + 8, &id, sizeof id); }
bool inRange(int32_t id, int32_t first, int32_t last) { return id >= first && id <= last; }
bool isOldModule(const ModuleRecord* module) { return module && module->apiLevel < kCurrentCommandIdLevel; }
}  // namespace

int32_t downgradeCommandIdForModule(const ModuleRecord* module, void* block) {
    if (!block || !isOldModule(module)) return 0;
    const int16_t id = readId(block);
    int32_t to = id;
    // The narrow ranges come first because 3208 to 3216 also lies within 3203 to 3600: 3210
    // becomes 3209, not 3110, while Close All, 3207, becomes 3107.
    if (inRange(id, 113, 120) || inRange(id, 914, 916) || inRange(id, 3208, 3216)) to = id - 1;
    else if (inRange(id, 2900, 3005) || inRange(id, 3100, 3103) || inRange(id, 3203, 3600)) to = id - 100;
    if (to != id) {
        writeId(block, static_cast<int16_t>(to));
        idFilterActive = 1;
    }
    return 0;
}

// Undoes the downgrade after an old module has seen the block: 3107 becomes 3207 again and 3209
// becomes 3210. The flag is needed because the ranges alone cannot tell: 112 passes the downgrade
// unchanged, yet would become 113 here.
int32_t upgradeCommandIdForModule(const ModuleRecord* module, void* block) {
    const bool active = idFilterActive != 0;
    // Cleared before the early returns, so that no later block is translated on account of this
    // one.
    idFilterActive = 0;
    if (!block || !active || !isOldModule(module)) return 0;
    const int16_t id = readId(block);
    int32_t to = id;
    if (inRange(id, 112, 119) || inRange(id, 913, 915) || inRange(id, 3207, 3215)) to = id + 1;
    else if (inRange(id, 2800, 2905) || inRange(id, 3000, 3003) || inRange(id, 3103, 3500)) to = id + 100;
    writeId(block, static_cast<int16_t>(to));
    return 0;
}

// The argument matters only with refresh. The update is flushed at once, so the interface is
// current when this returns.
void finishCommandRefresh(bool refresh, int32_t argument, bool update) {
    if (refresh) RefreshMeasurements(argument);
    if (update) {
        RequestUiUpdate(1);
        FlushUiUpdate();
    }
}

void installCommandIdFilters() {
    setHookBlockAdapters(kHookClaimCommand, downgradeCommandIdForModule, upgradeCommandIdForModule);
}

// The open command.

namespace {
// The title of the open dialog.
constexpr int32_t kOpenDialogTitle = 609;
}  // namespace

int16_t openDocumentDialog(uint8_t* refresh) {
    // Set before the dialog is shown, so the caller is told to refresh even when the person
    // cancels or the file cannot be read.
    if (refresh) *refresh = 1;
    std::string path;
    if (!FileOpenDialog(InterfaceStringText(kOpenDialogTitle), kDocumentFileSuffix, &path)) return kOpenCancelled;
    FileSpec file;
    // Only a plain file is opened: a folder or a device chosen is as nothing chosen.
    if (FileSpecFromPath(path.c_str(), &file) != noErr || !FileSpecExists(file)) return kOpenCancelled;
    // The kind is read before the open so that a book is turned away without starting one; a read
    // error becomes the command's status.
    uint16_t kind = 0;
    if (const int32_t err = readFileKindWord(file, &kind)) return static_cast<int16_t>(err);
    if (kind == kBookFileKind) {
        // Books are not opened yet: nothing happens, as for a cancelled dialog.
        AlertBeep();
        return kOpenCancelled;
    }
    return openDocument(&file, 0, 0, 0, nullptr, nullptr, 0);
}

// The layout commands.

uint32_t defaultLayoutType() { return kPrintLayoutType; }

namespace {
// The current project and the record of its current layout (null when there is none).
ProjectObject* currentProjectAndLayout(DocumentRecord** layout) {
    // Both ids start at -1, which stands for none and is checked before either lookup.
    int32_t projectId = -1, layoutId = -1;
    getCurrentProjectAndLayout(&projectId, &layoutId);
    ProjectObject* project = projectRegistry && projectId != -1 ? projectRegistry->projectById(projectId) : nullptr;
    *layout = project && layoutId != -1 ? layoutRecordOfId(layoutId) : nullptr;
    // A layout that belongs to another project is dropped, so callers never pair one project with
    // another's layout. The project is answered even then, which is enough for a new layout.
    if (*layout && (*layout)->project != project) *layout = nullptr;
    return project;
}

int32_t runLayoutDialog(uint8_t mode) {
    DocumentRecord* layout = nullptr;
    ProjectObject* project = currentProjectAndLayout(&layout);
    // Only a new layout can do without a current one; duplicating and the properties need a layout
    // to start from. The answer is 0 whether or not a dialog was shown.
    if (!project || (mode != kLayoutNew && !layout)) return 0;
    LayoutDialog dialog(mode, defaultLayoutType(), project, layout);
    DlgRunModal(&dialog);
    return 0;
}
}  // namespace

int32_t newLayoutDialog() { return runLayoutDialog(kLayoutNew); }
int32_t duplicateLayoutDialog() { return runLayoutDialog(kLayoutDuplicate); }
int32_t layoutPropertiesDialog() { return runLayoutDialog(kLayoutProperties); }

bool mayDeleteLayout(ProjectObject& project, DocumentRecord& layout) {
    // A project keeps at least one layout: its windows show one. The modules are asked
    // here, before the user, and the deletion asks them no more.
    return project.layoutRecords().size() > 1 && mayDeleteDocument(layout) &&
           project.mayChangeProjectValue(layout.documentIndex, true);
}

int32_t deleteLayout() {
    DocumentRecord* layout = nullptr;
    ProjectObject* project = currentProjectAndLayout(&layout);
    if (!project || !layout || !mayDeleteLayout(*project, *layout)) return 0;
    // The id is taken before the alert and the removal works from it, so the record pointer is not
    // used once the alert has run.
    const DocumentId id = layout->documentId;
    if (!(appPreferenceByte(kPrefAskDeleteLayoutByte) & kPrefDontAskDeleteLayoutBit)) {
        char list[256] = {};
        LoadIndexedCString(list, kDeleteLayoutTexts, kDeleteLayoutText);
        std::string text = ReplaceParamInText(list, layout->name.str().substr(0, 32), "");
        // Keeps the text within 255 characters after up to 32 of the layout's name have been put
        // in.
        if (text.size() > 255) text.resize(255);
        const int16_t answer = ShowAlertWithText(text.c_str(), kDeleteLayoutText, -1, kDeleteLayoutAlert, -1);
        // An answer with bit 2 set gives up the deletion. Exactly 1 deletes and also turns off the
        // question for later; any other answer deletes and leaves the preference as it is.
        if (answer & 2) return 0;
        if (answer == 1) {
            if (Handle preferences = appPreferences();
                preferences && HandleSize(preferences) > kPrefAskDeleteLayoutByte)
                (*preferences)[kPrefAskDeleteLayoutByte] |= kPrefDontAskDeleteLayoutBit;
        }
    }
    return removeLayout(id, false);
}

// Asks one window to close, with the low 16 bits of the parameter in the high word of wParam: 1
// arrives as 0x10000. Null and owned windows are passed over with 1. A non-zero reply to WM_CLOSE
// gives 0, which by the convention of Windows enumeration callbacks ends the walk.
int32_t closeWindowCallback(HWND window, int32_t parameter) {
    if (!window || GetWindow(window, GW_OWNER)) return 1;
    const auto high = static_cast<WPARAM>(static_cast<uint16_t>(parameter)) << 16;
    return SendMessageA(window, WM_CLOSE, high, 0) != 0 ? 0 : 1;
}

void pasteScrapItems(bool inPlace) {
    DocumentRecord* current = currentDocument();
    DocumentRecord* scrap = documentTableBuilt() ? documentTable().documentAtIndex(scrapDocumentIndex) : nullptr;
    if (!current || !scrap) return;
    // Opened only once both documents are known, so a paste without them leaves no undo step; one
    // that pastes nothing discards its step below.
    UndoActionScope action(kPasteItemsUndoKind);
    ItemObject* first = firstTopLevelItem(spreadOfDocument(scrap->documentId, 1));
    LayoutView* view = layoutViewOfDocument(current);
    ItemObject* pasted = nullptr;
    if (first && view) {
        SetCursorById(-1);
        pasted = pasteItemIntoView(scrapDocumentIndex, 1, nullptr, true, view, nullptr, inPlace);
    }
    if (!pasted) action.discard = true;
}

// The zoom, before the document's scale factor, that rezoomAllWindows can give back to the views;
// it starts at 1.
Fixed savedZoomValue = kFixedOne;

void rezoomAllWindows() {
    if (!mdiClientWindow) return;
    const uint8_t how = commandModifiers & (kRezoomFitModifier | kRezoomOverviewModifier);
    if (commandModifiers & kRezoomOverviewModifier) commandSourceFlag = 1;
    // From the front child, then the others in the client's order.
    std::vector<HWND> windows;
    const HWND front = static_cast<HWND>(SendMessageA(mdiClientWindow, WM_MDIGETACTIVE, 0, 0));
    if (front) windows.push_back(front);
    // The handles are collected before any window is activated, since activating an MDI child
    // changes the order GetWindow walks and could skip or repeat windows.
    for (HWND w = GetWindow(mdiClientWindow, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w != front) windows.push_back(w);
    for (HWND w : windows) {
        // Messages sent to earlier windows may have destroyed this one since the list was made.
        if (!IsWindow(w)) continue;
        LayoutView* view = how ? layoutViewOfWindow(w) : nullptr;
        SendMessageA(mdiClientWindow, WM_MDIACTIVATE, static_cast<WPARAM>(w), 0);
        if (!view || !view->document()) continue;
        switch (how) {
        case kRezoomFitModifier:
            view->zoom = 0;
            scrollViewToRect(*view, kZoomToFit, kAnchorPage, nullptr);
            break;
        case kRezoomOverviewModifier:
            if (!view->showsMasterPages()) scrollViewToRect(*view, kZoomOverview, kAnchorTopLeft, nullptr);
            break;
        default:
            // The scroll gets the saved zoom times the document's scale factor, while the view
            // keeps the unscaled value: with 1 saved and a factor of 0.5, the scroll gets 0.5 and
            // view->zoom is 1.
            scrollViewToRect(*view, FixedMultiply(savedZoomValue, documentScaleFactor(view->document())), kAnchorPage,
                             nullptr);
            view->zoom = savedZoomValue;
            break;
        }
    }
    // The loop leaves the last window active, so the one that was in front at the start is brought
    // back, if it still exists.
    if (!windows.empty() && IsWindow(windows.front()))
        SendMessageA(mdiClientWindow, WM_MDIACTIVATE, static_cast<WPARAM>(windows.front()), 0);
}
