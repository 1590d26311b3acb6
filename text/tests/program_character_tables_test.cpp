/*
 * These tests check the two lookup tables that text composition reads from the program's resource
 * file: one gives a width byte per character, the other an index into the drop cap adjustment
 * record. A shared fixture opens the file if needed and drops loaded tables around each test, so
 * the first lookup in a test loads its table afresh. The width tests add a font service and
 * compare the bytes with measured advances. The last test puts a scratch file in the program
 * file's place to provoke missing and short tables, and counts the alerts that follow.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "fonts/tests/test_fonts.h"
#include "text/composition/character_tables.h"
#include "text/composition/character_widths.h"
#include "toolbox/alerts.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/windows_charset.h"

namespace {

// Points to 16.16 fixed point: 7.5 gives 491520.
constexpr Fixed pt(double v) { return Fixed(v * 65536); }

// The tables of the program's resource file, opened for the test when no one has it open;
// each test starts with neither table loaded and nothing reported.
class ProgramCharacterTables : public ::testing::Test {
protected:
    void SetUp() override {
        // Tables and the alert log outlast a single test, so both are cleared here as well as in
        // TearDown.
        releaseCharacterTables();
        AlertLogClear();
        if (appResourceFile < 0) {
            ASSERT_EQ(openApplicationResources(), noErr);
            // Marks the file as this fixture's to close; one that was already open stays open for
            // its user.
            opened_ = true;
        }
    }
    void TearDown() override {
        // The tables go before the file closes, since the handles they hold belong to it.
        releaseCharacterTables();
        if (opened_ && appResourceFile >= 0) ResourceCloseFile(appResourceFile);
        AlertLogClear();
    }
    static int reports() {
        int n = 0;
        for (const AlertRecord& r : AlertLog()) n += r.kind == AlertKind::messageBox;
        return n;
    }
    bool opened_ = false;
};

// A width byte counts 1/256 em and the size value sixteenths of a point, so the factor 16 brings
// the product to 16.16 points: 128 * 192 * 16 = 393216, which is 6 * 65536.
TEST_F(ProgramCharacterTables, ProductIsByteTimesValueTimesSixteen) {
    struct Case { uint8_t byte; int16_t value; int32_t want; const char* why; };
    const Case cases[] = {
        {0, 192, 0, "no width"},
        {128, 192, pt(6), "half an em at 12 pt (192 sixteenths)"},
        {255, 32767, 255 * 32767 * 16, "the largest byte and value do not overflow 32 bits"},
        {200, -16, -200 * 16 * 16, "the byte is unsigned, the value signed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(itadProduct(c.byte, c.value), c.want);
    }
    EXPECT_EQ(itadSizeValue(pt(12)), 192);
    EXPECT_EQ(itadSizeValue(pt(7.5)), 120);
    // 4000 pt would be 64000 sixteenths, past the 32767 that an int16_t holds.
    EXPECT_EQ(itadSizeValue(pt(4000)), 32767) << "a size beyond 16 bits is held at the limit";
    EXPECT_EQ(itadSizeValue(pt(-4000)), -32768);
}

// The width table against the font it was made from, measured by the font service.
class ProgramWidthTable : public ProgramCharacterTables {
protected:
    void SetUp() override {
        ProgramCharacterTables::SetUp();
        fonts_.emplace(folder_);
    }
    void TearDown() override {
        // The font service ends first, in the reverse order of SetUp.
        fonts_.reset();
        ProgramCharacterTables::TearDown();
    }
    TempFolder folder_;
    // Optional so that the service starts only after the base SetUp, and can end before the base
    // TearDown.
    std::optional<TestFontService> fonts_;
};

TEST_F(ProgramWidthTable, WidthsAreDejaVuSansAdvancesAndCharacterWidthReadsThem) {
    const int16_t sans = fontService().fontNumberOfName("DejaVu Sans");
    ASSERT_GT(sans, 0);
    for (Fixed size : {pt(12), pt(30)}) {
        FontStyleRecord record(sans, 0);
        record.size = size;
        FontEntryHolder h(record);
        ASSERT_NE(h.entry(), nullptr);
        CharacterWidthFormat format;  // no font table: the program's
        format.size = size;
        int compared = 0;
        for (int code = 0x20; code < 0x100; ++code) {
            const uint16_t ch = unicodeOfWindowsChar(uint8_t(code));
            const uint8_t byte = itadValue(ch);
            if (byte == 0 || byte == 255) continue;  // no glyph, or an em and wider: held at the limit
            SCOPED_TRACE(testing::Message() << "code " << code << " size " << (size >> 16));
            // The measured advance is the reference. At 12 pt the tolerance is 786432 / 512 + 256
            // = 1792 units, about 0.027 pt.
            const Fixed want = h.entry()->characterWidth(ch);
            // Half a 1/256 em of rounding, and a little for the font's own rounding.
            EXPECT_NEAR(itadProduct(byte, itadSizeValue(size)), want, size / 512 + 0x100);
            // Exact, unlike the comparison above: with no font table, the width must be the
            // table's own product.
            EXPECT_EQ(characterWidth(format, nullptr, ch), itadProduct(byte, itadSizeValue(size)));
            ++compared;
        }
        // Guards against a loop that skips nearly everything, as it would if the table read as
        // zeros.
        EXPECT_GT(compared, 180) << "the printable characters of the code page have widths";
    }
    EXPECT_EQ(itadValue(0x7F), 0) << "a control code has no width";
    EXPECT_EQ(itadValue(u'\u2014'), 255) << "the em dash is held at the limit";
    EXPECT_EQ(reports(), 0);
}

TEST_F(ProgramCharacterTables, DropCapCodesIndexTheAdjustmentRecord) {
    struct Case { uint16_t character; int want; const char* why; };
    const Case cases[] = {
        {u'A', 0, "capitals from 0"},
        {u'Z', 25, "to 25"},
        {u'\u00C9', 4, "an accented capital shares its base letter's"},
        {u'\u0152', 14, "so does the OE ligature (O)"},
        {u'0', 26, "digits from 26"},
        {u'9', 35, "to 35"},
        {u'\u201C', 40, "an opening double quote"},
        {u'[', 45, "the last index"},
        {u'a', kNoDropCapCode, "small letters have no adjustment"},
        {u' ', kNoDropCapCode, "nor has a space"},
        {u'\u4E00', kNoDropCapCode, "a character the code page lacks reads as '?'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(conv3Code(c.character), c.want);
        EXPECT_EQ(conv3Has(c.character), c.want != kNoDropCapCode);
    }
    // Distinct indices, each below 46, can number 46 only if every index from 0 to 45 occurs.
    std::set<int> used;
    for (int code = 0; code < 0x100; ++code) {
        const uint8_t index = conv3Code(unicodeOfWindowsChar(uint8_t(code)));
        if (index == kNoDropCapCode) continue;
        EXPECT_LT(index, 46) << "code " << code << " lies inside the 46-byte record";
        used.insert(index);
    }
    EXPECT_EQ(used.size(), 46u) << "every byte of the record has a character";
}

TEST_F(ProgramCharacterTables, AClosedResourceFileIsLoadedFromAgain) {
    ASSERT_EQ(conv3Code(u'B'), 1);
    const uint8_t before = itadValue(u'W');
    ASSERT_GT(before, 0);
    // The handles the tables held go with the file; reading them must not touch freed
    // memory.
    ResourceCloseFile(appResourceFile);
    ASSERT_EQ(openApplicationResources(), noErr);
    // The file open now was opened by this test, even if SetUp found one already open, so TearDown
    // must close it.
    opened_ = true;
    EXPECT_EQ(conv3Code(u'B'), 1);
    EXPECT_EQ(itadValue(u'W'), before);
    EXPECT_EQ(reports(), 0);
}

// The program's resource file replaced by one of the test's own for its length.
class ScratchProgramFile {
public:
    // Both former file numbers are saved before the scratch file is created and opened, so the
    // destructor can put them back.
    explicit ScratchProgramFile(const TempFolder& folder) : saved_(appResourceFile), savedCurrent_(ResourceCurrentFile()) {
        ResourceCreateFile(0, folder.folder(), "program.rsrc");
        file_ = ResourceOpenFile(0, folder.folder(), "program.rsrc", kFilePermissionReadWrite);
        EXPECT_GT(file_, 0);
        appResourceFile = file_;
    }
    ~ScratchProgramFile() {
        // Released while the scratch file is still open, so that later lookups load from the
        // restored file.
        releaseCharacterTables();
        ResourceCloseFile(file_);
        appResourceFile = saved_;
        if (savedCurrent_ >= 0) ResourceUseFile(savedCurrent_);
    }
    // Adds a resource whose bytes all equal fill, so a lookup gives the same value whichever
    // character is asked for.
    void add(FourCharCode type, int16_t id, int32_t size, uint8_t fill) {
        Handle h = HandleNew(size);
        std::memset(*h, fill, size_t(size));
        ResourceAdd(h, type, id, "");
    }

private:
    int16_t saved_, savedCurrent_;
    int16_t file_ = -1;
};

TEST_F(ProgramCharacterTables, AMissingOrShortTableHasNoEntriesAndIsReportedOnce) {
    TempFolder folder;
    {
        // The inner block ends the replacement before TearDown runs, which then sees the program's
        // own file number again, and before the folder is removed.
        ScratchProgramFile file(folder);
        file.add(kWidthTableType, kWidthTableId, 100, 0x40);  // too short to index by a byte
        // Asking repeatedly shows that a failed load is not reported again. The width lookup comes
        // first, which fixes the order of the two log entries checked below.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(itadValue(u'A'), 0);
            EXPECT_EQ(conv3Code(u'A'), kNoDropCapCode);
            EXPECT_FALSE(conv3Has(u'A'));
        }
        ASSERT_EQ(reports(), 2) << "each table once, however often it is asked";
        EXPECT_NE(AlertLog()[0].text.find("'ITAD' 0 is shorter than 256 bytes"), std::string::npos) << AlertLog()[0].text;
        EXPECT_NE(AlertLog()[1].text.find("'CONV' 3 is missing"), std::string::npos) << AlertLog()[1].text;

        // Tables that appear later are taken; a release lets a missing one be reported anew.
        file.add(kDropCapCodeType, kDropCapCodeId, 256, 7);
        // The earlier failure is not remembered as final: the lookup finds the table just added.
        EXPECT_EQ(conv3Code(u'A'), 7);
        releaseCharacterTables();
        EXPECT_EQ(itadValue(u'A'), 0);
        // Only the width table, still too short, adds a report to the earlier two.
        EXPECT_EQ(reports(), 3);
    }
}

}  // namespace
