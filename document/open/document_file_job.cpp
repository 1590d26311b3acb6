/*
 * Reads a project or library file into layout records, writes such a file, and answers single
 * questions about a file without building its model. A read goes from the header to the part
 * directory, the file key, the project's parts and its layouts, and then to their completion;
 * byteOrder_, version_ and cipher_, set by the early steps, govern how the later ones decode. A
 * write goes nearly the other way: the key, the later layouts and the file-level parts come before
 * the first layout, which carries their part numbers, and the header comes last. The peek methods
 * open the same storage and directory, but make no records and fetch the key only where the data
 * they want is enciphered. Failures leave as thrown errors, and modules follow the work through
 * hooks.
 */
#include "document/open/document_file_job.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "document/collect/older_format_text.h"
#include "document/document_file_io.h"
#include "document/document_model.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/document_settings_record.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "document/open/complete_read.h"
#include "document/open/file_progress.h"
#include "document/open/open_document.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/project_window_context.h"
#include "fileformat/block_document_file.h"
#include "fileformat/byte_order.h"
#include "fileformat/document_codec.h"
#include "fileformat/file_error.h"
#include "fileformat/format_handler.h"
#include "fileformat/handle_guard.h"
#include "fonts/font_service.h"
#include "fonts/font_families.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "shared/shared_content_file.h"
#include "text/editing/text_selection.h"
#include "text/text_attribute_tables.h"
#include "toolbox/clock.h"
#include "toolbox/object_refs.h"
#include "toolbox/random_source.h"
#include "toolbox/resources.h"
#include "toolbox/text_string.h"
#include "undo/undo_stack.h"

namespace {

const char kSource[] = "document_file_job";
constexpr int32_t kReadLine = 56;
constexpr int32_t kWriteLine = 40;

[[noreturn]] void readFailed(int32_t code) { throw FileErrorB(code, kSource, kReadLine); }

// The stored name of a 'C' layout entry: a counted text in 256 bytes.
constexpr int32_t kCountedNameBytes = 256;
// The mask table names the mask position by the low byte of its first word; the word's own
// position and 255 are moved to these.
constexpr int32_t kMaskEntry = 0;
constexpr uint32_t kMaskReplacements[2] = {17, 113};

// Picks where the mask table keeps the positions word. Position 0 is never answered, because word
// 0 names the position and must survive when the writer stores into the table; otherwise the
// reader would compute another place. A first word of 0x1234AB00 has low byte 0 and gives 17, one
// ending in FF gives 113, and one ending in 2A gives 42. Results reach 254, so the table needs at
// least 255 words.
uint32_t maskPosition(const std::vector<uint32_t>& table) {
    const uint32_t low = table[kMaskEntry] & 0xFF;
    if (low == static_cast<uint32_t>(kMaskEntry)) return kMaskReplacements[0];
    if (low == 255) return kMaskReplacements[1];
    return low;
}

// The context of the file key: the key words combined with the program's key material.
void keyContext(DocumentCipherContext& context, const uint32_t fileKey[4]) {
    // Exclusive-or is its own inverse, so fileKeyOf below recovers the stored key words from the
    // context with the same operation. The two must change together, or files written by one
    // cannot be read through the other.
    const DocumentCipherSettings& program = documentCipherSettings();
    context.enciphers = 1;
    for (int i = 0; i < 4; ++i) context.key[i] = fileKey[i] ^ program.key[i];
}
void fileKeyOf(const DocumentCipherContext& context, uint32_t fileKey[4]) {
    const DocumentCipherSettings& program = documentCipherSettings();
    for (int i = 0; i < 4; ++i) fileKey[i] = context.key[i] ^ program.key[i];
}

// A part of the directory, selected for reading; 0 when the directory has none.
int32_t selectForReading(DocumentCodec& codec, const PartDirectory& directory, int16_t code) {
    // The part stays selected on the codec until the caller closes it with closeRead. On 0 nothing
    // is selected, so callers must test the answer before reading.
    const int32_t part = directory.partOf(code);
    if (part) codec.selectPart(part, false);
    return part;
}

void closeRead(DocumentCodec& codec, int32_t part) { DocumentCodec::checkRead(codec.file()->closePart(part)); }

// The count is not stored in the file, so reader and writer have to agree on it. The codec reads
// word by word, in the same order in which writeWords puts them out.
std::vector<uint32_t> readWords(DocumentCodec& codec, int32_t count) {
    std::vector<uint32_t> words(static_cast<size_t>(count));
    for (uint32_t& w : words) codec.read(w);
    return words;
}

// The file's own parts and the shared content's share one directory.
static_assert(kProjectModuleDataPart != kSharedContentPart && kProjectModuleDataPart != kSharedPicturesPart &&
              kProjectModuleDataPart != kSharedMembersPart);

// Document indexes are 16-bit: a file names no more layouts than the table can open.
constexpr uint32_t kMaxLayoutsOfFile = 0x7FFF / 4;


}  // namespace

// ---- observers ----

bool addReaderObserver(DocumentFileJob* reader, ReaderObserver* observer) {
    // Answers false for a null argument and for an observer that is already registered, so one
    // observer hears a progress step once however often it is added.
    if (!reader || !observer) return false;
    return reader->observers.insert(observer).second;
}

bool removeReaderObserver(DocumentFileJob* reader, ReaderObserver* observer) {
    if (!reader || !observer) return false;
    return reader->observers.erase(observer) != 0;
}

// ---- keys ----

namespace {
RandomWordsSource gRandomWordsSource = nullptr;
}  // namespace

// Hands back the source that was in force, so a caller can put it back afterwards. A null source
// makes randomWords draw from RandomBytes again.
RandomWordsSource setRandomWordsSource(RandomWordsSource source) {
    const RandomWordsSource previous = gRandomWordsSource;
    gRandomWordsSource = source;
    return previous;
}

// A zero or negative count gives an empty vector and asks no source. A failing RandomBytes throws
// rather than returning the zeroed words, which would otherwise go into the key tables as if they
// were random.
std::vector<uint32_t> randomWords(int32_t count) {
    std::vector<uint32_t> words(static_cast<size_t>(std::max(count, 0)));
    if (words.empty()) return words;
    if (gRandomWordsSource) gRandomWordsSource(words.data(), words.size());
    else if (RandomBytes(words.data(), words.size() * sizeof(uint32_t)) != noErr)
        throw FileError(ioErr, kSource, kWriteLine);
    return words;
}

// Splits value into up to four byte positions, lowest byte first, and makes them distinct and
// different from 255. A repeated byte or 255 is replaced by the highest free position counting
// down from 253. For 0x05FF05FF the bytes FF, 05, FF, 05 become 253, 5, 252, 251, packed as
// 0xFBFC05FD. Splitting that packed word again gives the same four positions, and on this the
// writer and the reader of the hidden key both rely.
std::vector<uint32_t> keyPositions(uint32_t value, int32_t count, bool pack) {
    std::vector<uint32_t> positions;
    bool taken[256] = {};
    taken[255] = true;
    int32_t falling = 253;
    for (int32_t i = 0; i < count && i < 4; ++i) {
        uint32_t p = (value >> (8 * i)) & 0xFF;
        if (taken[p]) {
            while (falling >= 0 && taken[falling]) --falling;
            // Four positions at most are handed out, so the downward search from 253 finds a free
            // one long before it could pass 0.
            p = static_cast<uint32_t>(falling);
        }
        taken[p] = true;
        positions.push_back(p);
    }
    if (!pack) return positions;
    uint32_t packed = 0;
    for (size_t i = 0; i < positions.size(); ++i) packed |= positions[i] << (8 * i);
    return {packed};
}

// ---- storage ----

DocumentStorage::DocumentStorage(int16_t referenceNumber, bool ownsFile, std::string name)
    : isFile_(true), ownsFile_(ownsFile), referenceNumber_(referenceNumber), name_(std::move(name)) {
    // The length is taken once, when the storage is made. The header check, the minimum size check
    // and the expansion budget all work from this figure, not from a later length of the file.
    int32_t length = 0;
    if (FileGetLength(referenceNumber_, &length) == noErr) size_ = length;
}

DocumentStorage::DocumentStorage(Handle memory, std::string name)
    : isFile_(false), memory_(memory), size_(memory ? HandleSize(memory) : 0), name_(std::move(name)) {}

DocumentStorage::~DocumentStorage() {
    // A reference number that came from the caller stays open, since the caller still holds it;
    // one that the job opened itself is closed here.
    if (isFile_ && ownsFile_ && referenceNumber_) FileClose(referenceNumber_);
}

// Copies the header as it is stored, with no change of byte order; loadHeader converts the fields
// that need it. The size test comes before the copy from memory and also covers a null handle,
// whose size was set to 0.
OSErr DocumentStorage::readHeaderRecord(DocumentFileHeader& header) const {
    if (size_ < static_cast<int64_t>(sizeof header)) return eofErr;
    if (!isFile_) {
        std::memcpy(&header, *memory_, sizeof header);
        return noErr;
    }
    int32_t count = sizeof header;
    return FileReadAt(referenceNumber_, 0, &count, &header);
}

std::unique_ptr<DocumentFile> DocumentStorage::makeDocumentFile(const DocumentCipherContext* cipher,
                                                                uint16_t byteOrder, uint8_t versionLetter) {
    // A document holds the header block, the directory's block and at least one more: a
    // shorter storage is damaged, and the block layer would lay out a new file over it.
    if (size_ <= int64_t(kDocumentDirectoryBlock) * BlockStream::kBlockSize) readFailed(eofErr);
    // The version letter chooses the handler, and a letter without one is reported as a bad
    // header. The budget set next grows with the stored size but never falls below a floor, so
    // that small files can still expand while a short storage cannot ask for unlimited memory.
    std::unique_ptr<FormatHandler> handler = newFormatHandler(static_cast<char>(versionLetter));
    if (!handler) readFailed(kBadHeaderCode);
    handler->setExpansionBudget(std::max<int64_t>(size_ * kOpenExpansionFactor, kOpenExpansionFloor));
    const auto order = static_cast<ByteOrderWord>(byteOrder);
    std::unique_ptr<BlockDocumentFile> file =
        isFile_ ? std::make_unique<BlockDocumentFile>(cipher, referenceNumber_, false, std::move(handler),
                                                      kDocumentDirectoryBlock, order)
                : std::make_unique<BlockDocumentFile>(cipher, memory_, false, std::move(handler),
                                                      kDocumentDirectoryBlock, order);
    // The constructor of the block file reports through openResult instead of throwing, so the
    // result must be asked before the file is handed on.
    if (OSErr err = file->stream().openResult()) readFailed(err);
    return file;
}

// ---- the job ----

DocumentFileJob::DocumentFileJob(const FileSpec* fileSpec, int16_t refNum, int8_t granted, ProjectObject* project,
                                 DocumentRecord* layout, uint32_t flags)
    : project_(project), layout_(layout), flags_(flags) {
    // With a reference number the job works on a file that the caller opened: it does not take
    // ownership, and a read-only grant is carried into the flags, from where makeLayoutRecord
    // marks the records. The file spec then serves only for the name and may be null.
    if (refNum) {
        if (PermissionIsReadOnly(granted)) flags_ |= kOpenReadOnly;
        std::string name;
        if (fileSpec) name = fileSpec->name;
        storage_ = std::make_unique<DocumentStorage>(refNum, false, name);
        return;
    }
    if (!fileSpec || !FileSpecExists(*fileSpec)) throw FileErrorB(fnfErr, kSource, kReadLine);
    int16_t ref = 0;
    int8_t given = 0;
    // Reading only: opening a document never writes to it. The document is not made
    // read-only by that; it is read whole, and a save writes a file of its own.
    if (OSErr err = FileOpenSpec(*fileSpec, kFilePermissionRead, &ref, &given))
        throw FileErrorB(err, kSource, kReadLine);
    storage_ = std::make_unique<DocumentStorage>(ref, true, fileSpec->name);
}

DocumentFileJob::DocumentFileJob(Handle memory, uint32_t flags, std::string name)
    : storage_(std::make_unique<DocumentStorage>(memory, std::move(name))), flags_(flags) {}

DocumentFileJob::~DocumentFileJob() {
    // The document file goes first because it works on the reference number or the handle that the
    // storage holds. The other order could close the file beneath it.
    documentFile_.reset();
    storage_.reset();
}

// Works once per job; headerLoaded_ is set after the read succeeded, so a failed read is tried
// again at the next call. The byte order word is taken as stored, because it decides how the
// version and the kind are converted. A kind that mapFileKind does not know leaves fileSuffix_ at
// 0, and acceptsHeader refuses the file for that.
void DocumentFileJob::loadHeader() {
    if (headerLoaded_) return;
    if (OSErr err = storage_->readHeaderRecord(header_)) readFailed(err);
    headerLoaded_ = true;
    byteOrder_ = header_.byteOrder;
    version_ = headerFieldValue(header_.versionCode, byteOrder_);
    FileKindWord kind = static_cast<FileKindWord>(headerFieldValue(static_cast<int16_t>(header_.fileKind), byteOrder_));
    uint32_t suffix = 0;
    FourCharCode type = 0;
    fileSuffix_ = 0;
    if (mapFileKind(&kind, &suffix, &type)) fileSuffix_ = suffix;
}

// Turns a failed header read into false and keeps its code in headerError_, so a caller can probe
// a file without catching anything. Acceptance needs a known byte order, a known file kind,
// version 'C' or 'D' and the signature, which is compared unconverted just as the writer stores
// it.
bool DocumentFileJob::acceptsHeader() {
    try {
        loadHeader();
    } catch (const FileError& e) {
        headerError_ = static_cast<OSErr>(e.code());
        return false;
    }
    const bool order = byteOrder_ == kLittleEndianOrder || byteOrder_ == kBigEndianOrder;
    headerAccepted_ = order && fileSuffix_ != 0 && (version_ == 'C' || version_ == 'D') &&
                      header_.signature == kDocumentSignature;
    return headerAccepted_;
}

// The job's own progress display moves first, if there is one, and the observers follow, walked
// from the back of their container to its front.
void DocumentFileJob::notifyProgress(int32_t step) {
    if (progress_) progress_->advanceProgress(step);
    for (auto it = observers.rbegin(); it != observers.rend(); ++it) (*it)->progress(step);
}

// Makes an empty record in the document table and gives it the facts known from the header. A type
// code of 0 becomes 'VDOC'. A null project is the library case: the record then joins no project
// and gets no layout key. A full table ends the read with memFullErr.
DocumentRecord* DocumentFileJob::makeLayoutRecord(ProjectObject* project, const std::string& name,
                                                  uint32_t typeCode, uint8_t flag) {
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.allocateDocumentSlot(project, typeCode ? typeCode : fourCC("VDOC"), 0);
    if (index < 0) readFailed(memFullErr);
    DocumentRecord& layout = *table.documentAtIndex(index);
    layout.documentId = table.assignDocumentId(index);
    initDocumentRecord(layout);
    layout.name.assign(name.c_str());
    layout.layoutFlag = flag;
    layout.fileKind = static_cast<uint16_t>(header_.fileKind);
    layout.versionLetter = static_cast<uint8_t>(version_);
    if (flags_ & kOpenReadOnly) layout.readOnly = 1;
    if (project) {
        project->addLayoutToProject(index, true);
        project->assignLayoutKey(index);
    }
    return &layout;
}

void DocumentFileJob::raiseModelHook(int16_t hook, uint32_t value) {
    // Without a handler no block is built. Answers other than the cancel code are turned into 0
    // below, so a module can stop the read but cannot make it fail with a code of its own.
    if (countHookHandlers(hook) == 0) return;
    ProjectReadBlock block{};
    block.value = value;
    block.version = version_;
    // A module that answers the cancel code ends the read.
    const int32_t result = callHookHandlers(kHookAllModules, hook, &block, 0,
                                            [](int16_t, int16_t, void*, int32_t answer) -> int32_t {
                                                return answer == kCancelledCode ? answer : 0;
                                            });
    if (result == kCancelledCode) readFailed(kCancelledCode);
}

void announceOpenedLayout(const DocumentRecord& layout, int16_t fileRef, int16_t version) {
    if (countHookHandlers(kHookDocumentOpened) == 0) return;
    // The volume and folder stay zero when the document was read from memory, for which
    // announceLayout passes -1, or when the file's place cannot be found. The hook is raised all
    // the same.
    LayoutOpenedBlock block{};
    FileSpec fileSpec;
    if (fileRef >= 0 && FileSpecOfRef(fileRef, &fileSpec) == noErr) {
        block.volume = fileSpec.volume;
        block.folder = static_cast<uint32_t>(fileSpec.folder);
    }
    block.documentId = static_cast<uint32_t>(layout.documentId);
    block.version = version;
    callHookHandlers(kHookAllModules, kHookDocumentOpened, &block, 0, nullptr);
}

void DocumentFileJob::announceLayout(DocumentRecord& layout) {
    announceOpenedLayout(layout, storage_->isFile() ? storage_->referenceNumber() : int16_t(-1), version_);
}

void DocumentFileJob::completeLayouts() {
    CompletionContext context;
    context.byteOrder = byteOrder_;
    context.options = flags_;
    context.versionLetter = versionLetter();
    context.keyModifiers = keyModifierState;
    context.fileSuffix = fileSuffix_;
    context.library = isLibrary();
    context.forceFirstCheckQuestion = forceCheckQuestion;
    // One answer variable serves the whole loop through the pointer in the context, so what is
    // settled for one layout can hold for the next ones instead of being asked again. It lives on
    // this stack frame: the pointer must not outlast the call.
    int8_t settingsAnswer = kSettingsNotAsked;
    context.settingsAnswer = &settingsAnswer;
    // A library has one record and an empty layoutList_, a project the reverse, so the gathered
    // list covers both. The indexes are copied before the first completion, so the loop does not
    // walk layoutList_ while that work runs.
    std::vector<DocumentIndex> read;
    if (isLibrary()) read.push_back(layout_->documentIndex);
    for (const LayoutEntry& entry : layoutList_) read.push_back(entry.index);
    for (DocumentIndex index : read) {
        context.index = index;
        completeReadLayout(context);
    }
}

// Adds the family names for which the font service has no number. The list is shared by the
// layouts of the job, and the search through it keeps a font used in several layouts from
// appearing twice. Without a font service nothing is reported missing.
void collectMissingFonts(const DocumentRecord& layout, std::vector<std::string>& out) {
    TextAttributeTables* tables = layout.model ? layout.model->textAttributeTables : nullptr;
    if (!tables || !tables->fontList1()) return;
    for (const NameListEntry& e : readNameList(tables->fontList1()))
        if (!e.family.empty() && fontServiceExists() && fontService().fontNumberOfName(e.family) == 0 &&
            std::find(out.begin(), out.end(), e.family) == out.end())
            out.push_back(e.family);
}

// Gets the file key from its part and builds the cipher context from it. This has to run before
// parts enciphered with the file are read. When the directory names no key part, cipher_ is left
// as it was.
void DocumentFileJob::readFileKey() {
    DocumentCodec codec(documentFile_.get(), project_, layout_, versionLetter(), 0, false);
    const int32_t keyPart = partDirectory_.partOf(kFileKeyPart);
    // A file without a key part is plain.
    if (!keyPart) return;
    codec.selectPart(keyPart, false);
    // Must mirror the choice that writeLayouts makes for writeFileKey: plain words for a library
    // or a 'C' file, the hidden form otherwise. If the two conditions drift apart, table words are
    // taken for key words.
    if (isLibrary() || version_ < 'D') {
        for (uint32_t& w : fileKey_) codec.read(w);
        closeRead(codec, keyPart);
    } else {
        const std::vector<uint32_t> table = readWords(codec, kHiddenKeyWords);
        closeRead(codec, keyPart);
        const int32_t maskPart = selectForReading(codec, partDirectory_, kKeyMaskPart);
        if (!maskPart) readFailed(eofErr);
        const std::vector<uint32_t> mask = readWords(codec, kHiddenKeyWords);
        closeRead(codec, maskPart);
        // Undoes writeFileKey. The mask table yields the positions word, its four bytes say where
        // the key words lie in the key table, and exclusive-or with the same word uncovers them.
        // With positions word 0xFBFC05FD, key word 0 is table[253] ^ 0xFBFC05FD and key word 1 is
        // table[5] ^ 0xFBFC05FD.
        const uint32_t positionsWord = mask[maskPosition(mask)];
        const std::vector<uint32_t> at = keyPositions(positionsWord, 4, false);
        for (int i = 0; i < 4; ++i) fileKey_[i] = positionsWord ^ table[at[static_cast<size_t>(i)]];
    }
    keyContext(cipher_, fileKey_);
    // The stamp concerns the reading of a project; a job that peeks has no project and passes over
    // it.
    if (project_) {
        if (const int32_t stampPart = selectForReading(codec, partDirectory_, kStampPart)) {
            codec.read(stampWord_);
            closeRead(codec, stampPart);
        }
    }
}

// Part 0 stands for the root part, where the first layout lies. The ids of the listed layouts go
// along, so layoutList_ must be complete before the first layout of a project is read. The
// progress share is divided evenly and rounded down: with four layouts each read moves a quarter
// of it. A library has an empty list, and the maximum with 1 avoids a division by zero.
void DocumentFileJob::readLayout(DocumentRecord& layout, int32_t part, bool modelParts) {
    DocumentReadOptions options;
    options.layoutPart = part;
    options.modelParts = modelParts;
    DocumentTable& table = documentTable();
    for (const LayoutEntry& entry : layoutList_) options.layouts.push_back(table.documentAtIndex(entry.index)->documentId);
    options.progressSpan = kItemsProgressShare / static_cast<int32_t>(std::max<size_t>(1, layoutList_.size()));
    readLayoutFile(layout, *documentFile_, versionLetter(), options);
    collectMissingFonts(layout, missingFonts_);
}

// Reads in an order that later steps depend on. The layout directory comes before the list because
// it bounds the count; the list is read and checked whole before a record is made; the records
// exist before a layout is read, since every read is given their ids; and layouts are announced
// after the last of them has been read.
void DocumentFileJob::readProjectParts() {
    DocumentFile& file = *documentFile_;
    DocumentCodec codec(&file, project_, layout_, versionLetter(), 0, false);
    if (const int32_t part = selectForReading(codec, partDirectory_, kLayoutDirectoryPart)) {
        layoutDirectory_.read(codec);
        closeRead(codec, part);
    }
    if (const int32_t part = selectForReading(codec, partDirectory_, kProjectStampsPart)) {
        // The guard frees the handle if closing the part or the length check throws. Only when
        // both have passed is the project's old history disposed and the new one released into its
        // place, so a damaged part leaves the project's history as it was.
        HandleGuard stamps;
        codec.read(stamps.h);
        closeRead(codec, part);
        // Whole stamps only; a file without the part keeps the project's own.
        if (!stamps.h || HandleSize(stamps.h) % static_cast<int32_t>(sizeof(ProjectVersionStamp))) readFailed(eofErr);
        HandleDispose(project_->versionHistory);
        project_->versionHistory = stamps.release();
    }
    // The project's module data, there before modules hear that its parts are read; files
    // before 'D' keep none.
    if (const int32_t part = version_ >= 'D' ? partDirectory_.partOf(kProjectModuleDataPart) : 0) {
        TagContainer blocks;
        readModuleDataPart(codec, part, blocks);
        project_->moduleData.takeFrom(blocks);
    }
    const int32_t listPart = selectForReading(codec, partDirectory_, kLayoutListPart);
    uint32_t count = 0;
    // A project file of one layout may hold no list: its layout is the root part.
    if (listPart) codec.read(count);
    else count = 1;
    // The count is bounded by the layouts that the directory names (each but the first
    // needs a part of its own, and the directory's entries were bounded by its part) and
    // by what the document table can open.
    if (count == 0 || count > kMaxLayoutsOfFile || count > uint32_t(layoutDirectory_.entries.size() + 1))
        readFailed(eofErr);
    notifyProgress(10);
    layoutList_.clear();
    // Holds an entry of the list until the list and the layout parts have been checked. Making
    // records straight from the file would leave some behind for a list that proves damaged
    // halfway.
    struct Stored {
        uint32_t typeCode;
        std::string name;
        uint8_t flag;
    };
    std::vector<Stored> stored;
    if (!listPart) stored.push_back({fourCC("VDOC"), storage_->name(), 0});
    for (uint32_t i = 0; listPart && i < count; ++i) {
        Stored e{};
        if (version_ >= 'D') {
            uint32_t tag = 0;
            uint8_t letter = 0;
            codec.read(tag).read(letter).read(e.typeCode);
            StringBuffer name(kMaxDocumentNameLength);
            codec.readString(name);
            codec.read(e.flag);
            // The tag is compared after the whole entry has been read; a mismatch means that the
            // position in the list is lost, so the entry is not used.
            if (tag != kLayoutEntryTag) readFailed(eofErr);
            e.name = name.str();
        } else {
            codec.read(e.typeCode);
            char counted[kCountedNameBytes] = {};
            DocumentCodec::checkRead(file.readBytes(listPart, kCountedNameBytes, counted));
            // The first byte counts the characters after it: 05 followed by "Cover" gives "Cover".
            // It is read as unsigned, so a count of 200 does not turn negative, and even 255 stays
            // inside the 256 bytes.
            const size_t length = std::min<size_t>(static_cast<uint8_t>(counted[0]), kMaxDocumentNameLength);
            e.name.assign(counted + 1, length);
        }
        stored.push_back(std::move(e));
    }
    uint32_t current = 0;
    if (listPart) {
        codec.read(current);
        // A 'C' list ends with one more word after the current position, which writeLayouts stores
        // as zero. It is read past before the part is closed.
        if (version_ < 'D') {
            uint32_t unused = 0;
            codec.read(unused);
        }
        closeRead(codec, listPart);
    }
    // A position outside the list is damage, never an index.
    if (current >= count) readFailed(eofErr);
    currentLayout_ = static_cast<int32_t>(current);
    // Every later layout has its part before anything is made.
    std::vector<int32_t> parts{0};
    for (uint32_t i = 1; i < count; ++i) {
        // The code is the position times the step of 100, so the third layout, at position 2, is
        // looked up under 200. A missing part is damage, and so is the root part, which already
        // belongs to the first layout and would otherwise be read twice.
        const int32_t part = layoutDirectory_.partOf(static_cast<int16_t>(kLayoutCodeStep * int32_t(i)));
        if (!part || part == file.rootPartId()) readFailed(eofErr);
        parts.push_back(part);
    }
    for (const Stored& e : stored) {
        DocumentRecord* record = makeLayoutRecord(project_, e.name, e.typeCode, e.flag);
        // Table indexes are kept rather than record pointers, and the record is looked up again at
        // each use. That holds even if the table moves its records while more are made.
        layoutList_.push_back({record->documentIndex, e.typeCode, e.name});
    }
    // The first layout brings the model's parts: fonts, resource and text tables,
    // dispatchers and id table.
    DocumentTable& table = documentTable();
    readLayout(*table.documentAtIndex(layoutList_[0].index), 0, true);
    raiseModelHook(kHookResourceTablesRead, ObjectRefOf(project_->model.resourceTables));
    raiseModelHook(kHookProjectPartsRead, static_cast<uint32_t>(project_->projectId));
    notifyProgress(10);
    for (size_t i = 1; i < layoutList_.size(); ++i)
        readLayout(*table.documentAtIndex(layoutList_[i].index), parts[i], false);
    for (const LayoutEntry& entry : layoutList_) announceLayout(*table.documentAtIndex(entry.index));
    notifyProgress(10);
    // Until here layout_ was not the layout to show. It now becomes the one that the list names as
    // current, and readDocument hands it to its caller.
    layout_ = table.documentAtIndex(layoutList_[static_cast<size_t>(currentLayout_)].index);
    raiseModelHook(kHookProjectRead, static_cast<uint32_t>(project_->projectId));
    notifyProgress(10);
}

// Fills the two results even when it throws: they are set to null first, then to whatever has been
// made by then, so the caller can see and dispose of a half-read project or layout. The two small
// guards below restore undo and text editing on every way out.
void DocumentFileJob::readDocument(ProjectObject*& project, DocumentRecord*& layout) {
    project = nullptr;
    layout = nullptr;
    struct UndoPause {
        UndoPause() { suspendUndo(1); }
        ~UndoPause() { suspendUndo(0); }
    } pause;
    // Text editing waits while a document is read.
    struct OpenSettling {
        OpenSettling() { textSelectionState().documentOpenSettled = 0; }
        ~OpenSettling() { textSelectionState().documentOpenSettled = 1; }
    } settling;
    if (!headerAccepted_ && !acceptsHeader()) readFailed(kBadHeaderCode);
    // Refused before a progress display or a record exists, so a silent open of such a file has
    // nothing to take back.
    if (silentOpenMode && byteOrder_ != kLittleEndianOrder) readFailed(kOtherByteOrderCode);
    {
        FileSpec fileSpec;
        const bool named = storage_->isFile() && FileSpecOfRef(storage_->referenceNumber(), &fileSpec) == noErr;
        progress_ = std::make_unique<FileProgress>(1, !silentOpenMode && !(flags_ & kOpenQuiet),
                                                   named ? &fileSpec : nullptr, version_, byteOrder_, isLibrary());
    }
    try {
        const std::string name = storage_->name().empty() ? std::string("Untitled") : storage_->name();
        if (isLibrary()) {
            layout_ = makeLayoutRecord(nullptr, name, 0, 0);
        } else {
            if (!projectRegistry) readFailed(paramErr);
            const String projectName(name.c_str());
            project_ = projectRegistry->createProject(&projectName, 2);
            if (!project_) readFailed(memFullErr);
        }
        project = project_;
        layout = layout_;
        // The document file gets the address of cipher_ while it still holds no key, and
        // readFileKey fills that same object two steps later. No other call here passes the key
        // on, so cipher_ must stay where it is for as long as the file is in use.
        documentFile_ = storage_->makeDocumentFile(&cipher_, byteOrder_, versionLetter());
        notifyProgress(10);
        partDirectory_ = readLayoutDirectory(*documentFile_, versionLetter());
        readFileKey();
        if (isLibrary()) {
            readLayout(*layout_, 0, true);
            raiseModelHook(kHookResourceTablesRead, ObjectRefOf(layout_->model->resourceTables));
        } else {
            readProjectParts();
        }
        completeLayouts();
        notifyProgress(10);
        project = project_;
        layout = layout_;
    } catch (const ApiError& e) {
        // Errors of the layers below (the file's and the model's) end the read alike.
        project = project_;
        layout = layout_;
        errorContext_ = storage_->name();
        // An error that carries code 0 is reported as paramErr, because callers would take 0 for
        // success. The name is put into errorContext_ before the throw, so a message can say which
        // document failed.
        readFailed(e.code() ? e.code() : paramErr);
    } catch (const std::bad_alloc&) {
        project = project_;
        layout = layout_;
        errorContext_ = storage_->name();
        readFailed(memFullErr);
    }
}

// ---- writing ----

DocumentFileHeader documentFileHeaderOf(uint8_t versionLetter, uint16_t byteOrder, bool library) {
    // Builds the 18-bit-free plain fields in the wanted byte order without touching a file. In the
    // swapped order letter 'D' (0x44) is stored as 0x4400, and a kind of 0x0102 would become
    // 0x0201, the cast dropping what the shift pushed above 16 bits. The order word and the
    // signature are stored the same way in both cases.
    DocumentFileHeader header{};
    const bool swapped = byteOrder != kLittleEndianOrder;
    const uint16_t kind = library ? kLibraryFileKind : kProjectFileKind;
    header.versionCode = swapped ? static_cast<int16_t>(versionLetter << 8) : static_cast<int16_t>(versionLetter);
    header.byteOrder = byteOrder;
    header.signature = kDocumentSignature;
    header.fileKind = swapped ? static_cast<uint16_t>(kind << 8 | kind >> 8) : kind;
    return header;
}

namespace {

// The document type code of the layouts written.
constexpr uint32_t kLayoutTypeCode = fourCC("VDOC");

void writeWords(DocumentCodec& codec, const std::vector<uint32_t>& words) {
    for (uint32_t w : words) codec.write(w);
}

void closeWritten(DocumentCodec& codec, int32_t part) { DocumentCodec::checkWrite(codec.file()->closePart(part)); }

// The file key: plain (four words) for 'C' and libraries, else hidden in a table of
// random words whose positions the key mask table names.
void writeFileKey(DocumentCodec& codec, const uint32_t key[4], bool hidden,
                  std::vector<std::pair<int16_t, int32_t>>& parts) {
    const int32_t keyPart = newSelectedPart(codec);
    if (!hidden) {
        writeWords(codec, std::vector<uint32_t>(key, key + 4));
        closeWritten(codec, keyPart);
        parts.push_back({kFileKeyPart, keyPart});
        return;
    }
    std::vector<uint32_t> table = randomWords(kHiddenKeyWords);
    // The random word is first brought into the packed form, whose bytes are distinct and never
    // 255, and the positions are then taken from that form. A reader knows only the packed word,
    // so both sides must derive the positions from it. Equal positions would let one key word
    // overwrite another.
    const uint32_t value = randomWords(1)[0];
    const uint32_t positionsWord = keyPositions(value, 4, true)[0];
    const std::vector<uint32_t> at = keyPositions(positionsWord, 4, false);
    for (int i = 0; i < 4; ++i) table[at[static_cast<size_t>(i)]] = key[i];
    // The entire table is combined with the positions word, not just the four key words, and this
    // has to follow the storing of the key.
    for (uint32_t& w : table) w ^= positionsWord;
    writeWords(codec, table);
    closeWritten(codec, keyPart);
    parts.push_back({kFileKeyPart, keyPart});

    std::vector<uint32_t> mask = randomWords(kHiddenKeyWords);
    // maskPosition never answers 0, so this store leaves word 0 alone and the reader arrives at
    // the same place.
    mask[maskPosition(mask)] = positionsWord;
    const int32_t maskPart = newSelectedPart(codec);
    writeWords(codec, mask);
    closeWritten(codec, maskPart);
    parts.push_back({kKeyMaskPart, maskPart});
}

}  // namespace

// ---- the writer ----

namespace {

PreviewDrawer gPreviewDrawer = nullptr;

// The program-wide stamp of the last write.
int16_t gProgramStamp = 0;

// The stamp of a write without save options: as a save's, from the tick count now.
int16_t makeStamp() { return saveTimeStampWord(TickCountMillis()); }

int16_t storageRefOf(DocumentFile& file) { return file.referenceNumber(); }

}  // namespace

PreviewDrawer setPreviewDrawer(PreviewDrawer drawer) {
    PreviewDrawer previous = gPreviewDrawer;
    gPreviewDrawer = drawer;
    return previous;
}

// Starts from the project's first layout and prefers the one in the front view if it belongs to
// this project. If that one is flagged, the search goes on to the end of the list and then from
// its start. With layouts A, B, C and a flagged B in front the answer is C; if C is flagged too,
// it is A; if all are, it stays B. Without project or layouts it is -1.
DocumentIndex currentLayoutIndex(ProjectObject* project) {
    if (!project) return -1;
    const std::vector<DocumentRecord*> layouts = project->layoutRecords();
    if (layouts.empty()) return -1;
    DocumentRecord* current = layouts.front();
    if (LayoutView* view = frontLayoutView()) {
        DocumentTable& table = documentTable();
        const DocumentIndex index = table.documentIndexOfId(view->documentId());
        DocumentRecord* front = table.isValidDocumentIndex(index) ? table.documentAtIndex(index) : nullptr;
        if (front && front->project == project) current = front;
    }
    // A layout whose flag is set is not shown first: the next one that is not flagged.
    if (current->layoutFlag) {
        const auto at = std::find(layouts.begin(), layouts.end(), current);
        for (auto it = at + 1; it != layouts.end(); ++it)
            if (!(*it)->layoutFlag) return (*it)->documentIndex;
        for (auto it = layouts.begin(); it != at; ++it)
            if (!(*it)->layoutFlag) return (*it)->documentIndex;
    }
    return current->documentIndex;
}

DocumentFileJob::DocumentFileJob(DocumentFile& output, ProjectObject* project, DocumentRecord* layout,
                                 std::vector<DocumentRecord*> layouts, SaveOptions* options,
                                 const DocumentCipherContext* cipher)
    : project_(project), layout_(layout), output_(&output), layouts_(std::move(layouts)), options_(options),
      writeCipher_(cipher) {
    // An empty list means the whole project, or the single layout when there is no project.
    // library_ is settled last, from the record's kind, so that kind must be set before the job is
    // constructed. The job keeps pointers to the output, the options and the cipher, which have to
    // outlive it.
    if (project_ && layouts_.empty()) layouts_ = project_->layoutRecords();
    if (!project_ && layout_ && layouts_.empty()) layouts_.push_back(layout_);
    if (!layout_ && !layouts_.empty()) layout_ = layouts_.front();
    library_ = !project_ && layout_ && layout_->fileKind == kLibraryFileKind;
}

void DocumentFileJob::prepareWrite() {
    // The stamp of the save that runs this write, or one of its own.
    stampWord_ = options_ ? static_cast<int16_t>(options_->timeStampWord) : makeStamp();
    gProgramStamp = stampWord_;
    // Every layout written is the project's (or, without project, has none).
    for (DocumentRecord* layout : layouts_)
        if (!layout || layout->project != project_) throw FileError(paramErr, kSource, kWriteLine);
}

// Prepares the header in memory only; writeDocument puts it into the file at the very end.
// Handlers are asked only for a write without a project, and may change the signature, the kind
// and six reserved bytes.
void DocumentFileJob::writeHeader() {
    header_ = documentFileHeaderOf(static_cast<uint8_t>(version_), kLittleEndianOrder, library_);
    if (!library_ && options_ && (options_->saveFlags & kSaveTemplate)) header_.fileKind = kTemplateFileKind;
    if (!project_ && countHookHandlers(kHookWriteHeader) > 0) {
        WriteHeaderBlock block{};
        block.referenceNumber = storageRefOf(*output_);
        block.byteOrder = header_.byteOrder;
        block.signature = header_.signature;
        block.kind = header_.fileKind;
        block.documentId = layout_ ? static_cast<uint32_t>(layout_->documentId) : 0;
        block.version = 68;
        callHookHandlers(kHookReverseModules, kHookWriteHeader, &block, 0, nullptr);
        // The parts are in 'II' whatever a handler says: a changed byte order would make
        // the file unreadable, so it is not taken.
        header_.signature = block.signature;
        header_.fileKind = block.kind;
        const int16_t word18 = block.word18;
        const uint32_t word20 = block.word20;
        // The reserved bytes take a 16-bit word and, directly after it, a 32-bit one. Copying
        // bytes avoids storing the wider word at an address that may not be aligned for it.
        std::memcpy(header_.reserved, &word18, sizeof word18);
        std::memcpy(header_.reserved + 2, &word20, sizeof word20);
    }
}

void DocumentFileJob::raiseResourceTablesHook(ResourceTables& tables) {
    if (version_ < 'D' || countHookHandlers(kHookWriteResourceTables) == 0) return;
    ProjectReadBlock block{};
    block.value = ObjectRefOf(&tables);
    block.version = version_;
    callHookHandlers(kHookAllModules, kHookWriteResourceTables, &block, 0, nullptr);
}

// Runs after a failed write as well as a successful one, with the error code or 0, so modules that
// prepared something at the write hook hear how it ended.
void DocumentFileJob::layoutWritten(int16_t result, size_t index) {
    if (countHookHandlers(kHookLayoutWritten) > 0) {
        LayoutWriteBlock block{};
        block.value = result;
        block.referenceNumber = storageRefOf(*output_);
        block.documentId = static_cast<uint32_t>(layouts_[index]->documentId);
        callHookHandlers(kHookAllModules, kHookLayoutWritten, &block, 0, nullptr);
    }
    ProgressUpdate(kProgressFull, 0);
}

void DocumentFileJob::writeLayoutParts(size_t index, DocumentWriteOptions& options) {
    DocumentRecord& layout = *layouts_[index];
    if (countHookHandlers(kHookWriteLayout) > 0) {
        LayoutWriteBlock block{};
        block.value = version_;
        block.referenceNumber = storageRefOf(*output_);
        block.documentId = static_cast<uint32_t>(layout.documentId);
        callHookHandlers(kHookAllModules, kHookWriteLayout, &block, 0, nullptr);
    }
    options.progressSpan = kItemsProgressShare / static_cast<int32_t>(std::max<size_t>(1, layouts_.size()));
    try {
        writeLayoutFile(layout, *output_, versionLetter(), options);
    } catch (const ApiError& e) {
        // The error is first told to the modules and then thrown on unchanged. A code of 0 is
        // replaced by paramErr, since 0 would tell them that the layout was written.
        layoutWritten(static_cast<int16_t>(e.code() ? e.code() : paramErr), index);
        throw;
    } catch (const std::bad_alloc&) {
        layoutWritten(memFullErr, index);
        throw;
    }
    layoutWritten(0, index);
}

int32_t DocumentFileJob::writePreviewPart() {
    DocumentCodec codec(output_, project_, layout_, versionLetter(), 0, false);
    Handle picture = nullptr;
    if (options_ && (options_->saveFlags & kSavePreview) && gPreviewDrawer) {
        // Without a project the job's own layout is drawn. The drawer's picture passes to the
        // guard below, which disposes of it once it has been written, so a drawer must return a
        // handle that it does not keep.
        const DocumentIndex current = project_ ? currentLayoutIndex(project_) : layout_->documentIndex;
        if (DocumentRecord* record = documentTable().documentAtIndex(current))
            picture = gPreviewDrawer(*record, 163, 39, 563, 339, versionLetter());
    }
    // Without a picture the part holds an empty handle.
    if (!picture) picture = HandleNew(0);
    if (!picture) throw FileError(memFullErr, kSource, kWriteLine);
    HandleGuard guard(picture);
    const int32_t part = newSelectedPart(codec);
    codec.write(picture);
    closeWritten(codec, part);
    return part;
}

// Gathers the codes and part numbers of the file-level parts in fileParts and hands them over with
// the first layout as its extra parts. That layout must therefore be written last: a part added
// after it would appear in no directory.
void DocumentFileJob::writeLayouts(const DocumentCipherContext* cipher) {
    DocumentFile& file = *output_;
    const uint8_t letter = versionLetter();
    DocumentCodec codec(&file, project_, layouts_[0], letter, 0, false);
    std::vector<std::pair<int16_t, int32_t>> fileParts;
    // Without an enciphering context no key part is written, and readFileKey takes the missing
    // part as the sign of a plain file.
    if (cipher && cipher->enciphers) {
        uint32_t key[4];
        fileKeyOf(*cipher, key);
        writeFileKey(codec, key, !library_ && letter >= 'D', fileParts);
    }
    std::vector<int32_t> ids;
    for (DocumentRecord* layout : layouts_) ids.push_back(layout->documentId);
    notifyProgress(10);
    if (!library_) {
        // The later layouts first, each in a part of its own.
        PartDirectory layoutDirectory;
        // Position 0 is left out, because the first layout goes to the root part and needs no
        // entry. The codes made here are the ones that the reader computes again from the
        // position.
        for (size_t i = 1; i < layouts_.size(); ++i) {
            DocumentWriteOptions options;
            options.layoutPart = file.newPartId();
            options.modelParts = false;
            writeLayoutParts(i, options);
            layoutDirectory.entries.push_back({static_cast<int16_t>(kLayoutCodeStep * int32_t(i)), options.layoutPart});
        }
        int32_t part = newSelectedPart(codec);
        layoutDirectory.write(codec);
        closeWritten(codec, part);
        fileParts.push_back({kLayoutDirectoryPart, part});

        // The layout shown first: the project's current one when it is written.
        uint32_t current = 0;
        // The current layout may not be among those written, and then the first is named. Writing
        // B and C while C is current stores 1; while A is current it stores 0. Either way the
        // value is below the count, which the reader insists on.
        const DocumentIndex currentIndex = currentLayoutIndex(project_);
        for (size_t i = 0; i < layouts_.size(); ++i)
            if (layouts_[i]->documentIndex == currentIndex) current = static_cast<uint32_t>(i);
        part = newSelectedPart(codec);
        codec.write(static_cast<uint32_t>(layouts_.size()));
        for (DocumentRecord* layout : layouts_) {
            if (letter >= 'D') {
                // The order and width of these fields are read back in two places,
                // readProjectParts and readLayoutList. A change here has to be made in both.
                codec.write(kLayoutEntryTag).write(letter).write(kLayoutTypeCode);
                codec.writeString(String(layout->name.c_str()));
                codec.write(layout->layoutFlag);
            } else {
                codec.write(kLayoutTypeCode);
                char counted[kCountedNameBytes] = {};
                const std::string name = layout->name.str();
                // A name is cut to 255 bytes, which is what the count byte can express and what
                // fits behind it in 256. The copy reads the count back as unsigned, because a
                // plain char may be negative from 128 upwards.
                counted[0] = static_cast<char>(std::min<size_t>(name.size(), kCountedNameBytes - 1));
                std::memcpy(counted + 1, name.data(), static_cast<uint8_t>(counted[0]));
                DocumentCodec::checkWrite(file.writeBytes(part, kCountedNameBytes, counted, 0));
            }
        }
        codec.write(current);
        if (letter < 'D') codec.write(uint32_t{0});
        closeWritten(codec, part);
        fileParts.push_back({kLayoutListPart, part});

        part = newSelectedPart(codec);
        codec.write(stampWord_);
        closeWritten(codec, part);
        fileParts.push_back({kStampPart, part});
        // The running program joins the versions that saved the project (once in a row).
        const ProjectVersionStamp* own = runningProgramStamp();
        if (own && project_ && project_->versionHistory) {
            // The program's stamp is constant, so a copy is passed on. The history is updated
            // before it is written, which puts the running program into the file that it is now
            // saving.
            ProjectVersionStamp stamp = *own;
            if (const int32_t error = project_->recordProjectVersion(&stamp, 4))
                throw FileError(error, kSource, kWriteLine);
        }
        if (Handle stamps = project_ ? project_->versionHistory : nullptr) {
            part = newSelectedPart(codec);
            codec.writeWholeHandle(stamps);
            closeWritten(codec, part);
            fileParts.push_back({kProjectStampsPart, part});
        }
        // A 'C' file keeps no module data of the project's own: what is kept stays in memory.
        if (project_ && letter >= 'D')
            if (const int32_t part = writeModuleDataPart(codec, project_->moduleData, letter))
                fileParts.push_back({kProjectModuleDataPart, part});
        fileParts.push_back({kPreviewPart, writePreviewPart()});
        if (project_) writeSharedContentParts(codec, *project_, fileParts);
    }
    notifyProgress(10);
    DocumentWriteOptions first;
    first.storyLayouts = ids;
    first.extraParts = fileParts;
    // Called back from inside the writing of the first layout. The lambda holds this job, which is
    // valid because the options do not outlive the call below.
    first.resourceListsWritten = [this](ResourceTables& tables) { raiseResourceTablesHook(tables); };
    writeLayoutParts(0, first);
}

// Refuses what cannot be written before anything is changed, then writes the body and finally the
// header. With a code step of 100, 328 layouts still pass, as the last code is 32700, while 329
// would need 32800 and exceed 32767.
void DocumentFileJob::writeDocument() {
    // More layouts than a reader takes would make a file that never opens.
    if (!output_ || layouts_.empty() || (library_ && layouts_.size() != 1) || layouts_.size() > kMaxLayoutsOfFile)
        throw FileError(paramErr, kSource, kWriteLine);
    // Each later layout's directory code is 100 times its position in 16 bits: a project
    // with more layouts than that holds is refused rather than given codes that wrap.
    if (int64_t{kLayoutCodeStep} * int64_t(layouts_.size() - 1) > INT16_MAX)
        throw FileError(paramErr, kSource, kWriteLine);
    // The save options decide the format if there are any; otherwise a library is written as 'D'
    // and a project in the version of its first layout.
    version_ = options_ ? options_->formatLetter : library_ ? 'D' : layouts_[0]->versionLetter;
    if (version_ != 'C' && version_ != 'D') throw FileError(paramErr, kSource, kWriteLine);
    if (options_) {
        options_->saveStage = kSaveStageWriting;
        if (options_->saveMode & kSaveProjectFileMode) writesCopy_ = true;
    }
    byteOrder_ = kLittleEndianOrder;
    // Modules may decline an older format that loses settings of a layout's pictures;
    // nothing is changed or written then.
    for (DocumentRecord* layout : layouts_)
        if (PictureRegistry* pictures = layout && layout->model ? documentPictureRegistry(*layout) : nullptr)
            if (const int32_t code = pictures->confirmOldFormatSave(version_, false, layout->documentIndex, nullptr))
                throw FileError(code, kSource, kWriteLine);
    // What the older format cannot hold is out of the stories while they are written and
    // back in them when the write ends, also when it fails; every road of a write comes here.
    OlderFormatPreparation older(layouts_, static_cast<uint8_t>(version_));
    // This check stands before the stamp, the header and the first part, so a refused preparation
    // leaves the output untouched.
    if (const int16_t code = older.result()) throw FileError(code, kSource, kWriteLine);
    progress_ = std::make_unique<FileProgress>(0, true, nullptr, version_);
    struct UndoPause {
        UndoPause() { suspendUndo(1); }
        ~UndoPause() { suspendUndo(0); }
    } pause;
    prepareWrite();
    notifyProgress(10);
    writeHeader();
    writeLayouts(writeCipher_);
    notifyProgress(10);
    // The body is flushed before the header goes out. If the header came first, a write that
    // failed in between could leave a file that looks complete.
    DocumentCodec::checkWrite(output_->flush());
    // The header goes last: a file whose write broke off has none and never opens.
    DocumentCodec::checkWrite(output_->writeHeaderBytes(0, sizeof header_, &header_));
    notifyProgress(10);
    progress_.reset();
}

// Writes the given layouts without a save command behind them. For a library the record's kind is
// changed for good and the project is passed as null; a layout that still belongs to a project is
// then refused by prepareWrite.
void writeDocumentFile(DocumentFile& file, const std::vector<DocumentRecord*>& layouts, ProjectObject* project,
                       uint8_t versionLetter, const DocumentCipherContext* cipher, bool library) {
    if (layouts.empty() || (library && layouts.size() != 1) || (versionLetter != 'C' && versionLetter != 'D'))
        throw FileError(paramErr, kSource, kWriteLine);
    // A library is a layout without project whose record carries the library's kind.
    if (library) layouts[0]->fileKind = kLibraryFileKind;
    // Declared before the job, which keeps a pointer to it, so it is destroyed after the job.
    SaveOptions options;
    options.formatLetter = versionLetter;
    DocumentFileJob job(file, library ? nullptr : project, layouts[0], layouts, &options, cipher);
    job.writeDocument();
}

// ---- single facts ----

void DocumentFileJob::openCodec() {
    // Peeks may follow one another on one job: the first opens the file and reads the directory,
    // and later ones find both in place.
    if (documentFile_) return;
    if (!headerAccepted_ && !acceptsHeader()) readFailed(kBadHeaderCode);
    // The provisional context: the parts after the key do not decode with it, and what
    // comes out of them is checked like any other bytes of the file.
    cipher_ = DocumentCipherContext{};
    documentFile_ = storage_->makeDocumentFile(&cipher_, byteOrder_, versionLetter());
    partDirectory_ = readLayoutDirectory(*documentFile_, versionLetter());
}

// Reads the same list as readProjectParts, with the same limits, but makes no records and drops
// the names. The directory is needed even when the caller does not ask for it, because its entries
// bound the count; hence the local one.
void DocumentFileJob::readLayoutList(uint32_t& count, std::vector<uint32_t>* typeCodes, uint32_t* current,
                                     PartDirectory* directory) {
    count = 0;
    DocumentFile& file = *documentFile_;
    DocumentCodec codec(&file, nullptr, nullptr, versionLetter(), 0, false);
    PartDirectory ownDirectory;
    PartDirectory& layouts = directory ? *directory : ownDirectory;
    if (const int32_t part = selectForReading(codec, partDirectory_, kLayoutDirectoryPart)) {
        layouts.read(codec);
        closeRead(codec, part);
    }
    const int32_t listPart = selectForReading(codec, partDirectory_, kLayoutListPart);
    if (!listPart) {
        // A project file of one layout without a list: its layout is the root part.
        count = 1;
        if (typeCodes) typeCodes->push_back(kLayoutTypeCode);
        if (current) *current = 0;
        return;
    }
    codec.read(count);
    if (count == 0 || count > kMaxLayoutsOfFile || count > uint32_t(layouts.entries.size() + 1)) readFailed(eofErr);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t typeCode = 0;
        if (version_ >= 'D') {
            uint32_t tag = 0;
            uint8_t letter = 0, flag = 0;
            codec.read(tag).read(letter).read(typeCode);
            StringBuffer name(kMaxDocumentNameLength);
            codec.readString(name);
            codec.read(flag);
            if (tag != kLayoutEntryTag) readFailed(eofErr);
        } else {
            codec.read(typeCode);
            // The 256 name bytes of a 'C' entry are stepped over, not read, but they must be
            // passed or the next type code would come from the middle of a name.
            DocumentCodec::checkRead(file.skipBytes(listPart, kCountedNameBytes));
        }
        if (typeCodes) typeCodes->push_back(typeCode);
    }
    uint32_t at = 0;
    codec.read(at);
    closeRead(codec, listPart);
    if (at >= count) readFailed(eofErr);
    if (current) *current = at;
}

// Works in local variables and sets the results at the end, so a list that proves damaged leaves
// both at 0. A library has no list and also answers 0 and 0.
void DocumentFileJob::peekLayoutCount(uint32_t& current, uint32_t& count) {
    current = 0;
    count = 0;
    openCodec();
    if (isLibrary()) return;
    uint32_t at = 0, n = 0;
    readLayoutList(n, nullptr, &at);
    current = at;
    count = n;
}

// A position past the list gives 0. For a library typeCode is left as the caller set it.
void DocumentFileJob::peekLayoutType(uint32_t position, uint32_t& typeCode) {
    openCodec();
    if (isLibrary()) return;
    uint32_t count = 0;
    std::vector<uint32_t> types;
    readLayoutList(count, &types, nullptr);
    typeCode = position < types.size() ? types[position] : 0;
}

void DocumentFileJob::readPeekKey() {
    // The flag is set after the key has been read, so a failed attempt is repeated at the next
    // peek and a successful one is not.
    if (peekKeyRead_) return;
    readFileKey();
    peekKeyRead_ = true;
}

// Answers a part number, 0 for a layout in the root part (the first one, or a library's), or -1
// for a position outside the list. Callers must test for below zero, as 0 is a valid answer. With
// useCurrent the given position is ignored.
int32_t DocumentFileJob::peekLayoutPart(uint32_t position, bool useCurrent) {
    openCodec();
    if (isLibrary()) return 0;
    uint32_t count = 0, current = 0;
    PartDirectory layouts;
    readLayoutList(count, nullptr, &current, &layouts);
    if (useCurrent) position = current;
    if (position >= count) return -1;
    if (position == 0) return 0;
    // The directory was bounded when read; a position it does not name is damage.
    const int32_t part = layouts.partOf(static_cast<int16_t>(kLayoutCodeStep * int32_t(position)));
    if (!part || part == documentFile_->rootPartId()) readFailed(eofErr);
    return part;
}

int16_t DocumentFileJob::peekLayoutHeader(uint8_t* buffer, uint32_t position, bool useCurrent) {
    const int32_t part = peekLayoutPart(position, useCurrent);
    if (part < 0) return paramErr;
    // The record is a stored handle, enciphered with the file: the key first.
    readPeekKey();
    // The record is read into a local one and copied out when that succeeded, so on a failure the
    // buffer keeps its old content. The buffer must have room for the whole record. A bad position
    // answers paramErr and a missing record resNotFound, while damage throws.
    DocumentSettingsRecord record;
    if (!readStoredSettingsRecord(*documentFile_, versionLetter(), part, &record)) return resNotFound;
    std::memcpy(buffer, &record, sizeof record);
    return noErr;
}

void DocumentFileJob::peekModuleValue(uint32_t position, FourCharCode code, uint32_t& value) {
    value = 0;
    const int32_t part = peekLayoutPart(position, false);
    if (part < 0) return;
    readPeekKey();
    HandleGuard block(readStoredLayoutModuleData(*documentFile_, versionLetter(), part, code, 0));
    // A block that is missing or shorter than four bytes leaves the value at 0; of a longer one
    // the first four bytes are taken. The guard disposes of the block in either case.
    if (block.h && HandleSize(block.h) >= static_cast<int32_t>(sizeof value)) std::memcpy(&value, *block.h, sizeof value);
}

Handle DocumentFileJob::peekPreview() {
    // Only 'II' files keep a preview that the program shows: nothing else is read.
    if (!headerAccepted_ && !acceptsHeader()) readFailed(kBadHeaderCode);
    if (isLibrary() || byteOrder_ != kLittleEndianOrder) return nullptr;
    openCodec();
    // The preview is enciphered with the file: the key first.
    readPeekKey();
    DocumentCodec codec(documentFile_.get(), nullptr, nullptr, versionLetter(), 0, false);
    const int32_t part = selectForReading(codec, partDirectory_, kPreviewPart);
    if (!part) return nullptr;
    // Owned until returned: a close that fails leaves no picture behind.
    HandleGuard picture;
    codec.read(picture.h);
    closeRead(codec, part);
    // writePreviewPart stores an empty handle when there was no picture, and this turns it back
    // into null. A real picture is released from the guard and belongs to the caller from then on.
    if (picture.h && HandleSize(picture.h) == 0) return nullptr;
    return picture.release();
}
