/*
 * Passes commands and add-on calls on to the item palette, with the checks for an open dialog, a
 * document or an item made here. The global itemPaletteDialog is the shared state: it is tested
 * again after a call that may open the palette, since opening can fail. Apart from that,
 * rebuildDependentPopup builds a popup menu in the dialog that is current.
 */
#include "panes/palette_commands.h"

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/view_registry.h"
#include "items/current_item.h"
#include "modules/app_preferences.h"
#include "panes/item_palette.h"
#include "toolbox/api_error.h"
#include "toolbox/types.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/popup_menus.h"

namespace {

bool paletteOpenBit() { return appPreferenceByte(kPrefLiveMeasurementsByte) & kPrefLiveMeasurementsBit; }

}  // namespace

DialogRecord* itemPaletteDialogOf() { return itemPaletteDialog; }

int32_t createItemPaletteCommand() { return createItemPalette(); }

int32_t itemPaletteCommand(int32_t commandId) {
    // The low 16 bits carry the command: 0x00017149 gives 0x7149, which is 29001.
    const int32_t id = commandId & 0xFFFF;
    if (id == kItemPaletteCommand) return toggleItemPalette();
    if (!paletteOpenBit() && !itemPaletteDialog) createItemPalette();
    if (itemPaletteDialog && currentDocument()) paletteToolCommandIfOpen(id);
    return 0;
}

void showPaletteTabMode(int16_t mode, int16_t tab) {
    if (tab != -1) showPaletteTab(tab, !paletteOpenBit());
    if (itemPaletteDialog) focusCurrentPane(mode);
}

void showItemSettingsTab(int16_t tab, int16_t mode) {
    if (!currentItem() || !currentDocument()) return;
    showPaletteTab(tab, true);
    if (itemPaletteDialog) focusCurrentPane(mode);
}

void paletteToolCommandIfOpen(int32_t commandId) {
    if (itemPaletteDialog) paletteToolCommand(commandId);
}

void stepPaletteTabCommand(bool forward) {
    // The index is tested before currentDocument() is asked for a view; the scrap document counts
    // as none.
    if (currentDocumentIndex < 0 || currentDocumentIndex == scrapDocumentIndex) return;
    LayoutView* view = layoutViewOfDocument(currentDocument());
    if (!view || !view->currentItem()) return;
    stepPaletteTabIfOpen(forward);
}

int32_t apiAddModulePane(uint32_t moduleId, int16_t a, int16_t b) {
    ApiCall call;
    const int32_t code = addModulePalettePane(moduleId, a, b);
    if (code != 0) setLastError(code, 0);
    return code;
}

int32_t rebuildDependentPopup(int16_t targetItem, int16_t sourceItem) {
    ApiCall call;
    if (targetItem < 1) return call.fail(kApiNoObject);
    if (sourceItem < 1) return call.fail(kApiOutOfRange);
    // Dialog calls that fail answer their code without a report.
    auto failed = [] {
        setLastError(paramErr);
        return lastErrorCode();
    };
    const int32_t row = DlgChosenRow(sourceItem);
    if (row != -1) {
        const HMENU menu = DlgMenuForRow(sourceItem, row);
        if (!menu) return failed();
        MenuSetMode(menu, kMenuModeFirstEntry);
        // Until the attachment succeeds the menu is still this function's own, so a failed append
        // or attach disposes of it; after success it must not be disposed of here.
        if (!MenuAppendStringId(menu, kDependentPopupString) || !DlgAttachPopupMenu(targetItem, menu)) {
            MenuDispose(menu);
            return failed();
        }
        return lastErrorCode();
    }
    const HMENU own = DlgGetPopupMenu(targetItem);
    // A menu of one entry or none is left alone, mode included.
    if (own && MenuCount(own) > 1) {
        MenuSetMode(own, kMenuModeChosenEntry);
        if (!DlgAttachPopupMenu(targetItem, own)) return failed();
    }
    return lastErrorCode();
}
