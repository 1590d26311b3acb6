/*
 * Tests how colours move from one colour list to another: merging a whole list, appending by name,
 * reading a stored block, and the ColourAppender that picks a source for a document. Ids mean
 * something only inside their own list, so the helpers find colours by name and the tests then
 * check which id each one has. The recurring trap is a multi-ink colour, whose inks are ids that
 * must be translated into the target's ids. Blocks from streamOf are owned by the test that asked
 * for them and are disposed of there.
 */
#include "colour/colour_appender.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/tests/colour_test_support.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/api_error.h"

namespace {

// A failed assertion leaves only this helper, not the test that called it, so the test goes on
// with the colour missing.
void add(ColourResourceList& list, int32_t id, const ColourDefinition& colour) {
    int32_t out = 0;
    ASSERT_EQ(list.addColourDefinition(colour, id, &out), kResourceDone);
}

// A multi-ink colour of the name whose ink sources (numbered from firstInkId) use the inks.
MultiInkColour multiInk(const char* name, std::vector<int16_t> inks, int32_t share, int32_t firstInkId = 1) {
    // Every ink gets the same share. The share is copied bytewise because the record holds it as
    // raw bytes, and shareOf below reads it back in the same way.
    MultiInkColour colour;
    colour.setName(name);
    for (int16_t ink : inks) {
        InkSourceRecord r{};
        r.inkColourId = ink;
        std::memcpy(r.shareData, &share, sizeof share);
        colour.addInkSourceRecord(firstInkId++, r);
    }
    return colour;
}

// Matches upper and lower case exactly and gives kNoColourId for an absent name, which the tests
// use to prove that a colour is gone.
int16_t idOf(const ColourResourceList& list, const char* name) {
    return list.exchange().findColourIdByName(name, kColourFlagExactCase);
}

// The pointer is borrowed from the list's entry, so fetch it again after a merge, which may have
// replaced or removed the colour. An absent name gives null.
const ColourDefinition* definitionOf(const ColourResourceList& list, const char* name) {
    const ColourResource* entry = list.store().colourById(idOf(list, name));
    return entry ? entry->definition.get() : nullptr;
}

// A null a, as definitionOf gives for an absent colour, compares as unequal instead of crashing; b
// must be a ColourObject, or the reference cast throws.
bool sameAs(const ColourDefinition* a, const ColourDefinition& b) {
    const auto* x = dynamic_cast<const ColourObject*>(a);
    return x && x->isEqual(dynamic_cast<const ColourObject&>(b));
}

std::vector<InkSourceRecord> inksOf(const ColourDefinition* colour) {
    std::vector<InkSourceRecord> inks;
    if (!colour) return inks;
    // Ink source id 0 marks the end of the chain, so no real ink source can have it.
    for (int32_t id = colour->firstInkSourceId(); id != 0; id = colour->nextInkSourceId(id)) {
        InkSourceRecord r{};
        colour->inkSourceRecord(id, r);
        inks.push_back(r);
    }
    return inks;
}

// Names come in list order, so comparing two results also checks that the order is the same.
std::vector<std::string> namesOf(const ColourResourceList& list) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.count(); ++i) names.push_back(list.resourceAtIndex(i)->name());
    return names;
}

Handle streamOf(const ColourResourceList& list) {
    Handle block = exportColourList(list);
    EXPECT_NE(block, nullptr);
    return block;
}

// The names of the colours a list takes from a block, the reader's own way.
std::vector<std::string> importedNames(Handle block) {
    ColourResourceList list;
    // HandleDuplicate replaces the handle in copy with a new one. The import then works on the
    // duplicate, and disposing of it leaves the caller's block usable.
    Handle copy = block;
    EXPECT_EQ(HandleDuplicate(&copy), noErr);
    EXPECT_EQ(importColourList(list, copy, true), 1);
    HandleDispose(copy);
    return namesOf(list);
}

// The two Teals share a name but not a model, which makes Teal the colour that a merge by name has
// to update rather than add.
const OrdinaryColour kTealCmyk = modelColour("Teal", kCmykModel, {0xFFFF, 0, 0x8000, 0});
const OrdinaryColour kTealRgb = modelColour("Teal", kRgbModel, {0, 0x8000, 0x8000});
const OrdinaryColour kSky = modelColour("Sky", kRgbModel, {0x8000, 0xC000, 0xFFFF});
const OrdinaryColour kOld = modelColour("Old", kRgbModel, {0x1000, 0x1000, 0x1000});

// The target holds Old with the multi-ink Mist of it, and Teal under the id that the
// source's Sky has; the source holds another Teal, Sky and the multi-ink Sea of Sky.
class ColourAppenderTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        ASSERT_TRUE(addBuiltInColours(target));
        add(target, 20, kOld);
        add(target, 21, kTealCmyk);
        add(target, 22, multiInk("Mist", {20}, 0x4000));
        ASSERT_TRUE(addBuiltInColours(source));
        // Id 21 is Sky here but Teal in the target. If Sea's ink id were copied as it stands, Sea
        // would be mixed from Teal in the target.
        add(source, 21, kSky);
        add(source, 30, kTealRgb);
        add(source, 31, multiInk("Sea", {21}, 0x8000));
        // A value of its own lets the merge test see that the header word is carried over too.
        source.headerWord = 7;
    }

    ColourResourceList target;
    ColourResourceList source;
};

TEST_F(ColourAppenderTest, MergeByNameBringsTheTargetInLineAndMapsInksByName) {
    // The source holds three colours beyond the built-in ones: Sky, Teal and Sea. After the merge
    // the target must hold exactly as many.
    const size_t builtIn = namesOf(source).size() - 3;
    ASSERT_EQ(mergeColourListByName(target, source), 0);
    EXPECT_EQ(idOf(target, "Old"), kNoColourId);
    EXPECT_EQ(idOf(target, "Mist"), kNoColourId) << "the multi-ink colour goes with its ink";
    EXPECT_EQ(idOf(target, "Teal"), 21) << "a colour both hold keeps the target's id";
    EXPECT_TRUE(sameAs(definitionOf(target, "Teal"), kTealRgb));
    const int16_t sky = idOf(target, "Sky");
    ASSERT_NE(sky, kNoColourId);
    // Teal keeps id 21 in the target, so Sky has to be given another id there.
    EXPECT_NE(sky, 21);
    const std::vector<InkSourceRecord> inks = inksOf(definitionOf(target, "Sea"));
    ASSERT_EQ(inks.size(), 1u);
    EXPECT_EQ(inks[0].inkColourId, sky) << "Sea's ink is the target's Sky, not the source's id";
    EXPECT_EQ(target.headerWord, 7u);
    EXPECT_EQ(namesOf(target).size(), builtIn + 3);

    // A second merge finds nothing to do.
    const std::vector<std::string> before = namesOf(target);
    // Both the order of the names and Sky's id must survive, so a repeated merge may not remove a
    // colour and add it again.
    ASSERT_EQ(mergeColourListByName(target, source), 0);
    EXPECT_EQ(namesOf(target), before);
    EXPECT_EQ(idOf(target, "Sky"), sky);
}

// A multi-ink colour that differs only in the shares of its inks is a different colour
// to both merges: the one by name from another document and the one of a working copy.
TEST_F(ColourAppenderTest, AMultiInkColourDifferingOnlyInItsSharesIsUpdated) {
    // Returns 0 unless the colour has exactly one ink, so an ink source added by mistake beside
    // the old one fails the comparison as well.
    auto shareOf = [](const ColourDefinition* colour) {
        const std::vector<InkSourceRecord> inks = inksOf(colour);
        int32_t share = 0;
        if (inks.size() == 1) std::memcpy(&share, inks[0].shareData, sizeof share);
        return share;
    };
    ColourResourceList working(target);
    ColourResource* mist = working.store().colourById(22);
    ASSERT_NE(mist, nullptr);
    InkSourceRecord ink;
    ASSERT_TRUE(mist->definition->inkSourceRecord(mist->definition->firstInkSourceId(), ink));
    const int32_t stronger = 0x7000;
    std::memcpy(ink.shareData, &stronger, sizeof stronger);
    // Adding a record under an id that the colour already has replaces that record: Mist keeps one
    // ink while its share goes from 0x4000 to 0x7000.
    mist->definition->addInkSourceRecord(mist->definition->firstInkSourceId(), ink);
    ASSERT_EQ(mergeColourList(target, working), 0);
    EXPECT_EQ(shareOf(definitionOf(target, "Mist")), stronger) << "the working copy's share is saved";

    // The source needs its own Old for Mist to refer to. Its id is 40 there and 20 in the target,
    // so the ink must be matched by name, and only the share, 0x6000, really differs.
    add(source, 40, kOld);
    add(source, 41, multiInk("Mist", {40}, 0x6000, 5));
    ASSERT_EQ(mergeColourListByName(target, source), 0);
    EXPECT_EQ(idOf(target, "Mist"), 22);
    EXPECT_EQ(shareOf(definitionOf(target, "Mist")), 0x6000) << "the source's share comes across";
    const std::vector<InkSourceRecord> inks = inksOf(definitionOf(target, "Mist"));
    ASSERT_EQ(inks.size(), 1u);
    EXPECT_EQ(inks[0].inkColourId, 20) << "still the target's Old";
}

TEST_F(ColourAppenderTest, MergeByNameRefusesALockedTargetAndIgnoresItself) {
    const std::vector<std::string> before = namesOf(target);
    target.listeners().setLocked(true);
    EXPECT_EQ(mergeColourListByName(target, source), kApiLocked);
    // Unlocked again before the list is merged with itself, so that the 0 below comes from that
    // case and not from the lock.
    target.listeners().setLocked(false);
    EXPECT_EQ(namesOf(target), before);
    EXPECT_EQ(mergeColourListByName(target, target), 0);
    EXPECT_EQ(namesOf(target), before);
}

TEST_F(ColourAppenderTest, AppendingByNameKeepsOtherColoursAndGivesInkSourcesIdsOfTheTarget) {
    // The target's Mist, Sea and Fog use ink sources of their own; the source's changed Sea
    // arrives with the first ink source id of the source's pool, which Mist holds here.
    add(target, 23, kSky);
    add(target, 24, multiInk("Sea", {23}, 0x2000));
    add(target, 25, multiInk("Fog", {23}, 0x3000));
    add(source, 32, multiInk("Haze", {21}, 0x1000));
    MultiInkColour sea = multiInk("Sea", {21}, 0x8000);
    // Makes the source's Sea differ from the target's in more than its ink and share. It is put in
    // by replacing the definition of entry 31.
    sea.extra[0] = 1;
    ASSERT_EQ(source.exchange().replaceColourDefinition(*source.store().colourById(31), sea, 0), kResourceDone);
    const std::vector<int16_t> changed = appendColoursByName(target, source);
    // The returned ids are the target's: Teal at 21 and Sea at 24 were updated, and Haze is new.
    // Sky is not among them, because the target's Sky at 23 is already the same. A set is
    // compared, so the order of the ids does not matter.
    EXPECT_EQ(std::set<int16_t>(changed.begin(), changed.end()),
              (std::set<int16_t>{21, 24, idOf(target, "Haze")}));
    EXPECT_NE(idOf(target, "Old"), kNoColourId) << "appending removes nothing";
    EXPECT_TRUE(sameAs(definitionOf(target, "Teal"), kTealRgb));
    std::set<int32_t> inkIds;
    int32_t count = 0;
    for (const char* name : {"Sea", "Fog", "Haze", "Mist"}) {
        const ColourDefinition* colour = definitionOf(target, name);
        ASSERT_NE(colour, nullptr) << name;
        // The count goes up for each ink source while the set keeps only distinct ids; the two
        // numbers differ as soon as two colours share an ink source id.
        for (int32_t id = colour->firstInkSourceId(); id != 0; id = colour->nextInkSourceId(id), ++count)
            inkIds.insert(id);
        for (const InkSourceRecord& r : inksOf(colour)) EXPECT_NE(target.store().colourById(r.inkColourId), nullptr);
    }
    EXPECT_EQ(int32_t(inkIds.size()), count) << "ink source ids are unique within the list";
    // The source's Sea names ink 21, which is Teal in this list; the right ink is the target's Sky
    // at 23.
    EXPECT_EQ(inksOf(definitionOf(target, "Sea"))[0].inkColourId, 23);
}

TEST_F(ColourAppenderTest, ReadingAStoredBlockLeavesTheListWholeOnDamage) {
    Handle h = streamOf(source);
    const int32_t size = HandleSize(h);
    const std::vector<std::string> before = namesOf(target);
    // No block with a length of 0 counts as nothing to read and succeeds.
    EXPECT_EQ(readColourListFromHandle(target, nullptr, 0), 0);
    // A length beyond the handle's real size is refused, and the target keeps its colours.
    EXPECT_EQ(readColourListFromHandle(target, h, size + 1), -39);
    EXPECT_EQ(namesOf(target), before);
    // Three bytes short cuts into the end of the block, so the damage is met only after earlier
    // parts could be read; the target must still be as it was.
    EXPECT_EQ(readColourListFromHandle(target, h, size - 3), kApiStorageFailure);
    EXPECT_EQ(namesOf(target), before) << "a damaged record changes nothing";
    HandleDispose(h);

    h = streamOf(source);
    ASSERT_EQ(readColourListFromHandle(target, h, HandleSize(h)), 0);
    // A good block replaces the whole list, in the same order as a plain import into an empty one.
    EXPECT_EQ(namesOf(target), importedNames(h));
    EXPECT_EQ(idOf(target, "Old"), kNoColourId) << "the list holds the block's colours alone";
    EXPECT_NE(idOf(target, "Sea"), kNoColourId);
    HandleDispose(h);
}

TEST_F(ColourAppenderTest, IndexOfNamedColourIsTheListPosition) {
    const std::vector<std::string> names = namesOf(source);
    // The first name in the list is included so that position 0 is tested as a valid answer,
    // distinct from the -1 of an absent name.
    for (const std::string& name : {std::string("Sky"), std::string("Teal"), names.front()}) {
        const int32_t at = indexOfNamedColour(source, name);
        ASSERT_GE(at, 0) << name;
        EXPECT_EQ(names[size_t(at)], name);
    }
    EXPECT_EQ(indexOfNamedColour(source, "Nowhere"), -1);
    // The lookup is exact about case, so "sky" does not find Sky.
    EXPECT_EQ(indexOfNamedColour(source, "sky"), -1);
}

// The appender with each kind of source: the resource's list is filled and written into
// the target as a whole; registering merges the resource's colours into the target by name.
class ColourAppenderSourceTest : public ApplicationColoursTest {};

TEST_F(ColourAppenderSourceTest, TheResourceListComesFromTheSourceAndGoesToTheTarget) {
    ColourResourceList documentColours;
    ASSERT_TRUE(addBuiltInColours(documentColours));
    add(documentColours, 21, kSky);
    ColourTable* documentTable = newScratchColourTable();
    // This table gets Teal and the stream gets Sky, so the names in the result show which of the
    // two sources was used.
    ASSERT_TRUE(addBuiltInColours(*documentTable->ownedList));
    add(*documentTable->ownedList, 40, kTealRgb);
    Handle stream = streamOf(documentColours);

    DocumentRecord withTable(0, nullptr, 0, 0);
    // The records' own table pointers are kept aside while the test puts in its own, and go back
    // at the end.
    ColourTable* ownTable = withTable.model->colourTable;
    withTable.model->colourTable = documentTable;
    DocumentRecord withoutTable(1, nullptr, 0, 0);
    ColourTable* noTable = withoutTable.model->colourTable;
    withoutTable.model->colourTable = nullptr;
    const std::vector<std::string> fromStream = importedNames(stream);

    struct Case {
        const char* what;
        DocumentRecord* view;
        std::vector<std::string> expected;
    };
    // The stream is offered in all three cases. A document's own table wins over it, it is used
    // when the document has no table, and without a document the application's colours are taken.
    const std::vector<Case> cases = {
        {"the document's own table", &withTable, namesOf(*documentTable->ownedList)},
        {"the stream without a table", &withoutTable, fromStream},
        {"the application's defaults", nullptr, namesOf(listOf(application))},
    };
    for (const Case& c : cases) {
        ColourResourceList resource;
        // Old is in neither the table nor the stream, so its absence afterwards shows that the
        // resource list is refilled and not added to.
        add(resource, 50, kOld);
        ColourResourceList target;
        ColourAppender appender(c.view, target, 3);
        // Each appender in the loop is given the same handle, and the test disposes of it once
        // after the last of them.
        appender.setStreamHandle(stream, HandleSize(stream));
        EXPECT_EQ(appender.appendColourList(resource), 0) << c.what;
        EXPECT_EQ(namesOf(resource), c.expected) << c.what;
        EXPECT_EQ(namesOf(target), c.expected) << c.what;
    }
    HandleDispose(stream);
    // Restored before the scratch table is deleted; otherwise withTable would still point to the
    // deleted table when it goes out of scope.
    withTable.model->colourTable = ownTable;
    withoutTable.model->colourTable = noTable;
    deleteColourTableHolder(&documentTable);
}

TEST_F(ColourAppenderSourceTest, RegisteringMergesIntoTheTargetByName) {
    ColourResourceList target;
    ASSERT_TRUE(addBuiltInColours(target));
    add(target, 20, kTealCmyk);
    add(target, 21, kOld);
    ColourResourceList resource;
    // Sky has id 20 here, the id of the target's Teal. Teal must keep 20 and take the RGB
    // definition, while Sky still has to arrive.
    add(resource, 20, kSky);
    add(resource, 30, kTealRgb);
    ColourAppender appender(nullptr, target, 0);
    EXPECT_EQ(appender.registerAppendedColour(resource), 0);
    EXPECT_EQ(idOf(target, "Teal"), 20);
    EXPECT_TRUE(sameAs(definitionOf(target, "Teal"), kTealRgb));
    // Old is missing from the resource but stays in the target: registering adds and updates, and
    // unlike the full merge by name it removes nothing.
    EXPECT_NE(idOf(target, "Old"), kNoColourId);
    EXPECT_NE(idOf(target, "Sky"), kNoColourId);
}

}  // namespace
