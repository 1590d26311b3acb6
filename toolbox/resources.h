// Typed resources (four-character type, 16-bit id) in a chain of open resource files with
// a current file, numbered string lists, and the opening of the program's own resource
// file. The chain owns its files and the handles of their resources; window thread only.
//
// A resource file is named by the 16-bit reference number of its open file. Files are
// searched from the current one down to the first one opened (the base, normally the
// program's resource file); reference 0 names the base. A file's whole contents are read
// when it is opened (the format is in toolbox/resource_image.h); changes are written back,
// by replacing the file at once, on ResourceWrite, ResourceUpdateFile and
// ResourceCloseFile.
//
// A resource handle is an ordinary Handle whose state byte has kHandleResource (0x20) set;
// getting the same resource again gives the same handle until it is released.
//
// String lists are resources of type 'STR#': a 16-bit little-endian count, then each
// string as a length byte and that many characters.
#pragma once

#include <cstdint>

#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/resource_image.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"

// Result codes of the resource layer.
enum : OSErr {
    resNotFound = -192,   // no such resource
    resFNotFound = -193,  // no such resource file open
    addResFailed = -194,  // the handle is a resource already, or the type and id are taken
    rmvResFailed = -196,  // the handle is not a resource
    resAttrErr = -198,    // not allowed for the file (opened read-only)
};

constexpr FourCharCode kStringListType = fourCC("STR#");

// Attribute bits kept with each resource. kResourceChanged is the resource layer's own and
// cannot be set through ResourceSetAttrs.
enum : uint8_t {
    kResourcePurgeable = 0x20,
    kResourceChanged = 0x02,
};

int16_t ResourceCurrentFile();
// An unknown reference leaves the current file and sets resFNotFound.
void ResourceUseFile(int16_t ref);

// From the current file only; null (and resNotFound) when absent.
Handle ResourceGet1(FourCharCode type, int16_t id);
// The current file first, then each file opened before it.
Handle ResourceGet(FourCharCode type, int16_t id);
// With loading off (ResourceSetLoad(0)) a get answers an empty handle that ResourceLoad
// fills later.
void ResourceSetLoad(uint8_t load);
void ResourceLoad(Handle resource);

// Enumeration in the current file, in id order; indexes count from 1.
int16_t ResourceCount(FourCharCode type);
Handle ResourceGetIndexed(FourCharCode type, int16_t index);
// Any out argument may be null; the name buffer holds 256 bytes.
void ResourceGetInfo(Handle resource, int16_t* idOut, FourCharCode* typeOut, char* name256);
// An id of the type that the current file does not use, from 128 up.
int16_t ResourceUniqueId(FourCharCode type);

// The handle becomes a resource of the current file, marked changed; the chain owns it.
void ResourceAdd(Handle h, FourCharCode type, int16_t id, const char* name);
void ResourceMarkChanged(Handle resource);
// Writes the resource's file when the resource is marked changed.
void ResourceWrite(Handle resource);
// Marks the resource changed and writes it: for new contents copied into the handle.
void ResourceSaveChanges(Handle resource);
// Frees the resource's handle. Changes not yet written stay with the file and are written
// with it.
void ResourceRelease(Handle resource);
// Takes the resource out of its file; the handle becomes a plain handle of the caller's.
void ResourceRemove(Handle resource);
// The handle becomes a plain handle of the caller's; the resource stays in its file (with
// the handle's contents when it was marked changed) and a later get makes a new handle.
void ResourceDetach(Handle resource);
uint8_t ResourceGetAttrs(Handle resource);
void ResourceSetAttrs(Handle resource, uint8_t attrs);
// The file of a resource handle, or -1 (with resNotFound) for a handle that is none.
int16_t ResourceHomeFile(Handle resource);

// Opens a resource file (a file already in the chain answers its reference again) and
// makes it current; -1 on failure, with fnfErr for no file, permErr when it is busy,
// mapReadErr when it is no sound resource file and memFullErr when there is no memory for
// its resources.
int16_t ResourceOpenFile(int16_t volume, int32_t folder, const char* name, int8_t permission);
int16_t ResourceOpenFileSpec(const FileSpec& fileSpec, int8_t permission);
// Makes an empty resource file; dupFNErr when the file exists.
void ResourceCreateFile(int16_t volume, int32_t folder, const char* name);
void ResourceCreateFileSpec(const FileSpec& fileSpec);
// Writes the file's changes, frees the handles of its resources and closes it. When it
// was current, the most recently opened remaining file becomes current.
void ResourceCloseFile(int16_t ref);
void ResourceUpdateFile(int16_t ref);

// The resource context of a module: a handle that names the module's resource file, for
// panes that load their dialogs from it. Only the program itself (module 0) has one here.
OSErr ResourceContextGet(int16_t module, int32_t reserved, Handle* contextOut);
void ResourceContextRelease(Handle context);
// The resource file that a context names, or -1.
int16_t ResourceContextFile(Handle context);

OSErr ResourceLastError();

// String index of a list, from 1, copied with a terminating zero into 256 bytes; an empty
// text when the list or the string is missing.
void LoadIndexedCString(char* buffer256, int16_t listId, int16_t index);
String& LoadIndexedString(String& out, int16_t listId, int16_t index);

// The reference of the program's own resource file, -1 until it is open.
extern int16_t appResourceFile;
// Opens the program's resource file as the base of the chain, read-only: the path in the
// environment variable GALLEY_RESOURCE_FILE, else the first of the places that
// toolbox/resource_locations.h lists that holds one.
OSErr openApplicationResources();
