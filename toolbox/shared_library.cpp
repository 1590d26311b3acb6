/*
 * Thin wrappers over dlopen, dlsym and dlclose that pass the library handle through.
 */
#include "toolbox/shared_library.h"

#include <dlfcn.h>

void* SharedLibraryOpen(const char* path, std::string* why) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library && why) {
        // dlerror may answer null, which cannot be assigned to a string.
        const char* reason = dlerror();
        *why = reason ? reason : "";
    }
    return library;
}

void* SharedLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

void SharedLibraryClose(void* library) { dlclose(library); }
