#include "text/composition/recomposition_queue.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "document/current_document.h"
#include "document/interface_context.h"
#include "document/document_listener.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/modified_state.h"
#include "document/document_model.h"
#include "fonts/font_cache_entry.h"
#include "fonts/font_changes.h"
#include "fonts/font_service.h"
#include "geometry/geometry_context.h"
#include "items/document_switch.h"
#include "items/text_box_item.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "text/composition/caret_geometry.h"
#include "text/composition/character_widths.h"
#include "text/composition/line_phase.h"
#include "text/composition/line_phases.h"
#include "text/composition/line_state.h"
#include "text/editing/text_selection.h"
#include "text/stories/box_stories.h"
#include "text/stories/story.h"
#include "text/text_attribute_tables.h"
#include "text/text_composition.h"
#include "toolbox/object_refs.h"
#include "toolbox/opentype_service.h"

namespace {

constexpr int16_t kListComposed = kLineListComposed;
constexpr int16_t kListFirstOfChain = kLineListFirstOfChain;
constexpr int32_t kWholeStory = 0x7FFFFFFF;
// Paragraph flags: the first byte of the paragraph block, and its drop-cap byte.
constexpr size_t kParagraphDropCapByte = 4;
// Format levels up to this one pass one kept paragraph only.
constexpr int16_t kSingleKeepFormatLevel = 7;
// Chain walks stop after this many steps, so that a damaged chain that loops cannot hang.
constexpr int kChainStepLimit = 1 << 20;

struct QueueState {
    Handle entries;                 // RecompositionEntry records, in queue order
    std::vector<uint64_t> numbers;  // the number each entry was queued under
    uint64_t nextNumber = 0;
    uint8_t hold = 0;
    TextBoxItem* cursorBox = nullptr;
    int32_t cursorLine = 0, cursorResume = 0;
    // While an entry is flushed: its change record (mode 1), and the boxes its job changed
    // besides those it composed.
    TextChangeRecord* record = nullptr;
    std::vector<TextBoxItem*> changedBoxes;
};
QueueState& state() {
    static QueueState s;
    return s;
}

int32_t entryCount() {
    const Handle h = state().entries;
    return h ? int32_t(size_t(HandleSize(h)) / sizeof(RecompositionEntry)) : 0;
}
RecompositionEntry entryAt(int32_t i) {
    RecompositionEntry e;
    std::memcpy(&e, *state().entries + size_t(i) * sizeof(RecompositionEntry), sizeof e);
    return e;
}
void storeEntry(int32_t i, const RecompositionEntry& e) {
    std::memcpy(*state().entries + size_t(i) * sizeof(RecompositionEntry), &e, sizeof e);
}
int32_t findChainEntry(const ItemObject* item) {
    if (!item) return -1;
    for (int32_t i = 0; i < entryCount(); ++i)
        if (sameTextChain(entryAt(i).box, item)) return i;
    return -1;
}
void eraseEntry(int32_t i) {
    QueueState& s = state();
    const int32_t n = entryCount();
    const size_t record = sizeof(RecompositionEntry);
    std::memmove(*s.entries + size_t(i) * record, *s.entries + size_t(i + 1) * record, size_t(n - i - 1) * record);
    s.numbers.erase(s.numbers.begin() + i);
    if (n == 1) disposeRecompositionQueue();
    else HandleSetSize(s.entries, int32_t(size_t(n - 1) * record));
}
// Appends an entry; false (the queue as it was) when the Handle cannot grow.
bool appendEntry(const RecompositionEntry& e) {
    QueueState& s = state();
    const int32_t n = entryCount();
    const int64_t size = int64_t(n + 1) * int64_t(sizeof(RecompositionEntry));
    if (size > INT32_MAX) return false;
    if (!s.entries) {
        if (HandleNewClearInto(&s.entries, int32_t(size)) != 0) return false;
    } else if (HandleSetSizeChecked(s.entries, int32_t(size)) != 0 || HandleSize(s.entries) < size) {
        return false;
    }
    storeEntry(n, e);
    s.numbers.push_back(s.nextNumber++);
    return true;
}

Story* storyOfTextBox(ItemObject* box) { return storyOf(storyRefOfTextBox(box)); }

TextBoxItem* firstTextBoxOf(ItemObject* box) { return asTextBox(firstBoxOfChain(box)); }

// The first byte of the paragraph block of a paragraph run, and its drop-cap byte.
bool paragraphFlagsOf(const Story& story, int32_t run, uint8_t* flags, uint8_t* dropCap) {
    const StoryRun r = story.paragraphRun(run);
    if (r.record < 0 || !story.tables()) return false;
    const ParagraphFormatRecord record = story.tables()->formatRecords().paragraphRecord(r.record);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record.attributes);
    *flags = bytes[0];
    *dropCap = bytes[kParagraphDropCapByte];
    return true;
}

// The line of a box's lines that holds a position: the first whose next line starts at or
// after it, the walk ending where the starts fall back or are negative (lines a queued
// deletion took out) and before the end entry.
int32_t lineHoldingPosition(const LineItemList& lines, int32_t position) {
    const int64_t relative = int64_t(position) - lines.textStart();
    int32_t i = 0;
    for (; i + 2 < lines.lineCount(); ++i) {
        const int32_t next = lines.lines[size_t(i) + 1].position;
        if (next >= relative || next < 0 || next < lines.lines[size_t(i)].position) break;
    }
    return i;
}

// The text position of the end of a box's first text line; -1 without one.
int32_t firstLineEnd(const TextBoxItem& box) {
    for (const LineRecord& l : box.lines.lines)
        if (isTextLineKind(l.kind)) return box.lines.textStart() + l.position + l.length;
    return -1;
}

// Whether a line that ends at lineEnd breaks a word there and the text from lineEnd up to
// the change at `change` is still that word (a long word broken for want of room).
bool changeInBrokenWord(Story* story, int32_t lineEnd, int32_t change) {
    constexpr int32_t kLongestWord = 256;
    if (!story || lineEnd <= 0 || change <= lineEnd || change - lineEnd > kLongestWord ||
        change > story->characterCount())
        return false;
    auto wordCharacter = [&](int32_t at) {
        const uint16_t c = story->characterAt(at);
        // Spaces, tabs and breaks, hyphens and dashes, and the line and paragraph separators.
        return c > 0x20 && c != '-' && c != 0x2013 && c != 0x2014 && c != 0x2028 && c != 0x2029;
    };
    for (int32_t at = lineEnd - 1; at < change; ++at)
        if (!wordCharacter(at)) return false;
    return true;
}

// The text position after a box's last text line; -1 without one.
int32_t lastTextLineEnd(const TextBoxItem& box) {
    for (auto l = box.lines.lines.rbegin(); l != box.lines.lines.rend(); ++l)
        if (isTextLineKind(l->kind)) return box.lines.textStart() + l->position + l->length;
    return -1;
}

// Where a composed box's text ends: after its last text line, at its text start without one.
int32_t composedTextEnd(const TextBoxItem& box) {
    const int32_t end = lastTextLineEnd(box);
    return end >= 0 ? end : box.lines.textStart();
}

// What the job is told of the entry: every change lies in [start, end) of the text now,
// where the text before was end - start - (inserted - deleted) characters long.
bool editOfEntry(int32_t start, int32_t end, int32_t deleted, int32_t inserted, CompositionEdit* out) {
    const int64_t now = int64_t(end) - start;
    const int64_t before = now - (int64_t(inserted) - deleted);
    if (start < 0 || now < 0 || before < 0 || before > INT32_MAX) return false;
    out->start = start;
    out->end = end;
    out->inserted = int32_t(now);
    out->removed = int32_t(before);
    out->kind = before == 0 ? 0 : now == 0 ? 1 : 2;
    return true;
}

// The composed lines of the boxes from this one on are thrown away: they are composed
// again from their text starts.
void dropCompositionFrom(TextBoxItem* box) {
    for (int steps = 0; box && steps < kChainStepLimit; ++steps, box = asTextBox(box->nextBox)) {
        const int32_t start = box->lines.textStart();
        box->lines.clearGlyphs();
        // A box that shows none of the text keeps its one end entry: when the text still
        // ends before it, it is found empty and only takes its values.
        if (!box->lines.showsNoText()) box->lines.empty();
        box->lines.settingWord = start;
        box->lines.state = kLineListToRecompose;
    }
}

// Installed with the queue: the font code reaches the text through it.
const bool fontChangeRecomposerInstalled = (setFontChangeRecomposer(&recomposeDocumentStories), true);

struct HoldRestore {
    uint8_t saved;
    ~HoldRestore() {
        setRecompositionHold(saved);
        QueueState& s = state();
        s.cursorBox = nullptr;
        s.cursorLine = s.cursorResume = 0;
        s.record = nullptr;
    }
};

// Hands a Handle of the composed boxes' object references to the handlers of hook 848;
// references the boxes did not have before are given back when the call returns.
void raiseChainsComposed(const std::vector<TextBoxItem*>& boxes) {
    if (boxes.empty() || countHookHandlers(kHookChainsComposed) == 0) return;
    Handle list;
    const int64_t size = int64_t(boxes.size()) * 4;
    if (size > INT32_MAX || HandleNewClearInto(&list, int32_t(size)) != 0) return;
    std::vector<TextBoxItem*> lent;
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (!ObjectHasRef(boxes[i])) lent.push_back(boxes[i]);
        HandleAs<uint32_t>(list)[i] = ObjectRefOf(boxes[i]);
    }
    uint32_t block[4] = {0, 0, list.ref(), 0};
    callHookHandlers(kHookAllModules, kHookChainsComposed, block, 0, nullptr);
    HandleDisposeClear(&list);
    for (TextBoxItem* box : lent) ObjectRefRelease(box);
}

// Whether a box of the chain must be composed: a listener of its document claims it or the
// outside test says so; asked once per story in a flush.
bool boxWantsComposition(TextBoxItem* box, std::map<const Story*, bool>& answers) {
    const Story* story = storyOfTextBox(box);
    if (const auto known = answers.find(story); known != answers.end()) return known->second;
    bool wanted = false;
    if (DocumentRecord* document = documentOfItem(box)) {
        const CompositionQuery query(box);
        broadcastNotification(*document, query);
        wanted = query.claimed();
    }
    wanted = wanted || textItemWantsComposition(box);
    answers.emplace(story, wanted);
    return wanted;
}

// From the start box, the boxes whose lines are not current: whether any must be
// composed. A later box marked first of its chain is now one to compose again.
bool chainWantsComposition(TextBoxItem* start, std::map<const Story*, bool>& answers) {
    bool wanted = false;
    int steps = 0;
    for (TextBoxItem* b = start; b && steps < kChainStepLimit; b = asTextBox(b->nextBox), ++steps) {
        if (b != start && b->lines.state == kListComposed) break;
        if (b != start && b->lines.state == kListFirstOfChain) b->lines.state = kLineListToRecompose;
        if (!wanted) wanted = boxWantsComposition(b, answers);
    }
    return wanted;
}

// Composes one taken entry; the box composed, or null.
TextBoxItem* flushEntry(const RecompositionEntry& entry, int32_t mode, DocumentRecord* startDocument,
                        std::vector<std::unique_ptr<TextChangeRecord>>& records, std::map<const Story*, bool>& answers) {
    TextBoxItem* box = asTextBox(entry.box);
    if (!box) return nullptr;
    DocumentRecord* document = documentOfItem(box);
    std::optional<DocumentSwitch> documentSwitch;
    if (document) documentSwitch.emplace(document->documentIndex);
    QueueState& s = state();
    int32_t lineIndex = 0, resumeLine = 0;
    TextBoxItem* start = findRecompositionStart(box, entry.start, &lineIndex, &resumeLine);
    s.cursorBox = asTextBox(boxHoldingPosition(box, entry.start, 0));
    s.cursorLine = lineIndex;
    s.cursorResume = resumeLine;
    std::unique_ptr<TextChangeRecord> record;
    if (mode == 1) {
        record = std::make_unique<TextChangeRecord>();
        record->story = storyOfTextBox(box);
    }
    TextBoxItem* composed = nullptr;
    const bool wanted = start && (chainWantsComposition(start, answers) || (entry.deleted | entry.inserted) != 0);
    if (wanted && documentComposes(*start)) {
        const uint8_t finalFlag = mode != 2;
        s.record = record.get();
        composeItemText(start, entry.start, entry.end, entry.kind, entry.deleted, entry.inserted, finalFlag);
        s.record = nullptr;
        composed = start;
    }
    if (record && composed && document == startDocument) {
        record->firstBox = composed;
        record->firstPosition = entry.start;
        // Boxes emptied after the text's end already carry the change further.
        if (!record->lastBox) {
            record->lastBox = composed;
            record->lastPosition = entry.end;
        }
        records.push_back(std::move(record));
    }
    if (document && composed) setDocumentModifiedState(*document, 3);
    return composed;
}

}  // namespace

void recomposeDocumentStories(DocumentRecord* document) {
    TextAttributeTables* tables = document && document->model ? document->model->textAttributeTables : nullptr;
    if (!tables) return;
    for (const auto& [ref, uses] : tables->storyUses())
        if (Story* story = storyOf(ref)) tables->queueStoryRecomposition(story, 0, story->characterCount(), kChangeInPlace);
    flushPendingRecomposition(0);
}

int16_t mergedChangeKind(int16_t oldKind, int16_t newKind) {
    switch (oldKind) {
    case kChangeDeletion:
    case kChangeInsertion:
    case kChangeInPlace: return kChangeInPlace;
    case kChangeKeepsLaterBoxes: return newKind >= kChangeKeepsLaterBoxes ? kChangeKeepsLaterBoxes : kChangeInPlace;
    case kChangeKeepsLaterLines:
        return newKind < kChangeKeepsLaterBoxes    ? kChangeInPlace
               : newKind == kChangeKeepsLaterBoxes ? kChangeKeepsLaterBoxes
                                                   : kChangeKeepsLaterLines;
    default: return kChangeMerged;
    }
}

bool breaksLineAtInsertion(uint16_t character) {
    return character == kBreakForcedLine || character == kBreakNewColumn || character == kBreakNewBox ||
           character == kBreakNewParagraph || character == kBreakLineSeparator;
}

void shiftLinesForChange(LineItemList& lines, int32_t position, int32_t count, int16_t kind, bool breakInserted) {
    resetCaretCache();
    const bool deletion = kind == kChangeDeletion;
    if (count <= 0 || (!deletion && kind != kChangeInsertion)) return;
    const int64_t at = int64_t(position) - lines.textStart();
    if (at < 0) return;
    const int64_t n = count, removedEnd = at + n;
    // Where a line's end goes: text inserted where a line ends joins it unless the next
    // line stays at the insertion.
    auto endAfter = [&](int64_t end, bool startsBefore) {
        if (deletion) return end <= at ? end : end >= removedEnd ? end - n : at;
        if (end != at) return end < at ? end : end + n;
        return startsBefore && !breakInserted ? end + n : end;
    };
    for (size_t i = 0; i < lines.lines.size(); ++i) {
        LineRecord& l = lines.lines[i];
        const int64_t start = l.position;
        // A line an earlier change took out stays out.
        if (start < 0) continue;
        int64_t moved = start;
        if (start == 0 || start < at) {
            // Before the change, or the first line of the list's text: it stays.
        } else if (!deletion) {
            if (start != at || !breakInserted) moved = start + n;
        } else if (start >= removedEnd) {
            moved = start - n;
        } else {
            // It started in the removed text; the next line is read before it moves.
            const bool nextAfter = i + 1 < lines.lines.size() && lines.lines[i + 1].position >= removedEnd;
            moved = nextAfter ? at : -1;
        }
        const int64_t end = endAfter(start + std::max(l.length, 0), start < at);
        l.length = moved < 0 ? 0 : int32_t(std::clamp<int64_t>(end - moved, 0, INT32_MAX));
        l.position = int32_t(std::min<int64_t>(moved, INT32_MAX));
    }
}

namespace {

// A list's state as this queue sets it: a list to be composed again keeps nothing of the
// lines it moved back or of its flag.
void setListState(LineItemList& lines, int16_t state) {
    lines.state = state;
    if (state == kLineListToRecompose || state == kListFirstOfChain) {
        lines.linesMovedBack = 0;
        lines.flag = 0;
    }
}

// A story position before a change, where the text now has it.
int32_t positionAfterChange(int32_t at, int32_t position, int32_t count, int16_t kind) {
    if (kind == kChangeInsertion && at >= position) return int32_t(std::min<int64_t>(int64_t(at) + count, INT32_MAX));
    if (kind == kChangeDeletion && at > position) return int32_t(std::max<int64_t>(int64_t(at) - count, position));
    return at;
}

TextBoxItem* nextResolvedBox(const TextBoxItem* box) {
    return box->nextBox && boxLinkNumber(box->nextBox) == 0 ? asTextBox(box->nextBox) : nullptr;
}

}  // namespace

void applyChangeToChain(ItemObject* item, int32_t position, int32_t count, int32_t end, int16_t kind) {
    TextBoxItem* holder = asTextBox(boxHoldingPosition(item, position, 0));
    if (!holder) return;
    const bool moves = (kind == kChangeDeletion || kind == kChangeInsertion) && count > 0;
    const Story* story = storyOfTextBox(holder);
    if (moves && holder->lines.lineCount() > 0) {
        const bool breakInserted =
            kind == kChangeInsertion && story && breaksLineAtInsertion(story->characterAt(position));
        shiftLinesForChange(holder->lines, position, count, kind, breakInserted);
    }
    // The box that holds the change is composed again; a composed one starts the chain's run.
    LineItemList& held = holder->lines;
    if (held.state == kListComposed) setListState(held, kListFirstOfChain);
    else if (held.state != kListFirstOfChain) setListState(held, kLineListToRecompose);

    // The text as it was before the change: a text start beyond it is damage, not moved.
    const int64_t lengthBefore = !story ? INT64_MAX
                                 : kind == kChangeInsertion ? int64_t(story->characterCount()) - count
                                 : kind == kChangeDeletion  ? int64_t(story->characterCount()) + count
                                                            : story->characterCount();
    int steps = 0;
    for (TextBoxItem* b = nextResolvedBox(holder); b && steps < kChainStepLimit; b = nextResolvedBox(b), ++steps) {
        LineItemList& lines = b->lines;
        if (kind == kChangeKeepsLaterBoxes) {
            // Later boxes keep their lines; those that show changed text redraw.
            if (lines.state != kListComposed) continue;
            if (lines.textStart() >= end) break;
            notifyItemChange(b, kItemCompositionEvent, 0);
            continue;
        }
        // A composed box's text start moves with its text. One to be composed gets its
        // start from the box before it when that is composed, and a start beyond the text
        // is damage: both stay.
        const int32_t oldStart = lines.textStart();
        const bool valid = lines.state == kListComposed || lines.state == kLineListMoved;
        if (kind != kChangeInPlace && valid && oldStart >= 0 && oldStart <= lengthBefore)
            lines.settingWord = positionAfterChange(oldStart, position, count, kind);
        // A box whose text the change reaches is composed again; a box whose text only
        // moved keeps its lines and glyphs, which count from its text start.
        const bool reached = lines.textStart() < end || (kind == kChangeDeletion && oldStart < int64_t(position) + count);
        if (valid && !reached) {
            setListState(lines, kLineListMoved);
            continue;
        }
        if (kind != kChangeInPlace) {
            const int32_t start = lines.textStart();
            lines.reset();
            lines.settingWord = start;
        }
        setListState(lines, kLineListToRecompose);
    }
}

void queueRecomposition(ItemObject* item, int32_t position, int32_t count, int32_t end, int16_t kind) {
    if (!item || boxLinkNumber(item) != 0 || item->kind != kItemTextBox) return;
    ItemObject* box = item;
    Story* story = storyOfTextBox(box);
    const int32_t length = story ? story->characterCount() : kWholeStory;
    const int32_t p = std::clamp(position, 0, length);
    const int32_t n = std::max(count, 0);
    // The changed text as it is now: removed text leaves nothing, the rest its range.
    int32_t changedEnd = p;
    if (kind == kChangeInsertion) changedEnd = int32_t(std::min<int64_t>(int64_t(p) + n, length));
    else if (kind != kChangeDeletion) changedEnd = std::clamp(std::max(end, int32_t(std::min<int64_t>(int64_t(p) + n, length))), p, length);

    RecompositionEntry e;
    const int32_t found = findChainEntry(box);
    if (found >= 0) {
        e = entryAt(found);
        e.kind = mergedChangeKind(e.kind, kind);
        // The entry's range keeps covering every change: text inserted inside it widens
        // it, text removed from it narrows it, and the new change joins it.
        int32_t oldEnd = e.end;
        if (kind == kChangeInsertion && p < oldEnd) oldEnd = int32_t(std::min<int64_t>(int64_t(oldEnd) + n, kWholeStory));
        if (kind == kChangeDeletion) oldEnd = oldEnd >= int64_t(p) + n ? oldEnd - n : std::min(oldEnd, p);
        e.start = std::min(e.start, p);
        e.end = std::max(oldEnd, changedEnd);
    } else {
        e.box = box;
        e.start = p;
        e.end = changedEnd;
        e.kind = kind;
    }
    if (kind == kChangeDeletion) e.deleted = int32_t(std::min<int64_t>(int64_t(e.deleted) + n, kWholeStory));
    if (kind == kChangeInsertion) e.inserted = int32_t(std::min<int64_t>(int64_t(e.inserted) + n, kWholeStory));
    // Shaping may join the change to the text before it.
    if (story) {
        const int32_t shaped = openTypeRecompositionStart(story, e.start, documentOfItem(box));
        if (shaped < e.start) {
            e.start = shaped;
            e.kind = e.kind <= kChangeKeepsLaterLines ? kChangeInPlace : kChangeMerged;
        }
    }
    e.end = std::clamp(e.end, e.start, length);
    const bool stored = found >= 0 ? (storeEntry(found, e), true) : appendEntry(e);
    // The lines follow the text at once, whether or not the entry could be stored.
    applyChangeToChain(box, p, n, e.end, kind);
    if (!stored) {
        // Not stored: the chain is composed again from its first box when next asked.
        if (TextBoxItem* first = firstTextBoxOf(box)) {
            first->lines.state = kListFirstOfChain;
            first->lines.linesMovedBack = 0;
            first->lines.flag = 0;
        }
    }
}

void queueStoryRecomposition(Story* story, int32_t position, int32_t count, int32_t end, int16_t kind) {
    if (!story || !story->tables()) return;
    if (kind != kChangeDeletion && kind != kChangeInsertion) {
        story->tables()->queueStoryRecomposition(story, position, int32_t(std::min<int64_t>(int64_t(position) + count, INT32_MAX)), kind);
        return;
    }
    // A copy: queueing for one box may not change the set while it is walked.
    const std::vector<ItemObject*> boxes(story->tables()->attachedItems(story).begin(),
                                         story->tables()->attachedItems(story).end());
    for (ItemObject* box : boxes)
        if (documentComposes(*box)) queueRecomposition(box, position, count, end, kind);
}

void queueBoxRecomposition(ItemObject* item, int32_t position, int32_t count, int32_t end, int16_t kind) {
    TextBoxItem* box = asTextBox(item);
    if (!box) return;
    if (Story* story = storyOfTextBox(box)) queueStoryRecomposition(story, position, count, end, kind);
}

void queueStoryRecompositionEntry(Handle story, int32_t position, int32_t count, int32_t end, int16_t kind) {
    if (story) queueStoryRecomposition(storyOf(story), position, count, end, kind);
}

uint8_t flushPendingRecomposition(int32_t mode) { return flushPendingRecompositionWith(mode, 0); }

uint8_t flushPendingRecompositionWith(int32_t mode, int32_t counter) {
    QueueState& s = state();
    if (s.hold) return 0;
    // The boxes whose composition was deferred join the queue.
    DeferredCompositionSet& deferred = deferredCompositionSet();
    if (!deferred.suspended && !deferred.boxes.empty()) {
        const std::set<ItemObject*> boxes = std::move(deferred.boxes);
        deferred.boxes.clear();
        for (ItemObject* box : boxes) recomposeBox(box);
    }
    if (entryCount() == 0) return 0;

    DocumentRecord* startDocument = currentDocument();
    std::vector<TextBoxItem*> composed;
    std::vector<std::unique_ptr<TextChangeRecord>> records;
    std::map<const Story*, bool> answers;
    {
        HoldRestore restore{setRecompositionHold(1)};
        // Each round takes the entries queued when it starts; what code run by the round
        // queues goes into a new queue that the next round composes.
        for (int round = 0; round < kFlushRounds && entryCount() > 0; ++round) {
            std::vector<RecompositionEntry> taken;
            taken.reserve(size_t(entryCount()));
            for (int32_t i = 0; i < entryCount(); ++i) taken.push_back(entryAt(i));
            disposeRecompositionQueue();
            for (const RecompositionEntry& entry : taken) {
                TextBoxItem* box = flushEntry(entry, mode, startDocument, records, answers);
                if (box) s.changedBoxes.insert(s.changedBoxes.begin(), box);
                for (TextBoxItem* b : s.changedBoxes)
                    if (std::find(composed.begin(), composed.end(), b) == composed.end()) composed.push_back(b);
                s.changedBoxes.clear();
            }
        }
    }
    raiseChainsComposed(composed);
    // The change records go to the listeners of their first box's document, the last first.
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        DocumentRecord* document = documentOfItem((*r)->firstBox);
        if (!document) continue;
        const uint32_t ref = ObjectRefOf(r->get());
        broadcastLinesRecomposed(*document, int32_t(ref), counter, 0);
        ObjectRefRelease(r->get());
    }
    return composed.empty() ? 0 : 1;
}

TextChangeRecord* currentTextChangeRecord() { return state().record; }

void recordChangedLine(TextChangeRecord& record, ItemObject* box, int32_t position) {
    if (!box) return;
    const TextBoxItem* text = asTextBox(box);
    record.lastBox = box;
    record.lastPosition = position;
    record.lastLine = text ? std::max(text->lines.lineIndexOfPosition(position), 0) : 0;
}

bool textItemWantsComposition(ItemObject* box) {
    TextBoxItem* text = asTextBox(box);
    return text && documentComposes(*text) && storyOfTextBox(text) != nullptr;
}

uint8_t setRecompositionHold(uint8_t on) {
    const uint8_t previous = state().hold;
    state().hold = on;
    return previous;
}

uint8_t getRecompositionHold() { return state().hold; }

bool isRecompositionPending(const ItemObject* item) { return findChainEntry(item) >= 0; }

bool takePendingRecomposition(const ItemObject* item, RecompositionEntry* out) {
    const int32_t i = findChainEntry(item);
    if (i < 0) return false;
    if (out) *out = entryAt(i);
    eraseEntry(i);
    return true;
}

void removePendingRecomposition(const ItemObject* item) {
    const int32_t i = findChainEntry(item);
    if (i >= 0) eraseEntry(i);
}

void replaceQueuedBox(const ItemObject* oldBox, ItemObject* newBox) {
    if (!oldBox || oldBox == newBox) return;
    for (int32_t i = entryCount() - 1; i >= 0; --i) {
        RecompositionEntry e = entryAt(i);
        if (e.box != oldBox) continue;
        if (!newBox) {
            eraseEntry(i);
            continue;
        }
        e.box = newBox;
        storeEntry(i, e);
    }
}

size_t recompositionQueueCount() { return size_t(entryCount()); }
bool recompositionQueueEmpty() { return entryCount() == 0; }

void disposeRecompositionQueue() {
    QueueState& s = state();
    HandleDisposeClear(&s.entries);
    s.numbers.clear();
}

uint64_t recompositionQueueMark() { return state().nextNumber; }

void discardRecompositionsSince(uint64_t mark) {
    for (int32_t i = entryCount() - 1; i >= 0; --i)
        if (state().numbers[size_t(i)] >= mark) eraseEntry(i);
}

void getRecompositionCursor(LineItemList** lines, int32_t* lineIndex, int32_t* resumeLine) {
    const QueueState& s = state();
    if (lines) *lines = s.cursorBox ? &s.cursorBox->lines : nullptr;
    if (lineIndex) *lineIndex = s.cursorLine;
    if (resumeLine) *resumeLine = s.cursorResume;
}

TextBoxItem* findRecompositionStart(TextBoxItem* box, int32_t position, int32_t* lineIndex, int32_t* resumeLine) {
    if (lineIndex) *lineIndex = 0;
    if (resumeLine) *resumeLine = 0;
    if (!box) return nullptr;
    TextBoxItem* first = firstTextBoxOf(box);
    if (position <= 0 || !first) return first ? first : box;

    TextBoxItem* holder = asTextBox(boxHoldingPosition(box, position, 0));
    if (!holder) holder = box;
    if (lineIndex) *lineIndex = lineHoldingPosition(holder->lines, position);

    // Paragraphs kept with the next one, and a paragraph kept together or opened by a drop
    // cap, are composed from their start: a change may move them to an earlier box.
    int32_t start = position;
    if (Story* story = storyOfTextBox(box)) {
        int32_t run = 0;
        const int32_t runStart = story->readRunAt(std::min(position, std::max(story->characterCount() - 1, 0)), &run);
        uint8_t flags = 0, dropCap = 0;
        bool passed = false;
        const bool single = formatLevelOfItem(box) <= kSingleKeepFormatLevel;
        int32_t at = runStart;
        for (int32_t r = run - 1; r >= 0; --r) {
            if (!paragraphFlagsOf(*story, r, &flags, &dropCap) || !(flags & kParagraphKeepWithNext)) break;
            at -= std::max(story->paragraphRun(r).length, 0);
            passed = true;
            if (single) break;
        }
        if (passed) start = at;
        else if (paragraphFlagsOf(*story, run, &flags, &dropCap) && ((flags & kParagraphKeepTogether) || dropCap))
            start = runStart;
        start = std::clamp(start, 0, position);
    }
    if (start == 0) return first;

    TextBoxItem* from = asTextBox(boxHoldingPosition(holder, start, 0));
    if (!from) from = holder;
    // A change in a box's first line may take its words back to the box before; so may one
    // in the rest of a word that the first line breaks for want of room.
    if (TextBoxItem* before = asTextBox(from->previousBox)) {
        const int32_t end = firstLineEnd(*from);
        if (end < 0 || start <= end || changeInBrokenWord(storyOfTextBox(from), end, start)) from = before;
    }
    // Boxes before it whose lines are not current are composed too.
    for (int steps = 0; steps < kChainStepLimit; ++steps) {
        TextBoxItem* before = asTextBox(from->previousBox);
        if (!before || before->lines.state == kListComposed) break;
        from = before;
    }
    if (resumeLine) *resumeLine = lineHoldingPosition(from->lines, start);
    return from;
}

int32_t openTypeRecompositionStart(Story* story, int32_t position, const DocumentRecord* document) {
    (void)document;
    if (!story || position <= 0 || position > story->characterCount()) return position;
    int32_t runStart = 0;
    const int32_t run = story->runAtPosition(std::min(position, story->characterCount() - 1), &runStart);
    if (position == runStart) return position;
    CharacterFormatRecord record;
    if (!story->characterFormatOfRun(run, &record)) return position;
    constexpr uint32_t kFeatureBits = (1u << 25) - 1;
    if ((record.attributes.openTypeFeatures & kFeatureBits) == 0) return position;
    FontEntryHolder font(StoryFontStatus(story, 0).fontStyleRecordOf(record.attributes));
    const FontCacheEntry* entry = font.entry();
    if (!entry || !entry->fontObject()) return position;
    const OpenTypeService& service = GetTypeService();
    if (!service.HasSubstitutionTable(entry->fontObject()) && !service.HasPositioningTable(entry->fontObject()))
        return position;
    int32_t paragraph = 0;
    const int32_t paragraphStart = story->readRunAt(position, &paragraph);
    return std::max(runStart, paragraphStart);
}

void composeItemText(TextBoxItem* box, int32_t start, int32_t end, int16_t kind, int32_t deleted, int32_t inserted,
                     uint8_t finalFlag) {
    // The caret's cached line may be one this composition replaces.
    resetCaretCache();
    if (!box || !documentComposes(*box)) return;
    if (hasUnresolvedBoxLinks(*box)) return;
    if (compositionDepth > 0) return;
    Story* story = storyOfTextBox(box);
    if (!story) return;

    // A text start outside the story (a damaged record, a story cut short) cannot be
    // trusted: the chain is composed from its first box.
    bool whole = false;
    TextBoxItem* first = firstTextBoxOf(box);
    int steps = 0;
    for (TextBoxItem* b = first; b && steps < kChainStepLimit; b = asTextBox(b->nextBox), ++steps) {
        const int32_t at = b->lines.textStart();
        if (at >= 0 && at <= story->characterCount()) continue;
        dropCompositionFrom(b);
        b->lines.settingWord = 0;
        whole = true;
    }
    if (whole && first) {
        box = first;
        first->lines.settingWord = 0;
        start = 0, end = kWholeStory, deleted = inserted = 0;
    }

    ++compositionDepth;
    struct DepthGuard {
        ~DepthGuard() { --compositionDepth; }
    } depthGuard;
    DocumentRecord* document = documentOfItem(box);
    std::optional<DocumentSwitch> documentSwitch;
    if (document) documentSwitch.emplace(document->documentIndex);
    const int32_t length = story->characterCount();
    const int32_t last = end == kWholeStory ? length : std::clamp(end, 0, length);
    ChainCompositionJob job(box, story);
    job.startPosition = std::clamp(start, 0, length);
    job.endPosition = std::max(last, job.startPosition);
    job.keptFlag = finalFlag;
    // One insertion or deletion is composed from where it lies, the lines and glyph items
    // around it kept; merged changes, changes in place and a whole story from the box's
    // text start, its lines and those of the boxes after it thrown away.
    CompositionEdit edit;
    const bool single = kind == kChangeInsertion || kind == kChangeDeletion;
    whole = whole || !single || (end == kWholeStory && deleted == 0 && inserted == 0);
    // A change past the text of the chain's last box (text that overflows it) leaves
    // nothing to compose incrementally: the box is composed from its start.
    const int32_t shown = lastTextLineEnd(*box);
    const bool pastLastBox = !box->nextBox && shown >= 0 && job.startPosition >= shown;
    if (!whole && !pastLastBox && editOfEntry(job.startPosition, job.endPosition, deleted, inserted, &edit))
        noteCompositionEdit(job, edit);
    else
        dropCompositionFrom(box);
    const int32_t pagesBefore = document ? documentPageCount(*document) : 0;
    job.state = kJobStateNotStarted;
    job.runStates();
    // Lines the job carried on into later boxes (or took back from them) change those
    // boxes too: the change record reaches the last box the job composed, unless boxes it
    // emptied after that already carry it further.
    TextChangeRecord* record = state().record;
    TextBoxItem* reached = job.box();
    if (record && record->story == story && !record->lastBox && reached && reached != box)
        recordChangedLine(*record, reached, composedTextEnd(*reached));
    // The boxes the job emptied are announced with those the flush composed.
    for (TextBoxItem* changed : job.changedBoxes())
        if (std::find(state().changedBoxes.begin(), state().changedBoxes.end(), changed) == state().changedBoxes.end())
            state().changedBoxes.push_back(changed);
    if (document) announcePagesAdded(*document, pagesBefore);
}

void announcePagesAdded(DocumentRecord& document, int32_t pagesBefore) {
    if (documentPageCount(document) <= pagesBefore) return;
    // The pages palette shows the new pages while it is open.
    if (appPreferenceByte(kPrefPagesPaletteOpenByte) & kPrefPagesPaletteOpenBit) interfaceRefreshPagesPalette();
    if (!pageCountNoticeHold) broadcastCompositionNotice(document);
}

void recomposeTextBox(TextBoxItem* box) {
    if (!box || compositionDepth != 0) return;
    RecompositionEntry entry;
    if (takePendingRecomposition(box, &entry)) {
        int32_t lineIndex = 0, resumeLine = 0;
        TextBoxItem* start = findRecompositionStart(asTextBox(entry.box) ? asTextBox(entry.box) : box, entry.start,
                                                    &lineIndex, &resumeLine);
        state().changedBoxes.clear();
        composeItemText(start, entry.start, entry.end, entry.kind, entry.deleted, entry.inserted, 0);
        std::vector<TextBoxItem*> boxes = std::move(state().changedBoxes);
        state().changedBoxes.clear();
        if (start) boxes.insert(boxes.begin(), start);
        raiseChainsComposed(boxes);
    }
    if (box->lines.state == kListComposed) return;
    // The box's lines are still not current: from the first box before it that needs
    // composing, the whole text.
    TextBoxItem* from = box;
    for (int steps = 0; steps < kChainStepLimit; ++steps) {
        TextBoxItem* before = asTextBox(from->previousBox);
        if (!before || before->lines.state == kListComposed) break;
        from = before;
    }
    // Its text starts where the composed box before it ends: a text start kept from before
    // (read, or left when the box was not reached) would show that box's text again.
    // The chain's first box starts at the story's start.
    const TextBoxItem* before = asTextBox(from->previousBox);
    const int32_t start = before ? composedTextEnd(*before) : from->previousBox ? from->lines.textStart() : 0;
    from->lines.settingWord = start;
    composeItemText(from, start, kWholeStory, kChangeInPlace, 0, 0, 0);
    state().changedBoxes.clear();
}
