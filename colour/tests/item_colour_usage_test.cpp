/*
 * Checks how the colours used by items are recorded and replaced, mostly by reading back a usage
 * table with one entry for each colour id. The fixture tests build items in memory, run a marking
 * or replacing call over them, and then look at the table or at the item fields. The colours come
 * from the items' own fields, from constraint entries kept in a tag, from a module answering on
 * the hook bus, or from the text formats of a story. The last test sends constraint entries
 * through a file first, so the same lookup runs on an opened document.
 */
#include "colour/item_colour_usage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "colour/ink_colours.h"
#include "colour/tests/item_colour_fixture.h"
#include "document/document_file_io.h"
#include "document/document_pages.h"
#include "document/tag_container.h"
#include "document/tests/layout_file_round_trip.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "fileformat/block_document_file.h"
#include "fileformat/format_handler.h"
#include "fileformat/tests/program_resources.h"
#include "items/group_item.h"
#include "items/item_kinds.h"
#include "items/item_reference.h"
#include "items/item_structure.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"

namespace {

TEST_F(ItemColourFixture, MarksTheColoursOfEveryItemButGroupsSpreadsAndId3) {
    // The non-zero ids differ from item to item, so a wrong entry in the table points to the item
    // it came from. Items 1 and 3 are of the same kind, which leaves the id as the reason for
    // skipping the second.
    make(kItemPlain, 1, 10, 11, 12);
    make(kItemSpread, 2, 13, 13, 13);
    make(kItemPlain, 3, 15, 15, 15);
    make(kItemGroup, 4, 14, 14, 14);
    ItemObject* box = make(kItemPictureBox, 5, 16, 0, 0);
    ASSERT_TRUE(setPictureColour(box, 17));
    make(kItemTextBox, 6, 18, 19, 0);
    Handle usage = newColourUsageTable();
    markColoursOfItemSet(&items, usage);
    const std::map<int16_t, uint16_t> want = {{10, 2}, {11, 2}, {12, 2}, {13, 0}, {14, 0}, {15, 0},
                                              {16, 2}, {17, 2}, {18, 2}, {19, 2}};
    for (auto [id, bits] : want) EXPECT_EQ(handleTableEntry(usage, id), bits) << "colour " << id;
    disposeHandleAt(usage);
}

TEST_F(ItemColourFixture, ReplacesAColourWhereverAnItemHoldsIt) {
    // The last three arguments are the background, the frame and the second frame. Between them, a
    // and b try each of the three once with the colour to replace and once without it.
    ItemObject* a = make(kItemPlain, 1, 7, 7, 9);
    ItemObject* b = make(kItemPictureBox, 2, 9, 8, 7);
    ASSERT_TRUE(setPictureColour(b, 7));
    ItemObject* skipped = make(kItemPlain, 3, 7, 7, 7);
    ItemObject* group = make(kItemGroup, 4, 7, 7, 7);
    // Taken before the call, because the geometry is compared below as a block of bytes and not
    // field by field.
    const ItemGeometry before = b->geometry;

    replaceColourInItemSet(&items, 7, 30);
    EXPECT_EQ(a->backgroundColour, 30);
    EXPECT_EQ(frameColourOf(a->geometry), 30);
    EXPECT_EQ(secondFrameColourOf(a->geometry), 9);
    EXPECT_EQ(b->backgroundColour, 9);
    EXPECT_EQ(frameColourOf(b->geometry), 8);
    EXPECT_EQ(secondFrameColourOf(b->geometry), 30);
    EXPECT_EQ(pictureColour(b), 30);
    for (ItemObject* untouched : {skipped, group}) {
        EXPECT_EQ(untouched->backgroundColour, 7);
        EXPECT_EQ(frameColourOf(untouched->geometry), 7);
    }
    // Only the two frame words of the geometry change.
    ItemGeometry expected = before;
    setFrameColours(&expected, 8, 30);
    EXPECT_EQ(memcmp(&b->geometry, &expected, sizeof expected), 0);

    const ItemGeometry aBefore = a->geometry;
    replaceColourInItemSet(&items, 99, 31);  // no item uses 99
    EXPECT_EQ(memcmp(&a->geometry, &aBefore, sizeof aBefore), 0);
    EXPECT_EQ(a->backgroundColour, 30);
}

// A module that lists colours 40 and 41 for every item it is asked about.
int32_t listTwoColours(void* block) {
    auto* request = static_cast<ItemColoursRequest*>(block);
    // The hook can carry other requests, which this handler leaves unanswered.
    if (request->request != kItemColoursRequest) return 0;
    EXPECT_EQ(request->hook, kHookColourUsedByModule);
    EXPECT_NE(ObjectFromRef(request->item), nullptr);
    Handle h = Handle::fromRef(request->colours);
    const int16_t ids[2] = {40, 41};
    // Two 16-bit ids fill 4 bytes, and no count is stored beside them. The handle is dereferenced
    // after the resize, since growing the block can move it.
    HandleSetSize(h, 4);
    memcpy(*h, ids, 4);
    return 0;
}

TEST_F(ItemColourFixture, AddOnItemColoursFromConstraintEntriesAndModules) {
    ItemObject* group = make(kItemGroup, 10, 0, 0, 0);
    auto* item = static_cast<Kind5Item*>(make(5, 11, 0, 0, 0));
    // The two flags and the parent link together make the item a member of a constrained group.
    group->constrained = 1;
    item->constrained = 1;
    item->parent = group;
    // 25 bytes: two whole entries, colours 21 and 22 at offset 6 of each.
    Handle entries = HandleNewClear(25);
    // Entries are 12 bytes long, so the ids land at bytes 6 and 18. Byte 24 would begin a third
    // entry, and the lookup must not read it as one: 25 / 12 gives 2.
    for (int i = 0; i < 2; ++i) {
        const int16_t id = static_cast<int16_t>(21 + i);
        memcpy(*entries + 12 * i + kConstraintColourOffset, &id, 2);
    }
    (*entries)[24] = 0x7F;
    item->tags().set(kConstraintColoursTag, 0, entries);

    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookColourUsedByModule, listTwoColours, 1, 100, &handle), 0);
    struct Case { const char* why; int16_t owner; bool modules; };
    const Case cases[] = {{"an owner module: the module's colours too", 0, true},
                          {"no owner: the constraint entries alone", -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // This kind of item keeps its owner module in half. With 0 the hook is asked and colours
        // 40 and 41 are marked; with -1 they stay at 0 although the handler is still registered.
        item->half = c.owner;
        Handle usage = newColourUsageTable();
        EXPECT_EQ(colourUsedByItem(usage, item), 0);
        EXPECT_EQ(handleTableEntry(usage, 21), kUsedByModuleItem);
        EXPECT_EQ(handleTableEntry(usage, 22), kUsedByModuleItem);
        EXPECT_EQ(handleTableEntry(usage, 40), c.modules ? kUsedByModuleItem : 0);
        EXPECT_EQ(handleTableEntry(usage, 41), c.modules ? kUsedByModuleItem : 0);
        disposeHandleAt(usage);
    }
    unregisterHookHandler(kHookColourUsedByModule, handle);
    stopHookBus();
    // The link was set directly, so it is cut directly as well, before the fixture is torn down.
    item->parent = nullptr;
}

TEST_F(ItemColourFixture, MarksTheColoursTheRunsOfATextBoxName) {
    ItemObject* box = make(kItemTextBox, 1, 0, 0, 0);
    Story* story = storyFor(box, u"Red text\rRuled");
    setCharacterColour(story, 0, 51);
    setParagraphRules(story, 0, 52, 53);
    Handle usage = newColourUsageTable();
    markColoursOfTextBoxFormats(box, usage);
    for (int16_t id : {51, 52, 53}) EXPECT_EQ(handleTableEntry(usage, id), kUsedByTextFormat) << id;
    disposeHandleAt(usage);

    // An empty story names nothing.
    ItemObject* empty = make(kItemTextBox, 2, 0, 0, 0);
    storyFor(empty, u"");
    usage = newColourUsageTable();
    markColoursOfTextBoxFormats(empty, usage);
    markColoursOfTextBoxFormats(make(kItemPlain, 4, 0, 0, 0), usage);  // no text box
    // Both calls write to one table, so a mark from either of them fails here. Id 0 is in the
    // range because the items hold 0 as their own colours, which this call must not count.
    for (int16_t id = 0; id < 64; ++id) EXPECT_EQ(handleTableEntry(usage, id), 0) << id;
    disposeHandleAt(usage);
}

}  // namespace

namespace {

// A constrained group's member keeps its 'ZZZY' entries (the code a file's chunks carry)
// through a save and an open, and the colour usage code finds them on the opened member.
TEST(ItemColourUsageFile, ConstraintEntriesOfAGroupMemberAreFoundAfterAFileRoundTrip) {
    // Declared first and so destroyed last: the two documents go while the resources are still
    // there.
    ScopedProgramResources resources;
    ScopedTestDocument wrote, read;
    giveSpreads(wrote.record(), {}, {1});
    SpreadRecord& spread = *spreadRecordAt(wrote.record(), 1);
    auto* group = static_cast<GroupItem*>(newItemOfKind(kItemGroup));
    group->itemId = 6;
    group->documentId = wrote.id();
    group->shapeCode = 5;
    group->constrained = 1;
    ItemObject* member = newItemOfKind(kItemPlain);
    member->itemId = 7;
    member->documentId = wrote.id();
    member->shapeCode = 5;
    member->constrained = 1;
    // Only the group is put on the spread. The member is reached through it, so the file has to
    // carry the member as part of the group.
    addMember(*group, member, false);
    spread.appendItem(group);
    // Two entries, colours 21 and INT16_MAX at offset 6 of each.
    Handle entries = HandleNewClear(2 * kConstraintColourEntrySize);
    for (int i = 0; i < 2; ++i) {
        // The largest id an int16_t can hold tests the far end of the usage table.
        const int16_t id = i == 0 ? int16_t{21} : int16_t{INT16_MAX};
        memcpy(*entries + kConstraintColourEntrySize * i + kConstraintColourOffset, &id, 2);
    }
    member->tags().set(fourCC("ZZZY"), 0, entries);

    copyLayoutThroughFile(wrote.record(), read.record());
    // The opened item is a new object in another document, so it is looked up by its item id.
    ItemObject* opened = itemById(read.id(), 7);
    ASSERT_NE(opened, nullptr);
    // Checked before the colours, so that a lost membership shows up here and not as two missing
    // marks.
    ASSERT_TRUE(isInConstrainedGroup(opened));
    Handle usage = newColourUsageTable();
    EXPECT_EQ(colourUsedByItem(usage, opened), 0);
    EXPECT_EQ(handleTableEntry(usage, 21), kUsedByModuleItem);
    EXPECT_EQ(handleTableEntry(usage, INT16_MAX), kUsedByModuleItem);
    disposeHandleAt(usage);
}

}  // namespace
