// The separators of page-range texts edited in their own small dialog: the range and list
// characters of the output set-up in progress, refusing characters that belong to page
// names. The edit also rewrites a page text in the new characters and keeps them in the
// preferences. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/text_string.h"
#include "toolbox/ui/dialog_manager.h"

constexpr int16_t kPageRangeSeparatorDialog = 415;
// Items of the dialog: the two one-character fields.
enum : int16_t { kRangeSeparatorItem = 5, kListSeparatorItem = 7 };

class PageRangeSeparatorDialog : public DialogPane {
public:
    PageRangeSeparatorDialog() : DialogPane(kPageRangeSeparatorDialog) {}
    int32_t handleEvent(DialogEvent& event) override;

private:
    friend int32_t pageRangeSeparatorHandler(PageRangeSeparatorDialog& dialog, DialogEvent& event);
    // The last accepted character of each field.
    char accepted_[2] = {};
};

// The dialog's handler for the dialog manager.
int32_t pageRangeSeparatorHandler(PageRangeSeparatorDialog& dialog, DialogEvent& event);

// Runs the dialog over the two characters, which go into the set-up first; nothing without
// a set-up in progress. When either character changed, the page text (a buffer of 256
// bytes, zero-terminated) is rewritten in the new characters and they are kept in the
// preferences. Answers whether they changed.
bool editPageRangeSeparators(uint8_t rangeChar, uint8_t listChar, char* text);
// The add-on entry (slot 2389): edits the text of *textRef, which is replaced by a new
// String of the result. Error pair: 6 for a null address or reference, 12 without a set-up in
// progress, 146 for a text of 256 characters or more.
int32_t apiEditPageRangeSeparators(uint8_t rangeChar, uint8_t listChar, StringRef* textRef);
