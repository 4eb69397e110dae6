/*
 * Rasterises textured, tinted quads on the CPU into a float RGBA buffer and hands the result back
 * as bytes. beginFrame has to come first: it sizes and clears the buffer and keeps the visible
 * area that drawQuad uses to turn world positions into pixels. Each quad is blended over what is
 * already there, so the order of calls decides what ends up in front. Decoded textures stay in a
 * cache from frame to frame; one that cannot be read goes on the problem list and draws nothing.
 */
#include "SoftRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/ImageDecoder.h"

namespace {

float channel(std::uint8_t v) {
    return static_cast<float>(v) / 255.0f;
}

}  // namespace

void SoftRenderer::beginFrame(const engine::FrameInfo& frame) {
    info = frame;
    // At least one pixel a side, so the buffer is never empty once a frame has begun.
    frameWidth = std::max(1, static_cast<int>(std::lround(frame.frameSize.width)));
    frameHeight = std::max(1, static_cast<int>(std::lround(frame.frameSize.height)));
    target.assign(static_cast<std::size_t>(frameWidth) * frameHeight * 4, 0.0f);
    // Colour starts at 0 and alpha at 1: opaque black, which the blending in drawQuad then keeps
    // opaque.
    for (std::size_t i = 3; i < target.size(); i += 4)
        target[i] = 1.0f;
}

// The version is part of the key, so a texture whose pixels change gets a new entry instead of the
// old picture. The result is never null: a failed texture is cached as an empty Image, so it is
// neither decoded nor reported again under that key. The pointer stays good as others are added,
// since a std::map does not move its elements.
const SoftRenderer::Image* SoftRenderer::imageFor(const engine::Texture& texture) {
    const auto key = std::make_pair(texture.getId(), texture.getVersion());
    if (const auto it = images.find(key); it != images.end()) return &it->second;
    Image image;
    std::vector<std::uint8_t> rgba;
    if (texture.hasPixels()) {
        image.width = texture.getWidth();
        image.height = texture.getHeight();
        rgba = texture.getPixels();
    } else if (auto decoded = engine::decodeImage(texture.getPath())) {
        image.width = decoded->width;
        image.height = decoded->height;
        rgba = std::move(decoded->rgba);
    }
    // The premultiplying loop reads four bytes at a time up to the end, so the byte count has to
    // match the size exactly.
    if (image.width <= 0 || image.height <= 0 ||
        rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        problemList.push_back(texture.getPath());
        image = {};
    } else {
        // Premultiplied and rounded to bytes first, as the upload to the GPU does.
        image.premultiplied.resize(rgba.size());
        // Adding 127 before dividing by 255 rounds to the nearest byte: a colour of 200 at alpha
        // 128 gives (25600 + 127) / 255 = 100.
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            const unsigned a = rgba[i + 3];
            for (std::size_t k = 0; k < 3; ++k)
                image.premultiplied[i + k] =
                    channel(static_cast<std::uint8_t>((rgba[i + k] * a + 127) / 255));
            image.premultiplied[i + 3] = channel(static_cast<std::uint8_t>(a));
        }
    }
    return &images.emplace(key, std::move(image)).first->second;
}

void SoftRenderer::drawQuad(const engine::Quad& quad) {
    // Tested before the texture is looked up, so an invisible quad causes no decoding.
    if (quad.color.a == 0) return;
    const Image* image = quad.texture ? imageFor(*quad.texture) : nullptr;
    if (quad.texture && image->premultiplied.empty()) return;
    // Every quad is a rectangle under an affine transform, so a parallelogram: its bottom-left
    // corner and the edges to the bottom-right and top-left ones map each pixel's centre to
    // (s, t) in the unit square, taken half-open so that quads sharing an edge do not overlap.
    const float sx = frameWidth / info.visibleSize.width;
    const float sy = frameHeight / info.visibleSize.height;
    float px[4], py[4];
    for (int k = 0; k < 4; ++k) {
        px[k] = (quad.vertices[k].x - info.visibleOrigin.x) * sx;
        py[k] = frameHeight - (quad.vertices[k].y - info.visibleOrigin.y) * sy;
    }
    const float ex = px[1] - px[0], ey = py[1] - py[0];  // along s
    const float fx = px[2] - px[0], fy = py[2] - py[0];  // along t
    const float det = ex * fy - fx * ey;
    // A quad squashed to a line or a point covers no area, and the divisions by det below need it
    // away from zero.
    if (std::fabs(det) < 1e-6f) return;
    // The bounding box cut to the frame. For a quad wholly outside, the first index passes the
    // last and the loops do nothing.
    const int x0 =
        std::max(0, static_cast<int>(std::floor(std::min({px[0], px[1], px[2], px[3]}))));
    const int x1 = std::min(frameWidth - 1,
                            static_cast<int>(std::ceil(std::max({px[0], px[1], px[2], px[3]}))));
    const int y0 =
        std::max(0, static_cast<int>(std::floor(std::min({py[0], py[1], py[2], py[3]}))));
    const int y1 = std::min(frameHeight - 1,
                            static_cast<int>(std::ceil(std::max({py[0], py[1], py[2], py[3]}))));
    // The tint, premultiplied and rounded as the batcher does.
    const unsigned ta = quad.color.a;
    const float tint[4] = {channel(static_cast<std::uint8_t>((quad.color.r * ta + 127) / 255)),
                           channel(static_cast<std::uint8_t>((quad.color.g * ta + 127) / 255)),
                           channel(static_cast<std::uint8_t>((quad.color.b * ta + 127) / 255)),
                           channel(static_cast<std::uint8_t>(ta))};
    // Three corners are enough: under an affine map the fourth texture coordinate follows from
    // them.
    const engine::Vec2 t0 = quad.texCoords[0], t1 = quad.texCoords[1], t2 = quad.texCoords[2];
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float dx = x + 0.5f - px[0], dy = y + 0.5f - py[0];
            // Solves (dx, dy) = s * e + t * f by Cramer's rule. On an upright quad 10 pixels wide
            // starting at 0, pixel 9 has s = 0.95 and is drawn, while pixel 10 has 1.05 and is
            // not.
            const float s = (dx * fy - fx * dy) / det;
            const float t = (ex * dy - dx * ey) / det;
            if (s < 0 || s >= 1 || t < 0 || t >= 1) continue;
            float src[4] = {tint[0], tint[1], tint[2], tint[3]};
            if (image) {
                // Texel centres lie at half steps, hence the 0.5: coordinate 0.5 on a picture 4
                // texels wide gives u = 1.5, an even mix of texels 1 and 2.
                const float u =
                    (t0.x + s * (t1.x - t0.x) + t * (t2.x - t0.x)) * image->width - 0.5f;
                const float v =
                    (t0.y + s * (t1.y - t0.y) + t * (t2.y - t0.y)) * image->height - 0.5f;
                // Floor, not a plain cast: at the left edge u can be -0.5, which must give -1 with
                // a fraction of 0.5, where a cast would give 0.
                const int iu = static_cast<int>(std::floor(u)),
                          iv = static_cast<int>(std::floor(v));
                const float fu = u - iu, fv = v - iv;
                float texel[4] = {0, 0, 0, 0};
                for (int j = 0; j < 2; ++j) {
                    for (int i = 0; i < 2; ++i) {
                        const int tx = std::clamp(iu + i, 0, image->width - 1);
                        const int ty = std::clamp(iv + j, 0, image->height - 1);
                        const float weight = (i ? fu : 1 - fu) * (j ? fv : 1 - fv);
                        const float* p =
                            &image->premultiplied[(static_cast<std::size_t>(ty) * image->width +
                                                   tx) *
                                                  4];
                        for (int k = 0; k < 4; ++k)
                            texel[k] += p[k] * weight;
                    }
                }
                for (int k = 0; k < 4; ++k)
                    src[k] *= texel[k];
            }
            float* dst = &target[(static_cast<std::size_t>(y) * frameWidth + x) * 4];
            // Source colour already carries its alpha, so it is added unscaled: half-transparent
            // red (0.5, 0, 0, 0.5) over white gives (1, 0.5, 0.5, 1).
            for (int k = 0; k < 4; ++k)
                dst[k] = src[k] + dst[k] * (1.0f - src[3]);
        }
    }
}

std::vector<std::uint8_t> SoftRenderer::pixels() const {
    std::vector<std::uint8_t> out(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        // Alpha is written as 1 whatever the buffer holds; with opaque pixels, premultiplied and
        // straight colour are the same.
        const float v = (i % 4 == 3) ? 1.0f : std::clamp(target[i], 0.0f, 1.0f);
        out[i] = static_cast<std::uint8_t>(std::lround(v * 255.0f));
    }
    return out;
}
