// Refreshing the item property palette's panes. Window thread only.
#pragma once

#include <cstdint>

// Refreshes a pane of the item property palette (0: the measurements pane with its
// fields cleared). Counted, so that the palette redraws once when it is next shown.
void refreshItemPane(int16_t pane, int16_t value);
int32_t pendingItemPaneRefreshes();

// Installs the palette's answers to the document model (its InterfaceContext).
void installItemPaneContext();
