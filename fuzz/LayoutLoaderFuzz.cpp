// Layout files: any bytes as a "*.csb" give a node tree and a timeline (empty ones at worst),
// and the timeline plays on the tree. Nested layouts and images resolve in the real tree.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "engine/LayoutLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUpOnce();
    const std::string path = fuzzsupport::writeInput("fuzz.csb", data, size);
    engine::LayoutLoader::purgeCache();
    engine::Ptr<engine::Node> node = engine::LayoutLoader::createNode(path);
    engine::Ptr<engine::Timeline> timeline = engine::LayoutLoader::createTimeline(path);
    if (!node || !timeline) __builtin_trap();  // never nullptr, whatever the file holds
    // Play every frame of the timeline on its tree, as the scene would.
    node->runAction(timeline);
    timeline->gotoFrameAndPlay(0, true);
    for (int i = 0; i < 8; ++i)
        timeline->advance(0.2f);
    node->stopAllActions();
    return 0;
}
