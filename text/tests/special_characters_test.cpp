// The Insert Character commands on a text box's story, with undo, and the enabling of
// their menus.
#include "text/special_characters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "items/item_object.h"
#include "text/stories/format_records.h"
#include "text/tests/story_attribute_fixture.h"

namespace {

// One text box showing the story "one two", with the caret at 3, between "one" and the space. The
// commands are given the box and find the story through it, so SetUp creates the story with the
// box as its item; the tests then read the result from the story directly.
class SpecialCharacters : public DocumentStoryFixture {
protected:
    void SetUp() override {
        DocumentStoryFixture::SetUp();
        ref = tables->createStory(false, kReasonBoxChain, &box, nullptr);
        s = storyOf(ref);
        ASSERT_NE(s, nullptr);
        insert(s, 0, u"one two");
        select(3, 3);
    }
    // Sets the selection through the registry of the story's buffer; equal ends make a caret.
    void select(int32_t start, int32_t end) {
        s->buffer()->registry()->setSelection(s->buffer(), start, end, false);
    }
    std::u16string text() const {
        std::u16string out;
        for (int32_t p = 0; p < s->characterCount(); ++p) out += char16_t(s->characterAt(p));
        return out;
    }
    // Finds the run that holds the position, then reads that run's format. The run's start is
    // filled in by the lookup but not needed. A failed read marks the test as failed and still
    // returns a record.
    CharacterFormatRecord formatAt(int32_t position) const {
        int32_t start = 0;
        CharacterFormatRecord r;
        EXPECT_TRUE(s->characterFormatOfRun(s->runAtPosition(position, &start), &r));
        return r;
    }

    ItemObject box{kItemTextBox};
    StoryRef ref;
    Story* s = nullptr;
};

using Command = bool (*)(ItemObject*, uint16_t);

TEST_F(SpecialCharacters, EachCommandInsertsItsCharacterWithItsBitAndClass) {
    // One command with one menu item, and what must then stand in the text: the character, whether
    // its style has the no-break bit, and its run class.
    struct Case {
        Command command;
        uint16_t item;
        char16_t want;
        bool noBreak;
        uint32_t runClass;
        const char* why;
    };
    // The same item can differ by command: 3333 has the value 3, which the space command turns
    // into character 4 with class 7, while the plain command inserts character 3 with class 0.
    // Values 1, 2 and 3 give classes 5, 6 and 7.
    const Case cases[] = {
        {insertSpaceCharacter, 3310, u'\u2003', false, 0, "an em space as it is"},
        {insertSpaceCharacter, 3324, 31, false, 0, "the discretionary hyphen"},
        {insertSpaceCharacter, 3330, 9, true, 0, "value 9: the right-indent tab"},
        {insertSpaceCharacter, 3331, 4, false, 5, "value 1: the previous box's page number"},
        {insertSpaceCharacter, 3332, 4, false, 6, "value 2: the current page number"},
        {insertSpaceCharacter, 3333, 4, false, 7, "value 3: the next box's page number"},
        {insertSpecialCharacter, 3333, 3, false, 0, "the plain command inserts the value as it stands"},
        {insertNonBreakingCharacter, 3341, u'\u2003', true, 0, "a non-breaking em space"},
        {insertNonBreakingCharacter, 3351, u'\u2011', true, 0, "a non-breaking hyphen"},
        {[](ItemObject* b, uint16_t i) { return runSpecialCharacterCommand(b, i); }, 3340, u'\u00A0', true, 0,
         "the command switch runs a non-breaking item"},
        {[](ItemObject* b, uint16_t i) { return runSpecialCharacterCommand(b, i); }, 3332, 4, false, 6,
         "and a breaking one through the space command"},
    };
    // A copy taken once before the loop, so each case is compared with the attributes at the start
    // and a change left by an earlier case would show.
    const CharacterAttributes typing = s->typingAttributes();
    // The cases share one story and are not undone: the caret moves from 3 to 4, 5 and so on, and
    // each new character lands just before the space of " two". Count and caret are therefore read
    // afresh for each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const int32_t count = s->characterCount();
        const int32_t at = s->selectionStart();
        ASSERT_TRUE(c.command(&box, c.item));
        ASSERT_EQ(s->characterCount(), count + 1);
        EXPECT_EQ(s->characterAt(at), c.want);
        const CharacterFormatRecord r = formatAt(at);
        EXPECT_EQ((r.attributes.typeStyle & kStyleNoBreak) != 0, c.noBreak);
        EXPECT_EQ(runClassWord(r), c.runClass);
        EXPECT_EQ(s->selectionStart(), at + 1) << "the caret stands after the character";
        EXPECT_EQ(s->selectionEnd(), at + 1);
        EXPECT_EQ(std::memcmp(&s->typingAttributes(), &typing, sizeof typing), 0)
            << "typing goes on with the attributes it had";
        // Position at + 1 is the original space in every case, so a no-break bit that spread past
        // the inserted character would be seen here.
        EXPECT_EQ(formatAt(at + 1).attributes.typeStyle & kStyleNoBreak, 0) << "the text after keeps its format";
    }
}

TEST_F(SpecialCharacters, TheCharacterReplacesTheSelectionInOneUndoStep) {
    // Selects "two", so the command has to delete three characters and insert one.
    select(4, 7);
    const size_t entries = history().ownEntryCount();
    ASSERT_TRUE(insertSpaceCharacter(&box, 3320));
    EXPECT_EQ(text(), u"one \u2014");
    ASSERT_EQ(history().ownEntryCount(), entries + 1) << "deletion and insertion are one action";
    // A single step back must bring "two" back and remove the dash together; the redo then has to
    // repeat both.
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(text(), u"one two");
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(text(), u"one \u2014");
}

TEST_F(SpecialCharacters, PageNumbersAreCountedAndUnknownItemsInsertNothing) {
    // The first insertion below raises this count by one and the em space after it leaves it
    // alone, so the count follows page-number characters, not insertions in general.
    const int16_t edits = s->buffer()->editCount();
    ASSERT_TRUE(insertSpaceCharacter(&box, 3332));
    EXPECT_EQ(s->buffer()->editCount(), edits + 1) << "a page-number character counts as a field";
    ASSERT_TRUE(insertSpaceCharacter(&box, 3310));
    EXPECT_EQ(s->buffer()->editCount(), edits + 1);

    // Taken after the two valid insertions, so these are part of the expected text.
    const std::u16string before = text();
    const size_t entries = history().ownEntryCount();
    // The look-up answers 0 for an item it does not find. A command that inserted that value would
    // add a character 0, so the text and the undo entries are compared at the end as well as each
    // answer.
    for (uint16_t item : {uint16_t(0), uint16_t(3301), uint16_t(3339), uint16_t(904)}) {
        SCOPED_TRACE(item);
        EXPECT_FALSE(insertSpaceCharacter(&box, item));
        EXPECT_FALSE(insertSpecialCharacter(&box, item));
        EXPECT_FALSE(insertNonBreakingCharacter(&box, item));
        EXPECT_FALSE(runSpecialCharacterCommand(&box, item));
    }
    // The space command inserted this same item above, so the refusal comes from the command's own
    // table.
    EXPECT_FALSE(insertNonBreakingCharacter(&box, 3310)) << "a breaking item is not in the non-breaking table";
    ItemObject empty(kItemTextBox);
    EXPECT_FALSE(insertSpaceCharacter(&empty, 3310)) << "a box without a story";
    EXPECT_EQ(text(), before) << "no character 0 entered the text";
    EXPECT_EQ(history().ownEntryCount(), entries);
}

TEST(SpecialCharacterTables, TablesAndLookUp) {
    EXPECT_EQ(specialCharacterCount(kSubmenuTable), 2);
    EXPECT_EQ(specialCharacterCount(kBreakingTable), 24);
    EXPECT_EQ(specialCharacterCount(kNonBreakingTable), 16);
    // There is no table 3; its count is 0.
    EXPECT_EQ(specialCharacterCount(3), 0);
    EXPECT_EQ(specialCharacterItems(kSubmenuTable)[1], 3302);
    // The submenu table has items but no values, and a null pointer says so.
    EXPECT_EQ(specialCharacterValues(kSubmenuTable), nullptr);
    // The key 20 stands twice with different values, so the result shows which entry was taken: 2
    // from index 1, not 3 from index 2.
    const uint16_t keys[] = {10, 20, 20};
    const uint16_t values[] = {1, 2, 3};
    EXPECT_EQ(specialCharValue(3, keys, 20, values), 2) << "the first index whose key matches";
    EXPECT_EQ(specialCharValue(3, keys, 30, values), 0);
    // With a count of 1 only the key 10 is looked at, and the 20 behind it is not found.
    EXPECT_EQ(specialCharValue(1, keys, 20, values), 0) << "only count entries are searched";
    EXPECT_STREQ(specialCharacterText(3310), "Em space");
    EXPECT_STREQ(specialCharacterText(3355), "Non-breaking ellipsis");
    EXPECT_EQ(specialCharacterText(3301), nullptr);
}

}  // namespace
