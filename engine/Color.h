// Colours as 8-bit channels. Color3B is a tint; Color4B adds opacity for drawing.
#pragma once

#include <cstdint>

namespace engine {

struct Color3B {
    std::uint8_t r = 255, g = 255, b = 255;
    constexpr bool operator==(const Color3B&) const = default;
    static constexpr Color3B white() { return {255, 255, 255}; }
};

struct Color4B {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr bool operator==(const Color4B&) const = default;
};

// Channel-wise product of two tints, as cascading parents and children combine.
constexpr Color3B multiply(Color3B x, Color3B y) {
    return {static_cast<std::uint8_t>(x.r * y.r / 255), static_cast<std::uint8_t>(x.g * y.g / 255),
            static_cast<std::uint8_t>(x.b * y.b / 255)};
}

}  // namespace engine
