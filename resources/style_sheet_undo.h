// The undo records of a committed style-sheet edit of a document: a snapshot of one style
// list with the style references of the text's format records and stories, and the point
// after which the text is recomposed. A record swaps what it keeps with what the document
// holds, so one record serves undo and redo; it lives in the document's history.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "resources/resource_list.h"
#include "undo/kind_undo_record.h"

class DocumentRecord;

// The kind and detail that the records of a style-sheet commit are made with.
constexpr int16_t kStyleSnapshotUndoKind = 7;
constexpr int16_t kStyleSnapshotUndoDetail = 14;

// Keeps the document's list of one style kind as it is when the record is made, its list
// definitions, and the styles that the text's format records and stories name then. Undo
// brings the lists back and points the text that went over to a replacing style at the
// deleted style again;
// redo makes the list what it was at the first undo, removing deleted styles for their
// replacements so that the text follows again.
template <class List>
class StyleFormatSnapshotRecord : public DocumentKindUndoRecord {
public:
    // replacements: the deleted styles of the edit and the ids that take their place (0 none).
    StyleFormatSnapshotRecord(DocumentRecord* document, const std::map<int32_t, int32_t>& replacements);
    ~StyleFormatSnapshotRecord() override;
    void undoBody(int16_t flag) override;
    void redoBody() override;

private:
    List* presentList() const;
    void restoreTextReferences();

    DocumentRecord* document_;
    std::map<int32_t, int32_t> replacements_;
    std::unique_ptr<List> before_;
    std::unique_ptr<List> after_;
    std::unique_ptr<ListDefinitionList> listDefinitions_;
    // The style of each format record in use (-0x80000000: a free slot), and of each story.
    std::vector<int32_t> recordStyles_;
    std::map<uint32_t, int32_t> storyStyles_;
};
using CharacterFormatSnapshotRecord = StyleFormatSnapshotRecord<CharacterStyleList>;
using ParagraphFormatSnapshotRecord = StyleFormatSnapshotRecord<ParagraphStyleList>;

// Marks the text layout before (phase 1) or after (phase 0) the change: undoing the
// before record and redoing the after record, the last steps of each, recompose the
// text that the lists' changes queued.
class TextLayoutSnapshotRecord : public DocumentKindUndoRecord {
public:
    TextLayoutSnapshotRecord(DocumentRecord* document, int16_t phase);
    void undoBody(int16_t flag) override;
    void redoBody() override;

private:
    int16_t phase_;
};

// Makes the list hold what the target holds: the target's entries missing from the list
// come back under their ids, entries of both take the target's record when it differs,
// and entries the target lacks go, for the replacement that the map names (else 0).
int32_t moveStyleListTo(ResourceList& list, const ResourceList& target, const std::map<int32_t, int32_t>* replacements);
