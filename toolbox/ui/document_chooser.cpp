/*
 * Gets one existing file from the user or a script: a replaceable responder proposes a path, and
 * ChooseDocument passes it on only if the setup's suffixes and test take it. DocumentChooserRows
 * filters files through the same check, so what is listed and what is accepted agree.
 * ModalDocumentChooser is itself a responder, walking the folders in a form and rebuilding its
 * rows at each folder change. The responder is shared by the whole program and must be set before
 * ChooseDocument is called.
 */
#include "toolbox/ui/document_chooser.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "toolbox/script_exhausted.h"
#include "toolbox/ui/modal_windows.h"

namespace fs = std::filesystem;

namespace {
DocumentChooserResponder& responder() {
    static DocumentChooserResponder r;
    return r;
}

// The comparison is case-sensitive and needs at least one character before the suffix: for ".gly",
// "a.gly" matches, while "a.GLY" and a file named just ".gly" do not.
bool hasOfferedSuffix(const DocumentChooserSetup& setup, const std::string& name) {
    for (const std::string& suffix : setup.suffixes)
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    return setup.suffixes.empty();
}

std::string startFolder(const DocumentChooserSetup& setup) {
    if (!setup.folder.empty()) return setup.folder;
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

// The folder's path without "." and ".." steps or a '/' at its end (but for the root).
std::string normalFolder(const fs::path& folder) {
    // Normalizing works on the text alone and can leave a slash at the end: "/a/b/.." becomes
    // "/a/", which the loop trims to "/a".
    std::string path = folder.lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}
}  // namespace

void DocumentChooserSetResponder(DocumentChooserResponder r) { responder() = std::move(r); }
bool DocumentChooserHasResponder() { return static_cast<bool>(responder()); }

bool DocumentChooserOffers(const DocumentChooserSetup& setup, const std::string& path) {
    // With an error code the file test answers false for a missing or unreadable path instead of
    // throwing.
    std::error_code error;
    const fs::path p(path);
    if (!p.is_absolute() || !p.has_filename() || !fs::is_regular_file(p, error)) return false;
    if (!hasOfferedSuffix(setup, p.filename().string())) return false;
    return !setup.accepts || setup.accepts(path);
}

bool ChooseDocument(const DocumentChooserSetup& setup, std::string* chosen) {
    if (!responder()) throw ScriptExhausted("the document chooser has no scripted answer");
    std::string path;
    // The responder's answer is checked again here, since it can be any text; on false, chosen
    // keeps its old value.
    if (!responder()(setup, &path) || !DocumentChooserOffers(setup, path)) return false;
    if (chosen) *chosen = path;
    return true;
}

std::vector<std::string> DocumentChooserRows(const DocumentChooserSetup& setup, const std::string& folder) {
    std::vector<std::string> folders, files;
    std::error_code error;
    // A folder that can't be opened gives no entries, and an error midway ends the listing with
    // the entries read so far.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        // Kept apart from the loop's error, so one entry whose kind can't be read doesn't end the
        // listing.
        std::error_code kindError;
        if (it->is_directory(kindError)) folders.push_back(name + "/");
        else if (DocumentChooserOffers(setup, joined(folder, name))) files.push_back(name);
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    std::vector<std::string> rows;
    if (normalFolder(folder) != fs::path(folder).root_path().string()) rows.push_back("../");
    rows.insert(rows.end(), folders.begin(), folders.end());
    rows.insert(rows.end(), files.begin(), files.end());
    return rows;
}

bool ModalDocumentChooser(const DocumentChooserSetup& setup, std::string* chosen) {
    // Positions in form.fields, which must follow the order of the push_back calls below; the
    // prompt label is 0.
    enum : size_t { kFolderField = 1, kListField = 2, kPathField = 3 };
    std::string folder = normalFolder(startFolder(setup));
    ModalForm form;
    form.title = "Open";
    form.fields.push_back(ModalField::of(ModalField::kLabel, 0, setup.prompt.empty() ? "Choose a document:" : setup.prompt));
    form.fields.push_back(ModalField::of(ModalField::kLabel, 0, folder));
    form.fields.push_back(ModalField::of(ModalField::kList, 4, ""));
    form.fields.push_back(ModalField::of(ModalField::kTextField, 3, ""));
    form.fields.push_back(ModalField::of(ModalField::kButton, 2, "Cancel"));
    form.fields.push_back(ModalField::of(ModalField::kButton, 1, "Open"));
    auto show = [&](const std::string& at) {
        folder = at;
        form.fields[kFolderField].text = folder;
        form.fields[kListField].choices = DocumentChooserRows(setup, folder);
        // The old selection and scroll position belonged to the previous folder's rows.
        form.fields[kListField].chosen = -1;
        form.fields[kListField].firstRow = 0;
    };
    show(folder);
    const ModalFieldChanged changed = [&](ModalForm& f, size_t index) -> int16_t {
        if (index != kListField) return 0;
        const ModalField& list = f.fields[kListField];
        if (list.chosen < 0 || static_cast<size_t>(list.chosen) >= list.choices.size()) return 0;
        const std::string row = list.choices[static_cast<size_t>(list.chosen)];
        if (row.back() == '/') {
            // A folder row opens the folder; the parent row goes up.
            const fs::path next = row == "../" ? fs::path(folder).parent_path() : fs::path(joined(folder, row));
            // The slash must go: from "/a", row "b/" gives "/a/b/", kept as "/a/b". With the slash
            // left on, parent_path() would yield "/a/b" again and "../" would not go up.
            show(normalFolder(next));
            return 0;
        }
        f.fields[kPathField].text = joined(folder, row);
        return 0;
    };
    if (RunModalForm(form, changed) != 1) return false;
    // The field's text goes out unchecked, even if empty; ChooseDocument does the checking.
    if (chosen) *chosen = form.fields[kPathField].text;
    return true;
}
