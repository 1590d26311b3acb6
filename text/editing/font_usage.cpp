/*
 * Walks the character runs of the stories shown on a document's pages or master pages, and builds
 * the font list, the search and the replacement on that one walk. The collectors fold the runs
 * into a set of style bits per font, while findFontUses keeps the runs that match an entry. Both
 * findNextFontUse and replaceFontUses start from that list, gathered afresh on each call, so
 * nothing is cached here between calls. Replacement reads every style it needs before its first
 * change, then applies the changes inside one undo action.
 */
#include "text/editing/font_usage.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "document/document_listener.h"
#include "document/document_record.h"
#include "items/item_object.h"
#include "text/stories/box_stories.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/stories/story_attribute_undo.h"
#include "text/stories/story_attributes.h"
#include "toolbox/api_error.h"
#include "undo/undo_stack.h"

namespace {

// Raw kinds set a field as given instead of toggling it.
constexpr int16_t kRawKind = 300;

// A run as handed to the visitor: item is the box's ordinal among the items of its spread, and
// [start, end) are story positions.
struct RunVisit {
    int32_t spread, item;
    ItemObject* box;
    Story* story;
    int32_t start, end;
    int16_t font;
    uint16_t typeStyle;
};

// Calls visit for each character run of each story shown on the spreads of the range,
// each story once (at the first box of its chain met).
template <typename Visit>
void visitRuns(DocumentRecord& document, bool masterPages, Visit visit) {
    const int32_t count = document.spreads ? HandleSize(document.spreads) / int32_t(sizeof(ItemObject*)) : 0;
    // Master spreads occupy the front of the table: with 2 masters among 10 spreads, masters are 0
    // to 1 and pages 2 to 9. The clamp keeps both ranges inside the table.
    const int32_t masters = std::min<int32_t>(document.settings.masterSpreadCount, count);
    const int32_t first = masterPages ? 0 : masters, last = masterPages ? masters : count;
    std::set<const Story*> seen;
    for (int32_t s = first; s < last; ++s) {
        auto* spread = static_cast<SpreadRecord*>(HandleAs<ItemObject*>(document.spreads)[s]);
        int32_t ordinal = 0;
        // The ordinal advances for items of other kinds too, so it is a place among all the
        // spread's items, not among its text boxes.
        for (ItemObject* item = spread ? spread->firstItem : nullptr; item; item = item->next, ++ordinal) {
            if (item->kind != kItemTextBox) continue;
            Story* story = storyOf(storyRefOfTextBox(item));
            if (!story || !seen.insert(story).second) continue;
            int32_t start = 0;
            for (int32_t run = 0; run < story->characterRunCount(); ++run) {
                const int32_t length = story->characterRun(run).length;
                CharacterFormatRecord record;
                if (length > 0 && story->characterFormatOfRun(run, &record))
                    visit(RunVisit{s, ordinal, item, story, start, start + length, record.attributes.fontNumber,
                                   record.attributes.typeStyle});
                // Runs that were not visited still advance start, otherwise later positions would
                // be too low.
                start += length;
            }
        }
    }
}

}  // namespace

int32_t fontUseStyleIndex(uint8_t styles) {
    // The lowest bit wins: styles 12 (italic and bold italic) gives 2.
    for (int32_t i = 0; i < 4; ++i)
        if (styles & (1u << i)) return i;
    return -1;
}

// The font in the low half, the style bits above it.
uint32_t fontUsageRowData(const FontUsageEntry& entry) {
    // Going through uint16_t stops a negative font from sign-extending over the style bits. Font 5
    // with styles 10 packs to 0x000A0005.
    return uint32_t(uint16_t(entry.font)) | uint32_t(entry.styles) << 16;
}

FontUsageEntry fontUsageEntryOfRow(uint32_t data) {
    return FontUsageEntry{int16_t(uint16_t(data & 0xFFFF)), uint8_t(data >> 16), 0};
}

std::vector<FontUsageEntry> collectDocumentFonts(DocumentRecord& document, bool masterPages) {
    std::map<int16_t, uint8_t> styles;
    visitRuns(document, masterPages, [&](const RunVisit& run) {
        // A font's first run creates its entry with no bits; a bold run (type style 1) then adds
        // bit 2, an italic one (2) adds bit 4.
        if (run.font != -1) styles[run.font] |= fontUseStyleBit(run.typeStyle);
    });
    std::vector<FontUsageEntry> out;
    for (const auto& [font, bits] : styles) out.push_back({font, bits, 0});
    return out;
}

std::vector<FontUsageEntry> collectAllDocumentFonts(DocumentRecord& document) {
    std::map<int16_t, uint8_t> styles;
    // A story met in both walks is visited twice, which is harmless because its bits are only ORed
    // in.
    for (bool masters : {false, true})
        for (const FontUsageEntry& e : collectDocumentFonts(document, masters)) styles[e.font] |= e.styles;
    std::vector<FontUsageEntry> out;
    for (const auto& [font, bits] : styles) out.push_back({font, bits, 0});
    return out;
}

std::vector<FontRunUse> findFontUses(DocumentRecord& document, bool masterPages, const FontUsageEntry& entry) {
    std::vector<FontRunUse> out;
    visitRuns(document, masterPages, [&](const RunVisit& run) {
        // An entry may hold several style bits and matches a run in any of them; with styles 0 it
        // matches nothing.
        if (run.font == entry.font && (fontUseStyleBit(run.typeStyle) & entry.styles))
            out.push_back({run.spread, run.item, run.box, run.story, run.start, run.end});
    });
    return out;
}

bool findNextFontUse(DocumentRecord& document, bool masterPages, const FontUsageEntry& entry, FontFindPosition& at,
                     FontRunUse* found) {
    for (const FontRunUse& use : findFontUses(document, masterPages, entry)) {
        // Uses arrive in ascending spread, item and start order, so the first one greater than the
        // position is the next. The position holds numbers only, not pointers into the previous
        // list.
        if (at.started() && std::tie(use.spread, use.item, use.start) <= std::tie(at.spread, at.item, at.offset))
            continue;
        at.spread = use.spread;
        at.item = use.item;
        at.offset = use.start;
        if (found) *found = use;
        return true;
    }
    // After a failed search the next call begins again from the first use.
    at.reset();
    return false;
}

int32_t replaceFontUses(DocumentRecord& document, bool masterPages, const FontUsageEntry& entry, int16_t font,
                        int32_t styleIndex) {
    const std::vector<FontRunUse> uses = findFontUses(document, masterPages, entry);
    if (uses.empty()) return 0;
    // Attribute changes keep the characters where they are, so the ranges found stay
    // valid while the runs split and merge.
    struct Styled {
        FontRunUse use;
        uint16_t typeStyle;
    };
    std::vector<Styled> styled;
    for (const FontRunUse& use : uses) {
        int32_t runStart = 0;
        const int32_t run = use.story->runAtPosition(use.start, &runStart, true);
        CharacterFormatRecord record;
        // No undo action is open yet, so this return leaves the stories unchanged.
        if (!use.story->characterFormatOfRun(run, &record)) return -kApiNoObject;
        styled.push_back({use, record.attributes.typeStyle});
    }
    int32_t changed = 0, refusal = 0;
    beginUndoAction(kStoryAttributeUndoKind, kCharacterAttributesDetail);
    for (const Styled& s : styled) {
        Story& story = *s.use.story;
        refusal = story.applyCharacterAttribute(s.use.start, s.use.end, kCharacterFont, font, nullptr, 0);
        if (refusal == 0 && styleIndex != kKeepRunStyle) {
            // Only the two low bits are replaced: type style 0x0105 with index 2 becomes 0x0106.
            const uint16_t style = uint16_t((s.typeStyle & ~kFontUseStyleMask) | (styleIndex & kFontUseStyleMask));
            refusal = story.applyCharacterAttribute(s.use.start, s.use.end, int16_t(kRawKind + kCharacterStyleFlags),
                                                    style, nullptr, 0);
        }
        // Leaving the loop rather than the function lets the undo action be closed after a refusal
        // too.
        if (refusal != 0) break;
        ++changed;
    }
    endUndoAction();
    if (changed) broadcastDocumentChanged(document);
    return refusal != 0 ? -refusal : changed;
}
