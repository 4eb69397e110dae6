/*
 * Checks a frame's size, encodes it with stb_image_write into a temporary file and moves that onto
 * the target, returning at the first step that fails.
 */
#include "Screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// The PNG writer lives here with internal linkage, as stb_image does in the engine.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
// clang-format off
#include "engine/ThirdPartyWarningsOff.h"
#include <stb_image_write.h>
#include "engine/ThirdPartyWarningsOn.h"
// clang-format on

bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error) {
    // stb gets no buffer length, so the size must match exactly: 2 x 3 pixels need 24 bytes.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        error = "the pixels do not match " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    const std::string partial = path + ".partial";
    if (!stbi_write_png(partial.c_str(), width, height, 4, rgba.data(), width * 4)) {
        error = "cannot write '" + partial + "'";
        std::remove(partial.c_str());
        return false;
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        // The message is built before std::remove, which may overwrite the errno that rename set.
        error = "cannot rename '" + partial + "' to '" + path + "': " + std::strerror(errno);
        std::remove(partial.c_str());
        return false;
    }
    return true;
}
