#include "toolbox/interface_texts.h"

namespace {
InterfaceTextSource& messages() {
    static InterfaceTextSource s;
    return s;
}
InterfaceTextSource& strings() {
    static InterfaceTextSource s;
    return s;
}
}  // namespace

std::string InterfaceMessageText(int32_t message) {
    return messages() ? messages()(message) : "message " + std::to_string(message);
}

std::string InterfaceStringText(int32_t id) {
    return strings() ? strings()(id) : "string " + std::to_string(id);
}

void InterfaceTextsSetSources(InterfaceTextSource m, InterfaceTextSource s) {
    messages() = std::move(m);
    strings() = std::move(s);
}
