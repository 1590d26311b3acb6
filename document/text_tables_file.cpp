/*
 * Moves a document's stories, text buffers, character and paragraph format records and tab lists
 * between memory and file. Writing goes from the leaves up: a part per text buffer, then a part
 * per story that names its buffer's part, then the list of story parts and the two record tables
 * in the codec's current part. Reading takes the list and tables back, holds the story and buffer
 * parts in a StoryPartReader, counts record uses from the runs, installs the records and then
 * makes the stories. Tab lists travel in their own table, and the index map from reading it
 * renumbers the paragraph records' references. A failed read of the text tables clears the stories
 * and empties both record tables before the error goes on.
 */
#include "document/text_tables_file.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "fileformat/byte_order.h"
#include "fileformat/byte_swap.h"
#include "fileformat/code_page.h"
#include "fileformat/document_codec.h"
#include "fileformat/document_file.h"
#include "fileformat/handle_guard.h"
#include "modules/hook_bus.h"
#include "resources/stored_record_forms.h"
#include "text/composition/font_text_encoder.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_reasons.h"
#include "text/stories/story_text_record.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"

namespace {

const char kSource[] = "text_tables_file";
// A story part that does not load ends the read with this code.
constexpr OSErr kStoryNotLoaded = 69;

// Write failures are thrown as FileError and read failures as FileErrorB. Neither helper returns,
// so the code after a call can rely on the checked condition.
[[noreturn]] void writeFailed(OSErr err) { throw FileError(err, kSource, DocumentCodec::kWriteFailureLine); }
[[noreturn]] void readFailed(OSErr err) { throw FileErrorB(err, kSource, DocumentCodec::kReadFailureLine); }

// The division drops a partial record at the end: 25 bytes of 12-byte records count as 2. Where
// leftover bytes must be refused, wholeRecords does that.
template <class Record>
int32_t countOf(Handle h) {
    return h ? HandleSize(h) / static_cast<int32_t>(sizeof(Record)) : 0;
}

// Every record of a handle of whole records through its layout's swap, in place.
template <class Record>
void swapRecords(Handle h) {
    // The same pass serves both directions: on copies before they are written and on handles just
    // read from a big-endian file. Running it twice over one handle would undo it.
    for (int32_t i = 0; i < countOf<Record>(h); ++i) {
        uint8_t* at = *h + i * sizeof(Record);
        writeRecord(readRecord<Record>(at, true), at, false);
    }
}

// A copy of a handle of records in the file's byte order; null stays null.
template <class Record>
Handle recordsInFileOrder(Handle h, bool littleEndian) {
    if (!h) return nullptr;
    // HandleDuplicate replaces the handle variable it is given, so it gets a local one. Afterwards
    // copy names the new handle and h still names the caller's table, which must stay in host
    // order.
    Handle copy = h;
    if (HandleDuplicate(&copy) != noErr) writeFailed(memFullErr);
    if (!littleEndian) swapRecords<Record>(copy);
    return copy;
}

// 8-bit text as a reader of the file widens it: each run of the story in its own
// encoding, of the file's platform.
void narrowText(const Story& story, const std::vector<uint16_t>& units, bool littleEndian, uint8_t* out) {
    FontTextEncoder encoder(littleEndian ? kLittleEndianOrder : kBigEndianOrder);
    const TextRunEncoding current = story.currentEncoding();
    const int32_t count = static_cast<int32_t>(units.size());
    for (int32_t p = 0; p < count;) {
        TextRunEncoding run = current;
        int32_t runEnd = count;
        // When no run encoding is found, whatever the call left in run is dropped for the story's
        // current encoding.
        if (!story.runEncodingAt(p, &run, &runEnd)) run = current;
        // A piece is at least one character, so the loop moves on even if runEnd is not past p,
        // and it stops at the end of the text. With p 10 and count 12, a runEnd of 10 gives a
        // piece of 1 and a runEnd of 50 gives 2.
        const int32_t piece = std::clamp(runEnd - p, 1, count - p);
        // Without conversion the low byte of the unit is kept: 0x01F0 becomes 0xF0. In both
        // branches the output goes to the same index as the unit, so character positions in the
        // runs still fit the 8-bit text.
        if (run.noConversion) {
            for (int32_t k = 0; k < piece; ++k) out[p + k] = static_cast<uint8_t>(units[static_cast<size_t>(p + k)]);
        } else {
            encoder.setRun(run);
            encoder.narrow(piece, units.data() + p, out + p);
        }
        p += piece;
    }
}

// The story text record of a story's buffer with its text in new blocks of the file:
// 16-bit characters in the file's byte order ('D'), or 8-bit text ('C'). The buffer's
// own blocks are left as they are, wherever they lie.
Handle writeTextIntoBlocks(DocumentFile& file, const Story& story, uint8_t versionLetter, bool littleEndian) {
    // The story must have a buffer. writeTextTables skips the stories that have none before
    // calling here.
    TextBuffer& buffer = *story.buffer();
    const int32_t count = buffer.characterCount();
    const bool wide = textVersionOf(versionLetter) > kTextVersionEightBit;
    std::vector<uint8_t> text(static_cast<size_t>(count) * (wide ? 2 : 1));
    std::vector<uint16_t> units(static_cast<size_t>(count));
    // A short copy ends the write, since the rest of units would go out as zeros. Empty text skips
    // the copy and later makes no blocks.
    if (count > 0 && copyStoryText(&buffer, 0, count, units.data()) != count) writeFailed(paramErr);
    if (wide) {
        for (size_t i = 0; i < units.size(); ++i)
            littleEndian ? storeLittleEndian16(units[i], &text[2 * i]) : storeBigEndian16(units[i], &text[2 * i]);
    } else {
        narrowText(story, units, littleEndian, text.data());
    }
    const int32_t blockSize = file.blockSize();
    std::vector<TextBlockEntry> entries;
    std::vector<uint8_t> block(static_cast<size_t>(blockSize));
    // The text is cut at block size without regard to runs. With blocks of 1000 bytes, 2500 bytes
    // of text make entries of 1000, 1000 and 500.
    for (size_t at = 0; at < text.size(); at += static_cast<size_t>(blockSize)) {
        const size_t n = std::min(text.size() - at, static_cast<size_t>(blockSize));
        // The block vector is reused, so it is cleared first; otherwise a short last piece would
        // be followed in the file by text from the block before it.
        std::fill(block.begin(), block.end(), 0);
        std::memcpy(block.data(), text.data() + at, n);
        int32_t id = 0, bytes = blockSize;
        if (OSErr err = file.allocateBlock(&id)) writeFailed(err);
        if (OSErr err = file.writeBlock(id, block.data(), &bytes)) writeFailed(err);
        // The entry holds the bytes of text in the block, not the block size, so the padding of
        // the last block is not taken for text.
        entries.push_back({id, static_cast<int32_t>(n)});
    }
    // The sum is made in 64 bits and checked against the limit before it is narrowed for
    // HandleNewClear. It covers what is written below in this order: the head, one entry per
    // block, the two counters.
    const int64_t size = int64_t(sizeof(StoryTextRecordHead)) + int64_t(entries.size()) * int64_t(sizeof(TextBlockEntry)) +
                         kStoryTextCountersSize;
    if (size > kStoryTextTableLimit) writeFailed(memFullErr);
    Handle record = HandleNewClear(static_cast<int32_t>(size));
    if (!record) writeFailed(memFullErr);
    const bool swapped = !littleEndian;
    StoryTextRecordHead head;
    head.characterCount = count;
    head.blockCount = static_cast<uint32_t>(entries.size());
    head.bufferId = buffer.bufferId();
    uint8_t* out = *record;
    writeRecord(head, out, swapped);
    out += sizeof head;
    for (const TextBlockEntry& e : entries) {
        writeRecord(e, out, swapped);
        out += sizeof e;
    }
    // Just the low 16 bits of both counters go into the file, so an edit count of 65537 is stored
    // as 1.
    const uint16_t counters[2] = {static_cast<uint16_t>(buffer.editCount()), static_cast<uint16_t>(buffer.itemSerial())};
    for (uint16_t c : counters) {
        littleEndian ? storeLittleEndian16(c, out) : storeBigEndian16(c, out);
        out += 2;
    }
    return record;
}

// A part of its own, its handles written in order, mode 1.
int32_t writeHandlesPart(DocumentFile& file, int32_t initialSize, std::initializer_list<Handle> handles) {
    // The id is returned because something else must name this part: a story record for a buffer
    // part, or the list of story parts for a story.
    const int32_t part = file.newPartId();
    if (OSErr err = file.createPart(part, initialSize, false)) writeFailed(err);
    // A null in the list still takes its place in the order. The reader makes one readHandle call
    // per place, so the number and order of handles here must match readStoryPart and
    // readBufferPart.
    for (Handle h : handles)
        if (OSErr err = file.writeHandle(part, h, 0, 1)) writeFailed(err);
    if (OSErr err = file.closePart(part)) writeFailed(err);
    return part;
}

// FormatRecords keeps its record handles: read records go into them. A table without
// records has no handle yet; a first record makes it.
void installRecords(FormatRecords& records, bool character, Handle read) {
    Handle target = character ? records.characterRecords() : records.paragraphRecords();
    // The blank record added here serves to bring the handle into being. Its contents do not
    // matter, as the resize and copy below replace them.
    if (!target) {
        int32_t found = 0;
        if (character) {
            records.findOrAddCharacterFormat(CharacterFormatRecord{}, nullptr, &found);
        } else {
            ParagraphFormatRecord none;
            none.attributes.tabListRef = -1;  // it holds no tab list
            records.findOrAddParagraphFormat(none, nullptr);
        }
        target = character ? records.characterRecords() : records.paragraphRecords();
        if (!target) readFailed(memFullErr);
    }
    // A null handle counts as an empty table, which also removes the blank record added above.
    const int32_t size = read ? HandleSize(read) : 0;
    // The resize comes before the handles are dereferenced for the copy, because resizing may move
    // the block and leave an older pointer stale.
    if (OSErr err = HandleSetSizeChecked(target, size)) readFailed(err);
    if (size > 0) std::memcpy(*target, *read, static_cast<size_t>(size));
}

// Each record's use count becomes the uses counted for it.
template <class Record>
void setUseCounts(Handle records, const std::vector<int32_t>& uses) {
    for (int32_t i = 0; i < countOf<Record>(records); ++i) {
        uint8_t* at = *records + i * sizeof(Record);
        Record r = readRecord<Record>(at, false);
        // A record past the end of the vector gets 0. The use count read from the file plays no
        // part.
        r.useCount = i < static_cast<int32_t>(uses.size()) ? uses[static_cast<size_t>(i)] : 0;
        writeRecord(r, at, false);
    }
}

// The model's file slot names the file being read while its text is read: the buffers
// find their blocks there until they have left it.
class FileSlotScope {
public:
    // The old value comes back when the scope ends, also on a throw. In readTextTables the scope
    // lies inside the try block, so the slot is restored before the catch block clears the
    // stories.
    FileSlotScope(DocumentFile** slot, DocumentFile* file) : slot_(slot), saved_(*slot) { *slot = file; }
    ~FileSlotScope() { *slot_ = saved_; }
    // A copy would put the saved value back a second time, possibly after the slot had been given
    // a new one.
    FileSlotScope(const FileSlotScope&) = delete;
    FileSlotScope& operator=(const FileSlotScope&) = delete;

private:
    DocumentFile** slot_;
    DocumentFile* saved_;
};

}  // namespace

void writeTextTables(DocumentCodec& codec, TextAttributeTables& tables) {
    writeTextTables(codec, tables.storyUses(), tables.formatRecords());
}

// Part ids are known only once a part is made, and that fixes the order: story records need buffer
// part ids, and the id list needs story part ids. The use counts in storyUses are not written;
// just its keys matter here.
void writeTextTables(DocumentCodec& codec, const std::map<StoryRef, int32_t, StoryRefLess>& storyUses,
                     FormatRecords& records) {
    DocumentFile& file = *codec.file();
    const bool littleEndian = codec.littleEndian();
    const uint8_t versionLetter = codec.versionLetter();
    const int32_t current = codec.currentPart();
    const int32_t initialSize = file.blockSize() - 4;
    // Versions after 'C' have one more handle in both kinds of part: three instead of two for a
    // buffer, five instead of four for a story. The reader tests the same letter.
    const bool extraData = versionLetter > 'C';
    std::map<const TextBuffer*, int32_t> bufferParts;
    std::vector<StoryRef> stories;
    // The vector fixes the order of the stories, so index i below is also the story's place in the
    // id list.
    for (const auto& [story, uses] : storyUses) stories.push_back(story);

    // First the text buffers, each once however many stories share it.
    for (StoryRef ref : stories) {
        TextBuffer* buffer = storyOf(ref)->buffer();
        // For 8-bit text, the runs of the first story in map order that has the buffer decide how
        // it is narrowed; later sharers just refer to the part.
        if (!buffer || bufferParts.count(buffer)) continue;
        HandleGuard record(writeTextIntoBlocks(file, *storyOf(ref), versionLetter, littleEndian));
        bufferParts[buffer] = extraData ? writeHandlesPart(file, initialSize, {record.h, buffer->dataChunks(), nullptr})
                                        : writeHandlesPart(file, initialSize, {record.h, buffer->dataChunks()});
    }
    // Then a part per story.
    HandleGuard ids(HandleNewClear(static_cast<int32_t>(stories.size() * 4)));
    if (!ids.h) writeFailed(memFullErr);
    for (size_t i = 0; i < stories.size(); ++i) {
        Story* story = storyOf(stories[i]);
        StoredStoryRecord stored;
        stored.storedKey = story->storedKey();
        stored.storyId = story->storyId();
        // 0 stands for a story without a buffer. loadStory reads it that way, and the reader
        // refuses part ids of 0 or less, so the two cannot be confused.
        stored.textBufferPart = story->buffer() ? bufferParts[story->buffer()] : 0;
        stored.flags = story->flags;
        HandleGuard record(HandleNewClear(sizeof stored));
        if (!record.h) writeFailed(memFullErr);
        writeRecord(stored, *record.h, !littleEndian);
        // The runs are swapped, if at all, in copies, because the story goes on using its own
        // tables after the save.
        HandleGuard characterRuns(recordsInFileOrder<StoryRun>(story->characterRunTable(), littleEndian));
        HandleGuard paragraphRuns(recordsInFileOrder<StoryRun>(story->paragraphRunTable(), littleEndian));
        const int32_t part =
            extraData ? writeHandlesPart(file, initialSize, {record.h, characterRuns.h, paragraphRuns.h, nullptr, nullptr})
                      : writeHandlesPart(file, initialSize, {record.h, characterRuns.h, paragraphRuns.h, nullptr});
        // Ids lie one after another in four bytes each, in the file's byte order: the third
        // story's id takes bytes 8 to 11.
        littleEndian ? storeLittleEndian32(static_cast<uint32_t>(part), *ids.h + 4 * i)
                      : storeBigEndian32(static_cast<uint32_t>(part), *ids.h + 4 * i);
    }
    // The current part gets the ids, then the paragraph records, then the character records.
    // readTextTables reads them by order alone, so a change here needs the same change there.
    DocumentCodec::checkWrite(file.writeHandle(current, ids.h, 0, 1));
    HandleGuard paragraphs, characters;
    if (versionLetter < 'D') {
        // A 'C' file keeps its format records in their packed forms.
        HandleGuard packed[2];
        // Packing reads host order, so it comes before the swap; formatRecordsToWorkingForm undoes
        // the two steps in reverse. The packed handles belong to this function and can be swapped
        // in place, without the copies the other branch makes.
        if (OSErr err = packParagraphFormatRecords(records.paragraphRecords(), &packed[0].h)) writeFailed(err);
        if (OSErr err = packCharacterFormatRecords(records.characterRecords(), &packed[1].h)) writeFailed(err);
        if (!littleEndian) {
            swapRecords<PackedParagraphFormatRecord>(packed[0].h);
            swapRecords<PackedCharacterFormatRecord>(packed[1].h);
        }
        // release passes ownership from one guard to the other, so the handle has a single owner
        // when both go out of scope.
        paragraphs.h = packed[0].release();
        characters.h = packed[1].release();
    } else {
        paragraphs.h = recordsInFileOrder<ParagraphFormatRecord>(records.paragraphRecords(), littleEndian);
        characters.h = recordsInFileOrder<CharacterFormatRecord>(records.characterRecords(), littleEndian);
    }
    DocumentCodec::checkWrite(file.writeHandle(current, paragraphs.h, 0, 1));
    DocumentCodec::checkWrite(file.writeHandle(current, characters.h, 0, 1));
}

namespace {
// Null passes as an empty table. A size with bytes left over fails here, where countOf would
// quietly ignore the rest.
bool wholeRecords(Handle h, size_t record) { return !h || HandleSize(h) % static_cast<int32_t>(record) == 0; }
}  // namespace

// On return both variables hold full-size records in host order, whatever the version and byte
// order of the file. Later steps read the records unswapped and depend on this having run exactly
// once.
void formatRecordsToWorkingForm(Handle* paragraphs, Handle* characters, uint8_t versionLetter, bool littleEndian) {
    if (versionLetter < 'D') {
        // A 'C' file's packed records are brought into the working form.
        if (!wholeRecords(*paragraphs, sizeof(PackedParagraphFormatRecord)) ||
            !wholeRecords(*characters, sizeof(PackedCharacterFormatRecord)))
            readFailed(paramErr);
        if (!littleEndian) {
            swapRecords<PackedParagraphFormatRecord>(*paragraphs);
            swapRecords<PackedCharacterFormatRecord>(*characters);
        }
        HandleGuard working[2];
        if (OSErr err = expandParagraphFormatRecords(*paragraphs, &working[0].h)) readFailed(err);
        if (OSErr err = expandCharacterFormatRecords(*characters, &working[1].h)) readFailed(err);
        // The exchange gives the packed handles to the guards, which dispose of them, and leaves
        // the expanded ones in the caller's variables.
        std::swap(*paragraphs, working[0].h);
        std::swap(*characters, working[1].h);
    } else if (!littleEndian) {
        swapRecords<ParagraphFormatRecord>(*paragraphs);
        swapRecords<CharacterFormatRecord>(*characters);
    }
    // This covers both branches: the expanded records of a 'C' file and the records of a later
    // file as they were read.
    if (!wholeRecords(*paragraphs, sizeof(ParagraphFormatRecord)) ||
        !wholeRecords(*characters, sizeof(CharacterFormatRecord)))
        readFailed(paramErr);
}

bool formatRecordValuesHold(Handle paragraphs, Handle characters) {
    // Limits are whole numbers shifted left by 16 bits, the scale of the fields they are compared
    // with. A character size of 720 << 16, or 47185920, still passes and 47185921 does not.
    constexpr int64_t kSpaceLimit = int64_t{1080} << 16, kIndentLimit = int64_t{3456} << 16;
    constexpr int64_t kSizeLimit = int64_t{720} << 16;
    struct Range {
        int16_t kind;
        int64_t minimum, maximum;
    };
    // First-line indent and leading may be negative, down to the same distance as their upper
    // limit; the other four start at 0.
    static constexpr Range kParagraphRanges[] = {
        {kParagraphKindLeftIndent, 0, kIndentLimit},
        {kParagraphKindFirstLineIndent, -kIndentLimit, kIndentLimit},
        {kParagraphKindRightIndent, 0, kIndentLimit},
        {kParagraphKindLeading, -kSpaceLimit, kSpaceLimit},
        {kParagraphKindSpaceBefore, 0, kSpaceLimit},
        {kParagraphKindSpaceAfter, 0, kSpaceLimit},
    };
    // The limits are inclusive, and one value outside them refuses the whole read, since the
    // caller throws on false. Null handles have nothing to check and pass. Unused records are
    // tested like the others.
    for (int32_t i = 0; paragraphs && i < countOf<ParagraphFormatRecord>(paragraphs); ++i) {
        const ParagraphFormatRecord r =
            readRecord<ParagraphFormatRecord>(*paragraphs + i * sizeof(ParagraphFormatRecord), false);
        for (const Range& range : kParagraphRanges) {
            const int32_t v = readField(&r.attributes, paragraphField(range.kind));
            if (v < range.minimum || v > range.maximum) return false;
        }
    }
    for (int32_t i = 0; characters && i < countOf<CharacterFormatRecord>(characters); ++i) {
        const CharacterFormatRecord r =
            readRecord<CharacterFormatRecord>(*characters + i * sizeof(CharacterFormatRecord), false);
        const int32_t size = readField(&r.attributes, characterField(kCharacterSize));
        if (size < 0 || size > kSizeLimit) return false;
    }
    return true;
}

// Turns tab list numbers of the file into numbers of the table in memory. With a map of {2, -1,
// 0}, a reference of 0 becomes 2, 1 becomes -1, 2 becomes 0, and 5, which is outside the map,
// becomes -1. Running it twice would map numbers that are already mapped.
void mapParagraphTabLists(Handle paragraphs, const std::vector<int32_t>& tabListMap) {
    for (int32_t i = 0; i < countOf<ParagraphFormatRecord>(paragraphs); ++i) {
        uint8_t* at = *paragraphs + i * sizeof(ParagraphFormatRecord);
        ParagraphFormatRecord r = readRecord<ParagraphFormatRecord>(at, false);
        const int32_t ref = r.attributes.tabListRef;
        r.attributes.tabListRef = static_cast<int16_t>(
            ref >= 0 && ref < static_cast<int32_t>(tabListMap.size()) ? tabListMap[static_cast<size_t>(ref)] : -1);
        writeRecord(r, at, false);
    }
}

void countRunUses(Handle runs, std::vector<int32_t>& uses) {
    for (int32_t i = 0; i < countOf<StoryRun>(runs); ++i) {
        // Adds to the counts already in uses, so one vector can collect over many stories. Runs
        // naming records 0, 2 and 2 add 1 to uses[0] and 2 to uses[2]; a run naming a record
        // outside the vector is not counted.
        const int32_t record = HandleAs<StoryRun>(runs)[i].record;
        if (record >= 0 && record < static_cast<int32_t>(uses.size())) ++uses[static_cast<size_t>(record)];
    }
}

void installReadFormatRecords(FormatRecords& records, Handle paragraphs, Handle characters,
                              const std::vector<int32_t>& characterUses, const std::vector<int32_t>& paragraphUses) {
    // The counts go into the read handles before installRecords copies them, so the loop below
    // already sees the true counts in the tables.
    setUseCounts<CharacterFormatRecord>(characters, characterUses);
    setUseCounts<ParagraphFormatRecord>(paragraphs, paragraphUses);
    installRecords(records, false, paragraphs);
    installRecords(records, true, characters);
    // Each paragraph record in use holds a use of its tab list.
    for (int32_t i = 0; i < records.paragraphRecordCount(); ++i) {
        ParagraphFormatRecord r = records.paragraphRecord(i);
        // A record whose use cannot be taken loses its reference and stays in the table. Records
        // without uses are passed over and hold nothing. r is a copy, so the change has to be
        // written back.
        if (r.useCount > 0 && r.attributes.tabListRef >= 0 && !records.tabLists().addUse(r.attributes.tabListRef)) {
            r.attributes.tabListRef = -1;
            writeRecord(r, *records.paragraphRecords() + i * sizeof(ParagraphFormatRecord), false);
        }
    }
}

// tabListMap comes from readTabLists; with null, the tab list references stay as the file has
// them. The codec's current part must stand at the story id list, as handles are read in sequence.
void readTextTables(DocumentCodec& codec, TextAttributeTables& tables, const std::vector<int32_t>* tabListMap) {
    DocumentFile* file = codec.file();
    const bool littleEndian = codec.littleEndian();
    const uint8_t versionLetter = codec.versionLetter();
    const ByteOrderWord byteOrder = codec.byteOrder();
    const int32_t current = codec.currentPart();
    const auto checkRead = DocumentCodec::checkRead;
    TextBufferRegistry* registry = tables.textBufferRegistry();
    DocumentFile** slot = registry ? registry->documentFileSlot() : nullptr;
    // Stories are read into tables of a document being opened, which can find its
    // file's blocks.
    if (!slot || tables.storyCount() != 0) readFailed(paramErr);
    FormatRecords& records = tables.formatRecords();
    try {
        HandleGuard ids, paragraphs, characters;
        checkRead(file->readHandle(current, &ids.h, 1));
        checkRead(file->readHandle(current, &paragraphs.h, 1));
        checkRead(file->readHandle(current, &characters.h, 1));
        formatRecordsToWorkingForm(&paragraphs.h, &characters.h, versionLetter, littleEndian);
        if (!wholeRecords(ids.h, 4) || !formatRecordValuesHold(paragraphs.h, characters.h)) readFailed(paramErr);
        // The mapping must come before installReadFormatRecords, which takes tab list uses by the
        // number in memory.
        if (tabListMap) mapParagraphTabLists(paragraphs.h, *tabListMap);

        FileSlotScope fileSlot(slot, file);
        // A StoryPartReader already set on the codec is reused with the parts it has read. This
        // check is also what makes the static_cast below valid.
        if (!dynamic_cast<StoryPartReader*>(codec.storyReader()))
            codec.setStoryReader(std::make_unique<StoryPartReader>(&tables, file, versionLetter, byteOrder));
        StoryPartReader* reader = static_cast<StoryPartReader*>(codec.storyReader());
        std::vector<int32_t> parts;
        for (int32_t i = 0; i < (ids.h ? HandleSize(ids.h) / 4 : 0); ++i) {
            const uint8_t* at = *ids.h + 4 * i;
            parts.push_back(static_cast<int32_t>(littleEndian ? loadLittleEndian32(at) : loadBigEndian32(at)));
        }
        // All parts are read before a story is made, because the record tables with their counts
        // must stand first. A part id listed twice is read once, counted once and gives the same
        // story.
        for (int32_t part : parts)
            if (!reader->readStoryPart(part)) readFailed(kStoryNotLoaded);
        // The records' uses are the runs that name them, whatever the file says: a use
        // count too low would let a record go while runs still name it.
        std::vector<int32_t> characterUses(static_cast<size_t>(countOf<CharacterFormatRecord>(characters.h)));
        std::vector<int32_t> paragraphUses(static_cast<size_t>(countOf<ParagraphFormatRecord>(paragraphs.h)));
        // This has to lie between the two passes: countRecordUses leaves out parts whose story is
        // already made, so after loadStory their runs would not be counted.
        reader->countRecordUses(characterUses, paragraphUses);
        installReadFormatRecords(records, paragraphs.h, characters.h, characterUses, paragraphUses);
        for (int32_t part : parts)
            if (!reader->loadStory(part)) readFailed(kStoryNotLoaded);
        // Older and big-endian text is brought into host form; then every buffer leaves
        // the file, which the document does not keep.
        const int16_t version = textVersionOf(versionLetter);
        // Little-endian text of a version above the 8-bit one needs no conversion. Conversion and
        // detaching both happen while fileSlot is alive, since the buffers still look for their
        // blocks through it.
        if (!littleEndian || version <= kTextVersionEightBit) registry->convertAllText(version, byteOrder);
        if (registry->detachAllFromFile() != 0) readFailed(memFullErr);
        if (const int16_t result = finishTextTablesRead(tables, versionLetter, littleEndian)) readFailed(result);
    } catch (...) {
        // Stories go before the records that their runs name.
        tables.clearStories();
        if (records.characterRecords()) HandleSetSize(records.characterRecords(), 0);
        if (records.paragraphRecords()) HandleSetSize(records.paragraphRecords(), 0);
        // The reader's map names stories that were just cleared, so it is dropped with them; a
        // later read on this codec starts with a new one.
        codec.setStoryReader(nullptr);
        throw;
    }
}

// Last check over the installed tables. A bad handle list reference is returned as an error, which
// readTextTables throws; a bad tab list reference is merely cleared.
int16_t finishTextTablesRead(TextAttributeTables& tables, uint8_t, bool) {
    FormatRecords& records = tables.formatRecords();
    const int32_t lists = static_cast<int32_t>(records.handleLists().count());
    for (int32_t i = 0; i < records.characterRecordCount(); ++i) {
        const CharacterFormatRecord r = records.characterRecord(i);
        // 0 to lists are accepted, both ends included: with 3 handle lists, 0 and 3 pass while 4
        // and -1 fail. Records without uses are not looked at.
        if (r.useCount > 0 && (handleListRef(r) < 0 || handleListRef(r) > lists)) return paramErr;
    }
    TabListTable& tabLists = records.tabLists();
    Handle paragraphs = records.paragraphRecords();
    for (int32_t i = 0; i < records.paragraphRecordCount(); ++i) {
        uint8_t* at = *paragraphs + i * sizeof(ParagraphFormatRecord);
        ParagraphFormatRecord r = readRecord<ParagraphFormatRecord>(at, false);
        const int32_t ref = r.attributes.tabListRef;
        // A reference past the table, or to a list with no uses left, becomes -1, so later code
        // does not find a list that is gone. Negative references are left as they are.
        if (ref >= tabLists.count() || (ref >= 0 && tabLists.entry(ref).useCount <= 0)) {
            r.attributes.tabListRef = -1;
            writeRecord(r, at, false);
        }
    }
    return 0;
}

void writeTabLists(DocumentCodec& codec, TextAttributeTables& tables) {
    writeTabLists(codec, tables.formatRecords().tabLists());
}

void writeTabLists(DocumentCodec& codec, TabListTable& lists) {
    const bool swapped = !codec.littleEndian();
    // Table entries hold bare references to their stops, so the swapped copies must live until
    // writeTabRecordTable is done. The vector keeps them to the end of the function.
    std::vector<HandleGuard> copies(static_cast<size_t>(lists.count()));
    // Unused lists keep their entry, with null stops, because paragraph records name lists by
    // index and leaving one out would shift those after it.
    HandleGuard table(HandleNewClear(lists.count() * static_cast<int32_t>(sizeof(TabListEntry))));
    if (!table.h) writeFailed(memFullErr);
    for (int32_t i = 0; i < lists.count(); ++i) {
        TabListEntry e = lists.entry(i);
        Handle stops = e.useCount > 0 ? Handle::fromRef(e.stops) : Handle();
        // A big-endian file gets its stops swapped, from a copy: the tables keep theirs.
        if (stops && swapped) {
            copies[static_cast<size_t>(i)].h = stops;
            if (HandleDuplicate(&copies[static_cast<size_t>(i)].h) != noErr) {
                // After a failed duplication this guard still names the table's own stops. It is
                // cleared before the throw, or the guard would dispose of a handle the table owns.
                copies[static_cast<size_t>(i)].h = nullptr;
                writeFailed(memFullErr);
            }
            stops = copies[static_cast<size_t>(i)].h;
            swapHandleByTemplateWidths(stops, DocumentCodec::kTabRecordTemplate, kToMacForm);
        }
        e.stops = stops.ref();
        uint8_t* at = *table.h + i * sizeof(TabListEntry);
        // The entry is written in host order and then just its 16-bit words at offsets 0 and 2 are
        // turned, because the reference to the stops must still work in memory when the codec
        // follows it.
        writeRecord(e, at, false);
        if (swapped)
            for (int word : {0, 2}) swapField16(at + word);
    }
    codec.writeTabRecordTable(table.h);
}

// Returns, for each list in the file, its index in the table, or -1 if it had no uses or no stops.
// Each index that is not -1 stands for a use to be given back with releaseTabListHolds, after
// readTextTables has let the paragraph records take uses of their own. Releasing sooner could let
// a list go before a record holds it.
std::vector<int32_t> readTabLists(DocumentCodec& codec, TextAttributeTables& tables) {
    Handle read = nullptr;
    codec.readTabRecordTable(read);
    TabListTable& lists = tables.formatRecords().tabLists();
    const int32_t n = read ? HandleSize(read) / static_cast<int32_t>(sizeof(TabListEntry)) : 0;
    std::vector<int32_t> map(static_cast<size_t>(n), -1);
    for (int32_t i = 0; i < n; ++i) {
        const TabListEntry e = readRecord<TabListEntry>(*read + i * sizeof(TabListEntry), false);
        Handle stops = Handle::fromRef(e.stops);
        if (e.useCount > 0 && stops) map[static_cast<size_t>(i)] = lists.findOrAdd(stops);
        // The stops read from the file are disposed of here whether or not they were added, as
        // nothing after this loop refers to them.
        HandleDispose(stops);
    }
    HandleDispose(read);
    return map;
}

// The same index may occur more than once and is then released as often, once per findOrAdd: a map
// of {1, -1, 1} gives back two uses of list 1.
void releaseTabListHolds(TextAttributeTables& tables, const std::vector<int32_t>& map) {
    for (int32_t index : map)
        if (index >= 0) tables.formatRecords().tabLists().release(index);
}

// Uses are released without regard to who took them, so no holder may give its own back
// afterwards. The entry is looked up again on each turn because release changes its count.
void releaseAllTabLists(TextAttributeTables& tables) {
    TabListTable& lists = tables.formatRecords().tabLists();
    for (int32_t i = 0; i < lists.count(); ++i)
        while (lists.entry(i).useCount > 0) lists.release(i);
}

// ---- StoryPartReader ----

StoryPartReader::StoryPartReader(TextAttributeTables* tables, DocumentFile* file, uint8_t versionLetter,
                                 ByteOrderWord byteOrder)
    : tables_(tables), file_(file), byteOrder_(byteOrder), versionLetter_(versionLetter) {}

// The reader owns the run handles and text records for as long as it lives; loadStory and
// loadTextBuffer pass them on without clearing them here. Chunks differ: once a buffer has taken
// them, loadTextBuffer sets the field to null.
StoryPartReader::~StoryPartReader() {
    for (auto& [part, p] : pending_) {
        HandleDispose(p.characterRuns);
        HandleDispose(p.paragraphRuns);
    }
    for (auto& [part, b] : buffers_) {
        HandleDispose(b.textRecord);
        HandleDispose(b.chunks);
    }
}

// Swaps in place, so it may run once per handle. The size is checked first, since swapRecords
// would leave a partial run at the end unswapped. Null runs pass.
bool StoryPartReader::runsToHost(Handle runs) const {
    if (runs && HandleSize(runs) % static_cast<int32_t>(sizeof(StoryRun)) != 0) return false;
    if (runs && byteOrder_ != kLittleEndianOrder) swapRecords<StoryRun>(runs);
    return true;
}

// Reads one story part, and the buffer part it names, into pending entries without making a story.
// False means nothing was kept for this part; a buffer part read along the way may remain in
// buffers_.
bool StoryPartReader::readStoryPart(int32_t partId) {
    if (pending_.count(partId)) return true;
    if (partId <= 0 || file_->openPart(partId) != noErr) return false;
    HandleGuard record, characterRuns, paragraphRuns, data, extra;
    // Handles come out in the order they were written, so the chain stops at the first failure.
    // The data and extra handles are read to keep to the part's layout, and their guards drop
    // them.
    bool ok = file_->readHandle(partId, &record.h, 1) == noErr &&
              file_->readHandle(partId, &characterRuns.h, 1) == noErr &&
              file_->readHandle(partId, &paragraphRuns.h, 1) == noErr && file_->readHandle(partId, &data.h, 1) == noErr &&
              (versionLetter_ <= 'C' || file_->readHandle(partId, &extra.h, 1) == noErr);
    // closePart stands first in the expression so that the part is closed even when a read has
    // failed.
    ok = file_->closePart(partId) == noErr && ok;
    // A record longer than StoredStoryRecord is accepted, and the bytes past it are ignored.
    if (!ok || !record.h || HandleSize(record.h) < static_cast<int32_t>(sizeof(StoredStoryRecord))) return false;
    if (!runsToHost(characterRuns.h) || !runsToHost(paragraphRuns.h)) return false;
    PendingStory p;
    p.record = readRecord<StoredStoryRecord>(*record.h, byteOrder_ != kLittleEndianOrder);
    // A story's part is not its own text buffer's.
    if (p.record.textBufferPart == partId || (p.record.textBufferPart != 0 && !readBufferPart(p.record.textBufferPart)))
        return false;
    // The guards let go only now that nothing can fail, so the returns above dispose of the runs.
    p.characterRuns = characterRuns.release();
    p.paragraphRuns = paragraphRuns.release();
    pending_[partId] = p;
    return true;
}

bool StoryPartReader::readBufferPart(int32_t partId) {
    if (buffers_.count(partId)) return true;
    // A part already held as a story cannot serve as a buffer too. The story being read is not in
    // pending_ yet, which is why readStoryPart compares its own id itself.
    if (partId <= 0 || pending_.count(partId) || file_->openPart(partId) != noErr) return false;
    HandleGuard record, chunks, extra;
    bool ok = file_->readHandle(partId, &record.h, 1) == noErr && file_->readHandle(partId, &chunks.h, 1) == noErr &&
              (versionLetter_ <= 'C' || file_->readHandle(partId, &extra.h, 1) == noErr);
    ok = file_->closePart(partId) == noErr && ok;
    if (!ok || !record.h) return false;
    PendingBuffer b;
    b.textRecord = record.release();
    // An empty chunks handle counts as none; it stays with its guard and is disposed of.
    b.chunks = chunks.h && HandleSize(chunks.h) > 0 ? chunks.release() : nullptr;
    buffers_[partId] = b;
    return true;
}

void StoryPartReader::countRecordUses(std::vector<int32_t>& characterUses, std::vector<int32_t>& paragraphUses) const {
    for (const auto& [part, p] : pending_) {
        // A story already made is left out, so the counts cover the stories still to be loaded.
        if (stories_.count(part)) continue;
        countRunUses(p.characterRuns, characterUses);
        countRunUses(p.paragraphRuns, paragraphUses);
    }
}

// Gives the caller one use of the buffer. For two stories that name the same part, the first call
// makes the buffer and the second adds a sharer, so the uses match the stories. Null means an
// unknown part or a text record that could not be read.
TextBuffer* StoryPartReader::loadTextBuffer(int32_t partId) {
    auto found = buffers_.find(partId);
    if (found == buffers_.end()) return nullptr;
    PendingBuffer& b = found->second;
    TextBufferRegistry* registry = tables_->textBufferRegistry();
    if (b.buffer) {
        // One more story takes a use of the buffer it shares.
        registry->addSharer(b.buffer, nullptr);
        return b.buffer;
    }
    TextBuffer* buffer = registry->newBuffer(nullptr);
    if (readStoryTextRecord(buffer, textVersionOf(static_cast<uint8_t>(versionLetter_)), b.textRecord, byteOrder_) != 0) {
        // b.buffer is not set yet, so giving back the new buffer's use leaves no pointer to it
        // behind.
        registry->release(buffer, nullptr);
        return nullptr;
    }
    // setTextHandle returns the handle it replaces, and that one is disposed of. The chunks now
    // belong to the buffer, so the field is cleared to keep the destructor from disposing of them
    // again.
    if (b.chunks) HandleDispose(buffer->setTextHandle(b.chunks));
    b.chunks = nullptr;
    b.buffer = buffer;
    return buffer;
}

StoryRef StoryPartReader::loadStory(int32_t partId) {
    // A part asked for again gives the story already made and takes no further use of its buffer.
    if (auto made = stories_.find(partId); made != stories_.end()) return made->second;
    auto found = pending_.find(partId);
    if (found == pending_.end()) return nullptr;
    PendingStory& p = found->second;
    TextBuffer* buffer = nullptr;
    // A part number of 0 is a story without text and goes on with a null buffer; any other number
    // must give a buffer or the story is not made.
    if (p.record.textBufferPart != 0 && !(buffer = loadTextBuffer(p.record.textBufferPart))) return nullptr;
    HandleGuard identity(HandleNew(8));
    if (!identity.h) return nullptr;
    // The key comes first and the story id second, eight bytes in host order to match
    // stored.byteOrder below.
    const uint32_t words[2] = {p.record.storedKey, p.record.storyId};
    std::memcpy(*identity.h, words, 8);
    StoredStory stored;
    stored.identity = identity.h;
    stored.buffer = buffer;
    stored.characterRuns = p.characterRuns;
    stored.paragraphRuns = p.paragraphRuns;
    stored.version = textVersionOf(static_cast<uint8_t>(versionLetter_));
    stored.byteOrder = kLittleEndianOrder;  // the runs and identity are in host order already
    // The story takes over the buffer's use; one that is not made gives it back.
    StoryRef story = tables_->readStory(stored);
    if (!story) return nullptr;
    // Just the low eight bits of the stored flags are kept: 0x0103 becomes 0x03.
    storyOf(story)->flags = static_cast<uint8_t>(p.record.flags);
    stories_[partId] = story;
    return story;
}

namespace {

// The claims that the modules' answers to hook 603 make: story ids, each once.
std::set<uint32_t>* storyClaims = nullptr;

// Takes over the ids in the block and hands the block back empty. The signature has no room for
// the caller's set, so it is reached through storyClaims, and ids are dropped while that is null.
int32_t collectModuleStoryClaims(int16_t, int16_t, void* block, int32_t) {
    auto* claim = static_cast<StoryClaimBlock*>(block);
    Handle ids = Handle::fromRef(claim->ids);
    // The count is bounded by what the handle holds.
    const int32_t held = ids ? HandleSize(ids) / 4 : 0;
    // With a count of 5 and a handle of 12 bytes, three ids are read; a count of 0 or less reads
    // none.
    for (int32_t i = 0; storyClaims && i < std::min(claim->count, held); ++i) {
        uint32_t id;
        std::memcpy(&id, *ids + 4 * i, 4);
        storyClaims->insert(id);
    }
    // The handle is emptied but kept, because the same block serves the next answer; ids left in
    // it would be taken as claimed again.
    if (ids) HandleSetSize(ids, 0);
    claim->count = 0;
    return 0;
}

}  // namespace

// Detaches the stories that cannot stay with the document: first those whose runs name modules of
// which none is loaded, then those that loaded modules claim through the hook. Returns how many
// different stories were detached. It works from the reader's map, so it must run before the
// reader is dropped.
int32_t settleStoryModuleReferences(const StoryPartReader& reader, TextAttributeTables& tables, int32_t projectId,
                                    int32_t documentId) {
    std::set<StoryRef, StoryRefLess> released;
    auto release = [&](StoryRef story) {
        // The insert tells whether the story is new to the set, so a story reached by both passes,
        // or through two parts, is detached once.
        if (story && released.insert(story).second) tables.detachStory(story, kReasonReadWithDocument, nullptr);
    };
    bool anyLoaded = false;
    for (const auto& [part, story] : reader.stories()) {
        // The reader's map may name a story the tables no longer have, so registration is checked
        // before the story is touched.
        const Story* s = tables.isRegistered(story) ? storyOf(story) : nullptr;
        if (!s) continue;
        std::set<uint32_t> modules;
        for (int32_t i = 0; i < s->characterRunCount(); ++i) {
            const uint32_t code = runClassWord(tables.formatRecords().characterRecord(s->characterRun(i).record)) &
                                  kRunClassModuleMask;
            // Codes below 512 do not count as a module: 0x1FF >> 8 is 1 and is passed over, 0x200
            // >> 8 is 2 and is kept.
            if (code >> 8 > 1) modules.insert(code);
        }
        bool loaded = false;
        for (uint32_t code : modules) loaded = loaded || moduleIndexOf(code) >= 0;
        anyLoaded = anyLoaded || loaded;
        // One loaded module is enough to keep the story here, and a story whose runs name no
        // module is kept as well.
        if (!modules.empty() && !loaded) release(story);
    }
    // Modules are asked only if some story names a loaded one and a handler is there to answer.
    if (anyLoaded && countHookHandlers(kHookClaimStories) > 0) {
        std::set<uint32_t> claims;
        HandleGuard ids(HandleNew(0));
        if (!ids.h) return static_cast<int32_t>(released.size());
        StoryClaimBlock block{};
        block.projectId = projectId;
        // The document id goes out only when there is no project id: project 7 with document 3 is
        // sent as 7 and -1, project -1 with document 3 as -1 and 3.
        block.documentId = projectId == -1 ? documentId : -1;
        block.ids = ids.h.ref();
        // The pointer names a local set, so it is set just for the call and cleared right after;
        // left in place it would outlive the set.
        storyClaims = &claims;
        callHookHandlers(kHookAllModules, kHookClaimStories, &block, 0, collectModuleStoryClaims);
        storyClaims = nullptr;
        // Claims are matched by story id, so several stories with the same id are all detached.
        // Stories detached in the first pass are skipped before their reference is followed.
        for (const auto& [part, story] : reader.stories())
            if (!released.count(story) && tables.isRegistered(story) && claims.count(storyOf(story)->storyId()))
                release(story);
    }
    return static_cast<int32_t>(released.size());
}

