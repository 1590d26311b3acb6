/*
 * Tests how resource entries compare at several strengths: recordEquals over a record, keyEquals
 * over what identifies an entry, settingsEqual over what a style sets, and dashOrderedBefore for
 * sorting. Most cases take a named record, copy it, change the copy and state whether the two
 * still count as equal. Several pair an ignored field with a neighbour that counts, which marks
 * the edge of the comparison. The tab stop test makes its own handles and has to dispose of them
 * itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <typeinfo>
#include <functional>
#include <vector>

#include "resources/colour_store.h"
#include "resources/resource_list.h"
#include "resources/tests/test_colours.h"
#include "resources/tests/test_entries.h"
#include "toolbox/memory.h"

namespace {

// The entry type has to be named at the call, because it cannot be deduced from Entry::RecordType.
// The order of the arguments matters: a becomes the entry that is asked and b the one it is
// compared with, and the next style cases depend on that.
template <class Entry>
bool equalRecords(const typename Entry::RecordType& a, const typename Entry::RecordType& b) {
    return Entry(a).recordEquals(Entry(b));
}

TEST(RecordEquality, FieldsOfNoMeaningAreLeftOutAndNamesIgnoreCase) {
    struct Case {
        const char* what;
        // Held as a function so that the comparison runs inside the loop, under the trace that
        // names its case, and not while the table is being built.
        std::function<bool()> equal;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"H&J names differing in case", [] { return equalRecords<HyphenationSetResource>(named<HjSetRecord>("Tight"), named<HjSetRecord>("TIGHT")); }, true},
        {"H&J names differing", [] { return equalRecords<HyphenationSetResource>(named<HjSetRecord>("Tight"), named<HjSetRecord>("Loose")); }, false},
        {"dash bytes after the name's zero",
         [] {
             auto a = named<DashStripeRecord>("Dots"), b = a;
             // "Dots" fills bytes 0 to 3 and its zero is byte 4, so byte 10 lies behind the end of
             // the string and must not count.
             b.name[10] = 'x';
             return equalRecords<DashResource>(a, b);
         },
         true},
        {"dash kind byte", [] {
             auto a = named<DashStripeRecord>("Dots"), b = a;
             b.kind = kStripe;
             return equalRecords<DashResource>(a, b);
         }, false},
        {"list definitions differing in entry 28", [] {
             auto a = named<ListDefinitionRecord>("L"), b = a;
             // With the next case this fixes where the comparison of entries stops: a difference
             // at index 27 counts, one at index 28 does not.
             b.entries[28].styleId = 5;
             return equalRecords<ListDefinitionResource>(a, b);
         }, true},
        {"list definitions differing in entry 27", [] {
             auto a = named<ListDefinitionRecord>("L"), b = a;
             b.entries[27].styleId = 5;
             return equalRecords<ListDefinitionResource>(a, b);
         }, false},
        {"list definitions differing in the low bits of word 64", [] {
             auto a = named<ListDefinitionRecord>("L"), b = a;
             // 0x7FFF sets bits 0 to 14 together, so one case shows that none of them counts; the
             // next sets the one bit left, 0x8000.
             b.word64 = 0x7FFF;
             return equalRecords<ListDefinitionResource>(a, b);
         }, true},
        {"list definitions differing in bit 15 of word 64", [] {
             auto a = named<ListDefinitionRecord>("L"), b = a;
             b.word64 = 0x8000;
             return equalRecords<ListDefinitionResource>(a, b);
         }, false},
        {"character styles differing in charFlags bit 1", [] {
             auto a = named<CharacterStyleRecord>("C"), b = a;
             b.character.charFlags = 0x0002;
             return equalRecords<CharacterStyleResource>(a, b);
         }, true},
        {"character styles differing in charFlags bit 0", [] {
             auto a = named<CharacterStyleRecord>("C"), b = a;
             b.character.charFlags = 0x0001;
             return equalRecords<CharacterStyleResource>(a, b);
         }, false},
        {"character styles differing in key equivalent and style flags", [] {
             auto a = named<CharacterStyleRecord>("C"), b = a;
             // Three header fields change at once. Since the result is still equal, each of the
             // three is shown to be ignored.
             b.header.keyEquivalentChar = 'k';
             b.header.styleFlags = 0x0300;
             b.header.byteOrder = 1;
             return equalRecords<CharacterStyleResource>(a, b);
         }, true},
        {"character styles differing in based-on", [] {
             auto a = named<CharacterStyleRecord>("C"), b = a;
             b.header.basedOnId = 4;
             return equalRecords<CharacterStyleResource>(a, b);
         }, false},
        {"a next style of -1 in the other matches any", [] {
             auto a = named<CharacterStyleRecord>("C"), b = a;
             a.header.nextStyleId = 7;
             // The wildcard works on the right-hand entry only: 7 against kSelfStyleId is equal,
             // kSelfStyleId against 7 is not. Code that swaps the operands of recordEquals can
             // therefore change the answer.
             b.header.nextStyleId = kSelfStyleId;
             return equalRecords<CharacterStyleResource>(a, b);
         }, true},
        {"... but not the other way round", [] {
             auto a = named<CharacterStyleRecord>("C"), b = a;
             a.header.nextStyleId = kSelfStyleId;
             b.header.nextStyleId = 7;
             return equalRecords<CharacterStyleResource>(a, b);
         }, false},
        {"paragraph styles differing in paragraphFlags bit 15", [] {
             auto a = named<ParagraphStyleRecord>("P"), b = a;
             b.paragraphFlags = 0x8000;
             return equalRecords<ParagraphStyleResource>(a, b);
         }, true},
        {"paragraph styles differing in a rule colour", [] {
             auto a = named<ParagraphStyleRecord>("P"), b = a;
             b.firstRule.colourId = 3;
             return equalRecords<ParagraphStyleResource>(a, b);
         }, false},
        {"another kind", [] { return DashResource(named<DashStripeRecord>("A")).recordEquals(HyphenationSetResource(named<HjSetRecord>("A"))); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.equal(), c.expected);
    }
}

TEST(RecordEquality, TabStopsCompareByWhatTheyHoldNotByTheirHandle) {
    // Makes a record with two tab stops whose bytes all equal fill. The record keeps only the
    // handle's reference, so copying the record does not copy the stops, and this test stays
    // responsible for the handle.
    const auto withTabs = [](uint8_t fill) {
        Handle h = HandleNewClear(2 * sizeof(TabStop));
        std::memset(*h, fill, 2 * sizeof(TabStop));
        auto r = named<ParagraphStyleRecord>("P");
        r.tabCount = 2;
        r.tabs = h.ref();
        return r;
    };
    // a and same hold different handles with identical bytes, so they can be equal only if the
    // contents are compared; other has the same count and size but different bytes.
    ParagraphStyleRecord a = withTabs(1), same = withTabs(1), other = withTabs(2);
    EXPECT_TRUE(equalRecords<ParagraphStyleResource>(a, same));
    EXPECT_FALSE(equalRecords<ParagraphStyleResource>(a, other));
    // The entries made for the comparison kept their own copies: the records' handles live.
    for (ParagraphStyleRecord* r : {&a, &same, &other}) {
        Handle h = Handle::fromRef(r->tabs);
        // The temporary entries are gone by now. Had one of them disposed of the record's own
        // handle, this size check and the disposal below would work on a dead handle.
        EXPECT_EQ(HandleSize(h), static_cast<int64_t>(2 * sizeof(TabStop)));
        HandleDispose(h);
    }
}

TEST(RecordEquality, KeysAreNamesAndDashesAlsoTheirKind) {
    const HyphenationSetResource tight(named<HjSetRecord>("Tight")), upper(named<HjSetRecord>("TIGHT"));
    EXPECT_TRUE(tight.keyEquals(upper));
    // The name is the same, but the entries are of different classes, which is enough to make the
    // keys differ.
    EXPECT_FALSE(tight.keyEquals(DashResource(named<DashStripeRecord>("Tight"))));

    auto stripe = named<DashStripeRecord>("Dots");
    stripe.kind = kStripe;
    const DashResource dots(named<DashStripeRecord>("Dots")), stripeDots(stripe), capital(named<DashStripeRecord>("DOTS"));
    EXPECT_FALSE(dots.keyEquals(stripeDots));
    // The names are equal here, so the kind decides the order.
    EXPECT_TRUE(dashOrderedBefore(dots, stripeDots));
    EXPECT_TRUE(dashOrderedBefore(capital, dots)) << "names with case: capitals sort first";
    // Dash names count with their case, unlike the H&J names above, where "Tight" and "TIGHT" are
    // one key.
    EXPECT_FALSE(dots.keyEquals(capital));

    const ColourResource red(std::make_unique<TestColour>("Red")), redAgain(std::make_unique<TestColour>("Red")),
        loud(std::make_unique<TestColour>("RED"));
    EXPECT_TRUE(red.keyEquals(redAgain));
    EXPECT_FALSE(red.keyEquals(loud));
}

TEST(RecordEquality, SettingsLeaveOutTheIdsOfReferredResourcesButNotColours) {
    // Each reference starts with a value of its own, so the cases below change one set reference
    // into another.
    auto a = named<ParagraphStyleRecord>("Body");
    a.header.basedOnId = 5;
    a.header.nextStyleId = 6;
    a.characterStyleId = 7;
    a.hjSetId = 8;
    a.firstRule.dashId = 9;
    a.secondRule.dashId = 10;
    a.firstRule.colourId = 11;
    struct Case {
        const char* what;
        std::function<void(ParagraphStyleRecord&)> change;
        // The results expected from settingsEqual and from recordEquals, in that order.
        bool settings, record;
    };
    const std::vector<Case> cases = {
        {"every referring id differs", [](auto& b) {
             b.header.basedOnId = 50; b.header.nextStyleId = 60; b.characterStyleId = 70;
             b.hjSetId = 80; b.firstRule.dashId = 90; b.secondRule.dashId = 100;
         }, true, false},
        {"a rule's colour", [](auto& b) { b.firstRule.colourId = 12; }, false, false},
        {"the own attributes' colour", [](auto& b) { b.character.colourId = 3; }, false, false},
        {"a setting", [](auto& b) { b.hjSetId = 80; b.measure130 = 1; }, false, false},
        {"the name in other letters", [](auto& b) { setRecordName(b.header.name, "BODY"); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps the changes from adding up. In the case "a setting" the
        // H&J id changes too; as ids alone leave the settings equal, measure130 must be what makes
        // them differ.
        auto b = a;
        c.change(b);
        const ParagraphStyleResource ea(a), eb(b);
        EXPECT_EQ(settingsEqual(ea, eb), c.settings);
        EXPECT_EQ(ea.recordEquals(eb), c.record);
    }

    auto x = named<CharacterStyleRecord>("Emphasis");
    auto y = x;
    y.header.basedOnId = 4;
    y.header.nextStyleId = 5;
    // In a character style a differing colour id leaves the settings equal, whereas the same field
    // within a paragraph style made them differ above.
    y.character.colourId = 6;
    EXPECT_TRUE(settingsEqual(CharacterStyleResource(x), CharacterStyleResource(y)));
    // The ids still differ from x, so the font size alone turns the result to false.
    y.character.fontSize = 1;
    EXPECT_FALSE(settingsEqual(CharacterStyleResource(x), CharacterStyleResource(y)));
    // Only entries of the same class are compared.
    EXPECT_THROW(settingsEqual(CharacterStyleResource(x), ParagraphStyleResource(a)), std::bad_cast);
}

}  // namespace
