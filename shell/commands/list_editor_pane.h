// The list editor panes: ListEditorPane does the dialog work of editing a list of named
// entries (the list or a single text, a popup of choices, the edit, add and delete buttons,
// further buttons run by handlers, a description of the selection, OK and Cancel); the
// derived pane says what the rows are and what each edit does. A list model names the
// dialog item that shows the rows and reads a row's two texts. TextListEditorPane, run by
// command 912, edits the font-mapping rules and exchanges them with text files or
// string-pair XML files.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/ui/dialog_manager.h"

// One entry of the list or of the popup: its text and its number.
struct ListEditorEntry {
    std::string text;
    int32_t number = -1;
};
// The two texts of a list row.
struct ListEditorRow {
    std::string first, second;
    bool operator==(const ListEditorRow&) const = default;
};
using ListEditorRows = std::vector<ListEditorRow>;

// A further button's action: 0 not handled, 1 done (the pane refreshes), or another
// handled value.
class ListEditorHandler {
public:
    virtual ~ListEditorHandler() = default;
    virtual int32_t run(const ListEditorRows& selected, DialogEvent& event) = 0;
};
using ListEditorHandlers = std::map<int32_t, std::unique_ptr<ListEditorHandler>>;

// The list that the buttons act on.
class ListEditorModel {
public:
    virtual ~ListEditorModel() = default;
    virtual void prepare() {}
    virtual int16_t listItem() const = 0;
    virtual ListEditorRow readRow(int32_t row) const = 0;
};

// Dialog items of the pane.
enum : int16_t {
    kListEditorOk = 1,
    kListEditorCancel = 2,
    kListEditorChoices = 3,
    kListEditorEdit = 4,
    kListEditorAdd = 5,
    kListEditorDelete = 6,
    kListEditorExtra1 = 7,
    kListEditorExtra2 = 8,
    kListEditorSingleText = 9,
    kListEditorListFrame = 10,
    kListEditorList = 11,
    kListEditorDescription = 13,
};
// paneFlags: the items they hide.
constexpr int32_t kHideChoices = 1 << 1, kHideEdit = 1 << 2, kHideAdd = 1 << 3, kHideDelete = 1 << 4;

class ListEditorPane : public DialogPane {
public:
    ListEditorPane(int16_t dialogId, int32_t paneFlags, std::unique_ptr<ListEditorModel> model);
    int32_t handleEvent(DialogEvent& event) override;

    // What the derived pane says and does.
    virtual std::string title() { return {}; }
    virtual std::string singleText() { return {}; }
    virtual void selectRow(int32_t) {}
    virtual int32_t itemHit(DialogEvent& event);
    virtual int32_t otherEvent(DialogEvent&) { return 0; }
    virtual void refresh() { updateButtons(); }
    virtual void fillEntries(std::vector<ListEditorEntry>&) {}
    virtual void fillChoices(std::vector<ListEditorEntry>&) {}
    virtual void fillHandlers(ListEditorHandlers&) {}
    // An edit of a row (an empty row: a new one from the popup's choice at position);
    // true when the list changed.
    virtual bool editRow(const ListEditorRows&, intptr_t) { return false; }
    virtual bool replaceRow(const ListEditorRows&) { return false; }
    virtual void ok() {}
    virtual void cancel() {}
    virtual bool deleteRows(const ListEditorRows&) { return false; }
    virtual std::string describeSelection(const ListEditorRows&) { return {}; }
    virtual void selectionChanged(const ListEditorRows&) {}
    virtual bool canEditRow(const ListEditorRow&) { return true; }
    virtual bool canDeleteRow(const ListEditorRow&) { return true; }

    // The buttons after a selection change, and the description line.
    void updateButtons();
    ListEditorRows readSelectedRows() const;
    const std::vector<ListEditorEntry>& entries() const { return entries_; }
    ListEditorModel& model() const { return *model_; }

protected:
    // After an edit the edited entry's row is selected and OK offered.
    void insertEditedRow(int32_t row);

private:
    void defineItems();
    void fillList();
    void fillPopup();
    void syncListSelection();

    ListEditorHandlers handlers_;
    bool filled_ = false;
    int32_t paneFlags_;
    std::unique_ptr<ListEditorModel> model_;
    std::vector<ListEditorEntry> entries_;
    std::vector<ListEditorEntry> choices_;
};

// Reads row texts from columns 0 and 1 of dialog item 12.
class TextListModel : public ListEditorModel {
public:
    static constexpr int16_t kItem = 12;
    int16_t listItem() const override { return kItem; }
    ListEditorRow readRow(int32_t row) const override;
};

// The text files the lists are exchanged as.
struct TextFileType {
    uint32_t creator;
    uint32_t type;  // "TXT" and a zero byte
};

// The font-mapping rules of the preferences file, two columns (the requested font and its
// replacement), edited in dialog 317, deleted, imported from and exported to text files of
// one rule a line (the two names apart by a tab); written back on OK only.
class TextListEditorPane : public ListEditorPane {
public:
    static constexpr int16_t kDialogId = 912;
    TextListEditorPane();
    ~TextListEditorPane() override;
    int32_t handleEvent(DialogEvent& event) override;

    std::string title() override;
    void fillEntries(std::vector<ListEditorEntry>&) override {}
    void fillHandlers(ListEditorHandlers& handlers) override;
    int32_t otherEvent(DialogEvent& event) override;
    bool replaceRow(const ListEditorRows& rows) override;
    bool deleteRows(const ListEditorRows& rows) override;
    std::string describeSelection(const ListEditorRows& rows) override;
    void ok() override;

    // The list shown again from the rules, the named rows selected.
    void showRules(const std::vector<std::string>& selectRequested);
    const TextFileType& fileType() const { return *fileType_; }
    // Whether OK wrote the rules (0) or the preferences file refused them.
    int32_t saveResult = 0;

private:
    friend struct RuleFileHandlers;
    TextFileType* fileType_;
    struct Rules;
    std::unique_ptr<Rules> rules_;
};

// Font-mapping rules as the text files hold them: one "requested<TAB>replacement" line
// each. Reading refuses (false) a line without a tab, an empty or over-long name, or one
// with a control character.
bool readRuleText(const std::string& text, std::vector<std::pair<std::string, std::string>>* out);
std::string writeRuleText(const std::vector<std::pair<std::string, std::string>>& rules);
// Whether a rule of the two names may be kept: neither empty, over-long or holding a
// control character.
bool ruleNamesAcceptable(const std::string& requested, const std::string& replacement);
// The rules of an imported file: a string-pair XML file (each pair a requested name and
// its replacement) or, when the bytes are not one, the text form; false when the file
// holds a rule that may not be kept.
bool readRuleFile(const std::string& bytes, std::vector<std::pair<std::string, std::string>>* out);
// The rules exported to the path: a string-pair XML file when its name ends in ".xml",
// else the text form. The old file stays whole unless every byte was written.
bool writeRuleFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& rules);

// Command 912: runs the pane modally.
int32_t runListEditorCommand();
