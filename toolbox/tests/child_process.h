// Runs a step of a test in a child process and waits for it: what a crash at some point
// leaves behind is then looked at by the parent. The child never returns into the test.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// The child's exit code, or -1 when it did not end by exiting (a signal ended it).
inline int runInChild(const std::function<int()>& step) {
    const pid_t child = fork();
    if (child < 0) return -2;
    if (child == 0) _exit(step());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
