#include "items/picture_regions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "colour/device_colours.h"
#include "document/layout_view.h"
#include "geometry/path_conversion.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_handle.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_transform.h"
#include "items/item_object.h"
#include "items/picture_box_contents.h"
#include "items/picture_box_item.h"
#include "items/render_devices.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
#include "toolbox/path_object.h"

namespace {

// Each box's region list and selection shape, by the box (a box lets go of its own when
// it goes, so no later box at its address finds them).
struct RegionStoreEntry {
    Handle list;
    Handle selection;
};
using RegionKey = const ItemObject*;
std::map<RegionKey, RegionStoreEntry>& regionStore() {
    static std::map<RegionKey, RegionStoreEntry> store;
    return store;
}
RegionKey keyOf(const ItemObject& box) { return &box; }

bool listFitsItsBlock(Handle list);
ShapeHandle usableShape(uint32_t ref);

// Lists handed out and not yet released, each with its count of opens and whether it was
// let go of meanwhile: a hook that replaces or removes a list while its regions are
// walked leaves it to its reader until the release.
struct OpenList {
    Handle list;
    int32_t opens;
    bool letGo;
};
std::vector<OpenList>& openLists() {
    static std::vector<OpenList> lists;
    return lists;
}
OpenList* openListOf(Handle list) {
    for (OpenList& open : openLists())
        if (open.list == list) return &open;
    return nullptr;
}

// A list goes with the shapes its entries name, at its last release while it is open.
void disposeRegionList(Handle list) {
    if (OpenList* open = list ? openListOf(list) : nullptr) {
        open->letGo = true;
        return;
    }
    if (list && HandleIsValid(list) && HandleSize(list) >= int32_t{sizeof(PictureRegionListHead)}) {
        const auto* head = HandleAs<const PictureRegionListHead>(list);
        const auto* entries = reinterpret_cast<const PictureRegionEntry*>(*list + sizeof *head);
        // Every block an entry in the list's block names goes, a damaged shape too (only a
        // stale one is left), also when the count runs past the block.
        const int64_t inBlock = (HandleSize(list) - int64_t{sizeof *head}) / int64_t{sizeof(PictureRegionEntry)};
        for (int64_t i = 0, n = std::min<int64_t>(head->count, inBlock); i < n; ++i)
            if (const Handle shape = Handle::fromRef(entries[i].shape); shape && HandleIsValid(shape))
                HandleDispose(shape);
    }
    HandleDispose(list);
}

void replaceHandle(Handle* slot, Handle with, void (*dispose)(Handle)) {
    if (*slot && *slot != with) dispose(*slot);
    *slot = with;
}

// Whether a list's block holds its head and every entry its count names.
bool listFitsItsBlock(Handle list) {
    if (!list || !HandleIsValid(list)) return false;
    const int64_t size = HandleSize(list);
    if (size < int64_t{sizeof(PictureRegionListHead)}) return false;
    const auto* head = HandleAs<const PictureRegionListHead>(list);
    return int64_t{sizeof(PictureRegionListHead)} + int64_t{head->count} * int64_t{sizeof(PictureRegionEntry)} <= size;
}

// A shape Handle a module put in an entry, when it names a whole shape block.
ShapeHandle usableShape(uint32_t ref) {
    const ShapeHandle shape = Handle::fromRef(ref);
    return shape && HandleIsValid(shape) && shapeFitsItsBlock(shape) ? shape : ShapeHandle{};
}

// The view's modules all show their regions: a view keeps no per-module setting.
bool RegionModuleShown(const LayoutView*, uint32_t) { return true; }

// A canvas matrix in 16.16; false when a value does not fit.
bool fixedOfCanvasMatrix(const CanvasMatrix& m, FixedMatrix* out) {
    constexpr double kWideUnit = 4294967296.0;
    const double v[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    for (double x : v)
        if (!std::isfinite(x) || std::fabs(x) > 32767.0) return false;
    WideMatrix w{};
    w.a = std::llround(m.a * kWideUnit), w.b = std::llround(m.b * kWideUnit);
    w.c = std::llround(m.c * kWideUnit), w.d = std::llround(m.d * kWideUnit);
    w.tx = std::llround(m.tx * kWideUnit), w.ty = std::llround(m.ty * kWideUnit);
    return narrowMatrix(w, out);
}

CanvasColour canvasColourOf(uint16_t red, uint16_t green, uint16_t blue, double opacity) {
    DeviceColour c;
    deviceColourFromRGB16(&c, red, green, blue, opacity);
    return {c.red, c.green, c.blue, c.alpha};
}

}  // namespace

bool ItemIsEditable(const ItemObject& box) { return !box.editLock.locked(); }

bool ItemsRelated(const LayoutView* view, const ItemObject& box) {
    return !view || view->documentId() == box.itemDocumentId();
}

void attachPictureRegions(const ItemObject& box, Handle list) {
    RegionStoreEntry& entry = regionStore()[keyOf(box)];
    replaceHandle(&entry.list, list, disposeRegionList);
}

void attachPictureSelectionShape(const ItemObject& box, Handle shape) {
    RegionStoreEntry& entry = regionStore()[keyOf(box)];
    replaceHandle(&entry.selection, shape, HandleDispose);
}

void detachPictureRegions(const ItemObject& box) {
    auto it = regionStore().find(keyOf(box));
    if (it == regionStore().end()) return;
    disposeRegionList(it->second.list);
    HandleDispose(it->second.selection);
    regionStore().erase(it);
}

int32_t PictureRegionsOpen(const ItemObject& box, Handle* list) {
    if (list) *list = nullptr;
    auto it = regionStore().find(keyOf(box));
    if (!list || it == regionStore().end() || !listFitsItsBlock(it->second.list)) return -1;
    *list = it->second.list;
    if (OpenList* open = openListOf(*list))
        ++open->opens;
    else
        openLists().push_back({*list, 1, false});
    return 0;
}

void PictureRegionsRelease(const ItemObject&, Handle list) {
    OpenList* open = list ? openListOf(list) : nullptr;
    if (!open || --open->opens > 0) return;
    const bool letGo = open->letGo;
    openLists().erase(openLists().begin() + (open - openLists().data()));
    if (letGo) disposeRegionList(list);
}

Handle PictureSelectionShape(const ItemObject& box) {
    auto it = regionStore().find(keyOf(box));
    return it == regionStore().end() ? Handle{} : usableShape(it->second.selection.ref());
}

uint8_t askPictureRegionsShown(RenderDevice& device, PictureBoxItem& box, uint8_t* out) {
    if (countHookHandlers(kHookPictureRegionsShown) <= 0) return 0;
    PictureRegionsShownBlock block{};
    const LentObjectRef boxRef(&box);
    const LentObjectRef viewRef(device.deviceView());
    block.box = boxRef.ref();
    block.view = viewRef.ref();
    callHookHandlers(kHookAllModules, kHookPictureRegionsShown, &block, 0, nullptr);
    if (out && *out != 0) *out = block.secondAnswer;
    return block.answer;
}

void drawPictureRegions(RenderDevice& device, PictureBoxItem& box) {
    RenderCanvas* canvas = device.deviceCanvas();
    const LayoutView* view = device.deviceView();
    if (!canvas || !ItemIsEditable(box)) return;
    // No region editor is ever the current item, so a box that is not current asks.
    if (!(view && view->currentItem() == &box)) {
        uint8_t second = 0;
        if (askPictureRegionsShown(device, box, &second) == 0) return;
    }
    if (!ItemsRelated(view, box)) return;
    CanvasMatrix placement;
    if (!picturePlacement(box, &placement)) return;

    VisitDrawingGuard guard(canvas, &box);
    const CanvasMatrix page = canvas->matrix();
    canvas->setMatrix(multiplyCanvasMatrix(page, placement));
    const LentObjectRef boxRef(&box);

    Handle list;
    // The list is released last, also when a drawing error leaves early.
    struct ReleaseList {
        const ItemObject& box;
        const Handle& list;
        ~ReleaseList() {
            if (list) PictureRegionsRelease(box, list);
        }
    } release{box, list};
    ShapeHandle selection, scratch;
    if (PictureRegionsOpen(box, &list) == 0) {
        const HandleLockScope locked(list);
        // The selection lies on the page: it is taken into the picture's coordinates, where
        // the regions lie.
        CanvasMatrix toPicture;
        FixedMatrix inverse;
        if (ShapeHandle pageSelection = PictureSelectionShape(box);
            pageSelection && invertCanvasMatrix(placement, &toPicture) && fixedOfCanvasMatrix(toPicture, &inverse)) {
            selection = newEmptyShape();
            if (selection) {
                copyShapeData(pageSelection, selection);
                transformShape(selection, &inverse);
            }
        }
        scratch = newEmptyShape();
        if (scratch) {
            if (countHookHandlers(kHookBeforePictureRegions) > 0) {
                BeforePictureRegionsBlock before{};
                before.box = boxRef.ref();
                callHookHandlers(kHookAllModules, kHookBeforePictureRegions, &before, 0, nullptr);
            }
            // Handlers may have changed the list: its head and entries are read afresh.
            for (uint16_t i = 0; listFitsItsBlock(list) && i < HandleAs<PictureRegionListHead>(list)->count; ++i) {
                const PictureRegionListHead head = *HandleAs<PictureRegionListHead>(list);
                PictureRegionEntry* entry = reinterpret_cast<PictureRegionEntry*>(*list + sizeof head) + i;
                if (!RegionModuleShown(view, entry->moduleId)) continue;
                ShapeHandle shape = usableShape(entry->shape);
                if (!shape) continue;
                normaliseShape({&shape, 2, 0, 0});
                entry->shape = shape.ref();
                if (!(selection && isShapeSimple(selection) && isShapeSimple(shape) &&
                      intersectShapes(selection, shape, scratch)))
                    clearShape(scratch);
                const bool selected = entry->regionId == head.selectedRegion;
                if (contourCount(shape) > 0 && !selected) {
                    std::unique_ptr<PathObject> outline(shapeToRegion(&shape));
                    if (outline)
                        canvas->strokePath(*outline,
                                           canvasColourOf(entry->colour[0], entry->colour[1], entry->colour[2],
                                                          kRegionOpacity),
                                           kRegionPenWidth, {});
                }
                PictureRegionBlock block{};
                if (countHookHandlers(kHookPictureRegion) > 0) {
                    block.box = boxRef.ref();
                    block.regionId = entry->regionId;
                    block.shape = shape.ref();
                    block.selection = scratch.ref();
                    block.selected = selected ? 1 : 0;
                    moduleSend(entry->moduleId, kHookPictureRegion, &block, 0, 0);
                }
                if (drawingTarget == kDrawForScreen && block.drawn == 0 && contourCount(scratch) > 0) {
                    std::unique_ptr<PathObject> inside(shapeToRegion(&scratch));
                    if (inside)
                        canvas->fillPath(*inside, canvasColourOf(kRegionSelectionRgb[0], kRegionSelectionRgb[1],
                                                                 kRegionSelectionRgb[2], kRegionSelectionOpacity));
                }
            }
        }
    }
    HandleDispose(scratch);
    if (countHookHandlers(kHookAfterPictureRegions) > 0) {
        AfterPictureRegionsBlock after{};
        const LentObjectRef deviceRef(&device);
        after.box = boxRef.ref();
        after.device = deviceRef.ref();
        callHookHandlers(kHookAllModules, kHookAfterPictureRegions, &after, 0, nullptr);
    }
    HandleDispose(selection);
}
