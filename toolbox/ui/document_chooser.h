// The document chooser: one file to read chosen among the documents of a folder, as Append
// in the resource dialogs asks for the document whose resources come in. The chooser shows
// the folder's subfolders and its files of the kinds offered; the answer comes from a
// responder (the window session's asks in a window, ModalDocumentChooser; tests script it).
#pragma once

#include <functional>
#include <string>
#include <vector>

struct DocumentChooserSetup {
    std::string prompt;
    std::vector<std::string> suffixes;  // the kinds of files offered, by suffix (".gly")
    // A further test of a file of such a suffix (its header, say); none: all are offered.
    std::function<bool(const std::string& path)> accepts;
    std::string folder;  // where it starts (empty: the home folder)
};

// Answers whether a file was chosen, and puts its path into chosen.
using DocumentChooserResponder = std::function<bool(const DocumentChooserSetup& setup, std::string* chosen)>;
void DocumentChooserSetResponder(DocumentChooserResponder responder);
bool DocumentChooserHasResponder();

// Asks for a document. False when cancelled, or when the answer is not the absolute path
// of a plain file that the setup offers. Without a responder it throws ScriptExhausted.
bool ChooseDocument(const DocumentChooserSetup& setup, std::string* chosen);

// Whether the setup offers the file: a plain file of an offered suffix that its test takes.
bool DocumentChooserOffers(const DocumentChooserSetup& setup, const std::string& path);

// The rows the chooser shows for a folder: its parent ("../", none at the root), its
// subfolders (each with a '/' after its name), then the files it offers, each group in name
// order; hidden entries (a name starting with '.') are left out.
std::vector<std::string> DocumentChooserRows(const DocumentChooserSetup& setup, const std::string& folder);

// The responder that asks in a window: the folder's rows in a list (a folder row opens that
// folder, a file row puts its path into the field), the path field, Open and Cancel.
bool ModalDocumentChooser(const DocumentChooserSetup& setup, std::string* chosen);
