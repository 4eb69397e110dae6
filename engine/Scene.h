// The root of a screen's node tree. The Director owns the running scene.
#pragma once

#include "Node.h"

namespace engine {

class Scene : public Node {
  public:
    static Ptr<Scene> create();
    // A scene covers the visible area; its content size is set from the Director's design size.
    Scene();

    // The visible area changed size (the frame was resized); the content size is already the
    // new one. Scenes that pin nodes to its edges place them again here, as they did at start.
    virtual void onVisibleAreaChanged() {}
};

}  // namespace engine
