#include "output/image_record.h"

#include <cstring>

#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/ink_colours.h"
#include "colour/output_colours.h"
#include "colour/output_item_colours.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "output/ps_draw_procs.h"
#include "output/ps_pictures.h"
#include "toolbox/object_refs.h"

namespace {

constexpr uint32_t kColourOutput = 1u << 0, kSeparations = 1u << 1;
constexpr uint32_t kOptionsAsProcessInks = (1u << 12) | (1u << 14) | (1u << 15);
constexpr int16_t kOneBitKind = 1, kGreyKind = 2;
// Kinds of the output colour space (its model record's third word, from the
// colour-management module): 1 asks modules whether a grey picture is in colour, 4 writes
// pictures in their own models.
constexpr int32_t kSpaceAsksGrey = 1, kSpaceOwnModels = 4;

int32_t outputSpaceKind() {
    FourCharCode code = kDisplayColourSpace;
    currentColourSpace(&code);
    ColourSpaceModel space;
    return colourSpaceModel(code, &space) == 0 ? space.kind : 0;
}

// The job's own model for picture samples.
ColourModelCode jobImageModel() {
    // Plates take their ink of each pixel from its process colours, in colour or grey jobs.
    const DrawProcState& s = drawProcState();
    if (s.printFlags & kSeparations) return kCmykModel;
    if (!(s.outputOptions & kColourOutput)) return kGreyModel;
    return (s.outputOptions & kPsCmykOutputBits) ? kCmykModel : kRgbModel;
}

// A picture's own model as the image writer takes it: Lab, RGB and CMYK as they are, the
// models of those spaces mapped onto them, any other RGB.
ColourModelCode writableOwnModel(ColourModelCode model) {
    if (model == kHsbModel) return kRgbModel;
    if (model == kXyzModel) return kLabModel;
    return model == kLabModel || model == kCmykModel ? model : kRgbModel;
}


}  // namespace

ColourModelCode chooseImageOutputModel(PictureBoxItem& box, int16_t kind, ColourModelCode fileModel,
                                       ImageRecord* record, uint8_t* answer, ColourModelCode* model,
                                       ColourModelCode* pictureModel) {
    const int32_t spaceKind = outputSpaceKind();
    const ColourModelCode m = jobImageModel();
    const bool oneColour = kind == kOneBitKind || kind == kGreyKind;
    const auto give = [&](ColourModelCode chosen) {
        if (model) *model = chosen;
        return chosen;
    };
    // No module, or none that answers, leaves the picture grey.
    if (kind == kGreyKind && spaceKind == kSpaceAsksGrey) {
        GreyPictureHookBlock block{};
        if (countHookHandlers(kHookGreyPictureInColour) > 0) {
            const LentObjectRef item(&box);
            block.item = item.ref();
            callHookHandlers(kHookAllModules, kHookGreyPictureInColour, &block, 0, nullptr);
        }
        if (answer) *answer = block.answer;
        if (record) record->grey = block.answer ? 0 : 1;
    }
    const DrawProcState& s = drawProcState();
    bool colour = (s.outputOptions & kColourOutput) != 0;
    if (colour && oneColour && !(s.printFlags & kSeparations)) colour = pictureHasColours(box);
    if (colour) {
        if (spaceKind != kSpaceOwnModels) return give(m);
        ColourModelCode own = fileModel;
        if (oneColour) {
            own = pictureColourModel(nullptr, &box);
            if (pictureModel) *pictureModel = own;
        }
        return give(writableOwnModel(own));
    }
    if (oneColour && spaceKind != kSpaceAsksGrey) {
        if (record) record->grey = 1;
        if (spaceKind == kSpaceOwnModels && pictureModel) *pictureModel = kGreyModel;
        return give(kGreyModel);
    }
    return give(m);
}

int16_t fillImageRecord(ImageRecord& record, ColourModelCode* model, int32_t width, int32_t height,
                        const ImageColourOptions& options, PictureBoxItem& box, int16_t kind) {
    record.recordSize = uint32_t(sizeof(ImageRecord));
    record.sourceModel = *model;
    record.width = width;
    record.height = height;
    record.flags = kImageRecordFilled;
    record.pictureKind = uint8_t(kind);
    record.managedSpace = outputSpaceKind() == kSpaceOwnModels ? 1 : 0;
    const bool oneBit =
        kind == kOneBitKind && (pictureNeedsMask(box, kind) || (options.outputOptions & kOptionsAsProcessInks));
    record.bitsPerSample = oneBit ? 1 : 8;
    if ((options.printFlags & kSeparations) && *model != kGreyModel) {
        *model = kGreyModel;
        record.sourceModel = kGreyModel;
        ColourTable* table = currentColourTable();
        // The plate colour's own model record, or for a process plate the four-ink model and
        // the plate's component in it.
        if (!colourInkInfo(table, resolveProcessColourId(table, currentPlate()), record.plateModel)) {
            const int32_t component = plateProcessComponent(table, currentPlate());
            if (component >= 0) {
                const uint32_t model = kCmykModel;
                std::memcpy(record.plateModel, &model, 4);
                std::memcpy(record.plateModel + 4, &component, 4);
            }
        }
        record.flags |= kImageRecordPlateExtraction;
    }
    if (oneBit) {
        const auto* content = dynamic_cast<const PictureContent*>(box.content());
        record.colourKept = content && content->pictureOpacity != 0 ? 1 : 0;
    } else {
        record.colourKept = pictureColourCheck(box, kind) ? 0 : 1;
    }
    if (countHookHandlers(kHookImageRecord) > 0) {
        ImageRecordHookBlock block{};
        block.record = record;
        callHookHandlers(kHookAllModules, kHookImageRecord, &block, 0, nullptr);
        record = block.record;
    }
    // What a module left must still be an image the writer can make: a model with an image
    // form of its own (Lab has none here, and would print nothing).
    if (record.width <= 0 || record.height <= 0 || (record.bitsPerSample != 1 && record.bitsPerSample != 8) ||
        imageColourTypeOf(record.sourceModel, kind, options, false, false) == kImageTypeNone)
        return -50;
    return 0;
}
