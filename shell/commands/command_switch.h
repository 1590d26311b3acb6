// The command switch: the one place where a command id becomes an action. It keeps no
// state of its own: each row of its table (command_table.def) names an id or a range of
// ids, the flags of the row (R: refresh the measurements after it, N: no interface
// update after it, I: acts also when interactive) and its handler. Rows whose target is
// not built yet are named stubs that beep and answer not handled. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"

class LayoutView;

class CommandObject;
class IdCommand;
class PrototypeItems;

struct CommandRequest {
    int32_t commandId = 0;    // its low 16 bits are used
    uint8_t refreshByte = 0;  // out: set by rows marked R
    uint8_t updateByte = 1;   // out: cleared by rows marked N
    PrototypeItems* prototypes = nullptr;
    // out: 0 when a handler did the command, kCommandNotAllowed (-54) when none took it,
    // else the handler's error.
    int32_t status = 0;
};

// Row flags.
enum : uint8_t { kCommandRefresh = 1, kCommandNoUpdate = 2, kCommandAlsoInteractive = 4 };

// An interactive request of an id whose row does not act interactively answers a new
// IdCommand; otherwise the row's handler runs and the answer is null. A handler that
// throws (a file error, an item error, an integer) has its error shown; the answer is
// then null.
IdCommand* dispatchCommand(HWND frame, bool interactive, CommandRequest* request);
// Inside a catch block: shows the error being handled and answers its status (an API or
// file error's code, an integer thrown as it is, with 7, a command that is done, as 0; a
// failed allocation memFullErr; anything else paramErr). Nothing is shown for 0.
int32_t showCaughtCommandError();

// A handler answers 0 when it did the command, kCommandNotAllowed when it did not take
// it, or an error; it may set the request's bytes itself.
using CommandHandler = int32_t (*)(CommandRequest& request);
struct CommandRow {
    int32_t first, last;
    uint8_t flags;
    CommandHandler handler;
    const char* name;
    bool built;  // false: a stub that beeps and answers not handled
};
// The table in its order (the first row that holds an id takes it), for the census.
const CommandRow* commandRows(int32_t* count);
// The row of an id, null when none holds it (the default branch).
const CommandRow* commandRowOf(int32_t commandId);

// Hook 312: a module menu command (902, 903, 2301 to 2303) offered to the modules, module by
// module; the byte starts cleared.
constexpr int16_t kHookModuleMenuCommand = 312;
#pragma pack(push, 1)
struct ModuleMenuCommandBlock {
    int16_t commandId;
    uint8_t cleared;
};
#pragma pack(pop)
static_assert(sizeof(ModuleMenuCommandBlock) == 3);

// The about boxes (3103, and 906): the program, the program with its build (About held
// with Control or Alt) and the modules' box; their texts and icons are the program's own.
struct AboutBox {
    const char* text;
    int32_t icon;
};
enum : int32_t { kAboutBuild = 0, kAboutProgram = 1, kAboutModules = 2 };
inline constexpr AboutBox kAboutBoxes[] = {
    {"Galley\nA page-layout program.\nBuilt with C++20 for Linux.", 134},
    {"Galley\nA page-layout program.", 132},
    {"Galley\nAdd-on modules extend the program through its hooks and slots.", 139},
};

// The view the view commands act on: the front document window's, else the current document's.
LayoutView* commandTargetView();
// The View menu's display toggles: the ruler guides and the baseline grid of the front view.
constexpr int16_t kShowGuidesCommand = 808, kShowBaselineGridCommand = 809, kViewFlag8Command = 810;
// The modes of guide display kept in view flag bits 12 to 15.
constexpr int16_t kGuideModeCommandFirst = 1601, kGuideModeCommandLast = 1603;
uint32_t nextGuideMode(int16_t commandId, uint32_t viewFlags);
