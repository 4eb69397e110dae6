/*
 * Turns the value a store holds into the type a caller asks for, and settles what a merging write
 * leaves behind. Reads start from find, which a backend supplies; a missing key gives the default
 * silently, an unconvertible value gives it with a logged line. Writes go through setMany, and
 * mergedValue is the rule for weighing an entry against the value already there.
 */
#include "KeyValueStore.h"

#include "ServiceSlot.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "Log.h"
#include "backends/store/MemoryKeyValueStore.h"

namespace engine {

namespace {

// A whole decimal int, nothing before or after it.
std::optional<int> parseInt(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    // from_chars accepts no leading space or plus sign and reports overflow, so " 5", "+5" and
    // "2147483648" are refused; "12px" is refused because last stops before the end.
    if (error != std::errc() || last != end || text.empty()) return std::nullopt;
    return value;
}

std::string describe(const StoredValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return "\"" + *text + "\"";
    if (const auto* number = std::get_if<int>(&value)) return std::to_string(*number);
    return std::get<bool>(value) ? "true" : "false";
}

void logMismatch(const std::string& key, const StoredValue& value, const char* wanted,
                 const std::string& defaultText) {
    log("KeyValueStore: key '%s' holds %s %s, which is no %s; reading the default %s", key.c_str(),
        storedTypeName(value), describe(value).c_str(), wanted, defaultText.c_str());
}

// A stored value as an int where it plainly is one.
std::optional<int> asInt(const StoredValue& value) {
    // The conversions match those of getInt, so a merge weighs the same number a reader would get.
    if (const auto* number = std::get_if<int>(&value)) return *number;
    if (const auto* flag = std::get_if<bool>(&value)) return *flag ? 1 : 0;
    return parseInt(std::get<std::string>(value));
}

}  // namespace

StoredValue mergedValue(const std::optional<StoredValue>& stored, const KeyValueEntry& entry) {
    const auto* wanted = std::get_if<int>(&entry.value);
    if (entry.merge == Merge::Replace || !wanted) return entry.value;
    // A stored value that reads as no int, such as "abc", counts as absent: Raise then takes the
    // new int even if it is negative, and Add starts from 0.
    const std::optional<int> old = stored ? asInt(*stored) : std::nullopt;
    if (entry.merge == Merge::Raise) return old ? std::max(*old, *wanted) : *wanted;
    // The sum is made in long long because it can exceed an int: 2147483000 plus 1000 is clamped
    // to INT_MAX. A stored 3 with a change of -5 ends at 0.
    const long long sum = static_cast<long long>(old.value_or(0)) + *wanted;
    return static_cast<int>(std::clamp<long long>(sum, 0, INT_MAX));
}

int KeyValueStore::raiseInt(const std::string& key, int value) {
    // setMany returns nothing, so the merged result is read back from the store.
    setMany({{key, value, Merge::Raise}});
    return getInt(key);
}

int KeyValueStore::addInt(const std::string& key, int change) {
    setMany({{key, change, Merge::Add}});
    return getInt(key);
}

const char* storedTypeName(const StoredValue& value) {
    // The indexes follow the order of the alternatives in StoredValue; reordering that variant
    // would give wrong names here.
    switch (value.index()) {
        case 0:
            return "bool";
        case 1:
            return "int";
        default:
            return "string";
    }
}

bool KeyValueStore::getBool(const std::string& key, bool defaultValue) const {
    const std::optional<StoredValue> stored = find(key);
    if (!stored) return defaultValue;
    if (const auto* flag = std::get_if<bool>(&*stored)) return *flag;
    if (const auto* number = std::get_if<int>(&*stored)) return *number != 0;
    const std::string& text = std::get<std::string>(*stored);
    if (text == "true") return true;
    if (text == "false") return false;
    if (const std::optional<int> number = parseInt(text)) return *number != 0;
    logMismatch(key, *stored, "bool", defaultValue ? "true" : "false");
    return defaultValue;
}

int KeyValueStore::getInt(const std::string& key, int defaultValue) const {
    const std::optional<StoredValue> stored = find(key);
    if (!stored) return defaultValue;
    if (const auto* number = std::get_if<int>(&*stored)) return *number;
    if (const auto* flag = std::get_if<bool>(&*stored)) return *flag ? 1 : 0;
    if (const std::optional<int> number = parseInt(std::get<std::string>(*stored))) return *number;
    logMismatch(key, *stored, "int", std::to_string(defaultValue));
    return defaultValue;
}

std::string KeyValueStore::getString(const std::string& key,
                                     const std::string& defaultValue) const {
    const std::optional<StoredValue> stored = find(key);
    if (!stored) return defaultValue;
    // A string must return before describe, which would wrap it in quotation marks.
    if (const auto* text = std::get_if<std::string>(&*stored)) return *text;
    return describe(*stored);  // ints and bools always have a text
}

using KeyValueStoreSlot = ServiceSlot<KeyValueStore, MemoryKeyValueStore>;

KeyValueStore& keyValueStore() {
    return KeyValueStoreSlot::get();
}

void setKeyValueStore(std::unique_ptr<KeyValueStore> store) {
    KeyValueStoreSlot::set(std::move(store));
}

}  // namespace engine
