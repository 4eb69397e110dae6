#include "GlesRenderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

#include "engine/ImageDecoder.h"
#include "engine/Log.h"

namespace engine {

namespace {

const char* const kVertexShader = R"(
attribute vec2 aPosition;
attribute vec2 aTexCoord;
attribute vec4 aColour;
uniform vec4 uProjection;
varying vec2 vTexCoord;
varying vec4 vColour;
void main() {
    gl_Position = vec4(aPosition * uProjection.xy + uProjection.zw, 0.0, 1.0);
    vTexCoord = aTexCoord;
    vColour = aColour;
}
)";

const char* const kFragmentShader = R"(
precision mediump float;
uniform sampler2D uTexture;
varying vec2 vTexCoord;
varying vec4 vColour;
void main() {
    gl_FragColor = texture2D(uTexture, vTexCoord) * vColour;
}
)";

// Attribute slots, bound before linking so no lookup is needed per draw.
constexpr GLuint kPositionSlot = 0;
constexpr GLuint kTexCoordSlot = 1;
constexpr GLuint kColourSlot = 2;

constexpr std::size_t kKeptScratchBytes = 1u << 20;

GLuint compileShader(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint isCompiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &isCompiled);
    if (isCompiled == GL_TRUE) return shader;
    char text[1024] = {};
    glGetShaderInfoLog(shader, sizeof text, nullptr, text);
    log("GlesRenderer: the %s shader does not compile: %s",
        kind == GL_VERTEX_SHADER ? "vertex" : "fragment", text);
    glDeleteShader(shader);
    return 0;
}

GLuint linkProgram() {
    const GLuint vertex = compileShader(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compileShader(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vertex || !fragment) {
        if (vertex) glDeleteShader(vertex);
        if (fragment) glDeleteShader(fragment);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindAttribLocation(program, kPositionSlot, "aPosition");
    glBindAttribLocation(program, kTexCoordSlot, "aTexCoord");
    glBindAttribLocation(program, kColourSlot, "aColour");
    glLinkProgram(program);
    // The program keeps what it needs; the shaders go with it.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint isLinked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &isLinked);
    if (isLinked == GL_TRUE) return program;
    char text[1024] = {};
    glGetProgramInfoLog(program, sizeof text, nullptr, text);
    log("GlesRenderer: the shader program does not link: %s", text);
    glDeleteProgram(program);
    return 0;
}

// Linear filtering and clamped edges: the only settings ES 2 allows for any texture size.
GLuint makeTextureName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return name;
}

// x * a / 255, rounded: (v + 1 + (v >> 8)) >> 8 is v / 255 for every v up to 65535, without
// the division, which a slow phone pays for on each of a full-screen image's million pixels.
std::uint8_t premultiplied(unsigned x, unsigned a) {
    const unsigned v = x * a + 127;
    return static_cast<std::uint8_t>((v + 1 + (v >> 8)) >> 8);
}

// In place: opaque pixels (most of them) stay as they are, clear ones become zero.
void premultiply(std::uint8_t* rgba, std::size_t size) {
    for (std::size_t i = 0; i + 3 < size; i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 255) continue;
        rgba[i] = premultiplied(rgba[i], a);
        rgba[i + 1] = premultiplied(rgba[i + 1], a);
        rgba[i + 2] = premultiplied(rgba[i + 2], a);
    }
}

const void* byteOffset(std::size_t bytes) {
    return reinterpret_cast<const void*>(bytes);
}

std::string describe(const Texture& texture) {
    return texture.hasPixels() ? "in-memory texture '" + texture.getPath() + "'"
                               : "image '" + texture.getPath() + "'";
}

}  // namespace

GlesRenderer::GlesRenderer() {
    program = linkProgram();
    if (!program) return;
    projectionLocation = glGetUniformLocation(program, "uProjection");
    samplerLocation = glGetUniformLocation(program, "uTexture");
    // Every texture is drawn from unit 0.
    glUseProgram(program);
    glUniform1i(samplerLocation, 0);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSide);
    glGetIntegerv(GL_SAMPLES, &windowSamples);

    // Every range starts its own vertices at 0 (ES 2 has no base vertex), so one index
    // pattern serves all of them.
    std::vector<GLushort> indices(QuadBatcher::kMaxQuadsPerRange * 6);
    for (std::size_t q = 0; q < QuadBatcher::kMaxQuadsPerRange; ++q) {
        const auto first = static_cast<GLushort>(q * 4);
        const GLushort pattern[6] = {first,
                                     static_cast<GLushort>(first + 1),
                                     static_cast<GLushort>(first + 2),
                                     static_cast<GLushort>(first + 2),
                                     static_cast<GLushort>(first + 1),
                                     static_cast<GLushort>(first + 3)};
        std::copy(std::begin(pattern), std::end(pattern), indices.begin() + q * 6);
    }
    glGenBuffers(1, &indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)), indices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &vertexBuffer);

    whiteTexture = makeTextureName();
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    stats.textures = 1;
}

GlesRenderer::~GlesRenderer() {
    deleteTarget();
    for (auto& [id, entry] : textures) {
        if (entry.name) glDeleteTextures(1, &entry.name);
    }
    if (whiteTexture) glDeleteTextures(1, &whiteTexture);
    if (vertexBuffer) glDeleteBuffers(1, &vertexBuffer);
    if (indexBuffer) glDeleteBuffers(1, &indexBuffer);
    if (program) glDeleteProgram(program);
}

void GlesRenderer::beginFrame(const FrameInfo& frame) {
    batch.clear();
    const GLsizei width = std::max(1, static_cast<int>(frame.frameSize.width));
    const GLsizei height = std::max(1, static_cast<int>(frame.frameSize.height));
    isDrawingToTarget = program && !windowKeepsPixels && prepareTarget(width, height);
    // Drawing on the window alone, the window's framebuffer stays bound.
    if (!windowKeepsPixels) glBindFramebuffer(GL_FRAMEBUFFER, isDrawingToTarget ? targetBuffer : 0);
    if (width != viewportWidth || height != viewportHeight) {
        glViewport(0, 0, width, height);
        viewportWidth = width;
        viewportHeight = height;
    }
    setScissorOn(false);
    stats.pixelsRedrawn = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    changedPixels.reset();
    // Only the changed pixels over the frame kept, in the texture or on the window.
    const bool holdsLastFrame =
        windowKeepsPixels ? isWindowFilled : isDrawingToTarget && isTargetFilled;
    if (holdsLastFrame && frame.changedArea) scissorToChangedArea(frame, width, height);
    if (!clearedWith || *clearedWith != clearColour) {
        glClearColor(clearColour.r / 255.0f, clearColour.g / 255.0f, clearColour.b / 255.0f,
                     clearColour.a / 255.0f);
        clearedWith = clearColour;
    }
    glClear(GL_COLOR_BUFFER_BIT);
    if (!program) return;
    // World x in [origin, origin + width] to clip x in [-1, 1]; the same for y (both grow up).
    const float w = frame.visibleSize.width > 0 ? frame.visibleSize.width : 1;
    const float h = frame.visibleSize.height > 0 ? frame.visibleSize.height : 1;
    const std::array<float, 4> projection{2 / w, 2 / h, -1 - 2 * frame.visibleOrigin.x / w,
                                          -1 - 2 * frame.visibleOrigin.y / h};
    if (!isDrawStateSet) glUseProgram(program);
    if (!isDrawStateSet || projection != drawnProjection) {
        glUniform4f(projectionLocation, projection[0], projection[1], projection[2], projection[3]);
        drawnProjection = projection;
    }
}

void GlesRenderer::scissorToChangedArea(const FrameInfo& frame, int width, int height) {
    const float w = frame.visibleSize.width > 0 ? frame.visibleSize.width : 1;
    const float h = frame.visibleSize.height > 0 ? frame.visibleSize.height : 1;
    const Rect& area = *frame.changedArea;
    const float perX = static_cast<float>(width) / w;
    const float perY = static_cast<float>(height) / h;
    // A pixel more on every side for what linear filtering smears past a quad's edge.
    const auto clampX = [&](float x) { return std::clamp(static_cast<int>(x), 0, width); };
    const auto clampY = [&](float y) { return std::clamp(static_cast<int>(y), 0, height); };
    const int left = clampX(std::floor((area.minX() - frame.visibleOrigin.x) * perX) - 1);
    const int right = clampX(std::ceil((area.maxX() - frame.visibleOrigin.x) * perX) + 1);
    const int bottom = clampY(std::floor((area.minY() - frame.visibleOrigin.y) * perY) - 1);
    const int top = clampY(std::ceil((area.maxY() - frame.visibleOrigin.y) * perY) + 1);
    changedPixels = PixelArea{left, bottom, right - left, top - bottom};
    setScissorOn(true);
    glScissor(left, bottom, right - left, top - bottom);
    stats.pixelsRedrawn =
        static_cast<std::size_t>(right - left) * static_cast<std::size_t>(top - bottom);
}

void GlesRenderer::setScissorOn(bool isOn) {
    if (isOn == isScissorOn) return;
    if (isOn) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    isScissorOn = isOn;
}

void GlesRenderer::setWindowKeepsPixels(bool isOn) {
    if (isOn == windowKeepsPixels) return;
    windowKeepsPixels = isOn;
    isWindowFilled = false;
    if (isOn) deleteTarget();
}

bool GlesRenderer::prepareTarget(int width, int height) {
    if (width == targetWidth && height == targetHeight) return !isTargetUnusable;
    deleteTarget();
    targetWidth = width;
    targetHeight = height;
    isTargetUnusable = true;
    // A multisampled window would lose its smoothing in a plain texture.
    if (width > maxTextureSide || height > maxTextureSide || windowSamples > 0) return false;
    targetTexture = makeTextureName();
    // Copied pixel for pixel: nearest sampling is exact, and far cheaper for a software GL.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &targetBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, targetBuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targetTexture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log("GlesRenderer: no framebuffer of %d x %d to keep the frame in (status 0x%x); every "
            "frame is drawn whole",
            width, height, status);
        deleteTarget();
        targetWidth = width;
        targetHeight = height;
        return false;
    }
    isTargetUnusable = false;
    return true;
}

void GlesRenderer::deleteTarget() {
    if (targetBuffer) glDeleteFramebuffers(1, &targetBuffer);
    if (targetTexture) glDeleteTextures(1, &targetTexture);
    targetBuffer = targetTexture = 0;
    targetWidth = targetHeight = 0;
    isTargetUnusable = false;
    isTargetFilled = false;
}

// The kept frame copied onto the window's buffer: whole, or only the changed pixels when the
// shell shows no more than those.
void GlesRenderer::present() {
    isDrawStateSet = false;  // its projection, blending and attributes are its own
    if (presentsChangedOnly && changedPixels) {
        setScissorOn(true);
        glScissor(changedPixels->x, changedPixels->y, changedPixels->width, changedPixels->height);
    } else {
        setScissorOn(false);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_BLEND);
    glUseProgram(program);
    // Pixel coordinates; the texture's first row is the frame's bottom one.
    const auto w = static_cast<float>(targetWidth);
    const auto h = static_cast<float>(targetHeight);
    glUniform4f(projectionLocation, 2 / w, 2 / h, -1, -1);
    const BatchVertex corners[4] = {{0, 0, 0, 0, 255, 255, 255, 255},
                                    {w, 0, 1, 0, 255, 255, 255, 255},
                                    {0, h, 0, 1, 255, 255, 255, 255},
                                    {w, h, 1, 1, 255, 255, 255, 255}};
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glEnableVertexAttribArray(kPositionSlot);
    glEnableVertexAttribArray(kTexCoordSlot);
    glEnableVertexAttribArray(kColourSlot);
    constexpr GLsizei stride = sizeof(BatchVertex);
    glVertexAttribPointer(kPositionSlot, 2, GL_FLOAT, GL_FALSE, stride,
                          byteOffset(offsetof(BatchVertex, x)));
    glVertexAttribPointer(kTexCoordSlot, 2, GL_FLOAT, GL_FALSE, stride,
                          byteOffset(offsetof(BatchVertex, u)));
    glVertexAttribPointer(kColourSlot, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          byteOffset(offsetof(BatchVertex, r)));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, targetTexture);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
}

void GlesRenderer::drawQuad(const Quad& quad) {
    if (!program || quad.color.a == 0) return;
    const unsigned name = quad.texture ? textureNameFor(*quad.texture) : whiteTexture;
    if (name) batch.add(quad, name);
}

void GlesRenderer::endFrame() {
    stats.quads = batch.getQuadCount();
    stats.drawCalls = 0;
    if (program && !batch.getRanges().empty()) {
        // Each GL call costs the web a trip out of the wasm: the state the quads are drawn
        // with is set once and kept while nothing else draws.
        if (!isDrawStateSet) {
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_CULL_FACE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glActiveTexture(GL_TEXTURE0);
            glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
            glEnableVertexAttribArray(kPositionSlot);
            glEnableVertexAttribArray(kTexCoordSlot);
            glEnableVertexAttribArray(kColourSlot);
        }
        const auto& vertices = batch.getVertices();
        // A new store each frame, so the driver need not wait for last frame's draws.
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(vertices.size() * sizeof(BatchVertex)),
                     vertices.data(), GL_STREAM_DRAW);
        constexpr GLsizei stride = sizeof(BatchVertex);
        const auto pointAttributesAt = [&](std::size_t base) {
            glVertexAttribPointer(kPositionSlot, 2, GL_FLOAT, GL_FALSE, stride,
                                  byteOffset(base + offsetof(BatchVertex, x)));
            glVertexAttribPointer(kTexCoordSlot, 2, GL_FLOAT, GL_FALSE, stride,
                                  byteOffset(base + offsetof(BatchVertex, u)));
            glVertexAttribPointer(kColourSlot, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                  byteOffset(base + offsetof(BatchVertex, r)));
        };
        // A frame whose vertices all fit the 16-bit indices draws every range from one set of
        // attribute pointers, each range starting at its own place in the index pattern; a
        // larger one points the attributes at each range's vertices.
        const bool isOneBase = batch.getQuadCount() <= QuadBatcher::kMaxQuadsPerRange;
        if (isOneBase && (!isDrawStateSet || !areAttributesAtStart)) pointAttributesAt(0);
        areAttributesAtStart = isOneBase;
        isDrawStateSet = true;
        unsigned boundTexture = 0;
        for (const BatchRange& range : batch.getRanges()) {
            if (!isOneBase) pointAttributesAt(range.firstQuad * 4 * sizeof(BatchVertex));
            if (range.textureName != boundTexture) {
                glBindTexture(GL_TEXTURE_2D, range.textureName);
                boundTexture = range.textureName;
            }
            const std::size_t firstIndex = isOneBase ? range.firstQuad * 6 : 0;
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(range.quadCount * 6),
                           GL_UNSIGNED_SHORT, byteOffset(firstIndex * sizeof(GLushort)));
            ++stats.drawCalls;
        }
    }
    if (isDrawingToTarget) {
        isTargetFilled = true;
        present();
    }
    if (windowKeepsPixels) isWindowFilled = true;
    setScissorOn(false);
    releaseUnusedTextures();
}

GlesRenderer::Preparation GlesRenderer::prepareTexture(const Texture& texture) {
    if (textures.count(texture.getId())) return Preparation::Done;
    if (pictures && !texture.hasPixels() && pictures->isComing(texture.getPath()))
        return Preparation::Coming;
    textureNameFor(texture);
    return Preparation::Uploaded;
}

void GlesRenderer::forgetTextures() {
    for (auto& [id, entry] : textures) {
        if (!entry.name) continue;
        glDeleteTextures(1, &entry.name);
        --stats.textures;
    }
    textures.clear();
}

unsigned GlesRenderer::textureNameFor(const Texture& texture) {
    auto [it, isNew] = textures.try_emplace(texture.getId());
    CachedTexture& entry = it->second;
    if (isNew && texture.referenceCount() > 0) entry.owner = Ptr<const Texture>(&texture);
    // A failed upload is tried again only when the pixels change.
    if (entry.version != texture.getVersion()) {
        entry.version = texture.getVersion();
        entry.isBroken = !upload(texture, entry);
    }
    return entry.isBroken ? 0 : entry.name;
}

bool GlesRenderer::upload(const Texture& texture, CachedTexture& entry) {
    int width = texture.getWidth();
    int height = texture.getHeight();
    // A decoded image is premultiplied where the decoder left it; in-memory pixels are copied.
    std::optional<DecodedPixels> image;
    const std::uint8_t* pixels = nullptr;
    if (texture.hasPixels()) {
        const auto expected =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        if (width <= 0 || height <= 0 || texture.getPixels().size() != expected) {
            log("GlesRenderer: the %s has %zu bytes of pixels for %d x %d; it is not drawn",
                describe(texture).c_str(), texture.getPixels().size(), width, height);
            return false;
        }
        scratch.assign(texture.getPixels().begin(), texture.getPixels().end());
        premultiply(scratch.data(), scratch.size());
        pixels = scratch.data();
    } else {
        if (uploadPicture(texture, entry)) return true;
        std::string problem;
        image = decodePixels(texture.getPath(), &problem);
        if (!image) {
            log("GlesRenderer: cannot decode the %s (%s); it is not drawn",
                describe(texture).c_str(), problem.c_str());
            return false;
        }
        width = image->width;
        height = image->height;
        premultiply(image->rgba.get(), image->size());
        pixels = image->rgba.get();
    }
    if (width > maxTextureSide || height > maxTextureSide) {
        log("GlesRenderer: the %s is %d x %d, larger than this GL's %d; it is not drawn",
            describe(texture).c_str(), width, height, maxTextureSide);
        return false;
    }
    bindForUpload(entry);
    // Rows of 4-byte pixels are always 4-aligned, the default unpack alignment.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    ++stats.uploads;
    // Large sheets are uploaded once; their buffer need not stay.
    if (scratch.capacity() > kKeptScratchBytes) std::vector<std::uint8_t>().swap(scratch);
    return true;
}

// The entry's texture bound, made first when it has none yet.
void GlesRenderer::bindForUpload(CachedTexture& entry) {
    if (entry.name) {
        glBindTexture(GL_TEXTURE_2D, entry.name);
        return;
    }
    entry.name = makeTextureName();
    ++stats.textures;
}

// The picture source's pixels, premultiplied as it hands them over, when they are ready.
bool GlesRenderer::uploadPicture(const Texture& texture, CachedTexture& entry) {
    const int width = texture.getWidth();
    const int height = texture.getHeight();
    if (!pictures || width <= 0 || height <= 0 || width > maxTextureSide || height > maxTextureSide)
        return false;
    bindForUpload(entry);
    if (!pictures->upload(texture.getPath(), width, height)) return false;
    ++stats.uploads;
    return true;
}

void GlesRenderer::releaseUnusedTextures() {
    for (auto it = textures.begin(); it != textures.end();) {
        CachedTexture& entry = it->second;
        // Our hold is the last one: nobody can draw this texture again.
        if (entry.owner && entry.owner->referenceCount() == 1) {
            if (entry.name) {
                glDeleteTextures(1, &entry.name);
                --stats.textures;
            }
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<std::uint8_t> GlesRenderer::readPixels(int width, int height) const {
    if (width <= 0 || height <= 0) return {};
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> bottomUp(rowBytes * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The window's buffer may hold only the last frame's changed pixels; the kept frame holds
    // all of them.
    const bool isFromTarget = isTargetFilled && targetBuffer != 0;
    if (isFromTarget) glBindFramebuffer(GL_FRAMEBUFFER, targetBuffer);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    if (isFromTarget) glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<std::uint8_t> topDown(bottomUp.size());
    for (int row = 0; row < height; ++row) {
        const auto from =
            bottomUp.begin() +
            static_cast<std::ptrdiff_t>(static_cast<std::size_t>(height - 1 - row) * rowBytes);
        std::copy(from, from + static_cast<std::ptrdiff_t>(rowBytes),
                  topDown.begin() +
                      static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * rowBytes));
    }
    for (std::size_t i = 3; i < topDown.size(); i += 4)
        topDown[i] = 255;
    return topDown;
}

}  // namespace engine
