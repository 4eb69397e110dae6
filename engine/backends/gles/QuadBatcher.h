// Turns one frame's quads into a single interleaved vertex array plus the draw calls it needs:
// one range per run of consecutive quads on the same texture, so drawing order is kept and a
// texture change is the only thing that starts a new call. Colours are premultiplied by their
// opacity here, to match the premultiplied textures and the ONE, ONE_MINUS_SRC_ALPHA blend.
// No GL in here, so batching is testable headless. GlesRenderer owns one and refills it every
// frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Renderer.h"

namespace engine {

struct BatchVertex {
    float x, y;               // world position
    float u, v;               // texture coordinates, top-left origin
    std::uint8_t r, g, b, a;  // premultiplied colour
};
static_assert(sizeof(BatchVertex) == 20, "the vertex layout is uploaded as it is");

struct BatchRange {
    unsigned textureName = 0;  // the backend's name for the texture of every quad in the range
    std::size_t firstQuad = 0;
    std::size_t quadCount = 0;
};

class QuadBatcher {
  public:
    // 16-bit indices reach 65536 vertices, so one range holds at most this many quads.
    static constexpr std::size_t kMaxQuadsPerRange = 65536 / 4;

    void clear();
    // Appends a quad drawn with the backend texture `textureName`.
    void add(const Quad& quad, unsigned textureName);

    const std::vector<BatchVertex>& getVertices() const { return vertices; }  // 4 per quad
    const std::vector<BatchRange>& getRanges() const { return ranges; }
    std::size_t getQuadCount() const { return vertices.size() / 4; }

  private:
    std::vector<BatchVertex> vertices;
    std::vector<BatchRange> ranges;
};

// The colour a vertex carries: the tint's channels times its opacity, opacity kept.
Color4B premultiply(Color4B colour);

}  // namespace engine
