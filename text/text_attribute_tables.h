// The paragraph and character format records of a document's model, its stories' text
// store, and the program-wide pointer to the tables that text code is working with. The
// document model owns its tables; the tables own their store and record holder.
#pragma once

#include <cstdint>
#include <memory>

#include "document/modified_history.h"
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
};

// When the holder differs from the current one, destroys the current one and keeps the
// new one.
void setTextRecordHolder(TextAttributeTables* tables, TextRecordHolder* holder);

// The tables of the model that text code is working with; null when none. Cleared when
// the document whose model holds them closes.
extern TextAttributeTables* currentTextAttributeTables;
