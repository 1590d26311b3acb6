// The pictures a collection copies: one entry per picture box the report meets, the one
// entry per file that is copied, and the name each copy gets in the folder (a clash of
// names from different folders is renamed, the same file met twice is copied once). Names
// come from documents, so a copy name is only ever a plain file name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ItemObject;

// Copy names clash up to 99 times in a list before no unique name can be made.
constexpr int32_t kMaxNumberedCopies = 99;
// The longest name that a number prefix ("NN_") is put before.
constexpr size_t kNumberedNameLength = 252;

struct CollectCopyEntry {
    ItemObject* item = nullptr;
    bool included = false;  // this entry's file is copied (once for its file)
    bool error = false;     // no unique name could be made
    std::string path;       // the picture file's path as the layout records it
    std::string prefix;     // put before the copy name (counter mode)
    std::string copyName;   // the name of the copy in the folder
    // The name in the folder: the prefix and the copy name.
    std::string folderName() const { return prefix + copyName; }
};

struct CollectCopyList {
    std::vector<CollectCopyEntry> entries;
    int32_t numberedNames = 0;  // clashes renamed "NN_" in this list
};

// Whether two copy names are the same name in a folder (ignoring case).
bool copyNamesEqual(const std::string& a, const std::string& b);
// The last component of a path of either separator, made a plain file name: never empty,
// "." or "..", no separators (a recorded path may come from another system).
std::string copyNameOfPath(const std::string& path);

// Appends the picture's entry. A file already in the list (the same file, or the same
// recorded path) is copied once: the entry takes over its name and is not included. A name
// that clashes (ignoring case) with another file's copy gets, with useCounter, the prefix
// text and the next value of *counter, else a number "01_" to "99_". 0, or -48 when no
// unique name can be made (the entry then has its error set). count counts included entries.
int16_t addPictureToCopyList(CollectCopyList& list, ItemObject* item, const std::string& path, bool useCounter,
                             int32_t* counter, int32_t* count);
