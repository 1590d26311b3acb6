/*
 * Exercises the text buffer registry through small recording stories that stand in as users of a
 * buffer. The first tests follow a buffer from creation through sharing, copying and id assignment
 * to the release that destroys it. Later ones cover the state stack, selection and mode changes,
 * block ids, typing attributes and the lock that stops a buffer changing. Each test builds its own
 * registry, but the selection drawing hook is set outside any registry and has to be cleared by
 * the test that sets it. Stories and observers are declared after the registry and so die before
 * it, which is why tests detach them while they still exist.
 */
#include "text/stories/text_buffer_registry.h"

#include <gtest/gtest.h>

#include "text/tests/text_test_support.h"

TEST(TextBufferRegistry, UseCountsAndSharers) {
    TextBufferRegistry registry(nullptr, false);
    RecordingStory a(1), b(2);
    TextBuffer* buffer = registry.newBuffer(&a);
    EXPECT_EQ(buffer->bufferId(), 0u);
    // Ids count up from 0, and this reads the id the next buffer will get without using it up.
    EXPECT_EQ(registry.nextId(), 1u);
    registry.addSharer(buffer, &b);
    EXPECT_EQ(registry.useCount(buffer), 2);
    EXPECT_EQ(registry.sharerCount(buffer), 2);
    EXPECT_TRUE(registry.isShared(buffer));
    // Sharers in the set's order, both ways.
    TextBufferSharer* first = registry.nextSharer(buffer, nullptr);
    // Passing nullptr starts the walk at either end and a null result ends it. The test takes
    // whichever sharer comes first, since the order is the set's and not the order of joining.
    TextBufferSharer* second = registry.nextSharer(buffer, first);
    EXPECT_EQ(registry.nextSharer(buffer, second), nullptr);
    EXPECT_EQ(registry.previousSharer(buffer, nullptr), second);
    EXPECT_EQ(registry.previousSharer(buffer, second), first);
    EXPECT_EQ(registry.bufferById(0), buffer);
    EXPECT_EQ(registry.bufferById(5), nullptr);

    EXPECT_FALSE(registry.release(buffer, &a)) << "one user is left";
    EXPECT_EQ(registry.sharerCount(buffer), 1);
    EXPECT_TRUE(registry.release(buffer, &b)) << "the last user destroys it";
    // The buffer is gone by now, so from here its pointer serves just as a lookup key and must not
    // be dereferenced.
    EXPECT_FALSE(registry.holds(buffer));
    EXPECT_EQ(registry.sharerCount(buffer), 0) << "a buffer the registry does not hold answers 0";
    EXPECT_EQ(registry.nextSharer(buffer, nullptr), nullptr);
}

TEST(TextBufferRegistry, StoriesSharingABufferShareOneCopy) {
    TextBufferRegistry source(nullptr, false);
    RecordingStory a(1), b(2), c(3);
    TextBuffer* shared = source.newBuffer(&a);
    source.addSharer(shared, &b);
    const uint16_t text[] = {'h', 'i'};
    shared->insertText(0, 2, text, kUnitsAreCharacters);
    // Moves the source's counter beyond what its single buffer accounts for, so the copy registry
    // can match it below just by taking the counter over, not by counting buffers.
    source.takeNextId();
    source.takeNextId();

    TextBufferCopyRegistry copies(&source);
    EXPECT_EQ(copies.nextId(), source.nextId());
    TextBuffer* forA = copies.copyBuffer(shared, &a);
    // The second request for the same source buffer finds the copy made for the first story and
    // adds a user to it, which gives the use count of 2.
    TextBuffer* forB = copies.copyBuffer(shared, &b);
    EXPECT_EQ(forA, forB);
    EXPECT_EQ(copies.useCount(forA), 2);
    EXPECT_EQ(forA->bufferId(), shared->bufferId()) << "a copy keeps the source's id";
    EXPECT_EQ(textOf(*forA), u"hi");
    // A buffer of another registry joins with one user.
    TextBuffer* lone = source.newBuffer(&c);
    copies.addSharer(lone, &c);
    EXPECT_EQ(copies.useCount(lone), 1);
    // True here means that the last user in this registry has gone. The buffer itself lives on in
    // the source, so reading its text afterwards is still valid.
    EXPECT_TRUE(copies.release(lone, &c));
    EXPECT_TRUE(source.holds(lone)) << "the source's buffer stays the source's to destroy";
    EXPECT_EQ(textOf(*lone), u"");
}

TEST(TextBufferRegistry, BuffersReadWithOneIdAreRenumbered) {
    TextBufferRegistry registry(nullptr, false);
    TextBuffer* one = registry.newBuffer(nullptr);
    TextBuffer* two = registry.newBuffer(nullptr);
    // Forces a clash: the ids 0 and 1 become 0 and 0 while the counter stays at 2, so the
    // renumbered buffer must get 2.
    two->setBufferId(one->bufferId());
    registry.makeBufferIdsUnique();
    EXPECT_NE(one->bufferId(), two->bufferId());
    // Whichever the order met first keeps its id; the other takes the next.
    EXPECT_TRUE(one->bufferId() == 0 || two->bufferId() == 0);
    EXPECT_EQ(std::max(one->bufferId(), two->bufferId()), 2u);
    // The argument is an id already in use, so the counter moves to one past it: 40 gives 41.
    registry.raiseNextId(40);
    EXPECT_EQ(registry.nextId(), 41u);
    registry.raiseNextId(12);
    EXPECT_EQ(registry.nextId(), 41u) << "a lower id leaves it";
    registry.raiseNextId(0x7FFFFFFF);
    EXPECT_EQ(registry.nextId(), 0x80000000u) << "a stored id of the largest signed value";
    // A buffer created without a story still has one user, and it is released with the same null
    // story.
    registry.release(one, nullptr);
    registry.release(two, nullptr);
}

TEST(TextBufferRegistry, StateStackPopsOnlyItsOwnersEntries) {
    TextBufferRegistry registry(nullptr, false);
    // Their addresses serve as owner tokens; the values are not used.
    int owner = 0, other = 0;
    EXPECT_EQ(registry.popState(&owner), kTextStateStackRefused) << "empty";
    registry.setMode(1);
    registry.pushState(&owner);
    // Changes the mode after the push, so that a successful pop shows by bringing 1 back.
    registry.setMode(kTextRegistryChanged);
    EXPECT_EQ(registry.popState(&other), kTextStateStackRefused);
    EXPECT_EQ(registry.mode(), kTextRegistryChanged) << "a refused pop changes nothing";
    EXPECT_EQ(registry.popState(&owner), 0);
    EXPECT_EQ(registry.mode(), 1);
    // The stack keeps the last 50 entries.
    for (int i = 0; i < 60; ++i) registry.pushState(&owner);
    // The earlier pop left the stack empty, so 60 pushes drop the 10 oldest entries, and the loop
    // ends at the first refused pop.
    int popped = 0;
    while (registry.popState(&owner) == 0) ++popped;
    EXPECT_EQ(popped, 50);
}

namespace {
// Logs the calls in order, so a test can check that the old selection is removed before the new
// one is drawn.
struct DrawingLog : TextSelectionDrawing {
    bool shownInCurrentItem(TextBuffer*) override { return true; }
    bool removeDrawnSelection(TextBuffer*) override {
        log.push_back("remove");
        return true;
    }
    void drawSelection(TextBuffer*) override { log.push_back("draw"); }
    std::vector<std::string> log;
};
struct ModeLog : TextRegistryModeObserver {
    void registryModeChanged(uint8_t mode) override { modes.push_back(mode); }
    std::vector<int> modes;
};
}  // namespace

TEST(TextBufferRegistry, SelectionIsAdjustedDrawnAndRefreshed) {
    TextBufferRegistry registry(nullptr, false);
    RecordingStory story;
    TextBuffer* b = registry.newBuffer(&story);
    const std::u16string text = u"one\rtwo";
    b->insertText(0, 7, reinterpret_cast<const uint16_t*>(text.data()), kUnitsAreCharacters);
    DrawingLog drawing;
    setTextSelectionDrawing(&drawing);
    // The story cuts the requested end of 6 down to 5, and the registry must store the adjusted
    // pair.
    story.clampSelectionTo = 5;
    registry.setSelection(b, 2, 6, true);
    EXPECT_EQ(b->selectionStart(), 2);
    EXPECT_EQ(b->selectionEnd(), 5) << "the story adjusted the end";
    EXPECT_EQ(drawing.log, (std::vector<std::string>{"remove", "draw"}));
    EXPECT_EQ(story.typingRefreshes, 1);
    drawing.log.clear();
    // Repeats the pair as adjusted, not as first requested, so nothing has moved.
    registry.setSelection(b, 2, 5, true);
    EXPECT_TRUE(drawing.log.empty()) << "the same pair draws nothing";
    EXPECT_EQ(story.typingRefreshes, 2) << "but the attributes are refreshed";
    EXPECT_EQ(story.selectionRefreshes, 2);
    // The hook points at a local object, so it must be cleared before that object goes out of
    // scope.
    setTextSelectionDrawing(nullptr);

    // Only a paragraph end (or the end of the text) makes the story read its paragraph.
    registry.paragraphBreakCheck(b, 1);
    registry.paragraphBreakCheck(b, 3);
    registry.paragraphBreakCheck(b, 7);
    EXPECT_EQ(story.log, (std::vector<std::string>{"para 3", "para 7"}));

    // The mode reaches the projects when set; a text change stores it quietly.
    ModeLog project;
    registry.addProject(&project);
    registry.setMode(1);
    // Setting the mode it already has is not reported, so the project sees a single 1.
    registry.setMode(1);
    registry.markStoriesChanged(b, true);
    EXPECT_EQ(registry.mode(), kTextRegistryChanged);
    EXPECT_TRUE(story.changed);
    EXPECT_EQ(project.modes, (std::vector<int>{1}));
    registry.removeProject(&project);
    registry.release(b, &story);
}

TEST(TextBufferRegistry, BlockIdsOfAllButTheExcludedBuffers) {
    TextBufferRegistry registry(nullptr, false);
    TextBuffer* a = registry.newBuffer(nullptr);
    TextBuffer* b = registry.newBuffer(nullptr);
    const std::u16string s = sampleText(1500, 3);
    a->insertText(0, 1500, reinterpret_cast<const uint16_t*>(s.data()), kUnitsAreCharacters);
    b->insertText(0, 10, reinterpret_cast<const uint16_t*>(s.data()), kUnitsAreCharacters);
    std::set<int32_t> ids;
    registry.collectBlockIds({b}, ids);
    // With the check of each id below, the equal size shows that the set holds exactly the first
    // buffer's blocks and none of the excluded one's.
    EXPECT_EQ(ids.size(), a->blockCount());
    for (uint32_t i = 0; i < a->blockCount(); ++i) EXPECT_TRUE(ids.count(a->blockEntry(i).blockId));
    registry.release(a, nullptr);
    registry.release(b, nullptr);
}

TEST(TextBufferRegistry, TypingAttributesAreSavedSetAndRestoredStoryByStory) {
    TextBufferRegistry registry(nullptr, false);
    RecordingStory a(1), b(2), late(3);
    a.current.fontNumber = 10;
    b.current.fontNumber = 20;
    TextBuffer* buffer = registry.newBuffer(&a);
    registry.addSharer(buffer, &b);
    // Taken before the third story joins, so it holds attributes for two stories only.
    TypingAttributesSnapshot snapshot(&registry, buffer);
    EXPECT_EQ(snapshot.size(), 2u);
    registry.addSharer(buffer, &late);
    late.current.fontNumber = 30;
    CharacterAttributes bold;
    bold.fontNumber = 99;
    registry.setTypingAttributes(buffer, bold);
    EXPECT_EQ(a.current.fontNumber, 99);
    EXPECT_EQ(late.current.fontNumber, 99);
    registry.restoreTypingAttributes(buffer, snapshot);
    EXPECT_EQ(a.current.fontNumber, 10);
    EXPECT_EQ(b.current.fontNumber, 20);
    EXPECT_EQ(late.current.fontNumber, 99) << "a story the snapshot does not hold keeps its own";

    // The run at a position, and where it ends.
    CharacterAttributes run;
    run.fontNumber = 7;
    // Each run is paired with the position where it ends. Position 5 lies past the first run's end
    // at 4 and before 9, so the second run, with font 7, is the one saved.
    b.attributeRuns = {{4, CharacterAttributes{}}, {9, run}};
    TypingAttributesSnapshot runs;
    int32_t runEnd = -1;
    registry.saveRunAttributes(buffer, 5, runs, &runEnd);
    EXPECT_EQ(runEnd, 9);
    ASSERT_EQ(runs.size(), 1u) << "only stories with runs";
    // This overload needs no registry and restores a single story from the snapshot.
    TextBufferRegistry::restoreTypingAttributes(&b, runs);
    EXPECT_EQ(b.current.fontNumber, 7);
    registry.release(buffer, &a);
    registry.release(buffer, &b);
    registry.release(buffer, &late);
}

TEST(TextBufferRegistry, ABufferMayChangeUnlessItOrAStoryIsHeld) {
    TextBufferRegistry registry(nullptr, false);
    RecordingStory story(0x55);
    TextBuffer* b = registry.newBuffer(&story);
    EXPECT_EQ(b->mayChange(), 1);
    story.busy = true;
    // A busy story blocks the change just as a lock on the buffer's own listeners does; each is
    // tried alone.
    EXPECT_EQ(b->mayChange(), 0);
    story.busy = false;
    b->listeners().setLocked(true);
    EXPECT_EQ(b->mayChange(), 0);
    b->listeners().setLocked(false);
    OwnerDescription owner;
    b->listeners().describeOwner(owner);
    EXPECT_EQ(owner.ownerKind, 6);
    EXPECT_EQ(owner.id, 0x55) << "the first sharing story";
    // Repeated calls return the same companion, which refers back to its buffer.
    EXPECT_EQ(b->companion(), b->companion());
    EXPECT_EQ(b->companion()->buffer(), b);
    registry.release(b, &story);
}
