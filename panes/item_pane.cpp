/*
 * Takes requests to show the current item again, checks their codes and hands them to the open
 * palette, or counts them while the palette does not take them. Codes are folded for the range
 * checks but passed on and remembered unfolded, so the forced marker survives. The layout choice
 * is a separate path: a chain of tests on item, tool and tab strip in which the first match wins.
 * Document changes are found by comparing the state the caller keeps with the current document,
 * then bringing that state up to date.
 */
#include "panes/item_pane.h"

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/interface_context.h"
#include "geometry/shape_handle.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "modules/hook_bus.h"
#include "panes/item_palette.h"
#include "panes/palette_tab_strip.h"
#include "panes/ruler_coordinates.h"
#include "panes/shape_point_pane.h"
#include "panes/shape_points.h"
#include "toolbox/api_error.h"

namespace {

int32_t gPendingRefreshes = 0;
int16_t gLastRefreshCode = 0;

// The palette's answers to the document model.
class ItemPaneContext final : public InterfaceContext {
public:
    // The leading :: is needed: inside the class the bare name means this member, which would call
    // itself without end.
    void refreshItemPane(int16_t pane, int16_t value) override { ::refreshItemPane(pane, value); }
};

ItemPaneContext gContext;

// Bit 0x20 of a free contour's shape flags (their second byte): a shape edited by points.
constexpr uint16_t kPointEditedShape = 0x2000;
// The value 3 contains bit 1, so bit 1 alone does not mean that no document is left; bit 2 tells
// the two cases apart.
enum : int32_t {
    kNoDocumentBits = 1, kOtherDocumentBits = 3, kOtherKindBit = 4, kFirstMeasureBit = 8, kSecondMeasureBit = 16,
};

bool hasPointEditedContour(const ItemObject* item) {
    if (!ownsShapeHandleCode(item->shapeCode & kShapeCodeMask)) return false;
    ShapeHandle s = itemShapeHandle(*item);
    return s && *s && (shapeHeader(s)->flags & kPointEditedShape);
}

// Hook 320: a module may show the group layout for a constrained member.
bool moduleWantsGroupLayout() { return constrainedLayoutAnswer() & 1; }

// The measurement setting of a document is the bit that keeps it to whole points.
bool measuresInSecondUnit(const DocumentRecord* document) { return documentUsesWholePoints(document); }
int32_t measureBits(const DocumentRecord* document) {
    return measuresInSecondUnit(document) ? kFirstMeasureBit : kSecondMeasureBit;
}
DocumentRecord* recordAt(DocumentIndex index) {
    // The table is not touched for a negative index or before it is built. Null stands for "no
    // document" in the comparisons below.
    if (index < 0 || !documentTableBuilt() || !documentTable().isValidDocumentIndex(index)) return nullptr;
    return documentTable().documentAtIndex(index);
}

}  // namespace

void installItemPaneContext() { setInterfaceContext(&gContext); }

// For example 998 folds to -2 and 1010 to 10, both forced, while 901 becomes -99, which the range
// checks of the callers refuse.
int16_t foldRefreshCode(int16_t code, bool* forced) {
    const bool folded = code > 900;
    if (forced) *forced = folded;
    return folded ? static_cast<int16_t>(code - kRefreshForced) : code;
}

int32_t refreshItemPane(int16_t code, int16_t value) {
    ApiCall call;
    const int16_t folded = foldRefreshCode(code);
    if (folded < kRefreshCurrentItem || folded > kRefreshLastCode) return call.fail(kApiNoObject);
    gLastRefreshCode = code;
    // A closed palette keeps the request for when it is shown.
    if (!refreshOpenItemPalette(code, value)) ++gPendingRefreshes;
    return lastErrorCode();
}

int32_t apiRefreshPalettePane(int16_t code) {
    ApiCall call;
    const int16_t folded = foldRefreshCode(code);
    // A narrower range than refreshItemPane's: 1008 folds to 8, which is valid there but refused
    // here.
    if (folded < kRefreshCurrentItem || folded > kRefreshNothing) return call.fail(kApiNoObject);
    return refreshItemPane(code, 0);
}

int32_t pendingItemPaneRefreshes() { return gPendingRefreshes; }
int16_t lastItemPaneRefreshCode() { return gLastRefreshCode; }


bool isGroupLikeItem(const ItemObject* item) {
    if (!item) return false;
    if (item->kind == kItemGroup || item->kind == kItemPlain || item->kind == kItemLine) return true;
    // A member of a constrained group is shown as the group, unless the group holds it
    // (a constrained member of its own): that one shows its own kind.
    const ItemObject* parent = parentOfItem(item);
    return parent && isConstrainedGroup(parent) && !isMemberOfConstrainedGroup(item);
}

// The order of the tests matters. A text box with a point-edited contour gets layout 5 and not 2,
// because the shape tests come before the kinds, and a tool that is no item tool gives layout 1
// before the strip is asked.
int16_t paletteLayoutForItem(const ItemObject* item, int16_t tool, PaletteTabStrip* strip, bool toolSwitched,
                             bool shapePointSelected) {
    if (!item) return kLayoutEmpty;
    if (!isItemTool(tool)) return kLayoutGroup;
    if (strip)
        if (const int16_t tab = strip->chooseTabForItem(item, tool, toolSwitched); tab != kHomePane) return tab;
    // The hook is called last, so modules are asked only about members of constrained groups and
    // only while the tool is not 0.
    if (isInConstrainedGroup(item) && tool != 0 && moduleWantsGroupLayout()) return kLayoutGroup;
    if (shapePointSelected || hasPointEditedContour(item) || hasSelectedPoints(pointEditingView(item), item))
        return kLayoutShapePoints;
    if (item->kind == kItemTextBox) return kLayoutTextBox;
    if (item->kind == kItemPictureBox) return kLayoutPictureBox;
    if (hasLineShape(item)) return kLayoutLine;
    if (isGroupLikeItem(item)) return kLayoutGroup;
    return kLayoutEmpty;
}

// Going from no document to one kept to whole points gives 3 | 8 = 11, plus 4 if its kind differs
// from the last one seen. Between two documents with the same setting the result is 3, and losing
// the document gives 1. A second call with nothing changed gives 0.
int32_t paletteDocumentChangeBits(PaletteDocumentState& state, DocumentIndex current) {
    int32_t bits = 0;
    const DocumentRecord* now = recordAt(current);
    if (current != state.lastDocumentIndex) {
        // The previous index may have become invalid by now. Its record is then null and the
        // change counts as coming from no document, so the measurement bit is sent.
        const DocumentRecord* before = recordAt(state.lastDocumentIndex);
        if (!now) bits = kNoDocumentBits;
        else if (!before || measuresInSecondUnit(before) != measuresInSecondUnit(now)) bits = kOtherDocumentBits | measureBits(now);
        else bits = kOtherDocumentBits;
        state.lastDocumentIndex = current;
    }
    // With no document the remembered kind stays, so opening another document of that same kind
    // later does not raise bit 4.
    if (now && static_cast<uint8_t>(now->fileKind) != state.lastDocumentKind) {
        bits |= kOtherKindBit;
        state.lastDocumentKind = static_cast<uint8_t>(now->fileKind);
    }
    return bits;
}

uint8_t constrainedLayoutAnswer() {
    if (countHookHandlers(kHookConstrainedLayout) <= 0) return 0;
    // Zeroed so that handlers which write nothing leave the answer 0.
    uint8_t block[24] = {};
    callHookHandlers(kHookAllModules, kHookConstrainedLayout, block, 0, nullptr);
    return block[20];
}
