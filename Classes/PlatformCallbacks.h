// The five native callbacks of the advertisement class com.game.ad.AdSDK, under their JNI
// export names. The platform side calls them on the engine's main thread; the environment and
// receiver arguments are not used. Shells without a JVM call them directly.
#pragma once

#include <cstdint>

extern "C" {
void Java_com_game_ad_AdSDK_interstitialLoaded(void* env, void* thiz);
void Java_com_game_ad_AdSDK_adShowedToJni(void* env, void* thiz);
void Java_com_game_ad_AdSDK_adClickedToJni(void* env, void* thiz);
void Java_com_game_ad_AdSDK_rewardedClosed(void* env, void* thiz, std::int32_t rewarded);
void Java_com_game_ad_AdSDK_interstitialClosed(void* env, void* thiz);
}
