// Text measuring and rasterising with stb_truetype, for system-font labels, plus the UTF-8
// helpers the text nodes share. One FontRasterizer per font file, kept for the whole process
// by forFile(); callers hold plain const pointers to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace utf8 {
// Code points of UTF-8 text; a byte that starts no valid sequence becomes U+FFFD.
std::u32string decode(std::string_view text);
std::size_t length(std::string_view text);  // in characters, as decode counts them
// The first `characters` characters of `text`.
std::string prefix(std::string_view text, std::size_t characters);
// Removes the last character (its whole byte sequence); false when `text` was empty.
bool popBack(std::string& text);
}  // namespace utf8

// Lines of text after breaking at '\n' and wrapping, with their measured widths (points).
struct TextBlock {
    struct Line {
        std::u32string text;
        float width = 0;
    };
    std::vector<Line> lines;  // none for empty text
    float lineHeight = 0;     // baseline to baseline
    float ascent = 0;         // top of a line to its baseline
    float width = 0;          // of the widest line
    float height() const { return lineHeight * static_cast<float>(lines.size()); }
};

class FontRasterizer {
  public:
    // The rasterizer for a font file (a file system path), loaded once. nullptr when the file
    // cannot be read or is no usable TrueType font; that is logged once per path.
    static const FontRasterizer* forFile(const std::string& path);
    ~FontRasterizer();

    // Breaks and measures `text` at `fontSize` (the em size in pixels, as type sizes go); with
    // `wrapWidth` > 0, lines wrap at spaces (or inside a word longer than the width).
    TextBlock layout(const std::u32string& text, float fontSize, float wrapWidth) const;
    // The same without a font: every character half the size wide, lines 1.2 times the size.
    static TextBlock estimate(const std::u32string& text, float fontSize, float wrapWidth);

    // Whether the font has a glyph of its own for `c`; one it lacks is drawn as the font's
    // missing-glyph box, with that box's advance.
    bool hasGlyph(char32_t c) const;

    // Draws the lines into `rgba` (width * height * 4, rows from the top) as white with the
    // glyph coverage as alpha. Line i starts at x `lineX[i]`; the block's top is at `top`
    // pixels from the top of the image. Whatever falls outside the image is cut.
    void render(const TextBlock& block, float fontSize, const std::vector<float>& lineX, float top,
                int width, int height, std::vector<std::uint8_t>& rgba) const;

  private:
    struct Face;
    explicit FontRasterizer(std::unique_ptr<Face> face);
    std::unique_ptr<Face> face;
};

}  // namespace engine
