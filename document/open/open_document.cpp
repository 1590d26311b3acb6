#include "document/open/open_document.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/modified_state.h"
#include "document/open/document_file_job.h"
#include "document/open/legacy_reader.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/save/project_file_keeper.h"
#include "document/save/save_facts.h"
#include "fileformat/file_error.h"
#include "fileformat/handle_file.h"
#include "fileformat/ref_num_file.h"
#include "toolbox/file_replacement.h"
#include "toolbox/files.h"
#include "toolbox/text_string.h"
#include "text/composition/recomposition_queue.h"

uint32_t fileOperationFlags = 0;
uint8_t keyModifierState = 0;
uint8_t silentOpenMode = 0;
std::string alertArgumentText;

namespace {

struct ModifierOption {
    uint8_t keys;
    uint32_t option;
};
constexpr ModifierOption kModifierOptions[] = {
    {kModifierAlt, kOpenAltHeld},
    {kModifierCtrl, kOpenCtrlHeld},
    {kModifierShift, kOpenShiftHeld},
    {kModifierMask, kOpenAllHeld},
};

// Sets the key options for the length of one open and clears them at its end, whatever
// the end is.
class KeyOptions {
public:
    KeyOptions() { fileOperationFlags |= modifierOptions(keyModifierState); }
    ~KeyOptions() { fileOperationFlags &= ~kOpenKeyOptions; }
    KeyOptions(const KeyOptions&) = delete;
    KeyOptions& operator=(const KeyOptions&) = delete;
};

// What a failed read made is disposed of: the project with its layouts, or the library's
// layout.
void disposeHalfRead(ProjectObject* project, DocumentRecord* layout) {
    if (project && projectRegistry) {
        projectRegistry->closeProject(project);
        return;
    }
    if (layout) documentTable().closeDocument(layout->documentIndex);
}

// A project read from its file is as the file holds it: the mark the read left on the
// project itself is taken off again, so that closing it untouched asks nothing. What the
// read changed in its layouts (the keys held, pictures read again) stays changed. A project
// read from memory has no file and keeps the mark.
void clearReadMark(ProjectObject* project) {
    if (!project || project->modifiedState == kStateClean) return;
    project->modifiedState = kStateClean;
    project->modifiedStateChanged(project->projectModifiedState());
}

// Runs the job's read and hands out the ids; a failure answers its code.
int16_t runJob(DocumentFileJob& job, int32_t* projectIdOut, DocumentId* documentIdOut,
               ProjectObject** projectOut = nullptr) {
    ProjectObject* project = nullptr;
    DocumentRecord* layout = nullptr;
    try {
        job.readDocument(project, layout);
    } catch (const FileError& e) {
        alertArgumentText = job.errorContext();
        disposeHalfRead(project, layout);
        return static_cast<int16_t>(e.code());
    }
    if (projectIdOut && project) *projectIdOut = project->projectId;
    if (projectOut) *projectOut = project;
    if (documentIdOut && layout) *documentIdOut = layout->documentId;
    // The text read is composed once the document stands; layouts that share their
    // content model share its stories, composed once. Composing what was read changes
    // nothing the user made, so each layout keeps the modified state the read gave it.
    std::vector<DocumentRecord*> layouts = project ? project->layoutRecords() : std::vector<DocumentRecord*>{layout};
    std::vector<uint8_t> states;
    for (DocumentRecord* read : layouts) states.push_back(read ? read->modifiedState : 0);
    std::vector<const void*> composed;
    for (DocumentRecord* read : layouts) {
        const void* stories = read && read->model ? read->model->textAttributeTables : nullptr;
        if (!stories || std::find(composed.begin(), composed.end(), stories) != composed.end()) continue;
        composed.push_back(stories);
        recomposeDocumentStories(read);
    }
    for (size_t i = 0; i < layouts.size(); ++i)
        if (layouts[i]) setDocumentModifiedState(*layouts[i], states[i]);
    return 0;
}

// Reads a file of the older formats into a project of one layout and hands out the ids;
// a failure disposes of what was made and answers its code. The layout is read-only when
// the open asks for it, as the current reader's layouts are.
int16_t runLegacyRead(std::unique_ptr<FileBackend> backend, int16_t refNum, const std::string& name,
                      uint32_t documentType, bool readOnly, int32_t* projectIdOut, DocumentId* documentIdOut,
                      ProjectObject** projectOut = nullptr) {
    ProjectObject* project = nullptr;
    DocumentRecord* layout = nullptr;
    const int16_t code = readLegacyDocument(std::move(backend), refNum, name, documentType, project, layout);
    if (layout && (readOnly || (fileOperationFlags & kOpenReadOnly))) layout->readOnly = 1;
    if (code != 0) {
        disposeHalfRead(project, layout);
        return code;
    }
    if (projectIdOut && project) *projectIdOut = project->projectId;
    if (documentIdOut && layout) *documentIdOut = layout->documentId;
    if (projectOut) *projectOut = project;
    recomposeDocumentStories(layout);
    setDocumentModifiedState(*layout, 0);
    return 0;
}

// The legacy road of a file: opened for reading only (or the reference number given, with
// the permission it was granted), closed again when this opened it.
int16_t openLegacyFile(const FileSpec* fileSpec, int16_t refNum, int8_t granted, uint32_t documentType,
                       int32_t* projectIdOut, DocumentId* documentIdOut) {
    int16_t ref = refNum;
    if (!ref && FileOpenSpec(*fileSpec, kFilePermissionRead, &ref) != noErr) return fnfErr;
    std::string name;
    if (fileSpec) {
        char path[kFilePathMax];
        if (FileSpecToPath(*fileSpec, path) == noErr) name = NameOfPath(path);
    }
    ProjectObject* project = nullptr;
    const int16_t code =
        runLegacyRead(std::make_unique<RefNumFile>(ref), ref, name, documentType,
                      refNum != 0 && PermissionIsReadOnly(granted), projectIdOut, documentIdOut, &project);
    if (code == 0) clearReadMark(project);
    if (!refNum) FileClose(ref);
    return code;
}

// Whether a project read keeps the file it was read from as its current file: not a
// template, nor a file opened only to read, which open as a project that Save asks a
// place for.
bool opensWithItsFile(ProjectObject& project, DocumentFileJob& job) {
    const std::vector<DocumentRecord*> layouts = project.layoutRecords();
    const bool readOnly = std::any_of(layouts.begin(), layouts.end(), [](DocumentRecord* l) { return l->readOnly; });
    return job.header().fileKind != kTemplateFileKind && !readOnly;
}

// A newer automatic-save file of the project file is read in its place (the user told);
// the project then belongs to the file it was made for, changed, so that a save goes there.
// False when there is none, or it cannot be read: the project file is read as it is.
bool readAutoSaveInstead(const std::string& projectPath, const std::string& autoSavePath, int8_t readOnlyGranted,
                         int32_t* projectIdOut, DocumentId* documentIdOut) {
    FileSpec autoSave;
    if (autoSavePath.empty() || FileSpecFromPath(autoSavePath.c_str(), &autoSave) != noErr) return false;
    try {
        DocumentFileJob job(&autoSave, 0, readOnlyGranted, nullptr, nullptr, fileOperationFlags);
        if (!job.acceptsHeader()) return false;
        ProjectObject* project = nullptr;
        if (runJob(job, projectIdOut, documentIdOut, &project) != 0) return false;
        tellAutoSaveIsRead(projectPath);
        if (project) {
            // Opened only to read, the project keeps no file of its own, as the file itself
            // read would not: a save asks for a place.
            if (opensWithItsFile(*project, job)) {
                project->saveFacts.filePath = projectPath;
                project->saveFacts.recoveredFrom = autoSavePath;
                attachFileKeeper(project);
            }
            for (DocumentRecord* layout : project->layoutRecords()) setDocumentModifiedState(*layout, 1);
            project->setProjectModifiedState(1);
        }
        return true;
    } catch (const FileError&) {
        return false;
    }
}

// Whether a file is a document this program reads (its header accepted); the file is
// closed again before the answer.
bool isReadableDocument(const FileSpec& fileSpec, int8_t readOnlyGranted) {
    try {
        DocumentFileJob job(&fileSpec, 0, readOnlyGranted, nullptr, nullptr, fileOperationFlags);
        return job.acceptsHeader();
    } catch (const FileError&) {
        return false;
    }
}

}  // namespace

uint32_t modifierOptions(uint8_t keys) {
    keys &= kModifierMask;
    for (const ModifierOption& o : kModifierOptions)
        if (o.keys == keys) return o.option;
    return 0;
}

int16_t openDocument(const FileSpec* fileSpec, int16_t refNum, int8_t readOnlyGranted, uint32_t /*fileType*/,
                     int32_t* projectIdOut, DocumentId* documentIdOut, uint32_t documentType) {
    KeyOptions keys;
    // Only a regular file is a document: a folder, a FIFO or a device answers before
    // anything is opened or made.
    if (fileSpec && !refNum && !FileSpecExists(*fileSpec)) return paramErr;
    if (!fileSpec && !refNum) return paramErr;
    // With every document slot taken the file is not read: the open could only fail later.
    if (documentTableBuilt() && !documentTable().hasRoomForDocument()) return memFullErr;
    FileSpec renamed;
    std::string projectPath, autoSavePath;
    if (fileSpec && !refNum) {
        char path[kFilePathMax];
        if (FileSpecToPath(*fileSpec, path) == noErr) {
            // A save of this file that the program ended in its middle left its temporary.
            FileReplacementSweep(path);
            projectPath = path;
            if (isAutoSaveName(NameOfPath(path))) {
                // An automatic-save file opened itself stands for its project file: when
                // that is gone it may become it (the user asked; only a document this program
                // reads is renamed, else its open fails as it is); else it is read as the
                // project file's newer state, which a save then writes to the project file.
                const std::string owner = FolderOfPath(path) + "/" + projectNameFromAutoSaveName(path);
                if (!FilePathExists(owner.c_str()) && isReadableDocument(*fileSpec, readOnlyGranted)) {
                    renamed = *fileSpec;
                    if (const int16_t code = revertToAutoSave(&renamed)) return code;
                    fileSpec = &renamed;
                    char now[kFilePathMax];
                    projectPath = FileSpecToPath(renamed, now) == noErr ? std::string(now) : std::string();
                } else {
                    autoSavePath = path;
                    projectPath = owner;
                }
            } else {
                autoSavePath = autoSaveFileToOffer(projectPath);
            }
        }
    }
    try {
        if (!autoSavePath.empty() &&
            readAutoSaveInstead(projectPath, autoSavePath, readOnlyGranted, projectIdOut, documentIdOut))
            return 0;
        bool legacy = false;
        {
            DocumentFileJob probe(fileSpec, refNum, readOnlyGranted, nullptr, nullptr, fileOperationFlags);
            if (!probe.acceptsHeader()) {
                // Files of the older formats belong to the legacy reader.
                legacy = isLegacyHeader(probe.header());
                if (!legacy) return probe.headerError() ? probe.headerError() : kBadHeaderCode;
            }
        }
        if (legacy) return openLegacyFile(fileSpec, refNum, readOnlyGranted, documentType, projectIdOut, documentIdOut);
        DocumentFileJob job(fileSpec, refNum, readOnlyGranted, nullptr, nullptr, fileOperationFlags);
        if (!job.acceptsHeader()) return job.headerError() ? job.headerError() : kBadHeaderCode;
        ProjectObject* project = nullptr;
        const int16_t result = runJob(job, projectIdOut, documentIdOut, &project);
        if (result == 0) clearReadMark(project);
        // The project's current file is the one it was read from, so that Save writes it
        // there and its automatic save goes beside it.
        if (result == 0 && project && !projectPath.empty() && opensWithItsFile(*project, job)) {
            project->saveFacts.filePath = projectPath;
            attachFileKeeper(project);
        }
        return result;
    } catch (const FileError& e) {
        return static_cast<int16_t>(e.code());
    }
}

int16_t openDocumentFromMemory(Handle block, int32_t, const char* nameText, int32_t, int32_t* projectIdOut,
                               DocumentId* documentIdOut) {
    KeyOptions keys;
    int16_t result = kBadHeaderCode;
    {
        DocumentFileJob job(block, fileOperationFlags, nameText ? nameText : "");
        if (job.acceptsHeader()) result = runJob(job, projectIdOut, documentIdOut);
        else if (isLegacyHeader(job.header()))
            result = runLegacyRead(std::make_unique<HandleFile>(block), 0, nameText ? nameText : "", 0, false, projectIdOut,
                                   documentIdOut);
        else if (job.headerError()) result = job.headerError();
    }
    HandleDispose(block);
    return result;
}

int16_t openNamedDocumentFromMemory(Handle block, int32_t ignoredWord, const String& name, int32_t* projectIdOut,
                                    DocumentId* documentIdOut, int32_t) {
    char buffer[256] = {};
    const std::string text = name.str();
    std::memcpy(buffer, text.data(), std::min(text.size(), sizeof buffer - 1));
    return openDocumentFromMemory(block, ignoredWord, buffer, 0, projectIdOut, documentIdOut);
}
