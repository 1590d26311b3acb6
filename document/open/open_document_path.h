// Opening a document file named by its path, as the command line and a file dropped on a
// window do, and finding the project already open from a file.
#pragma once

#include <cstdint>
#include <string>

#include "document/document_index.h"
#include "toolbox/files.h"

class ProjectObject;

// Opens a document file: its project's id (-1 for a library) and its document's id; false
// with the reason in words when it cannot be opened (a folder, a file that is missing or
// damaged, one that is no document). Needs the program started.
bool openDocumentPath(const std::string& path, FileSpec* file, int32_t* projectId, DocumentId* documentId,
                      std::string* why);

// Opens a document file as a project to show in a window: its project, or null with the
// reason in words (a library, which has no project, is closed again).
ProjectObject* openProjectFile(const std::string& path, std::string* why);

// The open project read from the file at the path (through links and other names of the
// same file), or null.
ProjectObject* openProjectOfPath(const std::string& path);
