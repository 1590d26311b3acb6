// `galley --window` on an X server of the test's own: the program shows its window, draws
// the project in it, and ends with status 0 when the window manager closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "toolbox/raster.h"
#include "toolbox/tests/background_program.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/tests/x11_other_client.h"
#include "toolbox/tests/x11_peer.h"
#include "toolbox/tests/xvfb_server.h"

namespace {
// Before any other Xlib call: the drag source below answers from a thread of its own.
const bool gThreadedXlib = XInitThreads() != 0;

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
        : BackgroundProgram(GALLEY_PROGRAM, args,
                            // Preferences of the test's own: none of the user's, none kept for later runs.
                            {{"DISPLAY", display}, {"GALLEY_RESOURCE_FILE", GALLEY_RESOURCES},
                             {"XDG_CONFIG_HOME", dir.pathOf("config")}},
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
    // A loaded machine (a parallel test run under the sanitizers) can take seconds to lay the
    // window out again: wait up to 20 s.
    for (int i = 0; i < 400 && !fitted; ++i) {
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
    // Opened and not touched, it is not changed: closing asks nothing.
    peer.askToClose(frame);
    EXPECT_EQ(galley.waitForExit(20000), 0) << galley.errors();
}

// The bytes of a file ("" when it cannot be read).
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program showing a copy of the test document, whose project opens changed (a newer
// automatic-save file of it is read in its place), and the question its frame's close asks.
class ClosingAChangedProject : public WindowSession {
protected:
    void SetUp() override {
        WindowSession::SetUp();
        std::filesystem::copy_file(std::string(GALLEY_DOCUMENT_TEST_DATA) + "/leaflet-single-layout-form.gdoc",
                                   dir.pathOf("leaflet.gdoc"));
        original = bytesOf(dir.pathOf("leaflet.gdoc"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::filesystem::copy_file(dir.pathOf("leaflet.gdoc"), dir.pathOf("leaflet.A$V"));
        galley = std::make_unique<RunningProgram>(std::vector<std::string>{"--window", dir.pathOf("leaflet.gdoc")},
                                                  server.display(), dir);
        peer = std::make_unique<X11Peer>(server.display());
        ASSERT_TRUE(peer->canFakeInput());
        frame = peer->findTopLevel("Galley - ", 20000);
        ASSERT_TRUE(frame) << galley->errors();
    }
    // Closes the frame as the window manager does: the question shows, the program waits.
    Window ask() {
        peer->askToClose(frame);
        const Window question = peer->findTopLevelTitled("Galley", 10000);
        EXPECT_TRUE(question) << galley->errors();
        if (!question) return 0;
        // Drawn: its face, its text and its buttons.
        Raster shot;
        bool drawn = false;
        for (int i = 0; i < 100 && !drawn; ++i) {
            drawn = peer->screenshot(question, &shot) && coloursIn(shot) >= 3;
            if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(drawn);
        EXPECT_EQ(galley->waitForExit(300), -1) << "the program waits for the answer";
        int x = 0, y = 0;
        peer->placeOf(question, &x, &y, &width, &height);
        left = x;
        top = y;
        // Keys go to the window under the pointer (the server has no window manager).
        peer->moveTo(x + 10, y + 10);
        return question;
    }
    std::string original;
    std::unique_ptr<RunningProgram> galley;
    std::unique_ptr<X11Peer> peer;
    Window frame = 0;
    int left = 0, top = 0, width = 0, height = 0;
};

TEST_F(ClosingAChangedProject, CancelKeepsTheProjectOpen) {
    // Escape, and the question's own close box, answer Cancel.
    Window question = ask();
    ASSERT_TRUE(question);
    peer->typeKey(XK_Escape, false);
    EXPECT_TRUE(peer->waitGone(question, 10000));
    question = ask();
    ASSERT_TRUE(question);
    peer->askToClose(question);
    EXPECT_TRUE(peer->waitGone(question, 10000));
    EXPECT_EQ(galley->waitForExit(500), -1) << "still running";
    EXPECT_TRUE(peer->shown(frame));
    EXPECT_EQ(bytesOf(dir.pathOf("leaflet.gdoc")), original);
    // The frame takes input again: asked once more, the project is let go unsaved.
    ASSERT_TRUE(ask());
    peer->typeKey(XK_d, false);
    EXPECT_EQ(galley->waitForExit(20000), 0) << galley->errors();
}

TEST_F(ClosingAChangedProject, DontSaveEndsWithoutWriting) {
    ASSERT_TRUE(ask());
    peer->typeKey(XK_d, false);
    EXPECT_EQ(galley->waitForExit(20000), 0) << galley->errors();
    EXPECT_EQ(bytesOf(dir.pathOf("leaflet.gdoc")), original);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.path().extension() == ".gdoc";
    EXPECT_EQ(files, 1u) << "no other document written";
}

TEST_F(ClosingAChangedProject, SaveWritesTheProjectAndEnds) {
    ASSERT_TRUE(ask());
    const std::string path = dir.pathOf("leaflet.gdoc");
    const auto before = std::filesystem::last_write_time(path) - std::chrono::hours(1);
    std::filesystem::last_write_time(path, before);
    // A click on the default button, rightmost along the bottom: the project is written to
    // its file, and the program ends.
    peer->moveTo(left + width - 30, top + height - 26);
    peer->click(1);
    EXPECT_EQ(galley->waitForExit(20000), 0) << galley->errors();
    EXPECT_NE(std::filesystem::last_write_time(path), before) << "written";
    const std::string saved = bytesOf(path);
    ASSERT_GE(saved.size(), 16u);
    EXPECT_EQ(saved.substr(0, 4), original.substr(0, 4)) << "a document file still";
    // Read again, it draws its pages as the file it was read from does.
    std::filesystem::create_directory(dir.pathOf("was"));
    std::filesystem::create_directory(dir.pathOf("now"));
    std::ofstream(dir.pathOf("was/leaflet.gdoc"), std::ios::binary) << original;
    RunningProgram drawWas({"-o", dir.pathOf("was"), dir.pathOf("was/leaflet.gdoc")}, server.display(), dir);
    ASSERT_EQ(drawWas.waitForExit(20000), 0) << drawWas.errors();
    RunningProgram drawNow({"-o", dir.pathOf("now"), path}, server.display(), dir);
    ASSERT_EQ(drawNow.waitForExit(20000), 0) << drawNow.errors();
    for (const char* page : {"leaflet-page-1.png", "leaflet-page-2.png", "leaflet-page-3.png"}) {
        const std::string was = bytesOf(dir.pathOf("was/") + page);
        EXPECT_FALSE(was.empty()) << page;
        EXPECT_EQ(bytesOf(dir.pathOf("now/") + page), was) << page;
    }
    // And it opens again in a window.
    RunningProgram again({"--window", path}, server.display(), dir);
    EXPECT_TRUE(peer->findTopLevel("Galley - ", 20000)) << again.errors();
}

// What a drop target answered a drag: its status to the position, and to the drop.
struct DropAnswers {
    Window statusWindow = 0;
    bool statusAccepts = false;
    bool taken = false;
};

// Files dragged from another client and dropped on the middle of the frame through XDND;
// true with the target's answers when the drag ran to its end. `whileDropping` runs after
// the drop is sent, before its answer is waited for.
bool dropFiles(const X11Peer& peer, const std::string& display, Window frame, const std::vector<std::string>& paths,
               DropAnswers* answers, const std::function<void()>& whileDropping = {}) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!peer.placeOf(frame, &x, &y, &width, &height)) return false;
    std::string uris;
    for (const std::string& path : paths) uris += "file://" + path + "\r\n";
    OtherClient source(display);
    source.own("XdndSelection", {{"text/uri-list", uris}});
    source.start();
    auto send = [&](const char* type, long l1, long l2) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = frame;
        e.xclient.message_type = XInternAtom(peer.display(), type, False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(source.window());
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        XSendEvent(peer.display(), frame, False, NoEventMask, &e);
        XFlush(peer.display());
    };
    auto wait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    send("XdndEnter", 5L << 24, static_cast<long>(source.atom("text/uri-list")));
    send("XdndPosition", 0, (static_cast<long>(x + width / 2) << 16) | (y + height / 3));
    XClientMessageEvent status;
    if (!source.heardMessage(source.atom("XdndStatus"), wait, &status)) return false;
    answers->statusWindow = static_cast<Window>(status.data.l[0]);
    answers->statusAccepts = (status.data.l[1] & 1) != 0;
    send("XdndDrop", 0, 0);
    if (whileDropping) whileDropping();
    XClientMessageEvent finished;
    if (!source.heardMessage(source.atom("XdndFinished"), wait, &finished)) return false;
    answers->taken = (finished.data.l[1] & 1) != 0;
    return true;
}

TEST_F(WindowSession, TheProjectWindowAnswersADragFromAnotherClient) {
    ASSERT_TRUE(gThreadedXlib);
    RunningProgram galley({"--window"}, server.display(), dir);
    X11Peer peer(server.display());
    const Window frame = peer.findTopLevel("Galley - Project 1", 20000);
    ASSERT_TRUE(frame) << galley.errors();
    // A picture file dragged from another client over the page, where no box lies: the
    // window takes part in the drag and refuses it, then hears the drop and answers it as
    // not taken.
    DropAnswers answers;
    ASSERT_TRUE(dropFiles(peer, server.display(), frame, {dir.pathOf("picture.png")}, &answers)) << galley.errors();
    EXPECT_EQ(answers.statusWindow, frame);
    EXPECT_FALSE(answers.statusAccepts);
    EXPECT_FALSE(answers.taken);
    peer.askToClose(frame);
    EXPECT_EQ(galley.waitForExit(20000), 0) << galley.errors();
}

// A drag from the split box at the right end of the horizontal scroll bar splits the window
// side by side where it is let go: a separator bar stands there.
TEST_F(WindowSession, ADragFromTheSplitBoxSplitsTheWindowWhereItIsLetGo) {
    RunningProgram galley({"--window"}, server.display(), dir);
    X11Peer peer(server.display());
    const Window frame = peer.findTopLevel("Galley - Project 1", 20000);
    ASSERT_TRUE(frame) << galley.errors();
    ASSERT_TRUE(peer.canFakeInput());
    Raster shot;
    for (int i = 0; i < 100 && (!peer.screenshot(frame, &shot) || coloursIn(shot) < 3); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int w = shot.width(), h = shot.height();
    // The bar row lies above the 27-pixel tab strip; the 8-pixel box left of the 16-pixel
    // grow box. The bar between the panes goes where the drag ends, at the middle.
    const int rowY = h - 27 - 8, boxX = w - 16 - 4, at = w / 2;
    const uint32_t before = shot.rgb(at + 5, h / 3);
    peer.moveTo(boxX, rowY);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    peer.press(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    peer.moveTo(at, rowY - 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    peer.release(1);
    Raster split;
    bool shown = false;
    const uint32_t face = shot.rgb(w / 2, h - 5);  // the tab strip's face, which the bar shares
    ASSERT_NE(before, face) << "the page lies there before the split";
    for (int i = 0; i < 200 && !shown; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(peer.screenshot(frame, &split));
        shown = split.rgb(at + 5, h / 3) == face && split.rgb(at + 5, h / 3 + 40) == face;
    }
    EXPECT_TRUE(shown) << "the separator's face at the drag's end; before: " << std::hex << before << " now "
                       << split.rgb(at + 5, h / 3) << " face " << face;
    peer.askToClose(frame);
    EXPECT_EQ(galley.waitForExit(20000), 0) << galley.errors();
}

// The frame's title once it is no longer the one given (or that one after the wait).
std::string titleAfter(const X11Peer& peer, Window frame, const std::string& before) {
    std::string now = peer.title(frame);
    for (int i = 0; i < 500 && now == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        now = peer.title(frame);
    }
    return now;
}

// Document files dropped on a project window from another client open as the open command
// opens them; what cannot be opened is refused with an alert and the program goes on.
class DroppingDocuments : public WindowSession {
protected:
    void SetUp() override {
        WindowSession::SetUp();
        ASSERT_TRUE(gThreadedXlib);
        const std::string saved = std::string(GALLEY_DOCUMENT_TEST_DATA) + "/leaflet-single-layout-form.gdoc";
        std::filesystem::copy_file(saved, dir.pathOf("first.gdoc"));
        std::filesystem::copy_file(saved, dir.pathOf("second.gdoc"));
        galley = std::make_unique<RunningProgram>(std::vector<std::string>{"--window"}, server.display(), dir);
        peer = std::make_unique<X11Peer>(server.display());
        ASSERT_TRUE(peer->canFakeInput());
        frame = peer->findTopLevel("Galley - Project 1", 20000);
        ASSERT_TRUE(frame) << galley->errors();
    }
    // Drops the files, which the window takes; the frame's title after.
    std::string drop(const std::vector<std::string>& paths, const std::string& titleBefore) {
        DropAnswers answers;
        EXPECT_TRUE(dropFiles(*peer, server.display(), frame, paths, &answers)) << galley->errors();
        EXPECT_TRUE(answers.statusAccepts && answers.taken) << "a document file is taken anywhere in the window";
        return titleAfter(*peer, frame, titleBefore);
    }
    // Drops the files, which are refused: the alert that says so shows in front while the
    // drop waits for it, and Return closes it. The frame's title stays.
    void dropRefused(const std::vector<std::string>& paths) {
        const std::string before = peer->title(frame);
        DropAnswers answers;
        bool alerted = false;
        EXPECT_TRUE(dropFiles(*peer, server.display(), frame, paths, &answers, [&] {
            const Window alert = peer->findTopLevelTitled("Galley", 20000);
            alerted = alert != 0;
            if (!alert) return;
            peer->typeKey(XK_Return, false);
            EXPECT_TRUE(peer->waitGone(alert, 20000));
        })) << galley->errors();
        EXPECT_TRUE(alerted) << paths.front();
        EXPECT_TRUE(answers.taken);
        EXPECT_EQ(peer->title(frame), before);
    }
    void TearDown() override {
        if (!galley) return;
        peer->askToClose(frame);
        EXPECT_EQ(galley->waitForExit(20000), 0) << galley->errors();
    }
    std::unique_ptr<RunningProgram> galley;
    std::unique_ptr<X11Peer> peer;
    Window frame = 0;
};

TEST_F(DroppingDocuments, SavedLayoutsOpenInTheirOwnWindowsAndAnOpenOneComesForward) {
    const std::string first = drop({dir.pathOf("first.gdoc")}, "Galley - Project 1");
    EXPECT_NE(first, "Galley - Project 1") << galley->errors();
    // Two files at once: each opens, the last in front.
    const std::string second = drop({dir.pathOf("second.gdoc"), dir.pathOf("first.gdoc")}, first);
    EXPECT_EQ(second, first) << "the first file, already open, came forward last";
    // Through a link to it, a file already open comes forward and is not opened again.
    std::filesystem::create_symlink(dir.pathOf("first.gdoc"), dir.pathOf("link.gdoc"));
    std::filesystem::copy_file(dir.pathOf("second.gdoc"), dir.pathOf("third.gdoc"));
    const std::string third = drop({dir.pathOf("third.gdoc")}, first);
    EXPECT_EQ(drop({dir.pathOf("link.gdoc")}, third), first) << galley->errors();
    EXPECT_EQ(peer->findTopLevelTitled("Galley", 300), 0u) << "no alert";
}

TEST_F(DroppingDocuments, WhatCannotBeOpenedIsRefusedWithAnAlert) {
    // A damaged file: its first bytes, cut short.
    const std::string saved = bytesOf(dir.pathOf("first.gdoc"));
    std::ofstream(dir.pathOf("damaged.gdoc"), std::ios::binary) << saved.substr(0, saved.size() / 3);
    dropRefused({dir.pathOf("damaged.gdoc")});
    std::filesystem::create_directory(dir.pathOf("folder.gdoc"));
    dropRefused({dir.pathOf("folder.gdoc")});
    // A file that vanished before the drop, and a link to it.
    std::filesystem::create_symlink(dir.pathOf("gone.gdoc"), dir.pathOf("dangling.gdoc"));
    dropRefused({dir.pathOf("gone.gdoc")});
    dropRefused({dir.pathOf("dangling.gdoc")});
    // A refused file ends the drop: the file after it is not opened.
    dropRefused({dir.pathOf("gone.gdoc"), dir.pathOf("first.gdoc")});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(peer->title(frame), "Galley - Project 1");
    // The program goes on: a good file still opens.
    EXPECT_NE(drop({dir.pathOf("first.gdoc")}, "Galley - Project 1"), "Galley - Project 1") << galley->errors();
}

TEST_F(DroppingDocuments, APictureAmongDocumentsIsPassedOver) {
    std::ofstream(dir.pathOf("picture.png"), std::ios::binary) << "not read";
    // Documents first: the picture after them ends the drop, with no box for it.
    const std::string first = drop({dir.pathOf("first.gdoc"), dir.pathOf("picture.png"), dir.pathOf("second.gdoc")},
                                   "Galley - Project 1");
    EXPECT_NE(first, "Galley - Project 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(peer->title(frame), first) << "the document after the picture was not opened";
    // A picture first makes the drop a picture's: it goes to the box under the mouse or
    // nowhere (this one is no picture: not taken), and the documents after it are not opened.
    DropAnswers answers;
    ASSERT_TRUE(dropFiles(*peer, server.display(), frame, {dir.pathOf("picture.png"), dir.pathOf("second.gdoc")},
                          &answers));
    EXPECT_FALSE(answers.taken);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(peer->title(frame), first);
}

// The shown top-level windows but the frame, by name.
std::vector<std::string> otherWindows(const X11Peer& peer, Window frame) {
    std::vector<std::string> names;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(peer.display(), DefaultRootWindow(peer.display()), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i)
            if (children[i] != frame && peer.shown(children[i])) names.push_back(peer.title(children[i]));
        if (children) XFree(children);
    }
    return names;
}

// The program's menu bar along the top of its frame: menus open by a click and by Alt with
// a title's letter, the arrows and Return choose, greyed items do not run, and the Control
// keys run their commands.
class MenuBar : public WindowSession {
protected:
    void SetUp() override { start({"--window"}); }
    void start(const std::vector<std::string>& args) {
        WindowSession::SetUp();
        galley = std::make_unique<RunningProgram>(args, server.display(), dir);
        peer = std::make_unique<X11Peer>(server.display());
        frame = peer->findTopLevel("Galley - ", 20000);
        ASSERT_TRUE(frame) << galley->errors();
        ASSERT_TRUE(peer->canFakeInput());
        ASSERT_TRUE(waitFor([&] { return coloursIn(shoot()) >= 3; })) << "drawn";
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(peer->placeOf(frame, &x, &y, &w, &h));
        originX = x, originY = y;
        closed = shoot();
    }
    void TearDown() override {
        if (!galley || galley->waitForExit(0) != -1) return;
        peer->askToClose(frame);
        // A changed document asks first: it is not saved.
        if (const Window question = peer->findTopLevelTitled("Galley", 2000)) {
            int x = 0, y = 0, w = 0, h = 0;
            peer->placeOf(question, &x, &y, &w, &h);
            peer->moveTo(x + 10, y + 10);
            peer->typeKey(XK_d, false);
        }
        galley->waitForExit(20000);
    }
    Raster shoot() {
        Raster r;
        peer->screenshot(frame, &r);
        return r;
    }
    static bool waitFor(const std::function<bool()>& ok, int tries = 100) {
        for (int i = 0; i < tries; ++i) {
            if (ok()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Whether the menu of the title at x is open: the title is lit (File at 4, Edit at 48).
    bool menuOpenAt(int x) { return shoot().rgb(x, 2) != closed.rgb(x, 2); }
    // Whether two pictures show the same top left corner, where the menus open.
    static bool sameCorner(const Raster& a, const Raster& b) {
        for (int y = 0; y < 250; ++y)
            for (int x = 0; x < 400; ++x)
                if (a.rgb(x, y) != b.rgb(x, y)) return false;
        return true;
    }
    void clickAt(int x, int y) {
        peer->moveTo(originX + x, originY + y);
        peer->click(1);
    }
    void key(KeySym sym, int times = 1) {
        for (int i = 0; i < times; ++i) peer->typeKey(sym, false);
    }
    bool preferencesShown() { return !otherWindows(*peer, frame).empty(); }
    // The View menu's row `downs` below Rulers (lit when it opens by key): the palette rows
    // lie past Ruler Guides, Baseline Grid and Guides. Keys go to the window under the pointer: the frame's corner, clear
    // of palettes.
    void chooseViewRow(int downs) {
        peer->moveTo(originX + 995, originY + 715);
        peer->typeKeyWith(XK_Alt_L, XK_v);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        key(XK_Down, downs);
        key(XK_Return);
    }

    std::unique_ptr<RunningProgram> galley;
    std::unique_ptr<X11Peer> peer;
    Window frame = 0;
    int originX = 0, originY = 0;
    Raster closed;
};

TEST_F(MenuBar, AClickOpensAMenuAndTheArrowsAndReturnChooseAnItem) {
    // The bar's face runs along the top, right of its titles.
    EXPECT_EQ(closed.rgb(closed.width() - 20, 8), 0xC0C0C0u);
    clickAt(12, 10);
    ASSERT_TRUE(waitFor([&] { return menuOpenAt(4) && shoot().rgb(14, 30) == 0xFFFFFF; })) << "File opened";
    // A second click on the title closes it again.
    clickAt(12, 10);
    ASSERT_TRUE(waitFor([&] { return sameCorner(shoot(), closed); })) << "File closed";
    clickAt(12, 10);
    ASSERT_TRUE(waitFor([&] { return menuOpenAt(4); }));
    // Right goes to Edit, whose Preferences is the eleventh row down past Undo (past the
    // object items under Select All).
    key(XK_Right);
    ASSERT_TRUE(waitFor([&] { return !menuOpenAt(4) && menuOpenAt(48); })) << "Edit opened right of File";
    key(XK_Down, 11);
    key(XK_Return);
    ASSERT_TRUE(waitFor([&] { return preferencesShown(); })) << "the preference dialog";
    key(XK_Escape);
    EXPECT_TRUE(waitFor([&] { return !preferencesShown(); })) << "the dialog closed";
    EXPECT_TRUE(waitFor([&] { return sameCorner(shoot(), closed); })) << "the menu closed when its item ran";
}

TEST_F(MenuBar, AltOpensAMenuAGreyedItemDoesNotRunAndEscapeCloses) {
    // Edit opens with Undo lit: nothing was done, so Undo is greyed and Return does nothing.
    peer->typeKeyWith(XK_Alt_L, XK_e);
    ASSERT_TRUE(waitFor([&] { return menuOpenAt(48); })) << "Edit opened";
    const Raster open = shoot();
    key(XK_Return);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(preferencesShown());
    EXPECT_TRUE(sameCorner(shoot(), open)) << "the menu stays open, unchanged";
    key(XK_Escape);
    EXPECT_TRUE(waitFor([&] { return sameCorner(shoot(), closed); })) << "closed, the window as it was";
}

TEST_F(MenuBar, ControlKeysRunTheirCommandsWithoutAMenu) {
    peer->typeKeyWith(XK_Control_L, XK_y);
    ASSERT_TRUE(waitFor([&] { return preferencesShown(); })) << "Preferences by Ctrl+Y";
    key(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !preferencesShown(); }));
    // Ctrl+Q quits: the project is new and unchanged, so nothing is asked.
    peer->typeKeyWith(XK_Control_L, XK_q);
    EXPECT_EQ(galley->waitForExit(20000), 0) << galley->errors();
}

// The preference dialogs show one pane at a time: the choice at their top goes through
// every pane and back to the first.
TEST_F(MenuBar, ThePreferenceDialogsShowEachOfTheirPanes) {
    // The choice at the top names the pane shown (a field's selection may differ when a
    // pane comes again).
    auto sameChoice = [](const Raster& a, const Raster& b) {
        if (a.width() != b.width()) return false;
        for (int y = 0; y < 44 && y < a.height() && y < b.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.rgb(x, y) != b.rgb(x, y)) return false;
        return true;
    };
    auto countPanes = [&](const char* how) {
        if (!waitFor([&] { return preferencesShown(); })) return -1;
        Window dialog = 0;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(peer->display(), DefaultRootWindow(peer->display()), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i)
                if (children[i] != frame && peer->shown(children[i])) dialog = children[i];
            if (children) XFree(children);
        }
        int x = 0, y = 0, w = 0, h = 0;
        if (!dialog || !peer->placeOf(dialog, &x, &y, &w, &h)) return -1;
        // The window's picture once two looks a little apart agree (a repaint is over).
        auto shot = [&] {
            Raster r, again;
            peer->screenshot(dialog, &r);
            for (int i = 0; i < 40; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                peer->screenshot(dialog, &again);
                if (again.samePixels(r)) break;
                r = again;
            }
            return r;
        };
        std::vector<Raster> seen{shot()};
        for (int panes = 1; panes <= 12; ++panes) {
            // Clicks apart by more than a double click's time.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            peer->moveTo(x + 40, y + 16 + 11);
            peer->click(1);
            Raster now;
            const bool changed = waitFor([&] {
                now = shot();
                return !now.samePixels(seen.back());
            }, 20);
            if (!changed) {
                ADD_FAILURE() << how << ": the choice showed no other pane after " << panes;
                return -1;
            }
            if (sameChoice(now, seen.front())) {
                key(XK_Escape);
                // A loaded machine may take a while to take the dialog down.
                if (waitFor([&] { return !preferencesShown(); }, 400)) return panes;
                ADD_FAILURE() << how << ": Escape did not close the dialog after " << panes << " panes";
                return -1;
            }
            for (const Raster& before : seen)
                if (sameChoice(now, before)) {
                    ADD_FAILURE() << how << ": a pane came twice";
                    return -1;
                }
            seen.push_back(now);
        }
        return -1;
    };
    peer->typeKeyWith(XK_Control_L, XK_y);
    EXPECT_EQ(countPanes("Preferences"), 6) << "display, input, fonts, save, undo, options";
    // Edit's Layout Preferences, the row under Preferences: the defaults of new layouts.
    peer->typeKeyWith(XK_Alt_L, XK_e);
    ASSERT_TRUE(waitFor([&] { return menuOpenAt(48); }));
    key(XK_Down, 12);
    key(XK_Return);
    EXPECT_EQ(countPanes("Layout Preferences"), 6) << "general, measurements, hyphenation, typography, tools, trapping";
}

// The test document's project, whose layout holds items.
class MenuBarOnADocument : public MenuBar {
protected:
    void SetUp() override {
        std::filesystem::copy_file(std::string(GALLEY_DOCUMENT_TEST_DATA) + "/leaflet-single-layout-form.gdoc",
                                   dir.pathOf("leaflet.gdoc"));
        start({"--window", dir.pathOf("leaflet.gdoc")});
    }
};

TEST_F(MenuBarOnADocument, UndoTakesBackAChangeMadeThroughTheMenus) {
    // Rows of the Edit menu: Undo first (lit when the menu opens by key), Redo under it. An
    // enabled row's text is white when lit and black when not; a greyed row's is grey.
    auto rowHas = [&](int row, uint32_t colour) {
        const Raster r = shoot();
        for (int y = 22 + 18 * row; y < 38 + 18 * row; ++y)
            for (int x = 60; x < 200; ++x)
                if (r.rgb(x, y) == colour) return true;
        return false;
    };
    auto openEdit = [&] {
        peer->typeKeyWith(XK_Alt_L, XK_e);
        return waitFor([&] { return menuOpenAt(48); });
    };
    ASSERT_TRUE(openEdit());
    EXPECT_FALSE(rowHas(0, 0xFFFFFF)) << "nothing to undo";
    EXPECT_FALSE(rowHas(1, 0x000000)) << "nothing to redo";
    key(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !menuOpenAt(48); }));
    // Select All and Duplicate by their keys: a step to undo.
    const Raster before = shoot();
    peer->typeKeyWith(XK_Control_L, XK_a);
    peer->typeKeyWith(XK_Control_L, XK_d);
    ASSERT_TRUE(waitFor([&] { return !shoot().samePixels(before); })) << "duplicated";
    ASSERT_TRUE(openEdit());
    EXPECT_TRUE(waitFor([&] { return rowHas(0, 0xFFFFFF); })) << "Undo enabled";
    key(XK_Return);
    ASSERT_TRUE(waitFor([&] { return !menuOpenAt(48); }));
    ASSERT_TRUE(openEdit());
    EXPECT_TRUE(waitFor([&] { return rowHas(1, 0x000000); })) << "Redo enabled: the step was undone";
    key(XK_Escape);
}

TEST_F(MenuBar, ThePaletteCommandsShowFloatingWindowsThatTheirCloseBoxesClose) {
    auto choosePalette = [&](int downs) { chooseViewRow(downs); };
    // With no item chosen the item palette shows its empty layout: its face alone.
    struct Case { int downs; const char* title; bool showsItems; };
    for (const Case& c : {Case{4, "Measurements", false}, Case{5, "Pages", true}, Case{6, "Shared Content", true}}) {
        SCOPED_TRACE(c.title);
        choosePalette(c.downs);
        const Window palette = peer->findTopLevelTitled(c.title, 10000);
        ASSERT_TRUE(palette) << galley->errors();
        auto shown = [&] {
            Raster r;
            return peer->screenshot(palette, &r) ? coloursIn(r) : size_t{0};
        };
        EXPECT_TRUE(waitFor([&] { return shown() >= (c.showsItems ? 2u : 1u); })) << "its items are drawn";
        // Closed by its window, then opened again and closed by its command.
        peer->askToClose(palette);
        EXPECT_TRUE(peer->waitGone(palette, 10000));
        choosePalette(c.downs);
        const Window again = peer->findTopLevelTitled(c.title, 10000);
        ASSERT_TRUE(again);
        choosePalette(c.downs);
        EXPECT_TRUE(peer->waitGone(again, 10000)) << "the command closes it";
    }
    EXPECT_EQ(galley->waitForExit(0), -1) << "still running";
}

// The item palette moved and closed opens where it was in the next session, which reads
// its place from the preferences file.
TEST_F(MenuBar, TheItemPaletteOpensWhereItWasLastInALaterSession) {
    auto openPalette = [&] {
        chooseViewRow(4);
        return peer->findTopLevelTitled("Measurements", 10000);
    };
    Window palette = openPalette();
    ASSERT_TRUE(palette) << galley->errors();
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(peer->placeOf(palette, &x, &y, &w, &h));
    const int movedX = x - 150, movedY = y + 200;
    XMoveWindow(peer->display(), palette, movedX, movedY);
    XFlush(peer->display());
    ASSERT_TRUE(waitFor([&] { return peer->placeOf(palette, &x, &y, &w, &h) && x == movedX && y == movedY; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Closed by its command, then the program ends and starts again.
    openPalette();
    ASSERT_TRUE(peer->waitGone(palette, 10000));
    TearDown();
    ASSERT_NE(galley->waitForExit(0), -1) << "ended";
    start({"--window"});
    palette = openPalette();
    ASSERT_TRUE(palette) << galley->errors();
    ASSERT_TRUE(peer->placeOf(palette, &x, &y, &w, &h));
    EXPECT_EQ(x, movedX);
    EXPECT_EQ(y, movedY);
}

TEST_F(WindowSession, AFileThatCannotBeOpenedShowsNoWindow) {
    RunningProgram galley({"--window", dir.pathOf("missing.gdoc")}, server.display(), dir);
    EXPECT_EQ(galley.waitForExit(20000), 1);
    EXPECT_NE(galley.errors().find("cannot open"), std::string::npos) << galley.errors();
}

// Item > Modify (the Item menu's first row, lit when the menu opens by key) opens the item
// palette at the chosen items' settings; with nothing chosen it is greyed.
TEST_F(MenuBarOnADocument, ModifyOpensTheItemPaletteForTheChosenItems) {
    auto chooseModify = [&] {
        peer->moveTo(originX + 995, originY + 715);
        peer->typeKeyWith(XK_Alt_L, XK_i);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        key(XK_Return);
    };
    chooseModify();
    EXPECT_FALSE(peer->findTopLevelTitled("Measurements", 2000)) << "greyed without a chosen item";
    key(XK_Escape);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    peer->typeKeyWith(XK_Control_L, XK_a);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    chooseModify();
    const Window palette = peer->findTopLevelTitled("Measurements", 10000);
    ASSERT_TRUE(palette) << galley->errors();
    EXPECT_TRUE(waitFor([&] {
        Raster r;
        return peer->screenshot(palette, &r) && coloursIn(r) >= 2u;
    })) << "its fields are drawn";
    EXPECT_EQ(galley->waitForExit(0), -1) << "still running";
}

TEST_F(MenuBarOnADocument, ANumberTypedIntoTheMeasurementsPaletteMovesTheItemsAndUndoPutsThemBack) {
    // The View menu's Measurements row opens and closes the palette.
    auto choosePalette = [&] { chooseViewRow(4); };
    // All chosen, the palette shows the current item's position first.
    peer->typeKeyWith(XK_Control_L, XK_a);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    choosePalette();
    Window palette = peer->findTopLevelTitled("Measurements", 10000);
    ASSERT_TRUE(palette) << galley->errors();
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(peer->placeOf(palette, &x, &y, &w, &h));
    // It opens against the frame's right edge below the menu bar, at the palette's own
    // width (926 pixels); the menus drop down over it.
    EXPECT_GE(y, originY + 20);
    int frameX = 0, frameY = 0, frameW = 0, frameH = 0;
    ASSERT_TRUE(peer->placeOf(frame, &frameX, &frameY, &frameW, &frameH));
    EXPECT_EQ(w, 926);
    EXPECT_NEAR(x + w, frameX + frameW, 16);
    // The first field's face: its number, read again from the item by a fresh palette.
    auto firstField = [&] {
        Raster r;
        std::vector<uint32_t> face;
        if (!peer->screenshot(palette, &r)) return face;
        for (int py = 106; py < 128; ++py)
            for (int px = 16; px < 120; ++px) face.push_back(r.rgb(px, py));
        return face;
    };
    auto settled = [&] {
        std::vector<uint32_t> last;
        waitFor([&] {
            const auto now = firstField();
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            last = firstField();
            return !now.empty() && now == last;
        });
        return last;
    };
    // Closed by its close box, and opened again by its command.
    auto reopen = [&] {
        peer->askToClose(palette);
        ASSERT_TRUE(peer->waitGone(palette, 10000));
        choosePalette();
        palette = peer->findTopLevelTitled("Measurements", 10000);
        ASSERT_TRUE(palette);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    };
    const auto before = settled();
    // The field's number rubbed out and another typed (slowly: each key outlasts the
    // palette's looking again at its dialog), then taken with Return.
    auto typeInto = [&](bool slowly) {
        peer->moveTo(x + 100, y + 117);
        peer->click(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        key(XK_BackSpace, 4);
        for (KeySym digit : {XK_1, XK_2, XK_0}) {
            key(digit);
            if (slowly) std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        key(XK_Return);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    typeInto(true);
    reopen();
    const auto moved = settled();
    EXPECT_NE(moved, before) << "the item took the number typed" << galley->errors();
    // Typed at once into a palette showing the moved item, the number stays: no key was lost.
    typeInto(false);
    reopen();
    EXPECT_EQ(settled(), moved);
    // The Edit menu's Undo (its first row, lit as it opens by key) puts the chosen items
    // back, and its Redo (the row under it) moves them again; they stay chosen throughout.
    auto edit = [&](int downs) {
        peer->moveTo(originX + 995, originY + 715);
        peer->typeKeyWith(XK_Alt_L, XK_e);
        ASSERT_TRUE(waitFor([&] { return menuOpenAt(48); }));
        key(XK_Down, downs);
        key(XK_Return);
        ASSERT_TRUE(waitFor([&] { return !menuOpenAt(48); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    edit(0);
    reopen();
    EXPECT_EQ(settled(), before) << "Undo put the items back" << galley->errors();
    edit(1);
    reopen();
    EXPECT_EQ(settled(), moved) << "Redo moved them again" << galley->errors();

    // Control+Alt+M hands the open palette the keyboard in its first field: a number typed
    // with no click replaces the field's, and Return takes it; Undo puts the items back.
    peer->moveTo(originX + 995, originY + 715);
    peer->typeKeyWithAll({XK_Control_L, XK_Alt_L}, XK_m);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (KeySym digit : {XK_3, XK_0}) key(digit);
    key(XK_Return);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reopen();
    const auto typed = settled();
    EXPECT_NE(typed, moved) << "the keys reached the first field" << galley->errors();
    EXPECT_NE(typed, before);
    edit(0);
    reopen();
    EXPECT_EQ(settled(), moved) << "Undo put them back" << galley->errors();

    // Control+Alt+. and Control+Alt+, step to the next tab the items take (space and align)
    // and back to the home tab.
    auto palettePicture = [&] {
        Raster last, now;
        waitFor([&] {
            peer->screenshot(palette, &now);
            const bool same = now.width() > 0 && now.samePixels(last);
            last = now;
            return same;
        });
        return last;
    };
    const Raster home = palettePicture();
    peer->moveTo(originX + 995, originY + 715);
    peer->typeKeyWithAll({XK_Control_L, XK_Alt_L}, XK_period);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(palettePicture().samePixels(home)) << "another layout";
    peer->typeKeyWithAll({XK_Control_L, XK_Alt_L}, XK_comma);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(palettePicture().samePixels(home)) << "the home tab again";
    EXPECT_EQ(galley->waitForExit(0), -1) << "still running";
}
}  // namespace
