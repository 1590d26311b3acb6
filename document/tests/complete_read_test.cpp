/*
 * Checks what happens to a project between reading its file and handing it over: checks and
 * mending, picture refresh, settings questions, text-engine levels and missing fonts. Most tests
 * write a project into a Handle, close it, open the Handle again and examine the layouts that come
 * back. Held keys, option flags, silent mode and the alert responder are program-wide, so they are
 * set before the open and cleared afterwards. Hook handlers and the alert log record what modules
 * and the user were told, in order.
 */
#include "document/open/complete_read.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/open/document_file_job.h"
#include "document/open/open_document.h"
#include "document/open/open_fixups.h"
#include "document/tests/filled_layout.h"
#include "document/tests/project_test_support.h"
#include "fileformat/block_document_file.h"
#include "fileformat/format_handler.h"
#include "fileformat/tests/program_resources.h"
#include "fonts/font_environment.h"
#include "fonts/font_service.h"
#include "fonts/tests/test_fonts.h"
#include "toolbox/tests/temp_folder.h"
#include "resources/resource_records.h"
#include "resources/resource_tables.h"
#include "document/document_model.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_file_table.h"
#include "items/item_part_stream.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "text/editing/text_selection.h"
#include "resources/resource_list.h"
#include "toolbox/alerts.h"

namespace {

// One hook call as a handler saw it. The value is the project's id for the picture hook and the
// held keys for the key hook.
struct Heard {
    int16_t hook;
    int32_t value;
    int32_t settled;  // documentOpenSettled while the hook ran
};
// Filled by both handlers in the order they are called; cleared for each test and again for each
// row of the key test, so counts cover a single open.
std::vector<Heard> heard;

// Records the id carried by the block, which the test later compares with the id that the open
// returned.
int32_t notePictures(void* block) {
    heard.push_back({kHookPicturesRefreshed, static_cast<int32_t>(static_cast<ProjectReadBlock*>(block)->value),
                     textSelectionState().documentOpenSettled});
    return 0;
}
int32_t noteKeys(void* block) {
    const auto* b = static_cast<const uint8_t*>(block);
    int16_t keys = 0;
    // The keys are two bytes at offset 10 of an untyped block; copying them out avoids reading an
    // int16_t through a pointer of another type.
    std::memcpy(&keys, b + 10, 2);
    heard.push_back({kHookDocumentReadWithKeys, keys, textSelectionState().documentOpenSettled});
    return 0;
}

// What answerSettings writes into the question block. It is signed because a negative answer is
// one of the cases tried.
int16_t settingsHookAnswer = 0;
// Counts the calls, which shows that a project of two layouts asks its question once and not once
// for each layout.
int32_t settingsHooksHeard = 0;
int32_t answerSettings(void* block) {
    ++settingsHooksHeard;
    static_cast<SettingsQuestionBlock*>(block)->answer = settingsHookAnswer;
    return 0;
}

// What firstCheck reports for a layout when it is not mending; 0 reports nothing.
int32_t checkAnswer = 0;
int32_t checksRun = 0;
int32_t mendsRun = 0;
// The same function serves for checking and for mending, told apart by the mode. A mending call
// only counts itself and returns 0, so checkAnswer is never given as the result of a mend.
int32_t firstCheck(DocumentRecord&, int16_t mode) {
    if (mode == kCheckModeMend) {
        ++mendsRun;
        return 0;
    }
    ++checksRun;
    return checkAnswer;
}

class CompleteReadTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        heard.clear();
        checkAnswer = checksRun = mendsRun = 0;
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(kHookPicturesRefreshed, notePictures, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
        ASSERT_EQ(registerHookHandler(kHookDocumentReadWithKeys, noteKeys, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
        // Puts firstCheck in the first place and leaves the second empty, so what the check finds
        // is decided by checkAnswer alone.
        setDocumentChecks(firstCheck, nullptr);
    }
    void TearDown() override {
        // These settings outlive the fixture. A flag, key or silent mode left behind would change
        // how the next test's documents are opened.
        setDocumentChecks(nullptr, nullptr);
        fileOperationFlags = 0;
        keyModifierState = 0;
        silentOpenMode = 0;
        ProjectTest::TearDown();
    }
    // A project of two layouts, the first with a text box chain, written as 'D'; the
    // second layout's text-engine level is the one given.
    Handle image(int16_t secondLevel = kCurrentFormatRevision, int16_t styleFont = -1) {
        ProjectObject* project = newProject("Seeds");
        DocumentRecord& cover = record(addLayout(project, "Cover"));
        fillLayout(cover);
        // The default of -1 means no style is added; font number 0 still counts as a font to
        // store.
        if (styleFont >= 0) {
            CharacterStyleRecord style{};
            setRecordName(style.header.name, "Caption");
            style.character.fontNumber = styleFont;
            // The size sits in the upper half of a 32-bit value: 9 becomes 589824, with the lower
            // 16 bits zero.
            style.character.fontSize = 9 << 16;
            int32_t at = 0;
            EXPECT_EQ(cover.model->resourceTables->characterStyles.addRawRecord(&style, 70, &at), kResourceDone);
        }
        DocumentRecord& second = record(addLayout(project, "Inside"));
        giveSpreads(second, {}, {1});
        // Overwritten just before writing, so the file carries this level for the second layout
        // while the first keeps its own.
        second.settings.formatRevision = secondLevel;
        Handle out = HandleNew(0);
        {
            // The inner block ends the job first and then the file, both before the project they
            // write is closed and before the Handle is returned.
            BlockDocumentFile file(nullptr, out, false, newFormatHandler('D'), kDocumentDirectoryBlock,
                                   kLittleEndianOrder);
            DocumentFileJob job(file, project, nullptr, {}, nullptr);
            job.writeDocument();
        }
        // With the original closed, whatever a test finds after the open must have come from the
        // stored bytes.
        projectRegistry->closeProject(project);
        return out;
    }
    // Lives as long as the fixture, so it is in place from before SetUp until after TearDown.
    ScopedProgramResources resources_;
};

// Each row opens a new image under one mix of keys, silent mode and check result, then compares
// the result code, alerts, hook calls and modified state of both layouts.
TEST_F(CompleteReadTest, HeldKeysAndAnswersDecideHowAnOpenedDocumentIsCompleted) {
    struct Case {
        const char* why;
        uint8_t keys;
        uint8_t quiet;
        int32_t check;
        std::vector<int16_t> answers;  // scripted answers to the alerts, in order
        int16_t result;
        uint8_t modified;           // of each layout
        size_t pictureHooks;        // hook 987, once per layout unless Shift
        size_t keyHooks;            // hook 528, once per layout with all three keys
        std::vector<int32_t> alerts;
    };
    // The image has two layouts, so a count of 2 means once for each. Check result 0x08 gives two
    // mends, two alerts and a modified state of 3, while 0x100 gives none of these. All three keys
    // together are not the sum of the single ones: the pictures are told although Shift is down,
    // and the layouts stay unmodified.
    const Case cases[] = {
        {"no keys", 0, 0, 0, {}, 0, 0, 2, 0, {}},
        {"Alt composes afresh", kModifierAlt, 0, 0, {}, 0, 1, 2, 0, {}},
        {"Ctrl brings pictures up to date", kModifierCtrl, 0, 0, {}, 0, 3, 2, 0, {}},
        {"Shift leaves pictures untold", kModifierShift, 0, 0, {}, 0, 0, 0, 0, {}},
        {"all three tell hook 528", kModifierMask, 0, 0, {}, 0, 0, 2, 2, {}},
        {"quiet mode reads alike", 0, 1, 0, {}, 0, 0, 2, 0, {}},
        {"a mended fault is told", 0, 0, 0x08, {0, 0}, 0, 3, 2, 0, {kAlertDocumentMended, kAlertDocumentMended}},
        {"an answer outside the mended bits is not", 0, 0, 0x100, {}, 0, 0, 2, 0, {}},
        {"a question answered to go on", 0, 0, kCheckAsks, {2, 2}, 0, 0, 2, 0,
         {kAlertDocumentQuestion, kAlertDocumentQuestion}},
        {"a question answered with cancel", 0, 0, kCheckAsks, {kAlertAnswerCancel}, kCancelledCode, 0, 0, 0,
         {kAlertDocumentQuestion}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        heard.clear();
        checkAnswer = c.check;
        checksRun = mendsRun = 0;
        AlertLogClear();
        // The responder uses up the answers from the front, so it works on a copy; the table
        // itself is constant.
        std::vector<int16_t> answers = c.answers;
        AlertSetResponder([&answers](const AlertRecord&) {
            // Once the script runs out, further alerts are answered with 0. An unexpected alert
            // then still lands in the log and fails the comparison there, instead of reading from
            // an empty list.
            if (answers.empty()) return int16_t{0};
            const int16_t a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
        keyModifierState = c.keys;
        silentOpenMode = c.quiet;
        int32_t projectId = -1;
        EXPECT_EQ(openDocumentFromMemory(image(), 0, "Seeds", 0, &projectId, nullptr), c.result);
        // Tested before the result is looked at, so it holds for the cancelled row as well: the
        // key bits must not leak into the next file operation.
        EXPECT_EQ(fileOperationFlags & kOpenKeyOptions, 0u) << "the key options are clear after the open";
        // Settled again after each outcome, including the cancelled one, although the hooks saw 0
        // while the read was running.
        EXPECT_EQ(textSelectionState().documentOpenSettled, 1);
        std::vector<int32_t> alerts;
        for (const AlertRecord& a : AlertLog()) alerts.push_back(a.alertId);
        EXPECT_EQ(alerts, c.alerts);
        size_t pictures = 0, keys = 0;
        for (const Heard& h : heard) {
            EXPECT_EQ(h.settled, 0) << "modules hear of the read while it is not settled";
            if (h.hook == kHookPicturesRefreshed) {
                ++pictures;
                // The hook must name the very project that the open hands back.
                EXPECT_EQ(h.value, projectId);
            } else {
                ++keys;
                // The block carries the held keys unchanged, so here it equals the whole modifier
                // mask.
                EXPECT_EQ(h.value, c.keys);
            }
        }
        EXPECT_EQ(pictures, c.pictureHooks);
        EXPECT_EQ(keys, c.keyHooks);
        if (c.result != 0) {
            EXPECT_EQ(projectRegistry->projectById(projectId), nullptr) << "a cancelled read leaves nothing";
            // A cancelled open has no project to examine or close.
            continue;
        }
        // Mends are expected only where a fault was reported and no question was asked: 0x08 gives
        // 2, one for each layout. The rows without alerts and the rows that ask give 0.
        EXPECT_EQ(mendsRun, c.alerts.empty() || c.check == kCheckAsks ? 0 : 2);
        ProjectObject* project = projectRegistry->projectById(projectId);
        ASSERT_NE(project, nullptr);
        for (DocumentRecord* layout : project->layoutRecords()) {
            EXPECT_EQ(layout->modifiedState, c.modified) << layout->name.str();
            // The image was written little-endian, and each layout remembers the order of the file
            // it came from.
            EXPECT_EQ(layout->saveByteOrder, kLittleEndianOrder);
        }
        projectRegistry->closeProject(project);
    }
}

TEST_F(CompleteReadTest, AnOpenRefreshesThePictureRecordsUnlessShiftIsHeld) {
    // A record of a file that is gone: a refresh gives it resolution 72 and marks it as
    // reached by its path; with Shift it stays as stored.
    ProjectObject* project = newProject("Pictures");
    DocumentRecord& cover = record(addLayout(project, "Cover"));
    fillLayout(cover);
    // The resolution is not set here; the Shift pass expects to read back 0, so a 72 can only come
    // from the refresh.
    PictureFileRecord* stored = cover.model->pictureRegistry->fileTable().addNewRecord(nullptr);
    stored->fileType = kTiffFileType;
    stored->referenceKind = -1;
    // Set to a nonzero value so that the 0 found after reading shows the flag was not carried
    // through the file.
    stored->storedData = 1;
    stored->setPath("/no such folder/a.tif");
    // Copied now, because the record goes away with its project; the id is what finds its
    // counterpart after the open.
    const int32_t id = stored->id;
    Handle out = HandleNew(0);
    {
        BlockDocumentFile file(nullptr, out, false, newFormatHandler('D'), kDocumentDirectoryBlock, kLittleEndianOrder);
        DocumentFileJob job(file, project, nullptr, {}, nullptr);
        job.writeDocument();
    }
    projectRegistry->closeProject(project);
    // The same stored bytes are opened twice, so the held key is the only difference between the
    // two passes.
    for (uint8_t keys : {uint8_t{0}, kModifierShift}) {
        SCOPED_TRACE(keys ? "Shift" : "no keys");
        keyModifierState = keys;
        Handle copy = nullptr;
        // Each open gets its own duplicate. The first Handle is left for the next pass and is
        // disposed of after the loop.
        ASSERT_EQ(HandleDuplicateInto(out, &copy), noErr);
        int32_t projectId = -1;
        ASSERT_EQ(openDocumentFromMemory(copy, 0, "Pictures", 0, &projectId, nullptr), 0);
        ProjectObject* read = projectRegistry->projectById(projectId);
        ASSERT_NE(read, nullptr);
        PictureFileRecord* r = read->layoutRecords().front()->model->pictureRegistry->fileTable().findRecordById(id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->resolution, keys ? 0 : 72);
        EXPECT_EQ(r->storedData, 0) << "the stored flag is not kept in the file";
        EXPECT_STREQ(r->path, "/no such folder/a.tif");
        projectRegistry->closeProject(read);
    }
    HandleDispose(out);
}

// A picture box whose content names its file's record keeps it through a save and an
// open, the record's stored use count unchanged: the box still knows where its picture is.
TEST_F(CompleteReadTest, APictureBoxKeepsItsFileRecordThroughTheFile) {
    ProjectObject* project = newProject("Pictures");
    DocumentRecord& cover = record(addLayout(project, "Cover"));
    fillLayout(cover);
    PictureFileTable& table = cover.model->pictureRegistry->fileTable();
    PictureFileRecord* stored = table.addNewRecord(nullptr);
    stored->fileType = kTiffFileType;
    stored->setPath("/no such folder/photo.tif");
    // Finds the box by item id, in the project built here and again in the one read back, since
    // pointers do not survive the close. It relies on fillLayout making a picture box with id 4.
    auto pictureBoxOf = [](DocumentRecord& layout) -> PictureBoxItem* {
        // The Handle is a packed array of pointers, so the count is its size over the pointer
        // size: 16 bytes with 8-byte pointers give 2 spreads. No Handle gives 0 and the loop is
        // skipped.
        const int32_t spreads = layout.spreads ? HandleSize(layout.spreads) / int32_t(sizeof(SpreadRecord*)) : 0;
        for (int32_t i = 0; i < spreads; ++i)
            for (ItemObject* item : spreadItemsInOrder(*HandleAs<SpreadRecord*>(layout.spreads)[i]))
                if (item->kind == kItemPictureBox && item->itemId == 4) return static_cast<PictureBoxItem*>(item);
        return nullptr;
    };
    PictureBoxItem* box = pictureBoxOf(cover);
    ASSERT_NE(box, nullptr);
    auto content = std::make_unique<PictureContent>(nullptr, 0);
    // The content is tied to its record before it is moved into the box, since the local pointer
    // is empty afterwards.
    content->useFileRecord(stored);
    setPictureContent(box, std::move(content), true);
    // Taken after the content is in the box, so the count includes that use. Both values are
    // copied out because the record and its table end with the project.
    const int32_t id = stored->id, uses = table.useCount(stored);
    Handle out = HandleNew(0);
    {
        BlockDocumentFile file(nullptr, out, false, newFormatHandler('D'), kDocumentDirectoryBlock, kLittleEndianOrder);
        DocumentFileJob job(file, project, nullptr, {}, nullptr);
        job.writeDocument();
    }
    projectRegistry->closeProject(project);
    int32_t projectId = -1;
    ASSERT_EQ(openDocumentFromMemory(out, 0, "Pictures", 0, &projectId, nullptr), 0);
    ProjectObject* read = projectRegistry->projectById(projectId);
    ASSERT_NE(read, nullptr);
    DocumentRecord& back = *read->layoutRecords().front();
    PictureBoxItem* readBox = pictureBoxOf(back);
    ASSERT_NE(readBox, nullptr);
    const PictureContent* readContent = pictureContentOf(readBox);
    ASSERT_NE(readContent, nullptr);
    const PictureFileRecord* r = readContent->fileRecord();
    ASSERT_NE(r, nullptr) << "the box lost its picture's file";
    EXPECT_EQ(r->id, id);
    EXPECT_STREQ(r->path, "/no such folder/photo.tif");
    PictureFileTable& readTable = back.model->pictureRegistry->fileTable();
    // If connecting the box again while reading counted as a new use, this would come to one more
    // than was stored.
    EXPECT_EQ(readTable.useCount(r), uses);
    // Unlike the stored use count, this shows how many users are attached after the read: the one
    // picture box.
    EXPECT_EQ(readTable.userCount(r), 1);
    projectRegistry->closeProject(read);
}

// SetUp leaves checkAnswer at 0, so the check itself finds nothing and a question can only come
// from the flag on the job.
TEST_F(CompleteReadTest, TheReaderCanAskTheFirstQuestionWhateverTheCheckFinds) {
    Handle file = image();
    for (int16_t answer : {int16_t{2}, kAlertAnswerCancel}) {
        SCOPED_TRACE(answer);
        AlertLogClear();
        AlertSetResponder([answer](const AlertRecord&) { return answer; });
        // The job is built directly because the flag has to be set on it before the read starts.
        // Both passes read the same Handle, which is disposed of at the end.
        DocumentFileJob job(file, 0, "Seeds");
        job.forceCheckQuestion = true;
        ProjectObject* project = nullptr;
        DocumentRecord* layout = nullptr;
        if (answer == kAlertAnswerCancel) {
            // At this level a cancel leaves readDocument as a FileError carrying the cancel code.
            // Returning normally would be a failure, hence the explicit one after the call.
            try {
                job.readDocument(project, layout);
                ADD_FAILURE() << "the read went on";
            } catch (const FileError& e) {
                EXPECT_EQ(e.code(), kCancelledCode);
            }
        } else {
            EXPECT_NO_THROW(job.readDocument(project, layout));
        }
        // Answer 2 goes on, so both layouts ask and two alerts are logged. Cancel stops at the
        // first layout and leaves one.
        ASSERT_EQ(AlertLog().size(), answer == kAlertAnswerCancel ? 1u : 2u);
        EXPECT_EQ(AlertLog()[0].alertId, kAlertDocumentQuestion);
        // The project may still be null here, depending on how far the read came.
        if (project) projectRegistry->closeProject(project);
    }
    HandleDispose(file);
}

// Layouts whose font stamps are not the program's are settled once for the whole project:
// by the preset options, by a module's answer to hook 223 (2 or more still asks), by the
// user's answer to alert 518 (button 2 keeps the document's), or, in a silent open, by
// taking the program's with message 21.
TEST_F(CompleteReadTest, DifferingSettingsAreSettledOnceForTheProject) {
    // One way of settling the difference: preset options, a module, the user or silent mode, with
    // the stamps and alerts expected from it.
    struct Case {
        const char* why;
        uint32_t options;
        bool hook;
        int16_t hookAnswer;
        uint8_t silent;
        int16_t userAnswer;
        bool kept;                    // the layouts keep their own stamps
        std::vector<int32_t> alerts;  // alerts and messages, in order
    };
    const Case cases[] = {
        {"the user keeps the document's", 0, false, 0, 0, kAlertAnswerKeepSettings, true, {kAlertDocumentSettings}},
        {"the user takes the program's", 0, false, 0, 0, 1, false, {kAlertDocumentSettings}},
        {"preset: the program's", kOpenPresetSettings, false, 0, 0, 0, false, {}},
        {"preset: the document's", kOpenPresetSettings | kOpenPresetKeepSettings, false, 0, 0, 0, true, {}},
        {"a module keeps the document's", 0, true, 0, 0, 0, true, {}},
        {"a module's negative answer takes the program's", 0, true, -3, 0, 0, false, {}},
        {"a module's 2 still asks", 0, true, 2, 0, kAlertAnswerKeepSettings, true, {kAlertDocumentSettings}},
        {"a silent open takes the program's", 0, false, 0, 1, 0, false, {kMessageSettingsReplaced}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Written before the stamps are changed, so the file carries the earlier ones.
        Handle file = image();
        // A copy of the stamps, used both to recognise the document's own values and to put the
        // program's back.
        const FontEnvironmentStamp before = fontEnvironment();
        // The fonts installed changed since the file was written.
        fontEnvironment().first += 5;
        // Both parts are moved, by different amounts and in different directions, so a mix-up
        // between the first and second stamp would show.
        fontEnvironment().second -= 7;
        uint16_t handle = 0;
        // Only the module rows install a handler; the others must reach their outcome without one.
        if (c.hook) {
            ASSERT_EQ(registerHookHandler(kHookSettingsQuestion, answerSettings, kHookModeInTurn, kHookPriorityFirst,
                                          &handle),
                      0);
        }
        settingsHookAnswer = c.hookAnswer;
        settingsHooksHeard = 0;
        AlertLogClear();
        std::string texts;
        AlertSetResponder([&](const AlertRecord& a) {
            // The texts are expanded while the alert is being answered, when they are the ones set
            // for it. The bars keep the three places apart, and the expected string ends in a bar
            // because the third is empty.
            if (a.alertId == kAlertDocumentSettings) texts = AlertExpandText("^0|^1|^2");
            return c.userAnswer;
        });
        fileOperationFlags = c.options;
        silentOpenMode = c.silent;
        int32_t projectId = -1;
        EXPECT_EQ(openDocumentFromMemory(file, 0, "Seeds", 0, &projectId, nullptr), 0);
        std::vector<int32_t> alerts;
        // A plain message has no alert id, so its message number stands in. Alerts and messages
        // then share one list in the order they were shown.
        for (const AlertRecord& a : AlertLog()) alerts.push_back(a.alertId ? a.alertId : a.message);
        EXPECT_EQ(alerts, c.alerts);
        if (!c.alerts.empty() && c.alerts[0] == kAlertDocumentSettings) {
            EXPECT_EQ(texts, programListString(kSettingsTextList, kSettingsTextFontTables) + "|" +
                                 programListString(kSettingsTextList, kSettingsTextSecondStamp) + "|");
        }
        EXPECT_EQ(settingsHooksHeard, c.hook ? 1 : 0) << "asked once for the project";
        ProjectObject* project = projectRegistry->projectById(projectId);
        ASSERT_NE(project, nullptr);
        ASSERT_EQ(project->layoutRecords().size(), 2u);
        for (DocumentRecord* layout : project->layoutRecords()) {
            SCOPED_TRACE(layout->name.str());
            // Kept layouts show the stamps from before the change. The others show the program's
            // present ones, which are 5 higher here and 7 lower in the second stamp.
            EXPECT_EQ(layout->settings.fontEnvironmentStamp[0], c.kept ? before.first : fontEnvironment().first);
            EXPECT_EQ(layout->settings.fontEnvironmentStamp[1], c.kept ? before.second : fontEnvironment().second);
            // Compares with the program's present stamps, so a layout that kept its own still
            // differs after the open. It has to run before the stamps are put back.
            EXPECT_EQ(documentSettingsDiffer(*layout), c.kept);
        }
        projectRegistry->closeProject(project);
        // Left in place, the handler would also answer for the rows that expect no module.
        if (c.hook) unregisterHookHandler(kHookSettingsQuestion, handle);
        // Puts the program's stamps back, so the next image is written with the original values
        // and the offsets do not add up from row to row.
        fontEnvironment() = before;
        fileOperationFlags = 0;
        silentOpenMode = 0;
    }
}

// A layout of a newer text engine is lowered to the program's level, with message 89
// unless the open is quiet; Alt brings every layout to the program's level.
TEST_F(CompleteReadTest, ANewerTextEngineLevelIsLoweredToTheProgramsAndAltTakesTheProgramsLevel) {
    // The level stored in the second layout, the keys and options of the open, the level expected
    // afterwards and whether the message appears.
    struct Case {
        int16_t stored;
        uint8_t keys;
        uint32_t options;
        int16_t level;
        bool told;
    };
    // The program's level is 13. A stored 15 is lowered to 13 and told, and 14 is lowered untold
    // in a quiet open. An older 9 stays 9 unless Alt raises it to 13. The last row tries the
    // largest value an int16_t can hold.
    for (const Case c : {Case{15, 0, 0, 13, true}, Case{14, 0, kOpenQuiet, 13, false}, Case{13, 0, 0, 13, false},
                         Case{9, 0, 0, 9, false}, Case{9, kModifierAlt, 0, 13, false},
                         Case{32767, 0, 0, 13, true}}) {
        SCOPED_TRACE(std::to_string(c.stored) + (c.keys ? " Alt" : "") + (c.options ? " quiet" : ""));
        Handle file = image(c.stored);
        AlertLogClear();
        AlertSetResponder([](const AlertRecord&) { return int16_t{0}; });
        keyModifierState = c.keys;
        fileOperationFlags = c.options;
        int32_t projectId = -1;
        EXPECT_EQ(openDocumentFromMemory(file, 0, "Seeds", 0, &projectId, nullptr), 0);
        size_t told = 0;
        // Adds 1 for each log entry with this message and ignores the rest, so other messages do
        // not disturb the count.
        for (const AlertRecord& a : AlertLog()) told += a.message == kMessageNewerTextEngine;
        EXPECT_EQ(told, c.told ? 1u : 0u);
        ProjectObject* project = projectRegistry->projectById(projectId);
        ASSERT_NE(project, nullptr);
        ASSERT_EQ(project->layoutRecords().size(), 2u);
        // The second layout is the one that image() gave the stored level; the first was written
        // at its own level.
        EXPECT_EQ(project->layoutRecords()[1]->settings.formatRevision, c.level);
        projectRegistry->closeProject(project);
        keyModifierState = 0;
        fileOperationFlags = 0;
    }
}

// A character style whose font is not installed is told once per layout (message 499 with
// the font's number, alert 1000), message 90 once per document, and message 20; a quiet
// open tells nothing. An installed font tells nothing.
TEST_F(CompleteReadTest, AStyleFontThatIsNotInstalledIsToldAndItsTextComposedAfresh) {
    TempFolder folder;
    // Declared after the folder it is given, so it is destroyed before that folder is.
    TestFontService fonts(folder);
    // Asked for by name, since the number is given out by the font service. The test checks that
    // this font exists and that 30000 does not, so neither row rests on an assumption.
    const int16_t installed = fontService().fontNumberOfName("DejaVu Sans");
    ASSERT_TRUE(fontService().fontExists(installed));
    const int16_t missing = 30000;
    ASSERT_FALSE(fontService().fontExists(missing));
    struct Case {
        int16_t font;
        uint32_t options;
        std::vector<int32_t> told;  // per layout: alert 1000 (as 499), 90, 20
    };
    const std::vector<int32_t> oneLayout = {kMessageMissingStyleFont, kMessageStyleFontMissing, kMessageStyleFontReplaced};
    std::vector<int32_t> both = oneLayout;
    // The style is added to the cover before the second layout is made, yet both layouts are
    // expected to tell of it: three messages each, six in all, with one layout's finished before
    // the next begins.
    both.insert(both.end(), oneLayout.begin(), oneLayout.end());
    for (const Case& c : {Case{missing, 0, both}, Case{missing, kOpenQuiet, {}}, Case{installed, 0, {}}}) {
        SCOPED_TRACE(std::to_string(c.font) + (c.options ? " quiet" : ""));
        Handle file = image(kCurrentFormatRevision, c.font);
        AlertLogClear();
        std::string number;
        AlertSetResponder([&](const AlertRecord& a) {
            // Keeps the text of the alert, which must contain the number of the missing font.
            if (a.alertId == kAlertMessage) number = a.text;
            return int16_t{1};
        });
        fileOperationFlags = c.options;
        int32_t projectId = -1;
        EXPECT_EQ(openDocumentFromMemory(file, 0, "Seeds", 0, &projectId, nullptr), 0);
        std::vector<int32_t> told;
        for (const AlertRecord& a : AlertLog()) told.push_back(a.message);
        EXPECT_EQ(told, c.told);
        if (!c.told.empty()) {
            EXPECT_NE(number.find(std::to_string(missing)), std::string::npos) << number;
        }
        ProjectObject* project = projectRegistry->projectById(projectId);
        ASSERT_NE(project, nullptr);
        for (DocumentRecord* layout : project->layoutRecords()) {
            // The font check runs to its end in each row, also when the open is quiet or the font
            // is there.
            EXPECT_EQ(layout->fontCheckStage, kFontCheckDone);
            // Bit 0x01 records that message 90 was shown. A quiet open leaves it clear, as nothing
            // was told.
            EXPECT_EQ(layout->onceWarnings, c.told.empty() ? 0 : 0x01);
        }
        projectRegistry->closeProject(project);
        fileOperationFlags = 0;
    }
}

// Each warning shows once per document; 92 and 135 share their flag; other messages and
// a silent open show nothing.
TEST(OpenFixups, WarningsShowOncePerDocument) {
    uint8_t flags = 0;
    // The eleven calls leave five messages. The second 90 and the second 133 are repeats, 135
    // finds the flag already set by 92, and 0, 89 and 136 are not among the warnings handled here.
    AlertLogClear();
    for (int32_t message : {90, 90, 92, 135, 91, 134, 133, 133, 0, 89, 136})
        warnOnce(message, flags);
    std::vector<int32_t> shown;
    for (const AlertRecord& a : AlertLog()) shown.push_back(a.message);
    EXPECT_EQ(shown, (std::vector<int32_t>{90, 92, 91, 134, 133}));
    // Five flags, the low five bits, one for each warning shown.
    EXPECT_EQ(flags, 0x1F);
    uint8_t fresh = 0;
    silentOpenMode = 1;
    EXPECT_FALSE(warnOnce(90, fresh));
    silentOpenMode = 0;
    // A silent open must not use up the warning: the flag stays clear, so the same message can
    // still be shown afterwards.
    EXPECT_EQ(fresh, 0);
    EXPECT_TRUE(warnOnce(90, fresh));
    AlertLogClear();
}

}  // namespace
