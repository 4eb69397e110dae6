// The game's Text font is a subset of DejaVu Sans: every glyph it holds is drawn pixel for
// pixel as the whole font draws it, with the same advances and kerning, and a character it
// lacks is drawn as the font's box without upsetting the line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/FontRasterizer.h"

using engine::FontRasterizer;

namespace {

const std::string kSubset = std::string(RESOURCE_DIR) + "/res/fonts/DejaVuSans.ttf";
// From Debian's fonts-dejavu-core, which scripts/setup installs.
const std::string kWhole = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The game's labels are 26 to 40 pixels (layouts and alerts); every whole size around them.
constexpr int kSmallest = 10, kLargest = 64;

std::vector<char32_t> codePointsOf(const FontRasterizer& font) {
    std::vector<char32_t> out;
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        if (font.hasGlyph(c)) out.push_back(c);
    return out;
}

// One line of text drawn at `size` with its pen starting `shift` pixels into a cell, in a
// buffer large enough that nothing is cut.
std::vector<std::uint8_t> drawn(const FontRasterizer& font, const std::u32string& text, float size,
                                float shift) {
    const engine::TextBlock block = font.layout(text, size, 0);
    const int width = static_cast<int>(std::ceil(block.width + 3 * size));
    const int height = static_cast<int>(std::ceil(block.height() + 2 * size));
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4), 0);
    font.render(block, size, {size + shift}, size, width, height, rgba);
    return rgba;
}

class TextFontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        subset = FontRasterizer::forFile(kSubset);
        whole = FontRasterizer::forFile(kWhole);
        ASSERT_NE(subset, nullptr) << kSubset;
        if (!whole) GTEST_SKIP() << kWhole << " is not installed (fonts-dejavu-core)";
        chars = codePointsOf(*subset);
    }
    const FontRasterizer* subset = nullptr;
    const FontRasterizer* whole = nullptr;
    std::vector<char32_t> chars;
};

TEST_F(TextFontTest, HoldsWhatPlayersTypeAndOnlyWhatTheWholeFontHas) {
    for (char32_t c = 0x20; c <= 0xFF; ++c) {
        if (c >= 0x7F && c < 0xA0) continue;
        EXPECT_TRUE(subset->hasGlyph(c)) << "U+" << std::hex << static_cast<unsigned>(c);
    }
    // What phone keyboards type beyond Latin-1: curly quotes, dashes, the ellipsis, the euro.
    for (char32_t c : std::u32string(U"\u2018\u2019\u201C\u201D\u2013\u2014\u2026\u20AC"))
        EXPECT_TRUE(subset->hasGlyph(c)) << "U+" << std::hex << static_cast<unsigned>(c);
    for (char32_t c : chars)
        EXPECT_TRUE(whole->hasGlyph(c)) << "U+" << std::hex << static_cast<unsigned>(c);
    // A subset, not the whole font again.
    EXPECT_LT(chars.size(), codePointsOf(*whole).size() / 4);
}

TEST_F(TextFontTest, EveryGlyphIsDrawnAsTheWholeFontDrawsIt) {
    for (int size = kSmallest; size <= kLargest; ++size) {
        const auto px = static_cast<float>(size);
        for (char32_t c : chars) {
            const std::u32string one(1, c);
            const engine::TextBlock a = subset->layout(one, px, 0), b = whole->layout(one, px, 0);
            ASSERT_EQ(a.width, b.width) << "U+" << std::hex << static_cast<unsigned>(c);
            ASSERT_EQ(a.lineHeight, b.lineHeight);
            ASSERT_EQ(a.ascent, b.ascent);
            // The pen's place inside a pixel changes the coverage: a few places of it.
            for (float shift : {0.0f, 0.25f, 0.5f, 0.75f}) {
                ASSERT_EQ(drawn(*subset, one, px, shift), drawn(*whole, one, px, shift))
                    << "U+" << std::hex << static_cast<unsigned>(c) << std::dec << " at " << size
                    << " px, pen " << shift;
            }
        }
    }
}

TEST_F(TextFontTest, EveryPairIsKernedAsInTheWholeFont) {
    // At the font's own em of 2048 units a pair's width is in whole font units.
    const auto width = [&](const std::u32string& text) {
        return subset->layout(text, 2048, 0).width;
    };
    ASSERT_LT(width(U"AV"), width(U"A") + width(U"V")) << "the subset lost its kerning";
    for (char32_t first : chars) {
        for (char32_t second : chars) {
            const std::u32string pair{first, second};
            ASSERT_EQ(subset->layout(pair, 2048, 0).width, whole->layout(pair, 2048, 0).width)
                << "U+" << std::hex << static_cast<unsigned>(first) << " U+"
                << static_cast<unsigned>(second);
        }
    }
}

TEST_F(TextFontTest, ALackingCharacterIsTheBoxAndKeepsTheLine) {
    // Typed feedback may hold anything: CJK, an emoji beyond the BMP, a combining accent.
    for (char32_t lacking : {U'\u4E2D', U'\U0001F600', U'\u0301'}) {
        SCOPED_TRACE(static_cast<unsigned>(lacking));
        ASSERT_FALSE(subset->hasGlyph(lacking));
        const std::u32string text{U'a', lacking, U'b'};
        const engine::TextBlock line = subset->layout(text, 26, 0);
        ASSERT_EQ(line.lines.size(), 1u);
        // Two lacking characters draw the same box in the same room.
        const std::u32string other{U'a', U'\u65E5', U'b'};
        EXPECT_EQ(line.width, subset->layout(other, 26, 0).width);
        EXPECT_EQ(drawn(*subset, text, 26, 0), drawn(*subset, other, 26, 0));
        EXPECT_GT(line.width, subset->layout(U"ab", 26, 0).width);
        // Wrapping still breaks at the spaces around it.
        const std::u32string words{U'a', U' ', lacking, U' ', U'b'};
        EXPECT_EQ(subset->layout(words, 26, 1).lines.size(), 3u);
    }
}

}  // namespace
