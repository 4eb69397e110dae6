// GameScene: when which advertisement is shown, and what watching one pays.
#include "Counting.h"
#include "GameScene.h"
#include "NetLogTool.h"
#include "PlatformBridge.h"
#include "ResourceNames.h"
#include "engine/KeyValueStore.h"
#include "engine/Log.h"

bool loadingHasShowed = false;

void GameScene::showLoadingAd() {
    if (!isInterstitialReady() || loadingHasShowed) return;
    engine::log("GameScene::showLoadingAd");
    loadingHasShowed = true;
    adKind = AdKind::Opening;
    adBreakRequestsAd = true;
    adTimeline->gotoFrameAndPlay(201, 275, false);
}

void GameScene::showGameOverAd() {
    logFireBaseEvent("interstitial_ShSh");
    if (!isInterstitialReady()) {
        engine::log("GameScene::showGameOverAd(), isGameOverAdReady false");
        return;
    }
    engine::log("GameScene::showGameOverAd(), isGameOverAdReady true");
    adKind = AdKind::GameOver;
    showInterstitial();
    logFireBaseEvent("interstitial_SuSh");
    NetLogTool::getInstance()->onEventInterstitial();
}

void GameScene::showBackgroundAd() {
    logFireBaseEvent("interstitial_ShSh");
    if (!isBackgroundReady()) return;
    adKind = AdKind::Background;
    adBreakRequestsAd = true;
    adTimeline->gotoFrameAndPlay(201, 275, false);
    logFireBaseEvent("interstitial_SuSh");
}

// The restart's own timer asks for its interstitial; the end of its ad break must not ask for
// a second one (or a background advertisement) on behalf of an older kind. A break of the
// opening or background advertisement that it replaces still gets its end.
void GameScene::showRestartAd() {
    logFireBaseEvent("interstitial_ShSh");
    if (!isInterstitialReady()) return;
    logFireBaseEvent("interstitial_SuSh");
    adTimeline->gotoFrameAndPlay(201, 275, false);
    scheduleOnce([](float) { showInterstitial(); }, 1.0f, "showRestartAd");
}

void GameScene::onAdFrameEvent(const std::string& event) {
    engine::log("%s", event.c_str());
    if (event == ResourceNames::adBreakPlayOverEvent) adBreakPlayOver();
}

void GameScene::adBreakPlayOver() {
    if (!std::exchange(adBreakRequestsAd, false)) return;
    if (adKind == AdKind::Opening || adKind == AdKind::GameOver) {
        showInterstitial();
        NetLogTool::getInstance()->onEventInterstitial();
    } else if (adKind == AdKind::Background) {
        showBackground();
    }
}

void GameScene::onRewardedButton() {
    engine::log("===: btn_rewarded");
    // Only the open offer of a lost game can ask for a revive.
    if (!isContinueOfferOpen || game.state != GAME_OVER) return;
    pendingRewardKind = RewardKind::Revive;
    showRewarded();
    continueTimeline->pause();  // the countdown halts while the advertisement plays
}

// A request pays once: a platform side that reports twice gets nothing the second time. A
// revive is paid only while the offer that asked for it is still open on the lost game.
void GameScene::rewardedClosed(bool earned) {
    const bool isOfferWaiting = pendingRewardKind == RewardKind::Revive && isContinueOfferOpen &&
                                game.state == GAME_OVER && !game.reviveUsed;
    if (!earned) {
        engine::log("===: GameScene::rewardedClosed false 不用奖励玩家");
        if (isOfferWaiting) closeContinueOffer();
        return;
    }
    engine::log("===: GameScene::rewardedClosed true 奖励玩家钱");
    switch (std::exchange(pendingRewardKind, RewardKind::None)) {
        case RewardKind::Revive:
            if (isOfferWaiting) {
                reLife();
            } else {
                engine::log("GameScene::rewardedClosed: no continue offer is open, no revive");
            }
            break;
        case RewardKind::Hint:
            changeItemCount(itemTip, "item_tip", 5);
            showItemCounts();
            itemRewardTimeline->gotoFrameAndPlay(150, 300, false);
            break;
        case RewardKind::Undo:
            changeItemCount(itemReturn, "item_return", 3);
            showItemCounts();
            itemRewardTimeline->gotoFrameAndPlay(0, 150, false);
            break;
        case RewardKind::None:
            break;
    }
}

// A record game's game-over interstitial leaves a gift hint.
void GameScene::interstitialClosed() {
    if (adKind != AdKind::GameOver || game.score != game.highScore) return;
    changeItemCount(itemTip, "item_tip", 1);
    showItemCounts();
    adTimeline->gotoFrameAndPlay(0, 200, false);
    itemRewardTimeline->gotoFrameAndPlay(300, 450, false);
}
