// The dialogs of the font-mapping rules: importing rules (alert 555 on a conflict, dialog
// 554 for a replacement that is not installed) and editing one rule (dialog 317). Window
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "fonts/font_mapping_rules.h"

// The item that ends a rule dialog when the user confirms.
constexpr int16_t kDialogConfirmed = 1;

// Imports rules: conflicts with rows of the list are asked through alert 555 (1 replace,
// 2 cancel, 3 replace all, 5 skip), a rule whose replacement is not installed goes
// through dialog 554. Answers false, and changes nothing, when the user cancelled.
bool importFontMappingRules(FontMappingRuleList& list, std::vector<FontMappingRule> rules);
// Runs the rule dialog (317) on a copy of the rule; when the user confirms, the edited
// rule is added or replaces the selected row (which then names the rule's row). Answers
// whether the user confirmed.
bool editFontMappingRule(FontMappingRuleList& list, int32_t* selectedRow, const FontMappingRule& rule, bool replace);
