/*
 * Builds the page popup's menu, works out which entries apply, and runs the chosen entry.
 * pageCommandStates decides from the page count, the selection and the view, and buildPageMenu
 * turns its answer into enabled or greyed entries before modules get their turn through the hook.
 * runPageCommand does not look at those states again; it makes its own checks, then deletes
 * through the selection or hands over to an interface command. The page the popup was opened on
 * reaches the insert dialog through the global insertPagesDefaultPage, so it has to be set before
 * that command runs.
 */
#include "document/ui/page_commands.h"

#include <cstring>
#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/ui/page_dialogs.h"
#include "document/ui/page_selection.h"
#include "document/view_pages.h"
#include "modules/hook_bus.h"
#include "shell/commands/run_command.h"
#include "toolbox/interface_texts.h"
#include "toolbox/memory.h"
#include "toolbox/ui/popup_menus.h"
#include "undo/master_spread_operations.h"

namespace {

// Interface texts of the entries (0: the separator).
constexpr int32_t kEntryTexts[] = {0, 615, 616, 617, 0, 618, 619};
constexpr int32_t kSectionText = 620;

// True when the layout's own pages are showing afterwards: at once without a view or outside
// master mode, otherwise only if showMasterPage answers 0.
bool leaveMasterMode(LayoutView* view) { return !view || !view->showsMasterPages() || showMasterPage(*view, 0, true) == 0; }

void runInterfaceCommand(int16_t id) { chooseCommand(id); }

}  // namespace

PageCommandStates pageCommandStates(const DocumentRecord& layout, const LayoutView* view, PageSelection* selection) {
    const int32_t pages = documentPageCount(layout);
    const bool busy = layoutListenersBusy(layout);
    std::vector<int16_t> selected;
    // Without a selection object the list stays empty, so the count is 0 and both remove and move
    // come out false.
    bool contiguous = false;
    if (selection) selection->collect(&selected, &contiguous);
    const bool masterView = view && view->showsMasterPages();
    const auto count = static_cast<int32_t>(selected.size());
    PageCommandStates states;
    states.insert = !masterView && !busy;
    // With 5 pages, selecting pages 1 and 3 allows deleting but not moving; selecting all 5 allows
    // neither, since a layout must keep a page.
    states.remove = !masterView && pages > 1 && count > 0 && count < pages && !busy;
    states.move = states.remove && contiguous;
    return states;
}

void PageCommandTarget::buildPageMenu(HMENU menu) {
    DocumentRecord* layout = view_ ? view_->document() : currentDocument();
    // Cleared before the early return, so without a layout or selection the menu ends up empty
    // instead of keeping old entries.
    MenuClear(menu);
    if (!layout || !selection_) return;
    std::vector<int16_t> selected;
    bool contiguous = false;
    selection_->collect(&selected, &contiguous);
    const bool masterView = view_ && view_->showsMasterPages();
    const auto count = static_cast<int32_t>(selected.size());
    const PageCommandStates states = pageCommandStates(*layout, view_, selection_);
    // Entries are appended in number order to an empty menu, which keeps each entry number equal
    // to its position for the calls below.
    for (int32_t entry = kPageEntryInsert; entry <= kPageEntryProperties; ++entry) {
        const int32_t text = entry == kPageEntryDialog && singlePages() ? kSectionText : kEntryTexts[entry];
        MenuAppendItem(menu, text ? InterfaceStringText(text) : std::string("-"));
    }
    MenuSetItemStyle(menu, kPageEntrySeparator, kMenuItemSeparator | kMenuItemDisabled);
    MenuEnableCommand(menu, kPageEntryInsert, states.insert);
    MenuEnableCommand(menu, kPageEntryDelete, states.remove);
    MenuEnableCommand(menu, kPageEntryMove, states.move);
    // The single pages variant also accepts an empty selection, while the other needs exactly one
    // page outside master view.
    MenuEnableCommand(menu, kPageEntryDialog, singlePages() ? count <= 1 : count == 1 && !masterView);
    MenuEnableCommand(menu, kPageEntryProperties, !masterView);
    // Modules add their entries; the block of page numbers goes afterwards.
    Handle numbers = HandleNew(static_cast<int32_t>(selected.size() * sizeof(int16_t)));
    if (numbers && !selected.empty()) std::memcpy(*numbers, selected.data(), selected.size() * sizeof(int16_t));
    PageMenuBlock block{};
    block.menu = static_cast<uint32_t>(menu);
    block.page = page_;
    block.selected = count;
    block.contiguous = contiguous ? 1 : 0;
    block.pages = numbers.ref();
    // The number block is disposed of right after this call, so handlers can use its reference
    // only while the hook runs.
    callHookHandlers(-1, kHookPageMenuBuild, &block, 0, nullptr);
    HandleDispose(numbers);
}

int32_t PageCommandTarget::runPageCommand(int32_t command) {
    DocumentRecord* layout = view_ ? view_->document() : currentDocument();
    switch (command) {
    case kPageEntryInsert:
        // layoutTakingPages refuses a layout that shows its masters, so master mode has to be left
        // before the insert command.
        if (!leaveMasterMode(view_)) return 1;
        // The dialog starts after the page the popup was opened on.
        insertPagesDefaultPage = page_ >= 0 ? page_ + 1 : 0;
        runInterfaceCommand(kCommandInsertPages);
        return 0;
    case kPageEntryDelete:
        return selection_ && selection_->count() > 0 ? selection_->deleteSelected() : 1;
    case kPageEntryMove:
        runInterfaceCommand(kCommandMovePages);
        return 0;
    case kPageEntryDialog:
        // Leaving master mode is tested last, so a missing or locked layout is refused without
        // changing what the view shows.
        if (!layout || layout->readOnly || !leaveMasterMode(view_)) return 1;
        runInterfaceCommand(singlePages() ? kCommandSectionDialog : kCommandPageProperties);
        if (view_) view_->documentRefresh();
        return 0;
    case kPageEntryProperties:
        runInterfaceCommand(kCommandPageProperties);
        return 0;
    default: {
        // Any other command belongs to add-on modules.
        offerCommandToModules(static_cast<int16_t>(command));
        return 0;
    }
    }
}

int32_t runPageCommandOnce(int32_t command, int32_t page) {
    DocumentRecord* layout = currentDocument();
    LayoutView* view = layout ? layout->layoutView : nullptr;
    if (!view) return 0;
    // The base target is used, so entry 5 means page properties here, not the section dialog.
    PageCommandTarget target(view, page, pageSelection);
    return target.runPageCommand(command);
}
