// The add-on entries of saving: the save command (Save with mode 0, Save As with mode 1,
// with a reply naming the target or asking) and a layout saved as a project file of its
// own. Plain entries: each answers 0, an error code, or 0x7FFF when cancelled.
#pragma once

#include <cstdint>

#include "document/save/document_writer.h"
#include "toolbox/memory.h"

// The second slot of the save command: the same save.
int16_t saveDocumentByReply(Handle reply, int16_t mode, int16_t projectFileMode);
// Saves the layout at a document index as a project file beside its own file, named after
// it with the project suffix. Nothing is deleted first: the save replaces a file only when
// it is whole.
int16_t saveLayoutAsProjectFile(int16_t index);
