/*
 * Moves print settings between the job and the page for printer, paper, position, resolution and
 * output flags. The refresh methods write the job's settings and device record into the items;
 * itemHit works the other way, stores what was picked or typed and reports the change to the rest
 * of the dialog. Both directions share the device record that loadDeviceDescription fills, so a
 * description has to be loaded before papers, resolutions and position are worked out. Refreshing
 * can also write settings, when a stored description or resolution is not on offer.
 */
#include "output/ui/printer_setup_page.h"

#include <cstdlib>
#include <cstring>

#include "document/current_document.h"
#include "output/device_description.h"
#include "output/output_job.h"
#include "output/ppd/printer_description_table.h"
#include "output/print_settings.h"
#include "output/sheet_placement.h"
#include "output/ui/dialog_settings.h"
#include "output/ui/page_layout_panes.h"
#include "output/ui/placement_preview.h"
#include "output/ui/print_dialog_texts.h"
#include "output/ui/settings_bits.h"

namespace {

// Fixed holds 16 fraction bits, so a whole number is shifted left by 16: 17280 becomes 1132462080,
// which still fits a signed 32-bit value.
constexpr Fixed kSmallestPaper = 72 << 16, kLargestPaper = 17280 << 16;
constexpr Fixed kFarthestOffset = 3456 << 16, kLargestGap = 360 << 16;
constexpr Fixed kLowestResolution = 72 << 16, kHighestResolution = 5000 << 16;
constexpr int16_t kNumberFormat = 100, kAcrossFormat = 115, kDownFormat = 116;
constexpr int32_t kPrinterPapersText = 5, kCustomPaperText = 6, kAutomaticLengthText = 19;
const int32_t kPositionTexts[4] = {74, 75, 76, 77};
// The resolution field's choices: of imagesetters (devices with custom paper) and of other
// printers.
const int16_t kImagesetterResolutions[4] = {1200, 1270, 2400, 2540};
const int16_t kPrinterResolutions[2] = {300, 600};
constexpr int32_t kPositionHelp = 200;
constexpr uint32_t kOutputNegativeBit = 1u << 21;
constexpr uint32_t kOutputOption18 = 1u << 18;
constexpr uint32_t kGeneralLevelAbove1 = 1u << 0, kGeneralLevel2 = 1u << 13, kGeneralLevel1Or3 = 1u << 12;
constexpr uint32_t kGeneralClearedOnChoice = 1u << 14 | 1u << 15;
// What a refresh of another page asks of this one.
constexpr uint32_t kCommandDescriptionChanged = kDlgEventRefresh + 2;

void enable(int16_t item, bool on) { DlgSetItemState(item, on ? kItemEnabled : kItemDisabled); }
int32_t addRow(int16_t item, const std::string& text) {
    int32_t row = 0;
    DlgListAddRow(item, kDlgRowEnd, &row);
    DlgListSetRowText(item, row, text);
    return row;
}
// False for an empty field or one that does not read as a number; the callers then keep the
// setting they had.
bool fieldValue(int16_t item, Fixed* out) {
    return !DlgGetItemText(item).empty() && DlgGetItemFixed(item, out) == noErr;
}
// A field's text that reads as the number 0, however it is written ("0", "0.0", " 00 ").
bool writtenZero(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    while (end && *end == ' ') ++end;
    // The whole text has to be used up: "0.0 " passes, "0 mm" stops at the m, and empty text fails
    // because strtod moved nowhere.
    return end != begin && end && !*end && v == 0;
}
bool isFieldHit(int32_t detail) { return detail == kHitClick || detail == kHitTextChanged; }
// Records that the page lists: preferred among equal names, switched on, not hidden and named.
bool listable(const PrinterDescriptionRecord& r) {
    return r.preferred && r.included && !r.hidden && r.displayName[0];
}
int32_t paperCount(const OutputDeviceRecord& d) {
    return d.paperSizes ? HandleSize(d.paperSizes) / static_cast<int32_t>(sizeof(DevicePaperSize)) : 0;
}
const DevicePaperSize* paperAt(const OutputDeviceRecord& d, int32_t i) {
    // The pointer leads into the handle's block, so it should not be kept across anything that may
    // reload or resize the paper list.
    return i >= 0 && i < paperCount(d) ? reinterpret_cast<const DevicePaperSize*>(*d.paperSizes) + i : nullptr;
}
int32_t resolutionCount(const OutputDeviceRecord& d) {
    return d.resolutions ? HandleSize(d.resolutions) / static_cast<int32_t>(sizeof(DeviceResolution)) : 0;
}
// The index has to lie from 0 to below resolutionCount; a missing handle counts 0 there and so
// allows no call.
int16_t resolutionAt(const OutputDeviceRecord& d, int32_t i) {
    return reinterpret_cast<const DeviceResolution*>(*d.resolutions)[i].resolution;
}

}  // namespace

void PrinterSetupPage::defineItems() {
    for (int16_t label : {1, 3, 5, 7, 9, 11, 13, 15, 20, 21, 22}) DlgDefineItem(label, DlgItemKind::label);
    DlgDefineItem(kDescriptionPopup, DlgItemKind::popup);
    DlgDefineItem(kPaperPopup, DlgItemKind::popup);
    DlgDefineNumericItem(kWidthField, kSmallestPaper, kLargestPaper, kAcrossFormat);
    DlgDefineNumericChoiceItem(kLengthField, kSmallestPaper, kLargestPaper, kDownFormat);
    DlgDefineNumericItem(kOffsetField, -kFarthestOffset, kFarthestOffset, kDownFormat);
    DlgDefineNumericItem(kGapField, 0, kLargestGap, kDownFormat);
    DlgDefineItem(kPositionPopup, DlgItemKind::popup);
    DlgDefineNumericChoiceItem(kResolutionField, kLowestResolution, kHighestResolution, kNumberFormat);
    DlgDefineItem(kNegativeBox, DlgItemKind::checkBox);
    DlgDefineItem(kOption18Box, DlgItemKind::checkBox);
    DlgDefineItem(kResolutionPopup, DlgItemKind::popup);
}

void PrinterSetupPage::refreshDescriptions() {
    PrintSettings& s = *job_->settings();
    DlgListClear(kDescriptionPopup);
    if (!job_->isPostScriptPrinter()) {
        enable(kDescriptionPopup, false);
        return;
    }
    int32_t chosen = -1;
    std::string firstName;
    const std::string current(s.printerDescriptionName, strnlen(s.printerDescriptionName, sizeof s.printerDescriptionName));
    for (uint16_t i = 0; i < descriptionCount(); ++i) {
        const PrinterDescriptionRecord* r = descriptionRecord(i);
        if (!r || !listable(*r)) continue;
        const int32_t row = addRow(kDescriptionPopup, r->displayName);
        DlgListSetRowData(kDescriptionPopup, row, i);
        if (row == 0) firstName = r->displayName;
        if (chosen < 0 && current == r->displayName) chosen = row;
    }
    if (chosen < 0) chosen = 0;
    // Row 0 chosen: its name becomes the settings' description.
    if (chosen == 0 && !firstName.empty()) setRecordText(s.printerDescriptionName, firstName);
    // Read back from the settings because the fallback may have replaced the name: with rows A and
    // B and a stored name C, row 0 is chosen, A is stored and A's description is loaded. With no
    // rows the stored name stands.
    const std::string name(s.printerDescriptionName, strnlen(s.printerDescriptionName, sizeof s.printerDescriptionName));
    loadDeviceDescription(name.c_str(), job_->device());
    DlgListSelectRow(kDescriptionPopup, DlgListRowCount(kDescriptionPopup) ? chosen : -1);
    enable(kDescriptionPopup, true);
}

void PrinterSetupPage::refreshPapers() {
    const PrintSettings& s = *job_->settings();
    const OutputDeviceRecord& d = *job_->device();
    DlgListClear(kPaperPopup);
    if (!job_->isPostScriptPrinter()) {
        enable(kPaperPopup, false);
        return;
    }
    if (d.stateFlags & kDeviceNoPaperChoice) {
        addRow(kPaperPopup, printDialogText(kPrinterPapersText));
        DlgListSelectRow(kPaperPopup, 0);
        enable(kPaperPopup, false);
        return;
    }
    // Row i is paper i, and the custom row comes after them; itemHit relies on this order. Paper
    // ids start at 1 and 0 means custom: with three papers, ids 1 to 3 are rows 0 to 2 and custom
    // is row 3.
    for (int32_t i = 0; i < paperCount(d); ++i) {
        const DevicePaperSize* p = paperAt(d, i);
        addRow(kPaperPopup, std::string(p->name, strnlen(p->name, sizeof p->name)));
    }
    int32_t selected = s.paperSizeId > 0 ? s.paperSizeId - 1 : 0;
    if (d.stateFlags & kDeviceCustomPaper) {
        const int32_t custom = addRow(kPaperPopup, printDialogText(kCustomPaperText));
        if (s.paperSizeId == 0) selected = custom;
    }
    // An id left from a longer paper list falls back to row 0: id 5 gives 4, and three papers with
    // the custom row make 4 rows, numbered 0 to 3.
    DlgListSelectRow(kPaperPopup, selected < DlgListRowCount(kPaperPopup) ? selected : 0);
    enable(kPaperPopup, true);
}

// Leaves the fields in one of three states: blank and disabled without a paper choice, filled from
// the settings and editable for custom paper, or showing a listed paper's size with editing off.
void PrinterSetupPage::refreshPaperFields() {
    const PrintSettings& s = *job_->settings();
    const OutputDeviceRecord& d = *job_->device();
    const int16_t fields[4] = {kWidthField, kLengthField, kOffsetField, kGapField};
    if (!job_->isPostScriptPrinter() || (d.stateFlags & kDeviceNoPaperChoice)) {
        for (int16_t item = 5; item <= 12; ++item) enable(item, false);
        for (int16_t item : fields) DlgSetItemText(item, "");
        return;
    }
    if ((d.stateFlags & kDeviceCustomPaper) && s.paperSizeId == 0) {
        DlgSetItemFixed(kWidthField, s.customPaperWidth);
        // A stored length of 0 means automatic and is shown as words; takeCustomLength turns those
        // words back into 0.
        if (s.customPaperLength == 0)
            DlgSetItemText(kLengthField, printDialogText(kAutomaticLengthText));
        else
            DlgSetItemFixed(kLengthField, s.customPaperLength);
        DlgSetItemFixed(kOffsetField, s.paperOffset);
        DlgSetItemFixed(kGapField, s.pageGap);
        for (int16_t item = 5; item <= 12; ++item) enable(item, true);
        return;
    }
    IntRect paper{}, imageable{};
    if (lookUpPaperSize(sheetDeviceOf(&d), s.paperSizeId, &paper, &imageable)) {
        DlgSetItemFixed(kWidthField, static_cast<Fixed>(static_cast<uint32_t>(paper.right - paper.left) << 16));
        DlgSetItemFixed(kLengthField, static_cast<Fixed>(static_cast<uint32_t>(paper.bottom - paper.top) << 16));
    }
    for (int16_t item : {kWidthField, kLengthField}) enable(item, false);
    for (int16_t label : {5, 7}) enable(label, true);
    for (int16_t item = 9; item <= 12; ++item) enable(item, false);
    DlgSetItemText(kOffsetField, "");
    DlgSetItemText(kGapField, "");
}

void PrinterSetupPage::refreshResolutions() {
    PrintSettings& s = *job_->settings();
    const OutputDeviceRecord& d = *job_->device();
    DlgListClear(kResolutionPopup);
    DlgListClear(kResolutionField);
    if (!job_->isPostScriptPrinter()) {
        enable(kResolutionField, false);
        DlgShowItem(kResolutionField, false);
        for (int16_t item : {int16_t(15), int16_t(kResolutionPopup), int16_t(22)}) enable(item, false);
        return;
    }
    for (int16_t item : {int16_t(15), int16_t(22)}) enable(item, true);
    if (resolutionCount(d) == 0) {
        DlgShowItem(kResolutionField, true);
        enable(kResolutionField, true);
        DlgShowItem(kResolutionPopup, false);
        if (d.stateFlags & kDeviceCustomPaper)
            for (int16_t r : kImagesetterResolutions) addRow(kResolutionField, std::to_string(r));
        else
            for (int16_t r : kPrinterResolutions) addRow(kResolutionField, std::to_string(r));
        DlgSetItemFixed(kResolutionField, static_cast<Fixed>(static_cast<uint32_t>(s.resolution) << 16));
        return;
    }
    DlgShowItem(kResolutionField, false);
    DlgShowItem(kResolutionPopup, true);
    enable(kResolutionPopup, true);
    int32_t selected = -1;
    int16_t previous = 0;
    for (int32_t i = 0; i < resolutionCount(d); ++i) {
        const int16_t r = resolutionAt(d, i);
        // Equal neighbours become one row: 300, 600, 600, 1200 gives three. The i > 0 test matters
        // because previous starts at 0, which a first entry of 0 would match and so be skipped.
        if (i > 0 && r == previous) continue;
        previous = r;
        const int32_t row = addRow(kResolutionPopup, std::to_string(r));
        DlgListSetRowData(kResolutionPopup, row, r);
        if (selected < 0 && r == s.resolution) selected = row;
    }
    // A stored resolution that the device does not list is replaced in the settings, not just on
    // the page: 1200 against 300 and 600 becomes 300. Row 0 exists, since the first entry is not
    // skipped.
    if (selected < 0) {
        int64_t first = 0;
        DlgListGetRowData(kResolutionPopup, 0, &first);
        s.resolution = static_cast<int16_t>(first);
        selected = 0;
    }
    DlgListSelectRow(kResolutionPopup, selected);
}

void PrinterSetupPage::refreshPosition() {
    const PrintSettings& s = *job_->settings();
    DlgListClear(kPositionPopup);
    // The row number is itself the position value, both when rows are enabled here and when
    // itemHit stores the choice, so the order of kPositionTexts must match the position constants.
    for (int32_t text : kPositionTexts) addRow(kPositionPopup, printDialogText(text));
    // Fitting, tiling and thumbnails shut the choice off; the stored position stays in the
    // settings and is still shown.
    const bool locked = (s.outputFlags & (kOutputFitToPaper | kOutputTilingMask | kOutputThumbnails)) != 0;
    if (locked) {
        enable(kPositionPopup, false);
        enable(13, false);
    } else {
        const SheetDocument document = sheetDocumentOf(job_->hasDocument() ? currentDocument() : nullptr);
        const PageFit fit = pageFitsPaper(s, *job_->device(), document);
        DlgListSetRowEnabled(kPositionPopup, kPositionCentred, fit.across && fit.down);
        DlgListSetRowEnabled(kPositionPopup, kPositionCentredAcross, fit.across);
        DlgListSetRowEnabled(kPositionPopup, kPositionCentredDown, fit.down);
        enable(kPositionPopup, true);
        enable(13, true);
    }
    // Positions beyond the three centre both ways.
    const uint32_t position = s.extraFlags & kExtraPagePositionMask;
    DlgListSelectRow(kPositionPopup, static_cast<int32_t>(position > kPositionCentredDown ? kPositionCentred : position));
}

void PrinterSetupPage::refreshChecks() {
    const PrintSettings& s = *job_->settings();
    const bool postScript = job_->isPostScriptPrinter();
    // Without a PostScript printer the boxes show clear but the settings keep their bits, so the
    // marks return with such a printer.
    DlgSetCheck(kNegativeBox, postScript && (s.outputFlags & kOutputNegativeBit));
    DlgSetCheck(kOption18Box, postScript && (s.outputFlags & kOutputOption18));
    enable(kNegativeBox, postScript);
    enable(kOption18Box, postScript);
}

void PrinterSetupPage::refreshAll() {
    // First, because it loads the device record that the later refreshes read and may change the
    // stored description name.
    refreshDescriptions();
    refreshPapers();
    refreshPaperFields();
    refreshResolutions();
    refreshPosition();
    refreshChecks();
}

// Also run after a paper is picked, when the field shows that paper's size: picking a listed paper
// 612 wide stores 612, so a switch to custom paper then starts from that width.
void PrinterSetupPage::takeCustomWidth() {
    Fixed value = 0;
    if (fieldValue(kWidthField, &value)) job_->settings()->customPaperWidth = value;
}

void PrinterSetupPage::takeCustomLength() {
    PrintSettings& s = *job_->settings();
    // 0, an empty field or the automatic row's text: the length follows the page.
    const std::string text = DlgGetItemText(kLengthField);
    Fixed value = 0;
    const bool number = !text.empty() && text != printDialogText(kAutomaticLengthText) &&
                        DlgGetItemFixed(kLengthField, &value) == noErr;
    // 0 is below the field's minimum of 72, so it is recognised from the text itself and not from
    // DlgGetItemFixed alone.
    const bool zero = writtenZero(text);
    // The length and the automatic flag change together: "792" stores the number and clears the
    // flag, "0.0" stores 0 and sets it. Text that is neither a number nor the automatic wording
    // leaves both as they were.
    if (number && value != 0) {
        s.customPaperLength = value;
        s.extraFlags &= ~kExtraAutomaticPaperLength;
    } else if (zero || text.empty() || text == printDialogText(kAutomaticLengthText)) {
        s.customPaperLength = 0;
        s.extraFlags |= kExtraAutomaticPaperLength;
        DlgSetItemText(kLengthField, printDialogText(kAutomaticLengthText));
    }
}

// A case that returns 0 leaves the settings alone and tells nobody; one that breaks reaches
// notifyDialogSettingChanged and returns 1.
int32_t PrinterSetupPage::itemHit(const DialogEvent& event) {
    PrintSettings& s = *job_->settings();
    OutputDeviceRecord& d = *job_->device();
    const bool chosen = event.detail == kHitRowChosen;
    switch (event.item) {
    case kDescriptionPopup: {
        if (!chosen) return 0;
        const int32_t row = DlgGetItemValue(kDescriptionPopup);
        int64_t index = 0;
        if (!DlgListGetRowData(kDescriptionPopup, row, &index)) return 0;
        const PrinterDescriptionRecord* r = descriptionRecord(static_cast<uint16_t>(index));
        if (!r) return 0;
        // The old paper id counts rows of the former description's list, so it is dropped before
        // the new list is read.
        s.paperSizeId = 0;
        setRecordText(s.printerDescriptionName, std::string(r->displayName));
        s.printerDescriptionIndex = static_cast<int16_t>(row + 1);
        // d is the job's own device record, so the level flags, defaults and refreshes below read
        // what this call loads.
        loadDeviceDescription(r->displayName, &d);
        // Bit 0 is set above level 1, bit 13 at level 2, and bit 12 above level 1 but not at 2; a
        // device with neither flag gets all three cleared.
        setBit(FlagsWord(&s.generalFlags), kGeneralLevelAbove1, d.stateFlags & kDeviceLevelAbove1);
        setBit(FlagsWord(&s.generalFlags), kGeneralLevel2, d.stateFlags & kDeviceLevel2);
        setBit(FlagsWord(&s.generalFlags), kGeneralLevel1Or3, (d.stateFlags & kDeviceLevelAbove1) && !(d.stateFlags & kDeviceLevel2));
        s.generalFlags &= ~kGeneralClearedOnChoice;
        s.resolution = d.defaultResolution;
        s.halftoneFrequency = d.defaultFrequency;
        refreshPapers();
        refreshPaperFields();
        refreshResolutions();
        refreshPosition();
        takeCustomWidth();
        takeCustomLength();
        DlgSendCommand(nullptr, kCommandDescriptionChanged, -1, 0);
        break;
    }
    case kPaperPopup: {
        if (!chosen) return 0;
        const int32_t row = DlgGetItemValue(kPaperPopup);
        // The custom row comes after the papers, so with three papers row 3 gives id 0, as does -1
        // for no row.
        s.paperSizeId = row >= 0 && row < paperCount(d) ? static_cast<int16_t>(row + 1) : 0;
        refreshPaperFields();
        takeCustomWidth();
        takeCustomLength();
        sendRefreshPart(kRefreshPaper);
        break;
    }
    case kWidthField:
        if (!isFieldHit(event.detail)) return 0;
        takeCustomWidth();
        sendRefreshPart(kRefreshPaper);
        refreshPosition();
        break;
    case kLengthField:
        if (!isFieldHit(event.detail)) return 0;
        takeCustomLength();
        sendRefreshPart(kRefreshPaper);
        refreshPosition();
        break;
    case kOffsetField: {
        if (!isFieldHit(event.detail)) return 0;
        Fixed value = 0;
        if (fieldValue(kOffsetField, &value)) s.paperOffset = value;
        sendRefreshPart(kRefreshPosition);
        break;
    }
    case kGapField: {
        if (!isFieldHit(event.detail)) return 0;
        Fixed value = 0;
        if (fieldValue(kGapField, &value)) s.pageGap = value;
        break;
    }
    case kPositionPopup:
        if (!chosen) return 0;
        // Masking to two bits keeps a row of -1 from spilling into the other bits of extraFlags.
        s.extraFlags = (s.extraFlags & ~kExtraPagePositionMask) | (static_cast<uint32_t>(DlgGetItemValue(kPositionPopup)) & 3);
        sendRefreshPart(kRefreshPosition);
        break;
    case kResolutionField: {
        if (!isFieldHit(event.detail)) return 0;
        Fixed value = 0;
        // The shift drops any fraction, so 1270.5 becomes 1270.
        if (fieldValue(kResolutionField, &value)) s.resolution = static_cast<int16_t>(value >> 16);
        sendRefreshPart(kRefreshResolution);
        break;
    }
    case kNegativeBox:
        if (event.detail != kHitClick) return 0;
        setBit(FlagsWord(&s.outputFlags), kOutputNegativeBit, DlgGetCheck(kNegativeBox));
        sendRefreshPart(kRefreshNegative);
        break;
    case kOption18Box:
        if (event.detail != kHitClick) return 0;
        setBit(FlagsWord(&s.outputFlags), kOutputOption18, DlgGetCheck(kOption18Box));
        break;
    case kResolutionPopup: {
        if (!chosen) return 0;
        int64_t resolution = 0;
        if (DlgListGetRowData(kResolutionPopup, DlgGetItemValue(kResolutionPopup), &resolution))
            s.resolution = static_cast<int16_t>(resolution);
        sendRefreshPart(kRefreshResolution);
        break;
    }
    default: return 0;
    }
    notifyDialogSettingChanged();
    return 1;
}

int32_t PrinterSetupPage::handleEvent(DialogEvent& event) {
    if (event.code == kDlgEventTitle) return describe(event);
    // Guards the methods called from here, since they use the settings and the device without
    // testing them; the title needs neither.
    if (!job_ || !job_->settings() || !job_->device()) return 0;
    switch (event.code) {
    case kDlgEventDefineItems: defineItems(); return 1;
    case kDlgEventSetUp:
        // Added once at set-up, as no refresh clears or refills the length field's rows.
        addRow(kLengthField, printDialogText(kAutomaticLengthText));
        DlgSetItemHelp(kPositionPopup, kPositionHelp);
        refreshAll();
        return 1;
    case kDlgEventItemHit: return itemHit(event);
    // The page's own kCommandDescriptionChanged, which is + 2, is not answered here: the popup's
    // case has already refreshed what depends on the choice.
    case kDlgEventRefresh + 1:
    case kDlgEventRefresh + 3: refreshAll(); return 0;
    case kDlgEventRefresh + 10:
    case kDlgEventRefresh + 11: refreshPosition(); return 0;
    case kDlgEventRefreshPart:
        // Thumbnails and tiling take part in the lock that refreshPosition applies to the position
        // popup.
        if (event.value == kRefreshThumbnails || event.value == 11 || event.value == kRefreshTiling) refreshPosition();
        return 0;
    default: return 0;
    }
}
