/*
 * Checks how the font options, an include-all flag and a second flag, travel between memory and
 * their two stores: an XML group in an output settings set and an eight-byte value in a document's
 * tag list. A FontOptions is made for the print or the EPS kind and touches that kind's part of
 * the shared document value. New documents draw this value from the default sets in the
 * program-wide tables, so a test adds its sets before it makes the document, and the fixture
 * empties the tables around each test. Later tests go through the settings objects and editors,
 * which store the font options group beside their own settings group.
 */
#include "output/font_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/tests/scoped_test_document.h"
#include "output/print_settings_objects.h"
#include "output/print_settings_schema.h"
#include "resources/output_styles.h"
#include "resources/resource_tables.h"
#include "resources/tests/program_resources.h"

namespace {

// The program-wide tables' sets are this test's alone while it runs.
class FontOptionsTest : public ::testing::Test {
protected:
    // Sets an earlier test left (an output kind's start adds its default set to tables
    // built by then) go first.
    void SetUp() override { defaultResourceTablesHolder()->tables()->outputStyles.removeAll(1); }
    // The tables outlive the fixture, so sets left here would feed the documents that later tests
    // create.
    void TearDown() override { defaultResourceTablesHolder()->tables()->outputStyles.removeAll(1); }
    // A default set of the kind whose font options group holds the two flags.
    void addDefaultSet(uint32_t kind, uint8_t includeAll, uint8_t second) {
        // The set is filled before it is added: the kind and default flag are set, then the font
        // options group is stored into it. The closing ASSERT_EQ leaves only this helper when it
        // fails; the calling test runs on.
        OutputSettingsDocument set("Default", kind);
        setSettingsNodeKind(set, kOutputSettingDefaultFlag, true);
        FontOptions options(kind);
        options.includeAll = includeAll;
        options.secondFlag = second;
        options.storeToSet(nullptr, &set);
        int32_t at = 0;
        ASSERT_EQ(defaultResourceTablesHolder()->tables()->outputStyles.addResource(set, -1, &at), 0);
    }
    // Version starts at 0, so the 1 a test expects must come from the read. The checks are EXPECT
    // because a googletest ASSERT returns without a value, which a function returning a record
    // does not allow.
    static FontOptionsRecord documentValue(DocumentRecord& document) {
        FontOptionsRecord r;
        r.version = 0;
        EXPECT_TRUE(readFontOptionsRecord(document.tagList.get(kFontOptionsCode), &r));
        EXPECT_EQ(HandleSize(document.tagList.get(kFontOptionsCode)), 8);
        return r;
    }
    // As a member it is built before SetUp runs and destroyed after TearDown, so it stands during
    // both clearings.
    ProgramResources resources;
};

TEST_F(FontOptionsTest, ANewDocumentTakesItsValueFromTheDefaultSets) {
    // The two sets hold opposite flags, so a value taken from the wrong kind would show.
    addDefaultSet(kPrintKindCode, 0, 1);
    addDefaultSet(kEpsKindCode, 1, 0);
    ScopedTestDocument doc;
    FontOptionsRecord r = documentValue(doc.record());
    EXPECT_EQ(r.version, 1);
    EXPECT_EQ(r.printSecondFlag, 1);
    EXPECT_EQ(r.printIncludeAll, 0);
    EXPECT_EQ(r.epsIncludeAll, 1);
    EXPECT_EQ(r.reserved, 0);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*doc.record().tagList.get(kFontOptionsCode));
    // After the four version bytes come the print second flag 1, the print include-all 0, the EPS
    // include-all 1 and the reserved 0.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 1, 0}))
        << "the version least significant byte first, then the flags";

    // Without an EPS default set the EPS byte is what the print set gave.
    defaultResourceTablesHolder()->tables()->outputStyles.removeAll(1);
    // The include-all of 0 matters: with no sets at all the print flag is 1, so a 0 in the EPS
    // byte can be told from a plain default.
    addDefaultSet(kPrintKindCode, 0, 1);
    ScopedTestDocument printOnly;
    EXPECT_EQ(documentValue(printOnly.record()).epsIncludeAll, 0);
}

TEST_F(FontOptionsTest, EachKindStoresItsOwnBytesAndReadsThemBack) {
    ScopedTestDocument doc;
    EXPECT_EQ(documentValue(doc.record()).printIncludeAll, 1) << "without sets: the defaults";
    // The EPS options go in first, so the later print store has to merge into the existing value;
    // writing a fresh record would lose the EPS 0.
    FontOptions eps(kEpsKindCode);
    eps.includeAll = 0;
    eps.storeToDocument(&doc.record());
    FontOptions print(kPrintKindCode);
    print.includeAll = 0;
    print.secondFlag = 1;
    print.storeToDocument(&doc.record());
    FontOptionsRecord r = documentValue(doc.record());
    EXPECT_EQ(r.epsIncludeAll, 0) << "the print kind keeps the EPS byte";
    EXPECT_EQ(r.printSecondFlag, 1);
    FontOptions back(kPrintKindCode), epsBack(kEpsKindCode);
    back.loadFromDocument(&doc.record());
    epsBack.loadFromDocument(&doc.record());
    EXPECT_EQ(back, print);
    // The record has one EPS byte, for include-all. The EPS second flag was never changed here, so
    // comparing whole objects still holds.
    EXPECT_EQ(epsBack, eps);

    // A value of another version, or one cut short, leaves the options alone.
    for (std::vector<uint8_t> bytes : {std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}, std::vector<uint8_t>{1, 0, 0}}) {
        // The first case has the right size but version 2, the second starts with a 1 but has
        // three bytes. In the full-size case both print flag bytes are 0, so a reader that ignored
        // the version would turn the two 1s checked below into 0s.
        Handle h = HandleNew(static_cast<int32_t>(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        doc.record().tagList.set(kFontOptionsCode, 0, h);
        FontOptions untouched(kPrintKindCode);
        untouched.secondFlag = 1;
        untouched.loadFromDocument(&doc.record());
        EXPECT_EQ(untouched.includeAll, 1);
        EXPECT_EQ(untouched.secondFlag, 1);
    }
}

TEST_F(FontOptionsTest, ASetsGroupRoundTripsAndMarksEveryFont) {
    OutputSettingsDocument set("Fonts", kPrintKindCode);
    FontOptions options(kPrintKindCode);
    options.includeAll = 0;
    options.secondFlag = 1;
    options.storeToSet(nullptr, &set);
    XmlElement group = findSettingsGroup(set, kFontOptionsCode);
    ASSERT_TRUE(group);
    ASSERT_EQ(group.childElements().size(), 1u);
    XmlElement element = group.childElements()[0];
    EXPECT_EQ(element.name(), "fontDownload");
    // An include-all of 0 is written as the choice text "used", while the second flag is written
    // as a boolean word.
    EXPECT_EQ(element.attributeOr("includeAllFonts"), "used") << "the number as its choice text";
    EXPECT_EQ(element.attributeOr("fontDownloadOption"), "true");
    FontOptions back(kPrintKindCode);
    // Font 3 is set to 1 and font 9 reads 1 before the load, so their zeros afterwards can only
    // come from the set's include-all of 0.
    setFontDownloadFlag(back, 3, 1);
    addFontsForDownload(back, {3, 9});
    EXPECT_EQ(fontDownloadFlag(back, 9), 1);
    back.loadFromSet(nullptr, &set);
    EXPECT_EQ(back.includeAll, 0);
    EXPECT_EQ(back.secondFlag, 1);
    EXPECT_EQ(fontDownloadFlag(back, 3), 0) << "every font takes the include-all flag";
    EXPECT_EQ(fontDownloadFlag(back, 9), 0);
    EXPECT_EQ(fontDownloadFlag(back, 4), 0) << "a font not held";

    // Stored again, the group is replaced, not doubled; a number without a choice reads.
    options.includeAll = 1;
    options.storeToSet(nullptr, &set);
    EXPECT_EQ(findSettingsGroup(set, kFontOptionsCode).childElements().size(), 1u);
    // The choice text is overwritten with a bare number. The earlier load left back.includeAll at
    // 0, so the 1 expected next proves that the number was parsed.
    findSettingsGroup(set, kFontOptionsCode).childElements()[0].setAttribute("includeAllFonts", "1");
    back.loadFromSet(nullptr, &set);
    EXPECT_EQ(back.includeAll, 1);
    FontOptions untouched(kPrintKindCode);
    // Set to 0 because a new print object holds 1: a load that reset the options to their defaults
    // would be noticed.
    untouched.includeAll = 0;
    OutputSettingsDocument bare("Bare", kPrintKindCode);
    untouched.loadFromSet(nullptr, &bare);
    EXPECT_EQ(untouched.includeAll, 0) << "a set without the group leaves the options";
}

TEST_F(FontOptionsTest, SettingsObjectsKeepToTheirKindAndRoundTripThroughASet) {
    PrintFormSettingsObject object;
    PrintSettings defaults;
    defaultPrinterSettings(defaults);
    // The exclusive or leaves just the bits that differ, so equality with a single flag proves
    // that this bit and no other differs from the defaults.
    EXPECT_EQ(object.settings.generalFlags ^ defaults.generalFlags, kGeneralPrintForm);
    EXPECT_EQ(object.settings.outputFlags ^ defaults.outputFlags, 1u << 14);
    // Flipping the same two bits back removes the known differences, which lets the byte
    // comparison cover the whole struct.
    object.settings.generalFlags ^= kGeneralPrintForm;
    object.settings.outputFlags ^= 1u << 14;
    EXPECT_EQ(std::memcmp(&object.settings, &defaults, sizeof defaults), 0) << "no other field differs";

    OutputSettingsDocument printSet("Print", kPrintKindCode);
    // This runs while the print set has no groups yet; after the print object has stored its own,
    // the two absence checks would prove nothing.
    EpsFormSettingsObject eps;
    eps.storeToSet(nullptr, &printSet);
    EXPECT_FALSE(findSettingsGroup(printSet, kProgramSettingsOwner)) << "an EPS object leaves a print set alone";
    EXPECT_FALSE(findSettingsGroup(printSet, kFontOptionsCode));

    PrintFormSettingsObject changed;
    changed.settings.resolution = 2400;
    // A number near the signed 32-bit limit, a zero and a field inside an array element all have
    // to survive the trip through the set.
    changed.settings.tileOverlap = 0x7FFF0000;
    changed.settings.halftoneFrequency = 0;
    changed.settings.firstScreens[3].angle = 15 << 16;
    changed.storeToSet(nullptr, &printSet);
    ASSERT_TRUE(findSettingsGroup(printSet, kFontOptionsCode)) << "storing adds the font options group";
    FontOptions options(kPrintKindCode);
    // Starts at 0, the opposite of what is expected, so the 1 below must have been read from the
    // group.
    options.includeAll = 0;
    options.loadFromSet(nullptr, &printSet);
    EXPECT_EQ(options.includeAll, 1);
    EXPECT_EQ(options.secondFlag, 0);
    PrintFormSettingsObject fresh;
    fresh.loadFromSet(nullptr, &printSet);
    EXPECT_EQ(std::memcmp(&fresh.settings, &changed.settings, sizeof changed.settings), 0);

    OutputSettingsDocument epsSet("EPS", kEpsKindCode);
    // The same object that left the print set alone now stores into a set of its own kind.
    eps.settings.options.option18 = 2;
    eps.settings.settings.inverseScale = 0x8000;
    eps.storeToSet(nullptr, &epsSet);
    EpsFormSettingsObject epsBack;
    epsBack.loadFromSet(nullptr, &epsSet);
    EXPECT_EQ(epsBack.settings.options.option18, 2);
    EXPECT_EQ(epsBack.settings.settings.inverseScale, 0x8000);
    // A kind code without a settings object gives null, so a caller with an unknown code has to
    // check the result.
    EXPECT_EQ(makePrintSettingsObject(fourCC("XXXX")), nullptr);
}

TEST_F(FontOptionsTest, AnEditorsCommitWritesBothGroups) {
    OutputSettingsDocument set("Edited", kPrintKindCode);
    {
        // The scope destroys the first editor before the second is made, so the values seen later
        // can have come only from the set. No load is called on the second: its constructor reads
        // the set.
        PrintSettingsEditor editor(nullptr, &set);
        EXPECT_EQ(editor.kindCode(), kPrintKindCode);
        editor.settings()->resolution = 1200;
        editor.fontOptions()->secondFlag = 1;
        editor.commit();
    }
    ASSERT_TRUE(findSettingsGroup(set, kProgramSettingsOwner));
    ASSERT_TRUE(findSettingsGroup(set, kFontOptionsCode));
    PrintSettingsEditor again(nullptr, &set);
    EXPECT_EQ(again.settings()->resolution, 1200);
    EXPECT_EQ(again.fontOptions()->secondFlag, 1);
    again.commit();
    EXPECT_EQ(findSettingsGroup(set, kProgramSettingsOwner).childElements().size(), 1u) << "a second commit replaces";

    OutputSettingsDocument epsSet("Edited EPS", kEpsKindCode);
    EpsSettingsEditor eps(nullptr, &epsSet);
    EXPECT_EQ(eps.kindCode(), kEpsKindCode);
    eps.epsOptions()->option22 = 0;
    eps.fontOptions()->includeAll = 0;
    eps.commit();
    EpsSettingsEditor epsAgain(nullptr, &epsSet);
    EXPECT_EQ(epsAgain.epsOptions()->option22, 0);
    EXPECT_EQ(epsAgain.fontOptions()->includeAll, 0);
}

}  // namespace

// The document value's stream writes and reads back every byte, at zero and full scale,
// and storing one kind keeps the reserved byte as read.
TEST_F(FontOptionsTest, TheValueStreamRoundTripsEveryField) {
    // With b = 1 the four bytes are 1, 0, 1 and 0xFE; with b = 0xFF they are 0xFF, 0xFE, 0xFF and
    // 0. Neighbouring fields always differ, so swapping two of them would fail, and the values
    // beyond 1 show that flags are not reduced to true or false.
    for (uint8_t b : {uint8_t{0}, uint8_t{1}, uint8_t{0xFF}}) {
        FontOptionsRecord written;
        written.printSecondFlag = b;
        written.printIncludeAll = static_cast<uint8_t>(b ^ 1);
        written.epsIncludeAll = b;
        written.reserved = static_cast<uint8_t>(0xFF - b);
        Handle h = writeFontOptionsRecord(written);
        ASSERT_TRUE(h);
        EXPECT_EQ(HandleSize(h), 8);
        FontOptionsRecord back;
        back.version = 0;
        ASSERT_TRUE(readFontOptionsRecord(h, &back));
        const int32_t version = back.version;
        EXPECT_EQ(version, 1);
        EXPECT_EQ(back.printSecondFlag, written.printSecondFlag);
        EXPECT_EQ(back.printIncludeAll, written.printIncludeAll);
        EXPECT_EQ(back.epsIncludeAll, written.epsIncludeAll);
        EXPECT_EQ(back.reserved, written.reserved);
        // This handle never enters a tag list, so the test disposes of it itself; the one passed
        // to tagList.set below is not disposed of here.
        HandleDispose(h);
    }
    ScopedTestDocument doc;
    // Version 1, all flags 0 and a reserved byte of 0x7E. Storing the EPS kind may change only the
    // seventh byte, from 0 to 1, which the final comparison checks along with the untouched print
    // bytes.
    const std::vector<uint8_t> stored{1, 0, 0, 0, 0, 0, 0, 0x7E};
    Handle h = HandleNew(8);
    std::memcpy(*h, stored.data(), stored.size());
    doc.record().tagList.set(kFontOptionsCode, 0, h);
    FontOptions eps(kEpsKindCode);
    eps.includeAll = 1;
    eps.storeToDocument(&doc.record());
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*doc.record().tagList.get(kFontOptionsCode));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 1, 0x7E}));
}
