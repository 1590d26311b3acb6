// The file dialogs: a file to write (save) or to read (open), asked with a prompt and the
// suffix of the files offered. The answer comes from a responder that a test (or, later,
// the interface) installs.
#pragma once

#include <functional>
#include <string>

enum class FileDialogKind { save, open };

// Answers whether a file was chosen, and puts its path into chosen (which holds the name the
// caller offers, or nothing).
using FileDialogResponder =
    std::function<bool(FileDialogKind kind, const std::string& prompt, const std::string& suffix, std::string* chosen)>;
void FileDialogSetResponder(FileDialogResponder responder);
// False when cancelled or when the answer is no absolute path (open: of a plain file that
// is there; save: in a folder that is there). Without a responder they throw ScriptExhausted.
bool FileSaveDialog(const std::string& prompt, const std::string& suffix, std::string* chosen);
bool FileOpenDialog(const std::string& prompt, const std::string& suffix, std::string* chosen);
