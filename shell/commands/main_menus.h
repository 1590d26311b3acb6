// The program's own menus in the frame window's menu bar (mainMenuBar): File, Edit, Style,
// Item, Page, View and Utilities, each item a command id the command switch runs, with the
// keyboard equivalents of the common ones. The item states follow what each command needs
// (an open layout, a current item, a current story, a step to undo or redo), refreshed by
// the window code before a menu opens, so that the command chain's enable test, which
// reads them, refuses what cannot run. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/ui/menu_bar_window.h"

// What a menu item's command needs to run.
// pasteSpecial: a current picture box whose content takes changes, with a picture form on
// the clipboard; links: a current document with linked objects; objectServer: an object
// server, which this system never has (Insert Object); pageInsert, pageMove: the current
// layout takes an insertion, or a move of its selected pages, as the pages palette's popup
// says.
enum class MenuNeed : uint8_t {
    nothing, document, item, pictureBox, story, undo, redo, pasteSpecial, links, objectServer, pageInsert, pageMove
};

struct MainMenuItem {
    uint16_t commandId;  // 0: a separator
    const char* text;
    MenuNeed need;
};
struct MainMenu {
    const char* title;
    std::vector<MainMenuItem> items;
};
// The menus in their order.
const std::vector<MainMenu>& mainMenus();
// The menus' item of a command, null when no menu holds it.
const MainMenuItem* mainMenuItemOf(uint16_t commandId);
// The keyboard equivalents of the items.
const std::vector<MenuAccelerator>& mainMenuAccelerators();

// The Page menu ends with the visible layouts of the front project window, one command
// each from 12821 (the item's data is the layout's document index), the one shown checked;
// they are listed again as the states are refreshed. layoutListMenu is the Page menu.
constexpr uint16_t kFirstLayoutListCommand = 12821, kLastLayoutListCommand = 14821;
constexpr uint16_t kFirstLayoutCommand = 710;  // an item of the Page menu's own
HMENU layoutListMenu();
void refreshLayoutListMenu();

// The Colours menu after the program's menus lists None and the current layout's colours in the table's
// order, one command each from 6001 (the item's data is the colour id, -3 for None), greyed
// without a current item; filled again at every refresh of the states.
constexpr uint16_t kPaletteColourCommand = 6000, kFirstColourListCommand = 6001, kLastColourListCommand = 8000;
HMENU colourListMenu();
void refreshColourListMenu();

// The Lines menu after it lists the current dash and stripe list (the layout's, else
// the defaults), row k of command 8100 + k for entry k of the list (the item's data is the
// style: a dash's id, or 16000 plus a stripe's), greyed without a current item; filled again
// at every refresh of the states.
constexpr uint16_t kFirstLineStyleListCommand = 8100, kLastLineStyleListCommand = 10100;
HMENU lineStyleListMenu();
void refreshLineStyleListMenu();

// The Sheets menu after it (the paragraph style sheets): No Style (3700) and the current
// layout's paragraph styles, row k of 3701 + k for entry k of its list; the Characters menu
// after that (the character style sheets): No Style (5800) and the character styles, row k
// of 5801 + k. Both greyed without a current story, filled again at every refresh of the
// states.
constexpr uint16_t kNoParagraphStyleCommand = 3700, kLastParagraphStyleCommand = 3999;
constexpr uint16_t kNoCharacterStyleCommand = 5800, kLastCharacterStyleCommand = 5899;
HMENU styleSheetListMenu();
HMENU characterStyleListMenu();
void refreshStyleSheetListMenu();

// Appends the menus to the main menu bar (before the menus that modules add); once.
void buildMainMenus();
// Greys each item whose need is not met now, and gives Undo and Redo the text of their step.
void refreshMainMenuStates();
// The modules' menus give their items the texts of their states (hook 7), as a menu opens.
void refreshModuleMenuTexts();
// Whether the need is met now.
bool menuNeedMet(MenuNeed need);
