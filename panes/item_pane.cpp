#include "panes/item_pane.h"

#include "document/interface_context.h"

namespace {
int32_t gPendingRefreshes = 0;

// The palette's answers to the document model, installed whenever the palette is part of
// the program.
class ItemPaneContext final : public InterfaceContext {
public:
    void refreshItemPane(int16_t pane, int16_t value) override { ::refreshItemPane(pane, value); }
};

ItemPaneContext gContext;
const bool gContextInstalled = (setInterfaceContext(&gContext), true);
}  // namespace

void refreshItemPane(int16_t pane, int16_t value) { ++gPendingRefreshes; }

int32_t pendingItemPaneRefreshes() { return gPendingRefreshes; }
