/*
 * Checks how text resources (colours, styles, H&J sets, dashes and font numbers) pass from one
 * document's tables to another's. The fixture builds a source side and a target side, its helpers
 * add named records to either and read them back by id, and a copier made by copy() turns source
 * ids into target ids. Tests fill the tables first, then ask the copier, then look at what the
 * target holds. The font mapping and the handle form of the H&J lookup work without tables, so
 * those tests lay out their lists in handles and dispose of them themselves.
 */
#include "text/text_resource_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_objects.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_usage.h"
#include "colour/tests/colour_test_support.h"
#include "modules/hook_bus.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/resource_entries.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "text/stories/format_records.h"
#include "text/tests/text_clipboard_fixture.h"

namespace {

// Two documents' tables with their colour tables: the source holds the built-in colours
// and "Gold"; the target the built-in colours only.
class TextResourceCopyTest : public ColourTest {
protected:
    // The hook bus is started before the tables are made, and TearDown stops it after they are
    // gone; keep that nesting when adding a step.
    void SetUp() override {
        ColourTest::SetUp();
        startHookBus();
        // The loop runs over pointers so that the tables land in the members themselves and not in
        // copies of them.
        for (Side* side : {&from, &to}) {
            side->tables = apiNewResourceTables();
            ASSERT_NE(side->tables, nullptr);
            ASSERT_EQ(colourTableOfTables(side->tables, &side->colours), 0);
            ASSERT_TRUE(addBuiltInColours(side->tables->colours));
        }
        // Added to the source alone, so a test decides for itself whether the target has a "Gold"
        // of its own, and with which definition.
        gold = addColour(from, "Gold", {0xFFFF, 0xC000, 0});
    }
    // Undoes SetUp in reverse: the tables go first, then the cleanup callbacks run while the hook
    // bus is still up, then the bus stops and the base fixture ends.
    void TearDown() override {
        for (Side* side : {&from, &to}) apiDisposeResourceTables(side->tables);
        runCleanupCallbacks();
        stopHookBus();
        ColourTest::TearDown();
    }

    // One document's side of a copy. The colour table is obtained from the resource tables in
    // SetUp, and TearDown disposes of the tables alone.
    struct Side {
        ResourceTables* tables = nullptr;
        ColourTable* colours = nullptr;
    };
    TextCopyDocument document(const Side& side) const { return {side.tables, side.colours, nullptr, nullptr}; }
    // Makes a new copier at each call, so a test about remembered answers has to hold on to one
    // copier and ask it twice.
    TextResourceCopy copy(Handle usage = nullptr) const { return TextResourceCopy(document(from), document(to), usage); }

    // Returns the id that the list writes back, or kNoColour if it writes none.
    static int16_t addColour(const Side& side, const char* name, std::vector<uint16_t> rgb) {
        int16_t id = kNoColour;
        colourListOf(side.colours)->addColourDefinition(modelColour(name, kRgbModel, rgb), &id);
        return id;
    }
    // The buffer starts zeroed, so a lookup that writes nothing gives an empty name, which fails a
    // comparison cleanly instead of reading stray bytes.
    static std::string colourName(const Side& side, int16_t id) {
        char name[256] = {};
        getColourInfo(side.colours, id, 0, sizeof name, name);
        return name;
    }

    // Gives the colour's value as text, to be compared with what colourValue builds from the same
    // components; an id without a colour object gives an empty string.
    static std::string valueOf(const Side& side, int16_t id) {
        int32_t which = kColourValueFirst;
        uint32_t model = 0;
        char value[kColourValueTextBytes] = {};
        ColourObject* object = colourObjectOf(side.colours, id);
        if (!object) return {};
        object->getValue(&which, &model, value);
        return value;
    }

    // Returns the new entry's id, not its position: the list reports the position, and the id is
    // read from the entry found there. A position outside the list gives -1. The check is an
    // EXPECT because gtest's ASSERT macros need a function that returns void.
    template <class Entry, class Record>
    static int32_t add(ResourceList& list, const Record& record) {
        int32_t at = -1;
        EXPECT_EQ(list.addResource(Entry(record), -1, &at), 0);
        return at >= 0 && at < list.end() ? list.resourceAtIndex(at)->id : -1;
    }
    static int32_t addCharacter(const Side& side, const char* name,
                                const std::function<void(CharacterStyleRecord&)>& set = {}) {
        CharacterStyleRecord r{};
        setRecordName(r.header.name, name);
        // The rest of the record is zero, but the colour is set to -1, which colourFor hands back
        // as it is, so a plain style brings no colour along. The callback runs last and can
        // override this.
        r.character.colourId = -1;
        if (set) set(r);
        return add<CharacterStyleResource>(side.tables->characterStyles, r);
    }
    static int32_t addParagraph(const Side& side, const char* name,
                                const std::function<void(ParagraphStyleRecord&)>& set = {}) {
        ParagraphStyleRecord r = plainParagraphStyleRecord(name);
        if (set) set(r);
        return add<ParagraphStyleResource>(side.tables->paragraphStyles, r);
    }
    // The value is the content that tells two sets of the same name apart: equal name and value
    // count as the same set, while another value makes a copy necessary.
    static int32_t addHj(const Side& side, const char* name, int32_t value) {
        HjSetRecord r{};
        setRecordName(r.name, name);
        r.value8 = value;
        return add<HyphenationSetResource>(side.tables->hyphenationSets, r);
    }
    static int32_t addDash(const Side& side, const char* name, int16_t elements) {
        DashStripeRecord r{};
        setRecordName(r.name, name);
        r.elementCount = elements;
        return add<DashResource>(side.tables->dashes, r);
    }
    // The id must be in the list, since the position is used unchecked, and Entry must be the type
    // that the list holds, since the cast is static. The reference points into the entry, so copy
    // the record before changing it.
    template <class Entry>
    static const typename Entry::RecordType& recordOf(const ResourceList& list, int32_t id) {
        return static_cast<const Entry&>(*list.resourceAtIndex(list.resourceIndexOfId(id))).record;
    }
    const CharacterStyleRecord& characterOf(int32_t id) const {
        return recordOf<CharacterStyleResource>(to.tables->characterStyles, id);
    }
    const ParagraphStyleRecord& paragraphOf(int32_t id) const {
        return recordOf<ParagraphStyleResource>(to.tables->paragraphStyles, id);
    }
    static int32_t positionOf(const ResourceList& list, int32_t id) { return list.resourceIndexOfId(id); }
    // A name that is not found comes back from the list as a position at or past its end; here
    // that becomes -1, which a test can compare with an id.
    static int32_t idNamed(const ResourceList& list, const char* name) {
        const int32_t at = list.findResourceByName(name);
        return at < list.end() ? list.resourceAtIndex(at)->id : -1;
    }

    Side from, to;
    int16_t gold = kNoColour;
};

TEST_F(TextResourceCopyTest, ColoursKeepFixedIdsFindNamesakesAndCopyTheRest) {
    // The target's "Gold" is blue, so the match below can rest on the name alone and not on equal
    // components.
    const int16_t targetGold = addColour(to, "Gold", {0, 0, 0xFFFF});
    const int16_t rose = addColour(from, "Rose", {0xFFFF, 0x8000, 0x8000});
    TextResourceCopy c = copy();
    for (int16_t fixed : kFixedColourIds) {
        SCOPED_TRACE(fixed);
        EXPECT_EQ(c.colourFor(fixed), fixed);
    }
    EXPECT_EQ(c.colourFor(gold), targetGold) << "a same-named colour of the target stands in";
    const int16_t copied = c.colourFor(rose);
    ASSERT_NE(copied, kColourUnmappable);
    EXPECT_EQ(colourName(to, copied), "Rose");
    // Counted after the first copy, so a second "Rose" made by the repeated request would raise
    // the number.
    const int32_t count = countColours(to.colours, 0x10);
    EXPECT_EQ(c.colourFor(rose), copied) << "the map keeps the answer";
    EXPECT_EQ(countColours(to.colours, 0x10), count) << "a colour is copied once";
    EXPECT_EQ(c.colourFor(-1), -1);
}

TEST_F(TextResourceCopyTest, ANamesakeTakesTheSourceDefinitionOnlyWhenTheTargetDoesNotUseIt) {
    const int16_t targetGold = addColour(to, "Gold", {0, 0, 0xFFFF});
    const std::string blue = colourValue(kRgbModel, {0, 0, 0xFFFF});
    const std::string golden = colourValue(kRgbModel, {0xFFFF, 0xC000, 0});
    ASSERT_EQ(valueOf(to, targetGold), blue);

    // The order of the three parts matters: the used and the null table leave the target's colour
    // blue, while the unused table at the end rewrites it, after which the earlier checks could no
    // longer hold.
    ColourUsageTable usage = newColourUsageTable();
    ASSERT_EQ(markColourUsage(usage, targetGold, kUsedByTextFormat), 0);
    EXPECT_EQ(mapColour(from.colours, to.colours, gold, usage), targetGold);
    EXPECT_EQ(valueOf(to, targetGold), blue) << "a colour in use keeps its definition";
    EXPECT_EQ(mapColour(from.colours, to.colours, gold, nullptr), targetGold);
    EXPECT_EQ(valueOf(to, targetGold), blue) << "without a usage table every colour counts as used";
    HandleDispose(usage);

    ColourUsageTable unused = newColourUsageTable();
    EXPECT_EQ(mapColour(from.colours, to.colours, gold, unused), targetGold);
    EXPECT_EQ(valueOf(to, targetGold), golden) << "an unused namesake takes the source's definition";
    HandleDispose(unused);

    EXPECT_EQ(mapColour(from.colours, nullptr, gold, nullptr), kColourUnmappable);
}

TEST_F(TextResourceCopyTest, ACharacterStyleOfATargetNameIsUsedUnchanged) {
    // The sizes differ, 12 against 30, so that a copy written over the target's style would show
    // even though the count stays at 1.
    const int32_t source = addCharacter(from, "Emphasis", [](CharacterStyleRecord& r) { r.character.fontSize = 12; });
    const int32_t target = addCharacter(to, "Emphasis", [](CharacterStyleRecord& r) { r.character.fontSize = 30; });
    TextResourceCopy c = copy();
    EXPECT_EQ(c.characterStyleFor(source), target);
    EXPECT_EQ(to.tables->characterStyles.count(), 1);
    // The unary plus hands gtest a plain value in place of a reference to the record's field; the
    // other checks on record fields do the same.
    EXPECT_EQ(+characterOf(target).character.fontSize, 30);
}

TEST_F(TextResourceCopyTest, StylesNamingEachOtherAreCopiedOnceAndPointAtTheNewIds) {
    // The fillers take up ids in the target first, so that an id carried over without mapping is
    // not mistaken for the right one.
    addCharacter(to, "Filler");
    addCharacter(to, "Filler 2");
    const int32_t a = addCharacter(from, "A", [&](CharacterStyleRecord& r) { r.character.colourId = gold; });
    const int32_t b = addCharacter(from, "B", [&](CharacterStyleRecord& r) {
        r.header.basedOnId = a;
        r.header.nextStyleId = a;
    });
    // A was added before B had an id, so the loop is closed afterwards: a copy of A's record is
    // changed to be based on B and stored back. A and B now name each other, and a copier that did
    // not remember styles in progress would go round without end.
    auto record = recordOf<CharacterStyleResource>(from.tables->characterStyles, a);
    record.header.basedOnId = b;
    record.header.nextStyleId = kSelfStyleId;
    ASSERT_EQ(from.tables->characterStyles.storeCharacterStyle(
                  *from.tables->characterStyles.resourceAtIndex(positionOf(from.tables->characterStyles, a)), record, 1),
              0);

    TextResourceCopy c = copy();
    // Asking for B alone has to bring A as well: two fillers and the two styles make the four
    // entries counted below.
    const int32_t newB = c.characterStyleFor(b);
    const int32_t newA = idNamed(to.tables->characterStyles, "A");
    EXPECT_EQ(to.tables->characterStyles.count(), 4);
    EXPECT_EQ(newB, idNamed(to.tables->characterStyles, "B"));
    EXPECT_EQ(c.characterStyleFor(a), newA);
    EXPECT_EQ(+characterOf(newB).header.basedOnId, newA);
    EXPECT_EQ(+characterOf(newB).header.nextStyleId, newA);
    EXPECT_EQ(+characterOf(newA).header.basedOnId, newB);
    EXPECT_EQ(+characterOf(newA).header.nextStyleId, newA) << "the style itself";
    const int16_t colour = characterOf(newA).character.colourId;
    EXPECT_EQ(colourName(to, colour), "Gold");
    EXPECT_EQ(to.tables->characterStyles.count(), 4) << "asking again copies nothing";
}

TEST_F(TextResourceCopyTest, ACopyWhoseKeyATargetStyleHoldsArrivesWithoutOne) {
    struct Case {
        int16_t targetKey;
        int16_t wantKey;
        const char* why;
    };
    // The key and its modifiers go together. With 'B' held in the target, the copy arrives with 0
    // and 0; with 'C' held, it keeps 'B' and 0x100. The modifiers are the same in both rows, so
    // the character decides.
    const Case cases[] = {
        {'B', 0, "the key is taken"},
        {'C', 'B', "the key is free"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        // Both lists are emptied for each row, or the styles of the row before would still hold
        // their names and keys. The copier is made anew below for the same reason: ids it had
        // mapped would name removed styles.
        to.tables->characterStyles.removeAll(1);
        from.tables->characterStyles.removeAll(1);
        addCharacter(to, "Held", [&](CharacterStyleRecord& r) {
            r.header.keyEquivalentChar = k.targetKey;
            r.header.keyEquivalentModifiers = 0x100;
        });
        const int32_t source = addCharacter(from, "Keyed", [](CharacterStyleRecord& r) {
            r.header.keyEquivalentChar = 'B';
            r.header.keyEquivalentModifiers = 0x100;
        });
        TextResourceCopy c = copy();
        const CharacterStyleRecord& made = characterOf(c.characterStyleFor(source));
        EXPECT_EQ(+made.header.keyEquivalentChar, k.wantKey);
        EXPECT_EQ(+made.header.keyEquivalentModifiers, k.wantKey ? 0x100 : 0);
    }
}

TEST_F(TextResourceCopyTest, ACopyThatFillsTheListDropsItsBasedOnAndFollowsItself) {
    // Leaves room for exactly one more style. "Top" takes that place, so "Base", which it names
    // twice, finds the list full.
    for (int32_t i = 0; i < kStyleListLimit - 1; ++i) addCharacter(to, ("Filler " + std::to_string(i)).c_str());
    const int32_t base = addCharacter(from, "Base");
    const int32_t top = addCharacter(from, "Top", [&](CharacterStyleRecord& r) {
        r.header.basedOnId = base;
        r.header.nextStyleId = base;
    });
    TextResourceCopy c = copy();
    const int32_t made = c.characterStyleFor(top);
    EXPECT_EQ(to.tables->characterStyles.count(), kStyleListLimit) << "a full list takes no more styles";
    EXPECT_EQ(c.characterStyleFor(base), kStyleListRefused);
    // A base that could not be copied becomes 0, and a next style that could not be copied becomes
    // the style's own new id, so neither field is left with an id of the source.
    EXPECT_EQ(+characterOf(made).header.basedOnId, 0);
    EXPECT_EQ(+characterOf(made).header.nextStyleId, made);
}

TEST_F(TextResourceCopyTest, ALockedTargetListMapsEveryStyleToTheFirst) {
    const int32_t present = addCharacter(to, "Present");
    (void)present;
    const int32_t a = addCharacter(from, "Present");
    const int32_t b = addCharacter(from, "Missing");
    // Locked once the target's style is in place. "Present" exists on both sides, yet it is
    // refused just as "Missing" is: a namesake does not help while the list is locked.
    to.tables->characterStyles.listeners().setLocked(true);
    TextResourceCopy c = copy();
    EXPECT_EQ(c.characterStyleFor(a), kStyleListRefused);
    EXPECT_EQ(c.characterStyleFor(b), kStyleListRefused);
    to.tables->characterStyles.listeners().setLocked(false);
    EXPECT_EQ(to.tables->characterStyles.count(), 1);
}

TEST_F(TextResourceCopyTest, AParagraphStyleBringsItsCharacterStyleSetsDashesAndColours) {
    // "Tight" has the value 5 on both sides and can be shared; "Loose" has 7 here and 9 in the
    // target, so the name matches but the content does not.
    const int32_t sameHj = addHj(from, "Tight", 5);
    const int32_t otherHj = addHj(from, "Loose", 7);
    const int32_t dash = addDash(from, "Dotted", 4);
    const int32_t targetTight = addHj(to, "Tight", 5);
    addHj(to, "Loose", 9);
    const int32_t characters = addCharacter(from, "Small caps");
    const int32_t withStyle = addParagraph(from, "Body", [&](ParagraphStyleRecord& r) {
        r.characterStyleId = characters;
        r.hjSetId = static_cast<int16_t>(sameHj);
        r.firstRule.dashId = static_cast<int16_t>(dash);
        r.firstRule.colourId = gold;
        r.secondRule.colourId = 1;
    });
    const int32_t ownAttributes = addParagraph(from, "Caption", [&](ParagraphStyleRecord& r) {
        // No style was added under 999, so the paragraph style falls back on its own character
        // attributes, whose colour must then be mapped too.
        r.characterStyleId = 999;
        r.character.colourId = gold;
        r.hjSetId = static_cast<int16_t>(otherHj);
    });

    TextResourceCopy c = copy();
    const ParagraphStyleRecord& body = paragraphOf(c.paragraphStyleFor(withStyle));
    EXPECT_EQ(+body.characterStyleId, idNamed(to.tables->characterStyles, "Small caps"));
    EXPECT_EQ(+body.hjSetId, targetTight) << "an equal set of the target";
    EXPECT_EQ(recordName(recordOf<DashResource>(to.tables->dashes, body.firstRule.dashId).name), "Dotted");
    EXPECT_EQ(colourName(to, body.firstRule.colourId), "Gold");
    EXPECT_EQ(+body.secondRule.colourId, 1);

    const ParagraphStyleRecord& caption = paragraphOf(c.paragraphStyleFor(ownAttributes));
    EXPECT_EQ(+caption.characterStyleId, kOwnCharacterAttributes) << "a style the source lacks";
    EXPECT_EQ(colourName(to, caption.character.colourId), "Gold");
    const HjSetRecord& loose = recordOf<HyphenationSetResource>(to.tables->hyphenationSets, caption.hjSetId);
    EXPECT_EQ(+loose.value8, 7) << "a set of other content is copied";
    EXPECT_NE(recordName(loose.name), "Loose") << "and numbered beside its namesake";
    // The target's "Tight" and "Loose" and the renamed copy of the source's "Loose"; a second
    // "Tight" would make four.
    EXPECT_EQ(to.tables->hyphenationSets.count(), 3);
}

TEST_F(TextResourceCopyTest, MappingASetAnswersWhyItCouldNot) {
    const int32_t hj = addHj(from, "Tight", 5);
    struct Case {
        int32_t id;
        bool locked;
        int32_t want;
        const char* why;
    };
    // The row that succeeds stands last, because it puts "Tight" into the target; the refused row
    // before it needs a target that does not hold the set yet.
    const Case cases[] = {
        {-1, false, kMapNoneId, "no set"},
        {hj + 40, false, kMapNoSourceId, "not in the source"},
        {hj, true, kMapRefused, "the target refuses"},
        {hj, false, kMapDone, "copied"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        to.tables->hyphenationSets.listeners().setLocked(k.locked);
        // Starts at a value that no row expects, so the -1 checked below proves that the result is
        // written on failure as well.
        int32_t out = 123;
        EXPECT_EQ(mapResourceToDocument(from.tables->hyphenationSets, to.tables->hyphenationSets, k.id, out), k.want);
        if (k.want == kMapDone)
            EXPECT_EQ(out, idNamed(to.tables->hyphenationSets, "Tight"));
        else
            EXPECT_EQ(out, -1);
    }
    to.tables->hyphenationSets.listeners().setLocked(false);
}

// An 'FHDL' list: a 16-bit count, then per font its number, a zero word and two names.
Handle fontList(const std::vector<std::pair<int16_t, std::string>>& fonts) {
    // The first two bytes are kept free for the count, which is filled in next.
    std::vector<uint8_t> bytes(2);
    const auto count = static_cast<int16_t>(fonts.size());
    std::memcpy(bytes.data(), &count, 2);
    for (const auto& [number, name] : fonts) {
        // The number is laid out low byte first: -5 becomes FB FF, followed by the zero word.
        const uint8_t head[4] = {static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>((number >> 8) & 0xFF), 0, 0};
        bytes.insert(bytes.end(), head, head + 4);
        bytes.insert(bytes.end(), name.begin(), name.end());
        // The first zero ends the name and the second is an empty second name. "Garamond Nine"
        // thus takes 4 + 13 + 2 = 19 bytes, and a list of that one font 21. The caller disposes of
        // the handle.
        bytes.push_back(0);
        bytes.push_back(0);
    }
    Handle h = HandleNewClear(static_cast<int64_t>(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

TEST(TextFontMapping, AFontNumberGoesByItsNameThroughBothDocumentsLists) {
    // The names are crossed between the lists so that both lists of each document have to be
    // searched: -5 is "Garamond Nine" in the first source list, which the second target list
    // numbers -30, and -6 goes the other way round to -20.
    Handle source1 = fontList({{-5, "Garamond Nine"}});
    Handle source2 = fontList({{-6, "Bodoni Twelve"}, {-7, "Nowhere Sans"}});
    Handle target1 = fontList({{-20, "Bodoni Twelve"}});
    Handle target2 = fontList({{-30, "Garamond Nine"}});
    struct Case {
        int16_t font, want;
        bool changed;
        const char* why;
    };
    const Case cases[] = {
        {-5, -30, true, "first source list, second target list"},
        {-6, -20, true, "second source list, first target list"},
        {-7, -7, false, "a name the target does not know"},
        {-8, -8, false, "a number the source does not list"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        int16_t font = k.font;
        // The number is changed in place, and the return value tells whether a target number was
        // found; otherwise the number stays as it was.
        EXPECT_EQ(mapFontNumber(source1, source2, target1, target2, font), k.changed);
        EXPECT_EQ(font, k.want);
    }
    // A list whose count runs past its bytes is walked to its end only.
    Handle cut = fontList({{-5, "Garamond Nine"}});
    const int16_t tooMany = 400;
    // Overwrites the count in place: 400 fonts are claimed where one 19-byte entry follows. That
    // entry must still be found. The second source list may be null here, as the first one holds
    // the number.
    std::memcpy(*cut, &tooMany, 2);
    int16_t font = -5;
    EXPECT_TRUE(mapFontNumber(cut, nullptr, target1, target2, font));
    for (Handle h : {source1, source2, target1, target2, cut}) HandleDispose(h);
}

TEST(TextHjSettings, SetsAreFoundByNameWithoutCaseOrByPosition) {
    Handle sets = HandleNewClear(2 * sizeof(HjSetRecord));
    // The handle holds two records back to back with no count before them, so their number follows
    // from the handle's size.
    auto* records = reinterpret_cast<HjSetRecord*>(*sets);
    setRecordName(records[0].name, "Standard");
    setRecordName(records[1].name, "Narrow Columns");
    records[1].value8 = 77;

    // A full-size name field and not a literal, because the lookup by position writes the name it
    // finds into it.
    char name[kResourceNameField] = "narrow COLUMNS";
    int32_t index = -1;
    const HjSetRecord* found = hjSettingsByNameOrIndex(sets, name, index, 1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(+found->value8, 77);

    // With 0 as the last argument the position is the input and the name the output, the reverse
    // of the call above, which filled in the index from the name.
    index = 0;
    ASSERT_NE(hjSettingsByNameOrIndex(sets, name, index, 0), nullptr);
    EXPECT_STREQ(name, "Standard");
    // The positions just outside the two records, whose valid range is 0 to 1.
    for (int32_t outside : {-1, 2}) {
        index = outside;
        EXPECT_EQ(hjSettingsByNameOrIndex(sets, name, index, 0), nullptr);
    }
    std::strcpy(name, "Absent");
    EXPECT_EQ(hjSettingsByNameOrIndex(sets, name, index, 1), nullptr);
    EXPECT_EQ(hjSettingsByNameOrIndex(nullptr, name, index, 1), nullptr);
    HandleDispose(sets);
}

TEST_F(TextResourceCopyTest, HjSettingsOfADocumentListAreCopiedOut) {
    addHj(from, "Standard", 1);
    addHj(from, "Wide", 3);
    char name[kResourceNameField] = "WIDE";
    int32_t index = -1;
    HjSetRecord out{};
    // This form works on a resource list: it fills the caller's record and returns that record's
    // address. "Wide" was added second, so its position is 1.
    EXPECT_EQ(hjSettingsByNameOrIndex(from.tables->hyphenationSets, name, index, 1, out), &out);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(+out.value8, 3);
}

TEST_F(TextResourceCopyTest, CopiedRunFormatsNameTheTargetsResources) {
    const int16_t rose = addColour(from, "Rose", {0xFFFF, 0x8000, 0x8000});
    const int32_t emphasis = addCharacter(from, "Emphasis");
    const int32_t hj = addHj(from, "Tight", 5);
    const int32_t dash = addDash(from, "Dotted", 4);
    // Takes an id in the target's paragraph styles first, so that the mapped id of "Body" can be
    // told from its source id.
    addParagraph(to, "Filler");
    const int32_t body = addParagraph(from, "Body");
    TextResourceCopy c = copy();

    CharacterFormatRecord character{};
    character.styleId = emphasis;
    character.attributes.colourId = rose;
    c.mapCharacterFormat(character);
    EXPECT_EQ(+character.styleId, idNamed(to.tables->characterStyles, "Emphasis"));
    EXPECT_EQ(colourName(to, character.attributes.colourId), "Rose");
    // These style ids are not looked up in the source but pass through as they are.
    for (int32_t special : {0, -1, -2, -3}) {
        CharacterFormatRecord kept{};
        kept.styleId = special;
        c.mapCharacterFormat(kept);
        EXPECT_EQ(+kept.styleId, special);
    }

    ParagraphFormatRecord paragraph{};
    paragraph.styleId = body;
    paragraph.attributes.hjSetId = static_cast<int16_t>(hj);
    paragraph.attributes.firstRuleDashId = static_cast<int16_t>(dash);
    // A dash id of -1 and, below, the colour 5 must come back unchanged, next to neighbours of the
    // same kind that are mapped.
    paragraph.attributes.secondRuleDashId = -1;
    paragraph.attributes.firstRuleColour = gold;
    paragraph.attributes.secondRuleColour = 5;
    c.mapParagraphFormat(paragraph);
    EXPECT_EQ(+paragraph.styleId, idNamed(to.tables->paragraphStyles, "Body"));
    EXPECT_EQ(+paragraph.attributes.hjSetId, idNamed(to.tables->hyphenationSets, "Tight"));
    EXPECT_EQ(+paragraph.attributes.firstRuleDashId, idNamed(to.tables->dashes, "Dotted"));
    EXPECT_EQ(+paragraph.attributes.secondRuleDashId, -1);
    EXPECT_EQ(colourName(to, paragraph.attributes.firstRuleColour), "Gold");
    EXPECT_EQ(+paragraph.attributes.secondRuleColour, 5);

    // An H&J id that the source does not hold names the target's default set.
    ParagraphFormatRecord stray{};
    // The source holds a single H&J set, so an id 50 above it cannot be found there.
    stray.attributes.hjSetId = static_cast<int16_t>(hj + 50);
    c.mapParagraphFormat(stray);
    EXPECT_EQ(+stray.attributes.hjSetId, 0);
}

}  // namespace
