// Fuzz target: the add-on entries over stories, their text and special runs called with
// arbitrary arguments on a fixture story (plain text, marker pairs, an object with its
// payload) that shares its buffer with a second story, beside a third of its own. Each step takes an entry number and its arguments
// from the input; positions and counts range a little beyond the text on both sides, and
// classes are drawn from markers, objects, payload, counted classes and raw words. After
// every step the stories must hold their run invariants (lengths adding up to the text,
// entries naming live records), the selection must lie inside the text, and no special run
// may be left pending.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text/editing/text_clipboard.h"
#include "text/fuzz/fuzz_input.h"
#include "text/special_run_entries.h"
#include "text/stories/story.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/story_module_entries.h"
#include "text/text_attribute_tables.h"

namespace {

using Input = FuzzInput;

constexpr uint32_t kModule = 0x41424300;
constexpr uint32_t kClasses[] = {
    kModule | 0x4A, kModule | 0x2A, kModule | 0x4B, kModule | 0x2B, kModule | 0x6C, 0x80, 5, 6, 7, 0x45, 0x25, 1, 0,
};

// A position around the text: -2 to count + 2, or a raw word.
int32_t position(Input& in, const Story* s) {
    const uint8_t b = in.byte();
    if (b == 0xFF) return in.word();
    return int32_t(b % uint32_t(s->characterCount() + 5)) - 2;
}

uint32_t runClass(Input& in) {
    const uint8_t b = in.byte();
    if (b < 0xF0) return kClasses[b % (sizeof(kClasses) / sizeof(kClasses[0]))];
    return uint32_t(in.word()) << 8 | in.byte();
}

void checkRuns(const Story* s) {
    FormatRecords& records = s->tables()->formatRecords();
    const int32_t count = s->characterCount();
    int64_t sum = 0;
    for (int32_t i = 0; i < s->characterRunCount(); ++i) {
        StoryRun r = s->characterRun(i);
        check(r.record >= 0 && r.record < records.characterRecordCount());
        check(records.characterRecord(r.record).useCount > 0);
        check(r.length >= 0);
        sum += r.length;
    }
    check(sum == count);
    sum = 0;
    for (int32_t i = 0; i < s->paragraphRunCount(); ++i) {
        StoryRun r = s->paragraphRun(i);
        check(r.record >= 0 && r.record < records.paragraphRecordCount());
        check(r.length >= 0);
        sum += r.length;
    }
    check(sum == count);
    check(s->selectionStart() >= 0 && s->selectionStart() <= s->selectionEnd() && s->selectionEnd() <= count);
}

void typeRun(Story* s, std::u16string_view text, uint32_t c) {
    s->typingAttributes().values16[3] = int32_t(c);
    s->insertText(s->characterCount(), int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
    s->typingAttributes().values16[3] = 0;
}

// A buffer of n characters for an entry to write (at least one, so that a null one is
// asked for only on purpose).
template <typename T>
std::vector<T> bufferFor(int32_t n) {
    return std::vector<T>(size_t(n > 0 && n < 1 << 12 ? n : 1) + 1, T(0));
}

void step(Input& in, Story* s, Story* other, Story* third) {
    const Handle ref = s->ref();
    const uint8_t op = in.byte() % 24;
    int32_t out = 0;
    switch (op) {
    case 0: skipSpecialRunsAt(ref, position(in, s), int16_t(in.byte() % 3), in.byte() % 33, &out); break;
    case 1: moveTextPosition(ref, position(in, s), int16_t(in.byte() % 3), int16_t(in.byte() % 3), &out); break;
    case 2: {
        int32_t from = position(in, s), to = position(in, s);
        snapRangeToSpecialRuns(ref, &from, in.byte() & 1 ? &to : nullptr);
        break;
    }
    case 3: {
        int32_t p = position(in, s);
        const int32_t limit = position(in, s);
        uint32_t found = 0;
        uint8_t yes = 0;
        findSpecialRun(ref, &p, limit, runClass(in), &found, int16_t(in.byte() % 3), in.byte() % 3, &yes);
        break;
    }
    case 4: {
        const int32_t p = position(in, s), n = position(in, s);
        std::vector<uint16_t> text = bufferFor<uint16_t>(n);
        const uint8_t aligned = in.byte() % 3;
        if (getStoryText(ref, p, n, text.data(), aligned, &out, in.byte() % 33) == 0)
            check(aligned ? out >= p && out <= s->characterCount() : out >= 0 && out <= n);
        break;
    }
    case 5: {
        const int32_t p = position(in, s), n = position(in, s);
        std::vector<uint8_t> bytes = bufferFor<uint8_t>(n);
        getStoryText8(ref, p, n, bytes.data(), in.byte() % 3);
        break;
    }
    case 6: {
        const int32_t p = position(in, s);
        const uint32_t c = runClass(in);
        const int16_t length = int16_t(in.byte() % 8);
        uint8_t payload[8];
        for (uint8_t& b : payload) b = uint8_t('a' + in.byte() % 26);
        insertSpecialRun(ref, p, c, length, in.byte() & 1 ? payload : nullptr, nullptr);
        break;
    }
    case 7: {
        int16_t length = 0;
        specialRunDataLength(ref, position(in, s), &length);
        check(length >= 0);
        break;
    }
    case 8: {
        uint8_t bytes[256];
        readSpecialRunData(ref, position(in, s), int16_t(in.byte()), bytes);
        break;
    }
    case 9: {
        const int32_t p = position(in, s), from = position(in, s), to = position(in, s);
        setSpecialRunDataAttribute(ref, p, from, to, int16_t(in.byte() % 32), in.byte() % 4, nullptr);
        break;
    }
    case 10: {
        const int32_t p = position(in, s), from = position(in, s), to = position(in, s);
        StyleCharacterAttributes block;
        getSpecialRunDataAttributes(ref, p, from, to, int16_t(in.byte() % 32), &block, in.byte() & 1);
        break;
    }
    case 11: {
        int32_t from = position(in, s), to = position(in, s);
        removeSpecialRunsOfClass(ref, &from, &to, runClass(in));
        break;
    }
    case 12: {
        const int32_t from = position(in, s), to = position(in, s);
        deleteStoryRangeWithSpecialRuns(ref, from, to, in.byte() % 3);
        break;
    }
    case 13: {
        const int32_t from = position(in, s), to = position(in, s);
        uint8_t deleted = 0;
        deleteTextRange(ref, from, to, int16_t(in.byte() % 4), in.byte() % 3, &deleted);
        break;
    }
    case 14: {
        const int32_t p = position(in, s);
        const uint16_t text[] = {'x', 13, uint16_t(in.byte()), 'y'};
        insertStoryText(ref, p, int32_t(in.byte() % 5) - 1, text, nullptr);
        break;
    }
    case 15: {
        const int32_t p = position(in, s);
        const uint8_t text[] = {'u', 11, in.byte(), 'v'};
        insertStoryBytes(ref, p, int32_t(in.byte() % 5) - 1, text, nullptr);
        break;
    }
    case 16: {
        const int32_t p = position(in, s), n = position(in, s);
        std::vector<uint16_t> text = bufferFor<uint16_t>(n);
        copyStoryTextApi(ref, p, n, text.data());
        std::vector<uint8_t> bytes = bufferFor<uint8_t>(n);
        copyStoryTextBytesApi(ref, p, n, bytes.data());
        break;
    }
    case 17: {
        const int32_t p = position(in, s);
        characterBefore(ref, p, in.byte() & 1);
        characterAfterSpecialRuns(ref, p);
        byteAfterSpecialRuns(ref, p);
        storyNextCaretPosition(ref, std::max(p, 0));
        storyPreviousCaretPosition(ref, std::max(p, 0));
        break;
    }
    case 18: {
        // The same entries through the story that shares the buffer.
        int32_t from = position(in, other), to = position(in, other);
        removeSpecialRunsOfClass(other->ref(), &from, &to, runClass(in));
        break;
    }
    case 19: {
        const int32_t from = position(in, other), to = position(in, other);
        deleteStoryRangeWithSpecialRuns(other->ref(), from, to, in.byte() % 2);
        break;
    }
    case 20: {
        // Into the story that shares the buffer, or into a story of its own.
        Story* target = in.byte() & 1 ? other : third;
        const int32_t from = position(in, s), to = position(in, s), at = position(in, target);
        copyStoryRange(ref, from, to, target->ref(), at);
        break;
    }
    case 21: {
        ItemObject* item = nullptr;
        const int32_t from = position(in, s), to = position(in, s);
        anchoredItemInRangeApi(ref, from, to, &item, &out);
        check(item == nullptr);  // the fixture has no boxes
        break;
    }
    case 22: {
        int32_t id = 0;
        storyIdApi(ref, &id);
        TextAttributeTables* tables = nullptr;
        storyTablesApi(ref, &tables);
        check(tables == s->tables());
        Handle walk;
        firstStoryApi(tables, &walk);
        for (int32_t n = 0; walk && n < 8; ++n) nextStoryApi(walk, &walk);
        previousStoryApi(other->ref(), &walk);
        uint8_t answer = 0;
        storyHasReasonApi(ref, kReasonBoxChain, &answer);
        storyBufferSharedApi(ref, &answer);
        check(answer == 1);
        Handle sharers = HandleNewClear(0);
        storiesOfBufferApi(ref, sharers);
        check(HandleSize(sharers) == 8);
        HandleDispose(sharers);
        break;
    }
    default: {
        // A copy made and let go again.
        Handle copy;
        if (copyStoryApi(ref, kReasonBoxChain, &copy) == 0 && copy) {
            checkRuns(storyOf(copy));
            detachStoryApi(copy, kReasonBoxChain);
        }
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 12) return 0;
    paragraphRunCache() = {};
    {
        TextAttributeTables tables(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        Story* s = storyOf(tables.createStory(false, kReasonBoxChain, nullptr, nullptr));
        check(s != nullptr);
        // "ab<c~~d>e[f*~g]h\r" with A's and B's markers and an object with its payload.
        typeRun(s, u"ab", 0);
        typeRun(s, u"\u0004", kClasses[0]);
        typeRun(s, u"c", 0);
        typeRun(s, u"pp", 0x80);
        typeRun(s, u"d", 0);
        typeRun(s, u"\u0004", kClasses[1]);
        typeRun(s, u"e", 0);
        typeRun(s, u"\u0004", kClasses[2]);
        typeRun(s, u"f", 0);
        typeRun(s, u"\u0004", kClasses[4]);
        typeRun(s, u"q", 0x80);
        typeRun(s, u"g", 0);
        typeRun(s, u"\u0004", kClasses[3]);
        typeRun(s, u"h\r", 0);
        Story* other = storyOf(tables.shareStory(s->ref(), kReasonBoxChain, nullptr));
        check(other != nullptr);
        Story* third = storyOf(tables.createStory(false, kReasonBoxChain, nullptr, nullptr));
        check(third != nullptr);
        typeRun(third, u"new\r", 0);
        Input in{data, size};
        for (int32_t steps = 0; steps < 64 && !in.done(); ++steps) {
            if (std::getenv("STORY_ENTRIES_TRACE")) std::fprintf(stderr, "step %d op %d\n", steps, in.size ? in.data[0] % 24 : 0);
            step(in, s, other, third);
            checkRuns(s);
            checkRuns(other);
            checkRuns(third);
            check(pendingSpecialRuns() == nullptr);
        }
        tables.clearStories();
    }
    clearPendingSpecialRuns();
    paragraphRunCache() = {};
    return 0;
}
