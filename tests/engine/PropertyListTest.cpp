// Values and the property-list reader: conversions, every element kind, and faults that must
// be reported with the file and line instead of giving a half-read map.
#include "engine/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Value.h"

namespace engine {
namespace {

// Collects log lines for the life of the object.
class LogCapture {
  public:
    // The sink holds a pointer to this object, so the capture has to stay where it was built and
    // outlive each line logged while it is installed.
    LogCapture() {
        previous = setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    // Putting the former sink back ends the capture before `lines` is destroyed. Nested captures
    // unwind in the right order because locals are destroyed in reverse.
    ~LogCapture() { setLogSink(std::move(previous)); }
    std::vector<std::string> lines;

  private:
    LogSink previous;
};

TEST(ValueTest, LenientConversions) {
    constexpr int intMax = std::numeric_limits<int>::max();
    constexpr int intMin = std::numeric_limits<int>::min();
    struct Case {
        Value value;
        bool asBool;
        int asInt;
        double asDouble;
        std::string asString;
    };
    // Each row gives one value and its four expected conversions. Fractions are cut towards zero,
    // so -2.9 gives -2, and numbers beyond int are clamped, so 1e300 gives intMax. Text follows
    // the same number rules, but a word such as "yes" is true while its number stays 0. A
    // container converts to false, zeros and empty text.
    const std::vector<Case> cases = {
        {Value(), false, 0, 0, ""},
        {Value(true), true, 1, 1, "true"},
        {Value(7), true, 7, 7, "7"},
        {Value(-2.9), true, -2, -2.9, "-2.9"},
        {Value(3.0), true, 3, 3, "3"},
        {Value(1e300), true, intMax, 1e300, "1e+300"},
        {Value(-1e300), true, intMin, -1e300, "-1e+300"},
        {Value("12"), true, 12, 12, "12"},
        {Value(" -3.5"), true, -3, -3.5, " -3.5"},
        {Value("99999999999"), true, intMax, 99999999999.0, "99999999999"},
        {Value("yes"), true, 0, 0, "yes"},
        {Value(" TRUE "), true, 0, 0, " TRUE "},
        {Value("no"), false, 0, 0, "no"},
        {Value("0.0"), false, 0, 0, "0.0"},
        {Value("abc"), false, 0, 0, "abc"},
        {Value(""), false, 0, 0, ""},
        {Value(ValueVector{Value(1)}), false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // The text alone would not tell the rows apart, since 12 as a string and 7 as a number
        // both read as digits, so the trace names the type too.
        SCOPED_TRACE("value \"" + c.asString + "\" of type " + typeName(c.value.getType()));
        EXPECT_EQ(c.value.asBool(), c.asBool);
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_DOUBLE_EQ(c.value.asDouble(), c.asDouble);
        EXPECT_EQ(c.value.asString(), c.asString);
    }
    // Converting NaN to int is undefined behaviour unless guarded.
    EXPECT_EQ(Value(std::nan("")).asInt(), 0);
}

TEST(ValueTest, DoublesSurviveATripThroughText) {
    // The comparison is exact, not within a tolerance: the text has to carry enough digits to give
    // back the same double. Six digits would do for 0.1 but lose part of 1.0 / 3.
    for (double d : {0.1, 1.0 / 3, 123456.789, -1e-7, 5e20, 0.0}) {
        const std::string text = Value(d).asString();
        EXPECT_EQ(Value(text).asDouble(), d) << text;
    }
    EXPECT_EQ(Value(0.1).asString(), "0.1");  // shortest form, not 0.10000000000000001
}

TEST(ValueTest, TypesContainersAndKeys) {
    // A float becomes a double value; 2.5f has an exact binary form, so the widening changes
    // nothing.
    ValueMap map{{"list", Value(ValueVector{Value(1), Value("two")})}, {"n", Value(2.5f)}};
    const Value value(map);
    EXPECT_TRUE(value.isMap());
    EXPECT_FALSE(value.isVector());
    EXPECT_TRUE(valueForKey(map, "n").isDouble());
    EXPECT_TRUE(valueForKey(map, "n").isNumber());
    // Text that looks like a number still counts as a string: isNumber() goes by the stored type,
    // not by what asInt() could make of it.
    EXPECT_FALSE(Value("3").isNumber());
    EXPECT_TRUE(valueForKey(map, "absent").isNull());
    EXPECT_EQ(valueForKey(map, "list").asValueVector().size(), 2u);
    // The wrong container kind reads as an empty one rather than failing.
    EXPECT_TRUE(valueForKey(map, "list").asValueMap().empty());
    EXPECT_TRUE(Value(5).asValueVector().empty());

    Value copy = value;
    // Erasing from the original map leaves `value` and `copy` with "n", so they stay equal to each
    // other and differ from a value built from the shortened map.
    map.erase("n");
    EXPECT_EQ(copy, value);  // copies are deep
    EXPECT_NE(copy, Value(map));
}

class PropertyListTest : public testing::Test {
  protected:
    // FileUtils is one shared instance, so its settings are saved first and handed back in
    // TearDown; otherwise the fixture folder would leak into later tests.
    void SetUp() override {
        savedRoot = FileUtils::instance().getResourceRoot();
        savedPaths = FileUtils::instance().getSearchPaths();
        FileUtils::instance().setSearchPaths({std::string(TEST_DATA_DIR) + "/resources"});
    }
    void TearDown() override {
        FileUtils::instance().setResourceRoot(savedRoot);
        FileUtils::instance().setSearchPaths(savedPaths);
    }

  private:
    std::string savedRoot;
    std::vector<std::string> savedPaths;
};

TEST_F(PropertyListTest, ReadsEveryElementKind) {
    // The capture starts before the read, so the last check of this test also covers lines logged
    // while parsing.
    LogCapture log;
    const auto plist = readPropertyList("sample.plist");
    // Reading through an empty optional is undefined, so a failed load has to end the test here.
    ASSERT_TRUE(plist.has_value());
    const ValueMap& m = *plist;
    EXPECT_EQ(valueForKey(m, "name").asString(), "Fish & chips");
    EXPECT_TRUE(valueForKey(m, "count").isInt());
    EXPECT_EQ(valueForKey(m, "count").asInt(), -42);
    // 4294967296 is 2 to the power 32, above the 2147483647 a 32-bit int can hold, and a double
    // represents it without rounding.
    EXPECT_TRUE(valueForKey(m, "big").isDouble());  // too big for an int, kept exactly
    EXPECT_EQ(valueForKey(m, "big").asDouble(), 4294967296.0);
    EXPECT_EQ(valueForKey(m, "ratio").asDouble(), 0.25);
    EXPECT_EQ(valueForKey(m, "exponent").asDouble(), 1000.0);
    EXPECT_EQ(valueForKey(m, "on"), Value(true));
    EXPECT_EQ(valueForKey(m, "off"), Value(false));
    EXPECT_EQ(valueForKey(m, "when").asString(), "2024-05-01T10:00:00Z");
    EXPECT_EQ(valueForKey(m, "blob").asString(), "AAEC");
    EXPECT_EQ(valueForKey(m, "empty"), Value(""));
    EXPECT_EQ(valueForKey(m, "raw").asString(), "<not a tag>");
    EXPECT_EQ(valueForKey(m, "repeated").asInt(), 2);  // the last one wins

    const ValueVector& list = valueForKey(m, "list").asValueVector();
    // A shorter list would make the indexing below run past its end, so the size check stops the
    // test.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], Value(1));
    EXPECT_EQ(list[1], Value("two"));
    EXPECT_EQ(valueForKey(list[2].asValueMap(), "three").asDouble(), 3.5);
    EXPECT_TRUE(list[3].isVector());
    EXPECT_TRUE(valueForKey(valueForKey(m, "nested").asValueMap(), "inner").isMap());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PropertyListTest, FaultsAreReportedOnceWithFileAndLine) {
    struct Case {
        std::string xml;
        std::string fault;
        int line;
    };
    const std::vector<Case> cases = {
        {"", "malformed XML", 1},
        {"<plist>\n<dict><key>a</key><string>x</dict>\n</plist>", "malformed XML", 2},
        {"<plist>\n<dict>\n<key>a</key>\n</dict>\n</plist>", "<key> \"a\" has no value", 3},
        {"<plist><array/></plist>", "the root is <array>, expected <dict>", 1},
        {"<html/>", "the root is <html>", 1},
        {"<plist/>", "the <plist> element is empty", 1},
        {"<plist><dict/>\n<dict/></plist>", "a second value <dict>", 2},
        {"<dict><string>x</string></dict>", "<string> in <dict> without a <key>", 1},
        {"<dict><key>a</key>\n<key>b</key></dict>", "<key> \"b\" where a value was expected", 2},
        {"<dict><key>n</key><integer>12x</integer></dict>", "\"12x\" is not a whole number", 1},
        {"<dict><key>n</key><integer></integer></dict>", "is not a whole number", 1},
        {"<dict><key>n</key><integer>99999999999999999999</integer></dict>", "out of range", 1},
        {"<dict><key>n</key><real>fast</real></dict>", "<real> \"fast\" is not a number", 1},
        {"<dict><key>n</key><real>1.5x</real></dict>", "is not a number", 1},
        {"<dict><key>n</key><colour>red</colour></dict>", "unknown element <colour>", 1},
        {"<dict>stray<key>a</key><true/></dict>", "text \"stray\" outside a value", 1},
        {"<dict><key>a</key><array><true/>x</array></dict>", "outside a value", 1},
        {"<dict><key>s</key><string>a<b/></string></dict>", "<b> inside <string>", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        LogCapture log;
        // The file name serves the message here; the XML comes from the string.
        EXPECT_FALSE(readPropertyListFromString(c.xml, "bad.plist").has_value());
        // One fault gives exactly one line, without follow-up messages from the callers higher up.
        // The check also guards the access to lines[0].
        ASSERT_EQ(log.lines.size(), 1u);
        const std::string& line = log.lines[0];
        EXPECT_NE(line.find("\"bad.plist\""), std::string::npos) << line;
        EXPECT_NE(line.find(c.fault), std::string::npos) << line;
        EXPECT_NE(line.find("line " + std::to_string(c.line) + ":"), std::string::npos) << line;
    }
}

TEST_F(PropertyListTest, ErrorTextGoesToTheCallerWhenAsked) {
    LogCapture log;
    std::string error;
    // With an error pointer the text goes there and the log stays empty. The second call, without
    // one, logs the same fault instead.
    EXPECT_FALSE(readPropertyList("nowhere.plist", &error).has_value());
    EXPECT_NE(error.find("not found"), std::string::npos) << error;
    EXPECT_TRUE(log.lines.empty());

    EXPECT_FALSE(readPropertyList("nowhere.plist").has_value());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("\"nowhere.plist\": not found"), std::string::npos);
}

TEST_F(PropertyListTest, RefusesHostileNesting) {
    // The tags all match, so the refusal has to come from the depth and not from malformed XML. A
    // reader that recursed through 5000 levels could run out of stack.
    std::string xml = "<dict><key>a</key>";
    for (int i = 0; i < 5000; ++i)
        xml += "<array>";
    for (int i = 0; i < 5000; ++i)
        xml += "</array>";
    xml += "</dict>";
    LogCapture log;
    EXPECT_FALSE(readPropertyListFromString(xml, "deep.plist").has_value());
    ASSERT_EQ(log.lines.size(), 1u);
    // The limit itself is not checked, so it can change without touching this test as long as 5000
    // levels exceed it.
    EXPECT_NE(log.lines[0].find("nested deeper"), std::string::npos) << log.lines[0];
}

}  // namespace
}  // namespace engine
