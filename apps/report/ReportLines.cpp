/*
 * Turns plain values of a played game into lines of comma-separated text and reads a game's start
 * back from such a file. The append functions add to a string the caller owns, in the order of the
 * column lists below, and the caller picks the header that matches whether it passes a policy. A
 * stretch is begun with the counters of that moment and later measured by countStretch against
 * newer ones, which also decides whether it deserves a line. readGameStart finds the start's
 * columns by their header names and reports a failure through its error text.
 */
#include "ReportLines.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace report {

namespace {
// appendGameLine writes its values in exactly this order, and readGameStart looks for seven of
// these names. A column added or moved here needs the same change there.
constexpr const char* kGameColumns =
    "seed,bot_seed,game,start_best,start_undos,start_hints,start_records,score,high_score,moves,"
    "seconds,hints,undos,revives,most_combo,rows_cleared,end_height,capped,bombs,fixed_runs";
// The order appendMoveLine writes in; the two change together.
constexpr const char* kMoveColumns =
    "seed,game,move,kind,row,col,cells,points,combo,rows_cleared,height,fixed_mode,"
    "hard_preset,bombs,presets";

// Callers cast an int to long long because a plain int would convert equally well to either
// overload and not compile.
void field(std::string& out, long long value) {
    out += std::to_string(value);
    out += ',';
}
// Kept apart for the player's stream, which may be above what a long long holds.
void field(std::string& out, std::uint64_t value) {
    out += std::to_string(value);
    out += ',';
}

// The caller leaves the last column without a comma, so a policy brings its own. With an empty
// policy the line has no extra column and fits the Columns::Bot header.
void endLine(std::string& out, std::string_view policy) {
    if (!policy.empty()) {
        out += ',';
        out += policy;
    }
    out += '\n';
}

// A whole decimal number of the field, from 0 to `most`.
std::optional<unsigned long long> wholeNumber(const std::string& text, unsigned long long most) {
    // Twenty digits is the length of the largest 64-bit value, 18446744073709551615. The digit
    // check is needed because strtoull would also take leading spaces and a minus sign.
    if (text.empty() || text.size() > 20 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number. Twenty nines pass the length check and are caught this way.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || v > most) return std::nullopt;
    return v;
}
}  // namespace

const std::string& gameHeader(Columns columns) {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::string bot = std::string(kGameColumns) + "\n";
    static const std::string withPolicy = std::string(kGameColumns) + ",policy\n";
    return columns == Columns::Bot ? bot : withPolicy;
}

const std::string& moveHeader(Columns columns) {
    static const std::string bot = std::string(kMoveColumns) + "\n";
    static const std::string withPolicy = std::string(kMoveColumns) + ",policy\n";
    return columns == Columns::Bot ? bot : withPolicy;
}

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream parts(line);
    while (std::getline(parts, field, ','))
        fields.push_back(field);
    // getline gives no last field after a closing comma: "a,b," yields "a" and "b", and this adds
    // the empty third. An empty line yields no fields.
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

void appendGameLine(std::string& out, const GameLine& l, std::string_view policy) {
    field(out, static_cast<long long>(l.start.seed));
    field(out, l.start.stream);
    for (const int v : {l.game, l.start.best, l.start.undos, l.start.hints, l.start.records,
                        l.score, l.highScore, l.moves})
        field(out, static_cast<long long>(v));
    // As a stream writes a double by default: six significant digits, no trailing zeros.
    char seconds[32];
    // For example 12.3456789 becomes 12.3457 and 0 becomes 0.
    std::snprintf(seconds, sizeof seconds, "%g", l.seconds);
    out += seconds;
    out += ',';
    for (const int v : {l.hints, l.undos, l.revives, l.mostCombo, l.rowsCleared, l.endHeight,
                        l.capped ? 1 : 0, l.bombs})
        field(out, static_cast<long long>(v));
    // The last column of its own, so it takes no comma; endLine closes the line.
    out += std::to_string(l.fixedRuns);
    endLine(out, policy);
}

void appendMoveLine(std::string& out, const MoveLine& l, std::string_view policy) {
    field(out, static_cast<long long>(l.seed));
    field(out, static_cast<long long>(l.game));
    field(out, static_cast<long long>(l.move));
    // The kind and the presets go in as they are, so neither may hold a comma or a newline, which
    // would shift the columns.
    out += l.kind;
    out += ',';
    if (l.slide) {
        field(out, static_cast<long long>(l.slide->row));
        field(out, static_cast<long long>(l.slide->col));
        field(out, static_cast<long long>(l.slide->cells));
    } else {
        // Three empty fields stand for row, col and cells, so a line without a slide has as many
        // columns as one with it.
        out += ",,,";
    }
    for (const int v :
         {l.points, l.combo, l.rows, l.height, l.fixedMode ? 1 : 0, l.hardPreset ? 1 : 0, l.bombs})
        field(out, static_cast<long long>(v));
    out += l.presets;
    endLine(out, policy);
}

Stretch beginStretch(std::string_view kind, const Counters& now) {
    Stretch s;
    // A view, not a copy: the text passed as kind has to outlive the stretch.
    s.kind = kind;
    s.from = now;
    return s;
}

Stretch beginMove(std::string_view kind, const Slide& slide, const Counters& now) {
    Stretch s = beginStretch(kind, now);
    s.slide = slide;
    s.isAlwaysWritten = true;
    // Zeroed after beginStretch copied the counters, so what the last move left is not subtracted.
    // With an old combo of 3 and a new one of 2, the move counts 2, not a negative number.
    s.from.combo = 0;
    s.from.rows = 0;
    return s;
}

std::optional<StretchCounts> countStretch(const Stretch& s, const Counters& now, bool drewPresets) {
    StretchCounts c;
    c.points = now.score - s.from.score;
    // The combo and row counters can fall back to 0 during a stretch that is not a move, which
    // would give a negative difference: from 3 to 0 counts as 0. Points and bombs are plain
    // differences.
    c.combo = std::max(0, now.combo - s.from.combo);
    c.rows = std::max(0, now.rows - s.from.rows);
    c.bombs = now.bombs - s.from.bombs;
    // The combo alone does not earn a line, so it is not tested here.
    if (!s.isAlwaysWritten && c.points == 0 && c.rows == 0 && c.bombs == 0 && !drewPresets)
        return std::nullopt;
    return c;
}

std::optional<StartRead> readGameStart(const std::string& file, std::uint32_t seed,
                                       std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read " + file;
        return std::nullopt;
    }
    std::string line;
    // On an empty file the line stays empty, and the search below then reports the first column as
    // missing.
    std::getline(in, line);
    const std::vector<std::string> header = splitFields(line);
    // The order matters: at[1] is read as the stream, and at[2] onwards pair with the values array
    // below.
    const char* const needed[] = {"seed",        "bot_seed",    "game",         "start_best",
                                  "start_undos", "start_hints", "start_records"};
    std::vector<std::size_t> at;
    for (const char* name : needed) {
        const auto found = std::find(header.begin(), header.end(), name);
        if (found == header.end()) {
            error = file + ": line 1: no column " + name;
            return std::nullopt;
        }
        at.push_back(static_cast<std::size_t>(found - header.begin()));
    }
    // A report of the bot has no policy column.
    const auto policyColumn = std::find(header.begin(), header.end(), "policy");
    for (int number = 2; std::getline(in, line); ++number) {
        const std::vector<std::string> fields = splitFields(line);
        if (fields.empty() || fields[0] != std::to_string(seed)) continue;
        StartRead read;
        read.where = file + ": line " + std::to_string(number) + ": ";
        // Checked before any column is indexed, since the positions in at come from the header and
        // could lie past the end of a short line.
        if (fields.size() != header.size()) {
            error = read.where + std::to_string(fields.size()) + " fields, the header has " +
                    std::to_string(header.size());
            return std::nullopt;
        }
        read.start.seed = seed;
        const auto stream = wholeNumber(fields[at[1]], UINT64_MAX);
        if (!stream) {
            error = read.where + "bot_seed is not a whole number: " + fields[at[1]].substr(0, 40);
            return std::nullopt;
        }
        read.start.stream = *stream;
        // Same order as the last five names in needed, so values[i] belongs to column at[i + 2].
        int* const values[] = {&read.start.game, &read.start.best, &read.start.undos,
                               &read.start.hints, &read.start.records};
        for (std::size_t i = 0; i < 5; ++i) {
            const auto v = wholeNumber(fields[at[i + 2]], INT32_MAX);
            // The game number, at i == 0, starts from 1; the others may be 0. The INT32_MAX limit
            // above keeps the cast to int exact.
            if (!v || (i == 0 && *v < 1)) {
                error = read.where + needed[i + 2] +
                        " is not a count: " + fields[at[i + 2]].substr(0, 40);
                return std::nullopt;
            }
            *values[i] = static_cast<int>(*v);
        }
        if (policyColumn != header.end())
            read.policy = fields[static_cast<std::size_t>(policyColumn - header.begin())];
        return read;
    }
    error = file + ": no game of seed " + std::to_string(seed);
    return std::nullopt;
}

}  // namespace report
