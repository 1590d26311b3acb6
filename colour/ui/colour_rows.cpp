/*
 * Marks the first selected row of a colour list with a string-list text; the selection is read
 * once, so the text and the narrowed selection reach the same row.
 */
#include "colour/ui/colour_rows.h"

#include <vector>

#include "colour/ui/colour_dialog_routines.h"
#include "colour/colour_table_queries.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/resources.h"

namespace {
constexpr int32_t kMultiInkKind = 2;
}

void markMultiInkRow(int16_t list, ColourTable* table, int16_t colourId, int16_t entry) {
    const std::vector<int32_t> rows = DlgListSelectedRows(list);
    if (rows.empty()) return;
    char text[256] = {};
    LoadIndexedCString(text, kMultiInkTexts, entry);
    DlgListSetRowText(list, rows.front(), text);
    if (colourKind(table, colourId) == kMultiInkKind) DlgListSelectRow(list, rows.front());
}
