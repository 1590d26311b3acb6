/*
 * Edits a style's character attributes in a pane, and can run that pane in a modal dialog of its
 * own. The pane writes each accepted change straight into the structure it was given and then, for
 * menus and style buttons, calls show() to redraw from it. The dialog therefore gives the pane a
 * copy, and runCharacterAttributesDialog writes the copy back only after OK. A locked pane shows
 * the values but takes no hits.
 */
#include <cstring>
#include <string>
#include <vector>

#include "fonts/font_service.h"
#include "panes/item_property_pane.h"
#include "panes/pane_colour_rows.h"
#include "panes/ruler_coordinates.h"
#include "panes/text_attribute_pane.h"
#include "resources/ui/character_style_dialog.h"
#include "text/stories/story_attribute_changes.h"
#include "toolbox/alerts.h"

namespace {

constexpr int16_t kOkItem = 1, kPaneHolder = 3;
// The size and scale ranges the character pane and the size field take.
constexpr Fixed kScaleSmallest = 0x4000, kScaleLargest = 0x40000;
constexpr int16_t kSizeFormat = 104, kPercentFormat = 101;

}  // namespace

// The structure is not copied: edits go through this pointer, so it must outlive the pane or be
// replaced by a reload event.
CharacterAttributesPane::CharacterAttributesPane(StyleCharacterAttributes* a, bool duplicate, bool locked, int32_t value)
    : DialogPane(0), attributes(a), isDuplicate(duplicate), isLocked(locked), dialogValue(value) {}

// Also used to undo a refused entry, since it refills every field from the attributes.
void CharacterAttributesPane::show() {
    if (!attributes) return;
    fontMenu_.show(kAttributesFontList, attributes->fontNumber);
    DlgSetItemFixed(kAttributesSize, attributes->fontSize);
    // Read back from the item, so that fieldLeft compares field text with field text.
    shownSize_ = DlgGetItemText(kAttributesSize);
    fillPaneColourList(kAttributesColourList, true, attributes->colourId);
    showPercentField(kAttributesShade, attributes->blockValue64);
    showPercentField(kAttributesScale, attributes->blockValue8);
    for (int16_t i = kAttributesFirstStyle; i <= kAttributesLastStyle; ++i)
        DlgSetItemValue(i, (attributes->typeStyle & kStyleButtonMasks[i - kAttributesFirstStyle]) ? 1 : 0);
    // Runs over every item number from the font list to the last style button, so an item numbered
    // in between is enabled or disabled too.
    for (int16_t i = kAttributesFontList; i <= kAttributesLastStyle; ++i)
        DlgSetItemState(i, isLocked ? kItemDisabled : kItemEnabled);
}

// A typed size, shade or scale goes into the attributes; a blank or out-of-range one is
// refused and the field shows the value again. A size field left as shown is no change: its
// text may round the stored size.
int32_t CharacterAttributesPane::fieldLeft(int16_t item) {
    if (item == kAttributesSize && DlgGetItemText(item) == shownSize_) return 0;
    Fixed value = kBlankField;
    if (item == kAttributesSize) value = typedFieldValue(item, nullptr);
    else value = percentFieldValue(item);
    const bool scale = item == kAttributesScale;
    // Both ends of a range are allowed. In 16.16 fixed point 0x4000 is 0.25 and 0x40000 is 4, so a
    // scale runs from 25% to 400%, and a shade from 0 to 100%.
    if (value == kBlankField || (item == kAttributesShade && (value < 0 || value > kFixedOne)) ||
        (scale && (value < kScaleSmallest || value > kScaleLargest))) {
        show();
        return kDlgRefuse;
    }
    if (item == kAttributesSize) attributes->fontSize = value;
    else if (scale) attributes->blockValue8 = value;
    else attributes->blockValue64 = value;
    return 0;
}

// Returns 1 for an event it has dealt with and 0 for one it leaves alone. Only item hits get past
// the first switch.
int32_t CharacterAttributesPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventDefineItems:
        DlgDefineItem(kAttributesFontList, DlgItemKind::list);
        DlgDefineNumericItem(kAttributesSize, kSmallestTextSize, kLargestTextSize, kSizeFormat);
        DlgDefineItem(kAttributesColourList, DlgItemKind::list);
        DlgDefineNumericItem(kAttributesShade, 0, kFixedOne, kPercentFormat);
        DlgDefineNumericItem(kAttributesScale, kScaleSmallest, kScaleLargest, kPercentFormat);
        for (int16_t i = kAttributesFirstStyle; i <= kAttributesLastStyle; ++i) DlgDefineItem(i, DlgItemKind::checkBox);
        return 1;
    case kDlgEventSetUp:
        fontMenu_.fill(kAttributesFontList);
        show();
        return 1;
    case kAttributesPaneReload:
        // A zero value keeps the present structure and just shows it again, for when its contents
        // have changed.
        if (event.value) attributes = reinterpret_cast<StyleCharacterAttributes*>(event.value);
        ++reloads;
        show();
        return 1;
    case kCharacterEventPassOn:
        ++passedOn;
        return 1;
    case kDlgEventItemHit:
        break;
    default:
        return 0;
    }
    if (!attributes || isLocked) return 0;
    const int16_t item = event.item;
    if (item >= kAttributesFirstStyle && item <= kAttributesLastStyle) {
        if (event.detail != kHitClick) return 0;
        // As in text: a style turned on turns off the one it excludes.
        const uint16_t mask = kStyleButtonMasks[item - kAttributesFirstStyle];
        // The mask holds the bits to flip, which may be two. If bits 2 and 4 excluded each other,
        // turning on 4 while 2 is set would flip 6: 2 ^ 6 = 4. Two buttons can change at once, so
        // the whole pane is shown again.
        attributes->typeStyle ^= styleToggleMask(attributes->typeStyle, mask);
        show();
        return 1;
    }
    switch (item) {
    case kAttributesFontList: {
        if (event.detail != kHitRowChosen) return 0;
        const std::vector<int32_t> rows = DlgListSelectedRows(kAttributesFontList);
        // No selected row is passed on as -1. A result of 0 or less leaves the font as it was, and
        // show() puts the list back on it.
        const int32_t font = fontMenu_.fontOfRow(rows.empty() ? -1 : rows.front());
        if (font > 0) attributes->fontNumber = int16_t(font);
        show();
        return 1;
    }
    case kAttributesColourList: {
        if (event.detail != kHitRowChosen) return 0;
        const std::vector<int32_t> rows = DlgListSelectedRows(kAttributesColourList);
        if (rows.empty()) return 1;
        // chooseColourRow works on a local value, so a negative result other than kColourNone
        // never reaches the attributes.
        int16_t colour = attributes->colourId;
        chooseColourRow(kAttributesColourList, rows.front(), -1, true, colour);
        if (colour >= 0 || colour == kColourNone) attributes->colourId = colour;
        show();
        return 1;
    }
    case kAttributesSize:
    case kAttributesShade:
    case kAttributesScale:
        if (event.detail != kHitFieldLeft) return 0;
        // The refusal travels in event.result; the return value only says that the event was
        // handled.
        event.result = fieldLeft(item);
        return 1;
    default:
        return 0;
    }
}

namespace {

// The dialog that holds the pane over a copy of the request's attributes.
class OwnAttributesDialog final : public DialogPane {
public:
    explicit OwnAttributesDialog(const CharacterAttributesRequest& request)
        : DialogPane(kCharacterAttributesDialogId), request_(request) {
        // The request holds the address as a number, hence the cast. It must not be zero here;
        // runCharacterAttributesDialog checks that first.
        std::memcpy(&copy, reinterpret_cast<const void*>(request.attributes), sizeof copy);
    }
    int32_t handleEvent(DialogEvent& event) override {
        switch (event.code) {
        case kDlgEventDefineItems:
            DlgDefineItem(kOkItem, DlgItemKind::button);
            DlgDefineItem(kOkItem + 1, DlgItemKind::button);
            DlgDefineItem(kPaneHolder, DlgItemKind::paneArea);
            return 1;
        // The length is bounded by strnlen because a name that fills its array has no ending zero.
        case kDlgEventTitle:
            // The dialog is titled with the style's name.
            return describe(event, std::string(request_.name, strnlen(request_.name, sizeof request_.name)), true);
        case kDlgEventSetUp:
            // The pane edits copy in place, so the dialog object has to live as long as the pane
            // does.
            DlgAddPane(kPaneHolder,
                       new CharacterAttributesPane(&copy, false, request_.readOnly != 0, request_.dialogValue));
            return 1;
        default:
            return 0;
        }
    }
    StyleCharacterAttributes copy{};

private:
    // Kept by reference, so the request must outlive the dialog.
    const CharacterAttributesRequest& request_;
};

}  // namespace

bool runCharacterAttributesDialog(CharacterAttributesRequest& request) {
    if (!request.attributes) return false;
    OwnAttributesDialog dialog(request);
    // A read-only request still runs the dialog for viewing, but returns false even after OK and
    // writes nothing back.
    if (DlgRunModal(&dialog) != kOkItem || request.readOnly) return false;
    std::memcpy(reinterpret_cast<void*>(request.attributes), &dialog.copy, sizeof dialog.copy);
    return true;
}
