// The content model of a document: the stores that its layouts share (resource tables,
// text attribute tables, picture registry, attribute dispatchers, model-level items, the
// open document file and a fixed block). A project embeds one for all its layouts; a
// layout without a project owns one of its own. Generic code reaches each part through
// one of the accessor interfaces of document/model_parts.def.
#pragma once

#include <cstdint>

#include "pictures/picture_registry.h"
#include "toolbox/memory.h"

class AttributeDispatcher;
class ColourTable;
class DocumentFile;
class DocumentIdTable;
class DocumentItems;
class ModelExtraPart;
class PictureRecordList;
class PictureRegistry;
class ResourceTables;
class TextAttributeTables;
class TextRecordHolder;
class TextStore;
class UndoHistory;
enum class SetFamily : int32_t;

// Attribute sets that the model's owner keeps in the dispatchers' attribute-set
// registries for itself (the shared content's base sets). They are never stored: a file
// writes the dispatchers without them, and a dispatcher read from a file, which replaces
// the registry wholesale, gets them registered afresh. Installed by the owner.
class ModelBaseSets {
public:
    virtual ~ModelBaseSets() = default;
    // The set the owner keeps in the family's dispatcher; -1 for none.
    virtual int32_t baseSetOf(SetFamily family) const = 0;
    // The dispatcher of the family was replaced: its old registry, and the set with it,
    // are gone. Must not throw.
    virtual void dispatcherReplaced(SetFamily family) noexcept = 0;
};

constexpr int32_t kModelBlockSize = 4172;

// Every accessor interface has this shape, told apart by its number. `read` and `read2`
// store the part into *out (a part without a second reader leaves *out as it was);
// `replace` takes the part from *in and answers a result code (0 where it does nothing).
template <int N, typename T>
class ModelPartAccess {
public:
    using Value = T;
    virtual ~ModelPartAccess() = default;
    virtual void read(T* out) = 0;
    virtual void read2(T* out) = 0;
    virtual int32_t replace(const T* in) = 0;
};

#define MODEL_PART(number, name, type) using name = ModelPartAccess<number, type>;
#include "document/model_parts.def"
#undef MODEL_PART

template <int N>
struct ModelPartTag {};

class DocumentModel;

// Hands each interface's operations to the model's overloads for that interface, so
// that interfaces of one value type keep operations of their own.
template <int N, typename T>
class ModelPartForwarder : public ModelPartAccess<N, T> {
public:
    void read(T* out) final;
    void read2(T* out) final;
    int32_t replace(const T* in) final;
};

struct ModelShell {
    virtual ~ModelShell() = default;
};

// The shell that holds one sub-object per accessor interface; every sub-object's
// destructor destroys the whole model.
class DocumentModelBase :
#define MODEL_PART(number, name, type) public ModelPartForwarder<number, type>,
#include "document/model_parts.def"
#undef MODEL_PART
    public ModelShell {
public:
    ~DocumentModelBase() override = default;
};

class DocumentModel : public DocumentModelBase {
public:
    // undoHistorySlot: the address of the owner's undo-history pointer; kind 2 gives
    // empty resource tables, any other kind the program's defaults.
    DocumentModel(UndoHistory** undoHistorySlot, int32_t kind);
    ~DocumentModel() override;
    DocumentModel(const DocumentModel&) = delete;
    DocumentModel& operator=(const DocumentModel&) = delete;

    ResourceTables* resourceTables = nullptr;        // owned
    ColourTable* colourTable = nullptr;              // the colour list's, not owned
    AttributeDispatcher* dispatcher1 = nullptr;      // owned
    AttributeDispatcher* dispatcher2 = nullptr;      // owned
    ModelBaseSets* baseSets = nullptr;               // not owned; told of dispatcher replacements
    uint8_t modelBlock[kModelBlockSize]{};
    DocumentFile* documentFile = nullptr;            // owned; null while no file is open
    TextAttributeTables* textAttributeTables = nullptr;  // owned
    PictureRegistry* pictureRegistry = nullptr;      // owned
    DocumentItems* modelItems = nullptr;             // owned; document id -1
    ModelExtraPart* extraPart = nullptr;             // owned; made on first request
    DocumentIdTable* idTable = nullptr;              // owned; made on first request
    UndoHistory** undoHistorySlot;                   // not owned
    int32_t kind;

    // The file pointer alone: the previous file is neither closed nor deleted.
    void setDocumentFile(DocumentFile* file) { documentFile = file; }
    ModelExtraPart* modelExtraPart();
    // The document's id table, made empty the first time it is asked for.
    DocumentIdTable& documentIdTable();

    // The accessor operations of each interface.
#define MODEL_PART(number, name, type)                 \
    void readPart(ModelPartTag<number>, type* out);    \
    void read2Part(ModelPartTag<number>, type* out);   \
    int32_t replacePart(ModelPartTag<number>, type const* in);
#include "document/model_parts.def"
#undef MODEL_PART

private:
    void initDocumentModel(int32_t kind);
    void destroyModelItems();
};

template <int N, typename T>
void ModelPartForwarder<N, T>::read(T* out) {
    static_cast<DocumentModel*>(this)->readPart(ModelPartTag<N>{}, out);
}
template <int N, typename T>
void ModelPartForwarder<N, T>::read2(T* out) {
    static_cast<DocumentModel*>(this)->read2Part(ModelPartTag<N>{}, out);
}
template <int N, typename T>
int32_t ModelPartForwarder<N, T>::replace(const T* in) {
    return static_cast<DocumentModel*>(this)->replacePart(ModelPartTag<N>{}, in);
}
