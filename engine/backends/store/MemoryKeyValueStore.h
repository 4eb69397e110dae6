// A key-value store that lives in memory only: the default store, the one tests use, and the
// fallback when the store file cannot be used. Whoever creates it owns it (usually the engine,
// through setKeyValueStore).
#pragma once

#include <map>

#include "engine/KeyValueStore.h"

namespace engine {

class MemoryKeyValueStore final : public KeyValueStore {
  public:
    MemoryKeyValueStore() = default;
    explicit MemoryKeyValueStore(std::string notice) : playerNotice(std::move(notice)) {}

    void setMany(const std::vector<KeyValueEntry>& entries) override;
    std::optional<StoredValue> find(const std::string& key) const override;
    std::vector<KeyValueEntry> entries() const override;
    std::string notice() const override { return playerNotice; }

  private:
    std::string playerNotice;
    std::map<std::string, StoredValue> values;
};

}  // namespace engine
