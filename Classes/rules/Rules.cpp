/*
 * Turns the text of a rules file into a checked Rules value, or into one message that says what is
 * wrong and where. Parser builds a tree of Json values from the text, and read walks that tree
 * through Reader, which checks the shape and range of each knob as it stores it. The first fault
 * ends the work at either stage, and parseRules puts the file's name before the message. loadRules
 * feeds it from a path, and shippedRules feeds it the built-in text once and keeps the result. The
 * preset tables must be read before the levels, whose parts are checked against the rows the
 * tables hold.
 */
#include "Rules.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

namespace rules {

namespace {

// A JSON value as the rules file needs it: numbers keep their text, objects their order.
struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    std::string text;  // a number's text, a string's value, or true / false
    std::vector<Json> items;
    // An object's keys and their values, side by side (a pair cannot hold the type it is in).
    std::vector<std::string> keys;
    // keys[k] names values[k]. The parser keeps a key given twice as two entries, so that
    // Reader::keys can see and refuse it.
    std::vector<Json> values;
};

// Nesting deeper than any rules file has is refused before it can exhaust the stack.
constexpr int kMaxDepth = 32;
// 1048576 bytes, compared with the file's size before any of it is read.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

// Recursive descent over the text with one shared cursor, i. Each method starts with i on the
// first character of its piece and on success leaves it just after the last one; on a fault i
// stays where reading stopped, and fail takes the place from it. The source is held by reference
// and must outlive the parser. After a fault the output may be partly filled.
class Parser {
  public:
    explicit Parser(const std::string& source) : s(source) {}

    // The whole text as one value, or false with `error` saying where and why.
    bool parse(Json& out) {
        skipSpace();
        if (!value(out, 0)) return false;
        skipSpace();
        if (i != s.size()) return fail("text after the end of the value");
        return true;
    }
    std::string error;

  private:
    bool fail(const std::string& why) {
        int line = 1;
        std::size_t lineStart = 0;
        for (std::size_t k = 0; k < i && k < s.size(); ++k) {
            if (s[k] == '\n') {
                ++line;
                lineStart = k + 1;
            }
        }
        error = "not JSON at line " + std::to_string(line) + ", column " +
                std::to_string(i - lineStart + 1) + ": " + why;
        return false;
    }
    void skipSpace() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
            ++i;
    }
    // Moves the cursor only on a match, so value can try one word after another from the same
    // place. What follows the word is not looked at here: in "truex" the "x" is refused by whoever
    // reads on.
    bool literal(const char* word) {
        const std::string w = word;
        if (s.compare(i, w.size(), w) != 0) return false;
        i += w.size();
        return true;
    }
    // The first character alone decides the kind, so nothing is ever read twice as two kinds. The
    // outermost value has depth 0 and each list or object adds one, so depth 32 is still read and
    // 33 is refused.
    bool value(Json& out, int depth) {
        if (depth > kMaxDepth) return fail("nested too deep");
        if (i >= s.size()) return fail("the text ends where a value should be");
        const char c = s[i];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            out.kind = Json::String;
            return string(out.text);
        }
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        for (const char* word : {"true", "false"}) {
            if (literal(word)) {
                out.kind = Json::Bool;
                out.text = word;
                return true;
            }
        }
        if (literal("null")) {
            out.kind = Json::Null;
            return true;
        }
        return fail("a value cannot start with '" + std::string(1, c) + "'");
    }
    // The text is checked and kept but not converted. Reader::integer can then tell 1.0 from 1,
    // and an error can quote the number as the file has it.
    bool number(Json& out) {
        const std::size_t start = i;
        auto digits = [&] {
            const std::size_t from = i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9')
                ++i;
            return i > from;
        };
        if (s[i] == '-') ++i;
        if (!digits()) return fail("a number needs digits");
        if (i < s.size() && s[i] == '.') {
            ++i;
            if (!digits()) return fail("a number needs digits after its point");
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            if (!digits()) return fail("a number needs digits in its exponent");
        }
        out.kind = Json::Number;
        out.text = s.substr(start, i - start);
        return true;
    }
    // Keys and values of the rules file are plain text; escapes are kept as they are written
    // but for \" and \\, which are read.
    bool string(std::string& out) {
        // Steps over the opening quote, which the caller has already seen.
        ++i;
        out.clear();
        while (i < s.size() && s[i] != '"') {
            // Read as unsigned, since a plain char may be signed and the bytes of non-ASCII text
            // would then be negative and pass for control characters.
            const auto c = static_cast<unsigned char>(s[i]);
            if (c < 0x20) return fail("a string holds a control character");
            if (c == '\\') {
                if (i + 1 >= s.size()) break;
                const char e = s[i + 1];
                // An escaped slash is read too, and becomes a plain slash.
                if (e == '"' || e == '\\' || e == '/') {
                    out += e;
                } else if (std::string("bfnrtu").find(e) != std::string::npos) {
                    // The backslash stays in the value, so an escaped n remains two characters.
                    // For a u escape only these two are handled here; the digits after it are
                    // copied as ordinary characters.
                    out += '\\';
                    out += e;
                } else {
                    return fail("a string holds an unknown escape");
                }
                // Both characters are passed at once, so an escaped quote does not end the string.
                i += 2;
                continue;
            }
            out += s[i++];
        }
        if (i >= s.size()) return fail("a string is not closed");
        ++i;
        return true;
    }
    bool array(Json& out, int depth) {
        out.kind = Json::Array;
        ++i;
        skipSpace();
        // The empty list is taken here because the loop below wants a value each time round. For
        // the same reason a comma before the closing bracket is refused: value then meets "]" and
        // cannot start with it.
        if (i < s.size() && s[i] == ']') {
            ++i;
            return true;
        }
        for (;;) {
            skipSpace();
            // The item is added first and filled in place. The reference stays good during the
            // call, since the nested value adds only to its own lists and not to this one.
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1)) return false;
            skipSpace();
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            if (i < s.size() && s[i] == ']') {
                ++i;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }
    bool object(Json& out, int depth) {
        out.kind = Json::Object;
        ++i;
        skipSpace();
        if (i < s.size() && s[i] == '}') {
            ++i;
            return true;
        }
        for (;;) {
            skipSpace();
            // This also refuses a comma before the closing brace, as the loop comes back here and
            // finds no quote.
            if (i >= s.size() || s[i] != '"') return fail("expected a key in quotes");
            std::string key;
            if (!string(key)) return false;
            skipSpace();
            if (i >= s.size() || s[i] != ':') return fail("expected ':' after a key");
            ++i;
            skipSpace();
            out.keys.push_back(key);
            out.values.emplace_back();
            if (!value(out.values.back(), depth + 1)) return false;
            skipSpace();
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            if (i < s.size() && s[i] == '}') {
                ++i;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    const std::string& s;
    std::size_t i = 0;
};

// A value as an error quotes it: short, and never the whole of a table.
std::string shown(const Json& v) {
    switch (v.kind) {
        case Json::Null:
            return "null";
        case Json::Bool:
        case Json::Number:
            return v.text;
        case Json::String:
            return "\"" + (v.text.size() > 40 ? v.text.substr(0, 40) + "..." : v.text) + "\"";
        case Json::Array:
            return "a list of " + std::to_string(v.items.size());
        case Json::Object:
            return "an object";
    }
    return "?";
}

// Reads the knobs out of the parsed file; the first fault ends the reading with its key.
class Reader {
  public:
    std::string error;

    // Keeps the first message and drops later ones, and gives false so that a check can return it
    // directly. The key is the full path to the knob, such as levels.from[2].
    bool fail(const std::string& key, const std::string& why) {
        if (error.empty()) error = "\"" + key + "\": " + why;
        return false;
    }

    // The object at `key` holds exactly these keys.
    bool keys(const Json& v, const std::string& key, std::initializer_list<const char*> names) {
        // Three checks in turn: each key in the file is known, none is repeated, and none of the
        // names is missing. Once this gives true, at may be used for the names listed. Adding a
        // knob means adding its name here as well as reading it.
        if (v.kind != Json::Object) return fail(key, "must be an object, got " + shown(v));
        for (std::size_t m = 0; m < v.keys.size(); ++m) {
            const std::string& name = v.keys[m];
            bool known = false;
            for (const char* n : names)
                known = known || name == n;
            if (!known) return fail(join(key, name), "unknown key");
            for (std::size_t k = 0; k < m; ++k) {
                if (v.keys[k] == name) return fail(join(key, name), "given twice");
            }
        }
        for (const char* n : names) {
            if (!find(v, n)) return fail(join(key, n), "missing");
        }
        return true;
    }

    static const Json* find(const Json& object, const std::string& name) {
        for (std::size_t k = 0; k < object.keys.size(); ++k) {
            if (object.keys[k] == name) return &object.values[k];
        }
        return nullptr;
    }
    // Only for a name that keys has already confirmed in this object: the result of find is used
    // without a test for null.
    static const Json& at(const Json& object, const std::string& name) {
        return *find(object, name);
    }
    static std::string join(const std::string& key, const std::string& name) {
        return key.empty() ? name : key + "." + name;
    }
    static std::string item(const std::string& key, std::size_t index) {
        return key + "[" + std::to_string(index) + "]";
    }

    // Takes whole numbers in plain digits only, so 1.0 and 1e3 are refused although their values
    // are whole. The number is held in a long long until its range is checked: 3000000000 is
    // refused by the range instead of being cut down to an int. out is written only on success.
    bool integer(const Json& v, const std::string& key, int lo, int hi, int& out) {
        long long n = 0;
        const char* end = v.text.data() + v.text.size();
        const bool whole = v.kind == Json::Number &&
                           v.text.find_first_of(".eE") == std::string::npos &&
                           std::from_chars(v.text.data(), end, n).ptr == end;
        if (!whole || n < lo || n > hi) {
            return fail(key, "must be an integer from " + std::to_string(lo) + " to " +
                                 std::to_string(hi) + ", got " + shown(v));
        }
        out = static_cast<int>(n);
        return true;
    }

    // Checks the kind and the length together. A caller may index items up to the least length
    // once this has passed.
    bool list(const Json& v, const std::string& key, std::size_t least, std::size_t most) {
        const std::string size = least == most
                                     ? std::to_string(least)
                                     : std::to_string(least) + " to " + std::to_string(most);
        if (v.kind != Json::Array || v.items.size() < least || v.items.size() > most)
            return fail(key, "must be a list of " + size + ", got " + shown(v));
        return true;
    }

    // The length wanted comes from the array passed in, so a list in the file must match the size
    // declared in Rules.
    template <std::size_t N>
    bool integers(const Json& v, const std::string& key, int lo, int hi, std::array<int, N>& out) {
        if (!list(v, key, N, N)) return false;
        for (std::size_t k = 0; k < N; ++k) {
            if (!integer(v.items[k], item(key, k), lo, hi, out[k])) return false;
        }
        return true;
    }

    // A pattern: 8 cells of widths 0..4 that are whole bars, at least one of them.
    bool row(const Json& v, const std::string& key, Row& out) {
        std::array<int, kCols> cells{};
        if (!integers(v, key, 0, kMaxWidth, cells)) return false;
        for (int c = 0; c < kCols; ++c)
            out[static_cast<std::size_t>(c)] = cells[static_cast<std::size_t>(c)];
        // Takes runs of equal cells and wants each to divide into bars of its width. Four cells of
        // width 2 pass as two bars; four cells of width 3 fail, as 4 % 3 is 1. Empty cells are
        // skipped by the test on w, which also keeps the remainder from dividing by zero.
        for (int c = 0; c < kCols;) {
            const int w = out[static_cast<std::size_t>(c)];
            int run = 1;
            while (c + run < kCols && out[static_cast<std::size_t>(c + run)] == w)
                ++run;
            if (w > 0 && run % w != 0) {
                return fail(key, "a run of " + std::to_string(run) + " cells of width " +
                                     std::to_string(w) + " is not whole bars");
            }
            c += run;
        }
        if (out == Row{}) return fail(key, "must hold a bar");
        return true;
    }

    // The file may give fewer rows than the array holds. rows tells how many were read, and part
    // needs it to keep its ranges off the entries after them.
    bool table(const Json& v, const std::string& key, PresetTable& out, int& rows) {
        if (!list(v, key, 1, kPresetRowCount)) return false;
        rows = static_cast<int>(v.items.size());
        for (std::size_t k = 0; k < v.items.size(); ++k) {
            if (!row(v.items[k], item(key, k), out[k])) return false;
        }
        return true;
    }

    // A part of a table: rows `from` to `to` of it, holding two different patterns, since a
    // draw never repeats the pattern drawn last, and one that is not a full row, since full
    // rows clear as they come and a board kept high on them would never rest.
    bool part(const Json& v, const std::string& key, const PresetTable& table, int rows,
              const char* tableKey, IndexRange& out) {
        std::array<int, 2> ends{};
        if (!integers(v, key, 0, kPresetRowCount - 1, ends)) return false;
        out = {ends[0], ends[1]};
        if (out.from > out.to || out.to >= rows) {
            return fail(key, "must be rows of " + std::string(tableKey) + " (0 to " +
                                 std::to_string(rows - 1) + "), first to last, got [" +
                                 std::to_string(out.from) + ", " + std::to_string(out.to) + "]");
        }
        const auto at = [&](int k) -> const Row& { return table[static_cast<std::size_t>(k)]; };
        bool different = false;
        bool notFull = false;
        for (int k = out.from; k <= out.to; ++k) {
            // Comparing with the first row is enough: if any two rows of the part differ, at least
            // one of them differs from the first. A part of a single row therefore fails. Without
            // this check nextPattern, which draws until the pattern changes, could loop forever.
            different = different || at(k) != at(out.from);
            notFull = notFull || !isFullRow(at(k));
        }
        if (!different)
            return fail(key,
                        "must hold two different patterns (a draw never repeats the last one)");
        if (!notFull)
            return fail(key, "must hold a row that is not full (full rows clear at once)");
        return true;
    }

    bool bound(const Json& v, const std::string& key, PressureBound& out) {
        return keys(v, key, {"from", "height"}) &&
               integer(at(v, "from"), join(key, "from"), 0, kMaxScoreBound, out.from) &&
               integer(at(v, "height"), join(key, "height"), 0, kRows, out.height);
    }

    static constexpr int kMaxScoreBound = 1000000000;
    static constexpr int kMaxGames = 1000000;
};

// Fills r section by section in a fixed order, which also decides which fault is reported when
// there are several. Each section calls keys before at, and the conditions rely on stopping at the
// first failure. When this gives false, r is partly filled and must not be used.
bool read(const Json& file, Rules& r, Reader& in) {
    if (!in.keys(file, "",
                 {"levels", "pressure", "cells", "tableChoice", "fixedRun", "revive", "aids",
                  "presets", "fixedSets"})) {
        return false;
    }
    const int most = Reader::kMaxScoreBound;
    const int games = Reader::kMaxGames;
    // The tables first: the parts of the levels name their rows.
    const Json& presets = Reader::at(file, "presets");
    int normalRows = 0;
    int hardRows = 0;
    if (!in.keys(presets, "presets", {"normal", "hard"}) ||
        !in.table(Reader::at(presets, "normal"), "presets.normal", r.presetsNormal, normalRows) ||
        !in.table(Reader::at(presets, "hard"), "presets.hard", r.presetsHard, hardRows)) {
        return false;
    }
    const Json& sets = Reader::at(file, "fixedSets");
    // The length is checked before it is stored as the count, which is the upper end of the draw
    // in startFixedRun, and before it indexes the sets.
    if (!in.list(sets, "fixedSets", 1, kMaxFixedSets)) return false;
    r.fixedSets.count = static_cast<int>(sets.items.size());
    for (std::size_t k = 0; k < sets.items.size(); ++k) {
        const std::string key = Reader::item("fixedSets", k);
        if (!in.list(sets.items[k], key, kFixedSetRows, kFixedSetRows)) return false;
        for (std::size_t j = 0; j < kFixedSetRows; ++j) {
            if (!in.row(sets.items[k].items[j], Reader::item(key, j), r.fixedSets.sets[k][j]))
                return false;
        }
    }

    const Json& levels = Reader::at(file, "levels");
    // The dip bound is compared with a draw of 0 to 1000, so -1 turns the dips off and 1000 lets
    // every draw dip from level 2 up.
    if (!in.keys(levels, "levels", {"from", "normalParts", "hardPart", "dipAtMost"}) ||
        !in.integers(Reader::at(levels, "from"), "levels.from", 1, most, r.levelFrom) ||
        !in.integer(Reader::at(levels, "dipAtMost"), "levels.dipAtMost", -1, 1000, r.dipAtMost)) {
        return false;
    }
    // Each bound must be strictly above the one before; two equal bounds are refused as well.
    for (std::size_t k = 1; k < r.levelFrom.size(); ++k) {
        if (r.levelFrom[k] <= r.levelFrom[k - 1]) {
            return in.fail(Reader::item("levels.from", k), "must be above the bound before it (" +
                                                               std::to_string(r.levelFrom[k - 1]) +
                                                               "), got " +
                                                               std::to_string(r.levelFrom[k]));
        }
    }
    // One part for each level, where index k serves level k + 1. The hard table below has a single
    // part for all levels.
    const Json& parts = Reader::at(levels, "normalParts");
    if (!in.list(parts, "levels.normalParts", kLevels, kLevels)) return false;
    for (std::size_t k = 0; k < kLevels; ++k) {
        if (!in.part(parts.items[k], Reader::item("levels.normalParts", k), r.presetsNormal,
                     normalRows, "presets.normal", r.normalParts[k])) {
            return false;
        }
    }
    if (!in.part(Reader::at(levels, "hardPart"), "levels.hardPart", r.presetsHard, hardRows,
                 "presets.hard", r.hardPart)) {
        return false;
    }

    const Json& pressure = Reader::at(file, "pressure");
    if (!in.keys(pressure, "pressure", {"from", "height", "earlyGames", "earlySteps"}) ||
        !in.integer(Reader::at(pressure, "from"), "pressure.from", 0, most, r.pressure.from) ||
        !in.integer(Reader::at(pressure, "height"), "pressure.height", 0, kRows,
                    r.pressure.height) ||
        !in.integer(Reader::at(pressure, "earlyGames"), "pressure.earlyGames", 0, games,
                    r.earlyPressureGames)) {
        return false;
    }
    const Json& steps = Reader::at(pressure, "earlySteps");
    if (!in.list(steps, "pressure.earlySteps", kEarlyPressureSteps, kEarlyPressureSteps))
        return false;
    for (std::size_t k = 0; k < kEarlyPressureSteps; ++k) {
        if (!in.bound(steps.items[k], Reader::item("pressure.earlySteps", k), r.earlyPressure[k]))
            return false;
    }

    const Json& cells = Reader::at(file, "cells");
    // The bomb bound is compared with a draw of 0 to 100 by "at most", so -1 gives no bombs and
    // 100 makes each bar cell a bomb.
    if (!in.keys(cells, "cells", {"bombAtMost", "colourWeights"}) ||
        !in.integer(Reader::at(cells, "bombAtMost"), "cells.bombAtMost", -1, 100, r.bombAtMost) ||
        !in.integers(Reader::at(cells, "colourWeights"), "cells.colourWeights", 0, kMaxColourWeight,
                     r.colourWeights)) {
        return false;
    }
    // One draw of 1..the weights' sum picks a colour, each as often as its weight says.
    r.colourDraws = 0;
    // Writes each colour into the table as many times as its weight. Weights of 2, 0, 3 and then
    // zeros give 1, 1, 3, 3, 3 and a colourDraws of 5, and drawColour picks an entry with a draw
    // of 1 to 5, less one.
    for (int colour = 1; colour <= kColours; ++colour) {
        for (int k = 0; k < r.colourWeights[static_cast<std::size_t>(colour - 1)]; ++k)
            r.colourByDraw[static_cast<std::size_t>(r.colourDraws++)] =
                static_cast<std::int8_t>(colour);
    }
    // With no weight at all the table would have no entry for drawColour to pick.
    if (r.colourDraws == 0) return in.fail("cells.colourWeights", "must give some colour a weight");

    const Json& choice = Reader::at(file, "tableChoice");
    // The random hard chance goes up to 101 because it is compared by "less than" with a draw of 0
    // to 100: 0 never happens, 100 still misses on a draw of 100, and 101 is certain. The chance
    // of a fixed run below works the same way.
    if (!in.keys(choice, "tableChoice",
                 {"firstGames", "hardBest", "hardSharePercent", "randomHardAfter",
                  "randomHardChance", "onBestChance"}) ||
        !in.integer(Reader::at(choice, "firstGames"), "tableChoice.firstGames", 0, games,
                    r.firstGames) ||
        !in.integer(Reader::at(choice, "hardBest"), "tableChoice.hardBest", 0, most, r.hardBest) ||
        !in.integer(Reader::at(choice, "hardSharePercent"), "tableChoice.hardSharePercent", 0, 100,
                    r.hardSharePercent) ||
        !in.integer(Reader::at(choice, "randomHardAfter"), "tableChoice.randomHardAfter", 0, games,
                    r.randomHardAfter) ||
        !in.integer(Reader::at(choice, "randomHardChance"), "tableChoice.randomHardChance", 0, 101,
                    r.randomHardChance) ||
        !in.integer(Reader::at(choice, "onBestChance"), "tableChoice.onBestChance", 0, 101,
                    r.onBestChance)) {
        return false;
    }

    const Json& fixed = Reader::at(file, "fixedRun");
    // A run needs at least one row and cannot have more than a set holds, since nextPattern
    // indexes the set up to this number.
    if (!in.keys(fixed, "fixedRun", {"chance", "firstGamesChance", "afterBigCombo", "rows"}) ||
        !in.integer(Reader::at(fixed, "chance"), "fixedRun.chance", 0, 101, r.fixedChance) ||
        !in.integer(Reader::at(fixed, "firstGamesChance"), "fixedRun.firstGamesChance", 0, 101,
                    r.firstGamesFixedChance) ||
        !in.integer(Reader::at(fixed, "afterBigCombo"), "fixedRun.afterBigCombo", 0, 101,
                    r.afterBigCombo) ||
        !in.integer(Reader::at(fixed, "rows"), "fixedRun.rows", 1, kFixedSetRows, r.fixedRunRows)) {
        return false;
    }

    const Json& revive = Reader::at(file, "revive");
    if (!in.keys(revive, "revive", {"clearsBottomRows"}) ||
        !in.integer(Reader::at(revive, "clearsBottomRows"), "revive.clearsBottomRows", 0, kRows,
                    r.reviveRows)) {
        return false;
    }
    const Json& aids = Reader::at(file, "aids");
    return in.keys(aids, "aids", {"undos", "hints"}) &&
           in.integer(Reader::at(aids, "undos"), "aids.undos", 0, 999, r.startUndos) &&
           in.integer(Reader::at(aids, "hints"), "aids.hints", 0, 999, r.startHints);
}

}  // namespace

// Both stages report in one form, the name first: a fault of syntax then gives line and column,
// and a fault of content gives the key. The text needs to last only for this call, as the result
// holds its own values.
std::variant<Rules, std::string> parseRules(const std::string& text, const std::string& name) {
    Json file;
    Parser parser(text);
    if (!parser.parse(file)) return name + ": " + parser.error;
    // Rules are large enough to keep off the stack while they are read.
    auto r = std::make_unique<Rules>();
    Reader in;
    if (!read(file, *r, in)) return name + ": " + in.error;
    return *r;
}

std::variant<Rules, std::string> loadRules(const std::string& path) {
    std::error_code failed;
    // The error code keeps these file system calls from throwing. A missing path is not a folder,
    // so it goes on to the open below and fails there.
    if (std::filesystem::is_directory(path, failed)) return path + ": is a folder, not a file";
    std::ifstream file(path, std::ios::binary);
    if (!file) return path + ": cannot be read";
    const std::uintmax_t size = std::filesystem::file_size(path, failed);
    // When the size cannot be told the limit is passed over and the file is read anyway.
    if (!failed && size > kMaxFileBytes) return path + ": larger than 1 MB";
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return path + ": cannot be read";
    return parseRules(text.str(), path);
}

// The rules are parsed on the first call and live until the program ends, so references into them
// stay good. Being local to the function matters: RowTables.cpp binds its tables through this call
// during static initialisation, when a global in this file might not have been built yet.
const Rules& shippedRules() {
    static const Rules shipped = [] {
        auto read = parseRules(shippedRulesText(), "rules.json (built in)");
        if (const std::string* error = std::get_if<std::string>(&read)) {
            // The build's own file: only a broken commit gets here, and every test stops.
            std::fprintf(stderr, "%s\n", error->c_str());
            std::abort();
        }
        return std::get<Rules>(read);
    }();
    return shipped;
}

}  // namespace rules
