// Drop targets: a window registers the object that answers drags from other programs over
// it (entering, moving, leaving, dropping). The window system's drag service finds the
// registered window under the mouse and calls its target. Drags out of the program: a data
// object and a drop source handed to DoDragDrop, which the window system's drag loop carries
// to the window under the mouse. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/drop_data.h"
#include "toolbox/ole_data_object.h"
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

// What a drag out answers, and what the drop source tells the loop: drop now, give up, or
// let the window system show its own drag cursors.
constexpr HRESULT E_UNEXPECTED = int32_t(0x8000FFFF);
constexpr HRESULT DRAGDROP_S_DROP = 0x00040100, DRAGDROP_S_CANCEL = 0x00040101,
                  DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;

// The program's side of a drag out: asked at each change of keys or buttons whether the drag
// goes on (S_OK), drops (DRAGDROP_S_DROP) or is given up (DRAGDROP_S_CANCEL), and at each
// answer of a target what cursor shows (DRAGDROP_S_USEDEFAULTCURSORS: the window system's
// own for the effect; any other answer leaves the cursor as it is).
class DropSource : public OleUnknown {
public:
    virtual HRESULT QueryContinueDrag(bool escapePressed, uint32_t keys) = 0;
    virtual HRESULT GiveFeedback(uint32_t effect) = 0;
};

// The window system's drag loop: runs until the source drops or gives up; the effect is the
// one the target took (kDropEffectNone for none).
class DragSourceBackend {
public:
    virtual ~DragSourceBackend() = default;
    virtual HRESULT runDrag(OleDataObject* data, DropSource* source, uint32_t allowedEffects, uint32_t* effect) = 0;
};
// Installed by the window system while it is connected (null: none).
void SetDragSourceBackend(DragSourceBackend* backend);

// Drags the data out with the mouse button held, from now until the source drops or gives up:
// DRAGDROP_S_DROP with the effect the target took (kDropEffectNone when there was no target
// or it refused), DRAGDROP_S_CANCEL when the source gave up; E_POINTER for a null data object,
// source or effect, E_UNEXPECTED when there is no window system to drag with. The source is
// held for the drag (one reference) and released at its end.
HRESULT DoDragDrop(OleDataObject* data, DropSource* source, uint32_t allowedEffects, uint32_t* effect);
