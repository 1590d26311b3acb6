/*
 * Builds the menu bar from one static table of menus and brings its rows up to date with the
 * current document, item, story and front window. The table pairs command numbers with texts and
 * with a MenuNeed, the condition an item depends on, which menuNeedMet evaluates on every state
 * refresh. buildMainMenus has to run first: it creates the menus and stores the handles of the
 * lists whose rows change at run time (layouts, colours, line styles, style sheets). Until then
 * those handles are zero and the list refreshes return at once. refreshMainMenuStates then
 * rebuilds the lists, hands each table item its state and renames Undo and Redo.
 */
#include "shell/commands/main_menus.h"

#include <algorithm>
#include <memory>
#include <string>

#include "colour/colour_list.h"
#include "colour/colour_table_queries.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colour_query.h"
#include "document/current_document.h"
#include "resources/resource_tables.h"
#include "document/document_model.h"
#include "resources/resource_list.h"
#include "pictures/frames/dash_style_definitions.h"
#include "items/line_frame_geometry.h"
#include "geometry/dash_stripe_record.h"
#include "toolbox/text_string.h"
#include "shell/project_window_object.h"
#include "document/ui/page_commands.h"
#include "document/ui/page_selection.h"
#include "document/ui/project_windows.h"
#include "document/project_object.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "shell/commands/command_switch.h"
#include "document/document_operations.h"
#include "fonts/text_commands.h"
#include "items/current_item.h"
#include "items/item_accessors.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "shell/ole/ole_links.h"
#include "shell/ole/paste_special.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/menu_bar.h"
#include "toolbox/ui/window_messages.h"
#include "undo/undo_commands.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"
#include "view/display_toggles_menu.h"

namespace {
using N = MenuNeed;
// Command 0 is what marks a separator. Code that walks the table must test for it, as a separator
// has neither a text nor a command to enable.
constexpr MainMenuItem kSeparator{0, "", N::nothing};
}  // namespace

// The table is built on the first call and lives until the program ends, so references and
// pointers into it stay valid. Its first menu must begin with a real command, since buildMainMenus
// looks for that one to tell whether the bar is already built.
const std::vector<MainMenu>& mainMenus() {
    static const std::vector<MainMenu> menus = {
        {"File",
         {{2701, "New Project", N::nothing},
          {102, "Open...", N::nothing},
          {104, "Close", N::document},
          {105, "Save", N::document},
          {106, "Save As...", N::document},
          kSeparator,
          {116, "Project Settings...", N::document},
          {113, "Save Page as EPS...", N::document},
          {114, "Collect for Output...", N::document},
          kSeparator,
          {118, "Print...", N::document},
          kSeparator,
          {120, "Quit", N::nothing}}},
        {"Edit",
         {{201, "Undo", N::undo},
          {202, "Redo", N::redo},
          kSeparator,
          {204, "Cut", N::item},
          {205, "Copy", N::item},
          {206, "Paste", N::document},
          {207, "Paste In Place", N::document},
          {208, "Paste Special...", N::pasteSpecial},
          {209, "Clear", N::item},
          kSeparator,
          {210, "Select All", N::document},
          kSeparator,
          {214, "Insert Object...", N::objectServer},
          {212, "Links...", N::links},
          kSeparator,
          {219, "Preferences...", N::nothing},
          {29024, "Layout Preferences...", N::nothing},
          {221, "Colours...", N::nothing},
          {224, "Dashes & Stripes...", N::nothing},
          {226, "Output Settings...", N::nothing}}},
        {"Style",
         {{1101, "Plain", N::story},
          {1102, "Bold", N::story},
          {1103, "Italic", N::story},
          {1104, "Underline", N::story},
          {1105, "Outline", N::story},
          {1106, "Shadow", N::story},
          {1107, "Superscript", N::story},
          {1108, "Subscript", N::story},
          {1110, "Small Caps", N::story},
          {1112, "All Caps", N::story},
          {1113, "Superior", N::story},
          kSeparator,
          {5951, "Upper Case", N::story},
          {5952, "Lower Case", N::story},
          {5953, "Capitalised Words", N::story},
          kSeparator,
          {1302, "Width: Hairline", N::item},
          {1303, "Width: 1 pt", N::item},
          {1304, "Width: 2 pt", N::item},
          {1305, "Width: 4 pt", N::item},
          {1306, "Width: 6 pt", N::item},
          {1307, "Width: 8 pt", N::item},
          {1308, "Width: 12 pt", N::item},
          {1301, "Width: Other...", N::item},
          {3000, "Solid Line", N::item},
          kSeparator,
          {2402, "Shade: 0%", N::item},
          {2403, "Shade: 10%", N::item},
          {2404, "Shade: 20%", N::item},
          {2405, "Shade: 30%", N::item},
          {2406, "Shade: 40%", N::item},
          {2407, "Shade: 50%", N::item},
          {2408, "Shade: 60%", N::item},
          {2409, "Shade: 70%", N::item},
          {2410, "Shade: 80%", N::item},
          {2411, "Shade: 90%", N::item},
          {2412, "Shade: 100%", N::item},
          {2401, "Shade: Other...", N::item},
          kSeparator,
          {311, "Character...", N::story},
          {2601, "Size: Other...", N::story},
          {308, "Formats...", N::story},
          {309, "Tabs...", N::story}}},
        {"Item",
         {{501, "Modify...", N::item},
          {502, "Frame...", N::item},
          {503, "Clipping...", N::pictureBox},
          {504, "Runaround...", N::item},
          kSeparator,
          {506, "Duplicate", N::item},
          {508, "Delete", N::item},
          kSeparator,
          {527, "Share...", N::item},
          {528, "Unshare", N::item},
          kSeparator,
          {519, "Bring to Front", N::item},
          {520, "Send to Back", N::item},
          {512, "Lead by Front Item", N::item},
          {517, "Bring Forward", N::item},
          {518, "Send Backward", N::item},
          kSeparator,
          {2001, "Content: Picture", N::item},
          {2002, "Content: Text", N::item},
          {2003, "Content: None", N::item},
          kSeparator,
          {410, "Centre Picture", N::pictureBox},
          {412, "Fit Picture to Box", N::pictureBox},
          {413, "Fit Box to Picture", N::pictureBox},
          kSeparator,
          {14922, "Space/Align Again", N::item}}},
        {"Page",
         {{601, "Insert...", N::pageInsert},
          {603, "Move...", N::pageMove},
          kSeparator,
          {610, "First Page", N::document},
          {608, "Previous Page", N::document},
          {609, "Next Page", N::document},
          {611, "Last Page", N::document},
          kSeparator,
          {701, "New Layout...", N::document},
          {702, "Duplicate Layout...", N::document},
          {703, "Delete Layout", N::document},
          {705, "Layout Properties...", N::document},
          kSeparator,
          {710, "First Layout", N::document},
          {708, "Previous Layout", N::document},
          {709, "Next Layout", N::document},
          {711, "Last Layout", N::document}}},
        {"View",
         {{811, "Rulers", N::document},
          {kShowGuidesCommand, "Ruler Guides", N::document},
          {kShowBaselineGridCommand, "Baseline Grid", N::document},
          {1601, "Guides", N::document},
          kSeparator,
          {3210, "Item Properties", N::nothing},
          {3211, "Pages", N::nothing},
          {3214, "Shared Content", N::nothing},
          kSeparator,
          {3203, "Tile Horizontally", N::document},
          {3204, "Tile Vertically", N::document},
          {3205, "Cascade", N::document},
          {3206, "Arrange Icons", N::document},
          {3207, "Close All", N::document},
          {29036, "Maximise", N::document},
          {3201, "New Window", N::document},
          {2101, "Split Horizontally", N::document},
          {2102, "Split Vertically", N::document},
          {2103, "Remove Splits", N::document},
          kSeparator,
          {801, "Fit in Window", N::document},
          {802, "50%", N::document},
          {803, "75%", N::document},
          {804, "Actual Size", N::document},
          {805, "200%", N::document},
          {806, "Thumbnails", N::document},
          kSeparator,
          {29001, "Measurements Fields", N::item},
          {29002, "Measurements Text Fields", N::item},
          {29003, "Next Palette Tab", N::item},
          {29004, "Previous Palette Tab", N::item}}},
        {"Utilities",
         {{909, "Usage...", N::document},
          {912, "Lists...", N::nothing},
          {914, "Printer Descriptions...", N::nothing},
          kSeparator,
          {3103, "About Galley", N::nothing},
          {906, "About Add-on Modules", N::nothing}}},
    };
    return menus;
}

// Searches menu by menu and gives the first item with the number, or null when the table has none.
// The rows of the run-time lists are not in the table, so they are not found here unless a table
// item shares their number.
const MainMenuItem* mainMenuItemOf(uint16_t commandId) {
    // Without this test, 0 would match the first separator and return it as though it were a
    // command.
    if (commandId == 0) return nullptr;
    for (const MainMenu& menu : mainMenus())
        for (const MainMenuItem& item : menu.items)
            if (item.commandId == commandId) return &item;
    return nullptr;
}

// Each entry is a key, its modifiers and a command number from mainMenus. The same key may appear
// again with other modifiers: Control+Z is 201 (Undo) and Control+Shift+Z is 202 (Redo). Control+Y
// is taken by Preferences (219), not by Redo.
const std::vector<MenuAccelerator>& mainMenuAccelerators() {
    static const std::vector<MenuAccelerator> keys = {
        {'N', kModControl, 2701}, {'O', kModControl, 102},  {'W', kModControl, 104},
        {'S', kModControl, 105},  {'S', kModControl | kModShift, 106}, {'P', kModControl, 118},
        {'Q', kModControl, 120},  {'Z', kModControl, 201},  {'Z', kModControl | kModShift, 202},
        {'X', kModControl, 204},  {'C', kModControl, 205},  {'V', kModControl, 206},
        {'V', kModControl | kModShift, 207}, {'A', kModControl, 210}, {'Y', kModControl, 219},
        {'D', kModControl, 506},  {'K', kModControl, 508},  {'R', kModControl, 811},
        {'0', kModControl, 801},  {'1', kModControl, 804},
        // The item palette: its geometry fields, its text fields, its next and previous tab.
        {'M', kModControl | kModAlt, 29001}, {'M', kModControl | kModAlt | kModShift, 29002},
        {VK_OEM_PERIOD, kModControl | kModAlt, 29003}, {VK_OEM_COMMA, kModControl | kModAlt, 29004},
    };
    return keys;
}

namespace {
// Menus whose rows are rebuilt at run time, zero until buildMainMenus has set them. gLayoutList is
// the Page menu itself, shared with that menu's fixed items, while the other four are menus of
// their own that a refresh empties completely.
HMENU gLayoutList = 0, gColourList = 0, gLineStyleList = 0, gStyleSheetList = 0, gCharacterStyleList = 0;
// The layouts follow the Page menu's own items, after a separator of their own.
int32_t gLayoutListFrom = 0;
// The number of the separator before the layouts, reserved once and used again at every refresh so
// that repeated refreshes do not draw new command numbers.
uint16_t gLayoutListBlank = 0;

// A title of the bar with an empty menu of its own.
HMENU appendListMenu(const char* title) {
    // The title is appended before the submenu is attached because the attachment finds the title
    // by this number.
    const uint16_t titleId = MenuBarNewCommandId();
    const HMENU menu = MenuBarNewSubmenu();
    MenuBarAppendItem(mainMenuBar, titleId, title);
    MenuBarAttachSubmenu(mainMenuBar, titleId, menu);
    return menu;
}
}  // namespace

// This and the three getters below give zero before buildMainMenus has run.
HMENU colourListMenu() { return gColourList; }
HMENU lineStyleListMenu() { return gLineStyleList; }
HMENU styleSheetListMenu() { return gStyleSheetList; }
HMENU characterStyleListMenu() { return gCharacterStyleList; }

namespace {
// No Style and the list's styles in its order, from the first command to the last.
void fillStyleSheetMenu(HMENU menu, const ResourceList& styles, uint16_t noStyle, uint16_t last, bool enabled) {
    // No Style takes the first command and the style at index i takes noStyle + 1 + i, so a
    // command leads back to its style by subtraction. That holds only while the list keeps the
    // order it had when the menu was filled.
    MenuBarAppendItem(menu, noStyle, "No Style");
    // Styles beyond the command range are left out. With noStyle 100 and last 103 there is room
    // for three styles, at 101 to 103.
    const int32_t count = std::min<int32_t>(styles.count(), last - noStyle);
    for (int32_t i = 0; i < count; ++i)
        MenuBarAppendItem(menu, static_cast<uint16_t>(noStyle + 1 + i), styles.resourceAtIndex(i)->name());
    // The bound is inclusive because No Style has a row besides the styles: three styles make four
    // rows, i from 0 to 3.
    for (int32_t i = 0; i <= count; ++i) EnableMenuItem(menu, static_cast<uint16_t>(noStyle + i), enabled);
}
}  // namespace

// Both menus are emptied before the document is looked up, so with no document they show nothing
// rather than the styles of an earlier one. If the first cannot be emptied, the second is left as
// it was.
void refreshStyleSheetListMenu() {
    if (!gStyleSheetList || !MenuBarRemoveItems(gStyleSheetList)) return;
    if (!gCharacterStyleList || !MenuBarRemoveItems(gCharacterStyleList)) return;
    DocumentRecord* document = currentDocument();
    ResourceTables* tables = document && document->model ? document->model->resourceTables : nullptr;
    if (!tables) return;
    // Both lists depend on a current story, unlike the line style and colour lists, which depend
    // on a current item.
    const bool enabled = currentStory() != nullptr;
    fillStyleSheetMenu(gStyleSheetList, tables->paragraphStyles, kNoParagraphStyleCommand, kLastParagraphStyleCommand,
                       enabled);
    fillStyleSheetMenu(gCharacterStyleList, tables->characterStyles, kNoCharacterStyleCommand,
                       kLastCharacterStyleCommand, enabled);
}

void refreshLineStyleListMenu() {
    if (!gLineStyleList || !MenuBarRemoveItems(gLineStyleList)) return;
    // Handed to currentDashList and kept until the function returns, because the list it gives
    // back may be one that this pointer owns.
    std::unique_ptr<DashStyleList> loaded;
    const DashStyleList* list = currentDashList(loaded);
    if (!list) return;
    const bool enabled = currentItem() != nullptr;
    // Both ends of the command range are usable, hence the + 1: a range of 10 to 12 holds three
    // rows.
    const int32_t count = std::min<int32_t>(list->count(), kLastLineStyleListCommand - kFirstLineStyleListCommand + 1);
    for (int32_t i = 0; i < count; ++i) {
        // The cast relies on every resource in a dash list being a DashResource.
        const auto* entry = static_cast<const DashResource*>(list->resourceAtIndex(i));
        // Dashes and stripes share one menu, so a stripe's id is raised by kStripeCommandBase to
        // tell it from a dash with the same id. This value goes with the row, while the command
        // number only gives the row's position and can stand for another style after the next
        // refresh.
        const int64_t style = entry->record.kind == kStripe ? kStripeCommandBase + entry->id : entry->id;
        const uint16_t id = static_cast<uint16_t>(kFirstLineStyleListCommand + i);
        MenuBarAppendItem(gLineStyleList, id, entry->name(), style);
        EnableMenuItem(gLineStyleList, id, enabled);
    }
}

void refreshColourListMenu() {
    if (!gColourList || !MenuBarRemoveItems(gColourList)) return;
    DocumentRecord* document = currentDocument();
    ColourTable* table = document ? colourTableOfDocument(static_cast<int16_t>(document->documentIndex)) : nullptr;
    if (!table) return;
    const bool enabled = currentItem() != nullptr;
    // id holds the last command used, beginning with the one for None. The loop raises it before
    // each append, so its test is id < kLastColourListCommand: with a range of 10 to 12, None gets
    // 10, two colours get 11 and 12, and the loop ends.
    uint16_t id = kFirstColourListCommand;
    MenuBarAppendItem(gColourList, id, "None", kColourRowNone);
    for (int16_t colour = firstColourId(table, 0); colour != kNoColour && id < kLastColourListCommand;
         colour = nextColourId(table, 0, colour)) {
        // Zeroed for each colour, so the row's text is empty rather than left over if no name is
        // written.
        char name[256] = {};
        getColourInfo(table, colour, 0, sizeof name, name);
        MenuBarAppendItem(gColourList, ++id, name, colour);
    }
    // id is now the last row appended, so the loop covers None and the colours and no unused
    // commands.
    for (uint16_t at = kFirstColourListCommand; at <= id; ++at) EnableMenuItem(gColourList, at, enabled);
}

// This is the whole Page menu, whose fixed items come before the layouts, so a caller must not
// take its first row for a layout.
HMENU layoutListMenu() { return gLayoutList; }

void refreshLayoutListMenu() {
    // Removal starts at gLayoutListFrom, which keeps the Page menu's fixed items and takes away
    // the old separator and layouts.
    if (!gLayoutList || !MenuBarRemoveItems(gLayoutList, gLayoutListFrom)) return;
    ProjectWindowObject* object = windowObjectOf(frontProjectWindow(true));
    ProjectObject* project = object ? object->project() : nullptr;
    // Leaving here, before the separator is appended, keeps the Page menu from ending in a
    // separator with nothing below it.
    if (!project || !project->firstVisibleLayout()) return;
    MenuBarAppendBlank(gLayoutList, gLayoutListBlank);
    // object cannot be null here, since project is taken from it and has just been tested.
    const DocumentIndex shown = object->layoutWindow().shownLayout();
    uint16_t id = kFirstLayoutListCommand;
    // The layout and its command advance together, and layouts past kLastLayoutListCommand get no
    // row. Each row carries the layout's documentIndex, as its command number gives only the
    // position among the visible layouts.
    for (DocumentRecord* layout = project->firstVisibleLayout(); layout && id <= kLastLayoutListCommand;
         layout = project->nextLayoutOfProject(layout, true), ++id) {
        // A layout may have no name string. It still gets a row, with an empty text, so that the
        // numbering of the layouts after it is kept.
        const StringBuffer* name = documentNameString(*layout);
        MenuBarAppendItem(gLayoutList, id, name ? std::string(name->view()) : std::string(), layout->documentIndex);
        if (layout->documentIndex == shown) SetMenuState(gLayoutList, id, MF_CHECKED);
    }
}

// The order matters: the table's menus come first, then the Page menu is looked up and its items
// counted, and last the four list menus are added, which puts their titles after those of the
// table.
void buildMainMenus() {
    // Finding the table's first command on the bar means the menus are already there, so a second
    // call does nothing instead of adding every title twice.
    if (MenuBarMenuHolding(mainMenuBar, mainMenus().front().items.front().commandId)) return;
    for (const MainMenu& menu : mainMenus()) {
        const uint16_t titleId = MenuBarNewCommandId();
        const HMENU submenu = MenuBarNewSubmenu();
        MenuBarAppendItem(mainMenuBar, titleId, menu.title);
        MenuBarAttachSubmenu(mainMenuBar, titleId, submenu);
        for (const MainMenuItem& item : menu.items) {
            // A separator gets a command number of its own from the menu bar. If none is to be had
            // (0), the separator is left out and the items around it still follow.
            if (item.commandId) MenuBarAppendItem(submenu, item.commandId, item.text);
            else if (const uint16_t blank = MenuBarNewCommandId()) MenuBarAppendBlank(submenu, blank);
        }
    }
    // The Page menu is found through a command it holds, so kFirstLayoutCommand has to stay in
    // that menu's table entry.
    gLayoutList = MenuBarMenuHolding(mainMenuBar, kFirstLayoutCommand);
    // Counted while the menu holds only its fixed items. Taken after a layout refresh, the count
    // would include layout rows, and later refreshes would never remove them.
    gLayoutListFrom = MenuBarItemCount(gLayoutList);
    gLayoutListBlank = MenuBarNewCommandId();
    gColourList = appendListMenu("Colours");
    gLineStyleList = appendListMenu("Lines");
    gStyleSheetList = appendListMenu("Sheets");
    gCharacterStyleList = appendListMenu("Characters");
}

// Looks at the state of the moment and stores nothing, so an answer holds only until the document,
// selection or history changes.
bool menuNeedMet(MenuNeed need) {
    switch (need) {
    case N::nothing: return true;
    case N::document: return currentDocument() != nullptr;
    case N::item: return currentDocument() && currentItem();
    case N::pictureBox: return currentDocument() && currentItem() && currentItem()->kind == kItemPictureBox;
    case N::story: return currentDocument() && currentStory();
    case N::pasteSpecial:
        // The tests run from left to right: the item is known to exist before its kind is read,
        // and the paste entries are asked for only once an unlocked picture box is current.
        return currentDocument() && currentItem() && currentItem()->kind == kItemPictureBox &&
               !pictureContentLocked(currentItem()) && !pasteSpecialEntries().empty();
    case N::links: return linksCommandEnabled();
    case N::objectServer: return false;
    // Both page commands get their states from one query of the layout and the page selection, and
    // the need only picks which of the two to return.
    case N::pageInsert:
    case N::pageMove: {
        const DocumentRecord* layout = currentDocument();
        if (!layout) return false;
        const PageCommandStates states = pageCommandStates(*layout, layout->layoutView, pageSelection);
        return need == N::pageInsert ? states.insert : states.move;
    }
    case N::undo: return currentHistoryCanUndo();
    case N::redo: {
        UndoHistory* history = currentUndoHistory();
        return history && history->canRedo();
    }
    }
    // Reached only by a value that no case covers, which then counts as a need not met.
    return false;
}

// Rebuilds the four lists from scratch on each call, so rows added to them elsewhere are lost. It
// does not ask the add-on modules for their texts; refreshModuleMenuTexts does that and has to be
// called separately.
void refreshMainMenuStates() {
    refreshLayoutListMenu();
    refreshColourListMenu();
    refreshLineStyleListMenu();
    refreshStyleSheetListMenu();
    for (const MainMenu& menu : mainMenus())
        for (const MainMenuItem& item : menu.items)
            if (item.commandId) EnableMenuItem(mainMenuBar, item.commandId, menuNeedMet(item.need));
    // The display toggles are checked as the front view shows them.
    const LayoutView* view = commandTargetView();
    // With no front view the flags are 0, which shows both toggles unchecked.
    const uint32_t flags = view ? view->viewFlags : 0;
    for (const auto& [command, bit] :
         {std::pair{kShowGuidesCommand, kViewGuidesShown}, std::pair{kShowBaselineGridCommand, kViewBaselineGrid}}) {
        // The current state is read and only its check mark changed, so a greyed item stays
        // greyed. A greyed and checked item has state 9 (MF_GRAYED 1, MF_CHECKED 8); clearing the
        // mark leaves 1, and a set view flag makes it 9 again.
        const uint32_t state = GetMenuState(mainMenuBar, command) & ~uint32_t{MF_CHECKED};
        SetMenuState(mainMenuBar, command, (flags & bit) ? state | MF_CHECKED : state);
    }
    // Undo and Redo name the step they take back or do again.
    std::string text;
    // The plain word is used when there is no step to name or its text is empty, so the item never
    // goes blank.
    MenuBarSetItemText(MenuBarMenuHolding(mainMenuBar, kUndoCommandId), kUndoCommandId,
                       undoMenuText(text) && !text.empty() ? text : "Undo");
    // text may still hold the undo step's wording here, so the result of redoMenuText must be
    // tested as well as the text.
    MenuBarSetItemText(MenuBarMenuHolding(mainMenuBar, kRedoCommandId), kRedoCommandId,
                       redoMenuText(text) && !text.empty() ? text : "Redo");
}

void refreshModuleMenuTexts() { callHookHandlers(kHookAllModules, kHookUpdateMenus, nullptr, 0, nullptr); }
