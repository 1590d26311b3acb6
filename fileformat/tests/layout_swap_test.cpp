/*
 * Runs hand-built blocks through the layout swaps and compares the result with the expected bytes.
 * Writer and HostWriter spell the same fields in the two byte orders, and swapped carries the
 * input through a Handle that the swap changes in place. In the table-driven test
 * useProgramResources has to come before the swaps, and releaseSwapTemplates follows the last of
 * them.
 */
#include "fileformat/layout_swap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "fileformat/byte_order.h"
#include "fileformat/byte_swap.h"
#include "fileformat/mac_text_tables.h"
#include "fileformat/tests/program_resources.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Big-endian fields for building blocks.
struct Writer {
    Bytes b;
    Writer& u16(uint16_t v) { b.push_back(uint8_t(v >> 8)); b.push_back(uint8_t(v)); return *this; }
    // High half first: 0x00010000 becomes 00 01 00 00. raw appends bytes in the order given, for
    // data the swap must leave alone.
    Writer& u32(uint32_t v) { u16(uint16_t(v >> 16)); return u16(uint16_t(v)); }
    Writer& raw(Bytes r) { b.insert(b.end(), r.begin(), r.end()); return *this; }
};
// The same fields in host (little-endian) order.
struct HostWriter {
    Bytes b;
    HostWriter& u16(uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); return *this; }
    HostWriter& u32(uint32_t v) { u16(uint16_t(v)); return u16(uint16_t(v >> 16)); }
    HostWriter& raw(Bytes r) { b.insert(b.end(), r.begin(), r.end()); return *this; }
};

Bytes swapped(const Bytes& in, const std::function<void(Handle)>& swap) {
    Handle h = HandleNew(static_cast<int32_t>(in.size()));
    if (!in.empty()) memcpy(*h, in.data(), in.size());
    swap(h);
    // The size is read again after the swap, so a swap that resized the block would fail the
    // comparison.
    Bytes out(*h, *h + HandleSize(h));
    HandleDispose(h);
    return out;
}

}  // namespace

TEST(LayoutSwap, BigEndianLayoutsComeIntoHostOrder) {
    useProgramResources();
    struct Case {
        Bytes in, out;
        std::function<void(Handle)> swap;
        const char* why;
    };
    // A shape here is a 20-byte head and a 4-byte offset per contour, so a single contour starts
    // at 24 and the first of two at 28. In the second case the block is 28 bytes long: 999 lies
    // outside it, and 20 leaves 8 bytes, too few for the 20-byte start of a contour. With the
    // oversized entry count, the long after the table's head keeps its big-endian bytes 0, 0, 0,
    // 1.
    const Case cases[] = {
        {Writer().u16(1).u16(1).u32(10).u32(20).u32(30).u32(40).u32(24)
             .u16(2).u16(2).u32(1).u32(2).u32(3).u32(4).u32(0x10000).u32(0x20000).u32(5).u32(6).b,
         HostWriter().u16(1).u16(1).u32(10).u32(20).u32(30).u32(40).u32(24)
             .u16(2).u16(2).u32(1).u32(2).u32(3).u32(4).u32(0x10000).u32(0x20000).u32(5).u32(6).b,
         swapShapeHandle, "a shape with one contour of two points"},
        {Writer().u16(0).u16(2).u32(0).u32(0).u32(0).u32(0).u32(999).u32(20).b,
         HostWriter().u16(0).u16(2).u32(0).u32(0).u32(0).u32(0).u32(999).u32(20).b,
         swapShapeHandle, "contour offsets outside the shape are passed over"},
        {HostWriter().u16(1).u16(2).u32(10).u32(20).u32(30).u32(40).u32(28).u32(999)
             .u16(2).u16(2).u32(1).u32(2).u32(3).u32(4).u32(0x10000).u32(0x20000).u32(5).u32(6).b,
         Writer().u16(1).u16(2).u32(10).u32(20).u32(30).u32(40).u32(28).u32(999)
             .u16(2).u16(2).u32(1).u32(2).u32(3).u32(4).u32(0x10000).u32(0x20000).u32(5).u32(6).b,
         swapShapeHandleToBigEndian, "a host shape into the big-endian form, counts read before the swap"},
        {Writer().u16(7).u32(1).u32(0xFFFFFFFE).raw({9}).b, HostWriter().u16(7).u32(1).u32(0xFFFFFFFE).raw({9}).b,
         swapLongListHandle, "a long list with a byte to spare"},
        {Writer().u16(5).u16(1).u16(1).u16(6).u32(1).u32(8).u32(1).u32(2).u16(3).u16(4).raw({1, 2, 3, 4}).b,
         HostWriter().u16(5).u16(1).u16(1).u16(6).u32(1).u32(8).u32(1).u32(2).u16(3).u16(4).raw({1, 2, 3, 4}).b,
         swapNestedTable, "a nested table"},
        {Writer().u16(5).u16(1).u16(1).u16(6).u32(0x7FFFFFFF).u32(8).u32(1).b,
         HostWriter().u16(5).u16(1).u16(1).u16(6).u32(0x7FFFFFFF).u32(8).raw({0, 0, 0, 1}).b,
         swapNestedTable, "an entry count beyond the block stops the walk"},
        {Writer().u16(1).u16(2).u16(3).u16(4).raw({5, 6}).b, HostWriter().u16(1).u16(2).raw({0, 3, 0, 4, 5, 6}).b,
         [](Handle h) { swapBlockWithWordHeader(65, h, 1); }, "a 4-byte word header (no template 13 shipped)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(swapped(c.in, c.swap), c.out);
    }
    releaseSwapTemplates();
}

TEST(LayoutSwap, WideWordTable) {
    // Words of 5 letters: one chain of one record in group 0.
    Writer w;
    // The header is one long and 28 offsets, for lengths 5 to 32: 4 + 28 x 4 = 116 bytes. Only
    // length 5 gets a table, placed right behind it.
    w.u32(1);
    for (int length = 5; length <= 32; ++length) w.u32(length == 5 ? kWordTableHeaderSize : 0);
    // Group 0 reaches its record by an offset counted from the start of the group table, which the
    // record follows directly.
    w.u32(4 * kWordTableGroups);
    for (int g = 1; g < kWordTableGroups; ++g) w.u32(0);
    for (char c : std::string("hello")) w.u16(static_cast<uint8_t>(c));
    w.u32(0x80000001);
    Bytes out = swapped(w.b, swapWideWordTable);
    EXPECT_EQ(wordTableOffset(out.data(), 5), static_cast<uint32_t>(kWordTableHeaderSize));
    const uint8_t* record = out.data() + kWordTableHeaderSize + 4 * kWordTableGroups;
    EXPECT_EQ(loadLittleEndian16(record), 'h');
    EXPECT_EQ(loadLittleEndian16(record + 8), 'o');
    // Five 2-byte letters put the value at offset 10 of the record, which need not be aligned for
    // a 32-bit load, hence memcpy.
    uint32_t value;
    memcpy(&value, record + 10, 4);
    EXPECT_EQ(value, 0x80000001u);

    // A table whose first value is 0 is left as it is.
    Bytes zero = w.b;
    memset(zero.data(), 0, 4);
    EXPECT_EQ(swapped(zero, swapWideWordTable), zero);
}
