/*
 * Checks the state behind the style editing dialogs: name checks, preparing a style for editing,
 * based-on rules, pending changes and key equivalents. Tests put styles into a pair of sessions,
 * one for character and one for paragraph styles, call an editing function and look at the record
 * or index it leaves behind. Many functions take a flag that picks the session, true for character
 * styles. Tab handles need care throughout, because each record that holds tabs must have a handle
 * of its own.
 */
#include "resources/style_edit_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/resource_tables.h"
#include "resources/resource_usage.h"
#include "resources/style_text_services.h"
#include "resources/tests/test_colours.h"
#include "resources/tests/program_resources.h"
#include "toolbox/resources.h"

namespace {

// The undo kind is a global variable, so it is cleared on both sides of a test; a value left by
// one test would otherwise change what updateStyleEditUndoKind does in the next.
class StyleEditStateTest : public ::testing::Test {
protected:
    void SetUp() override { styleEditUndoKind = 0; }
    void TearDown() override { styleEditUndoKind = 0; }

    // A style copied into its session under an id, based on another.
    static void addCharacter(StyleSheetSessions& s, const std::string& name, int32_t id, int32_t basedOn = 0) {
        CharacterStyleResource style;
        setRecordName(style.record.header.name, name);
        style.record.header.basedOnId = basedOn;
        // The marker tells a character style record from a paragraph one; changeBasedOn picks its
        // session by it.
        style.record.header.styleFlags = kStyleFlagCharacterStyle;
        style.id = id;
        // The id is chosen by the test and not drawn from the pool, so it is reserved there before
        // the entry is made.
        s.characterSession.pool.reserve(static_cast<uint32_t>(id));
        s.characterSession.addEntry(s.characterSession.makeEntry(style));
    }
    // Works like addCharacter but leaves the flags without the character style marker.
    static void addParagraph(StyleSheetSessions& s, const std::string& name, int32_t id, int32_t basedOn = 0,
                             int32_t next = 0) {
        ParagraphStyleResource style;
        setRecordName(style.record.header.name, name);
        style.record.header.basedOnId = basedOn;
        style.record.header.nextStyleId = next;
        style.id = id;
        s.paragraphSession.pool.reserve(static_cast<uint32_t>(id));
        s.paragraphSession.addEntry(s.paragraphSession.makeEntry(style));
    }

private:
    ProgramResources resources_;
};

TEST_F(StyleEditStateTest, NamesAreCutThenCheckedAgainstTheSessionAndTheReservedName) {
    StyleSheetSessions s;
    addCharacter(s, "Emphasis", 2);
    const std::string reserved = reservedStyleName();
    ASSERT_EQ(reserved, "Normal");
    struct Case {
        std::string name;
        const char* current;
        bool available;
        const char* why;
    };
    // Three comparisons are at work: names in the session must match exactly, while the reserved
    // name and the style's current name match in any mix of letter case.
    const Case cases[] = {
        {"Quote", nullptr, true, "a free name"},
        {"Emphasis", nullptr, false, "a name the session has"},
        {"emphasis", nullptr, true, "the session compares exactly"},
        {"NORMAL", nullptr, false, "the reserved name in other letters"},
        {"Emphasis", "EMPHASIS", true, "the style's own current name"},
        {std::string(63, 'e'), nullptr, true, "63 characters fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The check shortens the name it is given in place, so it works on a copy and the table
        // stays as it is.
        std::string name = c.name;
        EXPECT_EQ(isStyleNameAvailable(s, true, name, c.current), c.available);
    }
    // 70 characters are cut to 63 before the comparison: the cut name is taken.
    addCharacter(s, std::string(63, 'x'), 3);
    std::string tooLong(70, 'x');
    EXPECT_FALSE(isStyleNameAvailable(s, true, tooLong, nullptr));
    EXPECT_EQ(tooLong.size(), 63u);
    std::string own = "Emphasis";
    // An index names the entry being edited, which may keep its name; -1 names no entry, so the
    // same name counts as taken.
    EXPECT_TRUE(isStyleNameAvailableAt(s, true, own, 0));
    EXPECT_FALSE(isStyleNameAvailableAt(s, true, own, -1));
    EXPECT_TRUE(isStyleNameAvailable(s, false, own, nullptr)) << "the paragraph session is another";
}

TEST_F(StyleEditStateTest, PreparedStylesAreNewEditedOrNumberedDuplicates) {
    StyleSheetEditState state;
    StyleSheetSessions& s = state.sessions;
    // The source has a key equivalent and a next style so that the duplicate below can be seen to
    // drop both.
    CharacterStyleResource first;
    setRecordName(first.record.header.name, "Body 3");
    first.record.character.fontSize = 0xA0000;
    first.record.header.keyEquivalentChar = 'b';
    first.record.header.nextStyleId = 7;
    first.id = 4;
    s.characterSession.pool.reserve(4);
    s.characterSession.addEntry(s.characterSession.makeEntry(first));
    addCharacter(s, "Body 4", 5);

    // An unknown name returns 1 and leaves the index at -1, but the mode is stored all the same.
    EXPECT_EQ(prepareCharacterStyle(state, kPrepareEdit, "Missing", 9), 1);
    EXPECT_EQ(state.mode, 9);
    EXPECT_EQ(state.characterIndex, -1);

    // The number at the end of the name is counted up until it is free: 3 gives 4, which is taken,
    // then 5. The unary plus signs below hand EXPECT_EQ a plain value and not a reference to the
    // record's field.
    ASSERT_EQ(prepareCharacterStyle(state, kPrepareDuplicate, "Body 3", 1), 0);
    EXPECT_EQ(state.characterIndex, kDuplicateStyleIndex);
    EXPECT_EQ(state.sourceIndex, 0);
    EXPECT_EQ(recordName(state.characterRecord.header.name), "Body 5") << "Body 4 is taken";
    EXPECT_EQ(+state.characterRecord.header.styleFlags, kStyleFlagCharacterStyle);
    EXPECT_EQ(+state.characterRecord.header.keyEquivalentChar, 0);
    EXPECT_EQ(+state.characterRecord.header.nextStyleId, kSelfStyleId);

    // Neither edit nor duplicate means a new style. Its name comes from a numbered default, but
    // its attributes are copied from the first style in the session.
    ASSERT_EQ(prepareCharacterStyle(state, 0, "", 1), 0);
    EXPECT_EQ(state.characterIndex, kNewStyleIndex);
    EXPECT_EQ(recordName(state.characterRecord.header.name), "Style Sheet 1");
    EXPECT_EQ(+state.characterRecord.character.fontSize, 0xA0000) << "a new style starts from the first style";
    EXPECT_EQ(+state.characterRecord.header.nextStyleId, kSelfStyleId);

    // A paragraph style that names itself as next style duplicates into one naming the
    // duplicate; the state holds tabs of its own.
    ParagraphStyleResource body;
    setRecordName(body.record.header.name, "Text");
    body.record.header.nextStyleId = 6;
    body.record.header.styleFlags = kStyleFlagCharacterStyle;
    Handle tabs = HandleNewClear(16);
    body.record.tabs = tabs.ref();
    body.record.tabCount = 2;
    body.id = 6;
    s.paragraphSession.pool.reserve(6);
    s.paragraphSession.addEntry(s.paragraphSession.makeEntry(body));
    // The session entry holds a duplicate of the tabs, so the original can go at once. Clearing
    // the reference next keeps body from pointing at a disposed handle.
    HandleDispose(tabs);
    body.record.tabs = 0;
    ASSERT_EQ(prepareParagraphStyle(state, kPrepareDuplicate, "Text", 0), 0);
    // "Text" has no number to count up, so 1 is added.
    EXPECT_EQ(recordName(state.paragraphRecord.header.name), "Text 1");
    EXPECT_EQ(+state.paragraphRecord.header.nextStyleId, kSelfStyleId);
    EXPECT_EQ(+state.paragraphRecord.header.styleFlags, 0);
    const auto& held = static_cast<ParagraphStyleResource*>(s.paragraphSession.resourceAt(0))->record;
    // Two records sharing one handle would both release it, so the prepared record needs a
    // different reference with the same 16 bytes, 8 for each of the two stops.
    EXPECT_NE(+state.paragraphRecord.tabs, +held.tabs);
    EXPECT_EQ(HandleSize(Handle::fromRef(state.paragraphRecord.tabs)), 16);

    // A new paragraph style draws on two sessions: the tabs come from the first paragraph style,
    // the character attributes from the first character style.
    ASSERT_EQ(prepareParagraphStyle(state, 0, "", 0), 0);
    EXPECT_EQ(+state.paragraphRecord.characterStyleId, kOwnCharacterAttributes);
    EXPECT_EQ(+state.paragraphRecord.tabCount, 2);
    EXPECT_EQ(+state.paragraphRecord.character.fontSize, 0xA0000) << "from the first character style";
    EXPECT_EQ(+state.paragraphRecord.words234[0], -1);

    // Stored back as a new style, a next style of -1 becomes the new entry's id.
    ParagraphStyleRecord stored = state.paragraphRecord;
    stored.header.nextStyleId = kSelfStyleId;
    // An index of -1 adds an entry instead of replacing one. The new id is not known until then,
    // so "self" can only be resolved while storing.
    storeEditedParagraphStyle(s, stored, -1);
    ASSERT_EQ(s.paragraphSession.count(), 2);
    const ResourceObject* added = s.paragraphSession.resourceAt(1);
    EXPECT_EQ(+static_cast<const ParagraphStyleResource*>(added)->record.header.nextStyleId, added->id);
}

TEST_F(StyleEditStateTest, BasedOnRulesFollowTheChainAndStopAtLoops) {
    StyleSheetSessions s;
    // A, B and C form a straight chain, D and E are based on each other, and F points at an id
    // that no style has.
    addCharacter(s, "A", 1);
    addCharacter(s, "B", 2, 1);
    addCharacter(s, "C", 3, 2);
    addCharacter(s, "D", 4, 5);
    addCharacter(s, "E", 5, 4);
    addCharacter(s, "F", 6, 99);  // based on a style that is not there

    struct Case {
        int32_t from, target;
        bool reaches;
    };
    // Walking from 4 gives 5, then 4 again, and never meets 1. A loop is still answered with true,
    // which keeps its styles from being chosen as a parent, while a missing parent or an unknown
    // start gives false.
    for (const Case& c : {Case{3, 1, true}, Case{2, 1, true}, Case{1, 3, false}, Case{4, 1, true} /* the loop */,
                          Case{6, 1, false}, Case{42, 1, false}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.target));
        EXPECT_EQ(basedOnChainReaches(s, true, c.from, c.target), c.reaches);
    }

    std::vector<std::string> rows = {"None", "A", "B", "C", "D", "E", "F"};
    // "None" is not a style and stays. F stays too, because its chain ends at the missing 99
    // without reaching A.
    removeInvalidBasedOnChoices(s, true, 1, rows);
    EXPECT_EQ(rows, (std::vector<std::string>{"None", "F"})) << "A itself, B and C on it, and the loop";

    // One count per style in session order: B is based on A, C on B, and D and E on each other.
    // F's missing parent adds to no count.
    EXPECT_EQ(basedOnCounts(s, true), (std::vector<int16_t>{1, 1, 0, 1, 1, 0}));
    EXPECT_TRUE(isStyleReferenced(s, true, 2));
    EXPECT_FALSE(isStyleReferenced(s, true, 3));
    // Nothing is based on C, so this paragraph style is the first thing to refer to it.
    ParagraphStyleResource uses;
    uses.record.characterStyleId = 3;
    s.paragraphSession.addEntry(s.paragraphSession.makeEntry(uses));
    EXPECT_TRUE(isStyleReferenced(s, true, 3)) << "a paragraph style's character style";
}

TEST_F(StyleEditStateTest, ChangingTheParentTakesOverOrKeepsAttributes) {
    StyleSheetSessions s;
    ParagraphStyleResource parent;
    setRecordName(parent.record.header.name, "Parent");
    parent.record.measures118[0] = 0x30000;
    parent.record.characterStyleId = kOwnCharacterAttributes;
    parent.record.character.fontSize = 0xE0000;
    Handle tabs = HandleNewClear(24);
    parent.record.tabs = tabs.ref();
    parent.record.tabCount = 3;
    parent.id = 8;
    s.paragraphSession.pool.reserve(8);
    s.paragraphSession.addEntry(s.paragraphSession.makeEntry(parent));
    HandleDispose(tabs);
    parent.record.tabs = 0;

    // Zeroed flags carry no character marker, so the name is looked up among the paragraph styles.
    ParagraphStyleRecord style{};
    changeBasedOn(s, "Parent", &style);
    EXPECT_EQ(+style.header.basedOnId, 8);
    EXPECT_EQ(+style.measures118[0], 0x30000);
    EXPECT_EQ(+style.tabCount, 3);
    EXPECT_NE(+style.tabs, 0u);
    EXPECT_NE(+style.tabs, +static_cast<ParagraphStyleResource*>(s.paragraphSession.resourceAt(0))->record.tabs)
        << "a duplicate of the parent's tabs";
    EXPECT_EQ(+style.character.fontSize, 0xE0000) << "the parent's own character attributes come with -2";

    // Set to something other than the parent's 0x30000, so that a kept value can be told from one
    // copied again.
    style.measures118[0] = 0x50000;
    changeBasedOn(s, "", &style);
    EXPECT_EQ(+style.header.basedOnId, 0);
    EXPECT_EQ(+style.measures118[0], 0x50000) << "leaving the parent keeps the attributes";
    // The record got its own duplicate of the parent's tabs and still holds it after leaving the
    // parent, so it has to be released here.
    releaseParagraphTabs(style);

    // A character record goes to the character session by its marker.
    addCharacter(s, "Loud", 3);
    static_cast<CharacterStyleResource*>(s.characterSession.resourceAt(0))->record.character.typeStyle = 1;
    CharacterStyleRecord character{};
    character.header.styleFlags = kStyleFlagCharacterStyle;
    changeBasedOn(s, "Loud", &character);
    EXPECT_EQ(+character.header.basedOnId, 3);
    EXPECT_EQ(+character.character.typeStyle, 1);
    // "Parent" exists, but only among the paragraph styles. A name that is not found clears the
    // parent, just as an empty one does.
    changeBasedOn(s, "Parent", &character);
    EXPECT_EQ(+character.header.basedOnId, 0) << "no character style has that name";
}

// Entries made from a resource count as already stored; those made from a raw record count as
// additions. An addition sets the undo kind only when none is set, while a changed style replaces
// whatever is there.
TEST_F(StyleEditStateTest, PendingChangesSetTheUndoKind) {
    StyleSheetEditState state;
    addParagraph(state.sessions, "P", 2);
    updateStyleEditUndoKind(state);
    EXPECT_EQ(styleEditUndoKind, -1) << "nothing pending";

    ParagraphStyleRecord r{};
    setRecordName(r.header.name, "New");
    state.sessions.paragraphSession.addEntry(state.sessions.paragraphSession.makeEntryFromRaw(&r, nullptr));
    styleEditUndoKind = 12;
    updateStyleEditUndoKind(state);
    EXPECT_EQ(styleEditUndoKind, 12) << "an addition keeps a kind already set";
    styleEditUndoKind = 0;
    updateStyleEditUndoKind(state);
    EXPECT_EQ(styleEditUndoKind, kStyleEditUndoKind);

    StyleSheetEditState other;
    addCharacter(other.sessions, "C", 2);
    other.sessions.characterSession.removeEntryAt(0);
    EXPECT_TRUE(hasPendingStyleChanges(other)) << "a deleted style";
    addCharacter(other.sessions, "D", 3);
    CharacterStyleRecord changed = static_cast<CharacterStyleResource*>(other.sessions.characterSession.resourceAt(0))->record;
    changed.character.fontSize = 1;
    // Sets new data through the entry, which marks it as changed. Writing to the resource
    // directly, as other tests do for their setup, goes around this call.
    other.sessions.characterSession.entryAt(0)->setData(&changed);
    styleEditUndoKind = 12;
    updateStyleEditUndoKind(other);
    EXPECT_EQ(styleEditUndoKind, kStyleEditUndoKind) << "a changed style always makes it 32";
}

// A key equivalent is in use only when both the character and the modifiers match. Dash names are
// compared exactly, and the index passed in is skipped, so a dash does not clash with itself.
TEST_F(StyleEditStateTest, KeyEquivalentsAndDashNames) {
    StyleSheetSessions s;
    addCharacter(s, "C", 2);
    auto& header = static_cast<CharacterStyleResource*>(s.characterSession.resourceAt(0))->record.header;
    header.keyEquivalentChar = 'k';
    header.keyEquivalentModifiers = 2;
    EXPECT_TRUE(keyEquivalentInUse(s, 'k', 2));
    EXPECT_FALSE(keyEquivalentInUse(s, 'k', 1));
    EXPECT_FALSE(keyEquivalentInUse(s.paragraphSession, 'k', 2));

    DashStyleList dashes;
    DashResource dash;
    setRecordName(dash.record.name, "Dots");
    ASSERT_EQ(dashes.addResource(dash, 20, nullptr), 0);
    // Receives the index of the dash that has the name; callers that do not need it pass null.
    int32_t at = -1;
    EXPECT_FALSE(isDashNameFree(dashes, "Dots", -1, &at));
    EXPECT_EQ(at, 0);
    EXPECT_TRUE(isDashNameFree(dashes, "Dots", 0, nullptr)) << "the dash being renamed";
    EXPECT_TRUE(isDashNameFree(dashes, "dots", -1, nullptr));
}

TEST_F(StyleEditStateTest, UsageMarksAndDefaultEntries) {
    CharacterStyleResource style;
    // 0x2F0F without bits 8 to 10 (0x0700) leaves 0x280F, so bits 11 and 13 and the low byte must
    // come through unchanged.
    style.record.header.styleFlags = 0x2F0F;
    clearStyleUsageMarks(style);
    EXPECT_EQ(+style.record.header.styleFlags, 0x280F) << "only bits 8 to 10 go; the marker stays";

    ResourceTables* tables = createResourceTables(kTablesModeQuiet, 0);
    CharacterStyleResource normal;
    setRecordName(normal.record.header.name, "N");
    // Both styles have the same name, so the name cannot be what decides which one is protected;
    // only the first, with id 1, loses its removable mark. Among the colours it is the one with id
    // 0.
    ASSERT_EQ(tables->characterStyles.addResource(normal, 1, nullptr), 0);
    ASSERT_EQ(tables->characterStyles.addResource(normal, 2, nullptr), 0);
    ASSERT_EQ(tables->colours.addColourDefinition(TestColour("White"), 0, nullptr), 0);
    ASSERT_EQ(tables->colours.addColourDefinition(TestColour("Black"), 1, nullptr), 0);
    protectDefaultEntries(tables);
    EXPECT_EQ(tables->characterStyles.resourceAtIndex(0)->removable, 0);
    EXPECT_EQ(tables->characterStyles.resourceAtIndex(1)->removable, 1);
    EXPECT_EQ(tables->colours.resourceAtIndex(0)->removable, 0);
    EXPECT_EQ(tables->colours.resourceAtIndex(1)->removable, 1);
    // Null tables are accepted and nothing happens.
    protectDefaultEntries(nullptr);
    destroyResourceTables(tables);
}

}  // namespace
