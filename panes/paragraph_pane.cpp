/*
 * Shows the paragraph settings of the selection in the current text box and writes typed, clicked
 * or dragged changes back to its story. refresh reads the story's values into the controls, sets
 * their ranges and enabled states, and records the column width and the texts shown. handleEvent,
 * itemHit and rulerHit lead to the code that sets the changed attributes and recomposes the story.
 * A refresh has to come before typed values are read, because typedValue passes on the recorded
 * text and the indents are checked against the recorded width. rulerHit works on the box that the
 * last refresh showed.
 */
#include "panes/paragraph_pane.h"

#include <algorithm>

#include "fonts/text_commands.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/text_box_item.h"
#include "panes/geometry_values.h"
#include "panes/item_pane.h"
#include "panes/leading_field.h"
#include "panes/ruler_coordinates.h"
#include "panes/text_attribute_pane.h"
#include "toolbox/interface_requests.h"
#include "undo/undo_stack.h"

namespace {

constexpr int16_t kParagraphDetail = 15;
// The paragraph attributes the pane sets (story kinds).
constexpr int16_t kLeftIndentKind = kParagraphKindBase + 26, kFirstIndentKind = kParagraphKindBase + 27,
                  kRightIndentKind = kParagraphKindBase + 28, kSpaceBeforeKind = kParagraphKindBase + 30,
                  kSpaceAfterKind = kParagraphKindBase + 31, kDropCapLinesKind = kParagraphKindBase + 19,
                  kDropCapCharsKind = kParagraphKindBase + 20, kParagraphFlagKind = kParagraphKindBase + 2;
// refresh treats -1 like kMixedAttribute for the flag: both give the check box its third state, 2.
constexpr int32_t kMixedFlag = -1;
constexpr int32_t kRangeMessage = 26;

// Word 7 of the box's property record: what it locks.
enum : uint32_t {
    // Leading has two bits, 16 and 17; showLeading turns its controls off when either is set.
    kLockDropCaps = 1u << 1, kLockFirstIndent = 1u << 11, kLockSpaceBefore = 1u << 12, kLockSpaceAfter = 1u << 13,
    kLockLeftIndent = 1u << 14, kLockRightIndent = 1u << 15, kLockLeading = 3u << 16,
};
constexpr int16_t kLabels[] = {4, 6, 8, kParagraphFlagLabel, 12, 14, kParagraphLeadingLabel, 21, 23};

// One typed field: its dialog item, the story attribute it sets and the lock bit that turns it
// off. Its label must be the item numbered one lower, because refresh gives that item the field's
// state.
struct IndentField {
    int16_t item, kind;
    uint32_t lock;
};
// In the order of their states: each field is also off while the one before it is.
constexpr IndentField kIndentFields[] = {
    {kParagraphLeftIndent, kLeftIndentKind, kLockLeftIndent},
    {kParagraphRightIndent, kRightIndentKind, kLockRightIndent},
    {kParagraphFirstIndent, kFirstIndentKind, kLockFirstIndent},
    {kParagraphSpaceBefore, kSpaceBeforeKind, kLockSpaceBefore},
    {kParagraphSpaceAfter, kSpaceAfterKind, kLockSpaceAfter},
};

// Answers 0 when there is no property record, so such a box counts as having no locks.
uint32_t lockWord(const ItemObject* item) {
    const TextBoxPropertyRecord* r = textBoxPropertyRecord(textBoxPropertyIndex(item));
    if (!r) return 0;
    const uint32_t w = r->words[7];
    return w;
}

void setState(int16_t item, bool enabled) { DlgSetItemState(item, enabled ? kItemEnabled : kItemDisabled); }

void showValue(int16_t item, int32_t value) {
    if (value == kMixedAttribute)
        DlgSetItemText(item, "");
    else
        DlgSetItemFixed(item, value);
}

// The limits of a field: the indents against the column width.
void fieldLimits(int16_t item, Fixed columnWidth, Fixed* minimum, Fixed* maximum) {
    // Limits are Fixed with 16 fraction bits, so the whole-number drop cap limits are shifted up:
    // lines run from 2 << 16 = 131072 to 16 << 16 = 1048576. The default case serves the two space
    // fields.
    switch (item) {
    case kParagraphFirstIndent: *minimum = -columnWidth, *maximum = columnWidth; return;
    case kParagraphLeftIndent:
    case kParagraphRightIndent: *minimum = 0, *maximum = columnWidth; return;
    case kParagraphDropCapChars: *minimum = kFixedOne, *maximum = kDropCapCharsMax << 16; return;
    case kParagraphDropCapLines: *minimum = kDropCapLinesMin << 16, *maximum = kDropCapLinesMax << 16; return;
    default: *minimum = 0, *maximum = kParagraphSpaceLimit; return;
    }
}

}  // namespace

// Example: a box 300 wide with insets of 6, two columns and a gutter of 12 leaves 300 - 6 - 6 - 12
// = 276, so each column is 276 / 2 = 138 wide.
Fixed textColumnWidth(const ItemObject* item) {
    const TextBoxItem* box = dynamic_cast<const TextBoxItem*>(item);
    if (!box) return 0;
    const GeometryValues g = itemGeometryValues(box);
    // A count below 1 is taken as one column; this keeps the division below from dividing by zero.
    const int64_t columns = std::max<int64_t>(box->columnCount, 1);
    // Without individual insets element 0 serves both sides; with them element 1 is the left inset
    // and element 3 the right.
    const Fixed left = box->textInsets.inset[box->individualInsets ? 1 : 0];
    const Fixed right = box->textInsets.inset[box->individualInsets ? 3 : 0];
    const int64_t inner = int64_t(g.width) - left - right - (columns - 1) * box->gutterWidth;
    // Insets and gutters wider than the box make the inner width negative. The clamp turns that
    // into 0, which leaves the indent fields a range of 0 to 0.
    return Fixed(std::clamp<int64_t>(inner / columns, 0, kFixedMax));
}

void ParagraphPane::defineItems() {
    DlgDefineItem(kRulerStripItem, DlgItemKind::user);
    DlgShowItem(kRulerStripItem, false);
    // This width is provisional: an item that is not a text box gives 0, and refresh sets the
    // ranges again from the box it shows.
    columnWidth_ = textColumnWidth(currentItem());
    for (const IndentField& f : kIndentFields) {
        Fixed minimum = 0, maximum = 0;
        fieldLimits(f.item, columnWidth_, &minimum, &maximum);
        // The comparison splits the table by item number: the spaces (13 and 15) get format 116,
        // the indents (5, 7 and 9) get 115.
        DlgDefineNumericItem(f.item, minimum, maximum, f.item >= kParagraphSpaceBefore ? 116 : 115);
    }
    DlgDefineItem(kParagraphLeading, DlgItemKind::text);
    DlgDefineItem(kParagraphLeadingUp, DlgItemKind::button);
    DlgDefineItem(kParagraphLeadingDown, DlgItemKind::button);
    DlgDefineItem(kParagraphDropCaps, DlgItemKind::checkBox);
    DlgDefineNumericItem(kParagraphDropCapChars, kFixedOne, kDropCapCharsMax << 16, 107);
    DlgDefineNumericItem(kParagraphDropCapLines, kDropCapLinesMin << 16, kDropCapLinesMax << 16, 107);
    DlgDefineItem(kParagraphFlag, DlgItemKind::checkBox);
    for (int16_t r = kParagraphAlignFirst; r <= kParagraphAlignLast; ++r) DlgDefineItem(r, DlgItemKind::checkBox);
    for (int16_t l : kLabels) DlgDefineItem(l, DlgItemKind::label);
}

// Entered values are dealt with here and answered 1; other events go on to the base class. Leading
// and drop caps have their own routes, and an entry in another field makes applyIndentsAndSpaces
// read its five fields together.
int32_t ParagraphPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kPaneEventValueEntered:
        activeFlag = 0;
        if (event.item == kParagraphLeading) {
            applyLeadingField(dialogId(), kParagraphLeading, currentTextBoxWithStory());
            showLeading();
        } else if (event.item == kParagraphDropCapChars || event.item == kParagraphDropCapLines) {
            applyDropCaps();
        } else {
            applyIndentsAndSpaces();
        }
        return 1;
    default:
        break;
    }
    return RulerTextPane::handleEvent(event);
}

void ParagraphPane::showLeading() {
    ItemObject* box = currentTextBoxWithStory();
    showSelectionLeading(box, kParagraphLeading);
    const bool on = box && !(lockWord(box) & kLockLeading) && !currentStoryLocked();
    // The run covers items 16 to 19: the label, the field and the two step buttons, so they go on
    // and off together.
    for (int16_t i = kParagraphLeadingLabel; i <= kParagraphLeadingDown; ++i) setState(i, on);
    shownText_[kParagraphLeading] = DlgGetItemText(kParagraphLeading);
}

// Acts only on the current-item code with a nonzero low byte in force: 1 refreshes, 0x100 does
// not.
void ParagraphPane::refresh(int16_t code, int16_t force) {
    if (code != kRefreshCurrentItem || !(force & 0xFF)) return;
    ItemObject* box = currentTextBoxWithStory();
    // Set even when there is no box, so that rulerHit finds no story in a box that is no longer
    // current.
    shownItem = box;
    CommandStory* story = storyOfTextBox(box);
    if (!story) {
        hideRuler();
        for (int16_t i = 4; i <= kParagraphAlignLast; ++i) setState(i, false);
        return;
    }
    showRulerFor(box);
    const uint32_t locks = lockWord(box);
    const bool locked = currentStoryLocked();
    showAlignmentRadios(box, kParagraphAlignFirst);
    showLeading();

    columnWidth_ = textColumnWidth(box);
    // The states chain down the table. With only the right indent locked, the left indent stays
    // on, but the right indent, first-line indent, space before and space after all go off.
    // Reordering the table would change which fields a lock reaches.
    bool previousOn = true;
    for (const IndentField& f : kIndentFields) {
        Fixed minimum = 0, maximum = 0;
        fieldLimits(f.item, columnWidth_, &minimum, &maximum);
        DlgSetItemFixedRange(f.item, minimum, maximum);
        showValue(f.item, story->currentValue(f.kind));
        const bool on = previousOn && !(locks & f.lock) && !locked;
        setState(f.item, on);
        // The label is the item just below the field: 4 for the left indent at 5, 12 for the space
        // before at 13.
        setState(static_cast<int16_t>(f.item - 1), on);
        previousOn = on;
    }

    const int32_t lines = story->currentValue(kDropCapLinesKind), chars = story->currentValue(kDropCapCharsKind);
    // The third state needs both values mixed. When only the lines are mixed, the box follows the
    // character count: 0 is unchecked, another value checked.
    DlgSetItemValue(kParagraphDropCaps, lines == kMixedAttribute && chars == kMixedAttribute ? 2 : chars != 0 ? 1 : 0);
    // Without a positive value the fields show 1 character and 3 lines, the same defaults
    // applyDropCaps falls back to, so what is shown is what checking the box applies.
    DlgSetItemFixed(kParagraphDropCapChars, (chars > 0 ? chars : 1) << 16);
    DlgSetItemFixed(kParagraphDropCapLines, (lines > 0 ? lines : 3) << 16);
    const bool capsOn = !(locks & kLockDropCaps) && !locked;
    setState(kParagraphDropCaps, capsOn);
    // Items 21 to 24 are the two labels and fields. They follow the check box, so its value has to
    // be set before this loop reads it.
    for (int16_t i = 21; i <= kParagraphDropCapLines; ++i) setState(i, capsOn && DlgGetItemValue(kParagraphDropCaps) == 1);

    const int32_t flag = story->currentValue(kParagraphFlagKind);
    DlgSetItemValue(kParagraphFlag, flag == kMixedAttribute || flag == kMixedFlag ? 2 : flag ? 1 : 0);
    // The flag has no lock bit of its own here; only a locked story turns it off.
    setState(kParagraphFlag, !locked);
    setState(kParagraphFlagLabel, !locked);
    // Recorded last, after the values are set, so the map holds the text as the dialog formats it
    // and not the raw values.
    shownText_.clear();
    for (int16_t item : {kParagraphLeftIndent, kParagraphRightIndent, kParagraphFirstIndent, kParagraphSpaceBefore,
                         kParagraphSpaceAfter, kParagraphDropCapChars, kParagraphDropCapLines, kParagraphLeading})
        shownText_[item] = DlgGetItemText(item);
}

// A field with no recorded text passes null, so typedFieldValue gets nothing to compare with.
Fixed ParagraphPane::typedValue(int16_t item) const {
    const auto at = shownText_.find(item);
    return typedFieldValue(item, at != shownText_.end() ? &at->second : nullptr, true);
}

// Works in two passes: the first reads, checks and filters the five fields, the second applies
// what is left. kBlankField marks a field to leave alone, whether it is disabled, holds no typed
// value or already matches the story.
void ParagraphPane::applyIndentsAndSpaces() {
    CommandStory* story = storyOfTextBox(currentTextBoxWithStory());
    if (!story) return;
    Fixed typed[std::size(kIndentFields)];
    bool any = false;
    for (size_t i = 0; i < std::size(kIndentFields); ++i) {
        const IndentField& f = kIndentFields[i];
        typed[i] = (DlgGetItemState(f.item) & kItemDisabled) ? kBlankField : typedValue(f.item);
        Fixed minimum = 0, maximum = 0;
        fieldLimits(f.item, columnWidth_, &minimum, &maximum);
        // Returning here is harmless to the story because no undo action is open and no attribute
        // has been set yet.
        if (typed[i] != kBlankField && CheckValueRange(typed[i], minimum, maximum, kRangeMessage)) return;
        if (typed[i] == story->currentValue(f.kind)) typed[i] = kBlankField;
        any |= typed[i] != kBlankField;
    }
    // Stops before an undo action is opened, so leaving the fields unchanged adds no empty step.
    if (!any) return;
    beginUndoAction(kUndoParagraphValues, kParagraphDetail);
    for (size_t i = 0; i < std::size(kIndentFields); ++i)
        if (typed[i] != kBlankField) applyAttributeToStory(story, kIndentFields[i].kind, typed[i], kUndoParagraphValues);
    endUndoAction();
    // One recomposition after the last attribute covers the fields together.
    story->recompose();
    RequestUiUpdate(kUiRefreshMenus);
    // Shows the values the story now holds and records their texts as the new starting point for
    // typedValue.
    refresh(kRefreshCurrentItem, 1);
}

// Reads the check box first: unless it is 1, both counts stay 0 and that is what the story gets.
// Callers must therefore set the box before calling.
void ParagraphPane::applyDropCaps() {
    CommandStory* story = storyOfTextBox(currentTextBoxWithStory());
    if (!story) return;
    int32_t chars = 0, lines = 0;
    if (DlgGetItemValue(kParagraphDropCaps) == 1) {
        const Fixed c = typedValue(kParagraphDropCapChars), l = typedValue(kParagraphDropCapLines);
        Fixed minimum = 0, maximum = 0;
        // The width of 0 has no effect, since the drop cap limits do not depend on it.
        fieldLimits(kParagraphDropCapChars, 0, &minimum, &maximum);
        if (c != kBlankField && CheckValueRange(c, minimum, maximum, kRangeMessage)) return;
        fieldLimits(kParagraphDropCapLines, 0, &minimum, &maximum);
        if (l != kBlankField && CheckValueRange(l, minimum, maximum, kRangeMessage)) return;
        // Whole characters and lines only: the fields show no fractions.
        const int32_t nowChars = story->currentValue(kDropCapCharsKind), nowLines = story->currentValue(kDropCapLinesKind);
        // The shift drops the fraction: 2.5 is 163840, and 163840 >> 16 gives 2. A blank field
        // keeps the story's positive value, or falls back to 1 character and 3 lines.
        chars = c != kBlankField ? c >> 16 : nowChars > 0 ? nowChars : 1;
        lines = l != kBlankField ? l >> 16 : nowLines > 0 ? nowLines : 3;
    }
    // Each count is compared on its own, so changing the lines alone does not write the character
    // count again.
    const bool charsChange = chars != story->currentValue(kDropCapCharsKind);
    const bool linesChange = lines != story->currentValue(kDropCapLinesKind);
    if (!charsChange && !linesChange) return;
    beginUndoAction(kUndoParagraphValues, kParagraphDetail);
    if (charsChange) applyAttributeToStory(story, kDropCapCharsKind, chars, kUndoParagraphValues);
    if (linesChange) applyAttributeToStory(story, kDropCapLinesKind, lines, kUndoParagraphValues);
    endUndoAction();
    story->recompose();
    RequestUiUpdate(kUiRefreshMenus);
}

int32_t ParagraphPane::rulerHit(int32_t subCode, intptr_t value) {
    TabRuler* r = ruler();
    CommandStory* story = storyOfTextBox(shownItem);
    if (!r || !story) return 0;
    TabRulerRecord& rec = r->record();
    if (rec.flags & kRulerStoryLocked) return 0;
    // The indent fields of the markers.
    const auto fieldOf = [](uint8_t kind) -> int16_t {
        // Kinds other than left and first-line fall through to the right indent, so callers first
        // check that the marker is an indent marker.
        return kind == kMarkerLeftIndent    ? kParagraphLeftIndent
               : kind == kMarkerFirstIndent ? kParagraphFirstIndent
                                            : kParagraphRightIndent;
    };
    int32_t answer = 0;
    switch (subCode) {
    case kRulerPress:
        // Kept before the editor sees the press, because the release below needs the kind that was
        // chosen before the drag.
        savedMarkerKind_ = rec.markerKind;
        TabEditorPress(rec, Fixed(value), &answer);
        return answer;
    case kRulerPointerEvent:
        TabEditorCommand(rec, int32_t(value), &answer);
        // The tabs are written to the story only when the editor answers 1; other answers are just
        // passed back.
        if (answer == 1) applyRulerTabs(rec, story);
        return answer;
    case kRulerMoved:
        if (rec.markerKind >= kMarkerLeftIndent) {
            // The ruler gives positions from the column's left edge, but two fields count
            // differently. With a left indent of 30, a first-line marker at 20 shows -10; in a
            // column of 200, a right marker at 180 shows 20. Nothing is applied until the release.
            const Fixed at = rec.dragPosition;
            const RulerParagraph& p = rec.paragraph;
            const int64_t shown = rec.markerKind == kMarkerFirstIndent   ? int64_t(at) - p.leftIndent
                                  : rec.markerKind == kMarkerRightIndent ? int64_t(rec.columnWidth) - at
                                                                         : at;
            DlgSetItemFixed(fieldOf(rec.markerKind), Fixed(shown));
            DlgSelectItemText(fieldOf(rec.markerKind), 0, 255);
        }
        return 1;
    case kRulerReleaseOn:
    case kRulerReleaseOff:
        // An indent marker released off the ruler applies nothing; the refresh below puts the
        // story's value back in the field that followed the drag.
        if (rec.markerKind >= kMarkerLeftIndent) {
            if (subCode == kRulerReleaseOn) {
                TabEditorRelease(rec, &answer);
                applyRulerIndent(rec, story);
            }
        } else if (subCode == kRulerReleaseOn) {
            // Copied before the new stop is tried, so that when TabEditorSetTab refuses it the
            // stop picked up can be put back.
            const std::optional<TabStop> held = rec.held;
            if (!TabEditorSetTab(rec, rec.markerKind, rec.fillCharacters, rec.alignCharacter, rec.dragPosition))
                TabEditorPutTab(rec, kNoRulerPosition, held);
            applyRulerTabs(rec, story);
        } else {
            // Dragged off: the stop in hand is gone.
            rec.held.reset();
            applyRulerTabs(rec, story);
        }
        // Returns to the tab kind chosen before the press. If an indent marker kind was saved, the
        // left tab is used, so that the next press does not start with an indent marker.
        rec.markerKind = savedMarkerKind_ < kMarkerLeftIndent ? savedMarkerKind_ : kRulerTabLeft;
        RequestUiUpdate(kUiRefreshMenus);
        refresh(kRefreshCurrentItem, 1);
        return 1;
    default:
        return 0;
    }
}

// Does nothing without a story. The alignment items are tested as a range first, and the rest are
// matched one by one.
int32_t ParagraphPane::itemHit(int32_t detail, intptr_t value, int16_t item) {
    CommandStory* story = storyOfTextBox(currentTextBoxWithStory());
    if (!story) return 0;
    if (item >= kParagraphAlignFirst && item <= kParagraphAlignLast) {
        if (detail != kHitClick) return 0;
        setParagraphAlignment(item, kParagraphAlignFirst);
        return 1;
    }
    switch (item) {
    case kParagraphLeading:
        // Leaving the field checks it.
        return detail == 2 ? checkLeadingField(dialogId(), kParagraphLeading) : 0;
    case kParagraphLeadingUp:
    case kParagraphLeadingDown: {
        const int32_t answer = stepSelectionLeading(detail, value, item, item == kParagraphLeadingUp);
        showLeading();
        return answer;
    }
    case kParagraphFlag: {
        if (detail != kHitClick) return 0;
        // Only a checked box (1) turns off; unchecked (0) and mixed (2) both turn on, so one click
        // gives a mixed selection a single value.
        const int32_t on = DlgGetItemValue(kParagraphFlag) == 1 ? 0 : 1;
        DlgSetItemValue(kParagraphFlag, on);
        applyAttributeToStory(story, kParagraphFlagKind, on, kUndoParagraphValues);
        story->recompose();
        return 1;
    }
    case kParagraphDropCaps: {
        if (detail != kHitClick) return 0;
        const bool on = DlgGetItemValue(kParagraphDropCaps) != 1;
        // Set before applyDropCaps runs, which reads the box to choose between the typed counts
        // and 0.
        DlgSetItemValue(kParagraphDropCaps, on ? 1 : 0);
        for (int16_t i = 21; i <= kParagraphDropCapLines; ++i) setState(i, on);
        applyDropCaps();
        return 1;
    }
    default:
        return 0;
    }
}
