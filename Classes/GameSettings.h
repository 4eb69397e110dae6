// Settings the shells hand to the game (command-line flags with environment fallbacks).
// Plain values, set once at start-up before the game runs; the game only reads them.
#pragma once

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

#include "rules/Rules.h"

struct GameSettings {
    // The host of the app's store page, e.g. "play.google.com".
    std::string storeHost = "play.google.com";
    // The rules the game plays by: the shipped ones, but in the headless runner, which may
    // name a designer's file. Set before the game screen opens, and kept as long as it runs.
    const rules::Rules* rules = &rules::shippedRules();

    static GameSettings& current() {
        static GameSettings settings;
        return settings;
    }

    // A host name and nothing else (letters, digits, dots, dashes and a port's colon): a setting
    // must not be able to turn the store page into another URL (a path, a query, credentials).
    static bool isPlainHost(const std::string& host) {
        if (host.empty() || host.size() > 253) return false;
        for (char ch : host) {
            const auto c = static_cast<unsigned char>(ch);
            if (!std::isalnum(c) && ch != '.' && ch != '-' && ch != ':') return false;
        }
        return true;
    }

    // The random generator's seed as both shells take it: plain decimal digits, no sign or
    // blank, from 0 to 4294967295. None for anything else.
    static constexpr const char* seedForm = "a whole number from 0 to 4294967295";
    static std::optional<std::uint32_t> parseSeed(const std::string& text) {
        if (text.empty() || text.size() > 10 ||
            text.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        const unsigned long long value = std::stoull(text);
        if (value > UINT32_MAX) return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }
};
