// The Colours palette: colours, shades and blends applied to a selection with groups, each
// change one undo step; the targets each kind of item offers; presses that become drags;
// the refills of the list; the context menu's commands; and the palette drawn as a picture.
#include "colour/ui/colours_palette.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "colour/ui/colour_dialog_routines.h"
#include "colour/colour_objects.h"
#include "colour/multi_ink_colours.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/output_item_colours.h"
#include "colour/tests/colour_test_support.h"
#include "colour/tests/item_colour_support.h"
#include "items/picture_content.h"
#include "items/selection_group.h"
#include "modules/hook_bus.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/listener_registry.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "toolbox/device_context.h"
#include "toolbox/display.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/object_refs.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/raster.h"
#include "toolbox/ui/windows.h"
#include "toolbox/tests/temp_file.h"

namespace {

// The colour services of the colour tests, started inside the item fixture.
class ColourServices : public ApplicationColoursTest {
public:
    // testing::Test leaves TestBody pure virtual, so an empty body is needed before this fixture
    // can be held as a plain member.
    void TestBody() override {}
    // The test framework runs SetUp and TearDown for the running test object and not for a fixture
    // held inside it, so the owner has to call these two by hand, in pairs.
    void start() { SetUp(); }
    void stop() { TearDown(); }
};

// A picture content that takes no colour.
class RefusingContent : public PlainPictureContent {
public:
    // The palette has to withdraw its contents target when it meets this answer.
    bool accepts() const override { return false; }
};

// What the colour dialogs were asked to do.
struct DialogCalls {
    // One entry for each command call, with the colour id or list position after the name, such as
    // "edit 5".
    std::vector<std::string> log;
    // What the openColoursDialog command answers; false stands for a dialog that cannot be opened.
    bool dialogAvailable = true;
};

// Holds a palette over the item fixture's document, with a table of built-in colours, two blend
// styles and commands that write to a log. A test prepares its items, calls open once, drives the
// palette through hits and events, and then reads state(), the dialog items or the document.
class ColoursPaletteTest : public ItemColourTest {
protected:
    // Ids as stored in an item. The blend popup works with row numbers instead, so kCircular, id
    // 9, is chosen as row 2.
    static constexpr int16_t kLinear = 7, kCircular = 9;
    // Built-in colours.
    static constexpr int16_t kCyan = 5, kMagenta = 6, kYellow = 7;

    void SetUp() override {
        ItemColourTest::SetUp();
        colours_.start();
        // With a virtual clock, the times in the input scripts do not depend on how fast the test
        // runs.
        ClockSetVirtual(true);
        table = currentColourTable();
        ASSERT_NE(table, nullptr);
        // The table is emptied and refilled so that tests can name colours by their built-in ids,
        // such as 5 for cyan.
        listOf(table).removeAll(1);
        ASSERT_TRUE(addBuiltInColours(listOf(table)));
        // The walk ends at a negative id. The order it yields is the table order that the Colours
        // dialog test counts positions in.
        for (int16_t id = firstColourId(table, 0); id >= 0; id = nextColourId(table, 0, id))
            ids.push_back(id);
        ASSERT_GE(ids.size(), 5u);
        blends_ = HandleNewClear(2 * kPaletteEntryBytes);
        writeBlend(0, kLinear, "Linear");
        writeBlend(1, kCircular, "Circular");
        setBlendStyleTable(blends_);
        // The lambdas hold this fixture's address, so TearDown has to replace them before the
        // fixture goes away.
        ColoursPaletteCommands commands;
        commands.newColour = [this] { calls.log.push_back("new"); };
        commands.editColour = [this](int16_t id) { calls.log.push_back("edit " + std::to_string(id)); };
        commands.duplicateColour = [this](int16_t id) { calls.log.push_back("duplicate " + std::to_string(id)); };
        commands.openColoursDialog = [this](int32_t position) {
            calls.log.push_back("dialog " + std::to_string(position));
            return calls.dialogAvailable;
        };
        setColoursPaletteCommands(commands);
        // Both logs are emptied last, so that whatever set-up wrote to them is not taken for the
        // palette's doing.
        AlertLogClear();
        InterfaceRequestLogClear();
    }
    // The palette closes first, while its table, blend styles and commands still exist. The colour
    // services then stop before the item fixture does, the reverse of SetUp.
    void TearDown() override {
        closeColoursPalette();
        DlgSetCurrent(previous_);
        setColoursPaletteCommands({});
        // The blend table is withdrawn before its handle is disposed of, so that nothing keeps a
        // handle to freed memory.
        setBlendStyleTable(nullptr);
        HandleDisposeClear(&blends_);
        disposeColourDialogState();
        InputScriptClear();
        MenuSetResponder(nullptr);
        DialogScriptClear();
        AlertLogClear();
        colours_.stop();
        ClockSetVirtual(false);
        ItemColourTest::TearDown();
    }

    void writeBlend(int index, int16_t id, const char* name) {
        uint8_t* entry = *blends_ + index * kPaletteEntryBytes;
        // Copied as bytes, so the entry's place in the block need not be aligned for an int16_t.
        memcpy(entry, &id, sizeof id);
        // At most kBlendNameBytes - 1 characters are copied into a block that was cleared when
        // made, so the last byte stays zero and ends the name even when it is cut short.
        strncpy(reinterpret_cast<char*>(entry + kBlendNameOffset), name, kBlendNameBytes - 1);
    }

    // Opens the palette with the item current.
    ColoursPalette& open(ItemObject* current) {
        // The item is stored before the palette opens, so the first state is already worked out
        // from it.
        storeCurrentItem(current);
        palette = openColoursPalette();
        // The Dlg calls in these tests name an item but no dialog, so the palette's dialog must be
        // current. Call open once a test: a second call would overwrite the dialog that TearDown
        // puts back.
        previous_ = DlgSetCurrent(palette->dialog());
        return *palette;
    }
    // The palette follows a new current item (as after a selection change).
    void select(ItemObject* current) {
        storeCurrentItem(current);
        // Changing an item or the current item does not refresh the palette by itself here, so
        // tests also call select with the same item to have its targets worked out again.
        updateColoursPalette(*palette, 0);
    }
    // A reference to the palette's own state, so each call shows the latest values; take a copy
    // before altering anything.
    const ColoursPaletteState& state() { return palette->coloursPaletteState(); }

    int16_t addColour(const ColourDefinition& colour) {
        int16_t id = kNoColour;
        colourListOf(table)->addColourDefinition(colour, &id);
        // An ASSERT cannot be used here, because it returns no value and this function has to
        // return one.
        EXPECT_GE(id, 0);
        return id;
    }
    // Searches the rows as they stand now and gives -1 for a colour that is not listed. Rows move
    // when the list is refilled, so do not keep the result across a change to the table.
    int32_t rowOf(int16_t colourId) {
        for (int32_t row = 0; row < DlgListRowCount(kPaletteColourListItem); ++row)
            if (listRowColourId(kPaletteColourListItem, row) == colourId) return row;
        return -1;
    }
    // Delivers straight to the palette's dialog, for events that do not come from a hit on an
    // item.
    int32_t send(uint32_t code, int16_t item = 0, int32_t detail = 0, intptr_t value = 0) {
        DialogEvent event{code, item, detail, value};
        return palette->dialog()->deliver(event, palette);
    }
    // A press on the colour's row and its release in place.
    void click(int16_t colourId) {
        // A failure here leaves this helper only; the test that called it carries on.
        ASSERT_GE(rowOf(colourId), 0) << colourId;
        DlgCallItemHit(kPaletteColourListItem, kHitListPress, rowOf(colourId));
        // The press alone applies nothing, because it may still become a drag; the colour is
        // applied when the press ends.
        send(kPaletteEventPressEnded);
    }
    // Types a value into a field and commits it.
    void commit(int16_t item, Fixed value) {
        // Setting the field does not change the document; the commit event does. The value is
        // 16.16 fixed point, so 40 << 16 is 40 percent in a shade field and 45 << 16 is 45 degrees
        // in the angle field.
        DlgSetItemFixed(item, value);
        send(kPaletteEventFieldCommitted, item);
    }
    // Takes the button's item number, such as kPaletteFrameTarget. state().target holds a
    // different set of values, such as kPaletteTargetFrame.
    void chooseTarget(int16_t target) { DlgClickItem(target); }

    // Layer 0 has the colour and its shade; the blend's style, angle and second shade are read
    // from layer 1.
    TargetColourValues background(int32_t id, int32_t layer = 0) {
        return read(item(id), kColourTargetBackground, layer);
    }

    ColourServices colours_;
    // The table that was current at set-up. It is not renewed when a test switches documents.
    ColourTable* table = nullptr;
    // Colour ids in table order, as they were before a test added its own.
    std::vector<int16_t> ids;
    // Null until open is called.
    ColoursPalette* palette = nullptr;
    DialogCalls calls;

private:
    Handle blends_;
    // The dialog that was current before open; it stays null in a test that opens no palette.
    DialogRecord* previous_ = nullptr;
};

TEST_F(ColoursPaletteTest, ColoursShadesAndBlendsGoToEveryMemberOfAGroupAsOneStep) {
    ColoursPalette& p = open(item(40));
    EXPECT_EQ(state().selectionKind, kPaletteFramedGroup);
    EXPECT_EQ(state().target, kPaletteTargetFrame) << "a group of framed items starts on the frame";
    chooseTarget(kPaletteBackgroundTarget);
    ASSERT_EQ(state().target, kPaletteTargetBackground);
    const int16_t colour = kCyan;

    // The snapshot is taken again before each change, since expectColourUndoRedo checks a single
    // step against it.
    std::string before = colourLayout();
    click(colour);
    for (int32_t id : {41, 42}) EXPECT_EQ(background(id).colour, colour) << id;
    EXPECT_EQ(state().colourId, colour);
    EXPECT_EQ(DlgListSelectedRows(kPaletteColourListItem), std::vector<int32_t>{rowOf(colour)});
    expectColourUndoRedo(before);

    before = colourLayout();
    commit(kPaletteShadeItem, 40 << 16);
    // The field is in percent and the item keeps a fraction of 0x10000: 0.4 * 65536 = 26214.4,
    // stored as 0x6666.
    for (int32_t id : {41, 42}) EXPECT_EQ(background(id).shade, 0x6666) << id;
    expectColourUndoRedo(before);

    before = colourLayout();
    // The circular style is entry 1 of the blend table but row 2 of the popup, as another row
    // comes before the styles. The state keeps the row, 2, while the items get the style's id, 9.
    DlgChooseRow(kPaletteBlendStyleItem, 2);
    for (int32_t id : {41, 42}) EXPECT_EQ(background(id, 1).blendStyle, kCircular) << id;
    EXPECT_EQ(state().blendStyle, 2);
    EXPECT_TRUE(state().flags & kPaletteAngleApplies) << "a blend has an angle";
    EXPECT_NE(DlgGetItemState(kPaletteBlendAngleItem), kItemHidden);
    expectColourUndoRedo(before);

    before = colourLayout();
    commit(kPaletteBlendAngleItem, 45 << 16);
    // The angle is stored just as typed, without the scaling that shades get.
    for (int32_t id : {41, 42}) EXPECT_EQ(background(id, 1).angle, 45 << 16) << id;
    expectColourUndoRedo(before);

    before = colourLayout();
    commit(kPaletteSecondShadeItem, 30 << 16);
    // Rounded to the nearest value and not cut off: 0.3 * 65536 = 19660.8 gives 19661, which is
    // 0x4CCD.
    for (int32_t id : {41, 42}) EXPECT_EQ(background(id, 1).secondShade, 0x4CCD) << id;
    expectColourUndoRedo(before);

    // The frame of every member, and the same value again changes nothing.
    chooseTarget(kPaletteFrameTarget);
    before = colourLayout();
    click(colour);
    // The frame's colour is kept in the item's geometry and not with the background values, so it
    // is read from there.
    for (int32_t id : {41, 42}) EXPECT_EQ(frameColourSet(item(id)->geometry, false).colour, colour) << id;
    expectColourUndoRedo(before);
    const std::string same = colourLayout();
    const size_t fills = size_t(p.listFills);
    click(colour);
    EXPECT_EQ(colourLayout(), same);
    EXPECT_EQ(size_t(p.listFills), fills) << "applying a colour does not refill the list";
    EXPECT_FALSE(InterfaceRequestLog().empty()) << "each change asks for an interface refresh";
}

TEST_F(ColoursPaletteTest, DraggingAShadeComboIsOneStep) {
    open(item(11));
    click(kCyan);
    // Taken after the click, so undoing the drag must lead back to cyan at its first shade and not
    // to the item's original colour.
    const std::string before = colourLayout();
    DlgCallItemHit(kPaletteShadeItem, kHitDragBegins, 0);
    // The values on the way are applied as they come, and must all join the step that the start of
    // the drag opened.
    for (int percent : {80, 60, 40}) {
        DlgSetItemFixed(kPaletteShadeItem, percent << 16);
        DlgCallItemHit(kPaletteShadeItem, kHitValueChanged, 0);
    }
    DlgSetItemFixed(kPaletteShadeItem, 20 << 16);
    // No value change is reported for 20 percent, so the end of the drag has to apply it: 0.2 *
    // 65536 = 13107.2, stored as 0x3333.
    DlgCallItemHit(kPaletteShadeItem, kHitDragEnds, 0);
    EXPECT_EQ(item(11)->backgroundShade, 0x3333);
    // An action left open would swallow later changes into the same undo step.
    EXPECT_FALSE(isUndoActionOpen());
    expectColourUndoRedo(before);
}

TEST_F(ColoursPaletteTest, ASelectionGroupColoursItsItemsAndTheMembersOfItsGroups) {
    Handle chosen = HandleNewClear(2 * sizeof(ObjectRef));
    // One plain box and one group. The group is expected to pass the colour on to its members 41
    // and 42.
    HandleAs<ObjectRef>(chosen)[0] = ObjectRefOf(item(10));
    HandleAs<ObjectRef>(chosen)[1] = ObjectRefOf(item(40));
    ItemObject* selection = nullptr;
    const int32_t made = selectionFromItems(layout().layoutView, chosen, true, &selection);
    // The list of references is disposed of before the checks, so a failed ASSERT does not leave
    // it behind.
    HandleDispose(chosen);
    ASSERT_EQ(made, 0);
    ASSERT_NE(selection, nullptr);
    open(selection);
    chooseTarget(kPaletteBackgroundTarget);
    click(kMagenta);
    // Reads the document afresh at each call, so the same check serves after the change, the undo
    // and the redo.
    const auto backgrounds = [&] {
        std::vector<int16_t> out;
        for (int32_t id : {10, 41, 42}) out.push_back(background(id).colour);
        return out;
    };
    const std::vector<int16_t> coloured{kMagenta, kMagenta, kMagenta};
    EXPECT_EQ(backgrounds(), coloured);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    // These items start with their own id as background colour, so the ids coming back mean that
    // all three were restored.
    EXPECT_EQ(backgrounds(), (std::vector<int16_t>{10, 41, 42})) << "one step undoes every item";
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(backgrounds(), coloured);
}

// A module that takes the palette's requests for constrained groups.
int32_t takeConstrainedRequest(void* block, void* user) {
    // The hook passes both pointers untyped: block is the palette's request, and user is the
    // pointer given when the handler was registered, here the test's vector.
    auto* request = static_cast<PaletteColourRequest*>(block);
    auto* seen = static_cast<std::vector<int32_t>*>(user);
    seen->push_back(request->value);
    // Marking the request as handled keeps the palette from colouring the members itself.
    request->handled = 1;
    return 0;
}

TEST_F(ColoursPaletteTest, AModuleMayTakeTheRequestForAWholeConstrainedGroup) {
    // The group and both members are marked before the palette opens, since the kind of selection
    // is worked out at that point.
    for (int32_t id : {40, 41, 42}) item(id)->constrained = 1;
    open(item(40));
    EXPECT_EQ(state().selectionKind, kPaletteConstrainedGroup);
    std::vector<int32_t> seen;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookConstrainedColourRequest, &takeConstrainedRequest,
                                  kHookModeInTurn, kHookPriorityFirst, nullptr, &seen),
              0);
    chooseTarget(kPaletteBackgroundTarget);
    click(kYellow);
    // Two members but a single entry: the request is made for the group, before the colour would
    // be shared out.
    EXPECT_EQ(seen, std::vector<int32_t>{kYellow}) << "asked once for the group";
    // The members still have their own ids as background colour, which is what they started with.
    for (int32_t id : {41, 42}) EXPECT_EQ(background(id).colour, id) << "the module kept the members";
}

TEST_F(ColoursPaletteTest, EachKindOfItemOffersItsTargets) {
    auto* picture = plainContentOf(item(30));
    ASSERT_NE(picture, nullptr);
    open(item(50));
    // All the flags in on must be set and all those in off must be clear; a flag in neither is
    // left unchecked.
    struct Case {
        std::function<void()> prepare;
        int32_t id;
        int16_t kind;
        int16_t target;
        uint32_t on, off;
        const char* why;
    };
    // The cases run in order on one open palette and nothing is reset between them. The content
    // tool therefore comes last, as it would change the target that the earlier cases expect.
    const Case cases[] = {
        {[] {}, 50, kPaletteLine, kPaletteTargetFrame, kPaletteFrameAvailable | kPaletteLineFrameIcon,
         kPaletteBackgroundAvailable | kPaletteContentsAvailable, "a line has only its frame"},
        {[] {}, 10, kPaletteBox, kPaletteTargetBackground, kPaletteFrameAvailable | kPaletteBackgroundAvailable,
         kPaletteContentsAvailable | kPaletteHasFourthTarget, "a plain box has no contents"},
        {[&] { picture->kindSetting = 1; }, 30, kPalettePicture, kPaletteTargetBackground,
         kPaletteContentsAvailable | kPaletteHasFourthTarget, 0, "a picture of kind 1 has a fourth target"},
        {[&] { picture->kindSetting = 3; }, 30, kPalettePicture, kPaletteTargetBackground, kPaletteContentsAvailable,
         kPaletteHasFourthTarget, "a picture of kind 3 has none"},
        {[] { pendingTool = kContentTool; }, 20, kPaletteBox, kPaletteTargetContents,
         kPaletteContentsAvailable | kPaletteBackgroundAvailable, 0, "the content tool on a text box picks the text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The change must come before select, because the palette reads the tool and the picture's
        // kind while it updates.
        c.prepare();
        select(item(c.id));
        EXPECT_EQ(state().selectionKind, c.kind);
        EXPECT_EQ(state().target, c.target);
        EXPECT_EQ(state().flags & c.on, c.on);
        EXPECT_EQ(state().flags & c.off, 0u);
        // The fourth button must be visible in exactly the cases that list its flag in on;
        // elsewhere it is hidden and not just disabled.
        EXPECT_EQ((DlgGetItemState(kPaletteFourthTarget) & kItemHidden) != 0, !(c.on & kPaletteHasFourthTarget));
    }
    // The frame button of a line shows the line's face.
    select(item(50));
    // The faces are indexed by the button's item number, and first is the icon.
    EXPECT_EQ(palette->faces[kPaletteFrameTarget].first, kIconLineFrame);
    select(item(10));
    EXPECT_EQ(palette->faces[kPaletteFrameTarget].first, kIconFrame);
}

TEST_F(ColoursPaletteTest, TheFourthTargetColoursThePicturesBackground) {
    // Kinds 1 and 2 offer the fourth target in these tests, while kinds 0 and 3 do not. The kind
    // is set before open so that the button is there from the start.
    plainContentOf(item(30))->kindSetting = 2;
    open(item(30));
    chooseTarget(kPaletteFourthTarget);
    ASSERT_EQ(state().target, kPaletteTargetPictureBackground);
    click(kCyan);
    // This colour is kept for the picture, apart from the item's own fields, so the item must not
    // change.
    EXPECT_EQ(pictures.backgrounds[item(30)].colour, kCyan);
    EXPECT_EQ(item(30)->backgroundColour, 30) << "the box's own background stays";
    const TargetColourValues v = read(item(30), kColourTargetPictureBackground, 0);
    EXPECT_EQ(v.colour, kCyan);

    // A picture of another kind loses the target: the background's, with its blend, comes back.
    plainContentOf(item(30))->kindSetting = 0;
    // The palette still shows the old target until it is updated; selecting the same item again
    // makes it drop the one that is gone.
    select(item(30));
    EXPECT_EQ(state().target, kPaletteTargetBackground);
    EXPECT_EQ(state().colourId, 30) << "the box's background is shown";
    EXPECT_NE(DlgGetItemState(kPaletteFourthTarget) & kItemHidden, 0);
    EXPECT_EQ(DlgGetItemState(kPaletteBlendStyleItem) & kItemHidden, 0);
}

TEST_F(ColoursPaletteTest, APictureThatNoLongerTakesColourFallsBackToTheBackground) {
    // The tool is set before the palette opens, as it has a say in which targets are offered.
    pendingTool = kContentTool;
    open(item(30));
    chooseTarget(kPaletteContentsTarget);
    ASSERT_EQ(state().target, kPaletteTargetContents);
    setPictureContent(item(30), std::make_unique<RefusingContent>(), true);
    // The item is the same but its content is new, so this update is what finds that the chosen
    // target no longer applies.
    select(item(30));
    EXPECT_EQ(state().target, kPaletteTargetBackground);
    EXPECT_FALSE(state().flags & kPaletteContentsAvailable);
    // The contents button stays visible but disabled, unlike the fourth target, which is hidden.
    EXPECT_EQ(DlgGetItemState(kPaletteContentsTarget), kItemDisabled);
}

TEST_F(ColoursPaletteTest, APressThatBecomesADragAppliesNothing) {
    open(item(11));
    const int16_t colour = kYellow;
    const int16_t before = item(11)->backgroundColour;
    // Held and moved away: the seventh move report drags the colour out of the list (to
    // nowhere here) until the button comes up.
    InputScriptSet({{0, {10, 100}, kButtonLeft, 0, {}},
                    {20, {40, 140}, kButtonLeft, 0, {}},
                    {400, {40, 140}, 0, 0, {}}});
    DlgCallItemHit(kPaletteColourListItem, kHitListPress, rowOf(colour));
    // The drag starts at the seventh report, so eight idle events carry the press safely past that
    // point.
    for (int i = 0; i < 8; ++i) send(kPaletteEventIdle);
    EXPECT_GT(colourDialogState().moveCounter, 5);
    send(kPaletteEventPressEnded);
    // The end of the press still arrives after the drag, and must not be taken for a click.
    EXPECT_EQ(item(11)->backgroundColour, before) << "dragged away";
    EXPECT_FALSE(history(a_).canUndo());

    // The same press and the same eight idle events, but the pointer stays put: it is movement
    // that makes a drag, not the length of the press.
    InputScriptSet({{0, {10, 100}, kButtonLeft, 0, {}}});
    DlgCallItemHit(kPaletteColourListItem, kHitListPress, rowOf(colour));
    for (int i = 0; i < 8; ++i) send(kPaletteEventIdle);
    send(kPaletteEventPressEnded);
    EXPECT_EQ(item(11)->backgroundColour, colour) << "released in place";
}

TEST_F(ColoursPaletteTest, TheNoneRowMakesTheBackgroundTransparent) {
    open(item(11));
    // click finds the row by its id, but this also fixes its place: none stands first in the list.
    ASSERT_EQ(listRowColourId(kPaletteColourListItem, 0), kColourRowNone) << "a background may be none";
    click(kColourRowNone);
    // None is stored as a flag on the item, beside its colour.
    EXPECT_EQ(item(11)->field18Flag, 1);
    // The row and the state each have their own constant for none, so do not compare one with the
    // other.
    EXPECT_EQ(state().colourId, kTargetColourNone);
    EXPECT_FALSE(state().flags & kPaletteShadeApplies) << "no shade without a colour";
    EXPECT_EQ(DlgGetItemState(kPaletteShadeItem), kItemDisabled);
}

TEST_F(ColoursPaletteTest, WithoutADocumentEveryColourIsListedAndNothingApplies) {
    // This comes before the table is fetched, so currentColourTable gives the one used without a
    // document and not the fixture's table.
    switchToDocumentIndex(kNoDocument);
    ColourTable* applicationTable = currentColourTable();
    ASSERT_NE(applicationTable, nullptr);
    open(nullptr);
    EXPECT_EQ(state().selectionKind, kPaletteNoDocument);
    EXPECT_EQ(state().target, kPaletteTargetBackground);
    EXPECT_TRUE(state().flags & kPaletteAllColours);
    int32_t count = 0;
    for (int16_t id = firstColourId(applicationTable, 0); id >= 0;
         id = nextColourId(applicationTable, 0, id))
        ++count;
    EXPECT_EQ(DlgListRowCount(kPaletteColourListItem), count);
    // The colours can be looked at but not chosen.
    EXPECT_EQ(DlgGetItemState(kPaletteColourListItem), kItemDisabled);
    // The refusal is also in the function that applies a colour, so it holds for a caller that
    // does not go through the list.
    EXPECT_FALSE(applyPaletteColour(*palette, 1));
}

TEST_F(ColoursPaletteTest, TheListIsRefilledOnlyWhenItsSignatureChanges) {
    ColoursPalette& p = open(nullptr);
    EXPECT_EQ(p.listFills, 1);
    // The signature stands for the listed contents. An update compares it with that of the list
    // already shown and refills when they differ.
    const int32_t signature = state().listSignatureShown;
    EXPECT_NE(signature, 0);
    // fills counts all refills since the palette opened, so a step that expects the same number as
    // the one before expects no refill.
    struct Step {
        std::function<void()> change;
        int32_t fills;
        const char* why;
    };
    // The steps build on each other: the renamed colour stays renamed when its property is
    // changed, and each change adds one refill, from 1 to 2 to 3.
    const Step steps[] = {
        {[] {}, 1, "nothing changed"},
        {[&] { storeCurrentItem(item(10)); }, 1, "another item shows the same colours"},
        {[&] { storeCurrentItem(item(40)); }, 1, "a group too"},
        {[&] { setColourName(table, kCyan, 0, "Umber"); }, 2, "a colour renamed"},
        {[&] { setColourProperty(table, kCyan, kSpotColourProperty, 1 - colourHasProperty(table, kCyan, 1)); }, 3,
         "a colour made spot or process"},
        {[] {}, 3, "nothing changed again"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        s.change();
        updateColoursPalette(p, 0);
        EXPECT_EQ(p.listFills, s.fills);
    }
    // Every input of the signature changes it.
    const int32_t all = colourListSignature(true);
    EXPECT_NE(all, colourListSignature(false)) << "the filter is part of it";
    setColourName(table, kYellow, 0, "Rust");
    EXPECT_NE(colourListSignature(true), all);
}

TEST_F(ColoursPaletteTest, OnlyUsedColoursAreListedWithoutTheAllColoursFlag) {
    // Set before the colours in use are gathered, so that cyan has a user in the document.
    item(10)->backgroundColour = kCyan;
    ColoursPalette& p = open(nullptr);
    // A copy is changed and passed in, which leaves the palette's own state alone and calls the
    // fill without the signature check in front of it.
    ColoursPaletteState shown = state();
    shown.flags &= ~kPaletteAllColours;
    // The signature must match the changed flag, because the fill records it as the one shown.
    shown.listSignature = colourListSignature(false);
    fillPaletteColourList(p, shown);
    EXPECT_GE(rowOf(kCyan), 0) << "used by box 10";
    // Fewer rows than the table has colours shows that the filter left some out, and not just that
    // cyan is present.
    EXPECT_LT(DlgListRowCount(kPaletteColourListItem), int32_t(ids.size()));
    EXPECT_EQ(shown.listSignatureShown, shown.listSignature);
}

TEST_F(ColoursPaletteTest, TheContextMenuCallsTheColourCommandsOnTheColourUnderIt) {
    const int16_t colour = addColour(modelColour("Teal", kCmykModel, {0xC000, 0, 0x4000, 0}));
    open(item(10));
    int32_t answer = 0;
    // answer is captured by reference, so each case sets the menu's next reply without a new
    // responder.
    MenuSetResponder([&](HMENU, SysPoint) { return answer; });
    struct Case {
        // The kMenu constants are rows counted from 0 and a menu answers with items counted from
        // 1, hence the + 1 throughout.
        int32_t menuItem;
        std::string want;
    };
    const Case cases[] = {
        {kMenuNew + 1, "new"},
        {kMenuEdit + 1, "edit " + std::to_string(colour)},
        {kMenuDuplicate + 1, "duplicate " + std::to_string(colour)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        calls.log.clear();
        answer = c.menuItem;
        DlgCallItemHit(kPaletteColourListItem, kHitContextMenu, rowOf(colour));
        EXPECT_EQ(calls.log, std::vector<std::string>{c.want});
    }

    // Spot and process, back and forth.
    const int32_t wasSpot = colourHasProperty(table, colour, kSpotColourProperty);
    answer = kMenuSpotOrProcess + 1;
    DlgCallItemHit(kPaletteColourListItem, kHitContextMenu, rowOf(colour));
    EXPECT_EQ(colourHasProperty(table, colour, kSpotColourProperty), 1 - wasSpot);
    // The same command serves both ways: the second call must turn back what the first did.
    DlgCallItemHit(kPaletteColourListItem, kHitContextMenu, rowOf(colour));
    EXPECT_EQ(colourHasProperty(table, colour, kSpotColourProperty), wasSpot);
}

TEST_F(ColoursPaletteTest, TheContextMenuOffersWhatTheColourAllows) {
    const int16_t ordinary = addColour(modelColour("Teal", kCmykModel, {0xC000, 0, 0x4000, 0}));
    const int16_t locked = addColour(modelColour("Locked", kCmykModel, {0, 0xC000, 0, 0}));
    const int16_t held = addColour(modelColour("Held", kCmykModel, {0, 0, 0xC000, 0}));
    // The lock and the busy mark have different effects: a locked colour cannot be deleted or
    // changed between spot and process, while a busy one cannot be duplicated.
    colourEntryOf(table, locked)->registry().setLocked(true);
    colourEntryOf(table, held)->registry().busy = 1;
    MultiInkColour m;
    m.setName("Mix");
    const int16_t mixed = addColour(m);
    // The rows: New, Edit, Duplicate, Delete, spot/process (the separators never answer).
    struct Case {
        // The flags follow the order of the menu's commands; -2 stands for a press where there is
        // no colour.
        int16_t colour;
        bool fresh, edit, duplicate, remove, spotChange;
        const char* why;
    } cases[] = {
        {ordinary, true, true, true, true, true, "an ordinary colour"},
        {0, true, false, true, false, false, "white is fixed"},
        {1, true, false, true, false, false, "black is fixed"},
        {kCyan, true, false, true, false, false, "process cyan is fixed"},
        {8, true, true, false, false, false, "none cannot be duplicated"},
        {locked, true, true, true, false, false, "a locked colour stays"},
        {held, true, true, false, true, true, "a colour in use is not duplicated"},
        {mixed, true, true, true, true, false, "a multi-ink colour keeps its state"},
        {-2, true, false, false, false, false, "no colour offers only New"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new menu for each case, so the count of seven rows is for one fill: five commands and
        // two separators.
        HMENU menu = MenuNew();
        showPaletteColourRow(menu, table, c.colour);
        ASSERT_EQ(MenuCount(menu), 7);
        // Turns a row counted from 0 into a menu item counted from 1, and looks at the disabled
        // bit alone so that other style bits do not matter.
        const auto enabled = [&](int32_t row) { return !(MenuGetItemStyle(menu, row + 1) & kMenuItemDisabled); };
        EXPECT_EQ(enabled(kMenuNew), c.fresh);
        EXPECT_EQ(enabled(kMenuEdit), c.edit);
        EXPECT_EQ(enabled(kMenuDuplicate), c.duplicate);
        EXPECT_EQ(enabled(kMenuDelete), c.remove);
        EXPECT_EQ(enabled(kMenuSpotOrProcess), c.spotChange);
        MenuDispose(menu);
    }
    colourEntryOf(table, held)->registry().busy = 0;
    // The lock is now on the whole list. The ordinary colour allowed both commands above, so it is
    // the list's lock that disables them here.
    listOf(table).listeners().setLocked(true);
    HMENU menu = MenuNew();
    showPaletteColourRow(menu, table, ordinary);
    EXPECT_TRUE(MenuGetItemStyle(menu, kMenuNew + 1) & kMenuItemDisabled) << "a locked list takes no new colour";
    EXPECT_TRUE(MenuGetItemStyle(menu, kMenuDelete + 1) & kMenuItemDisabled);
    MenuDispose(menu);
    // The lock is taken off again so that it does not stay on the table after the test.
    listOf(table).listeners().setLocked(false);
}

TEST_F(ColoursPaletteTest, DeletingAColourInUseAsksForItsReplacement) {
    const int16_t unused = addColour(modelColour("Gold", kCmykModel, {0, 0x4000, 0xC000, 0}));
    const int16_t doomed = addColour(modelColour("Teal", kCmykModel, {0xC000, 0, 0x4000, 0}));
    const int16_t replacement = kMagenta;
    // Box 41 uses the colour while box 10 is the current item, so the search for users has to
    // cover the document and not just the selection.
    item(41)->backgroundColour = doomed;
    open(item(10));
    // The menu answers Delete in every step; the steps differ in the colour and in how the
    // replacement dialog ends.
    MenuSetResponder([](HMENU, SysPoint) { return kMenuDelete + 1; });
    struct Step {
        int16_t colour;
        int16_t dialogEnd;  // 0: no replacement dialog
        bool gone;
        const char* why;
    };
    // The cancelled step must come first, as it leaves the colour in place for the next step to
    // delete.
    const Step steps[] = {
        {doomed, 2, false, "cancelled at the replacement"},
        {doomed, 1, true, "replaced"},
        {unused, 0, true, "a colour nobody uses goes at once"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        DialogScriptClear();
        DialogLogClear();
        // A dialog is scripted just for a colour in use. The script picks the replacement's row,
        // and dialogEnd then closes the dialog: 1 accepts and 2 cancels.
        if (s.dialogEnd)
            DialogScriptPush({kReplacementDialog, [&] {
                                  for (int32_t row = 0; row < DlgListRowCount(kReplacementList); ++row)
                                      if (listRowColourId(kReplacementList, row) == replacement)
                                          DlgChooseRow(kReplacementList, row);
                              },
                              s.dialogEnd});
        // Looked up again in each step, because a deletion refills the list and moves the rows.
        const int32_t row = rowOf(s.colour);
        DlgCallItemHit(kPaletteColourListItem, kHitContextMenu, row);
        // A script still waiting would mean that the replacement dialog was not opened.
        EXPECT_EQ(DialogScriptPending(), 0u);
        EXPECT_EQ(colourObjectOf(table, s.colour) == nullptr, s.gone);
        EXPECT_EQ(rowOf(s.colour) < 0, s.gone);
        if (s.colour == doomed) {
            // Cancelling must leave the box on the old colour; accepting moves it to the
            // replacement in the same command.
            EXPECT_EQ(item(41)->backgroundColour, s.gone ? replacement : doomed);
        }
    }
}

TEST_F(ColoursPaletteTest, AControlPressOpensTheColoursDialogOnTheColour) {
    open(item(10));
    const int16_t colour = kMagenta;
    // Control is held and no button is down, so the press counts as released in place and not as a
    // drag.
    InputScriptSet({{0, {10, 100}, 0, kModControl, {}}});
    DlgCallItemHit(kPaletteColourListItem, kHitListPress, rowOf(colour));
    send(kPaletteEventPressEnded);
    // The command gets the index in table order, counted from 0, and not the colour's id.
    const auto position = std::find(ids.begin(), ids.end(), colour) - ids.begin();
    EXPECT_EQ(calls.log, std::vector<std::string>{"dialog " + std::to_string(position)})
        << "the colour's position in the table";
    EXPECT_NE(item(10)->backgroundColour, colour) << "nothing applied";

    struct Case {
        bool available, refuses;
        const char* why;
    };
    // The first case lets the command itself answer false. In the second the command would
    // succeed, so the beep comes from the palette's own refusal.
    const Case cases[] = {{false, false, "command 221 disabled"}, {true, true, "the palette object refuses"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        calls.dialogAvailable = c.available;
        palette->refusesDialog = c.refuses;
        // Cleared in each case, so the beep found last belongs to this press. Control is still
        // held from the script above.
        AlertLogClear();
        DlgCallItemHit(kPaletteColourListItem, kHitListPress, rowOf(colour));
        send(kPaletteEventPressEnded);
        ASSERT_FALSE(AlertLog().empty());
        EXPECT_EQ(AlertLog().back().kind, AlertKind::beep);
    }
}

TEST_F(ColoursPaletteTest, AFailedChangePutsTheFieldBack) {
    open(item(11));
    const Fixed shade = state().shade;
    // With the item locked the change fails, although the field already holds the new value.
    item(11)->editLock.registry.lockedFlag = 1;
    commit(kPaletteShadeItem, 10 << 16);
    Fixed shown = 0;
    ASSERT_EQ(DlgGetItemFixed(kPaletteShadeItem, &shown), 0);
    // The state keeps the shade as a fraction and the field shows percent: a shade of 0x8000 would
    // read 0x8000 * 100, which is 50 << 16.
    EXPECT_EQ(shown, shade * 100) << "the field shows the old value";
    EXPECT_EQ(state().shade, shade);
    item(11)->editLock.registry.lockedFlag = 0;
}

// Draws the palette's items into the screen through the drawing ports: the target buttons
// with their faces, the fields with their texts, the list's colour cells.
void drawPalette(DialogRecord& dialog) {
    HDC dc = GetDC(0);
    const IntRect bounds = dialog.bounds;
    HBRUSH face = CreateSolidBrush(ColorRefOf(0xEE, 0xEE, 0xEE));
    const SysRect all{bounds.left, bounds.top, bounds.right, bounds.bottom};
    FillRect(dc, &all, face);
    DeleteObject(face);
    // Mode 1 is the transparent background, so texts do not paint a box over the fills below them.
    SetBkMode(dc, 1);
    for (int16_t number = 10; number <= 27; ++number) {
        DialogItem* it = dialog.item(number);
        // Numbers without an item are passed over, as are hidden items, so the picture shows just
        // what the palette offers.
        if (!it || (it->state & kItemHidden) || number == kPaletteContextMenuItem)
            continue;
        const SysRect r{it->rect.left, it->rect.top, it->rect.right, it->rect.bottom};
        const bool enabled = (it->state & kItemEnabled) != 0;
        SetTextColor(dc, enabled ? ColorRefOf(0, 0, 0) : ColorRefOf(0x99, 0x99, 0x99));
        if (it->kind == DlgItemKind::list) {
            HBRUSH white = CreateSolidBrush(ColorRefOf(0xFF, 0xFF, 0xFF));
            FillRect(dc, &r, white);
            DeleteObject(white);
            for (size_t row = 0; row < it->rows.size(); ++row) {
                // Rows are 18 apart and start 2 below the list's top, so row 3 starts at top + 56.
                // The test that samples a swatch uses the same numbers; change both together.
                const int32_t top = r.top + 2 + int32_t(row) * 18;
                // Stops at the first row whose 16 high swatch would cross the list's lower edge.
                if (top + 16 > r.bottom) break;
                if (it->rows[row].selected) {
                    HBRUSH mark = CreateSolidBrush(ColorRefOf(0xB0, 0xC8, 0xF0));
                    // From 1 above the swatch to 1 below it is 18, the distance between rows, so
                    // the bands of neighbouring rows meet without a gap.
                    const SysRect band{r.left, top - 1, r.right, top + 17};
                    FillRect(dc, &band, mark);
                    DeleteObject(mark);
                }
                HMENU cell = it->rows[row].cells.empty() ? 0 : it->rows[row].cells[0];
                if (!cell) continue;
                const int16_t colourId = listRowColourId(kPaletteColourListItem, int32_t(row));
                const SysRect swatch{r.left + 4, top, r.left + 24, top + 16};
                // White is the starting value; rows without a real colour do not look one up.
                uint16_t rgb[3] = {0xFFFF, 0xFFFF, 0xFFFF};
                if (colourId >= 0) displayColourOf(currentColourTable(), colourId, kFullShade, rgb);
                // Display colours have 16 bits for each part and the drawing takes 8, so the upper
                // byte is used: 0xC000 becomes 0xC0.
                const ColorRef fill = ColorRefOf(rgb[0] >> 8, rgb[1] >> 8, rgb[2] >> 8);
                const ColorRef frame = ColorRefOf(0, 0, 0);
                // A row without a colour passes no fill, and the none row also asks for the mark
                // that shows it as none.
                MenuDrawSwatch(dc, &swatch, colourId >= 0 ? &fill : nullptr, &frame,
                               colourId == kColourRowNone ? kSwatchNoColour : 0);
                std::string name;
                MenuGetItemText(cell, 2, &name);
                TextOutA(dc, r.left + 30, top + 2, name.c_str(), int32_t(name.size()));
            }
            continue;
        }
        HPEN pen = CreatePen(0, 1, ColorRefOf(0x66, 0x66, 0x66));
        HGDIOBJ old = SelectObject(dc, pen);
        std::string text = it->text;
        if (it->kind == DlgItemKind::checkBox) {
            if (it->value) {
                HBRUSH on = CreateSolidBrush(ColorRefOf(0x90, 0xB0, 0xE0));
                FillRect(dc, &r, on);
                DeleteObject(on);
            }
            // The outline is drawn as lines because Rectangle would fill its inside and cover the
            // colour of a checked button.
            MoveToEx(dc, r.left, r.top, nullptr);
            LineTo(dc, r.right - 1, r.top);
            LineTo(dc, r.right - 1, r.bottom - 1);
            LineTo(dc, r.left, r.bottom - 1);
            LineTo(dc, r.left, r.top);
            // The two style radios are labelled 1 and 2; the other buttons show the number of
            // their icon, or 0 when they have no owner.
            text = number >= kPaletteFirstStyleRadio && number <= kPaletteSecondStyleRadio
                       ? (number == kPaletteFirstStyleRadio ? "1" : "2")
                       : std::to_string(it->owner ? static_cast<ColoursPalette*>(dialog.main())->faces[number].first
                                                  : 0);
        } else if (it->kind == DlgItemKind::popup) {
            // The value is the chosen row. It is checked against the rows first, so a popup with
            // nothing chosen gives an empty text.
            text = it->value >= 0 && it->value < int32_t(it->rows.size()) ? it->rows[size_t(it->value)].text : "";
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
        } else if (it->kind == DlgItemKind::numeric) {
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
        }
        TextOutA(dc, r.left + 3, r.top + 3, text.c_str(), int32_t(text.size()));
        // The old pen goes back before the new one is deleted, since a GDI object must not be
        // deleted while it is selected into a device context.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    ReleaseDC(0, dc);
}

TEST_F(ColoursPaletteTest, ThePaletteIsDrawnAsAPicture) {
    DisplayReset();
    // At 32 bits a pixel keeps the full 8 bits of each part, so the colour can be compared exactly
    // at the end.
    ASSERT_TRUE(DisplaySetPixelDepth(32));
    // The blend is given before the palette opens, so the angle and second shade fields are in the
    // picture too.
    giveBlend(item(12), kLinear, kMagenta, 30 << 16);
    item(12)->backgroundShade = 0xC000;
    open(item(12));
    chooseTarget(kPaletteBackgroundTarget);
    click(kCyan);
    drawPalette(*palette->dialog());
    const std::string path = tempPath("colours-palette.png");
    ASSERT_EQ(RasterWritePng(*DisplayRaster(), path.c_str()), noErr);
    // The applied colour's swatch is drawn in its display colour.
    uint16_t rgb[3] = {};
    // Asked for at full shade, as the list's swatches are, and not at the shade the item has.
    ASSERT_TRUE(displayColourOf(table, kCyan, kFullShade, rgb));
    const DialogItem* list = palette->dialog()->item(kPaletteColourListItem);
    const int32_t row = rowOf(kCyan);
    // Samples the middle of the swatch, clear of its frame: it spans 4 to 24 across and 16 down,
    // so the point is 14 across and 8 down.
    const ColorRef pixel = GetPixel(GetDC(0), list->rect.left + 14, list->rect.top + 2 + row * 18 + 8);
    EXPECT_EQ(pixel, ColorRefOf(rgb[0] >> 8, rgb[1] >> 8, rgb[2] >> 8));
}

}  // namespace
