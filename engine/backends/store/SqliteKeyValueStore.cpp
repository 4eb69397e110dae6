/*
 * Keeps typed values in a map and writes them through to an SQLite file. Opening takes the lock if
 * asked, checks the file's pages and owner before changing its contents, creates the table in an
 * empty file and loads the rows; lookups then read the map alone. setMany() saves a batch in one
 * transaction and copies the outcome into the map, or merges there when the file takes nothing.
 * Keys with unreadable rows are set apart so that loading and saving leave those rows alone. The
 * openers at the end fall back to a memory store unless another process holds the file.
 */
#include "SqliteKeyValueStore.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "MemoryKeyValueStore.h"
#include "engine/Log.h"

namespace engine {

namespace {

// "ZLVK" in the file header marks the file as ours; user_version is the table layout.
constexpr int kApplicationId = 0x5A4C564B;
// Stamped into new files and compared for equality on opening, so raising it makes this build
// refuse files with the earlier number unless checkOwnership() is taught to accept them.
constexpr int kFormatVersion = 1;
constexpr int kBusyTimeoutMs = 250;  // another copy of the game holding the lock; never long

// Owns one prepared statement for the length of a scope.
class Statement {
  public:
    Statement(sqlite3* database, const char* sql) {
        // A statement that fails to prepare stays null: step() then reports SQLITE_ERROR, and
        // finalizing null does nothing, so callers may go straight to step().
        if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) != SQLITE_OK) {
            statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return statement != nullptr; }
    sqlite3_stmt* get() const { return statement; }
    // True only while there is a row to read. After false, `result` tells a normal end
    // (SQLITE_DONE) from a failure, which a reading loop has to check.
    bool step(int& result) {
        result = statement ? sqlite3_step(statement) : SQLITE_ERROR;
        return result == SQLITE_ROW;
    }

  private:
    sqlite3_stmt* statement = nullptr;
};

// The text is fetched before its size because sqlite3_column_text may convert the value, and the
// size must be that of the converted text. Passing the size keeps zero bytes inside a string; NULL
// becomes an empty string.
std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    if (!text) return {};
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

// The single integer a query such as "PRAGMA user_version" returns, or nothing on error.
std::optional<std::int64_t> queryInt(sqlite3* database, const char* sql) {
    Statement statement(database, sql);
    int result = SQLITE_OK;
    if (!statement.step(result)) return std::nullopt;
    return sqlite3_column_int64(statement.get(), 0);
}

bool execute(sqlite3* database, const char* sql) {
    return sqlite3_exec(database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Reads every page; a file that is not a database or is damaged fails here, before any write.
std::optional<std::string> checkIntegrity(sqlite3* database) {
    Statement statement(database, "PRAGMA quick_check");
    int result = SQLITE_OK;
    // A file that is no database at all typically fails at the step, so the connection's error
    // message stands in for a verdict.
    if (!statement.isValid() || !statement.step(result)) return sqlite3_errmsg(database);
    std::string verdict = columnText(statement.get(), 0);
    if (verdict == "ok") return std::nullopt;
    // The verdict lists every damaged page on lines of its own; the log gets one short line.
    const std::string header = "*** in database main ***\n";
    if (verdict.rfind(header, 0) == 0) verdict.erase(0, header.size());
    const std::size_t lineEnd = verdict.find('\n');
    if (lineEnd != std::string::npos) verdict = verdict.substr(0, lineEnd) + ", ...";
    return "the database is damaged (" + verdict + ")";
}

std::optional<std::string> createSchema(sqlite3* database) {
    const bool isCreated =
        execute(database, "BEGIN IMMEDIATE") &&
        execute(database,
                "CREATE TABLE entries (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, "
                "value NOT NULL) WITHOUT ROWID") &&
        execute(database, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str()) &&
        execute(database, ("PRAGMA user_version = " + std::to_string(kFormatVersion)).c_str()) &&
        execute(database, "COMMIT");
    if (isCreated) return std::nullopt;
    // The message is copied before the ROLLBACK, which would replace it with its own outcome.
    std::string problem = std::string("cannot create the table: ") + sqlite3_errmsg(database);
    execute(database, "ROLLBACK");
    return problem;
}

// Only reads: an empty file is ours to take (isEmpty), any other must already be one of ours.
std::optional<std::string> checkOwnership(sqlite3* database, bool& isEmpty) {
    const auto applicationId = queryInt(database, "PRAGMA application_id");
    const auto formatVersion = queryInt(database, "PRAGMA user_version");
    const auto objectCount = queryInt(database, "SELECT count(*) FROM sqlite_master");
    if (!applicationId || !formatVersion || !objectCount) return sqlite3_errmsg(database);

    // A new file reads as 0, 0 and 0. One with id 0 but a table in it is not empty, and the next
    // check refuses it as another program's.
    isEmpty = *applicationId == 0 && *formatVersion == 0 && *objectCount == 0;
    if (isEmpty) return std::nullopt;
    if (*applicationId != kApplicationId) {
        return "it is another program's database (application id " +
               std::to_string(*applicationId) + ", " + std::to_string(*objectCount) +
               " schema objects)";
    }
    if (*formatVersion != kFormatVersion) {
        return "it has store format " + std::to_string(*formatVersion) + ", this build reads " +
               std::to_string(kFormatVersion);
    }
    // Without a table of that name the query still gives one row, holding NULL, which columnText()
    // turns into an empty string and so into a mismatch. The column order counts too.
    Statement columns(database, "SELECT group_concat(name, ',') FROM pragma_table_info('entries')");
    int result = SQLITE_OK;
    if (!columns.step(result) || columnText(columns.get(), 0) != "key,type,value") {
        return "its table 'entries' is missing or has other columns";
    }
    return std::nullopt;
}

// One row as a typed value; nothing when the row does not hold what its type says.
std::optional<StoredValue> readValue(sqlite3_stmt* statement) {
    const std::string type = columnText(statement, 1);
    // The storage class is read before any text is fetched, since fetching text can convert the
    // value. The value column declares no type, so SQLite keeps what was bound: the string "12"
    // stays text and is not turned into a number.
    const int storage = sqlite3_column_type(statement, 2);
    if (type == "string" && storage == SQLITE_TEXT) return columnText(statement, 2);
    if (storage != SQLITE_INTEGER) return std::nullopt;
    const std::int64_t number = sqlite3_column_int64(statement, 2);
    if (type == "bool" && (number == 0 || number == 1)) return number == 1;
    // A row of type int holding 3000000000 is above INT_MAX (2147483647), so it counts as
    // unreadable instead of being cut down to a wrong number.
    if (type == "int" && number >= INT_MIN && number <= INT_MAX) return static_cast<int>(number);
    return std::nullopt;
}

// The file's header says it is an SQLite file of ours, whatever state its pages are in.
bool isOurs(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char header[72] = {};
    if (!in.read(header, sizeof header)) return false;
    // The 16 bytes compared are the 15 characters and the literal's closing zero, which is part of
    // the SQLite header.
    if (std::memcmp(header, "SQLite format 3", 16) != 0) return false;
    // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and spill
    // into the higher bytes of the id.
    const auto byte = [&](int at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(header[at]));
    };
    // The header stores the id with its highest byte first: 5A 4C 56 4B at offsets 68 to 71 gives
    // 0x5A4C564B on any machine.
    const std::uint32_t id = byte(68) << 24 | byte(69) << 16 | byte(70) << 8 | byte(71);
    return id == static_cast<std::uint32_t>(kApplicationId);
}

// Renames a damaged store (and its log) to the first free PATH.damaged[-N]; empty on failure.
std::string moveAside(const std::string& path) {
    std::string aside = path + ".damaged";
    // For a store named a.db the names tried are a.db.damaged, a.db.damaged-2, a.db.damaged-3 and
    // so on, so earlier damaged copies are kept.
    for (int n = 2; std::filesystem::exists(aside) && n < 1000; ++n)
        aside = path + ".damaged-" + std::to_string(n);
    std::error_code error;
    std::filesystem::rename(path, aside, error);
    if (error) return {};
    // The log goes along with its database: it may hold writes not yet folded in, and left behind
    // it would lie beside the new store under the name SQLite looks for.
    if (std::filesystem::exists(path + "-wal"))
        std::filesystem::rename(path + "-wal", aside + "-wal", error);
    std::filesystem::remove(path + "-shm", error);
    std::filesystem::remove(path + "-journal", error);
    return aside;
}

}  // namespace

std::unique_ptr<SqliteKeyValueStore> SqliteKeyValueStore::open(const std::string& path,
                                                               std::string& problem,
                                                               const StoreOptions& options,
                                                               Refusal* refusal, bool isReadOnly) {
    // Set first, so that each failure below counts as Unusable unless the lock check changes it.
    if (refusal) *refusal = Refusal::Unusable;
    if (path.empty()) {
        problem = "no file name was given";
        return nullptr;
    }
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // A path with nothing there passes, as the file may be created below; a directory or a device
    // is turned down before anything opens it.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        problem = "it is not a regular file";
        return nullptr;
    }

    // The lock is taken before SQLite opens the file, and given up only after it has closed
    // it: closing another descriptor of the file would drop SQLite's own locks.
    int lockFile = -1;
    if (options.isLocked) {
        lockFile = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // A file that may not be written can still be locked through a read-only descriptor. If
        // neither opening works, the store goes on without a lock and SQLite reports what is wrong
        // with the path.
        if (lockFile < 0) lockFile = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (lockFile >= 0 && flock(lockFile, LOCK_EX | LOCK_NB) != 0) {
            // Read before close(), which may change errno. Only EWOULDBLOCK means another holder;
            // where locking fails for another reason, the store is opened without it.
            const bool isHeld = errno == EWOULDBLOCK;
            ::close(lockFile);
            if (isHeld) {
                if (refusal) *refusal = Refusal::InUse;
                problem = "the store '" + path + "' is in use by another copy of the game";
                return nullptr;
            }
            lockFile = -1;
        }
    }

    sqlite3* database = nullptr;
    const int flags =
        isReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int opened = sqlite3_open_v2(path.c_str(), &database, flags, nullptr);
    // From here the store owns the connection and the lock, so every early return closes them.
    std::unique_ptr<SqliteKeyValueStore> store(new SqliteKeyValueStore(path, database));
    store->lockFile = lockFile;
    if (opened != SQLITE_OK) {
        // SQLite usually gives back a connection even when opening fails, and it carries the
        // fuller message. It is null when memory ran out, so the text then comes from the code
        // alone.
        problem = database ? sqlite3_errmsg(database) : sqlite3_errstr(opened);
        return nullptr;
    }
    // SQLite may open a write-protected file for reading although writing was asked for, so the
    // connection is asked what it really got.
    store->readOnly = sqlite3_db_readonly(database, "main") == 1;
    sqlite3_busy_timeout(database, kBusyTimeoutMs);

    if (auto damage = checkIntegrity(database)) {
        problem = *damage;
        // Only a damaged file with our id in its header is moved; any other is refused where it
        // lies.
        if (store->readOnly || !isOurs(path)) return nullptr;
        store.reset();  // closes the file before it moves
        const std::string aside = moveAside(path);
        if (aside.empty()) {
            problem += "; it could not be moved aside";
            return nullptr;
        }
        log("KeyValueStore: '%s' is damaged (%s); it is kept as '%s' and a new store is started",
            path.c_str(), problem.c_str(), aside.c_str());
        // The path is free now, so this second pass takes the lock afresh, finds an empty file and
        // creates the table in it.
        return open(path, problem, options, refusal, isReadOnly);
    }
    // Nothing is written before the file is known to be ours: switching the journal mode
    // rewrites the header of a file in WAL mode.
    bool isEmpty = false;
    if (auto mismatch = checkOwnership(database, isEmpty)) {
        problem = *mismatch;
        return nullptr;
    }
    // Skipped for a read-only file, since changing the journal mode has to write to it.
    if (!store->readOnly) {
        const char* sync =
            options.isDurable ? "PRAGMA synchronous = NORMAL" : "PRAGMA synchronous = OFF";
        if (!execute(database, sync) || !execute(database, "PRAGMA journal_mode = WAL")) {
            problem = sqlite3_errmsg(database);
            return nullptr;
        }
    }
    if (isEmpty) {
        if (store->readOnly) {
            problem = "the file is empty and cannot be written";
            return nullptr;
        }
        if (auto failure = createSchema(database)) {
            problem = *failure;
            return nullptr;
        }
    }

    Statement rows(database, "SELECT key, type, value FROM entries");
    int result = SQLITE_OK;
    while (rows.step(result)) {
        std::string key = columnText(rows.get(), 0);
        // Each key ends up either in `values` or in `keptRows`. A key in the second is not found
        // by find() until this run sets it, and write() then leaves its row alone.
        if (auto value = readValue(rows.get())) {
            store->values.emplace(std::move(key), std::move(*value));
        } else {
            log("KeyValueStore: skipping key '%s' in '%s': its value does not match its type '%s'; "
                "the row is left as it is",
                key.c_str(), path.c_str(), columnText(rows.get(), 1).c_str());
            store->keptRows.insert(std::move(key));
        }
    }
    // The loop also ends on a read error. Carrying on with part of the rows would make saved
    // values look as if they had never been set.
    if (result != SQLITE_DONE) {
        problem = std::string("cannot read its entries: ") + sqlite3_errmsg(database);
        return nullptr;
    }
    // Returns before the two statements are prepared, so they stay null; setMany() does not call
    // write() on a read-only store.
    if (store->readOnly) {
        log("KeyValueStore: '%s' cannot be written; it is read, and nothing is saved this run",
            path.c_str());
        return store;
    }
    if (sqlite3_prepare_v2(database,
                           "INSERT OR REPLACE INTO entries (key, type, value) VALUES (?, ?, ?)", -1,
                           &store->upsert, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(database, "SELECT key, type, value FROM entries WHERE key = ?", -1,
                           &store->select, nullptr) != SQLITE_OK) {
        problem = sqlite3_errmsg(database);
        return nullptr;
    }
    return store;
}

SqliteKeyValueStore::SqliteKeyValueStore(std::string filePath, sqlite3* connection)
    : path(std::move(filePath)), database(connection) {}

SqliteKeyValueStore::~SqliteKeyValueStore() {
    // Statements go before the connection: sqlite3_close_v2 puts off the real closing while one is
    // still open, and the lock would then be released with the file still in use.
    sqlite3_finalize(upsert);
    sqlite3_finalize(select);
    sqlite3_close_v2(database);
    if (lockFile >= 0) ::close(lockFile);
}

std::string SqliteKeyValueStore::notice() const {
    return readOnly ? "Nothing will be saved" : "";
}

// Brings the map up to date whether or not the file took the batch. A successful write() gives one
// result for each entry, in the same order; a read-only store or a failed write leaves `results`
// empty, and every entry is merged with the map instead.
void SqliteKeyValueStore::setMany(const std::vector<KeyValueEntry>& entries) {
    if (entries.empty()) return;
    std::vector<StoredValue> results;
    std::string problem;
    if (readOnly) {
        if (!hasReportedReadOnly) {
            log("KeyValueStore: '%s' cannot be written; what changes is kept for this run only",
                path.c_str());
        }
        // Set on the first change, so a read-only store logs this once and not on every write.
        hasReportedReadOnly = true;
    } else if (!write(entries, results, problem)) {
        log("KeyValueStore: could not save %zu value(s) to '%s': %s; they are kept for this run "
            "only",
            entries.size(), path.c_str(), problem.c_str());
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const KeyValueEntry& entry = entries[i];
        if (i < results.size()) {
            // The file's result is taken as it is. Merging again here could differ, because
            // write() may have started from a newer value that another process saved.
            values[entry.key] = results[i];
            continue;
        }
        const auto found = values.find(entry.key);
        values[entry.key] =
            mergedValue(found == values.end() ? std::nullopt : std::optional(found->second), entry);
    }
}

bool SqliteKeyValueStore::write(const std::vector<KeyValueEntry>& entries,
                                std::vector<StoredValue>& results, std::string& problem) {
    // IMMEDIATE takes the write lock before the first read, so no other process can change a value
    // between reading it and storing the merged one. When the lock stays taken past the busy
    // timeout, this fails and nothing has been written.
    if (!execute(database, "BEGIN IMMEDIATE")) {
        problem = sqlite3_errmsg(database);
        return false;
    }
    const auto fail = [&] {
        // The message is read first, because the resets and the ROLLBACK may replace it. Clearing
        // the results matters as much: setMany() would otherwise copy values into the map as saved
        // that were rolled back.
        problem = sqlite3_errmsg(database);
        sqlite3_reset(upsert);
        sqlite3_reset(select);
        execute(database, "ROLLBACK");
        results.clear();
        return false;
    };
    // What this transaction has written so far, for a key given twice.
    std::map<std::string, StoredValue> written;
    for (const KeyValueEntry& entry : entries) {
        std::optional<StoredValue> stored;
        bool isKept = keptRows.count(entry.key) > 0;
        // For a key given twice, the second entry merges with what the first one wrote, so the
        // last row stored reflects both.
        if (const auto inBatch = written.find(entry.key); inBatch != written.end()) {
            stored = inBatch->second;
        } else if (entry.merge != Merge::Replace && !isKept) {
            // Weighed against the file, which another copy of the game may have moved on.
            sqlite3_reset(select);
            sqlite3_bind_text(select, 1, entry.key.data(), static_cast<int>(entry.key.size()),
                              SQLITE_TRANSIENT);
            const int step = sqlite3_step(select);
            if (step == SQLITE_ROW) {
                stored = readValue(select);
                // A row is there but cannot be read, perhaps saved by another process since
                // opening, so it is kept as if it had been in `keptRows`.
                isKept = !stored;
            } else if (step != SQLITE_DONE) {
                return fail();
            }
            // The value has been copied out by now. A select left standing on its row would stay
            // an open reader beyond the COMMIT.
            sqlite3_reset(select);
        }
        if (isKept) {
            // Memory gets this run's value; the row the build cannot read stays.
            const auto found = values.find(entry.key);
            // A result is added even though nothing is stored, since setMany() pairs results with
            // entries by position.
            results.push_back(mergedValue(
                found == values.end() ? std::nullopt : std::optional(found->second), entry));
            continue;
        }
        // For a Replace entry whose key has not come up earlier in the batch, `stored` is empty
        // because the file was not asked.
        const StoredValue value = mergedValue(stored, entry);
        sqlite3_reset(upsert);
        sqlite3_bind_text(upsert, 1, entry.key.data(), static_cast<int>(entry.key.size()),
                          SQLITE_TRANSIENT);
        // SQLITE_STATIC makes no copy, so the type name has to stay valid until the step below;
        // the key and the text are copied by SQLite.
        sqlite3_bind_text(upsert, 2, storedTypeName(value), -1, SQLITE_STATIC);
        if (const auto* text = std::get_if<std::string>(&value)) {
            sqlite3_bind_text(upsert, 3, text->data(), static_cast<int>(text->size()),
                              SQLITE_TRANSIENT);
        } else if (const auto* number = std::get_if<int>(&value)) {
            sqlite3_bind_int(upsert, 3, *number);
        } else {
            // A bool is stored as the integer 1 or 0, the two numbers readValue() accepts for that
            // type; the type column is what tells it from an int.
            sqlite3_bind_int(upsert, 3, std::get<bool>(value) ? 1 : 0);
        }
        if (sqlite3_step(upsert) != SQLITE_DONE) return fail();
        written[entry.key] = value;
        results.push_back(value);
    }
    sqlite3_reset(upsert);
    // A COMMIT can fail as well, for example on a full disk, and then the whole batch is undone
    // and kept in memory only.
    if (!execute(database, "COMMIT")) return fail();
    return true;
}

std::optional<StoredValue> SqliteKeyValueStore::find(const std::string& key) const {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

std::vector<KeyValueEntry> SqliteKeyValueStore::entries() const {
    std::vector<KeyValueEntry> list;
    list.reserve(values.size());
    for (const auto& [key, value] : values)
        list.push_back({key, value});
    return list;
}

// With XDG_DATA_HOME set to /data the result is /data/zelvonic/zelvonic.db. With a relative value
// there and HOME set to /home/me it is /home/me/.local/share/zelvonic/zelvonic.db.
std::string defaultStorePath() {
    std::filesystem::path directory;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (dataHome && dataHome[0] == '/') {
        directory = dataHome;
    } else if (home && home[0] != '\0') {
        directory = std::filesystem::path(home) / ".local" / "share";
    } else {
        log("KeyValueStore: neither XDG_DATA_HOME nor HOME is set; there is no place for the "
            "store");
        return {};
    }
    directory /= "zelvonic";
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    // A failure here is only logged and the path is still returned; whether it can be used is
    // settled when the store is opened.
    if (error) {
        log("KeyValueStore: cannot create the directory '%s': %s", directory.c_str(),
            error.message().c_str());
    }
    return (directory / "zelvonic.db").string();
}

std::unique_ptr<KeyValueStore> openKeyValueStore(const std::string& path) {
    std::string problem;
    return openKeyValueStore(path, {}, problem);
}

std::unique_ptr<KeyValueStore> openKeyValueStore(const std::string& path,
                                                 const StoreOptions& options,
                                                 std::string& problem) {
    SqliteKeyValueStore::Refusal refusal = SqliteKeyValueStore::Refusal::Unusable;
    if (auto store = SqliteKeyValueStore::open(path, problem, options, &refusal)) return store;
    // A held file gives null instead of a memory store, so the caller can tell the player about
    // the other copy; `problem` already holds the message.
    if (refusal == SqliteKeyValueStore::Refusal::InUse) return nullptr;
    log("KeyValueStore: cannot use '%s': %s; settings are kept in memory for this run and the "
        "file is left as it is",
        path.c_str(), problem.c_str());
    // A file that was never there, or a path that cannot be one, is no loss to tell of.
    const bool isThere = !path.empty() && std::filesystem::is_regular_file(path);
    // An empty notice means there is nothing to tell the player, while the log line above is
    // written in both cases.
    return std::make_unique<MemoryKeyValueStore>(isThere ? "Progress will not be kept" : "");
}

}  // namespace engine
