// Changes of the installed fonts reaching open documents, and a document's fonts
// activated by name.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "fonts/font_changes.h"
#include "fonts/font_families.h"
#include "fonts/tests/test_fonts.h"
#include "modules/hook_bus.h"

namespace {


class FontChangesTest : public FontPreferencesTest {
protected:
    void TearDown() override {
        setMissingFontSettings({});
        FontPreferencesTest::TearDown();
    }
};

TEST_F(FontChangesTest, AFolderAddedAndRescannedReachesOpenDocuments) {
    const char* folder = "/usr/share/fonts/opentype/urw-base35";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no OpenType URW fonts";
    restartFontListOnDejaVu(folder_);
    setMissingFontSettings({kMissingAutomatic, 0, -1});

    FontUseContext checked, unchecked;
    for (FontUseContext* c : {&checked, &unchecked}) {
        c->fontList = testNameList({{500, "C059"}});
        c->formats = {{500, 0}};
        c->stories = {{{{0, 3, 500, 0}}, 500, 0}};
    }
    OpenFontDocument a{&checked}, b{&unchecked, 0};
    registerOpenFontDocument(&a);
    registerOpenFontDocument(&b);
    refreshAfterFontChange(0);
    EXPECT_EQ(checked.stories[0].runs[0].font, 500);
    EXPECT_EQ(documentMissingFonts(checked), std::vector<int16_t>{500});

    ASSERT_TRUE(fontService().addFontFolder(folder));
    rebuildFontList();
    const int16_t c059 = fontService().fontNumberOfName("C059");
    ASSERT_GT(c059, 0);
    EXPECT_EQ(checked.stories[0].runs[0].font, c059);
    EXPECT_EQ(checked.formats[0].font, c059);
    EXPECT_TRUE(documentMissingFonts(checked).empty());
    EXPECT_EQ(a.options & kDocumentFontsChanged, 0);
    EXPECT_EQ(a.recompositions, 2);
    // Without the font check the document is left alone.
    EXPECT_EQ(unchecked.stories[0].runs[0].font, 500);
    EXPECT_EQ(b.recompositions, 0);
    unregisterOpenFontDocument(&a);
    unregisterOpenFontDocument(&b);
}

TEST_F(FontChangesTest, TheRefreshSetsTheFlagsOfEachDocumentOnce) {
    const int16_t sans = font("DejaVu Sans");
    setMissingFontSettings({kMissingAutomatic, 0, -1});
    // Two documents share their text tables; a third names a font no rule covers and one
    // that is installed under another number; a fourth keeps its own font tables.
    FontUseContext shared, missing, own;
    shared.fontList = testNameList({{300, "DejaVu Sans"}});
    shared.formats = {{300, 0}};
    missing.fontList = testNameList({{400, "No Such Face"}, {401, "DejaVu Serif"}});
    missing.formats = {{400, 0}, {401, 0}};
    own.fontList = testNameList({{sans, "DejaVu Sans"}});
    own.formats = {{sans, 0}};
    FontTableSet tables;
    tables.fontNames = newFontNameList();
    insertFontName(tables.fontNames, "DejaVu Sans", nullptr);
    OpenFontDocument first{&shared, kDocumentFontCheck | kDocumentFontsChanged};
    OpenFontDocument second{&shared, kDocumentFontCheck | kDocumentFontsChanged};
    OpenFontDocument third{&missing, kDocumentFontCheck, 0, false};
    OpenFontDocument fourth{&own};
    fourth.fontTables = &tables;
    for (OpenFontDocument* d : {&first, &second, &third, &fourth}) registerOpenFontDocument(d);

    refreshDocumentsAfterFontChange(0);
    EXPECT_EQ(shared.formats[0].font, sans);
    EXPECT_EQ(first.options & kDocumentFontsChanged, 0) << "nothing is missing any more";
    EXPECT_EQ(second.options & kDocumentFontsChanged, 0) << "its tables were handled with the first";
    EXPECT_EQ(second.recompositions, 0);
    // The third document is neither changed nor being opened: its fonts are looked at
    // only after the tables were rebuilt, and one of its two missing fonts is found.
    EXPECT_EQ(documentMissingFonts(missing), std::vector<int16_t>{400});
    EXPECT_TRUE(third.options & kDocumentFontsChanged);
    EXPECT_EQ(third.flags, kDocumentFlagFontsMissing);
    ASSERT_TRUE(tables.trackingIndex) << "the document's own tracking index is built";
    EXPECT_EQ(fontNumberIndexCount(tables.trackingIndex), 1);

    // Nothing changed since: the flags stay as they are.
    third.flags = 0;
    refreshDocumentsAfterFontChange(0);
    EXPECT_TRUE(third.options & kDocumentFontsChanged);
    EXPECT_EQ(third.flags, 0);

    for (OpenFontDocument* d : {&first, &second, &third, &fourth}) unregisterOpenFontDocument(d);
    HandleDispose(tables.fontNames);
    HandleDispose(tables.trackingIndex);
}

TEST_F(FontChangesTest, FontsAreActivatedByTheirNamesOnly) {
    EXPECT_TRUE(activateFontByName("DejaVu Sans", "DejaVu Sans Bold Oblique"));
    EXPECT_TRUE(activateFontByName("DejaVu Sans", ""));
    EXPECT_FALSE(activateFontByName("DejaVu Sans", "DejaVu Serif Bold"));
    // A document's name is never taken as a file to open.
    EXPECT_FALSE(activateFontByName("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ""));
    EXPECT_EQ(fontNumberOfText("Liberation Mono"), fontService().fontNumberOfName("Liberation Mono"));
    EXPECT_EQ(fontNumberOfText("Sans {" + fontService().postScriptName(fontService().fontNumberOfName("Nimbus Sans")) + ",x"),
              fontService().fontNumberOfName("Nimbus Sans"));
    EXPECT_EQ(fontNumberOfText("Nothing {at all"), 0);

    int32_t before = fontService().fontCount();
    Handle empty = testNameList({});
    resolveDocumentFonts(empty, 1);
    EXPECT_EQ(fontService().fontCount(), before);
    HandleDispose(empty);
}

TEST_F(FontChangesTest, ProgramFontNumbersAndModules) {
    lookupProgramFontNumbers();
    EXPECT_EQ(programFontNumbers()[0], -1);  // Symbol is not among the test fonts
    EXPECT_EQ(programFontNumbers()[2], -2);
    EXPECT_EQ(resourceFontNumber(), 0);
    // 'STRJ' 503 names its font from byte 2 on.
    for (auto [name, want] : {std::pair<std::string, int16_t>{"DejaVu Serif", font("DejaVu Serif")}, {"Nowhere Sans", 0}}) {
        SCOPED_TRACE(name);
        std::string bytes = "xx" + name;
        Handle h = HandleNew(int32_t(bytes.size() + 1));
        std::memcpy(*h, bytes.c_str(), bytes.size() + 1);
        ResourceUseFile(prefs_);
        ResourceAdd(h, fourCC("STRJ"), 503, "");
        lookupProgramFontNumbers();
        EXPECT_EQ(resourceFontNumber(), want);
        ResourceRemove(h);
        HandleDispose(h);
    }
    int32_t answer = 7, zero = 9;
    int16_t inOut = 3;
    EXPECT_EQ(askModulesForFont(1, 0, 0xFFFF, &answer, &inOut, 0, &zero), 0);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(answer, 7);
    EXPECT_FALSE(fontExists(30000));
    EXPECT_TRUE(fontExists(fontService().ResolveDefaultObject()));
}

}  // namespace
