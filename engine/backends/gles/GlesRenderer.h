// The Renderer on OpenGL ES 2.0 (GLSL ES 1.00 only, so the same code runs on WebGL 1).
// A frame's quads are collected, batched by texture and drawn at endFrame from one vertex
// buffer, one draw call per run of quads on the same texture, with an orthographic projection
// of the visible world area onto the whole frame (FrameInfo::frameSize, the drawable's pixels).
//
// Textures are uploaded on first use, keyed by Texture::getId(): image files are decoded with
// engine::decodeImage, in-memory ones (labels) taken as they are, and both again when
// Texture::getVersion() changes. Pixels are premultiplied on upload and blended with ONE,
// ONE_MINUS_SRC_ALPHA, so filtered edges stay clean. A quad without a texture uses a 1x1 white
// one. A texture that cannot be uploaded is logged and its quads are skipped until its pixels
// change.
//
// A frame is drawn into a texture of the frame's size that keeps it, then copied whole onto the
// window's buffer: a frame that changed only in FrameInfo::changedArea redraws just the pixels
// under it (clipped, with a pixel of margin for filtered edges) over the kept frame, so a small
// looping effect costs its own pixels and the copy. A shell that can put part of the window's
// buffer on screen (setPresentsChangedPixelsOnly) has only those pixels copied into the buffer
// and takes them from getChangedPixels. Where that texture cannot be made (a frame larger than
// the GL's textures) or would lose the window's multisampling, every frame is drawn whole onto
// the window's buffer. Where the window's buffer itself keeps its pixels from one frame to the
// next (setWindowKeepsPixels: WebGL's preserveDrawingBuffer), there is no kept texture: a frame
// changed in a small area redraws just those pixels straight onto the window's buffer.
//
// The renderer keeps a reference to every texture it uploaded and frees the GL copy at the end
// of the first frame in which it holds the last reference. It needs the GL context that was
// current when it was made, for its whole life including the destructor. The shell owns it and
// hands the Director a plain pointer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "QuadBatcher.h"
#include "engine/Ref.h"
#include "engine/Renderer.h"

namespace engine {

class GlesRenderer final : public Renderer {
  public:
    GlesRenderer();  // compiles the shaders and makes the buffers in the current context
    ~GlesRenderer() override;
    GlesRenderer(const GlesRenderer&) = delete;
    GlesRenderer& operator=(const GlesRenderer&) = delete;

    // False when the shaders would not build (the reason is logged); it then draws nothing.
    bool isReady() const { return program != 0; }

    void setClearColor(Color4B colour) { clearColour = colour; }

    // Pixels of the window's buffer, from its bottom left corner.
    struct PixelArea {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const PixelArea&) const = default;
    };
    // On: a frame redrawn in part copies only its changed pixels into the window's buffer,
    // whose other pixels are then left as they were (which may be stale: the shell must show
    // just the changed ones over what the window shows). Off (the default): the whole frame.
    void setPresentsChangedPixelsOnly(bool isOn) { presentsChangedOnly = isOn; }
    // On: the window's buffer holds the last frame when the next begins, so frames are drawn
    // on it directly and one that changed in a small area redraws only that area there.
    void setWindowKeepsPixels(bool isOn);
    // The pixels the last frame changed in the window's buffer; empty when it drew all of them.
    const std::optional<PixelArea>& getChangedPixels() const { return changedPixels; }

    // Pictures of image files decoded elsewhere (by a browser's own decoder, away from the
    // frame's thread) and uploaded from there. The renderer decodes a file itself when its
    // picture is not ready, so a source only ever saves time.
    class PictureSource {
      public:
        virtual ~PictureSource() = default;
        // Asks for the picture of the image file at `path` (a file system path): true while it
        // is on its way, false once it is ready or will not come.
        virtual bool isComing(const std::string& path) = 0;
        // Uploads the picture into the bound 2D texture when it is ready and of this size;
        // false otherwise, and any picture still on its way is then not wanted.
        virtual bool upload(const std::string& path, int width, int height) = 0;
    };
    // Not owned; it must outlive the renderer or be set back to nullptr.
    void setPictureSource(PictureSource* source) { pictures = source; }

    // Makes the texture ready between frames, so that a caller can spread the work over idle
    // frames: Uploaded when it did now, Coming while its picture is on its way (a later call
    // uploads it), Done when it had been uploaded or tried already.
    enum class Preparation { Done, Uploaded, Coming };
    Preparation prepareTexture(const Texture& texture);
    // Lets every texture go, so that each is uploaded again at its next draw (a picture
    // source's pictures are used once: these come from the files).
    void forgetTextures();

    void beginFrame(const FrameInfo& frame) override;
    void drawQuad(const Quad& quad) override;
    void endFrame() override;

    // The frame just drawn (the kept frame where there is one, else the window's buffer before
    // the swap), RGBA rows from the top, alpha 255.
    std::vector<std::uint8_t> readPixels(int width, int height) const;

    struct Stats {
        std::size_t quads = 0;          // in the last frame
        std::size_t drawCalls = 0;      // in the last frame
        std::size_t uploads = 0;        // since the renderer was made
        std::size_t textures = 0;       // GL textures alive now, the white one included
        std::size_t pixelsRedrawn = 0;  // in the last frame, before the copy onto the window
    };
    const Stats& getStats() const { return stats; }

  private:
    struct CachedTexture {
        unsigned name = 0;
        std::uint64_t version = 0;  // the version last uploaded or tried
        bool isBroken = false;      // that try failed (logged); its quads are skipped
        Ptr<const Texture> owner;   // empty for a texture nobody counts references to
    };

    unsigned textureNameFor(const Texture& texture);
    bool uploadPicture(const Texture& texture, CachedTexture& entry);
    void bindForUpload(CachedTexture& entry);
    bool upload(const Texture& texture, CachedTexture& entry);
    void releaseUnusedTextures();
    bool prepareTarget(int width, int height);
    // Only the pixels under the frame's changed area are drawn (on a buffer holding the frame
    // before it); sets changedPixels.
    void scissorToChangedArea(const FrameInfo& frame, int width, int height);
    void setScissorOn(bool isOn);
    void deleteTarget();
    void present();

    PictureSource* pictures = nullptr;
    unsigned program = 0;
    int projectionLocation = -1;
    int samplerLocation = -1;
    unsigned vertexBuffer = 0;
    unsigned indexBuffer = 0;
    unsigned whiteTexture = 0;
    int maxTextureSide = 0;
    int windowSamples = 0;  // of the framebuffer current when the renderer was made
    Color4B clearColour{0, 0, 0, 255};

    // The kept frame: a framebuffer on a texture of the frame's size (not counted in Stats).
    unsigned targetBuffer = 0;
    unsigned targetTexture = 0;
    int targetWidth = 0;
    int targetHeight = 0;
    bool isTargetUnusable = false;  // at this size: every frame is drawn whole on the window
    bool isTargetFilled = false;    // it holds the last frame
    bool isDrawingToTarget = false;
    bool presentsChangedOnly = false;
    bool windowKeepsPixels = false;
    bool isWindowFilled = false;             // with windowKeepsPixels: it holds the last frame
    std::optional<PixelArea> changedPixels;  // of the frame being drawn

    // GL state kept from frame to frame, so that it is set only when it changes.
    int viewportWidth = 0;
    int viewportHeight = 0;
    std::optional<Color4B> clearedWith;
    bool isScissorOn = false;
    bool isDrawStateSet = false;        // the program, blending, buffers and attributes for quads
    bool areAttributesAtStart = false;  // pointing at the first vertex
    std::array<float, 4> drawnProjection{};

    QuadBatcher batch;
    std::unordered_map<std::uint32_t, CachedTexture> textures;
    std::vector<std::uint8_t> scratch;  // in-memory pixels, premultiplied on their way to GL
    Stats stats;
};

}  // namespace engine
