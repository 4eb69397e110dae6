// Text drawn with a bitmap font: one quad per glyph from the font's page textures. The label
// holds its font by Ptr; its parent owns the label.
//
// The content size is the widest line's advance by the number of lines times the font's line
// height. Characters the font lacks are skipped; '\n' breaks lines. A missing or malformed
// .fnt file is logged (file and fault) and the label stays empty, drawing nothing.
#pragma once

#include <string>
#include <vector>

#include "BitmapFont.h"
#include "Label.h"
#include "Node.h"

namespace engine {

class BitmapLabel : public Node {
  public:
    static Ptr<BitmapLabel> create();
    static Ptr<BitmapLabel> create(const std::string& text, const std::string& fntFile,
                                   TextHAlignment alignment = TextHAlignment::Left);
    BitmapLabel();

    // Loads another font; false (logged) when it cannot be read, and the label keeps none.
    bool setFntFile(const std::string& fntFile);
    const std::string& getFntFile() const { return fntFile; }
    BitmapFont* getFont() const { return font.get(); }
    void setString(const std::string& text);
    const std::string& getString() const { return text; }
    // Alignment of lines inside the widest one.
    void setAlignment(TextHAlignment value);
    TextHAlignment getAlignment() const { return alignment; }

    void draw(Renderer& renderer, const DrawState& state) override;

  private:
    struct PlacedGlyph {
        Rect box;  // node space
        Rect uv;
        const Texture* texture;
    };
    void relayout();

    std::string fntFile;
    std::string text;
    TextHAlignment alignment = TextHAlignment::Left;
    Ptr<BitmapFont> font;
    std::vector<PlacedGlyph> placed;
};

}  // namespace engine
