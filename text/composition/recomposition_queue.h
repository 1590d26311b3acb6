// The queue of pending recompositions: one entry per chain of linked text boxes, merged
// as the chain's text changes, and the flush at the end of each operation that composes
// every queued chain through composeItemText from the box and line where its change
// starts, hands one change record per chain to the document listeners and tells modules
// of the composed boxes (hook 848). Program-wide, window thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/document_listener.h"
#include "toolbox/memory.h"

class DocumentRecord;
class ItemObject;
class LineItemList;
class Story;
class TextBoxItem;

// Change kinds: what a queued change did to the chain's text.
enum : int16_t {
    kChangeDeletion = 0,
    kChangeInsertion = 1,
    kChangeInPlace = 2,
    kChangeKeepsLaterBoxes = 3,  // changes that leave the lines of later boxes alone
    kChangeKeepsLaterLines = 4,
    kChangeMerged = 8,
};
// The merged kind of two changes of one chain.
int16_t mergedChangeKind(int16_t oldKind, int16_t newKind);

// One chain's pending change: every change since the last flush lies in [start, end) of
// the text as it is now; deleted and inserted add up what the changes removed and put in.
struct RecompositionEntry {
    ItemObject* box = nullptr;  // the box through which the chain was reached
    int32_t start = 0, end = 0;
    int32_t deleted = 0, inserted = 0;
    int16_t kind = kChangeInPlace;
};

// Queues a change of the box's story: kind 0 removed count characters at position, kind
// 1 inserted count at position, other kinds changed [position, end) in place. Merged with
// the entry of the box's chain when there is one. An entry that cannot be stored marks
// the chain's first box to be composed again from its start (state 4).
void queueRecomposition(ItemObject* box, int32_t position, int32_t count, int32_t end, int16_t kind);
// What queueing a change does to the chain's line lists, once per change (composition then
// takes the lines as they are): the lines of the box whose lines hold the position are
// shifted with the text (kinds 0 and 1) and that box is marked to be composed again (4, or
// 3 when it was not composed). The boxes after it: for kind 3, those composed that show
// text before end redraw; else a composed box's text start moves with its text (kinds 0
// and 1), and a box whose text the change reaches, or that was not composed, loses its
// lines and is composed again (3), while one whose text only moved keeps its lines and
// glyphs (2). end is the end of the chain's queued range.
void applyChangeToChain(ItemObject* box, int32_t position, int32_t count, int32_t end, int16_t kind);
// The lines of a composed list moved with a change of the text at a story position: kind 0
// removed count characters there, kind 1 inserted count (breakInserted: the first of them
// breaks a line). A line after the change moves with it; a line at the list's text start
// stays, and so does a line at the insertion when a break is inserted there. A line that
// started in removed text starts at the removal when the next line starts past the removed
// text, else at -1 (it is composed again). Line lengths follow their ends.
void shiftLinesForChange(LineItemList& lines, int32_t position, int32_t count, int16_t kind, bool breakInserted);
// Whether a character inserted at a line's start leaves that line where it is.
bool breaksLineAtInsertion(uint16_t character);

// The same for every box that shows the story (nothing for a null story), and for the
// story of an item (nothing for an item that is no text box with a story). Add-on slots
// 3023 and 560, without the error pair.
void queueStoryRecomposition(Story* story, int32_t position, int32_t count, int32_t end, int16_t kind);
void queueBoxRecomposition(ItemObject* item, int32_t position, int32_t count, int32_t end, int16_t kind);
// Slot 3023: the story by the module's story reference.
void queueStoryRecompositionEntry(Handle story, int32_t position, int32_t count, int32_t end, int16_t kind);

// Composes every queued chain: mode 1 hands a change record per chain to the document
// listeners, mode 2 composes without the final flag. Returns 1 when a box was composed.
// Nothing while the hold is set (the entries stay queued) or with nothing queued. Changes
// queued by code the flush runs (hook handlers, listeners) are composed by further rounds,
// at most kFlushRounds in all; what is left then stays queued for the next flush.
// Add-on slot 1247.
uint8_t flushPendingRecomposition(int32_t mode);
uint8_t flushPendingRecompositionWith(int32_t mode, int32_t counter);
constexpr int kFlushRounds = 4;
constexpr int16_t kHookChainsComposed = 848;

// What a flush asks the listeners of a box's document (their notification 26) before it
// composes a chain whose change inserted and removed nothing: a listener that wants the
// box composed claims it (applyNotification, finding this query).
class CompositionQuery : public DocumentNotification {
public:
    explicit CompositionQuery(ItemObject* box) : box_(box) {}
    void applyTo(DocumentListener&) const override {}
    ItemObject* box() const { return box_; }
    void claim() const { answer_ = 1; }
    bool claimed() const { return answer_ != 0; }

private:
    ItemObject* box_;
    mutable uint8_t answer_ = 0;
};
// The test beside the listeners: a text box that shows a story in a document that
// composes is composed.
bool textItemWantsComposition(ItemObject* box);

// Queues every story of the document to be composed again and flushes (a document just
// opened, the installed fonts changed).
void recomposeDocumentStories(DocumentRecord* document);

uint8_t setRecompositionHold(uint8_t on);
uint8_t getRecompositionHold();

// The first entry of the item's chain: whether there is one, taking it out with its
// fields, and taking it out alone. The queue is disposed with its last entry.
bool isRecompositionPending(const ItemObject* item);
bool takePendingRecomposition(const ItemObject* item, RecompositionEntry* out);
void removePendingRecomposition(const ItemObject* item);
// Every entry whose box is old gets new (a chain broken at old); with a null new, the
// entries of old go (a box that is destroyed).
void replaceQueuedBox(const ItemObject* oldBox, ItemObject* newBox);
size_t recompositionQueueCount();
bool recompositionQueueEmpty();
void disposeRecompositionQueue();
// A mark of the queue as it stands; discarding since a mark drops the entries queued
// after it and keeps the older ones (changes made to copies that are thrown away).
uint64_t recompositionQueueMark();
void discardRecompositionsSince(uint64_t mark);

// While one entry is flushed: the line list of the box that holds the change, the index of
// its line that holds it, and the line at which composition resumes in the start box
// (null and 0 outside a flush).
void getRecompositionCursor(LineItemList** lines, int32_t* lineIndex, int32_t* resumeLine);

// The box of the chain from which a change at the position must be composed: the box whose
// lines hold the start of the change, moved back to the start of a run of paragraphs kept
// with the next one and of a drop cap's paragraph, and to the box before when the change
// lies in the box's first line (its words may go back there). lineIndex receives the line
// of the box that holds the position, resumeLine the line of the start box at which
// composition resumes. Position 0 starts at the chain's first box and line 0.
TextBoxItem* findRecompositionStart(TextBoxItem* box, int32_t position, int32_t* lineIndex, int32_t* resumeLine);
// Where a change at the position must start to be composed for OpenType shaping: the later
// of its character run's and its paragraph's start when the run's font is an OpenType font
// (technology 2 or 3) that supports 'latn'/'ENG ' and the run has an OpenType feature on;
// else the position.
int32_t openTypeRecompositionStart(Story* story, int32_t position, const DocumentRecord* document);

// The change record of a flushed chain (mode 1), handed to the document listeners as the
// first argument of linesRecomposed (its object reference, valid for the call) with the
// flush's counter.
struct TextChangeRecord {
    Story* story = nullptr;
    ItemObject* firstBox = nullptr;
    int32_t firstPosition = -1, firstLine = 0;
    ItemObject* lastBox = nullptr;
    int32_t lastPosition = -1, lastLine = 0;
};
// The record of the entry being flushed in mode 1; null outside such a flush.
TextChangeRecord* currentTextChangeRecord();
// A line of the box at the position changed too: the record's change reaches it (its first
// line when the box shows the position no more).
void recordChangedLine(TextChangeRecord& record, ItemObject* box, int32_t position);

// After a composition run: when the layout now has more pages than before, the open pages
// palette is redrawn and, unless held, the layout's listeners hear of it.
void announcePagesAdded(DocumentRecord& document, int32_t pagesBefore);
// One composition of the chain from the box: the change [start, end) of the text as it is
// now (end 0x7FFFFFFF: the whole text from the box's text start, its lines thrown away),
// with the characters it removed and inserted. Nothing in a document that does not
// compose, for a box with unresolved links or without a story, or while a composition
// runs (no nesting).
void composeItemText(TextBoxItem* box, int32_t start, int32_t end, int16_t kind, int32_t deleted, int32_t inserted,
                     uint8_t finalFlag);
// Composes the chain's queued change (hook 848 afterwards) and then, while the box's
// lines are still not current, the text from the first box before it that needs it.
void recomposeTextBox(TextBoxItem* box);
