#include "document/document_file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cmath>
#include <functional>
#include <memory>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "document/layout_type_settings.h"
#include "document/tests/filled_layout.h"
#include "document/tests/layout_file_round_trip.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/project_test_support.h"
#include "document/tests/scoped_test_document.h"
#include "document/tests/story_fixtures.h"
#include "fileformat/block_document_file.h"
#include "fileformat/file_error.h"
#include "fileformat/handle_guard.h"
#include "fileformat/tests/big_endian_container.h"
#include "fileformat/tests/program_resources.h"
#include "items/group_item.h"
#include "document/tag_container.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/item_fields.h"
#include "items/item_geometry.h"
#include "items/item_hit_testing.h"
#include "items/item_kinds.h"
#include "items/item_list.h"
#include "items/item_list_queries.h"
#include "items/item_teardown.h"
#include "items/item_module_hooks.h"
#include "items/item_part_stream.h"
#include "items/item_reference.h"
#include "items/output_names.h"
#include "items/ole_object_record.h"
#include "items/picture_box_item.h"
#include "toolbox/render_canvas.h"
#include "document/layout_view.h"
#include "items/render_devices.h"
#include "toolbox/compound_file.h"
#include "toolbox/tests/ole1_bytes.h"
#include "items/text_box_item.h"
#include "attributes/attribute.h"
#include "attributes/attribute_dispatcher.h"
#include "attributes/attribute_value.h"
#include "attributes/document_id_table.h"
#include "colour/colour_objects.h"
#include "resources/colour_list_exchange.h"
#include "resources/resource_tables.h"
#include "text/stories/story.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer.h"
#include "text/editing/text_box_chains.h"
#include "text/text_attribute_tables.h"
#include "toolbox/object_refs.h"
#include "document/document_operations.h"
#include "items/picture_content.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/picture_registry.h"
#include "pictures/picture_save_registries.h"
#include "pictures/stored_picture_contents.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"
#include "undo/undo_stack.h"
#include "undo/undo_commands.h"
#include "items/item_paste.h"
#include "items/selection_group.h"
#include "items/current_item.h"
#include "items/item_delete.h"
#include "text/tests/undo_document_scope.h"
#include "document/document_model.h"
#include "modules/hook_bus.h"
#include "document/collect/item_module_data_conversion.h"
#include "document/open/layout_parts.h"
#include "modules/app_preferences.h"
#include "output/font_options.h"
#include "output/print_settings.h"
#include "pictures/frames/frame_style_table.h"
#include "toolbox/fuzz/seed_files.h"

namespace {

// Turns a layout image written in 'MM' order (its parts converted by the writer, the
// container's words in host order) into a true big-endian container; the places of its
// stored handles are found by reading it once.
OSErr convertLayoutImage(Handle image, uint8_t letter) {
    std::vector<StoredHandlePlace> places;
    {
        ScopedTestDocument first;
        HandleLoggingFile file(nullptr, image, true, newFormatHandler(letter), 2, kBigEndianOrder);
        readLayoutFile(first.record(), file, letter);
        places = file.places;
    }
    return convertContainerToBigEndian(image, places, static_cast<char>(letter));
}

// Writes a layout into a new file image of the given order and reads it into another
// document; answers what differs. In a big-endian image the parts are converted and the
// container's own words stay in its native order, unless the image is then turned into
// a true big-endian container (the places of its handles found by a first read).
// Fills `wrote`, writes it and reads it into `read`; the answer says what went wrong on
// the way (none: nothing).
std::vector<std::string> writeAndRead(ScopedTestDocument& wrote, ScopedTestDocument& read, uint8_t letter,
                                      ByteOrderWord order, bool bigEndianContainer,
                                      void (*adjust)(DocumentRecord&) = nullptr) {
    fillLayout(wrote.record());
    if (adjust) adjust(wrote.record());
    wrote.record().versionLetter = letter;
    Handle image = HandleNew(0);
    {
        BlockDocumentFile file(nullptr, image, order != kLittleEndianOrder, newFormatHandler(letter), 2, order);
        writeLayoutFile(wrote.record(), file, letter);
    }
    if (bigEndianContainer && convertLayoutImage(image, letter) != noErr) {
        HandleDispose(image);
        return {"the container could not be converted"};
    }
    // What the layout held before goes: a spread with an item of its own.
    giveSpreads(read.record(), {}, {1});
    make(*spreadRecordAt(read.record(), 1), kItemPlain, 40, 5);
    bool swapped = false;
    {
        const bool noSwap = order != kLittleEndianOrder && !bigEndianContainer;
        BlockDocumentFile file(nullptr, image, noSwap, newFormatHandler(letter), 2, order);
        swapped = file.stream().swaps();
        readLayoutFile(read.record(), file, letter);
    }
    HandleDispose(image);
    if (bigEndianContainer && !swapped) return {"the container was not read swapped"};
    return {};
}

std::vector<std::string> roundTrip(uint8_t letter, ByteOrderWord order, bool bigEndianContainer = false) {
    ScopedTestDocument wrote, read;
    std::vector<std::string> differences = writeAndRead(wrote, read, letter, order, bigEndianContainer);
    if (!differences.empty()) return differences;
    differences = layoutDifferences(wrote.record(), read.record());
    // The font download options read back as the document's own, for both kinds.
    for (FourCharCode kind : {kPrintKindCode, kEpsKindCode}) {
        FontOptions stored(kind), back(kind);
        back.includeAll = 7, back.secondFlag = 7;
        stored = back;
        stored.loadFromDocument(&wrote.record());
        back.loadFromDocument(&read.record());
        if (!(stored == back) || back.includeAll != 0) differences.push_back("the font download options differ");
    }
    auto fonts = [](const DocumentRecord& layout, int which) -> Handle {
        TextAttributeTables* tables = layout.model ? layout.model->textAttributeTables : nullptr;
        return !tables ? Handle() : which == 1 ? tables->fontList1() : tables->fontList2();
    };
    for (int which : {1, 2})
        if (!fonts(wrote.record(), which) || !sameHandleBytes(fonts(wrote.record(), which), fonts(read.record(), which)))
            differences.push_back("font handle " + std::to_string(which) + " differs");
    // The read layout is a working one: its items are found by id and its pages by number.
    if (spreadRecordAt(read.record(), 3)->firstPageNumber != 2) differences.push_back("page numbers not set");
    if (itemById(read.id(), 8) == nullptr) differences.push_back("items not registered");
    // The handler sets read are at work on the read items: a colour given to the first
    // box reaches the last one through the record-field set, a gutter through the
    // text-box-field set. 'C' files keep no sets: the last box keeps its own.
    auto* first = asTextBox(itemById(read.id(), 5));
    auto* last = asTextBox(itemById(read.id(), 9));
    if (!first || !last) {
        differences.push_back("the first or last box is missing");
        return differences;
    }
    const int16_t colour = 5;
    const Fixed gutter = 0x40000;
    first->setItemField3(&colour, nullptr);
    first->setTextBoxGutter(&gutter, nullptr);
    const bool linked = letter >= 'D';
    if (last->backgroundColour != (linked ? 7 : 27)) differences.push_back("the linked colour went wrong");
    if (last->gutterWidth != (linked ? 0x48000 : 0)) differences.push_back("the linked gutter went wrong");
    if (!linked) return differences;
    // The members carry the marks of their sets: the last box is unlinked as an item
    // that was linked in this session, and keeps its colour from then on.
    AttributeDispatcher& records = *read.record().model->dispatcher1;
    AttributeDispatcher& boxes = *read.record().model->dispatcher2;
    if (records.handlerSets.size() != 1 || boxes.handlerSets.size() != 1) {
        differences.push_back("the sets read are not one of each group");
        return differences;
    }
    const uint32_t set = records.handlerSets.begin()->first, textSet = boxes.handlerSets.begin()->first;
    if (handlerSetMark(SetFamily::record, first, set) != 1 || handlerSetMark(SetFamily::textBox, last, textSet) != 0)
        differences.push_back("a member lacks the mark of its set and side");
    unlinkItemFromHandlerSet(SetFamily::record, set, last);
    const int16_t later = 9;
    first->setItemField3(&later, nullptr);
    if (last->backgroundColour != 7) differences.push_back("the unlinked box still follows");
    return differences;
}

TEST(DocumentFileIo, ALayoutReadsBackEqualInEveryFormatAndByteOrder) {
    ScopedProgramResources resources;
    struct Container {
        ByteOrderWord order;
        bool bigEndianWords;
        const char* name;
    };
    const Container containers[] = {{kLittleEndianOrder, false, " II"},
                                    {kBigEndianOrder, false, " MM parts in host-order words"},
                                    {kBigEndianOrder, true, " MM container"}};
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}})
        for (const Container& c : containers) {
            SCOPED_TRACE(::testing::Message() << letter << c.name);
            std::vector<std::string> differences;
            try {
                differences = roundTrip(letter, c.order, c.bigEndianWords);
            } catch (const FileError& e) {
                FAIL() << e.source() << " line " << e.line() << " code " << e.code();
            }
            for (const std::string& d : differences) ADD_FAILURE() << d;
        }
}

// The item of the id on the layout's spreads, or null.
ItemObject* itemIn(const DocumentRecord& layout, int32_t id) {
    for (int32_t s = 1; SpreadRecord* spread = spreadRecordAt(layout, s); ++s)
        for (ItemObject* item : spreadItemsInOrder(*spread))
            if (item->itemId == id) return item;
    return nullptr;
}

// A picture box's content comes back through a saved file of either format, in both
// byte orders and containers, under the largest id, every field of its record compared.
TEST(DocumentFileIo, APictureContentComesBackThroughTheFile) {
    ScopedProgramResources resources;
    auto giveContent = [](DocumentRecord& layout) {
        auto c = std::make_unique<PictureContent>(nullptr, 0);
        c->contentId = 0x7FFFFFFF;
        c->fileRecordBlock = 0x7FFFFFFE;
        c->dataBlock = 0x01020304;
        c->colourSub = {-32768, 0x7FFF, 0x7FFFFFFF};
        c->pictureOpacity = 0x8000;
        c->backgroundColour = {0, int32_t(0x80000000u), 0x7FFF, -1};
        c->pictureOption = 0xFF;
        c->maskIndex = -1;
        c->maskOrigin[0] = 0x7FFFFFFF;
        c->maskOrigin[1] = int32_t(0x80000000u);
        c->pictureAngle = int32_t(0xFFA60000u);
        c->pictureSkew = 0x2D0000;
        c->offsetAcross = -0x10000;
        c->offsetDown = 0x12345678;
        c->scaleAcross = 0;
        c->scaleDown = 0x7FFFFFFF;
        c->sizeFactorAcross = 0x20000;
        c->sizeFactorDown = 1;
        c->dataFormat = 0xFF;
        c->colourKind = 0xFF;
        // The picture's data bytes, a zero and a byte of every bit among them.
        const std::string bytes("ROSES\0\xFF\x80", 8);
        ASSERT_EQ(HandleNewInto(&c->data, int32_t(bytes.size())), noErr);
        std::memcpy(*c->data, bytes.data(), bytes.size());
        // Its tags: the two colour definitions (one empty) and a module's tag.
        auto tag = [&](FourCharCode code, int16_t index, const std::string& bytes) {
            Handle h = HandleNewClear(int32_t(bytes.size()));
            std::memcpy(*h, bytes.data(), bytes.size());
            ASSERT_EQ(c->contentTags.set(code, index, h), noErr);
        };
        tag(0x4A464344, 0, std::string("\x03\x01\x02\xFF", 4));
        tag(0x4A424344, 0, std::string(1, '\0'));
        tag(0x41424344, 0x7FFF, "module bytes");
        setPictureContent(itemIn(layout, 4), std::move(c), true);
    };
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}})
        for (int container = 0; container < 3; ++container) {
            SCOPED_TRACE(::testing::Message() << letter << " container " << container);
            ScopedTestDocument wrote, read;
            const ByteOrderWord order = container == 0 ? kLittleEndianOrder : kBigEndianOrder;
            std::vector<std::string> differences = writeAndRead(wrote, read, letter, order, container == 2, giveContent);
            if (differences.empty()) differences = layoutDifferences(wrote.record(), read.record());
            for (const std::string& d : differences) ADD_FAILURE() << d;
            const PictureContent* back = pictureContentOf(itemIn(read.record(), 4));
            ASSERT_NE(back, nullptr) << "a 'C' file keeps the content too";
            const PictureContent& want = *pictureContentOf(itemIn(wrote.record(), 4));
            HandleGuard a(storeParameters(want, 68)), b(storeParameters(*back, 68));
            EXPECT_TRUE(sameHandleBytes(a.h, b.h));
            EXPECT_EQ(back->contentId, 0x7FFFFFFF);
            // It is the read model's content under its stored id, shown by its box.
            PictureRegistry* registry = documentPictureRegistry(read.record());
            ASSERT_NE(registry, nullptr);
            EXPECT_EQ(registry->findContent(0x7FFFFFFF), back);
            EXPECT_EQ(registry->reasonCount(*back, kReasonDocumentBox), 1);
            EXPECT_TRUE(registry->isBoxRegistered(itemIn(read.record(), 4)));
            EXPECT_EQ(back->maskOrigin[1], int32_t(0x80000000u));
            EXPECT_EQ(back->colourKind, 0xFF);
            ASSERT_TRUE(back->data) << "the picture's data come back";
            EXPECT_TRUE(sameHandleBytes(back->data, want.data));
            EXPECT_EQ(back->dataSize, 8);
            ASSERT_EQ(back->contentTags.entries().size(), want.contentTags.entries().size());
            for (const auto& [key, h] : want.contentTags.entries()) {
                Handle got = back->contentTags.get(key.first, key.second);
                ASSERT_NE(got, nullptr) << key.first;
                EXPECT_TRUE(sameHandleBytes(got, h)) << key.first;
            }
        }
}

// A 'C' file that an older writer made of a layout whose box held a content (which that
// writer left out) reads as it did then: the box without a content, every other field
// as written, in both byte orders.
TEST(DocumentFileIo, AnOlderWritersCFileReadsAsBefore) {
    ScopedProgramResources resources;
    for (const char* order : {"II", "MM"}) {
        SCOPED_TRACE(order);
        std::ifstream in(std::string(GALLEY_DOCUMENT_TEST_DATA) + "/older-writer-c-picture-box-" + order,
                         std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GT(bytes.size(), 1000u);
        HandleGuard image(HandleNew(int32_t(bytes.size())));
        std::memcpy(*image.h, bytes.data(), bytes.size());
        ScopedTestDocument wrote, read;
        fillLayout(wrote.record());
        wrote.record().versionLetter = 'C';
        const ByteOrderWord word = order[0] == 'I' ? kLittleEndianOrder : kBigEndianOrder;
        {
            // What a save does to the layout it writes, done to the layout compared.
            HandleGuard scratch(HandleNew(0));
            BlockDocumentFile file(nullptr, scratch.h, word != kLittleEndianOrder, newFormatHandler('C'), 2, word);
            writeLayoutFile(wrote.record(), file, 'C');
        }
        giveSpreads(read.record(), {}, {1});
        try {
            BlockDocumentFile file(nullptr, image.h, word != kLittleEndianOrder, newFormatHandler('C'), 2, word);
            readLayoutFile(read.record(), file, 'C');
        } catch (const FileError& e) {
            FAIL() << e.source() << " line " << e.line() << " code " << e.code();
        }
        EXPECT_EQ(pictureContentOf(itemIn(read.record(), 4)), nullptr);
        for (const std::string& d : layoutDifferences(wrote.record(), read.record())) ADD_FAILURE() << d;
    }
}

// Picture boxes of both formats and byte orders find again the file record and the
// data entry their contents name, and two contents stored under one id come back under
// ids of their own: the record, its path and its uses, the entry and its references.
TEST(DocumentFileIo, PictureBoxesFindTheirFileRecordsAndEntriesInEitherFormat) {
    ScopedProgramResources resources;
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(::testing::Message() << letter << (order == kBigEndianOrder ? " MM" : " II"));
            ScopedTestDocument wrote, read;
            giveSpreads(wrote.record(), {}, {1});
            SpreadRecord& spread = *spreadRecordAt(wrote.record(), 1);
            ItemObject* boxes[2] = {make(spread, kItemPictureBox, 11, 1), make(spread, kItemPictureBox, 12, 1)};
            PictureRegistry& pictures = *documentPictureRegistry(wrote.record());
            PictureContent* first = pictures.createContent(kReasonDocumentBox, boxes[0], nullptr);
            PictureFileRecord* file = first->fileRecord();
            ASSERT_NE(file, nullptr);
            file->fileType = kTiffFileType;
            file->setPath("/pictures/roses.tif");
            file->modificationTime = 0xFFFFFFFE;
            const uint32_t entry = pictures.entryMap().addEntry(4, nullptr);
            first->useDataEntry(int32_t(entry));
            first->scaleAcross = 0x7FFFFFFF;
            first->offsetDown = int32_t(0x80000000u);
            // The second shares the file and entry, under the first one's id.
            PictureContent* second = pictures.createContent(kReasonDocumentBox, boxes[1], file);
            second->useDataEntry(int32_t(entry));
            const int32_t ownId = std::exchange(second->contentId, first->contentId);
            second->pictureAngle = 0x2D0000;

            wrote.record().versionLetter = letter;
            HandleGuard image(HandleNew(0));
            {
                BlockDocumentFile out(nullptr, image.h, order != kLittleEndianOrder, newFormatHandler(letter), 2, order);
                writeLayoutFile(wrote.record(), out, letter);
            }
            {
                BlockDocumentFile in(nullptr, image.h, order != kLittleEndianOrder, newFormatHandler(letter), 2, order);
                readLayoutFile(read.record(), in, letter);
            }
            second->contentId = ownId;
            PictureRegistry& back = *documentPictureRegistry(read.record());
            const PictureContent* got[2] = {pictureContentOf(itemById(read.id(), 11)),
                                            pictureContentOf(itemById(read.id(), 12))};
            ASSERT_NE(got[0], nullptr);
            ASSERT_NE(got[1], nullptr);
            EXPECT_NE(got[0]->contentId, got[1]->contentId);
            for (int i = 0; i < 2; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(back.findContent(got[i]->contentId), got[i]);
                const PictureFileRecord* readFile = got[i]->fileRecord();
                ASSERT_NE(readFile, nullptr) << "the content finds its file record";
                EXPECT_EQ(readFile->id, file->id);
                EXPECT_STREQ(readFile->path, "/pictures/roses.tif");
                EXPECT_EQ(readFile->modificationTime, 0xFFFFFFFEu);
                EXPECT_EQ(got[i]->entryNumber, int32_t(entry));
            }
            EXPECT_EQ(got[0]->fileRecord(), got[1]->fileRecord());
            // The stored counts, which count these contents already, are taken as written.
            EXPECT_EQ(back.fileTable().useCount(got[0]->fileRecord()), pictures.fileTable().useCount(file));
            EXPECT_EQ(back.entryMap().entryRefCount(entry), pictures.entryMap().entryRefCount(entry));
            EXPECT_EQ(got[0]->scaleAcross, 0x7FFFFFFF);
            EXPECT_EQ(got[0]->offsetDown, int32_t(0x80000000u));
            EXPECT_EQ(got[1]->pictureAngle, 0x2D0000);
            for (const std::string& d : layoutDifferences(wrote.record(), read.record())) ADD_FAILURE() << d;
        }
}

namespace {

// A module's answers to the offers of an older-format save: it takes the contents of
// the ids listed, names one more by id, and converts the copies it is sent (their
// across scale doubled); with askAgainOnce, the first copy is asked for again once.
struct ConversionModule {
    std::set<int32_t> takes;
    int32_t alsoNames = -1;
    bool askAgainOnce = false;
    std::vector<int32_t> offered;
    // What each copy sent was, as it was then: its id and the content it was made from.
    struct Converted {
        int32_t copyId;
        PictureContent* source;
        bool copyIsSource;
    };
    std::vector<Converted> converted;
};
ConversionModule* conversionModule = nullptr;

int32_t offerPicture(void* raw) {
    auto* block = static_cast<ConversionOfferBlock*>(raw);
    auto* content = ObjectFromRefAs<PictureContent>(block->content);
    ConversionModule& m = *conversionModule;
    m.offered.push_back(content->contentId);
    EXPECT_EQ(block->version, 'C');
    if (!m.takes.count(content->contentId)) return 0;
    block->takes = 1;
    if (m.alsoNames >= 0) {
        Handle others = Handle::fromRef(block->others);
        EXPECT_EQ(HandleSetSizeChecked(others, 8), noErr);
        const int32_t ids[2] = {m.alsoNames, 0x7FFFFFF0};  // the second names no content
        std::memcpy(*others, ids, 8);
    }
    return 0;
}

int32_t convertPicture(void* raw) {
    auto* block = static_cast<PictureConversionBlock*>(raw);
    auto* copy = ObjectFromRefAs<PictureContent>(block->copy);
    auto* source = ObjectFromRefAs<PictureContent>(block->offer.content);
    ConversionModule& m = *conversionModule;
    m.converted.push_back({copy->contentId, source, copy == source});
    copy->scaleAcross *= 2;
    if (m.askAgainOnce) {
        m.askAgainOnce = false;
        block->askAgain = 1;
    }
    return 0;
}

}  // namespace

// A save in format 'C' offers modules every content but those undo alone holds, writes
// the copies they converted in place of the contents, and leaves the document's own
// contents and boxes as they were; a 'D' save asks no module.
TEST(DocumentFileIo, AnOlderFormatSaveWritesThePicturesModulesConverted) {
    ScopedProgramResources resources;
    startHookBus();
    uint16_t handles[2] = {};
    ASSERT_EQ(registerHookHandler(kHookConvertForOlderFormat, offerPicture, kHookModeInTurn, 500, &handles[0]), 0);
    ASSERT_EQ(registerHookHandler(kMessageConvertPicture, convertPicture, kHookModeInTurn, 500, &handles[1]), 0);
    struct Case {
        uint8_t letter;
        bool askAgain;
    };
    for (const Case c : {Case{'C', false}, Case{'C', true}, Case{'D', false}}) {
        SCOPED_TRACE(::testing::Message() << c.letter << (c.askAgain ? " asked again" : ""));
        ConversionModule module;
        conversionModule = &module;
        ScopedTestDocument wrote, read;
        giveSpreads(wrote.record(), {}, {1});
        SpreadRecord& spread = *spreadRecordAt(wrote.record(), 1);
        PictureRegistry& pictures = *documentPictureRegistry(wrote.record());
        PictureContent* shown[3];
        ItemObject* boxes[3];
        for (int i = 0; i < 3; ++i) {
            boxes[i] = make(spread, kItemPictureBox, 11 + i, 1);
            shown[i] = pictures.createContent(kReasonDocumentBox, boxes[i], nullptr);
            shown[i]->scaleAcross = 0x10000 * (i + 1);
        }
        PictureContent* undoOnly = pictures.createContent(kReasonUndo, nullptr, nullptr);
        // It takes the first box's content and names the third's, which is copied then but
        // sent to no module; the second is not taken.
        module.takes = {shown[0]->contentId};
        module.alsoNames = shown[2]->contentId;
        module.askAgainOnce = c.askAgain;

        wrote.record().versionLetter = c.letter;
        HandleGuard image(HandleNew(0));
        {
            BlockDocumentFile out(nullptr, image.h, false, newFormatHandler(c.letter), 2, kLittleEndianOrder);
            writeLayoutFile(wrote.record(), out, c.letter);
        }
        {
            BlockDocumentFile in(nullptr, image.h, false, newFormatHandler(c.letter), 2, kLittleEndianOrder);
            readLayoutFile(read.record(), in, c.letter);
        }
        conversionModule = nullptr;
        EXPECT_EQ(pictures.saveConversion(), nullptr) << "the conversion goes with the save";
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(pictureContentOf(boxes[i]), shown[i]) << "each box keeps its own content";
            EXPECT_EQ(shown[i]->scaleAcross, 0x10000 * (i + 1)) << "the document's content is untouched";
            const PictureContent* back = pictureContentOf(itemById(read.id(), 11 + i));
            ASSERT_NE(back, nullptr);
            const bool converted = c.letter == 'C' && i == 0;
            EXPECT_EQ(back->scaleAcross, 0x10000 * (i + 1) * (converted ? 2 : 1) * (c.askAgain && i == 0 ? 2 : 1));
        }
        if (c.letter == 'D') {
            EXPECT_TRUE(module.offered.empty());
            EXPECT_TRUE(module.converted.empty());
            continue;
        }
        // Offered: the three shown contents, never the one undo holds; the first again.
        std::vector<int32_t> want = {shown[0]->contentId, shown[1]->contentId, shown[2]->contentId};
        if (c.askAgain) want.push_back(shown[0]->contentId);
        EXPECT_EQ(module.offered, want);
        EXPECT_EQ(std::count(module.offered.begin(), module.offered.end(), undoOnly->contentId), 0);
        // The copy of the first (twice when asked again), with its source.
        ASSERT_EQ(module.converted.size(), c.askAgain ? 2u : 1u);
        for (const ConversionModule::Converted& sent : module.converted) {
            EXPECT_FALSE(sent.copyIsSource);
            EXPECT_EQ(sent.source, shown[0]);
            EXPECT_EQ(sent.copyId, shown[0]->contentId);
        }
        // What the modules asked for: the first by the module, the third named by it.
        conversionModule = &module;
        module.askAgainOnce = false;
        const std::unique_ptr<PictureConversionRegistry> conversion = makeSaveRegistries(&pictures, 'C');
        ASSERT_NE(conversion, nullptr);
        EXPECT_EQ(conversion->interest().at(shown[0]->contentId), std::vector<int16_t>{0});
        EXPECT_TRUE(conversion->interest().at(shown[2]->contentId).empty());
        EXPECT_EQ(conversion->interest().count(undoOnly->contentId), 0u);
        EXPECT_NE(&conversion->contentToWrite(*shown[1]), shown[1]) << "every content offered is copied";
        EXPECT_EQ(&conversion->contentToWrite(*undoOnly), undoOnly);
        EXPECT_EQ(makeSaveRegistries(&pictures, 'D'), nullptr);
        conversionModule = nullptr;
    }
    unregisterHookHandler(kHookConvertForOlderFormat, handles[0]);
    unregisterHookHandler(kMessageConvertPicture, handles[1]);
    stopHookBus();
}

namespace {

// The compound file of an object: its "\1Ole" stream (bit 0 of the flags a link), a
// native stream and a cached metafile picture.
std::vector<uint8_t> objectFile(bool link, size_t nativeSize) {
    StorageNode root;
    root.isStorage = true;
    root.name = u"Root Entry";
    root.classId[3] = 0x7A;
    std::vector<uint8_t>& ole = root.makeChild(u"\x01Ole", false).bytes;
    ole = {1, 0, 0, 2, uint8_t(link ? 1 : 0), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t>& native = root.makeChild(u"CONTENTS", false).bytes;
    for (size_t i = 0; i < nativeSize; ++i) native.push_back(uint8_t(i * 13));
    std::vector<uint8_t>& pres = root.makeChild(u"\x02OlePres000", false).bytes;
    for (uint32_t v : {0xFFFFFFFFu, 3u, 4u, 1u, 0xFFFFFFFFu, 0u, 0u, 2540u, 1270u, 24u}) {
        for (int i = 0; i < 4; ++i) pres.push_back(uint8_t(v >> (8 * i)));
    }
    // A metafile: its standard header (12 words in all, the largest record 3) and its end.
    pres.insert(pres.end(), {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0});
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writeCompoundFile(root, bytes));
    return bytes;
}

std::vector<uint8_t> objectBytes(const PictureBoxItem& box) {
    HandleGuard h(storedObjectData(box));
    return h.h ? std::vector<uint8_t>(*h.h, *h.h + HandleSize(h.h)) : std::vector<uint8_t>{};
}

bool linkedObjectInBox4 = false;
size_t nativeSizeInBox4 = 0;

void giveObject(DocumentRecord& layout) {
    auto* box = static_cast<PictureBoxItem*>(itemIn(layout, 4));
    const std::vector<uint8_t> bytes = objectFile(linkedObjectInBox4, nativeSizeInBox4);
    Handle h = HandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    HandleDispose(loadObjectIntoItem(*box, h));
    // The box shows the object's cached picture; once it has a picture, it keeps it.
    EXPECT_EQ(pictureContentOf(box), nullptr);
    EXPECT_EQ(showObjectPicture(*box, false), 0);
    PictureContent* shown = pictureContentOf(box);
    EXPECT_NE(shown, nullptr);
    EXPECT_TRUE(shown && shown->hasPicture());
    EXPECT_EQ(showObjectPicture(*box, false), 0);
    EXPECT_EQ(pictureContentOf(box), shown);
    EXPECT_FALSE(isUndoSuspended());
    EXPECT_EQ(undoNestingDepth(), 0);
}

}  // namespace

// A box's embedded or linked object goes through the file as its bytes, unchanged in
// every byte order and container, and is drawn from its cached picture; a link counts in
// the document that reads it; a duplicate has bytes of its own.
TEST(DocumentFileIo, AnOleObjectComesBackByteForByteInEveryByteOrder) {
    ScopedProgramResources resources;
    struct Case {
        bool link;
        size_t nativeSize;
        const char* why;
    };
    const Case cases[] = {
        {false, 20, "an embedded object in the mini stream"},
        {true, 5000, "a link whose native data has sectors of its own"},
        {false, 0, "an empty native stream"},
    };
    for (const Case& c : cases)
        for (int container = 0; container < 3; ++container) {
            SCOPED_TRACE(::testing::Message() << c.why << ", container " << container);
            linkedObjectInBox4 = c.link;
            nativeSizeInBox4 = c.nativeSize;
            ScopedTestDocument wrote, read;
            const ByteOrderWord order = container == 0 ? kLittleEndianOrder : kBigEndianOrder;
            std::vector<std::string> differences = writeAndRead(wrote, read, 'D', order, container == 2, giveObject);
            if (differences.empty()) differences = layoutDifferences(wrote.record(), read.record());
            for (const std::string& d : differences) ADD_FAILURE() << d;
            auto* box = static_cast<PictureBoxItem*>(itemIn(read.record(), 4));
            ASSERT_NE(oleRecordOf(box), nullptr);
            EXPECT_EQ(objectBytes(*box), objectFile(c.link, c.nativeSize));
            EXPECT_EQ(oleRecordOf(box)->kind, c.link ? kOleLinked : kOleEmbedded);
            EXPECT_EQ(documentLinkCount(read.id()), c.link ? 1 : 0);
            EXPECT_EQ(objectKindChar(*box), '2') << "kept passive, never live";
            OlePresentation picture;
            ASSERT_TRUE(objectPresentation(*box, picture));
            EXPECT_EQ(picture.format, 3u);
            EXPECT_EQ(picture.width, 2540);
            EXPECT_EQ(picture.data.size(), 24u);
            EXPECT_NE(pictureContentOf(box), nullptr) << "shown from its cached picture";
            // A copy of the box has its own record and bytes, and counts as one more link.
            PictureBoxItem copy;
            copy.documentId = read.id();
            copyPictureContentInto(copy, *box);
            ASSERT_NE(copy.oleObject, nullptr);
            EXPECT_NE(copy.oleObject, box->oleObject);
            EXPECT_EQ(objectBytes(copy), objectBytes(*box));
            EXPECT_EQ(documentLinkCount(read.id()), c.link ? 2 : 0);
            discardItemObject(copy);
            EXPECT_EQ(documentLinkCount(read.id()), c.link ? 1 : 0);
            EXPECT_EQ(objectBytes(*box), objectFile(c.link, c.nativeSize));
        }
    linkedObjectInBox4 = false;
}

// A link given a new source keeps it through the file: the source is the stored object's
// moniker, read back as the link's source in every byte order; the rest of the object's bytes
// (its picture and native data) stay as they were.
TEST(DocumentFileIo, ALinksChangedSourceComesBackThroughTheFile) {
    ScopedProgramResources resources;
    const std::string sources[] = {"/home/u/Tabelle.ods!Sheet1", "/srv/Bilder/Übersicht.odg",
                                   std::string(250, 'a') + "!b"};
    for (const std::string& source : sources)
        for (int container = 0; container < 3; ++container) {
            SCOPED_TRACE(::testing::Message() << source << ", container " << container);
            ScopedTestDocument wrote, read;
            const ByteOrderWord order = container == 0 ? kLittleEndianOrder : kBigEndianOrder;
            const uint32_t fileLength = uint32_t(std::min(source.find('!'), source.size()));
            static std::string givenSource;
            static uint32_t givenFileLength;
            givenSource = source;
            givenFileLength = fileLength;
            auto give = [](DocumentRecord& layout) {
                linkedObjectInBox4 = true;
                giveObject(layout);
                linkedObjectInBox4 = false;
                auto* box = static_cast<PictureBoxItem*>(itemIn(layout, 4));
                EXPECT_TRUE(setLinkSource(*box, givenSource, givenFileLength));
            };
            std::vector<std::string> differences = writeAndRead(wrote, read, 'D', order, container == 2, give);
            if (differences.empty()) differences = layoutDifferences(wrote.record(), read.record());
            for (const std::string& d : differences) ADD_FAILURE() << d;
            auto* written = static_cast<PictureBoxItem*>(itemIn(wrote.record(), 4));
            auto* box = static_cast<PictureBoxItem*>(itemIn(read.record(), 4));
            ASSERT_NE(oleRecordOf(box), nullptr);
            EXPECT_EQ(reinterpret_cast<const char*>(oleRecordOf(box)->linkSource), source);
            EXPECT_EQ(objectBytes(*box), objectBytes(*written)) << "written back byte for byte";
            OlePresentation picture;
            EXPECT_TRUE(objectPresentation(*box, picture)) << "the cached picture stays";
        }
}

// A source the record cannot hold, or a box without a link, changes nothing.
TEST(DocumentFileIo, ALinkSourceTooLongOrOfNoLinkIsRefusedAndChangesNothing) {
    ScopedProgramResources resources;
    ScopedTestDocument doc;
    fillLayout(doc.record());
    linkedObjectInBox4 = true;
    giveObject(doc.record());
    linkedObjectInBox4 = false;
    auto* box = static_cast<PictureBoxItem*>(itemIn(doc.record(), 4));
    ASSERT_TRUE(setLinkSource(*box, "/a/b.ods", 8));
    const std::vector<uint8_t> before = objectBytes(*box);
    EXPECT_FALSE(setLinkSource(*box, std::string(260, 'x'), 260)) << "past the record's field";
    EXPECT_FALSE(setLinkSource(*box, "", 0));
    EXPECT_FALSE(setLinkSource(*box, "/a/\xFF.ods", 7)) << "not UTF-8";
    EXPECT_FALSE(setLinkSource(*box, "/a/b.ods", 9)) << "the file's length past the name";
    EXPECT_EQ(objectBytes(*box), before);
    EXPECT_STREQ(reinterpret_cast<const char*>(oleRecordOf(box)->linkSource), "/a/b.ods");
    PictureBoxItem none;
    EXPECT_FALSE(setLinkSource(none, "/a/b.ods", 8));
}

// What a save of the layout keeps of its objects, reopened: the link count of the document
// read and the stored bytes of each box's object.
struct ReopenedObjects {
    int32_t links = 0;
    std::vector<std::vector<uint8_t>> objects;
};
ReopenedObjects savedAndReopened(DocumentRecord& layout) {
    Handle image = HandleNew(0);
    {
        BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
        writeLayoutFile(layout, file, 'D');
    }
    ReopenedObjects out;
    {
        ScopedTestDocument read;
        giveSpreads(read.record(), {}, {1});
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            readLayoutFile(read.record(), file, 'D');
        }
        out.links = documentLinkCount(read.id());
        for (int32_t s = 1; SpreadRecord* spread = spreadRecordAt(read.record(), s); ++s)
            for (ItemObject* item : spreadItemsInOrder(*spread))
                if (auto* box = dynamic_cast<PictureBoxItem*>(item); box && box->oleObject)
                    out.objects.push_back(objectBytes(*box));
    }
    HandleDispose(image);
    return out;
}

// The test layout whose box 4 holds a link, registered so that undo finds the box by its id.
void giveLinkedBox(DocumentRecord& layout) {
    fillLayout(layout);
    linkedObjectInBox4 = true;
    nativeSizeInBox4 = 20;
    giveObject(layout);
    linkedObjectInBox4 = false;
    nativeSizeInBox4 = 0;
    registerItemId(itemIn(layout, 4), layout.documentId, 4);
}

// A box holding a link, deleted with undo: while undo keeps it, it counts as no link of
// its document and no save writes it; undone it counts and is written again, byte for
// byte, and redone it goes again.
TEST(DocumentFileIo, ADeletedLinkCountsAndIsSavedOnlyWhileItIsBack) {
    ScopedProgramResources resources;
    OpenedUndoDocument opened;
    DocumentRecord* layout = opened.record();
    ASSERT_NE(layout, nullptr);
    giveLinkedBox(*layout);
    const std::vector<uint8_t> object = objectFile(true, 20);
    const int32_t id = layout->documentId;
    ASSERT_EQ(documentLinkCount(id), 1);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool present;
    };
    const Step steps[] = {
        {"deleted", [&] { ASSERT_EQ(deleteItemWithUndo(itemIn(*layout, 4)), 0); }, false},
        {"undone", [] { undoCommand(1); }, true},
        {"redone", [] { redoCommand(); }, false},
        {"undone again", [] { undoCommand(1); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_EQ(itemIn(*layout, 4) != nullptr, step.present);
        EXPECT_EQ(documentLinkCount(id), step.present ? 1 : 0);
        const ReopenedObjects saved = savedAndReopened(*layout);
        EXPECT_EQ(saved.links, step.present ? 1 : 0);
        ASSERT_EQ(saved.objects.size(), step.present ? 1u : 0u);
        if (step.present) {
            EXPECT_EQ(saved.objects[0], object);
        }
    }
    // Deleted again, and the history let go of: the copy undo kept takes no count with it.
    ASSERT_EQ(deleteItemWithUndo(itemIn(*layout, 4)), 0);
    EXPECT_EQ(documentLinkCount(id), 0);
    clearUndoAndHistory();
    EXPECT_EQ(documentLinkCount(id), 0);
}

// Stored bytes that are no compound file are still the box's object, written back as
// they came.
TEST(DocumentFileIo, DamagedObjectBytesAreKeptAsTheyAre) {
    ScopedProgramResources resources;
    ScopedTestDocument wrote, read;
    auto damaged = [](DocumentRecord& layout) {
        Handle h = HandleNew(7);
        std::memcpy(*h, "\xD0\xCF\x11\xE0 no", 7);
        HandleDispose(loadObjectIntoItem(*static_cast<PictureBoxItem*>(itemIn(layout, 4)), h));
    };
    std::vector<std::string> differences = writeAndRead(wrote, read, 'D', kBigEndianOrder, false, damaged);
    if (differences.empty()) differences = layoutDifferences(wrote.record(), read.record());
    for (const std::string& d : differences) ADD_FAILURE() << d;
    auto* box = static_cast<PictureBoxItem*>(itemIn(read.record(), 4));
    EXPECT_EQ(objectBytes(*box), (std::vector<uint8_t>{0xD0, 0xCF, 0x11, 0xE0, ' ', 'n', 'o'}));
    OlePresentation picture;
    EXPECT_FALSE(objectPresentation(*box, picture));
}

// Two boxes whose contents share one file record and one entry of the model: read back,
// each content joins the read model's registry under its own id and takes up the record
// and the entry, whose stored use counts hold them already.
TEST(DocumentFileIo, ReadContentsTakeUpTheirFileRecordAndEntry) {
    ScopedProgramResources resources;
    auto giveContents = [](DocumentRecord& layout) {
        PictureRegistry& registry = *documentPictureRegistry(layout);
        PictureFileRecord* file = registry.fileTable().addNewRecord(nullptr);
        file->setPath("/pictures/shared.tif");
        const uint32_t entry = registry.entryMap().addEntry(3, nullptr);
        for (int32_t id : {4, 40}) {
            ItemObject* box = itemIn(layout, id);
            if (!box || box->kind != kItemPictureBox) continue;
            auto c = std::make_unique<PictureContent>(&registry, 0);
            c->useFileRecord(file);
            c->useDataEntry(int32_t(entry));
            c->scaleAcross = 0x10000 * id;
            setPictureContent(box, std::move(c), true);
        }
        // The entry is the contents' alone.
        registry.entryMap().releaseEntry(entry);
    };
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        ScopedTestDocument wrote, read;
        std::vector<std::string> differences = writeAndRead(wrote, read, 'D', order, false, giveContents);
        if (differences.empty()) differences = layoutDifferences(wrote.record(), read.record());
        for (const std::string& d : differences) ADD_FAILURE() << d;
        PictureRegistry& registry = *documentPictureRegistry(read.record());
        PictureContent* back = pictureContentOf(itemIn(read.record(), 4));
        ASSERT_NE(back, nullptr);
        const PictureContent& want = *pictureContentOf(itemIn(wrote.record(), 4));
        EXPECT_EQ(back->contentId, want.contentId);
        EXPECT_EQ(registry.findContent(back->contentId), back);
        ASSERT_NE(back->fileRecord(), nullptr);
        EXPECT_STREQ(back->fileRecord()->path, "/pictures/shared.tif");
        EXPECT_EQ(back->entryNumber, want.entryNumber);
        // The counts are the written ones: the read contents added none of their own.
        PictureRegistry& written = *documentPictureRegistry(wrote.record());
        EXPECT_EQ(registry.entryMap().entryRefCount(uint32_t(back->entryNumber)),
                  written.entryMap().entryRefCount(uint32_t(want.entryNumber)));
        EXPECT_EQ(registry.fileTable().useCount(back->fileRecord()), written.fileTable().useCount(want.fileRecord()));
        // Ids stay unique in the model.
        std::set<int32_t> ids;
        for (PictureContent* c : registry.contents()) EXPECT_TRUE(ids.insert(c->contentId).second);
    }
}

// Box 4's picture kept in its file alone, whose file goes after the save: reopened, the box
// still names the file but holds no picture, and the screen shows it marked as a picture
// that cannot be shown, at 100 % and 200 % and turned, never crossed as an empty box;
// output leaves it out.
std::string linkedPicturePath;

TEST(DocumentFileIo, APictureWhoseFileWentAfterTheSaveIsMarkedWhenReopened) {
    ScopedProgramResources resources;
    linkedPicturePath = ::testing::TempDir() + "/linked-went.tif";
    {
        FILE* f = std::fopen(linkedPicturePath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("II*", f);
        std::fclose(f);
    }
    auto giveLinked = [](DocumentRecord& layout) {
        PictureRegistry& registry = *documentPictureRegistry(layout);
        auto c = std::make_unique<PictureContent>(&registry, 0);
        PictureFileRecord* file = registry.fileTable().addNewRecord(c.get());
        file->setPath(linkedPicturePath.c_str());
        file->referenceKind = 1;
        c->useFileRecord(file);
        setPictureContent(itemIn(layout, 4), std::move(c), true);
    };
    ScopedTestDocument wrote, read;
    std::vector<std::string> differences = writeAndRead(wrote, read, 'D', kLittleEndianOrder, false, giveLinked);
    for (const std::string& d : differences) ADD_FAILURE() << d;
    auto* box = static_cast<PictureBoxItem*>(itemIn(read.record(), 4));
    ASSERT_TRUE(box && box->kind == kItemPictureBox);
    PictureContent* back = pictureContentOf(box);
    ASSERT_TRUE(back && back->fileRecord());
    EXPECT_FALSE(pictureOnlyInMissingFile(*box)) << "the file is there";
    std::remove(linkedPicturePath.c_str());
    EXPECT_FALSE(back->hasPicture());
    ASSERT_TRUE(pictureOnlyInMissingFile(*box));

    box->firstFlags &= ~kItemNoDrawFlag;
    // Upright first (the filled layout turns it a little).
    box->rotation = 0;
    FixedRect b;
    itemBounds(*box, &b);
    const double l = b.left / 65536.0, t = b.top / 65536.0, r = b.right / 65536.0, bt = b.bottom / 65536.0;
    ASSERT_TRUE(r > l && bt > t);
    // The box is small: the view shows it 64 pixels wide (and twice that), from (4, 4).
    const double base = 64 / (r - l);
    LayoutView view(read.record().documentId);
    view.viewFlags |= kViewGuidesShown;
    LayoutView* viewPointer = &view;
    const int32_t size = int32_t(std::ceil((bt - t) * base * 2)) + 144;
    std::unique_ptr<ImageSurface> image = ImageSurface::create(size, size);
    std::unique_ptr<RenderDevice> device(newRenderDeviceForPort(image.get(), &viewPointer));
    ASSERT_TRUE(device);
    const int16_t savedTarget = drawingTarget;
    double scale = base;
    auto drawAt = [&](double times, int16_t target) {
        image->raster().fillRaw(image->raster().rawOfRgb(0xFFFFFF));
        drawingTarget = target;
        scale = base * times;
        device->deviceCanvas()->setMatrix({scale, 0, 0, scale, 4 - l * scale, 4 - t * scale});
        drawItemOnDevice(box, *device);
        drawingTarget = savedTarget;
    };
    const Raster& px = image->raster();
    auto at = [&](double x, double y) { return px.rgb(int32_t(4 + (x - l) * scale), int32_t(4 + (y - t) * scale)); };
    // The mark's first dot lies in the box's top left sixteenth; the cross's diagonals
    // meet at the centre, which the mark leaves clear.
    const double cellX = (r - l) / 16, cellY = (bt - t) / 16;
    for (double times : {1.0, 2.0}) {
        SCOPED_TRACE(times);
        drawAt(times, kDrawForScreen);
        EXPECT_EQ(at(l + cellX / 2, t + cellY / 2), 0u) << "the mark";
        EXPECT_EQ(at((l + r) / 2, (t + bt) / 2), 0xFFFFFFu) << "no cross";
    }
    box->rotation = 30 << 16;
    drawAt(1, kDrawForScreen);
    EXPECT_EQ(at((l + r) / 2, (t + bt) / 2), 0xFFFFFFu) << "turned: no cross";
    int32_t black = 0;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) black += px.rgb(x, y) == 0u;
    EXPECT_GT(black, 0) << "turned: the mark";
    box->rotation = 0;
    // Printing draws the box's own parts only: no picture, no mark, no cross.
    box->backgroundColour = kNoColour;
    drawAt(1, kDrawToDevice);
    EXPECT_EQ(at((l + r) / 2, (t + bt) / 2), 0xFFFFFFu) << "output: no cross";
    EXPECT_EQ(at(l + cellX / 2, t + cellY / 2), 0xFFFFFFu) << "output: no mark";
}

// A stored id that another content of the read model holds already (one of another
// layout, or one undo keeps) gives way to a fresh id: the ids stay unique in the model.
TEST(DocumentFileIo, AReadContentWhoseIdIsTakenGetsAFreshOne) {
    ScopedProgramResources resources;
    ScopedTestDocument wrote, read;
    PictureRegistry& registry = *documentPictureRegistry(read.record());
    std::vector<PictureContent*> held;
    for (int32_t id = 0; id < 8; ++id) held.push_back(registry.createContent(kReasonUndo, nullptr, nullptr, id));
    auto giveContent = [](DocumentRecord& layout) {
        setPictureContent(itemIn(layout, 4), std::make_unique<PictureContent>(documentPictureRegistry(layout), 0), true);
    };
    std::vector<std::string> differences = writeAndRead(wrote, read, 'D', kLittleEndianOrder, false, giveContent);
    for (const std::string& d : differences) ADD_FAILURE() << d;
    PictureContent* back = pictureContentOf(itemIn(read.record(), 4));
    ASSERT_NE(back, nullptr);
    EXPECT_LT(pictureContentOf(itemIn(wrote.record(), 4))->contentId, 8);
    EXPECT_EQ(back->contentId, 8);
    EXPECT_EQ(registry.findContent(back->contentId), back);
    for (int32_t id = 0; id < 8; ++id) EXPECT_EQ(registry.findContent(id), held[size_t(id)]);
}

// What items and spreads keep beside their records comes back in both formats and byte
// orders ('C' files keep no streams), and no item keeps a path reference of the writing
// run; a read layout that lost any of it, or any field of a record, is told apart.
// A print-form block shorter than 372 bytes adopts the marked 'PJOB' record of the
// preferences; one of 376 bytes is grown in place.
TEST(DocumentFileIo, ShortPrintSettingsAdoptThePreferenceRecordWhenRead) {
    ScopedProgramResources resources;
    TempFolder folder;
    ResourceCreateFile(0, folder.folder(), "prefs");
    const int16_t prefs = ResourceOpenFile(0, folder.folder(), "prefs", kFilePermissionReadWrite);
    ASSERT_GT(prefs, 0);
    Handle jobs = HandleNewClear(4 + 2 * kPrintJobRecordSize);
    const uint16_t count = 2;
    std::memcpy(reinterpret_cast<uint8_t*>(*jobs) + 2, &count, 2);
    PrintSettings marked;
    defaultPrinterSettings(marked);
    marked.generalFlags |= kGeneralAdoptedRecord;
    marked.resolution = 777;
    std::memcpy(reinterpret_cast<uint8_t*>(*jobs) + 4 + kPrintJobRecordSize + 4, &marked, sizeof marked);
    ResourceAdd(jobs, kPrintJobResourceType, 1, "");
    ASSERT_EQ(ResourceLastError(), noErr);
    for (int32_t size : {0, 100, 376}) {
        SCOPED_TRACE(size);
        ScopedTestDocument wrote, read;
        giveSpreads(wrote.record(), {}, {1});
        HandleDispose(wrote.record().outputSettings);
        wrote.record().outputSettings = size ? HandleNewClear(size) : Handle();
        if (size == 376) HandleAs<PrintSettings>(wrote.record().outputSettings)->resolution = 1270;
        copyLayoutThroughFile(wrote.record(), read.record());
        ASSERT_EQ(HandleSize(read.record().outputSettings), kOutputSettingsSize);
        const PrintSettings& got = *HandleAs<PrintSettings>(read.record().outputSettings);
        EXPECT_EQ(got.resolution, size == 376 ? 1270 : 777);
        if (size != 376) {
            EXPECT_EQ(got.generalFlags & kGeneralAdoptedRecord, 0u);
            EXPECT_EQ(got.index, -1);
        } else {
            EXPECT_EQ(got.extraFlags & (7u << 22), kExtraOptionDefault);
        }
    }
    ResourceCloseFile(prefs);
}

// The print record and print settings come back in both formats and byte orders: every
// byte but the printer index, which the file keeps as -1 (the written layout keeps its
// own); a 'C' file keeps 376 bytes of the record, which grow to the whole record with the
// mark setting and the preference's mark length; the settings' option at 20 is at most 1.
TEST(DocumentFileIo, PrintRecordAndSettingsComeBackInBothFormatsAndOrders) {
    ScopedProgramResources resources;
    Handle preferences = HandleNewClear(kAppPreferencesSize);
    const Handle previous = appPreferences();
    setAppPreferences(preferences);
    const int16_t markLength = 27;
    std::memcpy(*preferences + kPrefMarkLengthByte, &markLength, 2);
    struct Case {
        uint8_t letter;
        ByteOrderWord order;
        int16_t option20;
    };
    for (const Case c : {Case{'D', kLittleEndianOrder, 1}, Case{'D', kBigEndianOrder, 0}, Case{'C', kLittleEndianOrder, 7},
                         Case{'C', kBigEndianOrder, 1}}) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.letter)) + (c.order == kBigEndianOrder ? "-MM" : "-II"));
        ScopedTestDocument wrote, read;
        giveSpreads(wrote.record(), {}, {1});
        PrintSettings& record = *HandleAs<PrintSettings>(wrote.record().outputSettings);
        record.index = 7;
        record.resolution = 2400;
        record.extraFlags = 0x01800005;  // bits 23 and 24 set
        record.firstScreens[3].angle = -0x00012345;
        record.markOffset = 0x11 << 16;
        record.markSetting = 0x7FFFFFFF;
        record.markLength = static_cast<Fixed>(0x80000000);
        EpsSettings& settings = *HandleAs<EpsSettings>(wrote.record().printSettings);
        settings.settings.customPaperLength = 0x12345678;
        settings.options.option18 = -2;
        settings.options.option20 = c.option20;
        settings.options.epsFlags = 0xA5A5F00F;
        std::vector<uint8_t> wroteRecord(*wrote.record().outputSettings, *wrote.record().outputSettings + kOutputSettingsSize);
        std::vector<uint8_t> wroteSettings(*wrote.record().printSettings, *wrote.record().printSettings + kPrintSettingsSize);
        wrote.record().versionLetter = c.letter;
        Handle image = HandleNew(0);
        // A big-endian image keeps the container's own words in host order.
        const bool noSwap = c.order != kLittleEndianOrder;
        {
            BlockDocumentFile file(nullptr, image, noSwap, newFormatHandler(c.letter), 2, c.order);
            writeLayoutFile(wrote.record(), file, c.letter);
        }
        {
            BlockDocumentFile file(nullptr, image, noSwap, newFormatHandler(c.letter), 2, c.order);
            readLayoutFile(read.record(), file, c.letter);
        }
        HandleDispose(image);
        EXPECT_EQ(HandleAs<PrintSettings>(wrote.record().outputSettings)->index, 7) << "the write changes no layout";
        ASSERT_EQ(HandleSize(read.record().outputSettings), kOutputSettingsSize);
        ASSERT_EQ(HandleSize(read.record().printSettings), kPrintSettingsSize);
        PrintSettings expected;
        std::memcpy(&expected, wroteRecord.data(), sizeof expected);
        expected.index = -1;
        if (c.letter == 'C') {
            expected.extraFlags = 0x00400005;
            expected.markSetting = kDefaultMarkSetting;
            expected.markLength = markLength << 16;
        }
        EXPECT_EQ(std::memcmp(*read.record().outputSettings, &expected, sizeof expected), 0);
        EpsSettings expectedSettings;
        std::memcpy(&expectedSettings, wroteSettings.data(), sizeof expectedSettings);
        expectedSettings.options.option20 = std::min<int16_t>(c.option20, 1);
        EXPECT_EQ(std::memcmp(*read.record().printSettings, &expectedSettings, sizeof expectedSettings), 0);
        EXPECT_EQ(HandleAs<EpsSettings>(read.record().printSettings)->options.epsFlags, 0xA5A5F00Fu);
    }
    setAppPreferences(previous);
    HandleDispose(preferences);
}

// A print record or settings block larger than any form is damage, not a record.
TEST(DocumentFileIo, AnOversizedPrintBlockIsDamage) {
    ScopedProgramResources resources;
    for (bool record : {true, false}) {
        SCOPED_TRACE(record ? "record" : "settings");
        ScopedTestDocument wrote, read;
        giveSpreads(wrote.record(), {}, {1});
        Handle& field = record ? wrote.record().outputSettings : wrote.record().printSettings;
        ASSERT_EQ(HandleResize(field, kMaxPrintBlockBytes + 1), noErr);
        Handle image = HandleNew(0);
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            writeLayoutFile(wrote.record(), file, 'D');
        }
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            EXPECT_THROW(readLayoutFile(read.record(), file, 'D'), FileErrorB);
        }
        HandleDispose(image);
    }
}

// The hook bus running and the module data converters registered for a test; both go
// with it.
struct ConverterRegistrations {
    ConverterRegistrations() { startHookBus(); }
    ~ConverterRegistrations() {
        stopHookBus();
        clearModuleDataConverters();
    }
    uint16_t handler = 0;
};

// A module that converts its 'JFR2' records for older files: an empty record goes, any
// other becomes the letter it was converted for.
int32_t convertForOlderFile(void* block) {
    auto* c = static_cast<TaggedBlockConversion*>(block);
    if (c->code != fourCC("JFR2") || !c->block) return 0;
    if (HandleSize(c->block) == 0) {
        HandleDisposeClear(&c->block);
        return 0;
    }
    HandleSetSize(c->block, 1);
    (*c->block)[0] = static_cast<uint8_t>(c->versionLetter);
    return 0;
}

// A 'C' file keeps the module data of items and layouts but the records of owners
// registered as dropped, and those that their module converts as it converts them; 'D'
// keeps them all as they are.
TEST(DocumentFileIo, AnOlderFileLeavesOutOrConvertsTheModuleDataItsOwnersSay) {
    ScopedProgramResources resources;
    ConverterRegistrations registrations;
    registerModuleDataConverter(7, fourCC("VJBK"), true);
    // The program's own handlers are module 0's.
    registerModuleDataConverter(0, fourCC("JFR2"), false, true);
    ASSERT_EQ(registerHookHandler(kHookTaggedBlockConversion, convertForOlderFile, kHookModeInTurn, kHookPriorityFirst,
                                  &registrations.handler),
              0);
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}}) {
        SCOPED_TRACE(std::string(1, static_cast<char>(letter)));
        ScopedTestDocument wrote, read;
        const std::vector<std::string> failed = writeAndRead(wrote, read, letter, kLittleEndianOrder, false);
        EXPECT_TRUE(failed.empty());
        for (const std::string& d : layoutDifferences(wrote.record(), read.record())) ADD_FAILURE() << d;
        ItemObject* plain = itemById(read.id(), 1);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->moduleData.count(fourCC("VJBK")), letter == 'D' ? 1u : 0u);
        EXPECT_EQ(plain->moduleData.count(fourCC("JFR2")), letter == 'D' ? 1u : 0u) << "converted away";
        EXPECT_EQ(itemIn(wrote.record(), 1)->moduleData.size(), 2u) << "the written layout keeps all";
        // The layout's own blocks likewise.
        EXPECT_EQ(read.record().tagList.get(fourCC("VJBK")) != nullptr, letter == 'D');
        Handle converted = read.record().tagList.get(fourCC("JFR2"), INT16_MAX);
        ASSERT_NE(converted, nullptr);
        ASSERT_EQ(HandleSize(converted), 1);
        EXPECT_EQ((*converted)[0], letter == 'D' ? 9 : 'C');
        for (const auto& [code, index] : {std::pair<FourCharCode, int16_t>{fourCC("VJBK"), 0},
                                          {fourCC("JFR2"), INT16_MAX}, {fourCC("Vmod"), -1}})
            EXPECT_NE(wrote.record().tagList.get(code, index), nullptr) << code;
        EXPECT_EQ((*wrote.record().tagList.get(fourCC("JFR2"), INT16_MAX))[0], 9) << "the written block stays";
    }
}

// Writes the layout as a file of the letter (in 'II') and reads it into the other.
void writeAndReadAs(DocumentRecord& wrote, DocumentRecord& read, uint8_t letter) {
    wrote.versionLetter = letter;
    Handle image = HandleNew(0);
    {
        BlockDocumentFile file(nullptr, image, false, newFormatHandler(letter), 2, kLittleEndianOrder);
        writeLayoutFile(wrote, file, letter);
    }
    {
        BlockDocumentFile file(nullptr, image, false, newFormatHandler(letter), 2, kLittleEndianOrder);
        readLayoutFile(read, file, letter);
    }
    HandleDispose(image);
}

// The frame-style table: three entries (keys out of order, a reserved word set) that a
// save and an open keep field by field, in every byte order; in the file the owner lies
// as it lies in memory and the key in the file's order.
const FrameStyleEntry kStoredFrameStyles[] = {
    {0x44434241u, 1, {0, 0}}, {0x7A797877u, INT16_MAX, {0xAB, 0xCD}}, {0u, -2, {0, 1}}};
void giveFrameStyles(DocumentRecord& layout) {
    Handle block = HandleNew(sizeof kStoredFrameStyles);
    std::memcpy(*block, kStoredFrameStyles, sizeof kStoredFrameStyles);
    layout.tagList.set(kFrameStyleTableCode, kFrameStyleTableIndex, block);
}

TEST(DocumentFileIo, TheFrameStyleTableKeepsEveryFieldInBothByteOrders) {
    ScopedProgramResources resources;
    struct Case { uint8_t letter; ByteOrderWord order; bool container; };
    for (const Case c : {Case{'D', kLittleEndianOrder, false}, Case{'D', kBigEndianOrder, false},
                         Case{'D', kBigEndianOrder, true}, Case{'C', kLittleEndianOrder, false},
                         Case{'C', kBigEndianOrder, true}}) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.letter)) + (c.order == kBigEndianOrder ? "-MM" : "-II") +
                     (c.container ? " container" : ""));
        ScopedTestDocument wrote, read;
        for (const std::string& d : writeAndRead(wrote, read, c.letter, c.order, c.container, giveFrameStyles))
            ADD_FAILURE() << d;
        const std::vector<FrameStyleEntry> back = frameStyleEntries(&read.record());
        ASSERT_EQ(back.size(), std::size(kStoredFrameStyles));
        for (size_t i = 0; i < back.size(); ++i) {
            SCOPED_TRACE(i);
            const FrameStyleEntry want = kStoredFrameStyles[i], got = back[i];
            EXPECT_EQ(got.ownerModule, want.ownerModule);
            EXPECT_EQ(got.key, want.key);
            EXPECT_EQ(got.reserved[0], want.reserved[0]);
            EXPECT_EQ(got.reserved[1], want.reserved[1]);
        }
        EXPECT_EQ(frameStyleValue(&read.record(), INT16_MAX), 0x7A797877);
    }
    // A damaged table whose size is no whole number of entries: the whole entries keep
    // their keys in both orders and the bytes past them come back as they were.
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kBigEndianOrder ? "MM ragged" : "II ragged");
        ScopedTestDocument wrote, read;
        auto ragged = [](DocumentRecord& layout) {
            const uint8_t tail[5] = {1, 2, 3, 4, 5};
            Handle block = HandleNew(sizeof kStoredFrameStyles[1] + sizeof tail);
            std::memcpy(*block, &kStoredFrameStyles[1], sizeof kStoredFrameStyles[1]);
            std::memcpy(*block + sizeof kStoredFrameStyles[1], tail, sizeof tail);
            layout.tagList.set(kFrameStyleTableCode, kFrameStyleTableIndex, block);
        };
        for (const std::string& d : writeAndRead(wrote, read, 'D', order, order == kBigEndianOrder, ragged))
            ADD_FAILURE() << d;
        EXPECT_EQ(frameStyleValue(&read.record(), INT16_MAX), 0x7A797877);
        Handle back = read.record().tagList.get(kFrameStyleTableCode, kFrameStyleTableIndex);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(HandleSize(back), 13);
        EXPECT_EQ(std::string(*back + 8, *back + 13), std::string("\x01\x02\x03\x04\x05", 5));
    }
    // In an uncompressed file the entry lies as the order says: the owner's bytes as they
    // are, the key high byte first in 'MM'.
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        ScopedTestDocument wrote;
        giveFrameStyles(wrote.record());
        wrote.record().versionLetter = 'C';
        Handle image = HandleNew(0);
        {
            BlockDocumentFile file(nullptr, image, order != kLittleEndianOrder, newFormatHandler('C'), 2, order);
            writeLayoutFile(wrote.record(), file, 'C');
        }
        const std::string bytes(*image, *image + HandleSize(image));
        HandleDispose(image);
        const std::string entry = order == kLittleEndianOrder ? std::string("ABCD\x01\x00", 6)
                                                              : std::string("ABCD\x00\x01", 6);
        EXPECT_NE(bytes.find(entry), std::string::npos) << (order == kLittleEndianOrder ? "II" : "MM");
    }
}

// Keys given out before a save go on after an open in either byte order: an empty table
// gives 0, then 1; with {1, 2} left (0 removed) the file read back gives 0 next.
TEST(DocumentFileIo, FrameStyleKeysGoOnAfterAnOpenInBothByteOrders) {
    ScopedProgramResources resources;
    ScopedStartupFinished started;
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kBigEndianOrder ? "MM" : "II");
        ScopedTestDocument wrote, read;
        auto register3 = [](DocumentRecord& layout) {
            const DocumentIndex previous = setCurrentDocumentIndex(layout.documentIndex);
            int16_t key = -1;
            for (int16_t want : {0, 1, 2}) {
                addFrameStyle(0x41424300u + static_cast<uint32_t>(want), &key);
                EXPECT_EQ(key, want);
            }
            EXPECT_TRUE(removeFrameStyle(0));
            setCurrentDocumentIndex(previous);
        };
        for (const std::string& d : writeAndRead(wrote, read, 'D', order, false, register3)) ADD_FAILURE() << d;
        const DocumentIndex previous = setCurrentDocumentIndex(read.index());
        std::vector<int16_t> keys;
        for (const FrameStyleEntry& e : frameStyleEntries(&read.record())) keys.push_back(e.key);
        EXPECT_EQ(keys, (std::vector<int16_t>{1, 2}));
        int16_t key = -1;
        addFrameStyle(0x41424399u, &key);
        EXPECT_EQ(key, 0) << "2 and 1 are taken";
        EXPECT_EQ(frameStyleValue(&read.record(), 2), 0x41424302);
        EXPECT_EQ(frameStyleValue(&read.record(), 0), static_cast<int32_t>(0x41424399u));
        setCurrentDocumentIndex(previous);
    }
}

// The program's block records go into a 'C' file in their older 24-byte form, field by
// field, an item's and a layout's alike; a value word of -3 (none) becomes 0; records too
// short for the newer form, and every record of a 'D' file, go as they are.
TEST(DocumentFileIo, AnOlderFileKeepsTheProgramsBlockRecordsInTheirOlderForm) {
    ScopedProgramResources resources;
    ConverterRegistrations registrations;
    ASSERT_EQ(registerModuleBlockConverter(), 0);
    // A newer record of 42 bytes: each field holds bytes of its own offset.
    std::vector<uint8_t> newer(42);
    for (size_t i = 0; i < newer.size(); ++i) newer[i] = static_cast<uint8_t>(0x40 + i);
    const std::vector<uint8_t> older = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x5A, 0x5B,
                                        0x52, 0x53, 0x54, 0x55, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51};
    std::vector<uint8_t> none = newer;
    none[0x1A] = 0xFD;
    none[0x1B] = 0xFF;
    std::vector<uint8_t> olderNone = older;
    olderNone[0x0A] = olderNone[0x0B] = 0;
    const std::vector<uint8_t> shorter(27, 7);
    struct Case {
        std::vector<uint8_t> record, inC;
        const char* why;
    };
    const Case cases[] = {{newer, older, "a newer record"},
                          {none, olderNone, "a record of no value"},
                          {std::vector<uint8_t>(newer.begin(), newer.begin() + 28),
                           older, "the shortest newer record"},
                          {shorter, shorter, "a record too short"}};
    for (const Case& c : cases)
        for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}}) {
            SCOPED_TRACE(::testing::Message() << c.why << " in " << char(letter));
            ScopedTestDocument wrote, read;
            giveSpreads(wrote.record(), {}, {1});
            ItemObject* item = make(*spreadRecordAt(wrote.record(), 1), kItemPlain, 11, 5);
            item->moduleData[fourCC("VJBK")] = c.record;
            Handle block = HandleNew(static_cast<int32_t>(c.record.size()));
            std::memcpy(*block, c.record.data(), c.record.size());
            wrote.record().tagList.set(fourCC("VJBK"), 3, block);
            writeAndReadAs(wrote.record(), read.record(), letter);
            const std::vector<uint8_t>& want = letter == 'C' ? c.inC : c.record;
            ItemObject* readItem = itemById(read.id(), 11);
            ASSERT_NE(readItem, nullptr);
            EXPECT_EQ(readItem->moduleData[fourCC("VJBK")], want) << "the item's record";
            Handle readBlock = read.record().tagList.get(fourCC("VJBK"), 3);
            ASSERT_NE(readBlock, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(*readBlock, *readBlock + HandleSize(readBlock)), want) << "the layout's";
            EXPECT_EQ(item->moduleData[fourCC("VJBK")], c.record) << "the written record stays";
        }
}

// A box's blend, given through its slot-data field, goes into a 'C' file as the older
// 24-byte record and comes back as the box's blend; a 'D' file keeps all 42 bytes.
TEST(DocumentFileIo, ABoxsBlendSavedAsAnOlderFileKeepsItsOlderRecord) {
    ScopedProgramResources resources;
    ConverterRegistrations registrations;
    ASSERT_EQ(registerModuleBlockConverter(), 0);
    ItemSlotData blend{};
    blend.present = 1;
    for (size_t i = 0; i < kSlotDataSize; ++i) blend.bytes[i] = static_cast<uint8_t>(0x40 + i);
    const std::vector<uint8_t> older = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x5A, 0x5B,
                                        0x52, 0x53, 0x54, 0x55, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51};
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}}) {
        SCOPED_TRACE(std::string(1, static_cast<char>(letter)));
        ScopedTestDocument wrote, read;
        giveSpreads(wrote.record(), {}, {1});
        ItemObject* box = make(*spreadRecordAt(wrote.record(), 1), kItemPictureBox, 11, 1);
        ASSERT_EQ(box->setItemField13(&blend, nullptr), 0);
        writeAndReadAs(wrote.record(), read.record(), letter);
        ItemObject* readBox = itemById(read.id(), 11);
        ASSERT_NE(readBox, nullptr);
        ASSERT_TRUE(hasItemSlotData(readBox)) << "the box keeps its blend";
        const auto found = readBox->moduleData.find(kSlotDataKey);
        ASSERT_NE(found, readBox->moduleData.end());
        EXPECT_EQ(found->second, letter == 'C' ? older : std::vector<uint8_t>(blend.bytes, blend.bytes + kSlotDataSize));
        EXPECT_EQ(box->moduleData[kSlotDataKey].size(), kSlotDataSize) << "the written box keeps its 42 bytes";
    }
}

// A 'C' file keeps an item's property index and a text box's as records of their own
// (16 bits, host order); 'D' keeps no such records.
TEST(DocumentFileIo, AnOlderFileKeepsPropertyIndexesAsRecords) {
    ScopedProgramResources resources;
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}}) {
        SCOPED_TRACE(std::string(1, static_cast<char>(letter)));
        ScopedTestDocument wrote, read;
        giveSpreads(wrote.record(), {}, {1});
        SpreadRecord& spread = *spreadRecordAt(wrote.record(), 1);
        ItemObject* plain = make(spread, kItemPlain, 11, 5);
        plain->propertyIndex = INT16_MAX;
        ItemObject* none = make(spread, kItemPlain, 12, 5);
        auto* box = make<TextBoxItem>(spread, kItemTextBox, 13, 5);
        box->textBoxPropertyIndex = 7;
        writeAndReadAs(wrote.record(), read.record(), letter);
        for (const std::string& d : layoutDifferences(wrote.record(), read.record())) ADD_FAILURE() << d;
        const bool older = letter == 'C';
        auto record = [&](int32_t id, FourCharCode code) {
            ItemObject* item = itemById(read.id(), id);
            const auto found = item ? item->moduleData.find(code) : ItemModuleData::const_iterator{};
            return item && found != item->moduleData.end() ? found->second : std::vector<uint8_t>{};
        };
        EXPECT_EQ(record(11, kByteSettingCode), older ? std::vector<uint8_t>({0xFF, 0x7F}) : std::vector<uint8_t>{});
        EXPECT_EQ(record(13, kTextByteSettingCode), older ? std::vector<uint8_t>({7, 0}) : std::vector<uint8_t>{});
        EXPECT_TRUE(itemById(read.id(), 12)->moduleData.empty()) << "an item without an index";
        EXPECT_TRUE(plain->moduleData.empty() && none->moduleData.empty()) << "the written items keep none";
    }
}

TEST(DocumentFileIo, WhatItemsKeepBesideTheirRecordsComesBackAndItsLossIsCaught) {
    ScopedProgramResources resources;
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(::testing::Message() << letter << (order == kLittleEndianOrder ? " II" : " MM"));
            ScopedTestDocument wrote, read;
            try {
                for (const std::string& d : writeAndRead(wrote, read, letter, order, order != kLittleEndianOrder))
                    ADD_FAILURE() << d;
            } catch (const FileError& e) {
                FAIL() << e.source() << " line " << e.line() << " code " << e.code();
            }
            for (const std::string& d : layoutDifferences(wrote.record(), read.record())) ADD_FAILURE() << d;
            const bool streams = letter == 'D';
            ItemObject* line = itemById(read.id(), 2);
            ItemObject* picture = itemById(read.id(), 4);
            ItemObject* box = itemById(read.id(), 5);
            ItemObject* plain = itemById(read.id(), 1);
            ASSERT_TRUE(line && picture && box && plain);
            ASSERT_TRUE(line->contentRefs[0]);
            EXPECT_EQ(HandleSize(line->contentRefs[0]), 4);
            EXPECT_EQ(static_cast<Kind5Item*>(itemIn(wrote.record(), 2))->byteB, 0) << "the saved content is no change";
            for (int32_t id : {2, 4, 5}) {
                const uint32_t was = itemAuxDataPointer(itemIn(wrote.record(), id));
                const uint32_t is = itemAuxDataPointer(itemIn(read.record(), id));
                EXPECT_NE(is, 0u) << id;
                EXPECT_NE(is, was) << id << ": the path handle is the reader's own";
            }
            EXPECT_EQ(itemRunaroundContour(*plain).auxData[0], 0u);
            EXPECT_EQ(plain->moduleData.size(), 2u) << "an older file keeps module data too";
            EXPECT_EQ(box->kind == kItemTextBox && static_cast<TextBoxItem*>(box)->resetMarker == INT32_MIN, streams);
            EXPECT_EQ(spreadRecordAt(read.record(), 1)->spreadValue2, streams ? INT32_MAX : 0);
            String label;
            EXPECT_EQ(pageLabelText(read.record(), 2, label, false), 0);
            EXPECT_EQ(label.view(), "ii") << "the page label comes back";

            // Plants: each drops one thing from the read layout.
            struct Plant {
                const char* says;
                bool stored;  // in this format
                std::function<void()> drop;
            };
            auto* readBox = static_cast<TextBoxItem*>(box);
            const Plant plants[] = {
                {"item 2: its content differs", true, [&] { HandleDisposeClear(&line->contentRefs[0]); }},
                {"item 4: its runaround path differs", true,
                 [&] { HandleSetSize(Handle::fromRef(itemAuxDataPointer(picture)), 1); }},
                {"item 1: its tags differ", streams, [&] { plain->tags().remove(fourCC("Vnam"), 3); }},
                {"item 1: its module data differ", true, [&] { plain->moduleData.erase(fourCC("JFR2")); }},
                {"item 4: its data object differs", streams, [&] { itemDataObject(picture)->data.pop_back(); }},
                {"item 5: its text value differs", streams, [&] { readBox->resetMarker = -1; }},
                {"item 5: its extra object differs", streams, [&] { HandleDisposeClear(&readBox->auxHandle); }},
                {"spread 1: its extra data differ", streams,
                 [&] { HandleDisposeClear(&spreadRecordAt(read.record(), 1)->spreadData); }},
                {"spread 2: its 32-bit value differs", streams, [&] { spreadRecordAt(read.record(), 2)->spreadValue2 = 0; }},
                {"the page tags differ", true, [&] { read.record().pageTags.clear(); }},
                {"item 1: its field shade differs", true, [&] { plain->backgroundShade ^= 0x1234; }},
                {"item 5: its field gutter differs", true, [&] { readBox->gutterWidth = 0; }},
                {"item 4: its field kind part differs", true, [&] { static_cast<PictureBoxItem*>(picture)->pictureValue = 0; }},
            };
            for (const Plant& plant : plants) {
                if (!plant.stored) continue;
                SCOPED_TRACE(plant.says);
                plant.drop();
                const std::vector<std::string> d = layoutDifferences(wrote.record(), read.record());
                EXPECT_TRUE(std::any_of(d.begin(), d.end(), [&](const std::string& line) {
                    return line.find(plant.says) != std::string::npos;
                })) << ::testing::PrintToString(d);
            }
        }
}

// Every field of an item's stored record is compared by the record's field list: a field
// the read item lost is named.
TEST(DocumentFileIo, EveryStoredFieldOfAnItemRecordIsCompared) {
    ScopedTestDocument a, b;
    fillLayout(a.record());
    fillLayout(b.record());
    ItemObject* item = itemIn(b.record(), 4);
    ASSERT_NE(item, nullptr);
    std::vector<uint8_t> original(item->storedFormSize(ItemForm::full));
    item->writeStoredForm(ItemForm::full, original.data(), original.size());
    int planted = 0;
    for (const RecordFieldInfo& field : RecordLayout<StoredItemRecord>::kFields) {
        SCOPED_TRACE(field.name);
        std::vector<uint8_t> changed = original;
        // The last byte of the field: a flag, code or count changes by it as well.
        changed[static_cast<size_t>(field.offset + field.size - 1)] ^= 0x01;
        item->readStoredForm(ItemForm::full, changed.data(), changed.size(), true);
        std::vector<uint8_t> now(original.size());
        item->writeStoredForm(ItemForm::full, now.data(), now.size());
        const bool kept = now != original;
        const std::vector<std::string> d = layoutDifferences(a.record(), b.record());
        const std::string says = std::string(field.name) == "kind" ? std::string("item 4: of another kind")
                                                                   : std::string("item 4: its field ") + field.name + " differs";
        // A field the item does not take from a record (its id, kind, handles, reserved
        // bytes) cannot be lost by a save either; every other must be named.
        if (kept) {
            ++planted;
            EXPECT_TRUE(std::any_of(d.begin(), d.end(), [&](const std::string& line) {
                return line.find(says) != std::string::npos;
            })) << ::testing::PrintToString(d);
        }
        item->readStoredForm(ItemForm::full, original.data(), original.size(), true);
    }
    EXPECT_GT(planted, 15);
    for (const std::string& line : layoutDifferences(a.record(), b.record())) ADD_FAILURE() << line;
}

// The model's tables hold more than the layout shows: a story whose box lies in another
// layout and one held only by undo records. A 'D' file takes the subset the layout shows;
// a 'C' file a copy of every story for its version. Either way the layout's own tables
// are as they were after the write.
TEST(DocumentFileIo, TheTextTablesWrittenAreTheSubsetOrTheCopyOfTheirVersion) {
    ScopedProgramResources resources;
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(::testing::Message() << letter << (order == kLittleEndianOrder ? " II" : " MM"));
            ScopedTestDocument wrote;
            fillLayout(wrote.record());
            wrote.record().versionLetter = letter;
            TextAttributeTables& tables = *tablesOf(wrote.record());
            TextBoxItem elsewhere(wrote.record().documentId + 1);
            StoryRef other = tables.createStory(false, kReasonBoxChain, &elsewhere, nullptr);
            storyOf(other)->typingAttributes().fontNumber = 21;
            appendStoryText(storyOf(other), u"Shown in another layout");
            StoryRef undoOnly = tables.createStory(false, kReasonTemporaryHold, nullptr, nullptr);
            storyOf(undoOnly)->typingAttributes().fontNumber = 22;
            appendStoryText(storyOf(undoOnly), u"Deleted, kept for undo");
            ItemObject* box1 = spreadRecordAt(wrote.record(), 2)->firstItem;
            while (box1 && box1->itemId != 5) box1 = box1->next;
            ASSERT_TRUE(box1);
            const StoryRef shown = tables.storyOfItem(box1);
            tables.attachStory(shown, kReasonSharedContent, nullptr);
            const int32_t records = tables.formatRecords().characterRecordCount();

            HandleGuard image(HandleNew(0));
            {
                BlockDocumentFile file(nullptr, image.h, order != kLittleEndianOrder, newFormatHandler(letter), 2, order);
                ASSERT_NO_THROW(writeLayoutFile(wrote.record(), file, letter));
            }
            {
                // The image behind the byte that picks order and letter seeds the layout target.
                std::vector<uint8_t> input{uint8_t((order != kLittleEndianOrder ? 1 : 0) | (letter == 'C' ? 2 : 0))};
                input.insert(input.end(), *image.h, *image.h + HandleSize(image.h));
                EXPECT_TRUE(writeSeedIfAsked("document/fuzz/seeds", "layout_file_fuzz",
                                             std::string(1, char(letter)) + (order == kLittleEndianOrder ? "-II" : "-MM"),
                                             input));
            }
            EXPECT_EQ(tables.storyOfItem(box1), shown) << "the box shows its own story again";
            EXPECT_EQ(tables.storyCount(), 3u);
            EXPECT_EQ(tables.formatRecords().characterRecordCount(), records);
            EXPECT_EQ(storyOf(other)->typingAttributes().fontNumber, 21);

            ScopedTestDocument read;
            {
                BlockDocumentFile file(nullptr, image.h, order != kLittleEndianOrder, newFormatHandler(letter), 2, order);
                ASSERT_NO_THROW(readLayoutFile(read.record(), file, letter));
            }
            EXPECT_FALSE(isUndoSuspended()) << "the read resumes undo recording";
            TextAttributeTables& readTables = *tablesOf(read.record());
            const bool subset = letter == 'D';
            EXPECT_EQ(readTables.storyCount(), subset ? 1u : 3u);
            EXPECT_EQ(readTables.storyById(storyOf(other)->storyId()) != nullptr, !subset);
            EXPECT_EQ(readTables.storyById(storyOf(undoOnly)->storyId()) != nullptr, !subset);
            if (subset) {
                EXPECT_LT(readTables.formatRecords().characterRecordCount(), records) << "fonts 21 and 22 left";
            }
            for (const std::string& d : layoutDifferences(wrote.record(), read.record())) ADD_FAILURE() << d;
            tables.detachStory(other, kReasonBoxChain, &elsewhere);
        }
}

TEST(DocumentFileIo, TheComparisonNamesWhatDiffers) {
    ScopedTestDocument a, b;
    fillLayout(a.record());
    fillLayout(b.record());
    for (const std::string& line : layoutDifferences(a.record(), b.record())) ADD_FAILURE() << line;
    b.record().name.assign("Other");
    spreadRecordAt(b.record(), 2)->firstItem->next->rotation = 5;
    auto* box3 = static_cast<TextBoxItem*>(spreadRecordAt(b.record(), 3)->firstItem->next);
    box3->previousBox->nextBox = nullptr;
    box3->previousBox = nullptr;
    const std::vector<std::string> d = layoutDifferences(a.record(), b.record());
    auto says = [&](const std::string& text) {
        for (const std::string& line : d)
            if (line.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(says("the name is \"Other\""));
    EXPECT_TRUE(says("spread 2, item 3: its field rotation differs"));
    EXPECT_TRUE(says("item 9: its text chain differs"));
    EXPECT_FALSE(says("dispatcher")) << "the same sets";
    EXPECT_FALSE(says("the item lists differ"));
    EXPECT_FALSE(says("the data the text tables keep differs"));
    EXPECT_FALSE(says("module data"));
    tablesOf(b.record())->setStoredData(bytesHandle({'t', 'x', 't', 2}));
    (*b.record().tagList.get(fourCC("JFR2"), INT16_MAX))[0] = 8;
    (*b.record().auxHandle)[4] = 0;
    HandleAs<FontStyleSlotEntry>(b.record().fontTables.fontStyleTables)[kFontStyleTableCount - 1].value = 6;
    (*HandleAs<KernHandleEntry>(b.record().fontTables.kernHandleList)[0].data)[7] ^= 1;
    EXPECT_EQ(unlinkItemFromList(box3), 0);
    const std::vector<std::string> lists = layoutDifferences(a.record(), b.record());
    EXPECT_NE(std::find(lists.begin(), lists.end(), "the item lists differ"), lists.end());
    EXPECT_NE(std::find(lists.begin(), lists.end(), "the data the text tables keep differs"), lists.end());
    EXPECT_NE(std::find(lists.begin(), lists.end(), "the layout's module data differ"), lists.end());
    EXPECT_NE(std::find(lists.begin(), lists.end(), "the extra block differs"), lists.end());
    EXPECT_NE(std::find(lists.begin(), lists.end(), "the font-style slots differ"), lists.end());
    EXPECT_NE(std::find(lists.begin(), lists.end(), "the kerning tables differ"), lists.end());
    b.record().model->dispatcher1->tags.begin()->second = 2;
    b.record().model->dispatcher2->tags.begin()->second = 9;
    b.record().model->documentIdTable().allocateId();
    const std::vector<std::string> sets = layoutDifferences(a.record(), b.record());
    for (const char* line : {"the handler sets or attribute sets of the record dispatcher differ",
                             "the handler sets or attribute sets of the text-box dispatcher differ",
                             "the document id table differs"})
        EXPECT_NE(std::find(sets.begin(), sets.end(), line), sets.end()) << line;

    // The same items, one more character in the story: the boxes that show it are to be
    // composed again (the box holding the end, and the one after it, its list reset).
    ScopedTestDocument c;
    fillLayout(c.record());
    TextAttributeTables& tables = *tablesOf(c.record());
    appendStoryText(storyOf(tables.storyOfItem(spreadRecordAt(c.record(), 2)->firstItem->next->next->next)), u"!");
    const std::vector<std::string> text = layoutDifferences(a.record(), c.record());
    EXPECT_EQ(text, (std::vector<std::string>{"spread 3, item 8: its field lineListState differs",
                                              "spread 3, item 8: its field linesMovedBack differs",
                                              "spread 3, item 9: its field lineListState differs",
                                              "spread 3, item 9: its field linesMovedBack differs",
                                              "spread 3, item 9: its field flags differs",
                                              "spread 3, item 9: its field composerValue differs",
                                              "the text chain starting at text box 5 shows another text",
                                              "the text chain starting at text box 5 has other character runs",
                                              "the text chain starting at text box 5 has other paragraph runs"}));
}

TEST(DocumentFileIo, DamageInABigEndianContainerIsAReadError) {
    ScopedProgramResources resources;
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}}) {
        SCOPED_TRACE(letter);
        ScopedTestDocument wrote;
        fillLayout(wrote.record());
        wrote.record().versionLetter = letter;
        Handle image = HandleNew(0);
        {
            BlockDocumentFile file(nullptr, image, true, newFormatHandler(letter), 2, kBigEndianOrder);
            writeLayoutFile(wrote.record(), file, letter);
        }
        ASSERT_EQ(convertLayoutImage(image, letter), noErr);
        // Where the words lie, found by a read of the converted file: the handles read and
        // the root part's first run.
        std::vector<StoredHandlePlace> places;
        RunPosition root{};
        {
            ScopedTestDocument first;
            HandleLoggingFile file(nullptr, image, false, newFormatHandler(letter), 2, kBigEndianOrder);
            readLayoutFile(first.record(), file, letter);
            places = file.places;
            ASSERT_EQ(file.openPart(BlockStream::kRootPartId), noErr);
            file.getPartPosition(BlockStream::kRootPartId, &root);
        }
        auto startOf = [](const RunPosition& at) { return int64_t(at.lastBlock) * 1024 - 4 - at.dataSize + at.offset; };
        auto inRun = [](const StoredHandlePlace& p) { return p.at.offset + 4 <= p.at.dataSize; };
        auto firstIn = std::find_if(places.begin(), places.end(), inRun);
        auto lastIn = std::find_if(places.rbegin(), places.rend(), inRun);
        ASSERT_NE(firstIn, places.end());
        struct Damage {
            const char* what;
            int64_t offset;
            uint32_t value;
        };
        const int32_t rootRun = root.lastBlock;  // a one-block run: its id is its block
        const Damage damages[] = {
            {"the directory's part count", 1024 + 8, 0x01000000},
            {"the root part's link out of range", int64_t(root.lastBlock) * 1024 - 4, 0x00400000},
            {"the root part's link back to itself", int64_t(root.lastBlock) * 1024 - 4, uint32_t(rootRun)},
            {"the first handle's size", startOf(firstIn->at), 0x7FFFFFF0},
            {"the last handle's size", startOf(lastIn->at), 0x7FFFFFF0},
        };
        ASSERT_EQ(root.dataSize, 1020);
        for (const Damage& d : damages) {
            SCOPED_TRACE(d.what);
            Handle damaged = image;
            ASSERT_EQ(HandleDuplicate(&damaged), noErr);
            storeBigEndian32(d.value, *damaged + d.offset);
            EXPECT_THROW(
                {
                    BlockDocumentFile file(nullptr, damaged, false, newFormatHandler(letter), 2, kBigEndianOrder);
                    ScopedTestDocument read;
                    readLayoutFile(read.record(), file, letter);
                },
                FileError);
            HandleDispose(damaged);
        }
        HandleDispose(image);
    }
}

TEST(DocumentFileIo, AFileThatDoesNotHoldItsSpreadsFailsToOpen) {
    ScopedProgramResources resources;
    ScopedTestDocument wrote;
    fillLayout(wrote.record());
    Handle image = HandleNew(0);
    {
        BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
        writeLayoutFile(wrote.record(), file, 'D');
    }
    // Each cut of the file image ends in a read error, never in a layout with less in it.
    const int32_t size = HandleSize(image);
    for (int32_t cut : {size / 2, size - 64, size - 1}) {
        SCOPED_TRACE(cut);
        Handle shorter = image;
        ASSERT_EQ(HandleDuplicate(&shorter), noErr);
        HandleSetSize(shorter, cut);
        ScopedTestDocument read;
        const int32_t spreadsBefore = HandleSize(read.record().spreads);
        EXPECT_THROW(
            {
                BlockDocumentFile file(nullptr, shorter, false, newFormatHandler('D'), 2, kLittleEndianOrder);
                readLayoutFile(read.record(), file, 'D');
            },
            FileErrorB);
        EXPECT_EQ(HandleSize(read.record().spreads), spreadsBefore) << "the layout keeps what it had";
        EXPECT_EQ(tablesOf(read.record())->storyCount(), 0u) << "no story of a file that did not open";
        HandleDispose(shorter);
    }
    // A layout whose counts say more spreads than it holds is refused when written.
    wrote.record().settings.documentSpreadCount = 5;
    {
        BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
        EXPECT_THROW(writeLayoutFile(wrote.record(), file, 'D'), FileError);
    }
    wrote.record().settings.documentSpreadCount = 2;
    HandleDispose(image);
}

// A file that notes the parts made while it is written and, while it is read, lets one
// part give only a budget of bytes, as a part cut short does.
class CuttingFile : public BlockDocumentFile {
public:
    using BlockDocumentFile::BlockDocumentFile;
    OSErr createPart(int32_t part, int32_t initialSize, bool keep) override {
        if (part != rootPartId()) made.push_back(part);
        return BlockDocumentFile::createPart(part, initialSize, keep);
    }
    OSErr readBytes(int32_t part, int32_t n, void* destination) override {
        if (part == cutPart) {
            if (n > budget) return eofErr;
            budget -= n;
        }
        return BlockDocumentFile::readBytes(part, n, destination);
    }
    OSErr readHandle(int32_t part, Handle* handle, int mode) override {
        if (part == cutPart && budget <= 0) return eofErr;
        return BlockDocumentFile::readHandle(part, handle, mode);
    }
    std::vector<int32_t> made;
    int32_t cutPart = 0;
    int32_t budget = 0;
};

TEST(DocumentFileIo, ACutOrDamagedDispatcherOrIdTableFailsAndLeavesTheLayoutAsItWas) {
    ScopedProgramResources resources;
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        const bool noSwap = order != kLittleEndianOrder;
        ScopedTestDocument wrote;
        fillLayout(wrote.record());
        Handle image = HandleNew(0);
        {
            CuttingFile file(nullptr, image, noSwap, newFormatHandler('D'), 2, order);
            writeLayoutFile(wrote.record(), file, 'D');
        }
        struct Cut {
            const char* part;
            int32_t id;
            int32_t budget;
        };
        // The parts of the record and text-box dispatchers and the id table, by their keys.
        int32_t records = 0, boxes = 0, table = 0;
        {
            BlockDocumentFile file(nullptr, image, noSwap, newFormatHandler('D'), 2, order);
            const PartDirectory directory = readLayoutDirectory(file, 'D');
            records = directory.partOf(kRecordDispatcherKey);
            boxes = directory.partOf(kTextBoxDispatcherKey);
            table = directory.partOf(kDocumentIdTableKey);
        }
        ASSERT_TRUE(records && boxes && table);
        const Cut cuts[] = {{"record dispatcher", records, 0},  {"record dispatcher", records, 6},
                            {"record dispatcher", records, 40}, {"text-box dispatcher", boxes, 30},
                            {"id table", table, 4},             {"id table", table, 20}};
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(::testing::Message() << cut.part << " after " << cut.budget << " bytes");
            ScopedTestDocument read;
            giveSpreads(read.record(), {}, {1});
            ItemObject* own = make(*spreadRecordAt(read.record(), 1), kItemPlain, 40, 5);
            DocumentModel& model = *read.record().model;
            const uint32_t set = model.dispatcher1->buildHandlerSet(-1, -1, own, 3, kindBits({3}), true);
            model.documentIdTable().allocateId();
            CuttingFile file(nullptr, image, noSwap, newFormatHandler('D'), 2, order);
            file.cutPart = cut.id;
            file.budget = cut.budget;
            EXPECT_THROW(readLayoutFile(read.record(), file, 'D'), FileErrorB);
            EXPECT_EQ(spreadRecordAt(read.record(), 1)->firstItem, own) << "the layout keeps its items";
            EXPECT_EQ(model.dispatcher1->handlerSets.size(), 1u);
            EXPECT_EQ(model.dispatcher1->useCount(set), 1);
            EXPECT_TRUE(model.dispatcher2->handlerSets.empty());
            EXPECT_TRUE(model.documentIdTable().isEmpty());
            EXPECT_FALSE(model.documentIdTable().ids.isFree(0)) << "the table keeps its ids";
            EXPECT_EQ(tablesOf(read.record())->storyCount(), 0u);
        }
        HandleDispose(image);
    }

    // A dispatcher the reader refuses: a set without its use count, or without its tag.
    for (auto damage : {+[](AttributeDispatcher& d) { d.useCounts.clear(); },
                        +[](AttributeDispatcher& d) { d.tags.clear(); }}) {
        ScopedTestDocument wrote;
        fillLayout(wrote.record());
        damage(*wrote.record().model->dispatcher1);
        Handle image = HandleNew(0);
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            writeLayoutFile(wrote.record(), file, 'D');
        }
        ScopedTestDocument read;
        const int32_t spreadsBefore = HandleSize(read.record().spreads);
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            EXPECT_THROW(readLayoutFile(read.record(), file, 'D'), FileErrorB);
        }
        EXPECT_EQ(HandleSize(read.record().spreads), spreadsBefore);
        EXPECT_TRUE(read.record().model->dispatcher1->handlerSets.empty());
        HandleDispose(image);
    }
}

// The font tables read are checked before the layout takes them: a kerning font naming a
// kerning entry the tables lack, frame runs that do not name every frame copy, or a name
// list that is not one fail the read, in both byte orders, and the layout keeps the tables
// it had. A kerning table whose counts run past its end is refused by the writer.
TEST(DocumentFileIo, DamagedFontTablesFailTheReadAndLeaveTheLayoutsTables) {
    ScopedProgramResources resources;
    struct Case {
        const char* why;
        void (*damage)(DocumentFontTables&);
    };
    const Case cases[] = {
        {"a kerning font names entry 3 of 2",
         [](DocumentFontTables& t) { HandleAs<KerningFontEntry>(t.kernFontList)[1].words[kKerningIdWord] = 3; }},
        {"a kerning font names entry -1",
         [](DocumentFontTables& t) { HandleAs<KerningFontEntry>(t.kernFontList)[0].words[kKerningIdWord] = -1; }},
        {"a kerning style counts more pairs than it holds",
         [](DocumentFontTables& t) { HandleAs<int16_t>(HandleAs<KernHandleEntry>(t.kernHandleList)[0].data)[2] = 3; }},
        {"the frame run names three copies of two", [](DocumentFontTables& t) { HandleAs<int16_t>(t.frameIndex)[1] = 3; }},
        {"the frame run names one copy of two", [](DocumentFontTables& t) { HandleAs<int16_t>(t.frameIndex)[1] = 1; }},
        {"the name list counts more names than it holds",
         [](DocumentFontTables& t) { HandleAs<int16_t>(t.fontSlotTable)[kFontNameCountOffset / 2] = 1000; }},
    };
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.why << (order == kLittleEndianOrder ? " II" : " MM"));
            ScopedTestDocument wrote, read;
            fillLayout(wrote.record());
            c.damage(wrote.record().fontTables);
            Handle image = HandleNew(0);
            const bool swapped = order != kLittleEndianOrder;
            {
                BlockDocumentFile file(nullptr, image, swapped, newFormatHandler('D'), 2, order);
                try {
                    writeLayoutFile(wrote.record(), file, 'D');
                } catch (const FileError&) {
                    // A kerning table that is not sound is refused before any file holds it.
                    EXPECT_NE(std::string(c.why).find("kerning style"), std::string::npos);
                    HandleDispose(image);
                    continue;
                }
                EXPECT_EQ(std::string(c.why).find("kerning style"), std::string::npos) << "written";
            }
            const Handle names = read.record().fontTables.fontSlotTable;
            {
                BlockDocumentFile file(nullptr, image, swapped, newFormatHandler('D'), 2, order);
                EXPECT_THROW(readLayoutFile(read.record(), file, 'D'), FileErrorB);
            }
            EXPECT_EQ(read.record().fontTables.fontSlotTable, names);
            EXPECT_TRUE(read.record().slotFlags & kSlotFontTables);
            HandleDispose(image);
        }
}

// A read list whose members stand for one another shows its first member and marks the
// others; the marks are not stored. Lists of the other kind, and reads while owner blocks
// are bypassed, come back with no member marked.
TEST(DocumentFileIo, AReadListOfAlternativesShowsOneMember) {
    ScopedProgramResources resources;
    struct Case {
        std::vector<bool> marked;  // as written, members 1 to 3
        bool alternatives;
        bool bypassed;
        std::vector<bool> want;
        const char* why;
    };
    const Case cases[] = {
        {{true, false, true}, true, false, {false, true, true}, "the second member shown"},
        {{true, true, true}, true, false, {false, true, true}, "none shown"},
        {{false, false, false}, true, false, {false, true, true}, "all shown"},
        {{true, false, true}, false, false, {false, false, false}, "not alternatives"},
        {{true, true, true}, true, true, {false, false, false}, "owner blocks bypassed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ScopedTestDocument wrote, read;
        giveSpreads(wrote.record(), {}, {1});
        SpreadRecord& spread = *spreadRecordAt(wrote.record(), 1);
        ItemObject* members[3] = {make(spread, kItemPlain, 11, 5), make(spread, kItemPlain, 12, 5),
                                  make(spread, kItemPlain, 13, 5)};
        ASSERT_EQ(linkItems(members[0], members[1], 0, 0), 0);
        ItemOwnerBlock& list = *members[0]->ownerBlock;
        addToItemList(list, members[2], 2);
        if (c.alternatives) list.flagWords[0] |= 0x2;
        for (int i = 0; i < 3; ++i) markItemTree(members[i], c.marked[size_t(i)] ? 1 : 0);
        Handle image = HandleNew(0);
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            writeLayoutFile(wrote.record(), file, 'D');
        }
        {
            const uint8_t saved = ownerBlocksBypassedState();
            setOwnerBlocksBypassed(c.bypassed ? 1 : 0);
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            readLayoutFile(read.record(), file, 'D');
            setOwnerBlocksBypassed(saved);
        }
        HandleDispose(image);
        for (int i = 0; i < 3; ++i) {
            ItemObject* member = itemById(read.id(), 11 + i);
            ASSERT_NE(member, nullptr);
            EXPECT_EQ((member->thirdFlags & 0x0400) != 0, c.want[size_t(i)]) << "member " << i + 1;
        }
    }
}

// The layout's own parts are not trusted: a module data part counting more blocks than it
// holds, or an extra block longer than its part, fails the read, and the layout keeps what
// it had.
TEST(DocumentFileIo, ADamagedModuleDataOrExtraBlockPartFailsTheRead) {
    ScopedProgramResources resources;
    struct Case {
        int16_t key;
        std::vector<uint8_t> bytes;
        const char* why;
    };
    const Case cases[] = {
        {kLayoutModuleDataKey, {0xFF, 0xFF, 0xFF, 0x7F}, "the largest count and no block"},
        {kLayoutModuleDataKey, {0xFF, 0xFF, 0xFF, 0xFF}, "a negative count"},
        {kExtraBlockKey, {0xFF, 0xFF, 0xFF, 0x7F}, "an extra block longer than its part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ScopedTestDocument wrote, read;
        fillLayout(wrote.record());
        Handle image = HandleNew(0);
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            writeLayoutFile(wrote.record(), file, 'D');
        }
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            const int32_t part = readLayoutDirectory(file, 'D').partOf(c.key);
            ASSERT_NE(part, 0);
            ASSERT_NO_FATAL_FAILURE(replacePart(file, part, c.bytes));
        }
        read.record().tagList.set(fourCC("Vown"), 0, bytesHandle({1}));
        Handle ownBlock = read.record().auxHandle;
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            EXPECT_THROW(readLayoutFile(read.record(), file, 'D'), FileErrorB);
        }
        EXPECT_NE(read.record().tagList.get(fourCC("Vown")), nullptr);
        EXPECT_EQ(read.record().auxHandle, ownBlock);
        HandleDispose(image);
    }
}

// ---- what a layout read tells and registers ----

std::vector<std::pair<ItemObject*, uint8_t>>* addedItems = nullptr;

int32_t noteAddedItem(void* block) {
    auto* notice = static_cast<ItemAddedNotice*>(block);
    addedItems->push_back({ObjectFromRefAs<ItemObject>(notice->item), notice->flag});
    return 0;
}

// Modules hear of every item read (flag 0), in the order read, once the layout holds it;
// a file that fails to open tells them of none.
TEST(DocumentFileIo, ModulesHearOfEachItemReadOnceTheLayoutHoldsIt) {
    ScopedProgramResources resources;
    startHookBus();
    std::vector<std::pair<ItemObject*, uint8_t>> added;
    addedItems = &added;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookItemAdded, noteAddedItem, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    {
        ScopedTestDocument wrote;
        fillLayout(wrote.record());
        Handle image = HandleNew(0);
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            writeLayoutFile(wrote.record(), file, 'D');
        }
        EXPECT_TRUE(added.empty()) << "a write tells of nothing";
        ScopedTestDocument read;
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            readLayoutFile(read.record(), file, 'D');
        }
        std::vector<ItemObject*> items;
        for (int32_t n = 1; SpreadRecord* spread = spreadRecordAt(read.record(), n); ++n)
            for (ItemObject* item : spreadItemsInOrder(*spread)) items.push_back(item);
        ASSERT_EQ(added.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(added[i].first, items[i]) << i;
            EXPECT_EQ(added[i].second, 0) << i;
            EXPECT_EQ(itemById(read.id(), items[i]->itemId), items[i]) << "registered before modules hear of it";
        }
        added.clear();
        HandleSetSize(image, HandleSize(image) / 2);
        ScopedTestDocument failed;
        EXPECT_THROW(
            {
                BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
                readLayoutFile(failed.record(), file, 'D');
            },
            FileErrorB);
        EXPECT_TRUE(added.empty());
        HandleDispose(image);
    }
    unregisterHookHandler(kHookItemAdded, handle);
    addedItems = nullptr;
    stopHookBus();
}

// A layout whose change flags ask for whole points reads every item's first geometry word
// rounded to the nearest point; without the flag the words come back as written.
TEST(DocumentFileIo, ALayoutThatAsksForWholePointsReadsItsItemsOnThem) {
    ScopedProgramResources resources;
    ScopedTestDocument wrote;
    fillLayout(wrote.record());
    size_t written = 0;
    for (int32_t n = 1; SpreadRecord* spread = spreadRecordAt(wrote.record(), n); ++n)
        for (ItemObject* item : spreadItemsInOrder(*spread)) item->geometry.words[0] = 0x12345, ++written;
    ASSERT_GT(written, 0u);
    Handle image = HandleNew(0);
    {
        BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
        writeLayoutFile(wrote.record(), file, 'D');
    }
    for (bool snap : {false, true}) {
        SCOPED_TRACE(snap ? "the flag set" : "the flag clear");
        ScopedTestDocument read;
        if (snap) read.record().typeSettings.flags2[0] |= kWholePointSnapFlag;
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            readLayoutFile(read.record(), file, 'D');
        }
        size_t seen = 0;
        for (int32_t n = 1; SpreadRecord* spread = spreadRecordAt(read.record(), n); ++n)
            for (ItemObject* item : spreadItemsInOrder(*spread)) {
                EXPECT_EQ(item->geometry.words[0], snap ? 0x10000 : 0x12345) << item->itemId;
                ++seen;
            }
        EXPECT_EQ(seen, written);
    }
    HandleDispose(image);
}

// The automatic text boxes of master spreads (bit 1) take their places in the page
// text-box table again: at their spread's first master page, its second when bit 0 (right
// page) is set. The table keeps nothing of the layout's old items. It has a place for
// every master page even when the document has fewer pages than its masters.
TEST(DocumentFileIo, AutomaticMasterBoxesAreRegisteredForTheirPagesAgain) {
    ScopedProgramResources resources;
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}})
    for (bool fewerPages : {false, true}) {
        SCOPED_TRACE(testing::Message() << letter << (fewerPages ? " with one document page" : ""));
        ScopedTestDocument wrote;
        if (fewerPages) giveSpreads(wrote.record(), {1, 2, 1}, {1});
        else giveSpreads(wrote.record(), {1, 2, 1}, {2, 2});
        struct Box { int32_t spread, id; uint16_t flags; };
        const Box boxes[] = {
            {1, 1, 0x2},  // page 1
            {2, 2, 0x2},  // the left page of master spread 2: page 2
            {2, 3, 0x3},  // its right page: page 3
            {2, 6, 0x1},  // not automatic
            {3, 4, 0x3},  // the right page of a one-page master: beyond it
            {4, 5, 0x3},  // a document spread: not registered
        };
        for (const Box& b : boxes) make<TextBoxItem>(*spreadRecordAt(wrote.record(), b.spread), kItemTextBox, b.id, 5)
                                       ->textBoxFlags = b.flags;
        Handle image = HandleNew(0);
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler(letter), 2, kLittleEndianOrder);
            writeLayoutFile(wrote.record(), file, letter);
        }
        ScopedTestDocument read;
        giveSpreads(read.record(), {}, {1, 1, 1, 1});
        ItemObject* old = make<TextBoxItem>(*spreadRecordAt(read.record(), 1), kItemTextBox, 40, 5);
        ASSERT_TRUE(registerPageTextBox(read.record(), 3, old));
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler(letter), 2, kLittleEndianOrder);
            readLayoutFile(read.record(), file, letter);
        }
        HandleDispose(image);
        const int32_t id = read.id();
        EXPECT_EQ(registeredPageTextBox(read.record(), 1), itemById(id, 1));
        EXPECT_EQ(registeredPageTextBox(read.record(), 2), itemById(id, 2));
        EXPECT_EQ(registeredPageTextBox(read.record(), 3), itemById(id, 3)) << "the right page, not the old item";
        EXPECT_EQ(registeredPageTextBox(read.record(), 4), nullptr);
        for (const Box& b : boxes) EXPECT_EQ(itemById(id, b.id)->textBoxFlags & 0x3, b.flags) << "flags as read";
    }
}

}  // namespace

// ---- the layout's own parts, padded and given counts they cannot hold ----

namespace {

// Reads the image into a layout that holds a block of its own; answers whether the read
// succeeded, checks that a failed read left the layout's own parts, and that a read that
// succeeded gave the layout written.
bool readsInto(Handle image, ByteOrderWord order, const DocumentRecord& wrote) {
    ScopedTestDocument read;
    read.record().tagList.set(fourCC("Vown"), 0, bytesHandle({1}));
    BlockDocumentFile file(nullptr, image, order != kLittleEndianOrder, newFormatHandler('D'), 2, order);
    try {
        readLayoutFile(read.record(), file, 'D');
    } catch (const FileErrorB&) {
        EXPECT_NE(read.record().tagList.get(fourCC("Vown")), nullptr);
        return false;
    }
    // A block the file does not hold stays beside those read.
    EXPECT_EQ(read.record().tagList.remove(fourCC("Vown")), noErr);
    for (const std::string& d : layoutDifferences(wrote, read.record())) ADD_FAILURE() << d;
    return true;
}

}  // namespace

// Counts far beyond what the module data part or any of the font tables holds (the
// largest, with the sign bit, and those whose entries times their size pass 32 bits) fail
// the read in both byte orders, and none is trusted for an allocation; a part with bytes
// after what its reader takes reads the layout as written.
TEST(DocumentFileIo, OvercountedLayoutPartsFailTheRead) {
    ScopedProgramResources resources;
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        const bool big = order != kLittleEndianOrder;
        SCOPED_TRACE(big ? "MM" : "II");
        ScopedTestDocument wrote;
        fillLayout(wrote.record());
        Handle image = HandleNew(0);
        {
            BlockDocumentFile file(nullptr, image, big, newFormatHandler('D'), 2, order);
            writeLayoutFile(wrote.record(), file, 'D');
        }
        ASSERT_TRUE(readsInto(image, order, wrote.record())) << "the file as written";
        for (int16_t key : {kSettingsRecordKey, kLayoutModuleDataKey, kFontTablesKey, kExtraBlockKey}) {
            SCOPED_TRACE(::testing::Message() << "padded part of key " << key);
            Handle padded = copyOf(image);
            {
                BlockDocumentFile file(nullptr, padded, big, newFormatHandler('D'), 2, order);
                const int32_t part = readLayoutDirectory(file, 'D').partOf(key);
                ASSERT_NE(part, 0);
                std::vector<uint8_t> longer = partBytes(file, part);
                longer.insert(longer.end(), 64, 0xEE);
                replacePart(file, part, longer);
            }
            EXPECT_TRUE(readsInto(padded, order, wrote.record()));
            HandleDispose(padded);
        }
        // Counts no part can hold, each after the font tables' flag of its table.
        auto word = [&](uint32_t v) {
            std::vector<uint8_t> w(4);
            for (int i = 0; i < 4; ++i) w[size_t(big ? 3 - i : i)] = uint8_t(v >> (8 * i));
            return w;
        };
        struct Count {
            int16_t key;
            std::vector<uint8_t> head;
            uint32_t count;
        };
        std::vector<Count> counts;
        for (uint32_t n : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x1999999Au, 0x0AAAAAABu}) {
            counts.push_back({kLayoutModuleDataKey, {}, n});
            for (uint8_t table : {0x02, 0x04, 0x08, 0x10, 0x20}) counts.push_back({kFontTablesKey, {table}, n});
        }
        int32_t partOf[2] = {};
        {
            BlockDocumentFile file(nullptr, image, big, newFormatHandler('D'), 2, order);
            const PartDirectory directory = readLayoutDirectory(file, 'D');
            partOf[0] = directory.partOf(kLayoutModuleDataKey);
            partOf[1] = directory.partOf(kFontTablesKey);
        }
        for (const Count& c : counts) {
            SCOPED_TRACE(::testing::Message() << "key " << c.key << " count " << c.count
                                              << (c.head.empty() ? 0 : int(c.head[0])));
            Handle damaged = copyOf(image);
            {
                std::vector<uint8_t> bytes = c.head;
                const std::vector<uint8_t> w = word(c.count);
                bytes.insert(bytes.end(), w.begin(), w.end());
                bytes.insert(bytes.end(), 40, 0);
                BlockDocumentFile file(nullptr, damaged, big, newFormatHandler('D'), 2, order);
                replacePart(file, partOf[c.key == kFontTablesKey], bytes);
            }
            EXPECT_FALSE(readsInto(damaged, order, wrote.record()));
            HandleDispose(damaged);
        }
        HandleDispose(image);
    }
}

// A box whose stored object is an OLE 1 stream reads as an embedded object converted into
// a compound file (its native data, and its metafile as the cached picture the box shows);
// the converted bytes then go through the file unchanged.
namespace {

std::vector<uint8_t> storedObjectOfBox4;

void giveStoredObject(DocumentRecord& layout) {
    Handle h = HandleNew(int32_t(storedObjectOfBox4.size()));
    std::memcpy(*h, storedObjectOfBox4.data(), storedObjectOfBox4.size());
    HandleDispose(loadObjectIntoItem(*static_cast<PictureBoxItem*>(itemIn(layout, 4)), h));
}

}  // namespace

TEST(DocumentFileIo, AnOle1ObjectIsReadAsAnEmbeddedObject) {
    ScopedProgramResources resources;
    const uint8_t metafile[24] = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    std::vector<uint8_t> ole1 = embeddedOle1Stream("Paint", {5, 6, 7}, "METAFILEPICT", 2540, -1270, 32, {8, 0, 0, 0, 0, 0, 0, 0});
    ole1.insert(ole1.end(), metafile, metafile + sizeof metafile);
    storedObjectOfBox4 = ole1;
    ScopedTestDocument wrote, read;
    for (const std::string& d : writeAndRead(wrote, read, 'D', kBigEndianOrder, false, giveStoredObject)) ADD_FAILURE() << d;
    auto* box = static_cast<PictureBoxItem*>(itemIn(read.record(), 4));
    ASSERT_NE(oleRecordOf(box), nullptr);
    EXPECT_EQ(oleRecordOf(box)->kind, kOleEmbedded);
    const std::vector<uint8_t> converted = objectBytes(*box);
    StorageNode root;
    ASSERT_TRUE(readCompoundFile(converted.data(), converted.size(), root));
    ASSERT_NE(root.child(u"\x01Ole10Native"), nullptr);
    EXPECT_EQ(root.child(u"\x01Ole10Native")->bytes, (std::vector<uint8_t>{3, 0, 0, 0, 5, 6, 7}));
    OlePresentation picture;
    ASSERT_TRUE(objectPresentation(*box, picture));
    EXPECT_EQ(picture.format, 3u);
    EXPECT_EQ(picture.width, 2540);
    EXPECT_EQ(picture.height, 1270);
    EXPECT_EQ(picture.data, std::vector<uint8_t>(metafile, metafile + sizeof metafile));
    EXPECT_NE(pictureContentOf(box), nullptr) << "shown from its cached picture";

    storedObjectOfBox4 = converted;
    ScopedTestDocument wrote2, again;
    for (const std::string& d : writeAndRead(wrote2, again, 'D', kLittleEndianOrder, false, giveStoredObject))
        ADD_FAILURE() << d;
    EXPECT_EQ(objectBytes(*static_cast<PictureBoxItem*>(itemIn(again.record(), 4))), converted);
}

// A link counts once for each box that holds it, through a duplicate, a paste and the
// deletion of a group that holds two, each undone and redone.
TEST(DocumentFileIo, ALinkCountsOncePerBoxThroughCopiesAndUndo) {
    ScopedProgramResources resources;
    OpenedUndoDocument opened;
    DocumentRecord* layout = opened.record();
    ASSERT_NE(layout, nullptr);
    giveLinkedBox(*layout);
    const int32_t id = layout->documentId;
    ItemObject* box = itemIn(*layout, 4);
    ASSERT_EQ(documentLinkCount(id), 1);

    ItemObject* copy = duplicateRepeat(box, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(documentLinkCount(id), 2) << "duplicated";
    undoCommand(1);
    EXPECT_EQ(documentLinkCount(id), 1) << "duplicate undone";
    redoCommand();
    EXPECT_EQ(documentLinkCount(id), 2) << "duplicate redone";

    copy = nullptr;
    for (int32_t s = 1; SpreadRecord* spread = spreadRecordAt(*layout, s); ++s)
        for (ItemObject* item : spreadItemsInOrder(*spread))
            if (auto* other = dynamic_cast<PictureBoxItem*>(item); other && other != box && other->oleObject) copy = item;
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(addItemToSelection(box));
    ASSERT_TRUE(addItemToSelection(copy));
    ItemObject* group = currentItem();
    ASSERT_NE(group, nullptr);
    registerItemId(group, id, 100);
    ASSERT_EQ(groupSelection(group), 0);
    EXPECT_EQ(documentLinkCount(id), 2) << "grouped";
    ASSERT_EQ(deleteItemWithUndo(group), 0);
    EXPECT_EQ(documentLinkCount(id), 0) << "group deleted";
    undoCommand(1);
    EXPECT_EQ(documentLinkCount(id), 2) << "group deletion undone";
    redoCommand();
    EXPECT_EQ(documentLinkCount(id), 0) << "group deletion redone";
    undoCommand(1);
    ASSERT_EQ(documentLinkCount(id), 2);

    ItemObject* pasted =
        pasteItemOntoSpread(layout->documentIndex, 1, itemIn(*layout, 4), spreadRecordAt(*layout, 1), nullptr, true, false);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(documentLinkCount(id), 3) << "pasted";
    undoCommand(1);
    EXPECT_EQ(documentLinkCount(id), 2) << "paste undone";
    redoCommand();
    EXPECT_EQ(documentLinkCount(id), 3) << "paste redone";
    clearUndoAndHistory();
    EXPECT_EQ(documentLinkCount(id), 3) << "the history let go of";
}
