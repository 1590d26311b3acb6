// The zoom field of the view percent box, driven as a user does: text typed into its edit
// field and Enter or Escape pressed there; its keywords, limits and the largest zoom K.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/rulers.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_texts.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/text_controls.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "view/layout_view_geometry.h"
#include "view/page_number_field.h"
#include "view/view_percent_box.h"

namespace {

LRESULT hostProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
constexpr Fixed fx(double v) { return static_cast<Fixed>(v * 65536.0 + 0.5); }

class ViewPercent : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        // The keywords as the program's resources give them.
        InterfaceTextsSetSources(nullptr, [](int32_t id) -> std::string {
            if (id == kOverviewKeywordText) return "Thumbnails";
            if (id == kLargestZoomKeywordText) return "Fit";
            return "string " + std::to_string(id);
        });
        index = openDocument();
        giveSpreads(doc(), {1}, {2, 2});
        view().setViewScale(kFixedOne);
        WindowClass c;
        c.proc = hostProc;
        c.className = "PercentHost";
        RegisterClassA(&c);
        host = CreateWindowExA(0, "PercentHost", "percent", WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0, nullptr);
        port = PortNewForWindow(host);
        box = std::make_unique<ViewPercentBox>(&view(), port);
        box->setRect({0, 284, 300, 300});
        box->setView(&view());
        AlertLogClear();
    }
    void TearDown() override {
        box.reset();
        switchToDocumentIndex(kNoDocument);
        PortSetCurrent(nullptr);
        PortDispose(port);
        InputScriptClear();
        WindowsReset();
        MessageQueueReset();
        AlertLogClear();
        InterfaceTextsSetSources(nullptr, nullptr);
        DocumentTableTest::TearDown();
    }
    DocumentRecord& doc() { return record(index); }
    LayoutView& view() { return *doc().layoutView; }
    HWND edit() { return box->percentField()->editWindow(); }
    std::string shown() {
        char text[200] = {};
        GetWindowTextA(edit(), text, sizeof text);
        return text;
    }
    void enter(const std::string& text, int32_t key = VK_RETURN) {
        SetFocus(edit());
        SetWindowTextA(edit(), "");
        for (char c : text) SendMessageA(edit(), WM_CHAR, static_cast<unsigned char>(c), 0);
        SendMessageA(edit(), WM_KEYDOWN, static_cast<WPARAM>(key), 0);
    }

    DocumentIndex index = kNoDocument;
    HWND host = 0;
    DrawingPort* port = nullptr;
    std::unique_ptr<ViewPercentBox> box;
};

TEST_F(ViewPercent, TheLargestZoomIsCutToWholePercentsAndCappedAt800) {
    // With the screen's factor 1.0 the quotient is 923 %: capped.
    const Fixed saved = screenScaleFactor;
    screenScaleFactor = kFixedOne;
    EXPECT_EQ(largestZoomKeywordValue(), 0x80000);
    // With a factor of 2 it is 461 %, cut to whole percents.
    screenScaleFactor = 2 * kFixedOne;
    EXPECT_EQ(largestZoomKeywordValue(), static_cast<Fixed>((461LL << 16) / 100));
    screenScaleFactor = saved;
}

TEST_F(ViewPercent, ZoomsToATypedPercentWithinItsLimits) {
    const Fixed k = largestZoomKeywordValue();
    const std::string largest = InterfaceStringText(kLargestZoomKeywordText);
    const std::string overview = InterfaceStringText(kOverviewKeywordText);
    EXPECT_EQ(shown(), "100%");
    struct Case {
        const char* typed;
        Fixed zoom;        // after the entry
        int32_t message;   // 0: none
        const char* why;
    };
    const Case cases[] = {
        {"50", kFixedOne / 2, 0, "a number"},
        {"25%", kFixedOne / 4, 0, "with its percent sign"},
        {"10", fx(0.1), 0, "the lower limit"},
        {"9", fx(0.1), kZoomOutOfRangeMessage, "below 10 %: refused, nothing changes"},
        {"2000", fx(0.1), kZoomOutOfRangeMessage, "above K: refused"},
        {"abc", fx(0.1), kZoomNotANumberMessage, "no number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        AlertLogClear();
        enter(c.typed);
        EXPECT_NEAR(view().zoom, c.zoom, 2);
        if (c.message) {
            ASSERT_EQ(AlertLog().size(), 1u);
            EXPECT_EQ(AlertLog()[0].message, c.message);
            EXPECT_EQ(GetFocus(), edit()) << "the field keeps the focus";
            int32_t start = -1, end = -1;
            EditGetSelection(edit(), &start, &end);
            EXPECT_EQ(start, 0);
            EXPECT_EQ(end, static_cast<int32_t>(shown().size())) << "with its text selected";
        } else {
            EXPECT_TRUE(AlertLog().empty());
            EXPECT_FALSE(box->percentField()->isActive());
        }
    }
    // The first letter of a keyword chooses it; the largest zoom shows as its keyword.
    enter(largest.substr(0, 1));
    EXPECT_EQ(view().zoom, k);
    EXPECT_EQ(shown(), largest);
    // A typed value within 16/65536 of K is K.
    enter("50");
    char nearK[32];
    std::snprintf(nearK, sizeof nearK, "%.4f", (k + 10) * 100.0 / 65536.0);
    enter(nearK);
    EXPECT_EQ(view().zoom, k);
    EXPECT_EQ(shown(), largest);
    // The thumbnail keyword sets the overview mode; not while a master page is shown.
    enter(overview.substr(0, 2));
    EXPECT_TRUE(view().viewFlags & kViewOverviewMode);
    EXPECT_EQ(shown(), overview);
    view().viewFlags &= ~kViewOverviewMode;
    view().setShowsMasterPages(true);
    AlertLogClear();
    enter(overview);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].message, kNoOverviewOnMasterMessage);
    EXPECT_FALSE(view().viewFlags & kViewOverviewMode);
    view().setShowsMasterPages(false);
}

TEST_F(ViewPercent, LeavingTheFieldAsShownKeepsAZoomNearTheLargest) {
    // 799 % lies within a whole percent of K (800 %), so the field shows the keyword; the
    // keyword left as it stands must not zoom the view to K.
    const Fixed k = largestZoomKeywordValue();
    ASSERT_EQ(k, 0x80000);
    enter("799");
    const Fixed zoom = view().zoom;
    ASSERT_NEAR(zoom, fx(7.99), 2);
    ASSERT_EQ(shown(), InterfaceStringText(kLargestZoomKeywordText));
    // Enter on the text as shown.
    SetFocus(edit());
    SendMessageA(edit(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(view().zoom, zoom);
    // A click into the field and the focus moved away again.
    SetFocus(edit());
    ASSERT_TRUE(box->percentField()->isActive());
    SetFocus(host);
    EXPECT_FALSE(box->percentField()->isActive());
    EXPECT_EQ(view().zoom, zoom);
    // A value typed and the focus moved away applies it.
    SetFocus(edit());
    SetWindowTextA(edit(), "");
    for (char c : std::string("50")) SendMessageA(edit(), WM_CHAR, static_cast<unsigned char>(c), 0);
    SetFocus(host);
    EXPECT_FALSE(box->percentField()->isActive());
    EXPECT_EQ(view().zoom, kFixedOne / 2);
    EXPECT_EQ(shown(), "50%");
    EXPECT_TRUE(AlertLog().empty());
}

TEST_F(ViewPercent, TheMessageOfARefusedValueTakingTheFocusIsNotAnApply) {
    // A message window takes the focus while it is up and gives it back, as the program's
    // alerts do: the focus loss it causes must not apply the refused value a second time.
    AlertSetResponder([](const AlertRecord&) -> int16_t {
        const HWND focus = GetFocus();
        SetFocus(0);
        SetFocus(focus);
        return 1;
    });
    enter("9");
    AlertSetResponder(nullptr);
    EXPECT_EQ(AlertLog().size(), 1u) << "one message";
    EXPECT_EQ(view().zoom, kFixedOne);
    EXPECT_EQ(GetFocus(), edit());
    EXPECT_TRUE(box->percentField()->isActive());
    // The value typed next is applied when the focus moves away.
    SetWindowTextA(edit(), "");
    for (char c : std::string("50")) SendMessageA(edit(), WM_CHAR, static_cast<unsigned char>(c), 0);
    SetFocus(host);
    EXPECT_EQ(view().zoom, kFixedOne / 2);
    EXPECT_FALSE(box->percentField()->isActive());
}

TEST_F(ViewPercent, EscapeShowsTheZoomAgainAndTheModifierKeysZoomAtOnce) {
    enter("50");
    SetFocus(edit());
    SendMessageA(edit(), WM_CHAR, '7', 0);
    SendMessageA(edit(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(shown(), "50%");
    EXPECT_EQ(view().zoom, kFixedOne / 2);
    // The same text as shown changes nothing.
    enter("50%");
    EXPECT_EQ(view().zoom, kFixedOne / 2);
    // Control-1 shows 100 % at once.
    InputScriptSet({{0, {0, 0}, 0, kModControl, {}}});
    SendMessageA(edit(), WM_KEYDOWN, '1', 0);
    InputScriptClear();
    EXPECT_EQ(view().zoom, kFixedOne);
    EXPECT_EQ(shown(), "100%");
    // Without a view Enter and Escape answer -50.
    box->setView(nullptr);
    EXPECT_EQ(box->percentField()->applyViewPercent(VK_RETURN), -50);
    EXPECT_EQ(box->percentField()->applyViewPercent(VK_ESCAPE), -50);
}

TEST_F(ViewPercent, TheBoxLaysOutTheZoomFieldThenThePageFieldThenTheUndoStrip) {
    const int16_t m3 = static_cast<int16_t>(GetSystemMetrics(3));
    EXPECT_EQ(box->percentField()->rect().left, 0);
    EXPECT_EQ(box->percentField()->rect().right, 4 * m3 + 1);
    EXPECT_EQ(box->pageField()->rect().left, 4 * m3 + 1);
    EXPECT_EQ(box->pageField()->rect().right, 4 * m3 + 1 + kPageFieldWidth);
    EXPECT_EQ(box->pageField()->rect().top, 300 - m3);
    IntRect preferred;
    box->preferredSize(&preferred);
    // The strip holds the undo and redo buttons and their arrows: 25, 15, 25 and 15 wide.
    EXPECT_EQ(preferred.right, 4 * m3 + 1 + kPageFieldWidth + 80);
    EXPECT_EQ(box->moduleHost()->rect().left, 4 * m3 + 1 + kPageFieldWidth);
    EXPECT_EQ(box->moduleHost()->rect().right, 300);
}

}  // namespace

TEST_F(ViewPercent, KeysTypedAheadZoomByTheirOwnModifiers) {
    // Each script is handled only once all of it is due: what each 1 does follows the
    // Control held with it, not the keys typed after it.
    struct Case {
        const char* what;
        uint8_t withOne, after;
        Fixed zoom;
    } cases[] = {
        {"Control-1 then Control let go", kModControl, 0, kFixedOne},
        {"a plain 1 then Control held", 0, kModControl, kFixedOne / 2},
    };
    ClockSetVirtual(true);
    for (const Case& c : cases) {
        enter("50");
        ASSERT_EQ(view().zoom, kFixedOne / 2);
        SetFocus(edit());
        PumpUntilIdle();
        const uint32_t t = TickCountMillis() + 10;
        InputScriptSet({
            {t, {0, 0}, 0, c.withOne, {'1'}},
            {t + 1, {0, 0}, 0, 0, {}},
            {t + 2, {0, 0}, 0, c.after, {}},
        });
        ClockAdvanceMillis(20);
        PumpUntilIdle();
        EXPECT_EQ(view().zoom, c.zoom) << c.what;
        InputScriptClear();
    }
    ClockSetVirtual(false);
}
