// The drawing surface as the engine sees it: a name, a frame size in pixels and the surface
// attributes asked for before it is made. Shells make the real one (a window, a canvas, or
// nothing at all in headless runs) and hand it to the Director, which owns it.
#pragma once

#include <string>

#include "Geometry.h"
#include "Ref.h"

namespace engine {

struct SurfaceAttributes {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8;
    int depthBits = 24, stencilBits = 8;
    int multisamplingCount = 0;
};

class View : public Ref {
  public:
    static Ptr<View> create(std::string viewName, Size frameSize);
    View(std::string viewName, Size frameSize) : name(std::move(viewName)), frame(frameSize) {}

    const std::string& getName() const { return name; }
    Size getFrameSize() const { return frame; }
    void setFrameSize(Size size) { frame = size; }

    // Attributes a shell reads before it makes its surface.
    static void setSurfaceAttributes(const SurfaceAttributes& attributes);
    static const SurfaceAttributes& getSurfaceAttributes();

  private:
    std::string name;
    Size frame;
};

}  // namespace engine
