/*
 * Builds the vertex and range lists behind one frame's draw calls; both grow together in drawing
 * order, so a range's first quad is also its offset into the vertices.
 */
#include "QuadBatcher.h"

namespace engine {

// Works per channel in whole numbers: 200 at opacity 128 gives (25600 + 127) / 255 = 100.
Color4B premultiply(Color4B colour) {
    auto scale = [&](std::uint8_t channel) {
        // Rounded, so full opacity leaves the channel exactly as it was.
        return static_cast<std::uint8_t>((channel * colour.a + 127) / 255);
    };
    return {scale(colour.r), scale(colour.g), scale(colour.b), colour.a};
}

void QuadBatcher::clear() {
    vertices.clear();
    ranges.clear();
}

void QuadBatcher::add(const Quad& quad, unsigned textureName) {
    const std::size_t index = getQuadCount();
    // The count is read before the vertices go in, so a new range starts at this quad. A full
    // range also splits: quad 16385 of a run opens a second one on the same texture.
    if (ranges.empty() || ranges.back().textureName != textureName ||
        ranges.back().quadCount == kMaxQuadsPerRange) {
        ranges.push_back({textureName, index, 0});
    }
    ++ranges.back().quadCount;
    const Color4B c = premultiply(quad.color);
    for (std::size_t corner = 0; corner < 4; ++corner) {
        vertices.push_back({quad.vertices[corner].x, quad.vertices[corner].y,
                            quad.texCoords[corner].x, quad.texCoords[corner].y, c.r, c.g, c.b,
                            c.a});
    }
}

}  // namespace engine
