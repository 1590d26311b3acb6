/*
 * Turns dialog events into reads and writes on the selected text boxes for two panes. Set-up ends
 * in refresh, which reduces the selection to one common value per field through commonValue and
 * shows it. A hit travels the other way: the apply methods read the controls and hand a small
 * change function to applyToSelectedBoxes, which runs it on the boxes. Events a pane doesn't
 * consume go on to ItemPropertySubPane.
 */
#include "panes/box_option_panes.h"

#include <functional>

#include "items/current_item.h"
#include "items/item_accessors.h"
#include "items/item_object.h"
#include "items/text_box_item.h"
#include "panes/geometry_values.h"
#include "panes/item_pane.h"
#include "toolbox/interface_requests.h"
#include "undo/undo_stack.h"

namespace {

// Negative, so it can't equal a row number, a check value or an entry of the pair table, nor a
// measure the field accepts, as that range starts at 0.
constexpr int32_t kMixed = -1;

// Fields 33 and 34 of each flow choice (1 to 4).
struct FlowPair {
    uint8_t field33, field34;
};
// Indexed by radio number minus 1, so radio 2 gives {0, 1}. The four rows cover each combination
// of 0 and 1 once, which means at most one radio can match a box.
constexpr FlowPair kFlowPairs[4] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};

// A box linked into a chain keeps fields 35 and 36.
bool linkedIntoChain(const ItemObject* item) { return item->nextBox || item->previousBox; }

// The common value of the selected text boxes (kMixed when they differ, or none).
int32_t commonValue(const std::function<int32_t(const TextBoxItem&)>& read) {
    int32_t common = kMixed;
    bool first = true;
    forEachSelectedItem([&](ItemObject* item) {
        const auto* box = dynamic_cast<const TextBoxItem*>(item);
        if (!box) return;
        const int32_t v = read(*box);
        // Values 1, 0, 0 give 1, then kMixed, and the last 0 differs from kMixed, so the result
        // stays mixed once two boxes disagree.
        if (first) common = v;
        else if (common != v) common = kMixed;
        first = false;
    });
    return common;
}

// Each selected text box, inside one undo action; the interface refreshes when anything
// changed.
void applyToSelectedBoxes(const std::function<bool(TextBoxItem&)>& change) {
    bool changed = false;
    {
        UndoActionScope undo(kItemValuesUndoKind);
        forEachSelectedItem([&](ItemObject* item) {
            auto* box = dynamic_cast<TextBoxItem*>(item);
            if (!box) return;
            UndoGroupScope group(kItemValuesUndoKind, 0, box);
            // The |= runs change for each box even after changed is true; a short-circuiting ||
            // would stop at the first box that changed.
            changed |= change(*box);
        });
    }
    if (changed) RequestUiUpdate(1);
}

void setStates(int16_t first, int16_t last, bool enabled) {
    for (int16_t i = first; i <= last; ++i) DlgSetItemState(i, enabled ? kItemEnabled : kItemDisabled);
}

}  // namespace

// ---- The flow pane ----

int32_t BoxFlowPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event);
    case kDlgEventDefineItems:
        // Defined as check boxes, so the pane keeps a single one set itself: refresh and apply
        // write all four values each time.
        for (int16_t i = kBoxFlowFirstRadio; i <= kBoxFlowLastRadio; ++i) DlgDefineItem(i, DlgItemKind::checkBox);
        for (int16_t i = 5; i <= 8; ++i) DlgDefineItem(i, DlgItemKind::label);
        return 1;
    case kDlgEventBeforeSetUp:
        return 1;
    case kDlgEventSetUp:
        refresh(kRefreshCurrentItem, 1);
        return 1;
    case kDlgEventItemHit:
        if (event.item >= kBoxFlowFirstRadio && event.item <= kBoxFlowLastRadio && event.detail == kHitClick) {
            apply(event.item);
            return 1;
        }
        break;
    default:
        break;
    }
    return ItemPropertySubPane::handleEvent(event);
}

void BoxFlowPane::refresh(int16_t code, int16_t force) {
    if (code != kRefreshCurrentItem || !(force & 0xFF)) return;
    shownItem = currentItem();
    setStates(kBoxFlowFirstRadio, kBoxFlowLastRadio, shownItem && !shownItem->editLock.locked());
    const int32_t f33 = commonValue([](const TextBoxItem& b) { return int32_t(b.field33Value); });
    const int32_t f34 = commonValue([](const TextBoxItem& b) { return int32_t(b.field34Value); });
    for (int16_t r = kBoxFlowFirstRadio; r <= kBoxFlowLastRadio; ++r) {
        const FlowPair& p = kFlowPairs[r - kBoxFlowFirstRadio];
        DlgSetItemValue(r, f33 != kMixed && f34 != kMixed && p.field33 == f33 && p.field34 == f34 ? 1 : 0);
    }
}

void BoxFlowPane::apply(int16_t radio) {
    if (!currentItem()) return;
    for (int16_t r = kBoxFlowFirstRadio; r <= kBoxFlowLastRadio; ++r) DlgSetItemValue(r, r == radio ? 1 : 0);
    const FlowPair p = kFlowPairs[radio - kBoxFlowFirstRadio];
    applyToSelectedBoxes([&](TextBoxItem& box) {
        if (box.field33Value == p.field33 && box.field34Value == p.field34) return false;
        // A setter returns 0 on success. Both run whatever the first one gave, and one success is
        // enough to report the box as changed.
        bool done = box.setTextBoxField33(&p.field33, nullptr) == 0;
        done |= box.setTextBoxField34(&p.field34, nullptr) == 0;
        return done;
    });
}

// ---- The options pane ----

int32_t TextBoxOptionsPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event);
    case kDlgEventDefineItems:
        for (int16_t i : {1, 3, 6}) DlgDefineItem(i, DlgItemKind::label);
        DlgDefineItem(kBoxOptionsFlowPopup, DlgItemKind::popup);
        DlgDefineItem(kBoxOptionsSecondPopup, DlgItemKind::popup);
        DlgDefineItem(kBoxOptionsCheck, DlgItemKind::checkBox);
        DlgDefineNumericItem(kBoxOptionsMeasure, 0, kBoxOptionsMeasureLimit, 108);
        return 1;
    case kDlgEventBeforeSetUp:
        return 1;
    case kDlgEventSetUp:
        for (int16_t popup : {kBoxOptionsFlowPopup, kBoxOptionsSecondPopup}) {
            // Emptying first keeps the list at three rows if set-up runs again; the rows have to
            // be there before refresh below selects one.
            DlgListClear(popup);
            for (int32_t row = 0; row < kBoxOptionsPopupRows; ++row) {
                int32_t at = -1;
                DlgListAddRow(popup, kDlgRowEnd, &at);
            }
        }
        DlgSetItemFixed(kBoxOptionsMeasure, 0);
        refresh(kRefreshCurrentItem, 1);
        return 1;
    case kDlgEventItemHit:
        if (!currentItem()) break;
        if ((event.item == kBoxOptionsFlowPopup || event.item == kBoxOptionsSecondPopup) &&
            event.detail == kHitRowChosen) {
            apply();
            return 1;
        }
        if (event.item == kBoxOptionsCheck && event.detail == kHitClick) {
            apply();
            refresh(kRefreshCurrentItem, 1);
            return 1;
        }
        if (event.item == kBoxOptionsMeasure && event.detail == kHitRowChosen) {
            applyMeasure();
            return 1;
        }
        break;
    case kPaneEventValueEntered:
        // A value typed for one item must not land on another that became current meanwhile, hence
        // the comparison with shownItem, which refresh stored. The event still goes on to the base
        // class.
        if (event.item == kBoxOptionsMeasure && currentItem() && currentItem() == shownItem) applyMeasure();
        break;
    default:
        break;
    }
    return ItemPropertySubPane::handleEvent(event);
}

void TextBoxOptionsPane::refresh(int16_t code, int16_t force) {
    if (code != kRefreshCurrentItem || !(force & 0xFF)) return;
    ItemObject* item = currentItem();
    shownItem = item;
    const bool locked = !item || item->editLock.locked();
    setStates(1, kBoxOptionsMeasure, !locked);
    const int32_t check = commonValue([](const TextBoxItem& b) { return int32_t(b.flipHorizontal); });
    // Mixed has to be tested first: kMixed is -1, which is nonzero and would otherwise show as
    // checked.
    DlgSetItemValue(kBoxOptionsCheck, check == kMixed ? 2 : check ? 1 : 0);
    const int32_t f35 = commonValue([](const TextBoxItem& b) { return int32_t(b.field35Value); });
    const int32_t f36 = commonValue([](const TextBoxItem& b) { return int32_t(b.field36Value); });
    // -1 selects no row; it stands for mixed and also for a stored value past the three rows, such
    // as 3.
    DlgSetItemValue(kBoxOptionsFlowPopup, f35 == kMixed || f35 >= kBoxOptionsPopupRows ? -1 : f35);
    DlgSetItemValue(kBoxOptionsSecondPopup, f36 == kMixed || f36 >= kBoxOptionsPopupRows ? -1 : f36);
    const int32_t measure = commonValue([](const TextBoxItem& b) { return b.geometry.words[0]; });
    // The empty text is what applyMeasure looks for to leave differing boxes alone.
    if (measure == kMixed) DlgSetItemText(kBoxOptionsMeasure, "");
    else DlgSetItemFixed(kBoxOptionsMeasure, measure);
    // Has to follow setStates, which would enable these items again. Row 2 is for display here,
    // whatever field 35 holds.
    if (item && item->kind != kItemGroup && linkedIntoChain(item)) {
        DlgSetItemState(1, kItemDisabled);
        DlgSetItemState(kBoxOptionsFlowPopup, kItemDisabled);
        DlgSetItemValue(kBoxOptionsFlowPopup, 2);
    }
}

void TextBoxOptionsPane::apply() {
    // A popup hit comes after the dialog manager chose the row; a check box click toggled it.
    const int32_t check = DlgGetItemValue(kBoxOptionsCheck);
    const int32_t row35 = DlgGetItemValue(kBoxOptionsFlowPopup), row36 = DlgGetItemValue(kBoxOptionsSecondPopup);
    applyToSelectedBoxes([&](TextBoxItem& box) {
        bool done = false;
        // The mixed state 2 fails this test, so each box keeps its own flag when just a popup was
        // changed.
        if (check == 0 || check == 1) {
            const uint8_t v = uint8_t(check);
            if (v != box.flipHorizontal) done |= box.setItemField9(&v, nullptr) == 0;
        }
        // A box linked into a chain keeps fields 35 and 36, whatever the popups show.
        if (linkedIntoChain(&box)) return done;
        // Row -1 must be refused before the cast, since uint8_t(-1) is 255 and could pass for a
        // new value. The comparison also keeps a hit on one control from rewriting the others'
        // unchanged fields.
        if (row35 >= 0 && row35 < kBoxOptionsPopupRows && uint8_t(row35) != box.field35Value) {
            const uint8_t v = uint8_t(row35);
            done |= box.setTextBoxField35(&v, nullptr) == 0;
        }
        if (row36 >= 0 && row36 < kBoxOptionsPopupRows && uint8_t(row36) != box.field36Value) {
            const uint8_t v = uint8_t(row36);
            done |= box.setTextBoxField36(&v, nullptr) == 0;
        }
        return done;
    });
}

void TextBoxOptionsPane::applyMeasure() {
    // An empty field (mixed) or a value the field refuses changes nothing.
    Fixed value = 0;
    if (DlgGetItemText(kBoxOptionsMeasure).empty() || DlgGetItemFixed(kBoxOptionsMeasure, &value) != 0) return;
    applyToSelectedBoxes([&](TextBoxItem& box) {
        if (box.geometry.words[0] == value) return false;
        // The setter takes the whole geometry, so a copy with one word replaced carries the others
        // over unchanged.
        ItemGeometry geometry = box.geometry;
        geometry.words[0] = value;
        return box.setItemGeometry(&geometry, nullptr) == 0;
    });
}
