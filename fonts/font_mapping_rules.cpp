/*
 * Keeps the font-mapping rules sorted in memory, moves them between a list and a resource of the
 * preferences file, and offers the text and lookup helpers for editing them. Loading and saving
 * make the preferences file current for their duration through a scoped guard. Loaded records pass
 * through insertSorted, so the order and uniqueness of the list do not depend on what the file
 * holds.
 */
#include "fonts/font_mapping_rules.h"

#include <algorithm>
#include <cstring>

#include "fonts/font_families.h"
#include "fonts/font_service.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

// Compares bytes, so case matters. With rows A and C, rule B passes row 0, sorts before row 1 and
// is inserted there. An equal name leaves the list unchanged.
int32_t FontMappingRuleList::insertSorted(const FontMappingRule& rule) {
    for (size_t row = 0; row < rules_.size(); ++row) {
        int order = std::strcmp(rule.requested.c_str(), rules_[row].requested.c_str());
        if (order == 0) return -1;
        if (order < 0) {
            rules_.insert(rules_.begin() + int32_t(row), rule);
            return int32_t(row);
        }
    }
    rules_.push_back(rule);
    return int32_t(rules_.size() - 1);
}

int32_t FontMappingRuleList::find(const std::string& requested) const {
    for (size_t row = 0; row < rules_.size(); ++row)
        if (rules_[row].requested == requested) return int32_t(row);
    return -1;
}

std::string storedRuleName(const char (&field)[256]) {
    const void* end = std::memchr(field, 0, sizeof field);
    // Without a terminator the first 255 bytes are taken.
    return std::string(field, end ? size_t(static_cast<const char*>(end) - field) : sizeof field - 1);
}

namespace {

// Runs with the preferences file current and gives the previous one back.
class CurrentResourceFile {
public:
    explicit CurrentResourceFile(int16_t file) : previous_(ResourceCurrentFile()) { ResourceUseFile(file); }
    ~CurrentResourceFile() { ResourceUseFile(previous_); }

private:
    int16_t previous_;
};

// Cuts the name to 255 bytes; those after the terminator keep their old content.
void copyName(char (&field)[256], const std::string& name) {
    size_t n = std::min(name.size(), sizeof field - 1);
    std::memcpy(field, name.data(), n);
    field[n] = 0;
}

}  // namespace

FontMappingRuleList loadFontMappingRules(int16_t preferencesFile) {
    FontMappingRuleList list;
    CurrentResourceFile current(preferencesFile);
    Handle h = ResourceGet1(kFontMappingResource, kFontMappingResourceId);
    if (!h || !*h) return list;
    // The division drops an incomplete record at the end.
    int32_t count = HandleSize(h) / int32_t(sizeof(FontMappingRecord));
    for (int32_t i = 0; i < count; ++i) {
        FontMappingRecord record;
        std::memcpy(&record, *h + i * int32_t(sizeof record), sizeof record);
        list.insertSorted({storedRuleName(record.requested), storedRuleName(record.replacement)});
    }
    ResourceRelease(h);
    return list;
}

int32_t saveFontMappingRules(const FontMappingRuleList& list, int16_t preferencesFile) {
    CurrentResourceFile current(preferencesFile);
    const int32_t n = list.count(), size = n * int32_t(sizeof(FontMappingRecord));
    Handle h = ResourceGet1(kFontMappingResource, kFontMappingResourceId);
    if (!h) {
        // A preferences file without rules gets the resource, so that the rules are kept.
        h = HandleNewClear(size);
        if (!h) return -108;
        ResourceAdd(h, kFontMappingResource, kFontMappingResourceId, "");
        if (OSErr err = ResourceLastError()) {
            // The add failed, so the handle still belongs to this function and must be freed here.
            HandleDispose(h);
            return err;
        }
    }
    if (HandleSize(h) / int32_t(sizeof(FontMappingRecord)) != n || HandleSize(h) != size) {
        int32_t old = HandleSize(h);
        if (OSErr err = HandleResize(h, size)) return err;
        // Zeroes the added bytes, so new records start with flag and script 0. Growing from 2 to 3
        // records clears the 516 bytes from 1032 on.
        if (size > old) std::memset(*h + old, 0, size_t(size - old));
    }
    for (int32_t i = 0; i < n; ++i) {
        auto* record = reinterpret_cast<FontMappingRecord*>(*h + i * int32_t(sizeof(FontMappingRecord)));
        copyName(record->requested, list.rules()[size_t(i)].requested);
        copyName(record->replacement, list.rules()[size_t(i)].replacement);
    }
    ResourceMarkChanged(h);
    ResourceWrite(h);
    OSErr err = ResourceLastError();
    ResourceRelease(h);
    return err;
}

bool fontNameInstalled(const std::string& name) {
    if (name.empty() || !fontServiceExists()) return false;
    int16_t font = 0, which = 0;
    // A number of 0 counts as not found; the family table is then searched, which also knows the
    // style names.
    return fontService().fontNumberOfName(name) != 0 || findFontByName(name, &font, &which) == 0;
}

std::string fillReplacementTemplate(const std::string& templ, const std::string& requested,
                                    const std::string& replacement) {
    std::string text = templ.substr(0, 255);
    size_t mark = text.find('^');
    if (mark != std::string::npos && !replacement.empty()) {
        text.replace(mark, 1, replacement);
        // The search resumes behind the inserted name, so a '^' within it is not taken for a mark.
        // "Use ^ for ^" with replacement B and requested A gives "Use B for A"; with an empty
        // replacement, A goes to the first mark.
        mark = text.find('^', mark + replacement.size());
    }
    if (mark != std::string::npos) text.replace(mark, 1, requested);
    return text;
}

int32_t addOrReplaceRule(FontMappingRuleList& list, int32_t selectedRow, const FontMappingRule& rule, bool replace) {
    if (replace && selectedRow >= 0 && selectedRow < list.count()) {
        // The row's requested name stays, so the sort order holds.
        list.setReplacement(selectedRow, rule.replacement);
        return selectedRow;
    }
    return list.insertSorted(rule);
}
