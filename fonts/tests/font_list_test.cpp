// The font list over the test fonts: the family table and its lookups, missing-font
// numbers, technologies, and a rebuild after a font folder is added.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "fonts/font_families.h"
#include "fonts/font_list.h"
#include "fonts/tests/test_fonts.h"
#include "modules/hook_bus.h"

namespace {

// Builds the font list over the test fonts before each test and takes it down afterwards, then
// checks its answers against the font service. The family table is a pair of handles, one for
// names and one for member records, which is walked with a byte offset that each successful read
// moves on. The same record format carries a document's own fonts into the merge with the
// installed ones. Rebuilds are seen through a change listener, and they run at once, when the list
// becomes ready, or from an idle handler.
class FontListTest : public FontServiceTest {
protected:
    void SetUp() override {
        FontServiceTest::SetUp();
        startFontList();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the list
        // without checking it again.
        ASSERT_NE(fontList(), nullptr);
    }
    void TearDown() override {
        // The list goes before the service, the reverse of the order in SetUp, because it is built
        // over the service's fonts.
        destroyFontList();
        FontServiceTest::TearDown();
    }
    static FamilyRecord recordOf(const char* family) {
        FamilyRecord record;
        FamilyMembers styles;
        int32_t sameBoldItalic = 0, allSame = 0;
        // An EXPECT is needed here, since the ASSERT macros return without a value and cannot
        // stand in a function that returns a record.
        EXPECT_EQ(fontFamilyInfo(&record, &styles, font(family), 0, &sameBoldItalic, &allSame), 0) << family;
        return record;
    }
};

TEST_F(FontListTest, FamilyInformationNamesTheDistinctFacesOfAFamily) {
    struct Case {
        const char* family;
        const char* bold;
        const char* italic;
        const char* boldItalic;
        // Faces are numbered in the order plain, bold, italic, bold italic. A style without a face
        // of its own repeats an earlier number, so a family of one face gives 1, 1, 1, 1 and empty
        // style names.
        uint8_t faces[4];
        int32_t sameBoldItalic, allSame;
    } cases[] = {
        {"DejaVu Sans", "DejaVu Sans Bold", "DejaVu Sans Oblique", "DejaVu Sans Bold Oblique", {1, 2, 3, 4}, 0, 0},
        {"Liberation Serif", "Liberation Serif Bold", "Liberation Serif Italic", "Liberation Serif Bold Italic",
         {1, 2, 3, 4}, 0, 0},
        {"Nimbus Sans", "Nimbus Sans Bold", "Nimbus Sans Italic", "Nimbus Sans Bold Italic", {1, 2, 3, 4}, 0, 0},
        // One face only: every style repeats the plain one.
        {"DejaVu Math TeX Gyre", "", "", "", {1, 1, 1, 1}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        FamilyRecord record;
        FamilyMembers styles;
        // Starting at -1 shows that both results are written, as the wanted values are 0 or 1.
        int32_t sameBoldItalic = -1, allSame = -1;
        ASSERT_EQ(fontFamilyInfo(&record, &styles, font(c.family), 0, &sameBoldItalic, &allSame), 0);
        EXPECT_EQ(record.font, font(c.family));
        EXPECT_EQ(record.family, c.family);
        EXPECT_FALSE(record.second.empty());
        EXPECT_EQ(record.styleNames[0], c.bold);
        EXPECT_EQ(record.styleNames[1], c.italic);
        EXPECT_EQ(record.styleNames[2], c.boldItalic);
        EXPECT_EQ(std::memcmp(record.faces, c.faces, 4), 0);
        EXPECT_EQ(sameBoldItalic, c.sameBoldItalic);
        EXPECT_EQ(allSame, c.allSame);
        // All four styles stay with the same font number: the style picks the face within the
        // family.
        for (int s = 0; s < 4; ++s) EXPECT_EQ(styles.fonts[s], font(c.family));
    }
    FamilyRecord record;
    FamilyMembers styles;
    int32_t a = 0, b = 0;
    EXPECT_EQ(fontFamilyInfo(&record, &styles, 30000, 0, &a, &b), 0xFFFF);
    // The module call has its own codes for null outputs: 8 when the last result is missing, 4
    // when the record is.
    EXPECT_EQ(moduleFontFamilyInfo(&record, &styles, font("DejaVu Sans"), &a, nullptr), 8);
    EXPECT_EQ(moduleFontFamilyInfo(nullptr, &styles, font("DejaVu Sans"), &a, &b), 4);
}

TEST_F(FontListTest, TheFamilyTableHoldsEveryFontAndReadsBackWithinItsHandles) {
    Handle names = nullptr, members = nullptr;
    familyTable(&names, &members);
    ASSERT_TRUE(names && members);
    int16_t count = 0;
    // The names handle begins with a 16-bit count of the records, checked below against both the
    // service and the walk.
    std::memcpy(&count, *names, 2);
    EXPECT_EQ(count, fontService().fontCount());
    int32_t read = 0;
    for (int32_t at = kFamilyTableHeaderSize; at < HandleSize(members); ++read) {
        FamilyRecord r;
        // This has to be an ASSERT: a failed read leaves the offset where it was, and the loop
        // would never end.
        ASSERT_EQ(readFamilyRecord(names, members, &r, &at, 1), 0);
        FamilyRecord expected = recordOf(r.family.c_str());
        EXPECT_EQ(r.font, expected.font);
        EXPECT_EQ(r.second, expected.second);
        EXPECT_EQ(r.styleNames[2], expected.styleNames[2]);
    }
    EXPECT_EQ(read, count);

    // A record cut anywhere inside is refused, never read past its handle.
    Handle cut = HandleNew(HandleSize(members));
    // The cuts are made in a copy, because the table's own handles belong to the list and are not
    // disposed here.
    std::memcpy(*cut, *members, size_t(HandleSize(members)));
    // The first size ends 3 bytes into the fixed part of the first record, the second 2 bytes into
    // what follows that part.
    for (int32_t size : {kFamilyTableHeaderSize + 3, kFamilyTableHeaderSize + kFamilyRecordFixedSize + 2}) {
        HandleSetSize(cut, size);
        FamilyRecord r;
        int32_t at = kFamilyTableHeaderSize;
        EXPECT_EQ(readFamilyRecord(names, cut, &r, &at, 1), -1) << size;
        EXPECT_EQ(at, kFamilyTableHeaderSize);
    }
    HandleDispose(cut);
}

TEST_F(FontListTest, FindFontByNameAnswersEveryNameOfEveryFont) {
    Handle names = nullptr, members = nullptr;
    familyTable(&names, &members);
    int32_t checked = 0;
    for (int32_t at = kFamilyTableHeaderSize; at < HandleSize(members);) {
        FamilyRecord r;
        ASSERT_EQ(readFamilyRecord(names, members, &r, &at, 1), 0);
        // The order matters, as the index is compared with the style the lookup reports: 0 for the
        // family name, then 1 bold, 2 italic, 3 bold italic.
        const std::string* all[4] = {&r.family, &r.styleNames[0], &r.styleNames[1], &r.styleNames[2]};
        for (int16_t k = 0; k < 4; ++k) {
            // A style name is empty when the family has no separate face for it, so there is
            // nothing to look up.
            if (all[k]->empty()) continue;
            int16_t found = 0, which = -1;
            ASSERT_EQ(findFontByName(*all[k], &found, &which), 0) << *all[k];
            EXPECT_EQ(found, r.font) << *all[k];
            EXPECT_EQ(which, k) << *all[k];
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
    int16_t found = 0, which = 0;
    // Case is ignored and the hyphen counts as a space, so this finds DejaVu Sans Bold Oblique:
    // the family's number with style 3.
    EXPECT_EQ(findFontByName("dejavu-sans BOLD oblique", &found, &which), 0);
    EXPECT_EQ(found, font("DejaVu Sans"));
    EXPECT_EQ(which, 3);
    EXPECT_EQ(findFontByName("No Such Font", &found, &which), -43);
    EXPECT_EQ(findFontByName("", &found, &which), -50);
    EXPECT_EQ(findFontByName("DejaVu Sans", nullptr, &which), -50);
}

TEST_F(FontListTest, DocumentFontsMergeIntoTheInstalledOnes) {
    // The document's own tables: DejaVu Sans as installed, Liberation Sans with an italic
    // name the system does not have, and a family the system lacks.
    Handle names = HandleNewClear(2), members = HandleNewClear(kFamilyTableHeaderSize);
    FamilyRecord same = recordOf("DejaVu Sans");
    // The numbers 40 to 42 mean something only inside the document; the merge finds the installed
    // fonts by their names.
    same.font = 40;
    FamilyRecord partly = recordOf("Liberation Sans");
    partly.font = 41;
    partly.styleNames[1] = "Liberation Sans Slanted";
    partly.faces[2] = 3;
    FamilyRecord lost;
    lost.font = 42;
    lost.family = "Lost Family";
    lost.faces[0] = 1;
    // The records are laid down in this order, which leaves Lost Family at the end of the table,
    // where the cut further down falls.
    for (FamilyRecord* r : {&same, &partly, &lost}) ASSERT_EQ(writeFamilyRecord(names, members, r), 0);
    const int16_t fonts[] = {40, 41, 42, 43};
    MergedFonts merged;
    EXPECT_EQ(mergeDocumentFonts(4, fonts, names, members, 0, &merged), 0);
    // Four fonts give three entries: 40 matches its installed family in every name and needs none.
    ASSERT_EQ(HandleSize(merged.map), int32_t(3 * sizeof(FontMapEntry)));
    const auto* map = reinterpret_cast<const FontMapEntry*>(*merged.map);
    // Liberation Sans keeps its installed members, its unknown italic a number of its own.
    EXPECT_EQ(map[0].documentFont, 41);
    EXPECT_EQ(map[0].font, font("Liberation Sans"));
    EXPECT_EQ(map[0].styles[1].member, font("Liberation Sans"));
    EXPECT_EQ(map[0].styles[1].style, 1);
    // Numbers below -1 stand for fonts the document describes but the system lacks. Plain -1, as
    // for 43 below, means the document has no record either.
    EXPECT_LT(map[0].styles[2].member, -1);
    EXPECT_EQ(map[1].documentFont, 42);
    EXPECT_LT(map[1].font, -1);
    EXPECT_EQ(map[2].documentFont, 43);  // not in the document's list
    EXPECT_EQ(map[2].font, -1);
    const auto* ids = reinterpret_cast<const int16_t*>(*merged.ids);
    std::vector<int16_t> used(ids, ids + HandleSize(merged.ids) / 2);
    // Only installed fonts are listed here, so neither the made-up numbers nor 43 appear.
    EXPECT_EQ(used, (std::vector<int16_t>{font("DejaVu Sans"), font("Liberation Sans")}));
    std::vector<NameListEntry> written = readNameList(merged.nameList);
    // One name entry for each of the document's three records; 43 has no name to write.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].font, font("DejaVu Sans"));
    EXPECT_EQ(written[2].family, "Lost Family");
    // The handles have to go before merged is filled again by the next call.
    merged.dispose();

    // A member table cut inside a record merges what lies before the cut.
    HandleSetSize(members, HandleSize(members) - 3);
    // Only font 40 is asked for, whose record lies whole before the cut. The answer is 1 here,
    // where it matches in full, and 0 in the two calls that leave entries in the map.
    EXPECT_EQ(mergeDocumentFonts(1, fonts, names, members, 0, &merged), 1);
    merged.dispose();
    const int16_t cutFont[] = {42};
    EXPECT_EQ(mergeDocumentFonts(1, cutFont, names, members, 0, &merged), 0);
    ASSERT_EQ(HandleSize(merged.map), int32_t(sizeof(FontMapEntry)));
    // The record of 42 is the one that was cut, so the font is treated as not listed and gets -1,
    // not a number of its own.
    EXPECT_EQ(reinterpret_cast<const FontMapEntry*>(*merged.map)->font, -1);
    merged.dispose();
    HandleDispose(names);
    HandleDispose(members);
}

TEST_F(FontListTest, MissingFontNumbersSkipKnownOnesUntilARebuild) {
    noteMissingFontNumber(-2);
    noteMissingFontNumber(-3);
    // Both noted numbers are skipped, and the number handed out becomes known in turn, so the next
    // call moves on to -5.
    EXPECT_EQ(nextFreeMissingFontNumber(), -4);
    EXPECT_EQ(nextFreeMissingFontNumber(), -5);
    rebuildFontList();
    // The rebuild forgets the known numbers, so counting starts at -2 again.
    EXPECT_EQ(nextFreeMissingFontNumber(), -2);
    for (int32_t n = -3; n >= kLastMissingFontNumber; --n) noteMissingFontNumber(n);
    // With the whole range taken, the last number is handed out although it is already known, so
    // at that point numbers are no longer unique.
    EXPECT_EQ(nextFreeMissingFontNumber(), kLastMissingFontNumber);
}

TEST_F(FontListTest, TechnologyCodesAndNames) {
    const FourCharCode byKind[] = {fourCC("ATM "), fourCC("true"), fourCC("true"), fourCC("OTTO"),
                                   fourCC("bitm"), fourCC("typ1"), 0};
    for (int16_t kind = 0; kind < 7; ++kind) EXPECT_EQ(technologyCodeOfKind(kind), byKind[kind]) << kind;
    EXPECT_EQ(fontTechnologyCode(font("Liberation Sans"), 0), fourCC("true"));
    EXPECT_EQ(fontTechnologyCode(font("Nimbus Sans"), kFontStyleBold), fourCC("typ1"));
    EXPECT_EQ(fontTechnologyCode(30000, 0), 0u);
    std::string text;
    EXPECT_EQ(fontTechnologyText(font("Nimbus Sans"), 0, text), kFontTechnologyType1);
    EXPECT_EQ(text, "PostScript Type 1");
    EXPECT_EQ(fontFullName(font("Liberation Sans")), "Liberation Sans Regular");
    EXPECT_EQ(fontFullName(30000), kUnknownFontText);
    char name[256];
    EXPECT_EQ(fontObjectName(font("Liberation Sans"), kFontStyleItalic, name, sizeof name), 1);
    // The object name is that of the family, even though the italic style was asked for.
    EXPECT_STREQ(name, "Liberation Sans");
    EXPECT_EQ(fontObjectName(30000, 0, name, sizeof name), 0xFFFF);
    // A lookup above that kept its font object would leave this count over 0.
    EXPECT_EQ(fontService().liveObjectCount(), 0);
}

TEST_F(FontListTest, ModulesWalkTheFontsThroughDescriptions) {
    EXPECT_EQ(moduleFontCount(), fontService().fontCount());
    // The walk keeps its place between calls, so it has to be restarted before the first
    // moduleNextFont.
    ASSERT_EQ(moduleRestartFontEnumeration(), 0);
    FontDescription d{};
    int32_t walked = 0;
    while (moduleNextFont(&d) == 0) {
        char name[256];
        // Looking the name up by the number in the description checks that the two belong
        // together.
        ASSERT_TRUE(fontService().fontName(d.font, name));
        EXPECT_STREQ(d.name, name);
        ++walked;
    }
    EXPECT_EQ(walked, fontService().fontCount());
    EXPECT_EQ(moduleFontDescription(&d, font("DejaVu Serif")), 0);
    EXPECT_STREQ(d.name, "DejaVu Serif");
    EXPECT_EQ(moduleFontDescription(&d, 30000), -1);
}

TEST_F(FontListTest, RebuildRequestsWaitForReadyAndRunOnce) {
    int32_t refreshes = 0;
    setFontChangeListener([&](int32_t) { ++refreshes; });
    requestFontListRebuild();
    requestFontListRebuild();
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(fontListRebuildPending());
    // Before this call a request only marks the rebuild as pending, so the two requests above come
    // to one run here.
    markFontListReady();
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(fontListRebuildPending());
}

TEST_F(FontListTest, RebuildRequestsAfterReadyShareOneIdleHandler) {
    startHookBus();
    int32_t refreshes = 0;
    setFontChangeListener([&](int32_t) { ++refreshes; });
    // Nothing is pending yet, so this runs no rebuild. Requests from here on go to the idle hook,
    // which needs the hook bus started first.
    markFontListReady();
    int16_t before = countHookHandlers(kHookIdle);
    requestFontListRebuild();
    requestFontListRebuild();
    EXPECT_EQ(countHookHandlers(kHookIdle), before + 1);
    callHookHandlers(kHookAllModules, kHookIdle, nullptr, 0, nullptr);
    EXPECT_EQ(refreshes, 1);
    // The handler takes itself off after its run, so later idle calls do not rebuild again.
    EXPECT_EQ(countHookHandlers(kHookIdle), before);
    stopHookBus();
}

TEST_F(FontListTest, AFontFolderAddedReachesTheListAfterARebuild) {
    const char* folder = "/usr/share/fonts/opentype/urw-base35";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no OpenType URW fonts";
    // A service that knows only DejaVu, so that the URW families come from the folder.
    restartFontListOnDejaVu(folder_);
    int16_t found = 0, which = 0;
    // The family must be unknown at first, or finding it later would not show that it came from
    // the folder.
    EXPECT_EQ(findFontByName("C059", &found, &which), -43);
    int32_t count = fontService().fontCount();
    int32_t refreshes = 0;
    setFontChangeListener([&](int32_t) { ++refreshes; });
    ASSERT_TRUE(fontService().addFontFolder(folder));
    EXPECT_FALSE(fontService().addFontFolder(folder_.pathOf("nothing")));
    // Adding the folder changes the service only; the list and its listener learn of the new fonts
    // through the rebuild.
    rebuildFontList();
    EXPECT_EQ(refreshes, 1);
    EXPECT_GT(fontService().fontCount(), count);
    ASSERT_EQ(findFontByName("C059 Bold Italic", &found, &which), 0);
    EXPECT_EQ(which, 3);
    EXPECT_EQ(fontTechnologyCode(found, 0), fourCC("OTTO"));
}

TEST_F(FontListTest, ThePrivateFontIsAddedForThisProcessOnly) {
    setPrivateFontPath(folder_.pathOf("missing.ttf"));
    EXPECT_EQ(installPrivateFont(), -43);
    EXPECT_EQ(removePrivateFont(), -43);
    std::string path = folder_.pathOf("private.ttf");
    // A copy in the test's own folder gives the private font a path that did not exist for the
    // failed install above.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf", path);
    setPrivateFontPath(path);
    EXPECT_EQ(installPrivateFont(), 0);
    EXPECT_EQ(removePrivateFont(), 0);
    // The first removal already took the font out, so a second one answers -43, as when nothing
    // was installed.
    EXPECT_EQ(removePrivateFont(), -43);
    std::string system;
    EXPECT_TRUE(systemFontsFolder(system));
    EXPECT_FALSE(system.empty());
}

}  // namespace
