// Scoped drawing state: a layout view switched to a page for a scope, a drawing port's
// clip region and origin saved and given back, and the clip narrowed to a rectangle for a
// scope. Window thread only; scopes that use the program-wide saved port end in the
// reverse order of their start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "toolbox/drawing_port.h"
#include "toolbox/types.h"

// What a view saves of itself while another page is shown, in the 12 bytes that modules
// read and give back: the window origin, the overview mode (1 while the view's flag 0x40
// is set), the fit mode (1 while its flag 0x20 is set), two zero bytes and the scale.
struct ViewOriginAndFlags {
    int16_t originH = 0, originV = 0;
    uint8_t overviewMode = 0, fitMode = 0;
    uint16_t reserved = 0;
    Fixed scale = 0;
    friend bool operator==(const ViewOriginAndFlags&, const ViewOriginAndFlags&) = default;
};
static_assert(sizeof(ViewOriginAndFlags) == 12);
static_assert(offsetof(ViewOriginAndFlags, overviewMode) == 4 && offsetof(ViewOriginAndFlags, fitMode) == 5 &&
              offsetof(ViewOriginAndFlags, scale) == 8);

// The view operations the scope needs; the view layer's view object answers them.
class PagedView {
public:
    virtual ~PagedView() = default;
    virtual ViewOriginAndFlags getViewOriginAndFlags() const = 0;
    virtual void setViewOriginAndFlags(const ViewOriginAndFlags& state) = 0;
    virtual void setViewObjectPage(int16_t page) = 0;
};

// The page number that asks for no switch.
constexpr int16_t kNoViewPage = int16_t(0x8000);

class ViewPageScope {
public:
    ViewPageScope(PagedView* view, int16_t page);
    ~ViewPageScope();
    ViewPageScope(const ViewPageScope&) = delete;
    ViewPageScope& operator=(const ViewPageScope&) = delete;

private:
    struct Saved {
        PagedView* view;
        ViewOriginAndFlags state;
    };
    std::unique_ptr<Saved> saved_;
};

// The port that ClipRegionSaver keeps program-wide (null when none is saved).
DrawingPort* programSavedPort();

// Saves a port's clip region, its device clip and its origin, and the current port; puts
// them all back when it ends.
class ClipRegionSaver {
public:
    ClipRegionSaver(DrawingPort* port, bool useProgramPort);
    ~ClipRegionSaver();
    ClipRegionSaver(const ClipRegionSaver&) = delete;
    ClipRegionSaver& operator=(const ClipRegionSaver&) = delete;

private:
    DrawingPort* port_;
    DrawingPort* savedPort_ = nullptr;  // the current port, or the program-wide variable's previous value
    HRGN clip_ = 0;
    HRGN deviceClip_ = 0;
    bool useProgramPort_;
    IntRect portRect_{};
};

// Modes of ClipRectScope.
enum class ClipRectMode : int { deviceClip = 0, portClip = 1, both = 2 };

// Narrows the clip of a port to a rectangle for the scope; nothing for a null port or an
// empty rectangle.
class ClipRectScope {
public:
    ClipRectScope(DrawingPort* port, const IntRect& rect, ClipRectMode mode);
    ~ClipRectScope() = default;

private:
    std::unique_ptr<ClipRegionSaver> saver_;
};
