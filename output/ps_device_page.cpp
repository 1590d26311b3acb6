#include "output/ps_device_page.h"

#include <algorithm>

#include "modules/hook_bus.h"
#include "output/ps_render_device.h"
#include "output/ps_stream.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr Fixed kPoint = 0x10000;
// The turn of a page group's frame (list 801).
constexpr int16_t kGroupRotate = 160;
constexpr uint32_t kNl = kPsLineEndAfter, kBl = kPsSpaceAfter;

void ls(int16_t list, int16_t index, uint32_t flags = 0) { psWriteListString(list, index, flags); }

// A placing value that a module's block takes past the 16.16 range is held at its edge.
Fixed held(int64_t v) { return Fixed(std::clamp<int64_t>(v, -kFixedMax, kFixedMax)); }

}  // namespace

PostScriptDevicePage::Placing groupPlacingOf(const SheetDrawBlock& block) {
    PostScriptDevicePage::Placing p{};
    p.h = block.offsetH, p.v = block.offsetV, p.sx = block.scaleH, p.sy = block.scaleV;
    p.rotation = block.rotation;
    p.turnH = Fixed(block.clipA.left + (int64_t(block.clipA.right) - block.clipA.left) / 2);
    p.turnV = Fixed(block.clipA.top + (int64_t(block.clipA.bottom) - block.clipA.top) / 2);
    if (block.flips & kFlipAcross)
        p.h = held(-int64_t(p.h) - block.clipA.left - block.clipA.right), p.sx = held(-int64_t(p.sx));
    if (block.flips & kFlipDown)
        p.v = held(-int64_t(p.v) - block.clipA.top - block.clipA.bottom), p.sy = held(-int64_t(p.sy));
    return p;
}

PostScriptDevicePage::PostScriptDevicePage(const SheetDrawBlock& record, SpreadRecord* spread, int16_t pageNumber,
                                           std::shared_ptr<PostScriptRenderCallback> callback)
    : record_(record),
      spread_(spread),
      pageNumber_(pageNumber),
      callback_(callback ? std::move(callback) : newPostScriptRenderCallback()),
      placing_(groupPlacingOf(record)) {}

void PostScriptDevicePage::writeGroupHook(int16_t hook) const {
    // What the handlers write is in the group's units, so the group's placing goes around
    // it; nothing at all without handlers.
    if (countHookHandlers(hook) <= 0) return;
    const Placing& g = placing_;
    ls(kPsProcedures, 23, kBl);
    if (g.sx != kPoint || g.sy != kPoint) {
        psWriteNumberPair(g.sx, g.sy, 3);
        ls(kPsProcedures, 26, kBl);
    }
    if (g.h != 0 || g.v != 0) {
        psWriteNumberPair(g.h, g.v, 3);
        ls(kPsProcedures, 25, kBl);
    }
    if (g.rotation != 0) {
        psWriteNumberPair(g.turnH, g.turnV, 3);
        ls(kPsProcedures, 25, kBl);
        psWriteNumber(g.rotation, 3);
        ls(kPsProcedures, kGroupRotate, kBl);
        psWriteNumberPair(-std::max(g.turnH, -kFixedMax), -std::max(g.turnV, -kFixedMax), 3);
        ls(kPsProcedures, 25, kBl);
    }
    GroupDrawnBlock block;
    block.page = pageNumber_;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    ls(kPsProcedures, 24, kNl);
}

void PostScriptDevicePage::beginDrawing() { writeGroupHook(kHookGroupBegins); }

void PostScriptDevicePage::endDrawing() { writeGroupHook(kHookGroupDrawn); }

int32_t PostScriptDevicePage::drawDeviceSheetItems(ProgressTracker*) {
    if (!spread_) return 0;
    const Placing& g = placing_;
    const SheetDrawBlock& b = record_;
    // The group's clip B on the sheet: where the placing takes it.
    const Fixed x0 = FixedMultiply(held(int64_t(b.clipB.left) + g.h), g.sx);
    const Fixed x1 = FixedMultiply(held(int64_t(b.clipB.right) + g.h), g.sx);
    const Fixed y0 = FixedMultiply(held(int64_t(b.clipB.top) + g.v), g.sy);
    const Fixed y1 = FixedMultiply(held(int64_t(b.clipB.bottom) + g.v), g.sy);
    const FixedRect clip{std::min(y0, y1), std::min(x0, x1), std::max(y0, y1), std::max(x0, x1)};
    // The items' coordinates lie one point out from the group's (its page rectangle is
    // offset by a point on the sheet).
    const Fixed originH = held(-(int64_t(g.h) + kPoint)), originV = held(-(int64_t(g.v) + kPoint));
    beginDrawing();
    if (g.rotation != 0) {
        // Scaled, moved, then turned about its centre inside that, and cut to B turned with it.
        GroupTurn turn;
        turn.angle = g.rotation / 65536.0;
        turn.centreH = (double(g.turnH) + g.h) / 65536.0;
        turn.centreV = (double(g.turnV) + g.v) / 65536.0;
        turn.clip = CanvasRect{(double(b.clipB.left) + g.h) / 65536.0, (double(b.clipB.top) + g.v) / 65536.0,
                               (double(b.clipB.right) + g.h) / 65536.0, (double(b.clipB.bottom) + g.v) / 65536.0};
        writeSpreadItems(spread_, originH, originV, clip, g.sx, g.sy, &turn, callback_.get());
    } else {
        writeSpreadItems(spread_, originH, originV, clip, g.sx, g.sy, nullptr, callback_.get());
    }
    endDrawing();
    return 1;
}
