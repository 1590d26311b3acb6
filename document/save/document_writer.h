// DocumentWriter: the engine of every save (the save command, Save As, the add-on saves and
// the automatic save). It chooses or resolves the target, checks that it may be written and
// that its volume has room, tells add-on modules before and after (hooks 386, 595, 607, 608
// and 658), writes the layouts through the one document file job (DocumentFileJob::
// writeDocument) into the temporary of a SafeSave, and commits it with its backup. Failures
// are thrown as FileError; the target and the project's open file then stay as they were.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "document/save/save_options.h"
#include "toolbox/api_error.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"

class DocumentRecord;
class ProjectObject;

// Hooks raised to all modules, with their blocks (fields not named are zero).
constexpr int16_t kHookSaveAskTarget = 386;
constexpr int16_t kHookSaveOpenOutput = 554;
constexpr int16_t kHookBeforeSave = 595;
constexpr int16_t kHookBeforeWriteLayouts = 607;
constexpr int16_t kHookAfterSave = 608;
constexpr int16_t kHookSaveDone = 658;

#pragma pack(push, 1)
struct SaveAskTargetBlock {
    uint32_t reserved[2];
    int32_t projectId;
    uint32_t fileSpec;  // object reference of the FileSpec being prepared
    uint8_t askUser;
    uint8_t projectFileMode;
    uint8_t cancel;     // answer
    uint8_t formatLetter;
    uint8_t saveAsCopy;
    uint8_t pad[3];
};
// Raised when the current file is rewritten in its format (no full rewrite, no older letter),
// once the output is made: the
// output is the temporary beside the target that the save writes and then puts in the
// target's place. A handler that answers handled has opened that output itself; the save
// writes it all the same, so a module can never make it write over the current file.
struct SaveOpenOutputBlock {
    uint32_t reserved[2];
    int16_t projectFileRef;
    uint8_t pad[2];
    uint32_t currentSpec;  // object reference of the current file's FileSpec
    uint32_t outputSpec;   // object reference of the output's FileSpec
    uint8_t one;           // always 1
    uint8_t handled;       // answer
    uint8_t pad2[2];
};
struct BeforeSaveBlock {
    uint32_t reserved[2];
    int32_t firstLayoutId;  // -1 when a project is saved
    int32_t projectId;      // -1 without a project
    uint32_t fileSpec;      // object reference of the target FileSpec
    uint16_t formatLetter;
    uint8_t cancel;         // answer
    uint8_t pad;
};
struct BeforeWriteLayoutsBlock {
    uint32_t reserved[2];
    int32_t projectId;
    int16_t outputRef;
    uint16_t formatLetter;
    uint8_t targetIsCurrent;
    uint8_t projectFileMode;
    uint8_t pad[2];
    Handle layoutIds;   // the 32-bit ids of the layouts
    uint32_t fileSpec;  // object reference of the target FileSpec
    uint32_t pad2;
};
struct AfterSaveBlock {
    uint32_t reserved[2];
    int32_t projectId;
    int16_t outputRef;
    uint16_t formatLetter;
    int16_t result;
    uint8_t pad[6];
};
struct SaveDoneBlock {
    uint32_t reserved[2];
    int32_t projectId;
    int16_t outputRef;
    int16_t projectFileRef;
};
#pragma pack(pop)
static_assert(sizeof(SaveAskTargetBlock) == 24);
static_assert(sizeof(SaveOpenOutputBlock) == 24);
static_assert(offsetof(SaveOpenOutputBlock, handled) == 21);
static_assert(sizeof(BeforeSaveBlock) == 24);
static_assert(sizeof(BeforeWriteLayoutsBlock) == 32);
static_assert(offsetof(BeforeWriteLayoutsBlock, layoutIds) == 20);
static_assert(sizeof(AfterSaveBlock) == 24);
static_assert(sizeof(SaveDoneBlock) == 16);

// What the interface answers when a save must ask for its target (the save dialog): 0 with
// the target and the options' choices set, 0x7FFF when cancelled, or an error. Without one
// installed a save that must ask is cancelled, so nothing is written where no one chose.
using SaveTargetAsker = int16_t (*)(SaveOptions& options, FileSpec* target);
SaveTargetAsker setSaveTargetAsker(SaveTargetAsker asker);

// The least free room a save asks of the target's volume, beside 1.5 times the current file.
void setSaveMinimumFreeSpace(uint64_t bytes);

// saveProject's flags: never ask the user.
constexpr uint32_t kSaveNeverAsk = 0x0002;

class DocumentWriter {
public:
    void saveProject(ProjectObject* project, SaveOptions& options, Handle reply, uint32_t flags);
    // Chosen layouts of a project to another file; -47 when the target is the current file.
    void saveLayoutsAs(ProjectObject* project, const std::vector<DocumentRecord*>& layouts, Handle reply,
                       SaveOptions& options);
    // The project in format 'C' or 'D' (-50 otherwise) into a file image in memory, the
    // modules told as for a save (hooks 595, 607 and 608); the image is replaced only whole.
    void saveProjectVersionToHandle(ProjectObject* project, Handle image, uint8_t letter);
    // A layout without project; only 'D' is written.
    void saveStandaloneLayout(DocumentRecord* layout, Handle reply, uint8_t letter);

    // 0, -50 (no target) or -34 (not enough room): 1.5 times the current file (72,704 bytes
    // without one), at least the minimum.
    static int16_t checkFreeSpace(const std::string& currentPath, const std::string& targetPath, uint64_t minimum);
    static bool needsFreshFile(const SaveOptions& options);

    bool writesCopy = false;

private:
    void chooseTarget(SaveOptions& options, Handle reply, bool ask);
    bool resolveSaveReply(Handle reply, FileSpec* target);
    // The project must still be open (a module or the dialog may have asked to close it).
    void releaseTarget(SaveOptions& options);
    void preflight(SaveOptions& options);
    void openOutput(SaveOptions& options);
    // Hook 554 for an output that rewrites the current file.
    void openOutputThroughHook(SaveOptions& options);
    // Into the output file, or into image when one is given.
    void writeLayouts(ProjectObject* project, const std::vector<DocumentRecord*>& layouts, SaveOptions& options,
                      Handle image = nullptr);
    // Hook 595, before any file is touched; a cancel throws 0x7FFF.
    void raiseBeforeSave(ProjectObject* project, const std::vector<DocumentRecord*>& layouts, SaveOptions& options);
    void finishSave(SaveOptions& options);
    void recoverAfterFailure(SaveOptions& options, int16_t code);
    void checkRoom(SaveOptions& options);
};

// Runs a step of a save: 0, or the code of what it threw.
template <class Step>
int16_t saveStepResult(Step step) {
    try {
        step();
        return 0;
    } catch (const ApiError& e) {
        return static_cast<int16_t>(e.code());
    } catch (const std::bad_alloc&) {
        return -108;
    }
}

// The save command: Save (mode 0) and Save As (mode 1) of the current document, with a reply
// or asking; 0, an error code, or 0x7FFF when cancelled.
int16_t saveDocument(Handle reply, int16_t mode, int16_t projectFileMode);
// Save As of the current document to the reply's target as a file of the reply's type (a
// template or not): -50 for a change of kind the file cannot make, nothing written.
int16_t saveDocumentAsFileKind(Handle reply);
// Saves a project as the Save command does (asking for a target when it must); 0 when
// nothing needed writing.
int16_t saveProjectAsCommanded(ProjectObject* project);
// Saves a project to a named path without asking (the add-on saves and the main job): the
// target replaced whole, never truncated first. 0 or the code.
int16_t saveProjectToPath(ProjectObject* project, const std::string& path, uint8_t letter);
// Saves chosen layouts of one project (or one layout without project) to a path as a copy.
int16_t saveLayoutsToPath(const std::vector<DocumentRecord*>& layouts, const std::string& path, uint8_t letter,
                          uint32_t extraFlags = 0);
