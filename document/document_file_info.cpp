/*
 * Describes a document file from its first bytes and its file system data, as fixed-size texts.
 * describeDocumentFile reads the header, turns version codes into positions in version tables, and
 * looks the signature up in the creator list; a module that registered the creator may then
 * replace the format text. Each part fails separately, so a file with an unreadable header can
 * still show size and date. The kind-word readers at the end use the same header but are stricter
 * about its byte order.
 */
#include "document/document_file_info.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "document/open/document_file_job.h"
#include "modules/hook_bus.h"
#include "toolbox/interface_texts.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"
#include "toolbox/text_string.h"

namespace {

constexpr FourCharCode kVersionTableType = fourCC("DOCV");
constexpr uint16_t kLittle = 0x4949;
const char* const kSizeSuffix = " KB";
const char* const kCreatorSuffix = " document";

void setText(char (&field)[256], const std::string& text) {
    std::snprintf(field, sizeof field, "%s", text.c_str());
}

// Writes from the present end of the text; what does not fit in the 256 bytes is cut off.
void appendText(char (&field)[256], const std::string& text) {
    const size_t used = std::strlen(field);
    std::snprintf(field + used, sizeof field - used, "%s", text.c_str());
}

// The text that a version table gives for a position; the unknown-version text when the
// table, the position or the string is missing.
std::string versionText(int16_t table, int32_t position) {
    std::string text;
    Handle h = ResourceGet1(kVersionTableType, table);
    if (h) {
        // The table holds one byte per position, an index into the version string list; a zero
        // byte means no text. Callers may pass a negative position, which ends in the
        // unknown-version text.
        if (position >= 0 && position < HandleSize(h) && (*h)[position] != 0) {
            char buffer[256] = {};
            LoadIndexedCString(buffer, kVersionStringList, (*h)[position]);
            text = buffer;
        }
        ResourceRelease(h);
    }
    return text.empty() ? InterfaceStringText(kUnknownVersionText) : text;
}

}  // namespace

// Works on the unsigned value so that the right shift brings in zeros and not copies of the sign
// bit: 0x4400 becomes 0x0044.
int16_t headerFieldValue(int16_t value, uint16_t order) {
    return order == kLittle ? value : static_cast<int16_t>(static_cast<uint16_t>(value) >> 8 | static_cast<uint16_t>(value) << 8);
}

// The list is returned by reference, so an added entry is seen by later lookups. The program's own
// entries must stay the first kProgramCreatorCount, because an entry's place tells whether it is a
// module's.
std::vector<DocumentCreator>& documentCreators() {
    static std::vector<DocumentCreator> creators = {
        {kDocumentSignature, "Galley", 0},          {fourCC("VKT3"), "Galley template", 0},
        {fourCC("VKL3"), "Galley library", 0},  {fourCC("VKB3"), "Galley book", 0},
        {fourCC("VKP3"), "Galley project", 0},  {fourCC("VKH3"), "Galley web document", 0},
        {fourCC("VKG3"), "Galley web template", 0},
    };
    return creators;
}

OSErr readProgramVersionIndex(int16_t ref, const DocumentFileHeader& header, int16_t* index) {
    *index = 0;
    const int16_t code = headerFieldValue(header.versionCode, header.byteOrder);
    // A negative code also ends here. Of the codes that pass, 0x3A reads at offset 16 and 0x44 at
    // offset 20.
    if (code <= 0x2F) return -1;
    int16_t value = 0;
    int32_t count = sizeof value;
    const OSErr err = FileReadAt(ref, code <= 0x3F ? 16 : 20, &count, &value);
    if (err) return err;
    if (count != sizeof value) return eofErr;
    *index = headerFieldValue(value, header.byteOrder);
    return noErr;
}

DocumentFileInfo::DocumentFileInfo(const FileSpec& file, int16_t refNum) { describeDocumentFile(file, refNum); }

void DocumentFileInfo::describeDocumentFile(const FileSpec& file, int16_t refNum) {
    // All texts are emptied first, so a file that cannot be opened shows none from an earlier
    // call.
    for (char* text : {formatVersion_, programVersion_, creator_, size_, date_}) text[0] = 0;
    fileRef_ = file;
    int16_t ref = refNum;
    // A refNum of 0 means the file is opened here and closed here; a caller's own ref is left
    // open.
    const bool opened = ref == 0;
    if (opened && FileOpenSpec(file, kFilePermissionRead, &ref, nullptr) != noErr) return;

    int32_t length = 0;
    const bool haveSize = FileGetLength(ref, &length) == noErr;
    char path[kFilePathMax] = {};
    int64_t changedAt = 0;
    const bool haveDate = FileSpecToPath(file, path) == noErr && FileModificationTime(path, &changedAt) == noErr;
    std::memset(&header_, 0, sizeof header_);
    int32_t count = sizeof header_;
    OSErr headerResult = FileReadAt(ref, 0, &count, &header_);
    // A short header counts as a failed read, which keeps the version branches below from using
    // partly filled fields.
    if (headerResult == noErr && count != static_cast<int32_t>(sizeof header_)) headerResult = eofErr;

    const uint16_t order = header_.byteOrder;
    const bool little = order == kLittle;
    const int16_t code = headerFieldValue(header_.versionCode, order);
    const bool book = static_cast<uint16_t>(headerFieldValue(static_cast<int16_t>(header_.fileKind), order)) == kBookFileKind;
    int16_t programIndex = 0;
    const bool haveIndex = headerResult == noErr && !book && readProgramVersionIndex(ref, header_, &programIndex) == noErr;

    // The shift rounds down to whole kilobytes: 1535 bytes give 1, and 1023 give 0.
    if (haveSize) setText(size_, std::to_string(length >> 10) + kSizeSuffix);
    if (haveDate) {
        std::tm parts{};
        const std::time_t at = static_cast<std::time_t>(changedAt);
        // The date is shown in UTC, not in local time.
        gmtime_r(&at, &parts);
        char text[32] = {};
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
        setText(date_, text);
    }
    const std::string marker = InterfaceStringText(kBigEndianMarkerText);
    if (headerResult == noErr) {
        if (code < 0) {
            setText(formatVersion_, InterfaceStringText(kUnknownVersionText));
        } else if (book) {
            setText(formatVersion_, versionText(132, code - 11));
            if (!little) appendText(formatVersion_, marker);
        } else if (!little && code >= 0x20 && code <= 0x44) {
            // Code 0x3A with the document signature moves back one position: 58 - 32 - 1 = 25, the
            // same text as code 0x39. The signature is compared unswapped because it is in memory
            // order in both byte orders.
            const bool oldSignature = code == 0x3A && header_.signature == kDocumentSignature;
            setText(formatVersion_, versionText(128, code - 32 - (oldSignature ? 1 : 0)));
        } else if (little && code >= 0x3A && code <= 0x44) {
            setText(formatVersion_, versionText(130, code - 58));
        } else if (little && (code == 0x38 || code == 0x39)) {
            // These two codes take positions 0 and 1 of the table, which 0x3A and 0x3B also use.
            setText(formatVersion_, versionText(130, code - 56));
        } else {
            setText(formatVersion_, InterfaceStringText(kUnknownVersionText));
        }
        if (!book) {
            if (haveIndex && programIndex >= 1 && programIndex <= 13) {
                // The same step back as for the format: index 6 gives 6 - 1 - 1 = 4, the position
                // of index 5.
                const int32_t oldSignature = !little && programIndex == 6 && header_.signature == kDocumentSignature;
                setText(programVersion_, versionText(little ? 131 : 129, programIndex - 1 - oldSignature));
            } else {
                setText(programVersion_, InterfaceStringText(kUnknownVersionText));
            }
            // The marker goes on the format text, even when that is the unknown-version text.
            // Books got theirs above.
            if (!little) appendText(formatVersion_, marker);
        }
    }

    // The creator: the signature the file carries, in the creator table.
    size_t moduleCreator = 0;
    // The format text is still empty when the header could not be read, and then there is no
    // signature to look up.
    if (formatVersion_[0]) {
        const auto& creators = documentCreators();
        for (size_t i = 0; i < creators.size(); ++i) {
            if (creators[i].code != header_.signature) continue;
            setText(creator_, creators[i].name + kCreatorSuffix);
            // 0 can stand for no module creator, since entry 0 is one of the program's own.
            if (i >= kProgramCreatorCount) moduleCreator = i;
            break;
        }
    }
    // A file opened here is closed before the module is called.
    if (opened) FileClose(ref);

    if (moduleCreator && documentCreators()[moduleCreator].moduleId) {
        const int16_t module = moduleIndexOf(documentCreators()[moduleCreator].moduleId);
        if (module > 0) {
            char copy[256] = {};
            // The module works on a copy, so its text counts only when it sets answer. The
            // reference is released before the copy goes out of scope, and the last byte is set to
            // zero in case the module filled the whole buffer.
            std::memcpy(copy, formatVersion_, sizeof copy);
            FileVersionTextBlock block{};
            block.creator = header_.signature;
            block.text = ObjectRefOf(copy);
            block.byteOrder = order;
            callHookHandlers(module, kHookFileVersionText, &block, 0, nullptr);
            ObjectRefRelease(copy);
            copy[sizeof copy - 1] = 0;
            if (block.answer) setText(formatVersion_, copy);
        }
    }
}

void DocumentFileInfo::formatVersionTextOf(String& out) const { out = String(formatVersion_); }
void DocumentFileInfo::programVersionTextOf(String& out) const { out = String(programVersion_); }
void DocumentFileInfo::creatorTextOf(String& out) const { out = String(creator_); }
void DocumentFileInfo::sizeTextOf(String& out) const { out = String(size_); }
void DocumentFileInfo::dateTextOf(String& out) const { out = String(date_); }

int32_t readFileKindWordAt(int16_t ref, uint16_t* kind) {
    DocumentFileHeader header{};
    int32_t count = sizeof header;
    const OSErr err = FileReadAt(ref, 0, &count, &header);
    // A file shorter than a header has no kind; one whose byte order is neither 'II' nor
    // 'MM' is no document, and its kind word means nothing.
    if (err && err != eofErr) return err;
    // The byte count decides, not the error: eofErr together with all 16 bytes is still a complete
    // header.
    if (count != static_cast<int32_t>(sizeof header)) return eofErr;
    const auto order = static_cast<ByteOrderWord>(header.byteOrder);
    if (order != kLittleEndianOrder && order != kBigEndianOrder) return kBadHeaderCode;
    // A caller that passes null for kind only checks that the header is complete and has a known
    // byte order.
    if (kind) {
        const uint16_t stored = header.fileKind;
        *kind = static_cast<uint16_t>(headerFieldValue(static_cast<int16_t>(stored), order));
    }
    return 0;
}

int32_t readFileKindWord(const FileSpec& file, uint16_t* kind) {
    int16_t ref = 0;
    if (const OSErr err = FileOpenSpec(file, kFilePermissionRead, &ref)) return err;
    const int32_t result = readFileKindWordAt(ref, kind);
    FileClose(ref);
    return result;
}
