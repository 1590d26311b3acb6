/*
 * Works out which palette items are hidden, shown but unusable, or usable, and lays out the shade
 * items to match. The states gather in the map of a ColourDialogState: the rules pass a source
 * item's state on to other items, lowered by the colour ids or by the row selected in a popup, and
 * no state reaches the dialog until applyStates runs. The stacking step reads the same map, so the
 * blend angle's state must be settled before it. The usage filter stands apart and only reads a
 * usage table.
 */
#include "colour/ui/colours_palette_items.h"

#include <algorithm>

#include "colour/ui/colour_dialog_support.h"
#include "toolbox/api_error.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

IntRect rectOf(int16_t item) {
    IntRect r{};
    DlgGetItemRect(item, &r);
    return r;
}

// The rectangle moved so that its top is at y, its height kept.
IntRect withTop(IntRect r, int32_t y) {
    const int32_t height = r.bottom - r.top;
    r.top = static_cast<int16_t>(y);
    r.bottom = static_cast<int16_t>(y + height);
    return r;
}

// The state a target takes from a source of state s; a colour that is missing, several
// colours, or (when zeroCounts) a second id of 0 make it unusable.
int32_t followedState(int32_t s, int16_t colourId, int16_t secondId, bool zeroCounts) {
    // Hidden is passed on before the ids are looked at, so a missing colour cannot turn a hidden
    // item into a shown, disabled one.
    if (s == kItemHidden) return s;
    const bool usable = s != kItemDisabled && colourId != kRuleNoColour && secondId != kRuleMixedColours &&
                        !(zeroCounts && secondId == 0);
    return usable ? kItemEnabled : kItemDisabled;
}

}  // namespace

ColourDialogState::ColourDialogState(Handle paletteEntries) : states_(false, nullptr) {
    const int32_t size = paletteEntries && HandleIsValid(paletteEntries) ? HandleSize(paletteEntries) : 0;
    // A partial record at the end is not counted: 160 bytes give 160 / 76 + 1 = 3. A null or
    // invalid block gives 1.
    paletteEntryCount = size / kPaletteEntryBytes + 1;
    for (int16_t item : {kPaletteShadeItem, kPaletteBlendStyleItem, kPaletteBlendAngleItem, kPaletteFirstStyleRadio,
                         kPaletteColourListItem, kPaletteFrameTarget, kPaletteContentsTarget,
                         kPaletteBackgroundTarget, kPaletteSecondShadeItem})
        states_.valueRef(item) = kItemEnabled;
}

void ColourDialogState::applyStates() const {
    // Only entered items are touched; labels 23 and 24, which the constructor leaves out, keep
    // their look until something enters them.
    for (const auto& [item, value] : states_.entries()) {
        const auto number = static_cast<int16_t>(item);
        DlgShowItem(number, value != kItemHidden);
        if (value != kItemHidden) DlgSetItemState(number, value);
    }
}

bool stackItemsBelowBlendAngle(ColourDialogState& state) {
    const IntRect angle = rectOf(kPaletteBlendAngleItem);
    // With the angle at 100 to 120, the shade items start at 122, or at 102 when the angle is
    // hidden and they take its place.
    const int32_t y = (state.state(kPaletteBlendAngleItem) == kItemHidden ? angle.top : angle.bottom) + 2;
    const IntRect shade = withTop(rectOf(kPaletteShadeItem), y);
    const IntRect secondShade = withTop(rectOf(kPaletteSecondShadeItem), y);
    DlgSetItemRect(kPaletteShadeItem, shade);
    DlgSetItemRect(kPaletteSecondShadeItem, secondShade);
    for (int16_t label : {kPaletteAngleLabelItem, int16_t(kPaletteLabelItem)}) {
        const IntRect r = rectOf(label);
        DlgSetItemRect(label, withTop(r, y + (r.bottom - r.top) / 4));
    }
    IntRect list = rectOf(kPaletteColourListItem);
    // Only the top moves, so the list grows or shrinks while its bottom edge stays where it was.
    list.top = static_cast<int16_t>(secondShade.bottom + 2);
    return DlgSetItemRect(kPaletteColourListItem, list);
}

int32_t stateFromColour(int16_t sourceItem, int16_t targetItem, int16_t colourId, int16_t secondId,
                        ColourDialogState& state) {
    // Cleared first so that the code answered comes from this call and not from an earlier one.
    clearLastError();
    const int32_t s = followedState(state.state(sourceItem), colourId, secondId, true);
    state.state(targetItem) = s;
    return lastErrorCode();
}

void stateFromColourLoose(int16_t sourceItem, int16_t targetItem, int16_t colourId, int16_t secondId,
                          ColourDialogState& state) {
    const int32_t s = followedState(state.state(sourceItem), colourId, secondId, false);
    state.state(targetItem) = s;
}

int32_t& stateFromPopup(const PopupStateRule& rule) {
    ColourDialogState& state = *rule.state;
    int32_t s = state.state(rule.sourceItem);
    // A hidden source, or one the current dialog does not have, passes its state on unchanged.
    // Otherwise the selected row decides: with no row the colour stays 0, which enables the target
    // without the flag and disables it with the flag.
    if (s != kItemHidden && DlgGetCurrentRecord() && DlgGetCurrentRecord()->item(rule.sourceItem)) {
        const int32_t row = DlgGetItemInt(rule.sourceItem);
        int16_t colour = 0;
        if (row != -1) listRowColourId(rule.sourceItem, row, &colour);
        if (!rule.flag)
            s = colour == kRuleMixedColours ? kItemDisabled : kItemEnabled;
        else
            s = s != kItemDisabled && row != -1 && colour != 0 && colour != kRuleMixedColours ? kItemEnabled
                                                                                               : kItemDisabled;
    }
    int32_t* last = &state.state(rule.targetItem);
    *last = s;
    if (rule.thirdItem != -1) {
        last = &state.state(rule.thirdItem);
        *last = s;
    }
    return *last;
}

ColourUsageFilter coloursWithUsage(ColourUsageTable table, uint16_t mask) {
    ColourUsageFilter filter;
    filter.table = table;
    filter.mask = mask;
    if (!mask || !table || !HandleIsValid(table) || HandleSize(table) < int32_t(sizeof(ColourUsageHead)))
        return filter;
    // A head that claims more words than the block holds is damaged: nothing is read.
    const uint32_t stored = readRecord<ColourUsageHead>(*table, false).capacity;
    // Usage words take two bytes each: with 20 bytes after the head, a capacity of 10 is read and
    // one of 11 is refused.
    const uint32_t room = uint32_t(HandleSize(table) - int32_t(sizeof(ColourUsageHead))) / 2;
    if (stored > room) return filter;
    // Ids are signed 16-bit, so the walk ends at 32767 at the latest and the casts below cannot
    // turn negative.
    const uint32_t capacity = std::min<uint32_t>(stored, 0x8000u);
    for (uint32_t id = 0; id < capacity; ++id)
        if (handleTableEntry(table, static_cast<int16_t>(id)) & mask) filter.ids.push_back(static_cast<int16_t>(id));
    return filter;
}
