#include "output/output_kinds.h"

#include <gtest/gtest.h>

#include <cstring>

#include "document/tests/scoped_test_document.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "modules/program_startup.h"
#include "output/glyph_collection.h"
#include "output/output_error.h"
#include "output/output_handle.h"
#include "output/print_settings_objects.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_tables.h"
#include "resources/tests/program_resources.h"

namespace {

// The two kinds with the hook bus up; the program-wide sets are the test's own.
class OutputKindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        startOutputKinds();
        flushPendingHookRegistrations(kProgramOwnerCode);
    }
    void TearDown() override {
        stopOutputKinds();
        defaultResourceTablesHolder()->tables()->outputStyles.removeAll(1);
        stopHookBus();
    }
    // A default set of the kind with one changed field in its group.
    void addDefaultSet(uint32_t kind, int16_t resolution) {
        OutputSettingsDocument set("Default", kind);
        setSettingsNodeKind(set, kOutputSettingDefaultFlag, true);
        auto object = makePrintSettingsObject(kind);
        static_cast<PrintSettings*>(object->record())->resolution = resolution;
        object->storeToSet(nullptr, &set);
        int32_t at = 0;
        ASSERT_EQ(defaultResourceTablesHolder()->tables()->outputStyles.addResource(set, -1, &at), 0);
    }
    ProgramResources resources;
};

TEST_F(OutputKindsTest, ANewSetIsFilledByTheKindOfItsCodeAlone) {
    OutputSettingsDocument* set = nullptr;
    ASSERT_EQ(apiCreateOutputSettings(kEpsKindCode, 0, &set), 0);
    std::unique_ptr<OutputSettingsDocument> owned(set);
    EXPECT_TRUE(findSettingsGroup(*set, kProgramSettingsOwner)) << "the EPS kind stored its defaults";
    EXPECT_TRUE(findSettingsGroup(*set, kFontOptionsCode));
    EpsFormSettingsObject back;
    back.settings.options.option22 = 0;
    back.loadFromSet(nullptr, set);
    EXPECT_EQ(back.settings.options.option22, EpsFormSettingsObject().settings.options.option22);
    // The group holds the EPS tree only: the print kind left the set alone.
    XmlElement group = findSettingsGroup(*set, kProgramSettingsOwner);
    ASSERT_EQ(group.childElements().size(), 1u);
    EXPECT_EQ(group.childElements()[0].name(), settingKey(72));
}

TEST_F(OutputKindsTest, AHandleCarriesEachKindsObjectFromItsSetUntilItGoes) {
    addDefaultSet(kPrintKindCode, 1200);
    std::unique_ptr<OutputHandle> handle = makeOutputHandle(kPrintKindCode);
    OutputKind* print = outputKindOfCode(kPrintKindCode);
    OutputKind* eps = outputKindOfCode(kEpsKindCode);
    ASSERT_TRUE(print && eps);
    EXPECT_EQ(print->name(), "Print");
    auto* printObject = dynamic_cast<PrintFormSettingsObject*>(handle->objectOf("Print"));
    ASSERT_NE(printObject, nullptr);
    EXPECT_EQ(printObject->settings.resolution, 1200) << "loaded from the default set of the handle's code";
    auto* epsObject = dynamic_cast<EpsFormSettingsObject*>(handle->objectOf("EPS"));
    ASSERT_NE(epsObject, nullptr) << "the EPS kind attaches its defaults";

    // The document operations move the record between the object and a document.
    ScopedTestDocument doc;
    printObject->settings.paperSizeId = 7;
    EXPECT_EQ(outputHandleDocumentCall(*handle, kOutputHandleSecondDocumentHook, doc.id()), 0);
    EXPECT_EQ(reinterpret_cast<PrintSettings*>(*doc.record().outputSettings)->paperSizeId, 7);
    printObject->settings.paperSizeId = 0;
    EXPECT_EQ(outputHandleDocumentCall(*handle, kOutputHandleFirstDocumentHook, doc.id()), 0);
    EXPECT_EQ(printObject->settings.paperSizeId, 7);

    disposeOutputHandle(std::move(handle));  // each kind takes its object back (under ASan: no leak)

    std::unique_ptr<OutputHandle> orphan = makeOutputHandle(fourCC("NONE"));
    EXPECT_EQ(orphan->objectOf("Print"), nullptr) << "no set of the code: no object";
    disposeOutputHandle(std::move(orphan));
}

TEST_F(OutputKindsTest, AttachingANameTwiceThrowsAndKeepsTheFirst) {
    OutputHandle handle(kPrintKindCode);
    PrintFormSettingsObject first, second;
    handle.attachObject("Mine", &first);
    try {
        handle.attachObject("Mine", &second);
        ADD_FAILURE() << "no error";
    } catch (const OutputError& e) {
        EXPECT_EQ(e.code(), 4);
    }
    EXPECT_EQ(handle.objectOf("Mine"), &first);
    EXPECT_EQ(handle.detachObject("Mine"), &first);
    EXPECT_EQ(handle.detachObject("Mine"), nullptr);
}

TEST_F(OutputKindsTest, AGlyphRunAddsEachGlyphWithItsCharacter) {
    class OneFont : public GlyphFontSource {
    public:
        bool fontExists(int16_t font) override { return font == 3; }
        bool facts(FontKey key, Facts* out) override {
            *out = {key.font, key.style, 2, 10};
            return key.font == 3;
        }
        int32_t characterOfGlyph(FontKey, uint16_t g) override { return g; }
        uint16_t glyphOfCharacter(FontKey, uint32_t c) override { return static_cast<uint16_t>(c); }
    } fonts;
    GlyphCollection collection(&fonts);
    const uint16_t glyphs[] = {4, 5, 4}, characters[] = {65, 66, 97};
    GlyphRun run;
    run.glyphs = glyphs;
    run.characters = characters;
    run.count = 3;
    run.font = 3;
    run.encodingSecond = 9;
    addGlyphRun(run, collection);
    FontGlyphEntry* entry = nullptr;
    ASSERT_TRUE(findFontEntry(collection, {3, 0}, &entry));
    EXPECT_EQ(entry->useCount, 3u);
    EXPECT_EQ(entry->glyphCharacters.at(4), 65);
    EXPECT_EQ(entry->primaryStyles[0].encodings.count(EncodingKey{0, 9}), 1u);
}

}  // namespace
