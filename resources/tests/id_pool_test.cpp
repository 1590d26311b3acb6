/*
 * Tests the pools that hand out ids. A pool keeps its free ids as ascending closed intervals:
 * allocate takes the lowest, reserve takes a given one and may split an interval, and release puts
 * one back. Single operations are checked against the exact intervals they should leave, and so is
 * a stream round trip with damaged input. At the end long random runs are compared with a simple
 * set of taken ids.
 */
#include "resources/id_pool.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "fileformat/file_error.h"
#include "fileformat/handle_stream.h"

namespace {

using Intervals = std::vector<std::pair<uint32_t, uint32_t>>;

// Turns the pool's intervals into plain pairs, which compare with the expected lists and are
// printed when a test fails.
Intervals intervalsOf(const IdPool& pool) {
    Intervals out;
    for (const auto& i : pool.intervals()) out.push_back({i.first, i.last});
    return out;
}

// A pool over [0, 100] with the given intervals free: everything else taken.
IdPool poolWithFree(const Intervals& free) {
    IdPool pool(0, 100);
    // All 101 ids are taken first and the wanted ones then released in rising order, so each id
    // extends the interval begun by the one before. The given intervals must not touch: after {20,
    // 30}, releasing 31 would extend that interval and not start a new one.
    for (uint32_t id = 0; id <= 100; ++id) pool.reserve(id);
    for (const auto& [first, last] : free)
        for (uint32_t id = first; id <= last; ++id) pool.release(id);
    return pool;
}

TEST(IdPool, AllocatesTheLowestIdUntilEmpty) {
    IdPool pool(1, 3);
    EXPECT_EQ(pool.allocate(), 1u);
    EXPECT_EQ(pool.allocate(), 2u);
    EXPECT_EQ(pool.allocate(), 3u);
    // Both ends belong to the range, so 1 to 3 gives three ids before the pool is empty.
    EXPECT_THROW(pool.allocate(), IdPoolEmpty);
}

TEST(IdPool, ReleaseExtendsTheFirstIntervalItTouches) {
    IdPool pool(1, 10);
    pool.allocate();
    pool.allocate();
    // After two allocations {3, 10} is free. Id 1 touches no interval and starts its own, whereas
    // id 2 touches both and goes to the first.
    pool.release(1);
    EXPECT_EQ(intervalsOf(pool), (Intervals{{1, 1}, {3, 10}}));
    pool.release(2);
    EXPECT_EQ(intervalsOf(pool), (Intervals{{1, 2}, {3, 10}})) << "neighbours are not merged";
    EXPECT_EQ(pool.allocate(), 1u);

    pool.release(1);
    pool.release(1);
    pool.release(7);
    pool.release(0);
    pool.release(11);
    EXPECT_EQ(intervalsOf(pool), (Intervals{{1, 2}, {3, 10}})) << "free or outside ids change nothing";
}

// Each case sets up the free intervals, reserves one id and compares both the result and the
// intervals left. Taking 25 out of {20, 30} splits it into {20, 24} and {26, 30}; an id at an edge
// just shortens the interval.
TEST(IdPool, ReserveInsideAtTheEdgesAboveAndOutsideTheFreeIntervals) {
    enum Result { given, notFree, outOfRange, empty };
    struct Case {
        Intervals free;
        uint32_t id;
        Result want;
        Intervals after;
        const char* why;
    };
    const Intervals two{{20, 30}, {40, 50}};
    const Case cases[] = {
        {{{0, 100}}, 7, given, {{0, 6}, {8, 100}}, "inside the whole range"},
        {two, 25, given, {{20, 24}, {26, 30}, {40, 50}}, "inside the first interval"},
        {two, 20, given, {{21, 30}, {40, 50}}, "at the first id"},
        {two, 30, given, {{20, 29}, {40, 50}}, "at the last id"},
        {two, 50, given, {{20, 30}, {40, 49}}, "at the last id of the last interval"},
        {{{60, 60}}, 60, given, {}, "the only free id"},
        {two, 10, notFree, two, "below every free interval"},
        {two, 35, notFree, two, "between two intervals"},
        {two, 19, notFree, two, "just below an interval"},
        {two, 31, notFree, two, "just above an interval"},
        {two, 60, notFree, two, "above every free interval: taken, not handed out again"},
        {two, 100, notFree, two, "the range's last id, taken"},
        {two, 101, outOfRange, two, "above the range"},
        {two, 0xFFFFFFFF, outOfRange, two, "far above the range"},
        {{}, 5, empty, {}, "nothing free"},
        {{}, 200, outOfRange, {}, "the range is checked first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        IdPool pool = poolWithFree(c.free);
        switch (c.want) {
        case given: EXPECT_EQ(pool.reserve(c.id), c.id); break;
        case notFree: EXPECT_THROW(pool.reserve(c.id), IdNotFree); break;
        case outOfRange: EXPECT_THROW(pool.reserve(c.id), IdOutOfRange); break;
        case empty: EXPECT_THROW(pool.reserve(c.id), IdPoolEmpty); break;
        }
        // Checked for refusals too: a reserve that throws must leave the intervals as they were.
        EXPECT_EQ(intervalsOf(pool), c.after);
    }
    IdPool pool(0, 100);
    pool.reserve(7);
    EXPECT_THROW(pool.reserve(7), IdNotFree) << "a reserved id is taken";
}

TEST(IdPool, BelowTheRangeIsOutOfRange) {
    IdPool pool(10, 20);
    EXPECT_THROW(pool.reserve(9), IdOutOfRange);
    SignedIdPool signedPool(1, 100);
    EXPECT_EQ(signedPool.allocate(), 1);
    // Had the pool let -5 in, the next allocation would return it as the lowest id.
    signedPool.release(-5);
    EXPECT_EQ(signedPool.allocate(), 2) << "ids compare signed: -5 lies below the range";
}

TEST(IdPool, StreamsItsIntervalsAndRefusesDamagedOnes) {
    IdPool pool(0, 100);
    pool.reserve(7);
    pool.reserve(50);
    HandleStream out(64, 64);
    pool.write(out);
    Handle h = out.fitHandleToData();
    {
        // With false the stream leaves the handle to the test, which disposes of it once the
        // stream is gone. The damaged cases below pass true and do not dispose of theirs.
        HandleStream in(h, false);
        IdPool read(0, 100);
        // Makes this pool differ from the written one and from a new one, so the check fails
        // unless the read replaces what was there.
        read.allocate();
        read.read(in);
        EXPECT_EQ(intervalsOf(read), intervalsOf(pool));
    }
    HandleDispose(h);

    struct Case {
        std::vector<int32_t> words;
        const char* why;
    };
    // The words are a count of intervals, then a first and a last id for each. The count 3 with
    // one pair following asks for six words where there are two.
    const Case damaged[] = {
        {{2, 10, 20, 15, 30}, "overlapping"},
        {{2, 30, 40, 10, 20}, "out of order"},
        {{1, 20, 10}, "first above last"},
        {{1, 90, 101}, "past the range"},
        {{1, -1, 5}, "a first id that is no id of the range"},
        {{-1}, "a negative count"},
        {{3, 1, 2}, "a count past the data"},
        {{2, 10, 20, 20, 30}, "touching on one id"},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.why);
        HandleStream w(64, 64);
        for (int32_t v : c.words) w.write(v);
        Handle bytes = w.fitHandleToData();
        HandleStream in(bytes, true);
        IdPool read(0, 100);
        // Gives the pool the recognisable state {0, 2}, {4, 100}, in which a partly applied read
        // would show.
        read.reserve(3);
        bool refused = false;
        // Either error counts as a refusal: bad intervals and data that runs out may be reported
        // by different types. Another exception would fail the test.
        try {
            read.read(in);
        } catch (const IdPoolDamaged&) {
            refused = true;
        } catch (const FileError&) {
            refused = true;
        }
        EXPECT_TRUE(refused);
        EXPECT_EQ(intervalsOf(read), (Intervals{{0, 2}, {4, 100}})) << "a refused read keeps the pool";
    }
}

// Random allocations, reservations and releases against a plain set of taken ids: no id
// is ever handed out while taken, and every free id can be handed out.
template <class Pool, class Id>
void checkAgainstModel(Pool& pool, Id first, Id last, uint32_t seed, bool useReserve) {
    std::mt19937 random(seed);
    // taken answers whether an id is in use, and held has the same ids in a vector so that a
    // random one can be picked by index. Both have to change together.
    std::set<Id> taken;
    std::vector<Id> held;
    for (int step = 0; step < 20000; ++step) {
        // Half of the steps allocate, one in ten reserves and the rest release. Without useReserve
        // the reserve share goes to releases as well.
        const int choice = static_cast<int>(random() % 10);
        if (choice < 5) {
            // Finds the id that allocate should return. The search stops at last even if that is
            // taken, which does no harm because a full pool throws before the value is compared.
            Id lowest = first;
            while (lowest < last && taken.count(lowest)) ++lowest;
            Id id{};
            try {
                id = pool.allocate();
            } catch (const IdPoolEmpty&) {
                // The pool may call itself empty only when the model has all ids of the range
                // taken.
                ASSERT_EQ(taken.size(), static_cast<size_t>(last - first) + 1);
                continue;
            }
            ASSERT_TRUE(taken.insert(id).second) << "id " << id << " handed out twice";
            ASSERT_EQ(id, lowest) << "the lowest free id";
            held.push_back(id);
        } else if (choice < 6 && useReserve) {
            const Id id = first + static_cast<Id>(random() % (last - first + 1));
            // A pool type without reserve still compiles, as the call is then left out.
            if constexpr (requires { pool.reserve(id); }) {
                // A taken id gives two different errors: with nothing free at all the pool reports
                // that it is empty, and otherwise that the id is not free.
                if (taken.count(id) && pool.intervals().empty()) {
                    EXPECT_THROW(pool.reserve(id), IdPoolEmpty);
                } else if (taken.count(id)) {
                    EXPECT_THROW(pool.reserve(id), IdNotFree);
                } else {
                    ASSERT_EQ(pool.reserve(id), id);
                    taken.insert(id);
                    held.push_back(id);
                }
            }
        } else if (!held.empty()) {
            const size_t at = random() % held.size();
            const Id id = held[at];
            // Moves the last element into the gap and drops the end, which avoids shifting the
            // vector; the order of held does not matter.
            held[at] = held.back();
            held.pop_back();
            taken.erase(id);
            pool.release(id);
            if (random() % 4 == 0) pool.release(id);  // a second release changes nothing
        }
        // The intervals are disjoint, within the range and hold exactly the free ids.
        uint64_t freeCount = 0;
        bool any = false;
        Id previousLast{};
        for (const auto& i : pool.intervals()) {
            ASSERT_LE(i.first, i.last);
            ASSERT_GE(i.first, first);
            ASSERT_LE(i.last, last);
            // Only the order is required, not a gap, because neighbours such as {1, 2} and {3, 10}
            // may stay separate. The first interval has none before it to compare with.
            if (any) { ASSERT_GT(i.first, previousLast); }
            any = true;
            previousLast = i.last;
            freeCount += static_cast<uint64_t>(i.last - i.first) + 1;
        }
        // Free and taken ids together have to make up the range, 301 ids for 0 to 300, so an id
        // lost or counted twice shows at the step that caused it.
        ASSERT_EQ(freeCount + taken.size(), static_cast<uint64_t>(last - first) + 1);
    }
}

TEST(IdPool, RandomOperationsNeverHoldAnIdTwice) {
    // Fixed seeds give the same sequence on each run, so a failure can be repeated, and the trace
    // names the seed.
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        IdPool pool(0, 300);
        checkAgainstModel<IdPool, uint32_t>(pool, 0, 300, seed, true);
        SignedIdPool signedPool(1, 200);
        checkAgainstModel<SignedIdPool, int32_t>(signedPool, 1, 200, seed, false);
    }
}

}  // namespace
