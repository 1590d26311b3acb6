// The fixture of the colour book tests: a book file of given resources on top of the
// resource chain, the test books' texts and a book of two pages.
#pragma once

#include <string>
#include <vector>

#include "colour/colour_books.h"
#include "colour/tests/colour_book_support.h"
#include "colour/tests/colour_test_support.h"
#include "toolbox/block_store.h"
#include "toolbox/resource_image.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"

// The test books' texts: long pattern 0 is "Ink %n CV", header text 3 "CV".
inline const std::vector<std::string> kBookTexts = {"Ink ", " CV", "Second", "CV", "First", "Test \\TDMK\\ book", "T"};

// Two pages of three; the second slot is empty, so page 0 holds two colours.
inline const std::vector<PntnColour> kTwoPages = {
    {"Alder 1", "AL1", {0xFFFF, 0, 0}, {0, 0xFFFF, 0xFFFF, 0}},
    {"", "", {}, {}, true},
    {"Birch 22", "BI22", {0, 0xFFFF, 0}, {0xFFFF, 0, 0xFFFF, 0}},
    {"Alder 10", "AL10", {0, 0, 0xFFFF}, {0xFFFF, 0xFFFF, 0, 0}},
    {"alder 2", "AL2", {0x8000, 0x8000, 0x8000}, {0, 0, 0, 0x8000}},
    {"Cedar 3", "CE3", {0x1000, 0x2000, 0x3000}, {1, 2, 3, 4}},
};

// A book file of the given resources on top of the resource chain.
class ColourBookTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        closeColourBooks();
    }
    void TearDown() override {
        closeColourBooks();
        if (file > 0) ResourceCloseFile(file);
        ResourceUseFile(appResourceFile);
        ColourTest::TearDown();
    }
    void open(const std::vector<ResourceImageEntry>& entries) {
        file = openBookFile(dir.folder(), dir.pathOf("test.books"), "test.books", entries);
        ASSERT_GT(file, 0);
    }
    // Book id as a 'PNTN' book of the test texts.
    static std::vector<ResourceImageEntry> pntnBook(int16_t id, int16_t pages, int16_t perPage,
                                                    const std::vector<PntnColour>& colours) {
        return {resource(fourCC("PNTN"), int16_t(id + 2000), pntnData(pages, perPage, colours)),
                resource(fourCC("PNTN"), int16_t(id + 100), stringList(kBookTexts))};
    }
    static BookBuildTexts texts() { return {kBookTexts, "Colour book", "blank"}; }
    // A built book made into 'CMOD' bytes, changed by edit.
    static std::vector<uint8_t> cmodBytes(int16_t pages, int16_t perPage, const std::vector<PntnColour>& colours,
                                          int32_t id) {
        std::vector<uint8_t> data = pntnData(pages, perPage, colours);
        Handle h = buildColourBookStore(data.data(), int32_t(data.size()), id, texts());
        EXPECT_TRUE(h);
        std::vector<uint8_t> out(*h, *h + HandleSize(h));
        BlockStoreDispose(h);
        return out;
    }
    static std::string name(int32_t id, uint16_t colour) {
        char out[64] = {};
        bookColourName(id, colour, sizeof out, out);
        return out;
    }
    TempFolder dir;
    int16_t file = 0;
};

inline constexpr int32_t kBook = 20;
