// The report's format that the bot and the lab share: what one writes, a replay reads back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ReportLines.h"

namespace {

std::string tempFile(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("zelvonic-report-" + std::to_string(getpid()) + "-" + name))
        .string();
}

// A line written from a game's values reads back as the same start, in the bot's columns and in
// the lab's, whose policy comes back too; the fields count as the header's.
TEST(ReportLinesTest, AWrittenGameLineReadsBackAsItsStart) {
    report::GameLine line;
    line.start = {4000000000U, 18446744073709551615ULL, 31, 9876, 2, 999, 3};
    line.game = 31;
    line.score = 120;
    line.seconds = 61.25;
    line.capped = true;
    for (const report::Columns columns : {report::Columns::Bot, report::Columns::WithPolicy}) {
        const bool hasPolicy = columns == report::Columns::WithPolicy;
        std::string text;
        report::appendGameLine(text, line, hasPolicy ? "greedy" : "");
        const std::string& header = report::gameHeader(columns);
        EXPECT_EQ(report::splitFields(text).size(), report::splitFields(header).size());
        text = header + text;
        const std::string file = tempFile("games.csv");
        std::ofstream(file) << text;
        std::string error;
        const auto read = report::readGameStart(file, line.start.seed, error);
        std::filesystem::remove(file);
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(read->start.stream, line.start.stream);
        EXPECT_EQ(read->start.game, 31);
        EXPECT_EQ(read->start.best, 9876);
        EXPECT_EQ(read->start.undos, 2);
        EXPECT_EQ(read->start.hints, 999);
        EXPECT_EQ(read->start.records, 3);
        EXPECT_EQ(read->policy.has_value(), hasPolicy);
        if (hasPolicy) {
            EXPECT_EQ(*read->policy, "greedy");
        }
    }
}

// The seconds column is written as a stream writes a double, whatever the value.
TEST(ReportLinesTest, SecondsAreWrittenAsAStreamWritesThem) {
    for (const double seconds : {0.0, 0.1, 61.25, 1234567.0, 3.0e-7, 99.99999}) {
        report::GameLine line;
        line.seconds = seconds;
        std::string text;
        report::appendGameLine(text, line);
        std::ostringstream stream;
        stream << seconds;
        EXPECT_EQ(report::splitFields(text)[10], stream.str()) << seconds;
    }
}

// A move's line always has its slide's three fields, empty for what came outside the moves.
TEST(ReportLinesTest, AMoveLineWithoutASlideKeepsItsColumns) {
    report::MoveLine line;
    line.seed = 7;
    line.game = 2;
    line.kind = "revive";
    line.presets = "h3;4";
    std::string text;
    report::appendMoveLine(text, line, "bot");
    EXPECT_EQ(text, "7,2,0,revive,,,,0,0,0,0,0,0,0,h3;4,bot\n");
    line.kind = "hint";
    line.slide = report::Slide{3, 1, -2};
    text.clear();
    report::appendMoveLine(text, line);
    EXPECT_EQ(text, "7,2,0,hint,3,1,-2,0,0,0,0,0,0,0,h3;4\n");
    EXPECT_EQ(report::splitFields(text).size(),
              report::splitFields(report::moveHeader(report::Columns::Bot)).size());
}

// A field a report never holds (a sign, a space, a number past the column's range) is refused
// with the line and the column, not read as some other number.
TEST(ReportLinesTest, ABrokenStartIsRefusedWithWhereAndWhat) {
    const std::string header =
        "seed,bot_seed,game,start_best,start_undos,start_hints,start_records\n";
    struct Case {
        const char* line;
        const char* said;
    };
    const Case cases[] = {
        {"9,-1,1,0,0,0,0", "line 2: bot_seed is not a whole number: -1"},
        {"9,18446744073709551616,1,0,0,0,0", "line 2: bot_seed is not a whole number"},
        {"9,1,+2,0,0,0,0", "line 2: game is not a count: +2"},
        {"9,1,1, 5,0,0,0", "line 2: start_best is not a count:  5"},
        {"9,1,1,0,2147483648,0,0", "line 2: start_undos is not a count"},
    };
    const std::string file = tempFile("broken.csv");
    for (const Case& c : cases) {
        std::ofstream(file) << header << c.line << '\n';
        std::string error;
        EXPECT_FALSE(report::readGameStart(file, 9, error)) << c.line;
        EXPECT_EQ(error.rfind(file + ": " + c.said, 0), 0U) << error;
    }
    std::filesystem::remove(file);
}

}  // namespace
