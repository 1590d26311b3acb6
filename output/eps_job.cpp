#include "output/eps_job.h"

#include <cstring>

#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_entries.h"
#include "colour/colour_table_queries.h"
#include "output/device_description.h"
#include "output/plate_screen_set.h"
#include "output/job_plates.h"
#include "output/eps_header.h"
#include "output/font_options.h"
#include "output/output_error.h"
#include "output/output_job.h"
#include "output/page_list.h"
#include "output/postscript_job.h"
#include "output/ppd/printer_description_table.h"
#include "output/print_settings_objects.h"
#include "output/ps_stream.h"
#include "output/sheet_placement.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr int32_t kNoCurrentDocument = 82;
constexpr int32_t kFileNotConfirmed = 1263;  // the export's file dialog was not confirmed
constexpr int16_t kAllPagesLast = 32767;
constexpr int32_t kPostScriptTooLong = 1400;  // the DOS header's 32-bit fields cannot hold it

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
        updateSpotPlateScreens(&device_, colourTableOfDocument(record->documentIndex), fourCC("VEPS"));
        // While the job runs its set-up's plate screens are the device's.
        setup.spotScreens = device_.spotScreens;
        setup.printerData = currentPrinterData();
        if (!gEpsSetUpRunner) flags |= kJobNoSetUpDialog;
    }
    // While the export runs the writer knows it writes an EPS file: 2 for DCS plates in
    // files of their own, else 1.
    void start() override {
        KindJob::start();
        epsExportMode() = record_.options.option18 == kPlatesInOwnFiles ? 2 : 1;
        plateScreenTable().askModuleSettings();
        plateScreenTable().reportPlates();
    }
    ~EpsJob() override {
        epsExportMode() = 0;
        HandleDisposeClear(&device_.paperSizes);
        HandleDisposeClear(&device_.resolutions);
        HandleDisposeClear(&device_.extra);
        HandleDisposeClear(&device_.spotScreens);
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
    // The EPS pass ends the file after the kind's trailer, when the job ends. A file with
    // the DOS header gets the PostScript section's length in it first; a section too long
    // for the header's 32-bit field fails the export (the file is dropped by the destructor).
    void end(ProgressTracker*) override {
        if (!writer) return;
        const bool keep = outputErrorWord() == 0;
        if (keep && hasDosHeader()) completeDosHeader();
        std::unique_ptr<PostScriptJob> ending = std::move(writer);
        ending->endPostScriptDocument(keep);
    }
    // The DOS EPS binary header comes first when the preview kind asks for it.
    bool hasDosHeader() const { return record_.options.option20 == kPreviewWithDosHeader; }
    void setPath(const std::string& path) { path_ = path; }
    const std::string& path() const { return path_; }
    int16_t page() const { return page_; }
    std::unique_ptr<PostScriptJob> writer;

private:
    static constexpr int16_t kPreviewWithDosHeader = 1;
    static constexpr int16_t kPlatesInOwnFiles = 1;

    // The header's PostScript length and the preview's place right after the PostScript
    // (no preview module is served here, so its length stays 0), written over the
    // placeholder at the file's start.
    void completeDosHeader() {
        PsStream* stream = currentPsStream();
        if (!stream) return;
        stream->flush();
        const uint64_t end = stream->written();
        DosEpsHeader header;
        if (!completeDosEpsHeader(header, end)) throw OutputError(kOutputNotAccepted, kUnitEpsJob, kPostScriptTooLong, 0);
        const auto bytes = dosEpsHeaderBytes(header);
        stream->patch(0, bytes.data(), bytes.size());
    }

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

// The print flags an EPS file is written with: no flips or negative (bits 19-21) nor bits
// 4-8, 11, 12 and 23 of the print job, bits 22 and 31 set, the EPS colour mode's
// low two bits as bits 24-25, and spreads (bit 3) as the EPS options say.
uint32_t epsPrintFlags(uint32_t flags, int16_t colourMode, uint32_t epsFlags) {
    constexpr uint32_t kCleared = 0x1F0u | 1u << 11 | 1u << 12 | 1u << 19 | 1u << 20 | 1u << 21 | 1u << 23 | 3u << 24;
    flags &= ~(kCleared | kOutputSpreads);
    flags |= 1u << 22 | 1u << 31;
    if (epsFlags & kEpsSpreadsFlag) flags |= kOutputSpreads;
    return flags | (uint32_t(uint16_t(colourMode)) & 3u) << 24;
}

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
    setup.printFlags = epsPrintFlags(job.settings()->outputFlags, job.epsOptions()->option22, job.epsOptions()->epsFlags);
    setup.outputOptions = job.settings()->generalFlags & kOptionsColourBits;
    setup.pageSections = 1;
    takePageResources(setup, job.pageResources.get());
    // An EPS file is placed by its reader: it asks for no page size.
    setup.deviceWord |= kDeviceNoPageSize;
    const SheetDocument sheet = sheetDocumentOf(layoutRecordOfId(job.documentId()));
    const Fixed scale = job.settings()->inverseScale > 0 ? job.settings()->inverseScale : 0x10000;
    const Fixed width = FixedDivide(sheet.pageWidth, scale), height = FixedDivide(sheet.pageHeight, scale);
    // The whole-point box rounds the far edges up; the exact box keeps the fraction.
    setup.boundingBox[2] = int32_t((int64_t(width) + 0xFFFF) >> 16);
    setup.boundingBox[3] = int32_t((int64_t(height) + 0xFFFF) >> 16);
    setup.exactBoundingBox[2] = width;
    setup.exactBoundingBox[3] = height;
    setup.paperWidth = width;
    setup.paperHeight = height;
    // The DOS header's place: the PostScript begins at byte 32, and the header is filled in
    // when the PostScript is complete.
    if (job.hasDosHeader()) {
        const auto placeholder = dosEpsHeaderBytes(DosEpsHeader{});
        setup.leadingBytes.assign(placeholder.begin(), placeholder.end());
    }
    job.writer = std::make_unique<PostScriptJob>(job.documentId(), job.pageReferences, setup);
    job.writer->beginPostScriptDocument();
    try {
        PsStream* stream = currentPsStream();
        stream->open(job.path());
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
