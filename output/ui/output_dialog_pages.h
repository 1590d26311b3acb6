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

// Hooks of the print dialog and the EPS pane: opened (770) and closed (771), each with the
// document and the kind, and on closing two bytes: whether nothing is to be output, and
// whether only the settings were kept (print) or the options dialog saved at once (EPS).
constexpr int16_t kHookOutputDialogOpened = 770;
constexpr int16_t kHookOutputDialogClosed = 771;
void raiseOutputDialogHook(int16_t hook, int32_t documentId, uint32_t kindCode, uint8_t nothingOutput, uint8_t second);

// Opens the pages before, raises the hooks, opens the pages after (the container owns
// them all), fills the page list with their titles and shows page 0.
void addOutputDialogPages(int16_t container, int16_t pageList, const std::vector<DialogPane*>& before,
                          const std::vector<DialogPane*>& after, uint32_t kindCode, bool printDialog);
// Fills the page list with a row per page of the container and shows page 0.
void listOutputPages(int16_t container, int16_t pageList);
// The title of a page of these dialogs by its id; a module's page is "Module".
std::string outputPageTitle(const DialogPane* page);
// Shows the page of the page list's chosen row and selects the row of the page shown.
void showChosenOutputPage(int16_t container, int16_t pageList);
