/*
 * Keeps all values in a map in memory and saves the whole map as one JSON text after each commit.
 * The constructor reads that text back once; from then on lookups use memory alone. encode() and
 * decode() are a pair: each value is wrapped in an object whose single key names its type, and a
 * change to one must be matched in the other.
 */
#include "WebKeyValueStore.h"

#include <climits>
#include <nlohmann/json.hpp>

#include "Log.h"

namespace engine {

namespace {
constexpr int kFormat = 1;
}  // namespace

WebKeyValueStore::WebKeyValueStore(std::unique_ptr<TextSlot> textSlot) : slot(std::move(textSlot)) {
    const std::optional<std::string> text = slot->read(kKey);
    // Nothing has been saved yet, so the store starts empty without a complaint.
    if (!text) return;
    std::string error;
    if (decode(*text, values, error)) return;
    values.clear();
    // Kept for a look rather than overwritten by the first save.
    const bool isKept = slot->write(kBrokenKey, *text);
    log("store: localStorage '%s' cannot be read (%s); starting afresh%s", kKey, error.c_str(),
        isKept ? ", the old text is kept under 'zelvonic.store.unreadable'"
               : " (the old text could not be kept)");
}

// Memory is updated before the write, so a refused save loses nothing while the page is open. The
// next commit writes the whole map again and takes the refused values along. If a key occurs twice
// in `entries`, the later value wins.
void WebKeyValueStore::setMany(const std::vector<KeyValueEntry>& entries) {
    for (const KeyValueEntry& entry : entries)
        values[entry.key] = entry.value;
    if (slot->write(kKey, encode(values))) return;
    if (!hasReportedRefusal) {
        log("store: the browser refused to save (its storage is full?); progress from here on "
            "is kept only until the page closes");
    }
    // Never reset, so later refusals stay quiet even if a save succeeds in between.
    hasReportedRefusal = true;
}

std::optional<StoredValue> WebKeyValueStore::find(const std::string& key) const {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

std::vector<KeyValueEntry> WebKeyValueStore::entries() const {
    std::vector<KeyValueEntry> list;
    list.reserve(values.size());
    for (const auto& [key, value] : values)
        list.push_back({key, value});
    return list;
}

// {"format":1,"values":{"key":{"int":3},...}}: each value keeps the type it was written with.
std::string WebKeyValueStore::encode(const std::map<std::string, StoredValue>& values) {
    nlohmann::json all = nlohmann::json::object();
    for (const auto& entry : values) {
        nlohmann::json typed = nlohmann::json::object();
        // The type name becomes the key around the value, as in {"int":3}; decode() accepts
        // "bool", "int" and "string".
        std::visit([&](const auto& v) { typed[storedTypeName(entry.second)] = v; }, entry.second);
        all[entry.first] = std::move(typed);
    }
    return nlohmann::json{{"format", kFormat}, {"values", std::move(all)}}.dump();
}

bool WebKeyValueStore::decode(const std::string& text, std::map<std::string, StoredValue>& values,
                              std::string& error) {
    // The `false` turns exceptions off: malformed text gives a discarded value, tested next.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "not a JSON object";
        return false;
    }
    const auto format = doc.find("format");
    if (format == doc.end() || *format != kFormat) {
        error = "no format 1";
        return false;
    }
    const auto all = doc.find("values");
    if (all == doc.end() || !all->is_object()) {
        error = "no values object";
        return false;
    }
    // Values are gathered apart and moved over at the end, so a failure halfway leaves the
    // caller's map untouched. One bad value rejects the whole text.
    std::map<std::string, StoredValue> read;
    for (const auto& [key, typed] : all->items()) {
        if (!typed.is_object() || typed.size() != 1) {
            error = "value of '" + key + "' is not one typed value";
            return false;
        }
        const std::string type = typed.begin().key();
        const nlohmann::json& v = typed.begin().value();
        // The type name and the JSON kind must agree. {"int":2.5} is refused, and so is
        // {"int":3000000000}, which would not fit an int.
        if (type == "bool" && v.is_boolean()) {
            read[key] = v.get<bool>();
        } else if (type == "int" && v.is_number_integer() && v >= INT_MIN && v <= INT_MAX) {
            read[key] = v.get<int>();
        } else if (type == "string" && v.is_string()) {
            read[key] = v.get<std::string>();
        } else {
            error = "value of '" + key + "' is not a " + type;
            return false;
        }
    }
    values = std::move(read);
    return true;
}

}  // namespace engine
