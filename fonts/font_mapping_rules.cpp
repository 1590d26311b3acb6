#include "fonts/font_mapping_rules.h"

#include <algorithm>
#include <cstring>

#include "fonts/font_families.h"
#include "fonts/font_service.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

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
            HandleDispose(h);
            return err;
        }
    }
    if (HandleSize(h) / int32_t(sizeof(FontMappingRecord)) != n || HandleSize(h) != size) {
        int32_t old = HandleSize(h);
        if (OSErr err = HandleResize(h, size)) return err;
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
    return fontService().fontNumberOfName(name) != 0 || findFontByName(name, &font, &which) == 0;
}

std::string fillReplacementTemplate(const std::string& templ, const std::string& requested,
                                    const std::string& replacement) {
    std::string text = templ.substr(0, 255);
    size_t mark = text.find('^');
    if (mark != std::string::npos && !replacement.empty()) {
        text.replace(mark, 1, replacement);
        mark = text.find('^', mark + replacement.size());
    }
    if (mark != std::string::npos) text.replace(mark, 1, requested);
    return text;
}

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
                DlgDefineItem(6, DlgItemKind::text);
                defineItems();
                return 1;
            case kDlgEventSetUp:
                setUp();
                return 1;
            case kDlgEventCheckOk:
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
    for (size_t i = 0; i < rules.size(); ++i) {
        bool skip = false;
        int32_t row = list.find(rules[i].requested);
        if (row >= 0 && list.rules()[size_t(row)].replacement != rules[i].replacement) {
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
        if (skip || fontNameInstalled(rules[i].replacement)) continue;
        FontMappingRule rule = rules[i];
        bool cancelled = false;
        MissingReplacementDialog dialog(&rule, &cancelled);
        int16_t end = DlgRunModal(&dialog);
        if (cancelled || end == 2) return false;
        rules[i] = rule;
    }
    for (auto s = skipped.rbegin(); s != skipped.rend(); ++s) rules.erase(rules.begin() + int32_t(*s));
    // Rows the imported rules replace go first, so that the rules take their places.
    std::sort(replaceRows.begin(), replaceRows.end());
    replaceRows.erase(std::unique(replaceRows.begin(), replaceRows.end()), replaceRows.end());
    for (auto r = replaceRows.rbegin(); r != replaceRows.rend(); ++r) list.remove(*r);
    for (const FontMappingRule& rule : rules) list.insertSorted(rule);
    return true;
}

int32_t addOrReplaceRule(FontMappingRuleList& list, int32_t selectedRow, const FontMappingRule& rule, bool replace) {
    if (replace && selectedRow >= 0 && selectedRow < list.count()) {
        list.setReplacement(selectedRow, rule.replacement);
        return selectedRow;
    }
    return list.insertSorted(rule);
}

bool editFontMappingRule(FontMappingRuleList& list, int32_t* selectedRow, const FontMappingRule& rule, bool replace) {
    FontMappingRule edited = rule;
    RuleDialog dialog(&edited);
    if (DlgRunModal(&dialog) != kDialogConfirmed) return false;
    int32_t row = addOrReplaceRule(list, selectedRow ? *selectedRow : -1, edited, replace);
    if (selectedRow && row >= 0) *selectedRow = row;
    return true;
}
