// The PPD folder list: the folders that the last search for PPD files looked in, so that
// a description record's folder number can be turned back into a folder. Entry 0 is the
// folder the user works with (the last one searched); entries 1 to n are the searched
// folders in search order. One program-wide list, made on first use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FileSearchResult;
class String;
class StringBuffer;

class PpdFolderList {
public:
    // Fills the entries from a search's folder list; a second call without force keeps
    // them. Answers 0.
    int32_t load(const FileSearchResult& result, bool force);
    void setFirst(const std::string& text);
    // 0 and entry 0, or kPpdNoFolder before any entry 0 was put in front.
    int32_t first(std::string* out) const;
    // 0 and entry number (from 1), or kPpdNoFolder before a search or for a number out of
    // range.
    int32_t at(int16_t number, std::string* out) const;
    int32_t clear();
    bool loaded() const { return loaded_; }
    bool hasFirst() const { return hasFirst_; }
    const std::vector<std::string>& entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
    bool loaded_ = false;
    bool hasFirst_ = false;
};

PpdFolderList& ppdFolderList();
int32_t loadPpdFolders(const FileSearchResult& result, bool force);
void setFirstPpdFolder(const char* text);
void setFirstPpdFolderString(const String& text);
// Into a buffer of 256 bytes (longer texts are refused with kPpdNoFolder and an empty
// buffer, never cut).
int32_t firstPpdFolder(char* out256);
int32_t firstPpdFolderString(StringBuffer* out);
int32_t ppdFolderAt(int16_t number, char* out256);
int32_t ppdFolderStringAt(int16_t number, StringBuffer* out);
int32_t clearPpdFolderList();
bool ppdFolderListLoaded();
bool ppdFolderListHasFirst();
void destroyPpdFolderList();
