// Reads image files (PNG, JPEG and the other formats stb_image knows; the web build PNG only)
// from the file system.
// Free functions; the caller owns the pixels it gets back. TextureCache reads only sizes, so
// headless runs never decode; renderer backends decode when they upload a texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct ImageSize {
    int width = 0;
    int height = 0;
};

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows from the top
};

// The same pixels as the decoder hands them over, freed by it in the end: not copied, for a
// renderer that uploads them at once (a full-screen image is millions of bytes).
struct DecodedPixels {
    struct Free {
        void operator()(std::uint8_t* pixels) const;
    };
    int width = 0;
    int height = 0;
    std::unique_ptr<std::uint8_t[], Free> rgba;  // width * height * 4 bytes, rows from the top
    std::size_t size() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    }
};

// `path` is a file system path, such as Texture::getPath(); it is not looked up in the
// resource paths. A missing or unreadable file gives nothing and one error line naming it;
// with `error` given the reason goes there instead of the log.

// Reads only the header, so a file whose pixel data is damaged still gives its size here.
std::optional<ImageSize> imageSize(const std::string& path, std::string* error = nullptr);
// Decodes to 8-bit RGBA whatever the file holds (grey, palette, 16-bit are converted).
std::optional<DecodedImage> decodeImage(const std::string& path, std::string* error = nullptr);
std::optional<DecodedPixels> decodePixels(const std::string& path, std::string* error = nullptr);

}  // namespace engine
