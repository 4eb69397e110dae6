#include "LoadingScene.h"

#include <algorithm>
#include <cmath>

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
// The bar held back this many points behind its time is waiting, and says so (a moment's
// lag at the start of a fast download is not).
constexpr float kHeldPoints = 5.0f;
// The line under the bar, in the layout's bar group, in the notice's font.
const engine::Vec2 kArrivalTextPosition{0, -62};
constexpr float kArrivalFontSize = 28;
const engine::Color4B kDownloadingColor{255, 255, 255, 255};
const engine::Color4B kNetworkColor{255, 201, 60, 255};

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
    // The bar fills over time; the game opens once the advertisements are ready.
    scheduleUpdate();
    return true;
}

// The ad notice in its resting pose, where nothing of it shows. It comes with the game screen's
// files, so the first frame neither waits for its font and panels nor builds it.
void LoadingScene::makeAdNotice() {
    auto& director = engine::Director::instance();
    const engine::Vec2 v = director.getVisibleOrigin();
    const engine::Size s = director.getVisibleSize();
    auto ad = engine::LayoutLoader::createNode(ResourceNames::adLayout);
    adLayout = ad.get();
    adLayout->setPosition(v + engine::Vec2{s.width / 2, s.height / 2});
    addChild(ad, 1000);
    adTipText = adLayout->getChildByPath<engine::Label>("Node_1/textTip");
    adTimeline = engine::LayoutLoader::createTimeline(ResourceNames::adLayout);
    adLayout->runAction(adTimeline);
    adTimeline->gotoFrameAndPlay(0, 0, false);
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

engine::ResourceArrival::Progress LoadingScene::gameFilesArriving() {
    return engine::ResourceArrival::instance().progress(
        [](const std::string& file) { return !ResourceNames::isLateFile(file); });
}

void LoadingScene::update(float dt) {
    loadTime += dt;
    const float percent = loadTime / kFillSeconds * 100.0f;
    const engine::ResourceArrival::Progress arriving = gameFilesArriving();
    // The stages read their files, so they wait until all of them are here. Files that come
    // while the bar's time runs find it ahead of its stages: the notice and each stage then
    // take a frame of their own, so that no frame runs long enough to hold the bar back. Past
    // its time nothing is held back, and they all run at once.
    if (!arriving.isWaiting) {
        const bool isBarRunning = percent < 100.0f;
        const bool isNoticeNew = !adLayout;
        if (isNoticeNew) makeAdNotice();
        if (!isNoticeNew || !isBarRunning) loadRes(percent, isBarRunning);
    }
    const bool isPreloaded =
        adLayout && loadStage == static_cast<int>(ResourceNames::preloadStages().size());
    if (percent < 110.0f || arriving.isWaiting || !isPreloaded) {
        showProgress(percent, arriving);
        return;
    }
    if (arrivalText) arrivalText->setVisible(false);
    const bool isReady = isAdSdkReady();
    if (!isReady && loadTime < kReadyTimeout) return;
    if (!isReady)
        engine::log("The advertisement service is not ready after %.0f s; opening the game",
                    kReadyTimeout);
    if (loadingBar) loadingBar->setPercent(100);
    unscheduleUpdate();
    enterGameScene();
}

void LoadingScene::showProgress(float percent, const engine::ResourceArrival::Progress& arriving) {
    const float shown = std::min(percent, 100.0f * arriving.share());
    if (loadingBar) loadingBar->setPercent(shown);
    const bool isShowing = arrivalText && arrivalText->isVisible();
    const bool isHeld =
        arriving.isWaiting && (isShowing || arriving.isStalled || percent - shown >= kHeldPoints);
    if (!isHeld) {
        if (isShowing) arrivalText->setVisible(false);
        return;
    }
    if (!arrivalText) {
        engine::Node* group = layout->getChildByName("Node_1");
        auto made = engine::Label::createWithSystemFont(
            {}, ResourceNames::systemFont, kArrivalFontSize, {}, engine::TextHAlignment::Center);
        arrivalText = made.get();
        arrivalText->setAnchorPoint({0.5f, 0.5f});
        if (group) {
            arrivalText->setPosition(kArrivalTextPosition);
            group->addChild(made);
        } else {
            arrivalText->setPosition(layout->getContentSize().width / 2,
                                     layout->getContentSize().height / 4);
            layout->addChild(made);
        }
    }
    const int share = static_cast<int>(std::floor(100.0f * arriving.share()));
    const std::string text = arriving.isStalled ? std::string("Waiting for the network...")
                                                : "Downloading... " + std::to_string(share) + "%";
    if (arrivalText->getString() != text) arrivalText->setString(text);
    arrivalText->setTextColor(arriving.isStalled ? kNetworkColor : kDownloadingColor);
    arrivalText->setVisible(true);
}

void LoadingScene::loadRes(float percent, bool isOneStage) {
    const auto& stages = ResourceNames::preloadStages();
    for (int k = 1; k <= static_cast<int>(stages.size()); ++k) {
        if (!(percent > 10.0f * static_cast<float>(k)) || loadStage != k - 1) continue;
        loadStage = k;
        const ResourceNames::PreloadStage& stage = stages[static_cast<std::size_t>(k - 1)];
        for (const std::string& sheet : stage.sheets)
            engine::SpriteFrameCache::instance().addSpriteFramesWithFile(sheet);
        // A sound still on its way is loaded when it is first played, after it has come.
        for (const std::string& sound : stage.sounds) {
            if (engine::ResourceArrival::instance().isPresent(sound))
                engine::audioEngine().preloadEffect(sound);
        }
        if (isOneStage) return;
    }
}

void LoadingScene::enterGameScene() {
    if (auto scene = GameScene::create()) engine::Director::instance().replaceScene(scene);
}
