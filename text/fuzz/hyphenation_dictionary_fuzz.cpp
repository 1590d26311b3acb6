// Fuzz target of the hyphenation dictionaries: the input is the pattern dictionary of
// language 0, put where the hyphenation service looks for it. Hyphenating words of every
// kind answers points inside each word only, and special points only among them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "text/composition/line_hyphenation.h"

namespace {

const std::filesystem::path& dictionaryFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("galley_fuzz_hyphenation_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(p);
        // Removed at exit by a copy of its name that outlives the statics.
        static char name[4096];
        std::snprintf(name, sizeof name, "%s", p.c_str());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(name, ignored);
        });
        return p;
    }();
    return folder;
}

const std::u16string kWords[] = {
    u"hyphenation", u"ab", u"Schifffahrt", u"r\u00e9sum\u00e9", u"\u4e2d\u6587\u5b57",
    u"antidisestablishmentarianismwithmorethanthirtytwoletters", u"x-ray", u"\U0001F600emoji",
};

}  // namespace

// libhyphen's loader keeps a byte of some malformed header lines (a repeated character-set
// line) that its free does not give back; the leak is the library's, a byte a dictionary
// loaded once a run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libhyphen.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const std::filesystem::path file = dictionaryFolder() / kHyphenationLanguages[0].dictionary;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return 0;
    }
    // Each input is read afresh.
    setHyphenationFolder(dictionaryFolder().string());
    for (const std::u16string& word : kWords) {
        uint32_t points = 0, specials = 0;
        hyphenateText(word, &points, &specials, 0);
        const size_t n = word.size();
        if (n < 32 && (points >> n) != 0) abort();
        if (specials & ~points) abort();
        int16_t kind = 0;
        hyphenationPointInfo(specials << __builtin_clz(specials | 1), &kind);
    }
    resetHyphenationService();
    std::filesystem::remove(file);
    return 0;
}
