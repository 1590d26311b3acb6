// A fixture of three library books registered as colour models, all with the library
// prefix in their long names: a coated four-plate book (keyword "Pastel", suffix "C"),
// a metallic one of the same suffix, and a six-colour book (suffix "HX"); and a scratch
// colour table with the standard colours.
#pragma once

#include <string>

#include "colour/colour_objects.h"
#include "colour/tests/colour_test_support.h"
#include "toolbox/tests/temp_folder.h"

class ColourTable;

constexpr int32_t kCoatedBook = 60, kMetallicBook = 61, kSixColourBook = 62;
constexpr uint32_t kCoated = 0x306B6E55u + kCoatedBook;
constexpr uint32_t kMetallic = 0x306B6E55u + kMetallicBook;
constexpr uint32_t kSixColour = 0x306B6E55u + kSixColourBook;

class LibraryBooksTest : public ColourTest {
protected:
    void SetUp() override;
    void TearDown() override;
    int16_t addColour(const ColourDefinition& colour);
    // A colour whose first value is a book value; spot sets property 1.
    static OrdinaryColour bookColour(const char* name, uint32_t book, const char* value, bool spot);

    ColourTable* table = nullptr;
    TempFolder dir;
    int16_t file = 0;
};
