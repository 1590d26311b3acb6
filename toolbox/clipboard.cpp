/*
 * Keeps one process-wide list of format and handle pairs, which a program fills between opening
 * and closing and which reads search in the order set. Emptying disposes the old handles and marks
 * the opening as the program's own; closing then offers the new data to the system link. Reads run
 * the other way: they first let the link replace the list with another program's data, unless the
 * program has emptied it in this opening. A handle may stand under several formats, so the code
 * that disposes checks for sharing first.
 */
#include "toolbox/clipboard.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
struct Clipboard {
    bool open = false;
    // The opener becomes the owner only when it empties the clipboard; opening it just to read
    // leaves the owner as it was.
    HWND opener = 0, owner = 0;
    std::vector<std::pair<uint32_t, Handle>> data;  // in the order set
    std::vector<std::string> names;                 // registered from 0xC000
    // Within one opening: the program emptied the clipboard (its data go out when it is
    // closed), or the system's data were brought in already.
    bool emptied = false, broughtIn = false;
    // Not owned here, and left installed by ClipboardReset.
    ClipboardSystemLink* link = nullptr;
};
Clipboard& board() {
    static Clipboard c;
    return c;
}

constexpr uint32_t kFirstRegistered = 0xC000;

// A read asks the system's clipboard first, once per opening (every time when the
// clipboard is read without being opened), and never over the program's own new data.
void bringInSystemData() {
    Clipboard& c = board();
    if (!c.link || c.emptied || (c.open && c.broughtIn)) return;
    // Set before the call, so a read made from inside bringIn during an opening does not ask
    // again. With the clipboard closed it stays false, and the next read asks once more.
    c.broughtIn = c.open;
    c.link->bringIn();
}

std::string folded(const char* s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The clipboard owns its data; one handle may be set under several formats, so it is
// disposed when the last format lets go of it.
bool heldByAnotherFormat(uint32_t format, Handle h) {
    for (auto& [f, held] : board().data)
        if (f != format && held == h) return true;
    return false;
}

Handle heldData(uint32_t format) {
    for (auto& [f, h] : board().data)
        if (f == format) return h;
    return nullptr;
}

void disposeAll() {
    auto& data = board().data;
    for (size_t i = 0; i < data.size(); ++i) {
        bool seenBefore = false;
        // A handle is disposed at its first place in the list only: with A under formats 1 and 13,
        // the second entry is skipped, which avoids disposing A twice.
        for (size_t j = 0; j < i; ++j) seenBefore = seenBefore || data[j].second == data[i].second;
        if (!seenBefore) HandleDispose(data[i].second);
    }
    data.clear();
}
}  // namespace

bool OpenClipboard(HWND owner) {
    Clipboard& c = board();
    if (c.open) return false;
    c.open = true;
    c.opener = owner;
    c.emptied = c.broughtIn = false;
    return true;
}

bool CloseClipboard() {
    Clipboard& c = board();
    if (!c.open) return false;
    c.open = false;
    // The link is called with the clipboard already closed but emptied still set, so a read made
    // from inside claim does not bring system data in over the data being offered.
    if (c.emptied && c.link) c.link->claim();
    c.emptied = c.broughtIn = false;
    return true;
}

bool EmptyClipboard() {
    Clipboard& c = board();
    if (!c.open) return false;
    disposeAll();
    c.owner = c.opener;
    c.emptied = true;
    return true;
}

Handle SetClipboardData(uint32_t format, Handle data) {
    Clipboard& c = board();
    if (!c.open || format == 0 || !data) return nullptr;
    for (auto& [f, h] : c.data) {
        if (f != format) continue;
        // Setting the same handle again keeps it. If A stands under 1 and 13 and B is set under 1,
        // A lives on for format 13.
        if (h != data && !heldByAnotherFormat(format, h)) HandleDispose(h);
        h = data;
        return data;
    }
    c.data.emplace_back(format, data);
    return data;
}

Handle GetClipboardData(uint32_t format) {
    bringInSystemData();
    return heldData(format);
}

bool IsClipboardFormatAvailable(uint32_t format) { return static_cast<bool>(GetClipboardData(format)); }

uint32_t RegisterClipboardFormatA(const char* name) {
    if (!name || !*name) return 0;
    auto& names = board().names;
    // Names are compared in lower case but stored as first written, so GetClipboardFormatNameA
    // answers the spelling of the first registration.
    std::string key = folded(name);
    for (size_t i = 0; i < names.size(); ++i)
        if (folded(names[i].c_str()) == key) return kFirstRegistered + static_cast<uint32_t>(i);
    names.emplace_back(name);
    return kFirstRegistered + static_cast<uint32_t>(names.size() - 1);
}

int32_t GetClipboardFormatNameA(uint32_t format, char* out, int32_t size) {
    auto& names = board().names;
    if (format < kFirstRegistered || format - kFirstRegistered >= names.size() || !out || size <= 0) return 0;
    const std::string& n = names[format - kFirstRegistered];
    // One byte is kept for the closing zero: "Sheet" with size 4 gives "She" and answers 3.
    auto len = static_cast<int32_t>(std::min<size_t>(n.size(), static_cast<size_t>(size - 1)));
    std::memcpy(out, n.data(), static_cast<size_t>(len));
    out[len] = 0;
    return len;
}

int32_t CountClipboardFormats() {
    bringInSystemData();
    return static_cast<int32_t>(board().data.size());
}

uint32_t EnumClipboardFormats(uint32_t format) {
    // Only the start of a walk asks the system; doing so at later steps could replace the list the
    // walk is following.
    if (format == 0) bringInSystemData();
    auto& d = board().data;
    if (format == 0) return d.empty() ? 0 : d.front().first;
    // The last format has no successor, so it answers 0, as does a format that is not in the list.
    for (size_t i = 0; i + 1 < d.size(); ++i)
        if (d[i].first == format) return d[i + 1].first;
    return 0;
}

int32_t GetPriorityClipboardFormat(const uint32_t* formats, int32_t count) {
    bringInSystemData();
    if (board().data.empty()) return 0;
    for (int32_t i = 0; formats && i < count; ++i)
        if (heldData(formats[i])) return static_cast<int32_t>(formats[i]);
    return -1;
}

HWND GetClipboardOwner() { return board().owner; }

void ClipboardReset() {
    disposeAll();
    Clipboard& c = board();
    // Registered names are kept, so numbers already handed out stay valid.
    c.open = c.emptied = c.broughtIn = false;
    c.opener = c.owner = 0;
}

void SetClipboardSystemLink(ClipboardSystemLink* link) { board().link = link; }

bool ClipboardTakeForeign(const std::vector<std::pair<uint32_t, Handle>>& data) {
    Clipboard& c = board();
    // The program's own new data, not yet offered, come first.
    if (c.emptied) return false;
    // From here the handles belong to the store. The emptied mark stays false, so closing does not
    // offer the foreign data back to the system as the program's own.
    disposeAll();
    for (const auto& [format, h] : data)
        if (format && h) c.data.emplace_back(format, h);
    c.owner = kForeignClipboardOwner;
    return true;
}

bool ClipboardPutOnly(uint32_t format, Handle data) {
    if (!OpenClipboard(0)) {
        HandleDispose(data);
        return false;
    }
    EmptyClipboard();
    // Refused for format 0 or a null handle; the earlier contents are gone by then all the same.
    const bool stored = SetClipboardData(format, data) != nullptr;
    if (!stored) HandleDispose(data);
    CloseClipboard();
    return stored;
}
