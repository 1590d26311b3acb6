/*
 * Keeps a tab ruler's record, the pane's fields and the paragraph tabs in step. Ruler gestures
 * arrive in rulerHit and field or radio changes in itemHit; both edit the record behind ruler(),
 * and applyTabsToSelection carries its tabs into the story of shownItem. refresh prepares this by
 * setting shownItem, bringing up the ruler and taking the column width that bounds positions. Two
 * pieces of state link the paths: editingTab says the fields stand for a stop already on the
 * ruler, and kRulerEditedTabShown says its position is marked there.
 */
#include "panes/tabs_pane.h"

#include <cstring>
#include <string>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/project_window_context.h"
#include "fonts/text_commands.h"
#include "items/current_item.h"
#include "panes/geometry_values.h"
#include "panes/item_pane.h"
#include "panes/paragraph_pane.h"
#include "panes/tab_drag_tracker.h"
#include "panes/ruler_coordinates.h"
#include "panes/tab_ruler.h"
#include "panes/text_attribute_pane.h"
#include "text/stories/story_attributes.h"
#include "toolbox/memory.h"
#include "toolbox/interface_requests.h"
#include "undo/undo_stack.h"

namespace {

constexpr int32_t kRangeMessage = 26;

void setState(int16_t item, bool enabled) { DlgSetItemState(item, enabled ? kItemEnabled : kItemDisabled); }

// The states the tab editor gives the items for the record.
void fillStatesFrom(const TabRulerRecord& record) {
    DialogItemStates states;
    TabEditorFillStates(record, states);
    for (const auto& [item, state] : states) DlgSetItemState(item, state);
}

// A character the align and fill fields take: a printable one of the code page.
bool usableCharacter(unsigned char c) { return c >= 32 && c != 127; }

// The program's default align character: the current document's choice, else the defaults'.
uint8_t defaultAlignCharacter() {
    // The mask keeps the index at 0 or 1: a choice of 3 gives entry 1. Without a document the
    // first entry serves.
    const DocumentRecord* document = currentDocument();
    return kDefaultAlignCharacters[document ? document->defaultTabFillChoice & 1 : 0];
}

}  // namespace

void TabsPane::defineItems() {
    for (int16_t i = 1; i <= 3; ++i) DlgDefineItem(i, i == 1 ? DlgItemKind::user : DlgItemKind::button);
    for (int16_t i = 4; i <= 6; ++i) DlgDefineItem(i, DlgItemKind::label);
    DlgDefineItem(kTabsAlignCharacter, DlgItemKind::text);
    DlgSetTextLimit(kTabsAlignCharacter, 1);
    columnWidth_ = textColumnWidth(currentTextBoxWithStory());
    DlgDefineNumericItem(kTabsPosition, 0, columnWidth_, 115);
    DlgDefineItem(kTabsFill, DlgItemKind::text);
    DlgDefineItem(kTabsApply, DlgItemKind::button);
    DlgDefineItem(kTabsClearAll, DlgItemKind::button);
    // The radios are defined as check boxes, so checkRadio clears the others itself. The first
    // starts checked, which gives rulerHit a radio to read when it restores the tab kind.
    for (int16_t r = kTabsFirstRadio; r <= kTabsLastRadio; ++r) DlgDefineItem(r, DlgItemKind::checkBox);
    DlgSetItemValue(kTabsFirstRadio, 1);
}

int32_t TabsPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventBeforeSetUp:
        return 1;
    case kDlgEventSetUp: {
        TabRuler* r = existingTabRuler();
        fillStatesFrom(r ? r->record() : TabRulerRecord{});
        for (int16_t i = 1; i <= 3; ++i) DlgShowItem(i, false);
        if (currentItem()) refresh(kRefreshCurrentItem, 1);
        return 1;
    }
    default:
        break;
    }
    return RulerTextPane::handleEvent(event);
}

void TabsPane::refresh(int16_t code, int16_t force) {
    // Only the low byte of force counts: 0x0100 is taken as not forced and leaves the pane
    // untouched.
    if (code != kRefreshCurrentItem || !(force & 0xFF)) return;
    ItemObject* box = currentTextBoxWithStory();
    // Stored before the null test, so that without a box the pane also lets go of the earlier
    // item.
    shownItem = box;
    if (!box) {
        hideRuler();
        for (int16_t i = 4; i <= kTabsLastRadio; ++i) setState(i, false);
        return;
    }
    TabRuler& r = showRulerFor(box);
    const bool locked = currentStoryLocked() || (r.record().flags & kRulerStoryLocked);
    for (int16_t i = 4; i <= kTabsLastRadio; ++i) setState(i, !locked && i != kTabsApply);
    setState(kTabsApply, false);
    columnWidth_ = r.record().columnWidth;
    DlgSetItemFixedRange(kTabsPosition, 0, columnWidth_);
    // Runs after the loop that enables the items, so that the record's own states win. A locked
    // story skips it, since it could switch items back on.
    if (!locked) fillStatesFrom(r.record());
    // Blank fields mean no stop is under edit, so editingTab is cleared with them; left set, it
    // could make the next stored position replace a stop.
    for (int16_t i : {kTabsPosition, kTabsFill, kTabsAlignCharacter}) DlgSetItemText(i, "");
    editingTab = 0;
}

void TabsPane::checkRadio(int16_t item) {
    for (int16_t r = kTabsFirstRadio; r <= kTabsLastRadio; ++r) DlgSetItemValue(r, r == item ? 1 : 0);
    // The checked radio decides: the align-on radio with '.' as its character still takes one.
    const bool alignOn = item - kTabsFirstRadio == kTabRadioAlignOn;
    setState(kTabsAlignCharacter, alignOn);
    setState(kTabsAlignLabel, alignOn);
}

// kNoRulerPosition blanks the field and disables apply together. The record and editingTab are not
// touched, so a caller that ends an edit must reset those itself.
void TabsPane::showTabPosition(Fixed value) {
    if (value == kNoRulerPosition) DlgSetItemText(kTabsPosition, "");
    else DlgSetItemFixed(kTabsPosition, value);
    setState(kTabsApply, value != kNoRulerPosition);
}

void TabsPane::showEditedTab() {
    TabRulerRecord& rec = ruler()->record();
    const int16_t radio = TabKindToRadio(rec.markerKind, rec.alignCharacter);
    checkRadio(int16_t(kTabsFirstRadio + radio));
    DlgSetItemText(kTabsAlignCharacter, radio == kTabRadioAlignOn ? std::string(1, char(rec.alignCharacter)) : "");
    showTabPosition(rec.markerPosition);
    // One word holds one or two characters, the first in the high byte: 0x2E20 shows as a dot and
    // a space, 0x2E as a dot alone.
    std::string fill;
    // A stop that follows the document's default fill shows a space.
    if (rec.fillCharacters == 0) fill = " ";
    else if (rec.fillCharacters < 256) fill = std::string(1, char(rec.fillCharacters));
    else fill = {char(rec.fillCharacters >> 8), char(rec.fillCharacters & 0xFF)};
    DlgSetItemText(kTabsFill, fill);
}

void TabsPane::applyTabsToSelection() {
    if (TabRuler* r = ruler(); r && applyRulerTabs(r->record(), storyOfTextBox(shownItem)))
        RequestUiUpdate(kUiRefreshMenus);
}

// Changes only the ruler's record; the text follows when applyTabsToSelection runs. A refusal
// leaves the tabs as they were, because either nothing was changed yet or the copy in before is
// put back.
bool TabsPane::storeEditedTab(bool setShown) {
    TabRuler* r = ruler();
    if (!r) return false;
    TabRulerRecord& rec = r->record();
    Fixed value = 0;
    const int32_t read = DlgGetItemFixedBeyondLimits(kTabsPosition, &value);
    // Results -1 and 1 pass along with 0, so that the value reaches the range check and its
    // message; other results end here.
    if (read != 0 && read != -1 && read != 1) return false;
    if (CheckValueRange(value, 0, columnWidth_, kRangeMessage)) return false;
    const std::vector<TabStop> before = rec.paragraph.tabs;
    // The edited stop is taken out at its old position before the new one goes in, so moving it
    // from 72 to 90 points leaves one stop, not two.
    if (editingTab && rec.markerPosition != kNoRulerPosition) TabEditorPutTab(rec, rec.markerPosition, std::nullopt);
    if (!TabEditorSetTab(rec, rec.markerKind, rec.fillCharacters, rec.alignCharacter, value)) {
        rec.paragraph.tabs = before;
        return false;
    }
    rec.markerPosition = value;
    if (setShown) rec.flags |= kRulerEditedTabShown;
    else rec.flags = uint16_t(rec.flags & ~kRulerEditedTabShown);
    return true;
}

bool TabsPane::storeAndApplyTab() {
    if (!storeEditedTab(false)) return false;
    ruler()->notifyRulerRedraw(kRulerStripItem, false);
    applyTabsToSelection();
    return true;
}

void TabsPane::showDraggedPosition(Fixed value) {
    // The Dlg calls name no pane, so the scope makes this one current while the drag calls in.
    DlgPaneScope scope(this);
    showTabPosition(value);
}

// draggedRadio is a dialog item number left by itemHit, or -1. Resetting it makes a second call in
// the same drag do nothing.
void TabsPane::takeDraggedKind() {
    TabRuler* r = ruler();
    if (!r || draggedRadio < 0) return;
    TabEditorSelectKind(int16_t(draggedRadio), r->record());
    draggedRadio = -1;
}

// Stricter than storeEditedTab: only result 0 counts, so a value beyond the limits is treated like
// an empty field and the marker stays put.
bool TabsPane::readPosition(Fixed* value) {
    return !DlgGetItemText(kTabsPosition).empty() && DlgGetItemFixed(kTabsPosition, value) == 0;
}

void TabsPane::markEditedPosition() {
    TabRuler* r = ruler();
    Fixed value = 0;
    if (!r || !readPosition(&value)) return;
    TabRulerRecord& rec = r->record();
    if (value == rec.markerPosition && (rec.flags & kRulerEditedTabShown)) return;
    rec.markerPosition = value;
    rec.flags |= kRulerEditedTabShown;
    r->notifyRulerRedraw(kRulerStripItem, true);
}

void TabsPane::moveEditedTab() {
    TabRuler* r = ruler();
    Fixed value = 0;
    if (!r || !readPosition(&value)) return;
    TabRulerRecord& rec = r->record();
    // Without the flag, the stop moves only if the field still agrees with markerPosition.
    if (!(rec.flags & kRulerEditedTabShown) && value != rec.markerPosition) return;
    rec.flags = uint16_t(rec.flags & ~kRulerEditedTabShown);
    TabEditorMoveTab(rec, value);
}

// The order matters: the field is written first because the next two calls read it back, and
// marking sets the flag that moveEditedTab tests and then clears. With kNoRulerPosition the field
// is blank and both calls return early.
void TabsPane::followDraggedStop(Fixed value) {
    DlgPaneScope scope(this);
    showTabPosition(value);
    markEditedPosition();
    moveEditedTab();
}

void TabsPane::takeDroppedStop() {
    TabRuler* r = ruler();
    if (!r) return;
    DlgPaneScope scope(this);
    // The drop shows a stop that landed with the edited flag set.
    if (!editingTab || !(r->record().flags & kRulerEditedTabShown)) {
        editingTab = 0;
        showTabPosition(kNoRulerPosition);
        return;
    }
    markEditedPosition();
}

void TabsPane::dragEndedOutside() {
    DlgPaneScope scope(this);
    // With no marker position, a later storeEditedTab does not try to remove a stop there.
    if (TabRuler* r = ruler()) r->record().markerPosition = kNoRulerPosition;
    applyTabsToSelection();
    showTabPosition(kNoRulerPosition);
}

int32_t TabsPane::rulerHit(int32_t subCode, intptr_t value) {
    TabRuler* r = ruler();
    if (!r) return 0;
    TabRulerRecord& rec = r->record();
    if (rec.flags & kRulerStoryLocked) return 0;
    int32_t answer = 0;
    switch (subCode) {
    case kRulerPress:
        rec.flags = uint16_t(rec.flags & ~kRulerEditedTabShown);
        editingTab = 0;
        TabEditorPress(rec, Fixed(value), &answer);
        if (answer != 1) return answer;
        // Kinds from kMarkerLeftIndent up are indents, which have no position in this pane; lower
        // kinds are tab stops.
        if (rec.markerKind >= kMarkerLeftIndent) {
            showTabPosition(kNoRulerPosition);
        } else if (rec.held) {
            editingTab = 1;
            showEditedTab();
        }
        return answer;
    case kRulerPointerEvent:
        TabEditorCommand(rec, int32_t(value), &answer);
        if (answer == 1) {
            applyTabsToSelection();
            showTabPosition(kNoRulerPosition);
            editingTab = 0;
        }
        return answer;
    case kRulerReleaseOn:
        if (rec.markerKind < kMarkerLeftIndent) {
            // Copied before the editor changes the record, so that a refused drop can restore the
            // stop. The refusal returns before the tabs are applied, leaving the text alone.
            const std::optional<TabStop> held = rec.held;
            if (!TabEditorSetTab(rec, rec.markerKind, rec.fillCharacters, rec.alignCharacter, rec.dragPosition)) {
                // Refused: the stop in hand goes back where it was.
                TabEditorPutTab(rec, kNoRulerPosition, held);
                return 1;
            }
            rec.markerPosition = rec.dragPosition;
            applyTabsToSelection();
            // A stop picked up from the ruler stays under edit with its position selected, so
            // typing replaces it. A newly placed stop leaves the field empty.
            if (editingTab) {
                rec.flags |= kRulerEditedTabShown;
                showTabPosition(rec.markerPosition);
                DlgSelectItemText(kTabsPosition, 0, 255);
            } else {
                rec.flags = uint16_t(rec.flags & ~kRulerEditedTabShown);
                showTabPosition(kNoRulerPosition);
            }
            return 1;
        }
        // An indent is applied here, then falls through to the clean-up shared with a release off
        // the ruler.
        TabEditorRelease(rec, &answer);
        applyRulerIndent(rec, storyOfTextBox(shownItem));
        [[fallthrough]];
    case kRulerReleaseOff: {
        // An indent drag leaves an indent kind in markerKind, so the checked radio supplies the
        // tab kind again. With none checked, radio stays 0 and the first kind is used.
        if (rec.markerKind >= kMarkerLeftIndent) {
            int16_t radio = 0;
            for (int16_t i = kTabsFirstRadio; i <= kTabsLastRadio; ++i)
                if (DlgGetItemValue(i) == 1) radio = int16_t(i - kTabsFirstRadio);
            rec.markerKind = RadioToTabKind(radio);
        }
        rec.held.reset();
        applyTabsToSelection();
        editingTab = 0;
        showTabPosition(kNoRulerPosition);
        return 1;
    }
    case kRulerMoved:
        if ((rec.flags & kRulerUsable) && rec.markerKind < kMarkerLeftIndent) {
            // The pointer is tested in the strip's own coordinates, edges included: on a strip
            // from 100 to 400, x may be 0 to 300. Outside, the field goes blank.
            const SysPoint p = rec.lastPointer;
            const IntRect strip = r->stripPlace();
            const bool inside = p.x >= 0 && p.y >= 0 && p.x <= strip.right - strip.left && p.y <= kRulerStripHeight;
            showTabPosition(inside ? rec.dragPosition : kNoRulerPosition);
        }
        return 1;
    case kRulerHidden:
        if (rec.flags & kRulerEditedTabShown) {
            rec.flags = uint16_t(rec.flags & ~kRulerEditedTabShown);
            showTabPosition(kNoRulerPosition);
            r->notifyRulerRedraw(kRulerStripItem, true);
        }
        return 1;
    default:
        return 0;
    }
}

int32_t TabsPane::itemHit(int32_t subCode, intptr_t, int16_t item) {
    TabRuler* r = ruler();
    if (!r) return 0;
    TabRulerRecord& rec = r->record();
    if (item >= kTabsFirstRadio && item <= kTabsLastRadio) {
        if (subCode != kHitClick && subCode != kHitRadioDragged) return 0;
        checkRadio(item);
        // Set before trackTabDrag runs, because takeDraggedKind reads it.
        draggedRadio = item;
        TabEditorSelectKind(item, rec);
        // A stop under edit takes the new kind at once. Otherwise the marker position is forgotten
        // and the kind waits for the next stop.
        if (editingTab) {
            storeAndApplyTab();
        } else {
            rec.markerPosition = kNoRulerPosition;
        }
        rec.flags = uint16_t(rec.flags & ~kRulerEditedTabShown);
        if (subCode == kHitRadioDragged) {
            editingTab = 0;
            trackTabDrag(this);
        }
        return 1;
    }
    switch (item) {
    case kTabsAlignCharacter: {
        if (subCode != kHitTextChanged) return 0;
        const std::string text = DlgGetItemText(item);
        // An empty field gives 0, which usableCharacter rejects, so the default character is used.
        // The result is selected so that the next key replaces it within the one-character limit.
        const unsigned char c = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
        rec.alignCharacter = usableCharacter(c) ? c : defaultAlignCharacter();
        DlgSetItemText(item, std::string(1, char(rec.alignCharacter)));
        DlgSelectItemText(item, 0, 1);
        r->flushRulerChange();
        return 1;
    }
    case kTabsPosition: {
        if (subCode != kHitTextChanged) return 0;
        const std::string text = DlgGetItemText(item);
        Fixed value = 0;
        if (text.empty()) {
            setState(kTabsApply, false);
            // Removal needs both an edit in progress and a known position; otherwise emptying the
            // field only disables apply and clears the mark.
            if (editingTab && rec.markerPosition != kNoRulerPosition) {
                // Clearing the position removes the tab being edited.
                TabEditorPutTab(rec, rec.markerPosition, std::nullopt);
                applyTabsToSelection();
                editingTab = 0;
                rec.markerPosition = kNoRulerPosition;
            }
            rec.flags = uint16_t(rec.flags & ~kRulerEditedTabShown);
            r->notifyRulerRedraw(kRulerStripItem, true);
            return 1;
        }
        const int32_t read = DlgGetItemFixedBeyondLimits(item, &value);
        // These are the results storeEditedTab accepts, so a value beyond the limits can still be
        // applied and meets the range check there.
        setState(kTabsApply, read == 0 || read == -1 || read == 1);
        return 1;
    }
    case kTabsFill: {
        if (subCode != kHitTextChanged) return 0;
        const std::string text = DlgGetItemText(item);
        uint16_t fill = ' ';
        // Two characters share one word: ab gives 0x61 high and 0x62 low, 0x6162. The unsigned
        // casts keep a character above 127 from spreading its sign into the high byte. Empty or
        // unusable single input leaves a space.
        if (text.size() >= 2)
            fill = uint16_t((static_cast<unsigned char>(text[0]) << 8) | static_cast<unsigned char>(text[1]));
        else if (!text.empty() && usableCharacter(static_cast<unsigned char>(text[0])))
            fill = static_cast<unsigned char>(text[0]);
        rec.fillCharacters = fill;
        DlgSetItemText(item, fill < 256 ? std::string(1, char(fill)) : std::string{char(fill >> 8), char(fill & 0xFF)});
        r->flushRulerChange();
        return 1;
    }
    case kTabsApply:
        if (subCode != kHitClick) return 0;
        // The field is rewritten only after success, so refused input stays there to be corrected.
        if (storeAndApplyTab()) showTabPosition(rec.markerPosition);
        return 1;
    case kTabsClearAll: {
        if (subCode != kHitClick) return 0;
        int32_t answer = 0;
        r->rulerHover(kRulerStripItem, kRulerClearAllTabs, &answer);
        return 1;
    }
    default:
        return 0;
    }
}
