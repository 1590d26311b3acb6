// Page-range texts parsed against a document of ten one-page spreads, with the default
// separators, with a set-up's own, and with page labels whose prefixes hold separators.
#include "output/page_range.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "colour/colour_space_stack.h"
#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "toolbox/text_string.h"

namespace {

using Ranges = std::vector<std::pair<int, int>>;

// Each test gets its own ten-page document, made current for the parse. setup_ is pushed by
// address and belongs to the fixture, so it has to leave the set-up stack before the fixture is
// destroyed; pushed_ remembers whether there is anything to pop.
class PageRangeTest : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        index_ = openDocument();
        giveSpreads(record(index_), {}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        previous_ = setCurrentDocumentIndex(index_);
    }
    void TearDown() override {
        if (pushed_) popOutputSetup(&setup_);
        // The former current index comes back while the document table still stands; the base
        // class tears that down last.
        setCurrentDocumentIndex(previous_);
        DocumentTableTest::TearDown();
    }
    // A second call in one test only edits setup_, which is already on the stack. The parse reads
    // the separators through the pushed pointer, so it sees the new characters, and a single pop
    // in TearDown stays enough.
    void useSeparators(char range, char list) {
        setup_.rangeSeparator = uint8_t(range);
        setup_.listSeparator = uint8_t(list);
        if (!pushed_) pushOutputSetup(&setup_);
        pushed_ = true;
    }
    DocumentRecord& doc() { return record(index_); }
    // The parse's answer, and its ranges on success.
    static int32_t parse(const char* text, Ranges* out) {
        Handle list;
        const int32_t error = parsePageRange(text, &list);
        if (error == 0) {
            EXPECT_TRUE(list);
            for (int32_t i = 0; i < pageRangeCount(list); ++i) {
                const PageRangeEntry e = pageRangeEntry(list, i);
                out->push_back({e.first, e.last});
            }
            // The list is exactly its head plus four bytes for each range, with no spare room. On
            // success the caller owns the handle and disposes of it.
            EXPECT_EQ(HandleSize(list), int32_t(sizeof(PageRangeHead)) + pageRangeCount(list) * 4);
            HandleDispose(list);
        } else {
            EXPECT_FALSE(list) << "no list is left on failure";
        }
        return error;
    }

    DocumentIndex index_ = kNoDocument, previous_ = kNoDocument;
    OutputSetup setup_;
    bool pushed_ = false;
};

struct Case {
    std::string text;
    int32_t error;
    Ranges want;
    const char* why;
};

// The parse comes in as a function pointer because it is a protected member of the fixture, which
// a free function cannot name. got starts empty for each case, so a failing case also proves that
// no range was added.
void runCases(const std::vector<Case>& cases, int32_t (*parse)(const char*, Ranges*)) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Ranges got;
        EXPECT_EQ(parse(c.text.c_str(), &got), c.error);
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(PageRangeTest, TextsWithTheDefaultSeparators) {
    // Values too large for an integer type are chosen so that cutting them would give a real page:
    // 65537 is 65536 + 1, 4294967297 is 2^32 + 1, and 4294967301 is 2^32 + 5, which would turn the
    // range into 1-5. The length limit counts the raw characters: one digit and 254 spaces pass,
    // one space more fails although the spaces mean nothing.
    const std::vector<Case> cases = {
        {"5", 0, {{5, 5}}, "a single page"},
        {"1,3-5,7", 0, {{1, 1}, {3, 5}, {7, 7}}, "pages and a range"},
        {" 2 , 4 - 6 ", 0, {{2, 2}, {4, 6}}, "spaces are skipped"},
        {"-5", 0, {{1, 5}}, "open at the start: from the first page"},
        {"5-", 0, {{5, 10}}, "open at the end: to the last page"},
        {"5- ", 0, {{5, 10}}, "a space after an open end"},
        {"-", 0, {{1, 10}}, "the separator alone is every page"},
        {"2-3,8-", 0, {{2, 3}, {8, 10}}, "an open end after a range"},
        {"1-2-3", kPageRangeMalformed, {}, "two range separators in one item"},
        {"-2-3", kPageRangeMalformed, {}, "a second separator after an open start"},
        {"", kPageRangeMalformed, {}, "empty"},
        {"1,,2", kPageRangeMalformed, {}, "an empty item"},
        {",1", kPageRangeMalformed, {}, "a leading list separator"},
        {"1,", 0, {{1, 1}}, "a trailing list separator ends the last item"},
        {"11", kPageRangeMalformed, {}, "no such page"},
        {"0", kPageRangeMalformed, {}, "page 0"},
        {"x", kPageRangeMalformed, {}, "not a page name"},
        {"1" + std::string(254, ' '), 0, {{1, 1}}, "255 characters"},
        {"1" + std::string(255, ' '), kPageRangeMalformed, {}, "256 characters are refused"},
        {"   ", kPageRangeMalformed, {}, "only spaces name no page"},
        {",", kPageRangeMalformed, {}, "a list separator alone"},
        {"--", kPageRangeMalformed, {}, "two range separators alone"},
        {"-,", kPageRangeMalformed, {}, "an open start closed by the list separator"},
        {"65537", kPageRangeMalformed, {}, "past 16 bits, never cut to page 1"},
        {"4294967297", kPageRangeMalformed, {}, "past 32 bits, never cut to page 1"},
        {"1-4294967301", kPageRangeMalformed, {}, "a range end past 32 bits"},
        {"99999999999999999999999", kPageRangeMalformed, {}, "past 64 bits"},
    };
    runCases(cases, parse);
    Ranges none;
    // A null text gets the same answer as a malformed one.
    EXPECT_EQ(parse(nullptr, &none), kPageRangeMalformed);
    EXPECT_EQ(parsePageRange("3", nullptr), 0) << "without out the list is disposed";
}

TEST_F(PageRangeTest, TheSetUpsOwnSeparators) {
    useSeparators('/', ';');
    runCases({{"1/3;5", 0, {{1, 3}, {5, 5}}, "the set-up's characters"},
              {"1-3", kPageRangeMalformed, {}, "the default range separator is a name character now"},
              {"/2", 0, {{1, 2}}, "open start"}},
             parse);
}

TEST_F(PageRangeTest, LabelsAndTheirPrefixes) {
    // Only page 3 changes its name; page 4 is still called 4, so "A3-4" mixes a label and a
    // number. The ranges that come back hold page positions, not labels.
    ASSERT_EQ(setPageLabel(doc(), 3, "A3"), 0);
    runCases({{"A3-4", 0, {{3, 4}}, "a label names its page"},
              {"a3", 0, {{3, 3}}, "case ignored"},
              {"3", kPageRangeMalformed, {}, "a labelled page is no longer named by its number"}},
             parse);
    // The prefix "A" is found, but it holds neither separator, so labels as such do not block a
    // parse.
    const SeparatorHits clean = separatorsInPageNames('-', ',');
    EXPECT_TRUE(clean.anyPrefix);
    EXPECT_FALSE(clean.rangeInPrefix || clean.listInPrefix);

    // The prefix here is "B-", which contains the default range separator.
    ASSERT_EQ(setPageLabel(doc(), 5, "B-5"), 0);
    const SeparatorHits hit = separatorsInPageNames('-', ',');
    EXPECT_TRUE(hit.rangeInPrefix);
    EXPECT_FALSE(hit.listInPrefix);
    // The text "1" has no separator and names a real page. It is refused all the same, since the
    // check looks at the names in the document and not at the text.
    runCases({{"1", kSeparatorInPageName, {}, "a range separator in a prefix refuses every parse"}}, parse);
    useSeparators('/', ',');
    runCases({{"B-5/7", 0, {{5, 7}}, "with another range separator the label reads"}}, parse);
    // The set-up is already pushed, so this changes it in place: the hyphen that was harmless a
    // moment ago is now the list separator and clashes with "B-".
    useSeparators('/', '-');
    EXPECT_TRUE(separatorsInPageNames('/', '-').listInPrefix);
    runCases({{"1", kSeparatorInPageName, {}, "a list separator in a prefix too"}}, parse);
}

TEST_F(PageRangeTest, StringForm) {
    Handle list;
    EXPECT_EQ(parsePageRangeString(String("2-4"), &list), 0);
    EXPECT_EQ(pageRangeCount(list), 1);
    HandleDispose(list);
    // 256 digits are one character over the limit that also holds for plain texts. The same handle
    // variable is passed in again and must come back empty.
    EXPECT_EQ(parsePageRangeString(String(std::string(256, '1')), &list), kPageRangeMalformed);
    EXPECT_FALSE(list);
}

TEST(PageRangeSeparators, ReplacedTogetherFromTheEnd) {
    // The replacement works in place on the characters, one for one, so the text keeps its length
    // and the string's own buffer can be handed over.
    struct R {
        const char* text;
        char oldRange, oldList, newRange, newList;
        const char* want;
        const char* why;
    };
    // The second row shows why each character may be looked at only once. Two passes over "1-3,5"
    // would first give "1,3,5" and then "1-3-5", losing the difference between range and list.
    const R cases[] = {
        {"1-3,5", '-', ',', '/', ';', "1/3;5", "both replaced"},
        {"1-3,5", '-', ',', ',', '-', "1,3-5", "swapped at once, not one after the other"},
        {"1-3,5", '-', ',', '-', ',', "1-3,5", "unchanged"},
        {"", '-', ',', '/', ';', "", "empty"},
    };
    for (const R& c : cases) {
        SCOPED_TRACE(c.why);
        std::string text = c.text;
        replaceSeparatorChars(text.data(), uint8_t(c.oldRange), uint8_t(c.oldList), uint8_t(c.newRange), uint8_t(c.newList));
        EXPECT_EQ(text, c.want);
    }
    // A null text must simply be left alone; the test passes if the call returns.
    replaceSeparatorChars(nullptr, '-', ',', '/', ';');
}

}  // namespace

// Walking a list forwards gives each range low page first, backwards high page first.
TEST(PageRangeWalk, ForwardsAndBackwards) {
    Handle list = HandleNew(int32_t(sizeof(PageRangeHead) + 3 * sizeof(PageRangeEntry)));
    // A count of 3 and a zero word, then three pairs. The first pair is stored high page first, so
    // the walk has to order the ends itself, and 32767 is the largest value a 16-bit page can
    // have.
    const int16_t words[] = {3, 0, 12, 5, 7, 7, 1, 32767};
    std::memcpy(*list, words, sizeof words);
    auto walk = [&](bool backwards) {
        std::vector<std::pair<int16_t, int16_t>> seen;
        int16_t cursor = 0, a = 0, b = 0;
        while (nextPageRange(list, &a, &b, backwards, &cursor)) {
            seen.emplace_back(a, b);
            // Three ranges are expected, so this stops a walk whose cursor never reaches its end
            // instead of letting the test hang.
            if (seen.size() > 5) break;
        }
        EXPECT_EQ(cursor, -1);
        return seen;
    };
    using Ranges = std::vector<std::pair<int16_t, int16_t>>;
    EXPECT_EQ(walk(false), (Ranges{{5, 12}, {7, 7}, {1, 32767}}));
    // Backwards turns round the order of the ranges as well as the ends of each one: the last
    // pair, 1 to 32767, comes first as 32767, 1.
    EXPECT_EQ(walk(true), (Ranges{{32767, 1}, {7, 7}, {12, 5}}));
    // One range: the cursor ends at -1 after one step; a walk that ended stays ended.
    const int16_t one[] = {1, 0, 2, 4};
    // Only the count, the zero word and the first pair are overwritten. The handle keeps room for
    // three ranges, so it is the count of 1 that ends the walk.
    std::memcpy(*list, one, sizeof one);
    int16_t cursor = 0, a = 0, b = 0;
    EXPECT_TRUE(nextPageRange(list, &a, &b, false, &cursor));
    EXPECT_EQ(cursor, -1);
    EXPECT_FALSE(nextPageRange(list, &a, &b, false, &cursor));
    // A count past the list's room, a cursor outside it, no list: nothing read past it.
    const int16_t lying[] = {900, 0};
    // Just the four head bytes change: the count claims 900, while the handle still has room for
    // three pairs, and those three are what the walk gives.
    std::memcpy(*list, lying, sizeof lying);
    cursor = 0;
    EXPECT_EQ(walk(false).size(), 3u);
    cursor = 77;
    EXPECT_FALSE(nextPageRange(list, &a, &b, false, &cursor));
    cursor = 0;
    EXPECT_FALSE(nextPageRange(nullptr, &a, &b, true, &cursor));
    EXPECT_EQ(cursor, -1);
    HandleDispose(list);
}
