// Writes the seed corpus of the document file fuzz target: files made by our own writer,
// each behind the mode byte the target reads first.
#include <cstdio>
#include <string>
#include <vector>

#include "fileformat/fuzz/document_file_images.h"

using namespace document_file_seeds;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const Recipe recipes[] = {
        {"new", 'D', false, 0, 0, 0, false},
        {"plain", 'C', false, 3, 2, 200, false},
        {"compressed", 'D', false, 4, 3, 3000, false},
        {"enciphered", 'D', true, 3, 1, 700, false},
        {"long_runs", 'C', false, 2, 0, 40000, false},
        {"compacted", 'D', false, 120, 5, 100, true},
    };
    for (const Recipe& r : recipes) {
        std::vector<uint8_t> bytes = seedOf(r);
        std::string path = std::string(argv[1]) + "/" + r.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}
