/*
 * Converts a Value between the kinds it can hold. Each accessor switches on the held type and
 * falls back to false, 0 or something empty when no conversion applies. Strings become numbers
 * through parseNumber() alone, so asBool(), asInt() and asDouble() agree on what a text is worth,
 * while clampToInt() and formatShortest() handle doubles on their way to int and text. Lists and
 * maps are returned by reference, not copied.
 */
#include "Value.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "NumberText.h"

namespace engine {

namespace {

// No number at all, or one out of range, reads as 0.
double parseNumber(const std::string& text) {
    return readNumberPrefix(text).value_or(0);
}

std::string formatShortest(double number) {
    // NaN never equals itself, so the round-trip test below could not succeed for it.
    if (std::isnan(number)) return "nan";
    if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
    // The shortest precision that reads back as the same double.
    std::string text;
    // Seventeen significant digits identify any double, so the last pass is precise enough even
    // when the shorter ones are not.
    for (int precision = 1; precision <= 17; ++precision) {
        text = formatNumber(number, precision);
        if (parseNumber(text) == number) break;
    }
    return text;
}

// The limits are tested before the cast because casting an out-of-range double to int is
// undefined. 3e9 gives 2147483647 and -2.9 gives -2.
int clampToInt(double number) {
    if (std::isnan(number)) return 0;
    constexpr double high = std::numeric_limits<int>::max();
    constexpr double low = std::numeric_limits<int>::min();
    if (number >= high) return std::numeric_limits<int>::max();
    if (number <= low) return std::numeric_limits<int>::min();
    return static_cast<int>(number);
}

// "  YES " becomes "yes". In a text of blanks only, the first loop reaches the end, the second
// does nothing and the result is empty.
std::string lowerTrimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::string lower = text.substr(begin, end - begin);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

bool Value::asBool() const {
    switch (getType()) {
        case Type::Boolean:
            return std::get<bool>(data);
        case Type::Integer:
            return std::get<int>(data) != 0;
        case Type::Double:
            return std::get<double>(data) != 0;
        case Type::String: {
            const std::string word = lowerTrimmed(std::get<std::string>(data));
            if (word == "true" || word == "yes") return true;
            // Other words count by their number: "0.5" is true, while "no" and "false" hold no
            // number, read as 0 and so give false.
            return parseNumber(word) != 0;
        }
        default:
            return false;
    }
}

int Value::asInt() const {
    switch (getType()) {
        case Type::Boolean:
            return std::get<bool>(data) ? 1 : 0;
        case Type::Integer:
            return std::get<int>(data);
        case Type::Double:
            return clampToInt(std::get<double>(data));
        case Type::String:
            // The text is read as a double first, so a fraction is cut off and a value too large
            // for int is clamped rather than lost.
            return clampToInt(parseNumber(std::get<std::string>(data)));
        default:
            return 0;
    }
}

double Value::asDouble() const {
    switch (getType()) {
        case Type::Boolean:
            return std::get<bool>(data) ? 1 : 0;
        case Type::Integer:
            return std::get<int>(data);
        case Type::Double:
            return std::get<double>(data);
        case Type::String:
            return parseNumber(std::get<std::string>(data));
        default:
            return 0;
    }
}

std::string Value::asString() const {
    switch (getType()) {
        case Type::Boolean:
            return std::get<bool>(data) ? "true" : "false";
        case Type::Integer:
            return std::to_string(std::get<int>(data));
        case Type::Double:
            return formatShortest(std::get<double>(data));
        case Type::String:
            return std::get<std::string>(data);
        default:
            return {};
    }
}

const ValueVector& Value::asValueVector() const {
    // The empty list is static so that the returned reference outlives the call. When a list is
    // held, the reference points into this value and lasts only as long as that list does.
    static const ValueVector empty;
    const auto* vector = std::get_if<ValueVector>(&data);
    return vector ? *vector : empty;
}

const ValueMap& Value::asValueMap() const {
    static const ValueMap empty;
    const auto* map = std::get_if<ValueMap>(&data);
    return map ? *map : empty;
}

// The string_view is compared with the keys directly, without building a string. A missing key and
// a key that stores null give equal results; callers that must tell them apart have to search the
// map themselves.
const Value& valueForKey(const ValueMap& map, std::string_view key) {
    static const Value null;
    const auto it = map.find(key);
    return it == map.end() ? null : it->second;
}

const char* typeName(Value::Type type) {
    switch (type) {
        case Value::Type::Null:
            return "null";
        case Value::Type::Boolean:
            return "bool";
        case Value::Type::Integer:
            return "integer";
        case Value::Type::Double:
            return "real";
        case Value::Type::String:
            return "string";
        case Value::Type::Vector:
            return "array";
        case Value::Type::Map:
            return "dict";
    }
    // Reached only by a number cast to Type that matches no enumerator.
    return "unknown";
}

}  // namespace engine
