// Finding resource files: the search paths' order, and the names remembered between lookups.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/FileUtils.h"

namespace fs = std::filesystem;

namespace {

// Points the shared FileUtils at a scratch directory with two search paths, and puts its former
// settings back afterwards so that later tests in the process are not affected.
class FileUtilsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests that run in parallel processes out of each
        // other's files.
        dir = fs::temp_directory_path() /
              ("zelvonic-files-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, and files left by a run that was cut short would
        // change what the lookups find.
        fs::remove_all(dir);
        fs::create_directories(dir / "first");
        fs::create_directories(dir / "second");
        auto& files = engine::FileUtils::instance();
        previousRoot = files.getResourceRoot();
        previousPaths = files.getSearchPaths();
        files.setResourceRoot(dir.string());
        files.setSearchPaths({"first/", "second/"});
    }
    void TearDown() override {
        auto& files = engine::FileUtils::instance();
        files.setSearchPaths(previousPaths);
        files.setResourceRoot(previousRoot);
        fs::remove_all(dir);
    }
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next lookup.
    void write(const fs::path& name) { std::ofstream(dir / name) << "x"; }

    fs::path dir;
    std::string previousRoot;
    std::vector<std::string> previousPaths;
};

TEST_F(FileUtilsTest, AFoundNameIsRememberedUntilTheSearchPathsChange) {
    auto& files = engine::FileUtils::instance();
    write("second/a.png");
    const std::string path = files.fullPathForFilename("a.png");
    EXPECT_EQ(path, (dir / "second/a.png").lexically_normal().string());
    // Neither the repeated lookup nor the existence check may raise this count: both must be
    // answered from the remembered name.
    const std::size_t lookups = files.getLookupCount();
    EXPECT_EQ(files.fullPathForFilename("a.png"), path);
    EXPECT_TRUE(files.isFileExist("a.png"));
    EXPECT_EQ(files.getLookupCount(), lookups);

    // New search paths may put another file first under the same name.
    write("first/a.png");
    // The list is the same as before, so it is the call itself that must drop the remembered
    // names. The next lookup then searches again, raising the count by one, and finds the copy in
    // first/.
    files.setSearchPaths({"first/", "second/"});
    EXPECT_EQ(files.fullPathForFilename("a.png"),
              (dir / "first/a.png").lexically_normal().string());
    EXPECT_EQ(files.getLookupCount(), lookups + 1);
}

TEST_F(FileUtilsTest, AMissingNameIsLookedForAgainAndFoundOnceItComes) {
    auto& files = engine::FileUtils::instance();
    // A miss gives an empty string and must not be remembered: nothing resets the search paths in
    // this test, so a stored miss would hide the file written below.
    EXPECT_EQ(files.fullPathForFilename("late.mp3"), "");
    EXPECT_FALSE(files.isFileExist("late.mp3"));
    write("second/late.mp3");
    EXPECT_EQ(files.fullPathForFilename("late.mp3"),
              (dir / "second/late.mp3").lexically_normal().string());
    EXPECT_EQ(files.getStringFromFile("late.mp3"), "x");
}

}  // namespace
