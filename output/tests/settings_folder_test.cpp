/*
 * Checks that output settings sets survive the trip between the program-wide list and a folder of
 * XML files, and that links and failed writes do no damage on the way. The fixture points
 * XDG_CONFIG_HOME at a temporary folder, so a SettingsFolder made inside a test resolves below it.
 * A typical test fills the list with addSet, saves, empties the list and loads again, so that what
 * it then finds can only have come from the files. The list, the environment variable and the
 * armed write failure outlive a single test, which is why the fixture resets them.
 */
#include "output/settings_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "output/tests/xml_lint.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_tables.h"
#include "resources/tests/program_resources.h"
#include "toolbox/files.h"
#include "toolbox/object_refs.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// The program's own folder is a fresh one per test; the program-wide sets start empty.
class SettingsFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = getenv("XDG_CONFIG_HOME");
        // Copied before setenv, which may invalidate the pointer getenv returned.
        saved = old ? old : "";
        setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
        list().removeAll(1);
    }
    void TearDown() override {
        list().removeAll(1);
        // Zero disarms the failure, so a test that stops halfway cannot make a later test's save
        // fail.
        FileFailReplacingWrite(0);
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    }
    static OutputStyleList& list() { return defaultResourceTablesHolder()->tables()->outputStyles; }
    void addSet(const std::string& name, const std::string& resolution = "300") {
        OutputSettingsDocument set(name, fourCC("VKTR"));
        set.record.setAttribute("resolution", resolution);
        int32_t at = 0;
        ASSERT_EQ(list().addResource(set, -1, &at), 0) << name;
    }
    // Sorted, so that comparisons do not depend on the order in which files were loaded.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list().count(); ++i) out.push_back(list().resourceAtIndex(i)->name());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> files(const SettingsFolder& folder) const {
        std::vector<std::string> out;
        FolderFileNames(folder.path().c_str(), &out);
        return out;
    }
    ProgramResources resources;
    TempFolder home;
    std::string saved;
};

// Path parts, a leading dot, a percent sequence, control characters and multibyte text. The two
// runs of 64 sit at the longest length a name may have; 65 is refused on loading further down.
const std::vector<std::string> kHostileNames = {
    "../escape", "a/b", "..", ".", ".hidden", "%2F", "tab\there", "line\nfeed", "back\\slash", "Proof",
    std::string(64, '/'), std::string(64, '.'), "\xC3\xA9t\xC3\xA9", std::string(16, '\x7E') + "\xF0\x9F\x98\x80"};

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(SettingsFolderTest, HostileNamesStayInTheFolderAndComeBackUnchanged) {
    // Control characters are no part of a set's name: the entries refuse them.
    std::vector<std::string> kept;
    for (const std::string& n : kHostileNames)
        if (outputSettingsNameIsValid(n)) kept.push_back(n);
    // This name skips the validity filter, so it has to work. Its 256 bytes exceed the 255 that
    // common Linux file systems allow in a file name, so it cannot serve as one unchanged.
    std::string wide;
    for (int i = 0; i < 64; ++i) wide += "\xF0\x9F\x98\x80";  // 64 characters, 256 bytes
    kept.push_back(wide);
    for (const std::string& n : kept) addSet(n);
    SettingsFolder folder;
    ASSERT_FALSE(folder.path().empty());
    ASSERT_EQ(saveSettingsFolder(folder), 0);
    // Every file lies in the folder itself, one per set.
    EXPECT_EQ(files(folder).size(), kept.size());
    // The walk starts at the home folder, not the settings folder, so a file that "../escape" had
    // placed one level up would be found too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(entry.path().parent_path().string(), folder.path());
        EXPECT_EQ(xmlLintComplaints(entry.path().string()), "");
    }
    list().removeAll(1);
    loadSettingsFolder(folder);
    EXPECT_EQ(names(), sorted(kept));
}

TEST_F(SettingsFolderTest, AWriteFailingAtAnyPointLosesNoSetFile) {
    SettingsFolder folder;
    addSet("One", "1");
    addSet("Two", "2");
    addSet("Three", "3");
    ASSERT_EQ(saveSettingsFolder(folder), 0);
    const std::vector<std::string> before = files(folder);
    // The sets change, one goes and one comes; each write in turn fails.
    list().removeAll(1);
    addSet("One", "10");
    addSet("Two", "20");
    addSet("Four", "40");
    // Three sets mean three writes: with nth at 2, the first goes through and the second fails.
    for (int32_t nth = 1; nth <= 3; ++nth) {
        SCOPED_TRACE(nth);
        FileFailReplacingWrite(nth);
        EXPECT_NE(saveSettingsFolder(folder), 0);
        // Nothing is removed after a failure: the old files are all there, each whole.
        for (const std::string& f : before)
            EXPECT_TRUE(std::find(files(folder).begin(), files(folder).end(), f) != files(folder).end()) << f;
        for (const std::string& f : files(folder)) {
            // A file may hold its old or its new value at this point, 1 or 10 for One, so the
            // check is only that it still reads as a set.
            auto read = OutputSettingsDocument::readFile(folder.path() + "/" + f);
            EXPECT_TRUE(read) << f;
        }
    }
    FileFailReplacingWrite(0);
    ASSERT_EQ(saveSettingsFolder(folder), 0);
    EXPECT_EQ(files(folder), sorted({settingsFileNameOf("One"), settingsFileNameOf("Two"), settingsFileNameOf("Four")}))
        << "the stale file goes once every write succeeded";
    list().removeAll(1);
    loadSettingsFolder(folder);
    ASSERT_EQ(list().count(), 3);
    const int32_t one = list().findResourceByName("One");
    // The index is good only below count(), so this must hold before it is used.
    ASSERT_LT(one, list().count());
    EXPECT_EQ(static_cast<OutputSettingsDocument*>(list().resourceAtIndex(one))->record.attribute("resolution"), "10");
}

TEST_F(SettingsFolderTest, LoadingTakesTheFirstOfANameAndSkipsWhatIsNoSet) {
    SettingsFolder folder;
    addSet("Same", "1");
    ASSERT_EQ(saveSettingsFolder(folder), 0);
    // A second file carrying the same set name inside under a different file name.
    std::filesystem::copy_file(folder.path() + "/" + settingsFileNameOf("Same"), folder.path() + "/zzz.xml");
    std::ofstream(folder.path() + "/bad.xml") << "not xml";
    std::ofstream(folder.path() + "/other.xml") << "<?xml version=\"1.0\"?><other name=\"x\"/>";
    // One character past the limit of 64, in otherwise well-formed XML.
    std::ofstream(folder.path() + "/long.xml") << "<outputSettings name=\"" << std::string(65, 'n') << "\"/>";
    std::filesystem::copy_file(folder.path() + "/" + settingsFileNameOf("Same"), folder.path() + "/twice.xml.xml");
    // A link to a set elsewhere is neither read nor followed.
    TempFolder elsewhere;
    std::ofstream(elsewhere.pathOf("linked.xml")) << "<outputSettings name=\"Linked\"/>";
    std::filesystem::create_symlink(elsewhere.pathOf("linked.xml"), folder.path() + "/linked.xml");
    list().removeAll(1);
    // The list already holds Same when loading starts, so the value 1 from the file must not
    // replace it.
    addSet("Same", "made first");
    loadSettingsFolder(folder);
    EXPECT_EQ(names(), std::vector<std::string>{"Same"});
    EXPECT_EQ(static_cast<OutputSettingsDocument*>(list().resourceAtIndex(0))->record.attribute("resolution"), "made first");

    // An empty list leaves the folder as it is.
    list().removeAll(1);
    const std::vector<std::string> before = files(folder);
    // Saving normally removes files that have no set in the list, as Three's was above; with no
    // sets at all it succeeds and removes nothing.
    EXPECT_EQ(saveSettingsFolder(folder), 0);
    EXPECT_EQ(files(folder), before);
}

TEST_F(SettingsFolderTest, ALinkInTheFoldersPlaceIsNotFollowed) {
    TempFolder elsewhere;
    std::filesystem::create_directories(home.path() + "/galley");
    std::filesystem::create_directory_symlink(elsewhere.path(), home.path() + "/galley/Output Settings");
    // Made after the link is in place, so the link is what it meets; the path then stays empty.
    SettingsFolder folder;
    EXPECT_TRUE(folder.path().empty());
    addSet("Kept");
    // Having no folder to save to counts as success, not as an error.
    EXPECT_EQ(saveSettingsFolder(folder), 0);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

TEST_F(SettingsFolderTest, ALinkAtASetFilesPlaceIsReplacedNotWrittenThrough) {
    SettingsFolder folder;
    TempFolder elsewhere;
    std::ofstream(elsewhere.pathOf("target")) << "keep";
    // Nothing has been saved yet, so the folder must already exist for the link to be created in
    // it.
    const std::string at = folder.path() + "/" + settingsFileNameOf("Linked");
    std::filesystem::create_symlink(elsewhere.pathOf("target"), at);
    addSet("Linked");
    ASSERT_EQ(saveSettingsFolder(folder), 0);
    // is_symlink looks at the entry itself, so this shows a real file has taken the link's place.
    EXPECT_FALSE(std::filesystem::is_symlink(at));
    std::ifstream kept(elsewhere.pathOf("target"));
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");
}

TEST_F(SettingsFolderTest, Hook818AppendsTheProgramTablesAfterWhatIsThere) {
    // Four bytes hold one 32-bit reference; the hook grows this same handle to eight, adding its
    // own behind the first.
    Handle h = HandleNewClear(4);
    const uint32_t first = 0x1234;
    std::memcpy(*h, &first, 4);
    SettingsTablesHookBlock block;
    block.tables = h.ref();
    EXPECT_EQ(offerSettingsTables(&block), 0);
    ASSERT_EQ(HandleSize(h), 8);
    uint32_t refs[2];
    // The handle is dereferenced afresh, since growing it may have moved its data.
    std::memcpy(refs, *h, 8);
    EXPECT_EQ(refs[0], first);
    EXPECT_EQ(ObjectFromRef(refs[1]), defaultResourceTablesHolder()->tables());
    HandleDispose(h);
    // A block whose tables field was never set is accepted as well, with result 0.
    SettingsTablesHookBlock none;
    EXPECT_EQ(offerSettingsTables(&none), 0);
}

}  // namespace
