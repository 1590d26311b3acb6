// The paragraph and character format records of a document's model, its stories' text
// store, and the program-wide pointer to the tables that text code is working with. The
// document model owns its tables; the tables own their store and record holder.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "document/modified_history.h"
#include "resources/root_classes.h"
#include "text/stories/format_records.h"
#include "toolbox/memory.h"

class ColourTable;
class DocumentFile;
class ProjectObject;
class ResourceList;
class TextBufferRegistry;

// The text store of the tables: the stories' text buffers.
class TextStore {
public:
    ChangeState changeState;
    ProjectObject* project = nullptr;
};

// The object that holds the tables' record handles between reads.
class TextRecordHolder {
public:
    virtual ~TextRecordHolder() = default;
};

// Told when the tables' state byte changes.
class TablesObserver {
public:
    virtual ~TablesObserver() = default;
    virtual void tablesStateChanged(uint8_t state) = 0;
};

// The state byte that marks text attributes changed under the stories.
constexpr uint8_t kTablesAttributesChanged = 3;

class TextAttributeTables {
public:
    // The slots are the addresses of the model's colour-table and document-file fields;
    // the lists are the model's (null when it has no resource tables).
    TextAttributeTables(ColourTable** colourTableSlot, ResourceList* hyphenationSets,
                        ResourceList* dashStyles, ResourceList* paragraphStyles,
                        ResourceList* characterStyles, uint8_t kind,
                        DocumentFile** documentFileSlot);
    virtual ~TextAttributeTables();
    TextAttributeTables(const TextAttributeTables&) = delete;
    TextAttributeTables& operator=(const TextAttributeTables&) = delete;

    ChangeState changeState;
    TextStore textStore;

    // The second of the three record tables; replacing it releases the previous one.
    Handle recordTable() const { return recordTables_[1]; }
    void replaceRecordTable(Handle table);
    TextRecordHolder* recordHolder() const { return recordHolder_; }

    void bindProject(ProjectObject* project);
    void unbindProject();
    ProjectObject* project() const { return project_; }
    // The project releases its contents.
    void reset();
    // Asked when the project is marked changed: 0 lets the change go on.
    int32_t askProjectChange() const { return 0; }

    // The use-counted format records that the stories' runs name.
    FormatRecords& formatRecords() { return formatRecords_; }

    void addObserver(TablesObserver* observer) { observers_.insert(observer); }
    void removeObserver(TablesObserver* observer) { observers_.erase(observer); }
    uint8_t state() const { return state_; }
    // Stores a different state and tells every observer.
    void setState(uint8_t state);
    // The document code pushes the state with its own; popping restores it without
    // telling the observers: 0, or 12 when the newest entry is not under the key.
    BoundedDeque& stateStack() { return stateStack_; }
    int32_t popState(uint32_t key) { return stateStack_.popMatching(key, state_); }

    // The two 'FHDL' font lists; storing a handle disposes a different one held before.
    Handle fontList1() const { return fontList1_; }
    Handle fontList2() const { return fontList2_; }
    void setFhdlHandle1(Handle handle);
    void setFhdlHandle2(Handle handle);

    uint8_t kind() const { return kind_; }
    // The registry of the model's text buffers.
    TextBufferRegistry* textBufferRegistry() const { return textBuffers_.get(); }

private:
    friend void setTextRecordHolder(TextAttributeTables* tables, TextRecordHolder* holder);
    ColourTable** colourTableSlot_;
    DocumentFile** documentFileSlot_;
    uint8_t kind_;
    ProjectObject* project_ = nullptr;
    Handle recordTables_[3];
    TextRecordHolder* recordHolder_ = nullptr;
    std::unique_ptr<TextBufferRegistry> textBuffers_;
    FormatRecords formatRecords_;
    std::set<TablesObserver*> observers_;
    BoundedDeque stateStack_{BoundedDeque::kStandardDepth};
    uint8_t state_ = 0;
    Handle fontList1_, fontList2_;
};

// When the holder differs from the current one, destroys the current one and keeps the
// new one.
void setTextRecordHolder(TextAttributeTables* tables, TextRecordHolder* holder);

// The tables of the model that text code is working with; null when none. Cleared when
// the document whose model holds them closes.
extern TextAttributeTables* currentTextAttributeTables;
