/*
 * Drives a colour list from three sides: the list adds and removes records, its exchange looks up
 * names, walks colours and edits ink sources, and its store holds the name index, the ink source
 * id pool and the table core. Tests change one side and assert on another, since they share one
 * state. The later tests stream the table part out and back, then compare the component index with
 * the ink sources after a rebuild, replacements, a removal and a copy.
 */
#include "resources/colour_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileformat/handle_stream.h"
#include "resources/tests/test_colours.h"

namespace {

// Numbers the ink sources from 100 only provisionally, because adding the colour to a list
// renumbers them: inks 20, 21, 20 leave here as sources 100, 101, 102 and are 1, 2, 3 in the list.
TestColour multiInk(const std::string& name, std::vector<int16_t> inks) {
    TestColour c(name, ColourDefinitionType::multiInk);
    int32_t id = 100;
    for (int16_t ink : inks) {
        InkSourceRecord r;
        r.inkColourId = ink;
        c.addInkSourceRecord(id++, r);
    }
    return c;
}

// Follows the definition's own chain, so the ids come out in chain order, unsorted. An id of 0
// ends the chain and therefore cannot belong to an ink source.
std::vector<int32_t> inkIds(const ColourDefinition& d) {
    std::vector<int32_t> out;
    for (int32_t id = d.firstInkSourceId(); id != 0; id = d.nextInkSourceId(id)) out.push_back(id);
    return out;
}

TEST(ColourStore, ListsColoursByIdAndFindsThemByName) {
    ColourResourceList list;
    // The order of adding (30, 12, 20) differs from both id order and name order, so each
    // assertion below can tell which order a lookup follows.
    ASSERT_EQ(list.addColourDefinition(TestColour("blue"), 30, nullptr), 0);
    ASSERT_EQ(list.addColourDefinition(TestColour("Blue"), 12, nullptr), 0);
    ASSERT_EQ(list.addColourDefinition(TestColour("Apple"), 20, nullptr), 0);
    EXPECT_EQ(list.resourceAtIndex(0)->id, 12) << "ascending id";
    EXPECT_EQ(list.resourceIndexOfId(30), 2);
    ColourListExchange& x = list.exchange();
    EXPECT_EQ(x.findColourIdByName("BLUE", 0), 30) << "without regard to case: the first indexed";
    EXPECT_EQ(x.findColourIdByName("Blue", kColourFlagExactCase), 12);
    EXPECT_EQ(x.idOfName("blue", kColourFlagExactCase), 30);
    EXPECT_EQ(x.findColourIdByName("BLUE", kColourFlagExactCase), kNoColourId);
    // The answer here is a position, not an id: position 0 holds id 12, the exact match.
    EXPECT_EQ(list.findColourByName("Blue"), 0);
    EXPECT_TRUE(list.isColourNameFree("Green"));

    // Name order: Apple, then blue and Blue.
    EXPECT_EQ(x.nextColourByFlags(-1, kColourFlagAny, true), 20);
    // A start of -1 means before the first when walking forward and after the last when walking
    // back. The name order is 20, 30, 12, so the backward walk begins at 12.
    EXPECT_EQ(x.nextColourByFlags(-1, kColourFlagAny, false), 12);
    EXPECT_EQ(x.nextColourByFlags(20, kColourFlagAny, false), kNoColourId) << "nothing before the first";
    EXPECT_EQ(x.nextColourByFlags(20, kColourFlagAny, true), 30);
    EXPECT_EQ(x.nextColourByFlags(-1, kColourFlagExactCase, true), kNoColourId) << "0x8 alone accepts nothing";
    // An unknown start id gives the same answer as a walk that runs out, so the error word is what
    // tells them apart. After the next successful walk it reads 0 again.
    EXPECT_EQ(x.nextColourByFlags(77, 0, true), kNoColourId);
    EXPECT_EQ(x.colourErrorWord(), kColourErrorNoSuchColour);
    EXPECT_EQ(x.nextColourByFlags(-1, 0, true), 20);
    EXPECT_EQ(x.colourErrorWord(), 0);
}

TEST(ColourStore, PropertyFlagsFilterTheWalk) {
    ColourResourceList list;
    TestColour plain("a"), spot("b"), marked("c");
    spot.property = 0x80;
    marked.state = 0x4;
    list.addColourDefinition(plain, 10, nullptr);
    list.addColourDefinition(spot, 11, nullptr);
    list.addColourDefinition(marked, 12, nullptr);
    ColourListExchange& x = list.exchange();
    struct Case {
        uint32_t flags;
        int16_t want;
    };
    // With 0x8 the other bits act as a filter: 0x2 accepts property 0x80, 0x1 accepts state 0x4,
    // and 0x4 matches none of these three. Without 0x8 the first colour by name is taken, so 0x1 |
    // 0x2 still gives 10.
    const Case cases[] = {
        {0, 10}, {0x2 | 0x8, 11}, {0x1 | 0x8, 12}, {0x4 | 0x8, kNoColourId}, {0x1 | 0x2, 10},
    };
    for (const Case& c : cases) EXPECT_EQ(x.nextColourByFlags(-1, c.flags, true), c.want) << c.flags;
    // The start need not pass the filter itself: colour 10 is unmarked, yet the walk goes on from
    // it to 11.
    EXPECT_EQ(x.nextColourByFlags(10, 0x2 | 0x8, true), 11);
}

TEST(ColourStore, RenamingReindexesAndLocksRefuse) {
    ColourResourceList list;
    list.addColourDefinition(TestColour("old"), 10, nullptr);
    ColourListExchange& x = list.exchange();
    // The first argument is a position, while the name lookups answer ids: position 0 holds id 10.
    EXPECT_EQ(x.setColourDefinition(0, TestColour("new")), 0);
    EXPECT_EQ(x.findColourIdByName("old", 0), kNoColourId);
    EXPECT_EQ(x.findColourIdByName("new", 0), 10);
    EXPECT_EQ(x.setColourDefinition(0, TestColour("new")), 0);
    EXPECT_EQ(list.store().colourNameIndex.size(), 1u) << "the same name keeps one entry";
    // Indexing a pair that is already there adds nothing, and a negative id is not indexed, so the
    // size stays 1.
    x.indexColourName("new", 10);
    x.indexColourName("x", -3);
    EXPECT_EQ(list.store().colourNameIndex.size(), 1u);
    // A locked record refuses the change with 13 and keeps its name; the index must not move
    // either.
    list.resourceAtIndex(0)->listeners.lockedFlag = 1;
    EXPECT_EQ(x.setColourDefinition(0, TestColour("other")), 13);
    EXPECT_EQ(list.resourceAtIndex(0)->name(), "new");
    // Works on the index by id alone, and the lock set above does not hold it back.
    x.unindexColourId(10);
    EXPECT_TRUE(list.store().colourNameIndex.empty());
}

TEST(ColourStore, InkSourcesTakeIdsOfTheStore) {
    ColourResourceList list;
    list.addColourDefinition(TestColour("ink a"), 20, nullptr);
    list.addColourDefinition(TestColour("ink b"), 21, nullptr);
    int32_t at = 0;
    // The last argument receives the position of the new record, which resourceAtIndex takes
    // below; it is not the id 30.
    ASSERT_EQ(list.addColourDefinition(multiInk("mix", {20, 21, 20}), 30, &at), 0);
    auto& mix = static_cast<ColourResource&>(*list.resourceAtIndex(at));
    EXPECT_EQ(inkIds(*mix.definition), (std::vector<int32_t>{1, 2, 3})) << "numbered from 1 by the store";

    ColourListExchange& x = list.exchange();
    const int32_t added = x.addColourInkSource(30, 21);
    EXPECT_EQ(added, 4);
    EXPECT_TRUE(x.componentIndex().uses(21, 30));
    // Refusal is answered with 0, which cannot be mistaken for a new source because 0 ends the
    // chain.
    EXPECT_EQ(x.addColourInkSource(30, 30), 0) << "refused pair";
    EXPECT_EQ(x.addColourInkSource(20, 21), 0) << "an ordinary colour has no ink sources";
    // Takes the ink source id without naming its colour, which works because the ids are unique
    // across the store.
    x.removeColourInkSource(2);
    EXPECT_EQ(inkIds(*static_cast<ColourResource&>(*list.resourceAtIndex(at)).definition), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_TRUE(list.store().inkSourceIdPool.isFree(2));
    EXPECT_EQ(x.addColourInkSource(30, 20), 2) << "the freed id comes back";

    // The copy draws ids from its own pool, so the gap and reuse in the source list leave no trace
    // in its numbering.
    ColourResourceList copy(list);
    EXPECT_EQ(copy.count(), list.count());
    auto* copied = static_cast<ColourResource*>(copy.findResourceByIdOrFallback(30, -1));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(inkIds(*copied->definition), (std::vector<int32_t>{1, 2, 3, 4})) << "numbered afresh";
    EXPECT_EQ(copy.exchange().addColourInkSource(30, 21), 5) << "the copy's pool knows its ids";

    ColourResourceList assigned;
    assigned.addColourDefinition(TestColour("gone"), 50, nullptr);
    list.store().tableValue = 99;
    // Assignment replaces instead of merging: colour 50 goes, 20, 21 and 30 arrive, and the table
    // value and name lookup come with them.
    assigned.assignFrom(list);
    EXPECT_FALSE(assigned.containsId(50));
    EXPECT_EQ(assigned.count(), 3);
    EXPECT_EQ(assigned.store().tableValue, 99);
    EXPECT_EQ(assigned.exchange().findColourIdByName("mix", 0), 30);
}

TEST(ColourStore, CursorsWalkByIdAndEmptyWhenTheirColourGoes) {
    ColourResourceList list;
    for (int32_t id : {9, 15, 40}) list.addColourDefinition(TestColour("c" + std::to_string(id)), id, nullptr);
    ColourListExchange& x = list.exchange();
    ColourCursor c = x.newCursorAtFirst();
    EXPECT_EQ(c.id(), 9);
    c.next();
    EXPECT_EQ(c.id(), 15);
    EXPECT_EQ(c.definition()->colourDefinitionName(), "c15");
    c.previous();
    EXPECT_EQ(c.id(), 9);
    c.previous();
    EXPECT_TRUE(c.isEmpty());
    // No colour has id 10, and this cursor does not settle on a neighbour, unlike the table core's
    // cursor, which moves to the next higher id.
    EXPECT_TRUE(x.newCursorAt(10).isEmpty());
    ColourCursor d = x.newCursorAt(15);
    list.removeRecord(list.resourceIndexOfId(15), 0, 1);
    // With its own colour removed, the cursor becomes empty instead of moving on to 40.
    d.next();
    EXPECT_TRUE(d.isEmpty());
}

TEST(ColourTableCore, CursorsStepToTheNearestIds) {
    ColourTableCore core;
    EXPECT_TRUE(core.isEmpty());
    EXPECT_EQ(core.idPool.allocate(), 1);
    EXPECT_TRUE(core.newCursorAtFirst()->standsNowhere());
    for (int32_t id : {2, 5, 9}) core.records[id] = {id, 0, 0, 1};
    auto c = core.newCursorAt(3);
    EXPECT_EQ(c->current().id, 5) << "between two keys: the next higher";
    // The record is erased directly, without telling the cursor, so the cursor has to find its way
    // from the id 5 it stood on.
    core.records.erase(5);
    c->next();
    EXPECT_EQ(c->current().id, 9) << "its own element gone: the nearest id above, nothing skipped";
    c->next();
    EXPECT_TRUE(c->standsNowhere());
    auto b = core.newCursorAt(9);
    core.records.erase(9);
    // Record 7 did not exist when the cursor was placed at 9. Stepping back still lands on it, so
    // the neighbour is looked up at the time of the step.
    core.records[7] = {};
    b->previous();
    EXPECT_EQ(b->current().id, 7);
    b->previous();
    EXPECT_EQ(b->current().id, 2);
    b->previous();
    EXPECT_TRUE(b->standsNowhere());
    EXPECT_TRUE(core.newEmptyCursor()->standsNowhere());
}

TEST(ColourTableCore, StreamsAsTheTablePartOfItsList) {
    ColourResourceList list;
    // The list's value and the core's value differ (71 and 90), so writing or reading them in the
    // wrong order would show.
    list.store().tableValue = 71;
    ColourTableCore& core = list.store().colourTableCore;
    core.tableValue = 90;
    const int32_t id = core.idPool.allocate();
    core.records[id] = {1, 2, 3, 4};
    HandleStream out(64, 64);
    list.exchange().writeTablePart(out);
    Handle bytes = out.fitHandleToData();
    ColourResourceList read;
    {
        // The stream is opened with false and the test disposes the handle itself below; the
        // damaged bytes are opened with true and get no such call.
        HandleStream in(bytes, false);
        read.exchange().readTablePart(in);
    }
    EXPECT_EQ(read.store().tableValue, 71);
    EXPECT_EQ(read.store().colourTableCore.tableValue, 90);
    EXPECT_EQ(read.store().colourTableCore.records, core.records);
    EXPECT_FALSE(read.store().colourTableCore.idPool.isFree(id));
    HandleDispose(bytes);

    // A record under an id that the stored pool still counts as free.
    HandleStream bad(64, 64);
    bad.write(int32_t(68));
    SignedIdPool(1, 2147483646).write(bad);
    bad.write(int32_t(68));
    // This pool has handed out nothing, so the record 5 written next contradicts it, and the read
    // must throw.
    SignedIdPool(1, ColourTableCore::kLastId).write(bad);
    bad.write(int32_t(1));
    for (int32_t v : {5, 0, 0, 0}) bad.write(v);
    bad.write(int16_t(0));
    Handle badBytes = bad.fitHandleToData();
    HandleStream in(badBytes, true);
    EXPECT_THROW(read.exchange().readTablePart(in), ColourTableDamaged);
    EXPECT_EQ(read.store().colourTableCore.records, core.records) << "a refused read keeps the core";
}

}  // namespace

namespace {

TEST(ColourStore, TheComponentIndexFollowsReadsCopiesAndReplacedInks) {
    ColourResourceList list;
    list.addColourDefinition(TestColour("ink a"), 20, nullptr);
    list.addColourDefinition(TestColour("ink b"), 21, nullptr);
    list.addColourDefinition(TestColour("ink c"), 22, nullptr);
    int32_t at = 0;
    ASSERT_EQ(list.addColourDefinition(multiInk("mix", {20}), 30, &at), 0);
    ColourListExchange& x = list.exchange();
    EXPECT_FALSE(x.componentIndex().hasComponentKey(20)) << "an added record is indexed by the rebuild";
    x.rebuildComponentIndex();
    EXPECT_EQ(x.componentIndex().coloursUsing(20), (std::vector<int16_t>{30}));

    // Every ink the new definition brings is a use, so deleting that ink finds the mix.
    auto& mix = static_cast<ColourResource&>(*list.resourceAtIndex(at));
    ASSERT_EQ(x.replaceColourDefinition(mix, multiInk("mix", {20, 21, 22}), 1), 0);
    EXPECT_TRUE(x.componentIndex().uses(21, 30));
    EXPECT_TRUE(x.componentIndex().uses(22, 30));
    // Going from inks 20, 21, 22 to 21 alone must drop the keys 20 and 22, since colour 30 was
    // their last user.
    ASSERT_EQ(x.replaceColourDefinition(mix, multiInk("mix", {21}), 1), 0);
    EXPECT_FALSE(x.componentIndex().hasComponentKey(20)) << "an ink no longer used";
    EXPECT_FALSE(x.componentIndex().hasComponentKey(22));

    // Taking out one of two ink sources of one ink keeps the use.
    ASSERT_EQ(x.replaceColourDefinition(mix, multiInk("mix", {21, 21}), 1), 0);
    const ColourDefinition& twice = *static_cast<ColourResource&>(*list.resourceAtIndex(at)).definition;
    // Both sources name ink 21 but share a single use by colour 30, so that use may go only with
    // the last of them.
    x.removeColourInkSource(twice.firstInkSourceId());
    EXPECT_TRUE(x.componentIndex().uses(21, 30));

    ColourResourceList target;
    target.addColourDefinition(TestColour("kept"), 5, nullptr);
    list.store().tableValue = 99;
    // The target gains four colours beside its own one, and its component index is filled without
    // a separate rebuild.
    copyAllColours(target, list);
    EXPECT_EQ(target.count(), 5) << "the target's own colours stay";
    EXPECT_EQ(target.store().tableValue, 99);
    EXPECT_EQ(target.exchange().componentIndex().coloursUsing(21), (std::vector<int16_t>{30}));

    x.removeComponentUsesOfColour(static_cast<ColourResource&>(*list.resourceAtIndex(list.resourceIndexOfId(30))));
    EXPECT_FALSE(x.componentIndex().hasComponentKey(21));
}

}  // namespace
