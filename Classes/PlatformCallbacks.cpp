#include "PlatformCallbacks.h"

#include "GameScene.h"
#include "NetLogTool.h"

extern "C" {

// The opening interstitial, once the game screen has been shown and until it was started.
void Java_com_game_ad_AdSDK_interstitialLoaded(void*, void*) {
    if (gameSceneEntered && !loadingHasShowed && pGameScene) pGameScene->showLoadingAd();
}

void Java_com_game_ad_AdSDK_adShowedToJni(void*, void*) {
    NetLogTool::getInstance()->adShowed();
}

void Java_com_game_ad_AdSDK_adClickedToJni(void*, void*) {
    NetLogTool::getInstance()->adClicked();
}

void Java_com_game_ad_AdSDK_rewardedClosed(void*, void*, std::int32_t rewarded) {
    if (pGameScene) pGameScene->rewardedClosed(rewarded > 0);
}

void Java_com_game_ad_AdSDK_interstitialClosed(void*, void*) {
    if (pGameScene) pGameScene->interstitialClosed();
}

}  // extern "C"
