// The page dialogs of the page commands. Insert Pages (601): how many pages, where they go
// (before or after a page, or at the end of the layout) and the master page they take; OK
// inserts them into the current layout as one undo step. A master dropped with the dialog
// modifier starts it from the drop (insertPagesPrefill). Move Pages (603): pages first to
// last, which make whole spreads, go before or after the spread of a page, or to the end,
// as one undo step; it starts from the page selection. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/ui/dialog_manager.h"

class DocumentRecord;

constexpr int16_t kInsertPagesDialogId = 622;
enum : int16_t {
    kInsertCountLabel = 3,
    kInsertCountField = 4,
    kInsertPlacePopup = 5,
    kInsertPageField = 6,
    kInsertMasterLabel = 7,
    kInsertMasterPopup = 8,
};
// Rows of the place popup of both dialogs.
enum : int32_t { kInsertBeforePage = 0, kInsertAfterPage = 1, kInsertAtEnd = 2 };
// The most pages one insertion adds.
constexpr int32_t kInsertPagesMaximum = 100;

struct InsertPagesChoice {
    int32_t count = 1;
    int32_t place = kInsertAtEnd;
    int32_t page = 1;    // the page of kInsertBeforePage and kInsertAfterPage (from 1)
    int32_t master = 0;  // the master spread the pages take (0: none)
};
// The page the new pages follow (0: before the first): pages go in beside the whole
// spread of the chosen page, before or after it, as spreads of their own.
int32_t insertPagesAfterPage(const DocumentRecord& layout, const InsertPagesChoice& choice);
// Inserts the pages of the choice into the current layout, the master applied to them: 0,
// or -50 with nothing inserted (a count or page out of range, a master the layout lacks).
int32_t insertChosenPages(DocumentRecord& layout, const InsertPagesChoice& choice);
// The choice the dialog starts with: at the end of the layout, with the layout's master
// to insert, or where the master drop waiting in insertPagesPrefill was (it is used up).
InsertPagesChoice startingInsertChoice(const DocumentRecord& layout);
// The page (from 1; 0 none) the next dialog starts after: the pages palette's Insert entry
// sets it to the page its popup was opened on; the dialog uses it up.
extern int32_t insertPagesDefaultPage;

class InsertPagesDialog : public DialogPane {
public:
    explicit InsertPagesDialog(DocumentRecord& layout)
        : DialogPane(kInsertPagesDialogId), layout_(layout), choice_(startingInsertChoice(layout)) {}
    int32_t handleEvent(DialogEvent& event) override;
    const InsertPagesChoice& choice() const { return choice_; }

private:
    // Reads the fields into the choice; false (the field's message shown) for a value
    // out of range.
    bool readChoice();
    DocumentRecord& layout_;
    InsertPagesChoice choice_;
};

// Runs the dialog on the current layout: 0 (also when cancelled or without a layout), or
// the insertion's refusal (with a beep). Read-only layouts and master views take no pages.
int32_t runInsertPagesDialog();

constexpr int16_t kMovePagesDialogId = 623;
enum : int16_t {
    kMoveFirstLabel = 3,
    kMoveFirstField = 4,
    kMoveLastLabel = 5,
    kMoveLastField = 6,
    kMovePlacePopup = 7,
    kMovePageField = 8,
};

struct MovePagesChoice {
    int32_t first = 1, last = 1;  // the pages moved (from 1)
    int32_t place = kInsertAtEnd;
    int32_t page = 1;  // the page of kInsertBeforePage and kInsertAfterPage
};
// Moves the pages of the choice as one undo step: 0 (also when nothing moves), or -50
// with nothing moved (pages out of range or not whole spreads, a place among the moved
// pages).
int32_t moveChosenPages(DocumentRecord& layout, const MovePagesChoice& choice);

class MovePagesDialog : public DialogPane {
public:
    MovePagesDialog(DocumentRecord& layout, const MovePagesChoice& start)
        : DialogPane(kMovePagesDialogId), layout_(layout), choice_(start) {}
    int32_t handleEvent(DialogEvent& event) override;
    const MovePagesChoice& choice() const { return choice_; }

private:
    bool readChoice();
    DocumentRecord& layout_;
    MovePagesChoice choice_;
};

// Runs the dialog on the current layout, starting from the selected pages: 0 (also when
// cancelled or without a layout), or the move's refusal (with a beep).
int32_t runMovePagesDialog();
