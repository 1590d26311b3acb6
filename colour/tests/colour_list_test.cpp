/*
 * Exercises the colour list from an empty store up to reading a stored list back. Most tests build
 * their own list, change it through the list functions or by loading a record, editing the copy
 * and storing it, and then compare query results. Where links matter they also run
 * checkColourList, which returns 0 for a sound list. A refused call leaves an error code that is
 * compared directly after it, before another call can replace it. Later tests damage a sample list
 * on purpose, send it through a document file in both byte orders, and watch the hook that swaps
 * group data.
 */
#include "colour/colour_list.h"

#include <cstring>
#include <memory>
#include <vector>

#include "colour/colour_list_records.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_value_text.h"
#include "colour/standard_colours.h"
#include "colour/tests/colour_list_support.h"
#include "colour/tests/colour_test_support.h"
#include "fileformat/block_document_file.h"
#include "modules/hook_bus.h"

namespace {

class ColourListTest : public ColourTest {};

// Reads the first value as text and lets its model turn that text into numbers, so the model must
// be known before either model call. The component count also comes from the model. A colour
// without a first value gives an empty vector and model 0, which is what the standard colours 2 to
// 4 are expected to give.
std::vector<uint16_t> componentsOf(Handle store, int16_t id, uint32_t* model) {
    char value[kColourValueTextBytes] = {};
    *model = 0;
    if (!getColourListValue(store, id, kValueFirst, model, value)) return {};
    uint16_t c[kMaxColourComponents] = {};
    callColourModel302(*model, value, c);
    return std::vector<uint16_t>(c, c + callColourModel(*model));
}

// The id must be in the list, because the result of the lookup goes to loadColourRecord untested.
// The name is not in the colour record itself but in a text record that nameRecord points to.
std::string nameOf(Handle store, int16_t id) {
    ColourRecord c;
    char name[kColourListTextBytes] = {};
    loadColourRecord(store, findColourRecord(store, id, nullptr), c);
    readListText(store, c.nameRecord, name);
    return name;
}

TEST_F(ColourListTest, ANewListIsEmptyUntilTheStandardColoursAreMade) {
    ListOwner list;
    ASSERT_TRUE(list.store);
    ColourListHeader h;
    ASSERT_TRUE(loadListHeader(list, h));
    // The unary plus hands the macro a promoted copy of the field instead of the field itself,
    // here and in the comparisons below.
    EXPECT_EQ(+h.colourCount, 0);
    EXPECT_EQ(+h.bucketCount, 32);
    EXPECT_EQ(+h.word24, 1u);
    EXPECT_EQ(readRecord<BlockStoreHeader>(*list.store, false).formatVersion, 400u);
    EXPECT_EQ(BlockStoreRecordSize(list, kColourListHeaderId), 128);
    // An empty list is well formed but does not pass the check: it passes only once the process
    // colours exist. Tests that expect 0 from the check therefore make the standard colours first
    // or start from the sample list.
    EXPECT_EQ(checkColourList(list, 0), kListNoProcessColour) << "no process colours yet";
    EXPECT_EQ(findColourRecord(list, 37, nullptr), 0);

    ASSERT_EQ(makeStandardColours(list), 1);
    EXPECT_EQ(checkColourList(list, 0), 0u);
    struct Want {
        int16_t id;
        const char* name;
        uint32_t model;
        std::vector<uint16_t> components;
        uint32_t flags;
    };
    // Model 0 with no components stands for a colour that has a name but no first value, as with
    // Red, Green and Blue. Black, Cyan, Magenta and Yellow are CMYK values with one full component
    // each, and only these four carry flags 0x106.
    const Want wants[] = {
        {0, "White", kRgbModel, {0xFFFF, 0xFFFF, 0xFFFF}, 0x504}, {1, "Black", kCmykModel, {0, 0, 0, 0xFFFF}, 0x106},
        {2, "Red", 0, {}, 0x100},        {3, "Green", 0, {}, 0x100},        {4, "Blue", 0, {}, 0x100},
        {5, "Cyan", kCmykModel, {0xFFFF, 0, 0, 0}, 0x106},              {6, "Magenta", kCmykModel, {0, 0xFFFF, 0, 0}, 0x106},
        {7, "Yellow", kCmykModel, {0, 0, 0xFFFF, 0}, 0x106},            {8, "Registration", kRgbModel, {0, 0, 0}, 0x10A},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.id);
        uint32_t model = 0;
        EXPECT_EQ(componentsOf(list, w.id, &model), w.components);
        EXPECT_EQ(model, w.model);
        EXPECT_EQ(nameOf(list, w.id), w.name);
        ColourRecord c;
        loadColourRecord(list, findColourRecord(list, w.id, nullptr), c);
        EXPECT_EQ(+c.flags, w.flags);
        EXPECT_EQ(+c.kind, kColourKindModel);
        EXPECT_EQ(+c.marks, 0x80u);
        int32_t six[6];
        ASSERT_EQ(getColourSixValues(list, w.id, six), 1);
        // The four process colours have their own id in the fourth value and the other standard
        // colours have 1 there. Cyan, id 5, gives 5, while White, id 0, and Registration, id 8,
        // give 1.
        const bool process = w.id == 1 || (w.id >= 5 && w.id <= 7);
        EXPECT_EQ(six[2], -1);
        EXPECT_EQ(six[3], process ? w.id : 1);
        EXPECT_EQ(+c.settings.first, -1);
    }
    // The refusal comes from the missing deletable mark: every standard colour was just seen with
    // marks 0x80 alone. Taking the error also resets it, which the second take shows.
    EXPECT_EQ(deleteColour(list, 5), 0);
    EXPECT_EQ(takeColourError(), kColourErrorNotDeletable) << "standard colours stay";
    EXPECT_EQ(takeColourError(), 0) << "taken once";
}

// Name order is a chain through the records, apart from the id buckets, and each rename has to
// relink it. The expected id lists below trace that chain after every change.
TEST_F(ColourListTest, NamesKeepTheirOrderAndEqualNamesFollowEachOther) {
    ListOwner list;
    addTestColour(list, 20, "beta");
    addTestColour(list, 21, "Alpha");
    addTestColour(list, 23, "gamma");
    // New records are named "" until renamed: equal names, in the order they came.
    newColourRecord(list, 24);
    newColourRecord(list, 22);
    // The two records named "" come first with 24 before 22, as they were made, then Alpha, beta
    // and gamma. With case-sensitive comparison the result would happen to be the same here; the
    // refused "ALPHA" on the next line is what shows that case is ignored.
    EXPECT_EQ(nameOrder(list), (std::vector<int16_t>{24, 22, 21, 20, 23})) << "letters compare without case";
    EXPECT_EQ(renameColourRecord(list, 22, 0, "ALPHA"), 0) << "names are one colour's in any case";
    EXPECT_EQ(renameColourRecord(list, 22, 0, "alpha two"), 1);
    EXPECT_EQ(renameColourRecord(list, 24, 0, "delta"), 1);
    // The order is now Alpha, alpha two, beta, delta, gamma. Both renamed colours left the front
    // of the chain for the place of their new name.
    EXPECT_EQ(nameOrder(list), (std::vector<int16_t>{21, 22, 20, 24, 23}));
    EXPECT_EQ(findColourIdByName(list, "ALPHA", 0), 21);
    EXPECT_EQ(findColourIdByName(list, "Alpha", kListNameExactCase), 21);
    // Colour 21 is stored as "Alpha", so an exact search for "ALPHA" finds nothing although the
    // same search without the flag found it above.
    EXPECT_EQ(findColourIdByName(list, "ALPHA", kListNameExactCase), kNoColour);
    EXPECT_EQ(findColourIdByName(list, "aardvark", 0), kNoColour) << "stops at the first greater name";
    // Colour 24 has no deletable mark yet, so this call must leave it in place. The lines that
    // follow still find its record, set the mark and only then delete it.
    deleteColour(list, 24);
    uint16_t at24 = findColourRecord(list, 24, nullptr);
    ColourRecord mark;
    loadColourRecord(list, at24, mark);
    // Assignment replaces every mark with the deletable one. Colour 23 further down gets the mark
    // by OR and keeps whatever else was set.
    mark.marks = kColourMarkDeletable;
    storeColourRecord(list, at24, mark);
    EXPECT_EQ(deleteColour(list, 24), 1);
    EXPECT_EQ(nameOrder(list), (std::vector<int16_t>{21, 22, 20, 23}));

    // Renames: to its own name, to another's, to a new place in the order.
    EXPECT_EQ(renameColourRecord(list, 20, 0, "beta"), 1);
    EXPECT_EQ(renameColourRecord(list, 20, 0, "GAMMA"), 0) << "another colour has it";
    EXPECT_EQ(renameColourRecord(list, 20, 0, "zeta"), 1);
    EXPECT_EQ(nameOrder(list), (std::vector<int16_t>{21, 22, 23, 20}));
    // An unknown id and a null name both return 0, and only the error code tells them apart.
    EXPECT_EQ(renameColourRecord(list, 99, 0, "x"), 0);
    EXPECT_EQ(peekColourError(), kColourErrorNoColour);
    EXPECT_EQ(renameColourRecord(list, 20, 0, nullptr), 0);
    EXPECT_EQ(peekColourError(), kColourErrorNoName);

    // A colour marked for deletion is not found by name.
    ColourRecord c;
    uint16_t at = findColourRecord(list, 23, nullptr);
    loadColourRecord(list, at, c);
    c.marks |= kColourMarkDeletable;
    storeColourRecord(list, at, c);
    // The record is still in the list and in the name chain at this point. The mark alone hides it
    // from the search by name, before deleteColour removes it.
    EXPECT_EQ(findColourIdByName(list, "gamma", 0), kNoColour);
    EXPECT_EQ(deleteColour(list, 23), 1);
    EXPECT_EQ(nameOrder(list), (std::vector<int16_t>{21, 22, 20}));
    EXPECT_FALSE(colourRecordExists(list, 23));
    ColourListHeader h;
    loadListHeader(list, h);
    // Five colours were made and two deleted, 24 and 23, so the header count has to be 3.
    EXPECT_EQ(+h.colourCount, 3);
}

TEST_F(ColourListTest, IdsLieInBucketsNewestFirst) {
    ListOwner list;
    // The search for a free id starts at 9 even in an empty list, which keeps 0 to 8 for the
    // standard colours.
    EXPECT_EQ(firstFreeColourId(list), 9);
    // The three colours share the name "x" and the results are not looked at here. The next free
    // id of 12 shows that ids 9, 10 and 11 were all taken.
    for (int16_t id : {9, 10, 11}) addTestColour(list, id, "x");
    EXPECT_EQ(firstFreeColourId(list), 12);
    // With 32 buckets, ids 5 and 37 both fall in bucket 5. The later record becomes the head and
    // points on to the earlier one, so a search for 5 has to pass 37 first.
    uint16_t five = addTestColour(list, 5, "five");
    uint16_t late = addTestColour(list, 37, "thirty-seven");
    EXPECT_EQ(bucketHead(list, 5), late) << "37 mod 32";
    ColourRecord c;
    loadColourRecord(list, late, c);
    EXPECT_EQ(+c.nextInBucket, five);
    EXPECT_EQ(findColourRecord(list, 5, nullptr), five);
    int32_t offset = -1;
    EXPECT_EQ(findColourRecord(list, 37, &offset), late);
    EXPECT_EQ(offset, BlockStoreLocate(list, late, kColourRecordKind));
    // A failed lookup also overwrites the offset with 0, so the offset of the previous hit does
    // not survive in the caller's variable.
    EXPECT_EQ(findColourRecord(list, -4, &offset), 0);
    EXPECT_EQ(offset, 0);
    // Because 69 mod 32 is 5, the search passes the records of 37 and 5 and reaches the end of the
    // chain without a match.
    EXPECT_EQ(findColourRecord(list, 69, nullptr), 0) << "bucket 5, not there";
}

TEST_F(ColourListTest, WalksFilterByTheirMarks) {
    ListOwner list;
    // The names run in the same order as the ids, so a walk meets 20, 21, 22, 23. After the edit
    // below, 20 is deletable, 21 hidden, 22 an ink, and 23 has none of these marks.
    addTestColour(list, 20, "a", 0);
    addTestColour(list, 21, "b", kColourFlagHidden);
    addTestColour(list, 22, "c", kColourFlagInk);
    addTestColour(list, 23, "d", 0);
    uint16_t at = findColourRecord(list, 20, nullptr);
    ColourRecord c;
    loadColourRecord(list, at, c);
    c.marks = kColourMarkDeletable;
    storeColourRecord(list, at, c);
    struct Case {
        uint32_t flags;
        int forward;
        int16_t from;
        int16_t want;
    };
    // A start of kNoColour means the first colour going forward or the last going back. Each allow
    // flag lets one sort of marked colour through, and kWalkOnly also drops the unmarked ones:
    // going back with kWalkOnly and kWalkAllowInk passes over 23 and stops at 22. With flags 0
    // going forward, 20, 21 and 22 are skipped and 23 is the answer.
    const Case cases[] = {
        {0, 1, kNoColour, 23},                       // every mark skipped
        {kWalkAny, 1, kNoColour, 20},                // the first whatever its marks
        {kWalkAllowDeletable, 1, kNoColour, 20},
        {kWalkAllowInk, 1, kNoColour, 22},
        {kWalkOnly | kWalkAllowHidden, 1, kNoColour, 21},
        {kWalkOnly | kWalkAllowInk, 0, kNoColour, 22},
        {0, 0, kNoColour, 23},
        {0, 1, 23, kNoColour},                       // the end, without an error
        {kWalkAny, 0, 21, 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.flags << " " << k.forward << " " << k.from);
        EXPECT_EQ(neighbourColourId(list, k.flags, k.forward, k.from), k.want);
        EXPECT_EQ(peekColourError(), 0);
    }
    // Running off the end gives kNoColour without an error, but a start id that is not in the list
    // gives the same result with one. A caller has to look at the error to tell them apart.
    EXPECT_EQ(neighbourColourId(list, 0, 1, 99), kNoColour);
    EXPECT_EQ(peekColourError(), kColourErrorNoColour);
}

TEST_F(ColourListTest, RecordPropertiesFollowTheFlagWords) {
    struct Case {
        uint32_t flags, marks;
        int16_t id;
        uint32_t property;
        bool want;
    };
    // The answer depends only on the two words, the id and the property number. Property 1 holds
    // for flags 0 and id 9, but not for id 0 or once bit 0x2 or 0x8 is set. Property 106 needs
    // more than bit 0x2, since 0x42 gives true and 0x2 false, and 108 is read from the marks. A
    // property number that is not known, 999, is false even with every bit set.
    const Case cases[] = {
        {0, 0, 9, 1, true},           {0x2, 0, 9, 1, false},       {0x2, 0, 9, 2, true},
        {0, 0, 0, 1, false},          {0x2, 0, 0, 2, false},       {0x8, 0, 9, 1, false},
        {0x40, 0, 9, 2, false},       {0x100, 0, 9, 3, true},      {0x80, 0, 9, 4, true},
        {0x200, 0, 9, 5, true},       {0x1, 0, 9, 6, true},        {0x4, 0, 9, 100, false},
        {0x8, 0, 9, 101, false},      {0, 0, 9, 101, true},        {0x8, 0, 9, 102, false},
        {0, 0, 0, 103, false},        {0x8, 0, 9, 104, true},      {0x10, 0, 9, 105, true},
        {0x42, 0, 9, 106, true},      {0x2, 0, 9, 106, false},     {0x40, 0, 9, 107, true},
        {0, 0x4, 9, 108, true},       {0x20, 0, 9, 109, true},     {0x40, 0, 0, 110, true},
        {0, 0, 0, 110, false},        {0xFFFFFFFF, 0xFFFFFFFF, 9, 999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " id " << c.id << " property " << std::dec << c.property);
        EXPECT_EQ(recordPropertyOf(c.flags, c.marks, c.id, c.property), c.want);
    }
    ListOwner list;
    // The form that takes a list has to find the record first. For a missing colour it returns 0,
    // the same as a property that does not hold, and sets an error.
    EXPECT_EQ(colourRecordProperty(list, 9, 1), 0);
    EXPECT_EQ(peekColourError(), kColourErrorNoColour);
}

TEST_F(ColourListTest, ValuesOfEachKind) {
    ListOwner list;
    addTestColour(list, 20, "v", 0, {1, 2, 3});
    uint32_t model = 0;
    char value[kColourValueTextBytes];
    // Only the first value exists here, so the automatic kind answers with it. The explicit
    // request for a second value below returns 0 and does not fall back to the first.
    EXPECT_EQ(getColourListValue(list, 20, kValueAutomatic, &model, value), 1);
    EXPECT_EQ(model, kRgbModel);
    EXPECT_STREQ(value, colourValue(kRgbModel, {1, 2, 3}).c_str());
    EXPECT_EQ(getColourListValue(list, 20, kValueSecond, &model, value), 0) << "no second value";
    EXPECT_EQ(setColourListValue(list, 20, kValueSecond, kCmykModel, colourValue(kCmykModel, {9, 8, 7, 6}).c_str()), 1);
    EXPECT_EQ(getColourListValue(list, 20, kValueSecond, &model, value), 1);
    EXPECT_EQ(model, kCmykModel);
    // The reference value is bound to a model: RGB is refused with an error of its own, and the
    // Lab value below is taken.
    EXPECT_EQ(setColourListValue(list, 20, kValueReference, kRgbModel, value), 0);
    EXPECT_EQ(peekColourError(), kColourErrorBadReference);
    std::string lab = colourValue(kLabModel, {40000, 30000, 20000});
    EXPECT_EQ(setColourListValue(list, 20, kValueReference, kLabModel, lab.c_str()), 1);
    EXPECT_EQ(getColourListValue(list, 20, kValueReference, &model, value), 1);
    EXPECT_EQ(model, kLabModel);
    EXPECT_STREQ(value, lab.c_str());
    // Clearing the first value removes its text record.
    ColourRecord c;
    // The text record's number has to be saved before the value is cleared, because it is then
    // used to ask the store whether that record is gone. Record kind 0 is the answer for a record
    // that does not exist.
    loadColourRecord(list, findColourRecord(list, 20, nullptr), c);
    const uint16_t text = c.firstValue;
    EXPECT_EQ(setColourListValue(list, 20, kValueFirst, 0, nullptr), 1);
    EXPECT_EQ(BlockStoreRecordKind(list, text), 0);
    // A multi-ink colour answers its reference value for any kind and takes no model.
    setColourRecordKind(list, 20, kColourKindMultiInk);
    // The Lab reference set earlier survives the change of kind. Asking for the first value now
    // returns that reference, even though the first value itself was cleared.
    EXPECT_EQ(getColourListValue(list, 20, kValueFirst, &model, value), 1);
    EXPECT_EQ(model, kLabModel);
    EXPECT_EQ(setColourListValue(list, 20, kValueFirst, kRgbModel, value), 0);
    EXPECT_EQ(peekColourError(), kColourErrorMultiInk);
    int32_t pure[6];
    EXPECT_EQ(colourPureInk(list, 20, pure), 0);
    // For a colour that is no pure ink the call returns 0 and still fills the output, with -1 as
    // the ink index.
    EXPECT_EQ(pure[1], -1);
}

// Every member entry's links agree with the colours' lists: the check of the block says so.
TEST_F(ColourListTest, MembershipsStayLinkedThroughMemberChangesAndDeletes) {
    ListOwner list;
    makeStandardColours(list);
    addTestColour(list, 20, "a");
    addTestColour(list, 21, "b");
    // The last argument is the number of member entries the group starts with: two empty ones
    // here, none in the second group.
    uint16_t g1 = newGroupRecord(list, fourCC("TEST"), fourCC("ONE "), 2);
    uint16_t g2 = newGroupRecord(list, fourCC("TEST"), fourCC("TWO "), 0);
    EXPECT_EQ(newGroupRecord(list, 0, 0, 1), 0);
    EXPECT_EQ(peekColourError(), kColourErrorNoGroupCode);
    setGroupMember(list, g1, 0, 20, 5);
    setGroupMember(list, g1, 1, 20, 6);
    // Index 0 equals the current count of 0, so the entry is appended, and index 1 on the next
    // line is appended the same way. Index 5 with two entries present would leave a gap and is
    // refused.
    setGroupMember(list, g2, 0, 20, 7);   // grows the group
    setGroupMember(list, g2, 1, 21, 8);
    EXPECT_EQ(setGroupMember(list, g2, 5, 21, 8), 0);
    EXPECT_EQ(peekColourError(), kColourErrorNoGroup) << "entries are added one at a time";
    EXPECT_EQ(checkColourList(list, 0), 0u);

    // The oldest membership first, then each newer one.
    ColourMembershipQuery q{list, 20, 0, 0, 0, 0, -1, 0};
    EXPECT_EQ(findColourMembership(&q), g1);
    EXPECT_EQ(q.entryIndexOut, 0);
    std::vector<std::pair<uint16_t, int32_t>> walk;
    // To go on, both the group and the entry index of the last hit go back into the query. The
    // group alone would not do, because colour 20 is in the first group twice: the walk gives
    // entries 0 and 1 of g1, then entry 0 of g2, then 0.
    for (uint16_t g = findColourMembership(&q); g; g = findColourMembership(&q)) {
        walk.push_back({g, q.entryIndexOut});
        q.group = g;
        q.entryIndex = q.entryIndexOut;
    }
    EXPECT_EQ(walk, (std::vector<std::pair<uint16_t, int32_t>>{{g1, 0}, {g1, 1}, {g2, 0}}));
    EXPECT_EQ(findMembership(list, 20, 0, 0, 0, fourCC("TWO "), -1, nullptr), g2);

    // Member entry 0 keeps its colour: only its value changes.
    setGroupMember(list, g1, 0, 20, 9);
    uint16_t value = 0;
    int16_t colour = 0;
    groupMember(list, g1, 0, &colour, &value);
    EXPECT_EQ(colour, 20);
    EXPECT_EQ(value, 9);
    // Moving an entry to another colour, then emptying one.
    setGroupMember(list, g1, 1, 21, 0);
    // An emptied entry stays in the group and keeps its index, so reading it still works and gives
    // kNoColour. Colour 21 keeps its place at index 1.
    setGroupMember(list, g2, 0, kNoColour, 0);
    groupMember(list, g2, 0, &colour, nullptr);
    EXPECT_EQ(colour, kNoColour);
    EXPECT_EQ(checkColourList(list, 0), 0u);

    // Deleting a colour's only membership leaves its head and tail empty.
    EXPECT_EQ(deleteGroupRecord(list, g1), 1);
    ColourRecord c;
    loadColourRecord(list, findColourRecord(list, 20, nullptr), c);
    EXPECT_EQ(+c.membershipHead.group, 0);
    EXPECT_EQ(+c.membershipTail.group, 0);
    EXPECT_EQ(checkColourList(list, 0), 0u);
    EXPECT_EQ(deleteGroupRecord(list, g1), 0);
    EXPECT_EQ(peekColourError(), kColourErrorNoGroup);

    // Group data: sized on the way in, counted with a null output.
    uint8_t data[40];
    memset(data, 0x5A, sizeof data);
    // A group without data gives a size of 0 and no error. After data is set, a null output
    // returns the full 40 bytes as a count, and a request for 28 copies just that part.
    EXPECT_EQ(getGroupData(list, g2, 40, nullptr), 0);
    EXPECT_EQ(setGroupData(list, g2, 40, data), 1);
    EXPECT_EQ(getGroupData(list, g2, 0, nullptr), 40);
    uint8_t back[28] = {};
    EXPECT_EQ(getGroupData(list, g2, 28, back), 28);
    // The fixed-size form has no such counting use: a null output is an error here.
    EXPECT_EQ(getGroupData28(list, g2, nullptr), 0);
    EXPECT_EQ(peekColourError(), kColourErrorNoOut);
    // Deletes the group together with its 40 bytes of data. The check afterwards confirms that
    // nothing in the list still refers to either.
    EXPECT_EQ(deleteGroupWithData(list, g2), 1);
    EXPECT_EQ(BlockStoreRecordKind(list, g2), 0);
    EXPECT_EQ(checkColourList(list, 0), 0u);
}

TEST_F(ColourListTest, LinksOfMultiInkColours) {
    ListOwner list;
    makeStandardColours(list);
    // With kInkMake a missing ink colour is created, and without it the call only searches. The
    // second call therefore shows that the first one stored its colour in the list. RGB has no ink
    // components, so nothing is made for it even with the flag.
    const int16_t cyan = inkColourOf(list, kCmykModel, 0, kInkMake);
    EXPECT_EQ(inkColourOf(list, kCmykModel, 0, 0), cyan) << "found, not made again";
    EXPECT_EQ(inkColourOf(list, kRgbModel, 0, kInkMake), kNoColour) << "no components";
    EXPECT_EQ(peekColourError(), kColourErrorNoModel);
    EXPECT_EQ(colourRecordProperty(list, cyan, 107), 1);
    int32_t pure[6];
    EXPECT_EQ(colourPureInk(list, cyan, pure), 1);
    // The first number is the ink's model and the second its component index, 0 for cyan.
    EXPECT_EQ(uint32_t(pure[0]), kCmykModel);
    EXPECT_EQ(pure[1], 0);
    const int16_t magenta = inkColourOf(list, kCmykModel, 1, kInkMake);

    addTestColour(list, 20, "plain");
    addTestColour(list, 21, "spot", kColourFlagSpot);
    newColourRecord(list, 30);
    setColourRecordKind(list, 30, kColourKindMultiInk);
    newColourRecord(list, 31);
    setColourRecordKind(list, 31, kColourKindMultiInk);
    ColourRecord c;
    uint16_t at31 = findColourRecord(list, 31, nullptr);
    loadColourRecord(list, at31, c);
    // The ink flag on colour 31 brings its halftone set into the link check. Colour 30 has no such
    // flag and may link to cyan, while 31 is refused cyan and allowed the black ink, whose set
    // equals its own.
    c.flags |= kColourFlagInk;
    storeColourRecord(list, at31, c);
    const int16_t blackInk = inkColourOf(list, kCmykModel, 3, kInkMake);

    InkShareData share;
    share.multiInkColour = 30;
    share.inkColour = cyan;
    // This link must exist before the table is run, because one row expects the pair 30 and cyan
    // to be reported as linked already.
    const uint16_t link = makeLink(list, &share);
    ASSERT_NE(link, 0);
    struct Case {
        int16_t from, to;
        int32_t want;
        const char* why;
    };
    // Missing colours are reported for either end, and colour 20 linked to itself is refused for
    // not being multi-ink. A spot colour and colour 0 cannot be linked to, but a plain colour can.
    // checkLink only answers and makes no link, so one row does not change the result of another.
    const Case cases[] = {
        {30, 99, kLinkColourMissing, "to missing"},
        {99, cyan, kLinkColourMissing, "from missing"},
        {20, 20, kLinkFromNotMultiInk, "itself, not multi-ink"},
        {30, 21, kLinkToNotLinkable, "a spot colour"},
        {30, 0, kLinkToNotLinkable, "colour 0"},
        {31, cyan, kLinkOtherSet, "an ink of another halftone set"},
        {31, blackInk, kLinkAllowed, "an ink of the same halftone set"},
        {30, cyan, kLinkExists, "linked already"},
        {30, magenta, kLinkAllowed, "a second ink"},
        {30, 20, kLinkAllowed, "a plain colour"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        EXPECT_EQ(checkLink(list, k.from, k.to), k.want);
    }
    int32_t halftone[6];
    getColourSixValues(list, blackInk, halftone);
    halftone[5] += 1;  // every word of the record counts
    setColourSixValues(list, blackInk, halftone);
    EXPECT_EQ(checkLink(list, 31, blackInk), kLinkOtherSet);
    loadColourRecord(list, at31, c);
    c.flags &= ~kColourFlagInk;  // a multi-ink colour is no ink colour
    storeColourRecord(list, at31, c);
    // makeLink applies the same rules as checkLink: the pair 30 and cyan is linked already, so it
    // returns 0 and adds no group.
    EXPECT_EQ(makeLink(list, &share), 0);
    EXPECT_EQ(peekColourError(), kColourErrorLinkRefused);
    share.inkColour = magenta;
    const uint16_t second = makeLink(list, &share);
    // Links from a colour come in the order they were made, and 0 ends the walk. From the ink's
    // side the same group is found through firstLinkTo.
    EXPECT_EQ(firstLinkFrom(list, 30), link);
    EXPECT_EQ(nextLinkFrom(list, link), second);
    EXPECT_EQ(nextLinkFrom(list, second), 0);
    EXPECT_EQ(linkCount(list, 30), 2);
    EXPECT_EQ(firstLinkTo(list, magenta), second);
    // Passing 0 as the current link is an error, unlike reaching the end, which returns the same
    // 0. A loop has to stop at 0 and not pass it on.
    EXPECT_EQ(nextLinkTo(list, 0), 0);
    EXPECT_EQ(peekColourError(), kColourErrorNoGroup);
    EXPECT_EQ(checkColourList(list, 0), 0u);

    // Back to kind 1: the links go and the colour is white.
    EXPECT_EQ(setColourRecordKind(list, 30, kColourKindModel), 1);
    EXPECT_EQ(linkCount(list, 30), 0);
    uint32_t model = 0;
    EXPECT_EQ(componentsOf(list, 30, &model), (std::vector<uint16_t>{0xFFFF, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(checkColourList(list, 0), 0u);
}

// The forms that take a colour alone or a text reference reach the operations they wrap.
TEST_F(ColourListTest, ThinFormsOfTheMembershipWalkAndTheNameOperations) {
    ListOwner list;
    makeStandardColours(list);
    const int16_t cyan = inkColourOf(list, kCmykModel, 0, kInkMake);
    const int16_t magenta = inkColourOf(list, kCmykModel, 1, kInkMake);
    newColourRecord(list, 30);
    setColourRecordKind(list, 30, kColourKindMultiInk);
    InkShareData share;
    share.multiInkColour = 30;
    share.inkColour = cyan;
    // A link is a group with two entries, the multi-ink colour at index 0 and the ink at index 1.
    // The walks below rely on this: the same group is found at index 1 for cyan and at index 0 for
    // colour 30.
    const uint16_t toCyan = makeLink(list, &share);
    share.inkColour = magenta;
    const uint16_t toMagenta = makeLink(list, &share);
    const uint16_t other = newGroupRecord(list, fourCC("TEST"), fourCC("ABCD"), 1);
    setGroupMember(list, other, 0, cyan, 0);
    ASSERT_TRUE(toCyan && toMagenta && other);

    EXPECT_EQ(findMembershipOf(list, cyan), toCyan) << "the oldest membership";
    EXPECT_EQ(findMembershipOf(list, 30), toCyan);
    struct Walk {
        int16_t colour;
        uint32_t code, subtype;
        int32_t indexFilter;
        uint16_t group;
        int32_t index;
    };
    // Code 0 and subtype 0 match any group, and -1 matches any entry index. Cyan with index 0
    // finds no ink-share group because it stands at index 1 there. A search without a match
    // returns group 0 and index -1.
    const Walk walks[] = {
        {cyan, 0, 0, -1, toCyan, 1},
        {cyan, fourCC("TEST"), 0, -1, other, 0},
        {cyan, 0, kInkSourceGroup, 0, 0, -1},  // cyan links to nothing
        {30, kProgramGroupOwner, kInkSourceGroup, 0, toCyan, 0},
        {magenta, 0, fourCC("ABCD"), -1, 0, -1},
    };
    for (const Walk& w : walks) {
        // The value 99 is neither a valid answer here nor the -1 for no match, so an output that
        // was not written would show.
        int32_t index = 99;
        EXPECT_EQ(firstMembership(list, w.colour, w.code, w.subtype, w.indexFilter, &index), w.group);
        EXPECT_EQ(index, w.index);
    }
    EXPECT_EQ(findMembershipOf(list, 99), 0);
    EXPECT_EQ(peekColourError(), kColourErrorNoColour);

    const String black("Process Black");
    // The result is the ink's component index, with -1 for no match, so the 0 given for Cyan below
    // is a hit and must not be tested as false.
    EXPECT_EQ(lookupByNameRef(kCmykModel, black.ref()), 3) << "the CMYK model's black ink";
    const String cyanName("Cyan");
    EXPECT_EQ(lookupByNameRef(kCmykModel, cyanName.ref()), 0) << "a short ink name";
    EXPECT_EQ(lookupByNameRef(kRgbModel, black.ref()), -1) << "a model without inks";
    const String longName(std::string(400, 'Y'));
    EXPECT_EQ(lookupByNameRef(kCmykModel, longName.ref()), -1) << "cut to the buffer";
    EXPECT_EQ(lookupByNameRef(kCmykModel, 0), -1) << "no text";

    const String teal("Teal");
    EXPECT_EQ(renameColourRecordFromRef(list, 30, 0, teal.ref()), 1);
    EXPECT_EQ(findColourIdByName(list, "Teal", 0), 30);
    // A text reference of 0 ends in the same error as a null name passed to renameColourRecord.
    EXPECT_EQ(renameColourRecordFromRef(list, 30, 0, 0), 0);
    EXPECT_EQ(peekColourError(), kColourErrorNoName);
}

// Loads a colour record, lets the caller change the copy and writes it back without repairing any
// chain or bucket, which is how the damage below gets into a list. The record is looked up once,
// before the edit, so an edit may change even the colour id and still be stored in the right
// place.
template <class F>
void editColour(Handle s, int16_t id, F edit) {
    uint16_t at = findColourRecord(s, id, nullptr);
    ColourRecord c;
    loadColourRecord(s, at, c);
    edit(c);
    storeColourRecord(s, at, c);
}

// Does the same for the list header, so counts and the start of the name chain can be made to
// disagree with the records.
template <class F>
void editHeader(Handle s, F change) {
    ColourListHeader h;
    loadListHeader(s, h);
    change(h);
    storeListHeader(s, h);
}

// Corruptions of a sound list, each with the code it gives and whether mending clears it.
TEST_F(ColourListTest, TheCheckNamesEachFaultAndMendsWhatItCan) {
    struct Case {
        const char* why;
        // A plain function pointer, so the damage functions cannot capture anything and have to
        // find every record through the store they are given.
        void (*damage)(Handle store);
        uint32_t plain;   // without mending
        uint32_t mended;  // with mending
    };
    // Each row breaks one rule of the sample list, and a row with the same code twice is damage
    // that mending does not clear. In the wrong bucket row, colour 20 lies in bucket 20 but 53 mod
    // 32 is 21. The id -31 differs from 1 by exactly 32, so there it is the negative id that is
    // wrong.
    const Case cases[] = {
        {"sound", [](Handle) {}, 0, 0},
        {"another block type", [](Handle s) { memcpy(*s, "CLSX", 4); }, kListNotColourList, kListNotColourList},
        {"negative count", [](Handle s) { editHeader(s, [](ColourListHeader& h) { h.colourCount = -1; }); }, 4, 4},
        {"count too high", [](Handle s) { editHeader(s, [](ColourListHeader& h) { h.colourCount += 1; }); }, 4, 4},
        {"first by name missing", [](Handle s) { editHeader(s, [](ColourListHeader& h) { h.firstByName = 999; }); }, 5, 5},
        {"header size", [](Handle s) { BlockStoreResizeRecord(s, 1, 130); }, 6, 6},
        {"reserved header word", [](Handle s) { editHeader(s, [](ColourListHeader& h) { h.reserved28[3] = 1; }); }, 7, 7},
        {"short colour record", [](Handle s) { BlockStoreResizeRecord(s, findColourRecord(s, 21, nullptr), 136); }, 8, 8},
        {"broken name link",
         [](Handle s) { editColour(s, 22, [](ColourRecord& c) { c.prevByName = 0; }); }, 5, 5},
        {"wrong bucket", [](Handle s) { editColour(s, 20, [](ColourRecord& c) { c.colourId = 53; }); }, 11, 11},
        {"an id that is no colour's", [](Handle s) { editColour(s, 1, [](ColourRecord& c) { c.colourId = -31; }); }, 11, 11},
        {"an id twice",
         [](Handle s) {
             newColourRecord(s, 53);  // bucket 21, with colour 21
             // The record was made properly as 53 and already lies in bucket 21, so changing its
             // id to 21 leaves it in the right bucket. What remains is one id held by two records,
             // code 10 and not 11.
             editColour(s, 53, [](ColourRecord& c) { c.colourId = 21; });
         },
         10, 10},
        {"broken bucket link", [](Handle s) { editColour(s, 21, [](ColourRecord& c) { c.prevInBucket = 7; }); }, 10, 10},
        {"membership to no group",
         [](Handle s) { editColour(s, 20, [](ColourRecord& c) { c.membershipTail = {999, 0}; }); }, 13, 13},
        {"membership cycle",
         [](Handle s) {
             // The tail's entry points back at itself as its newer membership.
             ColourRecord c;
             loadColourRecord(s, findColourRecord(s, 22, nullptr), c);
             ColourMemberEntry e;
             loadMemberEntry(s, c.membershipTail.group, c.membershipTail.index, e);
             // A walk starts at the tail, the oldest entry, and follows the newer links. This link
             // leads back to the entry it came from, so the check has to notice the loop to come
             // to an end.
             e.newer = c.membershipTail;
             storeMemberEntry(s, c.membershipTail.group, c.membershipTail.index, e);
         },
         15, 15},
        {"membership names another colour",
         [](Handle s) {
             ColourRecord c;
             loadColourRecord(s, findColourRecord(s, 20, nullptr), c);
             ColourMemberEntry e;
             loadMemberEntry(s, c.membershipTail.group, c.membershipTail.index, e);
             // Member entries hold the record number of a colour, not its colour id, hence the
             // lookup. The entry stays on the list of colour 20 while naming 21.
             e.colourRecord = findColourRecord(s, 21, nullptr);
             storeMemberEntry(s, c.membershipTail.group, c.membershipTail.index, e);
         },
         14, 14},
        {"member is no colour",
         [](Handle s) {
             // A third entry in the pair group, on no colour's list, names the header.
             ColourRecord c;
             loadColourRecord(s, findColourRecord(s, 20, nullptr), c);
             const uint16_t g = c.membershipTail.group;
             // A group takes 16 bytes and 12 for each entry, so three entries need 52. Size and
             // member count are raised together, since otherwise the wrong size would be the fault
             // reported.
             BlockStoreResizeRecord(s, g, 16 + 12 * 3);
             ColourGroupHead head;
             loadGroupHead(s, g, head);
             head.memberCount = 3;
             // The address is worked out only after the resize, because a block that grows may
             // move.
             writeRecord(head, *s + BlockStoreLocate(s, g, kColourGroupKind), false);
             ColourMemberEntry e;
             // The header is a record that exists but is not a colour, so the entry fails on the
             // record's kind and not on a missing record.
             e.colourRecord = kColourListHeaderId;
             storeMemberEntry(s, g, 2, e);
         },
         16, 16},
        {"newest membership of a colour in no group",
         // Adding the colour to a group would link that entry to the stale one.
         [](Handle s) {
             // Only the head is set and the tail stays empty. A walk from the tail would find
             // nothing to object to, so the check has to look at the head as well.
             editColour(s, 21, [](ColourRecord& c) { c.membershipHead = MembershipLink{2048, 0}; });
         },
         15, 15},
        {"group of the wrong size",
         [](Handle s) {
             ColourRecord c;
             loadColourRecord(s, findColourRecord(s, 20, nullptr), c);
             // Two entries need 16 + 24 = 40 bytes, so at 50 the size no longer agrees with the
             // member count.
             BlockStoreResizeRecord(s, c.membershipTail.group, 50);
         },
         17, 17},
        {"name record missing", [](Handle s) { editColour(s, 21, [](ColourRecord& c) { c.nameRecord = 0; }); }, 18, 18},
        {"first value without model",
         [](Handle s) { editColour(s, 21, [](ColourRecord& c) { c.firstModel = 0; }); }, 20, kCheckMended},
        {"second value of no text",
         [](Handle s) {
             editColour(s, 21, [](ColourRecord& c) {
                 c.secondModel = kCmykModel;
                 // The number of the header record is used again: the record exists but holds no
                 // text. Mending clears this fault.
                 c.secondValue = kColourListHeaderId;
             });
         },
         21, kCheckMended},
        {"multi-ink colour with ink flag",
         [](Handle s) { editColour(s, 30, [](ColourRecord& c) { c.flags |= kColourFlagBit3; }); }, 22, kCheckMended},
        {"flag word 1 without value",
         [](Handle s) {
             setColourListValue(s, 21, kValueFirst, 0, nullptr);
             editColour(s, 21, [](ColourRecord& c) { c.flags = 1; });
         },
         23, 23},
        {"ink of a model without components",
         [](Handle s) {
             editColour(s, 21, [](ColourRecord& c) { c.flags = kColourFlagInk; });
         },
         24, 24},
        {"ink colour marked spot",
         [](Handle s) {
             int16_t cyan = inkColourOf(s, kCmykModel, 0, 0);
             editColour(s, cyan, [](ColourRecord& c) { c.flags |= kColourFlagSpot; });
         },
         25, kCheckMended},
        {"process colour missing",
         [](Handle s) {
             // Process colours cannot be deleted as they stand, so the mark has to be set before
             // the delete will take colour 6 out.
             editColour(s, 6, [](ColourRecord& c) { c.marks |= kColourMarkDeletable; });
             deleteColour(s, 6);
         },
         27, 27},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        // Each run starts from a new sample list, because both the damage and the mending change
        // it. The check for 0 before the damage makes sure that the code comes from this row
        // alone.
        for (bool mend : {false, true}) {
            ListOwner list(sampleColourList());
            ASSERT_EQ(checkColourList(list, 0), 0u);
            k.damage(list);
            EXPECT_EQ(checkColourList(list, mend ? kCheckMayMend : 0), mend ? k.mended : k.plain) << "mend " << mend;
            if (mend && k.mended == kCheckMended) {
                // The second check runs without leave to mend, so it can give 0 only if the first
                // one wrote its repair into the list.
                EXPECT_EQ(checkColourList(list, 0), 0u) << "mended for good";
            }
        }
    }
}

TEST_F(ColourListTest, ANameOutOfOrderIsMovedNotReported) {
    ListOwner list(sampleColourList());
    // "Sky" written over "Moss" without relinking puts it before "Spring"... out of place.
    ColourRecord c;
    loadColourRecord(list, findColourRecord(list, 22, nullptr), c);
    // Five bytes hold "Zulu" and its closing zero. Writing the text record directly leaves the
    // name chain as it was, where renameColourRecord would have moved the colour.
    BlockStoreResizeRecord(list, c.nameRecord, 5);
    BlockStoreWrite(list, c.nameRecord, "Zulu", 0);
    // The result is 0 even though the check moves the colour and was given no leave to mend. A
    // caller cannot learn from the result that the order changed.
    EXPECT_EQ(checkColourList(list, 0), 0u);
    std::vector<int16_t> order = nameOrder(list);
    EXPECT_EQ(order.back(), 22) << "moved to its place";
    EXPECT_EQ(checkColourList(list, 0), 0u);
}

TEST_F(ColourListTest, AProcessColourMarkedAsInkIsMadeItsProcessColourAgain) {
    ListOwner list(sampleColourList());
    const int16_t cyanInk = inkColourOf(list, kCmykModel, 0, 0);
    // Colour 5 claims to be an ink, and a multi-ink colour uses it as its ink.
    uint16_t at = findColourRecord(list, 5, nullptr);
    ColourRecord c;
    loadColourRecord(list, at, c);
    c.flags = kColourFlagInk;
    storeColourRecord(list, at, c);
    // The first link of colour 30 names the cyan ink, and the lines below point it at process
    // colour 5 instead.
    uint16_t link = firstLinkFrom(list, 30);
    InkShareData share;
    getGroupData28(list, link, &share);
    share.inkColour = 5;
    // Setting the data of a pair group also moves its membership, as the next line shows: the link
    // is now found from colour 5. Data and member entries have to name the same ink.
    setPairGroupData(list, link, &share);
    EXPECT_EQ(firstLinkTo(list, 5), link);
    EXPECT_EQ(checkColourList(list, 0), kCheckMended) << "step 7 mends without leave";
    loadColourRecord(list, at, c);
    // The ink flag is gone and the spot flag is set, and the link has moved back to the real ink
    // colour in both the member entries and the group data.
    EXPECT_EQ(c.flags & (kColourFlagInk | kColourFlagSpot), kColourFlagSpot);
    EXPECT_EQ(firstLinkTo(list, 5), 0);
    EXPECT_EQ(firstLinkTo(list, cyanInk), link) << "the ink-share group names the ink colour";
    getGroupData28(list, link, &share);
    EXPECT_EQ(+share.inkColour, cyanInk);
}

TEST_F(ColourListTest, TooManyColoursFailTheCheck) {
    ListOwner list;
    makeStandardColours(list);
    ColourListHeader h;
    int16_t id = 9;
    // The header is loaded again in the condition, so the count is fresh each time round. The loop
    // ends with one colour more than the limit, and id is then one past the last colour made.
    for (; loadListHeader(list, h) && h.colourCount <= kColourListColourLimit; ++id) {
        ASSERT_NE(newColourRecord(list, id), 0);
    }
    EXPECT_EQ(checkColourList(list, 0), kListTooManyColours);

    // The name chain holds the limit, but one more record hangs in the id buckets only.
    const uint16_t hidden = findColourRecord(list, int16_t(id - 1), nullptr);
    unlinkColourFromNameOrder(list, hidden);
    // The header is read again after the unlinking so that storing it does not bring back older
    // contents. With the count lowered by one, header and name chain both stand at the limit, and
    // only the walk through the buckets can still meet the extra record.
    loadListHeader(list, h);
    h.colourCount -= 1;
    storeListHeader(list, h);
    EXPECT_EQ(checkColourList(list, kCheckMayMend), kListTooManyInBuckets);
}

// The swap of a block stored in the other byte order, through the document file.
struct StoredList {
    // Owned by this struct, which disposes it on every way out of the scope, including the early
    // return of a failed assertion.
    Handle store;
    explicit StoredList(Handle h) : store(h) {}
    ~StoredList() { BlockStoreDispose(store); }
};

// Writes the block as part 2 of a file image in memory, then reads it back through a second file
// object, so the result comes from the stored bytes and not from what the first object remembers.
// The block must already be in the given byte order and stays the caller's, and the returned
// handle is the caller's to dispose. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
Handle throughDocumentFile(Handle block, ByteOrderWord order) {
    Handle image = HandleNew(0);
    Handle back = nullptr;
    {
        BlockDocumentFile file(nullptr, image, true, newFormatHandler('D'), 2, order);
        EXPECT_EQ(file.createPart(2, 1, true), noErr);
        EXPECT_EQ(file.writeHandle(2, block, 0, 1), noErr);
        EXPECT_EQ(file.closePart(2), noErr);
        EXPECT_EQ(file.flush(), noErr);
    }
    {
        BlockDocumentFile file(nullptr, image, true, newFormatHandler('D'), 2, order);
        EXPECT_EQ(file.openPart(2), noErr);
        EXPECT_EQ(file.readHandle(2, &back, 1), noErr);
    }
    HandleDispose(image);
    return back;
}

// Copies the whole block, so comparing two results compares their sizes and every byte in them,
// not just the fields the list functions read.
std::vector<uint8_t> bytesOf(Handle h) { return std::vector<uint8_t>(*h, *h + HandleSize(h)); }

TEST_F(ColourListTest, ListsRoundTripThroughTheDocumentFileInBothByteOrders) {
    ListOwner original(sampleColourList());
    ASSERT_EQ(checkColourList(original, 0), 0u);
    // What a read adds (ink colours of every model with components) is made first, so
    // that a sound read gives back exactly the list that was written.
    Handle warm = original.store;
    // The duplicate replaces the handle in warm, so the reading below changes the copy and leaves
    // the original list as it was.
    ASSERT_EQ(HandleDuplicate(&warm), noErr);
    ASSERT_EQ(readColourList(warm), 1);
    ListOwner settled(warm);
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        // The little-endian round stores the settled list itself and the other round a swapped
        // copy. Only the copy is disposed after writing, since the settled list belongs to its
        // owner and is still compared afterwards.
        Handle stored = order == kLittleEndianOrder ? settled.store : foreignOrderCopy(settled);
        if (order == kBigEndianOrder) {
            // Without this, a foreignOrderCopy that changed nothing would let the big-endian round
            // pass without testing a swap.
            ASSERT_NE(bytesOf(stored), bytesOf(settled)) << "really in the other order";
            // Codes read the same in either order.
            EXPECT_EQ(memcmp(*stored, "CLST", 4), 0);
        }
        StoredList back(throughDocumentFile(stored, order));
        if (stored != settled.store) HandleDispose(stored);
        ASSERT_TRUE(back.store);
        ASSERT_EQ(readColourList(back.store), 1);
        EXPECT_EQ(bytesOf(back.store), bytesOf(settled)) << "the same colours, groups and data";
        InkShareData share;
        getGroupData28(back.store, firstLinkFrom(back.store, 30), &share);
        // The sample keeps the ink's id times 1000 in the link data, so both numbers must come
        // back in the right order to agree: an ink with id 12 would need 12000.
        EXPECT_EQ(+share.word4, +share.inkColour * 1000);
        EXPECT_EQ(+share.rest[0], 0xAB);
    }
}

// What the second handler found in the handled word, by group type (reset by the test).
std::vector<std::pair<FourCharCode, int32_t>> gSecondHandlerSaw;
// Takes groups of one type and returns 0 for the others, which leaves them to the next handler.
int32_t takeTrapData(void* block) {
    auto* b = static_cast<GroupDataSwapBlock*>(block);
    if (b->type == kTrapTripleGroup) return swapTrapGroupData(b);
    return 0;
}
// Notes the handled word before doing anything, so the list shows what the earlier handler left.
// It then calls the swap for every group, and for one already handled that call must leave the
// data alone, or the bytes would be turned back.
int32_t watchHandled(void* block) {
    auto* b = static_cast<GroupDataSwapBlock*>(block);
    gSecondHandlerSaw.push_back({b->type, b->handled});
    return swapTrapGroupData(b);
}

TEST_F(ColourListTest, TrapDataIsSwappedOnceThroughHook240) {
    startHookBus();
    gSecondHandlerSaw.clear();
    uint16_t h1 = 0, h2 = 0;
    // The handler registered with 100 runs before the one with 900. The expected list below
    // depends on that order, because the second one sees handled set to 1 for the group type the
    // first one takes.
    ASSERT_EQ(registerHookHandler(kGroupDataSwapHook, takeTrapData, 1, 100, &h1), 0);
    ASSERT_EQ(registerHookHandler(kGroupDataSwapHook, watchHandled, 1, 900, &h2), 0);
    ListOwner list(sampleColourList());
    Handle foreign = foreignOrderCopy(list);
    // Checking the type of a block in the other order swaps it record by record, and the trap
    // groups' data reaches the hook on the way. The sample's ink-share groups do not appear among
    // the groups the handler saw.
    ASSERT_EQ(BlockStoreCheckType(foreign, kColourListType, swapColourListRecord, 0), 1);
    EXPECT_EQ(gSecondHandlerSaw, (std::vector<std::pair<FourCharCode, int32_t>>{{kTrapPairGroup, 0}, {kTrapTripleGroup, 1}}))
        << "the first handler took only the TRPX group";
    EXPECT_EQ(bytesOf(foreign), bytesOf(list)) << "each group's data swapped once";
    HandleDispose(foreign);
    unregisterHookHandler(kGroupDataSwapHook, h1);
    unregisterHookHandler(kGroupDataSwapHook, h2);
    stopHookBus();
}

TEST_F(ColourListTest, RecordsThatDoNotHoldTheirLayoutAreDamage) {
    struct Case {
        const char* why;
        uint16_t kind;
        int32_t size;
        void (*fill)(uint8_t* bytes);
    };
    // Sizes and bytes are set so that a record cannot hold what it claims, with the bytes in
    // big-endian order. A group of 28 bytes has room for 16 + 12, one entry, but a count of 2
    // would need 40. The 0x80 in the next row sets the sign bit of the same count.
    const Case cases[] = {
        {"short header", kColourListHeaderKind, 40, [](uint8_t*) {}},
        {"buckets past the header", kColourListHeaderKind, 70, [](uint8_t* b) { b[63] = 10; }},  // 10 buckets, big-endian
        {"short colour", kColourRecordKind, 100, [](uint8_t*) {}},
        {"members past the group", kColourGroupKind, 28, [](uint8_t* b) { b[13] = 2; }},
        {"negative member count", kColourGroupKind, 28, [](uint8_t* b) { b[12] = 0x80; }},
        {"short kind 5", kColourListKind5, 20, [](uint8_t*) {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        Handle store = BlockStoreNew(kColourListType);
        uint16_t id = 0;
        ASSERT_EQ(BlockStoreNewRecord(store, k.size, k.kind, &id), noErr);
        k.fill(*store + BlockStoreFind(store, id));
        // The request is filled in by hand so that one record can be given to the swap function
        // without a walk over the whole block.
        BlockStoreSwapRequest request{1, store, k.kind, uint32_t(BlockStoreFind(store, id)), uint32_t(k.size)};
        // The swap function reports damage with a value other than 0, while BlockStoreCheckType
        // below returns 0 when a record is refused and 1 for success.
        EXPECT_NE(swapColourListRecord(&request), 0);
        BlockStoreDispose(store);
    }
    // A short ink-share or trap data record under a group of the program's own.
    for (FourCharCode type : {kInkSourceGroup, kTrapPairGroup}) {
        ListOwner list;
        uint16_t g = newGroupRecord(list, kProgramGroupOwner, type, 0);
        // Six bytes are too few for the data of either group type, so the block as a whole is
        // refused although its groups are well formed.
        uint8_t few[6] = {};
        setGroupData(list, g, sizeof few, few);
        Handle foreign = foreignOrderCopy(list);
        EXPECT_EQ(BlockStoreCheckType(foreign, kColourListType, swapColourListRecord, 0), 0);
        HandleDispose(foreign);
    }
    GroupDataSwapBlock block;
    block.owner = kProgramGroupOwner;
    block.type = kTrapPairGroup;
    uint8_t data[14] = {};
    // The block refers to the local array by an object reference, which has to be released before
    // the array goes out of scope. The array has 14 bytes, so both sizes tried stay within it.
    block.data = ObjectRefOf(data);
    block.dataSize = 10;
    EXPECT_EQ(swapTrapGroupData(&block), 0) << "a trap record of 10 bytes is not swapped";
    block.dataSize = 14;
    block.type = kInkSourceGroup;
    EXPECT_EQ(swapTrapGroupData(&block), 0) << "not a trap group";
    ObjectRefRelease(data);
}

TEST_F(ColourListTest, AListOfVersion0IsStampedOnReading) {
    ListOwner list(sampleColourList());
    const int16_t cyan = inkColourOf(list, kCmykModel, 0, 0);
    BlockStoreHeader block = readRecord<BlockStoreHeader>(*list.store, false);
    // Version 0 makes the read bring the list up to date: it writes 400 into the header and sets
    // the first setting of ink colours back to -1. The values 77 and 55 are only there to show
    // which colours are touched.
    block.formatVersion = 0;
    writeRecord(block, *list.store, false);
    uint16_t at = findColourRecord(list, cyan, nullptr);
    ColourRecord c;
    loadColourRecord(list, at, c);
    c.settings.first = 77;
    storeColourRecord(list, at, c);
    uint16_t plain = findColourRecord(list, 20, nullptr);
    loadColourRecord(list, plain, c);
    c.settings.first = 55;
    storeColourRecord(list, plain, c);
    ASSERT_EQ(readColourList(list), 1);
    EXPECT_EQ(readRecord<BlockStoreHeader>(*list.store, false).formatVersion, 400u);
    loadColourRecord(list, at, c);
    EXPECT_EQ(+c.settings.first, -1) << "an ink colour";
    loadColourRecord(list, plain, c);
    EXPECT_EQ(+c.settings.first, 55) << "not an ink colour";
    // A failing read leaves the version as it was.
    ListOwner bare;
    // This list has no process colours, which the first test saw fail the check, so the read
    // returns 0.
    EXPECT_EQ(readColourList(bare), 0);
}

}  // namespace
