/*
 * Runs commands between a before-notice and an after-notice to the command observers, and keeps
 * copies of what ran. Composites pass execute and undo on to their children, which send notices of
 * their own inside the composite's pair. The recorders are observers too: they follow the
 * outermost command from its first notice to its after-notice and store a clone, so a recording
 * does not depend on how long the original lives. Ownership is by raw pointer, and a composite's
 * destructor deletes whatever its lists still hold.
 */
#include "shell/commands/command_objects.h"

#include <algorithm>
#include <cstring>

#include "shell/commands/run_command.h"

// Composites.

CompositeCommand::CompositeCommand(int32_t userAction, int32_t flags, int32_t flags2) : CommandObject(nullptr) {
    this->userAction = userAction;
    state1 = flags;
    state2 = flags2;
}

// Clones the children, so both composites can delete their own. This holds even when the source is
// a combined composite that only borrows its commands.
CompositeCommand::CompositeCommand(const CompositeCommand& other) : CommandObject(other) {
    for (const CommandObject* c : other.doList) doList.push_back(c->clone());
    for (const CommandObject* c : other.undoList) undoList.push_back(c->clone());
}

CompositeCommand::~CompositeCommand() { clear(); }

CompositeCommand* CompositeCommand::clone() const { return new CompositeCommand(*this); }

void CompositeCommand::clear() {
    for (CommandObject* c : doList) delete c;
    for (CommandObject* c : undoList) delete c;
    doList.clear();
    undoList.clear();
}

// A refused command stays with the caller. One that is taken must not be appended again, since
// clear deletes every entry.
bool CompositeCommand::appendEffective(CommandObject* command) {
    if (!command || !command->isEffective()) return false;
    doList.push_back(command);
    state1 = kEffective;
    return true;
}

// Stops at the first child with a nonzero status and returns it; children already run are not
// undone. With statuses 0, 5, 0 the third child never runs and the answer is 5. An empty list
// gives 0.
int32_t CompositeCommand::execute() {
    if (!executeEnabled()) return kCommandNotAllowed;
    notifyCommandObservers(this, true, true, 1);
    int32_t status = 0;
    // A copy: a child may not change the list, but the walk must not depend on it.
    const std::vector<CommandObject*> list = doList;
    for (CommandObject* c : list)
        if ((status = c->execute()) != 0) break;
    notifyCommandObservers(this, false, true, 1);
    return status;
}

// Walks undoList from front to back, so its entries must already stand in the order in which they
// are to be undone.
int32_t CompositeCommand::undo() {
    if (!undoEnabled()) return kCommandNotAllowed;
    notifyCommandObservers(this, true, false, 1);
    const std::vector<CommandObject*> list = undoList;
    for (CommandObject* c : list) {
        if (const int32_t status = c->undo(); status != 0) {
            // A failed undo is announced as an execution: the document is left as the
            // failing child made it.
            notifyCommandObservers(this, false, true, 1);
            return status;
        }
    }
    notifyCommandObservers(this, false, false, 1);
    return 0;
}

namespace {
CompositeCommand* combine(CommandObject* first, CommandObject* second, int32_t userAction) {
    auto* composite = new CompositeCommand(userAction, 0, 0);
    composite->appendEffective(first);
    composite->appendEffective(second);
    return composite;
}
}  // namespace

CompositeCommand* combineAfter(CommandObject* self, CommandObject* other) {
    return combine(self, other, self ? self->userAction : 0);
}

CompositeCommand* combineBefore(CommandObject* self, CommandObject* other) {
    return combine(other, self, self ? self->userAction : 0);
}

void releaseCombined(CompositeCommand* combined) {
    if (!combined) return;
    // The lists are emptied first because the destructor would otherwise delete commands that
    // belong to the caller.
    combined->doList.clear();
    combined->undoList.clear();
    delete combined;
}

// Id commands.

IdCommand::IdCommand(int32_t commandId) : CommandObject(nullptr), commandId(commandId) {
    state1 = kEffective;
    state2 = 0;
    userAction = 1;
}

int32_t IdCommand::execute() {
    if (!executeEnabled()) return kCommandNotAllowed;
    notifyCommandObservers(this, true, true, 1);
    int32_t status = kCommandNotAllowed;
    // The id is narrowed to 16 bits, so it must fit that range. The object handed back is not
    // needed here, only the status.
    delete runCommandWithStatus(static_cast<int16_t>(commandId), false, &status);
    notifyCommandObservers(this, false, true, 1);
    return status;
}

int32_t IdCommand::undo() { return kCommandNotAllowed; }

// Completion commands.

CompletionCommand::CompletionCommand(CallbackHolder* callback) : CommandObject(nullptr), callback(callback) {
    state1 = kEffective;
    state2 = 0;
    userAction = 0;
}

CompletionCommand::CompletionCommand(const CompletionCommand& other)
    : CommandObject(other), callback(other.callback ? other.callback->clone() : nullptr) {}

CompletionCommand::~CompletionCommand() { delete callback; }

int32_t CompletionCommand::execute() {
    notifyCommandObservers(this, true, true, 1);
    int32_t status = kCommandNotAllowed;
    if (executeEnabled()) {
        if (callback) callback->invoke();
        status = 0;
    }
    notifyCommandObservers(this, false, true, 1);
    return status;
}

// The callback is not run on undo. Answering 0 lets a composite's undo carry on past this command.
int32_t CompletionCommand::undo() {
    notifyCommandObservers(this, true, false, 1);
    const bool can = undoEnabled();
    notifyCommandObservers(this, false, false, 1);
    return can ? 0 : kCommandNotAllowed;
}

CommandObject* submitCommand(CommandObject* command, CommandObject* followUp) {
    if (!command || !followUp) return command;
    // The lists are set directly, so the follow-up is kept even if it is not effective. As a
    // composite stops at a failure, the follow-up runs only when the command returns 0.
    auto* both = new CompositeCommand(command->userAction, CommandObject::kEffective, 0);
    both->doList = {command, followUp};
    return both;
}

// Recorders.

namespace {
constexpr const char kRecorderName[] = "Galley command recorder";
}

CommandRecorder::CommandRecorder(const char* text, bool withRecording) {
    if (text) std::strncpy(name, text, 80);
    // strncpy writes no terminator when the text has 80 characters or more; a 100-character text
    // keeps its first 80.
    name[80] = 0;
    if (withRecording) recording = new CompositeCommand(0, 0, 0);
}

CommandRecorder::~CommandRecorder() { delete recording; }

CompositeCommand* CommandRecorder::takeRecording() {
    CompositeCommand* taken = recording;
    recording = new CompositeCommand(0, 0, 0);
    return taken;
}

// For a composite with children A and B, the composite's before-notice sets inProgress, the
// notices of A and B are passed over, and the composite's after-notice stores one clone of the
// whole.
bool CommandRecorder::commandNotice(int32_t phase, int32_t, int32_t, CommandObject* command) {
    if (!listening()) return false;
    if (!inProgress) {
        inProgress = command;
        return true;
    }
    // Commands run inside the one in progress, and its own before-notices.
    if (phase == 1 || command != inProgress) return false;
    if (command != excludedCommand) {
        CommandObject* copy = command->clone();
        // Emptied before the copy is tested, so a command that is not effective leaves a replacing
        // recorder with no commands.
        if (recording && replaces()) recording->clear();
        if (recording && copy->isEffective()) {
            recording->state1 = CommandObject::kEffective;
            recording->doList.push_back(copy);
        } else {
            delete copy;
        }
        lastWasUserAction = command->userAction == 1 ? 1 : 0;
    }
    // Cleared for the excluded command too; otherwise every later command would count as running
    // inside it.
    inProgress = nullptr;
    return true;
}

LastCommandRecorder::LastCommandRecorder() : CommandRecorder(kRecorderName, true) {}

MacroRecorder::MacroRecorder() : CommandRecorder(kRecorderName, true) {}

LastCommandRecorder& lastCommandRecorder() {
    static LastCommandRecorder recorder;
    return recorder;
}

MacroRecorder& macroRecorder() {
    static MacroRecorder recorder;
    return recorder;
}

void installCommandRecorders() {
    static bool installed = false;
    // A recorder that heard each notice twice would take the second after-notice as the start of a
    // new command.
    if (installed) return;
    installed = true;
    addCommandObserver(&lastCommandRecorder());
    addCommandObserver(&macroRecorder());
}
