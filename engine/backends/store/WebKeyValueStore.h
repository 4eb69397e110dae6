// The key-value store of the web build: every value lives in memory and each commit writes the
// whole store as one text under one key of the browser's localStorage (a TextSlot). One
// setItem is whole, so a tab closed during a save leaves the old text or the new one, never a
// mix. A write the browser refuses (its quota is full) is logged once and the game plays on
// from memory. A stored text that cannot be read at all is set aside under a second key,
// logged, and the store starts empty, so nothing is overwritten unseen. A value that cannot be
// read (a wrong type, an int past its range) is logged and skipped alone, and stays in the
// text as it was. A text of a newer format is left untouched and nothing is written over it.
// A commit changes only the keys written since the last one storage took, over the text storage
// holds at that moment (another tab's saves stay), and raised and added values are weighed
// against that text.
// Whoever creates it owns it (usually the engine, through setKeyValueStore).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/KeyValueStore.h"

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
    std::string notice() const override;

    // A stored text read back: its values, and the ones it holds that cannot be read (each
    // with why, and its stored form, which a commit writes back as it was).
    struct Decoded {
        std::map<std::string, StoredValue> values;
        std::map<std::string, std::string> unreadable;  // key -> stored JSON
        std::vector<std::string> problems;              // one per unreadable value
        int format = 0;                                 // above 1: a newer build's
    };
    // The text a commit writes, and its reading back (false: the text as a whole cannot be
    // read, and `error` says why).
    static std::string encode(const std::map<std::string, StoredValue>& values,
                              const std::map<std::string, std::string>& unreadable = {});
    static bool decode(const std::string& text, Decoded& decoded, std::string& error);

  private:
    std::unique_ptr<TextSlot> slot;
    std::map<std::string, StoredValue> values;
    std::set<std::string> unsaved;  // written here since the last commit storage took
    bool hasReportedRefusal = false;
    bool isNewer = false;
};

}  // namespace engine
