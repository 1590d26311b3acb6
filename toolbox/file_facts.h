// Facts of host paths that saves ask before they write: size, kind, write access, the exact
// time of the last change, and the working folder. A link is looked at, not followed,
// unless said.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/types.h"

// Whether a plain file (not a link, folder or device) is at the path.
bool FilePathIsPlainFile(const char* path);
// Whether anything is at the path, a dangling link included.
bool FilePathTaken(const char* path);
// Whether the path names a folder (links followed).
bool FilePathIsFolder(const char* path);
// Whether the two paths name one file (links followed); false when either names none.
bool FilePathsSameFile(const char* a, const char* b);
// The size of the file the path names (links followed); -43 when there is none.
OSErr FilePathSize(const char* path, int64_t* sizeOut);
// Whether this process may write the file the path names (links followed).
bool FilePathWritable(const char* path);
// The time of the last change in nanoseconds since 1970 (links followed); -43 for none.
OSErr FilePathChangeTime(const char* path, int64_t* nanosOut);
// The working folder of the process; "." when it cannot be read.
std::string WorkingFolderPath();
// A path as one line of text to show: each control character (below 32, and 127) becomes
// '?', as a terminal's listing shows it; every other byte stays.
std::string DisplayPathText(const std::string& path);

constexpr OSErr kFileNotesUnsupported = -4;
// A short note kept with a file (an extended attribute of the user's name space), such as
// which file another one was made for. Setting answers 0 or the code; a file system that
// keeps no notes answers kFileNotesUnsupported.
OSErr FilePathSetNote(const char* path, const char* name, const std::string& value);
// 0 with the note, -43 when the file has none (or there is no file), kFileNotesUnsupported when its file
// system keeps no notes.
OSErr FilePathNote(const char* path, const char* name, std::string* valueOut);
