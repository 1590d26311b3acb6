/*
 * Runs the modal dialogs that import font-mapping rules or edit one, on copies, so that the list
 * changes only after the user has confirmed. A shared base handles the events: it fills the font
 * menu, refuses OK while item 6 names no installed font, and calls the virtual hooks for what
 * differs. The derived dialogs write their result through rule_, which points at a copy owned by
 * the running function.
 */
#include "fonts/ui/font_rule_dialogs.h"

#include <algorithm>
#include <string>

#include "fonts/font_service.h"
#include "fonts/ui/font_menu.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// What the rule dialog (317) and the missing-replacement dialog (554) share: item 4 the
// requested font, item 6 the replacement, which must name an installed font before OK.
class FontRuleDialog : public DialogPane {
public:
    FontRuleDialog(int16_t dialogId, FontMappingRule* rule) : DialogPane(dialogId), rule_(rule) {}
    int32_t handleEvent(DialogEvent& event) override {
        switch (event.code) {
            case kDlgEventDefineItems:
                DlgDefineItem(4, DlgItemKind::text);
                // The replacement is typed or chosen from the program's font menu.
                DlgDefineTextChoiceItem(6);
                defineItems();
                return 1;
            case kDlgEventSetUp:
                fontMenu_.fill(6);
                setUp();
                // Runs after setUp, which puts the name into item 6 that is looked up here, and
                // after fill, without which no row could be found.
                if (fontServiceExists()) fontMenu_.show(6, fontService().fontNumberOfName(DlgGetItemText(6)));
                return 1;
            case kDlgEventCheckOk:
                // A refusal returns before store, so rule_ never receives a replacement that is
                // not installed.
                if (!fontNameInstalled(DlgGetItemText(6))) {
                    AlertFieldMessage(kReplacementNotInstalledNotice, dialogId(), 6);
                    event.result = kDlgRefuse;
                    return 1;
                }
                store();
                return 1;
            case kDlgEventCancel:
                cancelled();
                return 1;
            default:
                return 0;
        }
    }

protected:
    virtual void defineItems() {}
    virtual void setUp() = 0;
    virtual void store() = 0;
    virtual void cancelled() {}
    FontMappingRule* rule_;
    FontMenu fontMenu_;
};

// Dialog 317: the replacement of one rule is edited; the requested name is shown only.
class RuleDialog : public FontRuleDialog {
public:
    explicit RuleDialog(FontMappingRule* rule) : FontRuleDialog(kRuleDialog, rule) {}

private:
    void setUp() override {
        DlgSetItemText(4, rule_->requested);
        DlgSetItemState(4, kItemDisabled);
        DlgSetItemText(6, rule_->replacement);
    }
    void store() override { *rule_ = {DlgGetItemText(4), DlgGetItemText(6)}; }
};

// Dialog 554: a rule whose replacement is not installed gets an installed font; the rule
// becomes {its old replacement name, the font chosen}.
class MissingReplacementDialog : public FontRuleDialog {
public:
    MissingReplacementDialog(FontMappingRule* rule, bool* cancelled)
        : FontRuleDialog(kMissingReplacementDialog, rule), cancelled_(cancelled) {
        *cancelled_ = false;
    }

private:
    void defineItems() override { DlgDefineItem(8, DlgItemKind::label); }
    // The texts are set from the old rule before it is overwritten. With {Times, Tms Rmn}, item 4
    // shows Tms Rmn and the rule becomes {Tms Rmn, empty}; store then fills in the chosen font.
    void setUp() override {
        DlgSetItemText(4, rule_->replacement);
        DlgSetItemState(4, kItemDisabled);
        DlgSetItemText(6, "");
        const std::string templ = DlgGetItemText(8).empty() ? "^ is not installed: replace ^ by" : DlgGetItemText(8);
        DlgSetItemText(8, fillReplacementTemplate(templ, rule_->requested, rule_->replacement));
        *rule_ = {rule_->replacement, ""};
    }
    void store() override { rule_->replacement = DlgGetItemText(6); }
    void cancelled() override { *cancelled_ = true; }
    bool* cancelled_;
};

}  // namespace

bool importFontMappingRules(FontMappingRuleList& list, std::vector<FontMappingRule> rules) {
    std::vector<int32_t> replaceRows;
    std::vector<size_t> skipped;
    bool replaceAll = false;
    // This loop only asks and collects. The list is untouched until every question is answered,
    // which is why returning false at any point changes nothing.
    for (size_t i = 0; i < rules.size(); ++i) {
        bool skip = false;
        int32_t row = list.find(rules[i].requested);
        // A row that already has the same replacement is no conflict and raises no alert.
        if (row >= 0 && list.rules()[size_t(row)].replacement != rules[i].replacement) {
            // The preset 1 means replace, so after a "replace all" later conflicts still record
            // their row without an alert.
            int16_t answer = 1;
            if (!replaceAll) {
                AlertParamText(1000, 0, intptr_t(rules[i].requested.c_str()), intptr_t(rules[i].replacement.c_str()), 0);
                answer = ShowAlert(kImportConflictAlert);
            }
            if (answer == 2) return false;
            if (answer == 3) replaceAll = true;
            if (answer == 1 || answer == 3) replaceRows.push_back(row);
            if (answer == 5) skip = true, skipped.push_back(i);
        }
        // A skipped rule is never asked about its replacement.
        if (skip || fontNameInstalled(rules[i].replacement)) continue;
        FontMappingRule rule = rules[i];
        bool cancelled = false;
        MissingReplacementDialog dialog(&rule, &cancelled);
        int16_t end = DlgRunModal(&dialog);
        if (cancelled || end == 2) return false;
        // Written back by index; nothing is erased from rules during the loop, so the indexes in
        // skipped stay valid.
        rules[i] = rule;
    }
    // The indexes were collected in ascending order; erasing from the back keeps the remaining
    // ones correct.
    for (auto s = skipped.rbegin(); s != skipped.rend(); ++s) rules.erase(rules.begin() + int32_t(*s));
    // Rows the imported rules replace go first, so that the rules take their places.
    std::sort(replaceRows.begin(), replaceRows.end());
    // Two imported rules with the same requested name record the same row twice, and removing it
    // twice would take a neighbour too. Rows 2, 0, 2 become 0, 2, and the loop below removes row 2
    // before row 0 so that no index shifts.
    replaceRows.erase(std::unique(replaceRows.begin(), replaceRows.end()), replaceRows.end());
    for (auto r = replaceRows.rbegin(); r != replaceRows.rend(); ++r) list.remove(*r);
    for (const FontMappingRule& rule : rules) list.insertSorted(rule);
    return true;
}

bool editFontMappingRule(FontMappingRuleList& list, int32_t* selectedRow, const FontMappingRule& rule, bool replace) {
    FontMappingRule edited = rule;
    RuleDialog dialog(&edited);
    if (DlgRunModal(&dialog) != kDialogConfirmed) return false;
    // Without a selection the row passed is -1.
    int32_t row = addOrReplaceRule(list, selectedRow ? *selectedRow : -1, edited, replace);
    if (selectedRow && row >= 0) *selectedRow = row;
    return true;
}
