/*
 * Both dialogs run through one function that asks the installed responder for a path and checks it
 * against the file system before the caller sees it.
 */
#include "toolbox/ui/file_dialogs.h"

#include <filesystem>
#include <system_error>

#include "toolbox/script_exhausted.h"

namespace {

FileDialogResponder& responder() {
    static FileDialogResponder r;
    return r;
}

bool ask(FileDialogKind kind, const std::string& prompt, const std::string& suffix, std::string* chosen) {
    if (!responder()) throw ScriptExhausted("the file dialog has no scripted answer");
    // The caller's name, when it gives one, is offered first.
    std::string path = chosen ? *chosen : std::string();
    if (!responder()(kind, prompt, suffix, &path)) return false;
    namespace fs = std::filesystem;
    // With an error code, a failing file system check answers false instead of throwing.
    std::error_code error;
    const fs::path p(path);
    if (!p.is_absolute() || !p.has_filename()) return false;
    // A file to save need not exist: /tmp/new.txt passes when /tmp is a folder.
    if (kind == FileDialogKind::open ? !fs::is_regular_file(p, error) : !fs::is_directory(p.parent_path(), error))
        return false;
    // Written only after every check, so a refused answer leaves the caller's name as it was.
    if (chosen) *chosen = path;
    return true;
}

}  // namespace

void FileDialogSetResponder(FileDialogResponder r) { responder() = std::move(r); }

bool FileSaveDialog(const std::string& prompt, const std::string& suffix, std::string* chosen) {
    return ask(FileDialogKind::save, prompt, suffix, chosen);
}

bool FileOpenDialog(const std::string& prompt, const std::string& suffix, std::string* chosen) {
    return ask(FileDialogKind::open, prompt, suffix, chosen);
}
