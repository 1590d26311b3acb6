// The preference dialogs driven by dialog scripts: set-up from the records, edits,
// refusals with their messages, and confirm or cancel, with the records changed only on
// confirm, what is saved into the preferences file and the hooks raised.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "colour/ui/colour_picker_controls.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/new_layout_defaults.h"
#include "document/project_object.h"
#include "document/rulers.h"
#include "document/document_listener.h"
#include "document/interface_context.h"
#include "document/project_registry.h"
#include "document/save/backup_copies.h"
#include "document/save/project_file_keeper.h"
#include "document/startup_stage.h"
#include "document/tests/scoped_test_document.h"
#include "fileformat/tests/program_resources.h"
#include "fonts/hyphenation_methods.h"
#include "modules/app_preferences.h"
#include "modules/document_settings_exchange.h"
#include "modules/hook_bus.h"
#include "modules/startup_resources.h"
#include "modules/tests/preferences_test_support.h"
#include "modules/ui/document_preference_panes.h"
#include "modules/ui/preference_dialogs.h"
#include "modules/ui/preference_pane_layout.h"
#include "modules/ui/preference_panes.h"
#include "shell/commands/command_switch.h"
#include "shell/commands/main_menus.h"
#include "shell/commands/run_command.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/menu_bar.h"
#include "toolbox/ui/menu_bar_window.h"
#include "toolbox/ui/text_controls.h"
#include "toolbox/ui/windows.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/resource_image.h"
#include "toolbox/interface_requests.h"
#include "toolbox/interface_texts.h"
#include "toolbox/ui/colour_picker.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/folder_chooser.h"
#include "undo/history_entries.h"
#include "undo/undo_commands.h"
#include "undo/undo_history.h"
#include "undo/undo_record.h"

namespace {

// Calls counted per hook number. Reading a hook that was never raised inserts a zero, so a test
// can compare gRaised[453] with 0 directly. The map is global, and SetUp clears it so that no
// counts pass from one test to the next.
std::map<int16_t, int> gRaised;
// One handler serves all the counted hooks. SetUp registers it once per hook with the hook's
// number cast to the data pointer, and the cast back gives the counter: hook 346 raised once adds
// one to gRaised[346]. The pointer is never followed.
int32_t countHook(void*, void* data) {
    ++gRaised[static_cast<int16_t>(reinterpret_cast<intptr_t>(data))];
    return 0;
}
// A hook has to be listed here to be counted; the counter of any other stays 0 whatever a dialog
// does.
constexpr int16_t kCountedHooks[] = {279, 280, 346, 453, 454, 465, 611};
constexpr FourCharCode kHyph = fourCC("HYPH");
constexpr FourCharCode kUtil = fourCC("UTIL");
constexpr FourCharCode kMethodCode = fourCC("TSTM");

// The pane at an index of the dialog's pane area, made active for the scope.
DialogPane* paneAt(int32_t index) { return DlgGetPaneAt(kPreferencePaneArea, index); }

// Messages shown about a field, in order.
std::vector<int32_t> fieldMessages() {
    std::vector<int32_t> out;
    // Keeps three kinds of alert and leaves out the others. The log is not emptied here, so a test
    // that runs several dialogs clears it between them or gets the earlier messages as well.
    for (const AlertRecord& a : AlertLog())
        if (a.kind == AlertKind::fieldAlert || a.kind == AlertKind::alert || a.kind == AlertKind::error)
            out.push_back(a.message);
    return out;
}

// Builds one 48-byte entry of a hyphenation table: the method code at 0, the language slot at 4, a
// name at 8, the in-use mark at 46 and the mark of an entry from the preferences file at 47. Code
// and language are copied in the machine's own byte order. A table is such entries end to end, so
// its second entry starts at 48.
Bytes hyphEntry(uint32_t code, int16_t language, uint8_t inUse, uint8_t fromPreferences) {
    Bytes e(48, 0);
    std::memcpy(e.data(), &code, 4);
    std::memcpy(e.data() + 4, &language, 2);
    std::memcpy(e.data() + 8, "Stored", 6);
    e[44] = 3;
    e[46] = inUse;
    e[47] = fromPreferences;
    return e;
}

// Each test queues scripts that act as the user and then opens a dialog, which takes its scripts
// from the queue. The test checks the end code returned, the alert log, the records and the hook
// counts. The fixture puts back the globals that the tests write, so that one test's scale,
// start-up stage or hyphenation methods do not reach the next.
class PreferenceDialogsTest : public PreferencesTest {
protected:
    void SetUp() override {
        PreferencesTest::SetUp();
        gRaised.clear();
        startHookBus();
        for (int16_t hook : kCountedHooks)
            ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, hook, countHook, kHookModeInTurn, 900, nullptr,
                                          reinterpret_cast<void*>(intptr_t{hook})),
                      0);
        DialogScriptClear();
        DialogLogClear();
        // The tests set both globals freely, for example the scale to 96/72 and the stage to
        // kStartupFinished. TearDown writes these saved values back.
        savedScale_ = screenScaleFactor;
        savedStage_ = startupStage;
        clearHyphenationMethods();
    }
    void TearDown() override {
        DialogScriptClear();
        stopHookBus();
        screenScaleFactor = savedScale_;
        startupStage = savedStage_;
        clearHyphenationMethods();
        // The pointer to the defaults in force is dropped before the start-up preferences are
        // released, so that it does not stay set to a record the release may free. The base class
        // goes last, as it came first in SetUp.
        setCurrentDocumentPreferences(nullptr);
        releaseStartupPreferences();
        PreferencesTest::TearDown();
    }
    // The program, and a preferences file with its own records: 'UTIL' 1 (quotes a and b,
    // 12 undo steps), 'UTIL' 2 and 'HYPH' 500 with one entry of the file.
    void openPreferences() {
        // Tests depend on these values: the input pane shows "a" as its opening quote, from byte
        // 162, and the undo pane "12", from word 278. The entry in 'HYPH' 500 is for language 5
        // and names a method, OLDM, that no test registers, so it shows how an entry without its
        // method is treated. The helper is void because ASSERT can return only from a void
        // function.
        openProgram();
        Bytes app = programPreferenceRecord();
        app[162] = 'a';
        app[163] = 'b';
        putWord(app, 278, 12);
        Bytes defaults(kNewLayoutDefaultsSize, 0);
        // A Fixed is 16.16 and 0x48 is 72, so this is 72.0, the same bits as 72 << 16 in the next
        // line.
        putLong(defaults, 88, 0x00480000);
        putLong(defaults, 384, 72 << 16);
        writePreferences({{fourCC("vers"), 128, 0, "", versionBytes(7, 0)},
                          {kUtil, 1, 0, "", app},
                          {kUtil, 2, 0, "", defaults},
                          {kHyph, 500, 0, "", hyphEntry(fourCC("OLDM"), 5, 1, 1)}});
        ASSERT_EQ(loadStartupPreferences(), noErr);
        ASSERT_TRUE(appPreferences());
        ASSERT_GE(preferencesFileRef, 0);
    }
    // Queues one script for the preference dialog: the actions run as the user's edits, then end
    // says how the dialog is left, 1 to confirm and 2 to cancel. When a pane refuses the confirm,
    // the dialog stays open and goes on with the next queued script. A test of a refusal therefore
    // queues two scripts for a single openPreferenceDialog call.
    static void answer(std::function<void()> actions, int16_t end = 1) {
        DialogScriptPush({kPreferenceDialogId, std::move(actions), end});
    }
    Fixed savedScale_ = kFixedOne;
    int16_t savedStage_ = 0;
};

// The long read here is the number times 65536: a stored 0x00004000 is 0.25.
Fixed fixedAt(const Bytes& b, size_t at) { return longAt(b, at); }

// The records in force, as bytes.
Bytes appRecordBytes() { return Bytes(*appPreferences(), *appPreferences() + kAppPreferencesSize); }
// Copies the record instead of pointing at it, so that a snapshot taken before a dialog still
// holds the old bytes afterwards.
Bytes defaultsBytes() {
    const uint8_t* b = preferenceBytes(*currentDocumentPreferences());
    return Bytes(b, b + kDocumentPreferencesSize);
}

// A hyphenation method of the test, for language slot 3.
void registerTestMethod() {
    HyphenationMethodRecord method;
    method.code = kMethodCode;
    method.name = "Test method";
    // Bit 3 puts slot 3 into the pane's language list. The long at 248 of the defaults uses the
    // same numbering: choosing a method for this language sets 1 << 3 there.
    method.languages.set(3);
    registerHyphenationMethod(method);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The application dialog.

TEST_F(PreferenceDialogsTest, ZoomLimitAtTheDisplayResolution) {
    EXPECT_EQ(zoomLimitAtScale(kFixedOne), 8 * kFixedOne) << "72 dpi: the ceiling";
    // 96/72 is a scale of 1.3333. The expected limit, 692 * 65536 / 100, is 453509 once the
    // integer division has dropped the .12, and the comparison is exact to that unit.
    EXPECT_EQ(zoomLimitAtScale(FixedDivide(96 * kFixedOne, 72 * kFixedOne)), Fixed(692 * 0x10000 / 100))
        << "96 dpi: 6.92";
    EXPECT_EQ(zoomLimitAtScale(0), 8 * kFixedOne) << "no scale counts as 1";
}

// A swatch clicked opens the colour picker at its colour, its label the prompt; the pick
// is stored on confirm, and neither a cancelled pick nor a cancelled dialog changes a byte.
TEST_F(PreferenceDialogsTest, SwatchesPickTheirColours) {
    openPreferences();
    const int16_t savedLevel = std::exchange(displayColourLevel, int16_t(2));
    // Bytes 120 to 125 are three 16-bit components, here 0x1010 each. That is what the 8-bit value
    // 16 scales to (16 * 257 = 4112), so green and blue come back from the picker unchanged, while
    // the typed red of 255 becomes 0xFFFF.
    std::memset(*appPreferences() + 120, 0x10, 6);
    const Bytes before = appRecordBytes();
    // Queues the script of the colour picker. It is called from inside the running preference
    // script, just before the swatch is pressed, so that this script is next in line when the
    // nested dialog opens.
    auto pickRed = [](int16_t end) {
        DialogScriptPush({kColourPickerDialogId, [] {
                              EXPECT_EQ(DlgGetItemText(kPickerPrompt), "Margins");
                              DlgTypeText(kPickerRed, "255");
                          }, end});
    };
    auto swatch = [](const Bytes& record) { return Bytes(record.begin() + 120, record.begin() + 126); };
    struct Case {
        int16_t pickEnd, dialogEnd;
        bool stored;
        const char* why;
    };
    // The case that stores comes last, because the check in each round starts from the first
    // snapshot, before. In the second case the pick is confirmed and shown in the swatch, and the
    // cancel of the outer dialog still drops it.
    for (const Case& c : {Case{2, 1, false, "the pick cancelled"}, Case{1, 2, false, "the dialog cancelled"},
                          Case{1, 1, true, "picked and confirmed"}}) {
        SCOPED_TRACE(c.why);
        const Bytes start = appRecordBytes();
        answer([&] {
            DlgPaneScope scope(paneAt(0));
            uint16_t shown[3], under[3];
            ASSERT_TRUE(swatchColours(kDisplayColourFirst + 1, shown, under));
            EXPECT_EQ(std::memcmp(shown, start.data() + 120, sizeof shown), 0) << "the swatch shows its colour";
            EXPECT_EQ(std::memcmp(under, shown, sizeof shown), 0) << "in both halves";
            DlgSetItemText(kDisplayColourLabelFirst + 1, "Margins");
            pickRed(c.pickEnd);
            DlgPressUserItem(kDisplayColourFirst + 1);
            ASSERT_TRUE(swatchColours(kDisplayColourFirst + 1, shown, nullptr));
            EXPECT_EQ(shown[0] == 0xFFFF, c.pickEnd == 1) << "a pick is shown at once";
        }, c.dialogEnd);
        EXPECT_EQ(openPreferenceDialog(0, -1, 0), c.dialogEnd);
        EXPECT_EQ(DialogScriptPending(), 0u);
        if (c.dialogEnd == 2) {
            EXPECT_EQ(appRecordBytes(), start) << "a cancelled dialog changes no byte";
        }
        Bytes want = swatch(before);
        if (c.stored) want[0] = want[1] = 0xFF;
        EXPECT_EQ(swatch(appRecordBytes()), want) << "item 8 keeps its colour at 120";
    }
    displayColourLevel = savedLevel;
}

// A change of item 17 draws every shown layout's views again; a change of item 25 draws
// each as the current layout; the layout current before stays current; Cancel draws none.
TEST_F(PreferenceDialogsTest, DisplayChangesRedrawTheShownLayouts) {
    openPreferences();
    ScopedTestDocument first;
    ScopedTestDocument second;
    ASSERT_TRUE(first.record().layoutView && second.record().layoutView);
    startupStage = kStartupFinished;
    // The value of an invalidateViews request is the index of the layout to draw, or -1 for the
    // current one. A change of item 25 therefore shows as two requests of -1, one for each layout
    // while it is made current.
    auto redraws = [] {
        std::vector<int32_t> out;
        for (const InterfaceRequest& r : InterfaceRequestLog())
            if (r.kind == InterfaceRequestKind::invalidateViews) out.push_back(r.value);
        return out;
    };
    const std::vector<int32_t> both{first.index(), second.index()};
    struct Case {
        std::function<void()> edit;
        int16_t end;
        std::vector<int32_t> want;
        const char* why;
    };
    // The cases run in order on one record and build on each other. The cancelled click leaves the
    // check box as it was, so the same click in the second case is a change again. The fourth case
    // types the 0.5 that the third has stored and so must draw nothing.
    const Case cases[] = {
        {[] { DlgClickItem(kDisplayBit9Check); }, 2, {}, "cancelled"},
        {[] { DlgClickItem(kDisplayBit9Check); }, 1, both, "item 17: each layout's views"},
        {[] { DlgTypeText(kDisplayValue48, "0.5"); }, 1, {-1, -1}, "item 25: each layout as the current one"},
        {[] { DlgTypeText(kDisplayValue48, "0.5"); }, 1, {}, "the same value again"},
        {[] {}, 1, {}, "nothing changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        InterfaceRequestLogClear();
        answer([&c] {
            DlgPaneScope scope(paneAt(0));
            c.edit();
        }, c.end);
        EXPECT_EQ(openPreferenceDialog(0, -1, 0), c.end);
        EXPECT_EQ(redraws(), c.want);
        EXPECT_EQ(currentDocumentIndex, second.index()) << "the current layout is current again";
    }
}

// A shown view above the limit of the new resolution refuses the confirm with message 46;
// the record keeps its scale until a confirm that passes.
TEST_F(PreferenceDialogsTest, DisplayPaneRefusesAResolutionWhoseLimitAViewExceeds) {
    openPreferences();
    ScopedTestDocument document;
    ASSERT_TRUE(document.record().layoutView);
    startupStage = kStartupFinished;
    screenScaleFactor = kFixedOne;
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    const int32_t before = appLong(kPrefDisplayScale);
    // The limit at 96 dpi is 6.92: a view at 7 is above it and one at 6 is not. Each round sets
    // the scale back to 1 first, because a confirm that passes changes screenScaleFactor.
    for (const auto& [viewScale, refused] : {std::pair{7 * kFixedOne, true}, std::pair{6 * kFixedOne, false}}) {
        SCOPED_TRACE(viewScale);
        DialogLogClear();
        AlertLogClear();
        AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
        document.record().layoutView->scale = viewScale;
        screenScaleFactor = kFixedOne;
        answer([] {
            DlgPaneScope scope(paneAt(0));
            DlgTypeText(kDisplayResolution, "96");
        });
        // The refused confirm leaves the dialog open, so a second script has to end it, here with
        // a cancel. Both scripts run in one dialog, which is why the log below has a single entry.
        if (refused) answer({}, 2);
        EXPECT_EQ(openPreferenceDialog(0, -1, 0), refused ? 2 : 1);
        ASSERT_EQ(DialogLog().size(), 1u);
        EXPECT_EQ(DialogLog()[0].refusals, refused ? 1 : 0);
        const std::vector<int32_t> messages = fieldMessages();
        EXPECT_EQ(messages, refused ? std::vector<int32_t>{kMessageZoomLimit} : std::vector<int32_t>{});
        if (refused) {
            EXPECT_EQ(AlertLog()[0].alertId, kAlertZoomLimit);
            EXPECT_EQ(appLong(kPrefDisplayScale), before) << "cancelled: the record keeps its scale";
            EXPECT_EQ(screenScaleFactor, kFixedOne);
        } else {
            EXPECT_EQ(appLong(kPrefDisplayScale), FixedDivide(96 * kFixedOne, 72 * kFixedOne));
            EXPECT_EQ(screenScaleFactor, FixedDivide(96 * kFixedOne, 72 * kFixedOne));
        }
    }
    // The hook is raised for the cancelled dialog as well as for the confirmed one, and the
    // refused confirm adds no third call.
    EXPECT_EQ(gRaised[279], 2) << "once per dialog";
}

// The quote characters: a typed text shows its last new character; the same character in
// both is refused with 145, an empty one with 296; a cancel keeps the stored pair.
TEST_F(PreferenceDialogsTest, InputPaneQuoteCharactersAndDelay) {
    openPreferences();
    answer([] {
        DialogPane* input = paneAt(1);
        DlgPaneScope scope(input);
        EXPECT_EQ(DlgGetItemText(kInputOpenQuote), "a");
        DlgTypeText(kInputOpenQuote, "ab");
        EXPECT_EQ(DlgGetItemText(kInputOpenQuote), "b") << "the character that differs from the one shown";
        DlgTypeText(kInputOpenQuote, "bb");
        EXPECT_EQ(DlgGetItemText(kInputOpenQuote), "b") << "none differs: the one shown";
        EXPECT_FALSE(DlgTypeKey(kInputCloseQuote, '\t')) << "a character the service refuses";
        DlgSetItemText(kInputCloseQuote, "");
        EXPECT_FALSE(DlgLeaveField(kInputCloseQuote)) << "empty: 296";
        // Both quote fields now hold "b", so the confirm at the end of this script is refused. The
        // second script goes on in the same dialog, where "c" makes the pair differ.
        DlgTypeText(kInputCloseQuote, "b");
        DlgTypeText(kInputDelaySeconds, "0.5");
    });
    answer([] {
        DlgPaneScope scope(paneAt(1));
        DlgTypeText(kInputCloseQuote, "c");
    });
    EXPECT_EQ(openPreferenceDialog(0, 1, 0), 1);
    EXPECT_EQ(DialogLog().back().refusals, 1) << "equal quotes";
    // Only two messages are logged for the tab, the empty field and the equal pair together, and
    // the dialog's count of refusals takes in only the refused confirm.
    EXPECT_EQ(fieldMessages(), (std::vector<int32_t>{kMessageCharacterRefused, kMessageSameQuotes}));
    EXPECT_EQ(appByte(162), 'b');
    EXPECT_EQ(appByte(163), 'c');
    // The delay is kept in sixtieths of a second: 0.5 * 60 = 30. The 2 seconds typed into the
    // cancelled dialog below would come to 120.
    EXPECT_EQ(appWord(160), 30) << "0.5 seconds";

    answer([] {
        DlgPaneScope scope(paneAt(1));
        DlgTypeText(kInputOpenQuote, "x");
        DlgTypeText(kInputDelaySeconds, "2");
    }, 2);
    EXPECT_EQ(openPreferenceDialog(0, -1, 0), 2);
    EXPECT_EQ(appByte(162), 'b') << "cancelled";
    EXPECT_EQ(appWord(160), 30);
    closePreferencesFile();
    const Bytes stored = at(resourcesOf(preferencesPath()), kUtil, 1);
    ASSERT_GE(stored.size(), 512u);
    EXPECT_EQ(stored[162], 'b') << "'UTIL' 1 saved on confirm";
    EXPECT_EQ(stored[163], 'c');
    EXPECT_EQ(wordAt(stored, 160), 30);
}

// The pane the host asks for is shown first.
TEST_F(PreferenceDialogsTest, TheRequestedPaneIsShown) {
    openPreferences();
    for (int32_t index : {-1, 0, 3, 5}) {
        answer([index] { EXPECT_EQ(DlgGetPane(kPreferencePaneArea), index < 0 ? 0 : index); }, 2);
        openPreferenceDialog(0, index, 0);
    }
    EXPECT_EQ(DialogScriptPending(), 0u);
}

// The warnings reset: bits cleared and hook 346 raised once per confirm that used it.
TEST_F(PreferenceDialogsTest, ResetWarningsClearsTheirBitsAndRaises346Once) {
    openPreferences();
    // All bits are set first, so that the checks show what the reset clears and also what it
    // leaves: word 30 ends as 0xE7FF, word 254 as 0xE6D8 and word 280 as 0xFFF0.
    setAppWord(30, 0xFFFF);
    setAppWord(254, 0xFFFF);
    setAppWord(280, 0xFFFF);
    setAppWord(284, 0xFFFF);
    answer([] {
        DlgPaneScope scope(paneAt(0));
        DlgClickItem(kDisplayResetWarnings);
        EXPECT_EQ(DlgGetItemState(kDisplayResetWarnings), kItemDisabled);
    });
    EXPECT_EQ(openPreferenceDialog(0, -1, 0), 1);
    EXPECT_EQ(gRaised[346], 1);
    // Starts at -1, so that the 0 compared below can come only from the settings store.
    int32_t stored = -1;
    EXPECT_TRUE(settingsStoreEntry(128, 163, &stored));
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(appWord(30), 0xFFFF & ~0x1800);
    EXPECT_EQ(appWord(254), 0xFFFF & ~0x1927);
    EXPECT_EQ(appWord(280), 0xFFF0);
    EXPECT_EQ(appWord(284) & 0x0008, 0);
    answer({});
    openPreferenceDialog(0, -1, 0);
    EXPECT_EQ(gRaised[346], 1) << "not used: not raised";
}

// The font-substitution pane: bit 2 only with substitution on and radio 12.
TEST_F(PreferenceDialogsTest, FontSubstitutionClearsBit2WithSubstitutionOff) {
    openPreferences();
    // 0x0006 is bits 1 and 2, which the pane shows as substitution on with the first radio chosen.
    // Switching substitution off clears bit 1 and takes bit 2 with it, and the default-font check
    // box sets bit 0, so the three low bits go from 6 to 1.
    setAppWord(284, 0x0006);
    answer([] {
        DlgPaneScope scope(paneAt(2));
        EXPECT_TRUE(DlgGetCheck(kFontSubstituteOn));
        EXPECT_TRUE(DlgGetCheck(kFontRadioFirst));
        DlgClickItem(kFontSubstituteOn);
        EXPECT_EQ(DlgGetItemState(kFontRadioFirst), kItemDisabled);
        DlgClickItem(kFontDefaultOn);
        DlgTypeText(kFontName, "No Such Font");
    });
    EXPECT_EQ(openPreferenceDialog(0, -1, 0), 1);
    EXPECT_EQ(appWord(284) & 0x0007, 0x0001);
    closePreferencesFile();
    const Bytes font = at(resourcesOf(preferencesPath()), kDefaultFontType, 0);
    ASSERT_EQ(font.size(), size_t(kDefaultFontRecordSize));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(font.data()), 12), "No Such Font");
    EXPECT_EQ(longAt(font, 512), 12);
}

// The undo pane: the number of steps stored and given to each open layout's history.
TEST_F(PreferenceDialogsTest, UndoPaneStoresTheStepsAndAppliesThem) {
    openPreferences();
    ScopedTestDocument document;
    // 31 is refused, so the dialog stays open and the next script types 30. Were 31 accepted, the
    // dialog would end with this script and the stored count would be 31.
    answer([] {
        DlgPaneScope scope(paneAt(4));
        EXPECT_EQ(DlgGetItemText(kUndoSteps), "12");
        DlgTypeText(kUndoSteps, "31");
    });
    answer([] {
        DlgPaneScope scope(paneAt(4));
        DlgTypeText(kUndoSteps, "30");
    });
    EXPECT_EQ(openPreferenceDialog(0, -1, 0), 1);
    EXPECT_EQ(appWord(kPrefUndoSteps), 30);
    ASSERT_TRUE(document.record().undoHistory);
    ASSERT_TRUE(document.record().layoutView);
    EXPECT_EQ(document.record().undoHistory->stepLimit(), 30);
}

// The redo-key choice of the undo pane changes the menu bar's Redo key when confirmed.
TEST_F(PreferenceDialogsTest, UndoPaneSetsTheRedoKeyOfTheMenuBar) {
    openPreferences();
    // Registered before any window is made, because CreateWindowExA needs a class that exists
    // already.
    TextControlsRegisterClasses();
    const HWND frame = CreateWindowExA(0, kStaticClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0, nullptr);
    const HWND bar = MenuBarWindowCreate(frame, mainMenuBar, MenuBarOwner{}, mainMenuAccelerators());
    ASSERT_TRUE(bar);
    // Reads the key from the accelerator table in use, not from a menu's text. 202 is the command
    // whose key the popup changes. {0, 0} comes back when the table has no entry for it and
    // matches neither expected pair.
    const auto redoKey = [] {
        std::vector<MenuAccelerator> table;
        EXPECT_TRUE(MenuBarAccelerators(&table));
        for (const MenuAccelerator& a : table)
            if (a.commandId == 202) return std::pair<int, int>{a.virtualKey, a.modifiers};
        return std::pair<int, int>{0, 0};
    };
    // The test program's popup has the two rows its minimum gives (Ctrl+Y, Ctrl+Z).
    for (const auto& [row, key] : {std::pair{1, std::pair<int, int>{'Z', kModControl}},
                                   std::pair{0, std::pair<int, int>{'Y', kModControl}}}) {
        SCOPED_TRACE(row);
        // The loop's row is a structured binding, which a plain capture could not name before
        // C++20; the init-capture copies it into the script.
        answer([row = row] {
            DlgPaneScope scope(paneAt(4));
            DlgChooseRow(kUndoListPopup, row);
        });
        EXPECT_EQ(openPreferenceDialog(0, -1, 0), 1);
        EXPECT_EQ(appWord(kPrefUndoListRow), row);
        EXPECT_EQ(redoKey(), key);
    }
    // The bar goes before the frame it was created in, because destroying a window also destroys
    // its child windows and would leave this handle invalid.
    DestroyWindow(bar);
    DestroyWindow(frame);
}

// The save pane: a chosen folder that is missing, answered "keep open", refuses the
// confirm; created, its record is stored in the preferences file.
TEST_F(PreferenceDialogsTest, SavePaneBackupFolder) {
    openPreferences();
    const std::string folder = std::filesystem::path(preferencesPath()).parent_path().string() + "/backups";
    // The responder captures reply by reference, so the second script can change the answer
    // between two confirms of the same dialog: 3 keeps the dialog open and makes no folder, 1 has
    // the folder made.
    int16_t reply = 3;
    AlertSetResponder([&](const AlertRecord&) { return reply; });
    answer([&] {
        DlgPaneScope scope(paneAt(3));
        DlgClickItem(kSaveBackups);
        DlgClickItem(kSaveInFolder);
        EXPECT_EQ(DlgGetItemState(kSaveFolderPath), kItemEnabled);
        DlgTypeText(kSaveFolderPath, folder);
        DlgTypeText(kSaveBackupCount, "7");
    });
    answer([&] { reply = 1; });
    EXPECT_EQ(openPreferenceDialog(0, -1, 0), 1);
    EXPECT_EQ(DialogLog().back().refusals, 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(appByte(kPrefBackupCountByte), 7);
    EXPECT_TRUE(appByte(216) & kPrefBackupsBit);
    closePreferencesFile();
    const Bytes record = at(resourcesOf(preferencesPath()), fourCC("BACK"), 1000);
    // Eight bytes come before the path and a zero byte ends it, hence the 9. The long at 4 is the
    // folder's id, which is compared with the id of the folder that the confirm has made.
    ASSERT_EQ(record.size(), folder.size() + 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 8)), folder);
    EXPECT_EQ(wordAt(record, 0), 1) << "the record says a folder is set";
    int32_t folderId = 0;
    ASSERT_EQ(FileFolderId(folder.c_str(), &folderId), noErr);
    EXPECT_EQ(longAt(record, 4), folderId);
}

// What the user reads of message 122, in the program's own resources, with the folder the
// pane gives it (the tests of the pane run on a program file of their own).
TEST(SavePaneMessages, TheFolderNotUsableMessageNamesTheFolder) {
    ScopedProgramResources resources;
    // The text is passed as a pointer inside an integer and read only when the message is
    // expanded, so it has to live until then, as a string literal does. The parameters are kept
    // between calls and are therefore emptied at the end.
    AlertParamText(1000, 0, reinterpret_cast<intptr_t>("/backups"), 0, 0);
    EXPECT_EQ(AlertExpandText(InterfaceMessageText(kMessageFolderNotMade)),
              "The folder /backups cannot be used for backups: it cannot be made, or its path is longer than 255 bytes.");
    AlertParamText(1000, 0, 0, 0, 0);
}

// A chosen backup folder whose path is longer than the record holds (255 bytes) is
// refused with message 122 (its path the parameter), never cut to another folder; the folder shown and
// stored stays the one before.
TEST_F(PreferenceDialogsTest, SavePaneRefusesABackupFolderPathTooLong) {
    openPreferences();
    const std::string base = std::filesystem::path(preferencesPath()).parent_path().string();
    // Pads the last folder name with 'a' to a path of exactly 255 bytes; adding "/b" makes a
    // second one of 257. Creating the longer folder creates its parent too, so both exist and
    // length alone decides which one the pane takes.
    std::string longest = base + "/";
    while (longest.size() < kBackupFolderPathMax) longest += std::string(1, 'a');
    longest.resize(kBackupFolderPathMax);
    const std::string tooLong = longest + "/b";
    ASSERT_TRUE(std::filesystem::create_directories(tooLong));
    std::vector<AlertRecord> shown;
    AlertSetResponder([&](const AlertRecord& r) {
        shown.push_back(r);
        return int16_t{1};
    });
    // The folder chooser's responder captures this by reference. The script changes it between two
    // presses of the button, from the path that is too long to the longest one that fits.
    std::string offered = tooLong;
    FolderChooserSetResponder([&](const std::string&, const std::string&, std::string* chosen) {
        *chosen = offered;
        return true;
    });
    answer([&] {
        DlgPaneScope scope(paneAt(3));
        DlgClickItem(kSaveBackups);
        DlgClickItem(kSaveInFolder);
        DlgClickItem(kSaveChooseFolder);
        EXPECT_EQ(DlgGetItemText(kSaveFolderPath), "") << "not taken, nor cut";
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].message, kMessageFolderNotMade);
        offered = longest;  // 255 bytes: taken
        DlgClickItem(kSaveChooseFolder);
        EXPECT_EQ(DlgGetItemText(kSaveFolderPath), longest);
    });
    EXPECT_EQ(openPreferenceDialog(0, -1, 0), 1);
    EXPECT_EQ(shown.size(), 1u);
    // The responder refers to the local offered, so it is removed before the test returns.
    FolderChooserSetResponder(nullptr);
    closePreferencesFile();
    const Bytes record = at(resourcesOf(preferencesPath()), fourCC("BACK"), 1000);
    ASSERT_EQ(record.size(), longest.size() + 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 8)), longest);
    std::filesystem::remove_all(longest);
}

// A typed folder path whose whole form is longer than the record holds refuses the confirm
// with message 122 before any folder is made; the dialog stays open.
TEST_F(PreferenceDialogsTest, SavePaneRefusesATypedBackupFolderPathTooLong) {
    openPreferences();
    // The typed path is relative and 250 bytes long, within the limit by itself. Its absolute
    // form, with the current directory in front, is what has to fit, and the ASSERT makes sure
    // that this form does pass 255 where the test runs.
    const std::string typed = std::string(kBackupFolderPathMax - 5, 'r');
    const std::string whole = std::filesystem::absolute(typed).string();
    ASSERT_GT(whole.size(), kBackupFolderPathMax);
    std::vector<AlertRecord> shown;
    // The answer 1 agrees to make a missing folder, so a folder would appear if the length were
    // looked at only after that question. The single message checked below shows that the question
    // is not asked.
    AlertSetResponder([&](const AlertRecord& r) {
        shown.push_back(r);
        return int16_t{1};  // make a missing folder
    });
    answer([&] {
        DlgPaneScope scope(paneAt(3));
        DlgClickItem(kSaveBackups);
        DlgClickItem(kSaveInFolder);
        DlgTypeText(kSaveFolderPath, typed);
    });
    // Runs in the same dialog after the refusal. Backups beside the document need no folder path,
    // so this confirm passes.
    answer([&] {
        DlgPaneScope scope(paneAt(3));
        DlgClickItem(kSaveBesideDocument);
    });
    EXPECT_EQ(openPreferenceDialog(0, -1, 0), 1);
    EXPECT_EQ(DialogLog().back().refusals, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, kMessageFolderNotMade);
    EXPECT_FALSE(std::filesystem::exists(typed)) << "no folder made for it";
    std::filesystem::remove_all(typed);
}

// ---------------------------------------------------------------------------------------
// The settings block.

TEST_F(PreferenceDialogsTest, SettingsBlockEntriesRefuseWhatTheyCannotTake) {
    openPreferences();
    int reported = 0;
    // Counts the errors that the entries report in addition to returning them. The lambda refers
    // to a local, so the reporter is removed at the end of the test.
    setApiErrorReporter([&](int32_t, int32_t) { ++reported; });
    DocumentSettingsExchange block{};
    block.version = 65;
    // The codes returned in this test are 12 for a version the entries do not take, 5 for a bad
    // block and 4 for an id without a document.
    EXPECT_EQ(getDocumentSettings(0, &block), 12);
    EXPECT_EQ(setDocumentSettings(0, &block), 12);
    EXPECT_EQ(lastErrorCode(), 0) << "the wrong version is not reported";
    EXPECT_EQ(reported, 0);
    block.version = kSettingsBlockVersion;
    EXPECT_EQ(getDocumentSettings(0, nullptr), 5);
    EXPECT_EQ(getDocumentSettings(-1, &block), 4);
    EXPECT_EQ(setDocumentSettings(-1, &block), 4);
    EXPECT_EQ(setDocumentSettings(0, nullptr), 5);
    EXPECT_EQ(getDocumentSettings(0x7FFFFFF0, &block), 4) << "no document of that id";
    // Each of the five calls made since the version was set right has reported once. The reference
    // of another kind adds two below, the stale one two more and the disposed table one, which
    // makes the 10 at the end.
    EXPECT_EQ(reported, 5);

    // A record reference of another kind of object, or of a record gone since, is a bad
    // block: nothing is written through it.
    Bytes other(kDocumentPreferencesSize, 0xAB);
    {
        // Lent without naming a kind, so the reference resolves to an object but not to one of
        // kDocumentPreferencesRefKind. The 0xAB filling would show any byte written through it.
        LentObjectRef otherRef(other.data());
        block.record = otherRef.ref();
        EXPECT_EQ(getDocumentSettings(0, &block), 5);
        EXPECT_EQ(setDocumentSettings(0, &block), 5);
        EXPECT_EQ(other, Bytes(kDocumentPreferencesSize, 0xAB)) << "the other object is untouched";
    }
    // Keeps the number of a reference whose lender and record are both gone when the inner scope
    // ends. The entries must recognise such a number as dead and not follow it.
    ObjectRef stale = 0;
    {
        DocumentPreferences gone{};
        LentObjectRef goneRef(&gone, kDocumentPreferencesRefKind);
        stale = goneRef.ref();
    }
    block.record = stale;
    EXPECT_EQ(getDocumentSettings(0, &block), 5);
    EXPECT_EQ(setDocumentSettings(0, &block), 5);
    block.record = 0;
    Handle disposed = HandleNew(48);
    setExchangeMethods(block, disposed);
    HandleDispose(disposed);
    EXPECT_EQ(setDocumentSettings(0, &block), 5) << "a disposed method table";
    EXPECT_EQ(reported, 10);
    setApiErrorReporter(nullptr);
}

// The defaults: entries come marked in use and the file's; those not in use never reach
// 'HYPH' 500; the record's fields go both ways.
TEST_F(PreferenceDialogsTest, SettingsBlockOfTheDefaults) {
    openPreferences();
    DocumentPreferences record{};
    // The block holds a number and not a pointer, and the number is good only while ref lives.
    // Record and ref therefore have to outlast the calls that use the block.
    LentObjectRef ref(&record, kDocumentPreferencesRefKind);
    DocumentSettingsExchange block{};
    block.version = kSettingsBlockVersion;
    block.record = ref.ref();
    ASSERT_EQ(getDocumentSettings(0, &block), 0);
    // The handle that getDocumentSettings puts into the block belongs to the caller: the test
    // resizes it for the call back and disposes of it afterwards.
    Handle methods = exchangeMethods(block);
    ASSERT_TRUE(methods);
    ASSERT_EQ(HandleSize(methods), 48);
    EXPECT_EQ((*methods)[46], 1);
    EXPECT_EQ((*methods)[47], 1);
    EXPECT_EQ(prefField<Fixed>(record, 384), 72 << 16);
    EXPECT_EQ(block.changeFlags[1] & 0x04, 0);
    EXPECT_EQ(block.changeFlags[2] & 0x01, 0);
    EXPECT_EQ(block.changeFlags[5] & 0x01, 0);

    // Every field the panes write goes into the defaults.
    DocumentPreferences edited{};
    uint8_t* bytes = preferenceBytes(edited);
    // Each byte is its offset times 7 plus 1, modulo 256. Since 7 is odd, values repeat only every
    // 256 bytes, so a field copied from a nearby wrong offset is caught: offset 54 holds 123 and
    // offset 55 holds 130.
    for (int32_t i = 0; i < kDocumentPreferencesSize; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    LentObjectRef editedRef(&edited, kDocumentPreferencesRefKind);
    block.record = editedRef.ref();
    HandleSetSize(methods, 96);
    std::memcpy(*methods + 48, hyphEntry(kMethodCode, 9, 0, 0).data(), 48);
    ASSERT_EQ(setDocumentSettings(0, &block), 0);
    HandleDispose(methods);
    const DocumentPreferences& defaults = *currentDocumentPreferences();
    // Only the first byte of each field is compared, whatever the field's size; the filling makes
    // that byte tell where the field was copied from.
    for (int32_t offset : {54, 55, 60, 72, 88, 92, 384, 68, 80, 84, 96, 148, 152, 188, 192, 228, 232, 236, 240, 244,
                           248, 260, 328, 340})
        EXPECT_EQ(prefField<uint8_t>(defaults, offset), bytes[offset]) << "offset " << offset;
    for (auto [offset, bit] : {std::pair{0, 3}, {0, 10}, {2, 11}, {4, 14}, {2, 13}, {2, 1}, {2, 8}, {0, 4}})
        EXPECT_EQ(prefBit(defaults, offset, bit), prefBit(edited, offset, bit)) << offset << " bit " << bit;
    closePreferencesFile();
    const Bytes stored = at(resourcesOf(preferencesPath()), kHyph, 500);
    ASSERT_EQ(stored.size(), 48u) << "the entry not in use is left out";
}

// A document: its record and its in-use entries; an empty handle removes its table.
TEST_F(PreferenceDialogsTest, SettingsBlockOfADocument) {
    openPreferences();
    ScopedTestDocument document;
    DocumentSettingsExchange block{};
    block.version = kSettingsBlockVersion;
    Handle methods = HandleNew(96);
    std::memcpy(*methods, hyphEntry(kMethodCode, 9, 1, 0).data(), 48);
    std::memcpy(*methods + 48, hyphEntry(fourCC("GONE"), 4, 0, 0).data(), 48);
    setExchangeMethods(block, methods);
    ASSERT_EQ(setDocumentSettings(document.id(), &block), 0);
    Handle kept = document.record().tagList.get(kDocumentMethodsTag);
    ASSERT_TRUE(kept);
    EXPECT_EQ(HandleSize(kept), 48) << "only the entry in use";
    // The block's table is taken out first, so that the one found below is what
    // getDocumentSettings has put there. The handle in methods still belongs to the test, which
    // uses it again.
    setExchangeMethods(block, nullptr);
    ASSERT_EQ(getDocumentSettings(document.id(), &block), 0);
    ASSERT_TRUE(exchangeMethods(block));
    EXPECT_EQ(std::memcmp(*exchangeMethods(block), *kept, 48), 0);
    HandleDispose(exchangeMethods(block));
    HandleSetSize(methods, 0);
    setExchangeMethods(block, methods);
    ASSERT_EQ(setDocumentSettings(document.id(), &block), 0);
    EXPECT_FALSE(document.record().tagList.get(kDocumentMethodsTag)) << "an empty handle removes the table";
    HandleDispose(methods);
}

// ---------------------------------------------------------------------------------------
// The document dialog (no document: the defaults of new layouts).

TEST_F(PreferenceDialogsTest, MeasurementFactors) {
    EXPECT_EQ(pointsFactorOf(72 * kFixedOne), kFixedOne);
    // 72 / 80 is 0.9, or 58982.4 in units of 1/65536, which a Fixed cannot hold. The factor is
    // rounded up to 58983, which gives 79.999 and stays within 80; 58982 would give 80.0005 and
    // pass the pane's upper bound.
    const Fixed c = pointsFactorOf(80 * kFixedOne);
    EXPECT_LE(FixedDivide(72 * kFixedOne, c), 80 * kFixedOne);
    EXPECT_GT(FixedDivide(72 * kFixedOne, c - 1), 80 * kFixedOne) << "the smallest such factor";
    for (Fixed measure : {2 * kFixedOne, 5 * kFixedOne / 2, 3 * kFixedOne}) {
        const Fixed p = secondMeasureFactorOf(measure);
        // The way there and back may lose up to 2 units of 1/65536, but the result must not pass
        // 3, even for a measure of exactly 3, because that is the item's upper bound.
        EXPECT_LE(secondMeasureOf(p), 3 * kFixedOne) << measure;
        EXPECT_NEAR(secondMeasureOf(p), measure, 2) << measure;
    }
}

// A text with a percent sign is a fraction from 0% to 100% and is stored in 16.16, so 50% is
// 0x8000. A text without one is a whole number from -63 to 63, stored as it is. The fraction
// output tells the two apart, which matters because the same field holds either. The pairs 63 and
// 64, -63 and -64, and 100% and 101% fix the bounds.
TEST_F(PreferenceDialogsTest, LanguageValueTexts) {
    struct Case {
        const char* text;
        bool accepted;
        int32_t value;
        bool fraction;
    } cases[] = {
        {"50%", true, 0x8000, true}, {"100%", true, kFixedOne, true}, {"0%", true, 0, true},
        {"101%", false, 0, false},   {"64", false, 0, false},         {"-63", true, -63, false},
        {"63", true, 63, false},     {"-64", false, 0, false},        {"", false, 0, false},
        {"2.5", false, 0, false},    {"x%", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t value = 0;
        bool fraction = false;
        EXPECT_EQ(parseLanguageValue(c.text, &value, &fraction), c.accepted);
        if (!c.accepted) continue;
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(fraction, c.fraction);
    }
}

// The document panes edit the block's record; a confirm hands it to the defaults and
// saves 'UTIL' 2 and 'HYPH' 500; a cancel leaves both as they were.
TEST_F(PreferenceDialogsTest, DocumentDialogOfTheDefaults) {
    openPreferences();
    registerTestMethod();

    const Bytes storedBefore = at(resourcesOf(preferencesPath()), kUtil, 2);
    // The x is no valid value, but a cancel ends the dialog without a refusal, so one script is
    // enough.
    answer([] {
        DlgPaneScope scope(paneAt(2));
        DlgTypeText(kLanguageValue68, "x");
        DlgTypeText(kLanguageValue80, "500");
    }, 2);
    EXPECT_EQ(openPreferenceDialog(2, -1, 0), 2);
    EXPECT_EQ(at(resourcesOf(preferencesPath()), kUtil, 2), storedBefore) << "cancelled";
    EXPECT_EQ(prefField<int32_t>(*currentDocumentPreferences(), 80), 0);
    // Both hooks are raised although the dialog was cancelled, so the counts in the confirmed
    // dialog below go on from 1.
    EXPECT_EQ(gRaised[280], 1);
    EXPECT_EQ(gRaised[454], 1);

    answer([] {
        {
            // The scope makes its pane the one that the item calls act on. The braces end it
            // before the scope of the next pane begins.
            DlgPaneScope scope(paneAt(1));
            DlgTypeText(kMeasurePointsPerInch, "80");
            for (int32_t row = 0; row < 10; ++row)
                EXPECT_EQ(DlgListRowEnabled(kMeasureHorizontal, row), kMeasurementUnitCodes[row] != 11)
                    << "the defaults never offer code 11";
            DlgChooseRow(kMeasureVertical, 3);
        }
        DlgPaneScope scope(paneAt(2));
        DlgTypeText(kLanguageValue68, "64");
        // Leaving the field checks it and raises the one message expected below. The text is
        // replaced afterwards, since a value that is still refused would hold up the confirm.
        EXPECT_FALSE(DlgLeaveField(kLanguageValue68)) << "64 is refused";
        DlgTypeText(kLanguageValue68, "25%");
        // The language of the installed method, and that of the file's entry, whose method
        // is not installed.
        ASSERT_EQ(DlgListRowCount(kLanguageList), 2);
        // The row is found by its data, the language slot, and not by its place in the list. The
        // two rows are slot 3 of the registered method and slot 5 of the stored entry.
        int32_t row = -1;
        for (int32_t r = 0; r < 2; ++r) {
            int64_t slot = -1;
            DlgListGetRowData(kLanguageList, r, &slot);
            if (slot == 3) row = r;
        }
        ASSERT_GE(row, 0);
        DlgChooseRow(kLanguageList, row);
        DlgChooseRow(kLanguageMethodPopup, 1);
    });
    EXPECT_EQ(openPreferenceDialog(2, 2, 0), 1);
    EXPECT_EQ(fieldMessages(), std::vector<int32_t>{kMessageValueOutOfRange});
    EXPECT_EQ(gRaised[280], 2) << "once per dialog";
    EXPECT_EQ(gRaised[454], 2);
    EXPECT_EQ(gRaised[453], 1) << "once per new entry";
    closePreferencesFile();
    const ResourceMap file = resourcesOf(preferencesPath());
    const Bytes defaults = at(file, kUtil, 2);
    ASSERT_GE(defaults.size(), size_t(kDocumentPreferencesSize));
    // 25% is 0x4000 in 16.16. Bit 4 of word 0, tested in the next line, marks the field as a
    // fraction and not a whole number.
    EXPECT_EQ(fixedAt(defaults, 68), kFixedOne / 4);
    EXPECT_TRUE(wordAt(defaults, 0) & 0x0010) << "a fraction";
    EXPECT_EQ(fixedAt(defaults, 384), 80 * kFixedOne);
    EXPECT_LE(FixedDivide(72 * kFixedOne, fixedAt(defaults, 88)), 80 * kFixedOne);
    EXPECT_EQ(defaults[53], kMeasurementUnitCodes[3]);
    EXPECT_TRUE(longAt(defaults, 248) & (1 << 3)) << "the language chose a method";
    const Bytes methods = at(file, kHyph, 500);
    // The stored entry stays first although its method is not installed. The new one follows at
    // 48: the test's method for language 3, marked in use but not as coming from the preferences
    // file.
    ASSERT_EQ(methods.size(), 96u) << "the file's entry and the new one";
    uint32_t code = 0;
    std::memcpy(&code, methods.data() + 48, 4);
    EXPECT_EQ(code, kMethodCode);
    EXPECT_EQ(wordAt(methods, 48 + 4), 3);
    EXPECT_EQ(methods[48 + 46], 1);
    EXPECT_EQ(methods[48 + 47], 0);
}

// A whole number stored with bit 4 clear; pane 224 shows an unset width empty.
TEST_F(PreferenceDialogsTest, LanguageWholeNumberAndTrappingUnsetWidth) {
    openPreferences();
    setPrefField<Fixed>(*currentDocumentPreferences(), 236, kTrapValueNotSet);
    setPrefBit(*currentDocumentPreferences(), 0, 4, true);
    answer([] {
        {
            DlgPaneScope scope(paneAt(5));
            EXPECT_EQ(DlgGetItemText(kTrapValue236), "");
            DlgChooseRow(kTrapPopup, 2);
            EXPECT_EQ(DlgGetItemState(kTrapBit2), kItemDisabled);
        }
        DlgPaneScope scope(paneAt(2));
        DlgTypeText(kLanguageValue68, "-63");
    });
    EXPECT_EQ(openPreferenceDialog(2, -1, 0), 1);
    const DocumentPreferences& r = *currentDocumentPreferences();
    EXPECT_EQ(prefField<int32_t>(r, 68), -63);
    EXPECT_FALSE(prefBit(r, 0, 4));
    EXPECT_EQ(prefField<Fixed>(r, 236), kTrapValueNotSet) << "row 2 leaves the widths";
    EXPECT_EQ(prefField<uint8_t>(r, 244) & 0x11, 0x10);
}

// With a layout current, pane 285's choice of radio 18 is one undo step, and the panes
// edit that layout's settings.
TEST_F(PreferenceDialogsTest, GeneralPaneChangeIsAnUndoStep) {
    openPreferences();
    ScopedTestDocument document;
    // The stage has to be finished for the dialog to edit the current layout; before that it works
    // on the defaults of new layouts.
    startupStage = kStartupFinished;
    answer([] {
        DlgPaneScope scope(paneAt(0));
        DlgClickItem(kGeneralRadio18);
        DlgTypeText(kGeneralValue60, "216");
    });
    EXPECT_FALSE(currentHistoryCanUndo());
    EXPECT_EQ(openPreferenceDialog(2, -1, 0), 1);
    EXPECT_TRUE(currentHistoryCanUndo()) << "one step for the changed choice";
    ASSERT_TRUE(currentTopEntry());
    EXPECT_EQ(currentTopEntry()->undoKind(), 21);
    DocumentPreferences record{};
    LentObjectRef ref(&record, kDocumentPreferencesRefKind);
    DocumentSettingsExchange block{};
    block.version = kSettingsBlockVersion;
    block.record = ref.ref();
    ASSERT_EQ(getDocumentSettings(document.id(), &block), 0);
    EXPECT_EQ(prefField<uint8_t>(record, 55), 1) << "the layout took the confirmed record";
    EXPECT_EQ(prefField<int16_t>(record, 60), 216);
    if (Handle methods = exchangeMethods(block)) HandleDispose(methods);

    // The step undoes the choice and redoes it.
    auto byte55 = [&] {
        // The handle from the last read has been disposed of, so the block's reference to it is
        // cleared before the block is used again. The new handle is disposed of at once, because
        // only the record is wanted.
        setExchangeMethods(block, nullptr);
        EXPECT_EQ(getDocumentSettings(document.id(), &block), 0);
        if (Handle methods = exchangeMethods(block)) HandleDispose(methods);
        return prefField<uint8_t>(record, 55);
    };
    undoCommand(0);
    EXPECT_EQ(byte55(), 0) << "undone";
    redoCommand();
    EXPECT_EQ(byte55(), 1) << "redone";

    // The same choice again records no step.
    int32_t steps = 0, stepsAfter = 0;
    // Counted after the redo, so one step stands. A confirm that changes nothing must leave the
    // count at one and not add an empty step.
    ASSERT_EQ(historyUndoStepCount(document.id(), &steps), 0);
    EXPECT_EQ(steps, 1);
    answer([] {});
    EXPECT_EQ(openPreferenceDialog(2, -1, 0), 1);
    ASSERT_EQ(historyUndoStepCount(document.id(), &stepsAfter), 0);
    EXPECT_EQ(stepsAfter, steps);
}

namespace {
// The item palette's refreshes, each with the horizontal unit its layout had at the time.
struct PaneRefreshes : InterfaceContext {
    // Installs itself as the interface context for as long as it lives, and the destructor puts
    // back the one before. A test therefore declares it just before the calls whose refreshes it
    // wants to see.
    explicit PaneRefreshes(const DocumentRecord* layout) : layout(layout), saved(installedInterfaceContext()) {
        setInterfaceContext(this);
    }
    ~PaneRefreshes() override { setInterfaceContext(saved); }
    void refreshItemPane(int16_t pane, int16_t value) override {
        // The unit is read at the moment of the refresh. A refresh sent before the layout took its
        // new unit would record the old one and fail the comparison.
        seen.push_back({pane, value, layout ? layout->settings.horizontalUnit : uint8_t(0)});
    }
    struct Seen {
        int16_t pane, value;
        uint8_t unit;
        bool operator==(const Seen&) const = default;
    };
    const DocumentRecord* layout;
    InterfaceContext* saved;
    std::vector<Seen> seen;
};
// The test layout, current after start-up, with the units of two rows of pane 1140.
DocumentRecord& layoutInRows(ScopedTestDocument& document, int horizontalRow, int verticalRow) {
    // With the stage finished the dialogs edit this layout. The units are given as rows, because
    // the popups work with rows while the settings keep the codes from kMeasurementUnitCodes.
    startupStage = kStartupFinished;
    DocumentRecord& layout = document.record();
    layout.settings.horizontalUnit = kMeasurementUnitCodes[horizontalRow];
    layout.settings.verticalUnit = kMeasurementUnitCodes[verticalRow];
    return layout;
}
}  // namespace

// The measurement pane of a layout shows and sets the units its rulers read; Cancel keeps
// them.
TEST_F(PreferenceDialogsTest, MeasurementPaneEditsTheLayoutsUnits) {
    openPreferences();
    ScopedTestDocument document;
    DocumentRecord& layout = layoutInRows(document, 2, 5);
    const Bytes defaultsBefore = defaultsBytes();
    auto choose = [](int32_t horizontal, int32_t vertical) {
        // The returned lambda runs later, when the dialog takes the script, so it copies both row
        // numbers. References would point at parameters that are gone by then.
        return [=] {
            DlgPaneScope scope(paneAt(1));
            EXPECT_EQ(DlgGetItemValue(kMeasureHorizontal), 2) << "the layout's own units are shown";
            EXPECT_EQ(DlgGetItemValue(kMeasureVertical), 5);
            DlgChooseRow(kMeasureHorizontal, horizontal);
            DlgChooseRow(kMeasureVertical, vertical);
        };
    };
    answer(choose(7, 0), 2);
    EXPECT_EQ(openPreferenceDialog(2, 1, 0), 2);
    EXPECT_EQ(layout.settings.horizontalUnit, kMeasurementUnitCodes[2]) << "cancelled";
    EXPECT_EQ(layout.settings.verticalUnit, kMeasurementUnitCodes[5]);
    PaneRefreshes refreshes(&layout);
    answer(choose(7, 0));
    EXPECT_EQ(openPreferenceDialog(2, 1, 0), 1);
    EXPECT_EQ(refreshes.seen, (std::vector<PaneRefreshes::Seen>{{-2, 0, kMeasurementUnitCodes[7]}}))
        << "all the item palette's panes are refreshed once, after the layout took the unit";
    EXPECT_EQ(layout.settings.horizontalUnit, kMeasurementUnitCodes[7]);
    EXPECT_EQ(layout.settings.verticalUnit, kMeasurementUnitCodes[0]);
    EXPECT_EQ(rulerUnitOf(&layout, 0), kMeasurementUnitCodes[7]) << "the rulers read the confirmed unit";
    EXPECT_EQ(defaultsBytes(), defaultsBefore) << "the defaults are not the layout's";
}

// While defaults are edited (or start-up is not over), a pane converts with the record and
// the change flags of its block; the bracket's end gives the document its flags back.
TEST_F(PreferenceDialogsTest, TheEditBracketUsesTheBlocksChangeFlags) {
    openPreferences();
    ScopedTestDocument document;
    startupStage = 0;
    DocumentRecord& layout = document.record();
    // The two sets of flags get different patterns, so that a swap or a merge in the wrong place
    // shows: for i = 1 the pending set holds 8 and the accumulated one 0x40. The block gets a
    // third pattern further down.
    for (size_t i = 0; i < sizeof(DocumentChangeFlags); ++i) {
        reinterpret_cast<uint8_t*>(&layout.ownTypeSettings)[i] = static_cast<uint8_t>(i * 7 + 1);
        reinterpret_cast<uint8_t*>(&layout.typeSettings)[i] = static_cast<uint8_t>(0x80 >> (i % 8));
    }
    const DocumentChangeFlags accumulated = layout.typeSettings;
    const DocumentChangeFlags own = layout.ownTypeSettings;
    const DocumentChangeFlags merged = *mergeDocumentChangeFlags(layout);
    // The merge may leave its result in the accumulated flags, so the first pattern is put back
    // before the bracket begins. The merged value itself was copied above.
    layout.typeSettings = accumulated;
    PreferenceDialogHost host(PreferenceSection::document, -1);
    for (size_t i = 0; i < sizeof host.block.changeFlags; ++i) host.block.changeFlags[i] = static_cast<uint8_t>(0xF0 - i);
    DocumentPreferencePane pane(kMeasurementsPaneId, &host, false);

    // Puts the block's record and flags in force and returns what the end call needs to undo that.
    // Each begin has to be followed by its end with the same value, or the document would keep the
    // block's flags.
    const DocumentPreferenceEdit edit = beginDocumentPreferenceEdit(&pane);
    ASSERT_TRUE(edit.done);
    EXPECT_EQ(currentDocumentPreferences(), &host.record);
    EXPECT_EQ(std::memcmp(&layout.ownTypeSettings, host.block.changeFlags, sizeof(DocumentChangeFlags)), 0)
        << "the block's flags are pending";
    endDocumentPreferenceEdit(&pane, edit);
    EXPECT_NE(currentDocumentPreferences(), &host.record);
    EXPECT_EQ(std::memcmp(&layout.typeSettings, &merged, sizeof merged), 0) << "accumulated: the merged flags before";
    EXPECT_EQ(std::memcmp(&layout.ownTypeSettings, &own, sizeof own), 0)
        << "pending: the layout type's own, without the bits only the accumulated flags had";
    EXPECT_EQ(std::memcmp(mergeDocumentChangeFlags(layout), &merged, sizeof merged), 0) << "merging gives the same";

    // A document in force after start-up converts in its own terms: nothing changes.
    startupStage = kStartupFinished;
    // With done false nothing has been swapped, and the end call has nothing to give back. A pane
    // can thus make the pair of calls in either case.
    const DocumentChangeFlags pending = layout.ownTypeSettings;
    const DocumentPreferenceEdit none = beginDocumentPreferenceEdit(&pane);
    EXPECT_FALSE(none.done);
    EXPECT_EQ(std::memcmp(&layout.ownTypeSettings, &pending, sizeof pending), 0);
    endDocumentPreferenceEdit(&pane, none);
}

namespace {
struct SettingNotices : DocumentListener {
    std::vector<int32_t> axes;
    void viewSettingNotice(int32_t axis) override { axes.push_back(axis); }
};
}  // namespace

// The unit commands 5901 to 5910 set both axes of the front layout, or of the defaults
// while none is open.
TEST_F(PreferenceDialogsTest, UnitCommandsSetTheUnitsOfBothAxes) {
    openPreferences();
    // The two ends of the range stand for the row of commands. A command's distance from 5901 is
    // its row in kMeasurementUnitCodes, so 5904 below sets the code of row 3.
    for (int32_t command : {5901, 5910}) {
        const CommandRow* row = commandRowOf(command);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->built) << command;
    }
    // No layout: the defaults take the row's code; the code only documents may allow is
    // refused and changes nothing.
    EXPECT_EQ(chooseCommand(5901 + 3), 0);
    EXPECT_EQ(prefField<uint8_t>(*currentDocumentPreferences(), kPreferenceHorizontalUnit), kMeasurementUnitCodes[3]);
    EXPECT_EQ(prefField<uint8_t>(*currentDocumentPreferences(), kPreferenceVerticalUnit), kMeasurementUnitCodes[3]);
    const Bytes defaults = defaultsBytes();
    // A null view means the defaults. Row 9 holds code 11, which only a document can allow, so it
    // is refused here, and the rows -1 and 10 lie outside the table's 0 to 9.
    EXPECT_NE(setMeasurementUnit(nullptr, 9, false, true), 0);
    EXPECT_EQ(defaultsBytes(), defaults);
    for (int32_t outside : {-1, 10}) EXPECT_NE(setMeasurementUnit(nullptr, outside, true, true), 0) << outside;
    EXPECT_EQ(defaultsBytes(), defaults);
    closePreferencesFile();
    EXPECT_EQ(at(resourcesOf(preferencesPath()), kUtil, 2)[kPreferenceVerticalUnit], kMeasurementUnitCodes[3])
        << "the defaults are saved";
}

TEST_F(PreferenceDialogsTest, UnitOfALayoutTellsItsListenersOncePerChangedAxis) {
    openPreferences();
    ScopedTestDocument document;
    startupStage = kStartupFinished;
    DocumentRecord& layout = document.record();
    const Bytes defaults = defaultsBytes();
    SettingNotices notices;
    // The listener is a local of this test, so it has to be taken out of the layout's set again
    // before the test returns.
    layout.listeners.insert(&notices);
    LayoutView view(layout.documentId, &layout);
    view.viewFlags = kViewRulers;
    layout.settings.horizontalUnit = layout.settings.verticalUnit = 0;
    PaneRefreshes refreshes(&layout);
    // The third argument picks the axis, false for horizontal and true for vertical. The notices
    // number the axes the other way round: the horizontal change arrives as 1 and the vertical one
    // as 0. The third call sets a unit that is already there and so adds neither a notice nor a
    // refresh.
    ASSERT_EQ(setMeasurementUnit(&view, 4, false, true), 0);
    ASSERT_EQ(setMeasurementUnit(&view, 4, true, true), 0);
    ASSERT_EQ(setMeasurementUnit(&view, 4, true, true), 0);
    EXPECT_EQ(refreshes.seen.size(), 2u) << "the item palette shows the current layout's new units";
    EXPECT_EQ(layout.settings.horizontalUnit, kMeasurementUnitCodes[4]);
    EXPECT_EQ(layout.settings.verticalUnit, kMeasurementUnitCodes[4]);
    EXPECT_EQ(notices.axes, (std::vector<int32_t>{1, 0})) << "an unchanged axis tells nobody";
    EXPECT_EQ(layout.modifiedState, 1);
    // The restricted code only where the layout's change flags allow it, as pane 1140 offers it.
    layout.ownTypeSettings.flags2[0] &= ~kRestrictedUnitFlag;
    // For the refusal the flag is cleared in both sets. Setting it again in ownTypeSettings alone
    // is enough for the unit to be taken further down.
    layout.typeSettings.flags2[0] &= ~kRestrictedUnitFlag;
    EXPECT_EQ(setMeasurementUnit(&view, 9, false, true), kApiOutOfRange);
    EXPECT_EQ(layout.settings.horizontalUnit, kMeasurementUnitCodes[4]) << "a refused unit changes nothing";
    EXPECT_EQ(notices.axes.size(), 2u);
    layout.ownTypeSettings.flags2[0] |= kRestrictedUnitFlag;
    // A view without rulers, or no notify: the unit changes and nobody is told.
    view.viewFlags = 0;
    ASSERT_EQ(setMeasurementUnit(&view, 9, false, true), 0) << "a layout that allows code 11 takes it";
    EXPECT_EQ(layout.settings.horizontalUnit, kMeasurementUnitCodes[9]);
    view.viewFlags = kViewRulers;
    ASSERT_EQ(setMeasurementUnit(&view, 1, false, false), 0);
    EXPECT_EQ(notices.axes.size(), 2u);
    EXPECT_EQ(defaultsBytes(), defaults) << "the defaults stay";
    layout.listeners.erase(&notices);
}

// A confirmed dialog that changes the layout's units and pane 285's choice is one step:
// undo gives the layout its units back, redo the confirmed ones, and the settings block
// reads what the layout has each time.
TEST_F(PreferenceDialogsTest, UnitsChangedWithAnUndoStepAreUndoneAndRedone) {
    openPreferences();
    ScopedTestDocument document;
    DocumentRecord& layout = layoutInRows(document, 1, 2);
    // Changes in two panes under one confirm. The single undoCommand below brings back both units,
    // which shows that they are in the same step as the radio's choice.
    answer([] {
        {
            DlgPaneScope scope(paneAt(0));
            DlgClickItem(kGeneralRadio18);
        }
        DlgPaneScope scope(paneAt(1));
        DlgChooseRow(kMeasureHorizontal, 6);
        DlgChooseRow(kMeasureVertical, 8);
    });
    ASSERT_EQ(openPreferenceDialog(2, -1, 0), 1);
    DocumentPreferences record{};
    LentObjectRef ref(&record, kDocumentPreferencesRefKind);
    DocumentSettingsExchange block{};
    block.version = kSettingsBlockVersion;
    block.record = ref.ref();
    // Checks on each call that the settings block and the layout agree on both units, then returns
    // the layout's pair. The handle from the call before was disposed of, so the block's reference
    // is cleared first.
    auto units = [&] {
        setExchangeMethods(block, nullptr);
        EXPECT_EQ(getDocumentSettings(document.id(), &block), 0);
        if (Handle methods = exchangeMethods(block)) HandleDispose(methods);
        EXPECT_EQ(prefField<uint8_t>(record, kPreferenceHorizontalUnit), layout.settings.horizontalUnit);
        EXPECT_EQ(prefField<uint8_t>(record, kPreferenceVerticalUnit), layout.settings.verticalUnit);
        return std::pair{layout.settings.horizontalUnit, layout.settings.verticalUnit};
    };
    const std::pair confirmed{kMeasurementUnitCodes[6], kMeasurementUnitCodes[8]};
    const std::pair before{kMeasurementUnitCodes[1], kMeasurementUnitCodes[2]};
    EXPECT_EQ(units(), confirmed);
    ASSERT_TRUE(currentHistoryCanUndo());
    undoCommand(0);
    EXPECT_EQ(units(), before) << "undone";
    redoCommand();
    EXPECT_EQ(units(), confirmed) << "redone";
}

// ---------------------------------------------------------------------------------------
// Module panes, the project section and the command.

namespace {
int gModuleEvents = 0;
// The data pointer is the one given when the pane was added, here the counter, so each event that
// reaches the pane adds one whatever its kind.
int32_t modulePaneCallback(void* data, DialogEvent*) {
    ++*static_cast<int*>(data);
    return 1;
}
// Plays the part of a module's handler. Word 3 of the hook's block is an object reference to the
// program's function for adding a pane; it is resolved first and called only if something is
// found. No host is passed, as the function works on the dialog being opened.
int32_t addPaneFrom465(void* block, void*) {
    auto* words = static_cast<PreferenceHookBlock*>(block)->words;
    auto add = reinterpret_cast<AddModulePaneFunction>(ObjectFromRef(words[3]));
    return add ? add("From a module", 0, 1, modulePaneCallback, &gModuleEvents, 0) : 0;
}
}  // namespace

TEST_F(PreferenceDialogsTest, ModulePanesAndTheirNames) {
    openPreferences();
    gModuleEvents = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookModulePanes, addPaneFrom465, kHookModeInTurn, 100, nullptr,
                                  nullptr),
              0);
    answer([] {
        ASSERT_EQ(DlgGetPaneCount(kPreferencePaneArea), 1);
        auto* pane = dynamic_cast<ModulePane*>(paneAt(0));
        ASSERT_TRUE(pane);
        EXPECT_STREQ(pane->name(), "From a module");
        EXPECT_EQ(pane->resourceFile(), programResourceFileRef()) << "no module calls: the program's file";
        // A module's file set to the preferences file's mark.
        moduleResourceFileRef = -1;
        EXPECT_EQ(addModulePane(currentPreferenceHost(), "Of the preferences", 0, 0, nullptr, nullptr, 0), 0);
        moduleResourceFileRef = 0;
        EXPECT_EQ(dynamic_cast<ModulePane*>(paneAt(1))->resourceFile(), preferencesFileRef);
        // The limit is 255 characters and a terminator. The name of 256 is refused and its pane is
        // not added, so the area ends with three panes: the hook's and the two accepted here.
        const std::string longest(255, 'n');
        EXPECT_EQ(addModulePane(currentPreferenceHost(), longest.c_str(), 0, 0, nullptr, nullptr, 0), 0);
        EXPECT_EQ(std::string(dynamic_cast<ModulePane*>(paneAt(2))->name()), longest);
        const std::string tooLong(256, 'n');
        EXPECT_EQ(addModulePane(currentPreferenceHost(), tooLong.c_str(), 0, 0, nullptr, nullptr, 0), 5)
            << "256 characters leave no room for the terminator";
        EXPECT_EQ(DlgGetPaneCount(kPreferencePaneArea), 3);
    });
    EXPECT_EQ(openPreferenceDialog(3, -1, 0), 1);
    EXPECT_EQ(gRaised[465], 1);
    EXPECT_EQ(gModuleEvents, 2) << "set up and confirm";
    String name("x");
    // With no dialog open there is no host to take the pane. The plain entry answers 0, and the
    // checked one tells the caller by an error code.
    EXPECT_EQ(addModulePaneByRef(&name, 0, 0, nullptr, nullptr, 0), 0) << "no dialog: nothing";
    EXPECT_EQ(addModulePaneByRefChecked(&name, 0, 0, nullptr, nullptr, 0), 0x51000410);
}

TEST_F(PreferenceDialogsTest, ProjectDefaultsWithoutADocumentEditTheRecord) {
    openPreferences();
    // The whole record is copied, because the loop below allows a change only in bytes 292 to 294,
    // the popup's row and the two flags.
    const Bytes before(*appPreferences(), *appPreferences() + kAppPreferencesSize);
    answer([] {
        DlgClickItem(kProjectFirstFlag);
        DlgClickItem(kProjectSecondFlag);
        DlgChooseRow(kProjectPopup, 1);
    });
    EXPECT_EQ(openPreferenceDialog(1, -1, 0), 1);
    EXPECT_EQ(gRaised[611], 1);
    const Bytes after(*appPreferences(), *appPreferences() + kAppPreferencesSize);
    for (int32_t i = 0; i < kAppPreferencesSize; ++i)
        if (i < 292 || i > 294) {
            EXPECT_EQ(after[size_t(i)], before[size_t(i)]) << "offset " << i;
        }
    EXPECT_EQ(after[292], 1);
    // The clicks toggle, so the expected flag is the opposite of the stored one, whatever the
    // program's record begins with.
    EXPECT_EQ(after[293], before[293] ? 0 : 1);
    EXPECT_EQ(after[294], before[294] ? 0 : 1);
}

// This pane writes at the click and not at the confirm. From 0, the first check box sets bit 1 and
// gives 2, then the radio sets bit 0 and gives 3. The cancel does not take the flags back, so 3 is
// still there after the dialog.
TEST_F(PreferenceDialogsTest, TheOptionFlagsChangeAtOnce) {
    openPreferences();
    preferenceOptionRecord[2] = 0;
    answer([] {
        DlgPaneScope scope(paneAt(5));
        DlgClickItem(kOptionFirst);
        EXPECT_EQ(preferenceOptionRecord[2], 2);
        DlgClickItem(kOptionRadioSet);
        EXPECT_EQ(DlgGetItemState(kOptionFirst), kItemDisabled) << "refreshed: bit 0 disables 6 and 7";
    }, 2);
    openPreferenceDialog(0, -1, 0);
    EXPECT_EQ(preferenceOptionRecord[2], 3);
}

// Pane 901: the first value below the second is refused with 59 at item 11.
TEST_F(PreferenceDialogsTest, ZoomLimitsPane) {
    ZoomLimits limits;
    screenScaleFactor = FixedDivide(96 * kFixedOne, 72 * kFixedOne);
    // The test owns the pane, which has to live through the modal run. The limits are declared
    // before it, so they are destroyed after the pane that was given their address.
    std::unique_ptr<DialogPane> pane(makeZoomLimitsPane(&limits));
    // Three scripts for one dialog, since two confirms are refused. First 0.5 is below the second
    // value of 1, then 9 is above the limit of 6.92 at 96 dpi, and at last 6 and 0.01 pass. The 1
    // typed at the start stays in its field through the refusals and is stored.
    DialogScriptPush({kZoomLimitsPaneId, [] {
                          DlgTypeText(kZoomFirst, "0.5");
                          DlgTypeText(kZoomSecond, "1");
                      }});
    DialogScriptPush({kZoomLimitsPaneId, [] { DlgTypeText(kZoomFirst, "9"); }});
    DialogScriptPush({kZoomLimitsPaneId, [] {
                          DlgTypeText(kZoomFirst, "6");
                          DlgTypeText(kZoomThird, "0.01");
                      }});
    EXPECT_EQ(DlgRunModal(pane.get()), 1);
    EXPECT_EQ(DialogLog().back().refusals, 2);
    EXPECT_EQ(fieldMessages(), (std::vector<int32_t>{kMessageZoomOrder, kMessageValueOutOfRange}));
    EXPECT_EQ(limits.first, 6 * kFixedOne);
    EXPECT_EQ(limits.second, kFixedOne);
    EXPECT_EQ(limits.third, kFixedOne / 100);
}

// Command 219 opens the application dialog, and 29022, 29023 and 29024 open the document dialog at
// panes 2, 5 and 0. The loop calls the handler of each command's row directly; the choice after it
// goes through chooseCommand. Each dialog is cancelled, so no run changes a record for the next.
TEST_F(PreferenceDialogsTest, ThePreferenceCommandsRunTheDialog) {
    openPreferences();
    for (int32_t command : {219, 29022, 29023, 29024}) {
        SCOPED_TRACE(command);
        const CommandRow* row = commandRowOf(command);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->built);
        DialogLogClear();
        answer([command] {
            const int32_t shown = DlgGetPane(kPreferencePaneArea);
            EXPECT_EQ(shown, command == 29022 ? 2 : command == 29023 ? 5 : 0);
            EXPECT_EQ(DlgGetPaneAt(kPreferencePaneArea, 0)->dialogId(),
                      command == 219 ? int16_t(kDisplayPaneId) : int16_t(kDocumentGeneralPaneId));
        }, 2);
        CommandRequest request;
        request.commandId = command;
        row->handler(request);
        EXPECT_EQ(DialogLog().size(), 1u);
    }
    // A menu choice: the command runs through the switch as the window's choices do.
    DialogLogClear();
    answer([] { EXPECT_EQ(DlgGetPaneAt(kPreferencePaneArea, 0)->dialogId(), int16_t(kDisplayPaneId)); }, 2);
    EXPECT_EQ(chooseCommand(219), 0);
    EXPECT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogScriptPending(), 0u);
    EXPECT_EQ(preferenceEntryAnsweringZero(), 0);
}

// The save pane tells each open project's automatic save of a new state and interval.
namespace {
std::vector<uint32_t> gTimerStarts;
int gTimerStops = 0;
// Notes the interval and runs no timer, so the test does not have to wait. The id returned is the
// number of starts so far, which makes the first one 1 and never 0.
uintptr_t startTimer(TimedTask*, uint32_t interval) {
    gTimerStarts.push_back(interval);
    return gTimerStarts.size();
}
void stopTimer(uintptr_t) { ++gTimerStops; }
const TimedTaskService kTimers{startTimer, stopTimer};
}  // namespace

TEST_F(PreferenceDialogsTest, SavePaneTellsTheAutomaticSave) {
    openPreferences();
    ASSERT_TRUE(startDocumentTable());
    startProjectRegistry();
    const TimedTaskService* savedTimers = setTimedTaskService(&kTimers);
    gTimerStarts.clear();
    gTimerStops = 0;
    const String name("Project");
    ProjectObject* project = projectRegistry->createProject(&name, 1);
    ASSERT_TRUE(project);
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.allocateDocumentSlot(project, fourCC("VDOC"), 0);
    table.documentAtIndex(index)->documentId = table.assignDocumentId(index);
    initDocumentRecord(*table.documentAtIndex(index));
    project->addLayoutToProject(index, true);
    setAppByte(216, appByte(216) & ~kPrefAutoSaveBit);

    answer([] {
        DlgPaneScope scope(paneAt(3));
        DlgClickItem(kSaveAutoSave);
        DlgTypeText(kSaveInterval, "2");
    });
    EXPECT_EQ(openPreferenceDialog(0, -1, 0), 1);
    // The item is in minutes and the timer in milliseconds: 2 * 60000 = 120000, and the 0.5 typed
    // next gives 30000.
    EXPECT_EQ(gTimerStarts, std::vector<uint32_t>{120000}) << "switched on: a keeper at two minutes";
    answer([] {
        DlgPaneScope scope(paneAt(3));
        DlgTypeText(kSaveInterval, "0.5");
    });
    EXPECT_EQ(openPreferenceDialog(0, -1, 0), 1);
    EXPECT_EQ(gTimerStarts, (std::vector<uint32_t>{120000, 30000})) << "the new interval";
    answer([] {
        DlgPaneScope scope(paneAt(3));
        DlgClickItem(kSaveAutoSave);
    });
    EXPECT_EQ(openPreferenceDialog(0, -1, 0), 1);
    // A new interval stops the running timer and starts another, which is the first stop. The
    // click that switches the automatic save off makes the second.
    EXPECT_EQ(gTimerStops, 2) << "the interval's restart, then switched off";
    EXPECT_FALSE(project->saveFacts.keeper->running());

    // Taken down in the reverse order of the start. The timer service is put back last, so a timer
    // stopped by the shutdown still goes to the service that started it.
    stopProjectRegistry();
    stopDocumentTable();
    setTimedTaskService(savedTimers);
}

// Modules put sub-panes into the display pane (hook 708) and the general document pane
// (hook 466) through the area their block names; the first is shown.
namespace {
class SubPane : public DialogPane {
public:
    SubPane() : DialogPane(4711) {}
    int32_t handleEvent(DialogEvent& event) override {
        if (event.code == kDlgEventTitle) return describe(event);
        if (event.code == kDlgEventSetUp) ++setUps;
        return 0;
    }
    // Static, because the panes are made inside the hook handler and the test has no pointer to
    // them. The test sets it to 0 first, as it outlives each pane.
    static inline int setUps = 0;
};
// Word 2 of the hook's block is the item number of the area for sub-panes. One handler can
// therefore serve both hooks: the block it is given decides where the new pane goes.
int32_t addSubPane(void* block, void*) {
    return DlgAddPane(static_cast<int16_t>(static_cast<PreferenceHookBlock*>(block)->words[2]), new SubPane);
}
}  // namespace

TEST_F(PreferenceDialogsTest, ModulesAddSubPanes) {
    openPreferences();
    SubPane::setUps = 0;
    for (int16_t hook : {int16_t(kHookDisplaySubPane), int16_t(kHookGeneralSubPanes)})
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, hook, addSubPane, kHookModeInTurn, 900, nullptr, nullptr), 0);
    answer([] {
        DlgPaneScope scope(paneAt(0));
        EXPECT_EQ(DlgGetPaneCount(kDisplaySubPaneArea), 1);
        EXPECT_EQ(DlgGetPane(kDisplaySubPaneArea), 0);
    }, 2);
    openPreferenceDialog(0, -1, 0);
    answer([] {
        DlgPaneScope scope(paneAt(0));
        EXPECT_EQ(DlgGetPaneCount(kGeneralSubPaneFirst), 1);
        EXPECT_TRUE(DlgGetItemState(kGeneralSubPaneSecond) & kItemHidden) << "no second area asked for";
    }, 2);
    openPreferenceDialog(2, -1, 0);
    EXPECT_EQ(SubPane::setUps, 2);
    EXPECT_EQ(DialogScriptPending(), 0u);
}

// A locked current layout: each pane's editable items are disabled, a hidden one stays hidden.
TEST_F(PreferenceDialogsTest, ALockedLayoutDisablesTheEditableItems) {
    openPreferences();
    ScopedTestDocument document;
    startupStage = kStartupFinished;
    document.record().lockRegistry.lockedFlag = 1;
    answer([] {
        struct Case {
            int32_t pane;
            int16_t item;
        } cases[] = {{0, kGeneralPopup54}, {0, kGeneralBit14Word4}, {1, kMeasurePointsPerInch}, {2, kLanguageValue68},
                     {3, kTypeFirstFraction}, {3, kTypeBit9Word0}, {5, kTrapPopup}, {4, kToolsResetButton}};
        for (const Case& c : cases) {
            DlgPaneScope scope(paneAt(c.pane));
            // Only the enabled and disabled bits are compared, so an item that has other state
            // bits set still passes.
            EXPECT_EQ(DlgGetItemState(c.item) & (kItemDisabled | kItemEnabled), kItemDisabled)
                << "pane " << c.pane << " item " << c.item;
        }
        DlgPaneScope scope(paneAt(0));
        EXPECT_TRUE(DlgGetItemState(kGeneralSubPaneSecond) & kItemHidden);
        // Opened while the scope of pane 0 is still alive. The later scope is the one in force, so
        // the next item is looked up in pane 1.
        DlgPaneScope measures(paneAt(1));
        EXPECT_TRUE(DlgGetItemState(kMeasureHidden14) & kItemHidden) << "hidden, not shown disabled";
    }, 2);
    EXPECT_EQ(openPreferenceDialog(2, -1, 0), 2);
    ZoomLimits limits;
    std::unique_ptr<DialogPane> pane(makeZoomLimitsPane(&limits));
    DialogScriptPush({kZoomLimitsPaneId, [] { EXPECT_EQ(DlgGetItemState(kZoomFirst), kItemDisabled); }, 2});
    DlgRunModal(pane.get());
    document.record().lockRegistry.lockedFlag = 0;
}

// Defaults that are the program's own record are taken for the run but never written into
// the program's file.
TEST_F(PreferenceDialogsTest, TheProgramsOwnDefaultsAreNotWritten) {
    // 'UTIL' 2 is given to the program's file and left out of the preferences file, so the
    // defaults can come only from the program. The ASSERT on their home file confirms this before
    // the dialog runs.
    openProgram({{kUtil, 2, 0, "", Bytes(kNewLayoutDefaultsSize, 0)}});
    writePreferences({{fourCC("vers"), 128, 0, "", versionBytes(7, 0)}});
    ASSERT_EQ(loadStartupPreferences(), noErr);
    ASSERT_EQ(ResourceHomeFile(newLayoutDefaults()), programResourceFileRef());
    const Bytes before = fileBytes(programPath());
    answer([] {
        DlgPaneScope scope(paneAt(0));
        DlgTypeText(kGeneralValue60, "100");
    });
    EXPECT_EQ(openPreferenceDialog(2, -1, 0), 1);
    EXPECT_EQ(prefField<int16_t>(*currentDocumentPreferences(), 60), 100) << "taken for the run";
    closeProgram();
    EXPECT_EQ(fileBytes(programPath()), before);
}

// Edits in every pane, then cancel: no byte of 'UTIL' 1 and 2, 'HYPH' 500 or 'DRFN' 0 (in
// memory and in the file) nor of the current layout's settings changes, and no hook of a
// confirm is raised.
namespace {
// Edits panes 0 to 4 of the application dialog. Pane 5 is left alone, because its option flags
// change at the click whatever ends the dialog. The braces end each pane's scope before the next
// one starts.
void editApplicationPanes() {
    {
        DlgPaneScope scope(paneAt(0));
        DlgTypeText(kDisplayResolution, "96");
        DlgClickItem(kDisplayBit9Check);
        DlgClickItem(kDisplayResetWarnings);
        DlgTypeText(kDisplayValue48, "0.5");
    }
    {
        DlgPaneScope scope(paneAt(1));
        DlgTypeText(kInputOpenQuote, "x");
        DlgTypeText(kInputDelaySeconds, "2");
        DlgClickItem(kInputBit5Word28);
        DlgChooseRow(kInputPopup45, 3);
    }
    {
        DlgPaneScope scope(paneAt(2));
        DlgClickItem(kFontDefaultOn);
        DlgSetItemText(kFontName, "Another");
        DlgClickItem(kFontSubstituteOn);
    }
    {
        DlgPaneScope scope(paneAt(3));
        DlgClickItem(kSaveAutoSave);
        DlgClickItem(kSaveBackups);
        DlgTypeText(kSaveBackupCount, "7");
        DlgClickItem(kSaveBit11Word26);
        DlgClickItem(kSaveDocumentField);
    }
    DlgPaneScope scope(paneAt(4));
    DlgTypeText(kUndoSteps, "5");
    DlgChooseRow(kUndoListPopup, 1);
}
void editDocumentPanes() {
    {
        DlgPaneScope scope(paneAt(0));
        DlgClickItem(kGeneralRadio18);
        DlgTypeText(kGeneralValue60, "100");
        DlgClickItem(kGeneralBit11Word2);
        DlgClickItem(kGeneralBit14Word4);
    }
    {
        DlgPaneScope scope(paneAt(1));
        DlgTypeText(kMeasurePointsPerInch, "80");
        DlgChooseRow(kMeasureVertical, 3);
        DlgTypeText(kMeasureSecond, "2.5");
    }
    {
        DlgPaneScope scope(paneAt(2));
        DlgTypeText(kLanguageValue68, "25%");
        DlgTypeText(kLanguageValue80, "500");
        // Chooses a method for each language in the list, so the cancelled dialog has hyphenation
        // edits to drop as well as changed fields.
        for (int32_t r = 0; r < DlgListRowCount(kLanguageList); ++r) {
            DlgChooseRow(kLanguageList, r);
            DlgChooseRow(kLanguageMethodPopup, 1);
        }
    }
    {
        DlgPaneScope scope(paneAt(3));
        DlgTypeText(kTypeValue96, "50");
        DlgClickItem(kTypeBit9Word0);
    }
    {
        DlgPaneScope scope(paneAt(4));
        DlgClickItem(kToolsResetButton);
    }
    DlgPaneScope scope(paneAt(5));
    DlgChooseRow(kTrapPopup, 1);
    DlgTypeText(kTrapValue236, "5");
    DlgClickItem(kTrapBit2);
}
}  // namespace

TEST_F(PreferenceDialogsTest, CancelAfterEditsInEveryPaneChangesNoRecord) {
    openPreferences();
    registerTestMethod();
    setDefaultFontName("Galley Sans");
    const ResourceMap fileBefore = resourcesOf(preferencesPath());
    const Bytes appBefore = appRecordBytes();
    const Bytes defaultsBefore = defaultsBytes();

    answer(editApplicationPanes, 2);
    EXPECT_EQ(openPreferenceDialog(0, -1, 0), 2);
    answer(editDocumentPanes, 2);
    EXPECT_EQ(openPreferenceDialog(2, -1, 0), 2);
    EXPECT_EQ(appRecordBytes(), appBefore);
    EXPECT_EQ(defaultsBytes(), defaultsBefore);
    // These three hooks are raised for a cancelled dialog too, while 346 and 453 belong to a
    // confirm. The counts are checked here, before the dialog over a layout adds to them.
    EXPECT_EQ(gRaised[279], 1);
    EXPECT_EQ(gRaised[280], 1);
    EXPECT_EQ(gRaised[454], 1);
    EXPECT_EQ(gRaised[346], 0) << "the warnings' reset was cancelled";
    EXPECT_EQ(gRaised[453], 0) << "no entry was confirmed";

    // A layout: its settings and its hyphenation table stay as they were.
    ScopedTestDocument document;
    startupStage = kStartupFinished;
    // Both records start zeroed, so a byte that the packing does not write is equal in the two,
    // and the memcmp speaks only of the layout's settings.
    DocumentPreferences layoutBefore{}, layoutAfter{};
    packDocumentPreferences(document.record(), &layoutBefore);
    answer(editDocumentPanes, 2);
    EXPECT_EQ(openPreferenceDialog(2, -1, 0), 2);
    packDocumentPreferences(document.record(), &layoutAfter);
    EXPECT_EQ(std::memcmp(&layoutBefore, &layoutAfter, sizeof layoutBefore), 0);
    EXPECT_FALSE(document.record().tagList.get(kDocumentMethodsTag));
    EXPECT_FALSE(currentHistoryCanUndo());
    EXPECT_EQ(appRecordBytes(), appBefore);

    closePreferencesFile();
    const ResourceMap fileAfter = resourcesOf(preferencesPath());
    for (auto [type, id] : {std::pair{kUtil, int16_t(1)}, {kUtil, int16_t(2)}, {kHyph, int16_t(500)},
                            {fourCC("DRFN"), int16_t(0)}})
        EXPECT_EQ(at(fileAfter, type, id), at(fileBefore, type, id)) << id;
}

// A preferences file of an older version keeps 400 bytes in 'UTIL' 2: they are read as
// the defaults, the rest of the record reads as zeros, and a confirmed dialog writes the
// whole record back with the older bytes it did not edit.
TEST_F(PreferenceDialogsTest, AnOlderShortDefaultsRecordReadsAndGrows) {
    openProgram();
    Bytes older(400, 0);
    // Markers spread over the old 400 bytes, one of them in the very last. i * 13 + 5 modulo 256
    // gives 25, 45, 65 and 72; none is 0, so a marker cannot be taken for the zeros that fill the
    // rest of the record.
    for (size_t i : {size_t(100), size_t(200), size_t(300), size_t(399)}) older[i] = static_cast<uint8_t>(i * 13 + 5);
    std::memcpy(older.data() + 388, "XDOC", 4);
    putLong(older, 88, 0x00480000);
    putLong(older, 384, 72 << 16);
    writePreferences({{fourCC("vers"), 128, 0, "", versionBytes(7, 0)},
                      {kUtil, 1, 0, "", programPreferenceRecord()},
                      {kUtil, 2, 0, "", older}});
    ASSERT_EQ(loadStartupPreferences(), noErr);
    const Bytes loaded = defaultsBytes();
    for (size_t i : {size_t(100), size_t(200), size_t(300), size_t(388), size_t(399)})
        EXPECT_EQ(loaded[i], older[i]) << i;
    EXPECT_EQ(Bytes(loaded.begin() + 400, loaded.end()), Bytes(kDocumentPreferencesSize - 400, 0));
    answer([] {});
    EXPECT_EQ(openPreferenceDialog(2, -1, 0), 1);
    closePreferencesFile();
    const Bytes stored = at(resourcesOf(preferencesPath()), kUtil, 2);
    ASSERT_EQ(stored.size(), size_t(kDocumentPreferencesSize));
    for (size_t i : {size_t(100), size_t(200), size_t(300), size_t(388), size_t(399)})
        EXPECT_EQ(stored[i], older[i]) << i;
}

// The confirm check sent to the current dialog answers 2 while a pane refuses, else 0.
TEST_F(PreferenceDialogsTest, ConfirmingTheCurrentDialogAnswersARefusal) {
    openPreferences();
    answer([] {
        // Starts at a value the check does not give, so the 2 and the 0 found below were written
        // by the calls.
        int32_t answer = -1;
        {
            DlgPaneScope scope(paneAt(1));
            // The opening quote is "a" from openPreferences, so the pair is equal now. The check
            // does not end the dialog, and the script can correct the field and ask again.
            DlgTypeText(kInputCloseQuote, "a");
        }
        confirmCurrentDialog(&answer);
        EXPECT_EQ(answer, 2) << "equal quote characters";
        {
            DlgPaneScope scope(paneAt(1));
            DlgTypeText(kInputCloseQuote, "c");
        }
        confirmCurrentDialog(&answer);
        EXPECT_EQ(answer, 0);
    }, 2);
    EXPECT_EQ(openPreferenceDialog(0, -1, 0), 2);
    int32_t none = -1;
    confirmCurrentDialog(&none);
    EXPECT_EQ(none, 0) << "no dialog";
}

// Stored numbers outside their items' ranges (pane 1140's measurements, and the numbers of
// panes 285, 284 and 287) are shown held within them, and a confirm that edits nothing keeps
// the stored bytes; an edit stores what the item shows.
TEST_F(PreferenceDialogsTest, MeasurementsHeldOnlyForShowing) {
    openPreferences();
    DocumentPreferences& r = *currentDocumentPreferences();
    // Values that the items cannot show: 384 points per inch against a range of 60 to 80, and a
    // unit code of 200, which the popup shows as row 0. The scripts below check what is shown, the
    // byte loop what is kept.
    setPrefField<Fixed>(r, 384, 384 * kFixedOne);
    setPrefField<Fixed>(r, 88, 0x1234);
    setPrefField<Fixed>(r, 92, 1);
    setPrefField<uint8_t>(r, kPreferenceHorizontalUnit, 200);
    setPrefField<uint8_t>(r, kPreferenceVerticalUnit, 99);
    // Numbers of the other panes outside their items' ranges too.
    setPrefBit(r, 2, 11, true);
    setPrefField<Fixed>(r, 72, kFixedOne);
    setPrefField<int16_t>(r, 60, 0);
    setPrefField<int32_t>(r, 80, 5000);
    setPrefField<Fixed>(r, 84, 0);
    setPrefBit(r, 0, 9, true);
    setPrefField<Fixed>(r, 148, 0);
    setPrefField<Fixed>(r, 192, 0);
    const Bytes before = defaultsBytes();
    answer([] {
        DlgPaneScope scope(paneAt(1));
        Fixed shown = 0;
        DlgGetItemFixed(kMeasurePointsPerInch, &shown);
        EXPECT_EQ(shown, 80 * kFixedOne) << "held within 60 to 80";
        DlgGetItemFixed(kMeasureSecond, &shown);
        EXPECT_EQ(shown, 3 * kFixedOne) << "held within 2 to 3";
        EXPECT_EQ(DlgGetItemValue(kMeasureHorizontal), 0);
    });
    EXPECT_EQ(openPreferenceDialog(2, -1, 0), 1);
    // Pane 1140's bytes: word 2, the two unit codes, 88 to 95 and 384 to 387; and the held
    // numbers of panes 285 (60, 72), 284 (80, 84) and 287 (148, 192).
    const Bytes after = defaultsBytes();
    // The list has the offset of each field, and the inner loop takes its width from the offset:
    // one byte for 52 and 53, two for 2 and 60, four for the others.
    for (size_t at : {2, 52, 53, 60, 72, 80, 84, 88, 92, 148, 192, 384})
        for (size_t i = at; i < at + (at == 52 || at == 53 ? 1 : at == 2 || at == 60 ? 2 : 4); ++i)
            EXPECT_EQ(after[i], before[i]) << "byte " << i;

    // Editing the points per inch stores it with its factor; the rest stays as stored.
    answer([] {
        DlgPaneScope scope(paneAt(1));
        DlgTypeText(kMeasurePointsPerInch, "70");
    });
    EXPECT_EQ(openPreferenceDialog(2, -1, 0), 1);
    EXPECT_EQ(prefField<Fixed>(r, 384), 70 * kFixedOne);
    EXPECT_EQ(prefField<Fixed>(r, 88), pointsFactorOf(70 * kFixedOne));
    EXPECT_EQ(prefField<Fixed>(r, 92), 1);
    EXPECT_EQ(prefField<uint8_t>(r, kPreferenceHorizontalUnit), 200);
    EXPECT_EQ(prefField<uint8_t>(r, kPreferenceVerticalUnit), 99);

    // Choosing rows and typing a measure stores them.
    answer([] {
        DlgPaneScope scope(paneAt(1));
        DlgChooseRow(kMeasureHorizontal, 2);
        DlgTypeText(kMeasureSecond, "2.5");
    });
    EXPECT_EQ(openPreferenceDialog(2, -1, 0), 1);
    EXPECT_EQ(prefField<uint8_t>(r, kPreferenceHorizontalUnit), kMeasurementUnitCodes[2]);
    EXPECT_EQ(prefField<uint8_t>(r, kPreferenceVerticalUnit), 99);
    EXPECT_EQ(prefField<Fixed>(r, 92), secondMeasureFactorOf(5 * kFixedOne / 2));
    EXPECT_EQ(prefField<Fixed>(r, 384), 70 * kFixedOne);

    // Typing the very number an item shows held stores it as typed.
    setPrefField<Fixed>(r, 192, 0);
    setPrefField<Fixed>(r, 84, 0);
    answer([] {
        DlgPaneScope scope(paneAt(3));
        // A stored 0 is shown as 0.01, so the text typed is the one already there. Typing still
        // counts as an edit and stores 65536 / 100 = 655, while the field at 84, which nobody
        // typed in, keeps its 0.
        DlgTypeText(kTypeValue192, "0.01");
    });
    EXPECT_EQ(openPreferenceDialog(2, -1, 0), 1);
    EXPECT_EQ(prefField<Fixed>(r, 192), kFixedOne / 100);
    EXPECT_EQ(prefField<Fixed>(r, 84), 0) << "not typed in";
}

namespace {

// The program's texts of the panes, as its compiled resource file holds them: the panes'
// string lists, the rows of their popups (the input pane's are texts 500 to 504) and the
// language names of the hyphenation pane.
Entries programPaneTexts() {
    std::vector<ResourceImageEntry> all;
    const char* path = std::getenv("GALLEY_RESOURCE_FILE");
    // EXPECT with an early return, because ASSERT cannot be used in a function that returns a
    // value. Without the variable the test is marked failed here and goes on with no texts.
    EXPECT_TRUE(path);
    if (!path) return {};
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ResourceImageParse(bytes.data(), bytes.size(), &all), noErr);
    const std::set<int16_t> lists = {20, 21, 402, 403, 406, 499, 2501, 2502};
    Entries out;
    // Only the string lists and texts picked by these ids reach the test's program file. A pane
    // that takes its words from another list needs that list's id added here, or its items come up
    // without text.
    for (ResourceImageEntry& e : all)
        if ((e.type == fourCC("STR#") && (lists.count(e.id) || (e.id >= 2950 && e.id <= 2963))) ||
            (e.type == fourCC("STR ") && e.id >= 500 && e.id <= 504))
            out.push_back(e);
    return out;
}

// The comparisons are strict, so rectangles that only share an edge do not overlap: one may end at
// 100 where the next begins.
bool overlap(const IntRect& a, const IntRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Every shown control of the pane has its words and a place of its own in the pane area:
// labels, check boxes and buttons a text that fits (the window's bold font takes about 8
// pixels a letter), fields a label with a text, and no two overlap.
void checkPaneShowsItsTexts(DialogPane* pane) {
    SCOPED_TRACE("pane " + std::to_string(pane->dialogId()) + " " + preferencePaneName(pane->dialogId()));
    DlgPaneScope scope(pane);
    DialogRecord* dialog = DlgGetCurrentRecord();
    ASSERT_TRUE(dialog);
    std::vector<std::pair<int16_t, IntRect>> shown;
    for (const auto& [number, item] : dialog->items()) {
        // The dialog's items include those of other owners, so only the visible ones of this pane
        // are checked. A hidden item may lie under another without harm.
        if (item.owner != pane || (item.state & kItemHidden)) continue;
        if (item.kind == DlgItemKind::label && item.text.empty()) continue;  // draws nothing
        SCOPED_TRACE("item " + std::to_string(number));
        const IntRect& r = item.rect;
        ASSERT_LT(r.left, r.right);
        ASSERT_LT(r.top, r.bottom);
        // Inside the frame, below the band of the choice of panes.
        EXPECT_TRUE(r.left >= kPreferencePaneFrame.left && r.right <= kPreferencePaneFrame.right &&
                    r.top >= kPaneChoiceBand && r.bottom <= kPreferencePaneFrame.bottom);
        const size_t letters = item.text.size();
        switch (item.kind) {
        case DlgItemKind::checkBox:
        case DlgItemKind::button:
            EXPECT_FALSE(item.text.empty());
            // 8 pixels a letter and 20 for the rest of the control: "Reset Warnings" has 14
            // letters and needs 132.
            EXPECT_LE(int32_t(letters) * 8 + 20, r.right - r.left) << item.text;
            break;
        case DlgItemKind::label:
            // A label may run over several lines. Its height counts in whole lines of 16 pixels
            // and the integer division drops the rest, so a label 40 high has room for two lines
            // of its width.
            EXPECT_LE(int32_t(letters) * 8, (r.right - r.left) * ((r.bottom - r.top) / 16)) << item.text;
            break;
        case DlgItemKind::text:
        case DlgItemKind::numeric:
        case DlgItemKind::popup:
        case DlgItemKind::list:
        case DlgItemKind::user: {
            const int16_t label = preferencePaneFieldLabel(pane->dialogId(), number);
            ASSERT_NE(label, 0) << "a field without a label";
            const DialogItem* l = dialog->item(label);
            ASSERT_TRUE(l);
            EXPECT_FALSE(l->text.empty());
            EXPECT_FALSE(l->state & kItemHidden);
            // A popup shows its row and a mark after it.
            if (item.kind == DlgItemKind::popup) {
                for (const DialogRow& row : item.rows) {
                    // The row's text is counted with three letters more, and 12 pixels are added
                    // for the mark: "German" needs (6 + 3) * 8 + 12 = 84.
                    EXPECT_LE(int32_t(row.text.size() + 3) * 8 + 12, r.right - r.left) << row.text;
                }
            }
            break;
        }
        default: break;
        }
        for (const auto& [other, place] : shown)
            EXPECT_FALSE(overlap(place, r)) << "items " << other << " and " << number << " overlap";
        shown.emplace_back(number, r);
    }
}

void checkEveryPane() {
    const int32_t count = DlgGetPaneCount(kPreferencePaneArea);
    EXPECT_GE(count, 1);
    for (int32_t p = 0; p < count; ++p) {
        DlgSetPane(kPreferencePaneArea, p);
        checkPaneShowsItsTexts(paneAt(p));
    }
}

}  // namespace

// Each pane of the preference dialogs, with the program's texts: every check box, button
// and field says what it sets, and nothing overlaps or leaves the pane area.
TEST_F(PreferenceDialogsTest, EveryPaneShowsTextsThatDoNotOverlap) {
    // openPreferences is not used here, because the program has to be opened with the panes' texts
    // in its file.
    openProgram(programPaneTexts());
    Bytes app = programPreferenceRecord();
    writePreferences({{fourCC("vers"), 128, 0, "", versionBytes(7, 0)},
                      {kUtil, 1, 0, "", app},
                      {kUtil, 2, 0, "", Bytes(kNewLayoutDefaultsSize, 0)}});
    ASSERT_EQ(loadStartupPreferences(), noErr);
    answer([] {
        EXPECT_EQ(DlgGetPaneCount(kPreferencePaneArea), 6);
        checkEveryPane();
    }, 2);
    EXPECT_EQ(openPreferenceDialog(0, -1, 0), 2);
    answer([] {
        EXPECT_EQ(DlgGetPaneCount(kPreferencePaneArea), 6);
        checkEveryPane();
    }, 2);
    EXPECT_EQ(openPreferenceDialog(2, -1, 0), 2);
    answer([] {
        EXPECT_EQ(DlgGetPaneCount(kPreferencePaneArea), 1) << "the project defaults";
        checkEveryPane();
    }, 2);
    EXPECT_EQ(openPreferenceDialog(1, -1, 0), 2);
    // A pane whose label is the dialog's own: the display pane's colour labels name the
    // swatches' picker prompts.
    answer([] {
        DlgPaneScope scope(paneAt(0));
        EXPECT_EQ(DlgGetItemText(4), "Margin guides");
        EXPECT_EQ(DlgGetItemText(kDisplayResetWarnings), "Reset Warnings");
    }, 2);
    openPreferenceDialog(0, -1, 0);
    // The zoom limits pane in its host's dialog, with its note (96 dpi limits the zoom).
    ZoomLimits limits;
    screenScaleFactor = FixedDivide(96 * kFixedOne, 72 * kFixedOne);
    std::unique_ptr<DialogPane> pane(makeZoomLimitsPane(&limits));
    DialogScriptPush({kZoomLimitsPaneId, [&pane] { checkPaneShowsItsTexts(pane.get()); }, 2});
    EXPECT_EQ(DlgRunModal(pane.get()), 2);
    EXPECT_EQ(DialogScriptPending(), 0u);
}

// The hyphenation pane names each language of a method by the program's language names, in
// the order of the names.
TEST_F(PreferenceDialogsTest, LanguageListShowsLanguageNames) {
    openProgram(programPaneTexts());
    writePreferences({{fourCC("vers"), 128, 0, "", versionBytes(7, 0)},
                      {kUtil, 1, 0, "", programPreferenceRecord()},
                      {kUtil, 2, 0, "", Bytes(kNewLayoutDefaultsSize, 0)}});
    ASSERT_EQ(loadStartupPreferences(), noErr);
    HyphenationMethodRecord method;
    method.code = kMethodCode;
    method.name = "Test method";
    // The slots are set out of order, and the script checks the rows by name. The program's list
    // has no name for 99, so its row is made of "Language" and the number.
    for (int32_t language : {3, 1, 99}) method.languages.set(size_t(language));
    registerHyphenationMethod(method);
    answer([] {
        for (int32_t p = 0; p < DlgGetPaneCount(kPreferencePaneArea); ++p) {
            if (paneAt(p)->dialogId() != kLanguagesPaneId) continue;
            DlgSetPane(kPreferencePaneArea, p);
            DlgPaneScope scope(paneAt(p));
            ASSERT_EQ(DlgListRowCount(kLanguageList), 3);
            EXPECT_EQ(DlgListGetRowText(kLanguageList, 0), "French") << "language 1";
            EXPECT_EQ(DlgListGetRowText(kLanguageList, 1), "German") << "language 3";
            EXPECT_EQ(DlgListGetRowText(kLanguageList, 2), "Language 99") << "the last entry, language 99";
            // Leaves the script once the pane has been found and checked. The failure after the
            // loop is reached only when no pane has the id.
            return;
        }
        ADD_FAILURE() << "no hyphenation pane";
    }, 2);
    EXPECT_EQ(openPreferenceDialog(2, -1, 0), 2);
}
