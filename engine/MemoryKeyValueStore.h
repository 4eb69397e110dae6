// A key-value store that lives in memory only: the default store, the one tests use, and the
// fallback when the store file cannot be used. Whoever creates it owns it (usually the engine,
// through setKeyValueStore).
#pragma once

#include <map>

#include "KeyValueStore.h"

namespace engine {

class MemoryKeyValueStore final : public KeyValueStore {
  public:
    void setMany(const std::vector<KeyValueEntry>& entries) override;
    std::optional<StoredValue> find(const std::string& key) const override;
    std::vector<KeyValueEntry> entries() const override;

  private:
    std::map<std::string, StoredValue> values;
};

}  // namespace engine
