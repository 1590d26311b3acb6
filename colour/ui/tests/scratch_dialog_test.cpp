/*
 * Builds what colour dialog tests share and takes it down in reverse: the dialog closes before its
 * table is deleted.
 */
#include "colour/ui/tests/scratch_dialog_test.h"

#include "colour/colour_table.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_table_access.h"
#include "toolbox/ui/dialog_manager.h"

void ScratchDialogTest::makeTable(bool builtIns) {
    table = newScratchColourTable();
    ASSERT_NE(table, nullptr);
    if (builtIns) { ASSERT_TRUE(addBuiltInColours(*table->ownedList)); }
}

void ScratchDialogTest::openDialog(DialogPane* pane) {
    dialog = DlgOpenModeless(pane);
    previous = DlgSetCurrent(dialog);
}

void ScratchDialogTest::TearDown() {
    // Null when the test never opened a dialog.
    if (dialog) {
        DlgSetCurrent(previous);
        DlgClose(dialog);
    }
    deleteColourTableHolder(&table);
    ColourTest::TearDown();
}
