/*
 * Runs two panes for picture boxes: one for the picture's scale, offset, angle, skew, flips and
 * nudges, the other for choosing its mask channel. In the first, refresh shows the current box's
 * values and records the item, the offset limits and the field texts. typedValue later uses these
 * to tell an edited field from an untouched one and to check its range. applyFields reads the
 * fields it is given, then sets the values in each target box inside one undo action and
 * refreshes. The mask pane keeps its list rows in step with the channel numbers, so a chosen row
 * serves directly as the mask index.
 */
#include "panes/picture_panes.h"

#include <utility>
#include <vector>

#include "colour/placed_item_links.h"
#include "colour/ui/colour_dialog_support.h"
#include "document/item_notification.h"
#include "items/current_item.h"
#include "items/item_accessors.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "panes/geometry_values.h"
#include "panes/item_pane.h"
#include "panes/ruler_coordinates.h"
#include "panes/text_attribute_pane.h"
#include "pictures/boxes/picture_placement.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/usage/picture_link_status.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_requests.h"
#include "toolbox/interface_texts.h"
#include "toolbox/resources.h"
#include "undo/picture_undo_records.h"
#include "undo/undo_stack.h"
#include "view/layout_content_control.h"
#include "view/layout_window_proc.h"

namespace {

// Parts of a box drawn again after a change of its picture.
constexpr int32_t kInvalidatePicture = 8;
constexpr int32_t kUiRefreshPalettes = 1;
// The interface part refreshed after a new mask is chosen.
constexpr int32_t kUiRefreshMaskPart = 32;
// The warning box: kind 512 informs, icon 48 warns.
constexpr int32_t kInformBox = 512, kWarningIcon = 48;
// A row chosen in the mask list: from the list, or from its drop-down.
constexpr int32_t kHitMaskRowPicked = 29;
// The typed fields: item, format, placement field and fixed limits (the offsets' limits
// are the picture's, set on each refresh).
struct PictureField {
    // One row ties a dialog item to the placement value it shows and sets. typedValue swaps the
    // limits of the two offset rows for those the last refresh found.
    int16_t item, format;
    PicturePlacementField field;
    Fixed minimum, maximum;
};
const PictureField kFields[] = {
    {kPictureScaleAcross, 101, PicturePlacementField::scaleAcross, kPicturePaneMinScale, kPicturePaneMaxScale},
    {kPictureScaleDown, 101, PicturePlacementField::scaleDown, kPicturePaneMinScale, kPicturePaneMaxScale},
    {kPictureOffsetAcross, 115, PicturePlacementField::offsetAcross, -kPicturePaneOffsetLimit, kPicturePaneOffsetLimit},
    {kPictureOffsetDown, 116, PicturePlacementField::offsetDown, -kPicturePaneOffsetLimit, kPicturePaneOffsetLimit},
    {kPictureAngle, 105, PicturePlacementField::angle, -kPicturePaneAngleLimit, kPicturePaneAngleLimit},
    {kPictureSkew, 105, PicturePlacementField::skew, -kPicturePaneSkewLimit, kPicturePaneSkewLimit},
};
constexpr int16_t kLabels[] = {kPictureScaleAcrossLabel, kPictureScaleDownLabel, kPictureOffsetAcrossLabel,
                               kPictureOffsetDownLabel};
constexpr int16_t kNudgeButtons[] = {kPictureNudgeLeft, kPictureNudgeRight, kPictureNudgeUp, kPictureNudgeDown};

// Null means the item is not a typed field; handleEvent uses this to ignore entries from other
// items.
const PictureField* fieldOf(int16_t item) {
    for (const PictureField& f : kFields)
        if (f.item == item) return &f;
    return nullptr;
}
// Percent fields are shown and read through their own pair of functions, so showFixed and
// typedValue must agree on which items these are.
bool isPercentField(int16_t item) { return item == kPictureScaleAcross || item == kPictureScaleDown; }

// Accepts null, and checks the item's kind before the cast.
PictureBoxItem* asPictureBox(ItemObject* item) {
    return item && item->kind == kItemPictureBox ? dynamic_cast<PictureBoxItem*>(item) : nullptr;
}

// The picture boxes that a typed value goes to: the current box, or each picture box of a
// group.
std::vector<PictureBoxItem*> targetBoxes(ItemObject* item) {
    // Members that are not picture boxes are passed over, so the result is empty when there are
    // none and the callers' loops do nothing.
    std::vector<PictureBoxItem*> boxes;
    for (ItemObject* at = firstGroupMemberOrSelf(item); at; at = nextGroupMember(at, item))
        if (PictureBoxItem* box = asPictureBox(at)) boxes.push_back(box);
    return boxes;
}

// Hiding leaves the enabled state as it was; the other states are set first and the item is then
// shown.
void setState(int16_t item, int32_t state) {
    if (state != kItemHidden) DlgSetItemState(item, state);
    DlgShowItem(item, state != kItemHidden);
}

void showFixed(int16_t item, Fixed value, bool percent) {
    // A missing value becomes kBlankField for the percent helper, while other fields are emptied
    // directly.
    if (percent) return showPercentField(item, value == kNoPlacementValue ? kBlankField : value);
    if (value == kNoPlacementValue)
        DlgSetItemText(item, "");
    else
        DlgSetItemFixed(item, value);
}

}  // namespace

// The picture pane.

int32_t PicturePane::handleEvent(DialogEvent& event) {
    // An entered value is held back from this first call, because a base class that answered
    // nonzero would end the method before the field was applied.
    if (event.code != kPaneEventValueEntered && ItemPropertySubPane::handleEvent(event)) return 1;
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event);
    case kDlgEventDefineItems:
        for (const PictureField& f : kFields) DlgDefineNumericItem(f.item, f.minimum, f.maximum, f.format);
        for (int16_t l : kLabels) DlgDefineItem(l, DlgItemKind::label);
        for (int16_t b : kNudgeButtons) DlgDefineItem(b, DlgItemKind::button);
        DlgDefineItem(kPictureFlipHorizontal, DlgItemKind::checkBox);
        DlgDefineItem(kPictureFlipVertical, DlgItemKind::checkBox);
        DlgDefineItem(kPictureAnglePopup, DlgItemKind::popup);
        DlgDefineItem(kPictureSkewPopup, DlgItemKind::popup);
        return 1;
    case kDlgEventSetUp:
        return 1;
    case kPaneEventValueEntered:
        // The base class gets the event first and its answer is ignored. The value is applied only
        // while the current item is still the one shown, so text typed for one box cannot reach
        // another.
        ItemPropertySubPane::handleEvent(event);
        if (fieldOf(event.item) && currentItem() && currentItem() == shownItem) applyPictureField(event.item);
        return 1;
    case kDlgEventItemHit:
        return itemHit(event.item, event.detail, event.value);
    default:
        return 0;
    }
}

// Accepts the current-item code and code 6, each only with a nonzero low byte in force.
void PicturePane::refresh(int16_t code, int16_t force) {
    if ((code != kRefreshCurrentItem && code != 6) || !(force & 0xFF)) return;
    ItemObject* item = currentItem();
    PictureBoxItem* box = asPictureBox(item);
    // Cleared before the check for a box: when the current item is not a picture box, typedValue
    // finds no recorded text and treats each field as untouched.
    shownText_.clear();
    if (!box) return;
    shownItem = item;

    // The offsets reach as far as the picture's range allows (a fixed range for a line's
    // picture).
    if (hasLineShape(box)) {
        offsetMin_[0] = offsetMin_[1] = -kPicturePaneOffsetLimit;
        offsetMax_[0] = offsetMax_[1] = kPicturePaneOffsetLimit;
    } else {
        // Index 0 holds the limits across and index 1 those down; typedValue reads them back the
        // same way.
        pictureOffsetLimits(*box, false, &offsetMin_[0], &offsetMax_[0], &offsetMin_[1], &offsetMax_[1]);
    }
    DlgSetItemFixedRange(kPictureOffsetAcross, offsetMin_[0], offsetMax_[0]);
    DlgSetItemFixedRange(kPictureOffsetDown, offsetMin_[1], offsetMax_[1]);
    box->invalidateItem(kInvalidatePicture);
    for (const PictureField& f : kFields) {
        showFixed(f.item, picturePlacementValue(box, f.field), isPercentField(f.item));
        // The percent fields have their text selected only while activeFlag is set; the others
        // have it selected on each refresh.
        if (activeFlag || !isPercentField(f.item)) DlgSelectItemText(f.item, 0, -1);
        // Read back from the dialog and not built from the value, so the later comparison is with
        // the text exactly as displayed.
        shownText_[f.item] = DlgGetItemText(f.item);
    }
    DlgSetItemValue(kPictureFlipHorizontal, box->flipHorizontal != 0 ? 1 : 0);
    DlgSetItemValue(kPictureFlipVertical, box->flipVertical != 0 ? 1 : 0);

    // Two locks apply: the content lock governs the other controls, while the flips follow the
    // box's edit lock. The loop skips the flips so that they are set once, from their own lock.
    const int32_t fields = pictureContentLocked(*box) ? kItemDisabled : kItemEnabled;
    for (int16_t i = 1; i <= kPictureLastItem; ++i)
        if (i != kPictureFlipHorizontal && i != kPictureFlipVertical) setState(i, fields);
    const int32_t flips = box->editLock.locked() ? kItemDisabled : kItemEnabled;
    setState(kPictureFlipHorizontal, flips);
    setState(kPictureFlipVertical, flips);
}

// Offers the six fields to applyFields, which drops the untouched ones. Nothing is applied if the
// current item has changed since the last refresh.
void PicturePane::commit() {
    ItemObject* item = currentItem();
    if (!item || item != shownItem) return;
    std::vector<int16_t> fields;
    for (const PictureField& f : kFields) fields.push_back(f.item);
    applyFields(fields);
}

int32_t PicturePane::applyPictureField(int16_t itemNumber) { return applyFields({itemNumber}); }

// Answers 5 for a value out of range, otherwise 0. With 0, kBlankField in out means there is
// nothing to apply: the item is not a typed field, is hidden or disabled, is unchanged or holds no
// value.
int32_t PicturePane::typedValue(int16_t itemNumber, Fixed* out) {
    *out = kBlankField;
    const PictureField* f = fieldOf(itemNumber);
    if (!f || (DlgGetItemState(itemNumber) & (kItemHidden | kItemDisabled))) return 0;
    const auto shown = shownText_.find(itemNumber);
    // Comparing texts, not numbers, keeps an untouched field from writing back a value that was
    // rounded for display.
    if (shown == shownText_.end() || DlgGetItemText(itemNumber) == shown->second) return 0;
    const Fixed value = isPercentField(itemNumber) ? percentFieldValue(itemNumber) : typedFieldValue(itemNumber, nullptr, true);
    if (value == kBlankField) return 0;
    Fixed minimum = f->minimum, maximum = f->maximum;
    // The table's offset limits are fixed, but the picture's own may differ, so the pair from the
    // last refresh is used.
    if (f->field == PicturePlacementField::offsetAcross) minimum = offsetMin_[0], maximum = offsetMax_[0];
    if (f->field == PicturePlacementField::offsetDown) minimum = offsetMin_[1], maximum = offsetMax_[1];
    if (CheckValueRange(value, minimum, maximum, kPictureFieldRangeMessage)) return 5;
    *out = value;
    return 0;
}

// Answers 0, or the code of the first refused field. With three edited fields and the second out
// of range, the first is not applied either.
int32_t PicturePane::applyFields(const std::vector<int16_t>& items) {
    ItemObject* item = currentItem();
    if (!item) return 0;
    // Every value is read and checked first: one beyond its limits is refused as a whole,
    // before anything changes.
    std::vector<std::pair<PicturePlacementField, Fixed>> typed;
    for (int16_t i : items) {
        Fixed value = kBlankField;
        if (const int32_t refused = typedValue(i, &value)) return refused;
        // fieldOf cannot be null here: typedValue leaves the value blank for items outside the
        // table.
        if (value != kBlankField) typed.emplace_back(fieldOf(i)->field, value);
    }
    // Returns before the undo scope is opened, so a commit without edits leaves no undo action.
    if (typed.empty()) return 0;
    {
        // The block ends the scope's lifetime before the refresh, so only the placement changes
        // happen inside it.
        UndoActionScope undo(kPictureUndoKind);
        for (PictureBoxItem* box : targetBoxes(item))
            for (const auto& [field, value] : typed) setPicturePlacementValue(box, field, value);
    }
    // Shows the values the box now holds and records their texts, so the same entry is not taken
    // as an edit again.
    refresh(kRefreshCurrentItem, 1);
    RequestUiUpdate(kUiRefreshPalettes);
    return 0;
}

void PicturePane::nudgePicture(int16_t button) {
    ItemObject* item = currentItem();
    if (!item) return;
    Fixed step = 0;
    // Only Alt counts here (a tenth of the step): the palette's buttons nudge whatever
    // else is held.
    if (!nudgeStepForDocument(documentOfItem(item), heldModifiers() & kModifierOption, &step)) return;
    // One button moves along one axis: with a step of 1.0 (65536), up gives dx 0 and dy -65536.
    // Left and up are negative.
    Fixed dx = 0, dy = 0;
    switch (button) {
    case kPictureNudgeLeft: dx = -step; break;
    case kPictureNudgeRight: dx = step; break;
    case kPictureNudgeUp: dy = -step; break;
    case kPictureNudgeDown: dy = step; break;
    // Leaves before the undo scope for a number that is not one of the four buttons.
    default: return;
    }
    {
        UndoActionScope undo(kItemValuesUndoKind);
        for (PictureBoxItem* box : targetBoxes(item)) movePictureOfBoxBy(box, dx, dy);
    }
    refreshItemPane(kRefreshCurrentItem, 0);
    RequestUiUpdate(kUiRefreshPalettes);
}

void PicturePane::flip(int16_t toggle) {
    ItemObject* item = currentItem();
    if (!item) return;
    // The new state comes from the check box and not from each box. In a group with one picture
    // flipped and one not, the unlocked boxes therefore end up alike instead of swapping.
    const uint8_t on = DlgGetItemValue(toggle) == 1 ? 0 : 1;
    DlgSetItemValue(toggle, on);
    {
        UndoActionScope undo(kItemValuesUndoKind);
        for (PictureBoxItem* box : targetBoxes(item)) {
            // Locks are checked for each box, so a locked member of a group keeps its state while
            // the others change.
            if (box->editLock.locked()) continue;
            UndoGroupScope group(kItemValuesUndoKind, 0, box);
            const bool horizontal = toggle == kPictureFlipHorizontal;
            // A box already in the wanted state is neither set nor drawn again.
            if ((horizontal ? box->flipHorizontal : box->flipVertical) == on) continue;
            // A result of 0 means the flip was set; with another result the box is not drawn
            // again.
            if ((horizontal ? box->setItemField9(&on, nullptr) : box->setItemField10(&on, nullptr)) == 0)
                box->invalidateItem(kInvalidateAll);
        }
    }
    RequestUiUpdate(kUiRefreshPalettes);
}

int32_t PicturePane::itemHit(int16_t item, int32_t detail, intptr_t value) {
    // Without a current item no control acts, and the hit is answered 0.
    if (!currentItem()) return 0;
    switch (item) {
    case kPictureFlipHorizontal:
    case kPictureFlipVertical:
        if (detail != kHitClick) return 0;
        flip(item);
        return 1;
    case kPictureNudgeLeft:
    case kPictureNudgeRight:
    case kPictureNudgeUp:
    case kPictureNudgeDown:
        // A press steps at once; a hold steps while the pointer stays on the button, both
        // at most once every 12 ticks.
        if (stepButtonActs(detail, value, item)) nudgePicture(item);
        return 1;
    default:
        return 0;
    }
}

// The picture mask pane.

int32_t PictureMaskPane::handleEvent(DialogEvent& event) {
    if (ItemPropertySubPane::handleEvent(event)) return 1;
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event);
    case kDlgEventDefineItems:
        DlgDefineItem(kMaskPaneLabel, DlgItemKind::label);
        DlgDefineItem(kMaskPaneList, DlgItemKind::list);
        return 1;
    case kDlgEventSetUp:
        // Set-up calls refresh directly, so the list and its states are filled before the first
        // row can be chosen.
        refresh(kRefreshCurrentItem, 1);
        return 1;
    case kDlgEventItemHit: {
        if (event.item != kMaskPaneList || (event.detail != kHitRowChosen && event.detail != kHitMaskRowPicked)) return 0;
        const std::vector<int32_t> rows = DlgListSelectedRows(kMaskPaneList);
        // A row hit that leaves no row selected counts as handled but changes nothing.
        return rows.empty() ? 1 : chooseMask(rows.front());
    }
    default:
        return 0;
    }
}

// Builds the wanted rows first and touches the list only where needed. Row 0 is the default text
// and row n is channel n: a record with three channel names gives the default row and the names of
// channels 1 and 2.
void PictureMaskPane::fillMaskList(ItemObject* item) {
    PictureContent* content = asPictureBox(item) ? pictureContentOf(item) : nullptr;
    bool rebuild = false;
    std::vector<std::string> names{InterfaceStringText(kDefaultChannelText)};
    const PictureFileRecord* record = content ? content->fileRecord() : nullptr;
    // Starts at 1 because the default text stands in place of channel 0. Without a file record the
    // default row is the only one.
    if (record)
        for (size_t i = 1; i < record->channelNames.size(); ++i) {
            std::string name;
            record->channelNameAt(int32_t(i), name);
            names.push_back(name);
        }
    if (!content || !content->hasPicture()) {
        rebuild = wasUnavailable != 0;
        wasUnavailable = 1;
    } else {
        wasUnavailable = 0;
        // The row count is compared first and then the texts, stopping at the first difference. A
        // list that already matches is not cleared and filled again.
        rebuild = DlgListRowCount(kMaskPaneList) != int32_t(names.size());
        for (size_t row = 0; !rebuild && row < names.size(); ++row)
            rebuild = DlgListGetRowText(kMaskPaneList, int32_t(row)) != names[row];
    }
    if (rebuild) {
        DlgListClear(kMaskPaneList);
        for (const std::string& name : names) {
            // DlgListAddRow reports the new row's position here, and the text is then set on that
            // row.
            int32_t at = -1;
            DlgListAddRow(kMaskPaneList, -3, &at);
            DlgListSetRowText(kMaskPaneList, at, name);
        }
    }
    // Runs whether or not the rows were rebuilt, since another box can have the same channel names
    // but a different mask.
    if (content) DlgListSelectRow(kMaskPaneList, content->maskIndex);
}

void PictureMaskPane::refresh(int16_t code, int16_t force) {
    if (code != kRefreshCurrentItem || !(force & 0xFF)) return;
    ItemObject* item = currentItem();
    shownItem = item;
    fillMaskList(item);
    PictureBoxItem* box = asPictureBox(item);
    const PictureContent* content = box ? pictureContentOf(box) : nullptr;
    // The checks run from strongest to weakest: hidden without a picture box or for a line shape,
    // disabled without a picture, then disabled by the content lock. The lock check can use box
    // because the state is still enabled only when there is one.
    int32_t state = kItemEnabled;
    if (!box || hasLineShape(box)) state = kItemHidden;
    else if (!content || !content->hasPicture()) state = kItemDisabled;
    if (state == kItemEnabled && pictureContentLocked(*box)) state = kItemDisabled;
    setState(kMaskPaneLabel, state);
    setState(kMaskPaneList, state);
}

int32_t PictureMaskPane::chooseMask(int32_t row) {
    ItemObject* item = currentItem();
    PictureBoxItem* box = asPictureBox(item);
    PictureContent* content = box ? pictureContentOf(box) : nullptr;
    // Without picture content there is no mask to set, so the choice is answered 0 before an undo
    // scope is opened.
    if (!content) return 0;
    {
        UndoActionScope undo(kItemValuesUndoKind);
        // Marked before the change and again after it, so both the old and the new look of the
        // picture are drawn over.
        box->invalidateItem(kInvalidatePicture);
        // Row 0 is the default and needs no file, so the link is not looked at for it and it can
        // still be chosen when the link is broken.
        if (row != 0 && pictureLinkStatus(box, true) != 0) {
            // A mask comes from the picture's file: with its link broken none can be had.
            DlgListSelectRow(kMaskPaneList, content->maskIndex);
            char text[256] = {};
            LoadIndexedCString(text, kPictureWarningList, kMaskLinkProblemText);
            ShowMessageBox(kInformBox, kWarningIcon, text, 0);
        } else if (row != content->maskIndex) {
            // Reached only when the row differs from the current mask; choosing the same row again
            // sets nothing.
            setPictureMaskIndex(box, row);
            RequestUiUpdate(kUiRefreshMaskPart);
            box->invalidateItem(kInvalidatePicture);
        }
    }
    // Runs after a change, a refused choice or an unchanged row alike, once the undo scope has
    // ended.
    refreshPlacedItemLink(currentItem());
    refreshItemPane(kRefreshCurrentItem, 0);
    return 1;
}
