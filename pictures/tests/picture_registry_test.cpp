#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "document/document_listener.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_entry.h"

namespace {

struct UseBlock {
    uint32_t reserved[2];
    int32_t contentId;
    uint8_t undoAlone;
};
struct HookCall {
    int16_t hook;
    int32_t contentId;
    uint8_t undoAlone;
};
std::vector<HookCall> calls;
int32_t onTakenUp(void* block) {
    auto* b = static_cast<UseBlock*>(block);
    calls.push_back({684, b->contentId, b->undoAlone});
    return 0;
}
int32_t onLetGo(void* block) {
    auto* b = static_cast<UseBlock*>(block);
    calls.push_back({685, b->contentId, b->undoAlone});
    return 0;
}
// Hook 785: answers "not the same".
int32_t denySame(void* block) {
    static_cast<ColourDefinitionHookBlock*>(block)->same = 0;
    return 0;
}

class PictureRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        calls.clear();
    }
    void TearDown() override { stopHookBus(); }
    void listen() {
        ASSERT_EQ(registerHookHandler(684, onTakenUp, kHookModeInTurn, 500, nullptr), 0);
        ASSERT_EQ(registerHookHandler(685, onLetGo, kHookModeInTurn, 500, nullptr), 0);
    }
    PictureRegistry registry{nullptr, 0};
};

TEST_F(PictureRegistryTest, IdsAreTheLowestFreeAndComeBackInEveryOrderOfRelease) {
    // Three contents held by the registry under a module's reason, released in each order.
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}};
    for (const auto& order : orders) {
        PictureContent* made[3];
        for (int i = 0; i < 3; ++i) made[i] = registry.createContent(0x4D4F4431, nullptr, nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(made[i]->contentId, i);
            EXPECT_EQ(registry.findContent(i), made[i]);
        }
        const int first = order[0];
        EXPECT_TRUE(registry.releaseReference(*made[first], 0x4D4F4431, nullptr));
        EXPECT_EQ(registry.findContent(first), nullptr);
        // The freed id is the one handed out next.
        PictureContent* again = registry.createContent(0x4D4F4431, nullptr, nullptr);
        EXPECT_EQ(again->contentId, first);
        made[first] = again;
        for (int i : order) EXPECT_TRUE(registry.releaseReference(*made[i], 0x4D4F4431, nullptr));
        EXPECT_TRUE(registry.contents().empty());
    }
}

TEST_F(PictureRegistryTest, ReasonsCountUsesAndUndoAloneNeverRaisesTheHooks) {
    listen();
    PictureContent* c = registry.createContent(kReasonUndo, nullptr, nullptr);
    // Undo taking it up again raises nothing; a box's reason after undo alone raises 684.
    registry.addReference(*c, kReasonUndo, nullptr);
    EXPECT_TRUE(calls.empty());
    registry.addReference(*c, kReasonDocumentBox, nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].hook, 684);
    EXPECT_EQ(calls[0].contentId, c->contentId);
    EXPECT_EQ(calls[0].undoAlone, 1);
    EXPECT_EQ(registry.useCount(*c), 3);
    EXPECT_TRUE(registry.isSoleReference(*c, kReasonDocumentBox));
    // Uses beside the reason's own: two of undo beside the box, one box beside undo.
    EXPECT_TRUE(registry.usedMoreThanOnce(*c, kReasonDocumentBox));
    EXPECT_FALSE(registry.usedMoreThanOnce(*c, kReasonUndo));
    // The box lets it go: its sole real reason, so 685; undo keeps it alive.
    calls.clear();
    EXPECT_FALSE(registry.releaseReference(*c, kReasonDocumentBox, nullptr));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].hook, 685);
    EXPECT_EQ(calls[0].undoAlone, 1);
    EXPECT_TRUE(registry.isOnlyReason(*c, kReasonUndo));
    // Undo's releases raise nothing, and the last one deletes the content.
    calls.clear();
    const int32_t id = c->contentId;
    EXPECT_FALSE(registry.releaseReference(*c, kReasonUndo, nullptr));
    EXPECT_TRUE(registry.releaseReference(*c, kReasonUndo, nullptr));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(registry.findContent(id), nullptr);
}

TEST_F(PictureRegistryTest, ModuleReasonsAreListedApartFromTheProgramsOwn) {
    PictureContent* c = registry.createContent(kReasonSharedItem, nullptr, nullptr);
    registry.addReference(*c, 0x41424344, nullptr);
    registry.addReference(*c, kReasonUndo, nullptr);
    registry.addReference(*c, 0x7A7A7A7A, nullptr);
    Handle h = registry.moduleReasons(*c);
    ASSERT_EQ(HandleSize(h), 8);
    uint32_t codes[2];
    std::memcpy(codes, *h, 8);
    EXPECT_EQ(codes[0], 0x41424344u);
    EXPECT_EQ(codes[1], 0x7A7A7A7Au);
    HandleDisposeClear(&h);
}

TEST_F(PictureRegistryTest, EqualContentsAreFoundButNeverTheContentItself) {
    PictureFileRecord* file = registry.fileTable().addNewRecord(nullptr);
    PictureContent* a = registry.createContent(kReasonFreeBox, nullptr, file);
    PictureContent* b = registry.createContent(kReasonFreeBox, nullptr, file);
    // Grey pictures: their colours count.
    a->colourKind = b->colourKind = 2;
    EXPECT_EQ(registry.findEquivalent(*a, PictureRegistry::skipSelf), b);
    EXPECT_EQ(registry.findEquivalent(*b, PictureRegistry::skipSelf), a);
    // Neither holds data: the predicate that wants loaded data finds nothing.
    EXPECT_EQ(registry.findEquivalent(*a, PictureRegistry::skipSelfAndUnloaded), nullptr);
    // Another colour, mask or opacity is another picture.
    b->colourSub.colour = 5;
    EXPECT_EQ(registry.findEquivalent(*a, PictureRegistry::skipSelf), nullptr);
    b->colourSub.colour = 1;
    b->maskIndex = 2;
    EXPECT_EQ(registry.findEquivalent(*a, PictureRegistry::skipSelf), nullptr);
    b->maskIndex = 0;
    // A module that clears the answer of hook 785 keeps them apart.
    ASSERT_EQ(registerHookHandler(785, denySame, kHookModeInTurn, 500, nullptr), 0);
    EXPECT_EQ(registry.findEquivalent(*a, PictureRegistry::skipSelf), nullptr);
}

TEST_F(PictureRegistryTest, PicturesOfAnotherDataFlagOrPixelSizeAreNotEqual) {
    PictureFileRecord* file = registry.fileTable().addNewRecord(nullptr);
    auto entryOf = [&](int32_t kind, int32_t across, int32_t down) {
        const uint32_t key = registry.entryMap().addEntry(kind, nullptr);
        PictureEntry* e = registry.entryMap().findEntry(key);
        e->blockId = 1;
        e->extentH = across;
        e->extentV = down;
        return key;
    };
    PictureContent* a = registry.createContent(kReasonFreeBox, nullptr, file);
    PictureContent* b = registry.createContent(kReasonFreeBox, nullptr, file);
    a->useDataEntry(int32_t(entryOf(2, 100, 50)));
    struct Case {
        int32_t kind, across, down;
        bool equal;
    };
    for (const Case& c : {Case{2, 100, 50, true}, Case{3, 100, 50, false}, Case{2, 101, 50, false},
                          Case{2, 100, 49, false}}) {
        b->useDataEntry(int32_t(entryOf(c.kind, c.across, c.down)));
        EXPECT_EQ(registry.findEquivalent(*a, PictureRegistry::skipSelf) == b, c.equal)
            << c.kind << " " << c.across << " " << c.down;
    }
}

TEST_F(PictureRegistryTest, EqualPicturesShareAnEntryUntilAColourChanges) {
    PictureFileRecord* file = registry.fileTable().addNewRecord(nullptr);
    const uint32_t entry = registry.entryMap().addEntry(2, nullptr);
    PictureContent* a = registry.createContent(kReasonFreeBox, nullptr, file);
    PictureContent* b = registry.createContent(kReasonFreeBox, nullptr, file);
    for (PictureContent* c : {a, b}) {
        c->colourKind = 2;
        c->useDataEntry(int32_t(entry));
    }
    registry.entryMap().releaseEntry(entry);
    ASSERT_EQ(registry.entryMap().entryRefCount(entry), 2);
    // A new colour: the content takes an entry of its own before its data changes.
    a->colourSub.colour = 5;
    a->coloursChanged();
    EXPECT_NE(a->entryNumber, int32_t(entry));
    EXPECT_EQ(registry.entryMap().entryRefCount(entry), 1);
    EXPECT_EQ(registry.entryMap().entryRefCount(uint32_t(a->entryNumber)), 1);
    const uint32_t own = uint32_t(a->entryNumber);
    // Equal again: it shares the other's entry, and its own goes.
    a->colourSub.colour = 1;
    a->coloursChanged();
    EXPECT_EQ(a->entryNumber, int32_t(entry));
    EXPECT_EQ(registry.entryMap().entryRefCount(entry), 2);
    EXPECT_EQ(registry.entryMap().findEntry(own), nullptr);
}

TEST_F(PictureRegistryTest, AColourBatchSharesDataOnlyAmongTheContentsItTook) {
    PictureFileRecord* file = registry.fileTable().addNewRecord(nullptr);
    struct Case {
        std::set<int16_t> ids;
        bool all;
    };
    for (const Case& c : {Case{{5}, false}, Case{{}, true}}) {
        const uint32_t entry = registry.entryMap().addEntry(2, nullptr);
        // A colour picture first, equal to the others to the plain search (its kind takes
        // no colour), then two grey pictures in colour 5; all three share one entry.
        PictureContent* outside = registry.createContent(kReasonFreeBox, nullptr, file);
        PictureContent* a = registry.createContent(kReasonFreeBox, nullptr, file);
        PictureContent* b = registry.createContent(kReasonFreeBox, nullptr, file);
        outside->colourKind = 3;
        for (PictureContent* tinted : {a, b}) {
            tinted->colourKind = 2;
            tinted->colourSub.colour = 5;
        }
        for (PictureContent* content : {outside, a, b}) content->useDataEntry(int32_t(entry));
        registry.entryMap().releaseEntry(entry);
        ASSERT_EQ(registry.findEquivalent(*a, PictureRegistry::skipSelf), outside);

        registry.colourBatch(c.ids, c.all);
        // The two it took share one entry of their own; the one it passed by keeps the old.
        EXPECT_EQ(outside->entryNumber, int32_t(entry)) << c.all;
        EXPECT_NE(a->entryNumber, int32_t(entry)) << c.all;
        EXPECT_EQ(b->entryNumber, a->entryNumber) << c.all;
        EXPECT_EQ(registry.entryMap().entryRefCount(entry), 1) << c.all;
        EXPECT_EQ(registry.entryMap().entryRefCount(uint32_t(a->entryNumber)), 2) << c.all;
        // The batch's predicate ends with it.
        EXPECT_EQ(registry.findEquivalent(*a, PictureRegistry::skipSelf), outside) << c.all;
        for (PictureContent* content : {outside, a, b})
            EXPECT_TRUE(registry.releaseReference(*content, kReasonFreeBox, nullptr));
    }
}

TEST_F(PictureRegistryTest, BoxesCountTheirContentAndTheRegistryForgetsADeletedOne) {
    PictureBoxItem box;
    auto owned = std::make_unique<PictureContent>(&registry, 0);
    PictureContent* content = owned.get();
    setPictureContent(&box, std::move(owned), true);
    ASSERT_TRUE(registry.isRegistered(content));
    EXPECT_EQ(registry.reasonCount(*content, boxReason(&box)), 1);
    EXPECT_TRUE(registry.isBoxRegistered(&box));
    const int32_t id = content->contentId;
    // A new content for the box deletes the old one, which leaves the registry.
    setPictureContent(&box, std::make_unique<PlainPictureContent>(), true);
    EXPECT_EQ(registry.findContent(id), nullptr);
    EXPECT_FALSE(registry.isBoxRegistered(&box));
}

TEST_F(PictureRegistryTest, AContentOfABoxLivesUntilItsLastUseInEveryOrder) {
    listen();
    // 0: the box goes; 1: undo lets go; 2: a module lets go.
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2]);
        calls.clear();
        auto* box = new PictureBoxItem;
        auto owned = std::make_unique<PictureContent>(&registry, 0);
        PictureContent* content = owned.get();
        setPictureContent(box, std::move(owned), true);
        const int32_t id = content->contentId;
        registry.addReference(*content, kReasonUndo, nullptr);
        registry.addReference(*content, 0x4D4F4431, nullptr);
        for (size_t step = 0; step < order.size(); ++step) {
            ASSERT_EQ(registry.findContent(id), content) << "gone before its last use";
            if (order[step] == 0) delete box;
            else if (order[step] == 1) registry.releaseReference(*content, kReasonUndo, nullptr);
            else registry.releaseReference(*content, 0x4D4F4431, nullptr);
        }
        EXPECT_EQ(registry.findContent(id), nullptr);
        EXPECT_TRUE(registry.contents().empty());
        // Hook 685 came exactly once: when the last use other than undo went.
        int letGo = 0;
        for (const HookCall& c : calls) letGo += c.hook == 685;
        EXPECT_EQ(letGo, 1);
        // The id is free again.
        PictureContent* again = registry.createContent(0x4D4F4431, nullptr, nullptr);
        EXPECT_EQ(again->contentId, id);
        registry.releaseReference(*again, 0x4D4F4431, nullptr);
    }
}

TEST_F(PictureRegistryTest, AStoredIdIsKeptAndATakenOneRefused) {
    auto a = std::make_unique<PictureContent>(&registry, 0);
    a->contentId = 0x7FFFFFFF;
    registry.registerContent(*a, kReasonReading, nullptr);
    EXPECT_EQ(registry.findContent(0x7FFFFFFF), a.get());
    auto b = std::make_unique<PictureContent>(&registry, 0);
    b->contentId = 0x7FFFFFFF;
    EXPECT_THROW(registry.registerContent(*b, kReasonReading, nullptr), IdNotFree);
    EXPECT_FALSE(registry.isRegistered(b.get()));
    // A content the registry does not hold leaves it when its owner deletes it.
    a.reset();
    EXPECT_EQ(registry.findContent(0x7FFFFFFF), nullptr);
}

}  // namespace

namespace {

// Hears the registry's state changes; the first it hears can take another listener out.
struct StateProbe : ModifiedStateListener {
    std::vector<uint8_t> heard;
    PictureRegistry* registry = nullptr;
    ModifiedStateListener* removeOnFirst = nullptr;
    void modifiedStateChanged(uint8_t state) override {
        heard.push_back(state);
        if (removeOnFirst && registry) registry->removeStateListener(std::exchange(removeOnFirst, nullptr));
    }
};

}  // namespace

TEST_F(PictureRegistryTest, StateListenersHearRealChangesAndSavedStatesComeBackByKey) {
    StateProbe first, second;
    // The set is ordered by address: the one told first takes the other out.
    StateProbe* earlier = std::less<StateProbe*>()(&first, &second) ? &first : &second;
    StateProbe* later = earlier == &first ? &second : &first;
    earlier->registry = &registry;
    earlier->removeOnFirst = later;
    registry.addStateListener(&first);
    registry.addStateListener(&second);

    registry.setModifiedState(0);
    EXPECT_TRUE(first.heard.empty() && second.heard.empty()) << "the state it has already: nobody is told";
    registry.setModifiedState(3);
    EXPECT_EQ(earlier->heard, std::vector<uint8_t>{3});
    EXPECT_TRUE(later->heard.empty()) << "taken out while the first was told";
    EXPECT_EQ(registry.modifiedState(), 3);
    registry.setModifiedState(3);
    EXPECT_EQ(earlier->heard.size(), 1u);

    // Saved states: 50 deep, the newest first, only under its own key; the listeners are
    // not told.
    for (int32_t key = 1; key <= 51; ++key) {
        registry.changeState.setChanged(uint8_t(key % 2 ? 1 : 0));
        registry.pushSavedState(key);
    }
    EXPECT_EQ(registry.changeState.history().size(), 50u);
    registry.changeState.setChanged(7);
    EXPECT_EQ(registry.popSavedState(50), 12) << "not the newest key";
    EXPECT_EQ(registry.modifiedState(), 7);
    EXPECT_EQ(registry.popSavedState(51), 0);
    EXPECT_EQ(registry.modifiedState(), 1);
    EXPECT_EQ(registry.popSavedState(50), 0);
    EXPECT_EQ(registry.modifiedState(), 0);
    EXPECT_EQ(earlier->heard.size(), 1u);
    for (int32_t key = 49; key >= 2; --key) EXPECT_EQ(registry.popSavedState(key), 0);
    EXPECT_EQ(registry.popSavedState(1), 12) << "the oldest was dropped";
    registry.removeStateListener(&first);
    registry.removeStateListener(&second);
}
