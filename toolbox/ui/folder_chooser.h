// The folder chooser: asks for a folder with a prompt, starting at a folder. The answer
// comes from a responder that a test (or, later, the interface) installs.
#pragma once

#include <functional>
#include <string>

// Answers whether a folder was chosen, and puts its path into chosen.
using FolderChooserResponder = std::function<bool(const std::string& prompt, const std::string& start, std::string* chosen)>;
void FolderChooserSetResponder(FolderChooserResponder responder);
// False when cancelled or when the answer is not an existing absolute folder. Without a
// responder it throws ScriptExhausted.
bool ChooseFolder(const std::string& prompt, const std::string& start, std::string* chosen);
