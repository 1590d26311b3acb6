/*
 * Keeps each guide list as one handle: an 8-byte head of counts, then 40-byte records in three
 * runs, vertical, horizontal and other. The counts are checked against the handle's size before a
 * run is worked out from them, so a change must leave both in step. Inserting and clearing find
 * the list through its slot in the spread, edit it in place, then raise a hook with a private copy
 * and tell the document. A list owns the extra data and shapes its records refer to, so they are
 * copied on the way in and disposed of on the way out.
 */
#include "document/ruler_guides.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/item_notification.h"
#include "document/document_record.h"
#include "document/modified_history.h"
#include "document/modified_state.h"
#include "document/page_setup_values.h"
#include "document/print_layout_type.h"
#include "geometry/fixed_values.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_handle.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "document/document_listener.h"
#include "items/line_frame_geometry.h"
#include "modules/hook_bus.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "undo/page_undo_records.h"

namespace {

// Hook blocks: two zero words, then the fields.
struct GuidesClearedBlock {
    uint32_t zero[2];
    int16_t kind;
    uint16_t fill;
    uint32_t reserved;
    // Filled by raiseGuideHookWithCopy, and only when the hook has handlers; callers leave it 0.
    uint32_t list;
};

constexpr OSErr kNullVariable = -109;

// Points into the handle's block without any check, so validate the list first and take the
// pointer again after a resize.
GuideRecord* recordsOf(Handle list) { return reinterpret_cast<GuideRecord*>(*list + kElementTableHead); }


void documentGuidesChanged(DocumentRecord& document) {
    setDocumentModifiedState(document, kStateEdited);
    // A box being typed in keeps drawings of what lies around it, the guides among them.
    clearEditCacheUnlessSuspended(deferredCompositionSet());
    InvalidateDocumentViews(document.documentIndex, 0);
}

// Compares only the geometry; flags, colour and position play no part. Kinds not listed here are
// equal as soon as their kind numbers match.
bool sameGeometry(const GuideRecord& a, const GuideRecord& b) {
    if (a.geometryKind != b.geometryKind) return false;
    const int16_t k = a.geometryKind;
    // These kinds keep a shape handle in the first geometry word. The same handle, or none on both
    // sides, is equal at once; two different handles are compared by their shapes, and a handle
    // never equals none.
    if (k == 3 || k == 4 || k == 10 || k == 11) {
        uint32_t x, y;
        std::memcpy(&x, a.geometry, 4);
        std::memcpy(&y, b.geometry, 4);
        const ShapeHandle sx = ShapeHandle::fromRef(x), sy = ShapeHandle::fromRef(y);
        return x == y || (sx && sy && shapesEqual(sx, sy));
    }
    if (k == 1 || k == 2) return std::memcmp(a.geometry, b.geometry, 16) == 0;
    if (k >= 6 && k <= 8) return std::memcmp(a.geometry, b.geometry, 20) == 0;
    if (k == 5 || k == 9) return std::memcmp(a.geometry, b.geometry, 16) == 0;
    return true;
}

}  // namespace

bool guideListCounts(Handle list, GuideCounts* out) {
    // The counts cannot be read from less than a whole head, so this test must come before the
    // copies.
    if (!list || HandleSize(list) < kElementTableHead) return false;
    GuideCounts c;
    std::memcpy(&c.vertical, *list, 2);
    std::memcpy(&c.horizontal, *list + 2, 2);
    std::memcpy(&c.other, *list + 4, 2);
    if (c.vertical > kMostGuidesOfAKind || c.horizontal > kMostGuidesOfAKind || c.other > kMostGuidesOfAKind) return false;
    // Counts of 2, 1 and 0 need exactly 8 + 3 x 40 = 128 bytes. A list of any other size is
    // refused whole, and out is left untouched.
    if (HandleSize(list) != kElementTableHead + c.total() * kElementSize) return false;
    if (out) *out = c;
    return true;
}

// The result is a plain copy: its shape and extra data still belong to the list and must not be
// disposed of through it.
GuideRecord guideRecordAt(Handle list, int32_t index) {
    GuideCounts c;
    if (!guideListCounts(list, &c) || index < 0 || index >= c.total()) return GuideRecord{};
    GuideRecord r;
    std::memcpy(&r, recordsOf(list) + index, sizeof r);
    return r;
}

// With counts 2, 3 and 1 the runs start at 0, 2 and 5. A kind that is neither vertical nor
// horizontal is taken as other, so callers check the range themselves.
int32_t guideRunStart(const GuideCounts& c, int16_t kind) {
    return kind == kGuideVertical ? 0 : kind == kGuideHorizontal ? c.vertical : int32_t{c.vertical} + c.horizontal;
}

int32_t guideRunCount(const GuideCounts& c, int16_t kind) {
    return kind == kGuideVertical ? c.vertical : kind == kGuideHorizontal ? c.horizontal : c.other;
}

Handle* guideListSlot(SpreadRecord& spread, int32_t location) {
    const int32_t page = location & 0xFFFF, upper = (location >> 16) & 0xFFFF;
    // Either half can name the pasteboard. Below the limit the page index also fits the 16-bit
    // cast that follows.
    if (page >= kPasteboardLocation || upper >= kPasteboardLocation) return &spread.clipRecords;
    PageEntry* entry = spreadPageEntry(spread, static_cast<int16_t>(page));
    return entry ? &entry->elements : nullptr;
}

Handle guideListOf(SpreadRecord& spread, int32_t location, bool make) {
    Handle* slot = guideListSlot(spread, location);
    if (!slot) return Handle();
    // A cleared head has three zero counts and the size to match, so guideListCounts accepts it as
    // an empty list. It is stored in the spread's own slot and stays there even if the insertion
    // that asked for it fails.
    if (!*slot && make) *slot = HandleNewClear(kElementTableHead);
    return *slot;
}

// The handle that was in the variable is not disposed of. raiseGuideHookWithCopy relies on this:
// it passes a second variable holding the document's list, which must survive the call. A variable
// without a list succeeds and stays empty.
OSErr duplicateGuideList(Handle* list) {
    if (!list) return kNullVariable;
    if (!*list) return noErr;
    Handle copy = duplicateClipRecords(*list);
    if (!copy) return memFullErr;
    *list = copy;
    return noErr;
}

void disposeGuideList(Handle* list) {
    if (list) disposeElementTable(list);
}

bool isNewGuide(int16_t kind, const GuideRecord& record, const GuideRecord* first, int32_t count) {
    for (int32_t i = 0; first && i < count; ++i) {
        GuideRecord r;
        std::memcpy(&r, first + i, sizeof r);
        // Other guides have no single position to compare, so their geometry decides.
        if (kind == kGuideOther) {
            if (sameGeometry(r, record)) return false;
            continue;
        }
        const Fixed at = r.position;
        // Stored guides at a negative position are never matched.
        if (at < 0) continue;
        // Widened to 64 bits so that the difference of two far positions cannot overflow. The
        // limit is inclusive: 16 units apart is the same guide, 17 is a new one.
        if (std::abs(int64_t{at} - record.position) <= kSameGuideDistance) return false;
    }
    return true;
}

GuidePick nearestGuide(Handle list, int16_t kind, int32_t pixel, Fixed scale, bool toggleZero, int32_t distance) {
    GuidePick pick;
    // The distance given is the reach of the search. With the default of 2, a movable guide
    // exactly 2 pixels away is picked, while a fixed one must be nearer.
    pick.distance = distance;
    GuideCounts c;
    if ((kind != kGuideVertical && kind != kGuideHorizontal) || !guideListCounts(list, &c)) return pick;
    const int32_t start = guideRunStart(c, kind), count = guideRunCount(c, kind);
    for (int32_t i = 0; i < count; ++i) {
        const GuideRecord r = guideRecordAt(list, start + i);
        const uint16_t flags = r.flags;
        if (flags & kGuideHidden) continue;
        const Fixed position = r.position;
        // The two mappings differ in which point stays put under zoom. At scale 2.0 a guide at 10
        // points lands on pixel 20 with toggleZero, and on (10 - 1) x 2 + 1 = 19 without it.
        const int64_t at = toggleZero ? int64_t{FixedMultiply(position, scale)} >> 16
                                      : (int64_t{FixedMultiply(saturateToFixed(int64_t{position} - kFixedOne), scale)} +
                                         kFixedOne) >> 16;
        const int64_t d = std::llabs(at - pixel);
        // Because ties go to a guide that is not fixed, a movable guide lying on a fixed one can
        // still be grabbed, whatever their order in the list.
        if (d < pick.distance || (d == pick.distance && !(flags & kGuideFixed))) {
            pick.distance = static_cast<int32_t>(d);
            pick.index = i;
        }
    }
    return pick;
}

int32_t insertGuide(DocumentRecord& document, int16_t kind, SpreadRecord& spread, int32_t location,
                    const GuideRecord& record, int32_t* index) {
    ApiCall call;
    if (index) *index = -1;
    // Tested before guideListOf, which may create a list, so a locked document is not touched.
    if (!isDocumentUnlocked(document)) return call.fail(kApiLocked);
    if (kind < kGuideVertical || kind > kGuideOther) return call.fail(kApiOutOfRange);
    Handle list = guideListOf(spread, location, true);
    GuideCounts c;
    if (!list || !guideListCounts(list, &c)) return call.fail(kApiStorageFailure);
    const int32_t start = guideRunStart(c, kind), count = guideRunCount(c, kind);
    if (count > 0 && !isNewGuide(kind, record, recordsOf(list) + start, count)) {
        // The guide is there already: the first of its kind takes the new one's flags.
        GuideRecord first = guideRecordAt(list, start);
        first.flags = static_cast<uint16_t>((first.flags & 0xFF00) | (record.flags & 0x00FF));
        std::memcpy(recordsOf(list) + start, &first, sizeof first);
        // Success with the index still -1 tells the caller that no record was added.
        return 0;
    }
    // One more would push the count past what guideListCounts accepts, and the whole list would
    // become unreadable.
    if (count >= kMostGuidesOfAKind) {
        AlertBeep();
        return 0;
    }
    GuideRecord copy = record;
    // The list owns its own extra data and shape.
    const bool shaped = elementOwnsHandle(static_cast<uint8_t>(record.geometryKind));
    // Both copies are made before the list grows, so running out of memory here or in the resize
    // leaves its counts and records as they were.
    Handle extra, shape;
    auto disposeCopies = [&] {
        HandleDispose(extra);
        HandleDispose(shape);
    };
    if (record.extraData && HandleDuplicateInto(Handle::fromRef(record.extraData), &extra) != noErr)
        return call.fail(kApiStorageFailure);
    if (shaped && record.geometry[0] && HandleDuplicateInto(Handle::fromRef(record.geometry[0]), &shape) != noErr) {
        disposeCopies();
        return call.fail(kApiStorageFailure);
    }
    copy.extraData = extra.ref();
    if (shaped) copy.geometry[0] = shape.ref();
    const int32_t at = start + count, total = c.total();
    if (HandleResize(list, kElementTableHead + (total + 1) * kElementSize) != noErr) {
        disposeCopies();
        return call.fail(kApiStorageFailure);
    }
    // Taken only after the resize, since growing a handle can move its block.
    GuideRecord* records = recordsOf(list);
    // Opens a gap at the end of the run by moving the later kinds up. With counts 2, 3 and 1 a
    // horizontal guide goes to 2 + 3 = 5, and the one other guide moves from 5 to 6.
    std::memmove(records + at + 1, records + at, static_cast<size_t>(total - at) * sizeof(GuideRecord));
    std::memcpy(records + at, &copy, sizeof copy);
    uint16_t* counts = reinterpret_cast<uint16_t*>(*list);
    // The count words stand in the order of the kinds, so kind 1 is word 0. Until this step the
    // counts and the handle's size disagree.
    ++counts[kind - 1];
    if (index) *index = count;
    GuideIndexHookBlock block{};
    block.index = count;
    if (raiseGuideHookWithCopy(kHookGuideInserted, block, list) != 0) return call.fail(kApiStorageFailure);
    // The views redraw what shows the guide.
    setDocumentModifiedState(document, kStateEdited);
    notifyGuideChanged(document, kind, copy, 0);
    return 0;
}

void notifyGuideChanged(DocumentRecord& document, int16_t kind, const GuideRecord& record, int32_t position) {
    broadcastGuideChanged(document, kind, record, position);
    clearEditCacheUnlessSuspended(deferredCompositionSet());
}

// Changes the list alone: hooks, the document's modified state and redrawing are left to the
// caller.
bool removeGuide(Handle list, int16_t kind, int32_t index) {
    GuideCounts c;
    if (!guideListCounts(list, &c) || index < 0 || index >= guideRunCount(c, kind)) return false;
    const int32_t at = guideRunStart(c, kind) + index, total = c.total();
    GuideRecord* records = recordsOf(list);
    // The record's handles go first, because the move below overwrites the only references to
    // them.
    Handle extra = Handle::fromRef(records[at].extraData);
    HandleDispose(extra);
    if (elementOwnsHandle(static_cast<uint8_t>(records[at].geometryKind))) {
        Handle shape = Handle::fromRef(records[at].geometry[0]);
        HandleDispose(shape);
    }
    std::memmove(records + at, records + at + 1, static_cast<size_t>(total - at - 1) * sizeof(GuideRecord));
    uint16_t* counts = reinterpret_cast<uint16_t*>(*list);
    --counts[kind - 1];
    // Shrinks by the one record already counted out, which makes the list valid again for the next
    // guideListCounts.
    HandleSetSize(list, kElementTableHead + (total - 1) * kElementSize);
    return true;
}

int32_t clearGuidesOfKind(DocumentRecord& document, SpreadRecord& spread, int32_t location, int16_t kind) {
    Handle list = guideListOf(spread, location, false);
    GuideCounts c;
    if (kind < kGuideVertical || kind > kGuideOther || !guideListCounts(list, &c)) return 0;
    int32_t removed = 0;
    // Runs from the last to the first, so a removal does not shift the guides still to be looked
    // at. The counts in c grow stale, but the start of the run depends only on the kinds before
    // it, which do not change.
    for (int32_t i = guideRunCount(c, kind) - 1; i >= 0; --i) {
        const GuideRecord r = guideRecordAt(list, guideRunStart(c, kind) + i);
        if (!(r.flags & kGuideKept) && removeGuide(list, kind, i)) ++removed;
    }
    // When every guide was kept or there were none, no hook is raised and the document is not
    // marked as edited.
    if (removed == 0) return 0;
    GuidesClearedBlock block{};
    block.kind = kind;
    raiseGuideHookWithCopy(kHookGuidesCleared, block, list);
    documentGuidesChanged(document);
    return removed;
}

bool spreadPageRect(const DocumentRecord& document, const SpreadRecord& spread, int16_t index, FixedRect* out) {
    const PageEntry* entry = spreadPageEntry(spread, index);
    if (!entry || !out) return false;
    // The letter size, 612 by 792 points, stands in for each measure separately: a setup with a
    // width but no height keeps 792.
    Fixed width = 612 * kFixedOne, height = 792 * kFixedOne;
    if (const PageSetupValues* setup = printLayoutPage(document.documentId)) {
        if (setup->width > 0) width = setup->width;
        if (setup->height > 0) height = setup->height;
    }
    const Fixed left = entry->leftEdge, top = document.rulerOrigins.firstPageV;
    *out = {top, left, saturateToFixed(int64_t{top} + height), saturateToFixed(int64_t{left} + width)};
    return true;
}

bool spreadGuideArea(const DocumentRecord& document, const SpreadRecord& spread, FixedRect* out) {
    FixedRect area;
    itemBounds(spread, &area);
    // Empty or inverted bounds are dropped, so that they cannot stretch the area; it then grows
    // from the spread's origin by the pages alone.
    if (area.bottom <= area.top || area.right <= area.left) area = {0, 0, 0, 0};
    area.top = std::min<Fixed>(area.top, 0), area.left = std::min<Fixed>(area.left, 0);
    for (int16_t i = 0; i < spreadPageCount(spread); ++i) {
        FixedRect page;
        if (!spreadPageRect(document, spread, i, &page)) continue;
        area.bottom = std::max(area.bottom, page.bottom), area.right = std::max(area.right, page.right);
    }
    if (out) *out = area;
    return area.bottom > area.top && area.right > area.left;
}

// Hidden and kept guides count as well. A list that fails guideListCounts counts as having none.
bool spreadHasGuides(const SpreadRecord& spread) {
    GuideCounts c;
    if (guideListCounts(spread.clipRecords, &c) && c.total() > 0) return true;
    for (int16_t i = 0; i < spreadPageCount(spread); ++i)
        if (guideListCounts(spreadPageEntry(spread, i)->elements, &c) && c.total() > 0) return true;
    return false;
}

FixedPoint documentPageOrigin(const DocumentRecord& document) {
    // A FixedPoint lists v before h.
    return {document.rulerOrigins.firstPageV, document.settings.spreadMargin};
}

void wrapPointToTile(const DocumentRecord& document, Fixed* h, Fixed* v) {
    if (!h || !v) return;
    const FixedPoint origin = documentPageOrigin(document);
    *h = saturateToFixed(int64_t{*h} - origin.h);
    *v = saturateToFixed(int64_t{*v} - origin.v);
    const Fixed width = document.settings.pageWidth;
    // With the page origin at 36 and a width of 612 points, h = 1300 becomes 1264 and then 1264 -
    // 2 x 612 = 40. Only h wraps, as the pages of a spread lie side by side; v is just made
    // relative.
    if (width > 0 && *h >= width) *h %= width;
}

int32_t apiWrapPointToPage(int32_t documentId, Fixed* h, Fixed* v) {
    ApiCall call;
    // The id -1 is turned away here without a lookup, and a missing document is reported before a
    // null pointer.
    DocumentRecord* document = documentId == -1 ? nullptr : openDocumentRecord(documentId);
    if (!document) return call.fail(kApiNoObject);
    if (!h) return call.fail(kApiOutOfRange);
    if (!v) return call.fail(kApiMissingArgument1);
    wrapPointToTile(*document, h, v);
    return 0;
}
