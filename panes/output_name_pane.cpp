/*
 * Keeps an edited copy of the output-name record for the items a pane shows, beside a second copy
 * to compare it with. refreshPaneSelection decides which items those are and has their records
 * read, setUpOutputNamePane fills the format list and option panes, and applyOutputNameItems and
 * formatRowChosen write the user's choices into the edited copy. storeOutputNames then carries
 * that copy into the items. Modules take part through hooks, whose query blocks are filled and
 * read at fixed byte offsets. When no record could be read, record_ is null and the methods that
 * need it return early.
 */
#include "panes/output_name_pane.h"

#include <algorithm>
#include <cstring>

#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/module_formats.h"
#include "items/output_names.h"
#include "modules/hook_bus.h"
#include "panes/geometry_values.h"
#include "panes/item_property_pane.h"
#include "panes/palette_tab_strip.h"
#include "resources/conflict_questions.h"
#include "resources/resource_list.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/interface_requests.h"
#include "toolbox/object_refs.h"
#include "toolbox/text_string.h"
#include "toolbox/ui/dialog_manager.h"
#include "undo/undo_stack.h"

namespace {

constexpr uint8_t kSelectionGroupFlag = 1;
// The interface part refreshed when the record differs from the one taken.
constexpr int32_t kOutputNamesPart = 16;
// The same bit as kKeepFirstBuiltInRow: unless a module answers otherwise, the first built-in row
// stays and the second goes.
constexpr uint32_t kDefaultBuiltInFlags = 2;

uint16_t choiceWordOf(Handle record) {
    const uint16_t w = HandleAs<OutputNameHeader>(record)->choiceWord;
    return w;
}
void setChoiceWord(Handle record, uint16_t w) { HandleAs<OutputNameHeader>(record)->choiceWord = w; }

// An item the user may type into now.
bool isEditField(int16_t item) {
    // A state of 0 counts as not editable too, so applyOutputNameItems leaves the record's string
    // alone for such an item.
    const int32_t state = DlgGetItemState(item);
    return state != 0 && (state & (kItemHidden | kItemDisabled)) == 0;
}

// memcpy lets a value be written at any offset, whatever the alignment of the byte block.
void putWord(uint8_t* block, size_t at, uint32_t v) { std::memcpy(block + at, &v, sizeof v); }
void putHalf(uint8_t* block, size_t at, int16_t v) { std::memcpy(block + at, &v, sizeof v); }

// Raises a hook for every module with the item lent at offset 8 of the block.
void callItemHook(int16_t hook, uint8_t* block, const ItemObject* item) {
    // The reference is lent for as long as ref lives, so ref has to outlive the call. The block
    // needs at least 12 bytes.
    LentObjectRef ref(item);
    putWord(block, 8, ref.ref());
    callHookHandlers(kHookAllModules, hook, block, 0, nullptr);
}

}  // namespace

OutputNamePane::OutputNamePane(ItemObject* item) : item_(item) { refreshPaneSelection(0, true); }

OutputNamePane::~OutputNamePane() {
    HandleDisposeClear(&record_);
    HandleDisposeClear(&baseline_);
    HandleDisposeClear(&selectionHandle_);
}

// The items come from the first source that yields one: the modules' answer to hook 536, then the
// members of a flagged group, then the item itself. An empty flagged group therefore edits the
// group. Without an item the list is empty, which counts as a change even with compare, and the
// records are cleared.
bool OutputNamePane::refreshPaneSelection(int16_t value, bool compare) {
    std::vector<ItemObject*> items;
    if (item_ && countHookHandlers(kHookEditedItems) > 0) {
        // The block holds the item at 8, the modules' answer at 12 and the value at 16. The answer
        // starts as 0, which stands for no list.
        uint8_t query[20] = {};
        putHalf(query, 16, value);
        callItemHook(kHookEditedItems, query, item_);
        uint32_t answered = 0;
        std::memcpy(&answered, query + 12, sizeof answered);
        if (Handle h = Handle::fromRef(answered)) {
            // The module's Handle of object references, four bytes each; it is ours now.
            const int32_t n = HandleSize(h) / 4;
            for (int32_t i = 0; i < n; ++i) {
                uint32_t r = 0;
                std::memcpy(&r, *h + 4 * i, sizeof r);
                // References that no longer lead to an object are skipped; if none is left, the
                // choice below falls back to the item.
                if (auto* at = ObjectFromRefAs<ItemObject>(r)) items.push_back(at);
            }
            HandleDispose(h);
        }
    }
    if (items.empty() && item_) {
        if (item_->kind == kItemGroup && (item_->groupFlags & kSelectionGroupFlag))
            for (ItemObject* member : item_->members) items.push_back(member);
        if (items.empty()) items.push_back(item_);
    }
    const bool changed = !(compare && !items.empty() && items == selection_);
    selection_ = std::move(items);
    if (changed) readRecords();
    // Done on either path, so selectionRecord has a fresh Handle even when the items stayed the
    // same.
    refreshSelectionRecord();
    return changed;
}

// The holder and the set keep their own Handles. record_ first takes that Handle and
// HandleDuplicate then replaces it with a copy, which must happen before the holder goes out of
// scope. baseline_ is copied from record_ the same way, so the two can be edited and disposed of
// independently. A failed merge leaves both null.
void OutputNamePane::readRecords() {
    HandleDisposeClear(&record_);
    HandleDisposeClear(&baseline_);
    if (selection_.size() == 1) {
        ItemOutputNameHolder holder(selection_.front());
        record_ = holder.record();
        HandleDuplicate(&record_);
    } else if (!selection_.empty()) {
        ItemOutputNameSet set(selection_);
        if (set.merge()) {
            record_ = set.merged();
            HandleDuplicate(&record_);
        }
    }
    if (record_) {
        baseline_ = record_;
        HandleDuplicate(&baseline_);
    }
}

void OutputNamePane::refreshSelectionRecord() {
    HandleDisposeClear(&selectionHandle_);
    selectionHandle_ = HandleNew(int32_t(selection_.size() * 4));
    for (size_t i = 0; selectionHandle_ && i < selection_.size(); ++i) putWord(reinterpret_cast<uint8_t*>(*selectionHandle_), 4 * i, ObjectRefOf(selection_[i]));
    selectionRecord.items = selectionHandle_.ref();
    // The count field has 16 bits, so a larger selection is reported as 32767.
    selectionRecord.count = int16_t(std::min<size_t>(selection_.size(), INT16_MAX));
    selectionRecord.zero = 0;
}

uint32_t OutputNamePane::recordModule() const {
    if (!record_) return 0;
    const uint32_t m = HandleAs<OutputNameHeader>(record_)->moduleId;
    return m;
}

int32_t OutputNamePane::recordChoice() const { return record_ ? choiceWordOf(record_) & kChoiceFormatMask : 0; }

void OutputNamePane::setRecordChoice(int32_t choice, uint32_t moduleId) {
    if (!record_) return;
    HandleAs<OutputNameHeader>(record_)->moduleId = moduleId;
    // Replaces the format bits and keeps the rest of the word, where the marks for edited texts
    // are held.
    setChoiceWord(record_, uint16_t((choiceWordOf(record_) & ~kChoiceFormatMask) | (choice & kChoiceFormatMask)));
}

void OutputNamePane::choosePaneFormat(int32_t mode, uint32_t* moduleId, bool select, ItemObject* item,
                                      int16_t exportState, int16_t list, int16_t holder, int32_t* listState,
                                      int32_t* holderState) {
    // The states for a format that cannot be changed: mode 1, or an exportState other than 0,
    // leaves them as they are here.
    int32_t listS = kItemDisabled, holderS = kItemHidden, row = -1, pane = -1;
    if (mode == 1) {
        if (select) DlgListSelectRow(list, 0);
    } else if (exportState == 0) {
        if (mode == kFormatChoiceModule) {
            rowAndPaneOfModule(*moduleId, &row, &pane);
            if (select) DlgListSelectRow(list, row);
            listS = kItemEnabled;
            // A module format without an option pane (-1) hides the holder, and pane 0 is then the
            // one chosen below.
            holderS = pane == -1 ? kItemHidden : kItemEnabled;
        } else if (mode == kFormatChoiceMixed) {
            if (select) DlgListSelectRow(list, -1);
            listS = kItemEnabled;
        } else {
            // The remaining modes take the row from the item's own format code and also replace
            // the caller's moduleId. Either flag set leaves the list disabled and the holder
            // hidden.
            uint8_t flagA = 0, flagB = 0;
            uint32_t code = 0;
            itemOutputFormatCode(item, &flagA, &flagB, &code);
            row = 0, pane = 0;
            rowAndPaneOfFormatCode(code, &row, &pane);
            if (select) DlgListSelectRow(list, row);
            moduleOfFormatCode(code, moduleId);
            if (!flagA && !flagB) listS = holderS = kItemEnabled;
        }
    }
    // The lock overrides the list state chosen above; the holder state is left as it is.
    if (item_ && item_->editLock.locked()) listS = kItemDisabled;
    *listState = listS;
    *holderState = holderS;
    // With the holder enabled and pane 2 found, pane 2 is shown; with the holder hidden, pane 0. A
    // pane the holder lacks is not asked for, and the one already showing is not set again.
    const int32_t shown = holderS == kItemEnabled && pane >= 0 ? pane : 0;
    if (DlgGetPaneCount(holder) > shown && DlgGetPane(holder) != shown) DlgSetPane(holder, shown);
}

bool OutputNamePane::folderListStale() const {
    const DocumentRecord* document = item_ ? documentOfItem(item_) : nullptr;
    // Without an item or a document the list counts as stale, so a list left by another document
    // is not taken for a match.
    return !document || document->documentId != usedFolderDocument();
}

void OutputNamePane::fillUsedFolderNames(bool rebuild, int16_t popup) {
    // A new editor asks for the default once even when the document's list stands.
    if (rebuild || !defaultAsked_) {
        defaultAsked_ = true;
        if (item_ && countHookHandlers(kHookExportTabQuery) > 0) {
            LentObjectRef ref(item_);
            ItemQueryBlock<kExportTabQuerySize> query(ref.ref());
            callHookHandlers(kHookAllModules, kHookExportTabQuery, query.bytes, 0, nullptr);
            if (query.answered()) {
                const char* text = reinterpret_cast<const char*>(query.bytes + kExportTabQueryText);
                // The text may fill the block to its end without a terminator, so its length is
                // bounded by the space left. This comes before the rows are made, because
                // usedFolderPopupRows takes the default as input.
                defaultFolder.assign(text, strnlen(text, kExportTabQuerySize - kExportTabQueryText));
            }
        }
    }
    if (rebuild) {
        if (const DocumentRecord* document = item_ ? documentOfItem(item_) : nullptr) rebuildUsedFolderNames(*document);
    }
    for (const std::string& row : usedFolderPopupRows(defaultFolder)) {
        int32_t at = -1;
        if (DlgListAddRow(popup, -3, &at)) DlgListSetRowText(popup, at, row);
    }
}

// Works on the shared format registry: a build records each format's row and pane there, and a
// later call without build uses those rows to enable or disable them.
int32_t OutputNamePane::fillFormatList(int16_t list, int16_t holder, int32_t value, bool build) {
    std::vector<ModuleFormatEntry>& formats = moduleFormatRegistry();
    if (formats.empty()) return 0;
    // The record handed to the modules must describe the present items before its reference is
    // lent.
    refreshSelectionRecord();
    LentObjectRef members(&selectionRecord);
    int32_t row = 0;
    for (ModuleFormatEntry& entry : formats) {
        bool enabled = true;
        if (countHookHandlers(kHookFormatRowState) > 0) {
            uint8_t query[24] = {};
            putWord(query, 8, members.ref());
            std::memcpy(query + 12, entry.suffix, sizeof entry.suffix);
            // Starts as 1, so a format stays enabled unless a module clears the byte.
            query[16] = 1;
            callHookHandlers(kHookAllModules, kHookFormatRowState, query, 0, nullptr);
            enabled = query[16] != 0;
        }
        if (!build) {
            // The row of the format as the last build placed it.
            const int32_t at = entry.listRow >= 0 ? entry.listRow : row;
            if (at < DlgListRowCount(list)) DlgListSetRowEnabled(list, at, enabled);
            ++row;
            continue;
        }
        int32_t at = -1;
        if (!DlgListAddRow(list, -3, &at)) return paramErr;
        // displayName may fill its array without a terminator, hence the bounded length.
        DlgListSetRowText(list, at, std::string(entry.displayName, strnlen(entry.displayName, sizeof entry.displayName)));
        uint8_t request[24] = {};
        putWord(request, 8, members.ref());
        putWord(request, 12, uint32_t(value));
        putWord(request, 16, uint32_t(holder));
        // A module that cannot add its pane ends the list; the rest keep their places.
        if (moduleSend(entry.moduleId, int16_t(entry.messageNumber), request, 0, 0) != 0) break;
        entry.listRow = at;
        // The module adds its pane to the holder while it handles the message, so the last pane is
        // taken as its own: with three panes afterwards the index is 2.
        entry.paneIndex = DlgGetPaneCount(holder) - 1;
    }
    return 0;
}

int32_t OutputNamePane::rebuildFormatList(int16_t list, int16_t holder, int32_t value, bool clear) {
    // Rows are deleted from the last to the first, so the numbers of those still to go do not
    // shift. clear also serves as the build argument: without it the rows stay and just their
    // states are updated.
    if (clear)
        for (int32_t row = DlgListRowCount(list) - 1; row >= 0; --row) DlgListDeleteRow(list, row);
    return fillFormatList(list, holder, value, clear);
}

int32_t OutputNamePane::setUpOutputNamePane(int16_t list, int16_t popup, int16_t holder, int32_t value,
                                            int16_t* exportState, int32_t* choice) {
    DlgSetItemHelp(list, kFormatListHelp);
    fillUsedFolderNames(folderListStale(), popup);
    builtInRows = DlgListRowCount(list);
    // Each built-in row remembers its original number as row data, since the deletions below shift
    // the rows; formatRowChosen reads the choice from there.
    for (int32_t row = 1; row < builtInRows; ++row) DlgListSetRowData(list, row, row);
    std::memset(builtInQuery, 0, sizeof builtInQuery);
    putWord(builtInQuery, 12, kDefaultBuiltInFlags);
    callItemHook(kHookBuiltInFormats, builtInQuery, item_);
    uint32_t flags = 0;
    std::memcpy(&flags, builtInQuery + 12, sizeof flags);
    // Row 0 goes in any case; built-in row 1 unless a module keeps it, row 2 likewise.
    if (builtInRows > 0) DlgListDeleteRow(list, 0), --builtInRows;
    // Deleting row 0 moves the first built-in row to place 0. With three rows and flags 2, that
    // row stays at 0 and the second is deleted at place 1, leaving one row with data 1 and
    // builtInRows 1. With flags 4 the first goes, then the second stands at 0 with data 2.
    const bool keepFirst = flags & kKeepFirstBuiltInRow;
    if (!keepFirst && builtInRows > 0) DlgListDeleteRow(list, 0), --builtInRows;
    if (!(flags & kKeepSecondBuiltInRow) && builtInRows > (keepFirst ? 1 : 0))
        DlgListDeleteRow(list, keepFirst ? 1 : 0), --builtInRows;
    // The empty pane goes in before the modules' panes, for choosePaneFormat to fall back on. The
    // failure code is never 0, as that would read as success.
    if (DlgAddPane(holder, new EmptySubPane) != 0) return lastErrorCode() ? lastErrorCode() : paramErr;
    if (const int32_t failed = fillFormatList(list, holder, value, true)) return failed;
    for (int32_t p = 0; p < DlgGetPaneCount(holder); ++p) DlgSetPane(holder, p);
    DlgSetPane(holder, 0);
    uint8_t notice[16] = {};
    putHalf(notice, 12, *exportState);
    callHookHandlers(kHookAllModules, kHookOutputNameNotice, notice, 0, nullptr);
    // A module may have changed the export state in the block, so it is read back for the caller.
    std::memcpy(exportState, notice + 12, sizeof *exportState);
    *choice = recordChoice();
    return 0;
}

bool OutputNamePane::updateOutputNamePane(int16_t holder, int32_t value, int16_t exportState, int32_t* choice,
                                          bool compare, bool keepEdits) {
    const bool changed = refreshPaneSelection(exportState, compare);
    // refreshPaneSelection has read the records already when the items changed; this covers
    // unchanged items, unless the caller wants its unstored edits kept.
    if (!changed && !keepEdits) readRecords();
    if (changed) DlgSendToPanes(holder, kOptionPaneSelectionChanged, 0, reinterpret_cast<intptr_t>(&selectionRecord));
    uint8_t notice[16] = {};
    putWord(notice, 8, uint32_t(value));
    putHalf(notice, 12, exportState);
    // Set to 1 here and left 0 by setUpOutputNamePane, which lets a handler tell a refresh from a
    // set-up.
    putHalf(notice, 14, 1);
    callHookHandlers(kHookAllModules, kHookOutputNameNotice, notice, 0, nullptr);
    *choice = recordChoice();
    const uint8_t nowLocked = item_ && item_->editLock.locked() ? 1 : 0;
    // The option panes hear of the lock when it differs from the last one seen. locked starts as
    // 0, so an item locked from the start is reported at the first update. The state sent with it
    // is read from the notice, where a handler may have changed it.
    if (nowLocked != locked) {
        int16_t state = 0;
        std::memcpy(&state, notice + 12, sizeof state);
        DlgSendToPanes(holder, kOptionPaneLockChanged, state, reinterpret_cast<intptr_t>(&selectionRecord));
        locked = nowLocked;
    }
    return changed;
}

void OutputNamePane::showOutputNames(int16_t description, int16_t fileName, int16_t folder, int16_t exportState) {
    if (exportState != 0 || !record_) return;
    if (selection_.size() == 1) refreshOutputDescription(selection_.front(), record_);
    OutputNames names;
    if (!readOutputNames(record_, &names)) return;
    DlgSetItemText(description, names.description);
    DlgSetItemText(fileName, names.fileName);
    // The default is shown in place of an empty folder name; the record is not changed here.
    DlgSetItemText(folder, names.folder.empty() ? defaultFolder : names.folder);
}

int32_t OutputNamePane::formatRowChosen(int16_t list, ItemObject*) {
    const std::vector<int32_t> rows = DlgListSelectedRows(list);
    const int32_t row = rows.empty() ? -1 : rows.front();
    int32_t choice = 0;
    uint32_t moduleId = 0;
    // Rows from builtInRows on belong to modules: with one built-in row left, row 0 gives its row
    // data and row 1 is looked up as a module format. With no row chosen, both choice and module
    // become 0.
    if (row >= builtInRows) {
        choice = kFormatChoiceModule;
        moduleOfFormatRow(row, &moduleId);
    } else if (row >= 0) {
        int64_t data = 0;
        DlgListGetRowData(list, row, &data);
        choice = int32_t(data);
    }
    setRecordChoice(choice, moduleId);
    return 1;
}

bool OutputNamePane::isOutputNameFree(const std::string& name) {
    int32_t row = -1;
    std::string folder;
    // The folder and format come from the embedding pane's controls, not from the record, so the
    // name is checked against what the user sees now.
    chosenRowAndFolder(&row, &folder);
    uint32_t moduleId = 0;
    moduleOfFormatRow(row, &moduleId);
    return !outputNameClashes(item_, name, moduleId, folder);
}

namespace {

// The question's texts (string list 500): its title, with ^0 for the name, and the kind of
// name that the dialogs' messages name.
constexpr int16_t kOutputNameTexts = 500;
constexpr int16_t kOutputNameQuestion = 626, kOutputNamePrompt = 627;

// A name typed in the rename dialog becomes a file name too: it must stay in its folder.
uint8_t outputNameFreeTest(StringRef name, void* pane, int32_t, int32_t) {
    const String* text = name ? String::fromRef(name) : nullptr;
    // The pointer must have been an OutputNamePane* before it became void*, as
    // promptForFreeOutputName passes it. A null name is refused.
    return text && isSafeOutputName(text->str()) && static_cast<OutputNamePane*>(pane)->isOutputNameFree(text->str())
               ? 1
               : 0;
}

}  // namespace

bool OutputNamePane::promptForFreeOutputName(std::string& name) {
    if (isOutputNameFree(name)) return true;
    ConflictDialogState state;
    state.title = programListString(kOutputNameTexts, kOutputNameQuestion);
    const std::string prompt = programListString(kOutputNameTexts, kOutputNamePrompt);
    // The name field's limit, with the terminator.
    constexpr int16_t kNameLength = int16_t(kOutputFileNameLimit + 1);
    // Each round that resolveNameConflictAnswer wants repeated asks again with the original name
    // and a new buffer, so a rejected try leaves no trace in name.
    for (;;) {
        const ConflictAnswer answer = askNameConflictChoice(state, prompt, name);
        if (answer == kConflictRenameAutomatically && item_) {
            // The automatic name adds the item's id; while that is taken too, numbers.
            std::string withId = name;
            appendItemIdToName(withId, item_->itemId);
            if (isOutputNameFree(withId)) {
                name = withId;
                return false;
            }
        }
        StringBuffer buffer(name, kOutputFileNameLimit);
        bool keep = false;
        if (resolveNameConflictAnswer(state, answer, prompt, kNameLength, outputNameFreeTest, &buffer, this, &keep))
            continue;
        if (keep) return true;
        // A cancelled question leaves the name as it was typed.
        if (answer == kConflictRename || answer == kConflictRenameAutomatically) name = buffer.str();
        return false;
    }
}

int32_t OutputNamePane::applyOutputNameItems(int16_t description, int16_t fileName, int16_t folder, int16_t mode,
                                             uint8_t* changed) {
    if (!record_) return 1;
    // Outside mode 2 a refusal also returns 1, so there the result does not tell it from success.
    const int32_t refused = mode == 2 ? 2 : 1;
    OutputNames names;
    if (!readOutputNames(record_, &names)) return 1;
    std::string text = DlgGetItemText(description).substr(0, kOutputDescriptionLimit);
    // Case is ignored when deciding whether the text was edited: "Report" over "report" sets no
    // mark, yet the new spelling is still stored. Texts are cut to their limit first, so the
    // comparison sees what will be kept.
    if (!TextEqualIgnoringCase(text, names.description)) {
        setChoiceWord(record_, uint16_t((choiceWordOf(record_) & ~kChoiceDescriptionBit7) | kChoiceDescriptionEdited));
        *changed = 1;
    }
    setOutputNameString(record_, text, 1);

    if (isEditField(fileName)) {
        text = DlgGetItemText(fileName);
        if (text.empty()) {
            AlertFieldMessage(kEmptyFileNameMessage, alertDialogId, fileName);
            return refused;
        }
        // Names become file names: one that would leave its folder is refused.
        if (!isSafeOutputName(text.substr(0, kOutputFileNameLimit))) {
            AlertFieldMessage(kRefusedFileNameMessage, alertDialogId, fileName);
            return refused;
        }
        text = text.substr(0, kOutputFileNameLimit);
        if (!TextEqualIgnoringCase(text, names.fileName)) {
            setChoiceWord(record_, uint16_t(choiceWordOf(record_) | kChoiceFileNameEdited));
            *changed = 1;
        }
        // A name another item already uses for this folder and format is asked about; a name
        // the user did not keep (renamed, or the question cancelled) is shown and taken at once.
        if (!TextEqualIgnoringCase(text, names.fileName) && item_ && !promptForFreeOutputName(text)) {
            DlgSetItemText(fileName, text);
            setOutputNameString(record_, text, 0);
            return 1;
        }
        setOutputNameString(record_, text, 0);
    }

    if (isEditField(folder)) {
        text = DlgGetItemText(folder);
        // The default that showOutputNames put in for an empty folder name is not marked as an
        // edit.
        if (text != names.folder && !(names.folder.empty() && text == defaultFolder)) {
            setChoiceWord(record_, uint16_t(choiceWordOf(record_) | kChoiceFolderEdited));
            *changed = 1;
        }
        if (!text.empty() && !isSafeOutputName(text, kOutputFolderLimit)) {
            AlertFieldMessage(kRefusedFolderMessage, alertDialogId, folder);
            return refused;
        }
        setOutputNameString(record_, text, 2);
    }
    if (baseline_ && !outputNameRecordsEqual(record_, baseline_)) RequestUiUpdate(kOutputNamesPart);
    return 1;
}

// The early returns all come before the undo action is opened, so none is left open. Within the
// loop the group closes itself, also when an item is skipped.
void OutputNamePane::storeOutputNames() {
    if (!record_ || selection_.empty()) return;
    OutputNames edited, taken;
    if (!readOutputNames(record_, &edited)) return;
    const bool several = selection_.size() > 1;
    if (several && !readOutputNames(baseline_, &taken)) return;
    beginUndoAction(kItemValuesUndoKind, 0);
    for (ItemObject* at : selection_) {
        UndoGroupScope group(kItemValuesUndoKind, 0, at);
        if (!several) {
            storeOutputName(at, record_);
            continue;
        }
        // Several items keep their own names; what the user changed in the merged record
        // goes to each of them (a mixed format stays each item's own).
        ItemOutputNameHolder holder(at);
        OutputNames own;
        if (!readOutputNames(holder.record(), &own)) continue;
        // Comparing with the baseline finds what the user changed. If the folder was edited and
        // the description was not, each item gets the new folder and keeps its own description.
        // The file name is not carried over.
        if (edited.description != taken.description) own.description = edited.description;
        if (edited.folder != taken.folder) own.folder = edited.folder;
        const uint16_t choice = edited.header.choiceWord & kChoiceFormatMask;
        if (choice != kFormatChoiceMixed) {
            // Just the format bits are replaced, so the item's other choice bits survive; the
            // module id goes along, as the two describe one format.
            own.header.choiceWord = uint16_t((own.header.choiceWord & ~kChoiceFormatMask) | choice);
            own.header.moduleId = edited.header.moduleId;
        }
        if (Handle made = makeOutputNameRecord(own)) {
            storeOutputName(at, made);
            HandleDispose(made);
        }
    }
    endUndoAction();
    // What was just stored becomes the new baseline, so a second store compares with it and not
    // with the texts first read.
    HandleDisposeClear(&baseline_);
    baseline_ = record_;
    HandleDuplicate(&baseline_);
}
