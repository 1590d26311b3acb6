// Insert Object (command 214): a new embedded object needs its server to make it, and this
// system runs none, so the command tells the person so and changes nothing; its menu item
// stays greyed. Window thread only.
#pragma once

#include <cstdint>

struct CommandRequest;

int32_t insertObjectCommand(CommandRequest& request);
