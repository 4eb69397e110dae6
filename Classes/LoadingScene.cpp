#include "LoadingScene.h"

#include "GameScene.h"
#include "PlatformBridge.h"
#include "ResourceNames.h"
#include "engine/AudioEngine.h"
#include "engine/Director.h"
#include "engine/LayoutLoader.h"
#include "engine/Log.h"
#include "engine/SpriteFrameCache.h"

namespace {
constexpr float kFillSeconds = 5.0f;
// Nobody should sit on a full bar forever: after this long the game opens even if the
// advertisement service never said it was ready (the game runs fine without ads).
constexpr float kReadyTimeout = 15.0f;

}  // namespace

engine::Ptr<LoadingScene> LoadingScene::create() {
    engine::Ptr<LoadingScene> scene(new LoadingScene());
    if (!scene->init()) return nullptr;
    return scene;
}

bool LoadingScene::init() {
    auto& director = engine::Director::instance();
    const engine::Vec2 v = director.getVisibleOrigin();
    const engine::Size s = director.getVisibleSize();
    const engine::Vec2 center = v + engine::Vec2{s.width / 2, s.height / 2};
    // The layout, centred, with its edge anchors pinned to the visible area.
    auto made = engine::LayoutLoader::createNode(ResourceNames::loadingLayout);
    layout = made.get();
    layout->setPosition(center - engine::Vec2{layout->getContentSize().width / 2,
                                              layout->getContentSize().height / 2});
    addChild(made);
    pinAnchors();
    // The progress bar starts empty.
    loadingBar = layout->getChildByPath<engine::ProgressBar>("Node_1/T2_3/LoadingBar_1");
    if (loadingBar) {
        loadingBar->setPercent(0);
    } else {
        engine::log("Error: layout %s has no progress bar \"Node_1/T2_3/LoadingBar_1\"",
                    ResourceNames::loadingLayout.c_str());
    }
    // The ad notice in its resting pose.
    auto ad = engine::LayoutLoader::createNode(ResourceNames::adLayout);
    adLayout = ad.get();
    adLayout->setPosition(center);
    addChild(ad, 1000);
    adTipText = adLayout->getChildByPath<engine::Label>("Node_1/textTip");
    adTimeline = engine::LayoutLoader::createTimeline(ResourceNames::adLayout);
    adLayout->runAction(adTimeline);
    adTimeline->gotoFrameAndPlay(0, 0, false);
    // The bar fills over time; the game opens once the advertisements are ready.
    scheduleUpdate();
    return true;
}

void LoadingScene::pinAnchors() {
    coverVisibleArea(layout->getChildByName("bg"));
    auto& director = engine::Director::instance();
    const engine::Vec2 v = director.getVisibleOrigin();
    const engine::Size s = director.getVisibleSize();
    const struct {
        const char* name;
        engine::Vec2 point;
    } anchors[] = {{"top_left", v + engine::Vec2{0, s.height}},
                   {"top_right", v + engine::Vec2{s.width, s.height}},
                   {"top_center", v + engine::Vec2{s.width / 2, s.height}},
                   {"bottom_left", v},
                   {"bottom_right", v + engine::Vec2{s.width, 0}}};
    for (const auto& anchor : anchors) {
        if (engine::Node* node = layout->getChildByName(anchor.name)) {
            node->setPosition(layout->convertToNodeSpace(anchor.point));
        }
    }
}

// The centre of the visible area stays put in the world, so only the anchors move.
void LoadingScene::onVisibleAreaChanged() {
    if (layout) pinAnchors();
}

void LoadingScene::onEnter() {
    engine::Scene::onEnter();
    initAdSdk();
}

void LoadingScene::update(float dt) {
    loadTime += dt;
    const float percent = loadTime / kFillSeconds * 100.0f;
    loadRes(percent);
    if (percent < 110.0f) {
        if (loadingBar) loadingBar->setPercent(percent);
        return;
    }
    const bool isReady = isAdSdkReady();
    if (!isReady && loadTime < kReadyTimeout) return;
    if (!isReady)
        engine::log("The advertisement service is not ready after %.0f s; opening the game",
                    kReadyTimeout);
    if (loadingBar) loadingBar->setPercent(100);
    unscheduleUpdate();
    enterGameScene();
}

void LoadingScene::loadRes(float percent) {
    const auto& stages = ResourceNames::preloadStages();
    for (int k = 1; k <= static_cast<int>(stages.size()); ++k) {
        if (!(percent > 10.0f * static_cast<float>(k)) || loadStage != k - 1) continue;
        loadStage = k;
        const ResourceNames::PreloadStage& stage = stages[static_cast<std::size_t>(k - 1)];
        for (const std::string& sheet : stage.sheets)
            engine::SpriteFrameCache::instance().addSpriteFramesWithFile(sheet);
        for (const std::string& sound : stage.sounds)
            engine::audioEngine().preloadEffect(sound);
    }
}

void LoadingScene::enterGameScene() {
    if (auto scene = GameScene::create()) engine::Director::instance().replaceScene(scene);
}
