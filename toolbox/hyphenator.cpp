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

std::vector<int> Hyphenator::breaks(const std::string& word) const {
    std::vector<int> out;
    // Words of more than a hundred bytes are not hyphenated: libhyphen's own bound.
    if (word.empty() || word.size() > 100) return out;
    std::vector<char> hyphens(word.size() + 5, 0);
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    if (hnj_hyphen_hyphenate2(static_cast<HyphenDict*>(dictionary_), word.c_str(), int(word.size()), hyphens.data(),
                              nullptr, &rep, &pos, &cut) == 0) {
        for (size_t i = 0; i + 1 < word.size(); ++i)
            if (hyphens[i] & 1) out.push_back(int(i + 1));
    }
    if (rep) {
        for (size_t i = 0; i < word.size(); ++i) std::free(rep[i]);
        std::free(rep);
    }
    std::free(pos);
    std::free(cut);
    return out;
}

std::string Hyphenator::hyphenated(const std::string& word) const {
    std::string out;
    size_t from = 0;
    for (int b : breaks(word)) {
        out += word.substr(from, size_t(b) - from) + "-";
        from = size_t(b);
    }
    return out + word.substr(from);
}
