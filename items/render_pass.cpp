/*
 * Draws page items into an image, or straight onto a target surface. Constructing a RenderPass
 * performs the whole pass: run takes the document and spread from the first entry, setUp calls the
 * hook handlers and then builds the canvas, draw paints the entries and afterDraw adds the
 * overlays. Afterwards result tells whether there was a canvas, and passResultImage gives its
 * image away once. During drawing the pass changes flag bits held in the shared document record,
 * so scope guards put them back in reverse order of their declaration.
 */
#include "items/render_pass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/device_colours.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_type_settings.h"
#include "document/layout_view.h"
#include "document/view_registry.h"
#include "fonts/font_reference.h"
#include "fonts/font_service.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_handle.h"
#include "items/anchored_items.h"
#include "items/frame_drawing.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "items/render_devices.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/drawing/text_box_lines.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "toolbox/path_object.h"

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kFixedUnit = 65536.0;

// Takes a bit number counted from 0, whereas setBit below takes a mask.
bool option(const RenderOptions& o, int bit) { return (o.bits >> bit) & 1u; }
void setBit(uint32_t& word, uint32_t mask, bool on) { word = on ? (word | mask) : (word & ~mask); }

// The first 16-bit word of a settings block (flags0 the low byte, as the word is stored).
uint16_t firstWord(const LayoutTypeSettings& s) { return uint16_t(s.flags0 | s.flags1 << 8); }
// Splits the word as firstWord joins it: 0x8008 gives flags0 0x08 and flags1 0x80, so bits 3 and 7
// live in flags0, bits 9 and 15 in flags1.
void setFirstWord(LayoutTypeSettings& s, uint16_t w) {
    s.flags0 = uint8_t(w);
    s.flags1 = uint8_t(w >> 8);
}

// Bits of the first word that a pass switches.
constexpr int kFlagBit3 = 3, kFlagBit7 = 7, kFlagBit9 = 9, kFlagBit15 = 15;
// Together 0x8288. draw clears these in both settings blocks before its guards set the ones the
// options ask for.
constexpr uint16_t kPassClearedBits = 1u << kFlagBit3 | 1u << kFlagBit7 | 1u << kFlagBit9 | 1u << kFlagBit15;

// Option bits 9 and 15 switch parts off: with neither set the flags are 4 + 2 + 8 = 14, with bit 9
// alone they are 12. The frame bit is set whatever the options say.
uint32_t entryFlagsFor(const RenderOptions& o) {
    return kEntryDrawsFrame | (option(o, 9) ? 0 : kEntryDrawsContents) | (option(o, 15) ? 0 : kEntryDrawsBackground);
}

// The outline reference obtained here is released before returning. An item without an outline
// gives a rectangle of zeros.
FixedRect outlineBounds(const ItemObject* item) {
    FixedRect b{};
    ShapeHandle outline = ItemGetOutline(item);
    if (outline) shapeBounds(outline, &b);
    disposeHandleRef(&outline);
    return b;
}

}  // namespace

// The image view.

void takeSettingsOfShownView(LayoutView& view, int32_t documentId) {
    DocumentRecord* document = openDocumentRecord(documentId);
    if (!document) return;
    // A document shown through a view of its own without a window, and the scrap
    // document, take the scrap document's view.
    if (document->documentIndex == scrapDocumentIndex || isWindowlessDocument(*document))
        document = documentTableBuilt() ? documentTable().documentAtIndex(scrapDocumentIndex) : nullptr;
    const LayoutView* source = document ? layoutViewOfDocument(document) : nullptr;
    // Without a source view the pass's view keeps the state it was constructed with.
    if (!source || source == &view) return;
    view.setCurrentItem(source->currentItem());
    view.showingMaster = source->showingMaster;
    view.masterPage = source->masterPage;
}

// The size is in image units of 1/72 inch: 612 by 792 at a resolution of 144 has 2 pixels per unit
// and makes 1224 by 1584 pixels. A resolution of zero or less counts as one pixel per unit.
std::unique_ptr<RenderImageView> RenderImageView::create(double width, double height, double resolutionX,
                                                         double resolutionY, int32_t documentId) {
    const double px = resolutionX > 0 ? resolutionX / kPointsPerInch : 1.0;
    const double py = resolutionY > 0 ? resolutionY / kPointsPerInch : 1.0;
    // Rounded up so that a part of a pixel at the edge still gets a whole one: 100.5 units at 72
    // make 101 pixels.
    const double w = std::ceil(width * px), h = std::ceil(height * py);
    // Written as a negated test so that a NaN size is refused too. The upper limit keeps the
    // conversions to int64_t below within range.
    if (!(w >= 1 && h >= 1) || w > double(INT64_MAX / 4) || h > double(INT64_MAX / 4)) return nullptr;
    std::unique_ptr<RenderImageView> v(new (std::nothrow) RenderImageView);
    if (!v) return nullptr;
    v->image_ = ImageSurface::create(int64_t(w), int64_t(h));
    if (!v->image_) return nullptr;
    v->pixelsPerUnitX = px, v->pixelsPerUnitY = py;
    v->view_ = std::make_unique<LayoutView>(documentId);
    // The device is given the address of this member, not the view itself, so the object must stay
    // where it is while the device lives. Being held by pointer and not copyable ensures that.
    v->viewPointer_ = v->view_.get();
    takeSettingsOfShownView(*v->view_, documentId);
    v->device_ = newItemDrawerDevice(v->image_.get(), &v->viewPointer_);
    if (!v->device_) return nullptr;
    return v;
}

// The device goes first, in the body, while the view and any image still held exist; the members
// are destroyed only after it. The local copy is needed because a pointer to an ImageRenderDevice
// pointer does not convert to a pointer to a RenderDevice pointer.
RenderImageView::~RenderImageView() {
    RenderDevice* device = device_;
    deleteRenderDevice(&device);
}

// Flag guards.

DocumentFlagBitGuard::DocumentFlagBitGuard(DocumentRecord* document, int bit, bool wanted) : document_(document), bit_(bit) {
    if (!document_) return;
    LayoutTypeSettings* merged = mergeDocumentChangeFlags(*document_);
    const uint16_t word = firstWord(*merged);
    // When the bit already has the wanted value flipped_ stays false, and the destructor leaves
    // the word alone.
    if (bool((word >> bit_) & 1u) == wanted) return;
    setFirstWord(*merged, uint16_t(word ^ (1u << bit_)));
    flipped_ = true;
}

// Flips the one bit back instead of writing a saved word, so changes made to other bits meanwhile
// survive and guards on different bits can overlap.
DocumentFlagBitGuard::~DocumentFlagBitGuard() {
    if (!flipped_) return;
    LayoutTypeSettings& merged = document_->typeSettings;
    setFirstWord(merged, uint16_t(firstWord(merged) ^ (1u << bit_)));
}

// The weights add up to 1, so white stays white. Pure red, 0xFF0000, gives 0.299 * 255 = 76.2,
// rounded to 76, hence 0x4C4C4C. The top byte passes through unchanged.
uint32_t GreyscalePixelOperation::operator()(uint32_t rgb) const {
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const uint32_t y = uint32_t(std::clamp(std::lround(kRed * r + kGreen * g + kBlue * b), 0L, 255L));
    return (rgb & 0xFF000000u) | y << 16 | y << 8 | y;
}


// The pass.

RenderPass::RenderPass(const std::vector<RenderSettingsEntry*>& list, const RenderSettingsRecord& record_,
                       FourCharCode colourSpace, const RenderOptions& options_) {
    record = record_;
    colourSpaceCode = colourSpace;
    options = options_;
    // The pass works on its own copies, so changes that handlers make to its entries do not reach
    // the caller's. Null entries are dropped here.
    for (const RenderSettingsEntry* e : list)
        if (e) entries.push_back(new RenderSettingsEntry(*e));
    run();
}

RenderPass::RenderPass(ItemObject* item, const RenderSettingsRecord& record_, FourCharCode colourSpace,
                       const RenderOptions& options_) {
    record = record_;
    colourSpaceCode = colourSpace;
    options = options_;
    entries.push_back(new RenderSettingsEntry{item, entryFlagsFor(options)});
    // Keeps draw from putting a further spread entry in front when the item is itself the spread.
    isSpread = item && item->kind == kItemSpread;
    run();
    // This form holds no entries once constructed; passResultImage needs only the canvas and the
    // options.
    clearEntries();
}

RenderPass::~RenderPass() { canvas.reset(); }

void RenderPass::run() {
    ItemObject* first = entries.empty() ? nullptr : entries.front()->item;
    if (first) {
        // Document and spread come from the entries as given, before setUp lets handlers change
        // the list. An empty list or a null first item leaves both null.
        document = openDocumentRecord(first->itemDocumentId());
        ownerPage = first->kind == kItemSpread ? nullptr : first->spreadLink;
    }
    setUp();
    if (!canvas) {
        result_ = kRenderCanvasTooLarge;
        return;
    }
    draw();
    afterDraw();
}

void RenderPass::setUp() {
    if (countHookHandlers(hookBeforeRenderPass) > 0) {
        // Read before the handlers run, since they may change the options, this bit included.
        const bool keepChanges = option(options, 21);
        const RenderSettingsRecord savedRecord = record;
        const std::vector<RenderSettingsEntry*> savedEntries = entries;
        // Values are saved besides the pointers because a handler can edit an entry in place,
        // which comparing the pointer lists would not show.
        std::vector<RenderSettingsEntry> savedValues;
        for (const RenderSettingsEntry* e : entries) savedValues.push_back(*e);
        const FourCharCode savedSpace = colourSpaceCode;
        const RenderOptions savedOptions = options;
        const LentObjectRef ref(this);
        BeforeRenderPassBlock block{0, 0, ref.ref(), 0};
        callHookHandlers(kHookAllModules, hookBeforeRenderPass, &block, 0, nullptr);
        if (!keepChanges) {
            record = savedRecord;
            // A different pointer list means a handler replaced entries, and the saved pointers
            // may no longer be valid, so new entries are made from the saved values. With the same
            // list, writing the values back is enough.
            if (entries != savedEntries) {
                clearEntries();
                for (const RenderSettingsEntry& e : savedValues) entries.push_back(new RenderSettingsEntry(e));
            } else {
                for (size_t i = 0; i < entries.size(); ++i) *entries[i] = savedValues[i];
            }
            colourSpaceCode = savedSpace;
            options = savedOptions;
        }
    }
    // Made after the handlers, so that a size or resolution they changed, and were allowed to
    // keep, decides the canvas.
    canvas = RenderImageView::create(record.canvasWidth, record.canvasHeight, record.resolutionX, record.resolutionY,
                                     first());
    if (!canvas) return;
    LayoutView* view = canvas->view();
    // The view's scale as a 16.16 value, held within what one can hold.
    constexpr double kMostScale = 32767.0;
    // The lower limit, 1/65536, is the smallest positive 16.16 value, so a tiny scale cannot round
    // to 0. A scale of 1.5 becomes 98304. Only the horizontal scale reaches the view; the canvas
    // below gets both.
    view->setViewScale(Fixed(std::lround(std::clamp(record.scaleX, 1.0 / kFixedUnit, kMostScale) * kFixedUnit)));
    setBit(view->viewFlags, kViewGuidesShown, option(options, 1));
    // Option bit 2 overrides bit 1: the guides then follow the view that shows the first entry's
    // document, and are off when it has none.
    if (option(options, 2) && !entries.empty() && entries.front()->item) {
        const LayoutView* own = layoutViewOfDocument(entries.front()->item->itemDocumentId());
        setBit(view->viewFlags, kViewGuidesShown, own && (own->viewFlags & kViewGuidesShown));
    }
    setBit(view->viewFlags, 0x80, option(options, 22));
    // Option bit 8 works in reverse, as do bit 4 for smoothing and bit 13 for the empty box cross
    // below: setting the option clears the flag.
    setBit(view->viewFlags, 0x800, !option(options, 8));
    canvas->image()->smoothing = option(options, 4) ? 0 : 1;

    ImageRenderDevice* device = canvas->device();
    setBit(device->deviceOptions, kImageRedrawPictures, option(options, 3));
    setBit(device->deviceOptions, kImageNoEmptyBoxCross, !option(options, 13));
    setBit(device->deviceOptions, kImageNoColumnRules, option(options, 23));
    setBit(device->deviceOptions, kImageNoOutlinePen, option(options, 14));
    device->deviceColourSpace = colourSpaceCode;

    // The image's canvas: image units to pixels first, so that the rest is in image units.
    RenderCanvas* c = device->deviceCanvas();
    c->scale(canvas->pixelsPerUnitX, canvas->pixelsPerUnitY);
    // Clipped before the offset and item scale are applied, so the path is read in image units and
    // does not move or grow with the items.
    if (record.pathObject) c->clipPath(*record.pathObject);

    FixedRect bounds{};
    bool any = false;
    for (const RenderSettingsEntry* e : entries) {
        if (!e || !e->item) continue;
        const FixedRect b = outlineBounds(e->item);
        // The first rectangle starts the union. Starting from the zero rectangle would always take
        // in the page origin: items spanning 100 to 200 and 150 to 300 must give 100 to 300, not 0
        // to 300.
        if (!any) {
            bounds = b;
            any = true;
        } else {
            bounds.left = std::min(bounds.left, b.left), bounds.top = std::min(bounds.top, b.top);
            bounds.right = std::max(bounds.right, b.right), bounds.bottom = std::max(bounds.bottom, b.bottom);
        }
    }
    const double left = bounds.left / kFixedUnit, top = bounds.top / kFixedUnit;
    const double right = bounds.right / kFixedUnit, bottom = bounds.bottom / kFixedUnit;
    double offsetX = record.offsetX, offsetY = record.offsetY;
    // Centres the entries in place of the record's offsets. Bounds 200 wide at scale 1 on a canvas
    // of 300 give an offset of -50, which leaves a margin of 50 on either side.
    if (option(options, 12)) {
        offsetX = ((right - left) * record.scaleX - record.canvasWidth) / 2;
        offsetY = ((bottom - top) * record.scaleY - record.canvasHeight) / 2;
    }
    // The translation comes before the scale, so it is in image units and the bounds' corner has
    // to be multiplied by the scale here. A positive offset moves the items left and up.
    c->translate(-(left * record.scaleX + offsetX), -(top * record.scaleY + offsetY));
    c->scale(record.scaleX, record.scaleY);

    if (option(options, 18)) {
        ColourTable* table = currentColourTable();
        std::unique_ptr<DeviceColour> bg(deviceColourForColourId(table, record.backgroundColourId, colourSpaceCode,
                                                                 record.backgroundShade, record.backgroundOpacity));
        if (bg) {
            CanvasStateGuard guard(c);
            // The fill is given in raster pixels, so the item transform is set aside; the guard
            // brings it back for the drawing that follows.
            c->setMatrix({});
            const Raster& r = canvas->image()->raster();
            c->fillRect({0, 0, double(r.width()), double(r.height())}, {bg->red, bg->green, bg->blue, bg->alpha});
        }
    }
    if (option(options, 19)) device->resolutionLimit = record.deviceValue;
}

int32_t RenderPass::first() const { return entries.empty() || !entries.front()->item ? 0 : entries.front()->item->itemDocumentId(); }

void RenderPass::draw() {
    ImageRenderDevice* device = canvas->device();
    // Both flag blocks are put back whole at the end, also when drawing throws.
    struct BlocksBack {
        DocumentRecord* d;
        LayoutTypeSettings merged{}, own{};
        explicit BlocksBack(DocumentRecord* d) : d(d) {
            if (d) merged = d->typeSettings, own = d->ownTypeSettings;
        }
        ~BlocksBack() {
            if (d) d->typeSettings = merged, d->ownTypeSettings = own;
        }
    } blocks(document);
    if (document) {
        // All four bits start cleared in both blocks, so each guard below decides its bit from the
        // options alone. The blocks were saved before this, and are restored after the guards have
        // ended because they were declared earlier.
        setFirstWord(document->typeSettings, uint16_t(firstWord(document->typeSettings) & ~kPassClearedBits));
        setFirstWord(document->ownTypeSettings, uint16_t(firstWord(document->ownTypeSettings) & ~kPassClearedBits));
    }
    DocumentFlagBitGuard bit7(document, kFlagBit7, option(options, 7));
    // Bit 3 follows bit 7 as the first guard has just set it.
    const bool mergedBit7 = document && (mergeDocumentChangeFlags(*document)->flags0 & 0x80);
    // Wanted only with bit 7 set, option bit 2 on and option bit 5 off.
    DocumentFlagBitGuard bit3(document, kFlagBit3, mergedBit7 && option(options, 2) && !option(options, 5));
    DocumentFlagBitGuard bit15(document, kFlagBit15, !option(options, 6));
    DocumentFlagBitGuard bit9(document, kFlagBit9, option(options, 20));
    DrawingTargetScope target(option(options, 2) ? kDrawForScreen : kDrawOffscreen);

    // Owns the extra entry, while the list holds only a plain pointer to it. SpreadEntryOut is
    // declared later and so ends first, taking the pointer out of the list before the entry is
    // freed, even when drawing throws.
    std::unique_ptr<RenderSettingsEntry> spreadEntry;
    if (!isSpread && ownerPage) {
        // Without option bit 20 the flags are 0, so the spread is visited with frames, contents
        // and backgrounds all switched off.
        spreadEntry = std::make_unique<RenderSettingsEntry>(
            RenderSettingsEntry{ownerPage, option(options, 20) ? kEntryDrawsBackground : 0u});
        // Placed first so that the spread lies beneath the other entries.
        entries.insert(entries.begin(), spreadEntry.get());
    }
    struct SpreadEntryOut {
        std::vector<RenderSettingsEntry*>& entries;
        RenderSettingsEntry* entry;
        ~SpreadEntryOut() {
            if (entry) entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
        }
    } out{entries, spreadEntry.get()};
    for (const RenderSettingsEntry* e : entries) {
        if (!e) continue;
        // Entry flags say what is drawn, device options what is left out, hence the negations. All
        // three are set anew for each entry, so none carries over from the one before.
        setBit(device->deviceOptions, kImageNoFrames, !(e->flags & kEntryDrawsFrame));
        setBit(device->deviceOptions, kImageNoContents, !(e->flags & kEntryDrawsContents));
        setBit(device->deviceOptions, kImageNoBackgrounds, !(e->flags & kEntryDrawsBackground));
        // The spread first without its front layer, which goes over all the entries.
        struct PartsBack {
            RenderDevice& d;
            uint8_t parts;
            ~PartsBack() { d.spreadParts = parts; }
        } partsBack{*device, device->spreadParts};
        // Only the added spread entry is limited in this way; partsBack restores the value at the
        // end of each turn, before the next entry or the front layer is drawn.
        if (e == spreadEntry.get()) device->spreadParts = RenderDevice::kSpreadPartsUnder;
        drawAnchoredItemInHost(*device, e->item);
    }
    if (spreadEntry) drawSpreadFrontLayer(*device, ownerPage);
}

// An anchorNumber of 0 means no host is looked up, and the item is drawn directly.
void drawAnchoredItemInHost(RenderDevice& device, ItemObject* item) {
    if (!item) return;
    ItemObject* host = item->anchorNumber != 0 ? outermostAnchorHost(item) : nullptr;
    if (!host || host == item) {
        drawItemOnDevice(item, device);
        return;
    }
    // Anchored items stand where their host's text put them on the page: the host's scope
    // is the canvas state, given back after the item.
    CanvasStateGuard scope(device.deviceCanvas());
    drawItemOnDevice(item, device);
}

// Runs after draw has restored the document's flag blocks and removed the extra spread entry. Each
// overlay finishes for all entries before the next begins, so placeholder text lies over text
// boxes drawn again.
void RenderPass::afterDraw() {
    ImageRenderDevice* device = canvas->device();
    if (option(options, 0))
        for (const RenderSettingsEntry* e : entries)
            if (e && e->item) device->visitAfterOverlay(e->item);
    // Text over everything the entries drew (a pass without contents draws it only here).
    if (option(options, 10))
        for (const RenderSettingsEntry* e : entries)
            if (e && e->item) drawTextBoxTextOnState(*device, e->item);
    if (option(options, 16))
        for (const RenderSettingsEntry* e : entries)
            if (e && e->item) drawPlaceholderText(*device, e->item);
}

namespace {

// The widths of the placeholder's lines in the font object, in points at its size.
std::array<double, std::size(kPlaceholderLines)> placeholderWidths(const registry::FontObject& font) {
    // Advance widths are 16.16 values, so dividing by 65536 gives points.
    std::array<double, std::size(kPlaceholderLines)> widths{};
    for (size_t i = 0; i < widths.size(); ++i)
        for (const char* c = kPlaceholderLines[i]; *c; ++c)
            widths[i] += font.advanceWidth(font.glyphOfCharacter(uint8_t(*c))) / kFixedUnit;
    return widths;
}

}  // namespace

// Measures the lines at a trial size, derives the size that fits the item, measures again at that
// size and fills all the glyphs as one path. Layout is done in device pixels and turned back into
// points for the canvas.
void drawPlaceholderText(RenderDevice& device, ItemObject* item) {
    RenderCanvas* canvas = device.deviceCanvas();
    if (!canvas || !item) return;
    const LayoutView* view = device.deviceView();
    const double scale = view && view->viewScale() > 0 ? view->viewScale() / kFixedUnit : 1.0;
    FixedRect b;
    itemBounds(*item, &b);
    // The sizes are worked out in whole device pixels.
    const double w = std::floor((b.right - b.left) / kFixedUnit * scale);
    const double h = std::floor((b.bottom - b.top) / kFixedUnit * scale);
    if (!(w > 0 && h > 0)) return;
    const int32_t font = fontService().fontNumberOfName(kPlaceholderFontName);
    std::array<double, std::size(kPlaceholderLines)> widths{};
    {
        // The widths are copied out so that the trial font reference can end with this block.
        const FontReference measuring({font, 0, kPlaceholderMeasuringSize, kPlaceholderMeasuringSize});
        if (!measuring.fontObject()) return;
        widths = placeholderWidths(*measuring.fontObject());
    }
    const double widest = *std::max_element(widths.begin(), widths.end());
    if (widest <= 0) return;
    const double measuringSize = kPlaceholderMeasuringSize / kFixedUnit;
    // Text width grows in proportion to size. With w = 400 the lines may take 300 pixels; if the
    // widest measures 50 at 10.5 points, the size is 300 * 10.5 / 50 = 63.
    int64_t size = int64_t(float(int64_t(w * 3 / 4)) * float(measuringSize) / float(widest));
    // Integer division at both steps: a height of 200 gives 400 / 3 = 133, then 133 / 3 = 44,
    // which replaces the 63 above.
    const int64_t byHeight = (2 * int64_t(h) / 3) / 3;
    if (byHeight < size) size = byHeight;
    if (size <= 2) return;
    // The font is held at the size in points that gives size pixels on the device.
    const Fixed points = floatToFixedRounded(float(size / scale));
    const FontReference held({font, 0, points, points});
    const registry::FontObject* object = held.fontObject();
    if (!object) return;
    // Measured again at the real size, not scaled up from the trial widths, so that centring uses
    // the same advances the drawing loop steps by.
    widths = placeholderWidths(*object);
    for (double& v : widths) v *= scale;
    const double widestHeld = *std::max_element(widths.begin(), widths.end());
    const double left = b.left / kFixedUnit * scale, top = b.top / kFixedUnit * scale;
    // The block is three sizes high: with h = 200 and size 44 it starts (200 - 132) / 2 = 34
    // pixels below the top.
    const double x0 = left + std::trunc((w - widestHeld) / 2), y0 = top + std::trunc((h - 3.0 * double(size)) / 2);
    // The colour at full opacity, as the item's own colours are made.
    std::unique_ptr<DeviceColour> ink(
        deviceColourInOutputSpace(currentColourTable(), kPlaceholderColourId, kFixedOne, kFixedOne));
    if (!ink) return;
    const CanvasColour colour{ink->red, ink->green, ink->blue, kFullOpacity};
    // Held to at least 1 because it divides on the next line, which gives points per font unit: 22
    // points at 1000 units per em is 0.022.
    const double upem = std::max(object->unitsPerEm(), 1);
    const double glyphScale = (object->specSizeH() / kFixedUnit) / upem;
    PathObject path;
    for (size_t i = 0; i < widths.size(); ++i) {
        // Pixel positions of the line, on the canvas in points.
        double x = (x0 + (widestHeld - widths[i]) / 2) / scale;
        // Line i has its baseline i + 1 sizes below the block's top, the first at 34 + 44 = 78
        // pixels in the example above. Dividing by the scale returns to points.
        const double y = (y0 + double(i + 1) * double(size)) / scale;
        for (const char* c = kPlaceholderLines[i]; *c; ++c) {
            const uint16_t glyph = object->glyphOfCharacter(uint8_t(*c));
            object->appendGlyphOutline(glyph, x, y, glyphScale, glyphScale, &path);
            // No scale factor here, as x is already in points.
            x += object->advanceWidth(glyph) / kFixedUnit;
        }
    }
    // Every glyph shares this path; with a nonzero rule, overlapping outlines that run the same
    // way stay filled instead of cancelling into holes.
    path.setNonZeroFill(true);
    canvas->fillPath(path, colour);
}

void drawTextBoxTextOnState(RenderDevice& device, ItemObject* item) { textBoxContents(device, item); }

std::unique_ptr<ImageSurface> imageOfRenderImageView(RenderImageView& view) { return view.takeImage(); }

// Works once: the canvas is gone afterwards, so a second call gives null.
std::unique_ptr<ImageSurface> RenderPass::passResultImage() {
    if (!canvas) return nullptr;
    // Releasing the device's canvas flushes it into the raster, which the image keeps.
    std::unique_ptr<ImageSurface> image = imageOfRenderImageView(*canvas);
    // The image was taken out first, so it survives the canvas, and greying waits until the flush
    // so that it covers every pixel drawn.
    canvas.reset();
    if (image && option(options, 17)) image->applyPixelOperation(GreyscalePixelOperation{});
    return image;
}

// The entries.

namespace {
bool noColourSpace(FourCharCode code) { return code == 0 || code == kNoColourSpace; }
// Both entries leave the settings without entries, however they end.
struct EntriesOut {
    RenderSettings* s;
    ~EntriesOut() { s->clearEntries(); }
};
}  // namespace

int32_t apiRenderItems(ItemObject* item, RenderSettings* settings, ImageSurface** out) {
    ApiCall call;
    if (!settings) return call.fail(kApiOutOfRange);
    if (!item && settings->entries.empty()) return call.fail(kApiNoObject);
    if (noColourSpace(settings->colourSpaceCode)) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    // From here on each return clears the settings' entries; the checks above return with them
    // still in place.
    const EntriesOut entriesOut{settings};
    if (item) {
        // A given item replaces whatever list the settings held.
        settings->clearEntries();
        settings->entries.push_back(new RenderSettingsEntry{item, entryFlagsFor(settings->options)});
    }
    RenderPass pass(settings->entries, settings->record, settings->colourSpaceCode, settings->options);
    // On failure the caller's out pointer is not written.
    if (pass.result() != 0) return call.fail(pass.result());
    *out = pass.passResultImage().release();
    return 0;
}

// Draws directly on the target, without hook, scaling or overlays, and does not consult the
// entries' flags. The device refers to the local view through viewPointer, so deviceOut is
// declared after both and deletes the device before they go.
void TargetRenderPass::run(DrawingSurface* target) {
    if (!target || entries.empty()) return;
    ItemObject* first = entries.front() ? entries.front()->item : nullptr;
    LayoutView view(first ? first->itemDocumentId() : 0);
    LayoutView* viewPointer = &view;
    RenderDevice* device = newRenderDeviceForPort(target, &viewPointer);
    if (!device) return;
    struct DeviceOut {
        RenderDevice** d;
        ~DeviceOut() { deleteRenderDevice(d); }
    } deviceOut{&device};
    DrawingTargetScope drawing(kDrawOffscreen);
    for (const RenderSettingsEntry* e : entries)
        if (e) drawItemOnDevice(e->item, *device);
}

int32_t apiRenderItemsToTarget(RenderSettings* settings, int32_t argument, DrawingSurface* target) {
    ApiCall call;
    if (!settings || settings->entries.empty()) return call.fail(kApiNoObject);
    if (noColourSpace(settings->colourSpaceCode)) return call.fail(kApiNoObject);
    if (!target) return call.fail(kApiMissingArgument1);
    const EntriesOut entriesOut{settings};
    // The renderer keeps a reference to the settings' entry list, not a copy, so the list must
    // stay unchanged until run returns; entriesOut clears it only when this function ends. The
    // argument is merely stored.
    TargetRenderPass renderer(settings->entries, settings->record, settings->colourSpaceCode, argument);
    renderer.run(target);
    return 0;
}
