// Marker kinds registered by modules, the marker lists of a range (which pairs each flag
// keeps, with the hook that may replace the list), the search of a list, and the hook that
// moves a deletion's ends.
#include "text/editing/text_markers.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "modules/hook_bus.h"
#include "text/tests/story_test_support.h"

namespace {

// Classes of three marker kinds and a point marker: A, B and C pair up, P stands alone.
constexpr uint32_t kA = 0x0A, kB = 0x0B, kC = 0x0C, kP = 0x0D;
// The kind alone names a pair, while the kind with a marker bit is the class a character carries.
// The tests pass both forms, because some calls compare the whole class and others only the kind.
constexpr uint32_t open(uint32_t kind) { return kind | kClassOpeningMarker; }
constexpr uint32_t close(uint32_t kind) { return kind | kClassClosingMarker; }

// Each test gets one story of fourteen characters in which A and B overlap, C lies inside B and P
// stands alone, so a range can enclose, cross or contain pairs just by moving its ends.
class MarkerTest : public StoryFixture {
protected:
    void SetUp() override {
        StoryFixture::SetUp();
        startHookBus();
        // markerKinds() is shared state that outlives a test, so it is emptied here and again in
        // TearDown. A kind left registered would make its next registration return false.
        markerKinds() = {};
        story = makeStory();
        // 0 x, 1 <A, 2 a, 3 <B, 4 b, 5 >A, 6 c, 7 <C, 8 d, 9 >C, 10 e, 11 >B, 12 *P, 13 f
        add(u"x");
        mark(open(kA));
        add(u"a");
        mark(open(kB));
        add(u"b");
        mark(close(kA));
        add(u"c");
        mark(open(kC));
        add(u"d");
        mark(close(kC));
        add(u"e");
        mark(close(kB));
        // P carries the object bit instead of an opening or closing bit, so it has no partner and
        // its entry starts and ends at 12.
        mark(kP | kClassObject);
        add(u"f");
        // The positions in the tests count on this length. A failure here is fatal in SetUp, so
        // the test body does not run on a wrong story.
        ASSERT_EQ(story->characterCount(), 14);
    }
    // Takes things down in the reverse order of SetUp: the story goes while the hook bus still
    // runs, and the base fixture goes last.
    void TearDown() override {
        destroyStory(story);
        stopHookBus();
        markerKinds() = {};
        StoryFixture::TearDown();
    }
    void add(std::u16string_view text, uint32_t runClass = 0) {
        // The class reaches the text through slot 3 of the typing attributes, which the insertion
        // takes up. It is set back to 0 afterwards so that an insertion made without this helper
        // does not become a marker.
        story->typingAttributes().values16[3] = int32_t(runClass);
        insert(story, story->characterCount(), text);
        story->typingAttributes().values16[3] = 0;
    }
    // A marker is a single character U+0004, so every call takes up exactly one position.
    void mark(uint32_t runClass) { add(u"\u0004", runClass); }

    // Copies the entries out, so the result stays usable after the list is disposed of. The count
    // comes from the handle's size in bytes, and a null handle gives an empty vector.
    static std::vector<MarkerEntry> entries(Handle list) {
        std::vector<MarkerEntry> out;
        if (!list) return out;
        const MarkerEntry* e = HandleAs<MarkerEntry>(list);
        out.assign(e, e + HandleSize(list) / int32_t(sizeof(MarkerEntry)));
        return out;
    }
    // Plain triples of class, start and end can be compared and printed by the test macros. The
    // class is cast to a signed number, so the expected values need the same cast.
    static std::vector<std::vector<int32_t>> described(Handle list) {
        std::vector<std::vector<int32_t>> out;
        for (const MarkerEntry& e : entries(list)) out.push_back({int32_t(e.markerClass), e.start, e.end});
        return out;
    }

    Story* story = nullptr;
};

// The result tells whether the registry changed. Registering either half of A or B stores both
// halves, so asking for the second half returns false, and removing one half removes both.
TEST_F(MarkerTest, RegisteringAKindBringsItsPartnerAndRefusesKindZero) {
    EXPECT_FALSE(registerTrackedMarkerKind(kClassOpeningMarker)) << "no kind without the marker bits";
    EXPECT_FALSE(registerBalancedMarkerKind(kClassObject | kClassPayload));
    EXPECT_TRUE(registerTrackedMarkerKind(open(kA)));
    EXPECT_EQ(markerKinds().tracked.count(close(kA)), 1u) << "the closing kind comes along";
    EXPECT_FALSE(registerTrackedMarkerKind(close(kA))) << "nothing left to do";
    EXPECT_TRUE(registerTrackedMarkerKind(close(kB)));
    EXPECT_EQ(markerKinds().tracked.count(open(kB)), 1u) << "and the opening kind of a closing one";
    EXPECT_TRUE(unregisterTrackedMarkerKind(close(kA)));
    EXPECT_EQ(markerKinds().tracked.count(open(kA)), 0u) << "unregistering removes both";
    EXPECT_FALSE(unregisterTrackedMarkerKind(open(kA)));

    // Balanced kinds are stored bare, unlike tracked ones, which are stored as full classes. One
    // entry therefore stands for both halves, and the closing class finds it already there.
    EXPECT_TRUE(registerBalancedMarkerKind(open(kC)));
    EXPECT_EQ(markerKinds().balanced.count(kC), 1u) << "kept without its marker bits";
    EXPECT_FALSE(registerBalancedMarkerKind(close(kC)));
    EXPECT_TRUE(unregisterBalancedMarkerKind(kC));
    EXPECT_FALSE(unregisterBalancedMarkerKind(kC));
}

// The end of a range is exclusive. For 4 to 11, B's closing marker at 11 is just outside, so B
// encloses the range; with the end at 13 that marker falls inside and B crosses instead.
TEST_F(MarkerTest, FlagsSelectEnclosingCrossingAndInsidePairs) {
    struct Case {
        int32_t start, end, flags;
        std::vector<std::vector<int32_t>> want;
        const char* why;
    };
    const std::vector<Case> cases = {
        {4, 11, kMarkersEnclosing, {{int32_t(open(kB)), 3, 11}}, "B opens before and closes at the end"},
        {4, 11, kMarkersCrossing, {{int32_t(open(kA)), 1, 5}}, "A's closing marker is inside"},
        {4, 11, kMarkersInside, {{int32_t(open(kC)), 7, 9}}, "C lies wholly inside"},
        {4, 11, kMarkersAny, {{int32_t(open(kA)), 1, 5}, {int32_t(open(kB)), 3, 11}, {int32_t(open(kC)), 7, 9}}, "all"},
        {4, 13, kMarkersCrossing, {{int32_t(open(kA)), 1, 5}, {int32_t(open(kB)), 3, 11}, {int32_t(kP | kClassObject), 12, 12}},
         "B now crosses; a point marker inside is listed whatever the flags"},
        {13, 14, kMarkersAny, {}, "nothing around the last character"},
        {6, 6, kMarkersEnclosing, {{int32_t(open(kB)), 3, 11}}, "an empty range inside B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle list = collectMarkers(story->ref(), c.start, c.end, c.flags);
        EXPECT_EQ(described(list), c.want);
        EXPECT_EQ(bool(list), !c.want.empty()) << "an empty list is no list";
        // The caller owns the list and disposes of it.
        HandleDispose(list);
    }
    // Each call breaks one rule: no story, a start below 0, an end before the start, an end past
    // the 14 characters, and flags that select nothing.
    EXPECT_FALSE(collectMarkers(Handle(), 0, 1, kMarkersAny));
    EXPECT_FALSE(collectMarkers(story->ref(), -1, 4, kMarkersAny));
    EXPECT_FALSE(collectMarkers(story->ref(), 5, 4, kMarkersAny));
    EXPECT_FALSE(collectMarkers(story->ref(), 0, 15, kMarkersAny));
    EXPECT_FALSE(collectMarkers(story->ref(), 0, 14, 8)) << "flags without any of the bits 7";
}

// The handler is a plain function that receives only the block, so what it saw and what it should
// answer have to be static.
struct ListHook {
    static std::vector<std::vector<int32_t>> tracked;
    static Handle replacement;
    static int32_t handler(void* block) {
        auto* b = static_cast<MarkerListBlock*>(block);
        tracked.clear();
        const Handle list = Handle::fromRef(b->trackedList);
        if (list)
            for (int32_t i = 0; i < HandleSize(list) / int32_t(sizeof(MarkerEntry)); ++i) {
                const MarkerEntry& e = HandleAs<MarkerEntry>(list)[i];
                tracked.push_back({int32_t(e.markerClass), e.start, e.end});
            }
        // With no replacement set the block's result is left alone, and the collected list stands.
        if (replacement) b->resultList = replacement.ref();
        return 0;
    }
};
std::vector<std::vector<int32_t>> ListHook::tracked;
Handle ListHook::replacement;

// The tracked list does not follow the flags: only inside pairs are asked for, yet the handler
// sees both of A's markers, even the one at 1 before the range. Each is listed as a single
// position, not as a pair.
TEST_F(MarkerTest, TheListHookSeesTrackedMarkersAndMayReplaceTheList) {
    ASSERT_TRUE(registerTrackedMarkerKind(open(kA)));
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookMarkerList, ListHook::handler, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    // Class 0x77 occurs nowhere in the story, so the answer cannot be mistaken for a collected
    // list.
    ListHook::replacement = HandleNewClear(int32_t(sizeof(MarkerEntry)));
    HandleAs<MarkerEntry>(ListHook::replacement)->markerClass = 0x77;
    Handle list = collectMarkers(story->ref(), 4, 11, kMarkersInside);
    EXPECT_EQ(ListHook::tracked, (std::vector<std::vector<int32_t>>{{int32_t(open(kA)), 1, 1}, {int32_t(close(kA)), 5, 5}}));
    ASSERT_EQ(list.ref(), ListHook::replacement.ref()) << "the handler's list is the answer";
    EXPECT_EQ(HandleAs<MarkerEntry>(list)->markerClass, 0x77u);
    HandleDispose(list);
    // The list just disposed of was this same handle, so the static must let go of it or a later
    // call would hand out a dead one.
    ListHook::replacement = Handle();
    unregisterHookHandler(kHookMarkerList, handle);
}

// The third argument chooses between the whole class (1) and the kind alone (0); the fourth is the
// entry after which the search begins. The list holds A, B, C and P in that order.
TEST_F(MarkerTest, FindingAnEntryByClassOrKindAfterAnother) {
    Handle list = collectMarkers(story->ref(), 4, 13, kMarkersAny);
    ASSERT_EQ(entries(list).size(), 4u);
    auto* a = static_cast<MarkerEntry*>(findMarkerEntry(list, open(kA), 1, nullptr));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->start, 1);
    // Only B's opening class is listed, with its start at 3, so the closing class can match it by
    // kind alone.
    auto* b = static_cast<MarkerEntry*>(findMarkerEntry(list, close(kB), 0, nullptr));
    ASSERT_NE(b, nullptr) << "by kind, whatever the marker bits";
    EXPECT_EQ(b->start, 3);
    EXPECT_EQ(findMarkerEntry(list, close(kB), 1, nullptr), nullptr) << "exact: the closing class is not listed";
    EXPECT_EQ(findMarkerEntry(list, open(kA), 0, a), nullptr) << "nothing after the only A";
    EXPECT_EQ(findMarkerEntry(list, kP | kClassObject, 1, a), HandleAs<MarkerEntry>(list) + 3);
    MarkerEntry stranger;
    EXPECT_EQ(findMarkerEntry(list, kP, 0, &stranger), nullptr) << "an entry of no list starts nothing";
    EXPECT_EQ(findMarkerEntry(Handle(), kP, 0, nullptr), nullptr);
    HandleDispose(list);
}

struct DeletionHook {
    static std::vector<int32_t> positions;
    static int32_t newStart, newEnd;
    static int32_t handler(void* block) {
        auto* b = static_cast<DeletionMarkersBlock*>(block);
        const Handle list = Handle::fromRef(b->positions);
        // The number of positions is taken from the block's count.
        positions.assign(HandleAs<int32_t>(list), HandleAs<int32_t>(list) + b->count);
        b->start = newStart;
        b->end = newEnd;
        return 0;
    }
};
std::vector<int32_t> DeletionHook::positions;
int32_t DeletionHook::newStart, DeletionHook::newEnd;

// The two ends are both input and output and carry over from call to call: the second call starts
// from 2 and 9, the third from the 0 and 14 the second left.
TEST_F(MarkerTest, TheDeletionHookSeesTrackedPositionsAndItsEndsAreKeptInTheText) {
    int32_t start = 2, end = 9;
    adjustDeletionForMarkers(story->ref(), &start, &end);
    EXPECT_EQ(start, 2) << "no handler: nothing moves";
    EXPECT_EQ(end, 9);
    ASSERT_TRUE(registerTrackedMarkerKind(open(kC)));
    ASSERT_TRUE(registerTrackedMarkerKind(open(kA)));
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookDeletionMarkers, DeletionHook::handler, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    DeletionHook::newStart = -40;
    DeletionHook::newEnd = 4000;
    adjustDeletionForMarkers(story->ref(), &start, &end);
    // A's opening marker at 1 lies before the start and is left out, while C's closing marker at 9
    // sits on the end and is listed. The positions ascend although C was registered before A.
    EXPECT_EQ(DeletionHook::positions, (std::vector<int32_t>{5, 7, 9})) << "A's closing, C's pair";
    EXPECT_EQ(start, 0) << "kept inside the text";
    EXPECT_EQ(end, 14);
    DeletionHook::newStart = 9;
    DeletionHook::newEnd = 3;
    adjustDeletionForMarkers(story->ref(), &start, &end);
    EXPECT_EQ(start, 9);
    EXPECT_EQ(end, 9) << "an end before the start is the start";
    unregisterHookHandler(kHookDeletionMarkers, handle);
}

}  // namespace
