// Whether the user asked to stop a long read (Escape or Ctrl+.): the interface installs
// the check that looks at the keyboard; without one nothing is ever cancelled. Window
// thread only.
#pragma once

using UserCancelCheck = bool (*)();

bool UserCancelled();
// Installs the check (null: none); answers the one it replaces.
UserCancelCheck setUserCancelCheck(UserCancelCheck check);

// Polls the window thread's queue during a long operation: with mouseCancels a waiting
// left-button press cancels (it stays in the queue); with keysCancel every key press and
// release waiting is taken from the queue, and Escape or Cancel (Ctrl+Break) among them
// cancels. The interface's message queue installs it; without one nothing cancels.
using CancelPoll = bool (*)(bool keysCancel, bool mouseCancels);
bool pollUserCancel(bool keysCancel, bool mouseCancels);
// Installs the poll (null: none); answers the one it replaces.
CancelPoll setCancelPoll(CancelPoll poll);
