/*
 * Reads the settings header, style sheets, lists, dashes and hyphenation sets of older document
 * files and turns them into working records. readOldHeader opens the file and gives the header
 * with its version and byte order; the readers of the later parts draw on an OlderPartSource,
 * which hands out parts one after another, so they must be called in the order the parts are
 * stored. Records are sized, swapped to host order, then expanded and collected in a new block or
 * a resource list. The scramble flag and the read stage are program-wide state. The remaining
 * functions pack gapped records, upgrade colour lists and notify a layout's listeners.
 */
#include "document/open/older_documents.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "colour/colour_lookup.h"
#include "colour/colour_spec_records.h"
#include "document/document_record.h"
#include "document/document_settings_record.h"
#include "document/layout_view.h"
#include "document/rulers.h"
#include "document/startup_stage.h"
#include "fileformat/byte_swap.h"
#include "toolbox/files.h"
#include "fileformat/handle_guard.h"
#include "resources/resource_list.h"
#include "resources/stored_record_forms.h"
#include "toolbox/fixed_math.h"
#include "toolbox/narrowing.h"

namespace {

// One piece of a stored record: where it starts in the stored form and how long it is.
struct Piece {
    int32_t from;
    int32_t length;
};

// The bytes of a name that ends at its first zero, that zero included and padded to an
// even length; 0 when the name does not end before limit.
int32_t paddedNameLength(const uint8_t* name, int32_t limit) {
    // A negative limit would turn into a huge size_t, so it is raised to 0, which finds no end and
    // gives 0.
    const void* end = std::memchr(name, 0, static_cast<size_t>(std::max<int32_t>(limit, 0)));
    if (!end) return 0;
    const int32_t length = static_cast<int32_t>(static_cast<const uint8_t*>(end) - name) + 1;
    // Four characters and their zero make 5 and round up to 6; three characters make 4 and stay.
    // The padding byte is not tested against limit, so callers compare the result with the space
    // left.
    return (length + 1) & ~1;
}

// Packs every record of the block: the pieces in order, then the name from nameFrom
// (fixedName bytes long, or a zero-ended name when fixedName is 0; no name when nameFrom
// is 0). The block is only changed once every record has been found whole.
OSErr compactRecords(Handle records, const std::vector<Piece>& pieces, int32_t nameFrom, int32_t fixedName) {
    if (!records) return paramErr;
    const int32_t size = HandleSize(records);
    const auto* in = reinterpret_cast<const uint8_t*>(*records);
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(size));
    int64_t at = 0;
    while (at < size) {
        // The end of the fixed part: the furthest end of a piece, or the start of the name if that
        // lies further. It is checked before the name is searched, so the search starts inside the
        // block or exactly at its end.
        int64_t recordEnd = at + (nameFrom ? nameFrom : 0);
        for (const Piece& p : pieces) recordEnd = std::max<int64_t>(recordEnd, at + p.from + p.length);
        if (recordEnd > size) return paramErr;
        int32_t nameLength = 0;
        if (nameFrom) {
            nameLength = fixedName ? fixedName
                                   : paddedNameLength(in + at + nameFrom, static_cast<int32_t>(size - at - nameFrom));
            // A length of 0 means that the name has no end. The second test catches a fixed-length
            // name, or the padding byte of a zero-ended one, that runs past the block.
            if (nameLength == 0 || at + nameFrom + nameLength > size) return paramErr;
        }
        for (const Piece& p : pieces) out.insert(out.end(), in + at + p.from, in + at + p.from + p.length);
        out.insert(out.end(), in + at + nameFrom, in + at + nameFrom + nameLength);
        // Steps by the stored length, gaps included, not by the packed length just written.
        at = nameFrom ? at + nameFrom + nameLength : recordEnd;
    }
    // With the piece lists used below the packed form is shorter than the stored one, so it fits
    // the block before the block shrinks.
    if (!out.empty()) std::memcpy(*records, out.data(), out.size());
    HandleSetSize(records, static_cast<int32_t>(out.size()));
    return noErr;
}

constexpr int32_t kColourListHeadBytes = 34;
constexpr uint8_t kColourListCurrentFormat = 4;

// Stored head length by format. Heads shorter than the current record are padded with zeros when
// they are upgraded, so the fields behind them start cleared.
int32_t colourHeadBytes(uint8_t format) { return format == 0 ? 40 : format <= 2 ? 48 : kColourSpecRecordBytes; }

// The records of the block in format 4: false when the block is damaged.
bool upgradedColourRecords(Handle block, std::vector<uint8_t>& out) {
    const int32_t size = HandleSize(block);
    if (size < kColourListHeadBytes) return false;
    const auto* in = reinterpret_cast<const uint8_t*>(*block);
    const uint8_t format = in[0];
    const int32_t count = in[1];
    if (format > kColourListCurrentFormat) return false;
    const int32_t head = colourHeadBytes(format);
    out.assign(in, in + kColourListHeadBytes);
    int32_t at = kColourListHeadBytes;
    for (int32_t i = 0; i < count; ++i) {
        // Each record is tested before it is read, because the count byte may promise more records
        // than the block holds.
        if (at + head > size) return false;
        const int32_t name = paddedNameLength(in + at + head, size - at - head);
        if (name == 0 || at + head + name > size) return false;
        std::vector<uint8_t> record(in + at, in + at + head);
        record.resize(kColourSpecRecordBytes, 0);
        auto* r = reinterpret_cast<ColourSpecRecord*>(record.data());
        if (format <= 2) {
            // Values of 5 and above drop by 4 and all lower ones become 1, so 7 becomes 3 and 4
            // becomes 1.
            if (format == 0) {
                // The oldest lists kept the kind of colour one step further up and no
                // halftone choice.
                r->flagBits[0] = r->flagBits[0] >= 5 ? static_cast<uint8_t>(r->flagBits[0] - 4) : 1;
                r->halftoneCode = 45;
            }
            // For formats 1 and 2 this overwrites bytes that were stored in the 48-byte head; for
            // format 0 they are already zero from the resize.
            std::memset(record.data() + 40, 0, 8);
            r->end = -1;
        } else {
            r->flagBit4 = 0;
            std::memset(record.data() + 42, 0, 6);
        }
        // This also covers format 3, whose head has the current length but whose lab values are
        // not kept. A selector other than 0 or 1 forces legacyFlag to 1; otherwise the stored flag
        // stays.
        if (format < kColourListCurrentFormat) {
            std::memset(r->lab, 0, sizeof r->lab);
            r->legacyFlag = (r->selector != 0 && r->selector != 1) ? 1 : r->legacyFlag;
        }
        out.insert(out.end(), record.begin(), record.end());
        out.insert(out.end(), in + at + head, in + at + head + name);
        at += head + name;
    }
    // Only the format byte of the copied list head changes; the count still holds, as one record
    // went out for each one read. Bytes behind the last counted record are dropped.
    out[0] = kColourListCurrentFormat;
    return true;
}

constexpr uint8_t kVersion64 = 64;
constexpr int16_t kTemplateOlderHyphenation = 48;
constexpr int16_t kTemplateOlderDash = 54;
constexpr int16_t kTemplateOlderList = 55;

// The part of the version's kind, swapped from the Mac form by the template unless the
// file is 'II'; paramErr when it is not whole records of the size.
// The 'VKWa' variant's named records lose their gaps first when compactVariant is set.
OSErr readOlderRecords(OlderPartSource& file, int16_t swapTemplate, int32_t recordSize, HandleGuard& part,
                       bool compactVariant = false) {
    if (OSErr err = file.readPart(olderPartKind(file.versionLetter()), &part.h)) return err;
    if (!part.h) return noErr;
    // Packing must come before the size check. From version '?' on a stored record of 84 + 64 =
    // 148 bytes becomes 24 + 3 * 8 + 64 = 112, and only the packed length divides by the record
    // size.
    if (compactVariant && file.variantFile())
        if (OSErr err = compactNamedRecords84(part.h, file.versionLetter())) return err;
    if (HandleSize(part.h) % recordSize != 0) return paramErr;
    if (file.byteOrder() != kLittleEndianOrder) swapHandleByTemplateWidths(part.h, swapTemplate, 1);
    return noErr;
}

// Copies the record out, so changes to the copy leave the block alone and alignment does not
// matter. The index is not checked, and the step is sizeof(Record), which must equal the size
// given to recordCount.
template <class Record>
Record recordAt(Handle block, int32_t index) {
    Record r;
    std::memcpy(&r, *block + index * static_cast<int32_t>(sizeof(Record)), sizeof r);
    return r;
}

// A null block, as an empty part gives, counts as no records, so the loops over it need no test of
// their own. A partial record at the end is not counted.
int32_t recordCount(Handle block, int32_t size) { return block ? HandleSize(block) / size : 0; }

// A cleared block of count records of the size; null when it cannot be had, or would be
// larger than a block holds.
Handle newRecordBlock(int32_t count, size_t size) {
    // The product is formed in 64 bits, so that a large count is refused instead of wrapping to a
    // small block that the callers would overrun.
    const int64_t bytes = int64_t(count) * int64_t(size);
    return bytes > INT32_MAX ? Handle() : HandleNewClear(static_cast<int32_t>(bytes));
}

}  // namespace

int16_t olderReadStage = 0;
uint8_t headerScrambleFlag = 0;

int32_t olderHeaderBlockSize(uint8_t versionLetter, ByteOrderWord order) {
    if (versionLetter <= '/') return 0;
    const bool little = order == kLittleEndianOrder;
    // The change from 272 to 312 bytes came at different versions for the two byte orders: version
    // 60 gives 272 for 'II' but 312 for 'MM'.
    if ((!little && versionLetter < ':') || (little && versionLetter <= '=')) return 272;
    return versionLetter < kVersion64 ? 312 : static_cast<int32_t>(sizeof(DocumentSettingsRecord));
}

namespace {

constexpr int16_t kTemplateSettings = 46, kTemplateSettings63 = 39, kTemplateSettingsOldest = 14,
                  kTemplateSettingsOlder = 4;
// This offset and the seed offset count in the block after unscrambling and swapping, not in the
// stored bytes.
constexpr int32_t kCipherFlagByte = 265;
constexpr uint8_t kCipherFlag = 0x10;
constexpr int32_t kCipherSeedOffset = 368;

// Goes by the version alone: up to 58 template 14, 59 to 62 template 4, 63 template 39, and from
// 64 on template 46.
int16_t headerTemplate(uint8_t versionLetter) {
    if (versionLetter >= kVersion64) return kTemplateSettings;
    if (versionLetter == '?') return kTemplateSettings63;
    return versionLetter < ';' ? kTemplateSettingsOldest : kTemplateSettingsOlder;
}

// The header block of the open file, read behind the 16-byte header.
OSErr readHeaderBlock(int16_t ref, uint8_t version, ByteOrderWord order, Handle* block, DocumentCipherContext* cipher) {
    const int32_t size = olderHeaderBlockSize(version, order);
    // Leaves both outputs untouched; readOldHeader has already set them to null and to a context
    // that does not encipher.
    if (size == 0) return noErr;
    HandleGuard read(HandleNewClear(size));
    if (!read.h) return memFullErr;
    int32_t count = size;
    if (OSErr err = FileReadAt(ref, int32_t(sizeof(DocumentFileHeader)), &count, *read.h)) return err;
    return decodeOldHeaderBlock(reinterpret_cast<const uint8_t*>(*read.h), size, version, order, block, cipher);
}

}  // namespace

OSErr decodeOldHeaderBlock(const uint8_t* stored, int64_t available, uint8_t version, ByteOrderWord order,
                           Handle* block, DocumentCipherContext* cipher) {
    *block = nullptr;
    *cipher = makeCipherContext(false);
    const int32_t size = olderHeaderBlockSize(version, order);
    if (size == 0) return noErr;
    if (available < size) return eofErr;
    HandleGuard read(HandleNewClear(size));
    if (!read.h) return memFullErr;
    auto* bytes = reinterpret_cast<uint8_t*>(*read.h);
    std::memcpy(bytes, stored, static_cast<size_t>(size));
    // The offsets are those of the stored bytes, so this must run before the swap moves any byte.
    // The cast keeps the low eight bits: byte 258 is combined with 2.
    if (headerScrambleFlag)
        for (int32_t i = 0; i < size; ++i) bytes[i] ^= static_cast<uint8_t>(i);
    if (order != kLittleEndianOrder) swapBytesByTemplate(bytes, headerTemplate(version), size, 1);
    // Bit 0 is tested in the swapped block. When it is clear the stage keeps its earlier value,
    // which is 2 when the call comes through readOldHeader.
    if (bytes[6] & 0x01) olderReadStage = kOlderMarkedRead;
    // The four seeds fill bytes 368 to 383, so the block must reach beyond 384; of the three sizes
    // only 492 does.
    if (version >= 'B' && size > kCipherSeedOffset + 16 && (bytes[kCipherFlagByte] & kCipherFlag)) {
        // The key: the document's four seeds combined with the program's key.
        *cipher = makeCipherContext(true);
        // The seeds are already in host order here, so the same seed values give the same key from
        // an 'MM' and an 'II' file.
        for (int i = 0; i < 4; ++i) {
            uint32_t seed;
            std::memcpy(&seed, bytes + kCipherSeedOffset + 4 * i, sizeof seed);
            cipher->key[i] = cipher->key[i] ^ seed;
        }
    }
    *block = read.release();
    return noErr;
}

int16_t olderHeaderTemplate(uint8_t versionLetter) { return headerTemplate(versionLetter); }

OSErr readOldHeader(const FileSpec& file, DocumentFileHeader& header, Handle* headerBlock, int16_t* refNum,
                    DocumentCipherContext* cipher) {
    *headerBlock = nullptr;
    *refNum = 0;
    *cipher = makeCipherContext(false);
    if (!FileSpecExists(file)) return fnfErr;
    int16_t ref = 0;
    if (OSErr err = FileOpenSpec(file, kFilePermissionRead, &ref)) return err;
    int32_t count = sizeof header;
    OSErr err = FileReadAt(ref, 0, &count, &header);
    if (!err) {
        olderReadStage = kOlderHeaderRead;
        const auto order = static_cast<ByteOrderWord>(header.byteOrder);
        const int16_t version = headerFieldValue(header.versionCode, header.byteOrder);
        // The range is tested before the version is cut to eight bits; otherwise 300 would pass as
        // version 44.
        if ((order != kLittleEndianOrder && order != kBigEndianOrder) || version < 0 || version > 0xFF) err = paramErr;
        else err = readHeaderBlock(ref, static_cast<uint8_t>(version), order, headerBlock, cipher);
    }
    // The header block needs no release here: it is set only as the last step of a successful
    // decode, so it is still null after any error. On success the open file and the block pass to
    // the caller.
    if (err) {
        FileClose(ref);
        *cipher = makeCipherContext(false);
        return err;
    }
    *refNum = ref;
    return noErr;
}

int16_t olderPartKind(uint8_t versionLetter) { return versionLetter < 'B' ? 3 : 4; }

namespace {

constexpr int16_t kTemplateOlderParagraphStyle = 47;
constexpr int16_t kTemplateOlderCharacterStyle = 61;
constexpr int16_t kTemplateTabStop = 62;
// Version 64 style records lack the four bytes at this offset.
constexpr int32_t kVersion64StyleGap = 76;
constexpr int32_t kVersion64StyleGapBytes = 4;

// The part of style records, version 64's grown to the later size, swapped unless 'II'.
OSErr readStyleRecords(OlderPartSource& file, int16_t swapTemplate, int32_t recordSize, HandleGuard& part) {
    const uint8_t version = file.versionLetter();
    if (OSErr err = file.readPart(olderPartKind(version), &part.h)) return err;
    if (!part.h) return noErr;
    // The missing bytes go in before the swap, so that the template meets records of the later
    // layout. For paragraph styles a 240-byte record grows to 244: bytes 0 to 75 stay, 76 to 79
    // are zero, and 76 to 239 move to 80 to 243.
    if (version == kVersion64) {
        const int32_t stored = recordSize - kVersion64StyleGapBytes;
        const int32_t size = HandleSize(part.h);
        if (size % stored != 0) return paramErr;
        const int32_t n = size / stored;
        // The grown size must fit the 32-bit size of a block, which the stored size alone does not
        // ensure.
        if (int64_t(n) * recordSize > INT32_MAX) return memFullErr;
        std::vector<uint8_t> grown(static_cast<size_t>(n) * static_cast<size_t>(recordSize), 0);
        const auto* in = reinterpret_cast<const uint8_t*>(*part.h);
        for (int32_t i = 0; i < n; ++i) {
            uint8_t* out = grown.data() + static_cast<size_t>(i) * static_cast<size_t>(recordSize);
            std::memcpy(out, in + i * stored, kVersion64StyleGap);
            std::memcpy(out + kVersion64StyleGap + kVersion64StyleGapBytes, in + i * stored + kVersion64StyleGap,
                        static_cast<size_t>(stored - kVersion64StyleGap));
        }
        // Resizing may move the block, so the pointer in must not be used after this; the data
        // comes from grown.
        if (OSErr err = HandleSetSizeChecked(part.h, static_cast<int32_t>(grown.size()))) return err;
        if (!grown.empty()) std::memcpy(*part.h, grown.data(), grown.size());
    }
    if (HandleSize(part.h) % recordSize != 0) return paramErr;
    if (file.byteOrder() != kLittleEndianOrder) swapHandleByTemplateWidths(part.h, swapTemplate, 1);
    return noErr;
}

// Frees the tab stops the working paragraph records of the block own, and the block.
void disposeParagraphStyles(Handle styles) {
    if (!styles) return;
    const int32_t n = HandleSize(styles) / static_cast<int32_t>(sizeof(ParagraphStyleRecord));
    // After a failure part of the way through a read, the records not yet filled are still zeros,
    // so this relies on releaseParagraphTabs accepting a cleared record.
    for (int32_t i = 0; i < n; ++i) {
        ParagraphStyleRecord record = recordAt<ParagraphStyleRecord>(styles, i);
        releaseParagraphTabs(record);
    }
    HandleDispose(styles);
}

// The tab stops that follow a paragraph style that counts any: whole stops only, in host
// order.
OSErr readTabStops(OlderPartSource& file, uint16_t count, std::vector<TabStop>& tabs) {
    tabs.clear();
    // A style without tab stops has no part of its own; reading one here would take the part of
    // the next style.
    if (count == 0) return noErr;
    HandleGuard part;
    if (OSErr err = file.readPart(olderPartKind(file.versionLetter()), &part.h)) return err;
    if (!part.h) return noErr;
    if (file.byteOrder() != kLittleEndianOrder) swapHandleByTemplateWidths(part.h, kTemplateTabStop, 1);
    // The smaller of the two counts wins: a style that counts 5 stops with a block of 3 gets 3.
    const int32_t n = std::min<int32_t>(count, HandleSize(part.h) / static_cast<int32_t>(sizeof(TabStop)));
    for (int32_t i = 0; i < n; ++i) tabs.push_back(recordAt<TabStop>(part.h, i));
    return noErr;
}

}  // namespace

OSErr readOldStyleSheets(OlderPartSource& file, Handle* paragraphStyles, Handle* characterStyles) {
    // What a previous read gave goes first.
    disposeParagraphStyles(*paragraphStyles);
    HandleDispose(*characterStyles);
    *paragraphStyles = nullptr;
    *characterStyles = nullptr;
    const uint8_t version = file.versionLetter();
    // Returning here takes no part from the file, so the source still stands at the same part for
    // the next reader. The readers below do the same for versions outside their range.
    if (version < kVersion64 || version > 'B') return noErr;
    HandleGuard paragraphPart, characterPart;
    if (OSErr err = readStyleRecords(file, kTemplateOlderParagraphStyle, kPackedParagraphStyleSize, paragraphPart))
        return err;
    const int32_t paragraphs = recordCount(paragraphPart.h, kPackedParagraphStyleSize);
    Handle working = newRecordBlock(paragraphs, sizeof(ParagraphStyleRecord));
    if (!working) return memFullErr;
    std::vector<TabStop> tabs;
    for (int32_t i = 0; i < paragraphs; ++i) {
        PackedParagraphStyle packed = recordAt<PackedParagraphStyle>(paragraphPart.h, i);
        OSErr err = readTabStops(file, packed.tabCount, tabs);
        ParagraphStyleRecord record;
        if (!err) {
            // The count is lowered to the stops really read, so that it agrees with the array
            // passed along with it.
            packed.tabCount = static_cast<uint16_t>(tabs.size());
            err = expandParagraphStyle(packed, tabs.data(), record);
        }
        if (err) {
            disposeParagraphStyles(working);
            return err;
        }
        // The byte copy hands the record's tab stops over to the block. They must not be released
        // through the local record, and the block must go through disposeParagraphStyles, since
        // HandleDispose alone would lose them.
        std::memcpy(*working + i * static_cast<int32_t>(sizeof record), &record, sizeof record);
    }
    OSErr err = readStyleRecords(file, kTemplateOlderCharacterStyle, kPackedCharacterStyleSize, characterPart);
    const int32_t characters = recordCount(characterPart.h, kPackedCharacterStyleSize);
    // No block is asked for after a read error, and the next test then keeps that error instead of
    // replacing it with memFullErr.
    Handle characterWorking = err ? Handle() : newRecordBlock(characters, sizeof(CharacterStyleRecord));
    if (!err && !characterWorking) err = memFullErr;
    // This is the last point of failure, and both outputs are still null here; they are set
    // together once the character styles are expanded.
    if (err) {
        disposeParagraphStyles(working);
        return err;
    }
    for (int32_t i = 0; i < characters; ++i) {
        CharacterStyleRecord record;
        expandCharacterStyle(recordAt<PackedCharacterStyle>(characterPart.h, i), record);
        record.header.styleFlags |= kStyleFlagCharacterStyle;
        std::memcpy(*characterWorking + i * static_cast<int32_t>(sizeof record), &record, sizeof record);
    }
    *paragraphStyles = working;
    *characterStyles = characterWorking;
    return noErr;
}

OSErr readOldLists(OlderPartSource& file, ResourceList& lists) {
    const uint8_t version = file.versionLetter();
    if (version < kVersion64 || version > 'C') return noErr;
    HandleGuard part;
    if (OSErr err = readOlderRecords(file, kTemplateOlderList, kPackedListRecordSize, part)) return err;
    for (int32_t i = 0; i < recordCount(part.h, kPackedListRecordSize); ++i) {
        // The record is a copy, so the change to its levels does not reach the part.
        PackedListRecord packed = recordAt<PackedListRecord>(part.h, i);
        // Before 'B' the kind of a used level's style was not stored.
        if (version < 'B')
            for (PackedListLevel& level : packed.levels)
                if (level.style != 0) level.styleKind = 0;
        ListDefinitionRecord record;
        expandListRecord(packed, record);
        if (lists.addRawRecord(&record, -1, nullptr) != kResourceDone) return paramErr;
    }
    return noErr;
}

OSErr addOldDashStripes(Handle records, ResourceList& dashes) {
    // A direct caller may pass a block that is not whole records: 600 bytes add two records of
    // 252, and the last 96 bytes are ignored.
    for (int32_t i = 0; i < recordCount(records, kPackedDashRecordSize); ++i)
        if (!addPackedDash(dashes, recordAt<PackedDashRecord>(records, i))) return paramErr;
    return noErr;
}

OSErr readOldDashes(OlderPartSource& file, ResourceList& dashes) {
    const uint8_t version = file.versionLetter();
    if (version < kVersion64 || version > 'C') return noErr;
    HandleGuard part;
    if (OSErr err = readOlderRecords(file, kTemplateOlderDash, kPackedDashRecordSize, part)) return err;
    // The list is emptied only after the part has been read and checked, so an error up to that
    // point leaves the old entries in place. An empty part still empties it.
    dashes.removeAll(1);
    return addOldDashStripes(part.h, dashes);
}

OSErr readOldHyphenation(OlderPartSource& file, Handle* sets) {
    *sets = nullptr;
    // What *sets held before is overwritten, not released, so a caller that owns a block there
    // must dispose of it first.
    if (file.versionLetter() < kVersion64 || file.versionLetter() > 'C') return noErr;
    HandleGuard part;
    if (OSErr err = readOlderRecords(file, kTemplateOlderHyphenation, kPackedHyphenationRecordSize, part, true))
        return err;
    const int32_t n = recordCount(part.h, kPackedHyphenationRecordSize);
    // An empty part gives a count of 0 and still asks for a block, so success within the version
    // range yields a block without records, not null.
    Handle working = newRecordBlock(n, sizeof(HjSetRecord));
    if (!working) return memFullErr;
    for (int32_t i = 0; i < n; ++i) {
        HjSetRecord record;
        expandHyphenationRecord(recordAt<PackedHjSet>(part.h, i), record);
        std::memcpy(*working + i * static_cast<int32_t>(sizeof record), &record, sizeof record);
    }
    *sets = working;
    return noErr;
}

ColourTable* upgradeColourListBlock(Handle block, bool dispose) {
    ColourTable* table = nullptr;
    std::vector<uint8_t> upgraded;
    // The block is resized only once every record has been upgraded aside, so a damaged list or a
    // failed resize gives no table.
    if (block && upgradedColourRecords(block, upgraded) &&
        HandleSetSizeChecked(block, static_cast<int32_t>(upgraded.size())) == noErr) {
        std::memcpy(*block, upgraded.data(), upgraded.size());
        table = colourTableFromRecords(block);
    }
    // Comes last because the table is loaded from this block.
    if (dispose) HandleDispose(block);
    return table;
}

// Before version '?' a record named with four characters takes 84 + 6 = 90 bytes and packs to 48 +
// 6 = 54.
OSErr compactNamedRecords84(Handle records, uint8_t versionLetter) {
    return compactRecords(records, {{0, 24}, {36, 8}, {56, 8}, {76, 8}}, 84, versionLetter >= '?' ? 64 : 0);
}

OSErr compactNamedRecords308(Handle records) { return compactRecords(records, {{0, 40}, {42, 266}}, 308, 0); }

// Without a name each record ends with its last piece, at 48, so 96 stored bytes become 92.
OSErr compactRecords48(Handle records) { return compactRecords(records, {{0, 40}, {42, 6}}, 0, 0); }

std::optional<int16_t> rectToShortRect(const int32_t (&rect)[4], int16_t (&out)[4]) {
    // Values are collected here first, so that a later one out of range, such as 40000, leaves out
    // unchanged.
    int16_t narrow[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<int16_t> v = narrowed<int16_t>(rect[i]);
        if (!v) return std::nullopt;
        narrow[i] = *v;
    }
    std::memcpy(out, narrow, sizeof narrow);
    return out[3];
}

void applyViewScale(LayoutView& view, Fixed newScale) {
    view.setViewScale(newScale);
    DocumentRecord* layout = view.document();
    // A view without a layout keeps its new scale, but there are no listeners to tell.
    if (!layout) return;
    if (startupStage == kStartupFinished) view.mergeViewChangeFlags();
    // The scale is read back from the view, so listeners get what the view holds after the change.
    // In 16.16 form a view scale of 2.0 (0x20000) and a factor of 0.5 (0x8000) send 0x10000.
    broadcastNotification(*layout, ScaleChangeNotice(FixedMultiply(view.viewScale(), documentScaleFactor(layout))));
}

void notifyDocumentOpened(DocumentRecord& layout) {
    // The notice carries no data, so one constant object serves every call.
    static const DocumentOpenedNotice opened;
    broadcastNotification(layout, opened);
}
