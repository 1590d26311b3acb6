#include "output/output_kinds.h"

#include "colour/colour_space_stack.h"
#include "colour/plate_list.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "document/project_registry.h"
#include "document/view_pages.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_handle.h"
#include "items/line_frame_geometry.h"
#include "modules/hook_registration.h"
#include "output/eps_job.h"
#include "output/output_error.h"
#include "output/output_kind_adapter.h"
#include "output/output_pass_pieces.h"
#include "output/output_passes.h"
#include "output/output_requests.h"
#include "output/page_list.h"
#include "output/plate_screens.h"
#include "output/postscript_job.h"
#include "output/ps_pictures.h"
#include "colour/output_item_colours.h"
#include "modules/hook_bus.h"
#include "output/print_settings.h"
#include "output/print_settings_objects.h"
#include "output/progress_tracker.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

constexpr int16_t kHookMode = 5;
constexpr int16_t kHookPriority = 200;
constexpr int16_t kPrintNameIndex = 5, kEpsNameIndex = 6;
constexpr int16_t kKindLabelList = 569;
constexpr int16_t kPrintLabelIndex = 3, kEpsLabelIndex = 4;

// What a handler answers for an error it caught.
int32_t codeOf(const std::exception& e) {
    if (auto* api = dynamic_cast<const ApiError*>(&e)) return api->code();
    return kApiStorageFailure;
}

std::vector<std::unique_ptr<OutputKindRegistration>>& kinds() {
    static std::vector<std::unique_ptr<OutputKindRegistration>> made;
    return made;
}

OutputJobParts& jobParts() {
    static OutputJobParts parts;
    return parts;
}

// The jobs that run, innermost last.
std::vector<KindJob*>& runningJobs() {
    static std::vector<KindJob*> jobs;
    return jobs;
}

DocumentRecord* documentOfId(int32_t id) {
    if (!documentTableBuilt()) return nullptr;
    const DocumentIndex index = documentTable().documentIndexOfId(id);
    return index < 0 ? nullptr : documentTable().documentAtIndex(index);
}

}  // namespace

class OutputKind::Handler : public HookRegistration {
public:
    using Operation = int32_t (*)(OutputKind&, void*);
    Handler(int16_t hook, OutputKind& owner, Operation operation)
        : HookRegistration(hook, kHookMode, kHookPriority), owner_(owner), operation_(operation) {}
    int32_t handleHook(void* block) override { return block || hookId() == kOutputCallEndsHook ? operation_(owner_, block) : 0; }

private:
    OutputKind& owner_;
    Operation operation_;
};

OutputKind::OutputKind(uint32_t kindCode, int16_t nameIndex)
    : kindCode_(kindCode), nameIndex_(nameIndex), name_(programListString(kOutputStyleTexts, nameIndex)) {
    using H = Handler;
    handlers_.push_back(std::make_unique<H>(kHookOutputRequestMade, *this, [](OutputKind& k, void* b) { return k.handleMade(b); }));
    handlers_.push_back(
        std::make_unique<H>(kHookOutputRequestDisposed, *this, [](OutputKind& k, void* b) { return k.handleDisposed(b); }));
    handlers_.push_back(std::make_unique<H>(kHookOutputRequestForDocument, *this,
                                            [](OutputKind& k, void* b) { return k.documentOperation(b, true); }));
    handlers_.push_back(std::make_unique<H>(kHookOutputForDocument, *this,
                                            [](OutputKind& k, void* b) { return k.documentOperation(b, false); }));
    handlers_.push_back(std::make_unique<H>(kOutputSettingsBuiltHook, *this, [](OutputKind& k, void* b) { return k.fillNewSet(b); }));
    handlers_.push_back(std::make_unique<H>(kOutputCallEndsHook, *this, [](OutputKind& k, void*) { return k.outputCallEnded(); }));
}

OutputKind::~OutputKind() {
    while (!handlers_.empty()) handlers_.pop_back();  // in reverse order of their making
}

void OutputKind::kindName(std::string& out) const { out = programListString(kOutputStyleTexts, nameIndex_); }

void OutputKind::kindLabel(std::string& out) const {
    out = programListString(kKindLabelList, kindCode_ == kPrintKindCode ? kPrintLabelIndex : kEpsLabelIndex);
}

namespace {
StyleEditorRunner gStyleEditorRunner = nullptr;
}  // namespace

void setStyleEditorRunner(StyleEditorRunner runner) { gStyleEditorRunner = runner; }

int32_t OutputKind::editSettings(void* block) {
    auto* b = static_cast<EditSettingsHookBlock*>(block);
    auto* set = b ? ObjectFromRefAs<OutputSettingsDocument>(b->settings) : nullptr;
    if (!set) return kApiStorageFailure;
    auto* tables = ObjectFromRefAs<ResourceTables>(b->tables);
    std::unique_ptr<OutputJob> editor;
    if (kindCode_ == kEpsKindCode) editor = std::make_unique<EpsSettingsEditor>(tables, set);
    else editor = std::make_unique<PrintSettingsEditor>(tables, set);
    int32_t result = b->result;
    if (gStyleEditorRunner) gStyleEditorRunner(kindCode_, *editor, &result);
    b->result = result;
    return 0;
}

int32_t OutputKind::fillNewSet(void* block) {
    try {
        auto* set = ObjectFromRefAs<OutputSettingsDocument>(static_cast<OutputSettingsHookBlock*>(block)->settings);
        ResourceTablesHolder* holder = defaultResourceTablesHolder();
        if (!holder || !holder->tables()) throw OutputError(kApiNoObject, kUnitOutputHandle, __LINE__, 0);
        // Only a set of the kind's code takes the object's settings.
        makePrintSettingsObject(kindCode_)->storeToSet(holder->tables(), set);
        return 0;
    } catch (const std::exception& e) {
        return codeOf(e);
    }
}

int32_t OutputKind::handleMade(void* block) {
    std::unique_ptr<PrintSettingsObject> object;
    try {
        auto* request = outputRequestOf(static_cast<OutputRequestHookBlock*>(block)->request);
        if (!request) throw OutputError(kApiNoObject, kUnitOutputHandle, __LINE__, 0);
        ResourceTablesHolder* holder = defaultResourceTablesHolder();
        if (!holder || !holder->tables()) throw OutputError(kApiNoObject, kUnitOutputHandle, __LINE__, 0);
        OutputSettingsDocument* set = nullptr;
        if (const int32_t code = apiFindOutputSettingsByCode(request->code, &set); code != 0 || !set)
            throw OutputError(code ? code : kApiOutOfRange, kUnitOutputHandle, __LINE__, 0);
        object = makePrintSettingsObject(kindCode_);
        object->loadFromSet(holder->tables(), set);
        request->attachObject(name_, object.get());
        (void)object.release();  // the request holds it until hook 896
        return 0;
    } catch (const std::exception& e) {
        return codeOf(e);
    }
}

int32_t OutputKind::handleDisposed(void* block) {
    auto* request = outputRequestOf(static_cast<OutputRequestHookBlock*>(block)->request);
    if (!request) return kApiNoObject;
    delete request->detachObject(name_);
    return 0;
}

int32_t OutputKind::documentOperation(void* block, bool first) {
    const auto* b = static_cast<OutputRequestHookBlock*>(block);
    auto* request = outputRequestOf(b->request);
    OutputSettingsPart* object = request ? request->objectOf(name_) : nullptr;
    if (!object) return kApiNoObject;
    DocumentRecord* document = documentOfId(b->document);
    if (first) object->loadFromDocument(document);
    else object->storeToDocument(document);
    return 0;
}

void setOutputJobParts(OutputJobParts parts) { jobParts() = std::move(parts); }

namespace {
CancelActionInstaller gCancelInstaller = nullptr;
OutputProgressCalls gProgressCalls;
}  // namespace

void setOutputProgressCalls(const OutputProgressCalls& calls) { gProgressCalls = calls; }

void showPassCounter(ProgressTracker* counter) {
    if (gProgressCalls.setFirstTracker) gProgressCalls.setFirstTracker(counter);
}

void forgetPassCounter(ProgressTracker* counter) {
    if (gProgressCalls.forgetTracker && counter) gProgressCalls.forgetTracker(counter);
}

void showPassStage(const std::string& text) {
    if (gProgressCalls.setStage) gProgressCalls.setStage(text);
}

void showPassStageDetail(const std::string& text) {
    if (gProgressCalls.setStageDetail) gProgressCalls.setStageDetail(text);
}

void showPassNote(const std::string& text) {
    if (gProgressCalls.setNote) gProgressCalls.setNote(text);
}

std::unique_ptr<ProgressTracker> newItemsProgress(ProgressTracker* owner, size_t items) {
    if (!owner || items == 0) return nullptr;
    auto counter = std::make_unique<ProgressTracker>(owner, uint32_t(std::min<size_t>(items, UINT32_MAX)));
    showPassNote(programListString(kOutputTitleList, kItemsNote));
    return counter;
}

void setCancelActionInstaller(CancelActionInstaller installer) { gCancelInstaller = installer; }

void installJobCancelAction(CancelAction action) {
    if (gCancelInstaller) gCancelInstaller(action);
}

KindJob::KindJob() {
    registerCodeHandler(kProgramOwnerCode, kOutputSettingsAnnouncedHook, handleJobHook, kHookModeInTurn, 900,
                        &settingsHookHandle_, this);
}

KindJob::~KindJob() {
    if (settingsHookHandle_) unregisterHookHandler(kOutputSettingsAnnouncedHook, settingsHookHandle_);
    disposeScreenPresets(setup);
    HandleDisposeClear(&setup.clipShape);
    HandleDisposeClear(&plates);
    HandleDisposeClear(&pageReferences);
}

void prepareJobColours(KindJob& job) {
    job.colours = std::make_unique<JobColours>(job.jobDocument);
    if (!job.plates) job.plates = newColourUsageTable();
    if (runningJobWritesSeparations()) {
        // Without its table a separated job would leave plates out: it fails instead.
        if (!job.plates) throw OutputError(kApiStorageFailure, kUnitOutputHandle, __LINE__, 0);
        job.colours->markPlates(true, job.plates);
    }
    storeJobPlateList(job);
}

int32_t KindJob::handleJobHook(void* block, void* data) { return static_cast<KindJob*>(data)->handleSettingsHook(block); }

int32_t KindJob::handleSettingsHook(void*) { return 0; }

namespace {

// A file the file layer can resolve, into path; else ApiError with the layer's code as its
// value.
void resolveOutputFile(const FileSpec& file, int32_t code, char* path) {
    if (const OSErr err = FileSpecToPath(file, path); err != noErr) {
        ErrorInfo info;
        info.set(code, __FILE__, __LINE__, nullptr);
        info.value = err;
        throw ApiError(info);
    }
}

}  // namespace

std::optional<FileSpec> KindJob::outputFile() const {
    if (!outputFileSlot || !*outputFileSlot) return std::nullopt;
    char path[kFilePathMax];
    resolveOutputFile(**outputFileSlot, kOutputFileCopyFailed, path);
    return **outputFileSlot;
}

void KindJob::setOutputFile(const FileSpec* file) {
    if (!outputFileSlot) return;
    std::optional<FileSpec> copy;
    if (file) {
        char path[kFilePathMax];
        resolveOutputFile(*file, kOutputFileSetFailed, path);
        copy = *file;
    }
    *outputFileSlot = std::move(copy);
}

std::string KindJob::outputFilePath() const {
    const std::optional<FileSpec> file = outputFile();
    if (!file) return {};
    char path[kFilePathMax];
    resolveOutputFile(*file, kOutputFileCopyFailed, path);
    return path;
}

bool KindJob::sheetRectFromClip(FixedRect* bounds) const {
    // An empty shape's bounds are inverted: it gives no rectangle.
    if (!setup.clipShape || HandleSize(setup.clipShape) < kShapeHeaderSize) return false;
    if (!setup.clipOption && sheetRectFromPages()) return false;
    FixedRect clip;
    shapeBounds(setup.clipShape, &clip);
    if (clip.right < clip.left || clip.bottom < clip.top) return false;
    *bounds = clip;
    return true;
}

uint32_t KindJob::outputOptionWord() const {
    const PrintSettings* s = settings();
    return s ? s->generalFlags : 0;
}

void storeJobPlateList(KindJob& job) {
    if (!job.colours) return;
    DocumentRecord* document = openDocumentRecord(job.jobDocument);
    if (!document) return;
    const uint32_t printFlags = jobPrintFlags(job);
    const uint32_t options = job.outputOptionWord();
    // A DCS export separates: its print flags take separations only after its composite,
    // whose colour names are drawn from this list.
    const bool separating = (printFlags & kPrintSeparations) || isDcsExport(job);
    const bool listed = (separating || (options & kGeneralPlateListBits)) && !(printFlags & kOutputSpotsAsProcess);
    ColourUsageTable table = newColourUsageTable();
    if (!table) throw OutputError(kApiStorageFailure, kUnitOutputHandle, __LINE__, 0);
    job.colours->markPlates(listed, table);
    // The document keeps its own copy.
    const OSErr err = storePlateList(document, table);
    HandleDispose(table);
    if (err) throw OutputError(kApiStorageFailure, kUnitOutputHandle, __LINE__, err);
}

namespace {

void collectJobContents(KindJob& job, int32_t documentId, uint32_t space) {
    job.fonts = std::make_unique<JobFonts>(documentId);
    // A job without an interface asks nothing: it warns about no missing font.
    PageWarningJob warnings;
    warnings.separations = runningJobWritesSeparations();
    // The output options the job's set-up takes from its settings, not the settings' other flags.
    if (const PrintSettings* settings = job.settings()) {
        warnings.outputOptions = settings->generalFlags & kOptionsColourBits;
        warnings.pictureMode = uint32_t(psPictureMode(settings->outputFlags));
        // Spot colours go as process colours when the settings print them so on separations
        // or in process-ink output; the job's own separating answer stands for its flag.
        warnings.convertToProcess = settingsConvertToProcess(
            settings->generalFlags, settings->outputFlags | (warnings.separations ? kOutputSeparations : 0));
        // The data mode of the file (bits 24-25 of its print flags) decides which pictures'
        // data the file cannot carry.
        warnings.setupMode = (jobPrintFlags(job) >> 24) & 3;
    }
    // A separated page goes out in the model of the output colour space (the six-colour
    // model's plates are warned about).
    if (warnings.separations) warnings.outputModel = currentColourSpaceModel();
    // Its pages' plates are those of the kind's own output space.
    ColourSpaceModel kindSpace;
    if (warnings.separations && colourSpaceModel(space, &kindSpace) == 0) {
        warnings.outputSpace = space;
        warnings.outputModel = kindSpace.model;
    }
    warnings.noPictureAlert = (job.flags & kJobNoPictureAlert) != 0;
    // Only the fonts and pictures of the pages the job prints are warned about.
    std::vector<const SpreadRecord*> printed;
    forEachJobPage(job, [&printed](const PageRef&, const PageLocation&, SpreadRecord* spread) {
        if (std::find(printed.begin(), printed.end(), spread) == printed.end()) printed.push_back(spread);
    });
    if (job.pageReferences) warnings.printedSpreads = &printed;
    job.pageResources = std::make_unique<JobPageResources>(
        preScanPages(documentId, (job.flags & kJobWithoutInterface) != 0, warnings));
    prepareJobColours(job);
    // A PostScript job downloads the glyphs its pages draw.
    if (job.isPostScriptOutput()) {
        job.glyphs = std::make_unique<GlyphCollection>();
        collectJobGlyphs(*job.glyphs, job);
    }
}

}  // namespace

const KindJob* runningJob() { return runningJobs().empty() ? nullptr : runningJobs().back(); }

KindJob* jobOfCurrentSetup() {
    const OutputSetup* current = currentOutputSetup();
    for (KindJob* job : runningJobs())
        if (current && &job->setup == current) return job;
    return nullptr;
}

int32_t refreshCurrentJob() {
    OutputSetup* current = currentOutputSetup();
    for (KindJob* job : runningJobs()) {
        if (!current || &job->setup != current) continue;
        disposeScreenPresets(job->setup);
        job->prepare();
        break;
    }
    return 0;
}

bool runningJobWritesSeparations() {
    if (runningJobs().empty()) return setupSeparates(currentOutputSetup());
    const KindJob* job = runningJobs().back();
    const PrintSettings* settings = job->settings();
    return (settings && (settings->outputFlags & kOutputSeparations)) || setupSeparates(&job->setup);
}

namespace {
// While a pass runs, each layout view of the documents its pages come from (the views
// listening to them, and each document's own) shows the job's output scale; the views get
// their own scales back at the end, also when the pass fails.
class OutputViewScales {
public:
    OutputViewScales(const KindJob& job) {
        std::vector<int32_t> documents{job.jobDocument};
        const int32_t count = pageEntryCount(job.pageReferences);
        for (int32_t i = 0; i < count; ++i) {
            PageRef ref;
            std::memcpy(&ref, *job.pageReferences + size_t(i) * sizeof ref, sizeof ref);
            if (std::find(documents.begin(), documents.end(), ref.documentId) == documents.end())
                documents.push_back(ref.documentId);
        }
        for (int32_t id : documents) {
            DocumentRecord* record = documentOfId(id);
            if (!record) continue;
            for (DocumentListener* listener : record->listeners) take(id, dynamic_cast<LayoutView*>(listener));
            take(id, record->layoutView);
        }
        for (const Saved& saved : saved_) saved.view->setViewScale(job.outputViewScale());
    }
    // A view gone while the pass ran (no longer its document's) is not touched.
    ~OutputViewScales() {
        for (const Saved& saved : saved_)
            if (DocumentRecord* record = documentOfId(saved.documentId);
                record && (record->layoutView == saved.view || record->listeners.count(saved.view)))
                saved.view->setViewScale(saved.scale);
    }
    OutputViewScales(const OutputViewScales&) = delete;
    OutputViewScales& operator=(const OutputViewScales&) = delete;

private:
    struct Saved {
        int32_t documentId;
        LayoutView* view;
        Fixed scale;
    };
    void take(int32_t documentId, LayoutView* view) {
        if (!view) return;
        for (const Saved& saved : saved_)
            if (saved.view == view) return;
        saved_.push_back({documentId, view, view->viewScale()});
    }
    std::vector<Saved> saved_;
};

// Raises a print job hook with the document (and whether the job succeeded) when it has
// handlers.
void raisePrintJobHook(int16_t hook, int32_t documentId, bool succeeded) {
    if (countHookHandlers(hook) == 0) return;
    PrintJobHookBlock block;
    block.document = documentId;
    block.succeeded = succeeded ? 1 : 0;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}
}  // namespace

namespace {
// Hands the job's tracker, its title and the document's title to the progress dialog.
void showJobProgress(ProgressTracker* tracker, bool printing, const std::optional<std::string>& title,
                     DocumentRecord* document) {
    if (gProgressCalls.setSecondTracker) gProgressCalls.setSecondTracker(tracker);
    if (gProgressCalls.setTitle)
        gProgressCalls.setTitle(
            title ? *title : programListString(kOutputTitleList, printing ? kPrintingTitle : kExportingEpsTitle));
    if (gProgressCalls.setDocumentLine && document) {
        String text;
        documentDisplayTitle(*document, text);
        gProgressCalls.setDocumentLine(std::string(text.view()));
    }
}
}  // namespace

bool modulesRefuseOutput() {
    if (countHookHandlers(kOutputCancelQueryHook) == 0) return false;
    uint8_t answer = 0;
    struct {
        uint32_t words[2] = {};
        uint8_t* answer = nullptr;
    } block;
    block.answer = &answer;
    callHookHandlers(kHookAllModules, kOutputCancelQueryHook, &block, 0, nullptr);
    return answer != 0;
}

void askModulesToCancelOutput(int32_t unit, int32_t code) {
    if (modulesRefuseOutput()) throw OutputError(kOutputCancelledOrFailed, unit, code, kOutputUserStop);
}

namespace {
// Output begins: the handlers of hook 326 fill the job's block, then modules hear of the
// job's start (hook 282) with its kind, document and the job.
void beginOutput(KindJob& job, int32_t documentId) {
    const LentObjectRef jobRef(&job);
    std::memset(job.outputBeginsBlock, 0, sizeof job.outputBeginsBlock);
    if (countHookHandlers(kOutputBeginsHook) > 0)
        callHookHandlers(kHookAllModules, kOutputBeginsHook, job.outputBeginsBlock, 0, nullptr);
    JobStartHookBlock started;
    started.outputKind = job.outputKind();
    started.document = documentId;
    started.job = jobRef.ref();
    callHookHandlers(kHookAllModules, kOutputJobStartHook, &started, 0, nullptr);
}
}  // namespace

int32_t OutputKind::runJob(int32_t documentId, uint32_t requestFlags, OutputRequest* outputRequest) {
    const bool printing = kindCode_ == kPrintKindCode;
    OutputJobParts& parts = jobParts();
    // Hooks 799 and 801 belong to the output call around the job (runOutputKind), which
    // also lets go of the tracker at its end.
    // An outermost job writes from a clean writer, and Cancel does only what this job
    // installs: an export cancelled before must neither silence it nor take its Cancel.
    // A job inside another keeps the outer one's word and action.
    if (runningJobs().empty()) {
        outputErrorWord() = 0;
        outputAbortByte() = 0;
        installJobCancelAction(nullptr);
    }
    ++running_;
    if (printing) raisePrintJobHook(kPrintJobBeginsHook, documentId, false);
    OutputJobRequest request;
    request.documentId = documentId;
    if (outputRequest) request.outputFile = &outputRequest->file;
    // The job starts where the document's view is scrolled to; page 1 stays where no
    // page lies under the scroll position (0).
    DocumentRecord* document = documentOfId(documentId);
    if (const LayoutView* view = document ? findDocumentView(document) : nullptr) {
        if (const int16_t page = pageNumberAtScroll(*view); page > 0) request.page = page;
        request.masterFlag = view->showingMaster;
    }
    std::unique_ptr<KindJob> job;
    int32_t result = 0;
    bool outputBegun = false;
    try {
        job = parts.makeJob ? parts.makeJob(kindCode_, request) : nullptr;
        if (!job) throw OutputError(kApiStorageFailure, kUnitOutputHandle, __LINE__, 0);
        job->jobDocument = documentId;
        if (request.outputFile) job->outputFileSlot = request.outputFile;
        // A module's request asks the job to go without dialog, progress or picture alert.
        job->flags |= requestFlags & (kJobNoSetUpDialog | kJobWithoutInterface | kJobNoPictureAlert);
        pushOutputSetup(&job->setup);
        runningJobs().push_back(job.get());
        job->prepare();
        {
            // Modules may refuse the job before anything is asked or written.
            const LentObjectRef jobRef(job.get());
            JobStartsHookBlock starts;
            starts.outputKind = job->outputKind();
            starts.document = documentId;
            starts.job = jobRef.ref();
            callHookHandlers(kHookAllModules, kJobStartsHook, &starts, 0, nullptr);
            if (const int32_t answer = starts.answer) {
                ErrorInfo info;
                info.set(kJobRefusedByModule, __FILE__, __LINE__, nullptr);
                info.value = answer;
                throw ApiError(info);
            }
        }
        bool goOn = true;
        uint32_t progress = 1;
        std::optional<std::string> title;
        if (!(job->flags & kJobNoSetUpDialog)) {
            goOn = parts.setUp ? parts.setUp(kindCode_, *job) : true;
        } else if (printing && countHookHandlers(kPrintJobSetUpHook) > 0) {
            PrintSetUpHookBlock block;
            block.progress = 1;
            callHookHandlers(kHookModuleOrder, kPrintJobSetUpHook, &block, 0, nullptr);
            goOn = block.cancel == 0;
            progress = block.progress & 0xFF;
            // A reference that names no string gives no title.
            if (const String* given = String::fromRef(block.title)) title = std::string(given->view());
        }
        if (!goOn) {
            result = kOutputUserStop;
        } else {
            job->start();
            collectJobContents(*job, documentId, kindCode_);
            beginOutput(*job, documentId);
            outputBegun = true;
            const uint32_t total = printing ? progress : 1;
            if (!(job->flags & kJobWithoutInterface) && !progressTracker_ && total > 0) {
                progressTracker_ = std::make_unique<ProgressTracker>(nullptr, total);
                showJobProgress(progressTracker_.get(), printing, title, document);
            }
            const bool plain = printing && !job->isPostScriptOutput();
            auto& pass = plain ? parts.plainPass : parts.postScriptPass;
            // What the kind adds to the page loop: Cancel stops the writer of an export
            // (what it wrote so far is all there is) and either print pass.
            std::unique_ptr<PageLoopPass> pieces;
            if (!printing) pieces = std::make_unique<EpsPass>(job.get());
            else pieces = std::make_unique<PrintPass>();
            if (pieces) pieces->installCancelHook();
            // The page loop works from the plate list of the colours as they are now.
            if (pass) storeJobPlateList(*job);
            if (pass) {
                const OutputViewScales views(*job);
                pass(*job, progressTracker_.get());
            }
            if (pieces && pass) pieces->writeTrailer();
            if (!printing && outputErrorWord() != 0) result = outputErrorWord();
        }
    } catch (const OutputError& e) {
        // A job's failure reaches modules as the result code of its category.
        result = outputErrorResultCode(e.code(), e.status());
    } catch (const std::exception& e) {
        result = codeOf(e);
    } catch (...) {
        result = kApiStorageFailure;
    }
    if (job) {
        try {
            job->end(printing ? progressTracker_.get() : nullptr);
        } catch (const OutputError& e) {
            // A job that writes more at its end (an EPS export's plates) can fail there.
            if (result == 0) result = outputErrorResultCode(e.code(), e.status());
        } catch (...) {
            if (result == 0) result = kApiStorageFailure;
        }
        // Modules hear of the end of a job whose output had begun, with its result.
        if (outputBegun) {
            const LentObjectRef jobRef(job.get());
            JobFinishedHookBlock finished;
            finished.outputKind = job->outputKind();
            finished.document = documentId;
            finished.job = jobRef.ref();
            finished.result = result;
            callHookHandlers(kHookAllModules, kJobFinishedHook, &finished, 0, nullptr);
        }
        runningJobs().pop_back();
        popOutputSetup(&job->setup);
        job.reset();
    }
    if (printing) raisePrintJobHook(kPrintJobEndedHook, documentId, result == 0);
    --running_;
    return result;
}

int32_t OutputKind::outputCallEnded() {
    // The output manager lowered its count first (it registered before the kinds).
    const int32_t calls = gProgressCalls.nesting ? gProgressCalls.nesting() : running_;
    if (progressTracker_ && calls == 0) progressTracker_.reset();
    return 0;
}

void startOutputKinds() {
    if (!kinds().empty()) return;
    // Gone at exit at the latest, while the hook bus that holds their registrations is.
    addCleanupCallback(stopOutputKinds);
    for (auto [code, nameIndex] : {std::pair{kPrintKindCode, kPrintNameIndex}, std::pair{kEpsKindCode, kEpsNameIndex}}) {
        kinds().push_back(std::make_unique<OutputKindRegistration>(std::make_unique<OutputKind>(code, nameIndex)));
        kinds().back()->registerKind();
    }
    setOutputSeparationsQuery(runningJobWritesSeparations);
}

void stopOutputKinds() {
    if (!kinds().empty()) setOutputSeparationsQuery(nullptr);
    while (!kinds().empty()) kinds().pop_back();
}

OutputKind* outputKindOfCode(uint32_t kindCode) {
    for (auto& registration : kinds())
        if (registration->kindCode() == kindCode) return &registration->kind();
    return nullptr;
}
