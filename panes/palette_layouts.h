// The layouts of the item property palette: for each palette index the ItemPropertyPane
// (dialog 501) whose four holders it fills with sub-panes, stretches and switches on each
// refresh. The dialog manager owns the layouts and their sub-panes. Window thread only.
#pragma once

#include <cstdint>

class ItemPropertyPane;

// The built-in palette indexes: 0 to 5 the home tab, 6 to 15 the tabs.
constexpr int16_t kFirstPaletteLayout = 0, kLastBuiltInLayout = 15;
enum : int16_t {
    kLayoutInsetTab = 6, kLayoutRunaroundTab = 8, kLayoutClippingTab = 9, kLayoutTextBoxOptionsTab = 12, kLayoutFrameTab = 7, kLayoutCharacterTab = 10, kLayoutParagraphTab = 11,
    kLayoutSpacingTab = 13, kLayoutTabsTab = 14, kLayoutExportTab = 15,
};
// Sub-pane numbers within holders that the layouts switch between.
enum : int16_t { kGeometrySubPane = 0, kLinePointSubPane = 1, kEmptyOfThreeSubPane = 2 };

// A new layout for a palette index (a plain ItemPropertyPane for the indexes whose
// layouts are not built yet); the caller hands it to the dialog manager.
ItemPropertyPane* makePaletteLayout(int16_t index);
