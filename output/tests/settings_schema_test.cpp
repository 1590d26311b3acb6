/*
 * Checks the code that carries print and EPS settings between records in memory and XML
 * attributes, first one typed value at a time and then whole records. A round trip fills an
 * EpsSettings, writes it with writeSchema into a group from emptyGroup, reads that into a second
 * record with readSchema and compares the bytes. distinctRecord supplies the values, and
 * clearUnkeyedPrintFields zeroes what no print key holds when the target record starts from zeros.
 * The refusal checks start from known values instead, so a field that a bad text has touched shows
 * up as a change.
 */
#include "output/print_settings_schema.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "output/print_settings.h"
#include "resources/output_styles.h"
#include "output/tests/xml_lint.h"
#include "resources/tests/program_resources.h"
#include "toolbox/tests/temp_folder.h"

namespace {

class SettingsSchemaTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so this is set up before a body runs and
    // torn down after it.
    ProgramResources resources;
};

// The returned pointer owns the document, so callers hold it in a local while they work on
// elements from root().
std::unique_ptr<XmlDocument> emptyGroup() { return XmlDocument::create(settingKey(kOutputSettingGroupKey)); }

TEST_F(SettingsSchemaTest, TypedAccessorsConvertTheirFormsAndLeaveBadTextsAlone) {
    SettingSchemaNode node("n");
    addSettingChoice(node, "c", "one", 1);
    addSettingChoice(node, "c", "two", 2);
    addSettingChoice(node, "c", "again", 1);  // a value present keeps its first text
    auto doc = emptyGroup();
    XmlElement e = doc->root();
    e.setAttribute("f", "12.5");
    e.setAttribute("bad", "12x");
    e.setAttribute("neg", "-7");
    e.setAttribute("c", "2");
    e.setAttribute("word", "70000");
    float f = 0;
    EXPECT_TRUE(readSettingFloat(node, e, "f", &f, true));
    EXPECT_EQ(f, 12.5f);
    // 99 is a marker that both failed reads must leave. A reader that stored the 12 of "12x"
    // before noticing the x would show here.
    int32_t l = 99;
    EXPECT_FALSE(readSettingLong(node, e, "bad", &l, true));
    EXPECT_FALSE(readSettingLong(node, e, "missing", &l, true));
    EXPECT_EQ(l, 99);
    int8_t sb = 0;
    EXPECT_TRUE(readSettingSignedByte(node, e, "neg", &sb, true));
    EXPECT_EQ(sb, -7);
    EXPECT_TRUE(readSettingLong(node, e, "c", &l, true)) << "a stored number is taken where a choice is expected";
    EXPECT_EQ(l, 2);
    // 70000 is above 32767, the top of an int16_t; cut to 16 bits it would come out as 4464.
    int16_t s = 5;
    EXPECT_FALSE(readSettingShort(node, e, "word", &s, true)) << "a number wider than the field is refused, not cut";
    EXPECT_EQ(s, 5);
    EXPECT_TRUE(writeSettingUnsigned(node, e, "c", 1, true));
    // Value 1 was added twice. If its later text replaced the first, this would read "again".
    EXPECT_EQ(e.attributeOr("c"), "one");
    EXPECT_TRUE(writeSettingUnsigned(node, e, "c", 5, true));
    EXPECT_EQ(e.attributeOr("c"), "5") << "a value without a choice is written as its number";
    // -0.5 has an exact binary form, so the text written can be required to read back as the
    // identical float.
    EXPECT_TRUE(writeSettingFloat(node, e, "f", -0.5f, true));
    EXPECT_TRUE(readSettingFloat(node, e, "f", &f, true));
    EXPECT_EQ(f, -0.5f) << e.attributeOr("f");
    EXPECT_TRUE(writeSettingBool(node, e, "b", true, true));
    // Starts as the opposite of the expected result, as b does again before the false text is
    // read, so a reader that returns true without storing anything fails.
    bool b = false;
    EXPECT_TRUE(readSettingBool(node, e, "b", &b, true));
    EXPECT_TRUE(b);
    e.setAttribute("b", "anything");
    EXPECT_TRUE(readSettingBool(node, e, "b", &b, true));
    EXPECT_TRUE(b) << "every text but the false text is true";
    e.setAttribute("b", settingKey(kSettingFalseText));
    EXPECT_TRUE(readSettingBool(node, e, "b", &b, true));
    EXPECT_FALSE(b);
    uint8_t byte = 0;
    EXPECT_TRUE(writeSettingUnsigned(node, e, "flag", 1, false));
    EXPECT_TRUE(readSettingByte(node, e, "flag", &byte, true));
    EXPECT_EQ(byte, 1);
}

TEST_F(SettingsSchemaTest, NumbersAtAndPastTheEdgesOfTheirFields) {
    SettingSchemaNode node("n");
    auto doc = emptyGroup();
    XmlElement e = doc->root();
    // The flags tell which readers must accept the text: 0 to 255 for the byte, -128 to 127 for
    // the signed byte, -32768 to 32767 for the short, while the float takes every text in the
    // table.
    struct Case {
        const char* text;
        bool byte, signedByte, shortValue, floatValue;
    };
    // Limits stand beside their neighbours outside, such as 255 and 256 or -128 and -129. The last
    // two rows are 2^31 and 2^32: a parser that kept only 32 bits would turn 4294967296 into 0,
    // which all the fields would accept.
    const Case cases[] = {
        {"0", true, true, true, true},
        {"255", true, false, true, true},
        {"256", false, false, true, true},
        {"127", true, true, true, true},
        {"128", true, false, true, true},
        {"-128", false, true, true, true},
        {"-129", false, false, true, true},
        {"32767", false, false, true, true},
        {"-32768", false, false, true, true},
        {"32768", false, false, false, true},
        {"-32769", false, false, false, true},
        {"2147483648", false, false, false, true},
        {"4294967296", false, false, false, true},
    };
    for (const Case& c : cases) {
        e.setAttribute("v", c.text);
        // None of the texts is 7, so a 7 left after a refused read shows that nothing was stored.
        uint8_t b = 7;
        int8_t sb = 7;
        int16_t sh = 7;
        float f = 7;
        EXPECT_EQ(readSettingByte(node, e, "v", &b, false), c.byte) << c.text;
        EXPECT_EQ(readSettingSignedByte(node, e, "v", &sb, false), c.signedByte) << c.text;
        EXPECT_EQ(readSettingShort(node, e, "v", &sh, false), c.shortValue) << c.text;
        EXPECT_EQ(readSettingFloat(node, e, "v", &f, false), c.floatValue) << c.text;
        if (!c.byte) {
            EXPECT_EQ(b, 7) << c.text;
        }
        if (!c.signedByte) {
            EXPECT_EQ(sb, 7) << c.text;
        }
        if (!c.shortValue) {
            EXPECT_EQ(sh, 7) << c.text;
        }
    }
    // A float past what a float holds is refused, not made infinite.
    e.setAttribute("v", std::string(40, '9'));
    // Forty nines are about 1e40, while the largest finite float is about 3.4e38.
    float f = 7;
    EXPECT_FALSE(readSettingFloat(node, e, "v", &f, false));
    EXPECT_EQ(f, 7);
}

// A record whose every keyed field holds a value unlike its default and unlike the others.
EpsSettings distinctRecord() {
    // Fields that get no value below stay 0, the options among them.
    EpsSettings r{};
    PrintSettings& p = r.settings;
    // The mask drops bits 0, 14, 15, 26 and 27, the same ones that clearUnkeyedPrintFields drops.
    p.outputFlags = 0xF3FF7FFEu & ~(1u << 14 | 1u << 15 | 1u << 26 | 1u << 27 | 1u << 0);
    p.outputFlags = (p.outputFlags & ~(3u << 16)) | 1u << 16;  // halftoning has choices 0 and 1
    // A two-bit field is cleared before it is set, because the starting constant has both of its
    // bits on: or-ing 2 into 3 would leave 3.
    p.outputFlags = (p.outputFlags & ~(3u << 7)) | 2u << 7;
    p.outputFlags = (p.outputFlags & ~(3u << 9)) | 2u << 9;
    p.outputFlags = (p.outputFlags & ~(3u << 11)) | 2u << 11;
    p.outputFlags = (p.outputFlags & ~(3u << 22)) | 2u << 22;
    p.outputFlags = (p.outputFlags & ~(3u << 24)) | 1u << 24;
    p.generalFlags = 1u << 16;
    // 3 goes into the lowest three bits, then bit 16, then 1 into the three-bit field that starts
    // at bit 22.
    p.extraFlags = 3 | 1u << 16 | 1u << 22;
    p.printerDescriptionIndex = -32768;
    p.paperSizeId = 32767;
    // 65535 becomes -1 in the int16_t, so the round trip covers a field with its top bit set.
    p.resolution = static_cast<int16_t>(65535);
    // 16.16 fixed point: this is 133.5. The 1 in paperOffset below is 1/65536, the smallest step,
    // so a text with too few decimals would lose it.
    p.halftoneFrequency = 133 << 16 | 0x8000;
    p.tileOverlap = 0x4000;
    p.customPaperWidth = 612 << 16;
    p.customPaperLength = -(3 << 16);
    p.paperOffset = 1;
    p.pageGap = 0x7FFF0000;
    p.inverseScale = 0x00008000;
    p.markSetting = 0x4000;
    p.markLength = 6 << 16;
    p.markOffset = -(2 << 16);
    std::strcpy(p.printerDescriptionName, "Proof Printer");
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 4; ++i) {
            // Set and position both enter the values, so screens that change places are noticed.
            // For s = 1 and i = 2 the id is -202, the setting 13, the plate index 1, the frequency
            // 97 and the angle 31.25.
            PlateScreen& sr = (s ? p.secondScreens : p.firstScreens)[i];
            sr.screenId = static_cast<int16_t>(-100 * (s + 1) - i);
            sr.setting = static_cast<uint8_t>(10 + i + s);
            sr.plateIndex = static_cast<uint8_t>(3 - i);
            sr.frequencyMode = 1;
            sr.angleMode = static_cast<uint8_t>(s);
            sr.screenFunction = static_cast<uint8_t>(0x80 + i);  // read back as a signed byte, same bits
            sr.frequency = (85 + i + 10 * s) << 16;
            sr.angle = (15 * i + s) << 16 | 0x4000;
        }
    return r;
}

// The bytes of the record that keys of the print schema hold (no key: left zero).
void clearUnkeyedPrintFields(EpsSettings& r) {
    PrintSettings& p = r.settings;
    p.index = 0;
    p.defaultBleed = 0;
    std::memset(p.screenName, 0, sizeof p.screenName);
    r.options = EpsOptions{};
    // The masks from here on keep the bits that have a key: bit 16 of generalFlags, and in
    // extraFlags the lowest three bits, bit 16 and the three bits from 22.
    p.generalFlags &= 1u << 16;
    p.outputFlags &= ~(1u << 0 | 1u << 14 | 1u << 15 | 1u << 26 | 1u << 27);
    p.extraFlags &= 7 | 1u << 16 | 7u << 22;
}


TEST_F(SettingsSchemaTest, EveryPrintKeyGoesIntoAnEmptyGroupAndComesBackOverAZeroedRecord) {
    EpsSettings wrote = distinctRecord();
    // The record read into further down starts from zeros, so a value without a key would come
    // back as 0 and fail the comparison. It has to be cleared before the write.
    clearUnkeyedPrintFields(wrote);
    PrintSettingsSchema schema;
    auto group = emptyGroup();
    writeSchema(schema, &wrote, group->root());

    // One 505/10 element; two screen sets of four screens each.
    EXPECT_EQ(group->root().childElements().size(), 1u);
    EXPECT_EQ(group->root().elementsByTagName(settingKey(52)).size(), 2u);
    EXPECT_EQ(group->root().elementsByTagName(settingKey(54)).size(), 8u);

    // Through a set and its file, which xmllint accepts.
    OutputSettingsDocument set("Proof", kPrintKindCode);
    // The owner code given here is the one that extractSettingsGroup gets below.
    storeSettingsGroup(set, *group, kProgramSettingsOwner);
    TempFolder folder;
    const std::string path = folder.pathOf("proof.xml");
    ASSERT_EQ(set.record.document()->writeFile(path), noErr);
    EXPECT_EQ(xmlLintComplaints(path), "");
    auto back = OutputSettingsDocument::readFile(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->recordEquals(set));

    EpsSettings read{};
    // The group comes from the document read off the disk, not from the one in memory, so the
    // comparison covers the file's text too.
    readSchema(schema, extractSettingsGroup(*back, kProgramSettingsOwner)->root(), &read);
    EXPECT_EQ(std::memcmp(&read.settings, &wrote.settings, sizeof(PrintSettings)), 0);
    // Names the offsets that differ, which memcmp does not tell. It counts from the start of
    // EpsSettings, so settings must stay its first member.
    for (size_t i = 0; i < sizeof(PrintSettings); ++i)
        if (reinterpret_cast<uint8_t*>(&read)[i] != reinterpret_cast<uint8_t*>(&wrote)[i]) ADD_FAILURE() << "byte " << i;

    // Writing again into the same group keeps one element per node and one attribute per key.
    const std::string once = group->text();
    writeSchema(schema, &wrote, group->root());
    EXPECT_EQ(group->text(), once);
}

TEST_F(SettingsSchemaTest, ANumberWiderThanItsFieldLeavesTheFieldAsItWas) {
    // Nothing is cleared here: each read starts from a copy of this record, so fields that the
    // schema does not touch match already.
    const EpsSettings wrote = distinctRecord();
    PrintSettingsSchema schema;
    auto group = emptyGroup();
    writeSchema(schema, &wrote, group->root());
    const auto printers = group->root().elementsByTagName(settingKey(17));
    ASSERT_EQ(printers.size(), 1u);
    XmlElement printer = printers[0];

    struct Case {
        int16_t key;
        const char* text;
    };
    // 65536 needs 17 bits, 8 needs four, and 32768 is one past the largest whole part that a
    // signed 16.16 number holds.
    const Case cases[] = {
        {27, "65536"},   // a 16-bit field
        {27, "-32769"},
        {26, "8"},       // a field of 3 bits
        {26, "-1"},
        {25, "32768"},   // a 16.16 field
        {25, "-40000.5"},
    };
    for (const Case& c : cases) {
        // The copy refers to the same element of the group, so refused texts pile up from case to
        // case: in the last one, keys 25, 26 and 27 all hold a text that must be ignored.
        XmlElement p = printer;
        p.setAttribute(settingKey(c.key), c.text);
        EpsSettings read = wrote;
        readSchema(schema, group->root(), &read);
        EXPECT_EQ(std::memcmp(&read, &wrote, sizeof wrote), 0) << settingKey(c.key) << "=" << c.text;
    }
    // The full 16 bits of a field written as unsigned still come back.
    printer.setAttribute(settingKey(27), "40000");
    EpsSettings read = wrote;
    readSchema(schema, group->root(), &read);
    // As a signed 16-bit number this is 40000 - 65536 = -25536.
    EXPECT_EQ(read.settings.resolution, static_cast<int16_t>(40000));
}

TEST_F(SettingsSchemaTest, EveryEpsKeyComesBackAndTheOtherKindsGroupChangesNothing) {
    // Only fields with an EPS key get a value, so the whole record, options included, can be
    // compared without clearing anything.
    EpsSettings wrote{};
    wrote.settings.inverseScale = 0x00020000;
    wrote.options.option18 = 2;
    wrote.options.option20 = 1;
    wrote.options.option22 = 2;
    wrote.options.epsFlags = 1u << 2 | 1u << 3;
    wrote.settings.outputFlags = 2u << 9;
    wrote.settings.markSetting = 0x4000;
    wrote.settings.markLength = 3 << 16;
    wrote.settings.markOffset = 5 << 16;
    wrote.settings.extraFlags = 1u << 22;
    EpsSettingsSchema eps;
    auto group = emptyGroup();
    writeSchema(eps, &wrote, group->root());
    EpsSettings read{};
    readSchema(eps, group->root(), &read);
    EXPECT_EQ(std::memcmp(&read, &wrote, sizeof wrote), 0);

    PrintSettingsSchema print;
    // The copy is the reference for both directions: untouched is read into twice, once by each
    // schema from the other's group, and must still match it.
    EpsSettings untouched = distinctRecord(), copy = untouched;
    readSchema(print, group->root(), &untouched);
    EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof copy), 0) << "the print schema finds no 505/10 element";
    auto printGroup = emptyGroup();
    writeSchema(print, &copy, printGroup->root());
    readSchema(eps, printGroup->root(), &untouched);
    EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof copy), 0) << "the EPS schema finds no 505/72 element";
}

TEST_F(SettingsSchemaTest, ScreenSelectorsDecideTheRecordWhateverTheOrder) {
    PrintSettingsSchema schema;
    auto group = emptyGroup();
    // The tree is built by hand, not by writeSchema, because the writer would not give this order
    // of sets and plates.
    XmlElement sep = group->root().appendNewElement(settingKey(10)).appendNewElement(settingKey(46));
    // The second set first, its plates backwards, and one screen of an unknown plate.
    XmlElement second = sep.appendNewElement(settingKey(52));
    second.setAttribute(settingKey(53), settingKey(88));
    // Plate 3 comes first with 103 and plate 0 last with 100. A reader that went by position would
    // give plate 0 the 103.
    for (int plate = 3; plate >= 0; --plate) {
        XmlElement s = second.appendNewElement(settingKey(54));
        s.setAttribute(settingKey(55), settingKey(static_cast<int16_t>(89 + plate)));
        s.setAttribute(settingKey(62), std::to_string(100 + plate));
    }
    // It comes last and carries a frequency of 1, so if it fell back to some plate of the second
    // set, that plate would no longer hold its expected value.
    XmlElement stray = second.appendNewElement(settingKey(54));
    stray.setAttribute(settingKey(55), "elsewhere");
    stray.setAttribute(settingKey(62), "1");
    PrintSettings r;
    defaultPrinterSettings(r);
    const PrintSettings before = r;
    readSchema(schema, group->root(), &r);
    for (int plate = 0; plate < 4; ++plate) {
        EXPECT_EQ(r.secondScreens[plate].frequency, (100 + plate) << 16);
        EXPECT_EQ(r.firstScreens[plate].frequency, before.firstScreens[plate].frequency);
    }
}

TEST_F(SettingsSchemaTest, ALongPrinterNameIsCutAndTheScreenNameAfterItStays) {
    PrintSettingsSchema schema;
    auto group = emptyGroup();
    group->root().appendNewElement(settingKey(10)).appendNewElement(settingKey(17)).setAttribute(settingKey(19),
                                                                                                 std::string(300, 'P'));
    PrintSettings r;
    defaultPrinterSettings(r);
    std::strcpy(r.screenName, "Round dot");
    readSchema(schema, group->root(), &r);
    // 300 letters come back as 79, which leaves the last of 80 bytes for the terminator. strnlen
    // keeps the check itself inside those 80 bytes.
    EXPECT_EQ(std::string(r.printerDescriptionName, strnlen(r.printerDescriptionName, 80)), std::string(79, 'P'));
    EXPECT_STREQ(r.screenName, "Round dot");
}

TEST_F(SettingsSchemaTest, FloatsBeyondTheFixedRangeAreRefusedAndChoicesReadBack) {
    PrintSettingsSchema schema;
    auto group = emptyGroup();
    XmlElement printer = group->root().appendNewElement(settingKey(10)).appendNewElement(settingKey(17));
    // A signed 16.16 number runs from -32768 to just under 32768, so this text and the negative
    // one below are both far outside.
    printer.setAttribute(settingKey(25), "99999999.0");
    printer.appendNewElement(settingKey(20)).setAttribute(settingKey(22), "-99999999.0");
    PrintSettings r;
    defaultPrinterSettings(r);
    // The three-bit choice is cleared and set to 3; choices count from 0, so that is the fourth
    // one.
    r.extraFlags = (r.extraFlags & ~7u) | 3;
    r.pageGap = 3 << 16;
    r.customPaperWidth = 5 << 16;
    readSchema(schema, group->root(), &r);
    EXPECT_EQ(r.pageGap, 3 << 16) << "too large for 16.16: the field keeps its value";
    EXPECT_EQ(r.customPaperWidth, 5 << 16);

    auto written = emptyGroup();
    writeSchema(schema, &r, written->root());
    XmlElement p = written->root().elementsByTagName(settingKey(17)).at(0);
    EXPECT_EQ(p.attributeOr(settingKey(26)), "centred-vertically") << "the fourth choice's text";
    PrintSettings back{};
    // Starts from zeros, so the values checked below can only have come from the group. The mark
    // setting was not assigned in this test: it went from defaultPrinterSettings through the
    // written text.
    readSchema(schema, written->root(), &back);
    EXPECT_EQ(back.extraFlags & 7, 3u);
    EXPECT_EQ(back.markSetting, 0x4000);
}

}  // namespace
