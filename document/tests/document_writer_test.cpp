/*
 * Writes projects and single layouts through DocumentFileJob into images in memory and checks the
 * result by opening the image again, by comparing stored parts or bytes, or by peeking at single
 * facts. The fixture builds the input with makeProject and runs the save with write, which hands
 * back an image that the caller owns. Hook handlers and the preview drawer are plain functions, so
 * what the handlers see goes into globals such as notes, which SetUp clears. Failing writes must
 * raise FileError and leave an image without a valid header.
 */
#include <gtest/gtest.h>

#include "modules/hook_bus.h"

#include <cstring>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "document/document_file_io.h"
#include "document/document_settings_record.h"
#include "document/open/document_file_job.h"
#include "document/open/file_progress.h"
#include "document/open/open_document.h"
#include "document/tests/filled_layout.h"
#include "document/tests/project_test_support.h"
#include "fileformat/block_document_file.h"
#include "fileformat/document_codec.h"
#include "fileformat/file_error.h"
#include "fileformat/format_handler.h"
#include "fileformat/tests/program_resources.h"
#include "items/item_part_stream.h"
#include "toolbox/interface_texts.h"
#include "toolbox/object_refs.h"
#include "toolbox/tests/temp_file.h"

namespace {

// Hooks of a write in the order raised, with their blocks' words.
struct WriteNote {
    int16_t hook;
    // What the two words hold depends on the hook: the format letter or an error code in value,
    // and a document id or, for the resource tables, their object reference in documentId.
    int32_t value;
    uint32_t documentId;
};
// Global because a hook handler gets nothing but its block. The listeners stay registered through
// a test, so a test that writes more than once has to clear this itself between rounds.
std::vector<WriteNote> notes;

int32_t noteWriteLayout(void* block) {
    const auto* b = static_cast<const LayoutWriteBlock*>(block);
    notes.push_back({kHookWriteLayout, b->value, b->documentId});
    return 0;
}
int32_t noteLayoutWritten(void* block) {
    const auto* b = static_cast<const LayoutWriteBlock*>(block);
    notes.push_back({kHookLayoutWritten, b->value, b->documentId});
    return 0;
}
int32_t noteResourceTables(void* block) {
    const auto* b = static_cast<const ProjectReadBlock*>(block);
    notes.push_back({kHookWriteResourceTables, b->version, b->value});
    return 0;
}
// A module that gives a library's header a kind word and words of its own, and tries to
// change its byte order.
int32_t changeHeader(void* block) {
    // The expectations hold only if the writer fills in the header before it raises the hook. Of
    // the three changes, word18 and word20 must reach the file and the byte order must not; the
    // library test reads the header to see both.
    auto* b = static_cast<WriteHeaderBlock*>(block);
    notes.push_back({kHookWriteHeader, b->version, b->documentId});
    // The header as it would be written.
    EXPECT_EQ(b->byteOrder, kLittleEndianOrder);
    EXPECT_EQ(b->signature, kDocumentSignature);
    EXPECT_EQ(b->kind, kLibraryFileKind);
    EXPECT_EQ(b->word18, 0);
    EXPECT_EQ(b->word20, 0u);
    b->byteOrder = 0x4D4D;
    b->word18 = 0x1234;
    b->word20 = 0xCAFEF00D;
    return 0;
}

// A preview drawer that answers the bytes "VIEW" and the version it was asked for.
Handle drawPreview(DocumentRecord&, int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t letter) {
    // The last byte tells which letter the preview was asked for, so a 'D' save stores "VIEWD",
    // five bytes without a terminator. The box is expected to be 563 - 163 = 400 wide and 339 - 39
    // = 300 high.
    Handle h = HandleNew(5);
    const char bytes[5] = {'V', 'I', 'E', 'W', static_cast<char>(letter)};
    std::memcpy(*h, bytes, 5);
    EXPECT_EQ(left, 163);
    EXPECT_EQ(top, 39);
    EXPECT_EQ(right, 563);
    EXPECT_EQ(bottom, 339);
    return h;
}

// The progress window as the interface would show it.
class ProgressLog : public ProgressWindowService {
public:
    // Openings are kept by their titles and closings are counted separately, so a window opened
    // without being closed shows up as a difference. last starts at -1 to tell no progress from
    // progress 0.
    void openProgressWindow(int16_t title, const std::string&, int32_t) override { titles.push_back(title); }
    void showProgress(int32_t value) override { last = value; }
    void setProgressText(const std::string&) override {}
    void closeProgressWindow() override { ++closed; }
    std::vector<int16_t> titles;
    int32_t last = -1;
    int32_t closed = 0;
};

// The parts of an image by code (the later layouts' under 1000 + their code), the stamp
// and the key tables left out.
std::map<int32_t, std::vector<uint8_t>> partsOf(Handle image, uint8_t letter) {
    std::map<int32_t, std::vector<uint8_t>> parts;
    // No cipher context is given, even when the image was written with one, so the comparison has
    // no need of the key.
    BlockDocumentFile file(nullptr, image, false, newFormatHandler(char(letter)), kDocumentDirectoryBlock,
                           kLittleEndianOrder);
    const PartDirectory directory = readLayoutDirectory(file, letter);
    // The stamp differs between saves and the key tables hold random words, so with these three
    // parts in the map two saves of one project could not be relied on to be equal.
    for (const auto& [code, part] : directory.entries)
        if (code != kStampPart && code != kFileKeyPart && code != kKeyMaskPart) parts[code] = partBytes(file, part);
    // partOf answers 0 for a code that is not there, and the later layouts are then skipped. Their
    // directory is stored inside a part, so it is read through a codec set to that part; an entry
    // with code 100 ends up under 1100.
    if (const int32_t part = directory.partOf(kLayoutDirectoryPart)) {
        DocumentCodec codec(&file, nullptr, nullptr, letter, 0, false);
        codec.selectPart(part, false);
        PartDirectory layouts;
        layouts.read(codec);
        for (const auto& [code, at] : layouts.entries) parts[1000 + code] = partBytes(file, at);
    }
    parts[-1] = partBytes(file, file.rootPartId());
    return parts;
}

class DocumentWriterTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        notes.clear();
        setPreviewDrawer(drawPreview);
    }
    void TearDown() override {
        setPreviewDrawer(nullptr);
        // A test sets this to a ProgressLog of its own, which is gone by now, so the pointer is
        // cleared before the base fixture does its part.
        setProgressWindowService(nullptr);
        ProjectTest::TearDown();
    }
    // The handle is dropped, so a listener added here cannot be removed again within the test.
    // ASSERT_EQ returns from this method only; the test body goes on after a failed registration.
    void listen(int16_t hook, HookHandler handler) {
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(hook, handler, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    }

    // A project of count layouts: the first holds every item kind, a story, colours and
    // the model's dispatchers; the later ones a spread of their own with a plain item.
    ProjectObject* makeProject(int count) {
        ProjectObject* project = newProject("Seed catalogue");
        for (int i = 0; i < count; ++i) {
            // Three names, so count may be 3 at most.
            static const char* const names[] = {"Cover", "Inside", "Order form"};
            DocumentRecord& layout = record(addLayout(project, names[i]));
            if (i == 0) {
                fillLayout(layout);
                // Named after the filling, so that the layout keeps this name whatever fillLayout
                // set. The tests compare names after reading.
                layout.name.assign(names[i]);
            } else {
                // The position goes into the spreads, the item and the settings, so no two later
                // layouts are alike: the second gets 2, 21 and 21 << 16, the third 3, 22 and 22 <<
                // 16. A read that mixed layouts up would show as a difference.
                giveSpreads(layout, {}, {static_cast<int16_t>(i + 1)});
                make(*spreadRecordAt(layout, 1), kItemPlain, 20 + i, 5);
                // Settings of their own, which each layout's record keeps.
                layout.defaultTabInterval = (20 + i) << 16;
                layout.pageInsertion.sectionStarts.insert(i);
            }
        }
        return project;
    }
    // The project written through the job into a new image; with the save's stamp from the
    // clock unless one is given.
    Handle write(ProjectObject* project, uint8_t letter, uint32_t saveFlags = kSavePreview,
                 std::vector<DocumentRecord*> layouts = {}, const DocumentCipherContext* cipher = nullptr,
                 std::optional<int32_t> stamp = std::nullopt) {
        // The image starts empty and grows as the file writes to it. The handle itself stays the
        // same, so it can be returned after the job and the file are gone. The caller disposes of
        // it or passes it to openDocumentFromMemory.
        Handle image = HandleNew(0);
        BlockDocumentFile file(cipher, image, false, newFormatHandler(char(letter)), kDocumentDirectoryBlock,
                               kLittleEndianOrder);
        SaveOptions options;
        options.formatLetter = letter;
        options.saveFlags = saveFlags;
        // Without a stamp the field keeps its default and two saves may differ in the stamp's
        // part; tests that compare whole files have to pass one.
        if (stamp) options.timeStampWord = *stamp;
        // No single layout is given here: an empty layouts list stands for all layouts of the
        // project, a filled one for just those, in that order.
        DocumentFileJob job(file, project, nullptr, std::move(layouts), &options, cipher);
        job.writeDocument();
        EXPECT_EQ(options.saveStage, kSaveStageWriting);
        return image;
    }
    // The write of the layouts fails with paramErr and leaves no header: the block layout
    // alone opens as nothing.
    void expectWriteRefused(ProjectObject* project, std::vector<DocumentRecord*> layouts) {
        Handle image = HandleNew(0);
        {
            // The inner block ends the job and the file before the image is read, so bytes held
            // back until the file closes would be seen too.
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), kDocumentDirectoryBlock,
                                   kLittleEndianOrder);
            DocumentFileJob job(file, project, nullptr, std::move(layouts), nullptr);
            try {
                job.writeDocument();
                ADD_FAILURE() << "the write succeeded";
            } catch (const FileError& e) {
                EXPECT_EQ(e.code(), paramErr);
            }
        }
        // A refused write can leave an image shorter than a header. The zeroed header is then
        // compared as it is, which avoids a read past the end of the image.
        DocumentFileHeader header{};
        if (HandleSize(image) >= static_cast<int32_t>(sizeof header)) std::memcpy(&header, *image, sizeof header);
        EXPECT_NE(header.signature, kDocumentSignature);
        HandleDispose(image);
    }
    ScopedProgramResources resources_;
};

TEST_F(DocumentWriterTest, ProjectsReadBackEqualInBothFormats) {
    for (int count : {1, 3})
        for (uint8_t letter : {uint8_t{'C'}, uint8_t{'D'}}) {
            SCOPED_TRACE(std::to_string(count) + " layout(s) in " + char(letter));
            ProjectObject* project = makeProject(count);
            // The versions that saved the project: an earlier one and one given in full.
            ProjectVersionStamp earlier{}, given{{0xFF, 0x00, 0x80, 0x7F}};
            // Each stamp takes 4 bytes, hence 8 for the two. The second has bytes at the ends of
            // their range, which would show a sign extension or a lost byte.
            ASSERT_EQ(project->recordProjectVersion(&earlier, 0), 0);
            ASSERT_EQ(project->recordProjectVersion(&given, 4), 0);
            ASSERT_EQ(HandleSize(project->versionHistory), 8);
            // These records belong to the open project, so it is closed only after the comparison.
            // Both projects are open at once, and the records of the read one are found through
            // the id that the open returned.
            const std::vector<DocumentRecord*> wrote = project->layoutRecords();
            Handle image = write(project, letter);
            DocumentFileHeader header{};
            std::memcpy(&header, *image, sizeof header);
            EXPECT_EQ(header.versionCode, letter);
            EXPECT_EQ(header.byteOrder, kLittleEndianOrder);
            EXPECT_EQ(header.signature, kDocumentSignature);
            EXPECT_EQ(header.fileKind, kProjectFileKind);

            int32_t projectId = -1;
            ASSERT_EQ(openDocumentFromMemory(image, 0, "Seed catalogue", 0, &projectId, nullptr), 0);
            ProjectObject* read = projectRegistry->projectById(projectId);
            ASSERT_NE(read, nullptr);
            const std::vector<DocumentRecord*> layouts = read->layoutRecords();
            ASSERT_EQ(layouts.size(), wrote.size());
            for (size_t i = 0; i < wrote.size(); ++i) {
                EXPECT_EQ(layouts[i]->name.str(), wrote[i]->name.str());
                // Compared as the letter keeps them: a 'C' file has no streams.
                wrote[i]->versionLetter = letter;
                for (const std::string& d : layoutDifferences(*wrote[i], *layouts[i])) ADD_FAILURE() << d;
            }
            EXPECT_TRUE(sameHandleBytes(read->versionHistory, project->versionHistory)) << "the version stamps";
            projectRegistry->closeProject(read);
            projectRegistry->closeProject(project);
        }
}

// A save records the running program among the versions that saved the project, in its
// stored form and once for saves in a row; with no program stamp known it records none.
TEST_F(DocumentWriterTest, ASaveRecordsTheRunningProgramOnce) {
    ProjectObject* project = makeProject(1);
    ProjectVersionStamp earlier{};
    ASSERT_EQ(project->recordProjectVersion(&earlier, 0), 0);
    HandleDispose(write(project, 'D'));
    EXPECT_EQ(HandleSize(project->versionHistory), 4) << "no program stamp: nothing recorded";

    const ProjectVersionStamp own{{0x07, 0x00, 0x80, 0x00}};
    setRunningProgramStamp(&own);
    // Three saves follow with the same stamp, two in 'D' and one in 'C', and the history must grow
    // by 4 bytes once: 4 + 4 = 8. Saves in a row count as one even when the letter changes.
    for (int save = 0; save < 2; ++save) HandleDispose(write(project, 'D'));
    Handle image = write(project, 'C');
    // Cleared before the next ASSERT that can end the test, so that no later test saves with this
    // stamp.
    setRunningProgramStamp(nullptr);
    ASSERT_EQ(HandleSize(project->versionHistory), 8);
    // The third byte goes in as 0x80 and is kept as 0x81; the other three are unchanged.
    EXPECT_EQ(0, std::memcmp(*project->versionHistory + 4, "\x07\x00\x81\x00", 4)) << "stored form";
    int32_t projectId = -1;
    ASSERT_EQ(openDocumentFromMemory(image, 0, "Saved twice", 0, &projectId, nullptr), 0);
    ProjectObject* read = projectRegistry->projectById(projectId);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(sameHandleBytes(read->versionHistory, project->versionHistory));
    projectRegistry->closeProject(read);
    projectRegistry->closeProject(project);
}

TEST_F(DocumentWriterTest, SomeLayoutsOfAProjectReadBackAsAProjectOfTheirOwn) {
    ProjectObject* project = makeProject(3);
    const std::vector<DocumentRecord*> all = project->layoutRecords();
    // The first layout (with the story and the dispatchers' sets) and the last.
    const std::vector<DocumentRecord*> chosen = {all[0], all[2]};
    Handle image = write(project, 'D', kSavePreview, chosen);
    int32_t projectId = -1;
    ASSERT_EQ(openDocumentFromMemory(image, 0, "Two of three", 0, &projectId, nullptr), 0);
    ProjectObject* read = projectRegistry->projectById(projectId);
    ASSERT_NE(read, nullptr);
    const std::vector<DocumentRecord*> layouts = read->layoutRecords();
    ASSERT_EQ(layouts.size(), 2u);
    // The layout at position 2 of the project is at position 1 in the file, so the result is
    // compared with chosen and not with all.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(layouts[i]->name.str(), chosen[i]->name.str());
        for (const std::string& d : layoutDifferences(*chosen[i], *layouts[i])) ADD_FAILURE() << d;
    }
    projectRegistry->closeProject(read);
    projectRegistry->closeProject(project);
}

TEST_F(DocumentWriterTest, ACSaveStoresReferencesByPositionAndKeepsTheDocumentsIds) {
    ProjectObject* project = makeProject(1);
    ResourceTables& resources = *project->model.resourceTables;
    // Three character style sheets of ids far from their positions; a paragraph style
    // sheet names the third.
    int32_t third = 0;
    // The ids asked for are 400, 407 and 414, which cannot be mistaken for positions in a short
    // list. The third is read back from the table so that the test does not depend on the table
    // keeping the number asked for.
    for (int i = 0; i < 3; ++i) {
        CharacterStyleRecord style{};
        setRecordName(style.header.name, "Character " + std::to_string(i + 1));
        int32_t at = 0;
        ASSERT_EQ(resources.characterStyles.addRawRecord(&style, 400 + 7 * i, &at), kResourceDone);
        third = resources.characterStyles.resourceAtIndex(at)->id;
    }
    ParagraphStyleRecord heading{};
    setRecordName(heading.header.name, "Heading");
    heading.characterStyleId = third;
    ASSERT_EQ(resources.paragraphStyles.addRawRecord(&heading, 90, nullptr), kResourceDone);
    Handle image = write(project, 'C');
    {
        // Storing positions must not touch the open document. Had the writer converted the record
        // in place, characterStyleId would now be a small position instead of the id. The plus
        // makes a plain value of the field, because EXPECT_EQ binds its arguments by reference.
        const int32_t at = resources.paragraphStyles.findResourceByName("Heading");
        const auto& kept = *static_cast<const ParagraphStyleRecord*>(
            resources.paragraphStyles.resourceAtIndex(at)->recordData());
        EXPECT_EQ(+kept.characterStyleId, third) << "the document keeps the id";
    }
    projectRegistry->closeProject(project);
    int32_t projectId = -1;
    ASSERT_EQ(openDocumentFromMemory(image, 0, "Styles", 0, &projectId, nullptr), 0);
    ProjectObject* read = projectRegistry->projectById(projectId);
    ASSERT_NE(read, nullptr);
    ResourceTables& opened = *read->model.resourceTables;
    const int32_t at = opened.paragraphStyles.findResourceByName("Heading");
    ASSERT_LT(at, opened.paragraphStyles.count());
    const auto& record =
        *static_cast<const ParagraphStyleRecord*>(opened.paragraphStyles.resourceAtIndex(at)->recordData());
    // The ids after opening may differ from those before, so the style sheet is looked up by name
    // and the reference compared with its present id. The check against count() catches a name
    // that was not found.
    const int32_t named = opened.characterStyles.findResourceByName("Character 3");
    ASSERT_LT(named, opened.characterStyles.count());
    EXPECT_EQ(+record.characterStyleId, opened.characterStyles.resourceAtIndex(named)->id);
    projectRegistry->closeProject(read);
}

TEST_F(DocumentWriterTest, ATemplateIsWrittenWithItsKindAndOpens) {
    ProjectObject* project = makeProject(1);
    Handle image = write(project, 'D', kSaveTemplate);
    projectRegistry->closeProject(project);
    DocumentFileHeader header{};
    std::memcpy(&header, *image, sizeof header);
    EXPECT_EQ(header.fileKind, kTemplateFileKind);
    int32_t projectId = -1;
    ASSERT_EQ(openDocumentFromMemory(image, 0, "Template", 0, &projectId, nullptr), 0);
    projectRegistry->closeProject(projectRegistry->projectById(projectId));
}

TEST_F(DocumentWriterTest, TheSameProjectWrittenTwiceGivesTheSameParts) {
    DocumentCipherContext cipher{};
    cipher.enciphers = 1;
    const std::vector<uint32_t> key = randomWords(4);
    for (int i = 0; i < 4; ++i) cipher.key[i] = key[static_cast<size_t>(i)];
    for (uint8_t letter : {uint8_t{'C'}, uint8_t{'D'}})
        for (const DocumentCipherContext* context : {static_cast<const DocumentCipherContext*>(nullptr),
                                                     static_cast<const DocumentCipherContext*>(&cipher)}) {
        SCOPED_TRACE(std::string(1, char(letter)) + (context ? " enciphered" : " plain"));
        ProjectObject* project = makeProject(3);
        Handle first = write(project, letter, kSavePreview, {}, context);
        Handle second = write(project, letter, kSavePreview, {}, context);
        const auto a = partsOf(first, letter), b = partsOf(second, letter);
        // Equal sizes and every code of a found in b mean that the two images hold the same set of
        // parts. The comparison would also fail if the first write had changed something in the
        // project that the second one stores.
        EXPECT_EQ(a.size(), b.size());
        for (const auto& [code, bytes] : a) {
            ASSERT_TRUE(b.count(code)) << "part " << code;
            EXPECT_EQ(bytes, b.at(code)) << "part " << code;
        }
        EXPECT_TRUE(a.count(kPreviewPart));
        HandleDispose(first);
        HandleDispose(second);
        projectRegistry->closeProject(project);
    }
}

namespace {
// A repeatable stand-in for the random source: the same words after each reset.
uint32_t gWordState = 0;
void countingWords(uint32_t* words, size_t count) {
    // Each word follows from the one before and the arithmetic wraps at 32 bits, so the state
    // alone decides what comes. After a reset to 7 the first word is 7 * 1664525 + 1013904223 =
    // 1025555898.
    for (size_t i = 0; i < count; ++i) words[i] = gWordState = gWordState * 1664525u + 1013904223u;
}
std::vector<uint8_t> imageBytes(Handle image) { return std::vector<uint8_t>(*image, *image + HandleSize(image)); }
}  // namespace

// Whole files, free space and block padding included: two writes of one project with
// one save stamp give the same bytes; an enciphered 'D' project differs only by the
// random words of its key tables, and a save's own stamp only in its part.
TEST_F(DocumentWriterTest, TheSameProjectWrittenTwiceGivesTheSameBytes) {
    DocumentCipherContext cipher{};
    cipher.enciphers = 1;
    const uint32_t key[4] = {0xFFFFFFFFu, 0, 0x80000000u, 0x7FFFFFFFu};
    for (int i = 0; i < 4; ++i) cipher.key[i] = key[i];
    auto stamped = [this](ProjectObject* project, uint8_t letter, const DocumentCipherContext* context, int32_t stamp) {
        return write(project, letter, kSavePreview, {}, context, stamp);
    };
    for (uint8_t letter : {uint8_t{'C'}, uint8_t{'D'}})
        for (int count : {1, 3})
            for (const DocumentCipherContext* context : {static_cast<const DocumentCipherContext*>(nullptr),
                                                         static_cast<const DocumentCipherContext*>(&cipher)}) {
                SCOPED_TRACE(std::string(1, char(letter)) + std::to_string(count) + (context ? " enciphered" : " plain"));
                ProjectObject* project = makeProject(count);
                // The earlier source is kept and put back as soon as the two repeatable writes are
                // done. The check on the returned pointer shows that countingWords was still in
                // place after both of them.
                const RandomWordsSource system = setRandomWordsSource(countingWords);
                gWordState = 7;
                Handle first = stamped(project, letter, context, 0x7FFF);
                gWordState = 7;
                Handle second = stamped(project, letter, context, 0x7FFF);
                EXPECT_EQ(setRandomWordsSource(system), &countingWords);
                EXPECT_EQ(imageBytes(first), imageBytes(second));
                // With the system's source, the key tables of a 'D' project hide the key
                // among new random words each time.
                Handle third = stamped(project, letter, context, 0x7FFF);
                // Only an enciphered 'D' file takes words from the random source into its bytes.
                // Plain files and enciphered 'C' files come out the same whatever the source.
                if (context && letter == 'D') EXPECT_NE(imageBytes(first), imageBytes(third));
                else EXPECT_EQ(imageBytes(first), imageBytes(third));
                // Another stamp changes the stamp's part alone.
                Handle fourth = stamped(project, letter, context, -1);
                // The stamp changes from 0x7FFF to -1, so the whole images differ. partsOf leaves
                // out the stamp and the key tables, and what remains must be equal.
                EXPECT_NE(imageBytes(first), imageBytes(fourth));
                EXPECT_EQ(partsOf(first, letter), partsOf(third, letter));
                EXPECT_EQ(partsOf(first, letter), partsOf(fourth, letter));
                for (Handle h : {first, second, third, fourth}) HandleDispose(h);
                projectRegistry->closeProject(project);
            }
}

TEST_F(DocumentWriterTest, ModulesHearOfEachLayoutAndOfTheResourceTables) {
    listen(kHookWriteLayout, noteWriteLayout);
    listen(kHookLayoutWritten, noteLayoutWritten);
    listen(kHookWriteResourceTables, noteResourceTables);
    for (uint8_t letter : {uint8_t{'C'}, uint8_t{'D'}}) {
        SCOPED_TRACE(char(letter));
        notes.clear();
        ProjectObject* project = makeProject(3);
        const std::vector<DocumentRecord*> layouts = project->layoutRecords();
        HandleDispose(write(project, letter));
        // The later layouts go first, each between 609 and 610; the first layout's
        // resource lists tell 732 from 'D' on.
        std::vector<WriteNote> want;
        // The first layout is written last. For 'C' that gives six notes, two for each layout; for
        // 'D' the note of the resource tables comes between the two of the first layout, which
        // makes seven.
        for (size_t i : {size_t{1}, size_t{2}, size_t{0}}) {
            const auto id = static_cast<uint32_t>(layouts[i]->documentId);
            want.push_back({kHookWriteLayout, letter, id});
            if (i == 0 && letter >= 'D')
                want.push_back({kHookWriteResourceTables, letter, ObjectRefOf(project->model.resourceTables)});
            want.push_back({kHookLayoutWritten, 0, id});
        }
        ASSERT_EQ(notes.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(notes[i].hook, want[i].hook) << i;
            EXPECT_EQ(notes[i].value, want[i].value) << i;
            EXPECT_EQ(notes[i].documentId, want[i].documentId) << i;
        }
        projectRegistry->closeProject(project);
    }
}

TEST_F(DocumentWriterTest, AFailingLayoutIsReportedThroughHook610AndTheWriteFails) {
    listen(kHookWriteLayout, noteWriteLayout);
    listen(kHookLayoutWritten, noteLayoutWritten);
    ProjectObject* project = makeProject(3);
    DocumentRecord& broken = *project->layoutRecords()[1];
    // The counts promise a spread the layout lacks.
    broken.settings.documentSpreadCount += 1;
    Handle image = HandleNew(0);
    {
        BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), kDocumentDirectoryBlock,
                               kLittleEndianOrder);
        SaveOptions options;
        DocumentFileJob job(file, project, nullptr, {}, &options);
        try {
            job.writeDocument();
            ADD_FAILURE() << "the write succeeded";
        } catch (const FileError& e) {
            EXPECT_EQ(e.code(), paramErr);
        }
    }
    // Position 1 is the first layout written, so the failure comes at once: one note before the
    // layout, one after it with the error, and none for the other two layouts. Hook 610 is raised
    // on failure too, so a module can end what it began at 609.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].hook, kHookLayoutWritten);
    EXPECT_EQ(notes[1].value, paramErr);
    EXPECT_EQ(notes[1].documentId, static_cast<uint32_t>(broken.documentId));
    // No header was written: the image does not open.
    DocumentFileHeader header{};
    if (HandleSize(image) >= static_cast<int32_t>(sizeof header)) std::memcpy(&header, *image, sizeof header);
    EXPECT_NE(header.signature, kDocumentSignature);
    HandleDispose(image);
    broken.settings.documentSpreadCount -= 1;
    projectRegistry->closeProject(project);
}

TEST_F(DocumentWriterTest, ALayoutOfAnotherProjectIsRefused) {
    ProjectObject* project = makeProject(1);
    ProjectObject* other = makeProject(1);
    // The list begins with a layout that does belong to the project, so checking the first entry
    // would not be enough.
    expectWriteRefused(project, {project->layoutRecords()[0], other->layoutRecords()[0]});
    projectRegistry->closeProject(other);
    projectRegistry->closeProject(project);
}

TEST_F(DocumentWriterTest, MoreLayoutsThanAReaderTakesAreRefused) {
    // One layout repeated is enough, as the list is refused by its length: 0x7FFF / 4 + 1 = 8191 +
    // 1 = 8192 entries.
    ProjectObject* project = makeProject(1);
    // The reader takes at most 0x7FFF / 4 layouts; one more is refused before any part.
    expectWriteRefused(project, std::vector<DocumentRecord*>(0x7FFF / 4 + 1, project->layoutRecords()[0]));
    projectRegistry->closeProject(project);
}

// A layout of no project that is no library is written as a project file of its one
// layout, and opens.
TEST_F(DocumentWriterTest, ALayoutWithoutProjectIsWrittenAndOpens) {
    DocumentRecord& layout = addLayoutWithoutProject();
    fillLayout(layout);
    ASSERT_EQ(layout.project, nullptr);
    ASSERT_NE(layout.fileKind, kLibraryFileKind);
    Handle image = HandleNew(0);
    {
        BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), kDocumentDirectoryBlock,
                               kLittleEndianOrder);
        DocumentFileJob job(file, nullptr, &layout, {}, nullptr);
        job.writeDocument();
    }
    int32_t projectId = -1;
    ASSERT_EQ(openDocumentFromMemory(copyOf(image), 0, "Loose", 0, &projectId, nullptr), 0);
    ProjectObject* read = projectRegistry->projectById(projectId);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->layoutRecords().size(), 1u);
    // The comparison goes by the layout's letter, so the original is given the letter it was
    // written in.
    layout.versionLetter = 'D';
    for (const std::string& d : layoutDifferences(layout, *read->layoutRecords()[0])) ADD_FAILURE() << d;
    projectRegistry->closeProject(read);
    documentTable().closeDocument(layout.documentIndex);
    HandleDispose(image);
}

TEST_F(DocumentWriterTest, MoreLayoutsThanTheDirectoryCodesHoldAreRefused) {
    // A later layout's code is 100 times its position in 16 bits: 328 layouts fit, 329 do not.
    ProjectObject* project = makeProject(1);
    DocumentRecord* layout = project->layoutRecords()[0];
    // The first layout needs no such code. The last of 328 is at position 327 and gets 32700,
    // which fits below 32767; the last of 329 would get 32800.
    for (size_t count : {size_t{328}, size_t{329}}) {
        Handle image = HandleNew(0);
        BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), kDocumentDirectoryBlock,
                               kLittleEndianOrder);
        DocumentFileJob job(file, project, nullptr, std::vector<DocumentRecord*>(count, layout), nullptr);
        if (count == 328) {
            EXPECT_NO_THROW(job.writeDocument());
        } else {
            try {
                job.writeDocument();
                ADD_FAILURE() << "329 layouts were written";
            } catch (const FileError& e) {
                EXPECT_EQ(e.code(), paramErr);
            }
        }
        HandleDispose(image);
    }
    projectRegistry->closeProject(project);
}

TEST_F(DocumentWriterTest, ALibraryHeaderTakesWhatAModuleGivesButItsByteOrder) {
    listen(kHookWriteHeader, changeHeader);
    DocumentTable& table = documentTable();
    // The layout is made by hand, as this library belongs to no project. The kind is set after
    // initDocumentRecord, so that the initialisation cannot overwrite it, and before the write,
    // whose header must show it.
    const DocumentIndex index = table.allocateDocumentSlot(nullptr, fourCC("VDOC"), 0);
    DocumentRecord& layout = *table.documentAtIndex(index);
    layout.documentId = table.assignDocumentId(index);
    initDocumentRecord(layout);
    layout.fileKind = kLibraryFileKind;
    fillLayout(layout);
    Handle image = HandleNew(0);
    {
        BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), kDocumentDirectoryBlock,
                               kLittleEndianOrder);
        DocumentFileJob job(file, nullptr, &layout, {}, nullptr);
        job.writeDocument();
    }
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].value, 68);
    EXPECT_EQ(notes[0].documentId, static_cast<uint32_t>(layout.documentId));
    DocumentFileHeader header{};
    std::memcpy(&header, *image, sizeof header);
    EXPECT_EQ(header.byteOrder, kLittleEndianOrder);
    EXPECT_EQ(header.fileKind, kLibraryFileKind);
    EXPECT_EQ(header.versionCode, 'D');
    // The module's words in file order, low byte first: 0x1234 gives 34 12 and 0xCAFEF00D gives 0D
    // F0 FE CA.
    const uint8_t want[6] = {0x34, 0x12, 0x0D, 0xF0, 0xFE, 0xCA};
    EXPECT_EQ(std::memcmp(header.reserved, want, 6), 0);

    DocumentId documentId = -1;
    // A library opens as a single document, so the document id is asked for and the project id
    // left null.
    ASSERT_EQ(openDocumentFromMemory(copyOf(image), 0, "Library", 0, nullptr, &documentId), 0);
    const DocumentIndex opened = table.documentIndexOfId(documentId);
    ASSERT_TRUE(table.isValidDocumentIndex(opened));
    for (const std::string& d : layoutDifferences(layout, *table.documentAtIndex(opened))) ADD_FAILURE() << d;
    // A library tells no layout count and no type, but its layout's record and module
    // values whatever the position.
    {
        DocumentFileJob peek(image, 0, "Library");
        // The starting values show whether a peek writes to its result: the counts are set to 0,
        // the type is left at 77.
        uint32_t current = 5, count = 5, type = 77;
        peek.peekLayoutCount(current, count);
        EXPECT_EQ(current, 0u);
        EXPECT_EQ(count, 0u);
        peek.peekLayoutType(0, type);
        EXPECT_EQ(type, 77u);
        EXPECT_EQ(peek.peekPreview(), nullptr);
        DocumentSettingsRecord record{};
        // Position 9 lies far beyond the one layout of the file and is still answered; in a
        // project file it would be refused with paramErr.
        EXPECT_EQ(peek.peekLayoutHeader(reinterpret_cast<uint8_t*>(&record), 9, false), noErr);
        EXPECT_TRUE(record == storedSettingsRecordOf(layout));
        uint32_t value = 0;
        peek.peekModuleValue(9, fourCC("VJBK"), value);
        EXPECT_EQ(value, 0x78563412u) << "the filled layout's block";
    }
    table.closeDocument(opened);
    table.closeDocument(index);
    HandleDispose(image);
}

// Each layout's spreads move the bar through their share of it as they are written, in
// both formats, and the bar never passes full (a written layout ends the display: the
// later ones find it full).
std::vector<int32_t> progressAtLayoutHooks;
int32_t noteProgress(void*) {
    // A hook raised with no progress open is noted as -1, which the comparisons in the test would
    // reject.
    progressAtLayoutHooks.push_back(currentFileProgress() ? currentFileProgress()->value() : -1);
    return 0;
}

TEST_F(DocumentWriterTest, TheSpreadsOfEachLayoutMoveTheProgressThroughTheirShare) {
    uint16_t before = 0, after = 0;
    ASSERT_EQ(registerHookHandler(kHookWriteLayout, noteProgress, kHookModeInTurn, kHookPriorityFirst, &before), 0);
    ASSERT_EQ(registerHookHandler(kHookLayoutWritten, noteProgress, kHookModeInTurn, kHookPriorityFirst, &after), 0);
    for (uint8_t letter : {uint8_t{'C'}, uint8_t{'D'}}) {
        SCOPED_TRACE(char(letter));
        progressAtLayoutHooks.clear();
        ProjectObject* project = makeProject(3);
        HandleDispose(write(project, letter));
        projectRegistry->closeProject(project);
        ASSERT_EQ(progressAtLayoutHooks.size(), 6u) << "hooks 609 and 610 of three layouts";
        // The first layout written must start more than a full share below the end. Otherwise the
        // limit by kProgressFull could hide a bar that does not move.
        EXPECT_LT(progressAtLayoutHooks[0], kProgressFull - kItemsProgressShare / 3) << "room for the first";
        // Entries come in pairs, hook 609 at the even position and 610 after it. A layout that
        // begins at kProgressFull gets min(share, 0) = 0, so its two values are equal.
        for (size_t i = 0; i < 6; i += 2) {
            const int32_t start = progressAtLayoutHooks[i];
            EXPECT_EQ(progressAtLayoutHooks[i + 1] - start, std::min(kItemsProgressShare / 3, kProgressFull - start))
                << i / 2;
            EXPECT_LE(progressAtLayoutHooks[i + 1], kProgressFull);
        }
    }
    unregisterHookHandler(kHookWriteLayout, before);
    unregisterHookHandler(kHookLayoutWritten, after);
}

TEST_F(DocumentWriterTest, SavingBelowDShowsProgressAndDNone) {
    ProgressLog log;
    setProgressWindowService(&log);
    ProjectObject* project = makeProject(1);
    HandleDispose(write(project, 'D'));
    EXPECT_TRUE(log.titles.empty());
    HandleDispose(write(project, 'C'));
    ASSERT_EQ(log.titles.size(), 1u);
    EXPECT_EQ(log.titles[0], kProgressTitleOlder);
    for (int16_t title : {kProgressTitleOlder, kProgressTitleOtherOrder, kProgressTitleOpen, kProgressTitleOpenCurrent})
        EXPECT_NE(InterfaceStringText(title), "string " + std::to_string(title)) << "the program has a title " << title;
    EXPECT_EQ(log.closed, 1);
    EXPECT_EQ(currentFileProgress(), nullptr);
    projectRegistry->closeProject(project);

    // Opening a file of the program's order shows the open's title; quiet, nothing.
    for (uint8_t letter : {uint8_t{'C'}, uint8_t{'D'}}) {
        SCOPED_TRACE(char(letter));
        project = makeProject(1);
        Handle image = write(project, letter);
        projectRegistry->closeProject(project);
        char path[] = "/tmp/galley_progress_XXXXXX";
        makeTempFile(path);
        // openDocument takes a file, so the image goes through a temporary one. makeTempFile fills
        // in the X characters of the path in place.
        ASSERT_EQ(FileWriteReplacing(path, *image, HandleSize(image)), noErr);
        HandleDispose(image);
        FileSpec fileSpec;
        ASSERT_EQ(FileSpecFromPath(path, &fileSpec), noErr);
        for (uint32_t flags : {0u, kOpenQuiet}) {
            log.titles.clear();
            log.closed = 0;
            fileOperationFlags = flags;
            int32_t projectId = -1;
            ASSERT_EQ(openDocument(&fileSpec, 0, 0, 0, &projectId, nullptr, 0), 0);
            fileOperationFlags = 0;
            if (flags) {
                EXPECT_TRUE(log.titles.empty());
            } else {
                ASSERT_EQ(log.titles.size(), 1u);
                EXPECT_EQ(log.titles[0], letter > 'C' ? kProgressTitleOpenCurrent : kProgressTitleOpen);
                EXPECT_EQ(log.closed, 1);
                EXPECT_EQ(log.last, kProgressFull);
            }
            projectRegistry->closeProject(projectRegistry->projectById(projectId));
        }
        removeTempFile(path);
    }
    EXPECT_EQ(currentFileProgress(), nullptr);
    {
        // Progresses that end out of order leave none behind.
        auto outer = std::make_unique<FileProgress>(0, false, nullptr, 'C');
        auto inner = std::make_unique<FileProgress>(0, false, nullptr, 'C');
        EXPECT_EQ(currentFileProgress(), inner.get());
        // The outer progress ends while the inner one is current. The inner must stay current, and
        // when it ends it must not bring back the outer one, which no longer exists.
        outer.reset();
        EXPECT_EQ(currentFileProgress(), inner.get());
        inner.reset();
        EXPECT_EQ(currentFileProgress(), nullptr);
    }

    // The kinds of an open: a library none, an 'II' file 2, another order 1.
    FileSpec file;
    file.name = "Seeds";
    struct Case {
        int16_t mode;
        int16_t letter;
        uint16_t order;
        bool library;
        int32_t kind;
        int16_t title;
    };
    // Mode 1 stands for an open and mode 0 for a save. For an open the letter decides the title
    // only when the byte order is the program's 0x4949; the 0x4D4D file gets its own title
    // although its letter is 'D'. A library open and a save with letter -1 give no window.
    for (const Case& c : {Case{1, 'D', 0x4949, false, 2, kProgressTitleOpenCurrent},
                          Case{1, 'C', 0x4949, false, 2, kProgressTitleOpen},
                          Case{1, 'D', 0x4D4D, false, 1, kProgressTitleOtherOrder},
                          Case{1, 'D', 0x4949, true, kProgressNoWindow, 0},
                          Case{0, -1, 0x4949, false, kProgressNoWindow, 0},
                          Case{0, 'C', 0x4949, false, 0, kProgressTitleOlder}}) {
        FileProgress progress(c.mode, false, &file, c.letter, c.order, c.library);
        EXPECT_EQ(progress.kind(), c.kind);
        EXPECT_EQ(progress.titleText(), c.title);
        EXPECT_FALSE(progress.shown()) << "show 0 shows nothing";
        // A progress without a window still keeps its value, and an update of 150 ends at
        // kProgressFull.
        ProgressUpdate(150, 1);
        EXPECT_EQ(progress.value(), kProgressFull);
    }
}

// Gives each layout after the first a module value (0xFFFF0000 + its position) and a
// block too short for one; answers the layouts' settings records as they will be stored.
std::vector<DocumentSettingsRecord> giveModuleValues(ProjectObject* project) {
    std::vector<DocumentSettingsRecord> headers;
    for (DocumentRecord* layout : project->layoutRecords()) {
        // Pushed before the skip below, so the list has an entry for the first layout too and
        // size() - 1 is the position of the layout at hand. The second layout gets 0xFFFF0001, the
        // third 0xFFFF0002.
        headers.push_back(storedSettingsRecordOf(*layout));
        if (layout == project->layoutRecords()[0]) continue;
        const uint32_t value = 0xFFFF0000u + static_cast<uint32_t>(headers.size() - 1);
        Handle block = HandleNew(sizeof value);
        std::memcpy(*block, &value, sizeof value);
        layout->tagList.set(fourCC("Vmod"), 0, block);
        // Three bytes are one short of a 32-bit word, so no value can be read from them; they are
        // left unset because the peek must answer 0 whatever they hold.
        layout->tagList.set(fourCC("Vshr"), 0, HandleNew(3));
    }
    return headers;
}

// Each layout's stored settings record and module value come back by position; the
// current layout's with useCurrent; nothing beyond the list.
void expectHeadersAndModuleValues(DocumentFileJob& job, const std::vector<DocumentSettingsRecord>& headers,
                                  uint32_t current) {
    // Runs one position past the list on purpose: there the header peek answers paramErr and the
    // value peek still writes 0 over the 7.
    for (uint32_t position = 0; position <= headers.size(); ++position) {
        SCOPED_TRACE("layout " + std::to_string(position));
        DocumentSettingsRecord record{};
        const int16_t answer = job.peekLayoutHeader(reinterpret_cast<uint8_t*>(&record), position, false);
        uint32_t value = 7;
        job.peekModuleValue(position, fourCC("Vmod"), value);
        if (position == headers.size()) {
            EXPECT_EQ(answer, paramErr);
            EXPECT_EQ(value, 0u);
            continue;
        }
        ASSERT_EQ(answer, noErr);
        EXPECT_TRUE(record == headers[position]);
        EXPECT_EQ(value, position == 0 ? 0u : 0xFFFF0000u + position) << "the first layout keeps no such block";
        // value still holds the layout's own word from the peek above, so 0 here was written by
        // this call, except for the first layout, where it was 0 already.
        job.peekModuleValue(position, fourCC("Vshr"), value);
        EXPECT_EQ(value, 0u) << "a block shorter than a word";
    }
    DocumentSettingsRecord record{};
    ASSERT_EQ(job.peekLayoutHeader(reinterpret_cast<uint8_t*>(&record), 0xFFFFFFFFu, true), noErr);
    EXPECT_TRUE(record == headers[current]);
}

TEST_F(DocumentWriterTest, SingleFactsAreReadWithoutMakingAProject) {
    ProjectObject* project = makeProject(3);
    // The second layout is the one shown when the first is flagged.
    project->layoutRecords()[0]->layoutFlag = 1;
    const std::vector<DocumentSettingsRecord> headers = giveModuleValues(project);
    // Equal records would let a peek at the wrong layout pass unnoticed.
    ASSERT_FALSE(headers[1] == headers[2]) << "the layouts' records differ";
    Handle image = write(project, 'D');
    projectRegistry->closeProject(project);
    auto projectCount = [] {
        int32_t n = 0;
        for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->projectAfter(p)) ++n;
        return n;
    };
    const int32_t projects = projectCount();
    {
        DocumentFileJob job(image, 0, "Seeds");
        uint32_t current = 9, count = 0;
        job.peekLayoutCount(current, count);
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(current, 1u);
        // 3 is the first position past the list, and 0xFFFFFFFF would be -1 if it were taken as
        // signed and then pass a check against the upper end alone. Both must set the type to 0
        // instead of leaving the 1.
        for (uint32_t position : {0u, 2u, 3u, 0xFFFFFFFFu}) {
            uint32_t type = 1;
            job.peekLayoutType(position, type);
            EXPECT_EQ(type, position < 3 ? fourCC("VDOC") : 0u) << position;
        }
        Handle preview = job.peekPreview();
        ASSERT_NE(preview, nullptr);
        ASSERT_EQ(HandleSize(preview), 5);
        EXPECT_EQ(std::memcmp(*preview, "VIEWD", 5), 0);
        HandleDispose(preview);
        expectHeadersAndModuleValues(job, headers, 1);
    }
    EXPECT_EQ(projectCount(), projects);
    // A save without the preview flag writes an empty preview, which gives none.
    project = makeProject(1);
    Handle plain = write(project, 'D', 0);
    projectRegistry->closeProject(project);
    {
        DocumentFileJob job(plain, 0, "Plain");
        EXPECT_EQ(job.peekPreview(), nullptr);
    }
    // A file in the other byte order gives no preview.
    {
        Handle other = copyOf(image);
        // Only three header fields are changed; the rest of the image keeps its byte order.
        // Version and kind are written with their bytes swapped, as 'D' << 8 = 0x4400, so that a
        // reader going by the new order finds valid values there.
        reinterpret_cast<DocumentFileHeader*>(*other)->byteOrder = kBigEndianOrder;
        reinterpret_cast<DocumentFileHeader*>(*other)->versionCode = 'D' << 8;
        reinterpret_cast<DocumentFileHeader*>(*other)->fileKind = static_cast<uint16_t>(kProjectFileKind >> 8 | kProjectFileKind << 8);
        DocumentFileJob job(other, 0, "Other");
        EXPECT_EQ(job.peekPreview(), nullptr);
        HandleDispose(other);
    }
    // An enciphered file is peeked over the all-zero context: the layout list is stored
    // as plain words and passes its checks; the preview, a stored handle, is read once the
    // file key is, and nothing is made of the file.
    {
        DocumentCipherContext cipher{};
        cipher.enciphers = 1;
        const std::vector<uint32_t> key = randomWords(4);
        for (int i = 0; i < 4; ++i) cipher.key[i] = key[static_cast<size_t>(i)];
        project = makeProject(3);
        const std::vector<DocumentSettingsRecord> records = giveModuleValues(project);
        Handle enciphered = write(project, 'D', kSavePreview, {}, &cipher);
        projectRegistry->closeProject(project);
        DocumentFileJob job(enciphered, 0, "Enciphered");
        uint32_t current = 9, count = 0;
        job.peekLayoutCount(current, count);
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(current, 0u);
        Handle preview = job.peekPreview();
        ASSERT_NE(preview, nullptr);
        ASSERT_EQ(HandleSize(preview), 5);
        EXPECT_EQ(std::memcmp(*preview, "VIEWD", 5), 0);
        HandleDispose(preview);
        expectHeadersAndModuleValues(job, records, 0);
        EXPECT_EQ(projectCount(), projects);
        HandleDispose(enciphered);
    }
    // A damaged layout list answers an error.
    {
        BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), kDocumentDirectoryBlock,
                               kLittleEndianOrder);
        const int32_t part = readLayoutDirectory(file, 'D').partOf(kLayoutListPart);
        ASSERT_NE(part, 0);
        // The part is made anew under its old number, so the directory still leads to it. The
        // count of 40000 is above the 0x7FFF / 4 = 8191 layouts that a reader takes, and only the
        // count is written.
        ASSERT_EQ(file.deletePart(part), noErr);
        ASSERT_EQ(file.createPart(part, file.blockSize() - 4, false), noErr);
        const uint32_t count = 40000;
        ASSERT_EQ(file.writeBytes(part, 4, &count, 0), noErr);
        ASSERT_EQ(file.closePart(part), noErr);
        ASSERT_EQ(file.flush(), noErr);
    }
    {
        DocumentFileJob job(image, 0, "Damaged");
        uint32_t current = 0, count = 0;
        EXPECT_THROW(job.peekLayoutCount(current, count), FileError);
        // The count must not be handed out before it has passed the check.
        EXPECT_EQ(count, 0u);
    }
    HandleDispose(plain);
    HandleDispose(image);
}

TEST_F(DocumentWriterTest, TheCurrentLayoutSkipsFlaggedLayouts) {
    struct Case {
        std::vector<uint8_t> flags;
        size_t current;
    };
    // The first layout without the flag is the current one. With all three flagged there is none,
    // and the answer falls back to the first; without a project it is -1.
    for (const Case& c : {Case{{0, 0, 0}, 0}, Case{{1, 0, 0}, 1}, Case{{1, 1, 0}, 2}, Case{{1, 1, 1}, 0}}) {
        ProjectObject* project = makeProject(3);
        const std::vector<DocumentRecord*> layouts = project->layoutRecords();
        for (size_t i = 0; i < 3; ++i) layouts[i]->layoutFlag = c.flags[i];
        EXPECT_EQ(currentLayoutIndex(project), layouts[c.current]->documentIndex);
        projectRegistry->closeProject(project);
    }
    EXPECT_EQ(currentLayoutIndex(nullptr), -1);
}

TEST_F(DocumentWriterTest, OnlyTheHeaderAreaTakesHeaderBytes) {
    Handle image = HandleNew(0);
    BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), kDocumentDirectoryBlock, kLittleEndianOrder);
    const uint8_t bytes[8] = {};
    EXPECT_EQ(file.writeHeaderBytes(0, 8, bytes), noErr);
    // The header area is one block long. The last 8 bytes of it can be written, but a start 4
    // bytes later would run 4 bytes past the end, and a negative start lies before it.
    EXPECT_EQ(file.writeHeaderBytes(BlockStream::kBlockSize - 8, 8, bytes), noErr);
    EXPECT_EQ(file.writeHeaderBytes(BlockStream::kBlockSize - 4, 8, bytes), paramErr);
    EXPECT_EQ(file.writeHeaderBytes(-1, 4, bytes), paramErr);
    HandleDispose(image);
}

}  // namespace

// A damaged settings record or module data part of a layout answers an error to its peek,
// in a plain and an enciphered file, and the other layouts still answer theirs.
TEST_F(DocumentWriterTest, APeekOfADamagedLayoutPartAnswersAnError) {
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
    };
    // The first 4 bytes are the record's length, low byte first. They give 0x7FFFFFFF, then
    // 0x80000000, which is negative as a signed number, and then 8, which does match the bytes
    // that follow but is less than a settings record.
    const Case cases[] = {
        {"a record longer than its part", {0xFF, 0xFF, 0xFF, 0x7F}},
        {"a record of a negative length", {0x00, 0x00, 0x00, 0x80}},
        {"a record too short", {0x08, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (bool enciphered : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.why << (enciphered ? ", enciphered" : ""));
            DocumentCipherContext cipher{};
            if (enciphered) {
                cipher.enciphers = 1;
                const std::vector<uint32_t> key = randomWords(4);
                for (int i = 0; i < 4; ++i) cipher.key[i] = key[static_cast<size_t>(i)];
            }
            ProjectObject* project = makeProject(3);
            const std::vector<DocumentSettingsRecord> headers = giveModuleValues(project);
            Handle image = write(project, 'D', kSavePreview, {}, enciphered ? &cipher : nullptr);
            projectRegistry->closeProject(project);
            {
                // The file is opened with the same cipher context as the write, so that an
                // enciphered image stays consistent apart from the damage.
                BlockDocumentFile file(enciphered ? &cipher : nullptr, image, false, newFormatHandler('D'),
                                       kDocumentDirectoryBlock, kLittleEndianOrder);
                // This directory belongs to the first layout; the later ones have theirs in a part
                // of their own, so the peek at position 2 must not be affected.
                const int32_t part = readLayoutDirectory(file, 'D').partOf(kSettingsRecordKey);
                ASSERT_NE(part, 0);
                ASSERT_NO_FATAL_FAILURE(replacePart(file, part, c.bytes));
            }
            DocumentFileJob job(image, 0, "Damaged");
            DocumentSettingsRecord record{};
            EXPECT_THROW(job.peekLayoutHeader(reinterpret_cast<uint8_t*>(&record), 0, false), FileErrorB);
            ASSERT_EQ(job.peekLayoutHeader(reinterpret_cast<uint8_t*>(&record), 2, false), noErr);
            EXPECT_TRUE(record == headers[2]);
            uint32_t value = 0;
            job.peekModuleValue(1, fourCC("Vmod"), value);
            EXPECT_EQ(value, 0xFFFF0001u);
            HandleDispose(image);
        }
}
