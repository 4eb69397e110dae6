/*
 * Runs a private Xvfb as a child process and ties its life to an object. The start call spawns the
 * server with a pipe, waits on that pipe for the display number, and hands back an owner whose
 * destructor stops and reaps the process. A helper on top exports the display through the
 * environment, so it has to run before the programs that should draw there are launched.
 */
#include "XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace desktoptest {

namespace {
constexpr int kStartTimeoutMs = 20000;

// Asks politely first, then polls about 2 s (100 × 20 ms) before SIGKILL. Each way out through
// waitpid reaps the child, so no zombie stays behind.
void stopProcess(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}
}  // namespace

std::unique_ptr<XServer> XServer::start(const std::string& screenSize, std::string& problem) {
    int fds[2];
    if (pipe(fds) != 0) {
        problem = std::string("no pipe: ") + std::strerror(errno);
        return nullptr;
    }
    // Only the read end is closed on exec; the write end must survive it, since Xvfb gets its
    // number as an argument.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // Xvfb picks a free display and writes its number to this descriptor once it is ready.
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = screenSize + "x24";
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd,    "-screen", "0",
                                     screen, "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    // These pointers refer into the strings of args, so args must stay unchanged until the spawn.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, an Xvfb that dies early ends the pipe, and the read below
    // stops at once instead of waiting out the timeout.
    close(fds[1]);
    if (error != 0) {
        close(fds[0]);
        problem = std::string("cannot run Xvfb: ") + std::strerror(error);
        return nullptr;
    }
    std::string number;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    // The newline marks the number as complete: "99\n" takes three passes and becomes ":99". The
    // deadline covers all passes together.
    while (number.empty() || number.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fds[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char c = 0;
        if (read(fds[0], &c, 1) != 1) break;  // Xvfb ended before it was ready
        number += c;
    }
    close(fds[0]);
    if (number.empty() || number.back() != '\n') {
        stopProcess(pid);
        problem = "Xvfb did not start";
        return nullptr;
    }
    number.pop_back();
    return std::unique_ptr<XServer>(new XServer(pid, ":" + number));
}

XServer::~XServer() {
    stopProcess(pid);
}

std::unique_ptr<XServer> startTestDisplay(const char* programName) {
    std::string problem;
    auto server = XServer::start("1280x1024", problem);
    if (!server) {
        std::printf(
            "SKIPPED: %s needs an X server and none can start here (%s); "
            "scripts/setup installs Xvfb\n",
            programName, problem.c_str());
        return nullptr;
    }
    // Overwrites the values in this process, so children started later inherit them.
    setenv("DISPLAY", server->getDisplay().c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return server;
}

}  // namespace desktoptest
