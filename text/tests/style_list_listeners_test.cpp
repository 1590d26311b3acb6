// The style-list listeners of the text tables: edited, replaced and deleted styles.
#include "text/style_list_listeners.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "geometry/dash_stripe_record.h"
#include "resources/resource_tables.h"
#include "text/tests/story_attribute_fixture.h"
#include "undo/undo_entries.h"
#include "toolbox/interface_requests.h"

namespace {

// Works on the style lists of a document instead of bare tables, so that changes go through the
// list's own store and remove calls and reach the text by way of the listeners.
class StyleListeners : public DocumentStoryFixture {
protected:
    ResourceList& characterStyles() {
        return documentTable().documentAtIndex(document_.index())->model->resourceTables->characterStyles;
    }
    int32_t addStyle(int16_t font, const char* name) {
        CharacterStyleRecord r{};
        // The record starts out as zeros and the copy stops one short of the field, so even a name
        // that is too long stays terminated.
        std::strncpy(r.header.name, name, sizeof(r.header.name) - 1);
        r.header.styleFlags = 0x2000;
        r.character.fontNumber = font;
        // Sizes are held with 16 fraction bits, so 12 points is 12 * 65536; the tests shift right
        // by 16 to get whole points again.
        r.character.fontSize = 12 << 16;
        int32_t position;
        EXPECT_EQ(characterStyles().addRawRecord(&r, -1, &position), 0);
        // The id is returned and not the position: text and other styles name a style by id, and
        // the position is looked up from it when needed.
        return characterStyles().resourceAtIndex(position)->id;
    }
    // Gives a copy, so a test can edit it freely; nothing changes in the document until the copy
    // is stored back. The id must be one the list holds.
    CharacterStyleRecord styleOf(int32_t id) {
        return static_cast<CharacterStyleResource*>(characterStyles().resourceAtIndex(characterStyles().resourceIndexOfId(id)))
            ->record;
    }
    // "aaaa" in style a, "bbbb" in style a with a size of its own.
    Story* storyInStyle(int32_t a) {
        Story* s = makeStory();
        // Inserted text takes the typing attributes and style id of the moment, so both are set
        // first. The second insert changes the size alone and keeps the id, which makes 14 points
        // a change of the run's own against the style's 12.
        s->typingAttributes() = styleOf(a).character;
        s->setCharacterStyleId(a);
        insert(s, 0, u"aaaa");
        s->typingAttributes().fontSize = 14 << 16;
        insert(s, 4, u"bbbb");
        return s;
    }
};

TEST_F(StyleListeners, AnEditedStyleChangesItsTextButKeepsLocalChanges) {
    const int32_t a = addStyle(10, "A");
    Story* s = storyInStyle(a);
    CharacterStyleRecord edited = styleOf(a);
    edited.character.fontNumber = 30;
    ResourceObject* entry = characterStyles().resourceAtIndex(characterStyles().resourceIndexOfId(a));
    // The edit goes through the list and not straight into the entry, because storing is what sets
    // off the listeners this test is about.
    ASSERT_EQ(characterStyles().storeResourceRecord(*entry, &edited, 1), 0);
    EXPECT_EQ(s->rangeAttributes(0, 8, kCharacterFont, nullptr, 0), 30) << "the style's change";
    EXPECT_EQ(s->rangeAttributes(4, 8, kCharacterSize, nullptr, 0), 14 << 16) << "the run's own size stays";
    EXPECT_EQ(s->rangeAttributes(0, 4, kCharacterSize, nullptr, 0), 12 << 16);
    expectStoriesConsistent();
}

TEST_F(StyleListeners, AReplacedStyleGivesItsTextTheReplacementsDifferences) {
    const int32_t a = addStyle(10, "A"), b = addStyle(20, "B");
    Story* s = storyInStyle(a);
    ResourceObject* entry = characterStyles().resourceAtIndex(characterStyles().resourceIndexOfId(a));
    // The second argument is the id of the style that takes over, with 0 for none. The entry is
    // passed by reference and comes back null, so the id has to be kept elsewhere for later use.
    ASSERT_EQ(characterStyles().removeResource(entry, b), 0);
    ASSERT_EQ(entry, nullptr);
    EXPECT_EQ(s->rangeAttributes(0, 8, kCharacterFont, nullptr, 0), 20);
    EXPECT_EQ(s->rangeAttributes(4, 8, kCharacterSize, nullptr, 0), 14 << 16);
    EXPECT_EQ(s->rangeAttributes(0, 8, kCharacterStyleId, nullptr, 0), b) << "the text names the replacement";
    // The typing style of the story has to follow as well, or the next text typed would name a
    // style that is gone.
    EXPECT_EQ(s->characterStyleId(), b);
    expectStoriesConsistent();
}

TEST_F(StyleListeners, DeletingAnUnusedStyleChangesNoRecord) {
    const int32_t a = addStyle(10, "A"), unused = addStyle(40, "U");
    storyInStyle(a);
    // Making the story may itself have marked the tables, so the state is cleared; whatever it
    // shows afterwards comes from the deletion.
    tables->setState(0);
    ResourceObject* entry = characterStyles().resourceAtIndex(characterStyles().resourceIndexOfId(unused));
    characterStyles().removeResource(entry, 0);
    EXPECT_EQ(tables->state(), 0) << "no record named it";
}

// Each reaction of the listeners on a story of three paragraphs: "one" and "two" in
// paragraph style p (its H&J set h1; "two" with a local change of its own) and "six" in
// style q (H&J set h3); the characters "one" in character style a, "two" in a with a
// local size of 14, "six" in character style c.
class ListenerReactions : public StyleListeners {
public:
    using StyleListeners::addStyle;
    using StyleListeners::characterStyles;
    using StyleListeners::styleOf;
    ResourceTables& resources() { return *documentTable().documentAtIndex(document_.index())->model->resourceTables; }
    template <class Record>
    static Record named(const char* name, size_t nameOffset) {
        // The kinds of record keep their name at different offsets, hence the byte offset. At most
        // 63 characters go into the zeroed record, which leaves room for a closing zero in a field
        // of 64.
        Record r{};
        std::strncpy(reinterpret_cast<char*>(&r) + nameOffset, name, 63);
        return r;
    }
    int32_t add(ResourceList& list, const void* record) {
        int32_t position;
        EXPECT_EQ(list.addRawRecord(record, -1, &position), 0);
        return list.resourceAtIndex(position)->id;
    }
    int32_t addParagraphStyle(const char* name, int16_t hj) {
        ParagraphStyleRecord r = named<ParagraphStyleRecord>(name, 0);
        r.hjSetId = hj;
        return add(resources().paragraphStyles, &r);
    }
    ParagraphStyleRecord paragraphStyle(int32_t id) {
        ResourceList& list = resources().paragraphStyles;
        return static_cast<ParagraphStyleResource*>(list.resourceAtIndex(list.resourceIndexOfId(id)))->record;
    }
    // The paragraph run takes the style's block, with a local first byte when given.
    void giveParagraphStyle(Story* s, int32_t run, int32_t style, uint8_t local = 0) {
        const ParagraphStyleRecord sheet = paragraphStyle(style);
        ParagraphFormatRecord r;
        r.styleId = style;
        // The attributes of a paragraph record lie in the style record as one block starting at
        // paragraphFlags, so a single copy takes them over. This relies on both having the same
        // layout.
        std::memcpy(&r.attributes, reinterpret_cast<const uint8_t*>(&sheet) + offsetof(ParagraphStyleRecord, paragraphFlags),
                    sizeof r.attributes);
        r.attributes.tabListRef = -1;
        if (local) r.attributes.bytes0[2] = local;
        // The old record number is read before the run entry is overwritten, since it could not be
        // found again afterwards. The new record counts its use when it is found or added, and the
        // old one then gives up its own; without that release the use counts would no longer match
        // the run entries.
        int32_t old = s->paragraphRun(run).record;
        s->paragraphRunRecord(run) = tables->formatRecords().findOrAddParagraphFormat(r, nullptr);
        tables->formatRecords().releaseParagraphUses(&old, 1);
    }
    void SetUp() override {
        StyleListeners::SetUp();
        // Order matters from here on: sets and dashes come first because the paragraph styles and
        // the first paragraph name their ids, and the styles exist before the story does. The ids
        // are cut to 16 bits because the fields naming them are that wide.
        for (int i = 0; i < 4; ++i) {
            const std::string name = "H" + std::to_string(i + 1);
            HjSetRecord h = named<HjSetRecord>(name.c_str(), offsetof(HjSetRecord, name));
            hj[i] = int16_t(add(resources().hyphenationSets, &h));
        }
        for (int i = 0; i < 2; ++i) {
            DashStripeRecord d = named<DashStripeRecord>(i ? "D2" : "D1", offsetof(DashStripeRecord, name));
            dash[i] = int16_t(add(resources().dashes, &d));
        }
        a = addStyle(10, "A");
        b = addStyle(20, "B");
        c = addStyle(50, "C");
        p = addParagraphStyle("P", hj[0]);
        p2 = addParagraphStyle("P2", hj[1]);
        q = addParagraphStyle("Q", hj[2]);
        // A sheet based on p and on a, followed by them.
        ParagraphStyleRecord follower = named<ParagraphStyleRecord>("F", 0);
        // Base and follow-on both name p, so one removal of p can show that the two fields are
        // renamed.
        follower.header.basedOnId = follower.header.nextStyleId = p;
        f = add(resources().paragraphStyles, &follower);
        CharacterStyleRecord characterFollower = named<CharacterStyleRecord>("G", 0);
        characterFollower.header.styleFlags = kStyleFlagCharacterStyle;
        characterFollower.header.basedOnId = a;
        g = add(characterStyles(), &characterFollower);

        story = makeStory();
        story->typingAttributes() = styleOf(a).character;
        story->setCharacterStyleId(a);
        // The Returns make paragraphs of 4, 4 and 3 characters: "one" starts at 0, "two" at 4 and
        // "six" at 8, and the text ends at 11. The positions used in the tests below rest on this.
        insert(story, 0, u"one\r");
        story->typingAttributes().fontSize = 14 << 16;
        insert(story, 4, u"two\r");
        story->typingAttributes() = styleOf(c).character;
        story->setCharacterStyleId(c);
        insert(story, 8, u"six");
        giveParagraphStyle(story, 0, p);
        // The 7 replaces a byte that is 0 in style p, so this paragraph differs from its style in
        // one known place.
        giveParagraphStyle(story, 1, p, 7);
        giveParagraphStyle(story, 2, q);
        // The first paragraph gets a dash that its style lacks. The record is copied, changed and
        // looked up again, not altered in place, because other runs may share it.
        ParagraphFormatRecord ruled = tables->formatRecords().paragraphRecord(story->paragraphRun(0).record);
        ruled.attributes.firstRuleDashId = dash[0];
        int32_t old = story->paragraphRun(0).record;
        story->paragraphRunRecord(0) = tables->formatRecords().findOrAddParagraphFormat(ruled, nullptr);
        tables->formatRecords().releaseParagraphUses(&old, 1);
        // Cleared last, so that a test sees just the state its own change leaves.
        tables->setState(0);
    }

    // What the text says, paragraph by paragraph (and the character run at its start).
    struct Seen {
        std::vector<int32_t> font, size, characterStyle, paragraphStyle, hjSet, local;
        int32_t dash;
        bool operator==(const Seen&) const = default;
    };
    Seen seen() {
        Seen out{};
        for (int32_t i = 0; i < 3; ++i) {
            // The first two paragraphs take four characters with their Return, so the starts are
            // 0, 4 and 8. Three characters are asked for, which leaves the Return out and stays
            // inside the text for the last paragraph.
            const int32_t at = 4 * i;
            out.font.push_back(story->rangeAttributes(at, at + 3, kCharacterFont, nullptr, 0));
            out.size.push_back(story->rangeAttributes(at, at + 3, kCharacterSize, nullptr, 0) >> 16);
            out.characterStyle.push_back(story->rangeAttributes(at, at + 3, kCharacterStyleId, nullptr, 0));
            const ParagraphFormatRecord r = tables->formatRecords().paragraphRecord(story->paragraphRun(i).record);
            out.paragraphStyle.push_back(r.styleId);
            out.hjSet.push_back(r.attributes.hjSetId);
            out.local.push_back(r.attributes.bytes0[2]);
        }
        out.dash = tables->formatRecords().paragraphRecord(story->paragraphRun(0).record).attributes.firstRuleDashId;
        return out;
    }
    ResourceObject* entry(ResourceList& list, int32_t id) { return list.resourceAtIndex(list.resourceIndexOfId(id)); }

    int16_t hj[4], dash[2];
    int32_t a, b, c, p, p2, q, f, g;
    Story* story;
};

// One row of the reaction test: a change to a list, the edit that turns the text seen before into
// the text expected after, and whether the tables must end up marked as changed. Fields that the
// edit leaves alone are thereby expected to stay as they were.
struct ReactionCase {
    const char* why;
    std::function<void(ListenerReactions&)> change;
    std::function<void(ListenerReactions::Seen&, ListenerReactions&)> expect;  // edits what the text showed before
    bool state3;
};
const ReactionCase kReactionCases[] = {
    {"character style a edited: its font reaches its runs, the local size stays",
     [](ListenerReactions& t) {
         CharacterStyleRecord edited = t.styleOf(t.a);
         edited.character.fontNumber = 30;
         t.characterStyles().storeResourceRecord(*t.entry(t.characterStyles(), t.a), &edited, 1);
     },
     [](ListenerReactions::Seen& s, ListenerReactions&) { s.font[0] = s.font[1] = 30; }, true},
    {"character style a replaced by b: b's differences under b's id, the local size stays",
     [](ListenerReactions& t) {
         ResourceObject* e = t.entry(t.characterStyles(), t.a);
         t.characterStyles().removeResource(e, t.b);
     },
     [](ListenerReactions::Seen& s, ListenerReactions& t) {
         // Styles a and b differ in font and not in size, so the font goes from 10 to 20 while the
         // sizes stay 12 and 14. The third paragraph is in c and must not move.
         s.font[0] = s.font[1] = 20;
         s.characterStyle[0] = s.characterStyle[1] = t.b;
     },
     true},
    {"character style a deleted: its text keeps its attributes and names no style",
     [](ListenerReactions& t) {
         ResourceObject* e = t.entry(t.characterStyles(), t.a);
         t.characterStyles().removeResource(e, 0);
     },
     [](ListenerReactions::Seen& s, ListenerReactions&) { s.characterStyle[0] = s.characterStyle[1] = 0; }, true},
    {"an unused character style deleted: no record changes",
     [](ListenerReactions& t) {
         // The style is made within the change and after the state was cleared, so neither adding
         // nor deleting a style that no text names may mark the tables.
         ResourceObject* e = t.entry(t.characterStyles(), t.addStyle(40, "U"));
         t.characterStyles().removeResource(e, 0);
     },
     [](ListenerReactions::Seen&, ListenerReactions&) {}, false},
    {"paragraph style p edited: its H&J set reaches its paragraphs, the local byte stays",
     [](ListenerReactions& t) {
         ParagraphStyleRecord edited = t.paragraphStyle(t.p);
         // The fourth set is named by no style up to now, so finding it in the first two
         // paragraphs can only come from this edit.
         edited.hjSetId = t.hj[3];
         t.resources().paragraphStyles.storeResourceRecord(*t.entry(t.resources().paragraphStyles, t.p), &edited, 1);
     },
     [](ListenerReactions::Seen& s, ListenerReactions& t) { s.hjSet[0] = s.hjSet[1] = t.hj[3]; }, true},
    {"paragraph style p given character style b: its characters take b's differences",
     [](ListenerReactions& t) {
         ParagraphStyleRecord edited = t.paragraphStyle(t.p);
         // The change travels over two lists: the paragraph style now names a character style, and
         // the characters of its paragraphs, so far in a, move over to b and keep the local 14
         // points.
         edited.characterStyleId = t.b;
         t.resources().paragraphStyles.storeResourceRecord(*t.entry(t.resources().paragraphStyles, t.p), &edited, 1);
     },
     [](ListenerReactions::Seen& s, ListenerReactions& t) {
         s.font[0] = s.font[1] = 20;
         s.characterStyle[0] = s.characterStyle[1] = t.b;
     },
     true},
    {"paragraph style p replaced by p2",
     [](ListenerReactions& t) {
         ResourceObject* e = t.entry(t.resources().paragraphStyles, t.p);
         t.resources().paragraphStyles.removeResource(e, t.p2);
     },
     [](ListenerReactions::Seen& s, ListenerReactions& t) {
         // The second set is the one p2 was made with. The local 7 and the first paragraph's dash
         // are left out of the edit, since neither comes from the style and both have to survive
         // its replacement.
         s.hjSet[0] = s.hjSet[1] = t.hj[1];
         s.paragraphStyle[0] = s.paragraphStyle[1] = t.p2;
     },
     true},
    {"paragraph style p deleted: its paragraphs keep their attributes and name no style",
     [](ListenerReactions& t) {
         ResourceObject* e = t.entry(t.resources().paragraphStyles, t.p);
         t.resources().paragraphStyles.removeResource(e, 0);
     },
     [](ListenerReactions::Seen& s, ListenerReactions&) { s.paragraphStyle[0] = s.paragraphStyle[1] = 0; }, true},
    {"H&J set h1 replaced by h2",
     [](ListenerReactions& t) {
         ResourceObject* e = t.entry(t.resources().hyphenationSets, t.hj[0]);
         t.resources().hyphenationSets.removeResource(e, t.hj[1]);
     },
     [](ListenerReactions::Seen& s, ListenerReactions& t) { s.hjSet[0] = s.hjSet[1] = t.hj[1]; }, true},
    {"dash d1 replaced by d2",
     [](ListenerReactions& t) {
         ResourceObject* e = t.entry(t.resources().dashes, t.dash[0]);
         t.resources().dashes.removeResource(e, t.dash[1]);
     },
     [](ListenerReactions::Seen& s, ListenerReactions& t) { s.dash = t.dash[1]; }, false},
};

// The parameter is an index into the table of reactions. Each row runs as a test with its own
// document and story, so rows cannot influence one another.
class ListenerReactionTable : public ListenerReactions, public testing::WithParamInterface<size_t> {};

TEST_P(ListenerReactionTable, StyleSetAndDashChangesReachTheText) {
    const ReactionCase& k = kReactionCases[GetParam()];
    SCOPED_TRACE(k.why);
    Seen want = seen();
    // The starting values are asserted first. If the fixture no longer gave the second paragraph
    // its own 14 points and 7, the rows about local changes would pass without showing anything.
    ASSERT_EQ(want.size, (std::vector<int32_t>{12, 14, 12}));
    ASSERT_EQ(want.hjSet, (std::vector<int32_t>{hj[0], hj[0], hj[2]}));
    ASSERT_EQ(want.local, (std::vector<int32_t>{0, 7, 0}));
    // The expectation is worked out from the snapshot before the change is made, so nothing the
    // listeners do can leak into it.
    k.expect(want, *this);
    k.change(*this);
    EXPECT_EQ(seen(), want);
    EXPECT_EQ(tables->state(), k.state3 ? kTablesAttributesChanged : 0);
    expectStoriesConsistent();
}

// The range follows the size of the table, so a new row is run without touching this line.
INSTANTIATE_TEST_SUITE_P(Reactions, ListenerReactionTable, testing::Range<size_t>(0, std::size(kReactionCases)));

TEST_F(ListenerReactions, SheetsBasedOnAReplacedStyleNameItsReplacement) {
    ResourceObject* e = entry(resources().paragraphStyles, p);
    resources().paragraphStyles.removeResource(e, p2);
    // The packed fields are read into values first.
    const int32_t basedOn = paragraphStyle(f).header.basedOnId, next = paragraphStyle(f).header.nextStyleId;
    EXPECT_EQ(basedOn, p2);
    EXPECT_EQ(next, p2);
    // The entry pointer was given up by the first removal and is set anew for the other list. This
    // time no replacement is named, and the style based on the deleted one is left with base 0.
    e = entry(characterStyles(), a);
    characterStyles().removeResource(e, 0);
    const int32_t characterBase = styleOf(g).header.basedOnId;
    EXPECT_EQ(characterBase, 0) << "a deleted style is no base any more";
}

TEST_F(ListenerReactions, ACaretInAParagraphOfTheStyleTypesInItsNewCharacters) {
    struct Case {
        int32_t caret;
        int32_t font;
        const char* why;
    } const cases[] = {
        {1, 20, "a caret in a paragraph of p takes b's font"},
        {9, 50, "a caret in a paragraph of q keeps its typing attributes"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        // The first case runs on the story the fixture has just made. It changes style p, so the
        // second needs everything built afresh, by taking the fixture down and setting it up by
        // hand.
        if (&k != cases) {
            TearDown();
            SetUp();
        }
        story->buffer()->registry()->setSelection(story->buffer(), k.caret, k.caret, false);
        // Setting the selection is followed by a refresh, so that the typing attributes are those
        // at the caret and not those left from building the story: font 10 at position 1, font 50
        // at position 9.
        story->refreshTypingAttributes();
        const int32_t before = story->typingAttributes().fontNumber;
        ParagraphStyleRecord edited = paragraphStyle(p);
        edited.characterStyleId = b;
        resources().paragraphStyles.storeResourceRecord(*entry(resources().paragraphStyles, p), &edited, 1);
        EXPECT_EQ(story->typingAttributes().fontNumber, k.font) << "was " << before;
    }
}

TEST_F(ListenerReactions, AChangedListRefreshesTheTextOfAllDocuments) {
    // Building the story may have logged requests of its own, so the log is emptied right before
    // the change.
    InterfaceRequestLogClear();
    CharacterStyleRecord edited = styleOf(a);
    edited.character.fontNumber = 31;
    characterStyles().storeResourceRecord(*entry(characterStyles(), a), &edited, 1);
    bool redrawn = false, refreshed = false;
    for (const InterfaceRequest& r : InterfaceRequestLog()) {
        // The flags gather over the whole log, so neither the order of the two requests nor others
        // between them matter.
        redrawn = redrawn || (r.kind == InterfaceRequestKind::invalidateAll && r.value == -1);
        refreshed = refreshed || (r.kind == InterfaceRequestKind::refresh && r.value == 2);
    }
    EXPECT_TRUE(redrawn);
    EXPECT_TRUE(refreshed);
}

// The paragraph style that follows a style when a paragraph break is typed.
class NextParagraphStyle : public ListenerReactions {
public:
    // Makes p2 follow p and gives p2 the character style b. No paragraph is in p2 yet, so the
    // story still looks as the base fixture left it.
    void SetUp() override {
        ListenerReactions::SetUp();
        ParagraphStyleRecord edited = paragraphStyle(p);
        edited.header.nextStyleId = p2;
        resources().paragraphStyles.storeResourceRecord(*entry(resources().paragraphStyles, p), &edited, 1);
        edited = paragraphStyle(p2);
        edited.characterStyleId = b;
        resources().paragraphStyles.storeResourceRecord(*entry(resources().paragraphStyles, p2), &edited, 1);
    }
    void clearParagraphStyle(int32_t run) {
        ParagraphFormatRecord r = tables->formatRecords().paragraphRecord(story->paragraphRun(run).record);
        // Just the style id goes; the attributes stay. The paragraph looks the same but names no
        // style that could have a follow-on.
        r.styleId = 0;
        int32_t old = story->paragraphRun(run).record;
        story->paragraphRunRecord(run) = tables->formatRecords().findOrAddParagraphFormat(r, nullptr);
        tables->formatRecords().releaseParagraphUses(&old, 1);
    }
    void select(int32_t from, int32_t to) { story->buffer()->registry()->setSelection(story->buffer(), from, to, false); }
    // The break at position typed with the caret after it, as the typing code reports it.
    void typedBreak(int32_t position) {
        // The text already holds its Returns, so nothing is inserted here. The caret goes to the
        // start of the next paragraph and the check is then called with the position of the break:
        // for 3 the caret stands at 4, before "two".
        select(position + 1, position + 1);
        story->buffer()->registry()->paragraphBreakCheck(story->buffer(), position);
    }
};

TEST_F(NextParagraphStyle, TheNewParagraphTakesTheFollowOnStyleWithItsCharacterStyleAndUndoes) {
    Seen want = seen();
    // The runs themselves are kept, not just the values seen, because undo has to bring back the
    // same lengths and records.
    const auto characterBefore = characterRuns(story), paragraphBefore = paragraphRuns(story);
    // The check must run inside an open undo action for its changes to come back in one step; the
    // 1 says that the action was opened.
    ASSERT_EQ(beginUndoAction(1, 0), 1);
    typedBreak(3);
    endUndoAction();
    // The paragraph the break ends keeps its style; the next one takes p2's block where it
    // differs from p's (the local byte stays), and b's font over the characters.
    want.paragraphStyle[1] = p2;
    want.hjSet[1] = hj[1];
    want.font[1] = 20;
    want.characterStyle[1] = b;
    EXPECT_EQ(seen(), want);
    EXPECT_EQ(story->characterStyleId(), b) << "typing goes on in the new style";
    EXPECT_EQ(story->typingAttributes().fontNumber, 20);
    expectStoriesConsistent();
    // Taken before the undo, so that the redo can be held against exactly what the break produced.
    const auto characterAfter = characterRuns(story), paragraphAfter = paragraphRuns(story);
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(characterRuns(story), characterBefore);
    EXPECT_EQ(paragraphRuns(story), paragraphBefore);
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(characterRuns(story), characterAfter);
    EXPECT_EQ(paragraphRuns(story), paragraphAfter);
    expectStoriesConsistent();
}

// One way in which a break must lead to nothing: an arrangement that changes the story or a style
// first, and the position then reported as typed. The arrangements capture nothing, so plain
// function pointers are enough.
struct NoFollowCase {
    const char* why;
    void (*arrange)(NextParagraphStyle&);
    int32_t breakAt;
};
// Position 3 is the Return of "one" and 7 that of "two", while 1 is the letter n. The follow-on id
// 999 belongs to no listed style and has to count as none.
const NoFollowCase kNoFollowCases[] = {
    {"a style without a follow-on style", [](NextParagraphStyle& t) { t.giveParagraphStyle(t.story, 1, t.q); }, 7},
    {"a paragraph of no style", [](NextParagraphStyle& t) { t.clearParagraphStyle(0); }, 3},
    {"a follow-on style the list no longer holds",
     [](NextParagraphStyle& t) {
         ParagraphStyleRecord edited = t.paragraphStyle(t.p);
         edited.header.nextStyleId = 999;
         t.resources().paragraphStyles.storeResourceRecord(*t.entry(t.resources().paragraphStyles, t.p), &edited, 1);
     },
     3},
    {"a letter, not a paragraph end", [](NextParagraphStyle&) {}, 1},
    {"a style followed by itself: the new paragraph keeps its own changes",
     [](NextParagraphStyle& t) {
         ParagraphStyleRecord edited = t.paragraphStyle(t.p);
         // Here a follow-on does exist and is the same style. The second paragraph has the local
         // 7, which would be lost if p were simply applied to it again.
         edited.header.nextStyleId = t.p;
         t.resources().paragraphStyles.storeResourceRecord(*t.entry(t.resources().paragraphStyles, t.p), &edited, 1);
     },
     3},
};

class NoFollowTable : public NextParagraphStyle, public testing::WithParamInterface<size_t> {};

TEST_P(NoFollowTable, NothingFollowsWithoutAFollowOnStyleOrAParagraphEnd) {
    const NoFollowCase& c = kNoFollowCases[GetParam()];
    SCOPED_TRACE(c.why);
    // The arrangement comes before the snapshots, so its own changes to runs and undo entries do
    // not count against the break.
    c.arrange(*this);
    const auto before = paragraphRuns(story);
    const auto characters = characterRuns(story);
    const size_t entries = history().ownEntryCount();
    typedBreak(c.breakAt);
    EXPECT_EQ(paragraphRuns(story), before);
    EXPECT_EQ(characterRuns(story), characters);
    EXPECT_EQ(history().ownEntryCount(), entries) << "nothing recorded";
    expectStoriesConsistent();
}

INSTANTIATE_TEST_SUITE_P(Cases, NoFollowTable, testing::Range<size_t>(0, std::size(kNoFollowCases)));

TEST_F(NextParagraphStyle, AStyleAppliedToASelectionReachesEveryParagraphItTouches) {
    Seen want = seen();
    // From inside "one" to inside "two". A paragraph is taken as a whole even when the selection
    // holds just a part of it, so both change completely.
    select(2, 5);
    ASSERT_TRUE(applyParagraphStyleToStory(q, story->ref()));
    want.paragraphStyle[0] = want.paragraphStyle[1] = q;
    // Style q brings the third set. The dash and the local 7 are not in the expected edit, since a
    // paragraph's own changes outlast a new style.
    want.hjSet[0] = want.hjSet[1] = hj[2];
    EXPECT_EQ(seen(), want) << "the third paragraph, outside the selection, is left alone";
    // Position 11 lies behind the last character and inside no run, a case in which looking up the
    // paragraph at the caret could easily find none.
    select(11, 11);
    ASSERT_TRUE(applyParagraphStyleToStory(p2, story->ref())) << "a caret at the end of the text: the last paragraph";
    EXPECT_EQ(seen().paragraphStyle[2], p2);
    EXPECT_FALSE(applyParagraphStyleToStory(999, story->ref())) << "no such style";
    EXPECT_FALSE(applyParagraphStyleToStory(q, Handle()));
    expectStoriesConsistent();
}

}  // namespace

namespace {

// A character style sheet applied to the selection, as the Characters menu does.
class CharacterStyleSheets : public NextParagraphStyle {
public:
    struct Span {
        int32_t font, size, style;
        bool operator==(const Span&) const = default;
    };
    // Gathers what a range shows in a form that can be compared at once. The ranges passed in lie
    // within text of one look, so each value stands for the whole range.
    Span over(int32_t from, int32_t to) {
        return {story->rangeAttributes(from, to, kCharacterFont, nullptr, 0),
                story->rangeAttributes(from, to, kCharacterSize, nullptr, 0) >> 16,
                story->rangeAttributes(from, to, kCharacterStyleId, nullptr, 0)};
    }
    bool applyAsOneStep(int32_t style) {
        // Steps over the same range could otherwise be merged, and one undo would then take back
        // more than the last style applied.
        breakUndoMerge(1);  // each its own step
        EXPECT_EQ(beginUndoAction(6, 0), 1);
        const bool applied = story->applyCharacterStyleWithUndo(style);
        // The action is closed before the answer is returned, so a refused style does not leave it
        // open for the next call.
        endUndoAction();
        return applied;
    }
};

TEST_F(CharacterStyleSheets, TheSelectionTakesTheStyleKeepingLocalChangesAsOneUndoStep) {
    // "one\r" in a, "two\r" in a at 14 points of its own, "six" in c.
    const auto characterBefore = characterRuns(story);
    // The selection crosses the run border at 4 and cuts both runs: 0 to 2 and 6 to 8 stay in a, 2
    // to 4 and 4 to 6 go to b. The two middle pieces cannot join, since their sizes are 12 and 14.
    select(2, 6);
    ASSERT_TRUE(applyAsOneStep(b));
    EXPECT_EQ(over(0, 2), (Span{10, 12, a})) << "before the selection";
    EXPECT_EQ(over(2, 4), (Span{20, 12, b}));
    EXPECT_EQ(over(4, 6), (Span{20, 14, b})) << "the run's own size stays";
    EXPECT_EQ(over(6, 8), (Span{10, 14, a})) << "after the selection";
    EXPECT_EQ(over(8, 11), (Span{50, 12, c}));
    expectStoriesConsistent();
    const auto characterAfter = characterRuns(story);
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(characterRuns(story), characterBefore);
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(characterRuns(story), characterAfter);
    expectStoriesConsistent();
}

TEST_F(CharacterStyleSheets, NoStyleKeepsTheFormattingAndAStylelessRunTakesTheWholeStyle) {
    select(8, 11);
    // Unlike a missing id, style 0 is a valid choice: it answers true and clears the style of the
    // run while its font stays 50.
    ASSERT_TRUE(applyAsOneStep(0));
    EXPECT_EQ(over(8, 11), (Span{50, 12, 0})) << "No Style names none and keeps the font";
    // A run of no style has nothing of its own to keep: the whole block.
    CharacterStyleRecord sized = styleOf(b);
    // With 9 points the style differs from the run's 12, so the size shows whether the whole block
    // was taken over or just the font.
    sized.character.fontSize = 9 << 16;
    resources().characterStyles.storeResourceRecord(*entry(resources().characterStyles, b), &sized, 1);
    // Another range than the last change's: a step of its own.
    select(9, 11);
    const int32_t steps = history().undoStepCount();
    ASSERT_TRUE(applyAsOneStep(b));
    EXPECT_EQ(history().undoStepCount(), steps + 1);
    EXPECT_EQ(over(9, 11), (Span{20, 9, b}));
    EXPECT_EQ(over(8, 9), (Span{50, 12, 0}));
    EXPECT_EQ(over(0, 8).style, a) << "outside the selection";
    ASSERT_TRUE(history().undoSteps(1, 1));
    // The undo takes back the last step alone: font 50 and 12 points return, and the style stays 0
    // as the first step left it.
    EXPECT_EQ(over(8, 11), (Span{50, 12, 0}));
    expectStoriesConsistent();
}

TEST_F(CharacterStyleSheets, AtACaretTypingTakesTheStyle) {
    // Position 6 lies inside "two", so the typing attributes here carry that run's own 14 points
    // against the 12 of both styles.
    select(6, 6);
    ASSERT_EQ(story->characterStyleId(), a);
    // A copy is needed, because the story's own attributes change under the calls that follow and
    // are compared with this state twice.
    const CharacterAttributes typing = story->typingAttributes();
    const auto runs = characterRuns(story);
    ASSERT_TRUE(applyAsOneStep(b));
    EXPECT_EQ(story->characterStyleId(), b);
    EXPECT_EQ(story->typingAttributes().fontNumber, 20);
    EXPECT_EQ(story->typingAttributes().fontSize, typing.fontSize) << "the caret's own size stays";
    EXPECT_EQ(characterRuns(story), runs) << "no text changed";
    // Undone and redone, the caret's typing attributes and style come back each way.
    const CharacterAttributes styled = story->typingAttributes();
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(story->characterStyleId(), a);
    // The whole block is compared byte by byte, so a field that undo forgot would show even if no
    // other check here names it.
    EXPECT_EQ(std::memcmp(&story->typingAttributes(), &typing, sizeof typing), 0);
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(story->characterStyleId(), b);
    EXPECT_EQ(std::memcmp(&story->typingAttributes(), &styled, sizeof styled), 0);
    // The redo just made has put the caret back into style b, so the new character shows that the
    // restored typing state really is used.
    insert(story, 6, u"x");
    EXPECT_EQ(over(6, 7), (Span{20, typing.fontSize >> 16, b})) << "typed in the style";
}

TEST_F(CharacterStyleSheets, AStyleTheListLacksChangesAndRecordsNothing) {
    select(0, 11);
    const auto runs = characterRuns(story);
    const size_t entries = history().ownEntryCount();
    // An id that was never given out, a negative one and the largest possible: none may index the
    // list, and a refusal has to come before anything is changed or recorded.
    for (int32_t missing : {999, -1, INT32_MAX}) {
        SCOPED_TRACE(missing);
        EXPECT_FALSE(story->applyCharacterStyleWithUndo(missing));
    }
    EXPECT_FALSE(applyCharacterStyleToStory(b, Handle())) << "no story";
    // A listed style whose id a run's 16-bit style field cannot hold is refused, not cut.
    CharacterStyleRecord wide = styleOf(b);
    std::strncpy(wide.header.name, "Wide", sizeof wide.header.name - 1);
    int32_t position = -1;
    // Elsewhere -1 is passed and the list picks the id; here 32768 is asked for outright. Cut to
    // 16 signed bits it would become -32768 and name a style that does not exist.
    ASSERT_EQ(characterStyles().addRawRecord(&wide, INT16_MAX + 1, &position), 0);
    ASSERT_EQ(characterStyles().resourceAtIndex(position)->id, INT16_MAX + 1);
    EXPECT_FALSE(story->applyCharacterStyleWithUndo(INT16_MAX + 1));
    EXPECT_FALSE(applyCharacterStyleToStory(INT16_MAX + 1, story->ref()));
    // One comparison after all the calls is enough, because a change or an undo entry left by any
    // one of them would still be there.
    EXPECT_EQ(characterRuns(story), runs);
    EXPECT_EQ(history().ownEntryCount(), entries);
}

}  // namespace
