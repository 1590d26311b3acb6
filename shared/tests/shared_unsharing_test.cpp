// Ending sharing for modules, the palette and the commands: unsharing a page item (asked or
// not), unsharing an item everywhere, removing items and shared texts, the lookups of a
// story's shared item, and reading a story's bytes; each entry's bad arguments as a table.
#include "shared/sharing_operations.h"

#include <functional>
#include <memory>
#include <vector>

#include "fileformat/handle_guard.h"
#include "items/item_attributes.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
#include "fileformat/tests/program_resources.h"
#include "shared/shared_content_tests.h"
#include "shared/shared_module_entries.h"
#include "text/shared_story_relinker.h"
#include "undo/item_snapshot.h"
#include "undo/undo_entries.h"
#include "shared/tests/shared_fixture.h"
#include "items/current_item.h"
#include "shared/sharing_operations.h"
#include "toolbox/api_error.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"

namespace {

// Drives the sharing entries against a fixture project and judges each call from several sides:
// the code returned, which items the manager still holds or counts as users, and the text a box
// shows. Alerts are never answered by a person: a responder set by the test supplies the answer,
// and the alert log keeps what was asked. Error codes handed to the reporter gather in a list that
// tests empty just before the call they check. Preferences are fresh for each test, so a "do not
// ask again" given in one test cannot silence another.
class SharedUnsharingTest : public SharedContentTest {
protected:
    void SetUp() override {
        SharedContentTest::SetUp();
        prefs_ = std::make_unique<ScopedFreshPreferences>();
        // Only the first value, the code, is kept. The lambda holds this fixture's address, so
        // TearDown has to take the reporter out before the fixture goes.
        setApiErrorReporter([this](int32_t code, int32_t) { reports_.push_back(code); });
    }
    void TearDown() override {
        setApiErrorReporter(nullptr);
        // The log is reached through a free function and not owned by the fixture, so entries left
        // here would upset the next test's alert counts.
        AlertLogClear();
        clearUndoAndHistory();
        // The manager is reached through the base fixture, so it is emptied while that is still
        // standing; the base's own TearDown comes last.
        manager().clear();
        prefs_.reset();
        SharedContentTest::TearDown();
    }
    // A stored shared text over the first box's story, with the second box using it.
    SharedTextItem* sharedText(ItemObject* first, ItemObject* second, const char* name = "Seeds") {
        // This local item is only the pattern and ends with the function. Callers must work with
        // the pointer addItem returns, which is the one the manager holds.
        SharedTextItem item(&tables(), shown(first)->ref(), false, name);
        auto* stored = static_cast<SharedTextItem*>(manager().addItem(&item));
        // Without a second box the item is stored all the same, and only the first box's story is
        // on it.
        if (stored && second) {
            EXPECT_EQ(stored->shareWith(second), 0);
        }
        return stored;
    }
    // True once the given skip bit is set in this test's preferences, so true means the question
    // will no longer be put.
    bool asked(int bit) const { return preferenceBit(prefs_->record(), kPrefSharingQuestions, bit); }
    size_t alerts() const { return AlertLog().size(); }

    std::unique_ptr<ScopedFreshPreferences> prefs_;
    // The codes in the order they were reported, one entry for each report, so a comparison with a
    // whole list also catches a code reported twice.
    std::vector<int32_t> reports_;
};

TEST_F(SharedUnsharingTest, UnsharingAPageItemAsksUnlessTheUserChoseNotTo) {
    ScopedProgramResources resources;
    ItemObject* first = textBox(10, u"Shared seed list");
    ItemObject* second = textBox(11, u"own");
    SharedTextItem* stored = sharedText(first, second);
    ASSERT_NE(stored, nullptr);

    // Cancelled: nothing changes.
    AlertSetResponder([](const AlertRecord&) -> int16_t { return kQuestionCancelled; });
    // The second argument asks for the question. Cancelling answers 0 just as success does, so
    // only uses() tells whether the sharing ended.
    EXPECT_EQ(apiUnshareItem(second, 1), 0);
    ASSERT_EQ(alerts(), 1u);
    EXPECT_NE(AlertLog().back().text.find("Seeds"), std::string::npos) << AlertLog().back().text;
    EXPECT_TRUE(stored->uses(second));

    // Agreed, with "do not ask again": unshared, and the bit is set.
    AlertSetResponder([](const AlertRecord&) -> int16_t { return kQuestionDoNotAskAgain; });
    EXPECT_EQ(apiUnshareItem(second, 1), 0);
    EXPECT_FALSE(stored->uses(second));
    // The text stays the shared one and does not go back to "own", which the box showed before it
    // joined.
    EXPECT_EQ(textOf(shown(second)), u"Shared seed list") << "the box keeps the text as its own";
    EXPECT_TRUE(asked(kPrefSkipUnshareQuestionBit));

    // Not asked again.
    ASSERT_EQ(stored->shareWith(second), 0);
    // The count is compared with itself, since the log still holds the two alerts from the earlier
    // calls.
    const size_t before = alerts();
    EXPECT_EQ(apiUnshareItem(second, 1), 0);
    EXPECT_EQ(alerts(), before);
    EXPECT_FALSE(stored->uses(second));
}

TEST_F(SharedUnsharingTest, UnsharingWithoutConfirmLeavesEveryItemAndShowsNoAlert) {
    // The box uses a shared text and is a page item of a shared box besides.
    ItemObject* first = textBox(9, u"Carrots");
    ItemObject* box = textBox(10, u"own");
    ASSERT_NE(sharedText(first, box), nullptr);
    LayoutSharedSource src = source();
    // The member is a third box with its own text; the box under test is added as a user below and
    // is not the member itself.
    SharedTextBoxItem item(&src, textBox(12, u"member"), 7, false, "Label");
    auto* stored = static_cast<SharedBoxItem*>(manager().addItem(&item));
    ASSERT_NE(stored, nullptr);
    stored->addSharedBoxUser(box);
    // Two entries for one box: one from the shared text and one from the shared box. A single
    // unshare call must clear both.
    ASSERT_EQ(manager().collectUsers(box).size(), 2u);
    EXPECT_EQ(apiUnshareItem(box, 0), 0);
    EXPECT_EQ(alerts(), 0u);
    EXPECT_TRUE(manager().collectUsers(box).empty());
    // The silent entry treats a box without any shared item as a bad argument, while the call
    // above simply answered 0 for its work.
    EXPECT_EQ(apiUnshareItemSilently(box), kApiNoObject) << "it uses no shared item now";
}

// The link tool asks before it links a box that a shared text box shows with its content
// shared: answer 2 keeps the sharing, any other ends it; a box shown without its content
// shared, or used by no shared text box, links without a question.
TEST_F(SharedUnsharingTest, LinkingABoxOfASharedTextBoxAsksToEndTheSharing) {
    // Opened by the tests that compare an alert's wording; those that only count alerts do without
    // it.
    ScopedProgramResources resources;
    ItemObject* box = textBox(10, u"own");
    LayoutSharedSource src = source();
    SharedTextBoxItem item(&src, textBox(12, u"member"), 7, false, "Opening hours");
    auto* stored = static_cast<SharedBoxItem*>(manager().addItem(&item));
    ASSERT_NE(stored, nullptr);
    stored->addSharedBoxUser(box);

    // True means the link may go on. Here it comes back with the sharing untouched, because the
    // item's content is not marked as shared yet.
    EXPECT_TRUE(unshareBoxBeforeLink(box)) << "content not shared: no question";
    EXPECT_EQ(alerts(), 0u);
    EXPECT_FALSE(manager().collectUsers(box).empty());

    // This flag alone turns the same box and the same item into a case that needs a question.
    stored->setContentShared(true);
    AlertSetResponder([](const AlertRecord&) -> int16_t { return kLinkUnshareCancel; });
    // False tells the caller not to link; the box must then still be a user of the shared box.
    EXPECT_FALSE(unshareBoxBeforeLink(box));
    ASSERT_EQ(alerts(), 1u);
    EXPECT_EQ(AlertLog().back().alertId, kLinkUnshareAlert);
    EXPECT_NE(AlertLog().back().text.find("Opening hours"), std::string::npos) << AlertLog().back().text;
    EXPECT_NE(AlertLog().back().text.find("Linking this box"), std::string::npos) << AlertLog().back().text;
    EXPECT_FALSE(manager().collectUsers(box).empty()) << "cancelled: still shared";

    // 1 stands for any answer other than the cancelling one, and it ends the sharing.
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    EXPECT_TRUE(unshareBoxBeforeLink(box));
    EXPECT_TRUE(manager().collectUsers(box).empty()) << "the box no longer shows the shared box";
    // The box still has its own text and not "member", the text of the box the shared item was
    // made from.
    EXPECT_EQ(textOf(shown(box)), u"own");
    EXPECT_TRUE(unshareBoxBeforeLink(box)) << "nothing left to ask about";
    // One alert for the cancelled question and one for the agreed one; the call after the sharing
    // ended added none.
    EXPECT_EQ(alerts(), 2u);
    // No box at all is no reason to hold up the link, so null answers true.
    EXPECT_TRUE(unshareBoxBeforeLink(nullptr));
}

// The refusal travels in byte 21 of the hook's block and not in the return value, which stays 0. A
// handler that returned an error instead would be testing something else.
int32_t refuse672(void* block, void*) {
    static_cast<uint8_t*>(block)[21] = 1;
    return 0;
}

TEST_F(SharedUnsharingTest, ModulesMayRefuseAndLockedProjectsRefuse) {
    ItemObject* first = textBox(10, u"Shared");
    ItemObject* second = textBox(11, u"own");
    SharedTextItem* stored = sharedText(first, second);
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookMayChangeUsers, refuse672, 1, 900, &handle, nullptr), 0);
    // Emptied after the set-up, so that the check below covers the two refused calls alone.
    reports_.clear();
    EXPECT_EQ(apiUnshareItem(second, 0), 0) << "a module's refusal stops it without an error";
    EXPECT_TRUE(stored->uses(second));
    // The same refusal has two answers: 0 when one page item is unshared, kShareRefused when the
    // item is unshared everywhere. A caller of the first has to look at the sharing itself.
    EXPECT_EQ(apiUnshareEverywhere(&manager(), stored), kShareRefused);
    EXPECT_TRUE(stored->uses(second));
    EXPECT_TRUE(reports_.empty()) << "refusals are not reported";
    // The handler goes before the lock is tried, so kApiLocked can only come from the lock.
    unregisterHookHandler(kHookMayChangeUsers, handle);

    layout().lockRegistry.setLocked(true);
    EXPECT_EQ(apiUnshareItem(second, 0), kApiLocked);
    layout().lockRegistry.setLocked(false);
    EXPECT_EQ(apiUnshareEverywhere(&manager(), stored), 0);
    // The first box loses the sharing too, although the item was made over its story. The item
    // itself outlives the call, as it is still read here.
    EXPECT_FALSE(stored->uses(first));
    EXPECT_FALSE(stored->uses(second));
}

TEST_F(SharedUnsharingTest, RemovingAskedAndUnasked) {
    ItemObject* first = textBox(10, u"Shared");
    SharedTextItem* stored = sharedText(first, nullptr);
    AlertSetResponder([](const AlertRecord&) -> int16_t { return kQuestionCancelled; });
    EXPECT_FALSE(removeSharedItemAfterConfirm(&manager(), stored));
    EXPECT_TRUE(manager().holds(stored));
    // Set to 1 so that the 0 found afterwards proves the entry wrote it.
    uint8_t goOn = 1;
    // The return value is 0 for a cancelled question as well; the user's answer comes back only
    // through the flag.
    EXPECT_EQ(askBeforeSharedItemChange(stored, &goOn), 0);
    EXPECT_EQ(goOn, 0);
    AlertSetResponder([](const AlertRecord&) -> int16_t { return kQuestionDoNotAskAgain; });
    EXPECT_EQ(askBeforeSharedItemChange(stored, &goOn), 0);
    EXPECT_EQ(goOn, 1);
    // Removing has a skip bit of its own, separate from the one for unsharing, so agreeing to one
    // does not silence the other.
    EXPECT_TRUE(asked(kPrefSkipRemoveQuestionBit));
    const size_t before = alerts();
    EXPECT_EQ(askBeforeSharedItemChange(stored, &goOn), 0);
    EXPECT_EQ(goOn, 1);
    // With the skip bit set this removes without asking. The stored pointer must not be used after
    // it succeeds.
    EXPECT_TRUE(removeSharedItemAfterConfirm(&manager(), stored));
    EXPECT_EQ(alerts(), before) << "not asked again";
    EXPECT_TRUE(manager().items().empty());

    // The shared text of a story, found through a temporary item.
    SharedTextItem* again = sharedText(first, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(apiRemoveSharedText(project_->projectId, shown(first)->ref()), 0);
    EXPECT_TRUE(manager().items().empty());
    // The story is still there but no item is over it any more, so the second removal is out of
    // range instead of quietly answering 0.
    EXPECT_EQ(apiRemoveSharedText(project_->projectId, shown(first)->ref()), kApiOutOfRange);
    SharedTextItem* third = sharedText(first, nullptr);
    EXPECT_EQ(apiRemoveSharedItem(&manager(), third), 0);
    EXPECT_TRUE(manager().items().empty());
}

TEST_F(SharedUnsharingTest, TheStoryItemIsFoundBeforeTheTextItem) {
    // The second box's story, on the shared text's buffer, is shared whole besides.
    ItemObject* first = textBox(9, u"Beans");
    ItemObject* box = textBox(10, u"own");
    SharedTextItem* text = sharedText(first, box, "Text");
    // Built from the box's story after the box joined the shared text. That order is what makes
    // one story answer to both items; before it, the box still had its own story.
    SharedStoryItem storyItem(&tables(), shown(box)->ref(), false, "Story");
    SharedContentItem* story = manager().addItem(&storyItem);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(story, nullptr);
    ASSERT_NE(story, text);
    uint8_t out = 0;
    SharedContentItem* found = nullptr;
    EXPECT_EQ(apiSharedTextTest(&manager(), shown(box)->ref(), &out, &found), 0);
    EXPECT_EQ(out, 1);
    // With both items fitting, the whole-story item wins.
    EXPECT_EQ(found, story);
    ASSERT_EQ(manager().removeItem(story), 0);
    EXPECT_EQ(apiSharedTextTest(&manager(), shown(first)->ref(), &out, &found), 0);
    // Once the story item is removed, the same lookup falls through to the shared text, asked here
    // from the first box.
    EXPECT_EQ(found, text);
    EXPECT_EQ(apiSharedTextTest(&manager(), shown(textBox(11, u"x"))->ref(), &out, &found), 0);
    // A story that is not shared is no error: the call answers 0 and overwrites both results,
    // which still held 1 and the text item from the lookup before.
    EXPECT_EQ(out, 0);
    EXPECT_EQ(found, nullptr);
}

TEST_F(SharedUnsharingTest, StoryBytesAreTheLowBytesOfTheText) {
    // The third character is wider than a byte: 0x0143 keeps only its low byte, so 0x43 is
    // expected below.
    ItemObject* box = textBox(10, u"Ab\u0143");
    const Handle story = shown(box)->ref();
    uint8_t bytes[4] = {9, 9, 9, 9};
    EXPECT_EQ(apiGetStoryBytes(story, 0, 3, bytes), 0);
    EXPECT_EQ(bytes[0], 'A');
    EXPECT_EQ(bytes[1], 'b');
    EXPECT_EQ(bytes[2], 0x43);
    // Position 3 equals the length of the text and is allowed as long as nothing is asked for.
    EXPECT_EQ(apiGetStoryBytes(story, 3, 0, bytes), 0) << "at the end, nothing";
    EXPECT_EQ(storyByteAt(story, 1), 'b');
    EXPECT_EQ(storyByteAt(Handle(), 1), 0);
    // Reading a single byte at that same position gives 0, as does having no story.
    EXPECT_EQ(storyByteAt(story, 3), 0);
}

// The insert entries: into a story given, and into the story of the current item, which
// must be a text box of the current layout with the position inside its text.
TEST_F(SharedUnsharingTest, CharactersAreInsertedIntoAStoryOrTheCurrentOne) {
    ItemObject* box = textBox(10, u"ac");
    const Handle story = shown(box)->ref();
    EXPECT_EQ(apiInsertStoryChar(story, 1, u'b'), 0);
    EXPECT_EQ(textOf(shown(box)), u"abc");
    const uint16_t more[] = {u'x', u'y'};
    // Takes 16-bit characters in spite of its name, and the count is in characters. Position 3 is
    // the length of "abc", so the two are appended.
    EXPECT_EQ(apiInsertStoryBytes(story, 3, 2, more, nullptr), 0);
    EXPECT_EQ(textOf(shown(box)), u"abcxy");
    EXPECT_EQ(apiInsertStoryChar(Handle(), 0, u'q'), 4) << "no story";
    EXPECT_EQ(apiInsertStoryBytes(story, 9, 1, more, nullptr), 5) << "beyond the text";

    struct Case {
        // The item made current before the call, or null for none.
        ItemObject* current;
        int32_t position, count;
        // False passes no source at all, which is refused even though position and count are good.
        bool bytes;
        int32_t want;
        const char* why;
    };
    // The rows run in order on one story that starts as "abcxy", five characters long: 5 is the
    // last good position and 6 the first bad one. Only the row at the end of the text changes it,
    // to "abcxyxy"; the row with count 0 succeeds and leaves it alone.
    const Case cases[] = {
        {nullptr, 0, 1, true, 4, "no current item"},
        {put(kItemPlain, 11), 0, 1, true, 4, "a current item that is no text box"},
        {box, -1, 1, true, 4, "a position before the text"},
        {box, 6, 1, true, 4, "a position after the text"},
        {box, 0, -1, true, 5, "a count of -1"},
        {box, 0, 1, false, 6, "no characters"},
        {box, 5, 2, true, 0, "at the end of the text"},
        {box, 0, 0, true, 0, "nothing at the start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        storeCurrentItem(c.current);
        EXPECT_EQ(apiInsertCurrentStoryBytes(c.position, c.count, c.bytes ? more : nullptr), c.want);
        // The last error has to match on success too, so a good call must leave 0 behind.
        EXPECT_EQ(lastErrorCode(), c.want);
    }
    EXPECT_EQ(textOf(shown(box)), u"abcxyxy");
    storeCurrentItem(box);
    EXPECT_EQ(apiInsertCurrentStoryChar(0, u'>'), 0);
    // A bad position answers 4 here but 5 from the entry that is given a story, because the
    // position is the first argument here and the second there.
    EXPECT_EQ(apiInsertCurrentStoryChar(99, u'>'), 4);
    EXPECT_EQ(textOf(shown(box)), u">abcxyxy");
    // The current item is kept outside the fixture, so it must not go on pointing to a box of this
    // test.
    storeCurrentItem(nullptr);
}

TEST_F(SharedUnsharingTest, APageItemThatGoesForGoodLeavesItsSharedItems) {
    // Puts in the hooks under test, the ones that react when a page item goes; the matching
    // removal at the end keeps them out of the other tests.
    installSharedContentTests();
    ItemObject* member = put(kItemPlain, 20);
    ItemObject* user = put(kItemPlain, 21);
    SharedBoxItem* stored = addPlainBox(member, 6, "Rule");
    ASSERT_NE(stored, nullptr);
    stored->addSharedBoxUser(user);
    ASSERT_TRUE(stored->uses(user));
    // Copied before the item is discarded, since the item cannot be read afterwards.
    const BoxUserKey key{user->itemDocumentId(), user->itemId};
    const auto entries = history().entryCount();
    discardItem(user);
    // Both views are checked, the stored ids and the resolved users: an id left behind could go
    // unnoticed if only resolvable users were counted.
    EXPECT_EQ(stored->userIds.count(key), 0u);
    EXPECT_TRUE(stored->users().empty());
    EXPECT_EQ(history().entryCount(), entries) << "nothing is recorded for an item that is gone";
    removeSharedContentTests();
}

TEST_F(SharedUnsharingTest, TheReaderAsksTheProjectWhichStoriesAreShared) {
    ItemObject* first = textBox(9, u"Beans");
    ItemObject* second = textBox(10, u"own");
    ItemObject* third = textBox(11, u"Peas");
    ASSERT_NE(sharedText(first, second, "Text"), nullptr);
    SharedStoryItem storyItem(&tables(), shown(third)->ref(), false, "Story");
    ASSERT_NE(manager().addItem(&storyItem), nullptr);
    const SharedStoryTests tests = sharedStoryTestsOf(project_);
    // A value no lookup should leave, so the kind checked below must have been written by the
    // call.
    int16_t kind = -1;
    EXPECT_TRUE(tests.sharedStory(tables(), shown(second)->ref(), &kind));
    EXPECT_EQ(kind, kSharedTextKind) << "a story on a shared text splits the accepted boxes only";
    EXPECT_TRUE(tests.sharedStory(tables(), shown(third)->ref(), &kind));
    // A story shared whole gives a different kind from a story on a shared text, so a reader must
    // look at the kind and not only at the true.
    EXPECT_EQ(kind, kSharedEntryAllBoxes);
    EXPECT_FALSE(tests.sharedStory(tables(), shown(textBox(12, u"x"))->ref(), &kind));
    // A lookup that succeeds must not touch the error pair, because it runs in the middle of the
    // reader's own work.
    setLastError(42, 1);
    tests.sharedStory(tables(), shown(third)->ref(), &kind);
    EXPECT_EQ(lastErrorCode(), 42) << "the reader's error pair is left alone";
}

// Kept outside the fixture because the hook handler is a plain function without access to it;
// tests empty it before the call they watch.
std::vector<int16_t> gShareHooks;
int32_t logShareHook(void*, void* data) {
    // The data pointer is not an address but the hook's number, packed in at registration, so one
    // function can log every hook.
    gShareHooks.push_back(static_cast<int16_t>(reinterpret_cast<intptr_t>(data)));
    return 0;
}
// Stops a share through byte 37 of the block; as with the other refusal, the return value stays 0.
int32_t stop751(void* block, void*) {
    static_cast<uint8_t*>(block)[37] = 1;
    return 0;
}

TEST_F(SharedUnsharingTest, SharingAStoryTellsTheModulesAndNamesTheItem) {
    ItemObject* box = textBox(10, u"Beans");
    for (int16_t hook : {kHookMayShare, kHookMayShareText, kHookShareBegins, kHookShareTextBegins, kHookShareDone,
                         kHookShareTextDone, kHookMayShareTextBox})
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, hook, logShareHook, 1, 900, nullptr,
                                      reinterpret_cast<void*>(static_cast<intptr_t>(hook))),
                  0);
    gShareHooks.clear();
    SharedContentItem* out = nullptr;
    ASSERT_EQ(apiShareText(project_->projectId, shown(box)->ref(), &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(manager().holds(out));
    EXPECT_EQ(sharedKindOf(*out), kSharedTextKind);
    String expected;
    // A manager with no items makes the name a first shared text would get. The project's own
    // manager already holds the new item, so it is not asked.
    SharedContentManager scratch(nullptr);
    scratch.makeKindName(kSharedTextKind, expected);
    EXPECT_EQ(std::string(out->name.view()), std::string(expected.view()));
    // Seven hooks are logged but six numbers come out: sharing a text does not raise the one for
    // text boxes. The order matters as much as the numbers.
    EXPECT_EQ(gShareHooks, (std::vector<int16_t>{751, 639, 752, 640, 753, 641}));

    // A module stops the next share: 0 and nothing stored.
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookMayShare, stop751, 1, 100, &handle, nullptr), 0);
    SharedItemDescription d;
    d.kind = kSharedStoryKind;
    // The description carries the story as a reference number, not as a handle.
    d.object = shown(textBox(11, u"Peas"))->ref().ref();
    EXPECT_EQ(apiShareDescribed(&manager(), &d, &out), 0);
    // The pointer still held the shared text from the first share, so null proves a stopped share
    // clears it.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(manager().items().size(), 1u);
    unregisterHookHandler(kHookMayShare, handle);
    const String given("Peas");
    // The same description now goes through, because the stopping handler has just been taken out;
    // the name given is used instead of a made one.
    EXPECT_EQ(shareItem(&manager(), d, &given, true, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out->name.view()), "Peas");

    // A locked project refuses before any hook is raised.
    gShareHooks.clear();
    project_->registry.setLocked(true);
    // A fresh, unshared story, so the lock is the only reason left to refuse it.
    d.object = shown(textBox(12, u"Leeks"))->ref().ref();
    EXPECT_EQ(shareItem(&manager(), d, nullptr, false, &out), kApiLocked);
    EXPECT_EQ(apiShareText(project_->projectId, shown(box)->ref(), &out), kApiLocked);
    project_->registry.setLocked(false);
    EXPECT_TRUE(gShareHooks.empty());
    SharedItemDescription boxOfNothing;
    boxOfNothing.kind = kSharedTextBoxKind;
    // A description without an object is turned down before the modules hear of it, just like a
    // locked project.
    EXPECT_EQ(shareItem(&manager(), boxOfNothing, nullptr, false, &out), kApiNoObject);
    EXPECT_TRUE(gShareHooks.empty());

    // The entries' bad arguments.
    EXPECT_EQ(apiShareText(project_->projectId, shown(box)->ref(), nullptr), kApiMissingArgument1);
    EXPECT_EQ(apiShareText(project_->projectId, Handle(), &out), kApiOutOfRange);
    EXPECT_EQ(apiShareText(-1, shown(box)->ref(), &out), kApiNoObject);
    EXPECT_EQ(apiShareDescribed(nullptr, &d, &out), kApiNoObject);
    EXPECT_EQ(apiShareDescribed(&manager(), nullptr, &out), kApiOutOfRange);
    SharedItemDescription empty;
    EXPECT_EQ(apiShareDescribed(&manager(), &empty, &out), kApiOutOfRange);
}

int32_t gRelayed = 0;
int32_t countRelayed(void*, void*) {
    ++gRelayed;
    return 0;
}

TEST_F(SharedUnsharingTest, ChangesOfASharedPageItemAreRelayedToTheModules) {
    installSharedContentTests();
    uint16_t handle = 0;
    // The relayed hook has a handler that only counts, so each row can tell one call from none or
    // from several.
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, 694, countRelayed, 1, 900, &handle, nullptr), 0);
    ItemObject* user = put(kItemPlain, 21);
    ItemObject* alone = put(kItemPlain, 22);
    SharedBoxItem* stored = addPlainBox(put(kItemPlain, 20), 6, "Rule");
    ASSERT_NE(stored, nullptr);
    stored->addSharedBoxUser(user);
    struct Case {
        ItemObject* item;
        uint64_t bits;
        int32_t relayed;
    };
    // Bits 9 and 32 are passed on, bit 3 and an empty set are not, and the same bit 9 on an item
    // that no shared item uses is not either. Both the change and the item decide.
    for (const Case& c : {Case{user, 1ull << 9, 1}, Case{user, 1ull << 32, 1}, Case{user, 1ull << 3, 0},
                          Case{user, 0, 0}, Case{alone, 1ull << 9, 0}}) {
        SCOPED_TRACE(c.bits);
        gRelayed = 0;
        HandleGuard bits(HandleNew(8));
        // Lowest byte first: bit 9 becomes value 2 in byte 1, and bit 32 becomes value 1 in byte
        // 4.
        for (int i = 0; i < 8; ++i) (*bits.h)[i] = static_cast<uint8_t>(c.bits >> (8 * i));
        LentObjectRef ref(c.item);
        AttributeHookBlock block{};
        block.item = ref.ref();
        block.fieldCount = 37;
        block.changedFields = bits.h;
        // The test raises the hook itself instead of changing an item, so it controls exactly
        // which bits the relay sees.
        callHookHandlers(kHookAllModules, kHookAttributesApplied, &block, 0, nullptr);
        EXPECT_EQ(gRelayed, c.relayed);
    }
    unregisterHookHandler(694, handle);
    removeSharedContentTests();
}

struct EntryCase {
    const char* what;
    std::function<int32_t()> call;
    int32_t code;
    // Whether the reporter must see the code; false goes with the row that answers 0.
    bool reported;
};

TEST_F(SharedUnsharingTest, EveryEntryAnswersItsBadArguments) {
    ItemObject* box = textBox(10, u"Beans");
    ItemObject* plain = put(kItemPlain, 11);
    SharedTextItem* stored = sharedText(box, nullptr);
    // Never added to a manager. It is a sound item over a real story, so the rows that use it fail
    // only because it is not held.
    SharedTextItem stranger(&tables(), shown(box)->ref(), false, "Stranger");
    const Handle story = shown(box)->ref();
    uint8_t flag = 1;
    SharedContentItem* found = stored;
    uint8_t bytes[8] = {};
    std::unique_ptr<PictureContent> picture = std::make_unique<PictureContent>(nullptr, 5);
    // A bad argument answers 3 plus its place in the call: 4 for the first, 5 for the second, up
    // to 7 for a fourth. The story "Beans" has five characters, so position 6 is past the end, and
    // position 2 with count 4 reaches 6 and is refused for its count. A page item that cannot take
    // the shared text is no error: 0 and no report.
    const EntryCase cases[] = {
        {"3520 no out", [&] { return apiSharedTextTest(&manager(), story, nullptr, &found); }, 6, true},
        {"3520 no manager", [&] { return apiSharedTextTest(nullptr, story, &flag, &found); }, 4, true},
        {"3520 no story", [&] { return apiSharedTextTest(&manager(), Handle(), &flag, &found); }, 5, true},
        {"3521 no out", [&] { return apiSharedPictureTest(&manager(), picture.get(), nullptr, &found); }, 6, true},
        {"3521 no manager", [&] { return apiSharedPictureTest(nullptr, picture.get(), &flag, &found); }, 4, true},
        {"3521 no content", [&] { return apiSharedPictureTest(&manager(), nullptr, &flag, &found); }, 5, true},
        {"2989 no project", [&] { return apiShareItemInto(nullptr, stored); }, 4, true},
        {"2989 no item", [&] { return apiShareItemInto(box, nullptr); }, 5, true},
        {"2989 not held", [&] { return apiShareItemInto(box, &stranger); }, 5, true},
        {"2989 not accepted", [&] { return apiShareItemInto(plain, stored); }, 0, false},
        {"unshare no page item", [&] { return apiUnshareItem(nullptr, 0); }, 4, true},
        {"2993 no page item", [&] { return apiUnshareItemSilently(nullptr); }, 4, true},
        {"2993 not shared", [&] { return apiUnshareItemSilently(plain); }, 4, true},
        {"3215 no manager", [&] { return apiUnshareEverywhere(nullptr, stored); }, 4, true},
        {"3215 no item", [&] { return apiUnshareEverywhere(&manager(), nullptr); }, 5, true},
        {"3215 not held", [&] { return apiUnshareEverywhere(&manager(), &stranger); }, 5, true},
        {"3698 no manager", [&] { return apiRemoveSharedItem(nullptr, stored); }, 4, true},
        {"3698 no item", [&] { return apiRemoveSharedItem(&manager(), nullptr); }, 5, true},
        {"3005 project -1", [&] { return apiRemoveSharedText(-1, story); }, 4, true},
        {"3005 unknown project", [&] { return apiRemoveSharedText(987654, story); }, 4, true},
        {"3005 no story", [&] { return apiRemoveSharedText(project_->projectId, Handle()); }, 5, true},
        {"bytes no story", [&] { return apiGetStoryBytes(Handle(), 0, 1, bytes); }, 4, true},
        {"bytes position below 0", [&] { return apiGetStoryBytes(story, -1, 1, bytes); }, 5, true},
        {"bytes position past the text", [&] { return apiGetStoryBytes(story, 6, 0, bytes); }, 5, true},
        {"bytes count below 0", [&] { return apiGetStoryBytes(story, 0, -1, bytes); }, 6, true},
        {"bytes count past the text", [&] { return apiGetStoryBytes(story, 2, 4, bytes); }, 6, true},
        {"bytes no out", [&] { return apiGetStoryBytes(story, 0, 1, nullptr); }, 7, true},
        {"4251 no item", [&] { return askBeforeSharedItemChange(nullptr, &flag); }, 4, true},
        {"4251 no out", [&] { return askBeforeSharedItemChange(stored, nullptr); }, 5, true},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        reports_.clear();
        // A leftover error of 99 would show through if an entry failed to set its own code, 0
        // included.
        setLastError(99, 99);
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
        // Compares the whole list: exactly one report of the code, or none at all.
        EXPECT_EQ(reports_, c.reported ? std::vector<int32_t>{c.code} : std::vector<int32_t>{});
    }
    flag = 1;
    found = stored;
    // Even without a manager the results are cleared, so a caller that ignores the code does not
    // go on with an old item.
    apiSharedTextTest(nullptr, story, &flag, &found);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(found, nullptr);
}

}  // namespace

namespace {

// Adds nothing to the fixture; it gives the tests on foreign content a suite name of their own.
class SharedForeignContentTest : public SharedUnsharingTest {};

TEST_F(SharedForeignContentTest, ContentOfAnotherProjectIsNotShared) {
    ProjectObject* other = newProject("Orchard");
    const DocumentIndex otherIndex = addLayout(other, "Rows");
    DocumentModel& otherModel = *record(otherIndex).model;
    // A story of the other project that no box shows, and a picture of its registry.
    const StoryRef story = otherModel.textAttributeTables->createStory(false, kReasonSharedContent, nullptr, nullptr);
    ASSERT_TRUE(storyOf(story));
    // One picture sits on the other project's registry and one on this layout's, otherwise built
    // alike, so only where they belong can set their results apart.
    PictureContent picture(otherModel.pictureRegistry, 0);
    PictureContent own(layout().model->pictureRegistry, 0);
    struct Case {
        const char* what;
        int32_t kind;
        uint32_t object;
    } cases[] = {
        {"a text", kSharedTextKind, story.ref()},
        {"a story", kSharedStoryKind, story.ref()},
        {"picture data", kSharedPictureKind, ObjectRefOf(&picture)},
        {"a picture content", kSharedPictureContentKind, ObjectRefOf(&picture)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedItemDescription d;
        d.kind = c.kind;
        // Each row passes a valid object of the right sort for its kind; what is wrong with it is
        // only the project it comes from.
        d.object = c.object;
        SharedContentItem* out = nullptr;
        reports_.clear();
        EXPECT_EQ(apiShareDescribed(&manager(), &d, &out), kApiOutOfRange);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(reports_, std::vector<int32_t>{kApiOutOfRange});
        EXPECT_TRUE(manager().items().empty());
    }
    SharedItemDescription mine;
    mine.kind = kSharedPictureContentKind;
    mine.object = ObjectRefOf(&own);
    SharedContentItem* out = nullptr;
    // The counter-check: the same kind of content is accepted from the own project, so the
    // refusals above are not about the kind.
    EXPECT_EQ(apiShareDescribed(&manager(), &mine, &out), 0) << "the project's own picture";
    EXPECT_NE(out, nullptr);
    // The accepted item was made over a picture that lives in this function, so it has to go
    // before that picture and its reference do.
    manager().clear();
    ObjectRefRelease(&picture);
    ObjectRefRelease(&own);
    projectRegistry->closeProject(other);
}

TEST_F(SharedForeignContentTest, BoxesOfAnotherProjectOnASetOfTheSameNumberAreNotTheSameBox) {
    ProjectObject* other = newProject("Orchard");
    const DocumentIndex otherIndex = addLayout(other, "Rows");
    DocumentRecord& otherLayout = record(otherIndex);
    giveSpreads(otherLayout, {}, {1});
    ItemObject* foreign = newItemOfKind(kItemPlain);
    foreign->documentId = otherLayout.documentId;
    // Given the number 10 on purpose, the same as the member below, so neither the item number nor
    // the set number can tell the two projects' boxes apart.
    registerItemId(foreign, otherLayout.documentId, 10);
    HandleAs<SpreadRecord*>(otherLayout.spreads)[0]->appendItem(foreign);
    ItemObject* member = put(kItemPlain, 10);
    ItemObject* second = put(kItemPlain, 11);
    LayoutSharedSource mine = source();
    LayoutSharedSource theirs(otherLayout);
    {
        // The boxes live in an inner block so that they are gone before the other project, which
        // one of them refers to, is closed.
        const SharedNoContentBoxItem box(&mine, member, 40, false, "Rule");
        const SharedNoContentBoxItem sameSet(&mine, second, 40, false, "Rule 2");
        const SharedNoContentBoxItem otherSet(&mine, second, 41, false, "Rule 3");
        const SharedNoContentBoxItem foreignBox(&theirs, foreign, 40, false, "Rule");
        const SharedNoContentBoxItem detachedBox(&mine, member, 40, true, "Rule");
        struct Case {
            const SharedBoxItem* a;
            const SharedBoxItem* b;
            bool same;
            const char* why;
        } cases[] = {
            {&box, &sameSet, true, "another member carrying the box's set"},
            {&box, &box, true, "the box itself"},
            {&box, &otherSet, false, "another set"},
            {&box, &foreignBox, false, "a set of the same number in another project"},
            {&foreignBox, &box, false, "the same, asked the other way"},
            {&detachedBox, &box, false, "a detached box matches nothing"},
        };
        // Equivalence needs the same project and the same set, and neither box detached; the
        // member may differ. Set 40 on items 10 and 11 matches, 40 against 41 does not.
        for (const Case& c : cases) EXPECT_EQ(c.a->equivalent(*c.b), c.same) << c.why;
        // The member is recognised as itself, so the -1 given as the set does not matter.
        EXPECT_TRUE(box.matchesMember(member, -1, -1)) << "its member item, whatever set is named";
        EXPECT_FALSE(box.matchesMember(foreign, 40, -1));
        EXPECT_FALSE(box.matchesMember(put(kItemTextBox, 12), 40, -1)) << "a page item of another kind";
        // Being detached outweighs all the rest: even its own member with the right set is not
        // matched.
        EXPECT_FALSE(detachedBox.matchesMember(member, 40, -1));
    }
    projectRegistry->closeProject(other);
}

TEST_F(SharedUnsharingTest, APageItemTakingASharedTextIsUndoneAndRedone) {
    ItemObject* first = textBox(10, u"Shared");
    ItemObject* box = textBox(11, u"own text");
    SharedTextItem* stored = sharedText(first, nullptr);
    ASSERT_NE(stored, nullptr);
    // The reference is kept as well as the text, because undo must bring back the same story and
    // not a new one with equal text.
    const StoryRef before = storyRefOfTextBox(box);
    const std::u16string ownText = textOf(shown(box));
    // Starts a new undo step, so the single undo below takes back the sharing alone and not the
    // set-up before it.
    breakUndoMerge(1);
    ASSERT_EQ(sharePageItem(box, stored), 0);
    EXPECT_TRUE(stored->uses(box));
    EXPECT_EQ(textOf(shown(box)), u"Shared");
    // The second round undoes a redone step, which only works if redo left everything that undo
    // relies on.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_FALSE(stored->uses(box));
        EXPECT_EQ(storyRefOfTextBox(box), before);
        EXPECT_EQ(textOf(shown(box)), ownText);
        ASSERT_TRUE(history().redoSteps(1));
        EXPECT_TRUE(stored->uses(box));
        EXPECT_EQ(textOf(shown(box)), u"Shared");
    }
    // Letting it go again is one step too: undone, the box shows the shared text again.
    breakUndoMerge(1);
    // Unshared without a question; the step break before it keeps it from joining the sharing
    // step.
    ASSERT_EQ(apiUnshareItem(box, 0), 0);
    EXPECT_FALSE(stored->uses(box));
    const std::u16string leftText = textOf(shown(box));
    EXPECT_EQ(leftText, u"Shared") << "the box keeps the content as its own";
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_TRUE(stored->uses(box));
        EXPECT_EQ(textOf(shown(box)), u"Shared");
        ASSERT_TRUE(history().redoSteps(1));
        EXPECT_FALSE(stored->uses(box));
        EXPECT_EQ(textOf(shown(box)), leftText);
    }
}

}  // namespace

namespace {

TEST_F(SharedUnsharingTest, TheQuestionNamesTheItemAsItIsCutTo32Characters) {
    ScopedProgramResources resources;
    ItemObject* first = textBox(10, u"Shared");
    // The first name has ^0 and ^1 in it, which must reach the user as typed and not be filled in
    // as places of the message. The second is 40 characters long and is cut after 32, which keeps
    // the space after "all", so two spaces stand before "from".
    const struct {
        const char* name;
        std::string shown;
    } cases[] = {
        {"Carets ^0 and ^1", "Carets ^0 and ^1"},
        {"A name of forty characters, all of them!", "A name of forty characters, all "},
    };
    // Cancelling keeps the item and leaves the skip bit clear, so the second name is asked about
    // as well.
    AlertSetResponder([](const AlertRecord&) -> int16_t { return kQuestionCancelled; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedTextItem* stored = sharedText(first, nullptr, c.name);
        ASSERT_NE(stored, nullptr);
        uint8_t goOn = 1;
        EXPECT_EQ(askBeforeSharedItemChange(stored, &goOn), 0);
        EXPECT_EQ(goOn, 0);
        ASSERT_FALSE(AlertLog().empty());
        // Within the loop this name hides the fixture helper shown() that other tests use to reach
        // a box's story.
        const AlertRecord& shown = AlertLog().back();
        EXPECT_EQ(shown.text, "Remove the shared item " + c.shown + " from the project?");
        EXPECT_EQ(shown.alertId, kSharingQuestionAlert);
        EXPECT_EQ(shown.help, kRemoveQuestionMessage);
        // Takes the item away so the next name is shared over the same story without an earlier
        // item on it.
        manager().clear();
    }
}

}  // namespace
