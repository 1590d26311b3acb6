/*
 * Writes an item's two-colour blend as PostScript. psBlend clips to the item, sets a coordinate
 * frame on its box, writes the colour pair, and then lets a module draw the blend or writes a
 * built-in procedure call. How the colours go out is settled beforehand in a plan, which the
 * colour writer, the module request and the choice of built-in procedure share, so that they agree
 * on the colour model. During the ink pre-scan the usage flags are updated instead.
 */
#include "output/ps_blends.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "colour/colour_conversion.h"
#include "colour/colour_model.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/output_item_colours.h"
#include "geometry/fixed_matrix.h"
#include "items/item_attributes.h"
#include "items/item_canvas_drawing.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "modules/hook_bus.h"
#include "output/ps_colour.h"
#include "output/ps_draw_procs.h"
#include "output/ps_render_device.h"
#include "output/ps_stream.h"
#include "toolbox/object_refs.h"
#include "toolbox/path_object.h"

namespace {

// These numbers, like the blend procedures below, are indexes into the kPsPieces string list, so
// they must stay in step with that list.
constexpr int16_t kBlendBegin = 94, kBlendEnd = 95, kConcat = 140;
constexpr int16_t kGreyBlend = 126, kRgbBlend = 160, kCmykBlend = 127, kLabBlend = 180;
// The blends of a pair with a named ink in CMYK and in RGB.
constexpr int16_t kCmykInkBlend = 85, kRgbInkBlend = 161;
constexpr uint32_t kSeparations = 0x2;
constexpr int16_t kBlendHook = 34;

// The job's process model, in which an ink set's default blend is chosen: CMYK or RGB, as
// the page's fills take it.
uint32_t jobProcessModel() {
    const DrawProcState& draw = drawProcState();
    // With neither output bit set the answer is RGB. A composite model other than CMYK, such as
    // Lab or grey, also becomes RGB, so callers need to handle just two models.
    if (!(draw.outputOptions & (kPsRgbOutputBits | kPsCmykOutputBits))) return kRgbModel;
    return psCompositeColourModel() == kCmykModel ? kCmykModel : kRgbModel;
}

// The model of a pair converted for the output (kinds 7 to 10): the composite colour
// space's, or the job's process model when that is none the pair writers take.
uint32_t convertedPairModel() {
    const uint32_t model = psCompositeColourModel();
    return model == kCmykModel || model == kRgbModel || model == kLabModel || model == kGreyModel ? model
                                                                                                : jobProcessModel();
}

// Returns 0 for a model without a built-in procedure, kDeviceNSpace among them, and callers then
// write no call. A named ink changes the choice for RGB and CMYK but not for Lab or grey.
int16_t defaultBlendProcIndex(uint32_t model, int16_t colour1, int16_t colour2) {
    const bool named = hasNamedInkColour(colour1, colour2);
    if (model == kLabModel) return kLabBlend;
    if (model == kRgbModel) return named ? kRgbInkBlend : kRgbBlend;
    if (model == kCmykModel) return named ? kCmykInkBlend : kCmykBlend;
    if (model == kGreyModel) return kGreyBlend;
    return 0;
}

// The box's frame on the page: its top-left corner at the origin, its axes one point
// long, through the item's transform and the canvas's matrix.
void writeBoxFrame(PostScriptCanvas& canvas, const ItemObject* item, const FixedRect& bounds) {
    FixedMatrix t;
    ItemGetTransform(item, &t);
    auto page = [&](Fixed h, Fixed v) {
        // transformPoint takes the vertical coordinate first, the reverse of this lambda's own
        // order.
        const FixedPoint p = transformPoint(v, h, &t);
        return canvas.pagePoint(p.h / 65536.0, p.v / 65536.0);
    };
    const FixedPoint o = page(bounds.left, bounds.top);
    const FixedPoint x = page(bounds.left + kFixedOne, bounds.top);
    const FixedPoint y = page(bounds.left, bounds.top + kFixedOne);
    // Subtracting the origin removes the translation and leaves the bare axis vectors. The six
    // numbers follow the order of a PostScript matrix: x axis, y axis, origin. If the corner lands
    // on (100, 200) and the point one unit right of it on (102, 200), the first pair is 2 0.
    psWriteNumberPair(x.h - o.h, x.v - o.v, 4);
    psWriteNumberPair(y.h - o.h, y.v - o.v, 4);
    psWriteNumberPair(o.h, o.v, 4);
    psWriteString(kPsPieces, kConcat, kPsLineEndAfter);
}

}  // namespace

// The blend's first colour is the item's own background. The second colour is not in the result,
// so a caller takes it from the blend data, as psBlend does.
BlendItemColours blendColoursOfItem(const ItemObject* item, const ItemBlendData& blend) {
    BlendItemColours out;
    out.colour1 = item->backgroundColour;
    out.flags = uint16_t(blend.style);
    out.shade1 = item->backgroundShade;
    out.shade2 = blend.shade;
    return out;
}

// Returned by reference so that other code can set it. A negative value means that no module has
// claimed the blends, and psBlend then asks the blend module or uses the built-in procedure.
int16_t& blendModuleIndex() {
    static int16_t index = -1;
    return index;
}

BlendColourPlan planBlendColours(int16_t colour1, Fixed shade1, int16_t colour2, Fixed shade2) {
    BlendColourPlan plan;
    plan.kind = blendKindOfOutput(colour1, colour2);
    int32_t kind = plan.kind;
    // Kind 4 is resolved by the pair: with a named ink it is handled as a set of inks (5),
    // otherwise as CMYK (3). plan.kind itself keeps the 4.
    if (kind == 4) kind = hasNamedInkColour(colour1, colour2) ? 5 : 3;
    switch (kind) {
    case 0: break;
    case 1:
    case 11: plan.valueModel = plan.requestModel = plan.defaultModel = kGreyModel; break;
    case 2: plan.valueModel = plan.requestModel = plan.defaultModel = kRgbModel; break;
    case 3: plan.valueModel = plan.requestModel = plan.defaultModel = kCmykModel; break;
    case 7:
    case 8:
    case 9:
    case 10: {
        plan.namedForm = kind == 8 || kind == 10;
        plan.withSpace = kind == 9 || kind == 10;
        // Of these kinds, 8 and 10 can keep a named ink as an ink. Kind 10 with a named ink gives
        // kDeviceNSpace, while kind 9 with the same pair is converted to convertedPairModel.
        const uint32_t model =
            plan.namedForm && hasNamedInkColour(colour1, colour2) ? kDeviceNSpace : convertedPairModel();
        plan.requestModel = model;
        plan.defaultModel = model == kDeviceNSpace ? jobProcessModel() : model;
        if (model != kDeviceNSpace) {
            // The values are converted here and the case returns early, so blendColourValues below
            // does not overwrite them. For kDeviceNSpace valueModel is left unset, which sends
            // writeBlendColours to the ink form.
            plan.valueModel = model;
            convertBlendColour(nullptr, shade1, model, colour1, plan.first, true);
            convertBlendColour(nullptr, shade2, model, colour2, plan.second, true);
        }
        return plan;
    }
    default:
        // Kinds 5, 6 and 12 (and any other): the colours as the set of inks they put down.
        plan.requestModel = kDeviceNSpace;
        // No built-in procedure exists for kDeviceNSpace itself, so the process model is kept
        // beside it to choose one.
        plan.defaultModel = jobProcessModel();
        plan.namedForm = true;
        return plan;
    }
    if (plan.valueModel) blendColourValues(colour1, colour2, shade1, shade2, plan.valueModel, plan.first, plan.second);
    return plan;
}

void writeBlendColours(const BlendColourPlan& plan, int16_t colour1, Fixed shade1, int16_t colour2, Fixed shade2) {
    if (plan.kind == 0) return;
    // Tested before withSpace, so a kind 10 pair with a named ink is still written as inks.
    if (plan.valueModel == 0) {
        psWriteDeviceNColourPair(colour1, colour2, shade1, shade2, plan.defaultModel);
    } else if (plan.withSpace) {
        psWriteColourPairWithSpaceByModel(plan.valueModel, plan.namedForm, plan.first, colour1, colour2, shade1, shade2,
                                          plan.second);
    } else {
        psWriteColourPairByModel(plan.valueModel, plan.namedForm, plan.first, colour1, colour2, shade1, shade2,
                                 plan.second);
    }
}

void fillBlendRequest(BlendRequestBlock& block, uint32_t sizeRef, uint32_t blendRef, int16_t colour1, int16_t colour2,
                      uint32_t model, bool namedForm) {
    block = BlendRequestBlock{};
    block.sizeRect = sizeRef;
    block.blendRecord = blendRef;
    block.plateColour = currentPlate();
    block.separations = (psColourState().printFlags & kSeparations) ? 1 : 0;
    ColourTable* table = currentColourTable();
    // Without a colour table, or for a negative colour id, a colour counts as lacking the
    // property.
    const auto has = [&](int16_t id, uint32_t property) {
        return table && id >= 0 && colourHasProperty(table, id, property) == 1;
    };
    // Spot colours count only when the plan keeps the named form, because otherwise they have been
    // converted. Registration colours count in either case.
    block.namedInks = (namedForm && (has(colour1, kSpotColourProperty) || has(colour2, kSpotColourProperty))) ||
                      has(colour1, kRegistrationColourProperty) || has(colour2, kRegistrationColourProperty);
    block.model = model;
    // askBlendModule returns this field, so a module that leaves it at 0 has declined and the
    // built-in blend is written.
    block.answered = 0;
}

uint8_t askBlendModule(BlendRequestBlock& block) {
    const uint32_t module = moduleIdOfCode(kBlendModuleCode);
    if (moduleIndexOf(module) < 0) return 0;
    moduleSend(module, kBlendModuleMessage, &block, 0, 0);
    return block.answered;
}

void callBlendOwner(uint32_t moduleId, BlendRequestBlock& block) {
    const int16_t index = moduleIndexOf(moduleId);
    if (index <= 0) return;
    callHookHandlers(index, kBlendHook, &block, 0, nullptr);
}

void psWriteDefaultBlendProc(uint32_t model, int16_t colour1, int16_t colour2) {
    if (const int16_t index = defaultBlendProcIndex(model, colour1, colour2)) psWriteString(kPsPieces, index, kPsLineEndAfter);
}

// Leaves a canvas save open: the caller must restore the canvas and then write kBlendEnd, as
// psBlend does. The inset narrows the clip but not the box that the frame is taken from.
void psBlendFrame(PostScriptCanvas& canvas, ItemObject* item, Fixed inset, const FixedRect& bounds) {
    psWriteString(kPsPieces, kBlendBegin, kPsLineEndAfter);
    canvas.save();
    canvas.clipItemOutline(item, inset);
    writeBoxFrame(canvas, item, bounds);
}

// False means that the blend is not drawn here: no PostScript canvas, a spread, no blend data,
// slot data of another owner, or a shape code from 1 to 4. True can also mean that nothing was
// written, as after an output error or for an empty box.
bool psBlend(RenderDevice& device, ItemObject* item) {
    auto* canvas = dynamic_cast<PostScriptCanvas*>(device.deviceCanvas());
    ItemBlendData blend;
    if (!canvas || !item || item->kind == kItemSpread || !itemBlendData(item, &blend) ||
        itemSlotDataOwner(item) != kProgramSlotOwner)
        return false;
    const uint16_t code = item->shapeCode & kShapeCodeMask;
    if (code >= 1 && code <= 4) return false;
    if (outputErrorWord() != 0) return true;
    DrawProcState& draw = drawProcState();
    if (draw.portDrawingSuppressed) return true;
    const BlendItemColours colours = blendColoursOfItem(item, blend);
    const int16_t colour2 = blend.colour;
    if (draw.inkScanActive) {
        // The ink pre-scan writes nothing: it learns whether the blend's colours are greys.
        const BlendColourPlan plan = planBlendColours(colours.colour1, colours.shade1, colour2, colours.shade2);
        if (plan.valueModel == kGreyModel) {
            draw.inkUsage |= kInkUsesGrey;
            return true;
        }
        const uint32_t model = jobProcessModel();
        uint16_t first[4], second[4];
        blendColourValues(colours.colour1, colour2, colours.shade1, colours.shade2, model, first, second);
        const bool named = psColoursUseNamedInks(colours.colour1, colour2);
        for (const uint16_t* c : {first, second}) {
            // Each end of the blend is judged by itself, so a blend from black to red sets both
            // flags. In RGB a grey has three equal components; in CMYK the first three are 0, so
            // (0, 0, 0, 900) is grey. A named ink always counts as colour.
            const bool grey = !named && (model == kRgbModel ? c[0] == c[1] && c[1] == c[2] : c[0] == 0 && c[1] == 0 && c[2] == 0);
            draw.inkUsage |= grey ? kInkUsesGrey : kInkUsesColour;
        }
        return true;
    }
    // The fill area: inside the frame.
    const Fixed width = std::max<Fixed>(frameFieldsOf(*item).frameWidth, 0);
    FixedRect bounds;
    itemBounds(*item, &bounds);
    // Taken in 64 bits because a box from -20000 to 20000 points is 40000 wide, more than a 16.16
    // value holds.
    const int64_t w = int64_t(bounds.right) - bounds.left, h = int64_t(bounds.bottom) - bounds.top;
    if (w <= 0 || h <= 0) return true;
    const BlendColourPlan plan = planBlendColours(colours.colour1, colours.shade1, colour2, colours.shade2);

    psBlendFrame(*canvas, item, width, bounds);
    // The colours go out before a module is asked, so a module's blend and the built-in one both
    // follow the same pair.
    writeBlendColours(plan, colours.colour1, colours.shade1, colour2, colours.shade2);

    if (plan.kind != 0) {
        // The blend module may write the blend itself; it is told the box's size in whole
        // points, and is not asked about a box too large for its 16-bit rectangle.
        const int64_t wholeWidth = (w + kFixedOne / 2) >> 16, wholeHeight = (h + kFixedOne / 2) >> 16;
        // Sizes are rounded to the nearest point: 100.5 becomes 101, and 32767.5 becomes 32768,
        // which no longer fits.
        const bool sizeFits = wholeWidth <= INT16_MAX && wholeHeight <= INT16_MAX;
        BlendSizeRect moduleSize;
        moduleSize.right = int16_t(std::min<int64_t>(wholeWidth, INT16_MAX));
        moduleSize.bottom = int16_t(std::min<int64_t>(wholeHeight, INT16_MAX));
        // Both references name locals of this function, so a module must not use them after the
        // call.
        const LentObjectRef sizeRef(&moduleSize), blendRef(&blend);
        BlendRequestBlock request;
        fillBlendRequest(request, sizeRef.ref(), blendRef.ref(), colours.colour1, colour2, plan.requestModel,
                         plan.namedForm);
        // With no claim, an oversized box goes straight to the built-in blend, and otherwise a
        // nonzero answer from the module suppresses it.
        if (blendModuleIndex() >= 0) {
            // A module that claimed the item's blends writes them.
            if (sizeFits) callBlendOwner(itemSlotDataOwner(item), request);
        } else if (!sizeFits || !askBlendModule(request)) {
            // The built-in axial blend: the colours, the angle and the box's size.
            const int16_t proc = plan.defaultModel == kGreyModel
                                     ? kGreyBlend
                                     : defaultBlendProcIndex(plan.defaultModel, colours.colour1, colour2);
            // For a pair written as inks in a CMYK job, defaultModel is kCmykModel, and a named
            // ink then selects procedure 85 instead of 127.
            if (proc != 0) {
                psWriteNumber(blend.angle, 3);
                // A side too long for 16.16 is written as kFixedMax.
                psWriteNumberPair(Fixed(std::min<int64_t>(w, kFixedMax)), Fixed(std::min<int64_t>(h, kFixedMax)), 3);
                psWriteString(kPsPieces, proc, kPsLineEndAfter);
            }
        }
    }
    // Closes what psBlendFrame opened, in reverse order, and is reached even when the plan's kind
    // is 0 and no blend was written.
    canvas->restore();
    psWriteString(kPsPieces, kBlendEnd, kPsLineEndAfter);
    return true;
}
