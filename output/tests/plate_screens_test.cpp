/*
 * Checks how the screen of a printing plate is worked out and stored. Plates 0 to 3 have a record
 * in each of two sets in the job settings, while plates 4 and up have theirs in a spot list behind
 * a handle. A spot plate takes what it does not set itself from the process plate it follows; a
 * process plate takes it from a printer preset that matches the job's resolution and frequency,
 * else from the job frequency and the preference angles. Printer screen sets must be added before
 * the first lookup, because the preset table is built once and then kept.
 */
#include "output/plate_screens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "colour/colour_space_stack.h"
#include "output/printer_data.h"
#include "output/tests/test_output_setup.h"
#include "resources/tests/program_resources.h"
#include "toolbox/resources.h"

namespace {

// Preference angles by plate number, 0 to 3, in 16.16 fixed point, so 75 << 16 is 75 degrees. The
// four values differ, which makes an angle taken from the wrong plate show up in a test.
constexpr Fixed kAngles[4] = {15 << 16, 75 << 16, 0, 45 << 16};

// PlateScreens is given the function below and not the handle. The fixture's members are built
// before SetUp allocates this record, and a test may put another record here later.
Handle gPreferences;
Handle preferences() { return gPreferences; }

// Kinds 0 to 3 are the process plate numbers; processInks also uses -1, an ink whose values must
// not reach any of those plates.
struct InkScreen {
    int16_t kind;
    Fixed frequency, angle;
};

// Adds a separation screen set to the screen chain of the store, as the printer
// description reader writes it.
void addScreenSet(Handle store, int16_t dpi, int16_t lpi, const std::vector<InkScreen>& inks) {
    ScreenChainRecord set;
    set.kind = kScreenSetRecord;
    set.dotsPerInch = dpi;
    set.linesPerInch = lpi;
    // The inks are chained backwards: each new record points to the one added before it, and
    // set.link ends on the ink given last. With processInks a reader that starts at set.link
    // therefore meets black first and cyan last.
    for (const InkScreen& ink : inks) {
        InkScreenRecord r;
        r.frequency = ink.frequency;
        r.angle = ink.angle;
        r.inkKind = ink.kind;
        // The old head must be copied before the next line replaces set.link with the new record's
        // id, or the earlier inks are lost from the chain.
        r.previous = set.link;
        set.link = BlockStoreAddZeroed(store, sizeof r);
        writePrinterRecord(store, set.link, r);
    }
    uint16_t dId = 0;
    PrinterRecordD d;
    // A failed ASSERT returns from this helper only, so the calling test would go on without the
    // new set. dId is kept to write the changed record back to its own place.
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordD), &d, &dId));
    // The new set becomes the head of the set chain and points to the former head. Record D has to
    // be written back as well, since lastScreen is the way into the chain.
    set.previous = d.lastScreen;
    d.lastScreen = BlockStoreAddZeroed(store, sizeof set);
    writePrinterRecord(store, d.lastScreen, set);
    writePrinterRecord(store, dId, d);
}

// Frequencies run from base + 1 for cyan to base + 4 for black, so processInks(100) gives 101,
// 102, 103 and 104. The angles 1 to 4 do not depend on base; sets are told apart by frequency.
// Black stands last, which the tests that edit back() or the head of the ink chain rely on.
std::vector<InkScreen> processInks(int32_t base) {
    return {{0, (base + 1) << 16, 1 << 16}, {1, (base + 2) << 16, 2 << 16}, {2, (base + 3) << 16, 3 << 16},
            {-1, 99 << 16, 99 << 16}, {3, (base + 4) << 16, 4 << 16}};
}

// Each test starts with process plates whose modes are untouched, a job of 1200 dpi at 150 lpi, no
// spot list, and no printer screen set beyond what it adds itself.
class PlateScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sixteen bytes hold the four angles, one 32-bit Fixed for each process plate.
        gPreferences = HandleNewClear(16);
        std::memcpy(*gPreferences, kAngles, sizeof kAngles);
        settings.resolution = 1200;
        settings.halftoneFrequency = 150 << 16;
        for (int plate = 0; plate < 4; ++plate) {
            // The ids differ between the sets, 0 to 3 and 10 to 13, so a result tells which record
            // it was read from.
            settings.firstScreens[plate].screenId = int16_t(plate);
            settings.secondScreens[plate].screenId = int16_t(10 + plate);
        }
    }
    void TearDown() override { HandleDisposeClear(&gPreferences); }
    // Spot plates 4 and up, following the given process plates.
    void setSpots(const std::vector<uint8_t>& follows) {
        // The list is a header that begins with a 32-bit count, followed by the records without
        // gaps. Record i belongs to plate 4 + i and gets the id 100 + i. The index is stored as
        // given, even above 3, so that tests can see how a reader treats it.
        setup.spotScreens = HandleNewClear(kSpotScreenListHeader + int32_t(follows.size() * sizeof(PlateScreen)));
        const uint32_t count = uint32_t(follows.size());
        std::memcpy(*setup.spotScreens, &count, sizeof count);
        for (size_t i = 0; i < follows.size(); ++i) {
            PlateScreen r;
            r.screenId = int16_t(100 + i);
            r.plateIndex = follows[i];
            std::memcpy(*setup.spotScreens + kSpotScreenListHeader + i * sizeof r, &r, sizeof r);
        }
    }
    // Reads the screen after inheritance. A result of 0 or more is the plate's screen function,
    // and a negative one a refusal, so the check is not for 0.
    PlateScreen effective(int32_t plate, bool second = false) {
        PlateScreen r;
        EXPECT_GE(screens.getPlateScreen(plate, second, &r), 0);
        return r;
    }

    // Members are initialised in the order of declaration: current takes the address of settings,
    // and setup refers into current. Moving settings below them would break this.
    PrintSettings settings;
    TestOutputSetup current{&settings};
    OutputSetup& setup = current.setup;
    PlateScreens screens{preferences};
};

// The expected angles of plates 0 and 2, 105 and 90, differ from the 15 and 0 of kAngles, so the
// test can pass only if the angles come from the resource.
TEST_F(PlateScreensTest, TheProgramsPreferenceRecordHoldsTheDefaultAngles) {
    ProgramResources resources;
    ResourceUseFile(appResourceFile);
    const Handle record = ResourceGet(fourCC("UTIL"), 1);
    ASSERT_TRUE(record);
    // The fixture's own record is disposed of before its only reference is overwritten.
    HandleDisposeClear(&gPreferences);
    gPreferences = record;
    const Fixed want[4] = {105 << 16, 75 << 16, 90 << 16, 45 << 16};
    for (int32_t plate = 0; plate < 4; ++plate) EXPECT_EQ(effective(plate).angle, want[plate]) << plate;
    gPreferences = nullptr;  // the resource's, not the test's
}

TEST_F(PlateScreensTest, DefaultsComeFromAMatchingPresetElseTheJob) {
    addScreenSet(setup.printerData, 1200, 150, processInks(100));
    struct Case {
        Fixed frequency;
        int32_t plate;
        Fixed wantFrequency, wantAngle;
        const char* why;
    } cases[] = {
        {150 << 16, 0, 101 << 16, 1 << 16, "1200 dpi at 150 lpi: the printer's cyan screen"},
        {150 << 16, 3, 104 << 16, 4 << 16, "and its black screen"},
        {133 << 16, 1, 133 << 16, 75 << 16, "1200 dpi at 133 lpi: the job's frequency, the preference angle"},
        {133 << 16, 3, 133 << 16, 45 << 16, "black at 133 lpi"},
    };
    // The job frequency changes between cases while the printer's set stays the same, so the match
    // has to be made anew for each lookup. At 133 lpi the one set, made for 150, no longer fits,
    // and plate 1 gets 133 with the 75 degrees of kAngles.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        settings.halftoneFrequency = c.frequency;
        PlateScreen def;
        EXPECT_EQ(screens.defaultPlateScreen(kDefaultScreenInto, c.plate, false, &def), 0);
        EXPECT_EQ(def.frequency, c.wantFrequency);
        EXPECT_EQ(def.angle, c.wantAngle);
        EXPECT_EQ(def.screenId, c.plate);
        // The plate's own modes are still at their default, so its effective frequency must equal
        // the default just read.
        EXPECT_EQ(effective(c.plate).frequency, c.wantFrequency);
    }
    EXPECT_EQ(screens.defaultPlateScreen(2, 0, false, nullptr), -1);
    EXPECT_EQ(screens.defaultPlateScreen(7, 0, false, nullptr), 4);
}

// Five sets go in and four presets come out, sorted by resolution and then by line frequency. The
// two sets of 1200 dpi at 150 lpi keep the order in which the chain is walked, newest first, so
// the one made with base 40 precedes the one with base 30.
TEST_F(PlateScreensTest, PresetsNeedFourInksAndAreKeptInOrder) {
    addScreenSet(setup.printerData, 2400, 150, processInks(10));
    addScreenSet(setup.printerData, 1200, 175, processInks(20));
    addScreenSet(setup.printerData, 1200, 150, processInks(30));
    addScreenSet(setup.printerData, 1200, 150, processInks(40));
    std::vector<InkScreen> noBlack = processInks(50);
    // A black ink with frequency 0 counts as missing, which leaves this set one short of the four
    // inks.
    noBlack.back().frequency = 0;
    addScreenSet(setup.printerData, 600, 85, noBlack);
    buildScreenSetCache(setup);
    ASSERT_TRUE(setup.screenPresets);
    ASSERT_EQ(HandleSize(setup.screenPresets), 4 * int32_t(sizeof(ScreenPreset)));
    const ScreenPreset* p = HandleAs<ScreenPreset>(setup.screenPresets);
    // The third number is the cyan frequency, base + 1, and names the set a preset was made from.
    // The line frequency is a whole number in the printer's record but 16.16 in the preset, hence
    // the shifts below.
    const int32_t want[][3] = {{1200, 150, 41}, {1200, 150, 31}, {1200, 175, 21}, {2400, 150, 11}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p[i].dotsPerInch, want[i][0]);
        EXPECT_EQ(p[i].linesPerInch, want[i][1] << 16);
        EXPECT_EQ(p[i].linesPerInchAgain, want[i][1] << 16);
        EXPECT_EQ(p[i].frequencies[0], want[i][2] << 16);
    }
    // The table is built once per set-up: a later set is not seen.
    addScreenSet(setup.printerData, 300, 60, processInks(60));
    buildScreenSetCache(setup);
    EXPECT_EQ(HandleSize(setup.screenPresets), 4 * int32_t(sizeof(ScreenPreset)));
    // The first preset of 1200 dpi at 150 lpi serves (walked from the chain's end).
    EXPECT_EQ(effective(0).frequency, 41 << 16);
}

// The walk has to stop at a record that points to itself. The head of the ink chain is black, so
// cutting it off there leaves cyan, magenta and yellow unread. Plate 0 then falls back to the
// job's 150 lpi; a preset would have given it 1.
TEST_F(PlateScreensTest, DamagedScreenChainsEnd) {
    addScreenSet(setup.printerData, 1200, 150, processInks(0));
    PrinterRecordD d;
    ASSERT_TRUE(readPrinterRecordAt(setup.printerData, printerSelector(kPrinterRecordD), &d));
    ScreenChainRecord set;
    ASSERT_TRUE(readPrinterRecord(setup.printerData, d.lastScreen, &set));
    // The set's chain and its ink chain both run back into themselves.
    set.previous = d.lastScreen;
    writePrinterRecord(setup.printerData, d.lastScreen, set);
    InkScreenRecord ink;
    ASSERT_TRUE(readPrinterRecord(setup.printerData, set.link, &ink));
    ink.previous = set.link;
    writePrinterRecord(setup.printerData, set.link, ink);
    buildScreenSetCache(setup);
    EXPECT_FALSE(setup.screenPresets);  // only the black ink is read: no preset
    EXPECT_EQ(effective(0).frequency, 150 << 16);
}

TEST_F(PlateScreensTest, TheSecondSetMayBeServedFromTheFirst) {
    settings.secondScreens[2].frequencyMode = kScreenModeOwn;
    settings.secondScreens[2].frequency = 90 << 16;
    EXPECT_EQ(effective(2, true).frequency, 90 << 16);
    // With this flag, reads and writes asked of the second set go to the first. The own value of
    // 90 stays in the second set but is no longer seen, and the id becomes 2 where the second
    // set's would be 12.
    settings.generalFlags |= kGeneralSecondScreensFromFirst;
    EXPECT_EQ(effective(2, true).frequency, 150 << 16);
    EXPECT_EQ(effective(2, true).screenId, 2);
    PlateScreen given;
    given.screenFunction = 5;
    EXPECT_EQ(screens.setPlateScreenField(kScreenFieldFunction, 2, true, given), 0);
    EXPECT_EQ(settings.firstScreens[2].screenFunction, 5);
    EXPECT_EQ(settings.secondScreens[2].screenFunction, 0);
    // The record pointer may be null when only the screen function is wanted.
    EXPECT_EQ(screens.getPlateScreen(2, true, nullptr), 5);
}

TEST_F(PlateScreensTest, SpotPlatesFollowTheirProcessPlate) {
    setSpots({1, 6});
    settings.firstScreens[1].frequencyMode = kScreenModeOwn;
    settings.firstScreens[1].frequency = 120 << 16;
    settings.firstScreens[1].screenFunction = 3;
    // Frequency, angle and function come from magenta, plate 1, but the id stays the spot record's
    // own.
    const PlateScreen spot = effective(4);
    EXPECT_EQ(spot.frequency, 120 << 16);
    EXPECT_EQ(spot.angle, 75 << 16);
    EXPECT_EQ(spot.screenFunction, 3);
    EXPECT_EQ(spot.screenId, 100);
    // A stored index of 4 or more follows black.
    EXPECT_EQ(effective(5).plateIndex, 3);
    EXPECT_EQ(effective(5).angle, 45 << 16);
    // Setting the index to 6 stores 3 and clears the spot plate's own values.
    PlateScreen given;
    given.plateIndex = 6;
    EXPECT_EQ(screens.setPlateScreenField(kScreenFieldPlateIndex, 4, false, given), 0);
    PlateScreen stored;
    std::memcpy(&stored, *setup.spotScreens + kSpotScreenListHeader, sizeof stored);
    EXPECT_EQ(stored.plateIndex, 3);
    // A spot plate's own frequency; with mode 0 it stores 0 and follows its process plate.
    given.frequencyMode = kScreenModeOwn;
    // Black, now followed, also yields 150 here, yet the spot plate keeps this as its own value. A
    // process plate given its default frequency would go back to following the default.
    given.frequency = 150 << 16;
    EXPECT_EQ(screens.setPlateScreenField(kScreenFieldFrequency, 4, false, given), 0);
    std::memcpy(&stored, *setup.spotScreens + kSpotScreenListHeader, sizeof stored);
    EXPECT_EQ(stored.frequencyMode, kScreenModeOwn);
    given.frequencyMode = kScreenModeDefault;
    EXPECT_EQ(screens.setPlateScreenField(kScreenFieldFrequency, 4, false, given), 0);
    std::memcpy(&stored, *setup.spotScreens + kSpotScreenListHeader, sizeof stored);
    EXPECT_EQ(stored.frequency, 0);

    // A spot plate that follows black, given black again by an index above 3 (and by 3
    // itself), keeps its own screen.
    given.frequencyMode = kScreenModeOwn;
    given.frequency = 133 << 16;
    ASSERT_EQ(screens.setPlateScreenField(kScreenFieldFrequency, 4, false, given), 0);
    // All three indexes come to 3, the plate already followed, so nothing changes and nothing is
    // cleared.
    for (uint8_t index : {uint8_t(3), uint8_t(4), uint8_t(255)}) {
        given.plateIndex = index;
        EXPECT_EQ(writePlateScreen(4, kPlateScreenWriteProcess, false, &given), 0);
        const PlateScreen kept = effective(4);
        EXPECT_EQ(kept.plateIndex, 3) << int(index);
        EXPECT_EQ(kept.frequencyMode, kScreenModeOwn) << int(index);
        EXPECT_EQ(kept.frequency, 133 << 16) << int(index);
    }
}

TEST_F(PlateScreensTest, PlatesWithoutARecordAreRefused) {
    PlateScreen r;
    EXPECT_EQ(screens.getPlateScreen(4, false, &r), kPlateScreenRefused);
    setSpots({0, 1});
    EXPECT_EQ(screens.getPlateScreen(6, false, &r), kPlateScreenRefused);
    EXPECT_EQ(screens.getPlateScreen(-1, false, &r), kPlateScreenRefused);
    // The byte offset of such a plate would not fit in 32 bits, so the plate must be refused
    // before an offset is used.
    EXPECT_EQ(screens.getPlateScreen(0x7FFFFFFF, false, &r), kPlateScreenRefused);
    EXPECT_EQ(screens.setPlateScreenField(kScreenFieldAngle, 6, false, r), kPlateScreenRefused);
    EXPECT_EQ(screens.defaultPlateScreen(kDefaultScreenStore, 6, false, nullptr), kPlateScreenRefused);
    // A count larger than the list holds bounds nothing: the handle's size does.
    const uint32_t claimed = 1000;
    std::memcpy(*setup.spotScreens, &claimed, sizeof claimed);
    EXPECT_GE(screens.getPlateScreen(5, false, &r), 0);
    EXPECT_EQ(screens.getPlateScreen(6, false, &r), kPlateScreenRefused);
    // The reset must also stop at the two records the handle holds, although the count still says
    // 1000.
    EXPECT_EQ(screens.resetSpotScreens(), 0);
    EXPECT_EQ(screens.setPlateScreenField(9, 0, false, r), 5);
    // Without a current set-up even a process plate is refused. The set-up is pushed back so that
    // it is current again when the fixture is torn down.
    popOutputSetup(&setup);
    EXPECT_EQ(screens.getPlateScreen(0, false, &r), kPlateScreenRefused);
    pushOutputSetup(&setup);
}

TEST_F(PlateScreensTest, AValueSetToItsDefaultFollowsTheDefault) {
    PlateScreen given;
    given.frequencyMode = kScreenModeOwn;
    given.frequency = 150 << 16;
    EXPECT_EQ(screens.setPlateScreenField(kScreenFieldFrequency, 1, false, given), 0);
    EXPECT_EQ(settings.firstScreens[1].frequencyMode, kScreenModeDefault);
    // Moving the job frequency shows that the plate stored the default mode and not a fixed 150:
    // it now reads 100.
    settings.halftoneFrequency = 100 << 16;
    EXPECT_EQ(effective(1).frequency, 100 << 16);
    // Another value is the user's own and stays.
    given.frequency = 110 << 16;
    EXPECT_EQ(screens.setPlateScreenField(kScreenFieldFrequency, 1, false, given), 0);
    EXPECT_EQ(settings.firstScreens[1].frequencyMode, kScreenModeOwn);
    settings.halftoneFrequency = 133 << 16;
    EXPECT_EQ(effective(1).frequency, 110 << 16);
    // The angle the same way.
    given.angleMode = kScreenModeOwn;
    given.angle = 75 << 16;
    EXPECT_EQ(screens.setPlateScreenField(kScreenFieldAngle, 1, false, given), 0);
    EXPECT_EQ(settings.firstScreens[1].angleMode, kScreenModeDefault);
    // Only the mode falls back to the default; the angle itself is still stored.
    EXPECT_EQ(settings.firstScreens[1].angle, 75 << 16);
    given.setting = 7;
    EXPECT_EQ(screens.setPlateScreenField(kScreenFieldSetting, 1, false, given), 0);
    EXPECT_EQ(settings.firstScreens[1].setting, 7);
}

TEST_F(PlateScreensTest, ResetsStoreTheDefaults) {
    setSpots({2});
    for (PlateScreen& r : settings.secondScreens) {
        r.frequencyMode = r.angleMode = kScreenModeOwn;
        r.frequency = r.angle = 7 << 16;
        r.screenFunction = 4;
    }
    // The argument picks the second set. Its records get the default values written out, 150 lpi
    // and the preference angles, while the ids stay. The first set keeps its frequency of 0.
    EXPECT_EQ(screens.resetProcessScreens(true), 0);
    for (int plate = 0; plate < 4; ++plate) {
        SCOPED_TRACE(plate);
        const PlateScreen& r = settings.secondScreens[plate];
        EXPECT_EQ(r.frequencyMode, 0);
        EXPECT_EQ(r.screenFunction, 0);
        EXPECT_EQ(r.frequency, 150 << 16);
        EXPECT_EQ(r.angle, kAngles[plate]);
        EXPECT_EQ(r.screenId, 10 + plate);
        EXPECT_EQ(settings.firstScreens[plate].frequency, 0);
    }
    PlateScreen spot;
    std::memcpy(&spot, *setup.spotScreens + kSpotScreenListHeader, sizeof spot);
    spot.frequency = 9;
    spot.frequencyMode = kScreenModeOwn;
    std::memcpy(*setup.spotScreens + kSpotScreenListHeader, &spot, sizeof spot);
    // A spot record is reset to zeros and not to worked-out values, so it inherits again. The
    // process plate it follows is kept.
    EXPECT_EQ(screens.resetSpotScreens(), 0);
    std::memcpy(&spot, *setup.spotScreens + kSpotScreenListHeader, sizeof spot);
    EXPECT_EQ(spot.frequency, 0);
    EXPECT_EQ(spot.frequencyMode, 0);
    EXPECT_EQ(spot.plateIndex, 2);
}

}  // namespace

// The one entry over the record: the writing bits combine and apply in their order, and
// the read and reset modes answer what the object's own calls answer.
TEST_F(PlateScreensTest, WritePlateScreenModesCombineInOrder) {
    // The set matches the job, so the inherited values are 101 for cyan, 102 for magenta, 103 for
    // yellow and 104 for black, with angles 1 to 4.
    addScreenSet(setup.printerData, 1200, 150, processInks(100));
    setSpots({0, 5});
    PlateScreen stored;
    std::memcpy(&stored, *setup.spotScreens + kSpotScreenListHeader + sizeof stored, sizeof stored);
    EXPECT_EQ(stored.plateIndex, 5) << "a value above 3 lies in the table as it was put";
    PlateScreen r;
    ASSERT_GE(writePlateScreen(5, kPlateScreenEffective, true, &r), 0);
    EXPECT_EQ(r.plateIndex, 3) << "read as the black plate's";
    EXPECT_EQ(r.frequency, 104 << 16);
    EXPECT_EQ(r.angle, 4 << 16);

    // Process screen 1 (magenta), then an own frequency, then the omit code: the change of
    // process screen clears the kinds first, so the frequency given in the same call stays.
    PlateScreen given;
    given.plateIndex = 1;
    given.frequencyMode = kScreenModeOwn;
    given.frequency = 90 << 16;
    given.setting = 2;
    ASSERT_EQ(writePlateScreen(4, kPlateScreenWriteProcess | kPlateScreenWriteFrequency | kPlateScreenWriteOmit, true,
                               &given),
              0);
    ASSERT_GE(writePlateScreen(4, kPlateScreenEffective, true, &r), 0);
    EXPECT_EQ(r.plateIndex, 1);
    EXPECT_EQ(r.frequencyMode, kScreenModeOwn);
    EXPECT_EQ(r.frequency, 90 << 16);
    EXPECT_EQ(r.angle, 2 << 16) << "magenta's angle inherited";
    EXPECT_EQ(r.setting, 2);

    // A process plate given its inherited frequency keeps following it.
    given.frequency = 101 << 16;
    ASSERT_EQ(writePlateScreen(0, kPlateScreenWriteFrequency, true, &given), 0);
    ASSERT_GE(writePlateScreen(0, kPlateScreenEffective, true, &r), 0);
    EXPECT_EQ(r.frequencyMode, kScreenModeDefault);

    // Mode 1 reads the inherited screen without storing; mode 2 stores it.
    ASSERT_EQ(writePlateScreen(4, kPlateScreenInherited, true, &r), 0);
    EXPECT_EQ(r.frequencyMode, kScreenModeDefault);
    ASSERT_GE(writePlateScreen(4, kPlateScreenEffective, true, &r), 0);
    EXPECT_EQ(r.frequency, 90 << 16) << "mode 1 changed nothing";
    // A reset needs no record, and it leaves the followed plate at magenta, which is why 102 comes
    // back and not cyan's 101.
    ASSERT_EQ(writePlateScreen(4, kPlateScreenReset, true, nullptr), 0);
    ASSERT_GE(writePlateScreen(4, kPlateScreenEffective, true, &r), 0);
    EXPECT_EQ(r.frequency, 102 << 16) << "back to magenta's";

    // Modes that are none of these, a missing record and plates the set-up lacks.
    EXPECT_LT(writePlateScreen(4, 0, true, &given), 0);
    EXPECT_LT(writePlateScreen(4, 0x100, true, &given), 0);
    EXPECT_LT(writePlateScreen(4, kPlateScreenWriteAngle, true, nullptr), 0);
    EXPECT_LT(writePlateScreen(6, kPlateScreenEffective, true, &r), 0);
    EXPECT_LT(writePlateScreen(-1, kPlateScreenReset, true, nullptr), 0);

    // resetPlateScreens takes the sets by bit.
    given.frequency = 77 << 16;
    // The own mode left in given from above is what makes 77 an own frequency for both plates.
    ASSERT_EQ(writePlateScreen(4, kPlateScreenWriteFrequency, true, &given), 0);
    ASSERT_EQ(writePlateScreen(2, kPlateScreenWriteFrequency, false, &given), 0);
    ASSERT_EQ(resetPlateScreens(kResetPlateTable), 0);
    EXPECT_EQ(effective(4, true).frequency, 102 << 16);
    EXPECT_EQ(effective(2).frequency, 77 << 16) << "the first set was not chosen";
    ASSERT_EQ(resetPlateScreens(kResetFirstProcessSet), 0);
    EXPECT_EQ(effective(2).frequency, 103 << 16);
}
