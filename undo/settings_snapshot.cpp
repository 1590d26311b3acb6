/*
 * Remembers a document's settings and the sizes of three resource lists before an edit, and puts
 * them back at undo or redo. The constructor must run before the edit and captureAfter once it is
 * done, since redo has no lists to bring back without it. The document is looked up again by index
 * and id at each step, so every method copes with its having gone.
 */
#include "undo/settings_snapshot.h"

#include <cstring>

#include "document/document_table.h"
#include "document/project_object.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "toolbox/interface_requests.h"
#include "undo/text_table_undo_records.h"

namespace {

// These values index kEntryBytes, bytesBefore_ and the array of kept lists in restoreAfter, so all
// of them must keep this order.
enum { kParagraphStyles, kCharacterStyles, kHyphenationSets };
// The size of one entry of each list, as the lists' byte sizes are compared.
constexpr int32_t kEntryBytes[] = {332, 180, 112};
// The interface refresh after an undo, and the redraw of every view.
constexpr int32_t kUiUpdateAfterUndo = 2;
constexpr int32_t kWholeWindow = -1;

}  // namespace

void refreshAfterUndo() {
    InvalidateAll(kWholeWindow);
    RequestUiUpdate(kUiUpdateAfterUndo);
}

SettingsSnapshot::SettingsSnapshot(DocumentIndex document) : index_(document) {
    DocumentRecord* d = this->document();
    if (!d) return;
    // The id is still 0 during the lookup above, which therefore accepts whichever document is in
    // the slot. From here on only this document matches.
    documentId_ = d->documentId;
    std::memcpy(&before_, &d->settings, sizeof before_);
    std::memcpy(&after_, &d->settings, sizeof after_);
    for (int i = 0; i < kLists; ++i)
        if (ResourceList* list = presentList(i)) bytesBefore_[i] = list->count() * kEntryBytes[i];
}

// Defined here because the header only declares the list classes, and unique_ptr needs their full
// types to delete them.
SettingsSnapshot::~SettingsSnapshot() = default;

DocumentRecord* SettingsSnapshot::document() const {
    if (!documentTableBuilt()) return nullptr;
    DocumentRecord* d = documentTable().documentAtIndex(index_);
    // A slot that another document took since is not this snapshot's.
    return d && (documentId_ == 0 || d->documentId == documentId_) ? d : nullptr;
}

ResourceList* SettingsSnapshot::presentList(int which) const {
    DocumentRecord* d = document();
    ResourceTables* tables = d && d->project ? d->project->model.resourceTables : nullptr;
    if (!tables) return nullptr;
    switch (which) {
        case kParagraphStyles: return &tables->paragraphStyles;
        case kCharacterStyles: return &tables->characterStyles;
        default: return &tables->hyphenationSets;
    }
}

// Equal settings cause neither a write nor a redraw, so an edit that left them alone costs nothing
// here.
bool SettingsSnapshot::restoreSettings(const DocumentSettings& settings) const {
    DocumentRecord* d = document();
    if (!d || std::memcmp(&d->settings, &settings, sizeof settings) == 0) return false;
    std::memcpy(&d->settings, &settings, sizeof settings);
    InvalidateDocumentViews(-1, 0);
    return true;
}

void SettingsSnapshot::captureAfter() {
    DocumentRecord* d = document();
    if (!d) return;
    std::memcpy(&after_, &d->settings, sizeof after_);
    auto copy = [](auto& kept, ResourceList* present) {
        using List = typename std::remove_reference_t<decltype(kept)>::element_type;
        // A missing list is kept as an empty one, so a null kept list means that captureAfter has
        // not stored anything.
        kept = std::make_unique<List>();
        if (present) assignResourceList(*kept, *present);
    };
    copy(paragraphStyles_, presentList(kParagraphStyles));
    copy(characterStyles_, presentList(kCharacterStyles));
    copy(hyphenationSets_, presentList(kHyphenationSets));
}

void SettingsSnapshot::restoreBefore() {
    bool listChanged = false;
    for (int i = 0; i < kLists; ++i) {
        ResourceList* list = presentList(i);
        if (!list || list->count() * kEntryBytes[i] == bytesBefore_[i]) continue;
        // Entries the edit added sit at the end; those the list refuses to give up stay.
        for (int32_t at = list->count() - 1; at >= 0 && list->count() * kEntryBytes[i] > bytesBefore_[i]; --at) {
            ResourceObject* entry = list->resourceAtIndex(at);
            if (!entry || !list->mayRemove(*entry)) continue;
            if (list->removeResource(entry, 0) == kResourceDone) listChanged = true;
        }
    }
    restoreSettings(before_);
    if (listChanged) refreshAfterUndo();
}

void SettingsSnapshot::restoreAfter() {
    restoreSettings(after_);
    const ResourceList* kept[kLists] = {paragraphStyles_.get(), characterStyles_.get(), hyphenationSets_.get()};
    bool listRead = false;
    for (int i = 0; i < kLists; ++i) {
        ResourceList* list = presentList(i);
        // Lists are compared by count alone, so one that already has the kept number of entries is
        // left as it is.
        if (!list || !kept[i] || list->count() == kept[i]->count()) continue;
        if (assignResourceList(*list, *kept[i]) == 0) listRead = true;
    }
    if (listRead) refreshAfterUndo();
}
