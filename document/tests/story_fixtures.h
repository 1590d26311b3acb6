// Test helpers: stories with text in a document's text tables, whose paragraph runs name
// records that the tables hold.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "text/stories/story.h"
#include "text/stories/story_operations.h"
#include "text/text_attribute_tables.h"

inline void appendStoryText(Story* story, std::u16string_view text) {
    story->insertText(story->characterCount(), static_cast<int32_t>(text.size()),
                      reinterpret_cast<const uint16_t*>(text.data()));
}

// Appends each text in its point size (the story's typing size then stays the last one).
inline void appendSizedText(Story* story, std::initializer_list<std::pair<int32_t, std::u16string_view>> pieces) {
    for (const auto& [points, text] : pieces) {
        story->typingAttributes().fontSize = points << 16;
        appendStoryText(story, text);
    }
}

// A paragraph marker kept in a byte of the paragraph block that no mapping touches: the
// paragraph run takes the marker, and the markers of all runs are read back in order.
inline void markParagraph(Story* s, int32_t run, uint8_t marker) {
    loadParagraphFormat(s->ref(), run);
    currentParagraphFormat().attributes.bytes0[0] = marker;
    currentParagraphFormat().recordIndex = -1;
    setParagraphFormatOfRun(s->ref(), run);
}
inline void markParagraphs(Story* s, std::initializer_list<uint8_t> markers) {
    int32_t run = 0;
    for (uint8_t marker : markers) markParagraph(s, run++, marker);
}
inline uint8_t paragraphMarker(const Story* s, int32_t run) {
    return s->tables()->formatRecords().paragraphRecord(s->paragraphRun(run).record).attributes.bytes0[0];
}
inline std::vector<uint8_t> paragraphMarkers(const Story* s) {
    std::vector<uint8_t> out;
    for (int32_t run = 0; run < s->paragraphRunCount(); ++run) out.push_back(paragraphMarker(s, run));
    return out;
}

// Each paragraph run of the story takes a record of its own (style ids 1, 2, ...), as
// an attribute change would give it.
inline void giveParagraphStyles(TextAttributeTables& tables, Story* story) {
    for (int32_t run = 0; run < story->paragraphRunCount(); ++run) {
        ParagraphFormatRecord p;
        p.styleId = run + 1;
        p.attributes.tabListRef = -1;
        int32_t old = story->paragraphRun(run).record;
        story->paragraphRunRecord(run) = tables.formatRecords().findOrAddParagraphFormat(p, nullptr);
        if (old >= 0 && old < tables.formatRecords().paragraphRecordCount())
            tables.formatRecords().releaseParagraphUses(&old, 1);
    }
}
