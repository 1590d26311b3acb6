/*
 * Checks how the screens of a job's plates are chosen, changed and reported. The fixture gives the
 * current set-up two spot plates behind the four process plates and starts the hook bus that
 * modules listen on. PlateScreenSet decides from the print settings whether the first or the
 * second set of screens is read or written, while PlateScreens reaches a named set directly, so
 * the tests use it to see where a value really went. Module handlers answer for a plate's setting
 * first, and the report then carries the result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "modules/hook_bus.h"
#include "output/plate_screen_set.h"
#include "output/tests/test_output_setup.h"
#include "resources/tests/program_resources.h"
#include "toolbox/memory.h"

namespace {

// The reporting handler captures nothing, so what it hears has to go to a variable outside the
// test; SetUp empties it for each test.
std::vector<std::pair<int16_t, uint8_t>> gReported;

class PlateScreenSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        settings.resolution = 1200;
        settings.halftoneFrequency = 150 << 16;
        // Spot plates of colours 20 and 21, following magenta and black.
        const std::vector<std::pair<int16_t, uint8_t>> spots = {{20, 1}, {21, 3}};
        // The list starts with a 32-bit count, and the records follow the header without gaps.
        // Counting goes on after process plates 0 to 3, so colour 20 is plate 4 and colour 21 is
        // plate 5.
        setup.spotScreens = HandleNewClear(kSpotScreenListHeader + int32_t(spots.size() * sizeof(PlateScreen)));
        const uint32_t count = uint32_t(spots.size());
        std::memcpy(*setup.spotScreens, &count, sizeof count);
        for (size_t i = 0; i < spots.size(); ++i) {
            PlateScreen r;
            r.screenId = spots[i].first;
            r.plateIndex = spots[i].second;
            std::memcpy(*setup.spotScreens + kSpotScreenListHeader + i * sizeof r, &r, sizeof r);
        }
        gReported.clear();
    }
    void TearDown() override { stopHookBus(); }
    uint8_t settingOf(int32_t plate, bool second) {
        PlateScreen r;
        EXPECT_GE(PlateScreens().getPlateScreen(plate, second, &r), 0);
        return r.setting;
    }
    ProgramResources resources;
    PrintSettings settings{};
    // This takes the address of settings, and setup refers into it, so the three must stay
    // declared in this order.
    TestOutputSetup current{&settings};
    OutputSetup& setup = current.setup;
    PlateScreenSet set;
};

TEST_F(PlateScreenSetTest, ModulesSetThePlatesAndHearOfThem) {
    // Without handlers nothing is asked and nothing changes.
    set.askModuleSettings();
    // With no handler registered, the setting passed in comes back as it was.
    EXPECT_EQ(modulePlateSetting(6, 9), 9);
    uint16_t ask = 0, report = 0;
    ASSERT_EQ(registerHookHandler(kHookPlateSetting, [](void* block) {
        // The block holds a pointer to the question at byte 8, and a module answers by changing
        // that record in place.
        auto* record = *reinterpret_cast<PlateSettingAsk**>(static_cast<uint8_t*>(block) + 8);
        const int16_t id = record->colourId;
        // Magenta and colour 21 are left out; the others are not answered (246 stays).
        if (id == 6 || id == 21) record->setting = 2;
        return int32_t(0);
    }, 1, 100, &ask), 0);
    ASSERT_EQ(registerHookHandler(kHookJobPlates, [](void* block) {
        uint32_t count = 0, ref = 0;
        std::memcpy(&count, static_cast<uint8_t*>(block) + 8, 4);
        std::memcpy(&ref, static_cast<uint8_t*>(block) + 12, 4);
        const Handle list = Handle::fromRef(ref);
        // The handle's size must match the count exactly, as the loop below relies on the count
        // alone.
        EXPECT_EQ(HandleSize(list), int32_t(count * sizeof(PlateReportEntry)));
        for (uint32_t i = 0; i < count; ++i) {
            PlateReportEntry e;
            std::memcpy(&e, *list + i * sizeof e, sizeof e);
            gReported.emplace_back(e.colourId, e.setting);
        }
        return int32_t(0);
    }, 1, 100, &report), 0);
    // A plate a module does not answer for keeps its own setting.
    PlateScreen own;
    own.setting = 5;
    ASSERT_GE(PlateScreens().setPlateScreenField(kScreenFieldSetting, 0, true, own), 0);
    set.askModuleSettings();
    EXPECT_EQ(settingOf(0, true), 5);
    EXPECT_EQ(settingOf(1, true), 2);
    EXPECT_EQ(settingOf(1, false), 0);  // the first set is not the modules'
    EXPECT_EQ(settingOf(4, false), 0);
    // For a spot plate the module's answer shows even when the first set is asked for, unlike
    // magenta above.
    EXPECT_EQ(settingOf(5, false), 2);
    set.reportPlates();
    // The spot plates are reported before the process plates, which follow as colours 5, 6, 7 and
    // 1 for plates 0 to 3.
    const std::vector<std::pair<int16_t, uint8_t>> want = {{20, 0}, {21, 2}, {5, 5}, {6, 2}, {7, 0}, {1, 0}};
    EXPECT_EQ(gReported, want);
    unregisterHookHandler(kHookPlateSetting, ask);
    unregisterHookHandler(kHookJobPlates, report);
}

TEST_F(PlateScreenSetTest, ReadingAndWritingTakeTheSetsTheJobUses) {
    // General bits 12, 14 and 15 each select the second set on their own. Output bit 15 turns
    // reading back to the first set, and writing too unless the job separates.
    struct Case {
        uint32_t general, output;
        bool reads, writes;
    } cases[] = {
        {0, 0, false, false},
        {0, kOutputSeparations, true, true},
        {1u << 12, 0, true, true},
        {1u << 14, 0, true, true},
        {1u << 15, 0, true, true},
        // Named inks printed as process colours: read the plain set, write the separations'.
        {0, kOutputSeparations | (1u << 15), false, true},
        {1u << 12, 1u << 15, false, false},
    };
    for (const Case& c : cases) {
        PrintSettings s{};
        s.generalFlags = c.general;
        s.outputFlags = c.output;
        EXPECT_EQ(PlateScreenSet::readsSecondSet(s), c.reads) << c.general << " " << c.output;
        EXPECT_EQ(PlateScreenSet::writesSecondSet(s), c.writes) << c.general << " " << c.output;
    }
    // Under separations with named inks as process colours a frequency set goes to the
    // second set, and reading shows the first.
    settings.outputFlags = kOutputSeparations | (1u << 15);
    PlateScreen given;
    // The mode marks the frequency as the plate's own; 90 << 16 is 90 in 16.16 fixed point,
    // against the 150 that the plate inherits from the settings.
    given.frequencyMode = kScreenModeOwn;
    given.frequency = 90 << 16;
    ASSERT_GE(set.setScreenField(kScreenFieldFrequency, 2, given), 0);
    PlateScreen seen;
    ASSERT_GE(set.screen(2, 2, &seen), 0);
    EXPECT_EQ(seen.frequency, 150 << 16);
    ASSERT_GE(PlateScreens().getPlateScreen(2, true, &seen), 0);
    EXPECT_EQ(seen.frequency, 90 << 16);
    // Kind 3 takes the plate back to its inherited screen.
    settings.outputFlags = kOutputSeparations;
    // Without bit 15 the second set is both read and written, and it still holds the 90 from
    // before. Seeing 150 afterwards proves that the plate's own value is gone.
    ASSERT_GE(set.setScreenField(3, 2, given), 0);
    ASSERT_GE(set.screen(2, 2, &seen), 0);
    EXPECT_EQ(seen.frequency, 150 << 16);
    EXPECT_LT(set.screen(3, 2, &seen), 0);
    EXPECT_LT(set.setScreenField(9, 2, given), 0);
}

TEST_F(PlateScreenSetTest, APlateIsFoundByItsColour) {
    PlateScreen r;
    // A colour id is not a plate number: colour 1 is plate 3 and colour 5 is plate 0. The record
    // is filled in for the plate found, and an unknown colour gives -1.
    EXPECT_EQ(set.plateOfColour(1, &r), 3);
    EXPECT_EQ(set.plateOfColour(5, &r), 0);
    EXPECT_EQ(set.plateOfColour(21, &r), 5);
    EXPECT_EQ(r.screenId, 21);
    EXPECT_EQ(set.plateOfColour(99, &r), -1);
    // Each call must give the same table object, or a change made through one call would be lost
    // to the next.
    EXPECT_EQ(&plateScreenTable(), &plateScreenTable());
}

}  // namespace
