/*
 * Lets the user pick an installed font for each missing one and applies the choices to the
 * context. rows_ runs parallel to list item 4, so a list row is also an index into rows_, and a
 * missing font paired with itself means that no replacement is chosen. Set-up fills the pairs from
 * the rules or the default font, the buttons change them, and OK turns them into replacements. The
 * outcome of a cancel travels through the global missingFontResult, not through a return value.
 */
#include "fonts/ui/missing_fonts_dialog.h"

#include <string>
#include <utility>
#include <vector>

#include "fonts/font_mapping_rules.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// Dialog 155: a font name for the selected rows.
class ReplacementChooser : public DialogPane {
public:
    ReplacementChooser(const std::string& initial) : DialogPane(kReplacementChooserDialog), name(initial) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code == kDlgEventDefineItems) return DlgDefineItem(4, DlgItemKind::text), 1;
        // The comma operator makes each of these lines return 1, the value for a handled event,
        // whatever the call gives.
        if (e.code == kDlgEventSetUp) return DlgSetItemText(4, name), 1;
        if (e.code == kDlgEventCheckOk) {
            if (!installedFontMatching(DlgGetItemText(4))) {
                AlertFieldMessage(kReplacementNotInstalledNotice, kReplacementChooserDialog, 4);
                e.result = kDlgRefuse;
            } else {
                // Taken over only on an accepted OK; the caller reads name after the dialog has
                // ended.
                name = DlgGetItemText(4);
            }
            return 1;
        }
        return 0;
    }
    std::string name;
};

// Dialog 131: one row per missing font with its replacement.
class MissingFontsDialog : public DialogPane {
public:
    MissingFontsDialog(FontUseContext& c, const std::vector<int16_t>& missing, FontMappingRuleList& rules)
        : DialogPane(kMissingFontsDialog), context_(c), missing_(missing), rules_(rules) {}

    int32_t handleEvent(DialogEvent& e) override {
        switch (e.code) {
            case kDlgEventDefineItems:
                DlgDefineItem(4, DlgItemKind::list);
                DlgListSetMultiple(4, true);
                for (int16_t item : {3, 7, 8}) DlgDefineItem(item, DlgItemKind::button);
                return 1;
            case kDlgEventSetUp:
                for (int16_t font : missing_) {
                    std::string rule;
                    int16_t replacement = 0;
                    // A rule wins over the default font, even when the rule's own font is not
                    // installed: replacement is then 0 and the row starts without a choice.
                    if (mappingRuleFor(rules_, documentFontName(context_, font), &rule))
                        replacement = installedFontMatching(rule);
                    else if (missingFontSettings().preferences & kMissingUseDefault)
                        replacement = defaultReplacementFont();
                    // Must come before showRow, which reads the pair at the new row's index.
                    rows_.push_back({font, replacement ? replacement : font});
                    int32_t row = 0;
                    DlgListAddRow(4, kDlgRowEnd, &row);
                    showRow(row);
                }
                updateButtons();
                return 1;
            case kDlgEventItemHit:
                if (e.item == 3) choose();
                // Item 7 takes the choice back by pairing the font with itself again, which shows
                // an empty replacement.
                if (e.item == 7)
                    for (int32_t row : DlgListSelectedRows(4)) rows_[size_t(row)].second = rows_[size_t(row)].first, showRow(row);
                if (e.item == 8) keepAsRules();
                updateButtons();
                return 1;
            case kDlgEventOk: {
                std::vector<FontReplacement> replacements;
                // The bindings are copies, so putting in the default here does not alter rows_.
                // With the default preference on, a row the user cleared therefore still gets the
                // default font at OK.
                for (auto [font, replacement] : rows_) {
                    if (replacement == font && (missingFontSettings().preferences & kMissingUseDefault))
                        replacement = defaultReplacementFont();
                    if (replacement != font) replacements.push_back(fontToFont(font, replacement));
                }
                // All replacements go in one call, and a dialog without any choice does not touch
                // the context.
                if (!replacements.empty()) applyFontReplacements(context_, replacements, true);
                // Rules kept with item 8 reach the preferences file only here, at OK.
                if (missingFontSettings().preferencesFile > 0) saveFontMappingRules(rules_, missingFontSettings().preferencesFile);
                return 1;
            }
            case kDlgEventCancel:
                missingFontResult = kMissingFontsCancelled;
                return 1;
            default:
                return 0;
        }
    }

private:
    std::string replacementName(size_t row) const {
        auto [font, replacement] = rows_[row];
        return replacement == font ? std::string() : installedFontName(replacement);
    }
    void showRow(int32_t row) {
        DlgListSetRowText(4, row, documentFontName(context_, rows_[size_t(row)].first) + "\t" + replacementName(size_t(row)));
        // Packs both font numbers into the row data: 300 replaced by 301 gives 300 * 65536 + 301 =
        // 19661101. The uint16_t cast keeps a negative replacement number from setting the upper
        // bits.
        DlgListSetRowData(4, row, int64_t(rows_[size_t(row)].first) << 16 | uint16_t(rows_[size_t(row)].second));
    }
    // True if keeping this row would add or change a rule. A row without a choice never counts, so
    // clearing a row does not remove its rule.
    bool differsFromRules(size_t row) const {
        std::string rule;
        bool has = mappingRuleFor(rules_, documentFontName(context_, rows_[row].first), &rule);
        std::string chosen = replacementName(row);
        return !chosen.empty() && (!has || rule != chosen);
    }
    void updateButtons() {
        bool selected = !DlgListSelectedRows(4).empty();
        DlgSetItemState(3, selected ? kItemEnabled : kItemDisabled);
        DlgSetItemState(7, selected ? kItemEnabled : kItemDisabled);
        bool differs = false;
        // Uses |= over all rows because item 8 acts on every row, not just the selected ones.
        for (size_t row = 0; row < rows_.size(); ++row) differs |= differsFromRules(row);
        DlgSetItemState(8, differs ? kItemEnabled : kItemDisabled);
    }
    void choose() {
        std::vector<int32_t> selected = DlgListSelectedRows(4);
        if (selected.empty()) return;
        // Starts with the first selected row's replacement, though the choice then goes to every
        // selected row.
        ReplacementChooser chooser(replacementName(size_t(selected.front())));
        if (DlgRunModal(&chooser) != 1) return;
        // The chooser refuses OK for a name without a match, so this lookup repeats one that has
        // already succeeded.
        int16_t font = installedFontMatching(chooser.name);
        for (int32_t row : selected) rows_[size_t(row)].second = font, showRow(row);
    }
    void keepAsRules() {
        for (size_t row = 0; row < rows_.size(); ++row) {
            if (!differsFromRules(row)) continue;
            std::string requested = documentFontName(context_, rows_[row].first);
            int32_t existing = rules_.find(requested);
            // A rule with this requested name is changed in place; inserting is left for names the
            // list lacks.
            if (existing >= 0)
                rules_.setReplacement(existing, replacementName(row));
            else
                rules_.insertSorted({requested, replacementName(row)});
        }
    }

    FontUseContext& context_;
    const std::vector<int16_t>& missing_;
    FontMappingRuleList& rules_;
    std::vector<std::pair<int16_t, int16_t>> rows_;  // missing font, chosen font (itself: none)
};

void runMissingFontsDialog(FontUseContext& context, const std::vector<int16_t>& missing, FontMappingRuleList& rules) {
    // The dialog holds references to all three arguments, which is sound because the modal run
    // ends before this function returns.
    MissingFontsDialog dialog(context, missing, rules);
    DlgRunModal(&dialog);
}

}  // namespace

// Registering a function pointer lets the code that finds missing fonts run this dialog without
// depending on it.
void installMissingFontsDialog() { setMissingFontsDialog(&runMissingFontsDialog); }
