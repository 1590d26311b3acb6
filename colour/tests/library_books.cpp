/*
 * Sets up and takes down three small colour books in a resource file, along with a scratch colour
 * table, for tests that look up library colours. SetUp writes and registers the books before it
 * fills the table, and TearDown undoes this in reverse order. The two helpers make colours for the
 * table.
 */
#include "colour/tests/library_books.h"

#include "colour/colour_books.h"
#include "colour/colour_list.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/tests/colour_book_support.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/resources.h"

namespace {

// The suffix goes in twice: after a blank as the ending of the full name, as in "Swatchbook 101
// C", and bare.
BookBuildTexts libraryTexts(const char* suffix, const char* keywordText, const char* name) {
    return {{"Swatchbook ", std::string(" ") + suffix, keywordText, suffix, "First", name, "T"}, "Colour book", "blank"};
}

}  // namespace

void LibraryBooksTest::SetUp() {
    ColourTest::SetUp();
    // Books left registered by an earlier test would otherwise take part in the lookups.
    closeColourBooks();
    const std::vector<PntnColour> coated = {
        {"101", "101", {0xFFFF, 0x8000, 0}, {0, 0x8000, 0xFFFF, 0}},
        {"Warm Red", "WR", {0xFFFF, 0x2000, 0x1000}, {0, 0xE000, 0xF000, 0}},
        {"Number 7", "N7", {0x1000, 0x2000, 0x3000}, {0xE000, 0xD000, 0xC000, 0}},
    };
    // All three books have an entry "101", so only the keyword or the suffix of a name can tell
    // them apart.
    const std::vector<PntnColour> metallic = {{"101", "101", {0xC000, 0x8000, 0x4000}, {0x4000, 0x8000, 0xC000, 0}}};
    const std::vector<PntnColour> six = {{"101", "101", {0xFFFF, 0x8000, 0}, {0, 0x8000, 0xFFFF, 0}}};
    const FourCharCode pntn = fourCC("PNTN");
    file = openBookFile(
        dir.folder(), dir.pathOf("library.books"), "library.books",
        {resource(fourCC("CMOD"), kCoatedBook,
                  readyMadeBook(kCoatedBook, coated, libraryTexts("C", "Book Pastel", "Coated"), pntn, kCmykModel)),
         resource(fourCC("CMOD"), kMetallicBook,
                  readyMadeBook(kMetallicBook, metallic, libraryTexts("C", "Book Metallic", "Metallic"), pntn,
                                kCmykModel)),
         resource(fourCC("CMOD"), kSixColourBook,
                  readyMadeBook(kSixColourBook, six, libraryTexts("HX", "Book Hexa", "Six"), pntn, kSixColourModel))});
    ASSERT_GT(file, 0);
    ASSERT_EQ(registerColourBooks(), 1);
    table = newScratchColourTable();
    ASSERT_TRUE(addBuiltInColours(*table->ownedList));
}

void LibraryBooksTest::TearDown() {
    // A failed assertion in SetUp still leads here, so table may be null and file may be 0.
    deleteColourTableHolder(&table);
    closeColourBooks();
    if (file > 0) ResourceCloseFile(file);
    ResourceUseFile(appResourceFile);
    ColourTest::TearDown();
}

int16_t LibraryBooksTest::addColour(const ColourDefinition& colour) {
    // The caller gets kNoColour if the list writes no id.
    int16_t id = kNoColour;
    colourListOf(table)->addColourDefinition(colour, &id);
    return id;
}

OrdinaryColour LibraryBooksTest::bookColour(const char* name, uint32_t book, const char* value, bool spot) {
    OrdinaryColour c;
    c.setName(name);
    int32_t which = kColourValueFirst;
    c.setValue(&which, &book, value);
    const uint32_t property = 1;
    // The property is written in both cases, so a process colour holds an explicit 0.
    const int32_t on = spot ? 1 : 0;
    c.setProperty(&property, &on);
    return c;
}
