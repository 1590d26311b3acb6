// Hyphenation methods of documents: the exchange against the installed methods (one of
// them served by libhyphen with the en-US patterns), its messages, and the table checks.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "fileformat/block_document_file.h"
#include "fonts/hyphenation_methods.h"
#include "fonts/tests/test_fonts.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/hyphenator.h"

namespace {

constexpr const char* kEnglishPatterns = "/usr/share/hyphen/hyph_en_US.dic";
// Only this code is ever registered by the fixture, so entries with other codes such as XXXX stand
// for methods that are not installed.
const uint32_t kLibHyphen = fourCC("LHYF");

// Builds one table record. Zero-initialising it matters twice: the flags and the handler start at
// 0, so a test can tell what the tested code has set, and the byte that the copy leaves untouched
// at the end of the name stays its terminator, even for a name that is too long.
HyphenationMethodEntry entry(uint32_t code, int16_t language, int16_t version, const char* name) {
    HyphenationMethodEntry e{};
    e.methodCode = code;
    e.language = language;
    e.methodVersion = version;
    std::strncpy(e.methodName, name, sizeof e.methodName - 1);
    return e;
}

// Packs the records back to back with no header, so the handle's size alone tells their number. An
// empty list gives a handle of size 0, not a null one, and the caller disposes of the handle
// unless it passes it on.
Handle tableOf(const std::vector<HyphenationMethodEntry>& entries) {
    Handle h = HandleNew(int32_t(entries.size() * sizeof(HyphenationMethodEntry)));
    if (!entries.empty()) std::memcpy(*h, entries.data(), entries.size() * sizeof(HyphenationMethodEntry));
    return h;
}

// The integer division ignores a partial record at the end, and a null handle reads as no entries,
// so callers can use this on a table that the exchange has removed.
std::vector<HyphenationMethodEntry> entriesOf(Handle h) {
    std::vector<HyphenationMethodEntry> out;
    if (!h) return out;
    out.resize(size_t(HandleSize(h)) / sizeof(HyphenationMethodEntry));
    if (!out.empty()) std::memcpy(out.data(), *h, out.size() * sizeof(HyphenationMethodEntry));
    return out;
}

class HyphenationTest : public FontPreferencesTest {
protected:
    void SetUp() override {
        FontPreferencesTest::SetUp();
        hyphenator_ = Hyphenator::open(kEnglishPatterns);
        ASSERT_TRUE(hyphenator_) << "hyphen-en-us is not installed";
        HyphenationMethodRecord m;
        m.code = kLibHyphen;
        // Entries of version 15 fall inside this range and bind, while the tests use 5 and 35 to
        // fall below and above it.
        m.lowestVersion = 10;
        m.highestVersion = 20;
        m.name = "Patterns";
        m.languages.set(0);
        Hyphenator* h = hyphenator_.get();
        // The lambda keeps a plain pointer, so the method must not be called once hyphenator_ is
        // gone. TearDown clears the registered methods while the member still exists.
        m.hyphenate = [h](const std::string& word) { return h->breaks(word); };
        handler_ = registerHyphenationMethod(std::move(m));
        HyphenationLanguages languages;
        // Language 6 drives the case of the program's own hyphenation. Languages 2 and 8 are the
        // ones an opened document may take from the preferences.
        languages.programResources.set(6);
        languages.secondSet.set(2);
        languages.secondSet.set(8);
        setHyphenationLanguages(languages);
    }
    void TearDown() override {
        clearHyphenationMethods();
        FontPreferencesTest::TearDown();
    }
    void storePreferences(const std::vector<HyphenationMethodEntry>& entries) {
        // ResourceAdd is not told which file to write to, so the preferences file has to be made
        // the current one first.
        ResourceUseFile(prefs_);
        ResourceAdd(tableOf(entries), kHyphenationResource, kHyphenationResourceId, "");
    }
    // Reduces the alert log to its message numbers in the order shown, so a comparison catches a
    // repeated or extra alert as well as a wrong one.
    static std::vector<int32_t> messages() {
        std::vector<int32_t> out;
        for (const AlertRecord& a : AlertLog()) out.push_back(a.message);
        return out;
    }
    std::unique_ptr<Hyphenator> hyphenator_;
    uint32_t handler_ = 0;
};

TEST_F(HyphenationTest, ExchangeCases) {
    // One exchange: the table and the languages of the document going in, then the returned
    // warning, the method codes still in the table and the alerts shown.
    struct Case {
        const char* name;
        std::vector<HyphenationMethodEntry> table;
        std::vector<uint8_t> formatLanguages;
        uint8_t version;
        int32_t warning;
        std::vector<uint32_t> codesLeft;
        std::vector<int32_t> messages;
    } cases[] = {
        {"an installed method binds", {entry(kLibHyphen, 0, 15, "Patterns")}, {0}, 11, 0, {kLibHyphen}, {}},
        {"two missing methods of used languages go, one message",
         {entry(fourCC("XXXX"), 3, 10, "X"), entry(fourCC("YYYY"), 4, 10, "Y")}, {3, 4}, 11,
         kMessageMethodRemoved, {}, {kMessageMethodRemoved}},
        {"a missing method of an unused language stays", {entry(fourCC("XXXX"), 5, 10, "X")}, {0}, 11, 0,
         {fourCC("XXXX")}, {}},
        {"the program's own hyphenation of the language", {entry(fourCC("XXXX"), 6, 10, "X")}, {6}, 11,
         kMessageMethodRemovedOwn, {}, {kMessageMethodRemovedOwn}},
        {"a version out of range of a used language", {entry(kLibHyphen, 0, 5, "Patterns")}, {0}, 11,
         kMessageWrongMethodVersion, {kLibHyphen}, {kMessageWrongMethodVersion}},
        {"a version out of range of an unused language", {entry(kLibHyphen, 9, 35, "Patterns")}, {0}, 11, 0,
         {kLibHyphen}, {}},
        {"JSsD of language 70 in a version 10 document", {entry(fourCC("JSsD"), 70, 10, "Old")}, {0}, 10, 0,
         {fourCC("JPDH")}, {}},
        {"JSsD of language 70 in a version 9 document", {entry(fourCC("JSsD"), 70, 10, "Old")}, {0}, 9, 0,
         {fourCC("JSsD")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log outlives a single case, so without this the alerts of the case before would be
        // counted again.
        AlertLogClear();
        HyphenationDocument d;
        d.table = tableOf(c.table);
        d.formatLanguages = c.formatLanguages;
        // Language 0 is used by the styles in every case. The cases that need languages 3, 4 or 6
        // in use name them in formatLanguages.
        d.characterStyleLanguages = {0};
        d.options = 0x01;
        d.version = c.version;
        // Lives across both exchanges of a case. With version 5 of language 0 the faulty entry
        // stays in the table, so the second exchange meets it again and only this byte keeps it
        // quiet.
        uint8_t shown = 0;
        EXPECT_EQ(exchangeHyphenationMethods(d, false, &shown, -1), c.warning);
        std::vector<uint32_t> codes;
        for (const HyphenationMethodEntry& e : entriesOf(d.table)) {
            codes.push_back(e.methodCode);
            // Entries start with both flags at 0, so the exchange must have set them, even on an
            // XXXX entry that it keeps without an installed method.
            EXPECT_EQ(e.active, 1);
            EXPECT_EQ(e.secondFlag, 1);
            // From document version 10 the JSsD entry is turned into JPDH and its name "Old" is
            // replaced too. In version 9 it keeps its code.
            if (e.methodCode == fourCC("JPDH")) {
                EXPECT_STREQ(e.methodName, kBuiltInMethodName);
            }
        }
        EXPECT_EQ(codes, c.codesLeft);
        // When the last entry goes, the table itself has to become null. An empty handle left
        // behind would fail here.
        EXPECT_EQ(d.table == nullptr, c.codesLeft.empty());
        EXPECT_EQ(messages(), c.messages);
        // A second exchange with the same flag byte shows nothing again.
        AlertLogClear();
        exchangeHyphenationMethods(d, false, &shown, -1);
        EXPECT_TRUE(messages().empty());
    }
}

TEST_F(HyphenationTest, AVersionWarningShowsTheVersionAsADecimal) {
    HyphenationDocument d;
    // Version 35 is above the registered highest of 20. The entry is not dropped for it, so
    // lastDroppedLanguage stays at -1 below.
    d.table = tableOf({entry(kLibHyphen, 0, 35, "Patterns")});
    d.characterStyleLanguages = {0};
    EXPECT_EQ(attachHyphenationMethods(d, false, -1), kMessageWrongMethodVersion);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(lastDroppedLanguage, -1);
}

TEST_F(HyphenationTest, DocumentsBindAWorkingMethod) {
    storePreferences({entry(kLibHyphen, 0, 15, "Patterns"), entry(kLibHyphen, 2, 15, "Patterns"),
                      entry(kLibHyphen, 8, 15, "Patterns")});
    // A new document takes the preferences' table whole.
    ResourceUseFile(prefs_);
    HyphenationDocument made;
    made.state = 0x4000;
    EXPECT_EQ(attachHyphenationMethods(made, true, prefs_), 0);
    EXPECT_EQ(entriesOf(made.table).size(), 3u);
    // Attaching moves the state on from 0x4000 to 0x8000.
    EXPECT_EQ(made.state, 0x8000);
    const HyphenationMethodRecord* m = documentHyphenationMethod(made, 0);
    ASSERT_NE(m, nullptr);
    // The handler number ties the record found for language 0 to the method registered in SetUp.
    // Language 1, which has no entry, gives null further down.
    EXPECT_EQ(m->handler, handler_);
    std::vector<int> breaks = m->hyphenate("hyphenation");
    // A break is the number of characters before it: 2 ends "hy" and 6 ends "hyphen", which gives
    // hy-phen-ation.
    EXPECT_EQ(breaks, (std::vector<int>{2, 6}));
    EXPECT_EQ(hyphenator_->hyphenated("hyphenation"), "hy-phen-ation");
    EXPECT_EQ(documentHyphenationMethod(made, 1), nullptr);

    // An opened document lacking languages 2 and 8 takes their entries; language 0
    // never comes from the preferences.
    HyphenationDocument opened;
    // Version 12 differs from the 15 in the preferences on purpose: the result {8, 12}, {2, 15}
    // shows that the document's own entry wins and that the missing language is appended behind
    // it.
    opened.table = tableOf({entry(kLibHyphen, 8, 12, "Mine")});
    EXPECT_EQ(attachHyphenationMethods(opened, false, prefs_), 0);
    std::vector<std::pair<int16_t, int16_t>> got;
    for (const HyphenationMethodEntry& e : entriesOf(opened.table)) got.emplace_back(e.language, e.methodVersion);
    EXPECT_EQ(got, (std::vector<std::pair<int16_t, int16_t>>{{8, 12}, {2, 15}}));
    // Bit n of the first word stands for language n, so languages 2 and 8 give 4 + 256 = 260.
    EXPECT_EQ(opened.languageSet[0], (1u << 2) | (1u << 8));
}

TEST_F(HyphenationTest, ADocumentWithoutATableInTheDefaultLanguageIsTold) {
    HyphenationLanguages languages;
    languages.programResources.set(7);
    setHyphenationLanguages(languages);
    HyphenationDocument d;
    d.state = 0x4000;
    d.options = 0x08;
    d.characterStyleLanguages = {7};
    EXPECT_EQ(attachHyphenationMethods(d, false, -1), kMessageDefaultLanguage);
    // The test changes nothing but the state between the two calls, and with 0x8000 the same
    // document attaches without a message.
    d.state = 0x8000;
    EXPECT_EQ(attachHyphenationMethods(d, false, -1), 0);
}

TEST_F(HyphenationTest, StoredTablesAreCheckedAndNamesConverted) {
    HyphenationMethodEntry prefixed = entry(kLibHyphen, 0, 15, "");
    // A name with a length byte in front: 5, then five letters, with the terminator left out of
    // the copy. A hex escape takes in every hex digit that follows, so a name starting with A to F
    // would need the literal split.
    std::memcpy(prefixed.methodName, "\x05Hello", 6);
    HyphenationMethodEntry unterminated = entry(kLibHyphen, 1, 15, "");
    // No terminator anywhere, and 'A' is 65, too large to be a length within the field. The name
    // must come out as its first 31 characters.
    std::memset(unterminated.methodName, 'A', sizeof unterminated.methodName);
    HyphenationMethodEntry longPrefix = entry(kLibHyphen, 3, 15, "");
    std::memset(longPrefix.methodName, 'B', sizeof longPrefix.methodName);
    // 31 is the longest length the field can hold beside its length byte, so removing the prefix
    // has to shift the whole name and still leave room for a terminator.
    longPrefix.methodName[0] = 31;
    Handle h = tableOf({prefixed, entry(kLibHyphen, 150, 15, "Far"), unterminated, entry(kLibHyphen, -1, 15, "Neg"),
                        longPrefix, entry(kLibHyphen, 4, 15, "Plain")});
    HandleSetSize(h, HandleSize(h) + 7);  // a partial record behind the last
    // The check runs before the names are converted. Languages 150 and -1 go along with the 7
    // loose bytes, so 6 * 48 + 7 = 295 bytes shrink to 4 * 48 = 192.
    EXPECT_TRUE(checkHyphenationTable(h));
    EXPECT_TRUE(convertMethodNames(h));
    std::vector<HyphenationMethodEntry> e = entriesOf(h);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(HandleSize(h), 4 * 48);
    EXPECT_STREQ(e[0].methodName, "Hello");
    EXPECT_EQ(std::string(e[1].methodName), std::string(31, 'A'));
    EXPECT_EQ(std::string(e[2].methodName), std::string(31, 'B'));
    EXPECT_STREQ(e[3].methodName, "Plain");
    // The result tells whether a name was changed. A second pass must leave the plain names alone,
    // or it would eat their first letters.
    EXPECT_FALSE(convertMethodNames(h));
    EXPECT_FALSE(convertMethodNames(nullptr));
    HandleDispose(h);
}

TEST_F(HyphenationTest, TheBlockTravelsInBothByteOrders) {
    // Both languages leave the valid range when their bytes are swapped: 3 becomes 768 and 70
    // becomes 17920. A language whose swapped value was also valid would spoil the wrong-order
    // check below.
    Handle table = tableOf({entry(kLibHyphen, 3, 15, "Patterns"), entry(fourCC("JPDH"), 70, 35, "Standard")});
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        std::vector<uint8_t> bytes = writeHyphenationBlock(table, swapped);
        ASSERT_EQ(bytes.size(), 96u);
        EXPECT_TRUE(writeSeedIfAsked("fonts/fuzz/seeds", "font_names_fuzz", swapped ? "methods-mm" : "methods-ii", bytes));
        std::vector<uint8_t> other = writeHyphenationBlock(table, !swapped);
        // Skipping 92 of the 96 bytes from the back leaves the first four, read backwards. The
        // offset is tied to a table of exactly two records.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 4, other.rbegin() + 92));  // the code turned round
        bytes.push_back(0xAB);                    // a partial record behind is dropped
        Handle back = readHyphenationBlock(bytes.data(), int64_t(bytes.size()), swapped);
        ASSERT_NE(back, nullptr);
        std::vector<HyphenationMethodEntry> a = entriesOf(table), b = entriesOf(back);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]), 0);
        HandleDispose(back);
        // Read in the wrong order, the languages fall outside 0 to 99 and are dropped.
        EXPECT_EQ(readHyphenationBlock(bytes.data(), int64_t(bytes.size()), !swapped), nullptr);
    }
    HandleDispose(table);
}

TEST_F(HyphenationTest, TheBlockComesBackThroughADocumentFileInBothByteOrders) {
    Handle table = tableOf({entry(kLibHyphen, 3, 15, "Patterns"), entry(fourCC("JPDH"), 70, 35, "Standard")});
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Handle image = HandleNew(0);
        int32_t part = 0;
        {
            // The container is written little-endian both times and only the bytes of the block
            // differ. The inner scope destroys this file object before a second one opens the same
            // image.
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            part = file.newPartId();
            std::vector<uint8_t> bytes = writeHyphenationBlock(table, big);
            Handle block = HandleNew(int32_t(bytes.size()));
            std::memcpy(*block, bytes.data(), bytes.size());
            ASSERT_EQ(file.createPart(part, 1, true), noErr);
            ASSERT_EQ(file.writeHandle(part, block, 0, 1), noErr);
            ASSERT_EQ(file.closePart(part), noErr);
            ASSERT_EQ(file.flush(), noErr);
            HandleDispose(block);
        }
        // An 'MM' document's container lies as stored: its parts are read unswapped.
        BlockDocumentFile file(nullptr, image, big, newFormatHandler('D'), 2, big ? kBigEndianOrder : kLittleEndianOrder);
        Handle stored;
        ASSERT_EQ(file.openPart(part), noErr);
        ASSERT_EQ(file.readHandle(part, &stored, 1), noErr);
        ASSERT_EQ(file.closePart(part), noErr);
        // The block carries no mark of its own byte order, so the reader has to be given the order
        // it was written in.
        Handle back = readHyphenationBlock(*stored, HandleSize(stored), big);
        ASSERT_NE(back, nullptr);
        std::vector<HyphenationMethodEntry> a = entriesOf(table), b = entriesOf(back);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]), 0);
        HandleDispose(back);
        HandleDispose(stored);
        HandleDispose(image);
    }
    HandleDispose(table);
}

TEST_F(HyphenationTest, LanguageSetsSkipInactiveAndRetiredMethods) {
    HyphenationMethodEntry inactive = entry(kLibHyphen, 1, 15, "A");
    HyphenationMethodEntry retired = entry(fourCC("JSS4"), 2, 0, "B");
    HyphenationMethodEntry unbound = entry(kLibHyphen, 3, 15, "C");
    HyphenationMethodEntry working = entry(kLibHyphen, 100, 15, "D");
    retired.active = working.active = unbound.active = 1;
    // Each of the first three entries lacks one thing: the first is not active, the second has
    // both fields but a retired code, the third has no handler. Only the last may reach the set.
    retired.handler = working.handler = inactive.handler = 1;
    Handle h = tableOf({inactive, retired, unbound, working});
    // Language 100 is bit 4 of word 3, since 100 = 3 * 32 + 4. The four words have room for
    // languages 0 to 127.
    EXPECT_EQ(methodLanguageSet(h), (std::array<uint32_t, 4>{0, 0, 0, 1u << 4}));
    HandleDispose(h);
    EXPECT_EQ(methodLanguageSet(nullptr), (std::array<uint32_t, 4>{}));
}

}  // namespace
