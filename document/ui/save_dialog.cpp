/*
 * Lets the user pick a save's target and options in a modal dialog and hands them over in two
 * stages. While the dialog runs, the values live in its items; pressing OK reads them into fields
 * of SaveDialog, and an entry that fails a check refuses the OK. Only after the alert for format
 * 'C' has been answered does applyChoices write to the caller's target, its SaveOptions and the
 * program's header flag, so a cancel at either point changes none of them. The layout list is tied
 * to the records by document id, and the popups by row number or row data. A separate part runs
 * timed tasks on window timers through a map from timer id to task.
 */
#include "document/ui/save_dialog.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "document/document_record.h"
#include "document/open/layout_parts.h"
#include "document/open/older_documents.h"
#include "document/project_object.h"
#include "document/save/document_writer.h"
#include "document/save/project_file_keeper.h"
#include "document/save/save_facts.h"
#include "document/save/save_options.h"
#include "toolbox/alerts.h"
#include "toolbox/file_facts.h"
#include "toolbox/resources.h"
#include "toolbox/ui/message_queue.h"

namespace {

// The program's string lists of the layout panel's popups: the header option's rows and
// the format versions' rows (index 1 the first row).
constexpr int16_t kHeaderOptionList = 180;
constexpr int16_t kVersionList = 41;

// The zeroed buffer makes the answer an empty string when the load writes nothing. Indexes count
// from 1.
std::string listText(int16_t list, int16_t index) {
    char text[256] = {};
    LoadIndexedCString(text, list, index);
    return text;
}

std::string lowered(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The folder a save starts in: the project's file's, else the working folder. A project
// converted from an older format starts in the working folder, away from its old files.
std::string startingFolder(const SaveOptions& options) {
    const ProjectObject* project = options.ownerProject;
    // An empty path stands for both cases without a folder of their own, no project and a
    // converted one. It has no slash, so the working folder is answered; "/jobs/a.gly" answers
    // "/jobs".
    const std::string file = project && !project->saveFacts.converted ? projectFilePath(*project) : std::string();
    const size_t slash = file.rfind('/');
    if (slash != std::string::npos) return file.substr(0, slash);
    return WorkingFolderPath();
}

// Window timers of timed tasks, by the id the queue gave each.
std::map<uintptr_t, TimedTask*>& timedTasks() {
    static std::map<uintptr_t, TimedTask*> tasks;
    return tasks;
}

// The task is looked up by id rather than trusted to exist, because a tick already queued can
// still arrive after its timer was killed. The iterator is not used after fire(), so a task may
// stop its own timer from there.
void fireTimedTask(HWND, uint32_t, uintptr_t id, uint32_t) {
    auto it = timedTasks().find(id);
    if (it != timedTasks().end()) it->second->fire();
}

uintptr_t startTimedTask(TimedTask* task, uint32_t interval) {
    // A zero interval still runs: its ticks find nothing to do.
    const uintptr_t id = SetTimer(0, 0, std::max<uint32_t>(interval, 10), fireTimedTask);
    // Id 0 means that no timer was made, and nothing is stored for it. The map does not own the
    // task: whoever started it must stop it before the task is destroyed.
    if (id) timedTasks()[id] = task;
    return id;
}

void stopTimedTask(uintptr_t id) {
    KillTimer(0, id);
    timedTasks().erase(id);
}

// The service is handed over by address in installSaveDialog, so it has to live as long as the
// program.
const TimedTaskService kWindowTimers{startTimedTask, stopTimedTask};

}  // namespace

// The popup stores these codes as row data. A code of 0 gives letter 0, which the panel treats
// like 'D' (all layouts, header option closed) and takeChoices turns into 'D'.
int16_t versionCodeOfLetter(uint8_t letter) { return letter == 'C' ? 3 : letter == 'D' ? 4 : 0; }
uint8_t letterOfVersionCode(int16_t code) { return code == 3 ? 'C' : code == 4 ? 'D' : 0; }

LayoutChoicePanel::LayoutChoicePanel(ProjectObject* project) : project_(project) {
    // The records are taken once and held as plain pointers, so the layouts must stay open while
    // the dialog runs. Without a project both lists stay empty and OK can never be accepted.
    if (project_) layouts_ = project_->layoutRecords();
    // Every layout may be written in format 'C'; what one loses there is warned of before
    // the save (warnOlderVersion).
    writableInC_ = layouts_;
}

void LayoutChoicePanel::fillLayoutList() {
    DlgListClear(kSaveLayoutListItem);
    DlgListSetMultiple(kSaveLayoutListItem, true);
    for (DocumentRecord* layout : layouts_) {
        int32_t row = 0;
        DlgListAddRow(kSaveLayoutListItem, kDlgRowEnd, &row);
        DlgListSetRowText(kSaveLayoutListItem, row, layout->name.str());
        // The id, not the name or the row number, leads back from a row to its layout, so equal
        // names and deleted rows do no harm.
        DlgListSetRowData(kSaveLayoutListItem, row, layout->documentId);
    }
    // The marking comes after the rows exist; it also sets the OK button and the all-layouts box.
    markAll(true);
}

// Rows that stay keep the marks the user gave them; only rows that come back are added, at the end
// and marked. With layouts 1, 2, 3 and rows 1 and 3 listed, layout 2 returns as the last row.
void LayoutChoicePanel::fillLayoutListForVersion(uint8_t letter) {
    const std::vector<DocumentRecord*>& wanted = letter == 'C' ? writableInC_ : layouts_;
    // Going from the last row up keeps the numbers of the rows still to be visited unchanged when
    // one is deleted.
    for (int32_t row = DlgListRowCount(kSaveLayoutListItem) - 1; row >= 0; --row) {
        int64_t id = 0;
        DlgListGetRowData(kSaveLayoutListItem, row, &id);
        const bool keep = std::any_of(wanted.begin(), wanted.end(), [id](DocumentRecord* l) { return l->documentId == id; });
        if (!keep) DlgListDeleteRow(kSaveLayoutListItem, row);
    }
    for (DocumentRecord* layout : wanted) {
        if (isLayoutListed(layout)) continue;
        int32_t row = 0;
        DlgListAddRow(kSaveLayoutListItem, kDlgRowEnd, &row);
        DlgListSetRowText(kSaveLayoutListItem, row, layout->name.str());
        DlgListSetRowData(kSaveLayoutListItem, row, layout->documentId);
        DlgListSetRowSelected(kSaveLayoutListItem, row, true);
    }
    updateLayoutPanelButtons();
}

void LayoutChoicePanel::updateLayoutPanelButtons() {
    const size_t marked = DlgListSelectedRows(kSaveLayoutListItem).size();
    DlgSetItemState(1, marked > 0 ? kItemEnabled : kItemDisabled);
    // The test for more than zero matters for an empty list, where 0 marked of 0 rows would
    // otherwise check the box. Two of three rows marked enable OK and leave the box clear.
    DlgSetCheck(kSaveAllLayoutsItem, marked > 0 && marked == static_cast<size_t>(DlgListRowCount(kSaveLayoutListItem)));
}

void LayoutChoicePanel::markAll(bool on) {
    for (int32_t row = 0; row < DlgListRowCount(kSaveLayoutListItem); ++row)
        DlgListSetRowSelected(kSaveLayoutListItem, row, on);
    updateLayoutPanelButtons();
}

void LayoutChoicePanel::flipRow(int32_t row) {
    const std::vector<int32_t> selected = DlgListSelectedRows(kSaveLayoutListItem);
    const bool on = std::find(selected.begin(), selected.end(), row) != selected.end();
    DlgListSetRowSelected(kSaveLayoutListItem, row, !on);
    updateLayoutPanelButtons();
}

void LayoutChoicePanel::setUpHeaderOption() {
    DlgListClear(kSaveHeaderOptionItem);
    for (int32_t want : {kHeaderScrambledRow, kHeaderPlainRow}) {
        int32_t row = 0;
        DlgListAddRow(kSaveHeaderOptionItem, kDlgRowEnd, &row);
        // The rows are added in the order of their constants, as the other methods compare the
        // popup's value with those. String indexes start at 1, so row 0 reads string 1 and row 1
        // string 2.
        DlgListSetRowText(kSaveHeaderOptionItem, row, listText(kHeaderOptionList, static_cast<int16_t>(want + 1)));
    }
    // This only takes over the program's flag; the popup shows it once updateLayoutPanelForVersion
    // has run, so that call must follow.
    headerScrambled_ = headerScrambleFlag ? 1 : 0;
}

void LayoutChoicePanel::updateLayoutPanelForVersion(uint8_t letter) {
    // The option says how headers of the older format are kept: it is chosen only there.
    DlgSetItemState(kSaveHeaderOptionItem, letter != 0 && letter < 'D' ? kItemEnabled : kItemDisabled);
    DlgSetItemValue(kSaveHeaderOptionItem, headerScrambled_ ? kHeaderScrambledRow : kHeaderPlainRow);
}

void LayoutChoicePanel::headerOptionChanged() {
    // Only the plain row clears the choice; any other value, also one for no row, counts as
    // scrambled.
    headerScrambled_ = DlgGetItemValue(kSaveHeaderOptionItem) != kHeaderPlainRow ? 1 : 0;
}

bool LayoutChoicePanel::isLayoutListed(const DocumentRecord* layout) const {
    for (int32_t row = 0; row < DlgListRowCount(kSaveLayoutListItem); ++row) {
        int64_t id = 0;
        if (DlgListGetRowData(kSaveLayoutListItem, row, &id) && layout && id == layout->documentId) return true;
    }
    return false;
}

// The result follows the order of the rows, which can differ from the project's order after rows
// were added back. An id that matches no layout of the panel is left out.
std::vector<DocumentRecord*> LayoutChoicePanel::readLayoutPanel() const {
    std::vector<DocumentRecord*> out;
    for (int32_t row : DlgListSelectedRows(kSaveLayoutListItem)) {
        int64_t id = 0;
        DlgListGetRowData(kSaveLayoutListItem, row, &id);
        for (DocumentRecord* layout : layouts_)
            if (layout->documentId == id) out.push_back(layout);
    }
    return out;
}

SaveDialog::SaveDialog(SaveOptions& options, FileSpec* target)
    : DialogPane(kSaveDialogId), options_(options), target_(target), panel_(options.ownerProject) {
    for (int i = 0; i < kFileTypeSlots; ++i) {
        const uint32_t code = fileTypeCodeAt(i);
        const std::string suffix = fileTypeSuffix(code);
        // Slots without a code or suffix, and later slots that repeat the first one's code, get no
        // row. Both vectors grow together, so one index serves the popup row, the code and the
        // suffix.
        if (code == 0 || suffix.empty() || (i > 0 && code == fileTypeCodeAt(0))) continue;
        codes_.push_back(code);
        suffixes_.push_back(suffix);
    }
}

uint32_t SaveDialog::chosenTypeCode() const {
    const int32_t row = DlgGetItemValue(kSaveTypeItem);
    return row >= 0 && row < static_cast<int32_t>(codes_.size()) ? codes_[static_cast<size_t>(row)] : kProjectTypeCode;
}

std::string SaveDialog::repairNameSuffix(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A dot at the very start does not begin a suffix, so a name such as ".notes" gets one added.
    if (dot != std::string::npos && dot > 0) {
        const std::string typed = lowered(name.substr(dot + 1));
        for (size_t i = 0; i < suffixes_.size(); ++i)
            if (suffixes_[i] == typed) {
                // A typed suffix wins over the popup. Moving the popup here is what lets
                // chosenTypeCode, called later, answer the matching type.
                DlgSetItemValue(kSaveTypeItem, static_cast<int32_t>(i));
                return name;
            }
    }
    // With no row chosen the value is brought up to row 0. A name with an unlisted ending keeps
    // it: "plan.v2" becomes "plan.v2." and the type's suffix.
    const int32_t row = std::clamp<int32_t>(DlgGetItemValue(kSaveTypeItem), 0, static_cast<int32_t>(suffixes_.size()) - 1);
    return name + "." + suffixes_[static_cast<size_t>(row)];
}

void SaveDialog::setUp() {
    DlgSetItemText(kSaveFolderItem, startingFolder(options_));
    DlgSetItemText(kSaveNameItem, options_.projectName + "." + fileTypeSuffix(options_.fileTypeCode));
    for (size_t i = 0; i < suffixes_.size(); ++i) {
        int32_t row = 0;
        DlgListAddRow(kSaveTypeItem, kDlgRowEnd, &row);
        DlgListSetRowText(kSaveTypeItem, row, suffixes_[i]);
        if (codes_[i] == options_.fileTypeCode) DlgSetItemValue(kSaveTypeItem, row);
    }
    for (uint8_t letter : {uint8_t{'C'}, uint8_t{'D'}}) {
        int32_t row = 0;
        DlgListAddRow(kSaveVersionItem, kDlgRowEnd, &row);
        // Row 0 is format 'C' with string 1 and code 3, row 1 is 'D' with string 2 and code 4.
        // Readers use the row's code, not its position.
        DlgListSetRowText(kSaveVersionItem, row, listText(kVersionList, static_cast<int16_t>(row + 1)));
        DlgListSetRowData(kSaveVersionItem, row, versionCodeOfLetter(letter));
        if (letter == options_.formatLetter) DlgSetItemValue(kSaveVersionItem, row);
    }
    panel_.fillLayoutList();
    panel_.setUpHeaderOption();
    panel_.updateLayoutPanelForVersion(options_.formatLetter);
}

bool SaveDialog::takeChoices() {
    std::string name = DlgGetItemText(kSaveNameItem);
    // A slash would lead out of the chosen folder, and "." and ".." name folders, not files.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return false;
    // The suffix is repaired before the length is checked, so the limit of 255 bytes covers the
    // added part, and before the type is read, as the repair may move the popup.
    name = repairNameSuffix(name);
    chosenLayouts_ = panel_.readLayoutPanel();
    if (name.size() > 255 || chosenLayouts_.empty()) return false;
    const std::string path = DlgGetItemText(kSaveFolderItem) + "/" + name;
    if (FileSpecFromPath(path.c_str(), &chosenTarget_) != noErr) return false;
    int64_t code = 0;
    DlgListGetRowData(kSaveVersionItem, DlgGetItemValue(kSaveVersionItem), &code);
    const uint8_t letter = letterOfVersionCode(static_cast<int16_t>(code));
    // When no row can be read the code stays 0, and the save falls back to format 'D'.
    chosenLetter_ = letter ? letter : 'D';
    chosenCode_ = chosenTypeCode();
    chosenScrambled_ = panel_.headerScrambled();
    return true;
}

void SaveDialog::applyChoices() {
    *target_ = chosenTarget_;
    // An empty list in the options stands for all layouts. With two of three marked the two are
    // handed over; with all three marked the list is cleared.
    if (options_.ownerProject && chosenLayouts_.size() < options_.ownerProject->layoutRecords().size())
        options_.chosenLayouts = chosenLayouts_;
    else
        options_.chosenLayouts.clear();
    // The preview flag is taken from the options as they are, since the dialog has no item for it.
    options_.takeDialogChoices(chosenCode_, chosenLetter_, options_.saveFlags & kSavePreview, false);
    // A save in the older format sets the program's header choice; a cancelled dialog or a
    // declined warning leaves it as it was.
    if (chosenLetter_ < 'D') headerScrambleFlag = chosenScrambled_ ? 1 : 0;
}

int16_t warnOlderVersion(const SaveOptions& options) {
    bool loses = false;
    // With a project the loop walks its layouts and stops at the first that loses something;
    // without one it looks at the owner layout alone.
    for (DocumentRecord* layout = options.ownerProject ? options.ownerProject->firstLayoutOfProject() : options.ownerLayout;
         layout && !loses; layout = options.ownerProject ? options.ownerProject->nextLayoutOfProject(layout, false) : nullptr)
        loses = printRecordLosesInOlderFormat(layout->outputSettings);
    return ShowAlert(loses ? kOlderVersionLosesAlert : kOlderVersionAlert) == 1 ? int16_t{noErr} : kSaveCancelledCode;
}

// An answer of 1 means the event was dealt with here, 0 that it was not.
int32_t SaveDialog::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventDefineItems:
        DlgDefineItem(1, DlgItemKind::button);
        DlgDefineItem(2, DlgItemKind::button);
        DlgDefineItem(kSaveNameItem, DlgItemKind::text);
        DlgDefineItem(kSaveFolderItem, DlgItemKind::text);
        DlgDefineItem(kSaveHeaderOptionItem, DlgItemKind::popup);
        DlgDefineItem(kSaveTypeItem, DlgItemKind::popup);
        DlgDefineItem(kSaveVersionItem, DlgItemKind::popup);
        DlgDefineItem(kSaveAllLayoutsItem, DlgItemKind::checkBox);
        DlgDefineItem(kSaveLayoutListItem, DlgItemKind::list);
        return 1;
    case kDlgEventSetUp:
        setUp();
        return 1;
    case kDlgEventItemHit:
        if (event.item == kSaveVersionItem) {
            int64_t code = 0;
            DlgListGetRowData(kSaveVersionItem, DlgGetItemValue(kSaveVersionItem), &code);
            const uint8_t letter = letterOfVersionCode(static_cast<int16_t>(code));
            // The rows are settled first, then the header option is opened or closed for the same
            // letter.
            panel_.fillLayoutListForVersion(letter);
            panel_.updateLayoutPanelForVersion(letter);
            return 1;
        }
        if (event.item == kSaveHeaderOptionItem) {
            panel_.headerOptionChanged();
            return 1;
        }
        if (event.item == kSaveAllLayoutsItem) {
            panel_.markAll(DlgGetCheck(kSaveAllLayoutsItem));
            return 1;
        }
        if (event.item == kSaveLayoutListItem) {
            // The list has changed its own marks by now; only the OK button and the all-layouts
            // box have to catch up.
            panel_.updateLayoutPanelButtons();
            return 1;
        }
        if (event.item == kSaveTypeItem) {
            // The name's suffix follows the type chosen.
            std::string name = DlgGetItemText(kSaveNameItem);
            const size_t dot = name.rfind('.');
            // Whatever follows the last dot is dropped, listed suffix or not: "plan.v2" goes back
            // to "plan" before the new suffix is added.
            if (dot != std::string::npos && dot > 0) name.resize(dot);
            const int32_t row = DlgGetItemValue(kSaveTypeItem);
            if (row >= 0 && row < static_cast<int32_t>(suffixes_.size()))
                DlgSetItemText(kSaveNameItem, name + "." + suffixes_[static_cast<size_t>(row)]);
            return 1;
        }
        return 0;
    case kDlgEventCheckOk:
        // Refusing is how a bad entry stops the OK; the choices are read again at the next press.
        if (!takeChoices()) event.result = kDlgRefuse;
        return 1;
    default: return 0;
    }
}

int16_t runSaveDialog(SaveOptions& options, FileSpec* target) {
    if (!target) return paramErr;
    SaveDialog dialog(options, target);
    if (DlgRunModal(&dialog) != 1) return kSaveCancelledCode;
    // The question comes after the dialog has closed but before anything is applied, so declining
    // it returns the cancel code with the options untouched.
    if (dialog.chosenLetter() == 'C')
        if (const int16_t answer = warnOlderVersion(options)) return answer;
    dialog.applyChoices();
    return noErr;
}

void installSaveDialog() {
    setSaveTargetAsker(runSaveDialog);
    setTimedTaskService(&kWindowTimers);
}
