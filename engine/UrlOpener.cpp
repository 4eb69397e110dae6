/*
 * Checks a web address and hands it to `xdg-open` in a child process without waiting for the
 * result. Process ids are kept in `children` and collected, without blocking, at the next open and
 * on destruction. The opener in use sits in a ServiceSlot behind the two free functions at the
 * end.
 */
#include "UrlOpener.h"

#include "ServiceSlot.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Log.h"

extern char** environ;

namespace engine {

namespace {

bool startsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    if (text.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool SystemUrlOpener::isOpenable(const std::string& url) {
    std::size_t hostStart = 0;
    if (startsWithNoCase(url, "https://")) {
        hostStart = 8;
    } else if (startsWithNoCase(url, "http://")) {
        hostStart = 7;
    } else {
        return false;
    }
    if (url.size() == hostStart || url[hostStart] == '/') return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

SystemUrlOpener::~SystemUrlOpener() {
    // Children still running are left to run on.
    reapFinished();
}

bool SystemUrlOpener::openUrl(const std::string& url) {
    reapFinished();
    if (!isOpenable(url)) {
        log("UrlOpener: not opening '%s': only http and https addresses without spaces are opened",
            url.c_str());
        return false;
    }
    // The child's standard input and output go to /dev/null: a headless runner's output
    // must stay its own.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    std::string argument = url;
    // argv needs writable strings, hence the local copies. The URL is a single argument, so '&' or
    // quotes in it have no special meaning.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int error = posix_spawnp(&child, "xdg-open", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted. Success means the
    // process was started, not that a page was shown.
    if (error != 0) {
        log("UrlOpener: cannot start xdg-open for '%s': %s", url.c_str(), std::strerror(error));
        return false;
    }
    children.push_back(child);
    return true;
}

// Collects children that have ended, so they do not linger as zombies; never waits.
void SystemUrlOpener::reapFinished() {
    // waitpid gives 0 while the child runs, its id once it has ended and -1 on an error; the last
    // two both drop the entry.
    std::erase_if(children, [](pid_t child) { return waitpid(child, nullptr, WNOHANG) != 0; });
}

using UrlOpenerSlot = ServiceSlot<UrlOpener, RecordingUrlOpener>;

UrlOpener& urlOpener() {
    return UrlOpenerSlot::get();
}

void setUrlOpener(std::unique_ptr<UrlOpener> opener) {
    UrlOpenerSlot::set(std::move(opener));
}

}  // namespace engine
