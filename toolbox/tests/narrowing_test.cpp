#include "toolbox/narrowing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Each stored width at its largest value, one past it, its smallest and one below it: the
// values that fit are stored whole, the others store nothing.
template <class T>
void expectEdges() {
    using L = std::numeric_limits<T>;
    const int64_t largest = static_cast<int64_t>(L::max());
    const int64_t smallest = static_cast<int64_t>(L::min());
    T field = 7;
    EXPECT_TRUE(storeNarrowed(field, largest));
    EXPECT_EQ(field, L::max());
    field = 7;
    EXPECT_FALSE(storeNarrowed(field, largest + 1)) << "one past the largest";
    EXPECT_EQ(field, 7) << "nothing stored";
    EXPECT_TRUE(storeNarrowed(field, smallest));
    EXPECT_EQ(field, L::min());
    field = 7;
    EXPECT_FALSE(storeNarrowed(field, smallest - 1)) << "one below the smallest";
    EXPECT_EQ(field, 7);
    EXPECT_FALSE(narrowed<T>(largest + 1).has_value());
    EXPECT_EQ(narrowed<T>(largest), L::max());

    bool clamped = false;
    EXPECT_EQ(clampedTo<T>(largest + 1, &clamped), L::max());
    EXPECT_TRUE(clamped);
    EXPECT_EQ(clampedTo<T>(smallest - 1, &clamped), L::min());
    EXPECT_TRUE(clamped);
    EXPECT_EQ(clampedTo<T>(largest, &clamped), L::max());
    EXPECT_FALSE(clamped);
}

}  // namespace

TEST(Narrowing, EveryStoredWidthAtItsEdges) {
    {
        SCOPED_TRACE("int8_t");
        expectEdges<int8_t>();
    }
    {
        SCOPED_TRACE("uint8_t");
        expectEdges<uint8_t>();
    }
    {
        SCOPED_TRACE("int16_t");
        expectEdges<int16_t>();
    }
    {
        SCOPED_TRACE("uint16_t");
        expectEdges<uint16_t>();
    }
    {
        SCOPED_TRACE("int32_t");
        expectEdges<int32_t>();
    }
    {
        SCOPED_TRACE("uint32_t");
        expectEdges<uint32_t>();
    }
    // Signed and unsigned are compared by value, never by their bits.
    EXPECT_FALSE(fitsIn<uint32_t>(int32_t{-1}));
    EXPECT_FALSE(fitsIn<int32_t>(uint32_t{0x80000000}));
    EXPECT_TRUE(fitsIn<int16_t>(uint64_t{32767}));
}
