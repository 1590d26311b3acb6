// The project file keeper: a timed task of each saved project that, at the interval set in
// the preferences, saves the changed project unasked into an automatic-save file beside the
// project file (its name without its last suffix, then kAutoSaveSuffix). The project's own
// file and its changed state are untouched by it; a committed save of the project deletes
// the automatic-save file. The window timer comes through TimedTaskService, which the
// interface installs; without it no timer runs.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/files.h"
#include "toolbox/types.h"

class ProjectObject;
class TimedTask;

// What the interface gives timed tasks: a repeating timer that calls the task's fire().
struct TimedTaskService {
    uintptr_t (*start)(TimedTask* task, uint32_t intervalMillis);  // the timer's id, 0 on failure
    void (*stop)(uintptr_t id);
};
// Installs the service (null: none); answers the previous one.
const TimedTaskService* setTimedTaskService(const TimedTaskService* service);

class TimedTask {
public:
    explicit TimedTask(uint32_t intervalMillis) : interval_(intervalMillis) {}
    virtual ~TimedTask();
    TimedTask(const TimedTask&) = delete;
    TimedTask& operator=(const TimedTask&) = delete;
    virtual void fire() = 0;
    void startTimer();
    void stopTimer();
    // A new interval; a running timer starts again at it.
    void setInterval(uint32_t intervalMillis);
    bool running() const { return timerId_ != 0; }
    uint32_t interval() const { return interval_; }

private:
    uint32_t interval_;
    uintptr_t timerId_ = 0;
};

// The automatic-save suffix (type code 'A$V').
constexpr const char* kAutoSaveSuffix = ".A$V";
// The automatic-save file name of a project file name: only the last suffix goes, so that
// Brochure.final.jvk and Brochure.jvk keep files of their own; cut to fit 255 bytes.
std::string autoSaveName(const std::string& fileName);
// The interval of a 16.16 count of minutes, in milliseconds: to the nearest second, at most
// 32,767 seconds.
uint32_t autoSaveIntervalMillis(int32_t minutesFixed);

class ProjectFileKeeper : public TimedTask {
public:
    ProjectFileKeeper(ProjectObject* project, uint32_t intervalMillis);
    ~ProjectFileKeeper() override;

    void fire() override { autoSaveTick(); }
    void autoSaveTick();
    bool shouldAutoSave() const;
    // Saves the project into its automatic-save file; 0, or the code (-43: no project file
    // to place it beside; -36: a layout was converted from an older format).
    int16_t autoSave();
    // Deletes the automatic-save file, if one was written.
    void closeAutoSaveFile();
    bool autoSaving() const { return nesting_ > 0; }
    const std::string& autoSavePath() const { return autoSavePath_; }

private:
    ProjectObject* project_;
    int32_t nesting_ = 0;
    std::string autoSavePath_;  // the file the last automatic save wrote
};

// Gives the project a keeper when the preferences switch automatic save on (and it has
// none); answers it, or null.
ProjectFileKeeper* attachFileKeeper(ProjectObject* project);
// The automatic-save file of a project file that an open should offer: it exists, is a
// plain file, is newer than the project file and was made for it; empty otherwise.
std::string autoSaveFileToOffer(const std::string& projectPath);
// The message that tells the user an automatic-save file is read instead of the file.
constexpr int32_t kAutoSaveReadAlert = 531;
// Message 531 with the project file's name: its automatic-save file is read in its place.
void tellAutoSaveIsRead(const std::string& projectPath);

// Whether a file name bears the automatic-save suffix (letters compared without case).
bool isAutoSaveName(const std::string& fileName);
// The project file name an automatic-save file stands for: the name it noted when it was
// written, when that is a plain name whose automatic-save name this file bears, else its
// name without the suffix, then the project suffix.
std::string projectNameFromAutoSaveName(const std::string& autoSavePath);
// The message that asks whether an automatic-save file whose project file is gone becomes
// that project file.
constexpr int32_t kRevertToAutoSaveAlert = 532;
// Opening an automatic-save file itself: when its project file is missing, asks (alert 532,
// the file's name as its text) and renames it to the project file's name, *filePlace then
// naming it. 0 (also when the project file exists: nothing changes), 0x7FFF when declined,
// -36 when the name cannot be made or the rename fails.
int16_t revertToAutoSave(FileSpec* filePlace);
