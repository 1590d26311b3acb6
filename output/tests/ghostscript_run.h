// Runs PostScript through Ghostscript (the test set-up installs it) with -dSAFER on the
// null device, for the tests of what the writer and the jobs write.
#pragma once

#include <unistd.h>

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

// Ghostscript from the folders of PATH ("gs" when none holds it: the run then fails).
inline std::string ghostscriptProgram() {
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin";
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / "gs";
        if (!candidate.parent_path().empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return "gs";
}

inline GhostscriptRun runGhostscriptFile(const std::string& file) {
    ProgramLaunch launch;
    launch.program = ghostscriptProgram();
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
