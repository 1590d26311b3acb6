// The print dialog run from scripts over a document: the printers of a fake service with
// print to file first, a set applied and a new one named, the change mark, copies and
// collate, spreads and fit giving back what they cleared, the pages field's checks, the
// result byte and the job's commit; and the print command's job set up through the dialog.
#include "output/ui/print_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/modified_state.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "modules/hook_bus.h"
#include "output/output_error.h"
#include "output/output_kind_adapter.h"
#include "output/ui/colour_output_pages.h"
#include "output/output_kinds.h"
#include "output/postscript_job.h"
#include "output/print_command_job.h"
#include "output/print_settings_objects.h"
#include "output/settings_folder.h"
#include "output/sheet_placement.h"
#include "output/ui/output_dialog_pages.h"
#include "output/ui/output_information_pane.h"
#include "output/ui/output_set_popup.h"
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
#include "toolbox/printer_service.h"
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

using D = PrintDialog;
constexpr uint32_t kCollate = 1u << 5, kSequence = 0x180;

class PrintDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        uint16_t handle = 0;
        registerHookHandler(kSettingsTablesHook, offerSettingsTables, 1, 900, &handle);
        auto fake = std::make_unique<FakePrinterBackend>();
        fake->list = {{"Laser", true, true}, {"Inkjet", false, false}};
        printers = fake.get();
        setPrinterBackend(std::move(fake));
        giveSpreads(doc.record(), {1}, {1, 1, 1, 1});
        getDefaultResourceTables(&tables);
        // A stored print set whose settings differ from the document's.
        const String name("Proofs");
        int32_t id = -1;
        ASSERT_EQ(addOutputStyle(tables, kPrintKindCode, name.ref(), &id), 0);
        apiOutputSettingsById(tables, id, &proofs);
        PrintFormSettingsObject form;
        form.settings.outputFlags = kOutputPortrait | kOutputOption6 | 0x100;
        form.settings.inverseScale = 0x8000;
        form.storeToSet(tables, proofs);
        AlertLogClear();
        // Messages only inform (a missing printer description among them).
        AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
        DialogScriptClear();
        DialogLogClear();
    }
    void TearDown() override {
        setPrinterBackend(nullptr);
        for (OutputSettingsDocument* set : {proofs, made}) {
            int32_t id = -1;
            if (set && apiOutputSettingsId(set, &id) == 0) deleteResource(tables, 7, id, -1);
        }
        DialogScriptClear();
        AlertLogClear();
        stopHookBus();
    }
    static int32_t messages(int32_t number) {
        int32_t n = 0;
        for (const AlertRecord& r : AlertLog()) n += r.message == number;
        return n;
    }
    static PrintSettings& settingsOf(PrintCommandJob& job) { return *job.settings(); }

    ProgramResources resources;
    ScopedTestDocument doc;
    FakePrinterBackend* printers = nullptr;
    ResourceTables* tables = nullptr;
    OutputSettingsDocument* proofs = nullptr;
    OutputSettingsDocument* made = nullptr;
};

TEST_F(PrintDialogTest, PrintersSetsSwitchesAndPagesThroughOneRun) {
    PrintCommandJob job(doc.id());
    PrintSettings& s = settingsOf(job);
    s.outputFlags = kOutputPortrait | kCollate | kOutputOption6 | 0x80 | kOutputAutomaticTiling;
    s.extraFlags = kPositionCentredDown;
    s.inverseScale = 0x10000;
    uint8_t print = 7;
    D dialog(&job, &print);
    const int32_t offered = int32_t(dialog.printSets().size());

    DialogScriptPush({D::kDialogId, [&] {
        DialogRecord* shown = nullptr;
        DlgGetContext(0, &shown);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->title.rfind("Print ", 0), 0u) << shown->title;
        // The printers: print to file first and chosen, then the service's.
        ASSERT_EQ(DlgListRowCount(D::kPrinterPopup), 3);
        EXPECT_EQ(DlgListGetRowText(D::kPrinterPopup, 0), kPrintToFilePrinter);
        EXPECT_EQ(DlgGetItemInt(D::kPrinterPopup), 0);
        EXPECT_TRUE(job.isPostScriptPrinter());
        DlgChooseRow(D::kPrinterPopup, 2);
        EXPECT_EQ(job.printer().name, "Inkjet");
        EXPECT_FALSE(job.isPostScriptPrinter());
        // A printer gone from the system: the one before stays chosen.
        printers->list.pop_back();
        DlgChooseRow(D::kPrinterPopup, 2);
        EXPECT_EQ(job.printer().name, "Inkjet");
        DlgChooseRow(D::kPrinterPopup, 1);
        EXPECT_EQ(job.printer().name, "Laser");

        // Copies: one copy clears collate, two give it back.
        DlgTypeText(D::kCopiesField, "1");
        EXPECT_FALSE(s.outputFlags & kCollate);
        EXPECT_FALSE(DlgGetItemState(D::kCollateBox) & kItemEnabled);
        DlgTypeText(D::kCopiesField, "2");
        EXPECT_EQ(job.copies, 2);
        EXPECT_TRUE(s.outputFlags & kCollate);
        EXPECT_TRUE(DlgGetItemState(D::kCollateBox) & kItemEnabled);

        // Spreads on and off give back thumbnails, bit 6 and the sequence.
        const uint32_t before = s.outputFlags;
        DlgClickItem(D::kSpreadsBox);
        EXPECT_EQ(s.outputFlags & (kOutputThumbnails | kOutputOption6 | kSequence), 0u);
        EXPECT_TRUE(s.outputFlags & kOutputSpreads);
        EXPECT_FALSE(DlgGetItemState(D::kSequencePopup) & kItemEnabled);
        DlgClickItem(D::kSpreadsBox);
        EXPECT_EQ(uint32_t(s.outputFlags), before);

        // Fit on and off: page position and tiling back, the scale at 100 %.
        s.inverseScale = 0x20000;
        DlgClickItem(D::kFitBox);
        EXPECT_EQ(s.outputFlags & kOutputTilingMask, 0u);
        EXPECT_EQ(s.extraFlags & kExtraPagePositionMask, kPositionCentred);
        EXPECT_FALSE(DlgGetItemState(D::kScaleField) & kItemEnabled);
        DlgClickItem(D::kFitBox);
        EXPECT_EQ(s.outputFlags & kOutputTilingMask, kOutputAutomaticTiling);
        EXPECT_EQ(s.extraFlags & kExtraPagePositionMask, kPositionCentredDown);
        EXPECT_EQ(s.inverseScale, 0x10000);

        // The set: applied, then its row marked once however often a setting changes.
        const int32_t rows = DlgListRowCount(D::kSetPopup);
        ASSERT_EQ(rows, offered + 2);
        const int32_t row = rowOf(D::kSetPopup, "Proofs");
        ASSERT_GT(row, 0);
        DlgChooseRow(D::kSetPopup, row);
        EXPECT_EQ(s.inverseScale, 0x8000);
        EXPECT_EQ(s.outputFlags & kSequence, 0x100u);
        EXPECT_EQ(DlgListGetRowText(D::kSetPopup, 0), printDialogText(kSetRowChanged));
        DlgTypeText(D::kScaleField, "1");
        DlgTypeText(D::kScaleField, "9");  // beyond 400 %: the settings keep 100 %
        EXPECT_EQ(s.inverseScale, 0x10000);
        DlgLeaveField(D::kScaleField);
        EXPECT_EQ(DlgGetItemText(D::kScaleField), "1");
        // The pages field's one choice is all pages; the sequence and scale have their help.
        ASSERT_EQ(DlgListRowCount(D::kPagesField), 1);
        DlgTypeText(D::kPagesField, "2-3");
        DlgChooseRow(D::kPagesField, 0);
        EXPECT_EQ(DlgGetItemText(D::kPagesField), printDialogText(18));
        EXPECT_EQ(DlgGetItemHelp(D::kSequencePopup), kSequenceHelp);
        EXPECT_EQ(DlgGetItemHelp(D::kScaleField), kScaleHelp);
        EXPECT_EQ(DlgGetPaneAt(D::kPages, 2)->dialogId(), ColourOutputPage::kDialogId);
        // The information page comes last, and shows the document's plates once chosen.
        const int32_t last = DlgGetPaneCount(D::kPages) - 1;
        ASSERT_EQ(DlgGetPaneAt(D::kPages, last)->dialogId(), OutputInformationPane::kDialogId);
        EXPECT_EQ(DlgListGetRowText(D::kPageList, last), printDialogText(168));
        DlgChooseRow(D::kPageList, last);
        {
            DlgPaneScope page(DlgGetPaneAt(D::kPages, last));
            EXPECT_EQ(DlgGetItemText(OutputInformationPane::kColourMode), printDialogText(62));
            EXPECT_FALSE(DlgGetItemText(OutputInformationPane::kImageableWidth).empty());
        }
        DlgClickItem(D::kOption6Box);
        EXPECT_EQ(DlgListGetRowText(D::kSetPopup, row), std::string(kSetChangeMark) + "Proofs");

        // A new set: the name dialog cancelled keeps the row; confirmed, a row is added.
        DlgChooseRow(D::kSetPopup, rows - 1);
        EXPECT_EQ(DlgGetItemInt(D::kSetPopup), row);
        EXPECT_EQ(DlgListRowCount(D::kSetPopup), rows);
        DlgChooseRow(D::kSetPopup, rows - 1);
        ASSERT_EQ(DlgListRowCount(D::kSetPopup), rows + 1);
        EXPECT_EQ(DlgGetItemInt(D::kSetPopup), rows - 1);
        EXPECT_EQ(DlgListGetRowText(D::kSetPopup, rows - 1), "Contact sheet");
        EXPECT_EQ(DlgListGetRowText(D::kSetPopup, row), "Proofs") << "the mark goes with the row left";
        const String name("Contact sheet");
        apiFindOutputSettingsByName(tables, name.ref(), &made);
        ASSERT_NE(made, nullptr);
        PrintFormSettingsObject stored;
        stored.loadFromSet(tables, made);
        EXPECT_EQ(stored.settings.inverseScale, s.inverseScale);

        // An empty pages field is refused; the next answer names pages.
        DlgTypeText(D::kPagesField, "");
    }, 1});
    DialogScriptPush({SetNameDialog::kDialogId, nullptr, 2});
    DialogScriptPush({SetNameDialog::kDialogId, [] { DlgTypeText(SetNameDialog::kName, "Contact sheet"); }, 1});
    // Copies outside 1 to 999 keep the dialog open; 3 copies then print.
    DialogScriptPush({D::kDialogId, [] { DlgTypeText(D::kPagesField, "2-3"); DlgTypeText(D::kCopiesField, "1000"); }, 1});
    DialogScriptPush({D::kDialogId, [&] {
        EXPECT_EQ(DlgFocusItem(), D::kCopiesField);
        DlgTypeText(D::kCopiesField, "0");
    }, 1});
    DialogScriptPush({D::kDialogId, [] { DlgTypeText(D::kCopiesField, "3"); }, 1});
    int32_t result = 1;
    ASSERT_EQ(DlgRunModal2(&dialog, &result), 0);
    EXPECT_EQ(DialogScriptPending(), 0u);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(messages(kPagesMissingMessage), 1);
    EXPECT_EQ(job.copies, 3);
    EXPECT_EQ(print, 1);
    EXPECT_TRUE(job.state & kPrintJobCommitted);
    ASSERT_EQ(job.pageRanges().size(), 1u);
    EXPECT_EQ(job.pageRanges()[0].first, 2);
    EXPECT_EQ(job.pageRanges()[0].last, 3);
    // The document keeps the settings and is marked changed.
    PrintFormSettingsObject kept;
    kept.loadFromDocument(&doc.record());
    EXPECT_EQ(kept.settings, *job.settings());
    EXPECT_NE(documentModifiedState(doc.record()), 0);
}

TEST_F(PrintDialogTest, KeepOnlyAndCancelTellTheModulesAndTheCaller) {
    struct Seen {
        uint8_t cancelled = 9, keepOnly = 9;
    };
    static Seen seen;
    uint16_t handle = 0;
    registerHookHandler(kHookOutputDialogClosed, [](void* block) {
        const auto* bytes = static_cast<const uint8_t*>(block);
        seen.cancelled = bytes[16];
        seen.keepOnly = bytes[17];
        return int32_t(0);
    }, 1, 100, &handle);
    struct Case {
        int16_t clicked, end;
        uint8_t wantPrint, wantCancelled, wantKeep;
        bool committed;
    };
    for (const Case& c : {Case{D::kKeepOnly, 2, 0, 0, 1, true}, Case{0, 2, 7, 1, 0, false}, Case{0, 1, 1, 0, 0, true}}) {
        SCOPED_TRACE(c.clicked);
        PrintCommandJob job(doc.id());
        uint8_t print = 7;
        D dialog(&job, &print);
        DialogScriptPush({D::kDialogId, [&] { if (c.clicked) DlgClickItem(c.clicked); }, c.end});
        int32_t result = 1;
        DlgRunModal2(&dialog, &result);
        EXPECT_EQ(print, c.wantPrint);
        EXPECT_EQ(seen.cancelled, c.wantCancelled);
        EXPECT_EQ(seen.keepOnly, c.wantKeep);
        EXPECT_EQ((job.state & kPrintJobCommitted) != 0, c.committed);
    }
    unregisterHookHandler(kHookOutputDialogClosed, handle);
}

TEST_F(PrintDialogTest, ThePrintCommandPrintsToTheFileChosenAfterTheDialog) {
    TempFolder dir;
    const std::string path = dir.pathOf("chosen.ps");
    installPostScriptJobParts();
    startOutputKinds();
    flushPendingHookRegistrations(kProgramOwnerCode);
    setPrintSetUpRunner(runPrintDialog);
    std::string offered;
    doc.record().name.assign("Brochure");
    FileDialogSetResponder([&](FileDialogKind kind, const std::string&, const std::string&, std::string* chosen) {
        EXPECT_EQ(kind, FileDialogKind::save);
        offered = *chosen;
        *chosen = path;
        return true;
    });
    // The print form prints; the EPS form's own print settings (even pages only) do not.
    EpsFormSettingsObject eps;
    eps.loadFromDocument(&doc.record());
    eps.settings.settings.outputFlags |= 0x100;
    eps.storeToDocument(&doc.record());
    DialogScriptPush({D::kDialogId, [] { DlgTypeText(D::kPagesField, "1-2,4"); }, 1});
    EXPECT_EQ(runKindForDocument(kPrintKindCode, doc.id()), 0);
    std::ifstream in(path);
    const std::string ps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(ps.find("%%Pages: 3\n"), std::string::npos) << "the pages chosen, of the print form";
    // The file dialog offers the document's title as the file's name.
    String title;
    documentDisplayTitle(doc.record(), title);
    EXPECT_EQ(std::string(title.view()), "Brochure");
    EXPECT_EQ(offered, "Brochure.ps");
    // Odd page texts: a range typed last page first prints its pages; an open range runs
    // to the end; a page the document lacks is refused (the second answer cancels).
    struct Case {
        const char* pages;
        const char* printed;  // null: refused
    };
    for (const Case& c : {Case{"3-1", "%%Pages: 3\n"}, Case{"2-", "%%Pages: 3\n"}, Case{"2 - 3", "%%Pages: 2\n"},
                          Case{"50", nullptr}, Case{"0", nullptr}, Case{",", nullptr}, Case{"1-2-3", nullptr}}) {
        SCOPED_TRACE(c.pages);
        std::remove(path.c_str());
        AlertLogClear();
        DialogScriptPush({D::kDialogId, [&c] { DlgTypeText(D::kPagesField, c.pages); }, 1});
        if (!c.printed) DialogScriptPush({D::kDialogId, nullptr, 2});
        EXPECT_EQ(runKindForDocument(kPrintKindCode, doc.id()), c.printed ? 0 : kOutputUserStop);
        std::ifstream again(path);
        const std::string text((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
        if (c.printed) {
            EXPECT_NE(text.find(c.printed), std::string::npos);
        } else {
            EXPECT_EQ(messages(kPageRangeMalformed), 1);
        }
    }
    // Cancelled: nothing printed, the command's answer the user's stop.
    DialogScriptPush({D::kDialogId, nullptr, 2});
    EXPECT_EQ(runKindForDocument(kPrintKindCode, doc.id()), kOutputUserStop);
    FileDialogSetResponder(nullptr);
    setPrintSetUpRunner(nullptr);
    setOutputJobParts({});
    stopOutputKinds();
}

// The print-to-file dialog a print into a file port asks: the save dialog for a PostScript
// file offering the job's name; a cancel leaves the path as it was.
TEST(PrintToFileDialog, OffersTheNameAndAnswersThePathChosen) {
    std::string offered, prompt, suffix, answer;
    FileDialogSetResponder([&](FileDialogKind kind, const std::string& p, const std::string& x, std::string* chosen) {
        EXPECT_EQ(kind, FileDialogKind::save);
        prompt = p, suffix = x, offered = *chosen;
        if (answer.empty()) return false;
        *chosen = answer;
        return true;
    });
    std::string path = "before";
    answer = "/tmp/Brochure.ps";
    EXPECT_TRUE(askPrintToFile("Brochure.ps", &path));
    EXPECT_EQ(offered, "Brochure.ps");
    EXPECT_EQ(suffix, ".ps");
    EXPECT_EQ(prompt, "Print to the PostScript file");
    EXPECT_EQ(path, "/tmp/Brochure.ps");
    answer.clear();
    path = "before";
    EXPECT_FALSE(askPrintToFile("Brochure.ps", &path));
    EXPECT_EQ(path, "before");
    FileDialogSetResponder(nullptr);
}

}  // namespace
