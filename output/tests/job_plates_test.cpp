// The job's plates: the spot screen list made from a document's spot colours (screens kept
// across updates), and the plate walks over it.
#include "output/job_plates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "colour/colour_list.h"
#include "colour/colour_model.h"
#include "colour/colour_query.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/tests/colour_test_support.h"
#include "output/job_colours.h"
#include "output/output_job.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/resource_tables.h"

namespace {

class JobPlatesTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        table = newScratchColourTable();
        ASSERT_NE(table, nullptr);
        colourListOf(table)->addColourDefinition(modelColour("Teal", kCmykModel, {0xC000, 0, 0x4000, 0}), &teal);
        colourListOf(table)->addColourDefinition(modelColour("Spot one", kCmykModel, {0, 0xFFFF, 0, 0}), &spot1);
        colourListOf(table)->addColourDefinition(modelColour("Spot two", kCmykModel, {0xFFFF, 0, 0, 0}), &spot2);
        // Property 1: the colour prints as a spot colour, on a plate of its own.
        setColourProperty(table, teal, 1, 0);
        setColourProperty(table, spot1, 1, 1);
        setColourProperty(table, spot2, 1, 1);
        defaultPrinterSettings(settings, false);
    }
    void TearDown() override {
        HandleDisposeClear(&device.spotScreens);
        deleteColourTableHolder(&table);
        ColourTest::TearDown();
    }
    std::vector<int16_t> spotIds() {
        std::vector<int16_t> ids;
        PlateScreen r;
        for (int32_t plate = nextPlate(3, 0, kPlateWalkAll, &r, &device, &settings); plate != kPlateWalkEnd;
             plate = nextPlate(plate, 0, kPlateWalkAll, &r, &device, &settings)) {
            const int16_t id = r.screenId;
            ids.push_back(id);
        }
        return ids;
    }
    ColourTable* table = nullptr;
    int16_t teal = -1, spot1 = -1, spot2 = -1;
    OutputDeviceRecord device;
    PrintSettings settings{};
};

TEST_F(JobPlatesTest, SpotColoursGetPlatesWhoseScreensStayAcrossUpdates) {
    psColourPlates(kPlateListSpots | kPlateListModel, table, 0, &device);
    const std::vector<int16_t> ids = spotIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), spot1), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), spot2), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), teal), ids.end());  // a process mix has no plate
    PlateScreen found;
    const int32_t plate = nextPlate(-1, spot2, kPlateWalkFind, &found, &device, &settings);
    ASSERT_GE(plate, 4);
    EXPECT_EQ(found.plateIndex, 3);
    {
        JobSetupScope scope(&device, &settings);
        PlateScreen given{};
        given.angleMode = 2;
        given.angle = 15 << 16;
        EXPECT_EQ(scope.screens.setPlateScreenField(kScreenFieldAngle, plate, false, given), 0);
        // A spot plate follows one of the four process plates: an index past them is black's.
        given.plateIndex = 6;
        EXPECT_EQ(scope.screens.setPlateScreenField(kScreenFieldPlateIndex, plate, false, given), 0);
        EXPECT_EQ(nextPlate(-1, spot2, kPlateWalkFind, &found, &device, &settings), plate);
        EXPECT_EQ(found.plateIndex, 3);
        given.plateIndex = 1;
        scope.screens.setPlateScreenField(kScreenFieldPlateIndex, plate, false, given);
        // A new process plate clears the spot plate's own values; the angle is set again.
        scope.screens.setPlateScreenField(kScreenFieldAngle, plate, false, given);
    }
    nextPlate(-1, spot2, kPlateWalkFind, &found, &device, &settings);
    EXPECT_EQ(found.plateIndex, 1);
    // The set-up of the scope is gone with it.
    EXPECT_EQ(currentOutputSetup(), nullptr);
    psColourPlates(kPlateListSpots | kPlateListModel, table, 0, &device);
    ASSERT_EQ(spotIds(), ids);
    nextPlate(-1, spot2, kPlateWalkFind, &found, &device, &settings);
    EXPECT_EQ(found.angle, 15 << 16);
    // Without a table the list empties; the process walk never reaches it.
    psColourPlates(kPlateListSpots | kPlateListModel, nullptr, 0, &device);
    EXPECT_EQ(spotPlateCount(&device), 0);
    std::vector<int32_t> process;
    settings.generalFlags |= 1;
    for (int32_t p = nextPlate(-1, 0, kPlateWalkProcess, nullptr, &device, &settings); p != kPlateWalkEnd;
         p = nextPlate(p, 0, kPlateWalkProcess, nullptr, &device, &settings))
        process.push_back(p);
    EXPECT_EQ(process, (std::vector<int32_t>{0, 1, 2, 3}));
    settings.generalFlags &= ~1u;
    EXPECT_EQ(nextPlate(-1, 0, kPlateWalkProcess, nullptr, &device, &settings), 3);  // black only
    // There is no walk past the find: such a walk ends at once.
    for (int32_t walk : {-1, kPlateWalkFind + 1, 0x7FFF})
        EXPECT_EQ(nextPlate(-1, 0, walk, nullptr, &device, &settings), kPlateWalkEnd) << walk;
}

// A new spot plate takes its colour's halftone (the colour dialog's choice): the process
// plate whose screen it follows and the halftone's own frequency, angle and function; a
// colour left at its default follows black, and a kind past the process plates follows
// black with nothing of its own.
TEST_F(JobPlatesTest, ASpotPlateTakesItsColoursHalftone) {
    struct Case {
        int32_t screen;
        uint8_t modes[3];
        Fixed frequency, angle;
        uint8_t plateIndex, frequencyMode;
        Fixed wantFrequency, wantAngle;
        const char* why;
    } cases[] = {
        {2, {2, 2, 3}, 85 << 16, 20 << 16, 1, 2, 85 << 16, 20 << 16, "magenta's screen, its own values"},
        {1, {0, 0, 0}, 0, 0, 0, 0, 0, 0, "cyan's screen, inherited"},
        {4 | 0x10, {1, 2, 0}, 0, 33 << 16, 3, 1, 0, 33 << 16, "black's; bits past the kind are not the kind"},
        {5, {2, 2, 2}, 90 << 16, 10 << 16, 3, 0, 0, 0, "another kind: black's, nothing of its own"},
        {0, {2, 2, 2}, 90 << 16, 10 << 16, 3, 0, 0, 0, "no kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ColourHalftone halftone{};
        halftone.screen = c.screen;
        std::copy(std::begin(c.modes), std::end(c.modes), halftone.bytes4);
        halftone.word8 = c.frequency;
        halftone.word12 = c.angle;
        uint8_t bytes[sizeof halftone];
        std::memcpy(bytes, &halftone, sizeof halftone);
        ASSERT_EQ(setColourHalftone(table, spot1, bytes), 0);
        const PlateScreen record = colourScreenRecord(table, spot1);
        EXPECT_EQ(record.screenId, spot1);
        EXPECT_EQ(record.plateIndex, c.plateIndex);
        EXPECT_EQ(record.frequencyMode, c.frequencyMode);
        EXPECT_EQ(record.frequency, c.wantFrequency);
        EXPECT_EQ(record.angle, c.wantAngle);
        // The job's plate in effect: an inherited part its process plate's, the others its own.
        HandleDisposeClear(&device.spotScreens);
        psColourPlates(kPlateListSpots | kPlateListModel, table, 0, &device);
        PlateScreen found, process;
        ASSERT_GE(nextPlate(-1, spot1, kPlateWalkFind, &found, &device, &settings), 4);
        nextPlate(int32_t(c.plateIndex) - 1, 0, kPlateWalkProcess, &process, &device, &settings);
        EXPECT_EQ(found.plateIndex, c.plateIndex);
        EXPECT_EQ(found.frequency, c.frequencyMode == 0 ? process.frequency : c.wantFrequency);
        // The other spot colour keeps its new colour's default: black's screen.
        ASSERT_GE(nextPlate(-1, spot2, kPlateWalkFind, &found, &device, &settings), 4);
        EXPECT_EQ(found.plateIndex, 3);
    }
    // A record the job holds already keeps its screen over the colour's.
    ColourHalftone halftone{};
    halftone.screen = 1;
    uint8_t bytes[sizeof halftone];
    std::memcpy(bytes, &halftone, sizeof halftone);
    ASSERT_EQ(setColourHalftone(table, spot1, bytes), 0);
    psColourPlates(kPlateListSpots | kPlateListModel, table, 0, &device);
    PlateScreen found;
    nextPlate(-1, spot1, kPlateWalkFind, &found, &device, &settings);
    EXPECT_EQ(found.plateIndex, 3) << "kept from the last case";
    EXPECT_EQ(colourScreenRecord(nullptr, spot1).plateIndex, 3) << "no table: black's";
}

}  // namespace

namespace {

// A separated print job's plates: every process plate, a spot plate when the pages' colours
// mark it or the settings print every plate (extraFlags bit 18), and no spot plate when
// spots print as process colours (outputFlags bit 15).
TEST_F(JobPlatesTest, ASeparatedJobPrintsTheSpotPlatesItsPagesUse) {
    psColourPlates(kPlateListSpots | kPlateListModel, table, 0, &device);
    ColourUsageTable used = newColourUsageTable();
    ASSERT_TRUE(used);
    setColourTableFlags(used, spot2);
    const struct {
        uint32_t outputFlags, extraFlags;
        std::vector<int16_t> plates;
    } cases[] = {
        {0, 0, {5, 6, 7, 1, spot2}},
        {0, 1u << 18, {5, 6, 7, 1, spot1, spot2}},
        {1u << 15, 1u << 18, {5, 6, 7, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extraFlags | c.outputFlags);
        settings.outputFlags = c.outputFlags;
        settings.extraFlags = c.extraFlags;
        EXPECT_EQ(separatedPlates(&device, &settings, used), c.plates);
    }
    EXPECT_EQ(separatedPlates(&device, nullptr, used), std::vector<int16_t>{});
    HandleDispose(used);
}

}  // namespace

namespace {
// Only an ink (property 107) whose own value is in the six-colour model is hexachrome: a
// six-colour value without the ink property, or an ink of another model, is not.
TEST_F(JobPlatesTest, HexachromeColoursAreSixColourInks) {
    int16_t orange = -1, sixPlain = -1, cmykInk = -1;
    colourListOf(table)->addColourDefinition(modelColour("Orange ink", kSixColourModel, {0, 0, 0, 0, 0xFFFF, 0}, 0x40),
                                             &orange);
    colourListOf(table)->addColourDefinition(modelColour("Six plain", kSixColourModel, {0, 0, 0, 0, 0xFFFF, 0}),
                                             &sixPlain);
    colourListOf(table)->addColourDefinition(modelColour("Cyan ink", kCmykModel, {0xFFFF, 0, 0, 0}, 0x40), &cmykInk);
    ASSERT_EQ(colourHasProperty(table, orange, 107), 1);
    EXPECT_TRUE(isHexachromeColour(table, orange));
    EXPECT_FALSE(isHexachromeColour(table, sixPlain));
    EXPECT_FALSE(isHexachromeColour(table, cmykInk));
    EXPECT_FALSE(isHexachromeColour(table, teal));
    EXPECT_FALSE(isHexachromeColour(table, 30000)) << "no such colour";
}
}  // namespace

namespace {
// Each part of the table is built alone: the spot records leave model records that lead
// the table in place, the model part leaves the spot records, and the store part writes
// the screens back to the colours without touching the table.
TEST_F(JobPlatesTest, ThePlateListsPartsAreBuiltApart) {
    PlateScreen model{};
    model.screenId = 30000;
    device.spotScreens = HandleNewClear(kSpotScreenListHeader + int32_t(sizeof model));
    std::memcpy(*device.spotScreens + kSpotScreenListHeader, &model, sizeof model);  // count 0: one model record
    ASSERT_EQ(modelInkRecords(device.spotScreens), 1);
    buildPlateList(kPlateListSpots, table, 0, &device.spotScreens);
    EXPECT_EQ(modelInkRecords(device.spotScreens), 1) << "the model record stays ahead";
    EXPECT_EQ(spotPlateColours(device.spotScreens), (std::vector<int16_t>{spot1, spot2}));
    buildPlateList(kPlateListModel, table, kCmykModel, &device.spotScreens);
    EXPECT_EQ(modelInkRecords(device.spotScreens), 0) << "CMYK has no model records";
    EXPECT_EQ(spotPlateColours(device.spotScreens), (std::vector<int16_t>{spot1, spot2}));

    // The store part: spot two's screen changed in the table reaches its colour.
    PlateScreen r;
    const size_t second = kSpotScreenListHeader + sizeof r;
    std::memcpy(&r, *device.spotScreens + second, sizeof r);
    r.plateIndex = 0;
    r.frequencyMode = 2;
    r.frequency = 85 << 16;
    r.angleMode = 2;
    r.angle = -(15 << 16);
    r.screenFunction = 5;
    std::memcpy(*device.spotScreens + second, &r, sizeof r);
    const Handle before = device.spotScreens;
    const int32_t size = HandleSize(before);
    buildPlateList(kPlateListStore, table, 0, &device.spotScreens);
    EXPECT_EQ(device.spotScreens, before);
    EXPECT_EQ(HandleSize(device.spotScreens), size);
    const PlateScreen back = colourScreenRecord(table, spot2);
    EXPECT_EQ(back.plateIndex, 0);
    EXPECT_EQ(back.frequencyMode, 2);
    EXPECT_EQ(back.frequency, 85 << 16);
    EXPECT_EQ(back.angleMode, 2);
    EXPECT_EQ(back.angle, -(15 << 16));
    EXPECT_EQ(back.screenFunction, 5);
    // A table rebuilt later takes the colour's screen for a colour new to it.
    HandleDisposeClear(&device.spotScreens);
    buildPlateList(kPlateListSpots, table, 0, &device.spotScreens);
    std::memcpy(&r, *device.spotScreens + second, sizeof r);
    EXPECT_EQ(r.frequency, 85 << 16);
    buildPlateList(kPlateListSpots, table, 0, nullptr);  // no list: nothing
}
}  // namespace
