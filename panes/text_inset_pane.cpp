/*
 * Fills a dialog pane from the text boxes of the current item and writes the user's changes back
 * into them. refresh() merges the boxes into shown, fills and disables the items from it, and
 * records the displayed texts in shownText_. Typed numbers go back through commit(), which needs a
 * refresh() of the same item first because it relies on shownItem, shown and shownText_. Check
 * boxes, radios and the baseline list take effect at once, from itemHit() through applyOptions().
 * Both paths walk targetBoxes() inside one undo group.
 */
#include "panes/text_inset_pane.h"

#include <algorithm>
#include <vector>

#include "colour/ui/colour_dialog_support.h"
#include "items/current_item.h"
#include "items/item_accessors.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_structure.h"
#include "items/text_box_item.h"
#include "items/tracker_geometry.h"
#include "toolbox/alerts.h"
#include "panes/geometry_values.h"
#include "panes/item_pane.h"
#include "panes/ruler_coordinates.h"
#include "undo/undo_stack.h"

namespace {

// These marks live in the summary; the check boxes show a mixed state as 2 instead, so refresh()
// translates 255 and 3 into 2.
constexpr uint8_t kMixedByte = 255;
constexpr int16_t kWrapMixed = 3;
constexpr uint8_t kInsetFlagMixed = 2;
constexpr uint16_t kRectangleShape = 5;
// Parts of a box drawn again after a change of its angles or flips.
constexpr int32_t kInvalidateText = 8;

// The numeric fields with their formats and limits.
struct InsetField {
    // The limits are 16.16 fixed values: 0x2000 is 0.125, 0x4B0000 is 75 and 0xFFB50000 is -75.
    int16_t item, format;
    Fixed minimum, maximum;
};
// The upper limit of the columns here is the outer bound; refresh() and commit() narrow it to what
// the shown boxes can hold.
const InsetField kFields[] = {
    {kInsetAlignMax, 116, 0, 1080 << 16},
    {kInsetBaselineOffset, 116, 0, 3456 << 16},
    {kInsetTextAngle, 105, -360 << 16, 360 << 16},
    {kInsetColumns, 107, kFixedOne, 30 << 16},
    {kInsetSlant, 105, Fixed(0xFFB50000), 0x4B0000},
    {kInsetGutter, 115, 0x2000, 288 << 16},
    {kInsetFirst, 113, 0, 288 << 16},
    {kInsetFourth, 113, 0, 288 << 16},
    {kInsetSecond, 113, 0, 288 << 16},
    {kInsetThird, 113, 0, 288 << 16},
};
// The inset fields in the order of the box's insets.
constexpr int16_t kInsetItems[4] = {kInsetFirst, kInsetSecond, kInsetThird, kInsetFourth};
// 27, 29 and 31 lie between the last three inset fields, so showInsets() can switch labels and
// fields together as one run of numbers.
constexpr int16_t kLabels[] = {kInsetAlignMaxLabel, kInsetBaselineModeLabel, kInsetBaselineOffsetLabel, kInsetTextAngleLabel,
                               kInsetColumnsLabel, kInsetSlantLabel, kInsetGutterLabel, kInsetWrapLabel, kInsetSingleLabel,
                               kInsetSeveralLabel, 27, 29, 31};

// Word 2 of the box's property record: the fields that it locks.
enum : uint32_t {
    // The baseline lock is three bits wide, and refresh() acts on it when all three are set.
    kLockColumns = kTextBoxLocksColumns, kLockGutter = 1u << 1, kLockInsets = 1u << 2, kLockTextAngle = 1u << 3,
    kLockSlant = 1u << 4, kLockWrap = 1u << 9, kLockFlipH = 1u << 10, kLockFlipV = 1u << 11,
    kLockBaseline = 7u << 12,
};
// The bits that lock alignment radios 1 to 4.
constexpr uint32_t kRadioLocks[4] = {1u << 16, 1u << 18, 1u << 17, 1u << 19};

// First-baseline rows: (A, B) of rows 0 to 2.
constexpr uint8_t kBaselineRows[3][2] = {{1, 0}, {1, 1}, {0, 0}};

// An item without a property record gives 0, which locks nothing. refresh() passes the current
// item itself here, not the boxes inside a group.
uint32_t lockWordOf(const ItemObject* item) {
    const TextBoxPropertyRecord* r = textBoxPropertyRecord(textBoxPropertyIndex(item));
    if (!r) return 0;
    const uint32_t w = r->words[2];
    return w;
}

// Both tests are needed: the shape code alone does not rule out an item that also has a line
// shape.
bool rectangular(const ItemObject* item) {
    return (item->shapeCode & kShapeCodeMask) == kRectangleShape && !hasLineShape(item);
}

// Each text box of the item: itself, or a group's boxes depth first.
std::vector<TextBoxItem*> targetBoxes(ItemObject* item) {
    // The list borrows its pointers from the item, and it is empty when the item holds no text
    // box.
    std::vector<TextBoxItem*> boxes;
    for (ItemObject* at = firstGroupMemberOrSelf(item); at; at = nextGroupMember(at, item))
        if (TextBoxItem* box = asTextBox(at)) boxes.push_back(box);
    return boxes;
}

// This shows which numbered field carries which value: 24 slant, 25 alignment, 26 its maximum, 27
// baseline offset, 28 wrap, 31 and 32 the baseline pair. The setters use the same numbers. The
// rectangle mark and column limit are worked out from the box, not copied.
void summarise(const TextBoxItem& box, TextBoxSummary& s) {
    s.gutter = box.gutterWidth, s.slant = box.field24Value;
    for (int i = 0; i < 4; ++i) s.insets[i] = box.textInsets.inset[i];
    s.baselineOffset = box.field27Value, s.alignMaximum = box.field26Value, s.textAngle = box.textAngle;
    s.wrap = box.field28Value, s.insetFlag = box.individualInsets, s.alignIndex = box.field25Value;
    s.baselineA = box.field31Flag, s.baselineB = box.field32Flag;
    s.columns = box.columnCount, s.flipHorizontal = box.flipHorizontal, s.flipVertical = box.flipVertical;
    s.rectangle = rectangular(&box) ? 1 : 0;
    s.columnLimit = static_cast<uint8_t>(maxColumnsForWidth(&box));
}

template <class T>
void mix(T& shown, T other, T mixed) {
    // A mixed value stays mixed: columns 2, 3, 2 give 255 at the second box, and 255 against 2
    // gives 255 again.
    if (shown != other) shown = mixed;
}

// Shows a numeric field, blank for a mixed value.
void showFixed(int16_t item, Fixed value) {
    if (value == kBlankField)
        DlgSetItemText(item, "");
    else
        DlgSetItemFixed(item, value);
}

// An item enabled or disabled, and shown; or hidden.
void setState(int16_t item, int32_t state) {
    // Hiding leaves the enabled state as it was, while enabling or disabling also shows the item.
    // A later call with either state therefore brings a hidden item back.
    if (state != kItemHidden) DlgSetItemState(item, state);
    DlgShowItem(item, state != kItemHidden);
}
void disableIf(int16_t item, bool off) {
    // This can take away but not enable, so the caller must enable the item first and apply its
    // locks afterwards.
    if (off) setState(item, kItemDisabled);
}

// A typed value outside [minimum, maximum]: refused with the alert.
bool refusedValue(Fixed value, const InsetField& f) {
    // A blank field means there is nothing to store, so it passes without a range check or an
    // alert.
    return value != kBlankField && CheckValueRange(value, f.minimum, f.maximum, kFieldOutOfRangeMessage);
}

Fixed valueOr(Fixed typed, Fixed stored) { return typed == kBlankField ? stored : typed; }

// The text angle as stored: a whole turn either way is none.
// The value typed into an item, blank when the item gave none.
Fixed typedOrBlank(const std::map<int16_t, Fixed>& typed, int16_t item) {
    const auto at = typed.find(item);
    return at == typed.end() ? kBlankField : at->second;
}

// Other angles keep their sign, so -90 stays -90. The blank mark is filtered out by the caller
// before it gets here.
Fixed storedTextAngle(Fixed typed) { return typed == (360 << 16) || typed == -(360 << 16) ? 0 : typed; }

}  // namespace

// A fresh summary reads as blank, so a pane without text boxes carries over nothing from the item
// shown before.
TextBoxSummary::TextBoxSummary()
    : gutter(kBlankField), slant(kBlankField), insets{kBlankField, kBlankField, kBlankField, kBlankField},
      baselineOffset(kBlankField), alignMaximum(kBlankField), textAngle(kBlankField) {}

bool readTextBoxSummary(ItemObject* item, TextBoxSummary* out) {
    const std::vector<TextBoxItem*> boxes = targetBoxes(item);
    // The result is left untouched on failure, because the check comes before the first write to
    // it.
    if (boxes.empty() || !out) return false;
    TextBoxSummary& s = *out;
    s = TextBoxSummary();
    // The first box sets the values, and the others can only confirm them or turn them mixed.
    summarise(*boxes.front(), s);
    for (size_t i = 1; i < boxes.size(); ++i) {
        TextBoxSummary o;
        summarise(*boxes[i], o);
        mix(s.gutter, o.gutter, kBlankField);
        mix(s.slant, o.slant, kBlankField);
        for (int k = 0; k < 4; ++k) mix(s.insets[k], o.insets[k], kBlankField);
        mix(s.baselineOffset, o.baselineOffset, kBlankField);
        mix(s.alignMaximum, o.alignMaximum, kBlankField);
        mix(s.textAngle, o.textAngle, kBlankField);
        mix(s.wrap, o.wrap, kWrapMixed);
        mix(s.alignIndex, o.alignIndex, kMixedByte);
        mix(s.columns, o.columns, kMixedByte);
        mix(s.flipHorizontal, o.flipHorizontal, kMixedByte);
        mix(s.flipVertical, o.flipVertical, kMixedByte);
        // The pair (0, 1) matches no row of kBaselineRows, so the list finds no row for it.
        // Further boxes leave the pair at (0, 1), whatever their own is.
        if (s.baselineA != o.baselineA || s.baselineB != o.baselineB) s.baselineA = 0, s.baselineB = 1;
        // The smallest limit wins, so a column count accepted for a group is within the limit of
        // its narrowest box.
        s.columnLimit = std::min(s.columnLimit, o.columnLimit);
        // This has to come before the inset flag, which may be marked mixed only while all boxes
        // so far are rectangles.
        s.rectangle = s.rectangle && o.rectangle ? 1 : 0;
        if (s.insetFlag != o.insetFlag) s.insetFlag = s.rectangle ? kInsetFlagMixed : 0;
    }
    return true;
}

// The pair (1, 1) gives 3. An item that is no text box gives 0, the same answer as the pair (0,
// 0).
int32_t firstBaselineModePair(const ItemObject* item) {
    const TextBoxItem* box = dynamic_cast<const TextBoxItem*>(item);
    return box ? box->field31Flag * 2 + box->field32Flag : 0;
}

int32_t setFirstBaselineModePair(ItemObject* item, int32_t value) {
    TextBoxItem* box = asTextBox(item);
    if (!box) return 4;
    // A value outside 0 to 3 gives 5 and changes nothing.
    if (value < 0 || value > 3) return 5;
    // The value 2 splits into A = 1 and B = 0.
    const uint8_t a = static_cast<uint8_t>(value >> 1), b = static_cast<uint8_t>(value & 1);
    if (a == box->field31Flag && b == box->field32Flag) return 0;
    // B is not tried when storing A fails, and the code of the failing setter is passed on.
    if (const int32_t code = box->setTextBoxField31(&a, nullptr)) return code;
    return box->setTextBoxField32(&b, nullptr);
}

// The base class sees the event first, and what it handles does not reach the cases here. A result
// of 1 means handled, 0 not handled.
int32_t TextInsetPane::handleEvent(DialogEvent& event) {
    if (ItemPropertySubPane::handleEvent(event)) return 1;
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event);
    case kDlgEventDefineItems:
        // The radios are defined as check boxes because a mixed alignment is shown with all four
        // on. That one alone is on otherwise is the work of showAlignRadios().
        for (int16_t r = kInsetAlignRadio1; r <= kInsetAlignRadio4; ++r) DlgDefineItem(r, DlgItemKind::checkBox);
        for (const InsetField& f : kFields) DlgDefineNumericItem(f.item, f.minimum, f.maximum, f.format);
        for (int16_t l : kLabels) DlgDefineItem(l, DlgItemKind::label);
        DlgDefineItem(kInsetBaselineMode, DlgItemKind::list);
        for (int16_t c : {kInsetFlipHorizontal, kInsetFlipVertical, kInsetSeveralCheck, kInsetWrapCheck})
            DlgDefineItem(c, DlgItemKind::checkBox);
        return 1;
    case kDlgEventSetUp:
        // Clearing first keeps a second set-up from adding the rows twice.
        DlgListClear(kInsetBaselineMode);
        // The row numbers index kBaselineRows in both directions, so the list must keep as many
        // rows as that table, in the same order.
        for (int row = 0; row < 3; ++row) {
            int32_t at = -1;
            DlgListAddRow(kInsetBaselineMode, -3, &at);
        }
        return 1;
    case kDlgEventItemHit:
        return itemHit(event.detail, event.item);
    default:
        return 0;
    }
}

// Passing 0 turns all four on as the mixed mark, which shownOptions() recognises when it reads the
// radios back.
void TextInsetPane::showAlignRadios(int16_t on) {
    for (int16_t r = kInsetAlignRadio1; r <= kInsetAlignRadio4; ++r)
        DlgSetItemValue(r, on == 0 || on == r ? 1 : 0);
}

void TextInsetPane::showInsets(uint32_t lockWord) {
    if (lockWord & kLockInsets) return;
    const bool several = shown.rectangle && shown.insetFlag == 1;
    // A rectangle with one common inset, or with a mixed flag, repeats the first inset in all four
    // fields: stored insets 4, 6, 6, 6 show as 4 everywhere. Other shapes show their four stored
    // values.
    if (!shown.rectangle || several) {
        for (int i = 0; i < 4; ++i) showFixed(kInsetItems[i], shown.insets[i]);
    } else {
        for (int16_t item : kInsetItems) showFixed(item, shown.insets[0]);
    }
    if (!shown.rectangle) {
        setState(kInsetSeveralCheck, kItemDisabled);
        DlgSetItemValue(kInsetSeveralCheck, 0);
    } else {
        DlgSetItemValue(kInsetSeveralCheck, shown.insetFlag == kInsetFlagMixed ? 2 : shown.insetFlag);
    }
    setState(kInsetSingleLabel, several ? kItemHidden : kItemEnabled);
    setState(kInsetSeveralLabel, several ? kItemEnabled : kItemHidden);
    // The first inset field, 26, lies outside this run and stays usable, since it carries the
    // common inset when the others are disabled.
    for (int16_t item = 27; item <= kInsetLastItem; ++item) setState(item, several ? kItemEnabled : kItemDisabled);
}

void TextInsetPane::refresh(int16_t code, int16_t force) {
    // Only the low byte of force counts, so 0x100 does nothing while 1 refreshes.
    if (code != kRefreshCurrentItem || !(force & 0xFF)) return;
    ItemObject* item = currentItem();
    // commit() compares this with the current item, so it is set even when there is no item.
    shownItem = item;
    shown = TextBoxSummary();
    if (!item || !readTextBoxSummary(item, &shown)) {
        // With all items disabled, commit() reads every field as blank and changes nothing.
        for (int16_t i = 1; i <= kInsetLastItem; ++i) setState(i, kItemDisabled);
        return;
    }
    // The radios start disabled and are enabled further down for rectangles; the rest start
    // enabled and lose that state step by step. This must come before the lock steps, or it would
    // undo them. It also brings back items that an earlier refresh had hidden.
    for (int16_t i = kInsetAlignRadio1; i <= kInsetAlignRadio4; ++i) setState(i, kItemDisabled);
    for (int16_t i = kInsetAlignMaxLabel; i <= kInsetLastItem; ++i) setState(i, kItemEnabled);
    const uint32_t locks = lockWordOf(item);

    DlgSetItemFixedRange(kInsetColumns, kFixedOne, Fixed(shown.columnLimit) << 16);
    // The byte becomes a fixed value: 3 columns are 0x30000, and 255 shows as blank.
    showFixed(kInsetColumns, shown.columns == kMixedByte ? kBlankField : Fixed(shown.columns) << 16);
    showFixed(kInsetTextAngle, shown.textAngle);
    // The row stays -1 when no entry matches, as for the mixed pair (0, 1).
    int32_t row = -1;
    for (int r = 0; r < 3; ++r)
        if (kBaselineRows[r][0] == shown.baselineA && kBaselineRows[r][1] == shown.baselineB) row = r;
    DlgListSelectRow(kInsetBaselineMode, row);
    showFixed(kInsetBaselineOffset, shown.baselineOffset);
    showFixed(kInsetAlignMax, shown.alignMaximum);
    showInsets(locks);
    showFixed(kInsetGutter, shown.gutter);
    showFixed(kInsetSlant, shown.slant);
    // Wrap 0 shows as off, the mixed mark 3 as state 2, and other values as on.
    DlgSetItemValue(kInsetWrapCheck, shown.wrap == kWrapMixed ? 2 : shown.wrap != 0 ? 1 : 0);

    // The lock bits do not follow the order of the radios: the second radio is tested against bit
    // 18 and the third against bit 17.
    if (shown.rectangle)
        for (int i = 0; i < 4; ++i) setState(int16_t(kInsetAlignRadio1 + i), locks & kRadioLocks[i] ? kItemDisabled : kItemEnabled);
    // Alignment indexes count from 0 and radios from 1, so index 2 lights radio 3.
    showAlignRadios(shown.alignIndex == kMixedByte ? 0 : int16_t(shown.alignIndex + 1));
    // The maximum applies to the fourth alignment of rectangular boxes only.
    if (!shown.rectangle || shown.alignIndex != 3) {
        setState(kInsetAlignMaxLabel, kItemDisabled);
        setState(kInsetAlignMax, kItemDisabled);
    }
    DlgSetItemValue(kInsetFlipHorizontal, shown.flipHorizontal == kMixedByte ? 2 : shown.flipHorizontal);
    DlgSetItemValue(kInsetFlipVertical, shown.flipVertical == kMixedByte ? 2 : shown.flipVertical);
    disableIf(kInsetFlipHorizontal, locks & kLockFlipH);
    disableIf(kInsetFlipVertical, locks & kLockFlipV);

    // Hidden fields count as blank in commit(), so a box in such a group keeps its own gutter and
    // columns.
    if (isInConstrainedGroup(item)) {
        for (int16_t i : {kInsetGutterLabel, kInsetGutter, kInsetColumnsLabel, kInsetColumns}) setState(i, kItemHidden);
    } else {
        disableIf(kInsetGutterLabel, locks & kLockGutter);
        disableIf(kInsetGutter, locks & kLockGutter);
        disableIf(kInsetColumnsLabel, locks & kLockColumns);
        disableIf(kInsetColumns, locks & kLockColumns);
    }
    for (int16_t i : {kInsetSlantLabel, kInsetSlant}) disableIf(i, locks & kLockSlant);
    for (int16_t i : {kInsetWrapCheck, kInsetWrapLabel}) disableIf(i, locks & kLockWrap);
    for (int16_t i : {kInsetTextAngleLabel, kInsetTextAngle}) disableIf(i, locks & kLockTextAngle);
    if ((locks & kLockBaseline) == kLockBaseline)
        for (int16_t i = kInsetBaselineModeLabel; i <= kInsetBaselineOffset; ++i) setState(i, kItemDisabled);

    // This comes after the other state changes so that none of them can enable an item again.
    // Hidden items are skipped because setState() would show them.
    if (item->editLock.locked())
        for (int16_t i = 1; i <= kInsetLastItem; ++i)
            if (!(DlgGetItemState(i) & kItemHidden)) setState(i, kItemDisabled);
    // The texts are recorded last, once each field has its final content, so that commit() can
    // tell them from what the user typed.
    shownText_.clear();
    for (const InsetField& f : kFields) shownText_[f.item] = DlgGetItemText(f.item);
}

// A field with no recorded text passes null instead of an empty text.
Fixed TextInsetPane::typedValue(int16_t item) const {
    const auto at = shownText_.find(item);
    return typedFieldValue(item, at != shownText_.end() ? &at->second : nullptr, true);
}

void TextInsetPane::commit() {
    ItemObject* item = currentItem();
    // Values typed for one item must not land in another that became current since the last
    // refresh.
    if (!item || item != shownItem) return;
    std::map<int16_t, Fixed> typed;
    bool changed = false;
    // The entry is copied because the columns' maximum is lowered for this pass, while the table
    // is constant.
    for (InsetField f : kFields) {
        // Disabled and hidden fields count as blank, which is how locks are respected when values
        // are stored.
        const Fixed v = (DlgGetItemState(f.item) & (kItemHidden | kItemDisabled)) ? kBlankField : typedValue(f.item);
        // The columns go up to what fits the box (the narrowest box of a group).
        if (f.item == kInsetColumns) f.maximum = std::min<Fixed>(f.maximum, Fixed(shown.columnLimit) << 16);
        // A value beyond the field's limits is refused as a whole, before anything changes.
        if (refusedValue(v, f)) return;
        typed[f.item] = v;
        // One field that is not blank is enough to go on; the blank ones stay in the map and mean
        // that a box keeps its own value.
        changed |= v != kBlankField;
    }
    // Leaving here avoids an empty undo step when nothing was typed.
    if (!changed) return;
    const bool several = DlgGetItemValue(kInsetSeveralCheck) == 1;

    UndoActionScope undo(kItemValuesUndoKind);
    beginUndoGroup(kItemValuesUndoKind, 0, item);
    // Shared by all boxes of the group, so that several boxes that are too small raise one alert.
    bool tooSmallTold = false;
    for (TextBoxItem* box : targetBoxes(item)) {
        // A box that fails the size check is skipped as a whole, its angles included, while the
        // other boxes still get their values.
        if (!applyInsetValues(box, typed, several, &tooSmallTold)) continue;
        applyAngleValues(box, typed);
        box->invalidateItem(kInvalidateAll);
    }
    endUndoGroup();
    undo.close();
    // Showing the stored values again also corrects the fields for boxes that refused the change.
    refreshItemPane(kRefreshCurrentItem + kRefreshForced, 0);
}

// The size check runs before the first setter, which is what lets a false result mean that the box
// is unchanged.
bool TextInsetPane::applyInsetValues(TextBoxItem* box, const TypedValues& typed, bool several, bool* told) {
    const auto value = [&](int16_t item) { return typedOrBlank(typed, item); };
    // The columns and gutter first: a box too narrow or too low for them keeps everything.
    const Fixed columnsTyped = value(kInsetColumns);
    // The whole part counts, so a typed 3.5 gives 3 columns.
    const uint8_t columns = columnsTyped == kBlankField ? box->columnCount : static_cast<uint8_t>(columnsTyped >> 16);
    // The minimum size is checked when the column count changes; a box with a line shape is not
    // checked.
    if (!hasLineShape(box) && columns != box->columnCount) {
        Fixed minWidth = 0, minHeight = 0;
        minimumItemSize(box, columns, &minWidth, &minHeight);
        const GeometryValues g = itemGeometryValues(box);
        // A box exactly at the minimum is accepted.
        if (g.width < minWidth || g.height < minHeight) {
            if (!*told)
                AlertFieldMessage(columns > 1 ? kBoxTooSmallForColumns : kBoxTooSmallForOneColumn, dialogId(),
                                  columns > 1 ? kInsetColumns : kInsetFirst);
            *told = true;
            return false;
        }
    }
    TextInsets insets = box->textInsets;
    const Fixed first = valueOr(value(kInsetFirst), insets.inset[0]);
    insets.inset[0] = first;
    // With several insets a blank field keeps its side: 6 typed in the second field turns 4, 4, 4,
    // 4 into 4, 6, 4, 4. Otherwise the first inset goes to all four sides.
    for (int i = 1; i < 4; ++i) insets.inset[i] = several ? valueOr(value(kInsetItems[i]), box->textInsets.inset[i]) : first;
    // The flag is left alone while the check box shows the mixed state, and when one of the shown
    // boxes is not a rectangle.
    if (shown.rectangle && DlgGetItemValue(kInsetSeveralCheck) != 2) {
        const uint8_t flag = several ? 1 : 0;
        if (flag != box->individualInsets) box->setTextBoxField30(&flag, nullptr);
    }
    // The four insets are stored together, and the setter is skipped when none of them differs.
    if (!(insets == box->textInsets)) box->setTextBoxField29ByValue(insets, nullptr);
    if (const Fixed gutter = value(kInsetGutter); gutter != kBlankField && gutter != box->gutterWidth)
        box->setTextBoxGutter(&gutter, nullptr);
    if (columns != box->columnCount) box->setTextBoxColumns(&columns, nullptr);
    return true;
}

void TextInsetPane::applyAngleValues(TextBoxItem* box, const TypedValues& typed) {
    const auto value = [&](int16_t item) { return typedOrBlank(typed, item); };
    // Set when a setter succeeds with a slant or angle that differs, so the text is invalidated
    // once at the end for both.
    bool turned = false;
    if (const Fixed slant = value(kInsetSlant); slant != kBlankField && slant != box->field24Value)
        turned = box->setTextBoxField24(&slant, nullptr) == 0;
    if (const Fixed angle = value(kInsetTextAngle); angle != kBlankField) {
        // The comparison uses the stored form: 360 typed for a box at 0 becomes 0 and counts as no
        // change.
        const Fixed stored = storedTextAngle(angle);
        if (stored != box->textAngle) turned |= box->setTextBoxField23(&stored, nullptr) == 0;
    }
    if (const int32_t offset = value(kInsetBaselineOffset); offset != kBlankField && offset != box->field27Value)
        box->setTextBoxField27(&offset, nullptr);
    if (const int32_t maximum = value(kInsetAlignMax); maximum != kBlankField && maximum != box->field26Value)
        box->setTextBoxField26(&maximum, nullptr);
    if (turned) box->invalidateItem(kInvalidateText);
}

TextInsetPane::ShownOptions TextInsetPane::shownOptions() const {
    ShownOptions o;
    o.wrap = DlgGetItemValue(kInsetWrapCheck);
    o.severalInsets = DlgGetItemValue(kInsetSeveralCheck);
    o.flipH = DlgGetItemValue(kInsetFlipHorizontal);
    o.flipV = DlgGetItemValue(kInsetFlipVertical);
    const std::vector<int32_t> rows = DlgListSelectedRows(kInsetBaselineMode);
    // Without a chosen row the result is -1, which leaves the baseline of each box alone.
    o.baselineRow = rows.empty() ? -1 : rows.front();
    // The search stops at the first radio that is on, and the result counts from 0 like the stored
    // index.
    for (int16_t r = kInsetAlignRadio1; r <= kInsetAlignRadio4 && o.align < 0; ++r)
        if (DlgGetItemValue(r) == 1) o.align = r - kInsetAlignRadio1;
    // With every radio on the alignment is mixed: it stays as each box has it.
    if (o.align >= 0 && DlgGetItemValue(kInsetAlignRadio4) == 1 && DlgGetItemValue(kInsetAlignRadio1) == 1) o.align = -1;
    return o;
}

// State 2, and -1 for the row and alignment, mean leave as it is. Clicking one option in a group
// therefore does not level out the others that are mixed.
void TextInsetPane::applyOptionValues(TextBoxItem* box, const ShownOptions& o) {
    bool redraw = false;
    if (o.wrap != 2) {
        const int16_t v = o.wrap ? 1 : 0;
        // The compound assignment does not short-circuit, so the setters further down still run
        // after redraw has become true.
        if (v != box->field28Value) redraw |= box->setTextBoxField28(&v, nullptr) == 0;
    }
    if (o.severalInsets != 2 && rectangular(box)) {
        const uint8_t v = o.severalInsets ? 1 : 0;
        if (v != box->individualInsets) redraw |= box->setTextBoxField30(&v, nullptr) == 0;
    }
    if (o.flipH != 2 && uint8_t(o.flipH) != box->flipHorizontal) {
        const uint8_t v = uint8_t(o.flipH);
        redraw |= box->setItemField9(&v, nullptr) == 0;
    }
    if (o.flipV != 2 && uint8_t(o.flipV) != box->flipVertical) {
        const uint8_t v = uint8_t(o.flipV);
        redraw |= box->setItemField10(&v, nullptr) == 0;
    }
    if (redraw) box->invalidateItem(kInvalidateText);
    // The three rows give 2, 3 and 0. The value 1 is not written from here, because its pair is
    // the mixed mark.
    if (o.baselineRow >= 0 && o.baselineRow < 3)
        setFirstBaselineModePair(box, kBaselineRows[o.baselineRow][0] * 2 + kBaselineRows[o.baselineRow][1]);
    if (o.align >= 0 && uint8_t(o.align) != box->field25Value) {
        const uint8_t v = uint8_t(o.align);
        box->setTextBoxField25(&v, nullptr);
    }
}

void TextInsetPane::applyOptions() {
    ItemObject* item = currentItem();
    if (!item) return;
    // The options are read once, before the first box changes, so that all boxes get the same
    // choice.
    const ShownOptions options = shownOptions();
    UndoActionScope undo(kItemValuesUndoKind);
    beginUndoGroup(kItemValuesUndoKind, 0, item);
    for (TextBoxItem* box : targetBoxes(item)) applyOptionValues(box, options);
    endUndoGroup();
    undo.close();
}

int32_t TextInsetPane::itemHit(int32_t detail, int16_t item) {
    if (item >= kInsetAlignRadio1 && item <= kInsetAlignRadio4) {
        if (detail != kHitClick) return 0;
        // The radios must be set before applyOptions(), which reads the alignment back from them.
        showAlignRadios(item);
        const bool maximum = item == kInsetAlignRadio4 && shown.rectangle;
        setState(kInsetAlignMaxLabel, maximum ? kItemEnabled : kItemDisabled);
        setState(kInsetAlignMax, maximum ? kItemEnabled : kItemDisabled);
        applyOptions();
        return 1;
    }
    switch (item) {
    case kInsetBaselineMode:
        if (detail != kHitRowChosen) return 0;
        applyOptions();
        return 1;
    case kInsetFlipHorizontal:
    case kInsetFlipVertical:
    case kInsetWrapCheck:
        if (detail != kHitClick) return 0;
        // A mixed check box becomes on with the first click, since any state but 1 turns into 1.
        DlgSetItemValue(item, DlgGetItemValue(item) == 1 ? 0 : 1);
        applyOptions();
        return 1;
    case kInsetSeveralCheck:
        if (detail != kHitClick) return 0;
        DlgSetItemValue(item, DlgGetItemValue(item) == 1 ? 0 : 1);
        applyOptions();
        // What was typed goes in too, and the insets show for the new choice.
        commit();
        // commit() may leave early without showing anything, so the refresh is asked for here too.
        // It has to follow commit(), because it overwrites what was typed.
        refresh(kRefreshCurrentItem, 1);
        return 1;
    default:
        return 0;
    }
}
