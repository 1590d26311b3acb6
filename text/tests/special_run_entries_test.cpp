// The entries over special runs: each check of every slot in order with its code and
// report, then what each does; special runs inserted, read, removed and deleted with and
// without kept markers, with the module of a run answering messages 136 and 137.
#include "text/special_run_entries.h"

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "items/anchored_items.h"
#include "items/current_item.h"
#include "modules/module_table.h"
#include "text/editing/text_clipboard.h"
#include "text/stories/format_records.h"
#include "text/story_module_entries.h"
#include "text/tests/text_clipboard_fixture.h"

namespace {

// Classes of the module "ABC": marker kinds A and B, an object kind O.
constexpr uint32_t kModule = 0x41424300;
// The low byte of kModule is zero, so OR-ing in 0x0A, 0x0B or 0x0C gives three distinct kinds that
// share the module part, for example 0x4142430A for A.
constexpr uint32_t kA = kModule | 0x0A, kB = kModule | 0x0B, kO = kModule | 0x0C;
// A marker class is its kind with a role bit added. Opening and closing of one kind therefore
// differ only in that bit, which is what lets the entries pair them and treat either class as
// naming the pair.
constexpr uint32_t open(uint32_t kind) { return kind | kClassOpeningMarker; }
constexpr uint32_t close(uint32_t kind) { return kind | kClassClosingMarker; }
constexpr uint32_t object(uint32_t kind) { return kind | kClassObject; }

// What the module answers: the display character of message 137 (0: no answer) and
// whether it keeps runs on message 136.
struct ModuleAnswers {
    // Zero makes onDisplay leave the block as it came, so the entry's own default display stays in
    // force.
    uint16_t display = 0;
    bool keep = false;
    // One string for each message received, the message number and then the position it was asked
    // about, in the order of arrival. Tests compare the whole list, so it must be cleared between
    // checks that look at it.
    std::vector<std::string> seen;
};
// The handlers are plain functions and cannot capture a fixture, so they reach the running test's
// answers through this pointer. SetUp points it at a member and TearDown nulls it. A message
// handled while it is null would crash in the handler.
ModuleAnswers* answers = nullptr;

// The answer travels back in the block. The return value is 0 whether or not a character was
// supplied, so a test tells the two apart by the text produced and by the list of seen messages.
int32_t onDisplay(void* block, void*) {
    auto* b = static_cast<SpecialRunDisplayBlock*>(block);
    answers->seen.push_back("137 " + std::to_string(b->position));
    if (answers->display) b->display = answers->display;
    return 0;
}
// The position is recorded before the answer is chosen, so a test can see that the question was
// asked even when the module does not keep the run.
int32_t onDeleting(void* block, void*) {
    auto* b = static_cast<SpecialRunDeletionBlock*>(block);
    answers->seen.push_back("136 " + std::to_string(b->position));
    if (answers->keep) b->answer = kKeepSpecialRun;
    return 0;
}

// Each test starts with an empty text box in `box`, a registered module "ABCm" whose answers the
// test sets in moduleAnswers, and a reporter that collects error codes in `reported`. The helpers
// build(), pattern(), ref() and s() work on whichever box `box` points at, so a test changes its
// target by assigning `box`.
class SpecialRunEntries : public ClipboardFixture {
protected:
    void SetUp() override {
        ClipboardFixture::SetUp();
        // The module goes into a freshly reset table before its handlers are registered under the
        // same four-character code.
        moduleTable().reset(true);
        moduleTable().add(fourCC("ABCm"), kModuleApiLevel);
        answers = &moduleAnswers;
        registerCodeHandler(fourCC("ABCm"), kMessageSpecialRunDisplay, onDisplay, kHookModeInTurn, 100, nullptr, nullptr);
        registerCodeHandler(fourCC("ABCm"), kMessageDeletingSpecialRun, onDeleting, kHookModeInTurn, 100, nullptr,
                            nullptr);
        // The reporter captures `this`, so it must be removed before the fixture is destroyed.
        // TearDown does that.
        setApiErrorReporter([this](int32_t code, int32_t) { reported.push_back(code); });
        box = addTextBox(first, 10);
    }
    void TearDown() override {
        // The pending list is reached without naming a story, so runs left by a failed test would
        // still be there for the next one.
        clearPendingSpecialRuns();
        setApiErrorReporter(nullptr);
        // One test makes its box the current item. That reference is dropped here, before the base
        // fixture tears down.
        storeCurrentItem(nullptr);
        answers = nullptr;
        moduleTable().reset(true);
        ClipboardFixture::TearDown();
    }
    // Looks the story up on each call, so it follows `box`. A handle saved earlier, such as `r` in
    // several tests, stays with the story it was taken from.
    Handle ref() const { return story(box)->ref(); }
    Story* s() const { return story(box); }
    // Stores a special run as character 4 with the given class, followed by its payload if there
    // is one. Payload characters carry kClassPayload alone, without the kind of their marker. What
    // ties them to it is that they come directly after it.
    void mark(uint32_t runClass, std::u16string_view payload = u"") {
        type(box, u"\u0004", runClass);
        if (!payload.empty()) type(box, payload, kClassPayload);
    }
    // Text built from a pattern: letters as text, '<' '>' openings and closings of A,
    // '[' ']' of B, '*' an object, '~' a payload character after the run before.
    void build(std::string_view pattern) {
        // Each pattern character types exactly one story character, so an index in the pattern is
        // a position in the story. A second build() on the same box adds to its text, as the "<g"
        // and "zw" cases rely on.
        for (char ch : pattern) {
            switch (ch) {
            case '<': mark(open(kA)); break;
            case '>': mark(close(kA)); break;
            case '[': mark(open(kB)); break;
            case ']': mark(close(kB)); break;
            case '*': mark(object(kO)); break;
            case '~': type(box, u"p", kClassPayload); break;
            default: type(box, std::u16string(1, char16_t(ch)));
            }
        }
    }
    // The text in the pattern's letters ('~' payload).
    std::string pattern() const {
        // Reads the classes back from the runs and not from the characters, because openings,
        // closings and objects are all stored as character 4. It is the inverse of build() for the
        // classes used there. A special character of another class, such as the page number of
        // class 6, comes out as its raw character.
        std::string out;
        const Story* t = s();
        for (int32_t p = 0; p < t->characterCount(); ++p) {
            int32_t start;
            const uint32_t c = t->runClass(t->runAtPosition(p, &start, true));
            // Markers are compared by whole class, so a run that came back with the wrong kind or
            // role bit does not show as the expected letter. Payload is tested by its bit only,
            // after the exact matches.
            if (c == open(kA)) out += '<';
            else if (c == close(kA)) out += '>';
            else if (c == open(kB)) out += '[';
            else if (c == close(kB)) out += ']';
            else if (c == object(kO)) out += '*';
            else if (c & kClassPayload) out += '~';
            else out += char(t->characterAt(p));
        }
        return out;
    }
    // Invariant of the run table: the lengths of the character runs sum to the character count.
    // Tests call it after edits, since a wrong run length can go unnoticed in pattern().
    void expectRunsAddUp() {
        const Story* t = s();
        int64_t sum = 0;
        for (int32_t i = 0; i < t->characterRunCount(); ++i) sum += t->characterRun(i).length;
        EXPECT_EQ(sum, t->characterCount());
    }

    ModuleAnswers moduleAnswers;
    std::vector<int32_t> reported;
    TextBoxItem* box = nullptr;
};

TEST_F(SpecialRunEntries, EveryCheckOfEverySlotInOrderWithItsCodeAndReport) {
    // "ab<c~>d": 0 a, 1 b, 2 <, 3 c... no: payload after the opening.
    build("ab<~c>d");  // 0 a, 1 b, 2 <, 3 ~, 4 c, 5 >, 6 d; count 7
    const Handle r = ref();
    const Handle none;
    // The table's lambdas capture these by reference, so they hold what the last executed row left
    // in them and not the values given here.
    int32_t i32 = -99, from = 0, to = 0;
    int16_t i16 = 0;
    uint8_t u8 = 0;
    uint32_t u32 = 0;
    uint16_t text[16] = {};
    uint8_t bytes[16] = {};
    StyleCharacterAttributes attributes;
    CharacterAttributeBlock block;
    struct Case {
        const char* why;
        std::function<int32_t()> call;
        int32_t code;
    };
    // The rows depend on their order. Several set `from` and `to` for the rows after them: "3296
    // limit" resets `from` to 0 for the direction, nested and found rows, and "3291 class 128"
    // uses the 0 and 7 of the row before. Codes usually give the argument's place with the story
    // counted as 4, so the fifth argument of skipSpecialRunsAt gives 8. With seven characters,
    // position 7 is the end of the text and 8 is the first one outside.
    const std::vector<Case> cases = {
        {"3294 out null", [&] { return skipSpecialRunsAt(r, 0, 1, 8, nullptr); }, 8},
        {"3294 story null", [&] { return skipSpecialRunsAt(none, 0, 1, 8, &i32); }, 4},
        {"3294 position < 0", [&] { return skipSpecialRunsAt(r, -1, 1, 8, &i32); }, 5},
        {"3294 position > count", [&] { return skipSpecialRunsAt(r, 8, 1, 8, &i32); }, 5},
        {"3294 direction", [&] { return skipSpecialRunsAt(r, 0, 2, 8, &i32); }, 6},
        {"3294 mask 0", [&] { return skipSpecialRunsAt(r, 0, 1, 0, &i32); }, 7},
        {"3295 out null", [&] { return moveTextPosition(r, 0, 1, 0, nullptr); }, 8},
        {"3295 story null", [&] { return moveTextPosition(none, 0, 1, 0, &i32); }, 4},
        {"3295 position", [&] { return moveTextPosition(r, 8, 1, 0, &i32); }, 5},
        {"3295 direction", [&] { return moveTextPosition(r, 0, -1, 0, &i32); }, 6},
        {"3295 unit", [&] { return moveTextPosition(r, 0, 1, 2, &i32); }, 7},
        {"4222 story null", [&] { return snapRangeToSpecialRuns(none, &from, &to); }, 4},
        {"4222 from null", [&] { return snapRangeToSpecialRuns(r, nullptr, &to); }, 5},
        {"4222 from outside", [&] { from = 8; return snapRangeToSpecialRuns(r, &from, &to); }, 5},
        {"4222 to outside", [&] { from = 0, to = -1; return snapRangeToSpecialRuns(r, &from, &to); }, 6},
        {"3296 story null", [&] { return findSpecialRun(none, &from, 7, 0, &u32, 1, 0, &u8); }, 4},
        {"3296 position null", [&] { return findSpecialRun(r, nullptr, 7, 0, &u32, 1, 0, &u8); }, 5},
        {"3296 position outside", [&] { from = 9; return findSpecialRun(r, &from, 7, 0, &u32, 1, 0, &u8); }, 5},
        {"3296 limit", [&] { from = 0; return findSpecialRun(r, &from, 8, 0, &u32, 1, 0, &u8); }, 6},
        {"3296 direction", [&] { return findSpecialRun(r, &from, 7, 0, &u32, 3, 0, &u8); }, 9},
        {"3296 nested", [&] { return findSpecialRun(r, &from, 7, 0, &u32, 1, 2, &u8); }, 10},
        {"3296 found null", [&] { return findSpecialRun(r, &from, 7, 0, &u32, 1, 0, nullptr); }, 11},
        {"3297 outCount null", [&] { return getStoryText(r, 0, 2, text, 0, nullptr, 13); }, 9},
        {"3297 story null", [&] { return getStoryText(none, 0, 2, text, 0, &i32, 13); }, 4},
        {"3297 position", [&] { return getStoryText(r, -1, 2, text, 0, &i32, 13); }, 5},
        {"3297 count 0", [&] { return getStoryText(r, 0, 0, text, 0, &i32, 13); }, 6},
        {"3297 count past the end", [&] { return getStoryText(r, 6, 2, text, 0, &i32, 13); }, 6},
        {"3297 buffer null", [&] { return getStoryText(r, 0, 2, nullptr, 0, &i32, 13); }, 7},
        {"3297 aligned 2", [&] { return getStoryText(r, 0, 2, text, 2, &i32, 13); }, 8},
        {"3288 story null", [&] { return insertSpecialRun(none, 0, kO, 0, nullptr, nullptr); }, 4},
        {"3288 position", [&] { return insertSpecialRun(r, 8, kO, 0, nullptr, nullptr); }, 5},
        {"3288 class 0", [&] { return insertSpecialRun(r, 0, 0, 0, nullptr, nullptr); }, 6},
        {"3288 payload null", [&] { return insertSpecialRun(r, 0, kO, 2, nullptr, nullptr); }, 7},
        {"3289 story null", [&] { return specialRunDataLength(none, 0, &i16); }, 4},
        {"3289 position = count", [&] { return specialRunDataLength(r, 7, &i16); }, 5},
        {"3289 out null", [&] { return specialRunDataLength(r, 2, nullptr); }, 6},
        {"3290 story null", [&] { return readSpecialRunData(none, 2, 1, bytes); }, 4},
        {"3290 position", [&] { return readSpecialRunData(r, -1, 1, bytes); }, 5},
        {"3290 payload shorter", [&] { return readSpecialRunData(r, 2, 2, bytes); }, 6},
        {"3290 out null", [&] { return readSpecialRunData(r, 2, 1, nullptr); }, 7},
        {"3292 story null", [&] { return setSpecialRunDataAttribute(none, 2, 0, 1, 1, 3, nullptr); }, 4},
        {"3292 position", [&] { return setSpecialRunDataAttribute(r, 7, 0, 1, 1, 3, nullptr); }, 5},
        {"3292 from", [&] { return setSpecialRunDataAttribute(r, 2, -1, 1, 1, 3, nullptr); }, 6},
        {"3292 to < from", [&] { return setSpecialRunDataAttribute(r, 2, 1, 0, 1, 3, nullptr); }, 7},
        {"3292 to >= count", [&] { return setSpecialRunDataAttribute(r, 2, 0, 7, 1, 3, nullptr); }, 7},
        {"3292 kind 30", [&] { return setSpecialRunDataAttribute(r, 2, 0, 1, 30, 3, nullptr); }, 8},
        {"3292 kind 0 without block", [&] { return setSpecialRunDataAttribute(r, 2, 0, 1, 0, 3, nullptr); }, 10},
        {"3292 no payload", [&] { return setSpecialRunDataAttribute(r, 5, 0, 1, 1, 3, nullptr); }, 12},
        {"3292 range outside the payload", [&] { return setSpecialRunDataAttribute(r, 2, 0, 2, 1, 3, nullptr); }, 12},
        {"3293 story null", [&] { return getSpecialRunDataAttributes(none, 2, 0, 1, 1, &attributes, 0); }, 4},
        {"3293 kind -1", [&] { return getSpecialRunDataAttributes(r, 2, 0, 1, -1, &attributes, 0); }, 8},
        {"3293 kind 0 without block", [&] { return getSpecialRunDataAttributes(r, 2, 0, 1, 0, nullptr, 0); }, 10},
        {"3293 not a special run", [&] { return getSpecialRunDataAttributes(r, 0, 0, 1, 1, &attributes, 0); }, 12},
        {"3291 story null", [&] { return removeSpecialRunsOfClass(none, &from, &to, kA); }, 4},
        {"3291 from null", [&] { return removeSpecialRunsOfClass(r, nullptr, &to, kA); }, 5},
        {"3291 to before from", [&] { from = 3, to = 2; return removeSpecialRunsOfClass(r, &from, &to, kA); }, 6},
        {"3291 to null", [&] { from = 0; return removeSpecialRunsOfClass(r, &from, nullptr, kA); }, 6},
        {"3291 class 0", [&] { from = 0, to = 7; return removeSpecialRunsOfClass(r, &from, &to, 0); }, 7},
        {"3291 class 128", [&] { return removeSpecialRunsOfClass(r, &from, &to, 128); }, 7},
        {"2976 story null", [&] { return deleteStoryRangeWithSpecialRuns(none, 0, 1, 0); }, 4},
        {"2976 from < 0", [&] { return deleteStoryRangeWithSpecialRuns(r, -1, 1, 0); }, 5},
        {"2976 to < from", [&] { return deleteStoryRangeWithSpecialRuns(r, 2, 1, 0); }, 6},
        {"3298 deleted null", [&] { return deleteTextRange(r, 0, 1, 0, 0, nullptr); }, 9},
        {"3298 story null", [&] { return deleteTextRange(none, 0, 1, 0, 0, &u8); }, 4},
        {"3298 from", [&] { return deleteTextRange(r, 8, 8, 0, 0, &u8); }, 5},
        {"3298 to", [&] { return deleteTextRange(r, 2, 1, 0, 0, &u8); }, 6},
        {"3298 mode", [&] { return deleteTextRange(r, 0, 1, 3, 0, &u8); }, 7},
        {"3298 keepMarkers", [&] { return deleteTextRange(r, 0, 1, 0, 2, &u8); }, 8},
    };
    (void)block;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        reported.clear();
        EXPECT_EQ(c.call(), c.code);
        // Comparing the whole list checks that a failure is reported exactly once, and with the
        // same code that is returned and kept as the last error.
        EXPECT_EQ(reported, std::vector<int32_t>{c.code});
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    EXPECT_EQ(pattern(), "ab<~c>d") << "no failed call changed the text";

    // The out arguments set before the checks.
    i32 = -5;
    // The null story fails the call, yet the output already holds the position passed in, 3. A
    // caller that ignores the code gets its own position back, not a stale value.
    skipSpecialRunsAt(none, 3, 1, 8, &i32);
    EXPECT_EQ(i32, 3);
    getStoryText(none, 3, 1, text, 1, &i32, 13);
    EXPECT_EQ(i32, 3) << "aligned: the position";
    getStoryText(none, 3, 1, text, 0, &i32, 13);
    EXPECT_EQ(i32, 0);
    u8 = 7;
    // The flag is cleared before the story is checked, so a failed call does not leave the 7 from
    // before looking like a deletion.
    deleteTextRange(none, 0, 1, 0, 0, &u8);
    EXPECT_EQ(u8, 0);
    // 565 answers its count, not the code.
    reported.clear();
    // The return value is a character count, so 0 here could also mean no text. The failure itself
    // shows only through the reporter.
    EXPECT_EQ(getStoryText8(none, 0, 1, bytes, 0), 0);
    EXPECT_EQ(reported, std::vector<int32_t>{4});

    // A busy buffer: 13 for the entries that change the text.
    s()->buffer()->listeners().setLocked(true);
    // The arguments in these rows are valid for "ab<~c>d", so the lock alone accounts for the 13.
    for (const Case& c : std::vector<Case>{
             {"3288", [&] { return insertSpecialRun(r, 0, kO, 0, nullptr, nullptr); }, 13},
             {"3291", [&] { from = 0, to = 7; return removeSpecialRunsOfClass(r, &from, &to, kA); }, 13},
             {"2976", [&] { return deleteStoryRangeWithSpecialRuns(r, 0, 1, 0); }, 13},
             {"3298", [&] { return deleteTextRange(r, 0, 1, 0, 0, &u8); }, 13},
         }) {
        SCOPED_TRACE(c.why);
        reported.clear();
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(reported, std::vector<int32_t>{13});
    }
    s()->buffer()->listeners().setLocked(false);
    // The lock must stop the entries before they change anything, so the text is compared once
    // more after all four calls.
    EXPECT_EQ(pattern(), "ab<~c>d");
}

TEST_F(SpecialRunEntries, MovingOverSpecialRunsAndFindingThem) {
    build("a*~~b<[c]>d");  // 0 a, 1 *, 2 ~, 3 ~, 4 b, 5 <, 6 [, 7 c, 8 ], 9 >, 10 d
    const Handle r = ref();
    int32_t out = 0;
    // Direction 1 is forward and 0 backward. Unit 0 is a caret step, which ends clear of special
    // runs, and unit 1 a character step, which can stop on a special character: backward from 4 it
    // gives 1.
    struct Move {
        int32_t position;
        int16_t direction, unit;
        int32_t want;
        const char* why;
    };
    for (const Move& m : std::vector<Move>{
             {2, 1, 0, 4, "from inside a payload forward: after the payload"},
             {3, 0, 0, 0, "from inside a payload backward: before the special character and the one it follows"},
             {0, 1, 0, 4, "a caret step passes the object with its payload"},
             {1, 1, 1, 4, "a character step from the object passes its payload"},
             {4, 0, 1, 1, "backward from after the payload: onto its special character"},
         }) {
        SCOPED_TRACE(m.why);
        ASSERT_EQ(moveTextPosition(r, m.position, m.direction, m.unit, &out), 0);
        EXPECT_EQ(out, m.want);
    }
    // Only payload is matched, so the skip runs over positions 2 and 3 and stops at the plain
    // character at 4.
    ASSERT_EQ(skipSpecialRunsAt(r, 2, 1, kMatchPayload, &out), 0);
    EXPECT_EQ(out, 4);

    // Snapping: an end inside a payload takes in the whole object; one after openings
    // goes before them.
    int32_t from = 2, to = 7;
    ASSERT_EQ(snapRangeToSpecialRuns(r, &from, &to), 0);
    // Position 2 lies in the payload of the object at 1, so the start becomes 1. The end, 7, comes
    // after the openings at 5 and 6 and moves back to 5.
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 5);
    from = 3;
    ASSERT_EQ(snapRangeToSpecialRuns(r, &from, nullptr), 0) << "to may be null";
    EXPECT_EQ(from, 1);
    from = 4;
    ASSERT_EQ(snapRangeToSpecialRuns(r, &from, nullptr), 0);
    EXPECT_EQ(from, 1) << "right after an object's payload: before the object";
    from = 5;
    ASSERT_EQ(snapRangeToSpecialRuns(r, &from, nullptr), 0);
    EXPECT_EQ(from, 5) << "after plain text and before an opening: it stays";

    // Finding: the first run of a class, and a pair's partner at depth 0.
    int32_t position = 0;
    uint32_t found = 0;
    uint8_t yes = 0;
    // The position goes in as the starting point and comes out as the place found. The object at 1
    // is of another kind and is passed over on the way to the opening at 5.
    ASSERT_EQ(findSpecialRun(r, &position, 11, open(kA), &found, 1, 0, &yes), 0);
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(position, 5);
    EXPECT_EQ(found, open(kA));
    position = 0;
    // A search for one marker of a pair also stops at the other one. The answer is then 0 with the
    // position of the marker that stopped it, so a caller must read the flag before using the
    // position.
    ASSERT_EQ(findSpecialRun(r, &position, 11, close(kB), nullptr, 1, 0, &yes), 0) << "foundClass may be null";
    EXPECT_EQ(yes, 0) << "the opening of B comes first: the other marker of the pair";
    EXPECT_EQ(position, 6);
    position = 11;
    // Class 0 matches a special run of whatever class. The search starts at the end, 11, and the
    // closing at 9 is the first one it meets going back.
    ASSERT_EQ(findSpecialRun(r, &position, 0, 0, &found, 0, 0, &yes), 0);
    EXPECT_EQ(position, 9) << "backward: the last special run";
    position = 0;
    // The opening of A is at 5, beyond the limit of 4. The position is then set to -1 and must not
    // be used as the start of another search.
    ASSERT_EQ(findSpecialRun(r, &position, 4, open(kA), &found, 1, 0, &yes), 0);
    EXPECT_EQ(yes, 0);
    EXPECT_EQ(position, -1) << "past the limit";

    // Nested: markers of the same kind inside a pair are counted.
    TextBoxItem* nested = addTextBox(first, 20);
    // From here build() and ref() work on the second box, while `r` still names the first story.
    box = nested;
    build("<a<b>c>d");  // 0 <, 1 a, 2 <, 3 b, 4 >, 5 c, 6 >, 7 d
    position = 1;
    // Starting inside the outer pair, the opening at 2 raises the depth and the closing at 4
    // lowers it again, so only the closing at 6 is the partner.
    ASSERT_EQ(findSpecialRun(ref(), &position, 8, close(kA), &found, 1, 1, &yes), 0);
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(position, 6) << "the closing of the outer pair";
    position = 1;
    ASSERT_EQ(findSpecialRun(ref(), &position, 8, close(kA), &found, 1, 0, &yes), 0);
    EXPECT_EQ(position, 2) << "not nested: the next marker of the kind";
    position = 6;
    // Going backward the roles swap: the closing at 4 raises the depth, the opening at 2 lowers
    // it, and the opening at 0 is the match.
    ASSERT_EQ(findSpecialRun(ref(), &position, 0, open(kA), &found, 0, 1, &yes), 0);
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(position, 0) << "backward: the opening of the outer pair";

    // The internal forms.
    EXPECT_EQ(skipStorySpecialRuns(ref(), 2, 1, kMatchOpening), 3);
    // With a null story the position comes back unchanged, since this form has no error code to
    // return.
    EXPECT_EQ(skipStorySpecialRuns(Handle(), 2, 1, kMatchOpening), 2);
    // The step passes the letter at 1 and the opening at 2, landing before the next letter. The
    // backward step from 3 undoes it exactly.
    EXPECT_EQ(storyNextCaretPosition(ref(), 1), 3);
    EXPECT_EQ(storyPreviousCaretPosition(ref(), 3), 1);
    position = 0;
    EXPECT_TRUE(storyNextRunBoundary(ref(), &position, 1, open(kA), nullptr, 8));
    EXPECT_EQ(characterAfterSpecialRuns(ref(), 0), u'a');
    uint16_t c = 0;
    EXPECT_FALSE(readCharacterAfterSpecialRuns(ref(), 8, &c)) << "the end of the text";
    EXPECT_EQ(characterBefore(ref(), 5, false), u'b') << "over the closing";
    EXPECT_EQ(byteAfterSpecialRuns(ref(), 2), uint8_t('b'));
    int32_t p = 9;
    // The deleted range is 2 up to but not including 5, three characters. A position after it
    // moves back by three, 9 to 6. One inside it, 4, falls to the start, and one at the start
    // stays.
    shiftPositionForDeletion(&p, 2, 5);
    EXPECT_EQ(p, 6);
    p = 4;
    shiftPositionForDeletion(&p, 2, 5);
    EXPECT_EQ(p, 2);
    p = 2;
    shiftPositionForDeletion(&p, 2, 5);
    EXPECT_EQ(p, 2);
}

TEST_F(SpecialRunEntries, StoryTextShowsSpecialRunsByTheirCharacters) {
    build("a*~~b<c>d");  // 0 a, 1 *, 2 ~, 3 ~, 4 b, 5 <, 6 c, 7 >, 8 d
    type(box, u"\u0004", 6);  // 9: a page number of class 6
    type(box, u"e");          // 10
    // Kept so that the part on 8-bit text can go on typing into this box after `box` has been
    // pointed elsewhere.
    TextBoxItem* const plainBox = box;
    const Handle r = ref();
    uint16_t out[16] = {};
    int32_t n = 0;
    // Eleven stored characters give seven shown ones: the two payload characters and the two
    // markers drop out, and the object and the page number each show one.
    ASSERT_EQ(getStoryText(r, 0, 11, out, 0, &n, kMaskStepOver), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out), size_t(n)), u"a\u0004bcd\u0002e")
        << "no answer to 137: the object shows as 4; markers and payload show nothing; class 6 as 2";
    EXPECT_EQ(moduleAnswers.seen, (std::vector<std::string>{"137 1", "137 5"})) << "mask 13 asks for no closing";
    moduleAnswers.seen.clear();
    // The mask decides which runs the module is asked about. Matching all special runs adds the
    // closing at 7, while the page number of class 6 at 9 is not asked about with either mask.
    ASSERT_EQ(getStoryText(r, 0, 11, out, 0, &n, kMatchAnySpecial), 0);
    EXPECT_EQ(moduleAnswers.seen, (std::vector<std::string>{"137 1", "137 5", "137 7"}));

    // The module now gives this character for the opening at 5 as well, but only the object
    // displays it. A marker adds nothing to unaligned text whatever the answer.
    moduleAnswers.display = u'#';
    ASSERT_EQ(getStoryText(r, 0, 11, out, 0, &n, kMaskStepOver), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out), size_t(n)), u"a#bcd\u0002e");

    // Aligned: one character per stored one; the payload as spaces.
    ASSERT_EQ(getStoryText(r, 0, 5, out, 1, &n, kMaskStepOver), 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out), 5), u"a#  b");
    // An object that would reach beyond the range stops the copy at its position.
    ASSERT_EQ(getStoryText(r, 0, 3, out, 1, &n, kMaskStepOver), 0);
    EXPECT_EQ(n, 1);

    // Aligned over marked text: one character per stored one.
    TextBoxItem* marked = addTextBox(first, 21);
    box = marked;
    build("x<ab>y");
    ASSERT_EQ(getStoryText(ref(), 0, 6, out, 1, &n, kMaskStepOver), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out), 6), u"x ab y") << "each marker a space";
    EXPECT_EQ(n, 6);
    box = plainBox;

    // The 8-bit form.
    uint8_t bytes[16] = {};
    EXPECT_EQ(getStoryText8(r, 0, 11, bytes, 0), 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 7), std::string("a#bcd\x02" "e"));
    type(box, u"\u4E2D");
    // Position 11 is the character just typed, because `r` names the same story that `box` was set
    // back to.
    EXPECT_EQ(getStoryText8(r, 11, 1, bytes, 0), 1);
    EXPECT_EQ(bytes[0], '?') << "no mapping in the code page";
}

TEST_F(SpecialRunEntries, InsertingReadingAndChangingPayloads) {
    build("abcd");
    const Handle r = ref();
    // The caret is placed beyond the insertion position 2, so the one inserted character must push
    // it from 3 to 4.
    select(box, 3, 3);
    ASSERT_EQ(insertSpecialRun(r, 2, object(kO), 0, nullptr, nullptr), 0);
    EXPECT_EQ(pattern(), "ab*cd") << "payload length 0: exactly one character";
    EXPECT_EQ(s()->selectionStart(), 4) << "a selection beyond the position moves";

    const uint8_t payload[] = {'x', 'y', 'z'};
    // Copied from the typing attributes with only the font changed, so the font is what identifies
    // the payload later.
    StyleCharacterAttributes big = s()->typingAttributes();
    big.fontNumber = 77;
    ASSERT_EQ(insertSpecialRun(r, 0, open(kA), 3, payload, &big), 0);
    // The opening and its three payload characters have brought the text to nine characters, so
    // position 9 is the end and the closing is added after everything.
    ASSERT_EQ(insertSpecialRun(r, 9, close(kA), 0, nullptr, nullptr), 0);
    EXPECT_EQ(pattern(), "<~~~ab*cd>");
    expectRunsAddUp();
    EXPECT_EQ(s()->typingAttributes().values16[3], 0) << "the insertion kind is cleared after";

    // Starts at -1 so that a 0 seen later must have been written by the call.
    int16_t length = -1;
    ASSERT_EQ(specialRunDataLength(r, 0, &length), 0);
    EXPECT_EQ(length, 3);
    reported.clear();
    ASSERT_EQ(specialRunDataLength(r, 4, &length), 0);
    EXPECT_EQ(length, 0) << "not the start of a special run: 0 with code 0";
    EXPECT_TRUE(reported.empty());
    uint8_t read[3] = {};
    ASSERT_EQ(readSpecialRunData(r, 0, 3, read), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 3), "xyz");

    // The payload's own attributes, read and changed through the entries.
    StyleCharacterAttributes got;
    // The range counts from the start of the payload, not of the story: 0 to 3 here is story
    // positions 1 to 4, just after the marker at 0.
    ASSERT_EQ(getSpecialRunDataAttributes(r, 0, 0, 3, 0, &got, 0), 0);
    EXPECT_EQ(got.fontNumber, 77) << "the payload took the attributes given";
    // Attribute kind 1 is the font. Offsets 1 to 2 change the middle payload character only, so
    // the payload now spans more than one run and must still read as one payload.
    ASSERT_EQ(setSpecialRunDataAttribute(r, 0, 1, 2, 1, 55, nullptr), 0);
    ASSERT_EQ(getSpecialRunDataAttributes(r, 0, 1, 2, 0, &got, 0), 0);
    EXPECT_EQ(got.fontNumber, 55);
    ASSERT_EQ(getSpecialRunDataAttributes(r, 0, 0, 1, 0, &got, 0), 0);
    EXPECT_EQ(got.fontNumber, 77) << "outside the changed range";
    EXPECT_EQ(pattern(), "<~~~ab*cd>");
    expectRunsAddUp();
}

TEST_F(SpecialRunEntries, AMarkerTakesItsNeighboursAttributesAndMovesTheSelectionByItsSide) {
    build("abcd");
    // The neighbours of position 2 get different fonts, so the font a marker ends up with tells
    // which side it was taken from.
    ASSERT_EQ(s()->applyCharacterAttribute(1, 2, 1, 9, nullptr, 0), 0);  // b in font 9
    ASSERT_EQ(s()->applyCharacterAttribute(2, 3, 1, 8, nullptr, 0), 0);  // c in font 8
    auto fontAt = [&](int32_t p) {
        StyleCharacterAttributes a;
        s()->rangeAttributes(p, p + 1, 0, &a, 0);
        return a.fontNumber;
    };
    // A caret exactly at the insertion position is the undecided case. It moves past a closing
    // marker and stays before an opening one, so text typed next lands outside both ranges.
    select(box, 2, 2);
    ASSERT_EQ(insertSpecialRun(ref(), 2, close(kA), 0, nullptr, nullptr), 0);
    EXPECT_EQ(fontAt(2), 9) << "a closing marker takes the character before it";
    EXPECT_EQ(s()->selectionStart(), 3) << "a caret at the position moves past a closing marker";
    ASSERT_EQ(insertSpecialRun(ref(), 3, open(kB), 0, nullptr, nullptr), 0);  // ab>[cd
    EXPECT_EQ(fontAt(3), 8) << "an opening marker takes the character after it";
    EXPECT_EQ(s()->selectionStart(), 3) << "a caret at the position stays before an opening marker";
    EXPECT_EQ(pattern(), "ab>[cd");
    expectRunsAddUp();
}

TEST_F(SpecialRunEntries, RemovingTheRunsOfAClassTakesMarkersWithTheirPartners) {
    build("a<b>c<d>e*f");  // 0 a, 1 <, 2 b, 3 >, 4 c, 5 <, 6 d, 7 >, 8 e, 9 *, 10 f
    int32_t from = 0, to = 2;
    // The range 0 to 2 holds only the opening at 1. Its closing at 3 is removed too, but `to`
    // drops by one only, from 2 to 1, because just one of the removed characters lay before it.
    ASSERT_EQ(removeSpecialRunsOfClass(ref(), &from, &to, open(kA)), 0);
    EXPECT_EQ(pattern(), "abc<d>e*f") << "only the opening in the range: its closing beyond goes too";
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 1);
    from = 0, to = 9;
    ASSERT_EQ(removeSpecialRunsOfClass(ref(), &from, &to, close(kA)), 0) << "a closing class is its opening's";
    EXPECT_EQ(pattern(), "abcde*f");
    EXPECT_EQ(to, 7);
    from = 0, to = 7;
    ASSERT_EQ(removeSpecialRunsOfClass(ref(), &from, &to, object(kO)), 0);
    EXPECT_EQ(pattern(), "abcdef");

    // A marker without its partner: 12.
    build("<g");
    // The text is now "abcdef<g". The range covers all of it, so the missing closing cannot merely
    // be outside the range.
    from = 0, to = s()->characterCount();
    reported.clear();
    EXPECT_EQ(removeSpecialRunsOfClass(ref(), &from, &to, open(kA)), 12);
    EXPECT_EQ(reported, std::vector<int32_t>{12});
    expectRunsAddUp();
}

TEST_F(SpecialRunEntries, DeletingWithAndWithoutKeptMarkers) {
    struct Case {
        const char* text;
        int32_t from, to;
        uint8_t keep;
        bool moduleKeeps;
        const char* want;
        int32_t caret;
        const char* why;
    };
    // Positions: each pattern character is one character.
    const std::vector<Case> cases = {
        {"a<b[c>d]e", 2, 6, 1, false, "a<>[d]e", 3,
         "the closing of one range and the opening of the next: both kept, the closing first, the caret between"},
        {"a<b[c>d]e", 2, 6, 0, false, "ade", 1, "without kept markers each goes with its partner"},
        {"a<b>c[d]e", 1, 6, 1, false, "a[d]e", 1, "a pair wholly inside goes with the text"},
        {"a<b>c[d]e", 1, 6, 1, true, "a<>[d]e", 3, "unless its module answers 4 to message 136"},
        {"a<~~b>c", 2, 6, 1, false, "a<>c", 3, "payload pieces in the range go with the text"},
        {"ab*~cd", 2, 4, 0, false, "abcd", 2, "an object with its payload inside goes"},
        {"a*~[b]c", 1, 4, 1, false, "a*~[b]c", 1, "an object next to markers that reach outside is set aside and put back"},
    };
    // Each case gets its own box, so no text, selection or run is carried over from the one
    // before.
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.why);
        box = addTextBox(first, int32_t(30 + k));
        build(c.text);
        moduleAnswers.keep = c.moduleKeeps;
        // The module is asked about runs only when they are shown in the current item. Leaving it
        // null makes the other cases run without message 136, whatever the module would answer.
        storeCurrentItem(c.moduleKeeps ? box : nullptr);
        uint8_t deleted = 0;
        ASSERT_EQ(deleteTextRange(ref(), c.from, c.to, 0, c.keep, &deleted), 0);
        // The flag is 1 in the last case as well, where the set-aside runs are put back and the
        // text ends up as it began. It does not mean that the text got shorter.
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(pattern(), c.want);
        EXPECT_EQ(s()->selectionStart(), c.caret);
        EXPECT_EQ(s()->selectionEnd(), c.caret);
        EXPECT_EQ(pendingSpecialRuns(), nullptr) << "nothing left on the pending list";
        if (c.moduleKeeps)
            EXPECT_EQ(moduleAnswers.seen, (std::vector<std::string>{"136 1", "136 3"}))
                << "asked for both markers of the pair inside";
        else
            EXPECT_TRUE(moduleAnswers.seen.empty()) << "not shown in the current item: not asked";
        // Cleared for each case, since both branches above compare the whole list.
        moduleAnswers.seen.clear();
        expectRunsAddUp();
        storeCurrentItem(nullptr);
    }
}

TEST_F(SpecialRunEntries, TheStoryRangeEntryDeletesAsOneUndoStep) {
    build("a<b[c>d]e");
    // Drops the steps recorded while building the text, so the single undo below can only concern
    // the deletion.
    clearUndoAndHistory();
    auto& history = *static_cast<LinkedUndoHistory*>(record(first).undoHistory);
    const std::u16string before = textOf(box);
    ASSERT_EQ(deleteStoryRangeWithSpecialRuns(ref(), 2, 6, 1), 0);
    EXPECT_EQ(pattern(), "a<>[d]e");
    const std::u16string after = textOf(box);
    // Text and pattern are both compared after the undo. The text alone would not notice a swapped
    // class, as the markers share one stored character.
    ASSERT_TRUE(history.undoSteps(1, 1));
    EXPECT_EQ(textOf(box), before) << "the deletion with its markers set aside and put back is one step";
    EXPECT_EQ(pattern(), "a<b[c>d]e") << "the deleted markers come back with their classes";
    ASSERT_TRUE(history.redoSteps(1));
    EXPECT_EQ(textOf(box), after);
    EXPECT_EQ(pattern(), "a<>[d]e") << "and so do the markers that were set aside";
    // The end, 100, is beyond the text and is cut to its length, unlike a start below 0 or an end
    // before the start, which fail.
    ASSERT_EQ(deleteStoryRangeWithSpecialRuns(ref(), 0, 100, 0), 0) << "a range past the end stops there";
    EXPECT_EQ(pattern(), "");
    expectRunsAddUp();
}

TEST_F(SpecialRunEntries, AnInsertedRunComesBackOnRedoWithItsClassesAndPayload) {
    build("abcd");
    clearUndoAndHistory();
    auto& history = *static_cast<LinkedUndoHistory*>(record(first).undoHistory);
    const uint8_t payload[] = {'x', 'y', 'z'};
    StyleCharacterAttributes big = s()->typingAttributes();
    big.fontNumber = 77;
    // The insertion stores a special character and a payload. The undo action around it lets one
    // undo step take out both.
    ASSERT_EQ(beginUndoAction(1, 0), 1);
    ASSERT_EQ(insertSpecialRun(ref(), 2, object(kO), 3, payload, &big), 0);
    endUndoAction();
    // (class, font, length) of every run.
    const auto runs = [&] {
        // Pattern letters hide fonts and run borders. These tuples catch a redo that brings back
        // the right characters with the wrong class, font or split.
        std::vector<std::tuple<uint32_t, int16_t, int32_t>> out;
        for (int32_t i = 0; i < s()->characterRunCount(); ++i) {
            CharacterFormatRecord r;
            EXPECT_TRUE(s()->characterFormatOfRun(i, &r));
            out.emplace_back(runClassWord(r), r.attributes.fontNumber, s()->characterRun(i).length);
        }
        return out;
    };
    // Taken after the insertion, so this is the state that each redo below has to restore.
    const auto before = runs();
    ASSERT_EQ(pattern(), "ab*~~~cd");
    // The second round checks that undo and redo leave the recorded step fit to be used again.
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(history.undoSteps(1, 1));
        EXPECT_EQ(pattern(), "abcd");
        ASSERT_TRUE(history.redoSteps(1));
        EXPECT_EQ(pattern(), "ab*~~~cd");
        EXPECT_EQ(runs(), before);
        int16_t length = -1;
        ASSERT_EQ(specialRunDataLength(ref(), 2, &length), 0);
        EXPECT_EQ(length, 3);
        uint8_t read[3] = {};
        ASSERT_EQ(readSpecialRunData(ref(), 2, 3, read), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 3), "xyz");
        expectRunsAddUp();
    }
}

// Hook 367 is told the length less what stayed; an anchored item goes with its anchor.
int32_t deletedLength = -1;
// Copies the length out of the block, since the block is only known to be valid during the call.
int32_t onDeleted(void* block) {
    deletedLength = static_cast<RangeDeletionBlock*>(block)->length;
    return 0;
}

TEST_F(SpecialRunEntries, TheAfterHookCountsOnlyWhatWentAndAnchoredItemsGoWithTheirAnchors) {
    build("a<b[c>d]e");
    registerHookHandler(kHookDeletedRange, onDeleted, kHookModeInTurn, kHookPriorityFirst, nullptr);
    uint8_t deleted = 0;
    ASSERT_EQ(deleteTextRange(ref(), 2, 6, 0, 1, &deleted), 0);
    EXPECT_EQ(pattern(), "a<>[d]e");
    // The range 2 to 6 holds four characters. The closing of A and the opening of B are put back,
    // so the hook is told 2 and not the width of the range.
    EXPECT_EQ(deletedLength, 2) << "four characters in the range, two markers kept";

    TextBoxItem* host = addTextBox(first, 40);
    box = host;
    build("xy");
    PictureBoxItem* picture = anchorPicture(host, 1, 41);
    build("zw");  // 0 x, 1 y, 2-4 the anchor, 5 z, 6 w
    ASSERT_EQ(firstAnchoredItem(host), picture);
    // The range takes the y, the three characters of the anchor and the z. Deleting the anchor has
    // to delete the picture and also bring the host's count of anchored items down to 0.
    ASSERT_EQ(deleteStoryRangeWithSpecialRuns(ref(), 1, 6, 0), 0);
    EXPECT_EQ(textOf(host), u"xw");
    EXPECT_EQ(firstAnchoredItem(host), nullptr) << "the anchored item was deleted with its anchor";
    EXPECT_EQ(host->anchoredCount, 0);
    expectRunsAddUp();
}

// The veto is given in the block. The handler still returns 0, so the return value alone does not
// tell that the deletion was refused.
int32_t cancelDeletion(void* block) {
    static_cast<RangeDeletionBlock*>(block)->cancel = 1;
    return 0;
}

TEST_F(SpecialRunEntries, APartnerAModuleKeepsFailsTheDeletionWithNothingLost) {
    build("a<b[c>d]e");
    registerHookHandler(kHookDeletingRange, cancelDeletion, kHookModeInTurn, kHookPriorityFirst, nullptr);
    reported.clear();
    // Without kept markers the partners outside the range must go as well, and the hook refuses
    // such deletions. The entry gives 12 and must leave both the text and the pending list as they
    // were before the call.
    EXPECT_EQ(deleteStoryRangeWithSpecialRuns(ref(), 2, 6, 0), 12) << "B's closing could not go with its opening";
    EXPECT_EQ(reported, std::vector<int32_t>{12});
    EXPECT_EQ(pattern(), "a<b[c>d]e");
    EXPECT_EQ(pendingSpecialRuns(), nullptr);
    expectRunsAddUp();
}

TEST_F(SpecialRunEntries, PendingRunsGoBackAtTheirOwnPositions) {
    build("ab<~~cd>e");  // 0 a, 1 b, 2 <, 3 ~, 4 ~, 5 c, 6 d, 7 >, 8 e
    // The range 2 to 5 is the opening with its two payload characters. Passing true sets them
    // aside on the pending list, so the classes and the payload can be brought back.
    ASSERT_EQ(deleteSpecialRun(ref(), 2, 5, true, open(kA)), 0);
    ASSERT_NE(pendingSpecialRuns(), nullptr);
    EXPECT_EQ(pendingSpecialRuns()->runClass, open(kA));
    EXPECT_EQ(pendingSpecialRuns()->payloadLength, 2);
    EXPECT_EQ(pattern(), "abcd>e");
    // The result counts the characters put back, one marker and two of payload. They land at 2,
    // where they came from, though the first argument is 0.
    EXPECT_EQ(reinsertPendingSpecialRuns(0, ref(), true), 3);
    EXPECT_EQ(pattern(), "ab<~~cd>e");
    EXPECT_EQ(pendingSpecialRuns(), nullptr);
    uint8_t read[2] = {};
    ASSERT_EQ(readSpecialRunData(ref(), 2, 2, read), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 2), "pp");
    expectRunsAddUp();

    // A payload of two runs (two fonts) is set aside as two pieces and comes back whole,
    // also at the deletion point of a range.
    box = addTextBox(first, 50);
    build("x<");
    // The font is changed between the two payload characters to force a run border inside one
    // payload. It goes back to 0 before the plain text is typed.
    s()->typingAttributes().fontNumber = 11;
    type(box, u"m", kClassPayload);
    s()->typingAttributes().fontNumber = 12;
    type(box, u"n", kClassPayload);
    s()->typingAttributes().fontNumber = 0;
    build("yz>w");  // 0 x, 1 <, 2 m, 3 n, 4 y, 5 z, 6 >, 7 w
    // Takes the position of the marker and reads the fonts of the two payload characters right
    // after it, so it still works once the marker has moved.
    auto payloadFonts = [&](int32_t at) {
        StyleCharacterAttributes a, b;
        s()->rangeAttributes(at + 1, at + 2, 0, &a, 0);
        s()->rangeAttributes(at + 2, at + 3, 0, &b, 0);
        return std::make_pair(a.fontNumber, b.fontNumber);
    };
    // Checks the setup: if both characters had one font, the payload would be a single run and the
    // test of two pieces would show nothing.
    ASSERT_EQ(payloadFonts(1), std::make_pair(int16_t(11), int16_t(12)));
    ASSERT_EQ(deleteSpecialRun(ref(), 1, 4, true, open(kA)), 0);
    ASSERT_NE(pendingSpecialRuns(), nullptr);
    EXPECT_TRUE(isContinuationClass(pendingSpecialRuns()->runClass)) << "the second piece, newest first";
    // The newest piece is at the head of the list, so putting them back has to restore the order
    // as well. The count of 3 covers the marker with its m and the continuation with its n.
    EXPECT_EQ(reinsertPendingSpecialRuns(0, ref(), true), 3);
    EXPECT_EQ(pattern(), "x<~~yz>w");
    EXPECT_EQ(payloadFonts(1), std::make_pair(int16_t(11), int16_t(12)));
    uint8_t deleted = 0;
    // The range takes x, the opening with its payload, and y. The closing at 6 is outside, so the
    // opening is kept and comes back at 0 with both fonts.
    ASSERT_EQ(deleteTextRange(ref(), 0, 5, 0, 1, &deleted), 0);
    EXPECT_EQ(pattern(), "<~~z>w");
    EXPECT_EQ(payloadFonts(0), std::make_pair(int16_t(11), int16_t(12)));
    uint8_t bytes[2] = {};
    // Reading the bytes confirms the order "mn", which the pattern cannot show because both
    // payload characters appear as '~'.
    ASSERT_EQ(readSpecialRunData(ref(), 0, 2, bytes), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 2), "mn");
    expectRunsAddUp();
}

}  // namespace
