// The text-box entries of the add-on function table: each slot of the family holds its
// entry, and each entry's checks come in order with their codes, leave the error pair
// as the table says and change nothing when they fail.
#include "text/editing/text_box_functions.h"

#include <gtest/gtest.h>

#include <functional>

#include "items/text_box_item.h"
#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "text/editing/text_box_chains.h"
#include "text/editing/text_selection.h"
#include "text/stories/story_attributes.h"
#include "text/tests/story_attribute_fixture.h"
#include "toolbox/api_error.h"

namespace {

// Gives each test a live document from the base fixture plus one story of six letters, and checks
// the entries against it. One test needs no document and only compares table slots with functions.
// One runs a list of refused calls and compares both the returned code and the stored error, and
// one makes calls that succeed and reads the attributes back through the story itself.
class TextBoxFunctions : public DocumentStoryFixture {
protected:
    // The base fixture goes first because the story is made inside its document. The text is six
    // characters long, so positions 0 to 6 are valid range ends and 7 is the first one past the
    // text.
    void SetUp() override {
        DocumentStoryFixture::SetUp();
        story = makeStory();
        insert(story, 0, u"abcdef");
        ref = story->ref();
    }
    // Reverse order of SetUp: the story is destroyed while the document it was made in still
    // exists.
    void TearDown() override {
        destroyStory(story);
        DocumentStoryFixture::TearDown();
    }
    // Reads the font straight from the story, not through the entries under test, so an entry's
    // write is confirmed independently. The one-character range means the answer is never a mix of
    // two fonts; position must be 0 to 5 for this text.
    int16_t fontAt(int32_t position) {
        CharacterAttributes a{};
        return int16_t(story->rangeAttributes(position, position + 1, kCharacterFont, &a, 0));
    }
    // Owned by the fixture: made in SetUp, released through destroyStory in TearDown.
    Story* story = nullptr;
    // The handle the entries take in place of the pointer; it refers to the same story.
    StoryRef ref;
};

// The table starts zeroed, so a slot the fill leaves out compares as null and fails here. A slot
// given another entry's function fails on the address.
TEST(TextBoxSlots, EachSlotHoldsItsEntry) {
    ModuleCallbackTable table{};
    fillModuleCallbackTable(&table);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::linkTextBoxes>(table), &linkTextBoxes);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiBreakTextChain>(table), &apiBreakTextChain);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiApplyCharacterAttribute>(table), &apiApplyCharacterAttribute);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::readSelectionAttribute>(table), &readSelectionAttribute);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::currentChainHasBoxOnSamePage>(table), &currentChainHasBoxOnSamePage);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::applyStoryAttribute>(table), &applyStoryAttribute);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiRangeAttributes>(table), &apiRangeAttributes);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::chainHasBoxOnSamePage>(table), &chainHasBoxOnSamePage);
    // The selection entries, built beside the selection itself.
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiToggleTextCaret>(table), &apiToggleTextCaret);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::locateTextPosition>(table), &locateTextPosition);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::setCurrentStorySelection>(table), &setCurrentStorySelection);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::textRangeBounds>(table), &textRangeBounds);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::toggleStoryHighlight>(table), &toggleStoryHighlight);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::highlightTextRange>(table), &highlightTextRange);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::textRangeShape>(table), &textRangeShape);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::setStorySelection>(table), &setStorySelection);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::refreshTypingAttributes>(table), &refreshTypingAttributes);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::showTextRangeInView>(table), &showTextRangeInView);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::applyAttributeToCurrentStoryEntry>(table),
              &applyAttributeToCurrentStoryEntry);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::showBoxTextRangeEntry>(table), &showBoxTextRangeEntry);
}

TEST_F(TextBoxFunctions, ChecksComeInOrderWithTheirCodes) {
    // Belongs to the document but is linked to no other box, so breaking its chain on side 1 or 2
    // finds no neighbour, while sides 3 and -1 are refused as sides.
    TextBoxItem lone(documentTable().documentAtIndex(document_.index())->documentId);
    // A real item of the wrong kind, to tell "not a text box" apart from a null box.
    ItemObject picture(kItemPictureBox);
    CharacterAttributes data{};
    int32_t out = -1;
    // Starts true so that the check for false at the end proves a write: chainHasBoxOnSamePage
    // clears its result before it refuses the null box.
    bool result = true;
    struct Case {
        // Deferred so that each call runs inside the loop, after the error has been preset.
        std::function<int32_t()> call;
        int32_t code;
        const char* why;
    };
    // Some calls break two rules at once, and the expected code shows which check runs first: a
    // range of 0 to 7 with neither kind nor data gives 6, not 9. showBoxTextRangeEntry answers yes
    // or no instead of a code, so its lambdas return the stored error for the expected answer and
    // -1 for the other.
    const Case cases[] = {
        {[&] { return apiBreakTextChain(nullptr, 0); }, kApiNoObject, "break: no box"},
        {[&] { return apiBreakTextChain(&picture, 0); }, kApiNoObject, "break: no text box"},
        {[&] { return apiBreakTextChain(&lone, 3); }, kApiOutOfRange, "break: side 3"},
        {[&] { return apiBreakTextChain(&lone, -1); }, kApiOutOfRange, "break: side -1"},
        {[&] { return apiBreakTextChain(&lone, 1); }, kApiOutOfRange, "break: nothing before"},
        {[&] { return apiBreakTextChain(&lone, 2); }, kApiOutOfRange, "break: nothing after"},
        {[&] { return apiApplyCharacterAttribute(nullptr, 0, 1, kCharacterFont, 3, nullptr, 0); }, kApiNoObject,
         "apply: no story"},
        {[&] { return apiApplyCharacterAttribute(ref, -1, 1, kCharacterFont, 3, nullptr, 0); }, kApiOutOfRange,
         "apply: start before the text"},
        {[&] { return apiApplyCharacterAttribute(ref, 3, 2, kCharacterFont, 3, nullptr, 0); }, kApiOutOfRange,
         "apply: reversed"},
        {[&] { return apiApplyCharacterAttribute(ref, 0, 7, kCharacterFont, 3, nullptr, 0); }, kApiOutOfRange,
         "apply: end after the text"},
        {[&] { return applyStoryAttribute(nullptr, kCharacterFont, 3); }, kApiNoObject, "story attribute: no story"},
        {[&] { return applyAttributeToCurrentStoryEntry(kCharacterFont, 3); }, kApiNoObject,
         "current story attribute: no current item"},
        {[&] { return showBoxTextRangeEntry(nullptr, 0, 1) ? -1 : lastErrorCode(); }, kApiOutOfRange,
         "show box range: no box, answering none"},
        {[&] { return showBoxTextRangeEntry(&picture, 0, 1) ? lastErrorCode() : -1; }, kApiOutOfRange,
         "show box range: no text box, answering it"},
        {[&] { return showBoxTextRangeEntry(&lone, -1, 1) ? lastErrorCode() : -1; }, kApiMissingArgument1,
         "show box range: start before the text"},
        {[&] { return showBoxTextRangeEntry(&lone, 0, -1) ? lastErrorCode() : -1; }, kApiMissingArgument2,
         "show box range: end before the text"},
        {[&] { return apiRangeAttributes(nullptr, 0, 1, kCharacterFont, &out, nullptr, 0); }, kApiNoObject,
         "range: no story"},
        {[&] { return apiRangeAttributes(ref, -1, 1, kCharacterFont, &out, nullptr, 0); }, kApiOutOfRange,
         "range: start before the text"},
        {[&] { return apiRangeAttributes(ref, 2, 1, kCharacterFont, &out, nullptr, 0); }, kApiOutOfRange,
         "range: reversed"},
        {[&] { return apiRangeAttributes(ref, 0, 7, kCharacterFont, &out, nullptr, 0); }, 6,
         "range: end after the text"},
        {[&] { return apiRangeAttributes(ref, 0, 7, 0, nullptr, nullptr, 0); }, 6, "range: the end before the rest"},
        {[&] { return apiRangeAttributes(ref, 0, 1, kCharacterFont, nullptr, &data, 0); }, 8,
         "range: a kind without out"},
        {[&] { return apiRangeAttributes(ref, 0, 1, 0, nullptr, nullptr, 0); }, 9, "range: neither kind nor data"},
        {[&] { return chainHasBoxOnSamePage(&lone, nullptr); }, kApiOutOfRange, "same page: no result"},
        {[&] { return chainHasBoxOnSamePage(nullptr, nullptr); }, kApiOutOfRange, "same page: the result first"},
        {[&] { return chainHasBoxOnSamePage(nullptr, &result); }, kApiNoObject, "same page: no box"},
        {[&] { return linkTextBoxes(&lone, &picture, 1); }, kApiOutOfRange, "link: other no text box"},
        {[&] { return linkTextBoxes(&picture, nullptr, 1); }, kApiNoObject, "link: the box first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Presetting 99 exposes an entry that returns its code without storing it, and keeps the
        // previous case's error from passing for this one.
        setLastError(99);
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    EXPECT_EQ(fontAt(0), fontAt(5)) << "no refusal changed an attribute";
    EXPECT_FALSE(result);
    // Still the starting value, so no refused range read wrote to its output.
    EXPECT_EQ(out, -1);
}

TEST_F(TextBoxFunctions, EntriesDoTheirWork) {
    // Later values are offsets from this one, so each differs from the starting font whatever that
    // is.
    const int16_t before = fontAt(0);
    setLastError(99);
    // The end is exclusive: 1 to 3 changes characters 1 and 2, and character 3 keeps its old font.
    EXPECT_EQ(apiApplyCharacterAttribute(ref, 1, 3, kCharacterFont, before + 4, nullptr, 0), 0);
    // Success also writes the error, replacing 99 with 0.
    EXPECT_EQ(lastErrorCode(), 0);
    EXPECT_EQ(fontAt(1), before + 4);
    EXPECT_EQ(fontAt(3), before);

    int32_t out = -1;
    EXPECT_EQ(apiRangeAttributes(ref, 1, 3, kCharacterFont, &out, nullptr, 0), 0);
    EXPECT_EQ(out, before + 4);
    CharacterAttributes data{};
    // Kind 0 is accepted here because a data block is given; with both missing the same entry
    // answers 9.
    EXPECT_EQ(apiRangeAttributes(ref, 1, 3, 0, nullptr, &data, 0), 0) << "data without out reads the block";
    EXPECT_EQ(data.fontNumber, before + 4);

    // applyStoryAttribute takes no range and works on the stored selection, here characters 4 and
    // 5.
    story->buffer()->storeSelection(4, 6);
    EXPECT_EQ(applyStoryAttribute(ref, kCharacterFont, before + 6), 0);
    EXPECT_EQ(fontAt(5), before + 6);
    setLastError(99);
    CharacterAttributes selected{};
    // The return value is the attribute itself, not a code, so the 0 for a null story is no sign
    // of success. Neither call touches the stored error, which stays 99.
    EXPECT_EQ(readSelectionAttribute(ref, kCharacterFont, &selected, 0), before + 6);
    EXPECT_EQ(readSelectionAttribute(nullptr, kCharacterFont, &selected, 0), 0);
    EXPECT_EQ(lastErrorCode(), 99) << "no error pair";

    EXPECT_FALSE(currentChainHasBoxOnSamePage()) << "no current item";
}

}  // namespace
