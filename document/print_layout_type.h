// The program's own layout type, print layouts ('VDOC'): its record in the table of layout
// types and the answers of its module to the layout messages. Its settings objects are
// those of the page set-up pane; it keeps the page values of each of its layouts.
#pragma once

#include "document/document_index.h"
#include "document/page_setup_values.h"

// Registers the type and its message handlers; removing takes both away again.
void installPrintLayoutType();
void removePrintLayoutType();
// The page values of a print layout; null for another layout.
const PageSetupValues* printLayoutPage(DocumentId id);
