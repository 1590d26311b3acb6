// The tab strip of a project window's pane: a control over the layer's tab control, with the
// tabs at the bottom, one 32-bit value per tab, an icon index per source image list, the
// selection kept and its listeners told of each change and of a tab hit. Tabs are numbered
// from 1. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "toolbox/platform_types.h"
#include "view/layout_view_control.h"

constexpr int16_t kTabStripHeight = 27;

class TabListener {
public:
    virtual ~TabListener() = default;
    virtual void tabChanged(int16_t previous, int16_t current) = 0;
    virtual void tabHit(int16_t tab) = 0;
};

class LayoutTabControl : public LayoutViewControl {
public:
    LayoutTabControl(DrawingPort* window, bool shown);
    ~LayoutTabControl() override;

    void preferredSize(IntRect* out) override;
    // Its system window draws it.
    void draw(WPARAM, LPARAM) override {}
    void rectChanged(const IntRect& oldRect) override;
    bool keyEvent(ControlEvent* event, uint32_t message, WPARAM wParam, LPARAM lParam) override;
    void mouseMoved(ControlEvent*, WPARAM, LPARAM) override;
    HWND controlWindowHandle() const override { return tabWindow_; }

    void setShown(bool shown);
    bool shown() const { return shown_ != 0; }
    void setEnabled(bool enabled);
    void setFont();
    void createTabWindow();
    // Inserts a tab at the position (0-based) with the label and the icon of the source.
    void insertTab(int32_t position, const std::string& label, uintptr_t imageSource);
    void setTabLabel(int16_t tab, const std::string& label);
    void removeTab(int16_t tab);
    void selectTab(int16_t tab);
    int16_t selectedTab() const;
    int16_t tabCount() const;
    void setTabValue(int16_t tab, uintptr_t value);
    uintptr_t tabValue(int16_t tab);
    void hitTestTabs();
    int32_t imageIndexFor(uintptr_t source);
    int32_t imageCount() const { return static_cast<int32_t>(imageIndexBySource_.size()); }

    void addListener(TabListener* l) { listeners_.insert(l); }
    void removeListener(TabListener* l) { listeners_.erase(l); }
    HWND tabWindow() const { return tabWindow_; }
    int16_t previousTab() const { return previousTab_; }

    friend LRESULT tabControlProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

private:
    void notifyTabChanged();

    HWND tabWindow_ = 0;
    std::set<TabListener*> listeners_;
    std::vector<uintptr_t> tabValues_;
    int16_t previousTab_ = 0;
    uint8_t shown_;
    uint8_t busy_ = 0;
    std::map<uintptr_t, int32_t> imageIndexBySource_;
    LRESULT (*previousProc_)(HWND, uint32_t, WPARAM, LPARAM) = nullptr;
};
LRESULT tabControlProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// The label as the tab shows it: the tab's prefix character doubled so that it shows as such.
std::string escapeTabLabel(const std::string& label);
