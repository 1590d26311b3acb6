// A layout filled with every item kind and what items, spreads, pages and the model keep
// beside their records, for tests that write and read layouts and compare them.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attributes/attribute.h"
#include "attributes/attribute_dispatcher.h"
#include "attributes/attribute_value.h"
#include "attributes/document_id_table.h"
#include "colour/colour_objects.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/document_font_tables.h"
#include "document/open/layout_font_parts.h"
#include "fonts/font_lists.h"
#include "geometry/shape_handle.h"
#include "fonts/font_tables.h"
#include "fonts/kerning_tables.h"
#include "document/tag_container.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/story_fixtures.h"
#include "items/document_items.h"
#include "items/group_item.h"
#include "items/item_accessors.h"
#include "items/item_geometry.h"
#include "items/item_kinds.h"
#include "items/item_list.h"
#include "items/item_module_hooks.h"
#include "items/item_teardown.h"
#include "items/picture_box_item.h"
#include "output/font_options.h"
#include "output/print_settings.h"
#include "items/text_box_item.h"
#include "output/print_settings.h"
#include "resources/colour_list_exchange.h"
#include "resources/resource_tables.h"
#include "text/stories/story.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "toolbox/memory.h"
#include "fileformat/document_file.h"

// A copy of a file image.
inline Handle copyOf(Handle h) {
    Handle c = HandleNew(HandleSize(h));
    std::memcpy(*c, *h, static_cast<size_t>(HandleSize(h)));
    return c;
}

// The part made anew with the bytes alone (and the zeros of its first block), as damage
// is made in tests.
inline void replacePart(DocumentFile& file, int32_t part, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(file.deletePart(part), noErr);
    ASSERT_EQ(file.createPart(part, file.blockSize() - 4, false), noErr);
    if (!bytes.empty()) {
        ASSERT_EQ(file.writeBytes(part, static_cast<int32_t>(bytes.size()), bytes.data(), 0), noErr);
    }
    ASSERT_EQ(file.closePart(part), noErr);
    ASSERT_EQ(file.flush(), noErr);
}

// Every byte of a part, read until it ends.
inline std::vector<uint8_t> partBytes(DocumentFile& file, int32_t part) {
    std::vector<uint8_t> out;
    if (file.openPart(part) != noErr) return out;
    uint8_t byte = 0;
    while (file.readBytes(part, 1, &byte) == noErr) out.push_back(byte);
    file.closePart(part);
    return out;
}

inline Handle bytesHandle(std::initializer_list<uint8_t> bytes) {
    Handle h = HandleNew(static_cast<int32_t>(bytes.size()));
    std::memcpy(*h, bytes.begin(), bytes.size());
    return h;
}

template <class T = ItemObject>
inline T* make(SpreadRecord& spread, uint8_t kind, int32_t id, uint8_t shape) {
    auto* item = static_cast<T*>(newItemOfKind(kind));
    item->itemId = id;
    item->documentId = spread.documentId;
    item->shapeCode = shape;
    item->rotation = id * 0x10000;
    item->backgroundColour = static_cast<int16_t>(id * 3);
    item->auxValues[0] = id * 11;
    for (int i = 0; i < 4; ++i) item->outline[i] = (id << 16) + i * 0x1234;
    spread.appendItem(item);
    return item;
}

inline TextAttributeTables* tablesOf(const DocumentRecord& layout) {
    return layout.model ? layout.model->textAttributeTables : nullptr;
}

// A story of two paragraphs and two fonts, of more than one text block, for the box.
inline StoryRef giveStory(TextAttributeTables& tables, ItemObject* box) {
    StoryRef ref = tables.createStory(false, kReasonBoxChain, box, nullptr);
    Story* story = storyOf(ref);
    appendStoryText(story, u"Sow in spring.\r");
    story->typingAttributes().fontNumber = 7;
    appendStoryText(story, std::u16string(700, u'x') + u"Harvest in autumn \u00e9t\u00e9.");
    giveParagraphStyles(tables, story);
    return ref;
}

inline AttributeKindBits kindBits(std::initializer_list<int32_t> bits) {
    AttributeKindBits out;
    for (int32_t b : bits) out.set(b);
    return out;
}

// Two handler sets linking text boxes: a record-field set joining the chain's first box
// (first side) and its last box (second side) whose first collection holds a background
// colour attribute, and a text-box-field set of the first two boxes (first side) and the
// last (second side) whose first collection holds a gutter attribute; one record-field id
// and one id-table id are freed again, so that free ids are more than one interval. The
// id table holds a record.
inline void linkBoxes(DocumentModel& model, ItemObject* box1, ItemObject* box2, ItemObject* box3) {
    AttributeDispatcher& records = *model.dispatcher1;
    AttributeMap colours;
    colours.addClone(DiagonalAttribute<3>(nullptr, new AttributeValueOf<3>(int16_t{2})));
    const int32_t map = records.attributeMaps.registerAttributeMap(colours);
    const uint32_t freed = records.buildHandlerSet(-1, -1, box2, 1, kindBits({3}), true);
    const uint32_t set = records.buildHandlerSet(map, -1, box1, 0x424F5401, kindBits({3}), true);
    records.attachToHandlerSet(set, box3, kindBits({3}), false);
    records.detachFromHandlerSet(freed, box2, true);
    AttributeDispatcher& text = *model.dispatcher2;
    AttributeMap gutters;
    gutters.addClone(DiagonalAttribute<21>(nullptr, new AttributeValueOf<21>(Fixed{0x8000})));
    const int32_t gutterMap = text.attributeMaps.registerAttributeMap(gutters);
    const uint32_t textSet = text.buildHandlerSet(gutterMap, -1, box1, 7, kindBits({0, 4}), true);
    text.attachToHandlerSet(textSet, box2, kindBits({4}), true);
    text.attachToHandlerSet(textSet, box3, kindBits({0}), false);
    DocumentIdTable& ids = model.documentIdTable();
    ids.allocateId();
    ids.records[ids.allocateId()] = {1, 2, 0x30000, 4};
    ids.releaseId(0);
}

// A shape of one contour of `points` points whose numbers differ from those of another
// seed, and whose bytes differ in the other byte order.
inline ShapeHandle seededShape(int16_t points, int32_t seed) {
    ShapeHandle shape = newOneContourShape(points);
    for (int16_t k = 0; k < points; ++k)
        setShapeVertexPoint(shape, 0, k, 0x10203 * (k + 1) + seed, -0x30201 * (k + 1) - seed);
    return shape;
}

// Gives the item a runaround contour (type 3) naming a path of its own (seededShape).
inline void giveRunaroundPath(ItemObject& item, int16_t points, int32_t seed) {
    ContourSpec contour = itemRunaroundContour(item);
    contour.type = 3;
    item.ownedRunaroundPath = seededShape(points, seed);
    contour.auxData[0] = item.ownedRunaroundPath.ref();
    setItemRunaroundContour(item, contour);
}

// A layout of one master spread and two document spreads holding every item kind: plain
// items of a rectangle, a line shape and an outline handle; a line with a data chunk; a
// picture box with settings in every field; a group holding a nested group; and a chain
// of three text boxes across the document spreads, showing a story.
// A character kerning table of one style and pairs {first, second, value}.
inline Handle characterKerningTable(std::initializer_list<CharacterKernPair> pairs) {
    const int16_t head[3] = {0, 0, static_cast<int16_t>(pairs.size())};
    Handle h = HandleNew(static_cast<int32_t>(sizeof head + pairs.size() * sizeof(CharacterKernPair)));
    std::memcpy(*h, head, sizeof head);
    std::memcpy(*h + sizeof head, pairs.begin(), pairs.size() * sizeof(CharacterKernPair));
    return h;
}

// Font tables with every field at work: two names, two kerning fonts (the first with a
// kerning entry), a kerning entry with a table and one without, the first and last style
// slots with tables and full-scale words, and a frame run naming two frame copies, the
// second without its copy; the name index as a read builds it.
inline void fillFontTables(DocumentRecord& layout) {
    releaseDocumentFontTables(layout);
    DocumentFontTables& t = layout.fontTables;
    t.fontSlotTable = newFontNameList();
    bool inserted = false;
    insertFontName(t.fontSlotTable, "Nimbus Roman", &inserted);
    insertFontName(t.fontSlotTable, "DejaVu Sans", &inserted);
    const KerningFontEntry fonts[2] = {{{1, -2, 3, INT32_MAX, 1, INT32_MIN}}, {{7, 0, 0, 0, 0, -1}}};
    t.kernFontList = HandleNew(sizeof fonts);
    std::memcpy(*t.kernFontList, fonts, sizeof fonts);
    const KernHandleEntry kerning[2] = {
        {0x0001, characterKerningTable({{'A', 'V', -50}, {'T', 'o', INT16_MIN}}), INT32_MAX}, {0, nullptr, -7}};
    t.kernHandleList = HandleNew(sizeof kerning);
    std::memcpy(*t.kernHandleList, kerning, sizeof kerning);
    t.fontStyleTables = HandleNewClear(kFontStyleTableCount * sizeof(FontStyleSlotEntry));
    auto* slots = HandleAs<FontStyleSlotEntry>(t.fontStyleTables);
    slots[0] = {0x03, {1, 2, 3}, bytesHandle({'s', 't', 'y', 0}), -1, INT32_MAX};
    slots[kFontStyleTableCount - 1] = {0x80, {}, bytesHandle({9}), INT32_MIN, 5};
    const int16_t runs[4] = {2, 2, 10, 11};
    t.frameIndex = HandleNew(sizeof runs);
    std::memcpy(*t.frameIndex, runs, sizeof runs);
    const FrameHandleEntry frames[2] = {{0x20A, bytesHandle({'f', 'r', 'm'}), 0}, {0x20B, nullptr, 7}};
    t.frameHandles = HandleNew(sizeof frames);
    std::memcpy(*t.frameHandles, frames, sizeof frames);
    buildFontNumberMap(t);
    layout.slotFlags |= kSlotFontTables;
}

inline void fillLayout(DocumentRecord& layout) {
    giveSpreads(layout, {1}, {1, 2});
    layout.name.assign("Seed catalogue");
    layout.settings.layoutFlags = kFacingPagesFlag;
    layout.settings.fileTypeCode = static_cast<int32_t>(fourCC("VDOC"));
    layout.settings.reserved[17] = 0x5C;
    // The stored settings record: every stored bit of the flag words, the groups at their
    // edges, and the settings kept beside the block at full scale.
    DocumentSettingsBlock& block = layout.settingsBlock;
    block.flagsA = 0xFFDF, block.flagsB = 0x1F, block.flagsC = 0x3FFF, block.settingD = 0xFFFF;
    block.flagsE = 0x07, block.flagsI = 0x1F, block.flagsL = 0xFF;
    block.groupF[0] = 1, block.groupF[53] = 0xFF, block.groupG[127] = 0x80, block.groupH[43] = 7;
    block.groupJ[15] = 9, block.groupN[31] = 0xAA, block.groupO[27] = 0x55;
    block.settingM = INT32_MIN, block.settingK = INT16_MAX;
    layout.settingsModeBits = 3;
    layout.textSettings = {0x3333, true, 12 * kFixedOne, true, INT16_MIN, -72 * kFixedOne, 0xDEADBEEF, true};
    layout.defaultTabInterval = 18 * kFixedOne;
    layout.rulerOrigins.zeroV = -0x00012345, layout.rulerOrigins.zeroH = 72 * kFixedOne;
    layout.rulerOrigins.spreadOriginV = INT32_MAX, layout.rulerOrigins.spreadOriginH = INT32_MIN;
    layout.rulerOrigins.flags = kRulersMeasureSpreads;
    layout.pageInsertion.mode = 3;
    layout.pageInsertion.masterPageToInsert = 2;
    layout.pageInsertion.sectionStarts = {1, 3, INT32_MAX};
    layout.pageInsertion.automaticTextBoxes = {INT32_MIN, 5};
    layout.documentItemSet()->setStoredValue(INT32_MAX);
    layout.layoutView->viewFlags = 0xF6FF;
    layout.layoutView->setViewScale(0x18000);
    // Both forms of the print settings with a field of each changed from the defaults,
    // which the byte order of the file must not disturb.
    HandleAs<EpsSettings>(layout.printSettings)->options.option22 = 1;
    HandleAs<EpsSettings>(layout.printSettings)->settings.customPaperLength = 0x12345678;
    HandleAs<PrintSettings>(layout.outputSettings)->resolution = 2400;
    HandleAs<PrintSettings>(layout.outputSettings)->firstScreens[2].angle = -0x00012345;
    // The document's own tags: its font download options, every flag away from what a
    // new document is given, and a coded block beside them.
    FontOptions printFonts(kPrintKindCode), epsFonts(kEpsKindCode);
    printFonts.includeAll = 0, printFonts.secondFlag = 1, epsFonts.includeAll = 0;
    printFonts.storeToDocument(&layout);
    epsFonts.storeToDocument(&layout);
    layout.tagList.set(fourCC("DOCH"), 4, bytesHandle({0, 0, 0, 1, 0xFF}));
    SpreadRecord& master = *spreadRecordAt(layout, 1);
    SpreadRecord& front = *spreadRecordAt(layout, 2);
    SpreadRecord& inside = *spreadRecordAt(layout, 3);
    master.spreadFlags = 0x0101;
    spreadPageEntry(master, 0)->chunks = bytesHandle({5, 5, 5});
    spreadPageEntry(inside, 1)->numberingCode = 2;
    master.text = bytesHandle({4, 'P', 'a', 'g', 'e'});
    // The text tables' font handles: name pairs (a count, then a 4-byte head and two
    // texts each) and three-name records (three words, then a 14-byte head and three texts).
    if (TextAttributeTables* tables = layout.model ? layout.model->textAttributeTables : nullptr) {
        tables->setFhdlHandle1(bytesHandle({1, 0, 7, 0, 0, 0, 'A', 'r', 0, 'B', 0}));
        tables->setFhdlHandle2(bytesHandle({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 5, 0, 1, 0, 0, 0, 2, 0, 0, 0,
                                            3, 0, 0, 0, 'x', 0, 'y', 'z', 0, 0}));
    }

    // What items and spreads keep beside their records: a plain item's tags, module data
    // and data object; a kind-5 line's content and runaround path; a picture box's path
    // and data object; a text box's text value and extra object; a spread's extra data
    // and 32-bit value at full scale.
    ItemObject* plain = make(master, kItemPlain, 1, 5);
    plain->masterItemNumber = INT16_MAX;
    plain->tags().set(fourCC("Vnam"), 0, bytesHandle({'S', 'e', 'e', 'd'}));
    plain->tags().set(fourCC("Vnam"), 3, bytesHandle({0}));
    plain->moduleData[fourCC("VJBK")] = {1, 2, 3, 4, 5};
    plain->moduleData[fourCC("JFR2")] = {};
    itemDataObject(plain)->data = {0xFF, 0, 0x80};
    master.spreadData = bytesHandle({'e', 'x', 't', 'r', 'a'});
    layout.pageTags[2].set(kPageLabelTag, 0, bytesHandle({'i', 'i', 0}));
    layout.pageTags[-1].set(fourCC("Vxyz"), 7, bytesHandle({1, 2}));
    fillFontTables(layout);
    HandleDispose(layout.auxHandle);
    layout.auxHandle = bytesHandle({'x', 't', 'r', 0, 0xFF});
    // The layout's own module data: a block, one at the largest index, an empty one.
    layout.tagList.set(fourCC("VJBK"), 0, bytesHandle({0x12, 0x34, 0x56, 0x78}));
    layout.tagList.set(fourCC("JFR2"), INT16_MAX, bytesHandle({9}));
    layout.tagList.set(fourCC("Vmod"), -1, HandleNew(0));
    master.spreadValue2 = INT32_MAX;
    front.spreadValue2 = INT32_MIN;
    ItemObject* line = make(front, kItemLine, 2, 1);
    line->contentRefs[2] = bytesHandle({'c', 'h', 'k'});
    line->contentRefs[0] = bytesHandle({'k', '5', 0, 0xFF});
    static_cast<Kind5Item*>(line)->byteB = 1;
    giveRunaroundPath(*line, 3, 0x100);
    ItemObject* shaped = make(front, kItemPlain, 3, 10);
    shaped->outline[0] = static_cast<int32_t>(seededShape(5, 0x400).ref());
    auto* picture = make<PictureBoxItem>(front, kItemPictureBox, 4, 5);
    picture->pictureFlags = 0x0102;
    picture->pictureRect = {10, 20, 300, 400};
    picture->pictureValue = 7;
    picture->pictureFixed1 = 0x2D8000;
    picture->pictureFixed2 = -0x10000;
    picture->pictureState[3] = 9;
    giveRunaroundPath(*picture, 4, 0x200);
    itemDataObject(picture)->data = std::vector<uint8_t>(300, 0xA5);
    auto* box1 = make<TextBoxItem>(front, kItemTextBox, 5, 5);
    box1->gutterWidth = 0x30000;
    box1->resetMarker = INT32_MIN;
    box1->auxHandle = bytesHandle({'b', 'o', 'x'});
    giveRunaroundPath(*box1, 1, 0x300);

    auto* group = static_cast<GroupItem*>(newItemOfKind(kItemGroup));
    group->itemId = 6;
    group->shapeCode = 5;
    auto* inner = static_cast<GroupItem*>(newItemOfKind(kItemGroup));
    inner->itemId = 7;
    inner->shapeCode = 5;
    auto* box2 = static_cast<TextBoxItem*>(newItemOfKind(kItemTextBox));
    box2->itemId = 8;
    box2->documentId = layout.documentId;
    box2->shapeCode = 5;
    addMember(*inner, box2, false);
    addMember(*group, inner, false);
    inside.appendItem(group);
    auto* box3 = make<TextBoxItem>(inside, kItemTextBox, 9, 5);
    box1->nextBox = box2;
    box2->previousBox = box1;
    box2->nextBox = box3;
    box3->previousBox = box2;
    // Every box of the chain shows its story, as the editor links them; the tables keep
    // data of their own.
    if (TextAttributeTables* tables = tablesOf(layout)) {
        const StoryRef story = giveStory(*tables, box1);
        tables->linkItem(box2, story);
        tables->linkItem(box3, story);
        tables->setStoredData(bytesHandle({'t', 'x', 't', 1}));
    }
    if (layout.model) linkBoxes(*layout.model, box1, box2, box3);
    // The line-list fields the boxes store, each box's own.
    struct ListFields {
        TextBoxItem* box;
        int32_t textStart;
        int16_t state;
        uint8_t movedBack, flag;
        int16_t composerValue;
    };
    for (const ListFields& f : {ListFields{box1, 0, kLineListComposed, 0, 1, -2},
                                ListFields{box2, 3, kLineListMoved, 255, 0, INT16_MAX},
                                ListFields{box3, INT32_MAX, kLineListFirstOfChain, 1, 1, INT16_MIN}}) {
        f.box->lines.settingWord = f.textStart;
        f.box->lines.state = f.state;
        f.box->lines.linesMovedBack = f.movedBack;
        f.box->lines.flag = f.flag;
        f.box->lines.composerValue = f.composerValue;
    }
    // The first and last boxes of the chain are linked as an item list.
    EXPECT_EQ(linkItems(box1, box3, 0x4C4B5400, 0x2A), 0);
    if (ResourceTables* resources = layout.model ? layout.model->resourceTables : nullptr) {
        ASSERT_TRUE(addBuiltInColours(resources->colours));
        OrdinaryColour moss;
        moss.setName("Moss");
        int32_t id = 0;
        EXPECT_EQ(resources->colours.addColourDefinition(moss, 30, &id), kResourceDone);
    }
}

