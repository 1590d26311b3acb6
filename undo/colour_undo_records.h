// The undo records of changes to a project's colours: the group of a colour kind hands
// the record the project and colour it concerns, the record saves what it needs, and undo
// and redo put the colour back and ask the interface to bring its views up to date. Their
// history is the project's. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "colour/colour_model.h"
#include "undo/kind_undo_record.h"

class ColourDefinition;
class ColourTable;
class ProjectObject;

constexpr int16_t kColourNewKind = 25;
constexpr int16_t kColourDataKind = 26;
constexpr int16_t kColourDuplicateKind = 27;
constexpr int16_t kColourSetKind = 29;
constexpr int16_t kColourSetKind2 = 30;
constexpr int16_t kColourReplaceKind = 28;
// The property the set records keep.
constexpr uint32_t kColourRecordedProperty = 1;

class ColourUndoRecord : public KindUndoRecord {
public:
    ColourUndoRecord(int16_t kind, int16_t detail) : KindUndoRecord(kind, detail) {}
    // The group's item argument: the colour's project and id.
    virtual void setColour(int32_t projectId, int16_t colourId);
    UndoHistory* history() const override;
    int32_t projectId() const { return projectId_; }
    int16_t colourId() const { return colourId_; }

protected:
    // Null when the project no longer exists.
    ProjectObject* project() const;
    ColourTable* table() const;
    // Redraws the views of the project's first layout and asks the interface to bring
    // what shows the colour up to date.
    void colourChanged() const;

    int32_t projectId_ = -1;
    int16_t colourId_ = -4;
};

// Kinds 25 and 27: a colour that New or Duplicate added. Undo takes the colour out of the
// table and keeps it; redo puts the kept colour back under its id.
class ColourEditUndoRecord : public ColourUndoRecord {
public:
    using ColourUndoRecord::ColourUndoRecord;
    ~ColourEditUndoRecord() override;
    void undoBody(int16_t flag) override;
    void redoBody() override;
    bool holdsColour() const { return saved_ != nullptr; }

private:
    std::unique_ptr<ColourDefinition> saved_;
};

// What a colour says of itself: its name, its property 1, and its value in each of its
// two forms with their models.
struct ColourDataState {
    char name[256] = {};
    uint8_t property = 0;
    uint32_t models[2] = {};
    char values[2][kColourValueTextBytes] = {};
};

// Kind 26: the colour's data before the change, and after it from the first undo.
class ColourDataRecord : public ColourUndoRecord {
public:
    using ColourUndoRecord::ColourUndoRecord;
    void setColour(int32_t projectId, int16_t colourId) override;
    void undoBody(int16_t flag) override;
    void redoBody() override;

private:
    bool read(ColourDataState& out) const;
    void write(const ColourDataState& state);

    ColourDataState before_;
    ColourDataState after_;
    bool haveAfter_ = false;
};

// Kinds 29 and 30: the colour's property 1.
class ColourSetRecord : public ColourUndoRecord {
public:
    using ColourUndoRecord::ColourUndoRecord;
    void setColour(int32_t projectId, int16_t colourId) override;
    void undoBody(int16_t flag) override;
    void redoBody() override;

private:
    bool multiInk() const;
    int32_t before_ = 0;
    int32_t after_ = 0;
};

// One place that uses a colour; it gives that place a colour id.
class ColourUse {
public:
    virtual ~ColourUse() = default;
    virtual void apply(int16_t colourId) = 0;
    // The document whose history the use belongs to; -1 for the project's lists.
    virtual int32_t documentId() const { return -1; }
};

// Kind 28: a colour deleted or replaced by another. The record keeps every place that
// used the old colour (item backgrounds, picture colours, character style sheets) and
// gives each the old id back on undo and the replacement id on redo.
class ColourReplaceRecord : public ColourUndoRecord {
public:
    using ColourUndoRecord::ColourUndoRecord;
    ~ColourReplaceRecord() override;
    // Collects the uses of the replaced colour in the project.
    void setReplacement(int32_t projectId, int16_t replacedId, int16_t replacementId);
    void undoBody(int16_t flag) override;
    void redoBody() override;
    bool forgetHistory(UndoHistory* history) override;
    size_t useCount() const { return uses_.size(); }

private:
    void applyAll(int16_t colourId);
    std::vector<std::unique_ptr<ColourUse>> uses_;
    int16_t replacementId_ = -4;
};

UndoRecord* makeColourUndoRecord(int16_t kind, int16_t detail);
