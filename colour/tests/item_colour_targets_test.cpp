// The colour targets of items of every kind, their merge over groups with the mixed
// markers, the palette's reader of the current item with the modules' answer for
// constrained groups (hook 451), and the redraw after a change.
#include "colour/item_colour_targets.h"

#include "colour/colours_palette_state.h"
#include "colour/tests/item_colour_support.h"
#include "items/item_accessors.h"
#include "items/item_structure.h"
#include "items/prototype_items.h"
#include "modules/hook_bus.h"

namespace {

// The marker expected wherever a shade or an angle has nothing to report.
constexpr Fixed kNo = kTargetValueNoValue;

// In the expected values a colour of -3 means none and -4 means that the target has no colour to
// give. Every field is given a different value where possible, so a reader that takes the wrong
// field is caught.
TEST_F(ItemColourTest, EachTargetReadsWhereItsItemKeepsIt) {
    // The none bit replaces only the colour: the shades 0x8000 and 0x9000 are still expected.
    setFrame(item(10), true, 0, 0x8000, 0x9000);
    setFrame(item(11), false, 7, 0x4000, 0x5000);
    item(11)->backgroundColour = 5;
    item(11)->backgroundShade = 0x3000;
    // The background's opacity comes back as the second shade, so 0x2000 is looked for there.
    item(11)->backgroundOpacity = 0x2000;
    // With this flag set, the background reads as none whatever colour id the item still stores.
    item(12)->field18Flag = 1;
    item(12)->backgroundShade = 0x10000;
    item(12)->backgroundOpacity = 0x10000;
    // The angle is 16.16 fixed point, so 45 is written as 45 shifted left by 16.
    giveBlend(item(12), 3, 9, 45 << 16);
    setFrame(item(50), false, 4, 0x1000, 0x1100);
    story.values[kTextColourAttribute] = 6;
    story.values[kTextShadeAttribute] = 0x7000;
    plainContentOf(item(30))->colour = 8;
    plainContentOf(item(30))->shade = 0x2800;
    // For a picture, secondScale is the field that answers as the second shade.
    plainContentOf(item(30))->secondScale = 0x2900;
    pictures.backgrounds[item(30)] = {2, 0x1800, 0x1900};

    struct Case {
        int32_t id, kind, layer;
        TargetColourValues want;
        const char* why;
    };
    // Box 12 shows the layers together: layer 0 gives the plain background with style -2, layer 1
    // the same colour with angle 45 and style 3, and layer 2 the blend's colour 9 with its own
    // shades. Box 11 has no blend, so layers 1 and 2 answer style 0, which differs from the -2 of
    // layer 0, where no style is reported.
    const Case cases[] = {
        {10, kColourTargetFrame, 0, {-3, 0x8000, 0x9000, kNo, -2}, "a frame with its none bit answers none"},
        {11, kColourTargetFrame, 0, {7, 0x4000, 0x5000, kNo, -2}, "the frame's colour and shades"},
        {11, kColourTargetBackground, 0, {5, 0x3000, 0x2000, kNo, -2}, "the background fields"},
        {12, kColourTargetBackground, 0, {-3, 0x10000, 0x10000, kNo, -2}, "a background set to none"},
        {12, kColourTargetBackground, 1, {-3, 0x10000, 0x10000, 45 << 16, 3}, "layer 1 adds the blend's angle and style"},
        {12, kColourTargetBackground, 2, {9, 0x6000, 0x7000, 45 << 16, 3}, "layer 2 is the blend's second colour"},
        {11, kColourTargetBackground, 2, {-4, kNo, kNo, kNo, 0}, "no blend: no second colour"},
        {11, kColourTargetBackground, 1, {5, 0x3000, 0x2000, kNo, 0}, "no blend: style 0 on layer 1"},
        {50, kColourTargetBackground, 0, {4, 0x1000, 0x1100, kNo, -2}, "a line's background is its frame"},
        {20, kColourTargetContents, 0, {6, 0x7000, 0x10000, kNo, -2}, "a text box answers its text's attributes"},
        {30, kColourTargetContents, 0, {8, 0x2800, 0x2900, kNo, -2}, "a picture box answers its picture"},
        {30, kColourTargetPictureBackground, 0, {2, 0x1800, 0x1900, kNo, -2}, "the picture's background"},
        {40, kColourTargetContents, 0, {-4, kNo, kNo, kNo, -2}, "a group has no contents"},
        {10, kColourTargetPictureBackground, 0, {-4, kNo, kNo, kNo, -2}, "a box without picture"},
        {11, kColourTargetBackground, 3, {99, 99, 99, 99, 99}, "an unknown layer writes nothing"},
        {11, 9, 0, {99, 99, 99, 99, 99}, "an unknown kind writes nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The helper fills every field with 99 first, which is what the unknown layer and the
        // unknown kind must leave behind.
        const TargetColourValues v = read(item(c.id), c.kind, c.layer);
        EXPECT_EQ(v.colour, c.want.colour);
        EXPECT_EQ(v.shade, c.want.shade);
        EXPECT_EQ(v.secondShade, c.want.secondShade);
        EXPECT_EQ(v.angle, c.want.angle);
        EXPECT_EQ(v.blendStyle, c.want.blendStyle);
    }
}

// Runs three merges into the same variables, as a walk over three items would, so each call starts
// from the result of the one before.
TEST_F(ItemColourTest, MergingKeepsEqualValuesAndMarksDifferentOnesMixed) {
    int16_t colour = kTargetColourNoValue, blend = kBlendStyleNoValue;
    Fixed shade = kNo, second = kNo, angle = kNo;
    mergeTargetColours(&colour, 5, &shade, 0x8000, &second, kNo, &angle, kNo, &blend, 0);
    EXPECT_EQ(colour, 5) << "a marker of no value takes the value";
    // The colours 5 and 7 differ and become mixed, the equal shades stay, and the second shade,
    // still without a value, takes 0x4000.
    mergeTargetColours(&colour, 7, &shade, 0x8000, &second, 0x4000, &angle, kNo, &blend, kBlendStyleNoValue);
    EXPECT_EQ(colour, kTargetColourMixed) << "red and blue are mixed";
    EXPECT_EQ(shade, 0x8000) << "equal shades stay";
    EXPECT_EQ(second, 0x4000);
    EXPECT_EQ(angle, kNo) << "no value from anyone";
    EXPECT_EQ(blend, 0) << "a value of no value leaves the out";
    // An item without a colour must not wipe out the mixed state already found, while 0x9000
    // against 0x8000 now makes the shade mixed too.
    mergeTargetColours(&colour, kTargetColourNoValue, &shade, 0x9000, &second, 0x4000, &angle, kNo, &blend, 0);
    EXPECT_EQ(colour, kTargetColourMixed) << "mixed stays mixed";
    EXPECT_EQ(shade, kTargetValueMixed);
}

TEST_F(ItemColourTest, AGroupMergesEveryMemberAndItsStateStartsAtTheFirst) {
    auto* group = static_cast<GroupItem*>(item(40));
    // The members share the colour and the second shade and differ only in the first shade, so
    // exactly one field should come out mixed.
    setFrame(item(41), false, 5, 0x8000, 0x10000);
    setFrame(item(42), false, 5, 0x4000, 0x10000);
    // Gathering merges into what it is given, so the fields must start at the no-value markers; a
    // starting 0 would count as a real value and make the result mixed.
    TargetColourValues gathered{kTargetColourNoValue, kNo, kNo, kNo, kBlendStyleNoValue};
    gatherItemTargetColour(group, kColourTargetFrame, 0, gathered, nullptr);
    EXPECT_EQ(gathered.colour, 5);
    EXPECT_EQ(gathered.shade, kTargetValueMixed);
    EXPECT_EQ(gathered.secondShade, 0x10000);

    // These start at 0 and not at the markers, yet the results are right, so the state call does
    // its own preparing. The 9 shows that the flag is really written.
    int16_t colour = 0, blend = 0;
    Fixed shade = 0;
    uint8_t flag = 9;
    // Outputs that the caller does not want may be null, here the second shade and the angle.
    itemTargetColourState({group, kColourTargetFrame, 0, &colour, &shade, nullptr, nullptr, &blend, &flag});
    EXPECT_EQ(colour, 5);
    EXPECT_EQ(shade, kTargetValueMixed);
    EXPECT_EQ(flag, 0);

    // A nested group is walked too: a third colour makes the colour mixed.
    ItemObject* inner = make(kItemPlain, 43);
    setFrame(inner, false, 8, 0x4000, 0x10000);
    // The new member sits two levels down, in a group within the group, so colours 5, 5 and 8 meet
    // only if the walk descends.
    auto* nested = make<GroupItem>(kItemGroup, 44);
    addMember(*nested, inner, false);
    addMember(*group, nested, false);
    itemTargetColourState({group, kColourTargetFrame, 0, &colour, nullptr, nullptr, nullptr, nullptr, nullptr});
    EXPECT_EQ(colour, kTargetColourMixed);
}

TEST_F(ItemColourTest, ThePaletteReadsTheCurrentItemWithItsRowsAndDefaults) {
    ColoursPaletteState state;
    // The popup's row 0 is no blend and the codes follow in order: style 3 is row 1, 4 is row 2
    // and 7 is row 3. Row 4, one past the last, stands for mixed styles.
    state.blendStyleCodes = {3, 4, 7};
    // The second shade is stored as no value, to see the palette replace it with a default it can
    // show.
    setFrame(item(10), true, 0, 0x8000, kNo);
    state.target = kPaletteTargetFrame;
    readPaletteTargetColour(state, item(10));
    EXPECT_EQ(state.colourId, kTargetColourNone) << "a frameless box shows none";
    EXPECT_EQ(state.secondShade, kFullShade) << "no value shows 100 %";
    EXPECT_EQ(state.angle, 0);
    EXPECT_TRUE(state.flags & kPaletteNoneRowFlag);

    giveBlend(item(12), 4, 9, 30 << 16);
    state.target = kPaletteTargetBackground;
    state.styleRadio = kPaletteStyleRadioBlend;
    // The blend's second colour is shown only with both the blend radio chosen and this flag set;
    // the flag is taken away further down to check that the radio alone is not enough.
    state.flags |= kPaletteBlendStyleEnabled;
    // A row that is wrong for style 4, so the 2 expected below must come from the read.
    state.blendStyle = 1;
    readPaletteTargetColour(state, item(12));
    EXPECT_EQ(state.colourId, 9) << "radio 19 shows the blend's second colour";
    EXPECT_EQ(state.blendStyle, 2) << "style 4 is the second row after no blend";
    EXPECT_EQ(state.angle, 30 << 16);
    state.flags &= ~kPaletteBlendStyleEnabled;
    readPaletteTargetColour(state, item(12));
    EXPECT_NE(state.colourId, 9) << "without the blend-style popup radio 19 reads the background colour";
    // Put back so that the next read falls back to the plain radio for want of a blend and not for
    // want of the flag.
    state.flags |= kPaletteBlendStyleEnabled;

    readPaletteTargetColour(state, item(11));
    EXPECT_EQ(state.styleRadio, kPaletteStyleRadioPlain) << "no second colour: back to the plain radio";
    EXPECT_EQ(state.colourId, 11) << "and read again: the background colour";
    EXPECT_EQ(state.blendStyle, 0);

    // Both members blend to colour 9 but with styles 3 and 7, so the colour stays while the style
    // becomes mixed.
    giveBlend(item(41), 3, 9, 0);
    giveBlend(item(42), 7, 9, 0);
    // The read of box 11 switched the radio to plain, so it has to be chosen again before the
    // group's blends are looked at.
    state.styleRadio = kPaletteStyleRadioBlend;
    state.blendStyle = 1;
    readPaletteTargetColour(state, item(40));
    EXPECT_EQ(state.colourId, 9);
    EXPECT_EQ(state.blendStyle, 4) << "mixed styles show the row count";
}

// Stands in for a module on the hook. It checks that the block arrives with no-value markers and a
// flag of 1, notes the first member's id in the vector passed as user data, and then fills in an
// answer unlike anything the members hold.
struct ConstrainedAnswer {
    static int32_t answer(void* block, void* user) {
        auto* b = static_cast<ConstrainedColourBlock*>(block);
        auto* seen = static_cast<std::vector<int32_t>*>(user);
        seen->push_back(static_cast<ItemObject*>(ObjectFromRef(b->firstMember))->itemId);
        EXPECT_EQ(int32_t(b->colour), kTargetColourNoValue);
        EXPECT_EQ(int32_t(b->shade), kNo);
        EXPECT_EQ(int32_t(b->flag), 1);
        b->colour = 13;
        b->shade = 0x2000;
        b->secondShade = 0x3000;
        b->blendStyle = 0;
        // Turns the incoming 1 around, so the cleared None row in the palette can only come from
        // this answer.
        b->flag = 0;
        b->answered = 1;
        return 0;
    }
};

TEST_F(ItemColourTest, ModulesAnswerForAConstrainedGroupOnHook451) {
    ItemObject* group = item(40);
    // The group and both its members are constrained, and the members agree on colour 5, so a
    // result of 13 cannot come from merging them.
    for (ItemObject* at : {group, item(41), item(42)}) at->constrained = 1;
    setFrame(item(41), false, 5, 0x8000, 0x10000);
    setFrame(item(42), false, 5, 0x8000, 0x10000);
    ColoursPaletteState state;
    state.target = kPaletteTargetFrame;
    // Read once before the handler exists, to show that the members are the fallback and to give
    // the second read something to differ from.
    readPaletteTargetColour(state, group);
    EXPECT_EQ(state.colourId, 5) << "without a handler the members are read";

    std::vector<int32_t> seen;
    registerCodeHandler(kProgramOwnerCode, kHookConstrainedTargetColour, &ConstrainedAnswer::answer, kHookModeInTurn,
                        kHookPriorityFirst, nullptr, &seen);
    readPaletteTargetColour(state, group);
    EXPECT_EQ(state.colourId, 13);
    EXPECT_EQ(state.shade, 0x2000);
    EXPECT_EQ(state.secondShade, 0x3000);
    EXPECT_FALSE(state.flags & kPaletteNoneRowFlag) << "the module's flag byte decides the None row";
    EXPECT_EQ(seen, (std::vector<int32_t>{41})) << "asked once for the group, with its first member";
}

TEST_F(ItemColourTest, TheRedrawTellsTheViewAndRecomputesARunaroundThatDependsOnTheColour) {
    ItemObject* box = item(11);
    // Both values equal the ones passed to the redraws below, so the calls differ only in the
    // colour and the target.
    box->backgroundShade = 0x10000;
    box->backgroundOpacity = 0x10000;
    // The cache serves as the detector: a recompute empties it, so a handle that is still there
    // means the runaround was left alone. Its contents do not matter.
    box->runaroundShapeCache = HandleNew(4);
    // The contour is read, changed in one field and written back, so the rest of it stays as the
    // item had it.
    ContourSpec runaround = itemRunaroundContour(*box);
    runaround.type = 3;  // a runaround that follows the drawn item
    setItemRunaroundContour(*box, runaround);
    redrawAfterColourChange(kPaletteTargetBackground, {box, 5, 0x10000, 0x10000});
    EXPECT_TRUE(box->runaroundShapeCache) << "another real colour changes neither A, B nor N: no recompute";
    redrawAfterColourChange(kPaletteTargetBackground, {box, kTargetColourNone, 0x10000, 0x10000});
    EXPECT_FALSE(box->runaroundShapeCache) << "going to none changes what keeps text away";
    // The call before emptied the cache, so a new handle is needed for the frame change to have
    // something to leave in place.
    box->runaroundShapeCache = HandleNew(4);
    redrawAfterColourChange(kPaletteTargetFrame, {box, 5, 0x10000, 0x10000});
    EXPECT_TRUE(box->runaroundShapeCache) << "a frame change only redraws";
}

}  // namespace

namespace {

TEST_F(ItemColourTest, APrototypeItemAnswersThePrototypePicturesColours) {
    PrototypeItems& holder = prototypeItems();
    // The holder is shared by the whole program, so its kind is noted before setPrototypeKind
    // changes it, and the picture's colour before the test overwrites it. Both are put back at the
    // end.
    const uint8_t savedKind = holder.kind;
    PlainPictureContent* picture = plainContentOf(&holder.pictureBox);
    // Stops the test while nothing has been changed yet, so an early exit here leaves nothing to
    // restore.
    ASSERT_NE(picture, nullptr);
    const int16_t savedColour = picture->colour;
    ItemObject& prototype = setPrototypeKind(holder, kItemPictureBox);
    picture->colour = 12;
    // A failed expectation does not end the test, so the two restoring lines below still run. The
    // colour was written through the holder's picture box and is read through the returned item,
    // which ties the two together.
    EXPECT_EQ(read(&prototype, kColourTargetContents, 0).colour, 12);
    picture->colour = savedColour;
    holder.kind = savedKind;
}

}  // namespace
