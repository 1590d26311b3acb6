// The item output data of picture boxes: when a job outputs pictures in mode 1, a box's
// picture is replaced by a proxy built for the device's resolution and the box's own
// placement of its picture is kept in a 52-byte record under 'VJNP'. The picture drawing
// code swaps the proxy placement in around drawing a box and puts the box's own back once
// the box has been drawn in full. The picture code gives the proxy builder and the
// picture state through PictureProxyCode. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;

constexpr uint32_t kItemOutputDataKey = fourCC("VJNP");

// The box's own placement while its proxy is in: the proxy builder's two words, the
// content's value, the picture rectangle, offsets, scales and bounds.
#define ITEM_OUTPUT_DATA_FIELDS(FIELD)          \
    FIELD(builderValue, 0, int32_t, swap)       \
    FIELD(builderWord, 4, int16_t, swap)        \
    FIELD(notSet, 6, uint8_t[2], keep)          \
    FIELD(contentValue, 8, int32_t, swap)       \
    FIELD(pictureRect, 12, int16_t[4], swap)    \
    FIELD(horizontalOffset, 20, Fixed, swap)    \
    FIELD(verticalOffset, 24, Fixed, swap)      \
    FIELD(horizontalScale, 28, Fixed, swap)     \
    FIELD(verticalScale, 32, Fixed, swap)       \
    FIELD(bounds, 36, FixedRect, swap)
GALLEY_RECORD(ItemOutputData, 52, ITEM_OUTPUT_DATA_FIELDS)

// A box's placement of its picture.
struct PicturePlacement {
    int16_t rect[4] = {};  // top, left, bottom, right
    Fixed horizontalOffset = 0, verticalOffset = 0;
    Fixed horizontalScale = 0x10000, verticalScale = 0x10000;
    FixedRect bounds{};
    bool operator==(const PicturePlacement&) const = default;
};

// What a proxy builder gives back: the proxy's scales, its picture rectangle and two words.
struct ProxyPicture {
    Fixed horizontalScale = 0x10000, verticalScale = 0x10000;
    int16_t rect[4] = {};
    int32_t builderValue = 0;
    int16_t builderWord = 0;
};

class PictureProxyCode {
public:
    virtual ~PictureProxyCode() = default;
    // The picture checks both pass, and whether the item needs complex drawing.
    virtual bool picturePassesChecks(ItemObject* box) = 0;
    virtual bool needsComplexDrawing(ItemObject* item) = 0;
    virtual PicturePlacement placement(ItemObject* box) = 0;
    virtual void setPlacement(ItemObject* box, const PicturePlacement& placement) = 0;
    virtual int32_t contentValue(ItemObject* box) = 0;
    virtual void setContentValue(ItemObject* box, int32_t value) = 0;
    // Builds the proxy for the resolution and hands it to the box's content: 0 with out
    // filled, non-zero when no proxy was made.
    virtual int32_t buildProxy(ItemObject* box, int32_t resolution, int32_t extra, ProxyPicture* out) = 0;
    // Lets go of the proxy picture the content holds.
    virtual void releaseProxy(ItemObject* box) = 0;
    virtual int32_t deviceResolution() = 0;
    // Whether the item's bounds on the device lie wholly inside the current clip.
    virtual bool drawnInFull(ItemObject* item) = 0;
};
// The picture code installs its own; without one no box gets a proxy.
void setPictureProxyCode(PictureProxyCode* code);

// extraFlags bit 16: items that need complex drawing get proxies too.
constexpr uint32_t kExtraProxyComplexItems = 1u << 16;

// Set while a box's proxy placement is in; one box at a time.
uint8_t& itemOutputSwapped();
// The record's first two fields when output data was last prepared.
int32_t itemOutputBuilderValue();
int32_t itemOutputBuilderWord();

bool hasItemOutputData(const ItemObject* box);
bool readItemOutputData(const ItemObject* box, ItemOutputData* out);

void prepareItemOutputData(ItemObject* item, int32_t extra);
void makeOutputProxy(ItemObject* box, int32_t extra);
// Exchanges the box's live placement with the record's; the previous swapped state.
uint8_t swapOutputProxy(ItemObject* box);
void restoreAfterDraw(ItemObject* item);
void restoreFromOutputProxy(ItemObject* box);

// A box that still holds its output proxy (drawn only partly by a job) is shown with its
// own placement for the scope's life: swapped in when made, the proxy's back when it ends.
class OwnPlacementScope {
public:
    explicit OwnPlacementScope(ItemObject* box);
    ~OwnPlacementScope();
    OwnPlacementScope(const OwnPlacementScope&) = delete;
    OwnPlacementScope& operator=(const OwnPlacementScope&) = delete;

private:
    ItemObject* box_ = nullptr;
};
