/*
 * Reads, steps over, inserts and deletes special runs in stories: a special character that carries
 * a class, with payload runs after it where it has data. The add-on entries check their arguments,
 * report a code through ApiCall and hand the work to Story or to the helpers at the top.
 * deletePieceWithSpecialRuns first lets deleteSpecialRunsInRange take out runs that reach beyond
 * the range, then removes the text. Runs to be kept wait on one static list, filled by setAside
 * and emptied on reinsertion, so one deletion must be done with the list before another starts.
 */
#include "text/special_run_entries.h"

#include <algorithm>
#include <new>

#include "document/item_notification.h"
#include "items/anchored_items.h"
#include "items/current_item.h"
#include "items/item_delete.h"
#include "items/item_object.h"
#include "text/editing/text_clipboard.h"
#include "text/editing/text_markers.h"
#include "text/editing/text_selection.h"
#include "text/editing/text_words.h"
#include "text/stories/box_stories.h"
#include "text/stories/module_messages.h"
#include "text/stories/story.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/story_module_entries.h"
#include "text/text_attribute_tables.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

namespace {

// Error-pair codes of the later arguments' checks, after kApiMissingArgument1 and 2.
constexpr int32_t kApiMissingArgument3 = 8;
constexpr int32_t kApiMissingArgument4 = 9;
constexpr int32_t kApiMissingArgument5 = 10;
constexpr int32_t kApiMissingArgument6 = 11;
// The undo action of deletions, and the group of an anchored item deleted with its text.
constexpr int16_t kTextEditUndoKind = 1;
constexpr int16_t kAnchoredDeleteGroupKind = 9;
constexpr int16_t kAnchoredDeleteGroupDetail = 0x3FFF;
constexpr int32_t kItemDeletedEvent = 16;
// The class of a payload run, as inserted.
constexpr uint32_t kPayloadInsertKind = kClassPayload;
// The highest character attribute kind.
constexpr int16_t kLastAttributeKind = 29;
// Display characters of the counted classes 5 to 7.
constexpr uint32_t kFirstCountedClass = 5;
constexpr uint32_t kLastCountedClass = 7;
// Marker classes of sub-kind 5 show the special character before their module's answer.
constexpr uint32_t kClosingSubKind5 = kClassClosingMarker | 5;
constexpr uint32_t kOpeningSubKind5 = kClassOpeningMarker | 5;
// The system error message of a failed allocation.
constexpr int32_t kOutOfMemoryMessage = -108;

// kClassObject serves as the mask of both marker bits. One bit makes a marker and both make an
// object, so opening, closing and object exclude one another.
bool isMarker(uint32_t c) {
    const uint32_t bits = c & kClassObject;
    return bits == kClassOpeningMarker || bits == kClassClosingMarker;
}
bool isOpening(uint32_t c) { return (c & kClassObject) == kClassOpeningMarker; }
bool isClosing(uint32_t c) { return (c & kClassObject) == kClassClosingMarker; }
bool isObject(uint32_t c) { return (c & kClassObject) == kClassObject; }
// A payload piece alone: the payload bit without both marker bits.
bool isPayloadOnly(uint32_t c) { return (c & kClassPayload) && !isObject(c); }

// The position equal to the character count is inside: it is the place after the last character,
// where text can still be inserted.
bool positionOutside(const Story* s, int32_t position) { return position < 0 || position > s->characterCount(); }

// The first checks of the stepping entries: *out is the position before anything else.
int32_t stepChecks(Handle ref, int32_t position, int16_t direction, int32_t* out, const Story** s) {
    if (!out) return kApiMissingArgument3;
    *out = position;
    *s = storyOf(ref);
    if (!*s) return kApiNoObject;
    if (positionOutside(*s, position)) return kApiOutOfRange;
    if (direction != 0 && direction != 1) return kApiMissingArgument1;
    return 0;
}

// Answers 0 both outside the text and for a run without a class, so callers can pass a position
// without testing it first.
uint32_t classAt(const Story* s, int32_t position) {
    if (position < 0 || position >= s->characterCount()) return 0;
    int32_t start;
    return s->runClass(s->runAtPosition(position, &start, true));
}

// The run class at the position when a special run (not a payload piece) starts there.
uint32_t specialRunStartingAt(const Story* s, int32_t position) {
    const uint32_t c = classAt(s, position);
    return c != 0 && !isPayloadOnly(c) ? c : 0;
}

int32_t payloadLengthAt(const Story* s, int32_t position) {
    // The special character takes one position and its payload follows. With the character at 10
    // and payload at 11 to 14 the skip answers 15, and 15 - 11 gives a length of 4.
    if (!specialRunStartingAt(s, position)) return 0;
    return s->skipSpecialRuns(position + 1, 1, kMatchPayload) - (position + 1);
}

// The nested search: the run of the class at depth 0, markers of the other side between
// counting one level each. Answers whether one was found; *position is -1 otherwise.
bool findAtDepthZero(const Story* s, int32_t* position, int16_t direction, uint32_t wanted, uint32_t* found,
                     int32_t limit) {
    // Counts the pairs that lie between the start and the partner. Take a forward search from 6
    // for a closing marker, with an opening at 8 and closings at 12 and 20: the opening at 8
    // raises the depth to 1, the closing at 12 brings it back to 0, and the one at 20 is the
    // answer.
    int32_t depth = 0;
    // Each round moves the search by at least one character.
    for (int32_t rounds = s->characterCount() + 2; rounds > 0; --rounds) {
        uint32_t c = 0;
        // True means that the run is of the wanted class. Another marker or no run at all gives
        // false, and the sign of the position tells those two apart.
        const bool answer = s->nextRunBoundary(position, direction, wanted, &c, limit);
        if (*position < 0) break;
        if (found) *found = c;
        if (answer && depth == 0) return true;
        if (answer) --depth;
        else if (isMarker(c)) ++depth;
        // A forward search would meet the same run again without this step. A backward search
        // starts before its position, so it needs none.
        if (direction == 1) ++*position;
    }
    *position = -1;
    return false;
}

// The partner of the marker at the position, -1 when it has none.
int32_t markerPartner(const Story* s, int32_t position, uint32_t c) {
    // The wanted class keeps the other bits of c and swaps the marker bits, so a marker pairs with
    // one of its own kind.
    if (isOpening(c)) {
        int32_t p = position + 1;
        const uint32_t closing = (c & ~kClassSpecialBits) | kClassClosingMarker;
        return findAtDepthZero(s, &p, 1, closing, nullptr, s->characterCount()) ? p : -1;
    }
    int32_t p = position;
    const uint32_t opening = (c & ~kClassSpecialBits) | kClassOpeningMarker;
    return findAtDepthZero(s, &p, 0, opening, nullptr, 0) ? p : -1;
}

// The first run of exactly the class in [from, limit), -1 when there is none (the search
// of the class also meets the other marker of its pair).
int32_t nextRunOfClass(const Story* s, int32_t from, int32_t limit, uint32_t c) {
    for (int32_t p = from; p >= 0 && p < limit;) {
        uint32_t found = 0;
        s->nextRunBoundary(&p, 1, c, &found, limit);
        if (p < 0 || found == c) return p;
        ++p;
    }
    return -1;
}

// The typing attributes of the sharing stories from the character at the position: the
// selection is put there for the refresh and given back (its ends kept inside the text).
void refreshTypingFrom(Story* s, int32_t position, int32_t length) {
    TextBufferRegistry* registry = s->textStore();
    TextBuffer* buffer = s->buffer();
    if (!registry || !buffer) return;
    const int32_t start = s->selectionStart(), end = s->selectionEnd();
    registry->setSelection(buffer, position, position + length, false);
    const int32_t n = s->characterCount();
    registry->setSelection(buffer, std::clamp(start, 0, n), std::clamp(end, 0, n), false);
    registry->refreshTypingAttributes(buffer);
}

// Inserts text with the sharing stories' typing attributes set to the class (for the
// special character) and answers the characters inserted.
int32_t insertCharactersOfClass(Story* s, int32_t position, uint32_t c, const uint16_t* text, int32_t count) {
    // The insert kind stays set after the return, so the caller puts it back to 0 when it has
    // inserted its last piece.
    s->textStore()->setInsertKind(s->buffer(), int32_t(c));
    // Counted from the text and not taken from count, because an insertion hook may cancel or
    // replace what goes in.
    const int32_t before = s->characterCount();
    insertStoryText(s->ref(), position, count, text, nullptr);
    return s->characterCount() - before;
}

int32_t insertBytesOfClass(Story* s, int32_t position, uint32_t c, const uint8_t* bytes, int32_t count) {
    s->textStore()->setInsertKind(s->buffer(), int32_t(c));
    const int32_t before = s->characterCount();
    insertStoryBytes(s->ref(), position, count, bytes, nullptr);
    return s->characterCount() - before;
}

// One list for all stories, newest node first. The nodes filled here hold a position but no story,
// so they must go back into the story they were taken from before another one is worked on.
PendingSpecialRun*& pendingHead() {
    static PendingSpecialRun* head = nullptr;
    return head;
}

// A node owns its attributes and its payload array; for a run without payload both are null, which
// delete accepts.
void freeNode(PendingSpecialRun* node) {
    delete node->attributes;
    delete[] node->payload;
    delete node;
}

// Frees the pending nodes put on the list after `kept`.
void dropPendingDownTo(const PendingSpecialRun* kept) {
    while (pendingHead() && pendingHead() != kept) {
        PendingSpecialRun* n = pendingHead();
        pendingHead() = n->next;
        freeNode(n);
    }
}

// Sets aside the pieces of the special run [from, to): its special character with the
// payload run after it, then each later payload run as a continuation. False when memory
// ran out (nothing of this run is left on the list).
bool setAside(Story* s, int32_t from, int32_t to, uint32_t c) {
    PendingSpecialRun* const before = pendingHead();
    auto fail = [&] {
        dropPendingDownTo(before);
        ShowErrorMessage(kOutOfMemoryMessage);
        return false;
    };
    // For a run [20, 27) whose payload consists of runs at 21 to 23 and 24 to 26, the first node
    // gets position 20, the class c and 3 bytes; the second gets position 24, a continuation class
    // and 3 bytes. The second one then heads the list.
    int32_t p = from + 1;
    bool first = true;
    do {
        auto* node = new (std::nothrow) PendingSpecialRun;
        if (!node) return fail();
        node->position = first ? from : p;
        // The tag marks a piece that has no special character of its own; reinsertion tells by it
        // which nodes belong to the node behind them.
        node->runClass = first ? c : ((classAt(s, p) & kClassSpecialBits) | kContinuationTag);
        node->next = pendingHead();
        // Linked before the payload is allocated, so that fail() finds and frees a half-filled
        // node too.
        pendingHead() = node;
        if (p < to) {
            int32_t runStart;
            const int32_t i = s->runAtPosition(p, &runStart, true);
            const int32_t end = std::min(runStart + s->characterRun(i).length, to);
            node->payloadLength = end - p;
            node->payload = new (std::nothrow) uint8_t[size_t(node->payloadLength)];
            node->attributes = new (std::nothrow) TypingAttributesSnapshot;
            if (!node->payload || !node->attributes) return fail();
            s->textStore()->saveRunAttributes(s->buffer(), p, *node->attributes, nullptr);
            copyStoryTextBytesApi(s->ref(), p, node->payloadLength, node->payload);
            p = end;
        }
        first = false;
    } while (p < to);
    return true;
}

// The box of the current item shows the story.
ItemObject* currentBoxShowing(const Story* s) {
    ItemObject* box = selectionBoxOf(currentItem());
    return box && storyOf(storyRefOfTextBox(box)) == s ? box : nullptr;
}

// Deletes an anchored item whose anchor stands at the position, with its anchor, in one
// undo group. False when no item was found.
bool deleteAnchoredItemAt(Story* s, int32_t position) {
    const std::set<ItemObject*>& boxes = s->tables()->attachedItems(s);
    if (boxes.empty()) return false;
    // The item is looked up before the undo group opens, so a false answer leaves no empty group
    // behind.
    ItemObject* item = findAnchoredItemAt(s, position, *boxes.begin());
    if (!item) return false;
    beginUndoGroup(kAnchoredDeleteGroupKind, kAnchoredDeleteGroupDetail, outermostAnchorHost(item));
    s->tables()->invalidateStoryBoxes(s);
    // The anchor goes before the item does, and its length is cut at the end of the text.
    s->deleteText(position, std::min(kAnchorRunLength, s->characterCount() - position));
    // Told while the item still exists.
    notifyItemChange(item, kItemDeletedEvent, 0);
    deleteAnchoredItem(item);
    endUndoGroup();
    return true;
}

// An object is taken out when the special runs around it reach outside the range.
bool objectReachesOutside(const Story* s, int32_t position, int32_t end, int32_t from, int32_t to) {
    if (position == 0) return false;
    // With the range [10, 20), an object at 10 puts p at 9 or less and is taken out. One at 12
    // with plain text on both sides gives 11 and 13 and stays for the ordinary deletion.
    const int32_t p = s->skipSpecialRuns(position - 1, 0, kMaskCaret);
    const int32_t q = s->skipSpecialRuns(end, 1, kMaskCaret);
    return p >= 0 && q < s->characterCount() && (p < from || q >= to);
}

// Tests the arguments in order, so the code names the first one refused. from and to are offsets
// into the payload and not story positions, and to is exclusive: a payload of 4 characters allows
// from 0 to 3 and to up to 4.
int32_t checkPayloadRange(const Story* s, int32_t position, int32_t from, int32_t to, int16_t kind,
                          bool needsBlock) {
    const int32_t n = s->characterCount();
    if (position < 0 || position >= n) return kApiOutOfRange;
    if (from < 0 || from >= n) return kApiMissingArgument1;
    if (to < from || to >= n) return kApiMissingArgument2;
    if (kind < 0 || kind > kLastAttributeKind) return kApiMissingArgument3;
    if (kind == 0 && needsBlock) return kApiMissingArgument5;
    const int32_t length = payloadLengthAt(s, position);
    if (length == 0 || from >= length || to > length) return kApiStorageFailure;
    return 0;
}

// ---- Rendering text ----

// The character a module shows for its special run (kSpecialRunCharacter unless it
// answers).
uint16_t displayCharacter(const Story* s, int32_t position, uint32_t c) {
    SpecialRunDisplayBlock block;
    block.display = kSpecialRunCharacter;
    block.story = s->ref().ref();
    block.position = position;
    block.runClass = c;
    sendModuleMessage(c, kMessageSpecialRunDisplay, &block);
    return block.display;
}

// Writes a stretch of text into the caller's buffer. written_ is the one output cursor: put, copy
// and pad all stop at capacity_, so it never passes the buffer's end, and it moves only forward.
class TextRenderer {
public:
    TextRenderer(Story* s, uint16_t* out, int32_t capacity, uint32_t mask)
        : s_(s), out_(out), capacity_(capacity), mask_(mask) {}
    int32_t written() const { return written_; }

    // The plain form of [p, end): special runs shown by their characters.
    void plain(int32_t p, int32_t end) {
        while (p < end && written_ < capacity_) {
            // The ordinary text up to the next special run is copied in one go; a negative q means
            // that none is left before end.
            int32_t q = p;
            uint32_t c = 0;
            s_->nextRunBoundary(&q, 1, 0, &c, end);
            copy(p, q < 0 ? end : q);
            if (q < 0) break;
            p = special(q, c);
        }
    }

    // The aligned form: one character per stored character. Answers the position reached.
    int32_t aligned(int32_t p, int32_t end) {
        // The output keeps step with the stored text, so an offset in one matches an offset in the
        // other. A special character with 4 payload characters shows one character and is padded
        // with 4 spaces.
        while (p < end) {
            int32_t q = p;
            uint32_t c = 0;
            s_->nextRunBoundary(&q, 1, 0, &c, end);
            copy(p, q < 0 ? end : q);
            if (q < 0) return end;
            const int32_t extent = std::max(specialRunExtent(s_, q), 1);
            if (isMarker(c)) {
                // The marked range as far as the word scan reaches, in plain form, then
                // spaces up to its end.
                int32_t wordStart = q;
                const int32_t wordEnd =
                    std::max(wordBoundary(s_->ref(), &wordStart, false, false, kWordForSelection, false), q + extent);
                const int32_t stop = std::min(wordEnd, end);
                const int32_t begin = written_;
                plain(q, stop);
                pad(begin + (stop - q));
                // The marked range goes on beyond end, so the caller gets the position behind it
                // to continue from.
                if (wordEnd > end) return wordEnd;
                p = wordEnd;
                continue;
            }
            // A run that does not fit whole is left out, and the answer tells the caller to start
            // the next piece at it.
            if (q + extent > end) return q;
            const int32_t begin = written_;
            special(q, c);
            pad(begin + extent);
            p = q + extent;
        }
        return p;
    }

private:
    void put(uint16_t c) {
        if (written_ < capacity_) out_[written_++] = c;
    }
    void copy(int32_t from, int32_t to) {
        const int32_t n = std::min(to - from, capacity_ - written_);
        if (n <= 0) return;
        s_->buffer()->copyText(from, n, out_ + written_);
        written_ += n;
    }
    void pad(int32_t upTo) {
        while (written_ < std::min(upTo, capacity_)) out_[written_++] = u' ';
    }
    // The special run at q shown; answers where the text goes on.
    int32_t special(int32_t q, uint32_t c) {
        // Payload without its special character shows nothing. Here and below the answer is at
        // least q + 1, so the loop in plain() moves on.
        if (isPayloadOnly(c)) return std::max(s_->skipSpecialRuns(q, 1, kMatchPayload), q + 1);
        if (c >= kFirstCountedClass && c <= kLastCountedClass) {
            // Classes 5, 6 and 7 become characters 1, 2 and 3; the module is not asked for them.
            put(uint16_t(c - kFirstCountedClass + 1));
            return q + 1;
        }
        if (c == kClosingSubKind5 || c == kOpeningSubKind5) put(kSpecialRunCharacter);
        // The mask chooses the runs whose modules are asked.
        const uint16_t shown = classMatches(c, mask_) ? displayCharacter(s_, q, c) : kSpecialRunCharacter;
        const int32_t after = s_->skipSpecialRuns(q + 1, 1, kMatchPayload);
        if (!isMarker(c)) put(shown);
        return std::max(after, q + 1);
    }

    Story* s_;
    uint16_t* out_;
    int32_t capacity_;
    uint32_t mask_;
    int32_t written_ = 0;
};

// The checks of getStoryText; the code or 0.
int32_t textChecks(Story* s, int32_t position, int32_t count, const void* buffer, uint8_t aligned) {
    if (!s) return kApiNoObject;
    if (positionOutside(s, position)) return kApiOutOfRange;
    // Added in 64 bits, since position + count could overflow an int32_t before it is compared.
    if (count <= 0 || int64_t(position) + count > s->characterCount()) return kApiMissingArgument1;
    if (!buffer) return kApiMissingArgument2;
    if (aligned > 1) return kApiMissingArgument3;
    return 0;
}

// Answers outCount (the characters written, or in aligned form the position reached);
// *written receives the characters written.
int32_t renderText(Story* s, int32_t position, int32_t count, uint16_t* out, bool aligned, uint32_t mask,
                   int32_t* written = nullptr) {
    TextRenderer renderer(s, out, count, mask);
    int32_t answer;
    if (!aligned) {
        renderer.plain(position, position + count);
        answer = renderer.written();
    } else {
        answer = renderer.aligned(position, position + count);
    }
    if (written) *written = renderer.written();
    return answer;
}

// ---- Removing runs of a class ----

// Deletes [p, p + n) with the deletion hooks; the positions given follow. Answers the
// characters that went.
int32_t deleteFollowing(Story* s, int32_t p, int32_t n, std::initializer_list<int32_t*> positions) {
    const int32_t before = s->characterCount();
    deleteStoryRange(s->ref(), p, p + n, 1);
    const int32_t gone = before - s->characterCount();
    // Shifted by what really went: a deletion hook may keep text, and then gone is smaller than n.
    for (int32_t* q : positions) shiftPositionForDeletion(q, p, p + gone);
    return gone;
}

int32_t removeRunsOfClass(Story* s, int32_t* from, int32_t* to, uint32_t c) {
    // A request for closing markers is turned into one for their opening partners, so either class
    // removes the same pairs.
    if (isClosing(c)) c = (c & ~kClassSpecialBits) | kClassOpeningMarker;
    int32_t search = *from;
    for (int32_t rounds = s->characterCount() + 1; rounds > 0 && search < *to; --rounds) {
        int32_t p = search;
        uint32_t found = 0;
        s->nextRunBoundary(&p, 1, c, &found, *to);
        if (p < 0) break;
        if (isMarker(found)) {
            const int32_t partner = markerPartner(s, p, found);
            if (partner < 0) return kApiStorageFailure;
            const int32_t opening = isOpening(found) ? p : partner;
            const int32_t closing = isOpening(found) ? partner : p;
            const int32_t closingLength = specialRunExtent(s, closing);
            const int32_t openingLength = specialRunExtent(s, opening);
            // The closing marker stands later, so taking it out first leaves the opening position
            // valid for the second deletion.
            deleteFollowing(s, closing, closingLength, {from, to, &search});
            deleteFollowing(s, opening, openingLength, {from, to, &search});
            // The text has closed up at the opening marker, so the search goes back there, but not
            // to before the range when the opening stood outside it.
            search = std::min(search, p < opening ? p : opening);
            search = std::max(search, *from);
            continue;
        }
        const int32_t before = s->characterCount();
        deleteFollowing(s, p, specialRunExtent(s, p), {from, to, &search});
        // When the run did not go, the search steps past it; starting again at p would find it in
        // each round.
        search = s->characterCount() < before ? std::max(p, *from) : p + 1;
    }
    return 0;
}

}  // namespace

// ---- By StoryRef ----

int32_t skipStorySpecialRuns(Handle ref, int32_t position, int16_t direction, uint32_t mask) {
    // The forms by StoryRef report no error code: a ref without a story gives the position back
    // unchanged, or false or 0.
    const Story* s = storyOf(ref);
    return s ? s->skipSpecialRuns(position, direction, mask) : position;
}

bool storyNextRunBoundary(Handle ref, int32_t* position, int16_t direction, uint32_t wanted, uint32_t* found,
                          int32_t limit) {
    const Story* s = storyOf(ref);
    return s && position && s->nextRunBoundary(position, direction, wanted, found, limit);
}

int32_t storyPreviousCaretPosition(Handle ref, int32_t position) {
    const Story* s = storyOf(ref);
    return s ? s->previousCaretPosition(position) : position;
}

int32_t storyNextCaretPosition(Handle ref, int32_t position) {
    const Story* s = storyOf(ref);
    return s ? s->nextCaretPosition(position) : position;
}

bool readCharacterAfterSpecialRuns(Handle ref, int32_t position, uint16_t* out) {
    const Story* s = storyOf(ref);
    if (!s || position < 0) return false;
    const int32_t p = s->skipSpecialRuns(position, 1, kMaskStepOver);
    if (p >= s->characterCount()) return false;
    ensureTextStateAt(ref, p);
    if (out) *out = s->characterAt(p);
    return true;
}

uint16_t characterAfterSpecialRuns(Handle ref, int32_t position) {
    uint16_t c = 0;
    return readCharacterAfterSpecialRuns(ref, position, &c) ? c : 0;
}

uint16_t characterBefore(Handle ref, int32_t position, bool loadState) {
    const Story* s = storyOf(ref);
    if (!s || position <= 0 || position > s->characterCount()) return 0;
    // Steps back from position - 1 over special runs and then over payload; the surrogate step
    // keeps the answer from standing between the two halves of a pair. The result may end below 0,
    // which means that no character comes before.
    int32_t p = s->skipSpecialRuns(position - 1, 0, kMaskStepAfter);
    p = s->skipSpecialRuns(p, 0, kMatchPayload);
    p = s->avoidSurrogateSplit(p, 0);
    if (p < 0) return 0;
    if (loadState) ensureTextStateAt(ref, p);
    return s->characterAt(p);
}

bool readByteAfterSpecialRuns(Handle ref, int32_t position, uint8_t* out) {
    uint16_t c = 0;
    if (!readCharacterAfterSpecialRuns(ref, position, &c)) return false;
    if (out) *out = codePageByteOf(c);
    return true;
}

uint8_t byteAfterSpecialRuns(Handle ref, int32_t position) {
    uint8_t b = 0;
    return readByteAfterSpecialRuns(ref, position, &b) ? b : 0;
}

void shiftPositionForDeletion(int32_t* p, int32_t from, int32_t to) {
    if (!p) return;
    // For a deletion of [10, 15), position 20 becomes 15, positions 11 to 15 become 10, and
    // positions up to 10 stay.
    if (*p > to) *p -= to - from;
    else if (*p > from) *p = from;
}

// ---- Add-on entries ----

int32_t skipSpecialRunsAt(Handle ref, int32_t position, int16_t direction, uint32_t mask, int32_t* out) {
    ApiCall call;
    const Story* s = nullptr;
    if (int32_t code = stepChecks(ref, position, direction, out, &s)) return call.fail(code);
    if (mask == 0) return call.fail(kApiMissingArgument2);
    *out = s->skipSpecialRuns(position, direction, mask);
    return 0;
}

int32_t moveTextPosition(Handle ref, int32_t position, int16_t direction, int16_t unit, int32_t* out) {
    ApiCall call;
    const Story* s = nullptr;
    if (int32_t code = stepChecks(ref, position, direction, out, &s)) return call.fail(code);
    if (unit != 0 && unit != 1) return call.fail(kApiMissingArgument2);
    // Unit 0 moves by caret positions, unit 1 by stored characters with their payload. From a
    // special character at 10 with 4 payload characters, unit 1 goes forward to 15.
    if (unit == 0)
        *out = direction == 1 ? s->nextCaretPosition(position) : s->previousCaretPosition(position);
    else
        *out = direction == 1 ? s->skipSpecialRuns(position + 1, 1, kMatchPayload)
                              : s->skipSpecialRuns(position - 1, 0, kMatchPayload);
    // Never outside the text.
    *out = std::clamp(*out, 0, s->characterCount());
    return 0;
}

int32_t snapRangeToSpecialRuns(Handle ref, int32_t* from, int32_t* to) {
    ApiCall call;
    const Story* s = storyOf(ref);
    if (!s) return call.fail(kApiNoObject);
    if (!from || positionOutside(s, *from)) return call.fail(kApiOutOfRange);
    auto snap = [&](int32_t* end) {
        // Moves forward over the runs of one mask, then back over those of the other; the + 1 puts
        // the end just behind the character where the backward walk stopped. At 0 there is nothing
        // to walk back over.
        int32_t p = s->skipSpecialRuns(*end, 1, kMaskStepAfter);
        if (p > 0) p = s->skipSpecialRuns(p - 1, 0, kMaskStepOver) + 1;
        *end = std::clamp(p, 0, s->characterCount());
    };
    snap(from);
    if (to) {
        if (positionOutside(s, *to)) return call.fail(kApiMissingArgument1);
        snap(to);
    }
    return 0;
}

int32_t findSpecialRun(Handle ref, int32_t* position, int32_t limit, uint32_t wanted, uint32_t* foundClass,
                       int16_t direction, uint8_t nested, uint8_t* found) {
    ApiCall call;
    const Story* s = storyOf(ref);
    if (!s) return call.fail(kApiNoObject);
    if (!position || positionOutside(s, *position)) return call.fail(kApiOutOfRange);
    if (positionOutside(s, limit)) return call.fail(kApiMissingArgument1);
    if (direction != 0 && direction != 1) return call.fail(kApiMissingArgument4);
    if (nested > 1) return call.fail(kApiMissingArgument5);
    if (!found) return call.fail(kApiMissingArgument6);
    if (nested) {
        *found = findAtDepthZero(s, position, direction, wanted, foundClass, limit) ? 1 : 0;
    } else {
        *found = s->nextRunBoundary(position, direction, wanted, foundClass, limit) ? 1 : 0;
    }
    return 0;
}

int32_t getStoryText(Handle ref, int32_t position, int32_t count, uint16_t* buffer, uint8_t aligned,
                     int32_t* outCount, uint32_t mask) {
    ApiCall call;
    // Checked first, because the next line already stores the answer for a refused call: the start
    // position in aligned form, 0 in plain form.
    if (!outCount) return call.fail(kApiMissingArgument4);
    *outCount = aligned ? position : 0;
    Story* s = storyOf(ref);
    if (int32_t code = textChecks(s, position, count, buffer, aligned)) return call.fail(code);
    *outCount = renderText(s, position, count, buffer, aligned != 0, mask);
    return 0;
}

int32_t getStoryText8(Handle ref, int32_t position, int32_t count, uint8_t* bytes, uint8_t aligned) {
    ApiCall call;
    Story* s = storyOf(ref);
    // The return value is the count or position itself, so a refused call hands its code to
    // call.fail and answers as if nothing had been read.
    if (int32_t code = textChecks(s, position, count, bytes, aligned)) {
        call.fail(code);
        return aligned ? position : 0;
    }
    std::vector<uint16_t> text(size_t(count), 0);
    int32_t written = 0;
    const int32_t n = renderText(s, position, count, text.data(), aligned != 0, kMaskStepOver, &written);
    // Loops over written and not n, which in aligned form is a story position.
    for (int32_t i = 0; i < written; ++i) bytes[i] = codePageByteOf(text[size_t(i)]);
    return n;
}

// Inserts the special character first and the payload behind it. For a marker or an object the
// selection is moved to a neighbour to pick up its attributes, so the old selection is saved,
// shifted for the insertion and set again at the end.
int32_t insertSpecialRun(Handle ref, int32_t position, uint32_t c, int16_t payloadLength, const uint8_t* payload,
                         const StyleCharacterAttributes* payloadAttributes) {
    ApiCall call;
    Story* s = storyOf(ref);
    if (!s) return call.fail(kApiNoObject);
    if (positionOutside(s, position)) return call.fail(kApiOutOfRange);
    if (c == 0) return call.fail(kApiMissingArgument1);
    if (payloadLength != 0 && !payload) return call.fail(kApiMissingArgument2);
    if (s->bufferBusy()) return call.fail(kApiLocked);
    // A negative length inserts no payload.
    const int32_t length = std::max<int32_t>(payloadLength, 0);
    TextBufferRegistry* registry = s->textStore();
    TextBuffer* buffer = s->buffer();
    const int32_t savedStart = s->selectionStart(), savedEnd = s->selectionEnd();
    int32_t start = savedStart, end = savedEnd;
    const bool neighbourAttributes = (c & kClassObject) != 0;
    if (neighbourAttributes) {
        // The new character takes the attributes of its neighbour: before a closing
        // marker, after an opening one or an object.
        const int32_t n = s->characterCount();
        int32_t at = -1;
        if (isClosing(c)) at = position > 0 ? position - 1 : -1;
        else at = position < n ? position : n - 1;
        if (at >= 0) registry->setSelection(buffer, at, at + 1, false);
        registry->refreshTypingAttributes(buffer);
        s->typingAttributes().words48[0] = 0;
        const int32_t moved = length + 1;
        // An end standing at the position goes behind a closing marker but stays before an opening
        // one. With position 10 and 4 payload characters, an end at 10 becomes 15 for a closing
        // marker and remains 10 for an opening one.
        auto shift = [&](int32_t* p) {
            if (isClosing(c) ? *p >= position : *p > position) *p += moved;
        };
        shift(&start);
        shift(&end);
    }
    const CharacterAttributes typing = s->typingAttributes();
    // A module's handler of the insertion hook may cancel or replace the character: the
    // payload follows what went in, and nothing follows nothing.
    const int32_t inserted = insertCharactersOfClass(s, position, c, &kSpecialRunCharacter, 1);
    if (length > 0 && inserted > 0) {
        if (payloadAttributes) registry->setTypingAttributes(buffer, *payloadAttributes);
        insertBytesOfClass(s, position + inserted, kPayloadInsertKind, payload, length);
        registry->setTypingAttributes(buffer, typing);
    }
    // Left set, the payload class would be given to whatever text is inserted next.
    registry->setInsertKind(buffer, 0);
    if (neighbourAttributes) {
        // The shift counted on the whole run going in; if a handler let less in, the clamp keeps
        // the ends inside the text.
        const int32_t n = s->characterCount();
        registry->setSelection(buffer, std::clamp(start, 0, n), std::clamp(end, 0, n), false);
    }
    registry->refreshTypingAttributes(buffer);
    return 0;
}

// The length is 0 where no special run starts, and a payload longer than 16 bits can tell is
// reported as INT16_MAX.
int32_t specialRunDataLength(Handle ref, int32_t position, int16_t* length) {
    ApiCall call;
    const Story* s = storyOf(ref);
    if (!s) return call.fail(kApiNoObject);
    if (position < 0 || position >= s->characterCount()) return call.fail(kApiOutOfRange);
    if (!length) return call.fail(kApiMissingArgument1);
    *length = int16_t(std::min<int32_t>(payloadLengthAt(s, position), INT16_MAX));
    return 0;
}

int32_t readSpecialRunData(Handle ref, int32_t position, int16_t count, uint8_t* out) {
    int16_t length = 0;
    // Its checks of the ref and the position serve here too, and the length it gives is the upper
    // limit for count.
    if (int32_t code = specialRunDataLength(ref, position, &length)) return code;
    ApiCall call;
    if (count < 0 || length < count) return call.fail(kApiMissingArgument1);
    if (!out) return call.fail(kApiMissingArgument2);
    if (count == 0) return 0;
    return copyStoryTextBytesApi(ref, position + 1, count, out);
}

int32_t setSpecialRunDataAttribute(Handle ref, int32_t position, int32_t from, int32_t to, int16_t kind,
                                   int32_t value, const CharacterAttributeBlock* block) {
    ApiCall call;
    Story* s = storyOf(ref);
    if (!s) return call.fail(kApiNoObject);
    if (int32_t code = checkPayloadRange(s, position, from, to, kind, !block)) return call.fail(code);
    // Payload offsets become story positions by adding position + 1: with position 50, from 2 and
    // to 5 this is [53, 56).
    const int32_t result = s->applyCharacterAttribute(position + 1 + from, position + 1 + to, kind, value, block, 1);
    setLastError(result);
    return result;
}

int32_t getSpecialRunDataAttributes(Handle ref, int32_t position, int32_t from, int32_t to, int16_t kind,
                                    StyleCharacterAttributes* block, int16_t unionMode) {
    ApiCall call;
    Story* s = storyOf(ref);
    if (!s) return call.fail(kApiNoObject);
    if (int32_t code = checkPayloadRange(s, position, from, to, kind, !block)) return call.fail(code);
    // Takes the place of a missing block, which the check above lets through for kinds other than
    // 0.
    CharacterAttributes scratch;
    s->rangeAttributes(position + 1 + from, position + 1 + to, kind, block ? block : &scratch, unionMode);
    return 0;
}

int32_t removeSpecialRunsOfClass(Handle ref, int32_t* from, int32_t* to, uint32_t c) {
    ApiCall call;
    Story* s = storyOf(ref);
    if (!s) return call.fail(kApiNoObject);
    if (!from || positionOutside(s, *from)) return call.fail(kApiOutOfRange);
    if (!to || *to < *from || *to > s->characterCount()) return call.fail(kApiMissingArgument1);
    // Class 0 makes the boundary search stop at special runs whatever their class, and payload
    // goes with its special character, so neither can be asked for.
    if (c == 0 || c == kClassPayload) return call.fail(kApiMissingArgument2);
    if (s->bufferBusy()) return call.fail(kApiLocked);
    if (int32_t code = removeRunsOfClass(s, from, to, c)) return call.fail(code);
    return 0;
}

int32_t deleteStoryRangeWithSpecialRuns(Handle ref, int32_t from, int32_t to, uint8_t keepMarkers) {
    ApiCall call;
    Story* s = storyOf(ref);
    if (!s) return call.fail(kApiNoObject);
    if (from < 0) return call.fail(kApiOutOfRange);
    if (to < from) return call.fail(kApiMissingArgument1);
    if (s->bufferBusy()) return call.fail(kApiLocked);
    // A range beyond the text stops at its end.
    const int32_t n = s->characterCount();
    from = std::min(from, n);
    to = std::min(to, n);
    beginUndoAction(kTextEditUndoKind, 0);
    int32_t caret = from;
    const int32_t code = deletePieceWithSpecialRuns(ref, from, to, keepMarkers != 0, true, &caret);
    // Closed before code is looked at, so a failed deletion does not leave the action open.
    endUndoAction();
    if (code) return call.fail(code);
    return 0;
}

// ---- Deleting around special runs ----

int32_t deleteSpecialRun(Handle ref, int32_t from, int32_t to, bool keepMarkers, uint32_t c) {
    Story* s = storyOf(ref);
    if (!s || from < 0 || to <= from || to > s->characterCount()) return kApiStorageFailure;
    if (keepMarkers) {
        // The list is cut back to this node if the run turns out not to have gone, while runs set
        // aside earlier stay on it.
        const PendingSpecialRun* before = pendingHead();
        const int32_t count = s->characterCount();
        if (!setAside(s, from, to, c)) return kApiStorageFailure;
        deleteStoryRange(ref, from, to, 0);
        // Still in the text: it must not come back a second time.
        if (s->characterCount() == count) {
            dropPendingDownTo(before);
            return kApiStorageFailure;
        }
        return 0;
    }
    if (isMarker(c)) {
        int32_t a = from, b = to;
        return removeRunsOfClass(s, &a, &b, c);
    }
    deleteStoryRange(ref, from, to, 1);
    return 0;
}

// Walks the range and takes out what cannot simply go with the text: anchored items when notify is
// set, and markers and objects tied to something outside. Other runs stay for the caller's
// deletion. from and to follow the removals, so the caller goes on with the corrected range.
int32_t deleteSpecialRunsInRange(Handle ref, int32_t* from, int32_t* to, bool keepMarkers, bool notify,
                                 std::vector<uint32_t>* kept) {
    Story* s = storyOf(ref);
    if (!s) return kApiNoObject;
    int32_t p = *from;
    for (int32_t rounds = s->characterCount() + 1; rounds > 0 && p < *to; --rounds) {
        int32_t q = p;
        uint32_t c = 0;
        s->nextRunBoundary(&q, 1, 0, &c, *to);
        if (q < 0) break;
        const int32_t extent = std::max(specialRunExtent(s, q), 1);
        if (isPayloadOnly(c)) {
            p = std::max(s->skipSpecialRuns(q, 1, kMatchPayload), q + 1);
            continue;
        }
        if (c == kRunClassAnchoredItem) {
            const int32_t before = s->characterCount();
            if (notify && deleteAnchoredItemAt(s, q)) {
                *to -= before - s->characterCount();
                // The text has closed up, so what followed the anchor now stands at q.
                p = q;
            } else {
                int32_t start;
                const int32_t i = s->runAtPosition(q, &start, true);
                p = start + s->characterRun(i).length;
            }
            continue;
        }
        if (c >= kFirstCountedClass && c <= kLastCountedClass) {
            // These characters go with the range later; the count is taken down here, while the
            // walk still meets them one by one.
            if (notify && s->buffer()) s->buffer()->setEditCount(int16_t(s->buffer()->editCount() - 1));
            p = q + extent;
            continue;
        }
        bool takeOut = false;
        if (isMarker(c)) {
            const int32_t partner = markerPartner(s, q, c);
            // A pair inside the range may go with the text, but one half may not go alone. With
            // [10, 20) and an opening at 12, a closing at 25 takes it out and a closing at 18
            // leaves it.
            takeOut = partner >= 0 && (isOpening(c) ? partner >= *to : partner < *from);
        } else if (isObject(c)) {
            takeOut = objectReachesOutside(s, q, q + extent, *from, *to);
        }
        if (takeOut) {
            // The spans that go: the run, and without keepMarkers a marker's partner
            // (outside the range). The later one goes first.
            int32_t spans[2][2] = {{q, q + extent}, {-1, -1}};
            // Both spans must be known before the deletion, while the partner can still be found.
            // For [10, 20), an opening at 12 and a closing at 25, each one character long, the
            // shift for 25 changes nothing and the one for 12 then makes to 19.
            if (!keepMarkers && isMarker(c)) {
                const int32_t partner = markerPartner(s, q, c);
                spans[1][0] = partner;
                spans[1][1] = partner + specialRunExtent(s, partner);
                if (partner > q) std::swap(spans[0], spans[1]);
            }
            const int32_t before = s->characterCount();
            if (deleteSpecialRun(ref, q, q + extent, keepMarkers, c)) return kApiStorageFailure;
            // A run that did not go (a module's handler kept it) cannot be taken out.
            if (s->characterCount() >= before) return kApiStorageFailure;
            for (const auto& span : spans) {
                if (span[0] < 0) continue;
                shiftPositionForDeletion(from, span[0], span[1]);
                shiftPositionForDeletion(to, span[0], span[1]);
                shiftPositionForDeletion(&q, span[0], span[1]);
            }
            p = q;
            continue;
        }
        if (notify && kept) {
            // The module is asked when the current item's box shows this story; otherwise the run
            // goes without a question.
            if (ItemObject* box = currentBoxShowing(s)) {
                SpecialRunDeletionBlock block;
                block.box = ObjectRefOf(box);
                block.position = q;
                block.runClass = c;
                sendModuleMessage(c, kMessageDeletingSpecialRun, &block);
                // The class is noted and not the position, since the deletions that follow would
                // move it; nextRunOfClass finds the run again.
                if (block.answer == kKeepSpecialRun) kept->push_back(c);
            }
        }
        p = q + extent;
    }
    const int32_t n = s->characterCount();
    *from = std::clamp(*from, 0, n);
    *to = std::clamp(*to, *from, n);
    return 0;
}

// Deletes in three steps: the pass over special runs, the text around the runs that modules want
// kept, and the return of markers set aside. start moves right past what stays and becomes the
// caret.
int32_t deletePieceWithSpecialRuns(Handle ref, int32_t start, int32_t end, bool keepMarkers, bool notifyKept,
                                   int32_t* caret) {
    Story* s = storyOf(ref);
    if (!s) return kApiNoObject;
    std::vector<uint32_t> kept;
    if (deleteSpecialRunsInRange(ref, &start, &end, keepMarkers, true, &kept)) {
        // What was set aside goes back where it stood: the walk only took runs out to the
        // right of those already taken.
        reinsertPendingSpecialRuns(start, ref, true);
        if (caret) *caret = start;
        return kApiStorageFailure;
    }
    if (start < s->characterCount()) {
        refreshTypingFrom(s, start, 1);
        s->textStore()->setInsertKind(s->buffer(), 0);
        for (uint32_t c : kept) {
            const int32_t q = nextRunOfClass(s, start, end, c);
            if (q < 0) continue;
            const int32_t before = s->characterCount();
            // Deletes up to the kept run. With start 10, end 30 and a kept run of 3 characters at
            // 18, 8 characters go: end becomes 22 and start 10 + 3 = 13, so the next round begins
            // behind the kept run.
            deleteStoryRange(ref, start, q, notifyKept ? 1 : 0);
            const int32_t gone = before - s->characterCount();
            end -= gone;
            // The kept run stays whole: its special character and its payload.
            start = q - gone + std::max(specialRunExtent(s, q - gone), 1);
            end = std::max(end, start);
        }
        const int32_t n = s->characterCount();
        end = std::min(end, n);
        if (end > start) deleteStoryRange(ref, start, end, 0);
        s->invalidateRunCache();
    }
    if (keepMarkers) {
        reinsertPendingSpecialRuns(start, ref, false);
        start = s->skipSpecialRuns(start, 1, kMaskStepAfter);
    }
    // Nothing may stay on the static list, or the next deletion would put it into its own story.
    clearPendingSpecialRuns();
    const int32_t n = s->characterCount();
    start = std::clamp(start, 0, n);
    setStorySelection(ref, start, start, 1);
    s->refreshParagraphAttributes();
    if (caret) *caret = start;
    return 0;
}

// ---- Pending special runs ----

PendingSpecialRun* pendingSpecialRuns() { return pendingHead(); }

bool isContinuationClass(uint32_t c) { return (c & kContinuationTagMask) == kContinuationTag; }

int32_t reinsertPendingSpecialRuns(int32_t position, Handle ref, bool ownPositions) {
    Story* s = storyOf(ref);
    if (!s) {
        clearPendingSpecialRuns();
        return 0;
    }
    TextBufferRegistry* registry = s->textStore();
    TextBuffer* buffer = s->buffer();
    const TypingAttributesSnapshot typing(registry, buffer);
    // Groups of the list: a special character's node and the continuation pieces pushed
    // after it (newer, so before it in the list).
    std::vector<std::vector<PendingSpecialRun*>> groups;
    std::vector<PendingSpecialRun*> pieces;
    // The list has the newest node first, so the continuations of a run come before the node with
    // its special character, which closes the group and is its last entry.
    for (PendingSpecialRun* node = pendingHead(); node; node = node->next) {
        pieces.push_back(node);
        if (!isContinuationClass(node->runClass)) {
            groups.push_back(pieces);
            pieces.clear();
        }
    }
    // Continuations without an owner still get a group; its last node is a continuation, so they
    // go in with the closing markers.
    if (!pieces.empty()) groups.push_back(pieces);
    auto ownerClass = [](const std::vector<PendingSpecialRun*>& g) { return g.back()->runClass; };
    // A node's payload goes in first and its special character before it, so that pieces
    // put at one place in list order (newest first) stand in their old order.
    auto put = [&](PendingSpecialRun* node, int32_t at) {
        int32_t n = 0;
        const int32_t p = std::clamp(at, 0, s->characterCount());
        if (node->payloadLength > 0 && node->payload) {
            if (node->attributes) registry->restoreTypingAttributes(buffer, *node->attributes);
            n += insertBytesOfClass(s, p, kClassPayload, node->payload, node->payloadLength);
            registry->restoreTypingAttributes(buffer, typing);
        }
        if (!isContinuationClass(node->runClass))
            n += insertCharactersOfClass(s, p, node->runClass, &kSpecialRunCharacter, 1);
        registry->setInsertKind(buffer, 0);
        registry->restoreTypingAttributes(buffer, typing);
        return n;
    };
    int32_t inserted = 0;
    if (ownPositions) {
        // Oldest first, each where it stood.
        std::vector<PendingSpecialRun*> nodes;
        for (PendingSpecialRun* node = pendingHead(); node; node = node->next) nodes.push_back(node);
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) inserted += put(*it, (*it)->position);
    } else {
        auto pass = [&](bool closings, int32_t at) {
            for (const auto& g : groups) {
                const uint32_t c = ownerClass(g);
                if ((isClosing(c) || isContinuationClass(c)) != closings) continue;
                for (PendingSpecialRun* node : g) inserted += put(node, at);
            }
        };
        // Closing markers set aside belong to openings left of the deleted range, and opening ones
        // to closings on its right. Putting the closings first keeps the pairs from crossing; the
        // openings follow behind everything put in so far.
        pass(true, position);
        pass(false, position + inserted);
    }
    clearPendingSpecialRuns();
    return inserted;
}

void clearPendingSpecialRuns() {
    while (PendingSpecialRun* node = pendingHead()) {
        pendingHead() = node->next;
        freeNode(node);
    }
}
