/*
 * Runs a modal dialog over a settings editor that the caller owns. runSetEditor picks the dialog;
 * its set-up restores the window position, shows the set's name and fills the page container.
 * Controls and pages share one editor pointer, so a choice lands in the editor's settings at once
 * and a refresh command tells the other panes. The name is the exception: it stays in its field
 * through the OK check and goes to the set just before the editor commits. Both dialogs pass their
 * ending events to endOfEditor.
 */
#include "output/ui/set_editor_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "modules/hook_bus.h"
#include "output/device_description.h"
#include "output/print_settings.h"
#include "output/print_settings_objects.h"
#include "output/sheet_placement.h"
#include "output/ui/colour_output_pages.h"
#include "output/ui/eps_option_pages.h"
#include "output/ui/font_download_pane.h"
#include "output/ui/marks_pane.h"
#include "output/ui/output_dialog_pages.h"
#include "output/ui/page_layout_panes.h"
#include "output/ui/print_dialog_texts.h"
#include "output/ui/print_summary_pane.h"
#include "output/ui/printer_setup_page.h"
#include "output/ui/set_name_dialog.h"
#include "output/ui/settings_bits.h"
#include "output/ui/settings_summary_pane.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_tables.h"
#include "resources/ui/dialog_frames.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"
#include "toolbox/text_string.h"

namespace {

// 1.0 in 16.16 fixed point. The scale field takes its limits from it: kOne / 4 is 0x4000 (25 %)
// and 4 * kOne is 0x40000 (400 %).
constexpr Fixed kOne = 0x10000;
// The sequence takes bits 7 and 8 of the flag word, so row 2 is stored as 2 << 7 = 0x100.
constexpr uint32_t kCollate = 1u << 5, kOption6 = 1u << 6, kSequenceMask = 0x180;
constexpr int kSequenceShift = 7;
constexpr int32_t kSequenceTexts[3] = {163, 164, 165};
constexpr int32_t kEpsOptionTexts[3] = {155, 156, 159};
constexpr int32_t kEpsOptionHelp = 2500;
// Part numbers of kDlgEventRefreshPart: the print set editor sends 6 and 11 to the other panes and
// answers 8 itself.
constexpr int32_t kRefreshSpreads = 6, kRefreshFit = 11, kRefreshOwnItems = 8;

struct EditorPagesBlock {
    uint32_t reserved[2] = {};
    uint32_t tables = 0;
    uint32_t set = 0;
    int32_t container = 0;
    uint32_t last = 0;
};
// Modules get the block as a bare pointer, so its layout is a contract: six 4-byte fields, 24
// bytes. The assertion catches a change of size but not two fields swapped.
static_assert(sizeof(EditorPagesBlock) == 24);

void restorePosition(int16_t dialogId) {
    IntRect frame{};
    // With no stored frame or no current dialog record, the bounds stay as they were.
    if (PrefsGetValue(dialogId, &frame)) {
        if (DialogRecord* d = DlgGetCurrentRecord()) d->bounds = frame;
    }
}

void storePosition(int16_t dialogId) {
    IntRect frame{};
    if (DlgGetAreaRect(&frame)) PrefsSetValue(dialogId, frame);
}

// The name field: the set's name, locked for its kind's default set.
void showSetName(int16_t item, const OutputSettingsDocument* set) {
    // Without a set the field is empty but enabled, and checkSetName then accepts whatever it
    // holds.
    DlgSetItemText(item, set ? set->name() : std::string());
    DlgSetItemState(item, set && settingsNodeIsKind(*set, kOutputSettingDefaultFlag) ? kItemDisabled : kItemEnabled);
}

// The editors' pages, the modules' between them (hook 728), listed in the page list.
void addEditorPages(int16_t container, int16_t pageList, const std::vector<DialogPane*>& before,
                    const std::vector<DialogPane*>& after, ResourceTables* tables, OutputSettingsDocument* set) {
    for (DialogPane* page : before) DlgAddPane(container, page);
    if (countHookHandlers(kHookSetEditorPages) > 0) {
        // The two references live to the end of this block and so outlast the hook call, which
        // passes just their numbers.
        const LentObjectRef tablesRef(tables), setRef(set);
        EditorPagesBlock block;
        block.tables = tablesRef.ref();
        block.set = setRef.ref();
        block.container = container;
        callHookHandlers(kHookAllModules, kHookSetEditorPages, &block, 0, nullptr);
    }
    for (DialogPane* page : after) DlgAddPane(container, page);
    // Listing comes last, when the modules' pages are in the container too.
    listOutputPages(container, pageList);
}

// A changed name must be 1 to 64 characters and not another set's of the owner tables.
// An unchanged name stands.
bool checkSetName(int16_t item, ResourceTables* tables, OutputSettingsDocument* set) {
    if (!set) return true;
    const std::string text = DlgGetItemText(item);
    if (text == set->name()) return true;
    bool taken = false;
    // An empty or overlong name skips the lookup; taken stays false and refuseSetName reports the
    // length instead.
    if (tables && !text.empty() && text.size() <= kOutputSettingsNameMaximum) {
        OutputSettingsDocument* found = nullptr;
        const String name(text);
        // A hit on the set being edited is no clash, hence the test against set.
        taken = apiFindOutputSettingsByName(tables, name.ref(), &found) == 0 && found && found != set;
    }
    return !refuseSetName(text, taken);
}

// What both editors do as they end: the name checked on OK, the name and the editor
// committed once accepted, the position stored on closing. The name is written only once
// every pane has accepted (a module's page may still refuse after the name's check), so a
// dialog cancelled after a refusal leaves the set as it was.
int32_t endOfEditor(DialogEvent& event, int16_t dialogId, int16_t nameItem, ResourceTables* tables,
                    OutputSettingsDocument* set, OutputJob& editor) {
    switch (event.code) {
    case kDlgEventCheckOk:
        // The refusal travels in event.result; the return value 1 is the same for a good and a bad
        // name.
        if (!checkSetName(nameItem, tables, set)) event.result = kDlgRefuse;
        return 1;
    case kDlgEventOk:
        if (set) {
            const std::string text = DlgGetItemText(nameItem);
            // An unchanged name is not written again. A changed one must be written before the
            // commit below, which also runs when there is no set.
            if (text != set->name()) setSettingsAttribute(*set, kOutputSettingNameKey, text);
        }
        editor.commit();
        return 1;
    case kDlgEventClose: storePosition(dialogId); return 0;
    default: return 0;
    }
}

}  // namespace

// The print set editor.

PrintSetEditorDialog::PrintSetEditorDialog(PrintSettingsEditor* editor) : DialogPane(kDialogId), editor_(editor) {
    // Taken before the dialog can change anything, so switchSpreads and switchFitToPaper get the
    // options as they stood when the editor opened.
    if (editor_) saved_ = savedPrintOptions(*editor_->settings());
}

void PrintSetEditorDialog::defineItems() {
    DlgDefineItem(1, DlgItemKind::button);
    DlgDefineItem(2, DlgItemKind::button);
    for (int16_t label : {3, 5, 7}) DlgDefineItem(label, DlgItemKind::label);
    DlgDefineItem(kName, DlgItemKind::text);
    DlgDefineItem(kSequencePopup, DlgItemKind::popup);
    DlgDefineNumericChoiceItem(kScaleField, kOne / 4, 4 * kOne, 101);
    for (int16_t box : {kCollateBox, kSpreadsBox, kOption6Box, kFitBox}) DlgDefineItem(box, DlgItemKind::checkBox);
    DlgDefineItem(kPageList, DlgItemKind::list);
    DlgDefineItem(kPages, DlgItemKind::paneArea);
}

void PrintSetEditorDialog::refreshOwnItems() {
    const PrintSettings& s = *editor_->settings();
    const uint32_t flags = s.outputFlags;
    const bool spreadsOrThumbnails = flags & (kOutputSpreads | kOutputThumbnails);
    // Two bits can hold 3, but the popup has rows 0 to 2: flags of 0x180 give 3 and select row 2.
    DlgListSelectRow(kSequencePopup, std::min<int32_t>(int32_t(field(flags, kSequenceMask, kSequenceShift)), 2));
    for (int16_t item : {int16_t(5), int16_t(kSequencePopup)})
        DlgSetItemState(item, spreadsOrThumbnails ? kItemDisabled : kItemEnabled);
    // Fitting to the paper leaves the user no scale to set, so the field is emptied and hidden.
    // inverseScale itself is untouched and shows again once the flag is cleared.
    if (flags & kOutputFitToPaper) {
        DlgSetItemText(kScaleField, "");
        DlgSetItemState(kScaleField, kItemDisabled | kItemHidden);
    } else {
        // The record holds the reciprocal of the scale, which is rarely exact, so the display
        // rounds to a whole percent: 0x15555 gives 75.0003, shown as 75 % (0xC000). A zero or
        // negative value counts as 1.0, which also prevents a division by zero.
        const double percent = std::round(100.0 * 65536.0 / double(s.inverseScale > 0 ? s.inverseScale : kOne));
        DlgSetItemFixed(kScaleField, Fixed(std::lround(percent / 100.0 * 65536.0)));
        DlgSetItemState(kScaleField, kItemEnabled);
    }
    DlgSetCheck(kCollateBox, flags & kCollate);
    DlgSetCheck(kSpreadsBox, flags & kOutputSpreads);
    DlgSetItemState(kSpreadsBox, (flags & kOutputThumbnails) ? kItemDisabled : kItemEnabled);
    DlgSetCheck(kOption6Box, flags & kOption6);
    DlgSetItemState(kOption6Box, spreadsOrThumbnails ? kItemDisabled : kItemEnabled);
    DlgSetCheck(kFitBox, flags & kOutputFitToPaper);
    // Thumbnails or any tiling bit rule out switching the fit; the check mark still shows the
    // stored flag.
    DlgSetItemState(kFitBox, (flags & kOutputThumbnails) || (flags & kOutputTilingMask) ? kItemDisabled : kItemEnabled);
}

void PrintSetEditorDialog::setUp() {
    restorePosition(kDialogId);
    showSetName(kName, editor_->set());
    // The popup needs its rows before refreshOwnItems, further down, selects one of them.
    fillPopupWithTexts(kSequencePopup, kSequenceTexts, 3);
    DlgSetItemHelp(kSequencePopup, kSequenceHelp);
    DlgSetItemHelp(kScaleField, kScaleHelp);
    addEditorPages(kPages, kPageList,
                   {new PrinterSetupPage(editor_), new PrintPageLayoutPane(editor_), new OutputOptionsPane(editor_),
                    new ColourOutputPage(editor_), new FontDownloadPane(editor_), new MarksPane(editor_)},
                   {new PostScriptOptionPage(editor_), new PrintSummaryPane(editor_)}, editor_->tables(), editor_->set());
    refreshOwnItems();
    DlgSetFocusItem(kName);
}

int32_t PrintSetEditorDialog::itemHit(const DialogEvent& event) {
    PrintSettings& s = *editor_->settings();
    // FlagsWord keeps the address of outputFlags, not a copy. Passing it by value to setBit or
    // setField therefore still changes the record at once.
    FlagsWord flags(&s.outputFlags);
    const bool click = event.detail == kHitClick;
    switch (event.item) {
    case kSequencePopup:
        if (event.detail != kHitRowChosen) return 0;
        // Bits outside the mask survive: row 1 puts 0x80 into the field and leaves the other flags
        // alone.
        setField(flags, kSequenceMask, kSequenceShift, uint32_t(DlgGetItemInt(kSequencePopup)));
        return 1;
    case kScaleField: {
        if (!click && event.detail != kHitTextChanged) return 0;
        Fixed value = 0;
        // Empty, unreadable, zero or negative input keeps the former scale, so a half-typed number
        // does no harm and FixedDivide never gets a zero divisor. A value of 0x8000 (half size) is
        // stored as its reciprocal, 0x20000.
        if (!DlgGetItemText(kScaleField).empty() && DlgGetItemFixed(kScaleField, &value) == 0 && value > 0)
            s.inverseScale = FixedDivide(kOne, value);
        return 1;
    }
    case kCollateBox:
    case kOption6Box:
        if (!click) return 0;
        setBit(flags, event.item == kCollateBox ? kCollate : kOption6, DlgGetCheck(event.item));
        return 1;
    case kSpreadsBox:
        if (!click) return 0;
        switchSpreads(s, saved_, DlgGetCheck(kSpreadsBox));
        DlgSendCommand(nullptr, kDlgEventRefreshPart, -1, kRefreshSpreads);
        // Spreads decide whether the sequence popup and the option 6 box can be used, so the
        // dialog's own items need a refresh as well as the panes.
        refreshOwnItems();
        return 1;
    case kFitBox:
        if (!click) return 0;
        switchFitToPaper(s, saved_, DlgGetCheck(kFitBox), true);
        // The scale field hides or returns with this flag.
        refreshOwnItems();
        DlgSendCommand(nullptr, kDlgEventRefreshPart, -1, kRefreshFit);
        return 1;
    case kPageList:
        if (event.detail != kHitRowChosen) return 0;
        showChosenOutputPage(kPages, kPageList);
        return 1;
    default: return 0;
    }
}

int32_t PrintSetEditorDialog::handleEvent(DialogEvent& event) {
    // The title is answered before the editor test, so the dialog can be described without an
    // editor. Everything after the test may use editor_ freely.
    if (event.code == kDlgEventTitle) return describe(event, {}, true);
    if (!editor_) return 0;
    switch (event.code) {
    case kDlgEventDefineItems: defineItems(); return 1;
    case kDlgEventBeforeSetUp: {
        // The set's printer description, or the first built-in one, gives the device.
        OutputDeviceRecord* device = editor_->device();
        const PrintSettings& s = *editor_->settings();
        // The name may fill its whole array with no closing zero, so its length is bounded by the
        // array size.
        const std::string name(s.printerDescriptionName, strnlen(s.printerDescriptionName, sizeof s.printerDescriptionName));
        if (!loadDeviceDescription(name.c_str(), device))
            loadDeviceDescription(programListString(kBuiltInDescriptionNames, 1).c_str(), device);
        return 1;
    }
    case kDlgEventSetUp: setUp(); return 1;
    case kDlgEventItemHit: return itemHit(event);
    case kDlgEventRefreshPart:
        // Other part numbers, among them the 6 and 11 sent from itemHit, change nothing here.
        if (event.value == kRefreshOwnItems) refreshOwnItems();
        return 0;
    default: return endOfEditor(event, kDialogId, kName, editor_->tables(), editor_->set(), *editor_);
    }
}

// The EPS set editor.

void EpsSetEditorDialog::setUp() {
    restorePosition(kDialogId);
    showSetName(kName, editor_->set());
    fillPopupWithTexts(kOptionPopup, kEpsOptionTexts, 3);
    DlgSetItemHelp(kOptionPopup, kEpsOptionHelp);
    DlgListSelectRow(kOptionPopup, editor_->epsOptions()->option18);
    addEditorPages(kPages, kPageList,
                   {new EpsFormatPage(editor_), new EpsColourPage(editor_), new MarksPane(editor_),
                    new FontDownloadPane(editor_)},
                   {new PostScriptOptionPage(editor_), new SettingsSummaryPane(editor_)}, editor_->tables(), editor_->set());
    DlgSetFocusItem(kName);
}

int32_t EpsSetEditorDialog::handleEvent(DialogEvent& event) {
    if (event.code == kDlgEventTitle) return describe(event, {}, true);
    if (!editor_) return 0;
    switch (event.code) {
    case kDlgEventDefineItems:
        DlgDefineItem(1, DlgItemKind::button);
        DlgDefineItem(2, DlgItemKind::button);
        for (int16_t label : {3, 5}) DlgDefineItem(label, DlgItemKind::label);
        DlgDefineItem(kName, DlgItemKind::text);
        DlgDefineItem(kOptionPopup, DlgItemKind::popup);
        DlgDefineItem(kPages, DlgItemKind::paneArea);
        DlgDefineItem(kPageList, DlgItemKind::list);
        return 1;
    case kDlgEventSetUp: setUp(); return 1;
    case kDlgEventItemHit:
        // Both items handled below are lists of rows, so one test drops the other kinds of hit for
        // them.
        if (event.detail != kHitRowChosen) return 0;
        if (event.item == kOptionPopup) {
            const int32_t row = DlgGetItemInt(kOptionPopup);
            // A row outside 0 to 2, such as -1 for no choice, leaves the stored option alone; the
            // pages are refreshed either way.
            if (row >= 0 && row < 3) editor_->epsOptions()->option18 = int16_t(row);
            DlgSendToPanes(kPages, kDlgEventRefresh + 1, -1, 0);
            return 1;
        }
        if (event.item == kPageList) {
            showChosenOutputPage(kPages, kPageList);
            return 1;
        }
        return 0;
    default: return endOfEditor(event, kDialogId, kName, editor_->tables(), editor_->set(), *editor_);
    }
}

int32_t runSetEditor(uint32_t kindCode, OutputJob& editor, int32_t* result) {
    // Kind code and editor type must agree. An EPS code with a print editor fails this test and
    // the next one, and ends in paramErr with *result untouched.
    if (auto* eps = dynamic_cast<EpsSettingsEditor*>(&editor); eps && kindCode == kEpsKindCode) {
        EpsSetEditorDialog dialog(eps);
        return DlgRunModal2(&dialog, result);
    }
    auto* print = dynamic_cast<PrintSettingsEditor*>(&editor);
    if (!print || kindCode != kPrintKindCode) return paramErr;
    // The dialog lives on the stack, which is enough because the modal run ends before the
    // function returns.
    PrintSetEditorDialog dialog(print);
    return DlgRunModal2(&dialog, result);
}
