// The key-value store kept in one SQLite file (the desktop's and headless runner's store).
// Values are read into memory when the file is opened and every write goes to the file at
// once, in one transaction per call. Durability: write-ahead log (journal_mode WAL) with
// synchronous NORMAL, so a finished write survives the process being killed, a write cut
// short is never seen, and the disk is waited for only when the log is folded back into the
// file (a power cut may take back the last writes before that, never leave half of one); the
// last close folds it in, so the file is a single file between runs. A throwaway
// store (StoreOptions::isDurable false) never waits for the disk. Rows this build cannot read
// (an int past its range, a real, a blob) are left as they are: writes to their keys reach
// only this run's memory. Whoever opens it owns it (usually the engine, through
// setKeyValueStore).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/KeyValueStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SqliteKeyValueStore final : public KeyValueStore {
  public:
    enum class Refusal {
        Unusable,  // the file is left untouched
        InUse,     // another process holds the file (StoreOptions::isLocked)
    };

    // Opens or creates the store at `path`. When the file cannot be used, returns null and
    // says why in `problem` (and `refusal`, when given); the file is then left untouched,
    // except a damaged file of ours, which is moved aside for a new one. A file that cannot
    // be written is opened read-only (isReadOnly forces that). Logs nothing itself except
    // rows it has to skip and a damaged file it moves.
    static std::unique_ptr<SqliteKeyValueStore> open(const std::string& path, std::string& problem,
                                                     const StoreOptions& options = {},
                                                     Refusal* refusal = nullptr,
                                                     bool isReadOnly = false);
    ~SqliteKeyValueStore() override;
    SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
    SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

    // A write the file refuses (disk full, file gone) is logged and the values are kept in
    // memory, so the rest of the run still sees them.
    void setMany(const std::vector<KeyValueEntry>& entries) override;
    std::optional<StoredValue> find(const std::string& key) const override;
    std::vector<KeyValueEntry> entries() const override;
    std::string notice() const override;

    const std::string& getPath() const { return path; }
    bool isReadOnly() const { return readOnly; }

  private:
    SqliteKeyValueStore(std::string path, sqlite3* database);
    // Writes the entries and puts what each leaves in the file into `results`.
    bool write(const std::vector<KeyValueEntry>& entries, std::vector<StoredValue>& results,
               std::string& problem);

    std::string path;
    sqlite3* database;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* select = nullptr;
    int lockFile = -1;
    bool readOnly = false;
    bool hasReportedReadOnly = false;
    std::map<std::string, StoredValue> values;
    std::set<std::string> keptRows;  // unreadable here, so never written
};

// Opens the SQLite store at `path`. A file of ours that is damaged is moved aside (to
// PATH.damaged, or PATH.damaged-2 and so on) and a new store started in its place. Any other
// file is never truncated or replaced: when it cannot be used (unopenable, not a database,
// another program's schema, a newer format) an error naming the file is logged and a
// MemoryKeyValueStore is returned, so the game runs on; its notice() tells the player. A
// read-only file is read, and what is written is kept for this run only.
std::unique_ptr<KeyValueStore> openKeyValueStore(const std::string& path);
// The same; null only when `options.isLocked` and another process holds the file, with
// `problem` saying so.
std::unique_ptr<KeyValueStore> openKeyValueStore(const std::string& path,
                                                 const StoreOptions& options, std::string& problem);

// $XDG_DATA_HOME/zelvonic/zelvonic.db, else ~/.local/share/zelvonic/zelvonic.db, with its
// directories created. An empty string (and a log line) when neither variable is set.
std::string defaultStorePath();

}  // namespace engine
