/*
 * Checks how print settings records are filled with defaults, overlaid by default sets, adopted
 * from print jobs, grown from shorter blocks and byte-swapped. The fixture's tests share the
 * program-wide style list and the application preferences, so both are reset before and after each
 * test. A test first puts in the sets or preference words it needs and only then asks for the
 * defaults, which read that state when called. Several comparisons are a memcmp of a whole record
 * against one expected form, so a single stray byte fails them. The flag test at the end works on
 * plain words and needs no fixture.
 */
#include "output/print_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "modules/app_preferences.h"
#include "output/print_settings_schema.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_tables.h"
#include "resources/tests/program_resources.h"

namespace {

// The program-wide tables' sets are this test's alone while it runs.
class PrintSettingsTest : public ::testing::Test {
protected:
    // Whatever sets or preferences an earlier test left go first.
    void SetUp() override { TearDown(); }
    void TearDown() override {
        OutputStyleList& list = defaultResourceTablesHolder()->tables()->outputStyles;
        list.removeAll(1);
        // The program lets go of the preferences before the handle is disposed; the other order
        // would leave it holding a dead handle.
        setAppPreferences(Handle());
        HandleDisposeClear(&preferences);
    }
    // A default set of the kind holding one attribute in one element of its group.
    void addDefaultSet(uint32_t kind, std::vector<int16_t> path, int16_t key, const std::string& value) {
        // The path is walked from the group's root, one new child for each number: {10, 17} with
        // key 27 gives element 10 holding element 17, which carries attribute 27.
        OutputSettingsDocument set("Default", kind);
        setSettingsNodeKind(set, kOutputSettingDefaultFlag, true);
        auto group = XmlDocument::create(settingKey(kOutputSettingGroupKey));
        XmlElement e = group->root();
        for (int16_t element : path) e = e.appendNewElement(settingKey(element));
        e.setAttribute(settingKey(key), value);
        storeSettingsGroup(set, *group, kProgramSettingsOwner);
        int32_t at = 0;
        // A failed ASSERT leaves only this helper, not the test that called it, so later failures
        // in that test may stem from here.
        ASSERT_EQ(defaultResourceTablesHolder()->tables()->outputStyles.addResource(set, -1, &at), 0);
    }
    void setPreferenceWord(int32_t byte, int16_t word) {
        // The handle is made on the first call and registered once; later calls write into the
        // same zeroed block, so words a test does not set read as zero.
        if (!preferences) {
            preferences = HandleNewClear(kAppPreferencesSize);
            setAppPreferences(preferences);
        }
        std::memcpy(reinterpret_cast<uint8_t*>(*preferences) + byte, &word, 2);
    }
    ProgramResources resources;
    Handle preferences;
};

// The print form's defaults, field by field as the record is laid out.
PrintSettings expectedPrintForm() {
    // Members not assigned below stay zero, and that is part of the expectation, because callers
    // compare the whole record.
    PrintSettings r{};
    r.generalFlags = 0x00001020;
    r.index = -1;
    r.printerDescriptionIndex = 2;
    r.outputFlags = 0x82402000;
    r.extraFlags = 0x00400008;
    r.resolution = 300;
    // Fixed values hold 16 fraction bits: 0x003C0000 is 60, 0x00D80000 is 216, 0x02400000 is 576
    // and 0x00010000 is 1.
    r.halftoneFrequency = 0x003C0000;
    r.tileOverlap = 0x00D80000;
    r.customPaperWidth = 0x02400000;
    r.inverseScale = 0x00010000;
    // In degrees these are 105, 75, 90 and 45, for plates 0 to 3.
    const Fixed angles[4] = {0x00690000, 0x004B0000, 0x005A0000, 0x002D0000};
    // Both screen sets start out equal; within a set only the plate number and the angle differ.
    for (PlateScreen* set : {r.firstScreens, r.secondScreens})
        for (int p = 0; p < 4; ++p) set[p] = PlateScreen{-4, {}, 0, uint8_t(p), 0, 0, 0, {}, 0x003C0000, angles[p]};
    std::strcpy(r.printerDescriptionName, programListString(kBuiltInDescriptionNames, 2).c_str());
    r.markSetting = 0x4000;
    return r;
}

TEST_F(PrintSettingsTest, BothFormsDefaultByteForByteAndDifferOnlyWhereTheKindsDo) {
    PrintSettings print;
    // The record is filled with a nonzero pattern first, so a byte the defaults fail to write
    // shows up in the comparison.
    std::memset(static_cast<void*>(&print), 0xA5, sizeof print);
    defaultPrinterSettings(print);
    const PrintSettings want = expectedPrintForm();
    EXPECT_EQ(std::memcmp(&print, &want, sizeof want), 0);
    // The expected name comes from the same string list, so an empty entry would match itself
    // above; this check catches that.
    EXPECT_FALSE(std::string(print.printerDescriptionName).empty());

    EpsSettings eps;
    std::memset(static_cast<void*>(&eps), 0x5A, sizeof eps);
    defaultPrintSettings(eps);
    PrintSettings epsWant = want;
    // Against the print form, bit 12 of the general flags is clear. In the output flags bit 25
    // gives way to bits 24 and 14, since 0x82402000 ^ 0x81406000 is 0x03004000.
    epsWant.generalFlags = 0x20;
    epsWant.outputFlags = 0x81406000;
    EXPECT_EQ(std::memcmp(&eps.settings, &epsWant, sizeof epsWant), 0);
    EpsOptions options{};
    options.option20 = 1;
    options.option22 = 2;
    EXPECT_EQ(std::memcmp(&eps.options, &options, sizeof options), 0);

    // A new document's handles get the same bytes.
    Handle h = HandleNewClear(kOutputSettingsSize);
    defaultPrinterSettings(h);
    EXPECT_EQ(std::memcmp(*h, &want, sizeof want), 0);
    HandleDispose(h);
}

TEST_F(PrintSettingsTest, MarkWordsOfThePreferencesAreWholePoints) {
    // A negative word checks the sign: -2 points must become -2 * 65536, which is 0xFFFE0000, and
    // not the 0x0000FFFE of a plain widening.
    setPreferenceWord(kPrefMarkOffsetByte, -2);
    setPreferenceWord(kPrefMarkLengthByte, 18);
    PrintSettings r;
    defaultPrinterSettings(r);
    EXPECT_EQ(r.markOffset, static_cast<Fixed>(0xFFFE0000));
    EXPECT_EQ(r.markLength, 18 << 16);
}

TEST_F(PrintSettingsTest, AOneKeyDefaultSetChangesThatFieldAloneAndOnlyForItsKind) {
    addDefaultSet(kPrintKindCode, {10, 17}, 27, "1200");
    PrintSettings r;
    defaultPrinterSettings(r);
    PrintSettings want = expectedPrintForm();
    // The attribute's text "1200" arrives as a number in this one field; the memcmp shows that its
    // neighbours keep their defaults.
    want.resolution = 1200;
    EXPECT_EQ(std::memcmp(&r, &want, sizeof want), 0);
    // The EPS form has no default set of its own code: untouched.
    EpsSettings eps;
    defaultPrintSettings(eps);
    EXPECT_EQ(eps.settings.resolution, 300);

    // A set that is not the default does not count.
    OutputStyleList& list = defaultResourceTablesHolder()->tables()->outputStyles;
    // Index 0 is the set added above, as the fixture emptied the list beforehand; that is also
    // what makes the downcast valid. The set stays in the list and loses only its flag, and since
    // r still holds 1200, the 300 below proves the defaults are worked out anew at each call.
    setSettingsNodeKind(*static_cast<OutputSettingsDocument*>(list.resourceAtIndex(0)), kOutputSettingDefaultFlag, false);
    defaultPrinterSettings(r);
    EXPECT_EQ(r.resolution, 300);
}

TEST_F(PrintSettingsTest, TheEpsDefaultSetOverlaysTheEpsOptions) {
    addDefaultSet(kEpsKindCode, {72, 73}, 78, "format-1");
    EpsSettings eps;
    defaultPrintSettings(eps);
    // The text "format-1" becomes the number 1 and replaces the default 2, while option20 keeps
    // its default 1.
    EXPECT_EQ(eps.options.option22, 1);
    EXPECT_EQ(eps.options.option20, 1);
}

TEST_F(PrintSettingsTest, TheSecondScreenSetComesFromTheFirstWhileBit14IsSet) {
    PrintSettings r;
    defaultPrinterSettings(r);
    // Both sets have 75 degrees for plate 1 by default, so a different angle is needed to tell
    // which set is returned.
    r.secondScreens[1].angle = 7 << 16;
    EXPECT_EQ(plateScreen(r, 1, 1)->angle, 7 << 16);
    r.generalFlags |= kGeneralSecondScreensFromFirst;
    // Addresses are compared: the result points into r itself, so it must not outlive r. The
    // second set keeps its 7 degrees but is passed over.
    EXPECT_EQ(plateScreen(r, 1, 1), &r.firstScreens[1]);
    // Plates run from 0 to 3 and sets from 0 to 1; the first number past either range gives null.
    EXPECT_EQ(plateScreen(r, 0, 4), nullptr);
    EXPECT_EQ(plateScreen(r, 2, 0), nullptr);
}

// A 'PJOB' handle of records whose flags are given; each record's resolution is its index.
Handle printJobs(const std::vector<uint32_t>& flags, int32_t cutBytes = 0) {
    // The block is a 4-byte header followed by the records; cutBytes shortens the last one, but
    // must leave the 4 bytes that precede its settings, or the copy length below goes negative.
    const int32_t size = 4 + int32_t(flags.size()) * kPrintJobRecordSize - cutBytes;
    Handle h = HandleNewClear(size);
    auto* bytes = reinterpret_cast<uint8_t*>(*h);
    const auto count = static_cast<uint16_t>(flags.size());
    std::memcpy(bytes + 2, &count, 2);
    for (size_t i = 0; i < flags.size(); ++i) {
        PrintSettings r{};
        r.generalFlags = flags[i];
        r.index = 9;
        // Record i gets 100 + i, so a result of 101 identifies record 1.
        r.resolution = static_cast<int16_t>(100 + i);
        // Four bytes of the record come before its settings, hence the second 4.
        const int64_t at = 4 + int64_t(i) * kPrintJobRecordSize + 4;
        std::memcpy(bytes + at, &r, std::min<int64_t>(sizeof r, size - at));
    }
    return h;
}

TEST_F(PrintSettingsTest, TheFirstMarkedPrintJobRecordIsAdoptedWithinTheResource) {
    struct Case {
        std::vector<uint32_t> flags;
        int32_t cut;
        bool adopted;
        int16_t resolution;
        const char* why;
    };
    const Case cases[] = {
        {{0, kGeneralAdoptedRecord | 0x20, kGeneralAdoptedRecord}, 0, true, 101, "the first marked record"},
        {{0, 0}, 0, false, 0, "no record is marked"},
        {{0, kGeneralAdoptedRecord}, 1, false, 0, "the marked record runs past the resource's end"},
        {{}, 0, false, 0, "no records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle h = printJobs(c.flags, c.cut);
        PrintSettings r{};
        EXPECT_EQ(adoptedPrintJobSettings(h, &r), c.adopted);
        if (c.adopted) {
            EXPECT_EQ(r.resolution, c.resolution);
            // Adopting clears the mark and turns the stored index 9 into -1, while an unrelated
            // flag such as 0x20 is carried over.
            EXPECT_EQ(r.generalFlags & kGeneralAdoptedRecord, 0u);
            EXPECT_EQ(r.generalFlags & 0x20, 0x20u);
            EXPECT_EQ(r.index, -1);
        }
        HandleDispose(h);
    }
    // A count larger than the handle holds is not trusted.
    Handle h = printJobs({kGeneralAdoptedRecord});
    const uint16_t huge = 0xFFFF;
    std::memcpy(reinterpret_cast<uint8_t*>(*h) + 2, &huge, 2);
    PrintSettings r{};
    // The count claims 65535 records, but record 0 lies wholly within the handle and is marked, so
    // it is still adopted.
    EXPECT_TRUE(adoptedPrintJobSettings(h, &r));
    HandleDispose(h);
    EXPECT_FALSE(adoptedPrintJobSettings(Handle(), &r));
}

TEST_F(PrintSettingsTest, OlderBlocksAreGrownAndMissingOnesGetWholeRecords) {
    setPreferenceWord(kPrefMarkOffsetByte, 9);
    // A 372-byte block ends before the mark offset and a 376-byte block just after it, so the
    // first takes 9 points from the preferences and the second keeps its own 0x77.
    for (int32_t size : {372, 376}) {
        SCOPED_TRACE(size);
        PrintSettings r;
        defaultPrinterSettings(r);
        r.resolution = 600;
        r.extraFlags = 0x00C00000 | 1;  // bits 22-24 hold 3, which growing sets to 1
        r.markOffset = 0x77 << 16;
        Handle h = HandleNewClear(size);
        std::memcpy(*h, &r, static_cast<size_t>(size));
        normalizeReadPrintForm(h);
        ASSERT_EQ(HandleSize(h), kOutputSettingsSize);
        const PrintSettings& grown = *HandleAs<PrintSettings>(h);
        EXPECT_EQ(grown.resolution, 600);
        EXPECT_EQ(grown.extraFlags, 0x00400001u);
        EXPECT_EQ(grown.markOffset, size == 372 ? 9 << 16 : 0x77 << 16);
        // The mark length comes from a preference word left at zero, whichever size is grown.
        EXPECT_EQ(grown.markLength, 0) << "beyond the old block";
        HandleDispose(h);
    }
    // Missing or short: no 'PJOB' resource is open, so the defaults; sizes between the
    // earlier forms and the full one too.
    for (int32_t size : {0, 4, 371, 373, 375, 377, kOutputSettingsSize - 1}) {
        SCOPED_TRACE(size);
        Handle h = size ? HandleNewClear(size) : Handle();
        normalizeReadPrintForm(h);
        ASSERT_TRUE(h);
        ASSERT_EQ(HandleSize(h), kOutputSettingsSize);
        // The short blocks are zero-filled, so 300 can only come from the defaults.
        EXPECT_EQ(HandleAs<PrintSettings>(h)->resolution, 300);
        HandleDispose(h);
    }
    Handle eps = HandleNewClear(4);
    normalizeReadEpsForm(eps);
    ASSERT_EQ(HandleSize(eps), kPrintSettingsSize);
    EXPECT_EQ(HandleAs<EpsSettings>(eps)->options.option22, 2);
    HandleDispose(eps);
}

TEST_F(PrintSettingsTest, SwappingABlockTwiceGivesItBackAndSwapsEveryField) {
    EpsSettings r;
    defaultPrintSettings(r);
    // Four different bytes reveal a swap that only exchanges halves or pairs.
    r.options.epsFlags = 0x01020304;
    Handle h = HandleNewClear(kPrintSettingsSize);
    std::memcpy(*h, &r, sizeof r);
    swapEpsFormBlock(h);
    // Swapping twice would also succeed if nothing were swapped, so three fields are looked at in
    // between: 300 is 0x012C and becomes 0x2C01, and the screen id -4 is 0xFFFC and becomes
    // 0xFCFF.
    EXPECT_EQ(HandleAs<EpsSettings>(h)->settings.resolution, 0x2C01);
    EXPECT_EQ(HandleAs<EpsSettings>(h)->options.epsFlags, 0x04030201u);
    EXPECT_EQ(HandleAs<EpsSettings>(h)->settings.firstScreens[0].screenId, static_cast<int16_t>(0xFCFF));
    swapEpsFormBlock(h);
    EXPECT_EQ(std::memcmp(*h, &r, sizeof r), 0);
    HandleDispose(h);
}

}  // namespace

namespace {
// Spot colours become process inks only in a job that separates or lists its plates and
// prints spot colours as process colours.
TEST(PrintSettingsFlags, SettingsConvertToProcess) {
    // Bits 12, 14 and 15 each count as listing plates and bit 13 does not. The last row shows that
    // no other bit blocks the conversion.
    struct Case {
        uint32_t general, output;
        bool want;
    } cases[] = {
        {0, kOutputSpotsAsProcess, false},
        {0, kOutputSeparations, false},
        {0, kOutputSeparations | kOutputSpotsAsProcess, true},
        {1u << 12, kOutputSpotsAsProcess, true},
        {1u << 13, kOutputSpotsAsProcess, false},
        {1u << 14, kOutputSpotsAsProcess, true},
        {1u << 15, kOutputSpotsAsProcess, true},
        {kGeneralPlateListBits, 0, false},
        {0xFFFFFFFF, 0xFFFFFFFF, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settingsConvertToProcess(c.general, c.output), c.want) << std::hex << c.general << " " << c.output;
        // The overload taking a record must agree with the one taking the two flag words.
        PrintSettings s{};
        s.generalFlags = c.general;
        s.outputFlags = c.output;
        EXPECT_EQ(settingsConvertToProcess(s), c.want);
    }
}
}  // namespace
