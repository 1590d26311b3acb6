/*
 * Finds the places where a word may be hyphenated, using a libhyphen dictionary that the object
 * holds from open until its destructor. The break offsets and the hyphenated text both derive from
 * points, so its length limit applies to them too.
 */
#include "toolbox/hyphenator.h"

#include <hyphen.h>

#include <cstdlib>
#include <vector>

std::unique_ptr<Hyphenator> Hyphenator::open(const std::string& dictionaryFile) {
    HyphenDict* dict = hnj_hyphen_load(dictionaryFile.c_str());
    if (!dict) return nullptr;
    return std::unique_ptr<Hyphenator>(new Hyphenator(dict));
}

Hyphenator::~Hyphenator() { hnj_hyphen_free(static_cast<HyphenDict*>(dictionary_)); }

std::vector<Hyphenator::Point> Hyphenator::points(const std::string& word) const {
    std::vector<Point> out;
    // Words of more than a hundred bytes are not hyphenated: libhyphen's own bound.
    if (word.empty() || word.size() > 100) return out;
    // The library asks for a buffer five bytes longer than the word.
    std::vector<char> hyphens(word.size() + 5, 0);
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    if (hnj_hyphen_hyphenate2(static_cast<HyphenDict*>(dictionary_), word.c_str(), int(word.size()), hyphens.data(),
                              nullptr, &rep, &pos, &cut) == 0) {
        for (size_t i = 0; i + 1 < word.size(); ++i) {
            // An odd value allows a break after byte i; an even one forbids it.
            if (!(hyphens[i] & 1)) continue;
            Point p;
            p.after = int(i + 1);
            if (rep && rep[i]) {
                p.replacement = rep[i];
                p.start = pos ? pos[i] : 0;
                p.cut = cut ? cut[i] : 0;
            }
            out.push_back(std::move(p));
        }
    }
    // The library allocates these arrays and each replacement string, and leaves the caller to
    // free them.
    if (rep) {
        for (size_t i = 0; i < word.size(); ++i) std::free(rep[i]);
        std::free(rep);
    }
    std::free(pos);
    std::free(cut);
    return out;
}

std::vector<int> Hyphenator::breaks(const std::string& word) const {
    std::vector<int> out;
    for (const Point& p : points(word)) out.push_back(p.after);
    return out;
}

// Relies on the breaks coming in ascending order: with breaks at 2 and 6, "hyphenation" becomes
// "hy-phen-ation". A word without breaks comes back unchanged.
std::string Hyphenator::hyphenated(const std::string& word) const {
    std::string out;
    size_t from = 0;
    for (int b : breaks(word)) {
        out += word.substr(from, size_t(b) - from) + "-";
        from = size_t(b);
    }
    return out + word.substr(from);
}
