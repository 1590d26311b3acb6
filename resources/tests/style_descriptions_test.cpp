/*
 * Checks the one-line texts that describe character, paragraph and dash styles, and the OpenType
 * tags and phrases that go into them. The fixture fills small lists whose entries refer to one
 * another by id; the style cases then alter a child record and compare the whole line. Its two
 * helper methods first offer their input as a fuzzer seed, then have the style described into a
 * text handle shared by the fixture and read that handle back as a string. Dash records are built
 * by hand and go straight to the describing call, or through a resource table.
 */
#include "resources/style_descriptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "resources/colour_store.h"
#include "resources/edit_session.h"
#include "resources/resource_entries.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "resources/tests/test_colours.h"
#include "resources/style_text_services.h"
#include "resources/tests/program_resources.h"
#include "text/composition/opentype_features.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/resources.h"

namespace {

// One point in 16.16 fixed point. Shares and percentages use the same scale: kPoint / 2 in a
// relative dash pattern prints as 50%, and a kerning value of 5 * kPoint prints as 5%.
constexpr int32_t kPoint = 0x10000;

// The expected texts lean on the ids set up here. Ids count per list, so 2 is both the character
// style Base and the colour Red; Emph (5) is based on Base, and Body (3) takes its characters from
// Base.
class StyleDescriptionsTest : public ::testing::Test {
protected:
    // Base and Body have to be the first entries of their lists, because childOfBase and
    // childOfBody copy whatever stands at index 0.
    void SetUp() override {
        CharacterStyleResource parent;
        setRecordName(parent.record.header.name, "Base");
        parent.record.character.fontSize = 12 * kPoint;
        parent.record.character.colourId = 2;
        ASSERT_EQ(characters.addResource(parent, 2, nullptr), 0);
        // Emph is copied from Base once Base is filled in, so that its type style is the only
        // attribute that differs and it reads as "Base + +Italic".
        CharacterStyleResource emph = parent;
        setRecordName(emph.record.header.name, "Emph");
        emph.record.character.typeStyle = 0x2;
        emph.record.header.basedOnId = 2;
        ASSERT_EQ(characters.addResource(emph, 5, nullptr), 0);
        ParagraphStyleResource body;
        setRecordName(body.record.header.name, "Body");
        body.record.characterStyleId = 2;
        ASSERT_EQ(paragraphs.addResource(body, 3, nullptr), 0);
        ASSERT_EQ(colours.addColourDefinition(TestColour("Red"), 2, nullptr), 0);
        // Zero is a real id for a hyphenation set: Body never sets hjSetId and is still described
        // with "H&J: Standard". In basedOnId, by contrast, 0 means no parent.
        HyphenationSetResource standard;
        setRecordName(standard.record.name, "Standard");
        ASSERT_EQ(hjSets.addResource(standard, 0, nullptr), 0);
    }
    // The describing calls of a test reuse one text handle, so it is released once here and not
    // after each call.
    void TearDown() override {
        HandleDisposeClear(&text);
    }

    // Returns a copy of Base that differs in name and parent only. Undescribed differences are
    // therefore none, and whatever a case changes afterwards is exactly what its text must
    // mention.
    CharacterStyleRecord childOfBase() const {
        CharacterStyleRecord r = static_cast<CharacterStyleResource*>(characters.resourceAtIndex(0))->record;
        setRecordName(r.header.name, "Child");
        r.header.basedOnId = 2;
        return r;
    }
    // The paragraph counterpart of childOfBase: a copy of Body, based on Body's id 3. The copy has
    // no tabs, so a case that adds some owns them alone.
    ParagraphStyleRecord childOfBody() const {
        ParagraphStyleRecord r = static_cast<ParagraphStyleResource*>(paragraphs.resourceAtIndex(0))->record;
        setRecordName(r.header.name, "Sub");
        r.header.basedOnId = 3;
        return r;
    }
    // A description as the style_description_fuzzer input: the choice byte, the record as
    // it lies in memory, then the font table.
    static void writeSeed(uint8_t choice, const void* record, size_t size, Handle fonts) {
        // The braces give a vector of one byte holding the choice; parentheses would give that
        // many zero bytes instead.
        std::vector<uint8_t> input{choice};
        input.insert(input.end(), static_cast<const uint8_t*>(record), static_cast<const uint8_t*>(record) + size);
        // With no font table the input simply ends after the record.
        if (fonts) input.insert(input.end(), *fonts, *fonts + HandleSize(fonts));
        EXPECT_TRUE(writeSeedIfAsked("resources/fuzz/seeds", "style_description_fuzzer",
                                     seedNameOf(choice & 1 ? "paragraph" : "character", input), input));
    }
    // Bit 1 of the choice byte carries includeName and bit 0 stays clear, which marks a character
    // style. Without a font table the font number cannot be turned into a name and prints as
    // "Unknown font".
    std::string character(const CharacterStyleRecord& r, bool includeName, Handle fonts = Handle()) {
        writeSeed(includeName ? 2 : 0, &r, sizeof r, fonts);
        describeStyle(r, includeName, text, capacity, StyleLookup{&characters}, &colours, fonts);
        return descriptionString(text);
    }
    // The name is always included here and no font table is passed. The caller keeps ownership of
    // the tabs in r and releases them after the call.
    std::string paragraph(const ParagraphStyleRecord& r, bool nested, const StyleLookup& hj) {
        // The tab handle's reference differs from run to run and the target makes its own.
        ParagraphStyleRecord stored = r;
        // Only the copy for the seed loses its tabs; the description below is made from r, tabs
        // included.
        stored.tabs = ObjectRef{};
        // Bit 0 marks a paragraph style, bit 1 the name, bits 2 to 5 the tab count and bit 6
        // nesting. Seven tabs without nesting give 1 | 2 | 28 = 0x1F. The count is capped at 15 to
        // stay within its four bits and clear of bit 6.
        writeSeed(uint8_t(1 | 2 | std::min<int>(r.tabCount, 15) << 2 | (nested ? 0x40 : 0)), &stored, sizeof stored,
                  Handle());
        describeParagraphStyle(r, true, text, capacity, StyleLookup{&paragraphs}, StyleLookup{&characters}, nested,
                               &colours, Handle(), hj);
        return descriptionString(text);
    }

    CharacterStyleList characters;
    ParagraphStyleList paragraphs;
    ColourResourceList colours;
    HyphenationSetList hjSets;
    Handle text;
    // Passed together with text to each describing call and kept between them; after a call it
    // must cover the text and its closing zero.
    int16_t capacity = 0;

private:
    // Constructed before SetUp runs and destroyed only after TearDown, so it is there for
    // everything a test does.
    ProgramResources resources_;
};

// An "FHDL" table: count, then number, second word and two zero-ended names per font.
Handle fontTable(int16_t count, const std::vector<std::pair<int16_t, std::string>>& fonts) {
    // The count is written as given and not taken from the list, which lets a test build a table
    // that promises more fonts than it holds.
    std::vector<uint8_t> bytes(2);
    std::memcpy(bytes.data(), &count, 2);
    for (const auto& [number, name] : fonts) {
        const size_t at = bytes.size();
        // Growing by four zeroes both words; the number then fills the first and the second stays
        // 0. The entry for Courier takes 4 + 7 + 2 = 13 bytes, its second name being empty.
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &number, 2);
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
        bytes.push_back(0);
    }
    // The caller owns the returned handle and has to dispose of it.
    Handle h = HandleNew(static_cast<int32_t>(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

TEST_F(StyleDescriptionsTest, CharacterStylesNameWhatDiffersFromTheirParent) {
    struct Case {
        const char* why;
        std::function<void(CharacterStyleRecord&)> change;
        bool includeName;
        const char* want;
    };
    // A text is either "Same As" the parent or the parent's name, " + " and the differing
    // attributes. Type styles carry a sign of their own, hence "+ +Italic". The baseline shift is
    // a fraction of the size with its sign turned: a quarter of 12 pt gives -3 pt.
    const Case cases[] = {
        {"nothing differs", [](CharacterStyleRecord&) {}, true, "Name: Child; Same As: Base"},
        {"nothing differs, no name", [](CharacterStyleRecord&) {}, false, "Same As: Base"},
        {"one attribute follows the joiner directly", [](CharacterStyleRecord& r) { r.character.fontSize = 14 * kPoint; },
         true, "Name: Child; Base + 14 pt"},
        {"type style added and removed",
         [](CharacterStyleRecord& r) { r.character.typeStyle = 0x2 | 0x4; },
         false, "Base + +Italic/+Underline"},
        {"a parent's type style taken away",
         [](CharacterStyleRecord& r) {
             // Emph has type style 0x2, so 0x1 both adds bold and drops italic; the text lists the
             // addition first.
             r.header.basedOnId = 5;
             r.character.typeStyle = 0x1;
         },
         false, "Emph + +Bold/-Italic"},
        {"kerning replaces tracking by the flag",
         [](CharacterStyleRecord& r) {
             // With this flag set the spacing is called "Kern"; without it the same kind of value
             // is listed as "Track", as in the last case.
             r.character.charFlags = 1;
             r.character.blockValue8 = 5 * kPoint;
         },
         false, "Base + Kern: 5%"},
        {"baseline shift scales by the size",
         [](CharacterStyleRecord& r) { r.character.values16[2] = kPoint / 4; }, false, "Base + Baseline Shift: -3 pt"},
        {"ligature bits added and taken away",
         [](CharacterStyleRecord& r) { r.character.charFlags2 = 2; }, false, "Base + +Ligatures"},
        {"OpenType pairs give one phrase",
         [](CharacterStyleRecord& r) {
             // Five bits give three phrases: small caps merge into all small caps, and contextual
             // ligatures into contextual alternates.
             r.character.openTypeFeatures = 1 << kOpenTypeFeatureStandardLigatures | 1 << kOpenTypeFeatureSmallCaps |
                                            1 << kOpenTypeFeatureAllSmallCaps | 1 << kOpenTypeFeatureContextualAlternates |
                                            1 << kOpenTypeFeatureContextualLigatures;
         },
         false,
         "Base + OpenType: Standard Ligatures, All Small Caps, Contextual Alternates"},
        {"OpenType features all cleared", [](CharacterStyleRecord& r) { r.character.openTypeFeatures = 0x2000000; },
         false, "Base + OpenType: No OpenType Features"},
        {"a parent that is not there is no parent",
         [](CharacterStyleRecord& r) {
             // No style has id 77, so there is nothing to compare with and all attributes are
             // listed, without a parent's name. Red still appears because colour id 2 is copied
             // from Base.
             r.header.basedOnId = 77;
             r.character.fontNumber = 3;
         },
         false,
         "Unknown font; 12 pt; Plain; Red; Horizontal Scale: 0%; Vertical Scale: 0%; Shade: 0; Track: 0%; "
         "Baseline Shift: 0 pt; US English; OpenType: No OpenType Features"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts from a fresh child, so changes do not add up from one case to the next.
        CharacterStyleRecord r = childOfBase();
        c.change(r);
        EXPECT_EQ(character(r, c.includeName), c.want);
        EXPECT_GE(capacity, static_cast<int16_t>(std::strlen(c.want) + 1));
    }
}

TEST_F(StyleDescriptionsTest, FontNamesComeFromTheTableWithinItsHandle) {
    CharacterStyleRecord r = childOfBase();
    // Font 9 is the second entry, so finding it means stepping over both names of Courier first.
    r.character.fontNumber = 9;
    Handle table = fontTable(2, {{4, "Courier"}, {9, "Garamond"}});
    EXPECT_EQ(character(r, false, table), "Base + Garamond");
    HandleDispose(table);
    // A count that says more than the handle holds ends the walk at the handle's end.
    table = fontTable(30000, {{4, "Courier"}});
    EXPECT_EQ(character(r, false, table), "Base + Unknown font");
    // Five bytes leave the count, the font number and half of the second word, so the entry has no
    // name to read.
    HandleSetSize(table, 5);  // a cut entry
    EXPECT_EQ(character(r, false, table), "Base + Unknown font");
    HandleDispose(table);
}

TEST_F(StyleDescriptionsTest, ParagraphStylesListTabsNextStylesAndTheirCharacterStyle) {
    // Gives the record a handle of its own with stops at 1 pt, 2 pt and so on. The handle outlives
    // this lambda through the reference in r.tabs, and the loop below releases it.
    auto withTabs = [](ParagraphStyleRecord& r, int count) {
        Handle h = HandleNewClear(count * static_cast<int32_t>(sizeof(TabStop)));
        for (int i = 0; i < count; ++i) {
            TabStop stop;
            stop.position = (i + 1) * kPoint;
            std::memcpy(*h + i * sizeof(TabStop), &stop, sizeof stop);
        }
        r.tabs = h.ref();
        r.tabCount = static_cast<uint16_t>(count);
    };
    struct Case {
        const char* why;
        std::function<void(ParagraphStyleRecord&)> change;
        bool nested;
        bool withHj;
        const char* want;
    };
    const Case cases[] = {
        {"nothing differs", [](ParagraphStyleRecord&) {}, false, true, "Name: Sub; Same As: Body"},
        {"more than five tabs", [&](ParagraphStyleRecord& r) { withTabs(r, 7); }, false, true,
         "Name: Sub; Body + Tabs: 1 pt, 2 pt, 3 pt, 4 pt, 5 pt, ..."},
        {"the next style is the style itself", [](ParagraphStyleRecord& r) { r.header.nextStyleId = -1; }, false, true,
         "Name: Sub; Body + Next Style: Self"},
        {"without a parent every attribute, the H&J set by name",
         [](ParagraphStyleRecord& r) { r.header.basedOnId = 0; }, false, true,
         "Name: Sub; Alignment: Left; Left Indent: 0 pt; First Line: 0 pt; Right Indent: 0 pt; Leading: 0 pt; "
         "Space Before: 0 pt; Space After: 0 pt; H&J: Standard; Character: Base"},
        {"an empty H&J list names no set",
         [](ParagraphStyleRecord& r) {
             // The set differs from Body's, but with an empty list it has no name to show, so the
             // difference is left out altogether and the style counts as the same.
             r.hjSetId = 7;
         },
         false, false, "Name: Sub; Same As: Body"},
        {"drop cap and keep settings with placeholders",
         [](ParagraphStyleRecord& r) {
             // The text turns the first two bytes round: byte 2 holds the lines and byte 3 the
             // characters, giving "2 Characters, 3 Lines". Bytes 4 and 5 are the start and end
             // counts of the keep setting.
             r.bytes108[2] = 3;
             r.bytes108[3] = 2;
             r.paragraphFlags = 0x8;
             r.bytes108[4] = 2;
             r.bytes108[5] = 4;
         },
         false, true,
         "Name: Sub; Body + Drop Cap: 2 Characters, 3 Lines; Keep Lines Together: Start 2, End 4"},
        {"a character style by name", [](ParagraphStyleRecord& r) { r.characterStyleId = 5; }, false, true,
         "Name: Sub; Body + Character: Emph"},
        {"a nested character style", [](ParagraphStyleRecord& r) { r.characterStyleId = 5; }, true, true,
         "Name: Sub; Body + Character (Name: Emph; Base + +Italic)"},
        {"the paragraph's own attributes, nested without a name",
         [](ParagraphStyleRecord& r) {
             // An id of -2 means the record's own character block is used. It has no parent to
             // compare with, so it is listed in full, and no colour is named because none was set
             // in it.
             r.characterStyleId = -2;
             r.character.fontSize = 9 * kPoint;
         },
         true, true,
         "Name: Sub; Body + Character (Unknown font; 9 pt; Plain; Horizontal Scale: 0%; Vertical Scale: 0%; Shade: 0; Track: 0%; "
         "Baseline Shift: 0 pt; US English; OpenType: No OpenType Features)"},
        {"the paragraph's own attributes by name",
         [](ParagraphStyleRecord& r) { r.characterStyleId = -2; }, false, true,
         "Name: Sub; Body + Character: Paragraph's own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ParagraphStyleRecord r = childOfBody();
        c.change(r);
        HyphenationSetList empty;
        EXPECT_EQ(paragraph(r, c.nested, StyleLookup{c.withHj ? &hjSets : &empty}), c.want);
        // Must come after the description, which still reads the tabs. Most cases have none, so
        // releasing an empty reference has to do nothing.
        releaseParagraphTabs(r);
    }
}

// A pair becomes one phrase only when its two tags stand next to each other in the expected order.
// A tag with no phrase is passed through as it is.
TEST_F(StyleDescriptionsTest, FeatureTagsBecomePhrasesPairByPair) {
    EXPECT_EQ(openTypeFeaturePhrases({"calt", "clig", "liga"}), "Contextual Alternates, Standard Ligatures");
    EXPECT_EQ(openTypeFeaturePhrases({"liga", "calt"}), "Standard Ligatures, calt") << "a pair cut short";
    // "frac" stands between the two halves, so "c2sc" stays a bare tag and "smcp" is taken as
    // plain small caps.
    EXPECT_EQ(openTypeFeaturePhrases({"c2sc", "frac", "smcp"}), "c2sc, Fractions, Small Caps");
    EXPECT_EQ(openTypeFeaturePhrases({"zero", "salt"}), "zero, salt");
}

// A description names the features that composition applies for the bits.
TEST_F(StyleDescriptionsTest, FeatureBitsGiveTheTagsCompositionApplies) {
    for (int32_t bit = 0; bit < kOpenTypeFeatureCount; ++bit) {
        const FourCharCode tag = openTypeFeatureTag(bit);
        // Takes the four bytes of the tag in memory order. This local string hides the fixture's
        // text handle inside the loop.
        const std::string text(reinterpret_cast<const char*>(&tag), sizeof tag);
        EXPECT_EQ(openTypeFeatureTags(1u << bit), std::vector<std::string>{text}) << "bit " << bit;
    }
    // The tags must leave in this order, since openTypeFeaturePhrases recognises a pair only by
    // adjacent tags.
    EXPECT_EQ(openTypeFeatureTags(1u << kOpenTypeFeatureSmallCaps | 1u << kOpenTypeFeatureAllSmallCaps |
                                  1u << kOpenTypeFeatureStandardLigatures),
              (std::vector<std::string>{"liga", "c2sc", "smcp"}))
        << "in the descriptions' order, all small caps as its pair";
    EXPECT_TRUE(openTypeFeatureTags(~kOpenTypeFeatureMask).empty()) << "bits above 24 are not features";
}

TEST_F(StyleDescriptionsTest, SessionsAreLookedUpLikeLists) {
    CharacterStyleEditSession session;
    copyListIntoSession(session, characters);
    CharacterStyleRecord r = childOfBase();
    r.character.fontSize = 14 * kPoint;
    // The list pointer is null, so the parent with id 2 can only be found in the session, which
    // shows that copying a list into a session keeps its ids.
    describeStyle(r, false, text, capacity, StyleLookup{nullptr, &session}, &colours, Handle());
    EXPECT_EQ(descriptionString(text), "Base + 14 pt");
}

}  // namespace

namespace {

// Builds a relative pattern with rounded joins and square caps; tests overwrite single fields
// afterwards. The caller keeps the elements within the record's array.
DashStripeRecord dashOf(uint8_t kind, std::initializer_list<Fixed> elements) {
    DashStripeRecord r{};
    // Copies at most one byte less than the field holds; the record starts zeroed, so the name
    // keeps its end.
    std::strncpy(r.name, "Dots", sizeof r.name - 1);
    r.kind = kind;
    r.relative = 1;
    r.elementCount = static_cast<int16_t>(elements.size());
    int i = 0;
    for (Fixed e : elements) r.elements[i++] = e;
    r.patternLength = 2 * kPoint;
    r.joinStyle = 1;
    r.capStyle = 2;
    return r;
}

}  // namespace

// A stripe of seven bands lists five widths and the continuation, and says nothing of an
// end or a repeat; a dash pattern names its cap and length; each line can be left out.
TEST_F(StyleDescriptionsTest, DashAndStripeStylesNameTheirKindElementsAndEnds) {
    struct Case {
        DashStripeRecord record;
        bool withName;
        std::vector<std::string> present, absent;
        const char* why;
    };
    // 65536 / 7 is cut to 9362, so six bands of that width leave 9364 for the last one and the
    // seven add up to exactly kPoint. Each share is about 14.28%, of which the case checks only
    // "14.".
    const Fixed seventh = kPoint / 7;
    DashStripeRecord absolute = dashOf(kDashPattern, {3 * kPoint, kPoint});
    absolute.relative = 0;
    absolute.stretchToCorners = 1;
    absolute.patternLength = 4 * kPoint;
    DashStripeRecord unknownEnds = dashOf(kDashPattern, {});
    // Neither value names a join or a cap. The case looks for "Round", which would also catch
    // "Rounded".
    unknownEnds.joinStyle = 3;
    unknownEnds.capStyle = -1;
    const Case cases[] = {
        {dashOf(kStripe, {seventh, seventh, seventh, seventh, seventh, seventh, kPoint - 6 * seventh}), true,
         {"Name: Dots", "Stripe", "Elements: 7", "Miter: Rounded", "Positions 14.", ", ..."},
         {"Endcap", "Pattern Length", "Stretch"},
         "a stripe of seven bands"},
        {dashOf(kDashPattern, {kPoint / 2, kPoint / 2}), false,
         {"Dash", "Elements: 2", "Endcap: Square", "Pattern Length: 2", "Positions 50%, 50%"},
         {"Name", "...", "Stretch"},
         "a relative pattern in shares"},
        {absolute, false, {"Positions 3 pt, 1 pt", "Pattern Length: 4 pt", "Stretch to Corners"}, {}, "in points"},
        {unknownEnds, false, {"Elements: 0"}, {"Positions", "Butt", "Round", "Mitered"}, "no elements, unknown ends"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        describeDashStyle(c.record, c.withName, text, capacity);
        const std::string s = descriptionString(text);
        for (const std::string& p : c.present) EXPECT_NE(s.find(p), std::string::npos) << p << " in " << s;
        for (const std::string& a : c.absent) EXPECT_EQ(s.find(a), std::string::npos) << a << " in " << s;
    }
    // A name that fills its field without an end is read within the field.
    DashStripeRecord full = dashOf(kDashPattern, {});
    // Overwrites the closing zero as well. Finding the ";" right after the last x shows that
    // reading stopped at the end of the field.
    std::memset(full.name, 'x', sizeof full.name);
    describeDashStyle(full, true, text, capacity);
    EXPECT_NE(descriptionString(text).find("Name: " + std::string(sizeof full.name, 'x') + ";"), std::string::npos)
        << descriptionString(text);
}

// The resource dialogs' description line of a dash style is its description.
TEST_F(StyleDescriptionsTest, ADashResourceIsDescribedForTheResourceDialogs) {
    ResourceTables* tables = createResourceTables(kTablesModeQuiet, 0);
    DashResource dash;
    dash.record = dashOf(kStripe, {kPoint / 4, kPoint / 2, kPoint / 4});
    ASSERT_EQ(tables->dashes.addResource(dash, 12, nullptr), 0);
    // The entry just added is the last one, whatever the table held before. It belongs to the
    // tables and must not be used once they are destroyed.
    const ResourceObject* entry = tables->dashes.resourceAtIndex(tables->dashes.count() - 1);
    ASSERT_NE(entry, nullptr);
    // The returned string belongs to the caller, so the pointer takes it over.
    std::unique_ptr<String> line(resourceDescriptionText(*tables, *entry, true));
    EXPECT_EQ(line->str(), "Name: Dots; Stripe; Elements: 3; Miter: Rounded; Positions 25%, 50%, 25%");
    destroyResourceTables(tables);
}
