// The two selections of the pages palette: the selected document pages of the current
// layout, kept in the pages' own entries (bit 0x40 of the flag byte) so that they outlive
// a change of pane, and the selected rows of the master list, which the pane owns. Also
// the deletion of the selected pages. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/memory.h"

class DocumentRecord;

constexpr uint8_t kPagePaletteSelected = 0x40;
// Messages and alerts of the page deletion.
constexpr int32_t kMessageCannotDeletePages = 23;
constexpr int32_t kMessageDeletePage = 17;
constexpr int32_t kMessageDeletePages = 16;
constexpr int32_t kConfirmAlert = 513;
// The modifier bit that skips the confirmation.
constexpr uint16_t kModifierNoConfirm = 0x20;

// Pages are 0-based indexes over the document spreads (index i is page i + 1), except in
// nextRun and collect, which answer 1-based page numbers. Works on the current layout.
class PageSelection {
public:
    virtual ~PageSelection() = default;
    virtual void clearAll();
    virtual void selectPage(int32_t page);
    virtual bool isSelected(int32_t page) const;
    virtual int16_t count() const;
    // From the last page backwards: the first run of selected pages met, as page
    // numbers; with `clear` the run's bits go as they are read. False when none.
    virtual bool nextRun(DocumentRecord* layout, int32_t* high, int32_t* low, bool clear);
    // Deletes the selected pages (modifiers: the event's; kModifierNoConfirm skips the
    // question). Answers 0, 1 when refused or cancelled, or the page code's error for a
    // run it cannot delete.
    virtual int32_t deleteSelected(uint16_t modifiers = 0);
    virtual void deselectPage(int32_t page);
    virtual int16_t firstSelected() const;
    virtual int16_t lastSelected() const;
    virtual void setRange(int32_t from, int32_t to, bool on);
    // The selected page numbers in increasing order; contiguous when none is missing
    // between them (false also when none is selected).
    virtual void collect(std::vector<int16_t>* out, bool* contiguous) const;
};

// The program-wide selection, made by the first page layout pane and deleted by it.
extern PageSelection* pageSelection;

// One byte per row; the row count is the handle's size.
class RowSelection {
public:
    RowSelection();
    virtual ~RowSelection();
    RowSelection(const RowSelection&) = delete;
    RowSelection& operator=(const RowSelection&) = delete;
    virtual int32_t rowCount() const;
    virtual bool isRowSelected(int32_t row) const;
    virtual void selectRow(int32_t row);
    virtual void toggleRow(int32_t row);
    virtual void clearRows(int32_t row);  // -1: every row
    virtual void resetRows() {}
    virtual int32_t selectedCount() const;
    virtual int32_t firstSelectedRow() const;
    virtual int32_t lastSelectedRow() const;
    virtual bool runAround(int32_t row, int32_t* first, int32_t* last, bool forward) const { return false; }

protected:
    void resize(int32_t rows);
    Handle rows_;
};

// The rows are the user masters of the current layout (all master spreads but the two
// blank templates).
class MasterSelection : public RowSelection {
public:
    void resetRows() override;
    bool runAround(int32_t row, int32_t* first, int32_t* last, bool forward) const override;
};
