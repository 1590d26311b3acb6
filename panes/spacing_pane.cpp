/*
 * Drives the pane through which the user aligns items or spreads them out. Dialog events arrive in
 * handleEvent, which parses field text into working copies of the space, offset, mode and formats,
 * limits them and shares them with the settings. A button press passes the settings to the align
 * or distribute run, which may change a value, so the pane reads it back and records it as
 * applied. Two short lists of recent values are shared by the panes and outlive them. Set-up has
 * to come first, since it loads the no-space text that parsing and display compare with.
 */
#include "panes/spacing_pane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "geometry/fixed_values.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "panes/item_pane.h"
#include "resources/resource_list.h"

// Filled at the title event and emptied again at close, so it holds a context only between the
// two.
Handle spacingPaneResourceContext;

namespace {
// The spacing pane set up and not yet closed.
SpacingPane* openSpacingPane = nullptr;
}  // namespace

// Does nothing while no pane is set up. The mode is stored first because the restore chooses
// between the space and the offset by it.
void restoreOpenSpacingPaneValues(int32_t mode) {
    if (!openSpacingPane) return;
    openSpacingPane->relativeTo = mode;
    openSpacingPane->restoreAppliedSpaceValues();
}

// Made on the first call and kept until exit, so the recent values survive the closing of a pane.
SpacingRecentValues& spacingRecentValues() {
    static SpacingRecentValues values;
    return values;
}

namespace {

// Marks an unused slot. A space of 0 is a real value, so its marker is -1; an offset of 0 always
// has its own row and needs no slot, so 0 can be the marker.
constexpr Fixed kEmptySpaceSlot = -1, kEmptyOffsetSlot = 0;
constexpr Fixed kMostPercentSpace = 10 * kFixedOne;          // 1000 %
constexpr Fixed kLeastPercentOffset = -(kFixedOne / 2);      // -50 %
constexpr Fixed kMostMeasuredOffset = 36 * kFixedOne;
// Indexed by the relative mode, so the order must stay items, page, spread. The hit handler gets
// the mode by subtracting the first id, so the ids must also be consecutive.
constexpr int16_t kRelativeRadios[3] = {kRelativeItemsRadio, kRelativePageRadio, kRelativeSpreadRadio};

// The types of buttons 4 to 17.
constexpr int32_t kButtonTypes[kLastSpacingButton - kFirstSpacingButton + 1] = {
    kAlignBottoms, kAlignVerticalCentres, kAlignTops,                                  // 4 to 6
    kSpaceTops, kSpaceVerticalCentres, kSpaceBottoms, kSpaceVerticalGaps,              // 7 to 10
    kSpaceLefts, kSpaceHorizontalCentres, kSpaceRights, kSpaceHorizontalGaps,          // 11 to 14
    kAlignRights, kAlignHorizontalCentres, kAlignLefts,                                // 15 to 17
};

// The number of a field's text in the format: a percentage of 1.0 = 100 %, else points.
Fixed parseValue(const std::string& text, int16_t format) {
    // Reading stops at the first character that is not part of the number, so "50%" gives 50, then
    // 0.5, then 32768. Text without a number gives 0.
    const double v = std::strtod(text.c_str(), nullptr);
    const double scaled = std::round((format == kPercentFormat ? v / 100.0 : v) * 65536.0);
    // Clamped while still a double, because converting an out-of-range double to an integer is
    // undefined.
    return static_cast<Fixed>(std::clamp<double>(scaled, kFixedMin, kFixedMax));
}
// The text alone decides: "20" typed into a field that showed percentages switches it to a
// measure.
int16_t formatOfText(const std::string& text) {
    return text.find('%') != std::string::npos ? kPercentFormat : kMeasureFormat;
}

// The member group the pane works on: a constrained group's member stands for its group.
ItemObject* spacingItem() {
    // Climbs one level at most, and leaves a group as it is even when that group is itself a
    // member.
    ItemObject* item = currentItem();
    if (item && item->kind != kItemGroup && isInConstrainedGroup(item) && item->parent) item = item->parent;
    return item;
}

// Bit 0 of groupFlags tells a selection group from other groups.
bool isSelection(const ItemObject* item) { return item && item->kind == kItemGroup && (item->groupFlags & 1); }

}  // namespace

// The reverse of parseValue: 32768 reads "50%" in the percent format and 0.5 as a measure.
std::string spacingValueText(Fixed value, int16_t format) {
    if (format == kPercentFormat) return fieldNumberText(value / 65536.0 * 100.0) + "%";
    return fieldNumberText(value / 65536.0);
}

// The working copies are read through settings, so settings must be initialised before them, which
// means declared before them in the class.
SpacingPane::SpacingPane()
    : ItemPropertySubPane(kSpacingPaneDialogId),
      settings(spaceAlignSettings()),
      offsetValue(settings->offsetValue),
      spaceValue(settings->spaceValue),
      relativeTo(settings->relativeTo),
      spaceFormat(settings->spaceFormat),
      offsetFormat(settings->offsetFormat) {}

// Covers a pane destroyed without a close event. The comparison keeps another pane's registration
// intact.
SpacingPane::~SpacingPane() {
    if (openSpacingPane == this) openSpacingPane = nullptr;
}

int32_t SpacingPane::handleEvent(DialogEvent& event) {
    if (event.code == kPaneEventValueEntered) {
        ItemPropertySubPane::handleEvent(event);
        if (event.item != kSpaceField || !currentItem()) return 0;
        const bool none = DlgGetItemText(kSpaceField) == noneText;
        event.result = none ? 1 : 0;
        if (none) {
            spaceValue = kSpaceEvenly;
        } else {
            parseSpaceField();
            spacingStates();
        }
        return 1;
    }
    // The base class sees each remaining event first; a nonzero answer from it ends the handling
    // here.
    if (ItemPropertySubPane::handleEvent(event)) return 1;
    switch (event.code) {
    case kDlgEventTitle:
        describe(event);
        spacingPaneResourceContext = resourceContext();
        return 1;
    case kDlgEventBeforeSetUp:
        paneDialog = dialog();
        return 1;
    case kDlgEventDefineItems:
        DlgDefineItem(kSpaceField, DlgItemKind::popup);
        DlgDefineItem(kOffsetField, DlgItemKind::popup);
        for (int16_t item : {kSpaceListButton, kOffsetListButton}) DlgDefineItem(item, DlgItemKind::button);
        for (int16_t item = kFirstSpacingButton; item <= kLastSpacingButton; ++item) DlgDefineItem(item, DlgItemKind::button);
        for (int16_t radio : kRelativeRadios) DlgDefineItem(radio, DlgItemKind::checkBox);
        return 1;
    case kDlgEventSetUp: {
        paneDialog = dialog();
        openSpacingPane = this;
        // Must be loaded before the rows are built: it is the text of the space list's first row,
        // which updateRecentList keeps when it rebuilds the rest.
        noneText = interfaceString(kNoSpaceTextString);
        int32_t row = 0;
        DlgListAddRow(kSpaceField, -3, &row);
        DlgListSetRowText(kSpaceField, row, noneText);
        DlgSetItemText(kSpaceField, noneText);
        updateRecentList(kSpaceField, true);
        updateRecentList(kOffsetField, true);
        DlgSetItemValue(kRelativeItemsRadio, 1);
        refresh(kRefreshCurrentItem, 1);
        return 0;
    }
    case kDlgEventItemHit:
        return spacingItemHit(event.item, event.detail);
    case kDlgEventClose:
        // The next pane's constructor starts from these settings, so the values carry over from
        // one pane to the next.
        settings->spaceValue = spaceValue;
        settings->spaceFormat = spaceFormat;
        settings->offsetValue = offsetValue;
        settings->offsetFormat = offsetFormat;
        noneText.clear();
        spacingPaneResourceContext = Handle{};
        if (openSpacingPane == this) openSpacingPane = nullptr;
        return 0;
    default:
        return 0;
    }
}

// Resets both copies, since refresh would otherwise take a space of 0 or more back from the
// settings. The format stays as it was.
void SpacingPane::clearSpace() {
    spaceValue = kSpaceEvenly;
    settings->spaceValue = kSpaceEvenly;
    settings->spaceFormat = spaceFormat;
}

// Acts only on the current-item code with a nonzero low byte in force. The item is looked up first
// because spacingStates judges the controls by shownItem.
void SpacingPane::refresh(int16_t code, int16_t force) {
    if (code != kRefreshCurrentItem || !(force & 0xFF)) return;
    shownItem = spacingItem();
    relativeTo = settings->relativeTo;
    // A given space has a meaning only relative to items, so the other modes drop it.
    if (relativeTo != kRelativeToItems) clearSpace();
    else if (spaceValue == kSpaceEvenly && settings->spaceValue >= 0) spaceValue = settings->spaceValue;
    showSpacingFields();
    spacingStates();
}

// Reacts to the bit of value 4 alone. Passing true rewrites the rows from the same slots, so no
// recent value is added or lost.
void SpacingPane::documentChanged(int32_t bits) {
    if (!(bits & 4)) return;
    if (spaceFormat != kPercentFormat) updateRecentList(kSpaceField, true);
    if (offsetFormat != kPercentFormat) updateRecentList(kOffsetField, true);
}

bool SpacingPane::spacingPaneCommand(int16_t command) { return runSpaceAlignCommand(*settings, command); }

int32_t SpacingPane::spacingItemHit(int16_t item, int32_t detail) {
    if (item == kSpaceField || item == kOffsetField) {
        // A row chosen is taken when the editing ends.
        if (detail == kHitListRowChosen) return 1;
        if (detail != kHitEditingEnded) return 0;
        if (item == kSpaceField) {
            if (DlgGetItemText(kSpaceField) == noneText) {
                spaceValue = kSpaceEvenly;
                showSpacingFields();
            } else {
                parseSpaceField();
            }
        } else {
            parseOffsetField();
        }
        // Has to follow the parsing, as it reads the parsed value, its format and its clamped
        // flag.
        updateRecentList(item, false);
        showSpacingFields();
        spacingStates();
        return 0;
    }
    if (detail != kHitClick) return 0;
    if (item >= kFirstSpacingButton && item <= kLastSpacingButton) {
        runSpacingItem(item);
        return 1;
    }
    if (item >= kRelativeItemsRadio && item <= kRelativeSpreadRadio) {
        if (item != kRelativeItemsRadio) {
            clearSpace();
            showSpacingFields();
        }
        const int32_t mode = item - kRelativeItemsRadio;
        if (mode != relativeTo) {
            // The flags describe a limit met under the former mode and would mislead
            // updateRecentList under the new one.
            spaceClamped = offsetClamped = 0;
            relativeTo = mode;
        }
        settings->relativeTo = mode;
        spacingStates();
        return 1;
    }
    return 0;
}

// Takes either a button number or a command id. Button 7 gives index 3 in the table, which is
// kSpaceTops; an id without a type returns false before anything is run.
bool SpacingPane::runSpacingItem(int16_t item) {
    int32_t type = -1;
    if (item >= kFirstSpacingButton && item <= kLastSpacingButton) type = kButtonTypes[item - kFirstSpacingButton];
    else spaceAlignTypeOfCommand(*settings, item, &type);
    if (type < 0) return false;
    settings->lastType = type;
    settings->lastRelativeTo = relativeTo;
    {
        DlgPaneScope scope(this);
        if (isDistributeType(type)) distributeCurrentItem(*settings, type);
        else alignCurrentItem(*settings, type);
        // A value the run held to what the items allow comes back into the field.
        if (relativeTo != kRelativeToItems) {
            // The run works on the settings, so a difference from the pane's copy means the value
            // was changed there. Only the value that belongs to the mode is recorded as applied:
            // the offset here, the space below.
            if (offsetClamped || settings->offsetValue != offsetValue) {
                offsetValue = settings->offsetValue;
                updateRecentList(kOffsetField, false);
            }
            settings->appliedOffset = offsetValue;
            settings->appliedOffsetFormat = offsetFormat;
        } else {
            if (spaceClamped || settings->spaceValue != spaceValue) {
                spaceValue = settings->spaceValue;
                updateRecentList(kSpaceField, false);
            }
            settings->appliedSpace = spaceValue;
            settings->appliedSpaceFormat = spaceFormat;
        }
        showSpacingFields();
    }
    return true;
}

void SpacingPane::parseSpaceField() {
    const std::string text = DlgGetItemText(kSpaceField);
    if (text == noneText) {
        spaceValue = kSpaceEvenly;
        return;
    }
    relativeTo = kRelativeToItems;
    // Entering a space implies the items mode. The settings must say so before the reference
    // rectangle is taken, because that rectangle depends on their mode.
    settings->relativeTo = kRelativeToItems;
    const int16_t format = formatOfText(text);
    Fixed value = parseValue(text, format);
    // Any negative number means even spacing, so "-5" acts like the no-space text.
    if (value < 0) value = kSpaceEvenly;
    Fixed limit = kMostPercentSpace;
    if (format != kPercentFormat) {
        FixedRect r{};
        spaceAlignReferenceRect(*settings, shownItem ? shownItem : spacingItem(), &r, true);
        // The larger side is the limit because one space value serves both directions. The 64-bit
        // subtraction keeps a wide rectangle from overflowing.
        limit = saturateToFixed(std::max(int64_t{r.right} - r.left, int64_t{r.bottom} - r.top));
    }
    spaceClamped = 0;
    if (value > limit) {
        value = limit;
        spaceClamped = 1;
    }
    // Slots hold bare numbers without a format, so old ones would be misread after a change: 32768
    // is 50% or 0.5. Even spacing has no format and leaves the list alone.
    if (value != kSpaceEvenly && format != spaceFormat) {
        clearRecentList(kSpaceField);
        spaceFormat = format;
    }
    spaceValue = value;
    settings->spaceValue = value;
    settings->spaceFormat = spaceFormat;
}

void SpacingPane::parseOffsetField() {
    const std::string text = DlgGetItemText(kOffsetField);
    const int16_t format = formatOfText(text);
    Fixed value = parseValue(text, format);
    offsetClamped = 0;
    if (format == kPercentFormat) {
        // Percentages run from -50% to 0: "-80%" becomes -50%, and a positive one becomes 0.
        value = std::clamp(value, kLeastPercentOffset, Fixed{0});
    } else if (value < 0) {
        FixedRect r{};
        spaceAlignReferenceRect(*settings, shownItem ? shownItem : spacingItem(), &r, false);
        // A negative measure may reach half the longer side: for a rectangle 600 by 400 the least
        // offset is -300.
        const Fixed least = saturateToFixed(-std::max(int64_t{r.right} - r.left, int64_t{r.bottom} - r.top) / 2);
        if (value < least) {
            value = least;
            offsetClamped = 1;
        }
    } else if (value > kMostMeasuredOffset) {
        value = kMostMeasuredOffset;
    }
    if (format != offsetFormat) {
        clearRecentList(kOffsetField);
        offsetFormat = format;
    }
    offsetValue = value;
    settings->offsetValue = value;
    settings->offsetFormat = offsetFormat;
}

// Slot 0 holds the older value and slot 1 the newer, so 30 entered over 10 and 20 leaves 20 and
// 30. With keep the slots stay untouched and only the rows are rebuilt.
void SpacingPane::updateRecentList(int16_t item, bool keep) {
    const bool space = item == kSpaceField;
    Fixed* slots = space ? spacingRecentValues().space : spacingRecentValues().offset;
    const Fixed empty = space ? kEmptySpaceSlot : kEmptyOffsetSlot;
    const int16_t format = space ? spaceFormat : offsetFormat;
    const Fixed value = space ? (spaceValue < 0 ? kEmptySpaceSlot : spaceValue) : offsetValue;
    const std::string text = spacingValueText(value, format);
    // Compares the shown texts, not the raw numbers, so two values that would read alike do not
    // get two rows.
    auto sameText = [&](Fixed slot) { return spacingValueText(slot, format) == text; };
    if (!keep) {
        [&] {
            if (value != empty && slots[1] == empty) {
                if (slots[0] == empty || sameText(slots[0])) slots[0] = value;
                else slots[1] = value;
                return;
            }
            // An offset that reads as 0 is already covered by the fixed first row.
            if (!space && sameText(0)) return;
            if (sameText(slots[0])) return;
            // A value the run lowered (a space) or raised (an offset) stands for the first.
            const bool clamped = space ? spaceClamped : offsetClamped;
            // With space slots 10 and 4, a space held to 4 moves to slot 0 and empties slot 1, so
            // 4 is not listed twice.
            if (clamped && (space ? value < slots[0] : value > slots[0])) {
                slots[0] = slots[1];
                slots[1] = sameText(slots[1]) ? empty : value;
                return;
            }
            if (sameText(slots[1])) return;
            slots[0] = slots[1];
            slots[1] = value;
        }();
    }
    // The rows again: the space keeps its no-space row; the offset starts with 0.
    const int32_t kept = space ? 1 : 0;
    while (DlgListRowCount(item) > kept) DlgListDeleteRow(item, DlgListRowCount(item) - 1);
    int32_t row = 0;
    if (!space) {
        DlgListAddRow(item, -3, &row);
        DlgListSetRowText(item, row, spacingValueText(0, format));
    }
    for (int i = 0; i < 2; ++i) {
        if (slots[i] == empty) continue;
        DlgListAddRow(item, -3, &row);
        DlgListSetRowText(item, row, spacingValueText(slots[i], format));
    }
}

// Empties rows and slots together. The offset's 0 row goes too and returns with the next
// updateRecentList.
void SpacingPane::clearRecentList(int16_t item) {
    const bool space = item == kSpaceField;
    const int32_t kept = space ? 1 : 0;
    while (DlgListRowCount(item) > kept) DlgListDeleteRow(item, DlgListRowCount(item) - 1);
    Fixed* slots = space ? spacingRecentValues().space : spacingRecentValues().offset;
    slots[0] = slots[1] = space ? kEmptySpaceSlot : kEmptyOffsetSlot;
}

void SpacingPane::restoreAppliedSpaceValues() {
    DlgPaneScope scope(this);
    const bool space = relativeTo == kRelativeToItems;
    const int16_t item = space ? kSpaceField : kOffsetField;
    Fixed& working = space ? spaceValue : offsetValue;
    int16_t& format = space ? spaceFormat : offsetFormat;
    const Fixed applied = space ? settings->appliedSpace : settings->appliedOffset;
    const int16_t appliedFormat = space ? settings->appliedSpaceFormat : settings->appliedOffsetFormat;
    // Taken before format is overwritten, because format is a reference to the pane's own member.
    const bool differs = format != appliedFormat;
    if (differs) {
        clearRecentList(item);
        (space ? spacingRecentValues().space : spacingRecentValues().offset)[0] = applied;
    }
    working = applied;
    format = appliedFormat;
    // After a format change the applied value already sits in slot 0, so the list is only rebuilt;
    // otherwise the value is entered like a typed one.
    updateRecentList(item, differs);
    (space ? settings->spaceValue : settings->offsetValue) = applied;
    (space ? settings->spaceFormat : settings->offsetFormat) = appliedFormat;
    showSpacingFields();
}

void SpacingPane::showSpacingFields() {
    DlgListSelectRow(kSpaceField, -1);
    DlgListSelectRow(kOffsetField, -1);
    DlgSetItemText(kSpaceField, spaceValue < 0 ? noneText : spacingValueText(spaceValue, spaceFormat));
    DlgSetItemText(kOffsetField, spacingValueText(offsetValue, offsetFormat));
}

void SpacingPane::spacingStates() {
    const ItemObject* item = shownItem;
    const bool multi = isSelection(item);
    auto enable = [](int16_t at, bool on) { DlgSetItemState(at, on ? kItemEnabled : kItemDisabled); };
    enable(kRelativeItemsRadio, multi);
    enable(kRelativePageRadio, true);
    // On a spread of one page this mode would add nothing to the page mode.
    enable(kRelativeSpreadRadio, item && spreadPageCount(item) >= 2);
    enable(kSpaceField, multi);
    enable(kSpaceListButton, multi);
    // A single item has no other members to line up with, so it can be aligned only against its
    // page or spread.
    for (int16_t at : {4, 5, 6, 15, 16, 17}) enable(at, multi || relativeTo != kRelativeToItems);
    // Even spacing moves what lies between the outer members, and two members have nothing between
    // them. A given space, or the page or spread mode, makes the buttons useful again.
    const bool fewMembers = item && item->members.size() <= 2 && spaceValue == kSpaceEvenly && relativeTo == kRelativeToItems;
    for (int16_t at = 7; at <= 14; ++at) enable(at, multi && !fewMembers);
    enable(kOffsetField, relativeTo != kRelativeToItems);
    enable(kOffsetListButton, relativeTo != kRelativeToItems);
    for (int i = 0; i < 3; ++i) DlgSetItemValue(kRelativeRadios[i], relativeTo == i ? 1 : 0);
    lockStates();
}

// Only disables, so it must run after spacingStates has set the ordinary states, or those would
// switch controls back on.
void SpacingPane::lockStates() {
    // A move lock holds every control.
    if (!shownItem || !shownItem->moveLock.locked()) return;
    DlgSetItemState(kSpaceField, kItemDisabled);
    for (int16_t at = kSpaceListButton; at <= kOffsetField; ++at) DlgSetItemState(at, kItemDisabled);
}
