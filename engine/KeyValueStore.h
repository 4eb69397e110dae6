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

struct KeyValueEntry {
    std::string key;
    StoredValue value;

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

    // Writes all entries as one unit: a crash leaves either all old or all new values.
    // A key given twice takes its last value.
    virtual void setMany(const std::vector<KeyValueEntry>& entries) = 0;

    virtual std::optional<StoredValue> find(const std::string& key) const = 0;
    virtual std::vector<KeyValueEntry> entries() const = 0;  // every key, sorted by key
};

// "bool", "int" or "string": the type names a listing and the SQLite file use.
const char* storedTypeName(const StoredValue& value);

// Opens the SQLite store at `path`. An existing file is never truncated or replaced: when it
// cannot be used (unopenable, not a database, corrupt, another program's schema) an error
// naming the file is logged and a MemoryKeyValueStore is returned, so the game runs on.
std::unique_ptr<KeyValueStore> openKeyValueStore(const std::string& path);

// The store in use (a MemoryKeyValueStore until one is installed). The engine owns it.
KeyValueStore& keyValueStore();
void setKeyValueStore(std::unique_ptr<KeyValueStore> store);

}  // namespace engine
