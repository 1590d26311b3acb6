#include "pictures/ui/picture_locate_dialog.h"

#include "pictures/usage/picture_usage_update.h"
#include "toolbox/ui/file_dialogs.h"

bool locateMissingPicture(const std::string& missingPath, std::string* chosen) {
    // The dialog offers files of the missing one's suffix, and names the file sought.
    const size_t slash = missingPath.find_last_of('/');
    const std::string name = slash == std::string::npos ? missingPath : missingPath.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    const std::string suffix = dot == std::string::npos ? std::string() : name.substr(dot);
    return FileOpenDialog("Find \"" + name + "\"", suffix, chosen);
}

void installPictureLocateDialog() { setPictureFileLocator(locateMissingPicture); }
