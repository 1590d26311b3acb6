// Text fields and glyphs set in text: the entries' checks in order with their codes and
// reports, fields made, wrapped and removed, and glyphs of DejaVu Sans typed as characters
// with their feature on or set as glyph fields.
#include "text/editing/text_fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fonts/tests/test_fonts.h"
#include "text/composition/opentype_features.h"
#include "text/stories/box_stories.h"
#include "text/story_module_entries.h"
#include "text/tests/text_clipboard_fixture.h"
#include "toolbox/opentype_service.h"
#include "toolbox/tests/api_reports.h"

namespace {

// Stands in comparisons for a field's header, which the fixture's shown text gives as '~'
// characters; the header's real values are read through chars().
const std::string kHeader(kFieldHeaderLength, '~');
const std::string kGlyphHeader(kGlyphFieldHeaderLength, '~');

// Every test starts from one text box holding "Hello" in DejaVu Sans. A field there is an opening
// marker, a header of fixed length, the text and a closing marker, and each of these takes up
// character positions. Positions below are therefore sums such as 1 + kFieldHeaderLength for the
// first character of a field's text.
class TextFieldsTest : public ClipboardFixture {
protected:
    void SetUp() override {
        ClipboardFixture::SetUp();
        // The test fonts must be in place before fontNumberOfName() below, and before "Hello" is
        // typed with the number it returns.
        fonts_.emplace(folder_, std::vector<const char*>{kNotoFontFolder});
        box = addTextBox(first, 10);
        ref = storyRefOfTextBox(box);
        sans = fontService().fontNumberOfName("DejaVu Sans");
        ASSERT_GT(sans, 0);
        // The block starts as a copy of the story's own typing attributes and goes back into them
        // with font and size changed. "Hello" and whatever is inserted with the block thus have
        // the same attributes, so a difference found later comes from the entry under test.
        block.attributes = story(box)->typingAttributes();
        block.attributes.fontNumber = int16_t(sans);
        block.attributes.fontSize = 12 << 16;
        story(box)->typingAttributes() = block.attributes;
        type(box, u"Hello");
    }
    // The reverse of SetUp: the base fixture is taken down while the font service still exists,
    // and the service goes last.
    void TearDown() override {
        ClipboardFixture::TearDown();
        fonts_.reset();
    }
    Story* s() const { return story(box); }
    std::string text() const { return shown(box); }
    // The 16-bit text of [from, from + n).
    std::u16string chars(int32_t from, int32_t n) const {
        // The string gets its full length first because copyText writes straight into its storage;
        // n = 0 gives an empty string.
        std::u16string out(size_t(n), u'\0');
        s()->buffer()->copyText(from, n, reinterpret_cast<uint16_t*>(out.data()));
        return out;
    }
    // Finds the run that holds the position and reads that run's record. The run's start comes
    // back too, but is not needed here.
    CharacterFormatRecord formatAt(int32_t position) const {
        int32_t start;
        CharacterFormatRecord r;
        s()->characterFormatOfRun(s()->runAtPosition(position, &start, true), &r);
        return r;
    }
    // The glyph that a feature makes of the characters in DejaVu Sans.
    uint16_t made(const char* text, FourCharCode feature) {
        // made() and glyphOf() build the same key, and each acquire is matched by a release with
        // an equal key.
        const FontSpec fontKey{sans, 0, 0x10000, 0x10000};
        registry::FontObject* font = fontService().acquireFontObject(fontKey);
        EXPECT_NE(font, nullptr);
        std::vector<uint16_t> glyphs;
        // The cast to uint8_t keeps characters above 0x7F positive: where char is signed, "\xA1"
        // would otherwise be -95 and not 0xA1. One byte is one character here, so the text must be
        // Latin-1 and not UTF-8.
        for (const char* p = text; *p; ++p) glyphs.push_back(font->glyphOfCharacter(uint8_t(*p)));
        const std::vector<uint16_t> out = GetTypeService().ApplySingleFeature(
            font, glyphs.data(), int32_t(glyphs.size()), kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, feature);
        fontService().releaseFontObject(fontKey);
        // The feature has to turn all the characters into a single glyph. An empty result fails
        // the test here and is returned as 0, so that out[0] is not read from an empty vector.
        EXPECT_EQ(out.size(), 1u) << text;
        return out.empty() ? 0 : out[0];
    }
    uint16_t glyphOf(uint16_t character) {
        const FontSpec fontKey{sans, 0, 0x10000, 0x10000};
        const uint16_t g = fontService().acquireFontObject(fontKey)->glyphOfCharacter(character);
        fontService().releaseFontObject(fontKey);
        return g;
    }

    // Declared before fonts_, which is built from it: members are destroyed in reverse order, so
    // the folder outlives the font service.
    TempFolder folder_;
    std::optional<TestFontService> fonts_;
    TextBoxItem* box = nullptr;
    StoryRef ref;
    int32_t sans = 0;
    CharacterAttributeBlock block;
    // The class word marks the runs of the field's text; the three values are written into its
    // header as hexadecimal.
    const FieldRecord fieldRecord{0x4D4F4400, {0x1234, 0xABCD, 7}};
};

// Calls each entry with one thing wrong at a time and checks the returned code, the last error,
// the report and that the story is untouched. The story first gets one field of each kind, so that
// positions inside them can be tried.
TEST_F(TextFieldsTest, EntriesCheckInOrder) {
    const uint16_t ab[] = {'a', 'b'};
    // A field after "Hello" and a glyph field after it: "Hello<ab><>".
    ASSERT_EQ(insertFieldText(ref, 5, 2, ab, &fieldRecord, &block), 0);
    // With a header of H characters, the opening marker is at 5, the header starts at 6, 'a' is at
    // 6 + H and 'b' at 7 + H. This is 7 + H, and one more is the closing marker at 8 + H, a
    // position that still counts as inside.
    const int32_t insideField = 5 + 1 + kFieldHeaderLength + 1;  // between 'a' and 'b'
    // One word more than the record itself: the field's text, here the single 'J', follows
    // directly after the record's words.
    uint16_t glyphRecord[kGlyphRecordWords + 1];
    glyphFieldRecord(fourCC("salt"), 9, glyphRecord);
    glyphRecord[kGlyphRecordWords] = 'J';
    const int32_t glyphAt = s()->characterCount();
    // The position equal to the character count is accepted, so the cases below use count + 1 as
    // the first one past the text.
    ASSERT_EQ(insertGlyphField(ref, glyphAt, 1, fourCC("salt"), glyphRecord, &block), 0);
    // The position just before 'J', after the opening marker and the header.
    const int32_t insideGlyphField = glyphAt + 1 + kGlyphFieldHeaderLength;
    const std::string before = text();
    ASSERT_EQ(before, "Hello<" + kHeader + "ab><" + kGlyphHeader + "J>");
    const int32_t count = s()->characterCount();
    // Values that a refused removeFields must leave alone; they are compared again after the loop.
    int32_t start = 0, end = 3;
    const StoryRef none;

    // Codes mostly follow the argument at fault, counted from 4 for the first: in insertFieldText
    // the story is 4, the position 5, the length 6, the text 7 and the record 8. A locked buffer
    // gives 13. A ligature tag gives 8, the record's code, and not the tag's 7.
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t code;
        // False for a position inside a field: the code is still returned and set as the last
        // error, but no report is made.
        bool reported;
        bool busy = false;
    };
    // Takes the request by value, so that a case can write it as a braced list and the entry still
    // gets the address of an object that lives through the call.
    auto wrap = [&](FieldWrapRequest r) { return wrapTextInField(&r); };
    // The lambdas capture by reference and run in the loop below, so the variables they use must
    // keep their values until then. The busy cases pass arguments that are otherwise acceptable,
    // which leaves the lock as the sole reason for 13.
    const Case cases[] = {
        {"empty field: no story", [&] { return insertEmptyField(none, 0, &fieldRecord, &block); }, 4, true},
        {"empty field: position -1", [&] { return insertEmptyField(ref, -1, &fieldRecord, &block); }, 5, true},
        {"empty field: past the text", [&] { return insertEmptyField(ref, count + 1, &fieldRecord, &block); }, 5, true},
        {"empty field: no record", [&] { return insertEmptyField(ref, 0, nullptr, &block); }, 6, true},
        {"empty field: inside a field", [&] { return insertEmptyField(ref, insideField, &fieldRecord, &block); }, 5, false},
        {"empty field: at the closing marker", [&] { return insertEmptyField(ref, insideField + 1, &fieldRecord, &block); }, 5, false},
        {"empty field: busy buffer", [&] { return insertEmptyField(ref, 0, &fieldRecord, &block); }, 13, true, true},
        {"field text: no story", [&] { return insertFieldText(none, 0, 2, ab, &fieldRecord, &block); }, 4, true},
        {"field text: position -1", [&] { return insertFieldText(ref, -1, 2, ab, &fieldRecord, &block); }, 5, true},
        {"field text: length 0", [&] { return insertFieldText(ref, 0, 0, ab, &fieldRecord, &block); }, 6, true},
        {"field text: no text", [&] { return insertFieldText(ref, 0, 2, nullptr, &fieldRecord, &block); }, 7, true},
        {"field text: no record", [&] { return insertFieldText(ref, 0, 2, ab, nullptr, &block); }, 8, true},
        {"field text: busy buffer", [&] { return insertFieldText(ref, 0, 2, ab, &fieldRecord, &block); }, 13, true, true},
        {"field text: inside a field", [&] { return insertFieldText(ref, insideField, 2, ab, &fieldRecord, &block); }, 5, false},
        {"wrap: no request", [&] { return wrapTextInField(nullptr); }, 4, true},
        {"wrap: no story", [&] { return wrap({none, 0, 2, &fieldRecord, &block}); }, 4, true},
        {"wrap: start -1", [&] { return wrap({ref, -1, 2, &fieldRecord, &block}); }, 5, true},
        {"wrap: length 0", [&] { return wrap({ref, 0, 0, &fieldRecord, &block}); }, 6, true},
        {"wrap: past the text", [&] { return wrap({ref, 2, count, &fieldRecord, &block}); }, 6, true},
        {"wrap: no record", [&] { return wrap({ref, 0, 2, nullptr, &block}); }, 7, true},
        {"wrap: busy buffer", [&] { return wrap({ref, 0, 2, &fieldRecord, &block}); }, 13, true, true},
        {"remove: no story", [&] { return removeFields(none, &start, &end); }, 4, true},
        {"remove: no start", [&] { return removeFields(ref, nullptr, &end); }, 5, true},
        {"remove: no end", [&] { return removeFields(ref, &start, nullptr); }, 6, true},
        {"remove: busy buffer", [&] { return removeFields(ref, &start, &end); }, 13, true, true},
        {"glyph field: no story", [&] { return insertGlyphField(none, 0, 1, fourCC("salt"), glyphRecord, &block); }, 4, true},
        {"glyph field: position -1", [&] { return insertGlyphField(ref, -1, 1, fourCC("salt"), glyphRecord, &block); }, 5, true},
        {"glyph field: past the text", [&] { return insertGlyphField(ref, count + 1, 1, fourCC("salt"), glyphRecord, &block); }, 5, true},
        {"glyph field: tag 0", [&] { return insertGlyphField(ref, 0, 1, 0, glyphRecord, &block); }, 7, true},
        {"glyph field: no record", [&] { return insertGlyphField(ref, 0, 1, fourCC("salt"), nullptr, &block); }, 8, true},
        {"glyph field: no attributes", [&] { return insertGlyphField(ref, 0, 1, fourCC("salt"), glyphRecord, nullptr); }, 9, true},
        {"glyph field: a ligature tag", [&] { return insertGlyphField(ref, 0, 1, fourCC("liga"), glyphRecord, &block); }, 8, true},
        {"glyph field: inside a glyph field", [&] { return insertGlyphField(ref, insideGlyphField, 1, fourCC("salt"), glyphRecord, &block); }, 5, false},
        {"glyph: no story", [&] { return insertGlyph(none, 0, 9, &block); }, 4, true},
        {"glyph: position -1", [&] { return insertGlyph(ref, -1, 9, &block); }, 5, true},
        {"glyph: past the text", [&] { return insertGlyph(ref, count + 1, 9, &block); }, 5, true},
        {"glyph: busy buffer", [&] { return insertGlyph(ref, 0, 9, &block); }, 13, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ApiReports reports;
        // A value that no case expects, so that a code left by the case before cannot pass for one
        // set by this call.
        setLastError(99);
        if (c.busy) s()->buffer()->listeners().setLocked(true);
        EXPECT_EQ(c.call(), c.code);
        // Unlocked straight after the call, or the following cases would meet the locked buffer
        // too.
        if (c.busy) s()->buffer()->listeners().setLocked(false);
        EXPECT_EQ(lastErrorCode(), c.code);
        EXPECT_EQ(reports.codes, c.reported ? std::vector<int32_t>{c.code} : std::vector<int32_t>{});
        EXPECT_EQ(text(), before) << "nothing changed";
    }
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
}

// One story carried through making, wrapping and removing fields; each step builds on the
// positions left by the one before, so the order matters.
TEST_F(TextFieldsTest, FieldsMadeWrappedAndRemoved) {
    // An empty field at the start: its text is the character 6 with the record's class.
    ASSERT_EQ(insertEmptyField(ref, 0, &fieldRecord, &block), 0);
    EXPECT_EQ(text(), "<" + kHeader + "\x06>Hello");
    // Four hexadecimal digits for each value: 0x1234, 0xABCD and 7 give "1234", "ABCD" and "0007",
    // and the fourth group is "0000". The rest of the header is spaces.
    EXPECT_EQ(chars(1, 16), u"1234ABCD00070000") << "the header's values in hexadecimal";
    EXPECT_EQ(chars(17, kFieldHeaderLength - 16), std::u16string(kFieldHeaderLength - 16, u' '));
    EXPECT_EQ(runClassWord(formatAt(1 + kFieldHeaderLength)), uint32_t(fieldRecord.classWord));
    EXPECT_EQ(formatAt(1 + kFieldHeaderLength).attributes.fontNumber, sans);
    // The opening marker is at 0, the header at 1 to H, the character 6 at H + 1 and the closing
    // marker at H + 2, so the insertion point is at H + 3.
    EXPECT_EQ(s()->selectionStart(), 1 + kFieldHeaderLength + 2) << "the insertion point after the field";
    EXPECT_EQ(s()->selectionEnd(), s()->selectionStart());

    // Text in a field after "He"; the field takes the attributes in force there.
    const int32_t at = 1 + kFieldHeaderLength + 2 + 2;
    const uint16_t xy[] = {'x', 'y'};
    // The position skips the first field's H + 3 characters and "He".
    ASSERT_EQ(insertFieldText(ref, at, 2, xy, &fieldRecord, nullptr), 0);
    EXPECT_EQ(text(), "<" + kHeader + "\x06>He<" + kHeader + "xy>llo");
    EXPECT_EQ(formatAt(at + 1 + kFieldHeaderLength).attributes.fontSize, 12 << 16);
    EXPECT_EQ(runClassWord(formatAt(at + 1 + kFieldHeaderLength)), uint32_t(fieldRecord.classWord));
    // Past 'x', 'y' and the closing marker, this is the first 'l' of "llo".
    EXPECT_EQ(runClassWord(formatAt(at + 1 + kFieldHeaderLength + 2 + 1)), 0u) << "the text after keeps its class";

    // Wrapping "e<xy>l" in a new field takes the field inside out first.
    const FieldRecord other{0x4E455700, {1, 2, 3}};
    // The range runs from 'e' to the first 'l': one character, the whole inner field with its
    // markers and header, and one more. It covers the inner field completely and does not cut
    // through it.
    const int32_t wrapFrom = at - 1, wrapLength = 1 + (1 + kFieldHeaderLength + 2 + 1) + 1;
    FieldWrapRequest request{ref, wrapFrom, wrapLength, &other, nullptr};
    ASSERT_EQ(wrapTextInField(&request), 0);
    EXPECT_EQ(text(), "<" + kHeader + "\x06>H<" + kHeader + "exyl>lo");
    EXPECT_EQ(chars(wrapFrom + 1, 16), u"0001000200030000");
    // 'x' and 'y' had the first record's class until now; wrapping must give all four characters
    // the new one.
    for (int32_t p = 0; p < 4; ++p)
        EXPECT_EQ(runClassWord(formatAt(wrapFrom + 1 + kFieldHeaderLength + p)), uint32_t(other.classWord)) << p;

    // Removing the fields of the whole text leaves the text, and the ends follow.
    int32_t start = 0, end = s()->characterCount();
    ASSERT_EQ(removeFields(ref, &start, &end), 0);
    // The character 6 stays, since it is the empty field's text and not part of its markers or
    // header. Two fields lose H + 2 characters each, so the end moves from 2H + 12 to 8.
    EXPECT_EQ(text(), "\x06Hexyllo");
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, s()->characterCount());
}

TEST_F(TextFieldsTest, AFieldIsOneUndoStep) {
    auto& history = *static_cast<LinkedUndoHistory*>(record(first).undoHistory);
    // Drops the steps recorded while the fixture typed "Hello", so that the one step undone below
    // belongs to the field.
    clearUndoAndHistory();
    const uint16_t xy[] = {'x', 'y'};
    ASSERT_EQ(insertFieldText(ref, 2, 2, xy, &fieldRecord, &block), 0);
    ASSERT_EQ(text(), "He<" + kHeader + "xy>llo");
    // The raw characters are kept because the shown text has '~' for the header and could not tell
    // whether redo brings back its values.
    const std::u16string made = chars(0, s()->characterCount());
    ASSERT_TRUE(history.undoSteps(1, 1));
    EXPECT_EQ(text(), "Hello") << "the markers, header and text go in one step";
    ASSERT_TRUE(history.redoSteps(1));
    EXPECT_EQ(chars(0, s()->characterCount()), made);
}

// A module's insertion hook that cancels the field's text: the closing marker follows the
// header, and the field stays paired around what is there. (The fixture's end stops the
// hook bus and with it the handler.)
int32_t cancelTwoCharacters(void* block) {
    auto* b = static_cast<StoryInsertionBlock*>(block);
    // The count picks out "xy"; the markers and the header do not match and go in as usual.
    // Cancelling is signalled through the block, while the handler itself returns 0.
    if (b->hook == kHookInsertingStoryText && b->count == 2) b->cancel = 1;
    return 0;
}

TEST_F(TextFieldsTest, TheClosingMarkerFollowsWhatWasInserted) {
    registerHookHandler(kHookInsertingStoryText, cancelTwoCharacters, kHookModeInTurn, kHookPriorityFirst, nullptr);
    const uint16_t xy[] = {'x', 'y'};
    // A cancelled text is no error for the entry: it returns 0 and still closes the field.
    EXPECT_EQ(insertFieldText(ref, 2, 2, xy, &fieldRecord, &block), 0);
    EXPECT_EQ(text(), "He<" + kHeader + ">llo");
    EXPECT_EQ(s()->selectionStart(), 2 + 1 + kFieldHeaderLength + 1);
}

// Glyphs of DejaVu Sans set at the end of "Hello".
TEST_F(TextFieldsTest, GlyphsTypedWithTheirFeatureOrAsFields) {
    struct Case {
        uint16_t glyph;
        std::string shown;
        std::u16string characters;  // the field's text or the characters typed
        FourCharCode fieldTag;      // for a glyph field
        std::vector<int32_t> bits;  // the features switched on for typed characters
        uint16_t style = 0;         // style bits set with them
        const char* why;
    };
    // U+FB01 is the fi ligature and U+FB06 the st ligature; their glyphs are looked up by
    // character, but the cases expect the separate letters to be typed.
    const uint16_t fi = glyphOf(0xFB01), st = glyphOf(0xFB06);
    const Case cases[] = {
        {fi, "fi", u"fi", 0, {kOpenTypeFeatureStandardLigatures}, 0, "a ligature is typed as its letters"},
        {st, "st", u"st", 0, {kOpenTypeFeatureDiscretionaryLigatures}, 0, "a discretionary one"},
        {made("\xA1", fourCC("case")), "\xA1", u"\u00A1", 0,
         {kOpenTypeFeatureCaseSensitiveForms, kOpenTypeFeatureCapitalSpacing}, kStyleAllCaps,
         "a case form is typed in capitals with the case features"},
        {made("J", fourCC("salt")), "<" + kGlyphHeader + "J>", u"J", fourCC("salt"), {}, 0,
         "a stylistic alternate is a glyph field"},
        {glyphOf('a'), "a", u"a", 0, {}, 0, "a glyph of its own character is the character"},
        {0, "<" + kGlyphHeader + ">", u"", 0, {}, 0, "a glyph that nothing gives is an empty glyph field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Removes what the previous case set; on the first pass this is zero characters.
        s()->deleteText(5, s()->characterCount() - 5);
        // Undoes any feature or style that the previous case may have left in the typing
        // attributes, which would otherwise blur the comparison below.
        s()->typingAttributes() = block.attributes;
        ASSERT_EQ(insertGlyph(ref, 5, c.glyph, &block), 0);
        EXPECT_EQ(text(), "Hello" + c.shown);
        const int32_t n = s()->characterCount();
        EXPECT_EQ(s()->selectionStart(), n) << "the insertion point after what was set";
        EXPECT_EQ(s()->selectionEnd(), n);
        // An opening marker right after "Hello" means a glyph field, whose header and text are
        // checked in place of feature bits.
        if (c.shown[0] == '<') {
            const int32_t header = 5 + 1;
            // The header begins with the four characters of the tag, or four zeros without one.
            // The glyph number follows as two characters of one byte each: 0x1234 would be 0x12,
            // then 0x34.
            const uint16_t glyphWords[] = {s()->characterAt(header + 4), s()->characterAt(header + 5)};
            EXPECT_EQ(chars(header, 4), c.fieldTag ? u"salt" : std::u16string(4, u'\0'));
            EXPECT_EQ(glyphWords[0] << 8 | glyphWords[1], c.glyph) << "the glyph big-endian";
            // The last 1 taken off is the closing marker. For 'J' the length comes to 1, and for
            // glyph 0 to 0, an empty text.
            EXPECT_EQ(chars(header + kGlyphFieldHeaderLength, n - header - kGlyphFieldHeaderLength - 1), c.characters);
            continue;
        }
        EXPECT_EQ(chars(5, n - 5), c.characters);
        // Starts from the features the block already had, so the comparison fails both on a
        // missing feature and on an extra one.
        OpenTypeFeatureSet want(block.attributes.openTypeFeatures);
        for (int32_t bit : c.bits) want.set(bit);
        // Every typed character is checked, since a ligature needs its feature on both letters.
        for (int32_t p = 5; p < n; ++p) {
            const CharacterFormatRecord r = formatAt(p);
            EXPECT_EQ(OpenTypeFeatureSet(r.attributes.openTypeFeatures), want) << p;
            EXPECT_EQ(r.attributes.typeStyle & kStyleAllCaps, c.style) << p;
        }
    }
}

// With a feature on in the attributes, the search tries it first: the ligature glyph of
// "fi" found through 'liga' either way, and 'aalt' on leaves the usual order.
TEST_F(TextFieldsTest, TheAttributesFeatureIsTriedFirst) {
    // A copy, so that the fixture's block keeps its features and serves as the plain case.
    CharacterAttributeBlock withSalt = block;
    OpenTypeFeatureSet set;
    set.set(kOpenTypeFeatureStylisticAlternates);
    withSalt.attributes.openTypeFeatures = set.bits();
    ASSERT_EQ(insertGlyph(ref, 5, made("J", fourCC("salt")), &withSalt), 0);
    EXPECT_EQ(text(), "Hello<" + kGlyphHeader + "J>");
    s()->deleteText(5, s()->characterCount() - 5);
    ASSERT_EQ(insertGlyph(ref, 5, glyphOf(0xFB01), &withSalt), 0);
    // One character, U+FB01 itself, whereas the same glyph set with the plain block in the test
    // above becomes the letters "fi" with the ligature feature on.
    EXPECT_EQ(chars(5, s()->characterCount() - 5), u"\uFB01")
        << "with 'salt' first a glyph of its own character is looked for among no ligatures";
}

// Noto Sans Mono's small capital A, reached through 'c2sc' when the text has it on, is
// typed as "A" with both small-capital features.
TEST_F(TextFieldsTest, ACapitalToSmallCapitalTurnsOnBothFeatures) {
    CharacterAttributeBlock mono = block;
    mono.attributes.fontNumber = fontService().fontNumberOfName("Noto Sans Mono");
    OpenTypeFeatureSet set;
    set.set(kOpenTypeFeatureAllSmallCaps);
    mono.attributes.openTypeFeatures = set.bits();
    const FontSpec fontKey{mono.attributes.fontNumber, 0, 0x10000, 0x10000};
    // made() works on DejaVu Sans, so the small capital's glyph is looked up here by hand: first
    // the glyph of 'A', then what 'c2sc' makes of it.
    registry::FontObject* font = fontService().acquireFontObject(fontKey);
    ASSERT_NE(font, nullptr);
    const uint16_t capital = font->glyphOfCharacter('A');
    const std::vector<uint16_t> small = GetTypeService().ApplySingleFeature(
        font, &capital, 1, kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, fourCC("c2sc"));
    fontService().releaseFontObject(fontKey);
    // Stops the test before small[0] is read from an empty result.
    ASSERT_EQ(small.size(), 1u);
    ASSERT_EQ(insertGlyph(ref, 5, small[0], &mono), 0);
    EXPECT_EQ(text(), "HelloA");
    // The set still holds the all-small-capitals feature from above; with this one added it is
    // exactly what the typed "A" must have.
    set.set(kOpenTypeFeatureSmallCaps);
    EXPECT_EQ(OpenTypeFeatureSet(formatAt(5).attributes.openTypeFeatures), set);
}

}  // namespace
