/*
 * Turns a string into positioned, textured quads. A change of font, text or alignment ends in
 * relayout, which rebuilds the placed list and the content size together; draw only walks that
 * list. Layout takes two passes because aligning a line needs the widest line's width: the first
 * places glyphs with y down, the second shifts them and flips y into node space. Placed glyphs
 * point at page textures without owning them, so they rely on the font being held.
 */
#include "BitmapLabel.h"

#include <algorithm>

#include "FontRasterizer.h"
#include "Log.h"
#include "Renderer.h"
#include "Sprite.h"

namespace engine {

Ptr<BitmapLabel> BitmapLabel::create() {
    return make<BitmapLabel>();
}

Ptr<BitmapLabel> BitmapLabel::create(const std::string& text, const std::string& fntFile,
                                     TextHAlignment alignment) {
    auto label = make<BitmapLabel>();
    // Plain field writes, so that the one relayout inside setFntFile sees text, alignment and font
    // together.
    label->text = text;
    label->alignment = alignment;
    label->setFntFile(fntFile);
    return label;
}

BitmapLabel::BitmapLabel() {
    setAnchorPoint({0.5f, 0.5f});
}

bool BitmapLabel::setFntFile(const std::string& file) {
    fntFile = file;
    // This may release the old font while placed still points at its pages; relayout must follow
    // at once to drop them.
    font = BitmapFont::fromFile(file);
    relayout();
    return font != nullptr;
}

void BitmapLabel::setString(const std::string& value) {
    if (value == text) return;
    text = value;
    relayout();
}

void BitmapLabel::setAlignment(TextHAlignment value) {
    if (value == alignment) return;
    alignment = value;
    relayout();
}

void BitmapLabel::relayout() {
    placed.clear();
    if (!font) {
        setContentSize({});
        return;
    }
    // First pass: glyph boxes per line with the pen from 0 and y from the line's top (down).
    struct Line {
        std::vector<PlacedGlyph> glyphs;
        float width = 0;
    };
    std::vector<Line> lines(1);
    char32_t previous = 0;
    for (char32_t c : utf8::decode(text)) {
        if (c == U'\r') continue;
        if (c == U'\n') {
            lines.emplace_back();
            // Zero means no previous character, so no kerning pair spans a line break.
            previous = 0;
            continue;
        }
        const BitmapGlyph* glyph = font->getGlyph(c);
        // Leaves previous alone: the characters on either side of a skipped one are kerned as
        // neighbours.
        if (!glyph) continue;  // the font lacks it
        Line& line = lines.back();
        if (previous) line.width += font->getKerning(previous, c);
        previous = c;
        const Texture* page = font->getPage(static_cast<std::size_t>(glyph->page));
        // A glyph with an empty box, such as a space usually has, gets no quad but still moves the
        // pen below.
        if (glyph->rect.size.width > 0 && glyph->rect.size.height > 0 && page) {
            const float pw = static_cast<float>(page->getWidth());
            const float ph = static_cast<float>(page->getHeight());
            const Rect& r = glyph->rect;
            // Page pixels become fractions of the page: x 64 and width 32 on a page 256 wide give
            // u 0.25 and width 0.125.
            line.glyphs.push_back(
                {Rect(line.width + glyph->xOffset, glyph->yOffset, r.size.width, r.size.height),
                 Rect(r.minX() / pw, r.minY() / ph, r.size.width / pw, r.size.height / ph), page});
        }
        line.width += glyph->xAdvance;
    }
    // The list starts with one line, which would give empty text a height. A lone '\n' still
    // counts as two lines.
    if (text.empty()) lines.clear();

    float widest = 0;
    for (const Line& line : lines)
        widest = std::max(widest, line.width);
    const float lineHeight = font->getLineHeight();
    const float height = lineHeight * static_cast<float>(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        float shift = 0;
        if (alignment == TextHAlignment::Center) shift = (widest - lines[i].width) / 2;
        if (alignment == TextHAlignment::Right) shift = widest - lines[i].width;
        // Two lines of height 20 have their tops at 40 and 20. In the first, a glyph with yOffset
        // 3 and height 10 gets its bottom edge at 27.
        const float lineTop = height - lineHeight * static_cast<float>(i);
        for (PlacedGlyph g : lines[i].glyphs) {
            // y up in node space: the glyph's top is yOffset below the line's top.
            g.box = Rect(g.box.minX() + shift, lineTop - g.box.minY() - g.box.size.height,
                         g.box.size.width, g.box.size.height);
            placed.push_back(g);
        }
    }
    setContentSize({widest, height});
}

void BitmapLabel::draw(Renderer& renderer, const DrawState& state) {
    const Color4B colour = drawColor(state);
    for (const PlacedGlyph& g : placed)
        renderer.drawQuad(makeQuad(state.transform, g.box, g.texture, g.uv, colour));
}

}  // namespace engine
