// The case commands over the selection of the current story: upper and lower case,
// capitalised words across runs and special runs, one undo step, and modules that change
// what an insertion or a deletion does.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "items/current_item.h"
#include "modules/hook_bus.h"
#include "shell/tests/content_tool_fixture.h"
#include "shell/commands/command_objects.h"
#include "shell/commands/run_command.h"
#include "shell/commands/text_case.h"
#include "text/editing/text_clipboard.h"
#include "text/editing/text_selection.h"
#include "text/stories/format_records.h"
#include "text/story_module_entries.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "undo/box_contents.h"

namespace {

// Each test builds a story with boxWith, sets a selection, sends a command through chooseCommand
// and reads the result back from the story as text, as the value of single characters and as the
// number of undo steps.
class TextCase : public ContentToolTest {
protected:
    // The current text box, its text typed in runs: each piece takes the value as a
    // character attribute, or a run class.
    struct Piece {
        std::u16string text;
        int32_t value = 0;
        // Goes into slot 3 of the typing attributes, while value goes into slot 1; zero leaves an
        // ordinary run.
        uint32_t runClass = 0;
    };
    // Starts from an empty box, makes it the current item so that the commands find it, and
    // appends each piece at the story's end. The order of the list is therefore the order of the
    // text, and positions in the tests are sums of piece lengths in UTF-16 units.
    Story* boxWith(std::initializer_list<Piece> pieces) {
        ItemObject* box = textBox(10, u"");
        storeCurrentItem(box);
        Story* s = shown(box);
        for (const Piece& p : pieces) {
            // The attributes must be set before the insertion, because the inserted text takes the
            // typing attributes in force at that moment.
            s->typingAttributes().values16[1] = p.value;
            s->typingAttributes().values16[3] = int32_t(p.runClass);
            s->insertText(s->characterCount(), int32_t(p.text.size()), reinterpret_cast<const uint16_t*>(p.text.data()));
        }
        // Back to zero, so that the last piece's value and run class are not still pending when a
        // command under test inserts text of its own.
        s->typingAttributes().values16[1] = 0;
        s->typingAttributes().values16[3] = 0;
        return s;
    }
    // Reads back slot 1, the one boxWith fills from Piece::value, from the run that holds the
    // position. A test can so tell which piece's format a character carries.
    static int32_t valueAt(Story* s, int32_t position) {
        int32_t start = 0;
        CharacterFormatRecord r;
        EXPECT_TRUE(s->characterFormatOfRun(s->runAtPosition(position, &start), &r));
        return r.attributes.values16[1];
    }
};

TEST_F(TextCase, EachModeOverTheSelectionWithOneUndoStep) {
    struct Case {
        int16_t mode;
        int32_t from, to;
        const char16_t* want;
        const char* why;
    };
    // The text has 22 units: GARDEN is 6 to 12, end excluded, and the apostrophe of don't is
    // inside a word. With a start at 6 the separator lies just before the selection, so G stays a
    // capital; with a start at 8 the character before is A, so R becomes small.
    const std::u16string text = u"tulip GARDEN don't bed";
    const Case cases[] = {
        {kCaseUpper, 0, 22, u"TULIP GARDEN DON'T BED", "upper case"},
        {kCaseLower, 0, 22, u"tulip garden don't bed", "lower case"},
        {kCaseCapitalisedWords, 0, 22, u"Tulip Garden Don't Bed", "words from the story's start"},
        {kCaseCapitalisedWords, 6, 12, u"tulip Garden don't bed", "a word after a separator"},
        {kCaseCapitalisedWords, 8, 12, u"tulip GArden don't bed", "a start inside a word stays small"},
        {kCaseUpper, 3, 3, u"tulip GARDEN don't bed", "an empty selection"},
        {kCaseUpper - 1, 0, 22, u"tulip GARDEN don't bed", "another mode changes nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Story* s = boxWith({{text}});
        setStorySelection(s->ref(), c.from, c.to, 0);
        const int32_t steps = history().undoStepCount();
        if (c.mode < kCaseUpper) {
            // No command of the switch: the changer itself.
            CaseChanger changer(s);
            EXPECT_EQ(changer.changeTextCase(c.mode), 0);
        } else {
            EXPECT_EQ(chooseCommand(c.mode), 0);
        }
        EXPECT_EQ(textOf(s), std::u16string(c.want));
        // Conversion is one character for one, so the selection must cover the same positions
        // afterwards, an empty one included.
        EXPECT_EQ(s->selectionStart(), c.from);
        EXPECT_EQ(s->selectionEnd(), c.to);
        // The undo check applies just to the cases that change the text; after a case without a
        // change there is no step of its own to take back.
        if (textOf(s) != text) {
            EXPECT_EQ(history().undoStepCount(), steps + 1);
            ASSERT_TRUE(history().undoSteps(1, 0));
            EXPECT_EQ(textOf(s), text) << "one undo restores the text";
        }
        storeCurrentItem(nullptr);
    }
}

TEST_F(TextCase, RunsKeepTheirFormatsAndSpecialRunsAreLeftAlone) {
    // A word split over two formats is capitalised once; the marker between words is no
    // separator, so the word after it goes on small.
    Story* s = boxWith({{u"gaR", 1}, {u"DEN bEd", 2}, {u"\u0004", 0, kClassOpeningMarker}, {u"rOSE", 3}});
    // Positions: gaR is 0 to 2, the second piece 3 to 9 with its space at 6, the marker 10 and
    // rOSE 11 to 14. D at 3 opens a new run but follows a letter, so it becomes small.
    setStorySelection(s->ref(), 0, s->characterCount(), 0);
    EXPECT_EQ(chooseCommand(kCaseCapitalisedWords), 0);
    EXPECT_EQ(textOf(s), u"Garden Bed\u0004rose");
    for (int32_t p : {0, 2}) EXPECT_EQ(valueAt(s, p), 1) << p;
    for (int32_t p : {3, 9}) EXPECT_EQ(valueAt(s, p), 2) << p;
    EXPECT_EQ(valueAt(s, 11), 3);
    int32_t start = 0;
    EXPECT_EQ(s->runClass(s->runAtPosition(10, &start)) & kClassSpecialBits, kClassOpeningMarker);
    EXPECT_EQ(s->characterAt(10), 4) << "the special run is not converted";

    // No new selection is set: this command relies on the first one having left the whole story
    // selected. Each command makes one step, so undoing two must bring back the mixed case of the
    // start, not the capitalised words.
    EXPECT_EQ(chooseCommand(kCaseUpper), 0);
    EXPECT_EQ(textOf(s), u"GARDEN BED\u0004ROSE");
    ASSERT_TRUE(history().undoSteps(2, 0));
    EXPECT_EQ(textOf(s), u"gaRDEN bEd\u0004rOSE");
    EXPECT_EQ(valueAt(s, 2), 1);
    EXPECT_EQ(valueAt(s, 3), 2);
}

TEST_F(TextCase, OtherScriptsAndPairsKeepTheirLengthAndUndoRedoRestoreEveryCharacter) {
    // Greek, Cyrillic and German letters change one for one; a sharp s has no single
    // upper-case character and stays; the halves of a surrogate pair (an emoji and a
    // Deseret letter) are left as they are.
    const std::u16string greek = u"\u03b1\u03b2\u03b3 ", cyrillic = u"\u0434\u043e\u043c ",
                         german = u"stra\u00dfe \U0001F600x \U00010428y";
    Story* s = boxWith({{greek, 1}, {cyrillic, 2}, {german, 3}});
    const std::u16string before = textOf(s);
    const int32_t length = s->characterCount();
    setStorySelection(s->ref(), 0, length, 0);
    EXPECT_EQ(chooseCommand(kCaseUpper), 0);
    const std::u16string upper = u"\u0391\u0392\u0393 \u0414\u041e\u041c STRA\u00dfE \U0001F600X \U00010428Y";
    EXPECT_EQ(textOf(s), upper);
    std::vector<int32_t> formats;
    // Taken after the command and compared again after the redo. The Greek piece fills 0 to 3 and
    // the Cyrillic 4 to 7, each with its space, hence the bounds 4 and 8 below.
    for (int32_t p = 0; p < length; ++p) formats.push_back(valueAt(s, p));
    for (int32_t p = 0; p < length; ++p)
        EXPECT_EQ(formats[size_t(p)], p < 4 ? 1 : p < 8 ? 2 : 3) << p;
    ASSERT_TRUE(history().undoSteps(1, 0));
    EXPECT_EQ(textOf(s), before);
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(textOf(s), upper);
    for (int32_t p = 0; p < length; ++p) EXPECT_EQ(valueAt(s, p), formats[size_t(p)]) << p;

    // The redo left the text in upper case, so this mode has to make letters small. The E after
    // the sharp s does become small, so that letter continues a word, while X and Y stay capitals
    // because a letter after a surrogate half starts one.
    setStorySelection(s->ref(), 0, length, 0);
    EXPECT_EQ(chooseCommand(kCaseCapitalisedWords), 0);
    EXPECT_EQ(textOf(s), std::u16string(u"\u0391\u03b2\u03b3 \u0414\u043e\u043c Stra\u00dfe \U0001F600X \U00010428Y"));
}

TEST_F(TextCase, ConvertingWithoutTheFlagIsRefused) {
    Story* s = boxWith({{u"ab"}});
    setStorySelection(s->ref(), 0, 2, 0);
    CaseChanger changer(s);
    changer.buffer() = {'a', 'b'};
    // The refusal must come before any conversion, so the buffer is compared as well as the error
    // code. The same buffer is then converted in place once a flag is passed.
    EXPECT_EQ(changer.convertCase(kCaseUpper, nullptr), kApiMissingArgument1);
    EXPECT_EQ(changer.buffer(), (std::vector<uint16_t>{'a', 'b'}));
    uint8_t flag = 0;
    EXPECT_EQ(changer.convertCase(kCaseUpper, &flag), 0);
    EXPECT_EQ(changer.buffer(), (std::vector<uint16_t>{'A', 'B'}));
}

// Handlers that spoil the second piece they see: the insertion shortened, cancelled or
// moved, or the deletion shrunk or moved.
struct Spoiler {
    // Static because the handlers are plain functions that receive nothing but the block. The
    // count rises just in the handler that the current kind selects, since the kind is tested
    // first.
    static int calls;
    // Matches the index into the test's list of reasons: 0, 3 and 4 act on insertions, 1 and 2 on
    // deletions, and -1 on neither.
    static int kind;
    static int32_t inserting(void* block) {
        auto* b = static_cast<StoryInsertionBlock*>(block);
        if (kind == 0 && ++calls == 2) b->count = b->count - 1;
        if (kind == 3 && ++calls == 2) b->cancel = 1;
        if (kind == 4 && ++calls == 2) b->position = b->position + 1;
        return 0;
    }
    static int32_t deleting(void* block) {
        auto* b = static_cast<RangeDeletionBlock*>(block);
        if (kind == 1 && ++calls == 2) b->length = b->length - 1;
        if (kind == 2 && ++calls == 2) b->start = b->start + 1;
        return 0;
    }
};
int Spoiler::calls = 0;
int Spoiler::kind = 0;

TEST_F(TextCase, AModuleThatChangesAPieceTakesTheWholeChangeBack) {
    uint16_t insertHandle = 0, deleteHandle = 0;
    ASSERT_EQ(registerHookHandler(kHookInsertingStoryText, Spoiler::inserting, kHookModeInTurn, kHookPriorityFirst,
                                  &insertHandle),
              0);
    ASSERT_EQ(registerHookHandler(kHookDeletingRange, Spoiler::deleting, kHookModeInTurn, kHookPriorityFirst,
                                  &deleteHandle),
              0);
    const char* why[] = {"a shortened insertion", "a shrunk deletion", "a moved deletion", "a cancelled insertion",
                         "a moved insertion"};
    for (int kind = 0; kind < int(std::size(why)); ++kind) {
        SCOPED_TRACE(why[kind]);
        Spoiler::kind = kind;
        Spoiler::calls = 0;
        // Three formats give the command several pieces, so the first has gone through unspoiled
        // when the second is hit and there is something to take back.
        Story* s = boxWith({{u"tulip ", 1}, {u"garden", 2}, {u" bed", 3}});
        const std::u16string before = textOf(s);
        setStorySelection(s->ref(), 0, s->characterCount(), 0);
        const int32_t steps = history().undoStepCount();
        AlertLogClear();
        EXPECT_EQ(chooseCommand(kCaseUpper), 0);
        // Guards against an empty pass: with fewer than two counted calls nothing was spoiled, and
        // the checks below would prove nothing.
        EXPECT_GE(Spoiler::calls, 2) << "the handler saw the second piece";
        EXPECT_EQ(textOf(s), before) << "nothing lost, nothing doubled";
        EXPECT_EQ(history().undoStepCount(), steps) << "no step left behind";
        // The command still returns 0, so the single beep is the sign of failure; the log was
        // cleared just before to count this round alone.
        EXPECT_EQ(alertCountOf(AlertKind::beep), 1);
        EXPECT_EQ(valueAt(s, 0), 1);
        EXPECT_EQ(valueAt(s, 6), 2);
        EXPECT_EQ(valueAt(s, 12), 3);
        storeCurrentItem(nullptr);
    }
    // Both handlers stay registered but match no kind, which shows that their mere presence does
    // not make the command give up.
    Spoiler::kind = -1;
    // Handlers that leave the pieces alone: the change goes through.
    Story* s = boxWith({{u"tulip"}});
    setStorySelection(s->ref(), 0, 5, 0);
    EXPECT_EQ(chooseCommand(kCaseUpper), 0);
    EXPECT_EQ(textOf(s), u"TULIP");
    unregisterHookHandler(kHookInsertingStoryText, insertHandle);
    unregisterHookHandler(kHookDeletingRange, deleteHandle);
}

TEST_F(TextCase, WithoutATextBoxOrTheContentToolNothingChanges) {
    Story* s = boxWith({{u"tulip"}});
    setStorySelection(s->ref(), 0, 5, 0);
    // The selection stays set throughout, so the tool alone can stop this first command.
    pendingTool = kItemTool;
    EXPECT_EQ(chooseCommand(kCaseUpper), 0);
    EXPECT_EQ(textOf(s), u"tulip");
    // With the content tool back, the current item is the one remaining reason for the second
    // command to do nothing.
    pendingTool = kContentTool;
    storeCurrentItem(put(kItemPictureBox, 30));
    EXPECT_EQ(chooseCommand(kCaseUpper), 0);
    EXPECT_EQ(textOf(s), u"tulip");
}

}  // namespace
