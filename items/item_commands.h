// Item commands: an undoable change of a named property kept outside the page items by
// the command mechanism's named-reference service. The command owns a text parameter
// that names the property and the value it belongs to; executing the command stores a
// new text there and keeps the text it replaced, so that undo can put it back. The entry
// points build a command, run it and release it. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolbox/text_string.h"

class ItemObject;

// A String handed around as an object of its own, made by copying a String.
class StringObject : public String {
public:
    explicit StringObject(const String& text) : String(text) {}
};

// The command mechanism's text with its C buffers: a changeable String.
class StringWithCBuffers : public StringBuffer {
public:
    StringWithCBuffers() = default;
    explicit StringWithCBuffers(std::string_view text) : StringBuffer(text) {}
};

// The named-reference service: texts kept under names for values. A reference of 0 is
// the service's null reference. The program installs one; without it every lookup
// answers the null reference.
class NamedReferenceService {
public:
    using Reference = int32_t;
    virtual ~NamedReferenceService() = default;
    // scope 0: none.
    virtual Reference lookup(const std::string& name, int32_t scope, int16_t mode) = 0;
    virtual bool accepts(Reference reference, int32_t value) = 0;
    virtual std::string textOf(Reference reference, int32_t value) = 0;
    virtual void setText(Reference reference, int32_t value, const std::string& text) = 0;
    virtual void release(Reference reference) = 0;
};
void setNamedReferenceService(NamedReferenceService* service);
NamedReferenceService* namedReferenceService();

// The texts of the command mechanism that its parameters use.
constexpr const char* kParameterSeparatorText = ": ";
constexpr const char* kParameterFallbackText = "";

class CommandParameter {
public:
    explicit CommandParameter(int32_t value);
    CommandParameter(const CommandParameter&) = default;
    virtual ~CommandParameter() = default;
    CommandParameter& operator=(const CommandParameter&) = delete;
    virtual CommandParameter* clone() const = 0;

    // The name under which the service keeps the property; the second name names the
    // scope of a code (empty: none).
    virtual std::string name() const = 0;
    virtual std::string secondName(int32_t /*code*/) const { return {}; }

    // The name and the value in the parameter's format.
    void describe(std::string& out) const;
    // The service knows the name and accepts the value.
    bool isRegistered() const;
    bool isRegisteredWhenNamed() const;

    uint32_t programWords[2];
    int32_t value;
};

class ValueParameter : public CommandParameter {
public:
    explicit ValueParameter(int32_t value) : CommandParameter(value) {}
};

class TextParameter : public ValueParameter {
public:
    TextParameter(int32_t value, int32_t code, const String& text);
    TextParameter(const TextParameter&) = default;

    // The text of the code's scope, then the separator and the parameter's text.
    String& qualifiedText(String& out) const;
    // The text the service keeps for the value; the fallback text for an unknown name.
    String& registeredText(String& out) const;
    // Puts the registered text into out and stores the new one. Throws the integer 16
    // when the service does not know the name.
    StringWithCBuffers& exchangeText(StringWithCBuffers& out, const String& newText);
    // The parameter's readiness, which a command asks before it counts as done.
    virtual bool isReady() const { return isRegistered(); }

    int32_t code;
    StringWithCBuffers text;
};

class ItemTextParameter : public TextParameter {
public:
    static constexpr int32_t kCode = 142;
    // The value is the key of the property: the address of its name.
    ItemTextParameter(int32_t value, const String& text) : TextParameter(value, kCode, text) {}
    ItemTextParameter(const ItemTextParameter& other);
    ItemTextParameter* clone() const override;
    std::string name() const override;
    ItemObject* targetItem() const;
};

// The base of the mechanism's commands.
class CommandObject {
public:
    explicit CommandObject(CommandParameter* parameter) : parameter(parameter) {}
    CommandObject(const CommandObject& other);
    virtual ~CommandObject();
    CommandObject& operator=(const CommandObject&) = delete;
    virtual CommandObject* clone() const = 0;

    virtual int32_t execute() = 0;
    virtual int32_t undo() = 0;
    // The command has nothing left to do.
    virtual bool isSatisfied() const { return false; }
    virtual bool executeEnabled() const { return parameter != nullptr; }
    virtual bool undoEnabled() const { return parameter != nullptr; }
    // Gives the command up; with destroy set it is deleted. Answers 0.
    int32_t release(int32_t destroy);

    // Whether the command is kept: bit 1 (value 2) marks a command with an effect, the
    // only kind that composites and recorders keep. The second word is 2 for item
    // commands and 0 for the shell's.
    bool isEffective() const { return (state1 & kEffective) != 0; }
    bool isEffectiveSecond() const { return (state2 & kEffective) != 0; }
    bool isExactlyEffective() const { return state1 == kEffective; }
    static constexpr int32_t kEffective = 2;

    int32_t state1 = 2;
    int32_t state2 = 2;
    int32_t ownsParameter = 1;
    // 1 for a command that stands for a user action (item and id commands).
    int32_t userAction = 1;
    CommandParameter* parameter;
};

// The answer of execute and undo when they are not enabled.
constexpr int32_t kCommandNotEnabled = static_cast<int32_t>(0xFABACEAE);
// The integer thrown by an execution that counts as done without a change.
constexpr int kCommandAlreadyDone = 7;
// The integer thrown when the service does not know a parameter's name.
constexpr int kCommandUnknownName = 16;

// Told before and after each execute and undo: (command, before, execute, flag).
// An object told of every command run: phase 1 before the command acts and 0 after,
// direction 1 around execute and 0 around undo; flag is 1. Observers are not owned.
class CommandObserver {
public:
    virtual ~CommandObserver() = default;
    virtual bool commandNotice(int32_t phase, int32_t direction, int32_t flag, CommandObject* command) = 0;
};
void addCommandObserver(CommandObserver* observer);
void removeCommandObserver(CommandObserver* observer);
// Tells every observer in order; answers how many answered true.
int32_t notifyCommandObservers(CommandObject* command, bool before, bool execute, int32_t flag);

class ItemCommand : public CommandObject {
public:
    ItemCommand(CommandParameter* parameter, int32_t number, int32_t code, int32_t value);
    ItemCommand(CommandParameter* parameter, int32_t number, const String* secondText);
    ItemCommand(const ItemCommand& other);
    ~ItemCommand() override = default;
    ItemCommand* clone() const override;

    int32_t execute() override;
    int32_t undo() override;
    bool isSatisfied() const override { return textMatches(); }
    bool isDone() const;
    bool textMatches() const;

    StringWithCBuffers target;
    StringWithCBuffers reply;
};

// The command mechanism's text of a target: the decimal number for the numeric form.
std::string commandTargetText(int32_t number, int32_t code, int32_t value);

// Builds and runs an item command on the property that the key names, then releases it.
// The integer 7 thrown by the execution counts as done; any other integer thrown is
// passed on after the command was released.
int32_t executeItemCommand(const String& text, int32_t number, int32_t code, int32_t value, const String* key);
int32_t executeItemCommandWithText(const String& text, int32_t number, const String* secondText, const String* key);
