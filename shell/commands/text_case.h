// The case commands (5951 upper case, 5952 lower case, 5953 capitalised words) over the
// selection of a story: a CaseChanger lives for one command, built by the command switch
// for the current story.
#pragma once

#include <cstdint>
#include <vector>

class Story;

enum : int16_t {
    kCaseUpper = 5951,
    kCaseLower = 5952,
    kCaseCapitalisedWords = 5953,
};
// The undo kind of a case change.
constexpr int16_t kCaseChangeUndoKind = 24;
// What changeTextCase answers when the text a module left after a piece's insertion or
// deletion is not the piece it asked for: the change is taken back whole.
constexpr int32_t kCaseChangeRefused = 12;

class CaseChanger {
public:
    // Reads the story's selection once; the buffer has room for all of it.
    explicit CaseChanger(Story* story);
    CaseChanger(const CaseChanger&) = delete;
    CaseChanger& operator=(const CaseChanger&) = delete;

    // Changes the case of the plain runs of the selection as one undo action, each run
    // keeping its format; special runs stay as they are. 0, or the error of the piece that
    // failed (the text is then as it was and no step is left; inside an action of the
    // caller's, the pieces already changed stay in that action).
    int32_t changeTextCase(int16_t mode);
    // Converts the first `count` characters of the buffer in place; the flag carries a
    // word start from one piece to the next. 6 (reported) without the flag.
    int32_t convertCase(int16_t mode, uint8_t* capitaliseNext);

    std::vector<uint16_t>& buffer() { return buffer_; }
    int32_t count = 0;

private:
    // Replaces [start, end) with its converted characters: the converted ones inserted
    // before the old ones, then the old ones deleted. 0, or the code that stops the change.
    int32_t convertPiece(int16_t mode, int32_t start, int32_t end, int32_t run, uint8_t* capitaliseNext);

    Story* story_;
    int32_t selectionStart_;
    int32_t selectionEnd_;
    std::vector<uint16_t> buffer_;
};
