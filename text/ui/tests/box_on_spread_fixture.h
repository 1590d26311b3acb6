// A composed text box on a document spread of its own, shown by the document's layout view
// in a test window at the screen's corner, current in the view with no caret shown.
#pragma once

#include <string>

#include "document/display_toggles.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "text/editing/text_positions.h"
#include "text/editing/text_selection.h"
#include "text/tests/composed_box_fixture.h"
#include "text/ui/tests/test_window.h"

class BoxOnSpreadInWindow : public ComposedBoxFixture {
protected:
    // The box's text.
    explicit BoxOnSpreadInWindow(std::u16string_view text) : text_(text) {}
    void SetUp() override {
        ComposedBoxFixture::SetUp();
        testWindow.open(320, 240, port);
        view = documentTable().documentAtIndex(document_.index())->layoutView;
        ASSERT_NE(view, nullptr);
        view->setPort(port);
        makeBox(text_, 20, 10, 150, 200);
        // The box lies on a spread of the document, where the hit test finds it.
        DocumentRecord& r = *documentTable().documentAtIndex(document_.index());
        savedSpreadCount_ = r.settings.documentSpreadCount;
        spreadSlots_ = HandleSize(r.spreads) / int32_t(sizeof(ItemObject*));
        spread_ = new SpreadRecord(r.documentId);
        setSpreadPages(*spread_, 1, 0, 0x10000);
        spread_->firstPageNumber = 1;
        HandleSetSize(r.spreads, (spreadSlots_ + 1) * int32_t(sizeof(ItemObject*)));
        HandleAs<ItemObject*>(r.spreads)[spreadSlots_] = spread_;
        r.settings.documentSpreadCount = int16_t(spreadSlots_ + 1);
        spread_->appendItem(box.get());
        composeChain();
        storeCurrentItem(box.get());
        view->setCurrentItem(box.get());
        DisplayToggles::instance().setState(0, 0);
        textSelectionState().caretVisible = 0;
    }
    void TearDown() override {
        DisplayToggles::instance().setState(0, 1);
        textSelectionState().caretVisible = 0;
        storeCurrentItem(nullptr);
        if (view) view->setCurrentItem(nullptr), view->setPort(nullptr);
        if (spread_) {
            // The fixture owns the box: the spread lets it go before it is deleted.
            DocumentRecord& r = *documentTable().documentAtIndex(document_.index());
            spread_->firstItem = nullptr;
            box->spreadLink = nullptr;
            HandleSetSize(r.spreads, spreadSlots_ * int32_t(sizeof(ItemObject*)));
            r.settings.documentSpreadCount = savedSpreadCount_;
            delete spread_;
        }
        ComposedBoxFixture::TearDown();
    }

    // The spread the box lies on.
    SpreadRecord* spread() const { return spread_; }

    LayoutView* view = nullptr;
    TestWindow testWindow;

private:
    std::u16string_view text_;
    SpreadRecord* spread_ = nullptr;
    int32_t spreadSlots_ = 0;
    int16_t savedSpreadCount_ = 0;
};
