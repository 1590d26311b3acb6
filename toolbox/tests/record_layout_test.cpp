// The layout checks of field lists, each shown failing on its own fault, and the census
// of the toolbox's records.
#include "toolbox/record_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "toolbox/bitmaps.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/tests/record_census.h"

// Records are declared outside any namespace. A nested record is swapped by its own list;
// a kept one is left whole.
#define NESTING_TEST_INNER_FIELDS(FIELD) FIELD(code, 0, uint32_t, keep) FIELD(count, 4, int16_t, swap)
// Tries the record_check functions on small lists made by hand, and checks real records, declared
// through GALLEY_RECORD, for their sizes, round trips and byte swapping. The hand-made lists are
// plain data that never become a record, since a faulty list has to be looked at while the test
// runs. The two nesting records cover what the toolbox's own list may not: a record inside a
// record, once swapped and once kept, and an array of two dimensions.
GALLEY_RECORD(NestingTestInner, 6, NESTING_TEST_INNER_FIELDS)
#define NESTING_TEST_OUTER_FIELDS(FIELD)        \
    FIELD(inner, 0, NestingTestInner, swap)     \
    FIELD(keptInner, 6, NestingTestInner, keep) \
    FIELD(grid, 12, int32_t[2][2], swap)        \
    FIELD(text, 28, char[4], keep)
GALLEY_RECORD(NestingTestOuter, 32, NESTING_TEST_OUTER_FIELDS)

namespace {

// The records declared in the toolbox, with their sizes.
#define TOOLBOX_RECORDS(RECORD) \
    RECORD(FixedPoint, 8)       \
    RECORD(FixedRect, 16)       \
    RECORD(IntRect, 8)          \
    RECORD(IntPoint, 4)         \
    RECORD(DibHeader, 40)       \
    RECORD(LogicalFont, 60)

// Expands to a compile-time size check for each record and one test that takes them all through
// expectRecordFollowsFieldList.
GALLEY_RECORD_CENSUS(ToolboxRecordsFollowTheirFieldLists, TOOLBOX_RECORDS)

// A list of three fields with one thing wrong, and the one check that must fail.
struct CheckCase {
    RecordFieldInfo fields[3];
    int32_t size;
    const char* failing;
    const char* why;
};

RecordFieldInfo field(int32_t declared, int32_t offset, int32_t size, int32_t element, RecordSwap rule,
                      bool pointer = false) {
    // Every field has the same name, so the cases differ only in their numbers, rule and pointer
    // flag.
    return {"f", declared, offset, size, element, false, pointer, rule};
}

// Joins the names of the failed checks with spaces. A check that fails for two fields is named
// twice, so a result of exactly one name means exactly one failure.
std::string failingChecks(const CheckCase& c) {
    std::string failed;
    auto note = [&](bool ok, const char* name) {
        if (!ok) failed += failed.empty() ? name : std::string(" ") + name;
    };
    // These three checks look at one field at a time; the two after the loop need the whole list.
    for (const RecordFieldInfo& f : c.fields) {
        note(record_check::atDeclaredOffset(f), "atDeclaredOffset");
        note(record_check::swapRuleFitsType(f), "swapRuleFitsType");
        note(record_check::holdsNoPointer(f), "holdsNoPointer");
    }
    note(record_check::fieldsAdjoin(c.fields), "fieldsAdjoin");
    note(record_check::fieldsFillSize(c.fields, c.size), "fieldsFillSize");
    return failed;
}

TEST(RecordLayoutChecks, EachFaultOfAFieldListFailsItsOwnCheck) {
    using enum RecordSwap;
    // Each faulty list is built so that the other checks still hold. The field at 7 but declared
    // at 6 adjoins by its declared offset, as 4 + 2 = 6. The gap and overlap lists still end at 8:
    // 5 + 2 + 1 and 3 + 2 + 3. The last list also ends at 8, but the record claims 10.
    const CheckCase cases[] = {
        {{field(0, 0, 4, 4, swap), field(4, 4, 2, 2, swap), field(6, 6, 2, 1, keep)}, 8, "", "a sound list"},
        {{field(0, 0, 4, 4, swap), field(4, 4, 2, 2, swap), field(6, 7, 2, 1, keep)}, 8, "atDeclaredOffset",
         "the compiler put a field elsewhere"},
        {{field(0, 0, 4, 4, swap), field(4, 4, 2, 1, swap), field(6, 6, 2, 1, keep)}, 8, "swapRuleFitsType",
         "a byte array marked to be swapped"},
        {{field(0, 0, 4, 4, swap), field(4, 4, 2, 2, swap), field(6, 6, 2, 2, keep, true)}, 8, "holdsNoPointer",
         "a pointer in a stored record"},
        {{field(0, 0, 4, 4, swap), field(5, 5, 2, 2, swap), field(7, 7, 1, 1, keep)}, 8, "fieldsAdjoin",
         "a gap between two fields"},
        {{field(0, 0, 4, 4, swap), field(3, 3, 2, 2, swap), field(5, 5, 3, 1, keep)}, 8, "fieldsAdjoin",
         "two fields overlap"},
        {{field(0, 0, 4, 4, swap), field(4, 4, 2, 2, swap), field(6, 6, 2, 1, keep)}, 10, "fieldsFillSize",
         "the fields end before the declared size"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(failingChecks(c), c.failing);
    }
}

TEST(RecordLayoutChecks, NestedRecordsAndArraysSwapByTheirElements) {
    expectRecordFollowsFieldList<NestingTestOuter>();
    NestingTestOuter r;
    // No two bytes of a value are alike, so a reversal cannot go unseen.
    r.inner = {0x01020304, 0x0506};
    r.keptInner = {0x01020304, 0x0506};
    r.grid[1][0] = 0x0A0B0C0D;
    swapRecord(r);
    EXPECT_EQ(r.inner.code, 0x01020304u) << "a kept code inside a swapped record";
    EXPECT_EQ(r.inner.count, 0x0605);
    // The outer list keeps this record whole, so its count stays as it was although the inner list
    // marks it to be swapped.
    EXPECT_EQ(r.keptInner.count, 0x0506);
    EXPECT_EQ(r.grid[1][0], 0x0D0C0B0A);
}

}  // namespace
