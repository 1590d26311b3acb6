/*
 * Writes a manager's shared items as a block and reads such a block back, in a full form and in a
 * shorter one that holds texts only. The full form puts the items first, sorted by id and each
 * with its use count, then pairs of ids that link boxes to contents, so both ends exist when a
 * link is read. Items go into the manager as they are read, and those entered before a throw stay
 * there, so clearing up after a damaged block is left to the caller.
 */
#include "shared/shared_content_block.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "fileformat/file_error.h"
#include "fileformat/string_stream.h"
#include "fileformat/typed_stream.h"
#include "resources/id_pool.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "text/text_attribute_tables.h"

namespace {

const char kSource[] = "shared_content_block";
constexpr int32_t kReadLine = 56;
// Names of the text-only form.
constexpr size_t kMaxListName = 255;

// Does not return, so the code after a failed test may count on the condition, as readSharedItems
// does when it uses the item after the null test.
[[noreturn]] void damaged(int32_t code, int32_t line = kReadLine) { throw FileErrorB(code, kSource, line); }

}  // namespace

void writeSharedItems(const SharedContentManager& manager, TypedStream& stream, int32_t memberDocumentId) {
    std::vector<std::pair<SharedContentItem*, int32_t>> stored;
    for (const auto& [item, count] : manager.items())
        if (item->storable(memberDocumentId)) stored.push_back({item, count});
    // By id, so that the same content always gives the same block (the manager keeps its
    // items in the order of their addresses).
    std::sort(stored.begin(), stored.end(), [](const auto& a, const auto& b) { return a.first->id < b.first->id; });
    if (stored.size() > UINT32_MAX) throw FileError(-50, kSource, kReadLine);
    auto isStored = [&](const SharedContentItem* item) {
        for (const auto& [s, count] : stored)
            if (s == item) return true;
        return false;
    };
    stream.write(kSharedBlockOrderWord);
    stream.write(kSharedBlockCode);
    stream.write(static_cast<uint32_t>(stored.size()));
    std::vector<std::pair<int32_t, int32_t>> links;
    for (const auto& [item, count] : stored) {
        stream.write(item->typeCode());
        item->writeRecord(stream);
        stream.write(static_cast<uint32_t>(count));
        // A link is written only when both ends are in the block. With the content left out, the
        // reader would not find its id and would refuse the whole block.
        if (item->hasContentItem() && item->contentItem() && isStored(item->contentItem()))
            links.push_back({item->id, item->contentItem()->id});
    }
    stream.write(static_cast<uint32_t>(links.size()));
    for (const auto& [box, content] : links) stream.write(box).write(content);
}

void readSharedItems(SharedContentManager& manager, TypedStream& stream, SharedDocumentSource& source) {
    uint16_t order = 0;
    uint32_t code = 0, count = 0;
    stream.read(order).read(code).read(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t typeCode = 0;
        stream.read(typeCode);
        std::unique_ptr<SharedContentItem> item = makeSharedItemOfCode(typeCode, source);
        // No length stands in front of a record, so an item of unknown code cannot be stepped over
        // and reading has to stop.
        if (!item) damaged(kSharedUnknownCode, kSharedUnknownCodeLine);
        item->readRecord(stream, source);
        int32_t uses = 0;
        stream.read(uses);
        // The count is written unsigned and read signed, so a stored value above 2147483647
        // arrives negative and is refused here together with 0.
        if (uses < 1) damaged(kSharedBadCount);
        try {
            // The manager takes ownership of the item here. An id that is taken or out of range
            // comes back as an exception of the id pool and is turned into a file error, so
            // callers have one type to catch for damage.
            manager.enterReadItem(std::move(item), uses);
        } catch (const IdNotFree&) {
            damaged(kSharedDuplicateId);
        } catch (const IdOutOfRange&) {
            damaged(kSharedBadId);
        }
    }
    uint32_t links = 0;
    stream.read(links);
    std::vector<std::pair<SharedContentItem*, SharedContentItem*>> pairs;
    for (uint32_t i = 0; i < links; ++i) {
        int32_t boxId = -1, contentId = -1;
        stream.read(boxId).read(contentId);
        SharedContentItem* box = manager.findById(boxId);
        SharedContentItem* content = manager.findById(contentId);
        // The box must take a content item, the content must be one, once, and not itself.
        if (!box || !content || box == content || !box->hasContentItem() || box->contentItem() ||
            mayHoldContentItem(*box, *content) != 1)
            damaged(kSharedBadLink);
        // A box named twice is caught above by its content item; this loop catches a content named
        // twice, so links (2, 5) and (3, 5) fail at the second.
        for (const auto& [b, c] : pairs)
            if (c == content) damaged(kSharedBadLink);
        box->setContentShared(true);
        box->setContentItem(content);
        pairs.push_back({box, content});
    }
}

void collectSharedTexts(SharedTextList& list) {
    list.items.clear();
    if (!list.manager) return;
    // The list borrows the manager's items and does not own them, so it has to be used before the
    // manager changes. The type code is what makes the cast below valid.
    for (const auto& [item, count] : list.manager->items())
        if (item->typeCode() == kSharedTextCode) list.items.push_back({static_cast<const SharedTextItem*>(item), 1});
    std::sort(list.items.begin(), list.items.end(), [](const auto& a, const auto& b) { return a.first->id < b.first->id; });
}

void writeSharedContent(const SharedTextList& list, TypedStream& stream) {
    if (list.items.size() > UINT32_MAX) throw FileError(-50, kSource, kReadLine);
    stream.write(kSharedBlockOrderWord);
    stream.write(kSharedBlockCode);
    stream.write(static_cast<uint32_t>(list.items.size()));
    for (const auto& [t, flag] : list.items) {
        stream.write(kSharedTextCode);
        stream.write(kSharedBlockOrderWord);
        stream.write(kSharedTextCode);
        // The check comes after the header and the earlier entries are written, so a name of 256
        // characters throws with part of the block already on the stream.
        if (t->name.size() > kMaxListName) throw FileError(-50, kSource, kReadLine);
        StringWriteToStream(t->name, stream);
        const Story* s = t->story();
        stream.write(static_cast<uint32_t>(s ? s->storyId() : 0));
    }
}

void writeSharedContent(const SharedContentManager& manager, TypedStream& stream) {
    SharedTextList list;
    list.manager = &manager;
    collectSharedTexts(list);
    writeSharedContent(list, stream);
}

void readTextList(SharedContentManager& manager, TypedStream& stream, SharedDocumentSource& source) {
    uint16_t order = 0;
    uint32_t code = 0, count = 0;
    stream.read(order).read(code).read(count);
    TextAttributeTables* tables = source.textTables();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t first = 0, second = 0, storyId = 0;
        uint16_t entryOrder = 0;
        stream.read(first).read(entryOrder).read(second);
        StringBuffer name(kMaxListName);
        if (!StringReadFromStream(stream, name)) damaged(-50);
        stream.read(storyId);
        // Entries are tied to their texts by story id alone, so the stories must be in the
        // document's tables before this runs. Without tables an empty list still reads, while the
        // first entry of a longer one fails.
        const StoryRef story = tables ? tables->storyById(storyId) : StoryRef();
        if (!story) damaged(kSharedNamesNothing);
        SharedTextItem made(tables, story, false, kDefaultTextItemName);
        // The constructor is given the default name, which the stored one replaces before the item
        // goes to the manager.
        made.name.assign(name.view());
        manager.insertItem(&made, true, -1);
    }
}
