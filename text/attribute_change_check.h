// The question asked once per command before a character attribute change whose font,
// type style or kind-25 value would leave text in a bold that the font can only fake:
// the commands make a check record, ask confirmAttributeChange for each change they are
// about to make and give the change up on false. A preference switches the question off.
#pragma once

#include <cstdint>

#include "text/stories/story.h"

struct StyleCharacterAttributes;
using CharacterAttributes = StyleCharacterAttributes;

// The preference word and its bit: set, never ask.
constexpr int32_t kPrefAttributeQuestionWord = 254;
constexpr uint16_t kPrefNoAttributeQuestion = 0x1000;

// The question: entry 130 of string list 507 in alert 130, whose item 307 is the check
// box that stops further questions. The alert's answers: 1 go on, 2 stop the change,
// 307 go on and ask no more.
constexpr int16_t kAttributeQuestionList = 507;
constexpr int16_t kAttributeQuestionText = 130;
constexpr int16_t kAttributeQuestionAlert = 130;
constexpr int16_t kAttributeQuestionStop = 2;
constexpr int16_t kAttributeQuestionNoMore = 307;

// Bits of the answer word.
constexpr uint16_t kAnswerAskNoMore = 0x0001;
constexpr uint16_t kAnswerStop = 0x0002;

// The attribute kinds that the check looks at (300 and more: the same kinds, a style
// then keeps only the given bits instead of toggling them).
constexpr int16_t kCheckedFont = 1;
constexpr int16_t kCheckedStyle = 2;
constexpr int16_t kCheckedScale = 25;  // the 16.16 value at block offset 68
constexpr int16_t kKindsThatSetStyle = 300;

struct AttributeChangeCheck {
    bool asked = false;   // the user answered, or the preference says never ask
    uint16_t answer = 0;  // kAnswerAskNoMore, kAnswerStop
};

bool shouldAskAttributeChange();
AttributeChangeCheck& initAttributeChangeCheck(AttributeChangeCheck& record);
// True to go on with setting the attribute kind to value over the story's selection
// (its typing attributes when nothing is selected; no story: true).
bool confirmAttributeChange(AttributeChangeCheck& record, StoryRef story, int16_t kind, int32_t value);
// Asks the user; true to go on.
bool askAttributeChange(AttributeChangeCheck& record);
// True when the new block can be drawn as it says compared with the current one; else
// the user is asked at once.
bool confirmAttributeChangeOf(AttributeChangeCheck& record, const CharacterAttributes& current,
                              const CharacterAttributes& next);
