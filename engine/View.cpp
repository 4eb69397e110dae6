/*
 * Keeps one set of surface attributes for the whole process, starting at the struct's defaults;
 * setting replaces it whole, and references already handed out show the change.
 */
#include "View.h"

namespace engine {

namespace {
SurfaceAttributes& storedAttributes() {
    static SurfaceAttributes attributes;
    return attributes;
}
}  // namespace

Ptr<View> View::create(std::string viewName, Size frameSize) {
    return make<View>(std::move(viewName), frameSize);
}

void View::setSurfaceAttributes(const SurfaceAttributes& attributes) {
    storedAttributes() = attributes;
}

const SurfaceAttributes& View::getSurfaceAttributes() {
    return storedAttributes();
}

}  // namespace engine
