// The content model of a document: the stores that its layouts share (the picture
// registry, the text attribute tables, the open document file). A project embeds one for
// all its layouts; a layout without a project owns one of its own.
#pragma once

#include <cstdint>

class DocumentFile;
class PictureRegistry;
class TextAttributeTables;
class UndoHistory;

class DocumentModel {
public:
    // undoHistorySlot: the address of the owner's undo-history pointer; modelArgument is
    // handed on by whoever makes the owner.
    DocumentModel(UndoHistory** undoHistorySlot, int32_t modelArgument);
    virtual ~DocumentModel();
    DocumentModel(const DocumentModel&) = delete;
    DocumentModel& operator=(const DocumentModel&) = delete;

    DocumentFile* documentFile = nullptr;  // owned; null while no file is open
    TextAttributeTables* textAttributeTables = nullptr;
    PictureRegistry* pictureRegistry;      // owned
    UndoHistory** undoHistorySlot;         // not owned
    int32_t modelArgument;
};
