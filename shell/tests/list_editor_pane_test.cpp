// The list editor pane of command 912 over the font-mapping rules: the items it hides and
// shows, the buttons by selection, deleting the last row, import and export as text files
// and string-pair XML files, OK writing the rules and Cancel leaving them.
#include "shell/commands/list_editor_pane.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fileformat/tests/program_resources.h"
#include "fonts/font_mapping_rules.h"
#include "fonts/tests/test_fonts.h"
#include "modules/preferences_file.h"
#include "shell/commands/run_command.h"
#include "text/stories/storage_checks.h"
#include "toolbox/alerts.h"
#include "toolbox/resources.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/file_dialogs.h"

namespace {

// Every accepted text makes a full round: read, written by writeRuleText and read again, with the
// pairs compared after both reads. Refused texts are checked for the answer alone.
TEST(RuleText, LinesOfTwoNamesApartByATab) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // want counts only where ok is true, so the refused cases leave it empty.
    struct Case {
        std::string text;
        bool ok;
        Pairs want;
        const char* why;
    };
    const Case cases[] = {
        {"Arial\tLiberation Sans\nTimes\tDejaVu Serif\n", true, {{"Arial", "Liberation Sans"}, {"Times", "DejaVu Serif"}}, "two rules"},
        {"Arial\tLiberation Sans\r\n\r\n", true, {{"Arial", "Liberation Sans"}}, "line ends and blank lines"},
        {"", true, {}, "empty"},
        {"Arial Liberation Sans\n", false, {}, "no tab"},
        {"\tLiberation Sans\n", false, {}, "no requested name"},
        {"Arial\t\n", false, {}, "no replacement"},
        {"A\tB\tC\n", false, {}, "a third name"},
        {"A\tB\rC\tD\r", true, {{"A", "B"}, {"C", "D"}}, "lines ended by CR alone"},
        {"A\tB\r\r\nC\tD", true, {{"A", "B"}, {"C", "D"}}, "CR, then CR LF, and no end on the last line"},
        {"A\x01\tB\n", false, {}, "a control character in a name"},
        {"Caf\xe9\t\xff\xfe\n", true, {{"Caf\xe9", "\xff\xfe"}}, "bytes that are no UTF-8 come back as they were"},
        {std::string(255, 'a') + "\tB", true, {{std::string(255, 'a'), "B"}}, "a name of 255 characters"},
        {std::string(256, 'a') + "\tB", false, {}, "a name too long for its field is refused, not cut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The pair put in beforehand shows that a successful read replaces what the vector held
        // instead of adding to it. For the empty text the expected result is no pairs at all, so
        // {"x", "y"} has to go.
        Pairs got = {{"x", "y"}};
        EXPECT_EQ(readRuleText(c.text, &got), c.ok);
        if (c.ok) {
            EXPECT_EQ(got, c.want);
            // got is both source and target here. That works because writeRuleText has finished
            // its string before readRuleText starts to fill the vector. The written text need not
            // equal c.text, since CR line ends and blank lines are not kept as pairs; only the
            // pairs must match.
            EXPECT_EQ(readRuleText(writeRuleText(got), &got), true) << "written back, read again";
            EXPECT_EQ(got, c.want);
        }
    }
}

// Runs command 912 against a preferences file of the test's own. The command finds its file
// through the global preferencesFileRef, so the fixture points that at prefs_ for the length of a
// test, and the tests compare what storedRules() reads back from the same file.
class ListEditorPaneTest : public FontPreferencesTest {
protected:
    // The texts come from the program's resource file, closed again after each test.
    ScopedProgramResources resources_;
    // The base SetUp comes first because prefs_ belongs to the base fixture and is used right
    // after it. Each test then starts from two stored rules, Arial in row 0 and Times in row 1,
    // and the row numbers in the tests rest on that.
    void SetUp() override {
        FontPreferencesTest::SetUp();
        savedPreferences_ = preferencesFileRef;
        preferencesFileRef = prefs_;
        FontMappingRuleList rules;
        rules.insertSorted({"Arial", "Liberation Sans"});
        rules.insertSorted({"Times", "Liberation Serif"});
        // A failed assertion here keeps the test body from running, while TearDown still runs and
        // puts the global back.
        ASSERT_EQ(saveFontMappingRules(rules, prefs_), 0);
        DialogScriptClear();
        DialogLogClear();
    }
    // Undoes the process-wide state that SetUp and the tests change: the preferences reference,
    // the file dialog responder, and the dialog script and log. Left in place, they would reach
    // into whichever test runs next.
    void TearDown() override {
        preferencesFileRef = savedPreferences_;
        FileDialogSetResponder(nullptr);
        DialogScriptClear();
        DialogLogClear();
        FontPreferencesTest::TearDown();
    }
    // Loads the rules anew from the preferences file, so it shows what was saved and not what an
    // open pane holds. A rule comes out as "Arial>Liberation Sans".
    std::vector<std::string> storedRules() const {
        std::vector<std::string> out;
        // The loaded list is kept in a local so that it outlives the loop over its rules().
        const FontMappingRuleList stored = loadFontMappingRules(prefs_);
        for (const FontMappingRule& r : stored.rules()) out.push_back(r.requested + ">" + r.replacement);
        return out;
    }
    // The file dialogs answer with a path in the test's folder.
    void answerFiles(const std::string& name) {
        // The path is worked out here and captured by value, because the responder is called long
        // after this function has returned.
        const std::string path = folder_.pathOf(name);
        // The kind of dialog is ignored, so import and export both get this one path until
        // answerFiles is called again.
        FileDialogSetResponder([path](FileDialogKind, const std::string&, const std::string&, std::string* chosen) {
            *chosen = path;
            return true;
        });
    }
    void writeFile(const std::string& name, const std::string& text) {
        // The unnamed stream closes at the end of the statement, so the whole file is on disk
        // before a command reads it. Binary mode keeps CR and LF exactly as the test gives them.
        std::ofstream(folder_.pathOf(name), std::ios::binary) << text;
    }
    // A file that cannot be opened gives an empty string and no failure of its own, so callers
    // have to compare the contents.
    std::string readFile(const std::string& name) {
        std::ifstream in(folder_.pathOf(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int16_t savedPreferences_ = 0;
};

TEST_F(ListEditorPaneTest, ButtonsFollowTheSelectionAndDeletingTheLastRowSelectsTheNewLast) {
    // The script must be pushed before the command runs. Its steps are carried out while the pane
    // is open, and the item named last then closes it.
    DialogScriptPush({TextListEditorPane::kDialogId, [] {
                          // Items 3 and 5 are hidden; without entries the single text shows
                          // instead of the entry list.
                          for (int16_t item : {3, 5, 10, 11}) EXPECT_TRUE(DlgGetItemState(item) & kItemHidden) << item;
                          EXPECT_FALSE(DlgGetItemState(9) & kItemHidden);
                          // Comparing the whole state, and not one bit of it, also shows that the
                          // button is not hidden.
                          EXPECT_EQ(DlgGetItemState(kListEditorOk), kItemDisabled) << "nothing changed yet";
                          ASSERT_EQ(DlgListRowCount(12), 2);
                          std::string cell;
                          // Rows and columns count from 0: row 1 is the Times rule, and column 1
                          // holds its replacement.
                          ASSERT_TRUE(DlgListGetCellText(12, 1, 1, &cell));
                          EXPECT_EQ(cell, "Liberation Serif");
                          EXPECT_EQ(DlgGetItemState(kListEditorEdit), kItemDisabled);
                          EXPECT_EQ(DlgGetItemState(kListEditorDelete), kItemDisabled);

                          DlgChooseRow(12, 1);
                          EXPECT_EQ(DlgGetItemState(kListEditorEdit), kItemEnabled);
                          EXPECT_EQ(DlgGetItemState(kListEditorDelete), kItemEnabled);
                          EXPECT_EQ(DlgGetItemText(kListEditorDescription), "Requested: Times, Replacement: Liberation Serif");

                          // Two rows: no edit, delete since both may go.
                          DlgListSetRowSelected(12, 0, true);
                          DlgCallItemHit(12, kHitRowChosen, 0);
                          EXPECT_EQ(DlgGetItemState(kListEditorEdit), kItemDisabled);
                          EXPECT_EQ(DlgGetItemState(kListEditorDelete), kItemEnabled);
                          EXPECT_EQ(DlgGetItemText(kListEditorDescription), "");

                          // Deleting the last row selects the new last one.
                          DlgChooseRow(12, 1);
                          DlgClickItem(kListEditorDelete);
                          ASSERT_EQ(DlgListRowCount(12), 1);
                          EXPECT_EQ(DlgListSelectedRows(12), (std::vector<int32_t>{0}));
                          EXPECT_EQ(DlgGetItemState(kListEditorOk), kItemEnabled);
                      },
                      kListEditorCancel});
    EXPECT_EQ(chooseCommand(912), 0) << "the pane runs also when interactive";
    EXPECT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].title, "Font Mapping Rules");
    EXPECT_EQ(storedRules(), (std::vector<std::string>{"Arial>Liberation Sans", "Times>Liberation Serif"}))
        << "cancel writes nothing";

    // The same deletion as above, this time ended by OK. Both rows are there again because the
    // pane loads the stored rules each time it opens, and the cancelled run left them alone.
    DialogScriptPush({TextListEditorPane::kDialogId, [] {
                          DlgChooseRow(12, 1);
                          DlgClickItem(kListEditorDelete);
                      },
                      kListEditorOk});
    EXPECT_EQ(chooseCommand(912), 0);
    EXPECT_EQ(storedRules(), (std::vector<std::string>{"Arial>Liberation Sans"}));
}

TEST_F(ListEditorPaneTest, RulesGoOutToTextFilesAndComeBackFromThem) {
    writeFile("in.txt", "Courier\tDejaVu Sans\n");
    answerFiles("in.txt");
    // The steps capture this because they call answerFiles in the middle of the dialog.
    DialogScriptPush({TextListEditorPane::kDialogId, [this] {
                          // In this pane the first extra button imports and the second one
                          // exports.
                          DlgClickItem(kListEditorExtra1);
                          // Two stored rules and one imported make three, and Courier falls
                          // between Arial and Times, which puts it in row 1.
                          ASSERT_EQ(DlgListRowCount(12), 3);
                          EXPECT_EQ(DlgListGetRowText(12, 1), "Courier") << "sorted in";
                          EXPECT_EQ(DlgListSelectedRows(12), (std::vector<int32_t>{1})) << "the imported rule selected";
                          // Without this change of answer the export would be written over in.txt.
                          answerFiles("out.txt");
                          DlgClickItem(kListEditorExtra2);
                      },
                      kListEditorOk});
    EXPECT_EQ(chooseCommand(912), 0);
    // The file was written at the click, before OK, so it shows that export takes the rows of the
    // open pane, the imported Courier included, and not the stored rules.
    EXPECT_EQ(readFile("out.txt"), "Arial\tLiberation Sans\nCourier\tDejaVu Sans\nTimes\tLiberation Serif\n");
    EXPECT_EQ(storedRules(),
              (std::vector<std::string>{"Arial>Liberation Sans", "Courier>DejaVu Sans", "Times>Liberation Serif"}));

    // A file that holds no rules: the message, and nothing imported.
    writeFile("bad.txt", "Courier DejaVu Sans\n");
    answerFiles("bad.txt");
    // Cleared so that the single alert expected below can come only from this import.
    AlertLogClear();
    DialogScriptPush({TextListEditorPane::kDialogId, [] {
                          DlgClickItem(kListEditorExtra1);
                          // Three rows, because the run before stored Courier. OK staying disabled
                          // shows that a refused import does not count as a change.
                          EXPECT_EQ(DlgListRowCount(12), 3);
                          EXPECT_EQ(DlgGetItemState(kListEditorOk), kItemDisabled);
                      },
                      kListEditorCancel});
    EXPECT_EQ(chooseCommand(912), 0);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text, "The file holds no font-mapping rules that can be read.");
}

// A file name ending in ".xml" takes the rules out as a string-pair XML file (each pair a
// requested name and its replacement), and import reads such a file as well as text.
TEST_F(ListEditorPaneTest, RulesGoOutToStringPairXmlFilesAndComeBackFromThem) {
    // The capitals are deliberate: the ending must select the XML form whatever its case.
    answerFiles("out.XML");
    // Cancel ends the dialog, yet the file must exist afterwards, since export writes at once and
    // does not wait for OK.
    DialogScriptPush({TextListEditorPane::kDialogId, [] { DlgClickItem(kListEditorExtra2); }, kListEditorCancel});
    EXPECT_EQ(chooseCommand(912), 0);
    const std::string bytes = readFile("out.XML");
    const std::u16string prefix = exchangeFilePrefix();
    ASSERT_GE(bytes.size(), prefix.size() * 2);
    // The prefix is compared as it lies in memory, two bytes to a UTF-16 unit, so the file is
    // expected in the byte order of the machine running the test.
    EXPECT_EQ(bytes.compare(0, prefix.size() * 2, reinterpret_cast<const char*>(prefix.data()), prefix.size() * 2), 0)
        << "the exchange files' UTF-16 form";
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    Pairs read;
    ASSERT_TRUE(readRuleFile(bytes, &read));
    EXPECT_EQ(read, (Pairs{{"Arial", "Liberation Sans"}, {"Times", "Liberation Serif"}}));

    // Names in other scripts come in through import, sorted among the others.
    ASSERT_TRUE(writeRuleFile(folder_.pathOf("in.xml"), {{"Ärger Grotesk", "DejaVu Sans"}, {"明朝", "DejaVu Serif"}}));
    answerFiles("in.xml");
    DialogScriptPush({TextListEditorPane::kDialogId, [] {
                          DlgClickItem(kListEditorExtra1);
                          EXPECT_EQ(DlgListRowCount(12), 4);
                      },
                      kListEditorOk});
    EXPECT_EQ(chooseCommand(912), 0);
    EXPECT_EQ(storedRules(), (std::vector<std::string>{"Arial>Liberation Sans", "Times>Liberation Serif",
                                                       "Ärger Grotesk>DejaVu Sans", "明朝>DejaVu Serif"}));

    // A pair file holding a rule the list may not keep is refused whole, as a text file is.
    struct Case {
        Pairs rules;
        const char* why;
    };
    // The writer accepts all three of these files, so it is the reader that enforces what a rule
    // may be. The last case starts with a good rule, to show that one bad rule refuses the good
    // ones too.
    for (const Case& c : {Case{{{"Courier", ""}}, "an empty replacement"},
                          Case{{{std::string(256, 'n'), "DejaVu Sans"}}, "a name of 256 characters"},
                          Case{{{"Arial", "Liberation Sans"}, {"Courier", "Dejavu\tSans"}}, "a control character"}}) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(writeRuleFile(folder_.pathOf("odd.xml"), c.rules));
        // A refused read must leave the caller's vector alone, whereas a successful one replaces
        // its contents. The pair put in here would show any change.
        Pairs got{{"kept", "as it was"}};
        EXPECT_FALSE(readRuleFile(readFile("odd.xml"), &got));
        EXPECT_EQ(got, (Pairs{{"kept", "as it was"}}));
    }
    // Round trips: no rules, names of the longest length kept (255 bytes, in other scripts
    // too), and a thousand rules, each pair back in its place.
    const std::string longest(255, 'w'), longestCjk = std::string(84, 'x') + [] {
        std::string s;
        for (int i = 0; i < 57; ++i) s += "\xE6\x98\x8E";  // 171 bytes of 明
        return s;
    }();
    ASSERT_EQ(longestCjk.size(), 255u);
    Pairs thousand;
    // The numbers run against each other, "Font 0" with 999 and "Font 999" with 0, so a shifted or
    // swapped pair shows. "Font 10" also follows "Font 9" here, which is not sorted order, so the
    // file has to keep the order it was given.
    for (int i = 0; i < 1000; ++i) thousand.emplace_back("Font " + std::to_string(i), "Замена " + std::to_string(999 - i));
    for (const Pairs& rules : {Pairs{}, Pairs{{longest, longestCjk}, {longestCjk, longest}}, thousand}) {
        ASSERT_TRUE(writeRuleFile(folder_.pathOf("trip.xml"), rules));
        Pairs got;
        ASSERT_TRUE(readRuleFile(readFile("trip.xml"), &got));
        EXPECT_EQ(got, rules);
    }
    // A text the file cannot hold is not written, and the file there stays as it was; a file
    // cut short is no file of rules.
    const std::string before = readFile("trip.xml");
    // XML 1.0 has no way to hold the character U+0001. The write must fail before it touches the
    // file that is already there.
    EXPECT_FALSE(writeRuleFile(folder_.pathOf("trip.xml"), {{"A\x01", "B"}}));
    EXPECT_EQ(readFile("trip.xml"), before);
    Pairs got;
    EXPECT_FALSE(readRuleFile(before.substr(0, before.size() / 2), &got));
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(readRuleFile(readFile("out.XML"), &read)) << "the exported file still reads";
}

TEST_F(ListEditorPaneTest, AFileOfOneMegabyteIsReadAndOneByteMoreIsRefused) {
    // Lines of 256 bytes: a requested name of 243 characters, a tab, an installed font and LF.
    std::string text;
    // A line takes 238 + 5 + 1 + 11 + 1 = 256 bytes, so the loop stops after 4096 lines at exactly
    // 1048576 bytes. The numbers 00000 to 04095 make each requested name different.
    for (int i = 0; text.size() < (1u << 20); ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%05d", i);
        text += std::string(238, 'f') + number + "\tDejaVu Sans\n";
    }
    ASSERT_EQ(text.size(), 1u << 20);
    struct Case {
        std::string text;
        int32_t rows;
        const char* why;
    };
    // An accepted file gives the two stored rules and one for each line, 2 + 4096 = 4098 rows. A
    // refused one leaves 2.
    const Case cases[] = {
        {text, 2 + int32_t(text.size() / 256), "exactly one megabyte"},
        {text + "x", 2, "one byte more"},
        {std::string(256, 'n') + "\tDejaVu Sans\n", 2, "a name of 256 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        writeFile("big.txt", c.text);
        answerFiles("big.txt");
        AlertLogClear();
        // Capturing c by reference works because the dialog opens and closes within this pass of
        // the loop.
        DialogScriptPush({TextListEditorPane::kDialogId, [&c] {
                              DlgClickItem(kListEditorExtra1);
                              EXPECT_EQ(DlgListRowCount(12), c.rows);
                          },
                          kListEditorCancel});
        // Every run ends in Cancel, so each case starts again from the same two stored rules.
        EXPECT_EQ(chooseCommand(912), 0);
        // A row count of 2 doubles as the sign of a refused file, which must raise one alert; an
        // accepted file raises none.
        EXPECT_EQ(AlertLog().size(), c.rows == 2 ? 1u : 0u) << "a refused file says so";
        EXPECT_EQ(storedRules(), (std::vector<std::string>{"Arial>Liberation Sans", "Times>Liberation Serif"}))
            << "cancel leaves the stored rules";
    }
}

}  // namespace

namespace {

// A pane of named entries and popup choices: they are asked for once and fill the list.
class NamesPane : public ListEditorPane {
public:
    // The pane is run directly as dialog 700 over a plain TextListModel, with no command and no
    // preferences behind it.
    NamesPane() : ListEditorPane(700, 0, std::make_unique<TextListModel>()) {}
    // Counts its calls, so that a pane asking for its entries again, say at a redraw, would show
    // up in asked.
    void fillEntries(std::vector<ListEditorEntry>& out) override {
        ++asked;
        out = {{"Tulip", 1}, {"Rose", 2}};
    }
    void fillChoices(std::vector<ListEditorEntry>& out) override { out = {{"Bulb", 7}}; }
    int asked = 0;
};

TEST(ListEditorPaneEntries, EntriesAreAskedForOnceAndShowInTheList) {
    DialogScriptClear();
    NamesPane pane;
    DialogScriptPush({700, [] {
                          EXPECT_EQ(DlgListRowCount(kListEditorList), 2);
                          EXPECT_EQ(DlgListGetRowText(kListEditorList, 1), "Rose");
                          EXPECT_EQ(DlgListRowCount(kListEditorChoices), 1);
                          // The reverse of the font-mapping pane: with named entries the list
                          // shows and the single text is hidden.
                          EXPECT_TRUE(DlgGetItemState(kListEditorSingleText) & kItemHidden);
                          EXPECT_TRUE(DlgGetItemState(kListEditorExtra1) & kItemHidden) << "no handler for item 7";
                      },
                      kListEditorCancel});
    DlgRunModal(&pane);
    // Checked after the dialog has closed, so the count covers opening, running and closing the
    // pane.
    EXPECT_EQ(pane.asked, 1);
    // This test has no fixture to clean up after it, so it clears the shared script and log
    // itself.
    DialogScriptClear();
    DialogLogClear();
}

}  // namespace
