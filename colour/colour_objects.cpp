/*
 * Implements the two kinds of colour object, ordinary and multi-ink, with their values,
 * properties, comparison, copying and stream form. Both share a base that holds name, flags,
 * settings and an owned handle of attached data. An ordinary colour has a first and a second value
 * text, each under a model code, and an XYZ or Lab reference; a multi-ink colour has a reference
 * and a list of ink sources. Conversions between text and components go through the colour-model
 * calls. The write and read functions must stay in step field by field.
 */
#include "colour/colour_objects.h"

#include <cstring>
#include <new>

#include "colour/colour_list_records.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_value_text.h"
#include "fileformat/typed_stream.h"
#include "resources/colour_store.h"

namespace {

constexpr uint8_t kStreamFormVersion = 1;
// Kind byte of an object whose attached data came in the other byte order.
constexpr uint8_t kKindSwappedData = 2;

// The buffer must hold kColourValueTextBytes; longer text is cut and null gives an empty text.
// Bytes behind the terminator keep their old content, so such buffers have to be compared as
// strings.
void copyText(char* out, const char* text) {
    const size_t n = text ? strnlen(text, kColourValueTextBytes - 1) : 0;
    if (n) memcpy(out, text, n);
    out[n] = 0;
}

// Its own inverse, so write and read both use it for the model codes: 0x11223344 becomes
// 0x44332211 and back.
uint32_t reversed(uint32_t v) { return __builtin_bswap32(v); }

// A text of the stream, kept to its first 255 bytes.
void readText(TypedStream& stream, char* out) {
    char* text = nullptr;
    stream.read(text);
    copyText(out, text);
    delete[] text;
}

bool bit(uint32_t word, int n) { return (word >> n) & 1; }

void setBit(uint32_t& word, int n, bool on) { word = on ? word | (1u << n) : word & ~(1u << n); }

// The reference kind of a model code: 1 XYZ, 2 Lab, 0 otherwise.
uint16_t referenceKindOf(uint32_t model) {
    return model == kXyzModel ? kReferenceXyz : model == kLabModel ? kReferenceLab : 0;
}

}  // namespace

// The base.

ColourObject::ColourObject() = default;

ColourObject::ColourObject(const ColourObject& other) : ColourDefinition(other) { copyBase(other); }

ColourObject::~ColourObject() { HandleDisposeClear(&attached_); }

// Gives the copy its own duplicate of the attached data, since each object disposes its handle
// when it dies. The self test comes first because the handle would otherwise be disposed before it
// could be duplicated. kind_ isn't copied here.
void ColourObject::copyBase(const ColourObject& other) {
    if (this == &other) return;
    memcpy(name_, other.name_, sizeof name_);
    flags_ = other.flags_;
    marks_ = other.marks_;
    memcpy(settings_, other.settings_, sizeof settings_);
    HandleDisposeClear(&attached_);
    if (other.attached_) HandleDuplicateInto(other.attached_, &attached_);
}

// Takes over ownership, so the caller must not dispose the handle afterwards. Setting the handle
// already held does nothing; without that test it would be disposed and then kept.
void ColourObject::setAttachedData(Handle data) {
    if (data == attached_) return;
    HandleDisposeClear(&attached_);
    attached_ = data;
}

void ColourObject::name(char* out256) const { copyText(out256, name_); }
void ColourObject::setName(const char* name) { copyText(name_, name); }
// Six 32-bit words are copied each way, so the caller's array must hold six.
void ColourObject::settings(int32_t* out6) const { memcpy(out6, settings_, sizeof settings_); }
void ColourObject::setSettings(const int32_t* in6) { memcpy(settings_, in6, sizeof settings_); }

// Ordinary colours.

OrdinaryColour::OrdinaryColour() {
    halftone_[0] = 4;
    const uint16_t white[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    if (!callColourModel301(kRgbModel, white, firstValue_)) {
        // Without the model services the value is written in its stored form directly.
        memcpy(firstValue_, &firstModel_, 4);
        // The model code fills the first four bytes of a stored value, so the component text
        // starts at offset 4.
        int32_t offset = 4;
        encodeTextValues16(firstValue_, &offset, 3, white);
    }
}

OrdinaryColour::OrdinaryColour(const OrdinaryColour& other) : ColourObject(other) {
    kind_ = other.kind_;
    copyColourDefinitionFrom(other);
}

// Leaves the target's kind_ as it is; the copy constructor takes that over itself.
OrdinaryColour& OrdinaryColour::copyColourDefinitionFrom(const OrdinaryColour& other) {
    if (this == &other) return *this;
    copyBase(other);
    firstModel_ = other.firstModel_;
    secondModel_ = other.secondModel_;
    memcpy(firstValue_, other.firstValue_, sizeof firstValue_);
    memcpy(secondValue_, other.secondValue_, sizeof secondValue_);
    memcpy(halftone_, other.halftone_, sizeof halftone_);
    memcpy(reference_, other.reference_, sizeof reference_);
    return *this;
}

// Automatic picks the first value if its model is registered, else the second on the same
// condition, else the reference. The choice isn't written back to `which`; the caller sees it only
// through the model. An explicit request for the first or second value skips the registration
// test. `value` may be null when only the model is wanted.
int32_t OrdinaryColour::getValue(int32_t* which, uint32_t* model, char* value) const {
    int32_t kind = *which;
    *model = 0;
    if (kind == kColourValueAutomatic)
        kind = isColourModelRegistered(firstModel_)    ? kColourValueFirst
               : isColourModelRegistered(secondModel_) ? kColourValueSecond
                                                       : kColourValueReference;
    switch (kind) {
    case kColourValueFirst:
    case kColourValueSecond:
        *model = kind == kColourValueFirst ? firstModel_ : secondModel_;
        if (value) copyText(value, kind == kColourValueFirst ? firstValue_ : secondValue_);
        return 1;
    case kColourValueReference: {
        // Word 0 of the reference is its kind and words 1 to 3 are the components. Any other kind
        // means there is no reference, and the answer is 0 with a model of 0.
        if (reference_[0] != kReferenceXyz && reference_[0] != kReferenceLab) return 0;
        *model = reference_[0] == kReferenceXyz ? kXyzModel : kLabModel;
        if (value) callColourModel301(*model, reference_ + 1, value);
        return 1;
    }
    default:
        return 0;
    }
}

int32_t OrdinaryColour::setValue(int32_t* which, uint32_t* model, const char* value) {
    const char* text = value ? value : "";
    switch (*which) {
    case kColourValueFirst:
        firstModel_ = *model;
        // Model 0 clears the first value and returns before the reference is touched.
        if (*model == 0) {
            firstValue_[0] = 0;
            return 1;
        }
        copyText(firstValue_, text);
        // A book colour that knows its Lab value gives the reference too.
        if (callColourModel500(*model) && callColourModel801(*model, kLabModel)) {
            uint16_t lab[kMaxColourComponents] = {};
            char labValue[kColourValueTextBytes] = {};
            callColourModel802(*model, firstValue_, kLabModel, lab);
            callColourModel301(kLabModel, lab, labValue);
            int32_t reference = kColourValueReference;
            uint32_t labModel = kLabModel;
            // Calls itself one level deep only, as the reference case makes no further call to
            // setValue. The path is book text, Lab components, Lab text, and then Lab components
            // again in reference_, which replaces any earlier reference.
            setValue(&reference, &labModel, labValue);
        }
        return 1;
    case kColourValueSecond:
        // Refused before anything is changed. A model that isn't registered passes this test, so
        // its value can be stored even though it can't be asked.
        if (isColourModelRegistered(*model) && callColourModel300(*model) == 0) return kColourErrorNoSecondValue;
        secondModel_ = *model;
        copyText(secondValue_, text);
        return 1;
    case kColourValueReference: {
        // A model other than XYZ or Lab gives kind 0 and zero components, which removes the
        // reference; the answer is still 1.
        reference_[0] = referenceKindOf(*model);
        uint16_t c[kMaxColourComponents] = {};
        if (reference_[0]) callColourModel302(*model, text, c);
        memcpy(reference_ + 1, c, 3 * sizeof(uint16_t));
        return 1;
    }
    default:
        return 0;
    }
}

// Answers are worked out from several flag bits, not read from one. With only bit 1 set (0x2),
// properties 2 and 103 hold while 1, 106 and 110 don't. With only bit 6 set (0x40), 103, 106 and
// 110 hold and both 1 and 2 fail.
bool OrdinaryColour::hasProperty(const uint32_t* property) const {
    const uint32_t f = flags_;
    const bool plain = !bit(f, 3) && !bit(f, 6) && !bit(f, 10);
    switch (*property) {
    case 1: return plain && !bit(f, 1);
    case 2: return plain && bit(f, 1);
    case 103: return !bit(f, 3) && !bit(f, 10);
    case 106: return !bit(f, 3) && !bit(f, 10) && (!bit(f, 1) || bit(f, 6));
    case 110: return bit(f, 6) || (!bit(f, 1) && !bit(f, 3) && !bit(f, 10));
    case 111: return bit(f, 10);
    case 3: case 4: case 5: case 6: case 100: case 101: case 102: case 104: case 105: case 107: case 108:
    case 109:
        // These read as the record's do (the colour id plays no part in them).
        return recordPropertyOf(f, marks_, 1, *property);
    default: return false;
    }
}

// The result doesn't tell whether a bit was changed: 101, 104, 109 and 111 set theirs and return
// false, just as an unknown property does. Properties 1, 101 and 109 are stored inverted, so
// turning property 1 on clears bit 1.
bool OrdinaryColour::setProperty(const uint32_t* property, const int32_t* value) {
    const bool on = *value != 0;
    switch (*property) {
    case 1: setBit(flags_, 1, !on); return true;
    case 3: setBit(flags_, 8, on); return true;
    case 4: setBit(flags_, 7, on); return true;
    case 5: setBit(flags_, 9, on); return true;
    case 6: setBit(flags_, 0, on); return true;
    case 101: setBit(flags_, 2, !on); return false;
    case 104: setBit(flags_, 3, on); return false;
    case 105: setBit(flags_, 4, on); return true;
    case 107: setBit(flags_, 6, on); return true;
    case 109: setBit(flags_, 5, !on); return false;
    case 111: setBit(flags_, 10, on); return false;
    default: return false;
    }
}

// The cast gives null for another kind of colour, which is then unequal. Names are compared
// without regard to case, value texts exactly. Marks, kind and attached data play no part.
bool OrdinaryColour::isEqual(const ColourObject& other) const {
    const auto* o = dynamic_cast<const OrdinaryColour*>(&other);
    if (!o) return false;
    if (firstModel_ != o->firstModel_ || secondModel_ != o->secondModel_ || flags_ != o->flags_) return false;
    if (strcmp(firstValue_, o->firstValue_) != 0 || strcmp(secondValue_, o->secondValue_) != 0) return false;
    if (CStrCompareNoCase(name_, o->name_) != 0) return false;
    return memcmp(reference_, o->reference_, sizeof reference_) == 0 &&
           memcmp(settings_, o->settings_, sizeof settings_) == 0 && memcmp(halftone_, o->halftone_, sizeof halftone_) == 0;
}

void OrdinaryColour::halftone(uint8_t* out24) const { memcpy(out24, halftone_, sizeof halftone_); }
void OrdinaryColour::setHalftone(const uint8_t* in24) { memcpy(halftone_, in24, sizeof halftone_); }

namespace {
// Goes through memcpy because the offset in the byte array need not be aligned for a 32-bit read.
int32_t wordAt(const uint8_t* bytes, int offset) {
    int32_t v;
    memcpy(&v, bytes + offset, 4);
    return v;
}
void putWord(uint8_t* bytes, int offset, int32_t v) { memcpy(bytes + offset, &v, 4); }
}  // namespace

// The order and width of these writes are the stored format, and readColourDefinition repeats them
// one for one. A field added, dropped or moved here must change there too.
void OrdinaryColour::write(TypedStream& stream) const {
    stream.write(kStreamFormVersion);
    stream.write(static_cast<const char*>(name_));
    stream.write(static_cast<const char*>(firstValue_));
    stream.write(static_cast<const char*>(secondValue_));
    stream.write(reversed(firstModel_));
    stream.write(reversed(secondModel_));
    stream.write(flags_);
    for (int32_t w : settings_) stream.write(w);
    // The 24 halftone bytes travel as one word, four single bytes and four words: 4 + 4 + 16.
    stream.write(wordAt(halftone_, 0));
    for (int i = 4; i < 8; ++i) stream.write(halftone_[i]);
    for (int at = 8; at < 24; at += 4) stream.write(wordAt(halftone_, at));
    // The stream carries these as signed values: 0xFFFF goes out as -1, and the cast in the reader
    // restores 0xFFFF.
    for (uint16_t v : reference_) stream.write(int16_t(v));
    stream.write(int16_t(marks_));
    stream.write(marks_);
    stream.write(kind_);
    stream.write(attached_);
}

TypedStream& OrdinaryColour::readColourDefinition(TypedStream& stream) {
    // Read to step past the leading byte that write puts there; nothing below depends on it.
    uint8_t asString = 0;
    stream.read(asString);
    readText(stream, name_);
    readText(stream, firstValue_);
    readText(stream, secondValue_);
    stream.read(firstModel_);
    stream.read(secondModel_);
    firstModel_ = reversed(firstModel_);
    secondModel_ = reversed(secondModel_);
    stream.read(flags_);
    for (int32_t& w : settings_) stream.read(w);
    int32_t w = 0;
    stream.read(w);
    putWord(halftone_, 0, w);
    for (int i = 4; i < 8; ++i) stream.read(halftone_[i]);
    for (int at = 8; at < 24; at += 4) {
        stream.read(w);
        putWord(halftone_, at, w);
    }
    for (uint16_t& v : reference_) {
        int16_t r = 0;
        stream.read(r);
        v = uint16_t(r);
    }
    int16_t shortMarks = 0;
    stream.read(shortMarks);
    marks_ = uint16_t(shortMarks);
    // The marks are in the stream twice. Both must be read to stay in step, and this second one is
    // what remains.
    stream.read(marks_);
    stream.read(kind_);
    Handle data = nullptr;
    stream.read(data);
    // The object now owns the handle, and the data it held before is disposed.
    setAttachedData(data);
    if (kind_ == kKindSwappedData) swapLongsAtZeroAndEight(&attached_);
    return stream;
}

// Multi-ink colours.

MultiInkColour::MultiInkColour() { kind_ = 1; }

int32_t MultiInkColour::getValue(int32_t* which, uint32_t* model, char* value) const {
    *model = 0;
    // The reference is the one value this kind of colour offers, so automatic means the same as
    // reference, and a request for a first or second value gets 0.
    if (*which != kColourValueAutomatic && *which != kColourValueReference) return 0;
    if (reference[0] != kReferenceXyz && reference[0] != kReferenceLab) return 0;
    *model = reference[0] == kReferenceXyz ? kXyzModel : kLabModel;
    if (value) callColourModel301(*model, reference + 1, value);
    return 1;
}

int32_t MultiInkColour::setValue(int32_t* which, uint32_t* model, const char* value) {
    if (*which != kColourValueReference) return 0;
    reference[0] = referenceKindOf(*model);
    uint16_t c[kMaxColourComponents] = {};
    // With a null value the kind is still set but the components become zero.
    if (reference[0] && value) callColourModel302(*model, value, c);
    memcpy(reference + 1, c, 3 * sizeof(uint16_t));
    return 1;
}

bool MultiInkColour::hasProperty(const uint32_t* property) const {
    switch (*property) {
    case 4: return bit(flags_, 7);
    case 5: return bit(flags_, 9);
    case 105: return bit(flags_, 4);
    case 109: return bit(flags_, 5);
    case 108: return bit(marks_, 2);
    case 100: case 101: case 102: case 103: return true;
    default: return false;
    }
}

bool MultiInkColour::setProperty(const uint32_t* property, const int32_t* value) {
    const bool on = *value != 0;
    switch (*property) {
    case 4: setBit(flags_, 7, on); return true;
    case 5: setBit(flags_, 9, on); return true;
    case 105: setBit(flags_, 4, on); return true;
    case 101:
        // Property 101 can only be switched on, which clears bit 2. A request to switch it off
        // changes nothing and returns false.
        if (!on) return false;
        setBit(flags_, 2, false);
        return true;
    case 109: setBit(flags_, 5, !on); return false;
    default: return false;
    }
}

bool MultiInkColour::isEqual(const ColourObject& other) const {
    const auto* o = dynamic_cast<const MultiInkColour*>(&other);
    return o && flags_ == o->flags_ && CStrCompareNoCase(name_, o->name_) == 0 &&
           memcmp(extra, o->extra, sizeof extra) == 0 && memcmp(settings_, o->settings_, sizeof settings_) == 0;
}

bool MultiInkColour::getComponent(int32_t id, InkSourceRecord* out) const { return inkSourceRecord(id, *out); }

// Works only on a component that exists; `old` is there just for that test. An unknown id or a
// negative colour id is dropped without a sign to the caller, whereas putComponent stores what it
// is given.
void MultiInkColour::updateComponent(int32_t id, const InkSourceRecord& record) {
    InkSourceRecord old;
    if (record.colourId < 0 || record.inkColourId < 0 || !inkSourceRecord(id, old)) return;
    addInkSourceRecord(id, record);
}

// Returns the caller's own record, not the stored one. The reference is good only as long as the
// argument lives, so don't keep it after passing a temporary.
const InkSourceRecord& MultiInkColour::putComponent(int32_t id, const InkSourceRecord& record) {
    addInkSourceRecord(id, record);
    return record;
}

int32_t MultiInkColour::nextComponentId(int32_t id) const { return nextInkSourceId(id); }

// The list can be walked only forwards, so this goes from the first id until it meets `id`. With
// ids 3, 7 and 9 in that order, 7 gives 3 and 3 gives 0.
int32_t MultiInkColour::previousComponentId(int32_t id) const {
    InkSourceRecord r;
    // Without this test an unknown id would run to the end of the list and return the last id.
    if (!inkSourceRecord(id, r)) return 0;
    int32_t before = 0;
    for (int32_t at = firstInkSourceId(); at && at != id; at = nextInkSourceId(at)) before = at;
    return before;
}

bool MultiInkColour::clearComponents() {
    const bool had = inkSourceCount() > 0;
    clearInkSources();
    return had;
}

// Has no leading version byte, unlike OrdinaryColour::write. Id 0 ends the walk, and the count
// written before it must equal the number of components that follow, because the reader relies on
// it alone.
void multiInkColourWrite(const MultiInkColour& colour, TypedStream& stream) {
    stream.write(static_cast<const char*>(colour.name_));
    stream.write(colour.flags_);
    for (int32_t w : colour.settings_) stream.write(w);
    for (uint16_t v : colour.reference) stream.write(int16_t(v));
    stream.write(int16_t(colour.extra[0]));
    stream.write(colour.inkSourceCount());
    for (int32_t id = colour.firstInkSourceId(); id; id = colour.nextInkSourceId(id)) {
        InkSourceRecord r;
        colour.inkSourceRecord(id, r);
        stream.write(id);
        stream.write(r.colourId);
        stream.write(r.inkColourId);
        for (int at = 0; at < 24; at += 4) stream.write(wordAt(r.shareData, at));
    }
    stream.write(colour.extra[0]);
    stream.write(colour.kind_);
    stream.write(colour.attached_);
}

TypedStream& MultiInkColour::readMultiInkColour(TypedStream& stream) {
    readText(stream, name_);
    stream.read(flags_);
    for (int32_t& w : settings_) stream.read(w);
    for (uint16_t& v : reference) {
        int16_t r = 0;
        stream.read(r);
        v = uint16_t(r);
    }
    int16_t shortExtra = 0;
    stream.read(shortExtra);
    int32_t count = 0;
    stream.read(count);
    // Name, flags, settings and reference already hold the stream's values at this point, while
    // the old ink sources are still in place.
    if (count < 0) throw MultiInkColourDamaged();
    clearInkSources();
    // Each component is read before the next; a short stream ends the read with its error.
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        InkSourceRecord r;
        stream.read(id);
        stream.read(r.colourId);
        stream.read(r.inkColourId);
        for (int at = 0; at < 24; at += 4) {
            int32_t w = 0;
            stream.read(w);
            putWord(r.shareData, at, w);
        }
        addInkSourceRecord(id, r);
    }
    // Replaces whatever the short form read above gave; that one is read only to keep the
    // position.
    stream.read(extra[0]);
    stream.read(kind_);
    Handle data = nullptr;
    stream.read(data);
    setAttachedData(data);
    // Only data that holds its first word can carry the mark.
    if (kind_ == kKindSwappedData && attached_ && HandleIsValid(attached_) && HandleSize(attached_) >= 4) {
        uint32_t first;
        memcpy(&first, *attached_, 4);
        // Here the swapped kind is recorded as a bit in the data's first word, while an ordinary
        // colour has its words reversed instead.
        setBit16(&first);
        memcpy(*attached_, &first, 4);
    }
    return stream;
}

// Gives an empty pointer when the object can't be allocated, so the result must be tested before
// use.
std::unique_ptr<OrdinaryColour> cloneColourDefinition(const OrdinaryColour& definition) {
    return std::unique_ptr<OrdinaryColour>(new (std::nothrow) OrdinaryColour(definition));
}

std::unique_ptr<MultiInkColour> cloneMultiInkColour(const MultiInkColour& source) {
    return std::unique_ptr<MultiInkColour>(new (std::nothrow) MultiInkColour(source));
}

// Null counts as an empty name. Equal names give false in both directions, as a sort order needs.
bool nameLess(const char* a, const char* b) { return CStrCompare(a ? a : "", b ? b : "") < 0; }

void swapLongsAtZeroAndEight(Handle* handle) {
    if (!handle || !*handle || !HandleIsValid(*handle)) return;
    const int32_t size = HandleSize(*handle);
    for (int at : {0, 8}) {
        // Each word is reversed only if it lies wholly inside the data: 12 bytes have both
        // reversed, 10 bytes only the one at 0, and fewer than 4 stay as they are.
        if (size < at + 4) break;
        uint32_t v;
        memcpy(&v, **handle + at, 4);
        v = reversed(v);
        memcpy(**handle + at, &v, 4);
    }
}

uint32_t* setBit16(uint32_t* word) {
    *word |= 0x10000;
    return word;
}

// Takes the handle by value, so only the local copy is cleared. The caller's variable still names
// the disposed handle and must not be used again.
void disposeHandleAt(Handle handle) { HandleDisposeClear(&handle); }
