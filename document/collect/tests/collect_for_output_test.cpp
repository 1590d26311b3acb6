// Collecting a layout for output into a folder: the copy names of its pictures, the files
// the folder holds afterwards, the report's bytes, modules' lines and cancels, and the
// faults of a collection: a failed project copy, a full disk, a FIFO or a device named as
// a picture, names that would lead out of the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "document/collect/collect_copy_list.h"
#include "document/collect/tests/collect_test_pictures.h"
#include "document/collect/collect_for_output.h"
#include "document/collect/output_report.h"
#include "document/current_document.h"
#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/document_settings_record.h"
#include "document/modified_state.h"
#include "document/open/open_document.h"
#include "document/project_object.h"
#include "document/save/document_writer.h"
#include "document/tests/filled_layout.h"
#include "document/tests/project_test_support.h"
#include "fileformat/tests/program_resources.h"
#include "fonts/tests/test_fonts.h"
#include "items/text_box_item.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "pictures/picture_registry.h"
#include "resources/colour_list_exchange.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_objects.h"
#include "colour/colour_curves.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_state_stack.h"
#include "resources/resource_records.h"
#include "resources/resource_tables.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "toolbox/api_error.h"
#include "toolbox/alerts.h"
#include "toolbox/file_copy.h"
#include "toolbox/file_faults.h"
#include "toolbox/object_refs.h"
#include "toolbox/tests/temp_file.h"
#include "toolbox/tests/tiff_fixture.h"
#include "colour/trap_records.h"
#include "output/job_colours.h"
#include "colour/colour_table_queries.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_file_refresh.h"
#include "text/stories/story.h"
#include "fonts/font_list.h"
#include "items/document_switch.h"

namespace {

namespace fs = std::filesystem;

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
std::map<std::string, std::string> folderContents(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out[e.path().filename().string()] = e.is_regular_file() ? bytesOf(e.path().string()) : "<not a file>";
    return out;
}

TEST(CollectCopyList, NamesOfCopies) {
    const std::string dir = tempPath("copy-names");
    fs::remove_all(dir);
    writeFile(dir + "/a/photo.tif", "A");
    writeFile(dir + "/b/photo.tif", "B");
    writeFile(dir + "/c/PHOTO.TIF", "C");
    writeFile(dir + "/d/01_photo.tif", "D");
    struct Case {
        const char* why;
        std::vector<std::string> paths;
        std::vector<std::string> names;  // each entry's name in the folder
        std::vector<bool> included;
    };
    const Case cases[] = {
        {"two of one name from different folders", {"/a/photo.tif", "/b/photo.tif"},
         {"photo.tif", "01_photo.tif"}, {true, true}},
        {"the same file twice is copied once", {"/a/photo.tif", "/a/photo.tif", "/b/photo.tif"},
         {"photo.tif", "photo.tif", "01_photo.tif"}, {true, false, true}},
        {"names clash whatever their case", {"/a/photo.tif", "/c/PHOTO.TIF"}, {"photo.tif", "01_PHOTO.TIF"},
         {true, true}},
        {"a number prefix that meets a file of its own name moves on",
         {"/d/01_photo.tif", "/a/photo.tif", "/b/photo.tif"}, {"01_photo.tif", "photo.tif", "02_photo.tif"},
         {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CollectCopyList list;
        int32_t count = 0, counter = 0;
        for (const std::string& p : c.paths) ASSERT_EQ(addPictureToCopyList(list, nullptr, dir + p, false, &counter, &count), 0);
        ASSERT_EQ(list.entries.size(), c.names.size());
        int32_t included = 0;
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(list.entries[i].folderName(), c.names[i]) << i;
            EXPECT_EQ(list.entries[i].included, c.included[i]) << i;
            included += c.included[i];
        }
        EXPECT_EQ(count, included);
    }
    // The counter mode puts the program's prefix and the next counter value before it.
    CollectCopyList counted;
    int32_t count = 0, counter = 6;
    ASSERT_EQ(addPictureToCopyList(counted, nullptr, dir + "/a/photo.tif", true, &counter, &count), 0);
    ASSERT_EQ(addPictureToCopyList(counted, nullptr, dir + "/b/photo.tif", true, &counter, &count), 0);
    EXPECT_EQ(counted.entries[1].folderName(), "Copy7_photo.tif");
    EXPECT_EQ(counter, 7);
    int32_t full = INT32_MAX;
    EXPECT_EQ(addPictureToCopyList(counted, nullptr, dir + "/c/PHOTO.TIF", true, &full, &count), -48)
        << "a counter that would overflow";
    EXPECT_TRUE(counted.entries.back().error);
    // 99 clashing names are numbered; the hundredth has no name left.
    CollectCopyList many;
    for (int i = 0; i <= kMaxNumberedCopies; ++i)
        ASSERT_EQ(addPictureToCopyList(many, nullptr, "/nowhere/" + std::to_string(i) + "/x.tif", false, nullptr, &count), 0);
    EXPECT_EQ(many.entries.back().folderName(), "99_x.tif");
    EXPECT_EQ(addPictureToCopyList(many, nullptr, "/nowhere/last/x.tif", false, nullptr, &count), -48);
    EXPECT_TRUE(many.entries.back().error);
    fs::remove_all(dir);
}

TEST(CollectCopyList, NamesFromDocumentsStayPlain) {
    const std::pair<const char*, const char*> cases[] = {
        {"/pictures/../../etc/passwd", "passwd"}, {"..", "picture"}, {"/pictures/..", "picture"},
        {"C:\\Pictures\\Cover.tif", "Cover.tif"}, {"Disk:Folder:Old.pict", "Old.pict"}, {"", "picture"},
        {"/a/b/", "picture"}, {"/a/x\ty.tif", "x_y.tif"},
    };
    for (const auto& [path, name] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(copyNameOfPath(path), name);
        EXPECT_TRUE(IsPlainFileName(copyNameOfPath(path)));
    }
}

// A module's lines and answers, as the tests set them.
std::string moduleLine;
int moduleLinesGiven = 0;
std::vector<int16_t> sectionsAsked;
std::vector<int16_t> hooksSeen;
int32_t giveModuleLine(void* raw) {
    auto* block = static_cast<ReportLinesBlock*>(raw);
    sectionsAsked.push_back(block->section);
    if (block->section == 2 && moduleLinesGiven < 1 && !moduleLine.empty()) {
        ++moduleLinesGiven;
        block->more = 1;
        block->textRef = ObjectRefOf(moduleLine.c_str());
    }
    return 0;
}
template <int16_t Hook>
int32_t noteHook(void*) {
    hooksSeen.push_back(Hook);
    return 0;
}
int progressCalls = 0;
std::string cancelAtLabel;
int32_t cancelAtTotal = 0;  // with the label: only a step of this total cancels
bool stepProgress(const std::string& label, const std::string&, int32_t, int32_t total) {
    ++progressCalls;
    return !cancelAtLabel.empty() && label.find(cancelAtLabel) != std::string::npos &&
           (cancelAtTotal == 0 || total == cancelAtTotal);
}
std::string chosenFolder;
uint16_t chosenOptions = 0;
std::string proposedName;
int16_t chooseFolder(DocumentRecord&, const std::string& proposed, std::string* folder, uint16_t* options) {
    proposedName = proposed;
    if (chosenFolder.empty()) return kCollectCancelled;
    *folder = chosenFolder;
    *options = static_cast<uint16_t>((*options & kCollectReportOnly) | chosenOptions);
    return 0;
}

class CollectTest : public CollectProjectTest {
protected:
    void SetUp() override {
        CollectProjectTest::SetUp();
        root_ = tempPath("collect");
        fs::remove_all(root_);
        fs::create_directories(root_ + "/out");
        FileSkipDiskSyncs(true);
        moduleLine.clear();
        moduleLinesGiven = 0;
        sectionsAsked.clear();
        hooksSeen.clear();
        progressCalls = 0;
        cancelAtLabel.clear();
        cancelAtTotal = 0;
        chosenFolder.clear();
        ASSERT_EQ(registerReportChunkWriter(), 0);
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(kHookReportLines, giveModuleLine, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
        for (auto [hook, handler] : {std::pair{kHookCollectStart, &noteHook<kHookCollectStart>},
                                     {kHookCollectPicture, &noteHook<kHookCollectPicture>},
                                     {kHookCollectDone, &noteHook<kHookCollectDone>},
                                     {kHookReportChunk, &noteHook<kHookReportChunk>}})
            ASSERT_EQ(registerHookHandler(hook, handler, kHookModeInTurn, kHookPriorityProgram, &handle), 0);
        setCollectProgressStep(stepProgress);
        setCollectFolderChooser(chooseFolder);
        writeFile(root_ + "/spring/photo.tif", "spring photo");
        writeFile(root_ + "/autumn/photo.tif", "autumn photo, another file");
        writeFile(root_ + "/logo.eps", "%!PS logo");
    }
    void TearDown() override {
        if (colourModelsStarted_) {
            stopColourModelServices();
            disposeColourCurves();
            disposeColourStateStack();
        }
        setCollectProgressStep(nullptr);
        setCollectFolderChooser(nullptr);
        FileClearFaults();
        FileSkipDiskSyncs(false);
        CollectProjectTest::TearDown();
        fs::remove_all(root_);
    }
    std::vector<std::string> picturePathsIn(const std::string& file) {
        FileSpec place;
        EXPECT_EQ(FileSpecFromPath(file.c_str(), &place), 0);
        int32_t projectId = -1;
        std::vector<std::string> out;
        if (openDocument(&place, 0, 0, 0, &projectId, nullptr, 0) != 0) return out;
        ProjectObject* read = projectRegistry->projectById(projectId);
        DocumentRecord& layout = *read->layoutRecords().front();
        for (ItemObject* item = spreadRecordAt(layout, 1)->firstItem; item; item = item->next)
            if (auto* box = asPictureBox(item))
                if (auto* content = dynamic_cast<PictureContent*>(box->content()))
                    if (content->fileRecord()) out.push_back(content->fileRecord()->pathAsString().str());
        projectRegistry->closeProject(read);
        return out;
    }
    std::string out() const { return root_ + "/out"; }
    // The colour models as start-up runs them, until the test ends.
    void startColourModels() {
        ASSERT_EQ(loadColourTables(), noErr);
        ASSERT_EQ(startColourModelServices(), 1);
        ASSERT_EQ(initColourStateStack(), 0);
        colourModelsStarted_ = true;
    }
    ScopedProgramResources resources_;
    bool colourModelsStarted_ = false;
};

// A picture's block in the report for the collection's pictures: no kind recorded, their
// records keep no date (so the files count as modified), turned and placed by their ids.
std::string pictureBlock(const std::string& path, const std::string& rotation, const std::string& place) {
    return "\rPicture\rKind\tPage\tSize\tRotation\tPicture angle\tSkew\tScale across\tScale down\tTop\tLeft\t"
           "Resolution\tColour\rPicture files: \r" + path + "\r\tModified\rNone\t1\t0K\t" + rotation +
           "\t0\t0\t100%\t100%\t" + place + "\t\r";
}

TEST_F(CollectTest, ACollectionCopiesTheProjectPicturesAndReport) {
    const std::string spring = root_ + "/spring/photo.tif", autumn = root_ + "/autumn/photo.tif";
    ProjectObject* project = makeProject({spring, autumn, spring});
    DocumentRecord& layout = *project->layoutRecords().front();
    // The layout file's date as the report shows it: in UTC, from a moment of our own.
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string layoutFile = root_ + "/Almanac.gly";
    const auto moment = std::chrono::system_clock::from_time_t(1798622730);  // 2026-12-30 09:25:30
    fs::last_write_time(layoutFile, fs::file_time_type::clock::now() +
                                        std::chrono::duration_cast<fs::file_time_type::duration>(
                                            moment - std::chrono::system_clock::now()));
    const std::string sizeText = std::to_string((fs::file_size(layoutFile) + 512) / 1024) + "K";
    // Fonts too: a layout without text has none, and no fonts folder is made.
    // The report describes the copy in the folder: its file, and its date, which is now.
    const auto minuteText = [](std::time_t t) {
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d; %H:%M", std::gmtime(&t));
        return std::string(text);
    };
    const std::time_t started = std::time(nullptr);
    ASSERT_EQ(collectRun(out(), layout, kCollectCopyLayout | kCollectPictures | kCollectFonts, true), 0);
    std::string copyDate = minuteText(started);
    const auto files = folderContents(out());
    const std::vector<std::string> names = [&] {
        std::vector<std::string> n;
        for (const auto& [name, bytes] : files) n.push_back(name);
        return n;
    }();
    EXPECT_EQ(names, (std::vector<std::string>{"01_photo.tif", "Almanac report.txt", "Almanac.gly", "photo.tif"}));
    EXPECT_EQ(files.at("photo.tif"), "spring photo");
    EXPECT_EQ(files.at("01_photo.tif"), "autumn photo, another file");
    // The report: carriage returns alone, the pictures as the layout names them.
    const std::string report = files.at("Almanac report.txt");
    EXPECT_EQ(report.find('\n'), std::string::npos);
    // A minute may have turned during the collection.
    if (report.find(copyDate) == std::string::npos) copyDate = minuteText(std::time(nullptr));
    const std::string expected = "Output report\r"
                                 "== Layout: Almanac\r"
                                 "Layout file: \t" + out() + "/Almanac.gly\r"
                                 "Report file: \t" + out() + "/Almanac report.txt\r"
                                 "Last modified: " + copyDate + "\rSize: " + sizeText + "\r"
                                 "Saved with: 1.00r0 \rVersions:\r\tNone\r"  // the program's version
                                 "Pages: 1\rPage width: 612 pt\rPage height: 792 pt\r"
                                 "== Required modules\r\tNone\r"
                                 "== Loaded modules\r\r"
                                 "\r== Fonts\rFont\tFile\tPostScript name\r"  // a layout without text
                                 "\r== Missing fonts\rFont\tFile\tPostScript name\rNone"  // ended by the next row
                                 "\r== Pictures\r" +
                                 pictureBlock(spring, "40", "40.062 pt\t40.042 pt") +
                                 pictureBlock(autumn, "41", "41.064 pt\t41.042 pt") +
                                 pictureBlock(spring, "42", "42.066 pt\t42.042 pt") +
                                 "\r== Paragraph style sheets\r\tStyle sheet: Normal\r\tFormats\r"
                                 "\t\tLeft indent: 0 pt\tLeading: auto\r\t\tFirst line: 0 pt\tSpace before: 0 pt\r"
                                 "\t\tRight indent: 0 pt\tSpace after: 0 pt\r\t\tAlignment: Left\r\t\tH&J: Standard\r"
                                 "\tTabs\r\t\tLeft tab at 36 pt\r\t\tLeft tab at 72 pt\r"
                                 "\r== Character style sheets\r\tStyle sheet: Normal\r\t\tLanguage: US English\r"
                                 "\tCharacter attributes\r\t\tFont: (font not known)\tHorizontal scale: 100%\r"
                                 "\t\tSize: 12 pt\tTrack: 0\r\t\tColour: \tBaseline shift: 0 pt\r\t\tShade: 0%\r"
                                 "\t\tType style: Plain\r"
                                 "\r== H&J sets\r\tH&J set: Standard\r\tAuto hyphenation: off\r"
                                 "\t\tSmallest word: 1\r\t\tMinimum before: 1\r\t\tMinimum after: 0\r"
                                 "\t\tCapitalised words are not broken\r\t\tHyphens in a row: unlimited\r"
                                 "\t\tHyphenation zone: 0 pt\r\tJustification\r"
                                 "\t\tWord spacing: minimum 85%\toptimum 100%\tmaximum 150%\r"
                                 "\t\tCharacter spacing: minimum 0%\toptimum 0%\tmaximum 4%\r"
                                 "\t\tFlush zone: 0 pt\r\t\tSingle word justify\r"
                                 "\r== Colours\r\r\r"  // a layout without colours
                                 "\r== Trapping\rPreferences\rMethod: proportional\rProcess trap: off\r"
                                 "Auto amount: 0 pt\rIndeterminate: 0 pt\rKnockout limit: 0%\rOverprint limit: 0%\r"
                                 "Ignore white: off\r";
    EXPECT_EQ(report, expected);
    unsetenv("TZ");
    tzset();
    EXPECT_EQ(hooksSeen.front(), kHookReportChunk);
    EXPECT_EQ(std::count(hooksSeen.begin(), hooksSeen.end(), kHookCollectPicture), 2) << "one per file copied";
    EXPECT_EQ(hooksSeen.back(), kHookCollectDone);
    std::vector<int16_t> sections(sectionsAsked.begin(), sectionsAsked.end());
    EXPECT_EQ(sections, (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    projectRegistry->closeProject(project);
}

TEST_F(CollectTest, TheCopyNamesTheCollectedPictures) {
    const std::string spring = root_ + "/spring/photo.tif", autumn = root_ + "/autumn/photo.tif";
    ProjectObject* project = makeProject({spring, autumn, spring});
    DocumentRecord& layout = *project->layoutRecords().front();
    ASSERT_EQ(collectRun(out(), layout, kCollectCopyLayout | kCollectPictures, true), 0);
    // The copy's picture records name the files in the folder; the layout's stay as they were.
    FileSpec place;
    ASSERT_EQ(FileSpecFromPath((out() + "/Almanac.gly").c_str(), &place), 0);
    int32_t projectId = -1;
    ASSERT_EQ(openDocument(&place, 0, 0, 0, &projectId, nullptr, 0), 0);
    ProjectObject* copy = projectRegistry->projectById(projectId);
    std::multiset<std::string> paths;
    for (PictureFileRecord* r : documentPictureRegistry(*copy->layoutRecords().front())->fileTable().records())
        paths.insert(r->pathAsString().str());
    EXPECT_EQ(paths, (std::multiset<std::string>{out() + "/01_photo.tif", out() + "/photo.tif", out() + "/photo.tif"}));
    projectRegistry->closeProject(copy);
    std::multiset<std::string> own;
    for (PictureFileRecord* r : documentPictureRegistry(layout)->fileTable().records()) own.insert(r->pathAsString().str());
    EXPECT_EQ(own, (std::multiset<std::string>{autumn, spring, spring}));
    // A folder whose picture paths a record cannot hold: refused, never a cut path.
    const std::string deep = root_ + "/" + std::string(kPicturePathBytes - root_.size() - 8, 'f');
    fs::create_directories(deep);
    EXPECT_EQ(collectRun(deep, layout, kCollectCopyLayout | kCollectPictures, true), paramErr);
    projectRegistry->closeProject(project);
}

// The pictures are asked about before a collection when any is in trouble: missing,
// modified, refused or of the wrong type, each link checked as the collection starts.
TEST_F(CollectTest, APictureRefusedOrMissingIsAskedAboutBeforeTheCollection) {
    const std::string logo = root_ + "/logo.eps";
    ProjectObject* project = makeProject({logo});
    DocumentRecord& layout = *project->layoutRecords().front();
    PictureFileRecord& file = *documentPictureRegistry(layout)->fileTable().records().front();
    int64_t modified = 0;
    ASSERT_EQ(FileModificationTime(logo.c_str(), &modified), noErr);
    file.modificationTime = uint32_t(modified + kSecondsFrom1904To1970);
    const auto answerCancel = [] { AlertSetResponder([](const AlertRecord&) -> int16_t { return 2; }); };
    const auto asked = [] {
        for (const AlertRecord& a : AlertLog())
            if (a.alertId == kAlertPicturesChanged) return true;
        return false;
    };
    AlertLogClear();
    answerCancel();
    EXPECT_EQ(checkPicturesBeforeCollect(layout, false), 0) << "in order";
    EXPECT_FALSE(asked());
    FileFailCall(FileCall::kOpenRead, 1, FileFaultEffect::kDenied);
    EXPECT_EQ(checkPicturesBeforeCollect(layout, false), kCollectCancelled) << "access denied, answer 2";
    EXPECT_TRUE(asked());
    FileClearFaults();
    AlertLogClear();
    answerCancel();
    fs::remove(logo);
    EXPECT_EQ(checkPicturesBeforeCollect(layout, false), kCollectCancelled) << "missing";
    EXPECT_TRUE(asked());
    AlertLogClear();
    answerCancel();
    EXPECT_EQ(checkPicturesBeforeCollect(layout, true), 0) << "silent: no question";
    EXPECT_FALSE(asked());
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    projectRegistry->closeProject(project);
}

TEST_F(CollectTest, TheCommandAsksAndReportOnlyCopiesNothing) {
    ProjectObject* project = makeProject({root_ + "/logo.eps"});
    DocumentRecord& layout = *project->layoutRecords().front();
    setCurrentDocumentIndex(layout.documentIndex);
    // The picture has no recorded date: it counts as modified and is updated first.
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    EXPECT_EQ(collectForOutput(false), kCollectCancelled) << "the dialog cancelled";
    EXPECT_TRUE(folderContents(out()).empty());
    EXPECT_EQ(proposedName, "Collected Almanac") << "the proposed folder name";
    chosenFolder = out();
    chosenOptions = kCollectCopyLayout | kCollectPictures;
    ASSERT_EQ(collectForOutput(true), 0);
    EXPECT_EQ(folderContents(out()).size(), 1u);
    EXPECT_TRUE(fs::exists(out() + "/Almanac report.txt"));
    // Again: the report there is replaced without a question.
    AlertLogClear();
    AlertSetResponder([](const AlertRecord& a) -> int16_t { return a.alertId == kAlertReplaceFile ? 2 : 1; });
    fs::resize_file(out() + "/Almanac report.txt", 3);
    EXPECT_EQ(collectForOutput(true), 0);
    for (const AlertRecord& a : AlertLog()) EXPECT_NE(a.alertId, kAlertReplaceFile);
    EXPECT_GT(fs::file_size(out() + "/Almanac report.txt"), 3u);
    EXPECT_EQ(folderContents(out()).size(), 1u);
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    EXPECT_EQ(collectOptions & (kCollectRunning | kCollectReportOnly), 0);
    // Hook 81 may change the report's sections: none leaves the first line and the last.
    uint16_t start = 0;
    ASSERT_EQ(registerHookHandler(
                  kHookCollectStart,
                  [](void* raw) -> int32_t {
                      auto* block = static_cast<CollectStartBlock*>(raw);
                      *static_cast<uint16_t*>(ObjectFromRef(block->optionsRef)) = 0;
                      return 0;
                  },
                  kHookModeInTurn, kHookPriorityFirst, &start),
              0);
    EXPECT_EQ(collectForOutput(true), 0);
    EXPECT_EQ(bytesOf(out() + "/Almanac report.txt"), "Output report\r\r");
    ASSERT_EQ(unregisterHookHandler(kHookCollectStart, start), 0);
    // A module's picture handler that throws: the copy is closed and the command has ended.
    fs::remove_all(out());
    fs::create_directories(out());
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookCollectPicture, [](void*) -> int32_t { throw std::bad_alloc(); },
                                  kHookModeInTurn, kHookPriorityFirst, &handle),
              0);
    const auto openProjects = [] {
        int n = 0;
        for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->projectAfter(p)) ++n;
        return n;
    };
    const int before = openProjects();
    EXPECT_THROW(collectForOutput(false), std::bad_alloc);
    EXPECT_EQ(openProjects(), before);
    EXPECT_EQ(collectOptions & (kCollectRunning | kCollectReportOnly), 0);
    ASSERT_EQ(unregisterHookHandler(kHookCollectPicture, handle), 0);
    projectRegistry->closeProject(project);
}

// Hook 82's block: the picture item at +8, the folder's path at +16; a module that answers
// handled (the byte at +14) copies the picture itself, and the collection copies only the
// others.
TEST_F(CollectTest, AModuleThatHandlesAPictureCopiesItItself) {
    ProjectObject* project = makeProject({root_ + "/spring/photo.tif", root_ + "/logo.eps"});
    DocumentRecord& layout = *project->layoutRecords().front();
    static std::vector<std::string> foldersSeen;
    static int asked = 0;
    foldersSeen.clear();
    asked = 0;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(
                  kHookCollectPicture,
                  [](void* raw) -> int32_t {
                      auto* bytes = static_cast<uint8_t*>(raw);
                      uint32_t item = 0, folder = 0;
                      std::memcpy(&item, bytes + 8, 4);
                      std::memcpy(&folder, bytes + 16, 4);
                      EXPECT_NE(ObjectFromRef(item), nullptr);
                      if (const auto* path = static_cast<const std::string*>(ObjectFromRef(folder)))
                          foldersSeen.push_back(*path);
                      // The first picture is the module's own to copy.
                      if (++asked == 1) bytes[14] = 1;
                      return 0;
                  },
                  kHookModeInTurn, kHookPriorityFirst, &handle),
              0);
    ASSERT_EQ(collectRun(out(), layout, kCollectPictures, true), 0);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(foldersSeen, (std::vector<std::string>{out(), out()}));
    EXPECT_FALSE(fs::exists(out() + "/photo.tif")) << "the module copied it";
    EXPECT_TRUE(fs::exists(out() + "/logo.eps"));
    ASSERT_EQ(unregisterHookHandler(kHookCollectPicture, handle), 0);
    projectRegistry->closeProject(project);
}

TEST_F(CollectTest, ModuleLinesAndLongPiecesArriveWhole) {
    ProjectObject* project = makeProject({});
    DocumentRecord& layout = *project->layoutRecords().front();
    moduleLine = std::string(10 * 1024, 'm') + "\r";
    const std::string path = out() + "/report.txt";
    ASSERT_EQ(writeReportFile(path, layout, 0, nullptr), 0);
    // Options 0: the first line, the module lines and the final carriage return.
    EXPECT_EQ(bytesOf(path), "Output report\r" + moduleLine + "\r");
    // The add-on entry appends only while a report is written.
    EXPECT_EQ(apiAppendReportText("late"), 13);
    EXPECT_EQ(apiAppendReportText(nullptr), 4);
    const String late("late");
    EXPECT_EQ(apiAppendReportString(late.ref()), 13);
    EXPECT_EQ(apiAppendReportString(0), 4);
    // A piece of a line as the report's rows write them: an index of 0 is no list string,
    // an indent of 3 one tab, ';' with a space as the separator.
    moduleLine.clear();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(
                  kHookReportLines,
                  [](void* raw) -> int32_t {
                      if (static_cast<ReportLinesBlock*>(raw)->section == 4) {
                          EXPECT_EQ(appendReportLine(kReportStringList, 0, "abc", 3, kReportSemicolon, 2), 0);
                          EXPECT_EQ(appendReportLine2(kReportStringList, 7, kReportStringList, 16, 0, kReportReturn, 0), 0);
                          EXPECT_EQ(apiAppendReportText("from a module\r"), 0);
                          // A String longer than 256 bytes arrives whole.
                          const String text(std::string(300, 's') + "\r");
                          EXPECT_EQ(apiAppendReportString(text.ref()), 0);
                      }
                      return 0;
                  },
                  kHookModeInTurn, kHookPriorityFirst, &handle),
              0);
    ASSERT_EQ(writeReportFile(path, layout, 0, nullptr), 0);
    EXPECT_EQ(bytesOf(path),
              "Output report\r\tabc; \t\tPages: None\rfrom a module\r" + std::string(300, 's') + "\r\r");
    projectRegistry->closeProject(project);
}

// The H&J sets section: every set of the layout in table order, by name alone or with its
// values (spacing stored as offsets from 100 %, 0 hyphens in a row for no limit).
TEST_F(CollectTest, TheReportListsTheLayoutsHjSets) {
    ProjectObject* project = makeProject({});
    DocumentRecord& layout = *project->layoutRecords().front();
    ResourceList& sets = project->model.resourceTables->hyphenationSets;
    const int32_t before = sets.count();
    HjSetRecord set{};
    std::strncpy(set.name, "Narrow", sizeof set.name - 1);
    set.bytes4[0] = 6, set.bytes4[1] = 3, set.bytes4[2] = 2, set.bytes4[3] = 0;
    set.value8 = 18 << 16;
    set.hjFlags = 0;         // single word justify on
    set.bytes14[0] = 1;      // automatic hyphenation
    set.bytes14[1] = 0;      // capitalised words not broken
    set.values16[0] = -0x2666;  // word spacing 85 %, 100 %, 150 %
    set.values16[2] = 0;
    set.values16[4] = 0x8000;
    set.values16[1] = 0;        // character spacing 0 %, 0 %, 4 %
    set.values16[3] = 0;
    set.values16[5] = 0xA3D;
    set.values16[6] = 0;
    int32_t at = -1;
    ASSERT_EQ(sets.addRawRecord(&set, -1, &at), 0);
    ASSERT_EQ(sets.count(), before + 1);
    std::string names;
    for (int32_t i = 0; i < sets.count(); ++i) names += "\t" + sets.resourceAtIndex(i)->name() + "\r";

    const std::string path = out() + "/report.txt";
    ASSERT_EQ(writeReportFile(path, layout, kReportHjSetNames, nullptr), 0);
    EXPECT_EQ(bytesOf(path), "Output report\r" + names + "\r");

    ASSERT_EQ(writeReportFile(path, layout, kReportHjSetsFull, nullptr), 0);
    const std::string report = bytesOf(path);
    const std::string narrow =
        "\r== H&J sets\r\tH&J set: Narrow\r\tAuto hyphenation: on\r\t\tSmallest word: 6\r"
        "\t\tMinimum before: 3\r\t\tMinimum after: 2\r\t\tCapitalised words are not broken\r"
        "\t\tHyphens in a row: unlimited\r\t\tHyphenation zone: 18 pt\r\tJustification\r"
        "\t\tWord spacing: minimum 85%\toptimum 100%\tmaximum 150%\r"
        "\t\tCharacter spacing: minimum 0%\toptimum 0%\tmaximum 4%\r"
        "\t\tFlush zone: 0 pt\r\t\tSingle word justify\r";
    EXPECT_NE(report.find(narrow), std::string::npos) << report;
    size_t titles = 0;
    for (size_t p = report.find("== H&J sets"); p != std::string::npos; p = report.find("== H&J sets", p + 1)) ++titles;
    EXPECT_EQ(titles, size_t(sets.count())) << "each set opens with the section's title";
    projectRegistry->closeProject(project);
}

TEST_F(CollectTest, AFailedReportLeavesNoReport) {
    ProjectObject* project = makeProject({root_ + "/logo.eps"});
    DocumentRecord& layout = *project->layoutRecords().front();
    const std::string path = out() + "/report.txt";
    // Escape during the report.
    cancelAtLabel = "for output";
    EXPECT_EQ(writeReportFile(path, layout, kReportDefaultOptions, nullptr), kReportCancelled);
    EXPECT_FALSE(fs::exists(path));
    cancelAtLabel.clear();
    // A full disk at the first write, and at a later one of a long report.
    moduleLine = std::string(5000, 'x');
    for (int nth : {1, 2}) {
        SCOPED_TRACE(nth);
        FileFailCall(FileCall::kWrite, nth, FileFaultEffect::kShortWrite);
        moduleLinesGiven = 0;
        EXPECT_EQ(writeReportFile(path, layout, kReportDefaultOptions, nullptr), -34);
        FileClearFaults();
        EXPECT_TRUE(folderContents(out()).empty()) << "no report, no temporary";
    }
    // A report there before is replaced whole; a link there is never written through.
    writeFile(path, "old report");
    ASSERT_EQ(writeReportFile(path, layout, 0, nullptr), 0);
    EXPECT_NE(bytesOf(path), "old report");
    fs::remove(path);
    writeFile(root_ + "/elsewhere.txt", "keep");
    fs::create_symlink(root_ + "/elsewhere.txt", path);
    EXPECT_EQ(writeReportFile(path, layout, 0, nullptr), -48);
    EXPECT_EQ(bytesOf(root_ + "/elsewhere.txt"), "keep");
    fs::remove(path);
    // A module's handler that throws: no temporary stays, and the next report is written.
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(
                  kHookReportLines,
                  [](void* raw) -> int32_t {
                      if (static_cast<ReportLinesBlock*>(raw)->section == 5) throw std::bad_alloc();
                      return 0;
                  },
                  kHookModeInTurn, kHookPriorityFirst, &handle),
              0);
    EXPECT_THROW(writeReportFile(path, layout, 0, nullptr), std::bad_alloc);
    EXPECT_TRUE(folderContents(out()).empty()) << "no report, no temporary";
    EXPECT_EQ(apiAppendReportText("after"), 13) << "no report is being written";
    ASSERT_EQ(unregisterHookHandler(kHookReportLines, handle), 0);
    EXPECT_EQ(writeReportFile(path, layout, 0, nullptr), 0);
    projectRegistry->closeProject(project);
}

TEST_F(CollectTest, AFailingProjectCopyLeavesTheFileThereAsItWas) {
    ProjectObject* project = makeProject({});
    DocumentRecord& layout = *project->layoutRecords().front();
    writeFile(out() + "/Almanac.gly", "someone's file");
    // Silent: never replaced.
    EXPECT_EQ(collectRun(out(), layout, kCollectCopyLayout, true), -48);
    EXPECT_EQ(bytesOf(out() + "/Almanac.gly"), "someone's file");
    // Asked and agreed, but the save fails at its last step.
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    FileFailCall(FileCall::kRename, 1);
    EXPECT_NE(collectRun(out(), layout, kCollectCopyLayout, false), 0);
    FileClearFaults();
    EXPECT_EQ(bytesOf(out() + "/Almanac.gly"), "someone's file");
    EXPECT_EQ(folderContents(out()).size(), 1u);
    // Asked and refused.
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 2; });
    EXPECT_EQ(collectRun(out(), layout, kCollectCopyLayout, false), kCollectCancelled);
    EXPECT_EQ(bytesOf(out() + "/Almanac.gly"), "someone's file");
    // Asked and agreed: the copy takes the name.
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    EXPECT_EQ(collectRun(out(), layout, kCollectCopyLayout, false), 0);
    EXPECT_NE(bytesOf(out() + "/Almanac.gly"), "someone's file");
    // The folder holding the layout's own file.
    EXPECT_EQ(collectRun(root_, layout, kCollectCopyLayout, true), kCollectCancelled);
    EXPECT_EQ(collectRun(root_, layout, kCollectCopyLayout, false), kCollectCancelled);
    projectRegistry->closeProject(project);
}

TEST_F(CollectTest, TheFontFilesOfTheLayoutsTextAreCopied) {
    TempFolder fontFolder;
    TestFontService fonts(fontFolder);
    ProjectObject* project = makeProject({});
    DocumentRecord& layout = *project->layoutRecords().front();
    auto* box = make<TextBoxItem>(*spreadRecordAt(layout, 1), kItemTextBox, 60, 5);
    giveStory(*tablesOf(layout), box);  // its text in font 7 and the default
    ASSERT_EQ(collectRun(out(), layout, kCollectFonts, true), 0);
    const std::string file = fontService().fontFile(7);
    ASSERT_FALSE(file.empty());
    const auto copied = folderContents(out() + "/Fonts");
    ASSERT_TRUE(copied.count(copyNameOfPath(file))) << file;
    EXPECT_EQ(copied.at(copyNameOfPath(file)), bytesOf(file));
    for (const auto& [name, bytes] : copied) EXPECT_FALSE(bytes.empty()) << name;
    projectRegistry->closeProject(project);
}

TEST_F(CollectTest, ModulesChangeTheOptionsAtTheEnd) {
    struct Case {
        uint16_t options, packed;
    } cases[] = {{0, 0}, {0x003F, 0x003F}, {0x0380, 0x01C0}, {0x0040, 0}, {0xFFFF, 0x01FF}, {0x0121, 0x00A1}};
    for (const Case& c : cases) {
        EXPECT_EQ(packCollectOptions(c.options), c.packed) << c.options;
        EXPECT_EQ(unpackCollectOptions(c.packed), c.options & ~0xFC40) << c.options;
    }
    ProjectObject* project = makeProject({root_ + "/logo.eps"});
    DocumentRecord& layout = *project->layoutRecords().front();
    // A module takes pictures out of the options and sees the folder and the project: the
    // copy in the folder, which the collection works on once it is made, as hook 276 does.
    static std::string folderSeen, projectFileSeen, layoutFileSeen;
    static int32_t projectSeen = 0;
    uint16_t handle = 0, doneHandle = 0;
    ASSERT_EQ(registerHookHandler(
                  kHookCollectFinished,
                  [](void* raw) -> int32_t {
                      auto* block = static_cast<CollectFinishedBlock*>(raw);
                      folderSeen = *static_cast<const std::string*>(ObjectFromRef(block->folderRef));
                      projectSeen = block->projectId;
                      ProjectObject* seen = projectRegistry->projectById(projectSeen);
                      projectFileSeen = seen ? seen->saveFacts.filePath : "";
                      block->options = static_cast<uint16_t>(block->options & ~kCollectPictures);
                      return 0;
                  },
                  kHookModeInTurn, kHookPriorityFirst, &handle),
              0);
    ASSERT_EQ(registerHookHandler(
                  kHookCollectDone,
                  [](void* raw) -> int32_t {
                      const DocumentIndex index =
                          documentTable().documentIndexOfId(static_cast<CollectDoneBlock*>(raw)->layoutId);
                      DocumentRecord* seen = index >= 0 ? documentTable().documentAtIndex(index) : nullptr;
                      layoutFileSeen = seen && seen->project ? seen->project->saveFacts.filePath : "";
                      return 0;
                  },
                  kHookModeInTurn, kHookPriorityFirst, &doneHandle),
              0);
    collectOptions = kCollectCopyLayout | kCollectPictures | 0x0040;
    ASSERT_EQ(collectRun(out(), layout, kCollectCopyLayout | kCollectPictures | 0x0200, true), 0);
    EXPECT_EQ(folderSeen, out());
    EXPECT_NE(projectSeen, project->projectId);
    EXPECT_EQ(projectFileSeen, out() + "/Almanac.gly");
    EXPECT_EQ(layoutFileSeen, out() + "/Almanac.gly");
    EXPECT_EQ(collectOptions, kCollectCopyLayout | 0x0200 | 0x0040) << "bit 6 is the program's own";
    ASSERT_EQ(unregisterHookHandler(kHookCollectDone, doneHandle), 0);
    // Without the layout's copy the modules hear of the layout itself.
    projectFileSeen.clear();
    ASSERT_EQ(collectRun(out(), layout, 0, true), 0);
    EXPECT_EQ(projectSeen, project->projectId);
    ASSERT_EQ(unregisterHookHandler(kHookCollectFinished, handle), 0);
    collectOptions = kCollectCopyLayout | kCollectPictures;
    projectRegistry->closeProject(project);
}

TEST_F(CollectTest, PicturesThatAreNoFilesAnswerAtOnce) {
    // (A FIFO is among the toolbox's copy cases.)
    for (const std::string& path : {std::string("/dev/zero"), root_ + "/spring", root_ + "/gone.tif"}) {
        SCOPED_TRACE(path);
        ProjectObject* project = makeProject({path});
        DocumentRecord& layout = *project->layoutRecords().front();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(collectRun(out(), layout, kCollectPictures, true), -43);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        fs::remove_all(out());
        fs::create_directories(out());
        projectRegistry->closeProject(project);
    }
}

TEST_F(CollectTest, AModulesProgressStepAnswersWhetherTheUserCancelled) {
    const String label("Copying "), item("photo.tif");
    uint8_t cancelled = 9;
    struct Case {
        const char* why;
        StringRef label, item;
        int32_t total;
        uint8_t* answer;
        int32_t code;
    };
    const Case refused[] = {
        {"no label", 0, item.ref(), 1, &cancelled, 4},
        {"no item", label.ref(), 0, 1, &cancelled, 5},
        {"a total of 0", label.ref(), item.ref(), 0, &cancelled, 7},
        {"no answer", label.ref(), item.ref(), 1, nullptr, 8},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(apiProgressStep(c.label, c.item, 0, c.total, c.answer), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    EXPECT_EQ(progressCalls, 0) << "a refused step shows nothing";
    EXPECT_EQ(cancelled, 9);
    EXPECT_EQ(apiProgressStep(label.ref(), item.ref(), 1, 2, &cancelled), 0);
    EXPECT_EQ(cancelled, 0);
    cancelAtLabel = "Copying";
    EXPECT_EQ(apiProgressStep(label.ref(), item.ref(), 2, 2, &cancelled), 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(progressCalls, 2);
}

// Hook 42: the name a module gives the copy of a picture file.
std::string renameCopyTo;
int32_t renameCopy(void* data) {
    auto* block = static_cast<CollectRenameBlock*>(data);
    auto* name = static_cast<std::string*>(ObjectFromRef(block->nameRef));
    if (name && *name == "photo.tif" && !renameCopyTo.empty()) *name = renameCopyTo;
    return 0;
}

TEST_F(CollectTest, AModuleRenamesACopiedPicture) {
    const std::string spring = root_ + "/spring/photo.tif", autumn = root_ + "/autumn/photo.tif";
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookCollectRename, renameCopy, kHookModeInTurn, kHookPriorityProgram, &handle), 0);
    struct Case {
        std::string name;
        int16_t code;
        std::vector<std::string> files;  // besides the copy and the report
    };
    const Case cases[] = {
        {"spring.tif", 0, {"01_photo.tif", "spring.tif"}},
        {"", 0, {"01_photo.tif", "photo.tif"}},  // the module leaves the name
        {"../spring.tif", paramErr, {"photo.tif"}},
        {"..", paramErr, {"photo.tif"}},
        {"/", paramErr, {"photo.tif"}},
        {root_ + "/spring.tif", paramErr, {"photo.tif"}},  // absolute
        {std::string(300, 's'), paramErr, {"photo.tif"}},  // longer than a file name can be
        {"01_PHOTO.tif", dupFNErr, {"photo.tif"}},  // the other copy's name
        {"Almanac.gly", dupFNErr, {"photo.tif"}},  // the project copy is not replaced
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out());
        fs::create_directories(out());
        renameCopyTo = c.name;
        ProjectObject* project = makeProject({spring, autumn, spring});
        DocumentRecord& layout = *project->layoutRecords().front();
        EXPECT_EQ(collectRun(out(), layout, kCollectCopyLayout | kCollectPictures, true), c.code);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : folderContents(out()))
            if (name != "Almanac report.txt" && name != "Almanac.gly") names.push_back(name);
        EXPECT_EQ(names, c.files);
        EXPECT_FALSE(fs::exists(root_ + "/spring.tif")) << "nothing outside the folder";
        EXPECT_EQ(picturePathsIn(out() + "/Almanac.gly").size(), 3u) << "the project copy is whole";
        if (c.code == 0) {
            // Both boxes of the spring file point at its copy under the name it has.
            const std::string copied = out() + "/" + c.files.back();
            EXPECT_EQ(picturePathsIn(out() + "/Almanac.gly"),
                      (std::vector<std::string>{copied, out() + "/01_photo.tif", copied}));
        }
        projectRegistry->closeProject(project);
    }
    renameCopyTo.clear();
    unregisterHookHandler(kHookCollectRename, handle);
}

// The usage pane as a test shows it: its answer, and the filter it was given.
int16_t usageAnswer = 0;
uint32_t usageFilter = 0;
int16_t showUsage(DocumentRecord&, uint32_t filter) {
    usageFilter = filter;
    return usageAnswer;
}

TEST_F(CollectTest, ChangedPicturesAndFontCopiesAreAskedAboutFirst) {
    ProjectObject* project = makeProject({root_ + "/logo.eps", root_ + "/gone.tif"});
    DocumentRecord& layout = *project->layoutRecords().front();
    setCurrentDocumentIndex(layout.documentIndex);
    chosenFolder = out();
    chosenOptions = kCollectCopyLayout;
    static int16_t answer533 = 0;
    struct Case {
        const char* why;
        int16_t answer;
        CollectPictureUsage usage;
        int16_t usageAnswer;
        int16_t result;
    };
    const Case cases[] = {
        {"cancelled", 2, nullptr, 0, kCollectCancelled},
        {"the pane asked for, none there", kAnswerShowPictures, nullptr, 0, kCollectCancelled},
        {"the pane cancelled", kAnswerShowPictures, showUsage, 1, kCollectCancelled},
        {"the pane ended with 2", kAnswerShowPictures, showUsage, 2, 0},
        {"updated", 1, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove_all(out());
        fs::create_directories(out());
        AlertLogClear();
        AlertSetResponder([](const AlertRecord& a) -> int16_t { return a.alertId == kAlertPicturesChanged ? answer533 : 1; });
        answer533 = c.answer;
        usageAnswer = c.usageAnswer;
        usageFilter = 0;
        const CollectPictureUsage before = setCollectPictureUsage(c.usage);
        EXPECT_EQ(collectForOutput(false), c.result);
        setCollectPictureUsage(before);
        ASSERT_FALSE(AlertLog().empty());
        EXPECT_EQ(AlertLog().front().alertId, kAlertPicturesChanged);
        if (c.usage) {
            EXPECT_EQ(usageFilter, kCollectUsageFilter);
        }
        if (c.result) {
            EXPECT_TRUE(folderContents(out()).empty()) << "nothing collected";
        }
    }

    // Fonts to copy: 535 cancels (2), leaves the fonts out for this and the next collection
    // (3) or lets them be copied (1); a silent collection asks nothing.
    static int16_t answer535 = 0;
    for (int16_t answer : {int16_t{2}, kAnswerWithoutFonts, int16_t{1}}) {
        SCOPED_TRACE(answer);
        fs::remove_all(out());
        fs::create_directories(out());
        AlertLogClear();
        AlertSetResponder([](const AlertRecord& a) -> int16_t { return a.alertId == kAlertCopyFonts ? answer535 : 1; });
        answer535 = answer;
        collectOptions = kCollectCopyLayout | kCollectFonts;
        EXPECT_EQ(collectRun(out(), layout, kCollectFonts, false), answer == 2 ? kCollectCancelled : 0);
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog().front().alertId, kAlertCopyFonts);
        EXPECT_EQ(collectOptions & kCollectFonts, answer == kAnswerWithoutFonts ? 0 : kCollectFonts);
    }
    fs::remove_all(out());
    fs::create_directories(out());
    AlertLogClear();
    EXPECT_EQ(collectRun(out(), layout, kCollectFonts, true), 0);
    EXPECT_TRUE(AlertLog().empty());
    collectOptions = kCollectCopyLayout | kCollectPictures;
    projectRegistry->closeProject(project);
}

TEST_F(CollectTest, TheHeaderListsTheModulesTheLayoutNeeds) {
    ProjectObject* project = makeProject({});
    DocumentRecord& layout = *project->layoutRecords().front();
    // Two 40-byte records, the second's name filling the record to its end, and a part
    // record that is no record.
    std::vector<uint8_t> records(2 * 40 + 7, 0);
    std::memcpy(records.data() + 4, "Tables", 6);
    std::memset(records.data() + 44, 'n', 36);
    Handle block = HandleNew(static_cast<int32_t>(records.size()));
    std::memcpy(*block, records.data(), records.size());
    layout.tagList.set(fourCC("VJRJ"), 0, block);
    const std::string path = out() + "/report.txt";
    // Three add-on modules loaded: by the names the loader gave them (shown on one row),
    // else by their codes.
    ASSERT_EQ(moduleTable().add(fourCC("Tabl"), kModuleApiLevel), 1);
    ASSERT_EQ(moduleTable().add(fourCC("Pix "), kModuleApiLevel), 2);
    ASSERT_EQ(moduleTable().add(fourCC("Cat "), kModuleApiLevel), 3);
    moduleTable().setName(3, "cat\ralogue");
    const int16_t report = writeReportFile(path, layout, kReportHeader, nullptr);
    moduleTable().removeLast();
    moduleTable().removeLast();
    moduleTable().removeLast();
    ASSERT_EQ(report, 0);
    const std::string text = bytesOf(path);
    EXPECT_NE(text.find("Saved with: 1.00r0 \rVersions:\r\tNone\r"), std::string::npos) << text;
    // A layout of format 'C' names no version of the program.
    layout.versionLetter = 'C';
    ASSERT_EQ(writeReportFile(path, layout, kReportHeader, nullptr), 0);
    EXPECT_NE(bytesOf(path).find("Saved with: \rVersions:"), std::string::npos) << bytesOf(path);
    layout.versionLetter = 'D';
    EXPECT_NE(text.find("Pages: 1\rPage width: 612 pt\rPage height: 792 pt\r== Required modules\r\tTables; \t" +
                        std::string(36, 'n') + "\r== Loaded modules\r\tTabl; \tPix; \tcat?alogue\r\r"),
              std::string::npos)
        << text;
    projectRegistry->closeProject(project);
}

}  // namespace

// Adds a paragraph style whose tab list holds the stops and claims the count; the list
// keeps its own copy of the tabs.
int32_t addStyleWithTabs(ResourceTables& tables, ParagraphStyleRecord style, const TabStop* stops, size_t held,
                         uint16_t count) {
    Handle tabs = HandleNewClear(int32_t(held * sizeof(TabStop)));
    std::memcpy(*tabs, stops, held * sizeof(TabStop));
    style.tabCount = count;
    style.tabs = tabs.ref();
    const int32_t result = tables.paragraphStyles.addRawRecord(&style, -1, nullptr);
    HandleDispose(tabs);
    return result;
}

// The style sheets section: every paragraph style and then every character style of the
// layout in table order, by name alone or with every value the records hold.
TEST_F(CollectTest, TheReportListsTheLayoutsStyleSheets) {
    ProjectObject* project = makeProject({});
    DocumentRecord& layout = *project->layoutRecords().front();
    ResourceTables& tables = *project->model.resourceTables;
    ASSERT_TRUE(addBuiltInColours(tables.colours));
    ParagraphStyleRecord body{};
    setRecordName(body.header.name, "Body");
    // Keep with next, lock to grid, incremental leading, keep together (lines 2 and 3),
    // both rules, the second's offset a share; justified, a drop cap of 2 characters over 3 lines.
    body.paragraphFlags = 0x1 | 0x2 | 0x4 | 0x8 | kParagraphFirstRule | kParagraphSecondRule | (1 << 7) | (3 << 9) | 0x1000;
    body.bytes108[1] = 3, body.bytes108[2] = 2, body.bytes108[3] = 3, body.bytes108[4] = 2, body.bytes108[5] = 3;
    body.hjSetId = int16_t(tables.hyphenationSets.resourceAtIndex(0)->id);
    body.measures118[0] = 6 << 16, body.measures118[1] = -(3 << 16), body.measures118[2] = 0;
    body.measure130 = 2 << 16;
    body.measures134[0] = 12 << 16, body.measures134[1] = 0x18000;
    body.values142[1] = 1 << 16;             // rule above: width 1 pt
    body.firstRule.dashId = 0;               // solid
    body.firstRule.value4 = 0x4000;          // not the shade
    body.firstRule.shade = 0x8000;           // shade 50 %
    body.firstRule.colourId = 1;  // Black
    body.firstRule.values28[0] = 4 << 16, body.firstRule.values28[1] = 5 << 16;
    body.values186[0] = 7 << 16;             // offset 7 pt
    body.values186[1] = 2 << 16;             // rule below: width 2 pt
    body.secondRule.dashId = 999;            // a style the dash list lacks
    body.secondRule.value4 = 0x8000;
    body.secondRule.shade = 0x10000;
    body.secondRule.colourId = 5;  // Cyan
    body.value230 = 0x4000;                  // offset 25 %
    const TabStop stops[3] = {{{0, 1, ' ', 0}, 36 << 16}, {{3, 2, '.', 0}, 72 << 16}, {{2, '_', ' ', 0}, 100 << 16}};
    ASSERT_EQ(addStyleWithTabs(tables, body, stops, 3, 3), 0);
    ParagraphStyleRecord plainStyle{};
    setRecordName(plainStyle.header.name, "Plain para");
    plainStyle.measure130 = INT32_MIN;  // no leading shown
    plainStyle.hjSetId = 999;           // an H&J set the layout lacks
    ASSERT_EQ(tables.paragraphStyles.addRawRecord(&plainStyle, -1, nullptr), 0);

    CharacterStyleRecord emphasis{};
    setRecordName(emphasis.header.name, "Emphasis");
    emphasis.character.fontNumber = -12345;  // no font of that number
    emphasis.character.typeStyle = 0x001 | 0x002 | 0x400;
    emphasis.character.fontSize = 12 << 16;
    emphasis.character.blockValue8 = 0x18000;   // 150 %
    emphasis.character.charFlags = 1;           // the scale is vertical
    emphasis.character.values16[1] = 10 << 16;  // tracking
    emphasis.character.values16[2] = -0x4000;   // shift: a quarter of the size down
    emphasis.character.blockValue64 = 0x10000;
    emphasis.character.colourId = 6;  // Magenta
    emphasis.character.bytes36[1] = 1;
    ASSERT_EQ(tables.characterStyles.addRawRecord(&emphasis, -1, nullptr), 0);
    CharacterStyleRecord bare{};
    setRecordName(bare.header.name, "Bare");
    ASSERT_EQ(tables.characterStyles.addRawRecord(&bare, -1, nullptr), 0);

    std::string names;
    for (ResourceList* list : std::initializer_list<ResourceList*>{&tables.paragraphStyles, &tables.characterStyles})
        for (int32_t i = 0; i < list->count(); ++i) names += "\t" + list->resourceAtIndex(i)->name() + "\r";
    const std::string path = out() + "/report.txt";
    ASSERT_EQ(writeReportFile(path, layout, kReportStyleNames, nullptr), 0);
    EXPECT_EQ(bytesOf(path), "Output report\r" + names + "\r");

    ASSERT_EQ(writeReportFile(path, layout, kReportStylesFull | kReportStyleNames, nullptr), 0);
    const std::string report = bytesOf(path);
    // The paragraph styles come first, in table order, then the character styles.
    const std::string bodyAndPlain =
        "\r== Paragraph style sheets\r\tStyle sheet: Body\r\tFormats\r"
        "\t\tLeft indent: 6 pt\tLeading: +2 pt\r\t\tFirst line: -3 pt\tSpace before: 12 pt\r"
        "\t\tRight indent: 0 pt\tSpace after: 1.5 pt\r\t\tLock to baseline grid\tKeep with next\r"
        "\t\tDrop caps\tKeep lines together\r\t\t\tLine count: 3\tStart: 2\tEnd: 3\r\t\t\tCharacter count: 2\r"
        "\t\tAlignment: Justified\r\t\tH&J: Standard\r"
        "\tRules\r\t\tRule above\r\t\t\tLength: Text\tSolid\r\t\t\tFrom left: 4 pt\tWidth: 1 pt\r"
        "\t\t\tFrom right: 5 pt\tColour: Black\r\t\t\tOffset: 7 pt\tShade: 50%\r"
        // Length mode 3 names no length; a dash the list lacks leaves the row's end alone.
        "\t\tRule below\r\t\t\tLength: \t\r\t\t\tFrom left: 0 pt\tWidth: 2 pt\r"
        "\t\t\tFrom right: 0 pt\tColour: Cyan\r\t\t\tOffset: 25%\tShade: 100%\r"
        "\tTabs\r\t\tLeft tab at 36 pt\r\t\tAlign tab at 72 pt, fill: dots [.]\r\t\tRight tab at 100 pt, fill: _\r"
        // No leading shown for the unset value, no H&J name for a set the layout lacks.
        "\r== Paragraph style sheets\r\tStyle sheet: Plain para\r\tFormats\r"
        "\t\tLeft indent: 0 pt\tLeading: \r\t\tFirst line: 0 pt\tSpace before: 0 pt\r"
        "\t\tRight indent: 0 pt\tSpace after: 0 pt\r\t\tAlignment: Left\r\t\tH&J: \r"
        "\r== Character style sheets\r";
    EXPECT_NE(report.find(bodyAndPlain), std::string::npos) << report;
    const std::string characters =
        "\r== Character style sheets\r\tStyle sheet: Emphasis\r\t\tLanguage: French\r\tCharacter attributes\r"
        "\t\tFont: (font not known)\tVertical scale: 150%\r\t\tSize: 12 pt\tTrack: 10\r"
        "\t\tColour: Magenta\tBaseline shift: 3 pt\r\t\tShade: 100%\r\t\tType style: Bold/Italic/Subscript\r"
        // Without type style bits: plain.
        "\r== Character style sheets\r\tStyle sheet: Bare\r\t\tLanguage: US English\r\tCharacter attributes\r"
        "\t\tFont: (font not known)\tHorizontal scale: 100%\r\t\tSize: 0 pt\tTrack: 0\r"
        "\t\tColour: White\tBaseline shift: 0 pt\r\t\tShade: 0%\r\t\tType style: Plain\r"
        "\r";
    EXPECT_TRUE(report.ends_with(characters)) << report;
    projectRegistry->closeProject(project);
}

// The colours section: every colour of the layout in its list's order, process colours
// and registration by their ink shares.
TEST_F(CollectTest, TheReportListsTheLayoutsColours) {
    // The colour models run, as they do once the program has started.
    startColourModels();
    ProjectObject* project = makeProject({});
    DocumentRecord& layout = *project->layoutRecords().front();
    ColourResourceList& colours = project->model.resourceTables->colours;
    // A new project holds the built-in colours.
    for (int16_t id : {0, 1, 5, 6, 7, 8}) ASSERT_NE(colours.store().colourById(id), nullptr) << id;
    // A spot colour of its own, defined in RGB: its model entry is its value text (a colour
    // that is no ink describes itself by its name).
    OrdinaryColour gold;
    gold.setName("Gold");
    const uint16_t goldRgb[3] = {0xFFFF, 0xCCCC, 0};
    char goldValue[kColourValueTextBytes] = {};
    ASSERT_NE(callColourModel301(kRgbModel, goldRgb, goldValue), 0);
    int32_t which = kColourValueFirst;
    uint32_t model = kRgbModel;
    gold.setValue(&which, &model, goldValue);
    int32_t goldId = 0;
    ASSERT_EQ(colours.addColourDefinition(gold, 20, &goldId), kResourceDone);
    const std::string path = out() + "/report.txt";
    ASSERT_EQ(writeReportFile(path, layout, kReportColours, nullptr), 0);
    // Process inks, registration (every ink in full) and colour 0 by their ink shares. An
    // empty row ends the section, then the report's last row.
    EXPECT_EQ(bytesOf(path), "Output report\r\r== Colours\rBlack (C 0%; M 0%; Y 0%; K 100%)\r"
                             "Cyan (C 100%; M 0%; Y 0%; K 0%)\rGold (Gold)\rMagenta (C 0%; M 100%; Y 0%; K 0%)\r"
                             "Registration (C 100%; M 100%; Y 100%; K 100%)\rWhite (C 0%; M 0%; Y 0%; K 0%)\r"
                             "Yellow (C 0%; M 0%; Y 100%; K 0%)\r\r\r");
    // Without the models no colour converts: each but registration names its value text.
    stopColourModelServices();
    ASSERT_EQ(writeReportFile(path, layout, kReportColours, nullptr), 0);
    EXPECT_EQ(bytesOf(path), "Output report\r\r== Colours\rBlack (Process Black)\rCyan (Process Cyan)\rGold (Gold)\r"
                             "Magenta (Process Magenta)\rRegistration (C 100%; M 100%; Y 100%; K 100%)\r"
                             "White (White)\rYellow (Process Yellow)\r\r\r");
    projectRegistry->closeProject(project);
}

// Style sheets whose fields hold the edges of their ranges: the largest values, negative
// ones, a 63-character name, a tab count above what the tab list holds, a tab kind and an
// alignment beyond the named ones. Every row keeps its place and no value is cut.
TEST_F(CollectTest, StyleSheetsWithEdgeValuesKeepEveryRow) {
    ProjectObject* project = makeProject({});
    DocumentRecord& layout = *project->layoutRecords().front();
    ResourceTables& tables = *project->model.resourceTables;
    const std::string longName(63, 'n');
    ParagraphStyleRecord edge{};
    setRecordName(edge.header.name, longName.c_str());
    edge.paragraphFlags = 0xFFFF;
    for (uint8_t& b : edge.bytes108) b = 0xFF;
    edge.hjSetId = -1;
    for (int32_t& v : edge.measures118) v = 0x7FFFFFFF;
    edge.measure130 = -(1 << 16);
    const TabStop stop{{9, 3, 'x', 0}, int32_t(0x80000000)};
    ASSERT_EQ(addStyleWithTabs(tables, edge, &stop, 1, 0xFFFF), 0);
    // Keep lines together without a drop cap: the start and end row keeps its indent.
    ParagraphStyleRecord keep{};
    setRecordName(keep.header.name, "Keep");
    keep.paragraphFlags = 0x8;
    keep.bytes108[4] = 2, keep.bytes108[5] = 3;
    ASSERT_EQ(tables.paragraphStyles.addRawRecord(&keep, -1, nullptr), 0);
    CharacterStyleRecord big{};
    setRecordName(big.header.name, longName.c_str());
    big.character.typeStyle = 0xFFFF;
    big.character.fontSize = 0x7FFFFFFF;
    big.character.blockValue8 = 0x7FFFFFFF;
    big.character.values16[1] = int32_t(0x80000000);
    big.character.values16[2] = 0x7FFFFFFF;
    big.character.blockValue64 = -1;
    big.character.bytes36[1] = 0xFF;
    big.character.colourId = 0x7FFF;
    ASSERT_EQ(tables.characterStyles.addRawRecord(&big, -1, nullptr), 0);
    const std::string path = out() + "/report.txt";
    ASSERT_EQ(writeReportFile(path, layout, kReportStylesFull, nullptr), 0);
    const std::string report = bytesOf(path);
    const std::string paragraph =
        "\tStyle sheet: " + longName + "\r\tFormats\r"
        "\t\tLeft indent: 32768 pt\tLeading: -1 pt\r\t\tFirst line: 32768 pt\tSpace before: 0 pt\r"
        "\t\tRight indent: 32768 pt\tSpace after: 0 pt\r\t\tLock to baseline grid\tKeep with next\r"
        "\t\tDrop caps\tKeep lines together\r\t\t\tLine count: 255\tAll lines in paragraph\r"
        "\t\t\tCharacter count: 255\r\t\tAlignment: \r\t\tH&J: \r\tRules\r\t\tRule above\r";
    EXPECT_NE(report.find(paragraph), std::string::npos) << report;
    EXPECT_NE(report.find("\t\tRight indent: 0 pt\tSpace after: 0 pt\r\t\t\tKeep lines together\r"
                          "\t\t\t\tStart: 2\tEnd: 3\r\t\tAlignment: Left\r"),
              std::string::npos)
        << report;
    // One row for the one tab the list holds, without a kind's label.
    EXPECT_NE(report.find("\tTabs\r\t\t-32768 pt, fill: \x03 [x]\r\r"), std::string::npos) << report;
    const std::string character =
        "\tStyle sheet: " + longName + "\r\t\tLanguage: \r\tCharacter attributes\r"
        "\t\tFont: (font not known)\tHorizontal scale: 3276800%\r\t\tSize: 32768 pt\tTrack: -32768\r"
        "\t\tColour: \tBaseline shift: -32768 pt\r\t\tShade: 0%\r"
        "\t\tType style: Bold/Italic/Underline/Word Underline/Strike Thru/Outline/Shadow/All Caps/Small Caps/"
        "Superscript/Subscript\r";
    EXPECT_NE(report.find(character), std::string::npos) << report;
    projectRegistry->closeProject(project);
}

// The pictures section writes a block per picture: the column titles, the path, missing or
// modified (a file an hour off, as daylight saving shifts it, is not modified; four
// seconds more is), then kind, page, size, placement and a TIFF file's resolution and
// samples.
TEST_F(CollectTest, EachPictureHasABlockOfItsFilesFacts) {
    // The raster reader counts a file's channels through the colour models, as after start-up.
    startColourModels();
    TiffFixture rgb;
    rgb.width = 2, rgb.height = 2, rgb.bitsPerSample = 8, rgb.samplesPerPixel = 3, rgb.photometric = 2;
    rgb.samples.assign(12, 0x80);
    rgb.wholeRationalTags = {{282, 300}, {283, 300}};
    TiffFixture grey;
    grey.width = 2, grey.height = 2, grey.bitsPerSample = 8;
    grey.samples = {0, 80, 160, 240};
    grey.wholeRationalTags = {{282, 1200}, {283, 1200}};
    const std::vector<uint8_t> rgbBytes = rgb.bytes(), greyBytes = grey.bytes();
    writeFile(root_ + "/rgb.tif", std::string(rgbBytes.begin(), rgbBytes.end()));
    writeFile(root_ + "/lines.tif", std::string(greyBytes.begin(), greyBytes.end()) + std::string(1600, 0));
    // A TIFF whose first directory lies past its end: the reader refuses its header.
    writeFile(root_ + "/broken.tif", std::string("II*\0\x00\x10\x00\x00", 8));
    ProjectObject* project =
        makeProject({root_ + "/rgb.tif", root_ + "/lines.tif", root_ + "/gone.tif", root_ + "/broken.tif"});
    DocumentRecord& layout = *project->layoutRecords().front();
    // The records count from 1904.
    const auto fileSeconds = [&](const std::string& path) {
        return int64_t(std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::file_clock::to_sys(fs::last_write_time(path)).time_since_epoch())
                           .count());
    };
    const int32_t offsets[4] = {3600, -3604, 0, 0};
    int n = 0;
    for (ItemObject* item = spreadRecordAt(layout, 1)->firstItem; item; item = item->next, ++n) {
        PictureFileRecord* record = dynamic_cast<PictureContent*>(asPictureBox(item)->content())->fileRecord();
        record->fileType = kTiffFileType;
        const std::string path = record->pathAsString().str();
        if (fs::exists(path)) record->modificationTime = uint32_t(fileSeconds(path) + kSecondsFrom1904To1970 + offsets[n]);
    }
    const std::string path = out() + "/report.txt";
    AlertLogClear();
    ASSERT_EQ(writeReportFile(path, layout, kReportPictures, nullptr), 0);
    // The refused header is shown, once, and ends that picture's block.
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog().front().kind, AlertKind::error);
    EXPECT_NE(AlertLog().front().message, 0);
    const std::string titles = "\rPicture\rKind\tPage\tSize\tRotation\tPicture angle\tSkew\tScale across\tScale down\t"
                               "Top\tLeft\tResolution\tColour\rPicture files: \r";
    // Items 40 to 42 stand turned by their ids, their first corners as the fixture sets them.
    EXPECT_EQ(bytesOf(path), "Output report\r\r== Pictures\r" +
                                 titles + root_ + "/rgb.tif\rTIFF\t1\t0K\t40\t0\t0\t100%\t100%\t40.062 pt\t40.042 pt\t300\tRGB\r" +
                                 titles + root_ + "/lines.tif\r\tModified\r"
                                 "TIFF\t1\t2K\t41\t0\t0\t100%\t100%\t41.064 pt\t41.042 pt\t1200\tGreyscale\r" +
                                 titles + root_ + "/gone.tif\r\tMissing\r"
                                 "TIFF\t1\t--\t42\t0\t0\t100%\t100%\t42.066 pt\t42.042 pt\t\r" +
                                 titles + root_ + "/broken.tif\r"  // not of its type: neither missing nor modified
                                 "TIFF\t1\t0K\t43\t0\t0\t100%\t100%\t43.068 pt\t43.042 pt\t\r\r");
    projectRegistry->closeProject(project);
    // Without pictures the section says there are none.
    ProjectObject* empty = makeProject({});
    ASSERT_EQ(writeReportFile(path, *empty->layoutRecords().front(), kReportPictures, nullptr), 0);
    EXPECT_EQ(bytesOf(path), "Output report\r\r== Pictures\r\tPicture files: None\r\r");
    projectRegistry->closeProject(empty);
}

// The fonts section: every font of the layout's text in each style it is set in, with its
// face's file and PostScript name; the fonts the system lacks under their own title. A
// collection copies the face file of each style.
TEST_F(CollectTest, TheFontsSectionListsEachStyleAndTheCopyTakesItsFile) {
    TempFolder fontFolder;
    TestFontService fonts(fontFolder);
    const int16_t sans = fontService().fontNumberOfName("DejaVu Sans");
    ASSERT_GT(sans, 0);
    ProjectObject* project = makeProject({});
    DocumentRecord& layout = *project->layoutRecords().front();
    auto* box = make<TextBoxItem>(*spreadRecordAt(layout, 1), kItemTextBox, 60, 5);
    Story* story = storyOf(tablesOf(layout)->createStory(false, kReasonBoxChain, box, nullptr));
    story->typingAttributes().fontNumber = sans;
    appendStoryText(story, u"Plain ");
    story->typingAttributes().typeStyle = 1;
    appendStoryText(story, u"bold ");
    story->typingAttributes().typeStyle = 0;
    story->typingAttributes().fontNumber = -7;  // a font no system here has
    story->typingAttributes().typeStyle = 2;
    appendStoryText(story, u"lost");
    ASSERT_TRUE(fontObjectIsMissing(-7));
    // The layout's font list names it: one entry {font -7, script 0, the family, no second}.
    const std::string familyName = "Vanished Grotesk";
    std::string nameList = std::string("\x01\x00\xF9\xFF\x00\x00", 6) + familyName + std::string(2, '\0');
    Handle names = HandleNew(int32_t(nameList.size()));
    std::memcpy(*names, nameList.data(), nameList.size());
    tablesOf(layout)->setFhdlHandle1(names);
    const std::string path = out() + "/report.txt";
    ASSERT_EQ(writeReportFile(path, layout, kReportFonts, nullptr), 0);
    FontRegistry::StyleMember members[4];
    ASSERT_TRUE(fontService().styleMembers(sans, members));
    const std::string plainFile = fontService().fontFile(sans, 0), boldFile = fontService().fontFile(sans, 1);
    ASSERT_NE(plainFile, boldFile) << "DejaVu Sans has a bold face of its own";
    EXPECT_EQ(bytesOf(path), "Output report\r\r== Fonts\rFont\tFile\tPostScript name\r" + members[0].name + "\t" +
                                 plainFile + "\tDejaVuSans\r" + members[1].name + "\t" + boldFile +
                                 "\tDejaVuSans-Bold\r\r== Missing fonts\rFont\tFile\tPostScript name\r" +
                                 familyName + " Italic\t\t(no PostScript name)\r\r");
    ASSERT_EQ(collectRun(out(), layout, kCollectFonts, true), 0);
    const auto copied = folderContents(out() + "/Fonts");
    EXPECT_EQ(copied.size(), size_t(2));
    EXPECT_EQ(copied.at(copyNameOfPath(plainFile)), bytesOf(plainFile));
    EXPECT_EQ(copied.at(copyNameOfPath(boldFile)), bytesOf(boldFile));
    projectRegistry->closeProject(project);
}

// The trapping section: the layout's trapping preferences, then each colour's traps
// against the others: amounts, the colours it knocks out of and the ones it overprints.
// Escape at its progress step deletes the report.
TEST_F(CollectTest, TheTrappingSectionListsEachColoursTraps) {
    startColourModels();
    ProjectObject* project = makeProject({});
    DocumentRecord& layout = *project->layoutRecords().front();
    ColourResourceList& colours = project->model.resourceTables->colours;
    auto addColour = [&](const char* name, int16_t wanted) {
        OrdinaryColour c;
        c.setName(name);
        int32_t id = 0;
        EXPECT_EQ(colours.addColourDefinition(c, wanted, &id), kResourceDone);
        return wanted;
    };
    const int16_t gold = addColour("Gold", 20), teal = addColour("Teal", 21), rose = addColour("Rose", 22);
    // Preferences: absolute, process trap on, amounts 0.25 pt and not set, limits 50 % and 95 %.
    // Written into the layout's stored settings record, as the trapping preference pane
    // and the document file give them, and taken into the layout as opening does.
    DocumentSettingsRecord settings;
    packDocumentSettings(layout, kFixedOne, 0, &settings);
    auto setField = [&](size_t offset, auto value) {
        std::memcpy(reinterpret_cast<uint8_t*>(&settings) + offset, &value, sizeof value);
    };
    setField(244, uint8_t(0x05));
    setField(236, Fixed(0x4000));
    setField(240, Fixed(0x6FFFFFFF));  // not set
    setField(232, Fixed(0x8000));
    setField(228, Fixed(0xF333));
    unpackDocumentSettings(settings, &layout.settingsBlock, nullptr);
    DocumentSwitch use(layout.documentIndex);
    const struct {
        int16_t object, background;
        int32_t value;
    } traps[] = {{gold, teal, 0x8000}, {gold, rose, -0x10000}, {teal, gold, 0}, {teal, rose, kTrapOverprint},
                 {rose, gold, 0}, {rose, teal, 0}};
    for (const auto& t : traps) {
        const TrapRecord record = makeTrapRecord(t.object, t.background, kGeneralTrapVariant, t.value, 0);
        ASSERT_NE(addTrapRecord(nullptr, &record), 0);
    }
    const std::string path = out() + "/report.txt";
    ASSERT_EQ(writeReportFile(path, layout, kReportTrapping, nullptr), 0);
    const std::string report = bytesOf(path);
    EXPECT_NE(report.find("\r== Trapping\rPreferences\rMethod: absolute\rProcess trap: on\rAuto amount: 0.25 pt\r"
                          "Indeterminate: not set\rKnockout limit: 50%\rOverprint limit: 95%\rIgnore white: off\r"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Colour: Gold\rChoke against Rose by 1 pt\rSpread against Teal by 0.5 pt\r"), std::string::npos)
        << report;
    EXPECT_NE(report.find("Colour: Teal\rKnockout: Gold\rOverprint: Rose\r"), std::string::npos) << report;
    EXPECT_NE(report.find("Colour: Rose\rKnockout: Gold; Teal\r"), std::string::npos) << report;
    fs::remove(path);
    cancelAtLabel = "for output";
    cancelAtTotal = 10;
    EXPECT_EQ(writeReportFile(path, layout, kReportTrapping, nullptr), kReportCancelled);
    EXPECT_FALSE(fs::exists(path));
    projectRegistry->closeProject(project);
}

// A master page's picture is reported only where a page shows it: a box of a document
// spread copied from that master item, showing the same file.
TEST_F(CollectTest, AMastersPictureIsReportedWhereAPageShowsIt) {
    ProjectObject* project = newProject("Almanac");
    DocumentRecord& layout = record(addLayout(project, "Almanac"));
    giveSpreads(layout, {1}, {1});
    const std::string spring = root_ + "/spring/photo.tif", logo = root_ + "/logo.eps";
    const std::string autumn = root_ + "/autumn/photo.tif";
    const std::vector<PictureBoxItem*> masters = addCollectPictures(layout, {spring, logo, autumn}, 1, 40);
    const std::vector<PictureBoxItem*> pages = addCollectPictures(layout, {spring, logo}, 2, 50);
    for (int n = 0; n < 3; ++n) masters[size_t(n)]->masterItemNumber = int16_t(n + 1);
    pages[0]->masterItemNumber = 1;  // the spring master picture, shown
    pages[1]->masterItemNumber = 3;  // copied from the autumn one, now showing the logo
    const std::string path = out() + "/report.txt";
    CollectCopyList list;
    ASSERT_EQ(writeReportFile(path, layout, kReportPictures, &list), 0);
    std::vector<std::string> listed;
    for (const CollectCopyEntry& e : list.entries) listed.push_back(e.path);
    EXPECT_EQ(listed, (std::vector<std::string>{spring, spring, logo}));
    const std::string report = bytesOf(path);
    EXPECT_EQ(report.find(autumn), std::string::npos) << report;
    projectRegistry->closeProject(project);
}

// The versions: the stamps of the versions that saved the project, oldest first, the last
// the one it was saved with; a last entry that names a program generation lists none.
TEST_F(CollectTest, TheHeaderListsTheVersionsThatSavedTheProject) {
    ProjectObject* project = makeProject({});
    DocumentRecord& layout = *project->layoutRecords().front();
    ProjectVersionStamp older{{3, 0x32, 0x80, 0}}, newer{{4, 0x11, 0x60, 5}};
    ASSERT_EQ(project->recordProjectVersion(&older, 4), 0);
    ASSERT_EQ(project->recordProjectVersion(&newer, 4), 0);
    const std::string path = out() + "/report.txt";
    ASSERT_EQ(writeReportFile(path, layout, kReportHeader, nullptr), 0);
    EXPECT_NE(bytesOf(path).find("\rSaved with: 4.11b5 \rVersions:\r\t3.32r0 \r\t4.11b5 \rPages: "), std::string::npos)
        << bytesOf(path);
    // An entry of an earlier program: its generation by the 16-bit value at +2.
    const int32_t size = HandleSize(project->versionHistory);
    ASSERT_EQ(HandleResize(project->versionHistory, size + 4), noErr);
    const uint8_t generation[4] = {0, 0, 39, 0};
    std::memcpy(*project->versionHistory + size, generation, 4);
    ASSERT_EQ(writeReportFile(path, layout, kReportHeader, nullptr), 0);
    EXPECT_NE(bytesOf(path).find("\rSaved with: 4.x\rVersions:\r\tNone\rPages: "), std::string::npos) << bytesOf(path);
    projectRegistry->closeProject(project);
}

// The collection's questions: each kind's alert, silent answers, nothing to ask about, and
// the texts alert 560 names what is missing with and alert 513 the project with.
TEST_F(CollectTest, TheCollectionsQuestionsNameWhatTheyAskAbout) {
    ProjectObject* project = makeProject({});
    DocumentRecord& layout = *project->layoutRecords().front();
    static std::string shownTexts;
    struct Case {
        int16_t kind;
        bool silent, b, c;
        int32_t alert;  // 0: none asked
        int16_t answer;
        const char* texts;
    } cases[] = {
        {kCollectAskMissing, false, true, true, kAlertFontsMissing, 7,
         "Pictures of the layout are missing.|Fonts of the layout are missing."},
        {kCollectAskMissing, false, false, true, kAlertFontsMissing, 7, "|Fonts of the layout are missing."},
        {kCollectAskMissing, false, false, false, 0, 1, ""},
        {kCollectAskMissing, true, true, true, 0, 1, ""},
        {kCollectAskPictures, false, true, false, kAlertPicturesChanged, 7, ""},
        {kCollectAskFonts, false, true, false, kAlertCopyFonts, 7, ""},
        {kCollectAskFonts, false, false, false, 0, 1, ""},
        {kCollectAskReplace, false, true, false, kAlertReplaceFile, 7, "Almanac|"},
        {kCollectAskReplace, true, true, false, 0, 1, ""},
        {kCollectAskOwnFile, false, true, false, -kMessageOwnFileInFolder, 2, ""},
        {kCollectAskOwnFile, true, true, false, 0, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " silent " << c.silent << " b " << c.b << " c " << c.c);
        AlertLogClear();
        shownTexts.clear();
        AlertSetResponder([](const AlertRecord&) -> int16_t {
            shownTexts = AlertExpandText("^0|^1");
            return 7;
        });
        EXPECT_EQ(collectAlert(c.silent, c.b, c.kind, c.c, layout), c.answer);
        if (c.alert == 0) {
            EXPECT_TRUE(AlertLog().empty());
            continue;
        }
        ASSERT_EQ(AlertLog().size(), 1u);
        if (c.alert < 0) {
            EXPECT_EQ(AlertLog().front().message, -c.alert);
        } else {
            EXPECT_EQ(AlertLog().front().alertId, c.alert);
            if (*c.texts) {
                EXPECT_EQ(shownTexts, c.texts);
            }
        }
    }
    projectRegistry->closeProject(project);
}

namespace {
// The fonts every placed picture names, as a module on hook 307 gives them (names each
// ended by a zero byte); answers the handler's handle.
std::string pictureFontsGiven;
uint16_t givePictureFonts(const std::string& names) {
    pictureFontsGiven = names;
    uint16_t handle = 0;
    registerHookHandler(
        kHookPictureColours,
        [](void* raw) -> int32_t {
            auto* block = static_cast<PictureColoursHookBlock*>(raw);
            if (block->request != kPictureFontsRequest) return 0;
            Handle list = Handle::fromRef(block->list);
            HandleSetSize(list, static_cast<int32_t>(pictureFontsGiven.size() + 1));
            std::memcpy(*list, pictureFontsGiven.c_str(), pictureFontsGiven.size() + 1);
            block->handled = 1;
            return 0;
        },
        kHookModeInTurn, kHookPriorityFirst, &handle);
    return handle;
}
}  // namespace

// The fonts a picture names (here through a module on hook 307): listed per picture in the
// fonts section and under the picture's block, the ones the font system lacks first and
// marked missing; such a font has the collection ask about missing fonts (alert 560).
TEST_F(CollectTest, ThePicturesFontsAreListedAndMissingOnesAskedAbout) {
    TempFolder fontFolder;
    TestFontService fonts(fontFolder);
    ProjectObject* project = makeProject({root_ + "/logo.eps"});
    DocumentRecord& layout = *project->layoutRecords().front();
    const uint16_t handle = givePictureFonts(std::string("DejaVuSans\0Mystery-Bold", 23));
    const int16_t sans = fontService().fontNumberOfName("DejaVu Sans");
    FontRegistry::StyleMember members[4];
    ASSERT_TRUE(fontService().styleMembers(sans, members));
    const std::string path = out() + "/report.txt";
    missingFontMark = 0;
    ASSERT_EQ(writeReportFile(path, layout, kReportFonts | kReportPictures, nullptr), 0);
    const std::string report = bytesOf(path);
    EXPECT_NE(report.find("== Fonts of pictures\rPicture\tFont\t\r" + root_ + "/logo.eps\tDejaVuSans; Mystery-Bold\r"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\tPostScript font: Mystery-Bold\tFont: \tMissing\r\tPostScript font: DejaVuSans\tFont: " +
                          members[0].name + "\r"),
              std::string::npos)
        << report;
    EXPECT_EQ(missingFontMark, 1);
    // Collecting the fonts asks first, naming the missing fonts; 2 cancels.
    AlertLogClear();
    AlertSetResponder([](const AlertRecord& a) -> int16_t { return a.alertId == kAlertFontsMissing ? 2 : 1; });
    EXPECT_EQ(collectRun(out(), layout, kCollectFonts, false), kCollectCancelled);
    ASSERT_EQ(AlertLog().size(), 2u);
    EXPECT_EQ(AlertLog()[0].alertId, kAlertCopyFonts);
    EXPECT_EQ(AlertLog()[1].alertId, kAlertFontsMissing);
    ASSERT_EQ(unregisterHookHandler(kHookPictureColours, handle), 0);
    projectRegistry->closeProject(project);
}

// The project copy takes the collection's first progress steps (string 217 and the title):
// Escape at its first leaves the folder empty, at its last the copy without a report.
TEST_F(CollectTest, EscapeAtTheProjectCopyStopsTheCollection) {
    ProjectObject* project = makeProject({root_ + "/logo.eps"});
    DocumentRecord& layout = *project->layoutRecords().front();
    cancelAtLabel = "Collecting for output: ";
    cancelAtTotal = 1;
    EXPECT_EQ(collectRun(out(), layout, kCollectCopyLayout | kCollectPictures, true), kCollectCancelled);
    EXPECT_TRUE(folderContents(out()).empty());
    EXPECT_EQ(progressCalls, 1);
    progressCalls = 0;
    static int stepsSeen = 0;
    stepsSeen = 0;
    setCollectProgressStep([](const std::string& label, const std::string& item, int32_t step, int32_t total) {
        EXPECT_EQ(label, "Collecting for output: ");
        EXPECT_EQ(item, "Almanac");
        EXPECT_EQ(step, stepsSeen);
        EXPECT_EQ(total, 1);
        return ++stepsSeen == 2;
    });
    EXPECT_EQ(collectRun(out(), layout, kCollectCopyLayout | kCollectPictures, true), kCollectCancelled);
    EXPECT_EQ(folderContents(out()).size(), 1u);
    EXPECT_TRUE(folderContents(out()).count("Almanac.gly"));
    projectRegistry->closeProject(project);
}

// Each picture copied moves the bar twice, before and after its copy, and the bar is empty
// again when the pictures are done; Escape after a copy stops before the next one.
struct BarStep {
    std::string item;
    int32_t step, total;
    bool operator==(const BarStep&) const = default;
};
std::vector<BarStep> pictureSteps;
size_t cancelAtPictureStep = 0;
TEST_F(CollectTest, EachPictureCopyMovesTheBarBeforeAndAfter) {
    const std::string spring = root_ + "/spring/photo.tif", autumn = root_ + "/autumn/photo.tif";
    ProjectObject* project = makeProject({spring, autumn, spring});
    DocumentRecord& layout = *project->layoutRecords().front();
    setCollectProgressStep([](const std::string& label, const std::string& item, int32_t step, int32_t total) {
        if (label != "Collecting ") return false;
        pictureSteps.push_back({item, step, total});
        return pictureSteps.size() == cancelAtPictureStep;
    });
    struct Case {
        size_t cancelAt;
        int16_t result;
        std::vector<BarStep> steps;
        std::vector<std::string> pictures;
    };
    const Case cases[] = {
        {0, 0, {{spring, 0, 2}, {spring, 1, 2}, {autumn, 1, 2}, {autumn, 2, 2}, {"", 0, 0}}, {"01_photo.tif", "photo.tif"}},
        {2, kCollectCancelled, {{spring, 0, 2}, {spring, 1, 2}}, {"photo.tif"}},
        {5, kCollectCancelled, {{spring, 0, 2}, {spring, 1, 2}, {autumn, 1, 2}, {autumn, 2, 2}, {"", 0, 0}},
         {"01_photo.tif", "photo.tif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancelAt);
        fs::remove_all(out());
        fs::create_directories(out());
        pictureSteps.clear();
        cancelAtPictureStep = c.cancelAt;
        EXPECT_EQ(collectRun(out(), layout, kCollectPictures, true), c.result);
        EXPECT_EQ(pictureSteps, c.steps);
        std::vector<std::string> pictures;
        for (const auto& [name, bytes] : folderContents(out()))
            if (name.find("photo") != std::string::npos) pictures.push_back(name);
        EXPECT_EQ(pictures, c.pictures);
    }
    setCollectProgressStep(stepProgress);
    projectRegistry->closeProject(project);
}

// A picture that names a font's bold face has that face's file collected, not only the
// plain one; the collection's list of font files is empty again afterwards.
TEST_F(CollectTest, APicturesFontIsCollectedInItsOwnStyle) {
    TempFolder fontFolder;
    TestFontService fonts(fontFolder);
    ProjectObject* project = makeProject({root_ + "/logo.eps"});
    DocumentRecord& layout = *project->layoutRecords().front();
    const uint16_t handle = givePictureFonts("DejaVuSans-Bold");
    const int16_t sans = fontService().fontNumberOfName("DejaVu Sans");
    const std::string plainFile = fontService().fontFile(sans, 0), boldFile = fontService().fontFile(sans, 1);
    ASSERT_NE(plainFile, boldFile);
    EXPECT_EQ(addFontFile("No-Such-Font"), fnfErr);
    EXPECT_TRUE(fontFileList.empty());
    ASSERT_EQ(collectRun(out(), layout, kCollectFonts, true), 0);
    const auto copied = folderContents(out() + "/Fonts");
    EXPECT_EQ(copied.size(), size_t(2));
    EXPECT_EQ(copied.at(copyNameOfPath(boldFile)), bytesOf(boldFile));
    EXPECT_EQ(copied.at(copyNameOfPath(plainFile)), bytesOf(plainFile));
    EXPECT_TRUE(fontFileList.empty());
    ASSERT_EQ(unregisterHookHandler(kHookPictureColours, handle), 0);
    projectRegistry->closeProject(project);
}

namespace {
std::string moduleFolder;
uint32_t moduleOptions = 0;
uint32_t moduleFlags = kCollectModuleGivesFolder | kCollectNoQuestions | kCollectQuietChecks;
}  // namespace

// A module that answers hook 537 gives the folder and the options: no dialog is shown and
// no question asked. A folder that does not exist cancels before anything is written.
TEST_F(CollectTest, AModuleGivesTheFolderAndTheOptions) {
    ProjectObject* project = makeProject({root_ + "/logo.eps"});
    DocumentRecord& layout = *project->layoutRecords().front();
    setCurrentDocumentIndex(layout.documentIndex);
    proposedName.clear();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(
                  kHookCollectFolder,
                  [](void* raw) -> int32_t {
                      auto* block = static_cast<CollectFolderBlock*>(raw);
                      *static_cast<std::string*>(ObjectFromRef(block->folderRef)) = moduleFolder;
                      block->flags = moduleFlags;
                      block->options = moduleOptions;
                      return 0;
                  },
                  kHookModeInTurn, kHookPriorityFirst, &handle),
              0);
    AlertLogClear();
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 2; });
    // Each collected again into the same folder: the report there is replaced without a
    // question; the project copy there is never replaced without one (-48), nor is a
    // picture's copy by another file (-43).
    struct Case {
        uint32_t options;
        std::vector<std::string> names;
        int16_t again;
    };
    const Case cases[] = {
        {0x2 | 0x4, {"Almanac report.txt", "Almanac.gly", "logo.eps"}, dupFNErr},  // the layout and its pictures
        {0x1 | 0x2 | 0x4, {"Almanac report.txt"}, 0},                              // report only wins
        {0x0, {"Almanac report.txt"}, 0},                                          // the report alone
        {0x4, {"Almanac report.txt", "logo.eps"}, fnfErr},                         // pictures alone
    };
    for (const Case& c : cases) {
        fs::remove_all(out());
        fs::create_directories(out());
        moduleFolder = out();
        moduleOptions = c.options;
        ASSERT_EQ(collectForOutput(false), 0) << c.options;
        std::vector<std::string> names;
        for (const auto& [name, bytes] : folderContents(out())) names.push_back(name);
        EXPECT_EQ(names, c.names) << c.options;
        fs::resize_file(out() + "/Almanac report.txt", 3);
        EXPECT_EQ(collectForOutput(false), c.again) << c.options;
        names.clear();
        for (const auto& [name, bytes] : folderContents(out())) names.push_back(name);
        EXPECT_EQ(names, c.names) << c.options << ": nothing left beside them";
        if (c.again == 0) {
            EXPECT_GT(fs::file_size(out() + "/Almanac report.txt"), 3u) << c.options << ": written anew";
        }
    }
    // A link in place of the report is neither followed nor replaced.
    fs::remove(out() + "/Almanac report.txt");
    writeFile(root_ + "/elsewhere.txt", "keep");
    fs::create_symlink(root_ + "/elsewhere.txt", out() + "/Almanac report.txt");
    EXPECT_EQ(collectForOutput(false), dupFNErr);
    EXPECT_EQ(bytesOf(root_ + "/elsewhere.txt"), "keep");
    EXPECT_TRUE(fs::is_symlink(out() + "/Almanac report.txt"));
    fs::remove(out() + "/Almanac report.txt");
    EXPECT_TRUE(AlertLog().empty());
    EXPECT_EQ(proposedName, "") << "no dialog was shown";
    // Without flags bit 2 the checks before the start still ask: the picture, which has no
    // recorded date, is asked about (alert 533), and 2 cancels before anything is written.
    fs::remove_all(out());
    fs::create_directories(out());
    moduleOptions = 0x2 | 0x4;
    moduleFlags = kCollectModuleGivesFolder | kCollectNoQuestions;
    EXPECT_EQ(collectForOutput(false), kCollectCancelled);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog().front().alertId, kAlertPicturesChanged);
    EXPECT_TRUE(folderContents(out()).empty());
    moduleFlags = kCollectModuleGivesFolder | kCollectNoQuestions | kCollectQuietChecks;
    moduleFolder = root_ + "/nowhere";
    EXPECT_EQ(collectForOutput(false), kCollectCancelled);
    EXPECT_FALSE(fs::exists(moduleFolder));
    ASSERT_EQ(unregisterHookHandler(kHookCollectFolder, handle), 0);
    projectRegistry->closeProject(project);
}

// The report file's path is shown as one line of text: a tab or a carriage return that a
// project's name brought into it cannot split the header's rows; the file keeps its name.
TEST_F(CollectTest, TheReportsPathIsShownOnOneRow) {
    ProjectObject* project = makeProject({});
    DocumentRecord& layout = *project->layoutRecords().front();
    const std::string path = out() + "/Al\tma\rnac\x7f report.txt";
    ASSERT_EQ(writeReportFile(path, layout, kReportHeader, nullptr), 0);
    const std::string report = bytesOf(path);
    EXPECT_NE(report.find("\rReport file: \t" + out() + "/Al?ma?nac? report.txt\rLast modified: "), std::string::npos)
        << report;
    EXPECT_NE(report.find("\rLayout file: \t" + root_ + "/Almanac.gly\r"), std::string::npos) << report;
    projectRegistry->closeProject(project);
}

// Hook 81 is told where the layout's file lies; the modules hear the end (hook 276) before
// the layout's copy is saved with its relinked pictures.
CollectStartBlock startSeen;
std::string copyAtEnd;
std::string copyFileOfEnd;
TEST_F(CollectTest, ModulesHearTheLayoutsFolderAndTheEndBeforeTheCopyIsSaved) {
    ProjectObject* project = makeProject({root_ + "/logo.eps"});
    DocumentRecord& layout = *project->layoutRecords().front();
    setCurrentDocumentIndex(layout.documentIndex);
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    uint16_t start = 0, done = 0;
    startSeen = CollectStartBlock{};
    startSeen.folderId = -1;
    ASSERT_EQ(registerHookHandler(
                  kHookCollectStart,
                  [](void* raw) -> int32_t {
                      startSeen = *static_cast<CollectStartBlock*>(raw);
                      return 0;
                  },
                  kHookModeInTurn, kHookPriorityFirst, &start),
              0);
    copyFileOfEnd = out() + "/Almanac.gly";
    copyAtEnd.clear();
    ASSERT_EQ(registerHookHandler(
                  kHookCollectDone,
                  [](void*) -> int32_t {
                      copyAtEnd = bytesOf(copyFileOfEnd);
                      return 0;
                  },
                  kHookModeInTurn, kHookPriorityFirst, &done),
              0);
    chosenFolder = out();
    chosenOptions = kCollectCopyLayout | kCollectPictures;
    ASSERT_EQ(collectForOutput(false), 0);
    FileSpec place;
    ASSERT_EQ(FileSpecFromPath((root_ + "/Almanac.gly").c_str(), &place), 0);
    int32_t folderId = 0;
    ASSERT_EQ(FileFolderId(root_.c_str(), &folderId), 0);
    EXPECT_EQ(startSeen.volume, place.volume);
    EXPECT_EQ(startSeen.folderId, folderId);
    EXPECT_NE(folderId, 0);
    ASSERT_FALSE(copyAtEnd.empty()) << "the copy was made before the end";
    EXPECT_TRUE(copyAtEnd != bytesOf(copyFileOfEnd)) << "the relinked copy is saved after hook 276";
    EXPECT_EQ(picturePathsIn(copyFileOfEnd), (std::vector<std::string>{out() + "/logo.eps"}));
    ASSERT_EQ(unregisterHookHandler(kHookCollectStart, start), 0);
    ASSERT_EQ(unregisterHookHandler(kHookCollectDone, done), 0);
    projectRegistry->closeProject(project);
}

// The header gives the file's date and size only when this collection copied the layout,
// whatever the command's option word says (a module's options, or a run of its own).
TEST_F(CollectTest, TheHeadersFileDateFollowsTheCollectionsOwnCopy) {
    ProjectObject* project = makeProject({root_ + "/logo.eps"});
    DocumentRecord& layout = *project->layoutRecords().front();
    const std::string copied = root_ + "/copied";
    fs::create_directories(copied);
    struct Case {
        uint16_t word, options;
        std::string folder;
        bool dated;
    } cases[] = {{kCollectCopyLayout | kCollectPictures, 0, out(), false}, {0, kCollectCopyLayout, copied, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        collectOptions = c.word;
        ASSERT_EQ(collectRun(c.folder, layout, c.options, true), 0);
        const std::string report = bytesOf(c.folder + "/Almanac report.txt");
        const size_t date = report.find("Last modified: ");
        ASSERT_NE(date, std::string::npos);
        const std::string rows = report.substr(date, report.find("Saved with") - date);
        if (c.dated) {
            EXPECT_NE(rows.substr(0, 17), "Last modified: \r") << rows;
            EXPECT_NE(rows.find("K\r"), std::string::npos) << rows;
        } else {
            EXPECT_EQ(rows, "Last modified: \rSize: \r");
        }
    }
    collectOptions = kCollectCopyLayout | kCollectPictures;
    projectRegistry->closeProject(project);
}

// The scrap document is no layout to collect: the command does nothing, asks nothing.
TEST_F(CollectTest, TheScrapDocumentIsNotCollected) {
    ProjectObject* project = makeProject({root_ + "/logo.eps"});
    DocumentRecord* scrap = documentTable().documentAtIndex(scrapDocumentIndex);
    ASSERT_NE(scrap, nullptr);
    setCurrentDocumentIndex(scrapDocumentIndex);
    ASSERT_EQ(currentDocument(), scrap);
    AlertLogClear();
    proposedName.clear();
    hooksSeen.clear();
    chosenFolder = out();
    EXPECT_EQ(collectForOutput(false), 0);
    EXPECT_TRUE(hooksSeen.empty()) << "no module heard of a collection";
    EXPECT_TRUE(AlertLog().empty());
    EXPECT_EQ(proposedName, "");
    EXPECT_TRUE(folderContents(out()).empty());
    EXPECT_EQ(collectOptions & kCollectRunning, 0);
    setCurrentDocumentIndex(project->layoutRecords().front()->documentIndex);
    projectRegistry->closeProject(project);
}

// The folder proposed for a layout of a project with several layouts is named after the
// project alone.
TEST_F(CollectTest, TheProposedFolderIsNamedAfterTheProject) {
    ProjectObject* project = makeProject({});
    DocumentRecord& layout = *project->layoutRecords().front();
    addLayout(project, "Back cover");
    ASSERT_EQ(project->layoutRecords().size(), 2u);
    setCurrentDocumentIndex(layout.documentIndex);
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    chosenFolder.clear();
    proposedName.clear();
    EXPECT_EQ(collectForOutput(false), kCollectCancelled) << "the dialog cancelled";
    EXPECT_EQ(proposedName, "Collected Almanac");
    projectRegistry->closeProject(project);
}
