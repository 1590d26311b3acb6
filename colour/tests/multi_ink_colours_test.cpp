/*
 * Checks the components that tie a multi-ink colour to the inks it is mixed from. Each component
 * has an id of its own and can be reached from two sides: from the colour it belongs to and from
 * the ink it uses. The tests change, remove and walk components, then follow what happens to them
 * when an ink is marked for removal or stops being a spot colour. The last test puts a module on
 * the hook bus and expects its answers in place of the table's.
 */
#include "colour/multi_ink_colours.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "colour/colour_list.h"
#include "colour/colour_objects.h"
#include "colour/colour_query.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "colour/tests/colour_test_support.h"
#include "modules/hook_bus.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"

namespace {

// Cyan and magenta must be among the ids that addBuiltInColours supplies; the other three colours
// are added by SetUp.
constexpr int16_t kCyan = 5, kMagenta = 6, kGold = 10, kMix = 20, kMix2 = 21;

InkSourceRecord component(int16_t colour, int16_t ink, int32_t shade) {
    // Cleared first, so that two records with the same contents compare equal. The shade is stored
    // as bytes and goes in and out through memcpy.
    InkSourceRecord r{};
    r.colourId = colour;
    r.inkColourId = ink;
    memcpy(r.shareData, &shade, 4);
    return r;
}

int32_t shadeOf(const InkSourceRecord& r) {
    int32_t shade;
    memcpy(&shade, r.shareData, 4);
    return shade;
}

// The standard colours, the spot colour Gold (flag bit 1 clear), Mix of cyan and Gold, and Mix2 of Gold.
class MultiInkColoursTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        table = newScratchColourTable();
        ASSERT_TRUE(addBuiltInColours(*table->ownedList));
        OrdinaryColour gold;
        gold.setName("Gold");
        add(kGold, gold);
        // Both mixes have to be in the table before their components, because addComponent refuses
        // a colour that is not multi-ink.
        for (int16_t id : {kMix, kMix2}) {
            MultiInkColour mix;
            mix.setName(id == kMix ? "Mix" : "Mix2");
            add(id, mix);
        }
        cyanInMix = addComponent(table, ptr(component(kMix, kCyan, 0x8000)));
        goldInMix = addComponent(table, ptr(component(kMix, kGold, 0x4000)));
        goldInMix2 = addComponent(table, ptr(component(kMix2, kGold, 0xFFFF)));
        ASSERT_TRUE(cyanInMix && goldInMix && goldInMix2);
    }
    void TearDown() override {
        AlertLogClear();  // also the responder
        deleteColourTableHolder(&table);
        ColourTest::TearDown();
    }
    void add(int16_t id, const ColourDefinition& colour) {
        int32_t out = 0;
        ASSERT_EQ(table->ownedList->addColourDefinition(colour, id, &out), kResourceDone);
    }
    const InkSourceRecord* ptr(const InkSourceRecord& r) {
        // Gives a temporary record an address to pass on. Each call overwrites the same member, so
        // the pointer is good only until the next one.
        held = r;
        return &held;
    }
    std::vector<int32_t> usersOf(int16_t ink) {
        std::vector<int32_t> ids;
        // The walk ends at id 0. The limit of 10 stops it if the links ever form a loop, so the
        // test fails and does not hang.
        for (int32_t id = firstComponentUsingInk(table, ink); id && ids.size() < 10; id = nextComponentUsingInk(table, id))
            ids.push_back(id);
        return ids;
    }

    ColourTable* table = nullptr;
    InkSourceRecord held{};
    int32_t cyanInMix = 0, goldInMix = 0, goldInMix2 = 0;
};

TEST_F(MultiInkColoursTest, ComponentsAreFoundChangedAndWalked) {
    InkSourceRecord r;
    ASSERT_EQ(componentById(table, goldInMix, &r), 1);
    EXPECT_EQ(r.colourId, kMix);
    EXPECT_EQ(r.inkColourId, kGold);
    EXPECT_EQ(shadeOf(r), 0x4000);
    InkSourceRecord untouched = component(1, 2, 3);
    // An unknown id returns 0 and leaves the caller's record as it was.
    EXPECT_EQ(componentById(table, 999, &untouched), 0);
    EXPECT_EQ(untouched, component(1, 2, 3));
    EXPECT_EQ(componentById(table, goldInMix, nullptr), 0);
    EXPECT_EQ(colourErrorWord(), 23);

    EXPECT_EQ(componentCount(table, kMix), 2);
    EXPECT_EQ(componentCount(table, kGold), 0);
    const int32_t first = firstComponentId(table, kMix);
    // Components of a colour are walked in rising id order, whatever order they were added in.
    EXPECT_EQ(first, std::min(cyanInMix, goldInMix));
    const int32_t second = nextComponentIdOf(table, first);
    EXPECT_EQ(second, std::max(cyanInMix, goldInMix));
    EXPECT_EQ(nextComponentIdOf(table, second), 0) << "the last of its colour";
    // The walk by ink crosses from one colour to another: Gold is in Mix and in Mix2.
    EXPECT_EQ(usersOf(kGold), (std::vector<int32_t>{goldInMix, goldInMix2}));
    EXPECT_EQ(usersOf(kMagenta), std::vector<int32_t>{});

    // The same ink: only the shade changes.
    EXPECT_EQ(setComponent(table, goldInMix, ptr(component(kMix, kGold, 0x1000))), 1);
    componentById(table, goldInMix, &r);
    EXPECT_EQ(shadeOf(r), 0x1000);
    // A new ink: the ties move with it.
    EXPECT_EQ(setComponent(table, goldInMix, ptr(component(kMix, kMagenta, 0x2000))), 1);
    EXPECT_EQ(usersOf(kGold), std::vector<int32_t>{goldInMix2});
    EXPECT_EQ(usersOf(kMagenta), std::vector<int32_t>{goldInMix});
    // Refused: to another colour, a multi-ink ink, a missing component, negative ids.
    EXPECT_EQ(setComponent(table, goldInMix, ptr(component(kMix2, kMagenta, 1))), 0);
    // A multi-ink colour cannot serve as an ink, so mixes do not nest.
    EXPECT_EQ(setComponent(table, goldInMix, ptr(component(kMix, kMix2, 1))), 0);
    EXPECT_EQ(setComponent(table, 999, ptr(component(kMix, kMagenta, 1))), 0);
    EXPECT_EQ(setComponent(table, goldInMix, ptr(component(kMix, -4, 1))), 0);
    EXPECT_EQ(addComponent(table, ptr(component(kGold, kCyan, 1))), 0) << "Gold is no multi-ink colour";
    EXPECT_EQ(addComponent(table, nullptr), 0);

    // Success is 0 here, unlike in the calls above, where 0 means refused; a missing component
    // gives 5.
    EXPECT_EQ(removeComponent(table, 999), 5);
    EXPECT_EQ(removeComponent(table, cyanInMix), 0);
    EXPECT_EQ(componentCount(table, kMix), 1);
    EXPECT_EQ(usersOf(kCyan), std::vector<int32_t>{});
}

TEST_F(MultiInkColoursTest, AnInkMarkedForRemovalLeavesEveryColourThatUsesIt) {
    EXPECT_EQ(markColourForRemoval(table, kGold), 1);
    // The components go at once, at marking: Mix drops from 2 to 1 and Mix2 from 1 to 0. The
    // colour itself waits for removeMarkedColours.
    EXPECT_EQ(componentCount(table, kMix), 1);
    EXPECT_EQ(componentCount(table, kMix2), 0);
    EXPECT_TRUE(colourIdExists(table, kGold)) << "still there until the marked colours go";
    EXPECT_TRUE(colourObjectOf(table, kGold)->marks() & kColourMarkDeletable);
    EXPECT_EQ(markColourForRemoval(table, 99), 0);
    EXPECT_EQ(colourErrorWord(), 24);
    EXPECT_EQ(markColourForRemoval(table, kMix), 1);
    EXPECT_EQ(usersOf(kCyan), std::vector<int32_t>{}) << "the mix no longer ties up its ink";
    // Gold and Mix go. Mix2 has lost its only ink but was not marked, so it is not counted.
    EXPECT_EQ(removeMarkedColours(table), 2);
    EXPECT_FALSE(colourIdExists(table, kGold));
}

TEST_F(MultiInkColoursTest, AnInkInUseAsksBeforeItStopsBeingASpotColour) {
    std::string asked;
    int16_t answer = 2;
    // The responder refers to asked and answer, which end with the test body, so TearDown drops it
    // through AlertLogClear. Answer 2 keeps the ink as it is, and 1 goes ahead.
    AlertSetResponder([&](const AlertRecord& a) {
        asked = a.text;
        return answer;
    });
    const uint32_t spot = 1;
    // The low 16 bits of the result give the spot state after the call: still 1, as the change was
    // refused.
    EXPECT_EQ(setSpotWithInkCheck(table, 0, kGold) & 0xFFFF, 1) << "kept a spot colour";
    // The alert names the first colour that uses the ink and mentions others, since Mix2 uses it
    // too.
    EXPECT_NE(asked.find("\"Gold\" is an ink of \"Mix\" and other"), std::string::npos) << asked;
    EXPECT_EQ(componentCount(table, kMix), 2);
    EXPECT_TRUE(colourObjectOf(table, kGold)->hasProperty(&spot));

    answer = 1;
    EXPECT_EQ(setSpotWithInkCheck(table, 0, kGold) & 0xFFFF, 0);
    // Going ahead removes Gold's components from both mixes, just as marking it for removal does.
    EXPECT_EQ(componentCount(table, kMix), 1);
    EXPECT_EQ(componentCount(table, kMix2), 0);
    EXPECT_FALSE(colourObjectOf(table, kGold)->hasProperty(&spot));
    asked.clear();
    EXPECT_EQ(setSpotWithInkCheck(table, 1, kGold) & 0xFFFF, 1);
    EXPECT_TRUE(asked.empty()) << "no question on the way back";
}

TEST_F(MultiInkColoursTest, QueriesOfferTheirHooksFirst) {
    // Static, because the lambdas below capture nothing. The table pointer is assigned in a
    // separate statement, so that a repeated run of the test gets its own table.
    static InkSourceRecord r;
    static ColourTable* t;
    t = table;
    struct Query {
        const char* name;
        int16_t hook;
        std::function<int32_t()> call;
        int32_t with;
    };
    // Each row gives the hook number and the value the handler is expected to return through the
    // call. For removeComponent that is 9, which the table's own code is not seen to give above.
    const Query queries[] = {
        {"markColourForRemoval", 175, [] { return markColourForRemoval(t, kGold); }, 42},
        {"componentById", 191, [] { return componentById(t, 1, &r); }, 42},
        {"setComponent", 192, [] { return setComponent(t, 1, &r); }, 42},
        {"addComponent", 193, [] { return addComponent(t, &r); }, 42},
        {"removeComponent", 194, [] { return removeComponent(t, firstComponentId(t, kMix)); }, 9},
        {"componentCount", 176, [] { return componentCount(t, kMix); }, 42},
        {"firstComponentUsingInk", 196, [] { return firstComponentUsingInk(t, kGold); }, 42},
        {"nextComponentUsingInk", 197, [] { return nextComponentUsingInk(t, 1); }, 42},
    };
    for (const Query& q : queries) {
        SCOPED_TRACE(q.name);
        // The bus is started anew for each query with a handler on that one hook. The inner
        // firstComponentId call in the removeComponent row is therefore still answered by the
        // table.
        startHookBus();
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(q.hook, handleEveryColourQuery, 1, 100, &handle), 0);
        EXPECT_EQ(q.call(), q.with);
        unregisterHookHandler(q.hook, handle);
        stopHookBus();
    }
    // The bus has stopped, so this count comes from the table again. It would be lower if the
    // removal or the marking had also run there.
    EXPECT_EQ(componentCount(table, kMix), 2) << "the modules changed nothing";
    EXPECT_FALSE(colourObjectOf(table, kGold)->marks() & kColourMarkDeletable);
}

}  // namespace
