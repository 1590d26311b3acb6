// The page code's move of whole spreads of pages to another place among the document
// spreads, as the pages palette drags them, as one undo step (kind 35, "Page Change"):
// the record keeps the spreads' order before and after. Window thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class DocumentRecord;

// Moves pages first..last (1-based), which must make whole spreads, so that they stand
// before the document spread at `boundary` (0-based; the spread count: the end). Pages
// are numbered again. 0; -50 when the pages do not make whole spreads or the boundary
// lies outside; 1 when the move changes nothing.
int32_t movePageSpreads(DocumentRecord& layout, int32_t first, int32_t last, int32_t boundary);
// The same for several runs of pages (first, last), each making whole spreads: the runs'
// spreads, in their order, stand together where the boundary falls among the spreads
// that stay, as one undo step. 0; -50 as above; 1 when the order stays as it was.
int32_t movePageRuns(DocumentRecord& layout, const std::vector<std::pair<int32_t, int32_t>>& runs, int32_t boundary);
