/*
 * Fills the property record tables of items, text boxes and pictures and checks which index or
 * record comes back for an item, a group or a full table. The fixture builds the tables while two
 * hook handlers are registered, and the handlers leave what they saw in static fields for the
 * tests to read. A test then appends records, points an item's propertyIndex at them and asks its
 * question. Combined answers land in a table's scratch record, so each one lasts only until the
 * next combination. The last test uses no fixture and runs without tables.
 */
#include <gtest/gtest.h>

#include <functional>

#include <cstring>
#include <vector>

#include "items/group_item.h"
#include "items/item_kinds.h"
#include "items/item_property_tables.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"

namespace {

// The three tables made at start-up, with a module that appends a record of its own to
// each while the start-up hooks run.
class PropertyTables : public ::testing::Test {
protected:
    // The order matters: the bus has to run before handlers can register, and the handlers have to
    // be registered before the init functions raise their hooks. They are removed straight
    // afterwards, so the tests themselves run without these two.
    void SetUp() override {
        startHookBus();
        // The record is static and outlives a single test, so it is filled afresh each time.
        moduleRecord_ = {};
        moduleRecord_.firstWord = 0x11;
        registerHookHandler(kHookItemPropertyTable, &PropertyTables::onItemTable, 1, 100, &handles_[0]);
        registerHookHandler(kHookTextBoxPropertyTable, &PropertyTables::onTextBoxTable, 1, 100, &handles_[1]);
        initItemPropertyTable();
        initTextBoxPropertyTable();
        initPicturePropertyTable();
        unregisterHookHandler(kHookItemPropertyTable, handles_[0]);
        unregisterHookHandler(kHookTextBoxPropertyTable, handles_[1]);
    }
    void TearDown() override {
        freeItemPropertyTable();
        freeTextBoxPropertyTable();
        // One test frees the picture table itself, so this function has to accept a table that is
        // already gone.
        freePicturePropertyTable();
        stopHookBus();
    }
    // Runs inside initItemPropertyTable, when record 0 exists but the scratch record does not. An
    // append made here therefore gets index 1.
    static int32_t onItemTable(void* block) {
        auto* b = static_cast<PropertyTableHookBlock*>(block);
        auto* first = ObjectFromRefAs<ItemPropertyRecord>(b->record);
        // A reference that does not resolve leaves -1, which cannot be mistaken for the 0 in
        // record 0's first word.
        seenFirstWord_ = first ? static_cast<int32_t>(first->firstWord) : -1;
        moduleIndex_ = appendItemPropertyRecord(&moduleRecord_);
        return 0;
    }
    static int32_t onTextBoxTable(void* block) {
        auto* b = static_cast<PropertyTableHookBlock*>(block);
        auto* first = ObjectFromRefAs<TextBoxPropertyRecord>(b->record);
        seenTextWord3_ = first ? first->words[3] : 0;
        return 0;
    }
    // A record appended now, with its index.
    static int16_t addItemRecord(uint32_t firstWord, uint8_t flagByte = 0) {
        ItemPropertyRecord r{};
        r.firstWord = firstWord;
        r.flagByte = flagByte;
        // The cast loses nothing, since indexes end at 0x7FFF and a refusal is -1.
        return static_cast<int16_t>(appendItemPropertyRecord(&r));
    }

    uint16_t handles_[2] = {};
    // The handlers are static functions without an object, so what they share with the tests has
    // to be static as well.
    static inline ItemPropertyRecord moduleRecord_{};
    static inline int32_t moduleIndex_ = -1;
    static inline int32_t seenFirstWord_ = -1;
    static inline uint32_t seenTextWord3_ = 0;
};

TEST_F(PropertyTables, StartUpPutsModulesRecordsBeforeTheProgramsOwn) {
    EXPECT_EQ(seenFirstWord_, 0) << "the hook saw a copy of record 0";
    EXPECT_EQ(moduleIndex_, 1);
    // Record 0 comes first, the module's record takes 1, and the program's scratch and second
    // records move up to 2 and 3.
    EXPECT_EQ(itemScratchIndex, 2);
    EXPECT_EQ(itemSecondIndex, 3);
    EXPECT_EQ(itemPropertyRecord(3)->firstWord, 0x40000u);
    EXPECT_EQ(seenTextWord3_, kTextBoxDefaultBit);
    // The text box handler only reads and appends nothing, so here the scratch record directly
    // follows record 0.
    EXPECT_EQ(textBoxScratchIndex, 1);
    EXPECT_EQ(pictureScratchIndex, 1);

    // This is the index the next append should get. The refused null record in between must not
    // use it up.
    const int32_t before = addItemRecord(0) + 1;
    EXPECT_EQ(appendItemPropertyRecord(nullptr), -1);
    EXPECT_EQ(addItemRecord(0), before) << "a null record raised nothing";
}

// Items keep a record's index in 16 signed bits: each table fills up to index 0x7FFF, and
// one more append is refused with nothing kept, never a wrapped or negative index.
TEST_F(PropertyTables, AFullTableRefusesTheNextRecord) {
    const ItemPropertyRecord item{};
    const TextBoxPropertyRecord box{};
    const PicturePropertyRecord picture{};
    struct Case {
        const char* why;
        // Gives the three append functions one shape, the new index or -1, so that a single loop
        // can fill each table.
        std::function<int32_t()> append;
        std::function<const void*(int32_t)> at;
    };
    const Case cases[] = {
        {"items", [&] { return appendItemPropertyRecord(&item); }, [](int32_t i) -> const void* { return itemPropertyRecord(i); }},
        {"text boxes", [&] { return appendTextBoxPropertyRecord(&box); },
         [](int32_t i) -> const void* { return textBoxPropertyRecord(i); }},
        {"pictures",
         [&] {
             // The picture append returns an error code and writes the index through a pointer;
             // the lambda folds both into the index or -1.
             int16_t index = -1;
             return appendPicturePropertyRecord(&picture, &index) == 0 ? int32_t(index) : -1;
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int32_t last = c.append();
        ASSERT_GT(last, 0) << "the table's own records come first";
        while (last < kLastPropertyIndex) {
            const int32_t next = c.append();
            // This has to be an ASSERT: an early -1 stored in last would stay below the limit and
            // the loop would not end.
            ASSERT_EQ(next, last + 1);
            last = next;
        }
        EXPECT_EQ(last, kLastPropertyIndex) << "the largest index is given";
        EXPECT_EQ(c.append(), -1) << "one past it is refused";
        EXPECT_EQ(c.append(), -1) << "and stays refused";
        if (c.at) {
            EXPECT_NE(c.at(kLastPropertyIndex), nullptr);
            EXPECT_EQ(c.at(kLastPropertyIndex + 1), nullptr) << "nothing was kept";
        }
    }
    // Starts at a value that is neither a refusal nor the next index, so the -1 below must have
    // been written by the call.
    int16_t index = 7;
    EXPECT_EQ(appendPicturePropertyRecord(&picture, &index), 12);
    EXPECT_EQ(index, -1);
}

TEST_F(PropertyTables, PictureRecordsAppendWithTheErrorPair) {
    PicturePropertyRecord r{};
    int16_t index = 0;
    struct Case {
        const PicturePropertyRecord* record;
        int16_t* out;
        int32_t want;
    };
    // A null record gives 4 and a null index pointer 5. The successful row comes last, so the last
    // error has to go back from 5 to 0.
    const Case cases[] = {{nullptr, &index, 4}, {&r, nullptr, 5}, {&r, &index, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(appendPicturePropertyRecord(c.record, c.out), c.want);
        EXPECT_EQ(lastErrorCode(), c.want);
    }
    // Record 0 and the scratch record hold indexes 0 and 1, and the two refused calls used none,
    // so the first accepted record gets 2.
    EXPECT_EQ(index, 2);
    freePicturePropertyTable();
    // An absent table gives the same 12 as a full one, and the index is overwritten with -1 so
    // that the old 2 cannot be taken for a new record.
    EXPECT_EQ(appendPicturePropertyRecord(&r, &index), 12);
    EXPECT_EQ(index, -1);
}

TEST_F(PropertyTables, AGroupAnswersItsMembersCombined) {
    const int16_t hidden = addItemRecord(0x8000, kPropertyHidden);
    const int16_t plain = addItemRecord(0x8000 | 0x4);
    const int16_t noBit15 = addItemRecord(0x2);
    GroupItem group;
    PlainItem a, b, c;
    a.propertyIndex = hidden;
    b.propertyIndex = plain;
    c.propertyIndex = plain;  // the same record counts once
    for (ItemObject* m : {&a, &b, &c}) group.members.push_back(m);

    const uint16_t index = itemPropertyIndex(&group);
    EXPECT_EQ(index, itemScratchIndex);
    const ItemPropertyRecord* combined = itemPropertyRecord(index);
    // First words are ORed: 0x8000 and 0x8004 give 0x8004. The flag byte is combined too, so one
    // hidden member makes the whole group answer as hidden.
    EXPECT_EQ(combined->firstWord, 0x8000u | 0x4) << "bit 15 stays: every record has it";
    EXPECT_EQ(combined->flagByte, kPropertyHidden);
    EXPECT_TRUE(hasItemPropertyFlag(&group));

    c.propertyIndex = noBit15;
    combined = itemPropertyRecord(itemPropertyIndex(&group));
    // The records now hold 0x8000, 0x8004 and 0x2. The low bits OR to 0x6, and bit 15 drops out
    // because the last record lacks it.
    EXPECT_EQ(combined->firstWord, 0x4u | 0x2) << "bit 15 is ANDed";
    // Besides setting up the last check, this removes pointers to locals: the group was declared
    // before its members and is destroyed after them.
    group.members.clear();
    EXPECT_EQ(itemPropertyIndex(&group), static_cast<uint16_t>(group.propertyIndex)) << "no members: its own";
}

TEST_F(PropertyTables, NoItemsGiveRecordZero) {
    ItemPropertyRecord out{};
    // The filler 0x77 tells a written result from an untouched one: with no items it becomes
    // record 0's 0, and with an index outside the table it stays.
    out.firstWord = 0x77;
    combineItemPropertyRecords(nullptr, 0, &out);
    EXPECT_EQ(out.firstWord, 0u);
    PlainItem outside;
    outside.propertyIndex = 900;  // beyond the table: copies nothing
    ItemObject* items[] = {&outside};
    out.firstWord = 0x77;
    combineItemPropertyRecords(items, 1, &out);
    EXPECT_EQ(out.firstWord, 0x77u);
}

// The module answers for every item, its stand-in too: the stand-in answers its own
// record instead of asking again.
TEST_F(PropertyTables, AModuleAnswerStandsForTheItem) {
    const int16_t flagged = addItemRecord(0x20);
    // The handler is registered as a plain function, so its lambda captures nothing and reaches
    // these two through static storage. They are set on each run because statics keep their
    // values.
    static ItemObject* standIn;
    static bool emptyAnswer;
    emptyAnswer = false;
    PlainItem stand;
    stand.propertyIndex = flagged;
    standIn = &stand;
    uint16_t handle = 0;
    registerHookHandler(
        kHookPropertyIndex,
        [](void* block) -> int32_t {
            auto* b = static_cast<PropertyIndexHookBlock*>(block);
            // Four bytes hold one 32-bit object reference, so the size of the handle tells how
            // many items were answered. A size of 0 is an answer without items.
            Handle items = HandleNewClear(emptyAnswer ? 0 : 4);
            if (!emptyAnswer) HandleAs<uint32_t>(items)[0] = ObjectRefOf(standIn);
            b->items = items.ref();
            b->answered = 1;
            return 0;
        },
        1, 100, &handle);
    PlainItem item;
    item.propertyIndex = 0;
    EXPECT_EQ(itemPropertyIndex(&item), itemScratchIndex);
    EXPECT_EQ(itemPropertyRecord(itemScratchIndex)->firstWord, 0x20u);
    emptyAnswer = true;
    EXPECT_EQ(itemPropertyIndex(&item), 0) << "an empty answer changes nothing";
    unregisterHookHandler(kHookPropertyIndex, handle);
}

TEST_F(PropertyTables, TextBoxIndexesByKind) {
    TextBoxPropertyRecord r{};
    r.words[3] = kTextBoxWord3Bit10;
    const int32_t index = appendTextBoxPropertyRecord(&r);
    TextBoxItem box;
    box.textBoxPropertyIndex = static_cast<int16_t>(index);
    PlainItem plain;
    GroupItem empty;
    EXPECT_EQ(textBoxPropertyIndex(&box), index);
    EXPECT_EQ(textBoxPropertyIndex(&plain), 0);
    // A group is answered through the scratch record even when it has no members, while a plain
    // item gets index 0 directly.
    EXPECT_EQ(textBoxPropertyIndex(&empty), textBoxScratchIndex);
    EXPECT_EQ(textBoxPropertyRecord(textBoxScratchIndex)->words[3], kTextBoxDefaultBit)
        << "a group without members gives record 0";
    EXPECT_TRUE(textBoxPropertyWord3Bit10(static_cast<int16_t>(index)));
    // Only bit 10 was set in the record, so this catches a reader that looks at the neighbouring
    // bit.
    EXPECT_FALSE(textBoxPropertyWord3Bit11(static_cast<int16_t>(index)));
}

TEST_F(PropertyTables, TrackingIsRefusedByBitAndType) {
    PlainItem item;
    struct Case {
        uint32_t bits;
        int16_t type;
        bool may;
    };
    // Each bit refuses its own types: bit 0 refuses 1 and 8 but lets 2 and 7 pass, and bit 1
    // refuses 2 and 7 but lets 4 pass. With neither bit set, type 1 passes.
    const Case cases[] = {
        {0, 1, true},
        {kPropertyTrackBit0, 1, false}, {kPropertyTrackBit0, 2, true}, {kPropertyTrackBit0, 8, false},
        {kPropertyTrackBit0, 7, true},  {kPropertyTrackBit1, 2, false}, {kPropertyTrackBit1, 4, true},
        {kPropertyTrackBit1, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " type " << c.type);
        item.propertyIndex = addItemRecord(c.bits);
        EXPECT_EQ(mayTrackItem(c.type, &item), c.may);
        EXPECT_EQ(itemPropertyBit0(item.propertyIndex), (c.bits & kPropertyTrackBit0) != 0);
        EXPECT_EQ(itemPropertyBit1(item.propertyIndex), (c.bits & kPropertyTrackBit1) != 0);
    }
}

// Uses plain TEST so that no tables are made. When it runs after the fixture's tests in one
// process, it relies on their TearDown having freed the tables.
TEST(PropertyTablesAbsent, TestsAnswerFalse) {
    PlainItem item;
    item.propertyIndex = 0;
    EXPECT_FALSE(hasItemPropertyFlag(&item));
    EXPECT_FALSE(hasItemPropertyFlag(nullptr));
    EXPECT_FALSE(itemPropertyByte4Bit4(0));
    EXPECT_FALSE(textBoxPropertyByte2Bit1(0));
    EXPECT_EQ(appendItemPropertyRecord(nullptr), -1);
    // Without a table no bit refuses the item, so tracking is allowed although the flag tests
    // above answer false.
    EXPECT_TRUE(mayTrackItem(1, &item));
}

}  // namespace
