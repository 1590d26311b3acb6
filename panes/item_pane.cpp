#include "panes/item_pane.h"

#include "document/interface_context.h"

namespace {
int32_t gPendingRefreshes = 0;

// The palette's answers to the document model.
class ItemPaneContext final : public InterfaceContext {
public:
    void refreshItemPane(int16_t pane, int16_t value) override { ::refreshItemPane(pane, value); }
};

ItemPaneContext gContext;
}  // namespace

void installItemPaneContext() { setInterfaceContext(&gContext); }

void refreshItemPane(int16_t pane, int16_t value) { ++gPendingRefreshes; }

int32_t pendingItemPaneRefreshes() { return gPendingRefreshes; }
