// The census of the resource records and blocks declared from field lists, and what the
// records refer to.
#include <gtest/gtest.h>

#include <cstring>

#include "resources/colour_definition.h"
#include "resources/resource_list.h"
#include "resources/resource_records.h"
#include "toolbox/tests/record_census.h"

namespace {

// Each entry pairs a record with its expected size in bytes, so a changed field list needs its
// number changed here too. Sizes of nested records carry over: the 92-byte header and the 88-byte
// character attributes make up the 180 of CharacterStyleRecord.
#define RESOURCE_RECORDS(RECORD)             \
    RECORD(StyleSheetHeader, 92)             \
    RECORD(StyleCharacterAttributes, 88)     \
    RECORD(CharacterStyleRecord, 180)        \
    RECORD(ParagraphRule, 36)                \
    RECORD(ParagraphStyleRecord, 332)        \
    RECORD(TabStop, 8)                       \
    RECORD(HjSetRecord, 112)                 \
    RECORD(DashStripeRecord, 252)            \
    RECORD(ListDefinitionEntry, 16)          \
    RECORD(ListDefinitionRecord, 584)        \
    RECORD(InkSourceRecord, 28)              \
    RECORD(ResourceRemovedBlock, 24)

GALLEY_RECORD_CENSUS(ResourceRecordsFollowTheirFieldLists, RESOURCE_RECORDS)

TEST(ResourceRecords, FieldsLieAtTheirRecordOffsets) {
    struct Case {
        size_t offset, want;
        const char* field;
    };
    // A nested field's offset is the sum of the outer member's offset and its own. The colour lies
    // 72 bytes into the character attributes, which gives 92 + 72 = 164 in a character style and
    // 242 + 72 = 314 in a paragraph style.
    const Case cases[] = {
        {offsetof(CharacterStyleRecord, character) + offsetof(StyleCharacterAttributes, fontNumber), 92, "font number"},
        {offsetof(CharacterStyleRecord, character) + offsetof(StyleCharacterAttributes, colourId), 164, "colour"},
        {offsetof(ParagraphStyleRecord, character) + offsetof(StyleCharacterAttributes, colourId), 314, "own colour"},
        {offsetof(ParagraphStyleRecord, firstRule) + offsetof(ParagraphRule, colourId), 162, "first rule colour"},
        {offsetof(ParagraphStyleRecord, secondRule) + offsetof(ParagraphRule, dashId), 194, "second rule dash"},
        {offsetof(ParagraphStyleRecord, secondRule) + offsetof(ParagraphRule, colourId), 206, "second rule colour"},
        {offsetof(DashStripeRecord, kind), 168, "dash kind"},
        {offsetof(DashStripeRecord, elementCount), 170, "element count"},
        {offsetof(DashStripeRecord, name), 174, "dash name"},
        {offsetof(HjSetRecord, name), 48, "H&J name"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.offset, c.want) << c.field;
    EXPECT_EQ(resourceNameOffset(ResourceKind::dashes), 174);
    EXPECT_EQ(resourceRecordSize(ResourceKind::listDefinitions), 584);
    // Colours report 0 here, so a caller must not take the result as a record length unchecked.
    EXPECT_EQ(resourceRecordSize(ResourceKind::colours), 0);
}

TEST(ResourceRecords, NamesHoldAtMost63Characters) {
    char field[64];
    // With no zero in the field, reading has to stop by itself at 63 characters.
    std::memset(field, 'x', sizeof field);
    EXPECT_EQ(recordName(field), std::string(63, 'x')) << "a field without a zero";
    // The longest name that fits takes bytes 0 to 62 and leaves byte 63 for the zero.
    setRecordName(field, std::string(63, 'a'));
    EXPECT_EQ(field[63], 0);
    EXPECT_EQ(recordName(field), std::string(63, 'a'));
    // Refilling makes untouched bytes visible: "Body" takes bytes 0 to 3 and its zero byte 4, so
    // byte 5 must still be 'x'.
    std::memset(field, 'x', sizeof field);
    setRecordName(field, "Body");
    EXPECT_EQ(recordName(field), "Body");
    EXPECT_EQ(field[5], 'x') << "the bytes after the zero stay";
    // A longer name is cut to 63 characters rather than refused.
    setRecordName(field, std::string(80, 'b'));
    EXPECT_EQ(recordName(field), std::string(63, 'b'));
}

// The lists are compared element by element, so the order of the references counts as well as
// their content.
TEST(ResourceRecords, ReferencesFollowTheirConditions) {
    using K = ResourceKind;
    using Refs = std::vector<ResourceReference>;
    CharacterStyleRecord c;
    c.character.colourId = 3;
    c.header.nextStyleId = -1;
    c.header.basedOnId = 9;
    EXPECT_EQ(recordReferences(c), (Refs{{K::colours, 3}, {K::characterStyles, 9}}));
    c.character.colourId = -1;
    c.header.nextStyleId = 4;
    EXPECT_EQ(recordReferences(c), (Refs{{K::characterStyles, 4}, {K::characterStyles, 9}}));

    ParagraphStyleRecord p;
    // A negative character style selects the paragraph's own attributes, hence colour 5. H&J set 0
    // is still a reference, as 0 is a valid id there.
    p.characterStyleId = -2;
    p.character.colourId = 5;
    p.hjSetId = 0;
    p.firstRule.dashId = 2;
    p.firstRule.colourId = 6;
    p.secondRule.dashId = 3;
    p.secondRule.colourId = -1;
    p.header.nextStyleId = -3;
    EXPECT_EQ(recordReferences(p), (Refs{{K::colours, 5}, {K::hyphenationSets, 0}}))
        << "own attributes give their colour; rules count only while switched on";
    p.paragraphFlags = kParagraphFirstRule | kParagraphSecondRule;
    // Style 8 now replaces own colour 5, and the second rule keeps its dash 3 though its colour of
    // -1 adds nothing.
    p.characterStyleId = 8;
    EXPECT_EQ(recordReferences(p), (Refs{{K::characterStyles, 8}, {K::hyphenationSets, 0}, {K::dashes, 2},
                                         {K::colours, 6}, {K::dashes, 3}}));

    ListDefinitionRecord l;
    l.entries[0].styleId = -1;
    l.entries[1].styleId = 7;
    EXPECT_TRUE(recordReferences(l).empty()) << "the first entry ends the list";
    // Every entry names the same style, yet 32 references are expected, so duplicates are kept and
    // a formatStyleId of 0 adds none.
    for (auto& e : l.entries) {
        e.styleId = 4;
        e.styleKind = kListEntryCharacterStyle;
        e.formatStyleId = 0;
    }
    EXPECT_EQ(recordReferences(l).size(), 32u) << "all 32 used, no terminator";
    EXPECT_EQ(recordReferences(l).front(), (ResourceReference{K::characterStyles, 4}));
}

}  // namespace
