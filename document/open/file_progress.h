// The progress of opening or saving a document file. The model keeps the value; the
// window that shows it is the interface's, installed as a ProgressWindowService. With none
// installed nothing is shown and the value is kept all the same.
#pragma once

#include <cstdint>
#include <string>

struct FileSpec;

// Program texts that title the progress window, by kind.
constexpr int16_t kProgressTitleOlder = 682;     // kind 0: saving or a file below 'D'
constexpr int16_t kProgressTitleOtherOrder = 464;  // kind 1: a file in the other byte order
constexpr int16_t kProgressTitleOpen = 680;      // kind 2: opening a 'C' file
constexpr int16_t kProgressTitleOpenCurrent = 681;  // kind 2 above 'C'
// Kind 3: no window.
constexpr int32_t kProgressNoWindow = 3;
// The progress window's bar runs to this value.
constexpr int32_t kProgressFull = 100;

// The interface's progress window: made with its title (a program text and the file's
// name, empty without a file), told each value, closed.
class ProgressWindowService {
public:
    virtual ~ProgressWindowService() = default;
    virtual void openProgressWindow(int16_t titleText, const std::string& fileName, int32_t value) = 0;
    virtual void showProgress(int32_t value) = 0;
    virtual void setProgressText(const std::string& text) = 0;
    virtual void closeProgressWindow() = 0;
};
ProgressWindowService* installedProgressWindowService();
void setProgressWindowService(ProgressWindowService* service);

class FileProgress {
public:
    // mode 1: opening (with the file, its byte order and whether it is a library); other
    // modes: saving. versionLetter -1 stands for 'D'. show 0: no window whatever the kind.
    FileProgress(int16_t mode, bool show, const FileSpec* file, int16_t versionLetter,
                 uint16_t byteOrder = 0x4949, bool library = false);
    ~FileProgress();
    FileProgress(const FileProgress&) = delete;
    FileProgress& operator=(const FileProgress&) = delete;

    // Advances the bar by n (never past full).
    void advanceProgress(int32_t n);
    // Sets the value (0 to full).
    void setProgressValue(int32_t value);
    void setProgressText(const std::string& text);
    // Closes the window; the value stays.
    void endProgress();

    int32_t kind() const { return kind_; }
    int32_t value() const { return value_; }
    int16_t titleText() const { return titleText_; }
    bool shown() const { return shown_; }

private:
    int32_t kind_ = kProgressNoWindow;
    int16_t titleText_ = 0;
    int32_t value_ = 0;
    bool shown_ = false;
    FileProgress* outer_ = nullptr;
};

// The progress of the open or save under way (the innermost FileProgress), null without one.
FileProgress* currentFileProgress();
// Sets the current progress to value; show 0 with a full value ends its display. Without
// a progress under way nothing happens.
void ProgressUpdate(int32_t value, int32_t show);
