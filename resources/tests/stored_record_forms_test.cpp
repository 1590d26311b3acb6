#include "resources/stored_record_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "fileformat/file_error.h"
#include "fileformat/handle_stream.h"
#include "fonts/font_families.h"
#include "fonts/font_service.h"
#include "resources/resource_tables.h"
#include "resources/tests/program_resources.h"
#include "toolbox/tests/patterned_records.h"

namespace {

// What packing can keep of a packed record: the fields that only the list writer sets,
// the bytes stored as zero, the high byte of the kind word and packed flag bits 12-13
// (stored from the working form only) are cleared; names are C strings.
void clearUnkept(PackedCharacterAttributes& p) { p.kind42 &= 0x00FF; }
void clearUnkept(PackedStyleHeader& p) {
    p.position = 0;
    std::memset(p.name + 20, 0, sizeof p.name - 20);
}
void clearUnkept(PackedParagraphAttributes& p) {
    p.flags &= 0x0FFF;
    p.bytes10[0] = 0;
    p.value36 = 0;
    std::memset(p.bytes90, 0, 2);
}

class StoredRecordFormsTest : public ::testing::Test {
    ProgramResources resources_;
};

// Every byte that the packed forms keep comes back through expand and pack, and the
// working fields land where the layouts place them.
TEST_F(StoredRecordFormsTest, PackedRecordsComeBackThroughTheWorkingForm) {
    PackedCharacterStyle character = patterned<PackedCharacterStyle>(5);
    clearUnkept(character.header);
    clearUnkept(character.character);
    CharacterStyleRecord workingCharacter;
    expandCharacterStyle(character, workingCharacter);
    EXPECT_EQ(+workingCharacter.character.colourId, +character.character.colourId) << "packed +12 is working +72";
    EXPECT_EQ(+workingCharacter.character.blockValue64, +character.character.value16) << "packed +16 is working +64";
    EXPECT_EQ(+workingCharacter.character.blockValue68, 0x10000);
    EXPECT_EQ(+workingCharacter.character.reserved12, 0);
    EXPECT_EQ(+workingCharacter.character.bytes36[3], uint8_t(character.character.kind42));
    EXPECT_EQ(+workingCharacter.header.styleFlags, +character.header.styleFlags) << "packed +70 is working +68";
    EXPECT_EQ(+workingCharacter.header.basedOnId, int32_t(character.header.basedOn)) << "sign-extended";
    PackedCharacterStyle back;
    packCharacterStyle(workingCharacter, back);
    EXPECT_EQ(recordBytes(back), recordBytes(character));

    PackedParagraphStyle paragraph = patterned<PackedParagraphStyle>(11);
    clearUnkept(paragraph.header);
    clearUnkept(paragraph.paragraph);
    clearUnkept(paragraph.character);
    paragraph.tabs = 0;
    paragraph.tabCount = 2;
    const TabStop tabs[2] = {patterned<TabStop>(1), patterned<TabStop>(9)};
    ParagraphStyleRecord workingParagraph;
    ASSERT_EQ(expandParagraphStyle(paragraph, tabs, workingParagraph), noErr);
    EXPECT_EQ(+workingParagraph.characterStyleId, int32_t(paragraph.characterStyle));
    EXPECT_EQ(+workingParagraph.hjSetId, +paragraph.paragraph.word8) << "paragraph attributes +8";
    EXPECT_EQ(+workingParagraph.firstRule.colourId, +paragraph.paragraph.word46) << "packed +46 is working +56";
    EXPECT_EQ(+workingParagraph.firstRule.shade, 0x10000);
    EXPECT_EQ(+workingParagraph.secondRule.shade, 0x10000);
    EXPECT_EQ(+workingParagraph.secondRule.colourId, +paragraph.paragraph.word70) << "packed +70 is working +100";
    ASSERT_EQ(+workingParagraph.tabCount, 2);
    Handle h = Handle::fromRef(workingParagraph.tabs);
    ASSERT_TRUE(h);
    EXPECT_EQ(std::memcmp(*h, tabs, sizeof tabs), 0);
    PackedParagraphStyle backParagraph;
    packParagraphStyle(workingParagraph, backParagraph);
    EXPECT_EQ(recordBytes(backParagraph), recordBytes(paragraph));
    releaseParagraphTabs(workingParagraph);

    // Without tab stops the tab fields pack as zero.
    ParagraphStyleRecord noTabs = workingParagraph;
    noTabs.tabs = 0;
    noTabs.tabResourceId = 7;
    noTabs.tabCount = 3;
    packParagraphStyle(noTabs, backParagraph);
    EXPECT_EQ(+backParagraph.tabResourceId, 0);
    EXPECT_EQ(+backParagraph.tabCount, 0);
    EXPECT_EQ(+backParagraph.tabs, 0u);

    PackedListRecord list = patterned<PackedListRecord>(3);
    clearUnkept(*reinterpret_cast<PackedStyleHeader*>(&list));  // the name only
    list.position = 0;
    list.flags &= 0x8000;
    list.levels[0].style = -1;
    ListDefinitionRecord workingList;
    expandListRecord(list, workingList);
    EXPECT_EQ(+workingList.entries[0].styleId, -1) << "sign-extended";
    EXPECT_EQ(+workingList.entries[31].formatStyleId, int32_t(list.levels[31].formatStyle));
    PackedListRecord backList;
    packListRecord(workingList, backList);
    EXPECT_EQ(recordBytes(backList), recordBytes(list));
}

TEST_F(StoredRecordFormsTest, ParagraphFlagWordsMoveTheirBits) {
    const struct {
        uint16_t packed, working;
    } table[] = {{0x00FF, 0x00FF}, {0x0100, 0x0200}, {0x0200, 0x0800}, {0x0400, 0x1000}, {0x0800, 0x2000}};
    for (const auto& row : table) {
        EXPECT_EQ(convertParagraphFlags(row.packed), row.working);
        EXPECT_EQ(convertParagraphFlagsBack(row.working), row.packed);
    }
    // Bits only the working form has are dropped; 14 and 15 pack as 12 and 13.
    EXPECT_EQ(convertParagraphFlagsBack(0x0500), 0);
    EXPECT_EQ(convertParagraphFlagsBack(0xC000), 0x3000);
    EXPECT_EQ(convertParagraphFlags(0x3000), 0);
}

// Handles of format records: each packed record comes back through the working form
// (the fields that only packing leaves out cleared), the target holds as many records as
// the source holds whole, and a style id wider than its packed 16 bits is refused.
TEST_F(StoredRecordFormsTest, FormatRecordArraysConvertEveryRecord) {
    PackedCharacterFormatRecord character[2] = {patterned<PackedCharacterFormatRecord>(3),
                                                patterned<PackedCharacterFormatRecord>(40)};
    PackedParagraphFormatRecord paragraph[2] = {patterned<PackedParagraphFormatRecord>(7),
                                                patterned<PackedParagraphFormatRecord>(90)};
    for (auto& r : character) {
        r.pad6 = 0;
        clearUnkept(r.attributes);
    }
    for (auto& r : paragraph) {
        r.pad6 = 0;
        clearUnkept(r.attributes);
    }
    Handle packed = HandleNew(2 * 64 + 5);  // five bytes of no whole record
    std::memcpy(*packed, character, sizeof character);
    Handle working = nullptr;
    ASSERT_EQ(expandCharacterFormatRecords(packed, &working), noErr);
    ASSERT_EQ(HandleSize(working), 2 * 96);
    CharacterFormatRecord w;
    std::memcpy(&w, *working + 96, sizeof w);
    EXPECT_EQ(+w.styleId, int32_t(character[1].styleId)) << "sign-extended";
    EXPECT_EQ(+w.useCount, character[1].useCount);
    EXPECT_EQ(+w.attributes.blockValue68, 0x10000);
    Handle back = nullptr;
    ASSERT_EQ(packCharacterFormatRecords(working, &back), noErr);
    ASSERT_EQ(HandleSize(back), 2 * 64);
    EXPECT_EQ(std::memcmp(*back, character, sizeof character), 0);
    HandleDispose(back);
    // A style id that the packed 16 bits cannot hold fails the packing.
    w.styleId = 0x8000;
    std::memcpy(*working, &w, sizeof w);
    Handle old = HandleNew(4);
    back = old;
    EXPECT_EQ(packCharacterFormatRecords(working, &back), paramErr);
    EXPECT_EQ(back, Handle()) << "the target is cleared";
    HandleDispose(old);
    HandleDispose(working);
    HandleDispose(packed);

    packed = HandleNew(sizeof paragraph);
    std::memcpy(*packed, paragraph, sizeof paragraph);
    ASSERT_EQ(expandParagraphFormatRecords(packed, &working), noErr);
    ASSERT_EQ(HandleSize(working), 2 * 144);
    ParagraphFormatRecord p;
    std::memcpy(&p, *working, sizeof p);
    EXPECT_EQ(+p.attributes.hjSetId, +paragraph[0].attributes.word8);
    EXPECT_EQ(+p.attributes.tabListRef, +paragraph[0].attributes.word88) << "packed +88 is working +128";
    ASSERT_EQ(packParagraphFormatRecords(working, &back), noErr);
    EXPECT_EQ(std::memcmp(*back, paragraph, sizeof paragraph), 0);
    HandleDispose(back);
    HandleDispose(working);
    HandleDispose(packed);

    // No records: no handle.
    old = HandleNew(4);
    working = old;
    EXPECT_EQ(expandParagraphFormatRecords(nullptr, &working), noErr);
    EXPECT_EQ(working, Handle());
    HandleDispose(old);
}

// The rules' shades come back from the packed form: every field of a paragraph format
// record is as it was with either rule at no, half and full shade, a record of a file that
// kept no shades reads both rules as full, and a shade outside 0 to full, which the
// packed form cannot hold, fails the packing instead of being cut.
TEST_F(StoredRecordFormsTest, ParagraphRulesKeepTheirShadesThroughThePackedForm) {
    // A working record that holds only what packing keeps.
    PackedParagraphFormatRecord source = patterned<PackedParagraphFormatRecord>(21);
    source.pad6 = 0;
    clearUnkept(source.attributes);
    Handle packed = HandleNew(sizeof source);
    std::memcpy(*packed, &source, sizeof source);
    Handle expanded = nullptr;
    ASSERT_EQ(expandParagraphFormatRecords(packed, &expanded), noErr);
    ParagraphFormatRecord base;
    std::memcpy(&base, *expanded, sizeof base);
    HandleDispose(expanded);
    HandleDispose(packed);
    int32_t shade[2];
    std::memcpy(&shade[0], base.attributes.bytes46 + 6, 4);
    std::memcpy(&shade[1], base.attributes.bytes90 + 6, 4);
    EXPECT_EQ(shade[0], 0x10000) << "a file that kept no shade: the rule above is full";
    EXPECT_EQ(shade[1], 0x10000) << "and the rule below";

    const int32_t shades[] = {0, 0x8000, 0x10000, 1, 0xFFFF};
    for (int32_t above : shades)
        for (int32_t below : shades) {
            SCOPED_TRACE(testing::Message() << "above " << above << ", below " << below);
            ParagraphFormatRecord w = base;
            std::memcpy(w.attributes.bytes46 + 6, &above, 4);
            std::memcpy(w.attributes.bytes90 + 6, &below, 4);
            Handle working = HandleNew(sizeof w);
            std::memcpy(*working, &w, sizeof w);
            Handle back = nullptr, again = nullptr;
            ASSERT_EQ(packParagraphFormatRecords(working, &back), noErr);
            ASSERT_EQ(expandParagraphFormatRecords(back, &again), noErr);
            ASSERT_EQ(HandleSize(again), int32_t(sizeof w));
            EXPECT_EQ(std::memcmp(*again, &w, sizeof w), 0) << "every field comes back";
            HandleDispose(again);
            HandleDispose(back);
            HandleDispose(working);

            // A paragraph style keeps them too.
            ParagraphStyleRecord style{};
            std::memcpy(reinterpret_cast<uint8_t*>(&style) + 106, &w.attributes, sizeof w.attributes);
            PackedParagraphStyle packedStyle;
            ASSERT_TRUE(packParagraphStyle(style, packedStyle));
            ParagraphStyleRecord read;
            ASSERT_EQ(expandParagraphStyle(packedStyle, nullptr, read), noErr);
            EXPECT_EQ(+read.firstRule.shade, above);
            EXPECT_EQ(+read.secondRule.shade, below);
        }

    for (const int32_t wrong : {-1, 0x10001, INT32_MIN, INT32_MAX})
        for (int rule = 0; rule < 2; ++rule) {
            SCOPED_TRACE(testing::Message() << "shade " << wrong << " of rule " << rule);
            ParagraphFormatRecord w = base;
            std::memcpy(rule == 0 ? w.attributes.bytes46 + 6 : w.attributes.bytes90 + 6, &wrong, 4);
            Handle working = HandleNew(sizeof w);
            std::memcpy(*working, &w, sizeof w);
            Handle back = nullptr;
            EXPECT_EQ(packParagraphFormatRecords(working, &back), paramErr);
            EXPECT_EQ(back, Handle());
            HandleDispose(working);
            ParagraphStyleRecord style{};
            std::memcpy(reinterpret_cast<uint8_t*>(&style) + 106, &w.attributes, sizeof w.attributes);
            PackedParagraphStyle packedStyle;
            EXPECT_FALSE(packParagraphStyle(style, packedStyle));
        }
}

// The system's fonts for one test alone.
struct SystemFontsScope {
    bool had = fontServiceExists();
    SystemFontsScope() { initFontService(); }
    ~SystemFontsScope() {
        if (!had) destroyFontService();
    }
};

// A name list of the given fonts, as the text tables keep it.
Handle nameListOf(const std::vector<std::pair<int16_t, std::string>>& fonts) {
    std::vector<uint8_t> bytes(2);
    for (const auto& [font, name] : fonts) {
        const uint8_t head[4] = {uint8_t(font & 0xFF), uint8_t(uint16_t(font) >> 8), 0, 0};
        bytes.insert(bytes.end(), head, head + 4);
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
        bytes.push_back(0);
    }
    const int16_t count = static_cast<int16_t>(fonts.size());
    std::memcpy(bytes.data(), &count, 2);
    Handle h = HandleNew(static_cast<int32_t>(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// A save in format 'C' of text in a font of the Cyrillic script kind (7), twice, and once
// of no script of its own: one new font number, one entry, a name for it in the list, and
// the two records of that script remapped when packed; the table goes with the packing.
TEST_F(StoredRecordFormsTest, AFontInAScriptOfItsOwnIsStoredAsOneFontOfItsOwn) {
    SystemFontsScope fonts;
    const int16_t sans = fontService().fontNumberOfName("DejaVu Sans");
    ASSERT_GT(sans, 0);
    CharacterFormatRecord records[3];
    for (int i = 0; i < 3; ++i) {
        records[i] = CharacterFormatRecord{};
        records[i].useCount = 1;
        records[i].attributes.fontNumber = sans;
        records[i].attributes.fontSize = (10 + i) << 16;
        records[i].attributes.bytes36[3] = i < 2 ? 7 : 0;
    }
    Handle working = HandleNew(sizeof records);
    std::memcpy(*working, records, sizeof records);
    Handle list = nameListOf({{sans, "DejaVu Sans"}});
    Handle names = nullptr;
    ASSERT_EQ(buildFontRemapTable(list, working, &names), noErr);
    ASSERT_EQ(fontRemapTable().size(), 1u);
    const FontRemapEntry entry = fontRemapTable()[0];
    EXPECT_EQ(entry.source, sans);
    EXPECT_EQ(entry.kind, 7);
    EXPECT_GE(entry.font, fontService().fontCount() + 1000);
    char unused[256];
    EXPECT_FALSE(fontService().fontName(entry.font, unused)) << "a number the font service does not use";
    ASSERT_TRUE(names);
    const std::vector<NameListEntry> read = readNameList(names);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].family, "DejaVu Sans Cyr");
    EXPECT_EQ(read[1].font, entry.font);

    Handle packed = nullptr;
    ASSERT_EQ(packCharacterFormatRecords(working, &packed), noErr);
    PackedCharacterFormatRecord p[3];
    std::memcpy(p, *packed, sizeof p);
    EXPECT_EQ(+p[0].attributes.fontNumber, +entry.font);
    EXPECT_EQ(+p[1].attributes.fontNumber, +entry.font);
    EXPECT_EQ(+p[2].attributes.fontNumber, +sans) << "no script of its own";
    EXPECT_TRUE(fontRemapTable().empty());
    HandleDispose(packed);
    HandleDispose(names);

    // A list that names the font already adds nothing.
    HandleDispose(list);
    list = nameListOf({{sans, "DejaVu Sans"}, {900, "DejaVu Sans Cyr"}});
    ASSERT_EQ(buildFontRemapTable(list, working, &names), noErr);
    EXPECT_TRUE(fontRemapTable().empty());
    EXPECT_EQ(names, Handle());
    HandleDispose(list);
    HandleDispose(working);
}

// The name list counts its entries in 16 bits: a list already full to that count takes no
// remapped font, and the build is an error rather than a list with a cut count.
TEST_F(StoredRecordFormsTest, ANameListPastItsSixteenBitCountIsAnError) {
    SystemFontsScope fonts;
    const int16_t sans = fontService().fontNumberOfName("DejaVu Sans");
    ASSERT_GT(sans, 0);
    CharacterFormatRecord record{};
    record.useCount = 1;
    record.attributes.fontNumber = sans;
    record.attributes.bytes36[3] = 7;
    Handle working = HandleNew(sizeof record);
    std::memcpy(*working, &record, sizeof record);
    struct Case {
        int32_t listed;
        OSErr want;
    };
    const Case cases[] = {{0x7FFE, noErr}, {0x7FFF, paramErr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        std::vector<std::pair<int16_t, std::string>> listed;
        for (int32_t i = 0; i < c.listed; ++i) listed.emplace_back(int16_t(-1), "F" + std::to_string(i));
        Handle list = nameListOf(listed);
        Handle names = nullptr;
        EXPECT_EQ(buildFontRemapTable(list, working, &names), c.want);
        if (c.want == noErr) {
            ASSERT_TRUE(names);
            int16_t count = 0;
            std::memcpy(&count, *names, 2);
            EXPECT_EQ(count, 0x7FFF) << "the largest count";
            EXPECT_EQ(fontRemapTable().size(), 1u);
        } else {
            EXPECT_EQ(names, Handle()) << "no list with a cut count";
            EXPECT_TRUE(fontRemapTable().empty());
        }
        HandleDispose(names);
        HandleDispose(list);
        disposeFontRemapTable();
    }
    HandleDispose(working);
}

// H&J sets and dashes: every stored byte comes back through the working form, the
// last-word setting's 0 stands for 8, and the dash's bytes move by two.
TEST_F(StoredRecordFormsTest, HyphenationAndDashRecordsMoveTheirFields) {
    for (uint8_t lastWord : {uint8_t(0), uint8_t(3)}) {
        PackedHjSet hj = patterned<PackedHjSet>(17);
        hj.position = 0;
        std::memset(hj.reserved44, 0, 4);
        std::memset(hj.name + 20, 0, sizeof hj.name - 20);
        hj.bytes4[3] = lastWord;
        HjSetRecord working;
        expandHyphenationRecord(hj, working);
        EXPECT_EQ(+working.bytes4[3], lastWord ? lastWord : 8);
        EXPECT_EQ(+working.hjFlags, +hj.word12);
        EXPECT_EQ(+working.values16[6], +hj.values16[6]);
        EXPECT_EQ(std::string(working.name), std::string(hj.name, 20));
        EXPECT_EQ(working.unstreamed0[0] | working.unstreamed0[1], 0);
        PackedHjSet back;
        packHyphenationRecord(working, back);
        EXPECT_EQ(recordBytes(back), recordBytes(hj));
    }

    PackedDashRecord dash = patterned<PackedDashRecord>(29);
    dash.id = 0;
    dash.pad173 = 0;
    dash.elementCount = 42;
    std::memset(dash.name + 20, 0, sizeof dash.name - 20);
    DashStripeRecord working;
    expandDashRecord(dash, working);
    EXPECT_EQ(+working.elementCount, 42);
    EXPECT_EQ(+working.kind, +dash.kind) << "packed +170 is working +168";
    EXPECT_EQ(+working.stretchToCorners, +dash.stretchToCorners) << "packed +175 is working +173";
    EXPECT_EQ(+working.patternLength, +dash.patternLength) << "packed +244 is working +242";
    EXPECT_EQ(+working.capStyle, +dash.capStyle) << "packed +250 is working +248";
    EXPECT_EQ(working.elements[41], dash.elements[41]);
    PackedDashRecord back;
    ASSERT_TRUE(packDashRecord(working, back));
    EXPECT_EQ(recordBytes(back), recordBytes(dash));
    // A count wider than its stored byte is refused, not cut.
    working.elementCount = 256;
    EXPECT_FALSE(packDashRecord(working, back));
}

// H&J sets keep their places and dashes their ids through a packed list, in both byte
// orders; a paragraph style names its H&J set by place. Damaged dash lists fail.
TEST_F(StoredRecordFormsTest, PackedHyphenationAndDashListsRoundTrip) {
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        ResourceTables wrote, read;
        // Past the reserved sets, one more with a gap before it.
        HjSetRecord extra{};
        setRecordName(extra.name, "Tight");
        extra.values16[2] = 0x30000;
        extra.bytes4[3] = 8;
        ASSERT_EQ(wrote.hyphenationSets.addRawRecord(&extra, 31, nullptr), kResourceDone);
        DashStripeRecord dash{};
        setRecordName(dash.name, "Long gaps");
        dash.elementCount = 4;
        dash.elements[3] = 0x8000;
        dash.capStyle = 2;
        ASSERT_EQ(wrote.dashes.addRawRecord(&dash, 57, nullptr), kResourceDone);
        ParagraphStyleRecord style{};
        setRecordName(style.header.name, "Tight body");
        style.hjSetId = 31;
        style.characterStyleId = kOwnCharacterAttributes;
        wrote.paragraphStyles.removeAll(1);
        ASSERT_EQ(wrote.paragraphStyles.addRawRecord(&style, -1, nullptr), kResourceDone);

        HandleStream out(256, 256);
        writeHyphenationList(out, swapped, wrote.hyphenationSets);
        writeDashList(out, swapped, wrote.dashes);
        writeParagraphStyleList(out, swapped, wrote.paragraphStyles, wrote.characterStyles, wrote.hyphenationSets);
        ASSERT_EQ(out.count(), 4 + wrote.hyphenationSets.count() * 112 + 4 + wrote.dashes.count() * 252 + 4 + 244);
        HandleStream in(out.fitHandleToData(), true);
        readHyphenationList(in, swapped, read.hyphenationSets);
        readDashList(in, swapped, read.dashes);
        readParagraphStyleList(in, swapped, read.paragraphStyles);
        resolveParagraphStyleRefs(read.paragraphStyles, read.characterStyles, read.hyphenationSets);

        ASSERT_EQ(read.hyphenationSets.count(), wrote.hyphenationSets.count());
        for (int32_t i = 0; i < wrote.hyphenationSets.count(); ++i) {
            const auto& w = *static_cast<const HjSetRecord*>(wrote.hyphenationSets.resourceAtIndex(i)->recordData());
            const auto& r = *static_cast<const HjSetRecord*>(read.hyphenationSets.resourceAtIndex(i)->recordData());
            PackedHjSet pw, pr;
            packHyphenationRecord(w, pw);
            packHyphenationRecord(r, pr);
            EXPECT_EQ(recordBytes(pw), recordBytes(pr)) << "H&J set " << i;
        }
        ASSERT_EQ(read.dashes.count(), wrote.dashes.count());
        for (int32_t i = 0; i < wrote.dashes.count(); ++i) {
            const ResourceObject& w = *wrote.dashes.resourceAtIndex(i);
            const ResourceObject& r = *read.dashes.resourceAtIndex(i);
            EXPECT_EQ(r.id, w.id);
            EXPECT_EQ(recordBytes(*static_cast<const DashStripeRecord*>(r.recordData())),
                      recordBytes(*static_cast<const DashStripeRecord*>(w.recordData())))
                << "dash " << i;
        }
        const auto& readStyle = *static_cast<const ParagraphStyleRecord*>(read.paragraphStyles.resourceAtIndex(0)->recordData());
        const int32_t at = read.hyphenationSets.resourceIndexOfId(readStyle.hjSetId);
        ASSERT_GE(at, 0);
        EXPECT_EQ(recordName(static_cast<const HjSetRecord*>(read.hyphenationSets.resourceAtIndex(at)->recordData())->name),
                  "Tight");
        // The reference as stored is the set's place, not its id.
        EXPECT_EQ(storedPositionOf(wrote.hyphenationSets, 31), wrote.hyphenationSets.resourceIndexOfId(31) + 1);
        EXPECT_EQ(idAtStoredPosition(read.hyphenationSets, 0x7FFF), kNoResourceId) << "a place the list lacks";
    }

    // A dash of more elements than the record holds, and one naming an id twice.
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        HandleStream damaged(64, 64);
        damaged.write(uint32_t{2});
        for (int i = 0; i < 2; ++i) {
            PackedDashRecord p{};
            p.id = 20;
            p.elementCount = kind == 0 ? 43 : 2;
            uint8_t bytes[sizeof p];
            writeRecord(p, bytes, false);
            damaged.writeBytes(bytes, sizeof bytes);
        }
        ResourceTables tables;
        HandleStream source(damaged.fitHandleToData(), true);
        EXPECT_THROW(readDashList(source, false, tables.dashes), FileError);
        EXPECT_LE(tables.dashes.count(), 1);
    }
}

// Three lists written in the packed form and read back in both byte orders: every kept
// field, and the references between them as ids of the records read.
TEST_F(StoredRecordFormsTest, PackedListsRoundTripWithTheirReferences) {
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        ResourceTables wrote, read;
        for (ResourceList* list : {static_cast<ResourceList*>(&wrote.paragraphStyles),
                                   static_cast<ResourceList*>(&wrote.characterStyles),
                                   static_cast<ResourceList*>(&wrote.listDefinitions)})
            list->removeAll(1);
        int32_t characterIds[2] = {};
        for (int i = 0; i < 2; ++i) {
            CharacterStyleRecord r{};
            setRecordName(r.header.name, i ? "Emphasis" : "Plain");
            r.character.fontSize = (12 + i) << 16;
            r.character.colourId = static_cast<int16_t>(3 + i);
            r.header.nextStyleId = kSelfStyleId;
            ASSERT_EQ(wrote.characterStyles.addRawRecord(&r, 40 + i * 7, nullptr), kResourceDone);
            characterIds[i] = wrote.characterStyles.resourceAtIndex(i)->id;
        }
        int32_t paragraphIds[3] = {};
        for (int i = 0; i < 3; ++i) {
            ParagraphStyleRecord r{};
            setRecordName(r.header.name, i == 0 ? "Body" : i == 1 ? "Heading" : "Caption");
            r.character.fontSize = (10 + i) << 16;
            r.measures118[0] = 0x90000 + i;
            r.characterStyleId = i == 2 ? kOwnCharacterAttributes : characterIds[1 - i % 2];
            Handle tabs = HandleNew(i == 1 ? 16 : 0);
            if (i == 1) std::memset(*tabs, 0x21, 16);
            r.tabs = i == 1 ? tabs.ref() : 0;
            r.tabCount = i == 1 ? 2 : 0;
            ASSERT_EQ(wrote.paragraphStyles.addRawRecord(&r, 100 + i * 3, nullptr), kResourceDone);
            HandleDispose(tabs);
            paragraphIds[i] = wrote.paragraphStyles.resourceAtIndex(i)->id;
        }
        // Heading is based on Body, Body's next is Heading, Caption's next is itself.
        for (int i = 0; i < 3; ++i) {
            ResourceObject& entry = *wrote.paragraphStyles.resourceAtIndex(i);
            ParagraphStyleRecord r = *static_cast<const ParagraphStyleRecord*>(entry.recordData());
            r.header.basedOnId = i == 1 ? paragraphIds[0] : kNoResourceId;
            r.header.nextStyleId = i == 0 ? paragraphIds[1] : kSelfStyleId;
            wrote.paragraphStyles.storeResourceRecord(entry, &r, 0);
        }
        ListDefinitionRecord l{};
        setRecordName(l.name, "Numbered");
        for (ListDefinitionEntry& e : l.entries) e.styleId = kListEntriesEnd;
        l.entries[0] = {paragraphIds[2], 1, 2, kListEntryParagraphStyle, characterIds[0], {}};
        l.entries[1] = {characterIds[1], 3, 4, kListEntryCharacterStyle, kNoResourceId, {}};
        ASSERT_EQ(wrote.listDefinitions.addRawRecord(&l, -1, nullptr), kResourceDone);

        HandleStream out(256, 256);
        writeParagraphStyleList(out, swapped, wrote.paragraphStyles, wrote.characterStyles, wrote.hyphenationSets);
        writeCharacterStyleList(out, swapped, wrote.characterStyles);
        writeListDefinitions(out, swapped, wrote.listDefinitions, wrote.paragraphStyles, wrote.characterStyles);
        const int32_t expected = 4 + 3 * 244 + 16 + 4 + 2 * 140 + 4 + 324;
        ASSERT_EQ(out.count(), expected);
        HandleStream in(out.fitHandleToData(), true);
        readParagraphStyleList(in, swapped, read.paragraphStyles);
        readCharacterStyleList(in, swapped, read.characterStyles);
        readListDefinitions(in, swapped, read.listDefinitions);
        resolveParagraphStyleRefs(read.paragraphStyles, read.characterStyles, read.hyphenationSets);
        resolveCharacterStyleRefs(read.characterStyles);
        resolveListDefinitionRefs(read.listDefinitions, read.paragraphStyles, read.characterStyles);

        ASSERT_EQ(read.paragraphStyles.count(), 3);
        ASSERT_EQ(read.characterStyles.count(), 2);
        ASSERT_EQ(read.listDefinitions.count(), 1);
        auto idOf = [](ResourceList& list, int i) { return list.resourceAtIndex(i)->id; };
        for (int i = 0; i < 3; ++i) {
            const auto& w = *static_cast<const ParagraphStyleRecord*>(wrote.paragraphStyles.resourceAtIndex(i)->recordData());
            const auto& r = *static_cast<const ParagraphStyleRecord*>(read.paragraphStyles.resourceAtIndex(i)->recordData());
            PackedParagraphStyle pw, pr;
            packParagraphStyle(w, pw);
            packParagraphStyle(r, pr);
            // Apart from the references, which name records of each list, all is alike.
            pw.header.basedOn = pr.header.basedOn = 0;
            pw.header.nextStyle = pr.header.nextStyle = 0;
            pw.characterStyle = pr.characterStyle = 0;
            EXPECT_EQ(recordBytes(pw), recordBytes(pr)) << "paragraph style " << i;
            ASSERT_EQ(+r.tabCount, +w.tabCount);
            if (w.tabCount) {
                EXPECT_EQ(std::memcmp(*Handle::fromRef(r.tabs), *Handle::fromRef(w.tabs), 16), 0);
            }
        }
        auto paragraph = [&](int i) {
            return *static_cast<const ParagraphStyleRecord*>(read.paragraphStyles.resourceAtIndex(i)->recordData());
        };
        EXPECT_EQ(+paragraph(1).header.basedOnId, idOf(read.paragraphStyles, 0));
        EXPECT_EQ(+paragraph(0).header.nextStyleId, idOf(read.paragraphStyles, 1));
        EXPECT_EQ(+paragraph(2).header.nextStyleId, idOf(read.paragraphStyles, 2)) << "its own next style";
        EXPECT_EQ(+paragraph(0).characterStyleId, idOf(read.characterStyles, 1));
        EXPECT_EQ(+paragraph(1).characterStyleId, idOf(read.characterStyles, 0));
        EXPECT_EQ(+paragraph(2).characterStyleId, kOwnCharacterAttributes);
        for (int i = 0; i < 2; ++i) {
            const auto& w = *static_cast<const CharacterStyleRecord*>(wrote.characterStyles.resourceAtIndex(i)->recordData());
            const auto& r = *static_cast<const CharacterStyleRecord*>(read.characterStyles.resourceAtIndex(i)->recordData());
            PackedCharacterStyle pw, pr;
            packCharacterStyle(w, pw);
            packCharacterStyle(r, pr);
            EXPECT_EQ(+r.header.nextStyleId, idOf(read.characterStyles, i)) << "its own next style";
            pw.header.nextStyle = pr.header.nextStyle = 0;
            EXPECT_EQ(recordBytes(pw), recordBytes(pr)) << "character style " << i;
        }
        const auto& list = *static_cast<const ListDefinitionRecord*>(read.listDefinitions.resourceAtIndex(0)->recordData());
        EXPECT_EQ(+list.entries[0].styleId, idOf(read.paragraphStyles, 2));
        EXPECT_EQ(+list.entries[0].formatStyleId, idOf(read.characterStyles, 0));
        EXPECT_EQ(+list.entries[1].styleId, idOf(read.characterStyles, 1));
        EXPECT_EQ(+list.entries[1].entryValue2, 4);
        EXPECT_EQ(+list.entries[2].styleId, kListEntriesEnd);
        EXPECT_EQ(recordName(list.name), "Numbered");
    }
}

// Damage: a reference beyond the list is cleared, never read; a count beyond the stream
// ends at the stream's end, having made no more than the records it held.
TEST_F(StoredRecordFormsTest, DamagedPackedListsClearOrFail) {
    ResourceTables tables;
    tables.paragraphStyles.removeAll(1);
    tables.characterStyles.removeAll(1);
    HandleStream out(256, 256);
    out.write(uint32_t{2});
    for (int16_t i = 0; i < 2; ++i) {
        PackedParagraphStyle p{};
        std::strcpy(p.header.name, i ? "Second" : "First");
        p.header.basedOn = i ? int16_t(0x7FFF) : int16_t(2);  // beyond the list; the second record
        p.header.nextStyle = int16_t(-3);
        p.characterStyle = 1;  // the character list is empty
        uint8_t bytes[sizeof p];
        writeRecord(p, bytes, false);
        out.writeBytes(bytes, sizeof bytes);
    }
    HandleStream in(out.fitHandleToData(), true);
    readParagraphStyleList(in, false, tables.paragraphStyles);
    resolveParagraphStyleRefs(tables.paragraphStyles, tables.characterStyles, tables.hyphenationSets);
    ASSERT_EQ(tables.paragraphStyles.count(), 2);
    auto record = [&](int i) {
        return *static_cast<const ParagraphStyleRecord*>(tables.paragraphStyles.resourceAtIndex(i)->recordData());
    };
    EXPECT_EQ(+record(0).header.basedOnId, tables.paragraphStyles.resourceAtIndex(1)->id);
    EXPECT_EQ(+record(1).header.basedOnId, kNoResourceId);
    EXPECT_EQ(+record(1).header.nextStyleId, kReservedReferenceId);
    EXPECT_EQ(+record(0).characterStyleId, kNoResourceId);

    // The largest count over one record, a paragraph style naming 65535 tab stops it
    // lacks, and a list of no bytes at all.
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        HandleStream damaged(64, 64);
        if (kind < 2) damaged.write(kind == 0 ? uint32_t{0xFFFFFFFF} : uint32_t{1});
        if (kind < 2) {
            PackedParagraphStyle p{};
            p.tabCount = kind == 1 ? 0xFFFF : 0;
            uint8_t bytes[sizeof p];
            writeRecord(p, bytes, false);
            damaged.writeBytes(bytes, sizeof bytes);
        }
        HandleStream source(damaged.fitHandleToData(), true);
        EXPECT_THROW(readParagraphStyleList(source, false, tables.paragraphStyles), FileError);
        EXPECT_LE(tables.paragraphStyles.count(), 1);
    }
}

// A list longer than a 16-bit position can name is refused, not stored with cut positions.
TEST_F(StoredRecordFormsTest, AListTooLongForPositionsIsRefused) {
    ResourceTables tables;
    tables.characterStyles.removeAll(1);
    for (int32_t i = 0; i < 0x8000; ++i) {
        CharacterStyleRecord r{};
        setRecordName(r.header.name, "S" + std::to_string(i));
        ASSERT_EQ(tables.characterStyles.addRawRecord(&r, i + 2, nullptr), kResourceDone);
    }
    HandleStream out(256, 256);
    EXPECT_THROW(writeCharacterStyleList(out, false, tables.characterStyles), FileError);
    EXPECT_EQ(out.count(), 0) << "nothing written";
}

// A version 67 file's paragraph styles take the attributes of the character styles they
// name; what each kind of reference stores back, and a character style no paragraph
// style named keeps itself as its next style.
TEST_F(StoredRecordFormsTest, LinkedStyleListsShareTheCharacterAttributes) {
    struct Stores : ResourceListHandler {
        std::vector<int32_t> ids;
        void changed(ResourceList&, int32_t id, uint8_t) override { ids.push_back(id); }
    };
    ResourceTables tables;
    tables.characterStyles.removeAll(1);
    tables.paragraphStyles.removeAll(1);
    CharacterStyleRecord emphasis{};
    setRecordName(emphasis.header.name, "Emphasis");
    emphasis.character.fontSize = 0xC0000;
    emphasis.character.typeStyle = 2;
    emphasis.character.colourId = 7;
    ASSERT_EQ(tables.characterStyles.addRawRecord(&emphasis, 5, nullptr), kResourceDone);
    CharacterStyleRecord loose{};
    setRecordName(loose.header.name, "Loose");
    ASSERT_EQ(tables.characterStyles.addRawRecord(&loose, 6, nullptr), kResourceDone);
    // Its next style as a file could leave it: the style itself.
    loose.header.nextStyleId = kSelfStyleId;
    tables.characterStyles.storeResourceRecord(*tables.characterStyles.resourceAtIndex(1), &loose, 0);

    struct Case {
        const char* name;
        int32_t characterStyle;
        bool stored;
        bool takesAttributes;
    };
    const Case cases[] = {{"Linked", 5, true, true},          {"Own", kOwnCharacterAttributes, true, false},
                          {"None", kNoResourceId, false, false}, {"Self", kSelfStyleId, false, false},
                          {"Reserved", kReservedReferenceId, false, false}, {"Missing", 99, false, false},
                          {"Largest", INT32_MAX, false, false}};
    for (const Case& c : cases) {
        ParagraphStyleRecord p{};
        setRecordName(p.header.name, c.name);
        p.characterStyleId = c.characterStyle;
        p.character.fontSize = 0x90000;
        ASSERT_EQ(tables.paragraphStyles.addRawRecord(&p, -1, nullptr), kResourceDone);
    }
    Stores paragraphStores, characterStores;
    tables.paragraphStyles.addHandler(&paragraphStores);
    tables.characterStyles.addHandler(&characterStores);
    linkStyleLists(tables.paragraphStyles, tables.characterStyles);
    tables.paragraphStyles.removeHandler(&paragraphStores);
    tables.characterStyles.removeHandler(&characterStores);

    for (int32_t i = 0; i < tables.paragraphStyles.count(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const ResourceObject& entry = *tables.paragraphStyles.resourceAtIndex(i);
        // A copy of the record: the resource's bytes need not be aligned for its fields.
        ParagraphStyleRecord p;
        std::memcpy(static_cast<void*>(&p), entry.recordData(), sizeof p);
        EXPECT_EQ(int32_t{p.characterStyleId}, c.characterStyle) << "the reference stays";
        EXPECT_EQ(std::count(paragraphStores.ids.begin(), paragraphStores.ids.end(), entry.id), c.stored ? 1 : 0);
        if (c.takesAttributes)
            EXPECT_EQ(recordBytes(p.character), recordBytes(emphasis.character));
        else
            EXPECT_EQ(int32_t{p.character.fontSize}, 0x90000);
    }
    // Both character styles are stored once: the named one with its paragraph style, the
    // other for its next style.
    EXPECT_EQ(characterStores.ids, (std::vector<int32_t>{5, 6}));
    CharacterStyleRecord looseRead;
    std::memcpy(static_cast<void*>(&looseRead), tables.characterStyles.resourceAtIndex(1)->recordData(), sizeof looseRead);
    EXPECT_EQ(int32_t{looseRead.header.nextStyleId}, 6);
}

}  // namespace
