// What the document writer keeps between the steps of a save (the project, the count
// of layouts written, two flags, an auxiliary object it owns and the document file it
// wrote) and the file operations on that state; and the add-on entry that tells
// whether a document is windowless.
#pragma once

#include <cstdint>
#include <memory>

#include "document/document_index.h"

class DocumentFile;
class ProjectObject;

// An object that a save hangs on its state; the state deletes it.
class SaveAuxiliary {
public:
    virtual ~SaveAuxiliary() = default;
};

struct DocumentSaveState {
    ProjectObject* project = nullptr;
    int16_t count = 0;
    uint8_t targetPending = 0;  // a save target is open and not yet given up
    uint8_t fileDetached = 0;   // the written file is not yet the project's
    std::unique_ptr<SaveAuxiliary> auxiliary;
    // The file written; once given to the project, the project owns it.
    DocumentFile* savedFile = nullptr;

    // A non-null object replaces (and deletes) the auxiliary object; null changes nothing.
    void replaceWriterObject(SaveAuxiliary* object);
    // The project takes the written file as its open document file.
    void attachSavedFile();
    // Gives up the save target: the project loses its document file (deleted with it)
    // and the target file, by its reference number, is cut to nothing. The file
    // service's result.
    int16_t discardSaveTarget(int16_t targetFileRef);
};

// Makes the file the project's open document-file object, deleting the one it held
// (unless it is the same); null leaves the project without one.
void setProjectFile(ProjectObject* project, DocumentFile* file);

// Add-on entry (error pair): *result = 1 when the document is windowless (its record's
// own view serves as its layout view), else 0. 4 for id -1 or an unknown document, 5
// for a missing result; id 0 answers 0 with result 0.
int32_t documentIsWindowless(DocumentId documentId, uint8_t* result);
