/*
 * Finds the word around a position in a story, copies or narrows its text, and cleans up character
 * arrays for insertion and export. wordBoundary is the centre of the word half: it has a WordScan
 * give characters a role, grows a range from the role at the position, writes the start back
 * through its pointer and returns the end, and the functions that hand out words then copy that
 * range. The array functions work in place and pass the new length back through count, so callers
 * must use the updated count. The code page conversions depend on the current document's byte
 * order, and the quotes on a preference. Smart quoting also carries the previous character from
 * one call to the next through its pointer.
 */
#include "text/editing/text_words.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/document_record.h"
#include "fonts/script_tables.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "resources/resource_records.h"
#include "text/composition/code_pages.h"
#include "text/composition/composition_text_state.h"
#include "text/composition/font_text_encoder.h"
#include "text/stories/box_stories.h"
#include "text/stories/character_tables.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/stories/text_position_iterators.h"
#include "toolbox/api_error.h"
#include "toolbox/break_class_tests.h"
#include "toolbox/char_classes.h"
#include "toolbox/text_string.h"

namespace {

constexpr uint16_t kTab = 9;
constexpr uint16_t kReturn = 13;
constexpr uint16_t kLineFeed = 10;
constexpr uint16_t kObjectCharacter = 6;
constexpr uint16_t kEmDash = 8212;
constexpr uint16_t kHyphenMinus = 45;
constexpr uint16_t kNonBreakingHyphen = 30;
constexpr uint16_t kDiscretionaryHyphen = 31;
constexpr uint16_t kSoftHyphen = 173;
constexpr uint16_t kLineSeparator = 8232;
constexpr uint16_t kParagraphSeparator = 8233;
constexpr uint16_t kLastControl = 20;  // the word scan's controls are the codes below 21
constexpr int32_t kPascalStringLimit = 255;
constexpr int16_t kForward = 1;
constexpr int16_t kBackward = 0;
constexpr uint32_t kMaskWordStart = 11;  // objects, closing markers, payload

// What a character is to the word scan of a kind.
enum class WordRole { core, joiner, space, other, stop };

// Gives characters their role for one kind of word and walks runs of equal role. It borrows the
// story, which must not be null and must outlive the scan, and the walking methods trust the
// caller to pass a position that already has the role they extend.
class WordScan {
public:
    WordScan(const Story* story, int16_t kind, bool skipControls, int32_t level)
        : story_(story), kind_(kind), skipControls_(skipControls), classes_(level) {}

    WordRole roleAt(int32_t p) const { return roleOf(story_->characterAt(p)); }
    WordRole roleOf(uint16_t c) const {
        // This test comes first so that a control ends a word whatever the classifier says of it.
        // With skipControls, 13 is a stop, while 8232, above 20, goes on to be other; 15 and 16
        // count as spaces and so escape the stop.
        if (skipControls_ && c <= kLastControl && c != kObjectCharacter && c != kTab && !isSpaceLikeCharacter(c))
            return WordRole::stop;
        uint16_t plain = 0, flags = 0;
        // Spaces are recognised from the flags of kind 0, so they are the same for each kind of
        // word. The kind's own flags are read further down, where kBreakFlagBreaks has another
        // meaning, so the two sets must not be mixed.
        classes_.classify(c, 0, &plain, true);
        const bool space = ((plain & kBreakFlagBreaks) || c == kTab || isSpaceLikeCharacter(c)) && !isLineOrParagraphEnd(c);
        if (space) return WordRole::space;
        if (isLineOrParagraphEnd(c)) return WordRole::other;
        classes_.classify(c, kind_, &flags, true);
        // Flag 0 marks the characters a word is made of; flag 2 joins letters and digits
        // to them in the selection kinds. Flag 1 alone marks a joiner, which belongs to
        // a word only between two of its characters.
        const bool core = (flags & kBreakFlagJoinsBefore) || (kind_ != kWordForCaret && (flags & kBreakFlagBreaks));
        if (core) return WordRole::core;
        if (flags & kBreakFlagJoinsAfter) return WordRole::joiner;
        return WordRole::other;
    }

    // The first position of the core run that holds p (a core character), a single
    // joiner between two core characters counting as part of it unless stopAfterPair.
    int32_t coreStart(int32_t p, bool stopAfterPair) const {
        // Take core, core, joiner, core at 0 to 3, with caret steps of one character, and p = 3:
        // the joiner at 2 has a core before it at 1, so p jumps to 1, then steps to 0. With
        // stopAfterPair the joiner ends the run and the result is 3.
        while (p > 0) {
            const int32_t q = story_->previousCaretPosition(p);
            // A step that fails or does not move back ends the walk; without this test the loop
            // could run forever.
            if (q < 0 || q >= p) break;
            const WordRole r = roleAt(q);
            if (r == WordRole::core) {
                p = q;
                continue;
            }
            // One joiner is looked past, not two: in core, joiner, joiner, core the character
            // before the nearer joiner is no core, so the run ends there.
            if (r == WordRole::joiner && !stopAfterPair && q > 0) {
                const int32_t before = story_->previousCaretPosition(q);
                if (before >= 0 && before < q && roleAt(before) == WordRole::core) {
                    p = before;
                    continue;
                }
            }
            break;
        }
        return p;
    }
    // The position after the core run that holds p.
    int32_t coreEnd(int32_t p, bool stopAfterPair) const {
        const int32_t n = story_->characterCount();
        // The character at p is taken as core without a test, so the result lies beyond p even
        // when nothing else joins the run.
        int32_t w = story_->nextCaretPosition(p);
        while (w < n) {
            const WordRole r = roleAt(w);
            if (r == WordRole::core) {
                w = story_->nextCaretPosition(w);
                continue;
            }
            if (r == WordRole::joiner && !stopAfterPair) {
                const int32_t after = story_->nextCaretPosition(w);
                // A joiner at the very end of the story has no character after it and stays
                // outside the word.
                if (after < n && roleAt(after) == WordRole::core) {
                    w = story_->nextCaretPosition(after);
                    continue;
                }
            }
            break;
        }
        return std::min(w, n);
    }
    // Walks back over spaces before p without looking at p itself, so p comes back unchanged when
    // no space precedes it.
    int32_t spaceStart(int32_t p) const {
        while (p > 0) {
            const int32_t q = story_->previousCaretPosition(p);
            if (q < 0 || q >= p || roleAt(q) != WordRole::space) break;
            p = q;
        }
        return p;
    }

private:
    const Story* story_;
    int16_t kind_;
    bool skipControls_;
    CharacterBreakClassifier classes_;
};

// Without a current document little-endian order is assumed, so the conversions below also work
// with none open.
ByteOrderWord currentByteOrder() {
    const DocumentRecord* d = currentDocument();
    return d ? d->saveByteOrder : kLittleEndianOrder;
}

// The code page holds the character when its byte gives it back.
bool codePageHolds(uint16_t c, ByteOrderWord order) {
    return charOfCodePage(codePageOfChar(c, -1, order), -1, order) == c;
}

// Tells whether a quote after c opens. An opening quote counts too, so a single quote can open
// directly inside a double one. Zero is below 32 and therefore a converter control, so a previous
// character of 0 also gives an opening quote.
bool isOpeningContext(uint16_t c, const QuotePair& q) {
    return isSpaceLikeCharacter(c) || isConverterControl(c) || c == kParagraphSeparator || breakclass::CharIsClassA(c) ||
           (c >= 8220 && c <= 8222) || c == kNonBreakingHyphen || c == q.openDouble || c == q.openSingle || c == 0x00AB ||
           c == 0x2039 || c == 0x201A || c == 0x2018;
}

// The characters of [start, end) of a story.
std::vector<uint16_t> storyCharacters(const Story* s, int32_t start, int32_t end) {
    // An end before the start gives an empty vector. For a story without a buffer the vector keeps
    // its length but holds zeros.
    std::vector<uint16_t> out(size_t(std::max(end - start, 0)));
    if (!out.empty() && s->buffer()) s->buffer()->copyText(start, int32_t(out.size()), out.data());
    return out;
}

void wordAsPascalStringOfKind(StoryRef ref, int32_t* position, int32_t* length, uint8_t* out, int16_t kind) {
    // The outputs are emptied before the arguments are checked, so a failed call leaves an empty
    // string and a length of 0 in whichever of them was given.
    if (out) out[0] = 0;
    if (length) *length = 0;
    if (!storyOf(ref) || !position || !length || !out) return;
    // This moves *position to the start of the word, so it must run before the characters are
    // copied from there.
    const int32_t end = wordBoundary(ref, position, false, false, kind, true);
    std::vector<uint16_t> text = storyCharacters(storyOf(ref), *position, end);
    *length = int32_t(text.size());
    // The narrowing below may drop controls and lower count, while *length keeps the number of
    // characters in the story. A word of 300 characters that all convert stores 255 bytes and
    // reports 300.
    int32_t count = int32_t(text.size());
    toCodePageCharacters(text.data(), &count);
    // A longer word is cut at what the length byte can count; *length still tells its
    // full length.
    const int32_t stored = std::min(count, kPascalStringLimit);
    out[0] = uint8_t(stored);
    std::copy_n(reinterpret_cast<const uint8_t*>(text.data()), stored, out + 1);
}

bool isWordCharacterForSpacing(uint16_t c) {
    static const CharacterBreakClassifier classes(kBreakClassCurrentLevel);
    // Zero is what smartSpaceDecision passes for a missing neighbour, so the edge of a story never
    // counts as a word character.
    if (isSpaceLikeCharacter(c) || isLineOrParagraphEnd(c) || c == 0) return false;
    uint16_t flags = 0;
    classes.classify(c, kWordForSelection, &flags, true);
    return (flags & (kBreakFlagJoinsBefore | kBreakFlagBreaks)) != 0 && !breakclass::CharIsClassK(c);
}

}  // namespace

// The style is read from the application preferences at each call, not kept, so a changed
// preference takes effect with the next quote converted.
QuotePair documentQuotePair() {
    const uint32_t style = appPreferenceByte(kPreferencesQuoteStyle);
    const uint16_t* q = quoteStyleCharacters(style);
    return {q[0], q[1], q[2], q[3]};
}

// Tabs and line ends are excluded even if CharIsSpace accepts them, which keeps a run of spaces
// from reaching across a tab or into the next paragraph.
bool isSpaceLikeCharacter(uint16_t c) {
    if (c == 15 || c == 16 || c == 8194) return true;
    return CharIsSpace(c) && !isLineOrParagraphEnd(c) && c != kTab;
}

bool isLineOrParagraphEnd(uint16_t c) {
    return c == 7 || (c >= kLineFeed && c <= kReturn) || c == kLineSeparator || c == kParagraphSeparator;
}

// This covers tab, the line ends, the object character and the codes 15 and 16 as well, so callers
// that want to keep or translate those must test for them separately.
bool isConverterControl(uint16_t c) { return c < 32 || c == kLineSeparator || c == kParagraphSeparator; }

bool passesControlException(uint16_t c) { return c == kTab; }

// ---- Words ----

int32_t trailingSpaceEnd(const Story* s, int32_t end, int32_t limit) {
    // An end that has not passed limit is returned as it is. Otherwise, with spaces at 5 and 6, an
    // end of 5 becomes 7.
    if (end <= limit) return end;
    const int32_t n = s->characterCount();
    while (end < n && isSpaceLikeCharacter(s->characterAt(end))) end = s->nextCaretPosition(end);
    return std::min(end, n);
}

// Returns the end of the range around *position and stores its start there. keepGoing moves the
// start back over the spaces before it and the word before them; stopAfterPair keeps a joiner from
// linking two parts of a word.
int32_t wordBoundary(StoryRef ref, int32_t* position, bool keepGoing, bool stopAfterPair, int16_t kind,
                     bool skipControls, int32_t level) {
    const Story* s = storyOf(ref);
    if (!s || !position) return position ? *position : 0;
    std::optional<CompositionStateScope> state;
    // The composition state is set up just when script table hooks have handlers. The optional is
    // declared at function level so that the scope, once made, lasts through all the classifying
    // below.
    if (countHookHandlers(kHookScriptTables) > 0) state.emplace(nullptr, int16_t(0));

    const int32_t n = s->characterCount();
    int32_t p = *position;
    // A position outside the story comes back as both start and end, so callers see an empty range
    // and not an error.
    if (p > n || p < 0) return p;
    if (p == n) {
        if (n == 0) return 0;
        // A caret at the end of the story has no character after it, so the last character decides
        // which word is meant.
        p = s->previousCaretPosition(p);
    }
    // When nothing but special runs follows, n is returned and *position stays as the caller gave
    // it, even if p was stepped back above.
    if (s->skipSpecialRuns(p, kForward, kMaskStepOver) >= n) return n;

    const WordScan scan(s, kind, skipControls, level);
    const WordRole role = scan.roleAt(p);
    int32_t start = p, end;
    switch (role) {
    case WordRole::stop:
        *position = p;
        // A stop stands alone: this return skips the crossing of earlier spaces and the trimming
        // at the start.
        return s->nextCaretPosition(p);
    case WordRole::space:
        start = scan.spaceStart(p);
        // The limit is p and the end given is already past it, so the spaces after p are taken in
        // as well.
        end = trailingSpaceEnd(s, s->nextCaretPosition(p), p);
        break;
    case WordRole::joiner: {
        // A joiner is part of a word only between two of its characters.
        const int32_t before = s->previousCaretPosition(p);
        const int32_t after = s->nextCaretPosition(p);
        if (!stopAfterPair && before >= 0 && before < p && after < n && scan.roleAt(before) == WordRole::core &&
            scan.roleAt(after) == WordRole::core) {
            start = scan.coreStart(before, stopAfterPair);
            end = scan.coreEnd(after, stopAfterPair);
        } else {
            end = after;
        }
        break;
    }
    case WordRole::core:
        start = scan.coreStart(p, stopAfterPair);
        end = scan.coreEnd(p, stopAfterPair);
        break;
    default: end = s->nextCaretPosition(p); break;
    }
    // Crossing the spaces before the word reaches the start of the word before them.
    if (keepGoing && start > 0) {
        // In "one  two", with two spaces and the position in "two", start is 5, the spaces begin
        // at 3 and the word before them at 0, so start becomes 0 while end stays 8. A range that
        // is itself spaces already starts at its first space, so this does not move it.
        const int32_t q = s->previousCaretPosition(start);
        if (q >= 0 && q < start && scan.roleAt(q) == WordRole::space) {
            const int32_t spaces = scan.spaceStart(q);
            start = spaces;
            if (spaces > 0) {
                const int32_t w = s->previousCaretPosition(spaces);
                // If something other than a core character precedes the spaces, start stays at the
                // first space.
                if (w >= 0 && w < spaces && scan.roleAt(w) == WordRole::core) start = scan.coreStart(w, stopAfterPair);
            }
        }
    }
    // For the caret kind the spaces after a word belong to it: in "one  two" a position in "one"
    // ends at 5, not 3.
    if (kind == kWordForCaret && role != WordRole::space) end = trailingSpaceEnd(s, end, p);
    start = std::max(start, 0);
    const int32_t moved = s->skipSpecialRuns(start, kForward, kMaskWordStart);
    // Special runs at the front are left out only while something of the range remains, so this
    // step cannot make it empty.
    if (moved > start && moved < end) start = moved;
    *position = start;
    return std::min(end, n);
}

// *length is the room in out on entry and the number of characters stored on return; with
// forCodePage these are packed bytes. *end gets the end of the whole word even when the text was
// cut to fit.
void wordTextAt(StoryRef ref, int32_t* position, int32_t* length, uint16_t* out, int32_t* end, bool forCodePage,
                int32_t level) {
    const Story* s = storyOf(ref);
    if (!s || !position || !length || !out) return;
    const int32_t wordEnd = wordBoundary(ref, position, false, false, kWordForSelection, true, level);
    if (end) *end = wordEnd;
    int32_t count = std::clamp(wordEnd - *position, 0, std::max(*length, 0));
    if (count > 0 && s->buffer()) s->buffer()->copyText(*position, count, out);
    // This runs before the narrowing so that an object becomes U+FFFD and keeps a place in the
    // text; the narrowing would drop a control that the code page does not hold.
    normalizeTextCharacters(out, &count, 0);
    if (forCodePage) toCodePageCharacters(out, &count);
    *length = count;
}

int32_t apiWordAt(StoryRef ref, int32_t* position, uint16_t* out, int32_t* length, int32_t* end,
                  uint8_t skipApostrophe, uint8_t forCodePage, int32_t level) {
    ApiCall call;
    const Story* s = storyOf(ref);
    if (!s) return call.fail(kApiNoObject);
    if (!position) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    if (!length) return call.fail(7);
    if (skipApostrophe && *position > 0 && *position < s->characterCount()) {
        const CharacterBreakClassifier classes(level);
        auto apostropheLike = [&](uint16_t c) { return c == '\'' || classes.isClosing(c); };
        const uint16_t c = s->characterAt(*position);
        const WordScan scan(s, kWordForSelection, true, level);
        // In two apostrophes followed by a letter, position 1 has an apostrophe on both sides of
        // it and moves on to 2, so the word found is the one after the quotes. A lone apostrophe,
        // or one at position 0, is left where it is.
        if (scan.roleOf(c) != WordRole::core && apostropheLike(c) && apostropheLike(s->characterAt(*position - 1)))
            *position = s->nextCaretPosition(*position);
    }
    // A position outside the story is no error here: the range comes back empty, *length becomes 0
    // and the call still returns 0.
    wordTextAt(ref, position, length, out, end, forCodePage != 0, level);
    return 0;
}

void wordAsPascalString(StoryRef ref, int32_t* position, int32_t* length, uint8_t* out) {
    wordAsPascalStringOfKind(ref, position, length, out, kWordForSelection);
}

void numericWordAsPascalString(StoryRef ref, int32_t* position, int32_t* length, uint8_t* out) {
    wordAsPascalStringOfKind(ref, position, length, out, kWordForNumbers);
}

int32_t apiWordAsString(StoryRef ref, int32_t* position, int32_t* length, StringRef* string) {
    ApiCall call;
    const Story* s = storyOf(ref);
    if (!s) return call.fail(kApiNoObject);
    if (!position) return call.fail(kApiOutOfRange);
    if (!length) return call.fail(kApiMissingArgument1);
    // The caller's reference must be 0 on entry, so an existing string is never overwritten and
    // lost. Both a null pointer and a filled one give 7.
    if (!string || *string != 0) return call.fail(7);
    const int32_t end = wordBoundary(ref, position, false, false, kWordForSelection, true);
    std::vector<uint16_t> text = storyCharacters(s, *position, end);
    *length = int32_t(text.size());
    // As with the Pascal strings, *length counts the story's characters and the string may be
    // shorter, but there is no limit of 255 here.
    int32_t count = int32_t(text.size());
    toCodePageCharacters(text.data(), &count);
    *string = (new String(std::string_view(reinterpret_cast<const char*>(text.data()), size_t(count))))->ref();
    return 0;
}

// ---- Characters ----

int32_t normalizeTextCharacters(uint16_t* characters, int32_t* count, uint8_t keepObjects) {
    ApiCall call;
    if (!characters) return call.fail(kApiNoObject);
    if (!count || *count < 0) return call.fail(kApiOutOfRange);
    const uint16_t replacement = charOfCodePage(kCodePageReplacementByte, -1, currentByteOrder());
    int32_t kept = 0;
    // Compacts in place, which works because kept never passes i. Line ends are translated one by
    // one: 65, 13, 10, 66 becomes 65, 13, 13, 66, so a caller that wants one end for the pair must
    // run normalizeLineEnds first.
    for (int32_t i = 0; i < *count; ++i) {
        const uint16_t c = characters[i];
        if (!isConverterControl(c) || passesControlException(c)) {
            characters[kept++] = c;
        } else if (isLineOrParagraphEnd(c)) {
            characters[kept++] = kReturn;
        } else if (isSpaceLikeCharacter(c)) {
            // Codes of 32 and above, such as 8194, were kept by the first test; the space-like
            // controls, 15 and 16 among them, arrive here.
            characters[kept++] = ' ';
        } else if (c >= 1 && c <= 3) {
            characters[kept++] = replacement;
        } else if (c == kObjectCharacter) {
            characters[kept++] = keepObjects ? c : 0xFFFD;
        }
    }
    *count = kept;
    return 0;
}

int32_t normalizeLineEnds(uint16_t* characters, int32_t* count) {
    ApiCall call;
    if (!characters) return call.fail(kApiNoObject);
    if (!count || *count <= 0) return call.fail(kApiOutOfRange);
    int32_t kept = 0;
    for (int32_t i = 0; i < *count; ++i) {
        const uint16_t c = characters[i];
        // The line feed of a pair is skipped while c stays 13, so 13 10 10 becomes 13 13. The
        // bound keeps a return at the end of the array from reading past it.
        if (c == kReturn && i + 1 < *count && characters[i + 1] == kLineFeed) ++i;
        characters[kept++] = c == kLineFeed ? kReturn : c;
    }
    *count = kept;
    return 0;
}

// Unlike normalizeTextCharacters this removes and never translates. 10 and 8233 are dropped while
// 11, 12, 13 and 8232 stay, so text whose lines end in 10 must have them turned into 13 beforehand
// or its lines run together.
void dropControlCharacters(uint16_t* characters, int32_t* count) {
    if (!characters || !count) return;
    auto keeps = [](uint16_t c) {
        return !isConverterControl(c) || passesControlException(c) || c == 7 || c == 11 || c == 12 || c == kReturn ||
               c == kNonBreakingHyphen || c == kDiscretionaryHyphen || c == kSoftHyphen || c == kLineSeparator;
    };
    int32_t kept = 0;
    for (int32_t i = 0; i < *count; ++i)
        if (keeps(characters[i])) characters[kept++] = characters[i];
    *count = std::min(kept, *count);
}

// One byte must come back whatever c is, so a control the page does not hold gives the replacement
// byte here, where toCodePageCharacters would drop it.
uint8_t codePageByteOf(uint16_t c) {
    const ByteOrderWord order = currentByteOrder();
    return codePageHolds(c, order) ? codePageOfChar(c, -1, order) : kCodePageReplacementByte;
}

// On return the array holds count packed bytes, not 16-bit characters, and must be read as such.
// The code page is asked first, so a line end or space becomes 13 or 32 only when the page has no
// byte of its own for it.
void toCodePageCharacters(uint16_t* characters, int32_t* count) {
    if (!characters || !count) return;
    const ByteOrderWord order = currentByteOrder();
    // Each byte is written at or before the character it comes from, so narrowing in
    // place never overwrites a character not yet read.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(characters);
    int32_t kept = 0;
    for (int32_t i = 0; i < *count; ++i) {
        const uint16_t c = characters[i];
        if (codePageHolds(c, order))
            bytes[kept++] = codePageOfChar(c, -1, order);
        else if (isLineOrParagraphEnd(c))
            bytes[kept++] = kReturn;
        else if (isSpaceLikeCharacter(c))
            bytes[kept++] = ' ';
        else if (!isConverterControl(c))
            bytes[kept++] = kCodePageReplacementByte;
    }
    *count = kept;
}

// ---- Smart quotes ----

uint16_t smartQuote(uint16_t previous, uint16_t quote) {
    const QuotePair q = documentQuotePair();
    const bool opening = isOpeningContext(previous, q);
    // Directly after an opening quote of the same sort the quote closes, so two typed in a row
    // after a space give an empty pair: the first sees 32 and opens, the second sees openSingle
    // and closes.
    if (quote == '\'') return opening && previous != q.openSingle ? q.openSingle : q.closeSingle;
    if (quote == '"') return opening && previous != q.openDouble ? q.openDouble : q.closeDouble;
    return quote;
}

int32_t apiSmartQuotes(const StyleCharacterAttributes* font, uint16_t* previous, uint16_t* characters,
                       int32_t* count) {
    ApiCall call;
    if (!font) return call.fail(kApiNoObject);
    if (!previous) return call.fail(kApiOutOfRange);
    if (!characters) return call.fail(kApiMissingArgument1);
    if (!count || *count <= 0) return call.fail(7);
    // A font with a character map of its own has no curly quotes at the quotes' codes.
    if (fontCharacterMapOf(font->fontNumber, font->typeStyle)) {
        setLastError(kApiStorageFailure);
        return kApiStorageFailure;
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < *count; ++i) {
        uint16_t c = characters[i];
        if (c == '"' || c == '\'') {
            // *previous holds the converted quote and not the typed one, which is what lets
            // smartQuote tell an opening from a closing quote before it.
            c = smartQuote(*previous, c);
        } else if (c == kHyphenMinus && *previous == kHyphenMinus && kept > 0 && characters[kept - 1] == kHyphenMinus) {
            // The second of two hyphen-minus characters makes the pair one em dash.
            characters[kept - 1] = kEmDash;
            *previous = kEmDash;
            // The dash has replaced the stored hyphen, so nothing is appended: "a--b" shrinks from
            // 4 to 3. *previous is now the dash, so a third hyphen stays a hyphen. A first hyphen
            // from an earlier call is not in this array, and such a pair is left as two.
            continue;
        }
        characters[kept++] = c;
        // Codes 21 to 31 are stored but do not become the previous character, so a quote after a
        // space and a discretionary hyphen (31) still sees the space and opens.
        if (c < 21 || c > 31) *previous = c;
    }
    *count = kept;
    return 0;
}

// ---- Smart spaces ----

void smartSpaceSelection(SmartSpaceRequest& r) {
    // Widens the request over the spaces after its end or before its start, then selects the
    // result. r itself is changed, so the caller sees the new range even when the story has no
    // text store.
    Story* s = storyOf(storyRefOfTextBox(r.box));
    if (!s || !(s->flags & kStoryFlagPendingSmartSpace)) return;
    const int32_t n = s->characterCount();
    if (r.forward) {
        while (r.end < n && isSpaceLikeCharacter(s->characterAt(r.end))) ++r.end;
    } else {
        while (r.start > 0) {
            const uint16_t c = s->characterAt(r.start - 1);
            if (!isSpaceLikeCharacter(c)) break;
            --r.start;
        }
    }
    if (TextBufferRegistry* store = s->textStore()) store->setSelection(s->buffer(), r.start, r.end, r.redraw);
}

int32_t smartSpaceDecision(const Story* source, const Story* target, int32_t start, int32_t end) {
    if (!source || !target || !(appPreferenceByte(kPrefSmartSpaceByte) & kPrefSmartSpaceBit)) return 0;
    // The empty source must be turned away here, since its first and last characters are read
    // next.
    if (!(source->flags & kStoryFlagPendingSmartSpace) || source->characterCount() == 0) return 0;
    const uint16_t first = source->characterAt(0);
    const uint16_t last = source->characterAt(source->characterCount() - 1);
    const uint16_t before = start > 0 ? target->characterAt(start - 1) : 0;
    const uint16_t after = end < target->characterCount() ? target->characterAt(end) : 0;
    // 1 means the source would touch a word before it, 2 one after it. When both sides touch, the
    // answer is 1, so a caller learns of one side per call.
    if (isWordCharacterForSpacing(before) && isWordCharacterForSpacing(first)) return 1;
    if (isWordCharacterForSpacing(last) && isWordCharacterForSpacing(after)) return 2;
    return 0;
}

// ---- Stepping ----

int32_t apiStepPosition(StoryRef ref, int32_t* position, int16_t unit, int16_t direction) {
    ApiCall call;
    Story* s = storyOf(ref);
    if (!s) return call.fail(kApiNoObject);
    // The count itself is refused in both directions, so stepping back from the end of a story
    // fails here, and an empty story has no valid position.
    if (!position || *position < 0 || *position >= s->characterCount()) return call.fail(kApiOutOfRange);
    const bool forward = direction != kBackward;
    // The iterators are of different types, so a generic lambda gives them one shared path: set
    // from *position, moved once, read back into it.
    auto step = [&](auto iterator) {
        iterator.setPosition(*position);
        if (forward)
            ++iterator;
        else
            --iterator;
        *position = iterator.position();
    };
    switch (unit) {
    case kStepCluster: step(StoryPositionIterator(s)); break;
    case kStepWord: step(WordStepIterator(s)); break;
    case kStepParagraph: step(ParagraphStepIterator(s)); break;
    // A unit outside the enumeration steps by character and is not reported as an error.
    default: step(CharacterStepIterator(s)); break;
    }
    return 0;
}
