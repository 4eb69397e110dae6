/*
 * Lays out text, rasterises it into a texture on demand and draws that texture as one tinted quad.
 * Changes to the text, font, size or dimensions go through relayout, which resolves the font file,
 * measures the lines and sets the content size; alignment and scrolling only mark the texture
 * dirty. getTexture repeats the measurement with the stored font path and renders the glyphs, so
 * several changes between two frames cost one rasterisation. getLineRect answers from the stored
 * line widths with the same placement helpers and needs no texture.
 */
#include "Label.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "FileUtils.h"
#include "FontRasterizer.h"
#include "Log.h"
#include "Renderer.h"

namespace engine {

namespace {

// Shared by all labels and empty until set. A new value reaches an existing label only at its next
// relayout, because getTexture works from the path resolved there.
std::string& systemFontFile() {
    static std::string file;
    return file;
}

bool endsWithFontExtension(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    // Going through unsigned char keeps bytes above 0x7F from reaching tolower as negative values,
    // which is undefined behaviour.
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".ttf" || tail == ".otf";
}

// Reports a font name that leads nowhere, once per name.
void reportMissingFont(const std::string& name) {
    static std::set<std::string> reported;
    // Fonts are resolved at each relayout, so without this set a label whose text keeps changing
    // would log the same line again and again.
    if (!reported.insert(name).second) return;
    if (name.empty()) {
        log("Error: Label: no system font file set; text is measured by estimate and not drawn");
    } else {
        log("Error: Label: font file \"%s\" not found in the resource paths", name.c_str());
    }
}

// The font file for a label's font name: the name itself when it is a font file, else the
// default system font file. Empty when none can be found.
std::string resolveFontPath(const std::string& fontName) {
    const FileUtils& files = FileUtils::instance();
    if (endsWithFontExtension(fontName)) {
        // A font file name that is not found falls through to the default font, so the text can
        // still be drawn.
        std::string path = files.fullPathForFilename(fontName);
        if (!path.empty()) return path;
    }
    const std::string& fallback = systemFontFile();
    std::string path = files.fullPathForFilename(fallback);
    if (path.empty()) reportMissingFont(fallback);
    return path;
}

// Texture sides beyond this are cut: no screen needs more, and memory stays bounded.
constexpr int kMaxTextureSide = 4096;

}  // namespace

Ptr<Label> Label::create() {
    return make<Label>();
}

Ptr<Label> Label::createWithSystemFont(const std::string& text, const std::string& fontName,
                                       float fontSize, Size dimensions, TextHAlignment hAlignment,
                                       TextVAlignment vAlignment) {
    auto label = make<Label>();
    label->text = text;
    label->fontName = fontName;
    label->fontSize = fontSize;
    label->dimensions = dimensions;
    label->hAlignment = hAlignment;
    label->vAlignment = vAlignment;
    label->relayout();
    return label;
}

Label::Label() {
    setAnchorPoint({0.5f, 0.5f});
    // Even an empty label needs a layout, so that its line height and content size are set before
    // any setter is called.
    relayout();
}

void Label::setSystemFontFile(const std::string& path) {
    systemFontFile() = path;
}

const std::string& Label::getSystemFontFile() {
    return systemFontFile();
}

void Label::setString(const std::string& value) {
    // Equal text skips the font lookup and measurement and keeps the current texture.
    if (value == text) return;
    text = value;
    relayout();
}

void Label::setSystemFontName(const std::string& value) {
    if (value == fontName) return;
    fontName = value;
    relayout();
}

void Label::setSystemFontSize(float value) {
    // A size that is no size is kept out: it would make an empty or endless texture.
    if (!(value > 0) || !std::isfinite(value)) {
        log("Error: Label: font size %g ignored", static_cast<double>(value));
        return;
    }
    if (value == fontSize) return;
    fontSize = value;
    relayout();
}

void Label::setHorizontalAlignment(TextHAlignment value) {
    if (value == hAlignment) return;
    // Alignment only moves lines inside the box. Wrapping and content size stay as they are, so no
    // relayout is needed.
    hAlignment = value;
    isTextureDirty = true;
}

void Label::setVerticalAlignment(TextVAlignment value) {
    if (value == vAlignment) return;
    vAlignment = value;
    isTextureDirty = true;
}

void Label::setDimensions(Size value) {
    if (value == dimensions) return;
    dimensions = value;
    relayout();
}

namespace {

struct Measured {
    TextBlock block;
    // Null when no font could be used; the block then holds estimated sizes, fit for layout but
    // not for rendering.
    const FontRasterizer* font = nullptr;
};

Measured measureText(const std::string& path, const std::string& text, float fontSize,
                     float wrapWidth) {
    Measured m;
    m.font = path.empty() ? nullptr : FontRasterizer::forFile(path);
    const std::u32string codePoints = utf8::decode(text);
    m.block = m.font ? m.font->layout(codePoints, fontSize, wrapWidth)
                     : FontRasterizer::estimate(codePoints, fontSize, wrapWidth);
    return m;
}

}  // namespace

void Label::relayout() {
    // createWithSystemFont writes the size straight into the field, past the check in
    // setSystemFontSize, so it is checked again here. The negated comparison also catches NaN.
    if (!(fontSize > 0) || !std::isfinite(fontSize)) fontSize = 12;
    fontPath = resolveFontPath(fontName);
    const Measured m = measureText(fontPath, text, fontSize, std::max(0.0f, dimensions.width));
    isFontUsable = m.font != nullptr;
    lineCount = std::max<int>(1, static_cast<int>(m.block.lines.size()));
    lineHeight = m.block.lineHeight;
    // Shorter text may no longer have the line scrolled to: with firstLine 5 and three lines left,
    // it becomes 2. lineCount is at least 1, so the result stays at 0 or above.
    firstLine = std::min(firstLine, lineCount - 1);
    lineWidths.clear();
    for (const auto& line : m.block.lines)
        lineWidths.push_back(line.width);
    // A measured size is rounded up to whole pixels, so 40.2 becomes 41 and the last column is not
    // cut; a fixed dimension is kept as given.
    const float width = dimensions.width > 0 ? dimensions.width : std::ceil(m.block.width);
    const float height = dimensions.height > 0 ? dimensions.height : std::ceil(m.block.height());
    setContentSize({width, height});
    isTextureDirty = true;
}

Texture* Label::getTexture() {
    if (!isTextureDirty) return texture.get();
    // Cleared before the work, so a label with nothing to draw also keeps its null result until
    // the next change instead of measuring again on each draw.
    isTextureDirty = false;
    const Size size = getContentSize();
    const int width = std::min(kMaxTextureSide, static_cast<int>(std::ceil(size.width)));
    const int height = std::min(kMaxTextureSide, static_cast<int>(std::ceil(size.height)));
    const Measured m = measureText(fontPath, text, fontSize, std::max(0.0f, dimensions.width));
    if (!m.font || m.block.lines.empty() || width <= 0 || height <= 0) {
        texture.reset();
        return nullptr;
    }

    std::vector<float> lineX;
    for (const auto& line : m.block.lines)
        lineX.push_back(lineLeft(line.width, static_cast<float>(width)));
    // Counted downwards from the top of the box. With Top alignment, a line height of 20 and
    // firstLine 2, it is -40, which puts the third line at the upper edge.
    const float top = textTop(m.block.height(), static_cast<float>(height)) - scrolledUp();

    // White everywhere, the coverage in alpha: the quad colour gives the text its colour.
    std::vector<std::uint8_t> rgba(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);
    // Alpha is the fourth byte of each pixel, hence indexes 3, 7, 11 and so on.
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 0;
    m.font->render(m.block, fontSize, lineX, top, width, height, rgba);
    if (texture) {
        texture->setPixels(width, height, std::move(rgba));
    } else {
        texture = make<Texture>("<label>", width, height, std::move(rgba));
    }
    return texture.get();
}

void Label::setFirstLine(int index) {
    // lineCount never drops below 1, so the upper bound is never less than the lower one, as clamp
    // requires.
    index = std::clamp(index, 0, lineCount - 1);
    if (index == firstLine) return;
    firstLine = index;
    isTextureDirty = true;
}

float Label::scrolledUp() const {
    return lineHeight * static_cast<float>(firstLine);
}

float Label::lineLeft(float lineWidth, float boxWidth) const {
    // Negative when the line is wider than the box. Rounding down keeps the edge on a whole pixel:
    // a 41.5 wide line in a box of 100 starts at 29 centred and at 58 right-aligned.
    const float room = boxWidth - lineWidth;
    switch (hAlignment) {
        case TextHAlignment::Center:
            return std::floor(room / 2);
        case TextHAlignment::Right:
            return std::floor(room);
        case TextHAlignment::Left:
            break;
    }
    return 0;
}

float Label::textTop(float textHeight, float boxHeight) const {
    const float spare = boxHeight - textHeight;
    switch (vAlignment) {
        case TextVAlignment::Center:
            return std::floor(spare / 2);
        case TextVAlignment::Bottom:
            return std::floor(spare);
        case TextVAlignment::Top:
            break;
    }
    return 0;
}

Rect Label::getLineRect(int index) const {
    // The box as the glyph texture has it: whole pixels.
    const Size size = getContentSize();
    const float boxWidth = std::ceil(size.width), boxHeight = std::ceil(size.height);
    const std::size_t lines = std::max<std::size_t>(1, lineWidths.size());
    // Negative indexes are raised to 0 before the cast, which would otherwise turn them into huge
    // values; an index past the end gives the last line.
    const std::size_t i = std::min(static_cast<std::size_t>(std::max(0, index)), lines - 1);
    const float width = i < lineWidths.size() ? lineWidths[i] : 0;
    const float top = textTop(lineHeight * static_cast<float>(lines), boxHeight) - scrolledUp() +
                      lineHeight * static_cast<float>(i);
    // top runs downwards while node space runs upwards, so the lower edge is the box height less
    // top and one line. In a box of 60 with lines of 20, the first line gets y 40 and the second
    // 20.
    return {lineLeft(width, boxWidth), boxHeight - top - lineHeight, width, lineHeight};
}

void Label::draw(Renderer& renderer, const DrawState& state) {
    Texture* glyphs = getTexture();
    if (!glyphs) return;
    // Each channel is scaled by the node's value over 255 and truncated: 200 with a tint of 128
    // gives 100, and a tint of 255 changes nothing.
    const Color4B colour{
        static_cast<std::uint8_t>(textColor.r * state.color.r / 255),
        static_cast<std::uint8_t>(textColor.g * state.color.g / 255),
        static_cast<std::uint8_t>(textColor.b * state.color.b / 255),
        static_cast<std::uint8_t>(textColor.a * state.opacity / 255),
    };
    // The quad takes the texture's size, not the content size, so the glyphs are not stretched
    // when the sides were rounded up or cut at kMaxTextureSide.
    const Rect box(0, 0, static_cast<float>(glyphs->getWidth()),
                   static_cast<float>(glyphs->getHeight()));
    renderer.drawQuad(makeQuad(state.transform, box, glyphs, Rect(0, 0, 1, 1), colour));
}

}  // namespace engine
