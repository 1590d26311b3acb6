// Device contexts: the table of contexts, their drawing state and saved states, and the
// drawing calls, checked here and handed to each context's device (toolbox/drawing_device.h).
#include "toolbox/device_context.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "toolbox/display.h"
#include "toolbox/drawing_device.h"
#include "toolbox/raster_device.h"
#include "toolbox/regions.h"

namespace {

// One context: the device that draws, the current state handed to it with each drawing call, and
// the stack SaveDC pushes to and RestoreDC cuts back. The state may hold a pointer to this
// object's own systemClip, so the object must stay at one address; the table keeps it behind a
// unique_ptr, and growing the slot vector moves just the pointers.
struct DeviceContext {
    bool memory = false;  // a bitmap can be selected into it
    HWND window = 0;
    std::unique_ptr<DrawingDevice> device;
    DcState s;
    std::vector<DcState> saved;
    PixelRegion systemClip;  // in force while s.systemClip points at it
};

// A handle is an index into slots. The vector starts with one empty entry, so handle 0 is taken
// from the start and resolves to null.
struct DcTable {
    std::vector<std::unique_ptr<DeviceContext>> slots = std::vector<std::unique_ptr<DeviceContext>>(1);
    std::vector<HDC> freeSlots;
};
DcTable& dcTable() {
    static DcTable t;
    return t;
}

// Null for handle 0, a deleted context or an index past the table, so callers test one result.
// Slots are reused, so a handle kept after DeleteDC can come to name a later context.
DeviceContext* dcOf(HDC h) {
    DcTable& t = dcTable();
    return h < t.slots.size() ? t.slots[h].get() : nullptr;
}

// Takes the most recently freed slot first and grows the table when none is free. With slots 0 to
// 3 in use and 2 then deleted, the next context gets handle 2 and the one after it 4.
HDC addDc(std::unique_ptr<DeviceContext> dc) {
    DcTable& t = dcTable();
    HDC h;
    if (!t.freeSlots.empty()) {
        h = t.freeSlots.back();
        t.freeSlots.pop_back();
        t.slots[h] = std::move(dc);
    } else {
        h = static_cast<HDC>(t.slots.size());
        t.slots.push_back(std::move(dc));
    }
    return h;
}

// Sets the starting pen, brush and font from the stock objects. A memory context also starts with
// the default stock bitmap, or with none when BitmapStockDefault reports false; other contexts
// leave the bitmap field as DcState sets it.
HDC newDc(std::unique_ptr<DrawingDevice> device, bool memory, HWND window) {
    auto dc = std::make_unique<DeviceContext>();
    dc->memory = memory;
    dc->window = window;
    dc->device = std::move(device);
    dc->s.pen = GetStockObject(kBlackPen);
    dc->s.brush = GetStockObject(kWhiteBrush);
    dc->s.font = GetStockObject(kSystemFont);
    if (memory) dc->s.bitmap = BitmapStockDefault() ? GetStockObject(kDefaultBitmap) : 0;
    return addDc(std::move(dc));
}

// Adjusts the count of contexts that have the object selected; SelectObject reads it to keep a
// bitmap out of a second memory context. A handle that names no object is ignored, so empty fields
// and deleted objects can be passed.
void retain(HGDIOBJ h, int delta) {
    if (GdiObject* o = GdiObjectGet(h)) o->selectedCount += delta;
}

// Facts are asked of the device on each call with the current state, not cached, since what a
// device reports may depend on what is selected. An unknown context gives default facts.
DeviceFacts factsOf(DeviceContext* dc) { return dc ? dc->device->facts(dc->s) : DeviceFacts{}; }
Raster* pixelsOf(DeviceContext* dc) { return dc ? dc->device->pixels(dc->s) : nullptr; }

// Splits a pixel value with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0x102030
// gives red 0x10, green 0x20, blue 0x30.
ColorRef refOfRgb(uint32_t c) { return ColorRefOf((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// The paint of a brush in the context's colours; false for the null brush.
bool brushPaint(const DcState& s, HBRUSH h, PatternPaint* out) {
    // A handle that is not a brush also gives false, and *out is then left untouched. Callers take
    // false as nothing to fill, not as an error.
    BrushObject* b = GdiObjectAs<BrushObject>(h);
    if (!b || b->style == kBrushNull) return false;
    PatternPaint p;
    p.origin = s.brushOrg;
    if (b->style == kBrushPattern) {
        p.solid = false;
        // A pattern takes its two colours from the context at the time of drawing, so a later
        // SetTextColor or SetBkColor changes how the same brush paints.
        p.ink = s.text;
        p.paper = s.bk;
        std::copy(b->rows.begin(), b->rows.end(), p.rows);
        p.colourPattern = b->colourPattern;
        std::copy(b->colours.begin(), b->colours.end(), p.colours);
    } else {
        p.ink = b->color;
    }
    *out = p;
    return true;
}

// A missing pen or the null style returns the default ResolvedPen; the none flag is cleared only
// once a drawable pen is found.
ResolvedPen penOf(const DcState& s) {
    ResolvedPen pen;
    PenObject* p = GdiObjectAs<PenObject>(s.pen);
    if (!p || p->style == kPenNull) return pen;
    pen.none = false;
    pen.width = p->width;
    pen.color = p->color;
    return pen;
}

// A logical region handle's area, for a device (null for a bad handle).
bool regionArea(HRGN rgn, PixelRegion* out) {
    // Copies the pixels, so the result no longer depends on the handle and the caller may delete
    // the region afterwards.
    pixman_region32_t* given = RegionPixels(rgn);
    if (!given) return false;
    pixman_region32_copy(out->get(), given);
    return true;
}

// A device-coordinate area in the logical coordinates of the context.
PixelRegion logicalArea(const DcState& s, const pixman_region32* device) {
    // Moves the whole area by the logical position of device point (0, 0), which is enough because
    // the mapping is a shift without scaling. If that point is logical (5, 3), a device box from
    // (10, 10) becomes one from (15, 13).
    PixelRegion area;
    pixman_region32_copy(area.get(), const_cast<pixman_region32*>(device));
    SysPoint o = s.toLogical({0, 0});
    area.translate(o.x, o.y);
    return area;
}

// Judged by the number of rectangles in the region: none is null, one is simple, two or more is
// complex, so an L shape counts as complex.
int complexityOf(const pixman_region32_t* r) {
    int n = pixman_region32_n_rects(r);
    return n == 0 ? kRegionNull : n == 1 ? kRegionSimple : kRegionComplex;
}

}  // namespace

// The context passed in is not consulted. The new one draws to whichever bitmap is selected into
// it.
HDC CreateCompatibleDC(HDC) { return newDc(RasterDevice::forSelectedBitmap(), true, 0); }

HDC DeviceContextForRaster(Raster* raster, HWND window) {
    return newDc(std::make_unique<RasterDevice>(raster), false, window);
}

// Takes ownership of the device; a null device gives handle 0 and no table entry.
HDC DeviceContextForDevice(std::unique_ptr<DrawingDevice> device) {
    return device ? newDc(std::move(device), false, 0) : 0;
}

// Releases the selection counts of the current state. Saved states are dropped without any release
// because they hold no counts: RestoreDC counts their objects when it brings a state back.
bool DeleteDC(HDC h) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return false;
    retain(dc->s.pen, -1);
    retain(dc->s.brush, -1);
    retain(dc->s.font, -1);
    retain(dc->s.bitmap, -1);
    retain(dc->s.palette, -1);
    // The slot must be emptied before its index is offered for reuse; destroying the context also
    // destroys its device.
    dcTable().slots[h].reset();
    dcTable().freeSlots.push_back(h);
    return true;
}

// Tells each raster device still in the table to let go of a raster, so that no context keeps a
// pointer to it. Contexts on other kinds of device are skipped by the cast.
void DeviceContextsForgetRaster(const Raster* raster) {
    for (auto& dc : dcTable().slots)
        if (dc)
            if (auto* device = dynamic_cast<RasterDevice*>(dc->device.get())) device->forgetRaster(raster);
}

// Keeps a copy of the region in the context and points the state at it, so the caller's handle may
// be deleted afterwards. Handle 0 or a bad region removes the system clip.
void DeviceContextSetSystemClip(HDC h, HRGN rgn) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return;
    bool has = rgn != 0 && regionArea(rgn, &dc->systemClip);
    dc->s.systemClip = has ? &dc->systemClip : nullptr;
}

Raster* DeviceRaster(HDC h) { return pixelsOf(dcOf(h)); }

int DeviceDepth(HDC h) { return factsOf(dcOf(h)).depth; }

// The kind of the object decides which field it replaces. The previous handle is returned so the
// caller can select it back; 0 means failure, and also that the field was empty before.
HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
    DeviceContext* dc = dcOf(h);
    GdiObject* o = GdiObjectGet(object);
    if (!dc || !o) return 0;
    HGDIOBJ* slot = nullptr;
    switch (o->kind) {
    case GdiKind::pen: slot = &dc->s.pen; break;
    case GdiKind::brush: slot = &dc->s.brush; break;
    case GdiKind::font: slot = &dc->s.font; break;
    case GdiKind::bitmap:
        // Only memory contexts accept a bitmap; a window or device context refuses it and keeps
        // its state.
        if (!dc->memory) return 0;
        // A bitmap can be selected into one memory context at a time.
        if (o->selectedCount > 0 && !o->stock && dc->s.bitmap != object) return 0;
        slot = &dc->s.bitmap;
        break;
    // A region is copied into the clip rather than held, so the result here is a region complexity
    // code and not a previous handle, and no selection count changes.
    case GdiKind::region: return static_cast<HGDIOBJ>(SelectClipRgn(h, object));
    default: return 0;
    }
    HGDIOBJ old = *slot;
    // Selecting the current object again returns before the counts are touched.
    if (old == object) return old;
    retain(old, -1);
    retain(object, 1);
    *slot = object;
    return old;
}

// Palette 0 is accepted and deselects. A non-zero handle must be a palette, or nothing changes and
// 0 is returned, which is also the answer when no palette was selected before. The last argument
// has no effect.
HPALETTE SelectPalette(HDC h, HPALETTE palette, bool) {
    DeviceContext* dc = dcOf(h);
    if (!dc || (palette && !GdiObjectAs<PaletteObject>(palette))) return 0;
    HPALETTE old = dc->s.palette;
    retain(old, -1);
    retain(palette, 1);
    dc->s.palette = palette;
    return old;
}

// Reaches the display only when a palette is selected and the display owns the context; otherwise
// 0 is returned and nothing happens. An unknown context gives 0xFFFFFFFF, so failure can be told
// from no change.
uint32_t RealizePalette(HDC h) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return 0xFFFFFFFF;
    return dc->s.palette && DisplayOwnsContext(h) ? DisplayTakePalette(dc->s.palette) : 0;
}

HGDIOBJ GetCurrentObject(HDC h, GdiKind kind) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return 0;
    switch (kind) {
    case GdiKind::pen: return dc->s.pen;
    case GdiKind::brush: return dc->s.brush;
    case GdiKind::font: return dc->s.font;
    case GdiKind::bitmap: return dc->s.bitmap;
    case GdiKind::palette: return dc->s.palette;
    default: return 0;
    }
}

// Answers from the device's facts. Horizontal and vertical resolution share one dpi value, and an
// unknown index gives 0.
int GetDeviceCaps(HDC h, int index) {
    DeviceFacts f = factsOf(dcOf(h));
    switch (index) {
    case kCapHorzRes: return f.width;
    case kCapVertRes: return f.height;
    case kCapBitsPixel: return f.depth;
    case kCapPlanes: return 1;
    case kCapLogPixelsX:
    case kCapLogPixelsY: return f.dpi;
    default: return 0;
    }
}

// Each generated setter stores the value unchecked and returns the one it replaced. A bad handle
// gives 0, which can also be a real old value, such as black for a colour.
#define DC_SETTER(Name, Type, field)            \
    Type Name(HDC h, Type v) {                  \
        DeviceContext* dc = dcOf(h);            \
        if (!dc) return 0;                      \
        Type old = dc->s.field;                 \
        dc->s.field = v;                        \
        return old;                             \
    }
DC_SETTER(SetROP2, int, rop2)
DC_SETTER(SetBkMode, int, bkMode)
DC_SETTER(SetBkColor, ColorRef, bk)
DC_SETTER(SetTextColor, ColorRef, text)
DC_SETTER(SetPolyFillMode, int, polyFill)
DC_SETTER(SetTextAlign, uint32_t, align)
DC_SETTER(SetStretchBltMode, int, stretchMode)
#undef DC_SETTER

int GetROP2(HDC h) { DeviceContext* dc = dcOf(h); return dc ? dc->s.rop2 : 0; }
int GetPolyFillMode(HDC h) { DeviceContext* dc = dcOf(h); return dc ? dc->s.polyFill : 0; }
ColorRef GetBkColor(HDC h) { DeviceContext* dc = dcOf(h); return dc ? dc->s.bk : 0; }
ColorRef GetTextColor(HDC h) { DeviceContext* dc = dcOf(h); return dc ? dc->s.text : 0; }

namespace {
// Shared by the origin setters and MoveToEx; the member pointer picks the field. The old value is
// written out before the new one is stored, and old may be null when the caller has no use for it.
bool setPoint(HDC h, SysPoint DcState::*field, int32_t x, int32_t y, SysPoint* old) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return false;
    if (old) *old = dc->s.*field;
    dc->s.*field = {x, y};
    return true;
}
bool getPoint(HDC h, SysPoint DcState::*field, SysPoint* out) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !out) return false;
    *out = dc->s.*field;
    return true;
}
}  // namespace

bool SetBrushOrgEx(HDC h, int32_t x, int32_t y, SysPoint* old) { return setPoint(h, &DcState::brushOrg, x, y, old); }
bool SetWindowOrgEx(HDC h, int32_t x, int32_t y, SysPoint* old) { return setPoint(h, &DcState::windowOrg, x, y, old); }
bool GetWindowOrgEx(HDC h, SysPoint* out) { return getPoint(h, &DcState::windowOrg, out); }
bool SetViewportOrgEx(HDC h, int32_t x, int32_t y, SysPoint* old) { return setPoint(h, &DcState::viewportOrg, x, y, old); }
bool GetViewportOrgEx(HDC h, SysPoint* out) { return getPoint(h, &DcState::viewportOrg, out); }
bool MoveToEx(HDC h, int32_t x, int32_t y, SysPoint* old) { return setPoint(h, &DcState::pos, x, y, old); }

// Converts the points in place. A count of zero or less changes nothing and still succeeds.
bool LPtoDP(HDC h, SysPoint* pts, int32_t count) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !pts) return false;
    for (int32_t i = 0; i < count; ++i) pts[i] = dc->s.toDevice(pts[i]);
    return true;
}

bool DPtoLP(HDC h, SysPoint* pts, int32_t count) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !pts) return false;
    for (int32_t i = 0; i < count; ++i) pts[i] = dc->s.toLogical(pts[i]);
    return true;
}

int SelectClipRgn(HDC h, HRGN rgn) { return ExtSelectClipRgn(h, rgn, kCombineCopy); }

// The clip is kept in device coordinates, and the region is combined as given, without conversion.
// Handle 0 is valid only with the copy mode, where it removes the clip.
int ExtSelectClipRgn(HDC h, HRGN rgn, int mode) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return kRegionError;
    if (!rgn) {
        if (mode != kCombineCopy) return kRegionError;
        dc->s.hasClip = false;
    } else {
        pixman_region32_t* given = RegionPixels(rgn);
        if (!given) return kRegionError;
        PixelRegion current;
        if (dc->s.hasClip) {
            current = dc->s.clip;
        } else {
            // With no clip set, the other modes start from the whole surface. Excluding a region
            // from an unclipped context therefore leaves the surface minus that region, not an
            // empty clip.
            DeviceFacts f = factsOf(dc);
            if (f.hasSurface) current.setRect(0, 0, f.width, f.height);
        }
        pixman_region32_t* c = current.get();
        switch (mode) {
        case kCombineCopy: pixman_region32_copy(c, given); break;
        case kCombineAnd: pixman_region32_intersect(c, c, given); break;
        case kCombineOr: pixman_region32_union(c, c, given); break;
        case kCombineDiff: pixman_region32_subtract(c, c, given); break;
        // Exclusive or is built as union minus overlap, and the overlap must be taken first
        // because the union overwrites c. On one row, 0..10 with 5..15 has overlap 5..10 and union
        // 0..15, leaving 0..5 and 10..15.
        case kCombineXor: {
            PixelRegion both;
            pixman_region32_intersect(both.get(), c, given);
            pixman_region32_union(c, c, given);
            pixman_region32_subtract(c, c, both.get());
            break;
        }
        // The work so far was done on a copy, so an unknown mode leaves the context's clip as it
        // was.
        default: return kRegionError;
        }
        dc->s.clip = current;
        dc->s.hasClip = true;
    }
    // An unclipped context reports simple, as its drawing area is taken to be one rectangle.
    if (!dc->s.hasClip) return kRegionSimple;
    return complexityOf(dc->s.clip.get());
}

namespace {
int clipWithRect(HDC h, int32_t l, int32_t t, int32_t r, int32_t b, int mode) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return kRegionError;
    // The rectangle arrives in logical coordinates while the clip is in device ones, so both
    // corners are converted before the temporary region is made. ExtSelectClipRgn copies what it
    // needs, so that region can be deleted at once.
    SysPoint a = dc->s.toDevice({l, t}), c = dc->s.toDevice({r, b});
    HRGN rect = CreateRectRgn(a.x, a.y, c.x, c.y);
    int result = ExtSelectClipRgn(h, rect, mode);
    DeleteObject(rect);
    return result;
}
}  // namespace

int IntersectClipRect(HDC h, int32_t l, int32_t t, int32_t r, int32_t b) { return clipWithRect(h, l, t, r, b, kCombineAnd); }
int ExcludeClipRect(HDC h, int32_t l, int32_t t, int32_t r, int32_t b) { return clipWithRect(h, l, t, r, b, kCombineDiff); }

// Gives the bounds, in logical coordinates, of what can be drawn: the surface cut by the system
// clip and the context's clip. Without a surface only the context's own clip counts, and if that
// is missing too the result is an empty box and the null code.
int GetClipBox(HDC h, SysRect* out) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !out) return kRegionError;
    DeviceFacts f = factsOf(dc);
    PixelRegion area;
    if (f.hasSurface) {
        area.setRect(0, 0, f.width, f.height);
        if (dc->s.systemClip) pixman_region32_intersect(area.get(), area.get(), dc->s.systemClip->get());
        if (dc->s.hasClip) pixman_region32_intersect(area.get(), area.get(), dc->s.clip.get());
    } else if (dc->s.hasClip) {
        area = dc->s.clip;
    }
    int n = pixman_region32_n_rects(area.get());
    if (n == 0) {
        *out = {0, 0, 0, 0};
        return kRegionNull;
    }
    // The extents enclose all the rectangles, so for a complex area the box can include points
    // that are clipped out. The return code tells the caller which case applies.
    const pixman_box32_t* e = pixman_region32_extents(area.get());
    SysPoint a = dc->s.toLogical({e->x1, e->y1}), b = dc->s.toLogical({e->x2, e->y2});
    *out = {a.x, a.y, b.x, b.y};
    return n == 1 ? kRegionSimple : kRegionComplex;
}

// Returns 1 with the clip copied in device coordinates, 0 when no clip is set, and -1 for a bad
// handle. On 0 the caller's region keeps its old contents.
int GetClipRgn(HDC h, HRGN rgn) {
    DeviceContext* dc = dcOf(h);
    pixman_region32_t* out = RegionPixels(rgn);
    if (!dc || !out) return -1;
    if (!dc->s.hasClip) return 0;
    pixman_region32_copy(out, dc->s.clip.get());
    return 1;
}

// Serves the system clip alone, with the same three results as GetClipRgn; any other selector
// gives -1.
int GetRandomRgn(HDC h, HRGN rgn, int which) {
    DeviceContext* dc = dcOf(h);
    pixman_region32_t* out = RegionPixels(rgn);
    if (!dc || !out || which != SYSRGN) return -1;
    if (!dc->s.systemClip) return 0;
    pixman_region32_copy(out, dc->s.systemClip->get());
    return 1;
}

// Pushes a copy of the state and returns the new depth, counted from 1, which RestoreDC accepts as
// a level. 0 means failure. Selection counts stay with the current state.
int SaveDC(HDC h) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return 0;
    dc->saved.push_back(dc->s);
    return static_cast<int>(dc->saved.size());
}

bool RestoreDC(HDC h, int which) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return false;
    int depth = static_cast<int>(dc->saved.size());
    // A negative value counts back from the newest state. At depth 3, -1 gives 3 + (-1) + 1 = 3,
    // the newest, and -3 gives 1, the oldest. Zero, or a value beyond either end, is refused by
    // the next check.
    int target = which < 0 ? depth + which + 1 : which;  // the state saved at that depth
    if (target < 1 || target > depth) return false;
    DcState s = dc->saved[target - 1];
    // Removes the restored state and those saved after it: restoring level 1 of 3 empties the
    // stack.
    dc->saved.resize(target - 1);
    // Selection counts follow the objects of the state that becomes current.
    for (auto field : {&DcState::pen, &DcState::brush, &DcState::font, &DcState::bitmap, &DcState::palette}) {
        retain(dc->s.*field, -1);
        // An object may have been deleted since the state was saved, as saved states do not count
        // as selections. Such a field falls back to its DcState default instead of bringing back a
        // dead handle.
        if (!GdiObjectGet(s.*field)) s.*field = DcState{}.*field;
        retain(s.*field, 1);
    }
    s.systemClip = dc->s.systemClip;  // the context's, not the saved state's
    dc->s = s;
    return true;
}

void DeviceContextBlendMask(HDC h, const uint8_t* mask, int32_t stride, int32_t width, int32_t height, SysPoint at,
                            ColorRef color) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !mask) return;
    // The position comes in device coordinates, while the device expects logical ones along with
    // the state, so it is converted back first.
    dc->device->blendMask(dc->s, {mask, stride, width, height}, dc->s.toLogical(at), color);
}

void DeviceContextPaintArea(HDC h, const pixman_region32* area, const PatternPaint& p, int rop) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !area) return;
    // The area is given in device coordinates and shifted to logical ones, the form the region
    // calls here use for paintRegion.
    dc->device->paintRegion(dc->s, logicalArea(dc->s, area), p, rop);
}

// Draws from the current position and then moves it to the end point, so successive calls form a
// connected line. Polyline neither reads nor moves that position.
bool LineTo(HDC h, int32_t x, int32_t y) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return false;
    SysPoint pts[2] = {dc->s.pos, {x, y}};
    dc->device->polyline(dc->s, penOf(dc->s), pts, 2, false);
    dc->s.pos = {x, y};
    return true;
}

bool Polyline(HDC h, const SysPoint* pts, int32_t count) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !pts) return false;
    dc->device->polyline(dc->s, penOf(dc->s), pts, count, false);
    return true;
}

bool Rectangle(HDC h, int32_t l, int32_t t, int32_t r, int32_t b) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return false;
    // Corners may come in any order; they are sorted so the device receives left <= right and top
    // <= bottom.
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    PatternPaint fill;
    // A null fill pointer tells the device to draw the outline alone, which is how a null brush
    // gives a hollow shape.
    bool filled = brushPaint(dc->s, dc->s.brush, &fill);
    dc->device->rectangle(dc->s, penOf(dc->s), filled ? &fill : nullptr, {l, t, r, b});
    return true;
}

bool PolyPolygon(HDC h, const SysPoint* pts, const int32_t* counts, int32_t polygons) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !pts || !counts || polygons < 1) return false;
    // A negative count would walk backwards through the point array, so one bad entry refuses the
    // whole call before anything is drawn. Zero counts pass.
    if (std::any_of(counts, counts + polygons, [](int32_t n) { return n < 0; })) return false;
    PatternPaint fill;
    bool filled = brushPaint(dc->s, dc->s.brush, &fill);
    dc->device->polyPolygon(dc->s, penOf(dc->s), filled ? &fill : nullptr, pts, counts, polygons);
    return true;
}

// A single polygon is passed as a list of one, with the address of the local count as the list.
bool Polygon(HDC h, const SysPoint* pts, int32_t count) { return PolyPolygon(h, pts, &count, 1); }

// A null brush paints nothing but still counts as success; 0 is returned just for a bad context or
// a null rectangle.
int FillRect(HDC h, const SysRect* r, HBRUSH brush) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !r) return 0;
    PatternPaint p;
    if (brushPaint(dc->s, brush, &p))
        dc->device->paintRegion(dc->s, orderedRectRegion(r->left, r->top, r->right, r->bottom), p, kRopCopyPen);
    return 1;
}

bool FillRgn(HDC h, HRGN rgn, HBRUSH brush) {
    DeviceContext* dc = dcOf(h);
    PixelRegion area;
    if (!dc || !regionArea(rgn, &area)) return false;
    PatternPaint p;
    if (brushPaint(dc->s, brush, &p)) dc->device->paintRegion(dc->s, area, p, kRopCopyPen);
    return true;
}

// Differs from FillRgn in using the context's own brush and its raster operation, where FillRgn
// takes a brush argument and copies it over the pixels.
bool PaintRgn(HDC h, HRGN rgn) {
    DeviceContext* dc = dcOf(h);
    PixelRegion area;
    if (!dc || !regionArea(rgn, &area)) return false;
    PatternPaint p;
    if (brushPaint(dc->s, dc->s.brush, &p)) dc->device->paintRegion(dc->s, area, p, dc->s.rop2);
    return true;
}

// Shrinks a copy of the region by the frame size, subtracts it from the original and fills what
// remains. The caller's region is left unchanged, and both temporary regions are deleted whether
// or not the fill succeeds.
bool FrameRgn(HDC h, HRGN rgn, HBRUSH brush, int32_t width, int32_t height) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !RegionPixels(rgn)) return false;
    HRGN inner = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(inner, rgn, 0, kCombineCopy);
    RegionInset(inner, width, height);
    HRGN frame = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(frame, rgn, inner, kCombineDiff);
    bool ok = FillRgn(h, frame, brush);
    DeleteObject(inner);
    DeleteObject(frame);
    return ok;
}

int FrameRect(HDC h, const SysRect* r, HBRUSH brush) {
    if (!r) return 0;
    HRGN rgn = CreateRectRgnIndirect(r);
    bool ok = FrameRgn(h, rgn, brush, 1, 1);
    DeleteObject(rgn);
    return ok ? 1 : 0;
}

bool InvertRgn(HDC h, HRGN rgn) {
    DeviceContext* dc = dcOf(h);
    PixelRegion area;
    if (!dc || !regionArea(rgn, &area)) return false;
    // The operation inverts the destination and takes no colour from the paint, so a default paint
    // will do. Inverting the same area twice restores it.
    dc->device->paintRegion(dc->s, area, PatternPaint{}, kRopNot);
    return true;
}

bool InvertRect(HDC h, const SysRect* r) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !r) return false;
    dc->device->paintRegion(dc->s, orderedRectRegion(r->left, r->top, r->right, r->bottom), PatternPaint{}, kRopNot);
    return true;
}

// Inverts alternate pixels along the border, so a second call with the same rectangle erases the
// first. Empty or reversed rectangles are refused rather than reordered.
bool DrawFocusRect(HDC h, const SysRect* r) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !r || r->right <= r->left || r->bottom <= r->top) return false;
    auto dot = [&](int32_t x, int32_t y) {
        // Pixels whose coordinates add up to an even number are inverted. For the rectangle 0, 0,
        // 4, 3 these are (0,0), (2,0), (0,2), (2,2) and (3,1).
        if (((x + y) & 1) == 0)
            dc->device->paintRegion(dc->s, PixelRegion(x, y, x + 1, y + 1), PatternPaint{}, kRopNot);
    };
    for (int32_t x = r->left; x < r->right; ++x) {
        dot(x, r->top);
        // In a rectangle one pixel high the top and bottom rows are the same; inverting it again
        // would wipe out the dots just drawn.
        if (r->bottom - 1 > r->top) dot(x, r->bottom - 1);
    }
    // The corners belong to the horizontal runs, so the sides start one pixel in at both ends to
    // avoid inverting a corner twice.
    for (int32_t y = r->top + 1; y < r->bottom - 1; ++y) {
        dot(r->left, y);
        if (r->right - 1 > r->left) dot(r->right - 1, y);
    }
    return true;
}

// Returns the colour read back from the surface, which differs from the one asked for if the pixel
// was clipped or stored at a lower depth. It is 0xFFFFFFFF when the point cannot be read.
ColorRef SetPixel(HDC h, int32_t x, int32_t y, ColorRef c) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return 0xFFFFFFFF;
    PatternPaint p;
    p.ink = c;
    dc->device->paintRegion(dc->s, PixelRegion(x, y, x + 1, y + 1), p, kRopCopyPen);
    return GetPixel(h, x, y);
}

ColorRef GetPixel(HDC h, int32_t x, int32_t y) {
    DeviceContext* dc = dcOf(h);
    Raster* r = pixelsOf(dc);
    if (!r) return 0xFFFFFFFF;
    SysPoint d = dc->s.toDevice({x, y});
    // Bounds are tested after conversion, in device coordinates. The clip is not consulted, so a
    // clipped pixel can still be read.
    if (d.x < 0 || d.y < 0 || d.x >= r->width() || d.y >= r->height()) return 0xFFFFFFFF;
    return refOfRgb(r->rgb(d.x, d.y));
}

namespace {
// A block transfer through the context's device; the source counts only where the
// operation reads it, and must then have pixels.
bool transfer(HDC h, int32_t x, int32_t y, int32_t w, int32_t hgt, BlitSource src, uint32_t rop) {
    DeviceContext* dc = dcOf(h);
    if (!dc) return false;
    // Dropping an unneeded source lets operations such as a plain fill succeed with a missing or
    // invalid source context.
    if (!ropUsesSource(rop)) src.raster = nullptr;
    else if (!src.raster || !src.raster->valid()) return false;
    PatternPaint brush;
    bool hasBrush = brushPaint(dc->s, dc->s.brush, &brush);
    return dc->device->transfer(dc->s, x, y, w, hgt, src, hasBrush ? &brush : nullptr, rop);
}
}  // namespace

bool PatBlt(HDC h, int32_t x, int32_t y, int32_t w, int32_t hgt, uint32_t rop) {
    // There is no source argument here, so operations that need one are refused up front.
    if (ropUsesSource(rop)) return false;
    return transfer(h, x, y, w, hgt, BlitSource{}, rop);
}

bool BitBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, uint32_t rop) {
    // A plain copy is a stretch whose source and destination sizes match.
    return StretchBlt(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

bool StretchBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy,
                int32_t sw, int32_t sh, uint32_t rop) {
    BlitSource s;
    // A bad source handle is not an error yet: the raster stays null, and transfer fails only if
    // the operation reads it. The source point is mapped with the source context's origins, not
    // the destination's.
    if (DeviceContext* sdc = dcOf(src)) {
        s.raster = pixelsOf(sdc);
        SysPoint d = sdc->s.toDevice({sx, sy});
        s.x = d.x;
        s.y = d.y;
        // The source context's background colour travels with the pixels for the device to use.
        s.bk = sdc->s.bk;
    }
    s.w = sw;
    s.h = sh;
    return transfer(dst, x, y, w, h, s, rop);
}

int32_t StretchDIBits(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                      int32_t sw, int32_t sh, const void* bits, const DibHeader* info, uint32_t usage,
                      uint32_t rop) {
    BlitSource s;
    Raster source;
    if (ropUsesSource(rop)) {
        void* pixels = nullptr;
        HBITMAP b = CreateDIBSection(0, info, usage, &pixels);
        Raster* r = BitmapRaster(b);
        if (!r || !bits) {
            DeleteObject(b);
            return 0;
        }
        // Reads the byte count of the whole image described by the header, even when only part of
        // it is drawn, so the caller's buffer must hold all of it.
        std::copy_n(static_cast<const uint8_t*>(bits), r->byteCount(), r->bits());
        // The copy is taken before the section is deleted, and source must stay in scope until
        // transfer returns because s.raster points at it.
        source = *r;
        DeleteObject(b);
        // A bottom-up section counts source rows from its bottom edge.
        s.raster = &source;
        s.x = sx;
        // With a height of 10, sy 2 and sh 3, the first row in top-down terms is 10 - 2 - 3 = 5.
        s.y = source.bottomUp() ? source.height() - sy - sh : sy;
    }
    s.w = sw;
    s.h = sh;
    // Success is reported as the destination height without its sign, so a mirrored transfer with
    // h = -20 returns 20.
    return transfer(dst, x, y, w, h, s, rop) ? std::abs(h) : 0;
}

bool DeviceContextCopyRaster(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, const Raster* src, int32_t sx,
                             int32_t sy, int32_t sw, int32_t sh, uint32_t rop, const ColorRef* transparent) {
    BlitSource s;
    s.raster = src;
    s.x = sx;
    s.y = sy;
    s.w = sw;
    s.h = sh;
    // The transparent colour is optional; it is copied into the source description, so the pointer
    // is needed just for this call.
    if (transparent) {
        s.skipColour = true;
        s.skip = *transparent;
    }
    return transfer(dst, x, y, w, h, s, rop);
}

bool GetTextExtentPoint32A(HDC h, const char* text, int32_t length, SysSize* out) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !text || !out || length < 0) return false;
    *out = dc->device->textExtent(dc->s, {text, static_cast<size_t>(length)});
    return true;
}

// Returns the text unchanged when it fits. Otherwise it searches for the longest start that fits
// with the one-byte ellipsis added.
std::string ShortenTextToWidth(HDC dc, std::string_view text, int32_t width) {
    auto widthOf = [dc](std::string_view t) {
        // The extent starts at zero, so a failed measurement counts as width 0.
        SysSize extent{};
        GetTextExtentPoint32A(dc, t.data(), int32_t(t.size()), &extent);
        return extent.cx;
    };
    if (widthOf(text) <= width) return std::string(text);
    // The longest start that fits with the ellipsis: widths grow with the length.
    size_t low = 0, high = text.size();
    while (low < high) {
        // Rounds up so that low = mid always advances; rounding down with low 3 and high 4 would
        // repeat forever. For six characters of 10, an ellipsis of 10 and width 40, mid is 3 (40,
        // fits), 5 (60, too wide), then 4 (50, too wide), leaving three characters.
        const size_t mid = (low + high + 1) / 2;
        std::string trial = std::string(text.substr(0, mid)) + '\x85';
        if (widthOf(trial) <= width) low = mid;
        else high = mid - 1;
    }
    std::string shortened = std::string(text.substr(0, low)) + '\x85';
    // low = 0 was never measured in the loop, so the ellipsis alone may still be too wide; the
    // result is then empty.
    return widthOf(shortened) <= width ? shortened : std::string();
}

bool GetTextMetricsA(HDC h, TextMetrics* out) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !out) return false;
    *out = dc->device->textMetrics(dc->s);
    return true;
}

bool ExtTextOutA(HDC h, int32_t x, int32_t y, uint32_t options, const SysRect* rect, const char* text,
                 int32_t length, const int32_t* advances) {
    DeviceContext* dc = dcOf(h);
    if (!dc || length < 0 || (length > 0 && !text)) return false;
    if (rect && (options & kEtoOpaque)) {
        PatternPaint bk;
        bk.ink = dc->s.bk;
        const SysPoint a = dc->s.toDevice({rect->left, rect->top}), b = dc->s.toDevice({rect->right, rect->bottom});
        dc->device->paintRegion(dc->s, orderedRectRegion(a.x, a.y, b.x, b.y), bk, kRopCopyPen);
    }
    // An empty text ends here, before the clip or the current position is touched.
    if (length == 0) return true;
    // The text cut to the rectangle for this call alone.
    const DcState before = dc->s;
    // This narrows the context's real clip, which is why the whole state was copied first and is
    // put back after drawing.
    if (rect && (options & kEtoClipped)) IntersectClipRect(h, rect->left, rect->top, rect->right, rect->bottom);
    const bool updateCp = dc->s.align & kTaUpdateCp;
    // With the update flag set, the text starts at the current position and the x and y arguments
    // are ignored.
    const SysPoint at = updateCp ? dc->s.pos : SysPoint{x, y};
    const std::string_view chars{text, static_cast<size_t>(length)};
    const int32_t advance = advances ? dc->device->positionedText(dc->s, at, chars, advances)
                                     : dc->device->text(dc->s, at, chars);
    const SysPoint pos = dc->s.pos;
    dc->s = before;
    // The position must be set after the state is restored, or the restore would undo it. Text of
    // advance 30 from x 100 leaves x at 130 and y unchanged.
    if (updateCp) dc->s.pos = {pos.x + advance, pos.y};
    return true;
}

bool TextOutA(HDC h, int32_t x, int32_t y, const char* text, int32_t length) {
    DeviceContext* dc = dcOf(h);
    if (!dc || !text || length < 0) return false;
    bool updateCp = dc->s.align & kTaUpdateCp;
    SysPoint at = updateCp ? dc->s.pos : SysPoint{x, y};
    int32_t advance = dc->device->text(dc->s, at, {text, static_cast<size_t>(length)});
    // Moves just x, so the next call carries on along the same line.
    if (updateCp) dc->s.pos.x = at.x + advance;
    return true;
}
