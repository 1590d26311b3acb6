// The short-lived holder of a temporary text or picture box whose content is read from a
// file the user chooses: the shared items pane makes one, shares its box when it is ready
// and releases it, which deletes the box.
#pragma once

#include <cstdint>

class ItemObject;
struct FileSpec;

class ItemCopyHolder {
public:
    enum : int32_t { kReady = 1, kNotRead = 2 };
    // Makes a box of the kind (3 a text box, 4 a picture box) on the current layout's first
    // spread, and asks for a file to read into it (a text file into the text box's
    // story, a PNG or BMP picture into the picture box), without recording undo. Ready only
    // when a file was chosen and read; the box is kept either way until release.
    explicit ItemCopyHolder(uint8_t kind);
    ~ItemCopyHolder() { release(); }
    ItemCopyHolder(const ItemCopyHolder&) = delete;
    ItemCopyHolder& operator=(const ItemCopyHolder&) = delete;

    bool isReady() const { return state == kReady; }
    // Deletes the box (undo suspended) and lets go of the file reference.
    void release();

    ItemObject* item = nullptr;
    int32_t state = kNotRead;
    uint8_t kind;
    FileSpec* file = nullptr;

private:
    bool readText(const char* path);
    bool readPicture(const char* path);
};
