// The accessors and smaller operations of a document record: its parts and resource
// lists, its name and title, the questions it asks add-on modules before a rename or a
// delete, its file, its entry list, its lock, and the loading of its items' data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "document/document_index.h"
#include "pictures/picture_registry.h"
#include "toolbox/files.h"
#include "toolbox/types.h"

class DocumentFile;
class DocumentRecord;
class ModelExtraPart;
class PictureRegistry;
class ResourceList;
class String;
class StringBuffer;
class TextAttributeTables;
class UndoHistory;

// Hooks the record raises.
constexpr int16_t kHookDocumentRenamed = 787;
constexpr int16_t kHookMayRenameDocument = 907;
constexpr int16_t kHookMayDeleteDocument = 583;
constexpr int16_t kHookDocumentTitle = 653;
constexpr int16_t kHookDocumentIncluded = 930;

#pragma pack(push, 1)
// Hooks 907 and 583: modules clear the answer byte to refuse.
struct DocumentQuestionBlock {
    uint8_t zero[8];
    int32_t id;      // the documentId (907) or the documentIndex (583)
    uint8_t answer;  // 1 on entry
    uint8_t pad[3];
};
// Hook 787.
struct DocumentRenamedBlock {
    uint8_t zero[8];
    int32_t documentId;
    uint32_t name;  // StringRef of the new name
};
// Hook 930.
struct DocumentIncludedBlock {
    uint8_t zero[8];
    int32_t documentId;
    uint8_t included;
};
// Hook 653: a module that answers 0 in `answer` gives the title in `title`.
struct DocumentTitleBlock {
    uint8_t zero[8];
    int32_t documentId;
    int32_t answer;
    char title[256];
};
// An entry of the record's entry list with the kind of its converter.
struct DocumentEntryRequest {
    uint8_t entry[4];
    int32_t kind;
};
#pragma pack(pop)
static_assert(sizeof(DocumentQuestionBlock) == 16);
static_assert(offsetof(DocumentQuestionBlock, answer) == 12);
static_assert(sizeof(DocumentTitleBlock) == 272);
static_assert(offsetof(DocumentIncludedBlock, included) == 12);

constexpr uint8_t kEntryBusyBit = 0x01;  // of an entry's third byte, while it is worked on
constexpr uint16_t kLibraryFileKind = 0x424C;  // 'LB'
constexpr int16_t kDocumentLockKind = 12;

const StringBuffer* documentNameString(const DocumentRecord& record);
TextAttributeTables* documentTextAttributeTables(const DocumentRecord& record);
PictureRegistry* documentPictureRegistry(const DocumentRecord& record);
UndoHistory* documentUndoHistory(const DocumentRecord& record);
ModelExtraPart* documentModelExtraPart(DocumentRecord& record);
uint8_t* documentDerivedTable(DocumentRecord& record);
void computeDerivedTable(DocumentRecord& record);

ByteOrderWord setSaveByteOrder(DocumentRecord& record, ByteOrderWord order);
uint8_t setByteOrderLocked(DocumentRecord& record, uint8_t locked);
uint8_t setDocumentReadOnly(DocumentRecord& record, uint8_t readOnly);
bool isDocumentReadOnly(const DocumentRecord& record);
// Replaces the model's open document-file object, deleting the previous one.
void setDocumentFileObject(DocumentRecord& record, DocumentFile* file);
void setDocumentFileKind(DocumentRecord& record, uint16_t kind);
void setDocumentIncluded(DocumentRecord& record, int32_t included);
void storeDocumentIdIn(const DocumentRecord& record, void* object);
bool sameProject(DocumentId a, DocumentId b);

// The document lock.
bool isDocumentUnlocked(const DocumentRecord& record);
void resetDocumentLock(DocumentRecord& record);
std::pair<int32_t, int32_t> documentLockKey(const DocumentRecord& record);

// The resource lists of the model; null without resource tables.
ResourceList* documentHyphenationList(const DocumentRecord& record);
ResourceList* documentDashList(const DocumentRecord& record);
ResourceList* documentParagraphStyleList(const DocumentRecord& record);
ResourceList* documentCharacterStyleList(const DocumentRecord& record);
ResourceList* documentListDefinitions(const DocumentRecord& record);

// 0, or 13 for a locked document or a rename that a module refuses (the name stays).
int32_t setDocumentName(DocumentRecord& record, const String& text);
bool mayRenameDocument(DocumentRecord& record);
bool mayDeleteDocument(DocumentRecord& record);
// The title of windows and output: the file's name without its suffix (or the project's
// name), then the layout's name; modules may replace it through hook 653.
void documentDisplayTitle(DocumentRecord& record, String& out);
// Error-pair entry: the file of the document (temporaryOut: 1 for a file that goes at
// closing). 4 without a reference to fill; 12/-43 when the document has no file.
int32_t getDocumentFileSpec(DocumentRecord& record, FileSpec* fileRef, uint8_t* temporaryOut);
// The file the document was last saved to: 0, or -43 when it has none.
OSErr savedDocumentFileSpec(DocumentRecord& record, FileSpec* out);
// 0 or a memory error.
int32_t appendDocumentEntry(DocumentRecord& record, DocumentEntryRequest* request);
// Error-pair entry: loads the data of the document's items after opening.
int32_t loadDocumentItemData(DocumentRecord& record);
void releaseStandaloneView(DocumentRecord& record);
PictureEntryMap* documentPictureEntryMap(const DocumentRecord& record);
struct StandaloneViewState;
StandaloneViewState* resetStandaloneView(DocumentRecord& record);
