// Classes/ declares the AdSDK callbacks with void* for the environment and the receiver and a
// 32-bit int, so the game builds without jni.h. The VM calls them as (JNIEnv*, jclass[, jint]);
// these checks stop the JNI build if the two ever stop being the same call.
#include <jni.h>

#include <cstdint>
#include <type_traits>

#include "PlatformCallbacks.h"

static_assert(std::is_pointer_v<JNIEnv*> && sizeof(JNIEnv*) == sizeof(void*));
static_assert(std::is_pointer_v<jclass> && sizeof(jclass) == sizeof(void*));
static_assert(std::is_pointer_v<jobject> && sizeof(jobject) == sizeof(void*));
static_assert(std::is_integral_v<jint> && std::is_signed_v<jint> &&
              sizeof(jint) == sizeof(std::int32_t));

using Callback = void (*)(void*, void*);
static_assert(std::is_same_v<decltype(&Java_com_game_ad_AdSDK_interstitialLoaded), Callback>);
static_assert(std::is_same_v<decltype(&Java_com_game_ad_AdSDK_adShowedToJni), Callback>);
static_assert(std::is_same_v<decltype(&Java_com_game_ad_AdSDK_adClickedToJni), Callback>);
static_assert(std::is_same_v<decltype(&Java_com_game_ad_AdSDK_interstitialClosed), Callback>);
static_assert(std::is_same_v<decltype(&Java_com_game_ad_AdSDK_rewardedClosed),
                             void (*)(void*, void*, std::int32_t)>);
