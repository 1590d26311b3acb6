#include "toolbox/numbered_names.h"

#include "toolbox/resources.h"

namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string templateText(int16_t index) {
    char buffer[256] = {};
    const int16_t saved = ResourceCurrentFile();
    if (appResourceFile != -1) ResourceUseFile(appResourceFile);
    LoadIndexedCString(buffer, kNameTemplatesList, index);
    if (appResourceFile != -1) ResourceUseFile(saved);
    return buffer[0] ? std::string(buffer) : std::string("^2 ^1");
}

}  // namespace

size_t CharacterCount(const std::string& text) {
    size_t count = 0;
    for (char c : text) count += !isContinuationByte(c);
    return count;
}

std::string CutToCharacters(const std::string& text, size_t maxLength) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isContinuationByte(text[i])) continue;
        if (characters == maxLength) return text.substr(0, i);
        ++characters;
    }
    return text;
}

std::string CutToBytes(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t cut = maxBytes;
    while (cut > 0 && isContinuationByte(text[cut])) --cut;
    return text.substr(0, cut);
}

std::string ReplaceNameParameter(const std::string& text, size_t maxLength, int32_t parameter, const std::string& value) {
    if (parameter < 0 || parameter > 9) return CutToCharacters(text, maxLength);
    const std::string mark = "^" + std::to_string(parameter);
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, from)) {
        out.append(text, from, at - from).append(value);
        from = at + mark.size();
    }
    out.append(text, from, std::string::npos);
    return CutToCharacters(out, maxLength);
}

std::string NameFromTemplate(int16_t templateIndex, int32_t number, size_t maxLength) {
    return ReplaceNameParameter(templateText(templateIndex), maxLength, 1, std::to_string(number));
}

std::string NameWithNumber(const std::string& base, int32_t number, size_t maxLength) {
    const std::string suffix = " " + std::to_string(number);
    if (suffix.size() >= maxLength) return CutToCharacters(suffix, maxLength);
    return CutToCharacters(base, maxLength - suffix.size()) + suffix;
}
