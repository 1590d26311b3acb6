/*
 * Drives locateMissingPicture with a scripted file dialog and checks both sides of the exchange:
 * the prompt and suffix taken from the missing path, and which answers count as a choice.
 */
#include <gtest/gtest.h>

#include <string>

#include "pictures/ui/picture_locate_dialog.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/ui/file_dialogs.h"

namespace {

TEST(PictureLocateDialogTest, TheDialogNamesTheMissingFileAndTakesOnlyAFileThatIsThere) {
    TempFolder folder;
    const std::string there = folder.pathOf("found.tif");
    FILE* f = std::fopen(there.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct Case {
        const char* answer;
        bool chosen;
    } cases[] = {{"found.tif", true}, {"absent.tif", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string prompt, suffix;
        // An empty answer plays the cancelled dialog: the responder returns false for it, while
        // "absent.tif" is accepted in the dialog and has to be turned down afterwards.
        const std::string answer = *c.answer ? folder.pathOf(c.answer) : std::string();
        FileDialogSetResponder([&](FileDialogKind kind, const std::string& p, const std::string& s, std::string* out) {
            EXPECT_EQ(kind, FileDialogKind::open);
            prompt = p, suffix = s;
            *out = answer;
            return !answer.empty();
        });
        std::string chosen;
        EXPECT_EQ(locateMissingPicture("/gone/away/photo.tif", &chosen), c.chosen);
        EXPECT_EQ(prompt, "Find \"photo.tif\"");
        EXPECT_EQ(suffix, ".tif");
        if (c.chosen) {
            EXPECT_EQ(chosen, there);
        }
    }
    // The responder refers to locals of the loop, so it must not outlive them.
    FileDialogSetResponder(nullptr);
}

}  // namespace
