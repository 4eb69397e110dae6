/*
 * Gives the game plain functions for the Android side, each forwarding to a static Java method
 * through engine::staticCalls. A call names the class, the method and its JNI signature, and the
 * arguments must agree with that signature. Text answers are cut to fixed buffers: the two id
 * functions return a new buffer the caller must free, while the version comes back in a shared
 * static array.
 */
#include "PlatformBridge.h"

#include <cstring>

#include "engine/Log.h"
#include "engine/StaticCalls.h"

// JNI form, with slashes between the packages instead of dots.
const char* className_appActivity = "com/game/zelvonic/AppActivity";
const char* className_adSDK = "com/game/ad/AdSDK";

namespace {
// Room for 99 bytes of text and the terminator.
constexpr std::size_t kIdBufferSize = 100;

// Copies as much of `text` as fits, always terminated: an over-long answer is cut, not spilled,
// and cut between characters, never inside a UTF-8 sequence.
void copyTruncated(const std::string& text, char* buffer, std::size_t size) {
    // One byte is kept for the terminator, so size must be at least 1; with 0 the subtraction
    // would wrap.
    std::size_t n = std::min(text.size(), size - 1);
    if (n < text.size()) {
        auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        // Back to the first byte of the character the cut falls in (at most three back).
        std::size_t start = n;
        // Continuation bytes have the form 10xxxxxx, which the mask 0xC0 singles out.
        while (start > 0 && n - start < 3 && (byteAt(start) & 0xC0) == 0x80)
            --start;
        const unsigned char lead = byteAt(start);
        // The lead byte tells the sequence's length. With a cut at 99 and a three-byte character
        // starting at 98, the length 3 exceeds the 1 byte before the cut, so n becomes 98 and the
        // character goes entirely.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // Only a sequence that runs past the cut is dropped; bytes that are not UTF-8 are cut
        // where they are.
        if (length > n - start) n = start;
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The caller owns the result and must release it with delete[], as takeBuffer in NetLogTool does.
char* newIdBuffer(const std::string& text) {
    char* buffer = new char[kIdBufferSize];
    copyTruncated(text, buffer, kIdBufferSize);
    return buffer;
}

engine::StaticCalls& calls() {
    return engine::staticCalls();
}
}  // namespace

extern "C" {

// Shared by all calls of getAppVersionId and holding at most 49 bytes of text.
char versionName[50] = {};

char* getDeviceId() {
    return newIdBuffer(
        calls().callString(className_appActivity, "getDeviceID", "()Ljava/lang/String;"));
}

char* getIdfa() {
    return newIdBuffer(
        calls().callString(className_appActivity, "getIdfa", "()Ljava/lang/String;"));
}

char* getAppVersionId() {
    // Each call overwrites the array, so a caller who needs the text later must copy it. The
    // pointer must not be freed.
    copyTruncated(
        calls().callString(className_appActivity, "getAppVersionName", "()Ljava/lang/String;"),
        versionName, sizeof versionName);
    return versionName;
}

void share(int score) {
    // "(I)V" means one int in and nothing back; a changed argument needs a changed signature.
    calls().callVoid(className_appActivity, "share", "(I)V", score);
}

void reportHighScoreToGameCenter(int score) {
    calls().callVoid(className_appActivity, "submitScoreToLeaderBoard", "(I)V", score);
}

void showLeaderBoard() {
    calls().callVoid(className_appActivity, "showLeaderBoard", "()V");
}

void initAdSdk() {
    // LoadingScene::onEnter starts the service here and later asks isAdSdkReady for the outcome.
    calls().callVoid(className_appActivity, "initAdSdk", "()V");
}

bool isAdSdkReady() {
    // Asked again frame by frame at the end of loading until it is true or the scene's 15 seconds
    // are over.
    return calls().callBool(className_appActivity, "isAdSdkReady", "()Z");
}

void showBanner() {
    calls().callVoid(className_adSDK, "showBanner", "(I)V", 1);
}

void showInterstitial() {
    engine::log("=== c++ showInterstitial");
    calls().callVoid(className_adSDK, "showInterstitial", "(I)V", 2);
}

void showBackground() {
    engine::log("=== c++ showBackground");
    calls().callVoid(className_adSDK, "showBackground", "(I)V", 3);
}

void showRewarded() {
    calls().callVoid(className_adSDK, "showRewarded", "(I)V", 4);
}

bool isInterstitialReady() {
    // "()Z" is a method without arguments that gives a boolean. The answer is fetched anew each
    // time, not cached.
    return calls().callBool(className_adSDK, "isInterstitialReady", "()Z");
}

bool isBackgroundReady() {
    return calls().callBool(className_adSDK, "isBackgroundReady", "()Z");
}

bool isRewardedReady() {
    return calls().callBool(className_adSDK, "isRewardedReady", "()Z");
}

void logFireBaseEvent(const char* name) {
    // A null name is sent as empty text, since building a std::string from null is undefined.
    calls().callVoid(className_appActivity, "logFireBaseEvent", "(Ljava/lang/String;)V",
                     std::string(name ? name : ""));
}

void logFacebookEvent(const char* name) {
    calls().callVoid(className_appActivity, "logFacebookEvent", "(Ljava/lang/String;)V",
                     std::string(name ? name : ""));
}

void rate() {}

}  // extern "C"

// Outside the extern "C" block because it returns a std::string, a C++ class; the caller has
// nothing to free and the text is not cut.
std::string getRateContent() {
    return calls().callString(className_appActivity, "getText",
                              "(Ljava/lang/String;)Ljava/lang/String;", std::string("rateText"));
}
