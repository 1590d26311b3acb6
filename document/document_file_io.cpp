#include "document/document_file_io.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "attributes/attribute_dispatcher.h"
#include "attributes/document_id_table.h"
#include "document/collect/item_module_data_conversion.h"
#include "document/colour_table_file.h"
#include "document/document_model.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_type_settings.h"
#include "document/open/layout_font_parts.h"
#include "document/open/layout_parts.h"
#include "document/open/older_documents.h"
#include "document/open/stored_dispatchers.h"
#include "document/project_object.h"
#include "document/document_settings_record.h"
#include "document/layout_view.h"
#include "document/tag_container.h"
#include "document/text_tables_file.h"
#include "shared/shared_content_file.h"
#include "shared/shared_content_tests.h"
#include "fileformat/byte_order.h"
#include "fileformat/code_page.h"
#include "fileformat/document_codec.h"
#include "fileformat/document_file.h"
#include "fileformat/handle_guard.h"
#include "fileformat/handle_stream.h"
#include "fileformat/mac_text_tables.h"
#include "fileformat/part_directory.h"
#include "items/document_items.h"
#include "items/ole_object_record.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/picture_save_registries.h"
#include "pictures/records/stored_pictures.h"
#include "items/item_attributes.h"
#include "items/item_deletion.h"
#include "items/item_geometry.h"
#include "items/item_list.h"
#include "items/item_list_queries.h"
#include "items/item_module_hooks.h"
#include "items/item_part_stream.h"
#include "items/item_registry.h"
#include "output/print_settings.h"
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
#include "pictures/frames/frame_style_table.h"
#include "resources/stored_record_forms.h"
#include "text/text_tables_copy.h"
#include "text/text_tables_subset.h"
#include "toolbox/narrowing.h"

int32_t newSelectedPart(DocumentCodec& codec) {
    DocumentFile& file = *codec.file();
    const int32_t part = file.newPartId();
    DocumentCodec::checkWrite(file.createPart(part, file.blockSize() - 4, false));
    codec.selectPart(part, false);
    return part;
}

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


// The first box of each text chain, in the order the items are written.
std::vector<ItemObject*> chainStarts(const std::vector<SpreadRecord*>& spreads) {
    std::vector<ItemObject*> out;
    for (SpreadRecord* spread : spreads)
        for (ItemObject* item : spreadItemsInOrder(*spread))
            if (item->kind == kItemTextBox && !item->previousBox) out.push_back(item);
    return out;
}

// Whether a picture box of the spreads shows a picture content.
bool anyBoxShowsAContent(const std::vector<SpreadRecord*>& spreads) {
    for (SpreadRecord* spread : spreads)
        for (ItemObject* item : spreadItemsInOrder(*spread))
            if (item->kind == kItemPictureBox && pictureContentOf(item)) return true;
    return false;
}

// The item lists that the spreads' items belong to, each once, in the order the items
// are met.
std::vector<ItemOwnerBlock*> itemListsOf(const std::vector<SpreadRecord*>& spreads) {
    std::vector<ItemOwnerBlock*> out;
    for (SpreadRecord* spread : spreads)
        for (ItemObject* item : spreadItemsInOrder(*spread))
            if (ItemOwnerBlock* list = item->ownerBlock; list && list->itemList &&
                                                         std::find(out.begin(), out.end(), list) == out.end())
                out.push_back(list);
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

// Format 'C' stores H&J sets, dashes, style sheets and list definitions in their packed
// forms; from 'D' on every list is its stream form.
bool writeFormatCList(TypedStream& stream, uint8_t versionLetter, bool swapped, ResourceTables& tables, int16_t key) {
    if (versionLetter >= 'D') return false;
    switch (key) {
    case kHyphenationListKey: writeHyphenationList(stream, swapped, tables.hyphenationSets); return true;
    case kDashListKey: writeDashList(stream, swapped, tables.dashes); return true;
    case kParagraphStyleListKey:
        writeParagraphStyleList(stream, swapped, tables.paragraphStyles, tables.characterStyles,
                                tables.hyphenationSets);
        return true;
    case kCharacterStyleListKey: writeCharacterStyleList(stream, swapped, tables.characterStyles); return true;
    case kListDefinitionListKey:
        writeListDefinitions(stream, swapped, tables.listDefinitions, tables.paragraphStyles, tables.characterStyles);
        return true;
    default: return false;
    }
}
bool readFormatCList(DocumentCodec& codec, ResourceTables& tables, int16_t key) {
    if (codec.versionLetter() >= 'D') return false;
    const bool swapped = !codec.littleEndian();
    switch (key) {
    case kHyphenationListKey: readHyphenationList(codec, swapped, tables.hyphenationSets); return true;
    case kDashListKey: readDashList(codec, swapped, tables.dashes); return true;
    case kParagraphStyleListKey: readParagraphStyleList(codec, swapped, tables.paragraphStyles); return true;
    case kCharacterStyleListKey: readCharacterStyleList(codec, swapped, tables.characterStyles); return true;
    case kListDefinitionListKey: readListDefinitions(codec, swapped, tables.listDefinitions); return true;
    default: return false;
    }
}

// What a write gives as bytes, for comparing two lists or tables.
template <class Write>
std::vector<uint8_t> bytesWritten(Write write) {
    HandleStream stream(HandleStream::kDefaultGrowthStep, HandleStream::kDefaultGrowthStep);
    write(stream);
    HandleGuard h(stream.fitHandleToData());
    return h.h ? std::vector<uint8_t>(*h.h, *h.h + HandleSize(h.h)) : std::vector<uint8_t>{};
}
// A list as the file of the letter stores it.
std::vector<uint8_t> storedListBytes(ResourceTables& tables, std::pair<int16_t, ResourceList*> list, uint8_t letter) {
    return bytesWritten([&](TypedStream& stream) {
        if (!writeFormatCList(stream, letter, false, tables, list.first)) list.second->writeToStream(stream);
    });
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

// The model owner's base sets are its own: registered afresh on reading, never stored.
void dropBaseSet(const DocumentModel& model, SetFamily family, AttributeDispatcher& copy) {
    if (!model.baseSets) return;
    if (const int32_t base = model.baseSets->baseSetOf(family); base != -1) copy.attributeMaps.erase(base);
}

// The dispatcher of the family as a file stores it.
std::vector<uint8_t> storedDispatcherBytes(const DocumentModel& model, SetFamily family) {
    AttributeDispatcher copy(family == SetFamily::record ? *model.dispatcher1 : *model.dispatcher2);
    dropBaseSet(model, family, copy);
    return dispatcherBytes(copy);
}

void writeObjectPart(DocumentCodec& codec, Streamable& object, int16_t key, PartDirectory& directory) {
    const int32_t part = newSelectedPart(codec);
    object.write(codec);
    DocumentCodec::checkWrite(codec.file()->closePart(part));
    directory.entries.push_back({key, part});
}

void writeDispatcherPart(DocumentCodec& codec, AttributeDispatcher& dispatcher, const MemberKeyCodec& members,
                         int16_t key, PartDirectory& directory) {
    MemberCodecHold hold(dispatcher, members);
    writeObjectPart(codec, dispatcher, key, directory);
}

// A dispatcher part read into a new dispatcher of the group. Its members are read without
// an owner, so that none resolves to an item of the layout still shown and no listener
// goes on one; then they name the owner of the layout's items, which the read items join.
// Members that name their layouts by place (layouts given) are read under stand-in owners
// and then bound to their layouts' owners, those of no layout to the owner given.
std::unique_ptr<AttributeDispatcher> readDispatcherPart(DocumentCodec& codec, int32_t part,
                                                        const AttributeDispatcher& group, ItemOwner* owner,
                                                        const LayoutMemberCodec* layouts) {
    auto read = std::make_unique<AttributeDispatcher>(*group.prototypeSource);
    if (!part) return read;
    {
        const OwnerMemberKeyCodec ids(nullptr);
        MemberCodecHold hold(*read, layouts ? static_cast<const MemberKeyCodec&>(*layouts) : ids);
        codec.selectPart(part, false);
        read->read(codec);
    }
    DocumentCodec::checkRead(codec.file()->closePart(part));
    if (layouts) {
        layouts->bindMembers(*read, owner);
        return read;
    }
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
                                      DocumentItems* items, const std::vector<int32_t>& layouts) {
    AttributePartsRead read;
    std::unique_ptr<LayoutMemberCodec> members;
    if (const int32_t part = directory.partOf(kMemberLayoutsKey)) {
        codec.selectPart(part, false);
        uint32_t count = 0;
        codec.read(count);
        DocumentCodec::checkRead(codec.file()->closePart(part));
        members = std::make_unique<LayoutMemberCodec>(layouts);
    }
    // A member that names none of the file's layouts is taken for one of the layout read.
    read.dispatchers[0] =
        readDispatcherPart(codec, directory.partOf(kRecordDispatcherKey), *model.dispatcher1, items, members.get());
    read.dispatchers[1] = readDispatcherPart(codec, directory.partOf(kTextBoxDispatcherKey), *model.dispatcher2,
                                             items ? items->textOwner() : nullptr, members.get());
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
// Only the members of the layout are taken: those of a project's later layouts are
// taken when their items are in.
void registerMemberListeners(AttributeDispatcher& dispatcher, int32_t layout) {
    const ItemOwner* owner = memberOwnerOf(dispatcher.family, layout);
    for (auto& [id, set] : dispatcher.handlerSets)
        for (AttributeItemCollection* side : {&set->core.first, &set->core.second})
            for (const auto& [key, bits] : side->entries)
                if (ItemObject* member = key.owner == owner ? resolveMemberKey(dispatcher.family, key) : nullptr) {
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

// The format records of a 'C' file name style sheets by position from 1 and H&J sets by
// position from 0 (TextAttributeTables::styleReferencesToPositions): back to ids. A value
// that names no position stays as it is.
void stylePositionsToReferences(FormatRecords& records, const ResourceTables& resources) {
    auto idAt = [](const ResourceList& list, int32_t value, int32_t base) {
        const int32_t at = value - base;
        return at >= 0 && at < list.count() ? list.resourceAtIndex(at)->id : value;
    };
    for (int32_t i = 0; i < records.paragraphRecordCount(); ++i) {
        ParagraphFormatRecord r = records.paragraphRecord(i);
        r.styleId = idAt(resources.paragraphStyles, r.styleId, 1);
        r.attributes.hjSetId = narrowed<int16_t>(idAt(resources.hyphenationSets, r.attributes.hjSetId, 0))
                                   .value_or(int16_t{kNoResourceId});
        writeRecord(r, *records.paragraphRecords() + i * int32_t(sizeof(ParagraphFormatRecord)), false);
    }
    for (int32_t i = 0; i < records.characterRecordCount(); ++i) {
        CharacterFormatRecord r = records.characterRecord(i);
        r.styleId = idAt(resources.characterStyles, r.styleId, 1);
        writeRecord(r, *records.characterRecords() + i * int32_t(sizeof(CharacterFormatRecord)), false);
    }
}

// A tagged block as a part stores it: its code, index and handle. The frame-style table
// is the one block whose words follow the file's byte order (its keys).
void writeTagEntry(DocumentCodec& codec, const std::pair<FourCharCode, int16_t>& key, Handle data) {
    codec.write(static_cast<uint32_t>(key.first)).write(key.second);
    if (key.first == kFrameStyleTableCode && !codec.littleEndian() && data) {
        HandleGuard swapped(HandleNew(HandleSize(data)));
        if (!swapped.h) throw FileError(memFullErr, kSource, DocumentCodec::kWriteFailureLine);
        std::memcpy(*swapped.h, *data, static_cast<size_t>(HandleSize(data)));
        swapFrameStyleKeys(reinterpret_cast<uint8_t*>(*swapped.h), HandleSize(swapped.h));
        codec.writeWholeHandle(swapped.h);
        return;
    }
    codec.writeWholeHandle(data);
}
void readTagEntry(DocumentCodec& codec, TagContainer& into) {
    uint32_t code = 0;
    int16_t index = 0;
    codec.read(code).read(index);
    HandleGuard data;
    codec.read(data.h);
    // Every block written has its handle, an empty one included.
    if (data.h && code == kFrameStyleTableCode && !codec.littleEndian())
        swapFrameStyleKeys(reinterpret_cast<uint8_t*>(*data.h), HandleSize(data.h));
    if (!data.h || into.set(static_cast<FourCharCode>(code), index, data.h) != noErr) damaged();
    data.h = nullptr;
}

// The module data blocks of a layout or a project as a file of the letter keeps them.
using StoredBlocks = std::vector<std::pair<std::pair<FourCharCode, int16_t>, std::vector<uint8_t>>>;
StoredBlocks storedModuleData(const TagContainer& blocks, uint8_t versionLetter) {
    StoredBlocks out;
    for (const auto& [key, data] : blocks.entries()) {
        const std::vector<uint8_t> bytes = data ? std::vector<uint8_t>(*data, *data + HandleSize(data))
                                                : std::vector<uint8_t>{};
        if (auto kept = convertModuleRecord(key.first, bytes, versionLetter)) out.push_back({key, std::move(*kept)});
    }
    return out;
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

int32_t writeModuleDataPart(DocumentCodec& codec, const TagContainer& blocks, uint8_t versionLetter) {
    const StoredBlocks stored = storedModuleData(blocks, versionLetter);
    if (stored.empty()) return 0;
    const int32_t part = newSelectedPart(codec);
    codec.write(static_cast<int32_t>(stored.size()));
    for (const auto& [key, bytes] : stored) {
        HandleGuard data(HandleNew(static_cast<int32_t>(bytes.size())));
        if (!data.h) throw FileError(memFullErr, kSource, 40);
        if (!bytes.empty()) std::memcpy(*data.h, bytes.data(), bytes.size());
        writeTagEntry(codec, key, data.h);
    }
    DocumentCodec::checkWrite(codec.file()->closePart(part));
    return part;
}

// The count is not trusted: the part's end stops one larger than it holds.
void readModuleDataPart(DocumentCodec& codec, int32_t part, TagContainer& into) {
    codec.selectPart(part, false);
    int32_t count = 0;
    codec.read(count);
    if (count < 0) damaged();
    for (int32_t i = 0; i < count; ++i) readTagEntry(codec, into);
    DocumentCodec::checkRead(codec.file()->closePart(part));
}

int32_t automaticTextBoxPage(uint16_t textBoxFlags, int32_t firstPage, int32_t spreadPages) {
    if (!(textBoxFlags & kBoxRegisteredForPage)) return 0;
    const int32_t index = (textBoxFlags & kBoxRegisteredOnPage) ? 1 : 0;
    return index < spreadPages ? firstPage + index : 0;
}

void registerMasterTextBoxes(DocumentRecord& layout) {
    HandleDisposeClear(&layout.pageTextBoxes);
    Handle table = pageTextBoxTable(layout);
    const int32_t slots = table ? HandleSize(table) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
    int32_t page = 1;
    for (int32_t n = 1; n <= layout.settings.masterSpreadCount; ++n) {
        SpreadRecord* spread = spreadRecordAt(layout, n);
        if (!spread) break;
        for (ItemObject* item : spreadItemsInOrder(*spread)) {
            if (item->kind != kItemTextBox) continue;
            const int32_t at = automaticTextBoxPage(item->textBoxFlags, page, spreadPageCount(*spread));
            if (at >= 1 && at <= slots) HandleAs<ItemObject*>(table)[at - 1] = item;
        }
        page += spreadPageCount(*spread);
    }
}

namespace {

// The two mark maps of an item: its own and, for a text box, its text's.
const std::map<uint32_t, uint8_t>* textMarksOf(const ItemObject& item) {
    const TextBoxItem* box = item.kind == kItemTextBox ? dynamic_cast<const TextBoxItem*>(&item) : nullptr;
    return box ? &box->textAttributeMarks : nullptr;
}

void writeMarks(DocumentCodec& codec, const std::map<uint32_t, uint8_t>* marks) {
    codec.write(static_cast<uint32_t>(marks ? marks->size() : 0));
    if (marks)
        for (const auto& [id, flag] : *marks) codec.write(id).write(flag);
}

void writeAttributeMarksPart(DocumentCodec& codec, const std::vector<SpreadRecord*>& spreads,
                             PartDirectory& directory) {
    std::vector<const ItemObject*> marked;
    for (const SpreadRecord* spread : spreads)
        for (const ItemObject* item : spreadItemsInOrder(*spread)) {
            const std::map<uint32_t, uint8_t>* text = textMarksOf(*item);
            if (!item->attributeMarks.empty() || (text && !text->empty())) marked.push_back(item);
        }
    if (marked.empty()) return;
    const int32_t part = newSelectedPart(codec);
    codec.write(static_cast<uint32_t>(marked.size()));
    for (const ItemObject* item : marked) {
        codec.write(item->itemId);
        writeMarks(codec, &item->attributeMarks);
        writeMarks(codec, textMarksOf(*item));
    }
    DocumentCodec::checkWrite(codec.file()->closePart(part));
    directory.entries.push_back({kItemAttributeMarksKey, part});
}

// The marks read, by item, to be given to the items once the layout takes them.
struct ReadMarks {
    ItemObject* item;
    std::map<uint32_t, uint8_t> own, text;
};

// Counts are not trusted: the part's end stops a count larger than it holds. An id that
// names no item read, an item named twice, a set marked twice or text marks on an item
// that is no text box are damage.
std::vector<ReadMarks> readAttributeMarksPart(DocumentCodec& codec, int32_t part,
                                              const std::vector<std::unique_ptr<SpreadRecord>>& spreads) {
    std::map<int32_t, ItemObject*> byId;
    for (const auto& spread : spreads)
        for (ItemObject* item : spreadItemsInOrder(*spread)) byId.emplace(item->itemId, item);
    std::vector<ReadMarks> out;
    codec.selectPart(part, false);
    uint32_t count = 0;
    codec.read(count);
    if (count > byId.size()) damaged();
    std::set<ItemObject*> named;
    auto readMarks = [&](std::map<uint32_t, uint8_t>& marks) {
        uint32_t n = 0;
        codec.read(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t id = 0;
            uint8_t flag = 0;
            codec.read(id).read(flag);
            if (!marks.emplace(id, flag).second) damaged();
        }
    };
    for (uint32_t i = 0; i < count; ++i) {
        int32_t itemId = 0;
        codec.read(itemId);
        auto found = byId.find(itemId);
        if (found == byId.end() || !named.insert(found->second).second) damaged();
        ReadMarks marks{found->second, {}, {}};
        readMarks(marks.own);
        readMarks(marks.text);
        if (!marks.text.empty() && !textMarksOf(*marks.item)) damaged();
        out.push_back(std::move(marks));
    }
    DocumentCodec::checkRead(codec.file()->closePart(part));
    return out;
}

}  // namespace

void writeLayoutFile(DocumentRecord& layout, DocumentFile& file, uint8_t versionLetter,
                     const DocumentWriteOptions& options) {
    DocumentCodec codec(&file, layout.project, &layout, versionLetter, 0, false);
    const std::vector<SpreadRecord*> spreads = spreadsOf(layout);
    const int32_t spreadCount = layout.settings.masterSpreadCount + layout.settings.documentSpreadCount;
    // The counts say how many spreads the reader takes: they must be the spreads held.
    if (spreadCount != static_cast<int32_t>(spreads.size())) throw FileError(paramErr, kSource, 40);
    // In an older format, modules convert copies of the pictures for the save.
    const std::unique_ptr<PictureConversionRegistry> pictureConversion =
        makeSaveRegistries(layout.model ? layout.model->pictureRegistry : nullptr, int16_t(versionLetter));

    // The document-level parts first, each a part of its own; then the root part.
    PartDirectory directory;
    directory.entries = options.extraParts;
    ResourceTables* ownResources = options.modelParts && layout.model ? layout.model->resourceTables : nullptr;
    if (ResourceTables* resources = ownResources) {
        const int32_t colourPart = newSelectedPart(codec);
        writeColourTable(codec, *resources);
        DocumentCodec::checkWrite(file.closePart(colourPart));
        directory.entries.push_back({kColourTableKey, colourPart});
        for (auto [key, list] : resourceListsOf(*resources)) {
            const int32_t part = newSelectedPart(codec);
            if (!writeFormatCList(codec, versionLetter, !codec.littleEndian(), *resources, key)) list->writeToStream(codec);
            DocumentCodec::checkWrite(file.closePart(part));
            directory.entries.push_back({key, part});
        }
        if (options.resourceListsWritten) options.resourceListsWritten(*resources);
    }
    if (TextAttributeTables* tables = options.modelParts ? textTablesOf(layout) : nullptr) {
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
            subset = std::make_unique<TextTablesSubset>(*tables,
                                                        options.storyLayouts.empty()
                                                            ? std::vector<int32_t>{layout.documentId}
                                                            : options.storyLayouts,
                                                        layout.model && &file == layout.model->documentFile);
            if (!subset->built()) throw FileError(memFullErr, kSource, 44);
        }
        const auto& storyUses = copy ? copy->storyUses() : subset->storyUses();
        FormatRecords& records = copy ? copy->formatRecords() : subset->formatRecords();
        // A 'C' file names style sheets and H&J sets by position, in the copy's records, and
        // the fonts of some scripts as fonts of their own: its name list names them too.
        if (copy) copy->styleReferencesToPositions();
        struct RemapScope {
            ~RemapScope() { disposeFontRemapTable(); }
        } remapScope;
        HandleGuard remappedNames;
        if (copy)
            if (OSErr err = buildFontRemapTable(tables->fontList1(), records.characterRecords(), &remappedNames.h))
                throw FileError(err, kSource, 45);
        if (Handle h = remappedNames.h ? remappedNames.h : tables->fontList1())
            directory.entries.push_back({kFontHandleKey1, writeHandlePart(codec, h, convertNamePairs)});
        if (Handle h = tables->fontList2())
            directory.entries.push_back({kFontHandleKey2, writeHandlePart(codec, h, convertThreeNameRecords)});
        // The data the tables keep for modules, as they hold it.
        if (Handle h = tables->storedData()) directory.entries.push_back({kTextChunksKey, writeHandlePart(codec, h)});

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
    // Each chain's first box names the story it shows, in every layout.
    if (TextAttributeTables* tables = textTablesOf(layout))
        for (ItemObject* box : chainStarts(spreads)) {
            StoryRef story = tables->storyOfItem(box);
            box->auxValues[0] = story ? static_cast<int32_t>(storyOf(story)->storyId()) : kNoStory;
        }
    if (DocumentModel* model = layout.model; model && options.modelParts && storesAttributeParts(versionLetter)) {
        // The members of layouts that the file does not hold stay behind.
        const std::vector<int32_t> written =
            options.storyLayouts.empty() ? std::vector<int32_t>{layout.documentId} : options.storyLayouts;
        const int32_t part = newSelectedPart(codec);
        codec.write(static_cast<uint32_t>(written.size()));
        DocumentCodec::checkWrite(file.closePart(part));
        directory.entries.push_back({kMemberLayoutsKey, part});
        const LayoutMemberCodec members(written);
        auto stored = [&](const AttributeDispatcher& dispatcher, SetFamily family) {
            std::unique_ptr<AttributeDispatcher> copy = filteredDispatcherCopy(dispatcher, written);
            dropBaseSet(*model, family, *copy);
            return copy;
        };
        writeDispatcherPart(codec, *stored(*model->dispatcher1, SetFamily::record), members, kRecordDispatcherKey,
                            directory);
        writeDispatcherPart(codec, *stored(*model->dispatcher2, SetFamily::textBox), members,
                            kTextBoxDispatcherKey, directory);
        writeObjectPart(codec, model->documentIdTable(), kDocumentIdTableKey, directory);
    }
    // The pictures' file records and entries go into files of either format, so that the
    // contents the boxes keep find them again.
    if (PictureRegistry* pictures = layout.model && options.modelParts ? layout.model->pictureRegistry : nullptr;
        pictures && registryHasStoredPictures(*pictures)) {
        OSErr err = noErr;
        HandleGuard stored(packStoredPictures(pictures->fileTable(), pictures->entryMap(), codec.byteOrder(), &err));
        if (!stored.h) throw FileError(err, kSource, 40);
        const int32_t part = newSelectedPart(codec);
        codec.writeWholeHandle(stored.h);
        DocumentCodec::checkWrite(file.closePart(part));
        directory.entries.push_back({kPictureRecordsKey, part});
    }
    if (storesAttributeParts(versionLetter)) writeAttributeMarksPart(codec, spreads, directory);
    if (const std::vector<ItemOwnerBlock*> lists = itemListsOf(spreads); !lists.empty()) {
        const int32_t part = newSelectedPart(codec);
        codec.write(static_cast<uint32_t>(lists.size()));
        for (const ItemOwnerBlock* list : lists) {
            HandleGuard stored(writeItemList(*list, static_cast<char>(versionLetter), codec.byteOrder()));
            if (!stored.h) throw FileError(memFullErr, kSource, 40);
            codec.writeWholeHandle(stored.h);
        }
        DocumentCodec::checkWrite(file.closePart(part));
        directory.entries.push_back({kItemListsKey, part});
    }
    if (!layout.pageTags.empty()) {
        const int32_t part = newSelectedPart(codec);
        int32_t count = 0;
        for (const auto& [page, tags] : layout.pageTags) count += static_cast<int32_t>(tags.entries().size());
        codec.write(count);
        for (const auto& [page, tags] : layout.pageTags)
            for (const auto& [key, data] : tags.entries()) {
                codec.write(page);
                writeTagEntry(codec, key, data);
            }
        DocumentCodec::checkWrite(file.closePart(part));
        directory.entries.push_back({kPageTagsKey, part});
    }
    if (const int32_t part = writeModuleDataPart(codec, layout.tagList, versionLetter))
        directory.entries.push_back({kLayoutModuleDataKey, part});
    if (layout.auxHandle) directory.entries.push_back({kExtraBlockKey, writeHandlePart(codec, layout.auxHandle)});
    if (layout.slotFlags & kSlotFontTables) {
        const int32_t part = newSelectedPart(codec);
        writeLayoutFontTables(codec, layout.fontTables);
        DocumentCodec::checkWrite(file.closePart(part));
        directory.entries.push_back({kFontTablesKey, part});
    }
    {
        const DocumentSettingsRecord record = storedSettingsRecordOf(layout);
        HandleGuard bytes(HandleNewClear(static_cast<int32_t>(sizeof record)));
        if (!bytes.h) DocumentCodec::checkWrite(memFullErr);
        writeSettingsRecord(record, reinterpret_cast<uint8_t*>(*bytes.h), !codec.littleEndian());
        const int32_t part = newSelectedPart(codec);
        codec.writeWholeHandle(bytes.h);
        DocumentCodec::checkWrite(file.closePart(part));
        directory.entries.push_back({kSettingsRecordKey, part});
    }
    if (!layout.pageInsertion.sectionStarts.empty() || !layout.pageInsertion.automaticTextBoxes.empty()) {
        const int32_t part = newSelectedPart(codec);
        for (const std::set<int32_t>* values :
             {&layout.pageInsertion.sectionStarts, &layout.pageInsertion.automaticTextBoxes}) {
            codec.write(static_cast<int32_t>(values->size()));
            for (int32_t v : *values) codec.write(v);
        }
        DocumentCodec::checkWrite(file.closePart(part));
        directory.entries.push_back({kPageInsertionKey, part});
    }
    const int32_t root = options.layoutPart ? options.layoutPart : file.rootPartId();
    // A new file comes with its root part; a layout part of a project is made here.
    if (file.openPart(root) != noErr) DocumentCodec::checkWrite(file.createPart(root, file.blockSize() - 4, true));
    codec.selectPart(root, false);

    // The directory before any stored handle: it names the file key, which an
    // enciphered file's handles need.
    codec.write(static_cast<uint16_t>(versionLetter));
    moveSettings(layout.settings, [&](auto& v) { codec.write(v); });
    codec.writeString(layout.name);
    codec.write(options.keys.itemScrambleKey).write(options.keys.document);
    // A 'C' layout's picture boxes keep their contents in a part of their own, filled as
    // the boxes are written; a reader that does not know it reads the boxes as before.
    int32_t oldPicturesPart = 0;
    if (!storesAttributeParts(versionLetter) && anyBoxShowsAContent(spreads)) {
        oldPicturesPart = file.newPartId();
        DocumentCodec::checkWrite(file.createPart(oldPicturesPart, file.blockSize() - 4, false));
        directory.entries.push_back({kOldPictureBoxesKey, oldPicturesPart});
    }
    directory.write(codec);
    // The print record, then the print settings, in the file's byte order.
    writePrintRecord(codec, layout.outputSettings);
    writePrintSettings(codec, layout.printSettings);

    ItemPartStream stream(file, versionLetter, codec.byteOrder());
    stream.keys = options.keys;
    stream.documentId = layout.documentId;
    stream.fillerWords = (layout.settings.layoutFlags & kItemFillerFlag) != 0;
    stream.progressSpan = options.progressSpan;
    stream.oldPicturesPart = oldPicturesPart;
    stream.writeSpreadsAndItems(root, spreads);

    DocumentCodec::checkWrite(file.closePart(root));
    if (oldPicturesPart) DocumentCodec::checkWrite(file.closePart(oldPicturesPart));
    DocumentCodec::checkWrite(file.flush());
}

namespace {


// What the layout's part holds before its spreads.
struct LayoutHead {
    DocumentSettings settings;
    StringBuffer name{kMaxDocumentNameLength};
    HandleGuard printSettings, outputSettings;
    ItemScrambleKeys keys;
    PartDirectory directory;
};

// The highest directory key any writer stores (the file's own parts go up to 103).
constexpr int16_t kMaxDirectoryKey = 1000;

// A directory whose entries each name another part once, by a key a writer stores.
bool directoryIsSound(const PartDirectory& directory, int32_t part) {
    std::vector<int16_t> keys;
    for (const auto& [key, at] : directory.entries) {
        if (at <= 0 || at == part || key < 0 || key > kMaxDirectoryKey) return false;
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) return false;
        keys.push_back(key);
    }
    return true;
}

// The print settings and the print record of a file of the earlier form: two blocks.
void readEarlierSettingsHandles(DocumentCodec& codec, LayoutHead& head) {
    codec.read(head.printSettings.h);
    codec.read(head.outputSettings.h);
    // Print and output settings are records of a few hundred bytes.
    for (Handle h : {head.printSettings.h, head.outputSettings.h})
        if (h && HandleSize(h) > kMaxPrintBlockBytes) throw FileErrorB(eofErr, kSource, kReadLine);
    if (!codec.littleEndian()) {
        swapEpsFormBlock(head.printSettings.h);
        swapPrintFormBlock(head.outputSettings.h);
    }
    // Older or missing blocks become whole records of their forms.
    normalizeReadEpsForm(head.printSettings.h);
    normalizeReadPrintForm(head.outputSettings.h);
}

void readSettingsHandles(DocumentCodec& codec, LayoutHead& head) {
    readPrintRecord(codec, head.outputSettings.h);
    readPrintSettings(codec, head.printSettings.h);
}

// The directory of the layout's part; then, unless only the directory is wanted, its
// print and output settings. Files of the earlier form (plain, one layout in the root
// part) hold the two settings before the keys and the directory: a root part whose
// directory does not read as one is read again in that order.
void readLayoutHead(DocumentCodec& codec, int32_t part, LayoutHead& head, bool directoryOnly = false) {
    DocumentFile& file = *codec.file();
    codec.selectPart(part, false);
    uint16_t letter = 0;
    codec.read(letter);
    if (letter != codec.versionLetter()) damaged();
    moveSettings(head.settings, [&](auto& v) { codec.read(v); });
    if (head.settings.documentSpreadCount < 0) damaged();
    codec.readString(head.name);
    RunPosition afterName{};
    file.getPartPosition(part, &afterName);
    bool sound = false;
    try {
        codec.read(head.keys.itemScrambleKey).read(head.keys.document);
        head.directory.read(codec);
        // An entry naming the layout's own part, or no part, would read the layout as
        // something else; the root part always names the model's parts.
        sound = directoryIsSound(head.directory, part) &&
                (part != file.rootPartId() || !head.directory.entries.empty());
    } catch (const FileError&) {
        if (part != file.rootPartId()) throw;
    }
    if (!sound) {
        if (part != file.rootPartId()) throw FileErrorB(eofErr, kSource, kReadLine);
        file.setPartPosition(part, &afterName);
        head.directory.entries.clear();
        readEarlierSettingsHandles(codec, head);
        codec.read(head.keys.itemScrambleKey).read(head.keys.document);
        head.directory.read(codec);
        if (!directoryIsSound(head.directory, part)) throw FileErrorB(eofErr, kSource, kReadLine);
        if (directoryOnly) file.setPartPosition(part, &afterName);
        return;
    }
    if (directoryOnly) return;
    readSettingsHandles(codec, head);
}

}  // namespace

DocumentSettingsRecord storedSettingsRecordOf(const DocumentRecord& layout) {
    DocumentSettingsRecord record;
    if (layout.layoutView) packViewState(*layout.layoutView, &record);
    else packDocumentSettings(layout, kFixedOne, 0, &record);
    return record;
}

bool readStoredSettingsRecord(DocumentFile& file, uint8_t versionLetter, int32_t layoutPart,
                              DocumentSettingsRecord* out) {
    const int32_t part = readLayoutDirectory(file, versionLetter, layoutPart).partOf(kSettingsRecordKey);
    if (!part) return false;
    DocumentCodec codec(&file, nullptr, nullptr, versionLetter, 0, false);
    HandleGuard bytes(readHandlePart(codec, part));
    if (!bytes.h || !readSettingsRecord(reinterpret_cast<const uint8_t*>(*bytes.h), HandleSize(bytes.h),
                                        !codec.littleEndian(), out))
        damaged();
    return true;
}

Handle readStoredLayoutModuleData(DocumentFile& file, uint8_t versionLetter, int32_t layoutPart, FourCharCode code,
                                  int16_t index) {
    const int32_t part = readLayoutDirectory(file, versionLetter, layoutPart).partOf(kLayoutModuleDataKey);
    if (!part) return nullptr;
    DocumentCodec codec(&file, nullptr, nullptr, versionLetter, 0, false);
    TagContainer blocks;
    readModuleDataPart(codec, part, blocks);
    Handle found = blocks.get(code, index);
    if (!found) return nullptr;
    Handle copy = found;
    if (HandleDuplicate(&copy) != noErr) throw FileErrorB(memFullErr, kSource, kReadLine);
    return copy;
}

PartDirectory readLayoutDirectory(DocumentFile& file, uint8_t versionLetter, int32_t layoutPart) {
    DocumentCodec codec(&file, nullptr, nullptr, versionLetter, 0, false);
    LayoutHead head;
    const int32_t part = layoutPart ? layoutPart : file.rootPartId();
    // The part stays open: the layout's own read positions it at its start again.
    readLayoutHead(codec, part, head, true);
    return std::move(head.directory);
}

void readLayoutFile(DocumentRecord& layout, DocumentFile& file, uint8_t versionLetter,
                    const DocumentReadOptions& options) {
    DocumentCodec codec(&file, layout.project, &layout, versionLetter, 0, false);
    const int32_t root = options.layoutPart ? options.layoutPart : file.rootPartId();
    LayoutHead head;
    head.settings = layout.settings;
    readLayoutHead(codec, root, head);
    DocumentSettings& settings = head.settings;
    StringBuffer& name = head.name;
    HandleGuard& printSettings = head.printSettings;
    HandleGuard& outputSettings = head.outputSettings;
    const ItemScrambleKeys keys = head.keys;
    // A project's later layouts take none of the model's parts; each layout's own parts
    // (its item lists, page tags, settings record and page insertion) are its directory's.
    const PartDirectory own = head.directory;
    PartDirectory directory;
    if (options.modelParts) directory = std::move(head.directory);
    // The parts are read with undo recording suspended; in a 'C' file the chains of
    // shared stories show copies meanwhile and are linked back once everything is in.
    SharedStoryRelinker relinker(textTablesOf(layout), versionLetter, sharedStoryTestsOf(layout.project));
    ItemPartStream stream(file, versionLetter, codec.byteOrder());
    stream.keys = keys;
    stream.documentId = layout.documentId;
    stream.fillerWords = (settings.layoutFlags & kItemFillerFlag) != 0;
    stream.wholePointSnap = snapsReadItemsToWholePoints(layout);
    stream.progressSpan = options.progressSpan;
    std::vector<std::unique_ptr<SpreadRecord>> read =
        stream.readSpreadsAndItems(root, settings.masterSpreadCount + settings.documentSpreadCount);
    DocumentCodec::checkRead(file.closePart(root));
    if (const int32_t part = storesAttributeParts(versionLetter) ? 0 : own.partOf(kOldPictureBoxesKey)) {
        DocumentCodec::checkRead(file.openPart(part));
        stream.readOldPictureContents(part);
        DocumentCodec::checkRead(file.closePart(part));
    }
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

    HandleGuard textData;
    if (const int32_t part = directory.partOf(kTextChunksKey)) textData.h = readHandlePart(codec, part);

    // The dispatchers and the id table, held aside until the layout takes everything.
    AttributePartsRead attributeParts;
    if (layout.model && options.modelParts)
        attributeParts = readAttributeParts(codec, directory, *layout.model,
                                            itemIdRegistry().itemsOfDocument(layout.documentId),
                                            options.layouts.empty() ? std::vector<int32_t>{layout.documentId}
                                                                    : options.layouts);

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
        if (!readFormatCList(codec, *resources, key)) list->readFromStream(codec);
        DocumentCodec::checkRead(file.closePart(part));
    }
    // The references of a 'C' file's style sheets and lists are positions until all of
    // them are in.
    if (resources && versionLetter < 'D') {
        resolveParagraphStyleRefs(resources->paragraphStyles, resources->characterStyles, resources->hyphenationSets);
        resolveCharacterStyleRefs(resources->characterStyles);
        resolveListDefinitionRefs(resources->listDefinitions, resources->paragraphStyles, resources->characterStyles);
    }
    // A version 67 file's paragraph styles take the attributes of the character styles
    // they name.
    if (resources && versionLetter == 'C') linkStyleLists(resources->paragraphStyles, resources->characterStyles);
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
            if (resources && versionLetter < 'D') stylePositionsToReferences(tables->formatRecords(), *resources);
        } catch (...) {
            emptyTextTables(*tables);
            throw;
        }
    }

    // The item lists are made once the items are in; until then their stored forms.
    std::unique_ptr<HandleGuard[]> itemLists;
    uint32_t itemListCount = 0;
    if (const int32_t part = own.partOf(kItemListsKey)) {
        codec.selectPart(part, false);
        uint32_t count = 0;
        codec.read(count);
        // Each list holds at least one member: no more lists than items.
        size_t items = 0;
        for (auto& spread : read) items += spreadItemsInOrder(*spread).size();
        if (count > items) damaged();
        itemLists = std::make_unique<HandleGuard[]>(count);
        itemListCount = count;
        for (uint32_t i = 0; i < count; ++i) codec.read(itemLists[i].h);
        DocumentCodec::checkRead(file.closePart(part));
    }

    std::map<int16_t, TagContainer> pageTags;
    if (const int32_t part = own.partOf(kPageTagsKey)) {
        codec.selectPart(part, false);
        int32_t count = 0;
        codec.read(count);
        if (count < 0) damaged();
        for (int32_t i = 0; i < count; ++i) {
            int16_t page = 0;
            codec.read(page);
            readTagEntry(codec, pageTags[page]);
        }
        DocumentCodec::checkRead(file.closePart(part));
    }
    // A file without module data leaves the layout what it was given when made.
    TagContainer moduleData;
    if (const int32_t part = own.partOf(kLayoutModuleDataKey)) readModuleDataPart(codec, part, moduleData);
    HandleGuard extraBlock;
    if (const int32_t part = own.partOf(kExtraBlockKey)) {
        extraBlock.h = readHandlePart(codec, part);
        if (!extraBlock.h) damaged();
    }
    struct ReadFontTables {
        DocumentFontTables tables{};
        bool read = false;
        ~ReadFontTables() { releaseFontTables(tables); }
    } fontTables;
    if (const int32_t part = own.partOf(kFontTablesKey)) {
        codec.selectPart(part, false);
        readLayoutFontTables(codec, fontTables.tables);
        DocumentCodec::checkRead(file.closePart(part));
        if (const OSErr err = buildFontNumberMap(fontTables.tables)) throw FileErrorB(err, kSource, kReadLine);
        fontTables.read = true;
    }

    // The settings record; a file without one keeps the layout's own settings.
    std::optional<DocumentSettingsRecord> settingsRecord;
    if (const int32_t part = own.partOf(kSettingsRecordKey)) {
        codec.selectPart(part, false);
        HandleGuard bytes;
        codec.read(bytes.h);
        DocumentSettingsRecord record;
        if (!bytes.h || !readSettingsRecord(reinterpret_cast<const uint8_t*>(*bytes.h), HandleSize(bytes.h),
                                            !codec.littleEndian(), &record))
            damaged();
        settingsRecord = record;
        DocumentCodec::checkRead(file.closePart(part));
    }

    // The picture records and entries, read aside into a table and map of their own.
    PictureRegistry* pictures = options.modelParts && layout.model ? layout.model->pictureRegistry : nullptr;
    // The table's records are its own until the registry takes them: a read that fails
    // later frees them.
    struct AsideTable {
        std::unique_ptr<PictureFileTable> table;
        ~AsideTable() {
            if (table) deleteTableRecords(*table);
        }
    } aside;
    std::unique_ptr<PictureFileTable>& pictureTable = aside.table;
    PictureEntryMap pictureEntries;
    if (const int32_t part = directory.partOf(kPictureRecordsKey); part && pictures) {
        codec.selectPart(part, false);
        HandleGuard bytes;
        codec.read(bytes.h);
        if (!bytes.h) damaged();
        pictureTable = std::make_unique<PictureFileTable>(pictures);
        HandleLock(bytes.h);
        // The part is always in the packed form this writer gives it, also in a 'C' file.
        const int16_t packedVersion = std::max<int16_t>(static_cast<int16_t>(versionLetter), kPackedPictureVersion);
        const OSErr err = unpackStoredPictures(reinterpret_cast<const uint8_t*>(*bytes.h), HandleSize(bytes.h),
                                               packedVersion, codec.byteOrder(), *pictureTable, pictureEntries);
        HandleUnlock(bytes.h);
        if (err != noErr) throw FileErrorB(err, kSource, kReadLine);
        DocumentCodec::checkRead(file.closePart(part));
    }

    std::set<int32_t> sectionStarts, automaticTextBoxes;
    if (const int32_t part = own.partOf(kPageInsertionKey)) {
        codec.selectPart(part, false);
        // The counts are not trusted: each value is read from the part, whose end stops a
        // count larger than it holds.
        for (std::set<int32_t>* values : {&sectionStarts, &automaticTextBoxes}) {
            int32_t count = 0;
            codec.read(count);
            if (count < 0) damaged();
            for (int32_t i = 0; i < count; ++i) {
                int32_t v = 0;
                codec.read(v);
                values->insert(v);
            }
        }
        DocumentCodec::checkRead(file.closePart(part));
    }

    std::vector<ReadMarks> marks;
    if (const int32_t part = own.partOf(kItemAttributeMarksKey); part && storesAttributeParts(versionLetter))
        marks = readAttributeMarksPart(codec, part, read);

    // A box naming a story that the tables lack lost its text: the file is damaged, and
    // the layout is not shown as if it held none.
    std::vector<std::pair<ItemObject*, StoryRef>> shown;
    {
        std::vector<SpreadRecord*> readSpreads;
        for (auto& spread : read) readSpreads.push_back(spread.get());
        for (ItemObject* box : chainStarts(readSpreads)) {
            if (box->auxValues[0] == kNoStory) continue;
            StoryRef story = tables ? tables->storyById(static_cast<uint32_t>(box->auxValues[0])) : StoryRef{};
            if (!story) throw FileErrorB(eofErr, kSource, kReadLine);
            shown.push_back({box, story});
        }
    }

    // Two boxes of the layout naming one content id is damage.
    if (pictures) {
        std::set<int32_t> ids;
        for (auto& spread : read)
            for (ItemObject* item : spreadItemsInOrder(*spread)) {
                auto* content = item->kind == kItemPictureBox ? pictureContentOf(item) : nullptr;
                if (content && content->contentId >= 0 && !ids.insert(content->contentId).second) damaged();
            }
    }

    // Everything is in: nothing below throws, and the layout takes it all at once.
    Handle table = HandleNewClear(static_cast<int32_t>(read.size() * sizeof(ItemObject*)));
    if (!table) throw FileErrorB(memFullErr, kSource, kReadLine);
    // The dispatchers read replace the model's while the old items are still found, so
    // that the old handler sets take their listeners off them.
    if (DocumentModel* model = options.modelParts ? layout.model : nullptr) {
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
    if (pictureTable) pictures->replaceStoredPictures(std::move(pictureTable), pictureEntries);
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
            // A picture box's content joins the model's registry under its stored id and
            // takes up the file record and the entry its stored parameters name.
            if (pictures && item->kind == kItemPictureBox)
                if (auto* content = dynamic_cast<PictureContent*>(static_cast<PictureBoxItem*>(item)->content())) {
                    // An id that another content of the model holds (one of another layout,
                    // or one undo keeps) gives way to a fresh one.
                    pictures->joinReadContent(*content, kReasonDocumentBox, item);
                }
            // Its object joins the document once a content read with the box is in the
            // registry: a box without one shows the object's cached picture in a new one.
            if (auto* box = dynamic_cast<PictureBoxItem*>(item)) joinObjectDocument(*box);
        }
    }
    // The marks as they were stored; the sets' own members get theirs again below.
    for (ReadMarks& m : marks) {
        m.item->attributeMarks.swap(m.own);
        if (auto* box = dynamic_cast<TextBoxItem*>(m.item)) box->textAttributeMarks.swap(m.text);
    }
    // A stored list that names none of the items read, or does not hold, is left out.
    for (uint32_t i = 0; i < itemListCount; ++i) {
        HandleGuard& stored = itemLists[i];
        auto* list = new ItemOwnerBlock(0, 0);
        list->itemList = true;
        if (readItemList(*list, layout.documentId, stored.h, static_cast<char>(versionLetter), codec.byteOrder()) !=
                noErr ||
            list->members.empty()) {
            if (list->members.empty()) delete list;
            else destroyItemList(list);
            continue;
        }
        settleReadListMarks(*list);
    }
    if (layout.model)
        for (AttributeDispatcher* dispatcher : {layout.model->dispatcher1, layout.model->dispatcher2})
            registerMemberListeners(*dispatcher, layout.documentId);
    numberPages(spreads, settings.masterSpreadCount);
    // Every box of a chain shows its story; the first holds it under the chain's reason.
    // The walk is bounded by the items read, so that a looping chain cannot hang it.
    size_t itemCount = 0;
    for (SpreadRecord* spread : spreads) itemCount += spreadItemsInOrder(*spread).size();
    for (const auto& [box, story] : shown) {
        tables->attachStory(story, kReasonBoxChain, box);
        tables->linkChainFollowers(box, story, itemCount);
    }
    layout.settings = settings;
    layout.pageInsertion.sectionStarts.swap(sectionStarts);
    layout.pageInsertion.automaticTextBoxes.swap(automaticTextBoxes);
    if (settingsRecord) {
        unpackIntoDocument(*settingsRecord, layout);
        if (LayoutView* view = layout.layoutView) {
            view->restoreFromSettings(*settingsRecord);
            applyViewScale(*view, view->viewScale());
        }
    }
    layout.pageTags.swap(pageTags);
    // Blocks read replace those of the same code and index; values every new layout is
    // given (its font download options) stay when the file holds none.
    layout.tagList.takeFrom(moduleData);
    // A file without the block leaves the layout the one it has.
    if (extraBlock.h) replaceHandle(layout.auxHandle, extraBlock.release());
    if (fontTables.read) {
        std::swap(layout.fontTables, fontTables.tables);
        layout.slotFlags |= kSlotFontTables;
    }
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
        if (textData.h) tables->setStoredData(textData.release());
    }
    relinker.finish();
    // The project's shared items hold their stories before the read lets go of them.
    if (options.modelParts) readSharedContentPart(codec, directory, layout);
    // The stories of add-on modules: those of absent modules, and those the modules
    // claim, give up the hold of the read.
    if (const auto* reader = dynamic_cast<const StoryPartReader*>(codec.storyReader()); reader && tables)
        settleStoryModuleReferences(*reader, *tables, layout.project ? layout.project->projectId : -1,
                                    layout.documentId);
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
        // The chain's later boxes show its story too (bounded: a looping chain stops).
        for (int k = 0; k < 2; ++k) {
            int32_t steps = 0;
            for (ItemObject* b = boxes[k][i]->nextBox; b && steps < 1 << 16; b = b->nextBox, ++steps)
                if (storyOf(tables[k]->storyOfItem(b)) != stories[k]) {
                    out.push_back(chain + (k ? " read" : " written") + " has text box " + std::to_string(b->itemId) +
                                  " showing another story or none");
                    break;
                }
        }
        const StoryValues a = valuesOf(*stories[0], *tables[0]), b = valuesOf(*stories[1], *tables[1]);
        if (a.text != b.text) out.push_back(chain + " shows another text");
        // A 'C' file keeps the packed forms of the records, which name style sheets and
        // H&J sets by position in their lists.
        ResourceTables* lists[2] = {wrote.model ? wrote.model->resourceTables : nullptr,
                                    read.model ? read.model->resourceTables : nullptr};
        const bool packed = wrote.versionLetter < 'D' && lists[0] && lists[1];
        auto storedCharacter = [&](CharacterFormatRecord r, int k) {
            r.styleId = storedPositionOf(lists[k]->characterStyles, r.styleId);
            PackedCharacterFormatRecord p{};
            packCharacterAttributes(r.attributes, p.attributes);
            p.styleId = static_cast<int16_t>(r.styleId);
            return p;
        };
        auto storedParagraph = [&](ParagraphFormatRecord r, int k) {
            PackedParagraphFormatRecord p{};
            packParagraphAttributeBlock(reinterpret_cast<const uint8_t*>(&r.attributes), p.attributes);
            p.styleId = storedPositionOf(lists[k]->paragraphStyles, r.styleId);
            p.attributes.word8 = storedPositionOf(lists[k]->hyphenationSets, r.attributes.hjSetId);
            return p;
        };
        const bool sameCharacters =
            packed ? sameRuns(a.characterRuns, b.characterRuns,
                              [&](const CharacterFormatRecord& x, const CharacterFormatRecord& y) {
                                  return storedCharacter(x, 0) == storedCharacter(y, 1);
                              })
                   : sameRuns(a.characterRuns, b.characterRuns, sameCharacterFormat);
        const bool sameParagraphs =
            packed ? sameRuns(a.paragraphRuns, b.paragraphRuns,
                              [&](const ParagraphFormatRecord& x, const ParagraphFormatRecord& y) {
                                  return storedParagraph(x, 0) == storedParagraph(y, 1);
                              })
                   : sameRuns(a.paragraphRuns, b.paragraphRuns, sameParagraphFormat);
        if (!sameCharacters) out.push_back(chain + " has other character runs");
        if (!sameParagraphs) out.push_back(chain + " has other paragraph runs");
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
    if (!(storedSettingsRecordOf(wrote) == storedSettingsRecordOf(read))) out.push_back("the stored settings record differs");
    // What the view works out from the stored scale follows it.
    if (wrote.layoutView && read.layoutView &&
        (wrote.layoutView->zoom != read.layoutView->zoom || wrote.layoutView->rowHeight != read.layoutView->rowHeight))
        out.push_back("the view's zoom or row height differs");
    if (wrote.pageInsertion.sectionStarts != read.pageInsertion.sectionStarts ||
        wrote.pageInsertion.automaticTextBoxes != read.pageInsertion.automaticTextBoxes)
        out.push_back("the section starts or automatic text boxes differ");
    if (wrote.name.str() != read.name.str())
        out.push_back("the name is \"" + read.name.str() + "\" instead of \"" + wrote.name.str() + "\"");
    if (!sameHandleBytes(wrote.printSettings, read.printSettings)) out.push_back("the print settings differ");
    if (!sameHandleBytes(wrote.auxHandle, read.auxHandle)) out.push_back("the extra block differs");
    if (!sameHandleBytes(wrote.outputSettings, read.outputSettings)) out.push_back("the output settings differ");
    // The OLE objects of the picture boxes, as their stored bytes and kinds, item by item.
    auto objects = [](const DocumentRecord& layout) {
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> out;
        for (SpreadRecord* spread : spreadsOf(layout))
            for (ItemObject* item : spreadItemsInOrder(*spread))
                if (const auto* box = dynamic_cast<const PictureBoxItem*>(item); box && box->oleObject) {
                    HandleGuard bytes(storedObjectData(*box));
                    std::vector<uint8_t> v;
                    if (bytes.h) v.assign(*bytes.h, *bytes.h + HandleSize(bytes.h));
                    out.push_back({oleRecordOf(box)->kind, std::move(v)});
                }
        return out;
    };
    if (objects(wrote) != objects(read)) out.push_back("the OLE objects of the picture boxes differ");
    // The attribute marks of every item and text, by item id, from format 'D' on.
    if (storesAttributeParts(static_cast<uint8_t>(wrote.versionLetter))) {
        auto marksOf = [](const DocumentRecord& layout) {
            std::map<int32_t, std::pair<std::map<uint32_t, uint8_t>, std::map<uint32_t, uint8_t>>> out;
            for (SpreadRecord* spread : spreadsOf(layout))
                for (ItemObject* item : spreadItemsInOrder(*spread)) {
                    const std::map<uint32_t, uint8_t>* text = textMarksOf(*item);
                    if (!item->attributeMarks.empty() || (text && !text->empty()))
                        out[item->itemId] = {item->attributeMarks, text ? *text : std::map<uint32_t, uint8_t>()};
                }
            return out;
        };
        // The members of the dispatchers' sets are given their marks again when read, also
        // members that carried none when written: what was written must be there as it was.
        const auto written = marksOf(wrote), back = marksOf(read);
        auto holds = [](const std::map<uint32_t, uint8_t>& all, const std::map<uint32_t, uint8_t>& part) {
            for (const auto& [set, flag] : part)
                if (auto found = all.find(set); found == all.end() || found->second != flag) return false;
            return true;
        };
        for (const auto& [id, marks] : written)
            if (auto found = back.find(id);
                found == back.end() || !holds(found->second.first, marks.first) || !holds(found->second.second, marks.second))
                out.push_back("the attribute marks of item " + std::to_string(id) + " differ");
    }
    auto tagBytes = [](const DocumentRecord& layout) {
        std::map<std::tuple<int16_t, FourCharCode, int16_t>, std::vector<uint8_t>> out;
        for (const auto& [page, tags] : layout.pageTags)
            for (const auto& [key, h] : tags.entries())
                if (h) out[{page, key.first, key.second}].assign(*h, *h + HandleSize(h));
        return out;
    };
    if (tagBytes(wrote) != tagBytes(read)) out.push_back("the page tags differ");
    // What was read is compared with what the file of the letter keeps of what was written.
    if (storedModuleData(wrote.tagList, static_cast<uint8_t>(wrote.versionLetter)) != storedModuleData(read.tagList, 'D'))
        out.push_back("the layout's module data differ");
    const std::vector<std::string> fonts = fontTableDifferences(wrote.fontTables, read.fontTables);
    out.insert(out.end(), fonts.begin(), fonts.end());
    if (textTablesOf(wrote) && textTablesOf(read) &&
        !sameHandleBytes(textTablesOf(wrote)->storedData(), textTablesOf(read)->storedData()))
        out.push_back("the data the text tables keep differs");
    // Item lists as their stored forms, which name their members by item id.
    auto listBytes = [&](const DocumentRecord& layout) {
        std::vector<std::vector<uint8_t>> out;
        for (const ItemOwnerBlock* list : itemListsOf(spreadsOf(layout))) {
            HandleGuard h(writeItemList(*list, wrote.versionLetter < 'D' ? kItemListFormC : kItemListFormD,
                                        kHostByteOrderWord));
            out.push_back(h.h ? std::vector<uint8_t>(*h.h, *h.h + HandleSize(h.h)) : std::vector<uint8_t>{});
        }
        return out;
    };
    if (listBytes(wrote) != listBytes(read)) out.push_back("the item lists differ");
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
            if (storedListBytes(*colours[0], lists[i], wrote.versionLetter) !=
                storedListBytes(*colours[1], readLists[i], wrote.versionLetter))
                out.push_back("the resource list under key " + std::to_string(lists[i].first) + " differs");
    }
    DocumentModel* models[2] = {wrote.model, read.model};
    if (models[0] && models[1] && storesAttributeParts(static_cast<uint8_t>(wrote.versionLetter))) {
        const char* groups[2] = {"record", "text-box"};
        for (int i = 0; i < 2; ++i) {
            const SetFamily family = i == 0 ? SetFamily::record : SetFamily::textBox;
            if (storedDispatcherBytes(*models[0], family) != storedDispatcherBytes(*models[1], family))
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
    // Files of either format keep the pictures' records and entries.
    if (models[0] && models[1] && models[0]->pictureRegistry && models[1]->pictureRegistry) {
        const std::vector<std::string> pictures =
            storedPictureDifferences(*models[0]->pictureRegistry, *models[1]->pictureRegistry);
        out.insert(out.end(), pictures.begin(), pictures.end());
    }
    const std::vector<std::string> stories = storyDifferences(wrote, read);
    out.insert(out.end(), stories.begin(), stories.end());
    return out;
}
