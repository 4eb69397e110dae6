#include "DesktopPlatformSide.h"

#include <cstdio>
#include <random>

#include "HouseAd.h"
#include "PlatformCallbacks.h"
#include "engine/Director.h"
#include "engine/KeyValueStore.h"
#include "engine/Log.h"

namespace {
constexpr float kAdSeconds = 3.0f;
constexpr float kFirstLoadSeconds = 7.0f;  // how long "loading" an interstitial takes
constexpr float kLoadSeconds = 2.0f;
const char* const kDeviceIdKey = "platform_device_id";
constexpr int kRewarded = 4;
}  // namespace

DesktopPlatformSide::DesktopPlatformSide(std::string version, bool houseAds)
    : hasHouseAds(houseAds) {
    side.answers.isSdkReady = false;  // until the game starts the service
    side.answers.isInterstitialReady = houseAds;
    side.answers.isBackgroundReady = houseAds;
    side.answers.isRewardedReady = houseAds;
    side.answers.version = std::move(version);
    side.answers.idfa = "desktop";
}

void DesktopPlatformSide::install() {
    side.answers.deviceId = storedDeviceId();
    side.onInitAdSdk = [this] {
        side.answers.isSdkReady = true;
        if (hasHouseAds) announceLoadedInterstitial(kFirstLoadSeconds);
    };
    side.onShowAd = [this](int kind) { showHouseAd(kind); };
    side.onNotice = [](const std::string& what) { engine::log("platform: %s", what.c_str()); };
    side.install();
}

// Made once, then the same id on every run.
std::string DesktopPlatformSide::storedDeviceId() {
    engine::KeyValueStore& store = engine::keyValueStore();
    std::string id = store.getString(kDeviceIdKey, "");
    if (id.empty()) {
        // Its own entropy: the game's shared generator must give the same game for a seed.
        std::random_device entropy;
        char text[40];
        std::snprintf(text, sizeof text, "desktop-%08x%08x", entropy(), entropy());
        id = text;
        store.setString(kDeviceIdKey, id);
    }
    return id;
}

// A real service reports each interstitial it has finished loading, a while after it was asked
// for; the first one takes longer than the loading screen, as on a phone. The timer belongs to
// no scene, so it survives the change from the loading screen to the game.
void DesktopPlatformSide::announceLoadedInterstitial(float seconds) {
    engine::Director::instance().getScheduler().schedule(
        [](float) { Java_com_game_ad_AdSDK_interstitialLoaded(nullptr, nullptr); }, nullptr,
        "platform_interstitial_loaded", 0, 0, seconds);
}

void DesktopPlatformSide::showHouseAd(int kind) {
    engine::Scene* scene = engine::Director::instance().getRunningScene();
    if (!scene || isAdShowing) return;
    isAdShowing = true;
    engine::log("platform: house ad of kind %d", kind);
    auto ad = HouseAd::create(kAdSeconds, [this, kind](bool watched) {
        isAdShowing = false;
        if (kind == kRewarded) {
            Java_com_game_ad_AdSDK_rewardedClosed(nullptr, nullptr, watched ? 1 : 0);
        } else {
            Java_com_game_ad_AdSDK_interstitialClosed(nullptr, nullptr);
            announceLoadedInterstitial(kLoadSeconds);
        }
    });
    scene->addChild(ad, 100000);
    Java_com_game_ad_AdSDK_adShowedToJni(nullptr, nullptr);
}
