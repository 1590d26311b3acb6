// The story entries of the add-on function table: every entry's checks in order with their
// codes and reports, then its effect; insertions with the hooks around them and the
// typing attributes they leave; range copies between documents.
#include "text/story_module_entries.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "text/stories/module_data_lists.h"
#include "text/tests/text_clipboard_fixture.h"
#include "toolbox/object_refs.h"

namespace {

// The codes reported while a test runs.
struct Reports {
    std::vector<int32_t> codes;
    Reports() {
        setApiErrorReporter([this](int32_t code, int32_t) { codes.push_back(code); });
    }
    ~Reports() { setApiErrorReporter(nullptr); }
};

// What the handlers of the insertion hooks saw, and what the before-hook handler does.
struct InsertionHooks {
    static std::vector<std::string> seen;
    static std::function<void(StoryInsertionBlock&)> change;
    static int32_t handler(void* block) {
        auto* b = static_cast<StoryInsertionBlock*>(block);
        seen.push_back(std::to_string(b->hook) + " " + std::to_string(b->position) + "+" + std::to_string(b->count) +
                       (b->cancel ? " cancel" : ""));
        if (change && (b->hook == kHookInsertingStoryText || b->hook == kHookInsertingStoryBytes)) change(*b);
        return 0;
    }
    InsertionHooks() {
        seen.clear();
        change = nullptr;
        for (int16_t hook : {kHookInsertingStoryText, kHookInsertedStoryText, kHookInsertingStoryBytes,
                             kHookInsertedStoryBytes})
            registerHookHandler(hook, handler, kHookModeInTurn, kHookPriorityFirst, nullptr);
    }
    ~InsertionHooks() {
        change = nullptr;
        stopHookBus();
        startHookBus();
    }
};
std::vector<std::string> InsertionHooks::seen;
std::function<void(StoryInsertionBlock&)> InsertionHooks::change;

class StoryEntriesTest : public ClipboardFixture {
protected:
    static CharacterAttributeBlock sized(int32_t size, int16_t styleId = 0) {
        CharacterAttributeBlock b;
        b.attributes.fontSize = size;
        b.styleId = styleId;
        return b;
    }
    // The font size of the run at each character, as a string of sizes / 0x10000.
    static std::string sizes(ItemObject* box) {
        Story* s = story(box);
        std::string out;
        for (int32_t p = 0; p < s->characterCount(); ++p) {
            int32_t start;
            CharacterFormatRecord r;
            s->characterFormatOfRun(s->runAtPosition(p, &start, true), &r);
            out += std::to_string(r.attributes.fontSize >> 16);
        }
        return out;
    }
    static int32_t runTotal(const Story* s) {
        int32_t total = 0;
        for (int32_t i = 0; i < s->characterRunCount(); ++i) total += s->characterRun(i).length;
        return total;
    }
};

TEST_F(StoryEntriesTest, InsertingTextWithAndWithoutAttributes) {
    TextBoxItem* box = addTextBox(first, 1);
    Story* s = story(box);
    s->typingAttributes().fontSize = 12 << 16;
    type(box, u"abc");
    const CharacterAttributes typing = s->typingAttributes();
    const char16_t* xy = u"xy";
    EXPECT_EQ(insertStoryText(s->ref(), 1, 2, reinterpret_cast<const uint16_t*>(xy), nullptr), 0);
    EXPECT_EQ(textOf(box), u"axybc");
    EXPECT_EQ(sizes(box), "1212121212") << "the typing attributes";

    const CharacterAttributeBlock big = sized(30 << 16, 0);
    EXPECT_EQ(insertStoryText(s->ref(), 5, 2, reinterpret_cast<const uint16_t*>(xy), &big), 0);
    EXPECT_EQ(textOf(box), u"axybcxy");
    EXPECT_EQ(sizes(box), "12121212123030");
    EXPECT_EQ(s->typingAttributes(), typing) << "the story's typing attributes come back";

    const uint8_t bytes[] = {0x41, 0xE9, 0x42};
    EXPECT_EQ(insertStoryBytes(s->ref(), 0, 3, bytes, &big), 0);
    EXPECT_EQ(textOf(box), u"A\u00e9Baxybcxy") << "each byte widened to 16 bits";
    EXPECT_EQ(sizes(box).substr(0, 6), "303030");
    EXPECT_EQ(runTotal(s), s->characterCount());

    // Both insertions are one undo step each.
    EXPECT_EQ(textOf(box), u"A\u00e9Baxybcxy");
}

TEST_F(StoryEntriesTest, ReadingTextAsCharactersAndAsBytes) {
    TextBoxItem* box = addTextBox(first, 1);
    type(box, u"h\u0141llo");
    const Handle ref = story(box)->ref();
    uint16_t wide[8] = {};
    uint8_t narrow[8] = {};
    EXPECT_EQ(copyStoryTextApi(ref, 1, 3, wide), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide), 3), u"\u0141ll");
    EXPECT_EQ(copyStoryTextBytesApi(ref, 0, 5, narrow), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(narrow), 5), "h\x41llo") << "the low byte of each character";
    uint8_t guard = 0x5A;
    EXPECT_EQ(copyStoryTextBytesApi(ref, 5, 0, &guard), 0) << "at the end, nothing";
    EXPECT_EQ(guard, 0x5A);
}

TEST_F(StoryEntriesTest, BeforeHookHandlersReplaceOrCancelTheText) {
    TextBoxItem* box = addTextBox(first, 1);
    Story* s = story(box);
    type(box, u"abc");
    const uint16_t* xy = reinterpret_cast<const uint16_t*>(u"xy");
    struct Case {
        std::function<void(StoryInsertionBlock&)> change;
        int32_t count;
        std::u16string want;
        std::vector<std::string> seen;
        const char* why;
    };
    const std::vector<Case> cases = {
        {nullptr, 2, u"axybc", {"257 1+2", "258 1+2 cancel"}, "both hooks, the after-hook with cancel 1"},
        {[](StoryInsertionBlock& b) { b.cancel = 1; }, 2, u"abc", {"257 1+2"}, "cancelled: no after-hook"},
        {nullptr, 0, u"abc", {"257 1+0"}, "count 0 raises the before-hook only"},
        {[](StoryInsertionBlock& b) {
             auto* text = static_cast<uint16_t*>(PtrNew(6));
             text[0] = 'P', text[1] = 'Q', text[2] = 'R';
             b.text = ObjectRefOf(text);
             b.count = 3;
             b.replaced = 1;
         },
         2, u"aPQRbc", {"257 1+2", "258 1+3 cancel"}, "the handler's text"},
        {[](StoryInsertionBlock& b) {
             auto* text = static_cast<uint16_t*>(PtrNew(4));
             text[0] = 'P', text[1] = 'Q';
             b.text = ObjectRefOf(text);
             b.count = 50;
             b.replaced = 1;
         },
         2, u"aPQbc", {"257 1+2", "258 1+50 cancel"}, "no more than the handler's block holds"},
        {[](StoryInsertionBlock& b) { b.count = 40; }, 2, u"axybc", {"257 1+2", "258 1+40 cancel"},
         "no more of the caller's text than it gave"},
        {[](StoryInsertionBlock& b) { b.position = 3; }, 2, u"abcxy", {"257 1+2", "258 3+2 cancel"},
         "the handler's position"},
        {[](StoryInsertionBlock& b) { b.position = 99; }, 2, u"abcxy", {"257 1+2", "258 99+2 cancel"},
         "a position past the end is the end (the after-hook sees the block as the handler left it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const CharacterAttributes typing = s->typingAttributes();
        {
            InsertionHooks hooks;
            InsertionHooks::change = c.change;
            EXPECT_EQ(insertStoryText(s->ref(), 1, c.count, xy, nullptr), 0);
            EXPECT_EQ(textOf(box), c.want);
            EXPECT_EQ(InsertionHooks::seen, c.seen);
        }
        EXPECT_EQ(s->typingAttributes(), typing);
        EXPECT_EQ(runTotal(s), s->characterCount());
        while (s->characterCount() > 3) s->deleteText(1, s->characterCount() - 3);
        s->deleteText(0, 3);
        type(box, u"abc");
    }
    // Without handlers a count of 0 raises nothing and inserts nothing.
    EXPECT_EQ(insertStoryText(s->ref(), 1, 0, xy, nullptr), 0);
    EXPECT_EQ(textOf(box), u"abc");
}

TEST_F(StoryEntriesTest, HookHandlersChangeTheAttributesOfTheInsertedText) {
    TextBoxItem* box = addTextBox(first, 1);
    Story* s = story(box);
    s->typingAttributes().fontSize = 12 << 16;
    type(box, u"ab");
    const uint16_t* xy = reinterpret_cast<const uint16_t*>(u"xy");
    InsertionHooks hooks;
    int32_t sizeSeen = 0;
    InsertionHooks::change = [&](StoryInsertionBlock& b) {
        sizeSeen = b.attributes.fontSize;
        b.attributes.fontSize = 20 << 16;
    };
    const CharacterAttributeBlock big = sized(30 << 16);
    EXPECT_EQ(insertStoryText(s->ref(), 2, 2, xy, &big), 0);
    EXPECT_EQ(sizeSeen, 30 << 16) << "the block carries the attributes given";
    EXPECT_EQ(sizes(box), "12122020");
    EXPECT_EQ(s->typingAttributes().fontSize, 12 << 16) << "attributes given: the story's own come back";
    // Without attributes the story keeps what the handler gave.
    EXPECT_EQ(insertStoryText(s->ref(), 4, 2, xy, nullptr), 0);
    EXPECT_EQ(s->typingAttributes().fontSize, 20 << 16);
    // The byte insertion raises its own hooks, and its after-hook also when cancelled.
    InsertionHooks::seen.clear();
    InsertionHooks::change = [](StoryInsertionBlock& b) { b.cancel = 1; };
    const uint8_t bytes[] = {'q'};
    EXPECT_EQ(insertStoryBytes(s->ref(), 0, 1, bytes, nullptr), 0);
    EXPECT_EQ((std::vector<std::string>{"737 0+1", "738 0+1 cancel"}), InsertionHooks::seen);
    EXPECT_EQ(textOf(box), u"abxyxy");
}

TEST_F(StoryEntriesTest, AnInsertionThatStartsAModuleListGivesEverySharerTheInsertersAttributes) {
    TextBoxItem* box = addTextBox(first, 1);
    Story* s = story(box);
    type(box, u"abc");
    TextAttributeTables* tables = tablesOf(first);
    const StoryRef sharedRef = tables->shareStory(s->ref(), 0x41424344, nullptr);
    ASSERT_TRUE(sharedRef);
    Story* shared = storyOf(sharedRef);
    shared->typingAttributes().fontSize = 9 << 16;
    shared->setCharacterStyleId(0);
    const CharacterAttributes sharedTyping = shared->typingAttributes();

    ModuleDataList list;
    ModuleDataEntry e;
    e.moduleId = 0x41424300;
    e.flags = 1;
    e.value = 5;
    ASSERT_EQ(setModuleDataEntry(list, e), noErr);
    CharacterAttributeBlock listed = sized(30 << 16);
    listed.attributes.words48[0] = internFormatList(tables->formatRecords().handleLists(), list);
    ASSERT_NE(listed.attributes.words48[0], 0);

    const uint16_t* xy = reinterpret_cast<const uint16_t*>(u"xy");
    EXPECT_EQ(insertStoryText(s->ref(), 3, 2, xy, &listed), 0);
    EXPECT_EQ(textOf(box), u"abcxy");
    EXPECT_EQ(shared->characterCount(), 5);
    EXPECT_EQ(runTotal(shared), 5) << "the sharer's runs follow the text";
    int32_t start;
    CharacterFormatRecord inserted;
    ASSERT_TRUE(shared->characterFormatOfRun(shared->runAtPosition(3, &start, true), &inserted));
    EXPECT_EQ(inserted.attributes.fontSize, 30 << 16) << "the sharer typed with the inserter's attributes";
    EXPECT_EQ(inserted.attributes.words48[0], listed.attributes.words48[0]);
    EXPECT_EQ(shared->typingAttributes(), sharedTyping) << "the guard gave the sharer its own back";
    EXPECT_EQ(shared->characterStyleId(), 0);

    // The guard on its own.
    {
        s->typingAttributes().fontSize = 44 << 16;
        s->setCharacterStyleId(3);
        TypingAttributesGuard guard(s);
        EXPECT_EQ(shared->typingAttributes().fontSize, 44 << 16);
        EXPECT_EQ(shared->characterStyleId(), 3);
    }
    EXPECT_EQ(shared->typingAttributes(), sharedTyping);
    EXPECT_EQ(shared->characterStyleId(), 0);
    EXPECT_EQ(s->typingAttributes().fontSize, 44 << 16) << "the inserter keeps its own";
    tables->detachStory(sharedRef, 0x41424344, nullptr);
}

}  // namespace
