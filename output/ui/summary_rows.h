// The rows that the summary pages of the print and EPS dialogs build their outlines from:
// a label of the print texts with its value, or a heading with rows of its own, and the
// sections both pages show alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/types.h"

struct DialogEvent;
class ItemHandleList;
class OutputJob;
class OutlineListControl;
struct PrintSettings;

struct SummaryRow {
    int32_t label;
    std::string value;
    std::vector<SummaryRow> rows;
};

// Measurements in points, as the units formatter writes them.
std::string summaryMeasure(Fixed value);
std::string summaryYesNo(bool on);
// The fonts to download by name; without a document the include-all word.
std::string summaryFontsText(OutputJob& job);
// The marks section: the mode, and with marks the three measurements.
std::vector<SummaryRow> marksSummaryRows(const PrintSettings& s);
// The PostScript option's word, or "n/a" when it does not apply.
std::string postScriptOptionWord(const PrintSettings& s, bool applies);

// Adds the rows under the parent; a heading row keeps 0 as its row value, so clicks on
// it are not passed to the outline.
void addSummaryRows(OutlineListControl& list, const ItemHandleList& parent, const std::vector<SummaryRow>& rows);
// The outline's display rows into the dialog list item.
void showSummaryRows(const OutlineListControl& list, int16_t listItem);
// A click on the row at the display index, passed to the outline unless the row keeps 0;
// whether what the outline shows changed.
bool summaryRowClicked(OutlineListControl& list, int32_t index);
// The summary pages' list item: defined and its outline styled for a summary.
constexpr uint32_t kSummaryListStyle = 0xC0000408;
void defineSummaryList(OutlineListControl& list, int16_t listItem);
// A click in the list item: passed to the outline as summaryRowClicked does, the rows
// shown again when they changed. Answers whether the event was the list's.
bool summaryListClicked(OutlineListControl& list, int16_t listItem, const DialogEvent& event);
// Closes the row of the id when it keeps 0 (the row-state command); whether it did.
bool closeSummaryRow(OutlineListControl& list, uint32_t rowId);
// Adds a section: a top-level row of the title, then its rows. The heading goes to out.
void addSummarySection(OutlineListControl& list, int32_t title, const std::vector<SummaryRow>& rows, ItemHandleList& out);
