// Ruler guide lists: inserting into each kind's run, duplicates, the nearest guide under
// the mouse, clearing a kind, copies, and the hooks that tell modules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "document/document_listener.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/ruler_guides.h"
#include "document/tests/guide_hook_log.h"
#include "document/rulers.h"
#include "document/tests/scoped_test_document.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr Fixed pt(double v) { return static_cast<Fixed>(v * 65536); }

GuideRecord guide(Fixed position, uint16_t flags = kGuideNew) {
    GuideRecord r;
    r.position = position;
    r.flags = flags;
    return r;
}

// A spread of two pages without guide lists yet, in a document of its own.
class RulerGuides : public ::testing::Test {
protected:
    void SetUp() override {
        spread.pageTable = HandleNewClear(sizeof(PageTableHead) + 2 * sizeof(PageEntry));
        HandleAs<PageTableHead>(spread.pageTable)->pageCount = 2;
    }
    // The positions of a kind of the list, in order.
    std::vector<Fixed> positions(Handle list, int16_t kind) {
        std::vector<Fixed> out;
        GuideCounts c;
        if (!guideListCounts(list, &c)) return out;
        for (int32_t i = 0; i < guideRunCount(c, kind); ++i)
            out.push_back(guideRecordAt(list, guideRunStart(c, kind) + i).position);
        return out;
    }
    int32_t insert(int16_t kind, Fixed at, int32_t location = 0, uint16_t flags = kGuideNew) {
        int32_t index = -2;
        EXPECT_EQ(insertGuide(doc.record(), kind, spread, location, guide(at, flags), &index), 0);
        return index;
    }
    ScopedTestDocument doc;
    SpreadRecord spread;
};

TEST_F(RulerGuides, GuidesGoToTheEndOfTheirKindsRunAndDuplicatesOnlyPassOnTheirFlags) {
    EXPECT_EQ(insert(kGuideHorizontal, pt(50)), 0);
    EXPECT_EQ(insert(kGuideVertical, pt(10)), 0);
    EXPECT_EQ(insert(kGuideVertical, pt(30)), 1);
    EXPECT_EQ(insert(kGuideOther, pt(5)), 0);
    EXPECT_EQ(insert(kGuideHorizontal, pt(20)), 1);
    // Within 16/65536 point of a guide of its kind: nothing more, but the first of the
    // kind takes the flags.
    EXPECT_EQ(insert(kGuideVertical, pt(30) + kSameGuideDistance, 0, kGuideKept), -1);
    EXPECT_EQ(insert(kGuideVertical, pt(30) + kSameGuideDistance + 1), 2);
    Handle list = guideListOf(spread, 0, false);
    ASSERT_TRUE(list);
    GuideCounts c;
    ASSERT_TRUE(guideListCounts(list, &c));
    EXPECT_EQ(c.vertical, 3);
    EXPECT_EQ(c.horizontal, 2);
    EXPECT_EQ(c.other, 1);
    EXPECT_EQ(HandleSize(list), 8 + 40 * 6);
    EXPECT_EQ(positions(list, kGuideVertical), (std::vector<Fixed>{pt(10), pt(30), pt(30) + 17}));
    EXPECT_EQ(positions(list, kGuideHorizontal), (std::vector<Fixed>{pt(50), pt(20)}));
    EXPECT_EQ(guideRecordAt(list, 0).flags, kGuideKept);
    // The second page and the pasteboard keep lists of their own.
    EXPECT_EQ(insert(kGuideVertical, pt(10), 1), 0);
    EXPECT_EQ(insert(kGuideVertical, pt(10), kPasteboardLocation), 0);
    EXPECT_EQ(insert(kGuideVertical, pt(10), kPasteboardLocation << 16), -1) << "either half names the pasteboard";
    EXPECT_EQ(positions(spread.clipRecords, kGuideVertical), (std::vector<Fixed>{pt(10)}));
    EXPECT_EQ(guideListOf(spread, 2, true), Handle()) << "no third page";
}

// A box being typed in keeps drawings of what lies around it: a guide put in or cleared
// drops them, unless composition holds them for the moment.
TEST_F(RulerGuides, ChangedGuidesDropTheDrawingsKeptOfBoxesBeingTypedIn) {
    DeferredCompositionSet& set = deferredCompositionSet();
    ItemObject box(kItemTextBox, doc.record().documentId);
    auto keep = [&] { set.editRecords[&box] = std::make_unique<EditRedrawRecord>(); };
    struct Case {
        const char* name;
        uint8_t suspended;
        bool dropped;
    } cases[] = {{"typing", 0, true}, {"composition holds them", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t before = setEditCacheSuspended(set, c.suspended);
        keep();
        insert(kGuideVertical, pt(10 + 10 * c.suspended));
        EXPECT_EQ(set.editRecords.empty(), c.dropped) << "a guide put in";
        keep();
        EXPECT_EQ(clearGuidesOfKind(doc.record(), spread, 0, kGuideVertical), 1);
        EXPECT_EQ(set.editRecords.empty(), c.dropped) << "a kind cleared";
        setEditCacheSuspended(set, before);
        clearEditCache(set);
    }
}

TEST_F(RulerGuides, ALockedDocumentRefusesAGuide) {
    doc.record().lockRegistry.setLocked(true);
    int32_t index = 0;
    EXPECT_EQ(insertGuide(doc.record(), kGuideVertical, spread, 0, guide(pt(1)), &index), kApiLocked);
    EXPECT_EQ(index, -1);
    doc.record().lockRegistry.setLocked(false);
}

// Guides at 10, 11 and 12 pixels (scale 1); ties go to the later guide that is not fixed.
TEST_F(RulerGuides, TheNearestGuideUnderTheMouse) {
    insert(kGuideVertical, pt(10));
    insert(kGuideVertical, pt(12), 0, kGuideFixed);
    insert(kGuideVertical, pt(11), 0, kGuideHidden);
    insert(kGuideVertical, pt(14));
    Handle list = guideListOf(spread, 0, false);
    const struct {
        int32_t pixel;
        int32_t index, distance;
    } cases[] = {
        {10, 0, 0}, {11, 0, 1} /* the hidden guide at 11 is not picked; 12 is fixed */, {12, 1, 0},
        {13, 3, 1} /* 12 fixed and 14 at one pixel each: the one not fixed */, {17, -1, 2}, {3, -1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixel);
        const GuidePick p = nearestGuide(list, kGuideVertical, c.pixel, kFixedOne, true);
        EXPECT_EQ(p.index, c.index);
        EXPECT_EQ(p.distance, c.distance);
    }
    EXPECT_EQ(nearestGuide(list, kGuideVertical, 20, pt(2), true).index, 0) << "at 200 % the guide at 10 is at 20";
    EXPECT_EQ(nearestGuide(list, kGuideHorizontal, 10, kFixedOne, true).index, -1);
}

// Without display toggle 0 a guide's pixel is (position - 1) x scale + 1, whole pixels
// down: at 200 % a guide at 10.5 points lies on pixel 21 with the toggle, 20 without.
// A guide at the far negative end is measured without wrapping round.
TEST_F(RulerGuides, TheGuidesPixelFollowsDisplayToggleZero) {
    insert(kGuideHorizontal, INT32_MIN);
    insert(kGuideHorizontal, pt(10.5));
    Handle list = guideListOf(spread, 0, false);
    for (const bool toggle : {true, false}) {
        SCOPED_TRACE(toggle);
        const int32_t on = toggle ? 21 : 20;
        EXPECT_EQ(nearestGuide(list, kGuideHorizontal, on, pt(2), toggle).index, 1);
        EXPECT_EQ(nearestGuide(list, kGuideHorizontal, on, pt(2), toggle).distance, 0);
        EXPECT_EQ(nearestGuide(list, kGuideHorizontal, toggle ? 18 : 23, pt(2), toggle).index, -1);
        EXPECT_EQ(nearestGuide(list, kGuideHorizontal, -32768, pt(2), toggle).index, 0)
            << "the guide far left measures far left";
    }
}

TEST_F(RulerGuides, ClearingAKindKeepsTheKeptGuidesAndTheOtherKindAndModulesHearBoth) {
    startHookBus();
    auto log = std::make_unique<GuideHookLog>();
    insert(kGuideVertical, pt(10));
    insert(kGuideVertical, pt(20), 0, kGuideKept);
    insert(kGuideHorizontal, pt(5));
    insert(kGuideVertical, pt(30));
    EXPECT_EQ(log->values, (std::vector<int32_t>{0, 1, 0, 2}));
    EXPECT_EQ(log->lists.back(), (std::vector<Fixed>{pt(10), pt(20), pt(30), pt(5)})) << "a copy of the list";
    EXPECT_EQ(clearGuidesOfKind(doc.record(), spread, 0, kGuideVertical), 2);
    Handle list = guideListOf(spread, 0, false);
    EXPECT_EQ(positions(list, kGuideVertical), (std::vector<Fixed>{pt(20)}));
    EXPECT_EQ(positions(list, kGuideHorizontal), (std::vector<Fixed>{pt(5)}));
    EXPECT_EQ(HandleSize(list), 8 + 40 * 2);
    EXPECT_EQ(log->values.back(), kGuideVertical);
    EXPECT_EQ(log->lists.back(), (std::vector<Fixed>{pt(20), pt(5)}));
    const size_t heard = log->values.size();
    EXPECT_EQ(clearGuidesOfKind(doc.record(), spread, 0, kGuideVertical), 0) << "only kept guides are left";
    EXPECT_EQ(log->values.size(), heard) << "nothing removed, nothing told";
    log.reset();
    stopHookBus();
}

TEST_F(RulerGuides, ACopyOwnsItsExtraDataAndListsOfAnotherSizeAreRefused) {
    GuideRecord r = guide(pt(3));
    Handle extra = HandleNewClear(6);
    r.extraData = extra.ref();
    int32_t index = -1;
    ASSERT_EQ(insertGuide(doc.record(), kGuideVertical, spread, 0, r, &index), 0);
    HandleDispose(extra);  // the list keeps a copy of its own
    Handle copy = guideListOf(spread, 0, false);
    ASSERT_EQ(duplicateGuideList(&copy), noErr);
    EXPECT_NE(copy, guideListOf(spread, 0, false));
    const uint32_t own = guideRecordAt(guideListOf(spread, 0, false), 0).extraData;
    const uint32_t copied = guideRecordAt(copy, 0).extraData;
    EXPECT_NE(own, 0u);
    EXPECT_NE(copied, 0u);
    EXPECT_NE(own, copied);
    EXPECT_EQ(HandleSize(Handle::fromRef(copied)), 6);
    disposeGuideList(&copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(duplicateGuideList(nullptr), -109);

    // A list one record longer than its counts say is damage: it has no counts.
    Handle longer = HandleNewClear(8 + 40 * 2);
    HandleAs<uint16_t>(longer)[0] = 1;
    EXPECT_FALSE(guideListCounts(longer, nullptr));
    EXPECT_EQ(elementTableCount(longer), -1);
    HandleAs<uint16_t>(longer)[1] = 1;
    EXPECT_TRUE(guideListCounts(longer, nullptr));
    HandleDispose(longer);
    EXPECT_TRUE(removeGuide(guideListOf(spread, 0, false), kGuideVertical, 0));
    EXPECT_FALSE(removeGuide(guideListOf(spread, 0, false), kGuideVertical, 0));

    // A guide object with a shape: the list keeps a shape of its own.
    GuideRecord shaped = guide(0);
    shaped.geometryKind = 3;
    Handle shape = HandleNewClear(12);
    (*shape)[0] = 0x5A;
    shaped.geometry[0] = shape.ref();
    ASSERT_EQ(insertGuide(doc.record(), kGuideOther, spread, 0, shaped, &index), 0);
    const uint32_t kept = guideRecordAt(guideListOf(spread, 0, false), 0).geometry[0];
    EXPECT_NE(kept, shape.ref());
    ASSERT_NE(kept, 0u);
    EXPECT_EQ(HandleSize(Handle::fromRef(kept)), 12);
    EXPECT_EQ((*Handle::fromRef(kept))[0], 0x5A);
    HandleDispose(shape);  // the caller's own goes; the list's stays until it is removed
    EXPECT_TRUE(removeGuide(guideListOf(spread, 0, false), kGuideOther, 0));
}

}  // namespace

namespace {

// Positions made relative to the first page's corner and wrapped into one page width by
// the remainder; a width of 0 leaves h as it is (repeated subtraction never ended there).
TEST(WrapPointToPage, ThePositionComesIntoOnePageWidth) {
    ScopedTestDocument doc;
    doc.record().settings.spreadMargin = pt(36);
    doc.record().rulerOrigins.firstPageV = pt(20);
    const struct {
        Fixed width, h, v;
        Fixed wantH, wantV;
    } cases[] = {
        {pt(600), pt(136), pt(30), pt(100), pt(10)},
        {pt(600), pt(636), 0, 0, pt(-20)} /* a page width exactly */,
        {pt(600), pt(1936), pt(20), pt(100), 0},
        {pt(600), pt(30), 0, pt(-6), pt(-20)} /* left of the first page */,
        {0, pt(5000), 0, pt(4964), pt(-20)},
        {-pt(1), pt(5000), 0, pt(4964), pt(-20)},
        {pt(600), INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN} /* saturated, not wrapped round */,
        {1, INT32_MAX, 0, 0, pt(-20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.h);
        doc.record().settings.pageWidth = c.width;
        Fixed h = c.h, v = c.v;
        EXPECT_EQ(apiWrapPointToPage(doc.id(), &h, &v), 0);
        EXPECT_EQ(h, c.wantH);
        EXPECT_EQ(v, c.wantV);
    }
    Fixed h = 0, v = 0;
    EXPECT_EQ(apiWrapPointToPage(-1, &h, &v), kApiNoObject);
    EXPECT_EQ(apiWrapPointToPage(doc.id(), nullptr, &v), kApiOutOfRange);
    EXPECT_EQ(apiWrapPointToPage(doc.id(), &h, nullptr), kApiMissingArgument1);
    EXPECT_EQ(lastErrorCode(), kApiMissingArgument1);
}

// The ruler origin: relative origins wrapped into one page and held at 0 or more, the
// absolute form stored as given with (0, 0) the page origin; the listeners hear each axis
// that changed; a busy document refuses.
struct OriginProbe : DocumentListener {
    std::vector<int32_t> axes;
    void rulerOriginChanged(int32_t axis) override { axes.push_back(axis); }
};

TEST(SetRulerOrigin, TheOriginIsWrappedHeldAtZeroAndTold) {
    ScopedTestDocument doc;
    DocumentRecord& r = doc.record();
    r.settings.spreadMargin = pt(36);
    r.settings.pageWidth = pt(600);
    r.rulerOrigins.firstPageV = pt(20);
    OriginProbe probe;
    addDocumentListener(r, &probe);
    struct Case {
        bool absolute;
        Fixed h, v;
        Fixed wantH, wantV;           // the pair stored
        std::vector<int32_t> told;
        const char* why;
    };
    const Case cases[] = {
        {false, pt(136), pt(30), pt(100), pt(10), {0, 1}, "relative to the first page"},
        {false, pt(736), pt(30), pt(100), pt(10), {}, "the second page: wrapped, the same again"},
        {false, pt(30), pt(10), 0, 0, {0, 1}, "left of and above the page: held at 0"},
        {false, pt(636), pt(50), 0, pt(30), {0}, "a page width exactly: only v changed"},
        {true, pt(400), pt(8), pt(400), pt(8), {0, 1}, "absolute: as given"},
        {true, -pt(5), pt(8), 0, pt(8), {1}, "absolute, negative h held at 0"},
        {true, 0, 0, pt(36), pt(20), {0}, "absolute (0, 0): the page origin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        r.rulerOrigins.flags = c.absolute ? kRulersMeasureSpreads : 0;
        probe.axes.clear();
        FixedPoint p{c.v, c.h};
        ASSERT_EQ(setRulerOrigin(r, &p), 0);
        const RulerOrigins& o = r.rulerOrigins;
        EXPECT_EQ(c.absolute ? o.spreadOriginH : o.zeroH, c.wantH);
        EXPECT_EQ(c.absolute ? o.spreadOriginV : o.zeroV, c.wantV);
        EXPECT_EQ(probe.axes, c.told);
    }
    EXPECT_EQ(r.rulerOrigins.zeroH, 0) << "the relative pair kept while the absolute one changed";
    EXPECT_EQ(r.rulerOrigins.zeroV, pt(30));
    r.lockRegistry.setLocked(true);
    FixedPoint p{pt(1), pt(1)};
    probe.axes.clear();
    EXPECT_EQ(setRulerOrigin(r, &p), 13);
    EXPECT_EQ(r.rulerOrigins.spreadOriginH, pt(36));
    EXPECT_TRUE(probe.axes.empty());
    r.lockRegistry.setLocked(false);
    removeDocumentListener(r, &probe);
}

}  // namespace
