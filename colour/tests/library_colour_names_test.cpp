/*
 * Checks how a library colour's name is resolved to a book, a cleaned-up name and a value text,
 * and how colours of a table are matched to library colours by key. The lookups run on the three
 * books of LibraryBooksTest, whose shared entry "101" makes the keyword and the suffix matter. One
 * test adds a model callback of its own to show that earlier answers are cached. The last test
 * mixes six-colour inks into RGB, CMYK or six colours again and compares the sums, products and
 * tints.
 */
#include "colour/library_colour_names.h"

#include <cstring>
#include <string>

#include "colour/colour_books.h"
#include "colour/colour_list.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_tint_conversion.h"
#include "colour/colour_value_text.h"
#include "colour/tests/colour_book_support.h"
#include "colour/tests/library_books.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/resources.h"

namespace {

// A model that knows every designation and names its entries exactly as asked.
int32_t knowsEverything(void* block) {
    auto* call = static_cast<ColourModelCall*>(block);
    // A call that another model has already answered is left as it is.
    if (call->handled) return 0;
    call->handled = 1;
    call->result = 0;
    switch (call->message) {
    case 100:
    case 500: call->result = 1; break;
    // The first argument selects the answer: 1 asks for the 'PNTN' code, other values get the CMYK
    // model.
    case 15: call->result = call->args[0] == 1 ? int32_t(fourCC("PNTN")) : int32_t(kCmykModel); break;
    case 101: {
        char* out = colourCallPointer<char>(call->args[2]);
        strcpy(out, "NAM=any");
        call->result = 1;
        break;
    }
    case 11: {
        char* out = colourCallPointer<char>(call->args[2]);
        // The entry name is fixed, so among the names asked for in the cache test it agrees only
        // with "Swatchbook 998 C".
        strcpy(out, "Swatchbook 998 C");
        break;
    }
    default: break;
    }
    return 0;
}

using LibraryColourNamesTest = LibraryBooksTest;

TEST_F(LibraryColourNamesTest, NamesResolveToTheirBookAndValue) {
    struct Case {
        const char* name;
        bool library;
        uint32_t model;
        const char* resolved;
        const char* value;
    };
    // The second column says whether the name has the library prefix with something after it, not
    // whether a book was found: "Swatchbook 404 C" gives true with model 0 and an empty value. A
    // keyword such as "Sixfold" helps to choose the book and is dropped from the resolved name.
    const Case cases[] = {
        {"Swatchbook 101 C", true, kCoated, "Swatchbook 101 C", "NAM=101"},
        {"Swatchbook Sixfold 101 HX", true, kSixColour, "Swatchbook 101 HX", "NAM=101"},
        {"Swatchbook 101 HX", true, kSixColour, "Swatchbook 101 HX", "NAM=101"},
        {"Swatchbook No.7 C", true, kCoated, "Swatchbook Number 7 C", "NAM=Number 7"},
        {"Swatchbook Warm Red C", true, kCoated, "Swatchbook Warm Red C", "NAM=Warm Red"},
        {"Swatchbook Warm-Red C", true, kCoated, "Swatchbook Warm Red C", "NAM=Warm Red"},
        // The entry's name differs from the composed one: the keyword decides, else the suffix.
        {"Swatchbook Metallic 101 CX", true, kMetallic, "Swatchbook 101 C", "NAM=101"},
        {"Swatchbook 101 CX", true, kCoated, "Swatchbook 101 C", "NAM=101"},
        {"Swatchbook 404 C", true, 0, "Swatchbook 404 C", ""},
        {"Swatchbook", false, 0, "Swatchbook", ""},
        {"Swatchbook ", false, 0, "Swatchbook ", ""},
        {"Plain Red", false, 0, "Plain Red", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs start with values no case expects, which shows that they are written for a
        // miss and for a plain name too.
        char name[256] = "?", value[256] = "?";
        uint32_t model = 1;
        EXPECT_EQ(resolveLibraryColourName(c.name, name, &model, value), c.library);
        // The resolved names are the library_name_fuzz seeds.
        EXPECT_TRUE(writeSeedIfAsked("colour/fuzz/seeds", "library_name_fuzz", "name-" + std::to_string(&c - cases),
                                     std::vector<uint8_t>(name, name + strnlen(name, sizeof name))));
        EXPECT_EQ(model, c.model);
        EXPECT_STREQ(name, c.resolved);
        EXPECT_STREQ(value, c.value);
    }

    // A name longer than the outputs comes back cut to them; a keyword ending the name is
    // no keyword.
    const std::string longName = "Swatchbook " + std::string(400, '7') + " C";
    char name[256], value[256];
    uint32_t found = 1;
    EXPECT_TRUE(resolveLibraryColourName(longName.c_str(), name, &found, value));
    EXPECT_EQ(found, 0u);
    // The long name has 11 + 400 + 2 = 413 characters. A 256-byte buffer takes 255 of them and the
    // closing zero, so the suffix is lost from the copy.
    EXPECT_EQ(std::string(name), longName.substr(0, 255));
    EXPECT_TRUE(resolveLibraryColourName("Swatchbook Sixfold", name, &found, value));
    EXPECT_EQ(found, 0u);

    const String text("Swatchbook 101 C");
    StringRef out = 0;
    uint32_t model = 0;
    ASSERT_TRUE(resolveLibraryColourNameRef(text.ref(), &out, &model, value));
    EXPECT_EQ(StringRefText(out), "Swatchbook 101 C");
    // The call hands over a new String, which the caller has to delete.
    delete String::fromRef(out);
    const String plain("Plain Red");
    // Cleared again, or the check below would see the reference from the first call.
    out = 0;
    EXPECT_FALSE(resolveLibraryColourNameRef(plain.ref(), &out, &model, value));
    EXPECT_EQ(out, 0u) << "no new String for a name without the prefix";
}

TEST_F(LibraryColourNamesTest, AnswersComeFromTheCacheOnceResolved) {
    char name[256], value[256];
    uint32_t model = 1;
    // No book has 999 yet. This miss is what goes into the cache, and it has to happen before the
    // new model is registered.
    EXPECT_TRUE(resolveLibraryColourName("Swatchbook 999 C", name, &model, value));
    EXPECT_EQ(model, 0u);
    const uint32_t code = fourCC("TsLB");
    ASSERT_EQ(registerColourModelCallback(code, knowsEverything), 1);
    EXPECT_TRUE(resolveLibraryColourName("Swatchbook 999 C", name, &model, value));
    EXPECT_EQ(model, 0u) << "the cached answer stands";
    EXPECT_TRUE(resolveLibraryColourName("Swatchbook 998 C", name, &model, value));
    EXPECT_EQ(model, code) << "a new name sees the new model";
    EXPECT_STREQ(name, "Swatchbook 998 C");
}

TEST(LibraryKeywords, MatchOnlyBeforeABlankWithinTheLimit) {
    struct Case {
        const char* text;
        int16_t limit;
        bool advance, match;
        int16_t position;
    };
    // A match needs the keyword and the blank after it inside the limit: "Hexa 1" fails at 4,
    // where the blank at index 4 is out of reach, and succeeds at 6. A tab does not count as a
    // blank, and "Hexagon" only begins with the keyword. Advancing moves past the blank too, hence
    // 5 for four letters.
    const Case cases[] = {
        {"Hexa 101", 8, true, true, 5},   {"Hexa 101", 8, false, true, 0}, {"Hexa\t101", 8, true, false, 0},
        {"Hexagon 1", 9, true, false, 0}, {"Hexa 1", 4, true, false, 0},    {"Hexa 1", 6, true, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* cursor = c.text;
        int16_t position = 0;
        EXPECT_EQ(matchKeyword("Hexa", &cursor, &position, c.limit, c.advance), c.match);
        EXPECT_EQ(position, c.position);
        // Cursor and position must move by the same amount, or both stay put.
        EXPECT_EQ(cursor, c.text + c.position);
    }
}

TEST_F(LibraryColourNamesTest, TableColoursMatchLibraryColoursByKey) {
    const int16_t book = addColour(bookColour("Swatchbook 101 C", kCoated, "NAM=101", true));
    const int16_t starred = addColour(bookColour("**Swatchbook 101 C", kCoated, "NAM=101", true));
    const int16_t other = addColour(bookColour("x*Swatchbook 101 C", kCoated, "NAM=101", true));
    // This colour holds plain CMYK values, so its name is the only link to a book. The next one is
    // built the same way but with property 1 set to 0, which keeps its name from being looked up.
    const int16_t byName = addColour(modelColour("Swatchbook Warm Red C", kCmykModel, {1, 2, 3, 4}, 0));
    setColourProperty(table, byName, 1, 1);
    const int16_t processByName = addColour(modelColour("Swatchbook Number 7 C", kCmykModel, {1, 2, 3, 4}, 0));
    setColourProperty(table, processByName, 1, 0);
    const int16_t six = addColour(bookColour("Swatchbook 101 HX", kSixColour, "NAM=101", true));
    struct Case {
        int16_t id;
        bool six;
        const char* key;
        bool match;
        const char* why;
    };
    const Case cases[] = {
        {book, false, "101", true, "the book's own value"},
        {book, true, "101", false, "a four-plate book asked for six colours"},
        {book, false, "102", false, "another key"},
        {starred, false, "101", true, "stars before the marker"},
        {other, false, "101", false, "other text before the marker"},
        {byName, false, "Warm Red", true, "a spot colour resolved by its name"},
        {processByName, false, "Number 7", false, "a process colour is not resolved"},
        {six, true, "101", true, "a six-colour book"},
        {six, false, "101", false, "a six-colour book asked for four plates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Both the number of inks and the key have to agree; the same colour can match in one case
        // and fail in the next.
        EXPECT_EQ(libraryColourMatches(table, c.id, c.six, c.key), c.match);
    }
}

TEST_F(LibraryColourNamesTest, SixInksMixAddingOrMultiplying) {
    const uint16_t none[6] = {};
    uint16_t out[6] = {1, 1, 1, 1, 1, 1};
    // Only the six-colour model is accepted as the source; another one gives error 12.
    EXPECT_EQ(mixSixColourInks(kCmykModel, none, kRgbModel, kNoColourSpace, table, out, 0x10000), 12);
    ASSERT_EQ(mixSixColourInks(kSixColourModel, none, kRgbModel, kNoColourSpace, table, out, 0x10000), 0);
    // RGB fills three of the six words, and the rest are set to 0, as the ones put there
    // beforehand show.
    EXPECT_EQ(std::vector<uint16_t>(out, out + 6), (std::vector<uint16_t>{0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0}))
        << "no ink is white";

    const uint16_t cyan[6] = {0xFFFF, 0, 0, 0, 0, 0}, orange[6] = {0, 0, 0, 0, 0xFFFF, 0};
    const uint16_t both[6] = {0xFFFF, 0, 0, 0, 0xFFFF, 0};
    for (uint32_t to : {kCmykModel, kRgbModel}) {
        SCOPED_TRACE(to == kRgbModel ? "RGB multiplies" : "CMYK adds");
        uint16_t a[6], b[6], ab[6];
        ASSERT_EQ(mixSixColourInks(kSixColourModel, cyan, to, kNoColourSpace, table, a, 0x10000), 0);
        ASSERT_EQ(mixSixColourInks(kSixColourModel, orange, to, kNoColourSpace, table, b, 0x10000), 0);
        ASSERT_EQ(mixSixColourInks(kSixColourModel, both, to, kNoColourSpace, table, ab, 0x10000), 0);
        const int n = to == kRgbModel ? 3 : 4;
        for (int k = 0; k < n; ++k) {
            // In RGB each ink lets through a share of the light: 0x8000 with 0x8000 gives 0x4000.
            // In CMYK the amounts add up and stop at 0xFFFF. The product of two 16-bit values
            // still fits in uint32_t, and the tolerance of 1 allows for rounding.
            const uint32_t want = to == kRgbModel ? uint32_t(a[k]) * b[k] / 0xFFFF : std::min(0xFFFFu, uint32_t(a[k]) + b[k]);
            EXPECT_NEAR(ab[k], want, 1) << k;
        }
        // If both inks converted to the same colour, a mix that confused them would go unnoticed.
        EXPECT_NE(std::vector<uint16_t>(a, a + n), std::vector<uint16_t>(b, b + n)) << "the inks differ";
    }
    // Cyan alone in CMYK at half the tint is lighter than at full.
    uint16_t full[6], half[6];
    mixSixColourInks(kSixColourModel, cyan, kCmykModel, kNoColourSpace, table, full, 0x10000);
    // Tints are 16.16 fixed point, so 0x10000 is full strength and 0x8000 is half.
    mixSixColourInks(kSixColourModel, cyan, kCmykModel, kNoColourSpace, table, half, 0x8000);
    EXPECT_LT(half[0], full[0]);
    // Six colours to six colours: the components with the tint.
    uint16_t same[6];
    ASSERT_EQ(mixSixColourInks(kSixColourModel, both, kSixColourModel, kNoColourSpace, table, same, 0x8000), 0);
    uint16_t want[6];
    memcpy(want, both, sizeof want);
    // Scales the components in place, so it works on a copy and leaves the input inks alone.
    callColourModel901(kSixColourModel, want, 0x8000);
    EXPECT_EQ(std::vector<uint16_t>(same, same + 6), std::vector<uint16_t>(want, want + 6));
    // Both sides would also agree if neither applied the tint; this rules that out.
    EXPECT_LT(same[0], 0xFFFF);
}

}  // namespace
