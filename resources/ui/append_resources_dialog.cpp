/*
 * Lets the user pick a document and lends its resource tables to the caller's bringIn; cancelling
 * returns false silently, while a document that cannot be read also brings up an alert.
 */
#include "resources/ui/append_resources_dialog.h"

#include <string>

#include "document/document_file_info.h"
#include "document/open/document_file_tables.h"
#include "toolbox/alerts.h"
#include "toolbox/files.h"
#include "toolbox/ui/document_chooser.h"

namespace {
// A file is offered when its header is a document's (books hold no resources).
bool isResourceDocument(const std::string& path) {
    FileSpec file;
    uint16_t kind = 0;
    // The order matters: the kind word can be read only once the path has become a FileSpec, and a
    // failure in either step keeps the file out of the chooser.
    return FileSpecFromPath(path.c_str(), &file) == noErr && readFileKindWord(file, &kind) == noErr &&
           kind != kBookFileKind;
}
}  // namespace

bool runAppendResourcesDialog(ResourceKind, const std::function<void(ResourceTables& source)>& bringIn) {
    DocumentChooserSetup setup;
    setup.prompt = "Append from:";
    setup.suffixes = {kDocumentFileSuffix};
    setup.accepts = isResourceDocument;
    std::string path;
    if (!ChooseDocument(setup, &path)) return false;
    std::string why;
    if (withDocumentFileTables(path, bringIn, &why)) return true;
    const std::string text = "The document cannot be appended: " + why + ".";
    ShowMessageBox(kMessageBoxInforms, 0, text.c_str(), 0);
    return false;
}
