// Runs a built program as a test's child process, with its own arguments, folder and
// environment, and with its standard output captured, sent to a device or closed; gives
// back its exit status and what it wrote.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The program of that name in the folders of PATH; the name itself when none holds it (a
// launch of it then fails with status 127).
inline std::string programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin";
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
        if (start != end && access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return name;
}

struct ProgramRun {
    int status = -1;  // the exit status; 128 + the signal when a signal ended it
    std::string out, err;
};

struct ProgramLaunch {
    std::string program;
    std::vector<std::string> args;
    std::string folder = ".";  // the working folder
    // Variables to set (a value) or remove (none) for the child.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    enum class Output { capture, closed, device } output = Output::capture;
    std::string device = "/dev/full";  // standard output's file for Output::device
    // When not negative, the largest file the child may write: a write past it fails
    // (with EFBIG) as a write to a full disk fails, part way.
    int64_t fileSizeLimit = -1;
};

// Whether the test runs as root, whom folder permissions do not stop.
inline bool runningAsRoot() { return geteuid() == 0; }

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline ProgramRun runProgram(const ProgramLaunch& launch) {
    char outName[] = "/tmp/galley-run-out-XXXXXX";
    char errName[] = "/tmp/galley-run-err-XXXXXX";
    int outFd = mkstemp(outName), errFd = mkstemp(errName);
    ProgramRun run;
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (chdir(launch.folder.c_str()) != 0) _exit(126);
        for (const auto& [name, value] : launch.env)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        if (launch.output == ProgramLaunch::Output::capture) {
            dup2(outFd, STDOUT_FILENO);
        } else if (launch.output == ProgramLaunch::Output::device) {
            int device = open(launch.device.c_str(), O_WRONLY);
            dup2(device, STDOUT_FILENO);
        } else {
            close(STDOUT_FILENO);
        }
        dup2(errFd, STDERR_FILENO);
        if (launch.fileSizeLimit >= 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(launch.fileSizeLimit), static_cast<rlim_t>(launch.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv;
        std::vector<std::string> storage = {launch.program};
        storage.insert(storage.end(), launch.args.begin(), launch.args.end());
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        execv(launch.program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child)
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    close(outFd);
    close(errFd);
    run.out = readWholeFile(outName);
    run.err = readWholeFile(errName);
    unlink(outName);
    unlink(errName);
    return run;
}

// Runs the body in a child of this process whose address space may grow by no more than the
// headroom, so that a large allocation in it fails; gives back the body's result as the
// child's exit status (0 to 255), or -1 when the child could not be made or limited, or ended
// otherwise.
template <typename Body>
int runWithMemoryHeadroom(size_t headroom, Body body) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t held = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(headroom);
        const rlimit limit{held, held};
        if (pages <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(255);
        std::_Exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

// The first of the named programs found on PATH, empty when none is.
inline std::string findTool(std::initializer_list<const char*> names) {
    const char* path = std::getenv("PATH");
    for (const char* name : names) {
        std::string dirs = path ? path : "/usr/bin";
        size_t at = 0;
        while (at <= dirs.size()) {
            size_t end = dirs.find(':', at);
            std::string dir = dirs.substr(at, end == std::string::npos ? std::string::npos : end - at);
            std::filesystem::path candidate = std::filesystem::path(dir) / name;
            if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    return {};
}
