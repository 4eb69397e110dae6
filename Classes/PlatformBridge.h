// The bridge to the app's platform side: flat functions with plain (unmangled) names, each
// making one static call of the activity or advertisement class through the engine's static
// calls. It keeps no state but the version buffer.
#pragma once

#include <string>

extern const char* className_appActivity;  // "com/game/zelvonic/AppActivity"
extern const char* className_adSDK;        // "com/game/ad/AdSDK"

extern "C" {

extern char versionName[50];  // the last version fetched by getAppVersionId

char* getDeviceId();      // a new 100-byte buffer; the caller frees it with delete[]
char* getIdfa();          // a new 100-byte buffer; the caller frees it with delete[]
char* getAppVersionId();  // versionName, refilled by every call
void share(int score);
void reportHighScoreToGameCenter(int score);
void showLeaderBoard();
void initAdSdk();
bool isAdSdkReady();
void showBanner();
void showInterstitial();
void showBackground();
void showRewarded();
bool isInterstitialReady();
bool isBackgroundReady();
bool isRewardedReady();
void logFireBaseEvent(const char* name);
void logFacebookEvent(const char* name);
void rate();  // nothing on this platform: the store page is opened by the game

}  // extern "C"

// The localised text of the rating prompt.
std::string getRateContent();
