#include "output/eps_job.h"
#include "output/opi_comments.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/layout_view.h"
#include "document/project_object.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_entries.h"
#include "colour/colour_table_queries.h"
#include "colour/plate_list.h"
#include "output/device_description.h"
#include "output/plate_screen_set.h"
#include "output/job_plates.h"
#include "modules/hook_bus.h"
#include "output/eps_header.h"
#include "output/eps_sections.h"
#include "output/job_colours.h"
#include "output/output_pass_pieces.h"
#include "output/output_passes.h"
#include "output/ps_colour.h"
#include "output/ps_draw_procs.h"
#include "output/ps_job_fonts.h"
#include "resources/style_text_services.h"
#include "toolbox/alerts.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_model.h"
#include "colour/colour_objects.h"
#include "colour/colour_value_text.h"
#include "items/item_object.h"
#include "output/eps_comments.h"
#include "output/eps_custom_colours.h"
#include "pictures/boxes/picture_type_tests.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/numbered_names.h"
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
#include "toolbox/file_replacement.h"
#include "toolbox/text_string.h"
#include "toolbox/tiff_images.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr int32_t kNoCurrentDocument = 82;
constexpr int32_t kFileNotConfirmed = 1263;  // the export's file dialog was not confirmed
constexpr int32_t kPostScriptTooLong = 1400;  // the DOS header's 32-bit fields cannot hold it
constexpr int32_t kPlateFileUntestable = 333, kPlateDeclined = 348, kPlateNameNotSet = 453;
constexpr int32_t kReplacePlateAlert = 513;
constexpr int32_t kFileNotKept = 628;  // a written file could not take its place
constexpr Fixed kPoint = 0x10000;
constexpr size_t kPageReferenceSize = 8;
constexpr int16_t kHookDcsCompositeBegins = 884, kHookDcsCompositeEnds = 885, kHookEpsPreview = 562;
constexpr int16_t kHookEpsPageQuery = 102;
constexpr int32_t kExportCancelled = 270;
constexpr size_t kFileNameBytes = 255;
// An EPS file is written for the finest device: 3000 dots per inch and a 200-line screen.
constexpr int16_t kEpsResolution = 3000;
constexpr Fixed kEpsScreenFrequency = 200 << 16;
constexpr uint32_t kOptionsSecondBits = 1u << 2;
constexpr uint32_t kOptionsSpotPlates = kPsSpotPlateOutput, kOptionsGreyPrepared = 1u << 3, kOptionsColourPrepared = 1u << 4;

// Hook 102's block: the job's first page in the third word.
struct PageWordBlock {
    uint32_t words[3] = {};
};

// Hook 562's block: the EPS file and the temporary file for its preview as references to
// their paths, the PostScript's place and the bounding box; a module answers non-zero in
// result when it made no preview.
#pragma pack(push, 1)
struct EpsPreviewBlock {
    uint32_t unused = 0;
    int32_t result = 0;
    StringRef alias = 0;
    uint32_t headerSize = 0;
    uint32_t length = 0;
    int16_t resolution = 0;
    int16_t unused2 = 0;
    FixedRect boundingBox{};
    uint32_t code = 0;
    StringRef preview = 0;
    uint32_t zero = 0;
};
#pragma pack(pop)
static_assert(sizeof(EpsPreviewBlock) == 52);

EpsSetUpRunner gEpsSetUpRunner = nullptr;
void forceEpsSettings(PrintSettings& settings, const EpsOptions& options);
uint32_t epsPrintFlags(uint32_t flags, int16_t colourMode, uint32_t epsFlags);
constexpr int32_t kUnitEpsJob = 0x45505342;  // 'EPSB'

// The EPS kind's job: the document's EPS form and EPS font options copied, one page (the
// one the view shows, or the one the EPS pane names), its spread with the spreads bit, and
// the file it goes to.
class EpsJob : public KindJob, public EpsSetUpJob {
public:
    explicit EpsJob(const OutputJobRequest& request)
        : documentId_(request.documentId), page_(request.page > 0 ? request.page : int16_t(1)),
          master_(request.masterFlag != 0) {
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
        psColourPlates(kPlateListSpots | kPlateListModel, colourTableOfDocument(record->documentIndex), kEpsKindCode,
                       &device_);
        // While the job runs its set-up's plate screens are the device's.
        setup.spotScreens = device_.spotScreens;
        setup.printerData = currentPrinterData();
        if (!gEpsSetUpRunner) flags |= kJobNoSetUpDialog;
    }
    // While the export runs the writer knows it writes an EPS file: 2 for DCS plates in
    // files of their own, else 1.
    void start() override {
        KindJob::start();
        // The job's own settings are those an EPS file is written with, and the pages are
        // taken again as they stand once the set-up is done.
        forceEpsSettings(record_.settings, record_.options);
        prepare();
        epsExportMode() = record_.options.option18 == kPlatesInOwnFiles ? 2 : 1;
        // Modules map their clip paths into the file's area.
        epsBoundsRect() = record_.options;
        plateScreenTable().askModuleSettings();
        plateScreenTable().reportPlates();
    }
    ~EpsJob() override {
        epsExportMode() = 0;
        epsBoundsRect() = EpsOptions{};
        clearOpiJobState();
        clearPsColourJob();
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
    OutputDeviceRecord* jobDevice() override { return &device_; }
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
    // The layout's name (unless its project shows one layout), "_", the page's label and
    // ".eps"; a name too long for a file gives way at its start, on a character boundary,
    // so that the page's label stays, and never begins with a period.
    std::string defaultFileName() override {
        DocumentRecord* record = layoutRecordOfId(documentId_);
        if (!record) return {};
        std::string name;
        if (!(record->project && record->project->singleLayoutMode))
            if (const StringBuffer* layout = documentNameString(*record)) name = std::string(layout->view()) + "_";
        char label[kPageTextSize] = {};
        if (master_) std::snprintf(label, sizeof label, "%s", masterPageLabel(*record, page_).c_str());
        else if (pageLabelText(*record, page_, label, false) != 0 || !label[0]) formatPageNumber(*record, page_, label);
        name = fileNameText(name + label + ".eps");
        size_t cut = name.size() > kFileNameBytes ? name.size() - kFileNameBytes : 0;
        while (cut < name.size() && (uint8_t(name[cut]) & 0xC0) == 0x80) ++cut;
        // What is left may start with a period: the name would hide the file.
        return fileNameText(name.substr(cut));
    }
    // The settings go back into the document, as the print dialog's commit does.
    void settingsChanged() override {
        EpsFormSettingsObject form;
        form.settings = record_;
        storeJobSettingsIntoDocument(documentId_, form, fontOptions_);
    }
    // The job takes its pages: modules are told its first (hook 102). The EPS options say
    // whether the page's spread goes, as they set the file's print flags. The page is a
    // master page when the view showed master pages; a page the layout does not have
    // refuses the job.
    void prepare() override {
        HandleDisposeClear(&pageReferences);
        DocumentRecord* record = layoutRecordOfId(documentId_);
        if (!record || locatePage(*record, page_, !master_, master_).position == kPageNotFound)
            throw OutputError(kOutputBadPageList, kUnitEpsJob, kPageNumberOutOfRange, 0);
        int16_t first = page_, last = page_;
        if (uint32_t(record_.options.epsFlags) & kEpsSpreadsFlag) spreadPagesOf(*record, &first, &last);
        if (countHookHandlers(kHookEpsPageQuery) > 0) {
            PageWordBlock block;
            block.words[2] = uint32_t(uint16_t(first));
            callHookHandlers(kHookAllModules, kHookEpsPageQuery, &block, 0, nullptr);
        }
        pageReferences = buildPageEntries(documentId_, first, last, master_);
        validatePageList(pageReferences, nullptr);
        record_.options.area = pageAreaOf(int32_t(last - first) + 1);
    }
    // The EPS area of count pages side by side: the page (or its spread) one point right
    // and down from the writer's origin.
    FixedRect pageAreaOf(int32_t count) const {
        const SheetDocument sheet = sheetDocumentOf(layoutRecordOfId(documentId_));
        const int64_t width = int64_t(sheet.pageWidth) * std::max<int32_t>(1, count);
        return FixedRect{kPoint, kPoint, Fixed(std::min<int64_t>(INT32_MAX, int64_t(sheet.pageHeight) + kPoint)),
                         Fixed(std::min<int64_t>(INT32_MAX, width + kPoint))};
    }
    // The EPS pass ends the file after the kind's trailer, when the job ends. A file with
    // the DOS header gets the PostScript section's length in it first; a section too long
    // for the header's 32-bit field fails the export (the file is dropped by the destructor).
    void end(ProgressTracker*) override {
        if (!writer) return;
        // The preview a module renders is part of the export.
        const ExportJobModeScope exporting;
        const bool keep = outputErrorWord() == 0;
        if (keep && hasDosHeader()) writeDosEpsHeader();
        if (keep && record_.options.option20 != 0) addEpsPreview();
        if (keep) writePlatePasses();
        const bool done = outputErrorWord() == 0;
        // The file written last joins the others, and all of them take their places only
        // once every one is written: a failed export leaves every file as it was.
        if (PsStream* stream = currentPsStream(); done && stream)
            if (std::unique_ptr<PsSink> sink = stream->detachSink()) files_.push_back(std::move(sink));
        std::unique_ptr<PostScriptJob> ending = std::move(writer);
        ending->endPostScriptDocument(done);
        if (done) keepFiles();
        files_.clear();
        // The composite went well but a plate pass stopped (cancelled or failed, as the error
        // word says): the export failed.
        if (keep && !done) throw OutputError(kOutputCancelledOrFailed, kUnitEpsJob, kPageLoopStopped, outputErrorWord());
    }
    // The end of a pass: the dictionary the setup began, and the font comments.
    void endEpsPass() {
        psWriteString(kPsProcedures, 11, kPsLineEndAfter);
        writeEpsFontComments(sections);
    }
    int16_t plateMode() const { return record_.options.option18; }
    // The composite pass and, in the DCS modes, a pass for each plate after it.
    int16_t epsPassCount() const {
        if (plateMode() != 1 && plateMode() != 2) return 1;
        const size_t plates = std::min<size_t>(sections.plates.size(), INT16_MAX - 1);
        return plates ? int16_t(plates + 1) : int16_t(0);
    }
    // The composite pass's file: the stream opened on the export's file, which it replaces
    // only when the export ends well. A DOS header's placeholder is already ahead of the
    // PostScript (the writer's leading bytes).
    void openEpsFile(PsStream& stream) const { stream.open(path_); }
    EpsSectionsJob sections;
    EpsPlateOffsets plateOffsets;
    // What the EPS sections read of the export: its pages and their area (the page, or the
    // pages of its spread side by side, one point in from the writer's origin), the scale,
    // the set-up's words, the fonts and colours the pre-scan found and a DCS export's plates.
    void prepareSections(const PostScriptJobSetup& setup, const SheetDocument& sheet, Fixed scale) {
        EpsSectionsJob s;
        s.documentId = documentId_;
        const int32_t count = pageEntryCount(pageReferences);
        for (int32_t i = 0; i < count; ++i) {
            // An entry's page number: its 16 bits at offset 4 of the 8-byte page reference.
            int16_t page = 0;
            std::memcpy(&page, *pageReferences + size_t(i) * kPageReferenceSize + 4, sizeof page);
            if (i == 0) s.firstPage = page;
            s.lastPage = page;
        }
        record_.options.area = pageAreaOf(count);
        s.pageRect = record_.options.area;
        s.jobScale = scale;
        s.outputScale = setup.scale;
        s.setModes(setup.outputOptions, setup.printFlags);
        s.dataEncoding = uint8_t((setup.printFlags >> 24) & 3);
        s.runLength = setup.compatibility & 2;
        if (setup.jobNeeds & kJobNeedsRichBlack) s.extraProcSets |= 1u << 7;
        s.sections = uint16_t(record_.options.sections);
        s.plateMode = plateMode();
        s.colours.extraFlags = record_.settings.extraFlags;
        s.colours.usageFlags = setup.colourUsage;
        s.colours.colourIds = setup.colourIds;
        s.colours.table = colourTableOfDocument(documentIndex());
        if (pageResources) {
            // The data comment and the language level follow the exported spread's pictures.
            if (DocumentRecord* record = layoutRecordOfId(documentId_)) {
                const PageLocation at = locatePage(*record, s.firstPage, true, false);
                const SpreadRecord* spread = at.spread == kPageNotFound ? nullptr : documentSpreadAt(*record, at.spread);
                const JobPageResources::PictureNeeds needs = pageResources->pictureNeedsOf(spread);
                s.usageBits = needs.dataKinds;
                s.languageLevel = needs.languageLevel;
            }
            const PageResourceLists& lists = pageResources->lists;
            s.fonts = lists.fontUses();
            const std::vector<uint8_t>& names = lists.fontNames();
            for (size_t at = 2; at < names.size();) {
                const std::string name = lists.fontNameAt(uint32_t(at));
                s.fontNames.push_back(psFontNameOf(name));
                at += name.size() + 1;
            }
        }
        // A font is named as the job sends it, so that a font the file supplies is listed so.
        s.fontName = [](FontUse use) {
            std::string name;
            psFontNameOfStyle(use.font, use.style, &name, nullptr);
            return name;
        };
        s.isFontInJobSet = [](const std::string& name) {
            const std::vector<std::string> sent = psJobResources().downloadedNames();
            return std::find(sent.begin(), sent.end(), name) != sent.end();
        };
        s.plateOffsets = &plateOffsets;
        s.plateFileName = [this](int16_t plate) {
            const std::string& path = plateFiles_[plate];
            const size_t slash = path.rfind('/');
            return slash == std::string::npos ? path : path.substr(slash + 1);
        };
        sections = std::move(s);
    }
    // Each plate's own file. A plate whose name another plate's file has already (a custom
    // colour named like a process plate's part, or names that differ only in what a file
    // name cannot hold) takes its number before its part, so that no plate replaces another.
    void nameDcsPlateFiles(const std::vector<int16_t>& plates, ColourTable* table) {
        std::set<std::string> used;
        for (int16_t plate : plates) {
            std::string path = plateFileReference(path_, plate, table);
            if (!path.empty() && !used.insert(path).second) {
                const size_t slash = path_.rfind('/'), dot = path_.rfind('.');
                std::string numbered = path_;
                numbered.insert(dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path_.size(),
                                "." + std::to_string(plate));
                path = plateFileReference(numbered, plate, table);
                if (!used.insert(path).second) path.clear();
            }
            plateFiles_[plate] = path;
        }
    }
    // What a DCS export's plate choice reads: the plates of its set-up, a spot one when the
    // document's plate list (stored by the export) holds it.
    SheetPlateJob dcsPlateJob() {
        const DocumentRecord* record = layoutRecordOfId(documentId_);
        ColourTable* colours = record ? colourTableOfDocument(record->documentIndex) : nullptr;
        const int32_t documentId = documentId_;
        return sheetPlateJobOf(&device_, &record_.settings, kEpsKindCode, colours, [documentId](int16_t colour) {
            const ColourUsageTable listed = documentPlateList(layoutRecordOfId(documentId));
            return listed && handleTableEntry(listed, colour) != 0;
        });
    }
    // A DCS export's plates are those a separated print of its page takes (its sheet's
    // plate choice, hook 913 included) with every plate printed as its composite prints
    // (bit 2 of its print flags): each process plate, and a spot plate only when the page
    // uses its colour. With plate files each plate's file is named.
    void chooseDcsPlates() {
        sections.plates.clear();
        plateFiles_.clear();
        if ((plateMode() != 1 && plateMode() != 2) || !writer) return;
        const uint32_t composite = writer->printFlags();
        writer->setPrintFlags(composite | kPrintSeparations);
        const int32_t count = pageEntryCount(pageReferences);
        if (count > 0) {
            PageRef first;
            std::memcpy(&first, *pageReferences, sizeof first);
            sections.plates = writer->sheetPlates(0, count - 1, first.page, count);
        }
        writer->setPrintFlags(composite);
        if (plateMode() == 1) nameDcsPlateFiles(sections.plates, sections.colours.table);
    }
    // The DOS EPS binary header comes first when the preview kind asks for it.
    bool hasDosHeader() const { return record_.options.option20 == kPreviewWithDosHeader; }
    void setPath(const std::string& path) { path_ = path; }
    const std::string& path() const { return path_; }
    int16_t page() const { return page_; }
    bool master() const { return master_; }
    std::unique_ptr<PostScriptJob> writer;

private:
    static constexpr int16_t kPreviewWithDosHeader = 1;
    static constexpr int16_t kPlatesInOwnFiles = 1;

    // The header's PostScript length and the preview's place right after the PostScript
    // (its length 0 until a preview module gives one), written over the placeholder at the
    // file's start.
    void writeDosEpsHeader() {
        PsStream* stream = currentPsStream();
        if (!stream) return;
        stream->flush();
        const uint64_t end = stream->written();
        dosHeader_ = DosEpsHeader{};
        if (!completeDosEpsHeader(dosHeader_, end)) throw OutputError(kOutputNotAccepted, kUnitEpsJob, kPostScriptTooLong, 0);
        const auto bytes = dosEpsHeaderBytes(dosHeader_);
        stream->patch(0, bytes.data(), bytes.size());
    }
    // The files of the export in their places, plate files before the composite that names
    // them. A file that cannot be put in place fails the export; the ones not yet put are
    // dropped.
    void keepFiles() {
        std::vector<std::unique_ptr<PsSink>> files = std::move(files_);
        for (auto file = files.rbegin(); file != files.rend(); ++file) {
            if (OSErr err = (*file)->finish(true)) {
                ErrorInfo info;
                info.set(kFileNotKept, __FILE__, __LINE__, nullptr);
                info.value = err;
                throw ApiError(info);
            }
            file->reset();
        }
    }

    // A DCS export's plate passes after the composite: each plate's page in a file of its
    // own (plate mode 1), or after the composite in the EPS file with its offset and length
    // written into the composite's comment (plate mode 2).
    void writePlatePasses() {
        if (plateMode() != 1 && plateMode() != 2) return;
        const int16_t previousPlate = currentPlate();
        const uint32_t composite = writer->printFlags();
        writer->setPrintFlags(composite | kPrintSeparations);
        sections.setModes(writer->outputOptions(), composite | kPrintSeparations);
        try {
            for (int16_t pass = 2; pass <= epsPassCount(); ++pass) {
                if (outputErrorWord() != 0) break;
                PsStream* stream = currentPsStream();
                if (!stream) break;
                const int16_t plate = sections.plates[size_t(pass - 2)];
                const uint64_t start = beginEpsPass(*stream, plate, pass);
                writer->writePlatePages(plate);
                writeEpsEndOfFile();
                if (plateMode() == 2) patchPlateOffset(*stream, plate, start);
            }
        } catch (...) {
            setCurrentPlate(previousPlate);
            throw;
        }
        setCurrentPlate(previousPlate);
        writer->setPrintFlags(composite);
    }
    // The preview a module makes of the finished composite (hook 562): the EPS file is put
    // in its place for the module to read, and the module writes its preview into the
    // temporary file the block names. With the DOS header the preview follows the
    // PostScript and the header says where; the file goes on in a stream of its own bytes,
    // so that the plates may follow and a failure still leaves the file that was there.
    void addEpsPreview() {
        PsStream* stream = currentPsStream();
        if (!stream || countHookHandlers(kHookEpsPreview) == 0) return;
        stream->flush();
        // The module reads the finished composite where it is being written (the file it
        // replaces stays until the whole export is written) and writes its preview into a
        // temporary made beside it.
        const std::string written = stream->sink() ? stream->sink()->pendingPath() : std::string();
        if (written.empty()) return;
        FileReplacement previewFile;
        if (FileReplacementBegin((path_ + ".preview").c_str(), &previewFile) != noErr) return;
        const String eps(written), preview(previewFile.tempPath);
        EpsPreviewBlock block;
        block.alias = eps.ref();
        block.headerSize = hasDosHeader() ? kDosEpsHeaderSize : 0;
        block.length = uint32_t(std::min<uint64_t>(stream->written(), UINT32_MAX));
        block.resolution = 72;
        block.boundingBox = epsBoundingBox(sections);
        block.code = fourCC("VDSP");
        block.preview = preview.ref();
        std::string image;
        try {
            callHookHandlers(kHookAllModules, kHookEpsPreview, &block, 0, nullptr);
            if (block.result == 0 && hasDosHeader()) {
                std::ifstream in(previewFile.tempPath, std::ios::binary);
                image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        } catch (...) {
            FileReplacementAbandon(&previewFile);
            throw;
        }
        FileReplacementAbandon(&previewFile);
        // Only a preview that reads as a TIFF picture is what the header's fields describe.
        std::unique_ptr<TiffImage> readable;
        if (image.empty() ||
            TiffImage::openMemory(reinterpret_cast<const uint8_t*>(image.data()), image.size(), &readable) != noErr)
            return;
        if (uint64_t(dosHeader_.tiffOffset) + image.size() > UINT32_MAX)
            throw OutputError(kOutputNotAccepted, kUnitEpsJob, kPostScriptTooLong, 0);
        stream->append(image.data(), image.size());
        dosHeader_.tiffLength = uint32_t(image.size());
        const auto headerBytes = dosEpsHeaderBytes(dosHeader_);
        stream->patch(0, headerBytes.data(), headerBytes.size());
    }
    // A plate pass begins: in its own file with plate files, on its plate, with the
    // document prologue. Where the plate's data starts.
    uint64_t beginEpsPass(PsStream& stream, int16_t plate, int16_t pass) {
        sections.pass = pass;
        if (plateMode() == 1) openPlateFile(stream, plate);
        const uint64_t start = stream.written() + stream.bytes.size();
        setCurrentPlate(plate);
        writeEpsDocumentPrologue(sections);
        return start;
    }
    // The file before goes in its place; a plate file already there is replaced (after the
    // user agrees, unless the job runs without questions) only once its own pass ends well.
    void openPlateFile(PsStream& stream, int16_t plate) {
        const std::string path = plateFiles_[plate];
        if (path.empty()) throw OutputError(kOutputNotAccepted, kUnitEpsJob, kPlateNameNotSet, 0);
        std::error_code error;
        const bool exists = std::filesystem::exists(path, error);
        if (error) throw OutputError(kOutputNotAccepted, kUnitEpsJob, kPlateFileUntestable, 0);
        if (exists && !(flags & (kJobWithoutInterface | kJobNoSetUpDialog))) {
            AlertParamText(1000, 0, reinterpret_cast<intptr_t>(path.c_str()), 0, 0);
            if (ShowAlert(kReplacePlateAlert) == 2)
                throw OutputError(kOutputCancelledOrFailed, kUnitEpsJob, kPlateDeclined, kOutputUserStop);
        }
        if (std::unique_ptr<PsSink> before = stream.detachSink()) files_.push_back(std::move(before));
        stream.open(path);
    }
    // The plate's offset and length over the placeholder of its comment line; a number the
    // placeholder cannot hold fails the export.
    void patchPlateOffset(PsStream& stream, int16_t plate, uint64_t start) {
        const auto found = plateOffsets.find(plate);
        if (found == plateOffsets.end()) return;
        const uint64_t end = stream.written() + stream.bytes.size();
        const std::string text = epsPlateOffsetText(start, end - start);
        if (text.empty()) throw OutputError(kOutputNotAccepted, kUnitEpsJob, kPostScriptTooLong, 0);
        stream.patch(found->second.position, text.data(), text.size());
        found->second.start = start;
    }
    int16_t documentIndex() const {
        const DocumentRecord* record = layoutRecordOfId(documentId_);
        return record ? record->documentIndex : int16_t(-1);
    }

    // The files written before the one being written, kept together at the end.
    std::vector<std::unique_ptr<PsSink>> files_;
    std::map<int16_t, std::string> plateFiles_;
    DosEpsHeader dosHeader_;

    // The first and last page of the spread that holds the page.
    void spreadPagesOf(const DocumentRecord& record, int16_t* first, int16_t* last) const {
        const PageLocation at = locatePage(record, page_, !master_, master_);
        if (at.spread == kPageNotFound || at.position == kPageNotFound) return;
        *first = int16_t(page_ - at.position);
        for (int16_t next = int16_t(page_ + 1); next > page_ && next < kAllPagesLast; ++next) {
            if (locatePage(record, next, !master_, master_).spread != at.spread) break;
            *last = next;
        }
    }

    int32_t documentId_;
    int16_t page_;
    bool master_;  // page_ is a master page's number
    std::string path_;
    EpsSettings record_{};
    FontOptions fontOptions_{kEpsKindCode};
    OutputDeviceRecord device_;
};

// The settings an EPS file is written with: the finest device's resolution and screen;
// of the first word's output bits, bit 4 as colour output (bit 0) asks, bits 2 and 3
// clear; and the print flags as the EPS options make them (so every picture in full),
// for whatever reads the job's settings while it runs.
void forceEpsSettings(PrintSettings& settings, const EpsOptions& eps) {
    settings.resolution = kEpsResolution;
    settings.halftoneFrequency = kEpsScreenFrequency;
    uint32_t options = settings.generalFlags & ~(kOptionsSecondBits | kOptionsGreyPrepared | kOptionsColourPrepared);
    if (options & kOptionsColourOutput) options |= kOptionsColourPrepared;
    settings.generalFlags = options;
    settings.outputFlags = epsPrintFlags(settings.outputFlags, eps.option22, eps.epsFlags);
}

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

// A DCS export's composite pass: the page in colour (bit 0 of the options, with bit 4 that
// goes with it and bit 3 clear), its spot colours kept for plates of their own (bit 15),
// written once as a composite (no separations) and printed whatever it holds (bit 2 of the
// print flags). Its end turns the job to the plates: separations on, colour and spot plates
// off, the print flags' bit 2 as before.
void enterDcsComposite(uint32_t* options, uint32_t* flags) {
    *options = (*options | kOptionsSpotPlates | kOptionsColourOutput | kOptionsColourPrepared) & ~kOptionsGreyPrepared;
    *flags = (*flags & ~kPrintSeparations) | kOutputBlankPages;
}

void leaveDcsComposite(uint32_t* options, uint32_t* flags, uint32_t flagsBefore) {
    *flags = (*flags & ~kOutputBlankPages) | (flagsBefore & kOutputBlankPages) | kPrintSeparations;
    *options &= ~(kOptionsSpotPlates | kOptionsColourOutput | kOptionsGreyPrepared | kOptionsColourPrepared);
}

// The custom colours that the placed EPS pictures of the exported spread name become
// colours of the document before its items are written: a CMYK text as a JCMK colour, else
// an RGB text as a JRGB colour, under its name. A colour of that name (in any case) that
// is there already stays, so a second export adds nothing. Pictures inside groups count.
void addPlacedEpsColoursOf(ItemObject* item, ColourTable* table) {
    if (!item) return;
    if (item->kind == kItemGroup) {
        for (ItemObject* member : item->members) addPlacedEpsColoursOf(member, table);
        return;
    }
    if (!isEpsPicture(item)) return;
    EpsCommentScan scan;
    if (readEpsColourInfoOfBox(item, kEpsScanColours, &scan) == 0 && scan.lists[kEpsCustomColours]) {
        const Handle list = scan.lists[kEpsCustomColours];
        const size_t size = size_t(HandleSize(list));
        for (size_t from = 0; from < size;) {
            const char* text = reinterpret_cast<const char*>(*list + from);
            const std::string entry(text, strnlen(text, size - from));
            from += entry.size() + 1;
            uint16_t components[4] = {};
            std::string name;
            const uint16_t *cmyk = nullptr, *rgb = nullptr;
            if (readCmykCustomColour(entry.c_str(), components, &name, true)) cmyk = components;
            else if (readRgbCustomColour(entry.c_str(), components, &name, true)) rgb = components;
            else continue;
            // Names are compared, and kept, to 63 characters; a name there already stays.
            name = CutToBytes(name, 63);
            newColourFromCustomColour(table, name.c_str(), cmyk, rgb, nullptr);
        }
    }
    freeEpsColourInfo(&scan);
}

void addPlacedEpsColours(int32_t documentId, int16_t page, bool master) {
    DocumentRecord* record = layoutRecordOfId(documentId);
    ColourTable* table = record ? colourTableOfDocument(record->documentIndex) : nullptr;
    if (!record || !table || !colourListOf(table)) return;
    PageRef ref;
    ref.documentId = documentId;
    ref.page = page;
    ref.master = master ? 1 : 0;
    ref.reserved = 0;
    PageLocation at{};
    SpreadRecord* spread = locatePageRef(ref, &at) ? spreadOfPageRef(ref, at) : nullptr;
    for (ItemObject* item = spread ? spread->firstItem : nullptr; item; item = item->next)
        addPlacedEpsColoursOf(item, table);
}

// The EPS file: its header with the page's bounding box, the prolog and setup and the
// page section; the kind's trailer follows and the job's end closes the file.
void writeEps(EpsJob& job) {
    // Without a file chosen in its dialog the export goes into its request's file.
    if (job.path().empty()) job.setPath(job.outputFilePath());
    if (job.path().empty()) {
        ErrorInfo info;
        info.set(kFileNotConfirmed, __FILE__, __LINE__, nullptr);
        info.value = kOutputUserStop;
        throw ApiError(info);
    }
    // A module may cancel the export before anything is written.
    askModulesToCancelOutput(kUnitEpsJob, kExportCancelled);
    PostScriptJobSetup setup;
    setup.printSettings = job.settings();
    setup.encapsulated = true;
    setup.masterPages = job.master();
    setup.colourSpace = kEpsKindCode;
    setup.printFlags = queryPictureOutputMode(jobPrintFlags(job));
    setup.outputOptions = job.settings()->generalFlags & kOptionsColourBits;
    setup.pageSections = 1;
    takePageResources(setup, job.pageResources.get());
    // An EPS file is placed by its reader: it asks for no page size.
    setup.deviceWord |= kDeviceNoPageSize;
    const SheetDocument sheet = sheetDocumentOf(layoutRecordOfId(job.documentId()));
    const Fixed scale = job.settings()->inverseScale > 0 ? job.settings()->inverseScale : 0x10000;
    // The paper holds the page, or its spread's pages side by side.
    const int64_t pages = std::max<int32_t>(1, pageEntryCount(job.pageReferences));
    setup.paperWidth = FixedDivide(Fixed(std::min<int64_t>(INT32_MAX, int64_t(sheet.pageWidth) * pages)), scale);
    setup.paperHeight = FixedDivide(sheet.pageHeight, scale);
    // The DOS header's place: the PostScript begins at byte 32, and the header is filled in
    // when the PostScript is complete.
    if (job.hasDosHeader()) {
        const auto placeholder = dosEpsHeaderBytes(DosEpsHeader{});
        setup.leadingBytes.assign(placeholder.begin(), placeholder.end());
    }
    addPlacedEpsColours(job.documentId(), job.page(), job.master());
    const bool dcs = job.plateMode() == 1 || job.plateMode() == 2;
    const uint32_t flagsBefore = setup.printFlags;
    if (dcs) enterDcsComposite(&setup.outputOptions, &setup.printFlags);
    else setup.printFlags |= kOutputBlankPages;
    job.prepareSections(setup, sheet, scale);
    setup.epsPrologue = [&job] { writeEpsDocumentPrologue(job.sections); };
    setup.epsPassEnd = [&job] { job.endEpsPass(); };
    if (dcs) setup.sheetPlates = job.dcsPlateJob();
    job.writer = std::make_unique<PostScriptJob>(job.documentId(), job.pageReferences, setup);
    job.chooseDcsPlates();
    job.writer->beginPostScriptDocument();
    try {
        job.openEpsFile(*currentPsStream());
        // A DCS export's composite pass is told to modules before and after it.
        if (dcs && countHookHandlers(kHookDcsCompositeBegins) > 0)
            callHookHandlers(kHookAllModules, kHookDcsCompositeBegins, nullptr, 0, nullptr);
        job.writer->writePageList();
        uint32_t options = job.writer->outputOptions(), flags = job.writer->printFlags();
        if (dcs) leaveDcsComposite(&options, &flags, flagsBefore);
        else flags = (flags & ~kOutputBlankPages) | (flagsBefore & kOutputBlankPages);
        job.writer->setOutputOptions(options);
        job.writer->setPrintFlags(flags);
        job.sections.setModes(options, flags);
        if (dcs && countHookHandlers(kHookDcsCompositeEnds) > 0)
            callHookHandlers(kHookAllModules, kHookDcsCompositeEnds, nullptr, 0, nullptr);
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

bool isDcsExport(const KindJob& job) {
    const auto* eps = dynamic_cast<const EpsJob*>(&job);
    return eps && (eps->plateMode() == 1 || eps->plateMode() == 2);
}

uint32_t jobPrintFlags(KindJob& job) {
    const PrintSettings* settings = job.settings();
    if (!settings) return 0;
    if (auto* eps = dynamic_cast<EpsJob*>(&job))
        return epsPrintFlags(settings->outputFlags, eps->epsOptions()->option22, eps->epsOptions()->epsFlags);
    return settings->outputFlags;
}

bool setUpEpsJob(KindJob& kindJob) {
    auto* job = dynamic_cast<EpsJob*>(&kindJob);
    if (!job || !gEpsSetUpRunner) return true;
    std::string path;
    if (!gEpsSetUpRunner(*job, &path) || path.empty()) return false;
    job->setPath(path);
    return true;
}

void writeEpsJob(KindJob& kindJob) {
    auto* job = dynamic_cast<EpsJob*>(&kindJob);
    if (!job) return;
    const ExportJobModeScope exporting;
    writeEps(*job);
}
