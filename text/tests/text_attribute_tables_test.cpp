/*
 * Exercises a TextAttributeTables built with no document data behind it: telling observers of its
 * state, owning font list handles and the handle list table, and linking text box registries under
 * a story's or a buffer's registry. Ownership is checked by comparing live handle counts, and
 * linking by locking the upper registry and asking boxMayChange whether the lock reaches a box.
 * The locks are taken off only after the links are cut, so a box that is free again shows the link
 * has gone, not the lock.
 */
#include "text/text_attribute_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "items/text_box_item.h"
#include "text/stories/story.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"

namespace {

// Keeps the states in the order they were told, widened from uint8_t to int so that they compare
// with plain number lists and print as numbers.
struct StateLog : TablesObserver {
    std::vector<int> seen;
    void tablesStateChanged(uint8_t state) override { seen.push_back(state); }
};

TEST(TextAttributeTables, StateChangesReachObserversAndPoppingRestoresQuietly) {
    TextAttributeTables tables(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    StateLog a, b;
    tables.addObserver(&a);
    tables.addObserver(&b);
    tables.setState(kTablesAttributesChanged);
    tables.setState(kTablesAttributesChanged);
    // b leaves after the first change, so it holds {3} while a goes on to {3, 1}.
    tables.removeObserver(&b);
    tables.setState(1);
    EXPECT_EQ(a.seen, (std::vector<int>{3, 1}));
    EXPECT_EQ(b.seen, (std::vector<int>{3})) << "an equal state is not told again";

    // The entry pairs a saved state, 3, with the tag 0x51. Popping with 0x52 matches nothing and
    // leaves both the state 1 and the entry in place, so the later pop with 0x51 can still bring
    // back 3.
    tables.stateStack().push({3, 0x51});
    EXPECT_EQ(tables.popState(0x52), BoundedDeque::kNoMatchingEntry);
    EXPECT_EQ(tables.state(), 1);
    EXPECT_EQ(tables.popState(0x51), 0);
    EXPECT_EQ(tables.state(), 3);
    EXPECT_EQ(a.seen.size(), 2u) << "a popped state is restored without telling";
    EXPECT_EQ(tables.popState(0x51), BoundedDeque::kNoMatchingEntry) << "empty stack";
}

TEST(TextAttributeTables, StoringAFontListDisposesOnlyADifferentOne) {
    int32_t before = MemoryLiveHandleCount();
    {
        TextAttributeTables tables(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        // Counted after construction, so handles the tables make for themselves stay out of the
        // sum below; the count taken before construction serves the check after destruction.
        int32_t base = MemoryLiveHandleCount();
        Handle first = HandleNew(8);
        tables.setFhdlHandle1(first);
        tables.setFhdlHandle1(first);
        EXPECT_TRUE(HandleIsValid(first)) << "the same handle stored again stays";
        Handle second = HandleNew(8);
        tables.setFhdlHandle1(second);
        EXPECT_FALSE(HandleIsValid(first));
        tables.setFhdlHandle2(HandleNew(4));
        // Three handles were stored but the first was disposed on replacement, which leaves the
        // second and the 4-byte one: base + 2.
        EXPECT_EQ(MemoryLiveHandleCount(), base + 2);
    }
    EXPECT_EQ(MemoryLiveHandleCount(), before) << "the tables dispose their font lists";
}

// Whether a change (mode 2) is let through to the box: a lock held by a registry the
// box's registry is attached under reaches it.
bool boxMayChange(TextBoxItem& box) { return registryPermits(box.textBoxRegistry(), kRegistryModeChange); }

TEST(TextAttributeTables, StoryListenersPutTheAttachedBoxesUnderTheRegistryAndTakeThemOut) {
    // Declared before the tables and so destroyed after them: first and second are still attached
    // to their story when the tables go.
    TextBoxItem first, second, elsewhere;
    ItemObject plain(kItemTextBox, 0);  // an item of no box class has no listener
    TextAttributeTables tables(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    Story* story = storyOf(tables.createStory(false, kReasonBoxChain, &first, nullptr));
    ASSERT_TRUE(story);
    tables.attachStory(story->ref(), kReasonBoxChain, &second);
    tables.attachStory(story->ref(), kReasonBoxChain, &plain);
    Story* other = storyOf(tables.createStory(false, kReasonBoxChain, &elsewhere, nullptr));
    ASSERT_TRUE(other);

    ListenerRegistry& registry = story->listeners();
    tables.addStoryListeners(story, registry);
    // Three items are attached to the story, but plain adds no child, hence 2.
    EXPECT_EQ(registry.children.size(), 2u);
    EXPECT_EQ(first.textBoxRegistry().parents.at(&registry), kRegistryModeChange);
    EXPECT_EQ(second.textBoxRegistry().parents.at(&registry), kRegistryModeChange);
    tables.addStoryListeners(story, registry);
    EXPECT_EQ(registry.children.size(), 2u) << "adding again attaches nothing twice";

    registry.setLocked(true);
    EXPECT_FALSE(boxMayChange(first));
    EXPECT_FALSE(boxMayChange(second));
    EXPECT_TRUE(boxMayChange(elsewhere)) << "a box of another story is not reached";

    // Removed while the registry is still locked.
    tables.removeStoryListeners(story, registry);
    EXPECT_TRUE(boxMayChange(first));
    EXPECT_TRUE(boxMayChange(second));
    EXPECT_TRUE(registry.children.empty());
    EXPECT_TRUE(first.textBoxRegistry().parents.empty());
    registry.setLocked(false);

    // A story that goes while its boxes are under its registry leaves them free.
    tables.addStoryListeners(other, other->listeners());
    other->listeners().setLocked(true);
    EXPECT_FALSE(boxMayChange(elsewhere));
    // This detaches the story's one box, and the story goes with it, so other must not be used
    // from here on; the checks read the box alone.
    tables.detachStory(other->ref(), kReasonBoxChain, &elsewhere);
    EXPECT_TRUE(elsewhere.textBoxRegistry().parents.empty());
    EXPECT_TRUE(boxMayChange(elsewhere));
}

TEST(TextAttributeTables, BufferListenersReachTheBoxesOfEveryStoryOfTheBuffer) {
    TextBoxItem a, b, c;
    TextAttributeTables tables(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    Story* source = storyOf(tables.createStory(false, kReasonBoxChain, &a, nullptr));
    ASSERT_TRUE(source);
    Story* sharer = storyOf(tables.shareStory(source->ref(), kReasonSharedContent, &b));
    ASSERT_TRUE(sharer);
    ASSERT_EQ(sharer->buffer(), source->buffer());
    Story* apart = storyOf(tables.createStory(false, kReasonBoxChain, &c, nullptr));
    ASSERT_TRUE(apart);

    TextBuffer* buffer = source->buffer();
    tables.addBufferListeners(buffer);
    buffer->listeners().setLocked(true);
    EXPECT_FALSE(boxMayChange(a));
    EXPECT_FALSE(boxMayChange(b)) << "the box of the sharing story";
    EXPECT_TRUE(boxMayChange(c)) << "a box of another buffer";
    // The boxes hang directly under the buffer's registry, so its lock does not pass through the
    // stories' registries.
    EXPECT_TRUE(registryPermits(source->listeners(), kRegistryModeChange)) << "the stories' own registries stay free";

    tables.removeBufferListeners(buffer);
    EXPECT_TRUE(boxMayChange(a));
    EXPECT_TRUE(boxMayChange(b));
    EXPECT_TRUE(buffer->listeners().children.empty());
    buffer->listeners().setLocked(false);

    tables.addBufferListeners(nullptr);  // no buffer, nothing to do
    EXPECT_TRUE(a.textBoxRegistry().parents.empty());
}

TEST(TextAttributeTables, ReplacingTheHandleListTableDestroysOnlyADifferentTable) {
    TextAttributeTables tables(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    FormatRecords& records = tables.formatRecords();
    const int32_t base = MemoryLiveHandleCount();
    FormatList list;
    FormatListEntry entry{};
    entry.moduleId = 0x54535431;
    ASSERT_EQ(list.append(entry), 0);
    // The result is one above the list's index: the first list gives 1 and is read back with
    // list(0).
    ASSERT_EQ(internFormatList(records.handleLists(), list), 1);
    const int32_t held = MemoryLiveHandleCount();
    ASSERT_GT(held, base) << "the table keeps its own copy of the list";

    HandleListTable* current = &records.handleLists();
    tables.setHandleListTable(current);
    tables.setHandleListTable(nullptr);
    ASSERT_EQ(&records.handleLists(), current) << "the same table, or none, is kept";
    ASSERT_TRUE(records.handleLists().list(0));
    EXPECT_TRUE(*records.handleLists().list(0) == list);

    auto replacement = std::make_unique<HandleListTable>();
    ASSERT_EQ(internFormatList(*replacement, list), 1);
    // Kept for the comparison, since release hands the table over to the tables. After the call
    // current points to a destroyed table and must not be read.
    HandleListTable* raw = replacement.get();
    tables.setHandleListTable(replacement.release());
    EXPECT_EQ(&records.handleLists(), raw);
    // The replacement holds an equal copy of the list, so the total returns to held only if the
    // old table's copy was freed.
    EXPECT_EQ(MemoryLiveHandleCount(), held) << "the old table went with its list";
    EXPECT_TRUE(*records.handleLists().list(0) == list);
}

}  // namespace
