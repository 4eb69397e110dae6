// A loosely typed value as property lists and resource descriptions carry it: null, bool, int,
// double, string, a list of values or a map from string keys to values. A plain value type:
// whoever holds one owns it, copies are deep. The `as...` accessors are lenient on purpose
// (a number written as a string in a file still reads as a number), and never fail.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

class Value;
using ValueVector = std::vector<Value>;
// Ordered by key so walking a map gives the same order on every platform.
using ValueMap = std::map<std::string, Value, std::less<>>;

class Value {
  public:
    enum class Type : std::uint8_t { Null, Boolean, Integer, Double, String, Vector, Map };

    Value() = default;  // null
    Value(bool v) : data(v) {}
    Value(int v) : data(v) {}
    Value(double v) : data(v) {}
    Value(float v) : data(static_cast<double>(v)) {}
    Value(std::string v) : data(std::move(v)) {}
    Value(const char* v) : data(std::string(v ? v : "")) {}  // so a literal is not a bool
    Value(ValueVector v) : data(std::move(v)) {}
    Value(ValueMap v) : data(std::move(v)) {}

    Type getType() const { return static_cast<Type>(data.index()); }
    bool isNull() const { return getType() == Type::Null; }
    bool isBool() const { return getType() == Type::Boolean; }
    bool isInt() const { return getType() == Type::Integer; }
    bool isDouble() const { return getType() == Type::Double; }
    bool isNumber() const { return isInt() || isDouble(); }  // int or double, not strings
    bool isString() const { return getType() == Type::String; }
    bool isVector() const { return getType() == Type::Vector; }
    bool isMap() const { return getType() == Type::Map; }

    // Numbers: non-zero. Strings: "true"/"yes" (any case) or a non-zero number. Else false.
    bool asBool() const;
    // Doubles truncate toward zero and clamp to the int range (NaN gives 0). Strings are read
    // as numbers ("12", " -3", "2.9" gives 2); text that is no number gives 0. Bool gives 0/1.
    int asInt() const;
    float asFloat() const { return static_cast<float>(asDouble()); }
    // Strings are read as numbers with a '.' decimal point whatever the locale; else 0.
    double asDouble() const;
    // Numbers in their shortest form that reads back the same ("0.1", "3", "-2.5");
    // bools as "true"/"false"; null, lists and maps give "".
    std::string asString() const;
    // The list or map held, or an empty one when the value holds something else.
    const ValueVector& asValueVector() const;
    const ValueMap& asValueMap() const;

    bool operator==(const Value& other) const { return data == other.data; }

  private:
    // The order of the alternatives matches Type.
    std::variant<std::monostate, bool, int, double, std::string, ValueVector, ValueMap> data;
};

// The value stored under `key`, or a null value when the map has none.
const Value& valueForKey(const ValueMap& map, std::string_view key);

// The type's name for messages: "null", "bool", "integer", "real", "string", "array", "dict".
const char* typeName(Value::Type type);

}  // namespace engine
