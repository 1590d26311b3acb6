/*
 * Moves formats between stories, their runs and the shared format records of the document's
 * tables. A run holds only a record index, so giving it a format means finding or adding a record,
 * which takes a use, storing the index and releasing the use of the old record.
 * loadParagraphFormat copies a run's record into the program-wide current format, and
 * setParagraphFormatOfRun turns that format back into a record for a run. The paragraph selection
 * wrappers go through the checked range entries, while the character ones call the story directly.
 */
#include "text/stories/story_operations.h"

#include <cstring>

#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "modules/hook_bus.h"
#include "text/stories/story_attribute_undo.h"
#include "text/stories/story_attributes.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/alerts.h"
#include "undo/undo_stack.h"

ItemObject* compositionCurrentBox = nullptr;

CurrentParagraphFormat& currentParagraphFormat() {
    static CurrentParagraphFormat format;
    return format;
}

// The tab copy is disposed first, because the assignment overwrites the handle and would leak it.
// The reset also clears cacheFlag and the record index, so the next load reads its record afresh.
void clearCurrentParagraphFormat() {
    CurrentParagraphFormat& c = currentParagraphFormat();
    HandleDisposeClear(&c.tabs);
    c = CurrentParagraphFormat{};
}

namespace {

// Bits of word 8 of a text box property record.
constexpr int32_t kPropertyWord = 8;
constexpr uint32_t kPropertyClearsHyphenationByte = 0x200;
constexpr uint32_t kPropertyClearsParagraphBit = 0x08;
constexpr size_t kHyphenationByte = 14;
constexpr uint8_t kParagraphBitCleared = 0x02;
constexpr uint8_t kStoryFlagKeepsNegativeHj = kStoryFlagInsertingFormatted;

bool propertyBit(int32_t index, uint32_t bit) {
    const TextBoxPropertyRecord* r = textBoxPropertyRecord(index);
    return r && (r->words[kPropertyWord] & bit) != 0;
}

// The common checks of the two range entries: 0 to go on, else the code (already set
// and reported, except the 12 of a reversed range).
int32_t checkRange(Story* s, int32_t from, int32_t to, ApiCall& call) {
    if (!s) return call.fail(kApiNoObject);
    // Tested before the text bounds: in a text of 10 characters, 12 to 11 gives the reversed-range
    // code, not an out-of-range one.
    if (from > to) return kApiStorageFailure;
    const int32_t count = s->characterCount();
    // The position after the last character is allowed. With 10 characters, 10 to 10 passes, 11 to
    // 11 fails here on its start, and 4 to 11 fails below on its end.
    if (from < 0 || from > count) return call.fail(kApiOutOfRange);
    if (to < 0 || to > count) return call.fail(kApiMissingArgument1);
    return 0;
}

}  // namespace

bool textBoxPropertyClearsHyphenationByte(int32_t index) { return propertyBit(index, kPropertyClearsHyphenationByte); }
bool textBoxPropertyClearsParagraphBit(int32_t index) { return propertyBit(index, kPropertyClearsParagraphBit); }

// ---- Add-on entries ----

int32_t getRangeAttributes(Handle storyRef, int32_t from, int32_t to, int32_t kind, void* data, int32_t* out) {
    ApiCall call;
    if (!out) return call.fail(9);
    *out = 0;
    // Set before the checks, so a failure they report already has its object.
    setLastErrorObject(storyRef.ref());
    Story* s = storyOf(storyRef);
    if (int32_t code = checkRange(s, from, to, call)) return code;
    *out = s->rangeParagraphAttributes(from, to, int16_t(kind), static_cast<ParagraphAttributes*>(data));
    return 0;
}

int32_t setRangeAttribute(Handle storyRef, int32_t from, int32_t to, int32_t kind, int32_t value,
                          ParagraphFormatRecord* record) {
    ApiCall call;
    setLastErrorObject(storyRef.ref());
    Story* s = storyOf(storyRef);
    if (int32_t code = checkRange(s, from, to, call)) return code;
    // A record that names a tab list sounds the alert but is not refused; the change below still
    // runs.
    if (record && record->attributes.tabListRef >= 0) AlertBeep(0);
    const int32_t result = s->applyParagraphAttributeChecked(from, to, int16_t(kind), value, record);
    // Stored for success too, so the error pair agrees with the returned code.
    setLastError(result, 0);
    return result;
}

void storyReadRunAt(Handle storyRef, int32_t position, int32_t* runIndex, int32_t* runStart) {
    *runStart = storyOf(storyRef)->readRunAt(position, runIndex);
}

void storyRunAt(Handle storyRef, int32_t position, int32_t* runIndex, int32_t* runStart, int16_t flag) {
    *runIndex = storyOf(storyRef)->runAtPosition(position, runStart, flag != 0);
}

void storyLoadCharacterRun(Handle storyRef, int32_t runIndex) { storyOf(storyRef)->loadCharacterFormatOfRun(runIndex); }

// ---- Selection wrappers ----

int32_t getSelectionAttributes(StoryRef story, int32_t kind, void* data) {
    Story* s = storyOf(story);
    int32_t value = 0;
    getRangeAttributes(story, s ? s->selectionStart() : 0, s ? s->selectionEnd() : 0, kind, data, &value);
    return value;
}

int32_t setSelectionAttribute(StoryRef story, int32_t kind, int32_t value, ParagraphFormatRecord* record) {
    Story* s = storyOf(story);
    // Without a story the range 0 to 0 is only a filler: the entry tests the story first and
    // reports that it is missing.
    return setRangeAttribute(story, s ? s->selectionStart() : 0, s ? s->selectionEnd() : 0, kind, value, record);
}

int32_t selectionRangeAttributes(StoryRef story, int16_t kind, CharacterAttributes* out, int16_t unionMode) {
    Story* s = storyOf(story);
    return s ? s->rangeAttributes(s->selectionStart(), s->selectionEnd(), kind, out, unionMode) : 0;
}

int32_t applySelectionCharacterAttribute(StoryRef story, int16_t kind, int32_t value,
                                         const CharacterAttributeBlock* block, int16_t force) {
    Story* s = storyOf(story);
    return s ? s->applyCharacterAttribute(s->selectionStart(), s->selectionEnd(), kind, value, block, force) : 0;
}

int32_t applyRunAttributes(StoryRef story, int16_t kind, int32_t value, const CharacterAttributeBlock* block) {
    Story* s = storyOf(story);
    return s ? s->applyCharacterBlockToSelection(kind, value, block) : 0;
}

void clearOutValue(int32_t, int32_t* out) {
    if (out) *out = 0;
}

// ---- Formats of runs ----

int32_t typingAttributesRecord(Story* story) {
    CharacterFormatRecord r;
    r.styleId = story->characterStyleId();
    r.attributes = story->typingAttributes();
    int32_t found;
    return story->tables()->formatRecords().findOrAddCharacterFormat(r, nullptr, &found);
}

int32_t firstParagraphStyleRecord(Story* story) {
    ParagraphFormatRecord r;
    Handle tabs;
    if (!story->tables()->firstParagraphStyle(&r, &tabs)) {
        // Whatever the failed lookup left in the record is wiped. The fallback is style 1 with
        // default attributes and no tab list.
        r = ParagraphFormatRecord{};
        r.styleId = 1;
        r.attributes.tabListRef = -1;
    }
    return story->tables()->formatRecords().findOrAddParagraphFormat(r, tabs);
}

// Only run 0 changes, and a story without runs is left alone. The caller gets no result, so a
// failed record search leaves the run on its old record.
void refreshFirstCharacterRun(StoryRef ref) {
    Story* s = storyOf(ref);
    if (!s || s->characterRunCount() < 1) return;
    FormatRecords& records = s->tables()->formatRecords();
    CharacterFormatRecord r;
    r.styleId = s->characterStyleId();
    r.attributes = s->typingAttributes();
    // The record is sought without a module data list, in step with the null list passed to the
    // search.
    handleListRef(r) = 0;
    int32_t found;
    int32_t index = records.findOrAddCharacterFormat(r, nullptr, &found);
    if (index < 0) return;
    int32_t old = s->characterRunRecord(0);
    if (index != old) s->characterRunRecord(0) = index;
    // Needed even when the index did not change. If run 0 already used record 7 and the search
    // returns 7, the search added a second use, and this release brings the count back to one for
    // the run.
    records.releaseCharacterUses(&old, 1);
    s->markRunsChanged();
}

void refreshFirstParagraphRun(StoryRef ref) {
    Story* s = storyOf(ref);
    if (!s || s->paragraphRunCount() < 1) return;
    FormatRecords& records = s->tables()->formatRecords();
    ParagraphFormatRecord r;
    r.styleId = s->paragraphStyleId();
    r.attributes = s->paragraphAttributes();
    // The attributes come from the story but the stops from the document's first paragraph style.
    // They travel as a separate handle, so the story's own list index must not remain in the
    // record.
    r.attributes.tabListRef = -1;
    ParagraphFormatRecord first;
    Handle tabs;
    s->tables()->firstParagraphStyle(&first, &tabs);
    int32_t index = records.findOrAddParagraphFormat(r, tabs);
    if (index < 0) return;
    int32_t old = s->paragraphRunRecord(0);
    if (index != old) s->paragraphRunRecord(0) = index;
    records.releaseParagraphUses(&old, 1);
    // The run cache may describe the run with its former record, so it loses its owner whenever a
    // run's record is replaced.
    paragraphRunCache().owner = nullptr;
    s->markRunsChanged();
}

void loadParagraphFormat(StoryRef ref, int32_t runIndex, ParagraphLoadHook hook) {
    Story* s = storyOf(ref);
    if (!s || runIndex < 0 || runIndex >= s->paragraphRunCount()) return;
    CurrentParagraphFormat& c = currentParagraphFormat();
    const int32_t r = s->paragraphRun(runIndex).record;
    // The tables are compared as well as the index, because record 4 of one document is unrelated
    // to record 4 of another. Without cacheFlag the record is loaded each time, which also undoes
    // changes that a hook or box property made to the current copy.
    if (c.cacheFlag && r == c.recordIndex && c.tables == s->tables()) return;
    FormatRecords& records = s->tables()->formatRecords();
    if (r < 0 || r >= records.paragraphRecordCount()) return;
    // A copy, so the style id read after the hook does not depend on the record table staying in
    // place while handlers run.
    const ParagraphFormatRecord record = records.paragraphRecord(r);
    c.recordIndex = r;
    c.tables = s->tables();
    c.attributes = record.attributes;

    TextAttributeTables* tables = s->tables();
    // The hook and the box properties apply only when the box being composed shows this story;
    // otherwise the format loads as recorded.
    const bool boxShows = compositionCurrentBox && tables->textBoxShowsStory(compositionCurrentBox, s);
    if (boxShows && hook == ParagraphLoadHook::raise && countHookHandlers(kHookParagraphFormatLoaded) > 0) {
        ParagraphLoadBlock block;
        block.box = ObjectRefOf(compositionCurrentBox);
        block.runIndex = runIndex;
        // Handlers get a reference to the current attributes themselves, so their changes count in
        // the steps below. The reference is released right after the call.
        block.attributes = ObjectRefOf(&c.attributes);
        block.styleId = int16_t(c.styleId);
        callHookHandlers(kHookAllModules, kHookParagraphFormatLoaded, &block, 0, nullptr);
        ObjectRefRelease(&c.attributes);
    }

    // Read after the hook, since a handler may have changed it. This is a reference into the
    // current attributes, so setting it to -1 below changes the format itself.
    int16_t& tabRef = c.attributes.tabListRef;
    const TabListEntry entry = records.tabLists().entry(tabRef);
    const Handle stops = Handle::fromRef(entry.stops);
    if (tabRef >= 0 && tabRef < records.tabLists().count() && stops) {
        // The old copy is freed before a new one is made. The current format owns a duplicate, so
        // later changes to it do not reach the shared list.
        HandleDisposeClear(&c.tabs);
        OSErr err = HandleDuplicateInto(stops, &c.tabs);
        if (err != noErr) {
            ReportOsError(err);
            return;
        }
    } else {
        // The handle is kept at size 0 instead of being freed; setParagraphFormatOfRun treats that
        // size as no tabs.
        if (c.tabs) HandleSetSize(c.tabs, 0);
        if (tabRef >= 0) tabRef = -1;
    }
    c.styleId = record.styleId;

    int16_t hj = c.attributes.hjSetId;
    // A negative id is looked up by its magnitude, so -3 reads set 3, unless the story's flag
    // keeps the sign. The id in the attributes stays negative.
    if (hj < 0 && !(s->flags & kStoryFlagKeepsNegativeHj)) hj = int16_t(-hj);
    tables->hjSettings(hj, &c.hjSettings);
    // These overrides come after the settings are loaded, which would otherwise overwrite the
    // cleared byte. They touch only the current copies: a first attribute byte of 0x03 becomes
    // 0x01 here, while the shared record keeps 0x03.
    if (boxShows) {
        const int32_t property = textBoxPropertyIndex(compositionCurrentBox);
        if (textBoxPropertyClearsHyphenationByte(property))
            reinterpret_cast<uint8_t*>(&c.hjSettings)[kHyphenationByte] = 0;
        if (textBoxPropertyClearsParagraphBit(property))
            c.attributes.bytes0[0] = uint8_t(c.attributes.bytes0[0] & ~kParagraphBitCleared);
    }
}

void setParagraphFormatOfRun(StoryRef ref, int32_t runIndex) {
    Story* s = storyOf(ref);
    if (!s || runIndex < 0 || runIndex >= s->paragraphRunCount()) return;
    const bool recording = s->textStore()->recordsUndo();
    if (recording) {
        int32_t start = 0;
        // The undo change needs a text position, so the lengths of the earlier runs are added up:
        // after runs of 5 and 7 characters, run 2 starts at 12.
        for (int32_t i = 0; i < runIndex; ++i) start += s->paragraphRun(i).length;
        auto* record = new StoryAttributeUndoRecord(kStoryAttributeUndoKind, kCharacterAttributesDetail);
        // Added before the run takes its new record, while the story still has the old format.
        record->addChange(*s, start, s->paragraphRun(runIndex).length);
        UndoRecord* pushed = record;
        pushUndoRecord(pushed);
    }
    CurrentParagraphFormat& c = currentParagraphFormat();
    ParagraphFormatRecord r;
    r.styleId = c.styleId;
    r.attributes = c.attributes;
    FormatRecords& records = s->tables()->formatRecords();
    // An empty tab handle is passed as null, so that it means no tabs, just like a missing one.
    const int32_t index = records.findOrAddParagraphFormat(r, c.tabs && HandleSize(c.tabs) > 0 ? c.tabs : Handle());
    if (index >= 0) {
        int32_t old = s->paragraphRunRecord(runIndex);
        s->paragraphRunRecord(runIndex) = index;
        records.releaseParagraphUses(&old, 1);
        paragraphRunCache().owner = nullptr;
        s->markRunsChanged();
    }
    // Reached even when no record could be found or added, so the group of the pushed undo record
    // is closed either way.
    if (recording) endUndoGroup();
}

// ---- Tab lists ----

int32_t findOrAddTabList(TabListTable& table, Handle tabs) { return table.findOrAdd(tabs); }

int32_t findOrAddTabList(Handle tabs) {
    return currentTextAttributeTables ? findOrAddTabList(currentTextAttributeTables->formatRecords().tabLists(), tabs)
                                      : -1;
}

void releaseTabListEntry(TabListTable& table, int32_t index, bool dispose) {
    const bool freed = table.release(index, dispose);
    CurrentParagraphFormat& c = currentParagraphFormat();
    // An index means something only within its own table, so the table's address is compared too.
    // If the current format uses list 3 and list 3 of another document is freed, the current
    // format keeps its index.
    if (freed && dispose && c.tables && &c.tables->formatRecords().tabLists() == &table &&
        c.attributes.tabListRef == index)
        c.attributes.tabListRef = -1;
}

void releaseTabListEntry(int32_t index) {
    if (currentTextAttributeTables) releaseTabListEntry(currentTextAttributeTables->formatRecords().tabLists(), index, true);
}

// ---- Empty stories after reading ----

void syncEmptyStoryFormat(ItemObject* item) {
    if (!item) return;
    if (item->kind == kItemGroup) {
        for (ItemObject* member : item->members) syncEmptyStoryFormat(member);
        return;
    }
    // Only the first box of a chain is handled, so a story that runs through several boxes is
    // treated once.
    if (item->kind != kItemTextBox || item->previousBox || !currentTextAttributeTables) return;
    Story* s = storyOf(currentTextAttributeTables->storyOfItem(item));
    if (!s || s->characterCount() != 0) return;
    CharacterFormatRecord first;
    // An equal attribute block, compared byte by byte, ends the work here, before a record use is
    // taken.
    if (s->characterFormatOfRun(0, &first) &&
        std::memcmp(&first.attributes, &s->typingAttributes(), sizeof(CharacterAttributes)) == 0)
        return;
    const int32_t index = typingAttributesRecord(s);
    if (index < 0) return;
    int32_t old = s->characterRunRecord(0);
    s->characterRunRecord(0) = index;
    // The search already took a use of the new record for the run, so only the old record's use is
    // given back.
    s->tables()->formatRecords().releaseCharacterUses(&old, 1);
    s->markRunsChanged();
}
