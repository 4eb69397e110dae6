// Puts a drawn frame on the desktop window. Where the GL can copy part of the window's back
// buffer onto the window (GLX_MESA_copy_sub_buffer, on X11), a frame that changed a few pixels
// shows just those and the rest of the window stays as it is; elsewhere the buffers are swapped
// whole. With a software GL the whole copy is most of what a board at rest costs.
#pragma once

#include <optional>

#include "engine/backends/gles/GlesRenderer.h"

struct SDL_Window;

class WindowPresenter {
  public:
    // Looks for the partial copy in the GL context current on `window`.
    explicit WindowPresenter(SDL_Window* window);

    // The renderer may then copy only a frame's changed pixels into the window's buffer.
    bool showsPartsAlone() const { return copySubBuffer != nullptr; }

    // Shows the frame just drawn: only `changed` (GlesRenderer::getChangedPixels) where the
    // window can, otherwise all of it. True when the next frame must be drawn whole
    // (Director::requestRedraw): a GL may take the window's new size only at a swap, so the
    // first whole frame after a resize can land on a buffer of the old size.
    bool show(const std::optional<engine::GlesRenderer::PixelArea>& changed);

  private:
    SDL_Window* window;
    // glXCopySubBufferMESA, with the X display and drawable it copies on; their types are X's,
    // kept out of this header.
    void (*copySubBuffer)() = nullptr;
    void* display = nullptr;
    unsigned long drawable = 0;
    int swappedWidth = 0;  // the window's drawable at the last whole swap
    int swappedHeight = 0;
};
