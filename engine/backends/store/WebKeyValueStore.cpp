/*
 * Keeps a map of typed values in memory in step with one JSON text. The constructor decodes that
 * text into `values`, and find() and entries() answer from the map alone. setMany() reads the text
 * again, merges its entries into `values`, lays the keys in `unsaved` over what it read and writes
 * the result. `unsaved` empties only when a write succeeds, so a refused commit is carried by the
 * next one. Once the constructor sets isNewer, setMany() changes memory but neither reads nor
 * writes the slot.
 */
#include "WebKeyValueStore.h"

#include <climits>
#include <nlohmann/json.hpp>

#include "engine/JsonText.h"
#include "engine/Log.h"

namespace engine {

namespace {
// encode() stamps this number on each text; decode() reads values only up to it and reports a
// higher one with the values left out.
constexpr int kFormat = 1;
}  // namespace

WebKeyValueStore::WebKeyValueStore(std::unique_ptr<TextSlot> textSlot) : slot(std::move(textSlot)) {
    const std::optional<std::string> text = slot->read(kKey);
    if (!text) return;
    std::string error;
    Decoded decoded;
    if (!decode(*text, decoded, error)) {
        // Kept for a look rather than overwritten by the first save.
        const bool isKept = slot->write(kBrokenKey, *text);
        log("store: localStorage '%s' cannot be read (%s); starting afresh%s", kKey, error.c_str(),
            isKept ? ", the old text is kept under 'zelvonic.store.unreadable'"
                   : " (the old text could not be kept)");
        return;
    }
    if (decoded.format > kFormat) {
        isNewer = true;
        log("store: localStorage '%s' is of format %d, this build reads %d; it is left as it is "
            "and nothing is saved this run",
            kKey, decoded.format, kFormat);
        return;
    }
    for (const std::string& problem : decoded.problems)
        log("store: localStorage '%s': %s; that value is skipped and left as it is", kKey,
            problem.c_str());
    values = std::move(decoded.values);
}

std::string WebKeyValueStore::notice() const {
    return isNewer ? "Progress will not be kept" : "";
}

void WebKeyValueStore::setMany(const std::vector<KeyValueEntry>& entries) {
    // Each commit starts from what storage holds now, as another tab may have saved since, and
    // changes only the keys this one wrote: like a row of a database, not the whole text.
    Decoded stored;
    std::string error;
    const std::optional<std::string> text = isNewer ? std::nullopt : slot->read(kKey);
    if (!text || !decode(*text, stored, error) || stored.format != kFormat) stored = {};
    for (const KeyValueEntry& entry : entries) {
        const auto mine = values.find(entry.key);
        std::optional<StoredValue> base;
        if (mine != values.end()) base = mine->second;
        const auto there = stored.values.find(entry.key);
        // A key in `unsaved` holds a change storage lacks, so it goes on from memory. With 10 in
        // storage, adding 5 and then 2 in one call gives 15, then 17; starting from storage again
        // would give 12 and lose the 5.
        if (entry.merge != Merge::Replace && there != stored.values.end() &&
            !unsaved.count(entry.key)) {
            // A raise keeps the larger of the two; an addition counts from storage's.
            base = entry.merge == Merge::Add || !base
                       ? there->second
                       : mergedValue(base, {entry.key, there->second, Merge::Raise});
        }
        // Memory changes before the write, so find() gives the new value even when the write is
        // refused.
        values[entry.key] = mergedValue(base, entry);
        unsaved.insert(entry.key);
    }
    if (isNewer) return;
    for (const std::string& key : unsaved) {
        // The loop above put each of these keys in `values`, so at() finds it. A key that storage
        // holds in an unreadable form keeps that form in the text.
        if (!stored.unreadable.count(key)) stored.values[key] = values.at(key);
    }
    if (slot->write(kKey, encode(stored.values, stored.unreadable))) {
        unsaved.clear();
        return;
    }
    if (!hasReportedRefusal) {
        log("store: the browser refused to save (its storage is full?); progress from here on "
            "is kept only until the page closes");
    }
    // Not reset by a later success, so one store logs a refusal once at most.
    hasReportedRefusal = true;
}

// Another tab's save can show here only after setMany() raises or adds to the same key.
std::optional<StoredValue> WebKeyValueStore::find(const std::string& key) const {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

// The list is sorted by key, as the map is, and includes values that no write has stored yet.
std::vector<KeyValueEntry> WebKeyValueStore::entries() const {
    std::vector<KeyValueEntry> list;
    list.reserve(values.size());
    for (const auto& [key, value] : values)
        list.push_back({key, value});
    return list;
}

// {"format":1,"values":{"key":{"int":3},...}}: each value keeps the type it was written with.
std::string WebKeyValueStore::encode(const std::map<std::string, StoredValue>& values,
                                     const std::map<std::string, std::string>& unreadable) {
    nlohmann::json all = nlohmann::json::object();
    for (const auto& entry : values) {
        nlohmann::json typed = nlohmann::json::object();
        // The lambda goes through `entry` because a structured binding cannot be captured before
        // C++20.
        std::visit([&](const auto& v) { typed[storedTypeName(entry.second)] = v; }, entry.second);
        all[entry.first] = std::move(typed);
    }
    // These go in last, so an unreadable form wins over a value of the same key.
    for (const auto& [key, json] : unreadable)
        all[key] = parseJson(json);
    return nlohmann::json{{"format", kFormat}, {"values", std::move(all)}}.dump();
}

bool WebKeyValueStore::decode(const std::string& text, Decoded& decoded, std::string& error) {
    const nlohmann::json doc = parseJson(text);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "not a JSON object";
        return false;
    }
    const auto format = doc.find("format");
    // The range is checked on the JSON number, before get<int>() could narrow a large one into a
    // valid-looking format. 1.0 is refused too, being a float.
    if (format == doc.end() || !format->is_number_integer() || *format < 1 || *format > INT_MAX) {
        error = "no format number";
        return false;
    }
    // Filled apart and moved out on success, so `decoded` is unchanged when this returns false.
    Decoded read;
    read.format = format->get<int>();
    if (read.format > kFormat) {
        decoded = std::move(read);
        return true;  // a newer build's: its values are not this build's to read
    }
    const auto all = doc.find("values");
    if (all == doc.end() || !all->is_object()) {
        error = "no values object";
        return false;
    }
    for (const auto& [key, typed] : all->items()) {
        if (!typed.is_object() || typed.size() != 1) {
            read.problems.push_back("the value of '" + key + "' is not one typed value");
            read.unreadable[key] = typed.dump();
            continue;
        }
        const std::string type = typed.begin().key();
        const nlohmann::json& v = typed.begin().value();
        if (type == "bool" && v.is_boolean()) {
            read.values[key] = v.get<bool>();
        } else if (type == "int" && v.is_number_integer() && v >= INT_MIN && v <= INT_MAX) {
            read.values[key] = v.get<int>();
        } else if (type == "string" && v.is_string()) {
            read.values[key] = v.get<std::string>();
        } else {
            // {"int":3000000000} is past INT_MAX and ends here: the problem reads "is no int
            // (3000000000)", and the whole typed object is kept, not just the number.
            read.problems.push_back("the value of '" + key + "' is no " + type + " (" + v.dump() +
                                    ")");
            read.unreadable[key] = typed.dump();
        }
    }
    decoded = std::move(read);
    return true;
}

}  // namespace engine
