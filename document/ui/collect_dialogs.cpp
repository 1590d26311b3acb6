#include "document/ui/collect_dialogs.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "document/collect/collect_for_output.h"
#include "document/collect/output_report.h"
#include "document/current_document.h"
#include "document/document_table.h"
#include "document/document_record.h"
#include "document/project_object.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "pictures/ui/picture_usage_dialog.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/folder_chooser.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "view/layout_window_proc.h"

namespace {

constexpr int32_t kBarEnd = 100;
// Messages handled in one step at most, so that a window that keeps asking to be painted
// cannot hold the collection.
constexpr int32_t kMessagesPerStep = 64;
constexpr const char* kEllipsis = "...";
// The folder chooser's prompt, before the proposed name.
constexpr int16_t kFolderPromptString = 211;

struct CheckBit {
    int16_t item;
    uint16_t bit;
};
constexpr CheckBit kOptionBoxes[] = {{kCollectReportOnlyItem, kCollectReportOnly},
                                     {kCollectLayoutItem, kCollectCopyLayout},
                                     {kCollectPicturesItem, kCollectPictures},
                                     {kCollectModuleItem, kCollectModuleOption},
                                     {kCollectFontsItem, 0x100}};

class CollectOptionsPane : public DialogPane {
public:
    explicit CollectOptionsPane(uint16_t options) : DialogPane(kCollectOptionsPaneId), options_(options) {}
    uint16_t options() const { return options_; }
    int32_t handleEvent(DialogEvent& event) override { return collectOptionsPane(event); }

private:
    // The pane's events: its boxes set from the options and read back on OK, report only
    // turning the copy options off.
    int32_t collectOptionsPane(DialogEvent& event) {
        event.result = 0;
        switch (event.code) {
        case kDlgEventTitle: return describe(event, {}, true);
        case kDlgEventDefineItems:
            for (const CheckBit& box : kOptionBoxes) DlgDefineItem(box.item, DlgItemKind::checkBox);
            DlgDefineItem(kCollectCopyHeadingItem, DlgItemKind::label);
            defineModuleItems();
            return 1;
        case kDlgEventSetUp:
            for (const CheckBit& box : kOptionBoxes) DlgSetCheck(box.item, (options_ & box.bit) != 0);
            // Either fonts bit shows as fonts copied.
            DlgSetCheck(kCollectFontsItem, (options_ & kCollectFonts) != 0);
            enableCopyItems(!DlgGetCheck(kCollectReportOnlyItem));
            return 1;
        case kDlgEventItemHit:
            if (event.item == kCollectReportOnlyItem) enableCopyItems(!DlgGetCheck(kCollectReportOnlyItem));
            return 1;
        case kDlgEventOk: {
            uint16_t options = static_cast<uint16_t>(options_ & ~(kCollectReportOnly | kCollectCopyLayout |
                                                                  kCollectPictures | kCollectModuleOption |
                                                                  kCollectFonts));
            for (const CheckBit& box : kOptionBoxes)
                if (DlgGetCheck(box.item)) options |= box.bit;
            options_ = options;
            return 1;
        }
        default: return 0;
        }
    }
    void defineModuleItems() {
        CollectPaneItemsBlock block{};
        LentObjectRef pane(static_cast<DialogPane*>(this));
        block.paneRef = pane.ref();
        block.firstItem = kCollectFirstModuleItem;
        callHookHandlers(kHookAllModules, kHookCollectPaneItems, &block, 0, nullptr);
    }
    // Report only copies nothing: the copy options are off limits while it is checked; the
    // module's option is offered only when a module gave one.
    void enableCopyItems(bool on) {
        const int32_t state = on ? kItemEnabled : kItemDisabled;
        for (int16_t item : {kCollectCopyHeadingItem, kCollectLayoutItem, kCollectPicturesItem, kCollectFontsItem})
            DlgSetItemState(item, state);
        DlgSetItemState(kCollectModuleItem, on && moduleCollectOption ? kItemEnabled : kItemDisabled);
    }
    uint16_t options_;
};

// The open progress windows, the newest last; a window closed by its Cancel button leaves
// the stack with its close event.
std::deque<DialogRecord*>& progressWindows() {
    static std::deque<DialogRecord*> windows;
    return windows;
}

// What a message handled inside a step may change under the collection: the program's event
// record and the current layout. Each dispatch is bracketed by a push and a pop.
struct SavedContext {
    LayoutEventRecord event;
    DocumentIndex current;
    // The current layout's id: a layout opened in the slot of one the message closed is
    // another layout.
    DocumentId currentId;
};
std::vector<SavedContext>& savedContexts() {
    static std::vector<SavedContext> contexts;
    return contexts;
}

class CollectProgressPane : public DialogPane {
public:
    CollectProgressPane() : DialogPane(kCollectProgressDialogId) {}
    bool cancelled = false;
    int32_t handleEvent(DialogEvent& event) override { return progressDialogProc(event); }

private:
    // The window's events: the Cancel button stops the collection at its next step; a
    // closed window leaves the stack.
    int32_t progressDialogProc(DialogEvent& event) {
        event.result = 0;
        switch (event.code) {
        case kDlgEventTitle: return describe(event, {}, true);
        case kDlgEventDefineItems:
            DlgDefineItem(kCollectProgressCancelItem, DlgItemKind::button);
            DlgDefineItem(kCollectProgressTextItem, DlgItemKind::label);
            DlgDefineNumericItem(kCollectProgressBarItem, 0, kBarEnd << 16, 0);
            return 1;
        case kDlgEventSetUp: DlgSetItemValue(kCollectProgressBarItem, 0); return 1;
        case kDlgEventItemHit:
            // The window stays until the collection closes it; its next step stops.
            if (event.item == kCollectProgressCancelItem) cancelled = true;
            return 1;
        case kDlgEventClose: {
            auto& windows = progressWindows();
            windows.erase(std::remove(windows.begin(), windows.end(), dialog()), windows.end());
            return 1;
        }
        default: return 0;
        }
    }
};

// Hands waiting messages on; true when one of them was Escape pressed, which is taken.
// Other keys go to their windows as always (typing ahead is not lost). Each is handled as
// the program's current event, and what it changes of the event record and the current
// layout is put back after it, so the collection goes on with its own.
bool pumpProgressMessages() {
    QueuedMessage message{};
    for (int32_t n = 0; n < kMessagesPerStep && PeekMessageA(&message, 0, 0, 0, PM_REMOVE); ++n) {
        if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) return true;
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        pushSavedContext(eventRecordFromMessage(message));
        TranslateMessage(&message);
        DispatchMessageA(&message);
        popSavedContext();
    }
    return false;
}

}  // namespace

LayoutEventRecord eventRecordFromMessage(const QueuedMessage& message) {
    LayoutEventRecord event;
    event.window = message.hwnd;
    event.message = static_cast<uint16_t>(message.message);
    event.modifiers = message.held ? ModifierByteOf(*message.held) : 0;
    event.key = 0;
    // Milliseconds to sixtieths of a second.
    event.ticks = static_cast<uint32_t>(uint64_t{message.time} * 3 / 50);
    event.x = static_cast<int16_t>(message.point.x);
    event.y = static_cast<int16_t>(message.point.y);
    return event;
}

void pushSavedContext(const LayoutEventRecord& event) {
    const DocumentRecord* current = currentDocument();
    savedContexts().push_back({eventRecord, currentDocumentIndex, current ? current->documentId : DocumentId(-1)});
    eventRecord = event;
}

void popSavedContext() {
    if (savedContexts().empty()) return;
    const SavedContext saved = savedContexts().back();
    savedContexts().pop_back();
    eventRecord = saved.event;
    // The layout that was current comes back, unless the message closed it.
    if (saved.current == currentDocumentIndex || saved.current < 0 || saved.currentId < 0) return;
    if (documentTable().documentIndexOfId(saved.currentId) == saved.current && documentTable().isDocumentSlotInUse(saved.current))
        setCurrentDocumentIndex(saved.current);
}

std::string collectProgressLine(const std::string& label, const std::string& item, size_t chars) {
    if (label.size() + item.size() <= chars) return label + item;
    const size_t ellipsis = std::char_traits<char>::length(kEllipsis);
    if (label.size() + ellipsis >= chars) return label.substr(0, chars);
    // The item's two ends stay: a path's folder start and its file name.
    const size_t room = chars - label.size() - ellipsis;
    const size_t tail = room - room / 2;
    return label + item.substr(0, room / 2) + kEllipsis + item.substr(item.size() - tail);
}

int16_t runCollectFolderDialog(DocumentRecord& layout, const std::string& proposedName, std::string* folder,
                               uint16_t* options) {
    CollectOptionsPane pane(*options);
    if (DlgRunModal(&pane) != 1) return kCollectCancelled;
    // The options are kept for the next collection once confirmed.
    const uint16_t kept = kCollectReportOnly | kCollectCopyLayout | kCollectPictures | kCollectModuleOption | kCollectFonts;
    collectOptions = static_cast<uint16_t>((collectOptions & ~kept) | (pane.options() & kept));
    setPreferenceWord(appPreferences(), kPrefCollectOptions, collectOptions);
    std::string start = layout.project ? layout.project->saveFacts.filePath : layout.saveFacts.filePath;
    if (const size_t slash = start.rfind('/'); slash != std::string::npos) start.resize(slash);
    else start.clear();
    std::string chosen;
    char prompt[256];
    LoadIndexedCString(prompt, kReportStringList, kFolderPromptString);
    if (ResourceLastError() != 0) prompt[0] = 0;
    if (!ChooseFolder(prompt + proposedName, start, &chosen)) return kCollectCancelled;
    *folder = chosen;
    *options = pane.options();
    return 0;
}

void openCollectProgressWindow() {
    if (DialogRecord* window = DlgOpenModeless(new CollectProgressPane)) progressWindows().push_back(window);
}

void closeCollectProgressWindow() {
    auto& windows = progressWindows();
    if (windows.empty()) return;
    DialogRecord* window = windows.back();
    windows.pop_back();
    DlgClose(window);
}

bool collectProgressWindowOpen() { return !progressWindows().empty(); }

DialogRecord* collectProgressWindowOnTop() { return progressWindows().empty() ? nullptr : progressWindows().back(); }

bool collectProgressWindowStep(const std::string& label, const std::string& item, int32_t step, int32_t total) {
    if (progressWindows().empty()) return true;
    DialogPane* pane = progressWindows().back()->main();
    {
        DlgPaneScope scope(pane);
        DlgSetItemText(kCollectProgressTextItem, collectProgressLine(label, item, kCollectProgressLineChars));
        const int64_t share = total > 0 && step > 0 ? int64_t(std::min(step, total)) * kBarEnd / total : 0;
        DlgSetItemValue(kCollectProgressBarItem, static_cast<int32_t>(share));
    }
    if (pumpProgressMessages()) return true;
    // The window may have gone, or its Cancel button been pressed, while messages went by.
    if (progressWindows().empty() || progressWindows().back()->main() != pane) return true;
    return static_cast<CollectProgressPane*>(pane)->cancelled;
}

void installCollectDialogs() {
    setCollectFolderChooser(runCollectFolderDialog);
    setCollectProgressStep(collectProgressWindowStep);
    setCollectProgressWindow([](bool open) { open ? openCollectProgressWindow() : closeCollectProgressWindow(); });
    setCollectPictureUsage(runPictureUsageDialog);
}
