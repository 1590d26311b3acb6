// The document chooser: the rows a folder shows (its parent, its subfolders, the files of
// the kinds offered that pass the setup's test) and the answers it takes (only a plain file
// of an offered kind, by its absolute path).
#include "toolbox/ui/document_chooser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "toolbox/script_exhausted.h"
#include "toolbox/tests/temp_file.h"

namespace {
namespace fs = std::filesystem;

// Builds a small folder tree on disk for each test and checks listing and choosing against it.
// Listing is called directly, while choosing gets its answer from a responder that plays the user.
// Both share one setup, which offers non-empty files ending in .gly.
class DocumentChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = tempPath("chooser");
        // Files left by an interrupted run would add rows and break the exact comparisons.
        fs::remove_all(folder);
        fs::create_directories(folder + "/Projects");
        fs::create_directories(folder + "/archive.gly");  // a folder, whatever its name
        fs::create_directories(folder + "/.hidden");
        // Several names probe one rule each: .draft.gly is hidden, gly lacks the dot of the
        // suffix, and empty.gly has the right suffix but no content.
        for (const char* name : {"Brochure.gly", "Annual.gly", "notes.txt", ".draft.gly", "gly", "empty.gly"})
            std::ofstream(folder + "/" + name) << (std::string(name) == "empty.gly" ? "" : "header");
        setup.suffixes = {".gly"};
        // This file_size overload throws for a missing path, so the chooser has to rule out absent
        // files before calling the test.
        setup.accepts = [](const std::string& path) { return fs::file_size(path) > 0; };
    }
    void TearDown() override {
        // The responders capture test locals by reference, so none may stay installed once the
        // test has ended.
        DocumentChooserSetResponder(nullptr);
        fs::remove_all(folder);
    }
    std::string folder;
    DocumentChooserSetup setup;
};

TEST_F(DocumentChooserTest, AFolderShowsItsParentItsFoldersAndTheDocumentsOffered) {
    // Folders come before files, each group in name order; archive.gly is listed as a folder
    // despite its suffix.
    EXPECT_EQ(DocumentChooserRows(setup, folder),
              (std::vector<std::string>{"../", "Projects/", "archive.gly/", "Annual.gly", "Brochure.gly"}));
    EXPECT_EQ(DocumentChooserRows(setup, folder + "/Projects"), (std::vector<std::string>{"../"}));
    EXPECT_EQ(DocumentChooserRows(setup, folder + "/gone"), (std::vector<std::string>{"../"}));
    // The root's contents differ between machines, so only its first row is checked, after making
    // sure there is one.
    const std::vector<std::string> root = DocumentChooserRows(setup, "/");
    ASSERT_FALSE(root.empty());
    EXPECT_NE(root.front(), "../") << "the root has no parent";
    // Without suffixes every file that the test takes is offered.
    DocumentChooserSetup any;
    // With no test set either, the empty file appears too, but dot names stay out.
    EXPECT_EQ(DocumentChooserRows(any, folder),
              (std::vector<std::string>{"../", "Projects/", "archive.gly/", "Annual.gly", "Brochure.gly", "empty.gly",
                                        "gly", "notes.txt"}));
}

TEST_F(DocumentChooserTest, OnlyAPlainFileOfAnOfferedKindIsChosen) {
    // Must come before any responder is installed: with nobody to answer, choosing throws instead
    // of returning false.
    EXPECT_THROW(ChooseDocument(setup, nullptr), ScriptExhausted);
    struct Case {
        std::string answer;
        bool chosen;
        const char* why;
    };
    const Case cases[] = {
        {folder + "/Brochure.gly", true, "a document"},
        {folder + "/Projects/../Annual.gly", true, "a path through a folder and back"},
        {"Brochure.gly", false, "a relative path"},
        {folder + "/notes.txt", false, "another kind"},
        {folder + "/empty.gly", false, "refused by the setup's test"},
        {folder + "/archive.gly", false, "a folder"},
        {folder + "/gone.gly", false, "a file that is not there"},
        {"", false, "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DocumentChooserSetResponder([&](const DocumentChooserSetup& asked, std::string* out) {
            EXPECT_EQ(asked.suffixes, setup.suffixes);
            *out = c.answer;
            // The responder always confirms, so a false result can only come from the chooser's
            // own check of the answer.
            return true;
        });
        std::string chosen = "kept";
        EXPECT_EQ(ChooseDocument(setup, &chosen), c.chosen);
        // An accepted path comes back as given, with Projects/../ still in it; a refused one
        // leaves the output untouched.
        EXPECT_EQ(chosen, c.chosen ? c.answer : "kept");
    }
    DocumentChooserSetResponder([&](const DocumentChooserSetup&, std::string* out) {
        *out = folder + "/Brochure.gly";
        // The path written is a valid document, so the false return alone makes this a cancel.
        return false;
    });
    std::string chosen = "kept";
    EXPECT_FALSE(ChooseDocument(setup, &chosen)) << "cancelled";
    EXPECT_EQ(chosen, "kept");
}
}  // namespace
