/*
 * Turns a message or string number into text: an installed source answers alone, otherwise a
 * program resource is tried, and failing that a text is built from the number. The two sources
 * live in function-local statics that start out empty and are replaced together.
 */
#include "toolbox/interface_texts.h"

#include <algorithm>

#include "toolbox/memory.h"
#include "toolbox/resources.h"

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

bool ProgramResourceText(uint32_t type, int32_t id, std::string& text) {
    // Resource ids are 16-bit: without this check 65537 would be cut to 1 and find another text.
    if (id < INT16_MIN || id > INT16_MAX) return false;
    const int16_t saved = ResourceCurrentFile();
    if (appResourceFile != -1) ResourceUseFile(appResourceFile);
    bool found = false;
    if (Handle h = ResourceGet(type, static_cast<int16_t>(id))) {
        const int32_t size = HandleSize(h);
        if (size >= 1) {
            const uint8_t* bytes = *h;
            // The first byte is the length, capped by what the block holds: 20 in a block of 11
            // bytes gives 10 characters.
            const int32_t length = std::min<int32_t>(bytes[0], size - 1);
            text.assign(reinterpret_cast<const char*>(bytes + 1), static_cast<size_t>(length));
            found = true;
        }
    }
    if (appResourceFile != -1) ResourceUseFile(saved);
    return found;
}

std::string InterfaceMessageText(int32_t message) {
    if (messages()) return messages()(message);
    std::string text;
    if (ProgramResourceText(fourCC("MSG "), message, text)) return text;
    return "message " + std::to_string(message);
}

std::string InterfaceStringText(int32_t id) {
    if (strings()) return strings()(id);
    std::string text;
    if (ProgramResourceText(fourCC("STR "), id, text)) return text;
    return "string " + std::to_string(id);
}

void InterfaceTextsSetSources(InterfaceTextSource m, InterfaceTextSource s) {
    messages() = std::move(m);
    strings() = std::move(s);
}
