// A document's text tables in a document file: one part per text buffer (its story
// text record, its chunk handle and, for 'D', its extra data), one part per story (its
// stored record, its two run tables, its story data and, for 'D', its extra data), and
// in the part the caller selected the story part ids and the paragraph and character
// format records. StoryPartReader, made by the first read of the text tables and kept
// on the codec until it goes, loads stories by part id, each text buffer once however
// many stories share it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "fileformat/document_codec.h"
#include "text/stories/story.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class DocumentFile;
class FormatRecords;
class TabListTable;
class TextAttributeTables;
class TextBuffer;

// The first handle of a story's part: its identity and the part of its text buffer.
#define STORED_STORY_RECORD_FIELDS(FIELD)    \
    FIELD(storedKey, 0, uint32_t, swap)      \
    FIELD(storyId, 4, uint32_t, swap)        \
    FIELD(textBufferPart, 8, int32_t, swap)  \
    FIELD(flags, 12, uint16_t, swap)         \
    FIELD(reserved, 14, uint16_t, swap)
GALLEY_RECORD(StoredStoryRecord, 16, STORED_STORY_RECORD_FIELDS)

// The version numbers of the text of the two file formats: 8-bit characters in 'C'
// files, 16-bit characters from 'D'.
inline int16_t textVersionOf(uint8_t versionLetter) { return versionLetter < 'D' ? 67 : 68; }

class StoryPartReader : public CodecReader {
public:
    StoryPartReader(TextAttributeTables* tables, DocumentFile* file, uint8_t versionLetter, ByteOrderWord byteOrder);
    ~StoryPartReader() override;
    StoryPartReader(const StoryPartReader&) = delete;
    StoryPartReader& operator=(const StoryPartReader&) = delete;

    // Reads a story's part and its text buffer's (once), in host order, without making
    // anything in the tables yet; false for a part that is missing or does not hold a
    // story. The run tables are checked against their handles.
    bool readStoryPart(int32_t partId);
    // The uses of each format record that the runs read so far name: what the records'
    // use counts must be once those stories exist (a stored count is not trusted).
    void countRecordUses(std::vector<int32_t>& characterUses, std::vector<int32_t>& paragraphUses) const;
    // Makes the story of a part read before (its buffer made in the tables' registry
    // on first use); null when it cannot be made.
    StoryRef loadStory(int32_t partId);
    // The buffer of a text-buffer part read before, made on first use, with one use
    // more for the story that asks; null for none or a record that does not hold.
    TextBuffer* loadTextBuffer(int32_t partId);
    const std::map<int32_t, StoryRef>& stories() const { return stories_; }

private:
    struct PendingStory {
        StoredStoryRecord record;
        Handle characterRuns, paragraphRuns;
    };
    struct PendingBuffer {
        Handle textRecord, chunks;
        TextBuffer* buffer = nullptr;
    };
    bool readBufferPart(int32_t partId);
    // A handle of 8-byte runs into host order; false when it holds no whole number of runs.
    bool runsToHost(Handle runs) const;

    std::map<int32_t, StoryRef> stories_;
    std::map<int32_t, PendingBuffer> buffers_;
    std::map<int32_t, PendingStory> pending_;
    TextAttributeTables* tables_;
    DocumentFile* file_;
    ByteOrderWord byteOrder_;
    uint16_t versionLetter_;
};

// Writes the tables' stories, text buffers and format records. The document keeps its
// own blocks: the text is written into new blocks of the file, in its byte order and
// its version's characters. Throws FileError.
void writeTextTables(DocumentCodec& codec, TextAttributeTables& tables);
// The same for the stories of a use map and the records they name (the tables prepared
// for saving, text_tables_subset.h).
void writeTextTables(DocumentCodec& codec, const std::map<StoryRef, int32_t, StoryRefLess>& storyUses,
                     FormatRecords& records);
// Fills tables that hold no stories yet (a document being opened): the records take
// the use counts that the read runs make, and the text, once read, no longer needs the
// file. tabListMap, when given, is what readTabLists made of the stored tab list
// indexes; the paragraph records' references go through it and each record in use
// holds a use of its list. Throws FileErrorB, with 69 for a story that does not load; a
// read that fails leaves the tables without stories or records.
void readTextTables(DocumentCodec& codec, TextAttributeTables& tables,
                    const std::vector<int32_t>* tabListMap = nullptr);

// The steps of reading format records that the legacy reader shares. Stored records
// (a 'C' file's packed ones, those of 'D' as they are) in the working form and host
// order; records that are not whole throw FileErrorB (paramErr).
void formatRecordsToWorkingForm(Handle* paragraphs, Handle* characters, uint8_t versionLetter, bool littleEndian);
// Whether every working format record (host order) holds values its fields can mean: a
// paragraph's leading within -1080 to 1080 points and its spaces within 0 to 1080 (the
// paragraph dialog's limits), its indents within the widest page (left and right not
// below 0), a character's size within 0 to 720 points. A record beyond them is damage.
bool formatRecordValuesHold(Handle paragraphs, Handle characters);
// Stored tab list indexes of paragraph records into the tables' own (-1 for none).
void mapParagraphTabLists(Handle paragraphs, const std::vector<int32_t>& tabListMap);
// One use more for each record that a run of the table names.
void countRunUses(Handle runs, std::vector<int32_t>& uses);
// The read records into tables that hold none yet, each with the uses counted for it;
// each record in use holds a use of its tab list (a list the tables lack: none).
void installReadFormatRecords(FormatRecords& records, Handle paragraphs, Handle characters,
                              const std::vector<int32_t>& characterUses, const std::vector<int32_t>& paragraphUses);

// The tables' tab lists as the codec's tab record table (8-byte entries of a use count,
// a stop count and the stops), in the file's byte order. Throws FileError.
void writeTabLists(DocumentCodec& codec, TextAttributeTables& tables);
void writeTabLists(DocumentCodec& codec, TabListTable& lists);
// Reads a tab record table into the tables' tab lists (equal lists become one) and
// answers what each stored index became, -1 for a free entry; each list read holds one
// use more until releaseTabListHolds gives it back. Throws FileErrorB.
std::vector<int32_t> readTabLists(DocumentCodec& codec, TextAttributeTables& tables);
void releaseTabListHolds(TextAttributeTables& tables, const std::vector<int32_t>& map);
// Gives back every use of every tab list of the tables.
void releaseAllTabLists(TextAttributeTables& tables);

// Hook 603, raised once the stories of a read are in, when a module that their runs name
// is loaded: +8 the project id (-1 without one), +16 the count of story ids an answering
// module put into the handle at +20 (an object reference), +24 the layout's DocumentId
// when there is no project (else -1).
constexpr int16_t kHookClaimStories = 603;
#define STORY_CLAIM_BLOCK_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(projectId, 8, int32_t, swap)    \
    FIELD(pad12, 12, int32_t, swap)       \
    FIELD(count, 16, int32_t, swap)       \
    FIELD(ids, 20, uint32_t, swap)        \
    FIELD(documentId, 24, int32_t, swap)  \
    FIELD(pad28, 28, int32_t, swap)
GALLEY_RECORD(StoryClaimBlock, 32, STORY_CLAIM_BLOCK_FIELDS)

// The stories the reader made whose runs belong to add-on modules: a story whose modules
// are all absent gives up the hold the read gave it, and so goes unless something else
// (a box) shows it; when one of them is loaded, hook 603 asks the modules for the stories
// they claim, and each claimed story gives up that hold too. A story gives it up once.
// Answers how many did.
int32_t settleStoryModuleReferences(const StoryPartReader& reader, TextAttributeTables& tables, int32_t projectId,
                                    int32_t documentId);

// Lets a document's tables finish their reading once their records and stories are in:
// a character record naming a format list that the list table lacks is damage (the
// result is not 0), and a paragraph record naming a tab list that the tables lack (or
// hold free) loses the reference. 0 when the tables are whole.
int16_t finishTextTablesRead(TextAttributeTables& tables, uint8_t versionLetter, bool littleEndian);
