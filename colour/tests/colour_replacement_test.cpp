// Colour replacement: in every kind of item of the layout, in style sheets (a based-on-none
// character style taking its own id), in the text formats in use and in modules' data
// through hook 17; the program's default style sheets without a document; the errors of
// the add-on entry; the scripted replacement dialog; and marking style colours.
#include "colour/colour_replacement.h"

#include "colour/colour_table_queries.h"
#include "colour/tests/colour_test_support.h"
#include "colour/tests/item_colour_support.h"
#include "document/document_operations.h"
#include "modules/hook_bus.h"
#include "resources/default_lists.h"
#include "resources/resource_list.h"
#include "resources/resource_records.h"
#include "resources/resource_tables.h"
#include "text/stories/format_records.h"
#include "text/text_attribute_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

// Each id takes two bytes, so an empty list gives a handle of size 0. The caller disposes the
// handle.
Handle idsOf(std::initializer_list<int16_t> ids) {
    Handle h = HandleNew(int32_t(ids.size() * 2));
    int16_t* at = HandleAs<int16_t>(h);
    for (int16_t id : ids) *at++ = id;
    return h;
}

// The three colours go into separate fields, so a test can tell which of them was replaced.
// snprintf cuts a name that is too long and still ends it with a zero.
ParagraphStyleRecord paragraphStyle(const char* name, int16_t rule1, int16_t rule2, int16_t text) {
    ParagraphStyleRecord r;
    snprintf(r.header.name, sizeof r.header.name, "%s", name);
    r.header.nextStyleId = -1;
    r.firstRule.colourId = rule1;
    r.secondRule.colourId = rule2;
    r.character.colourId = text;
    return r;
}

// A module that keeps a colour of its own and follows the replacement map.
struct MapModule {
    // It is static because the hook is registered as a plain function pointer, and the module's
    // own colour arrives through user.
    static int32_t hook(void* block, void* user) {
        auto* b = static_cast<ColourUseBlock*>(block);
        auto* kept = static_cast<int16_t*>(user);
        if (b->operation != kColourUseReplace) return 0;
        const auto* map = static_cast<const int16_t*>(ObjectFromRef(b->data));
        // The map is indexed by the old id and is read once. A kept 7 finds map[7] = 5 and stays
        // there, without going on to map[5] = 9. The comparison with count must come first, since
        // an id past the end has no entry to read.
        if (*kept < b->count && map[*kept] != kColourKeepsId) *kept = map[*kept];
        return 0;
    }
};

class ColourReplacementTest : public ItemColourTest {
protected:
    // The base class has to be set up first. The order of the records matters, because the tests
    // reach them by index: character 0 is the red one, and paragraph 0 carries 7, 5 and 3.
    void SetUp() override {
        ItemColourTest::SetUp();
        for (const CharacterStyleRecord& r : {characterStyle("Red text", 5), characterStyle("Plain", 2)})
            ASSERT_EQ(characters.addRawRecord(&r, -1, nullptr), 0);
        for (const ParagraphStyleRecord& r : {paragraphStyle("Ruled", 7, 5, 3), paragraphStyle("Other", 2, 2, 2)})
            ASSERT_EQ(paragraphs.addRawRecord(&r, -1, nullptr), 0);
    }
    // Fetches the record from the list at each call, so a check sees it as the replacement left
    // it.
    const CharacterStyleRecord& character(int i) {
        return *static_cast<const CharacterStyleRecord*>(characters.resourceAtIndex(i)->recordData());
    }
    const ParagraphStyleRecord& paragraph(int i) {
        return *static_cast<const ParagraphStyleRecord*>(paragraphs.resourceAtIndex(i)->recordData());
    }

    CharacterStyleList characters;
    ParagraphStyleList paragraphs;
};

TEST_F(ColourReplacementTest, EveryUseMovesToTheNewColourOnce) {
    // Old 5 becomes 9 and old 7 becomes 5: the second must not go on to 9.
    item(10)->backgroundColour = 5;
    setFrame(item(11), false, 7, 0x10000, 0x10000);
    // The blend has 3 as its first colour, which is not in the map, and 5 as its second. Only the
    // second may change.
    giveBlend(item(12), 3, 5, 0);
    plainContentOf(item(30))->colour = 7;
    pictures.backgrounds[item(30)] = {5, 0x10000, 0x10000};
    item(41)->backgroundColour = 7;
    FrameColourSet second{true, 5, 0x10000, 0x10000};
    setFrameColourSet(item(42)->geometry, true, second);

    FormatRecords& formats = documentTextAttributeTables(layout())->formatRecords();
    CharacterFormatRecord text;
    text.attributes.colourId = 5;
    int32_t found = 0;
    const int32_t textIndex = formats.findOrAddCharacterFormat(text, nullptr, &found);
    ParagraphFormatRecord rules;
    rules.attributes.firstRuleColour = 7;
    // 4 has no new id. It stands beside a colour that is replaced and shows that the two rule
    // colours are treated one by one.
    rules.attributes.secondRuleColour = 4;
    const int32_t ruleIndex = formats.findOrAddParagraphFormat(rules, Handle());
    // The indices are used again after the replacement to read the records, so a failed add must
    // end the test here.
    ASSERT_GE(textIndex, 0);
    ASSERT_GE(ruleIndex, 0);

    // The address of this variable goes to the hook as its user data, so the module's replacement
    // can be read here directly.
    int16_t moduleColour = 7;
    registerCodeHandler(kProgramOwnerCode, kHookColourUse, &MapModule::hook, kHookModeInTurn, kHookPriorityFirst,
                        nullptr, &moduleColour);

    // Old and new ids belong together by position, 5 with 9 and 7 with 5. The 10 in the call
    // bounds the ids, and the final 1 asks for the items to take part.
    Handle olds = idsOf({5, 7}), news = idsOf({9, 5});
    EXPECT_EQ(replaceColoursInStyles(&paragraphs, &characters, olds, news, 10, 1), 1);
    HandleDispose(olds);
    HandleDispose(news);

    EXPECT_EQ(item(10)->backgroundColour, 9);
    EXPECT_EQ(frameColourSet(item(11)->geometry, false).colour, 5) << "7 becomes 5, and stays 5";
    EXPECT_EQ(read(item(12), kColourTargetBackground, 2).colour, 9) << "the blend's second colour";
    EXPECT_EQ(plainContentOf(item(30))->colour, 5);
    EXPECT_EQ(pictures.backgrounds[item(30)].colour, 9);
    EXPECT_EQ(item(41)->backgroundColour, 5) << "group members";
    EXPECT_EQ(frameColourSet(item(42)->geometry, true).colour, 9) << "the second frame colour";
    EXPECT_EQ(item(50)->backgroundColour, 50) << "an id with no entry stays";

    // The formats are changed in place, so the indices from before the call still lead to the same
    // records.
    EXPECT_EQ(int32_t(formats.characterRecord(textIndex).attributes.colourId), 9);
    EXPECT_EQ(int32_t(formats.paragraphRecord(ruleIndex).attributes.firstRuleColour), 5);
    EXPECT_EQ(int32_t(formats.paragraphRecord(ruleIndex).attributes.secondRuleColour), 4);

    EXPECT_EQ(int32_t(character(0).character.colourId), 9);
    EXPECT_EQ(int32_t(character(0).header.nextStyleId), characters.resourceAtIndex(0)->id)
        << "a style based on none gets its own id when its colour is replaced";
    EXPECT_EQ(int32_t(character(1).character.colourId), 2);
    EXPECT_EQ(int32_t(paragraph(0).firstRule.colourId), 5);
    EXPECT_EQ(int32_t(paragraph(0).secondRule.colourId), 9);
    EXPECT_EQ(int32_t(paragraph(0).character.colourId), 3);
    EXPECT_EQ(moduleColour, 5) << "the module replaced its colour by the map";
}

TEST_F(ColourReplacementTest, WithoutItemsOrOldIdsOnlyTheStylesOrNothingChange) {
    item(10)->backgroundColour = 5;
    Handle olds = idsOf({5}), none = HandleNew(0);
    EXPECT_EQ(replaceColoursInStyles(&paragraphs, &characters, none, nullptr, 10, 1), 0) << "no old ids";
    EXPECT_EQ(int32_t(character(0).character.colourId), 5);
    // The final 0 leaves the items out, so the background of item 10 keeps its 5 while the style
    // with the same colour changes.
    EXPECT_EQ(replaceColoursInStyles(&paragraphs, &characters, olds, nullptr, 10, 0), 1);
    EXPECT_EQ(int32_t(character(0).character.colourId), 1) << "without new ids the colour becomes black";
    EXPECT_EQ(item(10)->backgroundColour, 5) << "items take part only when asked";
    EXPECT_EQ(replaceColoursInStyles(&paragraphs, &characters, olds, nullptr, -4, 1), 0) << "no colours at all";
    // Both lists hold 2, the colour of the style Plain. The first is paired with a single new id
    // and must change nothing. The second has 500 beside it, past the limit of 10, which must not
    // keep 2 from being replaced.
    Handle two = idsOf({2, 3}), beyond = idsOf({2, 500});
    EXPECT_EQ(replaceColoursInStyles(&paragraphs, &characters, two, olds, 10, 1), 0) << "one new id for two old";
    EXPECT_EQ(int32_t(character(1).character.colourId), 2) << "refused before anything changed";
    EXPECT_EQ(replaceColoursInStyles(&paragraphs, &characters, beyond, nullptr, 10, 1), 1)
        << "an old id beyond the highest is passed by";
    EXPECT_EQ(int32_t(character(1).character.colourId), 1);
    // The ids stay the caller's after each call, whether it succeeded or was refused, so all four
    // handles are disposed here.
    for (Handle h : {olds, none, two, beyond}) HandleDispose(h);
}

TEST_F(ColourReplacementTest, StyleColoursAndTextFormatsAreMarkedInTheUsageTable) {
    ColourUsageTable usage = newColourUsageTable();
    // The expected ids are the colours of both lists taken together, 5 and 2 from the characters
    // and 7, 5, 3 and 2 from the paragraphs. 4 is in neither.
    markColoursOfRecordLists(usage, &paragraphs, &characters);
    for (int16_t id : {2, 3, 5, 7}) EXPECT_EQ(handleTableEntry(usage, id), kUsedByStyleSheet) << id;
    EXPECT_EQ(handleTableEntry(usage, 4), 0);

    FormatRecords& formats = documentTextAttributeTables(layout())->formatRecords();
    CharacterFormatRecord text;
    // No style sheet uses 6, so its entry can only come from the text format and must hold that
    // mark alone.
    text.attributes.colourId = 6;
    int32_t found = 0;
    formats.findOrAddCharacterFormat(text, nullptr, &found);
    EXPECT_EQ(markStyleColours(usage, &layout()), 0);
    EXPECT_EQ(handleTableEntry(usage, 6), kUsedByTextFormat);
    HandleDispose(usage);
}

// With no document open the program's default style sheets are replaced and stored.
class DefaultStyleReplacementTest : public ApplicationColoursTest {};

TEST_F(DefaultStyleReplacementTest, TheDefaultStyleSheetsAreReplacedAndStored) {
    // replaceColour refuses ids that are not in the table, so both must exist or the test would
    // fail for another reason.
    ASSERT_TRUE(colourIdExists(nullptr, 1));
    ASSERT_TRUE(colourIdExists(nullptr, 5));
    CharacterStyleList stored;
    const CharacterStyleRecord black = characterStyle("Black text", 1);
    ASSERT_EQ(stored.addRawRecord(&black, -1, nullptr), 0);
    ASSERT_EQ(storeListAsDefault(stored, kResourceCharacterStyles), 0);

    EXPECT_EQ(replaceColour(1, 5), 0);
    // A second list is loaded from the stored default. The list called stored keeps its own copy
    // in memory and would not show whether the change was saved.
    CharacterStyleList reloaded;
    loadResourceList(reloaded, kResourceCharacterStyles, 1);
    ASSERT_EQ(reloaded.count(), 1);
    EXPECT_EQ(int32_t(static_cast<const CharacterStyleRecord*>(reloaded.resourceAtIndex(0)->recordData())->character.colourId),
              5);

    ColourUsageTable usage = newColourUsageTable();
    // Without a layout the marks come from the default style sheets, where the replacement has
    // just put 5.
    EXPECT_EQ(markStyleColours(usage, nullptr), 0);
    EXPECT_EQ(handleTableEntry(usage, 5), kUsedByStyleSheet) << "the defaults' colours";
    HandleDispose(usage);
}

TEST_F(DefaultStyleReplacementTest, TheEntryChecksBothIdsAndTheChooserMayCancel) {
    struct Case {
        int16_t oldId, newId;
        int32_t want;
        const char* why;
    };
    // The first two rows fail on the old id and the others on the new one, each with a valid
    // partner, so the code shows which id was refused. The cast is needed because 0x8002 does not
    // fit a signed 16-bit number inside braces.
    const Case cases[] = {
        {-5, 5, kReplaceBadOldId, "an old id with bit 15"},
        {900, 5, kReplaceBadOldId, "an old id not in the table"},
        {1, 901, kReplaceBadNewId, "a new id not in the table"},
        {1, int16_t(0x8002), kReplaceBadNewId, "a new id with bit 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(replaceColour(c.oldId, c.newId), c.want);
        // The code is both returned and kept as the last error, and the two must agree.
        EXPECT_EQ(lastErrorCode(), c.want);
    }

    std::vector<int16_t> asked;
    EXPECT_EQ(replaceColourByChoice(1), -1) << "no dialog installed";
    // The chooser is given the old id and answers the new one. Its -1 means cancelled, and the
    // caller gets the same -1 as with no chooser at all.
    setColourReplacementChooser([&](int16_t old) {
        asked.push_back(old);
        return int16_t(-1);
    });
    EXPECT_EQ(replaceColourByChoice(1), -1) << "cancelled";
    setColourReplacementChooser([&](int16_t old) {
        asked.push_back(old);
        return int16_t(5);
    });
    EXPECT_EQ(replaceColourByChoice(1), 0);
    // Three calls were made but only two are recorded, since the first found no chooser to ask.
    EXPECT_EQ(asked, (std::vector<int16_t>{1, 1}));
    // The chooser holds a reference to the local asked, so it must be removed before the test
    // ends, or a later call would write to a vector that is gone.
    setColourReplacementChooser(nullptr);
}

}  // namespace
