// The page field of a layout window over twelve pages and four master pages, driven as a
// user does: text put into its edit field and Enter or Escape pressed there.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "document/ui/page_list_popup.h"
#include "document/view_pages.h"
#include "items/item_object.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/text_controls.h"
#include "toolbox/ui/window_controls.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "view/page_number_field.h"

namespace {

LRESULT hostProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// The arrow button's pixels that tell its face and glyph: the face's top edge, the
// arrow's back and tip, and the face just right of the tip.
struct ArrowPixels {
    ColorRef topEdge, back, tip, besideTip;
};
ArrowPixels arrowPixels(HWND button) {
    HDC dc = GetDC(button);
    const ArrowPixels p{GetPixel(dc, 7, 0), GetPixel(dc, 5, 1), GetPixel(dc, 10, 6), GetPixel(dc, 11, 6)};
    ReleaseDC(button, dc);
    return p;
}
ArrowPixels gWhileOpen{};
HWND gArrow = 0;
// While the page menu is up: the button is read, then the menu closed without a choice.
void readAndClosePageMenu(HWND, uint32_t, uintptr_t id, uint32_t) {
    KillTimer(0, id);
    gWhileOpen = arrowPixels(gArrow);
    SendMessageA(pageListPopupWindow, WM_ACTIVATE, 0, 0);
}

class PageField : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        index = openDocument();
        // Four one-page master spreads (the last two named) and six two-page spreads.
        giveSpreads(doc(), {1, 1, 1, 1}, {2, 2, 2, 2, 2, 2});
        nameItem(*spreadAtIndex(doc(), 3), "A-Chapter Opener");
        nameItem(*spreadAtIndex(doc(), 4), "B-Body");
        view().setViewScale(kFixedOne / 4);
        view().verticalScrollLimit = 100000;
        view().horizontalScrollLimit = 100000;
        WindowClass c;
        c.proc = hostProc;
        c.className = "FieldHost";
        RegisterClassA(&c);
        host = CreateWindowExA(0, "FieldHost", "field", WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0, nullptr);
        port = PortNewForWindow(host);
        field = std::make_unique<PageNumberField>(&view(), port, host);
        field->setRect({0, 284, kPageFieldWidth, 300});
        field->refreshPageField();
        AlertLogClear();
    }
    void TearDown() override {
        field.reset();
        switchToDocumentIndex(kNoDocument);
        PortSetCurrent(nullptr);
        PortDispose(port);
        WindowsReset();
        MessageQueueReset();
        AlertLogClear();
        DocumentTableTest::TearDown();
    }
    DocumentRecord& doc() { return record(index); }
    LayoutView& view() { return *doc().layoutView; }
    std::string shown() {
        char text[300] = {};
        GetWindowTextA(field->editWindow(), text, sizeof text);
        return text;
    }
    // Types the text into the edit field (replacing what it holds) and presses the key.
    void enter(const std::string& text, int32_t key = VK_RETURN) {
        SetFocus(field->editWindow());
        SetWindowTextA(field->editWindow(), "");
        for (char c : text) SendMessageA(field->editWindow(), WM_CHAR, static_cast<unsigned char>(c), 0);
        SendMessageA(field->editWindow(), WM_KEYDOWN, static_cast<WPARAM>(key), 0);
    }

    DocumentIndex index = kNoDocument;
    HWND host = 0;
    DrawingPort* port = nullptr;
    std::unique_ptr<PageNumberField> field;
};

TEST_F(PageField, ShowsThePageUnderTheScrollPositionAndGoesToATypedLabel) {
    EXPECT_EQ(shown(), "1");
    enter("12*");
    EXPECT_EQ(pageNumberAtScroll(view()), 12) << "a trailing star is not part of the label";
    EXPECT_EQ(shown(), "12");
    EXPECT_FALSE(field->edited());
    EXPECT_EQ(GetFocus(), host) << "the focus goes back to the layout window";
    enter("3");
    EXPECT_EQ(pageNumberAtScroll(view()), 3);
    // A marked page shows its star.
    const PageLocation at = locatePage(doc(), 3, false, false);
    spreadPageEntry(*documentSpreadAt(doc(), at.spread), at.position)->rest[0] = 1;
    field->refreshPageField();
    EXPECT_EQ(shown(), "3*");
    // The page shown already: nothing moves and the edit is over.
    const int32_t v = view().verticalScroll;
    enter("3*");
    EXPECT_EQ(view().verticalScroll, v);
    EXPECT_FALSE(field->edited());
}

TEST_F(PageField, TheEndOrStartOfAMasterNameShowsThatMaster) {
    struct Case {
        const char* typed;
        int16_t master;
    };
    const Case cases[] = {{"Opener", 3}, {"b-bo", 4}, {"A-Chapter Opener", 3}, {"Body", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        enter(c.typed);
        EXPECT_TRUE(view().showsMasterPages());
        EXPECT_EQ(view().masterPage, c.master);
        EXPECT_TRUE(AlertLog().empty());
    }
    EXPECT_EQ(shown(), "B-Body");
    // A page label takes the view back to the document pages.
    enter("5");
    EXPECT_FALSE(view().showsMasterPages());
    EXPECT_EQ(pageNumberAtScroll(view()), 5);
}

TEST_F(PageField, EscapeShowsTheCurrentPageAgainAndARefusedTextKeepsTheFocus) {
    SetFocus(field->editWindow());
    SendMessageA(field->editWindow(), WM_CHAR, '9', 0);
    EXPECT_TRUE(field->edited());
    SendMessageA(field->editWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(shown(), "1");
    EXPECT_EQ(pageNumberAtScroll(view()), 1);

    enter("Nowhere");
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].message, kPageNotNamedMessage);
    EXPECT_EQ(shown(), "1") << "the current page again";
    int32_t start = -1, end = -1;
    EditGetSelection(field->editWindow(), &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1) << "its text selected";
    EXPECT_EQ(GetFocus(), field->editWindow()) << "the focus stays in the field";
    EXPECT_TRUE(field->edited());
    // The focus loss that the message caused once is not a commit.
    EXPECT_TRUE(field->errorShown());
    SendMessageA(field->editWindow(), WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(field->errorShown());
    EXPECT_TRUE(field->edited());
    // While the field holds a text that names nothing the frame cannot take the activation.
    SetWindowTextA(field->editWindow(), "Nowhere");
    EXPECT_FALSE(field->yieldActivation(0, 0));
    EXPECT_EQ(AlertLog().size(), 2u);
    // A master page name of the two templates is never taken.
    EXPECT_FALSE(pageNameMatches("Body", "A"));
    EXPECT_TRUE(pageNameMatches("opener", "A-Chapter Opener"));
    EXPECT_FALSE(pageNameMatches("Chapter", "A-Chapter Opener")) << "the middle of a name is not enough";
}

TEST_F(PageField, TheMessageOfARefusedTextTakingTheFocusIsNotACommit) {
    // A message window takes the focus while it is up and gives it back, as the program's
    // alerts do: the focus loss it causes must not commit the refused text a second time.
    AlertSetResponder([](const AlertRecord&) -> int16_t {
        const HWND focus = GetFocus();
        SetFocus(0);
        SetFocus(focus);
        return 1;
    });
    enter("Nowhere");
    AlertSetResponder(nullptr);
    EXPECT_EQ(AlertLog().size(), 1u) << "one message";
    EXPECT_EQ(GetFocus(), field->editWindow());
    EXPECT_TRUE(field->edited());
    EXPECT_EQ(shown(), "1");
}

TEST_F(PageField, AProgressBarStandsInTheEditFieldsPlaceUntilTheWorkIsDone) {
    field->showPageProgress(100);
    EXPECT_EQ(field->progressWindow(), 0u) << "a first report of 100 shows no bar";
    field->showPageProgress(30);
    ASSERT_NE(field->progressWindow(), 0u);
    EXPECT_EQ(ProgressPosition(field->progressWindow()), 30);
    EXPECT_FALSE(IsWindowVisible(field->editWindow()));
    field->showPageProgress(120);
    EXPECT_EQ(field->progressWindow(), 0u);
    EXPECT_TRUE(IsWindowVisible(field->editWindow()));
}

TEST_F(PageField, TheArrowButtonDrawsItsArrowGreyWhenDisabledAndPressedWhileTheMenuIsOpen) {
    // The button is 15 by 14 pixels; its arrow fills 12 by 11 from (2, 1).
    HWND button = field->arrowButton();
    auto paint = [&] {
        InvalidateRect(button, nullptr, false);
        UpdateWindow(button);
        return arrowPixels(button);
    };
    ArrowPixels up = paint();
    EXPECT_EQ(up.topEdge, kFrameFaceColour) << "raised";
    EXPECT_EQ(up.back, kFrameGlyphColour);
    EXPECT_EQ(up.tip, kFrameGlyphColour);
    EXPECT_EQ(up.besideTip, kFrameFaceColour);

    ClockSetVirtual(true);
    gArrow = button;
    gWhileOpen = {};
    SetTimer(0, 1, 10, readAndClosePageMenu);
    field->openPageMenu();
    ClockSetVirtual(false);
    EXPECT_FALSE(field->menuOpen());
    EXPECT_EQ(gWhileOpen.topEdge, kEdgeShadowColour) << "sunk while the menu is open";
    EXPECT_EQ(gWhileOpen.tip, kFrameGlyphColour);
    EXPECT_EQ(paint().topEdge, kFrameFaceColour) << "raised again once it closed";

    field->setPageFieldEnabled(false);
    const ArrowPixels off = paint();
    EXPECT_EQ(off.back, kFrameInactiveGlyphColour);
    EXPECT_EQ(off.tip, kFrameInactiveGlyphColour);
    EXPECT_EQ(off.besideTip, kFrameFaceColour);
}

TEST_F(PageField, WithoutAViewKeysAnswerMinus50) {
    field->attachViewControl(nullptr);
    EXPECT_EQ(field->pageFieldKey(VK_RETURN), kPageFieldNoView);
    EXPECT_EQ(field->goToPageFromField("3"), 0);
}

}  // namespace
