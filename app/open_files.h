// The main job for document files named on the command line: each is opened, told in
// plain words and its pages drawn into PNG pictures in the output folder.
#pragma once

#include <string>
#include <vector>

#include "document/document_index.h"
#include "toolbox/files.h"

// 0 when every file opened; 1 at the first that did not (its name and the reason told).
int openDocumentFiles(const std::vector<std::string>& files, const std::string& outputFolder);

// Opens a document file: its project's id (-1 for a library) and its document's id; false
// with the reason in words when it cannot be opened. Needs the program started.
bool openDocumentPath(const std::string& path, FileSpec* file, int32_t* projectId, DocumentId* documentId,
                      std::string* why);
