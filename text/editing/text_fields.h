// Text fields of a story: a stretch of text between an opening marker run, which carries
// a header describing the field, and a closing one. Kind 5 fields are made, wrapped round
// text and removed by add-on modules; kind 6 fields (glyph fields) hold a glyph that no
// plain character gives. insertGlyph sets a chosen glyph as text with an OpenType feature
// on where characters and a feature give it, else as a glyph field.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/types.h"

// The table filler includes this header beside the font code, whose StoryRun is another
// record, so the story's header is not included here.
class Story;
struct CharacterAttributeBlock;
using StoryRef = Handle;

// Marker classes of the two kinds of field: the opening and closing marker bits (0x40 and
// 0x20 of a run class) with the kind.
constexpr uint32_t kFieldKind = 5;
constexpr uint32_t kGlyphFieldKind = 6;
constexpr uint32_t kFieldOpening = 0x40 | kFieldKind;            // 69
constexpr uint32_t kFieldClosing = 0x20 | kFieldKind;            // 37
constexpr uint32_t kGlyphFieldOpening = 0x40 | kGlyphFieldKind;  // 70
constexpr uint32_t kGlyphFieldClosing = 0x20 | kGlyphFieldKind;  // 38
// The payload characters of the opening markers.
constexpr int32_t kFieldHeaderLength = 72;
constexpr int32_t kGlyphFieldHeaderLength = 8;
// The content of an empty field.
constexpr uint16_t kEmptyFieldCharacter = 6;

// What a module gives to make a kind 5 field: the class word that the field's text takes
// (its owner's code in bits 8 to 31), and three values that the header keeps.
#pragma pack(push, 1)
struct FieldRecord {
    uint32_t classWord;
    uint16_t values[3];
};
#pragma pack(pop)
static_assert(sizeof(FieldRecord) == 10);

// The 72 header characters of a kind 5 field: the three values and a 0, each as four
// hexadecimal digits, then spaces.
void fieldHeader(const FieldRecord& record, uint8_t out[kFieldHeaderLength]);

// A glyph field's record as modules pass it: the feature tag in two 16-bit words (its
// first two characters in the first word's high byte and low byte, then the last two),
// the glyph, and after them the characters of the field's text.
constexpr int32_t kGlyphRecordWords = 3;
void glyphFieldRecord(FourCharCode tag, uint16_t glyph, uint16_t out[kGlyphRecordWords]);
// The 8 header bytes of a glyph field: the record's three words big-endian, then a 0.
void glyphFieldHeader(const uint16_t record[kGlyphRecordWords], uint8_t out[kGlyphFieldHeaderLength]);

// Whether a position lies inside a field of the kind: the next boundary of such a field
// at or after it is a closing marker.
bool positionInsideField(const Story& story, int32_t position, uint32_t kind);

// Makes a kind 5 field at the position: the opening marker with its header, then the
// text (length characters, given the attributes) or, without text, the length characters
// already there given the attributes, then the closing marker; the insertion point goes
// after it. attributes null: those in force at the position. The whole field is one undo
// step. 0, or the code of the part that failed (13 for a busy buffer, reported).
int32_t insertField(StoryRef story, int32_t position, int32_t length, const uint16_t* text, const FieldRecord* record,
                    const CharacterAttributeBlock* attributes);

// Add-on entries. Each clears the error pair, checks in the order given (reporting the
// failure) and answers 5 without a report for a position inside a field.
// Slot 3652: a field whose text is the single character 6. 4, 5 position outside the text,
// 6 no record.
int32_t insertEmptyField(StoryRef story, int32_t position, const FieldRecord* record,
                         const CharacterAttributeBlock* attributes);
// Slot 3654: a field round the text given. 4, 5 position outside the text, 6 length not
// positive, 7 no text, 8 no record, 13 busy buffer.
int32_t insertFieldText(StoryRef story, int32_t position, int32_t length, const uint16_t* text,
                        const FieldRecord* record, const CharacterAttributeBlock* attributes);
// Slot 3653: the text of [start, start + length) wrapped in a new field, after the kind 5
// fields inside it were removed. 4 (also for no request), 5 start outside the text, 6
// length below 1 or past the text, 7 no record, 13 busy buffer.
struct FieldWrapRequest {
    StoryRef story;
    int32_t start = 0;
    int32_t length = 0;
    const FieldRecord* record = nullptr;
    const CharacterAttributeBlock* attributes = nullptr;
};
int32_t wrapTextInField(const FieldWrapRequest* request);
// Slot 3655: removes the marker pairs of the kind 5 fields in [*start, *end), keeping their
// text; start and end follow. 4, 5 no start, 6 no end, 13 busy buffer, and the codes of
// the removal (5, 6 an end outside the text, 12 a marker without partner).
int32_t removeFields(StoryRef story, int32_t* start, int32_t* end);
// Slot 4291: a glyph field; glyphRecord holds the tag and glyph (glyphFieldRecord) and
// then length characters of text. 4, 5 position outside the text, 7 tag 0, 8 no record,
// 9 no attributes, 8 a tag that glyph fields do not take.
int32_t insertGlyphField(StoryRef story, int32_t position, int32_t length, FourCharCode tag,
                         const uint16_t* glyphRecord, const CharacterAttributeBlock* attributes);
// Slot 4275: sets the glyph of the attributes' font at the position: as the characters
// that give it with their feature on, as a glyph field, as its own character, or as an
// empty glyph field. 4, 5 position outside the text, 13 busy buffer; attributes null:
// those in force at the position.
int32_t insertGlyph(StoryRef story, int32_t position, uint16_t glyph, const CharacterAttributeBlock* attributes);

// The features a glyph field is made for by the add-on entry.
bool isGlyphFieldTag(FourCharCode tag);
