// Bitmap fonts: any .fnt text gives a font or an error text, never a crash; a font's glyphs
// and kernings can be looked up for every byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/BitmapFont.h"
#include "engine/TextureCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUpOnce();
    engine::TextureCache::instance().removeAll();
    std::string error;
    const auto font = engine::BitmapFont::parse(
        std::string_view(reinterpret_cast<const char*>(data), size), "res/fonts/", &error);
    if (!font) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    for (std::size_t i = 0; i < size && i < 64; ++i) {
        const char32_t c = data[i];
        if (const engine::BitmapGlyph* glyph = font->getGlyph(c)) {
            if (glyph->page < 0 || static_cast<std::size_t>(glyph->page) >= font->getPageCount())
                __builtin_trap();  // every glyph is on a page the font has
            if (!font->getPage(static_cast<std::size_t>(glyph->page))) __builtin_trap();
        }
        (void)font->getKerning(c, i + 1 < size ? data[i + 1] : 'A');
    }
    return 0;
}
