// Positions of a story over its special runs: skipping, caret steps, runs of a class,
// marker balance and word boundaries. Every lookup keeps the run cache of editing.
#include <algorithm>

#include "text/stories/character_tables.h"
#include "text/stories/story.h"
#include "text/text_attribute_tables.h"
#include "toolbox/char_classes.h"

namespace {

// Answers whether c is the second half of a surrogate pair, a position where the caret must not
// stop.
bool isLowSurrogate(uint16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The closing, opening and payload bits of a mask lie four bits below the class bits they ask for,
// so one shift lines them up.
constexpr uint32_t kMaskToClassShift = 4;

}  // namespace

bool classMatches(uint32_t c, uint32_t mask) {
    if (mask == kMatchAnySpecial && c != 0) return true;
    // The marker classes are other values of the same bits that make up kClassObject
    // (markerBalanceAt compares them so). An object therefore has to be recognised by all of these
    // bits before single bits are tested below.
    if ((c & kClassObject) == kClassObject) return mask & kMatchObjects;
    if (c & kClassSpecialBits) return (c & ((mask & (kMatchClosing | kMatchOpening | kMatchPayload)) << kMaskToClassShift)) != 0;
    return mask & kMatchPlain;
}

bool isCountedClassCharacter(uint32_t runClass, uint16_t character) {
    return (runClass == 5 || runClass == 6 || runClass == 7) && character == kCountedClassCharacter;
}

// Forward, the answer is the first position after the matching runs; backward, it is the last
// position before them, which is -1 when they reach the start of the story. A position outside the
// text or in a run that does not match comes back unchanged.
int32_t Story::skipSpecialRuns(int32_t p, int16_t direction, uint32_t mask) const {
    const int32_t count = characterCount();
    if (p < 0 || p >= count) return p;
    int32_t start;
    int32_t i = runAtPosition(p, &start, true);
    CharacterFormatRecord r;
    if (!characterFormatOfRun(i, &r) || !classMatches(runClassWord(r), mask)) return p;
    if (direction == 1) {
        int32_t end = start;
        while (i < characterRunCount() && characterFormatOfRun(i, &r) && classMatches(runClassWord(r), mask)) {
            end = start + characterRun(i).length;
            start = end;
            ++i;
        }
        return end;
    }
    int32_t answer = p;
    int32_t pendingStart = -1;  // the first position of payload runs not yet passed
    while (true) {
        // Going backward, payload runs are passed only if a matching run of another kind lies
        // before them, or if the mask asks for payload alone. With plain text at 0 to 9, payload
        // at 10 to 12 and p = 11, kMatchPayload answers 9; a wider mask that does not match plain
        // text answers 11.
        if (runClassWord(r) & kClassPayload && (runClassWord(r) & kClassObject) != kClassObject) {
            pendingStart = start;
        } else {
            answer = start - 1;
            pendingStart = -1;
        }
        if (i == 0) break;
        --i;
        start -= characterRun(i).length;
        if (!characterFormatOfRun(i, &r) || !classMatches(runClassWord(r), mask)) break;
    }
    if (mask == kMatchPayload && pendingStart >= 0) answer = pendingStart - 1;
    return answer;
}

int32_t Story::avoidSurrogateSplit(int32_t p, int16_t direction) const {
    if (p > 0 && p < characterCount() && isLowSurrogate(characterAt(p))) return direction == 1 ? p + 1 : p - 1;
    return p;
}

int32_t Story::previousCaretPosition(int32_t p) const {
    const int32_t q = skipSpecialRuns(p - 1, 0, kMaskCaret);
    // The clamp lets the second skip start inside the text when the first one ran off the front.
    // The answer can still be -1, when payload runs reach back to the start.
    const int32_t r = skipSpecialRuns(std::max(q, 0), 0, kMatchPayload);
    if (r > 0 && r < characterCount() && isLowSurrogate(characterAt(r))) return r - 1;
    return r;
}

int32_t Story::nextCaretPosition(int32_t p) const {
    const int32_t count = characterCount();
    // At least one step is made, and landing on the second half of a pair makes another. With a
    // pair at 4 and 5 and no special runs, 4 leads to 6.
    do {
        p = skipSpecialRuns(p + 1, 1, kMaskCaret);
    } while (p < count && isLowSurrogate(characterAt(p)));
    return p;
}

int32_t Story::advanceCharacters(int32_t p, int32_t steps) const {
    const int32_t count = characterCount();
    // A step passes the runs before the character, then one 16-bit unit, then the runs after it,
    // so a surrogate pair uses two steps. When the first skip reaches the end, p + 1 lies beyond
    // it, which the final min corrects.
    for (int32_t k = 0; k < steps && p < count; ++k) {
        p = skipSpecialRuns(p, 1, kMaskStepOver);
        p = skipSpecialRuns(p + 1, 1, kMaskStepAfter);
    }
    return std::min(p, count);
}

bool Story::nextRunBoundary(int32_t* position, int16_t direction, uint32_t wanted, uint32_t* found,
                            int32_t limit) const {
    const int32_t count = characterCount();
    const int32_t records = tables()->formatRecords().characterRecordCount();
    auto matches = [&](uint32_t c) {
        if (wanted == 0) return c != 0;
        return (c & ~kClassSpecialBits) == (wanted & ~kClassSpecialBits) &&
               ((c & kClassObject) != 0) == ((wanted & kClassObject) != 0);
    };
    // A run that agrees with wanted outside the special bits ends the search even if its object
    // bits have another value, as with a closing marker met before the wanted opening one. The
    // result is then false, but *position and *found describe that run; a search that runs out
    // leaves -1 in *position.
    auto answer = [&](uint32_t c, int32_t start) {
        *position = start;
        if (found) *found = c;
        return wanted == 0 || (c & kClassObject) == (wanted & kClassObject);
    };
    int32_t start;
    int32_t i;
    if (direction == 1) {
        limit = std::min(limit, count);
        if (*position >= limit) {
            *position = -1;
            return false;
        }
        i = runAtPosition(*position, &start, true);
        for (bool first = true;; first = false) {
            StoryRun run = characterRun(i);
            if (run.record < 0 || run.record >= records) return false;
            const uint32_t c = runClass(i);
            // The first run answers the given position itself.
            if (matches(c)) return answer(c, first ? *position : start);
            start += run.length;
            if (++i >= characterRunCount() || start >= limit) {
                *position = -1;
                return false;
            }
        }
    }
    limit = std::max(limit, 0);
    if (*position <= limit) {
        *position = -1;
        return false;
    }
    // Looking up *position - 1 makes a position that is itself a run start lead to the run before,
    // so repeated calls move back. The run that contains limit is still examined, and its start
    // may lie before limit.
    i = runAtPosition(*position - 1, &start, true);
    *position = start;
    while (true) {
        StoryRun run = characterRun(i);
        if (run.record < 0 || run.record >= records) return false;
        const uint32_t c = runClass(i);
        if (matches(c)) return answer(c, start);
        if (start <= limit || i == 0) {
            *position = -1;
            return false;
        }
        --i;
        start -= characterRun(i).length;
    }
}

int32_t Story::wordBoundaryBefore(int32_t position) const {
    if (position <= 0 || position >= characterCount()) return -1;
    int32_t p = skipSpecialRuns(position, 1, kMaskStepOver);
    int32_t boundary = -1;
    if (CharIsClassP(characterAt(p))) {
        boundary = p;
        p = previousCaretPosition(p);
    } else {
        // boundary stays -1 on this path, so the answer is the position of the first character
        // outside class P that the walk meets.
        while (p > 0) {
            p = previousCaretPosition(p);
            if (p < 0) return -1;
            if (!CharIsClassP(characterAt(p))) break;
        }
    }
    if (p < 0) return -1;
    const uint16_t c = characterAt(p);
    switch (wordClassOfCharacter(c)) {
    case 0:
    case 2:
    case 5: return boundary >= 0 ? boundary : p;
    case 1: {
        int32_t start;
        const uint32_t runClassBits = runClass(runAtPosition(p, &start, true));
        if (c == kCountedClassCharacter && !(runClassBits & kClassSpecialBits)) return boundary >= 0 ? boundary : p;
        return -1;
    }
    default: return -1;
    }
}

// Takes whole runs and tests limit before each one: with limit 100, plain runs of 80, 50 and 30
// give a stretch of 130. *runIndex ends on the run at *end while *position holds the start, so a
// caller going on has to move *position to *end first. A limit of 0 means none.
void nextPlainStretch(StoryRef ref, int32_t* runIndex, int32_t* position, int32_t* end, int32_t limit) {
    const Story* s = storyOf(ref);
    if (!s) return;
    int32_t i = *runIndex, p = *position;
    const int32_t n = s->characterRunCount();
    while (i < n && (s->runClass(i) & kClassSpecialBits)) p += s->characterRun(i++).length;
    *position = p;
    int32_t e = p;
    while (i < n && !(s->runClass(i) & kClassSpecialBits) && (limit == 0 || e - p < limit))
        e += s->characterRun(i++).length;
    *end = e;
    *runIndex = i;
}

int16_t markerBalanceAt(StoryRef ref, int32_t position) {
    const Story* s = storyOf(ref);
    if (!s || s->characterCount() == 0) return 0;
    int32_t start;
    const int32_t i = s->runAtPosition(position, &start, true);
    const int32_t n = s->characterRunCount();
    auto bits = [&](int32_t run) { return s->runClass(run) & kClassObject; };
    int32_t balance = 0;
    // Counts from the nearer end to save steps. Both ways agree only if the openings and closings
    // of the whole story cancel out: a marker still to be closed ahead is one that was opened
    // behind.
    if (i > n / 2) {
        for (int32_t k = i; k < n; ++k) balance += bits(k) == kClassClosingMarker ? 1 : bits(k) == kClassOpeningMarker ? -1 : 0;
    } else {
        for (int32_t k = position > start ? i : i - 1; k >= 0; --k)
            balance += bits(k) == kClassOpeningMarker ? 1 : bits(k) == kClassClosingMarker ? -1 : 0;
    }
    return int16_t(balance);
}
