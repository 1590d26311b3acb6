/*
 * Adds kerning, scale, font and one on/off flag to the text attribute pane base, whose virtual
 * methods it overrides. Set-up and refresh both go through showValues, which reads the selection
 * of the current command story into the controls. Hits arrive in itemHit and finished typing in
 * afterEdit; both write back through text commands such as applyAttributeToStory and
 * setKernOrTrack. The story pointer can be null, so the methods check it before use.
 */
#include "panes/character_pane.h"

#include <cstdlib>

#include "document/layout_view.h"
#include "document/project_window_context.h"
#include "fonts/text_commands.h"
#include "items/current_item.h"
#include "items/item_property_tables.h"
#include "items/item_utilities.h"
#include "items/spread_extents.h"
#include "panes/item_pane.h"
#include "panes/ruler_coordinates.h"
#include "resources/style_text_services.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "undo/undo_stack.h"

namespace {

// Word 17's bit 14 locks the text flag.
constexpr uint32_t kTextFlagLock = 1u << 14;
// Equal numbers for two directions: the first is compared with an incoming sub-code, the second is
// returned by itemHit for a value beyond the limit.
constexpr int32_t kHitStepRequested = 2, kFieldRefused = 2;
// The text flag reads 3 over a selection that mixes it.
constexpr int32_t kTextFlagMixed = 3;
constexpr int16_t kCharacterDetail = 14;

bool textFlagLocked(const ItemObject* item) {
    const TextBoxPropertyRecord* r = textBoxPropertyRecord(textBoxPropertyIndex(item));
    return r && (r->words[17] & kTextFlagLock);
}

}  // namespace

CharacterPane::~CharacterPane() {
    // Handles start at 0, so a pane destroyed before set-up disposes nothing.
    for (HMENU m : {scaleMenuA, scaleMenuB, fontMenuA, fontMenuB})
        if (m) MenuDispose(m);
}

void CharacterPane::defineItems() {
    // The limits are as good as open, from -0x7FFFFFFF to 0x7FFFFFFF; itemHit applies a tighter
    // one that depends on the text size.
    DlgDefineNumericItem(kCharacterKernField, int32_t(0x80000001), 0x7FFFFFFF, 4117);
    DlgDefineItem(kCharacterKernUp, DlgItemKind::button);
    DlgDefineItem(kCharacterKernDown, DlgItemKind::button);
    // Item 26 is the base's label.
    for (int16_t label : {kFontLabelA, kScaleLabelB, kScaleLabelA}) DlgDefineItem(label, DlgItemKind::label);
    DlgDefineItem(kScaleHorizontalRadio, DlgItemKind::checkBox);
    DlgDefineItem(kScaleVerticalRadio, DlgItemKind::checkBox);
    DlgDefineNumericItem(kScaleField, kSmallestScale, kLargestScale, 101);
    DlgDefineItem(kTextFlagCheck, DlgItemKind::checkBox);
    DlgDefineItem(kFontListLabel, DlgItemKind::label);
    DlgDefineItem(kFontList, DlgItemKind::list);
}

// The labels take their texts from their menus; set-up again keeps the menus it made.
void CharacterPane::makeLabelMenus() {
    const struct {
        HMENU* menu;
        int32_t stringId;
        int16_t item;
    } labels[] = {{&scaleMenuA, kScaleLabelAString, kScaleLabelA},
                  {&scaleMenuB, kScaleLabelBString, kScaleLabelB},
                  {&fontMenuA, kFontLabelAString, kFontLabelA},
                  {&fontMenuB, kFontLabelBString, 0}};
    for (const auto& l : labels) {
        if (!*l.menu) *l.menu = labelMenuOfString(l.stringId);
        std::string text;
        // Item 0 of fontMenuB ends the test early, so its menu is made but no label is written.
        if (l.item && *l.menu && MenuGetItemText(*l.menu, 1, &text)) DlgSetItemText(l.item, text);
    }
}

void CharacterPane::setUp() {
    makeLabelMenus();
    // The list needs its rows before showValues picks the font's row in it.
    fontMenu.fill(kFontList);
    showValues();
}

void CharacterPane::showValues() {
    CommandStory* cs = commandStory();
    Story* s = story();
    if (!cs || !s) return;
    TextAttributeRecord attributes;
    readAttributesAt(cs, 0, attributes, kReadOverSelection);
    fontMenu.show(kFontList, attributes.font);
    CharacterAttributes block;
    s->selectionCharacterAttributes(0, &block, 0);
    // One scale value serves both directions, and this bit tells which one it applies to.
    const bool vertical = (block.charFlags & kValue8FlaggedBit) != 0;
    DlgSetItemValue(kScaleHorizontalRadio, vertical ? 0 : 1);
    DlgSetItemValue(kScaleVerticalRadio, vertical ? 1 : 0);
    const Fixed scale = cs->currentValue(kCharacterValue8);
    showPercentField(kScaleField, scale);
    DlgSetItemFixed(kCharacterKernField, currentKernOrTrack(*cs));
}

void CharacterPane::refreshMore(int16_t code, int16_t force) {
    if ((code != kRefreshCurrentItem && code != 5) || !(force & 0xFF) || !textBox()) return;
    // A view whose boxes are measured against their spread's page size (bit 0 of the second
    // byte of its flag record) keeps spacing and scale of a box with its two-bit state set.
    LayoutView* view = frontLayoutView();
    const bool spreadMeasured =
        view && (view->viewFlagRecord().flags1 & kSpreadExtentsFlag) && twoBitStateOf(*textBox()) != 0;
    // spreadMeasured shuts off spacing and scale here but not the font list below, which follows
    // the story lock alone.
    for (int16_t i : {kCharacterKernField, kCharacterKernUp, kCharacterKernDown, kFontLabelA, kScaleHorizontalRadio,
                      kScaleVerticalRadio, kScaleLabelB, kScaleLabelA, kScaleField})
        DlgSetItemState(i, storyLocked() || spreadMeasured ? kItemDisabled : kItemEnabled);
    for (int16_t i : {kFontList, kFontListLabel}) DlgSetItemState(i, storyLocked() ? kItemDisabled : kItemEnabled);
    showValues();
    extraStyleState(textBox());
}

void CharacterPane::extraStyleState(ItemObject* item) {
    CommandStory* cs = commandStory();
    if (!cs || !item) return;
    if (textFlagLocked(item)) {
        DlgSetItemState(kTextFlagCheck, kItemDisabled);
        DlgSetItemValue(kTextFlagCheck, 0);
        return;
    }
    DlgSetItemState(kTextFlagCheck, storyLocked() ? kItemDisabled : kItemEnabled);
    const int32_t flag = cs->currentValue(kTextFlag);
    // 3 must be caught first, because 3 & 3 is nonzero and would show as on. Then 1 and 2 show as
    // 1, and 0 shows as 0.
    DlgSetItemValue(kTextFlagCheck, flag == kTextFlagMixed ? 2 : (flag & 3) != 0 ? 1 : 0);
}

void CharacterPane::applyScale(Fixed scale, bool vertical) {
    CommandStory* cs = commandStory();
    // Without one value to write, picking a direction changes nothing in the story.
    if (!cs || scale == kBlankField) return;
    beginUndoAction(kUndoParagraphValues, kCharacterDetail);
    applyAttributeToStory(cs, vertical ? kCharacterValue8Flagged : kCharacterValue8, scale, kUndoParagraphValues);
    endUndoAction();
}

int32_t CharacterPane::stepButton(int32_t subCode, intptr_t point, int16_t item) {
    if (!commandStory()) return 0;
    if (stepButtonActs(subCode, point, item)) {
        // Up is 11 and down 12; with the fine step held they become 15 and 16.
        stepKernOrTrack(currentItem(), (item == kCharacterKernUp ? 11 : 12) + (fineStepHeld() ? 4 : 0));
        DlgSetItemFixed(kCharacterKernField, currentKernOrTrack(*commandStory()));
        RequestUiUpdate(kUiRefreshMenus);
    }
    // Reports just a click as handled, even when a step was made on another sub-code.
    return subCode == kHitClick ? 1 : 0;
}

int32_t CharacterPane::itemHit(int32_t subCode, intptr_t value, int16_t item) {
    CommandStory* cs = commandStory();
    switch (item) {
    case kCharacterKernField: {
        if (subCode != kHitStepRequested || !cs) return 0;
        // At most three times the size shown, in either direction.
        Fixed size = typedFieldValue(kSizeField, nullptr);
        // The size comes from the size field, then from the selection, then falls back to 12
        // points, so a limit exists even when both are blank.
        if (size == kBlankField) size = cs->currentValue(kTextSize);
        if (size == kBlankField) size = 12 << 16;
        if (const Fixed scale = storySizeScale(textBox())) size = FixedMultiply(size, scale);
        Fixed typed = 0;
        if (DlgGetItemFixedBeyondLimits(kCharacterKernField, &typed) < 0) return 0;
        // At 12 points, unscaled, the limit is 36 points, that is 2359296 in 16.16 form, and -36
        // still passes. The 64-bit type keeps three times a large size, and the absolute value of
        // the lowest 32-bit number, from overflowing.
        const int64_t limit = 3 * int64_t(size);
        if (std::llabs(int64_t(typed)) > limit) return kFieldRefused;
        // Leaving the value as it was opens no undo action.
        if (typed != currentKernOrTrack(*cs)) {
            beginUndoAction(kUndoParagraphValues, kCharacterDetail);
            setKernOrTrack(currentItem(), typed);
            endUndoAction();
        }
        return 1;
    }
    case kCharacterKernUp:
    case kCharacterKernDown:
        return stepButton(subCode, value, item);
    case kScaleHorizontalRadio:
    case kScaleVerticalRadio: {
        if (subCode != kHitClick || !cs) return 0;
        const bool vertical = item == kScaleVerticalRadio;
        DlgSetItemValue(kScaleHorizontalRadio, vertical ? 0 : 1);
        DlgSetItemValue(kScaleVerticalRadio, vertical ? 1 : 0);
        // The number stays and the direction follows the radio: the current scale is written again
        // under the attribute code of the chosen one.
        applyScale(cs->currentValue(kCharacterValue8), vertical);
        return 1;
    }
    case kTextFlagCheck:
        if (subCode != kHitClick) return 0;
        toggleTextAttribute28(false);
        // Reads the flag back, so the box shows the story's state and not the click.
        extraStyleState(textBox());
        return 1;
    case kFontList: {
        if (subCode != kHitRowChosen || !cs) return 0;
        const std::vector<int32_t> chosen = DlgListSelectedRows(kFontList);
        const int32_t row = chosen.empty() ? -1 : chosen.front();
        const int32_t font = fontMenu.fontOfRow(row);
        // An empty choice gives row -1; a row without a font is taken as handled and changes
        // nothing.
        if (font < 0) return 1;
        if (font != cs->currentValue(kTextFont)) {
            beginUndoAction(kUndoParagraphValues, kCharacterDetail);
            applyAttributeToStory(cs, kTextFont, font, kUndoParagraphValues);
            endUndoAction();
        }
        RequestUiUpdate(kUiRefreshMenus);
        fontAndSizeStates(textBox(), false);
        return 1;
    }
    default:
        return 0;
    }
}

void CharacterPane::afterEdit(int16_t item) {
    CommandStory* cs = commandStory();
    if (!cs) return;
    if (item == kCharacterKernField) {
        Fixed typed = 0;
        if (DlgGetItemFixed(kCharacterKernField, &typed) == 0 && typed != kBlankField) setKernOrTrack(currentItem(), typed);
        // Rewrites the field from the story, so an entry that couldn't be read is replaced by the
        // value in force.
        DlgSetItemFixed(kCharacterKernField, currentKernOrTrack(*cs));
    } else if (item == kScaleField) {
        const Fixed typed = percentFieldValue(kScaleField);
        // An entry outside the range leaves the scale alone; 150 % is 0x18000 and lies between
        // 0x4000 and 0x40000.
        if (typed == kBlankField || typed < kSmallestScale || typed > kLargestScale) return;
        if (typed != cs->currentValue(kCharacterValue8)) applyScale(typed, DlgGetItemValue(kScaleVerticalRadio) == 1);
    }
}
