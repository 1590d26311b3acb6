/*
 * Keeps a list of tips for each window and finds the text for a point by asking the routine of the
 * first tip that contains it. Tips set with an owner can be replaced or removed alone; the others
 * last until the window's whole list is dropped.
 */
#include "toolbox/ui/tooltips.h"

#include <algorithm>
#include <map>
#include <vector>

#include "toolbox/ui/windows.h"

namespace {

struct Tip {
    SysRect rect;
    TooltipTextRoutine text;
    const void* owner = nullptr;
};
std::map<HWND, std::vector<Tip>>& tips() {
    static std::map<HWND, std::vector<Tip>> t;
    return t;
}

}  // namespace

void TooltipAdd(HWND window, const SysRect& rect, TooltipTextRoutine text) {
    if (window && text) tips()[window].push_back({rect, std::move(text)});
}

void TooltipSet(HWND window, const void* owner, const SysRect& rect, TooltipTextRoutine text) {
    // Removing first leaves an owner one tip per window; an empty routine therefore just removes
    // it.
    TooltipRemove(window, owner);
    if (window && text) tips()[window].push_back({rect, std::move(text), owner});
}

void TooltipRemove(HWND window, const void* owner) {
    const auto it = tips().find(window);
    // Tips from TooltipAdd() have a null owner, so a null here must not match them.
    if (it == tips().end() || !owner) return;
    std::erase_if(it->second, [owner](const Tip& tip) { return tip.owner == owner; });
    if (it->second.empty()) tips().erase(it);
}

bool TooltipFind(HWND window, const void* owner) {
    const auto it = tips().find(window);
    return owner && it != tips().end() &&
           std::any_of(it->second.begin(), it->second.end(), [owner](const Tip& tip) { return tip.owner == owner; });
}

std::string TooltipText(HWND window, SysPoint p) {
    if (!IsWindow(window)) {
        tips().erase(window);
        return {};
    }
    const auto it = tips().find(window);
    if (it == tips().end()) return {};
    // Right and bottom edges lie outside. Where tips overlap, the earlier in the list wins.
    for (const Tip& tip : it->second)
        if (p.x >= tip.rect.left && p.x < tip.rect.right && p.y >= tip.rect.top && p.y < tip.rect.bottom)
            return tip.text(window);
    return {};
}

void TooltipRemoveAll(HWND window) { tips().erase(window); }
