#include "document/document_file_io.h"

#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "attributes/attribute_dispatcher.h"
#include "attributes/document_id_table.h"
#include "document/colour_table_file.h"
#include "document/document_model.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/tag_container.h"
#include "document/text_tables_file.h"
#include "fileformat/byte_order.h"
#include "fileformat/code_page.h"
#include "fileformat/document_codec.h"
#include "fileformat/document_file.h"
#include "fileformat/handle_guard.h"
#include "fileformat/handle_stream.h"
#include "fileformat/mac_text_tables.h"
#include "fileformat/part_directory.h"
#include "items/document_items.h"
#include "items/item_attributes.h"
#include "items/item_deletion.h"
#include "items/item_geometry.h"
#include "items/item_module_hooks.h"
#include "items/item_part_stream.h"
#include "items/item_registry.h"
#include "items/item_reference.h"
#include "items/text_box_item.h"
#include "fonts/font_changes.h"
#include "fonts/format_lists.h"
#include "resources/colour_list_exchange.h"
#include "resources/resource_tables.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer.h"
#include "text/editing/text_box_chains.h"
#include "text/shared_story_relinker.h"
#include "text/text_attribute_tables.h"
#include "text/text_tables_copy.h"
#include "text/text_tables_subset.h"

namespace {

const char kSource[] = "document_file_io";
constexpr int32_t kReadLine = 56;

[[noreturn]] void damaged() { throw FileErrorB(paramErr, kSource, kReadLine); }

// The layouts written here are of format 'D' or 'C'; both take the long record head.
void convertNamePairs(Handle h, int direction) { convertNamePairRecords('D', h, direction); }

// The settings field by field, in the same order both ways.
template <class Settings, class Move>
void moveSettings(Settings& s, Move move) {
    move(s.layoutFlags);
    move(s.optionFlags);
    move(s.documentSpreadCount);
    move(s.masterSpreadCount);
    move(s.horizontalUnit);
    move(s.verticalUnit);
    move(s.itemsEditable);
    move(s.displayMode);
    move(s.spreadMargin);
    move(s.pageWidth);
    move(s.formatRevision);
    for (auto& v : s.fontEnvironmentStamp) move(v);
    for (auto& v : s.revisionWords) move(v);
    move(s.derivedTableFlags);
    for (auto& v : s.derivedTableSource) move(v);
    move(s.fileTypeCode);
    move(s.linkValue);
    for (auto& v : s.reserved) move(v);
    move(s.stateFlags);
}

std::vector<SpreadRecord*> spreadsOf(const DocumentRecord& layout) {
    std::vector<SpreadRecord*> out;
    const int32_t n = layout.spreads ? HandleSize(layout.spreads) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
    for (int32_t i = 1; i <= n; ++i)
        if (SpreadRecord* s = spreadRecordAt(layout, i)) out.push_back(s);
    return out;
}

// The text tables of the layout's model, or null.
TextAttributeTables* textTablesOf(const DocumentRecord& layout) {
    return layout.model ? layout.model->textAttributeTables : nullptr;
}

// A part of its own holding one handle; convert, when given, brings a copy into a
// big-endian file's form first.
int32_t writeHandlePart(DocumentCodec& codec, Handle h, void (*convert)(Handle, int) = nullptr) {
    HandleGuard copy;
    if (convert && !codec.littleEndian()) {
        copy.h = h;
        if (HandleDuplicate(&copy.h) != noErr) {
            copy.h = nullptr;
            DocumentCodec::checkWrite(memFullErr);
        }
        convert(copy.h, kToMacForm);
        h = copy.h;
    }
    DocumentFile& file = *codec.file();
    const int32_t part = file.newPartId();
    DocumentCodec::checkWrite(file.createPart(part, file.blockSize() - 4, false));
    codec.selectPart(part, false);
    codec.writeWholeHandle(h);
    DocumentCodec::checkWrite(file.closePart(part));
    return part;
}

Handle readHandlePart(DocumentCodec& codec, int32_t part) {
    codec.selectPart(part, false);
    Handle h = nullptr;
    codec.read(h);
    DocumentCodec::checkRead(codec.file()->closePart(part));
    return h;
}

void replaceHandle(Handle& field, Handle h) {
    if (field != h) HandleDispose(field);
    field = h;
}

// A new part of the file, selected for the codec.
int32_t newSelectedPart(DocumentCodec& codec) {
    DocumentFile& file = *codec.file();
    const int32_t part = file.newPartId();
    DocumentCodec::checkWrite(file.createPart(part, file.blockSize() - 4, false));
    codec.selectPart(part, false);
    return part;
}

// The first box of each text chain, in the order the items are written.
std::vector<ItemObject*> chainStarts(const std::vector<SpreadRecord*>& spreads) {
    std::vector<ItemObject*> out;
    for (SpreadRecord* spread : spreads)
        for (ItemObject* item : spreadItemsInOrder(*spread))
            if (item->kind == kItemTextBox && !item->previousBox) out.push_back(item);
    return out;
}

// A chain's first box names its story by id, as its content reference; a box without
// a story names the last id (the item reader takes a negative reference as 0, which is
// a story's id).
constexpr int32_t kNoStory = static_cast<int32_t>(kStoryIdLimit);

// The list table's stored forms come in host order; a big-endian file takes them
// swapped: the entry array, and each list's count, entries and byte counts.
// The resource lists of the model under their keys.
std::vector<std::pair<int16_t, ResourceList*>> resourceListsOf(ResourceTables& tables) {
    return {{kHyphenationListKey, &tables.hyphenationSets},
            {kDashListKey, &tables.dashes},
            {kParagraphStyleListKey, &tables.paragraphStyles},
            {kCharacterStyleListKey, &tables.characterStyles},
            {kListDefinitionListKey, &tables.listDefinitions}};
}

// What a write gives as bytes, for comparing two lists or tables.
template <class Write>
std::vector<uint8_t> bytesWritten(Write write) {
    HandleStream stream(HandleStream::kDefaultGrowthStep, HandleStream::kDefaultGrowthStep);
    write(stream);
    HandleGuard h(stream.fitHandleToData());
    return h.h ? std::vector<uint8_t>(*h.h, *h.h + HandleSize(h.h)) : std::vector<uint8_t>{};
}
std::vector<uint8_t> streamBytes(ResourceList& list) {
    return bytesWritten([&](TypedStream& stream) { list.writeToStream(stream); });
}

// The model's dispatchers and id table travel from format 'D' on.
bool storesAttributeParts(uint8_t versionLetter) { return versionLetter >= 'D'; }

// Members of handler sets travel as item ids; the codec is the dispatcher's while it is
// written or read.
class MemberCodecHold {
public:
    MemberCodecHold(AttributeDispatcher& dispatcher, const MemberKeyCodec& codec) : dispatcher_(dispatcher) {
        dispatcher_.streamCodec = &codec;
    }
    ~MemberCodecHold() { dispatcher_.streamCodec = nullptr; }
    MemberCodecHold(const MemberCodecHold&) = delete;
    MemberCodecHold& operator=(const MemberCodecHold&) = delete;

private:
    AttributeDispatcher& dispatcher_;
};

std::vector<uint8_t> dispatcherBytes(AttributeDispatcher& dispatcher) {
    const OwnerMemberKeyCodec ids(nullptr);
    MemberCodecHold hold(dispatcher, ids);
    return bytesWritten([&](TypedStream& stream) { dispatcher.write(stream); });
}

void writeObjectPart(DocumentCodec& codec, Streamable& object, int16_t key, PartDirectory& directory) {
    const int32_t part = newSelectedPart(codec);
    object.write(codec);
    DocumentCodec::checkWrite(codec.file()->closePart(part));
    directory.entries.push_back({key, part});
}

void writeDispatcherPart(DocumentCodec& codec, AttributeDispatcher& dispatcher, int16_t key,
                         PartDirectory& directory) {
    const OwnerMemberKeyCodec ids(nullptr);
    MemberCodecHold hold(dispatcher, ids);
    writeObjectPart(codec, dispatcher, key, directory);
}

// A dispatcher part read into a new dispatcher of the group. Its members are read without
// an owner, so that none resolves to an item of the layout still shown and no listener
// goes on one; then they name the owner of the layout's items, which the read items join.
std::unique_ptr<AttributeDispatcher> readDispatcherPart(DocumentCodec& codec, int32_t part,
                                                        const AttributeDispatcher& group, ItemOwner* owner) {
    auto read = std::make_unique<AttributeDispatcher>(*group.prototypeSource);
    if (!part) return read;
    {
        const OwnerMemberKeyCodec ids(nullptr);
        MemberCodecHold hold(*read, ids);
        codec.selectPart(part, false);
        read->read(codec);
    }
    DocumentCodec::checkRead(codec.file()->closePart(part));
    for (auto& [id, set] : read->handlerSets)
        for (AttributeItemCollection* side : {&set->core.first, &set->core.second}) {
            AttributeItemCollection::Entries bound;
            for (const auto& [key, bits] : side->entries) bound.emplace(MemberKey{owner, key.itemId}, bits);
            side->entries.swap(bound);
        }
    return read;
}

// What the reader takes into the model once everything else is in.
struct AttributePartsRead {
    std::unique_ptr<AttributeDispatcher> dispatchers[2];
    std::unique_ptr<DocumentIdTable> idTable;
};

// Record-group members name the layout's items, text-box-group members the owner of
// the text of its boxes.
AttributePartsRead readAttributeParts(DocumentCodec& codec, const PartDirectory& directory, DocumentModel& model,
                                      DocumentItems* items) {
    AttributePartsRead read;
    read.dispatchers[0] = readDispatcherPart(codec, directory.partOf(kRecordDispatcherKey), *model.dispatcher1, items);
    read.dispatchers[1] = readDispatcherPart(codec, directory.partOf(kTextBoxDispatcherKey), *model.dispatcher2,
                                             items ? items->textOwner() : nullptr);
    if (!storesAttributeParts(codec.versionLetter())) return read;
    read.idTable = std::make_unique<DocumentIdTable>();
    if (const int32_t part = directory.partOf(kDocumentIdTableKey)) {
        codec.selectPart(part, false);
        read.idTable->read(codec);
        DocumentCodec::checkRead(codec.file()->closePart(part));
    }
    return read;
}

// Puts the listeners of every handler set on its members, once the members are found,
// and gives each member the mark of its set and side (marks are not stored), so that
// the item-level commands find the links of a document read.
void registerMemberListeners(AttributeDispatcher& dispatcher) {
    for (auto& [id, set] : dispatcher.handlerSets)
        for (AttributeItemCollection* side : {&set->core.first, &set->core.second})
            for (const auto& [key, bits] : side->entries)
                if (ItemObject* member = resolveMemberKey(dispatcher.family, key)) {
                    dispatcher.registerHandlerSetListeners(*set, member);
                    const uint8_t firstSide = side == &set->core.first ? 1 : 0;
                    if (dispatcher.family == SetFamily::record) addItemAttributeMark(member, id, firstSide);
                    else addTextAttributeMark(asTextBox(member), id, firstSide);
                }
}

// Leaves the tables of a document being opened as they were made: no stories, records
// or lists.
void emptyTextTables(TextAttributeTables& tables) {
    tables.clearStories();
    FormatRecords& records = tables.formatRecords();
    if (records.characterRecords()) HandleSetSize(records.characterRecords(), 0);
    if (records.paragraphRecords()) HandleSetSize(records.paragraphRecords(), 0);
    Handle none = HandleNew(0);
    if (none) readFormatListTable(records.handleLists(), none, kFormatListFirstVersion, kIntelByteOrder);
    HandleDispose(none);
    releaseAllTabLists(tables);
}

// Page numbers are not stored: each kind of spread numbers its pages from 1.
void numberPages(const std::vector<SpreadRecord*>& spreads, int32_t masterCount) {
    int32_t next = 1;
    for (size_t i = 0; i < spreads.size(); ++i) {
        if (static_cast<int32_t>(i) == masterCount) next = 1;
        spreads[i]->firstPageNumber = static_cast<int16_t>(next);
        next += spreadPageCount(*spreads[i]);
    }
}

}  // namespace

void registerMasterTextBoxes(DocumentRecord& layout) {
    HandleDisposeClear(&layout.pageTextBoxes);
    Handle table = pageTextBoxTable(layout);
    const int32_t slots = table ? HandleSize(table) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
    int32_t page = 1;
    for (int32_t n = 1; n <= layout.settings.masterSpreadCount; ++n) {
        SpreadRecord* spread = spreadRecordAt(layout, n);
        if (!spread) break;
        for (ItemObject* item : spreadItemsInOrder(*spread)) {
            if (item->kind != kItemTextBox || !(item->textBoxFlags & kBoxRegisteredForPage)) continue;
            const int32_t at = (item->textBoxFlags & kBoxRegisteredOnPage) ? page : page - 1;
            if (at >= 1 && at <= slots) HandleAs<ItemObject*>(table)[at - 1] = item;
        }
        page += spreadPageCount(*spread);
    }
}

void writeLayoutFile(DocumentRecord& layout, DocumentFile& file, uint8_t versionLetter,
                     const DocumentWriteOptions& options) {
    DocumentCodec codec(&file, layout.project, &layout, versionLetter, 0, false);
    const std::vector<SpreadRecord*> spreads = spreadsOf(layout);
    const int32_t spreadCount = layout.settings.masterSpreadCount + layout.settings.documentSpreadCount;
    // The counts say how many spreads the reader takes: they must be the spreads held.
    if (spreadCount != static_cast<int32_t>(spreads.size())) throw FileError(paramErr, kSource, 40);

    // The document-level parts first, each a part of its own; then the root part.
    PartDirectory directory;
    if (ResourceTables* resources = layout.model ? layout.model->resourceTables : nullptr) {
        const int32_t colourPart = newSelectedPart(codec);
        writeColourTable(codec, *resources);
        DocumentCodec::checkWrite(file.closePart(colourPart));
        directory.entries.push_back({kColourTableKey, colourPart});
        for (auto [key, list] : resourceListsOf(*resources)) {
            const int32_t part = newSelectedPart(codec);
            list->writeToStream(codec);
            DocumentCodec::checkWrite(file.closePart(part));
            directory.entries.push_back({key, part});
        }
    }
    if (TextAttributeTables* tables = textTablesOf(layout)) {
        if (Handle h = tables->fontList1())
            directory.entries.push_back({kFontHandleKey1, writeHandlePart(codec, h, convertNamePairs)});
        if (Handle h = tables->fontList2())
            directory.entries.push_back({kFontHandleKey2, writeHandlePart(codec, h, convertThreeNameRecords)});
        // Records released and not yet compacted are not written.
        for (FormatRecords& records = tables->formatRecords();
             const int32_t err : {records.releaseCharacterFormat(-1, 1), records.releaseParagraphFormat(-1, 1)})
            if (err != noErr) throw FileError(static_cast<OSErr>(err), kSource, 41);
        // A 'C' file takes a copy of the tables carried over to its version; a newer one
        // the subset this layout shows. Either gives the source back when it goes.
        std::unique_ptr<TextTablesCopy> copy;
        std::unique_ptr<TextTablesSubset> subset;
        if (textVersionOf(versionLetter) == kTextVersionEightBit) {
            copy = std::make_unique<TextTablesCopy>(*tables, kTextVersionEightBit);
            if (!copy->built()) throw FileError(memFullErr, kSource, 42);
            copy->collectStories();
            if (!copy->commit()) throw FileError(memFullErr, kSource, 43);
        } else {
            subset = std::make_unique<TextTablesSubset>(*tables, std::vector<int32_t>{layout.documentId},
                                                        layout.model && &file == layout.model->documentFile);
            if (!subset->built()) throw FileError(memFullErr, kSource, 44);
        }
        const auto& storyUses = copy ? copy->storyUses() : subset->storyUses();
        FormatRecords& records = copy ? copy->formatRecords() : subset->formatRecords();
        for (ItemObject* box : chainStarts(spreads)) {
            StoryRef story = tables->storyOfItem(box);
            box->auxValues[0] = story ? static_cast<int32_t>(storyOf(story)->storyId()) : kNoStory;
        }
        // The text tables before their list table.
        const int32_t textPart = newSelectedPart(codec);
        writeTextTables(codec, storyUses, records);
        DocumentCodec::checkWrite(file.closePart(textPart));
        directory.entries.push_back({kTextTablesKey, textPart});
        const int32_t tabPart = newSelectedPart(codec);
        writeTabLists(codec, records.tabLists());
        DocumentCodec::checkWrite(file.closePart(tabPart));
        directory.entries.push_back({kTabListsKey, tabPart});
        const int32_t listPart = newSelectedPart(codec);
        DocumentCodec::checkWrite(writeFormatListPart(file, listPart, records.handleLists(),
                                                      textVersionOf(versionLetter), codec.byteOrder()));
        DocumentCodec::checkWrite(file.closePart(listPart));
        directory.entries.push_back({kListTableKey, listPart});
    }
    if (DocumentModel* model = layout.model; model && storesAttributeParts(versionLetter)) {
        writeDispatcherPart(codec, *model->dispatcher1, kRecordDispatcherKey, directory);
        writeDispatcherPart(codec, *model->dispatcher2, kTextBoxDispatcherKey, directory);
        writeObjectPart(codec, model->documentIdTable(), kDocumentIdTableKey, directory);
    }
    if (!layout.pageTags.empty()) {
        const int32_t part = newSelectedPart(codec);
        int32_t count = 0;
        for (const auto& [page, tags] : layout.pageTags) count += static_cast<int32_t>(tags.entries().size());
        codec.write(count);
        for (const auto& [page, tags] : layout.pageTags)
            for (const auto& [key, data] : tags.entries()) {
                Handle h = data;
                codec.write(page).write(static_cast<uint32_t>(key.first)).write(key.second);
                codec.writeWholeHandle(h);
            }
        DocumentCodec::checkWrite(file.closePart(part));
        directory.entries.push_back({kPageTagsKey, part});
    }
    const int32_t root = file.rootPartId();
    // A new file comes with its root part.
    if (file.openPart(root) != noErr) DocumentCodec::checkWrite(file.createPart(root, file.blockSize() - 4, true));
    codec.selectPart(root, false);

    codec.write(static_cast<uint16_t>(versionLetter));
    moveSettings(layout.settings, [&](auto& v) { codec.write(v); });
    codec.writeString(layout.name);
    codec.writeWholeHandle(layout.printSettings);
    codec.writeWholeHandle(layout.outputSettings);
    codec.write(options.keys.running).write(options.keys.document);
    directory.write(codec);

    ItemPartStream stream(file, versionLetter, codec.byteOrder());
    stream.keys = options.keys;
    stream.documentId = layout.documentId;
    stream.fillerWords = (layout.settings.layoutFlags & kItemFillerFlag) != 0;
    stream.writeSpreadsAndItems(root, spreads);

    DocumentCodec::checkWrite(file.closePart(root));
    DocumentCodec::checkWrite(file.flush());
}

void readLayoutFile(DocumentRecord& layout, DocumentFile& file, uint8_t versionLetter) {
    DocumentCodec codec(&file, layout.project, &layout, versionLetter, 0, false);
    const int32_t root = file.rootPartId();
    codec.selectPart(root, false);

    uint16_t letter = 0;
    codec.read(letter);
    if (letter != versionLetter) damaged();
    DocumentSettings settings = layout.settings;
    moveSettings(settings, [&](auto& v) { codec.read(v); });
    if (settings.documentSpreadCount < 0) damaged();
    StringBuffer name(kMaxDocumentNameLength);
    codec.readString(name);
    HandleGuard printSettings, outputSettings;
    codec.read(printSettings.h);
    codec.read(outputSettings.h);
    ItemScrambleKeys keys;
    codec.read(keys.running).read(keys.document);

    PartDirectory directory;
    directory.read(codec);
    // The parts are read with undo recording suspended; in a 'C' file the chains of
    // shared stories show copies meanwhile and are linked back once everything is in.
    SharedStoryRelinker relinker(textTablesOf(layout), versionLetter);
    ItemPartStream stream(file, versionLetter, codec.byteOrder());
    stream.keys = keys;
    stream.documentId = layout.documentId;
    stream.fillerWords = (settings.layoutFlags & kItemFillerFlag) != 0;
    std::vector<std::unique_ptr<SpreadRecord>> read =
        stream.readSpreadsAndItems(root, settings.masterSpreadCount + settings.documentSpreadCount);
    DocumentCodec::checkRead(file.closePart(root));
    // Then the parts of the directory, each selected by its key.
    HandleGuard fonts[2];
    for (int i = 0; i < 2; ++i) {
        const int32_t part = directory.partOf(i == 0 ? kFontHandleKey1 : kFontHandleKey2);
        if (!part) continue;
        fonts[i].h = readHandlePart(codec, part);
        if (fonts[i].h && !codec.littleEndian()) {
            if (i == 0) convertNamePairRecords(versionLetter, fonts[i].h, kFromMacForm);
            else convertThreeNameRecords(fonts[i].h, kFromMacForm);
        }
    }

    // The dispatchers and the id table, held aside until the layout takes everything.
    AttributePartsRead attributeParts;
    if (layout.model)
        attributeParts =
            readAttributeParts(codec, directory, *layout.model, itemIdRegistry().itemsOfDocument(layout.documentId));

    // The colour list, then the text tables of the model, the list table before the
    // stories; a failure leaves the text tables as a document being opened has them.
    ResourceTables* resources = layout.model ? layout.model->resourceTables : nullptr;
    if (const int32_t part = directory.partOf(kColourTableKey); part && resources) {
        codec.selectPart(part, false);
        readColourTable(codec, *resources);
        DocumentCodec::checkRead(file.closePart(part));
    }
    for (auto [key, list] : resources ? resourceListsOf(*resources) : std::vector<std::pair<int16_t, ResourceList*>>{}) {
        const int32_t part = directory.partOf(key);
        if (!part) continue;
        codec.selectPart(part, false);
        list->readFromStream(codec);
        DocumentCodec::checkRead(file.closePart(part));
    }
    TextAttributeTables* tables = textTablesOf(layout);
    if (tables && (directory.partOf(kTabListsKey) || directory.partOf(kListTableKey) || directory.partOf(kTextTablesKey))) {
        std::vector<int32_t> tabLists;
        try {
            if (const int32_t part = directory.partOf(kTabListsKey)) {
                codec.selectPart(part, false);
                tabLists = readTabLists(codec, *tables);
                DocumentCodec::checkRead(file.closePart(part));
            }
            if (const int32_t part = directory.partOf(kListTableKey)) {
                codec.selectPart(part, false);
                const OSErr err = readFormatListPart(file, part, tables->formatRecords().handleLists(),
                                                     textVersionOf(versionLetter), codec.byteOrder());
                DocumentCodec::checkRead(err);
                DocumentCodec::checkRead(file.closePart(part));
            }
            if (const int32_t part = directory.partOf(kTextTablesKey)) {
                codec.selectPart(part, false);
                readTextTables(codec, *tables, &tabLists);
                DocumentCodec::checkRead(file.closePart(part));
            }
            releaseTabListHolds(*tables, tabLists);
        } catch (...) {
            emptyTextTables(*tables);
            throw;
        }
    }

    std::map<int16_t, TagContainer> pageTags;
    if (const int32_t part = directory.partOf(kPageTagsKey)) {
        codec.selectPart(part, false);
        int32_t count = 0;
        codec.read(count);
        if (count < 0) damaged();
        for (int32_t i = 0; i < count; ++i) {
            int16_t page = 0, index = 0;
            uint32_t code = 0;
            codec.read(page).read(code).read(index);
            HandleGuard data;
            codec.read(data.h);
            if (pageTags[page].set(static_cast<FourCharCode>(code), index, data.h) != noErr) damaged();
            data.h = nullptr;
        }
        DocumentCodec::checkRead(file.closePart(part));
    }

    // Everything is in: nothing below throws, and the layout takes it all at once.
    Handle table = HandleNewClear(static_cast<int32_t>(read.size() * sizeof(ItemObject*)));
    if (!table) throw FileErrorB(memFullErr, kSource, kReadLine);
    // The dispatchers read replace the model's while the old items are still found, so
    // that the old handler sets take their listeners off them.
    if (DocumentModel* model = layout.model) {
        AttributeDispatcher* taken[2] = {attributeParts.dispatchers[0].release(),
                                         attributeParts.dispatchers[1].release()};
        model->replacePart(ModelPartTag<8>{}, &taken[0]);
        model->replacePart(ModelPartTag<9>{}, &taken[1]);
        if (attributeParts.idTable) {
            DocumentIdTable& table = model->documentIdTable();
            std::swap(table.ids, attributeParts.idTable->ids);
            table.records.swap(attributeParts.idTable->records);
        }
    }
    // The old spreads leave the table before they go, as when a layout closes.
    const std::vector<SpreadRecord*> old = spreadsOf(layout);
    HandleDisposeClear(&layout.spreads);
    layout.spreads = table;
    for (SpreadRecord* spread : old) deleteItem(spread, 0);
    std::vector<SpreadRecord*> spreads;
    for (size_t i = 0; i < read.size(); ++i) {
        SpreadRecord* spread = read[i].release();
        spread->documentId = layout.documentId;
        HandleAs<ItemObject*>(layout.spreads)[i] = spread;
        spreads.push_back(spread);
        for (ItemObject* item : spreadItemsInOrder(*spread)) {
            item->documentId = layout.documentId;
            registerItemId(item, layout.documentId, item->itemId);
        }
    }
    if (layout.model)
        for (AttributeDispatcher* dispatcher : {layout.model->dispatcher1, layout.model->dispatcher2})
            registerMemberListeners(*dispatcher);
    numberPages(spreads, settings.masterSpreadCount);
    if (tables)
        for (ItemObject* box : chainStarts(spreads))
            if (box->auxValues[0] != kNoStory)
                if (StoryRef story = tables->storyById(static_cast<uint32_t>(box->auxValues[0])))
                    tables->attachStory(story, kReasonBoxChain, box);
    layout.settings = settings;
    layout.pageTags.swap(pageTags);
    registerMasterTextBoxes(layout);
    layout.name.assign(name.c_str());
    replaceHandle(layout.printSettings, printSettings.release());
    replaceHandle(layout.outputSettings, outputSettings.release());
    if (TextAttributeTables* tables = textTablesOf(layout)) {
        // The fonts the text names are made available by name before anything draws it.
        if (fonts[0].h) {
            Handle names = fonts[0].release();
            tables->setFhdlHandle1(names);
            resolveDocumentFonts(names, 1);
        }
        if (fonts[1].h) tables->setFhdlHandle2(fonts[1].release());
    }
    relinker.finish();
    // Modules hear of the items read once the layout holds them all, in the order read.
    for (SpreadRecord* spread : spreads)
        for (ItemObject* item : spreadItemsInOrder(*spread)) notifyItemAdded(item, 0);
}

namespace {

// The story of a chain as plain values: its text, and each run's length with the
// record it names (use counts left out).
struct StoryValues {
    std::u16string text;
    std::vector<std::pair<int32_t, CharacterFormatRecord>> characterRuns;
    std::vector<std::pair<int32_t, ParagraphFormatRecord>> paragraphRuns;
};

StoryValues valuesOf(const Story& story, TextAttributeTables& tables) {
    StoryValues v;
    v.text.resize(static_cast<size_t>(story.characterCount()));
    if (!v.text.empty())
        copyStoryText(story.buffer(), 0, story.characterCount(), reinterpret_cast<uint16_t*>(v.text.data()));
    for (int32_t i = 0; i < story.characterRunCount(); ++i) {
        const StoryRun run = story.characterRun(i);
        v.characterRuns.push_back({run.length, tables.formatRecords().characterRecord(run.record)});
    }
    for (int32_t i = 0; i < story.paragraphRunCount(); ++i) {
        const StoryRun run = story.paragraphRun(i);
        v.paragraphRuns.push_back({run.length, tables.formatRecords().paragraphRecord(run.record)});
    }
    return v;
}

template <class Record, class Same>
bool sameRuns(const std::vector<std::pair<int32_t, Record>>& a, const std::vector<std::pair<int32_t, Record>>& b,
              Same same) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first || !same(a[i].second, b[i].second)) return false;
    return true;
}

std::vector<std::string> storyDifferences(const DocumentRecord& wrote, const DocumentRecord& read) {
    std::vector<std::string> out;
    TextAttributeTables* tables[2] = {textTablesOf(wrote), textTablesOf(read)};
    const std::vector<ItemObject*> boxes[2] = {chainStarts(spreadsOf(wrote)), chainStarts(spreadsOf(read))};
    if (!tables[0] || !tables[1] || boxes[0].size() != boxes[1].size()) return out;  // the items differ already
    for (size_t i = 0; i < boxes[0].size(); ++i) {
        const Story* stories[2] = {storyOf(tables[0]->storyOfItem(boxes[0][i])),
                                   storyOf(tables[1]->storyOfItem(boxes[1][i]))};
        const std::string chain = "the text chain starting at text box " + std::to_string(boxes[0][i]->itemId);
        if (!stories[0] && !stories[1]) continue;
        if (!stories[0] || !stories[1]) {
            out.push_back(chain + (stories[0] ? " lost its story" : " gained a story"));
            continue;
        }
        const StoryValues a = valuesOf(*stories[0], *tables[0]), b = valuesOf(*stories[1], *tables[1]);
        if (a.text != b.text) out.push_back(chain + " shows another text");
        if (!sameRuns(a.characterRuns, b.characterRuns, sameCharacterFormat))
            out.push_back(chain + " has other character runs");
        if (!sameRuns(a.paragraphRuns, b.paragraphRuns, sameParagraphFormat))
            out.push_back(chain + " has other paragraph runs");
    }
    return out;
}

}  // namespace

std::vector<std::string> layoutDifferences(const DocumentRecord& wrote, const DocumentRecord& read) {
    std::vector<std::string> out;
    auto settingsBytes = [](const DocumentRecord& layout) {
        std::vector<uint8_t> bytes;
        DocumentSettings s = layout.settings;
        moveSettings(s, [&](auto& v) {
            const auto* at = reinterpret_cast<const uint8_t*>(&v);
            bytes.insert(bytes.end(), at, at + sizeof v);
        });
        return bytes;
    };
    if (settingsBytes(wrote) != settingsBytes(read)) out.push_back("the layout settings differ");
    if (wrote.name.str() != read.name.str())
        out.push_back("the name is \"" + read.name.str() + "\" instead of \"" + wrote.name.str() + "\"");
    if (!sameHandleBytes(wrote.printSettings, read.printSettings)) out.push_back("the print settings differ");
    if (!sameHandleBytes(wrote.outputSettings, read.outputSettings)) out.push_back("the output settings differ");
    auto tagBytes = [](const DocumentRecord& layout) {
        std::map<std::tuple<int16_t, FourCharCode, int16_t>, std::vector<uint8_t>> out;
        for (const auto& [page, tags] : layout.pageTags)
            for (const auto& [key, h] : tags.entries())
                if (h) out[{page, key.first, key.second}].assign(*h, *h + HandleSize(h));
        return out;
    };
    if (tagBytes(wrote) != tagBytes(read)) out.push_back("the page tags differ");
    const std::vector<std::string> spreads =
        spreadDifferences(spreadsOf(wrote), spreadsOf(read), wrote.versionLetter == 'C' ? ItemForm::old : ItemForm::full);
    out.insert(out.end(), spreads.begin(), spreads.end());
    ResourceTables* colours[2] = {wrote.model ? wrote.model->resourceTables : nullptr,
                                  read.model ? read.model->resourceTables : nullptr};
    if (colours[0] && colours[1]) {
        HandleGuard blocks[2] = {HandleGuard(exportColourList(colours[0]->colours)),
                                 HandleGuard(exportColourList(colours[1]->colours))};
        if (!sameHandleBytes(blocks[0].h, blocks[1].h)) out.push_back("the colour list differs");
        const auto lists = resourceListsOf(*colours[0]), readLists = resourceListsOf(*colours[1]);
        for (size_t i = 0; i < lists.size(); ++i)
            if (streamBytes(*lists[i].second) != streamBytes(*readLists[i].second))
                out.push_back("the resource list under key " + std::to_string(lists[i].first) + " differs");
    }
    DocumentModel* models[2] = {wrote.model, read.model};
    if (models[0] && models[1] && storesAttributeParts(static_cast<uint8_t>(wrote.versionLetter))) {
        const char* groups[2] = {"record", "text-box"};
        for (int i = 0; i < 2; ++i) {
            AttributeDispatcher* held[2] = {i == 0 ? models[0]->dispatcher1 : models[0]->dispatcher2,
                                            i == 0 ? models[1]->dispatcher1 : models[1]->dispatcher2};
            if (dispatcherBytes(*held[0]) != dispatcherBytes(*held[1]))
                out.push_back(std::string("the handler sets or attribute sets of the ") + groups[i] +
                              " dispatcher differ");
        }
        // A table never asked for is an empty one.
        auto tableBytes = [](DocumentModel& model) {
            DocumentIdTable table;
            if (model.idTable) table = *model.idTable;
            return bytesWritten([&](TypedStream& stream) { table.write(stream); });
        };
        if (tableBytes(*models[0]) != tableBytes(*models[1])) out.push_back("the document id table differs");
    }
    const std::vector<std::string> stories = storyDifferences(wrote, read);
    out.insert(out.end(), stories.begin(), stories.end());
    return out;
}
