// The page code's changes of which pages a document spread holds, as the pages palette
// drops pages and masters beside a page: new blank pages inserted into a spread, and
// pages moved out of their spreads into another one. The pages keep their entries, tags
// (labels) and items, which move across with them; spreads left without pages go. Each
// change is one undo step (kind 35, "Page Change") that keeps every document page with
// its items before the change and puts the layout back from them. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class DocumentRecord;

// The document spreads' pages as they are to be: one list per document spread, in table
// order, of the page numbers (1-based, as they are now) the spread is to hold, in order;
// 0 stands for a new blank page. Every page must appear exactly once.
using SpreadPagePlan = std::vector<std::vector<int32_t>>;

// The plan of the layout as it stands.
SpreadPagePlan currentSpreadPagePlan(const DocumentRecord& layout);
// Gives the spreads the pages of the plan, without undo. A spread may hold as many pages
// as fit in 3456 points; the layout no more than 32767 pages. 0, -50 for a plan that
// does not fit or does not name every page once, or the memory error (nothing changed).
int32_t applySpreadPagePlan(DocumentRecord& layout, const SpreadPagePlan& plan);

// Inserts `count` blank pages into document spread `spread` (1-based) before its page at
// `position` (0-based; the spread's page count: after its last); they get master
// `master` (0: none) with its items. One undo step. 0, or -50.
int32_t insertPagesIntoSpread(DocumentRecord& layout, int32_t spread, int32_t position, int32_t count, int32_t master = 0);
// Moves the pages (1-based, any order; they stand in page order afterwards) into document
// spread `spread` (1-based) before its page at `position` (0-based, counted among the
// pages that are not moved; their count: after the last). One undo step. 0, -50 for a
// move that does not fit, 1 when it changes nothing.
int32_t movePagesIntoSpread(DocumentRecord& layout, const std::vector<int32_t>& pages, int32_t spread, int32_t position);
