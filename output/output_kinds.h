// The program's two output kinds, printing ('VKTR') and EPS export ('VEPS'), as far as
// they serve the modules' hooks: a new output-setting set of the kind gets the kind's
// defaults (hook 792), and an output request carries a settings object of each kind from
// its making to its disposal (hooks 895 to 898). Made at output start-up, gone at its end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/colour_space_stack.h"
#include "output/glyph_collection.h"
#include "output/job_colours.h"
#include "output/print_settings.h"
#include "output/ps_stream.h"
#include "toolbox/files.h"
#include "toolbox/record_layout.h"

class FontOptions;
struct OutputDeviceRecord;
class OutputJob;
class OutputRequest;
class PrinterConnection;
class ProgressTracker;
class ResourceTables;
class OutputSettingsDocument;

// What runJob asks its job object to work on.
struct OutputJobRequest {
    int32_t documentId = 0;
    int16_t page = 1;
    uint8_t masterFlag = 0;
    uint8_t reserved = 0;
    // The output file of the request the job is made for (its slot, which the job reads
    // and sets); null when the job runs for no request.
    std::optional<FileSpec>* outputFile = nullptr;
};

// The job object of a kind (the print or EPS job of the PostScript code): its set-up is on
// the output set-up stack while it runs.
class KindJob {
public:
    // Hook 765 (an output-setting set announced while the job runs) reaches the job's
    // handleSettingsHook for its whole life.
    KindJob();
    // The screen presets built for the job's set-up go with it.
    virtual ~KindJob();
    KindJob(const KindJob&) = delete;
    KindJob& operator=(const KindJob&) = delete;
    // Hook 765's block: a kind's job takes an announced set of its kind; the base takes
    // none. Answers the hook's result.
    virtual int32_t handleSettingsHook(void* block);
    // The job's output file: a copy of its request's (none: empty). ApiError 812 with the
    // file layer's code when the file names no place the layer can resolve.
    std::optional<FileSpec> outputFile() const;
    // The file (null: none) becomes the job's output file, in its request's slot: ApiError
    // 839 with the file layer's code when it names no place the layer can resolve, the
    // old file kept.
    void setOutputFile(const FileSpec* file);
    // The output file's full path; empty without one (ApiError 812 as above).
    std::string outputFilePath() const;
    // The slot of the job's output file: its request's, or the job's own without a request.
    std::optional<FileSpec>* outputFileSlot = &ownOutputFile_;
    virtual void prepare() {}
    virtual void start() {}
    virtual void end(ProgressTracker*) {}
    virtual bool isPostScriptOutput() { return true; }
    // Whether a sheet's rectangle comes from its pages rather than from the clip shape a
    // module gave the job.
    virtual bool sheetRectFromPages() const { return true; }
    // The clip shape's bounds into *bounds when they are the rectangle of every sheet: the
    // job has a clip shape and its clip option byte is set or its sheets' rectangles do not
    // come from their pages. False otherwise (a sheet's rectangle is its pages').
    bool sheetRectFromClip(FixedRect* bounds) const;
    virtual const PrintSettings* settings() const { return nullptr; }
    // The job's output option word: its settings' general flags, with what its target adds.
    virtual uint32_t outputOptionWord() const;
    // The device record the job fills from its printer description; null for a job without.
    virtual OutputDeviceRecord* jobDevice() { return nullptr; }
    // A print job's printer record (null for other kinds), and the job taking its values
    // again after the record changed.
    virtual PrinterConnection* printerConnection() { return nullptr; }
    virtual void readPrinterRecord() {}
    // The scale the layout views of the job's documents take while its pass runs, so that
    // what the pass asks of a view is the same at any zoom.
    virtual Fixed outputViewScale() const { return kFixedOne; }
    // The output kind the job hooks are told: 3 PostScript with prolog and setup sections,
    // 4 a printer drawn on.
    int32_t outputKind() { return isPostScriptOutput() ? 3 : 4; }
    OutputSetup setup;
    // What the handlers of hook 326 filled in when output began.
    uint8_t outputBeginsBlock[16] = {};
    // What the job learns of its document after its start and before its pass: the
    // colours its items and texts use, the plates they need (marked in the colour usage
    // table when the job writes separations) and the fonts its texts and pictures need.
    std::unique_ptr<JobColours> colours;
    ColourUsageTable plates;
    std::unique_ptr<JobFonts> fonts;
    // What each spread uses, by index into the job's lists (made before the first byte).
    std::unique_ptr<JobPageResources> pageResources;
    // The job's pages (8-byte page references, the job's handle), the font download
    // options of its settings (not owned) and the glyphs its passes collect.
    Handle pageReferences;
    FontOptions* fontOptions = nullptr;
    std::unique_ptr<GlyphCollection> glyphs;
    int32_t jobDocument = 0;  // the document the job outputs
    uint32_t flags = 0;  // bit 0: no set-up dialog; bit 2: no interface (no progress); bit 4: no missing-picture alert

private:
    static int32_t handleJobHook(void* block, void* data);
    uint16_t settingsHookHandle_ = 0;
    std::optional<FileSpec> ownOutputFile_;
};
// ApiError codes of the output file: the job's copy of it, and a new one given to it.
constexpr int32_t kOutputFileCopyFailed = 812, kOutputFileSetFailed = 839;
constexpr uint32_t kJobNoSetUpDialog = 1u << 0;
constexpr uint32_t kJobWithoutInterface = 1u << 2;
constexpr uint32_t kJobNoPictureAlert = 1u << 4;

// The pieces a job is made of, from the PostScript code and the dialogs: the job object,
// the kind's set-up dialog (true goes on) and the two passes.
struct OutputJobParts {
    std::function<std::unique_ptr<KindJob>(uint32_t kindCode, const OutputJobRequest&)> makeJob;
    std::function<bool(uint32_t kindCode, KindJob&)> setUp;
    std::function<void(KindJob&, ProgressTracker*)> postScriptPass;
    std::function<void(KindJob&, ProgressTracker*)> plainPass;
};
void setOutputJobParts(OutputJobParts parts);

// Hooks of a job's life.
constexpr int16_t kPrintJobBeginsHook = 718;
constexpr int16_t kPrintJobEndedHook = 719;
constexpr int16_t kPrintJobSetUpHook = 766;
constexpr int16_t kOutputJobStartHook = 282;
// Hooks 681 (the job starts: a module's non-zero answer stops it with ApiError 213), 326
// (output begins: a 16-byte block the handlers fill) and 283 (a job whose output had begun
// ends, with its result).
constexpr int16_t kJobStartsHook = 681;
constexpr int16_t kOutputBeginsHook = 326;
constexpr int16_t kJobFinishedHook = 283;
constexpr int32_t kJobRefusedByModule = 213;
#define JOB_STARTS_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t, swap)      \
    FIELD(answer, 4, int32_t, swap)         \
    FIELD(outputKind, 8, int32_t, swap)     \
    FIELD(document, 12, int32_t, swap)      \
    FIELD(job, 16, uint32_t, swap)          \
    FIELD(spare, 20, uint32_t, swap)
GALLEY_RECORD(JobStartsHookBlock, 24, JOB_STARTS_HOOK_BLOCK_FIELDS)
#define JOB_FINISHED_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(outputKind, 8, int32_t, swap)       \
    FIELD(document, 12, int32_t, swap)        \
    FIELD(job, 16, uint32_t, swap)            \
    FIELD(result, 20, int32_t, swap)          \
    FIELD(endWord, 24, int32_t, swap)         \
    FIELD(spare, 28, uint32_t, swap)
GALLEY_RECORD(JobFinishedHookBlock, 32, JOB_FINISHED_HOOK_BLOCK_FIELDS)
// Hook 93: modules refuse what the job is about to do by setting the byte that the block's
// third slot points to (true when one did). Before a job writes anything a refusal stops
// it with OutputError 6, the code given and the user's stop as its status.
constexpr int16_t kOutputCancelQueryHook = 93;
bool modulesRefuseOutput();
void askModulesToCancelOutput(int32_t unit, int32_t code);
constexpr int16_t kOutputCallBeginsHook = 799;
constexpr int16_t kOutputCallEndsHook = 801;
// Hook 282: the output kind of the job that starts, its document and the job (its object
// reference); the rest is 0.
#define JOB_START_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(outputKind, 8, int32_t, swap)    \
    FIELD(document, 12, int32_t, swap)     \
    FIELD(job, 16, uint32_t, swap)         \
    FIELD(spare, 20, uint32_t[3], swap)
GALLEY_RECORD(JobStartHookBlock, 32, JOB_START_HOOK_BLOCK_FIELDS)
#define PRINT_JOB_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(document, 8, int32_t, swap)      \
    FIELD(succeeded, 12, uint8_t, keep)    \
    FIELD(spare, 13, uint8_t[3], keep)
GALLEY_RECORD(PrintJobHookBlock, 16, PRINT_JOB_HOOK_BLOCK_FIELDS)
// Hook 766: title is a String reference a module may give; progress the low byte of the
// word at 12 (1 when asked); a non-zero cancel stops the job.
#define PRINT_SETUP_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)    \
    FIELD(title, 8, uint32_t, swap)          \
    FIELD(progress, 12, uint16_t, swap)      \
    FIELD(cancel, 14, uint8_t, keep)         \
    FIELD(spare, 15, uint8_t, keep)
GALLEY_RECORD(PrintSetUpHookBlock, 16, PRINT_SETUP_HOOK_BLOCK_FIELDS)

// How a job gives the progress dialog what Cancel does: the interface installs the
// installer (none: Cancel is not offered to the job).
using CancelAction = void (*)();
using CancelActionInstaller = void (*)(CancelAction action);
void setCancelActionInstaller(CancelActionInstaller installer);
// Makes the action what Cancel in the progress dialog does (nothing without an installer).
void installJobCancelAction(CancelAction action);

// What a job tells the progress dialog (the output manager's add-on calls): the tracker of
// its second bar, the title line and the document line; and how many output calls are in
// progress. Installed by the interface; without it a job shows no progress and its
// tracker goes when its own call ends.
struct OutputProgressCalls {
    int32_t (*setSecondTracker)(ProgressTracker* tracker) = nullptr;
    int32_t (*setTitle)(const std::string& text) = nullptr;
    int32_t (*setDocumentLine)(const std::string& text) = nullptr;
    int32_t (*nesting)() = nullptr;
    // The first bar's tracker, the stage (text 2) and its detail (text 4); a tracker about
    // to go is taken off whichever bar shows it.
    int32_t (*setFirstTracker)(ProgressTracker* tracker) = nullptr;
    int32_t (*setStage)(const std::string& text) = nullptr;
    int32_t (*setStageDetail)(const std::string& text) = nullptr;
    void (*forgetTracker)(ProgressTracker* tracker) = nullptr;
    // The note under the document line (text 3).
    int32_t (*setNote)(const std::string& text) = nullptr;
};
void setOutputProgressCalls(const OutputProgressCalls& calls);
// What a pass shows while it runs (nothing without the interface's calls): the counter of
// the first bar, the stage and its detail. A counter the pass ends is forgotten first.
void showPassCounter(ProgressTracker* counter);
void forgetPassCounter(ProgressTracker* counter);
void showPassStage(const std::string& text);
void showPassStageDetail(const std::string& text);
void showPassNote(const std::string& text);
// The count of a drawing pass's items below owner, a step for each item the pass reaches,
// the display's note naming the work (kItemsNote); none without an owner or items.
std::unique_ptr<ProgressTracker> newItemsProgress(ProgressTracker* owner, size_t items);
constexpr int16_t kItemsNote = 700;
// The stage texts (list 500) while a print's sheets are written, composite or separated.
constexpr int16_t kSheetsStage = 589, kSeparatedSheetsStage = 698;
// Titles of the progress dialog (list 500) when hook 766 gives none.
constexpr int16_t kOutputTitleList = 500;
constexpr int16_t kPrintingTitle = 112, kExportingEpsTitle = 705;

// Hook 727: edit a stored set of a kind. tables and settings are object references
// (toolbox/object_refs.h); result takes the style-editor dialog's answer.
constexpr int16_t kEditOutputSettingsHook = 727;
#define EDIT_SETTINGS_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)      \
    FIELD(tables, 8, uint32_t, swap)           \
    FIELD(settings, 12, uint32_t, swap)        \
    FIELD(spare, 16, uint32_t, swap)           \
    FIELD(result, 20, int32_t, swap)
GALLEY_RECORD(EditSettingsHookBlock, 24, EDIT_SETTINGS_HOOK_BLOCK_FIELDS)
// Runs the kind's style-editor dialog modally on the editor and answers its result (the
// modal run's: 2 accepted, 1 cancelled). Installed by the print dialogs; without one a
// set cannot be edited and editSettings leaves the result as it was.
using StyleEditorRunner = int32_t (*)(uint32_t kindCode, OutputJob& editor, int32_t* result);
void setStyleEditorRunner(StyleEditorRunner runner);

// Whether the job that runs writes separations: its settings say so (outputFlags bit 1),
// or its set-up does. The colour code asks it through its separations query.
bool runningJobWritesSeparations();
// The innermost job that runs, null for none.
const KindJob* runningJob();
// The job's colours: those its document uses, and (when it writes separations) the plates
// they need marked in its plate table. The job's start does it; modules may again.
void prepareJobColours(KindJob& job);
// Stores the job's plate list as its document's 'JPCL' list: the plates its colours need,
// marked as for separations when the job separates (a DCS export does) or its option word
// has one of kGeneralPlateListBits, and named inks do not print as process colours.
void storeJobPlateList(KindJob& job);
// The running job whose set-up is the current one, else null.
KindJob* jobOfCurrentSetup();
// Works the job of the current output set-up out again (after a colour set-up was chosen):
// its pages, and its screen presets from the set-up when next needed. Nothing when no
// running job owns the current set-up. Answers 0.
int32_t refreshCurrentJob();

class OutputKind {
public:
    // nameIndex: the kind's name in list 525, the name its objects are attached under.
    OutputKind(uint32_t kindCode, int16_t nameIndex);
    ~OutputKind();
    OutputKind(const OutputKind&) = delete;
    OutputKind& operator=(const OutputKind&) = delete;

    uint32_t kindCode() const { return kindCode_; }
    const std::string& name() const { return name_; }
    // The kind's name (list 525) and its label in menus and lists (list 569).
    void kindName(std::string& out) const;
    void kindLabel(std::string& out) const;
    // Hook 727: the kind's settings editor on the set of block +12, run through the style
    // editor; 12 without a set, else 0.
    int32_t editSettings(void* block);

    // The hooks' answers: 0, or the failing step's code (12 for what is no error object).
    int32_t fillNewSet(void* block);
    int32_t handleMade(void* block);
    int32_t handleDisposed(void* block);
    int32_t documentOperation(void* block, bool first);
    // Runs a job for the document: 0, 0x7FFF when the user cancelled the set-up, or the
    // error's code (12 for what is no error object); never throws. The job starts at the
    // page under the scroll position of the document's view; of the request's flags it
    // takes those that run it without set-up dialog, progress or missing-picture alert.
    // Hooks 799 and 801 are the caller's (runOutputKind): the job raises neither. The job
    // reads and sets its output file in the request's slot (none: a file of its own).
    int32_t runJob(int32_t documentId, uint32_t requestFlags = 0, OutputRequest* outputRequest = nullptr);
    // Hook 801: the tracker goes once no job of the kind runs.
    int32_t outputCallEnded();
    ProgressTracker* progressTracker() const { return progressTracker_.get(); }

private:
    class Handler;
    uint32_t kindCode_;
    int16_t nameIndex_;
    std::string name_;
    std::vector<std::unique_ptr<Handler>> handlers_;
    std::unique_ptr<ProgressTracker> progressTracker_;
    int32_t running_ = 0;
};

// Makes and ends the two kinds (the output start-up and shutdown call them).
void startOutputKinds();
void stopOutputKinds();
// The kind of the code while output runs, else null.
OutputKind* outputKindOfCode(uint32_t kindCode);
