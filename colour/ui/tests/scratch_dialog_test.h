// The fixture of colour dialog tests: a scratch colour table and a modeless dialog made
// current, both gone at tear-down.
#pragma once

#include "colour/tests/colour_test_support.h"

class ColourTable;
class DialogPane;
class DialogRecord;

class ScratchDialogTest : public ColourTest {
protected:
    void TearDown() override;
    // The table, holding the built-in colours when asked.
    void makeTable(bool builtIns);
    void openDialog(DialogPane* pane);

    ColourTable* table = nullptr;
    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
};
