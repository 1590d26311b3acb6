/*
 * Tests how a colour list is written to a block and read back, when an import is refused, and how
 * colours are added and found through the list's exchange object. fillList builds a list with
 * ordinary and multi-ink colours and traps, and seen turns an entry into plain values, so that two
 * lists can be compared colour by colour. Exported blocks belong to the test, which ends them with
 * BlockStoreDispose; a plain handle goes to HandleDispose. Some expected values differ from the
 * exported ones because the import itself changes certain flags and reference values.
 */
#include "resources/colour_list_exchange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "colour/colour_list_records.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/tests/colour_list_support.h"
#include "colour/tests/colour_test_support.h"
#include "resources/colour_store.h"
#include "toolbox/fuzz/seed_files.h"

namespace {

class ColourListExchangeTest : public ColourTest {};

// A colour as plain values, with no pointers into its list. The value strings, the models and the
// halftone are filled for ordinary colours and stay empty or 0 for others.
struct Seen {
    std::string name;
    ColourDefinitionType type;
    uint32_t flags, marks;
    std::string first, second;
    uint32_t firstModel, secondModel;
    std::vector<int32_t> settings;
    std::vector<uint8_t> halftone;
    std::vector<std::pair<int16_t, std::vector<uint8_t>>> inks;
};

// The entry's definition must be a ColourObject, as the cast is used without a check. Starting
// from zeroed fields matters: a multi-ink colour never sets its two models, and the comparison
// reads them.
Seen seen(const ColourResource& entry) {
    Seen s{};
    const auto* o = dynamic_cast<const ColourObject*>(entry.definition.get());
    s.name = entry.name();
    s.type = entry.definition->colourDefinitionType();
    s.flags = o->flags();
    s.marks = o->marks();
    int32_t settings[6];
    o->settings(settings);
    s.settings.assign(settings, settings + 6);
    if (const auto* c = dynamic_cast<const OrdinaryColour*>(o)) {
        char text[kColourValueTextBytes] = {};
        int32_t which = kColourValueFirst;
        c->getValue(&which, &s.firstModel, text);
        s.first = text;
        which = kColourValueSecond;
        // Cleared so that a colour without a second value cannot show the text of its first one
        // again.
        text[0] = 0;
        c->getValue(&which, &s.secondModel, text);
        s.second = text;
        uint8_t h[24];
        c->halftone(h);
        s.halftone.assign(h, h + 24);
    }
    const ColourDefinition& d = *entry.definition;
    // An id of 0 ends the walk over the ink sources.
    for (int32_t id = d.firstInkSourceId(); id; id = d.nextInkSourceId(id)) {
        InkSourceRecord r;
        d.inkSourceRecord(id, r);
        s.inks.push_back({r.inkColourId, std::vector<uint8_t>(r.shareData, r.shareData + 24)});
    }
    return s;
}

// Covers the eleven fields of Seen; a field added there must be added here, or a difference in it
// would go unnoticed.
bool operator==(const Seen& a, const Seen& b) {
    return a.name == b.name && a.type == b.type && a.flags == b.flags && a.marks == b.marks && a.first == b.first &&
           a.second == b.second && a.firstModel == b.firstModel && a.secondModel == b.secondModel &&
           a.settings == b.settings && a.halftone == b.halftone && a.inks == b.inks;
}

// The colour needs three components in rgb. The ASSERT at the end leaves only this helper, so a
// test that calls it still runs on after a failure.
void addOrdinary(ColourResourceList& list, int16_t id, const char* name, uint32_t flags,
                 std::vector<uint16_t> rgb, bool second) {
    OrdinaryColour c;
    c.setName(name);
    int32_t which = kColourValueFirst;
    uint32_t model = kRgbModel;
    c.setValue(&which, &model, colourValue(kRgbModel, rgb).c_str());
    if (second) {
        which = kColourValueSecond;
        // The second value reuses the three components and adds a 7, so it differs from the first
        // in both model and text.
        model = kCmykModel;
        c.setValue(&which, &model, colourValue(kCmykModel, {rgb[0], rgb[1], rgb[2], 7}).c_str());
    }
    c.setFlags(flags);
    c.setMarks(0x10);
    // The id goes into the settings so that a mix-up between two colours shows in the comparison.
    const int32_t settings[6] = {-1, id, 2, 3, 4, 5};
    c.setSettings(settings);
    uint8_t halftone[24] = {3, 0, 0, 0, 9, 8, 7, 6};
    c.setHalftone(halftone);
    int32_t out = 0;
    ASSERT_EQ(list.addColourDefinition(c, id, &out), kResourceDone);
}

// A list with the built-in colours, ordinary colours, a multi-ink colour of two inks and
// traps of two and of three colours.
void fillList(ColourResourceList& list) {
    ASSERT_TRUE(addBuiltInColours(list));
    // Its id lies in the range 2 to 4, for which the import clears flag 0x100, so this colour
    // checks that rule.
    addOrdinary(list, 3, "Leaf", 0x100, {0, 0xC000, 0}, false);
    addOrdinary(list, 20, "Sand", 0, {0xE000, 0xD000, 0xA000}, true);
    addOrdinary(list, 21, "clay", 0, {0xA000, 0x5000, 0x3000}, false);
    MultiInkColour m;
    m.setName("Duotone");
    m.setFlags(kColourFlagSpot);
    const int32_t settings[6] = {-1, 0, 0, 0, 0, 9};
    m.setSettings(settings);
    for (int16_t ink : {int16_t(5), int16_t(20)}) {
        InkSourceRecord r;
        r.colourId = 30;
        r.inkColourId = ink;
        // Marks the first and the last of the 24 bytes, which shows whether the whole field
        // survives.
        r.shareData[0] = uint8_t(ink);
        r.shareData[23] = 0xEE;
        m.addInkSourceRecord(ink, r);
    }
    int32_t out = 0;
    ASSERT_EQ(list.addColourDefinition(m, 30, &out), kResourceDone);
    // This trap is added first and the one of three colours second. The round trip test counts on
    // that order when it looks them up as 1 and 2.
    TrapGroupData pair;
    pair.objectColour = 20;
    pair.backgroundColour = -1;
    pair.variant = 0x8001;
    pair.word6 = 11;
    pair.word10 = 12;
    TrapGroupData triple;
    triple.objectColour = 21;
    triple.backgroundColour = 20;
    triple.variant = 3;
    triple.word6 = -5;
    list.store().traps.addTrapRecordWithNewId(pair);
    list.store().traps.addTrapRecordWithNewId(triple);
}

TEST_F(ColourListExchangeTest, ColoursGoToABlockAndComeBackInEitherByteOrder) {
    ColourResourceList list;
    fillList(list);
    Handle block = exportColourList(list);
    ASSERT_TRUE(block);
    for (bool foreign : {false, true}) {
        SCOPED_TRACE(foreign ? "MM" : "II");
        // Each round works on a copy of its own, since it is disposed of below and the second
        // round still needs the block. HandleDuplicate replaces the handle in copy with the new
        // one.
        Handle copy = foreign ? foreignOrderCopy(block) : block;
        if (!foreign) {
            ASSERT_EQ(HandleDuplicate(&copy), noErr);
        }
        // The block seeds the targets of the list's import, its reading and its store.
        const std::vector<uint8_t> bytes(*copy, *copy + HandleSize(copy));
        EXPECT_TRUE(writeSeedIfAsked("resources/fuzz/seeds", "colour_list_import_fuzzer", foreign ? "MM" : "II", bytes));
        EXPECT_TRUE(writeSeedIfAsked("colour/fuzz/seeds", "colour_list_fuzz", foreign ? "MM" : "II", bytes));
        if (!foreign) {
            EXPECT_TRUE(writeSeedIfAsked("toolbox/fuzz/seeds", "block_store_fuzz", "colour-list", bytes));
        }
        ColourResourceList back;
        // A colour that is not in the block, to prove that the import replaces the list and does
        // not add to it.
        addOrdinary(back, 40, "to be replaced", 0, {1, 2, 3}, false);
        EXPECT_EQ(importColourList(back, copy, true), 1);
        BlockStoreDispose(copy);
        EXPECT_FALSE(back.store().colourById(40)) << "the list was emptied";
        for (const auto& [id, entry] : list.store().colours) {
            SCOPED_TRACE(id);
            ColourResource* got = back.store().colourById(int32_t(id));
            ASSERT_TRUE(got);
            Seen want = seen(*entry);
            if (id == 0) want.flags |= 0x400;
            // The flag goes from the expected value: "Leaf" was stored with 0x100 and must come
            // back with 0.
            if (id == 3) want.flags &= ~0x100u;  // option 3 of colours 2 to 4
            if (want.type == ColourDefinitionType::multiInk) want.flags |= kColourFlagSpot;
            EXPECT_TRUE(seen(*got) == want) << got->name();
        }
        // The read made the ink colours of every model with components; they come back too.
        int32_t components = 0;
        // Adds up the components of the models that pass callColourModel400; a model of 0 ends the
        // walk.
        for (uint32_t model = firstColourModel(); model; model = nextColourModel(model))
            if (callColourModel400(model)) components += callColourModel(model);
        int32_t inks = 0;
        for (const auto& [id, entry] : back.store().colours)
            if (!list.store().colourById(int32_t(id))) {
                ++inks;
                EXPECT_TRUE(dynamic_cast<ColourObject&>(*entry->definition).flags() & kColourFlagInk);
            }
        EXPECT_EQ(inks, components);
        EXPECT_GE(inks, 4) << "at least the four of CMYK";
        ASSERT_EQ(back.store().traps.size(), 2u);
        // Traps come back by colour in name order, each colour's TRPX before its TRPD.
        std::map<int16_t, TrapGroupData> byObject;
        // Traps are matched by object colour because their ids need not survive: the import adds
        // them in name order, not in the order of the source list.
        for (const auto& [id, t] : back.store().traps) byObject[t.objectColour] = t;
        EXPECT_EQ(byObject[20], list.store().traps.find(1)->second) << "a background of -1 survives";
        EXPECT_EQ(byObject[21], list.store().traps.find(2)->second);
        // Ink 5 is part of "Duotone", colour 30, so the import must also have rebuilt the
        // component index.
        EXPECT_TRUE(back.exchange().componentIndex().uses(5, 30));
    }
    BlockStoreDispose(block);
}

// Two colours with the same values differ in name and in flag 0x40. The one with the flag gets a
// new reference value on import, a Lab value worked out from its six components; the other keeps
// the XYZ value it was stored with.
TEST_F(ColourListExchangeTest, SixColourInksTakeTheirLabFromTheModel) {
    ColourResourceList list;
    ASSERT_TRUE(addBuiltInColours(list));
    const std::string orange = colourValue(kSixColourModel, {0, 0, 0, 0, 0xFFFF, 0});
    for (auto [id, flags] : {std::pair<int16_t, uint32_t>{40, 0x40}, {41, 0}}) {
        OrdinaryColour c;
        c.setName(id == 40 ? "Orange ink" : "Orange");
        c.setFlags(flags);
        int32_t which = kColourValueFirst;
        uint32_t model = kSixColourModel;
        c.setValue(&which, &model, orange.c_str());
        which = kColourValueReference;
        model = kXyzModel;
        // These XYZ numbers are arbitrary and do not belong to the orange, so a replaced reference
        // value can be told from a kept one.
        c.setValue(&which, &model, colourValue(kXyzModel, {1, 2, 3}).c_str());
        int32_t out = 0;
        ASSERT_EQ(list.addColourDefinition(c, id, &out), kResourceDone);
    }
    Handle block = exportColourList(list);
    ASSERT_TRUE(block);
    ColourResourceList back;
    ASSERT_EQ(importColourList(back, block, true), 1);
    BlockStoreDispose(block);
    ReferenceColour xyz;
    // The expected Lab value is found in two steps, from the six components to XYZ and from there
    // to Lab, and does not rest on fixed numbers. The first three of the eight places are
    // compared.
    ASSERT_EQ(callColourModel9(kSixColourModel, orange.c_str(), &xyz), 0);
    uint16_t lab[8] = {};
    ASSERT_EQ(callColourModel308(kLabModel, &xyz, lab), 0);
    struct Case {
        int16_t id;
        uint32_t model;
        std::string value;
    };
    for (const Case& c : {Case{40, kLabModel, colourValue(kLabModel, {lab[0], lab[1], lab[2]})},
                          Case{41, kXyzModel, colourValue(kXyzModel, {1, 2, 3})}}) {
        SCOPED_TRACE(c.id);
        const auto* got = dynamic_cast<const OrdinaryColour*>(back.store().colourById(c.id)->definition.get());
        ASSERT_TRUE(got);
        int32_t which = kColourValueReference;
        uint32_t model = 0;
        char value[kColourValueTextBytes] = {};
        got->getValue(&which, &model, value);
        EXPECT_EQ(model, c.model);
        EXPECT_EQ(std::string(value), c.value);
    }
}

// The refused imports return 12 and must leave the count as it was. The null block comes last
// because it empties the list that the earlier checks count.
TEST_F(ColourListExchangeTest, ImportRefusesWithoutChangingTheList) {
    ColourResourceList list;
    fillList(list);
    const int32_t count = list.count();
    Handle block = exportColourList(list);
    ASSERT_TRUE(block);
    EXPECT_EQ(importColourList(list, block, false), 12) << "not accepted";
    EXPECT_EQ(list.count(), count);
    // The damage is done to a duplicate, so the good block stays as exported. Its header then
    // claims five colours more than the block was written with.
    Handle damaged = block;
    ASSERT_EQ(HandleDuplicate(&damaged), noErr);
    ColourListHeader h;
    loadListHeader(damaged, h);
    h.colourCount += 5;
    storeListHeader(damaged, h);
    EXPECT_EQ(importColourList(list, damaged, true), 12);
    EXPECT_EQ(list.count(), count);
    // 64 zero bytes, which hold no valid list header.
    Handle junk = HandleNewClear(64);
    EXPECT_EQ(importColourList(list, junk, true), 12);
    EXPECT_EQ(list.count(), count);
    EXPECT_EQ(importColourList(list, nullptr, true), 0);
    EXPECT_EQ(list.count(), 0) << "no block empties the list";
    EXPECT_TRUE(list.store().traps.empty());
    HandleDispose(junk);
    BlockStoreDispose(damaged);
    BlockStoreDispose(block);
}

TEST_F(ColourListExchangeTest, DefinitionsAreAddedStoredAndFoundByComponent) {
    ColourResourceList list;
    ColourListExchange& x = list.exchange();
    OrdinaryColour c;
    c.setName("Teal");
    // The id goes in as a wish and comes out as the result: kNoColour asks for a free one, and a
    // refused wish comes back as kNoColour.
    int16_t id = kNoColour;
    EXPECT_EQ(x.addColourDefinition(c, &id), kResourceDone);
    EXPECT_GE(id, 9) << "any free id";
    int16_t wanted = 44;
    c.setName("Rust");
    EXPECT_EQ(x.addColourDefinition(c, &wanted), kResourceDone);
    EXPECT_EQ(wanted, 44);
    int16_t taken = 44;
    c.setName("Rust again");
    EXPECT_NE(x.addColourDefinition(c, &taken), kResourceDone);
    EXPECT_EQ(taken, kNoColour);
    // Storing replaces an existing colour and adds a missing one.
    c.setName("Rust 2");
    EXPECT_EQ(x.storeColourDefinition(44, &c), 44);
    EXPECT_EQ(list.store().colourById(44)->name(), "Rust 2");
    c.setName("New");
    const int16_t fresh = x.storeColourDefinition(300, &c);
    // Bit 15 is the sign of the 16-bit id, so this says that the new id is not negative. It does
    // not ask for 300 itself.
    EXPECT_FALSE(fresh & 0x8000);
    EXPECT_EQ(x.storeColourDefinition(-1, &c), kNoColour);
    EXPECT_EQ(x.storeColourDefinition(44, nullptr), kNoColour);
    // The component index in the order the uses came.
    x.componentIndex().addComponentUse(5, 30);
    x.componentIndex().addComponentUse(5, 31);
    EXPECT_TRUE(x.componentIndex().hasComponentKey(5));
    EXPECT_EQ(x.firstColourOfComponent(5), 30);
    EXPECT_EQ(x.nextColourOfComponent(5, 30), 31);
    EXPECT_EQ(x.nextColourOfComponent(5, 31), kNoColour);
    // A colour that is not listed under the component ends the walk just as the last one does, and
    // so does a component without colours.
    EXPECT_EQ(x.nextColourOfComponent(5, -4), kNoColour);
    EXPECT_EQ(x.firstColourOfComponent(6), kNoColour);
}

TEST_F(ColourListExchangeTest, BuiltInColoursAndTheEmptyList) {
    ColourResourceList empty;
    EXPECT_FALSE(exportColourList(empty)) << "a list without process colours fails its check";
    ColourResourceList list;
    ASSERT_TRUE(addBuiltInColours(list));
    EXPECT_EQ(list.count(), 6);
    struct Want {
        int16_t id;
        const char* name;
        uint32_t flags;
    };
    // Four of the six built-in colours are checked in full; the count above covers the others.
    for (Want w : {Want{0, "White", 0x504}, Want{1, "Black", 0x106}, Want{5, "Cyan", 0x106}, Want{8, "Registration", 0x10A}}) {
        SCOPED_TRACE(w.id);
        ColourResource* c = list.store().colourById(w.id);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->name(), w.name);
        const auto& o = dynamic_cast<const OrdinaryColour&>(*c->definition);
        EXPECT_EQ(o.flags(), w.flags);
        EXPECT_EQ(o.marks(), 0x80u);
    }
    // Their block holds every process colour, so it passes.
    Handle block = exportColourList(list);
    // The counterpart of the empty list at the top, whose export gives no block.
    EXPECT_TRUE(block);
    BlockStoreDispose(block);
}

}  // namespace
