// Drop targets: a window registers the object that answers drags from other programs over
// it (entering, moving, leaving, dropping). The window system's drag service finds the
// registered window under the mouse and calls its target. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/drop_data.h"
#include "toolbox/ole_objects.h"
#include "toolbox/platform_types.h"

enum : uint32_t { kDropEffectNone = 0, kDropEffectCopy = 1, kDropEffectMove = 2, kDropEffectLink = 4 };

// Points are the screen's; keys the MK_ flags of the buttons and modifiers held. The effect
// word comes in as the effects the source allows and goes back as the one the target takes.
class DropTarget {
public:
    virtual ~DropTarget() = default;
    virtual HRESULT dragEnter(DropDataObject* data, uint32_t keys, SysPoint point, uint32_t* effect) = 0;
    virtual HRESULT dragOver(uint32_t keys, SysPoint point, uint32_t* effect) = 0;
    virtual HRESULT dragLeave() = 0;
    virtual HRESULT drop(DropDataObject* data, uint32_t keys, SysPoint point, uint32_t* effect) = 0;
};

// E_POINTER for a window that is none or a null target; kDragDropAlreadyRegistered
// for a window that has one. The caller keeps the target alive until it is revoked.
constexpr HRESULT kDragDropAlreadyRegistered = int32_t(0x80040101);
constexpr HRESULT kDragDropNotRegistered = int32_t(0x80040100);
HRESULT RegisterDragDrop(HWND window, DropTarget* target);
HRESULT RevokeDragDrop(HWND window);
// The target of the window under a point of the screen, or of its nearest ancestor that
// has one; null (and *window 0) when none. Revoked windows' targets are forgotten, and so
// are those of windows that were destroyed.
DropTarget* DropTargetAtPoint(SysPoint screen, HWND* window);
// Forgets every registration (between tests).
void DropTargetsReset();
