// Opening URLs: the system opener hands http and https URLs to xdg-open as one argument with
// no shell in between (a stand-in xdg-open on PATH records what it gets) and refuses anything
// else; a missing xdg-open is an error line, not a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/Log.h"
#include "engine/UrlOpener.h"

using engine::SystemUrlOpener;

namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary directory and collects log lines. PATH and the log sink are
// process-wide, so both are saved in SetUp and restored in TearDown.
class UrlOpenerTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable string,
        // and it holds the real directory name afterwards.
        std::string pattern = (fs::temp_directory_path() / "urlopener-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        const char* path = std::getenv("PATH");
        // getenv returns null when PATH is unset, and a std::string cannot be built from that.
        oldPath = path ? path : "";
        previousSink =
            engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        // The test's sink captures this fixture, so it must be replaced before the fixture is
        // destroyed.
        engine::setLogSink(previousSink);
        std::error_code error;
        // The overload with an error code does not throw, so a failed cleanup cannot fail the
        // test.
        fs::remove_all(directory, error);
    }

    // Puts a stand-in xdg-open first on PATH; it appends "<argument count>|<first argument>".
    void installFakeXdgOpen() {
        const fs::path bin = directory / "bin";
        fs::create_directory(bin);
        // The stream is a temporary, closed at the end of the statement, so the script is
        // completely written before it is made executable and run.
        std::ofstream(bin / "xdg-open")
            << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << recordPath().string() << "'\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        // PATH holds this directory alone, so an installed xdg-open cannot be picked up. The
        // script still runs, because it names its shell by full path.
        setenv("PATH", bin.c_str(), 1);
    }
    fs::path recordPath() const { return directory / "opened.txt"; }

    // The lines the stand-in wrote, once there are `count` of them (five seconds at most).
    std::vector<std::string> waitForLines(std::size_t count) const {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            // Each round reads the file from the start, so lines from the round before must go. A
            // file that does not exist yet simply gives none.
            lines.clear();
            std::ifstream in(recordPath());
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            if (lines.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::sort(lines.begin(), lines.end());  // the two children may finish in either order
        return lines;
    }

    fs::path directory;
    std::string oldPath;
    std::vector<std::string> logLines;
    engine::LogSink previousSink;
};

TEST_F(UrlOpenerTest, HandsHttpUrlsToXdgOpenAsOneArgument) {
    installFakeXdgOpen();
    SystemUrlOpener opener;
    // A shell would expand the backquotes and $(id) and split the text at & ; and |. The recorded
    // count of 1 and the unchanged text show that none of this happened.
    const std::string withShellCharacters = "https://example.com/a?b=`id`&c=$(id);d|e'f\"g";
    EXPECT_TRUE(opener.openUrl(withShellCharacters));
    EXPECT_TRUE(opener.openUrl("HTTP://Example.com"));

    // Sorting puts the uppercase URL first, although it was opened second. It also shows that the
    // scheme is matched without regard to case and passed on as written.
    EXPECT_EQ(waitForLines(2),
              (std::vector<std::string>{"1|HTTP://Example.com", "1|" + withShellCharacters}));
    EXPECT_TRUE(logLines.empty());
}

TEST_F(UrlOpenerTest, RefusesAnythingButHttpAndHttps) {
    installFakeXdgOpen();
    SystemUrlOpener opener;
    // Covers other schemes, text that xdg-open could read as an option, URLs without a host, and
    // URLs with a space or a line break.
    const std::vector<std::string> refused = {"file:///etc/passwd",
                                              "javascript:alert(1)",
                                              "mailto:a@example.com",
                                              "ftp://example.com",
                                              "-h",
                                              "",
                                              "https://",
                                              "https:///path",
                                              "http://a b",
                                              "https://x\n--help",
                                              "example.com"};
    for (const std::string& url : refused)
        EXPECT_FALSE(opener.openUrl(url)) << url;
    // One line per refusal, including the one for the empty string.
    EXPECT_EQ(logLines.size(), refused.size());
    EXPECT_NE(logLines[0].find("file:///etc/passwd"), std::string::npos);

    // A launch that should not happen cannot be waited for. Waiting for this accepted URL gives a
    // wrongly started one time to appear as an extra line.
    EXPECT_TRUE(opener.openUrl("https://example.com/ok"));  // a marker after the refusals
    EXPECT_EQ(waitForLines(1), std::vector<std::string>{"1|https://example.com/ok"});
}

TEST_F(UrlOpenerTest, MissingXdgOpenIsLogged) {
    setenv("PATH", directory.c_str(), 1);  // nothing in it
    SystemUrlOpener opener;
    // The failure to start has to come back through the return value, not only through the log.
    EXPECT_FALSE(opener.openUrl("https://example.com"));
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("cannot start xdg-open"), std::string::npos) << logLines[0];
}

TEST(RecordingUrlOpenerTest, RecordsEveryUrl) {
    // The test program's shared opener must be the recording one, so that code under test never
    // starts a browser. The pointer form of dynamic_cast gives null for another type instead of
    // throwing.
    EXPECT_NE(dynamic_cast<engine::RecordingUrlOpener*>(&engine::urlOpener()), nullptr);
    engine::RecordingUrlOpener opener;
    EXPECT_TRUE(opener.openUrl("https://example.com/rate"));
    // The recorder accepts any scheme, unlike SystemUrlOpener, which takes only http and https.
    EXPECT_TRUE(opener.openUrl("market://details?id=x"));
    EXPECT_EQ(opener.getUrls(),
              (std::vector<std::string>{"https://example.com/rate", "market://details?id=x"}));
}

}  // namespace
