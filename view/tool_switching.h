// The program's one current tool and what choosing another does in the layout view: the
// current text box's selection is shown or hidden, modules hear of the content tool on
// their items, a group member gives way to its group for the item tool, and the tool put
// back after a creation follows. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class LayoutView;

// Hook 69: a text-box tool (30 or 31) starts on the current text box; a module sets
// keepSelection to leave the selection as it is.
constexpr int16_t kHookTextBoxToolStarts = 69;
#define TEXT_BOX_TOOL_HOOK_BLOCK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint32_t[2], swap)       \
    FIELD(item, 8, uint32_t, swap)              \
    FIELD(tool, 12, int32_t, swap)              \
    FIELD(keepSelection, 16, int16_t, swap)     \
    FIELD(pad, 18, uint16_t, swap)
GALLEY_RECORD(TextBoxToolHookBlock, 20, TEXT_BOX_TOOL_HOOK_BLOCK_FIELDS)
// Hooks 112 and 113: the content tool starts and stops on a module's item (kind 5).
constexpr int16_t kHookContentToolStarts = 112, kHookContentToolStops = 113;
// Hook 116: the content tool pressed on an item of kind 5.
constexpr int16_t kHookModuleItemPressed = 116;
struct ModuleItemPressBlock {
    uint32_t reserved[2];
    uint32_t item;
    Fixed scale;
    uint32_t outline;
    uint32_t device;
};
static_assert(sizeof(ModuleItemPressBlock) == 24);
#define CONTENT_TOOL_HOOK_BLOCK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint32_t[2], swap)      \
    FIELD(item, 8, uint32_t, swap)             \
    FIELD(more, 12, uint32_t[2], swap)
GALLEY_RECORD(ContentToolHookBlock, 20, CONTENT_TOOL_HOOK_BLOCK_FIELDS)
// Bit 0x02 of the document's state flags: set from bit 0 of a tool change's flag.
constexpr uint16_t kStateToolFlag = 0x0002;

// 1 while the views of the current item are asked to draw it again because the content
// tool is being left (0 otherwise, and between tool changes).
extern uint8_t leavingContentTool;

// Chooses the tool: in the current document's view when it has one, else only the code.
// Answers 0.
int32_t selectTool(int16_t tool, int16_t flag);
// Chooses the tool in the view (see the header comment); without a view, before start-up
// has finished or without a current document only the code changes.
void setViewTool(LayoutView* view, int16_t tool, int16_t flag);
