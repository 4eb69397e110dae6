#include "ImageDecoder.h"

#include <filesystem>

#include "Log.h"

// The decoder's implementation lives here, with internal linkage, rather than coming from
// Debian's libstb: the web build has no such library, and nothing else can clash with it.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
// The game's images are all PNG: the web build carries that decoder alone, to download less.
#ifdef __EMSCRIPTEN__
#define STBI_ONLY_PNG
#endif
// clang-format off
#include "ThirdPartyWarningsOff.h"
#include <stb_image.h>
#include "ThirdPartyWarningsOn.h"
// clang-format on

namespace engine {

namespace {

void report(const std::string& path, const std::string& problem, std::string* error) {
    if (error) {
        *error = problem;
    } else {
        log("Error: image \"%s\": %s", path.c_str(), problem.c_str());
    }
}

// stb_image says only "can't fopen" for a missing file; say it plainly before asking it.
bool exists(const std::string& path, std::string* error) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return true;
    report(path, "file not found", error);
    return false;
}

std::string reason() {
    const char* text = stbi_failure_reason();
    return std::string("not a readable image (") + (text ? text : "unknown fault") + ")";
}

}  // namespace

std::optional<ImageSize> imageSize(const std::string& path, std::string* error) {
    if (!exists(path, error)) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    if (!stbi_info(path.c_str(), &width, &height, &channels) || width <= 0 || height <= 0) {
        report(path, reason(), error);
        return std::nullopt;
    }
    return ImageSize{width, height};
}

void DecodedPixels::Free::operator()(std::uint8_t* pixels) const {
    stbi_image_free(pixels);
}

std::optional<DecodedPixels> decodePixels(const std::string& path, std::string* error) {
    if (!exists(path, error)) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!pixels) {
        report(path, reason(), error);
        return std::nullopt;
    }
    DecodedPixels image;
    image.width = width;
    image.height = height;
    image.rgba.reset(pixels);
    return image;
}

std::optional<DecodedImage> decodeImage(const std::string& path, std::string* error) {
    std::optional<DecodedPixels> pixels = decodePixels(path, error);
    if (!pixels) return std::nullopt;
    DecodedImage image;
    image.width = pixels->width;
    image.height = pixels->height;
    image.rgba.assign(pixels->rgba.get(), pixels->rgba.get() + pixels->size());
    return image;
}

}  // namespace engine
