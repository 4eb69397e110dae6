// Numbers in resource and store text, read and written with a '.' decimal point whatever the
// C locale, without the stream library (which would weigh on the web build).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// A decimal number at the start of the text after any white space: a sign, digits with at
// most one point, and an exponent. Nothing when there is none, when an exponent has no digits
// or when the number is too large for a double. `used` (if given) gets the characters read,
// the white space before the number included.
std::optional<double> readNumberPrefix(std::string_view text, std::size_t* used = nullptr);

// The same, but the whole text must be the number, with white space around it at most.
std::optional<double> readWholeNumber(std::string_view text);

// printf's "%.*g" (a stream's default form at that precision), always with a '.'.
std::string formatNumber(double number, int precision = 6);

}  // namespace engine
