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

#include "document/save/project_file_keeper.h"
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

// A project's timer: its settings, and the window timer of its periodic events, which
// runs while the periodic switch is on (the running flag set). Each tick raises event 2
// on hook 819 when the program is idle.
class ProjectTimer : public TimedTask {
public:
    // Made with the defaults the timer's running period is 1000 ms until it starts; made
    // from a record, the record's period.
    explicit ProjectTimer(int32_t projectId);
    ProjectTimer(int32_t projectId, const TimerRecord& record);
    ~ProjectTimer() override;

    void fire() override { onProjectTimerTick(); }
    // Event 2 to modules, only when the program is idle.
    void onProjectTimerTick();
    // Starts the window timer at the record's period (running period := period, restart
    // flag cleared, running flag set).
    void startPeriodicEvents();
    // Kills a running window timer and clears the running flag.
    void stopPeriodicEvents();
    // A new running period; a running window timer is killed and set again with it.
    void restartTimer(uint32_t milliseconds);
    uint32_t runningPeriod() const { return interval(); }

    int32_t projectId = -1;
    TimerRecord record;
    bool running = false;       // a window timer is set for the periodic events
    bool restartFlag = false;   // cleared whenever the timer starts
};

// Whether the window shell is busy (a modal dialog runs): no periodic event is raised
// then. The interface installs its answer; without one the shell is never busy.
using ShellBusyQuery = bool (*)();
void setShellBusyQuery(ShellBusyQuery query);
// Idle for the periodic events: the shell not busy, no document being read.
bool programIdleForTimers();

class ProjectTimerRegistry {
public:
    ProjectTimerRegistry();
    ~ProjectTimerRegistry();
    ProjectTimerRegistry(const ProjectTimerRegistry&) = delete;
    ProjectTimerRegistry& operator=(const ProjectTimerRegistry&) = delete;

    // The project's timer, or null.
    ProjectTimer* timerOf(int32_t projectId);
    // A project without a timer gets one with the defaults, started (the periodic switch
    // is on by default); a project with one keeps it.
    ProjectTimer* createDefaultProjectTimer(int32_t projectId);
    // A project without a timer gets one of the record, started when its periodic switch
    // is on; a project with one keeps it and the new one is deleted (null then).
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
// Built on first use (start-up builds it before projects come) and kept to the end of the
// process.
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
// block shorter than the 20-byte record or whose switches are not 0 or 1 (a damaged
// record: the project takes the defaults, and a save in format 'D' replaces it). A period
// outside what the setters take becomes the default 6000 ms (a period of 0 would fire
// without pause).
std::optional<TimerRecord> storedTimerRecord(Handle block);

// Entries of the add-on function table (error pair). The switch entries take which 0 to
// 2; a change a setter reports marks the project modified (state 3).
int32_t apiGetProjectTimerSwitch(int32_t projectId, int32_t which, int32_t* out);
int32_t apiSetProjectTimerSwitch(int32_t projectId, int32_t which, int32_t value);
int32_t apiGetProjectTimerPeriod(int32_t projectId, int32_t* out);
int32_t apiSetProjectTimerPeriod(int32_t projectId, uint32_t milliseconds);
