// Runs a built program as a test's child process beside the test, which goes on while it
// runs: its standard output and error go to files, and the test waits for its end when it
// chooses. One still running when the object goes is killed.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class BackgroundProgram {
public:
    BackgroundProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env, const std::string& outFile,
                      const std::string& errFile)
        : err_(errFile) {
        const pid_t test = getpid();
        pid_ = fork();
        if (pid_ != 0) return;
        // A test that dies (a crash, a timeout's kill) takes the program with it.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test) _exit(127);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        if (!std::freopen(outFile.c_str(), "w", stdout) || !std::freopen(errFile.c_str(), "w", stderr)) _exit(126);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ~BackgroundProgram() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // The exit status once it ended within the time (128 + the signal that ended it); -1
    // while it runs.
    int waitForExit(int waitMillis) {
        if (status_ >= 0) return status_;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis);
        do {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        return status_;
    }

    // What it wrote to standard error so far.
    std::string errors() const {
        std::string text;
        if (FILE* f = std::fopen(err_.c_str(), "r")) {
            char buffer[512];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string err_;
};
