/*
 * Supplies the steps that several colour dialogs and the Colours palette have in common. A prompt
 * passes one record from promptOf through runNumberPrompt to the pane, which reads the limits and
 * writes the accepted number back; the ask functions then turn the cancel marker into their own.
 * Palette functions find their state through the current dialog's main pane and move items
 * relative to where they stand. Since the Dlg calls act on the current dialog, code handed another
 * dialog makes it current and afterwards restores the previous one.
 */
#include "colour/ui/colour_dialog_support.h"

#include <algorithm>
#include <cstring>

#include "colour/builtin_colour_models.h"
#include "colour/ui/colour_dialog_state.h"
#include "colour/colour_list.h"
#include "colour/colour_model.h"
#include "colour/colour_objects.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/trap_records.h"
#include "items/item_attributes.h"
#include "items/item_object.h"
#include "resources/colour_store.h"
#include "toolbox/api_error.h"
#include "toolbox/ui/modal_windows.h"
#include "toolbox/resources.h"

namespace {

// ---------------------------------------------------------------------------------------
// The prompt dialogs: one numeric field limited by the record.

class NumberPromptPane : public DialogPane {
public:
    explicit NumberPromptPane(NumberPromptRecord& prompt) : DialogPane(prompt.dialogId), prompt_(prompt) {}

    int32_t handleEvent(DialogEvent& event) override {
        switch (event.code) {
        case kDlgEventDefineItems:
            DlgDefineItem(1, DlgItemKind::button);
            DlgDefineItem(2, DlgItemKind::button);
            DlgDefineNumericItem(kPromptValueItem, prompt_.minimum, prompt_.maximum, prompt_.format);
            return 1;
        case kDlgEventSetUp:
            DlgSetItemFixed(kPromptValueItem, prompt_.value);
            DlgSelectItemText(kPromptValueItem, 0, -1);
            return 1;
        case kDlgEventCheckOk: {
            // A value that is no number or lies outside the limits keeps the prompt open.
            Fixed v = 0;
            if (DlgGetItemFixed(kPromptValueItem, &v) != 0) event.result = kDlgRefuse;
            return 1;
        }
        case kDlgEventOk: {
            Fixed v = 0;
            if (DlgGetItemFixed(kPromptValueItem, &v) == 0) prompt_.value = v;
            return 1;
        }
        default: return 0;
        }
    }

private:
    // The caller's own record, not a copy: OK stores the value here, so the record must outlive
    // the modal run.
    NumberPromptRecord& prompt_;
};

NumberPromptRecord promptOf(int16_t kind, int16_t format, int16_t dialogId, Fixed minimum, Fixed maximum,
                            Fixed value) {
    NumberPromptRecord p;
    p.kind = kind;
    p.format = format;
    p.style = 26;
    p.dialogId = dialogId;
    p.minimum = minimum;
    p.maximum = maximum;
    p.value = value;
    return p;
}

int16_t gColourTextsFile = -1;

// The string list entry that holds a space's long template: after the name, list name,
// short template and three names of each component.
int16_t longTemplateEntry(uint16_t stringList) {
    // Entries count from 1: three fixed ones, three names per component, then the long template.
    // Three components give 3 + 9 + 1 = 13, four give 16 and six give 22. Other lists fall back to
    // entry 3, the short template.
    if (stringList >= 532 && stringList <= 535) return 13;
    if (stringList == 536) return 16;
    if (stringList == 537) return 22;
    return 3;
}

std::string describeValue(const ColourSpaceDescriptor& space, const uint16_t* components, int16_t entry) {
    char pattern[256] = {};
    if (gColourTextsFile != -1) {
        // The current resource file is shared by the whole program, so it is put back straight
        // after the read; otherwise later lookups would begin in the colour texts file.
        const int16_t saved = ResourceCurrentFile();
        ResourceUseFile(gColourTextsFile);
        LoadIndexedCString(pattern, int16_t(space.stringList), entry);
        ResourceUseFile(saved);
    } else {
        LoadIndexedCString(pattern, int16_t(space.stringList), entry);
    }
    std::string text = fillColourValueTemplate(pattern, space, components);
    if (text.size() > 255) text.resize(255);
    return text;
}

// The item after `item` among its parent's members, null for the last or a top item.
ItemObject* nextSibling(const ItemObject* item) {
    const ItemObject* parent = item->parent;
    if (!parent) return nullptr;
    auto at = std::find(parent->members.begin(), parent->members.end(), item);
    if (at == parent->members.end() || ++at == parent->members.end()) return nullptr;
    return *at;
}

IntRect rectOf(int16_t item) {
    IntRect r{};
    DlgGetItemRect(item, &r);
    return r;
}

int16_t i16(int32_t v) { return static_cast<int16_t>(v); }

// Moves a rectangle horizontally so that its left edge is at x, its width kept.
IntRect placedAt(IntRect r, int32_t x) {
    const int32_t width = r.right - r.left;
    r.left = i16(x);
    r.right = i16(x + width);
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Prompts.

int16_t runNumberPrompt(NumberPromptRecord& prompt) {
    NumberPromptPane pane(prompt);
    const int16_t end = DlgRunModal(&pane);
    // After a cancel the record still holds the value it came with, so the marker replaces it to
    // keep that from passing for an answer.
    if (end != 1) prompt.value = kPromptCancelled;
    return end;
}

Fixed askTrapAmount(Fixed initial) {
    NumberPromptRecord p = promptOf(0, 112, kTrapAmountPromptDialog, -kTrapAmountLimit, kTrapAmountLimit, initial);
    runNumberPrompt(p);
    return p.value == kPromptCancelled ? kTrapAmountCancelled : p.value;
}

Fixed askShade(Fixed initial) {
    NumberPromptRecord p = promptOf(11, 101, kShadePromptDialog, 0, kFixedOne, initial);
    runNumberPrompt(p);
    // The cancel marker is negative and std::min would let it through, hence this test first. A
    // full shade is accepted as 0x10000 and answered as 0xFFFF, which fits 16 unsigned bits;
    // 0x8000 passes unchanged.
    if (p.value == kPromptCancelled) return kShadeCancelled;
    return std::min<Fixed>(p.value, 0xFFFF);
}

// Reversing twice does not restore every amount: overprint becomes the automatic amount, which
// then becomes its reversed form. Plain amounts change sign, by unsigned subtraction so that the
// smallest int32_t wraps to itself instead of overflowing.
int32_t negateTrapAmount(int32_t amount) {
    switch (amount) {
    case kTrapOverprint:
    case kTrapAutoAmountReversed: return kTrapAutoAmount;
    case kTrapAutoAmount: return kTrapAutoAmountReversed;
    case kTrapKnockout:
    case kTrapDefault: return amount;
    default: return static_cast<int32_t>(0u - static_cast<uint32_t>(amount));
    }
}

// ---------------------------------------------------------------------------------------
// Combo boxes and lists.

void comboSelectRow(DialogRecord* dialog, int16_t item, int32_t row, int32_t which) {
    DialogRecord* previous = DlgSetCurrent(dialog);
    if (which == 0 || which == 1) {
        int32_t at = row;
        // The list answers in at where the entry landed; the data value and the selection both use
        // that row, not the one asked for.
        if (DlgListAddRow(item, row, &at)) DlgListSetRowData(item, at, which == 0 ? kComboEntryFirst : kComboEntrySecond);
        row = at;
    }
    DlgListSelectRow(item, row);
    DlgRestoreCurrent(previous);
}

void comboDeleteRow(DialogRecord* dialog, int16_t item, int32_t row) {
    DialogRecord* previous = DlgSetCurrent(dialog);
    DlgListDeleteRow(item, row);
    DlgRestoreCurrent(previous);
}

void comboSelectRow(HWND window, int16_t item, int32_t row, int32_t which) {
    if (DialogRecord* dialog = DialogOfWindow(window)) comboSelectRow(dialog, item, row, which);
}

void comboDeleteRow(HWND window, int16_t item, int32_t row) {
    if (DialogRecord* dialog = DialogOfWindow(window)) comboDeleteRow(dialog, item, row);
}

int32_t defineDialogControl(int16_t item, int16_t /*linkedItem*/, uint32_t /*flags*/) {
    clearLastError();
    if (!DlgGetCurrentRecord() || !DlgDefineItem(item, DlgItemKind::popup)) setLastError(kApiNoObject);
    return lastErrorCode();
}

int32_t setUpColourListItem(int16_t item, uint32_t flags) {
    clearLastError();
    constexpr uint32_t kCleared = 1u << 28 | 1u << 30;
    if (!DlgSetItemFlags(item, flags & ~kCleared) || !DlgSetListProperty(item, kColourListRowHeightProperty, 32) ||
        !DlgSetListProperty(item, kColourListSwatchProperty, 14))
        setLastError(kApiNoObject);
    return lastErrorCode();
}

int32_t listRowColourId(int16_t list, int32_t row, int16_t* out) {
    ApiCall api;
    if (list < 1) return api.fail(kApiNoObject);
    if (row == -1) return api.fail(kApiOutOfRange);
    // Calls the two-argument overload, which answers the id itself. For a cell without a colour
    // this function sets no error and leaves out as it was, so a caller has to preset out to
    // notice the case.
    const int16_t id = listRowColourId(list, row);
    if (id != kNoColour && out) *out = id;
    return lastErrorCode();
}

// The arithmetic wraps at 32 bits and depends on the order of the bytes: from 0, byte 65 gives
// 348465, and byte 66 after it gives 1868474691.
void hashStep(uint32_t& hash, uint8_t byte) { hash = (hash + byte) * 5361u; }

// ---------------------------------------------------------------------------------------
// Value descriptions.

int16_t colourTextsFile() { return gColourTextsFile; }
void setColourTextsFile(int16_t file) { gColourTextsFile = file; }

std::string colourValueDescription(const ColourSpaceDescriptor& space, const uint16_t* components) {
    return describeValue(space, components, longTemplateEntry(space.stringList));
}

std::string colourValueDescriptionPlain(const ColourSpaceDescriptor& space, const uint16_t* components) {
    return describeValue(space, components, 3);
}

// ---------------------------------------------------------------------------------------
// Groups and merged selections.

ItemObject* firstGroupMemberOrSelf(ItemObject* item) {
    // Starts the walk that nextGroupMember continues. A lone item gets itself here and null there,
    // so one loop serves both cases. The first member may itself be a group, which the next step
    // enters.
    if (!item || item->kind != kItemGroup) return item;
    return item->members.empty() ? nullptr : item->members.front();
}

ItemObject* nextGroupMember(ItemObject* item, ItemObject* group) {
    if (!item || !group || group->kind != kItemGroup || item == group || !isDescendantOf(item, group)) return nullptr;
    // Depth first: a group's own members come before the items that follow it.
    if (item->kind == kItemGroup && !item->members.empty()) return item->members.front();
    // Climbs until an ancestor has a following sibling. For a group of a line, a subgroup of two
    // boxes and a picture, the walk gives line, subgroup, both boxes, picture: the second box has
    // no sibling, so its subgroup's is taken. The isDescendantOf test above ensures that the climb
    // meets the group before it runs out of parents.
    for (ItemObject* at = item; at != group; at = at->parent)
        if (ItemObject* next = nextSibling(at)) return next;
    return nullptr;
}

int32_t mergeSelectionValues(int16_t& colour, int16_t colourValue, int32_t& first, int32_t firstValue, int32_t& second,
                             int32_t secondValue, int32_t& third, int32_t thirdValue, int16_t& style,
                             int16_t styleValue) {
    return mergeTargetColours(&colour, colourValue, &first, firstValue, &second, secondValue, &third, thirdValue,
                              &style, styleValue);
}

Handle colourDialogStatePointer() { return colourListDialogStateHandle(); }

// ---------------------------------------------------------------------------------------
// The Colours palette.

ColoursPaletteState* currentColoursPaletteState() {
    DialogRecord* dialog = DlgGetCurrentRecord();
    // The cast gives null for a main pane of another kind, so the palette functions below can run
    // while an ordinary dialog is current; they test for null.
    auto* owner = dialog ? dynamic_cast<ColoursPaletteStateOwner*>(dialog->main()) : nullptr;
    return owner ? &owner->coloursPaletteState() : nullptr;
}

void recordColourTarget(const DialogEvent& event) {
    ColoursPaletteState* state = currentColoursPaletteState();
    if (!state) return;
    switch (event.item) {
    case kPaletteFrameTarget:
    case kPaletteContentsTarget:
    case kPaletteBackgroundTarget:
    case kPaletteFourthTarget: state->target = event.item; break;
    case kPaletteFirstStyleRadio:
    case kPaletteSecondStyleRadio: state->styleRadio = event.item; break;
    default: break;
    }
}

void layoutColoursPaletteItems(const PaletteSizeChange& change) {
    // The change is a difference added to the items' present rectangles, so each one must be
    // applied only once. half is cut toward zero: for w = 5 the shade item grows by 2 and the
    // second shade item by 3, and the gap between them stays.
    const int32_t w = change.width, half = w / 2;
    const ColoursPaletteState* state = currentColoursPaletteState();
    if (w != 0) {
        IntRect r = rectOf(kPaletteBlendStyleItem);
        r.right = i16(r.right + w);
        DlgSetItemRect(kPaletteBlendStyleItem, r);
        r = rectOf(kPaletteSecondShadeItem);
        r.left = i16(r.left + half);
        r.right = i16(r.right + w);
        DlgSetItemRect(kPaletteSecondShadeItem, r);
        r = rectOf(kPaletteShadeItem);
        r.right = i16(r.right + half);
        DlgSetItemRect(kPaletteShadeItem, r);
        r = rectOf(kPaletteBlendAngleItem);
        r.left = i16(r.left + half);
        r.right = i16(r.right + w);
        DlgSetItemRect(kPaletteBlendAngleItem, r);
        for (int16_t label : {kPaletteSecondLabelItem, kPaletteLabelItem}) {
            r = rectOf(label);
            DlgSetItemRect(label, placedAt(r, r.left + half));
        }
        const IntRect contents = placedAt(rectOf(kPaletteContentsTarget), rectOf(kPaletteContentsTarget).left + half);
        DlgSetItemRect(kPaletteContentsTarget, contents);
        r = rectOf(kPaletteSpacerItem);
        DlgSetItemRect(kPaletteSpacerItem, placedAt(r, r.left + w));
        r = rectOf(kPaletteFrameTarget);
        // The targets are chained to the contents button. With contents at 45 to 65 and a frame 20
        // wide, the frame runs from 25 to 45 and the next target starts at 65.
        DlgSetItemRect(kPaletteFrameTarget, placedAt(r, contents.left - (r.right - r.left)));
        int32_t backgroundLeft = contents.right;
        if (state && (state->flags & kPaletteHasFourthTarget)) {
            const IntRect background = rectOf(kPaletteBackgroundTarget);
            // The fourth target takes the background's size and vertical place and goes first,
            // whatever order swapColoursPaletteItems set; a swap that puts the background first
            // therefore has to follow this layout.
            IntRect fourth = placedAt(background, contents.right);
            DlgSetItemRect(kPaletteFourthTarget, fourth);
            backgroundLeft = fourth.right;
        }
        DlgSetItemRect(kPaletteBackgroundTarget, placedAt(rectOf(kPaletteBackgroundTarget), backgroundLeft));
    }
    // Stands outside the width test because a change of height alone also moves the list's bottom.
    // The top is set anew from the second shade item, while right and bottom grow by the change.
    IntRect list = rectOf(kPaletteColourListItem);
    list.top = i16(rectOf(kPaletteSecondShadeItem).bottom + 2);
    list.right = i16(list.right + w);
    list.bottom = i16(list.bottom + change.height);
    DlgSetItemRect(kPaletteColourListItem, list);
    for (int16_t item : {kPaletteBlendStyleItem, kPaletteShadeItem, kPaletteSecondShadeItem}) DlgShowItem(item, true);
}

void swapColoursPaletteItems(bool fourthTargetFirst) {
    // Starts from the contents button's present edge, so that button must be placed beforehand.
    // Both targets keep their own widths: from 65, a first one 20 wide puts the second at 85.
    const int32_t start = rectOf(kPaletteContentsTarget).right;
    const int16_t first = fourthTargetFirst ? kPaletteFourthTarget : kPaletteBackgroundTarget;
    const int16_t second = fourthTargetFirst ? kPaletteBackgroundTarget : kPaletteFourthTarget;
    const IntRect a = placedAt(rectOf(first), start);
    DlgSetItemRect(first, a);
    DlgSetItemRect(second, placedAt(rectOf(second), a.right));
}

void refreshListRow(int32_t row, int32_t column) { DlgSendCommand(nullptr, kListRowRefresh, i16(column), row); }

void ignoreArgument(intptr_t) {}
int32_t answerOneCallback() { return 1; }

// Null counts as an empty name. Equal names give false both ways round, as the ordering of a sort
// requires.
bool textLess(const char* a, intptr_t, const char* b) { return CStrCompare(a ? a : "", b ? b : "") < 0; }

// Indices 4 and 5 are bytes 16 to 23, so a record that is not null must hold at least six words.
void swapWordsFiveAndSix(int32_t* record) {
    if (record) std::swap(record[4], record[5]);
}
