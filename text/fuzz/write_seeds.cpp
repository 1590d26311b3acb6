// Writes the committed seeds of story_entries_fuzzer into
// <source>/text/fuzz/seeds/story_entries_fuzzer/: scripts of entry calls in the target's
// own encoding (an entry number, then its argument bytes), one for each entry over the
// fixture's markers, object and payload, and one that calls them all in turn. Run it after
// a change of the target's steps and commit what it writes:
//   ninja -C build text_fuzz_seeds && build/text/fuzz/text_fuzz_seeds .
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "toolbox/fuzz/seed_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kEntries = 24;

// A position byte of the target: text position p on its fixture story.
uint8_t at(int p) { return uint8_t(p + 2); }

// The arguments each entry reads, in its order: positions on the marker pair (3 to 7), the
// object (11 and 12) and the text's end (17), small counts, classes by their index, the
// payload's letters and the flags.
Bytes argumentsOf(int entry) {
    switch (entry) {
    case 0: return {at(3), 1, 5};
    case 1: return {at(2), 1, 2};
    case 2: return {at(4), at(12), 1};
    case 3: return {at(0), at(17), 0, 1, 1};
    case 4: return {at(2), at(9), 1, 4};
    case 5: return {at(0), at(17), 2};
    case 6: return {at(9), 4, 3, 'p', 'a', 'y', 0, 0, 0, 0, 0, 1};
    case 7: return {at(11)};
    case 8: return {at(11), 8};
    case 9: return {at(11), at(0), at(1), 3, 1};
    case 10: return {at(11), at(0), at(1), 3, 1};
    case 11: return {at(0), at(17), 0};
    case 12: return {at(2), at(8), 1};
    case 13: return {at(3), at(12), 2, 1};
    case 14: return {at(5), 'z', 4};
    case 15: return {at(5), 'w', 4};
    case 16: return {at(1), at(16)};
    case 17: return {at(4), 1};
    case 18: return {at(0), at(17), 4};
    case 19: return {at(2), at(6), 1};
    case 20: return {1, at(1), at(14), at(2)};
    case 21: return {at(0), at(17)};
    default: return {};
    }
}

Bytes script(int entry) {
    Bytes out{uint8_t(entry)};
    const Bytes args = argumentsOf(entry);
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path seeds = seedsFolderFromArguments(argc, argv, "text/fuzz/seeds");
    if (seeds.empty()) return 2;
    const std::filesystem::path folder = seeds / "story_entries_fuzzer";
    bool ok = true;
    Bytes all;
    for (int entry = 0; entry < kEntries; ++entry) {
        const Bytes one = script(entry);
        ok = writeSeedFile(folder, "entry-" + std::to_string(entry), one) && ok;
        all.insert(all.end(), one.begin(), one.end());
    }
    ok = writeSeedFile(folder, "every-entry", all) && ok;
    return ok ? 0 : 1;
}
