// The resource tables of a document file, lent for a call: Append in the resource dialogs
// reads the chosen document's colours or dash styles through it.
#pragma once

#include <functional>
#include <string>

class ResourceTables;

// Calls `use` with the resource tables of the document file at the path: the open project's
// own when the file is open, else those of the file opened for the call and closed again
// after it (also when `use` throws), with the document that was current current again. False,
// with the reason in words, when the file cannot be read or has no tables.
bool withDocumentFileTables(const std::string& path, const std::function<void(ResourceTables& tables)>& use,
                            std::string* why);
