// The item colour commands on every target, each undone and redone back to the same
// layout; the blend commands; pictures that refuse; and the style menus' contents
// commands with the placed items' link refresh.
#include "colour/item_colour_commands.h"

#include "colour/contents_colour_commands.h"
#include "colour/placed_item_links.h"
#include "colour/placed_item_links.h"
#include "colour/tests/item_colour_support.h"
#include "document/layout_creation.h"
#include "items/item_attributes.h"
#include "modules/hook_bus.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_requests.h"
#include "toolbox/resources.h"

namespace {

ItemColourCommand commandOf(int32_t command, int32_t target, int32_t layer, int32_t value) {
    ItemColourCommand c;
    c.command = command;
    c.target = target;
    c.layer = layer;
    c.value = value;
    return c;
}

// Adds one helper to the item colour fixture, whose layout supplies the numbered items used below:
// 20 is a text box, 30 a picture and 50 a line.
class ItemColourCommandTest : public ItemColourTest {
protected:
    // Applies the command as the next undo step.
    int32_t apply(int32_t id, const ItemColourCommand& c) {
        // Ends any merging with the previous change, so two commands in a row become two undo
        // steps and one undo takes back just the last.
        breakUndoMerge(1);
        return applyItemColour(item(id), &c);
    }
};

TEST_F(ItemColourCommandTest, CommandsOnEveryTargetUndoAndRedo) {
    // The later cases for item 12 set the blend's second colour, angle and style, so the blend has
    // to exist before the table is run.
    giveBlend(item(12), 3, 9, 0);
    struct Case {
        int32_t id;
        ItemColourCommand command;
        std::function<bool()> changed;
        const char* why;
    };
    // The cases run in order on one layout, and some need the one before: the second clears the
    // none bit that the first set. Each check looks its item up again by id, because undo and redo
    // put back copies and an item pointer kept from before would not show the current state.
    const Case cases[] = {
        {10, commandOf(kColourCommandColour, kColourTargetFrame, 0, -3),
         [&] {
             const FrameColourSet f = frameColourSet(item(10)->geometry, false);
             return f.none && f.colour == 0;
         },
         "a frame set to none gets its none bit and colour 0"},
        {10, commandOf(kColourCommandColour, kColourTargetFrame, 0, 6),
         [&] {
             const FrameColourSet f = frameColourSet(item(10)->geometry, false);
             return !f.none && f.colour == 6;
         },
         "a real colour clears the none bit"},
        {10, commandOf(kColourCommandShade, kColourTargetFrame, 0, 0x4000),
         [&] { return frameColourSet(item(10)->geometry, false).shade == 0x4000; }, "the frame's shade"},
        {11, commandOf(kColourCommandColour, kColourTargetBackground, 0, -3),
         [&] { return item(11)->field18Flag == 1 && item(11)->backgroundColour == -3; },
         "a background set to none keeps -3 as its colour"},
        {11, commandOf(kColourCommandSecondShade, kColourTargetBackground, 1, 0x3000),
         [&] { return item(11)->backgroundOpacity == 0x3000; }, "the background's second shade"},
        {12, commandOf(kColourCommandColour, kColourTargetBackground, 2, 4),
         [&] { return read(item(12), kColourTargetBackground, 2).colour == 4; }, "the blend's second colour"},
        {50, commandOf(kColourCommandColour, kColourTargetBackground, 0, 8),
         [&] { return frameColourSet(item(50)->geometry, false).colour == 8; }, "a line's background is its frame"},
        {30, commandOf(kColourCommandColour, kColourTargetContents, 0, 7),
         [&] { return plainContentOf(item(30))->colour == 7; }, "the picture's colour"},
        {12, commandOf(kColourCommandBlendAngle, 0, 0, 90 << 16),
         [&] { return read(item(12), kColourTargetBackground, 1).angle == 90 << 16; }, "the blend's angle"},
        {12, commandOf(kColourCommandBlendStyle, 0, 0, 5),
         [&] { return read(item(12), kColourTargetBackground, 1).blendStyle == 5; }, "the blend's style"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The layout as text, taken before the command, is what undo has to restore exactly. The
        // helper ends with the change redone, so the case's own check must hold a second time.
        const std::string before = colourLayout();
        ASSERT_EQ(apply(c.id, c.command), 0);
        EXPECT_TRUE(c.changed());
        expectColourUndoRedo(before);
        EXPECT_TRUE(c.changed()) << "redone";
    }
}

TEST_F(ItemColourCommandTest, TheTextOfATextBoxChangesAsOneTextAction) {
    ASSERT_EQ(apply(20, commandOf(kColourCommandColour, kColourTargetContents, 0, 9)), 0);
    EXPECT_EQ(story.values[kTextColourAttribute], 9);
    // One undo must bring back the colour the text started with, 1, and one redo must bring back
    // 9, so the whole change counts as a single step.
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(story.values[kTextColourAttribute], 1);
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(story.values[kTextColourAttribute], 9);

    // When the story cannot record an undo, the command still returns 0 but changes nothing, so
    // the result alone does not tell a caller that the shade was set.
    story.recordable = false;
    ASSERT_EQ(apply(20, commandOf(kColourCommandShade, kColourTargetContents, 0, 0x2000)), 0);
    EXPECT_EQ(story.values[kTextShadeAttribute], 0x10000) << "a change whose undo cannot be kept is not made";
}

TEST_F(ItemColourCommandTest, UnknownCommandsAndTargetsAreRefused) {
    const std::string before = colourLayout();
    // Commands 0 and 6 and target 5 are not among the known ones. Each of these calls is otherwise
    // well formed, so the refusal comes from that one number.
    EXPECT_EQ(apply(10, commandOf(6, kColourTargetFrame, 0, 1)), kColourCommandRefused);
    EXPECT_EQ(apply(10, commandOf(0, kColourTargetFrame, 0, 1)), kColourCommandRefused);
    EXPECT_EQ(apply(10, commandOf(kColourCommandColour, 5, 0, 1)), kColourCommandRefused);
    const ItemColourCommand frame = commandOf(kColourCommandColour, 1, 0, 1);
    EXPECT_EQ(applyItemColour(nullptr, &frame), kColourCommandRefused);
    EXPECT_EQ(applyItemColour(item(10), nullptr), kColourCommandRefused);
    EXPECT_EQ(setBlendStyle(nullptr, 2), kColourCommandRefused);
    // A refusal must come before any change or recording: the layout is the same and there is
    // nothing to undo.
    EXPECT_EQ(colourLayout(), before);
    EXPECT_FALSE(history(a_).canUndo());
}

TEST_F(ItemColourCommandTest, BlendCommandsFollowTheBackground) {
    // Setting an angle on an item without a blend succeeds but makes no blend, unlike
    // setBlendStyle, which does so in the cases below.
    EXPECT_EQ(setBlendAngle(item(10), 45 << 16), 0);
    EXPECT_FALSE(hasItemSlotData(item(10)));
    EXPECT_FALSE(history(a_).canUndo()) << "an item without a blend records nothing";

    struct Case {
        int16_t background;
        uint8_t none;
        int16_t wantSecond;
        const char* why;
    };
    // The new blend's second colour follows from the background: 0 gives 1, and 5 gives 0. In the
    // last row the none flag decides and not the stored colour 3, which gives 1.
    const Case cases[] = {
        {0, 0, 1, "white blends into black"},
        {5, 0, 0, "a colour blends into white"},
        {3, 1, 1, "none blends into black"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Removes the blend left by the previous case. setBlendStyle then has to make a new one
        // and choose its second colour afresh.
        item(11)->moduleData.erase(kSlotDataKey);
        item(11)->backgroundColour = c.background;
        item(11)->field18Flag = c.none;
        breakUndoMerge(1);
        ASSERT_EQ(setBlendStyle(item(11), 2), 0);
        const TargetColourValues v = read(item(11), kColourTargetBackground, 2);
        EXPECT_EQ(v.colour, c.wantSecond);
        EXPECT_EQ(v.blendStyle, 2);
    }

    // The palette is first put on the blend button, so the change to plain below must come from
    // removing the blend.
    coloursPaletteState().styleRadio = kPaletteStyleRadioBlend;
    const std::string before = colourLayout();
    breakUndoMerge(1);
    ASSERT_EQ(setBlendStyle(item(11), 0), 0);
    EXPECT_FALSE(hasItemSlotData(item(11))) << "style 0 removes the blend";
    EXPECT_EQ(coloursPaletteState().styleRadio, kPaletteStyleRadioPlain);
    EXPECT_EQ(coloursPaletteState().selectedRadio, kPaletteStyleRadioPlain);
    expectColourUndoRedo(before);
}

TEST_F(ItemColourCommandTest, APictureWhoseFileIsMissingRefusesAndThePaletteShowsItsColour) {
    // The picture starts with a known colour, so the test can tell the kept 4 from the refused 7,
    // both in the picture and in the palette.
    plainContentOf(item(30))->colour = 4;
    item(30)->pictureStatus = 1;
    const std::string before = colourLayout();
    EXPECT_EQ(apply(30, commandOf(kColourCommandColour, kColourTargetContents, 0, 7)), kPictureRefusesColour);
    EXPECT_EQ(plainContentOf(item(30))->colour, 4);
    EXPECT_EQ(coloursPaletteState().colourId, 4);
    // The refusal is announced exactly once. The log is read before the second refused command,
    // which may add an alert of its own.
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(colourLayout(), before);
    EXPECT_FALSE(history(a_).canUndo());

    // Puts a known background of colour 2 in place, so a refused change can be told from one that
    // was made.
    pictures.backgrounds[item(30)] = {2, 0x10000, 0x10000};
    EXPECT_EQ(apply(30, commandOf(kColourCommandColour, kColourTargetPictureBackground, 0, 7)),
              kPictureRefusesColour);
    EXPECT_EQ(pictures.backgrounds[item(30)].colour, 2);
    item(30)->pictureStatus = 0;
    // The same command is accepted once the status is 0, which shows that the status alone caused
    // the refusal.
    EXPECT_EQ(apply(30, commandOf(kColourCommandColour, kColourTargetPictureBackground, 0, 7)), 0);
    EXPECT_EQ(pictures.backgrounds[item(30)].colour, 7);
}

TEST_F(ItemColourCommandTest, TheStyleMenusColourALineOnlyWhenItChanges) {
    setFrame(item(50), false, 6, 0x10000, 0x10000);
    // The style menu calls take no item and work on the current one, so each test stores its item
    // first.
    storeCurrentItem(item(50));
    // The last argument chooses what is set: 1 takes the colour in the first argument, and 0 takes
    // the shade in the second, as in the 0x8000 call at the end of this test.
    EXPECT_FALSE(applyContentsColourOrShade(6, 0, 1)) << "the colour it already has";
    EXPECT_FALSE(history(a_).canUndo());
    const std::string before = colourLayout();
    breakUndoMerge(1);
    // Setting none stores the none bit with colour 0, and not the value passed in. The repeated
    // call further down must still see it as no change.
    EXPECT_TRUE(applyContentsColourOrShade(kTargetColourNone, 0, 1));
    const FrameColourSet f = frameColourSet(item(50)->geometry, false);
    EXPECT_TRUE(f.none);
    EXPECT_EQ(f.colour, 0);
    expectColourUndoRedo(before);
    storeCurrentItem(item(50));  // undo and redo put back copies of the item
    EXPECT_FALSE(applyContentsColourOrShade(kTargetColourNone, 0, 1)) << "none again is no change";
    breakUndoMerge(1);
    EXPECT_TRUE(applyContentsColourOrShade(0, 0x8000, 0));
    EXPECT_EQ(frameColourSet(item(50)->geometry, false).shade, 0x8000);
}

TEST_F(ItemColourCommandTest, TheStyleMenusColourAPictureOrAnAddOnItem) {
    storeCurrentItem(item(30));
    plainContentOf(item(30))->colour = 3;
    item(30)->pictureStatus = 1;
    // Here a refusal looks the same to the caller as no change: both return false, and only the
    // alert tells them apart.
    EXPECT_FALSE(applyContentsColourOrShade(5, 0, 1));
    EXPECT_EQ(plainContentOf(item(30))->colour, 3);
    EXPECT_EQ(AlertLog().size(), 1u);
    item(30)->pictureStatus = 0;
    const std::string before = colourLayout();
    breakUndoMerge(1);
    EXPECT_TRUE(applyContentsColourOrShade(5, 0, 1));
    EXPECT_EQ(plainContentOf(item(30))->colour, 5);
    expectColourUndoRedo(before);
    // The undo and redo above replaced the item, so it is made current again before the next
    // command.
    storeCurrentItem(item(30));
    breakUndoMerge(1);
    EXPECT_TRUE(applyContentsSecondShade(item(30), 0x5000));
    EXPECT_EQ(plainContentOf(item(30))->secondScale, 0x5000);

    struct Seen {
        // Notes the third 32-bit word of the block, the colour being set, in the vector that was
        // registered with the handler.
        static int32_t hook(void* block, void* user) {
            static_cast<std::vector<int32_t>*>(user)->push_back(static_cast<int32_t*>(block)[2]);
            return 0;
        }
    };
    std::vector<int32_t> seen;
    registerCodeHandler(kProgramOwnerCode, kHookAddOnColour, &Seen::hook, kHookModeInTurn, kHookPriorityFirst,
                        nullptr, &seen);
    ItemObject* addOn = put(0, kAddOnItemKind, 60);
    addOn->shapeCode = 5;
    storeCurrentItem(addOn);
    EXPECT_TRUE(applyContentsColourOrShade(7, 0, 1));
    // The vector holds just one 7, so the hook ran exactly once and was given the new colour.
    EXPECT_EQ(seen, (std::vector<int32_t>{7}));
}

TEST_F(ItemColourCommandTest, TheStyleMenusColourTheTextOfATextBox) {
    storeCurrentItem(item(20));
    // The story's text starts with colour 1, so asking for 1 changes nothing and returns false.
    EXPECT_FALSE(applyContentsColourOrShade(1, 0, 1)) << "the text already has the colour";
    breakUndoMerge(1);
    EXPECT_TRUE(applyContentsColourOrShade(4, 0, 1));
    EXPECT_EQ(story.values[kTextColourAttribute], 4);
    breakUndoMerge(1);
    EXPECT_TRUE(applyContentsSecondShade(item(20), 0x3000));
    EXPECT_EQ(story.values[kTextSecondShadeAttribute], 0x3000);
    // The colour and the second shade were kept apart as two steps by breakUndoMerge, so both have
    // to be undone to reach the starting values 1 and 0x10000.
    ASSERT_TRUE(history(a_).undoSteps(2, 1));
    EXPECT_EQ(story.values[kTextColourAttribute], 1);
    EXPECT_EQ(story.values[kTextSecondShadeAttribute], 0x10000);
}

// A module that answers message 937 with a link value, counting the calls.
struct LinkModule {
    // Counts through the user pointer, so a test can tell how often the module was asked. The
    // answer 0x1234 goes into the block and is later looked for in the item's link data.
    static int32_t answer(void* block, void* user) {
        ++*static_cast<int*>(user);
        static_cast<PlacedLinkBlock*>(block)->answer = 0x1234;
        return 0;
    }
};
// Treats items 11 and 20 as placed and all others as not, so item 10 can serve as the
// counterexample.
bool placedTest(const ItemObject* item) { return item->itemId == 11 || item->itemId == 20; }

// Sets up the conditions for a link refresh: a layout of the placed-document type, a test that
// accepts some of its items, and a module that answers the link hook. The tests then take these
// away one at a time.
class PlacedLinkTest : public ItemColourCommandTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, as it provides the layout whose file type is changed
        // next.
        ItemColourCommandTest::SetUp();
        layout().settings.fileTypeCode = int32_t(fourCC("VPRT"));  // a placed-document layout
        setPlacedDocumentTest(&placedTest);
        registerCodeHandler(kProgramOwnerCode, kHookPlacedItemLink, &LinkModule::answer, kHookModeInTurn,
                            kHookPriorityFirst, nullptr, &calls);
    }
    void TearDown() override {
        // The placed-document test is a global setting, so it is cleared here or it would stay in
        // force for tests that use other fixtures.
        setPlacedDocumentTest(nullptr);
        ItemColourCommandTest::TearDown();
    }
    int calls = 0;
};

TEST_F(PlacedLinkTest, APlacedItemsLinkIsRefreshedOnceAndForgottenWhenItIsNoLongerPlaced) {
    apply(11, commandOf(kColourCommandColour, kColourTargetBackground, 0, 5));
    // A second command on the same item must not ask again, because the first one left the
    // refreshed mark in the item's link data.
    apply(11, commandOf(kColourCommandSecondShade, kColourTargetBackground, 0, 0x8000));
    EXPECT_EQ(calls, 1) << "refreshed once";
    PlacedLinkData data = placedLinkData(item(11));
    EXPECT_EQ(int32_t(data.refreshed), 1);
    EXPECT_EQ(int32_t(data.moduleValue), 0x1234);
    EXPECT_EQ(int32_t(data.flags), kPlacedLinkSetBits);

    apply(10, commandOf(kColourCommandColour, kColourTargetBackground, 0, 5));
    EXPECT_EQ(calls, 1) << "an item that is not placed asks no module";
    // An item that is not placed gets no link data at all, not even an empty record.
    EXPECT_FALSE(item(10)->moduleData.count(kPlacedLinkKey));

    // With no test installed no item counts as placed, so the refresh clears the mark set earlier.
    // If the item were placed again, it would no longer count as refreshed.
    setPlacedDocumentTest(nullptr);
    refreshPlacedItemLink(item(11));
    EXPECT_EQ(int32_t(placedLinkData(item(11)).refreshed), 0) << "no longer placed";
}

TEST_F(PlacedLinkTest, TheAddOnEntryRefreshesTheLinkAndRefusesANullItem) {
    // A null item gives 4. A valid one gives 0 even on the second call, where the link is already
    // fresh and the module is not asked.
    EXPECT_EQ(refreshPlacedItemLinkEntry(nullptr), 4);
    EXPECT_EQ(refreshPlacedItemLinkEntry(item(20)), 0);
    EXPECT_EQ(refreshPlacedItemLinkEntry(item(20)), 0);
    EXPECT_EQ(calls, 1) << "refreshed once";
    EXPECT_EQ(int32_t(placedLinkData(item(20)).refreshed), 1);
}

TEST_F(PlacedLinkTest, ItemsOfLayoutDocumentsHaveNoLinksToRefresh) {
    // The placed test still accepts item 11 here, so it is the file type alone that stops the
    // refresh, both for the print layout type and for 0.
    layout().settings.fileTypeCode = int32_t(kPrintLayoutType);
    refreshPlacedItemLink(item(11));
    layout().settings.fileTypeCode = 0;
    refreshPlacedItemLink(item(11));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(item(11)->moduleData.count(kPlacedLinkKey));
}

}  // namespace

namespace {

TEST_F(ItemColourCommandTest, TheSmallServicesBesideTheCommands) {
    // The cursor starts as 5, which differs from the swatch's 0, so both the change and the return
    // to it can be seen. The inner block ends the swatch's life before the second check.
    SetCursorById(5);
    {
        DraggedSwatch swatch(ScreenRgb{0xFFFF, 0, 0}, 16);
        EXPECT_EQ(CursorCurrentId(), 0) << "the arrow while the swatch lives";
        EXPECT_EQ(swatch.first, 0);
        EXPECT_EQ(swatch.second, 0);
    }
    EXPECT_EQ(CursorCurrentId(), 5) << "the cursor it found comes back";
    InterfaceRequestLogClear();

    EXPECT_FALSE(disposeWheelData(nullptr));
    // Allocated with new and filled with two handles, because disposeWheelData takes over the
    // record and what it holds. The test must not use the pointer after the call.
    auto* wheel = new WheelData;
    wheel->bitmap = HandleNew(8);
    wheel->palette = HandleNew(8);
    EXPECT_TRUE(disposeWheelData(wheel));
    // An empty handle is accepted and ignored, so callers need not check first.
    disposeHandleIfSet(Handle());
    disposeHandleIfSet(HandleNew(4));

    // The string starts with text in it, so the empty result shows that it was cleared and not
    // just left alone.
    std::string text = "old";
    stringFromResourceListAsString(text, 9999, 1, kStringListType);
    EXPECT_EQ(text, "") << "a list that is not there gives nothing";
}

}  // namespace
