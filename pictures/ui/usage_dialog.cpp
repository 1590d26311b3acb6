/*
 * Runs a modal dialog whose tab control holds panes that are added through hook calls, and carries
 * out the font listing, finding and replacing of the fonts pane. Button hits travel from the host
 * dialog to the pane in sight as command events, and that pane titles the host's buttons in
 * return. The replace command takes a detour through a hook, whose handler comes back to the open
 * fonts pane. Pointers to the open fonts pane and the open host are shared by the handlers and the
 * entry points, so they have to be set and cleared with the dialog's life. The handlers must be
 * registered before the dialog runs, because a run that gains no pane ends itself during set-up.
 */
#include "pictures/ui/usage_dialog.h"

#include <algorithm>
#include <vector>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "fonts/font_list.h"
#include "fonts/font_service.h"
#include "fonts/missing_fonts.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "pictures/ui/picture_usage_dialog.h"
#include "pictures/usage/picture_usage_list.h"
#include "resources/resource_list.h"
#include "text/editing/font_usage.h"
#include "text/editing/text_selection.h"
#include "text/stories/box_stories.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/stories/story_attribute_undo.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/resources.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/input_timeline.h"
#include "undo/undo_stack.h"

// Written when the host dialog closes and read at its next set-up if no page is asked for. It is
// clamped there, since the next dialog may hold fewer panes.
int32_t usagePaneMemory = 0;
int32_t usageFontsSelection = 0, usagePicturesSelection = 1;

namespace {

constexpr int16_t kHandlerPriority = 900;
// The third value of a check box, next to 0 for off and 1 for on: some of the selected rows have
// the style and others do not.
constexpr int16_t kCheckMixed = 2;
constexpr int16_t kAlertCancel = 2;

std::string listText(int16_t index) {
    // Zeroed first, so the text is terminated and comes out empty if the load writes nothing.
    char text[256] = {};
    LoadIndexedCString(text, kUsageMessageList, index);
    return text;
}

// A font without an installed name is shown by its number, so font 12 reads "#12". Sorting and the
// replace question use this same text, so such a font still has a place in the list.
std::string fontName(int16_t font) {
    std::string name = installedFontName(font);
    return name.empty() ? "#" + std::to_string(font) : name;
}

bool textBoxWithStory(ItemObject* item) { return item && item->kind == kItemTextBox && storyOf(storyRefOfTextBox(item)); }

// Sends a command to the pane shown in the dialog's tab control.
int32_t sendToShownPane(uint32_t command, intptr_t value = 0) {
    // The tab item is looked up in the dialog scope in force, so this has to run while the host's
    // own items are current, as they are in its event handler.
    const int32_t shown = DlgGetPane(kUsageTabsItem);
    DialogPane* pane = shown >= 0 ? DlgGetPaneAt(kUsageTabsItem, shown) : nullptr;
    // With no page shown, or a page not yet attached to a dialog, the command is dropped and the
    // answer is 0.
    if (!pane || !pane->dialog()) return 0;
    DialogEvent e;
    e.code = command;
    e.value = value;
    return pane->dialog()->deliver(e, pane);
}

class FontsUsagePane;
// Set when the fonts pane is set up and cleared when it closes. The hook 416 handler and the host
// reach the pane through it, and the usage command takes a non-null value as a sign that the
// dialog is already open.
FontsUsagePane* gOpenFontsPane = nullptr;

// ---- the replace-font dialog ----

// The style the three checks give: 0 plain .. 3 bold italic, or each run's own while one
// is mixed.
int32_t selectedStyleIndex() {
    const int32_t plain = DlgGetItemValue(kReplacePlainItem), bold = DlgGetItemValue(kReplaceBoldItem),
                  italic = DlgGetItemValue(kReplaceItalicItem);
    // This test comes first because a mixed check holds 2, which the line below would count as on.
    if (plain == kCheckMixed || bold == kCheckMixed || italic == kCheckMixed) return kKeepRunStyle;
    // Bold adds 1 and italic adds 2, so both together give 3. With no check on at all the result
    // is 0, the same as plain.
    return (bold ? 1 : 0) | (italic ? 2 : 0);
}

class ReplaceFontPane : public DialogPane {
public:
    // Takes its own copy of the rows, so the dialog does not depend on the fonts list behind it.
    explicit ReplaceFontPane(std::vector<FontUsageEntry> rows) : DialogPane(kReplaceFontDialog), rows_(std::move(rows)) {}
    int16_t chosenFont() const { return font_; }
    int32_t chosenStyle() const { return style_; }

    int32_t handleEvent(DialogEvent& e) override {
        switch (e.code) {
            case kDlgEventTitle: return describe(e, "Replace Font", true);
            case kDlgEventDefineItems:
                DlgDefineItem(kReplaceFontMenuItem, DlgItemKind::popup);
                DlgDefineItem(kReplaceFontNameItem, DlgItemKind::label);
                DlgDefineItem(kReplacePlainItem, DlgItemKind::checkBox);
                DlgDefineItem(kReplaceBoldItem, DlgItemKind::checkBox);
                DlgDefineItem(kReplaceItalicItem, DlgItemKind::checkBox);
                return 1;
            case kDlgEventSetUp: setUp(); return 1;
            case kDlgEventItemHit: styleChecked(e.item); return 1;
            case kDlgEventCheckOk: {
                // The choices are read here because the question needs them before the OK is
                // accepted; the later OK event reads them again.
                take();
                bool differs = false;
                for (const FontUsageEntry& row : rows_)
                    differs |= row.font != font_ || (style_ != kKeepRunStyle && fontUseStyleIndex(row.styles) != style_);
                // When every row already has the chosen font and style there is nothing to ask,
                // and the OK passes without a question. A kept run style counts as no difference,
                // so then the font alone decides.
                if (!differs || rows_.empty()) return 1;
                const std::string old = rows_.size() == 1 ? fontUsageRowText(rows_[0].font, rows_[0].styles)
                                                          : interfaceString(kUsageSeveralRowsText);
                // A style index turns into its style bit by shifting: index 0 gives bit 1 and
                // index 3 gives bit 8. A kept style has no bit, so the font name stands alone.
                const std::string now = style_ == kKeepRunStyle ? fontName(font_)
                                                                : fontUsageRowText(font_, uint8_t(1u << style_));
                // The alert text is given raw pointers into these two strings, so both must stay
                // alive until the question has been expanded below.
                AlertParamText(1000, 0, intptr_t(old.c_str()), intptr_t(now.c_str()), 0);
                const std::string question =
                    AlertExpandText(listText(rows_.size() == 1 ? kReplaceOneQuestion : kReplaceSeveralQuestion));
                // Cancel refuses the OK, which keeps the replace-font dialog open with its choices
                // for another try.
                if (ShowAlertWithText(question.c_str(), 0, 0, kReplaceFontDialog, 0) == kAlertCancel)
                    e.result = kDlgRefuse;
                return 1;
            }
            case kDlgEventOk: take(); return 1;
            default: return 0;
        }
    }

private:
    void setUp() {
        DlgSetItemText(kReplaceFontNameItem, rows_.size() == 1 ? fontUsageRowText(rows_[0].font, rows_[0].styles)
                                                              : interfaceString(kUsageSeveralRowsText));
        DlgSetItemText(kReplacePlainItem, interfaceString(kFontSuffixPlainText));
        DlgSetItemText(kReplaceBoldItem, interfaceString(kFontSuffixPlainText + 1));
        DlgSetItemText(kReplaceItalicItem, interfaceString(kFontSuffixPlainText + 2));
        // Each check: on when every selected row has it, mixed when some do.
        auto state = [&](auto has) {
            // For a plain row and a bold row, plain and bold each count 1 of 2 and become mixed,
            // while italic counts 0 and is off. Zero is tested before the full count, so an empty
            // selection gives off and not on.
            const size_t n = size_t(std::count_if(rows_.begin(), rows_.end(), has));
            return n == 0 ? 0 : n == rows_.size() ? 1 : kCheckMixed;
        };
        DlgSetItemValue(kReplacePlainItem, state([](const FontUsageEntry& r) { return fontUseStyleIndex(r.styles) == 0; }));
        DlgSetItemValue(kReplaceBoldItem, state([](const FontUsageEntry& r) { return fontUseStyleIndex(r.styles) & 1; }));
        DlgSetItemValue(kReplaceItalicItem,
                        state([](const FontUsageEntry& r) { return (fontUseStyleIndex(r.styles) & 2) != 0; }));
        // The menu of the installed fonts, by name.
        std::vector<std::pair<std::string, int16_t>> fonts;
        if (fontServiceExists()) {
            int32_t enumeration = fontService().beginFontEnumeration();
            int16_t font = 0;
            while (fontService().nextFont(&enumeration, &font) == 0) fonts.emplace_back(installedFontName(font), font);
        }
        std::sort(fonts.begin(), fonts.end());
        for (const auto& [name, font] : fonts) {
            int32_t row = 0;
            DlgListAddRow(kReplaceFontMenuItem, kDlgRowEnd, &row);
            DlgListSetRowText(kReplaceFontMenuItem, row, name);
            // The sorted position says nothing about the font, so its number travels as row data
            // and is read back when the choice is taken.
            DlgListSetRowData(kReplaceFontMenuItem, row, font);
        }
        if (!fonts.empty()) DlgListSelectRow(kReplaceFontMenuItem, 0);
        // With no fonts the value is -1, which becomes font -1 when taken, and the fonts pane then
        // replaces nothing.
        DlgSetItemValue(kReplaceFontMenuItem, fonts.empty() ? -1 : 0);
    }
    // Plain excludes the others; bold and italic exclude plain; a mixed check clicked is off.
    void styleChecked(int16_t item) {
        // The range test relies on the three check items having consecutive numbers, 8 to 10.
        if (item < kReplacePlainItem || item > kReplaceItalicItem) return;
        if (DlgGetItemValue(item) > 1) DlgSetItemValue(item, 0);
        // A check that went off changes no other check. Bold and italic do not clear each other
        // either, which is how bold italic is chosen.
        if (DlgGetItemValue(item) != 1) return;
        if (item == kReplacePlainItem) {
            DlgSetItemValue(kReplaceBoldItem, 0);
            DlgSetItemValue(kReplaceItalicItem, 0);
        } else {
            DlgSetItemValue(kReplacePlainItem, 0);
        }
    }
    void take() {
        int64_t font = -1;
        const int32_t row = DlgGetItemValue(kReplaceFontMenuItem);
        // Without a selected row, or if the row has no data, the font becomes -1, the value the
        // caller tests for.
        font_ = row >= 0 && DlgListGetRowData(kReplaceFontMenuItem, row, &font) ? int16_t(font) : int16_t(-1);
        style_ = selectedStyleIndex();
    }

    std::vector<FontUsageEntry> rows_;
    int16_t font_ = -1;
    int32_t style_ = kKeepRunStyle;
};

// ---- the fonts pane ----

class FontsUsagePane : public DialogPane {
public:
    // Keeps a reference to the document, which therefore has to outlive the pane.
    explicit FontsUsagePane(DocumentRecord& document) : DialogPane(kFontsUsageDialog), document_(document) {}

    int32_t handleEvent(DialogEvent& e) override {
        switch (e.code) {
            case kDlgEventTitle: return describe(e, "Fonts");
            // The find position is cleared before set-up, so the first update of the buttons
            // offers the first use and not the next one.
            case kDlgEventBeforeSetUp: found_.reset(); return 1;
            case kDlgEventDefineItems:
                DlgDefineItem(kFontsListItem, DlgItemKind::list);
                DlgListSetMultiple(kFontsListItem, true);
                DlgDefineItem(kFontsInfoItem, DlgItemKind::label);
                return 1;
            case kDlgEventSetUp:
                gOpenFontsPane = this;
                rebuildFontUsageRows();
                selectCurrentFont();
                return 1;
            case kDlgEventItemHit:
                if (e.item != kFontsListItem) return 0;
                if (e.detail == kHitRowDoubleClicked) runReplaceFontDialog();
                // Runs after a double click's replacement too, because that rebuilds the list and
                // the selection must be read afresh before the buttons and information are set.
                selectionChanged();
                return 1;
            case kDlgEventPaneShown: updateButtons(); return 1;
            case kDlgEventPaneHidden: DlgSetItemText(kFontsInfoItem, {}); return 1;
            case kUsageCommandAction: runReplaceFontDialog(); return 1;
            case kUsageCommandShow: findNext(); return 1;
            case kUsageCommandInfo: fontInfoText(); return 1;
            case kDlgEventClose:
                gOpenFontsPane = nullptr;
                return 1;
            default: return 0;
        }
    }

    // The replace-font dialog for the selected rows (hook 416 runs it).
    void replaceSelected() {
        std::vector<FontUsageEntry> rows;
        // The entries are copied out of the list now, since the rebuild further down clears the
        // rows they come from.
        for (const int32_t row : DlgListSelectedRows(kFontsListItem)) rows.push_back(entryOfRow(row));
        if (rows.empty()) return;
        ReplaceFontPane dialog(rows);
        if (DlgRunModal(&dialog) != 1 || dialog.chosenFont() < 0) return;
        // Sent once the user has accepted a font, so a cancelled dialog sends neither this hook
        // nor the one after the replacement.
        callHookHandlers(kHookAllModules, kHookFontReplaceBefore, nullptr, 0, nullptr);
        // Every row's replacement undoes in the one step; a story that refuses the change
        // stops it. A locked story is told to the user; a module that said no tells its own.
        int32_t refusal = 0;
        beginUndoAction(kStoryAttributeUndoKind, kCharacterAttributesDetail);
        for (const FontUsageEntry& row : rows) {
            const int32_t answer =
                replaceFontUses(document_, masterPages(), row, dialog.chosenFont(), dialog.chosenStyle());
            // A negative answer is an error code with its sign turned. The break still reaches the
            // end of the undo action, so begin and end stay paired.
            if (answer < 0) {
                refusal = -answer;
                break;
            }
        }
        endUndoAction();
        // The list is rebuilt even after a refusal, since earlier rows may already have been
        // replaced. The find position goes as well, because the uses it had walked through may
        // have changed.
        rebuildFontUsageRows();
        found_.reset();
        updateButtons();
        if (refusal == kApiLocked) ShowErrorMessage(kApiLocked);
        // Sent after a refusal as well, so each call of the hook before the replacement has its
        // counterpart.
        callHookHandlers(kHookAllModules, kHookFontReplaceAfter, nullptr, 0, nullptr);
    }

    // Selects a row of the list as a click on it does; a row past the list changes nothing.
    void selectRow(int32_t row) {
        // The host calls this while its own items are current. Item numbers overlap, as 1 is both
        // the fonts list here and the host's ending button, so the scope must switch to this pane
        // first.
        DlgPaneScope scope(this);
        // A row of -1 stops here, which leaves the selection that the set-up chose from the
        // current text.
        if (row < 0 || row >= DlgListRowCount(kFontsListItem)) return;
        DlgListSelectRow(kFontsListItem, row);
        selectionChanged();
    }

private:
    static FontUsageEntry entryOfRow(int32_t row) {
        int64_t data = 0;
        // Reads the list of the pane in scope. The row data is the whole entry packed into a
        // number, so no table beside the list has to be kept in step with it.
        DlgListGetRowData(kFontsListItem, row, &data);
        return fontUsageEntryOfRow(uint32_t(data));
    }
    std::vector<int32_t> selection() const { return DlgListSelectedRows(kFontsListItem); }
    // The page lists the master pages' fonts while the view shows master pages.
    bool masterPages() const { return document_.layoutView && document_.layoutView->showsMasterPages(); }

    // One row a font and style, by font name and then style.
    void insertFontRow(const FontUsageEntry& entry) {
        // A binary search for the first row not below the new one, so the rows must already be in
        // order. With A plain, A bold and B plain, adding A italic looks at row 1 (below, lo
        // becomes 2), then row 2 (not below, hi becomes 2), and inserts at 2.
        const std::string name = fontName(entry.font);
        int32_t lo = 0, hi = DlgListRowCount(kFontsListItem);
        while (lo < hi) {
            const int32_t mid = (lo + hi) / 2;
            const FontUsageEntry other = entryOfRow(mid);
            const std::string otherName = fontName(other.font);
            if (otherName < name || (otherName == name && other.styles < entry.styles)) lo = mid + 1;
            else hi = mid;
        }
        int32_t row = 0;
        DlgListAddRow(kFontsListItem, lo, &row);
        DlgListSetRowText(kFontsListItem, row, fontUsageRowText(entry.font, entry.styles));
        DlgListSetRowData(kFontsListItem, row, fontUsageRowData(entry));
    }
    void rebuildFontUsageRows() {
        DlgListClear(kFontsListItem);
        // A document entry gathers all the styles of one font in a mask. It is split into a row
        // for each bit, so a mask of plain and bold gives two rows that can be selected and
        // replaced separately.
        for (const FontUsageEntry& used : collectDocumentFonts(document_, masterPages()))
            for (uint8_t bit = kFontUsePlain; bit <= kFontUseBoldItalic; bit = uint8_t(bit << 1))
                if (used.styles & bit) insertFontRow({used.font, bit, 0});
    }
    // The font and style at the selection of the current text box, else the first row.
    void selectCurrentFont() {
        // An empty list selects -1, that is no row. Otherwise row 0 stands unless the text at the
        // selection finds a match below.
        int32_t chosen = DlgListRowCount(kFontsListItem) > 0 ? 0 : -1;
        ItemObject* item = currentItem();
        if (textBoxWithStory(item)) {
            Story* story = storyOf(storyRefOfTextBox(item));
            int32_t start = 0;
            CharacterFormatRecord record;
            if (story->characterFormatOfRun(story->runAtPosition(story->selectionStart(), &start, true), &record)) {
                const FontUsageEntry at{record.attributes.fontNumber, fontUseStyleBit(record.attributes.typeStyle), 0};
                for (int32_t row = 0; row < DlgListRowCount(kFontsListItem); ++row)
                    if (entryOfRow(row) == at) chosen = row;
            }
        }
        DlgListSelectRow(kFontsListItem, chosen);
        // Recorded here so that a later event with the same selection is not taken for a change,
        // which would restart the find.
        lastSelection_ = selection();
    }
    // A new selection starts the find over and shows its buttons and information.
    void selectionChanged() {
        // The reset has to come before the buttons are updated, because their title depends on
        // whether a find has started.
        if (selection() != lastSelection_) found_.reset();
        lastSelection_ = selection();
        updateButtons();
        fontInfoText();
    }
    void updateButtons() {
        const bool any = !selection().empty();
        // Replacing works on one or more rows, but finding follows a single font and style, so its
        // button needs exactly one selected row.
        setUsageHostButtons(*this, interfaceString(kFontsReplaceText), any,
                            interfaceString(found_.started() ? kFontsFindNextText : kFontsFindFirstText),
                            selection().size() == 1);
    }
    void runReplaceFontDialog() {
        // Goes out as a hook instead of a direct call, so other handlers of the hook can take
        // part; the handler registered here returns to replaceSelected.
        callHookHandlers(kHookAllModules, kHookReplaceFont, nullptr, 0, nullptr);
    }
    void findNext() {
        const std::vector<int32_t> rows = selection();
        if (rows.size() != 1) return;
        // With Alt held the search starts over at the first use.
        if (EventModifierByte() & kEventAlt) found_.reset();
        FontRunUse use;
        // The position is handed over to be carried from one call to the next, so repeated hits
        // walk through the uses in turn.
        if (!findNextFontUse(document_, masterPages(), entryOfRow(rows[0]), found_, &use)) {
            AlertBeep();
            updateButtons();
            return;
        }
        storeCurrentItem(use.box);
        setStorySelection(use.story->ref(), use.start, use.end, 1);
        // The use is already current and selected by now; without a layout view it is just not
        // scrolled into sight.
        if (document_.layoutView) showTextRangeInView(document_.layoutView, use.box, use.start, use.end);
        updateButtons();
    }
    void fontInfoText() {
        if (!usageInformationOn(*this)) {
            DlgSetItemText(kFontsInfoItem, {});
            return;
        }
        const std::vector<int32_t> rows = selection();
        if (rows.size() != 1) {
            DlgSetItemText(kFontsInfoItem, interfaceString(rows.empty() ? kUsageOneRowText : kUsageSeveralRowsText));
            return;
        }
        const FontUsageEntry entry = entryOfRow(rows[0]);
        std::string text;
        if (fontServiceExists() && fontService().fontExists(entry.font)) {
            char family[256] = {};
            fontService().fontName(entry.font, family);
            std::string technology;
            // The style index is raised to at least 0, so an entry without a recognised style asks
            // for the plain one.
            fontTechnologyText(entry.font, std::max(fontUseStyleIndex(entry.styles), 0), technology);
            text = interfaceString(kFontFileLabel) + " " + fontService().fontFile(entry.font) + "\n" +
                   interfaceString(kFontFamilyLabel) + " " + family + "\n" + interfaceString(kFontTechnologyLabel) +
                   " " + technology + "\n" + interfaceString(kFontListNameLabel) + " " +
                   fontUsageRowText(entry.font, entry.styles);
        } else {
            // A font not installed: the numbers handed to the fonts that opened documents
            // name are known, any other is no font of the document's list.
            text = fontName(entry.font) + " " +
                   listText(missingFontNumberKnown(entry.font) ? kFontInDocumentList : kFontNotInDocumentList);
        }
        DlgSetItemText(kFontsInfoItem, text);
    }

    DocumentRecord& document_;
    FontFindPosition found_;
    std::vector<int32_t> lastSelection_;
};

// ---- the dialog host ----

class UsageDialogHost : public DialogPane {
public:
    // The flags choose the dialog resource while the base class is being built. That happens
    // before flags_ has a value, so the parameter is read there.
    UsageDialogHost(DocumentRecord& document, uint32_t flags, int32_t pane, int32_t fontsRow)
        : DialogPane((flags & kUsageModuleTitle) ? kUsageDialogModuleTitle : kUsageDialog), document_(document),
          flags_(flags), pane_(pane), fontsRow_(fontsRow) {}

    // The page asked for comes into sight, or the first page when it already is; the fonts
    // list selects the row.
    void showPage(int32_t pane, int32_t fontsRow) {
        {
            DlgPaneScope scope(this);
            // Asking for the page in sight goes to page 0: with page 1 shown, a request for 1
            // shows 0. A page outside the tab control's range changes nothing.
            if (pane == DlgGetPane(kUsageTabsItem)) DlgSetPane(kUsageTabsItem, 0);
            else if (pane >= 0 && pane < DlgGetPaneCount(kUsageTabsItem)) DlgSetPane(kUsageTabsItem, pane);
        }
        if (gOpenFontsPane) gOpenFontsPane->selectRow(fontsRow);
    }

    int32_t handleEvent(DialogEvent& e) override {
        switch (e.code) {
            case kDlgEventTitle: return describe(e, "Usage", true);
            case kDlgEventDefineItems:
                DlgDefineItem(kUsageDoneItem, DlgItemKind::button);
                DlgDefineItem(kUsageActionItem, DlgItemKind::button);
                DlgDefineItem(kUsageShowItem, DlgItemKind::button);
                DlgDefineItem(kUsageModuleItem, DlgItemKind::button);
                DlgDefineItem(kUsageTabsItem, DlgItemKind::paneArea);
                DlgDefineItem(kUsageInfoItem, DlgItemKind::checkBox);
                return 1;
            case kDlgEventSetUp: setUp(); return 1;
            case kDlgEventItemHit:
                switch (e.item) {
                    case kUsageActionItem: sendToShownPane(kUsageCommandAction, e.detail); return 1;
                    case kUsageShowItem: sendToShownPane(kUsageCommandShow, e.detail); return 1;
                    case kUsageModuleItem:
                        // The module button is hidden without this flag, and the same test here
                        // keeps a hit from reaching the pane.
                        if (flags_ & kUsageModuleTitle) sendToShownPane(kUsageCommandModule, e.detail);
                        return 1;
                    case kUsageInfoItem: sendToShownPane(kUsageCommandInfo); return 1;
                    default: return 0;
                }
            case kDlgEventClose:
                // The test keeps -1, no page shown, from replacing the remembered page.
                if (const int32_t shown = DlgGetPane(kUsageTabsItem); shown >= 0) usagePaneMemory = shown;
                return 1;
            default: return 0;
        }
    }

private:
    void setUp() {
        DlgSetItemText(kUsageDoneItem, "Done");
        DlgSetItemText(kUsageInfoItem, "Information");
        DlgShowItem(kUsageModuleItem, (flags_ & kUsageModuleTitle) != 0);
        // One block serves all the hook calls below. The tab control must be defined by then,
        // since the handlers add their panes to the item named in it.
        UsagePanesBlock block{};
        block.openingFlags = flags_;
        block.holderItem = kUsageTabsItem;
        block.documentId = document_.documentId;
        if (flags_ & kUsageModulesBuild) {
            callHookHandlers(kHookAllModules, kHookUsagePanes, &block, 0, nullptr);
        } else {
            // The pictures modes show the pictures pane alone.
            const bool picturesOnly = usageCollectionMode(flags_) != kUsageAll && !(flags_ & kUsageAllPanes);
            // Fonts come before pictures, in line with the page numbers 0 and 1 that
            // usageFontsSelection and usagePicturesSelection hold; keep the two in step.
            if (!picturesOnly) callHookHandlers(kHookAllModules, kHookFontsUsagePane, &block, 0, nullptr);
            callHookHandlers(kHookAllModules, kHookPicturesUsagePane, &block, 0, nullptr);
            if (!picturesOnly) callHookHandlers(kHookAllModules, kHookUsagePanes, &block, 0, nullptr);
        }
        const int32_t count = DlgGetPaneCount(kUsageTabsItem);
        if (count == 0) {
            // No handler added a pane, so the run ends as if the Done button had been hit. The
            // return also protects the clamp below, whose upper bound would be -1.
            DlgEndRunAsItem(kUsageDoneItem);
            return;
        }
        // A requested page wins over the remembered one, and either is held within the panes
        // present: page 5 of 2 panes becomes page 1.
        DlgSetPane(kUsageTabsItem, std::clamp(pane_ >= 0 ? pane_ : usagePaneMemory, 0, count - 1));
        // Comes after the page is set and needs a fonts pane that has been set up; in the pictures
        // modes there may be none.
        if (gOpenFontsPane) gOpenFontsPane->selectRow(fontsRow_);
    }

    DocumentRecord& document_;
    uint32_t flags_;
    int32_t pane_, fontsRow_;
};
UsageDialogHost* gOpenHost = nullptr;

// Blocks carry a document id and not a pointer, so it is looked up at each call. An id the table
// does not know gives null, and the pane handlers then add nothing.
DocumentRecord* documentOfBlock(DocumentId id) {
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(id);
    return index >= 0 ? table.documentAtIndex(index) : nullptr;
}

// Hooks 414 and 415: the pane goes to the tab control the block names.
int32_t addFontsPane(void* block) {
    const auto* b = static_cast<const UsagePanesBlock*>(block);
    DocumentRecord* document = b ? documentOfBlock(b->documentId) : nullptr;
    if (document) DlgAddPane(b->holderItem, new FontsUsagePane(*document));
    return 0;
}
int32_t addPicturesPane(void* block) {
    const auto* b = static_cast<const UsagePanesBlock*>(block);
    DocumentRecord* document = b ? documentOfBlock(b->documentId) : nullptr;
    if (document) DlgAddPane(b->holderItem, newPicturesUsagePane(*document, b->openingFlags));
    return 0;
}
// Hook 416: the replace-font dialog of the open fonts pane.
int32_t replaceFont(void*) {
    if (gOpenFontsPane) gOpenFontsPane->replaceSelected();
    return 0;
}
int32_t onUsageCommand(void* block) {
    // Any of the three being open makes the command do nothing, so a second dialog never starts
    // over the first.
    if (picturesUsagePaneOpen() || gOpenFontsPane || gOpenHost) return 0;
    const auto* b = static_cast<const UsagePaneBlock*>(block);
    DocumentRecord* document = b ? documentOfBlock(b->document) : nullptr;
    // A command without a block, or with an unknown document id, falls back to the current
    // document.
    if (!document) document = currentDocument();
    if (document) runUsageDialog(*document, 0);
    return 0;
}

struct UsageHandler {
    int16_t hook;
    HookHandler handler;
};
constexpr UsageHandler kUsageHandlers[] = {
    {kHookUsageCommand, &onUsageCommand},
    {kHookFontsUsagePane, &addFontsPane},
    {kHookPicturesUsagePane, &addPicturesPane},
    {kHookReplaceFont, &replaceFont},
};
// The command hooks (413, 414) are the table's first two.
constexpr size_t kCommandHandlers = 2;
// Runs parallel to the handler table by index, as does the generation array below; 0 means no
// handler of ours is registered.
uint16_t gHandles[std::size(kUsageHandlers)] = {};
uint32_t gHandlesGeneration[std::size(kUsageHandlers)] = {};

// Registers the table's handlers [from, to), each once: a handler of the same bus is
// taken away first (a handle of an earlier bus names nothing now).
void registerRange(size_t from, size_t to) {
    // Without a running bus nothing is registered and the stored handles stay as they are, so
    // registration has to be called again once the bus is up.
    if (!hookBusUp()) return;
    for (size_t i = from; i < to; ++i) {
        if (gHandles[i] && gHandlesGeneration[i] == hookBusGeneration())
            unregisterHookHandler(kUsageHandlers[i].hook, gHandles[i]);
        gHandles[i] = 0;
        registerHookHandler(kUsageHandlers[i].hook, kUsageHandlers[i].handler, kHookModeInTurn, kHandlerPriority,
                            &gHandles[i]);
        // Remembers which bus gave the handle. If generation 3 gave it and the bus is now at 4,
        // the next registration skips the removal and just registers anew.
        gHandlesGeneration[i] = hookBusGeneration();
    }
}

}  // namespace

std::string fontUsageRowText(int16_t font, uint8_t styleBit) {
    const int32_t index = fontUseStyleIndex(styleBit);
    // The suffix texts are numbered in style order from the plain one, 102, so bold italic with
    // index 3 takes text 105. A bit without a style index gets the plain suffix.
    return fontName(font) + interfaceString(kFontSuffixPlainText + std::max(index, 0));
}

void setUsageHostButtons(DialogPane& pane, const std::string& action, bool actionOn, const std::string& show,
                         bool showOn) {
    if (!pane.dialog()) return;
    // The buttons belong to the main dialog and not to the pane that calls, so the scope has to
    // move there before any item is read or set.
    DlgPaneScope scope(pane.dialog()->main());
    // Only the page in sight titles the buttons.
    const int32_t shown = DlgGetPane(kUsageTabsItem);
    if (shown < 0 || DlgGetPaneAt(kUsageTabsItem, shown) != &pane) return;
    DlgSetItemText(kUsageActionItem, action);
    DlgSetItemState(kUsageActionItem, actionOn ? kItemEnabled : kItemDisabled);
    DlgSetItemText(kUsageShowItem, show);
    DlgSetItemState(kUsageShowItem, showOn ? kItemEnabled : kItemDisabled);
}

bool usageInformationOn(const DialogPane& pane) {
    if (!pane.dialog()) return false;
    DlgPaneScope scope(pane.dialog()->main());
    return DlgGetCheck(kUsageInfoItem);
}

int16_t runUsageDialog(DocumentRecord& document, uint32_t openingFlags, int32_t pane, int32_t fontsRow) {
    // The previous document is kept and put back after the run, so the caller finds its current
    // document unchanged.
    DocumentRecord* previous = setCurrentDocument(&document);
    UsageDialogHost host(document, openingFlags, pane, fontsRow);
    // The host is the open dialog while it runs, however the run ends.
    struct Open {
        // The host that was open before is saved and restored, so a nested run does not leave the
        // outer one forgotten. This object is declared after the host and so destroyed before it,
        // and gOpenHost never points at a destroyed host.
        explicit Open(UsageDialogHost* host) : outer(gOpenHost) { gOpenHost = host; }
        ~Open() { gOpenHost = outer; }
        UsageDialogHost* outer;
    } open(&host);
    const int16_t answer = DlgRunModal(&host);
    setCurrentDocument(previous);
    return answer;
}

bool openUsageDialog(const UsageCommandRecord& record) {
    // All the bits of the command word must be present, but others may be set too: 0x30000007
    // passes and 0x30000002 does not.
    if ((record.command & kUsageOpenCommand) != kUsageOpenCommand || record.kind != kUsageOpenKind) return false;
    if (gOpenHost) {
        // A host whose dialog does not exist yet has no page to show, yet the record still counts
        // as handled.
        if (gOpenHost->dialog()) gOpenHost->showPage(record.pane, record.row);
        return true;
    }
    // The pictures pane shown as a dialog of its own is not opened a second time.
    DocumentRecord* document = currentDocument();
    if (!document || picturesUsagePaneOpen()) return false;
    // This is a modal run, so the answer true comes back only after the user has closed the
    // dialog.
    runUsageDialog(*document, 0, record.pane, record.row);
    return true;
}

void registerUsageCommandHooks() { registerRange(0, kCommandHandlers); }

void registerUsagePanes() {
    // The command range is registered again here even if it was done before; registerRange
    // replaces a handler of the same bus, so none is called twice.
    registerUsageCommandHooks();
    registerRange(kCommandHandlers, std::size(kUsageHandlers));
}
