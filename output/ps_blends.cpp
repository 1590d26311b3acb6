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

constexpr int16_t kBlendBegin = 94, kBlendEnd = 95, kConcat = 140;
constexpr int16_t kGreyBlend = 126, kRgbBlend = 160, kCmykBlend = 127;
// The blends of named inks in CMYK and in RGB jobs (the same procedure).
constexpr int16_t kCmykInkBlend = 85, kRgbInkBlend = 161;
constexpr int16_t kArrayOpen = 31, kArrayClose = 17;
constexpr uint32_t kSeparations = 0x2;


// The form of the job's colours: grey inks on plates and in grey output, else the
// composite form its options ask for (CMYK, or RGB), as the page's other drawing writes them.
BlendColourKind jobColourKind() {
    const DrawProcState& draw = drawProcState();
    if (psWritesGreyInks() || !(draw.outputOptions & 1) || (draw.printFlags & kSeparations))
        return BlendColourKind::grey;
    // In the model the box fills take (RGB for a Lab output space, which the blends lack).
    if (!(draw.outputOptions & (kPsRgbOutputBits | kPsCmykOutputBits))) return BlendColourKind::rgb;
    return psCompositeColourModel() == kCmykModel ? BlendColourKind::cmyk : BlendColourKind::rgb;
}

// One colour's components in the kind; "no colour" is the paper. False when the colour
// cannot be had.
bool componentsOf(int16_t colourId, Fixed shade, BlendColourKind kind, uint16_t* out) {
    ColourTable* table = currentColourTable();
    if (colourId < 0 || !table) {
        for (int i = 0; i < 4; ++i) out[i] = kind == BlendColourKind::cmyk ? 0 : 65535;
        return true;
    }
    if (kind == BlendColourKind::grey) {
        out[0] = uint16_t(65535u - psGreyInkOf(colourId, shade));
        return true;
    }
    uint16_t rgb[kMaxColourComponents] = {};
    if (!displayColourOf(table, colourId, shade, rgb)) return false;
    if (kind == BlendColourKind::cmyk)
        rgbToCmyk(rgb, out);
    else
        std::copy(rgb, rgb + 3, out);
    return true;
}

void writeComponents(const uint16_t* c, int32_t count) {
    psWriteString(kPsOperators, kArrayOpen, kPsSpaceAfter);
    for (int32_t i = 0; i < count; ++i) psWriteComponent(c[i]);
    psWriteString(kPsOperators, kArrayClose, kPsSpaceAfter);
}

// The box's frame on the page: its top-left corner at the origin, its axes one point
// long, through the item's transform and the canvas's matrix.
void writeBoxFrame(PostScriptCanvas& canvas, const ItemObject* item, const FixedRect& bounds) {
    FixedMatrix t;
    ItemGetTransform(item, &t);
    auto page = [&](Fixed h, Fixed v) {
        const FixedPoint p = transformPoint(v, h, &t);
        return canvas.pagePoint(p.h / 65536.0, p.v / 65536.0);
    };
    const FixedPoint o = page(bounds.left, bounds.top);
    const FixedPoint x = page(bounds.left + kFixedOne, bounds.top);
    const FixedPoint y = page(bounds.left, bounds.top + kFixedOne);
    psWriteNumberPair(x.h - o.h, x.v - o.v, 4);
    psWriteNumberPair(y.h - o.h, y.v - o.v, 4);
    psWriteNumberPair(o.h, o.v, 4);
    psWriteString(kPsPieces, kConcat, kPsLineEndAfter);
}

}  // namespace

BlendColours blendColoursOf(const ItemObject* item, const ItemBlendData& blend) {
    BlendColours out;
    out.kind = jobColourKind();
    if (!componentsOf(item->backgroundColour, item->backgroundShade, out.kind, out.first) ||
        !componentsOf(blend.colour, blend.shade, out.kind, out.second)) {
        // A colour that cannot be had blends as the paper.
        const BlendColourKind kind = out.kind;
        out = BlendColours{};
        out.kind = kind;
        componentsOf(-1, 0, kind, out.first);
        componentsOf(-1, 0, kind, out.second);
    }
    return out;
}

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
    if (draw.inkScanActive) {
        // The ink pre-scan writes nothing: it learns whether the blend's colours are greys.
        const BlendColours colours = blendColoursOf(item, blend);
        for (const uint16_t* c : {colours.first, colours.second}) {
            const bool grey = colours.kind == BlendColourKind::grey ||
                              (colours.kind == BlendColourKind::rgb && c[0] == c[1] && c[1] == c[2]) ||
                              (colours.kind == BlendColourKind::cmyk && c[0] == 0 && c[1] == 0 && c[2] == 0);
            draw.inkUsage |= grey ? kInkUsesGrey : kInkUsesColour;
        }
        return true;
    }
    // The fill area: inside the frame.
    const Fixed width = std::max<Fixed>(frameFieldsOf(*item).frameWidth, 0);
    FixedRect bounds;
    itemBounds(*item, &bounds);
    const int64_t w = int64_t(bounds.right) - bounds.left, h = int64_t(bounds.bottom) - bounds.top;
    if (w <= 0 || h <= 0) return true;
    const BlendColours colours = blendColoursOf(item, blend);

    psWriteString(kPsPieces, kBlendBegin, kPsLineEndAfter);
    canvas->save();
    canvas->clipItemOutline(item, width);
    writeBoxFrame(*canvas, item, bounds);
    // In composite colour a blend with a named ink (a spot colour, the registration colour,
    // a colour of several inks) goes by its inks, so that each keeps its own plate.
    const bool namedInks =
        colours.kind != BlendColourKind::grey && psColoursUseNamedInks(item->backgroundColour, blend.colour);
    if (namedInks) {
        psWriteBlendInks(item->backgroundColour, item->backgroundShade, blend.colour, blend.shade, 0);
    } else {
        const int32_t count = colours.kind == BlendColourKind::cmyk ? 4 : colours.kind == BlendColourKind::rgb ? 3 : 1;
        writeComponents(colours.first, count);
        writeComponents(colours.second, count);
    }

    // The blend module may write the blend itself; it is told the box's size in whole points,
    // and is not asked about a box too large for its 16-bit rectangle.
    const FixedRect size{0, 0, Fixed(std::min<int64_t>(h, kFixedMax)), Fixed(std::min<int64_t>(w, kFixedMax))};
    const int64_t wholeWidth = (w + kFixedOne / 2) >> 16, wholeHeight = (h + kFixedOne / 2) >> 16;
    const bool sizeFits = wholeWidth <= INT16_MAX && wholeHeight <= INT16_MAX;
    BlendSizeRect moduleSize;
    moduleSize.right = int16_t(std::min<int64_t>(wholeWidth, INT16_MAX));
    moduleSize.bottom = int16_t(std::min<int64_t>(wholeHeight, INT16_MAX));
    const LentObjectRef sizeRef(&moduleSize), blendRef(&blend);
    BlendRequestBlock request{};
    request.sizeRect = sizeRef.ref();
    request.blendRecord = blendRef.ref();
    request.plateColour = currentPlate();
    request.separations = (psColourState().printFlags & kSeparations) ? 1 : 0;
    ColourTable* table = currentColourTable();
    request.namedInks = table && (colourHasProperty(table, item->backgroundColour, kRegistrationColourProperty) == 1 ||
                                  colourHasProperty(table, blend.colour, kRegistrationColourProperty) == 1);
    request.model = namedInks                                ? kDeviceNSpace
                    : colours.kind == BlendColourKind::cmyk ? kCmykModel
                    : colours.kind == BlendColourKind::rgb  ? kRgbModel
                                                            : kGreyModel;
    if (sizeFits && moduleIndexOf(moduleIdOfCode(kBlendModuleCode)) >= 0)
        moduleSend(moduleIdOfCode(kBlendModuleCode), kBlendModuleMessage, &request, 0, 0);
    if (!request.answered) {
        // The built-in axial blend: the colours, the angle and the box's size.
        psWriteNumber(blend.angle, 3);
        psWriteNumberPair(size.right, size.bottom, 3);
        psWriteString(kPsPieces,
                      namedInks ? (colours.kind == BlendColourKind::cmyk ? kCmykInkBlend : kRgbInkBlend)
                      : colours.kind == BlendColourKind::cmyk ? kCmykBlend
                      : colours.kind == BlendColourKind::rgb  ? kRgbBlend
                                                              : kGreyBlend,
                      kPsLineEndAfter);
    }
    canvas->restore();
    psWriteString(kPsPieces, kBlendEnd, kPsLineEndAfter);
    return true;
}
