// The drop target of a project window: what other programs drag over a layout. Dropped
// document files are opened as the open command opens them, a dropped picture file goes
// into the picture box under the mouse, a dropped text file into the text box under it (at
// the text position under the mouse), and dragged text into the current text box, whose
// caret shows where it will go. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "toolbox/platform_types.h"

class DropTarget;
class LayoutContentControl;

// The effect of a drop by the keys held (MK_ flags): Shift and Control link, Control alone
// copies, anything else moves.
uint32_t dropEffectOfKeys(uint32_t keys);
// What a dropped file is by its name: a document the open reads (.gdoc, or the suffix of a
// document, template, library or project kind), a picture the program reads (PNG, BMP),
// text (a .txt file), or none of them.
enum class DroppedFileKind { kOther, kText, kPicture, kDocument };
DroppedFileKind droppedFileKind(const std::string& path);

// Opens a dropped document file as the open command does: the project already open from it
// comes to the front, a new one is shown in a window of its own; a file that cannot be
// opened is refused with an alert that says why. False when it was not opened.
bool openDroppedDocument(const std::string& path);

// The target over the layout a content control shows (asked for at each step: null while
// the window shows none).
std::unique_ptr<DropTarget> makeLayoutDropTarget(std::function<LayoutContentControl*()> content);
// Made for each project window as it gets its window object, revoked as it loses it.
void registerDropTarget(HWND window);
void revokeDropTarget(HWND window);
