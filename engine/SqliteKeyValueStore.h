// The key-value store kept in one SQLite file (the desktop's and headless runner's store).
// Values are read into memory when the file is opened and every write goes to the file at
// once, in one transaction per call. Durability: rollback journal (journal_mode DELETE) with
// synchronous FULL, so a finished write survives a crash or power loss, a write cut short
// by a crash is rolled back on the next open, and the file stays a single file between runs.
// Whoever opens it owns it (usually the engine, through setKeyValueStore).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "KeyValueStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SqliteKeyValueStore final : public KeyValueStore {
  public:
    // Opens or creates the store at `path`. When the file cannot be used, returns null and
    // says why in `problem`; the file is then left untouched. Logs nothing itself except
    // rows it has to skip.
    static std::unique_ptr<SqliteKeyValueStore> open(const std::string& path, std::string& problem);
    ~SqliteKeyValueStore() override;
    SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
    SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

    // A write the file refuses (disk full, file gone) is logged and the values are kept in
    // memory, so the rest of the run still sees them.
    void setMany(const std::vector<KeyValueEntry>& entries) override;
    std::optional<StoredValue> find(const std::string& key) const override;
    std::vector<KeyValueEntry> entries() const override;

    const std::string& getPath() const { return path; }

  private:
    SqliteKeyValueStore(std::string path, sqlite3* database);
    bool write(const std::vector<KeyValueEntry>& entries, std::string& problem);

    std::string path;
    sqlite3* database;
    sqlite3_stmt* upsert = nullptr;
    std::map<std::string, StoredValue> values;
};

// $XDG_DATA_HOME/zelvonic/zelvonic.db, else ~/.local/share/zelvonic/zelvonic.db, with its
// directories created. An empty string (and a log line) when neither variable is set.
std::string defaultStorePath();

}  // namespace engine
