// Draws a frame's quads into memory as the OpenGL ES renderer does (premultiplied texels,
// bilinear sampling clamped to the edge, the tint premultiplied, one-minus-source-alpha
// blending over black), for the runner's screenshots: the same seed and script give the same
// pixels on any machine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/Renderer.h"

class SoftRenderer final : public engine::Renderer {
  public:
    void beginFrame(const engine::FrameInfo& frame) override;
    void drawQuad(const engine::Quad& quad) override;
    void endFrame() override {}

    int width() const { return frameWidth; }
    int height() const { return frameHeight; }
    // Straight RGBA, rows from the top, every pixel opaque.
    std::vector<std::uint8_t> pixels() const;
    // Textures that could not be decoded, each named once.
    const std::vector<std::string>& problems() const { return problemList; }

  private:
    struct Image {
        int width = 0;
        int height = 0;
        std::vector<float> premultiplied;  // 0..1, four a texel
    };
    const Image* imageFor(const engine::Texture& texture);

    engine::FrameInfo info;
    int frameWidth = 0;
    int frameHeight = 0;
    std::vector<float> target;  // premultiplied RGBA, 0..1, rows from the top
    std::map<std::pair<std::uint32_t, std::uint64_t>, Image> images;
    std::vector<std::string> problemList;
};
