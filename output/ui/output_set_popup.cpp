/*
 * Gathers the stored sets that the hook's handlers offer, shows them as popup rows and moves
 * settings between a set and a job. The vector made by offeredSets ties these steps together:
 * fillSetPopup writes each set's position into its row, setOfRow turns that back into a set, and
 * addSetFromPopup extends vector and popup together, so the vector must keep its order while the
 * popup is in use. Applying a set and making one both pass through the flat record of a print
 * settings object.
 */
#include "output/ui/output_set_popup.h"

#include <cstring>

#include "modules/hook_bus.h"
#include "output/font_options.h"
#include "output/output_job.h"
#include "output/print_settings_objects.h"
#include "output/settings_folder.h"
#include "output/ui/set_name_dialog.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "toolbox/object_refs.h"
#include "toolbox/text_string.h"
#include "toolbox/ui/dialog_manager.h"

const char* const kSetChangeMark = "* ";

OfferedSets offeredSets(uint32_t kindCode, int32_t documentId, OutputSettingsDocument** current) {
    if (current) *current = nullptr;
    OfferedSets sets;
    Handle tables = HandleNew(0);
    if (!tables) return sets;
    SettingsTablesHookBlock block;
    block.tables = tables.ref();
    block.context = documentId;
    callHookHandlers(kHookAllModules, kSettingsTablesHook, &block, 0, nullptr);
    // The handle holds object refs of 4 bytes each, so a size of 12 after the hook means three
    // tables.
    const int32_t count = HandleSize(tables) / 4;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t ref = 0;
        std::memcpy(&ref, reinterpret_cast<const uint8_t*>(*tables) + size_t(i) * 4, 4);
        auto* owner = ObjectFromRefAs<ResourceTables>(ref);
        // A ref that does not resolve to resource tables is passed over and the others still
        // count.
        if (!owner) continue;
        OutputStyleList& list = owner->outputStyles;
        for (int32_t at = 0; at < list.count(); ++at) {
            auto* set = static_cast<OutputSettingsDocument*>(list.resourceAtIndex(at));
            // A set met a second time is not added again, so its first owner stays the one that
            // ownerOfSet answers.
            if (set && (kindCode == 0 || settingsTypeCode(*set) == kindCode) && !ownerOfSet(sets, set)) sets.emplace_back(set, owner);
        }
    }
    HandleDisposeClear(&tables);
    // The set the hook names counts only if it was gathered above; one of another kind gives null,
    // since its row would not exist.
    if (current) {
        auto* named = ObjectFromRefAs<OutputSettingsDocument>(block.current);
        *current = ownerOfSet(sets, named) ? named : nullptr;
    }
    return sets;
}

ResourceTables* ownerOfSet(const OfferedSets& sets, const OutputSettingsDocument* set) {
    if (!set) return nullptr;
    for (const auto& [offered, owner] : sets)
        if (offered == set) return owner;
    return nullptr;
}

// Marking twice leaves one mark: "Draft" becomes "* Draft", and that stays as it is.
std::string markedSetTitle(const std::string& title) {
    return title.rfind(kSetChangeMark, 0) == 0 ? title : kSetChangeMark + title;
}

std::string unmarkedSetTitle(const std::string& title) {
    const size_t mark = std::strlen(kSetChangeMark);
    return title.rfind(kSetChangeMark, 0) == 0 ? title.substr(mark) : title;
}

void markSetRow(int16_t popup, int32_t row, bool marked) {
    // A row outside the popup is ignored, so a caller may pass -1 for no row.
    if (row < 0 || row >= DlgListRowCount(popup)) return;
    const std::string title = DlgListGetRowText(popup, row);
    DlgListSetRowText(popup, row, marked ? markedSetTitle(title) : unmarkedSetTitle(title));
}

// With three sets and a last text the popup has rows 0 to 4: rows 1 to 3 carry data 1 to 3, and
// rows 0 and 4 are given none.
int32_t fillSetPopup(int16_t popup, const OfferedSets& sets, const OutputSettingsDocument* select,
                     const std::string& firstText, const std::string& lastText) {
    DlgListClear(popup);
    int32_t row = 0, selected = 0;
    DlgListAddRow(popup, kDlgRowEnd, &row);
    DlgListSetRowText(popup, row, firstText);
    for (size_t i = 0; i < sets.size(); ++i) {
        DlgListAddRow(popup, kDlgRowEnd, &row);
        DlgListSetRowText(popup, row, sets[i].first->name());
        DlgListSetRowData(popup, row, int64_t(i) + 1);
        if (sets[i].first == select) selected = row;
    }
    if (!lastText.empty()) {
        DlgListAddRow(popup, kDlgRowEnd, &row);
        DlgListSetRowText(popup, row, lastText);
    }
    DlgListSelectRow(popup, selected);
    return selected;
}

OutputSettingsDocument* setOfRow(int16_t popup, int32_t row, const OfferedSets& sets) {
    int64_t data = 0;
    // Rows without data and data outside the vector both end here, before the index is used; data
    // 2 leads to sets[1].
    if (row <= 0 || !DlgListGetRowData(popup, row, &data) || data < 1 || data > int64_t(sets.size())) return nullptr;
    return sets[size_t(data - 1)].first;
}

// The answer tells only whether the name was confirmed; a caller must still test *made before
// using the set.
bool addSetFromPopup(int16_t popup, OfferedSets& sets, OutputJob& job, bool withFontOptions, int32_t previousRow,
                     int32_t* currentRow, OutputSettingsDocument** made) {
    *made = nullptr;
    // Counted before the new row goes in: with 5 rows the last is row 4, and the new one is put in
    // at 4, ahead of it.
    const int32_t rows = DlgListRowCount(popup);
    std::string name;
    if (!askNewSetName(job.kindCode(), &name)) {
        DlgListSelectRow(popup, previousRow);
        *currentRow = previousRow;
        return false;
    }
    markSetRow(popup, previousRow, false);
    ResourceTables* owner = nullptr;
    OutputSettingsDocument* set = newSetFromJob(job, name, withFontOptions, &owner);
    if (!set) {
        DlgListSelectRow(popup, previousRow);
        *currentRow = previousRow;
        return true;
    }
    sets.emplace_back(set, owner);
    int32_t row = 0;
    DlgListAddRow(popup, rows - 1, &row);
    DlgListSetRowText(popup, row, name);
    // The set is already in the vector, so its size is the new index plus 1, the same numbering
    // fillSetPopup uses.
    DlgListSetRowData(popup, row, int64_t(sets.size()));
    DlgListSelectRow(popup, row);
    *currentRow = row;
    *made = set;
    return true;
}

void applyOutputSettings(OutputJob& job, OutputSettingsDocument* set, ResourceTables* owner) {
    if (!set || settingsTypeCode(*set) != job.kindCode()) return;
    std::unique_ptr<PrintSettingsObject> object = makePrintSettingsObject(job.kindCode());
    if (!object) return;
    // The set's fields are laid over the job's own, so what the set leaves out stays.
    auto* record = static_cast<uint8_t*>(object->record());
    std::memcpy(record, job.settings(), sizeof(PrintSettings));
    // In the record the EPS options follow directly after the print settings; a job without them
    // leaves that part untouched.
    if (EpsOptions* options = job.epsOptions()) std::memcpy(record + sizeof(PrintSettings), options, sizeof *options);
    object->loadFromSet(owner, set);
    std::memcpy(job.settings(), record, sizeof(PrintSettings));
    if (EpsOptions* options = job.epsOptions()) std::memcpy(options, record + sizeof(PrintSettings), sizeof *options);
    // Font options are not part of the record, so they load straight into the job.
    if (FontOptions* fonts = job.fontOptions()) fonts->loadFromSet(owner, set);
    // Announced last, when the job already holds all the new settings.
    apiAnnounceOutputSettings(set, owner);
}

OutputSettingsDocument* newSetFromJob(OutputJob& job, const std::string& name, bool withFontOptions,
                                      ResourceTables** owner) {
    ResourceTables* tables = nullptr;
    if (getDefaultResourceTables(&tables) != 0 || !tables) return nullptr;
    const String text(name);
    int32_t id = -1;
    // The tables make an empty entry and answer only its id, so the set itself is fetched by that
    // id next.
    if (addOutputStyle(tables, job.kindCode(), text.ref(), &id) != 0 || id < 0) return nullptr;
    OutputSettingsDocument* set = nullptr;
    if (apiOutputSettingsById(tables, id, &set) != 0 || !set) return nullptr;
    std::unique_ptr<PrintSettingsObject> object = makePrintSettingsObject(job.kindCode());
    auto* record = static_cast<uint8_t*>(object->record());
    std::memcpy(record, job.settings(), sizeof(PrintSettings));
    if (EpsOptions* options = job.epsOptions()) std::memcpy(record + sizeof(PrintSettings), options, sizeof *options);
    object->storeToSet(tables, set);
    if (withFontOptions && job.fontOptions()) job.fontOptions()->storeToSet(tables, set);
    // Written only on success; after a null answer the caller's owner is unchanged.
    if (owner) *owner = tables;
    return set;
}
