/*
 * Runs lookups on a colour table by name, by book value and by ink, and checks the texts,
 * old-style records, additions and recomputed references that come from the same table. Helpers
 * store a multi-ink colour from a list of inks and turn returned handles into strings, so that
 * results compare as plain text. Tests start from built-in colours whose ids, such as 5 and 8, are
 * relied on as fixed, and pass the ids of colours they add to later calls. Several checks depend
 * on what earlier calls in the same test have added, so their order matters.
 */
#include "colour/colour_lookup.h"

#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_conversion.h"
#include "colour/colour_list.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_objects.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "colour/ink_colours.h"
#include "colour/multi_ink_colours.h"
#include "colour/output_colours.h"
#include "colour/tests/library_books.h"
#include "modules/hook_bus.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/api_error.h"

namespace {

// Fields not set here stay zero. The tint goes in by memcpy because shareData takes it as four raw
// bytes; 0xFFFF is a full share, so 0x8000 appears as 50% in the descriptions.
InkSourceRecord component(int16_t colour, int16_t ink, int32_t tint) {
    InkSourceRecord r{};
    r.colourId = colour;
    r.inkColourId = ink;
    memcpy(r.shareData, &tint, 4);
    return r;
}

class ColourLookupTest : public LibraryBooksTest {
protected:
    // The mix is stored before its inks because each component record has to carry the id that
    // addColour gives. Inks go in as listed, which is also the order the description names them
    // in. After a failed component the loop goes on and the id is still returned.
    int16_t mixOf(const char* name, std::vector<std::pair<int16_t, int32_t>> inks) {
        MultiInkColour mix;
        mix.setName(name);
        const int16_t id = addColour(mix);
        for (auto [ink, tint] : inks) {
            const InkSourceRecord r = component(id, ink, tint);
            EXPECT_NE(addComponent(table, &r), 0);
        }
        return id;
    }
    // Takes over the handle: the characters are copied before the block is disposed, so the handle
    // must not be used afterwards. The block has to end in a zero byte, and a null handle gives an
    // empty string.
    static std::string text(Handle h) {
        std::string s = h ? reinterpret_cast<const char*>(*h) : "";
        HandleDispose(h);
        return s;
    }
    static std::string shortText(uint32_t model, const char* value, int32_t format) {
        char out[256] = {};
        callColourModel11(model, value, format, sizeof out, out);
        return out;
    }
};

TEST_F(ColourLookupTest, NamesFindInksLibraryColoursAndStoredNames) {
    EXPECT_EQ(colourIdByName(std::string(64, 'x').c_str(), table), kNoColour) << "too long to search";
    EXPECT_EQ(colourOfLibraryByIndex(table, kCmykModel, 3, 0), kNoColour);
    // Besides giving the fixed id 5, this lookup gets the process inks made: index 3 gave no
    // colour just before it, and afterwards indexes 0 to 3 all give one. Neither check can move
    // across this line.
    EXPECT_EQ(colourIdByName("Process Cyan", table), 5) << "the fixed process colour of the ink";
    for (int i = 0; i < 4; ++i) EXPECT_GE(colourOfLibraryByIndex(table, kCmykModel, i, 0), 0) << "made ink " << i;
    const int16_t orange = colourIdByName("Hexachrome Orange", table);
    EXPECT_GE(orange, 0);
    EXPECT_EQ(orange, colourOfLibraryByIndex(table, kSixColourModel, 4, 0));
    EXPECT_GE(colourOfLibraryByIndex(table, kSixColourModel, 0, 0), 0) << "the model's other inks are made too";
    EXPECT_EQ(colourIdByName("registration", table), 8) << "stored names without case";
    EXPECT_EQ(colourIdByName("Nothing", table), kNoColour);

    // A library name: the colour named so, else a spot colour of the same book value.
    const int16_t starred = addColour(bookColour("**Swatchbook 101 C", kCoated, "NAM=101", true));
    EXPECT_EQ(colourIdByName("Swatchbook 101 C", table), starred);
    EXPECT_EQ(colourIdByName("Swatchbook 404 C", table), kNoColour) << "no book knows it";
    const int16_t named = addColour(bookColour("Swatchbook 101 C", kCoated, "NAM=101", true));
    EXPECT_EQ(colourIdByName("Swatchbook 101 C", table), named);
    // This flag is global, so it goes back to 0 before the remaining lookups. While it is 1 the
    // name is compared as stored, asterisks included but without regard to case.
    colourModeFlag = 1;
    EXPECT_EQ(colourIdByName("**swatchbook 101 c", table), starred) << "no library parse: the stored name";
    colourModeFlag = 0;

    // Starts at a value that no check expects, so the kNoColour read after the failing call must
    // have been written by it. A null out pointer is refused with 6, a null name with 4.
    int16_t id = 99;
    const String cyan("Process Cyan");
    EXPECT_EQ(colourIdByNameRef(cyan.ref(), table, nullptr), 6);
    EXPECT_EQ(colourIdByNameRef(0, table, &id), 4);
    EXPECT_EQ(id, kNoColour);
    EXPECT_EQ(colourIdByNameRef(cyan.ref(), table, &id), 0);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(findColourByNameRef(table, cyan.ref(), 0), kNoColour) << "the table's own lookup knows no ink names";
}

TEST_F(ColourLookupTest, LibraryColoursAndTheirEquivalents) {
    const int16_t starred = addColour(bookColour("**Swatchbook 101 C", kCoated, "NAM=101", true));
    const int16_t plain = addColour(bookColour("Orange 101", kCoated, "NAM=101", true));
    const int16_t process = addColour(bookColour("*Swatchbook Warm Red C", kCoated, "NAM=Warm Red", false));
    char value[256] = "?";
    EXPECT_EQ(findLibraryColourByName(table, "Swatchbook 101 C", value), starred);
    EXPECT_STREQ(value, "NAM=101");
    EXPECT_EQ(findLibraryColourByName(table, "Swatchbook 404 C", value), kNoColour);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(findLibraryColourByName(table, "Swatchbook Warm Red C", value), kNoColour) << "not a spot colour";
    const String name("Swatchbook 101 C");
    StringRef valueRef = 0;
    EXPECT_EQ(findLibraryColourByNameRef(table, name.ref(), &valueRef), starred);
    EXPECT_EQ(StringRefText(valueRef), "NAM=101");
    delete String::fromRef(valueRef);

    ColourTable* target = newScratchColourTable();
    ASSERT_TRUE(addBuiltInColours(*target->ownedList));
    int16_t there = kNoColour;
    colourListOf(target)->addColourDefinition(bookColour("Swatchbook 101 C", kCoated, "NAM=101", true), &there);
    ASSERT_GE(there, 0);
    struct Case {
        int16_t id;
        ColourTable* target;
        bool duringOutput;
        int16_t want;
        const char* why;
    };
    // The second and third rows differ only in duringOutput: the matching colour exists in the
    // target both times, and the flag alone turns the answer into kNoColour.
    const Case cases[] = {
        {starred, table, false, starred, "the same table: the colour itself"},
        {starred, target, false, there, "another table: its colour of the same book value"},
        {starred, target, true, kNoColour, "during output without an output set-up"},
        {plain, table, false, kNoColour, "no library marker"},
        {process, table, false, kNoColour, "not a spot colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(findLibraryEquivalent(table, c.id, c.target, c.duringOutput), c.want);
    }
    EXPECT_EQ(findLibraryEquivalentIn(table, starred, false), starred);
    EXPECT_EQ(findLibraryEquivalentIn(table, kNoColour, false), kNoColour);
    deleteColourTableHolder(&target);
}

TEST_F(ColourLookupTest, ValueTextsAndDescriptions) {
    const int16_t red = addColour(modelColour("Red", kRgbModel, {0xFFFF, 0, 0}));
    const std::string redValue = colourValue(kRgbModel, {0xFFFF, 0, 0});
    const int16_t cyanInk = colourOfLibraryByIndex(table, kCmykModel, 0, 1);
    const int16_t gold = addColour(modelColour("Gold", kCmykModel, {0, 0x4000, 0xFFFF, 0}));
    // Shares are out of 0xFFFF and need not add up to 100%: 0x8000 reads as 50%, 0x4000 as 25% and
    // 0xFFFF as 100%, each shown as a whole percentage.
    const int16_t three = mixOf("Three", {{cyanInk, 0x8000}, {gold, 0x4000}, {red, 0xFFFF}});
    const int16_t empty = mixOf("Empty", {});
    const std::string goldValue = colourValue(kCmykModel, {0, 0x4000, 0xFFFF, 0});
    char inkName[256] = {};
    getColourInfo(table, cyanInk, 1, sizeof inkName, inkName);

    struct Case {
        int16_t id;
        std::string value, description;
    };
    const Case cases[] = {
        {0, "None", "None"},
        {red, shortText(kRgbModel, redValue.c_str(), 5), "Spot colour: " + shortText(kRgbModel, redValue.c_str(), 4)},
        {8, shortText(kRgbModel, colourValue(kRgbModel, {0, 0, 0}).c_str(), 5),
         "Registration colour: " + shortText(kRgbModel, colourValue(kRgbModel, {0, 0, 0}).c_str(), 4)},
        {cyanInk, "", std::string("Process ink ") + inkName},
        {three, "Mixed inks", std::string("Multi-ink colour of 50% ") + inkName + ", 25% Gold and 100% Red"},
        {empty, "Mixed inks", "Multi-ink colour without inks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Handle h;
        const int32_t length = colourDescription(table, c.id, &h);
        const std::string description = text(h);
        EXPECT_EQ(description, c.description);
        EXPECT_EQ(length, int32_t(c.description.size()));
        // An empty expected value means that the value text is not checked, as for the process
        // ink. The handle variable can be reused because text() has already disposed of the first
        // block.
        if (!c.value.empty()) {
            EXPECT_EQ(colourValueText(table, c.id, &h), int32_t(c.value.size()));
            EXPECT_EQ(text(h), c.value);
        }
        StringRef ref = 0;
        EXPECT_EQ(colourDescriptionString(table, c.id, &ref), length);
        EXPECT_EQ(StringRefText(ref), c.description);
        delete String::fromRef(ref);
    }
    Handle h = nullptr;
    EXPECT_EQ(colourDescription(table, 200, &h), 0) << "a missing colour";
    // 0x8001 becomes a negative id, which is an argument error with code 5, whereas the missing id
    // 200 just gives a length of 0. A null out handle is error 6.
    EXPECT_EQ(colourValueText(table, int16_t(0x8001), &h), 0);
    EXPECT_EQ(lastErrorCode(), 5);
    EXPECT_EQ(colourValueText(table, red, nullptr), 0);
    EXPECT_EQ(lastErrorCode(), 6);
}

TEST_F(ColourLookupTest, LegacyRecordsAndTheListLimit) {
    const int16_t red = addColour(modelColour("Red", kRgbModel, {0xFFFF, 0, 0}));
    uint8_t out[128];
    // Filling with 0xEE shows what the call really writes: the name at byte 50 can only compare
    // equal to "Red" if its zero byte was written too.
    memset(out, 0xEE, sizeof out);
    const int32_t length = legacyColourRecord(table, red, out);
    EXPECT_EQ(length, 50 + 4) << "\"Red\" and its zero byte";
    ColourSpecRecord r;
    memcpy(&r, out, sizeof r);
    EXPECT_EQ(r.colourId, red);
    EXPECT_EQ(std::vector<uint16_t>(r.rgb, r.rgb + 3), (std::vector<uint16_t>{0xFFFF, 0, 0}));
    uint16_t hsb[3];
    rgbToHsb(r.rgb, hsb);
    EXPECT_EQ(std::vector<uint16_t>(r.hsb, r.hsb + 3), std::vector<uint16_t>(hsb, hsb + 3));
    EXPECT_GT(r.cmyk[1], 0x8000) << "red has magenta";
    EXPECT_EQ(r.selector, callColourModel701(kRgbModel));
    EXPECT_EQ(r.end, -1);
    EXPECT_STREQ(reinterpret_cast<const char*>(out + 50), "Red");
    EXPECT_EQ(legacyColourRecord(table, 200, out), 0);
    EXPECT_EQ(colourErrorWord(), 24);

    for (int16_t free : {2, 3, 4}) {
        int32_t done = 0;
        table->ownedList->addColourDefinition(modelColour("Low", kRgbModel, {1, 2, 3}), free, &done);
    }
    for (int i = 0; i < 300; ++i) addColour(modelColour(("C" + std::to_string(i)).c_str(), kRgbModel, {1, 2, 3}));
    Handle list = nullptr;
    ASSERT_EQ(legacyColourList(table, &list), 1);
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)[0], 4);
    EXPECT_EQ((*list)[1], 240) << "the list ends with the 240th record";
    int32_t at = kLegacyListHeader, records = 0, bits = 0;
    while (at < HandleSize(list) && records < 300) {
        // The first byte of a record is its id. The bits start at byte 2 in words of 32: id 37 is
        // bit 5 of the word at byte 6, since 37 / 32 is 1 and 37 % 32 is 5.
        const int16_t id = (*list)[at];
        uint32_t word;
        memcpy(&word, *list + 2 + 4 * (id / 32), 4);
        bits += (word >> (id % 32)) & 1;
        // A record is 50 bytes plus its name with the zero byte, rounded up to an even size. "C10"
        // takes 3 + 1 = 4 bytes, so the step is 54; "White" takes 6, so the step is 56.
        at += 50 + int32_t(strlen(reinterpret_cast<const char*>(*list + at + 50)) + 2) / 2 * 2;
        ++records;
    }
    EXPECT_EQ(records, 240);
    EXPECT_EQ(bits, 240);
    EXPECT_EQ(at, HandleSize(list)) << "cut to the bytes used";
    HandleDispose(list);
    EXPECT_EQ(legacyColourList(table, nullptr), 0);
    EXPECT_EQ(colourErrorWord(), 22);
}

int gAdded[2];
// The counters are global because this plain function has no other way to hand results to the
// test. The kind lies at byte 12 of the block, and masking it with 1 keeps the index inside the
// array.
int32_t seeColourAdded(void* block) {
    int32_t kind;
    memcpy(&kind, static_cast<uint8_t*>(block) + 12, 4);
    ++gAdded[kind & 1];
    return 0;
}

TEST_F(ColourLookupTest, ColoursAddedByNameAndPlaceholders) {
    startHookBus();
    gAdded[0] = gAdded[1] = 0;
    ASSERT_EQ(registerHookHandler(kHookColourAdded, seeColourAdded, 1, 100, nullptr), 0);
    const String fresh("Fresh"), existing("White"), blank("  "), none("");
    int16_t id = kNoColour;
    struct Case {
        ColourTable* table;
        StringRef name;
        uint32_t model;
        int16_t* id;
        int32_t error;
    };
    // Each row spoils one argument, and the codes follow its position: 4 for the table, 5 for the
    // name, 6 for the model, 7 for the id. An empty name gives 44 and a name already in use 45.
    const Case cases[] = {
        {table, fresh.ref(), kRgbModel, nullptr, 7},  {nullptr, fresh.ref(), kRgbModel, &id, 4},
        {table, 0, kRgbModel, &id, 5},
        {table, fresh.ref(), 0, &id, 6},              {table, fresh.ref(), kGreyModel, &id, 6},
        {table, none.ref(), kRgbModel, &id, 44},      {table, existing.ref(), kRgbModel, &id, 45},
    };
    const int32_t before = countColours(table, 0x10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(addColourByName(c.table, c.name, c.model, c.id), c.error);
    }
    EXPECT_EQ(countColours(table, 0x10), before) << "nothing added";
    id = kNoColour;
    ASSERT_EQ(addColourByName(table, fresh.ref(), kRgbModel, &id), 0);
    EXPECT_GE(id, 0);
    uint16_t rgb[3] = {};
    ASSERT_TRUE(displayColourOf(table, id, 0x10000, rgb));
    EXPECT_EQ(std::vector<uint16_t>(rgb, rgb + 3), (std::vector<uint16_t>{0xFFFF, 0xFFFF, 0xFFFF})) << "white";
    const String lab("Lab white");
    id = kNoColour;
    ASSERT_EQ(addColourByName(table, lab.ref(), kLabModel, &id), 0);
    uint32_t model = 0;
    char value[kColourValueTextBytes] = {};
    getColourValue(table, id, kColourValueFirst, &model, value);
    EXPECT_EQ(std::string(value), colourValue(kLabModel, {0xFFFF, 0, 0}));

    EXPECT_EQ(addPlaceholderColour(table, blank.ref(), &id), 44);
    EXPECT_EQ(addPlaceholderColour(table, existing.ref(), &id), 45);
    // There is no model argument here, so the id comes third and a null one gives 6, where
    // addColourByName gives 7. A name of blanks alone counts as no name, hence the 44 above.
    EXPECT_EQ(addPlaceholderColour(table, fresh.ref(), nullptr), 6);
    EXPECT_EQ(addPlaceholderColour(nullptr, fresh.ref(), &id), 4);
    const String later("Later");
    id = kNoColour;
    ASSERT_EQ(addPlaceholderColour(table, later.ref(), &id), 0);
    EXPECT_TRUE(colourObjectOf(table, id)->flags() & 2) << "marked as a placeholder";
    EXPECT_EQ(colourIdOfName(table, "Later", 0), id);
    // "Fresh" and "Lab white" arrive as kind 0, "Later" as kind 1. Had a refused call reached the
    // handler, the counts would be higher.
    EXPECT_EQ(gAdded[0], 2);
    EXPECT_EQ(gAdded[1], 1);
    stopHookBus();
}

TEST_F(ColourLookupTest, InkCompatibilityReasons) {
    const int16_t gold = addColour(modelColour("Gold", kCmykModel, {0, 0x4000, 0xFFFF, 0}));
    const int16_t red = addColour(modelColour("Red", kRgbModel, {0xFFFF, 0, 0}));
    const int16_t mix = mixOf("Mix", {{gold, 0x8000}});
    const int16_t other = mixOf("Other", {});
    struct Case {
        int16_t mix, candidate;
        int32_t want;
    };
    // The reasons in turn: 2 if either colour is missing, 3 if the first is no multi-ink colour, 4
    // if the candidate is one itself, 6 if it is already an ink of the mix, and 0 if nothing
    // stands against it.
    for (Case c : {Case{200, gold, 2}, Case{mix, 200, 2}, Case{gold, red, 3}, Case{mix, other, 4},
                   Case{mix, gold, 6}, Case{mix, red, 0}}) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(inkCompatibility(table, c.mix, c.candidate), c.want);
    }
}

TEST_F(ColourLookupTest, RefreshingAnInkRecomputesTheColoursBuiltOnIt) {
    const int16_t gold = addColour(modelColour("Gold", kCmykModel, {0, 0x4000, 0xFFFF, 0}));
    const int16_t cyanInk = colourOfLibraryByIndex(table, kCmykModel, 0, 1);
    const int16_t one = mixOf("One", {{gold, 0xFFFF}});
    const int16_t two = mixOf("Two", {{gold, 0x8000}, {cyanInk, 0x8000}});
    const int16_t empty = mixOf("Empty", {});
    auto labOf = [&](int16_t id) {
        ReferenceColour r;
        getColourReference(table, id, &r);
        return std::vector<int32_t>{r.kind, r.c[0], r.c[1], r.c[2]};
    };
    auto inLab = [&](int16_t id) {
        uint32_t model = 0;
        char value[kColourValueTextBytes] = {};
        getColourValue(table, id, kColourValueReference, &model, value);
        uint16_t c[8] = {};
        callColourModel302(kLabModel, value, c);
        return std::vector<uint16_t>(c, c + 3);
    };
    ASSERT_EQ(recomputeColourReference(table, empty, 1), 1);
    EXPECT_EQ(inLab(empty), (std::vector<uint16_t>{0xFFFF, 0x8000, 0x8000})) << "no inks: white";

    EXPECT_EQ(refreshColour(table, gold, 4), 1);
    // Taken after the refresh with the old gold, so that a difference found later can be put down
    // to the new value of gold.
    const auto oneBefore = labOf(one), twoBefore = labOf(two);
    // Gold becomes a deep blue; both colours built on it follow.
    const std::string blue = colourValue(kCmykModel, {0xFFFF, 0xC000, 0, 0});
    ASSERT_EQ(setColourValue(table, gold, kColourValueFirst, kCmykModel, blue.c_str()), 1);
    EXPECT_EQ(refreshColour(table, gold, 4), 1);
    EXPECT_NE(labOf(one), oneBefore);
    EXPECT_NE(labOf(two), twoBefore);
    EXPECT_EQ(colourHasProperty(table, one, 109), 0) << "one ink: an exact reference";
    const int16_t red = addColour(modelColour("Red", kRgbModel, {0xFFFF, 0, 0}));
    const int16_t rough = mixOf("Rough", {{cyanInk, 0x8000}, {gold, 0x8000}, {red, 0x8000}});
    // This time the mix itself is refreshed, with 8, whereas 4 was passed for the ink whose mixes
    // had to follow. Property 109 stayed 0 for the mix of one ink.
    ASSERT_EQ(refreshColour(table, rough, 8), 1);
    EXPECT_EQ(colourHasProperty(table, rough, 109), 1) << "process and two other inks: an approximate reference";
    EXPECT_LT(inLab(one)[0], 0x8000) << "a dark colour";

    EXPECT_EQ(refreshColour(table, 200, 4), 0);
    EXPECT_EQ(colourErrorWord(), 24);
    EXPECT_EQ(refreshColour(table, gold, 0), 0) << "nothing asked";
}

}  // namespace
