// Sprite atlases: any bytes as an atlas load all of their frames or none, never crash. The
// images of the resource tree are linked next to the input, so an atlas can name them.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUpOnce();
    static const bool linked = [] {
        fuzzsupport::linkImagesFrom("res/csb");
        fuzzsupport::linkImagesFrom("res/image");
        return true;
    }();
    (void)linked;
    const std::string path = fuzzsupport::writeInput("fuzz.plist", data, size);
    auto& cache = engine::SpriteFrameCache::instance();
    cache.removeSpriteFrames();
    engine::TextureCache::instance().removeAll();
    const bool loaded = cache.addSpriteFramesWithFile(path);
    if (!loaded && cache.getSpriteFrameCount() != 0) __builtin_trap();  // all or nothing
    return 0;
}
