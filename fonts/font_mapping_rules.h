// Font-mapping rules: pairs of a font name that documents ask for and the installed font
// that replaces it, kept sorted by requested name in the preferences file as 'MSFT' 1 (a
// plain array of 516-byte records). Their import and the editing of one rule are dialogs
// (fonts/ui/font_rule_dialogs.h). Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

#define FONT_MAPPING_RECORD_FIELDS(FIELD)      \
    FIELD(requested, 0, char[256], keep)       \
    FIELD(replacement, 256, char[256], keep)   \
    FIELD(flags, 512, uint8_t, keep)           \
    FIELD(script, 513, uint8_t, keep)          \
    FIELD(unused, 514, uint8_t[2], keep)
GALLEY_RECORD(FontMappingRecord, 516, FONT_MAPPING_RECORD_FIELDS)

constexpr FourCharCode kFontMappingResource = fourCC("MSFT");
constexpr int16_t kFontMappingResourceId = 1;
constexpr int16_t kImportConflictAlert = 555;
constexpr int16_t kRuleDialog = 317;
constexpr int16_t kMissingReplacementDialog = 554;
constexpr int16_t kReplacementNotInstalledNotice = 60;

struct FontMappingRule {
    std::string requested, replacement;
    bool operator==(const FontMappingRule&) const = default;
};

// The rules as the preferences pane holds them: sorted by requested name, no two equal.
class FontMappingRuleList {
public:
    // The row the rule went to, or -1 when a rule with an equal requested name exists.
    int32_t insertSorted(const FontMappingRule& rule);
    // The row whose requested name equals the name, or -1.
    int32_t find(const std::string& requested) const;
    void setReplacement(int32_t row, const std::string& replacement) { rules_[size_t(row)].replacement = replacement; }
    void remove(int32_t row) { rules_.erase(rules_.begin() + row); }
    const std::vector<FontMappingRule>& rules() const { return rules_; }
    int32_t count() const { return int32_t(rules_.size()); }

private:
    std::vector<FontMappingRule> rules_;
};

// A name of a stored record: up to its NUL, never past its 256 bytes.
std::string storedRuleName(const char (&field)[256]);

// Reads 'MSFT' 1 of the preferences file (an empty list when it is absent).
FontMappingRuleList loadFontMappingRules(int16_t preferencesFile);

// Writes the list as 'MSFT' 1, adding the resource when the file has none; the flag and
// script bytes of records kept in place stay. Answers 0 or the resource error.
int32_t saveFontMappingRules(const FontMappingRuleList& list, int16_t preferencesFile);

// True when a font of that name is installed.
bool fontNameInstalled(const std::string& name);

// The text of the missing-replacement dialog: the replacement name at the first '^' of
// the template (when it is not empty), then the requested name at the next one.
std::string fillReplacementTemplate(const std::string& templ, const std::string& requested,
                                    const std::string& replacement);


// A rule taken into the list: with the replace flag and a selected row, that row takes
// the replacement name; otherwise the rule is inserted sorted. Answers the rule's row, or
// -1 when a row with its requested name exists.
int32_t addOrReplaceRule(FontMappingRuleList& list, int32_t selectedRow, const FontMappingRule& rule, bool replace);
