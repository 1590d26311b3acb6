// The add-on entries on project files: a table of bad arguments against the codes and the
// error pair; layouts written into memory and to files, read back and compared; what the
// entries tell of files on disk; layouts copied between projects.
#include "document/project_file_entries.h"
#include "document/open/document_file_job.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/document_file_info.h"
#include "document/document_file_io.h"
#include "document/document_save_state.h"
#include "document/layout_set.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_creation.h"
#include "document/print_layout_type.h"
#include "document/project_entries.h"
#include "document/layout_type_table.h"
#include "document/tests/project_test_support.h"
#include "fileformat/block_document_file.h"
#include "fileformat/format_handler.h"
#include "toolbox/api_error.h"
#include "toolbox/files.h"
#include "modules/hook_bus.h"
#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "document/save/save_entries.h"
#include "document/save/save_facts.h"
#include "document/current_document.h"
#include "toolbox/tests/temp_folder.h"
#include <fstream>
#include <memory>

namespace {

// A hook handler that says no: the refusal travels in the answer field of the question block,
// while the return value stays 0, so the handler itself counts as having run without error. The
// append test registers it for kHookMayChangeProject and expects the append to stop before it
// copies anything.
int32_t refuseProjectChange(void* block) {
    static_cast<ProjectQuestionBlock*>(block)->answer = 0;
    return 0;
}

// A project's open file that says where it lives and what it is linked to.
class PlacedFile : public BlockDocumentFile {
public:
    // The image stays the caller's. The fixture keeps it in fileImage_ and disposes it itself, so
    // the handle has to outlive this object. Both strings are taken by value and moved in, so the
    // paths do not depend on the caller's strings.
    PlacedFile(Handle image, std::string path, std::string linked)
        : BlockDocumentFile(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder),
          path_(std::move(path)), linked_(std::move(linked)) {}
    std::string fileSpec() override { return path_; }
    // An empty string means the project is linked to nothing. checkProjectFile then answers with
    // the project's own path; with a link it answers with the linked path instead and sets its
    // second flag.
    std::string linkedFileSpec() override { return linked_; }

private:
    std::string path_, linked_;
};

// Every test starts with a project "Book" that holds one print layout, "Cover". Handles and paths
// stored in the members are cleaned up by TearDown even when an ASSERT ends a test early; handles
// a test keeps in local variables must be disposed by the test itself.
class ProjectFileEntriesTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        // The reporter captures this, so it must be taken out before the fixture dies. It keeps
        // the code and drops the second argument; the detail of an error is read through
        // lastErrorSecondary instead.
        setApiErrorReporter([this](int32_t code, int32_t) { reported_.push_back(code); });
        // The type has to be in place before createLayout below names kPrintLayoutType. TearDown
        // removes it again, after the registry has stopped.
        installPrintLayoutType();
        project_ = newProject("Book");
        const String name("Cover");
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which
        // is why TearDown has to cope with handles and paths that were never set.
        ASSERT_EQ(createLayout(project_->projectId, name.ref(), kPrintLayoutType, 0, &layout_), 0);
    }
    void TearDown() override {
        setApiErrorReporter(nullptr);
        for (Handle* h : {&spec_, &image_, &fileImage_}) HandleDisposeClear(h);
        if (!path_.empty()) std::remove(path_.c_str());
        // A path_ that came from newFile is listed here too, so it is removed twice. The second
        // std::remove fails because the file has gone, and its result is ignored.
        for (const std::string& p : others_) std::remove(p.c_str());
        stopProjectRegistry();
        removePrintLayoutType();
        presetTable().clear();
        ProjectTest::TearDown();
    }
    // Builds a file location in the form the entries read: a header with the kind, then the path
    // with its closing zero. For "/tmp" the handle is the header plus 5 bytes. The kind is not
    // checked here, so a test can also build one that the entries refuse. The caller owns the
    // handle.
    static Handle specOf(int16_t kind, const std::string& path) {
        Handle h = HandleNewClear(static_cast<int32_t>(sizeof(FileSpecHeader) + path.size() + 1));
        HandleAs<FileSpecHeader>(h)->kind = kind;
        std::memcpy(*h + sizeof(FileSpecHeader), path.c_str(), path.size() + 1);
        return h;
    }
    // A new file with a numbered name in /tmp, removed at the end.
    std::string newFile(const char* stem) {
        std::vector<int16_t> refs;
        std::vector<std::string> paths;
        EXPECT_EQ(FileCreateNumbered("/tmp", stem, {".jvk"}, &refs, &paths), noErr);
        // The file is closed at once and left with no content, so a test can later take a length
        // of 0 as proof that a save wrote nothing, and the entries do not meet a file this helper
        // still holds open.
        FileClose(refs[0]);
        // Recorded before the path is handed out, so the file is removed even if the test stops at
        // its next line.
        others_.push_back(paths[0]);
        return paths[0];
    }
    // The status of the conversion is not looked at, so this also serves for a path where no file
    // exists; the tests use such a location as their missing file.
    static FileSpec fileAt(const std::string& path) {
        FileSpec location;
        FileSpecFromPath(path.c_str(), &location);
        return location;
    }
    // Reads a whole file into a handle the caller must dispose. A null handle means the path could
    // not be opened, whereas an empty file gives a handle of size 0.
    static Handle fileImage(const std::string& path) {
        int16_t ref = 0;
        if (FileOpenPath(path.c_str(), false, &ref) != noErr) return nullptr;
        int32_t length = 0;
        FileGetLength(ref, &length);
        Handle image = HandleNewClear(length);
        FileRead(ref, &length, *image);
        FileClose(ref);
        return image;
    }
    // Packs the ids as the list entries expect them, 4 bytes each without a count: two ids make 8
    // bytes, the second at offset 4. Order and duplicates are kept, since both matter to the
    // entries. The bytes are copied with memcpy because the handle holds plain characters.
    static Handle idsOf(std::initializer_list<DocumentId> ids) {
        Handle h = HandleNewClear(static_cast<int32_t>(ids.size() * 4));
        int32_t i = 0;
        for (DocumentId id : ids) std::memcpy(*h + 4 * i++, &id, 4);
        return h;
    }
    // EXPECT is used because GoogleTest's ASSERT macros cannot stand in a function that returns a
    // value. If the creation fails, the test goes on with whatever id createLayout left, -1 if it
    // set none.
    DocumentId addLayoutNamed(ProjectObject* project, const char* name) {
        const String text(name);
        DocumentId id = -1;
        EXPECT_EQ(createLayout(project->projectId, text.ref(), kPrintLayoutType, 0, &id), 0);
        return id;
    }
    // The project's open file: a file image that says it lives at the path.
    void giveProjectFile(ProjectObject* project, const std::string& path, const std::string& linked = {}) {
        // The old image is kept until setProjectFile has dropped the old file object, which still
        // refers to it. Disposing it first would leave that object with a dead handle for the
        // length of the call.
        Handle previous = fileImage_;
        fileImage_ = HandleNewClear(0);
        // The file object replaced here goes with the call; the image it read is ours.
        setProjectFile(project, new PlacedFile(fileImage_, path, linked));
        HandleDisposeClear(&previous);
    }

    // The layout that a file image holds, read into a new record, against the original.
    std::vector<std::string> differencesFrom(Handle image, uint8_t version, DocumentId layout = -1) {
        // The image is read into a document slot of its own, so the original record is never
        // overwritten. An empty result means the two records match; otherwise each string names a
        // difference.
        DocumentTable& table = documentTable();
        const DocumentIndex index = table.allocateDocumentSlot(nullptr, 0, 0);
        DocumentRecord& read = *table.documentAtIndex(index);
        read.documentId = table.assignDocumentId(index);
        initDocumentRecord(read);
        {
            // The version given here picks the format handler and must be the one the image was
            // written with. The inner block ends the file object before the records are compared;
            // the image stays with the caller.
            BlockDocumentFile file(nullptr, image, false, newFormatHandler(static_cast<char>(version)), 2,
                                   kLittleEndianOrder);
            readLayoutFile(read, file, version);
        }
        // A layout of -1 stands for the fixture's "Cover". The comparison has to come before
        // closeDocument, because read is a reference into the slot which that call gives up.
        std::vector<std::string> out = layoutDifferences(*layoutRecordOfId(layout == -1 ? layout_ : layout), read);
        table.closeDocument(index);
        return out;
    }

    ProjectObject* project_ = nullptr;
    DocumentId layout_ = -1;
    // spec_ is the location a test saves to, image_ the bytes it wrote or read back, and
    // fileImage_ the bytes behind the project's open file. They are separate because fileImage_
    // must stay alive as long as a PlacedFile uses it.
    Handle spec_, image_, fileImage_;
    std::string path_;
    std::vector<std::string> others_;
    // Codes in the order they were reported. Tests clear it just before the call they measure, so
    // that what setup reported does not count.
    std::vector<int32_t> reported_;
};

// Each code in the table is the position of the refused argument plus three: saveLayoutsAs gives 4
// for the project, 5 for the location, 6 for the list and 7 for the version. A new argument put in
// the middle of an entry would therefore shift the codes after it.
TEST_F(ProjectFileEntriesTest, BadArgumentsGiveTheirCodesInOrderAndAreReported) {
    const int32_t pid = project_->projectId;
    // The two projects made below take ids as well, so the unknown id is set far enough from pid
    // that they do not reach it.
    const int32_t unknown = pid + 99;
    ProjectObject* empty = newProject("Empty");
    ProjectObject* other = newProject("Other");
    const DocumentId elsewhere = addLayoutNamed(other, "Elsewhere");
    image_ = HandleNewClear(0);
    const std::string never = "/tmp/galley-never-written.jvk";
    spec_ = specOf(0, never);
    Handle badKind = specOf(2, never);
    // The prefix "/tmp/" comes on top of kFileSpecPathLimit letters, so the path is 5 characters
    // over that constant and is refused for its length alone; its kind is a valid 0.
    Handle longPath = specOf(0, "/tmp/" + std::string(kFileSpecPathLimit, 'a'));
    // The 4 letters fill the handle to its last byte with no zero after them. An entry must look
    // for the end of the path within the handle's size; searching on as for a C string would read
    // past the block.
    Handle unterminated = HandleNewClear(static_cast<int32_t>(sizeof(FileSpecHeader) + 4));
    std::memset(*unterminated + sizeof(FileSpecHeader), 'a', 4);
    Handle ids = idsOf({layout_});
    Handle foreign = idsOf({elsewhere});
    Handle repeated = idsOf({layout_, layout_});
    Handle mixed = idsOf({layout_, elsewhere});
    // One byte short of a single id, so the list is neither null nor empty and still holds no
    // whole layout id.
    Handle shortList = HandleNewClear(3);
    Handle none;
    const FileSpec missing = fileAt(never);
    const FileSpec folder = fileAt("/tmp");
    const String name("Name");
    FileSpec out;
    int32_t value = 0;
    int16_t result = 0;
    uint8_t u8 = 0;
    FourCharCode type = 0;
    // The cases with a null out pointer need a file that really exists; otherwise the file
    // argument would be refused first, with 4, and the later check would never be reached.
    const std::string existing = newFile("galley-existing");
    const FileSpec present = fileAt(existing);
    const int32_t emptyId = empty->projectId, otherId = other->projectId;
    auto D = int{'D'}, B = int{'B'};
    struct Case {
        const char* why;
        std::function<int32_t()> call;
        int32_t want;
    };
    // Rows with two bad arguments fix the order of the checks. saveProjectById answers 5 for an
    // overlong path with version B, so the path comes first; saveLayoutsAs answers 7 for version B
    // with a bad kind, so there the kind comes after the version. saveIncludedLayoutsAs looks at
    // location and version before the id. The lambdas capture by reference, so the handles must
    // live until the loop is done.
    const Case cases[] = {
        {"save layout: -1", [&] { return saveLayoutAs(-1, &spec_); }, 4},
        {"save layout: unknown layout", [&] { return saveLayoutAs(layout_ + 99, &spec_); }, 4},
        {"save layout: no file location", [&] { return saveLayoutAs(layout_, nullptr); }, 5},
        {"save layout: a null file location", [&] { return saveLayoutAs(layout_, &none); }, 5},
        {"save layout: a kind other than 0 and 1", [&] { return saveLayoutAs(layout_, &badKind); }, 5},
        {"save layout: a path of 260 characters", [&] { return saveLayoutAs(layout_, &longPath); }, 5},
        {"save layout: a path without its end", [&] { return saveLayoutAs(layout_, &unterminated); }, 5},
        {"to handle: project -1", [&] { return saveProjectToHandle(-1, &image_, 'D'); }, 4},
        {"to handle: unknown project", [&] { return saveProjectToHandle(unknown, &image_, 'D'); }, 4},
        {"to handle: no handle pointer", [&] { return saveProjectToHandle(pid, nullptr, 'D'); }, 5},
        {"to handle: a null handle", [&] { return saveProjectToHandle(pid, &none, 'D'); }, 5},
        {"to handle: version B", [&] { return saveProjectToHandle(pid, &image_, 'B'); }, 6},
        {"to handle: a version the writer does not know", [&] { return saveProjectToHandle(pid, &image_, 'Z'); }, 6},
        {"save project: -1", [&] { return saveProjectById(-1, &spec_, D, &result); }, 4},
        {"save project: unknown", [&] { return saveProjectById(unknown, &spec_, D, &result); }, 4},
        {"save project: no layouts", [&] { return saveProjectById(emptyId, &spec_, D, &result); }, 4},
        {"save project: a long path before the version", [&] { return saveProjectById(pid, &longPath, B, &result); }, 5},
        {"save project: version B", [&] { return saveProjectById(pid, &spec_, B, &result); }, 6},
        {"save project: a kind other than 0 and 1", [&] { return saveProjectById(pid, &badKind, D, &result); }, 5},
        {"save project: in place without a file", [&] { return saveProjectById(pid, nullptr, D, &result); }, 5},
        {"save project C: no location", [&] { return saveProjectById(pid, nullptr, int{'C'}, &result); }, 5},
        {"included: an invalid location before the id", [&] { return saveIncludedLayoutsAs(-1, &longPath, D, &result); }, 5},
        {"included: version B before the id", [&] { return saveIncludedLayoutsAs(-1, &spec_, B, &result); }, 6},
        {"included: -1", [&] { return saveIncludedLayoutsAs(-1, &spec_, D, &result); }, 4},
        {"included: unknown", [&] { return saveIncludedLayoutsAs(unknown, &spec_, D, &result); }, 4},
        {"layouts: -1", [&] { return saveLayoutsAs(-1, &spec_, ids.ref(), D, &result); }, 4},
        {"layouts: no layouts", [&] { return saveLayoutsAs(emptyId, &spec_, ids.ref(), D, &result); }, 4},
        {"layouts: invalid location", [&] { return saveLayoutsAs(pid, &unterminated, ids.ref(), D, &result); }, 5},
        {"layouts: null list before the version", [&] { return saveLayoutsAs(pid, &spec_, none.ref(), B, &result); }, 6},
        {"layouts: version B before the kind", [&] { return saveLayoutsAs(pid, &badKind, ids.ref(), B, &result); }, 7},
        {"layouts: a kind other than 0 and 1", [&] { return saveLayoutsAs(pid, &badKind, ids.ref(), D, &result); }, 5},
        {"layouts: only another project's layouts", [&] { return saveLayoutsAs(pid, &spec_, foreign.ref(), D, &result); }, 6},
        {"layouts: a list too short for an id", [&] { return saveLayoutsAs(pid, &spec_, shortList.ref(), D, &result); }, 6},
        {"append: source -1", [&] { return appendLayoutsToProject(-1, -1, none, 0); }, 4},
        {"append: target -1", [&] { return appendLayoutsToProject(pid, -1, none, 0); }, 5},
        {"append: null list", [&] { return appendLayoutsToProject(pid, otherId, none, 0); }, 6},
        {"append: a list too short for an id", [&] { return appendLayoutsToProject(pid, otherId, shortList, 0); }, 6},
        {"append: another project's layout", [&] { return appendLayoutsToProject(pid, otherId, foreign, 0); }, 6},
        {"append: one of them another project's", [&] { return appendLayoutsToProject(pid, otherId, mixed, 0); }, 6},
        {"append: an id twice", [&] { return appendLayoutsToProject(pid, otherId, repeated, 0); }, 6},
        {"append: the source is not the layouts' project", [&] { return appendLayoutsToProject(otherId, pid, ids, 0); }, 6},
        {"append: unknown target", [&] { return appendLayoutsToProject(pid, unknown, ids, 0); }, 5},
        {"open: null file", [&] { return openProjectFile(nullptr, 0, 0); }, 4},
        {"open: missing file", [&] { return openProjectFile(&missing, 0, 0); }, 4},
        {"save kind: null folder", [&] { return saveFileOfKind(nullptr, 0, 0, 0, 0, 0); }, 4},
        {"save kind: a library's suffix", [&] { return saveFileOfKind(&folder, 0, fileSuffixCode("JVL"), name.ref(), 0, 0); }, 6},
        {"save kind: no name", [&] { return saveFileOfKind(&folder, 0, fileSuffixCode("JVK"), 0, 0, 0); }, 7},
        {"layout value: null file", [&] { return getFileLayoutValue(nullptr, 0, &value); }, 4},
        {"layout value: missing file", [&] { return getFileLayoutValue(&missing, 0, &value); }, 4},
        {"layout value: null out", [&] { return getFileLayoutValue(&present, 0, nullptr); }, 6},
        {"check: unknown project", [&] { return checkProjectFile(unknown, &present, &out, &u8, &u8, &u8); }, 4},
        {"check: null A", [&] { return checkProjectFile(pid, nullptr, &out, &u8, &u8, &u8); }, 5},
        {"check: null B", [&] { return checkProjectFile(pid, &present, nullptr, &u8, &u8, &u8); }, 6},
        {"check: null first", [&] { return checkProjectFile(pid, &present, &out, nullptr, &u8, &u8); }, 7},
        {"check: null second", [&] { return checkProjectFile(pid, &present, &out, &u8, nullptr, &u8); }, 8},
        {"check: null third", [&] { return checkProjectFile(pid, &present, &out, &u8, &u8, nullptr); }, 9},
        {"type: null file", [&] { return getFileType(nullptr, &u8, &type); }, 4},
        {"type: missing file", [&] { return getFileType(&missing, &u8, &type); }, 4},
        {"type: null found", [&] { return getFileType(&present, nullptr, &type); }, 5},
        {"type: null type", [&] { return getFileType(&present, &u8, nullptr); }, 6},
        {"unavailable A without a", [&] { return unsupportedEntryA(nullptr, 0, &value); }, 4},
        {"unavailable A without c", [&] { return unsupportedEntryA(&value, 0, nullptr); }, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        reported_.clear();
        EXPECT_EQ(c.call(), c.want);
        EXPECT_EQ(lastErrorCode(), c.want);
        // Comparing with a list of one code also catches a refusal that is reported twice, for
        // instance by an entry and again by a helper it calls.
        EXPECT_EQ(reported_, std::vector<int32_t>{c.want});
    }
    // The target is looked up after the list, and a locked one refuses.
    other->registry.setLocked(true);
    Handle mine = idsOf({layout_});
    EXPECT_EQ(appendLayoutsToProject(pid, otherId, mine, 0), 13);
    other->registry.setLocked(false);
    // "Other" still has just "Elsewhere". That covers the list of one valid and one foreign id
    // too: the append checks the whole list before it copies, and does not take over the valid
    // part.
    EXPECT_EQ(other->projectLayoutCount(), 1);

    // The unavailable entries answer without a report.
    reported_.clear();
    // Both pointers are valid here, yet the answer is the same 4 that a null first pointer gives.
    // What tells the two apart is the report: the refused argument is reported, the unavailable
    // service is not.
    EXPECT_EQ(unsupportedEntryA(&value, 0, &value), 4);
    EXPECT_EQ(unsupportedEntryB(), 4);
    EXPECT_EQ(unsupportedEntryC(), 12);
    EXPECT_TRUE(reported_.empty());

    // image_ was passed to every saveProjectToHandle row that had a handle, so a size of 0 shows
    // that those refusals came before any output.
    EXPECT_EQ(HandleSize(image_), 0) << "nothing was written";
    EXPECT_FALSE(FileSpecExists(missing));
    for (Handle* h : {&badKind, &longPath, &unterminated, &ids, &foreign, &repeated, &mixed, &shortList, &mine})
        HandleDisposeClear(h);
}

// The header a project file starts with: the version, 'II', the program and the kind.
void expectProjectHeader(Handle image, uint8_t version) {
    // The size is checked before the handle is read as a header, so a short image does not lead to
    // a read past its end. A failed ASSERT leaves just this helper; the calling test runs on.
    ASSERT_GE(HandleSize(image), static_cast<int32_t>(sizeof(DocumentFileHeader)));
    const DocumentFileHeader* header = HandleAs<DocumentFileHeader>(image);
    EXPECT_EQ(header->versionCode, version);
    EXPECT_EQ(header->byteOrder, kLittleEndianOrder);
    EXPECT_EQ(header->signature, kDocumentSignature);
    EXPECT_EQ(header->fileKind, fileKindWord("VK"));
}

TEST_F(ProjectFileEntriesTest, ALayoutWrittenIntoMemoryAndToAFileReadsBackTheSame) {
    for (uint8_t version : {uint8_t('C'), uint8_t('D')}) {
        SCOPED_TRACE(version);
        // The entry wants a handle that exists, even if it is empty: a null one is refused with 5.
        // It is passed by address and the writer fills it from size 0.
        image_ = HandleNewClear(0);
        ASSERT_EQ(saveProjectToHandle(project_->projectId, &image_, version), 0);
        expectProjectHeader(image_, version);
        EXPECT_EQ(differencesFrom(image_, version), std::vector<std::string>{});
        // The next turn overwrites image_, so this one has to be disposed here; TearDown would see
        // just the last.
        HandleDisposeClear(&image_);
    }

    path_ = newFile("galley-layout");
    // Kind 1 is used here and kind 0 in the next test, so both accepted kinds of location are
    // carried through to a written file.
    spec_ = specOf(1, path_);
    ASSERT_EQ(saveLayoutAs(layout_, &spec_), 0);
    image_ = fileImage(path_);
    // saveLayoutAs takes no version, and what it writes is a D file.
    expectProjectHeader(image_, 'D');
    EXPECT_EQ(differencesFrom(image_, 'D'), std::vector<std::string>{});
}

TEST_F(ProjectFileEntriesTest, ListedLayoutsSavedReadBackAndTheFileTellsWhatItIs) {
    const int32_t pid = project_->projectId;
    path_ = newFile("galley-listed");
    spec_ = specOf(0, path_);
    Handle ids = idsOf({layout_});
    // The start values 99, 9, 1 and 7 in this test are ones the entries should not give. A 0 found
    // afterwards was thus written by the call and is not left over from the declaration.
    int16_t result = 99;
    ASSERT_EQ(saveLayoutsAs(pid, &spec_, ids.ref(), int{'C'}, &result), 0);
    EXPECT_EQ(result, 0);
    image_ = fileImage(path_);
    expectProjectHeader(image_, 'C');
    EXPECT_EQ(differencesFrom(image_, 'C'), std::vector<std::string>{});

    const FileSpec saved = fileAt(path_);
    uint8_t found = 9;
    FourCharCode type = 1;
    EXPECT_EQ(getFileType(&saved, &found, &type), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(type, fourCC("VKWJ"));
    int32_t value = 7;
    EXPECT_EQ(getFileLayoutValue(&saved, 0, &value), 0);
    EXPECT_EQ(value, 0) << "the header holds no layout table";

    // Files that are no project files, or of another kind, in either byte order.
    struct FileCase {
        const char* why;
        std::vector<uint8_t> bytes;
        uint8_t found;
        FourCharCode type;
        int32_t layoutCode;  // and detail 69 when 4
    };
    const auto text = [](const char* t) { return std::vector<uint8_t>(t, t + std::strlen(t)); };
    // The two entries judge a header differently. Version B is found and has a type, though its
    // layout value is refused with 4; an unknown kind is not found, though its layout value is
    // answered with 0. The version word follows the byte order mark: 'D', 0 before "II" but 0, 'D'
    // before "MM". The short header has 6 bytes where the full rows have 16.
    const FileCase files[] = {
        {"a text file", text("Plain words that are no document at all."), 0, 0, 4},
        {"an empty file", {}, 0, 0, 4},
        {"a header cut short", {'D', 0, 'I', 'I', 'V', 'K'}, 0, 0, 4},
        {"version B", {'B', 0, 'I', 'I', 'V', 'K', 'W', '3', 'V', 'K', 0, 0, 0, 0, 0, 0}, 1, fourCC("VKWJ"), 4},
        {"a library, big-endian", {0, 'D', 'M', 'M', 'V', 'K', 'W', '3', 'B', 'L', 0, 0, 0, 0, 0, 0}, 1, fourCC("VLIB"), 0},
        {"an unknown kind", {'D', 0, 'I', 'I', 'V', 'K', 'W', '3', 'Z', 'Z', 0, 0, 0, 0, 0, 0}, 0, 0, 0},
    };
    for (const FileCase& c : files) {
        SCOPED_TRACE(c.why);
        const std::string path = newFile("galley-other");
        ASSERT_EQ(FileWriteReplacing(path.c_str(), c.bytes.data(), static_cast<int32_t>(c.bytes.size())), noErr);
        const FileSpec file = fileAt(path);
        reported_.clear();
        // Content that is no document is not an error for getFileType: it answers 0 and says so
        // through found. Its code 4 is kept for a file that is null or missing.
        EXPECT_EQ(getFileType(&file, &found, &type), 0);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(type, c.type);
        // Set back to 7 on each turn, because a refused call must clear the value as well as a
        // successful one.
        value = 7;
        EXPECT_EQ(getFileLayoutValue(&file, 0, &value), c.layoutCode);
        EXPECT_EQ(lastErrorSecondary(), c.layoutCode ? kNotAProjectFile : 0);
        EXPECT_EQ(value, 0);
        // The 4 for unsuitable content is stored but not reported, unlike the 4 for a null or
        // missing file in the table of bad arguments.
        EXPECT_TRUE(reported_.empty());
    }
    HandleDisposeClear(&ids);
}

TEST_F(ProjectFileEntriesTest, SeveralLayoutsGoIntoOneProjectFile) {
    // Two listed layouts, the included ones and the whole project: one file each, which
    // names both layouts in order, the first as the one shown.
    const int32_t pid = project_->projectId;
    // A layout created this way counts as included without further setting, and the version C case
    // below depends on it: C saves the included layouts and must still come to two.
    const DocumentId inside = addLayoutNamed(project_, "Inside");
    path_ = newFile("galley-several");
    spec_ = specOf(0, path_);
    Handle both = idsOf({layout_, inside});
    int16_t result = -1;
    struct Case {
        const char* why;
        std::function<int32_t()> call;
    };
    const Case cases[] = {
        {"two listed layouts", [&] { return saveLayoutsAs(pid, &spec_, both.ref(), int{'D'}, &result); }},
        {"two included layouts, C", [&] { return saveProjectById(pid, &spec_, int{'C'}, &result); }},
        {"a whole project of two", [&] { return saveProjectById(pid, &spec_, int{'D'}, &result); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        result = -1;
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(result, noErr);
        const FileSpec file = fileAt(path_);
        // The job is used here just to peek at the layout count; the file is not opened as a
        // project, so the registry stays as it was between the cases.
        DocumentFileJob job(&file, 0, 0, nullptr, nullptr, 0);
        // current starts at 9 so that the expected 0, the first layout, has to come from the file.
        uint32_t current = 9, count = 0;
        job.peekLayoutCount(current, count);
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(current, 0u);
    }
    HandleDisposeClear(&both);
}

TEST_F(ProjectFileEntriesTest, WorkOfServicesTheProgramLacksAnswersTheirMissingCode) {
    // An unknown letter and the services the program lacks: the result out holds the
    // writer's answer and the error pair its conversion, unreported.
    const int32_t pid = project_->projectId;
    path_ = newFile("galley-several");
    spec_ = specOf(0, path_);
    const FileSpec file = fileAt(path_);
    const FileSpec folder = fileAt("/tmp");
    const String name("Copy");
    int16_t result = 0;
    struct Case {
        const char* why;
        std::function<int32_t()> call;
        int16_t result;
    };
    // Version E gets past the argument check that refuses B with 6, and fails in the writer, so
    // result carries paramErr. openProjectFile has no result argument; the 0 wanted in its row is
    // the one the loop puts there before the call.
    const Case cases[] = {
        {"version E", [&] { return saveProjectById(pid, &spec_, int{'E'}, &result); }, paramErr},
        {"opening a file that is no document", [&] { return openProjectFile(&file, 1, 2); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        reported_.clear();
        result = 0;
        EXPECT_EQ(c.call(), kApiStorageFailure);
        EXPECT_EQ(lastErrorCode(), kApiStorageFailure);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(reported_.empty());
    }
    int32_t length = -1;
    int16_t ref = 0;
    ASSERT_EQ(FileOpenPath(path_.c_str(), false, &ref), noErr);
    FileGetLength(ref, &length);
    FileClose(ref);
    EXPECT_EQ(length, 0) << "nothing was written";
}

// Opening a project file by the entry is the open of the user: a saved project opens as
// a project of its own, its layouts read back.
TEST_F(ProjectFileEntriesTest, OpenProjectFileOpensWhatWasSaved) {
    path_ = newFile("galley-open");
    spec_ = specOf(0, path_);
    int16_t result = -1;
    ASSERT_EQ(saveProjectById(project_->projectId, &spec_, int{'D'}, &result), 0);
    ASSERT_EQ(result, 0);
    // openProjectFile returns a code and no project, so the new one is found by comparing the
    // registry before and after: it is the project that was not in the list.
    std::vector<ProjectObject*> before;
    for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->projectAfter(p)) before.push_back(p);
    const FileSpec file = fileAt(path_);
    EXPECT_EQ(openProjectFile(&file, 0, 0), 0);
    EXPECT_EQ(lastErrorCode(), 0);
    ProjectObject* opened = nullptr;
    for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->projectAfter(p))
        if (std::find(before.begin(), before.end(), p) == before.end()) opened = p;
    ASSERT_NE(opened, nullptr) << "a project of its own";
    // The counts are compared with ASSERT because the next line calls front() on both lists, which
    // is undefined for an empty one.
    ASSERT_EQ(opened->layoutRecords().size(), project_->layoutRecords().size());
    EXPECT_EQ(opened->layoutRecords().front()->name.str(), project_->layoutRecords().front()->name.str());
    projectRegistry->closeProject(opened);
}

TEST_F(ProjectFileEntriesTest, VersionCSavesOnlyTheIncludedLayouts) {
    const DocumentId inside = addLayoutNamed(project_, "Inside");
    layoutRecordOfId(layout_)->included = 0;
    path_ = newFile("galley-included");
    spec_ = specOf(1, path_);
    int16_t result = 99;
    ASSERT_EQ(saveProjectById(project_->projectId, &spec_, int{'C'}, &result), 0);
    EXPECT_EQ(result, 0);
    image_ = fileImage(path_);
    EXPECT_EQ(differencesFrom(image_, 'C', inside), std::vector<std::string>{});
    // The counterpart of the line above: against "Cover", which was left out, the same image must
    // show differences. Without it, a comparison that never finds any would pass as well.
    EXPECT_NE(differencesFrom(image_, 'C', layout_), std::vector<std::string>{});
}

int32_t savesCalled = 0;
// Reports success without writing or touching the project. Whatever changes in the project's state
// after a save in place is thus the work of the code that called it, and the file on disk keeps
// its size of 0.
int32_t countingSaver(ProjectObject*) {
    ++savesCalled;
    return 0;
}

TEST_F(ProjectFileEntriesTest, SavingInPlaceIsTheSaversAndAnOpenFileIsNotWrittenOver) {
    const int32_t pid = project_->projectId;
    path_ = newFile("galley-open");
    giveProjectFile(project_, path_);
    int16_t result = 0;
    project_->setProjectModifiedState(0);
    // The project and its layouts carry separate modified states. Both are cleared, so that the
    // project counts as unchanged and the save below has nothing to write.
    for (DocumentRecord* layout : project_->layoutRecords()) layout->modifiedState = 0;
    // A null location means saving in place. The same call is refused with 5 in the table of bad
    // arguments, where the project has no file; giveProjectFile is what makes it valid here.
    EXPECT_EQ(saveProjectById(pid, nullptr, int{'D'}, &result), 0);
    EXPECT_EQ(result, 0) << "the document writer saves: an unchanged project writes nothing";
    Handle unchanged = fileImage(path_);
    EXPECT_EQ(HandleSize(unchanged), 0);
    HandleDispose(unchanged);

    savesCalled = 0;
    setProjectSaver(countingSaver);
    project_->setProjectModifiedState(3);
    result = 99;
    EXPECT_EQ(saveProjectById(pid, nullptr, int{'D'}, &result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(project_->projectModifiedState(), 0);
    spec_ = specOf(0, path_);
    EXPECT_EQ(saveProjectById(pid, &spec_, int{'D'}, &result), 0) << "a location naming the open file";
    // One call came from the null location and one from the location that names the project's own
    // open file: the second is recognised as a save in place and not taken for a busy file.
    EXPECT_EQ(savesCalled, 2);

    // Another project's save to the file this one has open.
    ProjectObject* other = newProject("Other");
    const DocumentId elsewhere = addLayoutNamed(other, "Elsewhere");
    Handle ids = idsOf({elsewhere});
    EXPECT_EQ(saveLayoutsAs(other->projectId, &spec_, ids.ref(), int{'D'}, &result), kApiStorageFailure);
    EXPECT_EQ(result, fBsyErr) << "the save service finds the file busy";
    EXPECT_EQ(saveProjectById(other->projectId, &spec_, int{'D'}, &result), kApiStorageFailure);
    EXPECT_EQ(result, fBsyErr);
    // Save As of the other project onto it, by the command: busy too.
    switchToDocumentIndex(layoutRecordOfId(elsewhere)->documentIndex);
    FileSpec held = fileAt(path_);
    Handle reply = makeSaveReply(0, held.volume, held.folder, held.name);
    EXPECT_EQ(saveDocument(reply, kSaveAsMode, 0), fBsyErr);
    HandleDispose(reply);
    // The same save once more, after the failed command: the refused Save As must not have tied
    // the other project to the file, or this call would now count as a save in place.
    EXPECT_EQ(saveProjectById(other->projectId, &spec_, int{'D'}, &result), kApiStorageFailure);
    // Still 2, so none of the refused saves went through to the saver.
    EXPECT_EQ(savesCalled, 2);
    image_ = fileImage(path_);
    EXPECT_EQ(HandleSize(image_), 0) << "the open file was left alone";
    HandleDisposeClear(&ids);
}

TEST_F(ProjectFileEntriesTest, CheckProjectFileGivesTheProjectsFileOrItsLink) {
    const int32_t pid = project_->projectId;
    const FileSpec a = fileAt("/tmp/a.jvk");
    FileSpec b;
    uint8_t first = 9, second = 9, third = 9;
    reported_.clear();
    EXPECT_EQ(checkProjectFile(pid, &a, &b, &first, &second, &third), kApiStorageFailure);
    EXPECT_EQ(lastErrorSecondary(), fnfErr) << "the project has no file";
    // The flags are written on failure too: each started at 9 and is 0 now.
    EXPECT_EQ((std::vector<int>{first, second, third}), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(reported_.empty());

    path_ = newFile("galley-checked");
    giveProjectFile(project_, path_);
    EXPECT_EQ(checkProjectFile(pid, &a, &b, &first, &second, &third), 0);
    // The first flag is 1 although A names another file. Without a link A does not decide it; B
    // simply receives the project's own path.
    EXPECT_EQ((std::vector<int>{first, second, third}), (std::vector<int>{1, 0, 0}));
    char full[kFilePathMax] = {};
    ASSERT_EQ(FileSpecToPath(b, full), noErr);
    EXPECT_EQ(std::string(full), path_);

    // A linked file that is not there: 12 with -43, B untouched.
    giveProjectFile(project_, path_, "/tmp/galley-linked-missing.jvk");
    // second is left at the 0 of the previous call, so the 1 expected below still has to be
    // written by this one.
    first = third = 9;
    b = FileSpec{};
    EXPECT_EQ(checkProjectFile(pid, &a, &b, &first, &second, &third), kApiStorageFailure);
    EXPECT_EQ(lastErrorSecondary(), fnfErr);
    EXPECT_EQ((std::vector<int>{first, second, third}), (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(b.name.empty());

    // A linked file there: B names it, first tells whether A does, third whether every
    // layout is stored unchanged with none waiting for a fresh file.
    const std::string linked = newFile("galley-linked");
    giveProjectFile(project_, path_, linked);
    const FileSpec linkedSpec = fileAt(linked);
    struct Case {
        const char* why;
        const FileSpec* a;
        uint8_t changed;
        bool fresh;
        std::vector<int> want;
    };
    // The wanted values are the first, second and third flag. In the first row A is not the linked
    // file, so {0, 1, 1}; with A as the linked file the first flag turns to 1. Either a changed
    // layout or one waiting for a fresh file is enough to bring the third flag to 0, while the
    // first two stay.
    const Case cases[] = {
        {"A is another file, all stored", &a, 0, false, {0, 1, 1}},
        {"A is the linked file, all stored", &linkedSpec, 0, false, {1, 1, 1}},
        {"a layout changed", &linkedSpec, 1, false, {1, 1, 0}},
        {"a layout waits for a fresh file", &linkedSpec, 0, true, {1, 1, 0}},
    };
    DocumentRecord* layout = layoutRecordOfId(layout_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Both facts are set on every turn, so a row does not inherit the changed layout or the
        // fresh file of the row before it.
        layout->modifiedState = c.changed;
        layout->saveFacts.freshFile = c.fresh;
        first = second = third = 9;
        b = FileSpec{};
        EXPECT_EQ(checkProjectFile(pid, c.a, &b, &first, &second, &third), 0);
        EXPECT_EQ((std::vector<int>{first, second, third}), c.want);
        ASSERT_EQ(FileSpecToPath(b, full), noErr);
        EXPECT_EQ(std::string(full), linked);
    }
    layout->saveFacts.freshFile = false;
}

// A module saves the current document as a file of a kind into a folder through the
// function table: Save As to the named file, which the project then lives in.
TEST_F(ProjectFileEntriesTest, SaveFileOfKindSavesTheCurrentDocumentIntoTheFolder) {
    auto table = std::make_unique<ModuleCallbackTable>();
    fillModuleCallbackTable(table.get());
    const auto saveKind = moduleSlotFunction<moduleSlot::saveFileOfKind>(*table);
    // The slot must hold the very function the other tests call directly. The calls below then go
    // through the table, as a module would make them.
    ASSERT_EQ(saveKind, &saveFileOfKind);
    TempFolder folder;
    const FileSpec place = fileAt(folder.path());
    // The entry is given no project or layout; what it saves is the current document, so the
    // choice has to be made here.
    switchToDocumentIndex(layoutRecordOfId(layout_)->documentIndex);

    // Refusals of the service: nothing is written in the folder.
    const String escaping("../Escaped.jvk"), dots(".."), plain("Book.jvk");
    const std::string plainFile = folder.pathOf("Book.jvk");
    // The temporary stream closes at the end of this statement, so the file is on disk before its
    // location is taken. It serves as the folder that is none, and as the one name the folder may
    // hold after the refusals.
    std::ofstream(plainFile) << "not a folder";
    const FileSpec notFolder = fileAt(plainFile);
    struct Refusal {
        const char* why;
        const FileSpec* folder;
        uint32_t suffix;
        StringRef name;
        int32_t detail;
    };
    // These arguments pass the entry's own checks and fail in the service behind it, so the answer
    // is kApiStorageFailure, unreported. A library's suffix, by contrast, is refused as an
    // argument with 6 and reported.
    const Refusal refusals[] = {
        {"a name leaving the folder", &place, fileSuffixCode("JVK"), escaping.ref(), 0},
        {"a name of no file", &place, fileSuffixCode("JVK"), dots.ref(), 0},
        {"a kind no file type slot holds", &place, fileSuffixCode("JPJ"), plain.ref(), 0},
        {"a project as a document template", &place, fileSuffixCode("JVT"), plain.ref(), 0},
        {"a folder that is a file", &notFolder, fileSuffixCode("JVK"), plain.ref(), 0},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.why);
        reported_.clear();
        EXPECT_EQ(saveKind(r.folder, 0, r.suffix, r.name, 0, 0), kApiStorageFailure);
        EXPECT_TRUE(reported_.empty()) << "a converted answer is not reported";
    }
    // This is where the name "../Escaped.jvk" would lead if it were simply joined to the folder.
    // The listing below cannot see that place, so it needs a check of its own.
    EXPECT_FALSE(FilePathExists((folder.path() + "/../Escaped.jvk").c_str()));
    std::vector<std::string> names;
    ASSERT_EQ(FolderFileNames(folder.path().c_str(), &names), noErr);
    EXPECT_EQ(names, std::vector<std::string>{"Book.jvk"});
    std::remove(plainFile.c_str());

    // A project file and a template, each read back as the layout it was.
    struct Kind {
        uint32_t suffix;
        const char* name;
    };
    FourCharCode types[2] = {};
    int i = 0;
    for (const Kind& k : {Kind{fileSuffixCode("JVK"), "Saved.jvk"}, Kind{fileSuffixCode("JPT"), "Saved.jpt"}}) {
        SCOPED_TRACE(k.name);
        const String name(k.name);
        // Set anew on each turn, because the save before it brought the state to 0 and the check
        // below must see this save do it.
        project_->setProjectModifiedState(3);
        ASSERT_EQ(saveKind(&place, 0, k.suffix, name.ref(), 7, 8), 0);
        const std::string saved = folder.pathOf(k.name);
        Handle image = fileImage(saved);
        ASSERT_TRUE(image);
        EXPECT_EQ(differencesFrom(image, 'D'), std::vector<std::string>{});
        HandleDispose(image);
        // The second turn starts with a project living in Saved.jvk and must move it to Saved.jpt,
        // so the path follows the latest save.
        EXPECT_EQ(projectFilePath(*project_), saved) << "Save As: the project lives in the new file";
        EXPECT_EQ(project_->projectModifiedState(), 0);
        const FileSpec file = fileAt(saved);
        uint8_t found = 0;
        // GoogleTest evaluates the arguments of ASSERT_EQ once, so i++ moves on by one per turn:
        // the project file fills types[0] and the template types[1].
        ASSERT_EQ(getFileType(&file, &found, &types[i++]), 0);
        EXPECT_EQ(found, 1);
    }
    EXPECT_NE(types[0], types[1]) << "a template is a file of another kind";

    // Without a current document there is nothing to save.
    switchToDocumentIndex(kNoDocument);
    const String name("Nothing.jvk");
    EXPECT_EQ(saveKind(&place, 0, fileSuffixCode("JVK"), name.ref(), 0, 0), kApiStorageFailure);
    EXPECT_FALSE(FilePathExists(folder.pathOf("Nothing.jvk").c_str()));
}

TEST_F(ProjectFileEntriesTest, AppendCopiesTheListedLayoutsToTheEndOfTheTarget) {
    const DocumentId inside = addLayoutNamed(project_, "Inside");
    ProjectObject* target = newProject("Target");
    addLayoutNamed(target, "Front");
    // The list runs against the source's order, where "Cover" is first. The target must come out
    // as "Front", "Inside", "Cover", so the list decides the order and not the source project.
    Handle ids = idsOf({inside, layout_});
    ASSERT_EQ(appendLayoutsToProject(project_->projectId, target->projectId, ids, 0), 0);
    std::vector<std::string> names;
    for (DocumentRecord* r : target->layoutRecords()) names.push_back(r->name.str());
    EXPECT_EQ(names, (std::vector<std::string>{"Front", "Inside", "Cover"}));
    EXPECT_EQ(project_->projectLayoutCount(), 2) << "the source keeps its layouts";

    // The target's modules refuse: 12, stored without a report, nothing copied.
    uint16_t handle = 0;
    // The handle received here is needed to take the handler out again below; left in place, it
    // would go on refusing changes to projects.
    registerHookHandler(kHookMayChangeProject, refuseProjectChange, kHookModeInTurn, kHookPriorityFirst, &handle);
    reported_.clear();
    EXPECT_EQ(appendLayoutsToProject(project_->projectId, target->projectId, ids, 0), kApiStorageFailure);
    EXPECT_TRUE(reported_.empty());
    // Still the three from the first append: the modules are asked before the first layout is
    // copied, so a refusal leaves no partial result.
    EXPECT_EQ(target->projectLayoutCount(), 3);
    unregisterHookHandler(kHookMayChangeProject, handle);
    HandleDisposeClear(&ids);
}

}  // namespace
