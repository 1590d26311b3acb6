#include "output/eps_job.h"

#include <cstring>

#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_entries.h"
#include "output/device_description.h"
#include "output/font_options.h"
#include "output/output_error.h"
#include "output/output_job.h"
#include "output/page_list.h"
#include "output/postscript_job.h"
#include "output/print_settings_objects.h"
#include "output/ps_stream.h"
#include "output/sheet_placement.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr int32_t kNoCurrentDocument = 82;
constexpr int32_t kFileNotConfirmed = 1263;  // the export's file dialog was not confirmed
constexpr int16_t kAllPagesLast = 32767;

EpsSetUpRunner gEpsSetUpRunner = nullptr;
constexpr int32_t kUnitEpsJob = 0x45505342;  // 'EPSB'

// The EPS kind's job: the document's EPS form and EPS font options copied, one page (the
// one the view shows, or the one the EPS pane names), its spread with the spreads bit, and
// the file it goes to.
class EpsJob : public KindJob, public EpsSetUpJob {
public:
    explicit EpsJob(const OutputJobRequest& request)
        : documentId_(request.documentId), page_(request.page > 0 ? request.page : int16_t(1)) {
        DocumentRecord* record = layoutRecordOfId(documentId_);
        if (!record) throw OutputError(kOutputCannotBuild, kUnitEpsJob, kNoCurrentDocument, 0);
        EpsFormSettingsObject form;
        form.loadFromDocument(record);
        record_ = form.settings;
        fontOptions_.loadFromDocument(record);
        setup.printSettings = &record_.settings;
        KindJob::fontOptions = &fontOptions_;
        const PrintSettings& s = record_.settings;
        const std::string description(s.printerDescriptionName,
                                      strnlen(s.printerDescriptionName, sizeof s.printerDescriptionName));
        loadDeviceDescription(description.c_str(), &device_);
        if (!gEpsSetUpRunner) flags |= kJobNoSetUpDialog;
    }
    ~EpsJob() override {
        HandleDisposeClear(&device_.paperSizes);
        HandleDisposeClear(&device_.resolutions);
        HandleDisposeClear(&device_.extra);
        // A pass that did not reach the job's end leaves nothing behind.
        if (!writer) return;
        try {
            writer->endPostScriptDocument(false);
        } catch (...) {
            // Nothing more to do for a file that is dropped.
        }
    }
    const PrintSettings* settings() const override { return &record_.settings; }
    PrintSettings* settings() override { return &record_.settings; }
    EpsOptions* epsOptions() override { return &record_.options; }
    FontOptions* fontOptions() override { return &fontOptions_; }
    OutputDeviceRecord* device() override { return &device_; }
    int32_t documentId() const override { return documentId_; }
    void pageRange(bool* fixed, int16_t* first, int16_t* last) override {
        if (fixed) *fixed = false;
        if (first) *first = page_;
        if (last) *last = page_;
    }
    void setEpsPage(int16_t page) override {
        if (page <= 0) return;
        page_ = page;
        prepare();
    }
    // The settings go back into the document, as the print dialog's commit does.
    void settingsChanged() override {
        EpsFormSettingsObject form;
        form.settings = record_;
        storeJobSettingsIntoDocument(documentId_, form, fontOptions_);
    }
    void prepare() override {
        HandleDisposeClear(&pageReferences);
        int16_t first = page_, last = page_;
        if (uint32_t(record_.settings.outputFlags) & kOutputSpreads) {
            if (DocumentRecord* record = layoutRecordOfId(documentId_)) spreadPagesOf(*record, &first, &last);
        }
        pageReferences = buildPageEntries(documentId_, first, last, false);
        validatePageList(pageReferences, nullptr);
    }
    // The EPS pass ends the file after the kind's trailer, when the job ends.
    void end(ProgressTracker*) override {
        if (!writer) return;
        std::unique_ptr<PostScriptJob> ending = std::move(writer);
        ending->endPostScriptDocument(postScriptErrorWord() == 0);
    }
    void setPath(const std::string& path) { path_ = path; }
    const std::string& path() const { return path_; }
    int16_t page() const { return page_; }
    std::unique_ptr<PostScriptJob> writer;

private:
    // The first and last page of the spread that holds the page.
    void spreadPagesOf(const DocumentRecord& record, int16_t* first, int16_t* last) const {
        const PageLocation at = locatePage(record, page_, true, false);
        if (at.spread == kPageNotFound || at.position == kPageNotFound) return;
        *first = int16_t(page_ - at.position);
        for (int16_t next = int16_t(page_ + 1); next > page_ && next < kAllPagesLast; ++next) {
            if (locatePage(record, next, true, false).spread != at.spread) break;
            *last = next;
        }
    }

    int32_t documentId_;
    int16_t page_;
    std::string path_;
    EpsSettings record_{};
    FontOptions fontOptions_{kEpsKindCode};
    OutputDeviceRecord device_;
};

// The EPS file: its header with the page's bounding box, the prolog and setup and the
// page section; the kind's trailer follows and the job's end closes the file.
void writeEps(EpsJob& job) {
    if (job.path().empty()) {
        ErrorInfo info;
        info.set(kFileNotConfirmed, __FILE__, __LINE__, nullptr);
        info.value = kOutputUserStop;
        throw ApiError(info);
    }
    PostScriptJobSetup setup;
    setup.encapsulated = true;
    setup.printFlags = job.settings()->outputFlags;
    setup.outputOptions = job.settings()->generalFlags & kOptionsColourBits;
    setup.pageSections = 1;
    // An EPS file is placed by its reader: it asks for no page size.
    setup.deviceWord |= kDeviceNoPageSize;
    const SheetDocument sheet = sheetDocumentOf(layoutRecordOfId(job.documentId()));
    const Fixed scale = job.settings()->inverseScale > 0 ? job.settings()->inverseScale : 0x10000;
    const Fixed width = FixedDivide(sheet.pageWidth, scale), height = FixedDivide(sheet.pageHeight, scale);
    setup.boundingBox[2] = (width + 0xFFFF) >> 16;
    setup.boundingBox[3] = (height + 0xFFFF) >> 16;
    setup.paperWidth = width;
    setup.paperHeight = height;
    job.writer = std::make_unique<PostScriptJob>(job.documentId(), job.pageReferences, setup);
    job.writer->beginPostScriptDocument();
    try {
        currentPsStream()->open(job.path());
        job.writer->writePageList();
    } catch (...) {
        // A failed export keeps no file.
        std::unique_ptr<PostScriptJob> failed = std::move(job.writer);
        failed->endPostScriptDocument(false);
        throw;
    }
}

}  // namespace

void setEpsSetUpRunner(EpsSetUpRunner runner) { gEpsSetUpRunner = runner; }
EpsSetUpRunner installedEpsSetUpRunner() { return gEpsSetUpRunner; }

std::unique_ptr<KindJob> makeEpsJob(const OutputJobRequest& request) { return std::make_unique<EpsJob>(request); }

bool isEpsJob(const KindJob& job) { return dynamic_cast<const EpsJob*>(&job) != nullptr; }

bool setUpEpsJob(KindJob& kindJob) {
    auto* job = dynamic_cast<EpsJob*>(&kindJob);
    if (!job || !gEpsSetUpRunner) return true;
    std::string path;
    if (!gEpsSetUpRunner(*job, &path) || path.empty()) return false;
    job->setPath(path);
    return true;
}

void writeEpsJob(KindJob& kindJob) {
    if (auto* job = dynamic_cast<EpsJob*>(&kindJob)) writeEps(*job);
}
