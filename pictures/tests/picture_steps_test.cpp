// Picture processing steps: each class made, cloned, written and read back through a
// document file of either byte order; the entries they add to a step table; the step
// list's setters; the code set after start-up; and an image step reading the alpha
// channel of a TIFF that ImageMagick writes.
#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colour/colour_model_registry.h"
#include "fileformat/tests/document_part_writer.h"
#include "modules/app_preferences.h"
#include "pictures/picture_steps.h"
#include "pictures/raster/tiff_reader.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/tests/tiff_fixture.h"

namespace {

// Writes the step and reads it back as a step of its code, through a file of the order.
std::unique_ptr<PictureStep> roundTrip(const PictureStep& step, ByteOrderWord order) {
    // ASSERT_TRUE in the lambda leaves only the lambda, so a code the factory can't serve makes
    // this function return null. Callers have to test the result before they use it.
    std::unique_ptr<PictureStep> back;
    throughDocumentFile(order, [&](TypedStream& out) { step.write(out); }, [&](TypedStream& in) {
        uint32_t code = 0;
        // The step's code comes first in the stream and picks the class to make. It has to be
        // consumed here, because readBody takes only what follows it.
        in.read(code);
        back.reset(pictureStepFactory().makeForReading(code));
        ASSERT_TRUE(back);
        back->readBody(in);
    });
    return back;
}

TEST(PictureSteps, EachClassMadeClonedWrittenAndRead) {
    TIcIRecord colouring;
    // The four shades and opacities differ, so two fields swapped while writing or reading would
    // show. They are fractions of 0x10000: 0xC000, for instance, is 0.75.
    colouring.pictureColourId = 7;
    colouring.pictureShade = 0x8000;
    colouring.backgroundColourId = kNoBackgroundColour;
    colouring.backgroundShade = 0x4000;
    colouring.pictureOpacity = 0xC000;
    colouring.backgroundOpacity = 0x2000;
    std::vector<std::unique_ptr<PictureStep>> steps;
    // The positions matter: the code further down casts steps[0] to an image step and steps[4] to
    // the parameter step.
    steps.emplace_back(pictureStepFactory().makeImageStep(kMaskImageStep, "/pictures/mask.tif", 2));
    steps.emplace_back(pictureStepFactory().makeImageStep(kGreyImageStep, "grey.tif", 1));
    steps.emplace_back(pictureStepFactory().makeTIcIStep(colouring));
    steps.emplace_back(pictureStepFactory().makeTIoIStep(0x8000));
    // 0xFFFFFFFF and -32768 are the ends of an unsigned 32-bit and a signed 16-bit range, so a
    // narrower or differently signed field would alter them.
    steps.emplace_back(pictureStepFactory().makeParameterStep("values.tif", 0xFFFFFFFF, -32768, 3));
    EXPECT_FALSE(pictureStepFactory().makeImageStep(kOpacityStep, "x", 1)) << "not an image code";
    // A clone makes a fresh image source from the path: its size starts anew.
    auto same = [](const PictureStep& a, const PictureStep& b, bool sizes) {
        EXPECT_EQ(a.stepCode, b.stepCode);
        EXPECT_EQ(a.kindCode, b.kindCode);
        EXPECT_EQ(a.ownerCode, kStepOwnerCode);
        // tImG has its own class, made again by clones and reads.
        EXPECT_EQ(dynamic_cast<const GreyImageStep*>(&a) != nullptr, a.stepCode == kGreyImageStep);
        EXPECT_EQ(dynamic_cast<const GreyImageStep*>(&b) != nullptr, a.stepCode == kGreyImageStep);
        if (auto* f = dynamic_cast<const ImageStep*>(&a)) {
            // A dynamic_cast to a reference throws std::bad_cast when the class differs, so a
            // clone or read of the wrong class fails the test here and does not pass unnoticed.
            auto& g = dynamic_cast<const ImageStep&>(b);
            EXPECT_EQ(f->value, g.value);
            EXPECT_EQ(f->source.path, g.source.path);
            // With sizes false the second step is a clone and must show the starting size of 72.
            // With sizes true it was read from a file and must show the size that was written.
            EXPECT_EQ(g.source.width, sizes ? f->source.width : 72.0f);
            EXPECT_EQ(g.source.height, sizes ? f->source.height : 72.0f);
        } else if (auto* c = dynamic_cast<const CurveStep*>(&a)) {
            const TIcIRecord &r = c->record, &s = dynamic_cast<const CurveStep&>(b).record;
            EXPECT_EQ(r.pictureColourId, s.pictureColourId);
            EXPECT_EQ(r.pictureShade, s.pictureShade);
            EXPECT_EQ(r.backgroundColourId, s.backgroundColourId);
            EXPECT_EQ(r.backgroundShade, s.backgroundShade);
            EXPECT_EQ(r.pictureOpacity, s.pictureOpacity);
            EXPECT_EQ(r.backgroundOpacity, s.backgroundOpacity);
        } else if (auto* v = dynamic_cast<const ValueStep*>(&a)) {
            EXPECT_EQ(v->value, dynamic_cast<const ValueStep&>(b).value);
        } else {
            auto& i = dynamic_cast<const ParameterStep&>(a);
            auto& j = dynamic_cast<const ParameterStep&>(b);
            // EXPECT_EQ takes its arguments by reference. Copying the parameters to locals gives
            // it ordinary aligned objects, whatever the layout of the step.
            const uint32_t p0 = i.parameter0, p1 = i.parameter1, q0 = j.parameter0, q1 = j.parameter1;
            const int16_t p2 = i.parameter2, q2 = j.parameter2;
            EXPECT_EQ(p0, q0);
            EXPECT_EQ(p1, q1);
            EXPECT_EQ(p2, q2);
            // A clone copies the settings too.
            EXPECT_EQ(i.source.path, j.source.path);
            EXPECT_EQ(j.source.width, i.source.width);
            EXPECT_EQ(j.source.height, i.source.height);
        }
    };
    dynamic_cast<ImageStep&>(*steps[0]).setParameter(1, 300);
    // 200 differs from the starting 72, which makes the two clone rules visible: a parameter
    // step's clone has to show 200, while an image step's clone shows 72 again.
    dynamic_cast<ParameterStep&>(*steps[4]).source.height = 200.0f;
    for (const auto& s : steps) {
        // The four bytes of the code become the trace label. The length is given because no null
        // follows them.
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&s->stepCode), 4));
        std::unique_ptr<PictureStep> copy(s->clone());
        ASSERT_TRUE(copy);
        // The clone is compared with sizes false and the step read back, below, with sizes true,
        // since only the file carries an image step's size.
        same(*s, *copy, false);
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
            std::unique_ptr<PictureStep> back = roundTrip(*s, order);
            ASSERT_TRUE(back);
            same(*s, *back, true);
        }
    }
    // Index 1 of getParameter answers false and leaves the output alone (the parameter
    // step has three).
    for (const auto& s : steps) {
        if (s->stepCode == kImageValuesStep) continue;
        // 55 is a marker: a getParameter that answered false but still wrote to its output would
        // change it.
        intptr_t out = 55;
        EXPECT_FALSE(s->getParameter(1, &out));
        EXPECT_EQ(out, 55);
    }
}

TEST(PictureSteps, ParameterStepKeepsItsThreeParametersInTheirWidths) {
    // One step serves all the cases in turn, so the last value set for each index stays:
    // 0xFFFFFFFF, 0x80000000 and 0x7FFF. The file check at the end of the test expects these
    // three.
    ParameterStep step("values.tif", 0, 0, 0);
    struct Case {
        int32_t index;
        intptr_t value;
        bool answered;
        intptr_t back;
    };
    // Parameters 0 and 1 come back without sign extension, so 0x80000000 stays positive in a
    // 64-bit intptr_t. Parameter 2 keeps the low 16 bits as a signed number: 0x12348000 becomes
    // 0x8000, which is -32768. Indexes 3 and -1 store nothing and leave the marker 55. The braces
    // also need a 64-bit intptr_t, because 0xFFFFFFFF would be a narrowing error in 32 bits.
    for (const Case& c : {Case{0, 0xFFFFFFFF, true, 0xFFFFFFFF}, Case{1, 0x80000000, true, 0x80000000},
                          Case{2, 0x12348000, true, -32768}, Case{2, 0x7FFF, true, 0x7FFF}, Case{3, 9, false, 55},
                          Case{-1, 9, false, 55}}) {
        SCOPED_TRACE(c.index);
        step.setParameter(c.index, c.value);
        intptr_t out = 55;
        EXPECT_EQ(step.getParameter(c.index, &out), c.answered);
        EXPECT_EQ(out, c.back);
    }
    // The stored order: code, parameter 0, settings (path, two sizes), parameter 2 in 16
    // bits, parameter 1; read back in either byte order.
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        throughDocumentFile(order, [&](TypedStream& out) { step.write(out); }, [&](TypedStream& in) {
            // The sizes are read as plain 32-bit words and turned into floats below, which checks
            // the stored bit pattern and its byte order without relying on a float reader.
            uint32_t code = 0, p0 = 0, p1 = 0, w = 0, h = 0;
            int16_t p2 = 0;
            char* path = nullptr;
            in.read(code).read(p0).read(path).read(w).read(h).read(p2).read(p1);
            EXPECT_EQ(code, kImageValuesStep);
            EXPECT_EQ(p0, 0xFFFFFFFFu);
            EXPECT_STREQ(path, "values.tif");
            // The stream's read allocates the path with new[], and the caller has to free it.
            delete[] path;
            EXPECT_EQ(std::bit_cast<float>(w), 72.0f);
            EXPECT_EQ(std::bit_cast<float>(h), 72.0f);
            EXPECT_EQ(p2, 0x7FFF);
            EXPECT_EQ(p1, 0x80000000u);
        });
    }
}

TEST(PictureSteps, ImageStepCopiesItsValueWithNewSettings) {
    // The settings' sizes come from the preference record's word at 132.
    Handle record = HandleNewClear(512);
    (*record)[132] = 0x2C;  // 300
    (*record)[133] = 0x01;
    // The record has to be in force before the first step is made and until the copy is made,
    // since each takes its size from the preferences as it is constructed.
    setAppPreferences(record);
    ImageStep step("first.tif", 3, kGreyImageStep);
    std::unique_ptr<ImageStep> copy(step.copyImageStep("second.tif"));
    // The preferences let go of the record before it is disposed, so they don't name freed memory,
    // and the tests that follow get the starting size of 72 again.
    setAppPreferences(nullptr);
    HandleDispose(record);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->stepCode, kGreyImageStep);
    EXPECT_EQ(copy->kindCode, kImageDataKind);
    EXPECT_EQ(copy->value, 3);
    EXPECT_EQ(copy->source.path, "second.tif");
    // One step is checked by its width and the other by its height, so between them both settings
    // are seen to come from the preference word.
    EXPECT_EQ(step.source.width, 300.0f);
    EXPECT_EQ(copy->source.height, 300.0f);
}

TEST(PictureSteps, EntriesOfColourTableAndValueSteps) {
    ASSERT_EQ(startColourModelServices(), 1);
    // The source names model 0 with a size of 20 by 10. The entry made from it is expected to
    // carry the RGB model, while its colour space is the grey one given to the table.
    const StepPictureSource picture{0, 20, 10};
    Handle table = newStepTable(picture, kGreyModel);
    ValueStep half(0x8000);
    ASSERT_TRUE(half.appendToTable(picture, table));
    TIcIRecord r;
    r.pictureShade = 0x4000;
    // The shade and the opacity differ on purpose. If the shade were multiplied into the table as
    // well, full ink would give 0.5 * 0.25 * 255, about 32, and not the 128 expected below.
    r.pictureOpacity = 0x8000;
    r.backgroundColourId = kNoBackgroundColour;
    CurveStep curve(r);
    ASSERT_TRUE(curve.appendToTable(picture, table));
    ASSERT_EQ(stepTableCount(table), 2);
    // The table is a header of 256 bytes followed by entries of 44 bytes, so two entries make 344
    // bytes.
    EXPECT_EQ(HandleSize(table), 256 + 2 * 44);
    const StepChainEntry value = stepTableEntry(table, 0);
    EXPECT_EQ(value.kind, kEntryValue);
    EXPECT_EQ(value.model, kRgbModel) << "a source that names no model";
    EXPECT_EQ(value.colourSpace, kGreyModel);
    EXPECT_EQ(value.dataBytes, 1);
    float f = 0;
    // The entry's data is a handle, so one dereference gives its bytes. memcpy takes the float out
    // of them without asking for any alignment; 0x8000 / 0x10000 gives 0.5.
    std::memcpy(&f, *value.data, 4);
    EXPECT_EQ(f, 0.5f);
    const StepChainEntry colour = stepTableEntry(table, 1);
    EXPECT_EQ(colour.kind, kEntryColourTable);
    EXPECT_EQ(colour.entries, 256);
    EXPECT_EQ(colour.dataBytes, 256);
    EXPECT_EQ(colour.channels, 3);
    // No second term: the background takes the picture colour at opacity 0, so full ink
    // gives the picture colour's opacity alone (its shade goes with the colour).
    EXPECT_EQ((*colour.data)[255], 128);
    EXPECT_EQ((*colour.data)[0], 0);
    const TIcIRecord* inForce = nullptr;
    // The table holds a pointer to the step's own record and not a copy of it. The step therefore
    // has to live for as long as the table's record is used.
    std::memcpy(&inForce, *table + kStepTableRecordAt, sizeof inForce);
    EXPECT_EQ(inForce, &curve.record) << "the table remembers the colouring in force";
    disposeStepTable(table);
    stopColourModelServices();
}

TEST(PictureSteps, CodeSetAfterStartUp) {
    registerPictureStepCodes();
    EXPECT_TRUE(pictureStepCodeSet().contains(kStepOwnerCode, kKnownOnlyStep));
    EXPECT_TRUE(pictureStepCodeSet().contains(kStepOwnerCode, kMaskImageStep));
    // The set is not a list of what the factory can make: the grey image code is missing from it,
    // yet the factory makes steps of that code.
    EXPECT_FALSE(pictureStepCodeSet().contains(kStepOwnerCode, kGreyImageStep));
    EXPECT_FALSE(pictureStepCodeSet().add(kStepOwnerCode, kOpacityStep)) << "registered already";
    // A little-endian machine stores the low byte first, so the number lies in memory as 56 4B 56
    // 54, the letters V, K, V, T.
    EXPECT_EQ(kStepOwnerCode, 0x54564B56u) << "VKVT in memory order";
}

TEST(PictureStepList, SettersKeepStepsOnlyAwayFromIdentity) {
    PictureStepList list;
    EXPECT_EQ(list.stepIndex(kOpacityStep), -1);
    // 0x10000 is an opacity of 1.0, which changes nothing, so the list stays empty. 0x8000 is one
    // half and does need a step.
    list.setTIoIStep(0x10000);
    EXPECT_EQ(list.size(), 0u);
    list.setTIoIStep(0x8000);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list.setTImAStep(1, "a.tif"));
    // The mask step was set after the opacity step but takes index 0. The list places steps by
    // kind, not in the order of the calls.
    EXPECT_EQ(list.stepIndex(kMaskImageStep), 0) << "placed before the opacity step";
    // A value of 0 asks for no grey image. As the list holds no such step, nothing changes and the
    // answer is false.
    EXPECT_FALSE(list.setTImGStep(0, "b.tif"));
    EXPECT_EQ(list.size(), 2u);
    TIcIRecord r;
    // The setter's answer tells whether the list changed. A default record is the identity, so
    // with no colouring step present there is nothing to add or remove.
    EXPECT_FALSE(list.setTIcIStep(r)) << "identity with no step";
    r.pictureShade = 0x4000;
    EXPECT_TRUE(list.setTIcIStep(r));
    EXPECT_FALSE(list.setTIcIStep(r)) << "the same record";
    TIcIRecord identity;
    identity.backgroundShade = 0x1234;  // not part of the identity test
    // The identity record takes the existing step out, which is a change, so the answer is true. A
    // background shade of 0x1234 does not keep the step alive.
    EXPECT_TRUE(list.setTIcIStep(identity));
    EXPECT_EQ(list.findStep(kColouringStep), nullptr);
    // Going back to full opacity removes the opacity step. Only the mask step is left, which is
    // why the copy below has a size of 1.
    list.setTIoIStep(0x10000);
    EXPECT_EQ(list.stepIndex(kOpacityStep), -1);
    PictureStepList copy;
    copy.copyStepsFrom(list);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy.at(0)->stepCode, kMaskImageStep);
}

TEST(PictureStepList, ListWrittenAndReadBackInEitherOrder) {
    PictureStepList list;
    TIcIRecord colouring;
    colouring.pictureColourId = 3;
    // The colour id already makes this record differ from the identity. The background shade alone
    // would not, but it has to be written and read back all the same.
    colouring.backgroundShade = 0x1234;
    list.setTIoIStep(0x4000);
    list.setTIcIStep(colouring);
    list.setTImAStep(2, "mask.tif");
    // The three setters gave mask, opacity and colouring the indexes 0, 1 and 2, whatever the
    // order of the calls. Index -1 puts the parameter step last, at 3, and the checks below rely
    // on these places.
    list.insertStep(pictureStepFactory().makeParameterStep("values.tif", 5, 6, 7), -1);
    // Only the width leaves the starting size, so the two sizes differ (150 and 72) and a swap of
    // them in the file would show.
    dynamic_cast<ParameterStep&>(*list.at(3)).source.width = 150.0f;
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        PictureStepList back;
        throughDocumentFile(order, [&](TypedStream& out) { list.write(out); }, [&](TypedStream& in) { back.read(in); });
        ASSERT_EQ(back.size(), list.size());
        for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(back.at(i)->stepCode, list.at(i)->stepCode);
        EXPECT_EQ(dynamic_cast<ValueStep&>(*back.at(1)).value, 0x4000);
        const TIcIRecord& r = dynamic_cast<CurveStep&>(*back.at(2)).record;
        EXPECT_EQ(r.pictureColourId, 3);
        EXPECT_EQ(r.backgroundShade, 0x1234);
        EXPECT_EQ(dynamic_cast<ImageStep&>(*back.at(0)).value, 2);
        EXPECT_EQ(dynamic_cast<ImageStep&>(*back.at(0)).source.path, "mask.tif");
        const auto& v = dynamic_cast<ParameterStep&>(*back.at(3));
        const uint32_t p0 = v.parameter0, p1 = v.parameter1;
        const int16_t p2 = v.parameter2;
        EXPECT_EQ(p0, 5u);
        EXPECT_EQ(p2, 6);
        EXPECT_EQ(p1, 7u);
        EXPECT_EQ(v.source.path, "values.tif");
        EXPECT_EQ(v.source.width, 150.0f);
        EXPECT_EQ(v.source.height, 72.0f);
    }
}

TEST(PictureStepImage, ReadsTheAlphaChannelOfAnImageMagickTiff) {
    ASSERT_EQ(startColourModelServices(), 1);
    const std::string convert = findTool({"convert-im6.q16", "magick", "convert"});
    ASSERT_FALSE(convert.empty()) << "ImageMagick (scripts/install-deps.sh) is needed";
    TempFolder folder;
    const std::string tif = folder.pathOf("alpha.tif"), raw = folder.pathOf("alpha.raw");
    // 8-bit samples, and 16-bit ones of either byte order, of which the high byte counts.
    struct Case {
        const char* depth;
        const char* endian;
    };
    for (const Case& c : {Case{"8", "LSB"}, Case{"16", "LSB"}, Case{"16", "MSB"}}) {
        SCOPED_TRACE(std::string(c.depth) + " " + c.endian);
        // The picture runs from white to black down its height. The second gradient is turned by
        // 90 degrees and stretched back to 40x20, so it runs across the width, and CopyOpacity
        // makes its grey the alpha channel. Reading a colour sample in place of alpha would thus
        // give a plainly different image.
        ProgramRun r = runProgram({convert, {"-size", "40x20", "gradient:white-black", "(", "-size", "40x20",
                                             "gradient:", "-rotate", "90", "-resize", "40x20!", ")", "-alpha", "off",
                                             "-compose", "CopyOpacity", "-composite", "-depth", c.depth, "-endian",
                                             c.endian, "tiff:" + tif},
                                   ".", {}});
        ASSERT_EQ(r.status, 0) << r.err;
        // The alpha channel as 16-bit big-endian samples: the high byte is each one's first.
        r = runProgram({convert, {tif, "-alpha", "extract", "-depth", "16", "-endian", "MSB", "gray:" + raw}, ".", {}});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string alpha = readWholeFile(raw);
        // 40 * 20 pixels of two bytes each make 1600 bytes.
        ASSERT_EQ(alpha.size(), 1600u);
        std::vector<uint8_t> image;
        // Half the size: 2 x 2 cells averaged.
        ASSERT_TRUE(sampleStepImage(tif, 1, 20, 10, &image));
        ASSERT_EQ(image.size(), 200u);
        int worst = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                // For x = 3, y = 1, i = 1, j = 0 the source pixel is (2 + 0) * 40 + 6 + 1 = 87,
                // whose high byte lies at 174. The cast to uint8_t matters because a plain char
                // may be signed, which would turn alpha values above 127 negative.
                int sum = 0;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i) sum += uint8_t(alpha[2 * size_t((2 * y + j) * 40 + 2 * x + i)]);
                worst = std::max(worst, std::abs(image[size_t(y * 20 + x)] - sum / 4));
            }
        // sum / 4 drops the fraction, while the sampler may round. Cells of 100, 101, 101 and 101
        // add up to 403, giving 100 here and 101 when rounded, so a difference of 1 is allowed.
        EXPECT_LE(worst, 1);
    }
    // The file left by the last pass, with 16-bit samples in MSB order, serves the rest of the
    // test. The fresh vector lets the check below see that a failed call puts nothing into it.
    std::vector<uint8_t> image;
    // A value past the extra samples names no sample of the pixel: no image.
    EXPECT_FALSE(sampleStepImage(tif, 2, 20, 10, &image));
    EXPECT_TRUE(image.empty());
    // Not a regular file.
    EXPECT_FALSE(sampleStepImage(folder.pathOf(""), 1, 20, 10, &image));
    // Through a step: its entry carries the image and its source keeps the size asked.
    ImageStep step(tif, 1, kMaskImageStep);
    const StepPictureSource picture{kRgbModel, 20, 10};
    Handle table = newStepTable(picture, kRgbModel);
    ASSERT_TRUE(step.appendToTable(picture, table));
    EXPECT_EQ(stepTableEntry(table, 0).kind, kEntryImage);
    EXPECT_EQ(stepTableEntry(table, 0).dataBytes, 200);
    ASSERT_TRUE(sampleStepImage(tif, 1, 20, 10, &image));
    // The image sampled directly with the same value and size has to equal the step's data byte
    // for byte, 20 * 10 = 200 bytes.
    EXPECT_EQ(std::memcmp(*stepTableEntry(table, 0).data, image.data(), 200), 0) << "the entry's data is the image";
    EXPECT_EQ(stepTableEntry(table, 0).colourSpace, kRgbModel);
    EXPECT_EQ(stepTableEntry(table, 0).model, kRgbModel);
    EXPECT_EQ(step.source.width, 20.0f);
    ImageStep missing(folder.pathOf("none.tif"), 1, kMaskImageStep);
    EXPECT_FALSE(missing.appendToTable(picture, table));
    // The source takes the new size only when the image could be read. This step failed, so it
    // still has its starting 72 and the table still has its one entry.
    EXPECT_EQ(missing.source.width, 72.0f) << "the old size stays";
    EXPECT_EQ(stepTableCount(table), 1);
    // Memory that fails anywhere on the way adds no entry and keeps the old size too.
    int failures = 0;
    // Each pass lets the nth memory request fail, with a new step so that no earlier pass affects
    // it. Once nth is past the number of requests that the call makes, the append succeeds and the
    // loop ends; 400 only bounds the search.
    for (int64_t nth = 1; nth < 400; ++nth) {
        ImageStep failing(tif, 1, kMaskImageStep);
        MemoryFailAllocation(nth, false);
        const bool added = failing.appendToTable(picture, table);
        // The failure is switched off before anything else runs, so the checks and the next step's
        // construction get their memory as usual.
        MemoryFailAllocation(0, false);
        if (added) break;
        ++failures;
        EXPECT_EQ(failing.source.width, 72.0f) << "request " << nth;
        EXPECT_EQ(failing.source.height, 72.0f) << "request " << nth;
        EXPECT_EQ(stepTableCount(table), 1);
    }
    // Without at least one failed pass the loop would have checked nothing.
    EXPECT_GT(failures, 0);
    disposeStepTable(table);
    releaseTiffReader();
    stopColourModelServices();
}

}  // namespace

// The header facts of a TIFF: resolution, samples per pixel and bits of a sample. A
// one-sample picture keeps its sample also while no colour model answers for its space.
TEST(PictureStepImage, TiffFileFactsReadTheHeader) {
    TempFolder folder;
    struct Case {
        uint16_t samples, bits;
        bool models;
        const char* why;
    } cases[] = {
        {1, 8, true, "greyscale"},
        {1, 8, false, "greyscale without colour models"},
        {1, 1, false, "bilevel without colour models"},
        {3, 8, true, "RGB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Both calls are cast to void because the two arms of a conditional must have matching
        // types. The cases switch the services on, off, off and on, so a stop also runs when they
        // are already stopped.
        c.models ? void(startColourModelServices()) : void(stopColourModelServices());
        TiffFixture tiff;
        tiff.width = 8;
        tiff.bitsPerSample = c.bits;
        tiff.samplesPerPixel = c.samples;
        // In TIFF, photometric 2 means RGB and 1 means grey in which 0 is black.
        tiff.photometric = c.samples == 3 ? 2 : 1;
        // Tags 282 and 283 are the horizontal and the vertical resolution, here 300 for both.
        tiff.wholeRationalTags = {{282, 300}, {283, 300}};
        // The bits of 8 pixels are rounded up to whole bytes: one 8-bit sample gives 71 / 8 = 8
        // bytes, one 1-bit sample 15 / 8 = 1, and three 8-bit samples 199 / 8 = 24.
        tiff.samples.assign(size_t(8 * c.samples * c.bits + 7) / 8, 0x80);
        const std::string path = folder.pathOf("facts.tif");
        const std::vector<uint8_t> bytes = tiff.bytes();
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before tiffFileFacts opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        Fixed resolution = 0;
        int32_t samples = 0, bits = 0;
        ASSERT_EQ(tiffFileFacts(path, &resolution, &samples, &bits), noErr);
        // The resolution is a 16.16 fixed-point number, so 300 has to be shifted into the upper
        // half.
        EXPECT_EQ(resolution, 300 << 16);
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(bits, c.bits);
    }
    stopColourModelServices();
    Fixed resolution = 0;
    int32_t samples = 0, bits = 0;
    EXPECT_EQ(tiffFileFacts(folder.pathOf(""), &resolution, &samples, &bits), paramErr) << "a folder";
}
