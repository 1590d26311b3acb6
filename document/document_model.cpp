/*
 * Builds, hands out and destroys the stores that make up a document's content. Construction makes
 * the resource tables first, because the text attribute tables keep addresses inside them, and
 * destruction runs in an order that respects this. Generic code comes in through the numbered part
 * interfaces, whose forwarders call the readPart, read2Part and replacePart overloads here.
 * Depending on the part, reading gives a handle made from a list, a pointer to the live store or a
 * copy of bytes. Replacing refills a list, swaps a dispatcher and tells the owner of the base
 * sets, or does nothing for parts that are only lent.
 */
#include "document/document_model.h"

#include <cstring>

#include "attributes/attribute_registry.h"
#include "attributes/document_id_table.h"
#include "colour/colour_table.h"
#include "fileformat/document_file.h"
#include "items/document_items.h"
#include "items/item_object.h"
#include "resources/resource_tables.h"
#include "text/text_attribute_tables.h"
#include "toolbox/files.h"

namespace {
constexpr int32_t kEmptyTablesKind = 2;
}

DocumentModel::DocumentModel(UndoHistory** undoHistorySlot, int32_t kind)
    : undoHistorySlot(undoHistorySlot), kind(kind) {
    // The comparison uses the whole 32-bit kind, while the default builder receives only its low
    // byte, so a kind has to fit in 0 to 255 to keep its meaning.
    resourceTables = kind == kEmptyTablesKind
                         ? createResourceTables(kEmptyTablesKind, 0)
                         : createDefaultResourceTables(static_cast<uint8_t>(kind));
    // A borrowed pointer to the colour list's current table. It is set before initDocumentModel,
    // which refreshes the library colours through it; it stays null when no resource tables were
    // made.
    if (resourceTables) colourTable = resourceTables->colourTable.currentTable();
    initDocumentModel(kind);
}

void DocumentModel::initDocumentModel(int32_t modelKind) {
    ResourceTables* t = resourceTables;
    // Receives the addresses of the colourTable and documentFile members, not their values.
    // documentFile is still null at this point, and a file set later through setDocumentFile is
    // found through that address. The model must therefore stay where it is in memory, which the
    // deleted copy operations help to ensure. The list addresses point into the resource tables
    // and are null without them.
    textAttributeTables = new TextAttributeTables(
        &colourTable, t ? &t->hyphenationSets : nullptr, t ? &t->dashes : nullptr,
        t ? &t->paragraphStyles : nullptr, t ? &t->characterStyles : nullptr,
        static_cast<uint8_t>(modelKind), &documentFile);
    // Takes the address of documentFile for the same reason: no file is open yet.
    pictureRegistry = new PictureRegistry(&documentFile, 0);
    refreshLibraryColours(colourTable);
    std::memset(modelBlock, 0, sizeof modelBlock);
    AttributeRegistry& registry = attributeRegistry();
    dispatcher1 = new AttributeDispatcher(registry);
    // The first dispatcher is built from the registry itself, this one from the registry's
    // separate set of text box prototypes.
    dispatcher2 = new AttributeDispatcher(registry.textBoxAttributePrototypes);
    // -1 in place of a document id marks the items as belonging to the model and not to a numbered
    // document.
    modelItems = new DocumentItems(undoHistorySlot, this, -1);
}

DocumentModel::~DocumentModel() {
    delete dispatcher1;
    dispatcher1 = nullptr;
    delete dispatcher2;
    dispatcher2 = nullptr;
    if (documentFile) {
        // A reference number of 0 means that no file is open, so there is nothing to close.
        if (const int16_t ref = documentFile->referenceNumber()) {
            // The number is taken out of the object before the file is closed, so the object
            // deleted below no longer carries the number of a closed file.
            documentFile->setReferenceNumber(0);
            FileClose(ref);
        }
        delete documentFile;
        documentFile = nullptr;
    }
    // The items go while the picture registry, the text attribute tables and the resource tables
    // still exist.
    destroyModelItems();
    delete pictureRegistry;
    pictureRegistry = nullptr;
    delete textAttributeTables;
    textAttributeTables = nullptr;
    // Must follow the deletion of textAttributeTables, which was given addresses of the
    // hyphenation sets, dashes and styles held in here.
    destroyResourceTables(resourceTables);
    resourceTables = nullptr;
    // Only cleared, not deleted: the table belongs to the colour list in the resource tables just
    // destroyed.
    colourTable = nullptr;
    delete extraPart;
    extraPart = nullptr;
    delete idTable;
    idTable = nullptr;
}

void DocumentModel::destroyModelItems() {
    if (!modelItems) return;
    // takeItems hands the item pointers over, and this loop deletes them; the container is deleted
    // afterwards.
    for (ItemObject* item : modelItems->takeItems()) delete item;
    delete modelItems;
    modelItems = nullptr;
}

DocumentIdTable& DocumentModel::documentIdTable() {
    // Made on demand, so a model that is never asked for ids has none. The reference stays good
    // until the model is destroyed.
    if (!idTable) idTable = new DocumentIdTable;
    return *idTable;
}

ModelExtraPart* DocumentModel::modelExtraPart() {
    // The model keeps ownership; callers must not delete the result.
    if (!extraPart) extraPart = new ModelExtraPart;
    return extraPart;
}

// 1: the colour table. Replacing installs another colour list's table into this one.
void DocumentModel::readPart(ModelPartTag<1>, ColourTable** out) {
    *out = resourceTables ? resourceTables->colourTable.currentTable() : nullptr;
}
void DocumentModel::read2Part(ModelPartTag<1>, ColourTable** out) { readPart(ModelPartTag<1>{}, out); }
int32_t DocumentModel::replacePart(ModelPartTag<1>, ColourTable* const* in) {
    // A null table, or a model without resource tables, leaves the colours as they are and still
    // answers 0.
    if (resourceTables && *in) resourceTables->colourTable.installTable(*in, 1);
    return 0;
}

namespace {

// Replacing a list empties it silently and adds the handle's records.
int32_t replaceList(ResourceList* list, Handle records) {
    // Without a list there is nothing to fill, and the answer is 0. Otherwise the old records are
    // removed before the new ones are read, so they are gone even when the reader answers an
    // error.
    if (!list) return 0;
    list->removeAll(1);
    return readRecordsFromHandle(*list, records);
}

}  // namespace

// Writes the three overloads for a part kept as a record list. Reading passes the list and its
// record size to toHandle, or gives null without resource tables; the second reader does the same
// as the first. Replacing goes through replaceList, whose result code is passed on.
#define RECORD_LIST_PART(number, member, size, toHandle)                                  \
    void DocumentModel::readPart(ModelPartTag<number>, Handle* out) {                    \
        *out = resourceTables ? toHandle(resourceTables->member, size) : nullptr;         \
    }                                                                                     \
    void DocumentModel::read2Part(ModelPartTag<number>, Handle* out) {                   \
        readPart(ModelPartTag<number>{}, out);                                            \
    }                                                                                     \
    int32_t DocumentModel::replacePart(ModelPartTag<number>, Handle const* in) {         \
        return replaceList(resourceTables ? &resourceTables->member : nullptr, *in);      \
    }
namespace {
// Paragraph styles have a writer of their own that takes no record size. This adapter drops the
// size, so the macro can call both kinds of writer in the same form.
Handle paragraphRecords(const ResourceList& list, int32_t) { return paragraphStylesToHandle(list); }
}  // namespace
// For part 2, reading becomes recordsToHandle(resourceTables->hyphenationSets,
// kHyphenationRecordSize), and replacing refills hyphenationSets. The number must match the part's
// entry in model_parts.def, which declares the overloads.
RECORD_LIST_PART(2, hyphenationSets, kHyphenationRecordSize, recordsToHandle)
RECORD_LIST_PART(3, dashes, kDashRecordSize, recordsToHandle)
RECORD_LIST_PART(4, listDefinitions, kListDefinitionRecordSize, recordsToHandle)
RECORD_LIST_PART(12, paragraphStyles, kParagraphStyleRecordSize, paragraphRecords)
RECORD_LIST_PART(13, characterStyles, kCharacterStyleRecordSize, recordsToHandle)
#undef RECORD_LIST_PART

// Parts handed out as they are; the caller does not own them and cannot replace them.
#define POINTER_PART(number, type, expression, second)                                   \
    void DocumentModel::readPart(ModelPartTag<number>, type* out) { *out = expression; } \
    void DocumentModel::read2Part(ModelPartTag<number>, type* out) {                    \
        if (second) *out = expression;                                                   \
    }                                                                                    \
    int32_t DocumentModel::replacePart(ModelPartTag<number>, type const*) { return 0; }
POINTER_PART(5, TextAttributeTables*, textAttributeTables, false)
POINTER_PART(6, TextStore*, textAttributeTables ? &textAttributeTables->textStore : nullptr, true)
POINTER_PART(7, PictureEntryMap*, pictureRegistry ? &pictureRegistry->entryMap() : nullptr, false)
POINTER_PART(10, PictureRegistry*, pictureRegistry, false)
POINTER_PART(11, PictureRecordList*, pictureRegistry ? &pictureRegistry->recordList() : nullptr, true)
POINTER_PART(17, ResourceTables*, resourceTables, true)
#undef POINTER_PART

// The dispatchers: replacing deletes the one held and keeps the new one; the owner of
// the base sets registers them in the new one.
#define DISPATCHER_PART(number, member, family)                                            \
    void DocumentModel::readPart(ModelPartTag<number>, AttributeDispatcher** out) {       \
        *out = member;                                                                     \
    }                                                                                      \
    void DocumentModel::read2Part(ModelPartTag<number>, AttributeDispatcher** out) {      \
        *out = member;                                                                     \
    }                                                                                      \
    int32_t DocumentModel::replacePart(ModelPartTag<number>, AttributeDispatcher* const* in) { \
        if (*in == member) return 0;                                                       \
        delete member;                                                                     \
        member = *in;                                                                      \
        if (baseSets) baseSets->dispatcherReplaced(family);                                \
        return 0;                                                                          \
    }
DISPATCHER_PART(8, dispatcher1, SetFamily::record)
DISPATCHER_PART(9, dispatcher2, SetFamily::textBox)
#undef DISPATCHER_PART

void DocumentModel::readPart(ModelPartTag<14>, Handle* out) {
    *out = textAttributeTables ? textAttributeTables->recordTable() : nullptr;
}
void DocumentModel::read2Part(ModelPartTag<14>, Handle* out) { readPart(ModelPartTag<14>{}, out); }
// The handle is passed on as it is, null included; a model without text attribute tables ignores
// it and answers 0.
int32_t DocumentModel::replacePart(ModelPartTag<14>, Handle const* in) {
    if (textAttributeTables) textAttributeTables->replaceRecordTable(*in);
    return 0;
}

void DocumentModel::readPart(ModelPartTag<15>, TextRecordHolder** out) {
    *out = textAttributeTables ? textAttributeTables->recordHolder() : nullptr;
}
void DocumentModel::read2Part(ModelPartTag<15>, TextRecordHolder** out) {
    readPart(ModelPartTag<15>{}, out);
}
int32_t DocumentModel::replacePart(ModelPartTag<15>, TextRecordHolder* const* in) {
    setTextRecordHolder(textAttributeTables, *in);
    return 0;
}

// The block: the argument points to a buffer of kModelBlockSize bytes.
void DocumentModel::readPart(ModelPartTag<16>, uint8_t** out) {
    // Here *out is an input, the address of the caller's buffer, and is not changed; null means
    // that nothing is copied. The caller gets bytes of its own, so later changes to its buffer do
    // not reach the model.
    if (*out) std::memcpy(*out, modelBlock, sizeof modelBlock);
}
void DocumentModel::read2Part(ModelPartTag<16>, uint8_t** out) { readPart(ModelPartTag<16>{}, out); }
int32_t DocumentModel::replacePart(ModelPartTag<16>, uint8_t* const* in) {
    // Copies the whole block, all 4172 bytes, so a shorter buffer would be read past its end. A
    // null buffer leaves the block unchanged.
    if (*in) std::memcpy(modelBlock, *in, sizeof modelBlock);
    return 0;
}
