// The image record of a picture written to PostScript: the model its samples go out in,
// their size and bits, and what separations take of the plate, filled for each bitmap
// picture and handed to modules (hook 260) before its rows are written. The model the
// picture's image data are written in is chosen here too.
#pragma once

#include <cstdint>

#include "colour/colour_model.h"
#include "output/image_rows.h"
#include "toolbox/record_layout.h"

class PictureBoxItem;

// Flags word: set on every record, and the plate's component taken from converted pixels.
constexpr uint32_t kImageRecordFilled = 1u << 0;
constexpr uint32_t kImageRecordPlateExtraction = 1u << 2;

// The 172 bytes modules read and change: flags at 4, size at 8 and 12, the samples' model at
// 16, the picture's kind, bits per sample (1 for a mask or one-bit form, else 8), whether the
// output space is colour-managed (kind 4), whether the picture goes out as grey, whether its
// colour is kept (for one bit: its colour has opacity), the keep-data byte and value an OPI
// module reads, and on plates the plate colour's model record (model, component).
#define IMAGE_RECORD_FIELDS(FIELD)             \
    FIELD(recordSize, 0, uint32_t, swap)       \
    FIELD(flags, 4, uint32_t, swap)            \
    FIELD(width, 8, int32_t, swap)             \
    FIELD(height, 12, int32_t, swap)           \
    FIELD(sourceModel, 16, uint32_t, keep)     \
    FIELD(pictureKind, 20, uint8_t, keep)      \
    FIELD(bitsPerSample, 21, uint8_t, keep)    \
    FIELD(managedSpace, 22, uint8_t, keep)     \
    FIELD(grey, 23, uint8_t, keep)             \
    FIELD(colourKept, 24, uint8_t, keep)       \
    FIELD(keepData, 25, uint8_t, keep)         \
    FIELD(reserved1, 26, uint8_t[2], keep)     \
    FIELD(moduleValue, 28, uint32_t, swap)     \
    FIELD(plateModel, 32, uint8_t[24], keep)   \
    FIELD(reserved2, 56, uint8_t[116], keep)
GALLEY_RECORD(ImageRecord, 172, IMAGE_RECORD_FIELDS)

// Hook 260: the record at byte 8, which modules may change.
constexpr int16_t kHookImageRecord = 260;
#define IMAGE_RECORD_HOOK_FIELDS(FIELD)      \
    FIELD(reserved, 0, uint8_t[8], keep)     \
    FIELD(record, 8, ImageRecord, swap)
GALLEY_RECORD(ImageRecordHookBlock, 180, IMAGE_RECORD_HOOK_FIELDS)

// Hook 795 for a grey picture in a space of kind 1: the item at byte 8, a module's answer
// at 12 that the picture is in colour.
constexpr int16_t kHookGreyPictureInColour = 795;
#define GREY_PICTURE_HOOK_FIELDS(FIELD)      \
    FIELD(reserved, 0, uint8_t[8], keep)     \
    FIELD(item, 8, uint32_t, swap)           \
    FIELD(answer, 12, uint8_t, keep)         \
    FIELD(reserved2, 13, uint8_t[3], keep)
GALLEY_RECORD(GreyPictureHookBlock, 16, GREY_PICTURE_HOOK_FIELDS)

// The model of a picture's samples in the output in progress: the job's own (grey without
// colour output, CMYK on plates, else CMYK or RGB as it writes its colours), the picture's
// own in a colour-managed space (kind 4: the file's model, or the picture colour's for a
// grey or one-bit picture, kept as Lab, RGB or CMYK, else RGB), grey for a one-colour
// picture that shows no colour. `fileModel` is the file's model as its reader found it (0
// when unknown). The record, when given, gets its grey flag; answer receives hook 795's
// answer; pictureModel the picture colour's model where taken.
ColourModelCode chooseImageOutputModel(PictureBoxItem& box, int16_t pictureKind, ColourModelCode fileModel,
                                       ImageRecord* record, uint8_t* answer, ColourModelCode* model,
                                       ColourModelCode* pictureModel);

// Fills the record for a picture of the kind, width x height, in *model, and lets modules
// change it (hook 260). On plates a model other than grey becomes grey (also in *model),
// and the record keeps the plate colour's model record and marks plate extraction. Answers
// 0 for a record that can be written, or -50 for one that cannot (no size, bits other than
// 1 or 8, a model no image form takes).
int16_t fillImageRecord(ImageRecord& record, ColourModelCode* model, int32_t width, int32_t height,
                        const ImageColourOptions& options, PictureBoxItem& box, int16_t pictureKind);
