/*
 * Keeps a box's own picture placement in a record on the box while a proxy's placement is live,
 * and puts it back later. prepareItemOutputData builds the proxy on a box's first use and raises
 * the shared swapped flag. restoreAfterDraw lowers the flag and takes the proxy out only if the
 * item was drawn in full, so otherwise the record stays and the next prepare finds it. Picture
 * state is read and changed only through the installed gCode, without which these steps do
 * nothing.
 */
#include "output/item_output_data.h"

#include <cstring>

#include "colour/colour_space_stack.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/prototype_items.h"
#include "output/picture_output.h"
#include "output/print_settings.h"
#include "toolbox/fixed_math.h"

namespace {

// Not owned here: the installer must keep the object alive until it installs another or null.
PictureProxyCode* gCode = nullptr;
uint8_t gSwapped = 0;
int32_t gBuilderValue = 0, gBuilderWord = 0;

void storeRecord(ItemObject* box, const ItemOutputData& record) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    box->moduleData[kItemOutputDataKey].assign(bytes, bytes + sizeof record);
}

PicturePlacement placementOf(const ItemOutputData& r) {
    PicturePlacement p;
    std::memcpy(p.rect, r.pictureRect, sizeof p.rect);
    p.horizontalOffset = r.horizontalOffset;
    p.verticalOffset = r.verticalOffset;
    p.horizontalScale = r.horizontalScale;
    p.verticalScale = r.verticalScale;
    p.bounds = r.bounds;
    return p;
}

void putPlacement(ItemOutputData& r, const PicturePlacement& p) {
    std::memcpy(r.pictureRect, p.rect, sizeof p.rect);
    r.horizontalOffset = p.horizontalOffset;
    r.verticalOffset = p.verticalOffset;
    r.horizontalScale = p.horizontalScale;
    r.verticalScale = p.verticalScale;
    r.bounds = p.bounds;
}

// The offset that keeps the picture where it was at the new scale.
Fixed rescaledOffset(Fixed offset, Fixed oldScale, Fixed newScale) {
    // Offset times scale stays constant: an offset of 10 at scale 1.0 becomes 20 at scale 0.5. A
    // new scale of zero cannot be divided by, so the offset is then kept.
    return newScale ? FixedMulDiv(offset, oldScale, newScale) : offset;
}

}  // namespace

void setPictureProxyCode(PictureProxyCode* code) { gCode = code; }
uint8_t& itemOutputSwapped() { return gSwapped; }
int32_t itemOutputBuilderValue() { return gBuilderValue; }
int32_t itemOutputBuilderWord() { return gBuilderWord; }

bool hasItemOutputData(const ItemObject* box) { return box && box->moduleData.count(kItemOutputDataKey) != 0; }

bool readItemOutputData(const ItemObject* box, ItemOutputData* out) {
    if (!box || !out) return false;
    auto found = box->moduleData.find(kItemOutputDataKey);
    // A record shorter than the structure reads as none, while hasItemOutputData looks at the key
    // alone.
    if (found == box->moduleData.end() || found->second.size() < sizeof(ItemOutputData)) return false;
    *out = readRecord<ItemOutputData>(found->second.data(), false);
    return true;
}

void prepareItemOutputData(ItemObject* item, int32_t extra) {
    ItemObject* box = outputPictureBox(item);
    PictureBoxItem* b = asPictureBox(box);
    const OutputSetup* setup = currentOutputSetup();
    if (!gCode || !b || (b->pictureFlags & kPictureKeptFromOutput) || !setup || !setup->printSettings) return;
    const PrintSettings& settings = *setup->printSettings;
    if ((settings.outputFlags & kOutputPictureModeMask) != kOutputPictureProxies) return;
    if (!gCode->picturePassesChecks(box)) return;
    if (!(settings.extraFlags & kExtraProxyComplexItems) && gCode->needsComplexDrawing(item)) return;
    // A record left by an earlier, partial draw means the proxy is still in, so it is used again.
    // Building anew would save the proxy's placement as the box's own.
    if (!hasItemOutputData(box)) makeOutputProxy(box, extra);
    ItemOutputData record;
    // makeOutputProxy reports no result; a readable record is the sign that a proxy is in.
    if (readItemOutputData(box, &record)) {
        gSwapped = 1;
        gBuilderValue = record.builderValue;
        gBuilderWord = record.builderWord;
    }
}

void makeOutputProxy(ItemObject* box, int32_t extra) {
    if (!gCode || !box) return;
    ItemOutputData record;
    record.contentValue = gCode->contentValue(box);
    // The content's value is 0 while the builder runs. It is put back on failure or an exception;
    // on success it waits in the record for restoreFromOutputProxy.
    gCode->setContentValue(box, 0);
    // Read before the build, which hands the proxy to the box's content.
    const PicturePlacement own = gCode->placement(box);
    ProxyPicture proxy;
    int32_t built = -1;
    try {
        built = gCode->buildProxy(box, gCode->deviceResolution(), extra, &proxy);
    } catch (...) {
        gCode->setContentValue(box, record.contentValue);
        throw;
    }
    if (built != 0) {
        // A failed builder leaves the box as it was.
        gCode->setContentValue(box, record.contentValue);
        return;
    }
    record.builderValue = proxy.builderValue;
    record.builderWord = proxy.builderWord;
    putPlacement(record, own);
    storeRecord(box, record);
    PicturePlacement shown = own;
    std::memcpy(shown.rect, proxy.rect, sizeof shown.rect);
    shown.horizontalScale = proxy.horizontalScale;
    shown.verticalScale = proxy.verticalScale;
    shown.horizontalOffset = rescaledOffset(own.horizontalOffset, own.horizontalScale, proxy.horizontalScale);
    shown.verticalOffset = rescaledOffset(own.verticalOffset, own.verticalScale, proxy.verticalScale);
    // Whole units become Fixed: 72 gives 4718592. Even the extremes of int16_t fit in 32 bits
    // after this.
    shown.bounds = {proxy.rect[0] * 0x10000, proxy.rect[1] * 0x10000, proxy.rect[2] * 0x10000, proxy.rect[3] * 0x10000};
    gCode->setPlacement(box, shown);
}

uint8_t swapOutputProxy(ItemObject* box) {
    ItemOutputData record;
    if (!gCode || !readItemOutputData(box, &record)) return 0;
    // The live placement must be read before it is overwritten, as the record takes it in
    // exchange. A second call therefore undoes the first, and the flag, being toggled, also
    // returns to its earlier state.
    const PicturePlacement live = gCode->placement(box);
    gCode->setPlacement(box, placementOf(record));
    putPlacement(record, live);
    storeRecord(box, record);
    const uint8_t previous = gSwapped;
    gSwapped = previous ? 0 : 1;
    return previous;
}

void restoreAfterDraw(ItemObject* item) {
    if (!gSwapped) return;
    // Lowered even when the proxy stays in the box, so the flag does not carry over to the next
    // item.
    gSwapped = 0;
    if (gCode && gCode->drawnInFull(item))
        if (ItemObject* box = outputPictureBox(item)) restoreFromOutputProxy(box);
}

// Call this only while the record holds the box's own placement; inside an OwnPlacementScope it
// holds the proxy's. The record is copied out before it is erased, and a second call finds nothing
// to do.
void restoreFromOutputProxy(ItemObject* box) {
    ItemOutputData record;
    if (!gCode || !readItemOutputData(box, &record)) return;
    box->moduleData.erase(kItemOutputDataKey);
    gCode->releaseProxy(box);
    gCode->setPlacement(box, placementOf(record));
    gCode->setContentValue(box, record.contentValue);
}

OwnPlacementScope::OwnPlacementScope(ItemObject* box) {
    if (!gCode || !hasItemOutputData(box)) return;
    swapOutputProxy(box);
    // Stays null for a box without a record, so the destructor then swaps nothing. The box must
    // outlive the scope, and a nested scope on the same box would bring the proxy's placement
    // back.
    box_ = box;
}

OwnPlacementScope::~OwnPlacementScope() {
    if (box_) swapOutputProxy(box_);
}
