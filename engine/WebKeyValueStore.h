// The key-value store of the web build: every value lives in memory and each commit writes the
// whole store as one text under one key of the browser's localStorage (a TextSlot). One
// setItem is whole, so a tab closed during a save leaves the old text or the new one, never a
// mix. A write the browser refuses (its quota is full) is logged once and the game plays on
// from memory. A stored text that cannot be read is set aside under a second key, logged, and
// the store starts empty, so nothing is overwritten unseen. Whoever creates it owns it (usually
// the engine, through setKeyValueStore).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "KeyValueStore.h"

namespace engine {

// One named text of the browser's storage; the web shell backs it with localStorage, tests
// with memory.
class TextSlot {
  public:
    virtual ~TextSlot() = default;
    virtual std::optional<std::string> read(const std::string& key) = 0;      // none: never written
    virtual bool write(const std::string& key, const std::string& text) = 0;  // false: refused
};

class WebKeyValueStore final : public KeyValueStore {
  public:
    static constexpr const char* kKey = "zelvonic.store";
    static constexpr const char* kBrokenKey = "zelvonic.store.unreadable";

    explicit WebKeyValueStore(std::unique_ptr<TextSlot> slot);

    void setMany(const std::vector<KeyValueEntry>& entries) override;
    std::optional<StoredValue> find(const std::string& key) const override;
    std::vector<KeyValueEntry> entries() const override;

    // The text a commit writes, and its reading back (an error names what is wrong).
    static std::string encode(const std::map<std::string, StoredValue>& values);
    static bool decode(const std::string& text, std::map<std::string, StoredValue>& values,
                       std::string& error);

  private:
    std::unique_ptr<TextSlot> slot;
    std::map<std::string, StoredValue> values;
    bool hasReportedRefusal = false;
};

}  // namespace engine
