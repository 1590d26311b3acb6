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

    // A point after which the word may break: after byte `after` of the UTF-8 word. A
    // non-standard point carries its replacement ("ck" breaking as "k-k" is "k=k") with the
    // byte where it starts and the number of bytes it replaces.
    struct Point {
        int after = 0;
        std::string replacement;
        int start = 0;
        int cut = 0;
    };
    std::vector<Point> points(const std::string& word) const;
    // The positions (bytes from the start of the UTF-8 word) after which it may break.
    std::vector<int> breaks(const std::string& word) const;
    // The word with a hyphen at every break.
    std::string hyphenated(const std::string& word) const;

private:
    explicit Hyphenator(void* dictionary) : dictionary_(dictionary) {}
    void* dictionary_;
};
