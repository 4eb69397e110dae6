/*
 * Builds textures from a file path or from memory, gives each an id from one atomic counter shared
 * by the process, and raises the version whenever the pixels are replaced.
 */
#include "Texture.h"

#include <atomic>

namespace engine {

namespace {
std::uint32_t nextTextureId() {
    static std::atomic<std::uint32_t> counter{0};
    // Incremented before use, so the first id is 1.
    return ++counter;
}
}  // namespace

Texture::Texture(std::string p, int w, int h)
    : path(std::move(p)), width(w), height(h), id(nextTextureId()) {}

Texture::Texture(std::string name, int w, int h, std::vector<std::uint8_t> rgba)
    : path(std::move(name)), width(w), height(h), pixels(std::move(rgba)), id(nextTextureId()) {}

void Texture::setPixels(int w, int h, std::vector<std::uint8_t> rgba) {
    width = w;
    height = h;
    pixels = std::move(rgba);
    ++version;
}

}  // namespace engine
