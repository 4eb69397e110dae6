// Particle descriptions: any bytes as a particle file give a system (the empty one at worst)
// that runs for a few seconds without a crash; images named by it resolve next to it.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "engine/ParticleSystem.h"
#include "engine/Renderer.h"
#include "engine/TextureCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUpOnce();
    static const bool linked = [] {
        fuzzsupport::linkImagesFrom("res/particle");
        fuzzsupport::linkImagesFrom("res/image");
        return true;
    }();
    (void)linked;
    const std::string path = fuzzsupport::writeInput("fuzz.plist", data, size);
    engine::TextureCache::instance().removeAll();
    engine::Ptr<engine::ParticleSystem> system = engine::ParticleSystem::createFromFile(path);
    if (!system) __builtin_trap();  // never nullptr
    for (int i = 0; i < 30; ++i)
        system->update(0.1f);
    return 0;
}
