#include "output/ps_device_page.h"

#include <algorithm>

#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
#include "output/device_sheet_output.h"
#include "output/opi_comments.h"
#include "output/output_kinds.h"
#include "output/progress_tracker.h"
#include "output/shape_paths.h"
#include "output/ps_render_device.h"
#include "output/ps_stream.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr Fixed kPoint = 0x10000;
// The texts of a page group's frame: in list 801 the save, restore, translate, scale, new
// path, page start and turn; in 802 the clip's start; in 800 the clip of B and the clip to a
// shape; in 805 the marks around a group of items.
constexpr int16_t kGroupSave = 23, kGroupRestore = 24, kGroupTranslate = 25, kGroupScale = 26, kGroupNewPath = 96,
                  kGroupPageStart = 98, kGroupRotate = 160;
constexpr int16_t kGroupClipStart = 11, kGroupClip = 90, kGroupShapeClip = 151;
constexpr int16_t kGroupBeginMark = 24, kGroupEndMark = 25;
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
                                           std::vector<SheetDrawnItem> items,
                                           std::shared_ptr<PostScriptRenderCallback> callback)
    : record_(record),
      spread_(spread),
      pageNumber_(pageNumber),
      items_(std::move(items)),
      callback_(callback ? std::move(callback) : newPostScriptRenderCallback()),
      placing_(groupPlacingOf(record)) {}

void PostScriptDevicePage::raiseGroupHook(int16_t hook) const {
    if (countHookHandlers(hook) <= 0) return;
    // What the handlers write is in the group's units, within a state of its own: the
    // item writers keep the colour and line width they wrote last, which a module's own
    // settings would leave wrong.
    ls(kPsProcedures, kGroupSave, kBl);
    GroupDrawnBlock block;
    block.page = pageNumber_;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    ls(kPsProcedures, kGroupRestore, kNl);
}

void PostScriptDevicePage::beginDrawing() {
    const Placing& g = placing_;
    const SheetDrawBlock& b = record_;
    ls(kPsProcedures, kGroupSave, kBl);
    if (g.sx != kPoint || g.sy != kPoint) {
        psWriteNumberPair(g.sx, g.sy, 3);
        ls(kPsProcedures, kGroupScale, kBl);
    }
    if (g.h != 0 || g.v != 0) {
        psWriteNumberPair(g.h, g.v, 3);
        ls(kPsProcedures, kGroupTranslate, kBl);
    }
    if (g.rotation != 0) {
        psWriteNumberPair(g.turnH, g.turnV, 3);
        ls(kPsProcedures, kGroupTranslate, kBl);
        psWriteNumber(g.rotation, 3);
        ls(kPsProcedures, kGroupRotate, kBl);
        psWriteNumberPair(-std::max(g.turnH, -kFixedMax), -std::max(g.turnV, -kFixedMax), 3);
        ls(kPsProcedures, kGroupTranslate, kBl);
    }
    // The clip to B, in a state of its own that closes before hook 155, so that the frames
    // the sheet builder draws around a group there are not cut in half along B's edge. An
    // EPS file takes the same clip: it cuts within whatever clip the page that places the
    // file has set.
    ls(kPsProcedures, kGroupSave, kBl);
    ls(kPsOperators, kGroupClipStart, kPsLineEndBefore);
    psWriteNumberPair(b.clipB.top, b.clipB.left, 3);
    psWriteNumberPair(b.clipB.bottom, b.clipB.right, 3);
    ls(kPsPieces, kGroupClip, kNl);
    if (frame_.clipShape && HandleSize(frame_.clipShape) >= kShapeHeaderSize) {
        psWriteShapePath(frame_.clipShape, true);
        ls(kPsPieces, kGroupShapeClip, kBl);
        ls(kPsProcedures, kGroupNewPath, kNl);
    }
    if (!frame_.skipsPageStartString) ls(kPsProcedures, kGroupPageStart, kNl);
    raiseGroupHook(kHookGroupBegins);
}

void PostScriptDevicePage::endDrawing() {
    ls(kPsProcedures, kGroupRestore, kNl);
    raiseGroupHook(kHookGroupDrawn);
    ls(kPsProcedures, kGroupRestore, kNl);
}

bool PostScriptDevicePage::endGroupMark(ObjectRef group) {
    ls(kPsOpiComments, kGroupEndMark, kNl);
    raisePlateHook(false, group);
    return ObjectFromRef(group) != nullptr;
}

bool PostScriptDevicePage::beginGroupMark(ItemObject* group) {
    const LentObjectRef lent(group);
    raisePlateHook(true, lent.ref());
    // A group deleted by the module gets no mark, so every mark written is closed.
    if (ObjectFromRef(lent.ref()) != group) return false;
    ls(kPsOpiComments, kGroupBeginMark, kNl);
    return true;
}

int32_t PostScriptDevicePage::drawDeviceSheetItems(ProgressTracker* progress) {
    if (!spread_) return 0;
    const std::unique_ptr<ProgressTracker> counter = newItemsProgress(progress, items_.size());
    // The devices made while the group draws mark its groups of items here.
    struct Marking {
        PostScriptRenderCallback* callback;
        ~Marking() { callback->setDevicePage(nullptr); }
    } marking{callback_.get()};
    callback_->setDevicePage(this);
    beginDrawing();
    // The items' coordinates lie one point out from the group's (its page rectangle is
    // offset by a point on the sheet); the frame places and clips them.
    writeSpreadItems(spread_, -kPoint, -kPoint, nullptr, callback_.get(), &items_, counter.get());
    endDrawing();
    return 1;
}
