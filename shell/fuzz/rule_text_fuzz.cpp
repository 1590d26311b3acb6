// Fuzz target: a font-mapping rule file as the list editor's import reads it. What is read
// is written back and read again to the same rules, and no name is longer than a rule's
// field holds.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shell/commands/list_editor_pane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<std::string, std::string>> rules;
    if (!readRuleText(text, &rules)) return 0;
    for (const auto& [requested, replacement] : rules)
        if (requested.empty() || replacement.empty() || requested.size() > 255 || replacement.size() > 255)
            __builtin_trap();
    std::vector<std::pair<std::string, std::string>> again;
    if (!readRuleText(writeRuleText(rules), &again) || again != rules) __builtin_trap();
    return 0;
}
