// The font list page of the print and EPS dialogs (page 4009): the fonts of the job's font
// options, each with a download check, a box that marks them all, and the options' second
// flag. It edits the FontOptions object the job answers.
#pragma once

#include <cstdint>

#include "toolbox/types.h"
#include "toolbox/ui/dialog_manager.h"

class OutputJob;

class FontDownloadListPage : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4009;
    enum : int16_t {
        kFontList = 1,
        kSecondBox = 4,
        kSecondNote = 5,
        kAllBox = 6,
        kNotAllNote = 8,
        kSecondPicture = 9,
        kNotAllPicture = 10,
    };
    enum : int32_t { kMarkColumn = 0, kNameColumn = 1 };
    // The bounds of the pane area that holds the page.
    FontDownloadListPage(OutputJob* job, const IntRect& container) : DialogPane(kDialogId), job_(job), container_(container) {}
    int32_t handleEvent(DialogEvent& event) override;

    bool rowMarked(int32_t row) const;
    bool allMarked() const;

private:
    void defineItems();
    void fill();
    void setMarks(bool mark, bool allRows);
    void marksFromOptions();
    void followAllMarked();
    void dependentItems();
    void enabling();
    void writeBack();
    OutputJob* job_;
    IntRect container_;
};
