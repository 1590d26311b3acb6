// Shared objects loaded at run time (add-on modules): open, look up a symbol, close.
#pragma once

#include <string>

// Opens the shared object at path, resolving all its symbols now and keeping them local
// to it; null when it cannot be loaded, with the reason in *why.
void* SharedLibraryOpen(const char* path, std::string* why);
// The address of the exported symbol, or null.
void* SharedLibrarySymbol(void* library, const char* name);
void SharedLibraryClose(void* library);
