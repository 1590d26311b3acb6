/*
 * Applies text attributes to a story and flips the current item. A text command finds its story
 * from a given box or from the current item, compares the wanted value with the one in force, and
 * asks whether the undo can be kept. Only then does it open a TextChange, whose scope hides the
 * selection and, on leaving, recomposes the text and closes the undo action. The settings shared
 * by the commands supply the tool test, the size factor and the way to a box's story. flipItem
 * does not use TextChange: it opens and closes its undo itself and picks one of three routes by
 * the kind of item, its group and its property record.
 */
#include "fonts/text_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/spread_refresh.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_runaround_update.h"
#include "items/item_structure.h"
#include "items/item_view_drawing.h"
#include "items/stacking_order.h"
#include "modules/hook_bus.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

namespace {

// In 16.16 fixed point, the scale of the amounts it bounds.
constexpr Fixed kMaxKerning = 500 << 16;

// Made on first use, so a caller that runs during static initialisation still finds it
// constructed.
TextCommandSettings& settings() {
    static TextCommandSettings s;
    return s;
}

// Calling an empty std::function throws, so a program that sets no callback is served by this
// test.
void markChanged() {
    if (settings().markDocumentChanged) settings().markDocumentChanged();
}

// One undoable text change: the action opened, the selection hidden while it changes,
// then the text recomposed, the action closed and the interface refreshed.
class TextChange {
public:
    // Opens the action unconditionally; callers must have had a yes from canRecordTextUndo first.
    TextChange(CommandStory& story, int16_t kind, int16_t detail = 0) : story_(story) {
        beginUndoAction(kind, detail);
        story_.showSelection(false);
    }
    // Runs on each way out of the scope, early returns included. The text is recomposed while the
    // action is still open, and the refresh is asked for once it is closed.
    ~TextChange() {
        story_.showSelection(true);
        story_.recompose();
        endUndoAction();
        RequestUiUpdate(kUiRefreshMenus);
    }
    // A copy would close the same action and show the selection a second time.
    TextChange(const TextChange&) = delete;
    TextChange& operator=(const TextChange&) = delete;

private:
    CommandStory& story_;
};

bool insertionPoint(const CommandStory& story) { return story.selectionStart() == story.selectionEnd(); }

bool inConstrainedGroup(ItemObject* item) { return item && isInConstrainedGroup(item); }

// A shift shown as text: thousandths of a point.
long shownAmount(Fixed amount) { return std::lround(double(amount) / 65536.0 * 1000.0); }

// The amount becomes a negated fraction of the size: 6 points at 12 gives -0.5, at 24 gives -0.25.
// A size of 0 gives no shift instead of a division by zero.
Fixed shiftForSize(Fixed amount, Fixed size) { return size ? -FixedDivide(amount, size) : 0; }

}  // namespace

// Replaces the whole set: a field the caller leaves out goes back to its default. To change one
// field, start from a copy of textCommandSettings().
void setTextCommandSettings(TextCommandSettings s) { settings() = std::move(s); }
const TextCommandSettings& textCommandSettings() { return settings(); }

CommandStory* storyOfTextBox(ItemObject* item) {
    if (!item || item->kind != kItemTextBox || !settings().storyOfTextBox) return nullptr;
    return settings().storyOfTextBox(item);
}

CommandStory* currentStory() {
    if (settings().contentTool && !settings().contentTool()) return nullptr;
    return storyOfTextBox(currentItem());
}

bool applyAttributeToCurrentStory(int16_t kind, int32_t value, int16_t undoKind) {
    return applyAttributeToStory(currentStory(), kind, value, undoKind);
}

bool applyAttributeToStory(CommandStory* story, int16_t kind, int32_t value, int16_t undoKind) {
    if (!story || !story->canRecordTextUndo(undoKind)) return false;
    TextChange change(*story, undoKind);
    // The attribute is applied before the destructor of change runs, so the result is known first
    // and the recomposition follows. A refused value returns false but still passes through the
    // same closing steps.
    return story->applyAttribute(kind, value) == 0;
}

Fixed currentKernOrTrack(const CommandStory& story) {
    if (!insertionPoint(story)) return story.currentValue(kTextTracking);
    const int32_t caret = story.selectionStart();
    // A caret at 0 has nothing before it, so the story is not asked and the kerning shown is 0.
    const int32_t at = caret > 0 ? story.wordBoundaryBefore(caret) : -1;
    return at < 0 ? 0 : story.characterValue(at, kTextKerning);
}

void stepKernOrTrack(ItemObject* item, int32_t code) {
    struct Step {
        int32_t code;
        Fixed by;
    };
    static constexpr Step kSteps[] = {{2, 10 << 16}, {1, -(10 << 16)}, {4, 1 << 16},   {3, -(1 << 16)},
                                      {11, 10 << 16}, {12, -(10 << 16)}, {15, 1 << 16}, {16, -(1 << 16)}};
    CommandStory* story = storyOfTextBox(item);
    if (!story) return;
    for (const Step& step : kSteps)
        if (step.code == code) {
            // With mixed tracking there is no single amount to step from, so the step counts from
            // 0: code 2 over a mixed selection sets 10.
            const Fixed now = currentKernOrTrack(*story);
            // A stored amount far past the range (a file's, a module's) steps from the bound.
            const int64_t next = now == kMixedAttribute ? step.by : int64_t(now) + step.by;
            // The sum was made in 64 bits and is brought into range before it is narrowed to
            // Fixed: 495 plus 10 becomes 500.
            applyKernTrackValue(story, Fixed(std::clamp<int64_t>(next, -kMaxKerning, kMaxKerning)));
            return;
        }
}

void setKernOrTrack(ItemObject* item, Fixed amount) { applyKernTrackValue(storyOfTextBox(item), amount); }

void applyKernTrackValue(CommandStory* story, Fixed amount) {
    if (!story) return;
    // A fraction of a unit from the value in force changes nothing and records nothing.
    amount = wholeKernUnits(std::clamp(amount, -kMaxKerning, kMaxKerning)) * 0x10000;
    // Without a selection the amount is kerning, which belongs to the one character at the word
    // boundary before the caret. With no such boundary nothing happens.
    if (insertionPoint(*story)) {
        const int32_t caret = story->selectionStart();
        const int32_t at = story->wordBoundaryBefore(caret);
        if (at < 0 || story->characterValue(at, kTextKerning) == amount) return;
        if (!story->canRecordTextUndo(kUndoTextChange)) return;
        TextChange change(*story, kUndoTextChange);
        // The story applies attributes over its selection, so the selection is moved to that
        // character for the moment. TextChange has hidden it, so the move does not show.
        story->setSelection(at, at + 1);
        story->applyAttribute(-kTextKerning, amount);
        // The caret must be back before the scope ends, since the destructor shows the selection
        // again.
        story->setSelection(caret, caret);
        return;
    }
    // A mixed selection reports kMixedAttribute, which lies outside the clamped range and so
    // cannot equal amount: mixed tracking is set to one value.
    if (story->currentValue(kTextTracking) == amount || !story->canRecordTextUndo(kUndoTextChange)) return;
    TextChange change(*story, kUndoTextChange);
    story->applyAttribute(kTextTracking, amount);
}

void setSizeFromList(int32_t index) {
    CommandStory* story = currentStory();
    // The index is checked before the list is read; valid ones run from 0 to one less than the
    // list's length.
    if (!story || index < 0 || index >= int32_t(std::size(kStandardSizes))) return;
    // The list holds whole points, shifted here to fixed point: 12 with a factor of 1.5 gives 18.
    const Fixed size = FixedMultiply(Fixed(kStandardSizes[index]) << 16, settings().sizeFactor);
    // A box in a constrained group takes the size even when it has it, so that the group
    // is fitted again.
    if (story->currentValue(kTextSize) == size && !inConstrainedGroup(currentItem())) return;
    applyAttributeToCurrentStory(kTextSize, size);
}

void toggleTextAttribute28(bool fromPreference) {
    CommandStory* story = currentStory();
    if (!story || !story->canRecordTextUndo(kUndoTextChange)) return;
    // From the preference, 0 gives 1 and anything else gives 0. Otherwise the low two bits of the
    // value in force decide: 2 gives 0, while 0 and 4 give 1. A mixed selection has both bits
    // clear and also gives 1.
    const int32_t value = fromPreference ? settings().flagPreference == 0 : (story->currentValue(kTextFlag) & 3) == 0;
    TextChange change(*story, kUndoTextChange, kUndoStyleDetail);
    story->applyAttribute(kTextFlag, value);
    // The attribute is applied to an empty story too, but the document counts as changed only when
    // there is text.
    if (story->textLength() > 0) markChanged();
}

void setParagraphChoice(int32_t value) {
    CommandStory* story = currentStory();
    // The argument counts from 1 and the stored value from 0, so choice 3 is compared and stored
    // as 2.
    if (!story || story->currentValue(kTextParagraphChoice) == value - 1) return;
    if (!story->canRecordTextUndo(kUndoParagraphValues)) return;
    TextChange change(*story, kUndoParagraphValues);
    story->applyAttribute(kTextParagraphChoice, value - 1);
    // The last box may now hold text that overflowed before: it is composed in full.
    ItemObject* box = currentItem();
    // Asked after the attribute is applied and while change is still open, so the mark is on the
    // box before the destructor recomposes the story.
    if (box && box->kind == kItemTextBox && story->lastBoxEndsAtTextEnd()) {
        while (box->nextBox) box = box->nextBox;
        box->compositionInvalid = 3;
    }
}

void setRelativeShift(ItemObject* item, Fixed amount) {
    CommandStory* story = storyOfTextBox(item);
    if (!story) return;
    // A caret has no runs to change: the shift is kept for the text typed next, worked out from
    // the size in force there, and no undo action is opened.
    if (insertionPoint(*story)) {
        story->setTypingShift(shiftForSize(amount, story->currentValue(kTextSize)));
        RequestUiUpdate(kUiRefreshMenus);
        return;
    }
    if (!story->canRecordTextUndo(kUndoTextChange)) return;
    TextChange change(*story, kUndoTextChange);
    // The list is a copy, and its positions are the run numbers that applyToRun takes, so payload
    // runs are skipped in the loop and not removed from the list.
    const std::vector<CommandRun> runs = story->selectionRuns();
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].marker == kPayloadRunMarker) continue;
        const Fixed shift = shiftForSize(amount, runs[i].size);
        // Each run gets the fraction that suits its own size, so one amount in points can mean
        // different shifts across the selection. Runs that already have theirs are left alone.
        if (shift != runs[i].shift) story->applyToRun(i, kTextRelativeShift, shift);
    }
}

Fixed relativeShiftOfSelection() {
    CommandStory* story = currentStory();
    if (!story) return 0;
    // The reverse of shiftForSize: a typing shift of -0.5 at 12 points reads as 6 points.
    if (insertionPoint(*story)) return -FixedMultiply(story->typingShift(), story->currentValue(kTextSize));
    bool first = true;
    Fixed common = 0;
    for (const CommandRun& run : story->selectionRuns()) {
        if (run.marker == kPayloadRunMarker) continue;
        const Fixed amount = -FixedMultiply(run.shift, run.size);
        // The first run that counts sets the amount the others are compared with. Fixed-point
        // rounding can bring 5 points back slightly off, and differently at sizes 7 and 12, so an
        // exact comparison would call them mixed; both show as 5000 thousandths.
        if (first) common = amount, first = false;
        else if (shownAmount(amount) != shownAmount(common)) return kMixedAttribute;
    }
    // Still 0 when the selection has no runs or only payload runs.
    return common;
}

void toggleTypeStyle(CommandStory* story, int32_t style) {
    if (!story) return;
    // Plain text asked at the end of plain text: nothing to record.
    if (style == 0 && story->currentValue(kTextStyle) == 0 && insertionPoint(*story) &&
        story->selectionStart() == story->textLength() && !inConstrainedGroup(currentItem())) {
        RequestUiUpdate(kUiRefreshMenus);
        return;
    }
    // Plain style at a caret inside the text, or in a box of a constrained group, gets this far
    // and is recorded.
    if (!story->canRecordTextUndo(kUndoTextChange)) return;
    TextChange change(*story, kUndoTextChange, kUndoStyleDetail);
    // The mask goes to the story as it is; how it combines with the bits in force is left to
    // applyAttribute.
    story->applyAttribute(kTextStyle, style);
    if (story->textLength() > 0) markChanged();
}

void setFieldValue(CommandStory* story, Fixed value, bool signed_) {
    // The story is read at once, so unlike the commands above this one needs a story that is not
    // null.
    const bool valueChanged = value != story->currentValue(kTextFieldValue);
    const bool signChanged = int32_t(signed_) != story->currentValue(kTextFieldSign);
    if (!valueChanged && !signChanged) return;
    if (!story->canRecordTextUndo(kUndoParagraphValues)) return;
    TextChange change(*story, kUndoParagraphValues);
    // Only the part that differs is applied, and when both do they share one undo step.
    if (valueChanged) story->applyAttribute(kTextFieldValue, value);
    if (signChanged) story->applyAttribute(kTextFieldSign, signed_);
}

namespace {

constexpr int32_t kInvalidateFlipped = 0x8008;

// Direction 1 toggles the horizontal flip (field 9), direction 0 the vertical one (10).
int32_t toggleFlip(ItemObject* item, int direction) {
    // Any non-zero flag becomes 0 and 0 becomes 1, so two flips in the same direction bring back a
    // flag of 0 or 1.
    uint8_t value = (direction == 1 ? item->flipHorizontal : item->flipVertical) == 0 ? 1 : 0;
    return direction == 1 ? item->setItemField9(&value, nullptr) : item->setItemField10(&value, nullptr);
}

// A named flip attribute turned into the command that toggles its item's flag.
class FlipAttributeCommand {
public:
    // Both pointers are borrowed and must outlive the command; flipItem runs it within a single
    // statement on a constant name.
    FlipAttributeCommand(const char* name, ItemObject* item) : name_(name), item_(item) {}
    // The direction is read from the end of the name: "TextBoxFlipHorizontal" gives 1, and a name
    // with another ending gives 0, the vertical flip.
    int32_t execute() const { return toggleFlip(item_, std::string(name_).ends_with("Horizontal") ? 1 : 0); }

private:
    const char* name_;
    ItemObject* item_;
};

bool isBox(const ItemObject* item) { return item->kind == kItemTextBox || item->kind == kItemPictureBox; }

// A text box whose property record has bit 10 (horizontal) or bit 11 (vertical) of its
// fourth word takes that flip as its stored flag alone.
bool flipIsStoredOnly(const ItemObject* item, int direction) {
    // The index belongs to text boxes, so other kinds are turned away before it is read.
    if (item->kind != kItemTextBox) return false;
    const auto index = static_cast<int16_t>(textBoxPropertyIndex(item));
    return direction == 1 ? textBoxPropertyWord3Bit10(index) : textBoxPropertyWord3Bit11(index);
}

}  // namespace

void flipItem(int32_t direction) {
    ItemObject* item = currentItem();
    if (!item) return;
    // Any direction other than 1 counts as vertical, so d can index the name table below.
    const int d = direction == 1 ? 1 : 0;
    if (isBox(item) && !inConstrainedGroup(item)) {
        // The box's own group records its state, so that undo flips it back.
        beginUndoAction(kUndoItemChange, 0);
        beginUndoGroup(kUndoItemChange, 0, item);
        // The first index is 1 for a picture box and 0 for a text box, the second is the
        // direction: a picture box with d at 1 gives "PictureBoxFlipHorizontal".
        FlipAttributeCommand(kFlipAttributeNames[item->kind == kItemPictureBox][d], item).execute();
        // A picture box has no story, so only a text box is recomposed, and that happens before
        // the undo group closes.
        if (CommandStory* story = storyOfTextBox(item)) story->recompose();
        markChanged();
        endUndoGroup();
        endUndoAction();
        RequestUiUpdate(kUiRefreshMenus);
        return;
    }
    // Boxes outside a constrained group have left by now, so this concerns text boxes inside one.
    // The flag is toggled without an undo step, a hook call, a recomposition or a menu refresh.
    if (flipIsStoredOnly(item, d)) {
        toggleFlip(item, d);
        markChanged();
        return;
    }
    beginUndoAction(kUndoItemChange, 0);
    beginUndoGroup(kUndoItemChange, 0, item);
    // The block starts zeroed, so handled stays 0 unless a module sets it.
    FlipItemHookBlock block{};
    block.item = ObjectRefOf(item);
    block.direction = uint8_t(d);
    // What the modules do is kept out of the undo. Recording resumes right after the call, before
    // the program's own flip, which must be recorded.
    suspendUndo(1);
    callHookHandlers(kHookAllModules, kHookFlipItem, &block, 0, nullptr);
    suspendUndo(0);
    // A module has done the flip: the group and then the action are closed, and the pending undo
    // is reverted so that no step is left for it.
    if (block.handled) {
        endUndoGroup();
        endUndoAction();
        revertPendingUndo();
        return;
    }
    // The marks go before the flip and come back after it, where the item then lies.
    DocumentRecord* document = documentOfItem(item);
    // An item without a document has no view, and its marks are then neither erased nor drawn.
    LayoutView* view = document ? document->layoutView : nullptr;
    if (view) eraseItemMarksInView(*view, item);
    const bool tellListeners = item->kind == kItemTextBox && hasLineShape(item);
    // Listeners are told once before the flip and once after it, under the same condition, kept in
    // tellListeners so that the two calls stay paired.
    if (tellListeners) notifyItemChange(item, 3, 0);
    // Where it pushes text away before the flip: that text flows again, round the flipped
    // item, and both areas are drawn again.
    const bool wraps = itemAffectsTextWrap(item);
    // The area has to be taken before the toggle; afterwards the place the item used to cover
    // could no longer be worked out from it.
    RegionRef before = wraps ? itemChangeArea(item) : RegionRef{};
    toggleFlip(item, d);
    item->invalidateItem(kInvalidateFlipped);
    if (tellListeners) notifyItemChange(item, 3, 0);
    // Passes on the area from before the flip, so that text round the old place flows again as
    // well as text round the new one.
    if (wraps) updateItemRunaround(item, &before, 1, 0, 0);
    // Reached whether or not the item wraps text; without wrapping the region is an empty one.
    disposeRegionRef(&before);
    if (CommandStory* story = storyOfTextBox(item)) story->recompose();
    // The page is told, and its views draw the spread again.
    notifyPageChanged(item);
    markChanged();
    if (view) drawItemMarksInView(*view, item);
    endUndoGroup();
    endUndoAction();
    RequestUiUpdate(kUiRefreshMenus);
}
