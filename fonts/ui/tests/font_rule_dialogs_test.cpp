// Importing font-mapping rules with their questions, and the rule dialog.
#include "fonts/ui/font_rule_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fonts/tests/test_fonts.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// The dialog scripts and log are cleared after each test too.
class FontRuleDialogsTest : public FontPreferencesTest {
protected:
    // The scripts go first, so that one left over by a failed test cannot answer a dialog of the
    // next.
    void TearDown() override {
        DialogScriptClear();
        DialogLogClear();
        FontPreferencesTest::TearDown();
    }
};

// Each case starts with A, B and C mapped to DejaVu Serif and imports another replacement for all
// three, so there are three conflicts. D is not in the list and raises no alert.
TEST_F(FontRuleDialogsTest, ImportAsksAboutConflictsOnce) {
    struct Case {
        const char* name;
        std::vector<int16_t> answers;  // alert 555 answers in order
        bool ok;
        std::vector<std::string> after;
        size_t alerts;
    } cases[] = {
        {"replace all at the first", {3}, true,
         {"A>Liberation Sans", "B>Liberation Sans", "C>Liberation Sans", "D>DejaVu Sans"}, 1},
        {"skip the second", {1, 5, 1}, true,
         {"A>Liberation Sans", "B>DejaVu Serif", "C>Liberation Sans", "D>DejaVu Sans"}, 3},
        {"cancel", {1, 2}, false, {"A>DejaVu Serif", "B>DejaVu Serif", "C>DejaVu Serif"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertLogClear();
        FontMappingRuleList list;
        for (const char* r : {"A", "B", "C"}) list.insertSorted({r, "DejaVu Serif"});
        size_t next = 0;
        // Once the answers run out the responder gives 9, which the import treats as none of its
        // choices; a surplus question then shows up in the alert count instead of hanging the
        // test.
        AlertSetResponder([&](const AlertRecord&) { return next < c.answers.size() ? c.answers[next++] : int16_t(9); });
        bool ok = importFontMappingRules(list, {{"A", "Liberation Sans"},
                                                {"B", "Liberation Sans"},
                                                {"C", "Liberation Sans"},
                                                {"D", "DejaVu Sans"}});
        EXPECT_EQ(ok, c.ok);
        // In the cancel case A was already answered with replace, yet its row must keep DejaVu
        // Serif, since rows change only after the last question.
        EXPECT_EQ(requestedNames(list), c.after);
        // Counts the questions: 1 when the first answer is replace all, 3 when each conflict is
        // answered by itself, 2 when the second answer cancels.
        EXPECT_EQ(AlertLog().size(), c.alerts);
    }
    // The same replacement asks nothing and adds nothing.
    AlertLogClear();
    FontMappingRuleList list;
    list.insertSorted({"A", "DejaVu Serif"});
    EXPECT_TRUE(importFontMappingRules(list, {{"A", "DejaVu Serif"}}));
    EXPECT_TRUE(AlertLog().empty());
    EXPECT_EQ(list.count(), 1);
}

// Times is not in the list, so no conflict alert comes up and the import goes straight to the
// dialog for Tms Rmn.
TEST_F(FontRuleDialogsTest, AReplacementNotInstalledIsChosenInTheDialog) {
    FontMappingRuleList list;
    // The two scripts serve one dialog: its first OK is refused, and the second script then
    // continues in the same run.
    DialogScriptPush({kMissingReplacementDialog, [] {
                          EXPECT_EQ(DlgGetItemText(4), "Tms Rmn");
                          DlgTypeText(6, "No Such Font");
                      }, 1});
    // The first OK names no installed font: notice 60, and the dialog stays open.
    DialogScriptPush({kMissingReplacementDialog, [] { DlgTypeText(6, "Liberation Serif"); }, 1});
    ASSERT_TRUE(importFontMappingRules(list, {{"Times", "Tms Rmn"}}));
    // The requested name is now Tms Rmn, the old replacement, and not Times, because the dialog
    // rewrites both halves of the rule.
    EXPECT_EQ(requestedNames(list), (std::vector<std::string>{"Tms Rmn>Liberation Serif"}));
    // One log entry with one refusal shows that the dialog stayed open and was not run a second
    // time.
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].refusals, 1);
    bool noticed = false;
    // Searches the whole log, so the test does not depend on how many other alerts were raised.
    for (const AlertRecord& a : AlertLog()) noticed |= a.message == kReplacementNotInstalledNotice;
    EXPECT_TRUE(noticed);

    FontMappingRuleList cancelled;
    DialogScriptClear();
    DialogScriptPush({kMissingReplacementDialog, nullptr, 2});
    // Arial's replacement is not what stops the import: the cancel at Times returns before any
    // rule is inserted, so the list stays empty.
    EXPECT_FALSE(importFontMappingRules(cancelled, {{"Times", "Tms Rmn"}, {"Arial", "Liberation Sans"}}));
    EXPECT_EQ(cancelled.count(), 0);
}


TEST_F(FontRuleDialogsTest, TheRuleDialogEditsTheReplacementOfTheSelectedRow) {
    FontMappingRuleList list;
    list.insertSorted({"Arial", "Liberation Sans"});
    list.insertSorted({"Times", "Liberation Serif"});
    // Row 1 is Times, as the list is sorted by requested name.
    int32_t selected = 1;
    DialogScriptPush({kRuleDialog, [] {
                          EXPECT_EQ(DlgGetItemText(4), "Times");
                          EXPECT_EQ(DlgGetItemState(4), kItemDisabled) << "the requested name is shown only";
                          EXPECT_EQ(DlgGetItemText(6), "Liberation Serif");
                          DlgTypeText(6, "Nowhere Sans");
                      }, 1});
    // The first OK names no installed font: notice 60 at item 6, and the dialog stays.
    DialogScriptPush({kRuleDialog, [] { DlgTypeText(6, "DejaVu Serif"); }, 1});
    // With the replace flag the edited rule takes the selected row's place, so the count stays at
    // two and the selection at row 1.
    ASSERT_TRUE(editFontMappingRule(list, &selected, list.rules()[1], true));
    EXPECT_EQ(requestedNames(list), (std::vector<std::string>{"Arial>Liberation Sans", "Times>DejaVu Serif"}));
    EXPECT_EQ(selected, 1);
    // The refused OK is counted in the same log entry as the accepted one that followed.
    EXPECT_EQ(DialogLog().back().refusals, 1);
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().message, kReplacementNotInstalledNotice);

    // Without the replace flag (a duplicate, say) the edited rule is inserted sorted and
    // selected; an equal requested name is not inserted twice.
    DialogScriptPush({kRuleDialog, nullptr, 1});
    // Courier sorts between Arial and Times, so it lands in row 1 and Times moves to row 2.
    ASSERT_TRUE(editFontMappingRule(list, &selected, {"Courier", "DejaVu Sans Mono"}, false));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(list.count(), 3);
    DialogScriptPush({kRuleDialog, nullptr, 1});
    // The dialog is confirmed and the call answers true, although the list keeps its earlier
    // Courier rule.
    ASSERT_TRUE(editFontMappingRule(list, &selected, {"Courier", "DejaVu Sans"}, false));
    EXPECT_EQ(list.rules()[1].replacement, "DejaVu Sans Mono");

    // Ends with item 2 after typing an installed font, so that only the cancel can be the reason
    // for the unchanged rule.
    DialogScriptPush({kRuleDialog, [] { DlgTypeText(6, "DejaVu Sans"); }, 2});
    EXPECT_FALSE(editFontMappingRule(list, &selected, list.rules()[0], true));
    EXPECT_EQ(list.rules()[0].replacement, "Liberation Sans") << "cancel changes nothing";
}

// The replacement field offers the program's font menu: a row for each font the service
// has, the rule's replacement selected, and a row chosen goes in as the replacement.
TEST_F(FontRuleDialogsTest, TheRuleDialogOffersTheFontMenuForTheReplacement) {
    FontMappingRuleList list;
    list.insertSorted({"Times", "DejaVu Sans"});
    int32_t selected = 0;
    DialogScriptPush({kRuleDialog, [] {
                          const int32_t rows = DlgListRowCount(6);
                          // An assertion that fails inside this lambda leaves only the lambda; the
                          // test itself goes on.
                          ASSERT_GT(rows, 1);
                          std::vector<std::string> names;
                          for (int32_t row = 0; row < rows; ++row) names.push_back(DlgListGetRowText(6, row));
                          // Exactly one row is selected, found through the font number of the name
                          // that set-up wrote into item 6.
                          const std::vector<int32_t> chosen = DlgListSelectedRows(6);
                          ASSERT_EQ(chosen.size(), 1u);
                          EXPECT_EQ(names[size_t(chosen.front())], "DejaVu Sans") << "the replacement's row";
                          const auto serif = std::find(names.begin(), names.end(), "DejaVu Serif");
                          ASSERT_NE(serif, names.end());
                          // The position in names equals the list row, because the names were
                          // collected in row order from 0.
                          DlgChooseRow(6, int32_t(serif - names.begin()));
                          EXPECT_EQ(DlgGetItemText(6), "DejaVu Serif");
                      }, 1});
    ASSERT_TRUE(editFontMappingRule(list, &selected, list.rules()[0], true));
    // The chosen row passes the same OK check as typed text, since both are read from item 6.
    EXPECT_EQ(list.rules()[0].replacement, "DejaVu Serif");
}

}  // namespace
