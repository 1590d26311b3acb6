/*
 * Moves a document's style list back and forth across a committed style edit, together with the
 * text that names its styles. The snapshot constructor copies the list, the list definitions and
 * the style ids held by format records and stories, so it has to run before the edit changes them.
 * Undo saves the edited list, moves the live one to the copy through moveStyleListTo, and only
 * then turns text references back. Redo moves the list to the one undo saved and leaves the
 * references to the removals. The layout records carry just a phase, which decides whether undo or
 * redo flushes pending recomposition.
 */
#include "resources/style_sheet_undo.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>
#include <vector>

#include "document/document_model.h"
#include "document/document_record.h"
#include "resources/resource_tables.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/text_attribute_tables.h"
#include "text/text_composition.h"
#include "undo/text_table_undo_records.h"

namespace {

constexpr int32_t kFreeRecordSlot = INT32_MIN;
// What the text is recomposed with after the lists changed.
constexpr int32_t kRecomposeNow = 1;

// The record bytes that tell two styles apart: a paragraph style's tab handle is its
// own in every copy, so its tab stops are compared instead.
bool sameStyleRecord(const ResourceObject& a, const ResourceObject& b, int32_t kind) {
    if (kind != static_cast<int32_t>(ResourceKind::paragraphStyles))
        return std::memcmp(a.recordData(), b.recordData(), static_cast<size_t>(resourceRecordSize(ResourceKind(kind)))) == 0;
    ParagraphStyleRecord x, y;
    std::memcpy(&x, a.recordData(), sizeof x);
    std::memcpy(&y, b.recordData(), sizeof y);
    const Handle tx = Handle::fromRef(x.tabs), ty = Handle::fromRef(y.tabs);
    const int32_t sx = tx ? HandleSize(tx) : 0, sy = ty ? HandleSize(ty) : 0;
    // A missing handle and an empty one both count as size 0, so two styles without tab stops
    // match whichever way they hold that.
    if (sx != sy || (sx > 0 && std::memcmp(*tx, *ty, static_cast<size_t>(sx)) != 0)) return false;
    // Cleared in the local copies only, so that differing handle values do not make equal styles
    // look changed; the styles keep their handles.
    x.tabs = y.tabs = 0;
    return std::memcmp(&x, &y, sizeof x) == 0;
}

ResourceTables* resourceTablesOf(DocumentRecord* document) {
    return document && document->model ? document->model->resourceTables : nullptr;
}
TextAttributeTables* textTablesOf(DocumentRecord* document) {
    return document && document->model ? document->model->textAttributeTables : nullptr;
}

// Declared without a body: only the two specializations below exist, so a snapshot of another list
// type does not link.
template <class List>
List* listIn(ResourceTables* tables);
template <>
CharacterStyleList* listIn<CharacterStyleList>(ResourceTables* tables) {
    return tables ? &tables->characterStyles : nullptr;
}
template <>
ParagraphStyleList* listIn<ParagraphStyleList>(ResourceTables* tables) {
    return tables ? &tables->paragraphStyles : nullptr;
}

template <class List>
constexpr bool isCharacterList() {
    return std::is_same_v<List, CharacterStyleList>;
}

// The style id of the format record at an index, of either table (records are packed:
// the word is copied).
constexpr size_t kFormatStyleIdOffset = 4;
// The index is not checked here, so callers keep it below recordCount. The address is worked out
// anew for each access and not kept.
uint8_t* formatRecordAt(FormatRecords& records, bool character, int32_t index) {
    if (character) return reinterpret_cast<uint8_t*>(HandleAs<CharacterFormatRecord>(records.characterRecords()) + index);
    return reinterpret_cast<uint8_t*>(HandleAs<ParagraphFormatRecord>(records.paragraphRecords()) + index);
}
int32_t recordStyleId(FormatRecords& records, bool character, int32_t index) {
    int32_t id;
    std::memcpy(&id, formatRecordAt(records, character, index) + kFormatStyleIdOffset, sizeof id);
    return id;
}
void setRecordStyleId(FormatRecords& records, bool character, int32_t index, int32_t id) {
    std::memcpy(formatRecordAt(records, character, index) + kFormatStyleIdOffset, &id, sizeof id);
}
int32_t recordUses(FormatRecords& records, bool character, int32_t index) {
    return character ? records.characterRecord(index).useCount : records.paragraphRecord(index).useCount;
}
int32_t recordCount(FormatRecords& records, bool character) {
    return character ? records.characterRecordCount() : records.paragraphRecordCount();
}

}  // namespace

// Returns 13 for a busy list before anything is touched, else 0. The target is only read, so the
// same snapshot can serve repeated undo and redo.
int32_t moveStyleListTo(ResourceList& list, const ResourceList& target, const std::map<int32_t, int32_t>* replacements) {
    if (list.busy()) return 13;
    // Additions first, so that the styles that replace removed ones are there.
    for (int32_t i = 0; i < target.count(); ++i) {
        const ResourceObject* entry = target.resourceAtIndex(i);
        // The entry keeps its id, because format records and stories refer to styles by id.
        if (!list.containsId(entry->id)) list.addResource(*entry, entry->id, nullptr);
    }
    for (int32_t i = 0; i < target.count(); ++i) {
        const ResourceObject* entry = target.resourceAtIndex(i);
        const int32_t at = list.findResourceById(entry->id);
        if (at == list.end()) continue;
        ResourceObject* present = list.resourceAtIndex(at);
        if (!sameStyleRecord(*present, *entry, list.kind())) list.storeResourceRecord(*present, entry->recordData(), 1);
    }
    // The ids are collected first, since removing entries while walking the list by index would
    // shift the positions still to be visited.
    std::vector<int32_t> gone;
    for (int32_t i = 0; i < list.count(); ++i)
        if (!target.containsId(list.resourceAtIndex(i)->id)) gone.push_back(list.resourceAtIndex(i)->id);
    for (int32_t id : gone) {
        // With a map of 12 to 7, removing style 12 hands over 7, while a removed style 9 that the
        // map lacks hands over 0. Without a map every removal hands over 0.
        int32_t replacement = 0;
        if (replacements)
            if (auto it = replacements->find(id); it != replacements->end()) replacement = it->second;
        const int32_t at = list.findResourceById(id);
        if (at == list.end()) continue;
        ResourceObject* entry = list.resourceAtIndex(at);
        list.removeResource(entry, replacement);
    }
    list.headerWord = target.headerWord;
    return 0;
}

template <class List>
StyleFormatSnapshotRecord<List>::StyleFormatSnapshotRecord(DocumentRecord* document,
                                                           const std::map<int32_t, int32_t>& replacements)
    : DocumentKindUndoRecord(kStyleSnapshotUndoKind, kStyleSnapshotUndoDetail),
      document_(document),
      replacements_(replacements) {
    // Without a document, model or tables before_ stays null, and undo then leaves the lists and
    // text alone.
    if (List* present = presentList()) {
        before_ = std::make_unique<List>();
        assignResourceList(*before_, *present);
    }
    if (ResourceTables* tables = resourceTablesOf(document_)) {
        listDefinitions_ = std::make_unique<ListDefinitionList>();
        assignResourceList(*listDefinitions_, tables->listDefinitions);
    }
    TextAttributeTables* text = textTablesOf(document_);
    if (!text) return;
    constexpr bool character = isCharacterList<List>();
    FormatRecords& records = text->formatRecords();
    // Free slots get an entry too, so that a position in recordStyles_ equals the index of the
    // format record.
    for (int32_t i = 0; i < recordCount(records, character); ++i)
        recordStyles_.push_back(recordUses(records, character, i) > 0 ? recordStyleId(records, character, i)
                                                                        : kFreeRecordSlot);
    for (const auto& [ref, uses] : text->storyUses())
        if (Story* s = storyOf(ref))
            storyStyles_[s->storyId()] = character ? s->characterStyleId() : s->paragraphStyleId();
}

template <class List>
StyleFormatSnapshotRecord<List>::~StyleFormatSnapshotRecord() = default;

template <class List>
List* StyleFormatSnapshotRecord<List>::presentList() const {
    return listIn<List>(resourceTablesOf(document_));
}

template <class List>
void StyleFormatSnapshotRecord<List>::restoreTextReferences() {
    TextAttributeTables* text = textTablesOf(document_);
    if (!text) return;
    constexpr bool character = isCharacterList<List>();
    // Only what went over from a deleted style to its replacement goes back: other
    // records may have been reused for other text since.
    auto movedBack = [&](int32_t before, int32_t now) {
        // With a replacement of 12 by 7, a reference that was 12 and is now 7 goes back to 12. One
        // that is now 9 stays, as does one that is still 12.
        auto it = replacements_.find(before);
        return before != now && it != replacements_.end() && it->second == now;
    };
    FormatRecords& records = text->formatRecords();
    // The table may have another length than at the snapshot; only indexes present both then and
    // now are compared.
    const int32_t n = std::min<int32_t>(recordCount(records, character), static_cast<int32_t>(recordStyles_.size()));
    bool changed = false;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t before = recordStyles_[static_cast<size_t>(i)];
        // A slot free at the snapshot has no style to return to, and one that is free now has no
        // text using it.
        if (before == kFreeRecordSlot || recordUses(records, character, i) <= 0) continue;
        if (!movedBack(before, recordStyleId(records, character, i))) continue;
        setRecordStyleId(records, character, i, before);
        changed = true;
    }
    for (const auto& [ref, uses] : text->storyUses()) {
        Story* s = storyOf(ref);
        if (!s) continue;
        auto it = storyStyles_.find(s->storyId());
        // Stories are matched by id, and one that was not there at the snapshot is left as it is.
        if (it == storyStyles_.end()) continue;
        if (character && movedBack(it->second, s->characterStyleId())) s->setCharacterStyleId(it->second);
        if (!character && movedBack(it->second, s->paragraphStyleId())) s->setParagraphStyleId(it->second);
    }
    if (changed) text->setState(kTablesAttributesChanged);
}

template <class List>
void StyleFormatSnapshotRecord<List>::undoBody(int16_t flag) {
    List* present = presentList();
    if (present && before_) {
        // What the edit made is kept for redo.
        after_ = std::make_unique<List>();
        // Copied before the move below overwrites the list, and taken afresh at every undo.
        assignResourceList(*after_, *present);
        // No map is passed: the styles removed here are those the edit added, and they have no
        // replacement.
        moveStyleListTo(*present, *before_, nullptr);
        // The removals pointed the list definitions at the replacements; redoing them
        // does so again.
        if (ResourceTables* tables = resourceTablesOf(document_); tables && listDefinitions_)
            assignResourceList(tables->listDefinitions, *listDefinitions_);
        // Comes after the list move, so that the deleted styles are back in the list before text
        // names them again.
        restoreTextReferences();
    }
    KindUndoRecord::undoBody(flag);
}

template <class List>
void StyleFormatSnapshotRecord<List>::redoBody() {
    // Does nothing to the list until an undo has filled after_. The map makes each deleted style
    // go for the same replacement as in the edit.
    if (List* present = presentList(); present && after_) moveStyleListTo(*present, *after_, &replacements_);
    KindUndoRecord::redoBody();
}

// The member bodies are in this source file only, so both list types are instantiated here for the
// code that includes just the header.
template class StyleFormatSnapshotRecord<CharacterStyleList>;
template class StyleFormatSnapshotRecord<ParagraphStyleList>;

TextLayoutSnapshotRecord::TextLayoutSnapshotRecord(DocumentRecord*, int16_t phase)
    : DocumentKindUndoRecord(kStyleSnapshotUndoKind, kStyleSnapshotUndoDetail), phase_(phase) {}

void TextLayoutSnapshotRecord::undoBody(int16_t flag) {
    // Undo runs the records in reverse, so the phase 1 record comes when the lists are already
    // back. A flush from the phase 0 record would recompose with the edited styles.
    if (phase_ == 1) flushPendingRecomposition(kRecomposeNow);
    KindUndoRecord::undoBody(flag);
}

void TextLayoutSnapshotRecord::redoBody() {
    // The mirror case: on redo the phase 0 record runs last, after the lists have moved forward
    // again.
    if (phase_ == 0) flushPendingRecomposition(kRecomposeNow);
    KindUndoRecord::redoBody();
}
