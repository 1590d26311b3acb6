#include "toolbox/ui/tooltips.h"

#include <map>
#include <vector>

#include "toolbox/ui/windows.h"

namespace {

struct Tip {
    SysRect rect;
    TooltipTextRoutine text;
};
std::map<HWND, std::vector<Tip>>& tips() {
    static std::map<HWND, std::vector<Tip>> t;
    return t;
}

}  // namespace

void TooltipAdd(HWND window, const SysRect& rect, TooltipTextRoutine text) {
    if (window && text) tips()[window].push_back({rect, std::move(text)});
}

std::string TooltipText(HWND window, SysPoint p) {
    if (!IsWindow(window)) {
        tips().erase(window);
        return {};
    }
    const auto it = tips().find(window);
    if (it == tips().end()) return {};
    for (const Tip& tip : it->second)
        if (p.x >= tip.rect.left && p.x < tip.rect.right && p.y >= tip.rect.top && p.y < tip.rect.bottom)
            return tip.text(window);
    return {};
}

void TooltipRemoveAll(HWND window) { tips().erase(window); }
