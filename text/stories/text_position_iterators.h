// Iterators that walk the text of a story by characters, by clusters (a character with
// the combining characters after it), by paragraphs and by words, each keeping the
// character at its position at hand. Steps never stop inside a special run (class mask
// 8: payload runs) or between the halves of a surrogate pair. An iterator holds its story
// without owning it.
#pragma once

#include <cstdint>

#include "resources/root_classes.h"

class Story;

class TextPositionIterator : public SecondaryRoot {
public:
    TextPositionIterator(Story* story, int32_t position) : story_(story), position_(position) {}
    TextPositionIterator(const TextPositionIterator&) = default;
    ~TextPositionIterator() override = default;

    Story* story() const { return story_; }
    int32_t position() const { return position_; }
    // The character at the position; a high surrogate followed by its low half as
    // (high << 16) | low.
    uint32_t current() const { return current_; }
    // Reads the character (pair) at p.
    uint32_t readCurrent(int32_t p) const;

protected:
    Story* story_;
    int32_t position_;
    uint32_t current_ = 0;
};

class CharacterStepIterator : public TextPositionIterator {
public:
    explicit CharacterStepIterator(Story* story, int32_t position = 0) : TextPositionIterator(story, position) {}
    CharacterStepIterator& operator++();
    CharacterStepIterator operator++(int);
    CharacterStepIterator& operator--();
    CharacterStepIterator operator--(int);
    // Answers p; the count of a non-empty story stands for its last character.
    int32_t setPosition(int32_t p);
};

class StoryPositionIterator : public TextPositionIterator {
public:
    explicit StoryPositionIterator(Story* story, int32_t position = 0) : TextPositionIterator(story, position) {}
    StoryPositionIterator& operator++();
    StoryPositionIterator operator++(int);
    StoryPositionIterator& operator--();
    StoryPositionIterator operator--(int);
    void setPosition(int32_t n);
    // Direction 1: the first position at or after p that no combining character holds (or
    // the count); 0: back to the base of the cluster at p; any other: p.
    int32_t clusterEnd(int32_t p, int16_t direction) const;
    // The characters of the cluster at the position: its base (a pair counts two) and the
    // combining characters after it; 0 at the end of the text.
    int32_t clusterLength() const;
};

// Steps run by paragraph run; the caller stays within the text (a step before the first
// or past the last paragraph stays where it is).
class ParagraphStepIterator : public TextPositionIterator {
public:
    explicit ParagraphStepIterator(Story* story, int32_t position = 0) : TextPositionIterator(story, position) {}
    ParagraphStepIterator& operator++();
    ParagraphStepIterator operator++(int);
    ParagraphStepIterator& operator--();
    ParagraphStepIterator operator--(int);
    void setPosition(int32_t p);
    int32_t runIndex() const { return runIndex_; }

private:
    int32_t runIndex_ = 0;
};

class WordStepIterator : public TextPositionIterator {
public:
    WordStepIterator(Story* story, int32_t position = 0, int16_t script = 0, int16_t wordMode = 0)
        : TextPositionIterator(story, position), script_(script), wordMode_(wordMode) {}
    WordStepIterator& operator++();
    WordStepIterator operator++(int);
    WordStepIterator& operator--();
    WordStepIterator operator--(int);
    void setPosition(int32_t p);
    // Moves *p to the next (forward) or the previous word: 0, or 12 with *p as it was when
    // the character reached is no word character.
    int32_t moveToWord(int32_t* p, bool forward) const;
    bool isWordCharacter(uint32_t c, uint32_t runClass) const;

private:
    // The start of the next word after p, or of the word before p.
    int32_t wordBoundary(int32_t p, bool forward, bool wholeWord) const;
    bool wordCharacterAt(int32_t p) const;

    int16_t script_;
    int16_t wordMode_;
};
