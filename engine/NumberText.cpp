/*
 * Turns text into doubles and back without letting the C locale's decimal point show. Reading
 * first scans the characters by hand to find where the number ends, then gives just that slice to
 * strtod; the whole-text reader builds on the prefix reader and checks what is left over. Writing
 * goes through snprintf. Both directions swap the point character at the C library boundary.
 */
#include "NumberText.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The C library reads and writes the point of the current C locale.
char localePoint() {
    const std::lconv* conv = std::localeconv();
    return conv && conv->decimal_point && conv->decimal_point[0] ? conv->decimal_point[0] : '.';
}

}  // namespace

// For "  -1.5e3x" the scan starts at 2 and stops at 8, so the result is -1500 and `used` is 8. On
// failure `used` is left untouched.
std::optional<double> readNumberPrefix(std::string_view text, std::size_t* used) {
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at]))
        ++at;
    const std::size_t start = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t digits = 0;
    while (at < text.size() && isDigit(text[at]))
        ++at, ++digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && isDigit(text[at]))
            ++at, ++digits;
    }
    // Counts digits on both sides of the point, so "5." and ".5" pass while "-" and "." do not.
    if (digits == 0) return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        std::size_t exponentDigits = 0;
        while (at < text.size() && isDigit(text[at]))
            ++at, ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    std::string number(text.substr(start, at - start));
    const char point = localePoint();
    if (point != '.') {
        for (char& c : number) {
            if (c == '.') c = point;
        }
    }
    const double value = std::strtod(number.c_str(), nullptr);
    // strtod reports overflow as infinity; a number too small becomes zero or nearly so and is
    // accepted.
    if (std::isinf(value)) return std::nullopt;
    if (used) *used = at;
    return value;
}

std::optional<double> readWholeNumber(std::string_view text) {
    std::size_t used = 0;
    const auto number = readNumberPrefix(text, &used);
    if (!number) return std::nullopt;
    while (used < text.size() && isSpace(text[used]))
        ++used;
    if (used != text.size()) return std::nullopt;
    return number;
}

std::string formatNumber(double number, int precision) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*g", precision, number);
    if (length <= 0) return std::string();
    // snprintf returns the length it wanted, which can exceed the buffer; the text is then cut to
    // the 63 characters stored.
    std::string text(buffer, static_cast<std::size_t>(length) < sizeof buffer
                                 ? static_cast<std::size_t>(length)
                                 : sizeof buffer - 1);
    const char point = localePoint();
    if (point != '.') {
        for (char& c : text) {
            if (c == point) c = '.';
        }
    }
    return text;
}

}  // namespace engine
