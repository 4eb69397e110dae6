// A bitmap font read from a BMFont text file (.fnt: info, common, page, char and kerning
// lines). Page images come through TextureCache, relative to the .fnt file's folder.
// Fonts are shared: fromFile caches one per file for the process; labels hold a Ptr.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Geometry.h"
#include "Ref.h"
#include "Texture.h"

namespace engine {

struct BitmapGlyph {
    Rect rect;          // in page pixels, top-left origin
    float xOffset = 0;  // from the pen to the glyph's left edge
    float yOffset = 0;  // from the line's top down to the glyph's top edge
    float xAdvance = 0;
    int page = 0;
};

class BitmapFont : public Ref {
  public:
    // The font of a .fnt file found through FileUtils, cached by file. A missing or malformed
    // file gives nullptr and one error line naming the file and the fault; with `error` given
    // the reason goes there instead of the log.
    static Ptr<BitmapFont> fromFile(const std::string& fntFile, std::string* error = nullptr);
    // Parses .fnt text; pages are looked up relative to `directory`. Nothing is cached.
    static Ptr<BitmapFont> parse(std::string_view text, const std::string& directory,
                                 std::string* error);
    static void clearCache();

    float getLineHeight() const { return lineHeight; }
    float getBase() const { return base; }  // from the line's top to the baseline
    float getSize() const { return size; }
    // nullptr for a character the font lacks.
    const BitmapGlyph* getGlyph(char32_t c) const;
    float getKerning(char32_t first, char32_t second) const;
    std::size_t getPageCount() const { return pages.size(); }
    Texture* getPage(std::size_t index) const;

  private:
    float lineHeight = 0;
    float base = 0;
    float size = 0;
    std::map<char32_t, BitmapGlyph> glyphs;
    std::map<std::uint64_t, float> kernings;  // (first << 32 | second)
    std::vector<Ptr<Texture>> pages;
};

}  // namespace engine
