// The character pane over a real text box: what it shows of mixed runs (style buttons,
// font, size, kerning or tracking, scale, the text flag), every change it makes to the
// selection undone and redone, the font name refused, the lock bits of the box's record
// and the step buttons held on the virtual clock.
#include "panes/character_pane.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "colour/colour_objects.h"
#include "colour/colour_table_queries.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/working_colour_tables.h"
#include "document/document_model.h"
#include "fileformat/tests/program_resources.h"
#include "fonts/tests/test_fonts.h"
#include "items/item_property_tables.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "panes/item_pane.h"
#include "panes/palette_commands.h"
#include "panes/pane_colour_rows.h"
#include "panes/tests/front_view_scope.h"
#include "document/view_registry.h"
#include "items/item_utilities.h"
#include "items/spread_extents.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "panes/tests/pane_test_support.h"
#include "panes/tests/story_pane_fixture.h"
#include "text/editing/story_commands.h"
#include "text/editing/text_positions.h"
#include "text/stories/box_stories.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "text/text_composition.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/clock.h"
#include "toolbox/ui/event_modifiers.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/interface_texts.h"
#include "undo/box_contents.h"

namespace {

class CharacterPaneTest : public StoryPaneTest {
protected:
    void SetUp() override {
        StoryPaneTest::SetUp();
        box_ = putStoryBox(10);
        ASSERT_NE(s(), nullptr);
        sans_ = fontService().fontNumberOfName("DejaVu Sans");
        serif_ = fontService().fontNumberOfName("DejaVu Serif");
        ASSERT_GT(sans_, 0);
        ASSERT_GT(serif_, 0);
        s()->typingAttributes().fontNumber = sans_;
        s()->typingAttributes().fontSize = 12 << 16;
        s()->typingAttributes().blockValue8 = 0x10000;   // a scale of 100 %
        s()->typingAttributes().blockValue64 = 0x10000;  // a shade of 100 %
        lastStepTick = 0;
        const std::u16string text = u"Hello world";
        s()->insertText(0, int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
        clearUndoAndHistory();
        storeCurrentItem(box_);
        select(0, 5);
        AlertLogClear();
    }
    void TearDown() override {
        shown_.reset();
        StoryPaneTest::TearDown();
    }
    Story* s() const { return storyOf(storyRefOfTextBox(box_)); }
    void select(int32_t from, int32_t to) { s()->textStore()->setSelection(s()->buffer(), from, to, false); }
    int32_t attribute(int32_t from, int32_t to, int16_t kind) { return s()->rangeAttributes(from, to, kind, nullptr, 0); }
    void open() {
        shown_.emplace();
        shown_->open();
        pane_ = shown_->pane;
        show();
    }
    void show() {
        DlgPaneScope scope(pane_);
        pane_->refresh(kRefreshCurrentItem, 1);
    }
    void type(int16_t item, const std::string& text) { typeIntoPane(pane_, item, text); }
    void hit(int16_t item, int32_t detail = kHitClick) { hitPaneItem(pane_, item, detail); }
    std::string text(int16_t item) { return paneText(pane_, item); }
    int32_t value(int16_t item) { return paneValue(pane_, item); }
    int32_t state(int16_t item) { return paneState(pane_, item); }
    LinkedUndoHistory& undo() { return history(a_); }
    // Undo takes the step back and redo puts it again, as read.
    void expectUndoAndRedo(const std::function<int32_t()>& read, int32_t before, int32_t after) {
        EXPECT_EQ(read(), after);
        ASSERT_TRUE(undo().undoSteps(1, 1));
        EXPECT_EQ(read(), before) << "undo";
        ASSERT_TRUE(undo().redoSteps(1));
        EXPECT_EQ(read(), after) << "redo";
    }

    TextBoxItem* box_ = nullptr;
    int16_t sans_ = 0, serif_ = 0;
    std::optional<PaneInLayout<CharacterPane>> shown_;
    CharacterPane* pane_ = nullptr;
};

TEST_F(CharacterPaneTest, MixedRunsShowAsMixedButtonsAndBlankFields) {
    // "Hel" bold at 18 pt, "lo world" plain at 12 pt.
    select(0, 3);
    ASSERT_EQ(s()->applyTextAttribute(kCharacterStyleFlags, 1), 0);
    ASSERT_EQ(s()->applyTextAttribute(kCharacterSize, 18 << 16), 0);
    select(0, 5);
    open();
    EXPECT_EQ(value(kFirstStyleButton), 2) << "bold somewhere is mixed";
    EXPECT_EQ(value(kFirstStyleButton + 1), 0) << "italic nowhere";
    EXPECT_EQ(value(kPlainButton), 2) << "plain text beside styled text";
    EXPECT_EQ(text(kSizeField), "") << "two sizes";
    EXPECT_EQ(text(kFontField), "DejaVu Sans");
    select(0, 3);
    show();
    EXPECT_EQ(value(kFirstStyleButton), 1) << "bold throughout";
    EXPECT_EQ(value(kPlainButton), 0);
}

TEST_F(CharacterPaneTest, EachChangeAppliesToTheSelectionWithUndo) {
    open();
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<int32_t()> read;
        int32_t before, after;
    };
    const Case cases[] = {
        {"font by name", [&] { type(kFontField, "DejaVu Serif"); },
         [&] { return attribute(0, 5, kCharacterFont); }, sans_, serif_},
        {"font from the list", [&] {
             DlgPaneScope scope(pane_);
             DlgListSelectRow(kFontList, pane_->fontMenu.rowOfFont(serif_));
             DialogEvent e;
             e.code = kDlgEventItemHit, e.item = kFontList, e.detail = kHitRowChosen;
             pane_->handleEvent(e);
         },
         [&] { return attribute(0, 5, kCharacterFont); }, sans_, serif_},
        {"size typed", [&] { type(kSizeField, "24"); }, [&] { return attribute(0, 5, kCharacterSize); }, 12 << 16, 24 << 16},
        {"italic", [&] { hit(kFirstStyleButton + 1); },
         [&] { return attribute(0, 5, kCharacterStyleFlags) & 2; }, 0, 2},
        {"tracking typed", [&] { type(kCharacterKernField, "20"); },
         [&] { return attribute(0, 5, 9); }, 0, 20},
        {"tracking stepped up", [&] { ClockAdvanceMillis(1000); hit(kCharacterKernUp); },
         [&] { return attribute(0, 5, 9); }, 0, 10},
        {"horizontal scale", [&] { type(kScaleField, "80%"); },
         [&] { return attribute(0, 5, kCharacterValue8); }, 0x10000, 0xCCCD},
        {"vertical scale keeps the value", [&] { hit(kScaleVerticalRadio); },
         [&] {
             CharacterAttributes a;
             s()->rangeAttributes(0, 5, 0, &a, 0);
             return int32_t(a.charFlags & kValue8FlaggedBit);
         },
         0, 1},
        {"text flag", [&] { hit(kTextFlagCheck); }, [&] { return attribute(0, 5, kTextFlag) & 3; }, 0, 3},
        {"shade", [&] { type(kTextShadeField, "40%"); }, [&] { return attribute(0, 5, kTextShadeKind); }, 0x10000, 0x6666},
    };
    ClockSetVirtual(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select(0, 5);
        show();
        ASSERT_EQ(c.read(), c.before);
        c.act();
        EXPECT_EQ(attribute(6, 11, kCharacterFont), sans_) << "text outside the selection keeps its font";
        expectUndoAndRedo(c.read, c.before, c.after);
        ASSERT_TRUE(undo().undoSteps(1, 1));
        clearUndoAndHistory();
    }
}

// In a constrained group a module answering hook 320 with 0x01, 0x08 or 0x10 keeps a
// mixed font as it stands; another answer, or a font in common, lets the font apply.
TEST_F(CharacterPaneTest, AModuleKeepsAMixedFontOfAConstrainedGroup) {
    static uint8_t answer = 0;
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookConstrainedLayout,
                                  [](void* block, void*) -> int32_t {
                                      static_cast<uint8_t*>(block)[20] = answer;
                                      return 0;
                                  },
                                  kHookModeInTurn, kHookPriorityFirst, &handle, nullptr),
              0);
    ItemObject group(kItemGroup);
    group.constrained = 1;
    box_->constrained = 1;
    box_->parent = &group;
    select(0, 3);
    ASSERT_EQ(s()->applyTextAttribute(kCharacterFont, serif_), 0);
    clearUndoAndHistory();
    struct Case {
        uint8_t answer;
        int32_t from, to;
        bool applied;
    };
    const Case cases[] = {{0x08, 0, 5, false}, {0x01, 0, 5, false}, {0x10, 0, 5, false},
                          {0x02, 0, 5, true},  {0x08, 0, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << int(c.answer) << " over " << c.from << ".." << c.to);
        answer = c.answer;
        select(c.from, c.to);
        open();
        type(kFontField, "DejaVu Sans");
        EXPECT_EQ(attribute(c.from, c.to, kCharacterFont), c.applied ? sans_ : (c.to == 3 ? serif_ : -1));
        while (undo().undoSteps(1, 1)) {
        }
        clearUndoAndHistory();
    }
    box_->parent = nullptr;
    box_->constrained = 0;
    unregisterHookHandler(kHookConstrainedLayout, handle);
}

TEST_F(CharacterPaneTest, AFontNameThatNamesNoFontIsRefusedWithItsAlert) {
    open();
    struct Case {
        const char* typed;
        int32_t answer;
        size_t alerts;
    };
    for (const Case& c : {Case{"No Such Font", 2, 1}, Case{"", 2, 1}, Case{"dejavu serif", 1, 0}, Case{"DejaVu Sans", 1, 0}}) {
        SCOPED_TRACE(c.typed);
        AlertLogClear();
        {
            DlgPaneScope scope(pane_);
            DlgSetItemText(kFontField, c.typed);
            DialogEvent e;
            e.code = kDlgEventItemHit, e.item = kFontField, e.detail = 41;
            EXPECT_EQ(pane_->handleEvent(e), c.answer);
        }
        EXPECT_EQ(AlertLog().size(), c.alerts);
        if (!AlertLog().empty()) {
            EXPECT_EQ(AlertLog().back().message, kUnknownFontAlert);
        }
    }
    // The name already shown opens no change.
    type(kFontField, "DejaVu Sans");
    EXPECT_FALSE(undo().undoSteps(1, 1)) << "nothing to undo";
}

// The font field's rows are the program's font menu, the size field's the preset sizes;
// a font row chosen goes to the selection as its font.
TEST_F(CharacterPaneTest, TheFontFieldOffersTheFontMenuAndTheSizeFieldThePresets) {
    open();
    int32_t serifRow = -1;
    {
        DlgPaneScope scope(pane_);
        const int32_t rows = DlgListRowCount(kFontField);
        EXPECT_EQ(rows, pane_->fontMenu.rowCount()) << "the same fonts as the font list";
        for (int32_t row = 0; row < rows; ++row)
            if (DlgListGetRowText(kFontField, row) == "DejaVu Serif") serifRow = row;
        EXPECT_EQ(DlgListGetRowText(kSizeField, 0), "7 pt");
        EXPECT_GT(DlgListRowCount(kSizeField), 5);
        EXPECT_EQ(DlgGetItemText(kFontField), "DejaVu Sans") << "the field still shows the selection's font";
    }
    ASSERT_GE(serifRow, 0);
    {
        DlgPaneScope scope(pane_);
        DlgChooseRow(kFontField, serifRow);
    }
    hit(kFontField, kHitRowChosen);
    expectUndoAndRedo([&] { return attribute(0, 5, kCharacterFont); }, sans_, serif_);
}

TEST_F(CharacterPaneTest, KerningAtAnInsertionPointAndItsField) {
    select(0, 0);
    open();
    EXPECT_TRUE(state(kKernTrackField) & kItemHidden) << "no pair before the start of the story";
    EXPECT_TRUE(state(kKernTrackLabel) & kItemHidden);
    select(3, 3);
    show();
    EXPECT_EQ(state(kKernTrackField), kItemEnabled) << "shown again for a pair";
    const int32_t pair = s()->wordBoundaryBefore(3);
    ASSERT_GE(pair, 0);
    type(kCharacterKernField, "-25");
    EXPECT_EQ(attribute(pair, pair + 1, 8), -25) << "the kerning of the pair, in whole units";
    EXPECT_EQ(s()->selectionStart(), 3) << "the caret stays";
    // Beyond three times the size (12 pt: 36) is refused.
    {
        DlgPaneScope scope(pane_);
        DlgSetItemText(kCharacterKernField, "40");
    }
    DialogEvent e;
    e.code = kDlgEventItemHit, e.item = kCharacterKernField, e.detail = 2;
    {
        DlgPaneScope scope(pane_);
        EXPECT_EQ(pane_->handleEvent(e), 2);
    }
    EXPECT_EQ(attribute(pair, pair + 1, 8), -25);
}

// The kerning field's bound is three times the size, either way, the bound itself allowed.
TEST_F(CharacterPaneTest, KerningUpToThreeTimesTheSizeIsTakenAndBeyondItRefused) {
    select(3, 3);
    open();
    const int32_t pair = s()->wordBoundaryBefore(3);
    ASSERT_GE(pair, 0);
    struct Case {
        const char* typed;
        int32_t answer;
        int32_t kerning;  // stored after the entry, in whole units
    };
    const Case cases[] = {{"36", 1, 36}, {"-36", 1, -36}, {"36.01", 2, -36},
                          {"-37", 2, -36}, {"0", 1, 0},   {"2147483647", 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        DlgPaneScope scope(pane_);
        DlgSetItemText(kCharacterKernField, c.typed);
        DialogEvent e;
        e.code = kDlgEventItemHit, e.item = kCharacterKernField, e.detail = 2;
        EXPECT_EQ(pane_->handleEvent(e), c.answer);
        EXPECT_EQ(attribute(pair, pair + 1, 8), c.kerning);
    }
}

// What the kerning field takes is what composition spaces the text by and what the field
// shows again: each character of a tracked range takes the same space after it, the
// kerning of a pair moves the text after it, both in proportion to the whole units typed
// (a unit is a hundredth of the font's spacing width: a fraction of a point at 12 pt,
// where the Fixed amount stored as units would spread the line past its box).
TEST_F(CharacterPaneTest, TheKerningFieldSpacesTheComposedTextAndShowsItsValueBack) {
    box_->shapeCode = 5;
    box_->outline[0] = 10 << 16, box_->outline[1] = 10 << 16, box_->outline[2] = 300 << 16, box_->outline[3] = 400 << 16;
    box_->columnCount = 1;
    auto caretX = [&](int32_t position) {
        recomposeBox(box_);
        FixedPoint caret{};
        bool found = false;
        EXPECT_NE(caretLocation(box_, position, false, &caret, nullptr, &found), nullptr);
        EXPECT_TRUE(found);
        return Fixed(caret.h);
    };
    const Fixed plain[] = {caretX(1), caretX(3), caretX(5), caretX(8)};
    ASSERT_LT(plain[0], plain[1]) << "the text is composed";
    ASSERT_LT(plain[1], plain[2]);

    select(0, 5);
    open();
    type(kCharacterKernField, "20");
    EXPECT_EQ(attribute(0, 5, 9), 20);
    EXPECT_EQ(text(kCharacterKernField), "20") << "the field shows the tracking back";
    const Fixed perCharacter = caretX(1) - plain[0];
    EXPECT_GT(perCharacter, (12 << 16) / 20) << "20 units at 12 pt: more than 0.6 pt";
    EXPECT_LT(perCharacter, (12 << 16) / 2) << "and less than 6 pt";
    EXPECT_NEAR(caretX(3) - plain[1], 3 * perCharacter, 4);
    EXPECT_NEAR(caretX(5) - plain[2], 5 * perCharacter, 6);
    EXPECT_NEAR(caretX(8) - plain[3], 5 * perCharacter, 6) << "the text after the range moves, unspaced";
    ASSERT_TRUE(undo().undoSteps(1, 1));
    EXPECT_EQ(caretX(5), plain[2]) << "undo takes the spacing back";

    select(3, 3);
    const int32_t pair = s()->wordBoundaryBefore(3);
    ASSERT_GE(pair, 1);
    show();
    type(kCharacterKernField, "-30");
    EXPECT_EQ(attribute(pair, pair + 1, 8), -30);
    EXPECT_EQ(text(kCharacterKernField), "-30") << "the field shows the kerning back";
    const Fixed kern = -perCharacter * 3 / 2;  // -30 units against 20
    EXPECT_EQ(caretX(1), plain[0]) << "the text before the pair keeps its place";
    EXPECT_NEAR(caretX(5) - plain[2], kern, 4) << "the text after it moves by the kerning";
}

TEST_F(CharacterPaneTest, HeldStepButtonsStepFiveTimesASecond) {
    open();
    ClockSetVirtual(true);
    ClockAdvanceMillis(1000);
    hit(kCharacterKernUp);
    auto hold = [&](SysPoint at) {
        DlgPaneScope scope(pane_);
        DialogEvent e;
        e.code = kDlgEventItemHit, e.item = kCharacterKernUp, e.detail = 4, e.value = DlgPointValue(at);
        pane_->handleEvent(e);
    };
    IntRect r{};
    {
        DlgPaneScope scope(pane_);
        DlgSetItemRect(kCharacterKernUp, IntRect{10, 10, 30, 30});
        DlgGetItemRect(kCharacterKernUp, &r);
    }
    const SysPoint inside{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    for (int i = 0; i < 100; ++i) {
        ClockAdvanceMillis(10);
        hold(inside);
    }
    // A press and a second held: 1 + 5 steps (one every 12 ticks of 1/60 s, 200 ms).
    EXPECT_EQ(attribute(0, 5, 9), 60);
    for (int i = 0; i < 100; ++i) {
        ClockAdvanceMillis(10);
        hold(SysPoint{r.right + 5, r.bottom + 5});
    }
    EXPECT_EQ(attribute(0, 5, 9), 60) << "the pointer off the button stops the steps";
}

// Alt held with the event, alone or with Shift, asks for the fine step; Shift or Control
// alone change nothing.
TEST_F(CharacterPaneTest, AltHeldMakesTheStepButtonsStepFinely) {
    open();
    ClockSetVirtual(true);
    for (const ModifierCase& c : kModifierCases) {
        SCOPED_TRACE(int(c.modifiers));
        holdModifiers(c.modifiers);
        EXPECT_EQ(eventModifierFlags() >> 16 & kEventAlt, (c.modifiers & kModAlt) ? kEventAlt : 0);
        const int32_t before = attribute(0, 5, 9);
        hit(kCharacterKernUp);
        EXPECT_EQ(attribute(0, 5, 9) - before, c.fine ? 1 : 10);
        InputScriptClear();
    }
}

// The attributes over the selection mark what differs as mixed (font -1, colour -2); at a
// position they are that character's; a null story reads nothing.
TEST_F(CharacterPaneTest, AttributesAreReadOverTheSelectionOrAtOnePosition) {
    select(0, 3);
    ASSERT_EQ(s()->applyTextAttribute(kCharacterFont, serif_), 0);
    ASSERT_EQ(s()->applyTextAttribute(kCharacterSize, 18 << 16), 0);
    ASSERT_EQ(s()->applyTextAttribute(kTextShadeKind, 0x8000), 0);
    select(0, 5);
    open();
    CommandStory* cs = storyOfTextBox(box_);
    ASSERT_NE(cs, nullptr);
    TextAttributeRecord over;
    ASSERT_EQ(readAttributesAt(cs, 0, over, kReadOverSelection), 0);
    EXPECT_EQ(over.font, -1);
    EXPECT_NE(over.size, 12 << 16) << "two sizes";
    EXPECT_NE(over.size, 18 << 16) << "two sizes";
    TextAttributeRecord first, fourth;
    ASSERT_EQ(readAttributesAt(cs, 0, first, 0), 0);
    ASSERT_EQ(readAttributesAt(cs, 3, fourth, 0), 0);
    EXPECT_EQ(first.font, serif_);
    EXPECT_EQ(first.size, 18 << 16);
    EXPECT_EQ(first.shade, 0x8000);
    EXPECT_EQ(fourth.font, sans_);
    EXPECT_EQ(fourth.size, 12 << 16);
    EXPECT_EQ(fourth.shade, 0x10000);
    EXPECT_EQ(first.colour, fourth.colour);
    TextAttributeRecord none;
    EXPECT_EQ(readAttributesAt(nullptr, 0, none, kReadOverSelection), 4);
    // At the story's end, and in a story emptied, what is in force is what typing there
    // takes, not zeros.
    TextAttributeRecord end;
    ASSERT_EQ(readAttributesAt(cs, s()->characterCount(), end, 0), 0);
    EXPECT_EQ(end.font, sans_);
    EXPECT_EQ(end.size, 12 << 16);
    EXPECT_EQ(end.shade, 0x10000);
    EXPECT_EQ(readAttributesAt(cs, s()->characterCount() + 1, none, 0), 0);
    EXPECT_EQ(none.font, 0) << "past the end nothing is read";
    select(3, 3);
    s()->deleteText(0, s()->characterCount());
    TextAttributeRecord empty;
    ASSERT_EQ(readAttributesAt(cs, 0, empty, 0), 0);
    EXPECT_EQ(empty.font, serif_) << "the first character's, which typing goes on with";
    EXPECT_EQ(empty.size, 18 << 16);
    EXPECT_EQ(empty.shade, 0x8000);
    select(0, 3);
    show();
    EXPECT_EQ(text(kFontField), "DejaVu Serif") << "the pane shows what it reads";
}

TEST_F(CharacterPaneTest, LockBitsOfTheBoxRecordDisableTheirControls) {
    initTextBoxPropertyTable();
    TextBoxPropertyRecord record{};
    record.words[16] = 1u << 0 | 1u << 1;
    record.words[17] = 1u << 2 | 1u << 14;
    const int32_t index = appendTextBoxPropertyRecord(&record);
    ASSERT_GT(index, 0);
    box_->textBoxPropertyIndex = int16_t(index);
    open();
    EXPECT_EQ(state(kFontField), kItemDisabled);
    EXPECT_EQ(state(kSizeField), kItemDisabled);
    EXPECT_EQ(state(kFirstStyleButton + 1), kItemDisabled) << "bit 2 of word 17: the second style button";
    EXPECT_EQ(state(kFirstStyleButton), kItemEnabled);
    EXPECT_EQ(state(kTextFlagCheck), kItemDisabled);
    EXPECT_EQ(value(kTextFlagCheck), 0);
    freeTextBoxPropertyTable();
}

}  // namespace

namespace {

// A front view measuring boxes against their spread's page size keeps the spacing and
// scale of a box whose two-bit state is set; any other box, or another view, leaves them.
TEST_F(CharacterPaneTest, AViewMeasuringBySpreadsKeepsTheSpacingOfABoxWithItsStateSet) {
    LayoutView own(int32_t(layoutId()), &layout());
    FrontViewScope front(&own);
    open();
    struct Case {
        bool flag;
        uint8_t state;
        bool disabled;
    };
    for (const Case c : {Case{false, 0, false}, Case{true, 0, false}, Case{false, 2, false}, Case{true, 1, true},
                         Case{true, 3, true}}) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " state " << int(c.state));
        own.changeFlags.flags1 = c.flag ? kSpreadExtentsFlag : 0;
        layout().typeSettings.flags1 &= uint8_t(~kSpreadExtentsFlag);
        layout().ownTypeSettings.flags1 &= uint8_t(~kSpreadExtentsFlag);
        box_->firstFlags = uint16_t((box_->firstFlags & ~kTwoBitStateMask) | (c.state << kTwoBitStateShift));
        show();
        for (int16_t item : {kCharacterKernField, kCharacterKernUp, kCharacterKernDown, kFontLabelA,
                             kScaleHorizontalRadio, kScaleVerticalRadio, kScaleLabelB, kScaleLabelA, kScaleField})
            EXPECT_EQ(state(item), c.disabled ? kItemDisabled : kItemEnabled) << "item " << item;
        EXPECT_EQ(state(kFontList), kItemEnabled) << "the font list stays";
    }
}

// The labels of the scale radios and of the font show their menus' strings; each menu holds
// one entry that carries its string's id, made once however often the pane is set up.
TEST_F(CharacterPaneTest, TheLabelsShowTheirMenusStrings) {
    ScopedProgramResources resources;
    open();
    struct Case {
        HMENU CharacterPane::*menu;
        int32_t stringId;
        int16_t item;  // 0: the base's label, which shows kerning or tracking instead
    };
    const HMENU first = pane_->scaleMenuA;
    {
        DlgPaneScope scope(pane_);
        DialogEvent e;
        e.code = kDlgEventSetUp;
        pane_->handleEvent(e);
    }
    EXPECT_EQ(pane_->scaleMenuA, first) << "set-up again keeps the menus";
    for (const Case c : {Case{&CharacterPane::scaleMenuA, 375, kScaleLabelA}, Case{&CharacterPane::scaleMenuB, 376, kScaleLabelB},
                         Case{&CharacterPane::fontMenuA, 378, kFontLabelA}, Case{&CharacterPane::fontMenuB, 377, 0}}) {
        SCOPED_TRACE(c.stringId);
        const HMENU menu = pane_->*c.menu;
        ASSERT_NE(menu, 0u);
        EXPECT_EQ(MenuCount(menu), 1);
        int64_t data = 0;
        ASSERT_TRUE(MenuGetItemData(menu, 1, &data));
        EXPECT_EQ(data, c.stringId);
        std::string entry;
        ASSERT_TRUE(MenuGetItemText(menu, 1, &entry));
        EXPECT_EQ(entry, InterfaceStringText(c.stringId));
        if (c.item) {
            EXPECT_EQ(text(c.item), entry);
        }
    }
    EXPECT_EQ(text(kScaleLabelA), "Horizontal");
    EXPECT_EQ(text(kScaleLabelB), "Vertical");
    EXPECT_EQ(text(kFontLabelA), "Font");
}

// A font or size applied from the pane asks the controls of the view showing the document
// to take the change.
TEST_F(CharacterPaneTest, AnAppliedSizeQueriesTheControlsOfTheDocumentsView) {
    struct Counting final : ViewControl {
        int32_t queries = 0;
        int32_t query() override { return ++queries, 0; }
    } control;
    LayoutView* own = viewRegistry().create(int32_t(layoutId()), &layout());
    FrontViewScope front(own);
    LayoutView* view = layoutViewOfDocument(&layout());
    ASSERT_EQ(view, own);
    view->registerControl(&control);
    open();
    type(kSizeField, "24");
    EXPECT_EQ(attribute(0, 5, kCharacterSize), 24 << 16);
    EXPECT_EQ(control.queries, 1);
    type(kFontField, "DejaVu Serif");
    EXPECT_EQ(control.queries, 2);
    view->unregisterControl(&control);
    viewRegistry().destroy(own);
}

// The colour edit dialog that the new-colour row opens, and its name field.
constexpr int16_t kNewColourDialog = 295, kNewColourNameField = 3;

// The text colour list: a colour chosen goes to the selection as one undo step; the
// new-colour row cancelled changes nothing and shows the colour again; a colour made there
// is listed and applied.
TEST_F(CharacterPaneTest, TheTextColourListAppliesAColourAndOffersANewOne) {
    ASSERT_NE(currentColourTable(), nullptr);
    // The text's colour (0) under its own id, then two more.
    for (const char* name : {"Paper", "Red", "Green"}) {
        OrdinaryColour c;
        c.setName(name);
        const bool paper = std::string(name) == "Paper";
        int16_t id = paper ? int16_t(0) : int16_t(-4);
        colourListOf(currentColourTable())->addColourDefinition(c, &id);
        if (paper) ASSERT_EQ(id, 0);
        else ASSERT_GT(id, 0);
    }
    open();
    ClockSetVirtual(true);
    auto colourOfText = [&] { return attribute(0, 5, kTextColourKind); };
    const int32_t before = colourOfText();
    auto chooseRow = [&](int32_t row) {
        DlgPaneScope scope(pane_);
        DlgListSelectRow(kTextColourPopup, row);
        DialogEvent e;
        e.code = kDlgEventItemHit, e.item = kTextColourPopup, e.detail = kHitRowChosen;
        pane_->handleEvent(e);
    };
    auto rowOf = [&](int16_t colour) {
        DlgPaneScope scope(pane_);
        for (int32_t row = 0; row < DlgListRowCount(kTextColourPopup); ++row)
            if (listRowColourId(kTextColourPopup, row) == colour) return row;
        return -1;
    };
    int16_t other = -1;
    {
        DlgPaneScope scope(pane_);
        ASSERT_GT(DlgListRowCount(kTextColourPopup), 3);
        EXPECT_EQ(listRowColourId(kTextColourPopup, 0), kColourRowPortColour) << "the new-colour row first";
        EXPECT_EQ(listRowColourId(kTextColourPopup, 1), kColourRowNone) << "then the none row";
        EXPECT_EQ(selectedPaneColour(kTextColourPopup), before) << "the text's colour is shown";
        for (int32_t row = 2; row < DlgListRowCount(kTextColourPopup) && other < 0; ++row)
            if (listRowColourId(kTextColourPopup, row) != before) other = listRowColourId(kTextColourPopup, row);
    }
    ASSERT_GE(other, 0);
    chooseRow(rowOf(other));
    EXPECT_EQ(attribute(6, 11, kTextColourKind), before) << "text outside the selection keeps its colour";
    expectUndoAndRedo(colourOfText, before, other);
    ASSERT_TRUE(undo().undoSteps(1, 1));
    clearUndoAndHistory();
    show();

    // The new-colour row, cancelled.
    DialogScriptClear();
    DialogScriptPush({kNewColourDialog, [] {}, 2});
    chooseRow(rowOf(kColourRowPortColour));
    EXPECT_EQ(colourOfText(), before);
    EXPECT_FALSE(undo().undoSteps(1, 1)) << "nothing to undo";
    {
        DlgPaneScope scope(pane_);
        EXPECT_EQ(selectedPaneColour(kTextColourPopup), before) << "the colour's row is chosen again";
    }

    // The new-colour row, with a colour made.
    DialogScriptPush({kNewColourDialog, [] { DlgSetItemText(kNewColourNameField, "Coral"); }});
    chooseRow(rowOf(kColourRowPortColour));
    const int16_t coral = colourIdOfName(currentColourTable(), "Coral", 0);
    ASSERT_GE(coral, 0);
    EXPECT_EQ(colourOfText(), coral);
    EXPECT_GE(rowOf(coral), 0) << "listed";
    {
        DlgPaneScope scope(pane_);
        EXPECT_EQ(selectedPaneColour(kTextColourPopup), coral);
    }
    DialogScriptClear();
}

// Runs of three colours under the selection show as mixed; a colour chosen goes to every
// run, and undo gives each character its own colour back, redo takes them all again.
TEST_F(CharacterPaneTest, ATextColourOverRunsOfDifferentColoursUndoesRunByRun) {
    ASSERT_NE(currentColourTable(), nullptr);
    int16_t ids[3] = {};
    for (int i = 0; i < 3; ++i) {
        OrdinaryColour c;
        c.setName(i == 0 ? "Red" : i == 1 ? "Green" : "Blue");
        ids[i] = -4;
        colourListOf(currentColourTable())->addColourDefinition(c, &ids[i]);
        ASSERT_GT(ids[i], 0);
    }
    const int32_t plain = attribute(0, 1, kTextColourKind);
    // "He" red, "l" green, "lo" and the rest as typed, then "w" red.
    const struct {
        int32_t from, to;
        int16_t colour;
    } runs[] = {{0, 2, ids[0]}, {2, 3, ids[1]}, {6, 7, ids[0]}};
    for (const auto& r : runs) {
        select(r.from, r.to);
        ASSERT_EQ(s()->applyTextAttribute(kTextColourKind, r.colour), 0);
    }
    std::vector<int32_t> before;
    for (int32_t i = 0; i < 11; ++i) before.push_back(attribute(i, i + 1, kTextColourKind));
    ASSERT_EQ(before[0], ids[0]);
    ASSERT_EQ(before[2], ids[1]);
    ASSERT_EQ(before[4], plain);
    clearUndoAndHistory();
    select(0, 5);
    open();
    EXPECT_EQ(pane_->shownColour, kColourMixed);
    EXPECT_EQ(state(kTextShadeField), kItemDisabled) << "no shade for mixed colours";
    // A colour added while the text shows mixed colours is listed at the next refresh.
    OrdinaryColour teal;
    teal.setName("Teal");
    int16_t tealId = -4;
    colourListOf(currentColourTable())->addColourDefinition(teal, &tealId);
    ASSERT_GT(tealId, 0);
    show();
    {
        DlgPaneScope scope(pane_);
        bool listed = false;
        for (int32_t r = 0; r < DlgListRowCount(kTextColourPopup); ++r) listed |= listRowColourId(kTextColourPopup, r) == tealId;
        EXPECT_TRUE(listed) << "the new colour is offered";
    }
    EXPECT_EQ(pane_->shownColour, kColourMixed);
    {
        DlgPaneScope scope(pane_);
        int32_t row = -1;
        for (int32_t r = 0; r < DlgListRowCount(kTextColourPopup); ++r)
            if (listRowColourId(kTextColourPopup, r) == ids[2]) row = r;
        ASSERT_GE(row, 0);
        DlgListSelectRow(kTextColourPopup, row);
        DialogEvent e;
        e.code = kDlgEventItemHit, e.item = kTextColourPopup, e.detail = kHitRowChosen;
        pane_->handleEvent(e);
    }
    auto expectColours = [&](const char* when, bool chosen) {
        for (int32_t i = 0; i < 11; ++i)
            EXPECT_EQ(attribute(i, i + 1, kTextColourKind), chosen && i < 5 ? ids[2] : before[size_t(i)])
                << when << ", character " << i;
    };
    expectColours("chosen", true);
    ASSERT_TRUE(undo().undoSteps(1, 1));
    expectColours("undone", false);
    ASSERT_TRUE(undo().redoSteps(1));
    expectColours("redone", true);
    EXPECT_FALSE(undo().redoSteps(1)) << "one step";
}

}  // namespace

// The text colour list is filled when the pane is set up and again when the document
// changes, so that it lists the document's colours without waiting for a refresh.
TEST_F(CharacterPaneTest, TheTextColourListFollowsADocumentChange) {
    ASSERT_NE(currentColourTable(), nullptr);
    open();
    auto listed = [&](int16_t colour) {
        DlgPaneScope scope(pane_);
        for (int32_t row = 0; row < DlgListRowCount(kTextColourPopup); ++row)
            if (listRowColourId(kTextColourPopup, row) == colour) return true;
        return false;
    };
    {
        DlgPaneScope scope(pane_);
        ASSERT_GT(DlgListRowCount(kTextColourPopup), 1) << "filled at set-up";
        EXPECT_EQ(listRowColourId(kTextColourPopup, 0), kColourRowPortColour);
    }
    OrdinaryColour c;
    c.setName("Teal");
    int16_t teal = -4;
    colourListOf(currentColourTable())->addColourDefinition(c, &teal);
    ASSERT_GT(teal, 0);
    EXPECT_FALSE(listed(teal)) << "not before the change is told";
    {
        DlgPaneScope scope(pane_);
        pane_->documentChanged(0);
    }
    EXPECT_FALSE(listed(teal)) << "only a switch of document refills";
    {
        DlgPaneScope scope(pane_);
        pane_->documentChanged(1);
    }
    EXPECT_TRUE(listed(teal));
}


// The text colour popup shows the chosen colour's row, then the entry of string 340; it is
// made again when the text's colour or the colours change, and a colour chosen in the list
// shows in it at once.
TEST_F(CharacterPaneTest, TheTextColourPopupShowsTheChosenColour) {
    ASSERT_NE(currentColourTable(), nullptr);
    int16_t ids[2] = {0, -4};
    for (int i = 0; i < 2; ++i) {
        OrdinaryColour c;
        c.setName(i == 0 ? "Paper" : "Red");
        colourListOf(currentColourTable())->addColourDefinition(c, &ids[i]);
    }
    ASSERT_EQ(ids[0], 0);
    const int16_t red = ids[1];
    ASSERT_GT(red, 0);
    open();
    // The popup's menu: its mode, its entries, the colour of its swatch and the texts of
    // its second and last entries.
    struct Face {
        int32_t mode = -1, entries = 0;
        int16_t colour = -99;
        std::string name, last;
    };
    auto face = [&] {
        DlgPaneScope scope(pane_);
        Face f;
        const HMENU menu = DlgGetPopupMenu(kTextColourPopup);
        if (!menu) return f;
        f.mode = MenuGetMode(menu);
        f.entries = MenuCount(menu);
        uint8_t swatch[kMenuSwatchDataSize] = {};
        if (MenuGetSwatchData(menu, 1, swatch)) std::memcpy(&f.colour, swatch + 4, sizeof f.colour);
        MenuGetItemText(menu, 2, &f.name);
        MenuGetItemText(menu, f.entries, &f.last);
        return f;
    };
    const std::string other = InterfaceStringText(kDependentPopupString);
    Face f = face();
    EXPECT_EQ(f.mode, kMenuModeFirstEntry);
    EXPECT_EQ(f.entries, 3) << "the row's swatch and name, then string 340";
    EXPECT_EQ(f.colour, 0) << "the text's colour";
    EXPECT_EQ(f.name, "Paper");
    EXPECT_EQ(f.last, other);

    // The text turns red elsewhere: the popup follows at the next refresh.
    applyAttributeToStory(storyOfTextBox(box_), kTextColourKind, red);
    show();
    f = face();
    EXPECT_EQ(f.colour, red);
    EXPECT_EQ(f.name, "Red");
    EXPECT_EQ(f.entries, 3);
    {
        // A refresh with nothing changed keeps the menu it has.
        DlgPaneScope scope(pane_);
        const HMENU kept = DlgGetPopupMenu(kTextColourPopup);
        pane_->refresh(kRefreshCurrentItem, 1);
        EXPECT_EQ(DlgGetPopupMenu(kTextColourPopup), kept);
    }
    // A colour renamed changes the colours' signature: the popup is made again.
    {
        OrdinaryColour c;
        c.setName("Crimson");
        int16_t crimson = -4;
        colourListOf(currentColourTable())->addColourDefinition(c, &crimson);
        show();
        EXPECT_EQ(face().colour, red);
    }

    // A colour chosen in the list shows in the popup at once.
    ASSERT_TRUE(choosePaneColour(pane_, kTextColourPopup, 0));
    EXPECT_EQ(attribute(0, 5, kTextColourKind), 0);
    f = face();
    EXPECT_EQ(f.colour, 0);
    EXPECT_EQ(f.name, "Paper");

    // A document switch fills the list again: the popup shows the same colour.
    {
        DlgPaneScope scope(pane_);
        pane_->documentChanged(1);
    }
    EXPECT_EQ(face().colour, 0);
}

// The routine alone, on a dialog of its own: its errors, an empty list, a one-entry menu
// left alone, and the largest list.
TEST(DependentPopup, ErrorsAnEmptyListAndTheLargestList) {
    struct PopupDialog : DialogPane {
        PopupDialog() : DialogPane(900) {}
        int32_t handleEvent(DialogEvent& e) override {
            if (e.code != kDlgEventDefineItems) return 0;
            DlgDefineItem(1, DlgItemKind::list);
            DlgDefineItem(2, DlgItemKind::popup);
            DlgDefineItem(3, DlgItemKind::label);
            return 1;
        }
    };
    DialogRecord* d = DlgOpenModeless(new PopupDialog, true);
    ASSERT_NE(d, nullptr);
    DialogRecord* previous = DlgSetCurrent(d);
    std::vector<int32_t> reported;
    setApiErrorReporter([&](int32_t code, int32_t) { reported.push_back(code); });
    struct Case {
        int16_t target, source;
        int32_t want;
        const char* why;
    };
    const Case cases[] = {
        {-1, 1, kApiNoObject, "no target"},
        {0, 1, kApiNoObject, "target 0"},
        {2, 0, kApiOutOfRange, "source 0"},
        {2, -1, kApiOutOfRange, "no source"},
        {2, 1, 0, "an empty list: nothing chosen, no menu"},
        {3, 1, 0, "a label target with nothing chosen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        reported.clear();
        EXPECT_EQ(rebuildDependentPopup(c.target, c.source), c.want);
        EXPECT_EQ(lastErrorCode(), c.want);
        EXPECT_EQ(reported, c.want ? std::vector<int32_t>{c.want} : std::vector<int32_t>{}) << "4 and 5 are reported";
    }
    EXPECT_EQ(DlgGetPopupMenu(2), HMENU(0));

    // A one-entry menu with nothing chosen is left as it is.
    const HMENU one = MenuNew();
    MenuAppendItem(one, "One");
    MenuSetMode(one, kMenuModeFirstEntry);
    ASSERT_TRUE(DlgAttachPopupMenu(2, one));
    EXPECT_EQ(rebuildDependentPopup(2, 1), 0);
    EXPECT_EQ(DlgGetPopupMenu(2), one);
    EXPECT_EQ(MenuGetMode(one), kMenuModeFirstEntry);

    // The largest list: 32,767 rows, the last chosen.
    constexpr int32_t kRows = 32767;
    for (int32_t r = 0; r < kRows; ++r) {
        int32_t row = -1;
        ASSERT_TRUE(DlgListAddRow(1, kDlgRowEnd, &row));
        DlgListSetRowText(1, row, "Row " + std::to_string(r));
        DlgListSetRowData(1, row, r);
    }
    DlgListSelectRow(1, kRows - 1);
    EXPECT_EQ(rebuildDependentPopup(2, 1), 0);
    const HMENU menu = DlgGetPopupMenu(2);
    ASSERT_NE(menu, one) << "the one-entry menu was replaced and disposed";
    EXPECT_EQ(MenuCount(one), 0);
    ASSERT_EQ(MenuCount(menu), 2);
    std::string first;
    int64_t data = 0;
    MenuGetItemText(menu, 1, &first);
    MenuGetItemData(menu, 1, &data);
    EXPECT_EQ(first, "Row 32766");
    EXPECT_EQ(data, kRows - 1);
    EXPECT_EQ(MenuGetMode(menu), kMenuModeFirstEntry);
    // A label takes no menu: the routine answers the dialog's refusal, unreported.
    reported.clear();
    EXPECT_EQ(rebuildDependentPopup(3, 1), paramErr);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(DlgGetPopupMenu(2), menu);
    setApiErrorReporter(nullptr);

    // Nothing chosen any more: the two-entry menu stays, showing its chosen entry.
    DlgListSelectRow(1, -1);
    EXPECT_EQ(rebuildDependentPopup(2, 1), 0);
    EXPECT_EQ(DlgGetPopupMenu(2), menu);
    EXPECT_EQ(MenuGetMode(menu), kMenuModeChosenEntry);
    DlgRestoreCurrent(previous);
    DlgClose(d);
}

// A colour deleted while the popup shows it: no row is chosen any more, so the popup goes
// back to showing its chosen entry (none), never the deleted colour's name; mixed colours
// show the mixed row. Closing the pane disposes the popup's menu.
TEST_F(CharacterPaneTest, TheTextColourPopupLetsGoOfADeletedColour) {
    OrdinaryColour c;
    c.setName("Red");
    int16_t red = -4;
    colourListOf(currentColourTable())->addColourDefinition(c, &red);
    ASSERT_GT(red, 0);
    applyAttributeToStory(storyOfTextBox(box_), kTextColourKind, red);
    open();
    auto menu = [&] {
        DlgPaneScope scope(pane_);
        return DlgGetPopupMenu(kTextColourPopup);
    };
    auto chosen = [&] {
        DlgPaneScope scope(pane_);
        return DlgChosenRow(kTextColourPopup);
    };
    const HMENU shown = menu();
    ASSERT_NE(shown, HMENU(0));
    EXPECT_EQ(MenuGetMode(shown), kMenuModeFirstEntry);
    ASSERT_TRUE(deleteColourNow(red));
    show();
    EXPECT_EQ(chosen(), -1) << "the deleted colour has no row";
    EXPECT_EQ(menu(), shown);
    EXPECT_EQ(MenuGetMode(shown), kMenuModeChosenEntry) << "the face is the list's chosen row: none";

    // Two colours in the selection: the mixed row is chosen and shown.
    select(0, 11);
    applyAttributeToStory(storyOfTextBox(box_), kTextColourKind, 0);
    select(0, 3);
    applyAttributeToStory(storyOfTextBox(box_), kTextColourKind, kColourNone);
    select(0, 11);
    show();
    const HMENU mixed = menu();
    ASSERT_NE(mixed, HMENU(0));
    EXPECT_EQ(MenuGetMode(mixed), kMenuModeFirstEntry);
    std::string name, rowName;
    MenuGetItemText(mixed, 2, &name);
    {
        DlgPaneScope scope(pane_);
        EXPECT_EQ(selectedPaneColour(kTextColourPopup), kColourMixed);
        MenuGetItemText(DlgListGetCell(kTextColourPopup, DlgChosenRow(kTextColourPopup), 0), 2, &rowName);
    }
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name, rowName) << "the mixed row's name";
    EXPECT_EQ(MenuCount(shown), 0) << "the earlier menu went with the new one";

    shown_->close();
    EXPECT_EQ(MenuCount(mixed), 0) << "the pane's close disposes the popup's menu";
    EXPECT_FALSE(MenuSetMode(mixed, kMenuModeChosenEntry));
}
