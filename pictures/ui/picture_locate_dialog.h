// The open-file dialog that asks where a missing picture is now, installed as the usage
// list's locator when the interface starts.
#pragma once

#include <string>

// Asks for the file of the missing picture; true with the path of the file chosen.
bool locateMissingPicture(const std::string& missingPath, std::string* chosen);
void installPictureLocateDialog();
