// Batching a frame's quads: runs on one texture share a draw call, order is never changed,
// and colours are premultiplied.
#include <gtest/gtest.h>

#include "engine/backends/gles/QuadBatcher.h"

namespace {

// A unit square with its left edge at x and its corners in the order (x, 0), (x + 1, 0), (x, 1),
// (x + 1, 1). The v coordinate runs against y: it is 1 at y 0 and 0 at y 1.
engine::Quad quadAt(float x, engine::Color4B colour = {}) {
    engine::Quad q;
    q.vertices = {engine::Vec2{x, 0}, engine::Vec2{x + 1, 0}, engine::Vec2{x, 1},
                  engine::Vec2{x + 1, 1}};
    q.texCoords = {engine::Vec2{0, 1}, engine::Vec2{1, 1}, engine::Vec2{0, 0}, engine::Vec2{1, 0}};
    q.color = colour;
    return q;
}

TEST(QuadBatcherTest, ARunOfOneTextureIsOneRangeAndOrderIsKept) {
    engine::QuadBatcher batch;
    // Texture 7 comes back after 9, and joining its two runs would draw quad 3 before quad 2, so
    // three ranges are due: quads 0-1, 2 and 3-5.
    for (unsigned texture : {7u, 7u, 9u, 7u, 7u, 7u})
        batch.add(quadAt(0), texture);
    const auto& ranges = batch.getRanges();
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0].textureName, 7u);
    EXPECT_EQ(ranges[0].firstQuad, 0u);
    EXPECT_EQ(ranges[0].quadCount, 2u);
    EXPECT_EQ(ranges[1].textureName, 9u);
    EXPECT_EQ(ranges[1].firstQuad, 2u);
    EXPECT_EQ(ranges[1].quadCount, 1u);
    EXPECT_EQ(ranges[2].textureName, 7u);
    EXPECT_EQ(ranges[2].firstQuad, 3u);
    EXPECT_EQ(ranges[2].quadCount, 3u);
    EXPECT_EQ(batch.getQuadCount(), 6u);

    batch.clear();
    EXPECT_TRUE(batch.getRanges().empty());
    EXPECT_TRUE(batch.getVertices().empty());
}

TEST(QuadBatcherTest, ARangeNeverOutgrowsSixteenBitIndices) {
    engine::QuadBatcher batch;
    // Two full ranges and five quads over, so even a single texture has to split into three.
    const std::size_t total = engine::QuadBatcher::kMaxQuadsPerRange * 2 + 5;
    for (std::size_t i = 0; i < total; ++i)
        batch.add(quadAt(0), 1);
    const auto& ranges = batch.getRanges();
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0].quadCount, engine::QuadBatcher::kMaxQuadsPerRange);
    EXPECT_EQ(ranges[1].firstQuad, engine::QuadBatcher::kMaxQuadsPerRange);
    EXPECT_EQ(ranges[2].quadCount, 5u);
    // A quad has four vertices and a 16-bit index tells 65536 of them apart, so a range can hold
    // at most 16384 quads.
    EXPECT_LE(engine::QuadBatcher::kMaxQuadsPerRange * 4, 65536u);
}

TEST(QuadBatcherTest, VerticesCarryCornersTexCoordsAndPremultipliedColour) {
    engine::QuadBatcher batch;
    // With alpha 128, 200 * 128 / 255 is 100.4, 100 gives 50.2 and 50 gives 25.1, hence the 100,
    // 50 and 25 below.
    engine::Quad q = quadAt(10, {200, 100, 50, 128});
    // A mirrored sprite arrives with its corners swapped; the batcher keeps them as given.
    std::swap(q.vertices[0], q.vertices[1]);
    batch.add(q, 1);
    const auto& v = batch.getVertices();
    ASSERT_EQ(v.size(), 4u);
    // Only positions were swapped: the first vertex now sits at x 11 but still has u 0, which
    // mirrors the picture.
    EXPECT_EQ(v[0].x, 11);
    EXPECT_EQ(v[1].x, 10);
    EXPECT_EQ(v[2].x, 10);
    EXPECT_EQ(v[2].y, 1);
    EXPECT_EQ(v[0].u, 0);
    EXPECT_EQ(v[0].v, 1);
    EXPECT_EQ(v[3].u, 1);
    EXPECT_EQ(v[3].v, 0);
    for (const auto& vertex : v) {
        EXPECT_EQ(vertex.r, 100);
        EXPECT_EQ(vertex.g, 50);
        EXPECT_EQ(vertex.b, 25);
        EXPECT_EQ(vertex.a, 128);
    }
}

TEST(QuadBatcherTest, PremultiplyKeepsOpaqueColoursAndClearsTransparentOnes) {
    const struct {
        engine::Color4B in, out;
    } cases[] = {
        {{255, 128, 7, 255}, {255, 128, 7, 255}},
        {{255, 128, 7, 0}, {0, 0, 0, 0}},
        {{255, 255, 255, 128}, {128, 128, 128, 128}},
        {{1, 2, 3, 1}, {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        // In the last case even 3 * 1 / 255 rounds to 0, while alpha stays 1.
        const engine::Color4B got = engine::premultiply(c.in);
        EXPECT_EQ(got, c.out) << int(got.r) << "," << int(got.g) << "," << int(got.b) << ","
                              << int(got.a);
    }
}

}  // namespace
