/*
 * Finds a free name by trying the cut name first and then the stem with a new number, counting up
 * by one until the predicate says a name is free. findUniqueName does the search with the split
 * and compose steps; the makeUniqueName overloads lead to it, and those that take a list ask
 * isNameFree. No name is reserved, so a result stays unique only until the list changes.
 */
#include "resources/unique_names.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "resources/colour_definition.h"
#include "resources/resource_list.h"

namespace {
// At most nine digits, so that a number never overflows.
constexpr size_t kMaximumDigits = 9;
}  // namespace

NumberedName splitTrailingNumber(const std::string& name) {
    size_t digits = 0;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[name.size() - 1 - digits]))) ++digits;
    // The test for a name of digits alone has to come before the index, which would wrap for a
    // name such as "123"; that name is its own stem with number 0.
    if (digits == 0 || digits > kMaximumDigits || digits == name.size() || name[name.size() - 1 - digits] != ' ')
        return {name, 0};
    const size_t stemEnd = name.size() - 1 - digits;
    return {name.substr(0, stemEnd), std::stoi(name.substr(stemEnd + 1))};
}

std::string composeNumberedName(const std::string& stem, int32_t number, int32_t limit) {
    const std::string suffix = " " + std::to_string(number);
    // With limit 63 and number 12 the suffix " 12" leaves 60 characters for the stem. A suffix as
    // wide as the limit or wider leaves 0, and the result can then exceed the limit, which
    // findUniqueName tests for.
    const size_t room = limit > static_cast<int32_t>(suffix.size()) ? limit - suffix.size() : 0;
    return stem.substr(0, std::min(stem.size(), room)) + suffix;
}

bool findUniqueName(const std::string& name, const std::function<bool(const std::string&)>& nameTaken,
                    int32_t maximum, int32_t tries, std::string* out) {
    const int32_t limit = std::max(maximum - 1, 0);
    std::string candidate = name.substr(0, std::min<size_t>(name.size(), static_cast<size_t>(limit)));
    // The uncut name is split, so a number lost in the cut still counts: with maximum 8, "Magenta
    // 5" is tried as "Magenta" and then as "Magen 6".
    NumberedName split = splitTrailingNumber(name);
    for (int32_t tried = 0; tried < tries; ++tried) {
        if (!nameTaken(candidate)) {
            *out = candidate;
            return true;
        }
        // Past nine digits, or once the number alone is wider than the field, no name is left.
        if (split.number >= 999999999) return false;
        candidate = composeNumberedName(split.stem, ++split.number, limit);
        if (candidate.size() > static_cast<size_t>(limit)) return false;
    }
    return false;
}

std::string makeUniqueName(const std::string& name, const std::function<bool(const std::string&)>& nameTaken,
                           int32_t maximum) {
    std::string found;
    if (findUniqueName(name, nameTaken, maximum, INT32_MAX, &found)) return found;
    return name.substr(0, std::min<size_t>(name.size(), static_cast<size_t>(std::max(maximum - 1, 0))));
}

std::string makeUniqueName(const ResourceList& list, const std::string& name, int32_t maximum) {
    return makeUniqueName(name, [&](const std::string& n) { return !isNameFree(list, n); }, maximum);
}

void makeUniqueName(const ResourceList& list, char (&nameField)[64]) {
    setRecordName(nameField, makeUniqueName(list, recordName(nameField)));
}

void makeUniqueName(const ResourceList& colours, ColourDefinition& definition) {
    definition.setColourDefinitionName(makeUniqueName(colours, definition.colourDefinitionName()));
}

bool isNameFree(const ResourceList& list, const std::string& name) { return list.findResourceByName(name) == list.end(); }
