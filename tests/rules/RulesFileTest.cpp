// The rules file: the program's built-in rules are the shipped file, a variant file changes the
// game as it says, and a bad file is refused with one line naming the file, the key and why.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "rules/Compact.h"
#include "rules/Game.h"
#include "rules/Play.h"
#include "rules/Rules.h"

using namespace rules;

namespace {

// Opened in binary so that line endings come through unchanged, because the first test compares
// this text with the built-in text byte for byte.
std::string shippedText() {
    std::ifstream file(SHIPPED_RULES, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The text with `from` (found exactly once) replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // When nothing is found, `at` is npos and `at + 1` wraps to 0, so the second search covers the
    // whole text, also finds nothing, and only the first expectation fails. The replacement is
    // guarded because replacing at npos would throw. Failing on a second match keeps an edit from
    // landing on the wrong key.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from << " is there twice";
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// One edit to the shipped text. Everything else stays as shipped, so a changed outcome can be put
// down to that edit. `from` must match the file's spacing and line breaks exactly.
std::string variant(const std::string& from, const std::string& to) {
    return replaced(shippedText(), from, to);
}

// For texts that should be accepted. A refusal is recorded as a failure with its message, and the
// shipped rules are returned so that the calling test still has a usable value to go on with.
Rules rulesOf(const std::string& text) {
    auto read = parseRules(text, "variant.json");
    if (const std::string* error = std::get_if<std::string>(&read)) {
        ADD_FAILURE() << *error;
        return shippedRules();
    }
    return std::get<Rules>(read);
}

// For texts that should be refused. The name given here is the prefix of every expected message,
// and the placeholder for an accepted text equals none of them, so a bad text that gets through
// fails the comparison.
std::string errorOf(const std::string& text) {
    auto read = parseRules(text, "rules.json");
    const std::string* error = std::get_if<std::string>(&read);
    return error ? *error : "(read without an error)";
}

}  // namespace

// The two copies are compared as text and then as parsed values, so a difference in layout shows
// up as well as one in meaning.
TEST(RulesFile, TheBuiltInRulesAreTheShippedFile) {
    EXPECT_EQ(std::string(shippedRulesText()), shippedText());
    auto read = loadRules(SHIPPED_RULES);
    // The message after << is evaluated only when the assertion fails. That matters because asking
    // for the string while the variant holds Rules would throw.
    ASSERT_TRUE(std::holds_alternative<Rules>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<Rules>(read), shippedRules());
    // A game that names no rules plays the shipped ones.
    EXPECT_EQ(Game{}.rules, &shippedRules());
    // These checks compare addresses, not contents: a game points at its rules, so a Rules object
    // handed to a game has to outlive it.
    SeededGenerator gen(1);
    EXPECT_EQ(newGame(gen).rules, &shippedRules());
}

// Pressure from 400 points: a late game of 450 points on a low board gets a pressure row where
// the shipped rules give none, and the game keeps the rules it was opened with.
TEST(RulesFile, AVariantsPressureStartsWhereItSays) {
    // The score of 450 lies between the two bounds: above 400, where this variant starts, and
    // below the shipped 501.
    const Rules early =
        rulesOf(variant(R"("from": 501, "height": 5)", R"("from": 400, "height": 5)"));
    for (const Rules* rules : {&shippedRules(), &early}) {
        // Both rounds use the same seed and the same board, which leaves the rules as the only
        // difference between them.
        SeededGenerator gen(3);
        Game game = openGame(Grid{}, true, 10, 450, 1000, gen, *rules);
        ASSERT_EQ(game.rules, rules);
        // The grid and the bar list describe the same board and have to be set together: one bar
        // of width 1 at row 0, column 0, with its id taken from the board's own counter.
        game.board.grid[0] = {1, 0, 0, 0, 0, 0, 0, 0};
        game.board.bars = {{game.board.nextId++, 0, 0, 1, 1, false}};
        play(game, Tick{}, gen);
        EXPECT_EQ(game.rowDue, rules == &early) << (rules == &early ? "variant" : "shipped");
    }
}

// Each knob where the game reads it: the cells' chances, the revive, the levels' points, the
// fixed runs and the table for a new player.
TEST(RulesFile, AVariantChangesWhatItNames) {
    {  // every cell a bomb of colour 4
        // The bomb draw runs from 0 to 100, so a limit of 100 accepts every number. Only the
        // fourth weight is above zero, which leaves colour 4 as the one possible colour. The raw
        // strings span two lines and include the file's indentation.
        const Rules r = rulesOf(variant(R"("bombAtMost": 3,
        "colourWeights": [1, 1, 1, 1, 1])",
                                        R"("bombAtMost": 100,
        "colourWeights": [0, 0, 0, 7, 0])"));
        SeededGenerator gen(8);
        const Game game = newGame(gen, 4, 0, r);
        for (int cell : game.preview) {
            // Empty cells are 0 and carry neither a bomb nor a colour, so they are passed over.
            if (cell == 0) continue;
            EXPECT_TRUE(isBombCell(cell)) << cell;
            EXPECT_EQ(colorOfCell(cell), 4) << cell;
        }
        // The opening board's bars are checked too, since their colours must follow the same
        // weights as the preview's.
        for (const Bar& bar : game.board.bars)
            EXPECT_EQ(bar.color, 4);
    }
    {  // the revive empties six rows
        // Each of the ten rows gets one bar of width 4 in columns 0 to 3, so no row is full and
        // none clears by itself. Emptying six rows therefore leaves exactly four bars.
        const Rules r = rulesOf(variant(R"("clearsBottomRows": 4)", R"("clearsBottomRows": 6)"));
        SeededGenerator gen(2);
        Game game = openGame(Grid{}, true, 10, 0, 0, gen, r);
        for (int row = 0; row < kRows; ++row)
            game.board.grid[row] = {4, 4, 4, 4, 0, 0, 0, 0};
        // The bars dealt at opening are dropped first; otherwise the list would hold bars that the
        // overwritten grid no longer shows.
        game.board.bars.clear();
        for (int row = 0; row < kRows; ++row)
            game.board.bars.push_back({game.board.nextId++, row, 0, 4, 1, false});
        play(game, Revive{}, gen);
        EXPECT_EQ(game.board.bars.size(), 4u);
        EXPECT_EQ(emptyRowCount(game.board.grid), 6);
    }
    {  // level 2 from 10 points: a move's outcome at 20 points scores at level 2
        const Rules r = rulesOf(variant("[50, 400, 800]", "[10, 400, 800]"));
        EXPECT_EQ(levelOf(20, r), 2);
        EXPECT_EQ(levelOf(20), 1);
        Board board;
        // Row 0 lacks only column 7. The single bar in row 1 moves from column 0 to column 7,
        // falls into the gap and completes the row, giving one clearing pass.
        board.grid[0] = {1, 1, 1, 1, 1, 1, 1, 0};
        for (int c = 0; c < 7; ++c)
            board.bars.push_back({board.nextId++, 0, c, 1, 1, false});
        board.grid[1] = {1, 0, 0, 0, 0, 0, 0, 0};
        board.bars.push_back({board.nextId++, 1, 0, 1, 1, false});
        const auto compact = toCompact(board);
        ASSERT_TRUE(compact);
        // Each call gets its own copy of the board, so both moves start from the same position.
        CompactBoard shipped = *compact;
        CompactBoard varied = *compact;
        const int id = board.bars.back().id;
        const MoveOutcome a = playOutcome(shipped, {id, 7}, 20);
        const MoveOutcome b = playOutcome(varied, {id, 7}, 20, r);
        ASSERT_EQ(a.combo, 1);
        // A pass's points are multiplied by the level, so the same move at 20 points is worth
        // twice as much at level 2 as at level 1.
        EXPECT_EQ(b.points, 2 * a.points);
    }
    {  // fixed runs of two rows, and the first five games without the hard table
        const Rules r = rulesOf(variant(R"("rows": 4)", R"("rows": 2)"));
        EXPECT_EQ(r.fixedRunRows, 2);
        // Game 5 with a score equal to a best of 5000 meets the shipped conditions for the hard
        // table. With firstGames at 5 it still counts as an early game and gets the normal one.
        const Rules late = rulesOf(variant(R"("firstGames": 3)", R"("firstGames": 5)"));
        SeededGenerator gen(1);
        EXPECT_EQ(choosePresetTable(5, 5000, 5000, gen, late).hard, false);
        EXPECT_EQ(choosePresetTable(5, 5000, 5000, gen).hard, true);
    }
}

// A bad file names the file, the key and the reason on one line.
TEST(RulesFile, ABadFileIsRefusedWithTheKeyAndTheReason) {
    // Most cases make one edit to the shipped text. The full-row case needs two: the part is
    // narrowed to rows 0 and 1, then a row is changed to 4 + 3 + 1 = 8 filled cells. Columns count
    // from 1, so the 11 characters of the cut-off "levels" text give column 12, and the nesting
    // case is refused at its 34th bracket.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "rules.json: not JSON at line 1, column 1: the text ends where a value should be"},
        {"{\"levels\": ",
         "rules.json: not JSON at line 1, column 12: the text ends where a value "
         "should be"},
        {variant(R"("dipAtMost": 99)", R"("dipAtMost": 99,)"),
         "rules.json: not JSON at line 7, column 5: expected a key in quotes"},
        {"[1, 2]", "rules.json: \"\": must be an object, got a list of 2"},
        {variant(R"("from": 501, "height": 5)", R"("from": "x", "height": 5)"),
         "rules.json: \"pressure.from\": must be an integer from 0 to 1000000000, got \"x\""},
        {variant(R"("from": 501, "height": 5)", R"("from": 50.5, "height": 5)"),
         "rules.json: \"pressure.from\": must be an integer from 0 to 1000000000, got 50.5"},
        {variant(R"("from": 501, "height": 5)", R"("from": 501, "height": 11)"),
         "rules.json: \"pressure.height\": must be an integer from 0 to 10, got 11"},
        {variant(R"("from": 501, "height": 5)", R"("form": 501, "height": 5)"),
         "rules.json: \"pressure.form\": unknown key"},
        {variant(R"("from": 501, "height": 5)", R"("from": 501, "from": 5)"),
         "rules.json: \"pressure.from\": given twice"},
        {variant(R"("dipAtMost": 99)", R"("dip": 99)"), "rules.json: \"levels.dip\": unknown key"},
        {variant(R"(,
        "dipAtMost": 99)",
                 ""),
         "rules.json: \"levels.dipAtMost\": missing"},
        {variant(R"({"from": 1001, "height": 4}, )", ""),
         "rules.json: \"pressure.earlySteps\": must be a list of 3, got a list of 2"},
        {variant("[50, 400, 800]", "[50, 40, 800]"),
         "rules.json: \"levels.from[1]\": must be above the bound before it (50), got 40"},
        {variant("[[0, 14], [15, 24]", "[[0, 14], [24, 15]"),
         "rules.json: \"levels.normalParts[1]\": must be rows of presets.normal (0 to 55), first "
         "to last, got [24, 15]"},
        {variant(R"("hardPart": [0, 53])", R"("hardPart": [0, 54])"),
         "rules.json: \"levels.hardPart\": must be rows of presets.hard (0 to 53), first to "
         "last, got [0, 54]"},
        {variant(R"("hardPart": [0, 53])", R"("hardPart": [7, 7])"),
         "rules.json: \"levels.hardPart\": must hold two different patterns (a draw never "
         "repeats the last one)"},
        {replaced(variant(R"("hardPart": [0, 53])", R"("hardPart": [0, 1])"),
                  "[4, 4, 4, 4, 0, 0, 2, 2],", "[4, 4, 4, 4, 3, 3, 3, 1],"),
         "rules.json: \"levels.hardPart\": must hold a row that is not full (full rows clear at "
         "once)"},
        {variant("[1, 1, 2, 2, 1, 0, 2, 2],", "[1, 1, 2, 2, 1, 0, 2],"),
         "rules.json: \"presets.normal[0]\": must be a list of 8, got a list of 7"},
        {variant("[1, 1, 2, 2, 1, 0, 2, 2],", "[1, 1, 2, 2, 1, 0, 5, 2],"),
         "rules.json: \"presets.normal[0][6]\": must be an integer from 0 to 4, got 5"},
        {variant("[1, 1, 2, 2, 1, 0, 2, 2],", "[1, 1, 2, 2, 2, 0, 2, 2],"),
         "rules.json: \"presets.normal[0]\": a run of 3 cells of width 2 is not whole bars"},
        {variant("[1, 1, 2, 2, 1, 0, 2, 2],", "[0, 0, 0, 0, 0, 0, 0, 0],"),
         "rules.json: \"presets.normal[0]\": must hold a bar"},
        {variant(R"([
            [2, 2, 3, 3, 3, 1, 0, 1],)",
                 "["),
         "rules.json: \"fixedSets[0]\": must be a list of 6, got a list of 5"},
        {variant("[1, 1, 1, 1, 1]", "[0, 0, 0, 0, 0]"),
         "rules.json: \"cells.colourWeights\": must give some colour a weight"},
        {variant("[1, 1, 1, 1, 1]", "[1, 1, 1, 1]"),
         "rules.json: \"cells.colourWeights\": must be a list of 5, got a list of 4"},
        {variant(R"("rows": 4)", R"("rows": 7)"),
         "rules.json: \"fixedRun.rows\": must be an integer from 1 to 6, got 7"},
        {variant(R"("undos": 3)", R"("undos": -1)"),
         "rules.json: \"aids.undos\": must be an integer from 0 to 999, got -1"},
        {std::string(100, '[') + std::string(100, ']'),
         "rules.json: not JSON at line 1, column 34: nested too deep"},
    };
    for (const auto& c : cases) {
        const std::string error = errorOf(c.text);
        EXPECT_EQ(error, c.error);
        // A line break inside a quoted value or reason would split the report, so each message is
        // also checked to be a single line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(RulesFile, AFileThatCannotBeReadIsNamed) {
    const std::string dir = testing::TempDir();
    const std::string missing = dir + "/no-such-rules.json";
    // Removes any leftover from an earlier run, so the path is sure to be missing; removing a file
    // that does not exist is not an error.
    std::filesystem::remove(missing);
    for (const auto& [path, error] :
         {std::pair<std::string, std::string>{missing, missing + ": cannot be read"},
          {dir, dir + ": is a folder, not a file"}}) {
        auto read = loadRules(path);
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << path;
        EXPECT_EQ(std::get<std::string>(read), error);
    }
    const std::string broken = dir + "/broken-rules.json";
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before loadRules opens it. The value 1000 is one above the allowed 999.
    std::ofstream(broken) << variant(R"("hints": 3)", R"("hints": 1000)");
    auto read = loadRules(broken);
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    // A fault in the contents is reported under the path that was loaded, just as a file that
    // cannot be read is.
    EXPECT_EQ(std::get<std::string>(read),
              broken + ": \"aids.hints\": must be an integer from 0 to 999, got 1000");
    std::filesystem::remove(broken);
}
