// Text that an older format cannot hold: the character keys (run class words) that newer
// versions introduced, and the removal of their runs from the stories of the layouts a save
// writes, each removed piece recorded so that it is put back, with its runs, once the save
// has ended, however it ended. Program-wide key set; window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "document/document_index.h"

class DocumentRecord;
class ItemObject;
class Story;
class StoryRangeSnapshot;
class TextAttributeTables;

// Registers a key with the version that introduced it, together with its twin: a key whose
// bits 0x60 are 0x40 has a twin with 0x20 there and the reverse; other keys have none.
void registerNewerTextKey(uint32_t key, uint16_t version);
void clearNewerTextKeys();
// The keys that a file of the version cannot hold: those registered at it or above.
std::set<uint32_t> newerTextKeysFor(uint16_t version);

// A walk over the character runs of a story: the run, its start and length, and its key
// (the class word of its character record).
class RunCursor {
public:
    explicit RunCursor(Story& story) : story_(story) { reset(); }
    // To the first run (also after the story's runs changed).
    void reset();
    // To the next run; past the last, atEnd.
    void step();
    bool atEnd() const;
    int32_t run() const { return run_; }
    int32_t position() const { return position_; }
    int32_t length() const;
    uint32_t key() const;

private:
    Story& story_;
    int32_t run_ = 0;
    int32_t position_ = 0;
};

// removedTextMap: the pieces taken out of stories, by story; restoring them empties it.
class RemovedTextMap {
public:
    // One piece taken out: its story, start, characters and runs.
    struct Piece;
    RemovedTextMap();
    ~RemovedTextMap();
    RemovedTextMap(const RemovedTextMap&) = delete;
    RemovedTextMap& operator=(const RemovedTextMap&) = delete;

    // Takes the runs with these keys out of every story of the layouts' text tables,
    // recording each first. 0, or -108 when a piece could not be recorded: that piece stays
    // in its story, and what was taken before it is still recorded (restoring puts it back).
    int16_t removeRuns(const std::vector<DocumentRecord*>& layouts, const std::set<uint32_t>& keys);
    // Records the story's characters and runs from start on before they are deleted: 0 or
    // -108 (nothing recorded).
    int16_t recordRemovedTextForStory(Story& story, int32_t start, int32_t length);
    // Puts every piece back, in its own story wherever the story's tables are, the latest
    // removal first so that each goes back at its position.
    void restoreAllRemovedText();
    bool empty() const { return pieces_.empty(); }

private:
    std::vector<std::unique_ptr<Piece>> pieces_;
};
// Puts a piece back into its story at its start, with its runs.
void applyTextEdit(const RemovedTextMap::Piece& piece, Story& story);

// Takes the runs whose key is one of these out of the story; with a map each piece is
// recorded first, and a piece that cannot be recorded stays (-108). 0 otherwise.
int16_t removeRunsWithKeys(Story* story, const std::set<uint32_t>& keys, RemovedTextMap* map);
// The same for one key in a text box's story, and for keys in the stories of a layout's
// text boxes (not those of the project's other layouts), without recording (what a module
// asks for).
void removeRunsWithOneKey(ItemObject* box, uint32_t key);
void removeRunsInLayout(DocumentRecord& layout, const uint32_t* keys, int32_t count);
// The walk over a layout's text boxes: a box, a chain of items from its first (group
// members included), the spreads from a first (numbered from 1, master spreads first) or
// all of them. Each answers true when a piece could not be recorded, and stops there.
bool removeRunsOfTextBox(ItemObject* box, const std::set<uint32_t>& keys, RemovedTextMap* map);
bool removeRunsInSpreadChain(ItemObject* first, const std::set<uint32_t>& keys, RemovedTextMap* map);
bool removeRunsInSpreads(DocumentRecord& layout, int32_t firstSpread, int32_t spreadCount,
                         const std::set<uint32_t>& keys, RemovedTextMap* map);
bool removeRunsInSpreads(DocumentRecord& layout, const std::set<uint32_t>& keys, RemovedTextMap* map);
// Add-on entries: 4 without a text box with a story or without the layout of that id, 6
// without keys, 5 for a count below 0.
int32_t apiRemoveRunsWithKey(ItemObject* box, uint32_t key);
int32_t apiRemoveRunsInLayout(DocumentId layoutId, const uint32_t* keys, int32_t count);

// Before a save of the version: the runs it cannot hold are taken out of the layouts'
// stories into the map, with undo suspended; 0 or -108 (the save must not go on). After
// it, however it ended: everything recorded goes back, with undo suspended.
int16_t beforeOlderFormatSave(const std::vector<DocumentRecord*>& layouts, uint16_t version, RemovedTextMap& map);
void afterOlderFormatSave(RemovedTextMap& map);

// What a save of an older format does around writing: beforeOlderFormatSave when made,
// afterOlderFormatSave when it ends, the layouts' modified states kept. A letter of the
// current format takes nothing out.
class OlderFormatPreparation {
public:
    OlderFormatPreparation(const std::vector<DocumentRecord*>& layouts, uint8_t letter);
    ~OlderFormatPreparation();
    OlderFormatPreparation(const OlderFormatPreparation&) = delete;
    OlderFormatPreparation& operator=(const OlderFormatPreparation&) = delete;
    // 0, or the code of a preparation that failed (the save must not go on).
    int16_t result() const { return result_; }

private:
    std::vector<DocumentRecord*> layouts_;
    std::vector<uint8_t> states_;
    RemovedTextMap removed_;
    int16_t result_ = 0;
};
