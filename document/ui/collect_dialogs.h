// The interface of collecting for output: the options pane (422) shown before the folder
// chooser, and the modeless progress window (219) whose Cancel button or Escape stops the
// collection between its steps; and the picture usage pane, asked for before a collection.
// installCollectDialogs gives them to the collection; it is
// installed by shell/interface_seams.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/record_layout.h"

class DocumentRecord;

constexpr int16_t kCollectOptionsPaneId = 422;
constexpr int16_t kCollectProgressDialogId = 219;
// Items of the options pane: report only, copy the layout, pictures, the module's option,
// fonts, and the heading of the copy options that report only disables.
enum : int16_t {
    kCollectReportOnlyItem = 1,
    kCollectLayoutItem = 2,
    kCollectPicturesItem = 3,
    kCollectModuleItem = 5,
    kCollectFontsItem = 6,
    kCollectCopyHeadingItem = 7,
};
// Hook 319, while the options pane defines its items: modules may define items of their
// own (DlgDefineItem) from the first free number on. +8 the pane (object reference), +12
// the first item number free for modules.
constexpr int16_t kHookCollectPaneItems = 319;
constexpr int16_t kCollectFirstModuleItem = 8;
#define COLLECT_PANE_ITEMS_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)      \
    FIELD(paneRef, 8, uint32_t, swap)          \
    FIELD(firstItem, 12, int16_t, swap)        \
    FIELD(fill, 14, uint16_t, swap)
GALLEY_RECORD(CollectPaneItemsBlock, 16, COLLECT_PANE_ITEMS_BLOCK_FIELDS)
// Items of the progress window.
enum : int16_t { kCollectProgressCancelItem = 2, kCollectProgressTextItem = 3, kCollectProgressBarItem = 4 };
// The characters of a progress line: the label and the item shortened to fit.
constexpr size_t kCollectProgressLineChars = 72;

// The options pane and then the folder chooser: 0 with the folder and the option bits, or
// 0x7FFF when either was cancelled.
int16_t runCollectFolderDialog(DocumentRecord& layout, const std::string& proposedName, std::string* folder,
                               uint16_t* options);
void openCollectProgressWindow();
void closeCollectProgressWindow();
// Shows a step; true when the user cancelled: no window is open, its Cancel button was
// pressed, or Escape was pressed (the key is taken).
bool collectProgressWindowStep(const std::string& label, const std::string& item, int32_t step, int32_t total);
// The progress line: the label and the item, the item's middle replaced by an ellipsis when
// both do not fit in the characters.
std::string collectProgressLine(const std::string& label, const std::string& item, size_t chars);
// Whether a progress window is open, and the newest (null when none).
bool collectProgressWindowOpen();
class DialogRecord;
DialogRecord* collectProgressWindowOnTop();
// The program's event record of a message taken from the queue during a step: its window,
// message, modifiers, point, and its time in sixtieths of a second.
struct LayoutEventRecord;
struct QueuedMessage;
LayoutEventRecord eventRecordFromMessage(const QueuedMessage& message);
// Around handling one message during a step: the event record becomes the message's, and
// the event record and the current layout are put back after it.
void pushSavedContext(const LayoutEventRecord& event);
void popSavedContext();
void installCollectDialogs();
