// The shell's command objects: composites, id commands (a command id that runs through
// the command switch when executed) and completion commands (a callback run after a
// command), and the two recorders that observe every command run: the last completed
// command and a macro recording. All derive from the command base of the item commands
// (items/item_commands.h) and announce each run to the same observers. Window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "items/item_commands.h"

// Answered by execute and undo when the command's own test says not now.
constexpr int32_t kCommandNotAllowed = -54;

// A list of commands run in order; the composite owns them.
class CompositeCommand : public CommandObject {
public:
    CompositeCommand(int32_t userAction, int32_t flags, int32_t flags2);
    CompositeCommand(const CompositeCommand& other);
    ~CompositeCommand() override;
    CompositeCommand* clone() const override;
    int32_t execute() override;
    int32_t undo() override;
    bool executeEnabled() const override { return true; }
    bool undoEnabled() const override { return true; }

    // Appends the command when it is effective (and then marks the composite effective);
    // answers whether it was taken. The composite owns what it takes.
    bool appendEffective(CommandObject* command);
    // Destroys every command of both lists and empties them.
    void clear();

    std::vector<CommandObject*> doList;
    std::vector<CommandObject*> undoList;
};

// Composites over two commands (the effective ones, this one first for combineAfter and
// the other first for combineBefore). The composite refers to them and does not own
// them: the caller keeps both, and destroys the composite with releaseCombined.
CompositeCommand* combineAfter(CommandObject* self, CommandObject* other);
CompositeCommand* combineBefore(CommandObject* self, CommandObject* other);
void releaseCombined(CompositeCommand* combined);

// A command id: executing it runs the id through runCommand, not interactively.
class IdCommand : public CommandObject {
public:
    explicit IdCommand(int32_t commandId);
    IdCommand(const IdCommand& other) = default;
    IdCommand* clone() const override { return new IdCommand(*this); }
    // The switch's answer: -54 when no handler took the id (or the handler failed to
    // run), else the handler's status.
    int32_t execute() override;
    // Undoing a command is the document history's (commands 201 and 202): -54.
    int32_t undo() override;
    bool executeEnabled() const override { return true; }
    bool undoEnabled() const override { return false; }

    int32_t commandId;
};

// A routine and its three bytes, invoked after a command.
class CallbackHolder {
public:
    using Function = void (*)(const std::array<uint8_t, 3>& data);
    CallbackHolder(Function function, std::array<uint8_t, 3> data) : function(function), data(data) {}
    virtual ~CallbackHolder() = default;
    virtual void invoke() const {
        if (function) function(data);
    }
    virtual CallbackHolder* clone() const { return new CallbackHolder(*this); }

    Function function;
    std::array<uint8_t, 3> data;
};

class CompletionCommand : public CommandObject {
public:
    explicit CompletionCommand(CallbackHolder* callback);  // owns the callback
    CompletionCommand(const CompletionCommand& other);
    ~CompletionCommand() override;
    CompletionCommand* clone() const override { return new CompletionCommand(*this); }
    int32_t execute() override;
    int32_t undo() override;
    bool executeEnabled() const override { return true; }
    bool undoEnabled() const override { return true; }

    CallbackHolder* callback;
};

// Takes over the command and its follow-up: the answer runs the command and then the
// follow-up, and owns both. A null follow-up gives the command itself.
CommandObject* submitCommand(CommandObject* command, CommandObject* followUp);

// Records the top-level command that runs while it observes; commands run inside it are
// not recorded on their own.
class CommandRecorder : public CommandObserver {
public:
    CommandRecorder(const char* name, bool withRecording);
    ~CommandRecorder() override;
    CommandRecorder(const CommandRecorder&) = delete;
    CommandRecorder& operator=(const CommandRecorder&) = delete;
    bool commandNotice(int32_t phase, int32_t direction, int32_t flag, CommandObject* command) override;

    // The recorded composite; whoever replays or stores it takes it.
    CompositeCommand* takeRecording();

    uint8_t reserved = 0;
    char name[81]{};
    CompositeCommand* recording = nullptr;
    CommandObject* excludedCommand = nullptr;  // never recorded
    uint8_t lastWasUserAction = 0;
    CommandObject* inProgress = nullptr;

protected:
    // Whether the recorder listens now; whether a new recording replaces the last.
    virtual bool listening() const { return true; }
    virtual bool replaces() const = 0;
};

class LastCommandRecorder : public CommandRecorder {
public:
    LastCommandRecorder();

protected:
    bool replaces() const override { return true; }
};

class MacroRecorder : public CommandRecorder {
public:
    MacroRecorder();
    uint8_t unused = 0;
    uint8_t recordingOn = 0;

protected:
    bool listening() const override { return recordingOn != 0; }
    bool replaces() const override { return false; }
};

// The program-wide recorders, made on first use.
LastCommandRecorder& lastCommandRecorder();
MacroRecorder& macroRecorder();
// Start-up: makes the last-command recorder, then the macro recorder, and adds them to
// the observers in that order (once).
void installCommandRecorders();
