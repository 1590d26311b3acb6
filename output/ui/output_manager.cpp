/*
 * Shows a modeless progress dialog while output runs and lets the user cancel. A hook at job start
 * opens it, and counted begin and end calls close it when the count returns to zero. The manager's
 * text, count and tracker setters write to the shared ProgressRecord and send a refresh command;
 * ProgressPane then rebuilds the affected items from the record and looks for a click on Cancel.
 * The manager owns the record and the pane only points to it, so the dialog must close before the
 * record is freed.
 */
#include "output/ui/output_manager.h"

#include <bit>
#include <cmath>

#include "output/output_kinds.h"
#include "output/output_startup.h"
#include "output/progress_tracker.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "toolbox/device_context.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/message_queue.h"

namespace {

// The running job's Cancel action, and the record's callback that runs it.
CancelAction gJobCancel = nullptr;
void cancelRunningJob(ProgressRecord*) {
    if (gJobCancel) gJobCancel();
}

constexpr int16_t kProgressDialogId = 1005;
constexpr int16_t kHookMode = 5, kHookPriority = 200;
enum : int16_t {
    kDocumentItem = 1, kCancelItem = 2, kStageItem = 3, kFirstBar = 4, kStageTotalItem = 5, kSecondBar = 6,
    kSpareItem = 7, kTitleItem = 8, kNoteItem = 9,
};
// The word before the total on line 5.
constexpr int16_t kTotalWordIndex = 699;
const char* const kSeparator = " ";

// The halves of lParam are signed 16-bit coordinates: a low word of 0xFFF0 means x = -16, not
// 65520. Left and top edges count as inside, right and bottom as outside.
bool inside(const IntRect& r, LPARAM lParam) {
    const int32_t x = static_cast<int16_t>(lParam & 0xFFFF), y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

OutputManager* gManager = nullptr;

}  // namespace

// The note is kept whole and the document line gives way: with documentWidth 280 and a note 60
// wide, the line is shortened to 220. Without a document line the note is returned alone and
// unshortened.
std::string progressDocumentText(const ProgressRecord& r, const ProgressTextFit* fit) {
    const std::string note = r.documentNote.value_or(std::string());
    if (!r.documentLine) return note;
    std::string line = *r.documentLine;
    if (fit) {
        const int32_t room = fit->documentWidth - (note.empty() ? 0 : fit->width(note));
        if (fit->width(line) > room) line = fit->shorten(line, room);
    }
    return line + note;
}

// A count other than 0 takes the place of the detail. Stage "Page", count 3, total 12 and total
// word "of" give "Page 3", or "Page 3 of 12" with the total. Only the detail is ever shortened,
// and a record without a stage gives an empty line.
std::string progressStageText(const ProgressRecord& r, bool withTotal, const ProgressTextFit* fit) {
    if (!r.stage) return {};
    std::string part = r.count ? std::to_string(r.count) : r.detail.value_or(std::string());
    if (fit && !r.count) {
        const int32_t room = fit->stageWidth - fit->width(*r.stage + kSeparator);
        if (fit->width(part) > room) part = fit->shorten(part, room);
    }
    std::string text = *r.stage + kSeparator + part;
    if (withTotal && r.total) text += kSeparator + r.totalWord + kSeparator + std::to_string(r.total);
    return text;
}

// ---------------------------------------------------------------------------------------
// The dialog.

namespace {

// The event that asks the pane to measure its lines.
constexpr uint32_t kMeasureEvent = 14;
// Where the items lie (left, top, right, bottom).
const struct {
    int16_t item;
    IntRect rect;
} kProgressLayout[] = {
    {kTitleItem, {12, 10, 452, 28}},  {kDocumentItem, {12, 32, 452, 48}}, {kStageItem, {12, 54, 452, 70}},
    {kFirstBar, {12, 74, 452, 86}},   {kStageTotalItem, {12, 92, 452, 108}}, {kSecondBar, {12, 112, 452, 124}},
    {kNoteItem, {12, 128, 360, 144}}, {kCancelItem, {372, 130, 452, 152}}, {kSpareItem, {0, 0, 0, 0}},
};

// The dialog's side of the progress display. It borrows the manager's record, and its tracker
// registration lives exactly as long as the pane.
class ProgressPane : public DialogPane {
public:
    explicit ProgressPane(ProgressRecord* record)
        : DialogPane(kProgressDialogId), record_(record), trackers_(*this), dc_(CreateCompatibleDC(0)) {}
    ~ProgressPane() override {
        if (dc_) DeleteDC(dc_);
    }
    int32_t handleEvent(DialogEvent& event) override;
    int32_t trackerMoved(void* block);

private:
    class TrackerHandler : public HookRegistration {
    public:
        explicit TrackerHandler(ProgressPane& pane) : HookRegistration(kProgressHook, kHookMode, kHookPriority), pane_(pane) {}
        int32_t handleHook(void* block) override { return pane_.trackerMoved(block); }

    private:
        ProgressPane& pane_;
    };
    void defineItems();
    void measure();
    ProgressTextFit fit();
    void showBar(int16_t item);
    void pollCancel();
    ProgressRecord* record_;
    TrackerHandler trackers_;
    HDC dc_;  // measures in the dialog's font
    int32_t documentWidth_ = 0, stageWidth_ = 0;
    int16_t fontId_ = -1;  // -1 until measured
};

// Divides the span from the document item's left to the stage item's right. With the layout above
// that is 452 - 12 = 440: a third, 146, goes to the stage line and 440 - 146 - 14 = 280 to the
// document line.
void ProgressPane::measure() {
    IntRect document{}, stage{};
    DlgGetItemRect(kDocumentItem, &document);
    DlgGetItemRect(kStageItem, &stage);
    const int32_t across = stage.right - document.left;
    documentWidth_ = across - across / 3 - 14;
    stageWidth_ = across / 3;
    fontId_ = 0;
}

// Measures on first use. The two functions hold a copy of the pane's device context handle, so the
// result must not be used after the pane is destroyed.
ProgressTextFit ProgressPane::fit() {
    if (fontId_ < 0) measure();
    ProgressTextFit f;
    HDC dc = dc_;
    f.width = [dc](std::string_view t) {
        SysSize extent{};
        GetTextExtentPoint32A(dc, t.data(), int32_t(t.size()), &extent);
        return extent.cx;
    };
    f.shorten = [dc](std::string_view t, int32_t width) { return ShortenTextToWidth(dc, t, width); };
    f.documentWidth = documentWidth_;
    f.stageWidth = stageWidth_;
    return f;
}

void ProgressPane::defineItems() {
    for (int16_t bar : {kFirstBar, kSecondBar}) {
        DlgDefineNumericItem(bar, 0, 100 << 16, 0);
        DlgSetItemValue(bar, 0);
    }
    for (int16_t label : {kDocumentItem, kStageItem, kStageTotalItem, kSpareItem, kTitleItem, kNoteItem})
        DlgDefineItem(label, DlgItemKind::label);
    DlgDefineItem(kCancelItem, DlgItemKind::button);
    for (const auto& placed : kProgressLayout) DlgSetItemRect(placed.item, placed.rect);
}

void ProgressPane::showBar(int16_t item) {
    const float fraction = item == kFirstBar ? record_->firstFraction : record_->secondFraction;
    // Clamped to 0 to 1 and cut, not rounded: 0.999 shows 99, so 100 appears only when the
    // fraction reaches 1.
    DlgSetItemValue(item, static_cast<int32_t>(std::trunc(std::clamp(fraction, 0.0f, 1.0f) * 100)));
}

// A press and a release both inside Cancel, waiting in the queue, cancel; the first
// waiting button message goes either way.
void ProgressPane::pollCancel() {
    if (!record_->dialog) return;
    IntRect cancel{};
    DlgGetItemRect(kCancelItem, &cancel);
    QueuedMessage up{}, down{};
    const bool upInside = PeekMessageA(&up, 0, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE) && inside(cancel, up.lParam);
    const bool downInside =
        PeekMessageA(&down, 0, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE) && inside(cancel, down.lParam);
    if (upInside && downInside) {
        DialogEvent e;
        e.code = kDlgEventCancel;
        e.item = kCancelItem;
        record_->dialog->deliver(e, this);
    }
    QueuedMessage taken{};
    // Takes at most one message, press or release. After a click the press goes first, so the next
    // poll sees the release alone and the same click does not cancel twice.
    PeekMessageA(&taken, 0, WM_LBUTTONDOWN, WM_LBUTTONUP, PM_REMOVE);
}

int32_t ProgressPane::handleEvent(DialogEvent& event) {
    event.result = 0;
    switch (event.code) {
    case kDlgEventTitle: return describe(event);
    case kDlgEventDefineItems:
        defineItems();
        return 1;
    case kMeasureEvent:
        measure();
        return 1;
    case kDlgEventClose:
        record_->dialog = nullptr;
        return 0;
    case kDlgEventCancel:
        // Set before the callbacks run, so one that asks userCancelled() already gets 0.
        record_->cancelled = 1;
        // If the callback is cancelRunningJob, it runs here and the test below skips it; with
        // another routine or none, it runs below. Either way it is called once.
        if (record_->cancelCallback) record_->cancelCallback(record_);
        // A module's routine in the record is told, and the job stops all the same.
        if (record_->cancelCallback != cancelRunningJob) cancelRunningJob(record_);
        return 1;
    case kProgressRefreshCommand:
        switch (static_cast<int32_t>(event.value)) {
        case kRefreshTitle: DlgSetItemText(kTitleItem, record_->title.value_or(std::string())); break;
        case kRefreshDocument:
        case kRefreshNote: {
            const ProgressTextFit f = fit();
            DlgSetItemText(kDocumentItem, progressDocumentText(*record_, &f));
            break;
        }
        case kRefreshStage:
        case kRefreshCount:
        case kRefreshTotal: {
            const ProgressTextFit f = fit();
            DlgSetItemText(kStageItem, progressStageText(*record_, false, &f));
            DlgSetItemText(kStageTotalItem, progressStageText(*record_, true, &f));
            break;
        }
        case kRefreshBar:
            if (event.item == kFirstBar || event.item == kSecondBar) showBar(event.item);
            break;
        default: break;
        }
        pollCancel();
        return 1;
    default: return 0;
    }
}

int32_t ProgressPane::trackerMoved(void* block) {
    if (!block) return kNoProgress;
    const auto* b = static_cast<const ProgressHookBlock*>(block);
    ProgressTracker* tracker = ProgressTracker::fromRef(b->tracker);
    // The block carries the float's bits in an integer field: 0x3F000000 stands for 0.5. An
    // ordinary conversion would read it as 1056964608.
    const float fraction = std::bit_cast<float>(static_cast<uint32_t>(b->fraction));
    int16_t bar = 0;
    // An empty slot in the record is null too, so without the test for null an unresolved tracker
    // would match it.
    if (tracker && tracker == record_->firstTracker) {
        record_->firstFraction = fraction;
        bar = kFirstBar;
    } else if (tracker && tracker == record_->secondTracker) {
        record_->secondFraction = fraction;
        bar = kSecondBar;
    } else {
        return kNoProgress;
    }
    return record_->dialog ? DlgSendCommand(record_->dialog, kProgressRefreshCommand, bar, kRefreshBar) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The manager.

class OutputManager::Handler : public HookRegistration {
public:
    Handler(int16_t hook, OutputManager& manager) : HookRegistration(hook, kHookMode, kHookPriority), manager_(manager) {}
    int32_t handleHook(void*) override {
        switch (hookId()) {
        case kOutputJobStartHook: {
            // A job without interface shows no progress.
            const KindJob* job = runningJob();
            return job && (job->flags & kJobWithoutInterface) ? 0 : manager_.openProgress();
        }
        case kOutputCallBeginsHook: ++manager_.nesting_; return 0;
        default:
            // A surplus end call leaves the count at 0. Two begins and two ends close the dialog
            // at the second end, when the count goes from 1 to 0.
            if (manager_.nesting_ > 0 && --manager_.nesting_ == 0) return manager_.closeProgress();
            return 0;
        }
    }

private:
    OutputManager& manager_;
};

OutputManager::OutputManager()
    : jobStart_(std::make_unique<Handler>(kOutputJobStartHook, *this)),
      callBegin_(std::make_unique<Handler>(kOutputCallBeginsHook, *this)),
      callEnd_(std::make_unique<Handler>(kOutputCallEndsHook, *this)) {}

OutputManager::~OutputManager() {
    // The dialog goes first, while its record still exists. The handlers refer back to this object
    // and must not outlive it.
    closeProgress();
    callEnd_.reset();
    callBegin_.reset();
    jobStart_.reset();
}

// An existing record is left alone, so a second job start keeps the open dialog and its contents.
// If the dialog cannot be opened, the record stays until closeProgress().
int32_t OutputManager::openProgress() {
    if (progress_) return kNoProgress;
    progress_ = std::make_unique<ProgressRecord>();
    progress_->totalWord = programListString(kOutputTitleList, kTotalWordIndex);
    progress_->dialog = DlgOpenModeless(new ProgressPane(progress_.get()));
    return progress_->dialog ? 0 : kNoProgress;
}

int32_t OutputManager::closeProgress() {
    int32_t result = 0;
    if (progress_ && progress_->dialog) {
        DialogRecord* dialog = progress_->dialog;
        DlgClose(dialog);  // the close event clears the record's dialog
    }
    // Freed only after DlgClose, because the pane's close event still writes to the record.
    progress_.reset();
    return result;
}

// Callers must have checked dialogOpen(): neither the record nor the dialog is tested here.
int32_t OutputManager::refresh(int16_t item, int32_t subCode) {
    return DlgSendCommand(progress_->dialog, kProgressRefreshCommand, item, subCode);
}

// Given a record, the tracker is stored and its fraction reset even when no dialog is open, though
// the answer is then kNoProgress.
int32_t OutputManager::setFirstTracker(ProgressTracker* tracker) {
    if (!progress_) return kNoProgress;
    progress_->firstTracker = tracker;
    progress_->firstFraction = 0;
    if (!dialogOpen()) return kNoProgress;
    // Both bars are drawn again: the first counter's progress moves the second's.
    refresh(kFirstBar, kRefreshBar);
    return refresh(kSecondBar, kRefreshBar);
}

// One tracker may be on both bars, so both are tested. A null argument is turned away because it
// would match the empty slots.
void OutputManager::forgetTracker(const ProgressTracker* tracker) {
    if (!progress_ || !tracker) return;
    if (progress_->firstTracker == tracker) setFirstTracker(nullptr);
    if (progress_->secondTracker == tracker) setSecondTracker(nullptr);
}

int32_t OutputManager::setSecondTracker(ProgressTracker* tracker) {
    if (!progress_) return kNoProgress;
    progress_->secondTracker = tracker;
    progress_->secondFraction = 0;
    return dialogOpen() ? refresh(kSecondBar, kRefreshBar) : kNoProgress;
}

// The text setters name the record's field by member pointer. Without an open dialog the text is
// dropped, not kept for the next one. The item is -1 because text refreshes are told apart by
// sub-code alone.
int32_t OutputManager::setText(std::optional<std::string> ProgressRecord::*field, const std::optional<std::string>& text,
                               int32_t subCode) {
    if (!dialogOpen()) return kNoProgress;
    (*progress_).*field = text;
    return refresh(-1, subCode);
}

int32_t OutputManager::setProgressTitle(const std::optional<std::string>& text) {
    return setText(&ProgressRecord::title, text, kRefreshTitle);
}

int32_t OutputManager::setDocumentLine(const std::optional<std::string>& text) {
    return setText(&ProgressRecord::documentLine, text, kRefreshDocument);
}

int32_t OutputManager::setDocumentNote(const std::optional<std::string>& text) {
    return setText(&ProgressRecord::documentNote, text, kRefreshNote);
}

int32_t OutputManager::setStage(const std::optional<std::string>& text) {
    // A stage taken away also resets total and count, so the next stage does not start with the
    // old numbers.
    if (dialogOpen() && !text) setTotal(0);
    return setText(&ProgressRecord::stage, text, kRefreshStage);
}

int32_t OutputManager::setStageDetail(const std::optional<std::string>& text) {
    // Uses the count's sub-code, as count and detail share one place. While the count is not 0 a
    // new detail is stored but not seen.
    return setText(&ProgressRecord::detail, text, kRefreshCount);
}

int32_t OutputManager::stepCount() {
    if (!dialogOpen()) return kNoProgress;
    ++progress_->count;
    return refresh(-1, kRefreshCount);
}

// Starts a new count: after setTotal(12) and three stepCount() calls the record holds 3 and 12. A
// total of 0 removes the total from the text.
int32_t OutputManager::setTotal(int32_t total) {
    if (!dialogOpen()) return kNoProgress;
    progress_->total = total;
    progress_->count = 0;
    refresh(-1, kRefreshTotal);
    return refresh(-1, kRefreshCount);
}

int32_t OutputManager::refreshBar(int16_t item) {
    if (!dialogOpen()) return kNoProgress;
    return refresh(item, kRefreshBar);
}

// The flag lives in the record, so after closeProgress() the answer is 12 even if the user had
// cancelled; ask before the dialog closes.
int32_t OutputManager::userCancelled() const { return progress_ && progress_->cancelled ? 0 : kNoProgress; }

void OutputManager::setCancelCallback(void (*callback)(ProgressRecord*)) {
    if (progress_) progress_->cancelCallback = callback;
}

OutputManager& outputManager() {
    if (!gManager) {
        gManager = new OutputManager;
        addCleanupCallback(destroyOutputManager);
    }
    return *gManager;
}

OutputManager* existingOutputManager() { return gManager; }

void destroyOutputManager() {
    delete gManager;
    gManager = nullptr;
}

void installOutputManager() {
    setOutputManagerCalls([] { outputManager(); }, destroyOutputManager);
    // What a job shows: its tracker on the second bar, its title and its document.
    OutputProgressCalls calls;
    // These calls use gManager directly, so reporting progress never creates the manager; without
    // one the setters answer kNoProgress.
    calls.setSecondTracker = [](ProgressTracker* t) { return gManager ? gManager->setSecondTracker(t) : kNoProgress; };
    calls.setTitle = [](const std::string& t) { return gManager ? gManager->setProgressTitle(t) : kNoProgress; };
    calls.setDocumentLine = [](const std::string& t) { return gManager ? gManager->setDocumentLine(t) : kNoProgress; };
    calls.nesting = [] { return gManager ? gManager->nesting() : 0; };
    calls.setFirstTracker = [](ProgressTracker* t) { return gManager ? gManager->setFirstTracker(t) : kNoProgress; };
    // The text comes as a plain string, so even an empty one counts as a stage and leaves total
    // and count alone.
    calls.setStage = [](const std::string& t) { return gManager ? gManager->setStage(t) : kNoProgress; };
    calls.setStageDetail = [](const std::string& t) { return gManager ? gManager->setStageDetail(t) : kNoProgress; };
    calls.setNote = [](const std::string& t) { return gManager ? gManager->setDocumentNote(t) : kNoProgress; };
    calls.forgetTracker = [](ProgressTracker* t) {
        if (gManager) gManager->forgetTracker(t);
    };
    setOutputProgressCalls(calls);
    // A job's Cancel action becomes the open dialog's cancel callback.
    setCancelActionInstaller([](CancelAction action) {
        gJobCancel = action;
        if (gManager) gManager->setCancelCallback(cancelRunningJob);
    });
}
