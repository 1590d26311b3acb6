// `galley --window` on an X server of the test's own: the program shows its window, draws
// the project in it, and ends with status 0 when the window manager closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "toolbox/raster.h"
#include "toolbox/tests/background_program.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/tests/x11_peer.h"
#include "toolbox/tests/xvfb_server.h"

namespace {

// The colours a picture shows, up to a few.
size_t coloursIn(const Raster& r) {
    std::set<uint32_t> seen;
    for (int32_t y = 0; y < r.height() && seen.size() < 8; y += 3)
        for (int32_t x = 0; x < r.width() && seen.size() < 8; x += 3) seen.insert(r.rgb(x, y));
    return seen.size();
}

// The program started on the test's display with the build's resources.
struct RunningProgram : BackgroundProgram {
    RunningProgram(const std::vector<std::string>& args, const std::string& display, const TempFolder& dir)
        : BackgroundProgram(GALLEY_PROGRAM, args, {{"DISPLAY", display}, {"GALLEY_RESOURCE_FILE", GALLEY_RESOURCES}},
                            dir.pathOf("out.txt"), dir.pathOf("err.txt")) {}
};

class WindowSession : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(server.display().empty()) << server.error(); }
    XvfbServer server;
    TempFolder dir;
};

TEST_F(WindowSession, ANewProjectIsShownUntilTheWindowIsClosed) {
    RunningProgram galley({"--window"}, server.display(), dir);
    X11Peer peer(server.display());
    ASSERT_TRUE(peer.display());
    const Window frame = peer.findTopLevel("Galley - Project 1", 20000);
    ASSERT_TRUE(frame) << galley.errors();
    // Drawn: the page, the scroll bars, the page field and the tab bar are on the screen.
    Raster shot;
    bool drawn = false;
    for (int i = 0; i < 100 && !drawn; ++i) {
        ASSERT_TRUE(peer.screenshot(frame, &shot));
        drawn = coloursIn(shot) >= 3;
        if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(drawn) << "the window shows " << coloursIn(shot) << " colour(s)";
    // The wheel over the page scrolls it: the screen shows another part of the spread.
    ASSERT_TRUE(peer.canFakeInput());
    peer.moveTo(shot.width() / 2, shot.height() / 3);
    peer.click(1);
    Raster scrolled;
    bool moved = false;
    for (int i = 0; i < 100 && !moved; ++i) {
        peer.click(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(peer.screenshot(frame, &scrolled));
        moved = !scrolled.samePixels(shot);
    }
    EXPECT_TRUE(moved) << "the wheel scrolled the view";
    // Made smaller by the window manager: the frame, its client and the project window
    // follow, and the window shows the tab bar's face again along its new bottom edge.
    XResizeWindow(peer.display(), frame, 700, 500);
    XFlush(peer.display());
    Raster small;
    bool fitted = false;
    for (int i = 0; i < 100 && !fitted; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(peer.screenshot(frame, &small));
        fitted = small.width() == 700 && small.height() == 500 && small.rgb(350, 495) == shot.rgb(500, 715);
    }
    EXPECT_TRUE(fitted);
    EXPECT_EQ(galley.waitForExit(0), -1) << "still running";
    peer.askToClose(frame);
    EXPECT_EQ(galley.waitForExit(20000), 0) << galley.errors();
}

TEST_F(WindowSession, ADocumentFileIsShownInItsProjectsWindow) {
    const std::string file = std::string(GALLEY_DOCUMENT_TEST_DATA) + "/leaflet-single-layout-form.gdoc";
    RunningProgram galley({"--window", file}, server.display(), dir);
    X11Peer peer(server.display());
    const Window frame = peer.findTopLevel("Galley - ", 20000);
    ASSERT_TRUE(frame) << galley.errors();
    EXPECT_NE(peer.title(frame), "Galley - Project 1") << "the file's own project";
    peer.askToClose(frame);
    EXPECT_EQ(galley.waitForExit(20000), 0) << galley.errors();
}

TEST_F(WindowSession, AFileThatCannotBeOpenedShowsNoWindow) {
    RunningProgram galley({"--window", dir.pathOf("missing.gdoc")}, server.display(), dir);
    EXPECT_EQ(galley.waitForExit(20000), 1);
    EXPECT_NE(galley.errors().find("cannot open"), std::string::npos) << galley.errors();
}
}  // namespace
