/*
 * Decides whether a font, style or scale change may go ahead, testing it against the character
 * runs of the selection and stopping at the first that fails. A failure then goes to the check
 * record, which either holds an answer already or gets one from the alert. Both confirm functions
 * read the preference first, so a set bit skips the tests altogether.
 */
#include "text/attribute_change_check.h"

#include <cstring>
#include <optional>

#include "fonts/font_service.h"
#include "modules/app_preferences.h"
#include "resources/resource_records.h"
#include "toolbox/alerts.h"
#include "toolbox/font_registry.h"
#include "toolbox/resources.h"

namespace {

constexpr Fixed kOne = 0x10000;
// The low two bits of the type style word: bold and italic.
constexpr uint16_t kFaceBits = 0x0003;

uint16_t preferenceWord() {
    const int32_t at = kPrefAttributeQuestionWord;
    return static_cast<uint16_t>(appPreferenceByte(at) | appPreferenceByte(at + 1) << 8);
}

void setPreferenceBit(bool on) {
    Handle prefs = appPreferences();
    // The block must reach 256 bytes to hold the word; with a shorter or absent one the choice is
    // not stored and the question can come up again.
    if (!prefs || HandleSize(prefs) < kPrefAttributeQuestionWord + 2) return;
    uint16_t word = 0;
    std::memcpy(&word, *prefs + kPrefAttributeQuestionWord, 2);
    word = on ? uint16_t(word | kPrefNoAttributeQuestion) : uint16_t(word & ~kPrefNoAttributeQuestion);
    std::memcpy(*prefs + kPrefAttributeQuestionWord, &word, 2);
}

// A change of one attribute: each part kept unless given.
struct Change {
    std::optional<int16_t> font;
    std::optional<uint16_t> style;
    bool keepOnlyStyleBits = false;
    std::optional<Fixed> scale;
};

// Whether a block with the change applied can be drawn as it says: a bold that only a
// stretched face would make fails unless the font has a face of its own for it.
bool passes(const CharacterAttributes& block, int16_t font, uint16_t typeStyle, Fixed scale) {
    const uint16_t face = typeStyle & kFaceBits;
    if (!(face & kFontStyleBold) || scale >= kOne) return true;
    // A block that already has this font and face passes if the scale stays the same or was
    // already off 1.0. Going from 0x8000 to 0xC000 passes here, while a bold block going from
    // 0x10000 to 0x8000 needs the font lookup.
    if (font == block.fontNumber && face == (block.typeStyle & kFaceBits) &&
        (block.blockValue68 == scale || block.blockValue68 != kOne))
        return true;
    FontSpec wanted;
    wanted.font = font;
    wanted.style = face;
    wanted.sizeH = wanted.sizeV = block.fontSize;
    registry::FontObject* object = fontService().acquireFontObject(wanted);
    if (!object) return false;
    // 1: the face draws the bold itself.
    const int32_t availability = (object->synthesisedStyle() & kFontStyleBold) ? 0 : 1;
    fontService().releaseFontObject(wanted);
    return face == kFontStyleBold ? availability == 1 : (availability & 1) != 0;
}

bool passesChange(const CharacterAttributes& block, const Change& c) {
    uint16_t style = block.typeStyle;
    // Toggling 0x0001 on a style of 0x0002 gives 0x0003 and so a new bold; keeping only the given
    // bits is an AND, which can clear a bold but not add one.
    if (c.style) style = c.keepOnlyStyleBits ? uint16_t(style & *c.style) : uint16_t(style ^ *c.style);
    return passes(block, c.font.value_or(block.fontNumber), style, c.scale.value_or(block.blockValue68));
}

bool afterFailure(AttributeChangeCheck& record) {
    if (record.asked) return !(record.answer & kAnswerStop);
    return askAttributeChange(record);
}

}  // namespace

bool shouldAskAttributeChange() { return !(preferenceWord() & kPrefNoAttributeQuestion); }

AttributeChangeCheck& initAttributeChangeCheck(AttributeChangeCheck& record) {
    const bool ask = shouldAskAttributeChange();
    record.asked = !ask;
    // afterFailure reads the answer only when asked is true, so the stop bit has no effect there
    // before the question; with the question switched off, asked is true and 0 means go on.
    record.answer = ask ? kAnswerStop : 0;
    return record;
}

bool confirmAttributeChange(AttributeChangeCheck& record, StoryRef story, int16_t kind, int32_t value) {
    if (!shouldAskAttributeChange()) return true;
    const bool setsStyle = kind >= kKindsThatSetStyle;
    const int16_t k = setsStyle ? int16_t(kind - kKindsThatSetStyle) : kind;
    Change change;
    if (k == kCheckedFont)
        change.font = static_cast<int16_t>(value);
    else if (k == kCheckedStyle) {
        change.style = static_cast<uint16_t>(value);
        change.keepOnlyStyleBits = setsStyle;
    } else if (k == kCheckedScale)
        change.scale = value;
    else
        return true;

    Story* s = storyOf(story);
    if (!s) return true;
    const int32_t start = s->selectionStart(), end = s->selectionEnd();
    if (start >= end) return passesChange(s->typingAttributes(), change) || afterFailure(record);
    int32_t runStart = 0;
    // The length is added before i moves on, also after a continue, so runStart stays the start of
    // run i. With runs of 5, 5 and 5 and a selection from 5 to 8, the first is skipped, the second
    // tested and the third ends the loop.
    for (int32_t i = 0; i < s->characterRunCount() && runStart < end; runStart += s->characterRun(i).length, ++i) {
        if (runStart + s->characterRun(i).length <= start) continue;
        CharacterFormatRecord r;
        if (!s->characterFormatOfRun(i, &r)) continue;
        if (!passesChange(r.attributes, change)) return afterFailure(record);
    }
    return true;
}

bool askAttributeChange(AttributeChangeCheck& record) {
    char text[256] = {};
    LoadIndexedCString(text, kAttributeQuestionList, kAttributeQuestionText);
    const int16_t item = ShowAlertWithText(text, 0, 0, kAttributeQuestionAlert, 0);
    uint16_t answer = 0;
    if (item == kAttributeQuestionStop) answer |= kAnswerStop;
    if (item == kAttributeQuestionNoMore) answer |= kAnswerAskNoMore;
    // Stopping leaves the preference as it was; any other item goes on, and only the check box
    // item sets the bit.
    if (!(answer & kAnswerStop)) setPreferenceBit(answer & kAnswerAskNoMore);
    record.answer = answer;
    record.asked = true;
    return !(answer & kAnswerStop);
}

bool confirmAttributeChangeOf(AttributeChangeCheck& record, const CharacterAttributes& current,
                              const CharacterAttributes& next) {
    if (!shouldAskAttributeChange()) return true;
    if (passes(current, next.fontNumber, next.typeStyle, next.blockValue68)) return true;
    return askAttributeChange(record);
}
