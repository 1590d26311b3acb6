#include "text/composition/character_tables.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "text/composition/code_pages.h"
#include "toolbox/alerts.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

constexpr int32_t kInformKind = 512;
constexpr int32_t kWarningIcon = 48;
// Script -1: the program's default script; the tables are on the Windows side.
constexpr int8_t kNoScriptHint = -1;

// A type code's four characters, in the order they lie in memory.
std::string typeText(FourCharCode type) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char(type >> (8 * i));
    return s;
}

// One table of the program's resource file: its handle while loaded (locked, so that its
// bytes do not move), and whether its absence was reported.
class ProgramByteTable {
public:
    ProgramByteTable(FourCharCode type, int16_t id) : type_(type), id_(id) {}

    // The 256 bytes, null when the resource is missing or too short. A table whose file
    // was closed is loaded again.
    const uint8_t* bytes() {
        if (handle_ && HandleIsValid(handle_)) return reinterpret_cast<const uint8_t*>(*handle_);
        handle_ = Handle();
        Handle h = loadFromProgramFile();
        if (h && HandleSize(h) >= kCharacterTableSize) {
            HandleLock(h);
            handle_ = h;
            addExitCleanUp();
            return reinterpret_cast<const uint8_t*>(*handle_);
        }
        if (h) ResourceRelease(h);
        reportMissing(h ? "is shorter than 256 bytes" : "is missing");
        return nullptr;
    }

    void release() {
        if (handle_ && HandleIsValid(handle_)) {
            HandleUnlock(handle_);
            ResourceRelease(handle_);
        }
        handle_ = Handle();
        reported_ = false;
    }

private:
    // The one-file lookup, in the program's resource file whatever file is current.
    Handle loadFromProgramFile() const {
        const int16_t saved = ResourceCurrentFile();
        if (appResourceFile >= 0) ResourceUseFile(appResourceFile);
        Handle h = ResourceGet1(type_, id_);
        if (saved >= 0) ResourceUseFile(saved);
        return h;
    }
    // Once until the tables are released: the characters then read as having no entry.
    void reportMissing(const char* how) {
        if (reported_) return;
        reported_ = true;
        const std::string text = "The program's resource '" + typeText(type_) + "' " + std::to_string(id_) + " " +
                                 how + "; its characters are treated as having no entry.";
        ShowMessageBox(kInformKind, kWarningIcon, text.c_str(), 0);
    }
    static void addExitCleanUp() {
        // Registered after the handle table is up, so it runs before the table goes.
        static bool added = false;
        if (added) return;
        added = true;
        std::atexit(releaseCharacterTables);
    }

    FourCharCode type_;
    int16_t id_;
    Handle handle_;
    bool reported_ = false;
};

ProgramByteTable& widthTable() {
    static ProgramByteTable table(kWidthTableType, kWidthTableId);
    return table;
}

ProgramByteTable& dropCapCodes() {
    static ProgramByteTable table(kDropCapCodeType, kDropCapCodeId);
    return table;
}

uint8_t tableIndex(uint16_t character) { return codePageOfChar(character, kNoScriptHint, kLittleEndianOrder); }

}  // namespace

uint8_t itadValue(uint16_t character) {
    const uint8_t* bytes = widthTable().bytes();
    return bytes ? bytes[tableIndex(character)] : 0;
}

int32_t itadProduct(uint8_t byte, int16_t value) { return int32_t(byte) * int32_t(value) * 16; }

int16_t itadSizeValue(Fixed size) {
    const int32_t sixteenths = int32_t((int64_t(size) + 0x800) >> 12);
    return int16_t(std::clamp<int32_t>(sixteenths, INT16_MIN, INT16_MAX));
}

uint8_t conv3Code(uint16_t character) {
    const uint8_t* bytes = dropCapCodes().bytes();
    return bytes ? bytes[tableIndex(character)] : kNoDropCapCode;
}

bool conv3Has(uint16_t character) { return conv3Code(character) != kNoDropCapCode; }

void releaseCharacterTables() {
    widthTable().release();
    dropCapCodes().release();
}
