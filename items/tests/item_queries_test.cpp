/*
 * Checks the small readers, writers, walkers and scope guards that work on items, mostly with
 * items built on the stack and no open document. Many tests run a table of cases through one loop,
 * and the setters are tried with values wider than their field to show which bits they take. Stack
 * items placed in a group are taken out of its member list before the test ends, because the group
 * is destroyed after them. The port and undo tests change state shared by the whole process and
 * put it back before they finish.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "colour/item_colour_targets.h"
#include "items/group_item.h"
#include "items/item_accessors.h"
#include "items/item_kinds.h"
#include "items/item_queries.h"
#include "items/picture_box_item.h"
#include "items/prototype_items.h"
#include "items/text_box_item.h"
#include "document/layout_view.h"
#include "toolbox/drawing_port.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/regions.h"
#include "undo/undo_stack.h"

namespace {

// This guard works one way: it raises lockBypassCount by one and the end of its scope does not
// lower it again.
TEST(ItemGuards, AnAttributeGuardLeavesTheCountRaised) {
    PlainItem item;
    const int32_t before = item.lockBypassCount;
    { AttributeGuard guard(&item); }
    EXPECT_EQ(item.lockBypassCount, before + 1) << "the guarded deletion destroys the item";
}

TEST(ItemGuards, AFlagSuspenderWritesTheSavedByteBackOnce) {
    uint8_t flag = 3;
    {
        FlagSuspender suspended(flag);
        EXPECT_EQ(flag, 0);
        suspended.restore();
        EXPECT_EQ(flag, 3);
        // Written after the explicit restore, so that a second restore at the closing brace would
        // show as a 3.
        flag = 9;
    }
    EXPECT_EQ(flag, 9) << "the end of the scope does not restore a second time";
}

TEST(ItemKeys, OrderByIdThenOwner) {
    // These addresses are only compared and not followed; they give the two owners a known order.
    auto* low = reinterpret_cast<ItemOwner*>(uintptr_t{0x1000});
    auto* high = reinterpret_cast<ItemOwner*>(uintptr_t{0x2000});
    // The id decides first: 1 comes before 2 although its owner is the higher address. The owner
    // only breaks a tie between equal ids.
    EXPECT_TRUE(itemKeyLess({high, 1}, {low, 2}));
    EXPECT_TRUE(itemKeyLess({low, 5}, {high, 5}));
    // A key must not be less than itself, which ordered containers and sorting rely on.
    EXPECT_FALSE(itemKeyLess({low, 5}, {low, 5}));
    // Read as unsigned, -1 is 0xFFFFFFFF, so an item with that id sorts after the others.
    EXPECT_TRUE(itemKeyLess({low, 5}, {low, -1})) << "ids compare as unsigned";
}

TEST(ItemShapeTests, ShapeCodesAndKindsAgainstEachTest) {
    struct Case {
        uint8_t kind;
        uint16_t shapeCode;
        bool straight, freeContour, boxShaped, ordinary;
    };
    // The tests overlap on purpose: code 11 is both a free contour and a box. The kind counts as
    // well, since code 5 makes a text box box-shaped but not a group or a spread.
    const Case cases[] = {
        {kItemPlain, 0, false, false, false, true},
        {kItemPlain, 1, true, false, false, true},
        {kItemPlain, 0x22, true, false, true, true},  // low five bits 2; low byte 0x22
        {kItemPlain, 3, false, true, false, true},
        {kItemPlain, 11, false, true, true, true},
        {kItemTextBox, 5, false, false, true, true},
        {kItemPictureBox, 4, false, true, false, true},
        {kItemGroup, 5, false, false, false, true},  // an unflagged group
        {kItemSpread, 5, false, false, false, false},
        {kItemLine, 6, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " code " << c.shapeCode);
        std::unique_ptr<ItemObject> item(newItemOfKind(c.kind));
        item->shapeCode = c.shapeCode;
        EXPECT_EQ(hasStraightLineShape(item.get()), c.straight);
        EXPECT_EQ(hasFreeContourShape(item.get()), c.freeContour);
        EXPECT_EQ(isBoxShapedItem(item.get()), c.boxShaped);
        EXPECT_EQ(isOrdinaryItem(item.get()), c.ordinary);
        EXPECT_EQ(isGroupItem(item.get()), c.kind == kItemGroup);
    }
    // The table holds only an unflagged group, which is ordinary; the flag alone turns that answer
    // round.
    GroupItem flagged;
    flagged.groupFlags |= kGroupFlagged;
    EXPECT_FALSE(isOrdinaryItem(&flagged));
}

TEST(ItemShapeTests, CurvedPathsAreCodesThreeAndFour) {
    // Runs through the 32 selectors twice, the second time with bit 5 set, so codes 3, 4, 0x23 and
    // 0x24 should be curved and the others not.
    for (uint16_t code = 0; code < 0x40; ++code) {
        const uint16_t selector = code & kShapeSelectorMask;
        EXPECT_EQ(isCurvedPathShape(code), selector == 3 || selector == 4) << code;
    }
    EXPECT_TRUE(isCurvedPathShape(0x0123)) << "the bits above the low five do not count";
}

TEST(ItemShapeTests, ALineInAConstrainedGroup) {
    GroupItem group;
    PlainItem line, box;
    group.constrained = 1;
    line.constrained = box.constrained = 1;
    line.shapeCode = 2;
    box.shapeCode = 5;
    ASSERT_EQ(addMember(group, &box, false), 0);
    ASSERT_EQ(addMember(group, &line, false), 0);
    EXPECT_TRUE(isLineInConstrainedGroup(&line));
    // The box sits in the same constrained group with the same flag, so only its shape code
    // separates it from the line.
    EXPECT_FALSE(isLineInConstrainedGroup(&box));
    EXPECT_EQ(constrainedMemberGroup(&line), &group);
    // A member leads to its group and a constrained group leads to itself, so a caller may pass
    // either.
    EXPECT_EQ(constrainedMemberGroup(&group), &group);
    EXPECT_EQ(constrainedMemberGroup(nullptr), nullptr);
    // The line keeps its own flag, so the answer depends on the group's flag as well.
    group.constrained = 0;
    EXPECT_FALSE(isLineInConstrainedGroup(&line));
    group.members.clear();
}

TEST(ItemFieldReaders, TextBoxFieldsAndFlags) {
    TextBoxItem box;
    // Each field gets a different value, so a reader that returns the wrong field cannot pass by
    // chance.
    box.gutterWidth = 0x60000;
    box.columnCount = 3;
    box.textAngle = 0x2D0000;
    box.field24Value = 0x50000;
    box.skew = 0x10000;
    EXPECT_EQ(textBoxField21(&box), 0x60000);
    EXPECT_EQ(textBoxField22(&box), 3);
    EXPECT_EQ(textBoxField23(&box), 0x2D0000);
    EXPECT_EQ(textBoxField24(&box), 0x50000);
    EXPECT_EQ(itemField1(&box), 0x10000);
    PlainItem plain;
    EXPECT_EQ(textBoxField22(&plain), 0) << "not a text box";

    PlainItem to;
    plain.flagsWord = 0xA5A5;
    plain.flipHorizontal = 1;
    // The destination comes first. The flip settings are stored outside flagsWord, so the copy has
    // to carry them separately.
    copyItemFlagBits(to, plain);
    EXPECT_EQ(to.flagsWord, 0xA5A5);
    EXPECT_EQ(to.flipHorizontal, 1);
    EXPECT_EQ(to.flipVertical, 0);
}

TEST(ItemWalks, TheHighestIdAlongTheChain) {
    SpreadRecord spread(0);
    for (int32_t id : {4, 12, 7}) {
        // The items are handed to the spread's chain, and the test does not delete them itself.
        auto* item = new PlainItem;
        item->itemId = id;
        spread.appendItem(item);
    }
    int32_t maximum = 0;
    EXPECT_FALSE(maxSpreadItemId(&maximum, &spread));
    EXPECT_EQ(maximum, 12);
    // A leftover 12 would hide the 7 expected next.
    maximum = 0;
    // The chain is 4, 12, 7. Starting from the item after the first means starting from 12, which
    // is itself not counted, so the answer is 7.
    maxFollowingItemId(&maximum, spread.firstItem->next);
    EXPECT_EQ(maximum, 7) << "only the items after the one given";
    EXPECT_FALSE(maxFollowingItemId(&maximum, nullptr));
}

TEST(ViewSpreads, TheNoSpreadIndexAndViewsOfNoDocument) {
    LayoutView view(12345);
    // As a signed 16-bit number 0x8000 is -32768, the index that stands for no spread.
    EXPECT_EQ(viewSpreadRecord(&view, static_cast<int16_t>(0x8000)), nullptr);
    EXPECT_EQ(viewSpreadRecord(&view, 1), nullptr) << "no open document has the view's id";
    EXPECT_EQ(viewSpreadRecord(nullptr, 1), nullptr);
}

TEST(ItemAccessors, BitsLandInTheirWords) {
    PlainItem item;
    setStateBit7(item, 3);  // the low bit only
    // The field is two bits wide: 6 is binary 110, of which the low 10 is kept, so the value
    // stored is 2 and the word gains 0x1000.
    setStateBits11to12(item, 6);
    setStateBit13(item, 1);
    EXPECT_EQ(item.firstFlags, 0x80 | (2 << 11) | (1 << 13));
    EXPECT_TRUE(stateBit13(item));
    EXPECT_FALSE(stateBit8(item));
    setItemFlagBit0(item, 1);
    setItemFlagBit3(item, 1);
    setItemFlagBit5(item, 1);
    // Bit 3 is set and then cleared between its neighbours, which leaves bits 0 and 5, or 0x21.
    setItemFlagBit3(item, 0);
    EXPECT_EQ(item.flagsWord, 0x21);
    EXPECT_FALSE(itemFlagBit1(item));
    setCacheFlagBit4(item, 1);
    EXPECT_EQ(item.thirdFlags, 0x10);
    // Only the low four bits of 0x1B fit: 0xB goes to the top of the word as 0xB000, which sets
    // bit 12 and leaves bit 10 alone.
    setKindFlagsHigh4(item, 0x1B);
    EXPECT_EQ(item.textBoxFlags, 0xB000);
    EXPECT_TRUE(kindFlagBit12(item));
    EXPECT_FALSE(kindFlagBit10(item));
    setConstrainFlag(item, 1);
    EXPECT_EQ(item.constrained, 1);

    ContourSpec contour{};
    contour.type = 1;
    setContourSpecRect(&contour, 1, 2, 3, 4);
    setItemRunaroundContour(item, contour);
    const ContourSpec back = itemRunaroundContour(item);
    int32_t rect[4];
    // The reader fills the caller's array and returns that same pointer, so it can be used inside
    // an expression.
    EXPECT_EQ(contourSpecRect(&back, rect), rect);
    EXPECT_EQ(rect[3], 4);
    EXPECT_EQ(back.type, 1);
}

TEST(ItemAccessors, KindFlagWordsTakeTheLowBitAtTheirPlace) {
    struct Case {
        void (*set)(ItemObject&, uint32_t);
        // A pointer to member lets one loop check setters that write to different flag words.
        uint16_t ItemObject::*word;
        uint16_t bit;
        const char* why;
    };
    const Case cases[] = {
        {setKindFlag2Bit11, &ItemObject::kindFlags2, 1 << 11, "second word, bit 11"},
        {setKindFlag3Bit2, &ItemObject::kindFlags3, 1 << 2, "third word, bit 2"},
        {setKindFlag3Bit4, &ItemObject::kindFlags3, 1 << 4, "third word, bit 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TextBoxItem box;
        // Alternating bits surround the one under test, which is cleared first. For bit 2 this
        // leaves 0x5551, so a setter that touches a neighbour shows up.
        box.*c.word = 0x5555 & static_cast<uint16_t>(~c.bit);
        const uint16_t others = box.*c.word;
        // Only the lowest bit of the argument counts, so 2 clears the flag and 3 sets it.
        c.set(box, 2);  // an even value clears
        EXPECT_EQ(box.*c.word, others);
        c.set(box, 3);
        EXPECT_EQ(box.*c.word, others | c.bit);
        c.set(box, 0);
        EXPECT_EQ(box.*c.word, others) << "the other bits stay";
        EXPECT_EQ(box.textBoxFlags, 0) << "the first flag word is another one";
    }
}

TEST(ItemAccessors, CacheRectanglesKeepApartFromEachOtherAndTheHandles) {
    PlainItem item;
    Handle held = HandleNewClear(4);
    // A handle placed beside the rectangles acts as a marker: writing either rectangle must not
    // change it.
    item.supplement.handles[2] = held;
    struct Case { int32_t a[4], b[4]; };
    // The second row uses the limits of 32 bits, which a narrower store would damage, and puts
    // zeros in B to catch an overwrite of A.
    const Case cases[] = {
        {{1, 2, 3, 4}, {5, 6, 7, 8}},
        {{-1, INT32_MIN, INT32_MAX, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        setCacheRectA(item, c.a[0], c.a[1], c.a[2], c.a[3]);
        setCacheRectB(item, c.b[0], c.b[1], c.b[2], c.b[3]);
        int32_t out[4] = {};
        EXPECT_EQ(cacheRectA(item, out), out);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.a[i]) << "rectangle B wrote over A at " << i;
        int32_t b[4];
        // Rectangle B is read straight from the second area, which also fixes where its setter has
        // to store it.
        std::memcpy(b, item.supplement.areas[1], sizeof b);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(b[i], c.b[i]);
        EXPECT_EQ(item.supplement.handles[2], held) << "the owned handles stay";
    }
    // The test made this handle, so it disposes of it and clears the slot before the item is
    // destroyed.
    HandleDisposeClear(&item.supplement.handles[2]);
}

TEST(ItemPredicates, DefaultsAndPictureBoxes) {
    EXPECT_TRUE(pictureContentAccepts(nullptr));
    PictureBoxItem box;
    EXPECT_TRUE(pictureContentAccepts(&box));
    EXPECT_FALSE(pictureContentLocked(&box));
    EXPECT_FALSE(isPictureBoxWithPicture(&box)) << "a plain content holds no picture";
    // The prototype text box is the special case and is swapped for the kind 5 prototype; the
    // plain item below comes back as itself.
    EXPECT_EQ(asKind5Item(&prototypeItems().textBox), &prototypeItems().kind5);
    PlainItem plain;
    EXPECT_EQ(asKind5Item(&plain), &plain);
    plain.anchorNumber = 3;
    // An anchor number alone is not enough: the answer turns true only when bit 2 of flagsWord,
    // 0x4, is set too.
    EXPECT_FALSE(isAnchoredWithFlag2(&plain));
    plain.flagsWord = 0x4;
    EXPECT_TRUE(isAnchoredWithFlag2(&plain));

    GroupItem group;
    group.groupFlags = 0x2;
    PlainItem first, second;
    ASSERT_EQ(addMember(group, &first, false), 0);
    ASSERT_EQ(addMember(group, &second, false), 0);
    EXPECT_TRUE(isGroupWithFlagBit1(&group));
    EXPECT_TRUE(isFirstMemberOfBit1Group(&first));
    EXPECT_FALSE(isFirstMemberOfBit1Group(&second));
    // The value 0x2 sets bit 1 but not kGroupFlagged, so the group counts as unflagged although
    // its flags are not zero.
    EXPECT_TRUE(isUnflaggedGroup(&group));
    group.members.clear();
}

// A colour replaced in the frames of a collection: only frames of the old colour change,
// and a replacement by none or by itself walks no item.
int16_t frameColourOf(const ItemObject& item) { return frameColourSet(item.geometry, false).colour; }
void setFrameColour(ItemObject& item, int16_t colour) {
    // The whole set is read, changed in one field and written back, so the frame's other colour
    // settings are kept.
    FrameColourSet set = frameColourSet(item.geometry, false);
    set.colour = colour;
    setFrameColourSet(item.geometry, false, set);
}

TEST(FrameColourReplacement, OnlyFramesOfTheOldColourTakeTheNewOne) {
    const struct {
        // A negative new colour, an unchanged one and an old colour that no frame has all leave
        // the frames alone. Only 5 to 9 changes one.
        int16_t oldColour, newColour;
        bool replaces;
    } cases[] = {{5, 9, true}, {5, 5, false}, {5, -1, false}, {5, -3, false}, {6, 9, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldColour << " -> " << c.newColour);
        PlainItem framed, other;
        setFrameColour(framed, 5);
        setFrameColour(other, 7);
        const std::vector<ItemObject*> items{&framed, &other};
        FrameColourListener listener(items);
        // The new colour is returned whether or not a frame took it, so the result does not tell
        // if anything changed.
        EXPECT_EQ(listener.replaceFrameColour(c.oldColour, c.newColour), c.newColour);
        EXPECT_EQ(frameColourOf(framed), c.replaces ? c.newColour : 5);
        EXPECT_EQ(frameColourOf(other), 7);
        EXPECT_EQ(frameColourSet(framed.geometry, true).colour, 0) << "the gap colour stays";
    }
}

TEST(FrameColourReplacement, TheWalkerCallsOncePerItemInOrder) {
    PlainItem a, b;
    std::vector<ItemObject*> seen;
    const ItemCallback callback([](ItemObject* item, void* argument) {
        static_cast<std::vector<ItemObject*>*>(argument)->push_back(item);
    });
    // Item a is listed twice and has to be seen twice: the walker passes the list on without
    // dropping duplicates.
    walkItems({&a, &b, &a}, ItemCallbackRef(callback), &seen);
    EXPECT_EQ(seen, (std::vector<ItemObject*>{&a, &b, &a}));
}

TEST(PortSavers, OriginOwnClipClipAndCurrentPortComeBack) {
    DrawingPort* before = PortCurrent();
    DrawingPort* port = PortNew(0);
    ASSERT_NE(port, nullptr);
    ASSERT_NE(port->clipRegion, 0u);
    // Gives the port's own clip region a known size, 50 by 60, before the saver records it.
    SetRectRgn(port->clipRegion, 0, 0, 50, 60);
    HRGN clipBefore = CreateRectRgn(0, 0, 0, 0);
    {
        PortSaver saver(port);
        EXPECT_EQ(PortCurrent(), port);
        // Read while the port is current and before anything is changed, because ClipGet reads the
        // current port. This is the clip that has to come back.
        ClipGet(clipBefore);
        PortSetOrigin(40, 30);
        // Changes the port's own region as well as the active clip, since the saver keeps the two
        // separately and each is checked on its own.
        SetRectRgn(port->clipRegion, 1, 1, 2, 2);
        HRGN small = CreateRectRgn(0, 0, 5, 5);
        ClipSet(small);
        DeleteObject(small);
    }
    EXPECT_EQ(PortCurrent(), before);
    EXPECT_EQ(port->portRect.left, 0);
    EXPECT_EQ(port->portRect.top, 0);
    SysRect own{};
    GetRgnBox(port->clipRegion, &own);
    EXPECT_EQ(own.right, 50);
    EXPECT_EQ(own.bottom, 60);
    DrawingPort* saved = PortCurrent();
    // The saver has already switched back to the earlier port, so this one is made current again
    // to read its clip, and the earlier port is then restored.
    PortSetCurrent(port);
    HRGN clipAfter = CreateRectRgn(0, 0, 0, 0);
    ClipGet(clipAfter);
    EXPECT_TRUE(EqualRgn(clipBefore, clipAfter));
    PortSetCurrent(saved);
    DeleteObject(clipBefore);
    DeleteObject(clipAfter);
    // Disposed of last, once it is no longer the current port.
    PortDispose(port);
}

TEST(UndoActionScopes, DiscardOnlyWhatTheScopeOpened) {
    resetUndo();
    {
        UndoActionScope scope(8);
        EXPECT_TRUE(scope.opened());
        // Discarding takes effect when the scope ends, so the pending record is checked only after
        // the closing brace.
        scope.discard = true;
    }
    EXPECT_EQ(pendingUndoRecord, nullptr);

    suspendUndo(1);
    {
        UndoActionScope scope(8);
        EXPECT_FALSE(scope.opened()) << "undo is suspended";
        // The scope opened nothing this time, so the discard request must find nothing to drop.
        scope.discard = true;
    }
    // Balances the suspension above; without it, later tests in the same process would run with
    // undo switched off.
    suspendUndo(0);
    resetUndo();
}

}  // namespace
