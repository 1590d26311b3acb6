// Append's chooser in the resource dialogs: the document whose resources come in is chosen
// among the program's document files, and its resource tables are lent to the dialog's
// append action for as long as it brings them in.
#pragma once

#include <cstdint>
#include <functional>

#include "resources/resource_records.h"

class ResourceTables;

// Asks for a document (a document or template file of the program, in the chooser of the
// toolbox) and calls bringIn with its resource tables. False when the chooser was cancelled
// or the document could not be read (an alert says why: message text with the reason).
// The kind is the one the dialog appends.
bool runAppendResourcesDialog(ResourceKind kind, const std::function<void(ResourceTables& source)>& bringIn);
