// The device page of a PostScript sheet: one page group's items written onto the sheet
// inside the group's frame, which the group's sheet record (the hook-683 block, after its
// handlers) gives: a graphics state of its own, scaled, moved and turned about the centre of
// clip A, cut to clip B and the job's clip shape; modules hear the group begin and end
// (hooks 154 and 155) inside it, and each group of items is marked (hooks 934 and 935).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "output/sheet_item_list.h"
#include "output/sheet_builder.h"
#include "toolbox/object_refs.h"
#include "toolbox/types.h"

class PostScriptRenderCallback;
class ProgressTracker;
class SpreadRecord;
class ItemObject;

class PostScriptDevicePage {
public:
    // The group of the page (pageNumber) on its spread: the items listed, in drawing order,
    // placed by the record; their render devices made through the sheet's callback.
    PostScriptDevicePage(const SheetDrawBlock& record, SpreadRecord* spread, int16_t pageNumber,
                         std::vector<SheetDrawnItem> items, std::shared_ptr<PostScriptRenderCallback> callback);
    PostScriptDevicePage(const PostScriptDevicePage&) = delete;
    PostScriptDevicePage& operator=(const PostScriptDevicePage&) = delete;

    // What the frame reads of the job: its clip shape (none: only B clips) and whether the
    // page start string is left out of the frame.
    struct FrameSetup {
        Handle clipShape = nullptr;
        bool skipsPageStartString = false;
    };
    void setFrameSetup(const FrameSetup& setup) { frame_ = setup; }

    // Before the group's items: the group's graphics state opened, placed (scale, move,
    // turn about the centre of A), cut to B and the clip shape; then hook 154 with the
    // group's page number, what its handlers write in the group's units.
    void beginDrawing();
    // After them: hook 155 inside the group's state (the sheet builder frames groups
    // there), then the state closes.
    void endDrawing();
    // Before the members of a group of items: hook 934 with the group and the begin mark.
    // False when a module deleted the group meanwhile (no mark is written then).
    bool beginGroupMark(ItemObject* group);
    // After them: the end mark and hook 935 with the group's reference, held across its
    // drawing, so that a group a module deleted meanwhile is named by a reference that
    // names nothing. False when the group is gone.
    bool endGroupMark(ObjectRef group);
    // The group's items between the two, in the group's units. Below a progress owner the
    // items are counted, a step after each entry of the list (the owner steps once as the
    // count ends). Answers 1 when the group was drawn, 0 when its spread is gone.
    int32_t drawDeviceSheetItems(ProgressTracker* progress);

    const SheetDrawBlock& record() const { return record_; }

    // The group's placing as its frame applies it: the flips folded into the offsets and
    // scales, the turn's centre that of A before the flips (halves rounded towards zero).
    struct Placing {
        Fixed sx, sy, h, v, rotation, turnH, turnV;
    };
    const Placing& placing() const { return placing_; }

private:
    void raiseGroupHook(int16_t hook) const;

    SheetDrawBlock record_;
    SpreadRecord* spread_;
    int16_t pageNumber_;
    std::vector<SheetDrawnItem> items_;
    std::shared_ptr<PostScriptRenderCallback> callback_;
    Placing placing_;
    FrameSetup frame_;
};

// The placing of a sheet record (see PostScriptDevicePage::placing).
PostScriptDevicePage::Placing groupPlacingOf(const SheetDrawBlock& record);
