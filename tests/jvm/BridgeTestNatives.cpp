// Test-only natives of jvmtest.BridgeTest: they call the bridge functions and the engine's
// static calls as the game does, capture the engine log, and run a headless game through the
// scenario runner for the Java side to fire the AdSDK callbacks at. The engine and the game
// are those of zelvonic_jni, loaded into the same VM.
#include <jni.h>

#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GameScene.h"
#include "NetLogTool.h"
#include "PlatformBridge.h"
#include "Runner.h"
#include "engine/JniStaticCallBackend.h"
#include "engine/Log.h"
#include "engine/StaticCalls.h"
#include "jvmtest_BridgeTest.h"  // made by javac -h: the declarations must match Java's

namespace {

jbyteArray bytesOf(JNIEnv* env, const std::string& text) {
    const auto size = static_cast<jsize>(text.size());
    jbyteArray array = env->NewByteArray(size);
    if (array) env->SetByteArrayRegion(array, 0, size, reinterpret_cast<const jbyte*>(text.data()));
    return array;
}

std::string textOf(JNIEnv* env, jbyteArray array) {
    std::string text(static_cast<std::size_t>(env->GetArrayLength(array)), '\0');
    env->GetByteArrayRegion(array, 0, static_cast<jsize>(text.size()),
                            reinterpret_cast<jbyte*>(text.data()));
    return text;
}

// The test passes only ASCII names here.
std::string textOf(JNIEnv* env, jstring string) {
    const char* chars = env->GetStringUTFChars(string, nullptr);
    std::string text = chars ? chars : "";
    if (chars) env->ReleaseStringUTFChars(string, chars);
    return text;
}

// The ids come in a new buffer the caller frees.
jbyteArray takeBuffer(JNIEnv* env, char* buffer) {
    const std::string text = buffer;
    delete[] buffer;
    return bytesOf(env, text);
}

constexpr const char* kStatsUrl = "http://stats.jvm.test";

std::mutex logMutex;
std::vector<std::string> logLines;

struct Game {
    std::ostringstream out;  // before the runner, which writes to it until it goes
    std::unique_ptr<Runner> runner;
    int lineNumber = 0;
};
std::unique_ptr<Game> game;

// The scene's values the Java side reads and sets as ints, by name; a kind as its number.
struct GameField {
    int (*get)(const GameScene&);
    void (*set)(GameScene&, int);
};
const std::map<std::string, GameField>& gameFields() {
    static const std::map<std::string, GameField> fields = {
        {"itemTip",
         {[](const GameScene& g) { return g.snapshot().itemTip; },
          [](GameScene& g, int v) { g.setAidCounts(g.snapshot().itemReturn, v); }}},
        {"itemReturn",
         {[](const GameScene& g) { return g.snapshot().itemReturn; },
          [](GameScene& g, int v) { g.setAidCounts(v, g.snapshot().itemTip); }}},
        {"adKind",
         {[](const GameScene& g) { return static_cast<int>(g.snapshot().lastAd); },
          [](GameScene& g, int v) { g.setLastAd(static_cast<AdKind>(v)); }}},
        {"score",
         {[](const GameScene& g) { return g.value().score; },
          [](GameScene& g, int v) {
              rules::Game value = g.value();
              value.score = v;
              g.continueFrom(value);
          }}},
        {"highScore",
         {[](const GameScene& g) { return g.value().highScore; },
          [](GameScene& g, int v) {
              rules::Game value = g.value();
              value.highScore = v;
              g.continueFrom(value);
          }}},
        {"pendingRewardKind",
         {[](const GameScene& g) { return static_cast<int>(g.snapshot().pendingReward); },
          [](GameScene& g, int v) { g.setPendingReward(static_cast<RewardKind>(v)); }}},
    };
    return fields;
}

// One native frame: a string crosses, then Java collects garbage and says whether that string
// is gone. A local reference the backend kept would still hold it.
jboolean isLastStringCollected(JNIEnv* env, jclass type) {
    const jmethodID collected = env->GetStaticMethodID(type, "isLastStringCollected", "()Z");
    return collected ? env->CallStaticBooleanMethod(type, collected) : JNI_FALSE;
}

}  // namespace

extern "C" {

// The VM also looks JNI_OnLoad up in this library, and would find zelvonic_jni's through the
// dependency and install the backend a second time.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
    return JNI_VERSION_1_6;
}

JNIEXPORT jbyteArray JNICALL Java_jvmtest_BridgeTest_getDeviceId(JNIEnv* env, jclass) {
    return takeBuffer(env, getDeviceId());
}

JNIEXPORT jbyteArray JNICALL Java_jvmtest_BridgeTest_getIdfa(JNIEnv* env, jclass) {
    return takeBuffer(env, getIdfa());
}

JNIEXPORT jbyteArray JNICALL Java_jvmtest_BridgeTest_getAppVersionId(JNIEnv* env, jclass) {
    return bytesOf(env, getAppVersionId());
}

JNIEXPORT jbyteArray JNICALL Java_jvmtest_BridgeTest_getRateContent(JNIEnv* env, jclass) {
    return bytesOf(env, getRateContent());
}

JNIEXPORT void JNICALL Java_jvmtest_BridgeTest_share(JNIEnv*, jclass, jint score) {
    share(score);
}

JNIEXPORT void JNICALL Java_jvmtest_BridgeTest_reportHighScoreToGameCenter(JNIEnv*, jclass,
                                                                           jint score) {
    reportHighScoreToGameCenter(score);
}

JNIEXPORT void JNICALL Java_jvmtest_BridgeTest_showLeaderBoard(JNIEnv*, jclass) {
    showLeaderBoard();
}

JNIEXPORT void JNICALL Java_jvmtest_BridgeTest_initAdSdk(JNIEnv*, jclass) {
    initAdSdk();
}

JNIEXPORT jboolean JNICALL Java_jvmtest_BridgeTest_isAdSdkReady(JNIEnv*, jclass) {
    return isAdSdkReady();
}

JNIEXPORT void JNICALL Java_jvmtest_BridgeTest_showBanner(JNIEnv*, jclass) {
    showBanner();
}

JNIEXPORT void JNICALL Java_jvmtest_BridgeTest_showInterstitial(JNIEnv*, jclass) {
    showInterstitial();
}

JNIEXPORT void JNICALL Java_jvmtest_BridgeTest_showBackground(JNIEnv*, jclass) {
    showBackground();
}

JNIEXPORT void JNICALL Java_jvmtest_BridgeTest_showRewarded(JNIEnv*, jclass) {
    showRewarded();
}

JNIEXPORT jboolean JNICALL Java_jvmtest_BridgeTest_isInterstitialReady(JNIEnv*, jclass) {
    return isInterstitialReady();
}

JNIEXPORT jboolean JNICALL Java_jvmtest_BridgeTest_isBackgroundReady(JNIEnv*, jclass) {
    return isBackgroundReady();
}

JNIEXPORT jboolean JNICALL Java_jvmtest_BridgeTest_isRewardedReady(JNIEnv*, jclass) {
    return isRewardedReady();
}

JNIEXPORT void JNICALL Java_jvmtest_BridgeTest_logFireBaseEvent(JNIEnv* env, jclass,
                                                                jbyteArray name) {
    logFireBaseEvent(textOf(env, name).c_str());
}

JNIEXPORT void JNICALL Java_jvmtest_BridgeTest_logFacebookEvent(JNIEnv* env, jclass,
                                                                jbyteArray name) {
    logFacebookEvent(textOf(env, name).c_str());
}

JNIEXPORT jboolean JNICALL Java_jvmtest_BridgeTest_callBool(JNIEnv* env, jclass, jstring classPath,
                                                            jstring method, jstring descriptor) {
    return engine::staticCalls().callBool(textOf(env, classPath), textOf(env, method),
                                          textOf(env, descriptor));
}

JNIEXPORT jbyteArray JNICALL Java_jvmtest_BridgeTest_callString(JNIEnv* env, jclass,
                                                                jstring classPath, jstring method,
                                                                jstring descriptor) {
    return bytesOf(env, engine::staticCalls().callString(
                            textOf(env, classPath), textOf(env, method), textOf(env, descriptor)));
}

JNIEXPORT void JNICALL Java_jvmtest_BridgeTest_callVoid(JNIEnv* env, jclass, jstring classPath,
                                                        jstring method, jstring descriptor) {
    engine::staticCalls().callVoid(textOf(env, classPath), textOf(env, method),
                                   textOf(env, descriptor));
}

JNIEXPORT jbyteArray JNICALL Java_jvmtest_BridgeTest_getDeviceIdOnNewThread(JNIEnv* env, jclass) {
    std::string id;
    std::thread([&id] {
        char* buffer = getDeviceId();
        id = buffer;
        delete[] buffer;
    }).join();
    return bytesOf(env, id);
}

JNIEXPORT jboolean JNICALL Java_jvmtest_BridgeTest_isResultStringFreed(JNIEnv* env, jclass type) {
    delete[] getDeviceId();
    return isLastStringCollected(env, type);
}

JNIEXPORT jboolean JNICALL Java_jvmtest_BridgeTest_isArgumentStringFreed(JNIEnv* env, jclass type) {
    logFireBaseEvent("a name that has to be let go");
    return isLastStringCollected(env, type);
}

JNIEXPORT void JNICALL Java_jvmtest_BridgeTest_captureLog(JNIEnv*, jclass) {
    engine::setLogSink([](const std::string& line) {
        const std::lock_guard<std::mutex> lock(logMutex);
        logLines.push_back(line);
    });
}

JNIEXPORT jbyteArray JNICALL Java_jvmtest_BridgeTest_takeLog(JNIEnv* env, jclass) {
    std::string joined;
    {
        const std::lock_guard<std::mutex> lock(logMutex);
        for (const std::string& line : logLines)
            joined += (joined.empty() ? "" : "\n") + line;
        logLines.clear();
    }
    return bytesOf(env, joined);
}

JNIEXPORT void JNICALL Java_jvmtest_BridgeTest_startGame(JNIEnv* env, jclass) {
    game = std::make_unique<Game>();
    RunnerOptions options;
    options.resourceDir = RESOURCE_DIR;
    game->runner = std::make_unique<Runner>(options, game->out);
    // A statistics server only for the runner's recording HTTP client: nothing leaves the
    // process, and the reports show in the dump.
    NetLogTool::setBaseUrl(kStatsUrl);
    // The runner installs its in-process platform side; this game talks to the Java stand-ins.
    JavaVM* vm = nullptr;
    if (env->GetJavaVM(&vm) == JNI_OK) engine::installJniStaticCalls(vm);
}

JNIEXPORT jboolean JNICALL Java_jvmtest_BridgeTest_runLine(JNIEnv* env, jclass, jstring line) {
    if (!game) return false;
    const bool isTaken = game->runner->runLine(textOf(env, line), ++game->lineNumber);
    if (!isTaken) std::fprintf(stderr, "runner: %s\n", game->runner->errorMessage().c_str());
    return isTaken;
}

JNIEXPORT jbyteArray JNICALL Java_jvmtest_BridgeTest_dump(JNIEnv* env, jclass) {
    return bytesOf(env, game ? game->runner->dumpJson() : std::string());
}

JNIEXPORT jint JNICALL Java_jvmtest_BridgeTest_gameValue(JNIEnv* env, jclass, jstring name) {
    const std::string key = textOf(env, name);
    if (key == "gameSceneEntered") return gameSceneEntered;
    if (key == "loadingHasShowed") return loadingHasShowed;
    if (key == "hasGameScene") return pGameScene != nullptr;
    const auto found = gameFields().find(key);
    if (!pGameScene || found == gameFields().end()) return INT_MIN;
    return found->second.get(*pGameScene);
}

JNIEXPORT void JNICALL Java_jvmtest_BridgeTest_setGameValue(JNIEnv* env, jclass, jstring name,
                                                            jint value) {
    const auto found = gameFields().find(textOf(env, name));
    if (pGameScene && found != gameFields().end()) found->second.set(*pGameScene, value);
}

JNIEXPORT void JNICALL Java_jvmtest_BridgeTest_stopGame(JNIEnv* env, jclass) {
    game.reset();
    NetLogTool::setBaseUrl("");
    // The runner puts the engine's default (empty) static calls back when it goes.
    JavaVM* vm = nullptr;
    if (env->GetJavaVM(&vm) == JNI_OK) engine::installJniStaticCalls(vm);
}

}  // extern "C"
