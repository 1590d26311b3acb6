// The drop target of a project window: what other programs drag over a layout. Dropped
// document files are opened as the open command opens them, a dropped picture file goes
// into the picture box under the mouse, a dropped text file into the text box under it (at
// the text position under the mouse), and dragged text into the current text box, whose
// caret shows where it will go. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "toolbox/memory.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"
#include "toolbox/ui/drop_targets.h"

class LayoutContentControl;
class PictureBoxItem;

// The effect of a drop by the keys held (MK_ flags): Shift and Control link, Control alone
// copies, anything else moves.
uint32_t dropEffectOfKeys(uint32_t keys);
// What a dropped file is by its name: a document the open reads (.gdoc, or the suffix of a
// document, template, library or project kind), a picture the program reads (PNG, BMP),
// text (a .txt file), or none of them.
enum class DroppedFileKind { kOther, kText, kPicture, kDocument };
DroppedFileKind droppedFileKind(const std::string& path);
// A picture file the program reads (PNG, BMP) as the clipboard's packed bitmap; null when it
// is none of them or cannot be read (64 MB at most).
Handle pictureOfFile(const std::string& path);
// The text of a UTF-8 text file as a story holds it (paragraphs ending in a carriage
// return); false when it cannot be read (64 MB at most).
bool storyTextOfFile(const std::string& path, std::u16string* out);

// Opens a dropped document file as the open command does: the project already open from it
// comes to the front, a new one is shown in a window of its own; a file that cannot be
// opened is refused with an alert that says why. False when it was not opened.
bool openDroppedDocument(const std::string& path);

// Drags offered to add-on modules first. Hook 531 is raised as a drag enters a project
// window; a handler that wants it claims it with acceptDrag, and each module that claimed it
// then hears the drag's moves (message 532) and its end (533 on leaving, 534 on the drop)
// instead of the window. The data object and the effect word go in the blocks as object
// references lent for the call; the document index is that of the window's layout (-1 for
// none).
constexpr int16_t kHookDragEnters = 531;
enum : int16_t { kMessageDragMoves = 532, kMessageDragLeaves = 533, kMessageDrop = 534 };
#pragma pack(push, 1)
// Hook 531 and message 534.
struct DragEnterBlock {
    uint32_t reserved[2];
    uint32_t data;    // reference of the DropDataObject
    uint32_t keys;    // MK_ flags
    int32_t x, y;     // the screen's
    uint32_t effect;  // reference of the 32-bit effect word
    uint32_t window;
    int16_t document;
    uint8_t pad[2];
};
// Message 532.
struct DragMoveBlock {
    uint32_t reserved[2];
    uint32_t keys;
    int32_t x, y;
    uint32_t effect;
    uint32_t window;
    int16_t document;
    uint8_t pad[2];
};
// Message 533.
struct DragLeaveBlock {
    uint32_t reserved[2];
    uint32_t window;
    int16_t document;
    uint8_t pad[2];
};
#pragma pack(pop)
static_assert(sizeof(DragEnterBlock) == 36 && offsetof(DragEnterBlock, document) == 32);
static_assert(sizeof(DragMoveBlock) == 32 && offsetof(DragMoveBlock, document) == 28);
static_assert(sizeof(DragLeaveBlock) == 16 && offsetof(DragLeaveBlock, document) == 12);
// The object kinds of the lent references.
constexpr uint32_t kDropDataRefKind = fourCC("DDOB"), kDropEffectRefKind = fourCC("DEFF");

// A module claims the drag over the window (add-on entry 4218, error pair): 4 for a null
// window or one without a drop target, 5 for a module id of 0 or one that has claimed it.
int32_t acceptDrag(HWND window, uint32_t moduleId);

// The target over the layout a content control shows (asked for at each step: null while
// the window shows none).
// The window is the one it is registered for (0 for none: no module hears its drags).
std::unique_ptr<DropTarget> makeLayoutDropTarget(std::function<LayoutContentControl*()> content, HWND window = 0);
// Made for each project window as it gets its window object, revoked as it loses it.
void registerDropTarget(HWND window);
void revokeDropTarget(HWND window);

// The program's side of a drag out of a window: the drag goes on while the left button is
// held, drops when it comes up and is given up with Escape; over the window it started from
// (or one inside it) the program's own cursor stays, elsewhere the window system's drag
// cursors show. Held for one drag: its last release deletes it.
class OleDropSource : public DropSource {
public:
    explicit OleDropSource(HWND sourceWindow) : sourceWindow(sourceWindow) {}
    HRESULT QueryInterface(OleInterface iid, void** out) override;
    uint32_t AddRef() override { return ++refCount; }
    uint32_t Release() override;
    HRESULT QueryContinueDrag(bool escapePressed, uint32_t keys) override;
    HRESULT GiveFeedback(uint32_t effect) override;

    uint32_t refCount = 0;
    HWND sourceWindow;
};

// Whether the window is the ancestor or lies inside it.
bool isAncestorWindow(HWND ancestor, HWND window);

// Drags a picture box out to other programs (and to the program's own windows): its picture
// as a metafile picture (and the bitmap of a bitmap picture), and its embedded or linked
// object's stored storage as embedded-object data; the box stays as it is. False when the box
// has no picture to offer, the drag was given up, or no target took it.
bool dragItemOut(PictureBoxItem& box, HWND sourceWindow);
// The drag out of the frame window that a move of the box turns into when the mouse leaves it.
bool startItemDrag(PictureBoxItem& box);
// Whether a point of a window (its client pixels) lies outside the frame window, so that a
// box dragged there leaves the program; false while there is no frame window.
bool pointLeavesFrameWindow(HWND window, SysPoint point);
