/*
 * Asks the installed responder for a folder and passes on its path only when it is absolute and
 * names an existing folder.
 */
#include "toolbox/ui/folder_chooser.h"

#include <filesystem>
#include <system_error>

#include "toolbox/script_exhausted.h"

namespace {

FolderChooserResponder& responder() {
    static FolderChooserResponder r;
    return r;
}

}  // namespace

void FolderChooserSetResponder(FolderChooserResponder r) { responder() = std::move(r); }

bool ChooseFolder(const std::string& prompt, const std::string& start, std::string* chosen) {
    if (!responder()) throw ScriptExhausted("the folder chooser has no scripted answer");
    // Starts empty, so a responder that answers true without a path is refused below.
    std::string path;
    if (!responder()(prompt, start, &path)) return false;
    // A chooser answers a folder that is there; anything else counts as no choice.
    std::error_code error;
    if (!std::filesystem::path(path).is_absolute() || !std::filesystem::is_directory(path, error)) return false;
    // The caller's string changes only on success.
    if (chosen) *chosen = path;
    return true;
}
