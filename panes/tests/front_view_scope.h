// A project window in front showing a given layout view, for the panes that work in the
// front view (the tab ruler): installed while the scope lives.
#pragma once

#include "document/layout_view.h"
#include "document/tests/no_window_context.h"

// A project window in front showing a view of the layout.
class FrontView final : public NoWindowContext {
public:
    LayoutView* frontLayoutView() override { return view; }
    LayoutView* windowViewOf(const DocumentRecord*) override { return view; }
    LayoutView* view = nullptr;
};

// A view of the layout in front while it lives, the context before put back after.
struct FrontViewScope {
    FrontViewScope(LayoutView* own) : before(installedProjectWindowContext()) {
        front.view = own;
        setProjectWindowContext(&front);
    }
    ~FrontViewScope() { setProjectWindowContext(before); }
    FrontView front;
    ProjectWindowContext* before;
};
