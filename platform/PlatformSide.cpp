/*
 * Builds a table of in-process handlers, keyed by Java class, method name and JNI signature, and
 * makes it the engine's route for static calls. Small factories produce the handlers: some return
 * an answer field, some record or report the call, and some pass it to a callback. They refer back
 * to this object, so it must stay at the same address while the table is installed.
 */
#include "PlatformSide.h"

#include <memory>

#include "engine/Log.h"
#include "engine/StaticCalls.h"

namespace {
const char* const kActivity = "com/game/zelvonic/AppActivity";
const char* const kAdSdk = "com/game/ad/AdSDK";

// An argument that holds no string reads as empty text, where std::get would throw.
std::string textOf(const engine::StaticArgument& argument) {
    const auto* text = std::get_if<std::string>(&argument);
    return text ? *text : std::string();
}
}  // namespace

void PlatformSide::install() {
    auto registry = std::make_unique<engine::StaticCallRegistry>();
    using engine::StaticArgument;
    using engine::StaticResult;
    auto nothing = [](const StaticArgument&) { return StaticResult{}; };
    // The handler keeps a reference to the field, not its value, so a change to the answers after
    // install() shows in the next call. Pass only members of this object: a temporary would be
    // gone by the time the handler runs.
    auto answer = [](const bool& field) {
        return [&field](const StaticArgument&) { return StaticResult{field}; };
    };
    auto text = [](const std::string& field) {
        return [&field](const StaticArgument&) { return StaticResult{field}; };
    };
    // Both analytics methods share this handler, so their events land in one list in call order,
    // whether or not a notice callback is set.
    auto event = [this](const StaticArgument& argument) {
        events.push_back(textOf(argument));
        if (onNotice) onNotice("analytics event " + textOf(argument));
        return StaticResult{};
    };
    // An int argument is appended to the text: a best score of 120 gives "leaderboard: best score
    // 120".
    auto notice = [this](const std::string& what) {
        return [this, what](const StaticArgument& argument) {
            if (onNotice) {
                const int* number = std::get_if<int>(&argument);
                onNotice(number ? what + " " + std::to_string(*number) : what);
            }
            return StaticResult{};
        };
    };
    auto show = [this](int kind) {
        return [this, kind](const StaticArgument&) {
            if (onShowAd) onShowAd(kind);
            return StaticResult{};
        };
    };

    registry->add(kActivity, "getDeviceID", "()Ljava/lang/String;", text(answers.deviceId));
    registry->add(kActivity, "getIdfa", "()Ljava/lang/String;", text(answers.idfa));
    registry->add(kActivity, "getAppVersionName", "()Ljava/lang/String;", text(answers.version));
    // The callback is held by reference and tested at each call, so it may be set or cleared after
    // install(). The fallback is held by value because callers pass a temporary. It also takes
    // calls whose argument is not an int.
    auto withNumber = [](const std::function<void(int)>& handler,
                         std::function<StaticResult(const StaticArgument&)> otherwise) {
        return [&handler, otherwise](const StaticArgument& argument) {
            const int* number = std::get_if<int>(&argument);
            if (!handler || !number) return otherwise(argument);
            handler(*number);
            return StaticResult{};
        };
    };
    registry->add(kActivity, "share", "(I)V", withNumber(onShare, notice("share the score")));
    registry->add(kActivity, "submitScoreToLeaderBoard", "(I)V",
                  withNumber(onSubmitScore, notice("leaderboard: best score")));
    registry->add(kActivity, "showLeaderBoard", "()V",
                  [this, otherwise = notice("show the leaderboard")](const StaticArgument& a) {
                      if (!onShowLeaderboard) return otherwise(a);
                      onShowLeaderboard();
                      return StaticResult{};
                  });
    registry->add(kActivity, "initAdSdk", "()V", [this](const StaticArgument&) {
        if (onInitAdSdk) onInitAdSdk();
        return StaticResult{};
    });
    registry->add(kActivity, "isAdSdkReady", "()Z", answer(answers.isSdkReady));
    registry->add(kActivity, "logFireBaseEvent", "(Ljava/lang/String;)V", event);
    registry->add(kActivity, "logFacebookEvent", "(Ljava/lang/String;)V", event);
    // The requested text's name is ignored: every request gets the rate text.
    registry->add(kActivity, "getText", "(Ljava/lang/String;)Ljava/lang/String;",
                  text(answers.rateText));
    registry->add(kAdSdk, "showBanner", "(I)V", nothing);
    // The number passed on is the kind fixed here; the call's own int argument is not used.
    registry->add(kAdSdk, "showInterstitial", "(I)V", show(2));
    registry->add(kAdSdk, "showBackground", "(I)V", show(3));
    registry->add(kAdSdk, "showRewarded", "(I)V", show(4));
    registry->add(kAdSdk, "isInterstitialReady", "()Z", answer(answers.isInterstitialReady));
    registry->add(kAdSdk, "isBackgroundReady", "()Z", answer(answers.isBackgroundReady));
    registry->add(kAdSdk, "isRewardedReady", "()Z", answer(answers.isRewardedReady));
    engine::setStaticCalls(std::make_unique<engine::StaticCalls>(std::move(registry)));
}
