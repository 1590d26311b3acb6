// The document writer's save state (its owned object, giving the written file to the
// project and giving up a save target) and the windowless query of add-on modules.
#include "document/document_save_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "document/tests/project_test_support.h"
#include "fileformat/block_document_file.h"
#include "fileformat/format_handler.h"
#include "toolbox/api_error.h"
#include "toolbox/files.h"
#include "toolbox/tests/temp_file.h"

namespace {

// Adds one to the test's counter on deletion, which makes it visible when the save state gives up
// the object it owns.
struct Counted : SaveAuxiliary {
    explicit Counted(int* gone) : gone_(gone) {}
    ~Counted() override { ++*gone_; }
    int* gone_;
};

// Builds a document file over a memory handle, so no disk file is needed. The handle stays the
// caller's: the test disposes of both images itself after the files are gone.
DocumentFile* newMemoryFile(Handle image) {
    return new BlockDocumentFile(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
}

}  // namespace

using DocumentSaveStateTest = ProjectTest;

TEST_F(DocumentSaveStateTest, TheAuxiliaryObjectIsReplacedOnlyByAnother) {
    int gone = 0;
    DocumentSaveState state;
    state.replaceWriterObject(new Counted(&gone));
    state.replaceWriterObject(nullptr);
    EXPECT_EQ(gone, 0) << "null changes nothing";
    state.replaceWriterObject(new Counted(&gone));
    EXPECT_EQ(gone, 1) << "the old one is deleted";
    // Replacing with null is ignored, so the owning pointer has to be reset directly to get rid of
    // the last object.
    state.auxiliary.reset();
    EXPECT_EQ(gone, 2);
}

TEST_F(DocumentSaveStateTest, TheWrittenFileGoesToTheProjectAndAGivenUpTargetIsCut) {
    ProjectObject* project = newProject("Saved");
    Handle images[2] = {HandleNew(0), HandleNew(0)};
    DocumentSaveState state;
    state.project = project;
    state.count = 3;
    // The fields start non-zero, so the zeros checked later must come from the calls under test.
    state.targetPending = state.fileDetached = 1;
    setProjectFile(project, newMemoryFile(images[0]));  // the file open before the save
    state.savedFile = newMemoryFile(images[1]);
    state.attachSavedFile();
    // The project and the save state now point to the same file object. Giving up the target
    // deletes it once and therefore has to clear both pointers.
    EXPECT_EQ(project->model.documentFile, state.savedFile) << "the old file was deleted for it";
    EXPECT_EQ(state.fileDetached, 0);

    char name[] = "/tmp/galley_target_XXXXXX";
    makeTempFile(name);
    int16_t ref = 0;
    ASSERT_EQ(FileOpenPath(name, true, &ref), noErr);
    int32_t n = 5;
    ASSERT_EQ(FileWrite(ref, &n, "bytes"), noErr);
    // The target is cut to length 0 but stays open, so the caller still has to close it. The five
    // bytes written before make the cut visible.
    EXPECT_EQ(state.discardSaveTarget(ref), noErr);
    EXPECT_EQ(project->model.documentFile, nullptr);
    EXPECT_EQ(state.savedFile, nullptr) << "the file went with the project's";
    EXPECT_EQ(state.targetPending, 0);
    EXPECT_EQ(state.count, 0);
    // Starting from -1 keeps a failed length call from looking like an empty file.
    int32_t size = -1;
    EXPECT_EQ(FileGetLength(ref, &size), noErr);
    EXPECT_EQ(size, 0);
    FileClose(ref);
    removeTempFile(name);
    EXPECT_NE(state.discardSaveTarget(ref), noErr) << "a closed file gives the file service's error";
    for (Handle h : images) HandleDispose(h);
}

TEST_F(DocumentSaveStateTest, WindowlessIsTheOwnViewOfAStandaloneDocument) {
    const DocumentIndex index = addLayout(newProject("Views"), "Layout");
    DocumentRecord& layout = record(index);
    struct Case {
        DocumentId id;
        bool withResult;
        int32_t want;
        uint8_t result;
        const char* why;
    };
    // The order of the checks shows in the rows: id -1 is refused before the result is touched, so
    // 0xEE remains. An unknown id fails too, but its result has already been set to 0.
    const Case cases[] = {
        {-1, true, kApiNoObject, 0xEE, "id -1 is no document; the result is not touched"},
        {layout.documentId, false, kApiOutOfRange, 0, "no result variable"},
        {0, true, 0, 0, "id 0 answers no at once"},
        {layout.documentId + 100, true, kApiNoObject, 0, "an unknown id"},
        {layout.documentId, true, 0, 0, "a document with a window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A stale error of 99 is planted, so that a successful call is seen to reset the code to
        // 0.
        setLastError(99);
        uint8_t result = 0xEE;
        EXPECT_EQ(documentIsWindowless(c.id, c.withResult ? &result : nullptr), c.want);
        EXPECT_EQ(lastErrorCode(), c.want);
        if (c.withResult) { EXPECT_EQ(result, c.result); }
    }
    StandaloneViewState* saved = layout.standaloneView;
    StandaloneViewState own{};
    layout.standaloneView = &own;
    uint8_t result = 0;
    EXPECT_EQ(documentIsWindowless(layout.documentId, &result), 0);
    EXPECT_EQ(result, 1);
    // The view state is a local variable, so the record must get its old pointer back before the
    // test ends and the layout is closed.
    layout.standaloneView = saved;
}
