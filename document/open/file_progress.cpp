/*
 * Keeps the value of an open or save and mirrors it to an installed window service. Each
 * FileProgress puts itself at the head of a chain through outer_, so a nested one leaves the outer
 * progress in place, and ProgressUpdate reaches the innermost without being passed it. The value
 * is kept also when no window is shown.
 */
#include "document/open/file_progress.h"

#include <algorithm>

#include "toolbox/files.h"

namespace {
ProgressWindowService* gService = nullptr;
FileProgress* gCurrent = nullptr;
constexpr uint16_t kLittleEndian = 0x4949;
}  // namespace

ProgressWindowService* installedProgressWindowService() { return gService; }
void setProgressWindowService(ProgressWindowService* service) { gService = service; }

FileProgress::FileProgress(int16_t mode, bool show, const FileSpec* file, int16_t versionLetter, uint16_t byteOrder,
                           bool library)
    : outer_(gCurrent) {
    const int16_t letter = versionLetter < 0 ? int16_t{'D'} : versionLetter;
    // Outside mode 1 only a letter below 'D' gets a window: -1 counts as 'D' and gives kind 3, 'C'
    // gives kind 0.
    if (mode != 1) kind_ = letter >= 'D' ? kProgressNoWindow : 0;
    else if (file && library) kind_ = kProgressNoWindow;
    else if (file && byteOrder == kLittleEndian) kind_ = 2;
    else kind_ = 1;
    titleText_ = kind_ == 0   ? kProgressTitleOlder
                 : kind_ == 1 ? kProgressTitleOtherOrder
                 : kind_ == 2 ? (letter > 'C' ? kProgressTitleOpenCurrent : kProgressTitleOpen)
                              : 0;
    gCurrent = this;
    if (show && kind_ != kProgressNoWindow && gService) {
        gService->openProgressWindow(titleText_, file ? file->name : std::string(), value_);
        shown_ = true;
    }
}

FileProgress::~FileProgress() {
    // Closes the window when this object still shows one; after an earlier endProgress it does
    // nothing.
    endProgress();
    // Out of the chain wherever it stands in it (an outer progress may end first).
    for (FileProgress** at = &gCurrent; *at; at = &(*at)->outer_)
        if (*at == this) {
            *at = outer_;
            break;
        }
}

void FileProgress::advanceProgress(int32_t n) { setProgressValue(value_ + n); }

void FileProgress::setProgressValue(int32_t value) {
    // From 90, advancing by 20 gives 110, which is kept as 100.
    value_ = std::clamp(value, 0, kProgressFull);
    if (shown_ && gService) gService->showProgress(value_);
}

void FileProgress::setProgressText(const std::string& text) {
    if (shown_ && gService) gService->setProgressText(text);
}

void FileProgress::endProgress() {
    if (shown_ && gService) gService->closeProgressWindow();
    shown_ = false;
}

FileProgress* currentFileProgress() { return gCurrent; }

void ProgressUpdate(int32_t value, int32_t show) {
    FileProgress* progress = gCurrent;
    if (!progress) return;
    progress->setProgressValue(value);
    if (show == 0 && value >= kProgressFull) progress->endProgress();
}
