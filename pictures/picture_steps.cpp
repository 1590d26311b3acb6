// Picture processing steps, their factory, code set, list and tables.
#include "pictures/picture_steps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_space_stack.h"
#include "fileformat/ref_num_file.h"
#include "modules/app_preferences.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/raster/tiff_tag_table.h"
#include "toolbox/files.h"

namespace {

// Entries lie in the table as raw copies of the struct, one after another behind the header.
constexpr int32_t kEntryBytes = int32_t(sizeof(StepChainEntry));
constexpr int32_t kCurveLevels = 256;

void put32(Handle h, int32_t at, uint32_t v) { std::memcpy(*h + at, &v, 4); }
uint32_t get32(Handle h, int32_t at) {
    uint32_t v;
    std::memcpy(&v, *h + at, 4);
    return v;
}

// A source without a model counts as RGB, both in the table header and in its entries.
uint32_t modelOf(const StepPictureSource& s) { return s.model ? s.model : kRgbModel; }

uint32_t spaceInEffect() {
    FourCharCode code = 0;
    currentColourSpace(&code);
    return code;
}

// Grows the table for one more entry and writes it; the count rises.
bool appendEntry(Handle table, const StepChainEntry& entry) {
    // On false the count is unchanged and the entry's data handle still belongs to the caller,
    // which must dispose of it. On true the table holds it until disposeStepTable.
    const int16_t count = stepTableCount(table);
    if (HandleSetSizeChecked(table, kStepTableHeaderBytes + kEntryBytes * (count + 1)) != noErr) return false;
    // The table is dereferenced only after the resize, which may have moved its block.
    std::memcpy(*table + kStepTableHeaderBytes + kEntryBytes * count, &entry, sizeof entry);
    const int16_t next = int16_t(count + 1);
    std::memcpy(*table + kStepTableCountAt, &next, 2);
    return true;
}

// The colour space comes from the table header, so the steps of one table agree on the space
// chosen in newStepTable. The remaining fields start at zero for the caller to fill.
StepChainEntry entryFor(int32_t kind, const StepPictureSource& source, Handle table) {
    StepChainEntry e{};
    e.kind = kind;
    e.colourSpace = get32(table, kStepTableSpaceAt);
    e.model = modelOf(source);
    return e;
}

// May answer false with the file open: when the open succeeds but the header does not match, the
// caller has to close ref.
bool isRegularTiff(const std::string& path, int16_t* ref) {
    if (path.empty() || FileOpenRegularForReading(path.c_str(), ref) != noErr) return false;
    uint8_t header[4] = {};
    int32_t n = 4;
    const bool read = FileRead(*ref, &n, header) == noErr && n == 4;
    // Back to the start, since the four bytes just read are part of what the TIFF reader parses.
    FileSetPosition(*ref, kFromStart, 0);
    return read && ((header[0] == 'I' && header[1] == 'I' && header[2] == 42 && header[3] == 0) ||
                    (header[0] == 'M' && header[1] == 'M' && header[2] == 0 && header[3] == 42));
}

// The record's write member is not const but only reads the fields, so the cast changes nothing in
// the source.
void writeSource(TypedStream& stream, const StepSettingsRecord& source) {
    stream.write(const_cast<StepSettingsRecord&>(source));
}

}  // namespace

// 16.16 fixed point: 0x18000 becomes 1.5.
float fixedToFloat(Fixed v) { return float(v) / 65536.0f; }

// Colour 1 at full shade over colour 0, both fully opaque, leaves the picture as it is, and
// setTIcIStep keeps no step for it. backgroundShade takes no part in the test.
bool isIdentityColouring(const TIcIRecord& r) {
    return r.pictureColourId == 1 && r.pictureShade == 0x10000 && r.backgroundColourId == 0 &&
           r.pictureOpacity == 0x10000 && r.backgroundOpacity == 0x10000;
}

// ---- Steps ----

void PictureStep::write(TypedStream& stream) const {
    stream.write(stepCode);
    writeBody(stream);
}

// Reads the code as well, so it pairs with write. PictureStepList::read has already consumed the
// code to choose the class and calls readBody instead.
void PictureStep::read(TypedStream& stream) {
    stream.read(stepCode);
    readBody(stream);
}

namespace {

// The preference record's signed word at 132; 72 while the program has no record.
float settingsSize() {
    // A record of 134 bytes is the shortest that holds both bytes of the word at 132.
    Handle record = appPreferences();
    return record && HandleSize(record) >= 134 ? float(int16_t(preferenceWord(record, 132))) : 72.0f;
}

}  // namespace

// height is initialised from width, so width must stay declared before it in the struct.
StepSettingsRecord::StepSettingsRecord(std::string p) : path(std::move(p)), width(settingsSize()), height(width) {}

TypedStream& StepSettingsRecord::write(TypedStream& stream) {
    stream.write(path.c_str());
    // The floats travel as their 32-bit patterns and come back bit for bit; the order path, width,
    // height must match read.
    stream.write(std::bit_cast<uint32_t>(width));
    return stream.write(std::bit_cast<uint32_t>(height));
}

TypedStream& StepSettingsRecord::read(TypedStream& stream) {
    char* text = nullptr;
    stream.read(text);
    path = text ? text : "";
    // The stream hands over a new[] buffer, which is released here once path has its copy.
    delete[] text;
    uint32_t w = 0, h = 0;
    stream.read(w);
    stream.read(h);
    width = std::bit_cast<float>(w);
    height = std::bit_cast<float>(h);
    return stream;
}

ImageStep::ImageStep(std::string path, int32_t v, uint32_t code)
    : PictureStep(code, kImageDataKind), value(v), source(std::move(path)) {}

// The clone takes over path, value and code; its image size starts again from the preference
// default until appendToTable sets it.
PictureStep* ImageStep::clone() const { return copyImageStep(source.path); }

ImageStep* ImageStep::copyImageStep(const std::string& path) const {
    intptr_t parameter = 0;
    getParameter(0, &parameter);
    if (stepCode == kGreyImageStep) return new GreyImageStep(path, int32_t(parameter));
    return new ImageStep(path, int32_t(parameter), stepCode);
}

// Indexes 1 and 2 can only be set: getParameter answers index 0 alone.
void ImageStep::setParameter(int32_t index, intptr_t v) {
    if (index == 0) value = int32_t(v);
    if (index == 1) source.width = float(v);
    if (index == 2) source.height = float(v);
}

bool ImageStep::getParameter(int32_t index, intptr_t* out) const {
    if (index != 0) return false;
    *out = value;
    return true;
}

// Samples the image down to the picture's size, one byte per pixel, and hands the bytes to the
// table in a handle. It is const yet records the picture's size in source, and keeps that size
// only when an entry was added.
bool ImageStep::appendToTable(const StepPictureSource& picture, Handle table) const {
    const float oldWidth = source.width, oldHeight = source.height;
    source.width = float(picture.width);
    source.height = float(picture.height);
    // Whatever adds no entry leaves the image size as it was.
    auto none = [&] {
        source.width = oldWidth;
        source.height = oldHeight;
        return false;
    };
    std::vector<uint8_t> image;
    if (!sampleStepImage(source.path, value, picture.width, picture.height, &image) || image.empty()) return none();
    StepChainEntry e = entryFor(kEntryImage, picture, table);
    e.dataBytes = int32_t(image.size());
    e.data = HandleNew(e.dataBytes);
    if (!e.data) return none();
    std::memcpy(*e.data, image.data(), image.size());
    if (!appendEntry(table, e)) {
        // The table did not take the entry, so its data would leak without this.
        HandleDispose(e.data);
        return none();
    }
    return true;
}

void ImageStep::writeBody(TypedStream& stream) const {
    stream.write(value);
    writeSource(stream, source);
}

void ImageStep::readBody(TypedStream& stream) {
    stream.read(value);
    stream.read(source);
}

// The value is the address of a TIcIRecord, which is copied; a null address leaves the record as
// it was.
void CurveStep::setParameter(int32_t index, intptr_t value) {
    if (index == 0 && value) record = *reinterpret_cast<const TIcIRecord*>(value);
}

// Answers the address of the step's own record, not a copy: it is valid while the step lives and
// shows later changes.
bool CurveStep::getParameter(int32_t index, intptr_t* out) const {
    if (index != 0) return false;
    *out = reinterpret_cast<intptr_t>(&record);
    return true;
}

bool CurveStep::appendToTable(const StepPictureSource& picture, Handle table) const {
    ToneCurve* curve = ToneCurveNew(get32(table, kStepTableSpaceAt));
    if (!curve) return false;
    // The picture colour must be the first term, because ToneCurveAddTerm takes the levels from
    // that one and only counts those that follow.
    ToneCurveAddTerm(curve, record.pictureColourId, record.pictureShade, record.pictureOpacity);
    if (record.backgroundColourId == kNoBackgroundColour)
        ToneCurveAddTerm(curve, record.pictureColourId, record.pictureShade, 0);
    else
        ToneCurveAddTerm(curve, record.backgroundColourId, record.backgroundShade, record.backgroundOpacity);
    int32_t entries = 0, bytes = 0;
    StepChainEntry e = entryFor(kEntryColourTable, picture, table);
    e.data = ToneCurveTable(curve, &entries, &bytes);
    ToneCurveDispose(curve);
    if (!e.data) return false;
    e.entries = entries;
    // ToneCurveTable gives 256 entries of 1 byte, so 256 bytes.
    e.dataBytes = entries * bytes;
    e.channels = std::max<int32_t>(callColourModel(modelOf(picture)), 1);
    if (!appendEntry(table, e)) {
        HandleDispose(e.data);
        return false;
    }
    // The table remembers the record in force, for colouring a picture's grey levels.
    const TIcIRecord* inForce = &record;
    // The address is stored, not the record: the step must outlive the use of the table. A later
    // colouring step in the same table replaces it.
    std::memcpy(*table + kStepTableRecordAt, &inForce, sizeof inForce);
    return true;
}

// The opacities follow both shades, which is not the order of the colour pairs; readBody must keep
// the same sequence.
void CurveStep::writeBody(TypedStream& stream) const {
    stream.write(record.pictureColourId).write(record.pictureShade).write(record.backgroundColourId);
    stream.write(record.backgroundShade).write(record.pictureOpacity).write(record.backgroundOpacity);
}

void CurveStep::readBody(TypedStream& stream) {
    stream.read(record.pictureColourId).read(record.pictureShade).read(record.backgroundColourId);
    stream.read(record.backgroundShade).read(record.pictureOpacity).read(record.backgroundOpacity);
}

void ValueStep::setParameter(int32_t index, intptr_t v) {
    if (index == 0) value = Fixed(v);
}

bool ValueStep::getParameter(int32_t index, intptr_t* out) const {
    if (index != 0) return false;
    *out = value;
    return true;
}

bool ValueStep::appendToTable(const StepPictureSource& picture, Handle table) const {
    StepChainEntry e = entryFor(kEntryValue, picture, table);
    e.dataBytes = 1;
    e.data = HandleNew(4);
    if (!e.data) return false;
    // The entry carries the value as a 32-bit float, so an opacity of 0x8000 is stored as 0.5.
    const float f = fixedToFloat(value);
    std::memcpy(*e.data, &f, 4);
    if (!appendEntry(table, e)) {
        HandleDispose(e.data);
        return false;
    }
    return true;
}

void ValueStep::writeBody(TypedStream& stream) const { stream.write(int32_t(value)); }

void ValueStep::readBody(TypedStream& stream) {
    int32_t v = 0;
    stream.read(v);
    value = v;
}

// The arguments come in the order 0, 2, 1, as in makeParameterStep; parameters 0 and 1 have the
// same type, so a swap would compile unnoticed.
ParameterStep::ParameterStep(std::string path, uint32_t p0, int16_t p2, uint32_t p1)
    : PictureStep(kImageValuesStep, kImageDataKind), parameter0(p0), parameter2(p2), parameter1(p1),
      source(std::move(path)) {}

PictureStep* ParameterStep::clone() const {
    auto* s = new ParameterStep(source.path, parameter0, parameter2, parameter1);
    // The constructor takes only the path; assigning the whole record brings the width and height
    // along.
    s->source = source;
    return s;
}

void ParameterStep::setParameter(int32_t index, intptr_t value) {
    if (index == 0) parameter0 = uint32_t(value);
    if (index == 1) parameter1 = uint32_t(value);
    // Only the low 16 bits count, read as signed: 0xFFFF is kept as -1.
    if (index == 2) parameter2 = int16_t(uint16_t(value & 0xFFFF));
}

bool ParameterStep::getParameter(int32_t index, intptr_t* out) const {
    switch (index) {
    case 0: *out = intptr_t(parameter0); return true;
    case 1: *out = intptr_t(parameter1); return true;
    case 2: *out = intptr_t(parameter2); return true;
    default: return false;
    }
}

void ParameterStep::writeBody(TypedStream& stream) const {
    stream.write(parameter0);
    writeSource(stream, source);
    stream.write(parameter2).write(parameter1);
}

void ParameterStep::readBody(TypedStream& stream) {
    stream.read(parameter0);
    stream.read(source);
    stream.read(parameter2).read(parameter1);
}

// ---- Factory and code set ----

PictureStep* PictureStepFactory::makeImageStep(uint32_t code, const std::string& path, int32_t value) const {
    // Two codes make an image step; any other gives null, which setImageStep turns into false and
    // makeForReading passes on.
    if (code == kGreyImageStep) return new GreyImageStep(path, value);
    if (code != kMaskImageStep) return nullptr;
    return new FileImageStep(path, value, code);
}
PictureStep* PictureStepFactory::makeParameterStep(const std::string& path, uint32_t parameter0, int16_t parameter2,
                                                   uint32_t parameter1) const {
    return new ImageValuesStep(path, parameter0, parameter2, parameter1);
}
PictureStep* PictureStepFactory::makeTIoIStep(Fixed value) const { return new ValueStep(value); }
PictureStep* PictureStepFactory::makeTIcIStep(const TIcIRecord& record) const { return new CurveStep(record); }

// The arguments are placeholders that readBody overwrites. Null means the code has no class here,
// and the caller must treat the stream as unreadable from that point.
PictureStep* PictureStepFactory::makeForReading(uint32_t code) const {
    if (code == kMaskImageStep || code == kGreyImageStep) return makeImageStep(code, "", 0);
    if (code == kColouringStep) return makeTIcIStep(TIcIRecord{});
    if (code == kOpacityStep) return makeTIoIStep(0x10000);
    if (code == kImageValuesStep) return makeParameterStep("", 0, 0, 0);
    return nullptr;
}

PictureStepFactory& pictureStepFactory() {
    static PictureStepFactory factory;
    return factory;
}

bool PictureStepCodeSet::contains(uint32_t owner, uint32_t code) const {
    return std::find(codes_.begin(), codes_.end(), std::make_pair(owner, code)) != codes_.end();
}

// A pair already present is refused, so registerPictureStepCodes may run more than once without
// adding duplicates.
bool PictureStepCodeSet::add(uint32_t owner, uint32_t code) {
    if (contains(owner, code)) return false;
    codes_.emplace_back(owner, code);
    return true;
}

PictureStepCodeSet& pictureStepCodeSet() {
    static PictureStepCodeSet set;
    return set;
}

void registerPictureStepCodes() {
    // The set names known codes, not makeable ones: kKnownOnlyStep is entered although the factory
    // has no case for it.
    for (uint32_t code : {kMaskImageStep, kImageValuesStep, kOpacityStep, kKnownOnlyStep, kColouringStep})
        pictureStepCodeSet().add(kStepOwnerCode, code);
}

// ---- The list ----

PictureStep* PictureStepList::findStep(uint32_t code) const {
    // The list keeps ownership; the pointer dies when the step is removed or the list cleared.
    const size_t at = stepPosition(code);
    return at < steps_.size() ? steps_[at].get() : nullptr;
}

// The first step with the code wins. Absence is reported as the list's size here and as -1 by
// stepIndex.
size_t PictureStepList::stepPosition(uint32_t code) const {
    for (size_t i = 0; i < steps_.size(); ++i)
        if (steps_[i]->stepCode == code) return i;
    return steps_.size();
}

int32_t PictureStepList::stepIndex(uint32_t code) const {
    const size_t at = stepPosition(code);
    return at < steps_.size() ? int32_t(at) : -1;
}

// Removes and destroys the first step with the code; further ones would stay.
bool PictureStepList::removeStep(uint32_t code) {
    const int32_t i = stepIndex(code);
    if (i < 0) return false;
    steps_.erase(steps_.begin() + i);
    return true;
}

void PictureStepList::clearSteps() {
    while (!steps_.empty()) steps_.erase(steps_.begin());
}

// Takes ownership of the step. A negative index or one past the end appends, so the -1 of
// stepIndex can be passed straight in.
void PictureStepList::insertStep(PictureStep* step, int32_t index) {
    if (!step) return;
    if (index < 0 || size_t(index) >= steps_.size()) steps_.emplace_back(step);
    else steps_.emplace(steps_.begin() + index, step);
}

void PictureStepList::setTIoIStep(Fixed value) {
    PictureStep* s = findStep(kOpacityStep);
    // Full opacity (0x10000, that is 1.0) is expressed by having no step at all.
    if (value == 0x10000) {
        if (s) removeStep(kOpacityStep);
        return;
    }
    if (s) s->setParameter(0, value);
    else insertStep(pictureStepFactory().makeTIoIStep(value), -1);
}

// Answers whether the list changed: an identity record removes the step or adds none, and a record
// equal to the present one is no change.
bool PictureStepList::setTIcIStep(const TIcIRecord& record) {
    PictureStep* s = findStep(kColouringStep);
    const bool identity = isIdentityColouring(record);
    if (!s) {
        if (identity) return false;
        insertStep(pictureStepFactory().makeTIcIStep(record), -1);
        return true;
    }
    if (identity) return removeStep(kColouringStep);
    intptr_t current = 0;
    s->getParameter(0, &current);
    const auto& r = *reinterpret_cast<const TIcIRecord*>(current);
    if (r.pictureColourId == record.pictureColourId && r.pictureShade == record.pictureShade &&
        r.backgroundColourId == record.backgroundColourId && r.backgroundShade == record.backgroundShade &&
        r.pictureOpacity == record.pictureOpacity && r.backgroundOpacity == record.backgroundOpacity)
        return false;
    s->setParameter(0, reinterpret_cast<intptr_t>(&record));
    return true;
}

// A value of 0 means no image. For a step already in the list only the value is replaced; path
// counts just when a new step is made.
bool PictureStepList::setImageStep(int32_t value, const std::string& path, uint32_t code) {
    if (PictureStep* s = findStep(code)) {
        if (value == 0) return removeStep(code);
        s->setParameter(0, value);
        return true;
    }
    if (value == 0) return false;
    PictureStep* made = pictureStepFactory().makeImageStep(code, path, value);
    if (!made) return false;
    // Goes in ahead of the opacity step: [colouring, opacity] becomes [colouring, image, opacity].
    // Without an opacity step it goes to the end.
    insertStep(made, stepIndex(kOpacityStep));
    return true;
}

void PictureStepList::copyStepsFrom(const PictureStepList& other) {
    // Appends clones behind the present steps. other must not be this list, as the insertions
    // would change the vector being walked.
    for (const auto& s : other.steps_) insertStep(s->clone(), -1);
}

void PictureStepList::assignSteps(const PictureStepList& other) {
    // Assigning a list to itself would otherwise clear the steps before they are copied.
    if (&other == this) return;
    if (!steps_.empty()) clearSteps();
    copyStepsFrom(other);
}

void PictureStepList::write(TypedStream& stream) const {
    stream.write(int32_t(steps_.size()));
    for (const auto& s : steps_) s->write(stream);
}

void PictureStepList::read(TypedStream& stream) {
    clearSteps();
    int32_t count = 0;
    stream.read(count);
    for (int32_t i = 0; i < count; ++i) {
        // The code leads each step and says which class reads the rest.
        uint32_t code = 0;
        stream.read(code);
        std::unique_ptr<PictureStep> step(pictureStepFactory().makeForReading(code));
        // The body's length is known only to its class, so an unknown step cannot be skipped. The
        // steps read before it stay in the list when this throws.
        if (!step) throw std::runtime_error("unknown picture step");
        step->readBody(stream);
        steps_.push_back(std::move(step));
    }
}

// ---- Step tables ----

Handle newStepTable(const StepPictureSource& source, uint32_t colourSpace) {
    // The cleared header means a count of 0 and no colouring record yet.
    Handle t = HandleNewClear(kStepTableHeaderBytes);
    if (!t) return t;
    put32(t, kStepTableModelAt, modelOf(source));
    // A colour space of 0 asks for the one in effect now; entries added later take what is stored
    // here.
    put32(t, kStepTableSpaceAt, colourSpace ? colourSpace : spaceInEffect());
    put32(t, kStepTableWidthAt, uint32_t(source.width));
    put32(t, kStepTableHeightAt, uint32_t(source.height));
    return t;
}

// A null handle or one too short for the header counts as empty, which lets the callers go without
// checks of their own.
int16_t stepTableCount(Handle table) {
    int16_t n = 0;
    if (table && HandleSize(table) >= kStepTableHeaderBytes) std::memcpy(&n, *table + kStepTableCountAt, 2);
    return n;
}

// Answers a copy whose data handle still belongs to the table. An index out of range, or an entry
// the handle is too short for, gives zeros and a null data handle.
StepChainEntry stepTableEntry(Handle table, int16_t i) {
    StepChainEntry e{};
    if (i >= 0 && i < stepTableCount(table) && HandleSize(table) >= kStepTableHeaderBytes + kEntryBytes * (i + 1))
        std::memcpy(&e, *table + kStepTableHeaderBytes + kEntryBytes * i, sizeof e);
    return e;
}

void disposeStepTable(Handle table) {
    if (!table) return;
    for (int16_t i = 0; i < stepTableCount(table); ++i) {
        // The entries own their data, which must go before the table that holds the only handles
        // to them.
        Handle data = stepTableEntry(table, i).data;
        HandleDisposeClear(&data);
    }
    HandleDispose(table);
}

// ---- The colouring curve ----

struct ToneCurve {
    uint32_t colourSpace;
    // Kept as doubles so that rounding happens once, in ToneCurveLookup.
    double levels[kCurveLevels] = {};
    int terms = 0;
};

ToneCurve* ToneCurveNew(uint32_t colourSpace) { return new ToneCurve{colourSpace}; }

// Each level is the ink of the picture colour, and the curve gives its share over the
// background at the picture colour's opacity (the term's second value). The shades (the
// first values) are carried by the colours the colouring draws the shares in, and the
// background's term by the background colour's own opacity, so neither counts twice; the
// background adds no share of the picture colour.
void ToneCurveAddTerm(ToneCurve* c, int16_t, Fixed, Fixed b) {
    // Only the first term shapes the curve: at an opacity of 0x8000, level 200 becomes 100.
    // Opacities outside 0 to 1 are clamped.
    if (c->terms == 0) {
        const double opacity = std::clamp(double(b) / 65536.0, 0.0, 1.0);
        for (int l = 0; l < kCurveLevels; ++l) c->levels[l] = l * opacity;
    }
    ++c->terms;
}

uint8_t ToneCurveLookup(const ToneCurve* c, int32_t level) {
    // Levels outside 0 to 255 use the nearest end. Halves round up: level 101 at half opacity is
    // 50.5 and gives 51.
    return uint8_t(std::clamp(std::lround(c->levels[std::clamp(level, 0, kCurveLevels - 1)]), 0L, 255L));
}

// The caller owns the handle. When it is null, entries and bytesPerEntry are left untouched.
Handle ToneCurveTable(ToneCurve* c, int32_t* entries, int32_t* bytesPerEntry) {
    Handle t = HandleNew(kCurveLevels);
    if (!t) return t;
    for (int l = 0; l < kCurveLevels; ++l) (*t)[l] = ToneCurveLookup(c, l);
    *entries = kCurveLevels;
    *bytesPerEntry = 1;
    return t;
}

void ToneCurveDispose(ToneCurve* c) { delete c; }

// ---- The image of an image step ----

namespace {
// Runs read with the TIFF at path open in the raster reader: noErr when read answered
// true, paramErr when the path names no regular TIFF or read answered false, else the
// reader's refusal.
template <class Read>
OSErr readRegularTiff(const std::string& path, Read read) {
    int16_t ref = 0;
    if (!isRegularTiff(path, &ref)) {
        // A nonzero ref means the file was opened but is no TIFF; isRegularTiff leaves closing it
        // to this function.
        if (ref) FileClose(ref);
        return paramErr;
    }
    OSErr result = paramErr;
    {
        // The inner scope ends the backend before the file under it is closed.
        RefNumFile backend(ref);
        result = openTiffPicture(nullptr, 0, 0, 0, kTiffFileType, 0, &backend);
        if (result == noErr) {
            if (!read()) result = paramErr;
            closeTiffReader();
        }
    }
    FileClose(ref);
    return result;
}
}  // namespace

bool averageStepImageRow(const StepImageCell& cell, uint8_t* line, size_t lineBytes, int32_t* sourceRow,
                         uint8_t* out) {
    // Averages the next cell.length source rows into one output row. sourceRow runs on from call
    // to call, so output rows must be asked for in order; once the image has no rows left, out
    // keeps what it held.
    for (int32_t n = 1; n <= cell.length && *sourceRow < cell.imageLength; ++n, ++*sourceRow) {
        bool supplied = false;
        if (readTiffRow(line, true, &supplied) != noErr) return false;
        for (int32_t x = 0; x < cell.outputWidth; ++x) {
            int64_t sum = 0;
            int32_t counted = 0;
            for (int32_t k = 0; k < cell.width; ++k) {
                // Output pixel x covers cell.width source columns from x * cell.width on; columns
                // beyond the image's right edge are not counted.
                const int64_t px = int64_t(x) * cell.width + k;
                if (px >= cell.imageWidth) break;
                const int64_t at = px * cell.samplesPerPixel + cell.sample;
                // A row shorter than its tags say reads no sample past it.
                if ((at + 1) * (cell.bits / 8) > int64_t(lineBytes)) break;
                // A 16-bit sample counts by its high byte: the reader hands rows of either
                // byte order over low byte first.
                const uint8_t w = cell.bits == 16 ? line[size_t(at) * 2 + 1] : line[size_t(at)];
                sum += w;
                ++counted;
            }
            // A cell wholly outside the image has nothing counted and gives 0.
            const int64_t mean = counted ? sum / counted : 0;
            // A running mean over the rows, rounded down at each step: row means 10, 21, 20 give
            // 10, then 15, then 16, where the exact mean is 17. For n = 1 the old content of out
            // has no weight.
            out[x] = uint8_t((mean + int64_t(n - 1) * out[x]) / n);
        }
    }
    return true;
}

// Needs a TIFF open in the reader, whose shared state supplies the tags and the line size, and a
// width and rows of at least 1, which sampleStepImage checks.
bool readStepImageRows(int32_t value, int32_t width, int32_t rows, std::vector<uint8_t>* out) {
    const TiffImportState& s = *tiffImportState();
    StepImageCell cell;
    const int32_t colours = tiffTagValue(kTagSamplesPerPixel);
    const int32_t extra = tiffReaderGlobals().extraCount;
    cell.bits = tiffTagValue(kTagBitsPerSample);
    // The extra samples are added to the tag's count to get the distance from one pixel to the
    // next in a row.
    cell.samplesPerPixel = colours + extra;
    cell.imageWidth = tiffTagValue(kTagImageWidth);
    cell.imageLength = tiffTagValue(kTagImageLength);
    // The value names an extra sample of the pixel, never one past it.
    if (value < 1 || value > extra || (cell.bits != 8 && cell.bits != 16)) return false;
    // Extra samples follow the colours, and value counts from 1: with three colours, value 1 is
    // sample 3, counted from 0.
    cell.sample = colours + value - 1;
    cell.outputWidth = width;
    // Whole-number cells: 1000 columns into 300 gives 3, so the last 100 columns are not used. An
    // image narrower than the output gets cells of 1, and the pixels beyond its edge become 0.
    cell.width = std::max(cell.imageWidth / width, 1);
    cell.length = std::max(cell.imageLength / rows, 1);
    std::vector<uint8_t> line(size_t(s.lineBytes) + 8);
    // The zeros remain in output rows for which the image has no source rows.
    out->assign(size_t(width) * size_t(rows), 0);
    int32_t sourceRow = 0;
    for (int32_t y = 0; y < rows; ++y)
        if (!averageStepImageRow(cell, line.data(), line.size(), &sourceRow, out->data() + size_t(y) * size_t(width)))
            return false;
    return true;
}

bool sampleStepImage(const std::string& path, int32_t value, int32_t width, int32_t rows, std::vector<uint8_t>* out) {
    out->clear();
    // The product is formed in 64 bits so that large sizes cannot overflow before the limit is
    // tested.
    if (width < 1 || rows < 1 || int64_t(width) * rows > kMaxRasterBytes) return false;
    const bool done = readRegularTiff(path, [&] { return readStepImageRows(value, width, rows, out); }) == noErr;
    // Rows read before a failure are dropped, so out is either complete or empty.
    if (!done) out->clear();
    return done;
}

// The three results are written only once the TIFF has opened; on an error they keep their old
// values. BitsPerSample has one value per sample, and the first stands for the file.
OSErr tiffFileFacts(const std::string& path, Fixed* resolution, int32_t* samples, int32_t* bits) {
    return readRegularTiff(path, [&] {
        *resolution = tiffTagValue(kTagXResolution);
        *samples = tiffTagValue(kTagSamplesPerPixel);
        *bits = tiffTagElement(kTagBitsPerSample, 0);
        return true;
    });
}

// The order of the tests matters: a one-bit palette file is a colour table rather than bilevel,
// and three one-bit samples are direct colour. Two samples of 8 bits count as grey.
OSErr tiffFileColourKind(const std::string& path, int16_t* kind) {
    constexpr int32_t kPhotometricPalette = 3;
    return readRegularTiff(path, [&] {
        const int32_t samples = tiffTagValue(kTagSamplesPerPixel);
        const int32_t bits = tiffTagElement(kTagBitsPerSample, 0);
        // A palette's samples are counted as the colours it gives: the palette decides first.
        *kind = tiffTagValue(kTagPhotometric) == kPhotometricPalette ? int16_t(kPictureColourTable)
                : samples >= 3                                       ? int16_t(kPictureColourDirect)
                : bits == 1                                          ? int16_t(kPictureColourBilevel)
                                                                     : int16_t(kPictureColourGrey);
        return true;
    });
}
