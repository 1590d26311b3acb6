/*
 * Changes a named text held by the installed NamedReferenceService and can put the old text back.
 * An entry point wraps an ItemTextParameter in an ItemCommand, and runItemCommand() executes it
 * unless the service already holds the target text, then deletes it. execute() and undo() both go
 * through exchangeText(), which stores one text and hands back the one it replaced, with observers
 * told before and after. The service and the observer list are shared by all commands, and neither
 * the service nor the observers are owned here.
 */
#include "items/item_commands.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "items/current_item.h"

namespace {

NamedReferenceService* installedService = nullptr;

std::vector<CommandObserver*>& commandObservers() {
    static std::vector<CommandObserver*> observers;
    return observers;
}

// The two words every parameter takes from the mechanism at construction.
constexpr uint32_t kParameterWord0 = 0x434D4450;  // 'CMDP'
constexpr uint32_t kParameterWord1 = 1;

// A looked-up reference, released when the scope ends.
class HeldReference {
public:
    HeldReference(const std::string& name, int32_t scope)
        : service_(installedService), reference_(service_ ? service_->lookup(name, scope, 1) : 0) {}
    ~HeldReference() {
        if (reference_) service_->release(reference_);
    }
    HeldReference(const HeldReference&) = delete;
    HeldReference& operator=(const HeldReference&) = delete;
    explicit operator bool() const { return reference_ != 0; }
    NamedReferenceService& service() const { return *service_; }
    NamedReferenceService::Reference get() const { return reference_; }

private:
    // Must stay declared before reference_: members are initialised in declaration order, and the
    // lookup reads service_. Keeping the pointer also sends the release to the service that
    // answered the lookup, even if another is installed meanwhile.
    NamedReferenceService* service_;
    NamedReferenceService::Reference reference_;
};

}  // namespace

void setNamedReferenceService(NamedReferenceService* service) { installedService = service; }
NamedReferenceService* namedReferenceService() { return installedService; }

// Parameters.

CommandParameter::CommandParameter(int32_t value) : programWords{kParameterWord0, kParameterWord1}, value(value) {}

void CommandParameter::describe(std::string& out) const {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s=%d", name().c_str(), value);
    out = buffer;
}

bool CommandParameter::isRegistered() const {
    HeldReference reference(name(), 0);
    // The null reference also covers a missing service, so it has to be tested before service() is
    // dereferenced.
    return reference && reference.service().accepts(reference.get(), value);
}

bool CommandParameter::isRegisteredWhenNamed() const {
    if (secondName(0).empty()) return false;
    return isRegistered();
}

TextParameter::TextParameter(int32_t value, int32_t code, const String& text)
    : ValueParameter(value), code(code), text(text.view()) {}

// The service's text for the code's scope comes first: "Box" with the parameter text "Title" gives
// "Box: Title". When the lookup fails the result is ": Title", and an empty parameter text drops
// the separator as well.
String& TextParameter::qualifiedText(String& out) const {
    std::string result;
    {
        HeldReference reference(secondName(code), code);
        if (reference) result = reference.service().textOf(reference.get(), value);
    }
    if (!text.empty()) result += std::string(kParameterSeparatorText) + text.str();
    out = String(result);
    return out;
}

String& TextParameter::registeredText(String& out) const {
    HeldReference reference(name(), 0);
    out = String(reference ? reference.service().textOf(reference.get(), value) : std::string(kParameterFallbackText));
    return out;
}

// The old text is read before setText() replaces it. out is assigned last, so a throw for an
// unknown name leaves it as it was.
StringWithCBuffers& TextParameter::exchangeText(StringWithCBuffers& out, const String& newText) {
    String previous;
    registeredText(previous);
    {
        HeldReference reference(name(), 0);
        if (!reference) throw kCommandUnknownName;
        reference.service().setText(reference.get(), value, newText.str());
    }
    out.assign(previous.view());
    return out;
}

ItemTextParameter::ItemTextParameter(const ItemTextParameter& other) : TextParameter(other) {}

// Answers null when memory runs out. A command copied with such a parameter has none, so its
// execute() and undo() answer kCommandNotEnabled.
ItemTextParameter* ItemTextParameter::clone() const {
    try {
        return new ItemTextParameter(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::string ItemTextParameter::name() const { return text.str(); }

ItemObject* ItemTextParameter::targetItem() const { return currentItem(); }

// Commands.

CommandObject::CommandObject(const CommandObject& other)
    : state1(other.state1), state2(other.state2), ownsParameter(other.ownsParameter), userAction(other.userAction),
      parameter(other.parameter ? other.parameter->clone() : nullptr) {}

CommandObject::~CommandObject() {
    if (ownsParameter) delete parameter;
}

// With destroy set the object is gone on return, so the caller must not touch the command again.
int32_t CommandObject::release(int32_t destroy) {
    if (destroy) delete this;
    return 0;
}

void addCommandObserver(CommandObserver* observer) {
    auto& list = commandObservers();
    if (std::find(list.begin(), list.end(), observer) == list.end()) list.push_back(observer);
}

void removeCommandObserver(CommandObserver* observer) { std::erase(commandObservers(), observer); }

int32_t notifyCommandObservers(CommandObject* command, bool before, bool execute, int32_t flag) {
    // A copy, so that an observer may remove itself.
    const std::vector<CommandObserver*> list = commandObservers();
    int32_t yes = 0;
    for (CommandObserver* observer : list)
        if (observer->commandNotice(before ? 1 : 0, execute ? 1 : 0, flag, command)) ++yes;
    return yes;
}

std::string commandTargetText(int32_t number, int32_t, int32_t) { return std::to_string(number); }

ItemCommand::ItemCommand(CommandParameter* parameter, int32_t number, int32_t code, int32_t value)
    : CommandObject(parameter), target(commandTargetText(number, code, value)) {}

ItemCommand::ItemCommand(CommandParameter* parameter, int32_t, const String* secondText)
    : CommandObject(parameter), target(secondText ? secondText->view() : std::string_view()) {}

ItemCommand::ItemCommand(const ItemCommand& other)
    : CommandObject(other), target(other.target.view()), reply(other.reply.view()) {}

ItemCommand* ItemCommand::clone() const { return new ItemCommand(*this); }

int32_t ItemCommand::execute() {
    if (!executeEnabled()) return kCommandNotEnabled;
    notifyCommandObservers(this, true, true, 1);
    auto* text = dynamic_cast<TextParameter*>(parameter);
    if (text) {
        StringWithCBuffers previous;
        text->exchangeText(previous, target);
        // Only the first execution's previous text is kept: it is what undo restores.
        if (reply.empty()) reply.assign(previous.view());
    }
    notifyCommandObservers(this, false, true, 1);
    return 0;
}

// reply is kept after the undo, so execute and undo can alternate. With "A" registered and "B" as
// target, execute stores "B" and keeps "A" in reply, undo stores "A" again, and a second execute
// stores "B" without touching reply.
int32_t ItemCommand::undo() {
    if (!undoEnabled()) return kCommandNotEnabled;
    notifyCommandObservers(this, true, false, 1);
    if (auto* text = dynamic_cast<TextParameter*>(parameter)) {
        StringWithCBuffers discarded;
        text->exchangeText(discarded, reply);
    }
    notifyCommandObservers(this, false, false, 1);
    return 0;
}

bool ItemCommand::isDone() const {
    const auto* text = dynamic_cast<const TextParameter*>(parameter);
    return text && text->isReady() && !reply.empty();
}

bool ItemCommand::textMatches() const {
    const auto* text = dynamic_cast<const TextParameter*>(parameter);
    if (!text) return false;
    String registered;
    text->registeredText(registered);
    // For a name the service does not know, the comparison is with the fallback text.
    return registered.str() == target.str();
}

namespace {

// A command whose target text is already registered is not executed, so observers hear nothing of
// it. The integer 16 that exchangeText() throws for an unknown name ends in the catch: the command
// is deleted first, then the same integer goes on to the caller.
int32_t runItemCommand(ItemCommand* command) {
    try {
        if (!command->isSatisfied()) command->execute();
    } catch (int code) {
        if (code != kCommandAlreadyDone) {
            command->release(1);
            throw;
        }
    }
    return command->release(1);
}

int32_t keyValue(const String* key) { return key ? static_cast<int32_t>(key->ref()) : 0; }

}  // namespace

int32_t executeItemCommand(const String& text, int32_t number, int32_t code, int32_t value, const String* key) {
    auto parameter = std::make_unique<ItemTextParameter>(keyValue(key), text);
    auto* command = new ItemCommand(parameter.get(), number, code, value);
    // The command now owns the parameter, as ownsParameter starts at 1. The unique_ptr has to let
    // go before the command is run and deleted, or the parameter would be deleted twice.
    parameter.release();
    return runItemCommand(command);
}

int32_t executeItemCommandWithText(const String& text, int32_t number, const String* secondText, const String* key) {
    auto parameter = std::make_unique<ItemTextParameter>(keyValue(key), text);
    // A null secondText makes the target an empty text.
    auto* command = new ItemCommand(parameter.get(), number, secondText);
    parameter.release();
    return runItemCommand(command);
}
