// Boolean operations with one allocation failing, at each allocation in turn (once, and from
// then on): the failure comes back as -108 with an empty result, or the operation gets
// round it and answers the same shape; the operands come back clean and nothing leaks.
#include <gtest/gtest.h>

#include <random>

#include "geometry/combine_graph.h"
#include "geometry/shape_boolean.h"
#include "geometry/tests/shape_oracles.h"
#include "geometry/tests/shape_test_support.h"

namespace {

// Fails the chosen allocation however a test ends.
struct AllocationFault {
    AllocationFault(int64_t nth, bool fromThenOn) { MemoryFailAllocation(nth, fromThenOn); }
    ~AllocationFault() { MemoryFailAllocation(0, false); }
};

bool (*const kEntries[])(ShapeHandle, ShapeHandle, ShapeHandle) = {intersectShapes, unionShapes, subtractShapes,
                                                                   xorShapes};

// The general case of operation op, at the level that answers a result code.
OSErr combine(int16_t op, ShapeHandle a, ShapeHandle b, ShapeHandle r) {
    combineScratch().resultMode = kResultShape;
    if (OSErr err = combineShapes(a, b, nullptr)) return err;
    uint8_t empty = 1;
    return traceCombinedResult(op, r, &empty);
}

TEST(ShapeBooleanFaults, EachFailedAllocationIsReportedAndLeavesNothingBehind) {
    std::mt19937 rng(11);
    ShapeOwner star(shapeOf(DPolygon{starContour(rng, 100, 100, 80, 40, 0.5)}));
    ShapeOwner other(shapeOf(DPolygon{starContour(rng, 120, 90, 70, 40, 0.5)}));
    ShapeOwner round(makeShape({circleContour(90, 130, 50)}));
    const struct {
        const char* name;
        ShapeHandle a, b;
    } cases[] = {{"polygons", star.s, other.s}, {"polygon and curve", star.s, round.s}};
    for (const auto& c : cases)
        for (int16_t op = 0; op < 4; ++op) {
            ShapeOwner expected(newEmptyShape()), r(newEmptyShape());
            releaseCombineScratch();
            int64_t requests = 0;
            {
                AllocationFault counting(0, false);
                ASSERT_EQ(combine(op, c.a, c.b, expected.s), noErr) << c.name << " op " << op;
                requests = MemoryAllocationRequests();
            }
            ASSERT_GT(requests, 0);
            ASSERT_FALSE(isEmptyShape(expected.s));
            releaseCombineScratch();
            for (bool fromThenOn : {false, true})
                for (int64_t nth = 1; nth <= requests; ++nth) {
                    SCOPED_TRACE(testing::Message() << c.name << " op " << op << " allocation " << nth
                                                    << (fromThenOn ? " and on" : ""));
                    int32_t live = MemoryLiveHandleCount();
                    OSErr err;
                    {
                        AllocationFault fault(nth, fromThenOn);
                        err = combine(op, c.a, c.b, r.s);
                    }
                    if (err != noErr) {
                        EXPECT_EQ(err, memFullErr);
                        EXPECT_TRUE(isEmptyShape(r.s));
                    } else {
                        EXPECT_TRUE(shapesEqual(r.s, expected.s));
                    }
                    for (ShapeHandle s : {c.a, c.b}) {
                        EXPECT_FALSE(contourAt(*s, 0)->flags & 0x0001) << "no contour stays marked involved";
                        EXPECT_FALSE(HandleGetState(s) & kHandleLocked);
                    }
                    releaseCombineScratch();
                    // The entry answers a non-empty result only when it has one.
                    bool answer;
                    {
                        AllocationFault fault(nth, fromThenOn);
                        answer = kEntries[op](c.a, c.b, r.s);
                    }
                    if (answer) {
                        EXPECT_TRUE(shapesEqual(r.s, expected.s));
                    }
                    releaseCombineScratch();
                    EXPECT_EQ(MemoryLiveHandleCount(), live);
                }
        }
}

}  // namespace
