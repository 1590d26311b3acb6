// The add-on entries that write a project's layouts to a file or into memory, copy
// layouts between projects and tell what a file on disk is, the file locations that
// modules pass them, and the entries of the family that only answer that they are not
// available. The entries follow the error-pair convention; the codes of the writer are
// converted and stored without a report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/document_file_info.h"
#include "document/document_index.h"
#include "document/document_save.h"
#include "fileformat/file_kinds.h"
#include "toolbox/memory.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"

struct FileSpec;

// A file location as modules give it: a Handle holding this header and then the
// path as a C string.
#pragma pack(push, 1)
struct FileSpecHeader {
    int16_t kind;    // 0 or 1
    int16_t volume;  // a volume reference
    int32_t folder;  // a directory id
};
#pragma pack(pop)
static_assert(sizeof(FileSpecHeader) == 8);
static_assert(offsetof(FileSpecHeader, folder) == 4);
// Paths shorter than this are accepted, before and after normalisation.
constexpr size_t kFileSpecPathLimit = 260;
constexpr size_t kFileSpecNormalisedLimit = 256;

// A handle long enough for its header, whose path ends within it, is shorter than 260
// characters, normalises, and is shorter than 256 characters once normalised.
bool isValidFileSpec(Handle fileSpec);
// The path of a valid file location; empty otherwise.
std::string fileSpecPath(Handle fileSpec);

// The oldest version letter that the entries write.
constexpr uint8_t kOldestWrittenVersion = 'C';

// The add-on error code of a 16-bit result of the writer (0 stays 0).
int32_t errorCodeOfResult(int16_t result);

// The suffix codes of the files that saveFileOfKind writes.
constexpr uint32_t kSavedFileSuffixes[] = {fileSuffixCode("JVD"), fileSuffixCode("JPJ"), fileSuffixCode("JVK"),
                                           fileSuffixCode("JPT"), fileSuffixCode("JVT")};
// getFileLayoutValue's detail for a file that is not a project file.
constexpr int32_t kNotAProjectFile = 69;

// Slot 3097: saves the project. Variable arguments: const Handle* file location or null,
// int version letter, int16_t* result out or null. 'C' saves the included layouts
// (saveIncludedLayoutsAs); later letters the whole project, at the location or, without
// one, in the project's file. 4 for id -1, no such project or one without layouts; 5 for
// an invalid location, one of a kind other than 0 and 1, or no location and no file; 6
// for a version below 'C'. The writer's result goes to the result out and, converted, to
// lastErrorCode (not reported).
int32_t saveProjectById(int32_t projectId, ...);
// Slot 3098: saveLayoutsAs with the project's included layouts. Variable arguments: const
// Handle* file location, int version letter, int16_t* result out. 5 for an invalid
// location, 6 for a version below 'C', 4 for id -1 or no such project.
int32_t saveIncludedLayoutsAs(int32_t projectId, ...);
// Slot 4047: saves the listed layouts of the project as a project file. Variable
// arguments: const Handle* file location, the 32-bit reference of a Handle of DocumentIds
// (Handle::ref), int version letter,
// int16_t* result out or null. 4 for id -1, no such project or one without layouts; 5 for
// an invalid location; 6 for a null list; 7 for a version below 'C'; 5 for a kind other
// than 0 and 1; 6 when the list names no layout of the project. The writer's result goes
// to the result out and, converted, to lastErrorCode (not reported).
int32_t saveLayoutsAs(int32_t projectId, ...);
// Slot 3775: copies the listed layouts of the source project to the end of the target
// project. 4 for source -1, 5 for target -1; 6 for a null or empty list or one that names
// anything but layouts of the source; 4 and 5 for a source or target not found; 13 for a
// locked target. A refusal of the target or a failed copy is stored converted.
int32_t appendLayoutsToProject(int32_t sourceId, int32_t targetId, Handle ids, int32_t option);
// Slot 2963: opens a project file. 4 for a null or missing file; then the open service's
// answer, converted.
int32_t openProjectFile(const FileSpec* file, int32_t value1, int32_t value2);
// Slot 2849: saves the current document as a file of a kind named by its suffix code into
// a folder under the name (saveDocumentAsKind, Save As to a named target). 4 for a null
// folder, 6 for a suffix code not in kSavedFileSuffixes, 7 for a null name; then the save
// service's answer, converted. The three 32-bit values are not read.
int32_t saveFileOfKind(const FileSpec* folder, int32_t value, uint32_t suffix, StringRef name, int32_t value1,
                       int32_t value2);
// Slot 3074: *out = the value of the file header's layout entry at the index (0 when the
// header has no such entry, or for a library). 4 for a null or missing file, 6 for a null
// out; 4 with detail 69, not reported, for a file that is not a project file; a read
// failure's code stored as it is.
int32_t getFileLayoutValue(const FileSpec* file, int32_t index, int32_t* out);
// Slot 3239: whether the project's file is linked to another, and the project's file.
// Variable arguments: const FileSpec* A, FileSpec* B, uint8_t* first, uint8_t* second,
// uint8_t* third. Without a linked file: *second = 0, B = the project's file (12 with
// detail -43 without one) and *first = 1. With one: *second = 1, B = the linked file,
// *first = 1 when A names it, *third = 1 when every layout is stored unchanged and none
// waits for a fresh file (12 with detail -43 when the linked file is not there). 4 for no such project, 5 for a null A, 6 for a
// null B, 7 to 9 for a null first, second or third.
int32_t checkProjectFile(int32_t projectId, ...);
// Slot 4252: *type = the Mac file type code of the file's header kind word and *found = 1,
// or both 0 for a file of no known kind. 4 for a null or missing file, 5 for a null found,
// 6 for a null type.
int32_t getFileType(const FileSpec* file, uint8_t* found, FourCharCode* type);

// Slot 3053: writes the layout to the file of the location as a project file in format
// 'D'. 4 for no such layout (or the scrap document or a layout of no project), 5 for an
// invalid location or one of a kind other than 0 and 1; a failure of the writer is
// stored converted.
int32_t saveLayoutAs(DocumentId id, const Handle* fileSpec);
// Slot 3237: writes the project's first layout into the handle (resized to the file image)
// in that version. 4 for id -1, no such project or one without layouts; 5 for a null
// pointer or handle; 6 for a version below 'C'.
int32_t saveProjectToHandle(int32_t projectId, Handle* out, uint8_t version);
// Slots 3042, 3043 and 3045: not available. A answers the code of apiStatusNotReady (after
// its argument checks: 4 a null, 6 c null); B the same without touching the error pair; C
// answers 12.
int32_t unsupportedEntryA(void* a, int32_t ignored, void* c);
int32_t unsupportedEntryB();
int32_t unsupportedEntryC();
