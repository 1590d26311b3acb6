// Fuzz target: a story read with arbitrary run tables. The first byte gives the length
// of the text (0 to 255), the next two the sizes of the character and paragraph tables
// in entries; the rest fills the tables. After reading, both tables must hold the
// invariants of a story (entries naming live records, lengths adding up to the text), and
// the story must take an insertion and a deletion and go again without fault.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text/stories/story.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

Handle tableOf(const uint8_t*& data, size_t& size, size_t entries) {
    const size_t bytes = std::min(size, entries * sizeof(StoryRun));
    Handle h = HandleNewClear(int32_t(entries * sizeof(StoryRun)));
    std::memcpy(*h, data, bytes);
    data += bytes;
    size -= bytes;
    return h;
}

void checkRuns(const Story* s) {
    FormatRecords& records = s->tables()->formatRecords();
    int64_t sum = 0;
    for (int32_t i = 0; i < s->characterRunCount(); ++i) {
        StoryRun r = s->characterRun(i);
        check(records.characterRecord(r.record).useCount > 0);
        check(r.length >= 0);
        sum += r.length;
    }
    check(sum == s->characterCount());
    sum = 0;
    for (int32_t i = 0; i < s->paragraphRunCount(); ++i) {
        StoryRun r = s->paragraphRun(i);
        check(records.paragraphRecord(r.record).useCount > 0);
        check(r.length >= 0);
        sum += r.length;
    }
    check(sum == s->characterCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 1 << 14) return 0;
    const int32_t textLength = data[0];
    const size_t characterEntries = data[1] % 16, paragraphEntries = data[2] % 16;
    data += 3;
    size -= 3;
    paragraphRunCache() = {};
    {
        TextAttributeTables tables(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        // Two records of each kind for the stored runs to name.
        for (int16_t font : {1, 2}) {
            CharacterFormatRecord c;
            c.attributes.fontNumber = font;
            int32_t found;
            tables.formatRecords().findOrAddCharacterFormat(c, nullptr, &found);
            ParagraphFormatRecord p;
            p.styleId = font;
            p.attributes.tabListRef = -1;
            tables.formatRecords().findOrAddParagraphFormat(p, nullptr);
        }
        StoredStory stored;
        stored.version = 70;
        stored.buffer = tables.textBufferRegistry()->newBuffer(nullptr);
        std::u16string text(size_t(textLength), u'x');
        for (int32_t i = 0; i < textLength; i += 7) text[size_t(i)] = u'\r';
        stored.buffer->insertText(0, textLength, reinterpret_cast<const uint16_t*>(text.data()), kUnitsAreCharacters);
        stored.characterRuns = tableOf(data, size, characterEntries);
        stored.paragraphRuns = tableOf(data, size, paragraphEntries);
        // A document's stored records count the uses of its stored runs; the runs that name
        // a record that exists are given theirs, the others are damage for the repair.
        FormatRecords& records = tables.formatRecords();
        for (size_t i = 0; i < characterEntries; ++i) {
            const int32_t r = HandleAs<StoryRun>(stored.characterRuns)[i].record;
            if (r >= 0 && r < records.characterRecordCount() && records.characterRecord(r).useCount > 0)
                records.addCharacterUse(r);
        }
        for (size_t i = 0; i < paragraphEntries; ++i) {
            const int32_t r = HandleAs<StoryRun>(stored.paragraphRuns)[i].record;
            if (r >= 0 && r < records.paragraphRecordCount() && records.paragraphRecord(r).useCount > 0)
                records.addParagraphUse(r);
        }
        StoryRef ref = tables.readStory(stored);
        HandleDispose(stored.characterRuns);
        HandleDispose(stored.paragraphRuns);
        if (ref) {
            Story* s = storyOf(ref);
            checkRuns(s);
            const uint16_t typed[] = {'a', 13, 'b'};
            s->insertText(s->characterCount() / 2, 3, typed);
            checkRuns(s);
            s->deleteText(0, std::min(5, s->characterCount()));
            checkRuns(s);
            tables.detachStory(ref, kReasonReadWithDocument, nullptr);
        }
    }
    paragraphRunCache() = {};
    return 0;
}
