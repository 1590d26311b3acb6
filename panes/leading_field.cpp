/*
 * Turns the selection's leading into field text and back, and changes it from typed text or from
 * step buttons. The story supplies two values, the leading and a sign that is 1 for a relative
 * one; a leading of 0 without that sign is automatic. The parser compares the field with the text
 * the selection would show, so formatting and parsing must stay in step. Checking on leaving the
 * field and applying use the same parser and the same refusal.
 */
#include "panes/leading_field.h"

#include <cmath>
#include <cstdlib>

#include "fonts/text_commands.h"
#include "panes/item_property_pane.h"
#include "panes/ruler_coordinates.h"
#include "panes/text_attribute_pane.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

constexpr int32_t kStepHeld = 4;
// The integer division gives 6553, just under a tenth of a point; one such step from zero still
// shows as 0.1 at four decimals.
constexpr Fixed kLeadingStep = kFixedOne, kFineLeadingStep = kFixedOne / 10;

// Text of spaces only is emptied by the first erase; the second search then finds nothing, and its
// npos + 1 wraps to 0, which is harmless on an empty string.
std::string trimmed(std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

// A stored 12 * 65536 shows "12", or "+12" when relative. A relative zero shows "+0", which keeps
// it apart from automatic leading; negative numbers bring their own sign.
std::string leadingText(int32_t leading, int32_t relative) {
    if (leading == kMixedAttribute) return "";
    if (leading == 0 && relative != 1) return kFieldSpecialWords[0];
    const std::string number = fieldNumberText(leading / 65536.0);
    return relative == 1 && leading >= 0 ? "+" + number : number;
}

bool parseLeadingField(ItemObject* box, int16_t item, Fixed* value, bool* relative) {
    *value = kBlankField;
    *relative = false;
    CommandStory* story = storyOfTextBox(box);
    if (!story) return true;
    const std::string shown = leadingText(story->currentValue(kTextFieldValue), story->currentValue(kTextFieldSign));
    const std::string text = trimmed(DlgGetItemText(item));
    if (text.empty() || text == shown) return true;
    // Either word stands for automatic leading.
    for (const char* word : kFieldSpecialWords)
        if (text == word) {
            *value = 0;
            return true;
        }
    *relative = text[0] == '+' || text[0] == '-';
    char* end = nullptr;
    const double points = std::strtod(text.c_str(), &end);
    while (end && *end == ' ') ++end;
    // Accepts "12", "12 pt" and "12pt". A leading sign makes the value relative, so "-2" is two
    // points less than the size and not a negative absolute leading, and a plain "0" comes out as
    // automatic.
    const bool readable = end != text.c_str() && end && (!*end || std::string(end) == "pt");
    const double lowest = *relative ? -1080.0 : 0.0;
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused too.
    if (!readable || !(points >= lowest && points <= 1080.0)) return false;
    *value = Fixed(std::lround(points * 65536.0));
    return true;
}

void showSelectionLeading(ItemObject* box, int16_t item) {
    CommandStory* story = storyOfTextBox(box);
    if (!story) return;
    DlgSetItemText(item, leadingText(story->currentValue(kTextFieldValue), story->currentValue(kTextFieldSign)));
}

namespace {

void refuseLeading(int16_t dialogId, int16_t item) {
    AlertParamText(110, 0, -kLeadingLimit, kLeadingLimit, 0);
    AlertFieldMessage(kLeadingRangeMessage, dialogId, item);
    // Selects the whole text so that the next typing replaces it.
    DlgSelectItemText(item, 0, -1);
}

}  // namespace

int32_t checkLeadingField(int16_t dialogId, int16_t item) {
    Fixed value = 0;
    bool relative = false;
    if (parseLeadingField(currentTextBoxWithStory(), item, &value, &relative)) return 1;
    refuseLeading(dialogId, item);
    return 2;
}

void applyLeadingField(int16_t dialogId, int16_t item, ItemObject* box) {
    CommandStory* story = storyOfTextBox(box);
    if (!story) return;
    Fixed value = 0;
    bool relative = false;
    if (!parseLeadingField(box, item, &value, &relative)) {
        refuseLeading(dialogId, item);
        return;
    }
    // An untouched or empty field ends here, before the selection is hidden or the text
    // recomposed.
    if (value == kBlankField) return;
    // The selection is hidden while the text is recomposed and shown again afterwards, when the
    // lines have their new places.
    story->showSelection(false);
    setFieldValue(story, value, relative);
    story->recompose();
    story->showSelection(true);
    RequestUiUpdate(kUiRefreshMenus);
}

int32_t stepSelectionLeading(int32_t kind, intptr_t point, int16_t item, bool up) {
    ItemObject* box = currentTextBoxWithStory();
    CommandStory* story = storyOfTextBox(box);
    if (!story || (kind != kHitClick && kind != kStepHeld)) return 0;
    if (stepButtonActs(kind, point, item)) {
        const int32_t now = story->currentValue(kTextFieldValue), sign = story->currentValue(kTextFieldSign);
        // A mixed leading has no single value to step from, so it is left alone.
        if (now != kMixedAttribute) {
            Fixed from = now;
            if (now == 0 && sign != 1) {
                const int32_t size = story->currentValue(kTextSize);
                // For a 10 point size this gives 655360 * 6 / 5 = 786432, or 12 points, so one
                // step up sets 13. The product is taken in 64 bits because six times a large Fixed
                // size overflows 32. With mixed sizes 12 points is the start.
                from = size == kMixedAttribute ? 12 * kFixedOne : Fixed(int64_t(size) * 6 / 5);
            }
            const Fixed step = fineStepHeld() ? kFineLeadingStep : kLeadingStep;
            // An absolute leading stops at one step above zero, because 0 would turn it into
            // automatic leading; a relative one may go down to the negative limit.
            const Fixed lowest = sign == 1 ? -kLeadingLimit : step;
            const Fixed to = std::clamp<Fixed>(Fixed(std::clamp<int64_t>(int64_t(from) + (up ? step : -step), -kLeadingLimit, kLeadingLimit)), lowest, kLeadingLimit);
            if (to != now) setFieldValue(story, to, sign == 1);
            story->recompose();
        }
        RequestUiUpdate(kUiRefreshMenus);
    }
    return kind == kHitClick ? 1 : 0;
}
