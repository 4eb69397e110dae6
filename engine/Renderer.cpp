#include "Renderer.h"

namespace engine {

Quad makeQuad(const AffineTransform& transform, const Rect& rect, const Texture* texture,
              const Rect& uv, Color4B color) {
    Quad q;
    q.texture = texture;
    q.vertices = {transform.apply(Vec2{rect.minX(), rect.minY()}),
                  transform.apply(Vec2{rect.maxX(), rect.minY()}),
                  transform.apply(Vec2{rect.minX(), rect.maxY()}),
                  transform.apply(Vec2{rect.maxX(), rect.maxY()})};
    // uv has a top-left origin: the bottom of the rectangle is the larger v.
    q.texCoords = {Vec2{uv.minX(), uv.maxY()}, Vec2{uv.maxX(), uv.maxY()},
                   Vec2{uv.minX(), uv.minY()}, Vec2{uv.maxX(), uv.minY()}};
    q.color = color;
    return q;
}

}  // namespace engine
