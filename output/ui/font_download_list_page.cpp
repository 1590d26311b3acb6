/*
 * Shows the job's fonts as a list with a check cell per row and keeps the marks in step with the
 * job's font options. Set-up fills the list from the font map, and refresh commands bring later
 * changes of the options in. A click goes back through writeBack, which stores a byte per font and
 * the include-all flag. The all box is derived from the rows, so code that changes marks must call
 * followAllMarked. The second box has its own flag, which dependentItems copies from the box to
 * the options.
 */
#include "output/ui/font_download_list_page.h"

#include "colour/colour_space_stack.h"
#include "fonts/font_service.h"
#include "output/font_options.h"
#include "output/output_job.h"
#include "output/print_settings.h"
#include "output/ui/dialog_settings.h"
#include "output/ui/list_check_cells.h"

namespace {

using P = FontDownloadListPage;
constexpr int32_t kPictureWidth = 324;
// Stands for a row without font data; fill skips this key, so it gets no row.
constexpr int32_t kNoFont = -1;

// EPS output is recognised by the current colour space, not by the job; a failed query counts as
// not EPS.
bool epsOutput() {
    FourCharCode space = 0;
    return currentColourSpace(&space) == 0 && space == kEpsKindCode;
}

void show(std::initializer_list<int16_t> items, bool shown) {
    for (int16_t item : items) DlgShowItem(item, shown);
}

int32_t rowFont(int32_t row) {
    int64_t font = kNoFont;
    DlgListGetRowData(P::kFontList, row, &font);
    return static_cast<int32_t>(font);
}

}  // namespace

// Rows out of range and disabled rows count as not marked, whatever their cell shows.
bool FontDownloadListPage::rowMarked(int32_t row) const {
    if (row < 0 || row >= DlgListRowCount(kFontList) || !DlgListRowEnabled(kFontList, row)) return false;
    // A cell that is no check cell (or a mixed one) counts as not marked.
    return getListCheckCell(kFontList, row, kMarkColumn) == kCheckCellOn;
}

// Disabled rows are passed over, so one unavailable font does not hold the all box off. A list
// without enabled rows counts as all marked.
bool FontDownloadListPage::allMarked() const {
    for (int32_t row = 0; row < DlgListRowCount(kFontList); ++row)
        if (DlgListRowEnabled(kFontList, row) && !rowMarked(row)) return false;
    return true;
}

void FontDownloadListPage::defineItems() {
    DlgDefineItem(kFontList, DlgItemKind::list);
    DlgListSetMultiple(kFontList, true);
    DlgListSetColumnCount(kFontList, 2);
    DlgDefineItem(kSecondBox, DlgItemKind::checkBox);
    DlgSetCheck(kSecondBox, false);
    DlgDefineItem(kAllBox, DlgItemKind::checkBox);
    for (int16_t label : {int16_t(kSecondNote), int16_t(7), int16_t(kNotAllNote)}) DlgDefineItem(label, DlgItemKind::label);
    for (int16_t picture : {kSecondPicture, kNotAllPicture}) {
        DlgDefineItem(picture, DlgItemKind::label);
        IntRect r{};
        DlgGetItemRect(picture, &r);
        r.right = static_cast<int16_t>(r.left + kPictureWidth);
        DlgSetItemRect(picture, r);
    }
    // The second box ends 2 units inside the area's right edge; the list spans the area.
    IntRect box{};
    DlgGetItemRect(kSecondBox, &box);
    // The width is taken before the right edge moves. In an area 300 wide, a box from 200 to 260
    // ends up from 238 to 298.
    const int16_t width = static_cast<int16_t>(box.right - box.left);
    box.right = static_cast<int16_t>(container_.right - container_.left - 2);
    box.left = static_cast<int16_t>(box.right - width);
    DlgSetItemRect(kSecondBox, box);
    IntRect list{};
    DlgGetItemRect(kFontList, &list);
    // The list becomes 4 units narrower than the area: 296 in one of 300.
    list.right = static_cast<int16_t>(list.left + (container_.right - container_.left) - 4);
    DlgSetItemRect(kFontList, list);
    // Hidden at first; followAllMarked and dependentItems show those that apply.
    show({kSecondNote, kNotAllNote, kSecondPicture, kNotAllPicture}, false);
}

void FontDownloadListPage::followAllMarked() {
    const bool all = allMarked();
    DlgSetCheck(kAllBox, all);
    show({kNotAllNote, kNotAllPicture}, !all);
}

void FontDownloadListPage::setMarks(bool mark, bool allRows) {
    const std::vector<int32_t> selected = DlgListSelectedRows(kFontList);
    const auto markRow = [&](int32_t row) {
        // A disabled row keeps its cell, so the all box cannot mark a font that is unavailable.
        if (DlgListRowEnabled(kFontList, row)) setListCheckCell(kFontList, row, kMarkColumn, mark ? kCheckCellOn : kCheckCellOff);
    };
    if (allRows)
        for (int32_t row = 0; row < DlgListRowCount(kFontList); ++row) markRow(row);
    else
        for (int32_t row : selected) markRow(row);
    followAllMarked();
}

void FontDownloadListPage::fill() {
    clearListRows(kFontList);
    const FontOptions& options = *job_->fontOptions();
    for (const auto& [font, flag] : options.fonts) {
        if (font == kNoFont) continue;
        int32_t row = 0;
        DlgListAddRow(kFontList, kDlgRowEnd, &row);
        DlgListSetRowText(kFontList, row, downloadFontName(font));
        // The row carries its font id, which is how writeBack finds the map entry again.
        DlgListSetRowData(kFontList, row, font);
        // Negative ids are checked against the font service and disabled when it lacks them; other
        // ids stay enabled without a check.
        if (font < 0 && !fontService().fontExists(font)) DlgListSetRowEnabled(kFontList, row, false);
        // A negative id starts unmarked whatever its byte: font 12 with flag 1 is checked, font -5
        // with flag 1 is not.
        setListCheckCell(kFontList, row, kMarkColumn, font >= 0 && flag ? kCheckCellOn : kCheckCellOff);
    }
}

// With the include-all flag every font is marked; without it each font shows its own byte,
// so that the choices a person made survive the next opening.
void FontDownloadListPage::marksFromOptions() {
    if (job_->fontOptions()->includeAll) {
        // Marks the rows already in the list and does not rebuild it, so fill must have run
        // before.
        setMarks(true, true);
    } else {
        fill();
        followAllMarked();
    }
}

// Copies the second box into secondFlag, so the box must be set from the options first; otherwise
// a stale check would overwrite the stored flag. For EPS output the box is hidden and the flag
// forced to 0.
void FontDownloadListPage::dependentItems() {
    FontOptions& options = *job_->fontOptions();
    if (epsOutput()) {
        show({kSecondBox, kSecondNote, kSecondPicture}, false);
        options.secondFlag = 0;
        return;
    }
    const bool second = DlgGetCheck(kSecondBox);
    show({kSecondNote, kSecondPicture}, second);
    options.secondFlag = second ? 1 : 0;
}

// For a printer that is not PostScript the notes and pictures are hidden as well, since greying
// applies to the list and boxes alone.
void FontDownloadListPage::enabling() {
    const bool postScript = job_->isPostScriptPrinter();
    for (int16_t item : {kFontList, kSecondBox, kAllBox}) DlgSetItemState(item, postScript ? kItemEnabled : kItemDisabled);
    if (postScript) {
        dependentItems();
        show({kNotAllNote, kNotAllPicture}, !DlgGetCheck(kAllBox));
    } else {
        show({kSecondNote, kNotAllNote, kSecondPicture, kNotAllPicture}, false);
    }
}

void FontDownloadListPage::writeBack() {
    FontOptions& options = *job_->fontOptions();
    // An unmarked or disabled row stores 0. With two marked rows and a disabled third the bytes
    // are 1, 1, 0, and includeAll still becomes 1.
    for (int32_t row = 0; row < DlgListRowCount(kFontList); ++row) options.fonts[rowFont(row)] = rowMarked(row) ? 1 : 0;
    options.includeAll = allMarked() ? 1 : 0;
}

int32_t FontDownloadListPage::handleEvent(DialogEvent& event) {
    if (event.code == kDlgEventTitle) return describe(event);
    if (!job_ || !job_->fontOptions()) return 0;
    FontOptions& options = *job_->fontOptions();
    switch (event.code) {
    case kDlgEventDefineItems: defineItems(); return 1;
    case kDlgEventSetUp:
        DlgSetCheck(kSecondBox, options.secondFlag != 0);
        // Needed ahead of marksFromOptions, which adds no rows itself when includeAll is set.
        fill();
        marksFromOptions();
        DlgSetCheck(kSecondBox, options.secondFlag != 0);
        dependentItems();
        enabling();
        dependentItems();
        return 1;
    case kDlgEventRefresh:
    case kDlgEventRefresh + 2:
    case kDlgEventRefresh + 3:
        marksFromOptions();
        DlgSetCheck(kSecondBox, options.secondFlag != 0);
        dependentItems();
        return 0;
    // These codes change what is available, not the options, so the marks are left alone.
    case kDlgEventRefresh + 1:
    case kDlgEventRefresh + 9: enabling(); return 0;
    case kDlgEventItemHit:
        if (event.item == kFontList && event.detail == kHitCellClicked) {
            const auto row = static_cast<int32_t>(event.value);
            // A click in another column or on a disabled row is taken as handled but changes
            // nothing.
            if (event.extra != kMarkColumn || !DlgListRowEnabled(kFontList, row)) return 1;
            // A mixed cell reads as not marked, so a click turns it on.
            setListCheckCell(kFontList, row, kMarkColumn, rowMarked(row) ? kCheckCellOff : kCheckCellOn);
            followAllMarked();
        } else if (event.item == kSecondBox) {
            // This stores the flag itself, and no font mark has changed, so the branch returns
            // without writeBack.
            dependentItems();
            notifyDialogSettingChanged();
            return 1;
        } else if (event.item == kAllBox) {
            setMarks(DlgGetCheck(kAllBox), true);
        } else {
            return 0;
        }
        notifyDialogSettingChanged();
        writeBack();
        return 1;
    default: return 0;
    }
}
