// Builds node trees and timelines from our JSON layout files (named "*.csb"; the format is in
// engine/LayoutFormat.md). Each file is read, checked and staged once per process; every
// createNode makes a fresh tree from the staged description and every createTimeline a fresh
// Timeline sharing the staged keys.
//
// Faults never stop loading: a missing file, broken JSON, a wrong value type, an unknown node
// type or a missing nested layout is logged with the file and what is wrong, the bad part is
// left out (an unknown node type becomes a plain Node) and the rest is built as written.
//
// Ownership: static functions; the staged files are kept by the loader for the process. The
// caller owns what create* returns.
#pragma once

#include <string>

#include "Node.h"
#include "Ref.h"
#include "Sprite.h"
#include "Timeline.h"

namespace engine {

class LayoutLoader {
  public:
    // The file's node tree; an empty Node (never nullptr) when the file has none to give.
    static Ptr<Node> createNode(const std::string& filename);
    // The file's timeline; an empty one (duration 0, never nullptr) when it has none.
    static Ptr<Timeline> createTimeline(const std::string& filename);

    // How an image name in a layout or timeline is read: the sprite frame of that name when
    // SpriteFrameCache has one, else an image file.
    static ImageSource imageSourceFor(const std::string& name);

    // Reads and checks the file and the layouts it nests ahead of their first create, which
    // then costs less, and has TextureCache read the image files they show; builds nothing,
    // and logs what a create would log about the file itself.
    static void stage(const std::string& filename);

    // Forgets every staged file, so the next create reads the files again.
    static void purgeCache();
};

}  // namespace engine
