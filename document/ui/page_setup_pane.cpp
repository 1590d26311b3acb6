/*
 * Answers the layout dialog's events for the page set-up pane. handleEvent is the entry: items are
 * defined first, then filled from values_, and hits on the size, orientation, facing and text box
 * items write back into values_. Margins, columns and gutter stay in their fields until
 * readMargins fetches them, on apply or when the settings are made. Width and height are committed
 * by the check before OK, so that check has to come before apply. The opener at the end creates
 * the pane, at most one per pane area, and is reached through the function that installs it.
 */
#include "document/ui/page_setup_pane.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_creation.h"
#include "document/new_layout_defaults.h"
#include "modules/app_preferences.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_texts.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"
#include "toolbox/text_string.h"

namespace {

// Lengths are 16.16 fixed-point, so 1 point is 0x10000 and the largest side, 3456 points, still
// fits in 32 bits. The facing width limit is half of that side, because two facing pages lie next
// to each other.
constexpr Fixed kPoint = 0x10000;
constexpr Fixed kMinPageSide = 8 * kPoint;
constexpr Fixed kMaxPageSide = 3456 * kPoint;
constexpr Fixed kMaxFacingWidth = 1728 * kPoint;
// In raw fixed units, not points: 10/65536 of a point, enough to absorb rounding in a typed or
// converted size.
constexpr Fixed kPresetTolerance = 10;

constexpr int16_t kHorizontalMeasureFormat = 115, kVerticalMeasureFormat = 116;
constexpr int16_t kPlainHorizontalFormat = 103, kPlainVerticalFormat = static_cast<int16_t>(0x8067);
constexpr int16_t kIntegerFormat = 100;
constexpr int16_t kCustomRowString = 6;
constexpr int32_t kInsideLabel = 67, kOutsideLabel = 69, kFacingInsideLabel = 68, kFacingOutsideLabel = 70;
constexpr int32_t kSizeHelpString = 190, kPaneTitleString = 623;
constexpr int64_t kCustomRowData = -1;

// The difference is taken in 64 bits so that two values far apart cannot overflow.
bool near(Fixed a, Fixed b) { return std::abs(static_cast<int64_t>(a) - b) <= kPresetTolerance; }

// The preset row of a size in either orientation; -1 for none.
int32_t presetOf(Fixed width, Fixed height) {
    // Both orders of the sides are tried, so 792 by 612 points answers row 0 just as 612 by 792
    // does. The result is an index into kPresetPageSizes, not yet a popup row: a custom row at the
    // top shifts the rows by one.
    for (int32_t i = 0; i < 5; ++i) {
        const PresetPageSize& p = kPresetPageSizes[i];
        if ((near(width, p.shortSide) && near(height, p.longSide)) || (near(width, p.longSide) && near(height, p.shortSide)))
            return i;
    }
    return -1;
}

void showFixed(int16_t item, Fixed value) { DlgSetItemFixed(item, value); }

// A field that yields no number leaves the caller's value in force, so callers pass the current
// member as the fallback.
Fixed readFixed(int16_t item, Fixed fallback) {
    Fixed value = fallback;
    return DlgGetItemFixed(item, &value) == 0 ? value : fallback;
}

}  // namespace

// The order here is the order of the popup rows, and itemHit turns a row back into an index of
// this table. The count 5 is also written out in presetOf, customRowPresent and itemHit, so a new
// size means changing those as well.
const PresetPageSize kPresetPageSizes[5] = {
    {"US Letter", 612 * kPoint, 792 * kPoint},
    {"US Legal", 612 * kPoint, 1008 * kPoint},
    {"Tabloid", 792 * kPoint, 1224 * kPoint},
    {"A4", 0x2535A3D, 0x349E3D7},  // 595.28 by 841.89 points
    {"A5", 0x1A3875C, 0x2535A3D},  // 419.53 by 595.28 points
};

// A null record answers false, so callers may pass record_ without testing it.
bool pageGeometryCheck(const DocumentRecord* record) {
    return record && static_cast<FourCharCode>(record->settings.fileTypeCode) == fourCC("VDOC");
}

PageSetupPane::PageSetupPane(const PageSetupValues& values, DocumentIndex index, int16_t kind, int16_t itemBase)
    : DialogPane(kPageSetupPaneId), values_(values), index_(index), kind_(kind), itemBase_(itemBase),
      layoutBound_(kind == kSetupDuplicate || kind == kSetupProperties) {
    // The order of the tests matters: the table is asked about the index only once it is known to
    // be built. Otherwise record_ stays null, which the other methods allow for.
    const bool valid = index >= 0 && documentTableBuilt() && documentTable().isValidDocumentIndex(index);
    record_ = valid ? documentTable().documentAtIndex(index) : nullptr;
}

bool PageSetupPane::pageSetupUsesLayoutLimits() const {
    if (kind_ == kSetupNewProject || !record_) return true;
    return pageGeometryCheck(record_);
}

// The limits are those of a single page and are the same for every kind; checkBeforeOk halves the
// width limit itself when pages face.
void PageSetupPane::pageSizeLimits(Fixed* minWidth, Fixed* maxWidth, Fixed* minHeight, Fixed* maxHeight) const {
    *minWidth = *minHeight = kMinPageSide;
    *maxWidth = *maxHeight = kMaxPageSide;
}

// The custom row is recognised from the list itself, by a sixth row and the marker data on row 0,
// so no separate flag has to be kept in step.
bool PageSetupPane::customRowPresent() const {
    int64_t data = 0;
    return DlgListRowCount(at(kSetupSizePopup)) > 5 && DlgListGetRowData(at(kSetupSizePopup), 0, &data) && data == kCustomRowData;
}

// Once added, the custom row is not removed but blanked while a preset matches. A4 is preset 3, so
// it is row 3 without the custom row and row 4 with it.
void PageSetupPane::syncPageSizePopup(Fixed width, Fixed height) {
    const int32_t preset = presetOf(width, height);
    const bool custom = customRowPresent();
    if (preset >= 0) {
        if (custom) DlgListSetRowText(at(kSetupSizePopup), 0, "");
        DlgListSelectRow(at(kSetupSizePopup), preset + (custom ? 1 : 0));
        return;
    }
    // Added at most once; the presets below it move down by one from then on.
    if (!custom) {
        int32_t row = 0;
        DlgListAddRow(at(kSetupSizePopup), 0, &row);
        DlgListSetRowData(at(kSetupSizePopup), 0, kCustomRowData);
    }
    String title;
    LoadIndexedString(title, kPageSizeStringList, kCustomRowString);
    DlgListSetRowText(at(kSetupSizePopup), 0, title.str());
    DlgListSelectRow(at(kSetupSizePopup), 0);
}

void PageSetupPane::defineItems() {
    Fixed minW, maxW, minH, maxH;
    pageSizeLimits(&minW, &maxW, &minH, &maxH);
    // The plain formats remain for a new layout, since it is neither a new project nor bound to an
    // existing layout.
    int16_t horizontal = kPlainHorizontalFormat, vertical = kPlainVerticalFormat;
    if (kind_ == kSetupNewProject || (layoutBound_ && pageGeometryCheck(record_))) {
        horizontal = kHorizontalMeasureFormat;
        vertical = kVerticalMeasureFormat;
    } else if (layoutBound_) {
        horizontal = defaultsByte(kDefaultsHorizontalUnit);
        vertical = defaultsByte(kDefaultsVerticalUnit);
    }
    DlgDefineItem(at(kSetupSizePopup), DlgItemKind::popup);
    // Appending in table order makes row and preset index equal until the custom row is put in
    // front.
    for (const PresetPageSize& p : kPresetPageSizes) {
        int32_t row = 0;
        DlgListAddRow(at(kSetupSizePopup), kDlgRowEnd, &row);
        DlgListSetRowText(at(kSetupSizePopup), row, p.name);
    }
    DlgDefineNumericItem(at(kSetupWidth), minW, maxW, horizontal);
    DlgDefineNumericItem(at(kSetupHeight), minH, maxH, vertical);
    DlgDefineItem(at(kSetupPortrait), DlgItemKind::checkBox);
    DlgDefineItem(at(kSetupLandscape), DlgItemKind::checkBox);
    DlgDefineItem(at(kSetupFacing), DlgItemKind::checkBox);
    DlgDefineItem(at(kSetupAutoBox), DlgItemKind::checkBox);
    for (int16_t label : {kSetupInsideLabel, kSetupOutsideLabel}) DlgDefineItem(at(label), DlgItemKind::label);
    DlgDefineNumericItem(at(kSetupTop), 0, kFixedMax, vertical);
    DlgDefineNumericItem(at(kSetupBottom), 0, kFixedMax, vertical);
    DlgDefineNumericItem(at(kSetupLeft), 0, kFixedMax, horizontal);
    DlgDefineNumericItem(at(kSetupRight), 0, kFixedMax, horizontal);
    // The column count is held as a fixed-point number too, 3 columns being 0x30000, so readers
    // shift it down by 16 bits.
    DlgDefineNumericItem(at(kSetupColumns), kPoint, 30 * kPoint, kIntegerFormat);
    DlgDefineNumericItem(at(kSetupGutter), 3 * kPoint, 288 * kPoint, horizontal);
}

// The labels follow values_.facing and not the check box, so the member has to be updated before
// this is called.
void PageSetupPane::switchMarginLabels() {
    DlgSetItemText(at(kSetupInsideLabel), InterfaceStringText(values_.facing ? kFacingInsideLabel : kInsideLabel));
    DlgSetItemText(at(kSetupOutsideLabel), InterfaceStringText(values_.facing ? kFacingOutsideLabel : kOutsideLabel));
}

void PageSetupPane::showSides() {
    showFixed(at(kSetupWidth), values_.width);
    showFixed(at(kSetupHeight), values_.height);
    // A square page counts as portrait, here and in itemHit.
    const bool landscape = values_.height < values_.width;
    DlgSetCheck(at(kSetupLandscape), landscape);
    DlgSetCheck(at(kSetupPortrait), !landscape);
}

void PageSetupPane::showValues() {
    switchMarginLabels();
    showSides();
    syncPageSizePopup(values_.width, values_.height);
    DlgSetCheck(at(kSetupFacing), values_.facing != 0);
    // A page over 1728 points wide cannot be switched to facing pages, but when facing is already
    // on the box stays enabled so that it can be turned off.
    const bool facingTooWide = values_.width > kMaxFacingWidth && !values_.facing;
    DlgSetItemState(at(kSetupFacing), facingTooWide ? kItemDisabled : kItemEnabled);
    DlgSetCheck(at(kSetupAutoBox), values_.autoTextBox != 0);
    showFixed(at(kSetupTop), values_.top);
    showFixed(at(kSetupBottom), values_.bottom);
    showFixed(at(kSetupLeft), values_.left);
    showFixed(at(kSetupRight), values_.right);
    DlgSetItemFixed(at(kSetupColumns), static_cast<Fixed>(values_.columns) << 16);
    showFixed(at(kSetupGutter), values_.gutter);
    // A duplicated or edited layout shows its margins, columns and gutter without letting them be
    // changed here; a locked record freezes size, orientation and facing as well.
    if (layoutBound_) {
        for (int16_t item : {kSetupTop, kSetupBottom, kSetupLeft, kSetupRight, kSetupColumns, kSetupGutter})
            DlgSetItemState(at(item), kItemDisabled);
        DlgShowItem(at(kSetupAutoBox), false);
        const bool locked = record_ && record_->lockRegistry.isLocked();
        if (locked)
            for (int16_t item : {kSetupSizePopup, kSetupWidth, kSetupHeight, kSetupPortrait, kSetupLandscape, kSetupFacing})
                DlgSetItemState(at(item), kItemDisabled);
    }
}

// The base is taken off first, so item 108 of the layout dialog is the pane's width item, 8.
// Answers 1 when the hit was dealt with and 0 when it is left to others.
int32_t PageSetupPane::itemHit(const DialogEvent& event) {
    switch (event.item - itemBase_) {
    case kSetupSizePopup: {
        if (event.detail != kHitRowChosen) return 0;
        int32_t row = DlgGetItemValue(at(kSetupSizePopup));
        if (customRowPresent()) {
            // Choosing the custom row itself keeps the current size. For any other row its text is
            // blanked and the row lowered to a preset index, so row 4 becomes 3, A4.
            if (row == 0) return 1;
            DlgListSetRowText(at(kSetupSizePopup), 0, "");
            --row;
        }
        if (row < 0 || row >= 5) return 1;
        const PresetPageSize& p = kPresetPageSizes[row];
        // The orientation survives a change of preset: from 792 by 612, choosing US Legal gives
        // 1008 by 612.
        const bool portrait = values_.height >= values_.width;
        values_.width = portrait ? p.shortSide : p.longSide;
        values_.height = portrait ? p.longSide : p.shortSide;
        showSides();
        return 1;
    }
    case kSetupWidth:
    case kSetupHeight:
        if (event.detail != kHitClick && event.detail != kHitTextChanged) return 0;
        values_.width = readFixed(at(kSetupWidth), values_.width);
        values_.height = readFixed(at(kSetupHeight), values_.height);
        syncPageSizePopup(values_.width, values_.height);
        // The boxes are set directly because showSides would also write both numbers back into the
        // fields, one of which may be in the middle of being typed.
        DlgSetCheck(at(kSetupLandscape), values_.height < values_.width);
        DlgSetCheck(at(kSetupPortrait), values_.height >= values_.width);
        return 1;
    case kSetupPortrait:
    case kSetupLandscape: {
        const bool wantLandscape = event.item - itemBase_ == kSetupLandscape;
        // The sides are exchanged only when the orientation really changes, so pressing the box
        // already in force leaves the size alone, and showSides puts its check mark back.
        if (wantLandscape != (values_.height < values_.width)) std::swap(values_.width, values_.height);
        showSides();
        return 1;
    }
    case kSetupFacing:
        values_.facing = DlgGetCheck(at(kSetupFacing)) ? 1 : 0;
        switchMarginLabels();
        return 1;
    case kSetupAutoBox:
        values_.autoTextBox = DlgGetCheck(at(kSetupAutoBox)) ? 1 : 0;
        return 1;
    default:
        return 0;
    }
}

// Message 0 means a beep alone. The offending field is selected for retyping, and the constant
// false lets the check return this call directly.
bool PageSetupPane::refuseOn(int16_t item, int32_t message) {
    if (message) ShowErrorMessage(message);
    else AlertBeep();
    DlgSelectItemText(at(item), 0, -1);
    return false;
}

bool PageSetupPane::checkBeforeOk() {
    Fixed minW, maxW, minH, maxH;
    pageSizeLimits(&minW, &maxW, &minH, &maxH);
    // With facing pages the widest page is 3456 / 2 = 1728 points.
    if (DlgGetCheck(at(kSetupFacing))) maxW /= 2;
    const Fixed width = readFixed(at(kSetupWidth), values_.width);
    const Fixed height = readFixed(at(kSetupHeight), values_.height);
    if (width < minW || width > maxW) return refuseOn(kSetupWidth, 0);
    if (height < minH || height > maxH) return refuseOn(kSetupHeight, 0);
    Fixed top = readFixed(at(kSetupTop), values_.top), bottom = readFixed(at(kSetupBottom), values_.bottom);
    Fixed left = readFixed(at(kSetupLeft), values_.left), right = readFixed(at(kSetupRight), values_.right);
    const int64_t columns = readFixed(at(kSetupColumns), static_cast<Fixed>(values_.columns) << 16) >> 16;
    const int64_t gutter = readFixed(at(kSetupGutter), values_.gutter);
    // Each column needs at least 1 point plus the gutters between them: 3 columns with a 12 point
    // gutter need 2 * 12 + 3 * 1 = 27 points. The sum is 64-bit, as are the comparisons below.
    const int64_t needed = (columns - 1) * gutter + columns * kPoint;
    if (static_cast<int64_t>(width) - left - right < needed) {
        // The field to correct is the margin that is too large by itself, left before right, and
        // left when only the two together are too much. Margins are disabled in the properties
        // pane, so there the width is selected instead.
        int16_t item = kSetupLeft;
        if (kind_ == kSetupProperties) item = kSetupWidth;
        else if (static_cast<int64_t>(width) - left < needed) item = kSetupLeft;
        else if (static_cast<int64_t>(width) - right < needed) item = kSetupRight;
        return refuseOn(item, columns == 1 ? kMessageMarginsTooWide : kMessageColumnsDoNotFit);
    }
    // At least 1 point of height must remain between top and bottom margin; the field is picked by
    // the same rule as for the width.
    if (static_cast<int64_t>(height) - top - bottom < kPoint) {
        int16_t item = kSetupTop;
        if (kind_ == kSetupProperties) item = kSetupHeight;
        else if (static_cast<int64_t>(height) - top < kPoint) item = kSetupTop;
        else if (static_cast<int64_t>(height) - bottom < kPoint) item = kSetupBottom;
        return refuseOn(item, kMessageMarginsTooWide);
    }
    // The clamped margins go into the fields and not into values_; readMargins collects them from
    // there later.
    if (kind_ == kSetupNewProject || kind_ == kSetupNewLayout) {
        showFixed(at(kSetupLeft), std::clamp(left, 0, width));
        showFixed(at(kSetupRight), std::clamp(right, 0, width));
        showFixed(at(kSetupTop), std::clamp(top, 0, height));
        showFixed(at(kSetupBottom), std::clamp(bottom, 0, height));
    }
    // Reached only when every test has passed, so a refused size is not stored from here.
    values_.width = width;
    values_.height = height;
    return true;
}

void PageSetupPane::readMargins() {
    values_.top = readFixed(at(kSetupTop), values_.top);
    values_.bottom = readFixed(at(kSetupBottom), values_.bottom);
    values_.left = readFixed(at(kSetupLeft), values_.left);
    values_.right = readFixed(at(kSetupRight), values_.right);
    values_.columns = static_cast<int16_t>(readFixed(at(kSetupColumns), static_cast<Fixed>(values_.columns) << 16) >> 16);
    values_.gutter = readFixed(at(kSetupGutter), values_.gutter);
}

// The margins are read for every kind, but preferences and defaults change only for a new project
// or a new layout.
void PageSetupPane::apply() {
    readMargins();
    if (kind_ != kSetupNewProject && kind_ != kSetupNewLayout) return;
    // The size test covers both bytes of the word, so a shorter preferences block is left
    // untouched. The word is copied out and back, and its other bits are kept.
    if (Handle prefs = appPreferences(); prefs && HandleSize(prefs) >= kPrefAutoTextBoxWord + 2) {
        uint16_t word = 0;
        std::memcpy(&word, *prefs + kPrefAutoTextBoxWord, 2);
        word = values_.autoTextBox ? (word | kPrefAutoTextBoxBit) : (word & ~kPrefAutoTextBoxBit);
        std::memcpy(*prefs + kPrefAutoTextBoxWord, &word, 2);
    }
    // Only the facing bit is replaced; the other default flags pass through unchanged.
    const auto flags = static_cast<uint16_t>(defaultsWord(kDefaultsFlags));
    setDefaultsWord(kDefaultsFlags, static_cast<int16_t>(values_.facing ? flags | kDefaultsFacingPagesBit
                                                                        : flags & ~kDefaultsFacingPagesBit));
    setDefaultsWord(kDefaultsColumns, values_.columns);
    setDefaultsLong(kDefaultsGutter, values_.gutter);
    setDefaultsLong(kDefaultsTopMargin, values_.top);
    setDefaultsLong(kDefaultsBottomMargin, values_.bottom);
    setDefaultsLong(kDefaultsLeftMargin, values_.left);
    setDefaultsLong(kDefaultsRightMargin, values_.right);
    setDefaultsLong(kDefaultsPageHeight, values_.height);
    setDefaultsLong(kDefaultsPageWidth, values_.width);
    // Saving comes last, so that it follows all the values set above.
    saveNewLayoutDefaults();
}

int32_t PageSetupPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventDefineItems:
        defineItems();
        return 1;
    case kDlgEventTitle:
        // A title the dialog already has is kept.
        if (DialogRecord* d = dialog(); d && d->title.empty()) d->title = InterfaceStringText(kPaneTitleString);
        return 1;
    case kDlgEventSetUp:
    case kPaneEventRefresh:
        showValues();
        DlgSetItemText(at(kSetupSizePopup), InterfaceStringText(kSizeHelpString));
        return 1;
    case kDlgEventItemHit:
        return itemHit(event);
    case kDlgEventCheckOk:
        // The refusal travels in event.result; the return value still says that the event was
        // handled.
        if (!checkBeforeOk()) event.result = kDlgRefuse;
        return 1;
    case kPaneEventApply:
        apply();
        return 1;
    case kPaneEventMakeSettings:
        // Field calls name no dialog and act on the current one, so the margins are read only
        // while this pane's dialog is current. Otherwise the settings are made from values_ as
        // last stored.
        if (DlgGetCurrentRecord() == dialog()) readMargins();
        // Here event.value is the address that receives the new settings object's number, while
        // the finish event carries that number itself. Zero is ignored in both.
        if (auto* out = reinterpret_cast<int32_t*>(event.value)) *out = makeLayoutSettings(values_);
        return 1;
    case kPaneEventFinishSettings:
        if (event.value) finishLayoutSettings(static_cast<int32_t>(event.value));
        return 1;
    default:
        return 0;
    }
}

namespace {

// The print layout type's pane in the layout dialog: one page set-up pane per dialog, on
// the layout's page values when it copies or edits a layout, else on the defaults.
int32_t openPrintLayoutPane(AddTypePaneBlock* b) {
    const auto paneItem = static_cast<int16_t>(b->paneItem);
    // A second call for the same pane area finds the existing pane and answers 1; 0 means that one
    // was added now.
    for (int32_t i = 0; i < DlgGetPaneCount(paneItem); ++i)
        if (dynamic_cast<PageSetupPane*>(DlgGetPaneAt(paneItem, i))) return 1;
    const DocumentRecord* record = b->layoutIndex >= 0 && documentTableBuilt() &&
                                           documentTable().isValidDocumentIndex(b->layoutIndex)
                                       ? documentTable().documentAtIndex(b->layoutIndex)
                                       : nullptr;
    // Only the duplicate and properties modes, 2 and 3, look up the layout's own page; a missing
    // record or page falls back to the defaults below.
    const PageSetupValues* page = record && b->mode >= kSetupDuplicate ? printLayoutPage(record->documentId) : nullptr;
    DlgAddPane(paneItem, new PageSetupPane(page ? *page : defaultPrintLayoutPage(), b->layoutIndex, b->mode,
                                        kEmbeddedSetupItemBase));
    return 0;
}

}  // namespace

void installPrintLayoutPaneOpener() { setPrintLayoutPaneOpener(openPrintLayoutPane); }
