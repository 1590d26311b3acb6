/*
 * Shows and changes the font, size, type styles, colour, shades and kerning or tracking of the
 * text selected in the current text box. Events come in through handleEvent, which defines and
 * fills the items and passes hits and entered values to the apply methods; refresh runs the other
 * way, from the story to the items and their lock states. The box and its story are looked up anew
 * for each call. What the fields last showed is remembered, so that an untouched font, size or
 * second percentage is not applied again.
 */
#include "panes/text_attribute_pane.h"

#include <algorithm>
#include <cstdio>

#include "colour/ui/colour_popup_lists.h"
#include "colour/ui/colours_palette.h"
#include "fonts/text_commands.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_structure.h"
#include "panes/item_pane.h"
#include "panes/palette_commands.h"
#include "panes/pane_colour_rows.h"
#include "panes/ruler_coordinates.h"
#include "resources/style_text_services.h"
#include "text/attribute_change_check.h"
#include "text/stories/box_stories.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "toolbox/fixed_math.h"
#include "document/current_document.h"
#include "document/view_control.h"
#include "fonts/font_service.h"
#include "toolbox/interface_requests.h"
#include "toolbox/resources.h"
#include "toolbox/text_string.h"
#include "toolbox/ui/event_modifiers.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/ui/window_messages.h"
#include "undo/undo_stack.h"

// One clock serves all the step buttons that ask stepClockAllows, so a step on one also holds back
// the others.
uint32_t lastStepTick = 0;

// A true answer uses up the step, since it stamps the clock; ask once per step. The unsigned
// difference stays right when the tick count wraps: from 0xFFFFFFFE to 10 is 12 ticks.
bool stepClockAllows() {
    const uint32_t now = TickCount();
    if (now - lastStepTick < kStepButtonTicks) return false;
    lastStepTick = now;
    return true;
}

// Reads the range twice, first for bits set in some run, then for bits common to all. The
// plain-style flag is left in shared reading state, so it is taken right after the first reading,
// before the second can touch it.
StyleMasks readStyleMasks(Story& story) {
    const int32_t s = story.selectionStart(), e = story.selectionEnd();
    StyleMasks masks;
    masks.somewhere = uint16_t(story.rangeAttributes(s, e, kCharacterStyleFlags, nullptr, 1) & ~kStyleFlagKept);
    masks.plainText = storyReadingState().rangeHasPlainStyle != 0;
    // No bit common to every run reads as -1.
    const int32_t common = story.rangeAttributes(s, e, kCharacterStyleFlags, nullptr, 0);
    // Without the test, -1 would turn into nearly all bits set, and the style buttons would show
    // as on throughout.
    masks.throughout = common == -1 ? 0 : uint16_t(common & ~kStyleFlagKept);
    return masks;
}

// No text box of the model keeps a size scale of its own.
Fixed storySizeScale(const ItemObject*) { return 0; }

namespace {

// Bits of the text-box record's words 16 and 17 that lock the pane's controls.
constexpr int kLockWordA = 16, kLockWordB = 17;
// These three are bits of word 16, while the plain and popup locks below belong to word 17. There
// the bits 1 to 12 lock the style buttons in order.
constexpr uint32_t kColourLock = 1u << 2, kShadeLock = 1u << 3, kSecondLock = 1u << 4;
constexpr uint32_t kPlainLock = 1u << 0, kStoryPopupLock = 1u << 15;
// String lists of the kerning labels: the character pane's and the text box pane's.
constexpr int16_t kCharacterPaneStrings = 610, kTextBoxPaneStrings = 504;
// Entries of the labels for kerning (an insertion point) and for tracking (a selection).
constexpr int16_t kKerningLabels[3] = {109, 110, 126}, kTrackingLabels[3] = {9, 10, 26};
constexpr int16_t kFontUndoKind = 5;
// Percentages are 16.16 fractions, so 0x10000 is 1.0, the whole.
constexpr Fixed kLargestPercent = 0x10000;
// Item hits of value fields: an arrow pressed and released, a live change, a change ended.
enum : int32_t { kHitArrowPressed = 2, kHitArrowReleased = 3, kHitStepHeld = 4, kHitLiveChange = 5, kHitChangeEnded = 6 };
constexpr int32_t kHitRowPicked = 7;
// The last constant is an answer, not a hit code: textAttributeItemHit returns it to turn down a
// font name.
constexpr int32_t kHitEditingEnded = 41, kHitRedrawRequest = 38, kFieldRefused = 2;

// A box without a property record has no locks.
bool lockBit(uint16_t index, int word, uint32_t bit) {
    const TextBoxPropertyRecord* r = textBoxPropertyRecord(index);
    return r && (r->words[word] & bit);
}

// The palette has no tab strip of its own yet: the pane showing (the character pane's
// dialog is layout 10's) names its list.
std::string labelText(int16_t dialogId, int16_t entry) {
    // The dialog number of the character pane is also the number of its string list; a pane with
    // another number gets the other list.
    const int16_t list = dialogId == kCharacterPaneStrings ? kCharacterPaneStrings : kTextBoxPaneStrings;
    char text[256];
    LoadIndexedCString(text, list, entry);
    return text;
}

}  // namespace

// Answers null for an item without a story as well as for no item, so one test covers both.
ItemObject* currentTextBoxWithStory() {
    ItemObject* item = currentItem();
    return storyOf(storyRefOfTextBox(item)) ? item : nullptr;
}

// No story counts as locked, which keeps the controls disabled when there is nothing to change.
bool currentStoryLocked() {
    Story* s = storyOf(storyRefOfTextBox(currentItem()));
    return !s || s->isBusy() || s->bufferBusy();
}

ItemObject* TextAttributePane::textBox() const { return currentTextBoxWithStory(); }

Story* TextAttributePane::story() const { return storyOf(storyRefOfTextBox(currentItem())); }

// Goes through textBox first, so the command story is asked for only when the item has a story.
CommandStory* TextAttributePane::commandStory() const { return textBox() ? storyOfTextBox(currentItem()) : nullptr; }

bool TextAttributePane::storyLocked() const { return currentStoryLocked(); }

int32_t TextAttributePane::handleEvent(DialogEvent& event) {
    const uint32_t code = event.code;
    // For these two events the base class is called in their own cases below, where its answer is
    // ignored and handling goes on. For the others, a nonzero answer from it ends the matter here.
    if (code != kPaneEventValueEntered && code != kPaneEventActivated && ItemPropertySubPane::handleEvent(event)) return 1;
    switch (code) {
    case kDlgEventDefineItems:
        DlgDefineNumericItem(kKernTrackField, -(500 << 16), 500 << 16, 100);
        DlgDefineItem(kKernTrackUp, DlgItemKind::button);
        DlgDefineItem(kKernTrackDown, DlgItemKind::button);
        DlgDefineItem(kKernTrackLabel, DlgItemKind::label);
        DlgDefineTextChoiceItem(kFontField);
        DlgDefineNumericChoiceItem(kSizeField, kSmallestTextSize, kLargestTextSize, 104);
        // The style buttons must keep consecutive item numbers from the plain one on, because the
        // masks and lock bits are found by counting from it.
        for (int16_t i = kPlainButton; i <= kLastStyleButton; ++i) DlgDefineItem(i, DlgItemKind::checkBox);
        DlgDefineItem(kStoryPopup, DlgItemKind::popup);
        DlgDefineItem(colourListItem(), DlgItemKind::list);
        registerColourCellDrawer();
        DlgDefineNumericItem(kTextShadeField, 0, kLargestPercent, 101);
        DlgDefineItem(kSecondPercentLabel, DlgItemKind::label);
        DlgDefineNumericItem(kSecondPercentField, 0, kLargestPercent, 101);
        defineItems();
        return 1;
    case kDlgEventSetUp:
        fillFontList();
        fillPaneColourList(colourListItem(), true, shownColour);
        setUp();
        return 1;
    case kPaneEventFontListChanged:
        fillFontList();
        return 1;
    case kDlgEventItemHit:
        return textAttributeItemHit(event.detail, event.value, event.item);
    case kPaneEventValueEntered:
        ItemPropertySubPane::handleEvent(event);
        if (!currentItem()) return 1;
        afterEdit(event.item);
        if (event.item == kKernTrackField) {
            applyKernTrackField();
            // Shown again from the story, so the field ends up with what really applies even if
            // nothing was changed.
            showKernTrackField(currentItem());
        } else if (event.item == kFontField || event.item == kSizeField) {
            // Only the field that was entered is applied; text still being edited in the other
            // stays untouched.
            applyFontAndSize(event.item == kFontField, event.item == kSizeField);
        } else if (event.item == kTextShadeField || event.item == kSecondPercentField) {
            applyPercentField(event.item, true);
        }
        return 1;
    case kPaneEventActivated: {
        ItemPropertySubPane::handleEvent(event);
        Story* s = story();
        if (!s) return 1;
        if (event.item == kFontField) {
            // Activating the field reads the font from the story again and selects its row by
            // name. Without a matching row the index stays -1, which selects none.
            const std::string name = fontNameOfNumber(int16_t(s->selectionCharacterAttributes(kCharacterFont, nullptr, 0)));
            int32_t row = -1;
            for (int32_t r = 0; r < DlgListRowCount(kFontField); ++r)
                if (DlgListGetRowText(kFontField, r) == name) row = r;
            DlgListSelectRow(kFontField, row);
            DlgSetItemText(kFontField, name);
        } else if (event.item == kSizeField) {
            Fixed size = s->selectionCharacterAttributes(kCharacterSize, nullptr, 0);
            // A scale of 0 means none, so the test also keeps the division from having a zero
            // divisor. applyFontAndSize multiplies by the same scale on the way back.
            if (const Fixed scale = storySizeScale(textBox())) size = FixedDivide(size, scale);
            DlgSetItemFixed(kSizeField, size);
        }
        return 1;
    }
    case kDlgEventTitle:
        return describe(event);
    case kEventModuleHook:
        return hookNumber(event.value);
    case kDlgEventClose:
    default:
        return 0;
    }
}

// Only the low byte of force decides whether the text values are read again. Inside that branch
// force is nonzero, so the size text is selected as well. The extra refresh runs even without a
// text box.
void TextAttributePane::refresh(int16_t code, int16_t force) {
    if (code != kRefreshCurrentItem && code != 5) return;
    ItemObject* item = textBox();
    if ((force & 0xFF) && item) {
        styleButtonStates(item);
        showKernTrackField(item);
        fontAndSizeStates(item, force != 0);
        showColourValues(item);
    }
    refreshMore(code, force);
    // Changed last, so that during refreshMore it still names the item shown before.
    shownItem = currentItem();
}

void TextAttributePane::documentChanged(int32_t bits) {
    // Another document: its colours, even while the text shows none or several.
    if (!(bits & 1)) return;
    // The list comes first, as the popup is rebuilt from its rows. Keeping the new signature then
    // spares showColourValues a second refill.
    refillPaneColourList(colourListItem(), true, shownColour);
    rebuildDependentPopup(kTextColourPopup, colourListItem());
    colourHash = uint32_t(colourListSignature(true));
}

void TextAttributePane::focus(int16_t mode) {
    switch (mode) {
    case 2: DlgSetFocusItem(kFontField); break;
    case kFocusSizeField: focusPaneField(kSizeField); break;
    case kFocusShadeField: focusPaneField(kTextShadeField); break;
    case kFocusSecondShadeField: focusPaneField(kSecondPercentField); break;
    default: break;
    }
}

// One set of controls serves two values: kerning at an insertion point, tracking over a selection.
// A property lock is tested first and wins over hiding, so a locked field stays visible, though
// disabled, even at position 0.
void TextAttributePane::showKernTrackField(ItemObject* item) {
    CommandStory* cs = commandStory();
    if (!cs || !item) return;
    const uint16_t index = textBoxPropertyIndex(item);
    int32_t state = kItemEnabled;
    const bool insertion = cs->selectionStart() == cs->selectionEnd();
    if (isKernTrackLocked(index) || isKernTrackLocked2(index)) {
        state = kItemDisabled;
    } else {
        // Kerning needs a pair before the insertion point.
        if (insertion && (cs->selectionStart() == 0 || cs->wordBoundaryBefore(cs->selectionStart()) < 0))
            state = kItemHidden;
        else if (storyLocked())
            state = kItemDisabled;
    }
    // Each set holds the texts for up, down and the field's label, in that order.
    const int16_t* labels = insertion ? kKerningLabels : kTrackingLabels;
    DlgSetItemText(kKernTrackUp, labelText(dialogId(), labels[0]));
    DlgSetItemText(kKernTrackDown, labelText(dialogId(), labels[1]));
    DlgSetItemText(kKernTrackLabel, labelText(dialogId(), labels[2]));
    DlgSetItemFixed(kKernTrackField, currentKernOrTrack(*cs));
    for (int16_t i : {kKernTrackField, kKernTrackUp, kKernTrackDown, kKernTrackLabel}) {
        DlgShowItem(i, state != kItemHidden);
        // Hiding goes through DlgShowItem alone; the state is set only for items that are shown.
        if (state != kItemHidden) DlgSetItemState(i, state);
    }
}

void TextAttributePane::applyKernTrackField() {
    CommandStory* cs = commandStory();
    if (!cs) return;
    Fixed value = 0;
    // An unreadable, blank or unchanged value leaves before the undo action begins, so it leaves
    // no empty step behind.
    if (DlgGetItemFixed(kKernTrackField, &value) != 0 || value == kBlankField || value == currentKernOrTrack(*cs)) return;
    beginUndoAction(kUndoTextChange, 0);
    applyKernTrackValue(cs, value);
    endUndoAction();
    RequestUiUpdate(kUiRefreshMenus);
}

// Decides whether a click or a held button makes a step now. A refusal by the clock comes before
// the pointer is looked at, so a held button that is off its rectangle still uses up its turn.
bool stepButtonActs(int32_t kind, intptr_t point, int16_t item) {
    if (kind != kHitClick && kind != kHitStepHeld) return false;
    // The clock runs on while the pointer is off the button.
    if (!stepClockAllows()) return false;
    if (kind == kHitStepHeld) {
        IntRect r;
        const SysPoint p = DlgValuePoint(point);
        // The right and bottom edges lie outside: on a button from 10 to 20, x = 19 steps and x =
        // 20 does not. An item whose rectangle cannot be had is not held to this test.
        if (DlgGetItemRect(item, &r) && !(p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom))
            return false;
    }
    return true;
}

bool fineStepHeld() { return ((eventModifierFlags() >> 16) & kEventAlt) != 0; }

int32_t TextAttributePane::stepKernTrackButton(int32_t kind, intptr_t point, int16_t item) {
    if (!commandStory()) return 0;
    if (stepButtonActs(kind, point, item)) {
        // The step codes are 1 for down and 2 for up, and the fine steps add 2, giving 3 and 4.
        stepKernOrTrack(currentItem(), (item == kKernTrackUp ? 2 : 1) + (fineStepHeld() ? 2 : 0));
        showKernTrackField(currentItem());
        RequestUiUpdate(kUiRefreshMenus);
    }
    // A click is answered as handled even if the clock refused its step; a held hit never is.
    return kind == kHitClick ? 1 : 0;
}

// Shows font and size with their locks. A field locked by the box's record is only disabled: its
// text and the remembered value stay as they were.
void TextAttributePane::fontAndSizeStates(ItemObject* item, bool selectText) {
    Story* s = story();
    if (!s) return;
    const uint16_t index = textBoxPropertyIndex(item);
    const int32_t unlocked = storyLocked() ? kItemDisabled : kItemEnabled;
    if (isFontLocked(index)) {
        DlgSetItemState(kFontField, kItemDisabled);
    } else {
        DlgSetItemState(kFontField, unlocked);
        const int32_t font = s->selectionCharacterAttributes(kCharacterFont, nullptr, 0);
        // Several fonts, or a font that is not there, show as blank. The remembered name is then
        // blank too, and applyFontAndSize takes no blank name for a change.
        shownFontName = font > 0 && fontServiceExists() && fontService().fontExists(font) ? fontNameOfNumber(int16_t(font)) : "";
        DlgSetItemText(kFontField, shownFontName);
    }
    if (isSizeLocked(index)) {
        DlgSetItemState(kSizeField, kItemDisabled);
    } else {
        DlgSetItemState(kSizeField, unlocked);
        const Fixed size = s->selectionCharacterAttributes(kCharacterSize, nullptr, 0);
        // The preset sizes are points of the page: a scaled story's field offers none.
        DlgListClear(kSizeField);
        if (const Fixed scale = storySizeScale(item)) {
            // The limits are divided by the scale like the size itself, but held between about 0.1
            // (0x1999) and 16.
            DlgSetItemFixedRange(kSizeField, std::max<Fixed>(FixedDivide(kSmallestTextSize, scale), 0x1999),
                                 std::min<Fixed>(FixedDivide(kLargestTextSize, scale), 16 << 16));
            // The mark for mixed sizes must be caught before the division, which would turn it
            // into an ordinary number.
            DlgSetItemFixed(kSizeField, size == kMixedAttribute ? kBlankField : FixedDivide(size, scale));
        } else {
            fillSizeList();
            DlgSetItemFixedRange(kSizeField, kSmallestTextSize, kLargestTextSize);
            if (size == kMixedAttribute) DlgSetItemText(kSizeField, "");
            else DlgSetItemFixed(kSizeField, size);
        }
        // Read back from the field rather than formatted here, so that the later comparison is
        // with exactly the text the field made.
        shownSizeText_ = DlgGetItemText(kSizeField);
    }
    if (selectText) DlgSelectItemText(kSizeField, 0, -1);
}

void TextAttributePane::fillFontList() {
    // The field keeps what it shows while its rows change.
    const std::string shown = DlgGetItemText(kFontField);
    fontListMenu.fill(kFontField);
    DlgSetItemText(kFontField, shown);
}

// Row n must stand for kStandardSizes[n]: choosing a row looks the size up by its number and does
// not read the text.
void TextAttributePane::fillSizeList() {
    DlgListClear(kSizeField);
    for (int16_t points : kStandardSizes) {
        int32_t row = -1;
        DlgListAddRow(kSizeField, kDlgRowEnd, &row);
        DlgListSetRowText(kSizeField, row, std::to_string(points) + " pt");
    }
}

void TextAttributePane::styleButtonStates(ItemObject* item) {
    Story* s = story();
    const uint16_t index = textBoxPropertyIndex(item);
    const bool locked = storyLocked();
    if (s) {
        const StyleMasks masks = readStyleMasks(*s);
        // Off if no run is plain, on if all are, and mixed (2) if plain runs stand beside styled
        // ones.
        DlgSetItemValue(kPlainButton, !masks.plainText ? 0 : masks.somewhere ? 2 : 1);
        DlgSetItemState(kPlainButton, lockBit(index, kLockWordB, kPlainLock) || locked ? kItemDisabled : kItemEnabled);
        for (int16_t k = 1; k <= 12; ++k) {
            const int16_t button = int16_t(kPlainButton + k);
            const uint16_t mask = kStyleButtonMasks[k - 1];
            // A style locked by the record shows as off whatever the text holds, whereas a locked
            // story keeps the true values on its disabled buttons.
            if (lockBit(index, kLockWordB, 1u << k)) {
                DlgSetItemValue(button, 0);
                DlgSetItemState(button, kItemDisabled);
                continue;
            }
            DlgSetItemState(button, locked ? kItemDisabled : kItemEnabled);
            // The whole mask is compared, since one may have several bits. With a style on the
            // first of two runs, its bit is in somewhere but not in throughout, so the button
            // shows 2.
            DlgSetItemValue(button, (masks.throughout & mask) == mask ? 1 : (masks.somewhere & mask) == mask ? 2 : 0);
        }
    }
    extraStyleState(item);
    DlgSetItemState(kStoryPopup, lockBit(index, kLockWordB, kStoryPopupLock) || locked ? kItemDisabled : kItemEnabled);
}

// With kReadOverSelection the position is ignored and the values are those of the selection.
// Without a story the answer is 4 and the record is left as it was.
int32_t readAttributesAt(const CommandStory* story, int32_t position, TextAttributeRecord& record, int32_t flags) {
    constexpr int32_t kNoStory = 4;
    if (!story) return kNoStory;
    const bool whole = (flags & kReadOverSelection) != 0;
    auto value = [&](int16_t kind) { return whole ? story->currentValue(kind) : story->characterValue(position, kind); };
    record.font = value(kTextFont);
    record.size = value(kTextSize);
    record.colour = int16_t(value(kTextColourKind));
    record.shade = value(kTextShadeKind);
    record.secondShade = value(kTextSecondShadeKind);
    return 0;
}

void TextAttributePane::showColourValues(ItemObject* item) {
    CommandStory* cs = commandStory();
    if (!cs) return;
    TextAttributeRecord attributes;
    readAttributesAt(cs, 0, attributes, kReadOverSelection);
    shownColour = attributes.colour;
    // A colour table changed since the last fill is listed again, also while the text shows
    // mixed colours or none (which otherwise leave the rows as they are).
    const uint32_t hash = uint32_t(colourListSignature(true));
    // Taken before the list is filled, because filling selects the row of the shown colour and the
    // earlier choice would be lost.
    const int16_t earlier = selectedPaneColour(colourListItem());
    if (hash != colourHash) refillPaneColourList(colourListItem(), true, shownColour);
    else fillPaneColourList(colourListItem(), true, shownColour);
    // The popup shows the chosen row: made again only when the row or the colours changed.
    if (earlier != shownColour || hash != colourHash) rebuildDependentPopup(kTextColourPopup, colourListItem());
    colourHash = hash;
    showPercentField(kTextShadeField, attributes.shade);
    // This is what applyPercentField compares a newly entered second percentage with.
    lastSecondPercentage = attributes.secondShade;
    showPercentField(kSecondPercentField, lastSecondPercentage);
    colourStates(item);
}

void TextAttributePane::colourStates(ItemObject* item) {
    const uint16_t index = textBoxPropertyIndex(item);
    if (storyLocked()) {
        DlgSetItemState(colourListItem(), kItemDisabled);
        for (int16_t i : {kTextShadeField, kSecondPercentLabel, kSecondPercentField}) DlgSetItemState(i, kItemDisabled);
        return;
    }
    DlgSetItemState(colourListItem(), lockBit(index, kLockWordA, kColourLock) ? kItemDisabled : kItemEnabled);
    // A shade means nothing for no colour (-3), nor for the paper colour 0.
    const bool shadeless = shownColour == kColourNone || shownColour == 0 || shownColour == kColourMixed;
    DlgSetItemState(kTextShadeField,
                    lockBit(index, kLockWordA, kShadeLock) || shadeless ? kItemDisabled : kItemEnabled);
    // The second percentage is barred only for no colour; it stays open for the paper colour and
    // for mixed colours, where the shade does not.
    const int32_t second = lockBit(index, kLockWordA, kSecondLock) || shownColour == kColourNone ? kItemDisabled : kItemEnabled;
    DlgSetItemState(kSecondPercentField, second);
    DlgSetItemState(kSecondPercentLabel, second);
}

// Font and size are compared with the selection's values and applied as two separate undo actions.
// In a constrained group even an equal value is applied.
void TextAttributePane::applyFontAndSize(bool doFont, bool doSize) {
    CommandStory* cs = commandStory();
    Story* s = story();
    if (!cs || !s) return;
    TextAttributeRecord attributes;
    readAttributesAt(cs, 0, attributes, kReadOverSelection);
    const int32_t currentFont = attributes.font;
    const Fixed currentSize = attributes.size;
    int32_t font = 0;
    bool fontChange = false;
    if (doFont) {
        const std::string name = DlgGetItemText(kFontField);
        if (!name.empty() && name != shownFontName && fontServiceExists()) {
            // Remembered before the change is confirmed, so a name that was turned down is not
            // asked about again while it stands in the field.
            shownFontName = name;
            font = fontService().fontNumberOfName(name);
            AttributeChangeCheck check;
            initAttributeChangeCheck(check);
            // The confirmation is asked only for a name that gave a font number above 0.
            fontChange = font > 0 && confirmAttributeChange(check, s->ref(), kCharacterFont, font);
        }
    }
    Fixed size = kBlankField;
    if (doSize) {
        // A field still showing what the pane gave it is no change.
        size = typedFieldValue(kSizeField, &shownSizeText_);
        // Turns the typed size back into a stored one: at a scale of 2, a typed 6 is stored as 12.
        // The blank mark must not be multiplied.
        if (size != kBlankField)
            if (const Fixed scale = storySizeScale(textBox())) size = FixedMultiply(size, scale);
    }
    if (!fontChange && size == kBlankField) return;
    ItemObject* box = currentItem();
    const bool constrained = box && isInConstrainedGroup(box);
    // In a constrained group a module may keep a mixed font as it stands.
    constexpr uint8_t kKeepMixedBits = 0x01 | 0x08 | 0x10;
    const bool keepMixed = constrained && (constrainedLayoutAnswer() & kKeepMixedBits) && currentFont == -1;
    if (fontChange && (font != currentFont || constrained) && !keepMixed) {
        beginUndoAction(kFontUndoKind, 0);
        applyAttributeToStory(cs, kTextFont, font, kFontUndoKind);
        endUndoAction();
    }
    if (size != kBlankField && (size != currentSize || constrained)) {
        beginUndoAction(kUndoTextChange, 0);
        applyAttributeToStory(cs, kTextSize, size);
        endUndoAction();
    }
    if (textCommandSettings().markDocumentChanged) textCommandSettings().markDocumentChanged();
    RequestUiUpdate(kUiRefreshMenus);
    // Refreshes the remembered texts after the change, with false so that the size text is not
    // selected.
    fontAndSizeStates(box, false);
    currentViewControlsQuery();
}

bool TextAttributePane::checkFontField(int16_t item) {
    const std::string text = DlgGetItemText(item);
    // The name shown passes without a lookup, but a blank one does not pass merely because the
    // field was blank before.
    if (text == shownFontName && !text.empty()) return true;
    // A family named without regard to case is the font; any other text names none.
    if (const std::string name = fontCanonicalName(text); !name.empty() && TextEqualIgnoringCase(name, text)) return true;
    AlertFieldMessage(kUnknownFontAlert, dialogId(), item);
    return false;
}

// A row chosen in the text colour list: the colour (none included) goes to the selection,
// recomposed, as one undo step; the new-colour row cancelled changes nothing.
void TextAttributePane::applyColourRow() {
    const std::vector<int32_t> rows = DlgListSelectedRows(colourListItem());
    if (rows.empty()) return;
    // Starts from the shown colour, so if the call leaves it alone the comparison below finds no
    // change.
    int16_t colour = shownColour;
    chooseColourRow(colourListItem(), rows.front(), -1, true, colour);
    rebuildDependentPopup(kTextColourPopup, colourListItem());
    CommandStory* cs = commandStory();
    // The code for no colour is let in by name because it is not among the values from 0 up; other
    // negative values neither reach the text nor become the shown colour.
    if ((colour >= 0 || colour == kColourNone) && cs) {
        ItemObject* box = currentItem();
        if ((colour != shownColour || (box && isInConstrainedGroup(box))) && cs->canRecordTextUndo(kUndoTextChange)) {
            applyAttributeToStory(cs, kTextColourKind, colour);
            RequestUiUpdate(kUiRefreshMenus);
        }
        shownColour = colour;
    }
    // The choice decides whether the shades mean anything, so their states follow at once.
    colourStates(currentItem());
}

// With ownUndo the change goes through applyAttributeToStory; without it the story is changed
// directly, for use while an arrow press holds an undo action open. The answer tells whether the
// value differs, not whether it was applied.
bool TextAttributePane::applyPercentField(int16_t field, bool ownUndo) {
    CommandStory* cs = commandStory();
    Story* s = story();
    if (!cs || !s) return false;
    const Fixed value = percentFieldValue(field);
    // A blank field changes nothing: it never applies as a shade.
    if (value == kBlankField) return false;
    const int16_t kind = field == kTextShadeField ? kTextShadeKind : kTextSecondShadeKind;
    bool changed = value != cs->currentValue(kind);
    if (field == kSecondPercentField) {
        // The second percentage is compared with the one last shown or entered, not with the
        // story. It is remembered before the confirmation, so the same value is not asked about
        // twice.
        changed = value != lastSecondPercentage;
        if (changed) {
            lastSecondPercentage = value;
            AttributeChangeCheck check;
            initAttributeChangeCheck(check);
            if (!confirmAttributeChange(check, s->ref(), kTextSecondShadeKind, value)) return false;
        }
    }
    ItemObject* box = currentItem();
    if ((!changed && !(box && isInConstrainedGroup(box))) || !cs->canRecordTextUndo(kUndoTextChange)) return changed;
    if (ownUndo) {
        applyAttributeToStory(cs, kind, value);
    } else {
        // The selection is taken off the display while its text changes. This path recomposes the
        // story itself.
        cs->showSelection(false);
        cs->applyAttribute(kind, value);
        cs->showSelection(true);
        cs->recompose();
    }
    return changed;
}

int32_t TextAttributePane::textAttributeItemHit(int32_t subCode, intptr_t value, int16_t item) {
    // The pane's own itemHit goes first, and a nonzero answer from it keeps the shared handling
    // below from running.
    if (const int32_t answer = itemHit(subCode, value, item)) return answer;
    if (!currentItem()) return 0;
    if (item == colourListItem() && (subCode == kHitRowPicked || subCode == kHitRowChosen)) {
        applyColourRow();
        return 1;
    }
    if (item >= kPlainButton && item <= kLastStyleButton) {
        if (subCode != kHitClick) return 0;
        CommandStory* cs = commandStory();
        if (cs && currentDocument()) {
            const uint16_t mask = item == kPlainButton ? 0 : kStyleButtonMasks[item - kFirstStyleButton];
            bool go = true;
            // Only a style with one of the two lowest bits needs the confirmation; the others, and
            // plain with its mask of 0, go straight on.
            if (mask & 0x0003) {
                AttributeChangeCheck check;
                initAttributeChangeCheck(check);
                go = confirmAttributeChange(check, story()->ref(), kCharacterStyleFlags, mask);
            }
            if (go) toggleTypeStyle(cs, mask);
        }
        // Set from the story again even if the change was refused, so that the clicked button does
        // not show a style the text lacks.
        styleButtonStates(currentItem());
        return 1;
    }
    switch (item) {
    case kFontField:
        if (subCode == kHitEditingEnded) return checkFontField(kFontField) ? 1 : kFieldRefused;
        [[fallthrough]];
    case kSizeField:
        if (subCode == kHitRowChosen) {
            if (item == kSizeField) {
                const int32_t row = DlgGetItemValue(kSizeField);
                // The chosen size is written into the field first, because applyFontAndSize reads
                // it from there.
                if (row >= 0 && row < int32_t(std::size(kStandardSizes))) DlgSetItemFixed(kSizeField, kStandardSizes[row] << 16);
            }
            applyFontAndSize(item == kFontField, item == kSizeField);
            return 1;
        }
        return subCode == kHitRedrawRequest ? 1 : 0;
    case kKernTrackUp:
    case kKernTrackDown:
        return stepKernTrackButton(subCode, value, item);
    case kTextShadeField:
    case kSecondPercentField:
        switch (subCode) {
        case kHitArrowPressed:
            // The press opens one undo action, the live changes fall into it, and the release
            // applies the last value and closes it, making a single step. The flag keeps a release
            // without a press from ending an action that was not begun here.
            beginUndoAction(kUndoItemChange, 0);
            percentUndoOpen_ = true;
            return 1;
        case kHitArrowReleased:
            applyPercentField(item, false);
            if (percentUndoOpen_) endUndoAction();
            percentUndoOpen_ = false;
            return 1;
        case kHitLiveChange:
            applyPercentField(item, false);
            return 1;
        case kHitChangeEnded:
            // The end of a change applies only with value 1, and then as a step of its own.
            if (value == 1) applyPercentField(item, true);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// The caller owns the menu it gets. If the string cannot be added, the menu is disposed of here
// and the answer is 0.
HMENU labelMenuOfString(int32_t stringId) {
    HMENU menu = MenuNew();
    if (menu && MenuAppendStringId(menu, stringId) <= 0) {
        MenuDispose(menu);
        return 0;
    }
    return menu;
}

// The five radios must have consecutive item numbers from first on. Their lock bits do not run in
// order: alignment 1 is bit 7 and alignment 2 is bit 6.
void showAlignmentRadios(ItemObject* box, int16_t first) {
    // Word 7's lock bits of alignments 0 to 4.
    static constexpr uint32_t kAlignLocks[5] = {1u << 5, 1u << 7, 1u << 6, 1u << 8, 1u << 9};
    CommandStory* story = storyOfTextBox(box);
    if (!story) return;
    const TextBoxPropertyRecord* r = textBoxPropertyRecord(textBoxPropertyIndex(box));
    const uint32_t locks = r ? r->words[7] : 0;
    const bool locked = currentStoryLocked();
    const int32_t alignment = story->currentValue(kTextParagraphChoice);
    for (int16_t i = 0; i < 5; ++i) {
        DlgSetItemState(int16_t(first + i), !(locks & kAlignLocks[i]) && !locked ? kItemEnabled : kItemDisabled);
        // A value that is none of 0 to 4 leaves all five radios off.
        DlgSetItemValue(int16_t(first + i), alignment == i ? 1 : 0);
    }
}

void setParagraphAlignment(int16_t item, int16_t first) {
    for (int16_t r = first; r < first + 5; ++r) DlgSetItemValue(r, r == item ? 1 : 0);
    // The command counts from 1, while the story's value counts from 0: with the first radio at
    // 33, item 35 passes 3 and the story then holds 2.
    setParagraphChoice(item - first + 1);
    RequestUiUpdate(kUiRefreshMenus);
}
