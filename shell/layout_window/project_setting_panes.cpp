/*
 * Runs the settings dialog of one project: an outer pane hosts the sub-panes for modules, timed
 * updates and shared entries in a single pane area. The panes hold the project's id rather than a
 * pointer and look up the project, its timer or its shared content again at each use, so a lookup
 * that finds nothing has to be handled where it is made. Control enters through the handleEvent
 * methods, and the outer pane turns OK into a setting-changed event for the sub-pane in sight. In
 * the shared entries pane, additions and removals take effect at once, and a row vector is kept
 * index for index with the list on screen.
 */
#include "shell/layout_window/project_setting_panes.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <utility>

#include "document/project_entries.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "items/item_kinds.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/usage/project_timers.h"
#include "resources/resource_list.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "shared/sharing_operations.h"
#include "shared/ui/share_dialog.h"
#include "shell/layout_window/item_copy_holder.h"
#include "text/stories/box_stories.h"
#include "toolbox/interface_texts.h"
#include "undo/undo_stack.h"

namespace {

constexpr int16_t kSubPanesItem = 2;
constexpr int16_t kIntervalFormat = 107;
constexpr int32_t kMillisecondsPerSecond = 1000;
// The interval field takes whole seconds.
constexpr int32_t kIntervalMinimum = kTimerPeriodMinimum / kMillisecondsPerSecond;
// Both limits are cut to whole seconds by integer division.
constexpr int32_t kIntervalMaximum = kTimerPeriodMaximum / kMillisecondsPerSecond;
// The project's state after a change of its settings.
constexpr int32_t kProjectSettingsChanged = 3;

ProjectTimer* timerOfProject(int32_t projectId) { return projectTimerRegistry().timerOf(projectId); }

// A project that is not open counts as not locked, so callers that write also test the timer or
// the manager they got.
bool projectLocked(int32_t projectId) {
    const ProjectObject* project = openProjectOfId(projectId);
    return project && !project->isProjectFree();
}

}  // namespace

// ---- Pane 573 ----

int32_t TimedUpdatePane::handleEvent(DialogEvent& e) {
    switch (e.code) {
    case kDlgEventDefineItems:
        for (int16_t item : {kTimedReadSwitchItem, kTimedOutputSwitchItem, kTimedAutomaticItem})
            DlgDefineItem(item, DlgItemKind::checkBox);
        for (int16_t item : {1, 5, 7}) DlgDefineItem(item, DlgItemKind::label);
        // The dialog takes numbers as 16.16 fixed values, so the seconds sit in the upper half: 5
        // seconds is 5 << 16, or 327680.
        DlgDefineNumericItem(kTimedIntervalItem, kIntervalMinimum << 16, kIntervalMaximum << 16, kIntervalFormat);
        return 1;
    case kDlgEventTitle:
        return describe(e);
    case kDlgEventSetUp: {
        const ProjectTimer* timer = timerOfProject(projectId_);
        if (!timer) return 1;
        const TimerRecord& r = timer->record;
        DlgSetCheck(kTimedReadSwitchItem, r.switches[kTimerReadSwitch] != 0);
        DlgSetCheck(kTimedOutputSwitchItem, r.switches[kTimerOutputSwitch] != 0);
        DlgSetCheck(kTimedAutomaticItem, r.switches[kTimerPeriodicSwitch] == 1);
        // The record keeps milliseconds and the field shows seconds: 90000 becomes 90, handed over
        // as 90 << 16.
        DlgSetItemFixed(kTimedIntervalItem, Fixed((r.period / kMillisecondsPerSecond) << 16));
        DlgSetItemState(kTimedIntervalItem, r.switches[kTimerPeriodicSwitch] == 1 ? kItemEnabled : kItemDisabled);
        // The lock comes after the interval's own state, so that it wins over an enabled interval
        // field. The loop takes in the labels 5 and 7 as well as the switches and the field.
        if (projectLocked(projectId_))
            for (int16_t item = 2; item <= 7; ++item) DlgSetItemState(item, kItemDisabled);
        return 1;
    }
    case kDlgEventItemHit:
        // The interval follows the automatic switch at once, before the settings apply.
        if (e.item == kTimedAutomaticItem)
            DlgSetItemState(kTimedIntervalItem, DlgGetCheck(kTimedAutomaticItem) ? kItemEnabled : kItemDisabled);
        return 0;
    // This event arrives from the outer pane when the user confirms with OK while this sub-pane is
    // in sight.
    case kDlgEventSettingChanged:
        apply();
        return 1;
    }
    return 0;
}

// Writes the pane's items into the project's timer. The project is marked as modified only if at
// least one setter reports a change, so an OK without edits leaves it as it was.
void TimedUpdatePane::apply() {
    changed = false;
    ProjectTimer* timer = timerOfProject(projectId_);
    if (!timer || projectLocked(projectId_)) return;
    Fixed seconds = 0;
    // A field the user left outside its limits keeps the period as it was.
    if (DlgGetItemFixed(kTimedIntervalItem, &seconds) == 0) {
        // The shift drops any fraction of a second: 90.5 in fixed form gives 90, which is stored
        // as 90000 milliseconds.
        const uint32_t period = uint32_t(seconds >> 16) * kMillisecondsPerSecond;
        changed |= setTimerPeriod(*timer, period);
    }
    // The compound assignment evaluates its right side even when changed is already true, so each
    // switch is written; a short-circuiting || would skip the later ones.
    changed |= setPeriodicSwitch(*timer, DlgGetCheck(kTimedAutomaticItem) ? 1 : 0);
    changed |= setOpenEventSwitch(*timer, DlgGetCheck(kTimedReadSwitchItem) ? 1 : 0);
    changed |= setOutputEventSwitch(*timer, DlgGetCheck(kTimedOutputSwitchItem) ? 1 : 0);
    if (changed) setProjectModified(projectId_, kProjectSettingsChanged);
}

// ---- The modules' sub-pane ----

int32_t ModuleProjectPane::handleEvent(DialogEvent& e) { return e.code == kDlgEventTitle ? describe(e) : 0; }

// ---- Pane 572 ----

namespace {

// The file's name and its suffix as the type, for a picture entry read from a file; the
// interface texts for any other entry (and a picture with no file).
std::pair<std::string, std::string> pictureColumns(const SharedContentItem& entry) {
    // The path stays empty for an entry that is no picture or has no content, which leads to the
    // two interface texts below.
    std::string path;
    if (const auto* picture = dynamic_cast<const SharedPictureItem*>(&entry); picture && picture->content)
        path = picture->content->filePath();
    // A path such as /a/b/photo.png gives the name photo.png and the type PNG; a path without a
    // slash is a name already.
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return {InterfaceStringText(kEntryNoFileText), InterfaceStringText(kEntryNoTypeText)};
    // The last dot counts, so a.tar.gz has the type GZ. A name that only begins with a dot has no
    // suffix, and one that ends with a dot gives an empty type; both show the no-type text.
    const size_t dot = name.rfind('.');
    std::string type = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes outside ASCII can be where char is signed.
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return {name, type.empty() ? InterfaceStringText(kEntryNoTypeText) : type};
}

bool shownByChoice(const SharedContentItem& entry, int32_t choice) {
    switch (choice) {
    case kEntriesTexts: return isTextKind(entry);
    case kEntriesPictures: return isPictureKind(entry);
    default: return isContentKind(entry);
    }
}

// The entries that box entries hold as their content.
std::set<const SharedContentItem*> entriesHeldByBoxes(const SharedContentManager& manager) {
    // A set, because callers only ask whether an entry is in it; content held by several box
    // entries appears once.
    std::set<const SharedContentItem*> held;
    for (const auto& [entry, count] : manager.items())
        if (const SharedContentItem* content = entry->contentItem()) held.insert(content);
    return held;
}

// The share dialog over the holder's box, inside an action of its own that is discarded
// afterwards with its records: the box goes when the holder is released, so no undo step
// may name it. Inside an action of the caller's, discarding would throw the caller's
// changes away too, so the dialog then records nothing.
void shareHeldBox(ItemObject* box) {
    if (openUndoAction()) {
        suspendUndo(1);
        runShareDialog(box, 0, nullptr, nullptr, 0);
        suspendUndo(0);
        return;
    }
    const bool opened = beginUndoAction(kShareUndoKind, 0) == 1;
    runShareDialog(box, 0, nullptr, nullptr, 0);
    // If no action was opened there is nothing of this function's own to discard or to close.
    if (!opened) return;
    // The records are discarded while the action is still open, and only then is it ended.
    discardUndo(1, false);
    endUndoAction();
}

// The choice rows' texts by the program's string lists: all, texts, pictures.
struct ListText {
    int16_t list, index;
};
// The order must match kEntriesAll, kEntriesTexts and kEntriesPictures (0, 1, 2), because choice()
// returns the selected row number as the kind to show.
constexpr ListText kEntryChoiceTexts[] = {{519, 18}, {513, 111}, {513, 228}};

}  // namespace

SharedEntriesPane::SharedEntriesPane(int32_t projectId) : DialogPane(kSharedEntriesPaneId), projectId_(projectId) {}

// Null when the project is no longer open; the methods that fill the list or add to it stop in
// that case.
SharedContentManager* SharedEntriesPane::manager() const {
    ProjectObject* project = openProjectOfId(projectId_);
    return project ? project->projectSharedContent() : nullptr;
}

// With no row selected the pane behaves as if all kinds were chosen.
int32_t SharedEntriesPane::choice() const {
    const std::vector<int32_t> chosen = DlgListSelectedRows(kEntriesChoiceItem);
    return chosen.empty() ? kEntriesAll : chosen.front();
}

int32_t SharedEntriesPane::handleEvent(DialogEvent& e) {
    switch (e.code) {
    case kDlgEventDefineItems:
        DlgDefineItem(1, DlgItemKind::label);
        DlgDefineItem(kEntriesChoiceItem, DlgItemKind::popup);
        for (int16_t item : {kEntriesAddTextItem, kEntriesAddPictureItem, kEntriesRemoveItem})
            DlgDefineItem(item, DlgItemKind::button);
        for (int16_t item : {3, 4, 5}) DlgDefineItem(item, DlgItemKind::label);
        DlgDefineItem(kEntriesListItem, DlgItemKind::list);
        DlgSetItemFlags(kEntriesListItem, kEntriesListFlags);
        DlgListSetColumnCount(kEntriesListItem, 3);
        // The headers are taken from the label items 3 to 5, so column 0 uses item 3 and column 2
        // uses item 5.
        for (int16_t column = 0; column < 3; ++column) DlgListSetColumnHeader(kEntriesListItem, column, int16_t(3 + column));
        return 1;
    case kDlgEventTitle:
        return describe(e);
    case kDlgEventBeforeSetUp:
        return 0;
    case kDlgEventSetUp:
        for (const ListText& text : kEntryChoiceTexts) {
            int32_t row = 0;
            if (DlgListAddRow(kEntriesChoiceItem, kDlgRowEnd, &row))
                DlgListSetRowText(kEntriesChoiceItem, row, programListString(text.list, text.index));
        }
        DlgListSelectRow(kEntriesChoiceItem, kEntriesAll);
        // The list is filled for the same choice that was just selected, so the popup and the rows
        // agree from the start.
        fillSharedEntries(kEntriesAll);
        updateButtons();
        return 1;
    case kDlgEventItemHit:
        switch (e.item) {
        case kEntriesChoiceItem:
            if (e.detail != kHitRowChosen) return 0;
            // Filling only appends, so without this the entries already listed would appear twice.
            clearRows();
            fillSharedEntries(choice());
            updateButtons();
            return 1;
        case kEntriesListItem:
            if (e.detail != kHitRowChosen) return 0;
            updateButtons();
            return 1;
        case kEntriesAddTextItem:
        case kEntriesAddPictureItem:
        case kEntriesRemoveItem:
            if (e.detail != kHitClick) return 0;
            if (e.item == kEntriesAddTextItem) addTextEntryFromFile();
            else if (e.item == kEntriesAddPictureItem) addPictureEntryFromFile();
            else removeSelectedEntry();
            // Adding and removing both change the rows or the selection, on which the remove
            // button's state depends.
            updateButtons();
            return 1;
        }
        return 0;
    }
    return 0;
}

// Rows go from the last to the first, so a deletion does not shift those still to be deleted. The
// row data is emptied along with them, since both are addressed by the same index.
void SharedEntriesPane::clearRows() {
    for (int32_t row = DlgListRowCount(kEntriesListItem) - 1; row >= 0; --row) DlgListDeleteRow(kEntriesListItem, row);
    rows_.clear();
}

void SharedEntriesPane::fillSharedEntries(int32_t shown) {
    const SharedContentManager* m = manager();
    if (!m) return;
    // Worked out once for the whole list, rather than by a pass over the manager's items for each
    // row.
    const std::set<const SharedContentItem*> held = entriesHeldByBoxes(*m);
    // In the order they were made, which their ids follow.
    std::vector<SharedContentItem*> listed;
    for (const auto& [entry, count] : m->items())
        if (shownByChoice(*entry, shown)) listed.push_back(entry);
    std::sort(listed.begin(), listed.end(), [](const SharedContentItem* a, const SharedContentItem* b) { return a->id < b->id; });
    for (SharedContentItem* entry : listed) addEntryRow(entry, held.count(entry) != 0);
}

void SharedEntriesPane::addEntryRow(SharedContentItem* entry, bool used) {
    int32_t row = 0;
    // The list row comes first: if it cannot be added, the row data stays untouched and the two
    // remain in step.
    if (!entry || !DlgListAddRow(kEntriesListItem, kDlgRowEnd, &row)) return;
    // The data goes in at the index the list gave, so later lookups by row number find the right
    // entry. With three rows, index 1 inserts before the second and index 3 appends; the minimum
    // keeps a larger index from passing the end.
    rows_.insert(rows_.begin() + std::min<size_t>(size_t(row), rows_.size()), SharedRowData{entry, uint8_t(used ? 1 : 0)});
    DlgListSetCellText(kEntriesListItem, row, 0, entry->name.str());
    const auto [file, type] = pictureColumns(*entry);
    DlgListSetCellText(kEntriesListItem, row, 1, file);
    DlgListSetCellText(kEntriesListItem, row, 2, type);
}

void SharedEntriesPane::updateButtons() {
    // An entry that a box entry holds goes only with its box, so the button removes
    // only entries of their own.
    const std::vector<int32_t> selected = DlgListSelectedRows(kEntriesListItem);
    // Only the first selected row counts, and its index is checked against the row data before it
    // is used.
    const bool removable = !selected.empty() && size_t(selected.front()) < rows_.size() && !rows_[selected.front()].used;
    DlgSetItemState(kEntriesRemoveItem, removable ? kItemEnabled : kItemDisabled);
    for (int16_t item : {kEntriesAddTextItem, kEntriesAddPictureItem})
        DlgSetItemState(item, kItemEnabled);
    // The lock is applied last, so it overrides the states set above.
    if (projectLocked(projectId_))
        for (int16_t item : {kEntriesAddTextItem, kEntriesAddPictureItem, kEntriesRemoveItem})
            DlgSetItemState(item, kItemDisabled);
}

void SharedEntriesPane::addTextEntryFromFile() { addEntryFromFile(kItemTextBox); }

void SharedEntriesPane::addPictureEntryFromFile() { addEntryFromFile(kItemPictureBox); }

// Reads a file into a temporary box, offers that box in the share dialog, then looks up the
// resulting entry and lists it if the current choice shows its kind.
void SharedEntriesPane::addEntryFromFile(uint8_t kind) {
    SharedContentManager* m = manager();
    if (!m || projectLocked(projectId_)) return;
    // The constructor itself asks for the file, so the project checks come before it and no file
    // is asked for in vain.
    ItemCopyHolder holder(kind);
    if (holder.isReady()) {
        shareHeldBox(holder.item);
        // The share dialog's outcome is learned by asking the manager for the box's story or
        // picture content; found and entry stay empty unless the test fills them.
        uint8_t found = 0;
        SharedContentItem* entry = nullptr;
        if (kind == kItemTextBox)
            apiSharedTextTest(m, storyRefOfTextBox(holder.item), &found, &entry);
        else
            apiSharedPictureTest(m, pictureContentOf(holder.item), &found, &entry);
        // A new text is listed under choices 0 and 1, a new picture under 0 and 2.
        const int32_t shown = choice();
        const bool listed = kind == kItemTextBox ? shown != kEntriesPictures : shown != kEntriesTexts;
        // Whether the entry is held is worked out afresh here, because sharing may also have made
        // a box entry that holds the new content.
        if (found && entry && listed) addEntryRow(entry, entriesHeldByBoxes(*m).count(entry) != 0);
    }
    // The lookups above read from the holder's box, so it is released only after them. The
    // destructor calls release again and finds the box and file pointers already null.
    holder.release();
}

void SharedEntriesPane::removeSelectedEntry() {
    const std::vector<int32_t> selected = DlgListSelectedRows(kEntriesListItem);
    if (selected.empty() || size_t(selected.front()) >= rows_.size()) return;
    const int32_t row = selected.front();
    // When the removal does not take place, the row and its data stay.
    if (!removeSharedItemAfterConfirm(manager(), rows_[row].entry)) return;
    DlgListDeleteRow(kEntriesListItem, row);
    // The same index is removed from the row data as from the list, or the rows below would point
    // to their neighbours' entries.
    rows_.erase(rows_.begin() + row);
    // The selection stays at the same row number while rows remain there.
    DlgListSelectRow(kEntriesListItem, size_t(row) < rows_.size() ? row : -1);
}

// ---- Pane 570 ----

int32_t ProjectSettingsPane::handleEvent(DialogEvent& e) {
    switch (e.code) {
    case kDlgEventDefineItems:
        DlgDefineItem(kSubPanesItem, DlgItemKind::paneArea);
        return 1;
    case kDlgEventTitle:
        return describe(e, {}, true);
    case kDlgEventSetUp: {
        if (countHookHandlers(kHookProjectSettingsPanes) > 0) {
            // The braces zero the whole block, including the fields not set below.
            ProjectPanesBlock block{};
            block.kind = 2;
            block.count = 1;
            block.projectId = projectId_;
            callHookHandlers(kHookAllModules, kHookProjectSettingsPanes, &block, 0, nullptr);
            // The project is looked up again because the handlers just called could have closed
            // it.
            if (openProjectOfId(projectId_)) DlgAddPane(kSubPanesItem, new ModuleProjectPane(projectId_));
        }
        // The order of these calls sets the order of the sub-panes: a modules' pane, if there is
        // one, comes before timed updates, and shared entries come last.
        DlgAddPane(kSubPanesItem, new TimedUpdatePane(projectId_));
        DlgAddPane(kSubPanesItem, new SharedEntriesPane(projectId_));
        const int32_t count = DlgGetPaneCount(kSubPanesItem);
        if (count > 0) {
            // The selection is read before the loop below, which selects each sub-pane in turn and
            // would otherwise lose it; a negative answer falls back to the first.
            rememberedPane = DlgGetPane(kSubPanesItem);
            if (rememberedPane < 0) rememberedPane = 0;
            for (int32_t i = 0; i < count; ++i) DlgSetPane(kSubPanesItem, i);
            DlgSetPane(kSubPanesItem, rememberedPane);
        }
        return 1;
    }
    case kDlgEventOk: {
        // OK applies the sub-pane in sight.
        const int32_t shown = DlgGetPane(kSubPanesItem);
        DialogPane* pane = shown >= 0 ? DlgGetPaneAt(kSubPanesItem, shown) : nullptr;
        if (!pane) return 1;
        // OK is passed on as a setting-changed event. The timed-update pane applies its fields on
        // it, while the shared entries pane has no case for it and answers 0.
        DialogEvent apply;
        apply.code = kDlgEventSettingChanged;
        apply.item = 1;
        apply.detail = 1;
        apply.value = e.value;
        // Dialog calls name items by number alone, and the numbers repeat between panes (item 2 is
        // a check box in one and a popup in another), so the sub-pane is put in scope before its
        // handler runs.
        DlgPaneScope scope(pane);
        return pane->handleEvent(apply);
    }
    }
    return 0;
}

// Answers 0 whether or not the dialog ran, so the result does not tell if there was a project.
int32_t runProjectSettings() {
    int32_t projectId = -1;
    if (currentProjectId(&projectId) != 0 || projectId == -1 || !openProjectOfId(projectId)) return 0;
    ProjectSettingsPane pane(projectId);
    DlgRunModal(&pane);
    return 0;
}
