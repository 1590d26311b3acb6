#include "document/save/project_file_keeper.h"

#include <cctype>
#include <optional>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/save/document_writer.h"
#include "document/save/save_facts.h"
#include "fileformat/document_file.h"
#include "items/document_switch.h"
#include "modules/app_preferences.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/file_facts.h"
#include "toolbox/file_replacement.h"
#include "toolbox/files.h"
#include "toolbox/numbered_names.h"

namespace {

const TimedTaskService* gTimers = nullptr;
constexpr int32_t kLongestIntervalSeconds = 32767;
constexpr size_t kLongestName = 255;
// The note an automatic-save file keeps of the project file's name it was made for.
constexpr const char* kAutoSaveOwnerNote = "galley.autosave-of";
// A name that cannot be made, or a rename that fails.
constexpr int16_t kAutoSaveNameError = -36;
// An automatic save of a project with a layout converted from an older format.
constexpr int16_t kAutoSaveConvertedCode = -36;

std::string autoSavePathOf(const std::string& projectPath) {
    return FolderOfPath(projectPath) + "/" + autoSaveName(NameOfPath(projectPath));
}

}  // namespace

void ProjectFileKeeperDeleter::operator()(ProjectFileKeeper* keeper) const { delete keeper; }

std::string projectFilePath(const ProjectObject& project) {
    if (!project.saveFacts.filePath.empty()) return project.saveFacts.filePath;
    return project.model.documentFile ? project.model.documentFile->fileSpec() : std::string();
}

const TimedTaskService* setTimedTaskService(const TimedTaskService* service) {
    const TimedTaskService* previous = gTimers;
    gTimers = service;
    return previous;
}

TimedTask::~TimedTask() { stopTimer(); }

void TimedTask::startTimer() {
    if (timerId_ || !gTimers || !gTimers->start) return;
    timerId_ = gTimers->start(this, interval_);
}

void TimedTask::setInterval(uint32_t intervalMillis) {
    if (intervalMillis == interval_) return;
    interval_ = intervalMillis;
    if (!running()) return;
    stopTimer();
    startTimer();
}

void TimedTask::stopTimer() {
    if (!timerId_) return;
    if (gTimers && gTimers->stop) gTimers->stop(timerId_);
    timerId_ = 0;
}

std::string autoSaveName(const std::string& fileName) {
    std::string name = fileName;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    const size_t suffix = std::string(kAutoSaveSuffix).size();
    if (name.size() + suffix > kLongestName) name = CutToBytes(name, kLongestName - suffix);
    return name + kAutoSaveSuffix;
}

uint32_t autoSaveIntervalMillis(int32_t minutesFixed) {
    if (minutesFixed <= 0) return 0;
    const int64_t seconds16 = static_cast<int64_t>(minutesFixed) * 60;  // 16.16 seconds
    int64_t seconds = (seconds16 + 0x8000) >> 16;
    if (seconds16 >= (int64_t{kLongestIntervalSeconds} << 16)) seconds = kLongestIntervalSeconds;
    return static_cast<uint32_t>(seconds * 1000);
}

ProjectFileKeeper::ProjectFileKeeper(ProjectObject* project, uint32_t intervalMillis)
    : TimedTask(intervalMillis), project_(project) {
    startTimer();
}

ProjectFileKeeper::~ProjectFileKeeper() { closeAutoSaveFile(); }

bool ProjectFileKeeper::shouldAutoSave() const {
    if (interval() == 0 || !project_ || projectFilePath(*project_).empty()) return false;
    if (!(project_->modifiedState & 0x03)) return false;
    for (DocumentRecord* layout : project_->layoutRecords()) {
        const LayoutSaveFacts& f = layout->saveFacts;
        if (f.fullRewrite || f.templateKind || f.keepFile || f.cancelSave || layout->versionLetter < 'D') return false;
    }
    return true;
}

void ProjectFileKeeper::autoSaveTick() {
    // The keeper is the project's: a close asked for during the save waits for its end.
    ProjectSaveHold hold(project_);
    ++nesting_;
    {
        // Modules told of the save find a current document: the project's first layout,
        // for the save's length, when none is current.
        std::optional<DocumentSwitch> onFirstLayout;
        if (!currentDocument() && project_)
            if (DocumentRecord* first = project_->firstLayoutOfProject()) onFirstLayout.emplace(first->documentIndex);
        if (shouldAutoSave()) autoSave();
    }
    --nesting_;
}

int16_t ProjectFileKeeper::autoSave() {
    const std::string projectPath = project_ ? projectFilePath(*project_) : std::string();
    if (projectPath.empty()) return fnfErr;
    const std::string path = autoSavePathOf(projectPath);
    // A project file that itself bears the automatic-save suffix has no file beside it.
    if (NameOfPath(path) == NameOfPath(projectPath)) return paramErr;
    FileSpec filePlace;
    if (FileSpecFromPath(path.c_str(), &filePlace) != noErr) return paramErr;
    Handle reply = makeSaveReply(0, filePlace.volume, filePlace.folder, filePlace.name);
    if (!reply) return memFullErr;
    ProjectSaveHold hold(project_);
    ++nesting_;
    int16_t code = noErr;
    {
        SaveOptions options(project_, reply, kSaveProjectFileMode, false);
        // A layout read from an older format is saved only by the user, who is asked where.
        if (options.saveFlags & kSaveConverted) code = kAutoSaveConvertedCode;
        else if (options.needsWrite()) {
            // A copy: the project keeps its file, its name and its changed state.
            options.saveAsCopy = true;
            options.setFormatLetter('D');
            try {
                DocumentWriter writer;
                writer.saveProject(project_, options, reply, kSaveNeverAsk);
                autoSavePath_ = path;
                // Which project file it stands for, so that only that one is offered it.
                FilePathSetNote(path.c_str(), kAutoSaveOwnerNote, NameOfPath(projectPath));
            } catch (const ApiError& e) {
                code = static_cast<int16_t>(e.code());
            }
        }
    }
    --nesting_;
    HandleDispose(reply);
    return code;
}

void ProjectFileKeeper::closeAutoSaveFile() {
    if (autoSavePath_.empty()) return;
    if (FilePathIsPlainFile(autoSavePath_.c_str())) FileUnlinkPath(autoSavePath_.c_str());
    autoSavePath_.clear();
}

ProjectFileKeeper* attachFileKeeper(ProjectObject* project) {
    if (!project) return nullptr;
    if (project->saveFacts.keeper) return project->saveFacts.keeper.get();
    if (!(appPreferenceByte(kPrefSaveBitsByte) & kPrefAutoSaveBit)) return nullptr;
    const uint32_t interval = autoSaveIntervalMillis(appPreferenceFixed(kPrefAutoSaveMinutesOffset));
    project->saveFacts.keeper.reset(new ProjectFileKeeper(project, interval));
    return project->saveFacts.keeper.get();
}

std::string autoSaveFileToOffer(const std::string& projectPath) {
    const std::string path = autoSavePathOf(projectPath);
    if (path == projectPath || !FilePathIsPlainFile(path.c_str())) return {};
    int64_t saved = 0, project = 0;
    if (FilePathChangeTime(path.c_str(), &saved) != noErr) return {};
    if (FilePathChangeTime(projectPath.c_str(), &project) == noErr && saved <= project) return {};
    // Brochure and Brochure.jvt share the name of Brochure.jvk's file: one made for another
    // project file is not offered. A file without the note (its file system keeps none, or
    // it was copied) is taken by its name alone.
    std::string owner;
    if (FilePathNote(path.c_str(), kAutoSaveOwnerNote, &owner) == noErr && owner != NameOfPath(projectPath)) return {};
    return path;
}

void tellAutoSaveIsRead(const std::string& projectPath) {
    const std::string name = NameOfPath(projectPath);
    AlertParamText(1000, 0, reinterpret_cast<intptr_t>(name.c_str()), 0, 0);
    ShowErrorMessage(kAutoSaveReadAlert);
}

bool isAutoSaveName(const std::string& fileName) {
    const std::string suffix = kAutoSaveSuffix;
    if (fileName.size() <= suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(fileName[fileName.size() - suffix.size() + i])) !=
            std::toupper(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

std::string projectNameFromAutoSaveName(const std::string& autoSavePath) {
    const std::string name = NameOfPath(autoSavePath);
    if (!isAutoSaveName(name)) return {};
    std::string owner;
    // The noted name is taken only as a plain name in the same folder (a zero byte would cut
    // it to another name where it is used) whose automatic-save name this file bears: it
    // tells the project file's suffix, never another file (a copy under a name of its own
    // keeps its source's note).
    if (FilePathNote(autoSavePath.c_str(), kAutoSaveOwnerNote, &owner) == noErr && !owner.empty() &&
        owner.find_first_of(std::string("/\0", 2)) == std::string::npos && owner != "." && owner != ".." &&
        !isAutoSaveName(owner) && autoSaveName(owner) == name)
        return owner;
    return name.substr(0, name.size() - std::string(kAutoSaveSuffix).size()) + "." + fileTypeSuffix(kProjectTypeCode);
}

int16_t revertToAutoSave(FileSpec* filePlace) {
    if (!filePlace) return paramErr;
    char path[kFilePathMax];
    if (FileSpecToPath(*filePlace, path) != noErr) return kAutoSaveNameError;
    const std::string projectName = projectNameFromAutoSaveName(path);
    if (projectName.empty() || projectName.size() > kLongestName) return kAutoSaveNameError;
    const std::string projectPath = FolderOfPath(path) + "/" + projectName;
    if (FilePathExists(projectPath.c_str())) return noErr;
    const std::string name = NameOfPath(path);
    AlertParamText(1000, 0, reinterpret_cast<intptr_t>(name.c_str()), 0, 0);
    if (ShowAlert(kRevertToAutoSaveAlert) != 1) return kSaveCancelledCode;
    if (FileRenameSpec(*filePlace, projectName.c_str()) != noErr) return kAutoSaveNameError;
    FileSpec renamed;
    if (FileSpecFromPath(projectPath.c_str(), &renamed) != noErr) return kAutoSaveNameError;
    *filePlace = renamed;
    return noErr;
}
