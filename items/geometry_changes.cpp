#include "items/geometry_changes.h"

#include <algorithm>
#include <cstring>

#include "geometry/fixed_values.h"
#include "items/item_geometry.h"
#include "items/item_listeners.h"
#include "items/item_object.h"
#include "toolbox/fixed_math.h"

namespace {

uint16_t codeOf(const ItemObject& item) { return item.shapeCode & kShapeCodeMask; }

// Lets the item's own position setter pass its move lock while a record puts the item
// back where it was.
class LockBypass {
public:
    explicit LockBypass(ItemObject& item) : item_(item) { ++item_.lockBypassCount; }
    ~LockBypass() { --item_.lockBypassCount; }
    LockBypass(const LockBypass&) = delete;
    LockBypass& operator=(const LockBypass&) = delete;

private:
    ItemObject& item_;
};

// Listener suspensions of several events, ended in reverse order.
struct SuspendedEvents {
    ListenerSuspension a, b, c, d;
    explicit SuspendedEvents(ItemObject* item)
        : a(item, kFieldRotation), b(item, kFieldPosition), c(item, kFieldShapeBlock), d(item, kFieldSize) {}
};

// Moves the line's second end point along the line from the first so that its length
// becomes `length`; lines shorter than the tolerance have no direction and stay.
FixedPoint pointAtLength(FixedPoint p, FixedPoint q, Fixed current, Fixed length) {
    const Fixed dv = q.v - p.v, dh = q.h - p.h;
    if (current == 0) return q;
    return {p.v + FixedMulDiv(dv, length, current), p.h + FixedMulDiv(dh, length, current)};
}

constexpr Fixed kLengthTolerance = 16;  // 1/4096 point


}  // namespace

bool SizeRecord::swap() {
    const uint16_t code = codeOf(item);
    if (code == 0) return true;
    DocumentBusyScope busy(item);
    if (!isLineShapeCode(code)) {
        FixedRect bounds;
        FixedPoint origin;
        itemPositionOnPage(item, &bounds, &origin);
        if (!hasBounds(bounds)) return true;
        {
            ListenerSuspension quiet(&item, kFieldShapeBlock);
            setItemSizeAndOrigin(item, origin, stored);
        }
        stored = {bounds.bottom - bounds.top, bounds.right - bounds.left};
        return true;
    }
    FixedPoint p, q;
    itemAnchorPoints(item, &p, &q);
    const Fixed wanted = fixedHypot(stored.h, stored.v);
    const Fixed current = fixedHypot(q.h - p.h, q.v - p.v);
    const int64_t difference = static_cast<int64_t>(current) - wanted;
    if (difference <= kLengthTolerance && difference >= -kLengthTolerance) return true;
    const ItemSize before{q.v - p.v, q.h - p.h};
    FixedPoint moved = pointAtLength(p, q, current, wanted);
    // Axis-parallel lines stay exactly on their axis.
    if (std::abs(before.v) > 15 && std::abs(before.h) < 16) moved.h = p.h;
    else if (std::abs(before.v) <= 15 && std::abs(before.h) >= 16) moved.v = p.v;
    {
        ListenerSuspension quiet(&item, kFieldShapeBlock);
        setItemAnchorPoints(item, p, moved);
    }
    stored = before;
    return true;
}

bool CornerRadiusRecord::swap() {
    const Fixed kept = item.outline[4];
    {
        ListenerSuspension quiet(&item, kFieldShapeBlock);
        setCornerRadius(item, stored);
    }
    stored = kept;
    return true;
}

bool PositionRecord::swap() {
    const uint16_t code = codeOf(item);
    if (code == 0) return true;
    DocumentBusyScope busy(item);
    FixedRect bounds;
    FixedPoint origin;
    itemPositionOnPage(item, &bounds, &origin);
    if (!hasBounds(bounds)) return true;
    {
        ListenerSuspension quiet(&item, kFieldShapeBlock);
        if (isLineShapeCode(code)) {
            moveItemOutlineBy(item, stored.v - origin.v, stored.h - origin.h);
        } else {
            setItemSizeAndOrigin(item, stored, {bounds.bottom - bounds.top, bounds.right - bounds.left});
        }
    }
    stored = origin;
    return true;
}

ShapeBlockRecord::ShapeBlockRecord(ItemObject& item, const ItemShapeBlock& block) : item(item), stored(block) {
    if (ownsShapeHandleCode(stored.shapeCode & kShapeCodeMask) && stored.words[0] != 0) {
        ShapeHandle copy = Handle::fromRef(static_cast<uint32_t>(stored.words[0]));
        duplicateShapeInPlace(&copy);
        stored.words[0] = static_cast<int32_t>(copy.ref());
    }
}

ShapeBlockRecord::~ShapeBlockRecord() {
    if (ownsShapeHandleCode(stored.shapeCode & kShapeCodeMask) && stored.words[0] != 0) {
        ShapeHandle shape = Handle::fromRef(static_cast<uint32_t>(stored.words[0]));
        disposeHandleRef(&shape);
    }
}

bool ShapeBlockRecord::swap() {
    ItemShapeBlock previous;
    std::memcpy(previous.words, item.outline, sizeof previous.words);
    previous.shapeCode = item.shapeCode;
    const uint16_t oldCode = codeOf(item), newCode = stored.shapeCode & kShapeCodeMask;
    if (newCode == 0) {
        // The item is left alone.
    } else if (newCode == oldCode && isLineShapeCode(newCode)) {
        if (std::memcmp(stored.words, item.outline, 4 * sizeof(int32_t)) != 0) {
            SuspendedEvents quiet(&item);
            DocumentBusyScope busy(item);
            const Fixed angle = lineAngleOf(stored.words[2] - stored.words[0], stored.words[3] - stored.words[1]);
            item.rotation = angle;
            setItemAnchorPoints(item, {stored.words[0], stored.words[1]}, {stored.words[2], stored.words[3]});
        }
        item.outline[4] = stored.words[4];
        item.shapeCode = stored.shapeCode;
    } else {
        bool restorePosition = false;
        FixedPoint origin{};
        // A new kind of outline takes the place of the old one; words of the same code
        // place the outline where they say, and so do the words given to an item that
        // had no outline (code 0 has no position to keep).
        if (newCode != oldCode && oldCode != 0 && (!ownsShapeHandleCode(oldCode) || itemShapeHandle(item))) {
            DocumentBusyScope busy(item);
            itemPositionOnPage(item, nullptr, &origin);
            restorePosition = true;
        }
        if (ownsShapeHandleCode(newCode) && stored.words[0] == 0) restorePosition = false;
        {
            // The item takes over the stored shape handle; the record keeps the item's.
            ListenerSuspension quiet(&item, kFieldShapeBlock);
            std::memcpy(item.outline, stored.words, sizeof stored.words);
            item.shapeCode = stored.shapeCode;
        }
        item.invalidateItem(511);
        if (restorePosition) {
            ListenerSuspension quiet(&item, kFieldPosition);
            LockBypass open(item);
            item.setItemField5(&origin, nullptr);
        }
    }
    if (newCode == 0 && ownsShapeHandleCode(oldCode)) {
        // The item keeps its handle; the record must not take ownership of it.
        stored = previous;
        stored.shapeCode = 0;
        stored.words[0] = 0;
        return true;
    }
    stored = previous;
    return true;
}

bool LineEndPointsRecord::swap() {
    if (!isLineShapeCode(codeOf(item))) return true;
    const int16_t mode = stored.mode;
    const bool absoluteTail = mode >= 1 && mode <= 3;
    Fixed current[4], next[4];
    getLineGeometry(item, mode, current);
    const Fixed given[4] = {stored.v1, stored.h1, stored.v2, stored.h2};
    for (int i = 0; i < 4; ++i) next[i] = absoluteTail && i >= 2 ? given[i] : current[i] + given[i];
    {
        SuspendedEvents quiet(&item);
        setLineGeometry(item, mode, next);
    }
    // What takes the change back: the opposite offsets, and the previous length and angle.
    Fixed back[4];
    for (int i = 0; i < 4; ++i) back[i] = absoluteTail && i >= 2 ? current[i] : -given[i];
    stored = {back[0], back[1], back[2], back[3], mode};
    return true;
}
