/*
 * Tests colour books from raw resource bytes up to the colour-model messages. Many tests make book
 * data with the support helpers, put it on the resource chain through open, and then query books
 * by id and colours by 16-bit entry id, where 0 means no colour. Some work directly on a store
 * handle, reading or patching blocks at the offsets BlockStoreLocate gives. Later tests register
 * the books as colour models and ask much the same questions through callColourModel calls and
 * "NAM=" texts. The last group opens the program's own book folder and checks two known books.
 */
#include "colour/colour_books.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "colour/colour_conversion.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_value_text.h"
#include "colour/tests/colour_book_fixture.h"
#include "colour/tests/colour_book_support.h"
#include "colour/tests/colour_test_support.h"
#include "modules/hook_bus.h"
#include "toolbox/block_store.h"
#include "toolbox/resource_image.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// A built book's model code is this constant plus the book's id; the registration tests use the
// same sum for books 30 and 50.
constexpr uint32_t kBookCode = 0x306B6E55u + kBook;

// Page and position count from 0, and the last slot of page 0 is empty, so six slots give five
// colours. A place without a colour, be it a negative page or one past the end, gives entry 0 and
// an empty name.
TEST_F(ColourBookTest, BuildsPagesChainsAndHeaderFromPntnData) {
    open(pntnBook(kBook, 2, 3, kTwoPages));
    EXPECT_EQ(bookColourCount(kBook), 5);
    int32_t pages = 0, perPage = 0;
    EXPECT_EQ(bookGrid(kBook, &pages, &perPage), 1);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(perPage, 3);
    struct Place {
        int32_t page, position;
        const char* name;
    };
    for (Place p : {Place{0, 0, "Alder 1"}, Place{0, 1, "Birch 22"}, Place{0, 2, ""}, Place{1, 0, "Alder 10"},
                    Place{1, 2, "Cedar 3"}, Place{1, 3, ""}, Place{2, 0, ""}, Place{-1, 0, ""}}) {
        SCOPED_TRACE(std::to_string(p.page) + "," + std::to_string(p.position));
        uint16_t c = bookColourAt(kBook, p.page, p.position);
        EXPECT_EQ(name(kBook, c), p.name);
        if (!c) continue;
        int32_t page = -1, position = -1;
        EXPECT_EQ(bookColourPosition(kBook, c, &page, &position), 1);
        EXPECT_EQ(page, p.page);
        EXPECT_EQ(position, p.position);
        // The flat index is page times colours per page plus position: Cedar 3 at page 1, position
        // 2 has index 1 * 3 + 2 = 5.
        EXPECT_EQ(bookColourAtIndex(kBook, p.page * 3 + p.position), c);
    }
    // The chain that nextBookColour follows covers one page. Birch 22 is the last colour of page
    // 0, so the walk ends there although page 1 has more.
    EXPECT_EQ(nextBookColour(kBook, bookColourAt(kBook, 0, 1)), 0) << "end of page 0";
    uint16_t alder = bookColourAt(kBook, 0, 0);
    char shortName[8];
    EXPECT_EQ(bookColourShortName(kBook, alder, sizeof shortName, shortName), 1);
    EXPECT_STREQ(shortName, "AL1");
    ReferenceColour ref;
    ASSERT_EQ(bookColourReference(alder, kBook, &ref), 1);
    // The record's RGB is kept as an XYZ reference, so the expected numbers come from the same
    // conversion and not from literals.
    uint16_t red[3] = {0xFFFF, 0, 0}, xyz[3];
    rgbToXyz(red, xyz);
    EXPECT_EQ(ref.kind, kReferenceXyz);
    EXPECT_EQ(std::vector<uint16_t>(ref.c, ref.c + 3), std::vector<uint16_t>(xyz, xyz + 3));

    EXPECT_EQ(bookHeaderCode(kBook, 3), kBookCode);
    EXPECT_EQ(bookHeaderCode(kBook, 4), kCmykModel);
    EXPECT_EQ(bookHeaderCode(kBook, 2), fourCC("CMYK"));
    EXPECT_EQ(bookHeaderCode(kBook, 5), 0u);
    EXPECT_EQ(bookPrintingClass(kBook), 1);
    char text[64];
    EXPECT_EQ(bookHeaderText(kBook, 0, sizeof text, text), 1);
    EXPECT_STREQ(text, "Test \x99 book") << "escape expanded";
    EXPECT_EQ(bookHeaderText(kBook, 3, sizeof text, text), 1);
    EXPECT_STREQ(text, "CV");
    EXPECT_EQ(bookHeaderText(kBook, 4, sizeof text, text), 1);
    EXPECT_STREQ(text, "T");
    EXPECT_EQ(bookHeaderText(kBook, 5, sizeof text, text), 1);
    EXPECT_STREQ(text, "Colour book");
    // One byte of room holds the ending zero and no character of the name, and the call reports
    // this as a failure with 0.
    EXPECT_EQ(bookHeaderText(kBook, 0, 1, text), 0);
    EXPECT_EQ(bookNamePattern(kBook, 0, 0, sizeof text, text), 1);
    EXPECT_STREQ(text, "Ink %n CV");
    EXPECT_EQ(bookNamePattern(kBook, 1, 1, sizeof text, text), 0) << "only pattern 0 exists";
    EXPECT_EQ(bookColourCount(kBook + 1), 0) << "no such book";
}

TEST_F(ColourBookTest, SkipsSlotsNamedEmptyAndDuplicatesChainInOrder) {
    // The first slot has no empty mark set; its name, blank, is what makes the builder leave it
    // out.
    std::vector<PntnColour> colours = {{"blank", "B"}, {"Alder 1", "A1"}, {"Alder 1", "A2"}, {"Alb", "AB"}};
    std::vector<uint8_t> data = pntnData(1, 4, colours);
    // This store is built directly and not acquired by book id, so the test owns the handle and
    // disposes it at the end.
    Handle store = buildColourBookStore(data.data(), int32_t(data.size()), kBook, texts());
    ASSERT_TRUE(store);
    ASSERT_TRUE(checkBookStore(store));
    // Variant 0, exact: the first of the two equal names; its chain leads to the second.
    uint16_t first = findBookColourInIndex(store, "Alder 1", 0, -1);
    ASSERT_NE(first, 0);
    // An entry id is a block number, not an offset. Each id, the chained one included, must be
    // located before its fields can be read from the store.
    int32_t at = BlockStoreLocate(store, first, kBookEntryKind);
    uint16_t next;
    memcpy(&next, *store + at + book_entry::kNextSameKey, 2);
    int32_t nextAt = BlockStoreLocate(store, next, kBookEntryKind);
    ASSERT_GT(nextAt, 0);
    EXPECT_STREQ(reinterpret_cast<char*>(*store + at + book_entry::kShortName), "A1");
    EXPECT_STREQ(reinterpret_cast<char*>(*store + nextAt + book_entry::kShortName), "A2");
    int16_t colours16;
    memcpy(&colours16, *store + BlockStoreLocate(store, 1, kBookHeaderKind) + book_header::kColours, 2);
    EXPECT_EQ(colours16, 3) << "the slot named blank is skipped";
    BlockStoreDispose(store);
}

TEST_F(ColourBookTest, RefusesDamagedPntnData) {
    std::vector<uint8_t> good = pntnData(2, 3, kTwoPages);
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> cut(good.begin(), good.end() - 12);
    std::vector<uint8_t> unended = good;
    unended.resize(unended.size() - 2);  // the last name loses its zero byte
    std::vector<uint8_t> negative = good;
    // Byte 1 is the high byte of the page count, which is stored low byte first: 2 becomes 0x8002,
    // a negative number as a signed 16-bit value.
    negative[1] = 0x80;
    std::vector<uint8_t> huge = good;
    // Both counts become 0x7F7F, which is 32639. They are still positive, so the refusal has to
    // come from the size, over a billion slots, and not from the sign.
    huge[0] = huge[1] = huge[2] = huge[3] = 0x7F;
    // Colour records begin at byte 152, so 100 bytes do not even hold the header.
    std::vector<uint8_t> shortHeader(good.begin(), good.begin() + 100);
    for (const Case& c : {Case{"records past the end", cut}, Case{"name without end", unended},
                          Case{"negative pages", negative}, Case{"more slots than a book holds", huge},
                          Case{"header cut", shortHeader}}) {
        SCOPED_TRACE(c.what);
        Handle h = buildColourBookStore(c.data.data(), int32_t(c.data.size()), kBook, texts());
        EXPECT_FALSE(h);
        // A store returned against expectation is freed, so the remaining cases can run without
        // leaking it.
        if (h) BlockStoreDispose(h);
    }
}

TEST_F(ColourBookTest, NameIndexLookupsInEveryMode) {
    open(pntnBook(kBook, 2, 3, kTwoPages));
    uint16_t alder1 = bookColourAt(kBook, 0, 0), alder10 = bookColourAt(kBook, 1, 0),
             cedar = bookColourAt(kBook, 1, 2), birch = bookColourAt(kBook, 0, 1);
    struct Case {
        const char* name;
        int32_t mode;
        uint16_t expected;
    };
    // The rows read mode as flags: 2 compares the bare name, 4 the name in its short pattern, 8
    // the name in its long pattern, and adding 1 accepts a prefix. So Cedar fails in mode 4 but is
    // found in mode 5 = 4 + 1, and mode 0 selects no form and finds nothing. Case is ignored, as
    // ALDER 10 shows.
    for (Case c : {Case{"Alder 1", 0, 0}, Case{"Alder 1", 2, alder1}, Case{"ALDER 10", 2, alder10},
                   Case{"Alder 1", 4, alder1}, Case{"Cedar", 4, 0}, Case{"Cedar", 5, cedar},
                   Case{"Ink Birch 22 CV", 8, birch}, Case{"Ink  Birch 22", 8, 0}, Case{"Birch 22", 8, 0},
                   Case{"Aaa", 2, 0}, Case{"Zebra", 6, 0}, Case{"B", 3, birch}, Case{"", 4, 0}}) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(findBookColourByName(kBook, c.name, c.mode), c.expected);
    }
    // The handle still belongs to the book table: it is given back with releaseColourBook, not
    // disposed.
    Handle store = acquireColourBook(kBook);
    ASSERT_TRUE(store);
    // Three names of this book begin with Al; the index gives Alder 1, the first of them.
    EXPECT_EQ(findBookColourInIndex(store, "Al", 1, -1), alder1) << "prefix key match, no name compared";
    EXPECT_EQ(findBookColourInIndex(store, "Al", 0, -1), 0) << "without prefix the full names count";
    EXPECT_EQ(findBookColourInIndex(store, "Alder 1", 0, 1), 0) << "no colour of variant 1";
    releaseColourBook(kBook);
}

TEST_F(ColourBookTest, KeepsOneUnusedBookLoaded) {
    auto a = pntnBook(21, 1, 1, {{"Ash", "A"}});
    auto b = pntnBook(22, 1, 1, {{"Box", "B"}});
    a.insert(a.end(), b.begin(), b.end());
    open(a);
    // Table entries follow the header in the order of the two books, so book 21 is entry 0 and
    // book 22 is entry 1. The table is read afresh on each call because loading and releasing
    // books change the store fields.
    auto storeOf = [](int id) {
        return readRecord<ColourModelTableEntry>(*colourModelTable() + sizeof(ColourModelTableHeader) +
                                                     (id - 21) * sizeof(ColourModelTableEntry),
                                                 false)
            .store;
    };
    ASSERT_TRUE(acquireColourBook(21));
    EXPECT_EQ(releaseColourBook(21), 1);
    EXPECT_NE(storeOf(21), 0u) << "the last book stays while unused";
    ASSERT_TRUE(acquireColourBook(22));
    EXPECT_EQ(storeOf(21), 0u) << "evicted when another is loaded";
    EXPECT_EQ(releaseColourBook(22), 1);
    EXPECT_NE(storeOf(22), 0u);
    // Open both; releasing the one not at the front disposes it at once.
    ASSERT_TRUE(acquireColourBook(22));
    // Acquiring 21 puts it in front of 22, which is in use and so stays loaded. Releasing 22 then
    // finds it behind 21 and frees it, while 21, released from the front, stays loaded without a
    // user.
    ASSERT_TRUE(acquireColourBook(21));
    releaseColourBook(22);
    EXPECT_EQ(storeOf(22), 0u);
    releaseColourBook(21);
    EXPECT_NE(storeOf(21), 0u);
    EXPECT_EQ(releaseColourBook(200), 0) << "out of range";
}

TEST_F(ColourBookTest, ReadyMadeStoresAreCheckedWhenOpened) {
    std::vector<uint8_t> good = cmodBytes(2, 3, kTwoPages, 30);
    // BlockStoreLocate needs a handle, so a scratch copy serves to find the offsets. They hold for
    // the byte vector too, because both have the same contents.
    Handle probe = HandleNew(int32_t(good.size()));
    memcpy(*probe, good.data(), good.size());
    int32_t header = BlockStoreLocate(probe, 1, kBookHeaderKind);
    uint16_t pageTable, firstEntry;
    memcpy(&pageTable, *probe + header + book_header::kPageTable, 2);
    int32_t tableAt = BlockStoreLocate(probe, pageTable, kBookPageKind);
    // The page table begins with a 16-bit entry id, the head of page 0's chain.
    memcpy(&firstEntry, *probe + tableAt, 2);
    int32_t entryAt = BlockStoreLocate(probe, firstEntry, kBookEntryKind);
    HandleDispose(probe);
    // Each call patches a fresh copy of the good bytes, so every damaged book has one fault and no
    // trace of the others.
    auto damaged = [&](int32_t offset, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> d = good;
        memcpy(d.data() + offset, bytes.data(), bytes.size());
        return d;
    };
    // Books 31 to 35 are damaged versions of 30.
    open({resource(fourCC("CMOD"), 30, good),
          resource(fourCC("CMOD"), 31, damaged(header + book_header::kPages, {0x40, 0})),
          resource(fourCC("CMOD"), 32, damaged(header + book_header::kPageTable, {0xEE, 0})),
          resource(fourCC("CMOD"), 33, damaged(entryAt + book_entry::kNextOnPage, {0x77, 0x77})),
          resource(fourCC("CMOD"), 34, damaged(header + book_header::kKeys, {0x30, 0})),
          resource(fourCC("CMOD"), 35, std::vector<uint8_t>(good.begin(), good.begin() + 40))});
    EXPECT_EQ(bookColourCount(30), 5);
    EXPECT_EQ(name(30, bookColourAt(30, 1, 2)), "Cedar 3");
    // In order of id, the faults are a page count of 64 in a two-page book, a page table id of
    // 238, a chain link to entry 0x7777, a kKeys value of 48, and a store cut to 40 bytes. Each
    // must be refused when the book is acquired, before a lookup could follow the wrong value.
    for (int id = 31; id <= 35; ++id) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(acquireColourBook(uint8_t(id)));
        EXPECT_EQ(bookColourAt(id, 0, 0), 0);
    }
    ASSERT_TRUE(registerColourBookModels());
    EXPECT_EQ(isColourModelRegistered(kBookCode), 0) << "the code of id 20 is not used";
    EXPECT_EQ(isColourModelRegistered(0x306B6E55u + 30), 1) << "every store keeps the code it was built with";
}

TEST_F(ColourBookTest, FindsColoursByStoredPosition) {
    std::vector<uint8_t> bytes = cmodBytes(2, 3, kTwoPages, 40);
    Handle h = HandleNew(int32_t(bytes.size()));
    memcpy(*h, bytes.data(), bytes.size());
    // Cedar 3 gets the stored place (5, 7); Alder 1 gets (1, 2), which is Cedar's direct place.
    uint16_t ids[5];
    int n = 0;
    // Header, page tables and entries share one range of block ids, so the loop keeps the ids that
    // locate as entries. They rise in record order: ids[0] is Alder 1 and ids[4] is Cedar 3.
    for (uint16_t id = 1; id < 40 && n < 5; ++id)
        if (BlockStoreLocate(h, id, kBookEntryKind)) ids[n++] = id;
    ASSERT_EQ(n, 5);
    // Sets the flag that marks a stored place along with the two 16-bit numbers. All is written in
    // place, so the store keeps its size and the other blocks their offsets.
    auto place = [&](uint16_t id, int16_t page, int16_t position) {
        uint8_t* e = *h + BlockStoreLocate(h, id, kBookEntryKind);
        e[book_entry::kFlags] |= kBookEntryPlaced;
        memcpy(e + book_entry::kStoredPage, &page, 2);
        memcpy(e + book_entry::kStoredPosition, &position, 2);
    };
    place(ids[4], 5, 7);
    place(ids[0], 1, 2);
    // Book 40 is copied before the header flag is set and book 41 after it, so the two differ in
    // that flag alone and hold the same stored places.
    std::vector<uint8_t> placed(*h, *h + HandleSize(h));
    uint8_t* flags = *h + BlockStoreLocate(h, 1, kBookHeaderKind) + book_header::kFlags;
    *flags |= kBookDirectPositions;
    std::vector<uint8_t> direct(*h, *h + HandleSize(h));
    HandleDispose(h);
    open({resource(fourCC("CMOD"), 40, placed), resource(fourCC("CMOD"), 41, direct)});
    EXPECT_EQ(name(40, findBookColour(40, 5, 7)), "Cedar 3");
    EXPECT_EQ(name(40, findBookColour(40, 1, 2)), "Alder 1") << "the stored place wins";
    // Alder 1 stands at (0, 0), but a lookup by stored place does not fall back to where a colour
    // stands.
    EXPECT_EQ(findBookColour(40, 0, 0), 0) << "no colour stored there";
    EXPECT_EQ(findBookColour(40, -1, 0), 0);
    EXPECT_EQ(name(41, findBookColour(41, 1, 2)), "Cedar 3") << "direct places";
    int32_t page = 0, position = 0;
    EXPECT_TRUE(bookEntryPagePosition(ids[4], 40, &page, &position));
    EXPECT_EQ(page, 5);
    EXPECT_EQ(position, 7);
    EXPECT_FALSE(bookEntryPagePosition(ids[1], 40, &page, &position)) << "no stored place";
    // With direct positions on, the stored (5, 7) is ignored and Cedar 3 is reported where it
    // stands, at (1, 2).
    EXPECT_TRUE(bookEntryPagePosition(ids[4], 41, &page, &position));
    EXPECT_EQ(page, 1);
    EXPECT_EQ(position, 2);
}

TEST_F(ColourBookTest, EntryValuesAndNames) {
    open(pntnBook(kBook, 2, 3, kTwoPages));
    uint16_t cedar = bookColourAt(kBook, 1, 2);
    BookColourValues v;
    EXPECT_FALSE(bookEntryValues(kBook, 0, 0xFF, &v));
    ASSERT_TRUE(bookEntryValues(kBook, cedar, 0xFF, &v));
    // The components are in the book's base model, here CMYK, and come back exactly as the record
    // had them.
    EXPECT_EQ(std::vector<uint16_t>(v.components, v.components + 4), (std::vector<uint16_t>{1, 2, 3, 4}));
    uint16_t hsb[3], rgb[3] = {v.rgb[0], v.rgb[1], v.rgb[2]};
    rgbToHsb(rgb, hsb);
    EXPECT_EQ(std::vector<uint16_t>(v.hsb, v.hsb + 3), std::vector<uint16_t>(hsb, hsb + 3));
    // RGB is worked out from the stored XYZ, so the blue of about 0x3000 can be off by rounding;
    // the check allows 0x100 either way.
    EXPECT_NEAR(v.rgb[2], 0x3000, 0x100) << "back from the XYZ reference";
    char out[64];
    EXPECT_TRUE(bookEntryNameWithPrefix(kBook, cedar, sizeof out, out));
    EXPECT_STREQ(out, "Ink Cedar 3 CV");
    EXPECT_TRUE(bookEntryNameWithSuffix(kBook, cedar, sizeof out, out));
    EXPECT_STREQ(out, "Cedar 3");
    // A capacity of 6 leaves room for five characters and the ending zero.
    EXPECT_TRUE(bookEntryNameWithPrefix(kBook, cedar, 6, out));
    EXPECT_STREQ(out, "Ink C") << "cut to the capacity";
    EXPECT_FALSE(bookEntryNameWithSuffix(kBook, 0, sizeof out, out));
    EXPECT_STREQ(out, "");

    // Descriptions, found by long or short names, and the String forms.
    BookEntryDescription d;
    ASSERT_TRUE(bookEntryDescription(kBook, cedar, &d));
    EXPECT_EQ(d.values, v);
    // This field holds the name in its short pattern, not the record's six-byte short name, which
    // for this colour is CE3.
    EXPECT_STREQ(d.shortName, "Cedar 3");
    EXPECT_EQ(d.entryClass, bookPrintingClass(kBook));
    EXPECT_FALSE(bookEntryDescription(kBook, 0, &d));
    int32_t page = -1, position = -1;
    BookEntryDescription found;
    ASSERT_TRUE(findBookEntryByName("Cedar 3", kBook, &found, &page, &position)) << "by its short-pattern name";
    // Folds two numbers into one check: page 1 and position 2 give 12.
    EXPECT_EQ(page * 10 + position, 12);
    EXPECT_STREQ(found.shortName, "Cedar 3");
    EXPECT_FALSE(findBookEntryByName("Ink Cedar 3 CV", kBook, &d, nullptr, nullptr)) << "not by its long name";
    EXPECT_FALSE(findBookEntryByName("Oak 9", kBook, &d, nullptr, nullptr));
    StringRef ref = 0;
    EXPECT_TRUE(bookEntryNameWithPrefixString(kBook, cedar, &ref));
    EXPECT_EQ(StringRefText(ref), "Ink Cedar 3 CV");
    // The ref comes with ownership, so the String behind it is deleted before ref is used for the
    // next call. The failing call below also sets a ref, to an empty text, and that one is deleted
    // the same way.
    delete String::fromRef(ref);
    EXPECT_FALSE(bookEntryNameWithSuffixString(kBook, 0, &ref));
    EXPECT_EQ(StringRefText(ref), "");
    delete String::fromRef(ref);
    char pattern[64] = {};
    const int32_t length = bookNamePattern(kBook, 0, 0, sizeof pattern, pattern);
    // The String form must give the same result as the buffer form above, even when asked for 1000
    // bytes.
    EXPECT_EQ(bookNamePatternString(kBook, 0, 0, 1000, &ref), length) << "a capacity beyond the buffer is held to it";
    EXPECT_EQ(StringRefText(ref), pattern);
    delete String::fromRef(ref);
}

TEST_F(ColourBookTest, BaseLabelsComeFromTheBaseFileWhenAnotherLanguageIsInUse) {
    // Both lists have 27 strings, and the labels sit at places 23 to 26 counted from 0. Kinds 5, 6
    // and 7 take places 23, 24 and 25, and kind 1 takes place 26.
    std::vector<std::string> base(27, "-"), local(27, "local");
    base[23] = "Cyan";
    base[24] = "Magenta";
    base[25] = "Yellow";
    base[26] = "Black";
    TempFolder baseFolder;
    const int16_t savedBase = appResourceFile;
    const int16_t baseFile = openBookFile(baseFolder.folder(), baseFolder.pathOf("base.rsrc"), "base.rsrc",
                                          {resource(fourCC("STRJ"), 519, stringList(base))});
    ASSERT_GT(baseFile, 0);
    appResourceFile = baseFile;
    String out("stale");
    // The string starts as "stale" to show that a missing label clears what the caller had in it.
    EXPECT_EQ(baseLabelText(out, 5).str(), "") << "only the base file holds the list";
    // A second file with the same list now lies above the base file. The labels must still be read
    // from the base file itself, so "local" may not appear in the results.
    open({resource(fourCC("STRJ"), 519, stringList(local))});
    const int16_t current = ResourceCurrentFile();
    struct Case {
        int16_t kind;
        const char* label;
    };
    for (Case c : {Case{1, "Black"}, Case{5, "Cyan"}, Case{6, "Magenta"}, Case{7, "Yellow"}, Case{2, ""}, Case{0, ""}}) {
        // The call returns the string it was given, so the result can be used within an
        // expression.
        EXPECT_EQ(&baseLabelText(out, c.kind), &out);
        EXPECT_EQ(out.str(), c.label) << c.kind;
    }
    EXPECT_EQ(ResourceCurrentFile(), current) << "the current file is restored";
    // appResourceFile is a global shared with the other tests, so its old value is put back before
    // the file it refers to is closed.
    appResourceFile = savedBase;
    ResourceCloseFile(baseFile);
}

// The program's own file holds the process colours' labels: with only it open they are
// not shown; a file of another language above it brings them out.
TEST_F(ColourBookTest, TheProgramsOwnLabelsShowUnderAnotherLanguage) {
    ASSERT_GE(appResourceFile, 0);
    String out;
    EXPECT_EQ(baseLabelText(out, 1).str(), "");
    // Every string of this list is "local", so the colour names expected below can come from no
    // other place than the program's own file.
    open({resource(fourCC("STRJ"), 519, stringList(std::vector<std::string>(27, "local")))});
    for (const auto& [kind, label] : std::vector<std::pair<int16_t, std::string>>{
             {1, "Black"}, {5, "Cyan"}, {6, "Magenta"}, {7, "Yellow"}, {3, ""}})
        EXPECT_EQ(baseLabelText(out, kind).str(), label) << kind;
}

TEST_F(ColourBookTest, NamedReferencesRoundTrip) {
    open(pntnBook(kBook, 2, 3, kTwoPages));
    // Index 2 is left out because that slot is empty and has no colour to name.
    for (int32_t index : {0, 1, 3, 4, 5}) {
        uint16_t c = bookColourAtIndex(kBook, index);
        char text[80];
        ASSERT_TRUE(writeNamedColourRef(kBook, c, text));
        NamedColourRef ref;
        EXPECT_TRUE(readNamedColourRef(&ref, kBook, text)) << text;
        EXPECT_EQ(ref.entry, c) << text;
    }
    char text[80] = "x";
    EXPECT_FALSE(writeNamedColourRef(kBook, 0, text));
    EXPECT_STREQ(text, "");
    // A null buffer is allowed: the call still answers true for entry 3 and has nothing to fill
    // in.
    EXPECT_TRUE(writeNamedColourRef(kBook, 3, nullptr));
    NamedColourRef caseless;
    EXPECT_TRUE(readNamedColourRef(&caseless, kBook, "NAM=ALDER 2"));
    EXPECT_EQ(caseless.entry, bookColourAtIndex(kBook, 4)) << "names compare without case";
    struct Case {
        const char* text;
        int16_t error;
    };
    // An empty text and an empty name fail without an error, while a text that does not start with
    // "NAM=" also records kColourModelBadValue.
    for (Case c : {Case{"NAM=", 0}, Case{"NAM", kColourModelBadValue}, Case{"JRGB 1 2 3", kColourModelBadValue},
                   Case{"", 0}}) {
        SCOPED_TRACE(c.text);
        // Takes any error left by an earlier case, so that the check below sees the one this case
        // made.
        takeColourModelError();
        NamedColourRef ref;
        EXPECT_FALSE(readNamedColourRef(&ref, kBook, c.text));
        EXPECT_EQ(takeColourModelError(), c.error);
    }
}

int gHooksSeen[2];
// The comma expression counts the call and then returns 0. The counters are global, so the test
// sets them to zero before it registers the handlers.
int32_t seeRegistering(void*) { return ++gHooksSeen[0], 0; }
int32_t seeRegistered(void*) { return ++gHooksSeen[1], 0; }

TEST_F(ColourBookTest, BookModelAnswersItsMessagesAfterRegistration) {
    auto books = pntnBook(kBook, 2, 3, kTwoPages);
    // Version 401 is not registered.
    std::vector<uint8_t> old = cmodBytes(1, 1, {{"Old", "O"}}, 50);
    Handle probe = HandleNew(int32_t(old.size()));
    memcpy(*probe, old.data(), old.size());
    int32_t header = BlockStoreLocate(probe, 1, kBookHeaderKind);
    HandleDispose(probe);
    int32_t v401 = 401;
    // The version is the first 32-bit number of the header block, so writing at the header's
    // offset replaces it. The size is unchanged, and the book is otherwise intact: the version
    // alone keeps it from being registered.
    memcpy(old.data() + header, &v401, 4);
    books.push_back(resource(fourCC("CMOD"), 50, old));
    open(books);
    startHookBus();
    gHooksSeen[0] = gHooksSeen[1] = 0;
    // The handlers must be in place on a started bus before registerColourBooks runs, because that
    // call fires each of the two hooks once.
    ASSERT_EQ(registerHookHandler(kColourBooksRegisteringHook, seeRegistering, 1, 100, nullptr), 0);
    ASSERT_EQ(registerHookHandler(kColourBooksRegisteredHook, seeRegistered, 1, 100, nullptr), 0);
    EXPECT_EQ(registerColourBooks(), 1);
    EXPECT_EQ(gHooksSeen[0], 1);
    EXPECT_EQ(gHooksSeen[1], 1);
    EXPECT_EQ(isColourModelRegistered(0x306B6E55u + 50), 0) << "version 401";
    const uint32_t m = kBookCode;
    ASSERT_EQ(isColourModelRegistered(m), 1);
    EXPECT_EQ(callColourModel6(m), int32_t(kColourBookClass));
    char text[128];
    EXPECT_EQ(callColourModel3(m, 0, sizeof text, text), 1);
    EXPECT_STREQ(text, "Test \x99 book");
    EXPECT_EQ(callColourModel3(m, 4, sizeof text, text), 1);
    EXPECT_STREQ(text, "CV");
    EXPECT_EQ(callColourModel201(m), 5);
    EXPECT_EQ(callColourModel701(m), kBook);
    EXPECT_EQ(callColourModel700(m), 1);
    // Field 3 gives the same code as bookHeaderCode does for field 3, the one the book is
    // registered under.
    EXPECT_EQ(callColourModel15(m, 3), int32_t(m));
    EXPECT_EQ(callColourModel10(m, nullptr), 1);
    EXPECT_EQ(callColourModel14(m, 4), 0);
    EXPECT_EQ(callColourModel801(m, kLabModel), 1);
    EXPECT_EQ(callColourModel801(m, kRgbModel), 0);
    EXPECT_TRUE(bookSuffixMatches(m, "CV"));
    EXPECT_FALSE(bookSuffixMatches(m, "XV"));
    EXPECT_FALSE(isPntnBook(m));

    // Walk the book: first colour, then next through the page ends.
    char value[80], next[80];
    ASSERT_EQ(callColourModel202(m, value), 1);
    EXPECT_STREQ(value, "NAM=Alder 1");
    std::vector<std::string> walk = {value};
    // Unlike nextBookColour, message 203 goes on to the next page: after Birch 22 comes Alder 10.
    // The limit of 10 ends the loop even if a chain ran in a circle.
    while (walk.size() < 10 && callColourModel203(m, value, next) == 1) {
        walk.push_back(next);
        strcpy(value, next);
    }
    EXPECT_EQ(walk, (std::vector<std::string>{"NAM=Alder 1", "NAM=Birch 22", "NAM=Alder 10", "NAM=alder 2",
                                              "NAM=Cedar 3"}));
    EXPECT_EQ(callColourModel7(m, "NAM=Cedar 3"), 1);
    EXPECT_EQ(callColourModel7(m, "NAM=Nothing"), 0);
    // Two texts are equal when they name the same colour, so the different case of the C does not
    // matter.
    EXPECT_EQ(callColourModel8(m, "NAM=Cedar 3", "NAM=cedar 3"), 1);
    EXPECT_EQ(callColourModel8(m, "NAM=Cedar 3", "NAM=Alder 1"), 0);
    // Results differ between messages: this one returns 0 on success, as do 9, 501, 504 and 505,
    // whereas 3, 7 and 202 return 1. Kind 1 gives the long pattern, 3 the record's short name, and
    // 5 the name together with the book's title.
    EXPECT_EQ(callColourModel11(m, "NAM=Cedar 3", 1, sizeof text, text), 0);
    EXPECT_STREQ(text, "Ink Cedar 3 CV");
    EXPECT_EQ(callColourModel11(m, "NAM=Cedar 3", 3, sizeof text, text), 0);
    EXPECT_STREQ(text, "CE3");
    EXPECT_EQ(callColourModel11(m, "NAM=Cedar 3", 5, sizeof text, text), 0);
    EXPECT_STREQ(text, "Cedar 3 from Test \x99 book");
    ReferenceColour ref;
    EXPECT_EQ(callColourModel9(m, "NAM=Cedar 3", &ref), 0);
    EXPECT_EQ(ref.kind, kReferenceXyz);
    int32_t page = 0, position = 0;
    EXPECT_EQ(callColourModel501(m, "NAM=Cedar 3", &page, &position), 0);
    EXPECT_EQ(page, 1);
    EXPECT_EQ(position, 2);
    int32_t pages = 0, perPage = 0;
    EXPECT_EQ(callColourModel505(m, &pages, &perPage), 0);
    EXPECT_EQ(pages * 10 + perPage, 23);
    EXPECT_EQ(callColourModel504(m, 1, 0, value), 0);
    EXPECT_STREQ(value, "NAM=Alder 10");
    // The number is a page and not a flat index: page 1 starts with Alder 10, whereas index 1
    // would be Birch 22.
    EXPECT_EQ(callColourModel502(m, 1, value), 1);
    EXPECT_STREQ(value, "NAM=Alder 10");
    // The mode numbers are not those of findBookColourByName: here 4 takes the long pattern, which
    // is 8 there.
    EXPECT_EQ(callColourModel101(m, "ced", 1, value), 1) << "prefix search";
    EXPECT_STREQ(value, "NAM=Cedar 3");
    EXPECT_EQ(callColourModel101(m, "Ink Birch 22 CV", 4, value), 1) << "long patterns";
    EXPECT_STREQ(value, "NAM=Birch 22");
    uint32_t base = 0;
    EXPECT_EQ(callColourModel16(m, "NAM=Cedar 3", &base, value), 1);
    EXPECT_EQ(base, kCmykModel);
    EXPECT_EQ(std::string(value), colourValue(kCmykModel, {1, 2, 3, 4}));
    uint16_t c[8] = {};
    EXPECT_EQ(callColourModel802(m, "NAM=Cedar 3", kCmykModel, c), 1);
    EXPECT_EQ(std::vector<uint16_t>(c, c + 4), (std::vector<uint16_t>{1, 2, 3, 4}));
    char stored[64];
    int32_t offset = 0, numbers[2] = {1, 2};
    // Encodes the pair 1 and 2, the page and position where Cedar 3 stands. As a built book has no
    // stored places, the message finds nothing and empties value.
    encodeTextValues32(stored, &offset, 2, numbers);
    EXPECT_EQ(callColourModel17(m, stored, value), 0) << "built books find colours by stored places and keep none";
    EXPECT_STREQ(value, "");
    EXPECT_EQ(callColourModel17(m, "NAM=Cedar 3", value), 0);
    // A value of another model is not taken.
    EXPECT_EQ(callColourModel7(m, colourValue(kRgbModel, {1, 2, 3}).c_str()), 0);
    stopHookBus();
}

TEST_F(ColourBookTest, InstallsTheTrapGroupHook) {
    startHookBus();
    // The check is made against the count before the call, so handlers already on the hook do not
    // matter.
    int16_t before = countHookHandlers(240);
    EXPECT_EQ(installColourHooks(), 1);
    EXPECT_EQ(countHookHandlers(240), before + 1);
    stopHookBus();
}

TEST(ColourNameTexts, PatternsPlaceholdersAndChecks) {
    struct Pattern {
        const char* name;
        const char* pattern;
        int32_t size;
        const char* core;  // null: no match
    };
    // A match trims outer spaces, ignores case and copies the middle part in the spelling of the
    // name. The size includes the ending zero: the nine characters of "Long name" need 10, so 9
    // gives no match. The pattern without %n matches nothing, and "CV" against "%n CV" leaves no
    // name to copy.
    for (Pattern p : {Pattern{"  Red 1 ", "%n", 64, "Red 1"}, Pattern{"Ink Red CV", "Ink %n CV", 64, "Red"},
                      Pattern{"ink red cv", "Ink %n CV", 64, "red"}, Pattern{"CV", "%n CV", 64, nullptr},
                      Pattern{"Red", "Ink %n", 64, nullptr}, Pattern{"Red", "plain", 64, nullptr},
                      Pattern{"Long name", "%n", 9, nullptr}, Pattern{"Long name", "%n", 10, "Long name"}}) {
        SCOPED_TRACE(std::string(p.name) + " / " + p.pattern);
        char core[64] = "unchanged";
        EXPECT_EQ(matchNamePattern(p.name, p.pattern, core, p.size), p.core != nullptr);
        if (p.core) {
            EXPECT_STREQ(core, p.core);
        }
    }
    char out[16];
    // Replaces %n and keeps the lone % at the end: a, XY, b and % make five characters.
    EXPECT_EQ(substitutePercentN("a%nb%", "XY", sizeof out, out), 5);
    EXPECT_STREQ(out, "aXYb%");
    // The full text would have 18 characters. With room for 7 and a zero it is cut inside the
    // second copy, and the result is the length written.
    EXPECT_EQ(substitutePercentN("%n%n%n", "ABCDEF", 8, out), 7);
    EXPECT_STREQ(out, "ABCDEFA");
    char buffer[8] = "abc";
    // The capacity is that of the whole buffer, not of the added text: 3 characters are there
    // already, so 4 more fit before the zero.
    EXPECT_EQ(appendTextLimited(sizeof buffer, buffer, "defghij"), 7);
    EXPECT_STREQ(buffer, "abcdefg");
    // A valid name needs at least one character that is not a space.
    for (auto [text, valid] : {std::pair{"   ", false}, std::pair{" a", true}, std::pair{"", false}})
        EXPECT_EQ(isValidColourName(text), valid) << "'" << text << "'";
    EXPECT_FALSE(isValidColourName(nullptr));
}

class ColourNameEscapes : public ColourTest {};

TEST_F(ColourNameEscapes, ExpandInPlace) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A known code between backslashes becomes one character, an unknown one vanishes with its
    // backslashes, and one without its closing backslash stays as plain text. The first expected
    // string is split after \x99 because B is a hex digit and would otherwise be read as part of
    // the escape.
    for (Case c : {Case{"A\\TDMK\\B", "A\x99" "B"}, Case{"A\\XXXX\\B", "AB"}, Case{"A\\TDM", "A\\TDM"},
                   Case{"\\CPRT\\\\REGD\\", "\xA9\xAE"}}) {
        char text[32];
        // The expansion rewrites its argument, so the literal is first copied into a writable
        // array.
        strcpy(text, c.in);
        expandNameEscapes(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

TEST_F(ColourBookTest, OpensTheBookFilesOfAFolder) {
    TempFolder books;
    // The 105 files share 100 resource ids: files 100 to 104 repeat the ids 2100 to 2104. That is
    // why 105 files are open below but 100 books are counted.
    for (int i = 0; i < 105; ++i) {
        std::vector<uint8_t> image;
        ASSERT_EQ(ResourceImageBuild({resource(fourCC("PNTN"), int16_t(2100 + (i % 100)), pntnData(1, 1, {{"Ash", "A"}}))},
                                     &image),
                  noErr);
        FILE* f = fopen(books.pathOf("book" + std::to_string(i) + ".books").c_str(), "wb");
        fwrite(image.data(), 1, image.size(), f);
        fclose(f);
    }
    // This file has another ending than the books and must not be opened, so the count stays at
    // 105 and not 106.
    FILE* other = fopen(books.pathOf("notes.txt").c_str(), "wb");
    fclose(other);
    EXPECT_EQ(openColourBookFilesIn(books.path()), 1);
    EXPECT_EQ(colourBookFileCount(), 105) << "past the first hundred";
    ASSERT_EQ(ensureColourModelTable(), 1);
    EXPECT_EQ(countColourBooks(), 100);
    // The resource ids here start at 2100, and the first of these books is asked for as 100.
    EXPECT_EQ(bookColourCount(100), 1);
    // Closing gives up the table along with the files, so both checks below must find nothing
    // left.
    EXPECT_EQ(closeColourBooks(), 1);
    EXPECT_EQ(colourBookFileCount(), 0);
    EXPECT_FALSE(colourModelTable());
}

// The books of the program's colour books folder: Meadow (book 70), built from its 'PNTN'
// data, and Harbour (book 71), a ready-made store (data/colour_books).
constexpr int32_t kMeadow = 70, kHarbour = 71;
constexpr uint32_t kMeadowCode = 0x306B6E55u + kMeadow;
// A ready-made store brings its own code in its header, so this one does not follow from the
// book's id as Meadow's does.
constexpr uint32_t kHarbourCode = fourCC("Hbr0");

class ShippedColourBookTest : public ColourBookTest {
protected:
    // The order matters: the base fixture is set up first, then the files are opened, and then the
    // books in them are registered. The file count is checked as a minimum, so further books in
    // the folder do no harm.
    void SetUp() override {
        ColourBookTest::SetUp();
        ASSERT_EQ(openColourBookFiles(), 1);
        ASSERT_GE(colourBookFileCount(), 2);
        ASSERT_EQ(registerColourBooks(), 1);
    }
};

TEST_F(ShippedColourBookTest, PagesPlacesAndEmptySlots) {
    for (int32_t book : {kMeadow, kHarbour}) {
        int32_t pages = 0, perPage = 0;
        EXPECT_EQ(bookGrid(book, &pages, &perPage), 1) << book;
        // Three pages of four places: 3 * 10 + 4 = 34.
        EXPECT_EQ(pages * 10 + perPage, 34) << book;
    }
    EXPECT_EQ(bookColourCount(kMeadow), 7) << "empty slots are no colours";
    EXPECT_EQ(bookColourCount(kHarbour), 5);
    // at: the colour in the page's chain; placed: the colour the book puts there.
    struct Case {
        int32_t book, page, position;
        const char* at;
        const char* placed;
        const char* why;
    } cases[] = {
        {kMeadow, 0, 0, "Clover 12", "", "a built book stores no places"},
        {kMeadow, 0, 1, "Buttercup 3", "", "the colour after an empty slot moves up"},
        {kMeadow, 0, 2, "Clover 2", "", "the last of page 0"},
        {kMeadow, 0, 3, "", "", "page 0 has three colours"},
        {kMeadow, 1, 0, "clover 7", "", "a slot of the empty-slot name is skipped"},
        {kMeadow, 1, 2, "Aster 5", "", "the end of page 1"},
        {kMeadow, 2, 0, "Yarrow 9", "", "the one colour of page 2, from its third slot"},
        {kMeadow, 2, 1, "", "", "past page 2's one colour"},
        {kMeadow, 0, 4, "", "", "a position of no page"},
        {kMeadow, 3, 0, "", "", "past the pages"},
        {kMeadow, -1, 0, "", "", "a negative page"},
        {kHarbour, 0, 0, "Quay 10", "Quay 10", "stored where it stands"},
        {kHarbour, 0, 1, "Buoy 7", "Buoy 7", "the same"},
        {kHarbour, 0, 2, "quay 2", "", "a colour of no stored place is placed nowhere"},
        {kHarbour, 0, 3, "", "Slate 12", "a place taken by a colour of another page"},
        {kHarbour, 1, 0, "", "Kelp 4", "an empty page with a colour stored on it"},
        {kHarbour, 2, 0, "Kelp 4", "", "Kelp 4 stands here but is placed elsewhere"},
        {kHarbour, 2, 1, "Slate 12", "", "the same for Slate 12"},
        {kHarbour, 1, 1, "", "", "nothing, stored or standing"},
    };
    // Each row checks two lookups. bookColourAt follows the page's chain, in which empty slots
    // leave no gap, and findBookColour goes by stored places. Slate 12 shows the difference: the
    // chain has it at (2, 1), its stored place is (0, 3).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const uint16_t colour = bookColourAt(c.book, c.page, c.position);
        EXPECT_EQ(name(c.book, colour), c.at);
        EXPECT_EQ(name(c.book, findBookColour(c.book, c.page, c.position)), c.placed);
        // A row without a colour in the chain has no position to translate back.
        if (!colour) continue;
        int32_t page = -1, position = -1;
        EXPECT_EQ(bookColourPosition(c.book, colour, &page, &position), 1);
        EXPECT_EQ(page * 10 + position, c.page * 10 + c.position);
        // The index is made from chain positions, so Yarrow 9 is at 2 * 4 + 0 = 8 although its
        // record is the third slot of the page.
        EXPECT_EQ(bookColourAtIndex(c.book, c.page * 4 + c.position), colour);
    }
    // A colour found by name is where the book places it, else where it stands.
    int32_t page = -1, position = -1;
    BookEntryDescription found;
    ASSERT_TRUE(findBookEntryByName("Kelp 4", kHarbour, &found, &page, &position));
    // Kelp 4 stands at (2, 0) but is stored at (1, 0), which gives 10. The colour quay 2 has no
    // stored place and is reported where it stands, at (0, 2).
    EXPECT_EQ(page * 10 + position, 10);
    ASSERT_TRUE(findBookEntryByName("quay 2", kHarbour, &found, &page, &position));
    EXPECT_EQ(page * 10 + position, 2);
}

TEST_F(ShippedColourBookTest, NamesFoundByIndexAndPatterns) {
    struct Case {
        int32_t book;
        const char* name;
        int32_t mode;
        const char* found;
    } cases[] = {
        {kMeadow, "Clover 2", 2, "Clover 2"},
        {kMeadow, "CLOVER 7", 2, "clover 7"},
        {kMeadow, "Clover", 2, ""},
        {kMeadow, "Clo", 3, "Clover 12"},
        {kMeadow, "blank", 2, ""},
        {kMeadow, "Daisy 40", 0, ""},
        {kMeadow, "Daisy 40", 4, "Daisy 40"},
        {kMeadow, "Meadow Aster 5 MW", 8, "Aster 5"},
        {kMeadow, "Meadow Aster 5 MW", 4, ""},
        {kMeadow, "Aster 5", 8, ""},
        {kHarbour, "Buoy 7", 2, "Buoy 7"},
        {kHarbour, "Buoy 7", 4, ""},
        {kHarbour, "Buoy 7 Matt", 4, "Buoy 7"},
        {kHarbour, "Quay 2", 4, "quay 2"},
        {kHarbour, "Quay 2 Matt", 4, ""},
        {kHarbour, "Harbour Quay 10 HB", 8, "Quay 10"},
        {kHarbour, "Harbour Slate 12 HB Matt", 8, "Slate 12"},
        {kHarbour, "Harbour Slate 12 HB", 8, ""},
        {kHarbour, "Qu", 3, "Quay 10"},
        {kHarbour, "Anchor 1", 14, ""},
    };
    // The patterns decide what modes 4 and 8 find. Buoy 7 is of a variant whose patterns end in
    // Matt, so mode 4 takes "Buoy 7 Matt" and not "Buoy 7", while mode 2 looks at the bare name. A
    // prefix that fits several colours gives one of them: "Clo" finds Clover 12 and not Clover 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(name(c.book, findBookColourByName(c.book, c.name, c.mode)), c.found);
    }
}

TEST_F(ShippedColourBookTest, NamesSuffixesAndTheBookModels) {
    // Each colour's names by the patterns of its variant, and its "NAM=" reference back.
    struct Named {
        int32_t book, page, position;
        const char* shortName;
        const char* shortPattern;
        const char* longPattern;
    } named[] = {
        {kMeadow, 0, 0, "CL12", "Clover 12", "Meadow Clover 12 MW"},
        {kMeadow, 2, 0, "YA9", "Yarrow 9", "Meadow Yarrow 9 MW"},
        {kHarbour, 0, 0, "QY10", "Quay 10", "Harbour Quay 10 HB"},
        {kHarbour, 0, 1, "BY7", "Buoy 7 Matt", "Harbour Buoy 7 HB Matt"},
        {kHarbour, 2, 1, "SL12", "Slate 12 Matt", "Harbour Slate 12 HB Matt"},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(n.shortPattern);
        const uint16_t colour = bookColourAt(n.book, n.page, n.position);
        char text[80];
        ASSERT_EQ(bookColourShortName(n.book, colour, sizeof text, text), 1);
        EXPECT_STREQ(text, n.shortName);
        // This call gives the short pattern and bookEntryNameWithPrefix the long one. The
        // variant's ending belongs to both: Buoy 7 becomes "Buoy 7 Matt" here and "Harbour Buoy 7
        // HB Matt" below.
        ASSERT_TRUE(bookEntryNameWithSuffix(n.book, colour, sizeof text, text));
        EXPECT_STREQ(text, n.shortPattern);
        ASSERT_TRUE(bookEntryNameWithPrefix(n.book, colour, sizeof text, text));
        EXPECT_STREQ(text, n.longPattern);
        ASSERT_TRUE(writeNamedColourRef(n.book, colour, text));
        // The reference holds the name in its short pattern and not the bare one, so Buoy 7 is
        // written as "NAM=Buoy 7 Matt".
        EXPECT_EQ(text, std::string("NAM=") + n.shortPattern);
        NamedColourRef ref;
        EXPECT_TRUE(readNamedColourRef(&ref, n.book, text));
        EXPECT_EQ(ref.entry, colour);
    }

    struct Suffix {
        uint32_t code;
        const char* text;
        bool matches;
    } suffixes[] = {
        {kMeadowCode, "MW", true},   {kMeadowCode, "M", true},    {kMeadowCode, "W", false},
        {kMeadowCode, "", false},    {kHarbourCode, "HB", true},  {kHarbourCode, "xxH", true},
        {kHarbourCode, "HX", false}, {kHarbourCode, "MW", false},
    };
    // In these rows a text matches when its end is a beginning of the book's suffix, so a suffix
    // that is cut short still counts. "xxH" ends in H, which begins HB; "HX" and "W" end in
    // nothing that begins their book's suffix, and an empty text does not match.
    for (const Suffix& s : suffixes) EXPECT_EQ(bookSuffixMatches(s.code, s.text), s.matches) << s.text;

    // Both books are models of their own codes; the walk through Harbour passes its empty page.
    char text[128];
    ASSERT_EQ(callColourModel3(kMeadowCode, 0, sizeof text, text), 1);
    EXPECT_STREQ(text, "Meadow \x99 Guide");
    ASSERT_EQ(callColourModel3(kHarbourCode, 0, sizeof text, text), 1);
    EXPECT_STREQ(text, "Harbour Charts");
    EXPECT_EQ(callColourModel10(kMeadowCode, nullptr), 1);
    EXPECT_EQ(callColourModel10(kHarbourCode, nullptr), -1);
    char value[80], next[80];
    ASSERT_EQ(callColourModel202(kHarbourCode, value), 1);
    std::vector<std::string> walk = {value};
    while (walk.size() < 10 && callColourModel203(kHarbourCode, value, next) == 1) {
        walk.push_back(next);
        strcpy(value, next);
    }
    // The walk follows the chains and not the stored places: by those, Slate 12 at (0, 3) would
    // come before Kelp 4 at (1, 0). Colours of the second variant carry their Matt ending in the
    // reference.
    EXPECT_EQ(walk, (std::vector<std::string>{"NAM=Quay 10", "NAM=Buoy 7 Matt", "NAM=quay 2", "NAM=Kelp 4",
                                              "NAM=Slate 12 Matt"}));
    uint16_t c[8] = {};
    EXPECT_EQ(callColourModel802(kHarbourCode, "NAM=Kelp 4", kCmykModel, c), 1);
    EXPECT_EQ(std::vector<uint16_t>(c, c + 4), (std::vector<uint16_t>{0x8000, 0x2000, 0xE000, 0x3000}));
}

}  // namespace
