// The program's own layout type, print layouts ('VDOC'): its record in the table of layout
// types and the answers of its module to the layout messages. Its settings objects are
// those of the page set-up pane; it keeps the page values of each of its layouts.
#pragma once

#include "document/document_index.h"
#include "document/page_setup_values.h"

struct AddTypePaneBlock;

// The settings object of the print layout type: a reference to a copy of the values.
int32_t makeLayoutSettings(const PageSetupValues& values);
const PageSetupValues* layoutSettingsValues(int32_t settings);
void finishLayoutSettings(int32_t settings);

// The type's answer to the layout dialog's request for its settings pane (message 558):
// the page set-up pane installs it; with none installed the type adds no pane.
using PrintLayoutPaneOpener = int32_t (*)(AddTypePaneBlock* block);
PrintLayoutPaneOpener installedPrintLayoutPaneOpener();
void setPrintLayoutPaneOpener(PrintLayoutPaneOpener opener);
// The values a new layout starts from: the new layout defaults.
PageSetupValues defaultPrintLayoutPage();

// Registers the type and its message handlers; removing takes both away again.
void installPrintLayoutType();
void removePrintLayoutType();
// The page values of a print layout; null for another layout.
const PageSetupValues* printLayoutPage(DocumentId id);
