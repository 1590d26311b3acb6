#include "items/item_part_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fileformat/block_document_file.h"
#include "geometry/shape_handle.h"
#include "fileformat/file_error.h"
#include "fileformat/byte_order.h"
#include "fileformat/byte_swap.h"
#include "fileformat/tests/program_resources.h"
#include "items/fuzz/flat_part_file.h"
#include "document/ruler_guides.h"
#include "document/tests/guide_hook_log.h"
#include "document/tests/scoped_test_document.h"
#include "items/group_item.h"
#include "items/item_accessors.h"
#include "items/item_geometry.h"
#include "items/item_hit_testing.h"
#include "items/item_kinds.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/picture_registry.h"
#include "items/prototype_items.h"
#include "items/replacement_items.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/object_refs.h"

namespace {

Handle bytesHandle(std::initializer_list<uint8_t> bytes) {
    Handle h = HandleNew(static_cast<int32_t>(bytes.size()));
    std::memcpy(*h, bytes.begin(), bytes.size());
    return h;
}

bool sameBytes(Handle a, Handle b) {
    if (!a || !b) return !a && !b;
    return HandleSize(a) == HandleSize(b) && std::memcmp(*a, *b, static_cast<size_t>(HandleSize(a))) == 0;
}

// An element table of two elements: one of kind 3 with its handle, one of kind 7 with a
// chunk handle.
Handle elementTable() {
    Handle table = HandleNewClear(kElementTableHead + 2 * kElementSize);
    HandleAs<int16_t>(table)[0] = 1;
    HandleAs<int16_t>(table)[2] = 1;
    uint8_t* first = *table + kElementTableHead;
    first[kElementKind] = 3;
    first[2] = 0x44;
    Handle owned = bytesHandle({1, 2, 3});
    std::memcpy(first + kElementHandle, &owned, 4);
    uint8_t* second = first + kElementSize;
    second[kElementKind] = 7;
    Handle chunks = bytesHandle({9, 8});
    std::memcpy(second + kElementChunks, &chunks, 4);
    return table;
}

template <class T = ItemObject>
T* make(uint8_t kind, int32_t id, uint8_t shape) {
    auto* item = static_cast<T*>(newItemOfKind(kind));
    item->itemId = id;
    item->shapeCode = shape;
    item->rotation = id * 0x10000;
    item->backgroundColour = static_cast<int16_t>(id * 3);
    item->backgroundShade = 0x8000 + id;
    item->auxValues[0] = id * 11;  // the content reference
    for (int i = 0; i < 5; ++i) item->outline[i] = (id << 16) + i * 0x1234;
    item->geometry.words[0] = id * 7;
    return item;
}

// A shape of one contour whose every number (flags, bounds, points) has bytes that differ
// in the other order: what a file of either order stores of outlines and paths.
Handle numberedShape(int16_t points, int32_t seed) {
    Handle shape = newOneContourShape(points);
    for (int16_t k = 0; k < points; ++k)
        setShapeVertexPoint(shape, 0, k, 0x10203 * (k + 1) + seed, -0x30201 * (k + 1) - seed);
    shapeHeader(shape)->bounds = {0x01020304 + seed, -0x05060708, 0x090A0B0C, 0x0D0E0F10};
    return shape;
}

// Gives the item a runaround path of its own, as a hand-drawn runaround contour.
void giveRunaroundPath(ItemObject& item, int32_t seed) {
    item.ownedRunaroundPath = numberedShape(4, seed);
    ContourSpec contour = itemRunaroundContour(item);
    contour.type = 3;
    contour.auxData[0] = item.ownedRunaroundPath.ref();
    setItemRunaroundContour(item, contour);
}

// A picture content whose every stored field differs from its default and from that of
// another seed, with the extremes of the fields' ranges.
std::unique_ptr<PictureContent> pictureContentOfSeed(int32_t seed, int32_t id) {
    auto c = std::make_unique<PictureContent>(nullptr, 0);
    c->contentId = id;
    c->fileRecordBlock = 0x7FFFFFFF - seed;
    c->dataBlock = 0x01020304 + seed;
    c->colourSub = {int16_t(0x7FFF - seed), int16_t(-2 - seed), 0x8000 + seed};
    c->pictureOpacity = 0x4000 + seed;
    c->backgroundColour = {0x10000 - seed, 0x0000 + seed, int16_t(-32768 + seed), int16_t(0x0A0B + seed)};
    c->pictureOption = uint8_t(1 + seed);
    c->maskIndex = 0x7FFFFFFF - seed;
    c->maskOrigin[0] = -1 - seed;
    c->maskOrigin[1] = 0x11223344 + seed;
    c->pictureAngle = int32_t(0xFFA60000u) + seed;  // -90 degrees
    c->pictureSkew = 0x2D0000 + seed;
    c->offsetAcross = -0x7FFFFFFF + seed;
    c->offsetDown = 0x12345 + seed;
    c->scaleAcross = 0 + seed;
    c->scaleDown = 0x7FFFFFFF - seed;
    c->sizeFactorAcross = 0x20000 + seed;
    c->sizeFactorDown = 0x8000 + seed;
    c->dataFormat = uint8_t(0xFF - seed);
    c->colourKind = int16_t(0xFF - seed);
    return c;
}

// Two spreads holding every item kind and shape family: a rectangle (shape 5, whose
// outline words the scrambler adds to), a line, an item with an outline handle, a kind-5
// item with a chunk handle, a picture box, a group holding a nested group, and a chain of
// three text boxes across both spreads.
struct Layout {
    std::vector<std::unique_ptr<SpreadRecord>> spreads;
    Layout() {
        for (int s = 0; s < 2; ++s) {
            spreads.push_back(std::make_unique<SpreadRecord>(-1));
            SpreadRecord& spread = *spreads.back();
            spread.spreadFlags = static_cast<uint16_t>(0x100 + s);
            setSpreadPages(spread, static_cast<int16_t>(s + 1), 0x10000, 0x200000);
            spreadPageEntry(spread, 0)->elements = elementTable();
            spreadPageEntry(spread, 0)->chunks = bytesHandle({5, 5, 5});
            spreadPageEntry(spread, 0)->numberingCode = static_cast<int16_t>(40 + s);
        }
        SpreadRecord& master = *spreads[0];
        master.clipRecords = elementTable();
        master.auxHandles = HandleNewClear(8);
        HandleAs<Handle>(master.auxHandles)[0] = bytesHandle({7});
        master.text = bytesHandle({4, 'P', 'a', 'g', 'e'});
        master.chunks = bytesHandle({1, 1});

        master.appendItem(make(kItemPlain, 1, 5));
        ItemObject* plainLine = make(kItemPlain, 2, 1);
        giveRunaroundPath(*plainLine, 0x200);
        master.appendItem(plainLine);
        ItemObject* shaped = make(kItemPlain, 3, 10);
        Handle shape = numberedShape(5, 0x300);
        shaped->outline[0] = static_cast<int32_t>(shape.ref());
        master.appendItem(shaped);
        ItemObject* line = make(kItemLine, 4, 5);
        line->contentRefs[2] = bytesHandle({'c', 'h', 'k'});
        line->rotation = kItemMarkerRotation;
        line->skew = kItemMarkerSkew;
        giveRunaroundPath(*line, 0x400);
        master.appendItem(line);
        auto* box1 = make<TextBoxItem>(kItemTextBox, 5, 5);
        box1->gutterWidth = 0x30000;
        giveRunaroundPath(*box1, 0x500);
        master.appendItem(box1);

        SpreadRecord& page = *spreads[1];
        auto* group = make<GroupItem>(kItemGroup, 6, 5);
        auto* inner = make<GroupItem>(kItemGroup, 7, 5);
        auto* box2 = make<TextBoxItem>(kItemTextBox, 8, 5);
        addMember(*inner, make(kItemPictureBox, 9, 5), false);
        addMember(*inner, box2, false);
        addMember(*group, make(kItemPlain, 10, 7), false);
        addMember(*group, inner, false);
        group->groupFlags = kGroupFlagged;
        page.appendItem(group);
        auto* box3 = make<TextBoxItem>(kItemTextBox, 11, 5);
        page.appendItem(box3);
        ItemObject* picture = make(kItemPictureBox, 12, 6);
        setPictureContent(picture, pictureContentOfSeed(7, 0x5A5A), true);
        // Its clipping path: a triangle of numbers whose bytes all differ in the other order.
        PictureBoxParts* parts = pictureBoxParts(picture);
        parts->pictureBlock = newOneContourShape(3);
        for (int16_t k = 0; k < 3; ++k) setShapeVertexPoint(parts->pictureBlock, 0, k, 0x10203 * (k + 1), -0x30201 * (k + 1));
        giveRunaroundPath(*picture, 0x600);
        page.appendItem(picture);
        // A free-shape text box at the end of the chain, and a kind-5 free shape with a path.
        box3->shapeCode = 11;
        box3->outline[0] = static_cast<int32_t>(numberedShape(6, 0x700).ref());
        ItemObject* freeLine = make(kItemLine, 13, 10);
        freeLine->outline[0] = static_cast<int32_t>(numberedShape(3, 0x800).ref());
        giveRunaroundPath(*freeLine, 0x900);
        page.appendItem(freeLine);
        box1->nextBox = box2;
        box2->previousBox = box1;
        box2->nextBox = box3;
        box3->previousBox = box2;
    }
    std::vector<SpreadRecord*> list() const {
        std::vector<SpreadRecord*> out;
        for (auto& s : spreads) out.push_back(s.get());
        return out;
    }
};

// The stored record without the handles it names for the run that holds them: the
// outline's and the runaround path's, which are compared by their bytes.
std::vector<uint8_t> storedForm(const ItemObject& item, ItemForm form) {
    std::vector<uint8_t> out(item.storedFormSize(form));
    auto& held = const_cast<ItemObject&>(item);
    const ContourSpec runaround = itemRunaroundContour(item);
    ContourSpec withoutPath = runaround;
    withoutPath.auxData[0] = 0;
    setItemRunaroundContour(held, withoutPath);
    item.writeStoredForm(form, out.data(), out.size());
    setItemRunaroundContour(held, runaround);
    if (ownsShapeHandleCode(item.shapeCode & kShapeCodeMask))
        std::memset(out.data() + (form == ItemForm::old ? 112 : 142), 0, 4);
    return out;
}

int indexOf(const std::vector<ItemObject*>& items, const ItemObject* item) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == item) return static_cast<int>(i);
    return -1;
}

void expectSamePictureContent(const PictureContent& a, const PictureContent& b) {
    EXPECT_EQ(b.contentId, a.contentId);
    EXPECT_EQ(b.fileRecordBlock, a.fileRecordBlock);
    EXPECT_EQ(b.dataBlock, a.dataBlock);
    EXPECT_EQ(b.colourSub, a.colourSub);
    EXPECT_EQ(b.pictureOpacity, a.pictureOpacity);
    EXPECT_EQ(b.backgroundColour, a.backgroundColour);
    EXPECT_EQ(b.pictureOption, a.pictureOption);
    EXPECT_EQ(b.maskIndex, a.maskIndex);
    EXPECT_EQ(b.maskOrigin[0], a.maskOrigin[0]);
    EXPECT_EQ(b.maskOrigin[1], a.maskOrigin[1]);
    EXPECT_EQ(b.pictureAngle, a.pictureAngle);
    EXPECT_EQ(b.pictureSkew, a.pictureSkew);
    EXPECT_EQ(b.offsetAcross, a.offsetAcross);
    EXPECT_EQ(b.offsetDown, a.offsetDown);
    EXPECT_EQ(b.scaleAcross, a.scaleAcross);
    EXPECT_EQ(b.scaleDown, a.scaleDown);
    EXPECT_EQ(b.sizeFactorAcross, a.sizeFactorAcross);
    EXPECT_EQ(b.sizeFactorDown, a.sizeFactorDown);
    EXPECT_EQ(b.dataFormat, a.dataFormat);
    EXPECT_EQ(b.colourKind, a.colourKind);
}

void expectSameLayout(const std::vector<SpreadRecord*>& wrote, const std::vector<std::unique_ptr<SpreadRecord>>& read,
                      ItemForm form) {
    ASSERT_EQ(read.size(), wrote.size());
    std::vector<ItemObject*> all, allRead;
    for (size_t s = 0; s < wrote.size(); ++s) {
        const SpreadRecord& a = *wrote[s];
        const SpreadRecord& b = *read[s];
        EXPECT_EQ(b.spreadFlags, a.spreadFlags);
        ASSERT_EQ(spreadPageCount(b), spreadPageCount(a));
        for (int16_t p = 0; p < spreadPageCount(a); ++p) {
            EXPECT_EQ(spreadPageEntry(b, p)->numberingCode, spreadPageEntry(a, p)->numberingCode);
            EXPECT_TRUE(sameBytes(spreadPageEntry(b, p)->chunks, spreadPageEntry(a, p)->chunks));
            Handle ea = spreadPageEntry(a, p)->elements, eb = spreadPageEntry(b, p)->elements;
            ASSERT_EQ(elementTableCount(eb), elementTableCount(ea));
            for (int32_t e = 0; e < elementTableCount(ea); ++e) {
                const uint8_t* x = *ea + kElementTableHead + e * kElementSize;
                const uint8_t* y = *eb + kElementTableHead + e * kElementSize;
                EXPECT_EQ(std::memcmp(x, y, kElementHandle), 0);
                Handle hx, hy, cx, cy;
                std::memcpy(&hx, x + kElementHandle, 4);
                std::memcpy(&hy, y + kElementHandle, 4);
                std::memcpy(&cx, x + kElementChunks, 4);
                std::memcpy(&cy, y + kElementChunks, 4);
                EXPECT_TRUE(sameBytes(hx, hy));
                EXPECT_TRUE(sameBytes(cx, cy));
            }
        }
        EXPECT_EQ(elementTableCount(b.clipRecords), elementTableCount(a.clipRecords));
        EXPECT_TRUE(sameBytes(b.text, a.text));
        EXPECT_TRUE(sameBytes(b.chunks, a.chunks));
        EXPECT_EQ(!b.auxHandles, !a.auxHandles);
        if (a.auxHandles && b.auxHandles) {
            EXPECT_TRUE(sameBytes(HandleAs<Handle>(b.auxHandles)[0], HandleAs<Handle>(a.auxHandles)[0]));
        }

        const std::vector<ItemObject*> itemsA = spreadItemsInOrder(a), itemsB = spreadItemsInOrder(b);
        ASSERT_EQ(itemsB.size(), itemsA.size());
        for (size_t i = 0; i < itemsA.size(); ++i) {
            const ItemObject& x = *itemsA[i];
            const ItemObject& y = *itemsB[i];
            SCOPED_TRACE(::testing::Message() << "item " << x.itemId);
            EXPECT_EQ(y.kind, x.kind);
            EXPECT_EQ(typeid(y), typeid(x));
            EXPECT_EQ(y.itemId, x.itemId);
            EXPECT_EQ(storedForm(y, form), storedForm(x, form)) << "every stored field";
            if (x.kind == kItemPictureBox) {
                // The part of a 'D' layout keeps an imported picture's content; a 'C'
                // layout keeps it in a part of its own, read after the spreads.
                auto* px = pictureContentOf(const_cast<ItemObject*>(&x));
                auto* py = pictureContentOf(const_cast<ItemObject*>(&y));
                if (form == ItemForm::full && px) {
                    EXPECT_NE(py, nullptr);
                    if (py) expectSamePictureContent(*px, *py);
                    // The box's clipping path, byte for byte in the program's order.
                    const Handle pathX = pictureBoxParts(const_cast<ItemObject*>(&x))->pictureBlock;
                    const Handle pathY = pictureBoxParts(const_cast<ItemObject*>(&y))->pictureBlock;
                    EXPECT_TRUE(sameBytes(pathY, pathX)) << "the clipping path";
                } else {
                    EXPECT_EQ(py, nullptr);
                }
            }
            // Format 'C' stores no outline of a kind-5 item.
            if (form == ItemForm::full || x.kind != kItemLine) {
                EXPECT_TRUE(sameBytes(itemShapeHandle(y), itemShapeHandle(x))) << "the outline";
            }
            EXPECT_TRUE(sameBytes(Handle::fromRef(itemAuxDataPointer(&y)), Handle::fromRef(itemAuxDataPointer(&x))))
                << "the runaround path";
            EXPECT_TRUE(sameBytes(y.contentRefs[2], x.contentRefs[2]));
            EXPECT_EQ(y.spreadLink, &b);
            EXPECT_EQ(indexOf(itemsB, y.parent), indexOf(itemsA, x.parent));
            ASSERT_EQ(y.members.size(), x.members.size());
            for (size_t m = 0; m < x.members.size(); ++m)
                EXPECT_EQ(indexOf(itemsB, y.members[m]), indexOf(itemsA, x.members[m]));
        }
        all.insert(all.end(), itemsA.begin(), itemsA.end());
        allRead.insert(allRead.end(), itemsB.begin(), itemsB.end());
    }
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(indexOf(allRead, allRead[i]->nextBox), indexOf(all, all[i]->nextBox)) << i;
        EXPECT_EQ(indexOf(allRead, allRead[i]->previousBox), indexOf(all, all[i]->previousBox)) << i;
    }
}

ItemPartStream streamOn(DocumentFile& file, uint8_t letter, bool filler, bool handleForm) {
    ItemPartStream stream(file, letter, kLittleEndianOrder);
    stream.keys = {0x9A31, 0x0357};
    stream.fillerWords = filler;
    stream.handleForm = handleForm;
    return stream;
}

TEST(ItemPartStream, ADocumentComesBackFieldByFieldInBothFormatsAndRecordForms) {
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}})
        for (bool filler : {false, true})
            for (bool handleForm : {false, true}) {
                SCOPED_TRACE(::testing::Message() << letter << " filler " << filler << " handles " << handleForm);
                Layout layout;
                Handle image = HandleNew(0);
                ItemScrambleKeys afterWriting;
                {
                    BlockDocumentFile file(nullptr, image, false, newFormatHandler(letter), 2, kLittleEndianOrder);
                    ASSERT_EQ(file.createPart(2, 1, true), noErr);
                    ItemPartStream writer = streamOn(file, letter, filler, handleForm);
                    writer.writeSpreadsAndItems(2, layout.list());
                    afterWriting = writer.keys;
                    ASSERT_EQ(file.closePart(2), noErr);
                    ASSERT_EQ(file.flush(), noErr);
                }
                BlockDocumentFile file(nullptr, image, false, newFormatHandler(letter), 2, kLittleEndianOrder);
                ASSERT_EQ(file.openPart(2), noErr);
                ItemPartStream reader = streamOn(file, letter, filler, handleForm);
                auto read = reader.readSpreadsAndItems(2, 2);
                EXPECT_EQ(reader.keys.itemScrambleKey, afterWriting.itemScrambleKey);
                EXPECT_EQ(reader.keys.document, afterWriting.document);
                expectSameLayout(layout.list(), read, letter == 'C' ? ItemForm::old : ItemForm::full);
                read.clear();
                HandleDispose(image);
            }
}

// A part converted to the other byte order ("MM"; the container's own words stay in its
// order, as only parts are converted here) reads back as the "II" one does: page
// tables and picture-box rests by their templates, records, counts and positions by their
// widths. Read as "II", the same part does not.
TEST(ItemPartStream, AByteSwappedPartReadsBackEqual) {
    ScopedProgramResources resources;
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}})
        for (bool handleForm : {false, true}) {
            SCOPED_TRACE(::testing::Message() << letter << " handles " << handleForm);
            Layout layout;
            // A file of the other order carries no list of two handles.
            HandleDispose(HandleAs<Handle>(layout.spreads[0]->auxHandles)[0]);
            HandleDisposeClear(&layout.spreads[0]->auxHandles);
            auto* picture = static_cast<PictureBoxItem*>(layout.spreads[1]->firstItem->next->next);
            ASSERT_EQ(picture->kind, kItemPictureBox);
            picture->pictureRect = {0x0102, 0x0304, 0x0506, 0x0708};
            picture->pictureFixed1 = 0x11223344;
            spreadPageEntry(*layout.spreads[1], 1)->leftEdge = 0x01020304;
            Handle image = HandleNew(0);
            {
                BlockDocumentFile file(nullptr, image, true, newFormatHandler(letter), 2, kBigEndianOrder);
                ASSERT_EQ(file.createPart(2, 1, true), noErr);
                ItemPartStream writer(file, letter, kBigEndianOrder);
                writer.keys = {0x9A31, 0x0357};
                writer.handleForm = handleForm;
                writer.writeSpreadsAndItems(2, layout.list());
                ASSERT_EQ(file.closePart(2), noErr);
                ASSERT_EQ(file.flush(), noErr);
            }
            BlockDocumentFile file(nullptr, image, true, newFormatHandler(letter), 2, kBigEndianOrder);
            ASSERT_EQ(file.openPart(2), noErr);
            ItemPartStream reader(file, letter, kBigEndianOrder);
            reader.keys = {0x9A31, 0x0357};
            reader.handleForm = handleForm;
            auto read = reader.readSpreadsAndItems(2, 2);
            expectSameLayout(layout.list(), read, letter == 'C' ? ItemForm::old : ItemForm::full);
            read.clear();

            // The same part taken as "II" (the file's own structures still read as "MM").
            ASSERT_EQ(file.closePart(2), noErr);
            ASSERT_EQ(file.openPart(2), noErr);
            ItemPartStream wrong(file, letter, kLittleEndianOrder);
            wrong.keys = {0x9A31, 0x0357};
            wrong.handleForm = handleForm;
            try {
                auto misread = wrong.readSpreadsAndItems(2, 2);
                std::vector<SpreadRecord*> list;
                for (auto& spread : misread) list.push_back(spread.get());
                EXPECT_FALSE(spreadDifferences(layout.list(), list, ItemForm::full).empty());
            } catch (const FileErrorB&) {
            }
            HandleDispose(image);
        }
}

// The big-endian form of a one-contour shape of numberedShape, written out field by field.
std::vector<uint8_t> bigEndianShape(Handle shape) {
    std::vector<uint8_t> out(size_t(HandleSize(shape)));
    const ShapeHeader* head = shapeHeader(shape);
    const ShapeContour* contour = shapeContour(shape, 0);
    storeBigEndian16(head->flags, &out[0]);
    storeBigEndian16(uint16_t(head->contourCount), &out[2]);
    const Fixed bounds[4] = {head->bounds.top, head->bounds.left, head->bounds.bottom, head->bounds.right};
    for (int i = 0; i < 4; ++i) storeBigEndian32(uint32_t(bounds[i]), &out[4 + 4 * i]);
    storeBigEndian32(24, &out[20]);
    storeBigEndian16(contour->flags, &out[24]);
    storeBigEndian16(uint16_t(contour->pointCount), &out[26]);
    const Fixed cb[4] = {contour->bounds.top, contour->bounds.left, contour->bounds.bottom, contour->bounds.right};
    for (int i = 0; i < 4; ++i) storeBigEndian32(uint32_t(cb[i]), &out[28 + 4 * i]);
    const FixedPoint* points = contourPoints(contour);
    for (int k = 0; k < contour->pointCount; ++k) {
        storeBigEndian32(uint32_t(points[k].v), &out[44 + 8 * k]);
        storeBigEndian32(uint32_t(points[k].h), &out[48 + 8 * k]);
    }
    return out;
}

// Outlines and runaround paths in a big-endian part: each shape stands in the file in
// that order, field by field, and comes back in the program's; a shape whose contour count,
// contour offset or point count leads outside its block, or one too short for its header,
// ends the read in an error.
TEST(ItemPartStream, ShapesAreStoredInTheFilesByteOrderAndCheckedWhenRead) {
    ScopedProgramResources resources;
    Layout layout;
    HandleDispose(HandleAs<Handle>(layout.spreads[0]->auxHandles)[0]);
    HandleDisposeClear(&layout.spreads[0]->auxHandles);
    FlatPartFile written;
    {
        ItemPartStream writer(written, 'D', kBigEndianOrder);
        writer.keys = {0x9A31, 0x0357};
        writer.writeSpreadsAndItems(2, layout.list());
    }
    // The fuzz target's form of the part (options 2: big-endian, format 'D').
    std::vector<uint8_t> input{0x02, 0x31, 0x9A, 0x57, 0x03, 2};
    input.insert(input.end(), written.bytes.begin(), written.bytes.end());
    EXPECT_TRUE(writeSeedIfAsked("items/fuzz/seeds", "item_part_fuzz", "D-big-endian", input));
    const std::vector<ItemObject*> items = spreadItemsInOrder(*layout.spreads[0]);
    struct Stored { const char* what; Handle shape; size_t at; };
    std::vector<Stored> stored = {{"outline", itemShapeHandle(*items[2]), 0},
                                  {"runaround path of a plain line", items[1]->ownedRunaroundPath, 0},
                                  {"runaround path of a kind-5 item", items[3]->ownedRunaroundPath, 0},
                                  {"runaround path of a text box", items[4]->ownedRunaroundPath, 0}};
    for (Stored& s : stored) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(s.shape);
        std::vector<uint8_t> expected(4);
        const int32_t size = HandleSize(s.shape);
        std::memcpy(expected.data(), &size, 4);  // the flat file's own size word
        const std::vector<uint8_t> shape = bigEndianShape(s.shape);
        expected.insert(expected.end(), shape.begin(), shape.end());
        const auto found = std::search(written.bytes.begin(), written.bytes.end(), expected.begin(), expected.end());
        ASSERT_NE(found, written.bytes.end()) << "the shape in big-endian order";
        s.at = size_t(found - written.bytes.begin()) + 4;
    }
    const auto readAll = [&](const std::vector<uint8_t>& bytes) {
        FlatPartFile file;
        file.bytes = bytes;
        ItemPartStream reader(file, 'D', kBigEndianOrder);
        reader.keys = {0x9A31, 0x0357};
        return reader.readSpreadsAndItems(2, 2);
    };
    {
        auto read = readAll(written.bytes);
        expectSameLayout(layout.list(), read, ItemForm::full);
    }
    struct Damage { const char* what; size_t offset; uint32_t value; bool wide; };
    const Damage damages[] = {
        {"a contour count beyond the offset table", 2, 2, false},
        {"a negative contour count", 2, 0x8000, false},
        {"a contour offset past the block", 20, 0x7FFFFFF0, true},
        {"a contour offset inside the offset table", 20, 22, true},
        {"a point count beyond the block", 26, 0x7FFF, false},
        {"a negative point count", 26, 0xFFFF, false},
    };
    for (const Stored& s : stored)
        for (const Damage& d : damages) {
            SCOPED_TRACE(::testing::Message() << s.what << ": " << d.what);
            std::vector<uint8_t> bytes = written.bytes;
            if (d.wide) storeBigEndian32(d.value, &bytes[s.at + d.offset]);
            else storeBigEndian16(uint16_t(d.value), &bytes[s.at + d.offset]);
            EXPECT_THROW(readAll(bytes), FileErrorB);
        }
    // A shape shorter than its header: its stored size cut to 12 bytes, the rest of the
    // part moved up behind it.
    for (const Stored& s : stored) {
        SCOPED_TRACE(s.what);
        std::vector<uint8_t> bytes = written.bytes;
        int32_t size = 0;
        std::memcpy(&size, &bytes[s.at - 4], 4);
        const int32_t cut = 12;
        std::memcpy(&bytes[s.at - 4], &cut, 4);
        bytes.erase(bytes.begin() + long(s.at) + cut, bytes.begin() + long(s.at) + size);
        EXPECT_THROW(readAll(bytes), FileErrorB);
    }
}

// The spread written as part 2 of a new block file of the byte order: the file's image.
Handle spreadFileImage(SpreadRecord& spread, ByteOrderWord order) {
    Handle image = HandleNew(0);
    BlockDocumentFile file(nullptr, image, order == kBigEndianOrder, newFormatHandler('D'), 2, order);
    EXPECT_EQ(file.createPart(2, 1, true), noErr);
    ItemPartStream writer(file, 'D', order);
    writer.writeSpreadsAndItems(2, {&spread});
    EXPECT_EQ(file.closePart(2), noErr);
    EXPECT_EQ(file.flush(), noErr);
    return image;
}

// A page's guide list in either byte order: every number of a record is stored in the
// file's order (the position, colour and scale words, the flags and geometry kind, the
// five geometry words), and every field comes back, the shape and extra data too.
TEST(ItemPartStream, GuideRecordsAreStoredInTheFilesByteOrder) {
    Handle shape = bytesHandle({1, 2, 3});
    Handle extra = bytesHandle({7, 8});
    std::vector<GuideRecord> wrote(3);
    wrote[0].position = 0x01020304;
    wrote[0].colour = 0x05060708;
    wrote[0].viewScale = 0x00018000;
    wrote[0].flags = 0x00F5;
    wrote[1].position = -0x10000;
    wrote[1].flags = kGuideNew;
    wrote[1].extraData = extra.ref();
    wrote[2].geometryKind = 6;  // a rectangle and a value
    for (uint32_t w = 0; w < 5; ++w) wrote[2].geometry[w] = 0x11121314u + w;
    GuideRecord shaped = wrote[2];
    shaped.geometryKind = 3;
    shaped.geometry[0] = shape.ref();
    for (uint32_t w = 1; w < 5; ++w) shaped.geometry[w] = 0;
    wrote.push_back(shaped);
    for (const ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kBigEndianOrder ? "MM" : "II");
        const bool big = order == kBigEndianOrder;
        SpreadRecord spread;
        ASSERT_TRUE(setSpreadPages(spread, 1, 0, 0x10000));
        Handle list = HandleNewClear(kElementTableHead + 4 * kElementSize);
        HandleAs<uint16_t>(list)[0] = 2;  // vertical
        HandleAs<uint16_t>(list)[2] = 2;  // other
        std::memcpy(*list + kElementTableHead, wrote.data(), 4 * kElementSize);
        spreadPageEntry(spread, 0)->elements = list;
        Handle image = spreadFileImage(spread, order);
        BlockDocumentFile file(nullptr, image, big, newFormatHandler('D'), 2, order);
        // As stored: the spread word, the page table, then the page's list.
        ASSERT_EQ(file.openPart(2), noErr);
        uint16_t word = 0;
        ASSERT_EQ(file.readBytes(2, 2, &word), noErr);
        Handle pages = nullptr, stored = nullptr;
        ASSERT_EQ(file.readHandle(2, &pages, 1), noErr);
        ASSERT_EQ(file.readHandle(2, &stored, 1), noErr);
        ASSERT_EQ(HandleSize(stored), kElementTableHead + 4 * kElementSize);
        auto u32 = [&](int at) { return big ? loadBigEndian32(*stored + at) : loadLittleEndian32(*stored + at); };
        auto u16 = [&](int at) { return big ? loadBigEndian16(*stored + at) : loadLittleEndian16(*stored + at); };
        EXPECT_EQ(u16(0), 2);
        EXPECT_EQ(u16(4), 2);
        const int first = kElementTableHead, third = kElementTableHead + 2 * kElementSize;
        EXPECT_EQ(u32(first + 0), 0x01020304u);
        EXPECT_EQ(u32(first + 4), 0x05060708u);
        EXPECT_EQ(u32(first + 8), 0x00018000u);
        EXPECT_EQ(u16(first + 12), 0x00F5);
        EXPECT_EQ(u16(third + 14), 6);
        for (int w = 0; w < 5; ++w) EXPECT_EQ(u32(third + 16 + 4 * w), 0x11121314u + uint32_t(w));
        HandleDispose(pages);
        HandleDispose(stored);
        ASSERT_EQ(file.closePart(2), noErr);

        ASSERT_EQ(file.openPart(2), noErr);
        ItemPartStream reader(file, 'D', order);
        auto read = reader.readSpreadsAndItems(2, 1);
        ASSERT_EQ(read.size(), 1u);
        Handle back = spreadPageEntry(*read[0], 0)->elements;
        ASSERT_EQ(elementTableCount(back), 4);
        EXPECT_EQ(std::memcmp(*back, *list, kElementTableHead), 0);
        for (int32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            GuideRecord r;
            std::memcpy(&r, *back + kElementTableHead + i * kElementSize, sizeof r);
            const GuideRecord& w = wrote[static_cast<size_t>(i)];
            EXPECT_EQ(r.position, w.position);
            EXPECT_EQ(r.colour, w.colour);
            EXPECT_EQ(r.viewScale, w.viewScale);
            EXPECT_EQ(r.flags, w.flags);
            EXPECT_EQ(r.geometryKind, w.geometryKind);
            if (w.geometryKind == 3) {
                EXPECT_TRUE(sameBytes(Handle::fromRef(r.geometry[0]), shape));
                EXPECT_NE(r.geometry[0], w.geometry[0]) << "a shape of its own";
            } else {
                EXPECT_EQ(std::memcmp(r.geometry, w.geometry, sizeof r.geometry), 0);
            }
            EXPECT_EQ(r.extraData != 0, w.extraData != 0);
            if (w.extraData) {
                EXPECT_TRUE(sameBytes(Handle::fromRef(r.extraData), extra));
            }
        }
        read.clear();
        spreadPageEntry(spread, 0)->elements = nullptr;
        HandleDispose(list);
        HandleDispose(image);
    }
    HandleDispose(shape);
    HandleDispose(extra);
}

// Guides as a user leaves them, stored in a file of either byte order: made (hook 345
// hears each with its index), found under the mouse, one moved along its page to the
// other page, one dragged off, and the vertical ones Alt-cleared (hook 343) but the kept
// one; each page's and the pasteboard's list comes back record for record.
TEST(ItemPartStream, GuidesMadeMovedAndClearedComeBackThroughAFileInEitherByteOrder) {
    for (const ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kBigEndianOrder ? "MM" : "II");
        ScopedTestDocument doc;
        startHookBus();
        auto heard = std::make_unique<GuideHookLog>();
        SpreadRecord spread;
        ASSERT_TRUE(setSpreadPages(spread, 2, 36 << 16, 612 << 16));
        auto put = [&](int16_t kind, int32_t location, int points, uint16_t flags) {
            GuideRecord g;
            g.position = points << 16;
            g.flags = flags;
            g.colour = points;
            int32_t index = -1;
            EXPECT_EQ(insertGuide(doc.record(), kind, spread, location, g, &index), 0);
        };
        put(kGuideVertical, 0, 100, kGuideNew);
        put(kGuideVertical, 0, 200, kGuideNew | kGuideKept | 3 << 5);
        put(kGuideVertical, 0, 300, kGuideNew | 7 << 5);
        put(kGuideHorizontal, 0, 400, kGuideNew);
        put(kGuideHorizontal, 1, 500, kGuideNew | 2 << 5);
        put(kGuideHorizontal, kPasteboardLocation, 50, kGuideNew);
        EXPECT_EQ(heard->values, (std::vector<int32_t>{0, 1, 2, 0, 0, 0})) << "each one's index in its kind";
        // Found under the mouse at 100 %: the guide at 300 points, 2 pixels away.
        Handle first = guideListOf(spread, 0, false);
        const GuidePick pick = nearestGuide(first, kGuideVertical, 302, kFixedOne, true);
        ASSERT_EQ(pick.index, 2);
        // Moved to the second page at 350 points, then the one at 400 dragged off.
        GuideRecord moved = guideRecordAt(first, pick.index);
        ASSERT_TRUE(removeGuide(first, kGuideVertical, pick.index));
        moved.position = 350 << 16;
        int32_t index = -1;
        ASSERT_EQ(insertGuide(doc.record(), kGuideVertical, spread, 1, moved, &index), 0);
        first = guideListOf(spread, 0, false);
        ASSERT_TRUE(removeGuide(first, kGuideHorizontal, 0));
        // Alt in the ruler: the page's vertical guides go, the kept one stays.
        EXPECT_EQ(clearGuidesOfKind(doc.record(), spread, 0, kGuideVertical), 1);
        EXPECT_EQ(heard->values.back(), kGuideVertical) << "the cleared kind";
        EXPECT_EQ(heard->lists.back(), (std::vector<Fixed>{200 << 16})) << "the list left";
        heard.reset();
        stopHookBus();

        Handle image = spreadFileImage(spread, order);
        const bool big = order == kBigEndianOrder;
        BlockDocumentFile file(nullptr, image, big, newFormatHandler('D'), 2, order);
        ASSERT_EQ(file.openPart(2), noErr);
        ItemPartStream reader(file, 'D', order);
        auto read = reader.readSpreadsAndItems(2, 1);
        ASSERT_EQ(read.size(), 1u);
        // Each list's guides in the list's order (vertical, then horizontal): the position
        // and the colour word the guide was made with.
        struct Expect {
            int32_t location;
            std::vector<std::pair<int, int32_t>> guides;
        } const lists[] = {
            {0, {{200, 200}}},
            {1, {{350, 300}, {500, 500}}},
            {kPasteboardLocation, {{50, 50}}},
        };
        for (const Expect& e : lists) {
            SCOPED_TRACE(e.location);
            Handle wrote = guideListOf(spread, e.location, false);
            Handle back = guideListOf(*read[0], e.location, false);
            GuideCounts counts;
            ASSERT_TRUE(guideListCounts(back, &counts));
            ASSERT_EQ(counts.total(), static_cast<int32_t>(e.guides.size()));
            ASSERT_TRUE(sameBytes(wrote, back)) << "every stored field";
            int32_t at = 0;
            for (const auto& [points, colour] : e.guides) {
                const GuideRecord r = guideRecordAt(back, at++);
                EXPECT_EQ(r.position, points << 16);
                EXPECT_EQ(r.colour, colour);
            }
        }
        read.clear();
        HandleDispose(image);
        for (int32_t location : {0, 1, int32_t{kPasteboardLocation}})
            if (Handle* slot = guideListSlot(spread, location)) disposeGuideList(slot);
    }
}

// The templates of a picture box's rest swap its numbers and leave its bytes.
std::vector<ItemObject*> topPictureBoxes(const std::vector<SpreadRecord*>& spreads) {
    std::vector<ItemObject*> out;
    for (SpreadRecord* spread : spreads)
        for (ItemObject* item = spread->firstItem; item; item = item->next)
            if (item->kind == kItemPictureBox) out.push_back(item);
    return out;
}

// The picture boxes' contents come back field by field in both formats and byte orders,
// each under an id of its own: a content without an id, or with one another content took, gets the
// lowest one that no content of the part holds, so that a later content keeps its own. A box without an imported picture still names none.
TEST(ItemPartStream, PictureContentsComeBackFieldByFieldWithUniqueIds) {
    ScopedProgramResources resources;
    struct Case {
        int32_t ids[3];
        int32_t want[3];
        const char* why;
    };
    const Case cases[] = {
        {{4, 0x7FFFFFFF, 0}, {4, 0x7FFFFFFF, 0}, "ids kept, the largest among them"},
        {{-1, -1, 0}, {1, 2, 0}, "no ids: the lowest that no content holds, in write order"},
        {{-1, 1, 1}, {0, 1, 2}, "a repeated id after a missing one"},
        {{3, 3, 3}, {3, 0, 1}, "one id three times"},
    };
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}})
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.why << (order == kBigEndianOrder ? " MM " : " II ") << letter);
            Layout layout;
            HandleDispose(HandleAs<Handle>(layout.spreads[0]->auxHandles)[0]);
            HandleDisposeClear(&layout.spreads[0]->auxHandles);
            layout.spreads[0]->appendItem(make(kItemPictureBox, 13, 5));
            layout.spreads[1]->appendItem(make(kItemPictureBox, 14, 5));  // keeps its plain content
            layout.spreads[0]->appendItem(make(kItemPictureBox, 15, 5));
            std::vector<ItemObject*> boxes = topPictureBoxes(layout.list());
            ASSERT_EQ(boxes.size(), 4u);
            // Spread order: 13 and 15 on the master, then 12 and 14.
            ItemObject* withContent[3] = {boxes[0], boxes[1], boxes[2]};
            for (int i = 0; i < 3; ++i)
                setPictureContent(withContent[i], pictureContentOfSeed(i, c.ids[i]), true);
            ASSERT_EQ(pictureContentOf(boxes[3]), nullptr);

            Handle image = HandleNew(0);
            {
                BlockDocumentFile file(nullptr, image, true, newFormatHandler(letter), 2, order);
                ASSERT_EQ(file.createPart(2, 1, true), noErr);
                ItemPartStream writer(file, letter, order);
                // A 'C' layout keeps its boxes' contents in a part of their own.
                if (letter == 'C') {
                    ASSERT_EQ(file.createPart(3, 1, true), noErr);
                    writer.oldPicturesPart = 3;
                }
                writer.writeSpreadsAndItems(2, layout.list());
                ASSERT_EQ(file.closePart(2), noErr);
                if (letter == 'C') {
                    ASSERT_EQ(file.closePart(3), noErr);
                }
                ASSERT_EQ(file.flush(), noErr);
            }
            if (letter == 'C') {
                // A reader that knows nothing of that part reads every item as before,
                // the boxes without contents.
                BlockDocumentFile file(nullptr, image, true, newFormatHandler(letter), 2, order);
                ASSERT_EQ(file.openPart(2), noErr);
                ItemPartStream older(file, letter, order);
                std::vector<std::unique_ptr<SpreadRecord>> read;
                ASSERT_NO_THROW(read = older.readSpreadsAndItems(2, 2));
                std::vector<SpreadRecord*> readList;
                for (auto& spread : read) readList.push_back(spread.get());
                const std::vector<ItemObject*> readBoxes = topPictureBoxes(readList);
                ASSERT_EQ(readBoxes.size(), 4u);
                for (int i = 0; i < 4; ++i) {
                    EXPECT_EQ(pictureContentOf(readBoxes[i]), nullptr);
                    EXPECT_EQ(readBoxes[i]->itemId, boxes[i]->itemId);
                }
                // Contents taken from a part that holds none are damage.
                ASSERT_EQ(file.closePart(2), noErr);
                ASSERT_EQ(file.openPart(2), noErr);
                EXPECT_THROW(older.readOldPictureContents(2), FileErrorB);
                for (ItemObject* box : readBoxes) EXPECT_EQ(pictureContentOf(box), nullptr);
            }
            BlockDocumentFile file(nullptr, image, true, newFormatHandler(letter), 2, order);
            ASSERT_EQ(file.openPart(2), noErr);
            ItemPartStream reader(file, letter, order);
            auto read = reader.readSpreadsAndItems(2, 2);
            if (letter == 'C') {
                ASSERT_EQ(file.openPart(3), noErr);
                reader.readOldPictureContents(3);
            }
            std::vector<SpreadRecord*> readList;
            for (auto& spread : read) readList.push_back(spread.get());
            std::vector<ItemObject*> readBoxes = topPictureBoxes(readList);
            ASSERT_EQ(readBoxes.size(), 4u);
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE(i);
                const PictureContent* got = pictureContentOf(readBoxes[i]);
                ASSERT_NE(got, nullptr);
                auto want = pictureContentOfSeed(i, c.want[i]);
                expectSamePictureContent(*want, *got);
                EXPECT_EQ(pictureContentOf(withContent[i])->contentId, c.ids[i]) << "the save leaves the id";
            }
            EXPECT_EQ(pictureContentOf(readBoxes[3]), nullptr);
            read.clear();
            HandleDispose(image);
        }
}

TEST(ItemPartStream, PictureBoxRestsSwapByTheirTemplates) {
    ScopedProgramResources resources;
    PictureBoxItem box;
    box.pictureFlags = 0x0102;
    box.pictureKindByte = 0x33;
    box.pictureRect = {0x0a0b, 0x0c0d, 0x0e0f, 0x1011};
    box.pictureFixed2 = 0x21222324;
    box.pictureState[0] = 0x44;
    struct Case { ItemForm form; int16_t templ; size_t common, flags, kindByte, rect, fixed2, state; };
    for (const Case& c : {Case{ItemForm::full, 87, 202, 202, 205, 206, 222, 226},
                          Case{ItemForm::old, 65, 148, 148, 151, 156, 212, 216}}) {
        SCOPED_TRACE(c.templ);
        std::vector<uint8_t> r(box.storedFormSize(c.form));
        ASSERT_TRUE(box.writeStoredForm(c.form, r.data(), r.size()));
        std::vector<uint8_t> swapped = r;
        ASSERT_EQ(swapBytesByTemplate(swapped.data() + c.common, c.templ, static_cast<int32_t>(r.size() - c.common), 0), 1);
        EXPECT_EQ(loadBigEndian16(swapped.data() + c.flags), 0x0102);
        EXPECT_EQ(swapped[c.kindByte], 0x33);
        EXPECT_EQ(loadBigEndian16(swapped.data() + c.rect + 6), 0x1011);
        EXPECT_EQ(loadBigEndian32(swapped.data() + c.fixed2), 0x21222324u);
        EXPECT_EQ(swapped[c.state], 0x44);
        ASSERT_EQ(swapBytesByTemplate(swapped.data() + c.common, c.templ, static_cast<int32_t>(r.size() - c.common), 1), 1);
        EXPECT_EQ(swapped, r);
    }
}

TEST(ItemPartStream, FillerWordsStandBeforeItemsOnlyWhenTheKeyCallsForThem) {
    Layout layout;
    FlatPartFile without, with;
    streamOn(without, 'D', false, false).writeSpreadsAndItems(2, layout.list());
    streamOn(with, 'D', true, false).writeSpreadsAndItems(2, layout.list());
    ItemScrambleKeys keys{0x9A31, 0x0357};
    size_t fillers = 0;
    // The keys before each item, replayed from the count of each spread.
    for (auto& spread : layout.spreads) {
        scrambleItemCount(0, keys);
        for (ItemObject* item : spreadItemsInOrder(*spread)) {
            fillers += itemFillerDue(keys.itemScrambleKey);
            // The record as the writer scrambles it: the third reference says whether a
            // chunk handle follows.
            std::vector<uint8_t> r = storedForm(*item, ItemForm::full);
            const uint32_t chunkFlag = item->contentRefs[2] ? 1 : 0;
            std::memcpy(r.data() + 26, &chunkFlag, 4);
            scrambleItemRecord(r.data(), false, keys.itemScrambleKey);
            advanceKeysAfterItem(keys, item->auxValues[0]);
            // Each runaround path written counts once.
            if (itemAuxDataPointer(item) != 0) keys.itemScrambleKey = uint16_t(keys.itemScrambleKey + 1);
        }
    }
    EXPECT_EQ(with.bytes.size(), without.bytes.size() + 2 * fillers);
}

// The part as the fuzz target reads it (options, keys, spread count, then the flat part)
// reads back equal through the target's own steps; the inputs are its seeds (see
// writeSeedIfAsked).
TEST(ItemPartStream, TheFuzzTargetsFormReadsBackEqual) {
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}})
        for (bool filler : {false, true})
            for (bool handleForm : {false, true}) {
                SCOPED_TRACE(::testing::Message() << letter << " filler " << filler << " handles " << handleForm);
                Layout layout;
                FlatPartFile written;
                streamOn(written, letter, filler, handleForm).writeSpreadsAndItems(2, layout.list());
                const uint8_t options = static_cast<uint8_t>((letter == 'C' ? 1 : 0) | (filler ? 4 : 0) | (handleForm ? 8 : 0));
                std::vector<uint8_t> input{options, 0x31, 0x9A, 0x57, 0x03, 2};
                input.insert(input.end(), written.bytes.begin(), written.bytes.end());
                EXPECT_TRUE(writeSeedIfAsked("items/fuzz/seeds", "item_part_fuzz",
                                             std::string(1, char(letter)) + (filler ? "-filler" : "") +
                                                 (handleForm ? "-handles" : ""),
                                             input));

                FlatPartFile file;
                file.bytes.assign(input.begin() + 6, input.end());
                ItemPartStream reader(file, (options & 1) ? 'C' : 'D', kLittleEndianOrder);
                reader.fillerWords = (options & 4) != 0;
                reader.handleForm = (options & 8) != 0;
                std::memcpy(&reader.keys.itemScrambleKey, input.data() + 1, 2);
                std::memcpy(&reader.keys.document, input.data() + 3, 2);
                auto read = reader.readSpreadsAndItems(2, input[5] % 4);
                expectSameLayout(layout.list(), read, letter == 'C' ? ItemForm::old : ItemForm::full);
                EXPECT_EQ(file.position, file.bytes.size()) << "the whole part is read";
            }
}

TEST(ItemPartStream, APlainWriteStoresZeroRecordsAndCountsAndLeavesTheKeys) {
    Layout layout;
    FlatPartFile file;
    ItemPartStream writer = streamOn(file, 'D', true, true);
    writer.plain = true;
    writer.writeSpreadsAndItems(2, layout.list());
    // Only the running key moves, by one for each runaround path stored: the plain line's,
    // the two kind-5 items', the first text box's and the picture box's.
    EXPECT_EQ(writer.keys.itemScrambleKey, 0x9A31 + 5);
    EXPECT_EQ(writer.keys.document, 0x0357);
    int paths = 0;
    for (const auto& spread : layout.spreads)
        for (const ItemObject* item : spreadItemsInOrder(*spread)) {
            if (!item->ownedRunaroundPath) continue;
            SCOPED_TRACE(item->itemId);
            ++paths;
            const std::vector<uint8_t> path(*item->ownedRunaroundPath,
                                            *item->ownedRunaroundPath + HandleSize(item->ownedRunaroundPath));
            EXPECT_NE(std::search(file.bytes.begin(), file.bytes.end(), path.begin(), path.end()), file.bytes.end())
                << "the runaround path is stored";
        }
    EXPECT_EQ(paths, 5);
    // The records are stored as zero bytes.
    const std::vector<uint8_t> zeros(202, 0);
    EXPECT_NE(std::search(file.bytes.begin(), file.bytes.end(), zeros.begin(), zeros.end()), file.bytes.end());
}

TEST(ItemPartStream, ASpreadWithoutItemsStoresTheSignExtendedKeyAsItsCount) {
    SpreadRecord spread(-1);
    FlatPartFile file;
    ItemPartStream writer(file, 'C', kLittleEndianOrder);
    writer.keys = {0x8004, 0x0001};
    writer.writeSpreadsAndItems(2, {&spread});
    int32_t count;
    std::memcpy(&count, file.bytes.data() + file.bytes.size() - 4, 4);
    EXPECT_EQ(count, static_cast<int32_t>(0xFFFF8004));
    EXPECT_EQ(writer.keys.itemScrambleKey, 0x8004 - 1 - 1);
}

// Every cut of the part and damaged counts, positions and links end in FileErrorB; the
// reader never reads past what it was given.
TEST(ItemPartStream, DamagedPartsEndInAReadError) {
    Layout layout;
    FlatPartFile written;
    streamOn(written, 'D', false, false).writeSpreadsAndItems(2, layout.list());
    for (size_t cut = 0; cut < written.bytes.size(); cut += 7) {
        FlatPartFile file;
        file.bytes.assign(written.bytes.begin(), written.bytes.begin() + static_cast<long>(cut));
        ItemPartStream reader = streamOn(file, 'D', false, false);
        EXPECT_THROW(reader.readSpreadsAndItems(2, 2), FileErrorB) << cut;
    }
    auto expectDamaged = [&](const char* what, auto change) {
        FlatPartFile file;
        file.bytes = written.bytes;
        change(file.bytes);
        ItemPartStream reader = streamOn(file, 'D', false, false);
        EXPECT_THROW(reader.readSpreadsAndItems(2, 2), FileErrorB) << what;
    };
    // The first spread: its word, then its page table (4-byte size, 4-byte head, pages).
    expectDamaged("page count beyond the table", [](std::vector<uint8_t>& b) { b[6] = 0x7F; });
    expectDamaged("negative page count", [](std::vector<uint8_t>& b) { b[7] = 0x80; });
    // The first page's element table follows the page table (4 + 100 bytes).
    expectDamaged("element counts beyond the table", [](std::vector<uint8_t>& b) { b[2 + 4 + 104 + 4] = 0x40; });
    // A table longer than its counts' records (the guide list of the page) is damage too.
    expectDamaged("element counts short of the table", [](std::vector<uint8_t>& b) { b[2 + 4 + 104 + 4] = 0; });
    EXPECT_THROW(streamOn(written, 'D', false, false).readSpreadsAndItems(2, -1), FileErrorB);

    // The picture content: the key handle (size 4, id 0x5A5A), then its record of 108
    // bytes and the box's clipping path after them.
    const uint8_t key[] = {4, 0, 0, 0, 0x5A, 0x5A, 0, 0};
    const auto found = std::search(written.bytes.begin(), written.bytes.end(), std::begin(key), std::end(key));
    ASSERT_NE(found, written.bytes.end());
    const size_t at = static_cast<size_t>(found - written.bytes.begin());
    expectDamaged("a negative id other than -1", [at](std::vector<uint8_t>& b) { b[at + 7] = 0x80; });
    expectDamaged("a record of another id", [at](std::vector<uint8_t>& b) { b[at + 12 + 8] ^= 1; });
    expectDamaged("a record of another size", [at](std::vector<uint8_t>& b) { b[at + 8] = 107; });
}

// The record names the content's file record and data entry by the ids the document's
// picture part keeps them under; the content in memory keeps its own fields.
TEST(ItemPartStream, AStoredContentNamesItsFileRecordAndEntry) {
    ScopedProgramResources resources;
    PictureRegistry registry(nullptr, 0);
    Layout layout;
    ItemObject* box = make(kItemPictureBox, 13, 5);
    auto made = pictureContentOfSeed(2, 7);
    made->pictureRegistry = &registry;
    PictureContent* content = made.get();
    setPictureContent(box, std::move(made), true);
    layout.spreads[1]->appendItem(box);
    registry.fileTable().addNewRecord(nullptr);  // id 0, so that the content's is not
    PictureFileRecord* file = registry.fileTable().addNewRecord(content);
    content->useFileRecord(file);
    registry.entryMap().addEntry(0, ShapeHandle());
    const uint32_t entry = registry.entryMap().addEntry(0, ShapeHandle());
    content->useDataEntry(int32_t(entry));
    ASSERT_NE(file->id, 0);
    ASSERT_NE(entry, 0u);

    FlatPartFile written;
    streamOn(written, 'D', false, false).writeSpreadsAndItems(2, layout.list());
    EXPECT_EQ(content->fileRecordBlock, 0x7FFFFFFF - 2);
    EXPECT_EQ(content->dataBlock, 0x01020304 + 2);
    FlatPartFile file2;
    file2.bytes = written.bytes;
    auto read = streamOn(file2, 'D', false, false).readSpreadsAndItems(2, 2);
    std::vector<SpreadRecord*> list;
    for (auto& spread : read) list.push_back(spread.get());
    const std::vector<ItemObject*> boxes = topPictureBoxes(list);
    ASSERT_FALSE(boxes.empty());
    const PictureContent* back = pictureContentOf(boxes.back());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->contentId, 7);
    EXPECT_EQ(back->fileRecordBlock, file->id);
    EXPECT_EQ(back->dataBlock, int32_t(entry));
    read.clear();
    setPictureContent(box, nullptr, true);
}

// The comparison of a written and a read layout sees every stored field of a picture
// content, and a content lost or gained.
TEST(ItemPartStream, LayoutDifferencesSeeEveryStoredPictureField) {
    ScopedProgramResources resources;
    Layout layout;
    FlatPartFile written;
    streamOn(written, 'D', false, false).writeSpreadsAndItems(2, layout.list());
    const std::pair<const char*, void (*)(PictureContent&)> changes[] = {
        {"nothing", nullptr},
        {"id", [](PictureContent& c) { c.contentId += 1; }},
        {"file record block", [](PictureContent& c) { c.fileRecordBlock ^= 1; }},
        {"data block", [](PictureContent& c) { c.dataBlock ^= 1; }},
        {"picture colour word", [](PictureContent& c) { c.colourSub.second ^= 1; }},
        {"picture opacity", [](PictureContent& c) { c.pictureOpacity ^= 1; }},
        {"background word", [](PictureContent& c) { c.backgroundColour.colourWord ^= 1; }},
        {"mask origin value", [](PictureContent& c) { c.maskOrigin[1] ^= 1; }},
        {"factor down", [](PictureContent& c) { c.sizeFactorDown ^= 1; }},
        {"data format", [](PictureContent& c) { c.dataFormat ^= 1; }},
        {"kind", [](PictureContent& c) { c.colourKind ^= 1; }},
        {"option", [](PictureContent& c) { c.pictureOption ^= 1; }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        FlatPartFile file;
        file.bytes = written.bytes;
        auto read = streamOn(file, 'D', false, false).readSpreadsAndItems(2, 2);
        std::vector<SpreadRecord*> list;
        for (auto& spread : read) list.push_back(spread.get());
        const std::vector<ItemObject*> boxes = topPictureBoxes(list);
        ASSERT_EQ(boxes.size(), 1u);
        PictureContent* content = pictureContentOf(boxes[0]);
        ASSERT_NE(content, nullptr);
        if (change) change(*content);
        EXPECT_EQ(spreadDifferences(layout.list(), list, ItemForm::full).empty(), change == nullptr);
        if (!change) {
            setPictureContent(boxes[0], std::make_unique<PlainPictureContent>(), true);
            EXPECT_FALSE(spreadDifferences(layout.list(), list, ItemForm::full).empty()) << "a content lost";
        }
    }
}

// Two contents of one id in a part is damage: ids name contents.
TEST(ItemPartStream, TwoPictureContentsOfOneIdAreDamage) {
    ScopedProgramResources resources;
    Layout layout;
    ItemObject* other = make(kItemPictureBox, 13, 5);
    setPictureContent(other, pictureContentOfSeed(1, 0x5B5B), true);
    layout.spreads[1]->appendItem(other);
    FlatPartFile written;
    streamOn(written, 'D', false, false).writeSpreadsAndItems(2, layout.list());
    {
        FlatPartFile file;
        file.bytes = written.bytes;
        EXPECT_NO_THROW(streamOn(file, 'D', false, false).readSpreadsAndItems(2, 2));
    }
    // Both the key and the record's id at offset 8 of the second content say 0x5A5A.
    const uint8_t key[] = {4, 0, 0, 0, 0x5B, 0x5B, 0, 0, 108, 0, 0, 0};
    const auto found = std::search(written.bytes.begin(), written.bytes.end(), std::begin(key), std::end(key));
    ASSERT_NE(found, written.bytes.end());
    const size_t at = static_cast<size_t>(found - written.bytes.begin());
    FlatPartFile file;
    file.bytes = written.bytes;
    file.bytes[at + 4] = file.bytes[at + 5] = 0x5A;
    file.bytes[at + 12 + 8] = file.bytes[at + 12 + 9] = 0x5A;
    EXPECT_THROW(streamOn(file, 'D', false, false).readSpreadsAndItems(2, 2), FileErrorB);
}

TEST(ItemPartStream, ARecordOfAKindWithoutItemsStopsTheReadWithAnError) {
    SpreadRecord spread(-1);
    spread.appendItem(make(kItemPlain, 1, 5));
    FlatPartFile file;
    streamOn(file, 'D', false, false).writeSpreadsAndItems(2, {&spread});
    // A spread without pages: its word, the page table's head, four empty handles, the
    // stream of its extra data (an empty handle in it), the stream of its 32-bit value and
    // the count; then the record, whose kind (0) lies at 36.
    const size_t kind = 2 + 8 + 4 * 4 + 8 + 8 + 4 + 36;
    for (uint8_t made : {uint8_t{6}, uint8_t{kItemSpread}}) {
        FlatPartFile damaged;
        damaged.bytes = file.bytes;
        damaged.bytes[kind] ^= made;
        ItemPartStream reader = streamOn(damaged, 'D', false, false);
        EXPECT_THROW(reader.readSpreadsAndItems(2, 1), FileErrorB) << int(made);
    }
    ItemPartStream reader = streamOn(file, 'D', false, false);
    EXPECT_EQ(reader.readSpreadsAndItems(2, 1).at(0)->firstItem->itemId, 1) << "the undamaged part reads";
}

TEST(ItemPartStream, BoxLinksAreCheckedAgainstTheItemsRead) {
    struct Case {
        const char* what;
        void (*damage)(Layout&);
    };
    // The writer stores what it is given; the reader must refuse what cannot be a layout.
    const Case cases[] = {
        {"a box linked to an item that is no box", [](Layout& l) {
             l.spreads[0]->firstItem->next->next->next->next->nextBox = l.spreads[0]->firstItem;
         }},
        {"a link without its counterpart", [](Layout& l) {
             ItemObject* box3 = l.spreads[1]->firstItem->next;
             box3->previousBox = nullptr;
         }},
    };
    for (const Case& c : cases) {
        Layout layout;
        c.damage(layout);
        FlatPartFile file;
        streamOn(file, 'D', false, false).writeSpreadsAndItems(2, layout.list());
        ItemPartStream reader = streamOn(file, 'D', false, false);
        EXPECT_THROW(reader.readSpreadsAndItems(2, 2), FileErrorB) << c.what;
    }
}

// A box whose record cannot be written: the write stops half way through the layout.
struct UnwritableBox : TextBoxItem {
    bool writeStoredForm(ItemForm, uint8_t*, size_t) const override { throw std::runtime_error("cannot write"); }
};

TEST(ItemPartStream, AWriteThatThrowsGivesTheBoxesTheirLinksBack) {
    SpreadRecord spread(-1);
    setSpreadPages(spread, 1, 0x10000, 0x200000);
    auto* first = make<TextBoxItem>(kItemTextBox, 1, 5);
    auto* second = new UnwritableBox;
    second->itemId = 2;
    second->shapeCode = 5;
    auto* third = make<TextBoxItem>(kItemTextBox, 3, 5);
    spread.appendItem(first);
    spread.appendItem(second);
    spread.appendItem(third);
    first->nextBox = second;
    second->previousBox = first;
    second->nextBox = third;
    third->previousBox = second;
    FlatPartFile file;
    EXPECT_THROW(streamOn(file, 'D', false, false).writeSpreadsAndItems(2, {&spread}), std::runtime_error);
    EXPECT_EQ(second->previousBox, first) << "box numbers never stay where pointers belong";
    EXPECT_EQ(second->nextBox, third);
    EXPECT_EQ(first->nextBox, second);
}

}  // namespace

// ---- replacement items of 'C' saves ----

// What the module of the replacement tests answers and hears; set afresh by each test.
struct ReplacingModule {
    std::vector<ReplacementItemEntry> entries;
    int32_t askedDocument = 0;
    int asked = 0;
    std::vector<std::pair<ItemObject*, ItemObject*>> replaced;
    std::vector<uint32_t> replacementRefs;
    bool disposesHandle = false;
};
ReplacingModule* replacingModule = nullptr;

int32_t answerReplacements(void* block) {
    auto* query = static_cast<ReplacementItemsQuery*>(block);
    ++replacingModule->asked;
    replacingModule->askedDocument = query->documentId;
    Handle entries = Handle::fromRef(query->entries);
    for (const ReplacementItemEntry& entry : replacingModule->entries) {
        const int32_t at = HandleSize(entries);
        if (HandleSetSizeChecked(entries, at + 16)) return 0;
        writeRecord(entry, *entries + at, false);
    }
    if (replacingModule->disposesHandle) HandleDispose(entries);
    return 0;
}

// The module moves each replacement's content reference on, which the item takes over.
int32_t hearReplacement(void* block) {
    auto* notice = static_cast<ItemReplacedNotice*>(block);
    auto* item = ObjectFromRefAs<ItemObject>(notice->item);
    auto* replacement = ObjectFromRefAs<ItemObject>(notice->replacement);
    replacement->auxValues[0] = item->auxValues[0] + 1000;
    replacingModule->replaced.push_back({item, replacement});
    replacingModule->replacementRefs.push_back(notice->replacement);
    return 0;
}

class ReplacementSaves : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        replacingModule = &module;
        registerHookHandler(kHookReplacementItems, answerReplacements, kHookModeInTurn, kHookPriorityFirst, &asking);
        registerHookHandler(kHookItemReplaced, hearReplacement, kHookModeInTurn, kHookPriorityFirst, &hearing);
    }
    void TearDown() override {
        unregisterHookHandler(kHookReplacementItems, asking);
        unregisterHookHandler(kHookItemReplaced, hearing);
        replacingModule = nullptr;
        stopHookBus();
    }
    static ReplacementItemEntry entry(const ItemObject* item, uint8_t kind, Handle values = {}) {
        ReplacementItemEntry e{};
        e.item = item ? ObjectRefOf(item) : 0x7FFFFF;
        e.values = values.ref();
        e.kind = kind;
        return e;
    }
    ReplacingModule module;
    uint16_t asking = 0, hearing = 0;
};

// In write order: spread 1 holds items 1 to 5 (5 is the first box of the chain), spread 2
// the group 6 with 10 and the group 7 (9, then box 8), box 11 and picture box 12.
TEST_F(ReplacementSaves, TheFileHoldsTheReplacementsAndTheDocumentItsOwnItems) {
    Layout layout;
    std::vector<ItemObject*> items;
    for (auto& spread : layout.spreads)
        for (ItemObject* item : spreadItemsInOrder(*spread)) items.push_back(item);
    auto byId = [&](int32_t id) {
        for (ItemObject* item : items)
            if (item->itemId == id) return item;
        return static_cast<ItemObject*>(nullptr);
    };
    Handle values = bytesHandle({0x11, 0, 0, 0, 0x22, 0, 0, 0, 0x33, 0, 0, 0, 0x44});
    module.entries = {
        entry(byId(3), kItemPictureBox, values),  // shape 10: its first word stays the shape
        entry(byId(3), kItemPlain),               // only the first entry of an item counts
        entry(byId(5), kItemPlain),               // the chain's first box becomes no box
        entry(byId(9), kItemLine),                // a group member
        entry(byId(11), kItemTextBox),            // a box for a box keeps the chain
        entry(byId(12), kItemSpread),             // no spread stands in for an item
        entry(nullptr, kItemPlain),               // no item of the layout
    };
    std::map<const ItemObject*, int32_t> references;
    for (ItemObject* item : items) references[item] = item->auxValues[0];

    FlatPartFile file;
    {
        ItemPartStream writer = streamOn(file, 'C', false, false);
        writer.documentId = 77;
        writer.writeSpreadsAndItems(2, layout.list());
        EXPECT_EQ(module.asked, 1);
        EXPECT_EQ(module.askedDocument, 77);
        ASSERT_EQ(module.replaced.size(), 4u) << "each replacement made and announced once, in both passes";
        for (uint32_t ref : module.replacementRefs) EXPECT_NE(ObjectFromRef(ref), nullptr);
    }
    for (uint32_t ref : module.replacementRefs) EXPECT_EQ(ObjectFromRef(ref), nullptr) << "released with the stream";
    HandleDispose(values);

    // The document keeps its own items, each with the content reference of its replacement.
    for (int32_t id : {3, 5, 11}) EXPECT_EQ(byId(id)->auxValues[0], references[byId(id)] + 1000) << id;
    EXPECT_EQ(byId(9)->auxValues[0], 0) << "a kind-5 replacement without content names no content part";
    EXPECT_EQ(byId(3)->kind, kItemPlain);
    EXPECT_EQ(byId(5)->nextBox, byId(8));
    EXPECT_EQ(byId(8)->nextBox, byId(11));

    ItemPartStream reader = streamOn(file, 'C', false, false);
    auto read = reader.readSpreadsAndItems(2, 2);
    std::vector<ItemObject*> back;
    for (auto& spread : read)
        for (ItemObject* item : spreadItemsInOrder(*spread)) back.push_back(item);
    ASSERT_EQ(back.size(), items.size());
    struct Case { int32_t id; uint8_t kind; };
    for (const Case& c : {Case{1, kItemPlain}, Case{3, kItemPictureBox}, Case{5, kItemPlain}, Case{9, kItemLine},
                          Case{11, kItemTextBox}, Case{12, kItemPictureBox}}) {
        SCOPED_TRACE(c.id);
        const size_t at = static_cast<size_t>(indexOf(items, byId(c.id)));
        EXPECT_EQ(back[at]->itemId, c.id);
        EXPECT_EQ(back[at]->kind, c.kind);
        EXPECT_EQ(back[at]->geometry.words[0], c.id * 7) << "the replacement takes the item's fields";
        EXPECT_EQ(back[at]->auxValues[0], byId(c.id)->auxValues[0]);
    }
    const ItemObject* shaped = back[static_cast<size_t>(indexOf(items, byId(3)))];
    EXPECT_TRUE(sameBytes(itemShapeHandle(*shaped), itemShapeHandle(*byId(3))));
    EXPECT_EQ(shaped->outline[1], 0x22);
    EXPECT_EQ(shaped->outline[2], 0x33);
    EXPECT_EQ(shaped->outline[3], byId(3)->outline[3]) << "a part word is no value";
    const ItemObject* member = back[static_cast<size_t>(indexOf(items, byId(9)))];
    EXPECT_EQ(indexOf(back, member->parent), indexOf(items, byId(7)));
    // The chain starts at box 8 now: box 5 is a plain item in the file.
    const ItemObject* box8 = back[static_cast<size_t>(indexOf(items, byId(8)))];
    EXPECT_EQ(box8->previousBox, nullptr);
    EXPECT_EQ(box8->nextBox, back[static_cast<size_t>(indexOf(items, byId(11)))]);
}

TEST_F(ReplacementSaves, OnlyOldFormatSavesAskForThemAndAHandleDisposedOfAnswersNothing) {
    Layout layout;
    module.entries = {entry(layout.spreads[0]->firstItem, kItemPictureBox)};
    for (bool plain : {false, true}) {
        FlatPartFile file;
        ItemPartStream writer = streamOn(file, plain ? 'C' : 'D', false, false);
        writer.plain = plain;
        writer.writeSpreadsAndItems(2, layout.list());
    }
    EXPECT_EQ(module.asked, 0);
    EXPECT_TRUE(module.replaced.empty());
    // A module that disposes of the handle it was given answers nothing.
    module.disposesHandle = true;
    FlatPartFile file;
    streamOn(file, 'C', false, false).writeSpreadsAndItems(2, layout.list());
    EXPECT_EQ(module.asked, 1);
    EXPECT_TRUE(module.replaced.empty());
}

// ---- what the reader does to each item it makes ----

// A plain shape of codes 5 to 9 comes back without runaround contour or path; a line whose
// geometry asks for it (flag byte 4 bit 0, word 6 not 0) has it applied again without the
// flag and with the prototype's word 16. Every item read has bits 6 to 8 of its cache word
// set and bit 6 of its first flag word clear.
TEST(ItemPartStream, ReadItemsDropWhatTheirKindKeepsNoneOfAndTakeTheirGeometryAgain) {
    struct Case {
        uint8_t kind, shape, contourType;
        uint32_t path;
        uint8_t geometryFlag;
        int16_t shapeWord;
        bool contourDropped, geometryApplied;
        const char* why;
    };
    const Case cases[] = {
        {kItemPlain, 5, 3, 0, 0, 0, true, false, "a contour on a plain rectangle"},
        {kItemPlain, 9, 1, 0x1234, 0, 0, true, false, "a path reference on a plain shape"},
        {kItemPlain, 7, 1, 0, 0, 0, false, false, "the item's own shape as runaround"},
        {kItemPlain, 10, 3, 0x1234, 0, 0, false, false, "shape code outside 5 to 9"},
        {kItemTextBox, 5, 3, 0x1234, 0, 0, false, false, "a text box keeps its contour"},
        {kItemPlain, 1, 0, 0, 1, 5, false, true, "a line asking for its geometry"},
        {kItemLine, 3, 0, 0, 3, 2, false, true, "a kind-5 curve asking for it"},
        {kItemTextBox, 2, 0, 0, 1, -1, false, true, "a text box on a line"},
        {kItemPlain, 1, 0, 0, 1, 0, false, false, "without the shape word"},
        {kItemPlain, 4, 0, 0, 2, 5, false, false, "without the flag bit"},
        {kItemPlain, 5, 0, 0, 1, 5, false, false, "a rectangle is no line"},
    };
    constexpr int16_t kPrototypeWord = 0x0ABC;
    for (const Case& c : cases)
        for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}}) {
            SCOPED_TRACE(::testing::Message() << c.why << ", " << letter);
            ItemObject& prototype = const_cast<ItemObject&>(c.kind == kItemPlain     ? prototypeItems().plain
                                                            : c.kind == kItemLine    ? static_cast<ItemObject&>(prototypeItems().kind5)
                                                                                     : prototypeItems().textBox);
            const ItemGeometry kept = prototype.geometry;
            std::memcpy(reinterpret_cast<uint8_t*>(prototype.geometry.words) + 16, &kPrototypeWord, 2);

            SpreadRecord spread(-1);
            ItemObject* item = make(c.kind, 1, c.shape);
            item->firstFlags = 0x0048;
            ContourSpec contour{};
            contour.type = c.contourType;
            contour.auxData[0] = c.path;
            contour.values[1] = 0x20000;
            setItemRunaroundContour(*item, contour);
            auto* geometry = reinterpret_cast<uint8_t*>(item->geometry.words);
            geometry[4] = c.geometryFlag;
            std::memcpy(geometry + 6, &c.shapeWord, 2);
            const int16_t ownWord = 0x0123;
            std::memcpy(geometry + 16, &ownWord, 2);
            spread.appendItem(item);
            FlatPartFile file;
            streamOn(file, letter, false, false).writeSpreadsAndItems(2, {&spread});
            ItemPartStream reader = streamOn(file, letter, false, false);
            auto read = reader.readSpreadsAndItems(2, 1);
            prototype.geometry = kept;

            const ItemObject& back = *read.at(0)->firstItem;
            EXPECT_EQ(back.thirdFlags & 0x01C0, 0x01C0);
            EXPECT_EQ(back.firstFlags & 0x0048, 0x0008) << "bit 6 of the first flag word cleared, the rest kept";
            const ContourSpec backContour = itemRunaroundContour(back);
            EXPECT_EQ(backContour.type, c.contourDropped ? 0 : c.contourType);
            EXPECT_EQ(backContour.auxData[0], 0u) << "no path handle of the writing run";
            EXPECT_EQ(backContour.values[1], 0x20000) << "the rest of the contour stays";
            const auto* backGeometry = reinterpret_cast<const uint8_t*>(back.geometry.words);
            int16_t word16;
            std::memcpy(&word16, backGeometry + 16, 2);
            EXPECT_EQ(backGeometry[4], c.geometryApplied ? (c.geometryFlag & ~1) : c.geometryFlag);
            EXPECT_EQ(word16, c.geometryApplied ? kPrototypeWord : ownWord);
            EXPECT_EQ(back.geometry.words[0], item->geometry.words[0]) << "the rest of the geometry stays";
        }
}

// A document whose change flags ask for whole points gets the corners of its rectangle-like
// and line shapes and every item's first geometry word rounded to the nearest point on
// reading; other shapes keep their corners, and a reader without the flag keeps them all.
TEST(ItemPartStream, ReadItemsSnapToWholePointsWhenTheDocumentAsks) {
    struct Value {
        Fixed stored, snapped;
    };
    const Value values[] = {{0x18000, 0x20000},       {0x17FFF, 0x10000},  {-0x8000, 0},
                            {-0x8001, -0x10000},      {0, 0},              {0x7FFF0000, 0x7FFF0000},
                            {0x7FFFC000, 0x7FFF0000}, {INT32_MIN, INT32_MIN}};
    for (uint8_t shape : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{5}, uint8_t{9}, uint8_t{12}})
        for (bool snap : {false, true})
            for (const Value& v : values) {
                SCOPED_TRACE(::testing::Message() << "shape " << int{shape} << " snap " << snap << " value "
                                                  << v.stored);
                SpreadRecord spread(-1);
                ItemObject* item = make(kItemPlain, 1, shape);
                for (int i = 0; i < 4; ++i) item->outline[i] = v.stored;
                item->geometry.words[0] = v.stored;
                spread.appendItem(item);
                FlatPartFile file;
                streamOn(file, 'D', false, false).writeSpreadsAndItems(2, {&spread});
                ItemPartStream reader = streamOn(file, 'D', false, false);
                reader.wholePointSnap = snap;
                auto read = reader.readSpreadsAndItems(2, 1);
                const ItemObject& back = *read.at(0)->firstItem;
                const bool cornersSnap = snap && shape != 0;
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(back.outline[i], cornersSnap ? v.snapped : v.stored) << "corner word " << i;
                EXPECT_EQ(back.geometry.words[0], snap ? v.snapped : v.stored) << "first geometry word";
            }
}
