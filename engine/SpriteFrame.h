// A rectangle of a texture that a sprite shows, as an atlas describes it. Holds its texture.
#pragma once

#include "Geometry.h"
#include "Ref.h"
#include "Texture.h"

namespace engine {

class SpriteFrame : public Ref {
  public:
    // rect: in texture pixels, top-left origin, unrotated size. rotated: stored turned 90°
    // clockwise in the atlas. offset: centre of the trimmed rect from the untrimmed centre.
    // originalSize: the untrimmed size, the size a sprite of this frame has.
    static Ptr<SpriteFrame> create(Ptr<Texture> texture, Rect rect, bool rotated = false,
                                   Vec2 offset = {}, Size originalSize = {});

    Texture* getTexture() const { return texture.get(); }
    const Rect& getRect() const { return rect; }
    bool isRotated() const { return rotated; }
    Vec2 getOffset() const { return offset; }
    Size getOriginalSize() const { return originalSize; }

  private:
    Ptr<Texture> texture;
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size originalSize;
};

}  // namespace engine
