/*
 * Finds sprite frames by file or cached name and turns a frame into one textured quad. A frame
 * given to a sprite goes through the pointer form of setSpriteFrame, which stores it and resets
 * the content size to the untrimmed size. Drawing passes that frame, the current content size and
 * the flips to makeFrameQuad, and submits the quad only if something is visible.
 */
#include "Sprite.h"

#include <algorithm>

#include "Log.h"
#include "SpriteFrameCache.h"
#include "TextureCache.h"

namespace engine {

Ptr<SpriteFrame> loadSpriteFrame(const std::string& name, ImageSource source, const char* user) {
    if (name.empty()) {
        log("Error: %s: no image name given", user);
        return nullptr;
    }
    if (source == ImageSource::SpriteFrame) {
        Ptr<SpriteFrame> frame = SpriteFrameCache::instance().getSpriteFrameByName(name);
        if (!frame) log("Error: %s: no sprite frame named \"%s\"", user, name.c_str());
        return frame;
    }
    std::string problem;
    Ptr<Texture> texture = TextureCache::instance().addImage(name, &problem);
    if (!texture) {
        log("Error: %s: %s", user, problem.c_str());
        return nullptr;
    }
    // The size is read first because the texture pointer is moved away in the return.
    const auto w = static_cast<float>(texture->getWidth());
    const auto h = static_cast<float>(texture->getHeight());
    return SpriteFrame::create(std::move(texture), Rect(0, 0, w, h));
}

// Works in the frame's untrimmed box first: it places the trimmed image there and cuts it to the
// clip. Each remaining corner is then flipped, stretched to the target box and transformed, while
// its texture coordinates come from its place in the trimmed image.
bool makeFrameQuad(const SpriteFrame& frame, const Rect& box, const Rect& clip,
                   const AffineTransform& transform, Color4B color, bool flipX, bool flipY,
                   Quad& quad) {
    const Texture* texture = frame.getTexture();
    // Without a texture size there are no texture coordinates to compute.
    if (!texture || texture->getWidth() <= 0 || texture->getHeight() <= 0) return false;
    const Size original = frame.getOriginalSize();
    const Rect& rect = frame.getRect();
    // These sizes are divisors further down.
    if (original.width <= 0 || original.height <= 0 || rect.size.width <= 0 ||
        rect.size.height <= 0) {
        return false;
    }

    // The trimmed image inside the untrimmed box (y up), then the part of it that is shown.
    const Vec2 centre{original.width / 2 + frame.getOffset().x,
                      original.height / 2 + frame.getOffset().y};
    // An untrimmed size of 100 x 100, a region of 40 x 20 and an offset of (10, -5) put the centre
    // at (60, 45), so the image covers x 40 to 80 and y 35 to 55.
    const Rect trimmed(centre.x - rect.size.width / 2, centre.y - rect.size.height / 2,
                       rect.size.width, rect.size.height);
    // A clip from x = 0 to 60 leaves 40 to 60 of that image, the left half of its texture region.
    const float x0 = std::max(trimmed.minX(), clip.minX());
    const float x1 = std::min(trimmed.maxX(), clip.maxX());
    const float y0 = std::max(trimmed.minY(), clip.minY());
    const float y1 = std::min(trimmed.maxY(), clip.maxY());
    // Returns before the quad is written, which keeps the caller's quad untouched.
    if (x1 <= x0 || y1 <= y0) return false;

    const float texW = static_cast<float>(texture->getWidth());
    const float texH = static_cast<float>(texture->getHeight());
    const float sx = box.size.width / original.width;
    const float sy = box.size.height / original.height;

    // A corner of the shown part, as fractions of the trimmed image (fy from the bottom).
    auto corner = [&](float x, float y, Vec2& vertex, Vec2& uv) {
        const float fx = (x - trimmed.minX()) / rect.size.width;
        const float fy = (y - trimmed.minY()) / rect.size.height;
        // Only the position is mirrored, over the whole untrimmed box, so the trim offset flips
        // along with the picture: x 40 to 80 of 100 lands on 60 to 20. The texture coordinates
        // stay with the unflipped corner.
        const float px = flipX ? original.width - x : x;
        const float py = flipY ? original.height - y : y;
        vertex = transform.apply(Vec2{box.minX() + px * sx, box.minY() + py * sy});
        // The region's size is kept upright even when it is stored turned, so a 40 x 20 image
        // takes 20 x 40 in the texture: height runs along u and width along v.
        if (frame.isRotated()) {
            // Stored turned 90° clockwise: the image's left edge is the region's top edge.
            uv = {(rect.minX() + fy * rect.size.height) / texW,
                  (rect.minY() + fx * rect.size.width) / texH};
        } else {
            // Texture rows are counted from the image's top while y points up, hence 1 - fy.
            uv = {(rect.minX() + fx * rect.size.width) / texW,
                  (rect.minY() + (1 - fy) * rect.size.height) / texH};
        }
    };
    quad.texture = texture;
    // Corner order is bottom-left, bottom-right, top-left, top-right, as seen before any flip or
    // transform.
    corner(x0, y0, quad.vertices[0], quad.texCoords[0]);
    corner(x1, y0, quad.vertices[1], quad.texCoords[1]);
    corner(x0, y1, quad.vertices[2], quad.texCoords[2]);
    corner(x1, y1, quad.vertices[3], quad.texCoords[3]);
    quad.color = color;
    return true;
}

Ptr<Sprite> Sprite::create() {
    return make<Sprite>();
}

Ptr<Sprite> Sprite::create(const std::string& filename) {
    auto sprite = make<Sprite>();
    sprite->setTexture(filename);
    return sprite;
}

Ptr<Sprite> Sprite::createWithSpriteFrameName(const std::string& frameName) {
    auto sprite = make<Sprite>();
    // A missing frame arrives here as nullptr and leaves the sprite empty.
    sprite->setSpriteFrame(loadSpriteFrame(frameName, ImageSource::SpriteFrame, "Sprite"));
    return sprite;
}

Ptr<Sprite> Sprite::createWithSpriteFrame(Ptr<SpriteFrame> spriteFrame) {
    auto sprite = make<Sprite>();
    if (!spriteFrame) log("Error: Sprite: created with no sprite frame");
    sprite->setSpriteFrame(spriteFrame.get());
    return sprite;
}

Ptr<Sprite> Sprite::createWithTexture(Ptr<Texture> texture) {
    auto sprite = make<Sprite>();
    if (!texture) {
        log("Error: Sprite: created with no texture");
        return sprite;
    }
    // Read before the texture is moved into the frame.
    const auto w = static_cast<float>(texture->getWidth());
    const auto h = static_cast<float>(texture->getHeight());
    sprite->setSpriteFrame(SpriteFrame::create(std::move(texture), Rect(0, 0, w, h)));
    return sprite;
}

Sprite::Sprite() {
    setAnchorPoint({0.5f, 0.5f});
}

bool Sprite::setTexture(const std::string& filename) {
    Ptr<SpriteFrame> loaded = loadSpriteFrame(filename, ImageSource::File, "Sprite");
    // Also runs after a failed load, where nullptr clears the previous image.
    setSpriteFrame(loaded.get());
    return loaded != nullptr;
}

void Sprite::setSpriteFrame(SpriteFrame* newFrame) {
    frame = newFrame;
    // Overrides any size set earlier, so a caller that wants a stretched image sets its size after
    // the frame.
    setContentSize(frame ? frame->getOriginalSize() : Size{});
}

bool Sprite::setSpriteFrame(const std::string& frameName) {
    Ptr<SpriteFrame> found = SpriteFrameCache::instance().getSpriteFrameByName(frameName);
    // Returns before anything changes, so the sprite keeps the frame it had, unlike a failed
    // setTexture.
    if (!found) {
        log("Error: Sprite: no sprite frame named \"%s\"", frameName.c_str());
        return false;
    }
    setSpriteFrame(found.get());
    return true;
}

void Sprite::draw(Renderer& renderer, const DrawState& state) {
    if (!frame) return;
    const Size size = getContentSize();
    Quad quad;
    // The clip is the whole untrimmed box, so nothing is cut off; stretching comes from the
    // content size differing from the original size.
    if (makeFrameQuad(*frame, Rect(Vec2{}, size), Rect(Vec2{}, frame->getOriginalSize()),
                      state.transform, drawColor(state), isFlippedXFlag, isFlippedYFlag, quad)) {
        renderer.drawQuad(quad);
    }
}

}  // namespace engine
