/*
 * Fills the colour pages of the print dialog and the EPS options dialog and writes the user's
 * choices back into the settings and colour set-up of the `OutputJob` they share. Events enter
 * through `handleEvent`: a set-up or refresh event rebuilds the controls from the job, while an
 * item hit changes the job first and then refills the controls that depend on it. The set-up popup
 * gets its entries from hook handlers, and the row taken is stored in the job and announced
 * through a second hook. Plates are walked into list rows that carry the plate number as row data,
 * so later clicks and edits find their plate through the row. Screen values are read and written
 * inside a `JobSetupScope`, in whichever of the two screen sets the current settings select.
 */
#include "output/ui/colour_output_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "colour/colour_space_stack.h"
#include "modules/hook_bus.h"
#include "output/device_description.h"
#include "output/job_plates.h"
#include "output/output_job.h"
#include "output/output_kinds.h"
#include "output/print_settings.h"
#include "output/ui/dialog_settings.h"
#include "output/ui/list_check_cells.h"
#include "output/ui/page_layout_panes.h"
#include "output/ui/print_dialog_texts.h"
#include "output/ui/settings_bits.h"
#include "resources/resource_tables.h"
#include "toolbox/alerts.h"
#include "toolbox/object_refs.h"
#include "toolbox/text_string.h"
#include "toolbox/ui/popup_menus.h"

namespace {

constexpr uint32_t kOutputAllPlates = 1u << 15;
constexpr uint32_t kGeneralPlates12 = 1u << 12, kGeneralPlates14 = 1u << 14,
                   kGeneralPlates15 = 1u << 15, kGeneralComposite16 = 1u << 16;
constexpr uint32_t kGeneralPlateBits = kGeneralPlateListBits;
// The plate list bits come from a shared header, but single bits of them are tested here, so a
// change there must be matched here before this compiles again.
static_assert(kGeneralPlateBits == (kGeneralPlates12 | kGeneralPlates14 | kGeneralPlates15));
constexpr uint32_t kExtraAllSpotPlates = 1u << 18;
constexpr FourCharCode kSixColourModel = fourCC("PnHx");
// These are text numbers for `printDialogText`, as are the ones below. Typed cell text is compared
// with the same texts, so what a cell shows can be read back.
constexpr int32_t kHalftoneNormal = 14, kHalftoneOptimised = 15, kHalftoneDefault = 28, kNotApplicable = 35;
// The first three plates take texts 24 to 26 by adding the plate number, and the process screens
// take 39 to 42 by adding the plate index; each run of texts has to stay consecutive.
constexpr int32_t kBlackPlateName = 27, kFirstProcessName = 24, kFirstProcessScreen = 39;
constexpr int32_t kOutputHelp = 2002;
// The screen functions' rows: the default, the printer's, then five spot shapes.
const int32_t kFunctionTexts[7] = {28, 15, 30, 31, 32, 33, 34};
const Fixed kPrinterFrequencies[3] = {53 << 16, 60 << 16, 85 << 16};
const Fixed kImagesetterFrequencies[4] = {85 << 16, 100 << 16, 133 << 16, 150 << 16};

bool separated(const PrintSettings& s) { return s.outputFlags & kOutputSeparations; }
// The mode is 0 for normal, 1 for optimised and 2 for a screen of the printer, whose name is then
// in `screenName`.
uint32_t halftoneMode(const PrintSettings& s) { return field(s.outputFlags, kOutputHalftoneMask, kOutputHalftoneShift); }

int32_t addRow(int16_t item, const std::string& text) {
    int32_t row = 0;
    DlgListAddRow(item, kDlgRowEnd, &row);
    DlgListSetRowText(item, row, text);
    return row;
}

// The set-ups hook 763 offers, as popup rows; answers the row to select. Without handlers
// the entries stay as they were when keepWithout is set.
int32_t offerSetUps(std::vector<ColourSetUpEntry>& entries, int16_t popup, uint32_t first, uint32_t flags, bool keepWithout) {
    int32_t answer = 0;
    // An empty answer from handlers still replaces the old entries; they are kept only when nobody
    // handles the hook and the caller asked for that.
    const bool handled = countHookHandlers(kHookColourSetUps) > 0;
    if (handled || !keepWithout) entries.clear();
    if (handled) {
        Handle list = HandleNewClear(0);
        ColourSetUpBlock block;
        block.words[0] = first;
        block.words[2] = flags;
        // The handlers receive the list by reference and grow it in place, so its size after the
        // call tells how many entries they gave.
        block.words[4] = list.ref();
        callHookHandlers(kHookModuleOrder, kHookColourSetUps, &block, 0, nullptr);
        answer = int32_t(block.words[3]);
        // Each entry is two 32-bit words. A trailing part of an entry is ignored: 20 bytes give 2
        // entries.
        const int32_t count = list ? HandleSize(list) / 8 : 0;
        std::vector<uint32_t> texts;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t pair[2];
            std::memcpy(pair, *list + i * 8, sizeof pair);
            // The title is copied into the entry here, because the text object behind the
            // reference is deleted below.
            entries.emplace_back(pair[0], std::string(StringRefText(pair[1])));
            // References are collected without repeats. Entries with titles A, B, A leave two
            // references to delete; deleting A twice would corrupt the heap.
            if (std::find(texts.begin(), texts.end(), pair[1]) == texts.end()) texts.push_back(pair[1]);
        }
        HandleDisposeClear(&list);
        // The titles handed over are the page's: each released once, also one that stands
        // in several entries.
        for (uint32_t ref : texts) delete String::fromRef(ref);
    }
    DlgListClear(popup);
    const ResourceTablesHolder* defaults = defaultResourceTablesHolderIfBuilt();
    // The owner word of the program's own resource tables. While those tables are not built it is
    // 0, and asking in this way does not build them.
    const uint32_t program = defaults ? ObjectRefOf(defaults->tables()) : 0;
    for (const ColourSetUpEntry& entry : entries) {
        const int32_t row = addRow(popup, entry.second);
        // Entries owned by the program's own tables get style 0, those of other owners style 2.
        DlgListSetRowStyle(popup, row, entry.first == program ? 0 : 2);
        DlgListSetRowData(popup, row, entry.first);
    }
    // An answer outside the rows becomes 0, and that includes an empty list. Callers therefore
    // test for no entries themselves and select -1 then.
    if (answer < 0 || answer >= int32_t(entries.size())) answer = 0;
    return answer;
}

// The headings of the plate list's columns in order (print mark, plate, screen, frequency,
// angle, function): label items from `first` on, one a column, attached to the list.
void defineColumnHeaders(int16_t list, int16_t first, int32_t columns) {
    static const char* const kHeadings[] = {"Print", "Plate", "Screen", "Frequency", "Angle", "Function"};
    // The item numbers run on from `first`, one a column: a call with 9 and 6 uses items 9 to 14,
    // which the page must leave free. Columns beyond the known headings get no header.
    for (int32_t column = 0; column < columns && column < int32_t(std::size(kHeadings)); ++column) {
        const int16_t header = int16_t(first + column);
        DlgDefineItem(header, DlgItemKind::label);
        DlgSetItemText(header, kHeadings[column]);
        DlgListSetColumnHeader(list, column, header);
    }
}

// A chosen set-up: its words go into the job, and hook 764 hears of it.
void takeSetUp(OutputJob& job, const std::vector<ColourSetUpEntry>& entries, int32_t row, int16_t target) {
    // A popup with nothing selected can give -1, which leaves the job's set-up as it was.
    if (row < 0 || row >= int32_t(entries.size())) return;
    job.colourSetUpOwner = entries[size_t(row)].first;
    job.colourSetUpTitle = entries[size_t(row)].second;
    // The reference is non-zero only while the hook runs, so the early return below must also
    // leave it at 0.
    job.colourSetUpText = 0;
    if (countHookHandlers(kHookColourSetUpChosen) <= 0) return;
    // The job and the hook block both refer to this local title, so it has to outlive the call to
    // the handlers.
    String title(entries[size_t(row)].second);
    job.colourSetUpText = title.ref();
    ColourSetUpBlock block;
    block.words[2] = job.colourSetUpOwner;
    block.words[3] = job.colourSetUpText;
    const LentObjectRef settings(job.settings());
    block.words[4] = settings.ref();
    callHookHandlers(target, kHookColourSetUpChosen, &block, 0, nullptr);
    // The title lives for the call only.
    job.colourSetUpText = 0;
}

// The user chose a set-up: the job takes it, and the running job of a document is worked
// out again for it.
void chooseSetUpRow(OutputJob& job, const std::vector<ColourSetUpEntry>& entries, int32_t row, int16_t target) {
    // The set-up must be in the job before the refresh, which works the job out from it.
    takeSetUp(job, entries, row, target);
    if (job.hasDocument()) refreshCurrentJob();
}

// Whether the job's output is six-colour: the kind's colour space in the six-colour model
// with the plates chosen and every plate printing.
bool sixColour(const PrintSettings& s, uint32_t kindCode) {
    ColourSpaceModel model;
    colourSpaceModel(kindCode, &model);
    // Composite output counts as having plates too when one of the general plate bits is set.
    const bool plates = separated(s) || (s.generalFlags & kGeneralPlateBits);
    return model.model == kSixColourModel && plates && (s.outputFlags & kOutputAllPlates);
}

// Chooses which plates `nextPlate` visits. Separated output without the all-plates bit walks
// `kPlateWalkAll`; with the bit it walks `kPlateWalkAllSix`. Composite output without general
// plate bits and without six-colour output falls through to `kPlateWalkProcess`.
int32_t plateWalk(const PrintSettings& s, uint32_t kindCode) {
    const bool plates = separated(s) || (s.generalFlags & kGeneralPlateBits);
    if (plates && !(s.outputFlags & kOutputAllPlates)) return kPlateWalkAll;
    if (separated(s) || sixColour(s, kindCode)) return kPlateWalkAllSix;
    return kPlateWalkProcess;
}

// The screen set the page's plates are read from and written to: the one its walk reads.
bool screenSetOf(OutputJob& job, uint32_t kindCode) {
    // The set follows from the output flags, so it is worked out anew at each use; a remembered
    // answer would go stale when the user switches between composite and separated.
    return walkReadsSecondSet(plateWalk(*job.settings(), kindCode), *job.settings());
}

uint32_t colourSpaceOfPage(const OutputJob& job) { return job.kindCode() == kEpsKindCode ? fourCC("VEPS") : fourCC("VKTR"); }

bool processKind(int32_t kind) { return kind == 1 || kind == 5 || kind == 6 || kind == 7; }

// Decides whether a visited plate gets a row. In six-colour output without `kGeneralPlates14`,
// kinds up to 7 are dropped outright. Otherwise a plate is listed unless one of three cases puts
// it to `acceptsPlate`: separated output with neither all-plates bit, composite output with plate
// bits but neither the all-plates bit nor bit 14, or bit 14 with a kind that is not a process
// kind.
bool plateListed(OutputJob& job, int32_t kind, uint32_t kindCode) {
    const PrintSettings& s = *job.settings();
    const uint32_t g = s.generalFlags;
    const bool sep = separated(s), all = s.outputFlags & kOutputAllPlates;
    if (sixColour(s, kindCode) && !(g & kGeneralPlates14) && kind <= 7) return false;
    const bool checked = (sep && !all && !(s.extraFlags & kExtraAllSpotPlates)) ||
                         (!sep && (g & kGeneralPlateBits) && !all && !(g & kGeneralPlates14)) ||
                         ((g & kGeneralPlates14) && !processKind(kind));
    return !checked || job.acceptsPlate(kind);
}

// The kind is tested before the plate number, so kind 1 is named black wherever it stands in the
// walk. Plates 0 to 2 use fixed texts, and the others take the job's name for their colour.
std::string plateName(OutputJob& job, int32_t plate, int32_t kind) {
    if (kind == 1) return printDialogText(kBlackPlateName);
    if (plate >= 0 && plate < 3) return printDialogText(kFirstProcessName + plate);
    return job.colourName(int16_t(kind));
}

// Fills a plate list: a row per listed plate, titled with its name, with the plate as its
// data and its print mark in column 0.
void listPlates(OutputJob& job, int16_t list, int32_t flags, uint32_t kindCode) {
    if (flags & kPlatesClear) clearListRows(list);
    // Resetting comes before the walk, so that the rows show the screens as reset. The scope ends
    // with this block.
    if (flags & (kPlatesResetProcess | kPlatesResetSpot)) {
        JobSetupScope scope(job.device(), job.settings());
        resetPlateScreens(((flags & kPlatesResetProcess) ? kResetFirstProcessSet | kResetSecondProcessSet : 0u) |
                          ((flags & kPlatesResetSpot) ? kResetPlateTable : 0u));
    }
    const int32_t walk = plateWalk(*job.settings(), kindCode);
    PlateScreen screen;
    // The walk starts from -1 and each step goes on from the plate just visited, so plates skipped
    // in the body still move it forward.
    for (int32_t plate = nextPlate(-1, 0, walk, &screen, job.device(), job.settings()); plate != kPlateWalkEnd;
         plate = nextPlate(plate, 0, walk, &screen, job.device(), job.settings())) {
        const int32_t kind = plateKind(plate, screen);
        if (!plateListed(job, kind, kindCode)) continue;
        const int32_t row = addRow(list, "");
        // Skipped plates make row and plate numbers differ: if plate 1 is not listed, row 1 may
        // hold plate 2. The row data is what `plateOfRow` relies on.
        DlgListSetRowData(list, row, plate);
        setListCheckCell(list, row, 0, screen.setting);
        DlgListSetRowText(list, row, plateName(job, plate, kind));
    }
    DlgSetItemState(list, kItemEnabled);
}

// Answers -1 for a row without data, a number that no listed plate has.
int32_t plateOfRow(int16_t list, int32_t row) {
    int64_t data = -1;
    return DlgListGetRowData(list, row, &data) ? int32_t(data) : -1;
}

// A click on a row's print mark: switched when the page lets marks change.
bool toggleMarkOfRow(OutputJob& job, int16_t list, int32_t row, uint32_t kindCode) {
    const int32_t plate = plateOfRow(list, row);
    const bool second = screenSetOf(job, kindCode);
    JobSetupScope scope(job.device(), job.settings());
    PlateScreen screen;
    if (scope.screens.getPlateScreen(plate, second, &screen) < 0) return false;
    // Any state other than off turns off, so only a mark that is off turns on.
    screen.setting = uint8_t(screen.setting == kCheckCellOff ? kCheckCellOn : kCheckCellOff);
    // Only the print mark field is named for writing, so the rest of the screen just read is not
    // meant to change.
    scope.screens.setPlateScreenField(kScreenFieldSetting, plate, second, screen);
    setListCheckCell(list, row, 0, screen.setting);
    return true;
}

std::string numberText(Fixed value) { return printDialogNumber(value); }

// A typed frequency or angle: the mode and value it gives, or false for text that is no
// number (one trailing asterisk is the mark of an own value and is dropped).
bool readScreenText(std::string text, uint8_t* mode, Fixed* value, bool* number) {
    *number = false;
    // Words are tried before numbers. They set the mode alone and leave `value` as the caller had
    // it, with `number` still false.
    if (text == printDialogText(kHalftoneOptimised)) {
        *mode = 1;
        return true;
    }
    if (text == printDialogText(kHalftoneDefault)) {
        *mode = 0;
        return true;
    }
    // The name of a process screen means the same as the default: the value is not the plate's
    // own, so the mode is 0.
    for (int32_t i = 0; i < 4; ++i)
        if (text == printDialogText(kFirstProcessScreen + i)) {
            *mode = 0;
            return true;
        }
    // `fillPlateRow` marks own values with an asterisk, so an unchanged cell has to read back.
    // "45*" gives mode 2 and 45 * 65536 = 2949120; "45**" is refused, because one asterisk remains
    // after the number.
    if (!text.empty() && text.back() == '*') text.pop_back();
    if (text.empty() || text.size() > 255) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    while (end && *end == ' ') ++end;
    // Trailing spaces are allowed, other trailing text is not. The limit keeps the product below
    // within 32 bits: 32767 * 65536 = 2147418112 still fits a signed word.
    if (end == text.c_str() || (end && *end) || !std::isfinite(v) || std::fabs(v) > 32767.0) return false;
    *mode = 2;
    *value = Fixed(std::lround(v * 65536.0));
    *number = true;
    return true;
}

}  // namespace

// Page 4006.

void ColourOutputPage::defineItems() {
    for (int16_t label : {1, 3, 5, 7, 16}) DlgDefineItem(label, DlgItemKind::label);
    DlgDefineItem(kOutputPopup, DlgItemKind::popup);
    DlgDefineItem(kSetUpPopup, DlgItemKind::popup);
    DlgSetItemFlags(kSetUpPopup, 0xC0000000);
    DlgDefineItem(kHalftonePopup, DlgItemKind::popup);
    DlgDefineNumericChoiceItem(kFrequencyField, kLowestFrequency, kHighestFrequency, 100);
    DlgDefineItem(kPlateList, DlgItemKind::list);
    DlgSetItemFlags(kPlateList, 0x80812409);
    DlgListSetColumnCount(kPlateList, 6);
    // Headers take items 9 to 14, between the frequency field at 8 and the plate list at 15.
    defineColumnHeaders(kPlateList, 9, 6);
    DlgListSetMultiple(kPlateList, true);
}

void ColourOutputPage::fillOutputPopup() {
    const PrintSettings& s = *job_->settings();
    DlgListClear(kOutputPopup);
    addRow(kOutputPopup, printDialogText(62));
    addRow(kOutputPopup, printDialogText(68));
    const bool postScript = job_->isPostScriptPrinter();
    DlgListSetRowEnabled(kOutputPopup, 1, postScript);
    // Without PostScript the popup shows row 0, but the flags stay as they are, so a stored choice
    // of separations shows again once a PostScript printer is chosen.
    DlgListSelectRow(kOutputPopup, postScript && (separated(s) || (s.generalFlags & kGeneralComposite16)) ? 1 : 0);
}

void ColourOutputPage::fillSetUps() {
    const PrintSettings& s = *job_->settings();
    uint32_t flags = 0;
    if (job_->device()->stateFlags & kDeviceLevelAbove1) flags |= kColourSetUpDevice;
    if (separated(s) || (s.generalFlags & kGeneralComposite16)) flags |= kColourSetUpSeparated;
    if (!job_->isPostScriptPrinter()) flags |= kColourSetUpNotPostScript;
    const int32_t answer = offerSetUps(setUps_, kSetUpPopup, 0, flags, true);
    DlgListSelectRow(kSetUpPopup, setUps_.empty() ? -1 : answer);
    // Filling also takes the answered row into the job and announces it, so a rebuild changes the
    // job and not only the display. Unlike a choice by the user, it does not refresh the current
    // job.
    takeSetUp(*job_, setUps_, answer, kHookAllModules);
    for (int16_t item : {int16_t(3), int16_t(kSetUpPopup)}) DlgSetItemState(item, kItemEnabled);
}

void ColourOutputPage::chooseSetUp() { chooseSetUpRow(*job_, setUps_, DlgGetItemInt(kSetUpPopup), kHookAllModules); }

void ColourOutputPage::fillHalftoning() {
    DlgListClear(kHalftonePopup);
    // Rows 0 and 1 equal halftone modes 0 and 1, and `chooseHalftoning` relies on that; a row
    // added before the printer's screens would shift the stored modes.
    addRow(kHalftonePopup, printDialogText(kHalftoneNormal));
    addRow(kHalftonePopup, printDialogText(kHalftoneOptimised));
    // Then the screens the printer's description names.
    if (Handle names = listScreenNames(job_->device())) {
        const int32_t size = HandleSize(names);
        uint16_t count = 0;
        // The list is a 16-bit count followed by zero-terminated names. With less than 2 bytes the
        // count stays 0 and no name is read.
        if (size >= 2) std::memcpy(&count, *names, sizeof count);
        const char* text = reinterpret_cast<const char*>(*names);
        // Both the count and the size end the loop, so a count too high for the data does no harm.
        // For "Dot" and "Line" the position goes from 2 to 6 to 11, the size of such a list.
        for (int32_t at = 2; count > 0 && at < size; --count) {
            // The length is limited to the bytes left, so a last name without its terminator is
            // not read past the end.
            const size_t length = strnlen(text + at, size_t(size - at));
            addRow(kHalftonePopup, std::string(text + at, length));
            at += int32_t(length) + 1;
        }
        HandleDispose(names);
    }
    const bool postScript = job_->isPostScriptPrinter();
    for (int16_t item : {int16_t(5), int16_t(kHalftonePopup)}) DlgSetItemState(item, postScript ? kItemEnabled : kItemDisabled);
    const PrintSettings& s = *job_->settings();
    const uint32_t mode = halftoneMode(s);
    int32_t row = mode < 2 ? int32_t(mode) : 0;
    if (mode == 2) {
        const std::string name(s.screenName, strnlen(s.screenName, sizeof s.screenName));
        // Searches from the last row down to the first printer screen, so of equal names the last
        // one is selected. A name this printer does not have leaves row 0, normal, selected, while
        // the settings keep their mode and name.
        for (int32_t r = DlgListRowCount(kHalftonePopup) - 1; r >= 2 && row == 0; --r)
            if (TextEqualIgnoringCase(DlgListGetRowText(kHalftonePopup, r), name)) row = r;
    }
    DlgListSelectRow(kHalftonePopup, row);
}

bool ColourOutputPage::chooseHalftoning(int32_t row) {
    PrintSettings& s = *job_->settings();
    if (row >= 2) {
        // A printer's screen: its name goes into the settings, if it fits there whole.
        const std::string name = DlgListGetRowText(kHalftonePopup, row);
        // The name must leave room for a terminating zero. The return comes before anything is
        // written, so a refusal keeps both the old name and the old mode.
        if (name.size() >= sizeof s.screenName) return false;
        // The zero-filled buffer replaces the whole field, so nothing of a longer earlier name
        // stays behind the new one.
        char stored[sizeof s.screenName] = {};
        std::memcpy(stored, name.data(), name.size());
        std::memcpy(s.screenName, stored, sizeof stored);
    }
    // Every printer screen is stored as mode 2, told apart by name only: row 5 stores mode 2 and
    // the name in row 5.
    setField(FlagsWord(&s.outputFlags), kOutputHalftoneMask, kOutputHalftoneShift, uint32_t(row < 2 ? row : 2));
    return true;
}

void ColourOutputPage::fillFrequency() {
    const PrintSettings& s = *job_->settings();
    DlgListClear(kFrequencyField);
    // A frequency can be set only for normal halftoning on a PostScript printer. Otherwise the
    // field is emptied and disabled, but the stored frequency is kept for a return to normal.
    if (!job_->isPostScriptPrinter() || halftoneMode(s) != 0) {
        DlgSetItemText(kFrequencyField, "");
        for (int16_t item : {kFrequencyLabel, kFrequencyField}) DlgSetItemState(item, kItemDisabled);
        return;
    }
    const OutputDeviceRecord& d = *job_->device();
    const int32_t records = d.resolutions ? HandleSize(d.resolutions) / int32_t(sizeof(DeviceResolution)) : 0;
    const int16_t resolution = s.resolution;
    for (int32_t i = 0; i < records; ++i) {
        const DeviceResolution& r = reinterpret_cast<const DeviceResolution*>(*d.resolutions)[i];
        const int16_t dots = r.resolution;
        const Fixed frequency = r.frequency;
        // Only records for the job's resolution with a positive frequency give a row; if there are
        // none, the fixed lists below fill the popup.
        if (dots == resolution && frequency > 0) addRow(kFrequencyField, numberText(frequency));
    }
    if (DlgListRowCount(kFrequencyField) == 0) {
        if (d.stateFlags & kDeviceCustomPaper)
            for (Fixed f : kImagesetterFrequencies) addRow(kFrequencyField, numberText(f));
        else
            for (Fixed f : kPrinterFrequencies) addRow(kFrequencyField, numberText(f));
    }
    // The text comes from the settings and need not match a row, since the field also takes typed
    // values.
    DlgSetItemText(kFrequencyField, numberText(s.halftoneFrequency));
    for (int16_t item : {kFrequencyLabel, kFrequencyField}) DlgSetItemState(item, kItemEnabled);
}

void ColourOutputPage::fillPlateRow(int32_t row, int32_t plate) {
    PlateScreen screen;
    {
        JobSetupScope scope(job_->device(), job_->settings());
        if (scope.screens.getPlateScreen(plate, screenSetOf(*job_, colourSpaceOfPage(*job_)), &screen) < 0) return;
    }
    const bool process = plate >= 0 && plate < 4;
    const uint8_t index = screen.plateIndex;
    // Only a spot plate names a process plate whose screen it follows, and only for an index of 0
    // to 3; otherwise the text is empty.
    const std::string ofProcess = !process && index < 4 ? printDialogText(kFirstProcessScreen + index) : std::string();
    const uint32_t mode = halftoneMode(*job_->settings());
    // The job's halftone mode comes before the plate's own. In normal mode a spot plate of value
    // mode 0 shows the process screen it follows, a process plate of mode 0 shows the plain
    // number, and an own value of 60 shows as "60*".
    auto valueText = [&](uint8_t valueMode, Fixed value) {
        if (mode == 1) return printDialogText(kHalftoneOptimised);
        if (mode == 2) return printDialogText(kNotApplicable);
        if (valueMode == 1) return printDialogText(kHalftoneOptimised);
        if (valueMode == 0 && !process) return ofProcess;
        std::string text = numberText(value);
        if (valueMode == 2) text += "*";
        return text;
    };
    auto cell = [&](int32_t column, const std::string& text) {
        HMENU menu = MenuNew();
        MenuAppendItem(menu, text);
        DlgListSetCell(kPlateList, row, column, menu);
    };
    cell(kScreenColumn, ofProcess);
    cell(kFrequencyColumn, valueText(screen.frequencyMode, screen.frequency));
    cell(kAngleColumn, valueText(screen.angleMode, screen.angle));
    const uint8_t function = screen.screenFunction;
    // A function number outside the table shows the default's text rather than reading past the
    // array.
    cell(kFunctionColumn, printDialogText(kFunctionTexts[function < 7 ? function : 0]));
}

void ColourOutputPage::fillPlates(int32_t flags) {
    // The list is disabled with its rows left in place, and any reset flags go unused.
    // `listPlates` enables it again when a PostScript printer is back.
    if (!job_->isPostScriptPrinter()) {
        DlgSetItemState(kPlateList, kItemDisabled);
        return;
    }
    listPlates(*job_, kPlateList, flags, colourSpaceOfPage(*job_));
    for (int32_t row = 0; row < DlgListRowCount(kPlateList); ++row) fillPlateRow(row, plateOfRow(kPlateList, row));
}

void ColourOutputPage::rebuildAll(int32_t plateFlags) {
    fillOutputPopup();
    // The set-ups come before the halftoning, frequency and plates, because taking a set-up hands
    // the settings to hook handlers, and the later controls are to show what the settings hold
    // afterwards.
    fillSetUps();
    fillHalftoning();
    fillFrequency();
    fillPlates(plateFlags);
}

// Applies one finished cell edit to all selected rows, or to the edited row when none is selected.
// The text is turned into a single `given` screen and the field to write, and each plate then has
// that field set and its row redrawn. Answers 0 for columns that cannot be edited.
int32_t ColourOutputPage::endCellEdit(DialogEvent& event, const DlgCellEdit& edit) {
    editedRow_ = -1;
    std::vector<int32_t> rows = DlgListSelectedRows(kPlateList);
    if (rows.empty()) rows.push_back(edit.row);
    PlateScreen given;
    int32_t write = 0;
    bool ownValue = false;
    if (edit.column == kScreenColumn || edit.column == kFunctionColumn) {
        int32_t chosen = -1;
        if (edit.column == kScreenColumn) {
            for (int32_t i = 0; i < 4; ++i)
                if (edit.text == printDialogText(kFirstProcessScreen + i)) chosen = i;
            given.plateIndex = uint8_t(chosen);
            write = kScreenFieldPlateIndex;
        } else {
            for (int32_t i = 0; i < 7; ++i)
                if (edit.text == printDialogText(kFunctionTexts[i])) chosen = i;
            given.screenFunction = uint8_t(chosen);
            write = kScreenFieldFunction;
        }
        // Text that matches no choice ends the edit here, before the -1 cast into `given` can
        // reach a plate.
        if (chosen < 0) return 1;
    } else if (edit.column == kFrequencyColumn || edit.column == kAngleColumn) {
        const bool isFrequency = edit.column == kFrequencyColumn;
        uint8_t mode = 0;
        Fixed value = 0;
        bool number = false;
        const bool read = readScreenText(edit.text, &mode, &value, &number);
        // The lowest frequency is excluded and the highest included: 15 is refused, 600 is taken.
        // Angles may be exactly 0 or 360.
        const bool inRange = isFrequency ? value > kLowestFrequency && value <= kHighestFrequency
                                         : value >= 0 && value <= kHighestAngle;
        // The range applies to typed numbers only. A word leaves the value at 0, which would
        // otherwise fail the frequency check.
        if (!read || (number && !inRange)) {
            AlertParamText(0, 0, isFrequency ? 15 : 0, isFrequency ? 600 : 360, 0);
            ShowAlert(isFrequency ? kFrequencyAlert : kAngleAlert);
            event.result = kDlgRefuse;
            return 1;
        }
        ownValue = number;
        if (isFrequency) {
            given.frequencyMode = mode;
            given.frequency = value;
            write = kScreenFieldFrequency;
        } else {
            given.angleMode = mode;
            given.angle = value;
            write = kScreenFieldAngle;
        }
    } else {
        return 0;
    }
    for (int32_t row : rows) {
        const int32_t plate = plateOfRow(kPlateList, row);
        // A screen choice of a process plate's spot follows only for spot plates.
        if (write == kScreenFieldPlateIndex && plate < 4) continue;
        {
            const bool second = screenSetOf(*job_, colourSpaceOfPage(*job_));
            JobSetupScope scope(job_->device(), job_->settings());
            // A mode word without a typed number keeps the value the plate prints with.
            PlateScreen effective;
            // `given` is shared by all rows, so for a word each plate's own values are fetched
            // anew; without this the first plate's frequency would spread to the others. A typed
            // number skips this and goes to every row.
            if (!ownValue && scope.screens.getPlateScreen(plate, second, &effective) >= 0) {
                given.frequency = effective.frequency;
                given.angle = effective.angle;
            }
            scope.screens.setPlateScreenField(write, plate, second, given);
        }
        fillPlateRow(row, plate);
    }
    notifyDialogSettingChanged();
    return 1;
}

int32_t ColourOutputPage::itemHit(DialogEvent& event) {
    PrintSettings& s = *job_->settings();
    switch (event.item) {
    case kOutputPopup: {
        if (event.detail != kHitRowChosen) return 0;
        const bool on = DlgGetItemInt(kOutputPopup) != 0;
        // Leaving separations must also clear `kGeneralComposite16`, since `fillOutputPopup`
        // selects the separated row for that bit as well. Entering them puts halftoning back to
        // normal.
        setBit(FlagsWord(&s.outputFlags), kOutputSeparations, on);
        if (on) setField(FlagsWord(&s.outputFlags), kOutputHalftoneMask, kOutputHalftoneShift, 0);
        else setBit(FlagsWord(&s.generalFlags), kGeneralComposite16, false);
        fillSetUps();
        fillHalftoning();
        fillFrequency();
        fillPlates(kPlatesClear);
        notifyDialogSettingChanged();
        // This page hears of refresh parts too, but refills only for parts 8 and 14, so its own
        // message does not start another round.
        sendRefreshPart(kRefreshColourOutput);
        return 1;
    }
    case kSetUpPopup: {
        if (event.detail != kHitRowChosen) return 0;
        // With separations a new set-up puts halftoning back to normal; this precedes the refills
        // so that the popup, frequency and plates show it.
        if (separated(s)) setField(FlagsWord(&s.outputFlags), kOutputHalftoneMask, kOutputHalftoneShift, 0);
        chooseSetUp();
        fillHalftoning();
        fillFrequency();
        fillPlates(kPlatesClear);
        notifyDialogSettingChanged();
        sendRefreshPart(kRefreshColourSetUp);
        return 1;
    }
    case kHalftonePopup: {
        if (event.detail != kHitRowChosen) return 0;
        if (!chooseHalftoning(DlgGetItemInt(kHalftonePopup))) {
            // A name the settings cannot hold whole is refused: the popup shows the mode kept.
            fillHalftoning();
            return 1;
        }
        fillFrequency();
        fillPlates(kPlatesClear);
        DialogRecord* dialog = nullptr;
        DlgGetContext(0, &dialog);
        DlgSendCommand(dialog, kDlgEventRefresh + 7, -1, 0);
        notifyDialogSettingChanged();
        return 1;
    }
    case kFrequencyField: {
        if (event.detail != kHitClick && event.detail != kHitTextChanged) return 0;
        Fixed value = 0;
        // Empty or unreadable text leaves the stored frequency alone, so a half-typed entry does
        // not overwrite it with 0.
        if (!DlgGetItemText(kFrequencyField).empty() && DlgGetItemFixed(kFrequencyField, &value) == 0) {
            s.halftoneFrequency = value;
            fillPlates(kPlatesClear);
        }
        notifyDialogSettingChanged();
        return 1;
    }
    case kPlateList:
        // For an ended edit `extra` carries the address of a `DlgCellEdit`; for a click, below, it
        // carries the column number. The detail has to be tested before `extra` is used.
        if (event.detail == kHitCellEditEnded && event.extra)
            return endCellEdit(event, *reinterpret_cast<const DlgCellEdit*>(event.extra));
        if (event.detail == kHitCellClicked) {
            editedRow_ = int32_t(event.value);
            // A print mark switches only with a document and when the output is separated or has
            // the composite bit. Other clicks are still answered as handled.
            if (event.extra == kMarkColumn && job_->hasDocument() && (separated(s) || (s.generalFlags & kGeneralComposite16)) &&
                toggleMarkOfRow(*job_, kPlateList, int32_t(event.value), colourSpaceOfPage(*job_)))
                notifyDialogSettingChanged();
            return 1;
        }
        return 0;
    default: return 0;
    }
}

int32_t ColourOutputPage::handleEvent(DialogEvent& event) {
    // The title is answered before the checks, so a page without a job can still be named.
    if (event.code == kDlgEventTitle) return describe(event);
    if (!job_ || !job_->settings() || !job_->device()) return 0;
    switch (event.code) {
    case kDlgEventDefineItems: defineItems(); return 1;
    case kDlgEventSetUp:
        DlgSetItemHelp(kOutputPopup, kOutputHelp);
        rebuildAll(kPlatesClear);
        return 1;
    case kDlgEventItemHit: return itemHit(event);
    case kDlgEventRefresh + 1:
        // Only this refresh, and only with a non-zero value, resets the plates' screens; the other
        // refreshes redraw and keep them. Each answers 0.
        if (event.value) rebuildAll(kPlatesClear | kPlatesResetProcess | kPlatesResetSpot);
        return 0;
    case kDlgEventRefresh + 2:
    case kDlgEventRefresh + 3: rebuildAll(kPlatesClear); return 0;
    case kDlgEventRefreshPart:
        if (event.value == 8) fillHalftoning();
        if (event.value == 14) {
            fillFrequency();
            fillPlates(kPlatesClear);
        }
        return 0;
    default: return 0;
    }
}

// Page 4018.

void EpsColourPage::rebuild() {
    const EpsOptions* options = job_->epsOptions();
    const int16_t option18 = options ? options->option18 : 0;
    // This page sends the hook number as the first word, where page 4006 sends 0, and does not
    // keep old entries: without handlers the popup becomes empty.
    const int32_t answer = offerSetUps(setUps_, kSetUpPopup, kHookColourSetUps, option18 != 0 ? 3 : 1, false);
    DlgListSelectRow(kSetUpPopup, setUps_.empty() ? -1 : answer);
    takeSetUp(*job_, setUps_, answer, kHookModuleOrder);
    // The plates are listed only for a job with a document; otherwise the list is hidden and not
    // refilled.
    if (job_->hasDocument()) {
        DlgShowItem(kPlateList, true);
        listPlates(*job_, kPlateList, kPlatesClear, fourCC("VEPS"));
    } else {
        DlgShowItem(kPlateList, false);
    }
}

int32_t EpsColourPage::handleEvent(DialogEvent& event) {
    if (event.code == kDlgEventTitle) return describe(event);
    if (!job_ || !job_->settings() || !job_->device()) return 0;
    switch (event.code) {
    case kDlgEventDefineItems:
        DlgDefineItem(1, DlgItemKind::label);
        DlgDefineItem(kSetUpPopup, DlgItemKind::popup);
        DlgSetItemFlags(kSetUpPopup, 0xC0000000);
        DlgDefineItem(kPlateList, DlgItemKind::list);
        DlgSetItemFlags(kPlateList, 0x80012409);
        DlgListSetColumnCount(kPlateList, 2);
        // The two headers take items 4 and 5, just before the label at 6.
        defineColumnHeaders(kPlateList, 4, 2);
        DlgDefineItem(6, DlgItemKind::label);
        return 1;
    case kDlgEventSetUp:
    case kDlgEventRefresh:
    // The three events rebuild alike, but only the set-up event is answered as handled.
    case kDlgEventRefresh + 1: rebuild(); return event.code == kDlgEventSetUp;
    case kDlgEventItemHit:
        if (event.item == kSetUpPopup && event.detail == kHitRowChosen) {
            chooseSetUpRow(*job_, setUps_, DlgGetItemInt(kSetUpPopup), kHookModuleOrder);
            notifyDialogSettingChanged();
            return 1;
        }
        if (event.item == kPlateList && event.detail == kHitCellClicked) {
            // Marks switch here only for separated output; the composite bit that page 4006 also
            // accepts is not enough.
            if (event.extra == 0 && separated(*job_->settings()) &&
                toggleMarkOfRow(*job_, kPlateList, int32_t(event.value), fourCC("VEPS")))
                notifyDialogSettingChanged();
            return 1;
        }
        return 0;
    default: return 0;
    }
}
