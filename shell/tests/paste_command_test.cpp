// Paste (206) as a user drives it: copied text with its formats into another story over
// its selection, one undo step; a box whose text is locked; a module that stops the paste;
// another program's text from the clipboard; and Select All (210) with the item tool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "document/layout_view.h"
#include "document/modified_history.h"
#include "document/modified_state.h"
#include "fonts/font_service.h"
#include "fonts/tests/test_fonts.h"
#include "items/current_item.h"
#include "items/item_property_tables.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "shell/tests/content_tool_fixture.h"
#include "shell/commands/command_objects.h"
#include "shell/commands/run_command.h"
#include "text/composition/composition_text_state.h"
#include "text/composition/line_hyphenation.h"
#include "text/composition/line_phases.h"
#include "text/composition/line_state.h"
#include "text/editing/text_clipboard.h"
#include "text/editing/text_selection.h"
#include "text/stories/story_attributes.h"
#include "text/stories/format_records.h"
#include "toolbox/memory.h"
#include "toolbox/alerts.h"
#include "toolbox/clipboard.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/ui/x11_selection.h"
#include "undo/box_contents.h"
#include "undo/scrap_paste.h"

namespace {

// (character attribute value, run length) of every character run.
using Runs = std::vector<std::pair<int32_t, int32_t>>;

class PasteCommand : public ContentToolTest {
protected:
    struct Piece {
        std::u16string text;
        int32_t value = 0;
    };
    // A text box typed in runs, each piece with its value as a character attribute.
    ItemObject* boxWith(int32_t id, std::initializer_list<Piece> pieces) {
        ItemObject* box = textBox(id, u"");
        Story* s = shown(box);
        for (const Piece& p : pieces) {
            s->typingAttributes().values16[1] = p.value;
            s->insertText(s->characterCount(), int32_t(p.text.size()), reinterpret_cast<const uint16_t*>(p.text.data()));
        }
        s->typingAttributes().values16[1] = 0;
        return box;
    }
    static Runs runsOf(const Story* s) {
        Runs runs;
        for (int32_t i = 0; i < s->characterRunCount(); ++i) {
            CharacterFormatRecord r;
            EXPECT_TRUE(s->characterFormatOfRun(i, &r));
            if (s->characterRun(i).length > 0) runs.push_back({r.attributes.values16[1], s->characterRun(i).length});
        }
        return runs;
    }
    // Byte 10 of each paragraph's attributes, which a test sets to tell formats apart.
    static std::vector<int32_t> paragraphMarks(Story* s) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < s->paragraphRunCount(); ++i) {
            const ParagraphFormatRecord r = s->tables()->formatRecords().paragraphRecord(s->paragraphRun(i).record);
            const ParagraphAttributes a = r.attributes;
            out.push_back(a.byte10);
        }
        return out;
    }
    static void markFirstParagraph(Story* s, uint8_t mark) {
        ParagraphFormatRecord p = s->tables()->formatRecords().paragraphRecord(s->paragraphRun(0).record);
        ParagraphAttributes a = p.attributes;
        a.byte10 = mark;
        p.attributes = a;
        const int32_t old = s->paragraphRun(0).record;
        s->paragraphRunRecord(0) = s->tables()->formatRecords().findOrAddParagraphFormat(p, Handle());
        s->tables()->formatRecords().releaseParagraphUses(const_cast<int32_t*>(&old), 1);
    }
    static std::vector<int32_t> paragraphLengths(const Story* s) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < s->paragraphRunCount(); ++i) out.push_back(s->paragraphRun(i).length);
        return out;
    }
    // Copies [from, to) of the box with the content tool, as the user does.
    void copyRange(ItemObject* box, int32_t from, int32_t to) {
        storeCurrentItem(box);
        setStorySelection(shown(box)->ref(), from, to, 0);
        ASSERT_EQ(chooseCommand(205), 0);
    }
    int32_t pasteInto(ItemObject* box, int32_t from, int32_t to) {
        storeCurrentItem(box);
        setStorySelection(shown(box)->ref(), from, to, 0);
        return chooseCommand(206);
    }
    // Another program's text on the clipboard, as the window system's link brings it in.
    static void foreignText(const std::u16string& text) {
        Handle h = HandleNew(int32_t((text.size() + 1) * sizeof(char16_t)));
        ASSERT_NE(h, nullptr);
        std::copy(text.begin(), text.end(), HandleAs<char16_t>(h));
        HandleAs<char16_t>(h)[text.size()] = 0;
        if (!ClipboardTakeForeign({{kClipUnicodeText, h}})) HandleDispose(h);
    }
};

TEST_F(PasteCommand, CopiedStyledTextPastesOverTheSelectionAsOneUndoStep) {
    ItemObject* source = boxWith(10, {{u"Big", 1}, {u"small\r", 2}, {u"next", 3}});
    ItemObject* target = boxWith(20, {{u"XYZ", 7}});
    markFirstParagraph(shown(source), 9);
    Story* t = shown(target);
    const std::vector<int32_t> targetMarks = paragraphMarks(t);
    ASSERT_EQ(targetMarks.size(), 1u);
    ASSERT_NE(targetMarks[0], 9);
    copyRange(source, 1, 11);  // "igsmall\rne"
    EXPECT_EQ(scrapKind(), kScrapKindText) << "the scrap holds the newest copy";

    const Runs before = runsOf(t);
    const int32_t steps = history().undoStepCount();
    EXPECT_EQ(pasteInto(target, 1, 2), 0) << "the Y is replaced";
    EXPECT_EQ(textOf(t), u"Xigsmall\rneZ");
    const Runs pasted = {{7, 1}, {1, 2}, {2, 6}, {3, 2}, {7, 1}};
    EXPECT_EQ(runsOf(t), pasted);
    EXPECT_EQ(paragraphLengths(t), (std::vector<int32_t>{9, 3}));
    const std::vector<int32_t> pastedMarks = {9, targetMarks[0]};
    EXPECT_EQ(paragraphMarks(t), pastedMarks) << "the copied paragraph keeps its format";
    EXPECT_EQ(t->selectionStart(), 11);
    EXPECT_EQ(t->selectionEnd(), 11);
    EXPECT_EQ(history().undoStepCount(), steps + 1) << "one step";
    EXPECT_EQ(textOf(shown(source)), u"Bigsmall\rnext") << "the source is left alone";

    ASSERT_EQ(chooseCommand(201), 0);
    EXPECT_EQ(textOf(t), u"XYZ");
    EXPECT_EQ(runsOf(t), before);
    EXPECT_EQ(paragraphLengths(t), (std::vector<int32_t>{3}));
    EXPECT_EQ(paragraphMarks(t), targetMarks);
    ASSERT_EQ(chooseCommand(202), 0);
    EXPECT_EQ(textOf(t), u"Xigsmall\rneZ");
    EXPECT_EQ(runsOf(t), pasted);
    EXPECT_EQ(paragraphLengths(t), (std::vector<int32_t>{9, 3}));
    EXPECT_EQ(paragraphMarks(t), pastedMarks);

    // The same copy pastes again, at a caret.
    EXPECT_EQ(pasteInto(target, 0, 0), 0);
    EXPECT_EQ(textOf(t), u"igsmall\rneXigsmall\rneZ");
}

// Copied styled text in real fonts: the target box composes the pasted words into its lines
// after the paste, its own lines again after undo, and the pasted ones again after redo.
TEST_F(PasteCommand, PastedTextComposesInTheBoxThroughUndoAndRedo) {
    TempFolder folder;
    TestFontService fonts(folder);
    resetTextStateGlobals();
    resetHyphenationService();
    registerLinePhases();
    const int32_t sans = fontService().fontNumberOfName("DejaVu Sans");
    const int32_t serif = fontService().fontNumberOfName("DejaVu Serif");
    ASSERT_GT(sans, 0);
    ASSERT_GT(serif, 0);
    // A box 120 points wide, 400 high, its text in the font at 12 points.
    const auto setBox = [&](ItemObject* box, int32_t font) {
        auto* text = static_cast<TextBoxItem*>(box);
        text->shapeCode = 5;
        text->columnCount = 1;
        text->outline[0] = 0, text->outline[1] = 0, text->outline[2] = 400 << 16, text->outline[3] = 120 << 16;
        Story* s = shown(box);
        const int32_t n = s->characterCount();
        ASSERT_EQ(s->applyCharacterAttribute(0, n, kCharacterFont, font, nullptr, 0), 0);
        ASSERT_EQ(s->applyCharacterAttribute(0, n, kCharacterSize, 12 << 16, nullptr, 0), 0);
    };
    // (first character, length) of each composed text line.
    using Lines = std::vector<std::pair<int32_t, int32_t>>;
    const auto composed = [&](ItemObject* box) {
        ChainCompositionJob job(static_cast<TextBoxItem*>(box), shown(box));
        job.state = kJobStateNotStarted;
        job.runStates();
        EXPECT_EQ(job.state, kJobStateDone);
        Lines lines;
        for (const LineRecord& l : static_cast<TextBoxItem*>(box)->lines.lines)
            if (isTextLineKind(l.kind)) lines.push_back({l.position, l.length});
        return lines;
    };
    const auto covered = [](const Lines& lines) {
        int32_t n = 0;
        for (const auto& [at, length] : lines) {
            EXPECT_EQ(at, n) << "lines follow each other";
            n += length;
        }
        return n;
    };
    ItemObject* source = textBox(10, u"wide serif words that wrap\rover two paragraphs");
    ItemObject* target = textBox(20, u"Short.");
    setBox(source, serif);
    setBox(target, sans);
    Story* t = shown(target);
    const Lines before = composed(target);
    ASSERT_EQ(before, (Lines{{0, 6}}));

    copyRange(source, 5, 35);  // "serif words that wrap\rover two"
    ASSERT_EQ(scrapKind(), kScrapKindText);
    ASSERT_EQ(pasteInto(target, 5, 5), 0);
    ASSERT_EQ(textOf(t), u"Shortserif words that wrap\rover two.");
    const Lines pasted = composed(target);
    EXPECT_GE(pasted.size(), 3u) << "the pasted words wrap in the narrow box";
    EXPECT_EQ(covered(pasted), t->characterCount());
    CharacterAttributes at;
    int32_t runEnd = 0;
    ASSERT_TRUE(t->runAttributesAt(6, &at, &runEnd));
    EXPECT_EQ(int32_t(at.fontNumber), serif) << "the copy keeps its font";
    ASSERT_TRUE(t->runAttributesAt(0, &at, &runEnd));
    EXPECT_EQ(int32_t(at.fontNumber), sans);

    ASSERT_EQ(chooseCommand(201), 0);
    EXPECT_EQ(textOf(t), u"Short.");
    EXPECT_EQ(composed(target), before);
    ASSERT_EQ(chooseCommand(202), 0);
    EXPECT_EQ(textOf(t), u"Shortserif words that wrap\rover two.");
    EXPECT_EQ(composed(target), pasted);
    static_cast<TextBoxItem*>(target)->lines = LineItemList();
    static_cast<TextBoxItem*>(source)->lines = LineItemList();
    resetTextStateGlobals();
}

// A handler of hook 901 that notes the block and answers with its byte.
struct Refuser {
    static inline int32_t calls = 0, position = -1;
    static inline uint8_t answer = 0;
    static int32_t handle(void* block) {
        auto* b = static_cast<ScrapStoryPasteBlock*>(block);
        ++calls;
        position = b->position;
        b->paste = answer;
        return 0;
    }
};

TEST_F(PasteCommand, ALockedBoxOrAModuleStopsAnItemsAnchoring) {
    ItemObject* plain = put(kItemPlain, 60);
    ItemObject* target = boxWith(20, {{u"bed", 2}});
    pendingTool = kItemTool;
    storeCurrentItem(plain);
    ASSERT_EQ(chooseCommand(205), 0);
    ASSERT_EQ(scrapKind(), kScrapKindCopy);
    pendingTool = kContentTool;
    Story* t = shown(target);

    // Any text attribute lock of the box's property record refuses with a beep.
    initTextBoxPropertyTable();
    TextBoxPropertyRecord locked{};
    locked.words[17] = 1u << 3;
    const int32_t index = appendTextBoxPropertyRecord(&locked);
    ASSERT_GT(index, 0);
    static_cast<TextBoxItem*>(target)->textBoxPropertyIndex = int16_t(index);
    AlertLogClear();
    EXPECT_EQ(pasteInto(target, 0, 3), 0);
    EXPECT_EQ(alertCountOf(AlertKind::beep), 1);
    EXPECT_EQ(textOf(t), u"bed");
    static_cast<TextBoxItem*>(target)->textBoxPropertyIndex = 0;
    freeTextBoxPropertyTable();

    // Hook 901 sees the story and the position; clearing the byte stops the paste.
    Refuser::calls = 0;
    Refuser::position = -1;
    Refuser::answer = 0;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPastingScrapIntoStory, Refuser::handle, kHookModeInTurn, kHookPriorityFirst,
                                  &handle),
              0);
    EXPECT_EQ(pasteInto(target, 2, 2), 0);
    EXPECT_EQ(Refuser::calls, 1);
    EXPECT_EQ(Refuser::position, 2);
    EXPECT_EQ(textOf(t), u"bed");
    Refuser::answer = 1;
    EXPECT_EQ(pasteInto(target, 2, 2), 0);
    EXPECT_EQ(Refuser::calls, 2);
    EXPECT_EQ(t->characterCount(), 4) << "the item anchored as one character";
    unregisterHookHandler(kHookPastingScrapIntoStory, handle);

    // Copied text goes in without the hook.
    ItemObject* source = boxWith(10, {{u"tulip", 1}});
    copyRange(source, 0, 5);
    ASSERT_EQ(scrapKind(), kScrapKindText);
    ASSERT_EQ(registerHookHandler(kHookPastingScrapIntoStory, Refuser::handle, kHookModeInTurn, kHookPriorityFirst,
                                  &handle),
              0);
    Refuser::answer = 0;
    EXPECT_EQ(pasteInto(target, 0, 0), 0);
    EXPECT_EQ(Refuser::calls, 2);
    EXPECT_EQ(textOf(t).substr(0, 5), u"tulip");
    unregisterHookHandler(kHookPastingScrapIntoStory, handle);
}

TEST_F(PasteCommand, AnotherProgramsTextPastesAsPlainParagraphs) {
    ItemObject* source = boxWith(10, {{u"old", 1}});
    ItemObject* target = boxWith(20, {{u"[]", 4}});
    copyRange(source, 0, 3);
    // Newer text of another program wins over the scrap; line ends of every kind become
    // paragraph ends, the text ends at a NUL, and it takes the story's typing attributes.
    foreignText(std::u16string(u"Gr\u00FC\u00DFe\r\nzwei\rdrei\nvier \U0001F600") + char16_t(0) + u"end");
    EXPECT_EQ(scrapKind(), kScrapKindClipboard);
    Story* t = shown(target);
    t->typingAttributes().values16[1] = 9;
    const int32_t steps = history().undoStepCount();
    EXPECT_EQ(pasteInto(target, 1, 1), 0);
    const std::u16string want = u"[Gr\u00FC\u00DFe\rzwei\rdrei\rvier \U0001F600]";
    EXPECT_EQ(textOf(t), want);
    EXPECT_EQ(paragraphLengths(t).size(), 4u);
    EXPECT_EQ(history().undoStepCount(), steps + 1);
    EXPECT_EQ(t->selectionStart(), int32_t(want.size()) - 1);
    ASSERT_EQ(chooseCommand(201), 0);
    EXPECT_EQ(textOf(t), u"[]");

    // A huge text, over a selection.
    const std::u16string huge(200000, u'x');
    foreignText(huge);
    EXPECT_EQ(pasteInto(target, 0, 2), 0);
    EXPECT_EQ(t->characterCount(), int32_t(huge.size()));

    // Nothing but NUL characters pastes nothing, and the empty clipboard beeps.
    foreignText(std::u16string(3, char16_t(0)));
    EXPECT_EQ(pasteInto(target, 0, 0), 0);
    EXPECT_EQ(t->characterCount(), int32_t(huge.size()));
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    CloseClipboard();
    AlertLogClear();
    int32_t status = 0;
    delete runCommandWithStatus(206, false, &status);
    EXPECT_EQ(status, kCommandNotAllowed);
    EXPECT_EQ(alertCountOf(AlertKind::beep), 1);
    EXPECT_EQ(t->characterCount(), int32_t(huge.size()));
}

TEST_F(PasteCommand, ACopiedItemPastesOntoTheSpreadOrIntoTheStory) {
    LayoutView view(layout().documentId, &layout());
    LayoutView* const savedView = layout().layoutView;
    const auto savedFlag = layout().layoutFlag;
    layout().layoutView = &view;
    layout().layoutFlag = 1;
    const auto itemCount = [&] {
        int32_t n = 0;
        for (ItemObject* at = spread().firstItem; at; at = at->next) ++n;
        return n;
    };
    ItemObject* plain = put(kItemPlain, 60);
    pendingTool = kItemTool;
    storeCurrentItem(plain);
    ASSERT_EQ(chooseCommand(205), 0);
    EXPECT_EQ(scrapKind(), kScrapKindCopy);

    const int32_t before = itemCount();
    const int32_t steps = history().undoStepCount();
    EXPECT_EQ(chooseCommand(206), 0);
    EXPECT_EQ(itemCount(), before + 1) << "a copy on the spread";
    EXPECT_NE(currentItem(), plain) << "the copy is selected";
    EXPECT_EQ(history().undoStepCount(), steps + 1);
    ASSERT_EQ(chooseCommand(201), 0);
    EXPECT_EQ(itemCount(), before);
    EXPECT_EQ(chooseCommand(207), 0) << "in place";
    EXPECT_EQ(itemCount(), before + 1);

    // With the content tool in a text box the copied item is anchored at the selection.
    ItemObject* box = boxWith(20, {{u"ab", 1}});
    pendingTool = kContentTool;
    const int32_t length = shown(box)->characterCount();
    EXPECT_EQ(pasteInto(box, 1, 1), 0);
    EXPECT_EQ(shown(box)->characterCount(), length + 1) << "one anchor character";
    layout().layoutView = savedView;
    layout().layoutFlag = savedFlag;
}

TEST(ClipboardStoryText, LineEndsAndNulCharacters) {
    struct Case {
        std::u16string in, want;
    };
    const Case cases[] = {
        {u"", u""},
        {u"a\r\nb", u"a\rb"},
        {u"a\n\nb", u"a\r\rb"},
        {u"a\r\r\nb\r", u"a\r\rb\r"},
        {std::u16string(u"a\0b", 3), u"a"},
        {std::u16string(u"\0ab", 3), u""},
        {std::u16string(u"a\r\0\nb", 5), u"a\r"},
        {u"\n\r", u"\r\r"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(storyTextOfClipboardText(c.in.data(), c.in.size()), c.want) << std::string(c.in.begin(), c.in.end());
    EXPECT_EQ(storyTextOfClipboardText(nullptr, 5), u"");
}

}  // namespace

// The styled copy at the story's start, at its end, into an empty story and over the text
// it came from; a cut keeps the same styled copy; each paste marks the document changed.
TEST_F(PasteCommand, CopiedTextAtEitherEndIntoAnEmptyStoryAndOverItsSource) {
    ItemObject* source = boxWith(10, {{u"ab", 1}, {u"cd\r", 2}, {u"ef", 3}});
    ItemObject* target = boxWith(20, {{u"XY", 7}});
    ItemObject* empty = boxWith(30, {});
    Story* t = shown(target);
    Story* e = shown(empty);
    copyRange(source, 1, 6);  // "bcd\re"
    const Runs copied = {{1, 1}, {2, 3}, {3, 1}};
    setDocumentModifiedState(layout(), 0);
    EXPECT_EQ(pasteInto(target, 0, 0), 0);
    EXPECT_EQ(documentModifiedState(layout()), kStateEdited);
    EXPECT_EQ(textOf(t), u"bcd\reXY");
    EXPECT_EQ(runsOf(t), (Runs{{1, 1}, {2, 3}, {3, 1}, {7, 2}}));
    EXPECT_EQ(pasteInto(target, 7, 7), 0);
    EXPECT_EQ(textOf(t), u"bcd\reXYbcd\re");
    EXPECT_EQ(runsOf(t), (Runs{{1, 1}, {2, 3}, {3, 1}, {7, 2}, {1, 1}, {2, 3}, {3, 1}}));
    EXPECT_EQ(paragraphLengths(t), (std::vector<int32_t>{4, 7, 1}));
    EXPECT_EQ(t->selectionStart(), 12);

    EXPECT_EQ(pasteInto(empty, 0, 0), 0);
    EXPECT_EQ(textOf(e), u"bcd\re");
    EXPECT_EQ(runsOf(e), copied);
    EXPECT_EQ(paragraphLengths(e), (std::vector<int32_t>{4, 1}));
    ASSERT_EQ(chooseCommand(201), 0);
    EXPECT_EQ(textOf(e), u"");
    EXPECT_EQ(paragraphLengths(e), (std::vector<int32_t>{0}));
    ASSERT_EQ(chooseCommand(202), 0);
    EXPECT_EQ(textOf(e), u"bcd\re");
    EXPECT_EQ(runsOf(e), copied);

    EXPECT_EQ(pasteInto(source, 0, 6), 0) << "over the copied text and more";
    EXPECT_EQ(textOf(shown(source)), u"bcd\ref");
    EXPECT_EQ(runsOf(shown(source)), (Runs{{1, 1}, {2, 3}, {3, 2}}));

    storeCurrentItem(target);
    setStorySelection(t->ref(), 4, 7, 0);  // "eXY"
    ASSERT_EQ(chooseCommand(204), 0);
    EXPECT_EQ(textOf(t), u"bcd\rbcd\re");
    EXPECT_EQ(scrapKind(), kScrapKindText);
    EXPECT_EQ(pasteInto(empty, 5, 5), 0);
    EXPECT_EQ(textOf(e), u"bcd\reeXY");
    EXPECT_EQ(runsOf(e), (Runs{{1, 1}, {2, 3}, {3, 2}, {7, 2}}));
}

// What the scrap's mark tells after each kind of copy: a copied item, copied text, a caret
// copy or cut or an empty picture box's copy that take nothing, another program's text.
TEST_F(PasteCommand, TheScrapKindAfterEachKindOfCopy) {
    ItemObject* text = boxWith(10, {{u"words", 1}});
    ItemObject* plain = put(kItemPlain, 60);
    ItemObject* picture = put(kItemPictureBox, 70);
    pendingTool = kItemTool;
    storeCurrentItem(plain);
    ASSERT_EQ(chooseCommand(205), 0);
    EXPECT_EQ(scrapKind(), kScrapKindCopy) << "an item";
    pendingTool = kContentTool;
    copyRange(text, 1, 3);
    EXPECT_EQ(scrapKind(), kScrapKindText) << "text";
    foreignText(u"theirs");
    EXPECT_EQ(scrapKind(), kScrapKindClipboard) << "another program's text";
    copyRange(text, 2, 2);
    EXPECT_NE(scrapKind(), kScrapKindText) << "a caret copies nothing";
    EXPECT_EQ(pasteInto(text, 0, 0), 0);
    EXPECT_EQ(textOf(shown(text)), u"theirswords") << "the clipboard's text still pastes";
    const int32_t steps = history().undoStepCount();
    ASSERT_EQ(chooseCommand(204), 0);
    EXPECT_EQ(history().undoStepCount(), steps) << "a caret cuts nothing";
    EXPECT_NE(scrapKind(), kScrapKindText);
    EXPECT_EQ(pasteInto(text, 0, 0), 0);
    EXPECT_EQ(textOf(shown(text)), u"theirstheirswords");
    copyRange(text, 0, 3);
    storeCurrentItem(picture);
    delete runCommand(205, false);
    EXPECT_EQ(scrapKind(), kScrapKindText) << "an empty picture box copies nothing";
}

// Another program's UTF-8 as the window system link brings it in (line feeds made CR LF),
// then pasted: an emoji whole, a malformed sequence or an encoded surrogate one replacement
// character, line feeds one paragraph end each; ten megabytes in one paste and one undo.
TEST_F(PasteCommand, AnotherProgramsUtf8BytesPasteAsTheirCharacters) {
    ItemObject* target = boxWith(20, {{u"<>", 4}});
    Story* t = shown(target);
    const std::string bytes = "a\xF0\x9F\x98\x80" "b\xC3\x28" "c\xFF\n\xED\xA0\x80" "d\r\ne";
    foreignText(textOfUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(pasteInto(target, 1, 1), 0);
    EXPECT_EQ(textOf(t), u"<a\U0001F600b\uFFFD(c\uFFFD\r\uFFFDd\re>");
    EXPECT_EQ(paragraphLengths(t).size(), 3u);

    const std::string big(10u << 20, 'z');
    foreignText(textOfUtf8(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
    const int32_t before = t->characterCount();
    EXPECT_EQ(pasteInto(target, 0, 0), 0);
    EXPECT_EQ(t->characterCount(), before + int32_t(big.size()));
    ASSERT_EQ(chooseCommand(201), 0);
    EXPECT_EQ(t->characterCount(), before);
}

// Handlers of hooks 555 and 606 that note each block; the 555 handler cancels when asked.
struct PasteWatcher {
    static inline std::vector<int16_t> hooks;
    static inline std::vector<TextPasteBlock> blocks;
    static inline bool cancel = false;
    static int32_t before(void* block) {
        auto* b = static_cast<TextPasteBlock*>(block);
        hooks.push_back(kHookPastingText);
        if (cancel) b->cancel = 1;
        blocks.push_back(*b);
        return 0;
    }
    static int32_t cancelled(void* block) {
        hooks.push_back(kHookPasteCancelled);
        blocks.push_back(*static_cast<TextPasteBlock*>(block));
        return 0;
    }
};

// A paste whose text cannot go in (each allocation failing in turn) answers the storage
// failure and changes nothing: the selection's text it replaced is back, and no step of it
// is recorded. One that goes in is one undo step.
TEST_F(PasteCommand, APasteThatRunsOutOfMemoryIsReportedAndLeavesNoInsertion) {
    ItemObject* source = boxWith(10, {{u"tulip", 1}});
    ItemObject* target = boxWith(20, {{u"[XY]", 4}});
    Story* t = shown(target);
    for (bool foreign : {false, true})
        for (int64_t nth = 1; nth < 80; ++nth) {
            SCOPED_TRACE(testing::Message() << foreign << " " << nth);
            if (foreign)
                foreignText(u"rose");
            else
                copyRange(source, 0, 5);
            const int32_t steps = history().undoStepCount();
            storeCurrentItem(target);
            setStorySelection(t->ref(), 1, 3, 0);
            MemoryFailAllocation(nth, false);
            const int32_t result = foreign ? pasteIntoItem(target)
                                           : pasteText(target, kClipboardSystemSlot, 0, clipboardSlotBox(kScrapCopySpread));
            const bool failed = MemoryAllocationRequests() >= nth;
            MemoryFailAllocation(0, false);
            const std::u16string after = textOf(t);
            if (result == 0) {
                EXPECT_EQ(after, foreign ? u"[rose]" : u"[tulip]");
            } else {
                EXPECT_TRUE(failed);
                EXPECT_EQ(result, kApiStorageFailure);
                EXPECT_EQ(after, u"[XY]") << "the selection's text is back";
                EXPECT_EQ(history().undoStepCount(), steps) << "no step recorded";
                EXPECT_EQ(t->selectionStart(), 1);
                EXPECT_EQ(t->selectionEnd(), 3);
                continue;
            }
            ASSERT_EQ(history().undoStepCount(), steps + 1);
            ASSERT_EQ(chooseCommand(201), 0);
            EXPECT_EQ(textOf(t), u"[XY]");
            if (!failed) break;
        }
}

// Copied text and another program's text both pass hook 555: a module that lets it go sees
// the target, the source (none for another program's text) and the position; one that
// cancels keeps the text out and hook 606 gets the same block.
TEST_F(PasteCommand, ModulesSeeAndMayCancelEveryTextPaste) {
    ItemObject* source = boxWith(10, {{u"tulip", 1}});
    ItemObject* target = boxWith(20, {{u"[XY]", 4}});
    Story* t = shown(target);
    uint16_t before = 0, cancelled = 0;
    ASSERT_EQ(registerHookHandler(kHookPastingText, PasteWatcher::before, kHookModeInTurn, kHookPriorityFirst, &before),
              0);
    ASSERT_EQ(registerHookHandler(kHookPasteCancelled, PasteWatcher::cancelled, kHookModeInTurn, kHookPriorityFirst,
                                  &cancelled),
              0);
    struct Case {
        const char* what;
        bool foreign;
        bool cancel;
        std::u16string want;
    };
    const Case cases[] = {
        {"copied, let go", false, false, u"[tulip]"},
        {"copied, cancelled", false, true, u"[]"},
        {"another program's, let go", true, false, u"[rose]"},
        {"another program's, cancelled", true, true, u"[]"},
    };
    // The handlers are unregistered however the test ends.
    struct Unregister {
        uint16_t& before;
        uint16_t& cancelled;
        ~Unregister() {
            unregisterHookHandler(kHookPastingText, before);
            unregisterHookHandler(kHookPasteCancelled, cancelled);
            PasteWatcher::cancel = false;
        }
    } unregister{before, cancelled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.foreign) {
            foreignText(u"rose");
            ASSERT_EQ(scrapKind(), kScrapKindClipboard);
        } else {
            copyRange(source, 0, 5);
            ASSERT_EQ(scrapKind(), kScrapKindText);
        }
        PasteWatcher::hooks.clear();
        PasteWatcher::blocks.clear();
        PasteWatcher::cancel = c.cancel;
        const int32_t steps = history().undoStepCount();
        // The selection goes before the modules are asked, so even a cancelled paste has
        // replaced it; the pasting call answers 12 then, and one undo step brings it back.
        storeCurrentItem(target);
        setStorySelection(t->ref(), 1, 3, 0);
        EXPECT_EQ(c.foreign ? pasteIntoItem(target) : pasteText(target, kClipboardSystemSlot, 0, clipboardSlotBox(kScrapCopySpread)),
                  c.cancel ? kApiStorageFailure : 0);
        EXPECT_EQ(textOf(t), c.want);
        const std::vector<int16_t> wantHooks = c.cancel ? std::vector<int16_t>{kHookPastingText, kHookPasteCancelled}
                                                        : std::vector<int16_t>{kHookPastingText};
        EXPECT_EQ(PasteWatcher::hooks, wantHooks);
        ASSERT_FALSE(PasteWatcher::blocks.empty());
        const TextPasteBlock first = PasteWatcher::blocks.front();
        EXPECT_EQ(uint32_t(first.target), t->ref().ref());
        EXPECT_EQ(uint32_t(first.source), c.foreign ? 0u : shown(clipboardSlotBox(kScrapCopySpread))->ref().ref());
        EXPECT_EQ(int32_t(first.position), 1);
        EXPECT_EQ(uint32_t(first.reserved[0]), 0u);
        EXPECT_EQ(uint32_t(first.reserved[1]), 0u);
        EXPECT_EQ(int32_t(first.cancel), c.cancel ? 1 : 0);
        if (c.cancel) {
            ASSERT_EQ(PasteWatcher::blocks.size(), 2u);
            EXPECT_EQ(std::memcmp(&PasteWatcher::blocks[0], &PasteWatcher::blocks[1], sizeof(TextPasteBlock)), 0);
        }
        EXPECT_EQ(history().undoStepCount(), steps + 1);
        ASSERT_EQ(chooseCommand(201), 0);
        EXPECT_EQ(textOf(t), u"[XY]");
    }
}
