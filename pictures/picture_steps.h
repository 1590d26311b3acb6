// The processing steps a picture content keeps beside its picture (an image taken from a
// second file, a colouring curve, an opacity value): the step classes, the factory that
// makes them, the program-wide set of known step codes, the step list that holds a step
// only while its setting differs from the identity, and the step table each step adds
// its entry to. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fileformat/typed_stream.h"
#include "pictures/raster/tiff_import.h"
#include "resources/root_classes.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

// Codes as their four bytes lie in memory.
constexpr uint32_t memoryOrderCode(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}
constexpr uint32_t kStepOwnerCode = memoryOrderCode("VKVT");
constexpr uint32_t kMaskImageStep = memoryOrderCode("tImA");
constexpr uint32_t kGreyImageStep = memoryOrderCode("tImG");
constexpr uint32_t kColouringStep = memoryOrderCode("tIcI");
constexpr uint32_t kOpacityStep = memoryOrderCode("tIoI");
constexpr uint32_t kImageValuesStep = memoryOrderCode("tIcS");
constexpr uint32_t kKnownOnlyStep = memoryOrderCode("tInI");
constexpr uint32_t kImageDataKind = memoryOrderCode("TDmI");
constexpr uint32_t kColourTableKind = memoryOrderCode("TulC");

// Entry kinds of a step table.
constexpr int32_t kEntryColourTable = 2, kEntryImage = 5, kEntryValue = 6;
// The step table: a 256-byte header, then StepChainEntry items.
constexpr int32_t kStepTableHeaderBytes = 256;
constexpr int32_t kStepTableModelAt = 12, kStepTableSpaceAt = 16, kStepTableWidthAt = 28, kStepTableHeightAt = 32;
constexpr int32_t kStepTableCountAt = 212, kStepTableRecordAt = 224;
// The record of a colouring step.
struct TIcIRecord {
    int16_t pictureColourId = 1;
    Fixed pictureShade = 0x10000;
    int16_t backgroundColourId = 0;  // -3: no background colour
    Fixed backgroundShade = 0;
    Fixed pictureOpacity = 0x10000;
    Fixed backgroundOpacity = 0x10000;
};
bool isIdentityColouring(const TIcIRecord& r);
constexpr int16_t kNoBackgroundColour = -3;

// What a step knows of the picture it adds to: its colour model and size in pixels.
struct StepPictureSource {
    uint32_t model = 0;  // 0: none named (JRGB is used)
    int32_t width = 0, height = 0;
};

float fixedToFloat(Fixed v);

class PictureStep : public RootObject {
public:
    PictureStep(uint32_t code, uint32_t kind) : stepCode(code), kindCode(kind) {}
    virtual PictureStep* clone() const = 0;
    virtual void setParameter(int32_t index, intptr_t value) = 0;
    virtual bool getParameter(int32_t index, intptr_t* out) const = 0;
    // Adds the step's entry to the table (a Handle of the step table); false when none.
    virtual bool appendToTable(const StepPictureSource& source, Handle table) const = 0;
    bool appendToChain(const StepPictureSource& source, Handle chain) const { return appendToTable(source, chain); }
    // The step code (32 bits), then what the step stores after it.
    void write(TypedStream& stream) const;
    void read(TypedStream& stream);
    virtual void writeBody(TypedStream& stream) const = 0;
    virtual void readBody(TypedStream& stream) = 0;

    uint32_t ownerCode = kStepOwnerCode;
    uint32_t stepCode;
    uint32_t kindCode;
};

// The settings of an image step: the maker's value (the path of the image the step reads)
// and two sizes, both the preference record's word at 132 when made (72 without one), that
// the step sets to the picture's size while it reads the image.
class StepSettingsRecord : public RootObject, public Streamable {
public:
    explicit StepSettingsRecord(std::string p);
    TypedStream& read(TypedStream& stream) override;
    TypedStream& write(TypedStream& stream) override;
    std::string path;
    float width, height;
};

// tImG and tImA: the sample of an image file (parameter 0, its value) as the picture's mask.
class ImageStep : public PictureStep {
public:
    ImageStep(std::string path, int32_t value, uint32_t code);
    PictureStep* clone() const override;
    // A new step of this code with this step's parameter 0 and settings made from path.
    ImageStep* copyImageStep(const std::string& path) const;
    void setParameter(int32_t index, intptr_t value) override;
    bool getParameter(int32_t index, intptr_t* out) const override;
    bool appendToTable(const StepPictureSource& source, Handle table) const override;
    void writeBody(TypedStream& stream) const override;
    void readBody(TypedStream& stream) override;
    int32_t value;
    mutable StepSettingsRecord source;
};

// tImG: an image step of its own class, with the same fields.
class GreyImageStep : public ImageStep {
public:
    GreyImageStep(std::string path, int32_t value) : ImageStep(std::move(path), value, kGreyImageStep) {}
};

class CurveStep : public PictureStep {
public:
    explicit CurveStep(const TIcIRecord& r) : PictureStep(kColouringStep, kColourTableKind), record(r) {}
    PictureStep* clone() const override { return new CurveStep(record); }
    void setParameter(int32_t index, intptr_t value) override;
    bool getParameter(int32_t index, intptr_t* out) const override;
    bool appendToTable(const StepPictureSource& source, Handle table) const override;
    void writeBody(TypedStream& stream) const override;
    void readBody(TypedStream& stream) override;
    TIcIRecord record;
};

class ValueStep : public PictureStep {
public:
    explicit ValueStep(Fixed v) : PictureStep(kOpacityStep, kImageDataKind), value(v) {}
    PictureStep* clone() const override { return new ValueStep(value); }
    void setParameter(int32_t index, intptr_t v) override;
    bool getParameter(int32_t index, intptr_t* out) const override;
    bool appendToTable(const StepPictureSource& source, Handle table) const override;
    void writeBody(TypedStream& stream) const override;
    void readBody(TypedStream& stream) override;
    Fixed value;
};

// tIcS: three parameters of the image (0 and 1 of 32 bits, 2 of 16) and its settings.
class ParameterStep : public PictureStep {
public:
    ParameterStep(std::string path, uint32_t parameter0, int16_t parameter2, uint32_t parameter1);
    PictureStep* clone() const override;
    // Index 0, 1 or 2 (its low 16 bits); other indexes do nothing.
    void setParameter(int32_t index, intptr_t value) override;
    // Parameter 0, 1 or 2 (sign-extended); false for any other index.
    bool getParameter(int32_t index, intptr_t* out) const override;
    bool appendToTable(const StepPictureSource&, Handle) const override { return false; }
    // Parameter 0, the settings, parameter 2 (16 bits), parameter 1.
    void writeBody(TypedStream& stream) const override;
    void readBody(TypedStream& stream) override;
    uint32_t parameter0;
    int16_t parameter2;
    uint32_t parameter1;
    StepSettingsRecord source;
};

// The step classes under the names the step list's callers know them by.
using FileImageStep = ImageStep;
using ImageValuesStep = ParameterStep;
using StepImageSource = StepSettingsRecord;
using CurveStepRecord = TIcIRecord;

class PictureStepFactory {
public:
    // tImA or tImG; any other code gives null.
    PictureStep* makeImageStep(uint32_t code, const std::string& path, int32_t value) const;
    PictureStep* makeParameterStep(const std::string& path, uint32_t parameter0, int16_t parameter2, uint32_t parameter1) const;
    PictureStep* makeTIoIStep(Fixed value) const;
    PictureStep* makeTIcIStep(const TIcIRecord& record) const;
    // A step of the code with neutral parameters, for reading a stored step; null for a
    // code the program does not know.
    PictureStep* makeForReading(uint32_t code) const;
};
PictureStepFactory& pictureStepFactory();

class PictureStepCodeSet {
public:
    bool contains(uint32_t owner, uint32_t code) const;
    bool add(uint32_t owner, uint32_t code);

private:
    std::vector<std::pair<uint32_t, uint32_t>> codes_;
};
PictureStepCodeSet& pictureStepCodeSet();
// Start-up: the program's own step codes.
void registerPictureStepCodes();

class PictureStepList {
public:
    PictureStepList() = default;
    virtual ~PictureStepList() { clearSteps(); }
    PictureStepList(const PictureStepList&) = delete;
    PictureStepList& operator=(const PictureStepList&) = delete;

    PictureStep* findStep(uint32_t code) const;
    // The position of the first step of the code; size() when there is none.
    size_t stepPosition(uint32_t code) const;
    int32_t stepIndex(uint32_t code) const;
    bool removeStep(uint32_t code);
    void clearSteps();
    void insertStep(PictureStep* step, int32_t index);
    void setTIoIStep(Fixed value);
    bool setTIcIStep(const TIcIRecord& record);
    bool setImageStep(int32_t value, const std::string& path, uint32_t code);
    bool setTImAStep(int32_t value, const std::string& path) { return setImageStep(value, path, kMaskImageStep); }
    bool setTImGStep(int32_t value, const std::string& path) { return setImageStep(value, path, kGreyImageStep); }
    void copyStepsFrom(const PictureStepList& other);
    // The list becomes a copy of the other's steps.
    void assignSteps(const PictureStepList& other);
    // Writes the count and each step (its code first); reads them back, a code the
    // program does not know failing the read.
    void write(TypedStream& stream) const;
    void read(TypedStream& stream);
    size_t size() const { return steps_.size(); }
    PictureStep* at(size_t i) const { return steps_[i].get(); }

private:
    std::vector<std::unique_ptr<PictureStep>> steps_;
};

// Reads the image of an image step: one byte a pixel (rows x width) of the sample that
// the step value names (1 the first extra sample) from the TIFF at path, averaged over
// cells; false when the file is not a regular TIFF, the value names no extra sample of
// it, or it cannot be read.
bool sampleStepImage(const std::string& path, int32_t value, int32_t width, int32_t rows, std::vector<uint8_t>* out);
// The cell an image step's rows are averaged over: the chosen sample of each pixel, the
// cell's width and length in source pixels, and the open picture's size.
struct StepImageCell {
    int32_t sample = 0, samplesPerPixel = 1, bits = 8;
    int32_t width = 1, length = 1, outputWidth = 0;
    int32_t imageWidth = 0, imageLength = 0;
};
// Reads the open picture's rows (from *sourceRow on, which it advances) of one output row
// and averages the chosen sample over each cell into out (outputWidth bytes): each source
// row read weighs as much as the ones before it. line holds lineBytes bytes of one row.
bool averageStepImageRow(const StepImageCell& cell, uint8_t* line, size_t lineBytes, int32_t* sourceRow,
                         uint8_t* out);
// The rows x width bytes of the step value's sample of the open picture; false when the
// value names no extra sample, the samples are neither 8 nor 16 bits, or a row fails.
bool readStepImageRows(int32_t value, int32_t width, int32_t rows, std::vector<uint8_t>* out);
// The horizontal resolution (as the reader keeps it), samples per pixel and bits of the
// first sample of the TIFF at path: noErr, paramErr when the path names no regular TIFF,
// else the reader's refusal of its header.
OSErr tiffFileFacts(const std::string& path, Fixed* resolution, int32_t* samples, int32_t* bits);
// The colour kind an import gives the TIFF at path (colour, one bit, palette or grey), with
// tiffFileFacts' answers.
OSErr tiffFileColourKind(const std::string& path, int16_t* kind);

// The curve builder of colouring steps: a table of 256 levels of one byte.
struct ToneCurve;
ToneCurve* ToneCurveNew(uint32_t colourSpace);
void ToneCurveAddTerm(ToneCurve* curve, int16_t mode, Fixed a, Fixed b);
Handle ToneCurveTable(ToneCurve* curve, int32_t* entries, int32_t* bytesPerEntry);
uint8_t ToneCurveLookup(const ToneCurve* curve, int32_t level);
void ToneCurveDispose(ToneCurve* curve);

// A new step table (header only) of a picture source.
Handle newStepTable(const StepPictureSource& source, uint32_t colourSpace);
int16_t stepTableCount(Handle table);
StepChainEntry stepTableEntry(Handle table, int16_t i);
// Frees every entry's data and the table.
void disposeStepTable(Handle table);
