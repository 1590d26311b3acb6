// Hooks 644 and 645, which offer the character and paragraph format being loaded to
// modules: inside a composition job through the job's cached lookups, outside one through
// loadParagraphFormat (loadCharacterFormatAt's side is in composition_text_state_test).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "items/item_property_tables.h"
#include "modules/hook_bus.h"
#include "text/composition/composition_text_state.h"
#include "text/stories/story_operations.h"
#include "text/tests/composed_box_fixture.h"
#include "text/text_attribute_tables.h"
#include "toolbox/object_refs.h"

namespace {

constexpr int16_t kLeftIndent = 26;        // paragraph kind: a Fixed at block offset 12
constexpr int16_t kParagraphBit2 = 2;      // paragraph kind: bit 0x02 of block byte 0
constexpr size_t kHyphenationByte = 14;    // of the H&J settings
// Both bits belong to word 8 of a text box property record.
constexpr uint32_t kPropertyClearsHyphenation = 0x200, kPropertyClearsParagraphBit = 0x08;

// What the handlers saw, and what they change.
struct HookLog {
    // One raise of a hook as its handler found it. Both kinds of raise share the struct, and a
    // field without meaning for a kind gets a filler: a character raise stores recordIndex -1 and
    // zeros in byte0 and hyphenation, a paragraph raise stores fontSize 0.
    struct Seen {
        ItemObject* box = nullptr;
        // A character position in a character raise, a paragraph run index in a paragraph raise.
        int32_t place = 0;
        int32_t value = 0;
        uint8_t byte0 = 0;              // the block's first byte
        Fixed fontSize = 0;             // of a character block
        int32_t recordIndex = -1;       // the current paragraph format's record
        uint8_t hyphenation = 0;        // the current H&J settings' byte 14
        ItemObject* currentBox = nullptr;
        bool operator==(const Seen&) const = default;
    };
    // Kept in the order of the raises, which the caching test compares pairwise.
    std::vector<Seen> character, paragraph;
    int16_t characterValue = 0;  // a value other than 0 replaces the format's
    Fixed fontSize = 0;          // a size other than 0 replaces the format's
    int16_t paragraphValue = 0;
    Fixed leftIndent = 0;
};

// The format block that a hook block points to.
template <class Attributes, class Block>
Attributes* formatBlockOf(const Block* b) {
    // The block carries a reference, not a pointer. What it resolves to is the format in use and
    // no copy, so a handler that writes through the result changes what gets composed.
    auto* attributes = ObjectFromRefAs<Attributes>(b->attributes);
    EXPECT_NE(attributes, nullptr);
    return attributes;
}

// Records what arrived before it changes anything, so the log shows the values the hook was raised
// with. The log comes through the data pointer given at registration.
int32_t onCharacterLoaded(void* block, void* data) {
    auto* b = static_cast<CharacterLoadBlock*>(block);
    auto* log = static_cast<HookLog*>(data);
    auto* attributes = formatBlockOf<StyleCharacterAttributes>(b);
    if (!attributes) return 0;
    log->character.push_back({ObjectFromRefAs<ItemObject>(b->box), b->position, b->value, 0, attributes->fontSize, -1,
                              0, compositionCurrentBox});
    // Zero means leave alone, so a freshly reset HookLog only observes.
    if (log->characterValue) b->value = log->characterValue;
    if (log->fontSize) attributes->fontSize = log->fontSize;
    return 0;
}

int32_t onParagraphLoaded(void* block, void* data) {
    auto* b = static_cast<ParagraphLoadBlock*>(block);
    auto* log = static_cast<HookLog*>(data);
    auto* attributes = formatBlockOf<ParagraphAttributes>(b);
    if (!attributes) return 0;
    // Read during the raise, not after it: this is how the tests learn what had already been
    // loaded when the hook ran.
    const CurrentParagraphFormat& current = currentParagraphFormat();
    log->paragraph.push_back({ObjectFromRefAs<ItemObject>(b->box), b->runIndex, b->styleId, attributes->bytes0[0], 0,
                              current.recordIndex,
                              reinterpret_cast<const uint8_t*>(&current.hjSettings)[kHyphenationByte],
                              compositionCurrentBox});
    if (log->paragraphValue) b->styleId = log->paragraphValue;
    // Written through the field table, as kLeftIndent is an attribute kind and not a member name.
    if (log->leftIndent) writeField(attributes, paragraphField(kLeftIndent), log->leftIndent);
    return 0;
}

// Composes a box with an observing handler on both hooks. Tests steer the handlers by setting
// fields of log before they compose, and read the raises back from it afterwards.
class FormatHooks : public ComposedBoxFixture {
protected:
    void SetUp() override {
        ComposedBoxFixture::SetUp();
        // The handlers keep the address of log, so they must be unregistered while the fixture
        // still exists; TearDown does that first.
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookCharacterFormatLoaded, onCharacterLoaded,
                                      kHookModeInTurn, kHookPriorityFirst, &characterHandle_, &log),
                  0);
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookParagraphFormatLoaded, onParagraphLoaded,
                                      kHookModeInTurn, kHookPriorityFirst, &paragraphHandle_, &log),
                  0);
        // The property table is global and may exist already. Remembering that keeps TearDown from
        // freeing a table this fixture did not create.
        hadPropertyTable_ = textBoxPropertyTable != nullptr;
        if (!hadPropertyTable_) initTextBoxPropertyTable();
    }
    void TearDown() override {
        unregisterHookHandler(kHookCharacterFormatLoaded, characterHandle_);
        unregisterHookHandler(kHookParagraphFormatLoaded, paragraphHandle_);
        if (!hadPropertyTable_) freeTextBoxPropertyTable();
        // Tests point this global at boxes that end with the test, so it must not keep such an
        // address for the next one.
        compositionCurrentBox = nullptr;
        ComposedBoxFixture::TearDown();
    }
    // The left edges of the box's text lines.
    std::vector<Fixed> lineLefts() const {
        std::vector<Fixed> out;
        for (const LineRecord* l : textLines()) out.push_back(l->left);
        return out;
    }
    // The differences between neighbours give the line spacing, which grows with the font size.
    std::vector<Fixed> baselines() const {
        std::vector<Fixed> out;
        for (const LineRecord* l : textLines()) out.push_back(l->baseline);
        return out;
    }
    int32_t paragraphRecordOfRun(int32_t run) const { return story->paragraphRun(run).record; }

    HookLog log;

private:
    uint16_t characterHandle_ = 0, paragraphHandle_ = 0;
    bool hadPropertyTable_ = false;
};

// The first paragraph has 34 characters and its \r is character 34, so the second starts at 35,
// the position the tests below pass to applyParagraphAttribute.
constexpr std::u16string_view kTwoParagraphs = u"The first paragraph of a few words\rand the second one";

TEST_F(FormatHooks, AJobOffersEachFormatOnceAndMakesItsBoxCurrentWhileItRuns) {
    makeBox(kTwoParagraphs, 0, 0, 120, 200);
    ASSERT_EQ(story->paragraphRunCount(), 2);
    ASSERT_EQ(paragraphRecordOfRun(0), paragraphRecordOfRun(1)) << "one format: both paragraphs share the record";
    // Stands in as the box that was current before the job, to show that the job restores it
    // rather than leaving null.
    TextBoxItem outer;
    compositionCurrentBox = &outer;
    {
        // The job lives in a block of its own because the restoring happens when it is destroyed.
        // Three values follow one another: the job's box after construction, null once it is done,
        // and the outer box after the block.
        ChainCompositionJob job(box.get(), story);
        EXPECT_EQ(compositionCurrentBox, box.get()) << "the job's box is the one being composed";
        job.state = kJobStateNotStarted;
        job.runStates();
        ASSERT_EQ(job.state, kJobStateDone);
        EXPECT_EQ(compositionCurrentBox, nullptr) << "a finished job composes no box";
    }
    EXPECT_EQ(compositionCurrentBox, &outer) << "the job gives back the box current before it";
    ASSERT_GE(textLines().size(), 3u);

    // Every line and glyph looks the formats up; the cache offers each record once, and
    // the job's lookup and the load beneath it do not both raise 645.
    ASSERT_EQ(log.character.size(), 1u);
    // An ASSERT because the code below reads element 0 of both lists.
    ASSERT_EQ(log.paragraph.size(), 1u);
    const HookLog::Seen& c = log.character[0];
    EXPECT_EQ(c.box, box.get());
    EXPECT_EQ(c.currentBox, box.get());
    EXPECT_GE(c.place, 0);
    EXPECT_LT(c.place, story->characterCount());
    EXPECT_EQ(c.fontSize, fontSize) << "the block is the record's";
    const HookLog::Seen& p = log.paragraph[0];
    EXPECT_EQ(p.box, box.get());
    EXPECT_TRUE(p.place == 0 || p.place == 1) << "the paragraph run index";
    EXPECT_EQ(p.recordIndex, paragraphRecordOfRun(0)) << "the record is loaded before the hook";
    EXPECT_EQ(p.value, currentParagraphFormat().styleId) << "the 16-bit value is the record's style id";
}

TEST_F(FormatHooks, ARecordStillCachedIsNotOfferedAgain) {
    makeBox(kTwoParagraphs, 0, 0, 120, 200);
    // Giving one character of the second paragraph is enough: the attribute goes to the whole
    // paragraph, which then needs a record of its own.
    ASSERT_EQ(story->applyParagraphAttribute(35, 36, kLeftIndent, points(10), nullptr), 0);
    ASSERT_NE(paragraphRecordOfRun(0), paragraphRecordOfRun(1));
    composeChain();
    // The job may go back and forth between the two formats, but never offers the record
    // it holds again; both are offered, each with its run.
    ASSERT_GE(log.paragraph.size(), 2u);
    // Only neighbours are compared. Records in the order 0, 1, 0 are fine, since the format held
    // was replaced in between; 0, 0 would mean that a cached record was offered twice.
    for (size_t i = 1; i < log.paragraph.size(); ++i)
        EXPECT_NE(log.paragraph[i].recordIndex, log.paragraph[i - 1].recordIndex) << "raise " << i;
    for (const HookLog::Seen& p : log.paragraph) EXPECT_EQ(p.recordIndex, paragraphRecordOfRun(p.place));
    const std::vector<const LineRecord*> lines = textLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front()->left, 0);
    EXPECT_EQ(lines.back()->left, points(10)) << "the second paragraph composes with its own format";
}

// Composes twice, first with handlers that only observe and then with handlers that change the
// formats, so the effect is measured against the same text in the same box.
TEST_F(FormatHooks, WhatModulesChangeInAJobIsWhatItComposes) {
    makeBox(kTwoParagraphs, 0, 0, 120, 200);
    composeChain();
    const std::vector<Fixed> plainLefts = lineLefts(), plainBaselines = baselines();
    ASSERT_GE(plainLefts.size(), 3u);
    for (Fixed left : plainLefts) EXPECT_EQ(left, 0);

    // Drops the first composition's raises and starts from no changes, so just the four set below
    // apply.
    log = HookLog{};
    log.leftIndent = points(30);
    log.paragraphValue = 41;
    log.fontSize = points(24);
    log.characterValue = 77;
    composeChain();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(lineLefts().empty());
    for (Fixed left : lineLefts()) EXPECT_EQ(left, points(30)) << "the indent a module gave the paragraph";
    const std::vector<Fixed> bigger = baselines();
    ASSERT_GE(bigger.size(), 2u);
    // Compares the step between the first two lines, not their positions, since larger type also
    // moves the first baseline.
    EXPECT_GT(bigger[1] - bigger[0], plainBaselines[1] - plainBaselines[0]) << "the size a module gave the text";
    EXPECT_EQ(currentParagraphFormat().styleId, 41) << "the paragraph's value comes back from the block";
    EXPECT_EQ(storyReadingState().currentCharacterFormat.styleId, 77) << "the character's value too";
}

TEST_F(FormatHooks, TheBoxsOwnChangesToTheParagraphFormatComeBeforeTheHook) {
    makeBox(kTwoParagraphs, 0, 0, 120, 200);
    // The range is the whole story, so both paragraphs still share one record and the job raises
    // the hook once.
    ASSERT_EQ(story->applyParagraphAttribute(0, story->characterCount(), kParagraphBit2, 1, nullptr), 0);
    composeChain();
    ASSERT_EQ(log.paragraph.size(), 1u);
    const HookLog::Seen plain = log.paragraph[0];
    EXPECT_TRUE(plain.byte0 & 0x02) << "the record's bit, in a box that asks for nothing";

    TextBoxPropertyRecord property{};
    property.words[8] = kPropertyClearsHyphenation | kPropertyClearsParagraphBit;
    const int32_t index = appendTextBoxPropertyRecord(&property);
    ASSERT_GE(index, 0);
    // The box names its property record by index; 0 is the value it goes back to at the end of the
    // test.
    box->textBoxPropertyIndex = int16_t(index);
    // Emptied so that element 0 is the raise of the second composition. Its values are taken
    // inside the handler, which proves that the box's changes were already in.
    log = HookLog{};
    composeChain();
    ASSERT_EQ(log.paragraph.size(), 1u);
    EXPECT_EQ(log.paragraph[0].byte0 & 0x02, 0) << "the box clears the paragraph bit";
    EXPECT_EQ(log.paragraph[0].hyphenation, 0) << "and the H&J settings' hyphenation byte";
    // The box must not go on naming the appended record, because TearDown may free the table that
    // holds it.
    box->textBoxPropertyIndex = 0;
}

// Outside a job, loading a paragraph format raises 645 when the box being composed shows
// the story, once per load.
TEST_F(FormatHooks, LoadingAParagraphFormatOffersItWhenTheCurrentBoxShowsTheStory) {
    makeBox(kTwoParagraphs, 0, 0, 120, 200);
    ASSERT_EQ(story->applyParagraphAttribute(35, 36, kLeftIndent, points(10), nullptr), 0);
    CurrentParagraphFormat& current = currentParagraphFormat();

    loadParagraphFormat(story->ref(), 1);
    EXPECT_TRUE(log.paragraph.empty()) << "no box being composed";
    TextBoxItem other;
    // Two loads that must not raise come first, so the single entry expected later can only stem
    // from the box that shows the story.
    compositionCurrentBox = &other;
    loadParagraphFormat(story->ref(), 0);
    EXPECT_TRUE(log.paragraph.empty()) << "a box that does not show the story";

    compositionCurrentBox = box.get();
    // A marker that no load has written: if the hook block carries 9, the style id is taken from
    // the record only after the hook.
    current.styleId = 9;
    log.leftIndent = points(50);
    log.paragraphValue = 60;
    loadParagraphFormat(story->ref(), 1);
    ASSERT_EQ(log.paragraph.size(), 1u);
    EXPECT_EQ(log.paragraph[0].box, box.get());
    EXPECT_EQ(log.paragraph[0].place, 1);
    EXPECT_EQ(log.paragraph[0].value, 9) << "the style id current at that moment";
    EXPECT_EQ(readField(&current.attributes, paragraphField(kLeftIndent)), points(50)) << "the module's change";
    // This differs from a job, where the value 41 left in the block became the current style id.
    // Here the record's id is stored last and replaces 60.
    EXPECT_NE(current.styleId, 60) << "the style id comes from the record whatever the hook leaves";

    // Run 1's record is still the current one, so with the flag set the load has nothing to do and
    // raises nothing. Clearing the flag afterwards makes the next load a real one.
    current.cacheFlag = 1;
    loadParagraphFormat(story->ref(), 1);
    EXPECT_EQ(log.paragraph.size(), 1u) << "a cached record is not loaded again";
    current.cacheFlag = 0;
    // For a caller that offers the format itself; without this argument one load would be offered
    // twice. The record index checked last shows that only the hook is left out, not the load.
    loadParagraphFormat(story->ref(), 0, ParagraphLoadHook::leftToCaller);
    EXPECT_EQ(log.paragraph.size(), 1u) << "a caller that raises the hook itself";
    EXPECT_EQ(current.recordIndex, paragraphRecordOfRun(0)) << "still loads";
}

}  // namespace
