// Text that an older format cannot hold: the character keys (run class words) that newer
// versions introduced, and the removal of their runs from the stories of the layouts a save
// writes, each removed piece recorded so that it is put back, with its runs, once the save
// has ended, however it ended. Program-wide key set; window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class DocumentRecord;
class StoryRangeSnapshot;
class TextAttributeTables;

// Registers a key with the version that introduced it, together with its twin: a key whose
// bits 0x60 are 0x40 has a twin with 0x20 there and the reverse; other keys have none.
void registerNewerTextKey(uint32_t key, uint16_t version);
void clearNewerTextKeys();
// The keys that a file of the version cannot hold: those registered at it or above.
std::set<uint32_t> newerTextKeysFor(uint16_t version);

// The pieces taken out of stories, by story; putting them back empties it.
class RemovedText {
public:
    RemovedText();
    ~RemovedText();
    RemovedText(const RemovedText&) = delete;
    RemovedText& operator=(const RemovedText&) = delete;

    // Takes the runs with these keys out of every story of the layouts' text tables,
    // recording each first. 0, or -108 when a piece could not be recorded: that piece stays
    // in its story, and what was taken before it is still recorded (restoreAll puts it back).
    int16_t removeRuns(const std::vector<DocumentRecord*>& layouts, const std::set<uint32_t>& keys);
    // Puts every piece back, in its own story wherever the story's tables are, the latest
    // removal first so that each goes back at its position.
    void restoreAll();
    bool empty() const { return pieces_.empty(); }

private:
    struct Piece;
    int16_t removeFromStory(TextAttributeTables* tables, uint32_t storyId, const std::set<uint32_t>& keys);
    std::vector<std::unique_ptr<Piece>> pieces_;
};

// What a save of an older format does around writing: the runs it cannot hold are taken out
// of the layouts (with undo suspended, the layouts' modified states kept) and put back when
// the preparation ends. A letter of the current format takes nothing out.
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
    RemovedText removed_;
    int16_t result_ = 0;
};
