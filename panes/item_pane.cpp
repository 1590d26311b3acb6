#include "panes/item_pane.h"

namespace {
int32_t gPendingRefreshes = 0;
}

void refreshItemPane(int16_t pane, int16_t value) { ++gPendingRefreshes; }

int32_t pendingItemPaneRefreshes() { return gPendingRefreshes; }
