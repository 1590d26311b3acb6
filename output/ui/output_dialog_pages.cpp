/*
 * Builds the page list of the output dialogs and lets add-on modules join in through hooks. Pages
 * are added to the container first and listed afterwards, so that a list row and the pane at the
 * same index belong together. Choosing a row relies on that match to switch panes.
 */
#include "output/ui/output_dialog_pages.h"

#include <cstdint>

#include "modules/hook_bus.h"
#include "output/ui/print_dialog_texts.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// Handlers receive this block by address, so the layout is fixed: two reserved words, kind at byte
// 8 and container at byte 12.
struct PagesHookBlock {
    uint32_t reserved[2] = {};
    uint32_t kind = 0;
    int32_t container = 0;
};
static_assert(sizeof(PagesHookBlock) == 16);

struct DialogHookBlock {
    uint32_t reserved[2] = {};
    int32_t document = 0;
    uint32_t kind = 0;
    uint8_t nothingOutput = 0;
    uint8_t second = 0;
    uint8_t rest[6] = {};
};
// 8 reserved bytes, two words of 4, two single bytes and 6 bytes of filling make 24.
static_assert(sizeof(DialogHookBlock) == 24);

}  // namespace

void raiseOutputDialogHook(int16_t hook, int32_t documentId, uint32_t kindCode, uint8_t nothingOutput, uint8_t second) {
    // With no handler there is nobody to tell, and the block is not built.
    if (countHookHandlers(hook) == 0) return;
    DialogHookBlock block;
    block.document = documentId;
    block.kind = kindCode;
    block.nothingOutput = nothingOutput;
    block.second = second;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}

std::string outputPageTitle(const DialogPane* page) {
    int32_t text = 0;
    // A null page counts as id 0, which has no case and so gets the module title, like an unknown
    // id.
    switch (page ? page->dialogId() : 0) {
    case 4003: text = 128; break;  // printer
    case 4004: text = 117; break;  // layout
    case 4005: text = 135; break;  // output options
    case 4006: case 4018: text = 146; break;  // colour output
    case 4007: text = 148; break;  // marks
    case 4009: case 4010: text = 141; break;  // fonts
    case 4011: text = 152; break;  // PostScript
    case 4008: case 4012: text = 162; break;  // summary
    case 4017: text = 153; break;  // output
    case 4013: text = 168; break;  // information
    default: break;
    }
    return text ? printDialogText(text) : std::string("Module");
}

void addOutputDialogPages(int16_t container, int16_t pageList, const std::vector<DialogPane*>& before,
                          const std::vector<DialogPane*>& after, uint32_t kindCode, bool printDialog) {
    for (DialogPane* page : before) DlgAddPane(container, page);
    PagesHookBlock pages;
    pages.kind = kindCode;
    pages.container = container;
    callHookHandlers(kHookAllModules, kHookOutputDialogPages, &pages, 0, nullptr);
    if (printDialog) {
        PagesHookBlock block;
        block.kind = uint32_t(container);  // the third word: the container item
        callHookHandlers(kHookAllModules, kHookPrintDialogPages, &block, 0, nullptr);
    }
    for (DialogPane* page : after) DlgAddPane(container, page);
    // Must come last, as the rows are made from the panes the container holds at this moment,
    // those added by modules included.
    listOutputPages(container, pageList);
}

void listOutputPages(int16_t container, int16_t pageList) {
    DlgListClear(pageList);
    const int32_t count = DlgGetPaneCount(container);
    for (int32_t i = 0; i < count; ++i) {
        int32_t row = 0;
        DlgListAddRow(pageList, kDlgRowEnd, &row);
        DlgListSetRowText(pageList, row, outputPageTitle(DlgGetPaneAt(container, i)));
    }
    DlgListSelectRow(pageList, 0);
    // Selecting the row is not relied on to switch the page; the pane is set separately so that
    // both stand at 0.
    DlgSetPane(container, 0);
}

void showChosenOutputPage(int16_t container, int16_t pageList) {
    const int32_t row = DlgGetItemInt(pageList);
    // A row outside the panes, such as -1 for no choice, leaves the page as it is.
    if (row >= 0 && row < DlgGetPaneCount(container)) DlgSetPane(container, row);
    // Reads back the pane really shown, so after a refused row the list returns to the current
    // page.
    DlgListSelectRow(pageList, DlgGetPane(container));
}
