// Unique names in a resource list: a copied resource's name is numbered until no entry
// of the list has it. The name service splits a name into its stem and trailing number
// and composes them again within a length.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class ResourceList;

struct NumberedName {
    std::string stem;
    int32_t number = 0;  // 0 when the name ends with no number
};

// "Blue 3" is {"Blue", 3}; a name without a number after a space is its own stem.
NumberedName splitTrailingNumber(const std::string& name);
// The stem, a space and the number, the stem shortened so that all fits in limit characters.
std::string composeNumberedName(const std::string& stem, int32_t number, int32_t limit);

// The name cut to maximum - 1 characters, numbered from its own number on until nameTaken
// says no, trying at most `tries` names; every name tested is one that fits. False, with
// *out untouched, when no name was free before the numbers no longer fit or the tries ran out.
bool findUniqueName(const std::string& name, const std::function<bool(const std::string&)>& nameTaken,
                    int32_t maximum, int32_t tries, std::string* out);
// The same without a limit of tries; the cut name when no numbered name fits.
std::string makeUniqueName(const std::string& name, const std::function<bool(const std::string&)>& nameTaken,
                           int32_t maximum = 64);
// The same over the names of a list's entries.
std::string makeUniqueName(const ResourceList& list, const std::string& name, int32_t maximum = 64);
// The same for a record's 64-byte name field, read and written in place.
void makeUniqueName(const ResourceList& list, char (&nameField)[64]);
// The same for a copied colour: its definition takes the unique name.
class ColourDefinition;
void makeUniqueName(const ResourceList& colours, ColourDefinition& definition);
// True when no entry of the list has the name.
bool isNameFree(const ResourceList& list, const std::string& name);
