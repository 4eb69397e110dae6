// GameScene: the game screen built from its layout files, pinned to the visible area.
#include <algorithm>

#include "Counting.h"
#include "GameScene.h"
#include "PlatformBridge.h"
#include "ResourceNames.h"
#include "engine/Director.h"
#include "engine/KeyValueStore.h"
#include "engine/LayoutLoader.h"
#include "engine/Log.h"

namespace {
engine::Vec2 visibleOrigin() {
    return engine::Director::instance().getVisibleOrigin();
}
engine::Size visibleSize() {
    return engine::Director::instance().getVisibleSize();
}
engine::Vec2 visibleCenter() {
    return visibleOrigin() + engine::Vec2{visibleSize().width / 2, visibleSize().height / 2};
}

// A layout centred on the visible area by a size: origin + half the visible size - half `size`.
engine::Vec2 centredBy(engine::Size size) {
    return visibleCenter() - engine::Vec2{size.width / 2, size.height / 2};
}

// A node the code needs from a layout; a missing one is logged and left out.
template <class T = engine::Node>
T* find(engine::Node* layout, const char* file, const char* path) {
    T* node = layout ? layout->getChildByPath<T>(path) : nullptr;
    if (!node) engine::log("Error: layout %s has no %s \"%s\"", file, "node", path);
    return node;
}

// Loads a layout with its timeline running on it, held at frame 0.
struct Loaded {
    engine::Ptr<engine::Node> node;
    engine::Ptr<engine::Timeline> timeline;
};
Loaded loadLayout(const std::string& file) {
    Loaded loaded{engine::LayoutLoader::createNode(file),
                  engine::LayoutLoader::createTimeline(file)};
    loaded.node->runAction(loaded.timeline);
    loaded.timeline->gotoFrameAndPause(0);
    return loaded;
}

// A timeline-only file run on a carrier node of the main layout, held at frame 0.
engine::Ptr<engine::Timeline> runOnCarrier(engine::Node* carrier, const std::string& file) {
    auto timeline = engine::LayoutLoader::createTimeline(file);
    if (carrier) carrier->runAction(timeline);
    timeline->gotoFrameAndPause(0);
    return timeline;
}
}  // namespace

void GameScene::initMap() {
    const char* mainFile = ResourceNames::mainLayout.c_str();
    // The main layout: its opening animation, then its loop; the score and the best on it.
    Loaded main{engine::LayoutLoader::createNode(ResourceNames::mainLayout),
                engine::LayoutLoader::createTimeline(ResourceNames::mainLayout)};
    rootLayout = main.node.get();
    rootTimeline = main.timeline;
    rootLayout->setPosition(centredBy(rootLayout->getContentSize()));
    rootLayout->runAction(rootTimeline);
    rootTimeline->gotoFrameAndPlay(0, 130, false);
    bestLabel =
        find<engine::BitmapLabel>(rootLayout, mainFile, "ZZ/top_center/Sprite_12/text_best");
    scoreLabel = find<engine::BitmapLabel>(rootLayout, mainFile,
                                           "ZZ/backGround2_26/scoreBoard_28/text_score");
    addChild(main.node, 0);
    scheduleOnce([this](float) { rootTimeline->gotoFrameAndPlay(130, 300, true); }, 2.0f,
                 "scene_loop");
    adapt();
    boardNode = find(rootLayout, mainFile, "ZZ/board_up");
    if (!boardNode) {
        // The board still needs a home with world coordinates.
        auto fallback = engine::Node::create();
        boardNode = fallback.get();
        addChild(fallback, 5);
    } else if (engine::Node* zz = boardNode->getParent()) {
        // At the scene's origin, the visible one at start: bars in it share the scene's
        // coordinates, wherever later frame sizes put the visible area.
        boardNode->setPosition(zz->convertToNodeSpace(convertToWorldSpace({})));
    }
    if (scoreLabel) scoreLabel->setString(std::to_string(game.score));
    if (bestLabel) bestLabel->setString(std::to_string(game.highScore));

    // The pause button; the aid buttons, hidden until the opening animation reveals them,
    // and their counters.
    if (auto* b = find<engine::Button>(rootLayout, mainFile, "ZZ/top_right/btn_pause")) {
        b->setTouchEndedHandler([this](engine::Button*) { onPauseButton(); });
    }
    returnVideoIcon = find(rootLayout, mainFile, "ZZ/btn_return/return_video_img");
    tipVideoIcon = find(rootLayout, mainFile, "ZZ/btn_tip/tip_video_img");
    returnButton = find<engine::Button>(rootLayout, mainFile, "ZZ/btn_return");
    tipButton = find<engine::Button>(rootLayout, mainFile, "ZZ/btn_tip");
    if (returnButton) {
        returnButton->setVisible(false);
        returnButton->setTouchEndedHandler([this](engine::Button*) { onReturnButton(); });
    }
    if (tipButton) {
        tipButton->setVisible(false);
        tipButton->setTouchEndedHandler([this](engine::Button*) { onTipButton(); });
    }
    returnCountLabel =
        find<engine::BitmapLabel>(rootLayout, mainFile, "ZZ/btn_return/text_return_num");
    tipCountLabel = find<engine::BitmapLabel>(rootLayout, mainFile, "ZZ/btn_tip/text_tip_num");
    engine::KeyValueStore& store = engine::keyValueStore();
    // Counts the game could not have stored are brought within what a badge shows.
    itemReturn = withinRange(store.getInt("item_return", 0), 0, kMostItems, "item_return");
    itemTip = withinRange(store.getInt("item_tip", 0), 0, kMostItems, "item_tip");
    showItemCounts();

    // The guide and warning animations on their carriers.
    tipGuideTimeline =
        runOnCarrier(find(rootLayout, mainFile, "ZZ/tip_tips"), ResourceNames::tipGuideLayout);
    returnGuideTimeline =
        runOnCarrier(find(rootLayout, mainFile, "ZZ/tip_return"), ResourceNames::returnGuideLayout);
    alarmLightTimeline =
        runOnCarrier(find(rootLayout, mainFile, "ZZ/FileNode_3"), ResourceNames::alarmLightLayout);

    // Pause menu.
    Loaded pause = loadLayout(ResourceNames::pauseLayout);
    pauseLayout = pause.node.get();
    pauseTimeline = pause.timeline;
    pauseLayout->setPosition(centredBy(rootLayout->getContentSize()));
    addChild(pause.node, 1000);
    if (auto* b = find<engine::Button>(pauseLayout, ResourceNames::pauseLayout.c_str(),
                                       "nod_middle/btn_restart")) {
        b->setTouchEndedHandler([this](engine::Button*) {
            engine::log("btn_restart");
            if (!isMuteEffect) playEffect(ResourceNames::restartSound);
            pauseTimeline->gotoFrameAndPlay(0, 0, false);
            restart();
            showRestartAd();
        });
    }
    soundButton = find<engine::Button>(pauseLayout, ResourceNames::pauseLayout.c_str(),
                                       "nod_middle/btn_sound");
    musicButton = find<engine::Button>(pauseLayout, ResourceNames::pauseLayout.c_str(),
                                       "nod_middle/btn_music");
    showSwitchImages();
    if (soundButton)
        soundButton->setTouchEndedHandler([this](engine::Button*) { onSoundSwitch(); });
    if (musicButton)
        musicButton->setTouchEndedHandler([this](engine::Button*) { onMusicSwitch(); });
    if (auto* b = find<engine::Button>(pauseLayout, ResourceNames::pauseLayout.c_str(),
                                       "nod_middle/btn_close")) {
        b->setTouchEndedHandler([this](engine::Button*) { onPauseCloseButton(); });
    }

    // Result panel, hidden until the game ends.
    Loaded over{engine::LayoutLoader::createNode(ResourceNames::gameOverLayout),
                engine::LayoutLoader::createTimeline(ResourceNames::gameOverLayout)};
    gameOverLayout = over.node.get();
    gameOverTimeline = over.timeline;
    gameOverLayout->setPosition(centredBy(gameOverLayout->getContentSize()));
    gameOverLayout->setVisible(false);
    gameOverLayout->runAction(gameOverTimeline);
    gameOverTimeline->gotoFrameAndPause(0);
    const char* overFile = ResourceNames::gameOverLayout.c_str();
    if (auto* l = find<engine::BitmapLabel>(gameOverLayout, overFile,
                                            "nod_middle/bg/text_score_gameOver")) {
        l->setString(std::to_string(game.score));
    }
    if (auto* l = find<engine::BitmapLabel>(gameOverLayout, overFile,
                                            "nod_middle/bg/text_best_game0ver")) {
        l->setString(std::to_string(game.highScore));
    }
    for (const char* path : {"nod_middle/btn_restart", "nod_middle/btn_rank", "nod_middle/btn_star",
                             "nod_middle/btn_share"}) {
        if (auto* b = find<engine::Button>(gameOverLayout, overFile, path))
            b->setPressedActionEnabled(true);
    }
    if (auto* b = gameOverLayout->getChildByPath<engine::Button>("nod_middle/btn_restart")) {
        b->setTouchEndedHandler([this](engine::Button*) {
            restart();
            if (!isMuteEffect) playEffect(ResourceNames::playSound);
        });
    }
    if (auto* b = gameOverLayout->getChildByPath<engine::Button>("nod_middle/btn_rank")) {
        b->setTouchEndedHandler([](engine::Button*) { showLeaderBoard(); });
    }
    if (auto* b = gameOverLayout->getChildByPath<engine::Button>("nod_middle/btn_star")) {
        b->setTouchEndedHandler([this](engine::Button*) { rate(); });
    }
    if (auto* b = gameOverLayout->getChildByPath<engine::Button>("nod_middle/btn_share")) {
        b->setTouchEndedHandler([this](engine::Button*) { share(game.score); });
    }
    addChild(over.node, 1100);

    // Continue offer.
    Loaded offer{engine::LayoutLoader::createNode(ResourceNames::continueLayout),
                 engine::LayoutLoader::createTimeline(ResourceNames::continueLayout)};
    continueLayout = offer.node.get();
    continueTimeline = offer.timeline;
    continueLayout->setPosition(centredBy(continueLayout->getContentSize()));
    continueTimeline->setFrameEventCallback(
        [this](const engine::FrameEvent& event) { onContinueFrameEvent(event.name); });
    continueLayout->runAction(continueTimeline);
    continueTimeline->gotoFrameAndPause(0);
    addChild(offer.node, 1000);
    if (auto* b = find<engine::Button>(continueLayout, ResourceNames::continueLayout.c_str(),
                                       "Node_1/Node_2/btn_rewarded")) {
        b->setTouchEndedHandler([this](engine::Button*) { onRewardedButton(); });
    }
    if (auto* b = find<engine::Button>(continueLayout, ResourceNames::continueLayout.c_str(),
                                       "Node_1/Node_2/btn_close")) {
        b->setTouchEndedHandler([this](engine::Button*) { closeContinueOffer(); });
    }

    // Item-reward pop-up and combo banner at the visible centre.
    Loaded reward = loadLayout(ResourceNames::itemRewardLayout);
    itemRewardLayout = reward.node.get();
    itemRewardTimeline = reward.timeline;
    itemRewardLayout->setPosition(visibleCenter());
    addChild(reward.node, 1300);
    Loaded combo = loadLayout(ResourceNames::comboLayout);
    comboLayout = combo.node.get();
    comboTimeline = combo.timeline;
    comboLayout->setPosition(visibleCenter());
    addChild(combo.node, 300);

    // The counters once more, with every layout in place.
    showItemCounts();

    // Advertisement notice.
    Loaded ad = loadLayout(ResourceNames::adLayout);
    adLayout = ad.node.get();
    adTimeline = ad.timeline;
    adTimeline->setFrameEventCallback(
        [this](const engine::FrameEvent& event) { onAdFrameEvent(event.name); });
    adLayout->setPosition(visibleCenter());
    addChild(ad.node, 1200);
    adTipText = find<engine::Label>(adLayout, ResourceNames::adLayout.c_str(), "Node_1/textTip");
    if (adTipText) adTipText->setString("Great! This is the reward you won.");

    // New-record animation.
    newRecordTimeline =
        runOnCarrier(find(rootLayout, mainFile, "new_recoard"), ResourceNames::newRecordLayout);

    // Rating pop-up.
    Loaded rating = loadLayout(ResourceNames::rateLayout);
    rateLayout = rating.node.get();
    rateTimeline = rating.timeline;
    rateLayout->setPosition(centredBy(rootLayout->getContentSize()));
    if (auto* text = find<engine::Label>(rateLayout, ResourceNames::rateLayout.c_str(),
                                         "Node_1/Node_2/text_fivestar")) {
        text->setString(getRateContent());
    }
    addChild(rating.node, 1400);
    const char* rateFile = ResourceNames::rateLayout.c_str();
    if (auto* b = find<engine::Button>(rateLayout, rateFile, "Node_1/Node_2/btn_close_fivestar")) {
        b->setTouchEndedHandler([this](engine::Button*) {
            rateTimeline->play(ResourceNames::ratePopAnimation, false);
        });
    }
    for (int stars = 1; stars <= 5; ++stars) {
        const std::string path = "Node_1/Node_2/Button_" + std::to_string(stars);
        if (auto* b = find<engine::Button>(rateLayout, rateFile, path.c_str())) {
            b->setTouchEndedHandler([this, stars](engine::Button*) { onStarButton(stars); });
        }
    }
    if (auto* b = find<engine::Button>(rateLayout, rateFile, "Node_1/Node_2/btn_rate_fivestar")) {
        b->setTouchEndedHandler([this](engine::Button*) { onRateButton(); });
    }
}

void coverVisibleArea(engine::Node* backdrop) {
    const engine::Size own = backdrop ? backdrop->getContentSize() : engine::Size{};
    if (own.width <= 0 || own.height <= 0) return;
    // A point to spare on each side, so no edge of the screen shows through.
    const engine::Size visible = visibleSize();
    backdrop->setScale(
        std::max({1.0f, (visible.width + 2) / own.width, (visible.height + 2) / own.height}));
}

// Pins the main layout's corner anchors to the corners and edge midpoints of the visible area:
// those of the layout's root and those of "ZZ", which carry the top bar (the best score and
// the pause button). The backdrop grows to cover the whole area.
void GameScene::adapt() {
    const engine::Vec2 v = visibleOrigin();
    const float w = visibleSize().width;
    const float h = visibleSize().height;
    const struct {
        const char* name;
        engine::Vec2 point;
    } anchors[] = {
        {"top_left", v + engine::Vec2{0, h}},         {"top_right", v + engine::Vec2{w, h}},
        {"top_center", v + engine::Vec2{w / 2, h}},   {"bottom_left", v},
        {"Lower_middle", v + engine::Vec2{w / 2, 0}}, {"bottom_right", v + engine::Vec2{w, 0}},
    };
    coverVisibleArea(rootLayout->getChildByName("bg"));
    for (engine::Node* holder : {rootLayout, rootLayout->getChildByName("ZZ")}) {
        if (!holder) continue;
        for (const auto& anchor : anchors) {
            // Each is optional in "ZZ", and "top_center" in the root; the layout tests check
            // the rest.
            if (engine::Node* node = holder->getChildByName(anchor.name))
                node->setPosition(holder->convertToNodeSpace(anchor.point));
        }
    }
    // Turned sideways, the design's height fits the short side, which would shrink the pause
    // button below a fingertip; it keeps the share of the short side it has upright.
    if (engine::Node* corner = rootLayout->getChildByPath("ZZ/top_right"))
        corner->setScale(w > h ? h / engine::Director::instance().getDesignResolutionSize().width
                               : 1.0f);
}

engine::Node* GameScene::layoutNamed(const std::string& name) const {
    return name == "root"       ? rootLayout
           : name == "pause"    ? pauseLayout
           : name == "gameover" ? gameOverLayout
           : name == "continue" ? continueLayout
           : name == "rate"     ? rateLayout
           : name == "feedback" ? feedbackLayout
                                : nullptr;
}

// The visible area's centre stays where it was in the world, so the centred layouts, the board
// and its bars stay put; only what hangs on the edges moves.
void GameScene::onVisibleAreaChanged() {
    if (rootLayout) adapt();
}
