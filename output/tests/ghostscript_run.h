// Runs PostScript through Ghostscript (the test set-up installs it) with -dSAFER on the
// null device, for the tests of what the writer and the jobs write.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

struct GhostscriptRun {
    int status = -1;
    std::string out, err;
};

inline GhostscriptRun runGhostscriptFile(const std::string& file) {
    ProgramLaunch launch;
    launch.program = programOnPath("gs");
    launch.args = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage", file};
    const ProgramRun run = runProgram(launch);
    return {run.status, run.out, run.err};
}

inline GhostscriptRun runGhostscript(const std::string& postScript) {
    TempFolder dir;
    const std::string file = dir.pathOf("run.ps");
    std::ofstream(file, std::ios::binary) << postScript;
    return runGhostscriptFile(file);
}
