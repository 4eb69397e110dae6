// A private X server (Xvfb) for the desktop end-to-end tests and the desktop benchmark, so they
// never draw on a developer's screen. The test program owns it; destroying it stops Xvfb.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace desktoptest {

class XServer {
  public:
    // Starts Xvfb on a free display with one 24-bit screen of `screenSize` ("1280x1024").
    // nullptr when none can start; `problem` says why.
    static std::unique_ptr<XServer> start(const std::string& screenSize, std::string& problem);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& getDisplay() const { return display; }  // ":N"

  private:
    XServer(pid_t serverPid, std::string displayName)
        : pid(serverPid), display(std::move(displayName)) {}

    pid_t pid;
    std::string display;
};

// Starts Xvfb and points DISPLAY at it, with Mesa's software GL and SDL's dummy audio for
// every child. When no X server can start, prints why and returns nullptr: the program should
// then exit with kSkipExitCode, which ctest reports as skipped.
constexpr int kSkipExitCode = 77;
std::unique_ptr<XServer> startTestDisplay(const char* programName);

}  // namespace desktoptest
