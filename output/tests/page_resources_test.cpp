/*
 * Checks how the resources a page uses are gathered for a job, and how the user is warned about
 * trouble with them. A page's usage goes through buildPageResourceRecord, which adds new items to
 * the job's lists and returns a byte record of positions in them; readPageResourceRecord turns
 * that back into fields. Ink use is collected one step earlier, by recordInkUse, into the same
 * kind of usage. The warning tests share the global alert log and responder: a test installs a
 * responder whose number plays the user's answer, then looks at the alerts shown, the warned bits
 * or the OutputError thrown.
 */
#include "output/page_resources.h"

#include <gtest/gtest.h>

#include <cstring>

#include "output/ink_usage.h"
#include "output/output_error.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"

namespace {

// The value goes into the first byte only to tell apart two records of the same name.
CustomColourRecord customColour(const std::string& name, uint8_t value) {
    CustomColourRecord r;
    r.bytes[0] = value;
    r.setName(name);
    return r;
}

TEST(PageResources, RecordsShareTheJobListsAcrossPages) {
    PageResourceLists lists;
    uint32_t jobFlags = 0;
    PageUsage first;
    // The bits add up to 0x99, and the page's own record keeps them all. The job flags take 0x89
    // from this page and 0x02 from the next, which makes 0x8B.
    first.usageFlags = 0x01 | 0x08 | 0x10 | 0x80;  // 0x10 is no job bit
    first.fontUses = {{3, 0}, {3, 1}};
    first.fontNames = {"Serif", "Sans"};
    first.colourIds = {1, 9};
    first.customColours = {customColour("Gold", 1)};
    PageUsage second;
    second.usageFlags = 0x02;
    second.fontUses = {{3, 1}, {-2, 0}};
    second.fontNames = {"Sans", "Mono"};
    second.colourIds = {9};
    // The same name with other values is the same custom colour.
    second.customColours = {customColour("Silver", 2), customColour("Gold", 7)};

    // The order of the two builds matters: the first page fills the lists, and the second finds
    // part of its items there and appends the rest.
    const auto r1 = lists.buildPageResourceRecord(first, &jobFlags);
    const auto r2 = lists.buildPageResourceRecord(second, &jobFlags);
    EXPECT_EQ(jobFlags, 0x01u | 0x02u | 0x08u | 0x80u);
    // Building a record empties the usage it was given, so the same object can collect the next
    // page without carrying anything over.
    EXPECT_TRUE(first.fontUses.empty() && first.fontNames.empty() && first.colourIds.empty() &&
                first.customColours.empty() && first.usageFlags == 0);

    PageResourceFields f1, f2;
    ASSERT_TRUE(readPageResourceRecord(r1, &f1));
    ASSERT_TRUE(readPageResourceRecord(r2, &f2));
    // Twenty bytes hold the flags and four counts, four bytes each. Seven entries of four bytes
    // follow: two font uses, two font names, two colour ids and one custom colour, 48 bytes in
    // all.
    EXPECT_EQ(r1.size(), 20u + 4 * 7);
    EXPECT_EQ(f1.usageFlags, 0x99u);
    EXPECT_EQ(f1.fontUses, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(f2.fontUses, (std::vector<uint32_t>{1, 2}));
    // The first name lies at offset 2; "Sans" is stored once and both pages give its offset.
    EXPECT_EQ(f1.fontNames, (std::vector<uint32_t>{2, 8}));
    // Each name takes its length and a closing zero after the two-byte count: "Serif" fills 2 to
    // 7, "Sans" 8 to 12 and "Mono" 13 to 17, so the table ends at 18.
    EXPECT_EQ(f2.fontNames, (std::vector<uint32_t>{8, 13}));
    EXPECT_EQ(lists.fontNameAt(8), "Sans");
    EXPECT_EQ(lists.fontNameAt(13), "Mono");
    EXPECT_EQ(lists.fontNames().size(), 18u);
    // The count of names leads the table, high byte first; the shared "Sans" counts once, which
    // gives 3.
    EXPECT_EQ(lists.fontNames()[0], 0);
    EXPECT_EQ(lists.fontNames()[1], 3);
    EXPECT_EQ(f1.colourIds, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(f2.colourIds, (std::vector<uint32_t>{1}));
    // The positions follow the page's order, not the list's: Silver is new and becomes 1, while
    // Gold is found by its name at 0.
    EXPECT_EQ(f2.customColours, (std::vector<uint32_t>{1, 0}));
    ASSERT_EQ(lists.customColours().size(), 2u);
    EXPECT_EQ(lists.customColours()[0].bytes[0], 1);  // the first record stays as it was
    EXPECT_EQ(lists.fontUses(), (std::vector<FontUse>{{3, 0}, {3, 1}, {-2, 0}}));
    EXPECT_EQ(lists.colourIds(), (std::vector<int16_t>{1, 9}));
}

TEST(PageResources, EmptyPageAndBadRecords) {
    PageResourceLists lists;
    PageUsage none;
    // The job flags are optional; a null pointer is accepted.
    const auto record = lists.buildPageResourceRecord(none, nullptr);
    PageResourceFields f;
    ASSERT_TRUE(readPageResourceRecord(record, &f));
    EXPECT_EQ(record.size(), 20u);
    EXPECT_TRUE(f.fontUses.empty() && f.customColours.empty());
    // With no names stored, offset 0 belongs to the count and offset 2 is where a first name would
    // start. Both read as an empty text.
    EXPECT_EQ(lists.fontNameAt(0), "");
    EXPECT_EQ(lists.fontNameAt(2), "");
    // Counts the bytes do not hold, and huge counts, are refused.
    auto bad = record;
    // Byte 7 is the low byte of the first count, which fills bytes 4 to 7. The record now claims
    // one entry and would need 24 bytes, but has 20.
    bad[7] = 1;
    EXPECT_FALSE(readPageResourceRecord(bad, &f));
    bad = record;
    // All four counts become 0xFFFFFFFF. A size worked out from them in 32 bits would wrap round
    // to a small number, so the reader must not compare such a sum.
    for (size_t i = 4; i < 20; ++i) bad[i] = 0xFF;
    EXPECT_FALSE(readPageResourceRecord(bad, &f));
    EXPECT_FALSE(readPageResourceRecord(std::vector<uint8_t>(19), &f));
}

TEST(PageResources, CustomColourNamesAreHeldToTheirRoom) {
    const std::string longName(200, 'x');
    const CustomColourRecord r = customColour(longName, 0);
    // The name has 128 bytes of the record, one of them for the closing zero, so 127 of the 200
    // characters stay.
    EXPECT_EQ(r.name(), std::string(kCustomColourRecordSize - kCustomColourNameOffset - 1, 'x'));
    EXPECT_EQ(r.bytes.back(), 0);
}

// 140 bytes: the document colour's id, a zero word, four CMYK components, a 128-byte name.
TEST(PageResources, ACustomColourRecordsFieldsLieInTheirOrder) {
    CustomColourRecord r;
    // The filler shows any byte the setters fail to write, above all the zero word after the id
    // and the zero that closes the name.
    r.bytes.fill(0xEE);
    const uint16_t cmyk[4] = {0x0102, 0xFFFF, 0, 1};
    r.setColour(-2, cmyk);
    r.setName(std::string(127, 'n'));
    const std::vector<uint8_t> head(r.bytes.begin(), r.bytes.begin() + 12);
    // Words are stored high byte first: the id -2 gives FF FE, and the component 0x0102 gives 01
    // 02.
    EXPECT_EQ(head, (std::vector<uint8_t>{0xFF, 0xFE, 0, 0, 0x01, 0x02, 0xFF, 0xFF, 0, 0, 0, 1}));
    EXPECT_EQ(r.bytes[12], 'n');
    EXPECT_EQ(r.bytes[138], 'n');
    EXPECT_EQ(r.bytes[139], 0);
    EXPECT_EQ(r.documentColour(), -2);
    EXPECT_EQ(r.component(1), 0xFFFF);
    EXPECT_EQ(r.component(3), 1);
    EXPECT_EQ(r.component(4), 0) << "only four components";
    EXPECT_EQ(r.name(), std::string(127, 'n'));
    // An RGB colour has no components.
    r.setColour(0x7FFF, nullptr);
    EXPECT_EQ(r.documentColour(), 0x7FFF);
    // The components set before must be cleared, not left behind; component 1 was 0xFFFF until
    // now.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(r.component(i), 0);
}

// An EPS picture's custom colours the document does not have: each name once, as its record
// holds it (names longer than the record's room that differ only past it are one colour);
// their process components mark the process colours; a text of neither form is skipped.
TEST(PageResources, CustomColoursOfAPictureAreRecordedOncePerName) {
    // At 130 characters the name already fills the 127 that a record keeps, so the b and c added
    // behind it are both cut off and the two texts name the same colour.
    const std::string longName(130, 'a');
    std::string packed;
    for (const std::string& text : {"0 0 0 1 (" + longName + "b)", "0 0 0 1 (" + longName + "c)",
                                    std::string("0.5 0 0 0 (Teal)"), std::string("1 0 0 (Leaf)"),
                                    std::string("no colour"), std::string("0.5 0 0 0 (Teal)")})
        packed += text + '\0';
    // The texts lie one after another, each closed by a zero byte, and the handle's size marks the
    // end of the last.
    Handle texts = HandleNew(int32_t(packed.size()));
    ASSERT_TRUE(texts);
    std::memcpy(*texts, packed.data(), packed.size());
    InkUsageRecord record;
    EXPECT_EQ(recordInkUse(record, InkRecordSettings{}, kInkCustomTexts, 0, 0, 0, texts), 0);
    HandleDispose(texts);
    const std::vector<CustomColourRecord>& colours = record.usage.customColours;
    // Six texts leave three colours: the two long names fall together, the text without a colour
    // is skipped and the second Teal is already known.
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours[0].name(), std::string(kCustomColourRecordSize - kCustomColourNameOffset - 1, 'a'));
    EXPECT_EQ(colours[1].name(), "Teal");
    // Half of 65535 is 32767.5, so the tolerance of 1 allows rounding either way.
    EXPECT_NEAR(colours[1].component(0), 32768, 1);
    EXPECT_EQ(colours[2].name(), "Leaf");
    EXPECT_EQ(colours[2].component(0), 0) << "an RGB colour has no CMYK components";
    // Colours the document does not have carry negative ids, which keeps them apart from its own.
    for (const CustomColourRecord& c : colours) EXPECT_LT(c.documentColour(), 0);
    EXPECT_EQ(record.usage.usageFlags & 0xF, kUsageCyan | kUsageBlack);
}

// A job that does not separate learns of a colour use only that the page carries ink (usage
// 0x8): from a colour of some shade and opacity, from custom colour texts, from a page that
// needs every plate.
TEST(PageResources, WithoutSeparationsAColourUseMarksTheInkFlag) {
    const InkRecordSettings composite;
    // Shade and second value are 16.16 fixed-point numbers: 0x10000 is 1.0, 0x8000 is one half and
    // 1 is the smallest value above zero. Both must be above zero for ink to count, a negative
    // shade counts as none, and colour 0 leaves no ink even at full strength.
    const struct {
        int16_t colour;
        Fixed shade, second;
        bool ink;
    } uses[] = {
        {9, 0x8000, 0x10000, true}, {9, 1, 1, true},       {9, 0, 0x10000, false},
        {9, 0x10000, 0, false},     {0, 0x10000, 0x10000, false}, {9, -1, 0x10000, false},
    };
    for (const auto& u : uses) {
        // A fresh record for each row, since usage flags only gather and an earlier row's ink bit
        // would hide a missing one.
        InkUsageRecord record;
        EXPECT_EQ(recordInkUse(record, composite, kInkColour, u.colour, u.shade, u.second), 0);
        EXPECT_EQ((record.usage.usageFlags & kUsageInk) != 0, u.ink) << u.colour << " " << u.shade << " " << u.second;
        EXPECT_EQ(record.usage.usageFlags & kUsagePlateBits, 0u) << "no plates without separations";
    }
    InkUsageRecord record;
    // An empty list of texts is no colour use, and ending a page without plates adds nothing
    // either, so the flags stay 0.
    Handle empty = HandleNew(0);
    recordInkUse(record, composite, kInkCustomTexts, 0, 0, 0, empty);
    HandleDispose(empty);
    recordInkUse(record, composite, kInkPageEnd);
    EXPECT_EQ(record.usage.usageFlags, 0u);
    record.usage.usageFlags = kUsageAllPlates;
    recordInkUse(record, composite, kInkPageEnd);
    EXPECT_EQ(record.usage.usageFlags, kUsageAllPlates | kUsageInk);
}

TEST(PageResources, MissingFontTexts) {
    // Bit 0 of the style adds Bold and bit 1 Italic. Styles 0 and -1 give the bare name, so -1 is
    // not read as a set of bits; 4 has neither bit but still gets the comma and the space.
    const struct {
        int16_t style;
        const char* text;
    } cases[] = {{0, "Serif"}, {-1, "Serif"}, {1, "Serif, Bold"}, {2, "Serif, Italic"}, {3, "Serif, Bold Italic"}, {4, "Serif, "}};
    for (const auto& c : cases) EXPECT_EQ(missingFontText("Serif", c.style), c.text) << c.style;
}

TEST(PageResources, MissingFontsWarnOnceEachAndCanStopTheJob) {
    AlertLogClear();
    std::vector<std::string> shown;
    AlertSetResponder([&](const AlertRecord& r) {
        shown.push_back(r.text);
        EXPECT_EQ(r.alertId, 513);
        return int16_t(1);
    });
    // A name that looks like a placeholder is shown as it stands.
    checkFontsAndPictures({{"Serif", 1}, {"^1 Odd", 0}, {"Serif", 1}}, {}, false);
    // Three uses but two different fonts, so two warnings; the repeated bold Serif is not shown
    // again.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("\"Serif, Bold\""), std::string::npos);
    EXPECT_NE(shown[1].find("\"^1 Odd\""), std::string::npos);

    shown.clear();
    // The last argument silences the check as a whole, for fonts and pictures alike.
    checkFontsAndPictures({{"Serif", 0}}, {3}, true);
    EXPECT_TRUE(shown.empty());

    // Answer 2 stops the job by throwing an OutputError. Code and status are the same for fonts
    // and pictures; only the line in the error's info tells the two stops apart, 234 for a font
    // and 237 for a picture.
    AlertSetResponder([&](const AlertRecord&) { return int16_t(2); });
    try {
        checkFontsAndPictures({{"Serif", 0}, {"Sans", 0}}, {1}, false);
        FAIL() << "no stop";
    } catch (const OutputError& e) {
        EXPECT_EQ(e.code(), kOutputCancelledOrFailed);
        EXPECT_EQ(e.info().line, 234);
        EXPECT_EQ(e.status(), kOutputUserStop);
    }
    AlertLogClear();
}

TEST(PageResources, MissingPicturesAreNamedInOneWarningThatCanStopTheJob) {
    // Up to four numbers are listed in the order given, not sorted; from the fifth on, dots stand
    // for the rest.
    const struct {
        std::vector<int32_t> numbers;
        const char* text;
    } texts[] = {{{}, ""}, {{7}, "7"}, {{1, 2, 3, 4}, "1, 2, 3, 4"}, {{1, 2, 3, 4, 5}, "1, 2, 3, 4, ..."},
                 {{2147483647, 9, 8, 7, 6, 5}, "2147483647, 9, 8, 7, ..."}};
    for (const auto& c : texts) EXPECT_EQ(missingPicturesText(c.numbers), c.text) << c.text;

    AlertLogClear();
    std::vector<AlertRecord> shown;
    AlertSetResponder([&](const AlertRecord& r) {
        shown.push_back(r);
        return int16_t(1);
    });
    // The fonts come first; the pictures are one warning, whatever their number.
    checkFontsAndPictures({{"Serif", 0}}, {2, 5, 6, 9, 11}, false);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].alertId, 513);
    EXPECT_EQ(shown[1].alertId, 516);
    EXPECT_NE(shown[1].text.find("2, 5, 6, 9, ..."), std::string::npos) << shown[1].text;
    shown.clear();
    checkFontsAndPictures({}, {}, false);
    EXPECT_TRUE(shown.empty());

    // Only the picture alert is answered with 2, so the font warning passes first and the stop
    // must come from the pictures.
    AlertSetResponder([](const AlertRecord& r) { return int16_t(r.alertId == 516 ? 2 : 1); });
    try {
        checkFontsAndPictures({{"Serif", 0}}, {1}, false);
        FAIL() << "no stop";
    } catch (const OutputError& e) {
        EXPECT_EQ(e.code(), kOutputCancelledOrFailed);
        EXPECT_EQ(e.info().line, 237);
        EXPECT_EQ(e.status(), kOutputUserStop);
    }
    AlertLogClear();
}

}  // namespace

// Each warning by its condition: which alert and message it shows, the warned bit it sets,
// and that its job-kind switch keeps it quiet.
TEST(PageWarnings, EachWarningShowsOnceUnderItsConditionAndItsSwitch) {
    // kindSwitch is the bit in the job's kind flags that silences the row's warning. A message of
    // 0 means that only the alert id is compared.
    struct Case {
        const char* name;
        PageWarningInputs page;
        PageWarningJob job;
        uint32_t kindSwitch;
        int32_t alert, message;
        uint32_t warnedBit;
    };
    // The third text is filled in for each page built here and must not raise an alert by itself,
    // since a row allows exactly one.
    auto page = [](uint16_t flags, uint16_t level, uint8_t extra, std::string first, std::string second) {
        PageWarningInputs p;
        p.flagWord = flags, p.levelWord = level, p.extraByte = extra;
        p.firstText = std::move(first), p.secondText = std::move(second), p.thirdText = "third";
        return p;
    };
    PageWarningInputs hexachrome;
    hexachrome.usageFlags = 0x5;
    hexachrome.outputModel = kHexachromeModel;
    PageWarningJob separated;
    separated.separations = true;
    // Each job is set so that only its row's condition holds. Bit 15 of the options, for example,
    // has a warning of its own when the third field is 0, so bit15 sets that field to 1.
    PageWarningJob modeOne, bit15, level3;
    modeOne.setupMode = 1;
    bit15.outputOptions = 1u << 15;
    bit15.setupMode = 1;
    bit15.thirdOptionField = 1;
    level3.setupMode = 1;
    level3.outputOptions = 0;
    const Case cases[] = {
        {"hexachrome separations", hexachrome, separated, 0x200, 545, 0, kWarnedHexachrome},
        {"second text", page(0, 0, 0, "", "second"), modeOne, 0x20, 513, 12, kWarnedSecondText},
        {"first text", page(0, 0, 0, "first", ""), modeOne, 0x40, 513, 11, kWarnedFirstText},
        {"flag word bit 4 with option bit 15", page(0x10, 0, 0, "", ""), bit15, 0x400, 513, 99, kWarnedFlagWord},
        {"flag word bit 3 outside mode 1", page(0x08, 0, 0, "", ""), {}, 0x80, 513, 8, kWarnedPlates},
        {"flag word bit 2 in mode 0", page(0x04, 0, 0, "", ""), {}, 0x80, 513, 9, kWarnedPlates},
        {"level above 2 without option bit 1", page(0, 3, 0, "", ""), level3, 0x100, 513, 30, kWarnedLevel},
        {"option bit 15 with third field 0", page(0, 0, 0, "", ""), [] {
             // The same options as bit15, but the third field keeps its default, which is the
             // condition this row tests.
             PageWarningJob j;
             j.setupMode = 1, j.outputOptions = 1u << 15;
             return j;
         }(), 0x800, 513, 31, kWarnedThirdField},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertLogClear();
        std::vector<AlertRecord> shown;
        // The responder refers to shown, which lasts for this row only; the one set at the end of
        // the row captures nothing and takes its place.
        AlertSetResponder([&](const AlertRecord& r) {
            shown.push_back(r);
            return int16_t(1);
        });
        uint32_t warned = 0;
        // The check may change the page it is given, as an answer to the hexachrome warning does,
        // so each call starts from a new copy of the row's page.
        PageWarningInputs p = c.page;
        EXPECT_EQ(checkPageWarnings(&warned, p, c.job), 0);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].alertId, c.alert);
        if (c.message) {
            EXPECT_EQ(shown[0].message, c.message);
        }
        EXPECT_EQ(warned, c.warnedBit);
        // A second page with the same problem is not warned about again.
        p = c.page;
        EXPECT_EQ(checkPageWarnings(&warned, p, c.job), 0);
        EXPECT_EQ(shown.size(), 1u);
        // The job kind's switch keeps the warning off.
        PageWarningJob switched = c.job;
        switched.kindFlags = c.kindSwitch;
        // Without this reset the bit left by the first call would keep the warning quiet, and the
        // switch would not be tested at all.
        warned = 0;
        p = c.page;
        EXPECT_EQ(checkPageWarnings(&warned, p, switched), 0);
        EXPECT_EQ(shown.size(), 1u);
        // Answer 2 stops the job.
        AlertSetResponder([](const AlertRecord&) { return int16_t(2); });
        warned = 0;
        p = c.page;
        EXPECT_EQ(checkPageWarnings(&warned, p, c.job), kWarningsCancelled);
    }
    AlertLogClear();
}

// The hexachrome warning's answers: 1 adds the high-fidelity bit of each process plate used,
// 3 clears the set-up's compatibility bit; a page without process plates is not warned about.
TEST(PageWarnings, HexachromeAnswersExtendTheUsageOrDropCompatibility) {
    PageWarningInputs page;
    page.outputModel = kHexachromeModel;
    page.usageFlags = 0x9;
    bool compatibility = true;
    PageWarningJob job;
    job.separations = true;
    job.setupMode = 1;
    // The job only points to the flag, so an answer can change the set-up's value through it.
    job.compatibility = &compatibility;
    AlertLogClear();
    AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
    uint32_t warned = 0;
    EXPECT_EQ(checkPageWarnings(&warned, page, job), 0);
    // Each process bit gains the bit seven places higher: 0x1 brings 0x80 and 0x8 brings 0x400, so
    // 0x9 becomes 0x489.
    EXPECT_EQ(page.usageFlags, 0x9u | 0x80u | 0x400u);
    EXPECT_TRUE(compatibility);
    AlertSetResponder([](const AlertRecord&) { return int16_t(3); });
    // The warned bit is cleared again, or the second call would ask nothing and answer 3 would
    // never be used.
    warned = 0;
    page.usageFlags = 0x2;
    EXPECT_EQ(checkPageWarnings(&warned, page, job), 0);
    EXPECT_EQ(page.usageFlags, 0x2u);
    EXPECT_FALSE(compatibility);
    warned = 0;
    // 0x40 lies outside the four process bits. The log is emptied first, so an entry in it could
    // only come from this call.
    page.usageFlags = 0x40;
    AlertLogClear();
    EXPECT_EQ(checkPageWarnings(&warned, page, job), 0);
    EXPECT_TRUE(AlertLog().empty());
    AlertLogClear();
}
