// The add-on entries of saving: the save command (Save with mode 0, Save As with mode 1,
// with a reply naming the target or asking) and a layout saved as a project file of its
// own. Plain entries: each answers 0, an error code, or 0x7FFF when cancelled.
#pragma once

#include <cstdint>
#include <string>

#include "document/save/document_writer.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/text_string.h"

// The second slot of the save command: the same save.
int16_t saveDocumentByReply(Handle reply, int16_t mode, int16_t projectFileMode);
// Saves the layout at a document index as a project file beside its own file, named after
// it with the project suffix. Nothing is deleted first: the save replaces a file only when
// it is whole.
int16_t saveLayoutAsProjectFile(int16_t index);
// Saves the current document as a file of the kind (one of the program's file type codes)
// named `name` in the folder, as Save As to a named target does: the project then lives in
// the new file. -43 for a folder that is none, -50 for a name that is not one plain file
// name or is too long, a kind no file type slot holds or one the file cannot change to
// (a project as a document template); -4 with no current document.
int16_t saveDocumentAsKind(const FileSpec& folder, uint32_t typeCode, const std::string& name);

// The volume, folder and name of the file open under a reference number; the name as a C
// string into a buffer of nameRoom bytes (-50 when it does not fit). -50 for a reference
// that is not open.
OSErr fileInfoOfRef(int16_t ref, int16_t* volume, int32_t* folder, char* name, size_t nameRoom);
// The add-on form: the error pair cleared; 4 for reference 0 or an output missing; the name
// as a new string the module releases.
int32_t apiFileInfoOfRef(int16_t ref, int16_t* volume, int32_t* folder, StringRef* name);
