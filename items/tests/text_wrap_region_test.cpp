// The region a text box's text keeps out of: the items in front of it by their runaround,
// the wrap flags of the box's property record, the document's wrap-all bit, hook 716, and
// the cache that composition reads with the changes that make it stale. Regions are
// checked against a brute-force point sampler over the box.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "geometry/region_ref.h"
#include "items/group_item.h"
#include "items/item_accessors.h"
#include "items/item_change.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_runaround.h"
#include "items/item_teardown.h"
#include "items/stacking_order.h"
#include "items/tests/one_open_document.h"
#include "items/text_box_item.h"
#include "items/text_wrap_region.h"
#include "toolbox/object_refs.h"

namespace {

constexpr Fixed kOne = 0x10000;
constexpr Fixed pt(int v) { return v * kOne; }

struct Outsets {
    int left = 0, top = 0, right = 0, bottom = 0;
};

template <class Item>
Item* addItem(SpreadRecord& spread, int top, int left, int bottom, int right, uint8_t type, Outsets o = {}) {
    auto* it = new Item;
    it->shapeCode = 5;
    it->outline[0] = pt(top), it->outline[1] = pt(left), it->outline[2] = pt(bottom), it->outline[3] = pt(right);
    ContourSpec contour{};
    contour.type = type;
    setContourSpecRect(&contour, pt(o.left), pt(o.top), pt(o.right), pt(o.bottom));
    setItemRunaroundContour(*it, contour);
    spread.appendItem(it);
    return it;
}

struct Owned {
    RegionRef r;
    explicit Owned(RegionRef region) : r(region) {}
    ~Owned() { disposeRegionRef(&r); }
    bool has(double v, double h) const {
        const FixedPoint p{Fixed(v * kOne), Fixed(h * kOne)};
        return regionRefContainsPoint(&p, &r);
    }
};

// Every half-point sample of the rectangle (cell centres, away from edges) is in the
// region exactly when the oracle says so.
void expectMatches(const Owned& region, int top, int left, int bottom, int right,
                   const std::function<bool(double, double)>& oracle) {
    int wrong = 0;
    for (double v = top + 0.25; v < bottom; v += 0.5)
        for (double h = left + 0.25; h < right; h += 0.5)
            if (region.has(v, h) != oracle(v, h) && ++wrong <= 3)
                ADD_FAILURE() << "at " << v << ", " << h << ": region " << region.has(v, h);
    EXPECT_EQ(wrong, 0);
}

bool within(double v, double h, double top, double left, double bottom, double right) {
    return v > top && v < bottom && h > left && h < right;
}

class TextWrapRegion : public OneOpenDocument {
protected:
    void SetUp() override {
        OneOpenDocument::SetUp();
        initTextBoxPropertyTable();
        spread.documentId = record().documentId;
    }
    void TearDown() override {
        freeTextBoxPropertyTable();
        OneOpenDocument::TearDown();
    }
    TextBoxItem* box(int top, int left, int bottom, int right) {
        TextBoxItem* b = addItem<TextBoxItem>(spread, top, left, bottom, right, 1);
        b->documentId = record().documentId;
        return b;
    }
    // Gives the box a property record with the 16-bit word at the byte offset: the wrap
    // flags are the seventh word (offset 12).
    void setWrapFlags(TextBoxItem* b, uint16_t flags, size_t offset = 12) {
        TextBoxPropertyRecord r{};
        std::memcpy(reinterpret_cast<uint8_t*>(&r) + offset, &flags, sizeof flags);
        const int32_t index = appendTextBoxPropertyRecord(&r);
        ASSERT_GT(index, 0);
        b->textBoxPropertyIndex = int16_t(index);
    }
    SpreadRecord spread;
};

TEST_F(TextWrapRegion, TheRunaroundOfTheItemsInFrontCutToTheBox) {
    addItem<PlainItem>(spread, 10, 10, 40, 40, 1);  // behind: does not count
    TextBoxItem* b = box(0, 0, 100, 100);
    addItem<PlainItem>(spread, 20, 80, 50, 130, 1, {5, 5, 5, 5});  // over the right edge
    addItem<PlainItem>(spread, 60, 20, 90, 40, 0);                  // type 0: no wrap
    addItem<PlainItem>(spread, 200, 200, 220, 220, 1);             // elsewhere
    Owned wrap(textWrapRegion(b));
    ASSERT_EQ(wrap.r.kind, kRegionShape);
    expectMatches(wrap, 0, 0, 120, 140, [](double v, double h) {
        return within(v, h, 15, 75, 55, 135) && within(v, h, 0, 0, 100, 100);
    });

    // With the document's wrap-all bit (byte 2 of its merged change flags, a bit its
    // layout type does not give) the type-0 item wraps by its outline.
    record().ownTypeSettings.flags2[0] = 0x08;
    Owned notFromType(textWrapRegion(b));
    EXPECT_FALSE(notFromType.has(75, 30));
    record().typeSettings.flags2[0] = 0x08;
    Owned all(textWrapRegion(b));
    expectMatches(all, 0, 0, 120, 140, [](double v, double h) {
        return (within(v, h, 15, 75, 55, 135) || within(v, h, 60, 20, 90, 40)) && within(v, h, 0, 0, 100, 100);
    });
}

TEST_F(TextWrapRegion, AnItemAtTheFrontOrAHiddenBoxWrapsNothing) {
    TextBoxItem* front = box(0, 0, 100, 100);
    Owned none(textWrapRegion(front));
    EXPECT_EQ(none.r.kind, kRegionShape);
    EXPECT_TRUE(regionRefIsEmpty(&none.r));
    addItem<PlainItem>(spread, 10, 10, 50, 50, 1);
    setStateBit7(*front, 1);  // bit 7 without bit 8: out of runaround
    Owned hidden(textWrapRegion(front));
    EXPECT_TRUE(regionRefIsEmpty(&hidden.r));
    Owned of(textWrapRegion(nullptr));
    EXPECT_EQ(of.r.kind, kRegionShape);
}

TEST_F(TextWrapRegion, AGroupInFrontWrapsByItsMembersAndAnAnchoredItemNot) {
    TextBoxItem* b = box(0, 0, 100, 100);
    auto* group = new GroupItem;
    PlainItem a, c;
    for (auto [item, top] : {std::pair{&a, 10}, {&c, 60}}) {
        item->shapeCode = 5;
        item->outline[0] = pt(top), item->outline[1] = pt(10), item->outline[2] = pt(top + 20);
        item->outline[3] = pt(30);
        ContourSpec contour{};
        contour.type = 1;
        setItemRunaroundContour(*item, contour);
        item->parent = group;
    }
    group->members = {&a, &c};
    spread.appendItem(group);
    PlainItem* anchored = addItem<PlainItem>(spread, 40, 60, 50, 90, 1);
    anchored->anchorNumber = 1;
    Owned wrap(textWrapRegion(b));
    expectMatches(wrap, 0, 0, 100, 100, [](double v, double h) {
        return within(v, h, 10, 10, 30, 30) || within(v, h, 60, 10, 80, 30);
    });
    group->members.clear();
}

// A plain rectangle with runaround type 1, not on a spread.
void setRect(ItemObject* item, int top, int left, int bottom, int right) {
    item->shapeCode = 5;
    item->outline[0] = pt(top), item->outline[1] = pt(left), item->outline[2] = pt(bottom), item->outline[3] = pt(right);
    ContourSpec contour{};
    contour.type = 1;
    setItemRunaroundContour(*item, contour);
}

TEST_F(TextWrapRegion, TheMembersInFrontOfABoxInItsOwnGroup) {
    // Members run from the back to the front: behind the box, the box, in front of it.
    auto* group = new GroupItem;
    auto* behind = new PlainItem;
    auto* b = new TextBoxItem;
    auto* front = new PlainItem;
    setRect(behind, 10, 10, 30, 30);
    setRect(b, 0, 0, 100, 100);
    setRect(front, 60, 60, 80, 80);
    b->documentId = record().documentId;
    for (ItemObject* member : {static_cast<ItemObject*>(behind), static_cast<ItemObject*>(b),
                               static_cast<ItemObject*>(front)}) {
        member->parent = group;
        group->members.push_back(member);
    }
    spread.appendItem(group);
    const auto onlyFront = [](double v, double h) { return within(v, h, 60, 60, 80, 80); };
    const auto nothing = [](double, double) { return false; };
    struct Case {
        bool anchored;
        int16_t revision;
        bool wraps;
    };
    for (const Case c : {Case{false, 12, true}, Case{false, 13, true}, Case{true, 12, false}, Case{true, 13, true}}) {
        group->anchorNumber = c.anchored ? 1 : 0;
        record().settings.formatRevision = c.revision;
        Owned wrap(textWrapRegion(b));
        SCOPED_TRACE(testing::Message() << "anchored " << c.anchored << " revision " << c.revision);
        expectMatches(wrap, 0, 0, 100, 100, c.wraps ? std::function<bool(double, double)>(onlyFront) : nothing);
    }
}

TEST_F(TextWrapRegion, OverlapOnceCountsTheMemberNearestTheBox) {
    TextBoxItem* b = box(0, 0, 100, 100);
    setWrapFlags(b, 0x2);
    // A group in front: its back member is nearer to the box than its front one.
    auto* group = new GroupItem;
    auto* back = new PlainItem;
    auto* front = new PlainItem;
    setRect(back, 10, 10, 40, 40);
    setRect(front, 30, 30, 60, 60);
    for (PlainItem* member : {back, front}) {
        member->parent = group;
        group->members.push_back(member);
    }
    spread.appendItem(group);
    Owned wrap(textWrapRegion(b));
    expectMatches(wrap, 0, 0, 100, 100, [](double v, double h) { return within(v, h, 10, 10, 40, 40); });
}

TEST(TextWrapOutline, ARunaroundPathFlaggedApartIsNotTheOutline) {
    struct Case {
        uint8_t type;
        uint16_t flags;
        bool outline;
    };
    for (const Case c : {Case{1, 0x4, true}, Case{2, 0x4, false}, Case{2, 0, true}, Case{0, 0x4, true}}) {
        PlainItem item;
        ContourSpec contour{};
        contour.type = c.type;
        contour.flags = c.flags;
        setItemRunaroundContour(item, contour);
        EXPECT_EQ(hasRunaroundOutline(&item), c.outline) << int(c.type) << " " << c.flags;
    }
    EXPECT_TRUE(hasRunaroundOutline(nullptr));
}

TEST_F(TextWrapRegion, WrapFlagsOfTheBoxRecord) {
    // Flag 0x4: negative outsets count as 0, on a copy: the neighbour's record is kept.
    TextBoxItem* b = box(0, 0, 100, 100);
    PlainItem* p = addItem<PlainItem>(spread, 20, 20, 60, 60, 1, {-10, -10, -10, -10});
    {
        Owned inset(textWrapRegion(b));
        expectMatches(inset, 0, 0, 100, 100, [](double v, double h) { return within(v, h, 30, 30, 50, 50); });
    }
    setWrapFlags(b, 0x4);
    {
        Owned clamped(textWrapRegion(b));
        expectMatches(clamped, 0, 0, 100, 100, [](double v, double h) { return within(v, h, 20, 20, 60, 60); });
        EXPECT_EQ(itemRunaroundContour(*p).values[0], pt(-10)) << "the neighbour's record is not changed";
    }

    // Flag 0x8: a neighbour of another outline wraps as its bounds.
    PlainItem* line = addItem<PlainItem>(spread, 70, 10, 90, 50, 1);
    line->shapeCode = 1;  // a diagonal line 2 pt wide, from (70, 10) to (90, 50)
    line->geometry.words[0] = pt(2);
    setWrapFlags(b, 0x8);
    Owned rects(textWrapRegion(b));
    EXPECT_TRUE(rects.has(88, 12)) << "the line is wrapped as its bounds";
    setWrapFlags(b, 0);
    Owned band(textWrapRegion(b));
    EXPECT_FALSE(band.has(88, 12));
    EXPECT_TRUE(band.has(80, 30));
}

TEST_F(TextWrapRegion, TheWrapFlagsAreTheSeventhWordOfTheRecord) {
    TextBoxItem* b = box(0, 0, 100, 100);
    PlainItem plain;
    struct Case {
        uint16_t word;
        size_t offset;
        bool once, flag4, flag8;
    };
    // The word at offset 14 holds the vertical alignment's disabled modes, not wrap flags.
    for (const Case c : {Case{0x2, 12, true, false, false}, Case{0x4, 12, false, true, false},
                         Case{0x8, 12, false, false, true}, Case{0xE, 14, false, false, false},
                         Case{0xFFF1, 12, false, false, false}}) {
        setWrapFlags(b, c.word, c.offset);
        EXPECT_EQ(isOverlapOnceTextBox(b), c.once) << std::hex << c.word << " at " << std::dec << c.offset;
        EXPECT_EQ(textBoxHasPropertyFlag4(b), c.flag4) << std::hex << c.word << " at " << std::dec << c.offset;
        EXPECT_EQ(textBoxHasPropertyFlag8(b), c.flag8) << std::hex << c.word << " at " << std::dec << c.offset;
    }
    EXPECT_FALSE(isOverlapOnceTextBox(&plain));
    EXPECT_FALSE(isOverlapOnceTextBox(nullptr));
    freeTextBoxPropertyTable();
    EXPECT_FALSE(textBoxHasPropertyFlag8(b)) << "no table";
    initTextBoxPropertyTable();
}

TEST_F(TextWrapRegion, OverlapOnceAndColumns) {
    // Three columns of 20 pt with 10 pt gutters in a 80 pt box.
    TextBoxItem* b = box(0, 0, 100, 80);
    b->columnCount = 3;
    b->gutterWidth = pt(10);
    setWrapFlags(b, 0x2);
    addItem<PlainItem>(spread, 10, 2, 20, 18, 1);    // inside column 1
    addItem<PlainItem>(spread, 30, 25, 40, 45, 1);   // reaches past its column: not counted
    addItem<PlainItem>(spread, 50, 60, 60, 75, 1);   // inside column 3
    addItem<PlainItem>(spread, 55, 62, 65, 70, 1);   // overlaps the one before: not counted
    addItem<PlainItem>(spread, 90, 70, 110, 90, 1);  // outside the box: not counted
    Owned wrap(textWrapRegion(b));
    expectMatches(wrap, 0, 0, 100, 80, [](double v, double h) {
        return within(v, h, 10, 2, 20, 18) || within(v, h, 50, 60, 60, 75);
    });
}

TEST_F(TextWrapRegion, ModulesMayReplaceTheRegion) {
    TextBoxItem* b = box(0, 0, 100, 100);
    static ItemObject* seen;
    seen = nullptr;
    auto handler = [](void* block) -> int32_t {
        auto* hook = static_cast<TextWrapHookBlock*>(block);
        seen = ObjectFromRefAs<ItemObject>(hook->item);
        auto* region = reinterpret_cast<RegionRef*>(uintptr_t(hook->region));
        disposeRegionRef(region);
        const FixedRect r{pt(0), pt(0), pt(10), pt(10)};
        *region = newRectRegionRef(&r, kRegionFlagShape);
        return 0;
    };
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookTextWrapRegion, handler, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    Owned wrap(textWrapRegion(b));
    EXPECT_EQ(seen, b);
    EXPECT_TRUE(wrap.has(5, 5));
    RegionRef out{};
    EXPECT_EQ(apiTextWrapRegion(b, &out), 0);
    EXPECT_TRUE(Owned(out).has(5, 5));
    EXPECT_EQ(apiTextWrapRegion(nullptr, &out), kApiNoObject);
    EXPECT_EQ(apiTextWrapRegion(b, nullptr), kApiOutOfRange);
    unregisterHookHandler(kHookTextWrapRegion, handle);
}

TEST_F(TextWrapRegion, ATurnedBoxKeepsEverythingOutsideItsInterior) {
    TextBoxItem* b = box(0, 0, 100, 100);
    b->textAngle = pt(30);
    Owned wrap(textBoxRunaroundRegion(b));
    // In the box's own coordinates: the interior is free, every side far out is not.
    EXPECT_FALSE(wrap.has(50, 50));
    EXPECT_FALSE(wrap.has(1, 1));
    for (auto [v, h] : {std::pair{-20.0, 50.0}, {50.0, -20.0}, {120.0, 50.0}, {50.0, 120.0}, {-140.0, -140.0}})
        EXPECT_TRUE(wrap.has(v, h)) << v << ", " << h;
    // Turned through its setter, with nobody listening: the cached region follows.
    TextBoxItem* other = box(200, 0, 300, 100);
    Owned plain(textBoxRunaroundRegion(other));
    EXPECT_TRUE(regionRefIsEmpty(&plain.r));
    const Fixed angle = pt(30);
    ASSERT_EQ(other->setTextBoxField23(&angle, nullptr), 0);
    Owned turned(textBoxRunaroundRegion(other));
    EXPECT_TRUE(turned.has(180, 50)) << "above the turned box";
    EXPECT_FALSE(turned.has(250, 50));

    // The angle exempted by the record (flag 8 of its fourth word): nothing around it.
    TextBoxPropertyRecord r{};
    r.words[3] = kTextBoxWord3Bit3;
    b->textBoxPropertyIndex = int16_t(appendTextBoxPropertyRecord(&r));
    invalidateTextWrapCache(b);
    Owned exempt(textBoxRunaroundRegion(b));
    EXPECT_TRUE(regionRefIsEmpty(&exempt.r));
}

TEST_F(TextWrapRegion, TheCacheIsKeptUntilAnItemInFrontChanges) {
    TextBoxItem* b = box(0, 0, 100, 100);
    PlainItem* p = addItem<PlainItem>(spread, 10, 10, 30, 30, 1);
    Owned first(textBoxRunaroundRegion(b));
    EXPECT_TRUE(first.has(20, 20));
    EXPECT_EQ(b->runaroundCache.state, kRunaroundCacheValid | kRunaroundCacheKept);

    // Moved without telling anyone: the cache still answers the old place.
    p->outline[0] = pt(60), p->outline[2] = pt(80);
    discardRunaroundCache(*p);
    Owned stale(textBoxRunaroundRegion(b));
    EXPECT_TRUE(stale.has(20, 20));

    // A committed change of the item in front makes the box's cache stale.
    ItemChangeGroup group(p);
    const int16_t colour = 2;
    ASSERT_EQ(p->setItemField3(&colour, &group), 0);
    group.commit();
    EXPECT_FALSE(b->runaroundCache.state & kRunaroundCacheValid);
    Owned fresh(textBoxRunaroundRegion(b));
    EXPECT_FALSE(fresh.has(20, 20));
    EXPECT_TRUE(fresh.has(70, 20));

    // A field stored at once, with no group and nobody listening, makes it stale too.
    const FixedPoint back{pt(10), pt(10)};
    ASSERT_EQ(p->setItemField5(&back, nullptr), 0);
    EXPECT_FALSE(b->runaroundCache.state & kRunaroundCacheValid);
    Owned moved(textBoxRunaroundRegion(b));
    EXPECT_TRUE(moved.has(20, 20));
    EXPECT_FALSE(moved.has(70, 20));

    // Sent behind the box: its text is free again.
    ASSERT_EQ(moveItemTowardHead(p, true, nullptr, nullptr), 0);
    EXPECT_FALSE(b->runaroundCache.state & kRunaroundCacheValid);
    Owned behind(textBoxRunaroundRegion(b));
    EXPECT_TRUE(regionRefIsEmpty(&behind.r));
    EXPECT_EQ(b->runaroundCache.state, kRunaroundCacheValid) << "an empty region is not kept";

    // An item put in front, or taken off the spread, makes it stale too.
    PlainItem* added = addItem<PlainItem>(spread, 40, 40, 50, 50, 1);
    EXPECT_FALSE(b->runaroundCache.state & kRunaroundCacheValid);
    Owned withAdded(textBoxRunaroundRegion(b));
    EXPECT_TRUE(withAdded.has(45, 45));
    detachItem(added);
    delete added;
    EXPECT_FALSE(b->runaroundCache.state & kRunaroundCacheValid);
    Owned without(textBoxRunaroundRegion(b));
    EXPECT_FALSE(without.has(45, 45));

    // A copy of the box starts without a cache.
    TextBoxItem copy(*b);
    EXPECT_EQ(copy.runaroundCache.state, 0);
    EXPECT_EQ(copy.runaroundCache.region, nullptr);
}

}  // namespace
