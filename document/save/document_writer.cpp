/*
 * Writes projects, standalone layouts or a choice of layouts to a new output file that takes the
 * target's place only when it is complete. The functions at the end build SaveOptions and run a
 * DocumentWriter inside saveStepResult, which turns a thrown error into a result code. A save to a
 * file chooses its target, checks it, asks the modules, checks the disk space, opens the output,
 * writes and commits, with the shared SaveOptions carrying target, output and stage from step to
 * step. After a failure recoverAfterFailure reads that stage to decide what to undo. Modules may
 * ask to close the project during their hooks, so the project is held meanwhile and checked again
 * after the hooks that come before the commit.
 */
#include "document/save/document_writer.h"

#include <cstring>
#include <memory>
#include <new>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_set.h"
#include "document/modified_state.h"
#include "document/open/document_file_job.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/save/project_file_keeper.h"
#include "document/save/safe_save.h"
#include "document/save/save_facts.h"
#include "fileformat/block_document_file.h"
#include "fileformat/file_error.h"
#include "fileformat/format_handler.h"
#include "modules/hook_bus.h"
#include "toolbox/file_facts.h"
#include "toolbox/file_replacement.h"
#include "toolbox/object_refs.h"

namespace {

// Each error thrown through fail carries this same name and line, so only its code tells one
// failure from another.
constexpr const char* kSource = "document_writer.cpp";
constexpr int32_t kWriteLine = 40;
// The size taken for a save that has no current file to measure.
constexpr uint64_t kSizeWithoutCurrentFile = 72704;

// While this is null, a save that has to ask the user ends as cancelled.
SaveTargetAsker gAsker = nullptr;
// A lower limit for the space checkRoom demands; at 0 the file's size alone decides.
uint64_t gMinimumFreeSpace = 0;

[[noreturn]] void fail(int32_t code) { throw FileError(code, kSource, kWriteLine); }
void check(int32_t code) {
    if (code) fail(code);
}

// Empty when the file layer has no path for the place. Callers rely on that: checkFreeSpace
// refuses an empty target, and fileOfAnotherProject finds no conflict for one.
std::string pathOf(const FileSpec& filePlace) {
    char path[kFilePathMax];
    return FileSpecToPath(filePlace, path) == noErr ? std::string(path) : std::string();
}

// "/a/Report.final.jvk" gives "Report.final"; a name whose only dot is its first character stays
// whole.
std::string nameWithoutSuffix(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// The full path the file layer makes of a host path; empty when it makes none.
std::string fullPathOf(const std::string& path) {
    FileSpec filePlace;
    // Going to a FileSpec and back puts the path in the same form as pathOf gives for a target, so
    // the two can be compared as text.
    return !path.empty() && FileSpecFromPath(path.c_str(), &filePlace) == noErr ? pathOf(filePlace) : std::string();
}

// Whether another open project, or a layout open without project, reads from the file or
// saves to it. Replacing it would leave that project's file holding other layouts than its
// own, and its next save would replace them in turn; the file is busy, as the current file
// is for a copy.
bool fileOfAnotherProject(const FileSpec& target, const ProjectObject* own, const DocumentRecord* ownLayout) {
    const std::string wanted = pathOf(target);
    // This must come before the comparisons: fullPathOf also gives an empty string for a path it
    // cannot resolve, and two empty strings would count as the same file.
    if (wanted.empty()) return false;
    auto holds = [&](const std::string& path, const DocumentModel* model) {
        // The path a project saves to and the file its model reads from are kept separately, so
        // either one matching makes the target busy.
        return fullPathOf(path) == wanted || (model && model->documentFile && fullPathOf(model->documentFile->fileSpec()) == wanted);
    };
    if (projectRegistry)
        for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->projectAfter(p))
            if (p != own && holds(projectFilePath(*p), &p->model)) return true;
    DocumentTable& table = documentTable();
    DocumentIterator it{};
    for (table.firstDocumentIndex(&it); it.index >= 0; table.nextDocumentIndex(&it)) {
        const DocumentRecord* layout = table.documentAtIndex(it.index);
        // Layouts that belong to a project are passed over, as their project was compared in the
        // loop above.
        if (layout && !layout->project && layout != ownLayout && holds(layout->saveFacts.filePath, layout->model))
            return true;
    }
    return false;
}

// The hook blocks use -1 for a layout without project.
int32_t projectIdOf(const ProjectObject* project) { return project ? project->projectId : -1; }

// Modules and the save dialog, called during a save, may ask to close its project; the
// close waits for the save's hold, and the save stops at the next check with 0x7FFF.
void checkStillOpen(const ProjectObject* project) {
    // Without a registry or a hold on the project this passes, so the project must be held before
    // any module is called for the check to have effect.
    if (project && projectRegistry && projectRegistry->holds(project) && !projectRegistry->stillOpen(project))
        fail(kSaveCancelledCode);
}

// The project wins when both owners are set, so a save of a project updates the facts of all its
// layouts.
std::vector<DocumentRecord*> layoutsOf(const SaveOptions& options) {
    if (options.ownerProject) return options.ownerProject->layoutRecords();
    if (options.ownerLayout) return {options.ownerLayout};
    return {};
}

// The keeper's timer is stopped for the whole of a save and runs again after it.
struct KeeperPause {
    explicit KeeperPause(ProjectObject* project)
        : keeper(project ? project->saveFacts.keeper.get() : nullptr) {
        if (keeper) keeper->stopTimer();
    }
    ~KeeperPause() {
        if (keeper) keeper->startTimer();
    }
    ProjectFileKeeper* keeper;
};

// The layouts a copy of some of a project's layouts takes, after modules have had their say
// (hooks 761 and 850, with the target letter); none left is -50.
std::vector<DocumentRecord*> confirmedLayouts(ProjectObject* project, std::vector<DocumentRecord*> layouts,
                                              uint8_t letter) {
    if (project && !layouts.empty()) confirmLayoutSet(layouts, letter);
    checkStillOpen(project);
    if (layouts.empty()) fail(paramErr);
    return layouts;
}

}  // namespace

// Returns the asker that was set before, so that a caller can put it back.
SaveTargetAsker setSaveTargetAsker(SaveTargetAsker asker) {
    SaveTargetAsker previous = gAsker;
    gAsker = asker;
    return previous;
}

void setSaveMinimumFreeSpace(uint64_t bytes) { gMinimumFreeSpace = bytes; }

int16_t DocumentWriter::checkFreeSpace(const std::string& currentPath, const std::string& targetPath,
                                       uint64_t minimum) {
    if (targetPath.empty()) return paramErr;
    uint64_t size = kSizeWithoutCurrentFile;
    int64_t current = 0;
    if (!currentPath.empty() && FilePathSize(currentPath.c_str(), &current) == noErr) size = static_cast<uint64_t>(current);
    // One and a half times the current file: 10 MB needs 15 MB free, and a first save needs 72,704
    // + 36,352 = 109,056 bytes. A higher minimum replaces the result.
    uint64_t required = size + size / 2;
    if (required < minimum) required = minimum;
    uint64_t free = 0;
    // Free space that cannot be read is treated like a full disk.
    if (FolderFreeSpace(targetPath.c_str(), &free) != noErr || free < required) return dskFulErr;
    return noErr;
}

// Any one of these is enough: a flag, a version below 'D' on either the source's or the target's
// side, or no open project file.
bool DocumentWriter::needsFreshFile(const SaveOptions& options) {
    return (options.saveFlags & (kSaveFullRewrite | kSaveFreshFile)) || options.lowestVersion < 'D' ||
           options.formatLetter < 'D' || options.projectFileRef == 0;
}

bool DocumentWriter::resolveSaveReply(Handle reply, FileSpec* target) {
    SaveReplyRecord record{};
    std::string name;
    // false means only that the reply names no target and the caller must look elsewhere; a name
    // that cannot be made into a place throws instead.
    if (!readSaveReply(reply, &record, &name)) return false;
    // A named file that does not exist yet is the new file's location; it is not made here,
    // and an existing one is not deleted: only the final rename replaces a target.
    check(FileSpecMake(record.volume, record.folder, name.c_str(), target));
    return true;
}

// The target comes from the user when ask is set, otherwise from the reply, otherwise from the
// current file. The modules are called first in all three cases and can cancel the save before any
// dialog appears.
void DocumentWriter::chooseTarget(SaveOptions& options, Handle reply, bool ask) {
    FileSpec target;
    SaveAskTargetBlock block{};
    block.projectId = projectIdOf(options.ownerProject);
    block.askUser = ask;
    block.projectFileMode = (options.saveMode & kSaveProjectFileMode) != 0;
    block.formatLetter = options.formatLetter;
    block.saveAsCopy = options.saveAsCopy;
    {
        // The reference is lent only for the hook call; the inner scope ends the loan before
        // target is used again. What a handler puts into target reaches the asker, but without a
        // dialog the reply or the current file decides.
        LentObjectRef filePlace(&target);
        block.fileSpec = filePlace.ref();
        callHookHandlers(kHookAllModules, kHookSaveAskTarget, &block, 0, nullptr);
    }
    checkStillOpen(options.ownerProject);
    if (block.cancel) fail(kSaveCancelledCode);
    if (ask) {
        if (!gAsker) fail(kSaveCancelledCode);
        const int16_t answer = gAsker(options, &target);
        checkStillOpen(options.ownerProject);
        check(answer);
        options.takeTarget(target);
        // Picking the current file again does not count as choosing a target; finishSave permits
        // that replacement because the target is the current file.
        if (!options.targetIsCurrentFile()) options.targetChosen = true;
        return;
    }
    if (resolveSaveReply(reply, &target)) {
        options.takeTarget(target);
        // A target named by the caller may be replaced.
        options.targetChosen = true;
        return;
    }
    // A document that was never saved, with neither a dialog nor a reply, has nowhere to go.
    if (!options.hasCurrentSpec) fail(paramErr);
    options.takeTarget(options.currentSpec);
}

void DocumentWriter::preflight(SaveOptions& options) {
    // Specs that are shared do not count as saving in place, so such a save also goes through the
    // search for other users of the file.
    const bool inPlace = options.targetIsCurrentFile() && !options.specsShared;
    if ((options.saveFlags & kSaveKeepFile) && inPlace) fail(kSaveRefusedCode);
    // The owner itself is left out of the search, as its own files must not make the target busy.
    if (!inPlace && fileOfAnotherProject(options.targetSpec, options.ownerProject, options.ownerLayout)) fail(fBsyErr);
    if (!options.targetWritable) fail(permErr);
    releaseTarget(options);
    if (options.saveFlags & kSaveCancel) fail(kSaveCancelledCode);
}

// No file is touched here: this only stops the save when the project has been asked to close.
void DocumentWriter::releaseTarget(SaveOptions& options) { checkStillOpen(options.ownerProject); }

void DocumentWriter::checkRoom(SaveOptions& options) {
    // The size is measured on the current file, not on the target, because the new file is
    // expected to be about as large as what it was made from. An empty path selects the fixed size
    // in checkFreeSpace.
    const std::string current = options.hasCurrentSpec ? pathOf(options.currentSpec) : std::string();
    check(checkFreeSpace(current, pathOf(options.targetSpec), gMinimumFreeSpace));
}

void DocumentWriter::openOutput(SaveOptions& options) {
    // Only an ordinary save may make a backup; a save-as, a save in project file mode or a copy
    // does not.
    const bool backupsAllowed = !(options.saveMode & (kSaveProjectFileMode | kSaveAsMode)) && !options.saveAsCopy;
    options.safeSave = std::make_unique<SafeSave>(options.hasCurrentSpec ? pathOf(options.currentSpec) : std::string(),
                                                  pathOf(options.targetSpec), options.projectFileRef,
                                                  options.backupNumber, backupsAllowed, options.targetIsCurrentFile());
    options.safeSave->copyMode = options.saveAsCopy;
    int16_t ref = 0;
    check(options.safeSave->openOutput(&ref));
    options.outputRef = ref;
    options.saveStage = kSaveStageOutputOpen;
    // The projects here read their file whole and keep no file open, so a rewrite of the
    // current file is known by its target rather than by an open file.
    const bool rewrite = !(options.saveFlags & (kSaveFullRewrite | kSaveFreshFile)) && options.lowestVersion >= 'D' &&
                         options.formatLetter >= 'D' && options.targetIsCurrentFile() && !options.specsShared;
    // Modules hear of the output only when a file of version 'D' or later is rewritten in its own
    // place; saves elsewhere or with the fresh-file flags go without this hook.
    if (rewrite) openOutputThroughHook(options);
}

void DocumentWriter::openOutputThroughHook(SaveOptions& options) {
    FileSpec output;
    // Modules are shown the temporary file as the output, since the target still holds the
    // previous contents at this point.
    check(FileSpecFromPath(options.safeSave->tempPath().c_str(), &output));
    SaveOpenOutputBlock block{};
    block.projectFileRef = options.projectFileRef;
    block.one = 1;
    LentObjectRef current(&options.currentSpec);
    LentObjectRef place(&output);
    block.currentSpec = current.ref();
    block.outputSpec = place.ref();
    callHookHandlers(kHookAllModules, kHookSaveOpenOutput, &block, 0, nullptr);
    checkStillOpen(options.ownerProject);
}

// With an image the document is written into that handle; without one it goes to
// options.outputRef, which openOutput must have set before. Both ways run the same hooks and the
// same job.
void DocumentWriter::writeLayouts(ProjectObject* project, const std::vector<DocumentRecord*>& layouts,
                                  SaveOptions& options, Handle image) {
    if (!project && layouts.empty()) fail(kSaveCancelledCode);
    if (layouts.empty()) fail(paramErr);
    const uint8_t letter = options.formatLetter;
    Handle ids = HandleNew(static_cast<int32_t>(layouts.size() * sizeof(int32_t)));
    if (!ids) fail(memFullErr);
    // The ids are packed as 32-bit values in layout order: three layouts take 12 bytes, with the
    // ids at offsets 0, 4 and 8.
    for (size_t i = 0; i < layouts.size(); ++i) {
        const int32_t id = layouts[i]->documentId;
        std::memcpy(*ids + i * sizeof id, &id, sizeof id);
    }
    BeforeWriteLayoutsBlock write{};
    write.projectId = projectIdOf(project);
    write.outputRef = options.outputRef;
    write.formatLetter = letter;
    write.targetIsCurrent = options.targetIsCurrentFile();
    write.projectFileMode = (options.saveMode & kSaveProjectFileMode) != 0;
    write.layoutIds = ids;
    {
        LentObjectRef filePlace(&options.targetSpec);
        write.fileSpec = filePlace.ref();
        callHookHandlers(kHookAllModules, kHookBeforeWriteLayouts, &write, 0, nullptr);
    }
    // Freed before the check, because the check may throw and nothing else would free the handle
    // then.
    HandleDispose(ids);
    checkStillOpen(project);

    int16_t result = noErr;
    // An unsupported letter is not thrown at once: the after-save hook still gets the result, and
    // the check at the end of the method raises it. An error thrown while writing, by contrast,
    // leaves directly and skips that hook.
    if (letter != 'C' && letter != 'D') {
        result = kSaveCancelledCode;
    } else {
        std::unique_ptr<FormatHandler> handler = newFormatHandler(static_cast<char>(letter));
        std::unique_ptr<BlockDocumentFile> file =
            image ? std::make_unique<BlockDocumentFile>(nullptr, image, false, std::move(handler), kDocumentDirectoryBlock,
                                                        kLittleEndianOrder)
                  : std::make_unique<BlockDocumentFile>(nullptr, options.outputRef, false, std::move(handler),
                                                        kDocumentDirectoryBlock, kLittleEndianOrder);
        // The first layout leads the job and the whole list says what is written; the list is
        // known not to be empty by now. Job and file end with this scope, before the after-save
        // hook runs.
        DocumentFileJob job(*file, project, layouts.front(), layouts, &options);
        job.writeDocument();
    }
    if (project) {
        AfterSaveBlock after{};
        after.projectId = project->projectId;
        after.outputRef = options.outputRef;
        after.formatLetter = letter;
        after.result = result;
        callHookHandlers(kHookAllModules, kHookAfterSave, &after, 0, nullptr);
        checkStillOpen(project);
    }
    check(result);
}

void DocumentWriter::raiseBeforeSave(ProjectObject* project, const std::vector<DocumentRecord*>& layouts,
                                     SaveOptions& options) {
    BeforeSaveBlock before{};
    // Modules identify the document by one of two ids: a project save gives the project's id and
    // -1 here, a standalone layout gives its own id and -1 for the project.
    before.firstLayoutId = project || layouts.empty() ? -1 : layouts.front()->documentId;
    before.projectId = projectIdOf(project);
    before.formatLetter = options.formatLetter;
    {
        LentObjectRef filePlace(&options.targetSpec);
        before.fileSpec = filePlace.ref();
        callHookHandlers(kHookAllModules, kHookBeforeSave, &before, 0, nullptr);
    }
    checkStillOpen(project);
    if (before.cancel) fail(kSaveCancelledCode);
}

void DocumentWriter::finishSave(SaveOptions& options) {
    options.saveStage = kSaveStageCommitting;
    SafeSave& safe = *options.safeSave;
    // The argument says whether an existing file may be replaced, which holds for a target that
    // was chosen and for the document's own file. Until this succeeds none of the project's or
    // layouts' facts below are changed.
    check(safe.commitWithBackup(options.targetChosen || options.targetIsCurrentFile()));
    // The output is finished with, so the block that saveProject sends with kHookSaveDone carries
    // 0 for it.
    options.outputRef = 0;
    // The number moves on only when the backup was really made; a failed one leaves the old number
    // for the next save.
    if (safe.makesBackup() && safe.backupResult() == noErr) options.backupNumber = safe.lastBackupNumber();
    const std::string target = pathOf(options.targetSpec);
    // A copy changes nothing about where its source lives: path, version letter, backup number and
    // modified state all stay, and only the name is put back.
    if (options.saveAsCopy) {
        options.restoreLayoutName();
    } else {
        const bool keep = (options.saveFlags & kSaveKeepFile) && options.targetIsCurrentFile();
        if (ProjectObject* project = options.ownerProject) {
            // The project is renamed after its file only when it moved to another one; saving in
            // place keeps a name that differs from the file's.
            if (!options.specsShared && !options.targetIsCurrentFile())
                project->setProjectName(String(nameWithoutSuffix(target)));
            project->saveFacts.filePath = target;
            project->saveFacts.converted = false;
            project->saveFacts.isTemplate = (options.saveFlags & kSaveTemplate) != 0;
            attachFileKeeper(project);
        }
        for (DocumentRecord* layout : layoutsOf(options)) {
            LayoutSaveFacts& f = layout->saveFacts;
            // The layouts take on the version just written, and the requests for a rewrite or a
            // fresh file are cleared below because this save has met them.
            layout->versionLetter = options.formatLetter;
            f.keepFile = keep;
            f.backupNumber = options.backupNumber;
            f.fullRewrite = f.freshFile = f.converted = false;
            f.templateKind = (options.saveFlags & kSaveTemplate) != 0;
            f.preview = (options.saveFlags & kSavePreview) != 0;
            setDocumentModifiedState(*layout, kStateClean);
        }
        // A standalone layout keeps the path itself, while layouts of a project find it in the
        // project's facts set above.
        if (options.ownerLayout && !options.ownerProject) options.ownerLayout->saveFacts.filePath = target;
        if (options.ownerProject) options.ownerProject->setProjectModifiedState(kStateClean);
    }
    // The stage is set before the backup's result is raised: the document is already written, and
    // recoverAfterFailure must not undo it. The caller still gets kBackupFailedCode.
    options.saveStage = kSaveStageFinished;
    if (safe.makesBackup() && safe.backupResult() != noErr) fail(kBackupFailedCode);
}

// Runs before the error is passed on. safeSave is null when the failure came before openOutput,
// and then there is no temporary to discard.
void DocumentWriter::recoverAfterFailure(SaveOptions& options, int16_t code) {
    if (options.saveStage == kSaveStageFinished) return;  // written; only its backup failed
    // A layout without project is as it was before the save (its version letter was set
    // to the target's before writing).
    if (!options.ownerProject) options.restoreLayoutSnapshot();
    if (code != kSaveCancelledCode) options.restoreLayoutName();
    // The temporary goes; the target, the automatic-save file and the project's open file
    // are left as they were, so the next save starts from the same place.
    if (options.safeSave) options.safeSave->discard();
    options.outputRef = 0;
}

void DocumentWriter::saveProject(ProjectObject* project, SaveOptions& options, Handle reply, uint32_t flags) {
    if (!project) fail(paramErr);
    // The hold is taken before the first hook and lasts until the method ends, so a close asked
    // for by a module cannot take the project away while its layouts are being written.
    ProjectSaveHold hold(project);
    KeeperPause pause(project);
    const bool ask = !(flags & kSaveNeverAsk) && options.needsSaveDialog();
    // Errors of all steps end up in code, so the recovery below runs first and the same code is
    // then thrown again for the entry function.
    const int16_t code = saveStepResult([&] {
        chooseTarget(options, reply, ask);
        if (options.formatLetter < 'C') fail(paramErr);
        std::vector<DocumentRecord*> layouts = project->layoutRecords();
        const uint8_t changed = project->modifiedState;
        // Choosing all layouts is an ordinary save, after which the project belongs to the target;
        // two out of three make a copy.
        const bool someLayouts = !options.chosenLayouts.empty() && options.chosenLayouts.size() < layouts.size();
        // The current file is refused for such a copy, because replacing it would drop the layouts
        // that were not chosen.
        if (someLayouts) {
            // Some of the layouts go to another file as a copy; the project keeps its own.
            if (options.targetIsCurrentFile()) fail(fBsyErr);
            writesCopy = true;
            options.saveAsCopy = true;
            layouts = confirmedLayouts(project, options.chosenLayouts, options.formatLetter);
        }
        // Everything that can refuse the save comes before openOutput, so a refusal leaves no
        // temporary file behind.
        preflight(options);
        raiseBeforeSave(project, layouts, options);
        checkRoom(options);
        openOutput(options);
        writeLayouts(project, layouts, options);
        finishSave(options);
        // The project's own file was not written, so the changed state noted before the save is
        // put back and closing still asks.
        if (someLayouts) project->setProjectModifiedState(changed);
        SaveDoneBlock done{};
        done.projectId = project->projectId;
        done.outputRef = options.outputRef;
        done.projectFileRef = options.projectFileRef;
        callHookHandlers(kHookAllModules, kHookSaveDone, &done, 0, nullptr);
        // A committed save of the project makes its automatic-save file needless.
        if (ProjectFileKeeper* keeper = project->saveFacts.keeper.get())
            if (!keeper->autoSaving() && !options.saveAsCopy) keeper->closeAutoSaveFile();
        // A reference, so that clearing it below changes the project's facts. The file the project
        // was recovered from is kept while only copies are made, since the project itself is not
        // saved by them.
        std::string& recovered = project->saveFacts.recoveredFrom;
        if (!options.saveAsCopy && !recovered.empty()) {
            // Only a plain file is deleted; whatever else has come to stand at that path stays,
            // and the path is forgotten in both cases.
            if (FilePathIsPlainFile(recovered.c_str())) FileUnlinkPath(recovered.c_str());
            recovered.clear();
        }
    });
    if (code) {
        recoverAfterFailure(options, code);
        fail(code);
    }
}

void DocumentWriter::saveLayoutsAs(ProjectObject* project, const std::vector<DocumentRecord*>& layouts,
                                   Handle reply, SaveOptions& options) {
    // project may be null here, when the layouts are open without one.
    ProjectSaveHold hold(project);
    writesCopy = true;
    options.saveAsCopy = true;
    const int16_t code = saveStepResult([&] {
        // The user is never asked. The current file is refused on the next line, as a copy must
        // not replace its source.
        chooseTarget(options, reply, false);
        if (options.targetIsCurrentFile()) fail(fBsyErr);
        preflight(options);
        const std::vector<DocumentRecord*> chosen = confirmedLayouts(project, layouts, options.formatLetter);
        // Noted before the modules and the writing can alter it, and put back after the commit;
        // without a project the value is not used.
        const uint8_t changed = project ? project->modifiedState : 0;
        raiseBeforeSave(project, chosen, options);
        checkRoom(options);
        openOutput(options);
        writeLayouts(project, chosen, options);
        finishSave(options);
        if (project) project->setProjectModifiedState(changed);
    });
    if (code) {
        recoverAfterFailure(options, code);
        fail(code);
    }
}

void DocumentWriter::saveStandaloneLayout(DocumentRecord* layout, Handle reply, uint8_t letter) {
    // A layout without project is written only in versions after 'C'.
    if (!layout || letter <= 'C') fail(paramErr);
    SaveOptions options(layout, reply, 0);
    // The options may come without a current file although the layout has a path; filling it in
    // lets the save recognise its own file as the target and measure its size.
    if (!layout->saveFacts.filePath.empty() && !options.hasCurrentSpec &&
        FileSpecFromPath(layout->saveFacts.filePath.c_str(), &options.currentSpec) == noErr)
        options.hasCurrentSpec = true;
    const int16_t code = saveStepResult([&] {
        chooseTarget(options, reply, !reply && options.needsSaveDialog());
        preflight(options);
        // Set before writing so that the layout and the options agree on the version; if a later
        // step fails, recoverAfterFailure puts the layout's letter back from the snapshot.
        layout->versionLetter = letter;
        options.setFormatLetter(letter);
        raiseBeforeSave(nullptr, {layout}, options);
        checkRoom(options);
        openOutput(options);
        writeLayouts(nullptr, {layout}, options);
        finishSave(options);
    });
    if (code) {
        recoverAfterFailure(options, code);
        fail(code);
    }
}

// Writes no file, so there is no free-space check, output or commit; the modules are still asked
// and can cancel it. Letters other than 'C' and 'D' are refused before anything is allocated.
void DocumentWriter::saveProjectVersionToHandle(ProjectObject* project, Handle image, uint8_t letter) {
    if (letter != 'C' && letter != 'D') fail(paramErr);
    if (!project || !image) fail(paramErr);
    ProjectSaveHold hold(project);
    SaveOptions options(project, nullptr, 0, false);
    options.setFormatLetter(letter);
    preflight(options);
    const std::vector<DocumentRecord*> layouts = project->layoutRecords();
    raiseBeforeSave(project, layouts, options);
    if (layouts.empty()) fail(paramErr);
    // The image is written whole or left as it was.
    Handle written = HandleNew(0);
    if (!written) fail(memFullErr);
    // The error is caught here so that the temporary handle can be disposed of; check passes it on
    // afterwards.
    const int16_t code = saveStepResult([&] { writeLayouts(project, layouts, options, written); });
    if (code == noErr) {
        const int32_t size = HandleSize(written);
        // image is resized only after the whole document has been written, so a failure in writing
        // never reaches its contents.
        if (HandleSetSizeChecked(image, size) != noErr) {
            HandleDispose(written);
            fail(memFullErr);
        }
        std::memcpy(*image, *written, static_cast<size_t>(size));
    }
    HandleDispose(written);
    check(code);
    // A copy in memory is no save of the project's file: its changed state stays, so that
    // closing it still asks.
}

namespace {

// The save command's work; with `kindOfReply` the reply's file type is the kind to write,
// its change from the current kind checked and taken first.
int16_t saveCurrentDocument(Handle reply, int16_t mode, int16_t projectFileMode, bool kindOfReply) {
    DocumentRecord* layout = currentDocument();
    // No open document is not an error: there is nothing to save.
    if (!layout) return noErr;
    DocumentWriter writer;
    // A standalone layout takes only the reply from the caller; both modes are ignored and the
    // version is 'D'.
    if (!layout->project) return saveStepResult([&] { writer.saveStandaloneLayout(layout, reply, 'D'); });
    ProjectObject* project = layout->project;
    const uint8_t modeByte = static_cast<uint8_t>((projectFileMode ? kSaveProjectFileMode : 0) | (mode & 0xFF));
    ProjectSaveHold hold(project);
    SaveOptions options(project, reply, modeByte, false);
    KeeperPause pause(project);
    // A plain save of an unchanged project succeeds without touching the file, while any other
    // mode goes on even without changes.
    if (!options.needsWrite() && mode == 0) return noErr;
    // A reply already answers the dialog. Without one, saveProject is only allowed to ask and
    // tests needsSaveDialog again itself.
    const bool ask = !reply && (mode != 0 || options.needsSaveDialog());
    return saveStepResult([&] {
        // Done inside saveStepResult so that a refused change of kind returns as a code, before
        // saveProject has called any module.
        if (kindOfReply) options.checkFileTypeChange(reply);
        writer.saveProject(project, options, reply, ask ? 0 : kSaveNeverAsk);
    });
}

}  // namespace

int16_t saveDocument(Handle reply, int16_t mode, int16_t projectFileMode) {
    return saveCurrentDocument(reply, mode, projectFileMode, false);
}

int16_t saveDocumentAsFileKind(Handle reply) {
    // The reply is required because the kind to write is read from it.
    if (!reply) return paramErr;
    return saveCurrentDocument(reply, kSaveAsMode, 0, true);
}

int16_t saveProjectAsCommanded(ProjectObject* project) {
    if (!project) return paramErr;
    ProjectSaveHold hold(project);
    SaveOptions options(project, nullptr, 0, false);
    KeeperPause pause(project);
    // As with the save command, an unchanged project counts as saved.
    if (!options.needsWrite()) return noErr;
    return saveStepResult([&] { DocumentWriter().saveProject(project, options, nullptr, 0); });
}

namespace {

// A reply naming a host path.
Handle replyOfPath(const std::string& path) {
    FileSpec filePlace;
    if (FileSpecFromPath(path.c_str(), &filePlace) != noErr) return nullptr;
    return makeSaveReply(0, filePlace.volume, filePlace.folder, filePlace.name);
}

}  // namespace

int16_t saveProjectToPath(ProjectObject* project, const std::string& path, uint8_t letter) {
    if (!project || path.empty()) return paramErr;
    Handle reply = replyOfPath(path);
    if (!reply) return paramErr;
    // The reply makes the path a chosen target, so a file already there may be replaced, provided
    // no other open project uses it.
    SaveOptions options(project, reply, 0, false);
    options.setFormatLetter(letter);
    DocumentWriter writer;
    const int16_t code = saveStepResult([&] { writer.saveProject(project, options, reply, kSaveNeverAsk); });
    // Reached after a failed save too, since the errors were turned into code above.
    HandleDispose(reply);
    return code;
}

int16_t saveLayoutsToPath(const std::vector<DocumentRecord*>& layouts, const std::string& path, uint8_t letter,
                          uint32_t extraFlags) {
    if (layouts.empty() || !layouts.front() || path.empty()) return paramErr;
    // The first layout decides the owner and the rest must share it: all from one project, or all
    // without one. A mixed list is refused before anything is created.
    ProjectObject* project = layouts.front()->project;
    for (DocumentRecord* layout : layouts)
        if (!layout || layout->project != project) return paramErr;
    Handle reply = replyOfPath(path);
    if (!reply) return paramErr;
    const int16_t code = saveStepResult([&] {
        // The options are built inside the step so that an error thrown while building them also
        // becomes a code and the reply is still disposed of.
        std::unique_ptr<SaveOptions> options = project ? std::make_unique<SaveOptions>(project, reply, 0, false)
                                                       : std::make_unique<SaveOptions>(layouts.front(), reply, 0);
        options->setFormatLetter(letter);
        // The caller's flags are added to those the options already hold and clear none of them.
        options->saveFlags |= extraFlags;
        DocumentWriter writer;
        writer.saveLayoutsAs(project, layouts, reply, *options);
    });
    HandleDispose(reply);
    return code;
}
