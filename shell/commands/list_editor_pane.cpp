/*
 * Edits a list of pairs of a requested and a replacement font name in a modal dialog, and reads
 * and writes such pairs as tabbed text or XML. The general pane turns dialog events into calls on
 * a model, which knows the list item and how to read its rows, and on virtual methods that a
 * derived pane supplies. The derived pane keeps the rules in a working list, changes that list
 * first and then rebuilds the visible rows from it. The preferences file is read when the pane is
 * constructed and written by ok(), so edits and imports stay in memory until then.
 */
#include "shell/commands/list_editor_pane.h"

#include <algorithm>
#include <cctype>

#include "fonts/font_mapping_rules.h"
#include "fonts/ui/font_rule_dialogs.h"
#include "modules/preferences_file.h"
#include "resources/resource_list.h"
#include "text/composition/string_pair_file.h"
#include "text/stories/storage_checks.h"
#include "toolbox/alerts.h"
#include "toolbox/files.h"
#include "toolbox/types.h"
#include "toolbox/ui/file_dialogs.h"

namespace {

// The description line's text list.
constexpr int16_t kDescriptionList = 9569;
// The texts of the rules pane: its title, the description's two parts, and the message of
// a rule file that cannot be read.
constexpr int16_t kRuleTexts = 522;
constexpr int16_t kRuleTitleText = 8, kRequestedText = 4, kReplacementText = 5, kUnreadableText = 12;
// The two spare buttons of the general pane. They show because fillHandlers registers a handler
// under each of these numbers; defineItems hides a spare button that has none.
constexpr int16_t kRuleImportItem = kListEditorExtra1, kRuleExportItem = kListEditorExtra2;
// The longest font name a rule keeps: its stored field less the terminator.
constexpr size_t kRuleNameLimit = 255;
// The creator of the program's files.
constexpr uint32_t kProgramCreator = fourCC("VKVT");
// With these flags the popup and the Add button are hidden, so a user of the rules pane changes
// rules through Edit, Delete, a double click or an import.
constexpr int32_t kTextListPaneFlags = kHideChoices | kHideAdd;
// The message box of a rule file that cannot be read.
constexpr int32_t kMessageBoxKind = 512, kMessageBoxIcon = 48;
// The rules as a string-pair XML file: the requested name first, the replacement second.
const StringPairFile kRulePairFile{0, fourCC("XML ")};

}  // namespace

// ---- ListEditorPane ----

ListEditorPane::ListEditorPane(int16_t dialogId, int32_t paneFlags, std::unique_ptr<ListEditorModel> model)
    : DialogPane(dialogId), paneFlags_(paneFlags), model_(std::move(model)) {}

// Needs entries_, choices_ and handlers_ filled beforehand: they decide whether the choices item
// is a popup or a label, which spare buttons show, and whether the list or the single text is
// visible. The model's prepare() comes first and defines the model's own list item.
void ListEditorPane::defineItems() {
    model_->prepare();
    DlgDefineItem(kListEditorOk, DlgItemKind::button);
    DlgDefineItem(kListEditorCancel, DlgItemKind::button);
    DlgDefineItem(kListEditorChoices, choices_.empty() ? DlgItemKind::label : DlgItemKind::popup);
    for (int16_t item : {kListEditorEdit, kListEditorDelete, kListEditorAdd, kListEditorExtra1, kListEditorExtra2})
        DlgDefineItem(item, DlgItemKind::button);
    const std::pair<int16_t, int32_t> hidden[] = {
        {kListEditorChoices, kHideChoices}, {kListEditorEdit, kHideEdit}, {kListEditorAdd, kHideAdd},
        {kListEditorDelete, kHideDelete}};
    for (const auto& [item, flag] : hidden)
        if (paneFlags_ & flag) DlgSetItemState(item, kItemHidden);
    for (int16_t item : {kListEditorExtra1, kListEditorExtra2})
        if (!handlers_.count(item)) DlgSetItemState(item, kItemHidden);
    DlgDefineItem(kListEditorDescription, DlgItemKind::label);
    DlgSetItemText(kListEditorDescription, programListString(kDescriptionList, 1));
    DlgDefineItem(kListEditorSingleText, DlgItemKind::label);
    DlgDefineItem(kListEditorListFrame, DlgItemKind::label);
    DlgDefineItem(kListEditorList, DlgItemKind::list);
    // The single text and the framed list exclude each other: no entries hides the frame and list,
    // any entry hides the text. fillList makes the same test, so the item it fills is the visible
    // one.
    if (entries_.empty()) {
        DlgSetItemState(kListEditorListFrame, kItemHidden);
        DlgSetItemState(kListEditorList, kItemHidden);
    } else {
        DlgSetItemState(kListEditorSingleText, kItemHidden);
    }
}

// Answers 1 for an event handled here, while an item hit passes on the answer of itemHit and an
// unknown code that of otherEvent. Define comes before set-up, since set-up fills the items that
// define created.
int32_t ListEditorPane::handleEvent(DialogEvent& e) {
    switch (e.code) {
    case kDlgEventDefineItems:
        // The entries decide which items show, so they are asked for before the items,
        // once for the pane's run.
        if (!filled_) {
            filled_ = true;
            fillEntries(entries_);
            fillChoices(choices_);
            fillHandlers(handlers_);
        }
        defineItems();
        return 1;
    case kDlgEventSetUp:
        fillList();
        fillPopup();
        refresh();
        // Nothing has changed yet, so OK starts disabled. It comes after the fills and refresh(),
        // and each path that changes the rows enables OK again.
        DlgSetItemState(kListEditorOk, kItemDisabled);
        return 1;
    case kDlgEventItemHit: {
        const int32_t handled = itemHit(e);
        return handled;
    }
    case kDlgEventOk:
        ok();
        return 1;
    case kDlgEventCancel:
        cancel();
        return 1;
    case kDlgEventTitle:
        if (DialogRecord* d = dialog()) d->title = title();
        return describe(e, title(), true);
    }
    return otherEvent(e);
}

void ListEditorPane::fillList() {
    if (entries_.empty()) {
        DlgSetItemText(kListEditorSingleText, singleText());
        return;
    }
    for (const ListEditorEntry& entry : entries_) {
        int32_t row = 0;
        if (DlgListAddRow(kListEditorList, kDlgRowEnd, &row)) DlgListSetRowText(kListEditorList, row, entry.text);
    }
    DlgListSelectRow(kListEditorList, 0);
}

// Each popup row carries its choice's number as row data beside the visible text. A row that
// cannot be added is skipped, and the remaining choices are still tried.
void ListEditorPane::fillPopup() {
    for (const ListEditorEntry& choice : choices_) {
        int32_t row = 0;
        if (!DlgListAddRow(kListEditorChoices, kDlgRowEnd, &row)) continue;
        DlgListSetRowText(kListEditorChoices, row, choice.text);
        DlgListSetRowData(kListEditorChoices, row, choice.number);
    }
}

// Returns the contents of the selected rows, not their numbers. Callers can therefore still use
// the result after the list has been rebuilt, but must ask for row numbers separately if they need
// them.
ListEditorRows ListEditorPane::readSelectedRows() const {
    ListEditorRows rows;
    for (int32_t row : DlgListSelectedRows(model_->listItem())) rows.push_back(model_->readRow(row));
    return rows;
}

// Edit and Add need exactly one selected row; Delete takes several if canDeleteRow accepts each of
// them. Every button's hide flag is tested before its state is set, so a button hidden in
// defineItems is not given an enabled or disabled state here.
void ListEditorPane::updateButtons() {
    const ListEditorRows rows = readSelectedRows();
    std::string description;
    if (rows.size() == 1) {
        if (!(paneFlags_ & kHideEdit))
            DlgSetItemState(kListEditorEdit, canEditRow(rows[0]) ? kItemEnabled : kItemDisabled);
        if (!(paneFlags_ & kHideDelete))
            DlgSetItemState(kListEditorDelete, canDeleteRow(rows[0]) ? kItemEnabled : kItemDisabled);
        if (!(paneFlags_ & kHideAdd)) DlgSetItemState(kListEditorAdd, kItemEnabled);
        description = describeSelection(rows);
    } else {
        if (!(paneFlags_ & kHideEdit)) DlgSetItemState(kListEditorEdit, kItemDisabled);
        if (!(paneFlags_ & kHideAdd)) DlgSetItemState(kListEditorAdd, kItemDisabled);
        // all_of is true for an empty range, so the test for no rows is what keeps Delete disabled
        // when nothing is selected.
        const bool all = !rows.empty() && std::all_of(rows.begin(), rows.end(),
                                                       [&](const ListEditorRow& r) { return canDeleteRow(r); });
        if (!(paneFlags_ & kHideDelete)) DlgSetItemState(kListEditorDelete, all ? kItemEnabled : kItemDisabled);
    }
    // The description stays empty unless exactly one row is selected, so text about an earlier
    // selection does not linger.
    DlgSetItemText(kListEditorDescription, description);
    selectionChanged(rows);
}

// Marks the pane as changed by enabling OK. A negative row leaves the selection as it is, which
// callers use when the edit has already placed it.
void ListEditorPane::insertEditedRow(int32_t row) {
    if (row >= 0) DlgListSelectRow(model_->listItem(), row);
    DlgSetItemState(kListEditorOk, kItemEnabled);
}

// Carries the selection of the model's list across selectRow(). The selected contents are read
// before that call, because afterwards the rows may differ; then each row equal to one of them is
// selected again. Matching is by content, so a row that moved from 2 to 5 is still found, and
// equal duplicates are all selected.
void ListEditorPane::syncListSelection() {
    const ListEditorRows selected = readSelectedRows();
    const std::vector<int32_t> chosen = DlgListSelectedRows(kListEditorList);
    selectRow(chosen.empty() ? -1 : chosen.front());
    const int16_t list = model_->listItem();
    for (int32_t row = 0, n = DlgListRowCount(list); row < n; ++row)
        if (std::find(selected.begin(), selected.end(), model_->readRow(row)) != selected.end())
            DlgListSetRowSelected(list, row, true);
    refresh();
}

// Answers 0 for a hit it does not take and 1 for one it handled, even if the edit changed nothing.
// A registered handler's own answer is passed through. OK is enabled only after an edit or
// deletion reports success.
int32_t ListEditorPane::itemHit(DialogEvent& e) {
    const int16_t list = model_->listItem();
    const int32_t value = e.detail;
    switch (e.item) {
    case kListEditorChoices:
        if (value == kHitClick || value == kHitRowChosen) {
            // A choice starts from one blank row and passes the event's value, while Add passes
            // the selected rows and -1. editRow can tell the two requests apart by that second
            // argument.
            if (editRow({ListEditorRow{}}, e.value)) {
                insertEditedRow(-1);
                refresh();
            }
            return 1;
        }
        return 0;
    case kListEditorEdit:
        if (value != kHitClick) return 0;
        if (const ListEditorRows rows = readSelectedRows(); rows.size() == 1 && replaceRow(rows)) {
            DlgSetItemState(kListEditorOk, kItemEnabled);
            refresh();
        }
        return 1;
    case kListEditorAdd: {
        if (value != kHitClick) return 0;
        const ListEditorRows rows = readSelectedRows();
        if (editRow(rows, -1)) {
            insertEditedRow(-1);
            refresh();
        }
        return 1;
    }
    case kListEditorDelete: {
        if (value != kHitClick) return 0;
        // Row numbers are taken before deleteRows(), which may rebuild the list and lose the
        // selection; the first one is needed below to place the new selection.
        const std::vector<int32_t> selected = DlgListSelectedRows(list);
        const ListEditorRows rows = readSelectedRows();
        if (rows.empty() || !deleteRows(rows)) return 1;
        // The row at the first deleted one's place stays selected, or the new last one.
        const int32_t p = selected.front(), n = DlgListRowCount(list);
        // With five rows and rows 3 and 4 deleted, p is 3 and n is 3, so row 2 is selected. With
        // row 1 deleted, p is 1 and n is 4, so row 1 stays selected. An emptied list gets -1, no
        // selection.
        DlgListSelectRow(list, n == 0 ? -1 : p >= n ? n - 1 : p);
        DlgSetItemState(kListEditorOk, kItemEnabled);
        refresh();
        return 1;
    }
    case kListEditorList:
        if (value != kHitRowChosen) syncListSelection();
        return 1;
    default:
        break;
    }
    // The model's list number is known only at run time, so it is compared here and cannot be a
    // case label above.
    if (e.item == list) {
        if (value == kHitRowChosen) {
            refresh();
            return 1;
        }
        if (value == kHitRowDoubleClicked) {
            // A double click does not go through the Edit button, so its disabled state gives no
            // protection here and canEditRow must be asked again.
            if (const ListEditorRows rows = readSelectedRows(); rows.size() == 1 && canEditRow(rows[0]) && replaceRow(rows))
                insertEditedRow(-1);
            refresh();
            return 1;
        }
        return 0;
    }
    const auto handler = handlers_.find(e.item);
    if (handler == handlers_.end()) return 0;
    const int32_t handled = handler->second->run(readSelectedRows(), e);
    // Only the answer 1 causes a refresh. Import answers 1 after it has changed the list; export
    // answers 2, which counts as handled but leaves the display alone.
    if (handled == 1) refresh();
    return handled;
}

// ---- TextListModel ----

ListEditorRow TextListModel::readRow(int32_t row) const {
    ListEditorRow out;
    DlgListGetCellText(kItem, row, 0, &out.first);
    DlgListGetCellText(kItem, row, 1, &out.second);
    return out;
}

namespace {

class TwoColumnModel : public TextListModel {
public:
    void prepare() override {
        DlgDefineItem(kItem, DlgItemKind::list);
        DlgListSetColumnCount(kItem, 2);
        // Multiple selection lets Delete act on several rows at once and lets an import leave all
        // its rules selected.
        DlgListSetMultiple(kItem, true);
    }
};

}  // namespace

// ---- Rule files ----

namespace {

// A rule file is small: one larger than this is refused rather than read.
constexpr int32_t kRuleFileLimit = 1 << 20;

// Succeeds only if the whole file was read. Once the file is open, every path reaches FileClose,
// including a refused length. On failure the output may already have been resized, so callers must
// not use it.
bool readWholeFile(const std::string& path, std::string* out) {
    int16_t ref = 0;
    if (FileOpenPath(path.c_str(), false, &ref) != noErr) return false;
    int32_t length = 0;
    bool read = FileGetLength(ref, &length) == noErr && length >= 0 && length <= kRuleFileLimit;
    if (read) {
        out->assign(size_t(length), '\0');
        int32_t count = length;
        // count goes in as the wanted size and comes back as the size read, so a short read fails.
        // An empty file skips FileRead; count is then still 0 and equals length.
        read = (length == 0 || FileRead(ref, &count, out->data()) == noErr) && count == length;
    }
    FileClose(ref);
    return read;
}

bool writeWholeFile(const std::string& path, const std::string& text) {
    return FileWriteReplacing(path.c_str(), text.data(), int32_t(text.size())) == noErr;
}

}  // namespace

bool ruleNamesAcceptable(const std::string& requested, const std::string& replacement) {
    // A name longer than the rule's field is refused, not cut; no font name holds a
    // control character (a tab or a line end inside would not come back as written).
    const auto hasControl = [](const std::string& name) {
        // The cast matters where char is signed: byte 0xC3 of a UTF-8 name would be -61, compare
        // below 0x20 and be refused as a control character.
        return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    };
    return !requested.empty() && !replacement.empty() && requested.size() <= kRuleNameLimit &&
           replacement.size() <= kRuleNameLimit && !hasControl(requested) && !hasControl(replacement);
}

// Tries the bytes as XML first and falls back to tabbed text, so the file's extension plays no
// part in reading. One unacceptable pair refuses the whole file, and the output is assigned only
// after all pairs have passed.
bool readRuleFile(const std::string& bytes, std::vector<std::pair<std::string, std::string>>* out) {
    StringPairList pairs;
    if (!readStringPairBytes(kRulePairFile, bytes.data(), bytes.size(), pairs)) return readRuleText(bytes, out);
    std::vector<std::pair<std::string, std::string>> rules;
    for (const auto& pair : pairs) {
        if (!ruleNamesAcceptable(pair->first.str(), pair->second.str())) return false;
        rules.emplace_back(pair->first.str(), pair->second.str());
    }
    *out = std::move(rules);
    return true;
}

bool writeRuleFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& rules) {
    // The length test guards substr: for a path of two characters, size() - 4 would wrap to a huge
    // position and substr would throw. The ending is lowered first, so .XML also selects the XML
    // form; any other ending gives tabbed text.
    const bool xml = path.size() >= 4 && [&] {
        std::string end = path.substr(path.size() - 4);
        std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return end == ".xml";
    }();
    if (!xml) return writeWholeFile(path, writeRuleText(rules));
    StringPairList pairs;
    for (const auto& [requested, replacement] : rules)
        pairs.push_back(std::make_unique<StringPair>(String(requested), String(replacement)));
    std::u16string markup;
    FileSpec chosen;
    // The markup and the file specification are both made before writing starts, so a failure in
    // either leaves the target file untouched.
    if (!stringPairMarkup(kRulePairFile, pairs, &markup) || FileSpecFromPath(path.c_str(), &chosen) != noErr)
        return false;
    // The size is in bytes, not UTF-16 units: 100 units give 200.
    const auto bytes = static_cast<int32_t>(markup.size() * sizeof(char16_t));
    return writeExchangeFile(chosen, markup.data(), &bytes) == noErr;
}

// Reads one rule per line as requested name, tab, replacement. Empty lines are skipped and an
// empty text gives an empty list and true. A line without a tab or with an unacceptable name fails
// the whole text and leaves the output unchanged.
bool readRuleText(const std::string& text, std::vector<std::pair<std::string, std::string>>* out) {
    std::vector<std::pair<std::string, std::string>> rules;
    size_t at = 0;
    while (at < text.size()) {
        // A line ends at LF, CR or CR LF, as files from any system end them.
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // For "A\tB\r\nC\tD" the first end is 3 and the next line starts at 5; after a lone LF or
        // CR it would start at 4. On a last line without an ending, end equals size(), where
        // compare is still allowed, and at passes the size and stops the loop.
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (line.empty()) continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) return false;
        // The split is at the first tab. A second tab stays in the replacement, where
        // ruleNamesAcceptable refuses it as a control character.
        std::string requested = line.substr(0, tab), replacement = line.substr(tab + 1);
        if (!ruleNamesAcceptable(requested, replacement)) return false;
        rules.emplace_back(std::move(requested), std::move(replacement));
    }
    *out = std::move(rules);
    return true;
}

// No escaping is done. Names that pass ruleNamesAcceptable hold no tab or line end, so
// readRuleText gets the same pairs back.
std::string writeRuleText(const std::vector<std::pair<std::string, std::string>>& rules) {
    std::string text;
    for (const auto& [requested, replacement] : rules) text += requested + '\t' + replacement + '\n';
    return text;
}

// ---- TextListEditorPane ----

struct TextListEditorPane::Rules {
    // The working copy of the rules. Row edits, deletions and imports change it at once, and
    // export reads it, so an exported file includes edits not yet saved with OK.
    FontMappingRuleList list;
};

// Import (item 7) and export (item 8) of the rules as a text file.
struct RuleFileHandlers {
    class Import : public ListEditorHandler {
    public:
        explicit Import(TextListEditorPane& pane) : pane_(pane) {}
        int32_t run(const ListEditorRows&, DialogEvent& e) override {
            if (e.detail != kHitClick) return 0;
            std::string path, text;
            if (!FileOpenDialog(programListString(kRuleTexts, kRuleTitleText), ".txt", &path)) return 2;
            std::vector<std::pair<std::string, std::string>> pairs;
            // Reading and parsing both finish before the working list is touched, so an unreadable
            // file leaves the rules as they were.
            if (!readWholeFile(path, &text) || !readRuleFile(text, &pairs)) {
                const std::string message = programListString(kRuleTexts, kUnreadableText);
                ShowMessageBox(kMessageBoxKind, kMessageBoxIcon, message.c_str(), 0);
                return 2;
            }
            std::vector<FontMappingRule> rules;
            std::vector<std::string> names;
            for (auto& [requested, replacement] : pairs) {
                // The name is copied before the next line moves it into the rule; in the other
                // order names would receive moved-from strings and showRules could not select the
                // imported rows.
                names.push_back(requested);
                rules.push_back({std::move(requested), std::move(replacement)});
            }
            if (!importFontMappingRules(pane_.rules_->list, std::move(rules))) return 2;
            pane_.showRules(names);
            DlgSetItemState(kListEditorOk, kItemEnabled);
            return 1;
        }

    private:
        TextListEditorPane& pane_;
    };
    class Export : public ListEditorHandler {
    public:
        explicit Export(TextListEditorPane& pane) : pane_(pane) {}
        int32_t run(const ListEditorRows&, DialogEvent& e) override {
            if (e.detail != kHitClick) return 0;
            std::string path;
            if (!FileSaveDialog(programListString(kRuleTexts, kRuleTitleText), ".txt", &path)) return 2;
            std::vector<std::pair<std::string, std::string>> pairs;
            for (const FontMappingRule& r : pane_.rules_->list.rules()) pairs.emplace_back(r.requested, r.replacement);
            if (!writeRuleFile(path, pairs)) ShowErrorMessage(ioErr);
            return 2;
        }

    private:
        TextListEditorPane& pane_;
    };
};

TextListEditorPane::TextListEditorPane()
    : ListEditorPane(kDialogId, kTextListPaneFlags, std::make_unique<TwoColumnModel>()),
      fileType_(new TextFileType{kProgramCreator, fourCC("TXT\0")}),
      rules_(std::make_unique<Rules>()) {
    // Without an open preferences file the list starts as its default, and ok() then skips saving
    // by the same test.
    if (preferencesFileRef > 0) rules_->list = loadFontMappingRules(preferencesFileRef);
}

TextListEditorPane::~TextListEditorPane() { delete fileType_; }

std::string TextListEditorPane::title() { return programListString(kRuleTexts, kRuleTitleText); }

// The handlers keep a reference to this pane and reach its rules through it, so they must not
// outlive it. The map keys are the item numbers that itemHit looks up.
void TextListEditorPane::fillHandlers(ListEditorHandlers& handlers) {
    handlers[kRuleImportItem] = std::make_unique<RuleFileHandlers::Import>(*this);
    handlers[kRuleExportItem] = std::make_unique<RuleFileHandlers::Export>(*this);
}

int32_t TextListEditorPane::otherEvent(DialogEvent&) { return 0; }

// Rebuilds the visible rows from the working list in its order, so a rule's index serves as its
// row number. The selection is cleared first, then each given requested name that is found is
// added to it; names not found are ignored.
void TextListEditorPane::showRules(const std::vector<std::string>& selectRequested) {
    const int16_t list = TextListModel::kItem;
    DlgListClear(list);
    for (const FontMappingRule& rule : rules_->list.rules()) {
        int32_t row = 0;
        if (!DlgListAddRow(list, kDlgRowEnd, &row)) continue;
        DlgListSetCellText(list, row, 0, rule.requested);
        DlgListSetCellText(list, row, 1, rule.replacement);
    }
    DlgListSelectRow(list, -1);
    for (const std::string& name : selectRequested)
        if (const int32_t row = rules_->list.find(name); row >= 0) DlgListSetRowSelected(list, row, true);
}

// Needs at least one row; the callers pass exactly one. The rule is found by its requested name,
// and the index goes in by pointer because an edit may move the rule. The name to select is read
// back at that index, since the edit may have changed it too.
bool TextListEditorPane::replaceRow(const ListEditorRows& rows) {
    int32_t row = rules_->list.find(rows[0].first);
    if (row < 0) return false;
    if (!editFontMappingRule(rules_->list, &row, {rows[0].first, rows[0].second}, true)) return false;
    showRules({rules_->list.rules()[size_t(row)].requested});
    return true;
}

bool TextListEditorPane::deleteRows(const ListEditorRows& rows) {
    // Each rule is looked up by name just before its removal, because removing one shifts those
    // after it: with rows 1 and 3 selected, the second is at index 2 once the first is gone.
    for (const ListEditorRow& r : rows)
        if (const int32_t row = rules_->list.find(r.first); row >= 0) rules_->list.remove(row);
    showRules({});
    return true;
}

// Reads rows[0] without a test, so it needs a selected row; updateButtons calls it with exactly
// one.
std::string TextListEditorPane::describeSelection(const ListEditorRows& rows) {
    return programListString(kRuleTexts, kRequestedText) + rows[0].first + ", " +
           programListString(kRuleTexts, kReplacementText) + rows[0].second;
}

// Writes the whole working list, not just the changes. The outcome is kept in saveResult, 0 also
// when there is no preferences file to write to, and a nonzero one is shown to the user.
void TextListEditorPane::ok() {
    saveResult = preferencesFileRef > 0 ? saveFontMappingRules(rules_->list, preferencesFileRef) : 0;
    if (saveResult) ShowErrorMessage(saveResult);
}

int32_t TextListEditorPane::handleEvent(DialogEvent& e) {
    // The rows must be in place before the general set-up runs, since that ends with refresh() on
    // the list's contents. An empty name list leaves nothing selected.
    if (e.code == kDlgEventSetUp) showRules({});
    return ListEditorPane::handleEvent(e);
}

// The pane lives on the stack for the whole modal run, so its working rules vanish on return
// unless ok() saved them. The answer is 0 however the dialog ended; a failed save is reported by
// ok() itself.
int32_t runListEditorCommand() {
    TextListEditorPane pane;
    DlgRunModal(&pane);
    return 0;
}
