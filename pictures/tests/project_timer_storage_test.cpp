// A project's timed-update settings in its file: stored under 'TIMR' when it is saved in
// format 'D' (hook 607), left as stored by a 'C' save (whose file keeps none), taken back when the project is read
// (hook 911), a record of the other byte order read and rewritten in 'II', a damaged
// record giving the defaults.
#include "pictures/usage/project_timers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/tests/project_images.h"
#include "fileformat/handle_guard.h"
#include "modules/hook_registration.h"

namespace {

std::vector<uint8_t> bytesOf(Handle h) { return h ? std::vector<uint8_t>(*h, *h + HandleSize(h)) : std::vector<uint8_t>{}; }

Handle handleOf(const std::vector<uint8_t>& bytes) {
    Handle h = HandleNew(static_cast<int32_t>(bytes.size()));
    if (h && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

std::vector<uint8_t> recordBytes(const TimerRecord& r) {
    std::vector<uint8_t> out(sizeof r);
    std::memcpy(out.data(), &r, sizeof r);
    return out;
}

int readEvents = 0;
int32_t on819(void* block) {
    const auto* b = static_cast<const ProjectTimerBlock*>(block);
    if (b->which == kTimerReadSwitch && b->value == 2) ++readEvents;
    return 0;
}

class ProjectTimerStorage : public SavedProjectTest {
protected:
    void SetUp() override {
        SavedProjectTest::SetUp();
        projectTimerRegistry();
        flushPendingHookRegistrations(kProgramOwnerCode);
        projectTimerRegistry().registerHooks();
        readEvents = 0;
        ASSERT_EQ(registerHookHandler(kHookProjectTimer, on819, kHookModeInTurn, kHookPriorityFirst, &handle819_), 0);
    }
    void TearDown() override {
        unregisterHookHandler(kHookProjectTimer, handle819_);
        SavedProjectTest::TearDown();
    }
    static ProjectTimer& timerOf(ProjectObject* project) { return *projectTimerRegistry().timerOf(project->projectId); }
    // The project saved in the letter and read back (closed: the caller closes the read one).
    ProjectObject* saveAndReopen(ProjectObject* project, uint8_t letter) {
        HandleGuard image(projectImage(project, letter));
        EXPECT_NE(image.h, nullptr);
        projectRegistry->closeProject(project);
        return image.h ? openProjectImage(image.h) : nullptr;
    }
    // The project saved in 'D' with the record it holds (without a timer, hook 607 writes
    // nothing) and read back.
    ProjectObject* saveStoredAndReopen(ProjectObject* project) {
        projectTimerRegistry().removeTimer(project->projectId);
        return saveAndReopen(project, 'D');
    }
    uint16_t handle819_ = 0;
};

TEST_F(ProjectTimerStorage, TheSettingsComeBackWithTheProject) {
    ProjectObject* project = makeProject();
    ProjectTimer& timer = timerOf(project);
    setOpenEventSwitch(timer, 1);
    setOutputEventSwitch(timer, 1);
    setPeriodicSwitch(timer, 0);
    setTimerPeriod(timer, kTimerPeriodMaximum);
    const TimerRecord wrote = timer.record;
    HandleGuard image(projectImage(project, 'D'));
    ASSERT_NE(image.h, nullptr);
    TimerRecord want = wrote;
    want.byteOrder = kLittleEndianOrder;
    EXPECT_EQ(bytesOf(project->moduleData.get(kTimerRecordCode)), recordBytes(want)) << "stored in 'II' by hook 607";
    // A second save finds the stored record equal and leaves it be.
    const Handle stored = project->moduleData.get(kTimerRecordCode);
    HandleGuard again(projectImage(project, 'D'));
    EXPECT_EQ(project->moduleData.get(kTimerRecordCode), stored);
    projectRegistry->closeProject(project);

    ProjectObject* read = openProjectImage(image.h);
    ASSERT_NE(read, nullptr);
    const ProjectTimer& back = timerOf(read);
    EXPECT_EQ(recordBytes(back.record), recordBytes(want));
    EXPECT_FALSE(back.running) << "the periodic switch is off";
    EXPECT_EQ(readEvents, 1) << "its read switch is on: modules hear of the read";
    projectRegistry->closeProject(read);
}

// A project whose file holds no record (a 'C' save stores none) reads with the defaults,
// and its next 'D' save stores them.
TEST_F(ProjectTimerStorage, AFileWithoutTheRecordGivesTheDefaults) {
    ProjectObject* project = makeProject();
    setOpenEventSwitch(timerOf(project), 1);
    ProjectObject* read = saveAndReopen(project, 'C');
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->moduleData.get(kTimerRecordCode), nullptr);
    const TimerRecord defaults{};
    EXPECT_EQ(recordBytes(timerOf(read).record), recordBytes(defaults));
    EXPECT_TRUE(timerOf(read).running);
    EXPECT_EQ(readEvents, 0);
    HandleGuard image(projectImage(read, 'D'));
    EXPECT_EQ(bytesOf(read->moduleData.get(kTimerRecordCode)), recordBytes(defaults));
    projectRegistry->closeProject(read);
}

// A 'C' save keeps whatever record is stored in memory, but its file holds none: the
// project read from it takes the defaults.
TEST_F(ProjectTimerStorage, ASaveInFormatCLeavesTheStoredRecordAsItIs) {
    ProjectObject* project = makeProject();
    TimerRecord stored{};
    stored.switches[kTimerReadSwitch] = 1;
    stored.switches[kTimerPeriodicSwitch] = 0;
    stored.period = kTimerPeriodMinimum;
    ASSERT_EQ(project->moduleData.set(kTimerRecordCode, 0, handleOf(recordBytes(stored))), noErr);
    const Handle before = project->moduleData.get(kTimerRecordCode);
    setTimerPeriod(timerOf(project), 9000);
    HandleGuard image(projectImage(project, 'C'));
    ASSERT_NE(image.h, nullptr);
    EXPECT_EQ(project->moduleData.get(kTimerRecordCode), before);
    EXPECT_EQ(bytesOf(before), recordBytes(stored));
    projectRegistry->closeProject(project);
    ProjectObject* read = openProjectImage(image.h);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->moduleData.get(kTimerRecordCode), nullptr);
    EXPECT_EQ(recordBytes(timerOf(read).record), recordBytes(TimerRecord{}));
    projectRegistry->closeProject(read);
}

// A record written in the other byte order: its four words reversed on reading, its
// reserved word kept, and the next 'D' save stores it in 'II'.
TEST_F(ProjectTimerStorage, ARecordOfTheOtherByteOrderIsReadAndRewritten) {
    const std::vector<uint8_t> mm = {'M', 'M', 0x12, 0x34, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x09, 0xC4};
    ProjectObject* project = makeProject();
    ASSERT_EQ(project->moduleData.set(kTimerRecordCode, 0, handleOf(mm)), noErr);
    ProjectObject* read = saveStoredAndReopen(project);
    ASSERT_NE(read, nullptr);
    const ProjectTimer& timer = timerOf(read);
    EXPECT_EQ(timer.record.switches[kTimerReadSwitch], 1);
    EXPECT_EQ(timer.record.switches[kTimerOutputSwitch], 0);
    EXPECT_EQ(timer.record.switches[kTimerPeriodicSwitch], 1);
    EXPECT_EQ(timer.record.period, 2500u);
    EXPECT_TRUE(timer.running);
    HandleGuard image(projectImage(read, 'D'));
    ASSERT_NE(image.h, nullptr);
    const std::vector<uint8_t> ii = {'I', 'I', 0x12, 0x34, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xC4, 0x09, 0, 0};
    EXPECT_EQ(bytesOf(read->moduleData.get(kTimerRecordCode)), ii);
    projectRegistry->closeProject(read);
}

// A stored record the project cannot take gives the defaults; a 'D' save replaces it.
TEST_F(ProjectTimerStorage, ADamagedRecordGivesTheDefaults) {
    auto record = [](int32_t s0, int32_t s2, uint32_t period, size_t size) {
        TimerRecord r{};
        r.switches[0] = s0;
        r.switches[2] = s2;
        r.period = period;
        std::vector<uint8_t> bytes = recordBytes(r);
        bytes.resize(size, 0);
        return bytes;
    };
    struct Case {
        std::vector<uint8_t> bytes;
        const char* why;
    };
    const Case cases[] = {
        {record(1, 0, 2000, 19), "one byte short"},
        {{}, "empty"},
        {record(2, 0, 2000, 20), "a switch of 2"},
        {record(1, -1, 2000, 20), "a switch of -1"},
    };
    const TimerRecord defaults{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        readEvents = 0;
        ProjectObject* project = makeProject();
        ASSERT_EQ(project->moduleData.set(kTimerRecordCode, 0, handleOf(c.bytes)), noErr);
        ProjectObject* read = saveStoredAndReopen(project);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(bytesOf(read->moduleData.get(kTimerRecordCode)), c.bytes) << "read as stored";
        EXPECT_EQ(recordBytes(timerOf(read).record), recordBytes(defaults));
        EXPECT_EQ(readEvents, 0);
        HandleGuard image(projectImage(read, 'D'));
        EXPECT_EQ(bytesOf(read->moduleData.get(kTimerRecordCode)), recordBytes(defaults));
        projectRegistry->closeProject(read);
    }
    // A longer block is read by its first 20 bytes, and a 'D' save fills those in place,
    // keeping what follows them.
    {
        ProjectObject* project = makeProject();
        std::vector<uint8_t> longer = record(1, 0, 2000, 24);
        longer[20] = 0xAB;
        longer[23] = 0xCD;
        ASSERT_EQ(project->moduleData.set(kTimerRecordCode, 0, handleOf(longer)), noErr);
        ProjectObject* read = saveStoredAndReopen(project);
        ASSERT_NE(read, nullptr);
        ProjectTimer& timer = timerOf(read);
        EXPECT_EQ(timer.record.switches[kTimerReadSwitch], 1);
        EXPECT_EQ(timer.record.period, 2000u);
        EXPECT_FALSE(timer.running);
        setTimerPeriod(timer, 3000);
        HandleGuard image(projectImage(read, 'D'));
        std::vector<uint8_t> want = record(1, 0, 3000, 24);
        want[20] = 0xAB;
        want[23] = 0xCD;
        EXPECT_EQ(bytesOf(read->moduleData.get(kTimerRecordCode)), want);
        projectRegistry->closeProject(read);
    }
    // A period outside what the setters take becomes 6000 ms; the switches are kept.
    for (uint32_t period : {kTimerPeriodMinimum - 1, kTimerPeriodMaximum + 1, 0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(period);
        for (bool otherOrder : {false, true}) {
            std::vector<uint8_t> bytes = record(1, 0, period, 20);
            if (otherOrder) {
                bytes[0] = bytes[1] = 'M';
                for (size_t at = 4; at < 20; at += 4) std::swap(bytes[at], bytes[at + 3]), std::swap(bytes[at + 1], bytes[at + 2]);
            }
            HandleGuard block(handleOf(bytes));
            const std::optional<TimerRecord> taken = storedTimerRecord(block.h);
            ASSERT_TRUE(taken.has_value());
            EXPECT_EQ(taken->period, 6000u);
            EXPECT_EQ(taken->switches[kTimerReadSwitch], 1);
            EXPECT_EQ(taken->switches[kTimerPeriodicSwitch], 0);
        }
    }
    // The edges are taken.
    for (uint32_t period : {kTimerPeriodMinimum, kTimerPeriodMaximum}) {
        HandleGuard block(handleOf(record(0, 1, period, 20)));
        const std::optional<TimerRecord> taken = storedTimerRecord(block.h);
        ASSERT_TRUE(taken.has_value());
        EXPECT_EQ(taken->period, period);
    }
    EXPECT_FALSE(storedTimerRecord(nullptr).has_value());
}

}  // namespace
