/*
 * Checks the copying of colours between two colour tables, including what happens when the
 * destination already has a colour of the same name. Each test starts from two scratch tables with
 * the built-in colours, the source also holding Gold and Mix, and an empty map. A transfer reports
 * its outcome as a code, gives the destination's id through a pointer and records it in the map.
 * The tests then read the destination back to confirm what was made, reused, overwritten or
 * refused.
 */
#include "colour/colour_transfer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "colour/colour_model.h"
#include "colour/colour_objects.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/multi_ink_colours.h"
#include "colour/tests/colour_test_support.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"

namespace {

// Cyan is one of the built-in colours. The other two ids are requested when the source is filled,
// and the set-up asserts that they were granted.
constexpr int16_t kCyan = 5, kGold = 10, kMix = 11;

// The id goes in as the wanted one, or kNoColour to let the list choose, and comes back as the one
// given.
int16_t add(ColourTable* table, const ColourDefinition& colour, int16_t id = kNoColour) {
    colourListOf(table)->addColourDefinition(colour, &id);
    return id;
}

OrdinaryColour spot(const char* name, std::vector<uint16_t> rgb) {
    OrdinaryColour c = modelColour(name, kRgbModel, rgb);
    const uint32_t spotProperty = 1;
    const int32_t on = 1;
    c.setProperty(&spotProperty, &on);
    return c;
}

// The colour is added before its inks, because every ink record refers to it by id. The shares
// stay zero, as these tests look only at which inks are used.
int16_t addMix(ColourTable* table, const char* name, std::initializer_list<int16_t> inks, int16_t id = kNoColour) {
    MultiInkColour mix;
    mix.setName(name);
    const int16_t made = add(table, mix, id);
    for (int16_t ink : inks) {
        InkSourceRecord r{};
        r.colourId = made;
        r.inkColourId = ink;
        EXPECT_NE(addComponent(table, &r), 0);
    }
    return made;
}

// The source holds Gold, a spot colour, and Mix of cyan and Gold; the destination only
// the built-in colours.
class ColourTransferTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        source = newScratchColourTable();
        destination = newScratchColourTable();
        ASSERT_TRUE(addBuiltInColours(*source->ownedList));
        ASSERT_TRUE(addBuiltInColours(*destination->ownedList));
        ASSERT_EQ(add(source, spot("Gold", {0xFFFF, 0xC000, 0}), kGold), kGold);
        ASSERT_EQ(addMix(source, "Mix", {kCyan, kGold}, kMix), kMix);
        // Starts at size zero, so a test can tell from the size whether a transfer wrote to it.
        map = HandleNewClear(0);
    }
    void TearDown() override {
        HandleDispose(map);
        // The tables go before the base tear-down, while the colour-model services are still
        // running.
        deleteColourTableHolder(&source);
        deleteColourTableHolder(&destination);
        ColourTest::TearDown();
    }
    // The map is an array of 16-bit destination ids indexed by source id. Gold, id 10, sits at
    // byte 20, so the map must hold at least 22 bytes; an id beyond its end counts as not mapped.
    int16_t mapped(int16_t id) {
        if (HandleSize(map) < (id + 1) * 2) return kNoColour;
        int16_t out;
        std::memcpy(&out, *map + id * 2, 2);
        return out;
    }

    ColourTable* source = nullptr;
    ColourTable* destination = nullptr;
    Handle map;
};

// The same transfer is tried three times: refused while creating is forbidden, then made, then
// answered with the existing colour because it is equal.
TEST_F(ColourTransferTest, AMissingColourIsMadeAndThenFoundAsItIs) {
    // Gold's halftone as a print left it (screen 2, 85 at 45 degrees) and its settings record.
    uint8_t halftone[24] = {2, 0, 0, 0, 2, 2, 7, 9, 0, 0, 85, 0, 0, 0, 45, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    // Includes a negative number and both 32-bit extremes, so a copy that narrows the values or
    // drops their sign is noticed.
    const int32_t settings[6] = {7, -2, 3, 0x7FFFFFFF, int32_t(0x80000000), 1};
    ASSERT_EQ(setColourHalftone(source, kGold, halftone), 0);
    ASSERT_EQ(setColourSettings(source, kGold, settings), 0);
    int16_t id = kNoColour;
    EXPECT_EQ(transferColour(source, kGold, destination, kTransferNoCreate, map, &id), kTransferRefused);
    EXPECT_EQ(colourIdOfName(destination, "Gold", 0), kNoColour);
    EXPECT_EQ(HandleSize(map), 0) << "a refusal writes nothing";

    ASSERT_EQ(transferColour(source, kGold, destination, 0, map, &id), kTransferMade);
    // An id with the top bit set does not stand for a usable colour; the same bit makes the source
    // id 0x8005 fail below.
    ASSERT_FALSE(id & 0x8000);
    EXPECT_EQ(colourIdOfName(destination, "Gold", 0), id);
    EXPECT_EQ(mapped(kGold), id);
    uint8_t equal = 0;
    ASSERT_EQ(compareColours(source, kGold, destination, id, &equal), 0);
    EXPECT_TRUE(equal);
    uint8_t halftoneMade[24] = {};
    int32_t settingsMade[6] = {};
    ASSERT_EQ(getColourHalftone(destination, id, halftoneMade), 0);
    ASSERT_EQ(getColourSettings(destination, id, settingsMade), 0);
    EXPECT_EQ(std::memcmp(halftoneMade, halftone, sizeof halftone), 0) << "the whole halftone record";
    EXPECT_EQ(std::memcmp(settingsMade, settings, sizeof settings), 0) << "the whole settings record";

    int16_t again = kNoColour;
    // Emptied so that the entry checked below can only come from the second transfer.
    HandleSetSize(map, 0);
    EXPECT_EQ(transferColour(source, kGold, destination, 0, map, &again), kTransferUsedAsIs);
    EXPECT_EQ(again, id);
    EXPECT_EQ(mapped(kGold), id);

    EXPECT_EQ(transferColour(source, int16_t(0x8005), destination, 0, map, &again), kTransferFailed);
    EXPECT_EQ(transferColour(source, kGold, nullptr, 0, map, &again), kTransferFailed);
    // With kTransferGivenId the id pointer is an input too, so a null one fails.
    EXPECT_EQ(transferColour(source, kGold, destination, kTransferGivenId, map, nullptr), kTransferFailed);
}

// Only Mix is asked for, yet Gold has to arrive as well, because the destination has no such ink.
// Cyan is already there as a built-in colour.
TEST_F(ColourTransferTest, AMultiInkColourBringsItsInksAlong) {
    int16_t id = kNoColour;
    ASSERT_EQ(transferColour(source, kMix, destination, 0, map, &id), kTransferMade);
    const int16_t gold = colourIdOfName(destination, "Gold", 0);
    ASSERT_NE(gold, kNoColour);
    EXPECT_EQ(componentCount(destination, id), 2);
    bool usesGold = false;
    // Component ids form a chain that ends at 0. The ink must be the destination's id for Gold,
    // which need not be the source's 10.
    for (int32_t c = firstComponentId(destination, id); c != 0; c = nextComponentIdOf(destination, c)) {
        InkSourceRecord r{};
        ASSERT_TRUE(componentById(destination, c, &r));
        usesGold = usesGold || r.inkColourId == gold;
    }
    EXPECT_TRUE(usesGold);
}

TEST_F(ColourTransferTest, OverwritingAnInkInUseKeepsOrRemovesItsUses) {
    // The destination's Gold is an ink of its Blend; the source's Gold is a process colour.
    const int16_t gold = add(destination, spot("Gold", {0x1000, 0x1000, 0x1000}));
    const int16_t blend = addMix(destination, "Blend", {gold});
    ColourResource* entry = colourEntryOf(source, kGold);
    // The change is made on a copy and handed to the list as a replacement, so the stored
    // definition is not edited in place.
    auto process = entry->definition->copyColourDefinition();
    const uint32_t spotProperty = 1;
    const int32_t off = 0;
    static_cast<ColourObject*>(process.get())->setProperty(&spotProperty, &off);
    colourListOf(source)->replaceColourDefinition(*entry, *process, 1);

    int16_t id = kNoColour;
    // Without kTransferRemoveInkUses the overwrite leaves Blend its one ink and says so in its
    // code. The second call adds the flag, and Blend drops to no inks.
    EXPECT_EQ(transferColour(source, kGold, destination, kTransferOverwrite, map, &id), kTransferInkUsesKept);
    EXPECT_EQ(componentCount(destination, blend), 1);
    EXPECT_EQ(transferColour(source, kGold, destination, kTransferOverwrite | kTransferRemoveInkUses, map, &id),
              kTransferInkUsesRemoved);
    // Overwriting keeps the destination's id, so whatever refers to that colour still finds it.
    EXPECT_EQ(id, gold);
    EXPECT_EQ(componentCount(destination, blend), 0);
    uint8_t equal = 0;
    ASSERT_EQ(compareColours(source, kGold, destination, gold, &equal), 0);
    EXPECT_TRUE(equal) << "the definition was copied";
}

// The two colours called Mix differ in kind: ordinary in the destination, multi-ink in the source.
// kTransferKeepKind turns the overwrite into a refusal, and kTransferAllowKindChange lifts that
// again.
TEST_F(ColourTransferTest, AColourOfAnotherKindIsOverwrittenOnlyWithLeave) {
    const int16_t mix = add(destination, spot("Mix", {1, 2, 3}));
    int16_t id = kNoColour;
    EXPECT_EQ(transferColour(source, kMix, destination, kTransferOverwrite | kTransferKeepKind, map, &id),
              kTransferRefused);
    EXPECT_EQ(transferColour(source, kMix, destination, kTransferOverwrite | kTransferKeepKind | kTransferAllowKindChange,
                             map, &id),
              kTransferOverwritten);
    EXPECT_EQ(id, mix);
    // The id is unchanged while the definition behind it is now a multi-ink one.
    EXPECT_EQ(colourObjectOf(destination, mix)->colourDefinitionType(), ColourDefinitionType::multiInk);
}

}  // namespace
