// The page list popup: its rows, a cell chosen by moving over it and releasing the button,
// and the label fitting.
#include "document/ui/page_list_popup.h"

#include "document/document_pages.h"
#include "document/tests/layout_fixtures.h"
#include "document/ui/tests/project_window_test_support.h"
#include "document/layout_view.h"
#include "toolbox/clock.h"
#include "toolbox/ui/window_messages.h"

namespace {

// What the person does once the popup is up: a move to a cell, then the button goes up.
int16_t gMoveX = 0;
bool gRelease = true;
int16_t gNested = -1;
HWND gArea = 0, gButton = 0;
void actInPopup(HWND, uint32_t, uintptr_t id, uint32_t) {
    KillTimer(0, id);
    if (gNested == 0) {
        // The page button pressed again while the popup is up.
        gNested = runPageListPopup(gArea, gButton, nullptr);
        return;
    }
    HWND list = GetWindow(pageListPopupWindow, GW_CHILD);
    SendMessageA(list, WM_MOUSEMOVE, 0, static_cast<LPARAM>(10) << 16 | static_cast<uint16_t>(gMoveX));
    if (gRelease) SendMessageA(list, WM_LBUTTONUP, 0, static_cast<LPARAM>(10) << 16 | 500);
    else SendMessageA(pageListPopupWindow, WM_ACTIVATE, 0, 0);
}

class PageListPopupTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        ClockSetVirtual(true);
        WindowClass c;
        c.proc = DefWindowProcA;
        c.className = "PageHost";
        RegisterClassA(&c);
        area = CreateWindowExA(0, "PageHost", "", WS_VISIBLE, 0, 0, 600, 400, 0, 0, 0, nullptr);
        button = CreateWindowExA(0, "PageHost", "", WS_CHILD | WS_VISIBLE, 0, 380, 40, 20, area, 0, 0, nullptr);
    }
    void TearDown() override {
        ClockSetVirtual(false);
        WindowsReset();
        MessageQueueReset();
        ProjectTest::TearDown();
    }
    HWND area = 0, button = 0;
};

TEST_F(PageListPopupTest, MovingOverACellAndReleasingShowsItsPage) {
    ProjectObject* project = newProject("Pages");
    DocumentRecord& page = record(addLayout(project, "Page"));
    giveSpreads(page, {1, 1, 2}, {1, 2, 1});
    const int32_t pages = documentPageCount(page);
    ASSERT_EQ(pages, 4);
    EXPECT_EQ(pageListMasterRows(page), 1);
    EXPECT_EQ(pageListRowCount(page), pageListMasterRows(page) + pages);
    LayoutView view(page.documentId);
    view.setShowsMasterPages(true);
    view.setScrollPage(3);

    // Over the last row: a document page; the view leaves the master pages for it.
    gMoveX = static_cast<int16_t>((pageListRowCount(page) - 1) * kPageCellWidth + 5);
    gRelease = true;
    SetTimer(0, 1, 10, actInPopup);
    EXPECT_EQ(runPageListPopup(area, button, &view), pages);
    EXPECT_FALSE(view.showsMasterPages());
    EXPECT_EQ(view.scrollPage(), pages);
    EXPECT_EQ(pageListPopupWindow, 0u);

    // The master row: the view shows master page 3.
    gMoveX = 5;
    SetTimer(0, 1, 10, actInPopup);
    EXPECT_EQ(runPageListPopup(area, button, &view), 1);
    EXPECT_TRUE(view.showsMasterPages());
    EXPECT_EQ(view.scrollPage(), 3);

    // Pressing the button again closes the open popup; nothing is chosen.
    gNested = 0;
    gArea = area;
    gButton = button;
    SetTimer(0, 1, 10, actInPopup);
    EXPECT_EQ(runPageListPopup(area, button, &view), 0);
    EXPECT_EQ(gNested, kNoPageChosen);
    gNested = -1;
    EXPECT_EQ(view.scrollPage(), 3) << "nothing changed";

    // Closed without a release (it lost the activation): nothing chosen.
    gRelease = false;
    SetTimer(0, 1, 10, actInPopup);
    EXPECT_EQ(runPageListPopup(area, button, &view), 0);
}

TEST_F(PageListPopupTest, MasterRowsFollowTheLayoutsFlags) {
    ProjectObject* project = newProject("Masters");
    DocumentRecord& page = record(addLayout(project, "Page"));
    page.settings.masterSpreadCount = 4;
    EXPECT_EQ(pageListMasterRows(page), 2);
    page.ownTypeSettings.flags1 |= 0x04;  // bit 0x400 of the merged flag word
    EXPECT_EQ(pageListMasterRows(page), 0) << "page 1 is then row 0";
}

TEST(PageListLabelTest, LabelsAreFittedToTheCell) {
    auto widthOf = [](const std::string& s) { return static_cast<int32_t>(s.size()) * 5; };  // 5 pixels a character
    EXPECT_EQ(fitPageLabel("12", 26, widthOf), std::vector<std::string>{"12"});
    EXPECT_EQ(fitPageLabel("ABCDEFGHIJKLMNO", 25, widthOf), (std::vector<std::string>{"ABCDE", "FGHIJ", "KLMNO"}))
        << "exactly three widths: wrapped without an ellipsis";
    const std::vector<std::string> cut = fitPageLabel("ABCDEFGHIJKLMNOPQRST", 25, widthOf);
    ASSERT_EQ(cut.size(), 3u);
    std::string joined = cut[0] + cut[1] + cut[2];
    EXPECT_EQ(joined.size(), 15u);
    EXPECT_NE(joined.find('~'), std::string::npos);
    EXPECT_EQ(joined.front(), 'A');
    EXPECT_EQ(joined.back(), 'T');
    EXPECT_TRUE(pointInShortRect(IntRect{0, 0, 10, 10}, 10, 10)) << "edges count";
    EXPECT_FALSE(pointInShortRect(IntRect{0, 0, 10, 10}, 11, 0));
}

}  // namespace
