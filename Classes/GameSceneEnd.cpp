// GameScene: the end of a game (the rating prompt, the continue offer or the result), a new
// game on the same scene, and saving the game.
#include <algorithm>

#include "Counting.h"
#include "GameScene.h"
#include "NetLogTool.h"
#include "PlatformBridge.h"
#include "ResourceNames.h"
#include "engine/AudioEngine.h"
#include "engine/KeyValueStore.h"
#include "engine/Log.h"
#include "engine/ParticleSystem.h"

void GameScene::gameOver() {
    engine::log("GameScene::gameOver()");
    game.state = GAME_OVER;
    reportHighScoreToGameCenter(game.highScore);
    engine::keyValueStore().raiseInt("highScore", game.highScore);
    // A game that reaches or ties the best is a record game; the third one asks for a rating.
    if (game.score == game.highScore) {
        const int records = countUpStored("highScoreCount");
        if (records == 3) {
            if (rateTimeline) rateTimeline->gotoFrameAndPlay(0, 300, false);
            realOver(false);
            return;
        }
    }
    // No offer twice in a game, and none without an advertisement to pay for it.
    if (game.reviveUsed || !isRewardedReady()) {
        realOver(true);
        return;
    }
    offerContinue();
}

// The continue offer, with its countdown.
void GameScene::offerContinue() {
    logFireBaseEvent("rewarded_ShSh");
    isContinueOfferOpen = true;
    if (continueTimeline) continueTimeline->gotoFrameAndPlay(0, 375, false);
}

void GameScene::closeContinueOffer() {
    isContinueOfferOpen = false;
    if (continueTimeline) continueTimeline->gotoFrameAndPlay(375, 385, false);
}

void GameScene::onContinueFrameEvent(const std::string& event) {
    engine::log("%s", event.c_str());
    if (event == ResourceNames::timeCountEvent) {
        if (!isMuteEffect) playEffect(ResourceNames::timeCountSound);
    } else if (event == ResourceNames::countOverEvent) {
        closeContinueOffer();
    } else if (event == ResourceNames::continuePopoutEvent) {
        // A revived player is already playing again and never sees this result.
        if (game.state == GAME_OVER) realOver(true);
    }
}

void GameScene::realOver(bool isShowingAd) {
    // A round played to its end.
    NetLogTool::getInstance()->onEventPlayRound();
    NetLogTool::getInstance()->onEventFinishedLevel();
    // The result panel with this game's score and the best.
    gameOverLayout->setVisible(true);
    if (auto* l = gameOverLayout->getChildByPath<engine::BitmapLabel>(
            "nod_middle/bg/text_score_gameOver")) {
        l->setString(std::to_string(game.score));
    }
    if (auto* l = gameOverLayout->getChildByPath<engine::BitmapLabel>(
            "nod_middle/bg/text_best_game0ver")) {
        l->setString(std::to_string(game.highScore));
    }
    // The bars stay until the restart, out of sight.
    for (const rules::Bar& bar : game.board.bars) {
        if (Block* block = spriteOf(bar.id)) block->setVisible(false);
    }
    for (engine::Sprite* sprite : preBlockSprites)
        sprite->setOpacity(0);
    // The panel comes a second later.
    scheduleOnce(
        [this, isShowingAd](float) {
            if (game.score == game.highScore) {
                gameOverTimeline->gotoFrameAndPlay(17, 50, false);
                for (const char* anchor : {"nod_middle/nod_particle1", "nod_middle/nod_particle2",
                                           "nod_middle/nod_particle3"}) {
                    engine::Node* at = gameOverLayout->getChildByPath(anchor);
                    auto fireworks =
                        engine::ParticleSystem::createFromFile(ResourceNames::fireworksParticle);
                    fireworks->setPosition(at ? worldPosition(at) : engine::Vec2{});
                    fireworks->setAutoRemoveOnFinish(true);
                    addChild(fireworks, 1100);
                }
            } else {
                gameOverTimeline->gotoFrameAndPlay(0, 16, false);
            }
            if (isShowingAd) showGameOverAd();
        },
        1.0f, "show_game_over_timeline");
    // The board's closing animation; the music stops.
    rootTimeline->gotoFrameAndPlay(300, 360, false);
    engine::audioEngine().stopBackgroundMusic();
    // The closing sound; a record gets its own, with the panel.
    if (isMuteEffect) return;
    if (game.score != game.highScore) {
        playEffect(ResourceNames::gameOverSound);
    } else {
        scheduleOnce([this](float) { playEffect(ResourceNames::gameOverHighScoreSound); }, 1.0f,
                     "high_score_sound");
    }
}

void GameScene::restart() {
    // A finger may still hold a bar of the game that ends.
    cancelHold();
    // Play resumes with the board's opening animation, then its loop.
    isPaused = false;
    rootTimeline->gotoFrameAndPlay(0, 130, false);
    scheduleOnce([this](float) { rootTimeline->gotoFrameAndPlay(130, 300, true); }, 2.0f,
                 "scene_loop");
    // The alarm may sound again at once.
    canPlayAlarm = true;
    unschedule("resetCanPlayAlarm");
    // An empty board, a fresh score, combo, undo and revive, and one more game counted, which
    // may change the table of preset rows; a finished game plays again.
    const bool wasOver = game.state == GAME_OVER;
    playTurn(rules::Restart{countUpStored("roundCount")});
    ++gamesBegun;
    if (scoreLabel) scoreLabel->setString("0");
    pendingScoreShow = 0;
    // The preview shows again, and a finished game's result panel goes.
    for (engine::Sprite* sprite : preBlockSprites)
        sprite->setOpacity(255);
    if (wasOver) gameOverTimeline->gotoFrameAndPlay(0, 0, false);
    if (!isMuteMusic)
        engine::audioEngine().playBackgroundMusic(ResourceNames::backgroundMusic, true);
    cancelEndedGame();
}

void GameScene::cancelEndedGame() {
    unschedule("show_game_over_timeline");
    unschedule("high_score_sound");
    // The offer goes back to its rest pose at once, without the closing that leads to a result.
    isContinueOfferOpen = false;
    if (continueTimeline) continueTimeline->gotoFrameAndPause(0);
    if (pendingRewardKind == RewardKind::Revive) pendingRewardKind = RewardKind::None;
    // The revive's bars have left the game value already; its flash and its sound are what is
    // left.
    unschedule("guanggmang");
    unschedule("relifeSound");
    isReliving = false;
    hideTip();
}

// The board and score are written in one store transaction, so a process killed mid-save
// leaves the old saved game or the new one, never a mix. The first game after the tutorial is a
// game in play like any other; the tutorial's own steps save nothing.
void GameScene::saveGame() {
    std::vector<engine::KeyValueEntry> entries;
    if (game.state != GAME_PLAYING && game.state != GAME_TUTORIAL_END && game.state != GAME_OVER)
        return;
    const bool isOver = game.state == GAME_OVER;
    // A bar under the finger is out of the grid; it is saved where it was taken from.
    Grid saved = game.board.grid;
    if (const rules::Bar* held = game.board.find(game.held);
        held && game.pickUpRow >= 0 && game.pickUpRow < kBoardRows && game.pickUpCol >= 0 &&
        game.pickUpCol + held->width <= kBoardCols) {
        std::fill_n(saved[game.pickUpRow].begin() + game.pickUpCol, held->width, held->width);
    }
    for (int r = 0; r < kBoardRows; ++r) {
        for (int c = 0; c < kBoardCols; ++c) {
            entries.push_back(
                {"savedata" + std::to_string(r) + std::to_string(c), isOver ? 0 : saved[r][c]});
        }
    }
    entries.push_back({"savedScore", isOver ? 0 : game.score});
    entries.push_back({"highScore", game.highScore, engine::Merge::Raise});
    engine::keyValueStore().setMany(entries);
}
