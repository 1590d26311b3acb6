// What every record declared from a field list is checked for in the census tests: its
// reader and writer keep the bytes in host order, and its swap reverses exactly the fields
// that its list marks, element by element, also when only the first bytes are present.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "toolbox/record_layout.h"

// The field list walked by its declared offsets and sizes alone: the oracle of swapBytes.
inline void swapByFieldList(const RecordFieldInfo* fields, int32_t count, uint8_t* at, int64_t available) {
    for (int32_t i = 0; i < count; ++i) {
        const RecordFieldInfo& f = fields[i];
        if (f.rule == RecordSwap::keep) continue;
        for (int32_t e = 0; e < f.size / f.elementSize; ++e) {
            int64_t start = f.declaredOffset + int64_t(e) * f.elementSize;
            if (f.record)
                swapByFieldList(f.recordFields, f.recordFieldCount, at + start, available - start);
            else if (start + f.elementSize <= available)
                std::reverse(at + start, at + start + f.elementSize);
        }
    }
}

template <LaidOutRecord R>
void expectRecordFollowsFieldList() {
    using Layout = RecordLayout<R>;
    SCOPED_TRACE(Layout::kName);
    const int32_t n = sizeof(R);
    std::vector<uint8_t> image(n), back(n);
    // No two neighbouring bytes alike, so that any reversal shows.
    for (int32_t i = 0; i < n; ++i) image[i] = static_cast<uint8_t>(i * 37 + 11);

    const R host = readRecord<R>(image.data(), false);
    writeRecord(host, back.data(), false);
    EXPECT_EQ(back, image) << "host order copies the bytes";

    for (int64_t available = 0; available <= n; ++available) {
        std::vector<uint8_t> want = image, got = image;
        swapByFieldList(Layout::kFields, int32_t(std::size(Layout::kFields)), want.data(), available);
        Layout::swapBytes(got.data(), available);
        ASSERT_EQ(got, want) << "with the first " << available << " bytes present";
    }

    R other = readRecord<R>(image.data(), true);
    writeRecord(other, back.data(), true);
    EXPECT_EQ(back, image) << "the other byte order round-trips";
    swapRecord(other);
    EXPECT_TRUE(other == host) << "swapping what was read swapped gives the host record";
}

// A census: RECORDS(RECORD) lists RECORD(Name, size) for each record of a layer. Each line
// gives a size check and the round trips above.
#define GALLEY_CENSUS_SIZE(Name, size) \
    static_assert(sizeof(Name) == size && RecordLayout<Name>::kSize == size, #Name ": not the census size");
#define GALLEY_CENSUS_ROUND_TRIP(Name, size)                  \
    EXPECT_EQ(std::string(RecordLayout<Name>::kName), #Name); \
    expectRecordFollowsFieldList<Name>();
#define GALLEY_RECORD_CENSUS(TestName, RECORDS) \
    RECORDS(GALLEY_CENSUS_SIZE)                 \
    TEST(RecordCensus, TestName) { RECORDS(GALLEY_CENSUS_ROUND_TRIP) }
