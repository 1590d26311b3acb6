// The clipboard, in process: data as Handles under formats by number or by registered
// name. The clipboard owns what it is given and disposes it when emptied.
#pragma once

#include <utility>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/platform_types.h"

enum : uint32_t {
    kClipText = 1, kClipBitmap = 2, kClipMetafilePicture = 3, kClipDib = 8, kClipUnicodeText = 13,
    kClipEnhancedMetafile = 14, kClipDroppedFiles = 15,
};

// Open by one window at a time (0 names the program); others fail until it is closed.
bool OpenClipboard(HWND owner);
bool CloseClipboard();
// Requires the clipboard open; the opener becomes the owner.
bool EmptyClipboard();
// Requires the clipboard open; replaces and disposes earlier data of the format.
// Answers the data, or null when refused (the caller then keeps it).
Handle SetClipboardData(uint32_t format, Handle data);
// The clipboard's own data, valid until it is emptied; null when absent.
Handle GetClipboardData(uint32_t format);
bool IsClipboardFormatAvailable(uint32_t format);
// Opens the clipboard for the program, empties it, puts the data under the format and
// closes it again. True when the clipboard took the data; otherwise it is disposed.
bool ClipboardPutOnly(uint32_t format, Handle data);
// The same name (in any case) gives the same number, from 0xC000 up; 0 for an empty name.
uint32_t RegisterClipboardFormatA(const char* name);
int32_t GetClipboardFormatNameA(uint32_t format, char* out, int32_t size);
int32_t CountClipboardFormats();
// The format after the given one in the order they were set (0 starts), 0 at the end.
uint32_t EnumClipboardFormats(uint32_t format);
// The first of the formats that is available; 0 for an empty clipboard, -1 for none.
int32_t GetPriorityClipboardFormat(const uint32_t* formats, int32_t count);
HWND GetClipboardOwner();
// Empties and closes the clipboard (between tests).
void ClipboardReset();

// The window system's clipboard, shared with other programs, behind the program's own store.
// Without one (every run but a window system's) the store is the whole clipboard.
class ClipboardSystemLink {
public:
    virtual ~ClipboardSystemLink() = default;
    // The program put new data on the clipboard (emptied it and closed it again): offer it
    // to other programs.
    virtual void claim() = 0;
    // Before the clipboard is read: when another program holds the system's clipboard now,
    // its data replace the store's (through ClipboardTakeForeign).
    virtual void bringIn() = 0;
};
// Installs the link (null: none); the caller keeps it alive while installed.
void SetClipboardSystemLink(ClipboardSystemLink* link);
// The owner that stands for another program's data.
constexpr HWND kForeignClipboardOwner = 0x464F52;
// Replaces the store's data by data another program offers, each a Handle the store takes;
// the owner becomes kForeignClipboardOwner. Refused (false, nothing taken: the caller
// disposes them) when the program emptied the clipboard in the opening now under way.
bool ClipboardTakeForeign(const std::vector<std::pair<uint32_t, Handle>>& data);
