#include "shell/commands/run_command.h"

#include <cstring>
#include <memory>

#include "document/current_document.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "document/view_registry.h"
#include "fileformat/file_error.h"
#include "fonts/font_service.h"
#include "fonts/text_commands.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/prototype_items.h"
#include "modules/hook_bus.h"
#include "pictures/ui/usage_dialog.h"
#include "shell/commands/command_objects.h"
#include "shell/commands/command_switch.h"
#include "shell/project_window_object.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/menu_bar.h"
#include "toolbox/ui/windows.h"
#include "undo/box_contents.h"
#include "view/layout_window_proc.h"
#include "view/tool_switching.h"

HWND hostFrameWindow = 0;
uint8_t commandSourceFlag = 0;
int16_t commandSourceWord = 0;
uint8_t commandModifiers = 0;
int16_t lastFontIndex = -1;
uint8_t documentOpenInProgress = 0;

namespace {
bool isOpenCommand(int16_t id) { return id == 102 || (id >= 2701 && id <= 2703); }

// The shell's own switch: the commands it carries out itself.
constexpr int32_t kNotHandledReport = -1, kUpdateReport = 2;  // 0: handled, nothing more
constexpr int16_t kToggleContentToolCommand = 29032;
// Holds commandModifiers at the given byte for one command's run and gives back the byte
// it found when the run ends, so that a bit a command sets for itself (29034's) or the
// keys of one choice reach no later command.
class CommandModifierScope {
public:
    explicit CommandModifierScope(uint8_t during) : outer_(commandModifiers) { commandModifiers = during; }
    ~CommandModifierScope() { commandModifiers = outer_; }
    CommandModifierScope(const CommandModifierScope&) = delete;
    CommandModifierScope& operator=(const CommandModifierScope&) = delete;

private:
    uint8_t outer_;
};

// The usage dialog at its fonts page and at its pictures page, while the usage item is
// enabled.
constexpr int16_t kFontsUsageCommand = 29039, kPicturesUsageCommand = 29040, kUsageMenuCommand = 909;
}  // namespace

bool menuItemEnabled(int16_t commandId) {
    const uint32_t state = frameWindow ? GetMenuState(mainMenuBar, static_cast<uint16_t>(commandId)) : kNoMenuItem;
    return state == kNoMenuItem ? !(frameWindow && IsIconic(frameWindow)) : (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

bool commandEnabled(int16_t commandId) {
    if (isOpenCommand(commandId) && documentOpenInProgress) return false;
    const bool enabled = menuItemEnabled(commandId);
    if (enabled) commandSourceFlag = commandSourceWord == 1 ? 1 : 0;
    return enabled;
}

bool offerCommandToModules(int16_t commandId) {
    ClaimCommandHookBlock block{};
    block.commandId = commandId;
    callHookHandlers(kHookAllModules, kHookClaimCommand, &block, 0, nullptr);
    if (!block.claimed) return true;
    if (commandId == kCloseAllCommand) ModuleClaimedCloseAll(0);
    return false;
}

void remapRelativeFontCommand(int16_t* commandId) {
    if (!commandId || (*commandId != kNextFontCommand && *commandId != kPreviousFontCommand)) return;
    ItemObject* item = currentItem();
    CommandStory* story = (currentDocumentIndex & kNoDocument) == 0 && item && item->kind == kItemTextBox &&
                                  pendingTool == kContentTool
                              ? storyOfTextBox(item)
                              : nullptr;
    if (!story) {
        lastFontIndex = -1;
        return;
    }
    const int32_t value = story->currentValue(kTextFont);
    lastFontIndex = static_cast<int16_t>(value);
    const int32_t count = fontService().fontCount();
    if (value == -1 || value < 1 || value > count) return;
    const int32_t neighbour = *commandId == kNextFontCommand ? value + 1 : value - 1;
    if (neighbour >= 1 && neighbour <= count) *commandId = static_cast<int16_t>(neighbour + kFontCommandBase);
}

HWND hostFrameOfDocuments() {
    if (!hostFrameWindow || !documentTableBuilt()) return 0;
    DocumentTable& table = documentTable();
    for (DocumentIndex i = table.nextValidDocumentIndex(-1); i >= 0; i = table.nextValidDocumentIndex(i)) {
        if (i == scrapDocumentIndex) continue;
        LayoutView* view = layoutViewOfDocument(table.documentAtIndex(i));
        const HWND window = view ? static_cast<HWND>(viewWindowHandle(*view)) : 0;
        if (window && GetParent(window) == hostFrameWindow) return hostFrameWindow;
    }
    return 0;
}

CommandObject* shellCommandSwitch(bool interactive, int16_t commandId, int32_t* report) {
    int32_t r = kUpdateReport;
    CommandObject* answer = nullptr;
    switch (commandId) {
    case kToggleContentToolCommand:
        if (interactive) {
            answer = new IdCommand(commandId);
        } else {
            // The content tool, or back to the item tool when it is on.
            selectTool(currentTool != kContentTool ? kContentTool : kItemTool, 0);
        }
        break;
    case kFontsUsageCommand:
    case kPicturesUsageCommand:
        if (interactive) {
            answer = new IdCommand(commandId);
        } else if (currentDocument() && menuItemEnabled(kUsageMenuCommand)) {
            const int32_t page = commandId == kFontsUsageCommand ? usageFontsSelection : usagePicturesSelection;
            openUsageDialog({kUsageOpenCommand, kUsageOpenKind, page, -1});
        }
        break;
    default:
        r = kNotHandledReport;
        break;
    }
    if (report) *report = r;
    return answer;
}

CommandObject* runShellCommand(bool interactive, int16_t commandId, uint8_t* handled) {
    int32_t report = kNotHandledReport;
    CommandObject* answer = shellCommandSwitch(interactive, commandId, &report);
    if (report == kNotHandledReport) {
        if (handled) *handled = 0;
        return nullptr;
    }
    if (report & 1) RefreshMeasurements(0);
    if (report & 2) RequestUiUpdate(1);
    if (handled) *handled = 1;
    return answer;
}

void finishCommandUi(const uint8_t* block) {
    if (!block) return;
    if (block[0]) RefreshMeasurements(block[1]);
    if (block[2]) {
        RequestUiUpdate(1);
        FlushUiUpdate();
    }
}

void objectVerbCommand(int32_t) {
    // Embedded objects have no verbs yet.
    AlertBeep();
}

void ModuleClaimedCloseAll(int32_t) {}

CommandObject* runCommandWithStatus(int16_t commandId, bool interactive, int32_t* status) {
    int32_t ignored = 0;
    int32_t& s = status ? *status : ignored;
    s = kCommandNotAllowed;
    const CommandModifierScope modifiers(commandModifiers);
    try {
        if (interactive && !commandEnabled(commandId)) return nullptr;
        const HWND frame = hostFrameOfDocuments();
        if (interactive && !offerCommandToModules(commandId)) return nullptr;
        if (commandId >= kFirstObjectVerbCommand && commandId <= kLastObjectVerbCommand) {
            objectVerbCommand(commandId - kFirstObjectVerbCommand);
            return nullptr;
        }
        uint8_t handled = 0;
        CommandObject* shell = runShellCommand(interactive, commandId, &handled);
        if (handled) {
            s = 0;
            return shell;
        }
        remapRelativeFontCommand(&commandId);
        CommandRequest request;
        request.commandId = commandId;
        request.prototypes = &prototypeItems();
        IdCommand* command = dispatchCommand(frame, interactive, &request);
        s = request.status;
        if (!command) {
            if (request.refreshByte) RefreshMeasurements(0);
            if (request.updateByte) {
                RequestUiUpdate(1);
                FlushUiUpdate();
            }
            return nullptr;
        }
        s = 0;
        auto* completion = new CompletionCommand(new CallbackHolder(
            [](const std::array<uint8_t, 3>& data) { finishCommandUi(data.data()); },
            {static_cast<uint8_t>(request.refreshByte != 0), 0, static_cast<uint8_t>(request.updateByte != 0)}));
        return submitCommand(command, completion);
    } catch (...) {
        // What the switch did not catch (a failure of the chain itself, a module's) is
        // shown here, so that no error leaves a command.
        s = showCaughtCommandError();
    }
    return nullptr;
}

CommandObject* runCommand(int16_t commandId, bool interactive) {
    return runCommandWithStatus(commandId, interactive, nullptr);
}

int32_t chooseCommand(int16_t commandId) {
    // The keys held when the person chose the command: those of the message that chose it
    // (a menu pick, a key), in the program's modifier bits (0x04 Shift, 0x08 Control,
    // 0x20 Alt), for the command and the object it answers.
    const CommandModifierScope modifiers(EventModifierByte());
    int32_t status = kCommandNotAllowed;
    std::unique_ptr<CommandObject> command(runCommandWithStatus(commandId, true, &status));
    if (!command) return status;
    try {
        status = command->execute();
    } catch (...) {
        // What an observer or the follow-up throws is shown here, as runCommand shows its
        // own: no error leaves the window procedure that chose the command.
        status = showCaughtCommandError();
    }
    return status;
}
