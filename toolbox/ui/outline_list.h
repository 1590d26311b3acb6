// The dialog manager's outline list control, headless: rows with children and
// next-sibling links, each with an id, a text, a second-column text, a 32-bit value and
// an open state; the rows in display order are the top rows and the children of open
// rows. The control owns its rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct OutlineRow {
    uint32_t id = 0;
    OutlineRow* nextSibling = nullptr;  // null after the last sibling
    OutlineRow* parent = nullptr;
    OutlineRow* firstChild = nullptr;
    std::string text;
    std::string columnText;
    uint32_t value = 1;  // a row without a stored value reads 1
    bool expandable = false;
    bool open = true;
};

class OutlineListControl {
public:
    OutlineListControl() = default;
    ~OutlineListControl();
    OutlineListControl(const OutlineListControl&) = delete;
    OutlineListControl& operator=(const OutlineListControl&) = delete;
    // The invisible parent of the top rows.
    OutlineRow root;
    // The rows in display order, where list events count rows.
    std::vector<OutlineRow*> displayRows;
    uint32_t style = 0;
    uint32_t nextId = 1;
};

// Adds count rows under the parent after the row `after` (null: at the end) and answers
// the first; with expandable the first new row may hold children. Null for a count below 1.
OutlineRow* OutlineListAddRows(OutlineListControl& list, OutlineRow* parent, OutlineRow* after, int32_t count,
                               bool expandable);
void OutlineListSetRowText(OutlineListControl& list, OutlineRow* row, const std::string& text);
void OutlineListSetColumnText(OutlineListControl& list, OutlineRow* row, const std::string& text);
void OutlineListSetRowData(OutlineListControl& list, OutlineRow* row, uint32_t value);
uint32_t OutlineListGetRowData(const OutlineListControl& list, const OutlineRow* row);
// Row states by kind: kind 1 is the open state of a row that holds children.
constexpr int32_t kOutlineOpenState = 1;
void OutlineListSetRowState(OutlineListControl& list, int32_t kind, uint32_t rowId, int32_t state);
int32_t OutlineListGetRowState(const OutlineListControl& list, int32_t kind, uint32_t rowId);
void OutlineListSetStyle(OutlineListControl& list, uint32_t style);
// Removes every row.
void OutlineListClear(OutlineListControl& list);
// A click on the row at the display index: an expandable row opens or closes. Answers
// whether the row was one.
bool OutlineListHandleEvent(OutlineListControl& list, int32_t displayIndex);
OutlineRow* OutlineListRowById(const OutlineListControl& list, uint32_t id);
// The display rows' texts, indented by depth (what a person reads in the list).
std::vector<std::string> OutlineListDisplayTexts(const OutlineListControl& list);
