// The output manager: the modeless progress dialog (1005) of printing and EPS export, with
// a title, a document line, a stage line, a count line, two bars and Cancel. It opens when
// a job starts (hook 282), follows the nesting of output calls (hooks 799 and 801) and
// closes when the outermost one ends; the output code sets its texts and bars and asks
// whether the user cancelled. While output runs no message loop does, so the dialog looks
// for a click on Cancel in the queue after every refresh.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "modules/hook_registration.h"

class DialogRecord;
class ProgressTracker;

struct ProgressRecord {
    ProgressTracker* firstTracker = nullptr;   // bar 4
    ProgressTracker* secondTracker = nullptr;  // bar 6
    float firstFraction = 0, secondFraction = 0;
    int32_t total = 0;  // line 5; 0 none
    int32_t count = 0;  // line 3; 0 none
    std::optional<std::string> title, documentLine, stage, detail, documentNote;
    std::string totalWord;
    void (*cancelCallback)(ProgressRecord*) = nullptr;
    uint8_t cancelled = 0;
    DialogRecord* dialog = nullptr;
};

constexpr uint32_t kProgressRefreshCommand = 0x20000000;
// The refresh sub-codes: what changed.
enum : int32_t {
    kRefreshTitle = 0, kRefreshDocument = 1, kRefreshStage = 2, kRefreshNote = 3, kRefreshCount = 4,
    kRefreshTotal = 5, kRefreshBar = 6,
};
// The answer of a call without a progress dialog.
constexpr int32_t kNoProgress = 12;

class OutputManager {
public:
    OutputManager();
    ~OutputManager();
    OutputManager(const OutputManager&) = delete;
    OutputManager& operator=(const OutputManager&) = delete;

    int32_t openProgress();
    int32_t closeProgress();
    int32_t setFirstTracker(ProgressTracker* tracker);
    int32_t setSecondTracker(ProgressTracker* tracker);
    // A tracker about to go is taken off whichever bar shows it.
    void forgetTracker(const ProgressTracker* tracker);
    int32_t setProgressTitle(const std::optional<std::string>& text);
    int32_t setDocumentLine(const std::optional<std::string>& text);
    int32_t setDocumentNote(const std::optional<std::string>& text);
    int32_t setStage(const std::optional<std::string>& text);
    int32_t setStageDetail(const std::optional<std::string>& text);
    int32_t stepCount();
    int32_t setTotal(int32_t total);
    int32_t refreshBar(int16_t item);
    // 0 when the user cancelled, else 12.
    int32_t userCancelled() const;
    void setCancelCallback(void (*callback)(ProgressRecord*));

    ProgressRecord* progress() const { return progress_.get(); }
    int32_t nesting() const { return nesting_; }

private:
    class Handler;
    bool dialogOpen() const { return progress_ && progress_->dialog; }
    int32_t refresh(int16_t item, int32_t subCode);
    int32_t setText(std::optional<std::string> ProgressRecord::*field, const std::optional<std::string>& text, int32_t subCode);
    std::unique_ptr<Handler> jobStart_, callBegin_, callEnd_;
    std::unique_ptr<ProgressRecord> progress_;
    int32_t nesting_ = 0;
};

// The manager, made on first use (and gone at exit); null once destroyed until made again.
OutputManager& outputManager();
// The manager when it has been made, else null (nothing is made).
OutputManager* existingOutputManager();
void destroyOutputManager();
// Gives output start-up and shutdown the manager's making and end.
void installOutputManager();

// What the dialog's lines show, from the record. With a fit, the document line is
// shortened to the width its note leaves of documentWidth, and the stage's detail to what
// the stage leaves of stageWidth.
struct ProgressTextFit {
    std::function<int32_t(std::string_view)> width;
    std::function<std::string(std::string_view, int32_t)> shorten;
    int32_t documentWidth = 0, stageWidth = 0;
};
std::string progressDocumentText(const ProgressRecord& record, const ProgressTextFit* fit = nullptr);
std::string progressStageText(const ProgressRecord& record, bool withTotal, const ProgressTextFit* fit = nullptr);
