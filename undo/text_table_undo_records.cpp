/*
 * Undo records for a project's style lists and format tables. The list and table records work by
 * exchange: each keeps a copy of the state not in force and swaps it with the present one, so one
 * routine serves undo and redo. The copy has to be taken before the change it is to undo.
 * StyleRefreshRecord keeps no copy; in one direction it mends style ids that the lists do not
 * contain and refreshes the stories' attributes.
 */
#include "undo/text_table_undo_records.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/project_object.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "text/stories/format_records.h"
#include "text/stories/story_cursor.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "toolbox/interface_requests.h"

namespace {

// The style id of a format record: its second 32-bit word.
constexpr size_t kStyleIdOffset = 4;
// Style ids that name no style sheet and stay as they are.
bool isSpecialStyleId(int32_t id) { return id == 0 || id == -1 || id == -2 || id == -3; }
constexpr int32_t kFallbackStyleId = 1;
// What the interface is asked to bring up to date after format records change.
constexpr int32_t kUiUpdateStyles = 2;

int32_t styleIdAt(Handle table, int32_t size, int32_t index) {
    int32_t id;
    std::memcpy(&id, *table + index * size + kStyleIdOffset, sizeof id);
    return id;
}

void setStyleIdAt(Handle table, int32_t size, int32_t index, int32_t id) {
    std::memcpy(*table + index * size + kStyleIdOffset, &id, sizeof id);
}

// A missing table counts as empty, and an incomplete record at the end is not counted.
int32_t countOf(Handle table, int32_t size) { return table ? HandleSize(table) / size : 0; }

ResourceTables* resourceTablesOf(ProjectObject* project) { return project ? project->model.resourceTables : nullptr; }

template <class List>
List* listOf(ResourceTables* tables);
template <>
CharacterStyleList* listOf<CharacterStyleList>(ResourceTables* tables) {
    return tables ? &tables->characterStyles : nullptr;
}
template <>
ParagraphStyleList* listOf<ParagraphStyleList>(ResourceTables* tables) {
    return tables ? &tables->paragraphStyles : nullptr;
}

}  // namespace

// Entries are matched by name and those in both lists are overwritten in place, not replaced. With
// A, B in the target and B, C in the source, A is removed, B takes the source's data and C is
// added under its source id. A busy target is left unchanged and gives 13.
int16_t assignResourceList(ResourceList& target, const ResourceList& source) {
    if (target.busy()) return 13;
    if (&target == &source) return 0;
    // Collected before removing, because removals would shift the indexes of the loop.
    std::vector<ResourceObject*> gone;
    for (int32_t i = 0; i < target.count(); ++i) {
        ResourceObject* entry = target.resourceAtIndex(i);
        if (source.findResourceByName(entry->name()) == source.end()) gone.push_back(entry);
    }
    for (ResourceObject* entry : gone) target.removeResource(entry, 0);
    for (int32_t i = 0; i < source.count(); ++i) {
        const ResourceObject* entry = source.resourceAtIndex(i);
        const int32_t at = target.findResourceByName(entry->name());
        if (at != target.end()) target.storeResourceRecord(*target.resourceAtIndex(at), entry->recordData(), 1);
        else target.addResource(*entry, entry->id, nullptr);
    }
    target.headerWord = source.headerWord;
    return 0;
}

// The base.

TableUndoRecord::TableUndoRecord(ProjectObject* project, int16_t kind, int16_t detail)
    : KindUndoRecord(kind, detail), project_(project),
      tables_(project ? project->model.textAttributeTables : nullptr) {}

UndoHistory* TableUndoRecord::history() const { return project_ ? project_->projectUndoHistory() : nullptr; }

// Style lists.

template <class List>
StyleListRecord<List>::StyleListRecord(ProjectObject* project, int16_t kind, int16_t detail)
    : TableUndoRecord(project, kind, detail) {
    // Without a present list no copy is made, and swap then does nothing.
    if (List* present = presentList()) {
        copy_ = std::make_unique<List>();
        assignResourceList(*copy_, *present);
    }
}

template <class List>
StyleListRecord<List>::~StyleListRecord() = default;

template <class List>
List* StyleListRecord<List>::presentList() const {
    return listOf<List>(resourceTablesOf(project_));
}

template <class List>
void StyleListRecord<List>::swap() {
    List* present = presentList();
    if (!present || !copy_) return;
    // The present list is saved first, as the next assignment overwrites it. Afterwards the copy
    // holds the state just left, ready for the opposite direction.
    List now;
    assignResourceList(now, *present);
    assignResourceList(*present, *copy_);
    assignResourceList(*copy_, now);
}

template <class List>
void StyleListRecord<List>::undoBody(int16_t flag) {
    swap();
    KindUndoRecord::undoBody(flag);
}

template <class List>
void StyleListRecord<List>::redoBody() {
    swap();
    KindUndoRecord::redoBody();
}

// The member bodies are visible only here, so other source files link against these two
// instantiations.
template class StyleListRecord<CharacterStyleList>;
template class StyleListRecord<ParagraphStyleList>;

// Format tables.

FormatTableRecord::FormatTableRecord(ProjectObject* project, int16_t kind, int16_t detail)
    : TableUndoRecord(project, kind, detail) {}

FormatTableRecord::~FormatTableRecord() { HandleDisposeClear(&tableCopy_); }

Handle FormatTableRecord::presentTable() const {
    if (!tables_) return Handle();
    FormatRecords& records = tables_->formatRecords();
    return change_.characterCase ? records.characterRecords() : records.paragraphRecords();
}

int32_t FormatTableRecord::recordSize() const {
    return change_.characterCase ? static_cast<int32_t>(sizeof(CharacterFormatRecord))
                                 : static_cast<int32_t>(sizeof(ParagraphFormatRecord));
}

void FormatTableRecord::captureFormatTable(const FormatTableChange& change) {
    change_ = change;
    // A paragraph change also keeps the paragraph style list, copied at this moment; a character
    // change has no such record.
    if (!change.characterCase) listRecord_ = std::make_unique<ParagraphStyleListRecord>(project_, undoKind(), detail());
    HandleDisposeClear(&tableCopy_);
    if (Handle table = presentTable()) HandleDuplicateInto(table, &tableCopy_);
}

void FormatTableRecord::swap() {
    // The list record's redoBody is a plain exchange too, so it is called for undo as well.
    if (listRecord_) listRecord_->redoBody();
    Handle table = presentTable();
    if (!table) return;
    Handle now;
    // Duplicated before any id is written, since it becomes the copy for the way back. If that
    // fails, the table's ids and the saved copy stay as they are.
    if (HandleDuplicateInto(table, &now) != noErr) return;
    const int32_t size = recordSize();
    int32_t n = countOf(table, size);
    const int32_t m = countOf(tableCopy_, size);
    // Records made since the copy was taken follow the remapping only when it took all.
    if (n > m) {
        if (change_.remapAll)
            for (int32_t i = m; i < n; ++i)
                if (styleIdAt(table, size, i) == change_.fromId) setStyleIdAt(table, size, i, change_.toId);
        n = m;
    }
    // Only records that had the target id in the copy go back to it. From 7 to 4, with 7, 7, 9 in
    // the table and 4, 7, 9 in the copy, record 0 becomes 4 and record 1 stays 7, unless remapAll
    // is set.
    for (int32_t i = 0; i < n; ++i) {
        if (styleIdAt(table, size, i) != change_.fromId) continue;
        if (change_.remapAll || styleIdAt(tableCopy_, size, i) == change_.toId) setStyleIdAt(table, size, i, change_.toId);
    }
    HandleDisposeClear(&tableCopy_);
    tableCopy_ = now;
    // The next swap runs the other way, so the two ids change places along with the copy.
    std::swap(change_.toId, change_.fromId);
}

void FormatTableRecord::undoBody(int16_t flag) {
    swap();
    KindUndoRecord::undoBody(flag);
}

void FormatTableRecord::redoBody() {
    swap();
    KindUndoRecord::redoBody();
}

// Refreshing.

StyleRefreshRecord::StyleRefreshRecord(ProjectObject* project, int16_t kind, int16_t detail, bool onUndo)
    : TableUndoRecord(project, kind, detail), onUndo_(onUndo) {
    // Remembers which stories exist when the record is made; refresh treats later ones
    // differently.
    if (!tables_) return;
    std::unique_ptr<StoryCursor> cursor(tables_->newCursor());
    std::unique_ptr<StoryIterator> it(cursor->first());
    for (; !it->atEnd(); it->advance())
        if (Story* s = storyOf(it->current())) storyIds_.insert(s->storyId());
}

void StyleRefreshRecord::refresh() {
    ResourceTables* lists = resourceTablesOf(project_);
    if (!tables_ || !lists) return;
    FormatRecords& records = tables_->formatRecords();
    struct Table {
        Handle handle;
        int32_t size;
        const ResourceList& list;
    };
    const Table tables[] = {
        {records.characterRecords(), static_cast<int32_t>(sizeof(CharacterFormatRecord)), lists->characterStyles},
        {records.paragraphRecords(), static_cast<int32_t>(sizeof(ParagraphFormatRecord)), lists->paragraphStyles},
    };
    for (const Table& t : tables) {
        for (int32_t i = 0; i < countOf(t.handle, t.size); ++i) {
            const int32_t id = styleIdAt(t.handle, t.size, i);
            // Special ids are kept even though no list entry answers to them.
            if (!isSpecialStyleId(id) && !t.list.containsId(id)) setStyleIdAt(t.handle, t.size, i, kFallbackStyleId);
        }
    }
    std::unique_ptr<StoryCursor> cursor(tables_->newCursor());
    std::unique_ptr<StoryIterator> it(cursor->first());
    for (; !it->atEnd(); it->advance()) {
        Story* s = storyOf(it->current());
        TextBuffer* buffer = s ? s->buffer() : nullptr;
        if (!buffer) continue;
        // A story known at creation keeps its attributes while it has a selection. One with an
        // empty selection, or one added since, is refreshed.
        if (!buffer->selectionIsEmpty() && storyIds_.count(s->storyId())) continue;
        s->textStore()->refreshTypingAttributes(buffer);
        s->textStore()->refreshSelectionAttributes(buffer);
    }
}

// The record refreshes in the direction chosen by onUndo_; the other direction only asks the
// interface to update.
void StyleRefreshRecord::undoBody(int16_t flag) {
    if (onUndo_) refresh();
    RequestUiUpdate(kUiUpdateStyles);
    KindUndoRecord::undoBody(flag);
}

void StyleRefreshRecord::redoBody() {
    if (!onUndo_) refresh();
    RequestUiUpdate(kUiUpdateStyles);
    KindUndoRecord::redoBody();
}
