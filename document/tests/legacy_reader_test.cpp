#include "document/open/legacy_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <utility>
#include <set>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "document/document_pages.h"
#include "document/fuzz/legacy_fuzz_body.h"
#include "document/layout_view.h"
#include "items/item_box_drawing.h"
#include "items/tests/image_keeper.h"
#include "items/line_frame_geometry.h"
#include "items/picture_content.h"
#include "document/tag_container.h"
#include "document/document_record.h"
#include "document/document_settings_record.h"
#include "document/document_table.h"
#include "document/open/complete_read.h"
#include "document/open/document_file_job.h"
#include "fileformat/block_document_file.h"
#include "fileformat/format_handler.h"
#include "colour/colour_list.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/tests/colour_test_support.h"
#include "document/open/legacy_converters.h"
#include "document/open/older_documents.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "document/open/legacy_settings.h"
#include "toolbox/alerts.h"
#include "document/open/open_document.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/ruler_guides.h"
#include "document/tests/legacy_writer.h"
#include "document/tests/project_test_support.h"
#include "toolbox/tests/temp_file.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/resources.h"
#include "resources/default_lists.h"
#include "toolbox/files.h"
#include "fileformat/legacy_document_file.h"
#include "colour/item_colour_targets.h"
#include "items/item_reference.h"
#include "pictures/records/contour_commands.h"
#include "text/editing/text_box_chains.h"
#include "fileformat/handle_file.h"
#include "fileformat/handle_guard.h"
#include "fileformat/code_page.h"
#include "fileformat/code_page_resources.h"
#include "fileformat/document_cipher.h"
#include "fileformat/layout_swap.h"
#include "geometry/shape_handle.h"
#include "items/item_accessors.h"
#include "items/item_geometry.h"
#include "items/item_hit_testing.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/picture_box_item.h"
#include "items/text_box_item.h"
#include "items/text_box_records.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "undo/undo_history.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "output/print_settings.h"
#include "items/item_record_forms.h"
#include "text/stories/story.h"
#include "text/stories/format_records.h"
#include "text/text_attribute_tables.h"
#include "document/document_model.h"
#include "resources/resource_list.h"
#include "resources/resource_records.h"
#include "resources/resource_tables.h"
#include "resources/stored_record_forms.h"

namespace {

class LegacyReaderTest : public ProjectTest {
protected:
    // A band's version and byte order, as a trace names them.
    static std::string bandName(uint8_t version, ByteOrderWord order) {
        return std::to_string(version) + (order == kBigEndianOrder ? " MM" : " II");
    }
    // A document of the version and byte order holding the one spread.
    static LegacyTestDocument oldBandDocument(uint8_t version, ByteOrderWord order, const LegacyTestSpread& spread) {
        LegacyTestDocument d;
        d.version = version;
        d.order = order;
        d.spreads = {spread};
        return d;
    }
    // The colour id an old colour byte gives in the layout: 255 none, a built-in colour or
    // one of its list its own id, any other the new item's white.
    static int16_t oldColourIdIn(const DocumentRecord& layout, int16_t old) {
        if (old == 255) return kNoColour;
        if (old == 0 || old == 1 || (old >= 5 && old <= 8)) return old;
        return layout.model->resourceTables->colours.exchange().colourById(old) ? old : 0;
    }
    // A file of the version and byte order holding the one spread, opened; the layout or
    // null.
    DocumentRecord* openSpread(uint8_t version, ByteOrderWord order, const LegacyTestSpread& spread, int16_t* code) {
        return open(writeLegacyDocument(oldBandDocument(version, order, spread)), code);
    }
    // The same, its open expected to succeed.
    DocumentRecord* openedSpread(uint8_t version, ByteOrderWord order, const LegacyTestSpread& spread) {
        int16_t code = 0;
        DocumentRecord* layout = openSpread(version, order, spread, &code);
        EXPECT_EQ(code, 0);
        return layout;
    }
    // The same with the one item.
    DocumentRecord* openOneItem(uint8_t version, ByteOrderWord order, const LegacyTestItem& item, int16_t* code) {
        LegacyTestSpread spread;
        spread.items = {item};
        return openSpread(version, order, spread, code);
    }
    // Opens the image through the memory road; the layout read or null.
    DocumentRecord* open(const std::vector<uint8_t>& image, int16_t* code) {
        Handle h = HandleNew(static_cast<int32_t>(image.size()));
        std::memcpy(*h, image.data(), image.size());
        int32_t projectId = -1;
        DocumentId documentId = -1;
        *code = openDocumentFromMemory(h, 0, "Old", 0, &projectId, &documentId);
        if (*code != 0) return nullptr;
        const DocumentIndex index = documentTable().documentIndexOfId(documentId);
        return documentTable().documentAtIndex(index);
    }
    // Saves the layout in the current format, closes its project and opens the saved file:
    // the layout read or null (a failed save answers its code).
    DocumentRecord* saveAndReopen(DocumentRecord* layout, int16_t* code) {
        Handle image = HandleNew(0);
        try {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), kDocumentDirectoryBlock,
                                   kLittleEndianOrder);
            writeDocumentFile(file, {layout}, layout->project, 'D', nullptr, false);
        } catch (const FileError& e) {
            HandleDispose(image);
            *code = e.code() ? e.code() : paramErr;
            return nullptr;
        }
        projectRegistry->closeProject(projectRegistry->firstProject());
        const auto* bytes = reinterpret_cast<const uint8_t*>(*image);
        const std::vector<uint8_t> saved(bytes, bytes + HandleSize(image));
        HandleDispose(image);
        return open(saved, code);
    }
    // Runs the check on the layout as read and again after a save and reopen, then closes
    // the project.
    void checkReadAndSaved(DocumentRecord* layout, const std::function<void(const DocumentRecord&)>& check) {
        {
            SCOPED_TRACE("read");
            check(*layout);
        }
        int16_t code = 0;
        layout = saveAndReopen(layout, &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(layout, nullptr);
        SCOPED_TRACE("saved and read back");
        check(*layout);
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
    // Opens an image that must be refused: nothing is left behind, no project and no bytes
    // in use. The code it ended with.
    int16_t openRefused(const std::vector<uint8_t>& image) {
        const int64_t inUse = MemoryBytesInUse();
        int16_t code = 0;
        EXPECT_EQ(open(image, &code), nullptr);
        EXPECT_EQ(projectRegistry->firstProject(), nullptr) << "the half-read project is disposed of";
        EXPECT_EQ(MemoryBytesInUse(), inUse) << "what the read made is all released";
        return code;
    }
};

// Every band, both byte orders, the variant, enciphered and 32-bit block numbers: the
// layout read holds the spreads, pages, items and stories the writer was given.
TEST_F(LegacyReaderTest, EveryBandReadsBackTheDocumentItCameFrom) {
    struct Case {
        uint8_t version;
        ByteOrderWord order;
        bool variant, encrypted, longBlocks;
        uint8_t flagByte;
    };
    const Case cases[] = {
        {47, kLittleEndianOrder, false, false, false, 0}, {48, kLittleEndianOrder, false, false, false, 0},
        {55, kBigEndianOrder, false, false, false, 0},    {56, kLittleEndianOrder, false, false, false, 0},
        {57, kBigEndianOrder, false, false, false, 0},    {58, kBigEndianOrder, false, false, false, 0},
        {61, kLittleEndianOrder, false, false, false, 0}, {62, kLittleEndianOrder, false, false, false, 0},
        {63, kBigEndianOrder, false, false, false, 0},    {64, kLittleEndianOrder, false, false, false, 0},
        {64, kBigEndianOrder, false, false, true, 0},     {65, kLittleEndianOrder, true, false, true, 0},
        {66, kLittleEndianOrder, false, true, false, 0x08}, {66, kBigEndianOrder, false, true, true, 0x08},
        {66, kLittleEndianOrder, true, false, false, 0x08},
        // Later versions without the signature: old records, their counts mixed as from 64.
        {67, kLittleEndianOrder, true, false, false, 0}, {68, kBigEndianOrder, true, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version) << (c.order == kBigEndianOrder ? " MM" : " II")
                                        << (c.encrypted ? " encrypted" : "") << (c.longBlocks ? " long" : ""));
        LegacyTestDocument d = legacySampleDocument(c.version, c.order);
        d.variant = c.variant;
        d.encrypted = c.encrypted;
        d.longBlocks = c.longBlocks;
        d.firstFlagByte = c.flagByte;
        if (c.version < 48) {
            d.spreads.resize(1);  // without a layout record a file holds one spread
            d.spreads[0].pages = 1;
        }
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->versionLetter, c.version);
        ASSERT_EQ(spreadCountOf(*layout, false), int32_t(d.spreads.size()));
        for (size_t s = 0; s < d.spreads.size(); ++s) {
            SpreadRecord* spread = HandleAs<SpreadRecord*>(layout->spreads)[s];
            ASSERT_NE(spread, nullptr);
            EXPECT_EQ(spreadPageCount(*spread), d.spreads[s].pages);
            for (int16_t p = 0; p < spreadPageCount(*spread); ++p) {
                const PageEntry* page = spreadPageEntry(*spread, p);
                EXPECT_EQ(page->masterPage, d.spreads[s].masterPage);
                EXPECT_EQ(page->numberingCode, d.spreads[s].numberingCode);
                EXPECT_EQ(page->flags & kPageInRun, 0);
            }
            ItemObject* item = spread->firstItem;
            for (const LegacyTestItem& want : d.spreads[s].items) {
                ASSERT_NE(item, nullptr);
                EXPECT_EQ(item->itemId, want.id);
                EXPECT_EQ(item->outline[0], want.outline[0]);
                EXPECT_EQ(item->outline[3], want.outline[3]);
                EXPECT_EQ(item->kind, programKindOf(want.kind));
                if (c.version >= 64 && c.version <= 66) {
                    // Every field the 148-byte record stores comes back.
                    std::unique_ptr<ItemObject> made(makeLegacyTestItem(want));
                    OldStoredItemRecord read{}, written{};
                    writeOldItemRecord(*item, read);
                    writeOldItemRecord(*made, written);
                    read.aux1 = written.aux1 = 0;  // the story's block
                    std::memset(read.contentRefs, 0, sizeof read.contentRefs);
                    std::memset(written.contentRefs, 0, sizeof written.contentRefs);
                    EXPECT_EQ(read, written);
                } else {
                    EXPECT_EQ(item->backgroundColour, oldColourIdIn(*layout, want.colour));
                }
                if (want.kind == 3) {
                    const Story* story = storyOf(layout->model->textAttributeTables->storyOfItem(item));
                    ASSERT_NE(story, nullptr);
                    std::string text;
                    for (int32_t i = 0; i < story->characterCount(); ++i) text += char(story->characterAt(i));
                    EXPECT_EQ(text, want.text);
                }
                item = item->next;
            }
            EXPECT_EQ(item, nullptr);
        }
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
}

// An older file's items open as the program's own kinds and shapes: its lines are plain
// items of a line shape, its boxes keep their corners, its groups are groups and its
// picture types picture boxes (an old record holds no module's item); saved in the current format and read back, every stored
// field of each item comes back.
TEST_F(LegacyReaderTest, OldRecordsOpenWithTheirKindsAndShapesAndKeepThemThroughASave) {
    auto item = [](uint8_t kind, uint8_t shape, int32_t id, std::initializer_list<int32_t> outline) {
        LegacyTestItem i;
        i.kind = kind;
        i.shape = shape;
        i.id = id;
        i.colour = static_cast<int16_t>(id & 15);
        std::copy(outline.begin(), outline.end(), i.outline);
        return i;
    };
    constexpr int32_t pt = 1 << 16;
    LegacyTestSpread spread;
    spread.items = {
        item(0, 1, 1, {300 * pt, 90 * pt, 72 * pt, 400 * pt}),  // a line at an angle, rising
        item(0, 2, 2, {500 * pt, 576 * pt, 500 * pt, 36 * pt}), // an orthogonal line, leftwards
        item(0, 6, 3, {100 * pt, 100 * pt, 200 * pt, 250 * pt}), // a shape with rounded corners
        item(3, 5, 4, {72 * pt, 72 * pt, 144 * pt, 504 * pt}),  // a text box
        item(4, 5, 5, {200 * pt, 72 * pt, 400 * pt, 300 * pt}), // a picture box
        item(2, 0, 6, {0, 0, 0, 0}),                            // a group
        item(0, 11, 0x7FFFFFFF, {10 * pt, 10 * pt, 20 * pt, 20 * pt}),  // a free shape, the largest id
    };
    spread.items[3].text = "Moss";
    // The free shape's polygon, five points of one contour.
    const std::vector<std::pair<Fixed, Fixed>> polygon = {
        {10 * pt, 10 * pt}, {10 * pt, 20 * pt}, {20 * pt, 20 * pt}, {20 * pt, 10 * pt}, {15 * pt, INT32_MIN}};
    spread.items[6].polygon = polygon;
    // The flags of byte 10 and of the flag word, the turn and skew, the anchor words: each
    // item its own, at the edges of their ranges.
    struct Fields {
        uint8_t flags0;
        uint16_t flagWord;
        Fixed rotation, skew;
        uint16_t related;
    };
    const Fields fields[] = {
        {0x1B, 0x2180, 30 << 16, 5 << 16, 7},          {0x00, 0x0000, 0, 0, 0},
        {0x0A, 0x0080, -(45 << 16), INT32_MIN, 0xFFFF}, {0x11, 0x0140, INT32_MAX, 1, 1},
        {0x08, 0x3000, 0, -1, 2},                       {0x00, 0x0000, 0, 0, 0},
        {0x02, 0x0100, 1, 0x7FFF0000, 0x8000},
    };
    for (size_t i = 0; i < spread.items.size(); ++i) {
        spread.items[i].flags0 = fields[i].flags0;
        spread.items[i].oldFlagWord = fields[i].flagWord;
        spread.items[i].rotation = fields[i].rotation;
        spread.items[i].skew = fields[i].skew;
        spread.items[i].relatedNumber = fields[i].related;
    }
    struct Want {
        uint8_t kind;
        bool line, module;
    };
    const Want wants[] = {{kItemPlain, true, false},       {kItemPlain, true, false}, {kItemPlain, false, false},
                          {kItemTextBox, false, false},    {kItemPictureBox, false, false},
                          {kItemGroup, false, false},      {kItemPlain, false, false}};
    // What a read item holds, every field its record in the current form keeps (the handles
    // and the story's block aside, which name places of one run), and its kind's own.
    struct Image {
        std::string type;
        StoredItemRecord record;
        uint32_t words[2];
        std::string text;
        std::vector<uint8_t> shape;
    };
    auto imagesOf = [](DocumentRecord& layout) {
        std::vector<Image> images;
        for (ItemObject* it = HandleAs<SpreadRecord*>(layout.spreads)[0]->firstItem; it; it = it->next) {
            Image image{typeid(*it).name(), {}, {}, {}, {}};
            if (ShapeHandle shape = itemShapeHandle(*it)) image.shape.assign(*shape, *shape + HandleSize(shape));
            writeFullItemRecord(*it, image.record);
            image.record.aux1 = 0;
            std::memset(image.record.contentRefs, 0, sizeof image.record.contentRefs);
            if (auto* kind5 = dynamic_cast<Kind5Item*>(it)) {
                image.words[0] = kind5->wordA;
                image.words[1] = kind5->wordB;
            }
            if (const Story* story = it->kind == kItemTextBox
                                         ? storyOf(layout.model->textAttributeTables->storyOfItem(it))
                                         : nullptr)
                for (int32_t i = 0; i < story->characterCount(); ++i) image.text += char(story->characterAt(i));
            images.push_back(image);
        }
        return images;
    };
    for (uint8_t version : {48, 55, 56, 63})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(bandName(version, order));
            DocumentRecord* layout = openedSpread(version, order, spread);
            ASSERT_NE(layout, nullptr);
            int16_t code = 0;
            ItemObject* read = HandleAs<SpreadRecord*>(layout->spreads)[0]->firstItem;
            for (size_t i = 0; i < spread.items.size(); ++i) {
                const LegacyTestItem& want = spread.items[i];
                SCOPED_TRACE(testing::Message() << "item " << want.id);
                ASSERT_NE(read, nullptr);
                EXPECT_EQ(read->kind, wants[i].kind);
                EXPECT_EQ(read->shapeCode, want.shape);
                EXPECT_EQ(hasLineShape(read), wants[i].line);
                EXPECT_EQ(dynamic_cast<Kind5Item*>(read) != nullptr, wants[i].module);
                EXPECT_EQ(read->itemId, want.id);
                EXPECT_EQ(read->backgroundColour, oldColourIdIn(*layout, want.colour));
                EXPECT_EQ(read->backgroundShade, 1 << 16);
                // Bits 0 and 4 of byte 10 are flags of their own, 1 and 3 (3 from version
                // 55) bits of the first flag word; the mirror bits of the flag word are the
                // mirror flags, its bit 13 the constrained flag, and the word keeps the
                // rest but for the corner and picture bits.
                const Fields& f = fields[i];
                EXPECT_EQ(read->field18Flag, f.flags0 & 1);
                EXPECT_EQ(read->field8Flag, (f.flags0 >> 4) & 1);
                EXPECT_EQ(read->firstFlags, f.flags0 & (version <= 54 ? 0x02 : 0x0A));
                EXPECT_EQ(read->flipHorizontal, (f.flagWord >> 7) & 1);
                EXPECT_EQ(read->flipVertical, (f.flagWord >> 8) & 1);
                EXPECT_EQ(read->constrained, (f.flagWord >> 13) & 1);
                EXPECT_EQ(read->flagsWord, f.flagWord & ~0x1780);
                EXPECT_EQ(read->rotation, f.rotation);
                EXPECT_EQ(read->skew, f.skew);
                EXPECT_EQ(read->relatedNumber, f.related);
                EXPECT_EQ(read->anchorNumber, 0);
                // The item is the layout's: its id finds it.
                EXPECT_EQ(read->documentId, layout->documentId);
                EXPECT_EQ(itemById(layout->documentId, want.id), read);
                // A free shape's first outline word is its shape handle, which holds the
                // polygon's points.
                const int first = ownsShapeHandleCode(want.shape) ? 1 : 0;
                EXPECT_EQ(std::vector<int32_t>(read->outline + first, read->outline + 4),
                          std::vector<int32_t>(want.outline + first, want.outline + 4));
                if (first) {
                    ShapeHandle shape = itemShapeHandle(*read);
                    ASSERT_TRUE(shape);
                    ASSERT_EQ(shapeContourCount(shape), 1);
                    std::vector<std::pair<Fixed, Fixed>> points;
                    const ShapeContour* contour = shapeContour(shape, 0);
                    for (int32_t k = 0; k < contourPointCount(contour); ++k)
                        points.emplace_back(contourPoints(contour)[k].v, contourPoints(contour)[k].h);
                    EXPECT_EQ(points, polygon);
                }
                if (wants[i].line) {
                    // A line's bounds are those of its two end points (v, h each).
                    FixedRect bounds;
                    itemBounds(*read, &bounds);
                    EXPECT_EQ(bounds.top, std::min(want.outline[0], want.outline[2]));
                    EXPECT_EQ(bounds.right, std::max(want.outline[1], want.outline[3]));
                }
                read = read->next;
            }
            EXPECT_EQ(read, nullptr);
            const std::vector<Image> before = imagesOf(*layout);
            ASSERT_EQ(before[3].text, "Moss");
            DocumentRecord* back = saveAndReopen(layout, &code);
            ASSERT_EQ(code, 0);
            ASSERT_NE(back, nullptr);
            const std::vector<Image> after = imagesOf(*back);
            ASSERT_EQ(after.size(), before.size());
            for (size_t i = 0; i < before.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "item " << spread.items[i].id);
                EXPECT_EQ(after[i].type, before[i].type);
                EXPECT_EQ(after[i].record, before[i].record);
                EXPECT_EQ(after[i].words[0], before[i].words[0]);
                EXPECT_EQ(after[i].words[1], before[i].words[1]);
                EXPECT_EQ(after[i].text, before[i].text);
                EXPECT_EQ(after[i].shape, before[i].shape);
            }
            projectRegistry->closeProject(projectRegistry->firstProject());
        }
}

// Old lines, text boxes and picture boxes with a runaround store a runaround block behind
// their record (picture boxes of 'II' files up to 61 always): its polygon becomes the
// item's runaround path when its runaround type is above 1 (the others keep none), an
// empty one leaves none, and the running key moves on by one for each block, so that the
// items after it still read (from 56 their heads are unmixed with the key). The paths
// come back through a save.
TEST_F(LegacyReaderTest, OldRunaroundBlocksGiveTheirItemsARunaroundPath) {
    constexpr int32_t pt = 1 << 16;
    auto item = [](uint8_t kind, uint8_t shape, int32_t id, uint8_t runaroundBits,
                   std::vector<std::pair<Fixed, Fixed>> path) {
        LegacyTestItem i;
        i.kind = kind;
        i.shape = shape;
        i.id = id;
        i.flags0 = static_cast<uint8_t>(runaroundBits << 5);
        i.runaroundPolygon = std::move(path);
        return i;
    };
    const std::vector<std::pair<Fixed, Fixed>> square = {{0, 0}, {0, 50 * pt}, {50 * pt, 50 * pt}, {50 * pt, 0}};
    const std::vector<std::pair<Fixed, Fixed>> wedge = {{1, 2}, {INT32_MAX, 0}, {INT32_MIN, -1}};
    LegacyTestSpread spread;
    spread.items = {
        item(0, 1, 1, 1, square),  // a line with its own runaround
        item(3, 5, 2, 2, wedge),   // a text box with a box runaround
        item(4, 5, 3, 0, square),  // a picture box without one: a block only in older 'II' files
        item(3, 5, 4, 3, {}),      // an empty block: the runaround cleared
        item(0, 6, 5, 2, square),  // a box: no block, and its box runaround is its own outline
        item(0, 2, 6, 0, {}),      // a line without a runaround: no block
    };
    spread.items[1].text = "Fern";
    spread.items[3].text = "Ivy";
    for (uint8_t version : {48, 55, 56, 61, 62, 63})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(bandName(version, order));
            DocumentRecord* layout = openedSpread(version, order, spread);
            ASSERT_NE(layout, nullptr);
            checkReadAndSaved(layout, [&](const DocumentRecord& got) {
                const ItemObject* read = HandleAs<SpreadRecord*>(got.spreads)[0]->firstItem;
                for (size_t i = 0; i < spread.items.size(); ++i, read = read->next) {
                    const LegacyTestItem& want = spread.items[i];
                    SCOPED_TRACE(testing::Message() << "item " << want.id);
                    ASSERT_NE(read, nullptr);
                    EXPECT_EQ(read->itemId, want.id);
                    // Only a runaround of a type above 1 (here the text box's box runaround)
                    // keeps its path; the other blocks are read past.
                    const bool stored = i == 1;
                    std::vector<std::pair<Fixed, Fixed>> points;
                    if (Handle path = read->ownedRunaroundPath) {
                        EXPECT_EQ(itemRunaroundContour(*read).auxData[0], path.ref());
                        ASSERT_EQ(shapeContourCount(path), 1);
                        const ShapeContour* contour = shapeContour(path, 0);
                        for (int32_t k = 0; k < contourPointCount(contour); ++k)
                            points.emplace_back(contourPoints(contour)[k].v, contourPoints(contour)[k].h);
                    }
                    const std::vector<std::pair<Fixed, Fixed>> none;
                    constexpr uint8_t kTypes[4] = {1, 0, 8, 5};
                    const ContourSpec contour = itemRunaroundContour(*read);
                    if (i == 3) {
                        // The empty block left no runaround at all.
                        EXPECT_EQ(contour, ContourSpec{});
                        EXPECT_EQ(read->ownedRunaroundPath, Handle());
                        continue;
                    }
                    EXPECT_EQ(contour.type, i == 4 ? 0 : kTypes[(want.flags0 >> 5) & 3]);
                    // Its path flags and its outsets of 2 points, through the save too.
                    constexpr uint16_t kPathFlags[4] = {0, 0, 8, 13};
                    EXPECT_EQ(contour.flags, kPathFlags[(want.flags0 >> 5) & 3]);
                    for (int32_t v : contour.values) EXPECT_EQ(v, 2 << 16);
                    EXPECT_EQ(points, stored ? want.runaroundPolygon : none);
                }
                EXPECT_EQ(read, nullptr);
            });
        }
}

// A picture of old type 5 and sub-type 2 is stored as every type 5 is, with its picture
// part (112 bytes in 'II' files of 63, 108 in 'MM' ones), and made as one of type 12;
// of another sub-type, as type 5. Both open as picture boxes and the item after them
// reads in step, also from the 34-byte heads below 63, whose type code gives both.
TEST_F(LegacyReaderTest, OldPicturesOfSubType2AreReadAsType12) {
    for (uint8_t version : {48, 56, 62, 63})
    for (uint8_t subType : {0, 2})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(testing::Message() << bandName(version, order) << " sub-type " << int(subType));
            LegacyTestItem picture;
            picture.kind = 4;
            picture.id = 3;
            picture.oldType = 5;
            picture.oldSubType = subType;
            picture.outline[0] = 1 << 16;
            LegacyTestItem tail;
            tail.id = 9;
            tail.text = "Tail";
            LegacyTestSpread spread;
            spread.items = {picture, tail};
            DocumentRecord* layout = openedSpread(version, order, spread);
            ASSERT_NE(layout, nullptr);
            const ItemObject* read = HandleAs<SpreadRecord*>(layout->spreads)[0]->firstItem;
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->kind, kItemPictureBox);
            EXPECT_EQ(read->shapeCode, 5);
            EXPECT_EQ(read->itemId, 3);
            EXPECT_EQ(read->outline[0], 1 << 16);
            ASSERT_NE(read->next, nullptr);
            EXPECT_EQ(read->next->itemId, 9);
            const Story* story = storyOf(layout->model->textAttributeTables->storyOfItem(read->next));
            ASSERT_NE(story, nullptr);
            EXPECT_EQ(story->characterCount(), 4);
            projectRegistry->closeProject(projectRegistry->firstProject());
        }
}

// The 34-byte heads below 63 store one type code, which the reader's tables make into the
// type and sub-type: a text box's sub-type gives its shape there as the heads of 63 store
// it (an oval, the flag word's corners, a rectangle), through a save too.
TEST_F(LegacyReaderTest, OldTextBoxesTakeTheirSubTypeFromTheHeadsTypeCode) {
    struct Case {
        uint8_t subType;
        uint16_t flagWord;
        uint8_t shape;
    };
    const Case cases[] = {{4, 0, 9}, {3, 2 << 9, 7}, {3, 0, 5}, {2, 3 << 9, 5}, {0, 0, 5}};
    for (uint8_t version : {48, 55, 56, 62, 63})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(bandName(version, order));
            LegacyTestSpread spread;
            int32_t id = 1;
            for (const Case& c : cases) {
                LegacyTestItem box;
                box.id = id++;
                box.oldType = 3;
                box.oldSubType = c.subType;
                box.oldFlagWord = c.flagWord;
                box.text = "Oak";
                spread.items.push_back(box);
            }
            DocumentRecord* layout = openedSpread(version, order, spread);
            ASSERT_NE(layout, nullptr);
            checkReadAndSaved(layout, [&](const DocumentRecord& got) {
                const ItemObject* read = HandleAs<SpreadRecord*>(got.spreads)[0]->firstItem;
                for (const Case& c : cases) {
                    SCOPED_TRACE(testing::Message() << "sub-type " << int(c.subType));
                    ASSERT_NE(read, nullptr);
                    EXPECT_EQ(read->kind, kItemTextBox);
                    EXPECT_EQ(read->shapeCode & kShapeCodeMask, c.shape);
                    const Story* story = storyOf(got.model->textAttributeTables->storyOfItem(read));
                    ASSERT_NE(story, nullptr);
                    EXPECT_EQ(story->characterCount(), 3);
                    read = read->next;
                }
                EXPECT_EQ(read, nullptr);
            });
        }
    // Every code of the tables gives back a type byte and sub-type that name it again,
    // and a code past them is a type of its own.
    for (uint8_t code = 0; code < kOldHeadTypeCodes; ++code) {
        const OldHeadType t = oldHeadTypeOfCode(code);
        for (uint8_t other = 0; other < kOldHeadTypeCodes; ++other) {
            const OldHeadType u = oldHeadTypeOfCode(other);
            if (other == code) continue;
            EXPECT_FALSE(u.recordType == t.recordType && u.subType == t.subType) << int(code);
        }
    }
    EXPECT_EQ(oldHeadTypeOfCode(10).recordType, 5);
    EXPECT_EQ(oldHeadTypeOfCode(10).subType, 2);
    const OldHeadType past = oldHeadTypeOfCode(200);
    EXPECT_EQ(past.recordType, 200);
    EXPECT_EQ(past.type, 200);
    EXPECT_EQ(past.subType, 0);
}

// Every old record's block number is its item's, a picture box's too; a negative one is
// none.
TEST_F(LegacyReaderTest, OldRecordsGiveEveryKindItsBlockNumber) {
    struct Case {
        uint8_t kind, shape;
        int32_t block, read;
    };
    const Case cases[] = {{4, 5, 77, 77}, {4, 5, -5, 0}, {4, 5, INT32_MAX, INT32_MAX}, {0, 6, 12, 12}, {0, 1, 0, 0}};
    for (uint8_t version : {48, 56, 63})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(bandName(version, order));
            LegacyTestSpread spread;
            int32_t id = 1;
            for (const Case& c : cases) {
                LegacyTestItem item;
                item.kind = c.kind;
                item.shape = c.shape;
                item.id = id++;
                item.oldBlock = c.block;
                spread.items.push_back(item);
            }
            DocumentRecord* layout = openedSpread(version, order, spread);
            ASSERT_NE(layout, nullptr);
            const ItemObject* read = HandleAs<SpreadRecord*>(layout->spreads)[0]->firstItem;
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "block " << c.block);
                ASSERT_NE(read, nullptr);
                EXPECT_EQ(read->kind, programKindOf(c.kind));
                EXPECT_EQ(read->auxValues[0], c.read);
                read = read->next;
            }
            EXPECT_EQ(read, nullptr);
            projectRegistry->closeProject(projectRegistry->firstProject());
        }
}

// A 16-bit word into a block in the byte order.
void put(std::vector<uint8_t>& b, size_t at, uint16_t v, bool big) {
    b[at] = uint8_t(big ? v >> 8 : v);
    b[at + 1] = uint8_t(big ? v : v >> 8);
}

// An old free shape's polygon block that its bytes do not hold is damage, in either byte
// order: cut short, a contour count past its offsets, a point count past the block, a
// contour offset outside it.
TEST_F(LegacyReaderTest, OldPolygonBlocksTheirBytesDoNotHoldAreDamage) {
    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>& block, bool big);
    };
    const Case cases[] = {
        {"cut short", [](std::vector<uint8_t>& b, bool) { b.resize(b.size() - 4); }},
        {"a contour count past its offsets", [](std::vector<uint8_t>& b, bool big) { put(b, 2, 0x7FFF, big); }},
        {"a point count past the block", [](std::vector<uint8_t>& b, bool big) { put(b, 24 + 2, 0x7FFF, big); }},
        {"a contour offset outside it", [](std::vector<uint8_t>& b, bool big) { put(b, big ? 20 : 22, 0x7FFF, big); }},
        {"a header alone", [](std::vector<uint8_t>& b, bool) { b.resize(3); }},
    };
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (order == kBigEndianOrder ? " MM" : " II"));
            LegacyTestItem shape;
            shape.kind = 0;
            shape.shape = 11;
            shape.polygon = {{0, 0}, {0, 1 << 16}, {1 << 16, 0}};
            LegacyTestSpread spread;
            spread.items = {shape};
            LegacyTestDocument d = oldBandDocument(56, order, spread);
            // The block as the writer stores it, then spoiled.
            Handle h = newOneContourShape(3);
            for (int16_t k = 0; k < 3; ++k) setShapeVertexPoint(h, 0, k, k << 16, k << 16);
            if (order == kBigEndianOrder) swapShapeHandleToBigEndian(h);
            std::vector<uint8_t> block(*h, *h + HandleSize(h));
            HandleDispose(h);
            c.spoil(block, order == kBigEndianOrder);
            d.spreads[0].items[0].polygonBlock = block;
            EXPECT_EQ(openRefused(writeLegacyDocument(d)), kLegacyDamaged);
        }
}

// The shape an old record's type gives: lines, boxes with their corners, text boxes by
// their sub-type, groups with none; and the kind each type opens as.
TEST(OldItemShapes, EachTypeGivesItsShapeCodeAndKind) {
    struct Case {
        uint8_t type, subType;
        uint16_t flagWord;
        uint8_t shape, kind;
    };
    const Case cases[] = {
        {0, 0, 0, 1, kItemPlain},          {1, 0, 0, 2, kItemPlain},          {2, 0, 0xFFFF, 0, kItemGroup},
        {3, 0, 3 << 9, 5, kItemTextBox},   {3, 2, 3 << 9, 5, kItemTextBox},   {3, 3, 2 << 9, 7, kItemTextBox},
        {3, 4, 0, 9, kItemTextBox},        {3, 5, 0, 11, kItemTextBox},       {3, 255, 0, 11, kItemTextBox},
        {4, 0, 0, 5, kItemPictureBox},     {5, 0, 0, 5, kItemPictureBox},     {6, 0, 0, 5, kItemPlain},
        {6, 0, 1 << 9, 6, kItemPlain},     {6, 0, 3 << 9, 8, kItemPlain},     {6, 0, 0xF9FF, 5, kItemPlain},
        {7, 0, 0, 11, kItemPlain},         {8, 0, 0, 11, kItemPlain},         {11, 0, 0xFFFF, 0, kItemGroup},
        {12, 0, 0, 5, kItemPictureBox},    {15, 0, 0, 5, kItemPictureBox},    {16, 0, 0, 5, kItemPlain},
        {255, 0, 0, 5, kItemPlain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << int(c.subType) << " " << c.flagWord);
        EXPECT_EQ(oldItemShapeCode(c.type, c.subType, c.flagWord), c.shape);
        EXPECT_EQ(programKindOf(itemKindOfOldType(c.type)), c.kind);
    }
    // Picture types hold the picture part after the head.
    for (uint8_t type : {4, 5, 12, 15}) EXPECT_EQ(oldItemRecordSizeOfType(type), 240) << int(type);
    // Kinds keep their number, but kind 1, which only a spread has.
    const uint8_t kinds[][2] = {{0, kItemPlain}, {1, kItemPlain}, {2, kItemGroup}, {3, kItemTextBox},
                                {4, kItemPictureBox}, {5, kItemLine}, {6, kItemPlain}, {255, kItemPlain}};
    for (auto [legacy, program] : kinds) EXPECT_EQ(programKindOf(legacy), program) << int(legacy);
}

TEST_F(LegacyReaderTest, FlagBitThreeIsClearedUpToVersion54) {
    for (uint8_t version : {uint8_t(54), uint8_t(55)}) {
        LegacyTestDocument d = legacySampleDocument(version, kLittleEndianOrder);
        d.spreads[0].items[0].flags0 = 0x08;
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        EXPECT_EQ(HandleAs<SpreadRecord*>(layout->spreads)[0]->firstItem->firstFlags & 0x08, version == 54 ? 0 : 0x08);
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
}

// Modules hear of each layout read from an older file (hook 46), with its id and version,
// unless the open is silent.
std::vector<LayoutOpenedBlock> openedLayouts;
int32_t noteOpenedLayout(void* block) {
    openedLayouts.push_back(*static_cast<const LayoutOpenedBlock*>(block));
    return 0;
}

TEST_F(LegacyReaderTest, ModulesHearOfTheLayoutRead) {
    openedLayouts.clear();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookDocumentOpened, noteOpenedLayout, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    int16_t code = 0;
    DocumentRecord* layout = open(writeLegacyDocument(legacySampleDocument(55, kLittleEndianOrder)), &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(openedLayouts.size(), 1u);
    EXPECT_EQ(int32_t(openedLayouts[0].documentId), layout->documentId);
    EXPECT_EQ(openedLayouts[0].version, 55);
    EXPECT_EQ(openedLayouts[0].pad, 0);
    projectRegistry->closeProject(projectRegistry->firstProject());

    silentOpenMode = 1;
    open(writeLegacyDocument(legacySampleDocument(55, kLittleEndianOrder)), &code);
    silentOpenMode = 0;
    ASSERT_EQ(code, 0);
    EXPECT_EQ(openedLayouts.size(), 1u) << "a silent open tells nobody";
    projectRegistry->closeProject(projectRegistry->firstProject());
    unregisterHookHandler(kHookDocumentOpened, handle);
}

TEST_F(LegacyReaderTest, AnIdOfMinusOneReadsAsZero) {
    LegacyTestDocument d = legacySampleDocument(64, kLittleEndianOrder);
    d.spreads[0].items[1].id = -1;
    int16_t code = 0;
    DocumentRecord* layout = open(writeLegacyDocument(d), &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(HandleAs<SpreadRecord*>(layout->spreads)[0]->firstItem->next->itemId, 0);
    projectRegistry->closeProject(projectRegistry->firstProject());
}

// Groups take their members and text chains come back linked, across spreads, in every
// band of the 148-byte records: a member leaves the spread's chain for its group, and the
// later box of a chain shows the story of the first.
TEST_F(LegacyReaderTest, GroupsAndLinkedBoxesComeBack) {
    struct Case {
        uint8_t version;
        ByteOrderWord order;
        bool encrypted;
    };
    const Case cases[] = {{64, kLittleEndianOrder, false}, {65, kBigEndianOrder, false}, {66, kLittleEndianOrder, true},
                          {66, kBigEndianOrder, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version) << (c.order == kBigEndianOrder ? " MM" : " II")
                                        << (c.encrypted ? " encrypted" : ""));
        LegacyTestDocument d = legacyLinkedDocument(c.version, c.order);
        d.encrypted = c.encrypted;
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(layout, nullptr);
        SpreadRecord* one = HandleAs<SpreadRecord*>(layout->spreads)[0];
        SpreadRecord* two = HandleAs<SpreadRecord*>(layout->spreads)[1];
        ItemObject* readGroup = one->firstItem;
        ASSERT_NE(readGroup, nullptr);
        EXPECT_EQ(readGroup->itemId, 20);
        EXPECT_EQ(readGroup->next, nullptr) << "the members are not in the spread's chain";
        ASSERT_EQ(readGroup->members.size(), 2u);
        ItemObject* readFirst = readGroup->members[0];
        EXPECT_EQ(readFirst->itemId, 21);
        EXPECT_EQ(readGroup->members[1]->itemId, 22);
        for (ItemObject* member : readGroup->members) EXPECT_EQ(member->parent, readGroup);
        ItemObject* readLater = two->firstItem;
        ASSERT_NE(readLater, nullptr);
        EXPECT_EQ(readLater->itemId, 23);
        ASSERT_NE(readLater->next, nullptr);
        EXPECT_EQ(readLater->next->itemId, 24);
        EXPECT_EQ(readFirst->nextBox, readLater);
        EXPECT_EQ(readLater->previousBox, readFirst);
        EXPECT_EQ(readFirst->previousBox, nullptr);
        EXPECT_EQ(readLater->nextBox, nullptr);
        TextAttributeTables& tables = *layout->model->textAttributeTables;
        const StoryRef story = tables.storyOfItem(readFirst);
        ASSERT_TRUE(story);
        EXPECT_EQ(tables.storyOfItem(readLater), story) << "the chain shows one story";
        std::string text;
        for (int32_t i = 0; i < storyOf(story)->characterCount(); ++i) text += char(storyOf(story)->characterAt(i));
        EXPECT_EQ(text, d.spreads[0].items[1].text);
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
}

// A file with groups and a text chain, each of its bytes flipped in turn: whatever a
// damaged member list, link or count makes of it, a failed read leaves nothing behind.
TEST_F(LegacyReaderTest, EveryFlippedByteOfALinkedFileOpensOrLeavesNothing) {
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        LegacyTestDocument d = legacyLinkedDocument(66, kLittleEndianOrder);
        d.encrypted = encrypted;
        const std::vector<uint8_t> good = writeLegacyDocument(d);
        int16_t code = 0;
        ASSERT_NE(open(good, &code), nullptr);  // the first open loads what every later one shares
        projectRegistry->closeProject(projectRegistry->firstProject());
        int failed = 0;
        for (size_t at = 0; at < good.size(); ++at) {
            std::vector<uint8_t> f = good;
            f[at] ^= 0xFF;
            const int64_t inUse = MemoryBytesInUse();
            if (open(f, &code)) {
                projectRegistry->closeProject(projectRegistry->firstProject());
            } else {
                ++failed;
                EXPECT_NE(code, 0) << at;
                EXPECT_EQ(projectRegistry->firstProject(), nullptr) << at;
            }
            EXPECT_EQ(MemoryBytesInUse(), inUse) << at;
        }
        EXPECT_GT(failed, 0);
    }
}

// An old H&J set's name fills at most the 63 characters of the working record's field: a
// longer one is damage, not a name cut short.
TEST_F(LegacyReaderTest, OldHyphenationNamesBeyondTheirFieldAreDamage) {
    for (size_t length : {size_t(63), size_t(64)}) {
        SCOPED_TRACE(length);
        LegacyTestDocument d = legacySampleDocument(60, kLittleEndianOrder);
        std::vector<uint8_t> set(48, 0);
        const std::string name(length, 'n');
        set.insert(set.end(), name.begin(), name.end());
        set.push_back(0);
        if (set.size() % 2) set.push_back(0);
        d.hyphenation = set;
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        if (length == 63) {
            ASSERT_EQ(code, 0);
            ResourceList& sets = layout->model->resourceTables->hyphenationSets;
            ASSERT_EQ(sets.count(), 1);
            EXPECT_EQ(std::string(static_cast<const HjSetRecord*>(sets.resourceAtIndex(0)->recordData())->name), name);
            projectRegistry->closeProject(projectRegistry->firstProject());
        } else {
            EXPECT_EQ(layout, nullptr);
            EXPECT_EQ(code, kLegacyDamaged);
        }
    }
}

// The guides of an 'II' spread: a pair whose two handle blocks follow it, kept by the
// spread as its two handles (an empty one none), and the items behind them read in step.
TEST_F(LegacyReaderTest, GuidesKeepTheirTwoHandlesAndTheStreamInStep) {
    for (uint8_t version : {uint8_t(60), uint8_t(66)}) {
        SCOPED_TRACE(int(version));
        LegacyTestDocument d = legacySampleDocument(version, kLittleEndianOrder);
        d.spreads[0].guides = std::vector<uint8_t>(16, 1);
        d.spreads[0].guideHandles[0] = {9, 8, 7};
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        const SpreadRecord& spread = *HandleAs<SpreadRecord*>(layout->spreads)[0];
        ASSERT_NE(spread.auxHandles, nullptr);
        const Handle first = HandleAs<Handle>(spread.auxHandles)[0];
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(*first),
                                       reinterpret_cast<const uint8_t*>(*first) + HandleSize(first)),
                  (std::vector<uint8_t>{9, 8, 7}));
        EXPECT_EQ(HandleAs<Handle>(spread.auxHandles)[1], nullptr);
        ASSERT_NE(spread.firstItem, nullptr);
        EXPECT_EQ(spread.firstItem->itemId, d.spreads[0].items[0].id);
        EXPECT_EQ(HandleAs<SpreadRecord*>(layout->spreads)[1]->auxHandles, nullptr) << "empty guides keep none";
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
}

// A spread's name comes back from either byte order; the Mac text of an 'MM' file in the
// Windows code page.
TEST_F(LegacyReaderTest, SpreadNamesComeBackInTheWindowsCodePage) {
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder})
        for (uint8_t version : {uint8_t(60), uint8_t(66)}) {
            SCOPED_TRACE(bandName(version, order));
            LegacyTestDocument d = legacySampleDocument(version, order);
            d.spreads[0].name = "Caf\x8E";  // a Mac 'e' with an acute accent
            int16_t code = 0;
            DocumentRecord* layout = open(writeLegacyDocument(d), &code);
            ASSERT_EQ(code, 0);
            const Handle text = HandleAs<SpreadRecord*>(layout->spreads)[0]->text;
            ASSERT_NE(text, nullptr);
            std::string want = d.spreads[0].name;
            if (order == kBigEndianOrder)
                for (char& ch : want) ch = static_cast<char>(macToWindowsTable()[static_cast<uint8_t>(ch)]);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(*text), static_cast<size_t>(HandleSize(text))), want);
            EXPECT_EQ(HandleAs<SpreadRecord*>(layout->spreads)[1]->text, nullptr) << "an empty name is none";
            projectRegistry->closeProject(projectRegistry->firstProject());
        }
}

// Page numbers are 16-bit: the last spread may begin at page 32,767, and a file whose
// spreads would number a page beyond it is damaged rather than numbered with a cut value.
TEST_F(LegacyReaderTest, PageNumbersBeyondSixteenBitsAreDamage) {
    for (int16_t firstPages : {int16_t(32766), int16_t(32767)}) {
        SCOPED_TRACE(firstPages);
        LegacyTestDocument d = legacySampleDocument(64, kLittleEndianOrder);
        // Pages of one point, so that 32,766 of them still end within the 16.16 range.
        d.pageWidth = 1 << 16;
        d.spreadMargin = 0;
        d.spreads[0].pages = firstPages;
        d.spreads[0].items.clear();
        d.spreads[1].items.clear();
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        if (firstPages == 32766) {
            ASSERT_EQ(code, 0);
            ASSERT_NE(layout, nullptr);
            EXPECT_EQ(HandleAs<SpreadRecord*>(layout->spreads)[1]->firstPageNumber, 32767);
            projectRegistry->closeProject(projectRegistry->firstProject());
        } else {
            EXPECT_EQ(layout, nullptr);
            EXPECT_EQ(code, kLegacyDamaged);
            EXPECT_EQ(projectRegistry->firstProject(), nullptr);
        }
    }
}

// A spread whose pages would end past the 16.16 range of their left edges is damage: 53
// letter pages from the margin fit, 54 do not.
TEST_F(LegacyReaderTest, SpreadsPastTheRangeOfTheirEdgesAreDamage) {
    for (int16_t pages : {int16_t(53), int16_t(54)}) {
        SCOPED_TRACE(pages);
        LegacyTestDocument d = legacySampleDocument(64, kLittleEndianOrder);
        d.spreads[0].pages = pages;
        d.spreads[0].items.clear();
        d.spreads[1].items.clear();
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        if (pages == 53) {
            ASSERT_EQ(code, 0);
            ASSERT_NE(layout, nullptr);
            const SpreadRecord& spread = *HandleAs<SpreadRecord*>(layout->spreads)[0];
            EXPECT_EQ(spreadPageEntry(spread, 52)->leftEdge, (36 << 16) + 52 * (612 << 16));
            projectRegistry->closeProject(projectRegistry->firstProject());
        } else {
            EXPECT_EQ(layout, nullptr);
            EXPECT_EQ(code, kLegacyDamaged);
            EXPECT_EQ(projectRegistry->firstProject(), nullptr);
        }
    }
}

// Damage: each crafted file ends with an error code and leaves nothing behind, whatever
// its counts, lengths and positions claim.
TEST_F(LegacyReaderTest, DamagedFilesEndWithAnErrorCode) {
    const std::vector<uint8_t> good = writeLegacyDocument(legacySampleDocument(48, kLittleEndianOrder));
    auto text = [&](const char* what) {
        const std::string t(what);
        return static_cast<size_t>(std::search(good.begin(), good.end(), t.begin(), t.end()) - good.begin());
    };
    // The first spread's page table: its length (4 + 2 x 60) and page count; four empty
    // blocks for its two pages and four for the spread's own follow, then the item count.
    const uint8_t tableHead[] = {124, 0, 0, 0, 2, 0};
    const size_t table = static_cast<size_t>(std::search(good.begin(), good.end(), tableHead, tableHead + 6) - good.begin());
    ASSERT_LT(table, good.size());
    const size_t pageCount = table + 4, itemCount = table + 4 + 124 + 16 + 16;
    uint32_t items;
    std::memcpy(&items, good.data() + itemCount, 4);
    ASSERT_EQ(items, 5u);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
    };
    const Case cases[] = {
        {"a block claims 2 GB", 768, 0x7FFFFFF0, 4},
        {"a page count the table does not hold", pageCount, 5, 2},
        {"a negative page count", pageCount, 0x8000, 2},
        {"an item count beyond the file", itemCount, 0x7FFFFFFF, 4},
        {"an element table whose counts its bytes do not hold", 0, 0, 0},
        {"tagged data that runs past its block", 0, 0, 0},
        {"a story length beyond the file", text("Spring seeds") - 16, 0x7FFFFFFF, 4},
        {"a story text longer than its length", text("Spring seeds") - 4, 0xFFFFFFF0, 4},
        {"a block chain beyond the file", 510, 60000, 2},
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    {
        LegacyTestDocument d = legacySampleDocument(48, kLittleEndianOrder);
        d.spreads[1].elements = {5, 0, 0, 0, 0, 0, 0, 0};  // five elements and no bytes for them
        files.emplace_back("an element table whose counts its bytes do not hold", writeLegacyDocument(d));
        d = legacySampleDocument(48, kLittleEndianOrder);
        d.spreads[1].chunks = {40, 0, 'a', 'b', 'c', 'd', 1, 2};  // 40 bytes of data claimed, 2 there
        files.emplace_back("tagged data that runs past its block", writeLegacyDocument(d));
        d = legacySampleDocument(48, kLittleEndianOrder);
        d.spreads[0].items[1].pictureFile = std::vector<uint8_t>(40, 'x');
        files.emplace_back("a picture file name without its end", writeLegacyDocument(d));
        d.spreads[0].items[1].pictureFile = std::vector<uint8_t>(20, 0);
        files.emplace_back("a picture file record cut short", writeLegacyDocument(d));
        // The box has taken up its picture when the file ends behind the record.
        std::vector<uint8_t>& record = d.spreads[0].items[1].pictureFile;
        record.assign(32, 0);
        const std::string name = "leaf.tif";
        record.insert(record.end(), name.begin(), name.end());
        record.push_back(0);
        const std::vector<uint8_t> f = writeLegacyDocument(d);
        const auto at = std::search(f.begin(), f.end(), name.begin(), name.end());
        ASSERT_NE(at, f.end());
        // Cut at the end of the 256-byte block that holds the record's name.
        const size_t end = (size_t(at - f.begin()) + name.size() + 1 + 255) / 256 * 256;
        ASSERT_LT(end, f.size());
        files.emplace_back("a file ending behind a picture box's file record",
                           std::vector<uint8_t>(f.begin(), f.begin() + std::ptrdiff_t(end)));
    }
    for (const Case& c : cases) {
        if (c.width == 0) continue;
        std::vector<uint8_t> f = good;
        ASSERT_LT(c.at + 4, f.size()) << c.what;
        std::memcpy(f.data() + c.at, &c.value, static_cast<size_t>(c.width));
        files.emplace_back(c.what, f);
    }
    {
        // Every text box names the one story: together they would read it again and again.
        LegacyTestDocument d = legacySampleDocument(48, kLittleEndianOrder);
        d.spreads[1].items[0].text = std::string(3000, 'y');
        std::vector<uint8_t> f = writeLegacyDocument(d);
        const std::string t(3000, 'y');
        const size_t story = static_cast<size_t>(std::search(f.begin(), f.end(), t.begin(), t.end()) - f.begin()) - 16;
        const int32_t storyBlock = static_cast<int32_t>(story / 256) + 1;
        // Point the first spread's text box at that block too: the old record's block
        // number at 6 of its head, which follows the item count.
        const size_t head = itemCount + 4;
        std::memcpy(f.data() + head + 6, &storyBlock, 4);
        files.emplace_back("two boxes read one story", f);
    }
    for (size_t cut : {size_t(20), size_t(600), size_t(800), good.size() - 3})
        files.emplace_back("cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    for (const auto& [what, f] : files) {
        SCOPED_TRACE(what);
        const int64_t inUse = MemoryBytesInUse();
        int16_t code = 0;
        EXPECT_EQ(open(f, &code), nullptr);
        EXPECT_NE(code, 0);
        EXPECT_EQ(projectRegistry->firstProject(), nullptr) << "the half-read project is disposed of";
        EXPECT_EQ(MemoryBytesInUse(), inUse) << "what the read made is all released";
    }
}

// An enciphered length near the top of 32 bits rounds up in 64 bits: it is damage, not a
// small block.
TEST(LegacyBlocks, AnEncipheredLengthThatWouldWrapIsDamage) {
    const DocumentCipherContext cipher = makeCipherContext(true);
    // {length, stored length}: the stored length rounded up to 8 is read, then cut back.
    struct Case {
        uint32_t length, stored;
        bool reads;
    };
    const Case cases[] = {{0xFFFFFFFDu, 0xFFFFFFFDu, false}, {0xFFFFFFF9u, 0xFFFFFFF9u, false}, {13, 13, true},
                          {13, 16, true}, {13, 5, false}, {13, 17, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " in " << c.stored);
        uint32_t w[2] = {c.length, c.stored};
        encipherPair(&cipher, &w[0], &w[1]);
        std::vector<uint8_t> bytes(768 + 8 + 16, 0);
        std::memcpy(bytes.data() + 768, w, 8);
        Handle image = HandleNew(int32_t(bytes.size()));
        std::memcpy(*image, bytes.data(), bytes.size());
        LegacyDocumentFile file(std::make_unique<HandleFile>(image), &cipher, 3, 2, kLittleEndianOrder, 0, 0);
        ASSERT_EQ(file.positionAfterHeader(), noErr);
        Handle block = nullptr;
        const OSErr err = file.readStoredBlock(&block, true);
        if (c.reads) {
            EXPECT_EQ(err, noErr);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(HandleSize(block), 13) << "16 bytes stored, cut back to 13";
            EXPECT_EQ(file.position(), 768 + 8 + 16);
        } else {
            EXPECT_EQ(err, eofErr);
            EXPECT_EQ(block, nullptr);
        }
        HandleDispose(block);
        HandleDispose(image);
    }
}

// Below 64 the print job's text names the printer description of the default record.
TEST_F(LegacyReaderTest, TheJobTextOfOlderFilesNamesThePrinterDescription) {
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder})
        for (const std::string& text : {std::string("Laser 600"), std::string(79, 'p'), std::string(80, 'p')}) {
            SCOPED_TRACE(testing::Message() << text.size() << (order == kBigEndianOrder ? " MM" : " II"));
            LegacyTestDocument d = legacySampleDocument(60, order);
            d.jobText = text;
            int16_t code = 0;
            DocumentRecord* layout = open(writeLegacyDocument(d), &code);
            if (text.size() > 79) {
                // The name's field holds 79 characters: a longer text is damage, not cut.
                EXPECT_EQ(layout, nullptr);
                EXPECT_EQ(code, kLegacyDamaged);
                continue;
            }
            ASSERT_EQ(code, 0);
            ASSERT_NE(layout->outputSettings, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const PrintSettings*>(*layout->outputSettings)->printerDescriptionName),
                      text);
            projectRegistry->closeProject(projectRegistry->firstProject());
        }
}

// The print job of versions from 64 becomes the layout's print record: 372 and 376 bytes
// grown to the whole record, their bytes kept; 371 bytes replaced by the default record.
TEST_F(LegacyReaderTest, PrintJobsOfEachSizeBecomeTheLayoutsPrintRecord) {
    for (int32_t size : {371, 372, 376}) {
        SCOPED_TRACE(size);
        LegacyTestDocument d = legacySampleDocument(64, kLittleEndianOrder);
        d.printJobSize = size;
        d.printJobByte = 0x5A;
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(layout->outputSettings, nullptr);
        EXPECT_EQ(HandleSize(layout->outputSettings), kOutputSettingsSize);
        const uint8_t kept = reinterpret_cast<const uint8_t*>(*layout->outputSettings)[100];
        if (size == 371) EXPECT_NE(kept, 0x5A);
        else EXPECT_EQ(kept, 0x5A);
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
}

TEST(LegacySettings, OutOfRangeValuesAreRepaired) {
    struct Case {
        int16_t at;
        int32_t stored, applied;
    };
    const Case cases[] = {
        {40, 2 << 16, 0x30000}, {40, 300 << 16, 0x1200000}, {40, 12 << 16, 12 << 16}, {24, 0, 0x8000},
        {36, 0x7FFF, 0x8000},   {92, 0x8001, 0x8001},       {92, 0x1FFFF, 0x1FFFF},   {192, 0, 0x8000},
    };
    for (const Case& c : cases) {
        uint8_t r[kLegacySettingsSize] = {};
        std::memcpy(r + c.at, &c.stored, 4);
        repairLegacySettings(r, 64, kLittleEndianOrder);
        int32_t v;
        std::memcpy(&v, r + c.at, 4);
        EXPECT_EQ(v, c.applied) << c.at << " " << c.stored;
    }
    // 0x8000 and 0x20000 at 92 are replaced by the default.
    for (int32_t stored : {0x8000, 0x20000}) {
        uint8_t r[kLegacySettingsSize] = {};
        std::memcpy(r + 92, &stored, 4);
        repairLegacySettings(r, 64, kLittleEndianOrder);
        int32_t v;
        std::memcpy(&v, r + 92, 4);
        EXPECT_NE(v, stored);
    }
}

TEST(LegacySettings, OlderRecordsAreConvertedByTheTable) {
    uint8_t old[312] = {};
    const int32_t at72 = 10 << 16, at232 = 0;
    std::memcpy(old + 72, &at72, 4);
    std::memcpy(old + 232, &at232, 4);
    old[41] = 0x5A;
    uint8_t r[kLegacySettingsSize];
    convertOldSettingsRecord(old, 272, 60, kLittleEndianOrder, r);
    int32_t v;
    std::memcpy(&v, r + 40, 4);
    EXPECT_EQ(v, at72);
    EXPECT_EQ(r[10], 0x5A);
    std::memcpy(&v, r + 192, 4);
    EXPECT_EQ(v, 0x8000);
    std::memcpy(&v, r + 76, 4);
    EXPECT_EQ(v, 0x240000);
    EXPECT_EQ(r[58], 3);
    EXPECT_EQ(r[59], 5);
}

// The cache holds 1,001 blocks: the 1,002nd evicts the least recently used one, and a hit
// moves a block to the front.
TEST(LegacyBlockCache, EvictsTheLeastRecentAtThe1002ndBlock) {
    std::vector<uint8_t> bytes(256 * 1100, 0);
    for (size_t b = 0; b < 1100; ++b) bytes[b * 256] = uint8_t(b);
    Handle image = HandleNew(int32_t(bytes.size()));
    std::memcpy(*image, bytes.data(), bytes.size());
    LegacyDocumentFile file(std::make_unique<HandleFile>(image), nullptr, 3, 2, kLittleEndianOrder, 0, 0);
    for (int32_t b = 1; b <= 1001; ++b) ASSERT_NE(file.findBlock(b), nullptr);
    ASSERT_NE(file.findBlock(1), nullptr);  // block 1 is the most recent now
    EXPECT_EQ(file.cache().count(), 1001u);
    ASSERT_NE(file.findBlock(1002), nullptr);
    EXPECT_EQ(file.cache().count(), 1001u);
    EXPECT_TRUE(file.cache().contains(1));
    EXPECT_FALSE(file.cache().contains(2));
    file.invalidateBlock(3);
    EXPECT_EQ(file.cache().spareCount(), 2u);  // the evicted and the invalidated handles
    // The next block read takes a spare handle instead of a new one.
    ASSERT_NE(file.findBlock(1003), nullptr);
    EXPECT_EQ(file.cache().spareCount(), 1u);
    EXPECT_EQ(file.findBlock(1003)[0], uint8_t(1002));
    HandleDispose(image);
}

TEST(LegacyBlockCache, AShortFileCountsItsHeaderBlocks) {
    Handle image = HandleNewClear(100);
    LegacyDocumentFile file(std::make_unique<HandleFile>(image), nullptr, 4, 2, kLittleEndianOrder, 0, 0);
    EXPECT_EQ(file.blockCount(), 4);
    HandleDispose(image);
}

TEST_F(LegacyReaderTest, TheBlockChainKeepsItsFallingNumbers) {
    for (auto [chain, kept] : {std::pair{std::vector<int32_t>{9, 5, 2}, size_t(3)}, std::pair{std::vector<int32_t>{5, 5}, size_t(1)}}) {
        LegacyTestDocument d = legacySampleDocument(64, kLittleEndianOrder);
        d.chain = chain;
        const std::vector<uint8_t> image = writeLegacyDocument(d);
        Handle h = HandleNew(int32_t(image.size()));
        std::memcpy(*h, image.data(), image.size());
        LegacyDocumentFile file(std::make_unique<HandleFile>(h), nullptr, 3, 2, kLittleEndianOrder, 0, 0);
        ASSERT_EQ(readBlockChain(file), noErr);
        EXPECT_EQ(file.blockChain().size(), kept);
        HandleDispose(h);
    }
}

}  // namespace

namespace {

template <class R>
std::vector<uint8_t> bytesOf(const std::vector<R>& records) {
    std::vector<uint8_t> out(records.size() * sizeof(R));
    for (size_t i = 0; i < records.size(); ++i) writeRecord(records[i], out.data() + i * sizeof(R), false);
    return out;
}

// Style references are positions from 1: one that names a style becomes its id, one that
// names none is cleared; the special ids stay.
TEST_F(LegacyReaderTest, StyleReferencesBecomeIdsAndThoseBeyondTheListAreCleared) {
    LegacyTestDocument d = legacySampleDocument(65, kLittleEndianOrder);
    std::vector<PackedParagraphStyle> styles(4);
    const int16_t basedOn[] = {0, 1, 99, -2};
    for (size_t i = 0; i < styles.size(); ++i) {
        std::snprintf(styles[i].header.name, sizeof styles[i].header.name, "Style %zu", i);
        styles[i].header.basedOn = basedOn[i];
        styles[i].header.nextStyle = static_cast<int16_t>(i + 1);
    }
    d.paragraphStyles = bytesOf(styles);
    PackedHjSet set{};
    std::strcpy(set.name, "Tight");
    d.hyphenation = bytesOf(std::vector<PackedHjSet>{set});
    int16_t code = 0;
    DocumentRecord* layout = open(writeLegacyDocument(d), &code);
    ASSERT_EQ(code, 0);
    ResourceList& list = layout->model->resourceTables->paragraphStyles;
    ASSERT_EQ(list.count(), 4);
    auto record = [&](int32_t i) { return *static_cast<const ParagraphStyleRecord*>(list.resourceAtIndex(i)->recordData()); };
    EXPECT_EQ(int32_t(record(0).header.basedOnId), 0);
    EXPECT_EQ(int32_t(record(1).header.basedOnId), list.resourceAtIndex(0)->id);
    EXPECT_EQ(int32_t(record(2).header.basedOnId), 0) << "a position beyond the list is cleared";
    EXPECT_EQ(int32_t(record(3).header.basedOnId), -2);
    EXPECT_EQ(layout->model->resourceTables->hyphenationSets.count(), 1);
    projectRegistry->closeProject(projectRegistry->firstProject());
}

}  // namespace

namespace {

TEST(LegacyConversionTable, TheRegionChoosesTheTableOnceAndOnlyForBigEndianFiles) {
    struct Case {
        int16_t region, id;
    };
    for (const Case c : {Case{43, 529}, Case{44, 5}, Case{20, 506}, Case{42, 529}, Case{56, 529}, Case{57, 5}, Case{19, 5}})
        EXPECT_EQ(legacyConversionTableId(c.region), c.id) << c.region;
}

TEST_F(LegacyReaderTest, TheConversionTableIsLoadedOnceForBigEndianFiles) {
    resetLegacyConversionTable();
    setInterfaceRegionCode(43);
    int16_t code = 0;
    open(writeLegacyDocument(legacySampleDocument(64, kLittleEndianOrder)), &code);
    EXPECT_EQ(legacyConversionLoads(), 0) << "an 'II' file needs no table";
    for (int i = 0; i < 2; ++i) open(writeLegacyDocument(legacySampleDocument(64, kBigEndianOrder)), &code);
    EXPECT_EQ(legacyConversionLoads(), 1);
    EXPECT_EQ(loadLegacyConversionTable(), 529);
    while (ProjectObject* p = projectRegistry->firstProject()) projectRegistry->closeProject(p);
    setInterfaceRegionCode(0);
    resetLegacyConversionTable();
}

}  // namespace

namespace {

// Element tables and tagged data of pages and spreads, and the spread's name, come back in
// the current layouts; H&J sets below 64 in the working form.
TEST_F(LegacyReaderTest, PageBlocksAndOldHyphenationSetsComeInTheCurrentLayouts) {
    for (uint8_t version : {uint8_t(60), uint8_t(66)}) {
        SCOPED_TRACE(int(version));
        LegacyTestDocument d = legacySampleDocument(version, kLittleEndianOrder);
        const bool old = version < 64;
        std::vector<uint8_t> elements(8, 0);
        elements[0] = 1;  // one element
        std::vector<uint8_t> element(old ? 14 : 40, 0);
        element[0] = 0x11;
        element[12] = 0xC8;
        element[13] = 0x77;
        elements.insert(elements.end(), element.begin(), element.end());
        d.spreads[0].elements = elements;
        // One chunk 'abcd' of 3 data bytes (odd: one filler byte).
        d.spreads[0].chunks = old ? std::vector<uint8_t>{3, 0, 'a', 'b', 'c', 'd', 7, 8, 9, 0}
                                  : std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 'd', 3, 0, 0, 0, 7, 8, 9, 0};
        d.spreads[0].name = "Cover";
        if (old) {
            std::vector<uint8_t> set(48, 0);
            set[0] = 1;
            set[1] = 2;
            set[2] = 3;
            set[3] = 4;
            const std::string name = "Loose";
            set.insert(set.end(), name.begin(), name.end());
            set.push_back(0);
            d.hyphenation = set;  // 54 bytes: already even
        }
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        SpreadRecord* spread = HandleAs<SpreadRecord*>(layout->spreads)[0];
        ASSERT_NE(spread->clipRecords, nullptr);
        ASSERT_EQ(elementTableCount(spread->clipRecords), 1);
        const uint8_t* e = reinterpret_cast<const uint8_t*>(*spread->clipRecords) + kElementTableHead;
        EXPECT_EQ(e[0], 0x11);
        EXPECT_EQ(e[12], old ? 0x30 : 0xC8);
        EXPECT_EQ(e[13], old ? 0 : 0x77);
        for (int16_t p = 0; p < 2; ++p) EXPECT_EQ(elementTableCount(spreadPageEntry(*spread, p)->elements), 1);
        ASSERT_NE(spread->chunks, nullptr);
        const std::vector<uint8_t> chunks(reinterpret_cast<const uint8_t*>(*spread->chunks),
                                          reinterpret_cast<const uint8_t*>(*spread->chunks) + HandleSize(spread->chunks));
        EXPECT_EQ(chunks, (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 'd', 3, 0, 0, 0, 7, 8, 9, 0}));
        ASSERT_NE(spread->text, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(*spread->text), HandleSize(spread->text)), "Cover");
        if (old) {
            ResourceList& sets = layout->model->resourceTables->hyphenationSets;
            ASSERT_EQ(sets.count(), 1);
            const auto& set = *static_cast<const HjSetRecord*>(sets.resourceAtIndex(0)->recordData());
            EXPECT_STREQ(set.name, "Loose");
            EXPECT_EQ(set.bytes14[0], 3);
            EXPECT_EQ(set.bytes14[1], 4);
            EXPECT_EQ(set.bytes4[3], 8) << "a zero minimum reads as 8";
        }
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
}

}  // namespace

namespace {

// An automatic text box of a master spread is entered at the master page its right-page
// bit names; one whose page the spread lacks is no automatic text box.
TEST_F(LegacyReaderTest, AutomaticTextBoxesOfMasterSpreadsAreEnteredAtTheirPages) {
    for (uint8_t version : {uint8_t(60), uint8_t(65)}) {
        SCOPED_TRACE(int(version));
        LegacyTestDocument d = legacySampleDocument(version, kLittleEndianOrder);
        LegacyTestSpread left, single;
        left.pages = 2;
        single.pages = 1;
        LegacyTestItem box;
        box.id = 20;
        box.chainFlags = 3;  // automatic, right page: the second page of the first master
        // An automatic box may be a group's member (from 64; older records keep no members).
        LegacyTestItem group, member;
        group.kind = 2;
        group.shape = 0;
        group.id = 30;
        group.members = {2};
        member.id = 22;
        member.chainFlags = 2;  // automatic, left page
        left.items = {box, group, member};
        box.id = 21;  // the right page of a one-page master: beyond it
        single.items = {box};
        d.masterSpreads = 2;
        d.spreads.insert(d.spreads.begin(), {left, single});
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        EXPECT_EQ(spreadCountOf(*layout, true), 2);
        EXPECT_EQ(layout->pageInsertion.automaticTextBoxes, (std::set<int32_t>{20, 22}));
        EXPECT_EQ(HandleAs<SpreadRecord*>(layout->spreads)[1]->firstItem->textBoxFlags & 2, 0);
        // The page text-box table finds each box for its master page.
        EXPECT_EQ(registeredPageTextBox(*layout, 1), itemById(layout->documentId, 22));
        EXPECT_EQ(registeredPageTextBox(*layout, 2), itemById(layout->documentId, 20));
        EXPECT_EQ(registeredPageTextBox(*layout, 3), nullptr);
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
}

}  // namespace

namespace {

// The settings record of each band lands in the layout with its values repaired; a
// version-47 file has none and keeps the defaults.
TEST_F(LegacyReaderTest, TheSettingsRecordLandsInTheLayoutRepaired) {
    for (uint8_t version : {uint8_t(47), uint8_t(57), uint8_t(58), uint8_t(63), uint8_t(64), uint8_t(66)})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(bandName(version, order));
            LegacyTestDocument d = legacySampleDocument(version, order);
            d.settings = {{40, 2 << 16}, {44, 0x123456}};
            int16_t code = 0;
            DocumentRecord* layout = open(writeLegacyDocument(d), &code);
            ASSERT_EQ(code, 0);
            // Offsets 40 and 44 of the record lie in the settings block's group F (from 10).
            int32_t at40, at44;
            std::memcpy(&at40, layout->settingsBlock.groupF + 30, 4);
            std::memcpy(&at44, layout->settingsBlock.groupF + 34, 4);
            if (version < 48) {
                EXPECT_NE(at44, 0x123456) << "no record is read: the layout keeps its defaults";
            } else {
                EXPECT_EQ(at40, 0x30000) << "2 points are raised to 3";
                EXPECT_EQ(at44, 0x123456);
            }
            projectRegistry->closeProject(projectRegistry->firstProject());
        }
}

// Old item records: the runaround comes from bits 5 and 6 of their flag byte.
TEST_F(LegacyReaderTest, OldRecordsTakeTheirRunaroundFromTheFlagByte) {
    const uint8_t types[] = {1, 0, 8, 5};
    for (uint8_t bits = 0; bits < 4; ++bits) {
        LegacyTestDocument d = legacySampleDocument(60, kLittleEndianOrder);
        d.spreads[0].items[1].flags0 = static_cast<uint8_t>(bits << 5);
        // Its runaround block holds a path (an empty one clears the runaround).
        d.spreads[0].items[1].runaroundPolygon = {{0, 0}, {0, 9 << 16}, {9 << 16, 0}};
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        const ItemObject* picture = HandleAs<SpreadRecord*>(layout->spreads)[0]->firstItem->next;
        // The type, the path flags and the four outsets of the item's runaround contour,
        // as the text wrap reads them: 2 points on every side, whatever the type.
        const ContourSpec contour = itemRunaroundContour(*picture);
        EXPECT_EQ(contour.type, types[bits]);
        const uint16_t pathFlags[] = {0, 0, 8, 13};
        EXPECT_EQ(contour.flags, pathFlags[bits]);
        for (int32_t v : contour.values) EXPECT_EQ(v, 2 << 16);
        // The old picture outline's flags are a traced path's.
        EXPECT_EQ(hasRunaroundType5Flags(*picture), bits == 3);
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
}

}  // namespace

namespace {

// A legacy file on disk opens through openDocument into a project of one layout named
// after the file; the file stays as it was.
TEST_F(LegacyReaderTest, ALegacyFileOnDiskOpensIntoOneLayout) {
    std::string path = "/tmp/galley_legacy_XXXXXX";
    makeTempFile(path.data());
    const std::vector<uint8_t> bytes = writeLegacyDocument(legacySampleDocument(62, kBigEndianOrder));
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    FileSpec fileSpec;
    ASSERT_EQ(FileSpecFromPath(path.c_str(), &fileSpec), noErr);
    int32_t projectId = -1;
    DocumentId documentId = -1;
    ASSERT_EQ(openDocument(&fileSpec, 0, 0, 0, &projectId, &documentId, 0), 0);
    ProjectObject* project = projectRegistry->projectById(projectId);
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->layoutRecords().size(), 1u);
    EXPECT_EQ(project->layoutRecords()[0]->documentId, documentId);
    EXPECT_EQ(project->layoutRecords()[0]->versionLetter, 62);
    EXPECT_EQ(project->layoutRecords()[0]->readOnly, 0) << "reading the file does not make the layout read-only";
    projectRegistry->closeProject(project);
    // A reference number granted only reading, or the read-only option, opens a read-only
    // layout, as on the current reader's road.
    int16_t ref = 0;
    ASSERT_EQ(FileOpenSpec(fileSpec, kFilePermissionRead, &ref), noErr);
    ASSERT_EQ(openDocument(&fileSpec, ref, kFilePermissionRead, 0, &projectId, &documentId, 0), 0);
    project = projectRegistry->projectById(projectId);
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->layoutRecords()[0]->readOnly, 1);
    projectRegistry->closeProject(project);
    FileClose(ref);
    const uint32_t flags = fileOperationFlags;
    fileOperationFlags |= kOpenReadOnly;
    Handle image = HandleNew(static_cast<int32_t>(bytes.size()));
    std::memcpy(*image, bytes.data(), bytes.size());
    const int16_t code = openDocumentFromMemory(image, 0, "Old", 0, &projectId, &documentId);
    fileOperationFlags = flags;
    ASSERT_EQ(code, 0);
    project = projectRegistry->projectById(projectId);
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->layoutRecords()[0]->readOnly, 1);
    projectRegistry->closeProject(project);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), bytes);
    removeTempFile(path);
}

}  // namespace

namespace {

int32_t askingCheck(DocumentRecord&, int16_t) { return kCheckAsks; }

// A legacy layout is completed as every layout read: a question of the document checks
// answered with cancel ends the open with the cancel code and leaves nothing behind.
TEST_F(LegacyReaderTest, TheCompletionsCancelEndsTheOpen) {
    setDocumentChecks(askingCheck, nullptr);
    AlertSetResponder([](const AlertRecord&) { return int16_t{kAlertAnswerCancel}; });
    int16_t code = 0;
    EXPECT_EQ(open(writeLegacyDocument(legacySampleDocument(64, kLittleEndianOrder)), &code), nullptr);
    EXPECT_EQ(code, kCancelledCode);
    EXPECT_EQ(projectRegistry->firstProject(), nullptr);
    setDocumentChecks(nullptr, nullptr);
    AlertSetResponder(nullptr);
}

}  // namespace

namespace {

// Old records: an 'nEAX' chunk names the item, cut to 31 characters; the chunk stays.
TEST_F(LegacyReaderTest, AnOldNameChunkNamesTheItem) {
    const std::string longName(40, 'n');
    for (const std::string& name : {std::string("Price list"), longName}) {
        LegacyTestDocument d = legacySampleDocument(60, kLittleEndianOrder);
        d.spreads[0].items[2].oldName = name;
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        ItemObject* line = HandleAs<SpreadRecord*>(layout->spreads)[0]->firstItem->next->next;
        Handle tag = line->tags().get(kItemNameTag);
        ASSERT_NE(tag, nullptr);
        const auto* stored = HandleAs<ItemNameRecord>(tag);
        EXPECT_EQ(std::string(stored->text, static_cast<size_t>(stored->length)), name.substr(0, 31));
        EXPECT_NE(line->contentRefs[2], nullptr) << "the chunk stays";
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
}

}  // namespace

namespace {

// A file of the 'VKWa' variant shows message 261 and is read on; another file shows none.
TEST_F(LegacyReaderTest, TheVariantIsToldAndReadOn) {
    for (bool variant : {false, true}) {
        LegacyTestDocument d = legacySampleDocument(64, kLittleEndianOrder);
        d.variant = variant;
        AlertLogClear();
        int16_t code = 0;
        EXPECT_NE(open(writeLegacyDocument(d), &code), nullptr);
        EXPECT_EQ(code, 0);
        bool told = false;
        for (const AlertRecord& a : AlertLog()) told = told || a.message == 261;
        EXPECT_EQ(told, variant);
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
}

}  // namespace

namespace {

bool noDaylightSaving() { return false; }
bool daylightSaving() { return true; }

// The picture file record of an old picture box becomes a picture file record of the
// layout; 'II' records have their time moved to the Mac epoch: 2,082,830,400 seconds
// added, 3,600 taken off without daylight saving, 18,000 more from version 63.
TEST_F(LegacyReaderTest, OldPictureFileRecordsMoveTheirTimeToTheMacEpoch) {
    struct Case {
        uint8_t version;
        ByteOrderWord order;
        DaylightSavingQuery dst;
        uint32_t expected;
    };
    const uint32_t stored = 1000000;
    const Case cases[] = {
        {60, kLittleEndianOrder, noDaylightSaving, stored + 2082830400u - 3600u},
        {60, kLittleEndianOrder, daylightSaving, stored + 2082830400u},
        {63, kLittleEndianOrder, noDaylightSaving, stored + 2082830400u - 3600u + 18000u},
        {62, kBigEndianOrder, noDaylightSaving, stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.version) << (c.order == kBigEndianOrder ? " MM" : " II"));
        setDaylightSavingQuery(c.dst);
        LegacyTestDocument d = legacySampleDocument(c.version, c.order);
        std::vector<uint8_t> record(32, 0);
        const uint32_t time = c.order == kBigEndianOrder ? __builtin_bswap32(stored) : stored;
        std::memcpy(record.data() + 6, &time, 4);
        record.insert(record.end(), {'c', 'o', 'v', 'e', 'r', '.', 't', 'i', 'f', 0});
        d.spreads[0].items[1].pictureFile = record;
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        EXPECT_FALSE(layout->undoHistory && layout->undoHistory->canUndo()) << "the read left nothing to undo";
        const std::vector<PictureFileRecord*> records = layout->model->pictureRegistry->fileTable().records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]->modificationTime, c.expected);
        ASSERT_NE(records[0]->legacyInfo, nullptr);
        EXPECT_STREQ(reinterpret_cast<const char*>(*records[0]->legacyInfo) + kLegacyInfoPathOffset, "cover.tif");
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
    setDaylightSavingQuery(nullptr);
}

}  // namespace

namespace {

// Below 64 the settings record's print options go into the layout's print record.
TEST_F(LegacyReaderTest, OlderPrintOptionsGoIntoThePrintRecord) {
    struct Case {
        uint8_t version;
        uint32_t options;
        int32_t byte40, byte42;
        uint32_t set, clear;  // bits of the print record's flag word at 8
    };
    const Case cases[] = {
        {60, 0x0004 | 0x0020, 0, 0, 0x0010 | 0x0080, 0x0020 | 0x0040 | 0x0100},
        {60, 0x0080 | 0x0200 | 0x4000, 0, 0, 0x0008 | 0x0002 | 0x0004, 0},
        {60, 0x0400, 0, 0, 0x4000, 0x2000},  // bits 10 and 11 inverted
        {60, 0x0100 | 0x1000, 0, 0, 0x0400, 0x0200},
        {60, 0x0100, 0, 0, 0x0200, 0x0400},
        {60, 0, 2, 1, (2u << 22) | (1u << 11), 0x0600},
        {57, 0, 0, 0, 1u << 24, 1u << 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.version) << " " << std::hex << c.options);
        LegacyTestDocument d = legacySampleDocument(c.version, kLittleEndianOrder);
        d.oldSettings = {{8, static_cast<int32_t>(c.options)}, {40, c.byte40}, {42, c.byte42}, {76, 0x123}};
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        const auto& job = *reinterpret_cast<const PrintSettings*>(*layout->outputSettings);
        EXPECT_EQ(job.outputFlags & c.set, c.set);
        EXPECT_EQ(job.outputFlags & c.clear, 0u);
        EXPECT_EQ(job.tileOverlap, 0x123);
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
}

}  // namespace

namespace {

// The bytes of a C string and its end.
std::vector<uint8_t> cString(const std::string& s) {
    std::vector<uint8_t> b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

}  // namespace

// The font lists of every band come into the layout's text tables in the current layout:
// ids in host order, names as C strings in the Windows code page, below 64 each font with
// its technology byte, and list 2 (from 63) with version 63's entry words moved on. Their
// characters stay as stored, as those of current 'MM' files do.
TEST_F(LegacyReaderTest, FontListsComeInTheCurrentLayout) {
    struct Case {
        uint8_t version;
        ByteOrderWord order;
    };
    const Case cases[] = {{48, kLittleEndianOrder}, {58, kBigEndianOrder},  {62, kLittleEndianOrder},
                          {63, kLittleEndianOrder}, {63, kBigEndianOrder},  {64, kLittleEndianOrder},
                          {64, kBigEndianOrder},    {66, kLittleEndianOrder}, {66, kBigEndianOrder}};
    for (const Case& c : cases) {
        const bool big = c.order == kBigEndianOrder;
        SCOPED_TRACE(testing::Message() << "version " << int(c.version) << (big ? " MM" : " II"));
        LegacyTestDocument d = legacySampleDocument(c.version, c.order);
        d.fonts = {{3, "Times", "Times Roman"}, {-2, "Caf\x8E", ""}, {32767, std::string(200, 'n'), "x"}};
        d.fontEntriesHead[0] = 0x11223344;
        d.fontEntries = {{7, 100, 0x7FFFFFFF, {"a", "", "c"}}, {8, 0xFFFFFFFF, 1, {"", "bb", ""}}};
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(layout, nullptr);
        TextAttributeTables* tables = layout->model->textAttributeTables;
        ASSERT_NE(tables->fontList1(), nullptr);
        std::vector<uint8_t> want = {3, 0};
        for (const LegacyTestFont& f : d.fonts) {
            const uint8_t head[4] = {uint8_t(f.id & 0xFF), uint8_t(uint16_t(f.id) >> 8),
                                     c.version < 64 ? fontTechnologyOfId(f.id) : uint8_t(0), 0};
            want.insert(want.end(), head, head + 4);
            for (const std::string& name : {f.family, f.second}) {
                const std::vector<uint8_t> s = cString(name);
                want.insert(want.end(), s.begin(), s.end());
            }
        }
        const auto* got = reinterpret_cast<const uint8_t*>(*tables->fontList1());
        EXPECT_EQ(std::vector<uint8_t>(got, got + HandleSize(tables->fontList1())), want);
        if (c.version < 63) {
            EXPECT_EQ(tables->fontList2(), nullptr);
            continue;
        }
        ASSERT_NE(tables->fontList2(), nullptr);
        std::vector<uint8_t> want2(12, 0);
        std::memcpy(want2.data(), &d.fontEntriesHead[0], 4);
        for (size_t i = 0; i < d.fontEntries.size(); ++i) {
            const LegacyTestFontEntry& e = d.fontEntries[i];
            uint8_t head[14] = {};
            const uint32_t first = e.first + (c.version < 64 ? 2 * uint32_t(i) : 0);
            std::memcpy(head, &e.kind, 2);
            std::memcpy(head + 2, &first, 4);
            std::memcpy(head + 6, &e.second, 4);
            want2.insert(want2.end(), head, head + 14);
            for (const std::string& name : e.names) {
                const std::vector<uint8_t> s = cString(name);
                want2.insert(want2.end(), s.begin(), s.end());
            }
        }
        const auto* got2 = reinterpret_cast<const uint8_t*>(*tables->fontList2());
        EXPECT_EQ(std::vector<uint8_t>(got2, got2 + HandleSize(tables->fontList2())), want2);
    }
}

// A font list whose count or names its block does not hold is damage; the read leaves
// nothing behind.
TEST_F(LegacyReaderTest, FontListsTheirBlocksDoNotHoldAreDamage) {
    for (uint8_t version : {uint8_t(56), uint8_t(64)}) {
        LegacyTestDocument d = legacySampleDocument(version, kLittleEndianOrder);
        d.fonts = {{3, "Qx", "Qy"}};
        const std::vector<uint8_t> good = writeLegacyDocument(d);
        const std::string name = "Qx";
        const size_t at = static_cast<size_t>(std::search(good.begin(), good.end(), name.begin(), name.end()) - good.begin());
        ASSERT_LT(at, good.size());
        const size_t countAt = at - (version < 64 ? 4 : 6);
        std::vector<std::pair<const char*, std::vector<uint8_t>>> files;
        std::vector<uint8_t> f = good;
        f[countAt] = 2;
        files.emplace_back("a count above the fonts there", f);
        f = good;
        f[countAt + 1] = 0x80;
        files.emplace_back("a negative count", f);
        f = good;
        f[at + 5] = 'z';  // the second name's end
        files.emplace_back("a name without its end", f);
        for (const auto& [what, bytes] : files) {
            SCOPED_TRACE(testing::Message() << int(version) << ": " << what);
            EXPECT_EQ(openRefused(bytes), kLegacyDamaged);
        }
    }
}

namespace {

std::string handleText(Handle h) { return h ? std::string(reinterpret_cast<const char*>(*h), size_t(HandleSize(h))) : ""; }

}  // namespace

// Every band reads the parts behind its lists in step: the spreads after them come back
// whole, and the document's tagged data lands in the layout's tagged data by tag.
TEST_F(LegacyReaderTest, ThePartsBehindTheListsAreReadInStep) {
    struct Case {
        uint8_t version;
        bool variant;
    };
    const Case cases[] = {{48, false}, {55, false}, {56, false}, {56, true}, {63, false},
                          {64, false}, {65, true},  {66, false}, {66, true}, {67, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version) << (c.variant ? " variant" : ""));
        LegacyTestDocument d = legacySampleDocument(c.version, kLittleEndianOrder);
        d.variant = c.variant;
        fillLegacyTextParts(d);
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(layout, nullptr);
        ASSERT_EQ(spreadCountOf(*layout, false), 2);
        SpreadRecord* second = HandleAs<SpreadRecord*>(layout->spreads)[1];
        ItemObject* box = second->firstItem;
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->itemId, 10);
        const Story* story = storyOf(layout->model->textAttributeTables->storyOfItem(box));
        ASSERT_NE(story, nullptr);
        EXPECT_EQ(story->characterCount(), 32);
        EXPECT_EQ(handleText(layout->tagList.get(fourCC("dTAG"), 0)), c.version >= 56 ? "abc" : "");
        EXPECT_EQ(handleText(layout->tagList.get(fourCC("dTAG"), 1)), c.version >= 56 ? "defg" : "");
    }
    // 'MM' files keep the stream in step, and their document chunks come in host order:
    // lengths swapped, the tag and data as stored.
    while (ProjectObject* project = projectRegistry->firstProject()) projectRegistry->closeProject(project);
    for (uint8_t version : {uint8_t(58), uint8_t(64), uint8_t(66)}) {
        SCOPED_TRACE(testing::Message() << "MM " << int(version));
        LegacyTestDocument d = legacySampleDocument(version, kBigEndianOrder);
        if (version >= 64) {
            d.itemRecords = {std::vector<uint8_t>(148, 1)};
            d.tabLists = {std::vector<uint8_t>(8, 9), {}};
        }
        const FourCharCode tag = fourCC("dTAG");
        const auto* tagBytes = reinterpret_cast<const uint8_t*>(&tag);
        d.documentChunks.clear();
        for (const std::string text : {"abc", "defg"}) {
            const size_t length = text.size();
            if (version >= 64) d.documentChunks.insert(d.documentChunks.end(), {0, 0});
            d.documentChunks.insert(d.documentChunks.end(), {uint8_t(length >> 8), uint8_t(length)});
            d.documentChunks.insert(d.documentChunks.end(), tagBytes, tagBytes + 4);
            if (version >= 64) d.documentChunks.insert(d.documentChunks.end(), {0, 0, 0, 3});
            d.documentChunks.insert(d.documentChunks.end(), text.begin(), text.end());
            if (length % 2) d.documentChunks.push_back(0);
        }
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(spreadCountOf(*layout, false), 2);
        EXPECT_EQ(handleText(layout->tagList.get(tag, 0)), "abc");
        EXPECT_EQ(handleText(layout->tagList.get(tag, 1)), "defg");
        projectRegistry->closeProject(projectRegistry->firstProject());
        // A length beyond the block is damage.
        d.documentChunks[version >= 64 ? 2 : 0] = 0x40;
        EXPECT_EQ(openRefused(writeLegacyDocument(d)), kLegacyDamaged);
    }
}

// Counts and lengths of those parts that their blocks do not hold are damage; the read
// leaves nothing behind.
TEST_F(LegacyReaderTest, PartsBehindTheListsTheirBlocksDoNotHoldAreDamage) {
    struct Case {
        const char* what;
        uint8_t version;
        void (*spoil)(LegacyTestDocument&);
    };
    const Case cases[] = {
        {"a character format cut short", 64, [](LegacyTestDocument& d) { d.characterFormats.pop_back(); }},
        {"a paragraph format cut short", 66, [](LegacyTestDocument& d) { d.paragraphFormats.push_back(0); }},
        {"tab stops cut short", 65, [](LegacyTestDocument& d) { d.tabLists[0].resize(12); }},
        {"a text-data count beyond its block", 66, [](LegacyTestDocument& d) { d.textData[0][0] = 2; }},
        {"a text-data length beyond its block", 66, [](LegacyTestDocument& d) { d.textData[0][20] = 4; }},
        {"a text-data count that would wrap", 66, [](LegacyTestDocument& d) { d.textData[0][3] = 0xF0; }},
        {"a chunk beyond its block", 64, [](LegacyTestDocument& d) { d.documentChunks[0] = 200; }},
        {"a chunk head cut short", 64, [](LegacyTestDocument& d) { d.documentChunks.resize(d.documentChunks.size() + 6, 0); }},
        {"an old chunk beyond its block", 58, [](LegacyTestDocument& d) { d.documentChunks[0] = 200; }},
        {"an old character format cut short", 48, [](LegacyTestDocument& d) { d.characterFormats.pop_back(); }},
        {"an old character format with a byte more", 63, [](LegacyTestDocument& d) { d.characterFormats.push_back(0); }},
        {"an old paragraph format cut short", 55, [](LegacyTestDocument& d) { d.paragraphFormats.resize(255); }},
        {"an old paragraph format and a half", 56, [](LegacyTestDocument& d) { d.paragraphFormats.resize(384); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LegacyTestDocument d = legacySampleDocument(c.version, kLittleEndianOrder);
        fillLegacyTextParts(d);
        c.spoil(d);
        EXPECT_NE(openRefused(writeLegacyDocument(d)), 0);
    }
    // An item-record count beyond its list: the list's count lies after the character
    // formats' search mark.
    LegacyTestDocument d = legacySampleDocument(64, kLittleEndianOrder);
    fillLegacyTextParts(d);
    std::vector<uint8_t> f = writeLegacyDocument(d);
    const uint8_t list[] = {4 + 16, 0, 0, 0, 2, 0, 0, 0};
    const size_t at = static_cast<size_t>(std::search(f.begin(), f.end(), list, list + 8) - f.begin());
    ASSERT_LT(at, f.size());
    f[at + 4] = 3;
    EXPECT_EQ(openRefused(f), kLegacyDamaged);
}

// Format values beyond what their fields can mean are damage, in old and current records
// of both byte orders; values at the limits read. The crafted file is a formatted 'MM'
// file of 48 whose first paragraph's leading is about -2^31 points.
TEST_F(LegacyReaderTest, FormatValuesBeyondTheirFieldsAreDamage) {
    {
        std::ifstream in(std::string(GALLEY_DOCUMENT_TEST_DATA) + "/legacy-48-mm-leading-beyond-its-field",
                         std::ios::binary);
        const std::vector<uint8_t> crafted((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GT(crafted.size(), 1680u);
        EXPECT_EQ(openRefused(crafted), kLegacyDamaged);
    }
    constexpr int32_t kPoint = 1 << 16;
    struct Field {
        const char* what;
        bool character;
        size_t offset;  // in the attributes
        int32_t lowest, highest;
    };
    const Field fields[] = {
        {"left indent", false, 12, 0, 3456 * kPoint},
        {"first-line indent", false, 16, -3456 * kPoint, 3456 * kPoint},
        {"right indent", false, 20, 0, 3456 * kPoint},
        {"leading", false, 24, -1080 * kPoint, 1080 * kPoint},
        {"space before", false, 28, 0, 1080 * kPoint},
        {"space after", false, 32, 0, 1080 * kPoint},
        {"size", true, 4, 0, 720 * kPoint},
    };
    for (uint8_t version : {uint8_t(48), uint8_t(63), uint8_t(64), uint8_t(66)})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder})
            for (const Field& f : fields) {
                const bool big = order == kBigEndianOrder;
                SCOPED_TRACE(testing::Message() << int(version) << (big ? " MM " : " II ") << f.what);
                // The value put into the last record of its kind.
                auto withValue = [&](int64_t value) {
                    LegacyTestDocument d = legacySampleDocument(version, order);
                    fillLegacyFormattedStory(d);
                    std::vector<uint8_t>& records = f.character ? d.characterFormats : d.paragraphFormats;
                    const size_t size = f.character ? (version >= 64 ? 64 : 46) : (version >= 64 ? 100 : 256);
                    const size_t at = records.size() - size + (version >= 64 ? 8 : 2) + f.offset;
                    const uint32_t v = static_cast<uint32_t>(value);
                    for (int i = 0; i < 4; ++i) records[at + size_t(i)] = uint8_t(v >> (big ? 24 - 8 * i : 8 * i));
                    return writeLegacyDocument(d);
                };
                for (int64_t value : {int64_t(f.lowest), int64_t(f.highest)}) {
                    int16_t code = 0;
                    ASSERT_NE(open(withValue(value), &code), nullptr) << value;
                    EXPECT_EQ(code, 0);
                    projectRegistry->closeProject(projectRegistry->firstProject());
                }
                for (int64_t value : {int64_t(f.lowest) - 1, int64_t(f.highest) + 1, int64_t(INT32_MIN), int64_t(INT32_MAX)})
                    EXPECT_EQ(openRefused(withValue(value)), kLegacyDamaged) << value;
            }
}

// Element tables of 'MM' files come in host order, those below 66 widened as in 'II'
// files; a count their bytes do not hold is damage.
TEST_F(LegacyReaderTest, BigEndianElementTablesComeInHostOrder) {
    auto be16 = [](std::vector<uint8_t>& b, uint16_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); };
    auto be32 = [&](std::vector<uint8_t>& b, uint32_t v) {
        be16(b, uint16_t(v >> 16));
        be16(b, uint16_t(v));
    };
    for (uint8_t version : {uint8_t(60), uint8_t(65), uint8_t(66)}) {
        SCOPED_TRACE(int(version));
        const bool old = version < 66;
        std::vector<uint8_t> table;
        for (uint16_t count : {uint16_t(1), uint16_t(0), uint16_t(0), uint16_t(0)}) be16(table, count);
        be32(table, 0x11223344);  // position
        be32(table, 5);           // colour
        be32(table, 0x10000);     // view scale
        be16(table, 0x00C8);      // flags
        if (!old) {
            be16(table, 0);  // a kind that keeps its geometry
            be32(table, 0x01020304);
            table.resize(8 + 40, 0);
        }
        LegacyTestDocument d = legacySampleDocument(version, kBigEndianOrder);
        d.spreads[1].elements = table;
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(layout, nullptr);
        Handle read = HandleAs<SpreadRecord*>(layout->spreads)[1]->clipRecords;
        ASSERT_EQ(elementTableCount(read), 1);
        const GuideRecord guide = readRecord<GuideRecord>(reinterpret_cast<const uint8_t*>(*read) + kElementTableHead, false);
        EXPECT_EQ(guide.position, 0x11223344);
        EXPECT_EQ(guide.colour, 5);
        EXPECT_EQ(guide.viewScale, 0x10000);
        EXPECT_EQ(guide.flags, old ? 0x0030 : 0x00C8);
        EXPECT_EQ(guide.geometry[0], old ? 0u : 0x01020304u);
        projectRegistry->closeProject(projectRegistry->firstProject());

        table[1] = 2;  // two entries claimed, one there
        d.spreads[1].elements = table;
        EXPECT_EQ(open(writeLegacyDocument(d), &code), nullptr);
        EXPECT_EQ(code, kLegacyDamaged);
    }
}

namespace {

bool layoutHasColour(DocumentRecord& layout, const char* name) {
    return colourIdOfName(layout.model->resourceTables->colourTable.currentTable(), name, 0) != kNoColour;
}

}  // namespace

// The colour list of a legacy file becomes the layout's: a 'CLST' block as for current
// files, in either byte order; an older 'II' list upgraded on the way. An older 'MM' list,
// or none, leaves the application's colours; one that does not upgrade ends the read.
TEST_F(LegacyReaderTest, ColourListsBecomeTheLayoutsColours) {
    // A 'CLST' block holding Teal, made by the current writer's export of a layout read
    // with it.
    std::vector<uint8_t> clst;
    {
        LegacyTestDocument d = legacySampleDocument(60, kLittleEndianOrder);
        d.colours = legacyOlderColourList({"Teal"});
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_NE(layout, nullptr);
        Handle block = exportColourList(layout->model->resourceTables->colours);
        ASSERT_NE(block, nullptr);
        clst.assign(*block, *block + HandleSize(block));
        HandleDispose(block);
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
    struct Case {
        uint8_t version;
        ByteOrderWord order;
        std::vector<uint8_t> colours;
        const char* has;
        const char* lacks;
    };
    const Case cases[] = {
        {60, kLittleEndianOrder, legacyOlderColourList({"Moss", "Ochre"}), "Ochre", "Teal"},
        {66, kLittleEndianOrder, legacyOlderColourList({"Moss"}), "Moss", "Teal"},
        {64, kLittleEndianOrder, clst, "Teal", "Moss"},
        {58, kBigEndianOrder, clst, "Teal", "Moss"},
        {58, kBigEndianOrder, legacyOlderColourList({"Moss"}), nullptr, "Moss"},
        {64, kLittleEndianOrder, {}, nullptr, "Moss"},
    };
    ColourTable* application = applicationColourTable();
    const int32_t applicationColourCount =
        application && application->exchange ? application->exchange->list().count() : 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.version) << (c.order == kBigEndianOrder ? " MM " : " II ") << c.lacks);
        LegacyTestDocument d = legacySampleDocument(c.version, c.order);
        d.colours = c.colours;
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(layout, nullptr);
        if (c.has) {
            EXPECT_TRUE(layoutHasColour(*layout, c.has));
            // The list the layout got is one a save can write.
            HandleGuard saved(exportColourList(layout->model->resourceTables->colours));
            EXPECT_NE(saved.h, nullptr);
        } else {
            EXPECT_EQ(layout->model->resourceTables->colours.count(), applicationColourCount) << "the application's colours";
        }
        EXPECT_FALSE(layoutHasColour(*layout, c.lacks));
        EXPECT_EQ(spreadCountOf(*layout, false), 2) << "the stream goes on in step";
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
    LegacyTestDocument d = legacySampleDocument(60, kLittleEndianOrder);
    d.colours = legacyOlderColourList({"Moss"});
    d.colours[1] = 9;  // more colours than the list holds
    EXPECT_EQ(openRefused(writeLegacyDocument(d)), 69);
}

namespace {

std::vector<uint8_t> handleBytes(Handle h) {
    return h ? std::vector<uint8_t>(*h, *h + HandleSize(h)) : std::vector<uint8_t>();
}

// What a legacy layout keeps of its lists and pages: each font list, each colour's id,
// name and kind, each tagged chunk, and each spread's element table.
struct KeptParts {
    std::vector<uint8_t> fonts1, fonts2;
    std::vector<std::tuple<int16_t, std::string, std::string>> colours;
    std::vector<std::tuple<FourCharCode, int16_t, std::vector<uint8_t>>> chunks;
    std::vector<std::vector<uint8_t>> elements;
    bool operator==(const KeptParts&) const = default;
};

KeptParts keptParts(DocumentRecord& layout) {
    KeptParts kept;
    kept.fonts1 = handleBytes(layout.model->textAttributeTables->fontList1());
    kept.fonts2 = handleBytes(layout.model->textAttributeTables->fontList2());
    for (const auto& [id, entry] : layout.model->resourceTables->colours.exchange().list().store().colours) {
        if (!entry) continue;
        const auto* definition = entry->definition.get();
        kept.colours.emplace_back(id, entry->name(), definition ? typeid(*definition).name() : "");
    }
    for (const auto& [key, data] : layout.tagList.entries()) kept.chunks.emplace_back(key.first, key.second, handleBytes(data));
    for (int32_t s = 0; s < spreadCountOf(layout, false); ++s)
        kept.elements.push_back(handleBytes(HandleAs<SpreadRecord*>(layout.spreads)[s]->clipRecords));
    return kept;
}

}  // namespace

// A legacy layout saved in the current format reads back with every part the legacy
// reader kept: font lists, colours, the document's tagged data and the element tables.
TEST_F(LegacyReaderTest, ALegacyLayoutSavedInTheCurrentFormatReadsBackWhole) {
    struct Case {
        uint8_t version;
        ByteOrderWord order;
    };
    const Case cases[] = {{58, kLittleEndianOrder}, {63, kBigEndianOrder}, {64, kLittleEndianOrder},
                          {66, kLittleEndianOrder}, {66, kBigEndianOrder}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.version) << (c.order == kBigEndianOrder ? " MM" : " II"));
        LegacyTestDocument d = legacySampleDocument(c.version, c.order);
        if (c.order == kLittleEndianOrder) fillLegacyTextParts(d);
        d.fonts = {{3, "Times", "Times Roman"}, {32767, std::string(200, 'n'), ""}};
        d.fontEntries = {{7, 100, 0x7FFFFFFF, {"a", "", "c"}}};
        if (c.order == kLittleEndianOrder) d.colours = legacyOlderColourList({"Moss", "Ochre"});
        // One guide in the second spread's element table, in the file's order and the
        // version's entry layout.
        const bool big = c.order == kBigEndianOrder;
        auto put = [&](std::vector<uint8_t>& b, uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> 8 * (big ? bytes - 1 - i : i)));
        };
        std::vector<uint8_t> table;
        for (uint32_t count : {1, 0, 0, 0}) put(table, count, 2);
        for (uint32_t field : {0x11223344u, 5u, 0x10000u}) put(table, field, 4);
        put(table, 0x00C8, 2);
        if (c.version >= 66) {
            put(table, 0, 2);
            put(table, 0x01020304, 4);
            table.resize(8 + 40, 0);
        }
        d.spreads[1].elements = table;
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(layout, nullptr);
        const KeptParts before = keptParts(*layout);
        EXPECT_FALSE(before.fonts1.empty());
        if (c.order == kLittleEndianOrder) {
            EXPECT_FALSE(before.colours.empty());
        }
        EXPECT_TRUE(std::any_of(before.elements.begin(), before.elements.end(), [](const auto& e) { return !e.empty(); }));
        if (c.order == kLittleEndianOrder && c.version >= 56) {
            EXPECT_FALSE(before.chunks.empty());
        }
        DocumentRecord* back = saveAndReopen(layout, &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(back, nullptr);
        const KeptParts after = keptParts(*back);
        EXPECT_EQ(after.fonts1, before.fonts1);
        EXPECT_EQ(after.fonts2, before.fonts2);
        EXPECT_EQ(after.colours, before.colours);
        EXPECT_EQ(after.chunks, before.chunks);
        EXPECT_EQ(after.elements, before.elements);
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
}

namespace {

// What a story shows of its formats, run by run: each run's length and format record (its
// use count aside), each paragraph run's length, record and tab stops.
struct StoryFormats {
    std::vector<std::pair<int32_t, CharacterFormatRecord>> characters;
    std::vector<std::tuple<int32_t, ParagraphFormatRecord, std::vector<uint8_t>>> paragraphs;
};
StoryFormats storyFormats(const DocumentRecord& layout, const Story& story) {
    FormatRecords& records = layout.model->textAttributeTables->formatRecords();
    StoryFormats f;
    for (int32_t i = 0; i < story.characterRunCount(); ++i) {
        const StoryRun run = story.characterRun(i);
        CharacterFormatRecord r = records.characterRecord(run.record);
        r.useCount = 0;
        f.characters.emplace_back(run.length, r);
    }
    for (int32_t i = 0; i < story.paragraphRunCount(); ++i) {
        const StoryRun run = story.paragraphRun(i);
        ParagraphFormatRecord r = records.paragraphRecord(run.record);
        std::vector<uint8_t> stops;
        if (r.attributes.tabListRef >= 0) {
            Handle h = Handle::fromRef(records.tabLists().entry(r.attributes.tabListRef).stops);
            if (h) stops.assign(*h, *h + HandleSize(h));
        }
        r.useCount = 0;
        r.attributes.tabListRef = 0;  // an index of the tables: the stops above are what counts
        f.paragraphs.emplace_back(run.length, r, stops);
    }
    return f;
}

const Story* firstBoxStory(const DocumentRecord& layout) {
    ItemObject* box = HandleAs<SpreadRecord*>(layout.spreads)[0]->firstItem;
    return box ? storyOf(layout.model->textAttributeTables->storyOfItem(box)) : nullptr;
}

// Every use count of the tables equals the runs that name the record.
void expectUsesMatchRuns(const DocumentRecord& layout, const Story& story) {
    FormatRecords& records = layout.model->textAttributeTables->formatRecords();
    std::map<int32_t, int32_t> characters, paragraphs;
    for (int32_t i = 0; i < story.characterRunCount(); ++i) ++characters[story.characterRun(i).record];
    for (int32_t i = 0; i < story.paragraphRunCount(); ++i) ++paragraphs[story.paragraphRun(i).record];
    for (auto [record, uses] : characters) EXPECT_GE(records.characterRecord(record).useCount, uses) << record;
    for (auto [record, uses] : paragraphs) EXPECT_GE(records.paragraphRecord(record).useCount, uses) << record;
    int64_t sum = 0;
    for (int32_t i = 0; i < story.characterRunCount(); ++i) sum += story.characterRun(i).length;
    EXPECT_EQ(sum, story.characterCount()) << "the character runs cover the text";
    sum = 0;
    for (int32_t i = 0; i < story.paragraphRunCount(); ++i) sum += story.paragraphRun(i).length;
    EXPECT_EQ(sum, story.characterCount()) << "the paragraph runs cover the text";
}

// Every run of the story names a format record in use, and the uses match the runs.
void expectRunsNameRecordsInUse(const DocumentRecord& layout, const Story& story) {
    FormatRecords& records = layout.model->textAttributeTables->formatRecords();
    for (int32_t i = 0; i < story.characterRunCount(); ++i) {
        const int32_t record = story.characterRun(i).record;
        ASSERT_GE(record, 0);
        ASSERT_LT(record, records.characterRecordCount());
        EXPECT_GT(records.characterRecord(record).useCount, 0) << "character run " << i << " names a record in use";
    }
    for (int32_t i = 0; i < story.paragraphRunCount(); ++i) {
        const int32_t record = story.paragraphRun(i).record;
        ASSERT_GE(record, 0);
        ASSERT_LT(record, records.paragraphRecordCount());
        EXPECT_GT(records.paragraphRecord(record).useCount, 0) << "paragraph run " << i << " names a record in use";
    }
    expectUsesMatchRuns(layout, story);
}

// A story of several runs and paragraphs opens with every run's format and every
// paragraph's format and tabs as stored, in every band (below 64 the old records
// converted), both byte orders, with 16-
// and 32-bit block numbers, plain and enciphered; saved in the current format and read
// back, it keeps them all.
TEST_F(LegacyReaderTest, StoriesKeepTheirFormatsRunByRunAndThroughASave) {
    struct Case {
        uint8_t version;
        ByteOrderWord order;
        bool longBlocks, encrypted;
    };
    const Case cases[] = {{48, kLittleEndianOrder, false, false}, {55, kBigEndianOrder, false, false},
                          {56, kLittleEndianOrder, false, false}, {63, kBigEndianOrder, false, false},
                          {64, kLittleEndianOrder, false, false}, {65, kBigEndianOrder, true, false},
                          {66, kLittleEndianOrder, true, true},   {66, kBigEndianOrder, false, true},
                          {66, kLittleEndianOrder, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.version) << (c.order == kBigEndianOrder ? " MM" : " II")
                                        << (c.longBlocks ? " long" : "") << (c.encrypted ? " enciphered" : ""));
        LegacyTestDocument d = legacySampleDocument(c.version, c.order);
        d.longBlocks = c.longBlocks;
        d.encrypted = c.encrypted;
        if (c.encrypted) d.firstFlagByte = 0x08;
        fillLegacyFormattedStory(d);
        const bool old = c.version < 64;
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(layout, nullptr);
        const Story* story = firstBoxStory(*layout);
        ASSERT_NE(story, nullptr);
        ASSERT_EQ(story->characterCount(), 29);
        expectUsesMatchRuns(*layout, *story);
        const StoryFormats before = storyFormats(*layout, *story);
        const ResourceTables& resources = *layout->model->resourceTables;
        const bool styles = old || (c.order == kLittleEndianOrder && c.version >= 65);
        // The characters: lengths as stored, every attribute as the stored record gives it,
        // style positions as ids (the special ones kept). Below 64 the last run, which
        // crosses from a paragraph of the first style into one of no style, is cut there.
        const std::vector<int32_t> lengths = old ? std::vector<int32_t>{7, 5, 1, 16} : std::vector<int32_t>{7, 5, 17};
        const size_t formatOfRun[] = {0, 1, 2, 2};
        const int16_t fonts[] = {3, 3, 32767};
        const int32_t sizes[] = {12 << 16, 24 << 16, 720 << 16};
        ASSERT_EQ(before.characters.size(), lengths.size());
        for (size_t i = 0; i < lengths.size(); ++i) {
            const auto& [length, r] = before.characters[i];
            const size_t f = formatOfRun[i];
            EXPECT_EQ(length, lengths[i]) << i;
            EXPECT_EQ(r.attributes.fontNumber, fonts[f]) << i;
            EXPECT_EQ(r.attributes.fontSize, sizes[f]) << i;
            StyleCharacterAttributes expected;
            if (old) {
                // The old record's 44 bytes are the packed attributes' first; a text colour
                // the layout does not know is black.
                uint8_t packed[sizeof(PackedCharacterAttributes)] = {};
                std::memcpy(packed, d.characterFormats.data() + f * 46 + 2, 44);
                expandCharacterAttributes(readRecord<PackedCharacterAttributes>(packed, c.order == kBigEndianOrder),
                                          expected);
                const int16_t colour = expected.colourId;
                expected.colourId = colour == 0 || colour == 5 ? colour
                                    : resources.colours.exchange().colourById(colour) ? colour
                                                                                       : kBlackColourId;
            } else {
                PackedCharacterFormatRecord stored = readRecord<PackedCharacterFormatRecord>(
                    d.characterFormats.data() + i * 64, c.order == kBigEndianOrder);
                expandCharacterAttributes(stored.attributes, expected);
            }
            EXPECT_TRUE(r.attributes == expected) << "every character attribute of run " << i;
        }
        if (old) {
            // Old characters take their paragraph's character style: the one character
            // style in the first style sheet's paragraph, none (-2) in the other.
            const int32_t first = resources.characterStyles.resourceAtIndex(0)->id;
            for (size_t i = 0; i < 3; ++i) EXPECT_EQ(before.characters[i].second.styleId, first) << i;
            EXPECT_EQ(before.characters[3].second.styleId, -2);
        } else {
            EXPECT_EQ(before.characters[0].second.styleId,
                      styles ? resources.characterStyles.resourceAtIndex(0)->id : 0);
            EXPECT_EQ(before.characters[1].second.styleId, 0);
            EXPECT_EQ(before.characters[2].second.styleId, -3);
        }
        EXPECT_EQ(before.characters[1].second.attributes.typeStyle, 1);
        // The paragraphs: the first with its style, H&J set and tab stops, the second
        // without tabs.
        ASSERT_EQ(before.paragraphs.size(), 2u);
        const auto& [length0, p0, stops0] = before.paragraphs[0];
        const auto& [length1, p1, stops1] = before.paragraphs[1];
        EXPECT_EQ(length0, 13);
        EXPECT_EQ(length1, 16);
        EXPECT_EQ(p0.styleId, styles ? resources.paragraphStyles.resourceAtIndex(0)->id : 0);
        const ResourceList& sets = resources.hyphenationSets;
        EXPECT_EQ(p0.attributes.hjSetId, sets.count() > 1 ? sets.resourceAtIndex(1)->id : 0);
        EXPECT_EQ(p1.attributes.hjSetId, sets.count() > 0 ? sets.resourceAtIndex(0)->id : 0);
        int32_t leading;
        std::memcpy(&leading, p0.attributes.bytes12, 4);
        EXPECT_EQ(leading, 18 << 16);
        // Old paragraph formats hold no tab list.
        EXPECT_EQ(stops0, old ? std::vector<uint8_t>{} : legacyTestTabStops());
        EXPECT_TRUE(stops1.empty());
        EXPECT_EQ(layout->model->textAttributeTables->formatRecords().paragraphRecord(story->paragraphRun(1).record)
                      .attributes.tabListRef,
                  -1);

        // Saved in the current format and read back: the same formats run by run.
        DocumentRecord* back = saveAndReopen(layout, &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(back, nullptr);
        const Story* again = firstBoxStory(*back);
        ASSERT_NE(again, nullptr);
        const StoryFormats after = storyFormats(*back, *again);
        ASSERT_EQ(after.characters.size(), before.characters.size());
        for (size_t i = 0; i < before.characters.size(); ++i) {
            EXPECT_EQ(after.characters[i].first, before.characters[i].first) << i;
            EXPECT_TRUE(after.characters[i].second == before.characters[i].second) << "character run " << i;
        }
        ASSERT_EQ(after.paragraphs.size(), before.paragraphs.size());
        for (size_t i = 0; i < before.paragraphs.size(); ++i) {
            EXPECT_EQ(std::get<0>(after.paragraphs[i]), std::get<0>(before.paragraphs[i])) << i;
            EXPECT_TRUE(std::get<1>(after.paragraphs[i]) == std::get<1>(before.paragraphs[i])) << "paragraph run " << i;
            EXPECT_EQ(std::get<2>(after.paragraphs[i]), std::get<2>(before.paragraphs[i])) << i;
        }
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
}

// Below 64 each character run takes the character style of the paragraphs it lies in
// (the one character style in paragraphs of the first style sheet, none elsewhere), cut
// where that changes: a format used in both gets a copy, and every use follows the runs.
// Runs and paragraphs naming no format, or reaching past the story, end in a story whose
// runs all name formats in use.
TEST_F(LegacyReaderTest, OldCharacterRunsTakeTheirParagraphsCharacterStyle) {
    struct Piece {
        int32_t length;
        bool firstStyle;
        int16_t font;  // of the stored format the piece came from
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> characterRuns, paragraphRuns;
        std::vector<Piece> want;  // empty: only checked to be sound
    };
    const Case cases[] = {
        {"one run over three paragraphs",
         {{0, 29}},
         {{0, 10}, {1, 10}, {0, 9}},
         {{10, true, 3}, {10, false, 3}, {9, true, 3}}},
        {"paragraphs of one style keep a run whole", {{1, 29}}, {{0, 13}, {0, 16}}, {{29, true, 3}}},
        {"runs in the second paragraph only", {{0, 13}, {2, 16}}, {{0, 13}, {1, 16}}, {{13, true, 3}, {16, false, 32767}}},
        {"a paragraph naming no format", {{0, 29}}, {{0, 13}, {7, 16}}, {}},
        {"a run naming no format", {{9, 29}}, {{0, 13}, {1, 16}}, {}},
        {"a negative paragraph length", {{0, 29}}, {{0, -5}, {1, 29}}, {}},
        {"runs past the paragraphs", {{0, 20}, {2, 0x7FFFFFFF}}, {{1, 13}}, {}},
        {"no paragraph runs", {{0, 29}}, {}, {}},
    };
    for (const Case& c : cases)
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(testing::Message() << c.what << (order == kBigEndianOrder ? " MM" : " II"));
            LegacyTestDocument d = legacySampleDocument(56, order);
            fillLegacyFormattedStory(d);
            d.spreads[0].items[0].characterRuns = c.characterRuns;
            d.spreads[0].items[0].paragraphRuns = c.paragraphRuns;
            int16_t code = 0;
            DocumentRecord* layout = open(writeLegacyDocument(d), &code);
            ASSERT_EQ(code, 0);
            ASSERT_NE(layout, nullptr);
            const Story* story = firstBoxStory(*layout);
            ASSERT_NE(story, nullptr);
            expectRunsNameRecordsInUse(*layout, *story);
            if (!c.want.empty()) {
                const int32_t first = layout->model->resourceTables->characterStyles.resourceAtIndex(0)->id;
                const StoryFormats formats = storyFormats(*layout, *story);
                ASSERT_EQ(formats.characters.size(), c.want.size());
                for (size_t i = 0; i < c.want.size(); ++i) {
                    EXPECT_EQ(formats.characters[i].first, c.want[i].length) << i;
                    EXPECT_EQ(formats.characters[i].second.styleId, c.want[i].firstStyle ? first : -2) << i;
                    EXPECT_EQ(formats.characters[i].second.attributes.fontNumber, c.want[i].font) << i;
                }
            }
            projectRegistry->closeProject(projectRegistry->firstProject());
        }
}

// Style sheets below 64: each old record a paragraph style under its name, with its key,
// flags, based-on and next styles (positions become ids; one past the list is cleared),
// its font, size and leading; the first also gives the one character style, which every
// paragraph style of the first record names. Both byte orders, through a save. Damaged
// records are refused.
TEST_F(LegacyReaderTest, OldStyleSheetsBecomeTheLayoutsStyles) {
    const std::string longest(63, 'S');
    const std::vector<LegacyTestOldStyle> styles = {
        {"Body", 0, 0, 2, 0, 1, 3, 12 << 16, 14 << 16},
        {"Caption", 0x0003, 1, 1, 0x31, 2, 32767, 720 << 16, 0},
        {longest, 0xFFFF & ~kStyleFlagCharacterStyle, 9, -1, -1, 3, 0, 0, INT32_MAX},
    };
    for (uint8_t version : {48, 55, 63})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(bandName(version, order));
            LegacyTestDocument d = legacySampleDocument(version, order);
            d.paragraphStyles = legacyOldStyleSheets(styles, order == kBigEndianOrder);
            int16_t code = 0;
            DocumentRecord* layout = open(writeLegacyDocument(d), &code);
            ASSERT_EQ(code, 0);
            ASSERT_NE(layout, nullptr);
            // Every stored byte of the styles read, to compare with those read back (but
            // the handle of a paragraph style's tab stops, a new one each read).
            std::vector<std::vector<uint8_t>> readRecords;
            for (int pass = 0; pass < 2; ++pass) {
                SCOPED_TRACE(pass ? "saved and read back" : "read");
                const ResourceTables& resources = *layout->model->resourceTables;
                const ResourceList& paragraphs = resources.paragraphStyles;
                ASSERT_EQ(paragraphs.count(), 3);
                ASSERT_EQ(resources.characterStyles.count(), 1);
                std::vector<std::vector<uint8_t>> records;
                for (int32_t i = 0; i < paragraphs.count(); ++i) {
                    ParagraphStyleRecord p =
                        *static_cast<const ParagraphStyleRecord*>(paragraphs.resourceAtIndex(i)->recordData());
                    p.tabs = 0;
                    const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
                    records.emplace_back(bytes, bytes + sizeof p);
                }
                const auto* characterBytes =
                    static_cast<const uint8_t*>(resources.characterStyles.resourceAtIndex(0)->recordData());
                records.emplace_back(characterBytes, characterBytes + sizeof(CharacterStyleRecord));
                if (pass == 0) readRecords = records;
                else EXPECT_EQ(records, readRecords);
                const auto* character =
                    static_cast<const CharacterStyleRecord*>(resources.characterStyles.resourceAtIndex(0)->recordData());
                EXPECT_STREQ(character->header.name, "Body");
                EXPECT_NE(character->header.styleFlags & kStyleFlagCharacterStyle, 0);
                EXPECT_EQ(character->character.fontNumber, 3);
                EXPECT_EQ(character->character.fontSize, 12 << 16);
                for (int32_t i = 0; i < 3; ++i) {
                    const LegacyTestOldStyle& want = styles[size_t(i)];
                    const auto* p = static_cast<const ParagraphStyleRecord*>(paragraphs.resourceAtIndex(i)->recordData());
                    EXPECT_EQ(std::string(p->header.name), want.name) << i;
                    EXPECT_EQ(p->header.keyEquivalentChar, want.key) << i;
                    EXPECT_EQ(p->header.styleFlags & ~kStyleFlagCharacterStyle, want.flags) << i;
                    EXPECT_EQ(p->character.fontNumber, want.font) << i;
                    EXPECT_EQ(p->character.fontSize, want.size) << i;
                    int32_t leading;
                    std::memcpy(&leading, reinterpret_cast<const uint8_t*>(p) + 106 + 12, 4);
                    EXPECT_EQ(leading, want.leading) << i;
                    EXPECT_EQ(p->characterStyleId, i == 0 ? resources.characterStyles.resourceAtIndex(0)->id : -2) << i;
                    auto idAt = [&](int16_t position) {
                        return position >= 1 && position <= paragraphs.count() ? paragraphs.resourceAtIndex(position - 1)->id
                                                                              : 0;
                    };
                    EXPECT_EQ(p->header.basedOnId, idAt(want.basedOn)) << i;
                    EXPECT_EQ(p->header.nextStyleId, idAt(want.next)) << i;
                    EXPECT_EQ(p->tabCount, 0) << i;
                }
                if (pass == 0) {
                    layout = saveAndReopen(layout, &code);
                    ASSERT_EQ(code, 0);
                    ASSERT_NE(layout, nullptr);
                }
            }
            projectRegistry->closeProject(projectRegistry->firstProject());
        }
    // Damaged records: a head cut short, a name without its end, a name longer than 63.
    const std::vector<uint8_t> whole = legacyOldStyleSheets({styles[0]}, false);
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + 300), unended = whole;
    unended.pop_back();
    unended.back() = 'x';
    const std::vector<std::vector<uint8_t>> damaged = {
        cut, unended, legacyOldStyleSheets({{std::string(64, 'L')}}, false)};
    for (const std::vector<uint8_t>& part : damaged) {
        LegacyTestDocument d = legacySampleDocument(56, kLittleEndianOrder);
        d.paragraphStyles = part;
        EXPECT_EQ(openRefused(writeLegacyDocument(d)), kLegacyDamaged);
    }
}

// Hostile run tables and format references: a block of no whole number of runs and tab
// stops beyond their count are refused; runs naming no format (past the table, negative),
// zero-length, huge and overlapping runs, a tab list or H&J set that is not there are
// cleared as the current reader clears them, without reading past the data.
TEST_F(LegacyReaderTest, HostileRunTablesAreRefusedOrCleared) {
    struct Refused {
        const char* what;
        bool longBlocks;
        void (*spoil)(LegacyTestDocument&);
    };
    const Refused refused[] = {
        {"a run block cut inside a run", true, [](LegacyTestDocument& d) {
             d.spreads[0].items[0].characterRunBlock = std::vector<uint8_t>(12, 0);
         }},
        {"a 16-bit run block cut inside a run", false, [](LegacyTestDocument& d) {
             d.spreads[0].items[0].paragraphRunBlock = std::vector<uint8_t>(6, 0);
         }},
        {"tab stops beyond the entry's count", false, [](LegacyTestDocument& d) { d.tabLists[0].resize(24, 0); }},
        {"tab stops short of the entry's count", true, [](LegacyTestDocument& d) { d.tabLists[0].resize(8); }},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        LegacyTestDocument d = legacySampleDocument(66, kLittleEndianOrder);
        d.longBlocks = c.longBlocks;
        fillLegacyFormattedStory(d);
        c.spoil(d);
        std::vector<uint8_t> f = writeLegacyDocument(d);
        if (std::string(c.what).rfind("tab stops", 0) == 0) {
            // The entry keeps saying two stops: the writer counts the stops it is given.
            const uint8_t entry[] = {1, 0, uint8_t(d.tabLists[0].size() / 8), 0, 0, 0x10, 0, 0};
            const auto at = std::search(f.begin(), f.end(), entry, entry + 8);
            ASSERT_NE(at, f.end());
            at[2] = 2;
        }
        EXPECT_EQ(openRefused(f), kLegacyDamaged);
    }
    {
        SCOPED_TRACE("an old story's run block cut inside a run");
        LegacyTestDocument d = legacySampleDocument(60, kBigEndianOrder);
        fillLegacyFormattedStory(d);
        d.spreads[0].items[0].characterRunBlock = std::vector<uint8_t>(6, 0);
        EXPECT_EQ(openRefused(writeLegacyDocument(d)), kLegacyDamaged);
    }
    struct Cleared {
        const char* what;
        bool longBlocks;
        std::vector<std::pair<int32_t, int32_t>> characterRuns, paragraphRuns;
    };
    const Cleared cleared[] = {
        {"a format past the table", true, {{0, 7}, {3, 5}, {2, 17}}, {{0, 13}, {99, 16}}},
        {"the largest format index", true, {{0x7FFFFFFF, 29}}, {{int32_t(0x80000000), 29}}},
        {"a negative format", false, {{-1, 7}, {1, 22}}, {{-2, 29}}},
        {"zero-length runs", true, {{0, 0}, {1, 29}, {2, 0}}, {{0, 0}, {1, 29}}},
        {"a huge run", true, {{0, 7}, {1, 0x7FFFFFFF}}, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}}},
        {"runs past the story", false, {{0, 20}, {1, 20}}, {{0, 65535}}},
        {"no runs", true, {}, {}},
    };
    for (const Cleared& c : cleared) {
        SCOPED_TRACE(c.what);
        LegacyTestDocument d = legacySampleDocument(66, kLittleEndianOrder);
        d.longBlocks = c.longBlocks;
        fillLegacyFormattedStory(d);
        d.spreads[0].items[0].characterRuns = c.characterRuns;
        d.spreads[0].items[0].paragraphRuns = c.paragraphRuns;
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        const Story* story = firstBoxStory(*layout);
        ASSERT_NE(story, nullptr);
        EXPECT_EQ(story->characterCount(), 29);
        expectRunsNameRecordsInUse(*layout, *story);
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
    // Boxes that all name one story whose run tables take most of the file would hold those
    // tables once a box: the read ends instead; a file whose boxes name their own stories reads.
    for (bool share : {false, true}) {
        SCOPED_TRACE(share ? "shared" : "own stories");
        LegacyTestDocument d = legacySampleDocument(66, kLittleEndianOrder);
        d.longBlocks = true;
        fillLegacyFormattedStory(d);
        bool first = true;
        for (LegacyTestSpread& spread : d.spreads)
            for (LegacyTestItem& item : spread.items)
                if (item.kind == 3) {
                    item.text = "ab";
                    item.characterRuns.assign(first ? 2000 : 1, {0, 1});
                    item.paragraphRuns = {{0, 2}};
                    first = false;
                }
        d.boxesShareFirstStory = share;
        const std::vector<uint8_t> f = writeLegacyDocument(d);
        if (share) {
            EXPECT_EQ(openRefused(f), eofErr);
        } else {
            int16_t code = 0;
            EXPECT_NE(open(f, &code), nullptr);
            EXPECT_EQ(code, 0);
            projectRegistry->closeProject(projectRegistry->firstProject());
        }
    }
    // A paragraph format naming a tab list and an H&J set that are not there loses both.
    LegacyTestDocument d = legacySampleDocument(65, kLittleEndianOrder);
    fillLegacyFormattedStory(d);
    PackedParagraphFormatRecord p = readRecord<PackedParagraphFormatRecord>(d.paragraphFormats.data(), false);
    p.attributes.word88 = 5;
    p.attributes.word8 = 0x7FFF;
    writeRecord(p, d.paragraphFormats.data(), false);
    int16_t code = 0;
    DocumentRecord* layout = open(writeLegacyDocument(d), &code);
    ASSERT_EQ(code, 0);
    const Story* story = firstBoxStory(*layout);
    ASSERT_NE(story, nullptr);
    const ParagraphFormatRecord r =
        layout->model->textAttributeTables->formatRecords().paragraphRecord(story->paragraphRun(0).record);
    EXPECT_EQ(r.attributes.tabListRef, -1);
    EXPECT_EQ(r.attributes.hjSetId, 0);
    projectRegistry->closeProject(projectRegistry->firstProject());
}

}  // namespace

namespace {

// The grey level (0 black, 255 white) at a point of the spread, in points.
int levelAt(const ImageKeeper& image, double h, double v) { return int(image.rgb(h, v) & 0xFF); }

// The application's colours are the built-in ones, made while the colour models run, and
// what they were afterwards. The application's table is built once in a process, by
// whichever test first asks for it; made before the models ran, its colours hold no
// values, and a shade or a process colour then draws as plain black.
struct BuiltInApplicationColours {
    BuiltInApplicationColours() : list(colourListOf(applicationColourTable())->list()), saved(list) {
        list.removeAll(1);
        EXPECT_TRUE(addBuiltInColours(list));
    }
    ~BuiltInApplicationColours() {
        list.listeners().setLocked(false);
        list.assignFrom(saved);
    }
    BuiltInApplicationColours(const BuiltInApplicationColours&) = delete;
    BuiltInApplicationColours& operator=(const BuiltInApplicationColours&) = delete;
    ColourResourceList& list;
    const ColourResourceList saved;
};

}  // namespace

// An old file's boxes, frames, lines and picture boxes: each item's colours through the
// layout's list (255 no colour) and its frame come as the same document stored as a
// version-64 file gives them, draw where they stand, and keep through a save.
TEST_F(LegacyReaderTest, OldItemsKeepTheirColoursFramesAndPicturesAndDrawSo) {
    constexpr int32_t pt = 1 << 16;
    // The colours drawn are the colour models' values, as in the program.
    const ColourModelsRunning models;
    const BuiltInApplicationColours colours;
    auto item = [](uint8_t kind, uint8_t shape, int32_t id, std::initializer_list<int32_t> outline) {
        LegacyTestItem i;
        i.kind = kind;
        i.shape = shape;
        i.id = id;
        std::copy(outline.begin(), outline.end(), i.outline);
        return i;
    };
    LegacyTestItem box = item(0, 5, 1, {100 * pt, 100 * pt, 200 * pt, 250 * pt});
    box.colour = 1;  // black, without a frame
    LegacyTestItem line = item(0, 2, 2, {300 * pt, 72 * pt, 300 * pt, 400 * pt});
    line.frameWidth = 6 * pt;
    line.frameStyle = 3;
    LegacyTestItem picture = item(4, 5, 3, {400 * pt, 100 * pt, 500 * pt, 300 * pt});
    picture.colour = 255;  // a clear box: its frame alone shows
    picture.frameWidth = 4 * pt;
    picture.frameShade = 0x8000;
    LegacyTestItem text = item(3, 5, 4, {550 * pt, 100 * pt, 600 * pt, 300 * pt});
    text.colour = 7;
    text.frameWidth = pt;
    text.frameColour = 6;
    text.text = "Fern";
    LegacyTestItem unknown = item(0, 5, 5, {620 * pt, 100 * pt, 700 * pt, 300 * pt});
    unknown.colour = 77;  // no colour of the layout: the item keeps its white
    unknown.frameColour = 200;
    // Moss of an older colour list, under its old id.
    const std::vector<uint8_t> older = legacyOlderColourList({"Moss"});
    int16_t oldMoss = -1;
    {
        Handle block = HandleNew(int32_t(older.size()));
        std::memcpy(*block, older.data(), older.size());
        ColourTable* table = upgradeColourListBlock(block, true);
        ASSERT_NE(table, nullptr);
        oldMoss = table->exchange->list().exchange().findColourIdByName("Moss", 0);
        deleteColourTableHolder(&table);
    }
    ASSERT_GT(oldMoss, 8);
    ASSERT_LT(oldMoss, 255);
    LegacyTestItem moss = item(0, 5, 6, {720 * pt, 100 * pt, 760 * pt, 300 * pt});
    moss.colour = oldMoss;
    LegacyTestSpread spread;
    spread.items = {box, line, picture, text, unknown, moss};

    // What a read item holds: its record in the current form, frame and opacity.
    struct Image {
        StoredItemRecord record;
        FrameFields frame;
        Fixed opacity;
    };
    auto imagesOf = [](DocumentRecord& layout) {
        std::vector<Image> images;
        for (ItemObject* it = HandleAs<SpreadRecord*>(layout.spreads)[0]->firstItem; it; it = it->next) {
            Image image{{}, frameFieldsOf(*it), it->backgroundOpacity};
            writeFullItemRecord(*it, image.record);
            image.record.aux1 = 0;
            std::memset(image.record.contentRefs, 0, sizeof image.record.contentRefs);
            images.push_back(image);
        }
        return images;
    };
    auto expectSame = [](const std::vector<Image>& got, const std::vector<Image>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "item " << i + 1);
            EXPECT_EQ(got[i].record, want[i].record);
            EXPECT_EQ(got[i].frame, want[i].frame);
            EXPECT_EQ(got[i].opacity, want[i].opacity);
        }
    };

    // The same document as a version-64 file, whose records hold colour ids.
    LegacyTestDocument current;
    current.version = 64;
    current.spreads = {spread};
    current.spreads[0].items.pop_back();
    for (LegacyTestItem& i : current.spreads[0].items) {
        if (i.colour == 255) i.colour = kNoColour;
        if (i.id == 5) i.colour = 0, i.frameColour = 0;
    }
    int16_t code = 0;
    DocumentRecord* layout = open(writeLegacyDocument(current), &code);
    ASSERT_EQ(code, 0);
    ASSERT_NE(layout, nullptr);
    std::vector<Image> wanted_ = imagesOf(*layout);
    ASSERT_EQ(wanted_.size(), 5u);
    EXPECT_EQ(wanted_[2].frame.frameWidth, 4 * pt);
    projectRegistry->closeProject(projectRegistry->firstProject());

    for (uint8_t version : {48, 55, 56, 63})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(bandName(version, order));
            LegacyTestDocument d = oldBandDocument(version, order, spread);
            d.colours = older;
            const std::vector<uint8_t> bytes = writeLegacyDocument(d);
            layout = open(bytes, &code);
            ASSERT_EQ(code, 0);
            ASSERT_NE(layout, nullptr);
            const std::vector<Image> read = imagesOf(*layout);
            // The runaround of old records comes from their flag byte.
            ASSERT_EQ(read.size(), 6u);
            std::vector<Image> expected = wanted_;
            expected.push_back(read.back());
            for (size_t i = 0; i < read.size(); ++i)
                std::memcpy(expected[i].record.runaround, read[i].record.runaround, sizeof read[i].record.runaround);
            expectSame(read, expected);
            ItemObject* first = HandleAs<SpreadRecord*>(layout->spreads)[0]->firstItem;
            EXPECT_EQ(first->backgroundColour, 1);
            EXPECT_EQ(first->next->next->backgroundColour, kNoColour);
            EXPECT_EQ(frameFieldsOf(*first->next).lineStyleId, 3);

            // 'II' files with an older colour list: the layout holds the built-in colours
            // and Moss, renumbered ('MM' files take the application's colours).
            if (order == kLittleEndianOrder) {
                const int16_t moss = layout->model->resourceTables->colours.exchange().findColourIdByName("Moss", 0);
                ASSERT_GE(moss, 0);
                EXPECT_EQ(first->next->next->next->next->next->backgroundColour, moss);
            }
            {
                // Drawn at full size: the black box, the line 6 points wide, the clear
                // picture box's frame at half shade with the paper inside it, the yellow box.
                const DrawingTargetScope offscreen(kDrawOffscreen);
                LayoutView view(layout->documentId);
                view.setViewScale(kFixedOne);
                ImageKeeper image;
                drawSpreadItems(*HandleAs<SpreadRecord*>(layout->spreads)[0], view, image);
                ASSERT_GT(image.pixels.width(), 0);
                EXPECT_LT(levelAt(image, 175, 150), 0x40) << "inside the black box";
                EXPECT_LT(levelAt(image, 200, 300), 0x40) << "on the line";
                EXPECT_EQ(levelAt(image, 200, 310), 255) << "beside the line";
                EXPECT_GT(levelAt(image, 101, 450), 0x40) << "on the picture box's frame, at half shade";
                EXPECT_LT(levelAt(image, 101, 450), 0xC0) << "on the picture box's frame, at half shade";
                EXPECT_EQ(levelAt(image, 200, 450), 255) << "inside the clear picture box";
                const uint32_t yellow = image.rgb(150, 560);
                EXPECT_GT(yellow >> 16 & 0xFF, 0xC0u) << "the text box's yellow";
                EXPECT_GT(yellow >> 8 & 0xFF, 0xC0u) << "the text box's yellow";
                EXPECT_LT(yellow & 0xFF, 0x40u) << "the text box's yellow";
            }

            DocumentRecord* back = saveAndReopen(layout, &code);
            ASSERT_EQ(code, 0);
            ASSERT_NE(back, nullptr);
            expectSame(imagesOf(*back), read);
            projectRegistry->closeProject(projectRegistry->firstProject());

            // The same file opened from the disk, as the program opens it.
            std::string path = "/tmp/galley_legacy_XXXXXX";
            makeTempFile(path.data());
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            FileSpec fileSpec;
            ASSERT_EQ(FileSpecFromPath(path.c_str(), &fileSpec), noErr);
            int32_t projectId = -1;
            DocumentId documentId = -1;
            ASSERT_EQ(openDocument(&fileSpec, 0, 0, 0, &projectId, &documentId, 0), 0);
            removeTempFile(path);
            ProjectObject* project = projectRegistry->projectById(projectId);
            ASSERT_NE(project, nullptr);
            ASSERT_EQ(project->layoutRecords().size(), 1u);
            expectSame(imagesOf(*project->layoutRecords()[0]), read);
            projectRegistry->closeProject(project);
        }
}

// In an 'II' file with an older colour list, a colour byte names that list's ids: one the
// list lacks keeps the item's own colour even where the layout's list has a colour of that
// id (here the one the older list's colour joined under).
TEST_F(LegacyReaderTest, AnOldColourByteTheOlderListLacksIsNoColourOfTheLayout) {
    const ColourModelsRunning models;
    const BuiltInApplicationColours colours;
    const std::vector<uint8_t> older = legacyOlderColourList({"Moss"});
    std::vector<uint32_t> olderIds;
    {
        Handle block = HandleNew(int32_t(older.size()));
        std::memcpy(*block, older.data(), older.size());
        ColourTable* table = upgradeColourListBlock(block, true);
        ASSERT_NE(table, nullptr);
        const OrdinaryColour* moss = nullptr;
        for (const auto& [id, entry] : table->exchange->list().store().colours) {
            olderIds.push_back(id);
            if (entry && entry->name() == "Moss") moss = dynamic_cast<const OrdinaryColour*>(entry->definition.get());
        }
        // The application has one colour more, so that Moss joins the layout under an id
        // the older list does not use.
        ASSERT_NE(moss, nullptr);
        OrdinaryColour fern(*moss);
        fern.setName("Fern");
        int16_t fernId = -1;
        ASSERT_EQ(colours.list.exchange().addColourDefinition(fern, &fernId), kResourceDone);
        deleteColourTableHolder(&table);
    }
    LegacyTestSpread spread;
    LegacyTestItem box;
    box.kind = 0;
    box.shape = 5;
    box.id = 1;
    spread.items = {box};
    LegacyTestDocument d = oldBandDocument(60, kLittleEndianOrder, spread);
    d.colours = older;
    int16_t code = 0;
    DocumentRecord* layout = open(writeLegacyDocument(d), &code);
    ASSERT_NE(layout, nullptr);
    const int16_t joined = layout->model->resourceTables->colours.exchange().findColourIdByName("Moss", 0);
    projectRegistry->closeProject(projectRegistry->firstProject());
    ASSERT_GT(joined, 8);
    ASSERT_LT(joined, 255);
    ASSERT_EQ(std::count(olderIds.begin(), olderIds.end(), uint32_t(joined)), 0);

    d.spreads[0].items[0].colour = joined;
    layout = open(writeLegacyDocument(d), &code);
    ASSERT_EQ(code, 0);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(HandleAs<SpreadRecord*>(layout->spreads)[0]->firstItem->backgroundColour, 0);
    projectRegistry->closeProject(projectRegistry->firstProject());
}

// A name the item's name tag holds is kept whole; a longer one is refused, never cut.
TEST(OldItemNames, ANameIsKeptWholeOrRefused) {
    for (const auto& [length, taken] : std::vector<std::pair<int, bool>>{{0, true}, {31, true}, {64, true}, {65, false}, {255, false}}) {
        SCOPED_TRACE(length);
        std::unique_ptr<ItemObject> item(newItemOfKind(kItemPlain));
        std::vector<uint8_t> name(size_t(length) + 1, 'n');
        name[0] = uint8_t(length);
        EXPECT_EQ(setItemNameText(*item, name.data()), taken);
        Handle tag = item->tags().get(kItemNameTag);
        ASSERT_EQ(tag != nullptr, taken);
        if (!taken) continue;
        const auto* stored = HandleAs<ItemNameRecord>(tag);
        EXPECT_EQ(stored->length, length);
        EXPECT_EQ(std::string(stored->text, size_t(length)), std::string(size_t(length), 'n'));
    }
}

namespace {

// Below 64 the layout takes the program's default dashes and stripes, which the frame
// styles of old records name; from 64 the file's own list stands.
TEST_F(LegacyReaderTest, OlderLayoutsTakeTheDefaultDashesTheirFramesName) {
    const int16_t saved = ResourceCurrentFile();
    TempFolder folder;
    ResourceCreateFile(0, folder.folder(), "defaults");
    ASSERT_EQ(ResourceLastError(), noErr);
    const int16_t file = ResourceOpenFile(0, folder.folder(), "defaults", kFilePermissionReadWrite);
    ASSERT_GT(file, 0);
    {
        DashStyleList defaults;
        DashResource dots;
        setRecordName(dots.record.name, "Dots");
        ASSERT_EQ(defaults.addResource(dots, 3, nullptr), 0);
        ASSERT_EQ(storeListAsDefault(defaults, kResourceDashes), 0);
    }
    LegacyTestSpread spread;
    LegacyTestItem line;
    line.kind = 0;
    line.shape = 1;
    line.frameWidth = 2 << 16;
    line.frameStyle = 3;
    spread.items = {line};
    for (uint8_t version : {47, 55, 63, 64}) {
        SCOPED_TRACE(int(version));
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(oldBandDocument(version, kLittleEndianOrder, spread)), &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(layout, nullptr);
        const DashStyleList& dashes = layout->model->resourceTables->dashes;
        EXPECT_EQ(dashes.resourceIndexOfId(3) >= 0, version < 64);
        ItemObject* read = HandleAs<SpreadRecord*>(layout->spreads)[0]->firstItem;
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(frameFieldsOf(*read).lineStyleId, 3);
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
    ResourceCloseFile(file);
    ResourceUseFile(saved);
}

}  // namespace

namespace {

// A frame width or shade no frame can have is not taken: no frame, or full shade.
TEST_F(LegacyReaderTest, OldFrameValuesOutOfRangeAreNotTaken) {
    struct Case {
        Fixed width, shade, wantWidth, wantShade;
    };
    constexpr Fixed pt = 1 << 16;
    const Case cases[] = {
        {0, 0, 0, 0},
        {864 * pt, pt, 864 * pt, pt},
        {864 * pt + 1, pt + 1, 0, pt},
        {-1, -1, 0, pt},
        {INT32_MAX, INT32_MAX, 0, pt},
        {INT32_MIN, INT32_MIN, 0, pt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.shade);
        LegacyTestSpread spread;
        LegacyTestItem box;
        box.kind = 0;
        box.shape = 5;
        box.frameWidth = c.width;
        box.frameShade = c.shade;
        spread.items = {box};
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(oldBandDocument(63, kBigEndianOrder, spread)), &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(layout, nullptr);
        const FrameFields frame = frameFieldsOf(*HandleAs<SpreadRecord*>(layout->spreads)[0]->firstItem);
        EXPECT_EQ(frame.frameWidth, c.wantWidth);
        EXPECT_EQ(frame.frameShade, c.wantShade);
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
}

}  // namespace

namespace {

// 'II' files store frame style 13 of text boxes, type-5 pictures and boxes as 135; 'MM'
// files and other types keep the byte as it stands.
TEST_F(LegacyReaderTest, TheStoredFrameStyle135OfIIFilesIs13) {
    struct Case {
        uint8_t kind, shape;
        ByteOrderWord order;
        uint8_t style, want;
    };
    const Case cases[] = {
        {3, 5, kLittleEndianOrder, 135, 13}, {0, 5, kLittleEndianOrder, 135, 13}, {0, 5, kLittleEndianOrder, 134, 134},
        {3, 5, kBigEndianOrder, 135, 135},   {0, 1, kLittleEndianOrder, 135, 135}, {4, 5, kLittleEndianOrder, 135, 135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << int(c.shape) << " " << int(c.style)
                                        << (c.order == kBigEndianOrder ? " MM" : " II"));
        LegacyTestSpread spread;
        LegacyTestItem item;
        item.kind = c.kind;
        item.shape = c.shape;
        item.frameStyle = c.style;
        spread.items = {item};
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(oldBandDocument(62, c.order, spread)), &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(frameFieldsOf(*HandleAs<SpreadRecord*>(layout->spreads)[0]->firstItem).lineStyleId, c.want);
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
}

// An old text box keeps its settings: the text start and line list bytes, the column
// flags, gutter, insets, angle, columns and the fields after them, compared field by field
// with the same box read from a version-64 file and again after a save in the current
// format. The four settings old records lack take 1, 1, 3 and 0; the composer word counts
// from 63 in 'MM' files, and 'II' files of 63 keep the anchored count in its place.
TEST_F(LegacyReaderTest, OldTextBoxesKeepTheirInsetsColumnsAndSettings) {
    constexpr int32_t pt = 1 << 16;
    auto partOf = [](ItemObject* item) {
        StoredTextBoxRecord record{};
        writeFullTextBoxRecord(*asTextBox(item), record);
        return record.box;
    };
    auto firstItem = [](DocumentRecord* layout) { return HandleAs<SpreadRecord*>(layout->spreads)[0]->firstItem; };
    struct Case {
        const char* what;
        Fixed insets[4];
        uint8_t columns;
        Fixed gutter;
    };
    const Case cases[] = {
        {"one inset, three columns", {pt, pt, pt, pt}, 3, 12 * pt},
        {"four insets", {pt, 2 * pt, 3 * pt, 4 * pt}, 2, pt / 2},
        {"none, zero columns", {0, 0, 0, 0}, 0, 0},
        {"the largest values", {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, 255, INT32_MAX},
    };
    for (const Case& c : cases)
        for (uint8_t version : {48, 55, 56, 62, 63})
            for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
                const bool big = order == kBigEndianOrder;
                SCOPED_TRACE(testing::Message() << c.what << " " << int(version) << (big ? " MM" : " II"));
                LegacyTestItem box;
                box.kind = 3;
                box.text = "Sedge";
                box.chainFlags = 1;
                LegacyTestTextSettings& t = box.textSettings;
                t.textStart = 0x01020304;
                t.lineListState = 2;
                t.linesMovedBack = 5;
                t.columnFlags = 0x38;
                t.gutter = c.gutter;
                std::copy_n(c.insets, 4, t.insets);
                t.angle = 30 * pt;
                t.field24 = -7 * pt;
                t.columns = c.columns;
                t.field25 = 9;
                t.field26 = 0x11223344;
                t.field27 = -1;
                t.composerValue = 0x1234;
                t.anchoredCount = 0x5678;
                t.storedLinks[0] = 0x0A0B0C0D;  // beside field 27: never part of it
                t.storedLinks[1] = 0x01020304;
                t.compositionFlags = 0x00F5;
                t.keepCounts[0] = 2;
                t.keepCounts[1] = 255;
                int16_t code = 0;
                DocumentRecord* layout = openOneItem(version, order, box, &code);
                ASSERT_EQ(code, 0);
                ASSERT_NE(layout, nullptr);
                const TextBoxRecordPart read = partOf(firstItem(layout));
                const TextBoxItem* opened = asTextBox(firstItem(layout));
                EXPECT_EQ(opened->nextBox, nullptr);
                EXPECT_EQ(opened->previousBox, nullptr);
                EXPECT_EQ(opened->individualInsets, c.insets[0] != c.insets[3] ? 1 : 0);
                EXPECT_EQ(opened->textInsets.inset[3], c.insets[3]);
                EXPECT_EQ(opened->columnCount, c.columns);
                EXPECT_EQ(opened->field26Value, t.field26);
                EXPECT_EQ(opened->field27Value, t.field27);
                EXPECT_EQ(opened->compositionFlags, 0x00F1) << "bit 2, waiting for composition, cleared";
                DocumentRecord* back = saveAndReopen(layout, &code);
                ASSERT_EQ(code, 0);
                ASSERT_NE(back, nullptr);
                const TextBoxRecordPart saved = partOf(firstItem(back));
                projectRegistry->closeProject(projectRegistry->firstProject());

                // The same box as a version-64 file holds it, with what the old record
                // could not say.
                LegacyTestItem want = box;
                const uint8_t lastFour[4] = {1, 1, 3, 0};
                std::copy_n(lastFour, 4, want.textSettings.lastFour);
                if (!big || version < 63) want.textSettings.composerValue = 0;
                if (!big && version < 63) want.textSettings.anchoredCount = 0;
                LegacyTestDocument current;
                current.version = 64;
                current.order = order;
                current.spreads = {LegacyTestSpread{}};
                current.spreads[0].items = {want};
                layout = open(writeLegacyDocument(current), &code);
                ASSERT_EQ(code, 0);
                ASSERT_NE(layout, nullptr);
                const TextBoxRecordPart expected = partOf(firstItem(layout));
                projectRegistry->closeProject(projectRegistry->firstProject());
                EXPECT_EQ(read, expected);
                EXPECT_EQ(saved, expected);
                EXPECT_EQ(read.composerValue, want.textSettings.composerValue);
                EXPECT_EQ(read.anchoredCount, want.textSettings.anchoredCount);
                EXPECT_EQ(read.field35, 3);
            }
}

// An old picture box takes its halftone screen from the screen byte (four fixed screens,
// or one of the user's own whose frequency 0 is 60 lines per inch), its picture flags
// from the flag word, and the picture's colour and shade; the screen and flags kept
// through a save.
TEST_F(LegacyReaderTest, OldPictureBoxesKeepTheirScreenFlagsAndPictureColour) {
    constexpr Fixed pt = 1 << 16;
    struct Case {
        const char* what;
        uint8_t screen, flag;
        Fixed angle, frequency;
        uint16_t flags;
        uint8_t colour;
        Fixed shade;
        // What the box holds.
        uint8_t pattern, screenFlag;
        Fixed screenAngle, screenFrequency;
        uint16_t pictureFlags;
        int16_t pictureColour;
        Fixed pictureShade;
    };
    const Case cases[] = {
        {"screen 0", 0, 1, 5 * pt, 5 * pt, 0, 0, 0, 0, 0, 45 * pt, 60 * pt, 0, 0, 0},
        {"screen 1", 1, 0, 5 * pt, 5 * pt, 0x0001, 1, pt, 7, 1, 0, 60 * pt, 0x0001, 1, pt},
        {"screen 2", 2, 0, 0, 0, 0x00FE, 5, pt / 2, 7, 1, 45 * pt, 30 * pt, 0x00FE, 5, pt / 2},
        {"screen 3", 3, 1, 0, 0, 0x1E00, 255, pt, 7, 0, 45 * pt, 20 * pt, 0x1E00, kNoColour, pt},
        {"the user's own", 4, 1, 15 * pt, 85 * pt, 0x0200, 8, 0, 7, 1, 15 * pt, 85 * pt, 0x0200, 8, 0},
        {"the user's own at frequency 0", 255, 0, -30 * pt, 0, 0, 6, pt, 7, 0, -30 * pt, 60 * pt, 0, 6, pt},
        {"every flag bit, a shade past full", 0, 0, 0, 0, 0xFFFF, 1, 2 * pt, 0, 0, 45 * pt, 60 * pt, 0x1EFF, 1, pt},
        {"a negative shade", 0, 0, 0, 0, 0, 1, -1, 0, 0, 45 * pt, 60 * pt, 0, 1, pt},
    };
    struct Seen {
        uint8_t pattern, flag;
        Fixed angle, frequency;
        uint16_t flags;
        int16_t colour;
        Fixed shade;
        bool operator==(const Seen&) const = default;
    };
    auto seen = [](DocumentRecord* layout) {
        auto* box = dynamic_cast<PictureBoxItem*>(HandleAs<SpreadRecord*>(layout->spreads)[0]->firstItem);
        EXPECT_NE(box, nullptr);
        if (!box) return Seen{};
        const PlainPictureContent* plain = box->plainContent();
        EXPECT_NE(plain, nullptr);
        return Seen{box->pictureByte1, box->pictureByte2, box->pictureFixed1, box->pictureFixed2, box->pictureFlags,
                    plain ? plain->colour : int16_t(-1), plain ? plain->shade : -1};
    };
    for (const Case& c : cases)
        for (uint8_t version : {48, 55, 56, 62, 63})
            for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
                SCOPED_TRACE(testing::Message() << c.what << " " << int(version)
                                                << (order == kBigEndianOrder ? " MM" : " II"));
                LegacyTestItem item;
                item.kind = 4;
                LegacyTestPictureSettings& p = item.pictureSettings;
                p.screen = c.screen;
                p.screenFlag = c.flag;
                p.screenAngle = c.angle;
                p.screenFrequency = c.frequency;
                p.flags = c.flags;
                p.colour = c.colour;
                p.shade = c.shade;
                int16_t code = 0;
                DocumentRecord* layout = openOneItem(version, order, item, &code);
                ASSERT_EQ(code, 0);
                ASSERT_NE(layout, nullptr);
                const Seen want{c.pattern, c.screenFlag, c.screenAngle, c.screenFrequency,
                                c.pictureFlags, c.pictureColour, c.pictureShade};
                EXPECT_EQ(seen(layout), want);
                DocumentRecord* back = saveAndReopen(layout, &code);
                ASSERT_EQ(code, 0);
                ASSERT_NE(back, nullptr);
                // The current format keeps the screen and flags; a box without a picture
                // stores no picture colour of its own.
                const Seen saved = seen(back);
                EXPECT_EQ(std::tie(saved.pattern, saved.flag, saved.angle, saved.frequency, saved.flags),
                          std::tie(want.pattern, want.flag, want.angle, want.frequency, want.flags));
                projectRegistry->closeProject(projectRegistry->firstProject());
            }
}

// An old picture box with a picture file shows that file's picture, placed as its record
// says: the scales, size factors, offsets, skew and angle, with the box's picture colour
// and shade; the placement is kept through a save, and the read leaves nothing to undo.
TEST_F(LegacyReaderTest, OldPictureBoxesWithAFileShowItsPicturePlaced) {
    constexpr Fixed pt = 1 << 16;
    struct Case {
        const char* what;
        Fixed scales[2], factors[2], offsets[2], skew, angle;
    };
    const Case cases[] = {
        {"placed as imported", {pt, pt}, {pt, pt}, {0, 0}, 0, 0},
        {"scaled, moved, turned", {pt / 2, 3 * pt}, {pt / 4, 2 * pt}, {-12 * pt, 40 * pt}, 15 * pt, -30 * pt},
        {"the widest values", {INT32_MAX, 1}, {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}, INT32_MIN, INT32_MAX},
    };
    for (const Case& c : cases)
        for (uint8_t version : {48, 55, 56, 62, 63})
            for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
                SCOPED_TRACE(testing::Message() << c.what << " " << int(version)
                                                << (order == kBigEndianOrder ? " MM" : " II"));
                LegacyTestItem item;
                item.kind = 4;
                item.id = 2;
                LegacyTestPictureSettings& p = item.pictureSettings;
                std::copy_n(c.scales, 2, p.scales);
                std::copy_n(c.factors, 2, p.factors);
                std::copy_n(c.offsets, 2, p.offsets);
                p.pictureSkew = c.skew;
                p.pictureAngle = c.angle;
                p.colour = 5;
                p.shade = pt / 2;
                item.pictureFile.assign(32, 0);
                item.pictureFile.insert(item.pictureFile.end(), {'l', 'e', 'a', 'f', '.', 't', 'i', 'f', 0});
                int16_t code = 0;
                DocumentRecord* layout = openOneItem(version, order, item, &code);
                ASSERT_EQ(code, 0);
                ASSERT_NE(layout, nullptr);
                EXPECT_FALSE(layout->undoHistory && layout->undoHistory->canUndo()) << "the read left nothing to undo";
                auto first = [](DocumentRecord* document) {
                    return HandleAs<SpreadRecord*>(document->spreads)[0]->firstItem;
                };
                auto placementOf = [&](DocumentRecord* document) {
                    const PictureContent* content = pictureContentOf(first(document));
                    EXPECT_NE(content, nullptr);
                    if (!content) return std::vector<Fixed>{};
                    return std::vector<Fixed>{content->scaleAcross,  content->scaleDown,    content->sizeFactorAcross,
                                              content->sizeFactorDown, content->offsetAcross, content->offsetDown,
                                              content->pictureSkew,  content->pictureAngle, content->colourSub.colour,
                                              content->colourSub.shade};
                };
                const std::vector<Fixed> want = {c.scales[0],  c.scales[1],  c.factors[0], c.factors[1], c.offsets[0],
                                                 c.offsets[1], c.skew,       c.angle,      5,            pt / 2};
                EXPECT_EQ(placementOf(layout), want);
                const PictureContent* content = pictureContentOf(first(layout));
                ASSERT_NE(content, nullptr);
                ASSERT_NE(content->fileRecord(), nullptr);
                EXPECT_EQ(content->filePath().substr(content->filePath().rfind('/') + 1), "leaf.tif");
                EXPECT_EQ(layout->model->pictureRegistry->fileTable().records().size(), 1u);
                DocumentRecord* back = saveAndReopen(layout, &code);
                ASSERT_EQ(code, 0);
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(placementOf(back), want);
                projectRegistry->closeProject(projectRegistry->firstProject());
            }
}

// The picture part of an old picture item lands at the record's places, field by field,
// for each size it has; the flag bits it carries join the record's flag word in the file's
// order, whose other bits stay; a part of another size moves nothing.
TEST(OldPictureParts, EachFieldLandsInItsPlaceInTheRecord) {
    struct Field {
        int from, to, length;
    };
    const Field fields[] = {
        {0, 132, 24},  {24, 156, 2},  {26, 158, 8},  {34, 36, 4},   {39, 167, 1},  {40, 168, 1},  {44, 172, 4},
        {48, 176, 4},  {52, 180, 2},  {54, 182, 36}, {90, 218, 4},  {94, 222, 4},  {98, 226, 4},
    };
    for (int32_t size : {104, 108, 112})
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << (big ? " MM" : " II"));
            std::vector<uint8_t> sub(static_cast<size_t>(size));
            for (size_t i = 0; i < sub.size(); ++i) sub[i] = static_cast<uint8_t>(i + 1);
            sub[38] = 0xFD;  // bit 0 set, bit 1 clear; the other bits are not taken
            const uint16_t word = legacyOrder16(0x4000 | 0x2ABC, big);
            std::memcpy(sub.data() + 102, &word, 2);
            uint8_t record[kOldItemRecordSize];
            std::memset(record, 0xEE, sizeof record);
            const uint16_t flags = legacyOrder16(0x8001, big);
            std::memcpy(record + 32, &flags, 2);
            ASSERT_TRUE(convertOldPictureSubRecord(sub.data(), size, big, record));
            for (const Field& f : fields)
                EXPECT_EQ(std::memcmp(record + f.to, sub.data() + f.from, size_t(f.length)), 0) << "at " << f.to;
            uint16_t got;
            std::memcpy(&got, record + 230, 2);
            EXPECT_EQ(legacyOrder16(got, big), 0x2ABC) << "bits 0 to 13";
            std::memcpy(&got, record + 32, 2);
            EXPECT_EQ(legacyOrder16(got, big), 0x8001 | 0x0200 | 0x1000) << "bits 9-10 from byte 38, 12 from bit 14";
            // The longer parts' last words; nothing past a shorter part.
            if (size >= 108) {
                EXPECT_EQ(std::memcmp(record + 232, sub.data() + 104, 4), 0);
            } else {
                EXPECT_EQ(record[232], 0xEE);
            }
            if (size == 112) {
                EXPECT_EQ(std::memcmp(record + 236, sub.data() + 108, 4), 0);
            } else {
                EXPECT_EQ(record[236], 0xEE);
            }
            EXPECT_EQ(record[166], 0xEE) << "a byte no field names";
        }
    uint8_t record[kOldItemRecordSize] = {};
    const std::vector<uint8_t> odd(110, 0x55);
    EXPECT_FALSE(convertOldPictureSubRecord(odd.data(), 110, false, record));
    EXPECT_EQ(record[132], 0);
    // The part's size follows the version and, from 63, the byte order.
    EXPECT_EQ(oldPicturePartSize(4, 55, false), 104);
    EXPECT_EQ(oldPicturePartSize(5, 56, true), 108);
    EXPECT_EQ(oldPicturePartSize(4, 63, true), 108);
    EXPECT_EQ(oldPicturePartSize(4, 63, false), 112);
    EXPECT_EQ(oldPicturePartSize(3, 63, false), 0);
}

// The re-laying of H&J records on its own: a zero minimum at byte 7 becomes 8, another
// stays; a block that is not whole records is damage and stays as it was; none is none.
TEST(OldHyphenationRecords, ReLayingKeepsAMinimumAndTurnsZeroIntoEight) {
    constexpr int32_t kRecord = int32_t(sizeof(HjSetRecord));
    Handle sets = HandleNewClear(2 * kRecord);
    (*sets)[7] = 0;
    (*sets)[kRecord + 7] = 3;
    ASSERT_EQ(relayHyphenationRecords(sets), noErr);
    ASSERT_EQ(HandleSize(sets), 2 * kRecord);
    EXPECT_EQ((*sets)[7], 8);
    EXPECT_EQ((*sets)[kRecord + 7], 3);
    ASSERT_EQ(HandleSetSizeChecked(sets, kRecord + 1), noErr);
    (*sets)[7] = 0;
    EXPECT_EQ(relayHyphenationRecords(sets), paramErr);
    EXPECT_EQ((*sets)[7], 0);
    HandleDispose(sets);
    EXPECT_EQ(relayHyphenationRecords(nullptr), noErr);
}

}  // namespace

namespace {

// The legacy targets' committed seeds, brought into each target's band as its fuzz run
// brings every input and read, as there and in the program, with the program's resource
// file open (whose templates swap the header blocks of 'MM' files), are the files the test
// writer made: each opens into a layout at the version it was written for, so that the
// fuzz runs start from the reader's paths, not from its errors.
TEST_F(LegacyReaderTest, FuzzSeedsOpenAsTheirTargetsReadThem) {
    namespace fs = std::filesystem;
    const bool opened = appResourceFile < 0;
    if (opened) {
        ASSERT_EQ(openApplicationResources(), noErr);
    }
    struct Closed {
        bool opened;
        ~Closed() {
            if (opened) ResourceCloseFile(appResourceFile);
        }
    } closed{opened};
    struct Target {
        const char* name;
        uint8_t first, last;
        bool variant;
    };
    const Target targets[] = {
        {"legacy_old_fuzz", 47, 63, false}, {"legacy_current_fuzz", 64, 66, false}, {"legacy_variant_fuzz", 47, 66, true}};
    for (const Target& t : targets) {
        const fs::path folder = fs::path(GALLEY_OPEN_DOCUMENT_SEEDS).parent_path() / t.name;
        std::vector<fs::path> seeds;
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) seeds.push_back(e.path());
        std::sort(seeds.begin(), seeds.end());
        EXPECT_FALSE(seeds.empty()) << t.name;
        for (const fs::path& seed : seeds) {
            SCOPED_TRACE(testing::Message() << t.name << "/" << seed.filename().string());
            std::ifstream in(seed, std::ios::binary);
            const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), {});
            ASSERT_GE(stored.size(), 16u);
            int16_t code = 0;
            DocumentRecord* layout =
                open(legacy_fuzz::intoBand(stored.data(), stored.size(), t.first, t.last, t.variant), &code);
            EXPECT_EQ(code, 0);
            ASSERT_NE(layout, nullptr);
            EXPECT_EQ(layout->versionLetter, stored[stored[2] == 'M' ? 1 : 0]) << "read at the version it was written for";
            projectRegistry->closeProject(projectRegistry->firstProject());
        }
    }
}

// The 'VKWa' variant stores its H&J sets 148 bytes wide, their pieces apart: a variant
// file with sets reads them under their names, as a plain file of the version does.
TEST_F(LegacyReaderTest, VariantFilesReadTheirWideHjSets) {
    for (bool variant : {false, true}) {
        SCOPED_TRACE(variant ? "VKWa" : "VKW3");
        LegacyTestDocument d = legacySampleDocument(66, kLittleEndianOrder);
        d.variant = variant;
        fillLegacyFormattedStory(d);
        int16_t code = 0;
        DocumentRecord* layout = open(writeLegacyDocument(d), &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(layout, nullptr);
        const ResourceList& sets = layout->model->resourceTables->hyphenationSets;
        std::vector<std::string> names;
        for (int32_t i = 0; i < sets.count(); ++i)
            names.emplace_back(static_cast<const HjSetRecord*>(sets.resourceAtIndex(i)->recordData())->name);
        EXPECT_NE(std::find(names.begin(), names.end(), "Open Set"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "Snug Set"), names.end());
        projectRegistry->closeProject(projectRegistry->firstProject());
    }
}

}  // namespace
