// The game's pictures decoded by the browser (index.html's Module.decodePicture: its own PNG
// decoder, away from the page's main thread) and uploaded straight from there into their
// textures, so that a slow phone's frames neither inflate nor premultiply them. Pictures the
// page decoded as their package came in are ready at once; others are asked for as the loading
// screen prepares the game screen. Where the browser cannot, the renderer decodes them itself.
#pragma once

#include <string>

#include "engine/backends/gles/GlesRenderer.h"

class WebPictures final : public engine::GlesRenderer::PictureSource {
  public:
    bool isComing(const std::string& path) override;
    bool upload(const std::string& path, int width, int height) override;
};
