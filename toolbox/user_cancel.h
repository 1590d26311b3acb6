// Whether the user asked to stop a long read (Escape or Ctrl+.): the interface installs
// the check that looks at the keyboard; without one nothing is ever cancelled. Window
// thread only.
#pragma once

using UserCancelCheck = bool (*)();

bool UserCancelled();
// Installs the check (null: none); answers the one it replaces.
UserCancelCheck setUserCancelCheck(UserCancelCheck check);
