// The pages of the print and EPS dialogs: added to the dialog's pane container in their
// order with the pages of add-on modules between (hook 769, and hook 164 in the print
// dialog), and a row per page in the dialog's page list, which shows the page chosen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DialogPane;

// Hook 769 {0, 0, kind, container} and hook 164 {0, 0, container}: modules add pages.
constexpr int16_t kHookOutputDialogPages = 769;
constexpr int16_t kHookPrintDialogPages = 164;

// Opens the pages before, raises the hooks, opens the pages after (the container owns
// them all), fills the page list with their titles and shows page 0.
void addOutputDialogPages(int16_t container, int16_t pageList, const std::vector<DialogPane*>& before,
                          const std::vector<DialogPane*>& after, uint32_t kindCode, bool printDialog);
// The title of a page of these dialogs by its id; a module's page is "Module".
std::string outputPageTitle(const DialogPane* page);
// Shows the page of the page list's chosen row and selects the row of the page shown.
void showChosenOutputPage(int16_t container, int16_t pageList);
