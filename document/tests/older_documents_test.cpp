#include "document/open/older_documents.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "document/document_listener.h"
#include "document/document_record.h"

namespace {

Handle blockOf(const std::vector<uint8_t>& bytes) {
    Handle h = HandleNew(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

std::vector<uint8_t> bytesOf(Handle h) {
    const auto* b = reinterpret_cast<const uint8_t*>(*h);
    return std::vector<uint8_t>(b, b + HandleSize(h));
}

// A record whose byte at each offset is the offset (plus the record's seed), with a
// zero-ended name written at nameAt.
std::vector<uint8_t> patternedRecord(int32_t size, uint8_t seed, int32_t nameAt = 0, const std::string& name = {}) {
    std::vector<uint8_t> r(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) r[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + i);
    if (nameAt) {
        std::memcpy(r.data() + nameAt, name.c_str(), name.size() + 1);
    }
    return r;
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& v, int32_t from, int32_t length) {
    return std::vector<uint8_t>(v.begin() + from, v.begin() + from + length);
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) { to.insert(to.end(), more.begin(), more.end()); }

// Each compaction over two records, the second's name of another length; the packed
// bytes are the pieces the record keeps, in order.
TEST(OlderDocumentsTest, VariantRecordsLoseTheirGaps) {
    // H&J sets from version '?': a fixed 64-byte name.
    {
        std::vector<uint8_t> in, want;
        for (uint8_t seed : {uint8_t{0}, uint8_t{100}}) {
            const std::vector<uint8_t> r = patternedRecord(148, seed, 84, "Tight");
            append(in, r);
            append(want, slice(r, 0, 24));
            append(want, slice(r, 36, 8));
            append(want, slice(r, 56, 8));
            append(want, slice(r, 76, 8));
            append(want, slice(r, 84, 64));
        }
        Handle h = blockOf(in);
        EXPECT_EQ(compactNamedRecords84(h, '?'), noErr);
        EXPECT_EQ(bytesOf(h), want);
        EXPECT_EQ(HandleSize(h), 2 * 112);
        HandleDispose(h);
    }
    // Below '?': the name and its zero, padded to even ("Loose" 6 bytes, "Lax" 4).
    for (const char* second : {"Lax", ""}) {
        std::vector<uint8_t> in, want;
        for (const std::string& name : {std::string("Loose"), std::string(second)}) {
            const int32_t padded = (static_cast<int32_t>(name.size()) + 2) & ~1;
            const std::vector<uint8_t> r = patternedRecord(84 + padded, 9, 84, name);
            append(in, r);
            append(want, slice(r, 0, 24));
            append(want, slice(r, 36, 8));
            append(want, slice(r, 56, 8));
            append(want, slice(r, 76, 8));
            append(want, slice(r, 84, padded));
        }
        Handle h = blockOf(in);
        EXPECT_EQ(compactNamedRecords84(h, '>'), noErr);
        EXPECT_EQ(bytesOf(h), want);
        HandleDispose(h);
    }
    // Paragraph styles: 40 bytes, 266 from +42, the name from +308.
    {
        std::vector<uint8_t> in, want;
        for (const std::string& name : {std::string("Body"), std::string("Heading 1")}) {
            const int32_t padded = (static_cast<int32_t>(name.size()) + 2) & ~1;
            const std::vector<uint8_t> r = patternedRecord(308 + padded, 3, 308, name);
            append(in, r);
            append(want, slice(r, 0, 40));
            append(want, slice(r, 42, 266));
            append(want, slice(r, 308, padded));
        }
        Handle h = blockOf(in);
        EXPECT_EQ(compactNamedRecords308(h), noErr);
        EXPECT_EQ(bytesOf(h), want);
        HandleDispose(h);
    }
    // 48-byte records become 46.
    {
        std::vector<uint8_t> in, want;
        for (uint8_t seed : {uint8_t{1}, uint8_t{50}, uint8_t{200}}) {
            const std::vector<uint8_t> r = patternedRecord(48, seed);
            append(in, r);
            append(want, slice(r, 0, 40));
            append(want, slice(r, 42, 6));
        }
        Handle h = blockOf(in);
        EXPECT_EQ(compactRecords48(h), noErr);
        EXPECT_EQ(bytesOf(h), want);
        HandleDispose(h);
    }
    // An empty block stays empty.
    Handle empty = blockOf({});
    EXPECT_EQ(compactRecords48(empty), noErr);
    EXPECT_EQ(compactNamedRecords84(empty, 'A'), noErr);
    EXPECT_EQ(HandleSize(empty), 0);
    HandleDispose(empty);
}

// A record cut short, or a name whose end lies past the block, is refused and the block
// is left as it was.
TEST(OlderDocumentsTest, CutRecordsLeaveTheBlockAsItWas) {
    std::vector<uint8_t> named = patternedRecord(84 + 6, 0, 84, "Loose");
    std::vector<uint8_t> unended = patternedRecord(84 + 6, 0);
    std::memset(unended.data() + 84, 'x', 6);
    std::vector<uint8_t> style = patternedRecord(308 + 4, 0);
    std::memset(style.data() + 308, 'y', 4);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        OSErr (*compact)(Handle);
    };
    const Case cases[] = {
        {"48-byte records and a part", std::vector<uint8_t>(48 + 47, 1), compactRecords48},
        {"a fixed name cut short", slice(patternedRecord(148, 0), 0, 147), [](Handle h) { return compactNamedRecords84(h, 'A'); }},
        {"a name without its zero", unended, [](Handle h) { return compactNamedRecords84(h, '9'); }},
        {"a record before its name", slice(named, 0, 80), [](Handle h) { return compactNamedRecords84(h, '9'); }},
        {"a style name without its zero", style, compactNamedRecords308},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle h = blockOf(c.bytes);
        EXPECT_EQ(c.compact(h), paramErr);
        EXPECT_EQ(bytesOf(h), c.bytes);
        HandleDispose(h);
    }
    EXPECT_EQ(compactRecords48(nullptr), paramErr);
}

// The four values in order, the last answered; a value the 16-bit form cannot hold is
// refused, never cut.
TEST(OlderDocumentsTest, RectanglesNarrowOnlyWhenEveryValueFits) {
    int16_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(rectToShortRect({10, -20, 30, 40}, out), std::optional<int16_t>(40));
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{10, -20, 30, 40}));
    EXPECT_EQ(rectToShortRect({INT16_MIN, 0, 0, INT16_MAX}, out), std::optional<int16_t>(INT16_MAX));
    for (const int32_t wide : {int32_t{INT16_MAX} + 1, int32_t{INT16_MIN} - 1, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(wide);
        int16_t kept[4] = {1, 2, 3, 4};
        EXPECT_EQ(rectToShortRect({0, 0, wide, 0}, kept), std::nullopt);
        EXPECT_EQ(std::vector<int16_t>(kept, kept + 4), (std::vector<int16_t>{1, 2, 3, 4}));
    }
}

// Every listener of the layout hears that it was opened, once.
TEST(OlderDocumentsTest, TheLayoutsListenersHearItWasOpened) {
    struct Probe : DocumentListener {
        int32_t opened = 0, others = 0;
        void applyNotification(const DocumentNotification& notification) override {
            if (dynamic_cast<const DocumentOpenedNotice*>(&notification)) ++opened;
            else ++others;
        }
    };
    DocumentRecord layout(0, nullptr, 0, 0);
    Probe a, b;
    addDocumentListener(layout, &a);
    addDocumentListener(layout, &b);
    notifyDocumentOpened(layout);
    EXPECT_EQ(a.opened, 1);
    EXPECT_EQ(b.opened, 1);
    EXPECT_EQ(a.others + b.others, 0);
    removeDocumentListener(layout, &a);
    removeDocumentListener(layout, &b);
}

}  // namespace
