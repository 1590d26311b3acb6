/*
 * Shows the leading, paragraph alignment and flips of the current text box and passes edits of
 * them on to the commands that change the box or its story. A refresh fetches the box once and
 * hands it to the helpers, which set both values and enabled states. Edits come in through the
 * item hit and after-edit hooks; the leading paths then fetch the box again and show its leading
 * anew. The two label menus are the only state kept here.
 */
#include "panes/text_box_pane.h"

#include "fonts/text_commands.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "panes/item_pane.h"
#include "panes/leading_field.h"
#include "toolbox/ui/popup_menus.h"

namespace {

// Word 2 of the box's property record locks the flips, word 7 the leading.
constexpr uint32_t kLockFlipHorizontal = 1u << 10, kLockFlipVertical = 1u << 11;
// Two bits, 16 and 17: either one set is enough to lock the leading.
constexpr uint32_t kLockLeading = 3u << 16;

// A box without a property record yields 0, which reads as nothing locked.
uint32_t propertyWord(const ItemObject* box, int word) {
    const TextBoxPropertyRecord* r = textBoxPropertyRecord(textBoxPropertyIndex(box));
    return r ? r->words[word] : 0;
}

// Only the low five bits hold the shape: 0x23 gives 3 and counts as a line, 0x20 gives 0 and does
// not.
bool lineShaped(const ItemObject* box) {
    const uint16_t shape = box->shapeCode & 0x1F;
    return shape >= 1 && shape <= 4;
}

void setEnabled(int16_t item, bool on) { DlgSetItemState(item, on ? kItemEnabled : kItemDisabled); }

// The selection's leading, its field enabled unless the box locks it or the story is.
void showLeading(ItemObject* box) {
    showSelectionLeading(box, kTextBoxLeading);
    // The null test comes first, so without a box no property word is read and all four leading
    // items are disabled.
    const bool on = box && !(propertyWord(box, 7) & kLockLeading) && !currentStoryLocked();
    for (int16_t i : {kTextBoxLeading, kTextBoxLeadingUp, kTextBoxLeadingDown, kTextBoxLeadingLabel}) setEnabled(i, on);
}

}  // namespace

TextBoxPane::~TextBoxPane() {
    for (HMENU m : {leadingMenu, secondMenu})
        if (m) MenuDispose(m);
}

void TextBoxPane::defineItems() {
    DlgDefineItem(kTextBoxLeading, DlgItemKind::text);
    DlgDefineItem(kTextBoxLeadingUp, DlgItemKind::button);
    DlgDefineItem(kTextBoxLeadingDown, DlgItemKind::button);
    // Item 26 is the base's label.
    DlgDefineItem(kTextBoxLeadingLabel, DlgItemKind::label);
    // Items 33 to 37 stand for alignments 0 to 4, so item 35 is alignment 2.
    for (int16_t r = kTextBoxAlignFirst; r <= kTextBoxAlignLast; ++r) DlgDefineItem(r, DlgItemKind::checkBox);
    DlgDefineItem(kTextBoxFlipHorizontal, DlgItemKind::checkBox);
    DlgDefineItem(kTextBoxFlipVertical, DlgItemKind::checkBox);
}

void TextBoxPane::setUp() {
    // A menu already made is kept, so a repeated set-up leaks none; one that failed is tried
    // again.
    if (!leadingMenu) leadingMenu = labelMenuOfString(kTextBoxLeadingLabelString);
    if (!secondMenu) secondMenu = labelMenuOfString(kTextBoxSecondLabelString);
    std::string text;
    if (leadingMenu && MenuGetItemText(leadingMenu, 1, &text)) DlgSetItemText(kTextBoxLeadingLabel, text);
}

// The box must not be null. A locked flip is disabled but still shows its value.
void TextBoxPane::showFlipButtons(ItemObject* box) {
    const uint32_t locks = propertyWord(box, 2);
    const bool locked = box->editLock.locked();
    setEnabled(kTextBoxFlipHorizontal, !(locks & kLockFlipHorizontal) && !locked);
    DlgSetItemValue(kTextBoxFlipHorizontal, box->flipHorizontal ? 1 : 0);
    // A line-shaped box has no vertical flip of its own.
    DlgShowItem(kTextBoxFlipVertical, !lineShaped(box));
    setEnabled(kTextBoxFlipVertical, !(locks & kLockFlipVertical) && !locked);
    DlgSetItemValue(kTextBoxFlipVertical, box->flipVertical ? 1 : 0);
}

void TextBoxPane::refreshMore(int16_t code, int16_t force) {
    // Only the low byte of force counts: 0x0100 is taken as no force.
    if ((code != kRefreshCurrentItem && code != 5) || !(force & 0xFF)) return;
    ItemObject* box = textBox();
    if (!box) return;
    showFlipButtons(box);
    showAlignmentRadios(box, kTextBoxAlignFirst);
    showLeading(box);
}

void TextBoxPane::afterEdit(int16_t item) {
    if (item != kTextBoxLeading) return;
    applyLeadingField(dialogId(), kTextBoxLeading, currentTextBoxWithStory());
    showLeading(currentTextBoxWithStory());
}

int32_t TextBoxPane::itemHit(int32_t subCode, intptr_t value, int16_t item) {
    if (!currentItem()) return 0;
    if (item >= kTextBoxAlignFirst && item <= kTextBoxAlignLast) {
        // Answering 0 leaves the hit undecided, as only a non-zero answer is final.
        if (subCode != kHitClick || !commandStory()) return 0;
        setParagraphAlignment(item, kTextBoxAlignFirst);
        return 1;
    }
    switch (item) {
    case kTextBoxLeading:
        return subCode == 2 ? checkLeadingField(dialogId(), kTextBoxLeading) : 0;
    case kTextBoxLeadingUp:
    case kTextBoxLeadingDown: {
        if (!currentTextBoxWithStory()) return 0;
        const int32_t answer = stepSelectionLeading(subCode, value, item, item == kTextBoxLeadingUp);
        // Shown after the step, whether or not one was taken, so the field follows the story.
        showLeading(currentTextBoxWithStory());
        return answer;
    }
    case kTextBoxFlipHorizontal:
    case kTextBoxFlipVertical:
        if (subCode != kHitClick) return 0;
        // The button's own value is toggled here: 1 becomes 0, anything else 1.
        DlgSetItemValue(item, DlgGetItemValue(item) == 1 ? 0 : 1);
        flipItem(item == kTextBoxFlipHorizontal ? 1 : 0);
        return 1;
    default:
        return 0;
    }
}
