// Hyphenation by pattern dictionaries (libhyphen): a dictionary file opened once, asked
// where a word may break. Window thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

class Hyphenator {
public:
    // Null when the dictionary cannot be read.
    static std::unique_ptr<Hyphenator> open(const std::string& dictionaryFile);
    ~Hyphenator();
    Hyphenator(const Hyphenator&) = delete;
    Hyphenator& operator=(const Hyphenator&) = delete;

    // The positions (bytes from the start of the UTF-8 word) after which it may break.
    std::vector<int> breaks(const std::string& word) const;
    // The word with a hyphen at every break.
    std::string hyphenated(const std::string& word) const;

private:
    explicit Hyphenator(void* dictionary) : dictionary_(dictionary) {}
    void* dictionary_;
};
