// A line or block of text in a TrueType font ("system font" label). The glyphs are rasterised
// with stb_truetype into one in-memory RGBA texture (white, alpha = coverage) that a single
// quad shows; it is made again only when the text, the font, its size, the dimensions or the
// alignment change. The text colour and the node's tint only change the quad's colour.
//
// The font file: a font name that names a .ttf/.otf file found through FileUtils is used as
// it is; any other name ("Arial") uses the process-wide default set by setSystemFontFile.
// Without a usable font file the label logs it once per file, keeps an estimated size and
// draws nothing. The text is UTF-8; '\n' breaks lines; with a width in the dimensions, lines
// also wrap at spaces. One point is one pixel of the texture.
//
// Owned by its parent like any node; the label owns its texture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Color.h"
#include "Node.h"
#include "Texture.h"

namespace engine {

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

class Label : public Node {
  public:
    static Ptr<Label> create();
    // dimensions {0, 0}: the label is as large as its text; a width wraps lines at it; a
    // height as well fixes the box (text beyond it is cut).
    static Ptr<Label> createWithSystemFont(const std::string& text, const std::string& fontName,
                                           float fontSize, Size dimensions = {},
                                           TextHAlignment hAlignment = TextHAlignment::Left,
                                           TextVAlignment vAlignment = TextVAlignment::Top);
    Label();

    // The default font file for every system-font label (a name for FileUtils or a path).
    // Labels made afterwards and labels laid out again afterwards use it.
    static void setSystemFontFile(const std::string& path);
    static const std::string& getSystemFontFile();

    void setString(const std::string& text);
    const std::string& getString() const { return text; }
    void setSystemFontName(const std::string& fontName);
    const std::string& getSystemFontName() const { return fontName; }
    void setSystemFontSize(float size);
    float getSystemFontSize() const { return fontSize; }
    void setTextColor(Color4B value) { textColor = value; }
    Color4B getTextColor() const { return textColor; }
    void setHorizontalAlignment(TextHAlignment value);
    TextHAlignment getHorizontalAlignment() const { return hAlignment; }
    void setVerticalAlignment(TextVAlignment value);
    TextVAlignment getVerticalAlignment() const { return vAlignment; }
    void setDimensions(Size value);
    Size getDimensions() const { return dimensions; }
    // The line drawn at the top of the text (0, the first, by default): the lines before it
    // scroll up out of a fixed box, so a text taller than its box can show its end. Kept
    // within the lines there are.
    void setFirstLine(int index);
    int getFirstLine() const { return firstLine; }

    // Whether a font file could be used for the last layout (false: estimated size only).
    bool hasFont() const { return isFontUsable; }
    // The glyph texture, made on demand; nullptr without a font or with empty text.
    Texture* getTexture();
    // Number of lines after wrapping (1 for empty text).
    int getLineCount() const { return lineCount; }
    // Baseline to baseline, in points.
    float getLineHeight() const { return lineHeight; }
    // Where line `index` of the text is drawn, in the label's node space (y up), as its
    // alignments and the first line place it; empty text has one line of width 0.
    Rect getLineRect(int index) const;

    void draw(Renderer& renderer, const DrawState& state) override;

  private:
    void relayout();
    // The left edge of a line of that width, and the top of the first line from the top of
    // the box, as the alignments have them in a box of that size.
    float lineLeft(float lineWidth, float boxWidth) const;
    float textTop(float textHeight, float boxHeight) const;
    float scrolledUp() const;  // the height of the lines before the first line shown

    std::string text;
    std::string fontName;
    float fontSize = 12;
    Color4B textColor;
    TextHAlignment hAlignment = TextHAlignment::Left;
    TextVAlignment vAlignment = TextVAlignment::Top;
    Size dimensions;
    std::string fontPath;  // resolved file of the last layout, empty without one
    bool isFontUsable = false;
    bool isTextureDirty = true;
    int lineCount = 1;
    int firstLine = 0;
    float lineHeight = 0;
    std::vector<float> lineWidths;
    Ptr<Texture> texture;
};

}  // namespace engine
