#include "output/ppd/description_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modules/hook_bus.h"
#include "output/ppd/ppd_compiler.h"
#include "output/ppd/ppd_folder_list.h"
#include "output/ppd/printer_description_table.h"
#include "output/printer_data.h"
#include "output/tests/description_home_fixture.h"
#include "output/tests/ppd_sample.h"
#include "resources/tests/program_resources.h"
#include "toolbox/alerts.h"
#include "toolbox/files.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string minimalPpd(const std::string& model) {
    return "*PPD-Adobe: \"4.3\"\n*ModelName: \"" + model + "\"\n*DefaultPageSize: A4\n*PageSize A4: \"a4\"\n";
}

std::string text(const char* field) { return field; }

// The program's own folder is a fresh one per test; the second PPD folder is a folder of
// the test, so that no PPD file outside the test is ever read.
class DescriptionFolderTest : public DescriptionHomeFixture {
protected:
    PrinterDescriptionTable& table() { return printerDescriptions(); }
    const PrinterDescriptionRecord* recordNamed(const std::string& name) {
        for (const auto& r : table().records) {
            if (text(r->displayName) == name) return r.get();
        }
        return nullptr;
    }
    std::vector<std::string> folderFiles() {
        std::vector<std::string> names;
        FolderFileNames(descriptionFolderPath().c_str(), &names);
        return names;
    }
    // Starts up as the program does, keeping the test's second PPD folder.
    void startUp() {
        refreshPrinterDescriptions(true);
        saveDescriptionTableIfDirty();
        writeBuiltinPpdFiles(&table(), true);
    }

};

TEST_F(DescriptionFolderTest, BuiltinDescriptionsAreTheCompiledPpdFilesOfTheProgram) {
    const char* const sources[] = {"generic_postscript.ppd", "generic_postscript_level2.ppd"};
    ASSERT_EQ(builtinDescriptionCount(), 2);
    for (int16_t e = 1; e <= 2; ++e) {
        SCOPED_TRACE(sources[e - 1]);
        int16_t ref = 0;
        ASSERT_EQ(FileOpenRegularForReading((std::string(GALLEY_BUILTIN_PPD_FOLDER) + "/" + sources[e - 1]).c_str(), &ref),
                  noErr);
        PrinterDescription d;
        ASSERT_EQ(newPrinterDescription(&d), 0);
        ASSERT_TRUE(compilePpdFile(&d, ref));
        EXPECT_EQ(ppdErrorCode(), kPpdEndOfFile);
        FileClose(ref);
        std::vector<uint8_t> want;
        for (uint16_t type = 1; type <= 5; ++type) {
            const auto block = encodeDescriptionBlock(&d, type);
            want.insert(want.end(), block.begin(), block.end());
        }
        const Handle resource = ResourceGetIndexed(kBuiltinDescriptionType, e);
        ASSERT_NE(resource, nullptr);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*resource);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + HandleSize(resource)), want)
            << "run builtin_descriptions again (see output/ppd/write_builtin_descriptions.cpp)";
        char name[256];
        builtinDescriptionName(e, name);
        EXPECT_EQ(d.header->modelName, std::string(name));
    }
    char none[256] = "x";
    builtinDescriptionName(3, none);
    EXPECT_STREQ(none, "");
}

TEST_F(DescriptionFolderTest, MissingTableIsRebuiltFromBuiltinsThenEveryPpdIsCompiled) {
    writePpd(programPpd, "sample.ppd", kSamplePpd);
    writePpd(second.path(), "other.PPD", minimalPpd("Another Printer"));
    writePpd(second.path(), "notes.txt", minimalPpd("Not A PPD"));
    startUp();
    ASSERT_EQ(table().count(), 4);
    EXPECT_EQ(text(table().records[0]->displayName), "Generic PostScript");
    EXPECT_EQ(text(table().records[1]->displayName), "Generic PostScript Level 2");
    EXPECT_EQ(table().records[0]->builtIn, 1u);
    // The others follow by name.
    EXPECT_EQ(text(table().records[2]->displayName), "Another Printer");
    EXPECT_EQ(text(table().records[3]->displayName), "Galley Test 600");
    const PrinterDescriptionRecord& sample = *table().records[3];
    EXPECT_EQ(text(sample.ppdFileName), "sample.ppd");
    EXPECT_EQ(sample.folderNumber, 1);
    EXPECT_EQ(table().records[2]->folderNumber, 2);
    EXPECT_EQ(text(sample.descriptionPath), descriptionFilePath("sample.ppd.001"));
    EXPECT_EQ(sample.preferred, 1u);
    EXPECT_EQ(sample.included, 1u);
    EXPECT_EQ(sample.listed, 1u);
    EXPECT_EQ(sample.hidden, 0u);
    int64_t seconds = 0;
    ASSERT_EQ(FileModificationTime((programPpd + "/sample.ppd").c_str(), &seconds), noErr);
    EXPECT_EQ(sample.stamp, uint32_t(seconds));
    // The folder list: entry 0 the last folder searched, then the folders in order.
    std::string folder;
    EXPECT_EQ(ppdFolderList().first(&folder), 0);
    EXPECT_EQ(folder, second.path());
    EXPECT_EQ(ppdFolderList().at(1, &folder), 0);
    EXPECT_EQ(folder, programPpd);

    // The saved table reads back field for field.
    PrinterDescriptionTable back;
    ASSERT_EQ(loadDescriptionTable(back), 0);
    ASSERT_EQ(back.count(), table().count());
    for (size_t i = 0; i < back.records.size(); ++i) EXPECT_TRUE(*back.records[i] == *table().records[i]) << i;
    EXPECT_EQ(back.secondPpdFolder, second.path());

    // And the compiled description loads by name.
    char name[256] = "Galley Test 600";
    int16_t number = 0;
    ASSERT_TRUE(loadPrinterDescription(name, &number));
    EXPECT_EQ(currentDescriptionIndex(), 3);
    const auto* header = static_cast<const DescriptionHeaderBlock*>(currentDescriptionBlock(kHeaderBlockType));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->nickname, "Galley Test 600 v2");
    // Loading made its printer data.
    const Handle data = currentPrinterData();
    ASSERT_NE(data, nullptr);
    PrinterRecordA a;
    ASSERT_TRUE(readPrinterRecordAt(data, printerSelector(kPrinterRecordA), &a));
    EXPECT_EQ(a.defaultResolution, 600);
    EXPECT_EQ(a.colourKind, 3);
    PrinterRecordB b;
    ASSERT_TRUE(readPrinterRecordAt(data, printerSelector(kPrinterRecordB), &b));
    EXPECT_EQ(b.customPageSize, 1);
    EXPECT_GT(b.pageSizeCount, 0);
    unloadPrinterDescription();
    EXPECT_EQ(currentPrinterData(), nullptr);
}

// Compiling new files shows its progress: the start-up status text with the share done, or
// else the progress dialog with done of total, every file found counted, readable or not.
TEST_F(DescriptionFolderTest, CompilingShowsItsProgress) {
    startUp();
    static std::vector<std::string> shown;
    shown.clear();
    writePpd(programPpd, "a.ppd", minimalPpd("Printer A"));
    writePpd(programPpd, "b.ppd", "not a PPD file\n");
    writePpd(second.path(), "c.ppd", minimalPpd("Printer C"));
    PpdProgressDialogCalls calls;
    static int dialog = 0;
    calls.open = [](const std::string& t) -> void* {
        shown.push_back("open " + t);
        return &dialog;
    };
    calls.update = [](void* d, int32_t total, int32_t done) {
        EXPECT_EQ(d, &dialog);
        shown.push_back(std::to_string(done) + "/" + std::to_string(total));
    };
    calls.close = [](void* d) {
        EXPECT_EQ(d, &dialog);
        shown.push_back("close");
    };
    setPpdProgressDialogCalls(calls);
    ASSERT_EQ(refreshPrinterDescriptions(true), 0);
    const std::string message = "Reading new printer descriptions: ";
    EXPECT_EQ(shown, (std::vector<std::string>{"open " + message, "1/3", "2/3", "3/3", "close"}));
    EXPECT_NE(recordNamed("Printer A"), nullptr);
    EXPECT_NE(recordNamed("Printer C"), nullptr);

    // The file that gave no description is still new to the next refresh; the others are not.
    shown.clear();
    ASSERT_EQ(refreshPrinterDescriptions(true), 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"open " + message, "1/1", "close"}));
    shown.clear();

    // A status window takes the texts instead of the dialog, and is emptied at the end.
    writePpd(programPpd, "d.ppd", minimalPpd("Printer D"));
    writePpd(programPpd, "e.ppd", minimalPpd("Printer E"));
    startupStatusWindow = [](const std::string& t) { shown.push_back(t); };
    ASSERT_EQ(refreshPrinterDescriptions(true), 0);
    startupStatusWindow = nullptr;
    setPpdProgressDialogCalls({});
    EXPECT_EQ(shown, (std::vector<std::string>{message, message + "33% done", message + "66% done",
                                               message + "100% done", ""}));
    // The share is a whole percentage of any count, never beyond 100.
    EXPECT_EQ(ppdProgressStatusText(3, 1), message + "33% done");
    EXPECT_EQ(ppdProgressStatusText(INT32_MAX, INT32_MAX - 1), message + "99% done");
    EXPECT_EQ(ppdProgressStatusText(0, 0), message + "0% done");
    EXPECT_EQ(ppdProgressStatusText(4, 9), message + "100% done");
}

TEST_F(DescriptionFolderTest, RefreshFollowsAddedRemovedAndMovedFiles) {
    writePpd(programPpd, "a.ppd", minimalPpd("Printer A"));
    writePpd(programPpd, "b.ppd", minimalPpd("Printer B"));
    startUp();
    ASSERT_EQ(table().count(), 4);
    const std::string aFile = text(recordNamed("Printer A")->descriptionPath);
    const std::string bFile = text(recordNamed("Printer B")->descriptionPath);

    // Moved to the second folder with its stamp: the record stays and gets the folder.
    fs::rename(programPpd + "/a.ppd", second.path() + "/a.ppd");
    EXPECT_EQ(refreshPrinterDescriptions(false), 0);
    ASSERT_NE(recordNamed("Printer A"), nullptr);
    EXPECT_EQ(recordNamed("Printer A")->folderNumber, 2);
    EXPECT_EQ(text(recordNamed("Printer A")->descriptionPath), aFile);

    // Removed without the delete flag: the record goes, its file stays.
    fs::remove(second.path() + "/a.ppd");
    EXPECT_EQ(refreshPrinterDescriptions(false), 0);
    EXPECT_EQ(recordNamed("Printer A"), nullptr);
    EXPECT_TRUE(fs::exists(aFile));
    // With the flag the file goes too.
    fs::remove(programPpd + "/b.ppd");
    EXPECT_EQ(refreshPrinterDescriptions(true), 0);
    EXPECT_EQ(recordNamed("Printer B"), nullptr);
    EXPECT_FALSE(fs::exists(bFile));

    // Added: compiled on the next refresh.
    writePpd(second.path(), "c.ppd", minimalPpd("Printer C"));
    EXPECT_EQ(refreshPrinterDescriptions(true), 0);
    ASSERT_NE(recordNamed("Printer C"), nullptr);
    // A description file that went removes its record.
    fs::remove(text(recordNamed("Printer C")->descriptionPath));
    EXPECT_EQ(refreshPrinterDescriptions(true), 0);
    // Its PPD file is still there, so it is compiled again.
    ASSERT_NE(recordNamed("Printer C"), nullptr);
    EXPECT_TRUE(fs::exists(text(recordNamed("Printer C")->descriptionPath)));
}

// Two PPD files of one name and stamp in both folders each keep their own folder number on
// a refresh, whichever record comes first in the table.
TEST_F(DescriptionFolderTest, SameNameAndStampInBothFoldersKeepTheirFolders) {
    writePpd(programPpd, "same.ppd", minimalPpd("Beta"));
    writePpd(second.path(), "same.ppd", minimalPpd("Alpha"));
    const auto stamp = fs::last_write_time(programPpd + "/same.ppd");
    fs::last_write_time(second.path() + "/same.ppd", stamp);
    startUp();
    ASSERT_NE(recordNamed("Alpha"), nullptr);
    ASSERT_NE(recordNamed("Beta"), nullptr);
    ASSERT_EQ(recordNamed("Alpha")->stamp, recordNamed("Beta")->stamp);
    for (int refresh = 0; refresh < 2; ++refresh) {
        EXPECT_EQ(refreshPrinterDescriptions(true), 0);
        ASSERT_NE(recordNamed("Alpha"), nullptr);
        ASSERT_NE(recordNamed("Beta"), nullptr);
        EXPECT_EQ(recordNamed("Alpha")->folderNumber, 2);
        EXPECT_EQ(recordNamed("Beta")->folderNumber, 1);
    }
}

TEST_F(DescriptionFolderTest, DescriptionFileNames) {
    // The same PPD name in both folders: two records, two description files.
    writePpd(programPpd, "same.ppd", minimalPpd("Same Printer"));
    writePpd(second.path(), "same.ppd", minimalPpd("Same Printer"));
    const std::string longName = std::string(36, 'L') + ".ppd";
    writePpd(programPpd, longName, minimalPpd("Long Name"));
    // A PPD without any name gives no record, and nor does one of a version before 4.
    writePpd(programPpd, "nameless.ppd", "*PPD-Adobe: \"4.3\"\n");
    writePpd(programPpd, "old.ppd", "*ModelName: \"Old\"\n*FormatVersion: \"3.0\"\n");
    startUp();
    std::vector<std::string> paths;
    for (const auto& r : table().records) paths.push_back(text(r->descriptionPath));
    EXPECT_NE(std::find(paths.begin(), paths.end(), descriptionFilePath("same.ppd.001")), paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), descriptionFilePath("same.ppd.002")), paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), descriptionFilePath(std::string(27, 'L') + ".001")), paths.end());
    EXPECT_EQ(table().count(), 5);
    // Of the two same names, the one in the earlier folder is preferred.
    int preferred = 0;
    for (const auto& r : table().records) {
        if (text(r->displayName) == "Same Printer") {
            EXPECT_EQ(r->preferred, r->folderNumber == 1 ? 1u : 0u);
            preferred += int(r->preferred);
        }
    }
    EXPECT_EQ(preferred, 1);
}

// Hostile PPD files (a huge line, a quote never closed, huge numbers, many options, a long
// non-ASCII name, a long file name) compile or are refused without harm: every
// description file lies directly in the description folder and no name passes 79 characters.
TEST_F(DescriptionFolderTest, HostilePpdFilesStayInsideTheDescriptionFolder) {
    std::string many = "*PPD-Adobe: \"4.3\"\n*ModelName: \"Many\"\n*OpenUI *InputSlot: PickOne\n";
    for (int i = 0; i < 70000; ++i) many += "*InputSlot S" + std::to_string(i) + ": \"x\"\n";
    many += "*CloseUI: *InputSlot\n";
    const std::pair<std::string, std::string> files[] = {
        {"huge.ppd", "*PPD-Adobe: \"4.3\"\n*ModelName: \"Huge\"\n*Product: \"" + std::string(200000, 'p') + "\"\n"},
        {"open.ppd", "*PPD-Adobe: \"4.3\"\n*ModelName: \"Open\n*PageSize A4: \"a4\"\n"},
        {"numbers.ppd", "*PPD-Adobe: \"4.3\"\n*ModelName: \"Numbers\"\n*DefaultResolution: 99999999999999dpi\n"
                        "*PaperDimension A4: \"1e308 -99999999999999999999\"\n*ImageableArea A4: \"0.123456789012 1 2 3\"\n"},
        {"many.ppd", many},
        {"..ppd", minimalPpd("\xc3\xa9" + std::string(300, 'n'))},
        {std::string(200, 'f') + ".ppd", minimalPpd("Long File")},
    };
    for (const auto& [name, body] : files) writePpd(programPpd, name, body);
    startUp();
    const fs::path folder = fs::path(descriptionFolderPath());
    for (const auto& r : table().records) {
        const fs::path path(text(r->descriptionPath));
        EXPECT_EQ(path.parent_path(), folder) << path;
        EXPECT_LE(std::strlen(r->displayName), 79u);
    }
    EXPECT_NE(recordNamed("\xc3\xa9" + std::string(77, 'n')), nullptr);
    // A list past its 16-bit count ends the compilation; what was read is kept.
    EXPECT_NE(recordNamed("Many"), nullptr);
    const PrinterDescriptionRecord* longFile = recordNamed("Long File");
    ASSERT_NE(longFile, nullptr);
    EXPECT_EQ(text(longFile->descriptionPath), descriptionFilePath(std::string(27, 'f') + ".001"));
    // Only the PPD files written are in the PPD folder; nothing was added beside them.
    size_t inPpd = 0;
    for (const auto& e : fs::directory_iterator(programPpd)) inPpd += e.is_regular_file();
    EXPECT_EQ(inPpd, std::size(files));
}

// A folder of the search that is not absolute lies in the program's own folder, and a folder
// number out of range names the program's folder itself, as the printer list reads them.
TEST_F(DescriptionFolderTest, RelativeAndOutOfRangeFoldersAreTheProgramsOwn) {
    writePpd(programPpd, "a.ppd", minimalPpd("Relative"));
    writePpd(ProgramFolderPath(), "b.ppd", minimalPpd("Out Of Range"));
    FileSearchResult result;
    result.folders = {"PPD"};
    result.entries = {{7, 1, "a.ppd"}, {8, 9, "b.ppd"}, {9, 1, "missing.ppd"}};
    bool changed = false;
    compileNewPpdFiles(table(), result, &changed);
    EXPECT_TRUE(changed);
    EXPECT_NE(recordNamed("Relative"), nullptr);
    EXPECT_NE(recordNamed("Out Of Range"), nullptr);
    EXPECT_EQ(table().count(), 2);
}

// When every numbered name of a PPD file is taken, its description is not written over the
// last one (another description's file); without a description folder no file is made
// anywhere, the table file included.
TEST_F(DescriptionFolderTest, NoFreeDescriptionFileNameWritesOverNoOtherFile) {
    char number[16];
    for (int n = 1; n <= 999; ++n) {
        std::snprintf(number, sizeof number, ".%03d", n);
        std::ofstream(descriptionFilePath(std::string("full.ppd") + number)) << "taken";
    }
    EXPECT_EQ(makeDescriptionFileName("full.ppd"), "");
    writePpd(programPpd, "full.ppd", minimalPpd("Full Printer"));
    startUp();
    EXPECT_EQ(recordNamed("Full Printer"), nullptr);
    std::ifstream last(descriptionFilePath("full.ppd.999"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(last), {}), "taken");

    const std::string folder = descriptionFolderPath();
    setDescriptionFolderPath({});
    EXPECT_EQ(descriptionFilePath("x.001"), "");
    EXPECT_EQ(descriptionTablePath(), "");
    EXPECT_EQ(makeDescriptionFileName("x"), "");
    table().dirty = 1;
    EXPECT_NE(saveDescriptionTable(table()), 0);
    EXPECT_NE(loadDescriptionTable(table()), 0);
    setDescriptionFolderPath(folder);
}

TEST_F(DescriptionFolderTest, APlantedTableNamingAnOutsideFileDeletesNothing) {
    TempFolder outside;
    const std::string victim = outside.pathOf("victim.desc");
    std::ofstream(victim) << "keep me";
    PrinterDescriptionTable planted;
    planted.secondPpdFolder = second.path();
    PrinterDescriptionRecord r;
    setDisplayName(&r, "Victim");
    ASSERT_TRUE(setRecordText(r.ppdFileName, "victim.ppd"));
    ASSERT_TRUE(setRecordText(r.descriptionPath, victim));
    r.preferred = r.included = r.listed = 1;
    insertDescriptionRecord(r, planted);
    PrinterDescriptionRecord dots = r;
    ASSERT_TRUE(setRecordText(dots.descriptionPath, descriptionFolderPath() + "/../../" + "victim.desc"));
    insertDescriptionRecord(dots, planted);
    ASSERT_EQ(saveDescriptionTable(planted), 0);

    startUp();
    EXPECT_EQ(recordNamed("Victim"), nullptr);
    ASSERT_EQ(editDescriptionTable(kEditBegin, false), 0);
    ASSERT_EQ(editDescriptionTable(kEditEnd, true), 0);
    deleteOrphanDescriptionFiles(planted, table());
    EXPECT_TRUE(fs::exists(victim));
}

TEST_F(DescriptionFolderTest, EditAndRevert) {
    startUp();
    EXPECT_EQ(editDescriptionTable(kEditEnd, false), kPpdEditOutOfOrder);
    EXPECT_EQ(editDescriptionTable(kEditRevert, false), kPpdEditOutOfOrder);
    ASSERT_EQ(editDescriptionTable(kEditBegin, false), 0);
    EXPECT_EQ(editDescriptionTable(kEditBegin, false), kPpdEditOutOfOrder);
    writePpd(programPpd, "new.ppd", minimalPpd("New Printer"));
    ASSERT_EQ(refreshPrinterDescriptions(false), 0);
    ASSERT_NE(recordNamed("New Printer"), nullptr);
    const std::string added = text(recordNamed("New Printer")->descriptionPath);
    ASSERT_TRUE(fs::exists(added));
    // Revert deletes the description file made since the edit began and restores the table.
    ASSERT_EQ(editDescriptionTable(kEditRevert, false), 0);
    EXPECT_FALSE(fs::exists(added));
    EXPECT_EQ(recordNamed("New Printer"), nullptr);
    EXPECT_EQ(table().count(), 2);
    PrinterDescriptionTable saved;
    ASSERT_EQ(loadDescriptionTable(saved), 0);
    EXPECT_EQ(saved.count(), 2);
    ASSERT_EQ(editDescriptionTable(kEditEnd, true), 0);
    EXPECT_EQ(descriptionEditState(), kEditEnd);
    // The built-in files are still there after all of it.
    EXPECT_TRUE(fs::exists(descriptionFilePath("Generic PostScript.gppd")));
}

// A name longer than a name buffer is never cut to one that names a record.
TEST_F(DescriptionFolderTest, ANameTooLongForItsBufferSelectsNothing) {
    writePpd(programPpd, "long.ppd", minimalPpd("Long File Printer"));
    startUp();
    PrinterDescriptionRecord* r = table().records[2].get();
    ASSERT_STREQ(r->displayName, "Long File Printer");
    const std::string ppdName(255, 'x');  // the longest PPD file name a record holds
    ASSERT_TRUE(setRecordText(r->ppdFileName, ppdName));
    ASSERT_TRUE(selectPrinterDescription(ppdName.c_str()));
    EXPECT_FALSE(selectPrinterDescription((ppdName + "zzzz").c_str()));
    EXPECT_EQ(currentDescriptionIndex(), -1);
}

// The loaded description keeps its record when a refresh moves the records: one that sorts
// in before it neither takes its place nor is taken for it.
TEST_F(DescriptionFolderTest, TheLoadedRecordIsFoundAgainAfterTheTableChanged) {
    writePpd(programPpd, "m.ppd", minimalPpd("Middle Printer"));
    startUp();
    char name[256] = "Middle Printer";
    int16_t number = 0;
    ASSERT_TRUE(loadPrinterDescription(name, &number));
    const int16_t before = currentDescriptionIndex();
    writePpd(programPpd, "a.ppd", minimalPpd("Aardvark Printer"));
    ASSERT_EQ(refreshPrinterDescriptions(false), 0);
    ASSERT_NE(currentDescriptionRecord(), nullptr);
    EXPECT_EQ(text(currentDescriptionRecord()->displayName), "Middle Printer");
    EXPECT_EQ(currentDescriptionIndex(), before + 1);
    char out[80];
    ASSERT_TRUE(copyCurrentDescriptionName(out));
    EXPECT_STREQ(out, "Middle Printer");
    // Asking for the record now at the old place loads it instead of answering at once.
    const char* atOldPlace = table().records[size_t(before)]->displayName;
    ASSERT_STREQ(atOldPlace, "Aardvark Printer");
    std::strcpy(name, atOldPlace);
    ASSERT_TRUE(loadPrinterDescription(name, &number));
    EXPECT_EQ(currentPrinterDescription()->header->modelName, "Aardvark Printer");
    // A record that went leaves the description without a record.
    fs::remove(programPpd + "/a.ppd");
    ASSERT_EQ(refreshPrinterDescriptions(false), 0);
    EXPECT_EQ(currentDescriptionRecord(), nullptr);
    EXPECT_EQ(currentDescriptionIndex(), -1);
}

TEST_F(DescriptionFolderTest, LoadingByNameAndTheMissingDescriptionAlert) {
    writePpd(programPpd, "sample.ppd", kSamplePpd);
    startUp();
    char name[256] = "Galley Test 600";
    int16_t number = 0;
    ASSERT_TRUE(loadPrinterDescription(name, &number));
    const PrinterDescription* first = currentPrinterDescription();
    const DescriptionHeaderBlock* header = first->header.get();
    // Asked again: not read again.
    ASSERT_TRUE(loadPrinterDescription(name, &number));
    EXPECT_EQ(currentPrinterDescription()->header.get(), header);
    char out[80];
    ASSERT_TRUE(copyCurrentDescriptionName(out));
    EXPECT_STREQ(out, "Galley Test 600");
    // Found by its PPD file name too.
    uint16_t position = 0;
    EXPECT_TRUE(findDescriptionByName("sample.ppd", &position));
    EXPECT_EQ(position, 2);

    // A missing name: one alert, then the first built-in description.
    for (int i = 0; i < 2; ++i) {
        char missing[256] = "No Such Printer";
        number = 0;
        ASSERT_TRUE(loadPrinterDescription(missing, &number));
        EXPECT_EQ(currentDescriptionIndex(), 0);
        EXPECT_TRUE(isMissingDescriptionWarned("No Such Printer"));
    }
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].alertId, kMissingDescriptionAlert);
    EXPECT_NE(AlertLog()[0].text.find("No Such Printer"), std::string::npos);
    EXPECT_FALSE(isMissingDescriptionWarned("Other"));

    // A built-in by number names itself.
    char builtin[256] = "";
    number = 2;
    ASSERT_TRUE(loadPrinterDescription(builtin, &number));
    EXPECT_STREQ(builtin, "Generic PostScript Level 2");
    EXPECT_EQ(currentDescriptionIndex(), 1);
    EXPECT_EQ(currentDescriptionRecord()->builtIn, 1u);
    // A number beyond the built-ins is no position: the name decides.
    char nameAgain[256] = "Galley Test 600";
    number = 3;
    ASSERT_TRUE(loadPrinterDescription(nameAgain, &number));
    EXPECT_EQ(number, 0);
    EXPECT_EQ(currentDescriptionIndex(), 2);
    // Not included: not found by name.
    table().records[2]->included = 0;
    EXPECT_FALSE(findDescriptionByName("Galley Test 600", &position));
    EXPECT_EQ(position, 0xFFFF);
    EXPECT_FALSE(selectPrinterDescription(nullptr));
    EXPECT_EQ(currentDescriptionIndex(), -1);
    // Printer data by name (any case) is the caller's and loads nothing.
    Handle byName = printerDataForName("galley test 600");
    ASSERT_NE(byName, nullptr);
    EXPECT_NE(byName, currentPrinterData());
    EXPECT_EQ(currentDescriptionIndex(), -1);
    PrinterRecordA a;
    ASSERT_TRUE(readPrinterRecordAt(byName, printerSelector(kPrinterRecordA), &a));
    EXPECT_EQ(a.defaultResolution, 600);
    BlockStoreDispose(byName);
    EXPECT_EQ(printerDataForName("No Such Printer"), nullptr);
    EXPECT_EQ(printerDataForName(nullptr), nullptr);
}

TEST_F(DescriptionFolderTest, InitialisesAtStartUp) {
    writePpd(programPpd, "sample.ppd", kSamplePpd);
    writePpd(second.path(), "other.ppd", minimalPpd("Another Printer"));
    // A saved table without records keeps the test's second folder, so that start-up
    // searches no folder of the system.
    PrinterDescriptionTable saved;
    saved.secondPpdFolder = second.path();
    ASSERT_EQ(saveDescriptionTable(saved), 0);
    const int32_t answer = initPrinterDescriptions();
    EXPECT_EQ(answer, ppdErrorCode());
    EXPECT_NE(recordNamed("Galley Test 600"), nullptr);
    EXPECT_NE(recordNamed("Another Printer"), nullptr);
    EXPECT_NE(recordNamed("Generic PostScript"), nullptr);
    EXPECT_TRUE(fs::exists(descriptionTablePath()));
    EXPECT_EQ(table().secondPpdFolder, second.path());
    const int32_t released = releasePrinterDescriptions();
    EXPECT_EQ(released, ppdErrorCode());
    EXPECT_EQ(table().count(), 0);
}

// Start-up with no keyword list to read (a program file without it) answers the list's
// error and compiles no PPD file: a description compiled without keywords would be empty
// and, recorded with the file's stamp, never compiled again. The next start with the list
// compiles the file.
TEST_F(DescriptionFolderTest, StartUpWithoutTheKeywordListAnswersItsErrorAndCompilesNothing) {
    writePpd(programPpd, "sample.ppd", kSamplePpd);
    PrinterDescriptionTable saved;
    saved.secondPpdFolder = second.path();
    ASSERT_EQ(saveDescriptionTable(saved), 0);
    {
        TempFolder folder;
        ResourceCreateFile(0, folder.folder(), "program.rsrc");
        const int16_t programFile = appResourceFile;
        const int16_t scratch = ResourceOpenFile(0, folder.folder(), "program.rsrc", kFilePermissionReadWrite);
        ASSERT_GT(scratch, 0);
        appResourceFile = scratch;
        forgetPpdKeywords();
        const int32_t answer = initPrinterDescriptions();
        const bool loaded = ppdKeywordsLoaded();
        appResourceFile = programFile;
        ResourceCloseFile(scratch);
        ResourceUseFile(programFile);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(answer, resNotFound);
        EXPECT_EQ(ppdErrorCode(), resNotFound);
        EXPECT_EQ(recordNamed("Galley Test 600"), nullptr);
        for (const std::string& name : folderFiles()) EXPECT_NE(name.rfind("sample", 0), 0u) << name;
    }
    const int32_t answer = initPrinterDescriptions();
    EXPECT_TRUE(ppdKeywordsLoaded());
    EXPECT_NE(answer, resNotFound);
    EXPECT_NE(recordNamed("Galley Test 600"), nullptr);
    EXPECT_NE(recordNamed("Generic PostScript"), nullptr);
}

// Without a saved one, the second folder is the first of the system's PPD folders that
// exists; with none there is no second folder, and the system folder itself is never
// searched.
TEST_F(DescriptionFolderTest, TheSecondFolderIsTheFirstSystemPpdFolderThatExists) {
    TempFolder system;
    const char* old = getenv("GALLEY_SYSTEM_FOLDER");
    const std::string savedSystem = old ? old : "";
    setenv("GALLEY_SYSTEM_FOLDER", system.path().c_str(), 1);
    writePpd(system.path(), "stray.ppd", minimalPpd("Stray Printer"));
    struct Case {
        const char* made;  // a folder made under the system folder, or null
        const char* want;  // the second folder under it, or null for none
    };
    const Case cases[] = {
        {nullptr, nullptr},
        {"ppd", "ppd"},
        {"ppd/galley", "ppd/galley"},
        {"ppd/custom", "ppd/custom"},  // custom comes before galley
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made ? c.made : "none");
        if (c.made) fs::create_directories(system.path() + "/" + c.made);
        table().secondPpdFolder.clear();
        table().dirty = 0;
        const std::string want = c.want ? system.path() + "/" + c.want : std::string();
        EXPECT_EQ(tableSecondPpdFolder(), want);
        EXPECT_EQ(table().secondPpdFolder, want);
        EXPECT_EQ(table().dirty, c.want ? 1 : 0);
        const std::vector<std::string> folders = ppdSearchFolders();
        ASSERT_EQ(folders.size(), c.want ? 2u : 1u);
        EXPECT_EQ(folders[0], programPpd);
        if (!c.want) {
            refreshPrinterDescriptions(true);
            EXPECT_EQ(recordNamed("Stray Printer"), nullptr) << "the system folder was searched";
            EXPECT_EQ(ppdFolderList().entries(), std::vector<std::string>({programPpd, programPpd}));
        }
    }
    setenv("GALLEY_SYSTEM_FOLDER", savedSystem.c_str(), 1);
}

// A module's answer to hook 605: a description of its own, named by a plain file name, or
// (with outsideName) by a path that leads out of the description folder.
bool outsideName = false;
const char* suppliedName = "module.desc";  // the plain name a module gives
int32_t supplyDescription(void* block) {
    auto* b = static_cast<DescriptionSupplyBlock*>(block);
    auto* d = static_cast<PrinterDescription*>(ObjectFromRef(b->description));
    if (!d || !d->header) return 1;
    d->header->modelName = "Module Printer";
    b->supplied = 1;
    setDisplayName(&b->record, "Module Printer");
    setRecordText(b->record.descriptionPath, outsideName ? "../escaped.desc" : suppliedName);
    b->record.preferred = b->record.included = b->record.listed = 1;
    return 0;
}

TEST_F(DescriptionFolderTest, AModuleSuppliesADescriptionOnHook605) {
    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kDescriptionSupplyHook, supplyDescription, 1, 100, &handle), 0);
    for (bool outside : {true, false}) {
        SCOPED_TRACE(outside);
        outsideName = outside;
        clearDescriptionTable(table());
        writeBuiltinPpdFiles(&table(), false);
        if (outside) {
            EXPECT_EQ(recordNamed("Module Printer"), nullptr);
            EXPECT_FALSE(fs::exists(home.path() + "/galley/escaped.desc"));
            continue;
        }
        ASSERT_EQ(table().count(), 3);
        EXPECT_EQ(text(table().records[2]->descriptionPath), descriptionFilePath("module.desc"));
        char name[256] = "Module Printer";
        int16_t number = 0;
        ASSERT_TRUE(loadPrinterDescription(name, &number));
        EXPECT_EQ(currentPrinterDescription()->header->modelName, "Module Printer");
    }
    // Nor may it name a built-in description's file or the table file.
    const std::string builtinFile = text(table().records[0]->descriptionPath);
    const std::string builtinName = text(table().records[0]->displayName);
    std::ifstream original(builtinFile, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(original), {});
    for (const char* name : {"Generic PostScript.gppd", "descriptions.table"}) {
        SCOPED_TRACE(name);
        suppliedName = name;
        clearDescriptionTable(table());
        writeBuiltinPpdFiles(&table(), false);
        EXPECT_EQ(recordNamed("Module Printer"), nullptr);
        writeBuiltinPpdFiles(&table(), true);
        EXPECT_EQ(recordNamed("Module Printer"), nullptr);
        EXPECT_EQ(text(table().records[0]->displayName), builtinName);
    }
    ASSERT_EQ(builtinFile, descriptionFilePath("Generic PostScript.gppd"));
    std::ifstream after(builtinFile, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), bytes);
    suppliedName = "module.desc";
    unregisterHookHandler(kDescriptionSupplyHook, handle);
    stopHookBus();
}

// Refreshing the names at start-up renames the built-in records and the module's own record,
// never a record of a PPD file that sorts in just after the built-ins.
TEST_F(DescriptionFolderTest, RefreshingNamesRenamesOnlyTheirOwnRecords) {
    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kDescriptionSupplyHook, supplyDescription, 1, 100, &handle), 0);
    outsideName = false;
    writePpd(programPpd, "another.ppd", minimalPpd("Another Printer"));
    clearDescriptionTable(table());
    writeBuiltinPpdFiles(&table(), false);
    refreshPrinterDescriptions(true);
    ASSERT_NE(recordNamed("Another Printer"), nullptr);
    ASSERT_NE(recordNamed("Module Printer"), nullptr);
    const size_t count = table().records.size();
    writeBuiltinPpdFiles(&table(), true);
    EXPECT_EQ(table().records.size(), count);
    EXPECT_NE(recordNamed("Another Printer"), nullptr) << "a PPD file's record was renamed";
    EXPECT_NE(recordNamed("Module Printer"), nullptr);
    EXPECT_NE(recordNamed("Generic PostScript"), nullptr);
    // A table that lacks a built-in record (saved before it came) renames no other record
    // and gets the missing one back among the built-ins.
    table().records.erase(table().records.begin() + 1);
    writeBuiltinPpdFiles(&table(), true);
    EXPECT_NE(recordNamed("Another Printer"), nullptr);
    EXPECT_NE(recordNamed("Module Printer"), nullptr);
    ASSERT_EQ(table().records.size(), count);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(table().records[i]->builtIn, 1u) << i;
    EXPECT_EQ(text(table().records[3]->displayName), "Another Printer");
    // Another start-up keeps the module's record: no PPD file stands behind it to prune it.
    refreshPrinterDescriptions(true);
    EXPECT_NE(recordNamed("Module Printer"), nullptr);
    EXPECT_TRUE(fs::exists(descriptionFilePath("module.desc")));
    unregisterHookHandler(kDescriptionSupplyHook, handle);
    stopHookBus();
}

TEST(PrinterDescriptionOverride, KeepsAFlagAndACopiedText) {
    std::string override;
    setPrinterDescriptionOverride(1, nullptr);
    EXPECT_EQ(printerDescriptionOverride(&override), 1);
    EXPECT_EQ(override, "");
    setPrinterDescriptionOverride(0, "Named");
    EXPECT_EQ(printerDescriptionOverride(&override), 0);
    EXPECT_EQ(override, "Named");
    setPrinterDescriptionOverride(0, nullptr);
}

}  // namespace
