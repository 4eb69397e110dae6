#include "GameApplication.h"

#include "GameScene.h"
#include "LoadingScene.h"
#include "NetLogTool.h"
#include "ResourceNames.h"
#include "engine/AudioEngine.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/View.h"
#include "engine/WallClock.h"

GameApplication::~GameApplication() {
    engine::audioEngine().end();
}

void GameApplication::initSurfaceAttributes() {
    engine::View::setSurfaceAttributes({8, 8, 8, 8, 24, 8, 0});
}

bool GameApplication::applicationDidFinishLaunching() {
    auto& director = engine::Director::instance();
    // The view; a shell normally made it already.
    if (!director.getView()) director.setView(engine::View::create("Zelvonic", designSize));
    // 60 frames a second.
    director.setAnimationInterval(1.0 / 60.0);
    applyResolutionPolicy();
    // Every resolution tier is 720 x 1280, so the factor is always 1.
    director.setContentScaleFactor(1.0f);
    // The layouts are found by their bare names.
    engine::FileUtils::instance().addSearchPath("res/csb");
    // Texts in the system font (alerts, pop-up texts) use the font the game ships.
    engine::Label::setSystemFontFile(ResourceNames::systemFont);
    // Game statistics start with the application.
    NetLogTool::getInstance()->init();
    // The loading screen comes first.
    if (auto scene = LoadingScene::create()) director.runWithScene(scene);
    return true;
}

// Taller screens than 16:9 keep the width, others the height; all of 720 x 1280 shows.
void GameApplication::applyResolutionPolicy() {
    engine::Director::instance().setDesignResolutionSize(designSize,
                                                         engine::ResolutionPolicy::ShowAll);
}

void GameApplication::applicationDidEnterBackground() {
    engine::Director::instance().stopAnimation();
    // Nothing sounds from an app the player has left; the music goes on where it stood.
    engine::audioEngine().pauseAll();
    isInBackground = true;
    backgroundTime = engine::wallClock().nowSeconds();
    if (pGameScene) pGameScene->saveGame();
}

void GameApplication::applicationWillEnterForeground() {
    engine::Director::instance().startAnimation();
    if (isInBackground) engine::audioEngine().resumeAll();
    if (isInBackground && engine::wallClock().nowSeconds() - backgroundTime > 2 && pGameScene) {
        pGameScene->showBackgroundAd();
    }
    isInBackground = false;
}
