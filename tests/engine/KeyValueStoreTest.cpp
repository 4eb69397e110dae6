// The key-value store: typed round trips and lenient reads on both backends, persistence and
// batch atomicity of the SQLite file (the writer is killed with SIGKILL mid-batch), and the
// fallback to memory for files that cannot be used, which must stay byte for byte as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "engine/KeyValueStore.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/backends/store/MemoryKeyValueStore.h"
#include "engine/backends/store/SqliteKeyValueStore.h"

using engine::KeyValueEntry;
using engine::KeyValueStore;
using engine::StoredValue;

namespace {

namespace fs = std::filesystem;

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void runSql(const std::string& path, const char* sql) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(database);
    sqlite3_close(database);
}

// A scratch directory per test and the log captured.
class StoreFixture : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kvstore-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        previousSink =
            engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override {
        engine::setLogSink(previousSink);
        std::error_code error;
        fs::remove_all(directory, error);
    }

    std::string file(const std::string& name) const { return (directory / name).string(); }

    std::unique_ptr<engine::SqliteKeyValueStore> openSqlite(const std::string& path) {
        std::string problem;
        auto store = engine::SqliteKeyValueStore::open(path, problem);
        EXPECT_TRUE(store) << path << ": " << problem;
        return store;
    }

    bool logMentions(const std::string& text) const {
        for (const auto& line : logLines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    fs::path directory;
    std::vector<std::string> logLines;
    engine::LogSink previousSink;
};

// The behaviour every backend shares.
class BackendTest : public StoreFixture, public testing::WithParamInterface<const char*> {
  protected:
    std::unique_ptr<KeyValueStore> makeStore() {
        if (std::string(GetParam()) == "memory")
            return std::make_unique<engine::MemoryKeyValueStore>();
        return openSqlite(file("store.db"));
    }
};

TEST_P(BackendTest, RoundTripsTypedValuesAndDefaults) {
    auto store = makeStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getInt("missing", 7), 7);
    EXPECT_EQ(store->getBool("missing", true), true);
    EXPECT_EQ(store->getString("missing", "none"), "none");
    EXPECT_FALSE(store->find("missing"));

    store->setBool("sound", true);
    store->setInt("best", INT_MIN);
    store->setInt("coins", INT_MAX);
    store->setString("name", std::string("a\0b", 3));
    store->setString("empty", "");
    store->setString("number", "7");  // a string that looks like an int stays a string
    EXPECT_TRUE(store->getBool("sound"));
    EXPECT_EQ(store->getInt("best"), INT_MIN);
    EXPECT_EQ(store->getInt("coins"), INT_MAX);
    EXPECT_EQ(store->getString("name"), std::string("a\0b", 3));
    EXPECT_EQ(store->getString("empty", "default"), "");

    store->setInt("sound", 3);  // a later write may change the type
    const std::vector<KeyValueEntry> expected = {{"best", INT_MIN},
                                                 {"coins", INT_MAX},
                                                 {"empty", std::string()},
                                                 {"name", std::string("a\0b", 3)},
                                                 {"number", std::string("7")},
                                                 {"sound", 3}};
    EXPECT_EQ(store->entries(), expected);
    EXPECT_TRUE(logLines.empty());
}

TEST_P(BackendTest, SetManyTakesTheLastValueOfARepeatedKey) {
    auto store = makeStore();
    ASSERT_TRUE(store);
    store->setMany({{"a", 1}, {"b", true}, {"a", std::string("x")}});
    store->setMany({});
    const std::vector<KeyValueEntry> expected = {{"a", std::string("x")}, {"b", true}};
    EXPECT_EQ(store->entries(), expected);
}

INSTANTIATE_TEST_SUITE_P(Backends, BackendTest, testing::Values("memory", "sqlite"));

// Reading a value as another type: nullopt means "the default, with one log line".
struct Conversion {
    StoredValue stored;
    std::optional<bool> asBool;
    std::optional<int> asInt;
    std::string asString;
};

class ConversionTest : public StoreFixture, public testing::WithParamInterface<Conversion> {};

TEST_P(ConversionTest, ReadsLenientlyOrFallsBackToTheDefault) {
    const Conversion& c = GetParam();
    engine::MemoryKeyValueStore store;
    store.setMany({{"k", c.stored}});

    EXPECT_EQ(store.getBool("k", true), c.asBool.value_or(true));
    EXPECT_EQ(store.getBool("k", false), c.asBool.value_or(false));
    EXPECT_EQ(store.getInt("k", -99), c.asInt.value_or(-99));
    EXPECT_EQ(store.getString("k", "default"), c.asString);
    const std::size_t misses = (c.asBool ? 0 : 2) + (c.asInt ? 0 : 1);
    EXPECT_EQ(logLines.size(), misses);
    if (misses > 0) {
        EXPECT_TRUE(logMentions("key 'k'"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ConversionTest,
    testing::Values(Conversion{true, true, 1, "true"}, Conversion{false, false, 0, "false"},
                    Conversion{0, false, 0, "0"}, Conversion{-7, true, -7, "-7"},
                    Conversion{std::string("42"), true, 42, "42"},
                    Conversion{std::string("0"), false, 0, "0"},
                    Conversion{std::string("-3"), true, -3, "-3"},
                    Conversion{std::string("true"), true, std::nullopt, "true"},
                    Conversion{std::string("false"), false, std::nullopt, "false"},
                    Conversion{std::string("abc"), std::nullopt, std::nullopt, "abc"},
                    Conversion{std::string("12abc"), std::nullopt, std::nullopt, "12abc"},
                    Conversion{std::string(" 5"), std::nullopt, std::nullopt, " 5"},
                    Conversion{std::string("99999999999"), std::nullopt, std::nullopt,
                               "99999999999"},
                    Conversion{std::string(), std::nullopt, std::nullopt, ""}));

using SqliteStoreTest = StoreFixture;

TEST_F(SqliteStoreTest, ValuesAndTypesSurviveReopening) {
    const std::string path = file("store.db");
    const std::vector<KeyValueEntry> written = {{"flag", false},
                                                {"level", 12},
                                                {"text", std::string("héllo \"world\"")},
                                                {"zero", std::string("0")}};
    openSqlite(path)->setMany(written);

    auto reopened = openSqlite(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->entries(), written);
    reopened->setInt("level", 13);
    reopened.reset();
    EXPECT_EQ(openSqlite(path)->getInt("level"), 13);
    EXPECT_TRUE(logLines.empty());
}

TEST_F(SqliteStoreTest, FactoryCreatesNewFilesAndAdoptsEmptyOnes) {
    const std::string fresh = file("fresh.db");
    const std::string empty = file("empty.db");
    std::ofstream(empty).close();
    for (const std::string& path : {fresh, empty}) {
        auto store = engine::openKeyValueStore(path);
        EXPECT_TRUE(dynamic_cast<engine::SqliteKeyValueStore*>(store.get())) << path;
        store->setBool("seen", true);
        store.reset();
        EXPECT_TRUE(engine::openKeyValueStore(path)->getBool("seen")) << path;
    }
    EXPECT_TRUE(logLines.empty());
}

// A second copy of the game holding the file's write lock: the write is refused, logged, and
// the value still reads back for the rest of this run.
TEST_F(SqliteStoreTest, RefusedWriteIsLoggedAndKeptInMemory) {
    const std::string path = file("store.db");
    auto store = openSqlite(path);
    ASSERT_TRUE(store);
    store->setInt("coins", 1);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    store->setInt("coins", 2);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_EQ(store->getInt("coins"), 2);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_TRUE(logMentions(path));
    store.reset();
    EXPECT_EQ(openSqlite(path)->getInt("coins"), 1);
}

// A child writes batches of 80 keys (all 1, then all 2, ...) until it is killed at a seeded
// random moment; after each kill the file must hold one batch whole.
TEST_F(SqliteStoreTest, KilledWriterLeavesWholeBatches) {
    const std::string path = file("kill.db");
    constexpr int kKeys = 80;
    openSqlite(path);  // create the file before the first child
    engine::Random::shared().seed(20240611);
    int lastValue = 0;

    for (int round = 0; round < 8; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            std::string problem;
            auto store = engine::SqliteKeyValueStore::open(path, problem);
            if (!store) _exit(2);
            int value = store->getInt("key00");
            for (int batch = 0; batch < 100000; ++batch) {  // bounded in case no kill comes
                ++value;
                std::vector<KeyValueEntry> entries;
                for (int k = 0; k < kKeys; ++k) {
                    entries.push_back(
                        {"key" + std::string(k < 10 ? "0" : "") + std::to_string(k), value});
                }
                store->setMany(entries);
                // The kill's delay starts after one whole batch, so even a slow disk has one.
                if (batch == 0 && write(ready[1], "r", 1) != 1) _exit(3);
            }
            _exit(0);
        }
        close(ready[1]);
        char byte = 0;
        EXPECT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(engine::random(3, 40)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before the kill, status " << status;

        auto store = openSqlite(path);
        ASSERT_TRUE(store);
        const auto entries = store->entries();
        ASSERT_TRUE(entries.empty() || entries.size() == kKeys) << entries.size();
        for (const KeyValueEntry& entry : entries) {
            EXPECT_EQ(entry.value, entries.front().value) << "round " << round << ", " << entry.key;
        }
        if (!entries.empty()) {
            const int value = std::get<int>(entries.front().value);
            EXPECT_GE(value, lastValue);
            lastValue = value;
        }
    }
    EXPECT_GE(lastValue, 8);  // every round committed at least its first batch
    EXPECT_TRUE(logLines.empty());
}

// Files the factory must not use: each falls back to memory, is named in the log, and keeps
// every byte.
struct UnusableFile {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* problem;  // part of the log line
};

void PrintTo(const UnusableFile& unusable, std::ostream* out) {
    *out << unusable.name;
}

class UnusableFileTest : public StoreFixture, public testing::WithParamInterface<UnusableFile> {};

TEST_P(UnusableFileTest, FallsBackToMemoryAndLeavesTheFileAlone) {
    const std::string path = file("store.db");
    GetParam().make(path);
    const std::string before = readBytes(path);

    auto store = engine::openKeyValueStore(path);
    ASSERT_TRUE(dynamic_cast<engine::MemoryKeyValueStore*>(store.get()));
    store->setInt("coins", 5);  // the game runs on
    EXPECT_EQ(store->getInt("coins"), 5);
    store.reset();

    EXPECT_EQ(readBytes(path), before);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_TRUE(logMentions("'" + path + "'")) << logLines[0];
    EXPECT_TRUE(logMentions(GetParam().problem)) << logLines[0];
    // The player is told too, since nothing of this run will be kept.
    EXPECT_NE(engine::openKeyValueStore(path)->notice(), "");
}

void makeDamagedStore(const std::string& path) {
    {
        std::string problem;
        auto store = engine::SqliteKeyValueStore::open(path, problem);
        ASSERT_TRUE(store) << problem;
        std::vector<KeyValueEntry> entries;
        for (int i = 0; i < 300; ++i)
            entries.push_back({"key" + std::to_string(i), std::string(100, 'v')});
        store->setMany(entries);
    }
    // Scribble over the second page, the table's root.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(4096);
    const std::string garbage(4096, '\xA5');
    out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

void makeTruncatedStore(const std::string& path) {
    makeDamagedStore(path);
    fs::resize_file(path, 4096 * 3 + 100);
}

// Another program's database in WAL mode, closed cleanly; its header holds the journal mode,
// so its bytes staying as they were means it is still in WAL mode.
void makeForeignWalFile(const std::string& path) {
    runSql(path,
           "PRAGMA journal_mode = WAL;"
           "CREATE TABLE scores (name TEXT, points INT);"
           "INSERT INTO scores VALUES ('ann', 3)");
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnusableFileTest,
    testing::Values(UnusableFile{"NotADatabase",
                                 [](const std::string& path) {
                                     fs::copy_file(TEST_DATA_DIR "/services/not-a-database.db",
                                                   path);
                                 },
                                 "not a database"},
                    UnusableFile{"ForeignSchema",
                                 [](const std::string& path) {
                                     runSql(path,
                                            "CREATE TABLE scores (name TEXT, points INT);"
                                            "INSERT INTO scores VALUES ('ann', 3)");
                                 },
                                 "another program's database"},
                    UnusableFile{"ForeignWal", makeForeignWalFile, "another program's database"},
                    UnusableFile{
                        "NewerFormat",
                        [](const std::string& path) {
                            std::string problem;
                            engine::SqliteKeyValueStore::open(path, problem)->setInt("coins", 9);
                            runSql(path, "PRAGMA user_version = 2");
                        },
                        "format 2"}),
    [](const testing::TestParamInfo<UnusableFile>& param) { return param.param.name; });

TEST_F(SqliteStoreTest, UnopenablePathsFallBackToMemory) {
    const std::string directoryPath = file("a-directory");
    fs::create_directory(directoryPath);
    const std::string missingParent = file("no/such/dir/store.db");
    for (const std::string& path : {directoryPath, missingParent, std::string()}) {
        logLines.clear();
        auto store = engine::openKeyValueStore(path);
        EXPECT_TRUE(dynamic_cast<engine::MemoryKeyValueStore*>(store.get())) << path;
        ASSERT_EQ(logLines.size(), 1u) << path;
        EXPECT_TRUE(logMentions("'" + path + "'")) << logLines[0];
    }
    EXPECT_TRUE(fs::is_directory(directoryPath));
    EXPECT_FALSE(fs::exists(file("no")));
}

TEST_F(SqliteStoreTest, DefaultPathFollowsXdgDataHomeThenHome) {
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string oldXdg = savedXdg ? savedXdg : "";
    const std::string oldHome = savedHome ? savedHome : "";

    setenv("XDG_DATA_HOME", file("data").c_str(), 1);
    EXPECT_EQ(engine::defaultStorePath(), file("data/zelvonic/zelvonic.db"));
    EXPECT_TRUE(fs::is_directory(file("data/zelvonic")));

    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    setenv("HOME", file("home").c_str(), 1);
    EXPECT_EQ(engine::defaultStorePath(), file("home/.local/share/zelvonic/zelvonic.db"));
    EXPECT_TRUE(fs::is_directory(file("home/.local/share/zelvonic")));
    EXPECT_FALSE(fs::exists("relative"));

    savedXdg ? setenv("XDG_DATA_HOME", oldXdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    savedHome ? setenv("HOME", oldHome.c_str(), 1) : unsetenv("HOME");
}

// A damaged store of ours is moved aside whole, and a new one takes its place and keeps what
// is written to it.
TEST_F(SqliteStoreTest, DamagedStoreOfOursIsMovedAsideAndStartedAfresh) {
    for (const auto& make : {makeDamagedStore, makeTruncatedStore}) {
        const std::string path = file("store.db");
        make(path);
        const std::string before = readBytes(path);
        logLines.clear();

        auto store = engine::openKeyValueStore(path);
        ASSERT_TRUE(dynamic_cast<engine::SqliteKeyValueStore*>(store.get()));
        EXPECT_EQ(store->notice(), "");
        store->setInt("highScore", 12);
        store.reset();
        EXPECT_EQ(openSqlite(path)->getInt("highScore"), 12);
        EXPECT_EQ(readBytes(file("store.db.damaged")), before);
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_TRUE(logMentions("store.db.damaged'")) << logLines[0];

        // A second damaged file does not push the first one out.
        make(path);
        engine::openKeyValueStore(path);
        EXPECT_EQ(readBytes(file("store.db.damaged")), before);
        EXPECT_TRUE(fs::exists(file("store.db.damaged-2")));
        fs::remove_all(directory);
        fs::create_directory(directory);
    }
}

// A store that cannot be written is read whole; writes live for the run only, with one log
// line, and the player is told.
TEST_F(SqliteStoreTest, ReadOnlyStoreIsReadAndNotWritten) {
    const std::string path = file("store.db");
    openSqlite(path)->setMany({{"highScore", 74}, {"savedata00", 2}});
    const std::string before = readBytes(path);

    std::string problem;
    auto store = engine::SqliteKeyValueStore::open(path, problem, {}, nullptr, true);
    ASSERT_TRUE(store) << problem;
    EXPECT_TRUE(store->isReadOnly());
    EXPECT_EQ(store->getInt("highScore"), 74);
    EXPECT_EQ(store->getInt("savedata00"), 2);
    EXPECT_NE(store->notice(), "");
    logLines.clear();
    store->setInt("highScore", 80);
    store->setInt("savedata00", 0);
    EXPECT_EQ(store->getInt("highScore"), 80);
    EXPECT_EQ(logLines.size(), 1u);
    store.reset();
    EXPECT_EQ(readBytes(path), before);

    if (getuid() != 0) {  // the owner of every file can write it whatever its mode
        fs::permissions(path, fs::perms::owner_read);
        auto opened = engine::openKeyValueStore(path);
        EXPECT_EQ(opened->getInt("highScore"), 74);
        EXPECT_NE(opened->notice(), "");
    }
}

// A locked store is one process's alone; an unlocked opener (a test, a tool) still reads it.
TEST_F(SqliteStoreTest, LockedStoreRefusesASecondLockedOpener) {
    const std::string path = file("store.db");
    std::string problem;
    auto first = engine::openKeyValueStore(path, {.isLocked = true}, problem);
    ASSERT_TRUE(first) << problem;
    first->setInt("highScore", 5);

    EXPECT_FALSE(engine::openKeyValueStore(path, {.isLocked = true}, problem));
    EXPECT_NE(problem.find("in use"), std::string::npos) << problem;
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
    EXPECT_EQ(engine::openKeyValueStore(path)->getInt("highScore"), 5);

    first.reset();
    EXPECT_TRUE(engine::openKeyValueStore(path, {.isLocked = true}, problem)) << problem;
}

// Raised and added values are weighed against the file at the moment of the write, so a
// copy that read the store long ago cannot take a best score, a count or a reward back.
TEST_F(SqliteStoreTest, RaisedAndAddedValuesNeverGoBackwardsAcrossCopies) {
    const std::string path = file("store.db");
    auto stale = openSqlite(path);
    auto current = openSqlite(path);
    current->setMany(
        {{"highScore", 74, engine::Merge::Raise}, {"item_tip", 5, engine::Merge::Add}});
    EXPECT_EQ(current->getInt("highScore"), 74);

    EXPECT_EQ(stale->raiseInt("highScore", 8), 74);
    EXPECT_EQ(stale->addInt("item_tip", -1), 4);
    EXPECT_EQ(stale->addInt("item_tip", -9), 0);  // a counter stops at 0
    EXPECT_EQ(stale->addInt("item_tip", INT_MAX), INT_MAX);
    EXPECT_EQ(stale->addInt("item_tip", 1), INT_MAX);
    EXPECT_EQ(current->raiseInt("highScore", 75), 75);
    // Within one batch a key given twice is weighed against the batch's own first write.
    current->setMany(
        {{"roundCount", 1, engine::Merge::Add}, {"roundCount", 1, engine::Merge::Add}});
    stale.reset();
    current.reset();
    auto reopened = openSqlite(path);
    EXPECT_EQ(reopened->getInt("highScore"), 75);
    EXPECT_EQ(reopened->getInt("item_tip"), INT_MAX);
    EXPECT_EQ(reopened->getInt("roundCount"), 2);
}

// Rows this build cannot read are skipped on open and never overwritten, whatever is written
// to their keys; the run itself sees what it wrote.
TEST_F(SqliteStoreTest, UnreadableRowsAreLeftAsTheyAre) {
    const std::string path = file("store.db");
    openSqlite(path)->setInt("savedScore", 1);
    runSql(path,
           "INSERT INTO entries VALUES ('highScore', 'int', 3000000000);"
           "INSERT INTO entries VALUES ('item_tip', 'int', 2.5);"
           "INSERT INTO entries VALUES ('roundCount', 'int', x'00ff')");
    auto store = openSqlite(path);
    EXPECT_EQ(logLines.size(), 3u);
    EXPECT_EQ(store->getInt("highScore", -1), -1);
    EXPECT_EQ(store->raiseInt("highScore", 658), 658);
    store->setMany({{"item_tip", 3}, {"roundCount", 1, engine::Merge::Add}, {"savedScore", 2}});
    EXPECT_EQ(store->getInt("item_tip"), 3);
    store.reset();

    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(database, "SELECT key, quote(value) FROM entries ORDER BY key", -1,
                                 &rows, nullptr),
              SQLITE_OK);
    std::string listing;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        listing += reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
        listing += "=";
        listing += reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
        listing += " ";
    }
    sqlite3_finalize(rows);
    sqlite3_close(database);
    EXPECT_EQ(listing, "highScore=3000000000 item_tip=2.5 roundCount=X'00FF' savedScore=2 ");
}

// The file is in WAL mode while open and a single file again once closed.
TEST_F(SqliteStoreTest, StoreLogsAheadAndLeavesOneFileWhenClosed) {
    const std::string path = file("store.db");
    auto store = openSqlite(path);
    store->setInt("highScore", 3);
    EXPECT_TRUE(fs::exists(path + "-wal"));
    store.reset();
    EXPECT_FALSE(fs::exists(path + "-wal"));
    EXPECT_FALSE(fs::exists(path + "-journal"));
    EXPECT_EQ(readBytes(path).substr(18, 2), std::string("\x02\x02"));  // WAL in the header
}

}  // namespace
