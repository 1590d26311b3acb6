// The composed lines of a text box, held inside the box, with the settings the
// composition keeps beside them. Each line is kept as its 64-byte line record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

using LineRecord = std::array<uint8_t, 64>;

class LineItemList {
public:
    // Back to a new list: no lines, every setting 0.
    void reset() { *this = LineItemList(); }
    void empty() { lines.clear(); }
    void appendLine(const uint8_t* record64);
    // Writes line i's record; false for an index outside the list.
    bool writeLine(size_t index, uint8_t* out64) const;
    size_t lineCount() const { return lines.size(); }

    // The queries the composition asks.
    int16_t lineListState() const { return state; }
    uint32_t lineListByteSetting() const { return settingByte1; }
    // Takes everything but the lines from another list.
    void copyStateFrom(const LineItemList& other);

    int32_t settingWord = 0;
    uint32_t settingByte1 = 0;  // a byte setting, kept zero-extended
    uint8_t settingByte2 = 0;
    uint8_t flag = 0;           // bit 5 of a text box's stored flag word
    uint16_t settingHalf = 0;
    int16_t state = 0;          // 1 composed, 3 waiting for its chain
    int32_t positionWord = 0;
    uint8_t extraBytes[2] = {};
    std::vector<LineRecord> lines;
};
