/*
 * Moves a position through a story by characters, clusters, paragraphs or words, and reads the
 * character there after a step so that current() needs no lookup. Character and cluster steps let
 * the story skip special runs and then move off the middle of a surrogate pair; paragraph steps
 * add or subtract run lengths, and word steps classify characters between caret positions. A
 * cluster, paragraph or word step that finds no further place leaves the position unchanged, which
 * is how a caller notices the end. The prefix operators do the work, and the postfix ones return a
 * copy taken beforehand.
 */
#include "text/stories/text_position_iterators.h"

#include "text/stories/line_break_classes.h"
#include "text/stories/story.h"
#include "text/stories/text_buffer.h"
#include "toolbox/char_classes.h"

namespace {

// clusterEnd() takes these same values from its callers and answers the position unchanged for any
// other.
constexpr int16_t kForward = 1;
constexpr int16_t kBackward = 0;
constexpr uint16_t kParagraphSeparator = 0x2029;
constexpr uint32_t kMaskWordSkip = 11;

bool isHighSurrogate(uint16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(uint16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool isCombining(uint16_t c) { return breakclass::CharIsClassM(c); }
bool endsLine(uint16_t c) { return isParagraphEnd(c) || c == kParagraphSeparator; }

}  // namespace

uint32_t TextPositionIterator::readCurrent(int32_t p) const {
    const int32_t count = story_->characterCount();
    // 0 stands for no character, whether the position is outside the text or the story has no
    // buffer.
    if (p < 0 || p >= count || !story_->buffer()) return 0;
    uint16_t c[2] = {0, 0};
    // At the last character a single unit is asked for, so that the copy does not run past the
    // text.
    const int32_t n = p + 1 < count ? 2 : 1;
    story_->buffer()->copyText(p, n, c);
    // The halves are packed side by side, not decoded: D83D DE00 gives 0xD83DDE00, not 0x1F600. An
    // unpaired half comes back as itself.
    if (n == 2 && isHighSurrogate(c[0]) && isLowSurrogate(c[1])) return uint32_t(c[0]) << 16 | c[1];
    return c[0];
}

// ---- Characters ----

CharacterStepIterator& CharacterStepIterator::operator++() {
    int32_t p = story_->skipSpecialRuns(position_ + 1, kForward, kMatchPayload);
    // position_ + 1 may be the low half of a pair, so the split is checked after the skip, on the
    // position finally reached.
    position_ = story_->avoidSurrogateSplit(p, kForward);
    current_ = readCurrent(position_);
    return *this;
}

CharacterStepIterator& CharacterStepIterator::operator--() {
    int32_t p = story_->skipSpecialRuns(position_ - 1, kBackward, kMatchPayload);
    position_ = story_->avoidSurrogateSplit(p, kBackward);
    current_ = readCurrent(position_);
    return *this;
}

CharacterStepIterator CharacterStepIterator::operator++(int) {
    CharacterStepIterator before = *this;
    ++*this;
    return before;
}

CharacterStepIterator CharacterStepIterator::operator--(int) {
    CharacterStepIterator before = *this;
    --*this;
    return before;
}

int32_t CharacterStepIterator::setPosition(int32_t p) {
    position_ = 0;
    current_ = 0;
    const int32_t count = story_->characterCount();
    if (count == 0) return p;
    // In a story of 8 characters, 8 becomes 7. The value returned has this and the skip applied
    // but not the surrogate step below, so it can differ from position().
    if (p == count && p > 0) --p;
    p = story_->skipSpecialRuns(p, kBackward, kMatchPayload);
    position_ = story_->avoidSurrogateSplit(p, kBackward);
    current_ = readCurrent(position_);
    return p;
}

// ---- Clusters ----

int32_t StoryPositionIterator::clusterEnd(int32_t p, int16_t direction) const {
    const int32_t count = story_->characterCount();
    // With a base at 4 and marks at 5 and 6, starting from 5 answers 7. Starting from 4 answers 4,
    // because the base itself is no combining character; callers pass the position after the base.
    if (direction == kForward) {
        while (p < count && isCombining(story_->characterAt(p))) ++p;
        return p;
    }
    if (direction == kBackward) {
        while (p > 0 && isCombining(story_->characterAt(p))) --p;
        return p;
    }
    return p;
}

int32_t StoryPositionIterator::clusterLength() const {
    if (position_ < 0 || position_ >= story_->characterCount()) return 0;
    // A base at 4 with marks at 5 and 6 gives 7 - 4 = 3. A pair at 4 and 5 with one mark at 6 also
    // gives 3, because the base then ends at 6 and the mark search starts there.
    const int32_t base = story_->avoidSurrogateSplit(position_ + 1, kForward);
    return clusterEnd(base, kForward) - position_;
}

StoryPositionIterator& StoryPositionIterator::operator++() {
    const int32_t a = position_;
    int32_t p = story_->skipSpecialRuns(a + 1, kForward, kMatchPayload);
    // A pair is passed before the marks after it are looked at, so that a mark on a
    // character beyond the BMP stays in its cluster.
    p = story_->avoidSurrogateSplit(p, kForward);
    p = clusterEnd(p, kForward);
    p = story_->avoidSurrogateSplit(p, kForward);
    // The count is not accepted as a position: from the last cluster the iterator stays where it
    // is, still showing that cluster's character.
    if (p < story_->characterCount()) position_ = p;
    current_ = readCurrent(position_);
    return *this;
}

StoryPositionIterator& StoryPositionIterator::operator--() {
    if (position_ > 0) {
        int32_t p = story_->skipSpecialRuns(position_ - 1, kBackward, kMatchPayload);
        while (p > 0 && isCombining(story_->characterAt(p))) --p;
        // Walking back over marks can end on the low half of their base. With a pair at 3 and 4
        // and a mark at 5, a step back from 6 goes to 5, then 4, and this moves it to 3.
        p = story_->avoidSurrogateSplit(p, kBackward);
        if (p >= 0) position_ = p;
    }
    current_ = readCurrent(position_);
    return *this;
}

StoryPositionIterator StoryPositionIterator::operator++(int) {
    StoryPositionIterator before = *this;
    ++*this;
    return before;
}

StoryPositionIterator StoryPositionIterator::operator--(int) {
    StoryPositionIterator before = *this;
    --*this;
    return before;
}

void StoryPositionIterator::setPosition(int32_t n) {
    position_ = n;
    current_ = 0;
    if (n <= 0 || n >= story_->characterCount()) return;
    int32_t p = story_->skipSpecialRuns(n, kBackward, kMatchPayload);
    while (p > 0 && isCombining(story_->characterAt(p))) --p;
    p = story_->avoidSurrogateSplit(p, kBackward);
    position_ = p < 0 ? 0 : p;
    current_ = readCurrent(position_);
}

// ---- Paragraphs ----

void ParagraphStepIterator::setPosition(int32_t p) {
    // One lookup sets the position and the run index together, and the steps rely on the two
    // agreeing. Construction leaves the index at 0, so a start in a later paragraph needs this
    // call before any step.
    position_ = story_->readRunAt(p, &runIndex_);
    current_ = readCurrent(position_);
}

ParagraphStepIterator& ParagraphStepIterator::operator++() {
    if (runIndex_ + 1 < story_->paragraphRunCount()) {
        // The length of the run being left is added before the index moves on: with runs of 5 and
        // 8, position 0 in run 0 becomes 5 in run 1.
        position_ += story_->paragraphRun(runIndex_).length;
        ++runIndex_;
    }
    current_ = readCurrent(position_);
    return *this;
}

ParagraphStepIterator& ParagraphStepIterator::operator--() {
    if (runIndex_ > 0) {
        // The index moves first here, since the distance back is the length of the previous run: 5
        // in run 1 becomes 0 in run 0.
        --runIndex_;
        position_ -= story_->paragraphRun(runIndex_).length;
    }
    current_ = readCurrent(position_);
    return *this;
}

ParagraphStepIterator ParagraphStepIterator::operator++(int) {
    ParagraphStepIterator before = *this;
    ++*this;
    return before;
}

ParagraphStepIterator ParagraphStepIterator::operator--(int) {
    ParagraphStepIterator before = *this;
    --*this;
    return before;
}

// ---- Words ----

bool WordStepIterator::isWordCharacter(uint32_t c, uint32_t runClass) const {
    if (c == kCountedClassCharacter && (runClass & kClassObject) == kClassOpeningMarker) return true;
    // No classifier of a script is installed: the characters that make up words decide.
    if (c == 13) return false;
    if (c == kCountedClassCharacter && !(runClass & kClassSpecialBits)) return true;
    // The size test keeps a packed surrogate pair from being cut to its low half by the cast.
    return c <= 0xFFFF && CharIsClassP(uint16_t(c));
}

bool WordStepIterator::wordCharacterAt(int32_t p) const {
    if (p < 0 || p >= story_->characterCount()) return false;
    int32_t start;
    // The run is needed as well as the character, because kCountedClassCharacter counts as part of
    // a word or not depending on the class of its run.
    const int32_t run = story_->runAtPosition(p, &start, true);
    return isWordCharacter(story_->characterAt(p), story_->runClass(run));
}

int32_t WordStepIterator::wordBoundary(int32_t p, bool forward, bool wholeWord) const {
    const int32_t count = story_->characterCount();
    // In "one two" from 1, the first loop stops at 3, just past the word; with wholeWord the
    // second crosses the gap to 4. Going backward wholeWord has no effect.
    if (forward) {
        while (p < count && wordCharacterAt(p)) p = story_->nextCaretPosition(p);
        if (wholeWord)
            while (p < count && !wordCharacterAt(p)) p = story_->nextCaretPosition(p);
        return p;
    }
    while (p > 0 && !wordCharacterAt(p)) p = story_->previousCaretPosition(p);
    while (p > 0) {
        // Looks one caret position ahead before moving, so p stays on the first character of the
        // word instead of passing it.
        const int32_t q = story_->previousCaretPosition(p);
        if (q < 0 || !wordCharacterAt(q)) break;
        p = q;
    }
    return p;
}

int32_t WordStepIterator::moveToWord(int32_t* p, bool forward) const {
    const int32_t count = story_->characterCount();
    int32_t q = *p;
    if (forward) {
        while (q < count && endsLine(story_->characterAt(q))) q = story_->nextCaretPosition(q);
        // In word mode 1 this stops at the end of the current word, and the loop below crosses the
        // gap by skipping special runs. In the other modes the gap is already crossed here by
        // caret positions.
        q = wordBoundary(q, true, wordMode_ != 1);
        if (q >= count) return 12;
        while (!wordCharacterAt(q) && q < count - 1) q = story_->skipSpecialRuns(q + 1, kForward, kMaskWordSkip);
    } else {
        while (q > 0 && endsLine(story_->characterAt(q))) q = std::max(story_->previousCaretPosition(q), 0);
        q = wordBoundary(q, false, true);
    }
    // *p is written only past this test, so a caller may pass its own position and still have it
    // after a failure.
    if (!wordCharacterAt(q)) return 12;
    *p = q;
    return 0;
}

WordStepIterator& WordStepIterator::operator++() {
    // The result can be ignored because a failed move leaves position_ alone, as when stepping on
    // from the last word.
    moveToWord(&position_, true);
    current_ = readCurrent(position_);
    return *this;
}

WordStepIterator& WordStepIterator::operator--() {
    const int32_t old = position_;
    // One caret position back comes first, since a backward move from the start of a word would
    // find that same word. In "one two", 4 becomes 3 and the move then reaches 0.
    int32_t q = story_->previousCaretPosition(position_);
    if (q < 0 || moveToWord(&q, false) != 0)
        position_ = old;
    else
        position_ = q;
    current_ = readCurrent(position_);
    return *this;
}

WordStepIterator WordStepIterator::operator++(int) {
    WordStepIterator before = *this;
    ++*this;
    return before;
}

WordStepIterator WordStepIterator::operator--(int) {
    WordStepIterator before = *this;
    --*this;
    return before;
}

void WordStepIterator::setPosition(int32_t p) {
    position_ = p;
    current_ = 0;
    const int32_t count = story_->characterCount();
    if (count == 0) return;
    if (p == count && p > 0) p = story_->previousCaretPosition(p);
    if (p < 0) return;
    int32_t q = p;
    // Looks backward first, so a position inside a word goes to its start and one in a gap to the
    // word before it. Only when nothing precedes is the next word taken: in two spaces followed by
    // "one", 0 becomes 2.
    if (moveToWord(&q, false) != 0) {
        q = p;
        if (moveToWord(&q, true) != 0) {
            // There is no word in either direction, so the position stays as it was passed in.
            current_ = readCurrent(position_);
            return;
        }
    }
    if (q == count && q > 0) q = story_->previousCaretPosition(q);
    position_ = q;
    current_ = readCurrent(q);
}
