/*
 * Sends key, scroll and mouse events to the colour book view and checks the selection, the scroll
 * position and the typed name that result. A small callback plays the colour model, so the
 * contents of each cell are known in advance. The fixture registers that model before it creates
 * the view in a modeless dialog and points the view at the book. The tests then set a starting
 * state, send events and compare the state as selected page, selected position and first visible
 * page.
 */
#include "colour/ui/colour_book_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_model_registry.h"
#include "colour/ui/colour_picker_controls.h"
#include "colour/tests/colour_test_support.h"
#include "toolbox/clock.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/display.h"
#include "toolbox/ui/input_timeline.h"

namespace {

constexpr int16_t kView = 30, kScroll = 31;
const uint32_t kBook = fourCC("TsBk");
// The view shows three pages at a time, so with six pages the first visible page runs from 0 to 3.
constexpr int32_t kPages = 6, kPerPage = 4;

// A book of six pages of four colours whose last page holds only two; colour (p, r) is
// "P<p>.<r>", and a typed name finds the first colour that starts with it.
int32_t testBook(void* block) {
    auto* call = static_cast<ColourModelCall*>(block);
    // A call that is already answered keeps its answer.
    if (call->handled) return 0;
    call->handled = 1;
    call->result = 0;
    call->error = 0;
    switch (call->message) {
    case 505:
        *colourCallPointer<int32_t>(call->args[0]) = kPages;
        *colourCallPointer<int32_t>(call->args[1]) = kPerPage;
        call->result = 1;
        break;
    case 504: {
        const auto page = int32_t(call->args[0]), position = int32_t(call->args[1]);
        // The result stays 0 for an empty cell. On page 5 positions 0 and 1 have names, positions
        // 2 and 3 have none.
        if (page == kPages - 1 && position >= 2) break;
        std::snprintf(colourCallPointer<char>(call->args[2]), 16, "P%d.%d", page, position);
        call->result = 1;
        break;
    }
    case 101: {
        const std::string name = colourCallPointer<char>(call->args[0]);
        // Both loops stop once the result is set, so the lowest page wins and then the lowest
        // position: "P3" gives P3.0.
        for (int32_t p = 0; p < kPages && !call->result; ++p)
            for (int32_t r = 0; r < kPerPage && !call->result; ++r) {
                const std::string cell = "P" + std::to_string(p) + "." + std::to_string(r);
                if (cell.compare(0, name.size(), name) == 0) {
                    std::strcpy(colourCallPointer<char>(call->args[2]), cell.c_str());
                    call->result = 1;
                }
            }
        break;
    }
    case 501: {
        int32_t p = 0, r = 0;
        // The reverse of message 504: "P3.2" gives page 3, position 2.
        std::sscanf(colourCallPointer<char>(call->value), "P%d.%d", &p, &r);
        *colourCallPointer<int32_t>(call->args[0]) = p;
        *colourCallPointer<int32_t>(call->args[1]) = r;
        call->result = 1;
        break;
    }
    // Withdraws the claim made above, so the message counts as unanswered.
    default: call->handled = 0; break;
    }
    return 0;
}

struct ViewPane : DialogPane {
    ViewPane() : DialogPane(2200) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code == kDlgEventItemHit && e.item == kView && e.detail == kHitClick) ++clicks;
        return 0;
    }
    int32_t clicks = 0;
};

class ColourBookViewControlTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        DisplayReset();
        // With a virtual clock the typing test can let a pause pass without waiting.
        ClockSetVirtual(true);
        ASSERT_EQ(registerColourModelCallback(kBook, testBook), 1);
        pane = new ViewPane;
        dialog = DlgOpenModeless(pane);
        // The item calls name no dialog and act on the current one, so this has to come before the
        // items are defined.
        previous = DlgSetCurrent(dialog);
        DlgDefineItem(kView, DlgItemKind::label);
        // 150 / 50 gives the three visible pages on which the expected scroll positions rest.
        DlgSetItemRect(kView, IntRect{0, 0, 150, 95});  // cells of 20 pixels, columns of 50
        ASSERT_EQ(createColourBookView(kView, kScroll, nullptr), 0);
        setColourBookModel(kView, kBook);
    }
    void TearDown() override {
        DlgSetCurrent(previous);
        DlgClose(dialog);
        InputScriptClear();
        ClockSetVirtual(false);
        DisplayReset();
        ColourTest::TearDown();
    }
    BookViewRecord& view() { return *reinterpret_cast<BookViewRecord*>(DlgUserItemData(kView)); }
    // Starts from the view's present state, so fields other than these three keep their values.
    // Page and position -1 stand for no selection.
    void put(int32_t s, int32_t r, int32_t f) {
        BookViewState state = colourBookView(kView);
        state.selectedPage = s;
        state.selectedPosition = r;
        state.firstPage = f;
        setColourBookView(kView, state, false);
    }
    std::vector<int32_t> now() {
        const BookViewState s = colourBookView(kView);
        return {s.selectedPage, s.selectedPosition, s.firstPage};
    }

    ViewPane* pane = nullptr;
    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
};

TEST_F(ColourBookViewControlTest, KeysMoveTheSelectionAndThePages) {
    struct Case {
        std::vector<int32_t> from;
        int32_t key;
        std::vector<int32_t> to;
    };
    // A page key moves by the three visible pages: from page 1 with first page 0, page down gives
    // page 4 and first page 3. Page up from page 2 would pass the start and lands on the first
    // cell instead. The arrows scroll just far enough to show the selection: right from page 2 to
    // page 3 moves the first page from 0 to 1. Up from position 0 goes on at position 3 of the
    // page before.
    const Case cases[] = {
        {{4, 2, 3}, kBookKeyHome, {0, 0, 0}},
        {{0, 0, 0}, kBookKeyEnd, {5, 3, 3}},
        {{1, 3, 0}, kBookKeyPageDown, {4, 3, 3}},
        {{4, 3, 3}, kBookKeyPageDown, {5, 1, 3}},  // back past the empty cells
        {{4, 1, 3}, kBookKeyPageUp, {1, 1, 0}},
        {{2, 1, 0}, kBookKeyPageUp, {0, 0, 0}},
        {{3, 2, 3}, kBookKeyLeft, {2, 2, 2}},
        {{2, 0, 0}, kBookKeyRight, {3, 0, 1}},
        {{5, 0, 3}, kBookKeyRight, {5, 0, 3}},
        {{3, 0, 1}, kBookKeyUp, {2, 3, 1}},
        {{1, 0, 1}, kBookKeyUp, {0, 3, 0}},
        {{4, 3, 3}, kBookKeyDown, {5, 0, 3}},
        {{5, 1, 3}, kBookKeyDown, {5, 1, 3}},  // the next cell is empty and no page follows
        {{2, 3, 0}, kBookKeyDown, {3, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " from " << c.from[0] << "," << c.from[1] << "," << c.from[2]);
        put(c.from[0], c.from[1], c.from[2]);
        // Reset after the state is set, so that only clicks caused by the key count.
        pane->clicks = 0;
        DlgSendUserItemEvent(kView, kUserItemKey, {0, 0}, c.key);
        EXPECT_EQ(now(), c.to);
        // The pane hears of one click when the key changed something, and of none in the two cases
        // that stay at the book's end.
        EXPECT_EQ(pane->clicks, c.to == c.from ? 0 : 1);
    }
    // Scroll requests come as keys.
    put(0, 0, 0);
    DlgSendUserItemEvent(kView, kUserItemScrollRequest, {0, 0}, 35);
    EXPECT_EQ(now(), (std::vector<int32_t>{5, 3, 3}));
}

TEST_F(ColourBookViewControlTest, TypingFindsAColourByItsName) {
    put(0, 0, 0);
    DlgSendUserItemEvent(kView, kUserItemKey, {0, 0}, 'P');
    DlgSendUserItemEvent(kView, kUserItemKey, {0, 0}, '3');
    EXPECT_STREQ(view().typed, "P3");
    // A colour found by name is not merely scrolled into view: page 3 lands in the middle of pages
    // 2, 3 and 4, where the right arrow would leave it at the edge.
    EXPECT_EQ(now(), (std::vector<int32_t>{3, 0, 2}));
    DlgSendUserItemEvent(kView, kUserItemKey, {0, 0}, '.');
    DlgSendUserItemEvent(kView, kUserItemKey, {0, 0}, '2');
    EXPECT_EQ(now(), (std::vector<int32_t>{3, 2, 2}));
    DlgSendUserItemEvent(kView, kUserItemKey, {0, 0}, kBookKeyBackspace);
    EXPECT_STREQ(view().typed, "P3.");
    // After a pause the typed name starts again.
    ClockAdvanceMillis(3000);
    DlgSendUserItemEvent(kView, kUserItemKey, {0, 0}, 'P');
    EXPECT_STREQ(view().typed, "P");
}

TEST_F(ColourBookViewControlTest, ClicksSelectAndDragsPastTheSidesScroll) {
    put(-1, -1, 1);
    // The script's times are absolute, so they are counted from the current tick. Its last entry
    // has no button down and ends the drag.
    const uint32_t t = TickCountMillis();
    // A press on page 2, position 2; a drag far right of the view.
    InputScriptSet({{t, {60, 45}, kButtonLeft, 0, {}}, {t + 20, {190, 45}, kButtonLeft, 0, {}}, {t + 40, {190, 45}, 0, 0, {}}});
    // With first page 1, x 60 falls in the second column, page 2, and y 45 in the third cell,
    // position 2. The scripted drag is used up within this call, so the state can be read straight
    // after it.
    DlgSendUserItemEvent(kView, kUserItemMouseDown, {60, 45});
    const BookViewState s = colourBookView(kView);
    EXPECT_EQ(s.firstPage, 3) << "moved right by 5, kept to the last three pages";
    // The press selected page 2, position 2; that cell of the page coming in is empty, so
    // the selection stays.
    EXPECT_EQ(s.selectedPage, 2);
    EXPECT_EQ(s.selectedPosition, 2);
    EXPECT_EQ(view().tracked, 1);

    // Item 99 was not defined in the dialog, so creation reports a status instead of 0.
    EXPECT_EQ(createColourBookView(99, kScroll, nullptr), kStatusNoViewWindow);
}

}  // namespace
