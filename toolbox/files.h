// Files by 16-bit reference number over the host file system, and FileSpec records
// (volume, folder, name) resolved to host paths. The open-file table is owned here; its
// transfers and queries are also safe from the background reader of a document file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/types.h"

// Result codes of the file layer beyond those of types.h.
enum : OSErr {
    dskFulErr = -34,
    fnOpnErr = -38,     // the file is not open
    positionErr = -40,  // a position before the start of the file
    fBsyErr = -47,      // the file is open and cannot be deleted or renamed
};

// Open permissions.
enum : int8_t {
    kFilePermissionAny = 0,        // read and write when allowed, else read
    kFilePermissionRead = 1,
    kFilePermissionWrite = 2,
    kFilePermissionReadWrite = 3,
};

// Position modes of FileSetPosition.
enum : int16_t {
    kAtMark = 0,    // the position stays
    kFromStart = 1,
    kFromEnd = 2,   // the offset is added to the size (0 or negative)
    kFromMark = 3,  // relative to the current position
};

// Folder 0 is the working folder of the process; other folder ids are handed out by
// FileFolderId. A folder id says nothing about its volume, so volume numbers are kept in
// FileSpec records for callers but take no part in resolving them.
constexpr int32_t kDefaultFolder = 0;

// The toolbox's file location. With folder 0 the name may be a whole path (absolute,
// or relative to the working folder); otherwise it is taken inside the folder.
struct FileSpec {
    int16_t volume = 0;
    int32_t folder = kDefaultFolder;
    std::string name;
};

// Longest host path the layer hands out, the terminating zero included.
constexpr size_t kFilePathMax = 260;

// The id of a host folder, registered on first request (the same folder keeps its id).
// -43 when the path is not a folder.
OSErr FileFolderId(const char* folderPath, int32_t* folderOut);
// The absolute path of a registered folder (links resolved); empty for folder 0 or an
// unknown id.
std::string FileFolderPath(int32_t folder);
OSErr FileSpecMake(int16_t volume, int32_t folder, const char* name, FileSpec* out);
// The location of a host path: its folder registered, its last component the name.
OSErr FileSpecFromPath(const char* path, FileSpec* out);
// The full path of a location in a buffer of kFilePathMax bytes; -43 for an unknown
// folder, -50 for an empty name or a path that does not fit.
OSErr FileSpecToPath(const FileSpec& fileSpec, char* path260);
std::string FileSpecName(const FileSpec& fileSpec);
bool FileSpecExists(const FileSpec& fileSpec);
// Lets go of a file reference made with new (null: nothing).
void FileRefDispose(FileSpec* fileSpec);
// Whether anything (a file, folder, device, pipe or link) is at the host path.
bool FilePathExists(const char* path);

// Makes an empty file; -48 when it exists. The creator and type codes are accepted for
// the callers' sake; the host file system keeps no such codes.
OSErr FileCreate(int16_t volume, int32_t folder, const char* name, FourCharCode creator,
                 FourCharCode type);
OSErr FileCreateSpec(const FileSpec& fileSpec, FourCharCode creator, FourCharCode type);

// Opens a file; -43 when it is missing, -54 when write access is asked for a file that
// this program already has open for writing. With kFilePermissionAny a file that cannot
// be written is opened for reading. The granted permission goes to grantedOut when given.
OSErr FileOpen(int16_t volume, int32_t folder, const char* name, int8_t permission,
               int16_t* refOut, int8_t* grantedOut = nullptr);
OSErr FileOpenSpec(const FileSpec& fileSpec, int8_t permission, int16_t* refOut,
                   int8_t* grantedOut = nullptr);
// Opens a host path: with create for reading and writing, the file made or cut to nothing;
// without, for reading and writing when allowed, else for reading.
OSErr FileOpenPath(const char* path, bool create, int16_t* refOut);
bool PermissionIsReadOnly(int8_t granted);

// Reads up to *count bytes at the position; *count becomes the number read, and a read
// cut short by the end of the file answers -39.
OSErr FileRead(int16_t ref, int32_t* count, void* buffer);
// Writes *count bytes at the position; *count becomes the number written.
OSErr FileWrite(int16_t ref, int32_t* count, const void* buffer);
// Reads or writes at an offset without using or moving the position: the block stream of
// a document file, shared with its background reader, keeps its own position.
OSErr FileReadAt(int16_t ref, int32_t offset, int32_t* count, void* buffer);
// The same at a 64-bit offset, for files past 2 GiB.
OSErr FileReadAt64(int16_t ref, int64_t offset, int32_t* count, void* buffer);
OSErr FileWriteAt(int16_t ref, int32_t offset, int32_t* count, const void* buffer);
// The same at a 64-bit offset, for files past 2 GiB.
OSErr FileWriteAt64(int16_t ref, int64_t offset, int32_t* count, const void* buffer);
// A position before the start answers -40 and leaves the position at the start; one past
// the end answers -39 and leaves it at the end.
OSErr FileSetPosition(int16_t ref, int16_t mode, int32_t offset);
OSErr FileGetPosition(int16_t ref, int32_t* positionOut);
OSErr FileGetLength(int16_t ref, int32_t* lengthOut);
// Cuts or extends the file; a position beyond the new end moves to it.
OSErr FileSetLength(int16_t ref, int32_t length);
inline OSErr FileGetSize(int16_t ref, int32_t* sizeOut) { return FileGetLength(ref, sizeOut); }
inline OSErr FileSetSize(int16_t ref, int32_t size) { return FileSetLength(ref, size); }
inline OSErr FileSetEnd(int16_t ref, int32_t end) { return FileSetLength(ref, end); }
// Writes the file's data through to the disk.
OSErr FileFlush(int16_t ref);
// Replaces the whole contents of a file open for writing at once: the new contents go to
// a fresh file beside it, which then takes the file's place, so that a failure at any
// point leaves either the old or the new contents. The position moves to the start.
OSErr FileReplaceContents(int16_t ref, const void* data, int32_t size);
OSErr FileClose(int16_t ref);
// The location that a reference was opened with; -50 for a reference not open.
OSErr FileSpecOfRef(int16_t ref, FileSpec* out);
// The path that a reference was opened by; empty for a reference not open.
std::string FilePathOfRef(int16_t ref);
bool FileRefIsOpen(int16_t ref);
// Whether an open reference is the file that a location names.
bool FileRefIsSpec(int16_t ref, const FileSpec& fileSpec);

// Deleting or renaming an open file answers -47.
OSErr FileDelete(int16_t volume, int32_t folder, const char* name);
OSErr FileDeleteSpec(const FileSpec& fileSpec);
// Renames a file inside its folder; -48 when the new name is taken.
OSErr FileRenameSpec(const FileSpec& fileSpec, const char* newName);

// Writes every file's data through to the disk of the volume.
OSErr VolumeFlush(int16_t volume);

// Writes a whole file at a host path at once: the data go to a fresh file beside it, which
// then takes the path's place, so a failure leaves what was there (or nothing) and never
// an empty or partial file. A link at the path is replaced, not followed.
OSErr FileWriteReplacing(const char* path, const void* data, int32_t size);

// Test fault: the nth call of FileWriteReplacing from now (1 the next) fails with ioErr
// before anything is written, once; 0 clears it.
void FileFailReplacingWrite(int32_t nth);

// The program's own folder for its settings: $XDG_CONFIG_HOME/galley, or
// $HOME/.config/galley when that variable is unset or not absolute (the one place tests
// redirect); empty when neither gives an absolute path. It is not made here.
std::string ProgramFolderPath();
// The system's shared data folder, in which system-wide folders such as the PPD folders
// lie: $GALLEY_SYSTEM_FOLDER when it is absolute (the one place tests redirect), else
// /usr/share.
std::string SystemDataFolderPath();
// Makes a folder (and the missing folders above it) with access for the user alone;
// noErr when a folder is there already. A link is not taken for a folder (-48).
OSErr FolderMake(const char* path);
// Whether the host path is a folder itself, not a link to one.
bool FolderExistsNoLink(const char* path);
// The names of the plain files in a folder (no links, folders or devices), in byte order.
OSErr FolderFileNames(const char* folderPath, std::vector<std::string>* namesOut);
// Removes a file at a host path (a link is removed, not followed).
OSErr FileRemovePath(const char* path);

// What the file system says of an open file (its descriptor's status): size, the time
// it was last changed (seconds since 1970, UTC), and the device and file numbers that
// tell two names of one file apart from two files.
struct FileStatus {
    int64_t size = 0;
    int64_t modified = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
};
// -38 when the reference is not open.
OSErr FileRefStatus(int16_t ref, FileStatus* out);
// Opens a host path that a document or another outside source named, for reading only,
// and only when it is a regular file: a folder, FIFO, device or socket (checked before
// and after the open, which never blocks) answers -43, like a missing file. Reads through
// the reference end at the file's size.
// A refusal for want of access rights answers kFileAccessDenied.
OSErr FileOpenRegularForReading(const char* path, int16_t* refOut);
// The same for a path that must itself be the file: a symbolic link there (even to a
// regular file) answers -43 too, and so does a file swapped in between the check and the
// open.
OSErr FileOpenRegularNoLinkForReading(const char* path, int16_t* refOut);
constexpr OSErr kFileAccessDenied = -5000;

// The time a host path's file was last changed, in seconds since 1970 (UTC); -43 when
// nothing is there.
OSErr FileModificationTime(const char* path, int64_t* secondsOut);

// Makes a new empty file at a host path and opens it for reading and writing; -48 when
// anything is there already, a symbolic link included (it is never followed).
OSErr FileCreateExclusive(const char* path, int16_t* refOut);
// Holds an exclusive advisory lock on an open file until it is closed, so that another
// process can tell the file is in use; -47 when another open file holds it.
OSErr FileHoldLock(int16_t ref);
// Closes a file that this program made and removes it, unless its path has come to name
// another file meanwhile.
OSErr FileCloseAndDelete(int16_t ref);
// Highest number that FileCreateNumbered tries.
constexpr int kFileNumberedMax = 9999;
// Makes new files FOLDER/STEM-N.EXT, one for each extension, all with the lowest N from 1
// for which none of them exists yet, each made exclusively and opened for reading and
// writing. Existing files and links are never touched; -48 when every number is taken.
OSErr FileCreateNumbered(const char* folder, const char* stem, const std::vector<std::string>& extensions,
                         std::vector<int16_t>* refsOut, std::vector<std::string>* pathsOut);

// Standard input, output and error that the process was started without are opened on
// the null device, so that no file the program opens takes their place. False when
// standard output was closed.
bool FileReserveStandardStreams();
// Flushes standard output; the code of a failed write (-34 for a full device).
OSErr FileFlushStandardOutput();
