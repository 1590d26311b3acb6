// The EPS pane and the EPS options dialog run from scripts: only EPS sets offered, a set
// applied, the change mark and the selected set, Cancel giving back the settings, the EPS
// block and the font options byte for byte, and save-now closing both as accepted.
#include "output/ui/eps_dialogs.h"

#include <gtest/gtest.h>

#include "toolbox/interface_texts.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "modules/hook_bus.h"
#include "output/eps_header.h"
#include "output/eps_job.h"
#include "output/output_error.h"
#include "output/output_kind_adapter.h"
#include "output/postscript_job.h"
#include "output/print_settings_objects.h"
#include "output/settings_folder.h"
#include "output/ui/print_dialog_texts.h"
#include "output/ui/set_name_dialog.h"
#include "output/tests/run_kind.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_entries.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "resources/tests/program_resources.h"
#include "toolbox/alerts.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/text_string.h"
#include "toolbox/ui/file_dialogs.h"

namespace {

// The row of the popup with the text, -1 for none (other tests may leave sets behind).
int32_t rowOf(int16_t popup, const std::string& text) {
    for (int32_t row = 0; row < DlgListRowCount(popup); ++row)
        if (DlgListGetRowText(popup, row) == text) return row;
    return -1;
}

// Holds the settings, EPS options and font options itself and hands out pointers to them, so
// whatever a dialog writes shows at once in record and fonts. The tests compare these members with
// copies taken earlier.
class FakeEpsJob : public EpsSetUpJob {
public:
    explicit FakeEpsJob(int32_t document) : document_(document) {
        defaultPrintSettings(record, false);
        // The two fonts start with different bytes, which lets a change of either show when the
        // whole map is compared.
        fonts.fonts = {{3, 1}, {7, 0}};
    }
    // The handles in the device record belong to this job and are given back with it.
    ~FakeEpsJob() override {
        HandleDisposeClear(&device_.paperSizes);
        HandleDisposeClear(&device_.resolutions);
        HandleDisposeClear(&device_.spotScreens);
    }
    int32_t documentId() const override { return document_; }
    PrintSettings* settings() override { return &record.settings; }
    EpsOptions* epsOptions() override { return &record.options; }
    FontOptions* fontOptions() override { return &fonts; }
    OutputDeviceRecord* device() override { return &device_; }
    // Reports a range that is not fixed and covers page 2 alone, which is why the pane's page item
    // is expected to read "2" when it opens.
    void pageRange(bool* fixed, int16_t* first, int16_t* last) override {
        *fixed = false;
        *first = *last = 2;
    }
    void setEpsPage(int16_t page) override { chosenPage = page; }
    // Counts the commits, so a test can tell one announcement from none or several.
    void settingsChanged() override { ++changes; }
    EpsSettings record{};
    FontOptions fonts{kEpsKindCode};
    int16_t chosenPage = 0;
    int changes = 0;

private:
    int32_t document_;
    OutputDeviceRecord device_;
};

// Gives each test a document, one EPS set with known values and one print set that must never turn
// up among the EPS sets.
class EpsDialogsTest : public ::testing::Test {
protected:
    // The order matters: addSet works on tables, so that pointer is fetched first, and storeToSet
    // needs the set that addSet returned.
    void SetUp() override {
        startHookBus();
        uint16_t handle = 0;
        registerHookHandler(kSettingsTablesHook, offerSettingsTables, 1, 900, &handle);
        giveSpreads(doc.record(), {1}, {1, 1, 1});
        getDefaultResourceTables(&tables);
        eps = addSet("Press EPS", kEpsKindCode);
        addSet("Proof print", kPrintKindCode);
        EpsFormSettingsObject form;
        // 0x20000 is 2.0 in 16.16 fixed point, the reciprocal of a 50 % scale. Together with
        // option18 at 2 it is how the tests recognise that this set was applied.
        form.settings.settings.inverseScale = 0x20000;
        form.settings.options.option18 = 2;
        form.storeToSet(tables, eps);
        AlertLogClear();
        // Alerts are answered with 1 at once, so a test that raises one does not wait for a user.
        AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
        DialogScriptClear();
    }
    void TearDown() override {
        // The sets are looked up by name because "Fresh EPS" is made through a dialog in one test
        // only; a name that is not found is passed over. A set left behind would show up as an
        // extra row in later tests.
        for (const char* name : {"Press EPS", "Proof print", "Fresh EPS"}) {
            OutputSettingsDocument* set = nullptr;
            const String text(name);
            int32_t id = -1;
            if (apiFindOutputSettingsByName(tables, text.ref(), &set) == 0 && set && apiOutputSettingsId(set, &id) == 0)
                deleteResource(tables, 7, id, -1);
        }
        DialogScriptClear();
        AlertLogClear();
        stopHookBus();
    }
    // Creates the set and then fetches its record by the id it was given, since callers need the
    // record. A failed add is reported but does not end the set-up.
    OutputSettingsDocument* addSet(const char* name, uint32_t kind) {
        const String text(name);
        int32_t id = -1;
        OutputSettingsDocument* set = nullptr;
        EXPECT_EQ(addOutputStyle(tables, kind, text.ref(), &id), 0);
        apiOutputSettingsById(tables, id, &set);
        return set;
    }

    ProgramResources resources;
    ScopedTestDocument doc;
    ResourceTables* tables = nullptr;
    OutputSettingsDocument* eps = nullptr;
};

// Two dialogs are nested here: the pane's script clicks the options button, and the options dialog
// then takes its own script. In that inner dialog option18 goes from 1 to 2 by the set and to 0 by
// the popup, and Cancel has to bring back 1.
TEST_F(EpsDialogsTest, OnlyEpsSetsAreOfferedAndCancelGivesEverythingBack) {
    FakeEpsJob job(doc.id());
    job.record.options.option18 = 1;
    const EpsSettings before = job.record;
    const FontOptions fontsBefore = job.fonts;
    // Starts at a value that is neither 0 nor 1, so the 1 expected at the end must have been
    // written by the pane.
    uint8_t commit = 9;
    EpsPane pane(&job, &commit);
    for (const auto& [set, owner] : pane.styles()) EXPECT_EQ(settingsTypeCode(*set), kEpsKindCode) << set->name();
    const size_t offered = pane.styles().size();

    DialogScriptPush({EpsPane::kDialogId, [&] {
        EXPECT_EQ(DlgGetItemText(EpsPane::kPageLabel), "2");
        // The popup has one row more than there are sets, the row for no set at index 0. A real
        // set therefore has to be found above 0.
        ASSERT_EQ(DlgListRowCount(EpsPane::kStylePopup), int32_t(offered) + 1);
        EXPECT_EQ(rowOf(EpsPane::kStylePopup, "Proof print"), -1);
        const int32_t press = rowOf(EpsPane::kStylePopup, "Press EPS");
        ASSERT_GT(press, 0);
        // The options dialog changes everything, then is cancelled.
        DlgClickItem(EpsPane::kOptionsButton);
        // By now the options dialog has run and been cancelled, so the job must match the copies
        // taken before the pane was built.
        EXPECT_EQ(std::memcmp(&job.record, &before, sizeof before), 0);
        EXPECT_TRUE(job.fonts == fontsBefore);
        EXPECT_FALSE(pane.edited());
        EXPECT_EQ(DlgListGetRowText(EpsPane::kStylePopup, 0), printDialogText(kSetRowNone));
        // Row 0 applies nothing but marks the pane edited.
        DlgChooseRow(EpsPane::kStylePopup, 0);
        EXPECT_EQ(std::memcmp(&job.record, &before, sizeof before), 0);
        EXPECT_TRUE(pane.edited());
        DlgChooseRow(EpsPane::kStylePopup, press);
        EXPECT_EQ(job.record.settings.inverseScale, 0x20000);
        // The typed page is not checked until the pane has been accepted, when setEpsPage has put
        // 3 into chosenPage.
        DlgTypeText(EpsPane::kPageLabel, "3");
    }, 1});
    DialogScriptPush({EpsOptionsDialog::kDialogId, [&] {
        const int32_t rows = DlgListRowCount(EpsOptionsDialog::kSetPopup);
        // Two rows more than the sets: the row for no set in front and the row that makes a new
        // set at the end.
        ASSERT_EQ(rows, int32_t(offered) + 2);
        EXPECT_EQ(DlgListGetRowText(EpsOptionsDialog::kSetPopup, rows - 1), printDialogText(kSetRowNewEps));
        DlgChooseRow(EpsOptionsDialog::kSetPopup, rowOf(EpsOptionsDialog::kSetPopup, "Press EPS"));
        EXPECT_EQ(job.record.options.option18, 2);
        EXPECT_EQ(DlgGetItemInt(EpsOptionsDialog::kOptionPopup), 2);
        DlgChooseRow(EpsOptionsDialog::kOptionPopup, 0);
        EXPECT_EQ(job.record.options.option18, 0);
        // The font map is changed directly in the job, past any item of the dialog, to show that
        // Cancel restores the font options as well as the EPS block.
        job.fonts.fonts[3] = 0;
    }, 2});
    // Item 1 accepts the pane, yet the run reports 2. Starting from 1 proves that the result was
    // really written.
    int32_t result = 1;
    ASSERT_EQ(DlgRunModal2(&pane, &result), 0);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(commit, 1);
    EXPECT_EQ(job.chosenPage, 3);
    // Nothing may be left in the queue, which shows that the options dialog did open and take its
    // script.
    EXPECT_EQ(DialogScriptPending(), 0u);
}

TEST_F(EpsDialogsTest, TheOptionsDialogMarksOnceAndSavesNow) {
    FakeEpsJob job(doc.id());
    EpsJobAdapter adapter(&job);
    OfferedSets sets = offeredSets(kEpsKindCode, doc.id(), nullptr);
    OutputSettingsDocument* selected = nullptr;
    uint8_t saveNow = 0, marked = 0;
    // The dialog writes the selected set and both flags through these pointers while it is open,
    // so the script can check them between two steps.
    EpsOptionsDialog dialog(&adapter, &selected, &sets, &saveNow, &marked);
    DialogScriptPush({EpsOptionsDialog::kDialogId, [&] {
        const int32_t press = rowOf(EpsOptionsDialog::kSetPopup, "Press EPS");
        // Counted before a set is added, so rows - 1 is the index of the new-set row at this
        // point.
        const int32_t rows = DlgListRowCount(EpsOptionsDialog::kSetPopup);
        ASSERT_GT(press, 0);
        DlgChooseRow(EpsOptionsDialog::kSetPopup, press);
        EXPECT_EQ(selected, eps);
        EXPECT_EQ(marked, 1);
        // A changed setting marks the set row once and forgets the selected set.
        DlgChooseRow(EpsOptionsDialog::kOptionPopup, 1);
        DlgChooseRow(EpsOptionsDialog::kOptionPopup, 0);
        EXPECT_EQ(DlgListGetRowText(EpsOptionsDialog::kSetPopup, press), std::string(kSetChangeMark) + "Press EPS");
        EXPECT_EQ(selected, nullptr);
        // The name dialog cancelled keeps the row; confirmed, the new set is chosen.
        DlgChooseRow(EpsOptionsDialog::kSetPopup, rows - 1);
        EXPECT_EQ(DlgGetItemInt(EpsOptionsDialog::kSetPopup), press);
        DlgChooseRow(EpsOptionsDialog::kSetPopup, rows - 1);
        EXPECT_EQ(DlgListGetRowText(EpsOptionsDialog::kSetPopup, press), "Press EPS") << "the mark is gone";
        ASSERT_EQ(DlgListRowCount(EpsOptionsDialog::kSetPopup), rows + 1);
        // The new set takes the place the new-set row had, and the list is one row longer. With 4
        // rows before, "Fresh EPS" is at index 3 of 5.
        EXPECT_EQ(DlgListGetRowText(EpsOptionsDialog::kSetPopup, rows - 1), "Fresh EPS");
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->name(), "Fresh EPS");
        // The script itself would end with 2, the Cancel item. Save-now has to close the dialog
        // before that, or accepted() would not hold.
        DlgClickItem(EpsOptionsDialog::kSaveNow);
    }, 2});
    // The new-set row is chosen twice above, and each choice runs the name dialog, which takes
    // these two scripts in the order pushed: first Cancel, then a typed name and OK.
    DialogScriptPush({SetNameDialog::kDialogId, nullptr, 2});
    DialogScriptPush({SetNameDialog::kDialogId, [] { DlgTypeText(SetNameDialog::kName, "Fresh EPS"); }, 1});
    int32_t result = 2;
    DlgRunModal2(&dialog, &result);
    EXPECT_EQ(result, 2) << "save-now closes as accepted";
    EXPECT_EQ(saveNow, 1);
    EXPECT_TRUE(dialog.accepted());
    EXPECT_EQ(job.changes, 1) << "the job's commit";
}

TEST_F(EpsDialogsTest, TheSetNameDialogRefusesLongTakenAndReservedNames) {
    struct Case {
        std::string typed;
        int32_t message;  // 0: accepted
    };
    // The lengths allowed are 1 to 64: 65 characters and the empty name are refused for length,
    // and 64 pass. The texts of the popup's two special rows count as taken, so no set can be
    // mistaken for one of them.
    for (const Case& c : std::vector<Case>{{std::string(65, 'n'), kSetNameLengthMessage},
                                           {"Press EPS", kSetNameTakenMessage},
                                           {printDialogText(kSetRowNone), kSetNameTakenMessage},
                                           {printDialogText(kSetRowNewEps), kSetNameTakenMessage},
                                           {"", kSetNameLengthMessage},
                                           {std::string(64, 'n'), 0}}) {
        SCOPED_TRACE(c.typed);
        // Emptied for each case, because the log is expected to hold exactly one alert or none for
        // this name alone.
        AlertLogClear();
        AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
        std::string name;
        DialogScriptPush({SetNameDialog::kDialogId, [&] { DlgTypeText(SetNameDialog::kName, c.typed); }, 1});
        // After a refusal the name dialog is still to be dealt with, so a second script leaves it
        // by Cancel and askNewSetName returns false. An accepted name uses up the first script
        // only.
        if (c.message) DialogScriptPush({SetNameDialog::kDialogId, nullptr, 2});
        EXPECT_EQ(askNewSetName(kEpsKindCode, &name), c.message == 0);
        ASSERT_EQ(AlertLog().size(), c.message ? 1u : 0u);
        if (c.message) EXPECT_EQ(AlertLog()[0].message, c.message);
        else EXPECT_EQ(name, c.typed);
    }
}

// The name dialog is titled by its kind and proposes a name no set of the tables has, which
// OK takes as it stands.
TEST_F(EpsDialogsTest, TheSetNameDialogsTitleAndProposedName) {
    struct Case {
        uint32_t kind;
        std::string title;
    };
    // The third code belongs to neither kind: its title is empty, but a name is still proposed and
    // accepted.
    for (const Case& c : std::vector<Case>{{kPrintKindCode, InterfaceStringText(695)},
                                           {kEpsKindCode, InterfaceStringText(696)},
                                           {fourCC("XXXX"), std::string()}}) {
        SCOPED_TRACE(c.title);
        // Guards the table itself. If a text of the two real kinds were missing, an empty title
        // would match an empty expectation and the title check would prove nothing.
        EXPECT_EQ(c.title.empty(), c.kind != kPrintKindCode && c.kind != kEpsKindCode);
        DialogLogClear();
        AlertLogClear();
        std::string proposed;
        // The script only reads the name field and then presses OK, so the name returned has to be
        // the proposed one, unchanged.
        DialogScriptPush({SetNameDialog::kDialogId, [&] { proposed = DlgGetItemText(SetNameDialog::kName); }, 1});
        std::string name;
        EXPECT_TRUE(askNewSetName(c.kind, &name));
        ASSERT_EQ(DialogLog().size(), 1u);
        EXPECT_EQ(DialogLog()[0].title, c.title);
        EXPECT_FALSE(proposed.empty());
        EXPECT_EQ(name, proposed);
        EXPECT_TRUE(AlertLog().empty()) << "the proposed name is no set's";
    }
}

// The EPS kind's job run as the EPS command runs it: the pane names the page, a style is
// applied and kept in the document, and the page goes to the chosen file as an EPS file
// with its bounding box; a cancelled pane or file dialog writes nothing.
TEST_F(EpsDialogsTest, TheEpsExportWritesThePageThePaneNames) {
    TempFolder dir;
    const std::string path = dir.pathOf("page.eps");
    installPostScriptJobParts();
    startOutputKinds();
    flushPendingHookRegistrations(kProgramOwnerCode);
    setEpsSetUpRunner(runEpsExportSetUp);
    bool fileChosen = true;
    std::string offered;
    // On entry chosen holds the name the program proposes, which is saved before the path in the
    // temporary folder replaces it. The return value tells whether a file was picked, so clearing
    // fileChosen later turns the same responder into a cancelled dialog.
    FileDialogSetResponder([&](FileDialogKind kind, const std::string&, const std::string& suffix, std::string* chosen) {
        EXPECT_EQ(kind, FileDialogKind::save);
        EXPECT_EQ(suffix, ".eps");
        offered = *chosen;
        *chosen = path;
        return fileChosen;
    });
    DialogScriptPush({EpsPane::kDialogId, [&] {
        DlgChooseRow(EpsPane::kStylePopup, rowOf(EpsPane::kStylePopup, "Press EPS"));
        DlgTypeText(EpsPane::kPageLabel, "3");
    }, 1});
    EXPECT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
    // The file dialog offers the layout's name and the page's.
    EXPECT_EQ(offered, doc.record().name.str() + "_3.eps");
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The style's preview kind 1 puts the DOS EPS header before the PostScript.
    DosEpsHeader header;
    ASSERT_TRUE(readDosEpsHeader(reinterpret_cast<const uint8_t*>(file.data()), int32_t(file.size()), &header));
    // The style writes DCS plates after the composite: the header frames the composite.
    ASSERT_LE(uint64_t(header.postScriptLength) + 32, file.size());
    // The PostScript starts at byte 32, after the header, and the length in the header cuts off
    // the plates behind it. Positions found from here on count from the start of this part, not of
    // the file.
    const std::string eps = file.substr(32, header.postScriptLength);
    EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u) << eps.substr(0, 80);
    // 306 by 396 points is half of a 612 by 792 page.
    EXPECT_NE(eps.find("%%BoundingBox: 0 0 306 396 \n"), std::string::npos) << "the page at the style's 50 %";
    const size_t setupAt = eps.find("%%BeginSetup");
    ASSERT_NE(setupAt, std::string::npos);
    // The search is narrowed to the setup section, so the name may occur elsewhere in the file
    // without failing the check.
    const std::string setup = eps.substr(setupAt, eps.find("%%EndSetup") - setupAt);
    EXPECT_EQ(setup.find("gRequestPageSize"), std::string::npos) << "no page size asked";
    // The comment gives the page's label and then its position in the file: page 3 of the document
    // is the first and only one written.
    EXPECT_NE(eps.find("%%Page: 3 1\n"), std::string::npos) << "the page the pane named";
    EXPECT_EQ(eps.find("%%Page: 1 "), std::string::npos);
    // The trailer names the resources the header defers, then the file ends.
    const std::string end = "%%DocumentNeededResources:\n%%EOF\n";
    // std::min keeps the start position from wrapping. With 10 bytes of output and an end of 33, a
    // plain subtraction would give a huge offset and substr would throw instead of letting the
    // check fail.
    EXPECT_EQ(eps.substr(eps.size() - std::min(eps.size(), end.size())), end) << "one trailer, one end of file";
    const size_t trailer = eps.find("end\n\n%%Trailer\n%%DocumentSuppliedResources: procset ");
    EXPECT_NE(trailer, std::string::npos) << eps.substr(eps.size() - std::min<size_t>(eps.size(), 200));
    // The text searched for above begins with "end" and two line ends, 5 characters in all, so the
    // trailer comment itself sits at trailer + 5. As rfind gives the last match, no second trailer
    // follows.
    EXPECT_EQ(eps.rfind("%%Trailer"), trailer + 5);
    // "%%EOF" with its line end is 6 characters. The first match being that close to the end means
    // there is no earlier one.
    EXPECT_EQ(eps.find("%%EOF"), eps.size() - 6);
    EpsFormSettingsObject kept;
    kept.loadFromDocument(&doc.record());
    EXPECT_EQ(kept.settings.settings.inverseScale, 0x20000) << "the style stays with the document";

    // The first round leaves the pane by item 2. The second accepts the pane with 1 and has the
    // file dialog refuse, so both ways out must give the same user-stop code.
    for (bool pane : {false, true}) {
        SCOPED_TRACE(pane ? "the file dialog cancelled" : "the pane cancelled");
        // The file of the previous run is removed first, or it would be taken for one written by
        // the cancelled run.
        std::remove(path.c_str());
        fileChosen = !pane;
        DialogScriptPush({EpsPane::kDialogId, nullptr, pane ? int16_t(1) : int16_t(2)});
        EXPECT_EQ(runKindForDocument(kEpsKindCode, doc.id()), kOutputUserStop);
        EXPECT_FALSE(std::ifstream(path).good());
    }
    // The responder refers to locals of this test, so it must be gone before they are. The runner
    // and the job parts are set for the whole program and are taken back for the tests that
    // follow.
    FileDialogSetResponder(nullptr);
    setEpsSetUpRunner(nullptr);
    setOutputJobParts({});
    stopOutputKinds();
}

}  // namespace
