// What a text buffer and its registry ask of each story that shares the buffer: its
// handle, its undo scope, its character runs as far as the code pages need them, and
// the broadcasts of a text change. The story (with its tables) answers; every operation
// has the answer of a story that keeps no runs.
#pragma once

#include <cstdint>

#include "resources/resource_records.h"

class UndoHistory;

// The 88-byte character attribute block of a story's current attributes and of its runs.
using CharacterAttributes = StyleCharacterAttributes;

// The font and script of a character run, and whether its characters convert through
// the code page (else they are taken as they are).
struct TextRunEncoding {
    int16_t font = 0;
    int16_t style = 0;
    int8_t script = -1;
    bool noConversion = false;
};

class TextBufferSharer {
public:
    virtual ~TextBufferSharer() = default;

    // The story's handle (a StoryRef), 0 for none.
    virtual uint32_t storyRef() const = 0;
    // The undo history that changes of the story belong to; null for none.
    virtual UndoHistory* undoScope() const { return nullptr; }
    // The run at a position and where it ends; false when the story keeps no runs (the
    // text is then one run of the current attributes).
    virtual bool runEncodingAt(int32_t position, TextRunEncoding* run, int32_t* runEnd) const { return false; }
    virtual TextRunEncoding currentEncoding() const { return {}; }
    // The story's registry is busy (its own lock state query).
    virtual bool isBusy() const { return false; }

    // Broadcasts of an undoable edit, in order.
    virtual void textWillChange() {}
    virtual void charactersInserted(int32_t position, int32_t count, const uint16_t* characters) {}
    virtual void runsGrow(int32_t position, int32_t count) {}
    // Before an insertion: room for the runs it may open, so that growing them cannot
    // fail; false when memory ran out. After it the room left unused goes back.
    virtual bool reserveRuns(int32_t count, const uint16_t* characters) { return true; }
    virtual void releaseRunRoom() {}
    virtual int32_t paragraphsShrink(int32_t position, int32_t count) { return 0; }
    virtual void runsShrink(int32_t position, int32_t count) {}
    virtual void textChanged(int32_t position, int32_t count, int32_t value, bool inserted) {}
    virtual void setChanged(bool changed) {}

    // The selection and the attributes that follow it.
    virtual bool adjustSelection(int32_t* start, int32_t* end, int32_t flag) { return false; }
    virtual void refreshTypingAttributes() {}
    virtual void refreshSelectionAttributes() {}
    virtual void setInsertKind(int32_t kind) {}
    // The paragraph at a position is read again (its end changed).
    virtual void rereadParagraph(int32_t position) {}

    // The character attributes in force for typing, and those of the run at a position
    // (false when the story keeps no runs; runEnd receives where the run ends).
    virtual CharacterAttributes currentAttributes() const { return {}; }
    virtual void setCurrentAttributes(const CharacterAttributes& attributes) {}
    virtual bool runAttributesAt(int32_t position, CharacterAttributes* attributes, int32_t* runEnd) const {
        return false;
    }
};
