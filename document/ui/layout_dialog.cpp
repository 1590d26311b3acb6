/*
 * Runs one dialog for four jobs: a new project, a new layout, a duplicate and the properties of a
 * layout. During set-up the module behind each layout type adds its settings panes, and popup row
 * and pane share one number that rows_ maps to the type. OK passes through checkBeforeOk, ok,
 * closeUndoAction and cleanUpHistories in that order, with name_, startedWith_, stepAtOk_ and
 * result_ carrying the state from one to the next. The chosen pane supplies the settings and is
 * told of the outcome by events. runNewProjectDialog gives hook handlers the chance to take over
 * before it opens the dialog.
 */
#include "document/ui/layout_dialog.h"

#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/layout_creation.h"
#include "document/new_layout_defaults.h"
#include "document/project_entries.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/ui/project_window_entries.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "document/layout_type_table.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/interface_texts.h"
#include "toolbox/resources.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"

uint8_t newProjectDialogFlag = 0;

namespace {

constexpr int32_t kPrefSingleLayoutDefault = 293;
constexpr int32_t kProjectNameString = 628;
constexpr const char* kProjectNameSuffix = " 1";
constexpr int32_t kLockMenuString = 8834;

// 0 means there is no title string, as for a new project, and the title event then leaves the
// dialog's title alone.
int32_t titleStringOf(uint8_t mode) {
    switch (mode) {
    case kLayoutNew: return 627;
    case kLayoutDuplicate: return 629;
    case kLayoutProperties: return 630;
    default: return 0;
    }
}

// Unpacks the code from its highest byte to its lowest: 0x41424344 gives "ABCD". The fifth element
// ends the string.
std::string typeName(FourCharCode type) {
    const char c[5] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16), static_cast<char>(type >> 8),
                       static_cast<char>(type), 0};
    return c;
}

}  // namespace

// A record's own project takes precedence over the project argument. The flag's old value is saved
// in the initialiser list, before the body can raise it, so the destructor restores what was there
// even when dialogs are nested.
LayoutDialog::LayoutDialog(uint8_t mode, FourCharCode preselected, ProjectObject* project, DocumentRecord* record)
    : DialogPane(kLayoutDialogId), preselected_(preselected), project_(record ? record->project : project),
      record_(record), mode_(mode), editExisting_(mode == kLayoutDuplicate || mode == kLayoutProperties),
      savedNewProjectFlag_(newProjectDialogFlag) {
    if (mode == kLayoutNewProject && newProjectDialogFlag == 0) newProjectDialogFlag = 1;
}

LayoutDialog::~LayoutDialog() {
    newProjectDialogFlag = savedNewProjectFlag_;
    rows_.clear();
}

// Returns the message to show rather than a yes or no. In single-layout mode the name is compared
// with the one saved in the project, otherwise with the names of its layouts; without a project
// nothing can clash.
int32_t LayoutDialog::isLayoutNameTaken(const std::string& name) const {
    if (!project_) return 0;
    if (project_->singleLayoutMode) return name == project_->savedLayoutName.str() ? kMessageNameTaken : 0;
    return project_->findLayoutByName(String(name)) != kNoDocument ? kMessageNameTaken : 0;
}

// The order matters: in properties mode an unchanged name is accepted before the search for
// duplicates, or the layout would clash with itself. A new project skips that search. The first
// check that fails decides the message.
int32_t LayoutDialog::validateLayoutName(const std::string& name) const {
    if (name.empty()) return kMessageNameEmpty;
    if (mode_ == kLayoutProperties && record_ && name == record_->name.str()) return 0;
    if (mode_ != kLayoutNewProject)
        if (int32_t taken = isLayoutNameTaken(name)) return taken;
    if (!isValidLayoutName(name)) return kMessageNameInvalid;
    return 0;
}

// The popup row can serve as the pane number because setUp adds one row for each pane, in the same
// order. A negative row gives null.
DialogPane* LayoutDialog::chosenPane() const {
    const int32_t row = DlgGetItemValue(kLayoutTypePopup);
    return row >= 0 ? DlgGetPaneAt(kLayoutPaneArea, row) : nullptr;
}

// A row without an entry gives type 0, which ok() treats as nothing to do.
FourCharCode LayoutDialog::chosenType() const {
    auto it = rows_.find(DlgGetItemValue(kLayoutTypePopup));
    return it == rows_.end() ? 0 : it->second;
}

void LayoutDialog::defineItems() {
    if (mode_ == kLayoutProperties) {
        DlgDefineItem(kLayoutLockControl, DlgItemKind::popup);
        int32_t row = 0;
        DlgListAddRow(kLayoutLockControl, kDlgRowEnd, &row);
        DlgListSetRowText(kLayoutLockControl, row, InterfaceStringText(kLockMenuString));
    }
    DlgDefineItem(1, DlgItemKind::button);
    DlgDefineItem(2, DlgItemKind::button);
    DlgDefineItem(kLayoutTypePopup, DlgItemKind::popup);
    DlgDefineItem(kLayoutTypeLabel, DlgItemKind::label);
    DlgDefineItem(kLayoutNameLabel, DlgItemKind::label);
    DlgDefineItem(kLayoutPaneArea, DlgItemKind::paneArea);
    DlgDefineItem(kLayoutNameText, DlgItemKind::text);
    DlgSetTextLimit(kLayoutNameText, 255);
    DlgDefineItem(kLayoutSingleMode, DlgItemKind::checkBox);
}

// The panes must come first, since the rows, the starting selection and the visible pane depend on
// them. The closing call to updateLayoutDialogItems applies the lock state over the item states
// set here.
void LayoutDialog::setUp() {
    const FourCharCode ownType = record_ ? static_cast<FourCharCode>(record_->settings.fileTypeCode) : 0;
    // Choosing another type replaces the layout, so in properties mode other types are offered
    // only if this layout may be deleted. Otherwise the loop lets just its own type through.
    const bool othersOffered = mode_ != kLayoutProperties || (record_ && mayDeleteDocument(*record_));
    const bool bound = editExisting_ || mode_ == kLayoutNew;
    for (const LayoutTypeRecord& type : presetTable()) {
        if (!othersOffered && type.typeId != ownType) continue;
        // A module may add any number of panes, so the count is taken before and after the call.
        // With 2 panes before and 4 after, panes 2 and 3 both get a row for this type.
        const int32_t before = DlgGetPaneCount(kLayoutPaneArea);
        AddTypePaneBlock block{};
        block.paneItem = kLayoutPaneArea;
        block.layoutIndex = bound && record_ ? record_->documentIndex : kNoDocument;
        block.mode = mode_;
        if (callHookHandlers(static_cast<int16_t>(type.ownerModule), kMessageAddTypePane, &block, 0, nullptr) != 0)
            continue;
        for (int32_t pane = before; pane < DlgGetPaneCount(kLayoutPaneArea); ++pane) {
            int32_t row = 0;
            DlgListAddRow(kLayoutTypePopup, kDlgRowEnd, &row);
            DlgListSetRowText(kLayoutTypePopup, row, typeName(type.typeId));
            rows_[pane] = type.typeId;
        }
    }
    int32_t chosen = 0;
    // The type of an existing layout wins over the preselected one. If no pane has the wanted
    // type, row 0 stays chosen.
    const FourCharCode wanted = record_ ? ownType : preselected_;
    // The map runs in ascending pane order, so the first pane of the wanted type is taken.
    for (const auto& [pane, type] : rows_)
        if (type == wanted) {
            chosen = pane;
            break;
        }
    // The inner maximum keeps the result at 0 rather than -1 when the popup has no rows.
    chosen = std::min<int32_t>(chosen, std::max<int32_t>(0, DlgListRowCount(kLayoutTypePopup) - 1));
    DlgShowItem(kLayoutLockControl, false);

    String name;
    switch (mode_) {
    case kLayoutNewProject:
        name = String(InterfaceStringText(kProjectNameString) + kProjectNameSuffix);
        DlgSetCheck(kLayoutSingleMode, appPreferenceByte(kPrefSingleLayoutDefault) != 0);
        break;
    case kLayoutNew:
        if (project_) project_->makeUniqueLayoutName(name, nullptr);
        DlgShowItem(kLayoutSingleMode, false);
        break;
    case kLayoutDuplicate:
        // The duplicate's name is worked out with the source layout's name at hand, whereas a new
        // layout passes none.
        if (project_ && record_) project_->makeUniqueLayoutName(name, &record_->name);
        DlgShowItem(kLayoutSingleMode, false);
        break;
    default:
        DlgShowItem(kLayoutSingleMode, false);
        // In single-layout mode the field shows the project's saved name and can't be edited.
        // checkBeforeOk later puts the record's own name in its place.
        if (record_ && project_ && project_->singleLayoutMode) {
            name = project_->savedLayoutName;
            DlgSetItemState(kLayoutNameText, kItemDisabled);
        } else if (record_) {
            name = record_->name;
            if (!mayRenameDocument(*record_)) DlgSetItemState(kLayoutNameText, kItemDisabled);
        }
        break;
    }
    DlgSetItemText(kLayoutNameText, name.str());
    if (DlgGetItemState(kLayoutNameText) & kItemEnabled) DlgSelectItemText(kLayoutNameText, 0, -1);
    // Popup and pane area are set to the same number; chosenPane and chosenType rely on the two
    // staying in step.
    DlgListSelectRow(kLayoutTypePopup, chosen);
    DlgSetPane(kLayoutPaneArea, chosen);
    updateLayoutDialogItems();
}

// Applies only to the modes that work on an existing layout. A lock disables the type in both, but
// blocks OK and the name only for properties, so a locked layout can still be duplicated under a
// new name.
void LayoutDialog::updateLayoutDialogItems() {
    if (!editExisting_ || !record_) return;
    const bool locked = record_->lockRegistry.isLocked();
    DlgSetItemState(kLayoutTypeLabel, locked ? kItemDisabled : kItemEnabled);
    DlgSetItemState(kLayoutTypePopup, locked ? kItemDisabled : kItemEnabled);
    DlgSetItemState(1, locked && mode_ == kLayoutProperties ? kItemDisabled : kItemEnabled);
    const bool fixedName = mode_ == kLayoutProperties &&
                           (locked || (project_ && project_->singleLayoutMode) || !mayRenameDocument(*record_));
    DlgSetItemState(kLayoutNameLabel, fixedName ? kItemDisabled : kItemEnabled);
    DlgSetItemState(kLayoutNameText, fixedName ? kItemDisabled : kItemEnabled);
}

// Closes or reopens the gap left by the name field. A field from 100 to 116 gives a shift of 20,
// by which the items below and the dialog's bottom edge move. The test of nameHidden_ keeps a
// repeated call from shifting everything twice.
void LayoutDialog::toggleLayoutNameItems(bool hide) {
    if (hide == nameHidden_) return;
    nameHidden_ = hide;
    IntRect field{};
    DlgGetItemRect(kLayoutNameText, &field);
    const int16_t d = static_cast<int16_t>(field.bottom - field.top + 4);
    const int16_t shift = hide ? static_cast<int16_t>(-d) : d;
    // The name label and text, 6 and 7, keep their place because they are only hidden. An item
    // with no rectangle is skipped.
    for (int16_t item : {1, 2, 3, 5, 4, 8, 9}) {
        IntRect r{};
        if (!DlgGetItemRect(item, &r)) continue;
        r.top = static_cast<int16_t>(r.top + shift);
        r.bottom = static_cast<int16_t>(r.bottom + shift);
        DlgSetItemRect(item, r);
    }
    DlgShowItem(kLayoutNameLabel, !hide);
    DlgShowItem(kLayoutNameText, !hide);
    if (!hide) DlgSelectItemText(kLayoutNameText, 0, -1);
    if (DialogRecord* d0 = dialog()) d0->bounds.bottom = static_cast<int16_t>(d0->bounds.bottom + shift);
}

bool LayoutDialog::checkBeforeOk() {
    std::string name = DlgGetItemText(kLayoutNameText);
    // The field shows the project's saved name here, so the record's name is substituted.
    // validateLayoutName then accepts it as unchanged.
    if (mode_ == kLayoutProperties && project_ && project_->singleLayoutMode && record_) name = record_->name.str();
    DlgSetItemText(kLayoutNameText, name);
    if (const int32_t message = validateLayoutName(name)) {
        DlgSelectItemText(kLayoutNameText, 0, -1);
        if (message == kMessageNameTaken) {
            const std::string text = InterfaceStringText(kProjectNameString);
            AlertParamText(1000, 0, reinterpret_cast<intptr_t>(text.c_str()), 0, 0);
        }
        ShowErrorMessage(message);
        updateLayoutDialogItems();
        return false;
    }
    // A change of type has to be confirmed by the user. Answer 2 returns to the dialog, with name_
    // not yet updated.
    if (mode_ == kLayoutProperties && record_ &&
        chosenType() != static_cast<FourCharCode>(record_->settings.fileTypeCode)) {
        AlertParamText(1000, 0, reinterpret_cast<intptr_t>(name.c_str()), 0, 0);
        AlertPrepareMessage(0, kMessageConfirmTypeChange, 0, 0);
        if (ShowAlert(kTypeChangeAlert) == 2) {
            DlgSelectItemText(kLayoutTypePopup, 0, 0);
            return false;
        }
    }
    name_ = name;
    // The chosen pane is asked last, once name and type have passed, and its refusal still blocks
    // OK.
    if (DialogPane* pane = chosenPane()) {
        DialogEvent check;
        check.code = 0x20000004;
        dialog()->deliver(check, pane);
        if (check.result == kDlgRefuse) return false;
    }
    return true;
}

// Relies on checkBeforeOk having stored name_. The pane first supplies the settings, hears of the
// new layout only on success, and gets the closing event on success and failure alike.
void LayoutDialog::ok() {
    // Both values must be taken before anything is created or changed, because cleanUpHistories
    // uses them to tell the state before OK from the result.
    startedWith_ = record_ ? record_->documentId : -1;
    stepAtOk_ = record_ && record_->undoHistory ? record_->undoHistory->topEntry(false) : nullptr;
    DialogPane* pane = chosenPane();
    const FourCharCode type = chosenType();
    // Leaving here keeps result_ at -1, which callers read as no layout made.
    if (!pane || !type) return;
    int32_t settings = 0;
    DialogEvent make;
    make.code = 0x20000001;
    // The event carries the address of `settings`, so the pane can write its answer there. It
    // stays 0 if the pane writes nothing.
    make.value = reinterpret_cast<intptr_t>(&settings);
    dialog()->deliver(make, pane);
    // The type is remembered as the last one used before the outcome is known, so a failed
    // creation also leaves it stored.
    setDefaultsLong(kDefaultsLastLayoutType, static_cast<int32_t>(type));
    saveNewLayoutDefaults();

    const String name(name_);
    DocumentId made = -1;
    int32_t result = 0;
    switch (mode_) {
    case kLayoutDuplicate:
        result = duplicateLayout(record_->documentId, name.ref(), type, settings, &made);
        break;
    case kLayoutProperties:
        result = changeLayout(record_->documentId, name.ref(), type, settings, &made);
        break;
    case kLayoutNew:
        result = project_ ? createLayout(project_->projectId, name.ref(), type, settings, &made) : kApiNoObject;
        break;
    default: {
        int32_t projectId = -1;
        // The project has to exist first, since createLayout needs its id. project_ now points to
        // the new project, or is null on failure, and project() hands that to the caller.
        result = createProjectWithWindow(&projectId, nullptr, false);
        project_ = result == 0 ? projectRegistry->projectById(projectId) : nullptr;
        if (project_) result = createLayout(projectId, name.ref(), type, settings, &made);
        break;
    }
    }
    if (result == 0 && made > 0) {
        DialogEvent announce;
        announce.code = 0x20000002;
        // The entries return a layout's id, but the pane is told its index, so the record is
        // looked up first.
        const DocumentRecord* record = layoutRecordOfId(made);
        announce.value = record ? record->documentIndex : kNoDocument;
        dialog()->deliver(announce, pane);
    }
    DialogEvent finish;
    finish.code = 0x20000003;
    finish.value = settings;
    dialog()->deliver(finish, pane);
    if (mode_ == kLayoutNewProject && project_) project_->setSingleLayoutMode(DlgGetCheck(kLayoutSingleMode), true);
    result_ = result == 0 ? made : -1;
}

void LayoutDialog::cleanUpHistories() {
    // Stops when nothing was made, when there was no starting layout, or when the id is unchanged.
    // Start 12 and result 12 means the layout was kept along with its history; result 15 goes on.
    if (result_ <= 0 || result_ == startedWith_ || startedWith_ <= 0) return;
    if (mode_ == kLayoutProperties) {
        // The layout was replaced by one of another type: an empty group of kind 0 clears
        // the history of the current layout.
        beginUndoGroup(0, 0, nullptr);
        endUndoGroup();
        return;
    }
    if (mode_ != kLayoutDuplicate) return;
    const DocumentRecord* made = layoutRecordOfId(result_);
    if (made && made->undoHistory) withdrawLatestUndoStep(made->undoHistory, 0, stepAtOk_);
}

// Ends the action only if this dialog opened it, and clears the flag first so that a second call
// does nothing.
void LayoutDialog::closeUndoAction() {
    if (!undoOpened_) return;
    undoOpened_ = false;
    endUndoAction();
}

int32_t LayoutDialog::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventDefineItems:
        defineItems();
        return 1;
    case kDlgEventTitle:
        if (DialogRecord* d = dialog(); d && titleStringOf(mode_)) d->title = InterfaceStringText(titleStringOf(mode_));
        return 1;
    case kDlgEventBeforeSetUp:
        // Everything the dialog does to an existing layout is one undo action.
        if (record_ && record_->undoHistory && beginUndoAction(kLayoutChangeUndoKind, 0) == 1) undoOpened_ = true;
        return 1;
    case kDlgEventSetUp:
        setUp();
        return 1;
    case kDlgEventItemHit:
        if (event.item == kLayoutTypePopup && event.detail == kHitRowChosen) {
            const int32_t row = DlgGetItemValue(kLayoutTypePopup);
            // If the pane can't be shown, the popup returns to the row of the pane still showing,
            // so the two don't drift apart.
            if (!DlgSetPane(kLayoutPaneArea, row)) DlgListSelectRow(kLayoutTypePopup, DlgGetPane(kLayoutPaneArea));
            return 1;
        }
        if (event.item == kLayoutSingleMode && event.detail == kHitClick) {
            toggleLayoutNameItems(DlgGetCheck(kLayoutSingleMode));
            return 1;
        }
        if (event.item == kLayoutLockControl && event.detail == kHitClick && record_) {
            // The lock switches at once and doesn't wait for OK, so the items and the rest of the
            // dialog are updated straight away.
            record_->lockRegistry.setLocked(!record_->lockRegistry.isLocked());
            updateLayoutDialogItems();
            DlgSendCommand(dialog(), 0x28000002, 0, 0);
            return 1;
        }
        return 0;
    case kDlgEventCheckOk:
        if (!checkBeforeOk()) event.result = kDlgRefuse;
        return 1;
    case kDlgEventOk:
        // result_ must be set before the histories are cleaned, and the undo action has to be
        // closed in between because cleanUpHistories opens an undo group of its own or withdraws a
        // step.
        ok();
        closeUndoAction();
        cleanUpHistories();
        return 1;
    case kDlgEventCancel:
        closeUndoAction();
        return 1;
    default:
        return 0;
    }
}

ProjectObject* runNewProjectDialog(FourCharCode type) {
    if (countHookHandlers(kHookNewProjectDialog) > 0) {
        NewProjectDialogBlock block{};
        // Starting at -1 means that a handler which sets only `handled` reports no project. If no
        // handler sets it, the dialog opens as usual.
        block.projectId = -1;
        callHookHandlers(kHookAllModules, kHookNewProjectDialog, &block, 0, nullptr);
        if (block.handled)
            return block.projectId != -1 && projectRegistry ? projectRegistry->projectById(block.projectId) : nullptr;
    }
    LayoutDialog dialog(kLayoutNewProject, type, nullptr, nullptr);
    if (DlgRunModal(&dialog) != 1) return nullptr;
    return dialog.resultLayout() > 0 ? dialog.project() : nullptr;
}

// An unknown type is refused before any dialog opens, and *projectIdOut isn't written then. After
// a cancel it receives -1.
int32_t newProjectWithDialog(uint32_t type, int32_t* projectIdOut) {
    ApiCall call;
    if (!PresetFind(type)) return call.fail(kApiNoObject);
    ProjectObject* project = runNewProjectDialog(type);
    if (projectIdOut) *projectIdOut = project ? project->projectId : -1;
    return lastErrorCode();
}
