/*
 * Shares the field, undo and event handling of the palette's panes. A layout pane finds the
 * sub-pane shown in each of its holders, makes it the current dialog pane and passes the call on;
 * the Dlg calls work on the current pane, so that scope has to be in place first. The layout
 * remembers the id of the item it last showed, which decides whether a refresh is forced and
 * whether a commit may still go ahead. The field helpers use the blank value to mean "nothing to
 * apply".
 */
#include "panes/item_property_pane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "colour/ui/colour_dialog_support.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "panes/item_pane.h"
#include "panes/ruler_coordinates.h"
#include "undo/undo_stack.h"

namespace {

constexpr uint32_t kPaneHolderFlags = 3;
constexpr uint32_t kPaneForgetsItem = kDlgEventPaneHidden;  // 23

}  // namespace

void showPaneItem(int16_t item, bool shown) {
    // This also clears a disabled state, so a caller that wants a field disabled must set that
    // after this call.
    DlgSetItemState(item, kItemEnabled);
    DlgShowItem(item, shown);
}

void focusPaneField(int16_t item) {
    if (DlgGetItemState(item) & (kItemHidden | kItemDisabled)) return;
    DlgSetFocusItem(item);
    DlgSelectItemText(item, 0, 255);
}

Fixed typedFieldValue(int16_t item, const std::string* shownText, bool beyondLimits) {
    // Compared before the number is read: a field showing "0.3333" for a value with more digits
    // would otherwise write the rounded number back to the item.
    if (shownText && DlgGetItemText(item) == *shownText) return kBlankField;
    Fixed v = 0;
    const int32_t result = DlgGetItemFixedBeyondLimits(item, &v);
    return result == 0 || (beyondLimits && (result == -1 || result == 1)) ? v : kBlankField;
}

std::string fieldNumberText(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
    // "12.5000" becomes "12.5" and "3.0000" becomes "3". The four decimals are always there, so
    // stripping zeros stops at the point and cannot turn "100" into "1".
    std::string s = buffer;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative value prints as "-0.0000", which strips down to "-0".
    return s == "-0" ? "0" : s;
}

Fixed percentFieldValue(int16_t item) {
    const std::string text = DlgGetItemText(item);
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    while (end && (*end == ' ' || *end == '%')) ++end;
    // Refuses text without a number, text with anything but spaces and percent signs after it, and
    // the "inf" and "nan" that strtod accepts.
    if (end == begin || (end && *end) || !std::isfinite(v)) return kBlankField;
    // "50%" gives 0.5 * 65536 = 32768. The lower bound is one above the smallest Fixed, so that a
    // huge negative entry is not taken for the blank value.
    return static_cast<Fixed>(std::clamp<double>(std::round(v / 100.0 * 65536.0), kFixedMin + 1.0, kFixedMax));
}

void showPercentField(int16_t item, Fixed value) {
    DlgSetItemText(item, value == kBlankField ? std::string() : fieldNumberText(value / 65536.0 * 100.0) + "%");
}

// The undo kind of item values and geometry.
constexpr int16_t kUndoItemValues = 8;

void applyValueInOwnAction(const std::function<void()>& apply) {
    beginUndoAction(kUndoItemValues, 0);
    apply();
    endUndoAction();
}

void forEachSelectedItem(const std::function<void(ItemObject*)>& f) {
    ItemObject* current = currentItem();
    // The next member is looked up from the present one after f returns, so f must not delete the
    // item it is given.
    for (ItemObject* at = firstGroupMemberOrSelf(current); at; at = nextGroupMember(at, current))
        if (at->kind != kItemGroup) f(at);
}

// The caller keeps arrowUndoOpen between events, since press and release arrive as separate hits
// and the action stays open between them.
int32_t valueEditHit(int32_t detail, intptr_t value, bool& arrowUndoOpen, const std::function<void()>& apply) {
    enum : int32_t { kArrowPressed = 2, kArrowReleased = 3, kLiveChange = 5, kChangeEnded = 6 };
    switch (detail) {
    case kArrowPressed:
        beginUndoAction(kUndoItemValues, 0);
        arrowUndoOpen = true;
        return 1;
    case kArrowReleased:
        apply();
        // A release without a press seen here still applies the value, but must not close an
        // action that this field did not open.
        if (arrowUndoOpen) endUndoAction();
        arrowUndoOpen = false;
        return 1;
    case kLiveChange:
        apply();
        return 1;
    case kChangeEnded:
        // Other values are answered as handled too, but apply nothing.
        if (value == 1) applyValueInOwnAction(apply);
        return 1;
    default:
        return 0;
    }
}

int32_t ItemPropertySubPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kPaneEventValueEntered:
    case kPaneEventActivated:
        // Activation marks the pane as being edited, and an entered value ends that.
        activeFlag = event.code == kPaneEventActivated ? 1 : 0;
        return 1;
    case kPaneEventRefreshAll:
        // The sum is 998, which folds back to -2 with the forced mark, so panes redraw even while
        // the user edits one of them.
        refreshItemPane(kRefreshCurrentItem + kRefreshForced, 0);
        return 1;
    default:
        return 0;
    }
}

int32_t EmptySubPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventSetUp:
    case kDlgEventBeforeSetUp:
    case kDlgEventDefineItems:
        return 1;
    case kDlgEventTitle:
        return describe(event);
    case kDlgEventClose:
        return 0;
    default:
        return ItemPropertySubPane::handleEvent(event);
    }
}

int32_t ItemPropertyPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    // With the id cleared, a later commit no longer matches the item, and the next refresh treats
    // the item as changed.
    case kPaneForgetsItem:
        shownItemId = 0;
        return 0;
    case kDlgEventTitle:
        return describe(event);
    case kDlgEventDefineItems:
        for (int16_t holder : {1, 4, 3, 2})
            if (!DlgDefineItem(holder, DlgItemKind::paneArea) || !DlgSetItemFlags(holder, kPaneHolderFlags)) return 0;
        return 1;
    default:
        return 0;
    }
}

ItemPropertySubPane* ItemPropertyPane::shownSubPane(int16_t holder) {
    // Callers may have another pane current, and the holder numbers are looked up in the current
    // one.
    DlgPaneScope scope(this);
    const int32_t index = DlgGetPane(holder);
    return index < 0 ? nullptr : dynamic_cast<ItemPropertySubPane*>(DlgGetPaneAt(holder, index));
}

void ItemPropertyPane::refresh(int16_t code, int16_t refreshFlags) {
    const uint8_t kept = activeFlag;
    bool changed = false;
    if (const ItemObject* item = currentItem()) {
        // Must be worked out before the next line overwrites the remembered id.
        changed = item->itemId != shownItemId;
        shownItemId = item->itemId;
    }
    if (refreshFlags) activeFlag = 0;
    bool forced = false;
    const int16_t folded = foldRefreshCode(code, &forced);
    // Force is 0 in one case only: an unforced -2 while the layout is active and the item is the
    // same as before. Code 998, a different item or nonzero refreshFlags (which cleared activeFlag
    // above) all give 1.
    const int16_t force = forced ? 1 : (code == kRefreshCurrentItem && activeFlag == 1 && !changed ? 0 : 1);
    for (int16_t holder = kFirstPaneHolder; holder <= kLastPaneHolder; ++holder) {
        ItemPropertySubPane* sub = shownSubPane(holder);
        if (!sub) continue;
        DlgPaneScope scope(sub);
        sub->activeFlag = childFlag;
        sub->refresh(folded, force);
    }
    activeFlag = kept;
}

void ItemPropertyPane::commit() {
    const ItemObject* item = currentItem();
    // If the selection has moved on, the typed values belong to another item and are dropped; the
    // active mark is cleared either way.
    if (item && item->itemId == shownItemId) {
        for (int16_t holder = kFirstPaneHolder; holder <= kLastPaneHolder; ++holder) {
            if (ItemPropertySubPane* sub = shownSubPane(holder)) {
                DlgPaneScope scope(sub);
                sub->commit();
            }
        }
    }
    activeFlag = 0;
}

void ItemPropertyPane::focus(int16_t mode) {
    for (int16_t holder = kFirstPaneHolder; holder <= kLastPaneHolder; ++holder) {
        // Goes through all panes of a holder, not just the shown one. The layout must be current
        // again for the count and lookup, as each sub-pane's scope covers only its own call.
        DlgPaneScope own(this);
        for (int32_t i = 0; i < DlgGetPaneCount(holder); ++i) {
            auto* sub = dynamic_cast<ItemPropertySubPane*>(DlgGetPaneAt(holder, i));
            if (!sub) continue;
            DlgPaneScope scope(sub);
            sub->focus(mode);
        }
    }
}

void ItemPropertyPane::documentChanged(int32_t bits) {
    for (int16_t holder = kFirstPaneHolder; holder <= kLastPaneHolder; ++holder) {
        if (ItemPropertySubPane* sub = shownSubPane(holder)) {
            DlgPaneScope scope(sub);
            sub->documentChanged(bits);
        }
    }
}
