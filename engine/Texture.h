// A texture as the engine sees it: a name, a pixel size and, for textures the engine makes
// itself (text, generated images), the RGBA pixels. Image files are decoded by the renderer
// backend; headless runs only read their size. Shared by Ptr between frames and sprites.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Ref.h"

namespace engine {

class Texture : public Ref {
  public:
    // A texture backed by an image file (path as found by FileUtils).
    Texture(std::string path, int width, int height);
    // A texture made in memory: width * height * 4 bytes of RGBA, rows from the top.
    Texture(std::string name, int width, int height, std::vector<std::uint8_t> rgba);

    const std::string& getPath() const { return path; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    bool hasPixels() const { return !pixels.empty(); }
    const std::vector<std::uint8_t>& getPixels() const { return pixels; }
    // Replaces in-memory pixels; the version tells backends to upload again.
    void setPixels(int w, int h, std::vector<std::uint8_t> rgba);
    std::uint64_t getVersion() const { return version; }
    std::uint32_t getId() const { return id; }  // unique for the process, a backend's cache key

  private:
    std::string path;
    int width;
    int height;
    std::vector<std::uint8_t> pixels;
    std::uint64_t version = 1;
    std::uint32_t id;
};

}  // namespace engine
