// The undo records of a project's text attribute tables: the two style lists that the
// format records name, the format records remapped from one style to another, and the
// refresh of format records that name styles that are gone. Each keeps a copy and swaps
// it with the present state, so one operation serves undo and redo. Their history is the
// project's. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "toolbox/memory.h"
#include "undo/kind_undo_record.h"

class CharacterStyleList;
class ParagraphStyleList;
class ProjectObject;
class ResourceList;
class TextAttributeTables;

// Makes the target hold what the source holds: entries the source lacks (by name) go,
// entries of the same name take the source's record, the others are added under their
// ids; then the header word. 13 when the target is busy, 0 otherwise.
int16_t assignResourceList(ResourceList& target, const ResourceList& source);

class TableUndoRecord : public KindUndoRecord {
public:
    TableUndoRecord(ProjectObject* project, int16_t kind, int16_t detail);
    UndoHistory* history() const override;

protected:
    ProjectObject* project_;
    TextAttributeTables* tables_;
};

// Keeps a copy of one of the project's style lists and swaps it with the list.
template <class List>
class StyleListRecord : public TableUndoRecord {
public:
    StyleListRecord(ProjectObject* project, int16_t kind, int16_t detail);
    ~StyleListRecord() override;
    void undoBody(int16_t flag) override;
    void redoBody() override;

private:
    List* presentList() const;
    void swap();
    std::unique_ptr<List> copy_;
};
using CharacterStyleListRecord = StyleListRecord<CharacterStyleList>;
using ParagraphStyleListRecord = StyleListRecord<ParagraphStyleList>;

struct FormatTableChange {
    uint8_t characterCase = 0;  // 1: the character format records, 0: the paragraph ones
    uint8_t remapAll = 0;       // every record of the from style, not only those remapped
    int32_t toId = 0;
    int32_t fromId = 0;
};

// Keeps a copy of one format table (and, for paragraph records, of the paragraph style
// list) before records are remapped from one style to another.
class FormatTableRecord : public TableUndoRecord {
public:
    FormatTableRecord(ProjectObject* project, int16_t kind, int16_t detail);
    ~FormatTableRecord() override;
    void captureFormatTable(const FormatTableChange& change);
    void undoBody(int16_t flag) override;
    void redoBody() override;

private:
    void swap();
    Handle presentTable() const;
    int32_t recordSize() const;

    std::unique_ptr<ParagraphStyleListRecord> listRecord_;
    Handle tableCopy_;
    FormatTableChange change_;
};

// Gives the format records that name a style the lists no longer hold style 1: on undo
// when `onUndo` is set, else on redo.
class StyleRefreshRecord : public TableUndoRecord {
public:
    StyleRefreshRecord(ProjectObject* project, int16_t kind, int16_t detail, bool onUndo);
    void undoBody(int16_t flag) override;
    void redoBody() override;

private:
    void refresh();
    bool onUndo_;
    // The ids of the tables' stories when the record was made: a story made later whose
    // text is selected takes the refreshed attributes; one that was there keeps its own.
    std::set<uint32_t> storyIds_;
};
