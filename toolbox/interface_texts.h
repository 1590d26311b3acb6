// Where alerts, messages, dialogs and menus take their texts by number. Until the
// program's resource file serves them, a stand-in names the number.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Messages by number (alert texts with ^0 to ^3 placeholders) and interface strings.
std::string InterfaceMessageText(int32_t message);
std::string InterfaceStringText(int32_t id);

// Installs the sources (null: the stand-ins "message N" and "string N").
using InterfaceTextSource = std::function<std::string(int32_t)>;
void InterfaceTextsSetSources(InterfaceTextSource messages, InterfaceTextSource strings);
