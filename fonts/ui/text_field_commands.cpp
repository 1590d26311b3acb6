/*
 * Reads a number of points from a dialog field and applies it to the story behind a text box.
 * False is returned only for text it refuses; a missing story or an empty field counts as handled.
 */
#include "fonts/ui/text_field_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "fonts/text_commands.h"
#include "toolbox/ui/dialog_manager.h"

namespace {
constexpr Fixed kFieldLimit = 1080 << 16;
}  // namespace

bool setAttributesFromField(int16_t fieldItem, ItemObject* item, bool) {
    CommandStory* story = storyOfTextBox(item);
    if (!story) return true;
    const int32_t current = story->currentValue(kTextFieldValue);
    std::string text = DlgGetItemText(fieldItem);
    text.erase(0, text.find_first_not_of(' '));
    // For a field of blanks the first erase empties the text, and npos + 1 wraps to 0 here, which
    // is valid.
    text.erase(text.find_last_not_of(' ') + 1);
    if (text.empty()) {
        if (current == kMixedAttribute) DlgSetItemText(fieldItem, "");
        else DlgSetItemFixed(fieldItem, current);
        return true;
    }
    for (const char* word : kFieldSpecialWords)
        if (text == word) return true;
    const bool signed_ = text[0] == '+' || text[0] == '-';
    char* end = nullptr;
    const double points = std::strtod(text.c_str(), &end);
    while (end && *end == ' ') ++end;
    // The negated comparison also refuses NaN, which strtod accepts as text.
    if (end == text.c_str() || (end && *end && std::string(end) != "pt") || !(std::fabs(points) <= 1080.0)) {
        DlgSelectItemText(fieldItem, 0, -1);
        return false;
    }
    // 2.5 points become 2.5 * 65536 = 163840.
    setFieldValue(story, std::clamp(Fixed(std::lround(points * 65536.0)), -kFieldLimit, kFieldLimit), signed_);
    return true;
}
