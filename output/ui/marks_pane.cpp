/*
 * Edits the registration mark mode and three mark measurements directly in the job's print
 * settings. Set-up fills the mode popup and then update() copies the settings into the items. A
 * hit goes the other way: it stores the mode or a measurement, then sends a refresh for the marks
 * and a notice that a setting changed. Mode 0 blanks and disables the measurements without
 * changing their stored values.
 */
#include "output/ui/marks_pane.h"

#include <cstring>

#include "output/output_job.h"
#include "output/print_settings.h"
#include "output/sheet_placement.h"
#include "output/ui/dialog_settings.h"
#include "output/ui/page_layout_panes.h"
#include "output/ui/print_dialog_texts.h"

namespace {

// The limits of the three measurements (16.16 points).
constexpr Fixed kThinnestLine = 0x1FEE, kThickestLine = 0x10000;
// A whole number of points sits above the 16 fraction bits, so 72 points is 72 * 65536 = 4718592.
constexpr Fixed kShortestMark = 10 << 16, kLongestMark = 72 << 16;
constexpr Fixed kFarthestOffset = 30 << 16;
constexpr int16_t kLengthFormat = 116;
// The mode's rows: off, centred and off-centre registration marks.
const int32_t kModeTexts[3] = {71, 72, 73};
// The three fields with their labels, so that a label is enabled and disabled together with its
// field.
const int16_t kMeasureItems[6] = {3, 5, 7, MarksPane::kLineWidthField, MarksPane::kLengthField, MarksPane::kOffsetField};

// Where a measure lies in the packed settings, which may not be aligned for a Fixed: it is
// read and written by copying its bytes.
void* measureOf(PrintSettings& s, int16_t item) {
    switch (item) {
    case MarksPane::kLineWidthField: return &s.markSetting;
    case MarksPane::kLengthField: return &s.markLength;
    case MarksPane::kOffsetField: return &s.markOffset;
    default: return nullptr;
    }
}

}  // namespace

void MarksPane::defineItems() {
    for (int16_t label : {1, 3, 5, 7}) DlgDefineItem(label, DlgItemKind::label);
    DlgDefineItem(9, DlgItemKind::label);
    DlgDefineItem(kModePopup, DlgItemKind::popup);
    DlgDefineNumericItem(kLineWidthField, kThinnestLine, kThickestLine, kLengthFormat);
    DlgDefineNumericItem(kLengthField, kShortestMark, kLongestMark, kLengthFormat);
    DlgDefineNumericItem(kOffsetField, 0, kFarthestOffset, kLengthFormat);
}

void MarksPane::update() {
    PrintSettings& s = *job_->settings();
    const int32_t mode = static_cast<int32_t>((s.outputFlags >> kOutputMarkStyleShift) & 3);
    DlgSetItemValue(kModePopup, mode);
    // The popup depends on the thumbnails flag, while the measurements below depend on the mode
    // alone.
    DlgSetItemState(kModePopup, s.outputFlags & kOutputThumbnails ? kItemDisabled : kItemEnabled);
    for (int16_t item : {kLineWidthField, kLengthField, kOffsetField}) {
        if (mode != 0) {
            Fixed value;
            std::memcpy(&value, measureOf(s, item), sizeof value);
            DlgSetItemFixed(item, value);
        } else {
            DlgSetItemText(item, "");  // the empty number
        }
    }
    for (int16_t item : kMeasureItems) DlgSetItemState(item, mode != 0 ? kItemEnabled : kItemDisabled);
}

int32_t MarksPane::itemHit(const DialogEvent& event) {
    PrintSettings& s = *job_->settings();
    if (event.item == kModePopup && event.detail == kHitRowChosen) {
        const uint32_t row = static_cast<uint32_t>(DlgGetItemInt(kModePopup)) & 3;
        // The old style bits are cleared before the row is put in; merely adding bits would turn a
        // change from 2 to 1 into 3.
        s.outputFlags = (s.outputFlags & ~kOutputMarkStyleMask) | row << kOutputMarkStyleShift;
        // The measurements must follow the mode at once: they are blanked for 0 and read back from
        // the settings for another row.
        update();
    } else if (void* measure = measureOf(s, event.item); measure && (event.detail == kHitClick || event.detail == kHitTextChanged)) {
        Fixed value = 0;
        // An empty field, such as update() leaves in mode 0, or a number that cannot be read keeps
        // the stored measurement. The refresh and the notice below are sent even so.
        if (!DlgGetItemText(event.item).empty() && DlgGetItemFixed(event.item, &value) == noErr)
            std::memcpy(measure, &value, sizeof value);
    } else {
        return 0;
    }
    sendRefreshPart(kRefreshMarks);
    notifyDialogSettingChanged();
    return 1;
}

int32_t MarksPane::handleEvent(DialogEvent& event) {
    if (event.code == kDlgEventTitle) return describe(event);
    // The title is answered without a job. Past this line job and settings exist, which update()
    // and itemHit() rely on without testing.
    if (!job_ || !job_->settings()) return 0;
    switch (event.code) {
    case kDlgEventDefineItems: defineItems(); return 1;
    case kDlgEventSetUp: {
        // Cleared first so that a repeated set-up does not double the rows. The row number is the
        // mode value stored in the flags, so the order of the texts matters.
        DlgListClear(kModePopup);
        for (int32_t text : kModeTexts) {
            int32_t row = 0;
            DlgListAddRow(kModePopup, kDlgRowEnd, &row);
            DlgListSetRowText(kModePopup, row, printDialogText(text));
        }
        update();
        return 1;
    }
    case kDlgEventItemHit: return itemHit(event);
    case kDlgEventRefresh:
    case kDlgEventRefresh + 3: update(); return 0;
    case kDlgEventRefreshPart:
        // Of the partial refreshes this one counts, because thumbnails decide whether the mode
        // popup is enabled.
        if (event.value == kRefreshThumbnails) update();
        return 0;
    default: return 0;
    }
}
