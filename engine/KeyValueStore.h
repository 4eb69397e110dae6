// The persistent key-value store: the game's settings and progress as typed values under string
// keys. Each value keeps the type it was written with (bool, int or string), so a listing can
// tell them apart. The engine owns the store in use (see keyValueStore()); callers hold a
// reference only for the length of a call.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace engine {

using StoredValue = std::variant<bool, int, std::string>;

// How a write meets the value already stored. Raise and Add make values that never go
// backwards when two copies of the game share one store: each write is weighed against what
// the store holds at that moment, not against what this copy read at its start.
enum class Merge {
    Replace,  // the new value
    Raise,    // the larger of the stored int and the new one
    Add,      // the stored int plus the new one (a change), kept within 0..INT_MAX
};

struct KeyValueEntry {
    std::string key;
    StoredValue value;
    Merge merge = Merge::Replace;

    bool operator==(const KeyValueEntry&) const = default;
};

class KeyValueStore {
  public:
    virtual ~KeyValueStore() = default;

    // A key never written reads as `defaultValue`. A value of another type is converted where
    // that is plain (int <-> bool as nonzero, a string holding a whole int or "true"/"false",
    // anything to its text); otherwise the read logs one line and gives the default.
    bool getBool(const std::string& key, bool defaultValue = false) const;
    int getInt(const std::string& key, int defaultValue = 0) const;
    std::string getString(const std::string& key, const std::string& defaultValue = {}) const;

    // Each write reaches the backend's storage before it returns.
    void setBool(const std::string& key, bool value) { setMany({{key, value}}); }
    void setInt(const std::string& key, int value) { setMany({{key, value}}); }
    void setString(const std::string& key, const std::string& value) { setMany({{key, value}}); }
    // The int after the write: the larger of the two, or the sum.
    int raiseInt(const std::string& key, int value);
    int addInt(const std::string& key, int change);

    // Writes all entries as one unit: a crash leaves either all old or all new values.
    // A key given twice takes its last value.
    virtual void setMany(const std::vector<KeyValueEntry>& entries) = 0;

    virtual std::optional<StoredValue> find(const std::string& key) const = 0;
    virtual std::vector<KeyValueEntry> entries() const = 0;  // every key, sorted by key

    // One line for the player when this store does not keep what is written (a read-only
    // file, a file of another program or of a newer build); empty when it does.
    virtual std::string notice() const { return {}; }
};

// What `entry` leaves under its key when `stored` is there before it.
StoredValue mergedValue(const std::optional<StoredValue>& stored, const KeyValueEntry& entry);

struct StoreOptions {
    bool isLocked = false;  // this process alone: another holder of the file makes open fail
    bool isDurable = true;  // false: never waits for the disk (a throwaway store)
};

// "bool", "int" or "string": the type names a listing and the SQLite file use.
const char* storedTypeName(const StoredValue& value);

// The store in use (a MemoryKeyValueStore until one is installed). The engine owns it.
KeyValueStore& keyValueStore();
void setKeyValueStore(std::unique_ptr<KeyValueStore> store);

}  // namespace engine
