// What the draw traversal talks to: a frame of textured quads in world coordinates.
// Backends (OpenGL ES, the recording one for tests) implement it; the Director holds a
// non-owning pointer to the one in use and the shell that made it owns it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Color.h"
#include "Geometry.h"
#include "Texture.h"

namespace engine {

struct Quad {
    const Texture* texture = nullptr;  // nullptr: a plain coloured quad
    // Corners in world coordinates: bottom-left, bottom-right, top-left, top-right.
    std::array<Vec2, 4> vertices;
    // Texture coordinates (0..1, top-left origin) of the same corners.
    std::array<Vec2, 4> texCoords;
    Color4B color;  // tint and opacity, already cascaded
};

struct FrameInfo {
    Size visibleSize;  // the world area on screen
    Vec2 visibleOrigin;
    Size frameSize;  // pixels
    // Set when the frame differs from the last one handed over only inside this world
    // rectangle: a backend that kept that frame may redraw just the pixels under it. The
    // frame's quads are all given in any case.
    std::optional<Rect> changedArea = std::nullopt;
};

class Renderer {
  public:
    virtual ~Renderer() = default;
    virtual void beginFrame(const FrameInfo& frame) = 0;
    virtual void drawQuad(const Quad& quad) = 0;
    virtual void endFrame() = 0;
};

// Keeps the quads of the last frame, for tests and headless checks.
class RecordingRenderer final : public Renderer {
  public:
    void beginFrame(const FrameInfo& frame) override {
        info = frame;
        quads.clear();
    }
    void drawQuad(const Quad& quad) override { quads.push_back(quad); }
    void endFrame() override { ++framesDrawn; }

    FrameInfo info;
    std::vector<Quad> quads;
    std::uint64_t framesDrawn = 0;
};

// Fills a quad for an axis-aligned rectangle of node space drawn with `transform`.
Quad makeQuad(const AffineTransform& transform, const Rect& rect, const Texture* texture,
              const Rect& uv, Color4B color);

}  // namespace engine
