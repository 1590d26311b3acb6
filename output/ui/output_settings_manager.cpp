/*
 * Runs a dialog over output-setting sets that writes each change into the resource tables at once
 * and can take it all back. current_ holds the sets now listed with their tables, backups_ those
 * present at opening, and deleted_ the copies of sets deleted since. A change to a set present at
 * opening must follow makeBackup, and a listed set with no entry in backups_ counts as new, which
 * is how revert knows to remove it. commit and revert both free the copies and clear open_, so
 * whichever comes first settles the outcome.
 */
#include "output/ui/output_settings_manager.h"

#include <algorithm>
#include <cstring>

#include "colour/colour_space_stack.h"
#include "modules/hook_bus.h"
#include "output/output_kinds.h"
#include "output/ui/output_set_popup.h"
#include "output/ui/print_dialog_texts.h"
#include "resources/conflict_questions.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_entries.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "toolbox/alerts.h"
#include "toolbox/memory.h"
#include "toolbox/numbered_names.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/file_dialogs.h"

namespace {

// Positions in the program's string list kOutputStyleTexts, read through listText; the two prompts
// below are read through printDialogText instead.
constexpr int16_t kManagerTitle = 1, kConflictPrompt = 2, kFilterEnd = 3, kAllKinds = 7;
constexpr int32_t kImportPrompt = 20, kExportPrompt = 21;
constexpr int32_t kOutputStylesKind = 7;
constexpr int32_t kDescriptionSize = 257;  // a zero-ended text of 256 bytes at most
constexpr uint16_t kConflictKindsDiffer = 0x20;
const char* const kSetFileSuffix = ".xml";

std::string listText(int16_t index) { return programListString(kOutputStyleTexts, index); }

ResourceTables* defaultTables() {
    ResourceTables* tables = nullptr;
    return getDefaultResourceTables(&tables) == 0 ? tables : nullptr;
}

// Removes the set from the tables that hold it (a failure is not reported here). A set
// that goes back to its state at opening, or that an import replaces, goes even when it
// is protected (the tables refuse to delete a set whose deletable flag is clear).
void removeSet(ResourceTables* tables, OutputSettingsDocument* set, bool evenProtected = false) {
    int32_t id = -1;
    if (evenProtected && set) setSettingsNodeKind(*set, kOutputSettingDeletableFlag, true);
    // The tables delete by id, so the set's id is looked up first; a set without one is left
    // alone.
    if (tables && set && apiOutputSettingsId(set, &id) == 0 && id != -1) deleteResource(tables, kOutputStylesKind, id, -1);
}

// The set's description as a zero-ended text in a new handle of 257 bytes; null without memory.
Handle descriptionHandle(const OutputSettingsDocument& set) {
    // The handle starts zeroed and at most 256 bytes are copied, so the last byte stays zero: a
    // text of 300 bytes is cut to 256 and is still ended.
    Handle handle = HandleNewClear(kDescriptionSize);
    if (!handle) return handle;
    StringBuffer text;
    describeOutputSettings(set, text);
    const std::string cut = CutToBytes(std::string(text.view()), kDescriptionSize - 1);
    std::memcpy(*handle, cut.data(), cut.size());
    return handle;
}

// A set that takes no default set's place is an ordinary one, which the user may delete
// (a file's default flag would otherwise leave a second protected set of its kind).
void makeOrdinarySet(OutputSettingsDocument& set) {
    // A set without the default flag keeps its deletable flag as it was, set or clear.
    if (!settingsNodeIsKind(set, kOutputSettingDefaultFlag)) return;
    setSettingsNodeKind(set, kOutputSettingDeletableFlag, true);
    setSettingsNodeKind(set, kOutputSettingDefaultFlag, false);
}

// Fits isOutputSettingsNameFree to the test the conflict questions call; the tables travel as the
// untyped owner pointer.
uint8_t nameFreeTest(StringRef name, void* owner, int32_t, int32_t) {
    return isOutputSettingsNameFree(name, static_cast<ResourceTables*>(owner)) ? 1 : 0;
}

class ImportSettingsCommand : public ListEditCommand {
public:
    using ListEditCommand::ListEditCommand;
    int32_t run(const std::vector<void*>&, const DialogEvent& hit) override {
        // Events other than a click answer 0 and do nothing.
        if (hit.detail != kHitClick) return 0;
        static_cast<OutputSettingsManager*>(dialog_)->importSettingsFromXml();
        return 1;
    }
};

class ExportSettingsCommand : public ListEditCommand {
public:
    using ListEditCommand::ListEditCommand;
    int32_t run(const std::vector<void*>& selected, const DialogEvent& hit) override {
        if (hit.detail != kHitClick) return 0;
        std::vector<OutputSettingsDocument*> sets;
        // The rows carry the set pointers that fillList gave to addRow, so the cast gets back the
        // same type.
        for (void* object : selected) sets.push_back(static_cast<OutputSettingsDocument*>(object));
        exportSettingsToXml(sets);
        return 1;
    }
};

}  // namespace

// Without an owner, or when the lookup fails, the name counts as taken, so an error never lets a
// name through.
bool isOutputSettingsNameFree(StringRef name, ResourceTables* owner) {
    OutputSettingsDocument* found = nullptr;
    return owner && apiFindOutputSettingsByName(owner, name, &found) == 0 && !found;
}

// Every set offered at opening gets a backup entry with no copy yet. The entry alone marks the set
// as present at opening; the copy follows when the set is first changed.
OutputSettingsManager::OutputSettingsManager() : ListEditDialog(kPaneId, 0, std::make_unique<ListEditDelegate>()) {
    for (const auto& [set, owner] : offeredSets(0, -1, nullptr)) {
        current_[set] = owner;
        backups_[set] = Backup{nullptr, owner};
    }
    Handle codes;
    if (listOutputKinds(&codes) == 0 && codes) {
        const int32_t count = HandleSize(codes) / 4;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t code = 0;
            std::memcpy(&code, reinterpret_cast<const uint8_t*>(*codes) + size_t(i) * 4, 4);
            String name;
            moduleNameOfKey(outputSetupStack(), &name, code, 1);
            // A kind without a name is left out here once, so the filter, the list of new entries
            // and create all count over the same kinds_.
            if (!name.view().empty()) kinds_.push_back(code);
        }
    }
    HandleDisposeClear(&codes);
}

// Frees the copies without undoing anything; undoing is left to revert.
OutputSettingsManager::~OutputSettingsManager() { dropBackups(); }

bool OutputSettingsManager::hasBackup(const OutputSettingsDocument* set) const {
    // The map's keys are pointers to non-const sets; the cast serves the lookup only and the set
    // is not changed.
    const auto it = backups_.find(const_cast<OutputSettingsDocument*>(set));
    return it != backups_.end() && it->second.copy;
}

std::string OutputSettingsManager::title() { return listText(kManagerTitle); }

void OutputSettingsManager::kindNames(std::vector<std::string>& out) {
    // The entry for all kinds comes first, so kinds_[0] stands at choice 1; fillList takes that 1
    // off again.
    out.push_back(listText(kAllKinds) + listText(kFilterEnd));
    for (uint32_t code : kinds_) {
        String name;
        moduleNameOfKey(outputSetupStack(), &name, code, 1);
        out.push_back(std::string(name.view()) + listText(kFilterEnd));
    }
}

void OutputSettingsManager::newEntries(std::vector<std::pair<std::string, int32_t>>& out) {
    // No entry for all kinds here: a choice is directly an index into kinds_, as create uses it.
    for (uint32_t code : kinds_) {
        String name;
        moduleNameOfKey(outputSetupStack(), &name, code, 1);
        out.emplace_back(std::string(name.view()), -1);
    }
}

void OutputSettingsManager::commands(std::map<int16_t, std::unique_ptr<ListEditCommand>>& out) {
    out[kFirstCommand] = std::make_unique<ImportSettingsCommand>(this);
    out[kSecondCommand] = std::make_unique<ExportSettingsCommand>(this);
}

void OutputSettingsManager::fillList(int32_t choice) {
    // With three kinds, choice 2 shows kinds_[1]; choice 0, a negative one or one above 3 shows
    // every set.
    const bool oneKind = choice > 0 && size_t(choice) <= kinds_.size();
    const uint32_t kind = oneKind ? kinds_[size_t(choice - 1)] : 0;
    // current_ is ordered by address, which means nothing to the user, so the sets are gathered
    // and sorted before rows are added.
    std::vector<OutputSettingsDocument*> gathered;
    for (const auto& [set, owner] : current_)
        if (!oneKind || settingsTypeCode(*set) == kind) gathered.push_back(set);
    // By name within each part, the default sets first.
    std::sort(gathered.begin(), gathered.end(),
              [](const OutputSettingsDocument* a, const OutputSettingsDocument* b) { return a->name() < b->name(); });
    // Two passes over the sorted sets, defaults first, keep the name order within each part.
    for (bool defaults : {true, false})
        for (OutputSettingsDocument* set : gathered)
            if (settingsNodeIsKind(*set, kOutputSettingDefaultFlag) == defaults) addRow(set->name(), set);
    afterFilling(0);
}

ResourceTables* OutputSettingsManager::ownerOf(OutputSettingsDocument* set) const {
    const auto it = current_.find(set);
    // A set that is not listed, such as one create is still having edited, is taken to belong to
    // the default tables.
    return it != current_.end() ? it->second : defaultTables();
}

// Hands the set to the module of its kind and answers whether the edit was accepted. The set is
// changed in place, so a caller that may need the old state must copy it first.
bool OutputSettingsManager::moduleEdit(OutputSettingsDocument* set) {
    uint32_t code = 0;
    apiOutputSettingsCode(set, &code);
    const OutputSetupStack* stack = outputSetupStack();
    if (!stack) return false;
    const auto kind = stack->kinds.find(code);
    // A kind that is not registered, or is registered with no module, cannot be edited; neither of
    // the surrounding hooks is sent then.
    if (kind == stack->kinds.end() || kind->second == 0) return false;
    // Both refs last until the function returns, so they cover all three calls that use the block.
    const LentObjectRef tablesRef(ownerOf(set)), setRef(set);
    EditSettingsHookBlock block;
    block.tables = tablesRef.ref();
    block.settings = setRef.ref();
    callHookHandlers(kHookAllModules, kHookSetEditBegins, &block, 0, nullptr);
    moduleSend(kind->second, kEditOutputSettingsHook, &block, 0, 0);
    // Sent whatever the module answered, so each begin has its end.
    callHookHandlers(kHookAllModules, kHookSetEditEnded, &block, 0, nullptr);
    // Only 2 means accepted; any other result counts as cancelled.
    return block.result == 2;
}

// Makes a set from the source when there is one, else from the chosen kind, and has it edited
// before the tables know it. A cancelled edit therefore leaves the tables as they were.
bool OutputSettingsManager::create(void** out, void* sourceObject, int32_t choice) {
    auto* source = static_cast<OutputSettingsDocument*>(sourceObject);
    ResourceTables* owner = defaultTables();
    if (!owner) return false;
    OutputSettingsDocument* made = nullptr;
    StringRef name = 0;
    if (!source) {
        // No registered kind: nothing to make.
        if (choice < 0 || size_t(choice) >= kinds_.size()) return false;
        // A new set's name is derived from its kind, with no base name; a duplicate's is derived
        // from the source's name below.
        if (apiUniqueOutputSettingsName(owner, 0, 1, 0, kinds_[size_t(choice)], &name) != 0) return false;
        apiCreateOutputSettings(kinds_[size_t(choice)], name, &made);
    } else {
        const String base(source->name());
        if (apiUniqueOutputSettingsName(owner, base.ref(), 0, 1, 0, &name) != 0) return false;
        if (apiNewOutputSettings(source, &made) == 0 && made) apiSetOutputSettingsName(made, name);
    }
    // The name came back as a ref this function must release; by now the set has been made with it
    // or given it.
    delete String::fromRef(name);
    if (!made) return false;
    bool created = false;
    if (moduleEdit(made)) {
        OutputSettingsDocument* stored = nullptr;
        if (apiAddOutputSettings(owner, made, &stored) == 0 && stored) {
            // No entry is made in backups_, so revert will remove this set as new. It must be in
            // current_ before the refill, because fillList lists only what is there.
            current_[stored] = owner;
            *out = stored;
            refillKeepingSelection();
            created = true;
        }
    }
    // The tables hold their own stored set; the one edited here is a working object and goes in
    // either case.
    apiDeleteOutputSettings(made);
    return created;
}

bool OutputSettingsManager::makeBackup(OutputSettingsDocument* set) {
    const auto it = backups_.find(set);
    // True also without a copy being made: a set new in this run needs none, and an existing copy
    // must stay, since it holds the state at opening and a second one would hold a later state.
    if (it == backups_.end() || it->second.copy) return true;
    OutputSettingsDocument* copy = nullptr;
    // On failure the callers give up their change, as it could not be undone.
    if (apiNewOutputSettings(set, &copy) != 0 || !copy) return false;
    it->second.copy = copy;
    return true;
}

bool OutputSettingsManager::edit(void* object) {
    auto* set = static_cast<OutputSettingsDocument*>(object);
    if (!set || !settingsNodeIsKind(*set, kOutputSettingEditableFlag)) return false;
    // The copy comes first because the module edits the set itself. If the user then cancels, the
    // copy stays and revert puts the set back from it.
    if (!makeBackup(set)) return false;
    if (!moduleEdit(set)) return false;
    // The edit may have changed the name, so the row's text is renewed; the row keeps its place in
    // the list.
    if (const int32_t row = rowOfObject(set); row >= 0) DlgListSetRowText(delegate().listItem(), row, set->name());
    return true;
}

bool OutputSettingsManager::remove(const std::vector<void*>& objects) {
    bool removed = false;
    for (void* object : objects) {
        auto* set = static_cast<OutputSettingsDocument*>(object);
        // A protected set, or one that cannot be copied, is skipped and the rest still go; the
        // answer is true when at least one was deleted.
        if (!canDelete(set) || !makeBackup(set)) continue;
        // Row and owner are read while the set is still listed: after the erase below, ownerOf
        // would answer the default tables even for a document's set.
        const int32_t row = rowOfObject(set);
        ResourceTables* owner = ownerOf(set);
        current_.erase(set);
        // Its backup leaves the map: the set's address is free once it is gone.
        if (const auto it = backups_.find(set); it != backups_.end()) {
            // Kept apart from backups_, whose keys are addresses: a later set could get the freed
            // address and pass for one present at opening.
            deleted_.push_back(it->second);
            backups_.erase(it);
        }
        removeSet(owner, set);
        if (row >= 0) DlgListDeleteRow(delegate().listItem(), row);
        removed = true;
    }
    return removed;
}

// Frees the copies of both stores. current_ is emptied too, so nothing can be listed or looked up
// afterwards.
void OutputSettingsManager::dropBackups() {
    for (auto& [set, backup] : backups_)
        if (backup.copy) apiDeleteOutputSettings(backup.copy);
    for (Backup& backup : deleted_)
        if (backup.copy) apiDeleteOutputSettings(backup.copy);
    backups_.clear();
    deleted_.clear();
    current_.clear();
}

// The tables already hold every change, so saving only gives up the means to undo them.
void OutputSettingsManager::commit() {
    if (!open_) return;
    dropBackups();
    open_ = false;
}

// Works in three steps: new sets go, changed ones go, then the copies are added to the tables they
// came from. If A was edited, B deleted and C made, then C and A are removed, and the copies of B
// and A are added.
void OutputSettingsManager::revert() {
    if (!open_) return;
    // What was made or imported while the dialog was open goes.
    for (const auto& [set, owner] : current_)
        if (!backups_.count(set)) removeSet(owner, set, true);
    // What changed goes back as it was, into the tables that held it at opening.
    std::vector<Backup> restore = deleted_;
    // Sets without a copy were never changed and stay in the tables untouched.
    for (const auto& [set, backup] : backups_) {
        if (!backup.copy) continue;
        if (current_.count(set)) removeSet(backup.opening, set, true);
        restore.push_back(backup);
    }
    // Adding waits until every removal is done, since names may have moved: if B was deleted and A
    // then renamed to B, the old B can only return once the renamed set is gone.
    for (const Backup& backup : restore) {
        OutputSettingsDocument* stored = nullptr;
        apiAddOutputSettings(backup.opening, backup.copy, &stored);
    }
    // Only now may the copies be freed, as the loop above still reads them.
    dropBackups();
    open_ = false;
}

void OutputSettingsManager::describeObject(void* object, std::string& out) {
    StringBuffer text;
    describeOutputSettings(*static_cast<OutputSettingsDocument*>(object), text);
    out = std::string(text.view());
}

void OutputSettingsManager::furtherSelectionState(const std::vector<void*>& selected) {
    // Export is offered for exactly one selected set, although exportSettingsToXml takes several.
    DlgSetItemState(kSecondCommand, selected.size() == 1 ? kItemEnabled : kItemDisabled);
}

bool OutputSettingsManager::canDelete(void* object) {
    // The set's own flag decides; remove asks here again for each set.
    return settingsNodeIsKind(*static_cast<OutputSettingsDocument*>(object), kOutputSettingDeletableFlag);
}

// Closing counts as Cancel unless commit has run: open_ is false by then and revert returns at
// once.
void OutputSettingsManager::closing() { revert(); }

bool exportSettingsToXml(const std::vector<OutputSettingsDocument*>& sets) {
    bool written = false;
    for (OutputSettingsDocument* set : sets) {
        std::string path;
        // Cancelling the file dialog skips that set only. With three sets and the second
        // cancelled, the first and third are still written and the answer is true.
        if (!set || !FileSaveDialog(printDialogText(kExportPrompt), kSetFileSuffix, &path)) continue;
        // A failed write is shown and the loop goes on with the next set.
        if (const int32_t code = writeOutputSettingsAt(*set, path); code != 0) ShowErrorMessage(code);
        else written = true;
    }
    return written;
}

// Reads one set from a file into a working object, then stores it directly or, if the default
// tables already have its name, after asking the user.
bool OutputSettingsManager::importSettingsFromXml() {
    std::string path;
    if (!FileOpenDialog(printDialogText(kImportPrompt), kSetFileSuffix, &path)) return false;
    OutputSettingsDocument* read = nullptr;
    if (const int32_t code = readOutputSettingsAt(path, &read); code != 0) {
        ShowErrorMessage(code);
        return false;
    }
    if (!read) return false;
    ResourceTables* owner = defaultTables();
    bool imported = false;
    OutputSettingsDocument* existing = nullptr;
    const String name(read->name());
    // existing stays null when the name is not found, and that alone chooses between plain adding
    // and the conflict questions.
    if (owner) apiFindOutputSettingsByName(owner, name.ref(), &existing);
    if (owner && existing) {
        imported = resolveSettingsImportConflict(owner, read, existing);
    } else if (owner) {
        OutputSettingsDocument* stored = nullptr;
        makeOrdinarySet(*read);
        // The owner may refuse the set's name, and then stores nothing.
        if (apiAddOutputSettings(owner, read, &stored) == 0 && stored) {
            // Listed without a backup entry, so Cancel takes the imported set away again.
            current_[stored] = owner;
            imported = true;
        }
    }
    if (imported) {
        // The tables have changed outside the list's own edit commands, so saving is enabled and
        // the rows are rebuilt here.
        enableSave();
        refillKeepingSelection();
    }
    // The object read from the file is released on success and on failure alike; what was added
    // lives on as the stored set.
    apiDeleteOutputSettings(read);
    return imported;
}

bool OutputSettingsManager::resolveSettingsImportConflict(ResourceTables* owner, OutputSettingsDocument* imported,
                                                          OutputSettingsDocument* existing) {
    // Asks whether the import replaces the existing set or takes another name, then carries that
    // out. Until the answer is settled neither the tables nor the two sets are touched.
    ConflictDialogState state;
    Handle existingText = descriptionHandle(*existing), importedText = descriptionHandle(*imported);
    // Both texts are needed for the question; if one could not be made, the other is still
    // released.
    if (!existingText || !importedText) {
        HandleDisposeClear(&existingText);
        HandleDisposeClear(&importedText);
        ShowErrorMessage(memFullErr);
        return false;
    }
    state.nameTest = nameFreeTest;
    state.userData = owner;
    // The question is told when the two sets share a name but not a kind.
    if (settingsTypeCode(*existing) != settingsTypeCode(*imported)) state.flags |= kConflictKindsDiffer;
    const std::string prompt = listText(kConflictPrompt);
    ConflictAnswer answer = askNameConflict(state, prompt, existing->name(), existingText, importedText);
    StringBuffer newName;
    newName.assign(imported->name());
    // A rename the user cancelled cancels the import.
    bool keep = false;
    if (resolveNameConflictAnswer(state, answer, prompt, kImportNameMaximum + 1, nameFreeTest, &newName, owner, &keep,
                                  importedText))
        answer = kConflictCancel;
    HandleDisposeClear(&existingText);
    HandleDisposeClear(&importedText);
    // Only these three answers go on; a cancel, including one given while renaming, ends here with
    // the tables unchanged.
    if (answer != kConflictReplace && answer != kConflictRename && answer != kConflictRenameAutomatically) return false;

    if (answer != kConflictReplace) {
        const std::string chosen(newName.view());
        // Only a free name of at most 64 characters is taken.
        const String text(chosen);
        // The name is tested once more whichever way it was chosen, an automatic rename included.
        if (chosen.size() > size_t(kImportNameMaximum) || !outputSettingsNameIsValid(chosen) ||
            !isOutputSettingsNameFree(text.ref(), owner))
            return false;
        // The new name must be in the set before it is added, because the old one is still taken
        // in these tables.
        setSettingsAttribute(*imported, kOutputSettingNameKey, chosen);
        makeOrdinarySet(*imported);
        OutputSettingsDocument* stored = nullptr;
        if (apiAddOutputSettings(owner, imported, &stored) != 0 || !stored) return false;
        current_[stored] = owner;
        return true;
    }
    // Replace: the imported set takes the existing one's place, and its protected place
    // when it is the kind's default.
    if (!makeBackup(existing)) return false;
    // Done after the backup, so the copy keeps the default's own flags and revert brings it back
    // protected.
    if (settingsNodeIsKind(*existing, kOutputSettingDefaultFlag)) {
        setSettingsNodeKind(*existing, kOutputSettingDeletableFlag, true);
        setSettingsNodeKind(*imported, kOutputSettingDefaultFlag, true);
        setSettingsNodeKind(*imported, kOutputSettingDeletableFlag, false);
    }
    // A set made or imported in this run has no backup entry, and its replacement has none
    // either: revert removes it as a new set.
    Backup backup{nullptr, owner};
    const auto it = backups_.find(existing);
    // Read before the entry is erased; it decides below whether the new set inherits the backup.
    const bool presentAtOpening = it != backups_.end();
    if (presentAtOpening) {
        backup = it->second;
        backups_.erase(it);
    }
    current_.erase(existing);
    // The old set must go before the import is added, as both have the same name.
    removeSet(owner, existing, true);
    OutputSettingsDocument* stored = nullptr;
    if (apiAddOutputSettings(owner, imported, &stored) != 0 || !stored) {
        // Nothing took the old set's place: it comes back at revert.
        if (backup.copy) deleted_.push_back(backup);
        // True although nothing was stored: the old set is gone, so the tables did change.
        return true;
    }
    current_[stored] = owner;
    // The old set's copy now belongs to the new set's address, so revert removes the import and
    // adds the old set again.
    if (presentAtOpening) backups_[stored] = backup;
    return true;
}

int32_t runOutputSettingsManager() {
    // Lives on the stack for the whole modal run; the result starts as 1, cancelled, until the
    // dialog sets another.
    OutputSettingsManager manager;
    int32_t result = 1;
    DlgRunModal2(&manager, &result);
    return result;
}
