// Numbered names of the message layer: a name template's text with its number filled in,
// a base with a number added, and a numbered parameter of a text replaced by a value.
// Lengths count characters of UTF-8 text; each result is cut to whole characters within
// its maximum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The string list of the program's name templates; ^1 in a template is the number.
constexpr int16_t kNameTemplatesList = 526;

// The template of the list entry with ^1 replaced by the number, within maxLength; a
// missing template reads as "^2 ^1".
std::string NameFromTemplate(int16_t templateIndex, int32_t number, size_t maxLength);
// The base, a space and the number, the base shortened so that the whole fits in maxLength.
std::string NameWithNumber(const std::string& base, int32_t number, size_t maxLength);
// Every ^parameter (0 to 9) of the text replaced by the value, the result within maxLength.
std::string ReplaceNameParameter(const std::string& text, size_t maxLength, int32_t parameter, const std::string& value);
// The text cut to at most maxLength whole UTF-8 characters.
std::string CutToCharacters(const std::string& text, size_t maxLength);
// The text cut to at most maxBytes bytes, never inside a character of several bytes.
std::string CutToBytes(const std::string& text, size_t maxBytes);
// The number of UTF-8 characters of the text.
size_t CharacterCount(const std::string& text);
