// The built program as a user meets it: command lines against exit statuses and messages,
// the files it makes, and where it finds its resources once installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "toolbox/metafile.h"
#include "toolbox/resource_image.h"
#include "toolbox/raster.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/special_files.h"
#include "toolbox/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = GALLEY_PROGRAM;
const std::string kResources = GALLEY_RESOURCES;
// What the job says when the colour books lie beside the resource file.
const std::string kBookColourLine = "Gave picture box 2 the background colour \"Harbour Quay 10 HB\" of the colour "
                                    "book \"Harbour Charts\" shipped with the program, found by its name.\n";

// The program run in folder with the built resources named in the environment.
ProgramRun galley(const std::vector<std::string>& args, const std::string& folder,
                  ProgramLaunch::Output output = ProgramLaunch::Output::capture) {
    ProgramLaunch launch;
    launch.program = kProgram;
    launch.args = args;
    launch.folder = folder;
    // No X display: a run asked for a window says it cannot show one.
    launch.env = {{"GALLEY_RESOURCE_FILE", kResources}, {"DISPLAY", std::nullopt}};
    launch.output = output;
    return runProgram(launch);
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What a metafile file holds: its placeable box, its records, and where each image it
// draws goes (left, top, right, bottom).
struct MetafileContent {
    bool read = false;
    PlaceableMetafileHeader box{};
    int records = 0;
    std::vector<std::array<int, 4>> images;
};
MetafileContent readMetafile(const std::string& path) {
    const std::string bytes = readWholeFile(path);
    MetafileContent content;
    MetafileImage image;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const int walked = MetafileWalk(data, bytes.size(), &image, [&](const MetafileRecord& r) {
        ++content.records;
        if (r.function != kMetaDibStretchBlt) return true;
        // The stretch record's destination: height, width, top, left in words 6 to 9.
        const int h = r.word(6), w = r.word(7), y = r.word(8), x = r.word(9);
        content.images.push_back({x, y, x + w, y + h});
        return true;
    });
    content.read = walked == 0 && image.placeable;
    content.box = image.placeableHeader;
    return content;
}

// A folder that the program cannot make files in: a read-only one, or for root, who may
// write anywhere else, the kernel's /sys.
std::string unwritableFolder(const TempFolder& dir) {
    fs::create_directory(dir.pathOf("locked"));
    fs::permissions(dir.pathOf("locked"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    return runningAsRoot() ? "/sys" : dir.pathOf("locked");
}

TEST(CommandLine, StatusesAndMessages) {
    TempFolder dir;
    std::ofstream(dir.pathOf("layout.gdoc")) << "a document";
    const std::string missing = dir.pathOf("missing.gdoc");
    const std::string unwritable = unwritableFolder(dir);
    using Output = ProgramLaunch::Output;
    struct Case {
        std::vector<std::string> args;
        Output output;
        int status;
        const char* out;  // a part of standard output ("" for none at all)
        std::string err;  // a part of standard error ("" for none at all)
    };
    const Case cases[] = {
        {{"--help"}, Output::capture, 0, "Usage: galley [OPTION]... [FILE]...", ""},
        {{"-h"}, Output::capture, 0, "-o, --output FOLDER", ""},
        {{"--version"}, Output::capture, 0, "galley 1.", ""},
        {{"--bogus"}, Output::capture, 2, "", "galley: unknown option '--bogus'\nUsage: galley"},
        {{"-x", "--help"}, Output::capture, 2, "", "galley: unknown option '-x'"},
        {{"-o"}, Output::capture, 2, "", "galley: option '-o' needs a value"},
        {{"--window", "a.gdoc", "b.gdoc"}, Output::capture, 2, "", "galley: a window shows one file\nUsage: galley"},
        {{"--window"}, Output::capture, 1, "", "galley: cannot show a window: cannot open the X display\n"},
        {{missing}, Output::capture, 1, "", "galley: cannot open " + missing + ": file not found (-43)\n"},
        {{dir.path()}, Output::capture, 1, "", "galley: cannot open " + dir.path() + ": it is a folder, not a document\n"},
        {{dir.pathOf("layout.gdoc")}, Output::capture, 1, "",
         "galley: cannot open " + dir.pathOf("layout.gdoc") + ": the document file is damaged\n"},
        {{"/dev/zero"}, Output::capture, 1, "",
         "galley: cannot open /dev/zero: it is not a regular file (a folder, a device or a pipe)\n"},
        {{"-o", dir.pathOf("nowhere")}, Output::capture, 1, "",
         "galley: cannot use " + dir.pathOf("nowhere") + " as the output folder: file not found (-43)\n"},
        {{"-o", ""}, Output::capture, 1, "", "galley: cannot use an empty name as the output folder\n"},
        {{"-o", dir.pathOf("layout.gdoc")}, Output::capture, 1, "",
         "galley: cannot use " + dir.pathOf("layout.gdoc") + " as the output folder: it is a file\n"},
        {{"-o", unwritable}, Output::capture, 1, "Galley started",
         "galley: cannot create the sample files in " + unwritable + ": "},
        {{"--help"}, Output::device, 1, "", "galley: cannot write to standard output: disk full (-34)\n"},
        {{"--version"}, Output::closed, 1, "", "galley: cannot write to standard output: it is closed\n"},
        {{"-o", dir.pathOf("full")}, Output::device, 1, "", "galley: cannot write to standard output: disk full (-34)\n"},
    };
    fs::create_directory(dir.pathOf("full"));
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line + (c.output == Output::device ? "> /dev/full" : c.output == Output::closed ? ">&-" : ""));
        ProgramRun run = galley(c.args, dir.path(), c.output);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (*c.out) EXPECT_TRUE(contains(run.out, c.out)) << run.out;
        else EXPECT_EQ(run.out, "");
        if (!c.err.empty()) EXPECT_TRUE(contains(run.err, c.err)) << run.err;
        else EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"layout.gdoc", "full", "locked"}) ) << "no run made a file";
    EXPECT_TRUE(namesIn(dir.pathOf("full")).empty()) << "a run that could not report what it made keeps nothing";
}

// The program keeps its preferences in the settings folder: a first start makes the file,
// a file of a newer version is left as it was, and a damaged one is kept aside.
TEST(CommandLine, KeepsItsPreferencesInTheSettingsFolder) {
    TempFolder dir;
    const std::string missing = dir.pathOf("missing.gdoc");
    const std::string prefs = dir.pathOf("config/galley/Galley Preferences");
    auto run = [&] {
        ProgramLaunch launch{kProgram, {missing}, dir.path(),
                             {{"GALLEY_RESOURCE_FILE", kResources}, {"XDG_CONFIG_HOME", dir.pathOf("config")}}};
        return runProgram(launch);
    };
    EXPECT_EQ(run().status, 1) << "the document is missing, after start-up";
    std::vector<ResourceImageEntry> entries;
    std::string bytes = readWholeFile(prefs);
    ASSERT_EQ(ResourceImageParse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &entries), noErr);
    bool version = false, record = false;
    for (const ResourceImageEntry& e : entries) {
        version |= e.type == fourCC("vers") && e.id == 128;
        record |= e.type == fourCC("UTIL") && e.id == 1 && e.data.size() == 512;
    }
    EXPECT_TRUE(version);
    EXPECT_TRUE(record) << "the preference record is kept in the file";

    std::vector<uint8_t> newer;
    ASSERT_EQ(ResourceImageBuild({{fourCC("vers"), 128, 0, "", {0x99, 0, 0x80, 0, 0, 0, 0, 0}}}, &newer), noErr);
    std::ofstream(prefs, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(newer.data()),
                                                                   static_cast<std::streamsize>(newer.size()));
    EXPECT_EQ(run().status, 1);
    EXPECT_EQ(readWholeFile(prefs), std::string(newer.begin(), newer.end())) << "a newer version's file is not touched";

    std::ofstream(prefs, std::ios::binary | std::ios::trunc) << "damaged";
    EXPECT_EQ(run().status, 1);
    EXPECT_EQ(readWholeFile(prefs + " (damaged)"), "damaged");
    bytes = readWholeFile(prefs);
    EXPECT_EQ(ResourceImageParse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &entries), noErr);
}

// A PPD file put in the PPD folder of the settings folder is compiled at the next start:
// its description file is made beside the built-in ones and the table names its printer.
TEST(CommandLine, CompilesNewPpdFilesOfTheSettingsFolderAtStartUp) {
    TempFolder dir;
    const std::string ppd = dir.pathOf("config/galley/PPD");
    fs::create_directories(ppd);
    std::ofstream(ppd + "/office.ppd", std::ios::binary)
        << "*PPD-Adobe: \"4.3\"\n*ModelName: \"Office Laser\"\n*NickName: \"Office Laser\"\n"
           "*DefaultPageSize: A4\n*PageSize A4: \"a4\"\n";
    fs::create_directories(dir.pathOf("system"));
    // No PPD folder of the system is searched: the system folder is the test's own.
    ProgramLaunch launch{kProgram, {dir.pathOf("missing.gdoc")}, dir.path(),
                         {{"GALLEY_RESOURCE_FILE", kResources}, {"XDG_CONFIG_HOME", dir.pathOf("config")},
                          {"GALLEY_SYSTEM_FOLDER", dir.pathOf("system")}}};
    EXPECT_EQ(runProgram(launch).status, 1) << "the document is missing, after start-up";
    const std::string descriptions = dir.pathOf("config/galley/Printer Descriptions");
    std::set<std::string> compiled;
    for (const std::string& name : namesIn(descriptions))
        if (name.rfind("office.ppd.", 0) == 0) compiled.insert(name);
    EXPECT_EQ(compiled.size(), 1u) << "one description file of office.ppd";
    EXPECT_TRUE(contains(readWholeFile(descriptions + "/descriptions.table"), "Office Laser"));
}

TEST(CommandLine, ResourceFileThatCannotBeOpened) {
    TempFolder dir;
    std::ofstream(dir.pathOf("galley.rsrc")) << "not a resource file";
    struct Case { std::string path, err; };
    const Case cases[] = {
        {"/x/galley.rsrc", "galley: cannot open resource file /x/galley.rsrc: file not found (-43)\n"},
        {dir.pathOf("galley.rsrc"),
         "galley: cannot open resource file " + dir.pathOf("galley.rsrc") + ": damaged resource file (-199)\n"},
        {dir.path(), "galley: cannot open resource file " + dir.path() + ": it is a folder, not a resource file\n"},
        {"/dev/null",
         "galley: cannot open resource file /dev/null: it is a device or other special file, not a resource file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ProgramLaunch launch{kProgram, {}, dir.path(), {{"GALLEY_RESOURCE_FILE", c.path}}};
        ProgramRun run = runProgram(launch);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

// Two runs into one folder that already holds someone's file and a link planted where
// the program would write: each run makes a new set of files, and nothing else changes.
TEST(CommandLine, SampleFilesNeverTouchWhatIsThere) {
    TempFolder dir;
    std::ofstream(dir.pathOf("victim")) << "keep me";
    std::ofstream(dir.pathOf("galley-sample-1.gdoc")) << "someone's layout";
    fs::create_symlink(dir.pathOf("victim"), dir.pathOf("galley-sample-2.png"));
    fs::create_directory(dir.pathOf("cwd"));

    for (const char* number : {"3", "4"}) {
        SCOPED_TRACE(number);
        ProgramRun run = galley({"-o", dir.path()}, dir.pathOf("cwd"));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string stem = std::string("galley-sample-") + number;
        EXPECT_TRUE(contains(run.out, "Made four files in " + fs::canonical(dir.path()).string() + ":\n")) << run.out;
        EXPECT_TRUE(contains(run.out, "  " + stem + ".gdoc  a document file (")) << run.out;
        EXPECT_TRUE(contains(run.out, "Saved layout \"Leaflet\" (3 pages on 2 spreads, 7 items) to " +
                                          fs::canonical(dir.path()).string() + "/" + stem + ".gdoc")) << run.out;
        EXPECT_TRUE(contains(run.out, "Opened " + stem + ".gdoc again: its 3 pages and 7 items read back equal"))
            << run.out;
        EXPECT_TRUE(contains(run.out, "  " + stem + ".png  a picture of the sample page")) << run.out;
        EXPECT_TRUE(contains(run.out, "picture box 7 at (684, 72), 540 x 504 pt, holding a picture of 180 x 168 "
                                      "pixels at 24 per inch"))
            << run.out;
        EXPECT_TRUE(contains(run.out, "picture box 2 at (72, 180), 504 x 360 pt, holding no picture yet")) << run.out;
        // A sentence typed at the end of the chain's story, undone and redone; then the
        // story of 86 + 25 characters composed into its boxes, each character on a line or in
        // the overflow the last box marks.
        EXPECT_TRUE(contains(run.out, "Typed \" Water them twice a week.\" at the end of the text chain's story, key "
                                      "by key (25 keys); the Undo command (\"Undo Typing\") took all of it back"))
            << run.out;
        std::smatch composed;
        ASSERT_TRUE(std::regex_search(run.out, composed,
                                      std::regex("Composed the text chain's story of 111 characters: ([0-9]+) lines of "
                                                 "text in ([0-9]+) of its 2 boxes, (every character placed|and "
                                                 "[0-9]+ characters that did not fit, marked as overflow)\\.\n")))
            << run.out;
        EXPECT_GT(std::stoi(composed[1]), 0);
        EXPECT_GT(std::stoi(composed[2]), 0);
        EXPECT_TRUE(contains(run.out, "the text chain's 2 boxes with its " + composed[1].str() + " composed lines"))
            << run.out;
        // The word "week" of the chain's last line turned into a picture box of its letters.
        EXPECT_TRUE(std::regex_search(run.out, std::regex("Turned the word \"week\" into a picture box shaped as its "
                                                          "letters \\([1-9][0-9]* outlines, [1-9][0-9]* x "
                                                          "[1-9][0-9]* pt\\), one line below the word\\.\n")))
            << run.out;

        // The picture: paper, both boxes in their colours, the outline over their edges.
        Raster picture;
        ASSERT_EQ(RasterReadPng(dir.pathOf(stem + ".png").c_str(), &picture), noErr);
        EXPECT_EQ(picture.width(), 660);
        EXPECT_EQ(picture.height(), 840);
        EXPECT_EQ(picture.rgb(5, 5), 0xC8C8C8u) << "pasteboard";
        EXPECT_EQ(picture.rgb(620, 800), 0xFFFFFFu) << "paper";
        EXPECT_EQ(picture.rgb(150, 150), 0xC6DBF5u) << "inside the text box only";
        EXPECT_EQ(picture.rgb(400, 450), 0xF8D9B0u) << "inside the picture box";
        EXPECT_EQ(picture.rgb(96, 200), 0xD02020u) << "the outline on the text box's left edge";
        EXPECT_EQ(picture.rgb(456, 400), 0xD02020u) << "the outline on the picture box's right edge";
        EXPECT_NE(picture.rgb(300, 240), 0xD02020u) << "no outline inside the union";
        // Below the union the chain's boxes: the first at (60, 540) 504 x 72 pixels, the
        // second 12 below it 540 x 144. Their text is dark ink (darker than the grey edges of
        // the boxes) in both, and there is none outside them.
        struct Area { int32_t left, top, right, bottom; bool inked; };
        const Area areas[] = {{61, 541, 563, 611, true}, {61, 625, 599, 767, true},
                              {24, 531, 636, 540, false}, {564, 540, 636, 624, false},
                              {24, 612, 636, 624, false}, {24, 768, 636, 816, false}};
        for (const Area& a : areas) {
            int64_t ink = 0;
            for (int32_t y = a.top; y < a.bottom; ++y)
                for (int32_t x = a.left; x < a.right; ++x)
                    if (const uint32_t c = picture.rgb(x, y); (c >> 16) < 0x48 && (c >> 8 & 0xFF) < 0x48 && (c & 0xFF) < 0x48)
                        ++ink;
            EXPECT_EQ(ink > 0, a.inked) << "text in (" << a.left << ", " << a.top << ") to (" << a.right << ", "
                                        << a.bottom << "): " << ink << " pixels";
        }
        // The word's box is green, inside the chain's second box and below its text; none of
        // it anywhere else.
        int64_t green = 0, greenOutside = 0;
        for (int32_t y = 0; y < picture.height(); ++y)
            for (int32_t x = 0; x < picture.width(); ++x)
                if (picture.rgb(x, y) == 0x2E8B3Au) ++(x > 61 && x < 599 && y > 625 && y < 767 ? green : greenOutside);
        EXPECT_GT(green, 100);
        EXPECT_EQ(greenOutside, 0);
        // A colour of the shipped books, beside the built resources, found by its name.
        EXPECT_TRUE(contains(run.out, kBookColourLine)) << run.out;
        // The document file says what it is: its header, and the answer a module gets.
        EXPECT_EQ(readWholeFile(dir.pathOf(stem + ".gdoc")).substr(0, 10), std::string("D\0IIVKW3VK", 10));
        EXPECT_TRUE(contains(run.out, "Asked what the file is, as a module would ask (getFileType): type 'VKWJ', a "
                                      "project file.\n")) << run.out;

        // The layout's pages recorded as a metafile: it walks to its end record, its box is
        // the size the output gives, and the image of the first page's items covers its two
        // boxes where they stand on their spread, in points.
        std::smatch recorded;
        ASSERT_TRUE(std::regex_search(run.out, recorded,
                                      std::regex("Recorded the 3 pages of \"Leaflet\" as its layout view draws them "
                                                 "into a picture of ([0-9]+) x ([0-9]+) pt:\n([0-9]+) metafile "
                                                 "records, ([0-9]+) of them images of a spread's items, in " + stem +
                                                 "\\.wmf \\(([0-9]+) bytes\\), read back whole\\.\n")))
            << run.out;
        const MetafileContent wmf = readMetafile(dir.pathOf(stem + ".wmf"));
        ASSERT_TRUE(wmf.read);
        EXPECT_EQ(wmf.box.right - wmf.box.left, std::stoi(recorded[1]));
        EXPECT_EQ(wmf.box.bottom - wmf.box.top, std::stoi(recorded[2]));
        EXPECT_GE(+wmf.box.right, 1224) << "past the farthest item, the photo's right edge";
        EXPECT_EQ(wmf.records, std::stoi(recorded[3]));
        EXPECT_EQ(static_cast<int>(wmf.images.size()), std::stoi(recorded[4]));
        EXPECT_EQ(fs::file_size(dir.pathOf(stem + ".wmf")), std::stoul(recorded[5]));
        for (const std::array<int, 4> box : {std::array<int, 4>{72, 72, 576, 144}, {72, 180, 576, 540}})
            EXPECT_TRUE(std::any_of(wmf.images.begin(), wmf.images.end(), [&](const std::array<int, 4>& image) {
                return image[0] <= box[0] && image[1] <= box[1] && image[2] >= box[2] && image[3] >= box[3];
            })) << "a box at " << box[0] << ", " << box[1];
        EXPECT_TRUE(contains(run.out, "  " + stem + ".wmf  a metafile picture (" + recorded[5].str() + " bytes, " +
                                          recorded[1].str() + " x " + recorded[2].str() +
                                          " pt) of the 3 pages of \"Leaflet\"")) << run.out;
    }
    EXPECT_EQ(namesIn(dir.path()),
              (std::set<std::string>{"victim", "cwd", "galley-sample-1.gdoc", "galley-sample-2.png",
                                     "galley-sample-3.gdoc", "galley-sample-3.png", "galley-sample-3.ps",
                                     "galley-sample-3.wmf", "galley-sample-4.gdoc", "galley-sample-4.png",
                                     "galley-sample-4.ps", "galley-sample-4.wmf"}));
    EXPECT_EQ(readWholeFile(dir.pathOf("victim")), "keep me");
    EXPECT_EQ(readWholeFile(dir.pathOf("galley-sample-1.gdoc")), "someone's layout");
    EXPECT_TRUE(fs::is_symlink(dir.pathOf("galley-sample-2.png")));
    EXPECT_TRUE(namesIn(dir.pathOf("cwd")).empty()) << "-o, not the working folder";

    // Without -o the files go to the working folder.
    ProgramRun run = galley({}, dir.pathOf("cwd"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(namesIn(dir.pathOf("cwd")),
              (std::set<std::string>{"galley-sample-1.gdoc", "galley-sample-1.png", "galley-sample-1.ps",
                                     "galley-sample-1.wmf"}));
}

// The main job prints its layout to a PostScript file that Ghostscript runs without error,
// with a page section for each page and the layout's title as a comment.
TEST(CommandLine, PrintsTheLayoutToAPostScriptFile) {
    TempFolder dir;
    ProgramRun run = galley({"-o", dir.path()}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string path = dir.pathOf("galley-sample-1.ps");
    const std::string ps = readWholeFile(path);
    EXPECT_TRUE(contains(run.out, "  galley-sample-1.ps  the layout \"Leaflet\" printed to a PostScript file (" +
                                      std::to_string(ps.size()) + " bytes)")) << run.out;
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\n", 0), 0u);
    EXPECT_TRUE(contains(ps, "\n%%Pages: 3\n"));
    for (const char* page : {"%%Page: 1 1\n", "%%Page: 2 2\n", "%%Page: 3 3\n"}) EXPECT_TRUE(contains(ps, page)) << page;
    EXPECT_TRUE(contains(ps, "%%EndProlog\n%%BeginSetup\n"));
    EXPECT_EQ(ps.substr(ps.size() - 6), "%%EOF\n");
    // The leaflet's text is text: its face is downloaded on each page that shows text.
    EXPECT_TRUE(contains(ps, "%%BeginResource: font DejaVuSans\n"));
    EXPECT_TRUE(contains(ps, " gFontSel\n"));
    ProgramLaunch gs{programOnPath("gs"), {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage", path}, dir.path(), {}};
    ProgramRun checked = runProgram(gs);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out + checked.err, "");
    // The layout's settings name a built-in printer description: its custom page size call
    // asks for the job's paper, the settings' 576-point roll as long as the page, and
    // Ghostscript prints every page at it.
    EXPECT_TRUE(contains(ps, "setpagedevice\n}stopped cleartomark\n"));
    const std::string probe =
        "<< /EndPage { exch pop dup 2 ne { currentpagedevice /PageSize get == flush } if 2 ne } bind >> setpagedevice";
    ProgramLaunch sized{programOnPath("gs"),
                        {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage", "-c", probe, "-f", path},
                        dir.path(),
                        {}};
    const ProgramRun pages = runProgram(sized);
    EXPECT_EQ(pages.status, 0) << pages.err;
    EXPECT_EQ(pages.out, "[576.0 792.0]\n[576.0 792.0]\n[576.0 792.0]\n");
    // Each page carries the fonts it shows, and only those: the first two pages show text,
    // the third none (the text beside it on its spread is not its own). A page that a
    // spooler takes out of the job alone (here psselect, the last one) renders as it does
    // in the whole job.
    size_t sent = 0;
    for (size_t at = ps.find("%%BeginResource: font "); at != std::string::npos; at = ps.find("%%BeginResource: font ", at + 1))
        ++sent;
    EXPECT_EQ(sent, 2u);
    ProgramLaunch select{programOnPath("psselect"), {"-q", "-p3", path, dir.pathOf("third.ps")}, dir.path(), {}};
    const ProgramRun selected = runProgram(select);
    ASSERT_EQ(selected.status, 0) << selected.err;
    const auto render = [&](const std::string& file, const std::string& out) {
        ProgramLaunch gs{programOnPath("gs"),
                         {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw", "-r36", "-sOutputFile=" + dir.pathOf(out), file},
                         dir.path(),
                         {}};
        return runProgram(gs).status;
    };
    ASSERT_EQ(render(path, "whole-%d.ppm"), 0);
    ASSERT_EQ(render(dir.pathOf("third.ps"), "alone.ppm"), 0);
    const std::string alone = readWholeFile(dir.pathOf("alone.ppm"));
    EXPECT_GT(alone.size(), 1000u);
    EXPECT_TRUE(alone == readWholeFile(dir.pathOf("whole-3.ppm"))) << "the third page alone renders as in the job";
    EXPECT_FALSE(alone == readWholeFile(dir.pathOf("whole-2.ppm")));
}

// The program opens the document files it saved: it tells what each holds and draws each
// page into a picture; a FIFO among them is refused at once, naming it.
TEST(CommandLine, OpensItsOwnSavedDocuments) {
    TempFolder dir;
    ASSERT_EQ(galley({"-o", dir.path()}, dir.path()).status, 0);
    ASSERT_EQ(galley({"-o", dir.path()}, dir.path()).status, 0);
    const std::string first = dir.pathOf("galley-sample-1.gdoc"), second = dir.pathOf("galley-sample-2.gdoc");
    ProgramRun run = galley({"-o", dir.path(), first, second}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& file : {first, second})
        EXPECT_TRUE(contains(run.out, "Opened " + file + ": a project of format D with 1 layout(s).")) << run.out;
    EXPECT_TRUE(contains(run.out, "Layout \"Leaflet\": 3 pages on 2 spreads, 1 groups, 1 lines, 2 picture boxes, "
                                  "3 text boxes.")) << run.out;
    EXPECT_TRUE(contains(run.out, "1 stories: 86 characters.")) << run.out;
    EXPECT_TRUE(contains(run.out, "text chain of text box 1: 86 characters composed into 3 lines in 2 of its 2 boxes."))
        << run.out;
    for (const char* page : {"galley-sample-1-page-1.png", "galley-sample-1-page-3.png", "galley-sample-2-page-1.png"}) {
        SCOPED_TRACE(page);
        Raster raster;
        EXPECT_EQ(RasterReadPng(dir.pathOf(page).c_str(), &raster), noErr);
        EXPECT_EQ(raster.width(), 612);
    }
    // The story's text is drawn inside both boxes of its chain (their frames left out):
    // the first paragraph in the box on page 1, the second in the box on page 2; the
    // photo's box on page 1 holds none.
    const auto darkPixels = [&](const char* page, int32_t left, int32_t top, int32_t right, int32_t bottom) {
        Raster raster;
        if (RasterReadPng(dir.pathOf(page).c_str(), &raster) != noErr) return -1;
        int32_t n = 0;
        for (int32_t y = top + 2; y < bottom - 2 && y < raster.height(); ++y)
            for (int32_t x = left + 2; x < right - 2 && x < raster.width(); ++x)
                if ((raster.rgb(x, y) & 0xFF) < 0x60) ++n;
        return n;
    };
    EXPECT_GT(darkPixels("galley-sample-1-page-1.png", 36, 72, 540, 144), 500);
    EXPECT_GT(darkPixels("galley-sample-1-page-2.png", 36, 72, 576, 216), 200);
    EXPECT_EQ(darkPixels("galley-sample-1-page-1.png", 36, 180, 540, 540), 0);
    // The items drawn as a user made them: the picture box on page 1 in its colour inside
    // its black frame, the line across page 2 and the turned photo's frame on page 3.
    const auto inkedPixels = [&](const char* page, int32_t left, int32_t top, int32_t right, int32_t bottom) {
        Raster raster;
        if (RasterReadPng(dir.pathOf(page).c_str(), &raster) != noErr) return -1;
        int32_t n = 0;
        for (int32_t y = std::max(top, 0); y < bottom && y < raster.height(); ++y)
            for (int32_t x = std::max(left, 0); x < right && x < raster.width(); ++x)
                if ((raster.rgb(x, y) & 0xFFFFFF) != 0xFFFFFF) ++n;
        return n;
    };
    EXPECT_GT(inkedPixels("galley-sample-1-page-1.png", 40, 184, 536, 536), 496 * 352 * 9 / 10) << "its colour";
    EXPECT_GT(darkPixels("galley-sample-1-page-1.png", 34, 180, 40, 540), 300) << "its frame's left side";
    EXPECT_GT(inkedPixels("galley-sample-1-page-2.png", 36, 394, 576, 398), 500) << "the line";
    EXPECT_EQ(inkedPixels("galley-sample-1-page-2.png", 36, 300, 576, 390), 0) << "above the line";
    EXPECT_GT(inkedPixels("galley-sample-1-page-3.png", 0, 0, 612, 792), 1500) << "the photo's frame";
    // The photo holds its picture, kept in the document: a blue sky and green rows, drawn
    // on the page and printed alike.
    const auto skyAndLeaves = [](const Raster& raster, int32_t* sky, int32_t* leaves) {
        *sky = *leaves = 0;
        for (int32_t y = 0; y < raster.height(); ++y)
            for (int32_t x = 0; x < raster.width(); ++x) {
                const uint32_t c = raster.rgb(x, y);
                const int32_t r = int32_t(c >> 16 & 255), g = int32_t(c >> 8 & 255), b = int32_t(c & 255);
                *sky += b > r + 60 && b > g;
                *leaves += g > r + 40 && g > b + 40;
            }
    };
    {
        Raster drawn;
        ASSERT_EQ(RasterReadPng(dir.pathOf("galley-sample-1-page-3.png").c_str(), &drawn), noErr);
        int32_t sky = 0, leaves = 0;
        skyAndLeaves(drawn, &sky, &leaves);
        EXPECT_GT(sky, 40000) << "the photo's sky";
        EXPECT_GT(leaves, 20000) << "the photo's rows of leaves";
        const std::string raster = dir.pathOf("printed-page-3.png");
        ProgramLaunch gs{programOnPath("gs"),
                         {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=png16m", "-r72", "-dUseFastColor",
                          "-dFirstPage=3", "-dLastPage=3", "-sOutputFile=" + raster, dir.pathOf("galley-sample-1-1.ps")},
                         dir.path(),
                         {}};
        ASSERT_EQ(runProgram(gs).status, 0);
        Raster printed;
        ASSERT_EQ(RasterReadPng(raster.c_str(), &printed), noErr);
        int32_t printedSky = 0, printedLeaves = 0;
        skyAndLeaves(printed, &printedSky, &printedLeaves);
        // The screen smooths the turned picture's pixels, Ghostscript prints them sharp: the
        // narrow rows of leaves differ most at their edges.
        EXPECT_NEAR(printedSky, sky, sky / 20) << "printed as drawn";
        EXPECT_NEAR(printedLeaves, leaves, leaves / 6);
    }
    // Each layout is printed to a PostScript file of its own, which Ghostscript runs.
    for (const char* stem : {"galley-sample-1", "galley-sample-2"}) {
        const std::string ps = dir.pathOf(std::string(stem) + "-1.ps");
        EXPECT_TRUE(contains(run.out, "    its 3 pages printed to the PostScript file " + ps + " (")) << run.out;
        const std::string text = readWholeFile(ps);
        EXPECT_TRUE(contains(text, "\n%%Pages: 3\n")) << stem;
        ProgramLaunch gs{programOnPath("gs"), {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage", ps},
                         dir.path(), {}};
        ProgramRun checked = runProgram(gs);
        EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    }
    // The line across page 2 prints as a stroke where the page's picture shows it, as wide.
    const std::string printed = dir.pathOf("printed-page-2.png");
    ProgramLaunch render{programOnPath("gs"),
                         {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=png16m", "-r72", "-dFirstPage=2",
                          "-dLastPage=2", "-sOutputFile=" + printed, dir.pathOf("galley-sample-1-1.ps")},
                         dir.path(),
                         {}};
    ProgramRun rendered = runProgram(render);
    ASSERT_EQ(rendered.status, 0) << rendered.out << rendered.err;
    const auto inkedRows = [&](const std::string& page, int32_t from, int32_t to) {
        Raster raster;
        int32_t n = 0;
        if (RasterReadPng(page.c_str(), &raster) != noErr) return -1;
        for (int32_t y = from; y < to && y < raster.height(); ++y)
            for (int32_t x = 40; x < 570 && x < raster.width(); ++x)
                if ((raster.rgb(x, y) & 0xFF) < 0x80) ++n;
        return n;
    };
    const int32_t drawnLine = inkedRows(dir.pathOf("galley-sample-1-page-2.png"), 380, 412);
    EXPECT_GT(drawnLine, 500);
    EXPECT_NEAR(inkedRows(printed, 380, 412), drawnLine, drawnLine / 10);
    EXPECT_EQ(inkedRows(printed, 300, 390), 0) << "above the line";
    EXPECT_EQ(inkedRows(printed, 402, 500), 0) << "below the line";
    EXPECT_TRUE(contains(readWholeFile(dir.pathOf("galley-sample-1-1.ps")), "0 setlinejoin 0 setlinecap"));
    const std::string fifo = dir.pathOf("pipe");
    ASSERT_TRUE(makeFifo(fifo));
    run = galley({"-o", dir.path(), fifo}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "galley: cannot open " + fifo + ": it is not a regular file (a folder, a device or a pipe)\n");
}

// A file of the earlier single-layout form opens; the same file with its directory count
// beyond any part is named damaged, not taken for a device.
TEST(CommandLine, OpensTheEarlierFormAndNamesDamage) {
    TempFolder dir;
    const std::string source = std::string(GALLEY_DOCUMENT_TEST_DATA) + "/leaflet-single-layout-form.gdoc";
    ProgramRun run = galley({"-o", dir.path(), source}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Layout \"Leaflet\": 3 pages on 2 spreads")) << run.out;
    std::vector<char> bytes;
    {
        std::ifstream in(source, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The root part's directory: a count of 12 at this offset, then its entries.
    constexpr size_t kDirectoryCount = 18630;
    ASSERT_GT(bytes.size(), kDirectoryCount + 4);
    ASSERT_EQ(bytes[kDirectoryCount], 12);
    bytes[kDirectoryCount + 3] = 0x7F;
    const std::string damaged = dir.pathOf("damaged.gdoc");
    std::ofstream(damaged, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    run = galley({"-o", dir.path(), damaged}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "galley: cannot open " + damaged + ": the document file is damaged\n");
}

// A write that fails part way (the file may grow no further, as on a full disk) fails the
// run, names the file, and leaves none of the files half made.
TEST(CommandLine, AFailedWriteKeepsNoHalfMadeFile) {
    TempFolder dir;
    ProgramLaunch launch{kProgram, {"-o", dir.path()}, dir.path(), {{"GALLEY_RESOURCE_FILE", kResources}}};
    launch.fileSizeLimit = 2048;
    ProgramRun run = runProgram(launch);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "galley: cannot write " + fs::canonical(dir.path()).string() +
                           "/galley-sample-1.gdoc: input or output error (-36)\n");
    EXPECT_FALSE(contains(run.out, "Made four files")) << run.out;
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

// A page picture that cannot be written whole (the file may grow no further, as on a full
// disk) is not kept: the run says which page and why, draws the pages that fit, and ends
// with status 1.
TEST(CommandLine, APagePictureThatCannotBeWrittenFailsTheOpen) {
    TempFolder dir;
    ASSERT_EQ(galley({"-o", dir.path()}, dir.path()).status, 0);
    const std::string document = dir.pathOf("galley-sample-1.gdoc");
    fs::create_directory(dir.pathOf("pages"));
    // The pictures of the first and last pages (the picture box, the turned photo) are
    // larger than the limit, the middle one's (a line and text) smaller.
    ProgramLaunch launch{kProgram, {"-o", dir.pathOf("pages"), document}, dir.path(),
                         {{"GALLEY_RESOURCE_FILE", kResources}}};
    launch.fileSizeLimit = 12000;
    ProgramRun run = runProgram(launch);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(contains(run.out, "    page 1 could not be drawn\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "    page 3 could not be drawn\n")) << run.out;
    // The pictures take the first free numbers: the middle page's is the one made.
    EXPECT_TRUE(contains(run.out, "    page 2 drawn into " + dir.pathOf("pages") + "/galley-sample-1-page-1.png\n"))
        << run.out;
    EXPECT_TRUE(contains(run.err, "galley: cannot draw page 1 of layout \"Leaflet\" into " + dir.pathOf("pages") +
                                      "/galley-sample-1-page-1.png: input or output error (-36)\n"))
        << run.err;
    EXPECT_TRUE(contains(run.err, "galley: cannot draw page 3 of layout \"Leaflet\" into " + dir.pathOf("pages") +
                                      "/galley-sample-1-page-2.png: input or output error (-36)\n"))
        << run.err;
    const std::set<std::string> pages = namesIn(dir.pathOf("pages"));
    // The layout's PostScript file outgrows the limit too: the run says so and keeps none.
    EXPECT_TRUE(contains(run.err, "galley: cannot print layout \"Leaflet\" to " + dir.pathOf("pages") +
                                      "/galley-sample-1-1.ps: error ")) << run.err;
    EXPECT_EQ(pages, std::set<std::string>{"galley-sample-1-page-1.png"}) << "no half-made picture or print";
    for (const std::string& name : pages) {
        SCOPED_TRACE(name);
        Raster raster;
        EXPECT_EQ(RasterReadPng(dir.pathOf("pages/" + name).c_str(), &raster), noErr) << "every picture kept is whole";
    }
}

// scripts/run.sh configures a build folder, builds the program there and runs it with
// nothing set: that program finds its resource file and the colour books beside it, and
// the job gives the picture box its colour from a book.
TEST(RunScript, TheBuiltProgramFindsItsColourBooks) {
    const std::string script = readWholeFile(std::string(GALLEY_SOURCE_FOLDER) + "/scripts/run.sh");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(script, m, std::regex(R"(cmake -S \. -B (\S+) )"))) << script;
    const std::string buildFolder = m[1];
    ASSERT_TRUE(std::regex_search(script, m, std::regex("\n" + buildFolder + R"(/(\S+) -o \S+)"))) << script;
    EXPECT_EQ(fs::relative(kProgram, GALLEY_BUILD_FOLDER), fs::path(m[1].str())) << "the program run.sh runs";

    TempFolder dir;
    ProgramLaunch launch{kProgram, {"-o", dir.path()}, dir.path(),
                         {{"GALLEY_RESOURCE_FILE", std::nullopt}, {"XDG_DATA_DIRS", dir.pathOf("empty")}}};
    ProgramRun run = runProgram(launch);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(contains(run.out, kBookColourLine)) << run.out;
    EXPECT_TRUE(contains(run.out, "Made four files in ")) << run.out;
}

// cmake --install puts the program in bin/ and its resources in share/galley/, where it
// finds them with no variable set; a copy of the program elsewhere finds them through
// XDG_DATA_DIRS, or says where it looked.
TEST(Installation, FindsItsResourcesWithoutTheVariable) {
    TempFolder dir;
    ProgramLaunch install;
    install.program = CMAKE_COMMAND;
    install.args = {"--install", GALLEY_BUILD_FOLDER, "--prefix", dir.pathOf("prefix")};
    ProgramRun installed = runProgram(install);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    ASSERT_TRUE(fs::exists(dir.pathOf("prefix/bin/galley")));
    ASSERT_TRUE(fs::exists(dir.pathOf("prefix/share/galley/galley.rsrc")));
    ASSERT_TRUE(fs::exists(dir.pathOf("prefix/share/galley/colour books/harbour.books")));

    fs::create_directories(dir.pathOf("alone"));
    fs::create_directories(dir.pathOf("xdg/galley"));
    fs::copy_file(kProgram, dir.pathOf("alone/galley"));
    fs::permissions(dir.pathOf("alone/galley"), fs::perms::owner_exec, fs::perm_options::add);
    fs::copy_file(kResources, dir.pathOf("xdg/galley/galley.rsrc"));
    fs::create_directories(dir.pathOf("out"));
    // books: whether the run finds the colour books beside its resource file.
    struct Case { std::string program, xdg; int status; std::string err; bool books = false; };
    const Case cases[] = {
        {dir.pathOf("prefix/bin/galley"), dir.pathOf("empty"), 0, "", true},
        {dir.pathOf("alone/galley"), "/nonexistent:" + dir.pathOf("xdg"), 0, ""},
        {dir.pathOf("alone/galley"), dir.pathOf("empty"), 1,
         "galley: cannot find resource file galley.rsrc (looked at " + dir.pathOf("alone/galley.rsrc") + ", " +
             dir.pathOf("alone/../share/galley/galley.rsrc") + ", " + dir.pathOf("empty/galley/galley.rsrc") +
             "; set GALLEY_RESOURCE_FILE to its path): file not found (-43)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.xdg);
        ProgramLaunch launch{c.program, {"-o", dir.pathOf("out")}, dir.path(),
                             {{"GALLEY_RESOURCE_FILE", std::nullopt}, {"XDG_DATA_DIRS", c.xdg}}};
        ProgramRun run = runProgram(launch);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, c.err);
        if (c.status != 0) continue;
        // Without the books the job says nothing of them and makes its files all the same.
        EXPECT_EQ(contains(run.out, kBookColourLine), c.books) << run.out;
        EXPECT_TRUE(contains(run.out, "Made four files in ")) << run.out;
    }
}

}  // namespace
