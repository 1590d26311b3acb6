// The open entries: a document file by its FileSpec or reference number, or a whole file
// image in memory, becomes a project with its layouts (or a library layout) through the
// DocumentFileJob. The program-wide option word and modifier-key byte of an open live here.
#pragma once

#include <cstdint>
#include <string>

#include "document/document_index.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"

class String;

// Option bits of open and save operations (kOpen* of document_file_job.h).
extern uint32_t fileOperationFlags;
// The modifier keys held at the moment of opening: 0x20 Alt, 0x08 Ctrl, 0x04 Shift.
extern uint8_t keyModifierState;
// While set, no window is made and no question asked.
extern uint8_t silentOpenMode;
// The text that the next alert shows as its argument: what an open failed on.
extern std::string alertArgumentText;

constexpr uint8_t kModifierAlt = 0x20;
constexpr uint8_t kModifierCtrl = 0x08;
constexpr uint8_t kModifierShift = 0x04;
constexpr uint8_t kModifierMask = kModifierAlt | kModifierCtrl | kModifierShift;

// The one option that exactly these keys set: Alt, Ctrl, Shift alone or all three; any
// other combination sets none.
uint32_t modifierOptions(uint8_t keys);

// Opens the document file the FileSpec names (or the file already open as refNum, with
// the permission granted then). Answers 0, -50 for what is no regular file (a folder, a
// FIFO, a device: nothing is made), 69 for a file that is no document (nothing is made),
// or the code of the failed read; files of the older formats (up to 'B', or without the
// signature) are read by the legacy reader into a project of one layout; a project or layout half read is
// disposed of before the answer. The ids go out when given. The key-option bits of
// fileOperationFlags are clear afterwards, whatever happened.
int16_t openDocument(const FileSpec* fileSpec, int16_t refNum, int8_t readOnlyGranted, uint32_t fileType,
                     int32_t* projectIdOut, DocumentId* documentIdOut, uint32_t documentType);
// The same for a whole file image in block (disposed of by the entry).
int16_t openDocumentFromMemory(Handle block, int32_t ignoredWord, const char* nameText, int32_t ignoredWord2,
                               int32_t* projectIdOut, DocumentId* documentIdOut);
// openDocumentFromMemory with the name given as a String, cut to 255 characters.
int16_t openNamedDocumentFromMemory(Handle block, int32_t ignoredWord, const String& name, int32_t* projectIdOut,
                                    DocumentId* documentIdOut, int32_t extra);
