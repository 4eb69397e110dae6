// GameScene: the effects the game builds itself: bomb animations and particle settings.
#include "GameScene.h"
#include "ResourceNames.h"
#include "engine/Animation.h"
#include "engine/AnimationCache.h"
#include "engine/ParticleSystem.h"
#include "engine/PropertyList.h"
#include "engine/SpriteFrameCache.h"

// The sprite frames must be in the frame cache before this runs, since each is looked up there by
// name, such as "effect_eliminate_color_01_1.png" for w = 1, j = 1.
void GameScene::preloadAnimation() {
    auto& frames = engine::SpriteFrameCache::instance();
    for (int w = 1; w <= 4; ++w) {
        auto animation = engine::Animation::create();
        const std::string name = "effect_eliminate_color_0" + std::to_string(w);
        for (int j = 1; j <= 18; ++j) {
            auto frame = frames.getSpriteFrameByName(name + "_" + std::to_string(j) + ".png");
            // Numbering ends at the first missing frame, so a gap drops the later ones too; with
            // none found, an empty animation is still cached under the name.
            if (!frame) break;
            animation->addSpriteFrame(frame);
        }
        // A full set of 18 frames lasts 18 / 30 = 0.6 seconds; a shorter set ends sooner at the
        // same pace.
        animation->setDelayPerUnit(1.0f / 30.0f);
        engine::AnimationCache::instance().addAnimation(animation, name);
    }
}

void GameScene::initEmitterSettingMap() {
    for (int c = 1; c <= 5; ++c) {
        for (const std::string& file :
             {ResourceNames::particleFog(c), ResourceNames::particlePiece(c),
              ResourceNames::particleStar(c)}) {
            // A broken file or description logs its line here, once; its bursts show nothing.
            const auto description = engine::readPropertyList(file);
            if (!description) continue;
            // The file name is the key, and a file that fails adds no entry.
            if (auto settings = engine::ParticleSystem::readSettings(*description, file))
                (*emitterSettingMap)[file] = std::move(settings);
        }
    }
}
