#include "toolbox/ui/folder_chooser.h"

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
    std::string path;
    if (!responder()(prompt, start, &path)) return false;
    if (chosen) *chosen = path;
    return true;
}
