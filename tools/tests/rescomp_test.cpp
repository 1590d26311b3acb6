// The resource compiler as the build runs it: what it leaves at its output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// Runs the built compiler as a child process, so the checks below see its exit status and error
// output rather than a library result.
ProgramRun rescomp(const std::string& output, const std::string& input) {
    ProgramLaunch launch;
    launch.program = RESCOMP_PROGRAM;
    launch.args = {"-o", output, input};
    return runProgram(launch);
}

// The order of the runs matters: a failure with no output yet, then a success, then a failure over
// that success. Together they show that a failed run neither creates nor changes the output.
TEST(Rescomp, AFailureLeavesTheOutputAsItWas) {
    TempFolder dir;
    const std::string good = dir.pathOf("good.rsrc.txt"), bad = dir.pathOf("bad.rsrc.txt");
    // The two UTF-8 bytes C3 A9 are one character, stored as the single byte E9, which the search
    // in the compiled file looks for.
    std::ofstream(good) << "resource 'TEST' 1\n  cstring \"caf\xC3\xA9\"\nend\n";
    // The character without a code stands on the second line of the text, hence the ":2:" after
    // the path in the expected message.
    std::ofstream(bad) << "resource 'TEST' 1\n  cstring \"\xE2\x98\xBA\"\nend\n";
    const std::string output = dir.pathOf("out.rsrc");

    ProgramRun run = rescomp(output, bad);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, bad + ":2: error: character U+263A has no code in the program's code page (Windows-1252)\n");
    EXPECT_FALSE(std::filesystem::exists(output)) << "no empty output";

    run = rescomp(output, good);
    // Fatal on failure, because the bytes read next are the reference for the last comparison.
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string compiled = readWholeFile(output);
    EXPECT_NE(compiled.find("caf\xE9"), std::string::npos) << "stored in the code page";

    // The same failing text as in the first run, now with an older output in place that must
    // survive byte for byte.
    run = rescomp(output, bad);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readWholeFile(output), compiled);

    // A folder that cannot take the output: nothing is left there either.
    run = rescomp(dir.pathOf("missing/out.rsrc"), good);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot be written: file not found (-43)"), std::string::npos) << run.err;
    // Only regular files directly in the folder count: good.rsrc.txt, bad.rsrc.txt and out.rsrc. A
    // temporary file left by any of the four runs would make it four.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 3) << "the two texts and the output, no temporary file";
}

}  // namespace

namespace {

// An include takes only a plain file beside the text: a link there (to a file elsewhere)
// or a folder is refused, and the output is not written.
TEST(Rescomp, IncludeTakesOnlyAPlainFileBesideTheText) {
    TempFolder dir;
    TempFolder elsewhere;
    const std::string secret = elsewhere.pathOf("secret.ps");
    std::ofstream(secret) << "%secret\n";
    // The link's target exists and has content, so the refusal cannot be put down to a dangling
    // link.
    std::filesystem::create_symlink(secret, dir.pathOf("link.ps"));
    std::filesystem::create_directory(dir.pathOf("folder.ps"));
    std::ofstream(dir.pathOf("plain.ps")) << "%plain\n";
    const std::string output = dir.pathOf("out.rsrc");
    const struct {
        const char* name;
        int status;
    } cases[] = {{"link.ps", 1}, {"folder.ps", 1}, {"plain.ps", 0}};
    for (const auto& c : cases) {
        const std::string text = dir.pathOf("t.rsrc.txt");
        std::ofstream(text) << "resource 'PSHD' 5\n  include \"" << c.name << "\"\nend\n";
        // Clears what an earlier case may have written, so that the existence check speaks of this
        // run alone. Removing a file that is not there is no error.
        std::filesystem::remove(output);
        ProgramRun run = rescomp(output, text);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        if (c.status != 0) {
            // The link and the folder must fail at the include itself, not merely end with status
            // 1.
            EXPECT_NE(run.err.find("cannot read the included file"), std::string::npos) << run.err;
            EXPECT_FALSE(std::filesystem::exists(output)) << c.name;
        } else {
            EXPECT_NE(readWholeFile(output).find("%plain"), std::string::npos);
        }
    }
}

}  // namespace
