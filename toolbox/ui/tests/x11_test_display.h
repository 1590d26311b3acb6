// The X set-up a window test shares: an Xvfb of the test's own, the program's window system
// connected to it and installed as the native backend, and a second client that can fake
// input there. A fixture calls start() in its SetUp and stop() in its TearDown where its own
// order of tear-down wants it; stop() is also run at destruction when the fixture did not.
// Links galley_toolbox_ui, libX11 and libXtst.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "toolbox/tests/x11_peer.h"
#include "toolbox/tests/xvfb_server.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/windows.h"
#include "toolbox/ui/x11_windows.h"

class X11TestDisplay {
public:
    X11TestDisplay() = default;
    ~X11TestDisplay() { stop(); }
    X11TestDisplay(const X11TestDisplay&) = delete;
    X11TestDisplay& operator=(const X11TestDisplay&) = delete;

    // Connects to the server and installs the window system; a failure says which step.
    ::testing::AssertionResult start() {
        if (server_.display().empty()) return ::testing::AssertionFailure() << server_.error();
        std::string error;
        system_ = X11WindowSystem::connect(server_.display().c_str(), &error);
        if (!system_) return ::testing::AssertionFailure() << error;
        if (!peer_.display()) return ::testing::AssertionFailure() << "no second client of the server";
        if (!peer_.canFakeInput()) return ::testing::AssertionFailure() << "the server has no XTEST";
        SetNativeWindowBackend(system_.get());
        return ::testing::AssertionSuccess();
    }
    // Takes the backend out, forgets the windows and the queued messages, and closes the
    // connection; the server and the peer stay until destruction.
    void stop() {
        if (!system_) return;
        SetNativeWindowBackend(nullptr);
        WindowsReset();
        MessageQueueReset();
        system_.reset();
    }

    const std::string& display() const { return server_.display(); }
    X11WindowSystem& system() const { return *system_; }
    X11Peer& peer() { return peer_; }

private:
    XvfbServer server_;
    X11Peer peer_{server_.display()};
    std::unique_ptr<X11WindowSystem> system_;
};
