// Saves through the document writer into real files: a fault at every file call of a save
// (Save in place, Save As over an existing file, a layout without project, an automatic
// save, a save with backups) leaves the original, the target and the automatic-save file as
// they were, no temporary stays, the code comes back and the next save succeeds; a process
// ended at each call leaves the old or the new file whole. Also the checks that stop a save
// before any file is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/document_save.h"
#include "document/document_table.h"
#include "document/layout_set.h"
#include "document/modified_state.h"
#include "document/project_registry.h"
#include "fileformat/file_error.h"
#include "document/document_file_io.h"
#include "document/open/document_file_job.h"
#include "fileformat/block_document_file.h"
#include "fileformat/format_handler.h"
#include "document/open/open_document.h"
#include "document/open/open_document_path.h"
#include "document/open/document_file_tables.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "document/save/backup_copies.h"
#include "document/save/document_writer.h"
#include "document/save/project_file_keeper.h"
#include "document/save/safe_save.h"
#include "document/save/save_entries.h"
#include "modules/module_callback_table.h"
#include "document/tests/filled_layout.h"
#include "document/tests/project_test_support.h"
#include "fileformat/tests/program_resources.h"
#include "items/document_switch.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "toolbox/file_facts.h"
#include "toolbox/file_faults.h"
#include "toolbox/alerts.h"
#include "toolbox/file_replacement.h"
#include "toolbox/tests/child_process.h"
#include "toolbox/tests/temp_file.h"
#include "toolbox/tests/special_files.h"
#include "toolbox/result_text.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

Bytes bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file of a folder with its bytes.
std::map<std::string, Bytes> folderContents(const std::string& folder) {
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::directory_iterator(folder)) out[e.path().filename().string()] = bytesOf(e.path().string());
    return out;
}

// Hooks seen, and the answers given.
std::vector<int16_t> hooksSeen;
int16_t cancelHook = 0;
int32_t noteHook(int16_t hook, void* block) {
    hooksSeen.push_back(hook);
    if (hook != cancelHook) return 0;
    if (hook == kHookSaveAskTarget) static_cast<SaveAskTargetBlock*>(block)->cancel = 1;
    if (hook == kHookBeforeSave) static_cast<BeforeSaveBlock*>(block)->cancel = 1;
    return 0;
}
template <int16_t Hook>
int32_t noteOne(void* block) {
    return noteHook(Hook, block);
}

// The save dialog as a test answers it: the file it names, or cancel.
std::string askedPath;
int asked = 0;
int16_t answerAsk(SaveOptions&, FileSpec* target) {
    ++asked;
    if (askedPath.empty()) return kSaveCancelledCode;
    return FileSpecFromPath(askedPath.c_str(), target);
}

class SaveTest : public ProjectTest {
public:
    void SetUp() override {
        ProjectTest::SetUp();
        folder_ = tempPath("saves");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        preferences_ = HandleNew(kAppPreferencesSize);
        std::memset(*preferences_, 0, kAppPreferencesSize);
        previousPreferences_ = appPreferences();
        setAppPreferences(preferences_);
        hooksSeen.clear();
        cancelHook = 0;
        asked = 0;
        askedPath.clear();
        setSaveTargetAsker(answerAsk);
        FileSkipDiskSyncs(true);
        for (auto [hook, handler] : {std::pair{kHookSaveAskTarget, &noteOne<kHookSaveAskTarget>},
                                     {kHookBeforeSave, &noteOne<kHookBeforeSave>},
                                     {kHookBeforeWriteLayouts, &noteOne<kHookBeforeWriteLayouts>},
                                     {kHookAfterSave, &noteOne<kHookAfterSave>},
                                     {kHookSaveDone, &noteOne<kHookSaveDone>}}) {
            uint16_t handle = 0;
            ASSERT_EQ(registerHookHandler(hook, handler, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
        }
    }
    void TearDown() override {
        FileClearFaults();
        FileSkipDiskSyncs(false);
        FileFakeFreeSpace(-1);
        setSaveTargetAsker(nullptr);
        setBackupFolder("");
        ProjectTest::TearDown();
        setAppPreferences(previousPreferences_);
        HandleDispose(preferences_);
        fs::remove_all(folder_);
    }

    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    ProjectObject* makeProject(const char* name = "Brochure") {
        ProjectObject* project = newProject(name);
        DocumentRecord& first = record(addLayout(project, "Cover"));
        fillLayout(first);
        first.name.assign("Cover");
        DocumentRecord& second = record(addLayout(project, "Inside"));
        giveSpreads(second, {}, {2});
        make(*spreadRecordAt(second, 1), kItemPlain, 21, 5);
        return project;
    }
    void change(ProjectObject* project) {
        for (DocumentRecord* layout : project->layoutRecords()) setDocumentModifiedState(*layout, 1);
        project->setProjectModifiedState(1);
    }
    // The layouts' names of the project a file opens as; empty when it does not open.
    std::vector<std::string> layoutsIn(const std::string& file) {
        ProjectObject* p = nullptr;
        std::vector<std::string> names;
        if (openFile(file, &p) != 0 || !p) return names;
        for (DocumentRecord* layout : p->layoutRecords()) names.push_back(layout->name.str());
        projectRegistry->closeProject(p);
        return names;
    }
    void setPreference(int32_t offset, uint8_t value) { (*preferences_)[offset] = value; }
    // Opens a file as the user does: 0 and the project, or the code.
    int16_t openFile(const std::string& file, ProjectObject** projectOut) {
        *projectOut = nullptr;
        FileSpec filePlace;
        if (OSErr err = FileSpecFromPath(file.c_str(), &filePlace)) return err;
        int32_t projectId = -1;
        const int16_t code = openDocument(&filePlace, 0, 0, 0, &projectId, nullptr, 0);
        if (code == 0) *projectOut = projectRegistry->projectById(projectId);
        return code;
    }

    std::string folder_;
    Handle preferences_ = nullptr, previousPreferences_ = nullptr;
    ScopedProgramResources resources_;
};

TEST_F(SaveTest, SaveAsThenSaveInPlaceReadsBack) {
    ProjectObject* project = makeProject();
    const std::string file = path("Brochure.jvk");
    ASSERT_EQ(saveProjectToPath(project, file, 'D'), noErr);
    EXPECT_EQ(layoutsIn(file), (std::vector<std::string>{"Cover", "Inside"}));
    EXPECT_EQ(folderContents(folder_).size(), 1u) << "no temporary left";
    EXPECT_EQ(project->modifiedState, 0);
    EXPECT_EQ(projectFilePath(*project), file);
    EXPECT_EQ((std::vector<int16_t>{kHookSaveAskTarget, kHookBeforeSave, kHookBeforeWriteLayouts, kHookAfterSave,
                                    kHookSaveDone}),
              hooksSeen);

    // Save in place: no question, the same file replaced.
    project->firstLayoutOfProject()->name.assign("Front");
    change(project);
    ASSERT_EQ(saveProjectAsCommanded(project), noErr);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(layoutsIn(file), (std::vector<std::string>{"Front", "Inside"}));
    EXPECT_EQ(folderContents(folder_).size(), 1u);
}

// A project open from a file is found by every name of that file (a link to it, a path
// through "..", a hard link), so that the file dropped again comes forward rather than
// opening twice; a copy, a missing file or a pipe is no open project's.
TEST_F(SaveTest, TheOpenProjectOfAFileIsFoundByEveryNameOfIt) {
    ProjectObject* project = makeProject();
    const std::string file = path("Brochure.jvk");
    ASSERT_EQ(saveProjectToPath(project, file, 'D'), noErr);
    fs::create_directory(path("sub"));
    fs::create_symlink(file, path("link.jvk"));
    fs::create_hard_link(file, path("hard.jvk"));
    fs::copy_file(file, path("copy.jvk"));
    ASSERT_TRUE(makeFifo(path("pipe.jvk")));
    for (const std::string& name : {file, path("link.jvk"), path("sub/../Brochure.jvk"), path("hard.jvk")})
        EXPECT_EQ(openProjectOfPath(name), project) << name;
    for (const std::string& name : {path("copy.jvk"), path("gone.jvk"), path("pipe.jvk"), std::string()})
        EXPECT_EQ(openProjectOfPath(name), nullptr) << name;

    // The copy opens as a project of its own, then found by its name.
    FileSpec location;
    int32_t projectId = -1;
    DocumentId documentId = -1;
    std::string why;
    ASSERT_TRUE(openDocumentPath(path("copy.jvk"), &location, &projectId, &documentId, &why)) << why;
    ProjectObject* copy = projectRegistry->projectById(projectId);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, project);
    EXPECT_EQ(openProjectOfPath(path("copy.jvk")), copy);
    EXPECT_EQ(openProjectOfPath(file), project);

    // What cannot be opened says why, and opens nothing.
    const Bytes whole = bytesOf(file);
    std::ofstream(path("cut.jvk"), std::ios::binary) << whole.substr(0, whole.size() / 3);
    // A book is not opened, whatever its file's name: its header's kind tells.
    Bytes book = whole;
    const bool littleEnd = book.substr(2, 2) == "II";
    book[8] = littleEnd ? 'B' : 'K';
    book[9] = littleEnd ? 'K' : 'B';
    std::ofstream(path("book.gdoc"), std::ios::binary) << book;
    auto projectCount = [] {
        size_t count = 0;
        for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->projectAfter(p)) ++count;
        return count;
    };
    const size_t projectsBefore = projectCount();
    struct Refused {
        std::string name, why;
    };
    for (const Refused& r : {Refused{"cut.jvk", "the document file is damaged"},
                             Refused{"pipe.jvk", "it is not a regular file (a folder, a device or a pipe)"},
                             Refused{"sub", "it is a folder, not a document"},
                             Refused{"book.gdoc", "it is a book, which the program does not open yet"},
                             Refused{"gone.jvk", ResultCodeText(fnfErr)}}) {
        why.clear();
        EXPECT_FALSE(openDocumentPath(path(r.name), &location, &projectId, &documentId, &why)) << r.name;
        EXPECT_EQ(why, r.why) << r.name;
    }
    EXPECT_EQ(projectCount(), projectsBefore);
    projectRegistry->closeProject(copy);
}

TEST_F(SaveTest, UnchangedProjectWritesNothing) {
    ProjectObject* project = makeProject();
    const std::string file = path("Brochure.jvk");
    ASSERT_EQ(saveProjectToPath(project, file, 'D'), noErr);
    const Bytes before = bytesOf(file);
    hooksSeen.clear();
    FileClearFaults();
    switchToDocumentIndex(project->firstLayoutOfProject()->documentIndex);
    EXPECT_EQ(saveDocument(nullptr, 0, 0), noErr);
    EXPECT_EQ(FileCallCount(FileCall::kCreate), 0);
    EXPECT_TRUE(hooksSeen.empty());
    EXPECT_EQ(bytesOf(file), before);
}

TEST_F(SaveTest, ChecksStopBeforeAnyFileIsTouched) {
    struct Case {
        const char* why;
        std::function<void(ProjectObject*)> arrange;
        int16_t code;
    };
    const Case cases[] = {
        {"hook 386 cancels", [](ProjectObject*) { cancelHook = kHookSaveAskTarget; }, kSaveCancelledCode},
        {"hook 595 cancels", [](ProjectObject*) { cancelHook = kHookBeforeSave; }, kSaveCancelledCode},
        {"no room on the volume", [](ProjectObject*) { FileFakeFreeSpace(1000); }, dskFulErr},
        {"a layout cancels after the checks",
         [](ProjectObject* p) { p->firstLayoutOfProject()->saveFacts.cancelSave = true; }, kSaveCancelledCode},
        {"the file may not be written over", [](ProjectObject* p) { p->firstLayoutOfProject()->saveFacts.keepFile = true; },
         kSaveRefusedCode},
        {"the dialog is cancelled",
         [](ProjectObject* p) { p->firstLayoutOfProject()->saveFacts.converted = true; }, kSaveCancelledCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ProjectObject* project = makeProject();
        const std::string file = path("Brochure.jvk");
        ASSERT_EQ(saveProjectToPath(project, file, 'D'), noErr);
        const auto before = folderContents(folder_);
        change(project);
        c.arrange(project);
        // keepFile asks too: the dialog names the current file again.
        askedPath = std::string(c.why).find("written over") != std::string::npos ? file : "";
        FileClearFaults();
        EXPECT_EQ(saveProjectAsCommanded(project), c.code);
        EXPECT_EQ(FileCallCount(FileCall::kCreate), 0);
        EXPECT_EQ(FileCallCount(FileCall::kWrite), 0);
        EXPECT_EQ(folderContents(folder_), before);
        EXPECT_NE(project->modifiedState, 0) << "still changed";
        FileFakeFreeSpace(-1);
        cancelHook = 0;
        projectRegistry->closeProject(project);
    }
}

// Hooks 607 and 608 carry no answer: nothing a handler does to their blocks, nor what it
// returns, stops the save. Hook 554's handled answer is ignored on purpose (see
// RewritingInPlaceRaisesHook554WithTheTemporary): the output is always the temporary.
int32_t scribbleOnBlock(void* data) {
    auto* block = static_cast<uint8_t*>(data);
    std::memset(block + 16, 0xFF, 8);  // past the fields the save reads back (none)
    return -1;
}

TEST_F(SaveTest, HooksWithoutAnAnswerCannotStopASave) {
    for (int16_t hook : {kHookBeforeWriteLayouts, kHookAfterSave}) {
        SCOPED_TRACE(hook);
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(hook, scribbleOnBlock, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
        ProjectObject* project = makeProject();
        const std::string file = path("Brochure.jvk");
        ASSERT_EQ(saveProjectToPath(project, file, 'D'), noErr);
        project->firstLayoutOfProject()->name.assign("Again");
        change(project);
        EXPECT_EQ(saveProjectAsCommanded(project), noErr);
        EXPECT_EQ(project->modifiedState, 0);
        EXPECT_EQ(layoutsIn(file).front(), "Again");
        unregisterHookHandler(hook, handle);
        projectRegistry->closeProject(project);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
}

// A module (or the save dialog) that closes the project while its save goes on: the close
// waits for the save's end, the save stops with 0x7FFF, every file stays as it was and no
// temporary is left; then the project is closed.
ProjectObject* projectToClose = nullptr;
int32_t closeTheProject(void*) {
    if (projectToClose) projectRegistry->closeProject(projectToClose);
    return 0;
}
int16_t closeThenAnswer(SaveOptions&, FileSpec* target) {
    closeTheProject(nullptr);
    return FileSpecFromPath(askedPath.c_str(), target);
}

TEST_F(SaveTest, AModuleClosingTheProjectDuringItsSaveStopsIt) {
    struct Case { const char* why; int16_t hook; bool automatic, dialog; };
    const Case cases[] = {
        {"hook 386", kHookSaveAskTarget, false, false},  {"hook 595", kHookBeforeSave, false, false},
        {"hook 554", kHookSaveOpenOutput, false, false}, {"hook 607", kHookBeforeWriteLayouts, false, false},
        {"hook 608", kHookAfterSave, false, false},      {"the save dialog", 0, false, true},
        {"hook 386 of an automatic save", kHookSaveAskTarget, true, false},
        {"hook 608 of an automatic save", kHookAfterSave, true, false},
    };
    const std::string file = path("Brochure.jvk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setPreference(kPrefSaveBitsByte, c.automatic ? kPrefAutoSaveBit : 0);
        ProjectObject* first = makeProject();
        ASSERT_EQ(saveProjectToPath(first, file, 'D'), noErr);
        projectRegistry->closeProject(first);
        // Opened from its file, so that the save in place rewrites it (and raises 554).
        ProjectObject* project = nullptr;
        ASSERT_EQ(openFile(file, &project), 0);
        ASSERT_NE(project, nullptr);
        const int32_t id = project->projectId;
        project->firstLayoutOfProject()->name.assign("Changed");
        change(project);
        const auto before = folderContents(folder_);
        uint16_t handle = 0;
        if (c.hook) {
            ASSERT_EQ(registerHookHandler(c.hook, closeTheProject, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
        }
        projectToClose = project;
        int16_t code = noErr;
        if (c.dialog) {
            askedPath = path("Chosen.jvk");
            setSaveTargetAsker(closeThenAnswer);
            switchToDocumentIndex(project->firstLayoutOfProject()->documentIndex);
            code = saveDocument(nullptr, 1, 0);
            setSaveTargetAsker(answerAsk);
        } else if (c.automatic) {
            ASSERT_NE(project->saveFacts.keeper, nullptr);
            code = project->saveFacts.keeper->autoSave();
        } else {
            code = saveProjectAsCommanded(project);
        }
        projectToClose = nullptr;
        if (c.hook) unregisterHookHandler(c.hook, handle);
        EXPECT_EQ(code, kSaveCancelledCode);
        EXPECT_EQ(projectRegistry->projectById(id), nullptr) << "closed once the save ended";
        EXPECT_EQ(folderContents(folder_), before);
        for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->firstProject())
            projectRegistry->closeProject(p);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
}

// A close asked for once the file is written (hook 658, which nothing checks after) waits
// for the save's end: the save succeeds, and whoever asked for it (the save command, the
// window's close question) finds the project gone, closed once, never touched after.
int closedHooks = 0;
int32_t countClosed(void*) { ++closedHooks; return 0; }

TEST_F(SaveTest, AProjectClosedAsItsSaveEndsIsClosedOnceAfterIt) {
    struct Case { const char* why; std::function<bool(ProjectObject*)> save; };
    const Case cases[] = {
        {"the save command", [](ProjectObject* p) { return saveProject(p) == 0; }},
        {"the close question's save", [](ProjectObject* p) { return projectRegistry->closeProjectQuery(p, kCloseSave); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ProjectObject* project = makeProject();
        const std::string file = path("Brochure.jvk");
        ASSERT_EQ(saveProjectToPath(project, file, 'D'), noErr);
        project->firstLayoutOfProject()->name.assign("Again");
        change(project);
        const int32_t id = project->projectId;
        uint16_t doneHandle = 0, closedHandle = 0;
        ASSERT_EQ(registerHookHandler(kHookSaveDone, closeTheProject, kHookModeInTurn, kHookPriorityFirst, &doneHandle), 0);
        ASSERT_EQ(registerHookHandler(kHookProjectClosed, countClosed, kHookModeInTurn, kHookPriorityFirst, &closedHandle), 0);
        projectToClose = project;
        closedHooks = 0;
        EXPECT_TRUE(c.save(project));
        projectToClose = nullptr;
        unregisterHookHandler(kHookSaveDone, doneHandle);
        unregisterHookHandler(kHookProjectClosed, closedHandle);
        EXPECT_EQ(projectRegistry->projectById(id), nullptr);
        EXPECT_EQ(closedHooks, 1);
        EXPECT_EQ(layoutsIn(file).front(), "Again") << "the save was written";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
}

// Holds nest: a close asked for under two holds happens when the outer one ends, once
// however often it was asked, and also when the save ends by an exception.
TEST_F(SaveTest, NestedSaveHoldsCloseOnceAtTheLastEnd) {
    uint16_t closedHandle = 0;
    ASSERT_EQ(registerHookHandler(kHookProjectClosed, countClosed, kHookModeInTurn, kHookPriorityFirst, &closedHandle), 0);
    closedHooks = 0;
    ProjectObject* project = makeProject();
    const int32_t id = project->projectId;
    try {
        ProjectSaveHold outer(project);
        {
            ProjectSaveHold inner(project);
            projectRegistry->closeProject(project);
            projectRegistry->closeProject(project);
            EXPECT_FALSE(projectRegistry->stillOpen(project));
        }
        EXPECT_NE(projectRegistry->projectById(id), nullptr) << "the outer hold keeps it";
        EXPECT_EQ(closedHooks, 0);
        throw std::runtime_error("a save's failure");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(projectRegistry->projectById(id), nullptr);
    EXPECT_EQ(closedHooks, 1);
    unregisterHookHandler(kHookProjectClosed, closedHandle);
}

// A project held again during its save outlives the close asked meanwhile: a window let go
// and another opened for it (the last release, then a retain), or a module keeping it
// while someone closes it. It is deleted only when nothing holds it, once.
ProjectObject* projectToHold = nullptr;
bool closeExplicitly = false;
int32_t letGoAndHoldAgain(void*) {
    if (closeExplicitly) projectRegistry->closeProject(projectToHold);
    else projectRegistry->releaseProject(projectToHold);
    projectRegistry->retainProject(projectToHold);
    return 0;
}

TEST_F(SaveTest, AProjectHeldAgainDuringItsSaveIsDeletedOnlyWhenLetGo) {
    struct Case { const char* why; bool explicitClose; bool openAfter; };
    const Case cases[] = {
        {"its last window let go, another opened", false, true},
        {"closed while a module keeps it", true, false},
    };
    uint16_t closedHandle = 0;
    ASSERT_EQ(registerHookHandler(kHookProjectClosed, countClosed, kHookModeInTurn, kHookPriorityFirst, &closedHandle), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ProjectObject* project = makeProject();
        projectRegistry->retainProject(project);  // its window
        ASSERT_EQ(saveProjectToPath(project, path("Brochure.jvk"), 'D'), noErr);
        change(project);
        const int32_t id = project->projectId;
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(kHookBeforeSave, letGoAndHoldAgain, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
        projectToHold = project;
        closeExplicitly = c.explicitClose;
        closedHooks = 0;
        EXPECT_EQ(saveProjectAsCommanded(project), kSaveCancelledCode) << "a close was asked";
        unregisterHookHandler(kHookBeforeSave, handle);
        projectToHold = nullptr;
        ASSERT_EQ(projectRegistry->projectById(id), project) << "still held";
        EXPECT_EQ(closedHooks, 0);
        EXPECT_EQ(projectRegistry->stillOpen(project), c.openAfter);
        // The window and the module's hold when it was closed (no window context here
        // closes the window); the module's hold alone after the window was let go.
        const int32_t holds = c.explicitClose ? 2 : 1;
        ASSERT_EQ(projectRegistry->projectWindowCount(project), holds);
        for (int32_t i = 1; i < holds; ++i) EXPECT_FALSE(projectRegistry->releaseProject(project));
        EXPECT_EQ(closedHooks, 0);
        EXPECT_TRUE(projectRegistry->releaseProject(project));
        EXPECT_EQ(projectRegistry->projectById(id), nullptr) << "deleted at the last release";
        EXPECT_EQ(closedHooks, 1);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    unregisterHookHandler(kHookProjectClosed, closedHandle);
}

// A project written into memory: modules are told as for a save (595, 607, 608), no file
// is touched, the image reads back, and the project keeps its changed state (the copy is
// no save of its file). A cancel or a failure leaves the image as it was.
TEST_F(SaveTest, AProjectWrittenIntoMemory) {
    ProjectObject* project = makeProject();
    change(project);
    const auto intoImage = [&](Handle image, uint8_t letter) {
        return saveStepResult([&] { DocumentWriter().saveProjectVersionToHandle(project, image, letter); });
    };
    Handle image = HandleNew(3);
    std::memset(*image, 'x', 3);
    hooksSeen.clear();
    FileClearFaults();
    ASSERT_EQ(intoImage(image, 'D'), noErr);
    EXPECT_EQ(hooksSeen, (std::vector<int16_t>{kHookBeforeSave, kHookBeforeWriteLayouts, kHookAfterSave}));
    EXPECT_EQ(FileCallCount(FileCall::kCreate), 0);
    EXPECT_NE(project->modifiedState, 0);
    Handle copy = HandleNew(HandleSize(image));
    std::memcpy(*copy, *image, static_cast<size_t>(HandleSize(image)));
    int32_t readId = -1;
    ASSERT_EQ(openDocumentFromMemory(copy, 0, "Brochure", 0, &readId, nullptr), noErr);
    ProjectObject* read = projectRegistry->projectById(readId);
    ASSERT_NE(read, nullptr);
    std::vector<std::string> names;
    for (DocumentRecord* layout : read->layoutRecords()) names.push_back(layout->name.str());
    EXPECT_EQ(names, (std::vector<std::string>{"Cover", "Inside"}));
    projectRegistry->closeProject(read);

    const Bytes before(*image, *image + HandleSize(image));
    cancelHook = kHookBeforeSave;
    EXPECT_EQ(intoImage(image, 'D'), kSaveCancelledCode);
    cancelHook = 0;
    EXPECT_EQ(intoImage(image, 'E'), paramErr);
    EXPECT_EQ(Bytes(*image, *image + HandleSize(image)), before);
    HandleDispose(image);
}

TEST_F(SaveTest, FreeSpaceAtItsEdges) {
    const std::string current = path("current.jvk"), target = path("target.jvk");
    std::ofstream(current, std::ios::binary) << std::string(102400, 'x');
    struct Case { const char* current; int64_t free; uint64_t minimum; int16_t code; };
    const Case cases[] = {
        {"current.jvk", 153600, 0, noErr},    {"current.jvk", 153599, 0, dskFulErr},
        {"", 109056, 0, noErr},               {"", 109055, 0, dskFulErr},
        {"missing.jvk", 109056, 0, noErr},    {"current.jvk", 200000, 200001, dskFulErr},
        {"current.jvk", 0, 0, dskFulErr},     {"current.jvk", int64_t{5} << 32, 0, noErr},
    };
    for (const Case& c : cases) {
        FileFakeFreeSpace(c.free);
        const std::string from = *c.current ? path(c.current) : std::string();
        EXPECT_EQ(DocumentWriter::checkFreeSpace(from, target, c.minimum), c.code) << c.current << " " << c.free;
    }
    EXPECT_EQ(DocumentWriter::checkFreeSpace(current, "", 0), paramErr);
    FileFakeFreeSpace(-1);
}

// Save As onto the project's own file is a save in place: no temporary stays, the file's
// permissions are kept, and a file the user made read-only is refused, not replaced.
TEST_F(SaveTest, SaveAsToTheSamePathKeepsPermissions) {
    ProjectObject* project = makeProject();
    const std::string file = path("Brochure.jvk");
    ASSERT_EQ(saveProjectToPath(project, file, 'D'), noErr);
    fs::permissions(file, fs::perms(0640));
    project->firstLayoutOfProject()->name.assign("Again");
    change(project);
    ASSERT_EQ(saveProjectToPath(project, file, 'D'), noErr);
    EXPECT_EQ(layoutsIn(file).front(), "Again");
    EXPECT_EQ(folderContents(folder_).size(), 1u);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    fs::permissions(file, fs::perms(0440));
    if (!FilePathWritable(file.c_str())) {  // not when the tests run as root
        const Bytes before = bytesOf(file);
        change(project);
        EXPECT_EQ(saveProjectToPath(project, file, 'D'), permErr);
        EXPECT_EQ(bytesOf(file), before);
    }
}

TEST_F(SaveTest, FileTypeChanges) {
    ProjectObject* project = makeProject();
    struct Case { uint32_t from, to; bool refused; };
    const Case cases[] = {
        {kDocumentTypeCode, kProjectTemplateTypeCode, true},
        {kProjectTypeCode, kDocumentTemplateTypeCode, true},
        {kProjectTemplateTypeCode, kDocumentTypeCode, true},
        {kDocumentTemplateTypeCode, kProjectTypeCode, true},
        {kDocumentTypeCode, kDocumentTemplateTypeCode, false},
        {kProjectTypeCode, kProjectTemplateTypeCode, false},
    };
    for (const Case& c : cases) {
        SaveOptions options(project, nullptr, 0, false);
        options.initialTypeCode = c.from;
        options.requestedTypeCode = c.to;
        Handle reply = makeSaveReply(fileTypeLookup(c.to), 0, 0, "x.jvk");
        bool refused = false;
        try {
            options.checkFileTypeChange(reply);
        } catch (const FileError& e) {
            refused = e.code() == paramErr;
        }
        EXPECT_EQ(refused, c.refused) << std::hex << c.from << " to " << c.to;
        HandleDispose(reply);
    }
}

// One kind of save, arranged afresh for every fault: what it writes and what must survive.
struct Scenario {
    const char* name;
    std::function<void(SaveTest&, ProjectObject*&)> arrange;  // before the fault is armed
    std::function<int16_t(ProjectObject*)> save;
};

class SaveFaultTest : public SaveTest {
protected:
    std::vector<Scenario> scenarios() {
        const std::string file = path("Brochure.jvk"), other = path("Other.jvk"), single = path("Single.jvk");
        return {
            {"Save in place",
             [file](SaveTest& t, ProjectObject*& p) {
                 p = t.makeProject();
                 ASSERT_EQ(saveProjectToPath(p, file, 'D'), noErr);
                 t.change(p);
             },
             [](ProjectObject* p) { return saveProjectAsCommanded(p); }},
            {"Save As over an existing file",
             [file, other](SaveTest& t, ProjectObject*& p) {
                 p = t.makeProject();
                 ASSERT_EQ(saveProjectToPath(p, file, 'D'), noErr);
                 ProjectObject* q = t.makeProject("Other");
                 ASSERT_EQ(saveProjectToPath(q, other, 'D'), noErr);
                 // Closed: a file another project has open is busy.
                 projectRegistry->closeProject(q);
                 t.change(p);
             },
             [other](ProjectObject* p) { return saveProjectToPath(p, other, 'D'); }},
            {"a copy of a project's layout over an existing file",
             [single](SaveTest& t, ProjectObject*& p) {
                 p = t.makeProject();
                 ASSERT_EQ(saveLayoutsToPath({p->firstLayoutOfProject()}, single, 'D'), noErr);
             },
             [single](ProjectObject* p) { return saveLayoutsToPath({p->layoutRecords().back()}, single, 'D'); }},
            {"a layout without project over its file",
             [this, single](SaveTest& t, ProjectObject*& p) {
                 p = t.makeProject();
                 DocumentRecord& layout = addLayoutWithoutProject();
                 layout.name.assign("Alone");
                 fillLayout(layout);
                 alone_ = layout.documentIndex;
                 ASSERT_EQ(saveLayoutsToPath({&record(alone_)}, single, 'D'), noErr);
                 record(alone_).name.assign("Alone again");
                 setDocumentModifiedState(record(alone_), 1);
             },
             [this, single](ProjectObject*) { return saveLayoutsToPath({&record(alone_)}, single, 'D'); }},
            {"an automatic save",
             [file](SaveTest& t, ProjectObject*& p) {
                 t.setPreference(kPrefSaveBitsByte, kPrefAutoSaveBit);
                 p = t.makeProject();
                 ASSERT_EQ(saveProjectToPath(p, file, 'D'), noErr);
                 t.change(p);
                 ASSERT_NE(p->saveFacts.keeper, nullptr);
                 ASSERT_EQ(p->saveFacts.keeper->autoSave(), noErr);
                 p->firstLayoutOfProject()->name.assign("Changed again");
             },
             [](ProjectObject* p) { return p->saveFacts.keeper->autoSave(); }},
            {"a save with backups",
             [file](SaveTest& t, ProjectObject*& p) {
                 t.setPreference(kPrefSaveBitsByte, kPrefBackupsBit);
                 t.setPreference(kPrefBackupCountByte, 2);
                 p = t.makeProject();
                 ASSERT_EQ(saveProjectToPath(p, file, 'D'), noErr);
                 t.change(p);
                 ASSERT_EQ(saveProjectAsCommanded(p), noErr);
                 t.change(p);
             },
             [](ProjectObject* p) { return saveProjectAsCommanded(p); }},
        };
    }
    // Closes what a scenario made: the projects and the layout without project.
    void closeAll() {
        for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->firstProject())
            projectRegistry->closeProject(p);
        if (alone_ != kNoDocument) documentTable().closeDocument(alone_);
        alone_ = kNoDocument;
    }
    DocumentIndex alone_ = kNoDocument;
};

// Every file call of a save, with what a fault there does (a short write its own effect).
struct Fault { FileCall call; FileFaultEffect effect; const char* why; };
std::vector<Fault> faultsAtEachCall(FileFaultEffect effect, FileFaultEffect shortWrite) {
    return {{FileCall::kCreate, effect, "create"},         {FileCall::kWrite, effect, "write"},
            {FileCall::kWrite, shortWrite, "short write"}, {FileCall::kSync, effect, "fsync"},
            {FileCall::kRename, effect, "rename"},         {FileCall::kFolderSync, effect, "folder fsync"},
            {FileCall::kUnlink, effect, "unlink"}};
}

TEST_F(SaveFaultTest, FaultAtEachFileCallLeavesEveryFileAsItWas) {
    const std::vector<Fault> faults = faultsAtEachCall(FileFaultEffect::kFail, FileFaultEffect::kShortWrite);
    for (const Scenario& s : scenarios()) {
        for (const Fault& f : faults) {
            // Every call in turn; a write cut short at a spread of the writes (1, 2, 3, 4, 6,
            // 9, ...), since it fails where a failing write does.
            const bool everyCall = f.effect != FileFaultEffect::kShortWrite;
            for (int nth = 1;; nth = everyCall || nth < 4 ? nth + 1 : nth + nth / 2) {
                SCOPED_TRACE(std::string(s.name) + ", " + f.why + " #" + std::to_string(nth));
                ProjectObject* project = nullptr;
                s.arrange(*this, project);
                if (HasFatalFailure()) return;
                const auto before = folderContents(folder_);
                FileFailCall(f.call, nth, f.effect);
                const int16_t code = s.save(project);
                const bool reached = FileCallCount(f.call) >= nth;
                FileClearFaults();
                const bool last = !reached;
                if (last) {
                    EXPECT_EQ(code, noErr) << "no fault reached";
                } else {
                    EXPECT_NE(code, noErr);
                    // A failed backup (the only fault that leaves a written save) reports 320.
                    if (code != kBackupFailedCode) {
                        EXPECT_EQ(folderContents(folder_), before);
                    } else {
                        // The save went through; the copy that failed left nothing behind.
                        for (const auto& [name, bytes] : folderContents(folder_))
                            for (const char* copy : {"Brochure.jvk", "Brochure1.jvk", "Brochure2.jvk", "Brochure3.jvk"})
                                EXPECT_FALSE(IsReplacementLeftoverName(copy, name)) << name << " left";
                    }
                    EXPECT_EQ(s.save(project), noErr) << "the next save";
                }
                closeAll();
                fs::remove_all(folder_);
                fs::create_directories(folder_);
                setPreference(kPrefSaveBitsByte, 0);
                if (last || nth > 2000) break;
            }
        }
    }
}

TEST_F(SaveFaultTest, ProcessEndedAtEachCallLeavesOldOrNewWhole) {
    const std::vector<Fault> ends = faultsAtEachCall(FileFaultEffect::kEndProcess, FileFaultEffect::kShortWriteThenEnd);
    const char* const documents[] = {"Brochure.jvk", "Other.jvk", "Single.jvk", "Brochure.A$V",
                                     "Brochure1.jvk", "Brochure2.jvk", "Brochure3.jvk"};
    const auto isLeftover = [&](const std::string& name) {
        for (const char* document : documents)
            if (IsReplacementLeftoverName(document, name)) return true;
        return false;
    };
    for (const Scenario& s : scenarios()) {
        for (const Fault& e : ends) {
            // Every call of the kind in turn, until the save runs through without reaching it.
            for (int nth = 1;; ++nth) {
                SCOPED_TRACE(std::string(s.name) + ", " + e.why + " #" + std::to_string(nth));
                ProjectObject* project = nullptr;
                s.arrange(*this, project);
                if (HasFatalFailure()) return;
                const auto before = folderContents(folder_);
                const int status = runInChild([&] {
                    FileFailCall(e.call, nth, e.effect);
                    return s.save(project) == noErr ? 0 : 1;
                });
                const bool ended = status == -1;
                if (!ended) {
                    EXPECT_EQ(status, 0) << "a save that no fault reached";
                }
                // Every document file that was there is its old self or opens whole.
                for (const auto& [name, bytes] : before) {
                    if (name.rfind('.', 0) == 0) continue;
                    if (bytesOf(path(name)) != bytes) {
                        EXPECT_FALSE(layoutsIn(path(name)).empty()) << name << " is neither";
                    }
                }
                // What is new is a temporary the next save or start knows as such (never
                // offered or opened as a document), or a document that opens whole.
                for (const auto& [name, bytes] : folderContents(folder_)) {
                    if (before.count(name) || isLeftover(name)) continue;
                    EXPECT_FALSE(layoutsIn(path(name)).empty()) << name << " is new and not whole";
                }
                // The next save takes what the ended one left beside its target.
                FileSetLeftoverAge(0);
                EXPECT_EQ(s.save(project), noErr) << "the next save";
                FileSetLeftoverAge(-1);
                for (const auto& [name, bytes] : folderContents(folder_))
                    EXPECT_FALSE(isLeftover(name)) << name << " left";
                closeAll();
                fs::remove_all(folder_);
                fs::create_directories(folder_);
                setPreference(kPrefSaveBitsByte, 0);
                if (!ended || nth > 2000) break;
            }
        }
    }
}

TEST_F(SaveTest, AutomaticSaveFilesOfTwoProjectsStayApart) {
    setPreference(kPrefSaveBitsByte, kPrefAutoSaveBit);
    ProjectObject* final = makeProject("Brochure.final");
    ProjectObject* plain = makeProject("Brochure");
    ASSERT_EQ(saveProjectToPath(final, path("Brochure.final.jvk"), 'D'), noErr);
    ASSERT_EQ(saveProjectToPath(plain, path("Brochure.jvk"), 'D'), noErr);
    change(final);
    change(plain);
    ASSERT_EQ(final->saveFacts.keeper->autoSave(), noErr);
    ASSERT_EQ(plain->saveFacts.keeper->autoSave(), noErr);
    EXPECT_TRUE(fs::exists(path("Brochure.final.A$V")));
    EXPECT_TRUE(fs::exists(path("Brochure.A$V")));
    EXPECT_NE(final->modifiedState, 0) << "an automatic save leaves the project changed";
    EXPECT_EQ(autoSaveFileToOffer(path("Brochure.jvk")), path("Brochure.A$V"));

    // A failed save keeps the automatic-save file; a committed one deletes it.
    FileFailCall(FileCall::kRename, 1);
    EXPECT_NE(saveProjectAsCommanded(plain), noErr);
    FileClearFaults();
    EXPECT_TRUE(fs::exists(path("Brochure.A$V")));
    ASSERT_EQ(saveProjectAsCommanded(plain), noErr);
    EXPECT_FALSE(fs::exists(path("Brochure.A$V")));
    EXPECT_EQ(autoSaveFileToOffer(path("Brochure.jvk")), "");
    EXPECT_TRUE(fs::exists(path("Brochure.final.A$V")));
}

// Opening a project file whose newer automatic-save file lies beside it reads that file
// instead (the user told with message 531); the project stays the file's, changed, so the
// next save goes there. An automatic-save file made for another project file of the same
// name without its suffix (Brochure.jvt beside Brochure.jvk) is not offered.
TEST_F(SaveTest, OpenReadsTheNewerAutomaticSaveOfItsOwnFile) {
    setPreference(kPrefSaveBitsByte, kPrefAutoSaveBit);
    ProjectObject* project = makeProject();
    const std::string file = path("Brochure.jvk");
    ASSERT_EQ(saveProjectToPath(project, file, 'D'), noErr);
    project->firstLayoutOfProject()->name.assign("Recovered");
    change(project);
    // A second later than the project file, as a timer's save would be.
    ASSERT_EQ(project->saveFacts.keeper->autoSave(), noErr);
    // Closing deletes it; a crash would keep it.
    std::ofstream(path("keep"), std::ios::binary) << bytesOf(path("Brochure.A$V"));
    projectRegistry->closeProject(project);
    fs::rename(path("keep"), path("Brochure.A$V"));
    fs::last_write_time(path("Brochure.A$V"), fs::last_write_time(file) + std::chrono::seconds(1));
    ASSERT_EQ(FilePathSetNote(path("Brochure.A$V").c_str(), "galley.autosave-of", "Brochure.jvk"), noErr);

    EXPECT_EQ(autoSaveFileToOffer(path("Brochure.jvt")), "") << "made for Brochure.jvk";
    EXPECT_EQ(autoSaveFileToOffer(path("Brochure.A$V")), "") << "no file beside itself";
    AlertLogClear();
    ProjectObject* opened = nullptr;
    ASSERT_EQ(openFile(file, &opened), 0);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->firstLayoutOfProject()->name.str(), "Recovered");
    EXPECT_EQ(projectFilePath(*opened), file);
    EXPECT_NE(opened->modifiedState, 0);
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().message, kAutoSaveReadAlert);
    ASSERT_EQ(saveProjectAsCommanded(opened), noErr);
    projectRegistry->closeProject(opened);
    EXPECT_EQ(layoutsIn(file).front(), "Recovered");
    EXPECT_FALSE(fs::exists(path("Brochure.A$V"))) << "the save that follows lets it go";

    // One cut short is not read: the project file is, and the user is not told otherwise.
    const Bytes whole = bytesOf(file);
    std::ofstream(path("Brochure.A$V"), std::ios::binary) << whole.substr(0, whole.size() / 2);
    fs::last_write_time(path("Brochure.A$V"), fs::last_write_time(file) + std::chrono::seconds(1));
    AlertLogClear();
    ASSERT_EQ(openFile(file, &opened), 0);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->firstLayoutOfProject()->name.str(), "Recovered");
    EXPECT_TRUE(opened->saveFacts.recoveredFrom.empty());
    EXPECT_TRUE(AlertLog().empty() || AlertLog().back().message != kAutoSaveReadAlert);
    projectRegistry->closeProject(opened);

    // Opened only to read, a newer automatic-save file is read in its place, but the project
    // keeps no current file: Save asks for a place (here cancelled), the file as it was.
    std::ofstream(path("Brochure.A$V"), std::ios::binary | std::ios::trunc) << whole;
    fs::last_write_time(path("Brochure.A$V"), fs::last_write_time(file) + std::chrono::seconds(1));
    ASSERT_EQ(FilePathSetNote(path("Brochure.A$V").c_str(), "galley.autosave-of", "Brochure.jvk"), noErr);
    AlertLogClear();
    fileOperationFlags = kOpenReadOnly;
    const int16_t code = openFile(file, &opened);
    fileOperationFlags = 0;
    ASSERT_EQ(code, 0);
    ASSERT_NE(opened, nullptr);
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().message, kAutoSaveReadAlert);
    opened->firstLayoutOfProject()->name.assign("Not saved here");
    change(opened);
    asked = 0;
    EXPECT_EQ(saveProjectAsCommanded(opened), kSaveCancelledCode);
    EXPECT_EQ(asked, 1);
    projectRegistry->closeProject(opened);
    EXPECT_TRUE(bytesOf(file) == whole) << "the file opened only to read was written";
}

TEST_F(SaveTest, AutomaticSaveNamesAndIntervals) {
    struct Name { const char* file; const char* want; };
    for (const Name& n : {Name{"Brochure.final.jvk", "Brochure.final.A$V"}, Name{"Brochure.jvk", "Brochure.A$V"},
                          Name{"Brochure", "Brochure.A$V"}, Name{".jvk", ".jvk.A$V"}})
        EXPECT_EQ(autoSaveName(n.file), n.want) << n.file;
    EXPECT_EQ(autoSaveName(std::string(300, 'x') + ".jvk").size(), 255u);
    // A long name of two-byte letters is cut between letters, never inside one.
    std::string letters;
    for (int i = 0; i < 200; ++i) letters += "\xC3\xA9";
    const std::string cut = autoSaveName(letters + ".jvk");
    EXPECT_EQ(cut.size(), 254u);
    EXPECT_EQ(cut.substr(cut.size() - 6), "\xC3\xA9.A$V");
    struct Interval { int32_t minutes; uint32_t millis; };
    for (const Interval& i : {Interval{0x18000, 90000}, Interval{0, 0}, Interval{0x10000, 60000},
                              Interval{0x7FFFFFFF, 32767000}, Interval{0x223, 1000}})
        EXPECT_EQ(autoSaveIntervalMillis(i.minutes), i.millis) << std::hex << i.minutes;
}

DocumentRecord* currentAtSave = nullptr;
int32_t noteCurrentAtSave(void*) {
    currentAtSave = currentDocument();
    return 0;
}

TEST_F(SaveTest, KeeperSavesOnlyWhatQualifies) {
    setPreference(kPrefSaveBitsByte, kPrefAutoSaveBit);
    ProjectObject* project = makeProject();
    ASSERT_EQ(saveProjectToPath(project, path("Brochure.jvk"), 'D'), noErr);
    ProjectFileKeeper* keeper = project->saveFacts.keeper.get();
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(keeper->interval(), 0u) << "no interval in the preferences";
    EXPECT_FALSE(keeper->shouldAutoSave());
    project->saveFacts.keeper.reset(new ProjectFileKeeper(project, 60000));
    keeper = project->saveFacts.keeper.get();
    EXPECT_FALSE(keeper->shouldAutoSave()) << "unchanged";
    change(project);
    EXPECT_TRUE(keeper->shouldAutoSave());
    project->layoutRecords().back()->versionLetter = 'C';
    EXPECT_FALSE(keeper->shouldAutoSave()) << "a layout in format 'C'";
    project->layoutRecords().back()->versionLetter = 'D';

    // A layout converted from an older format is refused with -36 and nothing is written.
    project->layoutRecords().back()->saveFacts.converted = true;
    const auto before = folderContents(folder_);
    EXPECT_EQ(keeper->autoSave(), -36);
    EXPECT_EQ(folderContents(folder_), before);
    project->layoutRecords().back()->saveFacts.converted = false;

    // A tick with no document current saves with the project's first layout current, and
    // leaves none current after.
    switchToDocumentIndex(kNoDocument);
    currentAtSave = nullptr;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookBeforeSave, noteCurrentAtSave, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    keeper->autoSaveTick();
    unregisterHookHandler(kHookBeforeSave, handle);
    EXPECT_EQ(currentAtSave, project->firstLayoutOfProject());
    EXPECT_EQ(currentDocument(), nullptr);
    EXPECT_TRUE(fs::exists(path("Brochure.A$V")));
}

TEST_F(SaveTest, SaveAsAsksAndTheSaveDialogsCancelChangesNothing) {
    ProjectObject* project = makeProject();
    change(project);
    switchToDocumentIndex(project->firstLayoutOfProject()->documentIndex);
    EXPECT_EQ(saveDocument(nullptr, 0, 0), kSaveCancelledCode) << "a new project asks, and the dialog cancels";
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(folderContents(folder_).empty());
    askedPath = path("Chosen.jvk");
    EXPECT_EQ(saveDocument(nullptr, 1, 0), noErr);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(layoutsIn(askedPath), (std::vector<std::string>{"Cover", "Inside"}));
    EXPECT_EQ(project->name.str(), "Chosen");
}

TEST_F(SaveTest, SaveEntriesOfTheFunctionTable) {
    ProjectObject* project = makeProject();
    const std::string file = path("Brochure.jvk");
    ASSERT_EQ(saveProjectToPath(project, file, 'D'), noErr);
    change(project);
    switchToDocumentIndex(project->firstLayoutOfProject()->documentIndex);
    // A reply names the target: no question.
    FileSpec filePlace;
    ASSERT_EQ(FileSpecFromPath(path("Copy.jvk").c_str(), &filePlace), noErr);
    Handle reply = makeSaveReply(0, filePlace.volume, filePlace.folder, filePlace.name);
    EXPECT_EQ(saveDocumentByReply(reply, 1, 0), noErr);
    HandleDispose(reply);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(layoutsIn(path("Copy.jvk")), (std::vector<std::string>{"Cover", "Inside"}));

    auto table = std::make_unique<ModuleCallbackTable>();
    ModuleCallbackTable* var = table.get();
    fillModuleCallbackTableVia(&var);
    for (int slot : {326, 424, 2814, 3478}) EXPECT_NE(table->slots[slot], 0u) << slot;
}

// What a module learns of an open file by its reference number: where it is and its name.
TEST_F(SaveTest, FileInfoOfAReference) {
    const std::string file = path("Open file.jvk");
    std::ofstream(file) << "x";
    int16_t ref = 0;
    ASSERT_EQ(FileOpenPath(file.c_str(), false, &ref), noErr);
    int16_t volume = -1;
    int32_t folder = -1;
    StringRef name = 0;
    EXPECT_EQ(apiFileInfoOfRef(ref, &volume, &folder, &name), noErr);
    EXPECT_EQ(lastErrorCode(), 0);
    EXPECT_EQ(StringRefText(name), "Open file.jvk");
    FileSpec filePlace;
    ASSERT_EQ(FileSpecFromPath(file.c_str(), &filePlace), noErr);
    EXPECT_EQ(folder, filePlace.folder);
    EXPECT_EQ(volume, filePlace.volume);
    delete String::fromRef(name);
    char shortBuffer[4];
    EXPECT_EQ(fileInfoOfRef(ref, &volume, &folder, shortBuffer, sizeof shortBuffer), paramErr) << "a name that does not fit";
    FileClose(ref);
    struct Case { int16_t ref; bool outputs; int32_t code; };
    for (const Case& c : {Case{0, true, kApiNoObject}, Case{ref, true, paramErr}, Case{ref, false, kApiNoObject},
                          Case{INT16_MAX, true, paramErr}, Case{-1, true, paramErr}}) {
        name = 0;
        EXPECT_EQ(apiFileInfoOfRef(c.ref, c.outputs ? &volume : nullptr, &folder, &name), c.code) << c.ref;
        EXPECT_EQ(lastErrorCode(), c.code) << c.ref;
        EXPECT_EQ(name, 0u);
    }
}

TEST_F(SaveTest, FailedBackupStillSavesAndReports320) {
    setPreference(kPrefSaveBitsByte, kPrefBackupsBit);
    setPreference(kPrefBackupCountByte, 3);
    ProjectObject* project = makeProject();
    const std::string file = path("Brochure.jvk");
    ASSERT_EQ(saveProjectToPath(project, file, 'D'), noErr);
    // The backup folder cannot be made: a plain file stands in its place.
    std::ofstream(path("blocked")) << "x";
    setBackupFolder(path("blocked") + "/backups");
    project->firstLayoutOfProject()->name.assign("Saved anyway");
    change(project);
    EXPECT_EQ(saveProjectAsCommanded(project), kBackupFailedCode);
    EXPECT_EQ(layoutsIn(file).front(), "Saved anyway");
    setBackupFolder("");
    change(project);
    ASSERT_EQ(saveProjectAsCommanded(project), noErr);
    EXPECT_TRUE(fs::exists(path("Brochure1.jvk")));
    EXPECT_EQ(project->firstLayoutOfProject()->saveFacts.backupNumber, 1);
}

// The file is written with the stamp of its save's options, and reads back with it.
TEST_F(SaveTest, TheFileTakesTheStampOfItsSave) {
    ProjectObject* project = makeProject();
    FileSpec filePlace;
    ASSERT_EQ(FileSpecFromPath(path("Stamped.jvk").c_str(), &filePlace), noErr);
    Handle reply = makeSaveReply(0, filePlace.volume, filePlace.folder, filePlace.name);
    for (int32_t stamp : {0x3075, 0, 0x7FFF, -1}) {
        SCOPED_TRACE(stamp);
        change(project);
        SaveOptions options(project, reply, 0, false);
        options.timeStampWord = stamp;
        EXPECT_EQ(saveStepResult([&] { DocumentWriter().saveProject(project, options, reply, kSaveNeverAsk); }), noErr);
        const Bytes bytes = bytesOf(path("Stamped.jvk"));
        Handle image = HandleNew(static_cast<int32_t>(bytes.size()));
        ASSERT_NE(image, nullptr);
        std::memcpy(*image, bytes.data(), bytes.size());
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), kDocumentDirectoryBlock,
                                   kLittleEndianOrder);
            const int32_t part = readLayoutDirectory(file, 'D').partOf(kStampPart);
            ASSERT_NE(part, 0);
            const std::vector<uint8_t> stored = partBytes(file, part);
            ASSERT_GE(stored.size(), 2u);
            EXPECT_EQ(static_cast<int16_t>(stored[0] | stored[1] << 8), static_cast<int16_t>(stamp));
        }
        HandleDispose(image);
    }
    HandleDispose(reply);
}

// A failed save of a layout without project leaves the layout as it was: its version
// letter, which the save sets to the target's before writing, comes back.
TEST_F(SaveTest, FailedSaveOfALayoutWithoutProjectPutsItBack) {
    DocumentRecord& layout = addLayoutWithoutProject();
    layout.name.assign("Alone");
    fillLayout(layout);
    layout.versionLetter = 'C';
    layout.saveFacts.converted = true;
    layout.saveFacts.templateKind = true;
    setDocumentModifiedState(layout, 1);
    FileSpec filePlace;
    ASSERT_EQ(FileSpecFromPath(path("Alone.jvd").c_str(), &filePlace), noErr);
    Handle reply = makeSaveReply(0, filePlace.volume, filePlace.folder, filePlace.name);
    FileFailCall(FileCall::kRename, 1);
    EXPECT_NE(saveStepResult([&] { DocumentWriter().saveStandaloneLayout(&layout, reply, 'D'); }), noErr);
    FileClearFaults();
    EXPECT_EQ(layout.versionLetter, 'C');
    EXPECT_TRUE(layout.saveFacts.converted);
    EXPECT_TRUE(layout.saveFacts.templateKind);
    EXPECT_FALSE(fs::exists(path("Alone.jvd")));
    EXPECT_EQ(saveStepResult([&] { DocumentWriter().saveStandaloneLayout(&layout, reply, 'D'); }), noErr);
    EXPECT_EQ(layout.versionLetter, 'D');
    EXPECT_FALSE(layout.saveFacts.converted);
    HandleDispose(reply);
    documentTable().closeDocument(layout.documentIndex);
}

// A file a layout without project lives in is busy for another save, as a file another
// project holds is: replacing it would leave the layout's next save replacing that save.
TEST_F(SaveTest, AFileALayoutWithoutProjectLivesInIsBusy) {
    DocumentRecord& alone = addLayoutWithoutProject();
    alone.name.assign("Alone");
    fillLayout(alone);
    FileSpec filePlace;
    ASSERT_EQ(FileSpecFromPath(path("Alone.jvd").c_str(), &filePlace), noErr);
    Handle reply = makeSaveReply(0, filePlace.volume, filePlace.folder, filePlace.name);
    ASSERT_EQ(saveStepResult([&] { DocumentWriter().saveStandaloneLayout(&alone, reply, 'D'); }), noErr);
    HandleDispose(reply);
    const auto before = folderContents(folder_);
    ProjectObject* project = makeProject();
    EXPECT_EQ(saveProjectToPath(project, path("Alone.jvd"), 'D'), fBsyErr);
    EXPECT_TRUE(folderContents(folder_) == before) << "the layout's file is as it was";
    // Its own save in place still goes through.
    setDocumentModifiedState(alone, 1);
    EXPECT_EQ(saveLayoutsToPath({&alone}, path("Alone.jvd"), 'D'), noErr);
    documentTable().closeDocument(alone.documentIndex);
}

// What modules are told in the blocks of a save's hooks: the project, the target letter,
// the output, the layouts' ids (hook 607) and the result (hook 608: 0 after a written save,
// 0x7FFF for a letter that is neither 'C' nor 'D', which then writes nothing).
struct HookBlocksSeen {
    SaveAskTargetBlock ask{};
    BeforeSaveBlock before{};
    BeforeWriteLayoutsBlock write{};
    std::vector<int32_t> layoutIds;
    std::vector<AfterSaveBlock> after;
    SaveDoneBlock done{};
    int doneCount = 0;
} hookBlocksSeen;
int32_t keepAskBlock(void* b) { hookBlocksSeen.ask = *static_cast<SaveAskTargetBlock*>(b); return 0; }
int32_t keepBeforeBlock(void* b) { hookBlocksSeen.before = *static_cast<BeforeSaveBlock*>(b); return 0; }
int32_t keepWriteBlock(void* b) {
    hookBlocksSeen.write = *static_cast<BeforeWriteLayoutsBlock*>(b);
    Handle ids = hookBlocksSeen.write.layoutIds;
    hookBlocksSeen.layoutIds.clear();
    for (int32_t at = 0; ids && at + 4 <= HandleSize(ids); at += 4) {
        int32_t id = 0;
        std::memcpy(&id, *ids + at, sizeof id);
        hookBlocksSeen.layoutIds.push_back(id);
    }
    return 0;
}
int32_t keepAfterBlock(void* b) { hookBlocksSeen.after.push_back(*static_cast<AfterSaveBlock*>(b)); return 0; }
int32_t keepDoneBlock(void* b) {
    hookBlocksSeen.done = *static_cast<SaveDoneBlock*>(b);
    ++hookBlocksSeen.doneCount;
    return 0;
}

TEST_F(SaveTest, HookBlocksOfASave) {
    std::vector<std::pair<int16_t, uint16_t>> handles;
    for (auto [hook, handler] : {std::pair{kHookSaveAskTarget, &keepAskBlock}, {kHookBeforeSave, &keepBeforeBlock},
                                 {kHookBeforeWriteLayouts, &keepWriteBlock}, {kHookAfterSave, &keepAfterBlock},
                                 {kHookSaveDone, &keepDoneBlock}}) {
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(hook, handler, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
        handles.push_back({hook, handle});
    }
    hookBlocksSeen = {};
    ProjectObject* project = makeProject();
    const std::string file = path("Brochure.jvk");
    ASSERT_EQ(saveProjectToPath(project, file, 'D'), noErr);
    EXPECT_EQ(hookBlocksSeen.ask.projectId, project->projectId);
    EXPECT_EQ(hookBlocksSeen.ask.askUser, 0);
    EXPECT_EQ(hookBlocksSeen.ask.formatLetter, 'D');
    EXPECT_EQ(hookBlocksSeen.before.firstLayoutId, -1) << "a project is saved";
    EXPECT_EQ(hookBlocksSeen.before.projectId, project->projectId);
    EXPECT_EQ(hookBlocksSeen.before.formatLetter, 'D');
    EXPECT_EQ(hookBlocksSeen.write.projectId, project->projectId);
    EXPECT_GT(hookBlocksSeen.write.outputRef, 0);
    EXPECT_EQ(hookBlocksSeen.write.formatLetter, 'D');
    EXPECT_EQ(hookBlocksSeen.write.targetIsCurrent, 0) << "the first save names a new file";
    std::vector<int32_t> ids;
    for (DocumentRecord* layout : project->layoutRecords()) ids.push_back(layout->documentId);
    EXPECT_EQ(hookBlocksSeen.layoutIds, ids);
    ASSERT_EQ(hookBlocksSeen.after.size(), 1u);
    EXPECT_EQ(hookBlocksSeen.after[0].projectId, project->projectId);
    EXPECT_EQ(hookBlocksSeen.after[0].formatLetter, 'D');
    EXPECT_EQ(hookBlocksSeen.after[0].result, 0);
    EXPECT_EQ(hookBlocksSeen.doneCount, 1);
    EXPECT_EQ(hookBlocksSeen.done.projectId, project->projectId);

    // Saved in place, the target is the current file.
    change(project);
    ASSERT_EQ(saveProjectAsCommanded(project), noErr);
    EXPECT_EQ(hookBlocksSeen.write.targetIsCurrent, 1);

    // A letter other than 'C' and 'D' is reported as cancelled, and nothing is written.
    const auto before = folderContents(folder_);
    hookBlocksSeen.after.clear();
    hookBlocksSeen.doneCount = 0;
    change(project);
    EXPECT_EQ(saveProjectToPath(project, path("Other.jvk"), 'E'), kSaveCancelledCode);
    ASSERT_EQ(hookBlocksSeen.after.size(), 1u);
    EXPECT_EQ(hookBlocksSeen.after[0].result, kSaveCancelledCode);
    EXPECT_EQ(hookBlocksSeen.after[0].formatLetter, 'E');
    EXPECT_EQ(hookBlocksSeen.doneCount, 0);
    EXPECT_EQ(folderContents(folder_), before);
    EXPECT_NE(project->modifiedState, 0);

    // A layout without project names itself, no project, and hears no hook 608.
    hookBlocksSeen.after.clear();
    DocumentRecord& alone = addLayoutWithoutProject();
    alone.name.assign("Alone");
    fillLayout(alone);
    ASSERT_EQ(saveLayoutsToPath({&alone}, path("Alone.jvd"), 'D'), noErr);
    EXPECT_EQ(hookBlocksSeen.before.firstLayoutId, alone.documentId);
    EXPECT_EQ(hookBlocksSeen.before.projectId, -1);
    EXPECT_TRUE(hookBlocksSeen.after.empty());
    documentTable().closeDocument(alone.documentIndex);
    for (auto [hook, handle] : handles) unregisterHookHandler(hook, handle);
}

// A copy of chosen layouts lets modules change the choice (hooks 761, then 850, with the
// target letter): what they leave is written; when they leave none, -50 and nothing is.
std::vector<int32_t> layoutChoiceAnswer;
uint8_t layoutChoiceLetter = 0;
int layoutChoiceConfirmed = 0;
int32_t answerLayoutChoice(void* data) {
    auto* block = static_cast<LayoutSetBlock*>(data);
    layoutChoiceLetter = block->value;
    Handle ids = HandleNew(static_cast<int32_t>(layoutChoiceAnswer.size() * sizeof(int32_t)));
    if (!layoutChoiceAnswer.empty()) std::memcpy(*ids, layoutChoiceAnswer.data(), layoutChoiceAnswer.size() * sizeof(int32_t));
    block->ids = ids;
    return 0;
}
int32_t noteLayoutChoiceConfirmed(void*) {
    ++layoutChoiceConfirmed;
    return 0;
}

TEST_F(SaveTest, ModulesChangeWhichLayoutsACopyTakes) {
    uint16_t choice = 0, confirmed = 0;
    ASSERT_EQ(registerHookHandler(kHookConfirmLayoutSet, answerLayoutChoice, kHookModeInTurn, kHookPriorityFirst, &choice), 0);
    ASSERT_EQ(registerHookHandler(kHookLayoutSetConfirmed, noteLayoutChoiceConfirmed, kHookModeInTurn, kHookPriorityFirst,
                                  &confirmed), 0);
    ProjectObject* project = makeProject();
    DocumentRecord* inside = project->layoutRecords().back();
    layoutChoiceAnswer = {inside->documentId};
    layoutChoiceConfirmed = 0;
    ASSERT_EQ(saveLayoutsToPath(project->layoutRecords(), path("Copy.jvk"), 'D'), noErr);
    EXPECT_EQ(layoutChoiceLetter, 'D');
    EXPECT_EQ(layoutChoiceConfirmed, 1);
    EXPECT_EQ(layoutsIn(path("Copy.jvk")), (std::vector<std::string>{"Inside"}));

    layoutChoiceAnswer = {};
    const auto before = folderContents(folder_);
    EXPECT_EQ(saveLayoutsToPath(project->layoutRecords(), path("None.jvk"), 'D'), paramErr);
    EXPECT_EQ(folderContents(folder_), before);
    unregisterHookHandler(kHookConfirmLayoutSet, choice);
    unregisterHookHandler(kHookLayoutSetConfirmed, confirmed);
}

// A file rewritten in place tells modules through hook 554 where its output lies: the
// temporary beside the target, never the target itself; a fresh file (the first save, or
// Save As to a new name) does not raise it.
struct OpenOutputSeen {
    int count = 0;
    int16_t projectFileRef = 0;
    std::string output, current;
    bool outputExisted = false;
    uint8_t one = 0;
} openOutputSeen;
int32_t noteOpenOutput(void* data) {
    auto* block = static_cast<SaveOpenOutputBlock*>(data);
    ++openOutputSeen.count;
    openOutputSeen.projectFileRef = block->projectFileRef;
    openOutputSeen.one = block->one;
    char text[kFilePathMax];
    if (auto* f = static_cast<const FileSpec*>(ObjectFromRef(block->outputSpec)); f && FileSpecToPath(*f, text) == noErr) {
        openOutputSeen.output = text;
        openOutputSeen.outputExisted = fs::exists(text);
    }
    if (auto* f = static_cast<const FileSpec*>(ObjectFromRef(block->currentSpec)); f && FileSpecToPath(*f, text) == noErr)
        openOutputSeen.current = text;
    block->handled = 1;
    return 0;
}

TEST_F(SaveTest, RewritingInPlaceRaisesHook554WithTheTemporary) {
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookSaveOpenOutput, noteOpenOutput, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    openOutputSeen = {};
    ProjectObject* first = makeProject();
    const std::string file = path("Brochure.jvk");
    ASSERT_EQ(saveProjectToPath(first, file, 'D'), noErr);
    EXPECT_EQ(openOutputSeen.count, 0) << "a fresh file";
    projectRegistry->closeProject(first);

    ProjectObject* project = nullptr;
    ASSERT_EQ(openFile(file, &project), 0);
    ASSERT_NE(project, nullptr);
    project->firstLayoutOfProject()->name.assign("Rewritten");
    change(project);
    EXPECT_EQ(saveProjectAsCommanded(project), noErr);
    EXPECT_EQ(openOutputSeen.count, 1);
    EXPECT_EQ(openOutputSeen.one, 1);
    EXPECT_EQ(openOutputSeen.projectFileRef, project->model.documentFile ? project->model.documentFile->referenceNumber() : 0);
    EXPECT_EQ(openOutputSeen.current, file);
    EXPECT_NE(openOutputSeen.output, file) << "the output is never the current file";
    EXPECT_EQ(FolderOfPath(openOutputSeen.output), folder_);
    EXPECT_TRUE(openOutputSeen.outputExisted);
    EXPECT_FALSE(fs::exists(openOutputSeen.output)) << "put in the target's place";
    projectRegistry->closeProject(project);
    EXPECT_EQ(layoutsIn(file).front(), "Rewritten") << "a handler that answers handled does not stop the write";
    ProjectObject* other = makeProject("Other");
    ASSERT_EQ(saveProjectToPath(other, path("Other.jvk"), 'D'), noErr);
    change(other);
    ASSERT_EQ(saveProjectToPath(other, path("Other copy.jvk"), 'D'), noErr);
    EXPECT_EQ(openOutputSeen.count, 1) << "Save As to a new name writes a fresh file";
    unregisterHookHandler(kHookSaveOpenOutput, handle);
}

// Opening an automatic-save file itself: with its project file gone the user is asked
// (message 532) whether it becomes that file, and it is renamed and read; declined, nothing
// is opened nor renamed. With the project file there, it is read as that file's newer
// state. A template's automatic-save file goes back to the template's own name.
TEST_F(SaveTest, OpeningAnAutomaticSaveFileItself) {
    setPreference(kPrefSaveBitsByte, kPrefAutoSaveBit);
    const auto leaveAutoSave = [&](const char* projectName, const char* fileName, const char* layoutName) {
        ProjectObject* project = makeProject(projectName);
        const std::string file = path(fileName);
        ASSERT_EQ(saveProjectToPath(project, file, 'D'), noErr);
        project->firstLayoutOfProject()->name.assign(layoutName);
        change(project);
        ASSERT_EQ(project->saveFacts.keeper->autoSave(), noErr);
        const std::string autoSave = project->saveFacts.keeper->autoSavePath();
        std::ofstream(path("keep"), std::ios::binary) << bytesOf(autoSave);
        projectRegistry->closeProject(project);
        fs::rename(path("keep"), autoSave);
        ASSERT_EQ(FilePathSetNote(autoSave.c_str(), "galley.autosave-of", fileName), noErr);
    };
    leaveAutoSave("Brochure", "Brochure.jvk", "Recovered");
    const std::string autoSave = path("Brochure.A$V");
    EXPECT_EQ(projectNameFromAutoSaveName(autoSave), "Brochure.jvk");

    // The project file is there: read as its newer state.
    AlertLogClear();
    ProjectObject* opened = nullptr;
    ASSERT_EQ(openFile(autoSave, &opened), 0);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->firstLayoutOfProject()->name.str(), "Recovered");
    EXPECT_EQ(projectFilePath(*opened), path("Brochure.jvk"));
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().message, kAutoSaveReadAlert);
    projectRegistry->closeProject(opened);

    // The project file is gone: declined, nothing changes; accepted, renamed and read.
    fs::remove(path("Brochure.jvk"));
    for (int16_t answer : {int16_t{2}, int16_t{1}}) {
        SCOPED_TRACE(answer);
        AlertLogClear();
        AlertSetResponder([answer](const AlertRecord&) { return answer; });
        const int16_t code = openFile(autoSave, &opened);
        ASSERT_FALSE(AlertLog().empty());
        EXPECT_EQ(AlertLog().front().alertId, kRevertToAutoSaveAlert);
        if (answer != 1) {
            EXPECT_EQ(code, kSaveCancelledCode);
            EXPECT_TRUE(fs::exists(autoSave));
            EXPECT_FALSE(fs::exists(path("Brochure.jvk")));
            EXPECT_EQ(opened, nullptr);
            continue;
        }
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(fs::exists(autoSave));
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->firstLayoutOfProject()->name.str(), "Recovered");
        EXPECT_EQ(projectFilePath(*opened), path("Brochure.jvk"));
        projectRegistry->closeProject(opened);
    }
    EXPECT_EQ(layoutsIn(path("Brochure.jvk")).front(), "Recovered");

    // The noted name decides: a template's file goes back to the template's name.
    leaveAutoSave("Plan", "Plan.jvt", "Kept");
    fs::remove(path("Plan.jvt"));
    AlertSetResponder([](const AlertRecord&) { return int16_t{1}; });
    ASSERT_EQ(openFile(path("Plan.A$V"), &opened), 0);
    EXPECT_TRUE(fs::exists(path("Plan.jvt")));
    EXPECT_FALSE(fs::exists(path("Plan.jvk")));
    if (opened) projectRegistry->closeProject(opened);
    // A file of that name that is no document this program reads is not renamed, nor asked
    // about: its open fails as any such file's does.
    std::ofstream(path("Junk.A$V")) << "not a document";
    AlertLogClear();
    AlertSetResponder([](const AlertRecord&) { return int16_t{1}; });
    opened = nullptr;
    EXPECT_NE(openFile(path("Junk.A$V"), &opened), 0);
    EXPECT_EQ(opened, nullptr);
    EXPECT_TRUE(fs::exists(path("Junk.A$V")));
    EXPECT_FALSE(fs::exists(path("Junk.jvk")));
    for (const AlertRecord& alert : AlertLog()) EXPECT_NE(alert.alertId, kRevertToAutoSaveAlert);
    // A note is followed only as the suffix of the project file the name stands for: not one
    // naming another folder, one whose zero byte would cut it to the folder itself or its
    // parent, nor one naming another file (a copy of an automatic-save file under a name
    // of its own keeps its source's note, and a save must not go over that source).
    std::ofstream(path("Odd.A$V")) << "x";
    for (const std::string& note : {std::string("../elsewhere.jvk"), std::string("..\0", 3),
                                    std::string(".\0.jvk", 6), std::string("Other.jvk\0", 10),
                                    std::string("Brochure.jvk"), std::string("Odd.A$V.jvk")}) {
        ASSERT_EQ(FilePathSetNote(path("Odd.A$V").c_str(), "galley.autosave-of", note), noErr);
        EXPECT_EQ(projectNameFromAutoSaveName(path("Odd.A$V")), "Odd.jvk") << note.size();
    }
    EXPECT_TRUE(isAutoSaveName("x.a$v"));
    EXPECT_FALSE(isAutoSaveName(".A$V"));
    EXPECT_EQ(projectNameFromAutoSaveName(path("Brochure.jvk")), "");
}

// A project opened from a file saves back to it without asking; one opened only to read,
// or a template, asks for a place (here cancelled, the file untouched).
TEST_F(SaveTest, AnOpenedProjectSavesToItsOwnFile) {
    const std::string file = path("Brochure.jvk");
    ProjectObject* first = makeProject();
    ASSERT_EQ(saveProjectToPath(first, file, 'D'), noErr);
    projectRegistry->closeProject(first);
    struct Case { uint32_t flags; bool asks; };
    for (const Case& c : {Case{0, false}, Case{kOpenReadOnly, true}}) {
        SCOPED_TRACE(c.flags);
        const Bytes before = bytesOf(file);
        fileOperationFlags = c.flags;
        ProjectObject* project = nullptr;
        ASSERT_EQ(openFile(file, &project), 0);
        fileOperationFlags = 0;
        ASSERT_NE(project, nullptr);
        project->firstLayoutOfProject()->name.assign("Saved back");
        change(project);
        asked = 0;
        EXPECT_EQ(saveProjectAsCommanded(project), c.asks ? kSaveCancelledCode : int16_t{noErr});
        EXPECT_EQ(asked, c.asks ? 1 : 0);
        projectRegistry->closeProject(project);
        if (c.asks) EXPECT_EQ(bytesOf(file), before);
        else EXPECT_EQ(layoutsIn(file).front(), "Saved back");
    }
}

}  // namespace

// A document file lends its resource tables for a call: an open project's own when the
// file is open, else those of the file opened for the call (the same styles, in other
// tables) and closed after it, the layout that was current current again; a file that
// cannot be read says why and opens nothing.
TEST_F(SaveTest, ADocumentFileLendsItsResourceTablesForOneCall) {
    ProjectObject* project = makeProject();
    const std::string file = path("Brochure.gly");
    ASSERT_EQ(saveProjectToPath(project, file, 'D'), noErr);
    fs::copy_file(file, path("Copy.gly"));
    int32_t projectId = -1;
    project->getProjectId(&projectId);
    ResourceTables* own = resourceTablesOfProject(projectId);
    ASSERT_NE(own, nullptr);
    auto dashNames = [](ResourceTables& tables) {
        std::vector<std::string> names;
        const DashStyleList* list = dashesOf(&tables);
        for (int32_t i = 0; list && i < list->count(); ++i) names.push_back(list->resourceAtIndex(i)->name());
        return names;
    };
    const std::vector<std::string> ownNames = dashNames(*own);
    ASSERT_FALSE(ownNames.empty());
    auto projectCount = [] {
        size_t count = 0;
        for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->projectAfter(p)) ++count;
        return count;
    };
    DocumentRecord* const current = currentDocument();
    const size_t projects = projectCount();
    std::string why;
    ResourceTables* lent = nullptr;
    EXPECT_TRUE(withDocumentFileTables(file, [&](ResourceTables& tables) { lent = &tables; }, &why)) << why;
    EXPECT_EQ(lent, own) << "the open project's own tables";
    std::vector<std::string> copyNames;
    size_t projectsDuring = 0;
    EXPECT_TRUE(withDocumentFileTables(path("Copy.gly"), [&](ResourceTables& tables) {
        lent = &tables;
        copyNames = dashNames(tables);
        projectsDuring = projectCount();
    }, &why)) << why;
    EXPECT_NE(lent, own);
    EXPECT_EQ(copyNames, ownNames);
    EXPECT_EQ(projectsDuring, projects + 1);
    EXPECT_EQ(projectCount(), projects) << "the copy was closed";
    EXPECT_EQ(currentDocument(), current);
    // A call that throws closes the copy all the same.
    EXPECT_THROW(withDocumentFileTables(path("Copy.gly"), [](ResourceTables&) { throw std::runtime_error("stop"); }, &why),
                 std::runtime_error);
    EXPECT_EQ(projectCount(), projects);
    fs::create_directory(path("folder.gly"));
    std::ofstream(path("text.gly")) << "no document";
    for (const char* name : {"gone.gly", "folder.gly", "text.gly"}) {
        SCOPED_TRACE(name);
        bool called = false;
        why.clear();
        EXPECT_FALSE(withDocumentFileTables(path(name), [&](ResourceTables&) { called = true; }, &why));
        EXPECT_FALSE(called);
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(projectCount(), projects);
    }
}

// A full document table refuses an open before the file is read, on the open command's road
// (the code) and through a path (the reason); with too few slots for all of a project's
// layouts the file is read and refused with nothing left open; with enough, it opens.
TEST_F(SaveTest, AnOpenAtAFullDocumentTableIsRefusedAndLeavesNothingOpen) {
    ProjectObject* project = makeProject();
    const std::string file = path("Brochure.jvk");
    ASSERT_EQ(saveProjectToPath(project, file, 'D'), noErr);
    const int slotsOfProject = int(project->layoutRecords().size());
    projectRegistry->closeProject(project);
    std::ofstream(path("other.jvk")) << "not a document";
    auto projectCount = [] {
        size_t count = 0;
        for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->projectAfter(p)) ++count;
        return count;
    };
    DocumentTable& all = documentTable();
    for (int freeLeft = 0; freeLeft <= slotsOfProject; ++freeLeft) {
        std::vector<DocumentIndex> claimed;
        for (DocumentIndex i = 0; i < 16380; ++i)
            if (!all.isDocumentSlotInUse(i) && all.claimDocumentSlot(i, nullptr, 0, 0)) claimed.push_back(i);
        for (int k = 0; k < freeLeft; ++k) {
            all.freeDocumentSlot(claimed.back());
            claimed.pop_back();
        }
        const bool fits = freeLeft >= slotsOfProject;
        ProjectObject* opened = nullptr;
        EXPECT_EQ(openFile(file, &opened), fits ? 0 : memFullErr) << freeLeft << " slots free";
        if (opened) projectRegistry->closeProject(opened);
        EXPECT_EQ(projectCount(), 0u);
        FileSpec location;
        int32_t projectId = -1;
        DocumentId documentId = -1;
        std::string why;
        EXPECT_EQ(openDocumentPath(file, &location, &projectId, &documentId, &why), fits) << freeLeft << " slots free";
        if (fits) projectRegistry->closeProject(projectRegistry->projectById(projectId));
        else EXPECT_EQ(why, freeLeft == 0 ? "too many documents are open" : ResultCodeText(memFullErr));
        EXPECT_EQ(projectCount(), 0u);
        if (freeLeft == 0) {
            EXPECT_EQ(openFile(path("other.jvk"), &opened), memFullErr) << "not read: not found damaged";
        }
        for (DocumentIndex i : claimed) all.freeDocumentSlot(i);
    }
    ProjectObject* opened = nullptr;
    ASSERT_EQ(openFile(file, &opened), 0);
    projectRegistry->closeProject(opened);
}
