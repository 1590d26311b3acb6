// The start-up of benchmarks that set text: the font service over a fontconfig
// configuration of its own that holds DejaVu only (started once, let go at exit), and a
// story composed into its chain of text boxes through the composition job's states, as the
// program composes it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fonts/font_service.h"
#include "items/text_box_item.h"
#include "text/composition/composition_job.h"
#include "text/composition/composition_text_state.h"
#include "text/composition/line_hyphenation.h"
#include "text/composition/line_phases.h"
#include "text/stories/story.h"

struct BenchFonts {
    std::string folder;
    int16_t font = 0;  // DejaVu Sans
    BenchFonts() {
        std::string pattern = (std::filesystem::temp_directory_path() / "galley-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data()) ? pattern : "/tmp";
        std::ofstream conf(folder + "/fonts.conf");
        conf << "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>" << folder
             << "/cache</cachedir></fontconfig>\n";
        conf.close();
        setFontServiceConfiguration(folder + "/fonts.conf");
        initFontService();
        font = fontService().fontNumberOfName("DejaVu Sans");
    }
    ~BenchFonts() { release(); }
    // The font service and its configuration let go; a program whose screen drawing measured
    // text calls it before main returns, ahead of fontconfig's own end at exit.
    void release() {
        destroyFontService();
        if (!folder.empty() && folder != "/tmp") std::filesystem::remove_all(folder);
        folder.clear();
    }
    BenchFonts(const BenchFonts&) = delete;
    BenchFonts& operator=(const BenchFonts&) = delete;
};
inline BenchFonts& benchFonts() {
    static BenchFonts f;
    return f;
}

// Composes the story into the chain that starts at first (its boxes linked by their next
// and previous boxes); false when the job does not finish.
inline bool composeBenchChain(TextBoxItem* first, Story* story) {
    if (!first || !story) return false;
    resetTextStateGlobals();
    resetHyphenationService();
    registerLinePhases();
    ChainCompositionJob job(first, story);
    job.state = kJobStateNotStarted;
    job.runStates();
    return job.state == kJobStateDone;
}
