// Where alerts, messages, dialogs and menus take their texts by number: an installed
// source, else the program's resources ('MSG ' and 'STR ' of that number), else a
// stand-in that names the number.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Messages by number (alert texts with ^0 to ^3 placeholders) and interface strings.
std::string InterfaceMessageText(int32_t message);
std::string InterfaceStringText(int32_t id);

// The Pascal string of resource type/id, from the program's resource file when it is open
// (else the resource chain); false when there is none.
bool ProgramResourceText(uint32_t type, int32_t id, std::string& text);

// Installs the sources (null: the stand-ins "message N" and "string N").
using InterfaceTextSource = std::function<std::string(int32_t)>;
void InterfaceTextsSetSources(InterfaceTextSource messages, InterfaceTextSource strings);
