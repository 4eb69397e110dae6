// The process-wide cache of named sprite frames, filled from atlas files or by hand. The cache
// owns a reference to each frame until removeSpriteFrames(); sprites hold their own Ptr.
//
// An atlas is a property list of our own design; a frame rect is in texture pixels with a
// top-left origin, and strings like "{{x,y},{w,h}}" may carry spaces:
//
//   <plist version="1.0"><dict>
//     <key>frames</key><dict>
//       <key>block_red.png</key><dict>
//         <key>rect</key><string>{{2,2},{60,40}}</string>  top-left corner, unrotated size
//         <key>rotated</key><true/>              optional, default false: stored turned 90°
//                                                clockwise, so it covers 40 x 60 pixels
//         <key>offset</key><string>{0,0}</string>  optional: trimmed centre minus untrimmed
//                                                  centre, in points (y up)
//         <key>sourceSize</key><string>{64,64}</string>  optional: untrimmed size,
//                                                        default the rect's size
//       </dict>
//     </dict>
//     <key>metadata</key><dict>
//       <key>texture</key><string>blocks.png</string>  relative to the atlas's folder
//     </dict>
//   </dict></plist>
//
// Loading is all or nothing: the whole atlas is checked first (every rect well formed, not
// empty, inside the texture), and any fault adds no frame at all and logs one error line
// naming the atlas and the first fault. A frame name already in the cache is replaced.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>

#include "Ref.h"
#include "SpriteFrame.h"

namespace engine {

class SpriteFrameCache {
  public:
    static SpriteFrameCache& instance();  // lives for the whole process

    // Loads every frame of an atlas found through FileUtils, and its texture through
    // TextureCache. True when the frames are in the cache (also when they already were).
    bool addSpriteFramesWithFile(const std::string& atlasPlist);
    // Whether an atlas's frames were loaded (and not removed since).
    bool hasFramesFromFile(const std::string& atlasPlist) const;

    // The frame, or nullptr when there is none by that name (not logged: callers probe).
    Ptr<SpriteFrame> getSpriteFrameByName(const std::string& name) const;
    // Adds or replaces a frame; a null frame or an empty name is logged and ignored.
    void addSpriteFrame(Ptr<SpriteFrame> frame, const std::string& name);
    // Forgets every frame and every loaded atlas.
    void removeSpriteFrames();
    std::size_t getSpriteFrameCount() const { return frames.size(); }

  private:
    std::map<std::string, Ptr<SpriteFrame>> frames;
    std::set<std::string> loadedFiles;  // absolute normalised paths of atlases
};

}  // namespace engine
