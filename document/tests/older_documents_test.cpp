#include "document/open/older_documents.h"

#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <fstream>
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
#include "fileformat/byte_swap.h"
#include "fileformat/tests/program_resources.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "resources/stored_record_forms.h"
#include "toolbox/tests/patterned_records.h"
#include "toolbox/tests/temp_file.h"
#include "document/document_settings_record.h"
#include "toolbox/files.h"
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

// An older file as its reader hands its parts over: crafted blocks, in order.
class CraftedParts : public OlderPartSource {
public:
    CraftedParts(uint8_t version, ByteOrderWord order, bool variant = false)
        : version_(version), order_(order), variant_(variant) {}
    ~CraftedParts() override {
        for (Handle h : blocks_) HandleDispose(h);
    }
    void add(const std::vector<uint8_t>& bytes) { blocks_.push_back(blockOf(bytes)); }
    uint8_t versionLetter() const override { return version_; }
    ByteOrderWord byteOrder() const override { return order_; }
    bool variantFile() const override { return variant_; }
    OSErr readPart(int16_t kind, Handle* block) override {
        kinds.push_back(kind);
        *block = nullptr;
        if (blocks_.empty()) return eofErr;
        *block = blocks_.front();
        blocks_.pop_front();
        return noErr;
    }
    std::vector<int16_t> kinds;

private:
    uint8_t version_;
    ByteOrderWord order_;
    bool variant_;
    std::deque<Handle> blocks_;
};

// The bytes of records as an older file of the order keeps them: 'MM' files by the swap
// template (which also gives the names their Mac form).
template <class Packed>
std::vector<uint8_t> storedRecords(const std::vector<Packed>& records, ByteOrderWord order, int16_t swapTemplate) {
    std::vector<uint8_t> bytes;
    for (const Packed& r : records) append(bytes, recordBytes(r));
    if (order != kLittleEndianOrder) {
        EXPECT_EQ(swapBytesByTemplate(bytes.data(), swapTemplate, static_cast<int32_t>(bytes.size()), 0), 1);
    }
    return bytes;
}

class OlderPartsTest : public ::testing::Test {
protected:
    ScopedProgramResources resources;
};

// The three templates swap every field of their records as the records' own layouts do;
// only the names differ, which take the Mac form.
TEST_F(OlderPartsTest, TheOlderTemplatesSwapAsTheRecordsLayoutsDo) {
    auto check = [](auto packed, int16_t swapTemplate, std::vector<std::pair<int32_t, int32_t>> names) {
        SCOPED_TRACE(swapTemplate);
        auto* bytes = reinterpret_cast<uint8_t*>(&packed);
        for (auto [at, length] : names) {
            std::memset(bytes + at, 0, static_cast<size_t>(length));
            std::memcpy(bytes + at, "Name", 5);
        }
        std::vector<uint8_t> byTemplate = recordBytes(packed);
        ASSERT_EQ(swapBytesByTemplate(byTemplate.data(), swapTemplate, static_cast<int32_t>(byTemplate.size()), 0), 1);
        std::vector<uint8_t> byLayout(sizeof packed);
        writeRecord(packed, byLayout.data(), true);
        for (auto [at, length] : names) {
            EXPECT_EQ(byTemplate[static_cast<size_t>(at)], 4) << "the name's length first";
            std::memcpy(byTemplate.data() + at, byLayout.data() + at, static_cast<size_t>(length));
        }
        EXPECT_EQ(byTemplate, byLayout);
    };
    check(patterned<PackedHjSet>(3), 48, {{48, 64}});
    check(patterned<PackedDashRecord>(5), 54, {{176, 64}});
    check(patterned<PackedListRecord>(7), 55, {{0, 64}});
    check(patterned<PackedParagraphStyle>(13), 47, {{0, 64}});
    check(patterned<PackedCharacterStyle>(17), 61, {{0, 64}});
}

struct Band {
    uint8_t version;
    ByteOrderWord order;
};
const Band kBands[] = {{64, kLittleEndianOrder}, {'A', kBigEndianOrder}, {'B', kLittleEndianOrder}, {'C', kBigEndianOrder}};

PackedListRecord listRecord(const char* name, int16_t firstStyle) {
    PackedListRecord r{};
    std::strcpy(r.name, name);
    r.flags = 0x8000;
    for (PackedListLevel& level : r.levels) {
        level.style = -1;
        level.styleKind = 1;
    }
    r.levels[0] = {firstStyle, 2, 3, 1, 4};
    r.levels[1] = {0, 5, 6, 1, 0};  // a level without a style keeps its kind
    r.levels[31] = {7, 0, 0, 1, 2};
    return r;
}

// List definitions of each band and order come in as they were stored, under new ids;
// before 'B' a used level's style kind is cleared. The part is of the kind the version
// reads; versions outside 64..'C' read nothing.
TEST_F(OlderPartsTest, OlderListDefinitionsComeInUnderNewIds) {
    for (const Band b : kBands) {
        SCOPED_TRACE(testing::Message() << b.version << " " << b.order);
        const std::vector<PackedListRecord> stored{listRecord("Numbers", 3), listRecord("Bullets", 0x7FFF)};
        CraftedParts file(b.version, b.order);
        file.add(storedRecords(stored, b.order, 55));
        ResourceTables tables;
        const int32_t before = tables.listDefinitions.count();
        ASSERT_EQ(readOldLists(file, tables.listDefinitions), noErr);
        EXPECT_EQ(file.kinds, (std::vector<int16_t>{int16_t(b.version < 'B' ? 3 : 4)}));
        ASSERT_EQ(tables.listDefinitions.count(), before + 2);
        for (int32_t i = 0; i < 2; ++i) {
            PackedListRecord want = stored[static_cast<size_t>(i)];
            if (b.version < 'B') {
                want.levels[0].styleKind = 0;
                want.levels[31].styleKind = 0;
                for (int32_t l = 2; l < 31; ++l) want.levels[l].styleKind = 0;  // -1 names a style too
            }
            ListDefinitionRecord expanded;
            expandListRecord(want, expanded);
            const auto& read = *static_cast<const ListDefinitionRecord*>(
                tables.listDefinitions.resourceAtIndex(before + i)->recordData());
            EXPECT_EQ(recordBytes(read), recordBytes(expanded)) << "record " << i;
        }
    }
    for (const uint8_t version : {uint8_t{63}, uint8_t{'D'}}) {
        CraftedParts file(version, kLittleEndianOrder);
        ResourceTables tables;
        EXPECT_EQ(readOldLists(file, tables.listDefinitions), noErr);
        EXPECT_TRUE(file.kinds.empty());
    }
}

// Dashes of each band keep their stored ids in a list emptied first; a dash whose id or
// element count cannot be kept ends the read.
TEST_F(OlderPartsTest, OlderDashesKeepTheirIds) {
    for (const Band b : kBands) {
        SCOPED_TRACE(testing::Message() << b.version << " " << b.order);
        PackedDashRecord first{}, second{};
        std::strcpy(first.name, "Long gaps");
        first.id = 20;
        first.elementCount = 4;
        first.elements[3] = 0x8000;
        first.capStyle = 2;
        std::strcpy(second.name, "Dots");
        second.id = 21;
        second.elementCount = 42;
        second.elements[41] = 0x10000;
        CraftedParts file(b.version, b.order);
        file.add(storedRecords(std::vector<PackedDashRecord>{first, second}, b.order, 54));
        ResourceTables tables;
        DashStripeRecord old{};
        std::strcpy(old.name, "Gone");
        ASSERT_EQ(tables.dashes.addRawRecord(&old, 30, nullptr), kResourceDone);
        ASSERT_EQ(readOldDashes(file, tables.dashes), noErr);
        EXPECT_LT(tables.dashes.resourceIndexOfId(30), 0) << "the list was emptied first";
        for (const PackedDashRecord& p : {first, second}) {
            const int32_t at = tables.dashes.resourceIndexOfId(p.id);
            ASSERT_GE(at, 0);
            DashStripeRecord want;
            expandDashRecord(p, want);
            EXPECT_EQ(recordBytes(*static_cast<const DashStripeRecord*>(tables.dashes.resourceAtIndex(at)->recordData())),
                      recordBytes(want));
        }
    }
    struct Damage {
        const char* what;
        int16_t id;
        uint8_t elements;
    };
    for (const Damage d : {Damage{"a negative id", -1, 2}, Damage{"more elements than the record holds", 22, 43}}) {
        SCOPED_TRACE(d.what);
        PackedDashRecord p{};
        p.id = d.id;
        p.elementCount = d.elements;
        CraftedParts file('A', kLittleEndianOrder);
        file.add(recordBytes(p));
        ResourceTables tables;
        EXPECT_EQ(readOldDashes(file, tables.dashes), paramErr);
    }
}

// H&J sets of each band come in their working form; those of the 'VKWa' variant lose the
// gaps of their records first.
TEST_F(OlderPartsTest, OlderHyphenationSetsComeInTheWorkingForm) {
    PackedHjSet tight = patterned<PackedHjSet>(11), loose = patterned<PackedHjSet>(90);
    for (PackedHjSet* set : {&tight, &loose}) std::memset(set->name, 0, sizeof set->name);
    std::strcpy(tight.name, "Tight");
    std::strcpy(loose.name, "Loose");
    tight.bytes4[3] = 0;  // the stored form of the default last-word setting
    auto expectWorking = [&](Handle sets) {
        ASSERT_NE(sets, nullptr);
        ASSERT_EQ(HandleSize(sets), 2 * int32_t(sizeof(HjSetRecord)));
        int32_t i = 0;
        for (const PackedHjSet& p : {tight, loose}) {
            HjSetRecord want;
            expandHyphenationRecord(p, want);
            EXPECT_EQ(slice(bytesOf(sets), i * int32_t(sizeof want), sizeof want), recordBytes(want)) << "set " << i;
            ++i;
        }
        HandleDispose(sets);
    };
    for (const Band b : kBands) {
        SCOPED_TRACE(testing::Message() << b.version << " " << b.order);
        CraftedParts file(b.version, b.order);
        file.add(storedRecords(std::vector<PackedHjSet>{tight, loose}, b.order, 48));
        Handle sets = nullptr;
        ASSERT_EQ(readOldHyphenation(file, &sets), noErr);
        expectWorking(sets);
    }
    // The variant's 148-byte records: the pieces with gaps between them.
    std::vector<uint8_t> variant;
    for (const PackedHjSet& p : {tight, loose}) {
        const std::vector<uint8_t> packed = recordBytes(p);
        std::vector<uint8_t> r(148, 0xEE);
        std::memcpy(r.data(), packed.data(), 24);
        std::memcpy(r.data() + 36, packed.data() + 24, 8);
        std::memcpy(r.data() + 56, packed.data() + 32, 8);
        std::memcpy(r.data() + 76, packed.data() + 40, 8);
        std::memcpy(r.data() + 84, packed.data() + 48, 64);
        append(variant, r);
    }
    CraftedParts file('A', kLittleEndianOrder, true);
    file.add(variant);
    Handle sets = nullptr;
    ASSERT_EQ(readOldHyphenation(file, &sets), noErr);
    expectWorking(sets);
}

// A part that is not whole records, or one the file cannot give, ends each read with its
// code and nothing made.
TEST_F(OlderPartsTest, APartOfBrokenRecordsIsRefused) {
    {
        CraftedParts file('B', kLittleEndianOrder);
        file.add(std::vector<uint8_t>(kPackedListRecordSize + 1, 0));
        ResourceTables tables;
        const int32_t before = tables.listDefinitions.count();
        EXPECT_EQ(readOldLists(file, tables.listDefinitions), paramErr);
        EXPECT_EQ(tables.listDefinitions.count(), before);
    }
    {
        CraftedParts file('B', kBigEndianOrder);
        file.add(std::vector<uint8_t>(kPackedDashRecordSize - 1, 0));
        ResourceTables tables;
        EXPECT_EQ(readOldDashes(file, tables.dashes), paramErr);
    }
    for (bool variant : {false, true}) {
        CraftedParts file('A', kLittleEndianOrder, variant);
        file.add(std::vector<uint8_t>(kPackedHyphenationRecordSize + 2, 0));
        Handle sets = nullptr;
        EXPECT_EQ(readOldHyphenation(file, &sets), paramErr);
        EXPECT_EQ(sets, nullptr);
    }
    CraftedParts empty('A', kLittleEndianOrder);
    Handle sets = nullptr;
    EXPECT_EQ(readOldHyphenation(empty, &sets), eofErr) << "the file's own code";
    EXPECT_EQ(sets, nullptr);
    ResourceTables tables;
    EXPECT_EQ(readOldLists(empty, tables.listDefinitions), eofErr);
}

// An older file of a header and its header block, written to a test file of its own.
class OlderHeaderFile {
public:
    OlderHeaderFile(uint8_t version, ByteOrderWord order, const std::vector<uint8_t>& block) {
        std::vector<uint8_t> bytes(16, 0);
        const bool little = order == kLittleEndianOrder;
        bytes[little ? 0 : 1] = version;
        bytes[2] = bytes[3] = little ? 'I' : 'M';
        std::memcpy(bytes.data() + 4, "VKW3", 4);
        append(bytes, block);
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_EQ(FileSpecFromPath(path_.c_str(), &fileSpec), noErr);
    }
    ~OlderHeaderFile() { removeTempFile(path_); }
    // Puts bytes over the file's own at the offset.
    void patch(int32_t at, const std::vector<uint8_t>& bytes) {
        std::fstream f(path_, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(at);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    FileSpec fileSpec{};

private:
    std::string path_ = tempPath("older_header");
};

// A header block as the file keeps it: 'MM' files in the Mac form of the version's
// template, and scrambled when asked.
std::vector<uint8_t> storedHeaderBlock(std::vector<uint8_t> host, uint8_t version, ByteOrderWord order, bool scrambled) {
    if (order != kLittleEndianOrder) {
        const int16_t t = version >= 64 ? 46 : version == '?' ? 39 : version < ';' ? 14 : 4;
        EXPECT_EQ(swapBytesByTemplate(host.data(), t, static_cast<int32_t>(host.size()), 0), 1);
    }
    if (scrambled)
        for (size_t i = 0; i < host.size(); ++i) host[i] ^= static_cast<uint8_t>(i);
    return host;
}

// The header block of each version and order comes back in host order, of the size its
// version gives; the read stage is 2, or 4 where the block marks it.
TEST_F(OlderPartsTest, OlderHeadersReadTheBlockOfTheirVersion) {
    struct Case {
        uint8_t version;
        ByteOrderWord order;
        int32_t size;
        bool scrambled;
    };
    const Case cases[] = {{'/', kLittleEndianOrder, 0, false},  {'0', kLittleEndianOrder, 272, false},
                          {'=', kLittleEndianOrder, 272, true},  {'>', kLittleEndianOrder, 312, false},
                          {'9', kBigEndianOrder, 272, false},    {':', kBigEndianOrder, 312, true},
                          {'?', kBigEndianOrder, 312, false},    {'A', kLittleEndianOrder, 492, false},
                          {'A', kBigEndianOrder, 492, true},     {'C', kBigEndianOrder, 492, false}};
    for (const Case& c : cases) {
        for (bool marked : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.version << " " << c.order << " marked " << marked);
            std::vector<uint8_t> host;
            if (c.size) {
                host = c.size == 492 ? recordBytes(patterned<DocumentSettingsRecord>(c.version))
                                     : slice(recordBytes(patterned<DocumentSettingsRecord>(c.version)), 0, c.size);
                host[6] = static_cast<uint8_t>(marked ? host[6] | 1 : host[6] & ~1);
                host[265] = 0;  // not enciphered
            }
            OlderHeaderFile file(c.version, c.order, storedHeaderBlock(host, c.version, c.order, c.scrambled));
            headerScrambleFlag = c.scrambled ? 1 : 0;
            olderReadStage = 0;
            DocumentFileHeader header{};
            Handle block = nullptr;
            int16_t ref = 0;
            DocumentCipherContext cipher{};
            ASSERT_EQ(readOldHeader(file.fileSpec, header, &block, &ref, &cipher), noErr);
            headerScrambleFlag = 0;
            EXPECT_NE(ref, 0);
            FileClose(ref);
            EXPECT_EQ(+cipher.enciphers, 0);
            EXPECT_EQ(headerFieldValue(header.versionCode, header.byteOrder), c.version);
            if (!c.size) {
                EXPECT_EQ(block, nullptr);
                EXPECT_EQ(olderReadStage, kOlderHeaderRead);
                continue;
            }
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(bytesOf(block), host);
            EXPECT_EQ(olderReadStage, marked ? kOlderMarkedRead : kOlderHeaderRead);
            HandleDispose(block);
        }
    }
}

// Template 46 swaps the settings record as its own layout does.
TEST_F(OlderPartsTest, TheSettingsTemplateSwapsAsTheRecordDoes) {
    const DocumentSettingsRecord record = patterned<DocumentSettingsRecord>(9);
    std::vector<uint8_t> byTemplate = recordBytes(record), byLayout(sizeof record);
    ASSERT_EQ(swapBytesByTemplate(byTemplate.data(), 46, static_cast<int32_t>(byTemplate.size()), 0), 1);
    writeRecord(record, byLayout.data(), true);
    EXPECT_EQ(byTemplate, byLayout);
}

// From 'B' the cipher flag of the block gives a key of the document's own; before 'B'
// the flag means nothing.
TEST_F(OlderPartsTest, AnEncipheredHeaderGivesTheDocumentsKey) {
    for (const uint8_t version : {uint8_t{'A'}, uint8_t{'B'}, uint8_t{'C'}}) {
        SCOPED_TRACE(version);
        DocumentSettingsRecord record = patterned<DocumentSettingsRecord>(1);
        auto* bytes = reinterpret_cast<uint8_t*>(&record);
        bytes[265] = 0x10;
        const uint32_t seeds[4] = {0x11111111, 0x22222222, 0x33333333, 0xFFFFFFFF};
        std::memcpy(bytes + 368, seeds, sizeof seeds);
        OlderHeaderFile file(version, kLittleEndianOrder, recordBytes(record));
        DocumentFileHeader header{};
        Handle block = nullptr;
        int16_t ref = 0;
        DocumentCipherContext cipher{};
        ASSERT_EQ(readOldHeader(file.fileSpec, header, &block, &ref, &cipher), noErr);
        FileClose(ref);
        HandleDispose(block);
        EXPECT_EQ(+cipher.enciphers, version >= 'B' ? 1 : 0);
        if (version >= 'B') {
            for (int i = 0; i < 4; ++i) EXPECT_EQ(cipher.key[i], documentCipherSettings().key[i] ^ seeds[i]);
        }
    }
}

// A file that is missing or shorter than its header block answers its error, and leaves
// no file open and no block.
TEST_F(OlderPartsTest, AMissingOrShortHeaderIsAnError) {
    DocumentFileHeader header{};
    Handle block = nullptr;
    int16_t ref = 0;
    DocumentCipherContext cipher{};
    FileSpec missing{};
    ASSERT_EQ(FileSpecFromPath(tempPath("older_missing").c_str(), &missing), noErr);
    EXPECT_EQ(readOldHeader(missing, header, &block, &ref, &cipher), fnfErr);
    for (const int32_t size : {0, 100, 491}) {
        SCOPED_TRACE(size);
        OlderHeaderFile file('A', kLittleEndianOrder, std::vector<uint8_t>(static_cast<size_t>(size), 0));
        EXPECT_EQ(readOldHeader(file.fileSpec, header, &block, &ref, &cipher), eofErr);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(ref, 0);
    }
    // A byte order that is neither 'II' nor 'MM' is no older file.
    OlderHeaderFile file('A', kLittleEndianOrder, std::vector<uint8_t>(492, 0));
    file.patch(2, {'X', 'X'});
    EXPECT_EQ(readOldHeader(file.fileSpec, header, &block, &ref, &cipher), paramErr);
    EXPECT_EQ(ref, 0);
}

PackedParagraphStyle paragraphStyle(const char* name, uint16_t tabs, uint8_t seed) {
    PackedParagraphStyle p = patterned<PackedParagraphStyle>(seed);
    std::memset(p.header.name, 0, sizeof p.header.name);
    std::strcpy(p.header.name, name);
    p.tabCount = tabs;
    p.tabs = 0;
    return p;
}

PackedCharacterStyle characterStyle(const char* name, uint8_t seed) {
    PackedCharacterStyle c = patterned<PackedCharacterStyle>(seed);
    std::memset(c.header.name, 0, sizeof c.header.name);
    std::strcpy(c.header.name, name);
    c.header.styleFlags &= static_cast<uint16_t>(~kStyleFlagCharacterStyle);
    return c;
}

// Records as a file of the version keeps them: version 64's without the 4 bytes at +76.
template <class Packed>
std::vector<uint8_t> storedStyles(std::vector<Packed> records, uint8_t version, ByteOrderWord order, int16_t t) {
    std::vector<uint8_t> bytes = storedRecords(records, order, t);
    if (version != 64) return bytes;
    std::vector<uint8_t> cut;
    for (size_t at = 0; at < bytes.size(); at += sizeof(Packed)) {
        cut.insert(cut.end(), bytes.begin() + long(at), bytes.begin() + long(at) + 76);
        cut.insert(cut.end(), bytes.begin() + long(at) + 80, bytes.begin() + long(at + sizeof(Packed)));
    }
    return cut;
}

// Style sheets of each band come in their working form: the paragraph styles with their
// own tab stops, the character styles marked as such; version 64's records grow by the
// four zero bytes at +76.
TEST_F(OlderPartsTest, OlderStyleSheetsComeInTheWorkingForm) {
    const Band bands[] = {{64, kLittleEndianOrder}, {64, kBigEndianOrder}, {'A', kBigEndianOrder}, {'B', kLittleEndianOrder}};
    for (const Band b : bands) {
        SCOPED_TRACE(testing::Message() << b.version << " " << b.order);
        std::vector<PackedParagraphStyle> paragraphs{paragraphStyle("Body", 2, 3), paragraphStyle("Heading", 0, 40)};
        std::vector<PackedCharacterStyle> characters{characterStyle("Emphasis", 5), characterStyle("Strong", 60)};
        const std::vector<TabStop> stops{{{1, 0, 0, 0}, 0x240000}, {{2, 0, 0, 0}, 0x480000}};
        CraftedParts file(b.version, b.order);
        file.add(storedStyles(paragraphs, b.version, b.order, 47));
        file.add(storedRecords(stops, b.order, 62));
        file.add(storedStyles(characters, b.version, b.order, 61));
        if (b.version == 64) {
            for (auto& p : paragraphs) p.header.value76 = 0;
            for (auto& c : characters) c.header.value76 = 0;
        }
        Handle paragraphOut = nullptr, characterOut = nullptr;
        ASSERT_EQ(readOldStyleSheets(file, &paragraphOut, &characterOut), noErr);
        EXPECT_EQ(file.kinds.size(), 3u);
        ASSERT_NE(paragraphOut, nullptr);
        ASSERT_NE(characterOut, nullptr);
        ASSERT_EQ(HandleSize(paragraphOut), 2 * int32_t(sizeof(ParagraphStyleRecord)));
        for (int32_t i = 0; i < 2; ++i) {
            ParagraphStyleRecord read;
            std::memcpy(&read, *paragraphOut + i * int32_t(sizeof read), sizeof read);
            ParagraphStyleRecord want;
            ASSERT_EQ(expandParagraphStyle(paragraphs[size_t(i)], stops.data(), want), noErr);
            const Handle readTabs = Handle::fromRef(read.tabs), wantTabs = Handle::fromRef(want.tabs);
            if (i == 0) {
                ASSERT_TRUE(readTabs);
                EXPECT_EQ(bytesOf(readTabs), bytesOf(wantTabs));
            } else {
                EXPECT_FALSE(readTabs);
            }
            releaseParagraphTabs(want);
            releaseParagraphTabs(read);
            read.tabs = want.tabs = 0;
            EXPECT_EQ(recordBytes(read), recordBytes(want)) << "paragraph style " << i;
        }
        ASSERT_EQ(HandleSize(characterOut), 2 * int32_t(sizeof(CharacterStyleRecord)));
        for (int32_t i = 0; i < 2; ++i) {
            CharacterStyleRecord read, want;
            std::memcpy(&read, *characterOut + i * int32_t(sizeof read), sizeof read);
            expandCharacterStyle(characters[size_t(i)], want);
            EXPECT_TRUE(read.header.styleFlags & kStyleFlagCharacterStyle);
            want.header.styleFlags |= kStyleFlagCharacterStyle;
            EXPECT_EQ(recordBytes(read), recordBytes(want)) << "character style " << i;
        }
        HandleDispose(paragraphOut);
        HandleDispose(characterOut);
    }
}

// Fewer tab stops than a style counts keep those there are; a part of broken records
// gives nothing, and versions outside 64..'B' read nothing.
TEST_F(OlderPartsTest, OlderStyleSheetsTrustNoCount) {
    {
        CraftedParts file('A', kLittleEndianOrder);
        file.add(storedRecords(std::vector<PackedParagraphStyle>{paragraphStyle("Body", 0xFFFF, 1)}, kLittleEndianOrder, 47));
        file.add(recordBytes(TabStop{{1, 0, 0, 0}, 0x10000}));
        file.add({});
        Handle paragraphs = nullptr, characters = nullptr;
        ASSERT_EQ(readOldStyleSheets(file, &paragraphs, &characters), noErr);
        ParagraphStyleRecord read;
        std::memcpy(&read, *paragraphs, sizeof read);
        EXPECT_EQ(+read.tabCount, 1);
        EXPECT_EQ(HandleSize(Handle::fromRef(read.tabs)), int32_t(sizeof(TabStop)));
        releaseParagraphTabs(read);
        HandleDispose(paragraphs);
        EXPECT_EQ(HandleSize(characters), 0);
        HandleDispose(characters);
    }
    for (const uint8_t version : {uint8_t{64}, uint8_t{'B'}}) {
        SCOPED_TRACE(version);
        CraftedParts file(version, kLittleEndianOrder);
        file.add(storedRecords(std::vector<PackedParagraphStyle>{paragraphStyle("Body", 1, 1)}, kLittleEndianOrder, 47));
        file.add(recordBytes(TabStop{{1, 0, 0, 0}, 0x10000}));
        file.add(std::vector<uint8_t>(kPackedCharacterStyleSize + 3, 0));
        Handle paragraphs = nullptr, characters = nullptr;
        const int64_t before = MemoryBytesInUse();
        EXPECT_EQ(readOldStyleSheets(file, &paragraphs, &characters), paramErr);
        EXPECT_EQ(paragraphs, nullptr);
        EXPECT_EQ(characters, nullptr);
        EXPECT_LE(MemoryBytesInUse(), before) << "the tab stops read went with the styles";
    }
    for (const uint8_t version : {uint8_t{63}, uint8_t{'C'}}) {
        CraftedParts file(version, kLittleEndianOrder);
        Handle paragraphs = nullptr, characters = nullptr;
        EXPECT_EQ(readOldStyleSheets(file, &paragraphs, &characters), noErr);
        EXPECT_TRUE(file.kinds.empty());
    }
}

// The blocks a previous read left in the outputs are released before the read, whatever
// it answers.
TEST_F(OlderPartsTest, OlderStyleSheetsReleaseThePreviousOutputs) {
    auto readInto = [](Handle* paragraphs, Handle* characters) {
        CraftedParts file('A', kLittleEndianOrder);
        file.add(storedRecords(std::vector<PackedParagraphStyle>{paragraphStyle("Body", 1, 1)}, kLittleEndianOrder, 47));
        file.add(recordBytes(TabStop{{1, 0, 0, 0}, 0x10000}));
        file.add(storedRecords(std::vector<PackedCharacterStyle>{characterStyle("Emphasis", 2)}, kLittleEndianOrder, 61));
        return readOldStyleSheets(file, paragraphs, characters);
    };
    const int64_t before = MemoryBytesInUse();
    Handle paragraphs = nullptr, characters = nullptr;
    ASSERT_EQ(readInto(&paragraphs, &characters), noErr);
    const int64_t once = MemoryBytesInUse();
    ASSERT_EQ(readInto(&paragraphs, &characters), noErr);
    EXPECT_EQ(MemoryBytesInUse(), once) << "the first read's blocks and tab stops went";
    // A read that fails leaves no blocks, and the previous ones went too.
    CraftedParts broken('A', kLittleEndianOrder);
    broken.add(std::vector<uint8_t>(kPackedParagraphStyleSize + 1, 0));
    EXPECT_EQ(readOldStyleSheets(broken, &paragraphs, &characters), paramErr);
    EXPECT_EQ(paragraphs, nullptr);
    EXPECT_EQ(characters, nullptr);
    EXPECT_EQ(MemoryBytesInUse(), before);
}

}  // namespace
