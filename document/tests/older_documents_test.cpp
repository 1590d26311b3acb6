#include "document/open/older_documents.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_list.h"
#include "colour/colour_lookup.h"
#include "colour/colour_table_queries.h"
#include "document/document_listener.h"
#include "resources/colour_table_access.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/startup_stage.h"
#include "toolbox/fixed_math.h"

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

// A colour list of an older format: its format byte, its count, 32 bytes of id bits, then
// each record's head of the format's size and its name.
std::vector<uint8_t> colourListOf(uint8_t format, int32_t head, const std::vector<std::pair<std::string, uint8_t>>& colours) {
    std::vector<uint8_t> list(34, 0);
    list[0] = format;
    list[1] = static_cast<uint8_t>(colours.size());
    for (const auto& [name, selector] : colours) {
        std::vector<uint8_t> r = patternedRecord(head, 0x20);
        r[35] = selector;
        r[36] = 7;
        append(list, r);
        append(list, std::vector<uint8_t>(name.begin(), name.end()));
        list.push_back(0);
        if (list.size() % 2) list.push_back(0);
    }
    return list;
}

// Every older format comes out as format 4 with the fields of today's colour records,
// and the table made from it holds the colours by name.
TEST(OlderDocumentsTest, OlderColourListsComeOutInFormatFour) {
    struct Case {
        uint8_t format;
        int32_t head;
    };
    for (const Case c : {Case{0, 40}, Case{1, 48}, Case{2, 48}, Case{3, 50}, Case{4, 50}}) {
        SCOPED_TRACE(+c.format);
        const std::vector<uint8_t> in = colourListOf(c.format, c.head, {{"Moss", 2}, {"Ochre", 1}});
        Handle block = blockOf(in);
        ColourTable* table = upgradeColourListBlock(block, false);
        ASSERT_NE(table, nullptr);
        EXPECT_NE(colourIdOfName(table, "Moss", 0), kNoColour);
        EXPECT_NE(colourIdOfName(table, "Ochre", 0), kNoColour);
        deleteColourTableHolder(&table);

        const std::vector<uint8_t> out = bytesOf(block);
        ASSERT_EQ(out.size(), size_t(34 + 2 * 50 + 6 + 6));
        EXPECT_EQ(out[0], 4);
        EXPECT_EQ(out[1], 2);
        for (int32_t i = 0; i < 2; ++i) {
            const int32_t at = i == 0 ? 34 : 34 + 56;
            ColourSpecRecord r;
            std::memcpy(&r, out.data() + at, sizeof r);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + at + 50)), i == 0 ? "Moss" : "Ochre");
            // The head the record kept, up to the fields the upgrade sets.
            EXPECT_EQ(r.rgb[0], in[34 + 2] | in[34 + 3] << 8);
            EXPECT_EQ(+r.zero40, c.format <= 2 ? 0 : 0x20 + 40);
            EXPECT_EQ(+r.flagBit4, 0);
            for (uint8_t b : r.shortName) EXPECT_EQ(+b, 0);
            if (c.format <= 2) EXPECT_EQ(+r.end, -1);
            else EXPECT_EQ(+r.end, int16_t((0x20 + 48) | (0x20 + 49) << 8));
            EXPECT_EQ(+r.flagBits[0], c.format == 0 ? 3 : 7) << "format 0 kept its kind one step up";
            EXPECT_EQ(+r.halftoneCode, c.format == 0 ? 45 : 0x21);
            if (c.format < 4) {
                EXPECT_EQ(r.lab[0] | r.lab[1] | r.lab[2], 0);
                EXPECT_EQ(+r.legacyFlag, i == 0 ? 1 : int16_t((0x20 + 22) | (0x20 + 23) << 8));
            } else {
                EXPECT_EQ(+r.lab[0], (0x20 + 16) | (0x20 + 17) << 8);
            }
        }
        HandleDispose(block);
    }
}

// A damaged block, or one of a later format, gives no table and stays as it was; with the
// dispose flag it is released either way.
TEST(OlderDocumentsTest, DamagedColourListsGiveNoTable) {
    std::vector<uint8_t> good = colourListOf(1, 48, {{"Moss", 0}});
    std::vector<uint8_t> unended = good;
    unended.resize(34 + 48 + 2);
    unended[34 + 48] = 'M';
    unended[34 + 48 + 1] = 'o';
    std::vector<uint8_t> later = good;
    later[0] = 5;
    std::vector<uint8_t> tooMany = good;
    tooMany[1] = 255;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    for (const Case& c : {Case{"short of its head", std::vector<uint8_t>(20, 0)}, Case{"a name without its end", unended},
                          Case{"a later format", later}, Case{"more records than it holds", tooMany},
                          Case{"a record cut short", slice(good, 0, 34 + 30)}}) {
        SCOPED_TRACE(c.what);
        Handle block = blockOf(c.bytes);
        EXPECT_EQ(upgradeColourListBlock(block, false), nullptr);
        EXPECT_EQ(bytesOf(block), c.bytes);
        EXPECT_EQ(upgradeColourListBlock(block, true), nullptr);
    }
    EXPECT_EQ(upgradeColourListBlock(nullptr, true), nullptr);
    const int64_t before = MemoryBytesInUse();
    ColourTable* table = upgradeColourListBlock(blockOf(good), true);
    ASSERT_NE(table, nullptr);
    deleteColourTableHolder(&table);
    EXPECT_EQ(MemoryBytesInUse(), before) << "the block went with the dispose flag";
}

// The view takes the scale and its layout's listeners hear the scale on the screen: the
// program's factor during start-up, the layout's own once start-up has finished.
TEST(OlderDocumentsTest, ANewViewScaleIsToldToTheLayoutsListeners) {
    struct Probe : DocumentListener {
        std::vector<int32_t> scales;
        void applyNotification(const DocumentNotification& notification) override {
            if (auto* notice = dynamic_cast<const ScaleChangeNotice*>(&notification)) scales.push_back(notice->value);
        }
    };
    const int16_t savedStage = startupStage;
    DocumentRecord layout(0, nullptr, 0, 0);
    layout.typeSettings.scaleFactor = 0x18000;
    LayoutView view(layout.documentId, &layout);
    Probe probe;
    addDocumentListener(layout, &probe);
    startupStage = kStartupRunning;
    applyViewScale(view, 0x20000);
    EXPECT_EQ(view.viewScale(), 0x20000);
    startupStage = kStartupFinished;
    applyViewScale(view, 0x8000);
    EXPECT_EQ(probe.scales, (std::vector<int32_t>{FixedMultiply(0x20000, screenScaleFactor), 0xC000}));
    removeDocumentListener(layout, &probe);
    startupStage = savedStage;
    // A view of no layout only takes the scale.
    LayoutView alone(0);
    applyViewScale(alone, 0x30000);
    EXPECT_EQ(alone.viewScale(), 0x30000);
}

}  // namespace
