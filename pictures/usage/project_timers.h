// The timed-update settings of each open project: three event switches (when the project
// is read, when one of its documents begins output, every period) and a period, kept per
// project in the program-wide ProjectTimerRegistry, which follows projects as they are
// made (hook 557, a new one), read (911, or 46 for a layout of an older file) and removed
// (573). Modules hear of switch changes and of the read and output events (799) through
// hook 819. The settings are kept in the project's module data under 'TIMR', taken when
// the project is read and stored when it is saved in format 'D' (hook 607). Window thread
// only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "toolbox/memory.h"
#include "toolbox/types.h"

#pragma pack(push, 1)
struct TimerRecord {
    uint16_t byteOrder = 0x4949;
    uint16_t reserved = 0;
    int32_t switches[3] = {0, 0, 1};  // read, output, periodic: 0 off, 1 on
    uint32_t period = 6000;           // milliseconds
};
// Hook 819: a switch changed (value 0 or 1) or an enabled event happened (value 2).
struct ProjectTimerBlock {
    uint8_t zero[8];
    int32_t projectId;
    int32_t documentId;  // for the output event, else -1
    int32_t which;       // the switch or event, 0 to 2
    int32_t value;
};
#pragma pack(pop)
static_assert(sizeof(TimerRecord) == 20);
static_assert(sizeof(ProjectTimerBlock) == 24);

// The code of the record in the project's module data.
constexpr FourCharCode kTimerRecordCode = fourCC("TIMR");

constexpr int16_t kHookProjectTimer = 819;
enum : int32_t { kTimerReadSwitch = 0, kTimerOutputSwitch = 1, kTimerPeriodicSwitch = 2 };
// The periods a project's timer takes, in milliseconds.
constexpr uint32_t kTimerPeriodMinimum = 1000, kTimerPeriodMaximum = 600000;

struct ProjectTimer {
    int32_t projectId = -1;
    TimerRecord record;
    bool running = false;  // the periodic events are on
};

class ProjectTimerRegistry {
public:
    ProjectTimerRegistry();
    ~ProjectTimerRegistry();
    ProjectTimerRegistry(const ProjectTimerRegistry&) = delete;
    ProjectTimerRegistry& operator=(const ProjectTimerRegistry&) = delete;

    // The project's timer, or null.
    ProjectTimer* timerOf(int32_t projectId);
    // A project without a timer gets one with the defaults, running.
    ProjectTimer* createDefaultTimer(int32_t projectId);
    // A project without a timer gets one of the record, running when its periodic switch
    // is on; a project with one keeps it (null then).
    ProjectTimer* createTimerFromRecord(int32_t projectId, const TimerRecord& record);
    void removeTimer(int32_t projectId);
    // Registers the registry's hooks on the bus that is up now, where it does not hold
    // them yet (a bus started anew holds none of them).
    void registerHooks();

private:
    struct Hooks;
    std::unique_ptr<Hooks> hooks_;
    std::map<int32_t, std::unique_ptr<ProjectTimer>> timers_;
};
// Built on first use; start-up builds it before projects come.
ProjectTimerRegistry& projectTimerRegistry();

// The setters, each answering whether the value changed. The switches tell modules first
// (hook 819); the periodic switch starts or stops the periodic events; a new period takes
// effect at once while they run, and is only kept otherwise.
bool setOpenEventSwitch(ProjectTimer& timer, int32_t value);
bool setOutputEventSwitch(ProjectTimer& timer, int32_t value);
bool setPeriodicSwitch(ProjectTimer& timer, int32_t value);
bool setTimerPeriod(ProjectTimer& timer, uint32_t period);

// The record at the start of the block, its four words in host order (reversed when its
// order word is not 'II'; what a longer block holds after it is not read); none for a
// block shorter than the 20-byte record or whose switches
// or period lie outside what the setters take (a damaged record: the project takes the
// defaults, and a save in format 'D' replaces it).
std::optional<TimerRecord> storedTimerRecord(Handle block);

// Entries of the add-on function table (error pair). The switch entries take which 0 to
// 2; a change a setter reports marks the project modified (state 3).
int32_t apiGetProjectTimerSwitch(int32_t projectId, int32_t which, int32_t* out);
int32_t apiSetProjectTimerSwitch(int32_t projectId, int32_t which, int32_t value);
int32_t apiGetProjectTimerPeriod(int32_t projectId, int32_t* out);
int32_t apiSetProjectTimerPeriod(int32_t projectId, uint32_t milliseconds);
