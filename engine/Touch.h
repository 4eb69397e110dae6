// One finger on the screen, in world (design) coordinates.
#pragma once

#include "Geometry.h"

namespace engine {

struct Touch {
    Vec2 location;          // where the finger is now
    Vec2 previousLocation;  // where it was at the previous event
    Vec2 startLocation;     // where it went down

    Vec2 getDelta() const { return location - previousLocation; }  // since the previous event
};

}  // namespace engine
