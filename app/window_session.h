// `galley --window`: the program in a real window. A frame window with its MDI client
// holds one project window, of the document file named (its project) or of a new project
// of one layout, on the X display; the program runs until the frame or the display's
// window manager closes it.
#pragma once

#include <string>

// Needs the program started. Answers the exit status: 0 when closed, 1 when the display or
// the file failed (the reason given to `complain`).
int runWindowSession(const std::string& file, void (*complain)(const std::string&));
