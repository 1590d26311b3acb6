// Runs PostScript through Ghostscript (the test set-up installs it) with -dSAFER on the
// null device, for the tests of what the writer and the jobs write.
#pragma once

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

// Ghostscript's ink coverage of each page of a file (inkcov: cyan, magenta, yellow, black
// as fractions of the page that carry the ink), or with amounts the inks' amounts (ink_cov:
// each ink's mean over the page, so that a tint counts by its value).
inline std::vector<std::array<double, 4>> inkCoverage(const std::string& file, bool amounts = false) {
    ProgramLaunch launch;
    launch.program = programOnPath("gs");
    launch.args = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-dEPSCrop", "-r36",
                   amounts ? "-sDEVICE=ink_cov" : "-sDEVICE=inkcov", "-sOutputFile=-", file};
    const ProgramRun run = runProgram(launch);
    std::vector<std::array<double, 4>> pages;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream values(line);
        std::array<double, 4> page{};
        if (values >> page[0] >> page[1] >> page[2] >> page[3]) pages.push_back(page);
    }
    return pages;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A binary PPM (what Ghostscript's 24-bit devices write): the pixels as 0x00RRGGBB.
struct Pixels {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;
};
inline Pixels readPpm(const std::string& bytes) {
    // "P6", then width, height and the largest value, with "#" comments between.
    size_t at = 2;
    auto number = [&]() -> int64_t {
        while (at < bytes.size() && (std::isspace(uint8_t(bytes[at])) || bytes[at] == '#')) {
            if (bytes[at] == '#') at = bytes.find('\n', at);
            if (at == std::string::npos) return -1;
            ++at;
        }
        int64_t v = 0;
        bool any = false;
        while (at < bytes.size() && std::isdigit(uint8_t(bytes[at]))) v = v * 10 + (bytes[at++] - '0'), any = true;
        return any && v < 100000 ? v : -1;
    };
    Pixels p;
    if (bytes.compare(0, 2, "P6") != 0) return {};
    const int64_t w = number(), h = number(), maxValue = number();
    if (w <= 0 || h <= 0 || maxValue != 255) return {};
    const size_t start = at + 1, count = size_t(w) * size_t(h);
    if (bytes.size() < start + count * 3) return {};
    p.width = int32_t(w), p.height = int32_t(h);
    for (size_t i = 0; i < count; ++i) {
        const auto* px = reinterpret_cast<const uint8_t*>(bytes.data() + start + i * 3);
        p.rgb.push_back(uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]);
    }
    return p;
}

// The page's raster from Ghostscript at the resolution, anti-aliased; empty when it fails.
// With fastColour, CMYK goes to RGB without the colour profiles (as the screen takes inks).
inline Pixels renderWithGhostscript(const std::string& file, int32_t dpi, std::string* errors = nullptr,
                                    bool fastColour = false) {
    TempFolder dir;
    const std::string raster = dir.pathOf("page.ppm");
    ProgramLaunch launch;
    launch.program = programOnPath("gs");
    launch.args = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw", "-r" + std::to_string(dpi),
                   "-dGraphicsAlphaBits=4", "-dTextAlphaBits=4", "-sOutputFile=" + raster, file};
    if (fastColour) launch.args.insert(launch.args.begin() + 4, "-dUseFastColor");
    const ProgramRun run = runProgram(launch);
    if (errors) *errors = run.out + run.err;
    return run.status == 0 ? readPpm(readFile(raster)) : Pixels{};
}
