// Frame codes, the frame-style table of a document and the hooks that ask modules about
// their frame styles.
#include "pictures/frames/frame_style_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/startup_stage.h"
#include "document/tests/project_test_support.h"
#include "document/tests/scoped_test_document.h"
#include "items/group_item.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "pictures/tests/frame_hook_module.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

namespace {

// Tests add 1, 2 or 3 to this value so that entries made in one table stay distinguishable when
// read back with frameStyleValue.
constexpr uint32_t kOwner = moduleIdOf("VKVT");

// Keys come in table order, unsorted, so comparisons against this list also check where an entry
// was added and that a removal keeps the others in sequence.
std::vector<int16_t> keysOf(const DocumentRecord& document) {
    std::vector<int16_t> keys;
    for (const FrameStyleEntry& e : frameStyleEntries(&document)) keys.push_back(e.key);
    return keys;
}

TEST(FrameCode, SplitsIntoKindAndValue) {
    struct Case { int16_t code, value, kind; };
    // Kinds 0 and 1 span 8000 codes each, and kind 2 takes everything from 16000 up. That is why
    // INT16_MAX (32767) gives value 16767 in kind 2 rather than starting another band of 8000.
    const Case cases[] = {{0, 0, 0}, {7999, 7999, 0}, {8000, 0, 1}, {15999, 7999, 1}, {16000, 0, 2}, {16001, 1, 2},
                          {INT16_MAX, INT16_MAX - 16000, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const FrameCodeParts parts = splitFrameCode(c.code);
        EXPECT_EQ(parts.value, c.value);
        EXPECT_EQ(parts.kind, c.kind);
        // Joining the parts must give the code back, so both functions have to agree on the band
        // limits.
        EXPECT_EQ(frameCodeOf(parts.kind, parts.value), c.code);
    }
}

// The search for a key starts at the number of entries and counts down to the first one not in
// use. With no gaps the count itself is free, which gives 0, 1, 2 in turn.
TEST(FrameStyleTable, KeysAreTheHighestFreeFromTheEntryCountDown) {
    ScopedStartupFinished started;
    ScopedTestDocument doc;
    int16_t key = -1;
    addFrameStyle(kOwner, &key);
    EXPECT_EQ(key, 0) << "an empty table gives key 0";
    addFrameStyle(kOwner + 1, &key);
    EXPECT_EQ(key, 1);
    addFrameStyle(kOwner + 2, &key);
    EXPECT_EQ(key, 2);
    EXPECT_TRUE(removeFrameStyle(0));
    EXPECT_EQ(keysOf(doc.record()), (std::vector<int16_t>{1, 2}));
    // Two entries remain, with keys 1 and 2, so the search tries 2, then 1, then settles on 0.
    addFrameStyle(kOwner + 3, &key);
    EXPECT_EQ(key, 0) << "2 and 1 are taken, 0 is free";
    // The new entry goes to the end of the table even though its key is the lowest.
    EXPECT_EQ(keysOf(doc.record()), (std::vector<int16_t>{1, 2, 0}));
    EXPECT_EQ(frameStyleValue(&doc.record(), 0), static_cast<int32_t>(kOwner + 3));
    EXPECT_EQ(frameStyleValue(&doc.record(), 2), static_cast<int32_t>(kOwner + 2));
    // -1 is the answer for a missing entry as well as for a missing document.
    EXPECT_EQ(frameStyleValue(&doc.record(), 5), -1) << "an unknown key";
    EXPECT_EQ(frameStyleValue(nullptr, 0), -1) << "no document";
}

// A frame code names keys up to 16767: a table of that many entries and one more takes no
// further style, and the key given stays as it was.
TEST(FrameStyleTable, TheTableStopsAtTheLargestKeyAFrameCodeNames) {
    ScopedStartupFinished started;
    ScopedTestDocument doc;
    // With n entries the keys run from 0 to n - 1. The first pass therefore leaves exactly the
    // largest key free, while in the second that key is taken too and the table must stay at n
    // entries.
    for (const int32_t n : {int32_t{kLargestModuleFrameKey}, kLargestModuleFrameKey + 1}) {
        SCOPED_TRACE(n);
        std::vector<FrameStyleEntry> entries(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) entries[size_t(i)] = {kOwner, static_cast<int16_t>(i), {0, 0}};
        Handle block = HandleNew(n * static_cast<int32_t>(sizeof(FrameStyleEntry)));
        ASSERT_NE(block, nullptr);
        std::memcpy(*block, entries.data(), entries.size() * sizeof(FrameStyleEntry));
        doc.record().tagList.set(kFrameStyleTableCode, kFrameStyleTableIndex, block);
        // No key is negative, so -7 still being there shows that the refused call did not write
        // its result.
        int16_t key = -7;
        addFrameStyle(kOwner, &key);
        const bool fits = n == kLargestModuleFrameKey;
        EXPECT_EQ(key, fits ? kLargestModuleFrameKey : -7);
        EXPECT_EQ(frameStyleEntries(&doc.record()).size(), size_t(fits ? n + 1 : n));
    }
}

TEST(FrameStyleTable, RemovingAMissingKeyChangesNothingAndClosesItsGroup) {
    ScopedStartupFinished started;
    ScopedTestDocument doc;
    EXPECT_FALSE(removeFrameStyle(3)) << "no table";
    int16_t key = -1;
    addFrameStyle(kOwner, &key);
    // Taken after the add, so that a removal which finds nothing must leave the nesting as it was;
    // a group left open would show as a greater depth.
    const int32_t depth = undoNestingDepth();
    EXPECT_FALSE(removeFrameStyle(3));
    EXPECT_EQ(undoNestingDepth(), depth);
    EXPECT_EQ(keysOf(doc.record()), std::vector<int16_t>{0});
    // The entry points out of a block of damaged length reads only whole entries.
    Handle block = doc.record().tagList.get(kFrameStyleTableCode, kFrameStyleTableIndex);
    ASSERT_NE(block, nullptr);
    // An entry takes 8 bytes, so 13 bytes hold one whole entry and a remainder of 5.
    ASSERT_EQ(HandleResize(block, 13), noErr);
    EXPECT_EQ(keysOf(doc.record()), std::vector<int16_t>{0}) << "5 bytes past the entry are not read";
}

TEST(FrameStyleTable, StartUpRegistersInTheDefaultsWhichAWindowlessDocumentAsks) {
    ScopedTestDocument doc;
    DocumentRecord* defaults = documentTable().documentAtIndex(scrapDocumentIndex);
    ASSERT_NE(defaults, nullptr);
    const int16_t stage = startupStage;
    // At this stage addFrameStyle writes to the defaults document instead of the current one. The
    // old stage is put back before the checks, since it is a global that later tests share.
    startupStage = kStartupRunning;
    int16_t key = -1;
    addFrameStyle(kOwner, &key);
    startupStage = stage;
    EXPECT_EQ(currentDocumentIndex, doc.index()) << "the document is current again";
    EXPECT_TRUE(keysOf(doc.record()).empty());
    EXPECT_EQ(keysOf(*defaults), std::vector<int16_t>{0});
    EXPECT_EQ(frameStyleValue(&doc.record(), key), -1) << "a document with a window keeps to its own";
    // A document with a standalone view counts as windowless, and its lookups then reach the table
    // of the defaults.
    StandaloneViewState view{};
    doc.record().standaloneView = &view;
    EXPECT_EQ(frameStyleValue(&doc.record(), key), static_cast<int32_t>(kOwner));
    // The view is a local destroyed before doc, so the record must not keep pointing at it.
    doc.record().standaloneView = nullptr;
    // The defaults are not owned by the scoped document, so their table would otherwise stay for
    // the tests that follow.
    defaults->tagList.remove(kFrameStyleTableCode, kFrameStyleTableIndex);
}

TEST(FrameStyleTable, TheAddOnEntriesClearTheErrorPair) {
    ScopedStartupFinished started;
    ScopedTestDocument doc;
    setLastError(5, 1);
    int16_t key = -1;
    apiAddFrameStyleLater(kOwner, &key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(lastErrorCode(), 0);
    setLastError(5, 1);
    EXPECT_EQ(apiRemoveFrameStyle(0), 1);
    EXPECT_EQ(lastErrorCode(), 0);
    // The key went with the removal above, so this one finds nothing and answers 0.
    EXPECT_EQ(apiRemoveFrameStyleLater(0), 0);
}

// A test module: it answers hook 393 and 59 for key 4 by the item, and keeps what it saw.
struct Seen {
    void* item;
    int16_t key;
    uint8_t callerByte;
};
// Hook handlers are plain functions that receive only the block, so what they record and whom they
// refuse has to be global.
std::vector<Seen> gSeen;
ItemObject* gRefused = nullptr;
// Serves both hooks. The block carries an object reference, which is turned back into a pointer so
// that tests can compare it with their own items.
int32_t answerFrameQuery(void* block) {
    auto* b = static_cast<FrameStyleQueryBlock*>(block);
    ItemObject* item = static_cast<ItemObject*>(ObjectFromRef(b->item));
    gSeen.push_back({item, b->key, b->callerByte});
    b->answer = b->key == 4 && item != gRefused ? 1 : 0;
    b->mark = 7;
    return 0;
}

struct HookModule : FrameHookModule {
    // The globals outlive each test, so they are reset here to keep one test's questions and
    // refusal out of the next.
    HookModule() : FrameHookModule(answerFrameQuery, answerFrameQuery) {
        gSeen.clear();
        gRefused = nullptr;
    }
};

TEST(ModuleFrameStyles, ModulesAreAskedItemByItem) {
    ScopedTestDocument doc;
    HookModule module;
    ItemObject box;
    box.shapeCode = 5;
    EXPECT_TRUE(moduleFrameApplies(&box, 4, 2, 9));
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].item, &box);
    EXPECT_EQ(gSeen[0].key, 4);
    EXPECT_EQ(gSeen[0].callerByte, 9);
    EXPECT_FALSE(moduleFrameApplies(&box, 3, 2, 0)) << "the module refuses key 3";
    EXPECT_TRUE(moduleFrameApplies(&box, 3, 0, 0)) << "mode 0 asks nobody";
    EXPECT_FALSE(moduleFrameApplies(&box, 4, 1, 0)) << "mode 1 is no mode of hook 393";
    // Only the two mode 2 calls reached the module; modes 0 and 1 were settled without asking it.
    EXPECT_EQ(gSeen.size(), 2u);

    uint8_t mark = 0;
    EXPECT_TRUE(moduleFrameOffered(&box, 4, 2, &mark));
    EXPECT_EQ(mark, 7) << "the module's mark";
    // The module would refuse key 3, so the true result can only come from the item's shape code
    // 5; with code 1 the same call fails.
    EXPECT_TRUE(moduleFrameOffered(&box, 3, 1, nullptr)) << "mode 1: the shape of built-in frames";
    box.shapeCode = 1;
    EXPECT_FALSE(moduleFrameOffered(&box, 3, 1, nullptr));
    // Mode 3 is refused even for key 4, which the module accepts.
    EXPECT_FALSE(moduleFrameOffered(&box, 4, 3, nullptr));

    // A group: the first member that refuses ends the questions.
    GroupItem group;
    ItemObject* first = new ItemObject;
    ItemObject* second = new ItemObject;
    group.members = {first, second};
    gSeen.clear();
    gRefused = first;
    EXPECT_FALSE(moduleFrameApplies(&group, 4, 2, 0));
    ASSERT_EQ(gSeen.size(), 1u) << "the second member is not asked";
    gRefused = nullptr;
    gSeen.clear();
    EXPECT_TRUE(moduleFrameOffered(&group, 4, 2, nullptr));
    // A group is accepted only when every member is, so with no refusal both are asked.
    EXPECT_EQ(gSeen.size(), 2u);
}

TEST(ModuleFrameStyles, BuiltinFramesTakeTheirShapeInEveryMember) {
    ItemObject box;
    box.shapeCode = 5;
    EXPECT_TRUE(itemTakesBuiltinFrames(&box));
    box.shapeCode = 2;
    EXPECT_FALSE(itemTakesBuiltinFrames(&box));
    GroupItem group;
    // No member refuses, so the group passes, whereas a null item is refused.
    EXPECT_TRUE(itemTakesBuiltinFrames(&group)) << "an empty group";
    ItemObject* a = new ItemObject;
    ItemObject* b = new ItemObject;
    a->shapeCode = 5;
    b->shapeCode = 1;
    group.members = {a, b};
    EXPECT_FALSE(itemTakesBuiltinFrames(&group));
    b->shapeCode = 5;
    EXPECT_TRUE(itemTakesBuiltinFrames(&group));
    EXPECT_FALSE(itemTakesBuiltinFrames(nullptr));
}

}  // namespace
