// Data that a drag from another program offers when it is dropped on a window: asked for
// in a format (the clipboard's numbers), an aspect and a medium; text comes as a block of
// memory. The platform's drag service hands the window an object of this kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/memory.h"

constexpr uint32_t kDropAspectContent = 1;
constexpr uint32_t kDropMediumGlobalMemory = 1;

struct DropDataRequest {
    uint32_t format = 0;
    const void* targetDevice = nullptr;
    uint32_t aspect = kDropAspectContent;
    int32_t index = -1;
    uint32_t medium = kDropMediumGlobalMemory;
};

// What the object answers: the medium it gave and, in memory, a block the receiver disposes.
struct DropDataMedium {
    uint32_t medium = 0;
    Handle memory = nullptr;
};

class DropDataObject {
public:
    virtual ~DropDataObject() = default;
    // False when the object has no data of the request.
    virtual bool getData(const DropDataRequest& request, DropDataMedium* out) = 0;
};

// A dropped block of Unicode text as characters: the block's size is not trusted, so only
// its whole characters are taken, up to the first NUL; a block of fewer than 2 bytes
// gives none.
std::u16string droppedTextCharacters(const void* block, size_t size);
// The same over a block of memory that a drop handed over (locked while it is read).
std::u16string droppedTextOfBlock(Handle block);

// A dropped file list (format kClipDroppedFiles): a 20-byte header (offset of the names,
// the drop point, two flags) and the paths, each ended by a NUL, the list by another. Null
// when memory fails, a path is empty or holds a NUL, or the list is larger than a block holds.
Handle dropFilesBlock(const std::vector<std::string>& paths);
// The number of files of a dropped list (index 0xFFFFFFFF), or the length of the file's path
// with the path copied into out (size bytes, cut and ended by a NUL; out may be null to ask
// the length). The block is not trusted: a header, offset or name outside it, or wide
// names, give 0.
uint32_t DragQueryFileA(Handle drop, uint32_t index, char* out, uint32_t size);

// The largest dragged picture taken, as a packed bitmap: the bound of the raster readers
// (256 MB), so that a small compressed picture cannot make a huge block.
constexpr int64_t kMaxDroppedPictureBytes = int64_t(1) << 28;

// Data that the window system's drag brings: the files dropped (as a list), text (as a
// block of Unicode text) and a picture (as a packed bitmap, kClipDib), any of them; asked
// for in any other format it has none.
class DroppedItemsData : public DropDataObject {
public:
    DroppedItemsData(std::vector<std::string> paths, std::u16string text, std::vector<uint8_t> picture = {})
        : paths_(std::move(paths)), text_(std::move(text)), picture_(std::move(picture)) {}
    bool getData(const DropDataRequest& request, DropDataMedium* out) override;
    const std::vector<std::string>& paths() const { return paths_; }

private:
    std::vector<std::string> paths_;
    std::u16string text_;
    std::vector<uint8_t> picture_;
};

// The platform's drop mode for text over the window under the mouse: 1 when a drop may
// insert text there. Tests set it; the default allows the drop.
int32_t DropTextMode();
void DropSetTextMode(int32_t mode);
