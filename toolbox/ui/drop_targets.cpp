/*
 * Maps windows to the objects that answer drags over them, and runs outgoing drags through an
 * installed backend. Lookups start at the window under a point and climb its parents; the map
 * holds plain pointers and owns no target.
 */
#include "toolbox/ui/drop_targets.h"

#include <map>

#include "toolbox/ui/windows.h"

namespace {
DragSourceBackend* dragBackend = nullptr;

std::map<HWND, DropTarget*>& registry() {
    static std::map<HWND, DropTarget*> targets;
    return targets;
}
}  // namespace

HRESULT RegisterDragDrop(HWND window, DropTarget* target) {
    if (!window || !IsWindow(window) || !target) return E_POINTER;
    // emplace leaves an existing entry alone, so a second registration fails and the first target
    // stays.
    if (!registry().emplace(window, target).second) return kDragDropAlreadyRegistered;
    return S_OK;
}

HRESULT RevokeDragDrop(HWND window) { return registry().erase(window) ? S_OK : kDragDropNotRegistered; }

DropTarget* DropTargetAtPoint(SysPoint screen, HWND* window) {
    if (window) *window = 0;
    auto& targets = registry();
    // A handle may be used again by a later window: a destroyed window's target goes.
    for (auto it = targets.begin(); it != targets.end();)
        it = IsWindow(it->first) ? std::next(it) : targets.erase(it);
    // The nearest registered window wins: a child without a target falls back to its parent's, and
    // window reports that parent, not the child.
    for (HWND w = WindowFromPoint(screen); w; w = GetParent(w)) {
        auto it = targets.find(w);
        if (it == targets.end()) continue;
        if (window) *window = w;
        return it->second;
    }
    return nullptr;
}

void DropTargetsReset() { registry().clear(); }

void SetDragSourceBackend(DragSourceBackend* backend) { dragBackend = backend; }

HRESULT DoDragDrop(OleDataObject* data, DropSource* source, uint32_t allowedEffects, uint32_t* effect) {
    if (!data || !source || !effect) return E_POINTER;
    *effect = kDropEffectNone;
    if (!dragBackend) return E_UNEXPECTED;
    // Held for the drag, and let go however it ends (a drop target's handling may throw).
    struct Held {
        OleDataObject* data;
        DropSource* source;
        ~Held() {
            data->Release();
            source->Release();
        }
    };
    // Both references are taken before Held exists, so its destructor releases exactly what was
    // added.
    source->AddRef();
    data->AddRef();
    const Held held{data, source};
    const HRESULT result = dragBackend->runDrag(data, source, allowedEffects, effect);
    // Only a drop reports an effect, and only within what was allowed: with copy and move allowed
    // (3), a link (4) becomes 4 & 3 = 0, none.
    if (result != DRAGDROP_S_DROP) *effect = kDropEffectNone;
    *effect &= allowedEffects;
    return result;
}
