/*
 * Builds fields in a story's text as a sequence of insertions from left to right: an opening
 * marker with its header characters, the content, then a closing marker. The kind 5 entries that
 * insert check their arguments and meet in insertField, while glyph fields are put together by
 * makeGlyphField. Each insertion moves the text behind it, so every later position is worked out
 * from what has already gone in, and the order of the steps cannot change. insertGlyph first looks
 * the glyph up in the font and then chooses between plain characters with features, a glyph field
 * and a single character. A nonzero code from a step ends the work and goes back to the caller,
 * and an undo action held open meanwhile joins the steps.
 */
#include "text/editing/text_fields.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fonts/font_service.h"
#include "fonts/font_style_record.h"
#include "fonts/glyph_alternates.h"
#include "text/composition/opentype_features.h"
#include "text/special_run_entries.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/stories/text_change_undo.h"
#include "text/story_module_entries.h"
#include "toolbox/api_error.h"
#include "toolbox/opentype_service.h"
#include "undo/undo_stack.h"

// The header spells the marker bits as plain numbers because it does not include the story's
// header. These checks tie both spellings together, so a change to the story's marker bits stops
// the build instead of producing runs that are not recognised as fields.
static_assert(kFieldOpening == (kClassOpeningMarker | kFieldKind) && kFieldClosing == (kClassClosingMarker | kFieldKind));
static_assert(kGlyphFieldOpening == (kClassOpeningMarker | kGlyphFieldKind) &&
              kGlyphFieldClosing == (kClassClosingMarker | kGlyphFieldKind));

namespace {

// Error-pair codes of the entries beyond the shared ones.
enum : int32_t {
    kArgument3Missing = 8,
    kArgument4Missing = 9,
};

// Only insertGlyphField is held to this list, through isGlyphFieldTag. insertGlyph can make a
// field for a tag outside it when the lookup gives a nonzero alternate, and it uses tag 0 when no
// feature was found.
constexpr FourCharCode kGlyphFieldTags[] = {fourCC("ornm"), fourCC("hist"), fourCC("zero"), fourCC("salt"),
                                            fourCC("case"), fourCC("cpsp"), fourCC("sinf")};
// The features whose glyphs insertGlyph always sets as glyph fields.
constexpr FourCharCode kAlwaysFieldTags[] = {fourCC("hist"), fourCC("ornm"), fourCC("salt"), fourCC("zero")};
constexpr FourCharCode kCaseForms = fourCC("case");
constexpr FourCharCode kCapitalsToSmallCaps = fourCC("c2sc");
// insertGlyph's raw style-flag change (kind 2, raw and without flushing) and the typing
// style that case forms are set in.
constexpr int16_t kRawStyleFlagsKind = -402;
constexpr int16_t kFeatureCodeKind = -kCharacterCodeWord;
constexpr uint16_t kCaseFormsStyle = kStyleAllCaps;
// The script and language that glyphs are looked up for.
constexpr FourCharCode kGlyphScript = kOpenTypeScriptLatin;
constexpr FourCharCode kGlyphLanguage = kOpenTypeLanguageEnglish;

template <size_t N>
bool listed(const FourCharCode (&list)[N], FourCharCode tag) {
    return std::find(std::begin(list), std::end(list), tag) != std::end(list);
}


void setClassWord(CharacterAttributeBlock& block, uint32_t classWord) {
    writeField(&block.attributes, characterField(kCharacterRunClass), int32_t(classWord));
}

// The attributes that text typed at the position takes, as a whole block.
CharacterAttributeBlock attributesAt(Story* s, int32_t position) {
    // The range is empty, from position to position. The attributes come back through the pointer
    // and the style id as the result, so both are needed to fill the block. The class is then
    // cleared, so that text typed next to a marker or in owned text does not take over that class.
    CharacterAttributeBlock block;
    block.styleId = int16_t(s->rangeAttributes(position, position, kAttributeWholeBlock, &block.attributes, 0));
    setClassWord(block, 0);
    return block;
}

// The block over the plain text of [from, to); special runs keep their own attributes.
int32_t applyToPlainText(Story* s, int32_t from, int32_t to, const CharacterAttributeBlock& block) {
    // Goes run by run, clipped to the range. With from 10, to 20 and a special run at 13 to 15,
    // the block is applied to 10 to 13 and 15 to 20. The run is looked up by position on each
    // pass, so run indexes that shift when attributes are applied do no harm.
    for (int32_t p = from; p < to;) {
        int32_t start = 0;
        const int32_t run = s->runAtPosition(p, &start, true);
        const int32_t end = std::min(to, start + s->characterRun(run).length);
        // A run that does not reach past p would leave p where it is and the loop would never
        // finish.
        if (end <= p) break;
        // Marker and payload runs are recognised by their class. The whole block would overwrite
        // that class and turn them into ordinary text.
        if ((s->runClass(run) & kClassSpecialBits) == 0) {
            const int32_t result = s->applyCharacterAttribute(p, end, kAttributeWholeBlock, 0, &block, 0);
            if (result) return result;
        }
        p = end;
    }
    return 0;
}

void placeInsertionPoint(Story* s, int32_t position) {
    s->textStore()->setSelection(s->buffer(), position, position, false);
}

// Undo of the several insertions that make one field: one step.
class FieldUndoAction {
public:
    // Remembers whether the action was really opened, so that the destructor ends only what this
    // object began. The destructor also covers the early returns after a failed step.
    FieldUndoAction() : opened_(beginUndoAction(kTextChangeUndoKind, 0) != 0) {}
    ~FieldUndoAction() {
        if (opened_) endUndoAction();
    }
    FieldUndoAction(const FieldUndoAction&) = delete;
    FieldUndoAction& operator=(const FieldUndoAction&) = delete;

private:
    bool opened_;
};

// Inserts the text with the block and answers through inserted how many characters went
// in: a module's insertion hook may cancel the text or replace it by another, and the
// closing marker goes after what is there.
int32_t insertContent(StoryRef story, int32_t position, int32_t length, const uint16_t* text,
                      const CharacterAttributeBlock& block, int32_t* inserted) {
    Story* s = storyOf(story);
    // The count is taken before and after because the length passed in may not be what arrives. If
    // 5 characters are given and a hook puts in 2, a story of 100 goes to 102 and the answer is 2.
    // A story that shrank counts as 0.
    const int32_t before = s->characterCount();
    const int32_t result = insertStoryText(story, position, length, text, &block);
    *inserted = std::max(s->characterCount() - before, 0);
    return result;
}

void putBigEndian(uint8_t* out, uint16_t value) {
    out[0] = uint8_t(value >> 8);
    out[1] = uint8_t(value);
}

// The glyph field with its header, the characters given the block after it, and the
// closing marker; the insertion point after the field.
int32_t makeGlyphField(StoryRef story, int32_t position, const uint16_t record[kGlyphRecordWords],
                       const uint16_t* characters, int32_t length, const CharacterAttributeBlock& block) {
    FieldUndoAction undo;
    uint8_t header[kGlyphFieldHeaderLength];
    glyphFieldHeader(record, header);
    int32_t result =
        insertSpecialRun(story, position, kGlyphFieldOpening, kGlyphFieldHeaderLength, header, &block.attributes);
    if (result) return result;
    // One character for the marker and 8 for the header. For position 10 the content starts at 19;
    // two characters put the closing marker at 21 and the insertion point at 22.
    int32_t at = position + 1 + kGlyphFieldHeaderLength;
    // Without characters the closing marker follows the header directly, which gives the empty
    // glyph field that insertGlyph falls back to.
    if (characters && length > 0) {
        int32_t inserted = 0;
        result = insertContent(story, at, length, characters, block, &inserted);
        if (result) return result;
        at += inserted;
    }
    result = insertSpecialRun(story, at, kGlyphFieldClosing, 0, nullptr, nullptr);
    if (result) return result;
    placeInsertionPoint(storyOf(story), at + 1);
    return 0;
}

// Sets the characters with the block and the features that give the glyph switched on
// (a figure style and the one it is built on both).
int32_t typeWithFeatures(StoryRef story, int32_t position, const std::vector<uint16_t>& characters,
                         const std::vector<FourCharCode>& tags, const CharacterAttributeBlock& block) {
    FieldUndoAction undo;
    Story* s = storyOf(story);
    int32_t n = 0;
    int32_t result = insertContent(story, position, int32_t(characters.size()), characters.data(), block, &n);
    if (result) return result;
    // applyTextAttribute takes no range, so the new characters are selected for the changes below.
    // The selection covers the n characters that went in, not the number asked for.
    s->textStore()->setSelection(s->buffer(), position, position + n, false);
    // Starts from the features already on in the block, so the found ones are added to them. The
    // set is applied once after the loop.
    OpenTypeFeatureSet features(block.attributes.openTypeFeatures);
    for (FourCharCode tag : tags) {
        if (tag == kCaseForms) {
            // Case forms go with capitals: the typing and the characters are set in all caps.
            const uint16_t style = uint16_t(block.attributes.typeStyle | kCaseFormsStyle);
            s->typingAttributes().typeStyle = style;
            result = s->applyTextAttribute(kRawStyleFlagsKind, style);
            if (result) return result;
            features.set(kOpenTypeFeatureCaseSensitiveForms);
            features.set(kOpenTypeFeatureCapitalSpacing);
        } else if (tag == kCapitalsToSmallCaps) {
            // Both bits are set for this tag, whereas a tag without a case of its own sets the one
            // bit that openTypeFeatureBit gives.
            features.set(kOpenTypeFeatureSmallCaps);
            features.set(kOpenTypeFeatureAllSmallCaps);
        } else {
            features.set(openTypeFeatureBit(tag));
        }
    }
    result = s->applyTextAttribute(kFeatureCodeKind, int32_t(features.bits()));
    if (result) return result;
    placeInsertionPoint(s, position + n);
    return 0;
}

}  // namespace

bool isGlyphFieldTag(FourCharCode tag) { return listed(kGlyphFieldTags, tag); }

void fieldHeader(const FieldRecord& record, uint8_t out[kFieldHeaderLength]) {
    static const char digits[] = "0123456789ABCDEF";
    std::memset(out, ' ', kFieldHeaderLength);
    // The fourth value is fixed at 0 and comes out as four zero digits. The four values fill
    // characters 0 to 15, and 16 to 71 stay spaces.
    const uint16_t values[4] = {record.values[0], record.values[1], record.values[2], 0};
    // The highest digit comes first: 0x01AF is shifted by 12, 8, 4 and 0 and gives "01AF".
    for (int i = 0; i < 4; ++i)
        for (int d = 0; d < 4; ++d) out[i * 4 + d] = uint8_t(digits[values[i] >> (12 - 4 * d) & 0xF]);
}

// For "hist" the tag's bytes from the low end are 68 69 73 74 in hexadecimal, so the first two
// words become 0x6869 and 0x7374.
void glyphFieldRecord(FourCharCode tag, uint16_t glyph, uint16_t out[kGlyphRecordWords]) {
    // Four-character codes keep their first character in the low byte.
    out[0] = uint16_t((tag & 0xFF) << 8 | (tag >> 8 & 0xFF));
    out[1] = uint16_t((tag >> 16 & 0xFF) << 8 | (tag >> 24 & 0xFF));
    out[2] = glyph;
}

// With "hist" and glyph 0x0123 the bytes are 68 69 73 74 01 23 00 00, so the tag reads in its
// natural order whatever the machine's byte order.
void glyphFieldHeader(const uint16_t record[kGlyphRecordWords], uint8_t out[kGlyphFieldHeaderLength]) {
    for (int i = 0; i < kGlyphRecordWords; ++i) putBigEndian(out + 2 * i, record[i]);
    putBigEndian(out + 2 * kGlyphRecordWords, 0);
}

// Looks forward only. Meeting a closing marker first means that its opening lies before the
// position; meeting an opening first means that the position is between fields. A nonzero answer
// from the search counts as not inside.
bool positionInsideField(const Story& story, int32_t position, uint32_t kind) {
    int32_t p = position;
    uint32_t found = 0;
    const uint32_t opening = kClassOpeningMarker | kind;
    if (story.nextRunBoundary(&p, 1, opening, &found, story.characterCount())) return false;
    return p >= 0 && (found & kClassSpecialBits) == kClassClosingMarker;
}

// Expects a valid story, position and record, since only the busy buffer is tested here; the
// entries check the rest beforehand.
int32_t insertField(StoryRef story, int32_t position, int32_t length, const uint16_t* text, const FieldRecord* record,
                    const CharacterAttributeBlock* attributes) {
    ApiCall call;
    Story* s = storyOf(story);
    if (s->bufferBusy()) return call.fail(kApiLocked);
    CharacterAttributeBlock block = attributes ? *attributes : attributesAt(s, position);
    // The field's text is owned by the record's class; its special bits would make the
    // text marker or payload runs, so they are not taken.
    setClassWord(block, record->classWord & ~kClassSpecialBits);
    uint8_t header[kFieldHeaderLength];
    fieldHeader(*record, header);
    FieldUndoAction undo;
    int32_t result = insertSpecialRun(story, position, kFieldOpening, kFieldHeaderLength, header, &block.attributes);
    if (result) return result;
    // The marker and its 72 header characters come first. For position 10 the content starts at
    // 83; three characters put the closing marker at 86 and the insertion point at 87. Text being
    // wrapped has moved by the same 73 characters.
    const int32_t contentStart = position + 1 + kFieldHeaderLength;
    // Given text, insertContent replaces this by the number that went in. Without text it stays
    // the length to wrap, and at 0 the closing marker directly follows the header.
    int32_t content = std::max(length, 0);
    if (text)
        result = insertContent(story, contentStart, content, text, block, &content);
    else if (content > 0)
        result = applyToPlainText(s, contentStart, contentStart + content, block);
    if (result) return result;
    result = insertSpecialRun(story, contentStart + content, kFieldClosing, 0, nullptr, nullptr);
    if (result) return result;
    placeInsertionPoint(s, contentStart + content + 1);
    return 0;
}

int32_t insertEmptyField(StoryRef story, int32_t position, const FieldRecord* record,
                         const CharacterAttributeBlock* attributes) {
    ApiCall call;
    Story* s = storyOf(story);
    if (!s) return call.fail(kApiNoObject);
    if (position < 0 || position > s->characterCount()) return call.fail(kApiOutOfRange);
    if (!record) return call.fail(kApiMissingArgument1);
    // The busy buffer is left to insertField, so here a position inside a field is answered first.
    // insertFieldText tests the two the other way round.
    if (positionInsideField(*s, position, kFieldKind)) {
        setLastError(kApiOutOfRange);
        return kApiOutOfRange;
    }
    // Goes in as ordinary content of length 1, so an empty field still has a character between
    // header and closing marker.
    const uint16_t content = kEmptyFieldCharacter;
    return insertField(story, position, 1, &content, record, attributes);
}

int32_t insertFieldText(StoryRef story, int32_t position, int32_t length, const uint16_t* text,
                        const FieldRecord* record, const CharacterAttributeBlock* attributes) {
    ApiCall call;
    Story* s = storyOf(story);
    if (!s) return call.fail(kApiNoObject);
    if (position < 0 || position > s->characterCount()) return call.fail(kApiOutOfRange);
    if (length <= 0) return call.fail(kApiMissingArgument1);
    if (!text) return call.fail(kApiMissingArgument2);
    if (!record) return call.fail(kArgument3Missing);
    if (s->bufferBusy()) return call.fail(kApiLocked);
    if (positionInsideField(*s, position, kFieldKind)) {
        setLastError(kApiOutOfRange);
        return kApiOutOfRange;
    }
    return insertField(story, position, length, text, record, attributes);
}

int32_t wrapTextInField(const FieldWrapRequest* request) {
    ApiCall call;
    Story* s = request ? storyOf(request->story) : nullptr;
    if (!s) return call.fail(kApiNoObject);
    if (request->start < 0 || request->start > s->characterCount()) return call.fail(kApiOutOfRange);
    // Compares with the text left after start instead of adding start and length, so a huge length
    // cannot overflow. With 100 characters and start 90, lengths 1 to 10 pass.
    if (request->length < 1 || request->length > s->characterCount() - request->start)
        return call.fail(kApiMissingArgument1);
    if (!request->record) return call.fail(kApiMissingArgument2);
    if (s->bufferBusy()) return call.fail(kApiLocked);
    // Opened before the old fields are removed, so that the removal and the new field belong to
    // the same undo action.
    FieldUndoAction undo;
    // Local copies, because removeFields moves both ends as markers disappear. The new field is
    // placed by the moved values; those in the request would no longer fit the text.
    int32_t start = request->start, end = request->start + request->length;
    const int32_t result = removeFields(request->story, &start, &end);
    if (result) return result;
    return insertField(request->story, start, end - start, nullptr, request->record, request->attributes);
}

int32_t removeFields(StoryRef story, int32_t* start, int32_t* end) {
    ApiCall call;
    Story* s = storyOf(story);
    if (!s) return call.fail(kApiNoObject);
    if (!start) return call.fail(kApiOutOfRange);
    if (!end) return call.fail(kApiMissingArgument1);
    if (s->bufferBusy()) return call.fail(kApiLocked);
    // The class passed is the kind 5 opening marker, so glyph fields in the range are not what is
    // asked for.
    return removeSpecialRunsOfClass(story, start, end, kFieldOpening);
}

int32_t insertGlyphField(StoryRef story, int32_t position, int32_t length, FourCharCode tag,
                         const uint16_t* glyphRecord, const CharacterAttributeBlock* attributes) {
    ApiCall call;
    Story* s = storyOf(story);
    if (!s) return call.fail(kApiNoObject);
    if (position < 0 || position > s->characterCount()) return call.fail(kApiOutOfRange);
    if (tag == 0) return call.fail(kApiMissingArgument2);
    if (!glyphRecord) return call.fail(kArgument3Missing);
    if (!attributes) return call.fail(kArgument4Missing);
    // The tag serves for the checks only. What goes into the header is the record's own first
    // three words.
    if (!isGlyphFieldTag(tag)) return call.fail(kArgument3Missing);
    if (positionInsideField(*s, position, kGlyphFieldKind)) {
        setLastError(kApiOutOfRange);
        return kApiOutOfRange;
    }
    // The field's text begins right after the three record words. A length of 0 or less gives a
    // field without text.
    return makeGlyphField(story, position, glyphRecord, glyphRecord + kGlyphRecordWords, length, *attributes);
}

int32_t insertGlyph(StoryRef story, int32_t position, uint16_t glyph, const CharacterAttributeBlock* attributes) {
    ApiCall call;
    Story* s = storyOf(story);
    if (!s) return call.fail(kApiNoObject);
    if (position < 0 || position > s->characterCount()) return call.fail(kApiOutOfRange);
    if (s->bufferBusy()) return call.fail(kApiLocked);
    const CharacterAttributeBlock block = attributes ? *attributes : attributesAt(s, position);
    // The feature the text is set with now is the one looked at first.
    const std::vector<FourCharCode> on = OpenTypeFeatureSet(block.attributes.openTypeFeatures).tags();
    // The first feature that is on is passed as the preferred one, or 0 when none is on.
    const FourCharCode preferred = on.empty() ? 0 : on[0];

    const FontSpec fontKey{block.attributes.fontNumber, block.attributes.typeStyle, 0x10000, 0x10000};
    registry::FontObject* font = fontService().acquireFontObject(fontKey);
    uint16_t own = 0;
    Handle characters, tags;
    int32_t alternate = 0;
    bool hasOwn = false;
    // Without a font object the lookup is skipped, nothing is found, and the code ends at the
    // empty glyph field. The font is released only if it was acquired.
    if (font) {
        hasOwn = findGlyphAlternate(font, kGlyphScript, kGlyphLanguage, glyph, preferred, &own, &characters, &tags,
                                    &alternate);
        fontService().releaseFontObject(fontKey);
    }
    std::vector<uint16_t> text;
    std::vector<FourCharCode> found;
    // At least one whole tag is required because found[0] is read below. Sizes are in bytes, so
    // they are divided by the element size.
    if (characters && tags && HandleSize(tags) >= int32_t(sizeof(FourCharCode))) {
        text.assign(HandleAs<uint16_t>(characters),
                    HandleAs<uint16_t>(characters) + HandleSize(characters) / int32_t(sizeof(uint16_t)));
        found.assign(HandleAs<FourCharCode>(tags),
                     HandleAs<FourCharCode>(tags) + HandleSize(tags) / int32_t(sizeof(FourCharCode)));
    }
    // The contents are copied into the vectors by now, so the handles can go before the returns
    // below.
    HandleDisposeClear(&characters);
    HandleDisposeClear(&tags);

    uint16_t record[kGlyphRecordWords];
    if (!text.empty()) {
        // The first tag decides. "salt" becomes a field even with alternate 0, while "c2sc" with
        // alternate 0 is typed with its features on and with any other alternate becomes a field.
        if (alternate != 0 || listed(kAlwaysFieldTags, found[0])) {
            glyphFieldRecord(found[0], glyph, record);
            return makeGlyphField(story, position, record, text.data(), int32_t(text.size()), block);
        }
        return typeWithFeatures(story, position, text, found, block);
    }
    // Reached when no characters with a feature were found but the glyph has a character of its
    // own, which is inserted with the block unchanged.
    if (hasOwn) {
        const int32_t result = insertStoryText(story, position, 1, &own, &block);
        if (result) return result;
        placeInsertionPoint(s, position + 1);
        return 0;
    }
    // Nothing in the text can give this glyph, so the field carries it in the header alone, with
    // tag 0 and no characters.
    glyphFieldRecord(0, glyph, record);
    return makeGlyphField(story, position, record, nullptr, 0, block);
}
