// The shared content block: its bytes for the cases the format fixes, the text-only form,
// the checks of the reader, and round trips through the layout file in both byte orders
// and through a whole project file.
#include "shared/shared_content_block.h"

#include <cstring>
#include <functional>
#include <map>

#include "document/document_file_io.h"
#include "document/open/document_file_job.h"
#include "document/open/open_document.h"
#include "fileformat/block_document_file.h"
#include "fileformat/document_codec.h"
#include "fileformat/file_error.h"
#include "fileformat/format_handler.h"
#include "fileformat/handle_guard.h"
#include "fileformat/handle_stream.h"
#include "fileformat/tests/program_resources.h"
#include "shared/shared_kind_registry.h"
#include "items/item_part_stream.h"
#include "items/text_box_item.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "shared/tests/shared_fixture.h"
#include "shared/sharing_operations.h"
#include "toolbox/fuzz/seed_files.h"

namespace {

Handle handleOf(const std::vector<uint8_t>& bytes) {
    Handle h = HandleNew(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

std::vector<uint8_t> bytesOf(HandleStream& stream) {
    const uint8_t* at = *stream.handle();
    return std::vector<uint8_t>(at, at + stream.count());
}

std::vector<uint8_t> blockOf(const SharedContentManager& manager, bool textOnly = false) {
    HandleStream stream(0, 64);
    if (textOnly) writeSharedContent(manager, stream);
    else writeSharedItems(manager, stream);
    return bytesOf(stream);
}

uint32_t wordAt(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class SharedBlockTest : public SharedContentTest {
protected:
    // Every built-in kind, a box with a story item inside, an item counted twice and a
    // detached one.
    void fillEveryKind() {
        ItemObject* a = textBox(10, u"Sow in spring.");
        ItemObject* b = textBox(11, u"Harvest in autumn.");
        ItemObject* c = textBox(12, u"Water daily.");
        SharedTextItem text(&tables(), shown(a)->ref(), false, "Seeds");
        ASSERT_NE(manager().addItem(&text), nullptr);
        ASSERT_NE(manager().addItem(&text), nullptr) << "an equivalent addition counts";
        SharedStoryItem story(&tables(), shown(b)->ref(), true, "Harvest");
        ASSERT_NE(manager().addItem(&story), nullptr);

        // A picture box's content in the layout's registry; each picture item holds a
        // content of its own on its picture, with settings of its own.
        PictureRegistry& registry = *layout().model->pictureRegistry;
        picture_ = registry.createContent(kReasonDocumentBox, put(kItemPictureBox, 15), nullptr);
        picture_->offsetAcross = 0x7FFFFFFF;
        picture_->scaleDown = 0x80000000;
        picture_->maskIndex = 3;
        picture_->backgroundColour.colourId = -32768;
        SharedPictureItem pic(&registry, picture_, false, "Leaf");
        ASSERT_NE(manager().addItem(&pic), nullptr);
        picture_->colourKind = 5;
        SharedPictureContentItem picContent(&registry, picture_, true, "Leaf itself");
        ASSERT_NE(manager().addItem(&picContent), nullptr);

        LayoutSharedSource src = source();
        SharedTextBoxItem textBoxItem(&src, c, 7, false, "Label");
        textBoxItem.textAttributeSet = 9;
        textBoxItem.setContentItem(new SharedStoryItem(&tables(), shown(c)->ref(), false, "Label text"));
        ASSERT_NE(manager().addItem(&textBoxItem), nullptr);
        SharedPictureBoxItem pictureBox(&src, put(kItemPictureBox, 13), 8, false, "Frame");
        ASSERT_NE(manager().addItem(&pictureBox), nullptr);
        SharedNoContentBoxItem plain(&src, put(kItemPlain, 14), 6, true, "Rule");
        ASSERT_NE(manager().addItem(&plain), nullptr);
    }

    // Every stored field of every item, by id.
    // The map is in address order: the lines are sorted by id.
    static std::string describeAll(const SharedContentManager& m) {
        std::map<int32_t, std::string> lines;
        for (const auto& [item, count] : m.items()) {
            std::string& out = lines[item->id];
            out += std::to_string(item->id) + " " + std::to_string(item->typeCode()) + " '" +
                   std::string(item->name.view()) + "' d" + std::to_string(item->detached) + " x" +
                   std::to_string(count);
            if (auto* t = dynamic_cast<SharedTextItem*>(item)) out += " story " + std::to_string(t->story()->storyId());
            if (auto* p = dynamic_cast<SharedPictureItem*>(item)) {
                out += " key " + std::to_string(p->content->contentId) + " file " +
                       std::to_string(p->content->fileRecord() ? p->content->fileRecord()->id : -1) + " kind " +
                       std::to_string(p->content->colourKind) + " uses " +
                       std::to_string(p->store->reasonCount(*p->content, kReasonSharedItem));
            }
            if (auto* box = dynamic_cast<SharedBoxItem*>(item)) {
                out += " set " + std::to_string(box->attributeSet) + " member " +
                       std::to_string(box->memberItem()->itemId) + " content " +
                       std::to_string(box->contentItem() ? box->contentItem()->id : -1);
                if (auto* tb = dynamic_cast<SharedTextBoxItem*>(item)) out += " text set " + std::to_string(tb->textAttributeSet);
            }
            out += "\n";
        }
        std::string all;
        for (const auto& [id, line] : lines) all += line;
        return all;
    }

    // The project saved as a little-endian project file of the letter, with its header.
    Handle projectFileImage(uint8_t letter) {
        Handle image = HandleNew(0);
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler(letter), kDocumentDirectoryBlock,
                                   kLittleEndianOrder);
            writeDocumentFile(file, project_->layoutRecords(), project_, letter, nullptr, false);
        }
        const DocumentFileHeader header = documentFileHeaderOf(letter, kLittleEndianOrder, false);
        std::memcpy(*image, &header, sizeof header);
        return image;
    }
    // The project the image opens as; null when it does not open.
    static ProjectObject* openImage(Handle image) {
        int32_t projectId = -1;
        DocumentId documentId = -1;
        if (openDocumentFromMemory(image, 0, "Garden", 0, &projectId, &documentId) != 0) return nullptr;
        return projectRegistry->projectById(projectId);
    }

    // The project saved as a 'D' project file (its bytes a seed of the open-document
    // fuzz target under the name, when asked) and opened again; null when it does not open.
    ProjectObject* savedAsSeedAndOpened(const char* seedName) {
        Handle image = projectFileImage('D');
        const std::vector<uint8_t> bytes(*image, *image + HandleSize(image));
        EXPECT_TRUE(writeSeedIfAsked("document/fuzz/seeds", "open_document_fuzz", seedName, bytes));
        return openImage(image);
    }

    PictureContent* picture_ = nullptr;
};

TEST_F(SharedBlockTest, AProjectWithoutItemsWritesFourteenBytes) {
    const std::vector<uint8_t> want{0x49, 0x49, 0x67, 0x4D, 0x68, 0x53, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(blockOf(manager()), want);
}

TEST_F(SharedBlockTest, ATextBoxItemWithAStoryItemWritesTwoEntriesAndOneLink) {
    ItemObject* box = textBox(10, u"Tomatoes");
    LayoutSharedSource src = source();
    SharedTextBoxItem item(&src, box, 3, false, "Label");
    item.setContentItem(new SharedStoryItem(&tables(), shown(box)->ref(), false, "Label text"));
    SharedContentItem* stored = manager().addItem(&item);
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(stored->contentItem(), nullptr);
    EXPECT_TRUE(manager().holds(stored->contentItem())) << "the content item is stored on its own";
    const std::vector<uint8_t> b = blockOf(manager());
    EXPECT_TRUE(writeSeedIfAsked("shared/fuzz/seeds", "shared_block_fuzz", "text-box-with-story", b));
    EXPECT_EQ(wordAt(b, 6), 2u);
    // The link pair is the last eight bytes, the box's id first, after a count of 1.
    ASSERT_GE(b.size(), 26u);
    EXPECT_EQ(wordAt(b, b.size() - 12), 1u);
    EXPECT_EQ(static_cast<int32_t>(wordAt(b, b.size() - 8)), stored->id);
    EXPECT_EQ(static_cast<int32_t>(wordAt(b, b.size() - 4)), stored->contentItem()->id);
    // The box's code is stored as its bytes in reverse: 42 54 68 53.
    const uint8_t code[4] = {0x42, 0x54, 0x68, 0x53};
    EXPECT_NE(std::search(b.begin(), b.end(), code, code + 4), b.end());
}

TEST_F(SharedBlockTest, TheTextOnlyFormCarriesTheTextItemsAlone) {
    ItemObject* a = textBox(10, u"Beans");
    ItemObject* b = textBox(11, u"Peas");
    SharedTextItem text(&tables(), shown(a)->ref(), false, std::string(255, 'n').c_str());
    SharedStoryItem story(&tables(), shown(b)->ref(), false, "Peas");
    manager().addItem(&text);
    manager().addItem(&story);
    const std::vector<uint8_t> bytes = blockOf(manager(), true);
    EXPECT_TRUE(writeSeedIfAsked("shared/fuzz/seeds", "shared_block_fuzz", "empty", blockOf(SharedContentManager(nullptr))));
    EXPECT_EQ(wordAt(bytes, 6), 1u) << "N counts the ShSt item only";
    EXPECT_EQ(wordAt(bytes, 10), kSharedTextCode);
    EXPECT_EQ(wordAt(bytes, 16), kSharedTextCode);
    EXPECT_EQ(wordAt(bytes, 20), 255u) << "the longest name the form holds";

    // Read back into another project's manager, the item is there under its name.
    SharedContentManager other(nullptr);
    HandleStream in(handleOf(bytes), true);
    LayoutSharedSource src = source();
    readTextList(other, in, src);
    ASSERT_EQ(other.items().size(), 1u);
    EXPECT_EQ(other.items().begin()->first->name.view(), std::string(255, 'n'));
    EXPECT_EQ(static_cast<SharedTextItem*>(other.items().begin()->first)->story(), shown(a));

    // A story id that names no story of the layout is damage.
    std::vector<uint8_t> lost = bytes;
    lost[lost.size() - 4] ^= 0x40;
    SharedContentManager none(nullptr);
    HandleStream lostIn(handleOf(lost), true);
    try {
        readTextList(none, lostIn, src);
        ADD_FAILURE() << "read";
    } catch (const FileErrorB& e) {
        EXPECT_EQ(e.code(), kSharedNamesNothing);
    }
    EXPECT_TRUE(none.items().empty());

    // The writer's list holds the ShSt items by id, each with flag 1, and the block names
    // them in that order.
    ItemObject* c = textBox(12, u"Carrots");
    SharedTextItem carrots(&tables(), shown(c)->ref(), false, "Carrots");
    const SharedContentItem* third = manager().addItem(&carrots);
    SharedTextList list;
    list.manager = &manager();
    collectSharedTexts(list);
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_LT(list.items[0].first->id, list.items[1].first->id);
    EXPECT_EQ(list.items[1].first, third);
    for (const auto& [item, flag] : list.items) EXPECT_EQ(flag, 1);
    const std::vector<uint8_t> two = blockOf(manager(), true);
    EXPECT_EQ(wordAt(two, 6), 2u);
    EXPECT_EQ(wordAt(two, 20), 255u) << "the first by id comes first";
    SharedContentManager both(nullptr);
    HandleStream twoIn(handleOf(two), true);
    readTextList(both, twoIn, src);
    EXPECT_EQ(both.items().size(), 2u);

    // A name one byte longer fails the save instead of coming back cut.
    SharedContentManager longer(nullptr);
    SharedTextItem longest(&tables(), shown(a)->ref(), false, std::string(256, 'n').c_str());
    longer.addItem(&longest);
    EXPECT_THROW(blockOf(longer, true), FileError);
}

TEST_F(SharedBlockTest, TheReaderRefusesWhatNamesNothingOrCountsWrong) {
    ItemObject* box = textBox(10, u"Leeks");
    const uint32_t storyId = shown(box)->storyId();
    // One entry: code, name "a", id, detached, the words of the kind's record (a story
    // id, a picture key, a box's set and member id), count.
    auto wordsEntry = [&](uint32_t code, int32_t id, std::vector<uint32_t> fields, int32_t count) {
        std::vector<uint8_t> e;
        auto word = [&](uint32_t w) {
            for (int i = 0; i < 4; ++i) e.push_back(uint8_t(w >> (8 * i)));
        };
        word(code);
        word(1);
        e.push_back('a');
        word(static_cast<uint32_t>(id));
        e.push_back(0);
        for (uint32_t f : fields) word(f);
        word(static_cast<uint32_t>(count));
        return e;
    };
    auto entry = [&](uint32_t code, int32_t id, uint32_t story, int32_t count) {
        return wordsEntry(code, id, {story}, count);
    };
    ItemObject* rule = put(kItemPlain, 20);
    // A box's content in this layout's registry: its id is no key of a picture the file
    // keeps for shared items, and naming it would show another picture.
    PictureRegistry& registry = *layout().model->pictureRegistry;
    PictureContent* boxContent = registry.createContent(kReasonDocumentBox, put(kItemPictureBox, 21), nullptr);
    const uint32_t boxKey = uint32_t(boxContent->contentId);
    // A picture the file keeps under key 40.
    auto stored = std::make_shared<PictureContent>(nullptr, 5);
    stored->contentId = 40;
    auto block = [&](std::vector<std::vector<uint8_t>> entries, std::vector<std::pair<int32_t, int32_t>> links) {
        std::vector<uint8_t> b{0x4D, 0x4D, 0x67, 0x4D, 0x68, 0x53};
        auto word = [&](uint32_t w) {
            for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
        };
        word(static_cast<uint32_t>(entries.size()));
        for (auto& e : entries) b.insert(b.end(), e.begin(), e.end());
        word(static_cast<uint32_t>(links.size()));
        for (auto [x, y] : links) {
            word(static_cast<uint32_t>(x));
            word(static_cast<uint32_t>(y));
        }
        return b;
    };
    // A ShSt entry whose name has 257 characters.
    std::vector<uint8_t> longName = entry(kSharedTextCode, 4, storyId, 1);
    longName[4] = 1;
    longName[5] = 1;  // length 257
    longName.insert(longName.begin() + 8, 256, 'n');
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t code;  // 0: read
        size_t items;  // stored afterwards
        const char* why;
    };
    const Case cases[] = {
        {block({entry(kSharedTextCode, 4, storyId, 2)}, {}), 0, 1, "an order word of 4D 4D reads like 49 49"},
        {block({entry(0x12345678, 4, storyId, 1)}, {}), kSharedUnknownCode, 0, "a code no kind reads"},
        {block({longName}, {}), kSharedNamesNothing, 0, "a name longer than an item holds"},
        {block({entry(kSharedTextCode, 4, storyId + 100, 1)}, {}), kSharedNamesNothing, 0, "a story id naming none"},
        {block({entry(kSharedTextCode, 4, storyId, 0)}, {}), kSharedBadCount, 0, "a use count of 0"},
        {block({entry(kSharedTextCode, -1, storyId, 1)}, {}), kSharedBadId, 0, "an id below 0"},
        {block({entry(kSharedTextCode, INT32_MIN, storyId, 1)}, {}), kSharedBadId, 0, "an id of 0x80000000"},
        {block({entry(kSharedTextCode, kMaxSharedItemId + 1, storyId, 1)}, {}), kSharedBadId, 0,
         "an id one beyond the largest"},
        {block({entry(kSharedTextCode, kMaxSharedItemId, storyId, 1)}, {}), 0, 1, "the largest id"},
        {block({entry(kSharedTextCode, 0, storyId, 1)}, {}), 0, 1, "id 0"},
        {block({wordsEntry(kSharedNoContentBoxCode, 4, {3, uint32_t(rule->itemId)}, 1)}, {}), 0, 1, "a box on its member"},
        {block({wordsEntry(kSharedNoContentBoxCode, 4, {3, 99}, 1)}, {}), kSharedNamesNothing, 0, "a member id naming none"},
        {block({wordsEntry(kSharedPictureBoxCode, 4, {3, uint32_t(rule->itemId)}, 1)}, {}), kSharedNamesNothing, 0,
         "a member of another kind"},
        {block({wordsEntry(kSharedPictureCode, 4, {77}, 1)}, {}), kSharedNamesNothing, 0, "a picture key naming none"},
        {block({wordsEntry(kSharedPictureCode, 4, {boxKey}, 1)}, {}), kSharedNamesNothing, 0,
         "a picture key naming a box's content"},
        {block({wordsEntry(kSharedPictureCode, 4, {40}, 1), wordsEntry(kSharedPictureContentCode, 5, {40}, 2)}, {}),
         0, 2, "two items on a stored picture"},
        {block({entry(kSharedTextCode, 4, storyId, 1), entry(kSharedStoryCode, 4, storyId, 1)}, {}),
         kSharedDuplicateId, 1, "an id read twice"},
        {block({entry(kSharedTextCode, 4, storyId, 1)}, {{4, 9}}), kSharedBadLink, 1, "a link to an id not read"},
        {block({entry(kSharedTextCode, 4, storyId, 1), entry(kSharedStoryCode, 5, storyId, 1)}, {{4, 5}}),
         kSharedBadLink, 2, "a link whose first item is no box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SharedContentManager m(nullptr);
        HandleStream in(handleOf(c.bytes), true);
        LayoutSharedSource src = source();
        stored->contentId = 40;
        ASSERT_TRUE(src.addStoredPicture(40, stored));
        EXPECT_FALSE(src.addStoredPicture(40, std::make_shared<PictureContent>(nullptr, 5))) << "a key given twice";
        if (c.code == 0) {
            EXPECT_NO_THROW(readSharedItems(m, in, src));
        } else {
            try {
                readSharedItems(m, in, src);
                ADD_FAILURE() << "read";
            } catch (const FileErrorB& e) {
                EXPECT_EQ(e.code(), c.code);
            }
        }
        EXPECT_EQ(m.items().size(), c.items);
        for (const auto& [item, count] : m.items()) EXPECT_GE(count, 1);
    }
    // A block cut anywhere fails as a read, and what was read stays whole.
    const std::vector<uint8_t> whole = block({entry(kSharedTextCode, 4, storyId, 1)}, {});
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        SharedContentManager m(nullptr);
        HandleStream in(handleOf(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n))), true);
        LayoutSharedSource src = source();
        EXPECT_THROW(readSharedItems(m, in, src), FileErrorB);
        EXPECT_LE(m.items().size(), 1u);
    }
}

TEST_F(SharedBlockTest, ABoxWhoseMemberWentIsLeftOut) {
    ItemObject* member = put(kItemPlain, 20);
    LayoutSharedSource src = source();
    SharedNoContentBoxItem item(&src, member, 2, false, "Rule");
    ASSERT_NE(manager().addItem(&item), nullptr);
    EXPECT_EQ(wordAt(blockOf(manager()), 6), 1u);
    forgetItemId(member);
    EXPECT_EQ(blockOf(manager()).size(), 14u) << "a block that reads back: the box names no item any more";
    registerItemId(member, layout().documentId, 20);
}

// Shared pictures travel with the file: each held content is stored beside the block and
// read into the registry of the layout that reads it, every stored field intact; a box
// that used the picture uses it again, and a content no item names is not kept.
TEST_F(SharedBlockTest, SharedPicturesTravelWithTheFileInBothByteOrders) {
    ScopedProgramResources resources;
    PictureRegistry& registry = *layout().model->pictureRegistry;
    ItemObject* frame = put(kItemPictureBox, 13);
    PictureContent* shown = registry.createContent(kReasonDocumentBox, frame, nullptr);
    shown->offsetDown = 0x10000 * 7;
    shown->pictureAngle = -0x7FFFFFFF;
    ASSERT_TRUE(shown->contentTags.set(fourCC("ABCD"), 2, HandleNewClear(3)) == noErr);
    SharedPictureItem pic(&registry, shown, false, "Leaf");
    SharedContentItem* stored = manager().addItem(&pic);
    ASSERT_NE(stored, nullptr);
    auto* held = static_cast<SharedPictureItem*>(stored)->content;
    ASSERT_TRUE(stored->uses(frame));
    ASSERT_NE(held, shown) << "the item holds a content of its own";
    EXPECT_EQ(registry.reasonCount(*held, kReasonSharedItem), 2) << "the item and the copy the manager keeps";
    LayoutSharedSource src = source();
    SharedPictureBoxItem box(&src, put(kItemPictureBox, 14), 8, false, "Frame");
    box.setContentItem(stored->clone().release());
    ASSERT_NE(manager().addItem(&box), nullptr);
    EXPECT_TRUE(writeSeedIfAsked("shared/fuzz/seeds", "shared_block_fuzz", "picture-box-with-picture",
                                 blockOf(manager())));
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        std::vector<std::pair<int16_t, int32_t>> parts;
        DocumentIndex readIndex = -1;
        ASSERT_NO_THROW(readIndex = writeAndReadLayout('D', order, &parts));
        EXPECT_EQ(parts.size(), 2u) << "the pictures and the block";
        ProjectObject* other = record(readIndex).project;
        PictureRegistry& readRegistry = *record(readIndex).model->pictureRegistry;
        SharedPictureItem* read = nullptr;
        for (const auto& [item, count] : other->projectSharedContent()->items())
            if (item->typeCode() == kSharedPictureCode) read = static_cast<SharedPictureItem*>(item);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(std::string(read->name.view()), "Leaf");
        ASSERT_NE(read->content, nullptr);
        EXPECT_TRUE(sameStoredPictureContent(*held, *read->content));
        EXPECT_EQ(read->content->contentId, held->contentId) << "its key";
        EXPECT_EQ(readRegistry.findContent(held->contentId), read->content);
        EXPECT_EQ(readRegistry.reasonCount(*read->content, kReasonReading), 0) << "the read lets go of it";
        EXPECT_EQ(readRegistry.reasonCount(*read->content, kReasonSharedItem), 1);
        // The box that used the picture uses it again.
        ItemObject* readFrame = itemById(record(readIndex).documentId, 13);
        ASSERT_NE(readFrame, nullptr);
        EXPECT_TRUE(read->uses(readFrame));
        EXPECT_EQ(read->pageItemUsers(), std::vector<ItemObject*>{readFrame});
        // The box's content item names the same stored content.
        for (const auto& [item, count] : other->projectSharedContent()->items())
            if (auto* readBox = dynamic_cast<SharedPictureBoxItem*>(item)) {
                ASSERT_EQ(readBox->contentItem(), read);
            }
        EXPECT_EQ(readRegistry.contents().size(), registry.contents().size()) << "no content left behind";
        projectRegistry->closeProject(other);
    }
}

// The parts of the stored pictures and of the items' attribute marks are not trusted: a
// count beyond what the part holds, a part cut short, a key, item or set named twice, an
// item id naming none, text marks on an item without text are refused, in both byte
// orders, and what the read took into the new layout's registry and manager goes again.
TEST_F(SharedBlockTest, TheStoredPicturesAndMarksPartsAreNotTrusted) {
    ScopedProgramResources resources;
    PictureRegistry& registry = *layout().model->pictureRegistry;
    ItemObject* frame = put(kItemPictureBox, 13);
    const int32_t rule = put(kItemPlain, 14)->itemId;
    PictureContent* shown = registry.createContent(kReasonDocumentBox, frame, nullptr);
    auto picture = [&](DocumentCodec& codec, uint32_t key) {
        HandleGuard stored(storedPictureContent(*shown, int32_t(key), codec.byteOrder()));
        codec.write(key);
        codec.writeWholeHandle(stored.h);
    };
    // Marks of one item: its own sets and its text's, each with flag 1.
    auto marks = [](DocumentCodec& codec, int32_t item, std::vector<uint32_t> own, std::vector<uint32_t> text) {
        codec.write(item);
        for (const std::vector<uint32_t>* sets : {&own, &text}) {
            codec.write(static_cast<uint32_t>(sets->size()));
            for (uint32_t set : *sets) codec.write(set).write(uint8_t(1));
        }
    };
    using Writer = std::function<void(DocumentCodec&)>;
    struct Case {
        int16_t key;
        Writer write;
        bool reads;
        const char* why;
    };
    const Case cases[] = {
        {kSharedPicturesPart, [&](DocumentCodec& c) { c.write(uint32_t(1)); picture(c, 40); }, true, "one picture"},
        {kSharedPicturesPart, [&](DocumentCodec& c) { c.write(uint32_t(2)); picture(c, 40); }, false,
         "a count beyond the part"},
        {kSharedPicturesPart, [&](DocumentCodec& c) { c.write(uint32_t(0xFFFFFFFF)); picture(c, 40); }, false,
         "the largest count"},
        {kSharedPicturesPart, [&](DocumentCodec& c) { c.write(uint32_t(1)).write(uint32_t(40)); }, false,
         "a picture cut off after its key"},
        {kSharedPicturesPart, [&](DocumentCodec& c) { c.write(uint32_t(2)); picture(c, 40); picture(c, 40); }, false,
         "a key given twice"},
        {kItemAttributeMarksKey, [&](DocumentCodec& c) { c.write(uint32_t(1)); marks(c, rule, {5}, {}); }, true,
         "a mark of an item"},
        {kItemAttributeMarksKey, [&](DocumentCodec& c) { c.write(uint32_t(1)); marks(c, 99, {5}, {}); }, false,
         "an item id naming none"},
        {kItemAttributeMarksKey, [&](DocumentCodec& c) { c.write(uint32_t(2)); marks(c, rule, {5}, {}); marks(c, rule, {6}, {}); },
         false, "an item named twice"},
        {kItemAttributeMarksKey, [&](DocumentCodec& c) { c.write(uint32_t(1)); marks(c, rule, {5, 5}, {}); }, false,
         "a set marked twice"},
        {kItemAttributeMarksKey, [&](DocumentCodec& c) { c.write(uint32_t(1)); marks(c, rule, {}, {5}); }, false,
         "text marks on an item without text"},
        {kItemAttributeMarksKey, [&](DocumentCodec& c) { c.write(uint32_t(0xFFFFFFFF)); marks(c, rule, {5}, {}); }, false,
         "the largest item count"},
        {kItemAttributeMarksKey, [&](DocumentCodec& c) { c.write(uint32_t(1)).write(rule).write(uint32_t(0x7FFFFFFF)); },
         false, "a mark count beyond the part"},
    };
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(order == kLittleEndianOrder ? "II: " : "MM: ") + c.why);
            HandleGuard image(HandleNew(0));
            {
                BlockDocumentFile file(nullptr, image.h, order != kLittleEndianOrder, newFormatHandler('D'), 2, order);
                DocumentCodec codec(&file, project_, &layout(), 'D', 0, false);
                DocumentWriteOptions options;
                writeSharedContentParts(codec, *project_, options.extraParts);
                const int32_t part = newSelectedPart(codec);
                c.write(codec);
                DocumentCodec::checkWrite(file.closePart(part));
                options.extraParts.push_back({c.key, part});
                writeLayoutFile(layout(), file, 'D', options);
            }
            ProjectObject* other = newProject("Read");
            const DocumentIndex readIndex = addLayout(other, "Beds");
            BlockDocumentFile file(nullptr, image.h, order != kLittleEndianOrder, newFormatHandler('D'), 2, order);
            if (c.reads) {
                EXPECT_NO_THROW(readLayoutFile(record(readIndex), file, 'D'));
                if (c.key == kItemAttributeMarksKey) {
                    ItemObject* read = itemById(record(readIndex).documentId, rule);
                    ASSERT_NE(read, nullptr);
                    EXPECT_EQ(read->attributeMarks, (std::map<uint32_t, uint8_t>{{5, 1}}));
                }
            } else {
                EXPECT_THROW(readLayoutFile(record(readIndex), file, 'D'), FileError);
                EXPECT_TRUE(other->projectSharedContent()->items().empty());
                // No stored picture stays counted: only the boxes' contents remain.
                for (PictureContent* content : record(readIndex).model->pictureRegistry->contents())
                    EXPECT_EQ(record(readIndex).model->pictureRegistry->reasonCount(*content, kReasonReading), 0);
            }
            projectRegistry->closeProject(other);
        }
}

// The block travels in the layout file of the project's first layout, in both byte orders.
TEST_F(SharedBlockTest, EveryKindSurvivesTheLayoutFileInBothByteOrders) {
    ScopedProgramResources resources;
    fillEveryKind();
    const std::string before = describeAll(manager());
    ASSERT_EQ(manager().items().size(), 8u);
    EXPECT_TRUE(writeSeedIfAsked("shared/fuzz/seeds", "shared_block_fuzz", "every-kind", blockOf(manager())));
    // The text-only form: the ShSt item alone, counted once.
    std::string textOnly;
    for (const auto& [item, count] : manager().items())
        if (item->typeCode() == kSharedTextCode) {
            SharedContentManager one(nullptr);
            std::unique_ptr<SharedContentItem> copy = item->clone();
            copy->id = item->id;
            one.enterReadItem(std::move(copy), 1);
            textOnly = describeAll(one);
            one.clear();
        }
    for (auto [letter, order] : {std::pair{uint8_t('D'), kLittleEndianOrder}, std::pair{uint8_t('D'), kBigEndianOrder},
                                 std::pair{uint8_t('C'), kLittleEndianOrder}, std::pair{uint8_t('C'), kBigEndianOrder}}) {
        SCOPED_TRACE(std::string(1, char(letter)) + (order == kLittleEndianOrder ? " II" : " MM"));
        DocumentIndex readIndex = -1;
        ASSERT_NO_THROW(readIndex = writeAndReadLayout(letter, order));
        ProjectObject* other = record(readIndex).project;
        // Member items are found by their ids in the layout read.
        std::string after = describeAll(*other->projectSharedContent());
        if (letter == 'C') {
            // The text-only form names no ids: the one item read takes the first.
            EXPECT_EQ(after.substr(after.find(' ')), textOnly.substr(textOnly.find(' ')));
            projectRegistry->closeProject(other);
            continue;
        }
        EXPECT_EQ(after, before);
        EXPECT_EQ(other->projectSharedContent()->items().size(), 8u);
        for (const auto& [item, count] : other->projectSharedContent()->items()) {
            if (auto* box = dynamic_cast<SharedBoxItem*>(item)) {
                EXPECT_EQ(box->memberItem()->itemDocumentId(), record(readIndex).documentId);
            }
        }
        projectRegistry->closeProject(other);
    }
}

// A whole project file: the job writes part 101 and the open reads it back; a 'C' file
// keeps the ShSt items alone.
TEST_F(SharedBlockTest, AProjectFileKeepsItsSharedItems) {
    ScopedProgramResources resources;
    ItemObject* box = textBox(10, u"Sow in spring.");
    ItemObject* other = textBox(11, u"Reap in autumn.");
    SharedTextItem text(&tables(), shown(box)->ref(), false, "Seeds");
    ASSERT_NE(manager().addItem(&text), nullptr);
    SharedStoryItem story(&tables(), shown(other)->ref(), false, "Harvest");
    ASSERT_NE(manager().addItem(&story), nullptr);
    manager().addItem(&text);
    // Project files are written little-endian (the layout-file test above takes both orders).
    for (uint8_t letter : {uint8_t('C'), uint8_t('D')}) {
        SCOPED_TRACE(std::string(1, char(letter)));
        ProjectObject* opened = openImage(projectFileImage(letter));
        ASSERT_NE(opened, nullptr);
        std::map<std::string, std::u16string> read;
        for (const auto& [item, count] : opened->projectSharedContent()->items())
            read[std::string(item->name.view())] = textOf(static_cast<SharedTextItem*>(item)->story()) + u" " +
                                                  std::u16string(1, char16_t(u'0' + item->typeCode() % 16)) + u" " +
                                                  std::u16string(1, char16_t(u'0' + count));
        // The text-only form keeps the ShSt items, each counted once as it is added again.
        std::map<std::string, std::u16string> want{
            {"Seeds", std::u16string(u"Sow in spring. ") + char16_t(u'0' + kSharedTextCode % 16) +
                          (letter == 'D' ? u" 2" : u" 1")}};
        if (letter == 'D') want["Harvest"] = std::u16string(u"Reap in autumn. ") + char16_t(u'0' + kSharedStoryCode % 16) + u" 1";
        EXPECT_EQ(read, want);
        projectRegistry->closeProject(opened);
    }
}

}  // namespace

namespace {

// The block is read with the first layout, which holds the member items it names: a box
// whose member lies in another layout is left out, and the file still opens.
TEST_F(SharedBlockTest, ABoxOfAnotherLayoutIsLeftOutAndTheFileOpens) {
    ScopedProgramResources resources;
    SharedNoContentBoxItem* kept = nullptr;
    {
        LayoutSharedSource src = source();
        SharedNoContentBoxItem rule(&src, put(kItemPlain, 20), 3, false, "Rule");
        kept = static_cast<SharedNoContentBoxItem*>(manager().addItem(&rule));
    }
    ASSERT_NE(kept, nullptr);
    const DocumentIndex second = addLayout(project_, "Paths");
    giveSpreads(record(second), {}, {1});
    ItemObject* far = putIn(record(second), kItemPlain, 20);
    {
        LayoutSharedSource src(record(second));
        SharedNoContentBoxItem edge(&src, far, 4, false, "Edge");
        ASSERT_NE(manager().addItem(&edge), nullptr);
    }
    ASSERT_EQ(manager().items().size(), 2u);
    ProjectObject* opened = openImage(projectFileImage('D'));
    ASSERT_NE(opened, nullptr);
    const auto& read = opened->projectSharedContent()->items();
    ASSERT_EQ(read.size(), 1u);
    auto* box = dynamic_cast<SharedNoContentBoxItem*>(read.begin()->first);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(std::string(box->name.view()), "Rule");
    EXPECT_EQ(box->attributeSet, 3);
    ASSERT_NE(box->memberItem(), nullptr);
    EXPECT_EQ(box->memberItem()->itemId, 20);
    EXPECT_EQ(box->memberItem()->itemDocumentId(), opened->firstLayoutOfProject()->documentId);
    projectRegistry->closeProject(opened);
}

}  // namespace

namespace {

// A box's page items carry its set as an attribute mark, which the layout file keeps: the
// box read back has every user it had, in both byte orders, and the marks of every item
// and text are those written.
TEST_F(SharedBlockTest, ABoxKeepsItsUsersThroughTheLayoutFileInBothByteOrders) {
    ScopedProgramResources resources;
    SharedBoxItem* box = addPlainBox(put(kItemPlain, 20), 0x7FFFFFFE, "Rule");
    ASSERT_NE(box, nullptr);
    for (int32_t id : {30, 31}) ASSERT_EQ(box->shareWith(put(kItemPlain, id)), 0);
    ItemObject* other = put(kItemPlain, 32);
    other->attributeMarks[5] = 0;
    other->attributeMarks[0xFFFFFFFF] = 1;
    auto* text = static_cast<TextBoxItem*>(textBox(33, u"Marked"));
    text->textAttributeMarks[9] = 1;
    text->textAttributeMarks[0] = 0;
    ASSERT_EQ(box->users().size(), 2u);
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        DocumentIndex readIndex = -1;
        ASSERT_NO_THROW(readIndex = writeAndReadLayout('D', order));
        ProjectObject* readProject = record(readIndex).project;
        const std::vector<std::string> differences = layoutDifferences(layout(), record(readIndex));
        for (const std::string& line : differences) EXPECT_EQ(line.find("attribute marks"), std::string::npos) << line;
        const int32_t readId = record(readIndex).documentId;
        EXPECT_EQ(itemById(readId, 32)->attributeMarks, other->attributeMarks);
        EXPECT_EQ(static_cast<TextBoxItem*>(itemById(readId, 33))->textAttributeMarks, text->textAttributeMarks);
        ASSERT_EQ(readProject->projectSharedContent()->items().size(), 1u);
        auto* read = dynamic_cast<SharedBoxItem*>(readProject->projectSharedContent()->items().begin()->first);
        ASSERT_NE(read, nullptr);
        std::vector<int32_t> users;
        for (ItemObject* user : read->users()) users.push_back(user->itemId);
        std::sort(users.begin(), users.end());
        EXPECT_EQ(users, (std::vector<int32_t>{30, 31}));
        EXPECT_TRUE(read->uses(itemById(readId, 20))) << "its member item";
        EXPECT_FALSE(read->uses(itemById(readId, 32)));
        projectRegistry->closeProject(readProject);
    }
}

}  // namespace

namespace {

// The whole project file: the job writes the pictures beside the block and the layout's
// marks, and the open reads them back.
TEST_F(SharedBlockTest, AProjectFileKeepsItsSharedPicturesAndBoxUsers) {
    ScopedProgramResources resources;
    PictureRegistry& registry = *layout().model->pictureRegistry;
    ItemObject* frame = put(kItemPictureBox, 13);
    PictureContent* shown = registry.createContent(kReasonDocumentBox, frame, nullptr);
    shown->scaleAcross = 0x20000;
    SharedPictureContentItem pic(&registry, shown, false, "Leaf");
    const PictureContent* held = static_cast<SharedPictureItem*>(manager().addItem(&pic))->content;
    SharedBoxItem* box = addPlainBox(put(kItemPlain, 20), 4, "Rule");
    ASSERT_EQ(box->shareWith(put(kItemPlain, 30)), 0);
    ProjectObject* opened = savedAsSeedAndOpened("D-II-shared-picture-and-box-project1");
    ASSERT_NE(opened, nullptr);
    std::map<std::string, SharedContentItem*> read;
    for (const auto& [item, count] : opened->projectSharedContent()->items()) read[std::string(item->name.view())] = item;
    ASSERT_EQ(read.size(), 2u);
    auto* readPicture = dynamic_cast<SharedPictureContentItem*>(read["Leaf"]);
    ASSERT_NE(readPicture, nullptr);
    EXPECT_TRUE(sameStoredPictureContent(*held, *readPicture->content));
    auto* readBox = dynamic_cast<SharedBoxItem*>(read["Rule"]);
    ASSERT_NE(readBox, nullptr);
    ASSERT_EQ(readBox->users().size(), 1u);
    EXPECT_EQ(readBox->users().front()->itemId, 30);
    projectRegistry->closeProject(opened);
}


// Boxes of each kind shared as the share dialog shares them, in the whole project file:
// the open finds every box with its hidden member item (and a text box member's text),
// its page item and its content item.
TEST_F(SharedBlockTest, AProjectFileKeepsBoxesOfEachKindWithTheirHiddenMembers) {
    ScopedProgramResources resources;
    PictureRegistry& registry = *layout().model->pictureRegistry;
    ItemObject* plain = put(kItemPlain, 20);
    ItemObject* frame = put(kItemPictureBox, 21);
    registry.createContent(kReasonDocumentBox, frame, nullptr);
    ItemObject* label = textBox(22, u"Opening hours");
    const struct {
        ItemObject* page;
        int32_t kind;
        uint32_t subkind;
        const char* name;
    } shares[] = {{plain, kSharedNoContentBoxKind, 0, "Rule"},
                  {frame, kSharedPictureBoxKind, 1, "Frame"},
                  {label, kSharedTextBoxKind, 2, "Label"}};
    for (const auto& c : shares) {
        SharedItemDescription d;
        d.kind = c.kind;
        d.object = ObjectRefOf(c.page);
        d.subkind = c.subkind;
        const String name(c.name);
        ASSERT_EQ(shareItem(&manager(), d, &name, false, nullptr), 0) << c.name;
    }
    ProjectObject* opened = savedAsSeedAndOpened("D-II-shared-boxes-project1");
    ASSERT_NE(opened, nullptr);
    std::map<std::string, SharedBoxItem*> read;
    for (const auto& [item, count] : opened->projectSharedContent()->items())
        if (auto* box = dynamic_cast<SharedBoxItem*>(item)) read[std::string(item->name.view())] = box;
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(opened->projectSharedContent()->items().size(), 5u) << "with the picture and the story items";
    for (const auto& c : shares) {
        SCOPED_TRACE(c.name);
        SharedBoxItem* box = read[c.name];
        ASSERT_NE(box, nullptr);
        ItemObject* member = box->memberItem();
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->spreadLink, nullptr);
        EXPECT_EQ(member->kind, c.page->kind);
        ASSERT_EQ(box->users().size(), 1u);
        EXPECT_EQ(box->users().front()->itemId, c.page->itemId);
        EXPECT_EQ(box->memberFlag, 1);
        EXPECT_EQ(box->contentItem() != nullptr, c.subkind != 0);
        if (c.kind == kSharedTextBoxKind) {
            EXPECT_EQ(textOf(shown(member)), u"Opening hours");
        }
    }
    projectRegistry->closeProject(opened);
}

}  // namespace
