// Test helpers: stories with text in a document's text tables, whose paragraph runs name
// records that the tables hold.
#pragma once

#include <string_view>

#include "text/stories/story.h"
#include "text/text_attribute_tables.h"

inline void appendStoryText(Story* story, std::u16string_view text) {
    story->insertText(story->characterCount(), static_cast<int32_t>(text.size()),
                      reinterpret_cast<const uint16_t*>(text.data()));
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
