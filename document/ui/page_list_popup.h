// The page list popup of a layout window: a strip of cells beside the page button, one per
// master page and per document page, each with its label. Moving over the strip
// highlights the cell under the mouse; releasing the button or choosing a cell closes the
// popup and shows that page in the view.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolbox/platform_types.h"
#include "toolbox/types.h"

class DocumentRecord;
class LayoutView;

constexpr int16_t kPageCellWidth = 30;
constexpr int16_t kPageCellHeight = 36;
constexpr int32_t kNoPageChosen = 2001;
constexpr int16_t kPageListId = 4;

// Rows: the master rows (master spread count - 2, none when the layout's flags say so),
// then one per document page.
int32_t pageListMasterRows(DocumentRecord& record);
int32_t pageListRowCount(DocumentRecord& record);

bool pointInShortRect(const IntRect& rect, int16_t x, int16_t y);
// The lines a document page label is drawn in: one when it fits the width; otherwise cut
// in the middle (with an ellipsis) to three widths at most and broken into lines that fit.
std::vector<std::string> fitPageLabel(const std::string& label, int32_t width,
                                      const std::function<int32_t(const std::string&)>& widthOf);

// The window of the open popup; 0 when none.
extern HWND pageListPopupWindow;
// Shows the strip beside the button and runs it: answers the page chosen (document page
// number, or master page number), 0 when nothing was chosen, 2001 when it closed an open one.
int16_t runPageListPopup(HWND area, HWND button, LayoutView* view);
LRESULT pageListWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT pageListHotTrackProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// The selected cell of the popup's list; -1 for none.
int32_t pageListSelection();
