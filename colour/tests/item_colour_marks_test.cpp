/*
 * Checks which colour ids items, page chains and placed EPS pictures mark in a colour usage table,
 * and how the name is parsed out of an EPS custom colour entry. The marking tests build items with
 * distinct colour ids, mark them into the fixture's table and compare the nonzero entries with an
 * expected map from id to bits. That table is replaced before each case, so marks from one case
 * cannot satisfy or spoil the next. The EPS picture test feeds its entries through a replaceable
 * reader, while the parser test needs no fixture at all.
 */
#include "colour/item_colour_marks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "colour/colour_lookup.h"
#include "colour/colour_model.h"
#include "colour/colour_table_queries.h"
#include "colour/ink_colours.h"
#include "colour/tests/item_colour_fixture.h"
#include "items/item_object.h"

namespace {

class ItemColourMarks : public ItemColourFixture {
protected:
    void SetUp() override {
        ItemColourFixture::SetUp();
        usage = newColourUsageTable();
    }
    void TearDown() override {
        // The override query and the EPS reader are set through free functions and outlive the
        // fixture, so both are cleared here before another test can reach them.
        setItemColourOverrideQuery(nullptr);
        setEpsColourInfoReader(nullptr);
        disposeHandleAt(usage);
        ItemColourFixture::TearDown();
    }
    // The ids 1 to 63 marked, with their bits.
    std::map<int16_t, uint16_t> marked() const {
        std::map<int16_t, uint16_t> out;
        // Id 0 is skipped, so items made with colour 0 add nothing to the maps, and an id of 64 or
        // more would go unnoticed.
        for (int16_t id = 1; id < 64; ++id)
            if (uint16_t bits = handleTableEntry(usage, id)) out[id] = bits;
        return out;
    }
    Handle usage;
};

// Answers for item 4 alone. The expected map of that case holds 30 but not 31, so the override's
// second colour is not expected among the marks.
bool blendOf30And31(ItemObject* item, ItemColourOverride* out) {
    if (item->itemId != 4) return false;
    out->colour = 30;
    out->secondColour = 31;
    return true;
}

// Each item has ids of its own, so a mark tells which field it came from: the line has background
// 10 and frame colours 11 and 12, and the missing 10 shows that its background was left out.
TEST_F(ItemColourMarks, OneItemByItsShapeFieldsAndOverride) {
    ItemObject* line = make(kItemPlain, 1, 10, 11, 12);
    line->shapeCode = 1;
    ItemObject* noBackground = make(kItemPlain, 2, 13, 14, 15);
    noBackground->field18Flag = 1;
    ItemObject* framed = make(kItemPlain, 3, 16, 17, 18);
    // With the frame test on, this word lets the frame colours 17 and 18 through; the item without
    // it and without a background marks nothing.
    framed->geometry.words[0] = 1;
    ItemObject* blended = make(kItemPlain, 4, 19, 0, 0);
    setItemColourOverrideQuery(blendOf30And31);

    struct Case {
        const char* why;
        ItemObject* item;
        bool withFrameTest;
        std::map<int16_t, uint16_t> want;
    };
    const Case cases[] = {
        {"a line marks exactly its frame colours", line, true, {{11, 4}, {12, 4}}},
        {"no background: the frame colours", noBackground, false, {{14, 4}, {15, 4}}},
        {"no background and no frame: nothing", noBackground, true, {}},
        {"a frame passes the frame test", framed, true, {{16, 4}, {17, 4}, {18, 4}}},
        {"the override's colour and the background", blended, true, {{19, 4}, {30, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        disposeHandleAt(usage);
        usage = newColourUsageTable();
        markItemColours(c.item, usage, c.withFrameTest);
        EXPECT_EQ(marked(), c.want);
    }
}

// The group's own background 21 appears in neither expected map, only its member's 22, which shows
// that the walk goes into the group.
TEST_F(ItemColourMarks, ChainsOfAPageWithGroupsTextAndPictures) {
    SpreadRecord spread(kDocumentId);
    spread.backgroundColour = 9;
    ItemObject* plain = make(kItemPlain, 1, 20, 0, 0);
    ItemObject* group = make(kItemGroup, 2, 21, 0, 0);
    ItemObject* member = make(kItemPlain, 5, 22, 0, 0);
    group->members.push_back(member);
    ItemObject* box = make(kItemTextBox, 6, 23, 0, 0);
    // Colour 24 is used only by the text. It is expected with the flag alone, and then with bit 8,
    // while colours of items have bit 4.
    setCharacterColour(storyFor(box, u"Text"), 0, 24);
    ItemObject* picture = make(kItemPictureBox, 7, 0, 0, 0);
    ASSERT_TRUE(setPictureColour(picture, 25));
    for (ItemObject* item : {plain, group, box, picture}) spread.appendItem(item);

    struct Case {
        const char* why;
        uint8_t flag;
        std::map<int16_t, uint16_t> want;
    };
    const Case cases[] = {
        {"every colour, text formats left to the frame test", 0, {{9, 4}, {20, 4}, {22, 4}, {23, 4}, {25, 4}}},
        {"the flag: text formats, no spread", 1, {{20, 4}, {22, 4}, {23, 4}, {24, 8}, {25, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        disposeHandleAt(usage);
        usage = newColourUsageTable();
        ItemColourWalker walker{usage, c.flag};
        EXPECT_FALSE(markPageChainColours(walker, &spread));
        // The page record itself, as the page range walk marks it.
        if (!c.flag) markItemColours(&spread, usage, false);
        EXPECT_EQ(marked(), c.want);
    }
    // The fixture deletes these items in its TearDown, the member included, so the local spread
    // and the group must let go of them before the spread ends.
    spread.firstItem = nullptr;
    for (ItemObject* item : {plain, group, box, picture}) item->next = nullptr;
    group->members.clear();
}

TEST(EpsCustomColours, ParsesCmykAndRgbEntries) {
    struct Case {
        const char* entry;
        const char* name;  // null: not a custom colour
    };
    const Case cases[] = {
        {"0 0 0 1 (Black)", "Black"},
        {"1 0.5 0 (Sky Blue)", "Sky Blue"},
        {".2 .3 .4 .1 (A \\(bracketed\\) name)", "A (bracketed) name"},
        {"0 0 0 1 (Nested (inner) name)", "Nested (inner) name"},
        {"0 0 (Two numbers)", nullptr},
        {"0 0 0 1 Unbracketed", nullptr},
        {"0 0 0 1 (Unclosed", nullptr},
        {"0 0 0 1 ()", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        char name[kEpsColourEntryText];
        // This is an assert because the buffer is uninitialised: after a wrong refusal the
        // comparison below would read garbage.
        ASSERT_EQ(parseEpsCustomColour(c.entry, name, sizeof name), c.name != nullptr);
        if (c.name) { EXPECT_STREQ(name, c.name); }
    }
    // Four bytes hold three characters and the terminator, while "Longer" needs seven.
    char small[4];
    EXPECT_FALSE(parseEpsCustomColour("0 0 0 1 (Longer)", small, sizeof small)) << "a name that does not fit";
}

// Packs the entries one after another, each with its terminating zero and with no count: "junk"
// and "1 0 0 0 (Cyan)" give 5 + 15 = 20 bytes.
Handle entryList(const std::vector<std::string>& entries) {
    std::string packed;
    for (const std::string& e : entries) packed += e + '\0';
    Handle h = HandleNew(int32_t(packed.size()));
    memcpy(*h, packed.data(), packed.size());
    return h;
}

Handle gEntries;
// Hands the list over once and clears the global, so the handle has one holder. An empty handle is
// reported as a failed read, which the unreadable case uses.
EpsColourRead giveEntries(ItemObject*, Handle* out) {
    *out = gEntries;
    gEntries = Handle();
    return *out ? EpsColourRead::kEpsRead : EpsColourRead::kEpsReadFailed;
}

TEST_F(ItemColourMarks, PlacedEpsPictureNamesColours) {
    ColourTable* colours = currentColourTable();
    ASSERT_EQ(colours, application);
    const int16_t cyanInk = colourOfLibraryByIndex(colours, kCmykModel, 0, 1);
    ASSERT_GE(cyanInk, 0);
    ItemObject* box = make(kItemPictureBox, 1, 0, 0, 0);
    setEpsColourInfoReader(giveEntries);
    const int16_t cyan = colourIdByName("Cyan", colours);
    ASSERT_EQ(cyan, 5) << "the fixed process cyan";
    // If both ids were equal, the first case could not tell the ink's mark from one on the fixed
    // process colour.
    ASSERT_NE(cyanInk, cyan);

    struct Case {
        const char* why;
        std::vector<std::string> entries;
        bool readable;
        std::map<int16_t, uint16_t> want;
        uint32_t flags;
    };
    const std::string longName = "0 0 0 1 (" + std::string(200, 'x') + ")";
    // The flags tell how the walk ended: 1 when the entries were gone through, even with an
    // unknown name, 3 when a bad entry stopped it before the cyan behind it, and 2 when nothing
    // could be read.
    const Case cases[] = {
        {"the process cyan stands for the table's cyan ink", {"1 0 0 0 (Cyan)"}, true, {{cyanInk, 32}}, 1},
        {"an unknown name marks nothing", {"0 1 0 0 (No Such Colour)"}, true, {}, 1},
        {"an unparsable entry stops the walk", {"junk", "1 0 0 0 (Cyan)"}, true, {}, 3},
        {"an entry longer than its text is cut, not copied past it", {longName, "1 0 0 0 (Cyan)"}, true, {}, 3},
        {"unreadable information", {}, false, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        disposeHandleAt(usage);
        usage = newColourUsageTable();
        gEntries = c.readable ? entryList(c.entries) : Handle();
        markPictureColours(box, usage, true);
        EXPECT_EQ(marked(), c.want);
        EXPECT_EQ(usageTableFlags(usage), c.flags);
    }
}

}  // namespace
