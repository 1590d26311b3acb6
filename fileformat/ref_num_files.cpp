/*
 * Turns host paths into file specs and passes opening, positioning, reading, writing and sizing to
 * the toolbox, whose result codes the OSErr calls hand back unchanged. RefFileOpen gives out the
 * number that the other calls take until RefFileClose.
 */
#include "fileformat/ref_num_files.h"

#include "toolbox/files.h"

// Every call passes to the toolbox's files, so a reference number opened here is the same
// as one opened there.

OSErr RefFileOpen(const char* path, bool create, int16_t* ref) {
    if (!path || !ref) return paramErr;
    FileSpec spec;
    if (OSErr err = FileSpecFromPath(path, &spec)) return err;
    // The open below needs a file to exist, so a missing one is made first; an existing one is
    // emptied only once it is open.
    if (create && !FileSpecExists(spec))
        if (OSErr err = FileCreateSpec(spec, 0, 0)) return err;
    if (OSErr err = FileOpenSpec(spec, create ? kFilePermissionReadWrite : kFilePermissionAny, ref)) return err;
    if (create) {
        // A caller that gets an error has no open file to close, so it is closed here; go by the
        // result, not by *ref.
        if (OSErr err = FileSetLength(*ref, 0)) {
            FileClose(*ref);
            return err;
        }
    }
    return noErr;
}

OSErr RefFileClose(int16_t ref) { return FileClose(ref); }
OSErr RefFileSetPosition(int16_t ref, int16_t mode, int32_t offset) { return FileSetPosition(ref, mode, offset); }
OSErr RefFileGetPosition(int16_t ref, int32_t* position) { return FileGetPosition(ref, position); }
OSErr RefFileRead(int16_t ref, int32_t* count, void* buffer) { return FileRead(ref, count, buffer); }
OSErr RefFileWrite(int16_t ref, int32_t* count, const void* buffer) { return FileWrite(ref, count, buffer); }
OSErr RefFileGetSize(int16_t ref, int32_t* size) { return FileGetLength(ref, size); }
OSErr RefFileSetSize(int16_t ref, int32_t size) { return FileSetLength(ref, size); }

std::string RefFilePath(int16_t ref) {
    FileSpec spec;
    char path[kFilePathMax];
    if (FileSpecOfRef(ref, &spec) != noErr || FileSpecToPath(spec, path) != noErr) return {};
    return path;
}
