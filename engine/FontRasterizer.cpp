/*
 * Turns UTF-8 text into code points, breaks it into measured lines and draws those lines as glyph
 * coverage. One character walk serves all the UTF-8 helpers, so they agree on what a character is,
 * invalid bytes included. Line breaking knows nothing of fonts: it takes a function that gives
 * advances, from the font in layout() or from a fixed guess in estimate(). A caller lays text out
 * first, then passes the block to render() with the same font size. Loaded fonts, and failures to
 * load, are kept in a map by path.
 */
#include "FontRasterizer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "FileUtils.h"
#include "Log.h"

// The TrueType implementation lives here with internal linkage (as stb_image does in
// ImageDecoder.cpp), so no library has to provide it and nothing can clash with it.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
// clang-format off
#include "ThirdPartyWarningsOff.h"
#include <stb_truetype.h>
#include "ThirdPartyWarningsOn.h"
// clang-format on

namespace engine {

// --- UTF-8 ---------------------------------------------------------------------------------

namespace utf8 {

namespace {

// Length of the valid sequence at `i` (0 when the byte starts none) and its code point.
std::size_t sequenceAt(std::string_view text, std::size_t i, char32_t& codePoint) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative and
    // pass for ASCII.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t count = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // The high bits of the lead byte give the length, the rest the first bits of the value. C3 A9
    // starts with 3, then (3 << 6) | 0x29 gives U+00E9. `minimum` is the smallest code point that
    // needs this length.
    if ((lead & 0xE0) == 0xC0) {
        count = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte on its own, or a byte from 0xF8 up, starts no sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this check also keeps the loop below
    // inside the text.
    if (i + count > text.size()) return 0;
    for (std::size_t k = 1; k < count; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not characters.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    codePoint = value;
    return count;
}

// Calls `each(start, length)` for every character; an invalid byte is a character of one.
template <class F>
void forEachCharacter(std::string_view text, F each) {
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        std::size_t n = sequenceAt(text, i, c);
        // Skipping just one byte lets a valid character right after a broken one survive: E2 82 41
        // gives U+FFFD twice, then "A".
        if (n == 0) {
            n = 1;
            c = 0xFFFD;
        }
        if (!each(i, n, c)) return;
        i += n;
    }
}

}  // namespace

std::u32string decode(std::string_view text) {
    std::u32string result;
    forEachCharacter(text, [&](std::size_t, std::size_t, char32_t c) {
        result.push_back(c);
        return true;
    });
    return result;
}

std::size_t length(std::string_view text) {
    std::size_t count = 0;
    forEachCharacter(text, [&](std::size_t, std::size_t, char32_t) {
        ++count;
        return true;
    });
    return count;
}

std::string prefix(std::string_view text, std::size_t characters) {
    std::size_t end = 0;
    std::size_t taken = 0;
    forEachCharacter(text, [&](std::size_t start, std::size_t n, char32_t) {
        // Stops before taking one character too many, so `end` always lies between characters. A
        // limit beyond the text's length returns the whole text.
        if (taken == characters) return false;
        ++taken;
        end = start + n;
        return true;
    });
    return std::string(text.substr(0, end));
}

bool popBack(std::string& text) {
    if (text.empty()) return false;
    std::size_t last = 0;
    // Walks from the front so that the piece removed is the one decode() would count last. For 61
    // C3 A9 `last` ends at 1, and "a" remains.
    forEachCharacter(text, [&](std::size_t start, std::size_t, char32_t) {
        last = start;
        return true;
    });
    text.erase(last);
    return true;
}

}  // namespace utf8

// --- Layout --------------------------------------------------------------------------------

namespace {

// Width of a run of text given the advance of `c` after `previous` (0 for the first).
using AdvanceFunction = std::function<float(char32_t previous, char32_t c)>;

// The sum depends on pairs of characters because of kerning, so a joined line is measured afresh
// rather than by adding the widths of its parts.
float measure(const std::u32string& text, const AdvanceFunction& advance) {
    float width = 0;
    char32_t previous = 0;
    for (char32_t c : text) {
        width += advance(previous, c);
        previous = c;
    }
    return width;
}

// Greedy wrapping: words go on a line while it stays within `wrapWidth`; a word wider than a
// whole line is broken between characters.
void breakParagraph(const std::u32string& paragraph, float wrapWidth,
                    const AdvanceFunction& advance, std::vector<TextBlock::Line>& out) {
    auto push = [&](const std::u32string& line) { out.push_back({line, measure(line, advance)}); };
    if (wrapWidth <= 0) {
        push(paragraph);
        return;
    }
    std::u32string line;
    bool hasLine = false;
    std::size_t i = 0;
    // `<=` gives an empty paragraph one pass with an empty word, so it still yields one empty
    // line. After the last word `i` is size + 1, which ends the loop.
    while (i <= paragraph.size()) {
        const std::size_t space = std::min(paragraph.find(U' ', i), paragraph.size());
        const std::u32string word = paragraph.substr(i, space - i);
        i = space + 1;
        // With advances of 10 and a width of 50, "ab cdef" measures 70: "ab" is pushed and "cdef"
        // starts the next line. The space at the break belongs to neither line.
        const std::u32string candidate = hasLine ? line + U' ' + word : word;
        if (measure(candidate, advance) <= wrapWidth) {
            line = candidate;
            hasLine = true;
            continue;
        }
        if (hasLine) push(line);
        hasLine = false;
        line.clear();
        // The word alone, split where it must be.
        std::u32string piece;
        for (char32_t c : word) {
            // A piece takes its first character whatever its width, so a wrap width narrower than
            // one character still makes progress and pushes no empty pieces.
            if (!piece.empty() && measure(piece + c, advance) > wrapWidth) {
                push(piece);
                piece.clear();
            }
            piece.push_back(c);
        }
        // The rest of a split word stays open, so following words can join it: "abcdefg" at 10
        // each in a width of 50 pushes "abcde" and goes on with "fg".
        line = piece;
        hasLine = true;
    }
    if (hasLine) push(line);
}

TextBlock breakText(const std::u32string& text, float wrapWidth, const AdvanceFunction& advance) {
    TextBlock block;
    if (text.empty()) return block;
    std::size_t start = 0;
    // As with words, `<=` keeps the empty paragraph after a final line break: "a\n" gives two
    // lines, the second empty.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(U'\n', start), text.size());
        std::u32string paragraph = text.substr(start, end - start);
        // Drops carriage returns, so "\r\n" breaks a line just as "\n" does and the '\r' is
        // neither measured nor drawn.
        std::erase(paragraph, U'\r');
        breakParagraph(paragraph, wrapWidth, advance, block.lines);
        start = end + 1;
    }
    for (const auto& line : block.lines)
        block.width = std::max(block.width, line.width);
    return block;
}

// Checks the table directory against the file size before stb_truetype reads it: stb trusts
// offsets in the file, and a truncated font must not make it read past the buffer.
bool tableDirectoryFits(const std::vector<unsigned char>& data) {
    // Font files store numbers high byte first. These helpers do not check bounds, so each size
    // test must come before the reads it covers.
    auto u16 = [&](std::size_t at) { return std::size_t{data[at]} << 8 | data[at + 1]; };
    auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    if (data.size() < 12) return false;
    const std::size_t tables = u16(4);
    // The header takes 12 bytes and each table entry 16, so a font with 9 tables needs at least
    // 156 bytes here.
    if (data.size() < 12 + 16 * tables) return false;
    for (std::size_t t = 0; t < tables; ++t) {
        const std::size_t entry = 12 + 16 * t;
        const std::size_t offset = u32(entry + 8);
        const std::size_t length = u32(entry + 12);
        // The offset is tested first so that the unsigned subtraction cannot wrap round; adding
        // offset and length instead could overflow where size_t has 32 bits.
        if (offset > data.size() || length > data.size() - offset) return false;
    }
    return true;
}

}  // namespace

struct FontRasterizer::Face {
    std::vector<unsigned char> data;
    // Keeps a pointer into `data`, so the bytes must be in place before stbtt_InitFont and must
    // not be reallocated afterwards.
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;  // font units
};

FontRasterizer::FontRasterizer(std::unique_ptr<Face> f) : face(std::move(f)) {}
FontRasterizer::~FontRasterizer() = default;

const FontRasterizer* FontRasterizer::forFile(const std::string& path) {
    // Failed paths stay in the map as nullptr, so each is reported once.
    static std::map<std::string, std::unique_ptr<FontRasterizer>> loaded;
    if (auto it = loaded.find(path); it != loaded.end()) return it->second.get();
    // The entry is made before any check, so each early return below leaves its nullptr behind.
    // References into a std::map stay valid when other fonts are added.
    auto& slot = loaded[path];

    const auto bytes = FileUtils::readFile(path);
    if (!bytes) {
        log("Error: font \"%s\": cannot be read", path.c_str());
        return nullptr;
    }
    auto face = std::make_unique<Face>();
    face->data.assign(bytes->begin(), bytes->end());
    // Only plain TrueType/OpenType files: a collection's extra offsets are not checked above.
    if (!tableDirectoryFits(face->data) || stbtt_GetFontOffsetForIndex(face->data.data(), 0) != 0 ||
        !stbtt_InitFont(&face->info, face->data.data(), 0)) {
        log("Error: font \"%s\": not a usable TrueType font", path.c_str());
        return nullptr;
    }
    stbtt_GetFontVMetrics(&face->info, &face->ascent, &face->descent, &face->lineGap);
    // Descent is normally negative, so the difference is the full height: 1900 and -500 give 2400
    // units.
    if (face->ascent - face->descent <= 0) {
        log("Error: font \"%s\": has no line height", path.c_str());
        return nullptr;
    }
    slot.reset(new FontRasterizer(std::move(face)));
    return slot.get();
}

TextBlock FontRasterizer::layout(const std::u32string& text, float fontSize,
                                 float wrapWidth) const {
    const stbtt_fontinfo* info = &face->info;
    // Pixels per font unit: size 32 with 2048 units to the em gives 1/64, so an advance of 1024
    // units measures 16.
    const float scale = stbtt_ScaleForMappingEmToPixels(info, fontSize);
    AdvanceFunction advance = [info, scale](char32_t previous, char32_t c) {
        const int glyph = stbtt_FindGlyphIndex(info, static_cast<int>(c));
        int width = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(info, glyph, &width, &bearing);
        float result = static_cast<float>(width) * scale;
        // The first character of a measured run has no predecessor, so nothing is kerned across a
        // line break.
        if (previous) {
            const int prior = stbtt_FindGlyphIndex(info, static_cast<int>(previous));
            result += static_cast<float>(stbtt_GetGlyphKernAdvance(info, prior, glyph)) * scale;
        }
        return result;
    };
    TextBlock block = breakText(text, wrapWidth, advance);
    block.ascent = static_cast<float>(face->ascent) * scale;
    block.lineHeight = static_cast<float>(face->ascent - face->descent + face->lineGap) * scale;
    return block;
}

bool FontRasterizer::hasGlyph(char32_t c) const {
    // Glyph index 0 is the missing-glyph entry, which stb_truetype returns for a character the
    // font does not map.
    return stbtt_FindGlyphIndex(&face->info, static_cast<int>(c)) != 0;
}

TextBlock FontRasterizer::estimate(const std::u32string& text, float fontSize, float wrapWidth) {
    TextBlock block =
        breakText(text, wrapWidth, [fontSize](char32_t, char32_t) { return fontSize * 0.5f; });
    block.ascent = fontSize * 0.95f;
    block.lineHeight = fontSize * 1.2f;
    return block;
}

void FontRasterizer::render(const TextBlock& block, float fontSize, const std::vector<float>& lineX,
                            float top, int width, int height,
                            std::vector<std::uint8_t>& rgba) const {
    const stbtt_fontinfo* info = &face->info;
    const float scale = stbtt_ScaleForMappingEmToPixels(info, fontSize);
    std::vector<unsigned char> coverage;
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        const float baseline =
            std::round(top + block.ascent + block.lineHeight * static_cast<float>(i));
        // A line with no entry in `lineX` starts at the left edge.
        float pen = i < lineX.size() ? lineX[i] : 0;
        int previous = 0;
        for (char32_t c : block.lines[i].text) {
            const int glyph = stbtt_FindGlyphIndex(info, static_cast<int>(c));
            if (previous) {
                pen += static_cast<float>(stbtt_GetGlyphKernAdvance(info, previous, glyph)) * scale;
            }
            previous = glyph;
            // The whole part places the bitmap and the fraction goes into its shape: 12.3 gives 12
            // and about 0.3. floor rather than a cast keeps the shift from being negative left of
            // the image: -0.25 gives -1 and 0.75.
            const float penStart = std::floor(pen);
            const float shift = pen - penStart;
            int advance = 0, bearing = 0;
            stbtt_GetGlyphHMetrics(info, glyph, &advance, &bearing);
            // The pen moves on before the empty-box test below, so a space takes up its width
            // though nothing is drawn. It stays fractional, so rounding does not build up along
            // the line.
            pen += static_cast<float>(advance) * scale;

            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetGlyphBitmapBoxSubpixel(info, glyph, scale, scale, shift, 0, &x0, &y0, &x1,
                                            &y1);
            const int gw = x1 - x0, gh = y1 - y0;
            if (gw <= 0 || gh <= 0) continue;  // a space
            // One buffer serves all glyphs; assign() sets it to this glyph's size and clears what
            // the last one left.
            coverage.assign(static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh), 0);
            stbtt_MakeGlyphBitmapSubpixel(info, coverage.data(), gw, gh, gw, scale, scale, shift, 0,
                                          glyph);
            // The box is relative to the pen and baseline with y down, so y0 is negative for the
            // part above the baseline.
            const int left = static_cast<int>(penStart) + x0;
            const int up = static_cast<int>(baseline) + y0;
            // Cuts the glyph to the image: with `up` at -3 drawing starts at glyph row 3, and a
            // glyph wholly outside runs no pass.
            for (int y = std::max(0, -up); y < gh && up + y < height; ++y) {
                for (int x = std::max(0, -left); x < gw && left + x < width; ++x) {
                    const std::uint8_t a =
                        coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(gw) +
                                 static_cast<std::size_t>(x)];
                    // Index of the pixel's four bytes. Only the alpha byte is written, so the
                    // colour bytes keep what the caller put there. Bounds come from `width` and
                    // `height` alone, so `rgba` must already hold width * height * 4 bytes.
                    const std::size_t at =
                        (static_cast<std::size_t>(up + y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(left + x)) *
                        4;
                    // Neighbouring glyphs may overlap: keep the stronger coverage.
                    rgba[at + 3] = std::max(rgba[at + 3], a);
                }
            }
        }
    }
}

}  // namespace engine
