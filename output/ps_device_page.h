// The device page of a PostScript sheet: one page group's items written onto the sheet as
// the group's sheet record (the hook-683 block, after its handlers) places them, with the
// group's frame for modules before and after them (hooks 154 and 155).
#pragma once

#include <cstdint>
#include <memory>

#include "output/sheet_builder.h"
#include "toolbox/types.h"

class PostScriptRenderCallback;
class ProgressTracker;
class SpreadRecord;

class PostScriptDevicePage {
public:
    // The group of the page (pageNumber) on its spread, placed by the record; its items'
    // render devices made through the sheet's callback.
    PostScriptDevicePage(const SheetDrawBlock& record, SpreadRecord* spread, int16_t pageNumber,
                         std::shared_ptr<PostScriptRenderCallback> callback);
    PostScriptDevicePage(const PostScriptDevicePage&) = delete;
    PostScriptDevicePage& operator=(const PostScriptDevicePage&) = delete;

    // Before the group's items: hook 154 with the group's page number, what its handlers
    // write placed as the group is (scaled, moved, turned about the centre of clip A).
    void beginDrawing();
    // After them: hook 155, placed the same way (the sheet builder frames groups there).
    void endDrawing();
    // The group's items between the two, placed and cut to clip B. The progress owner is
    // not stepped by items (the sheet's groups counter steps once for the group). Answers
    // 1 when the group was drawn, 0 when its spread is gone.
    int32_t drawDeviceSheetItems(ProgressTracker* progress);

    const SheetDrawBlock& record() const { return record_; }

    // The group's placing as its frame applies it: the flips folded into the offsets and
    // scales, the turn's centre that of A before the flips (halves rounded towards zero).
    struct Placing {
        Fixed sx, sy, h, v, rotation, turnH, turnV;
    };
    const Placing& placing() const { return placing_; }

private:
    void writeGroupHook(int16_t hook) const;

    SheetDrawBlock record_;
    SpreadRecord* spread_;
    int16_t pageNumber_;
    std::shared_ptr<PostScriptRenderCallback> callback_;
    Placing placing_;
};

// The placing of a sheet record (see PostScriptDevicePage::placing).
PostScriptDevicePage::Placing groupPlacingOf(const SheetDrawBlock& record);
