// An X server of a test's own: Xvfb started on a display number it picks itself (told back
// through a pipe once it listens), ended with the test. A test that needs it fails when it
// cannot be started.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class XvfbServer {
public:
    // Starts the server; display() is empty and error() says why when it did not start
    // within the time.
    explicit XvfbServer(int waitMillis = 10000) {
        int fds[2];
        if (pipe(fds) != 0) {
            error_ = "no pipe for the server's display number";
            return;
        }
        const pid_t test = getpid();
        pid_ = fork();
        if (pid_ < 0) {
            error_ = "cannot start a process for Xvfb";
            close(fds[0]);
            close(fds[1]);
            return;
        }
        if (pid_ == 0) {
            close(fds[0]);
            // A test that dies (a crash, a timeout's kill) takes its server with it.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test) _exit(127);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, waitMillis) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            error_ = "Xvfb did not start (is the xvfb package installed?)";
            stop();
            return;
        }
        display_ = ":" + number;
    }
    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }
    const std::string& error() const { return error_; }

private:
    void stop() {
        if (pid_ <= 0) return;
        // A server that does not end within a few seconds of being asked is killed.
        kill(pid_, SIGTERM);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 300 && !ended; ++i) {
            ended = waitpid(pid_, &status, WNOHANG) != 0;
            if (!ended) usleep(10000);
        }
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    pid_t pid_ = -1;
    std::string display_, error_;
};
