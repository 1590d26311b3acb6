/*
 * Checks that attribute sets keep their meaning when taken in one document and read in another. A
 * character set is built from a block, a style id and the source's tables; reading it resolves
 * style, colour and font names in the target and interns module data in the target's own list
 * table. Ids and indices differ between the two sides on purpose, so a number copied across
 * unchanged would show up. Paragraph sets are tested on their raw contents and their own tab copy,
 * and value objects on equality by class and number.
 */
#include "text/text_attribute_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "colour/colour_list.h"
#include "colour/colour_model.h"
#include "colour/colour_table_queries.h"
#include "colour/tests/colour_test_support.h"
#include "fonts/tests/test_fonts.h"
#include "modules/hook_bus.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/resource_entries.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "text/stories/module_data_lists.h"

namespace {

// Two documents' style lists and colour tables, the module data lists of their text, and
// the font service on the test fonts. A set is taken in the source and read in the target.
class TextAttributeSetsTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        startHookBus();
        // The lookup of the font number below goes through fontService(), so the test service has
        // to exist first.
        fonts_.emplace(folder_);
        for (Side* side : {&from, &to}) {
            side->tables = apiNewResourceTables();
            ASSERT_NE(side->tables, nullptr);
            ASSERT_EQ(colourTableOfTables(side->tables, &side->colours), 0);
            ASSERT_TRUE(addBuiltInColours(side->tables->colours));
        }
        sans = fontService().fontNumberOfName("DejaVu Sans");
        ASSERT_GT(sans, 0);
    }
    // Undoes SetUp in reverse order: the tables go before the font service, the cleanup callbacks
    // run while the hook bus is still up, and the base fixture comes last.
    void TearDown() override {
        for (Side* side : {&from, &to}) apiDisposeResourceTables(side->tables);
        fonts_.reset();
        runCleanupCallbacks();
        stopHookBus();
        ColourTest::TearDown();
    }

    struct Side {
        ResourceTables* tables = nullptr;
        ColourTable* colours = nullptr;
        HandleListTable lists;
        const ResourceList* styles() const { return &tables->characterStyles; }
    };
    // The id stays kNoColour if the list does not write one, so the caller gets a recognisable
    // value instead of an uninitialised number.
    static int16_t addColour(const Side& side, const char* name, std::vector<uint16_t> rgb) {
        int16_t id = kNoColour;
        colourListOf(side.colours)->addColourDefinition(modelColour(name, kRgbModel, rgb), &id);
        return id;
    }
    // addResource reports the position of the new record, not its id, so the id is read back from
    // the list at that position. Tests need the id because that is what take() receives.
    static int32_t addStyle(const Side& side, const char* name) {
        CharacterStyleRecord r{};
        setRecordName(r.header.name, name);
        r.character.colourId = -1;
        int32_t at = -1;
        EXPECT_EQ(side.tables->characterStyles.addResource(CharacterStyleResource(r), -1, &at), 0);
        return side.tables->characterStyles.resourceAtIndex(at)->id;
    }
    // An interned list of one entry per (module, value), each with 4 bytes of data.
    static int16_t addList(Side& side, std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
        ModuleDataList list;
        for (auto [module, value] : entries) {
            Handle data = HandleNew(4);
            std::memcpy(*data, &value, 4);
            ModuleDataEntry e{};
            e.moduleId = module;
            e.flags = 1;
            e.value = value;
            e.data = data.ref();
            // The handle is disposed right after the append, so the list must hold its own copy of
            // the four bytes; the sharing test later reads them back out of a set.
            EXPECT_EQ(appendModuleDataEntry(list, e), 0);
            HandleDispose(data);
        }
        // The returned index is one-based, since 0 in a block means no list. Calls on the table
        // itself count from zero, which is why the tests pass index - 1 to entry(), list() and
        // releaseFormatList().
        return internFormatList(side.lists, list);
    }

    // Always resolves against the source side, while read() uses the target's tables alone. No
    // test passes one side's tables to the other's step.
    std::unique_ptr<CharacterAttributeSet> take(const CharacterAttributes& block, int32_t styleId) {
        return makeCharacterAttributeSnapshot(block, styleId, from.styles(), from.colours, from.lists);
    }
    // The set read into the target over a block of 0xA5 bytes, so that untouched fields show.
    CharacterAttributes read(const CharacterAttributeSet& set, int32_t* styleId = nullptr) {
        CharacterAttributes b;
        std::memset(static_cast<void*>(&b), 0xA5, sizeof b);
        int32_t id = 0;
        readCharacterAttributeSet(set, &b, &id, to.styles(), to.colours, to.lists);
        if (styleId) *styleId = id;
        return b;
    }

    Side from, to;
    int16_t sans = 0;
    TempFolder folder_;
    std::optional<TestFontService> fonts_;
};

// The neutral block: no font, the id that pairs with an empty colour name, and a scale of 1.0.
// Everything else is zero, which also means variant kind 0 and no module data, so each test sets
// just the fields it is about.
CharacterAttributes plainBlock() {
    CharacterAttributes b{};
    b.fontNumber = -1;
    b.colourId = -2;
    b.blockValue8 = kFixedOne;
    return b;
}

TEST_F(TextAttributeSetsTest, ABlockTakenInOneDocumentReadsBackInAnotherByNameAndValue) {
    addStyle(to, "Filler");  // the target's "Emphasis" gets another id
    const int32_t sourceStyle = addStyle(from, "Emphasis");
    const int32_t targetStyle = addStyle(to, "Emphasis");
    // If both documents gave the style the same id, a plain copy of the id would pass the later
    // check without any lookup by name. The colours get the same precaution.
    ASSERT_NE(sourceStyle, targetStyle);
    addColour(to, "Filler", {1, 2, 3});
    const int16_t sourceGold = addColour(from, "Gold", {0xFFFF, 0xC000, 0});
    const int16_t targetGold = addColour(to, "Gold", {0xFFFF, 0xC000, 0});
    ASSERT_NE(sourceGold, targetGold);

    CharacterAttributes b = plainBlock();
    b.fontNumber = sans;
    // 0x401 is bits 10 and 0. Bit 10 lies above the low byte, so a style cut down to eight bits
    // would fail the checks.
    b.typeStyle = 0x401;
    b.fontSize = 12 * kFixedOne;
    // The variant kind sits in bits 2 to 4, here 3. The filler 0xA5A5 holds 1 in those bits, so
    // reading 3 back proves that the field was written.
    b.charFlags = 0x8000 | (3 << 2);
    b.values16[0] = 11;
    b.values16[1] = -22;
    b.values16[2] = 33;
    b.values16[3] = 0x4400;
    b.values16[4] = 99;  // a parameter only kind 5 carries
    b.bytes36[0] = 1;
    b.bytes36[1] = 2;
    b.bytes36[2] = 3;
    b.value44 = 77;
    b.openTypeFeatures = 0x1234;
    b.charFlags2 = 0xF0F3;
    b.blockValue64 = 5000;
    b.blockValue68 = 6000;
    b.colourId = sourceGold;

    const auto set = take(b, sourceStyle);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->styleName()->text().str(), "Emphasis");
    EXPECT_EQ(set->font()->name().str(), "DejaVu Sans");
    EXPECT_EQ(set->font()->extraValue(), 77);
    EXPECT_TRUE(FontStyleBitTests::bit(*set->font(), 10));
    EXPECT_FALSE(FontStyleBitTests::plain(*set->font()));
    EXPECT_EQ(set->colour()->name().str(), "Gold");

    int32_t styleId = -1;
    const CharacterAttributes r = read(*set, &styleId);
    EXPECT_EQ(styleId, targetStyle) << "the style is found again by name";
    EXPECT_EQ(r.fontNumber, sans);
    EXPECT_EQ(r.typeStyle, 0x401);
    EXPECT_EQ(r.fontSize, 12 * kFixedOne);
    EXPECT_EQ(r.colourId, targetGold) << "the colour is found again by name";
    EXPECT_EQ(r.blockValue64, 5000);
    EXPECT_EQ(r.blockValue68, 6000);
    EXPECT_EQ((r.charFlags >> 2) & 7, 3);
    EXPECT_EQ(r.charFlags & 0x8000, 0x8000) << "other flag bits stay";
    EXPECT_EQ(r.values16[4], 0) << "a kind other than 5 has no parameter";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.values16[i], b.values16[i]) << i;
    EXPECT_EQ(r.bytes36[0], 1);
    EXPECT_EQ(r.bytes36[1], 2);
    EXPECT_EQ(r.bytes36[2], 3);
    EXPECT_EQ(r.bytes36[3], 0xA5) << "the fourth byte is not carried";
    EXPECT_EQ(r.words40[1], int16_t(0xA5A5)) << "the word at 42 is not carried";
    EXPECT_EQ(uint32_t(r.value44), 0xA5A5A5A5u) << "the extra font value is not written back";
    EXPECT_EQ(r.openTypeFeatures, 0x1234u);
    // The filler is 0xA5A5 and the source 0xF0F3. Clearing the two low bits of the filler gives
    // 0xA5A4, and the source's low bits, 3, make it 0xA5A7; the source's upper bits leave no
    // trace.
    EXPECT_EQ(r.charFlags2, 0xA5A7) << "only the two low bits are carried";
    EXPECT_EQ(r.words48[0], 0) << "no module data";
}

TEST_F(TextAttributeSetsTest, ScalesVariantsAndNamesThatNoLongerResolve) {
    struct Case {
        uint16_t flags;
        Fixed value8;
        Fixed wantFirst, wantSecond;
        uint16_t wantFlagBit;
        Fixed wantValue8;
        const char* why;
    };
    // A block stores one scale, and bit 0 of its flags tells which of the two it is; the set holds
    // both, with 1.0 for the other. With flag 1 and 0x18000 the set has 1.0 and 1.5, and the
    // second being other than 1.0 brings the bit back. When both are 1.0 the bit carries no
    // information and is cleared, even though the filler has it set.
    const Case cases[] = {
        {1, 0x18000, kFixedOne, 0x18000, 1, 0x18000, "the second scale is 1.5"},
        {0, 0x18000, 0x18000, kFixedOne, 0, 0x18000, "the first scale is 1.5"},
        {1, kFixedOne, kFixedOne, kFixedOne, 0, kFixedOne, "both 1.0 read back with bit 0 clear"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CharacterAttributes b = plainBlock();
        b.charFlags = c.flags;
        b.blockValue8 = c.value8;
        const auto set = take(b, 0);
        EXPECT_EQ(set->firstScale(), c.wantFirst);
        EXPECT_EQ(set->secondScale(), c.wantSecond);
        const CharacterAttributes r = read(*set);
        EXPECT_EQ(r.blockValue8, c.wantValue8);
        EXPECT_EQ(r.charFlags & 1, c.wantFlagBit);
    }

    // Three bits can hold 0 to 7, but the kinds stop at 5, so 6 and 7 fall back to 0. The
    // parameter is filled in every time: kind 5 brings back 4321, while the others must overwrite
    // the filler with 0.
    for (int kind = 0; kind < 8; ++kind) {
        SCOPED_TRACE(kind);
        CharacterAttributes b = plainBlock();
        b.charFlags = uint16_t(kind << 2);
        b.values16[4] = 4321;
        const auto set = take(b, 0);
        const auto variant = set->variant();
        const int want = kind <= 5 ? kind : 0;
        EXPECT_EQ(characterVariantKind(variant.get()), want);
        const CharacterAttributes r = read(*set);
        EXPECT_EQ((r.charFlags >> 2) & 7, want);
        EXPECT_EQ(r.values16[4], want == 5 ? 4321 : 0);
    }

    // Names: an empty colour name and id -2 belong together; a missing style gives 0, an
    // empty one -2; an unknown font -1.
    const int32_t gone = addStyle(from, "Only in the source");
    CharacterAttributes b = plainBlock();
    b.fontNumber = sans;
    // The style exists in the source, so its name is taken; the target has no such name, and the
    // id comes back as 0 and not as the source's number.
    const auto missing = take(b, gone);
    EXPECT_EQ(missing->colour()->name().str(), "");
    int32_t styleId = -1;
    CharacterAttributes r = read(*missing, &styleId);
    EXPECT_EQ(r.colourId, -2);
    EXPECT_EQ(styleId, 0);
    b.colourId = addColour(from, "Rose", {0xFFFF, 0x8000, 0x8000});
    EXPECT_EQ(read(*take(b, 0)).colourId, -2) << "a colour the target lacks";
    b.colourId = -2;
    EXPECT_EQ(read(*take(b, -2), &styleId).fontNumber, sans);
    EXPECT_EQ(styleId, -2);
    EXPECT_EQ(styleNameOfId(from.styles(), 12345).str(), kStyleNameUnknown);
    // styleId still holds -2 from the read before, so the 0 expected next shows that this read
    // wrote it.
    read(*take(b, 12345), &styleId);
    EXPECT_EQ(styleId, 0) << "an id no style has names no style in the target";
    b.fontNumber = -1;
    EXPECT_EQ(read(*take(b, 0)).fontNumber, -1) << "a block without a font";
    b.fontNumber = 32000;
    EXPECT_EQ(take(b, 0)->font()->name().str(), "");
    EXPECT_EQ(read(*take(b, 0)).fontNumber, -1) << "a font this process lacks";
}

TEST_F(TextAttributeSetsTest, EqualModuleDataListsAreSharedInTheTarget) {
    CharacterAttributes b = plainBlock();
    const auto none = take(b, 0);
    EXPECT_FALSE(none->moduleData()->cursor().more()) << "index 0 makes an empty list";
    EXPECT_EQ(read(*none).words48[0], 0) << "an empty list gives index 0";

    const int16_t first = addList(from, {{0x1000, 7}, {0x2000, 8}});
    addList(from, {{0x3000, 9}});
    const int16_t second = addList(from, {{0x3000, 9}});  // the same list again
    // Interning an equal list again adds a use to the existing entry instead of a second entry,
    // hence the count of 2.
    ASSERT_EQ(from.lists.entry(uint32_t(second - 1)).useCount, 2);
    b.words48[0] = first;
    const auto one = take(b, 0);
    const auto two = take(b, 0);
    // Both sets were taken before this release, so the walk below and the reads into the target
    // work from what the sets hold themselves.
    releaseFormatList(from.lists, first - 1);  // the source's list is gone
    int n = 0;
    const auto entries = one->moduleData();
    for (ModuleDataListCursor c = entries->cursor(); c.more(); c.advance(), ++n) {
        EXPECT_EQ(c.current()->identity()->moduleId(), n == 0 ? 0x1000u : 0x2000u);
        EXPECT_EQ(c.current()->identity()->name().str(), kStyleNameOfNone);
        ASSERT_TRUE(c.current()->data());
        EXPECT_EQ(*reinterpret_cast<uint32_t*>(*c.current()->data()), n == 0 ? 7u : 8u);
    }
    EXPECT_EQ(n, 2);

    // Takes index 1 in the target, so the list carried over must land on another index; a result
    // of 1 would name this unrelated list.
    addList(to, {{0x5000, 1}});
    const int16_t a = read(*one).words48[0];
    const int16_t c = read(*two).words48[0];
    ASSERT_GT(a, 0);
    EXPECT_EQ(a, c) << "the second set shares the first one's list";
    EXPECT_NE(a, 1);
    // Each read adds a use for the block it fills, and two reads of equal lists make 2. The count
    // stays although the blocks themselves were temporaries.
    EXPECT_EQ(to.lists.entry(uint32_t(a - 1)).useCount, 2);
    const ModuleDataList* list = to.lists.list(uint32_t(a - 1));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 2u);
    EXPECT_EQ(list->entry(1).value, 8u);
}

TEST_F(TextAttributeSetsTest, AnInactiveEntryRemovesTheModulesEarlierOne) {
    ModuleDataList list;
    // Both entries name the same module: the first has flags 1 and value 5, the second flags 0 and
    // value 6. The second cancels the first and leaves no entry of its own, so the target interns
    // nothing and its table stays empty.
    for (auto [flags, value] : {std::pair{1, 5}, std::pair{0, 6}}) {
        ModuleDataEntry e{};
        e.moduleId = 0x7000;
        e.flags = uint16_t(flags);
        e.value = uint32_t(value);
        ASSERT_EQ(appendModuleDataEntry(list, e), 0);
    }
    CharacterAttributes b = plainBlock();
    b.words48[0] = internFormatList(from.lists, list);
    EXPECT_EQ(read(*take(b, 0)).words48[0], 0) << "nothing is left to share";
    EXPECT_EQ(to.lists.count(), 0u);
}

TEST_F(TextAttributeSetsTest, AParagraphSetKeepsItsOwnTabListCopy) {
    TabListTable tabs;
    Handle stops = HandleNewClear(2 * kTabStopSize);
    (*stops)[4] = 0x42;
    // Tab list indices start at 0 and -1 stands for no list, unlike the one-based module data
    // index, so the block stores this number as it is.
    const int32_t index = tabs.findOrAdd(stops);
    ASSERT_GE(index, 0);
    ParagraphAttributes block{};
    block.tabListRef = int16_t(index);
    block.hjSetId = 3;
    const auto set = makeParagraphAttributeSnapshot(block, tabs, String("Body"));
    // Both the table's entry and the handle it was made from are gone before the set is asked for
    // its contents, so the marker byte 0x42 can only come from the set's own copy.
    tabs.release(index);  // the table's copy is gone
    HandleDispose(stops);

    ParagraphAttributes out{};
    uint32_t word = 0;
    Handle own;
    set->rawContents(&out, &word, &own);
    EXPECT_EQ(std::memcmp(&out, &block, sizeof block), 0);
    TabListEntry e{};
    e.useCount = 1;
    e.stopCount = 2;
    uint32_t want = 0;
    // The expected word is the first four bytes of an entry with use count 1 and two stops.
    // Copying it out of the struct keeps the check independent of byte order.
    std::memcpy(&want, &e, 4);
    EXPECT_EQ(word, want) << "use count and tab count";
    ASSERT_TRUE(own);
    EXPECT_EQ(HandleSize(own), 2 * kTabStopSize);
    EXPECT_EQ((*own)[4], 0x42);
    EXPECT_EQ(set->styleName()->text().str(), "Body");

    block.tabListRef = -1;
    const auto without = makeParagraphAttributeSnapshot(block, tabs, String(""));
    // The block pointer may be null when only the tab data is wanted. word and own still hold the
    // first call's results, so 0 and an empty handle show that both are overwritten when there is
    // no tab list.
    without->rawContents(nullptr, &word, &own);
    EXPECT_EQ(word, 0u);
    EXPECT_FALSE(own);
}

// Empty tags that serve just to make two distinct classes from one template.
struct FirstValueKind {};
struct SecondValueKind {};

TEST(IntValueObjects, DifferByValueAndByClass) {
    const IntValueObject<FirstValueKind> one(1), same(1), two(2);
    // Holds the same number as one, so the difference expected between them can only come from the
    // class.
    const IntValueObject<SecondValueKind> other(1);
    EXPECT_FALSE(one.differs(same));
    EXPECT_TRUE(one.differs(two));
    EXPECT_TRUE(one.differs(other)) << "another class always differs";
    EXPECT_FALSE(one.copy()->differs(one));
}

}  // namespace
