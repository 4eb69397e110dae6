// Numbers read from resource and store text and written back: what counts as a number, where
// it ends, and the "%g" forms the game writes.
#include "engine/NumberText.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace {

TEST(NumberTextTest, ReadsADecimalNumberAndWhereItEnds) {
    struct Case {
        std::string text;
        std::optional<double> prefix;  // and the characters it used
        std::size_t used;
        bool whole;  // the text is nothing but that number
    };
    const std::vector<Case> cases = {
        {"12", 12, 2, true},
        {"  -3.5 ", -3.5, 6, true},
        {"+.5", 0.5, 3, true},
        {"7.", 7, 2, true},
        {"2.5e3", 2500, 5, true},
        {"1E-2", 0.01, 4, true},
        {"1.5x", 1.5, 3, false},
        {"1.2.3", 1.2, 3, false},
        {"12abc", 12, 2, false},
        {"0x10", 0, 1, false},
        {"4e", std::nullopt, 0, false},  // an exponent needs its digits
        {"4e+", std::nullopt, 0, false},
        {".", std::nullopt, 0, false},
        {"-", std::nullopt, 0, false},
        {"", std::nullopt, 0, false},
        {"fast", std::nullopt, 0, false},
        {"inf", std::nullopt, 0, false},
        {"nan", std::nullopt, 0, false},
        {"1e999", std::nullopt, 0, false},  // too large for a double
        {"-1e999", std::nullopt, 0, false},
        {"1e-400", 0, 6, true},  // too small reads as zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        std::size_t used = 0;
        const auto prefix = readNumberPrefix(c.text, &used);
        EXPECT_EQ(prefix, c.prefix);
        if (prefix) {
            EXPECT_EQ(used, c.used);
        }
        const auto whole = readWholeNumber(c.text);
        EXPECT_EQ(whole.has_value(), c.whole);
        if (c.whole) {
            EXPECT_EQ(whole, c.prefix);
        }
    }
}

TEST(NumberTextTest, WritesThePrintfGeneralForm) {
    EXPECT_EQ(formatNumber(3.0), "3");
    EXPECT_EQ(formatNumber(0.1f), "0.1");
    EXPECT_EQ(formatNumber(-2.25), "-2.25");
    EXPECT_EQ(formatNumber(1234567.0), "1.23457e+06");
    EXPECT_EQ(formatNumber(1e300), "1e+300");
    EXPECT_EQ(formatNumber(0.1, 17), "0.10000000000000001");
    EXPECT_EQ(formatNumber(1.0 / 3, 3), "0.333");
}

}  // namespace
}  // namespace engine
