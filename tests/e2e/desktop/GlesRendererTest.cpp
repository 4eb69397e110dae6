// The OpenGL ES 2 renderer on a real (software) GL context: what reaches the pixels for
// colours, opacity, textures from memory and from files, mirroring, projection, batching, and
// the texture cache's uploads and releases.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <GLES2/gl2.h>

#include "Screenshot.h"
#include "engine/Log.h"
#include "engine/Texture.h"
#include "engine/backends/gles/GlesRenderer.h"

namespace {

// Window, default world area and read-back all share this side, so by default one world unit is
// one pixel and an expected position can be read straight off a quad's rectangle.
constexpr int kSide = 64;

struct Pixel {
    int r, g, b;
};

// Identity transform and the full 0 to 1 texture range, so `rect` is already in world units. The
// texture is passed as a bare pointer: the caller's Ptr has to stay alive until the quad has been
// drawn.
engine::Quad quad(engine::Rect rect, const engine::Texture* texture, engine::Color4B colour) {
    return engine::makeQuad(engine::AffineTransform{}, rect, texture, engine::Rect(0, 0, 1, 1),
                            colour);
}

// `rgba` holds w * h * 4 bytes, top row first, with straight alpha; premultiplying is left to the
// renderer.
engine::Ptr<engine::Texture> memoryTexture(int w, int h, std::vector<std::uint8_t> rgba) {
    return engine::make<engine::Texture>("test", w, h, std::move(rgba));
}

// One window and GL context serve the whole suite, while each test gets a new renderer, so cached
// textures, counters and the clear colour don't leak from one test to the next. A test calls
// draw(), which leaves the frame in `pixels`, and then looks at it through at().
class GlesRendererTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The attributes come before the window because SDL chooses the window's pixel format from
        // them when it creates it.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        // Hidden is enough: the tests read the GL buffer back and don't look at the screen.
        window = SDL_CreateWindow("GlesRendererTest", 0, 0, kSide, kSide,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        // The context goes before the window it was made for. Both start as null, so a setup that
        // stopped halfway is torn down only as far as it got.
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    void SetUp() override {
        // A failed assertion in SetUpTestSuite only returns from that function, so the context is
        // checked again here.
        ASSERT_NE(context, nullptr);
        // Installed before the renderer is made, so that whatever its constructor logs can be
        // quoted by the isReady() check. The sink captures this fixture and must not outlive it.
        previousSink = engine::setLogSink([this](const std::string& l) { logLines.push_back(l); });
        renderer = std::make_unique<engine::GlesRenderer>();
        ASSERT_TRUE(renderer->isReady()) << (logLines.empty() ? "" : logLines.front());
    }
    void TearDown() override {
        // The renderer is destroyed first, while the GL context still exists and the sink still
        // points at a living fixture.
        renderer.reset();
        engine::setLogSink(previousSink);
    }

    // Draws one frame of `quads` over a world area of `visible` from `origin`.
    void draw(const std::vector<engine::Quad>& quads, engine::Size visible = {kSide, kSide},
              engine::Vec2 origin = {}) {
        // The last member, the frame in pixels, stays at kSide whatever `visible` is: a visible
        // area of 128 puts two world units on each pixel.
        renderer->beginFrame({visible, origin, {kSide, kSide}});
        for (const auto& q : quads)
            renderer->drawQuad(q);
        renderer->endFrame();
        // Read without a buffer swap in between, since a swap may leave the back buffer's contents
        // undefined.
        pixels = renderer->readPixels(kSide, kSide);
    }

    // x from the left, y from the top, as in a screenshot.
    Pixel at(int x, int y) const {
        // Four bytes a pixel, rows from the top: at(4, 32) starts at byte (32 * 64 + 4) * 4 =
        // 8208. There is no bounds check, so a draw() must come first and both coordinates must be
        // within 0 to 63.
        const std::size_t i = (static_cast<std::size_t>(y) * kSide + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }

    // The tolerance of 2 absorbs 8-bit rounding in blending. A test that needs the exact value
    // compares the channels itself.
    static void expectNear(Pixel got, Pixel want, const char* where) {
        EXPECT_NEAR(got.r, want.r, 2) << where;
        EXPECT_NEAR(got.g, want.g, 2) << where;
        EXPECT_NEAR(got.b, want.b, 2) << where;
    }

    static SDL_Window* window;
    static SDL_GLContext context;
    std::unique_ptr<engine::GlesRenderer> renderer;
    std::vector<std::uint8_t> pixels;
    std::vector<std::string> logLines;
    engine::LogSink previousSink;
};

SDL_Window* GlesRendererTest::window = nullptr;
SDL_GLContext GlesRendererTest::context = nullptr;

TEST_F(GlesRendererTest, TheVisibleWorldAreaMapsOntoTheWholeFrameWithYUp) {
    // A plain quad over the left half, in world units equal to pixels.
    draw({quad({0, 0, 32, 64}, nullptr, {255, 0, 0, 255})});
    expectNear(at(4, 32), {255, 0, 0}, "left half");
    expectNear(at(60, 32), {0, 0, 0}, "right half: the clear colour");

    // A world area of twice the size, moved: its bottom-left quarter is the frame's.
    draw({quad({100, 200, 64, 64}, nullptr, {0, 255, 0, 255})}, {128, 128}, {100, 200});
    // The centre of pixel (8, 56) is world point (117, 215): 100 + 8.5 * 2, and 200 + (64 - 56.5)
    // * 2. The quad ends at x 164 and y 264, the middle of the frame, so the other two samples
    // miss it.
    expectNear(at(8, 56), {0, 255, 0}, "bottom-left");
    expectNear(at(8, 8), {0, 0, 0}, "top-left");
    expectNear(at(56, 56), {0, 0, 0}, "bottom-right");
}

TEST_F(GlesRendererTest, TintAndOpacityBlendOverWhatIsBelow) {
    // Stays set for all three draws. Each one starts again from plain blue, otherwise the red of
    // the first would show in the second.
    renderer->setClearColor({0, 0, 255, 255});
    // Half-opaque red over blue.
    draw({quad({0, 0, 64, 64}, nullptr, {255, 0, 0, 128})});
    // Red is 255 * 128 / 255 = 128, and the blue below keeps the remaining 127 / 255 of its
    // strength.
    expectNear(at(32, 32), {128, 0, 127}, "a tinted plain quad");

    // A half-transparent white texel tinted green: the texture's alpha counts as well.
    auto texture = memoryTexture(1, 1, {255, 255, 255, 128});
    draw({quad({0, 0, 64, 64}, texture.get(), {0, 255, 0, 255})});
    // The tint removes the texel's red and blue, and its alpha of 128 times the tint's full 255 is
    // still 128. The 127 of blue is therefore all from the background.
    expectNear(at(32, 32), {0, 128, 127}, "a straight-alpha texel");

    // Nothing at all for a fully transparent quad.
    draw({quad({0, 0, 64, 64}, nullptr, {255, 255, 255, 0})});
    // White is the telling colour here: added without being scaled by its alpha of 0, it would
    // turn the pixel white.
    expectNear(at(32, 32), {0, 0, 255}, "a transparent quad");
}

TEST_F(GlesRendererTest, AMirroredQuadShowsItsTextureFlipped) {
    // Red on the left, green on the right.
    auto texture = memoryTexture(2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
    engine::Quad q = quad({0, 0, 64, 64}, texture.get(), {255, 255, 255, 255});
    draw({q});
    // Both samples lie far from the seam at x 32, so they show pure texels even if the texture is
    // filtered linearly.
    expectNear(at(4, 32), {255, 0, 0}, "plain, left");
    expectNear(at(60, 32), {0, 255, 0}, "plain, right");

    // What a negative x scale does to the corners.
    std::swap(q.vertices[0], q.vertices[1]);
    std::swap(q.vertices[2], q.vertices[3]);
    draw({q});
    // Exchanging the corners also reverses the quad's winding, so with face culling on, these
    // points would show the black clear colour.
    expectNear(at(4, 32), {0, 255, 0}, "mirrored, left");
    expectNear(at(60, 32), {255, 0, 0}, "mirrored, right");
}

TEST_F(GlesRendererTest, TexturesFollowTheirTopLeftOrigin) {
    // Red on the top row, blue on the bottom row.
    auto texture = memoryTexture(1, 2, {255, 0, 0, 255, 0, 0, 255, 255});
    // World y points up while the texture's first row is its top, so that row has to land on the
    // quad's high-y edge.
    draw({quad({0, 0, 64, 64}, texture.get(), {255, 255, 255, 255})});
    expectNear(at(32, 4), {255, 0, 0}, "top");
    expectNear(at(32, 60), {0, 0, 255}, "bottom");
}

TEST_F(GlesRendererTest, InMemoryTexturesUploadOnceAndAgainWhenTheirPixelsChange) {
    auto texture = memoryTexture(1, 1, {255, 0, 0, 255});
    // The counter runs on across frames, so the checks compare against a starting value.
    const std::size_t before = renderer->getStats().uploads;
    draw({quad({0, 0, 64, 64}, texture.get(), {255, 255, 255, 255})});
    draw({quad({0, 0, 64, 64}, texture.get(), {255, 255, 255, 255})});
    EXPECT_EQ(renderer->getStats().uploads, before + 1);
    expectNear(at(32, 32), {255, 0, 0}, "first pixels");

    // Same object, same size: only the change of contents can tell the renderer that its GL copy
    // is stale.
    texture->setPixels(1, 1, {0, 0, 255, 255});
    draw({quad({0, 0, 64, 64}, texture.get(), {255, 255, 255, 255})});
    EXPECT_EQ(renderer->getStats().uploads, before + 2);
    expectNear(at(32, 32), {0, 0, 255}, "new pixels");
}

// Prepared between frames: uploaded then, once, and not again when it is first drawn.
TEST_F(GlesRendererTest, APreparedTextureIsUploadedAheadOfItsFirstDraw) {
    auto texture = memoryTexture(1, 1, {0, 255, 0, 255});
    const std::size_t before = renderer->getStats().uploads;
    // Called outside beginFrame and endFrame. The result tells what this call did: Uploaded when
    // it made the GL copy, Done when the copy was already there.
    EXPECT_EQ(renderer->prepareTexture(*texture), engine::GlesRenderer::Preparation::Uploaded);
    EXPECT_EQ(renderer->prepareTexture(*texture), engine::GlesRenderer::Preparation::Done);
    EXPECT_EQ(renderer->getStats().uploads, before + 1);
    draw({quad({0, 0, 64, 64}, texture.get(), {255, 255, 255, 255})});
    EXPECT_EQ(renderer->getStats().uploads, before + 1);
    expectNear(at(32, 32), {0, 255, 0}, "drawn");
}

TEST_F(GlesRendererTest, ImageFilesAreDecodedOnFirstUse) {
    // The process id keeps test processes running side by side from sharing a file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("zelvonic-gles-" + std::to_string(getpid()) + ".png");
    std::string problem;
    ASSERT_TRUE(writePng(file.string(), 1, 1, {10, 200, 30, 255}, problem)) << problem;
    auto texture = engine::make<engine::Texture>(file.string(), 1, 1);
    draw({quad({0, 0, 64, 64}, texture.get(), {255, 255, 255, 255})});
    // The file can go as soon as the draw returns, since the pixels have been decoded and read
    // back by then.
    std::filesystem::remove(file);
    expectNear(at(32, 32), {10, 200, 30}, "decoded");
    EXPECT_TRUE(logLines.empty());
}

// A picture source as a browser's decoder: a picture on its way holds the texture back, a ready
// one is uploaded in place of the file's pixels, and without one the file is decoded after all.
class FakePictures final : public engine::GlesRenderer::PictureSource {
  public:
    // The path is ignored here and in upload(), so the flags answer for every texture alike.
    bool isComing(const std::string&) override { return coming; }
    bool upload(const std::string&, int width, int height) override {
        // Counted before the check of `ready`, so a refusal counts as well as a success.
        ++uploadsAsked;
        if (!ready) return false;
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < width * height; ++i)
            pixels.insert(pixels.end(), {0, 0, 255, 255});
        // Fills whichever texture is bound to GL_TEXTURE_2D, so the renderer must have bound its
        // own before calling upload(). GL copies the data during the call, which lets the local
        // vector go afterwards.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        return true;
    }
    bool coming = false;
    bool ready = false;
    int uploadsAsked = 0;
};

TEST_F(GlesRendererTest, PicturesFromASourceStandInForTheFilesDecoding) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("zelvonic-picture-" + std::to_string(getpid()) + ".png");
    std::string problem;
    ASSERT_TRUE(writePng(file.string(), 1, 1, {10, 200, 30, 255}, problem)) << problem;
    FakePictures pictures;
    // The renderer is given a pointer to a local object, so it has to be cleared before this test
    // returns: TearDown destroys the renderer only after `pictures` is gone.
    renderer->setPictureSource(&pictures);
    using Preparation = engine::GlesRenderer::Preparation;

    auto fromSource = engine::make<engine::Texture>(file.string(), 1, 1);
    pictures.coming = true;
    EXPECT_EQ(renderer->prepareTexture(*fromSource), Preparation::Coming);
    // While a picture is coming, the source is not even asked to upload.
    EXPECT_EQ(pictures.uploadsAsked, 0);
    pictures.coming = false;
    pictures.ready = true;
    EXPECT_EQ(renderer->prepareTexture(*fromSource), Preparation::Uploaded);
    draw({quad({0, 0, 64, 64}, fromSource.get(), {255, 255, 255, 255})});
    expectNear(at(32, 32), {0, 0, 255}, "the source's picture");

    // Not ready when it is first drawn: the file's own pixels.
    pictures.ready = false;
    // A second Texture with the same path. It must not pick up the blue copy made for the first
    // one, so the cache has to tell textures apart by more than their path.
    auto decoded = engine::make<engine::Texture>(file.string(), 1, 1);
    draw({quad({0, 0, 64, 64}, decoded.get(), {255, 255, 255, 255})});
    expectNear(at(32, 32), {10, 200, 30}, "the file's pixels");
    // One success from prepareTexture and one refusal from the last draw. Drawing `fromSource`
    // asked nothing, as its copy was already there.
    EXPECT_EQ(pictures.uploadsAsked, 2);
    renderer->setPictureSource(nullptr);
    std::filesystem::remove(file);
    EXPECT_TRUE(logLines.empty());
}

// Straight alpha becomes premultiplied on upload, rounded to the nearest, the same for an image
// file and pixels in memory: drawn over black, each texel shows exactly that.
TEST_F(GlesRendererTest, TexelsArePremultipliedRoundedToTheNearest) {
    const std::vector<std::vector<std::uint8_t>> texels = {{200, 100, 50, 128}, {255, 255, 255, 1},
                                                           {77, 0, 255, 254},   {10, 20, 30, 0},
                                                           {90, 180, 250, 255}, {1, 128, 254, 127}};
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("zelvonic-alpha-" + std::to_string(getpid()) + ".png");
    for (const auto& texel : texels) {
        // Adding 127 before the integer division rounds to the nearest: 128 * 127 = 16256 gives
        // 16383 / 255 = 64, where plain truncation would give 63. As 255 is odd, there are no
        // exact halves.
        const auto want = [&](int i) { return (texel[i] * texel[3] + 127) / 255; };
        std::string problem;
        ASSERT_TRUE(writePng(file.string(), 1, 1, texel, problem)) << problem;
        // The same path is rewritten for each texel, so a new Texture is needed for each round's
        // pixels to be decoded.
        auto fromFile = engine::make<engine::Texture>(file.string(), 1, 1);
        auto inMemory = memoryTexture(1, 1, texel);
        for (const engine::Texture* texture : {fromFile.get(), inMemory.get()}) {
            draw({quad({0, 0, 64, 64}, texture, {255, 255, 255, 255})});
            const Pixel got = at(32, 32);
            const std::string where =
                (texture == inMemory.get() ? "in memory, alpha " : "file, alpha ") +
                std::to_string(texel[3]);
            // Exact, unlike expectNear: truncating instead of rounding is off by just 1, which a
            // tolerance of 2 would hide.
            EXPECT_EQ(got.r, want(0)) << where;
            EXPECT_EQ(got.g, want(1)) << where;
            EXPECT_EQ(got.b, want(2)) << where;
        }
    }
    std::filesystem::remove(file);
    EXPECT_TRUE(logLines.empty());
}

TEST_F(GlesRendererTest, ABrokenTextureIsLoggedOnceAndOnlyItsQuadsAreSkipped) {
    auto missing = engine::make<engine::Texture>("/nonexistent/zelvonic.png", 4, 4);
    // Three frames, because a failure that was not remembered would be tried and logged again in
    // each.
    for (int frame = 0; frame < 3; ++frame) {
        draw({quad({0, 0, 32, 64}, missing.get(), {255, 255, 255, 255}),
              quad({32, 0, 32, 64}, nullptr, {255, 255, 0, 255})});
    }
    // Fatal, since the next line indexes the first entry.
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("/nonexistent/zelvonic.png"), std::string::npos) << logLines[0];
    expectNear(at(4, 32), {0, 0, 0}, "the broken texture's quad");
    expectNear(at(60, 32), {255, 255, 0}, "the quad after it");
}

TEST_F(GlesRendererTest, QuadsBatchByRunsOfOneTextureAndKeepTheirOrder) {
    auto red = memoryTexture(1, 1, {255, 0, 0, 255});
    auto green = memoryTexture(1, 1, {0, 255, 0, 255});
    const engine::Color4B white{255, 255, 255, 255};
    draw({quad({0, 0, 64, 64}, red.get(), white), quad({0, 0, 32, 32}, red.get(), white),
          quad({16, 16, 32, 32}, green.get(), white), quad({24, 24, 16, 16}, red.get(), white)});
    EXPECT_EQ(renderer->getStats().quads, 4u);
    // The runs are red twice, green, red. Gathering all the reds into one call would save a draw
    // but put the last red quad under the green one.
    EXPECT_EQ(renderer->getStats().drawCalls, 3u);
    expectNear(at(32, 32), {255, 0, 0}, "the last quad is on top");
    // Pixel (20, 44) is near world point (20, 19): inside the green quad, which starts at 16, and
    // outside the last red one, which starts at 24.
    expectNear(at(20, 44), {0, 255, 0}, "the green one over the first red ones");
}

TEST_F(GlesRendererTest, TheGlCopyGoesOnceNobodyElseHoldsTheTexture) {
    const std::size_t before = renderer->getStats().textures;
    auto texture = memoryTexture(1, 1, {255, 0, 0, 255});
    draw({quad({0, 0, 64, 64}, texture.get(), {255, 255, 255, 255})});
    EXPECT_EQ(renderer->getStats().textures, before + 1);
    EXPECT_EQ(texture->referenceCount(), 2);  // ours and the renderer's
    texture.reset();
    // Our reset() leaves the renderer's reference in place, so the count only drops once a frame,
    // here an empty one, lets the renderer find that it is the last holder.
    draw({});
    EXPECT_EQ(renderer->getStats().textures, before);
}

}  // namespace

TEST_F(GlesRendererTest, AFrameChangedInOneAreaRedrawsOnlyItsPixelsOverTheLastFrame) {
    const engine::Quad backdrop = quad({0, 0, kSide, kSide}, nullptr, {255, 255, 255, 255});
    const engine::Quad wasHere = quad({4, 4, 8, 8}, nullptr, {255, 0, 0, 255});
    const engine::Quad nowHere = quad({20, 4, 8, 8}, nullptr, {255, 0, 0, 255});
    draw({backdrop, wasHere, quad({40, 40, 8, 8}, nullptr, {0, 0, 255, 255})});
    // The first frame names no area, so all 4096 pixels count as redrawn.
    EXPECT_EQ(renderer->getStats().pixelsRedrawn, static_cast<std::size_t>(kSide * kSide));

    // The red square moves; the blue one turns green, but outside the area given, so the kept
    // frame shows it as it was: only the area's pixels were drawn.
    renderer->beginFrame({{kSide, kSide}, {}, {kSide, kSide}, engine::Rect(4, 4, 24, 8)});
    // Every quad is handed over again, the backdrop included: it is what paints over the square's
    // old place. Limiting the drawing to the area is the renderer's work.
    for (const auto& q : {backdrop, nowHere, quad({40, 40, 8, 8}, nullptr, {0, 255, 0, 255})})
        renderer->drawQuad(q);
    renderer->endFrame();
    pixels = renderer->readPixels(kSide, kSide);
    // The area spans both places of the square, x 4 to 28 and y 4 to 12, which is 192 pixels. The
    // limit of 512 leaves room for some rounding outwards but not for a whole redraw.
    EXPECT_LT(renderer->getStats().pixelsRedrawn, static_cast<std::size_t>(kSide * kSide / 8));
    // Rows count from the top, so row 56 is world y 7 to 8, through the middle of the red squares;
    // row 20 below is y 43 to 44, inside the blue one.
    expectNear(at(7, kSide - 8), {255, 255, 255}, "where the square was");
    expectNear(at(23, kSide - 8), {255, 0, 0}, "where it is now");
    expectNear(at(43, kSide - 44), {0, 0, 255}, "outside the area, the last frame");

    // A whole frame again draws everything.
    draw({backdrop, nowHere, quad({40, 40, 8, 8}, nullptr, {0, 255, 0, 255})});
    expectNear(at(43, kSide - 44), {0, 255, 0}, "a whole frame");
    expectNear(at(23, kSide - 8), {255, 0, 0}, "a whole frame");
}
