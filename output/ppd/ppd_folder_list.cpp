/*
 * Serves one program-wide folder list through free functions that forward to a single
 * PpdFolderList. The list is made by the first call that needs it, and made again, empty, by the
 * first such call after destroyPpdFolderList. Loading takes the search's folders in order and then
 * puts a copy of the last one in front. Queries fetch a code and a text, and copyOut turns the
 * pair into a filled caller's buffer or an emptied one.
 */
#include "output/ppd/ppd_folder_list.h"

#include <cstring>
#include <memory>

#include "output/ppd/ppd_tokenizer.h"
#include "toolbox/find_files.h"
#include "toolbox/text_string.h"

namespace {

// The static holds a pointer rather than the list itself so that it can be emptied again; a
// reference obtained from ppdFolderList() is dead once that happens.
std::unique_ptr<PpdFolderList>& listSlot() {
    static std::unique_ptr<PpdFolderList> list;
    return list;
}

int32_t copyOut(int32_t code, const std::string& text, char* out256) {
    if (!out256) return kPpdNoFolder;
    // 255 characters plus the terminating zero exactly fill the 256 bytes, so a text of 256
    // characters is already refused.
    if (code != 0 || text.size() > 255) {
        out256[0] = 0;
        return code != 0 ? code : kPpdNoFolder;
    }
    std::memcpy(out256, text.c_str(), text.size() + 1);
    return 0;
}

int32_t copyOut(int32_t code, const std::string& text, StringBuffer* out) {
    if (!out) return kPpdNoFolder;
    if (code != 0) {
        out->clear();
        return code;
    }
    out->assign(text);
    return 0;
}

}  // namespace

int32_t PpdFolderList::load(const FileSearchResult& result, bool force) {
    if (loaded_ && !force) return 0;
    entries_.clear();
    for (const std::string& folder : result.folders) {
        if (!folder.empty()) entries_.push_back(folder);
    }
    loaded_ = true;
    // With folders A, B and C the entries become C, A, B, C: the copy in front pushes A to number
    // 1 and C to number 3.
    if (!entries_.empty()) setFirst(std::string(entries_.back()));
    return 0;
}

void PpdFolderList::setFirst(const std::string& text) {
    entries_.insert(entries_.begin(), text);
    hasFirst_ = true;
}

int32_t PpdFolderList::first(std::string* out) const {
    if (!hasFirst_ || entries_.empty()) return kPpdNoFolder;
    *out = entries_.front();
    return 0;
}

int32_t PpdFolderList::at(int16_t number, std::string* out) const {
    // Number 0 is refused because entry 0 is reached only through first(); with four entries the
    // highest number accepted is 3.
    if (!loaded_ || number < 1 || size_t(number) >= entries_.size()) return kPpdNoFolder;
    *out = entries_[size_t(number)];
    return 0;
}

int32_t PpdFolderList::clear() {
    entries_.clear();
    return 0;
}

PpdFolderList& ppdFolderList() {
    if (!listSlot()) listSlot() = std::make_unique<PpdFolderList>();
    return *listSlot();
}

int32_t loadPpdFolders(const FileSearchResult& result, bool force) { return ppdFolderList().load(result, force); }
void setFirstPpdFolder(const char* text) { ppdFolderList().setFirst(text ? text : ""); }
void setFirstPpdFolderString(const String& text) { ppdFolderList().setFirst(text.c_str()); }

int32_t firstPpdFolder(char* out256) {
    std::string text;
    return copyOut(ppdFolderList().first(&text), text, out256);
}
int32_t firstPpdFolderString(StringBuffer* out) {
    std::string text;
    return copyOut(ppdFolderList().first(&text), text, out);
}
int32_t ppdFolderAt(int16_t number, char* out256) {
    std::string text;
    return copyOut(ppdFolderList().at(number, &text), text, out256);
}
int32_t ppdFolderStringAt(int16_t number, StringBuffer* out) {
    std::string text;
    return copyOut(ppdFolderList().at(number, &text), text, out);
}
int32_t clearPpdFolderList() { return ppdFolderList().clear(); }
bool ppdFolderListLoaded() { return ppdFolderList().loaded(); }
bool ppdFolderListHasFirst() { return ppdFolderList().hasFirst(); }
void destroyPpdFolderList() { listSlot().reset(); }
