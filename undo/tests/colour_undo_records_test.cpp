// The colour records: a colour's name, value and property put back by undo and the new
// ones by redo, the property of the set records, and a project that has gone.
#include "undo/colour_undo_records.h"

#include <cstring>
#include <string>

#include "colour/colour_curves.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/colour_state_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "colour/output_colours.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "resources/resource_tables.h"
#include "toolbox/resources.h"
#include "undo/tests/undo_test_support.h"

namespace {

class ColourUndoTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        if (appResourceFile < 0) {
            ASSERT_EQ(openApplicationResources(), noErr);
            openedResources_ = true;
        }
        ResourceUseFile(appResourceFile);
        ASSERT_EQ(loadColourTables(), noErr);
        ASSERT_EQ(startColourModelServices(), 1);
        ASSERT_EQ(initColourStateStack(), 0);
        startProjectRegistry();
        project_ = projectRegistry->createProject(nullptr, 1);
        ASSERT_NE(project_, nullptr);
        ASSERT_NE(project_->model.colourTable, nullptr);
        OrdinaryColour c;
        c.setName("Ochre");
        int32_t first = kColourValueFirst;
        uint32_t model = kRgbModel;
        const std::string value = rgb(0xC000, 0x8000, 0x1000);
        c.setValue(&first, &model, value.c_str());
        int32_t at = -1;
        ASSERT_EQ(project_->model.resourceTables->colours.addColourDefinition(c, 40, &at), 0);
    }
    void TearDown() override {
        clearUndoAndHistory();
        stopProjectRegistry();
        stopColourModelServices();
        disposeColourCurves();
        disposeColourStateStack();
        takeColourModelError();
        if (openedResources_ && appResourceFile >= 0) ResourceCloseFile(appResourceFile);
        UndoTest::TearDown();
    }
    static std::string rgb(uint16_t r, uint16_t g, uint16_t b) {
        char text[kColourValueTextBytes] = {};
        uint32_t model = kRgbModel;
        std::memcpy(text, &model, 4);
        int32_t offset = 4;
        const uint16_t components[3] = {r, g, b};
        encodeTextValues16(text, &offset, 3, components);
        return text;
    }
    ColourTable* table() { return project_->model.colourTable; }
    std::string state() {
        char name[256] = {};
        getColourInfo(table(), kId, 0, sizeof name, name);
        char value[kColourValueTextBytes] = {};
        uint32_t model = 0;
        getColourValue(table(), kId, kColourValueFirst, &model, value);
        return std::string(name) + "|" + value + "|" + std::to_string(colourHasProperty(table(), kId, 1));
    }

    static constexpr int16_t kId = 40;
    ProjectObject* project_ = nullptr;
    bool openedResources_ = false;
};

TEST_F(ColourUndoTest, ADataRecordPutsTheOldNameValueAndPropertyBackAndRedoTheNewOnes) {
    const std::string before = state();
    ColourDataRecord record(kColourDataKind, 0);
    record.setColour(project_->projectId, kId);
    setColourName(table(), kId, 0, "Umber");
    const std::string value = rgb(0x4000, 0x2000, 0x1000);
    ASSERT_EQ(setColourValue(table(), kId, 1, kRgbModel, value.c_str()), 1);
    ASSERT_EQ(colourHasProperty(table(), kId, 1), 1);
    setColourProperty(table(), kId, 1, 0);
    const std::string after = state();
    ASSERT_NE(after, before);
    EXPECT_EQ(record.history(), project_->projectUndoHistory());
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(record.applyUndo(1));
        EXPECT_EQ(state(), before);
        ASSERT_TRUE(record.applyRedo());
        EXPECT_EQ(state(), after);
    }
}

TEST_F(ColourUndoTest, ASetRecordKeepsTheColoursProperty) {
    ColourSetRecord record(kColourSetKind, 0);
    record.setColour(project_->projectId, kId);
    setColourProperty(table(), kId, 1, 0);
    ASSERT_TRUE(record.applyUndo(1));
    EXPECT_EQ(colourHasProperty(table(), kId, 1), 1);
    ASSERT_TRUE(record.applyRedo());
    EXPECT_EQ(colourHasProperty(table(), kId, 1), 0);
}

TEST_F(ColourUndoTest, ARecordOfAProjectThatIsGoneDoesNothingButItsStep) {
    ColourDataRecord record(kColourDataKind, 0);
    record.setColour(project_->projectId + 1000, kId);
    const std::string before = state();
    EXPECT_EQ(record.history(), nullptr);
    ASSERT_TRUE(record.applyUndo(1));
    EXPECT_EQ(state(), before);
    EXPECT_EQ(record.stepDone(), 1);
}

TEST(ColourUndoKinds, TheKindsMakeTheirRecords) {
    struct Case {
        int16_t kind;
        bool data, set;
    };
    for (const Case& c : {Case{26, true, false}, Case{29, false, true}, Case{30, false, true}, Case{27, false, false}}) {
        UndoRecord* r = makeColourUndoRecord(c.kind, 0);
        EXPECT_EQ(dynamic_cast<ColourDataRecord*>(r) != nullptr, c.data) << c.kind;
        EXPECT_EQ(dynamic_cast<ColourSetRecord*>(r) != nullptr, c.set) << c.kind;
        delete r;
    }
}

}  // namespace
