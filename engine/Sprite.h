// A node that shows one sprite frame (a rectangle of a texture) as a single textured quad.
// Made from an image file (through TextureCache), a frame name (SpriteFrameCache) or a frame.
// The sprite holds its frame (and so its texture) by Ptr; its parent owns the sprite, and
// animations or game code may keep plain Sprite* views while it is in the tree.
//
// The content size is the frame's untrimmed (original) size; a trimmed frame is drawn at its
// offset inside that box. An explicit setContentSize stretches the frame to the new box.
// One texture pixel is one point. A missing file or frame logs an error naming it and leaves
// an empty sprite that draws nothing.
#pragma once

#include <string>

#include "Color.h"
#include "Node.h"
#include "Renderer.h"
#include "SpriteFrame.h"
#include "Texture.h"

namespace engine {

// Where a widget's image name is looked up.
enum class ImageSource {
    File,         // an image file, through TextureCache
    SpriteFrame,  // a frame name, through SpriteFrameCache
};

// The frame for an image name: a whole image file or a cached frame. A missing one gives
// nullptr and one error line naming it and `user` (what wanted it, e.g. "Button normal").
Ptr<SpriteFrame> loadSpriteFrame(const std::string& name, ImageSource source, const char* user);

class Sprite : public Node {
  public:
    static Ptr<Sprite> create();                             // empty: draws nothing
    static Ptr<Sprite> create(const std::string& filename);  // the whole image file
    static Ptr<Sprite> createWithSpriteFrameName(const std::string& frameName);
    static Ptr<Sprite> createWithSpriteFrame(Ptr<SpriteFrame> frame);
    static Ptr<Sprite> createWithTexture(Ptr<Texture> texture);  // the whole texture
    Sprite();

    // Re-initialises with the whole image of a file; on failure logs it and becomes empty.
    bool setTexture(const std::string& filename);
    // Re-initialises with another frame; the content size becomes its original size.
    // nullptr makes the sprite empty.
    void setSpriteFrame(SpriteFrame* frame);
    void setSpriteFrame(const Ptr<SpriteFrame>& newFrame) { setSpriteFrame(newFrame.get()); }
    // A frame from SpriteFrameCache; an unknown name is logged and the sprite is unchanged.
    // Returns whether the frame was found.
    bool setSpriteFrame(const std::string& frameName);
    SpriteFrame* getSpriteFrame() const { return frame.get(); }  // nullptr when empty
    Texture* getTexture() const { return frame ? frame->getTexture() : nullptr; }
    bool isEmpty() const { return !frame; }

    // Mirrors the image inside its box without touching the node's scale.
    void setFlippedX(bool value) { isFlippedXFlag = value; }
    void setFlippedY(bool value) { isFlippedYFlag = value; }
    bool isFlippedX() const { return isFlippedXFlag; }
    bool isFlippedY() const { return isFlippedYFlag; }

    void draw(Renderer& renderer, const DrawState& state) override;

  private:
    Ptr<SpriteFrame> frame;
    bool isFlippedXFlag = false;
    bool isFlippedYFlag = false;
};

// Builds the quad that shows the part `clip` of `frame`, where `clip` is given in the frame's
// untrimmed box (0,0)-(originalSize) and that box is drawn stretched over `box` in node space.
// Handles trimmed offsets, atlas rotation and flips. False when nothing of the frame is inside
// `clip` (then `quad` is untouched). Shared by Sprite, ProgressBar and Button images.
bool makeFrameQuad(const SpriteFrame& frame, const Rect& box, const Rect& clip,
                   const AffineTransform& transform, Color4B color, bool flipX, bool flipY,
                   Quad& quad);

// The colour of a quad for the cascaded tint and opacity of a draw state.
inline Color4B drawColor(const DrawState& state) {
    return {state.color.r, state.color.g, state.color.b, state.opacity};
}

}  // namespace engine
