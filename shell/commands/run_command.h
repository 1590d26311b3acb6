// Where every command id enters the program: menu choices, keys, palette buttons and
// add-on modules call runCommand. It checks that the command is enabled, lets modules
// claim it (hook 618), tries the shell's own small switch and then the command switch
// (shell/commands/command_switch.h). An interactive run answers a command object that
// the caller executes (and destroys): executing it runs the id again, not interactively,
// so that observers and recorders see every command. Window thread only; no exception
// leaves runCommand.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"
#include "toolbox/record_layout.h"

class CommandObject;

// A window that may host document windows (0: none), set by the window code.
extern HWND hostFrameWindow;
// Where the command in hand came from, kept by the window code.
extern uint8_t commandSourceFlag;
extern int16_t commandSourceWord;
// The modifier keys held for the command in hand (0x04, 0x08 and 0x20 are tested): set by
// chooseCommand from the keys of the choice; each run gives back the byte it found.
extern uint8_t commandModifiers;
// The font index of the current story when the last relative font command ran (-1: none).
extern int16_t lastFontIndex;
// Set while a document is being opened: the open commands wait for it.
extern uint8_t documentOpenInProgress;

// Runs the command; interactive answers the command object to execute (or null when
// the command was refused, claimed or done at once); not interactive acts and answers
// null. The status is 0 when a handler ran, -54 when none took the id (or the command
// was refused), else the handler's error.
CommandObject* runCommand(int16_t commandId, bool interactive);
CommandObject* runCommandWithStatus(int16_t commandId, bool interactive, int32_t* status);
// Runs an interactive command as a menu choice does, with the modifier keys of the message
// being handled: the answered object is executed and destroyed. Answers the status of the run.
int32_t chooseCommand(int16_t commandId);

// Whether the command may run now: the open guard for the open commands, then the state
// of its item in the frame window's menu bar (enabled when there is no item unless the
// frame window is minimised).
bool commandEnabled(int16_t commandId);
// The state of the command's item in the frame window's menu bar alone (enabled when there
// is no item unless the frame window is minimised).
bool menuItemEnabled(int16_t commandId);
// Hook 618: a module may claim the command. Answers false when one did.
constexpr int16_t kHookClaimCommand = 618;
#define CLAIM_COMMAND_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)      \
    FIELD(commandId, 8, int16_t, swap)         \
    FIELD(fill, 10, uint16_t, swap)            \
    FIELD(claimed, 12, uint8_t, keep)          \
    FIELD(fill2, 13, uint8_t[3], keep)
GALLEY_RECORD(ClaimCommandHookBlock, 16, CLAIM_COMMAND_HOOK_BLOCK_FIELDS)
bool offerCommandToModules(int16_t commandId);
// The relative font commands 29037 (next) and 29038 (previous) become the font command of
// the neighbouring font of the current story; other ids stay.
void remapRelativeFontCommand(int16_t* commandId);
constexpr int16_t kNextFontCommand = 29037, kPreviousFontCommand = 29038;
constexpr int32_t kFontCommandBase = 10555;  // font n is command 10555 + n
// The host frame when one of the open documents' project windows lies in it, else 0.
HWND hostFrameOfDocuments();

// The shell's own switch, consulted before the command switch: its report is -1 (not
// handled), 0 (handled) or 2 (handled, update the interface).
CommandObject* shellCommandSwitch(bool interactive, int16_t commandId, int32_t* report);
CommandObject* runShellCommand(bool interactive, int16_t commandId, uint8_t* handled);

// The follow-up of an interactive command: {refresh measurements, its value, update}.
void finishCommandUi(const uint8_t* block);

// Object verbs 15003 to 15053 of embedded objects.
constexpr int16_t kFirstObjectVerbCommand = 15003, kLastObjectVerbCommand = 15053;
void objectVerbCommand(int32_t verb);
// A module claimed Close All (3207).
void ModuleClaimedCloseAll(int32_t value);
constexpr int16_t kCloseAllCommand = 3207;
