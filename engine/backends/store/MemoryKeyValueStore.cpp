/*
 * Keeps typed values in a sorted map for the length of the run, merging each write with what the
 * key already holds.
 */
#include "MemoryKeyValueStore.h"

namespace engine {

void MemoryKeyValueStore::setMany(const std::vector<KeyValueEntry>& entries) {
    for (const KeyValueEntry& entry : entries) {
        const auto found = values.find(entry.key);
        // Entries apply in order, so a key given twice merges its second entry with the result of
        // the first.
        values[entry.key] =
            mergedValue(found == values.end() ? std::nullopt : std::optional(found->second), entry);
    }
}

std::optional<StoredValue> MemoryKeyValueStore::find(const std::string& key) const {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

std::vector<KeyValueEntry> MemoryKeyValueStore::entries() const {
    std::vector<KeyValueEntry> list;
    list.reserve(values.size());
    for (const auto& [key, value] : values)
        list.push_back({key, value});
    return list;
}

}  // namespace engine
