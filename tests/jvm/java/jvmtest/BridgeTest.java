package jvmtest;

import com.game.ad.AdSDK;
import com.game.zelvonic.AppActivity;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.function.BooleanSupplier;
import java.util.function.Supplier;

/**
 * The platform bridge in a real VM: the game's library makes its static calls through JNI into
 * the stand-ins AppActivity and AdSDK, and the stand-ins' native callbacks reach a headless game.
 * Exits with 1 after printing every failed check.
 */
public final class BridgeTest {
    // The bridge functions, called from C++ as the game calls them. Strings cross as UTF-8
    // bytes so that this side does not lean on the string conversion under test.
    static native byte[] getDeviceId();
    static native byte[] getIdfa();
    static native byte[] getAppVersionId();
    static native byte[] getRateContent();
    static native void share(int score);
    static native void reportHighScoreToGameCenter(int score);
    static native void showLeaderBoard();
    static native void initAdSdk();
    static native boolean isAdSdkReady();
    static native void showBanner();
    static native void showInterstitial();
    static native void showBackground();
    static native void showRewarded();
    static native boolean isInterstitialReady();
    static native boolean isBackgroundReady();
    static native boolean isRewardedReady();
    static native void logFireBaseEvent(byte[] name);
    static native void logFacebookEvent(byte[] name);

    // Calls through engine::staticCalls() directly, with no argument.
    static native boolean callBool(String classPath, String method, String descriptor);
    static native byte[] callString(String classPath, String method, String descriptor);
    static native void callVoid(String classPath, String method, String descriptor);
    // getDeviceId on a new native thread, which the backend has to attach.
    static native byte[] getDeviceIdOnNewThread();
    // A string crosses in one native frame, then isLastStringCollected is asked from there.
    static native boolean isResultStringFreed();
    static native boolean isArgumentStringFreed();

    // The engine log, captured from captureLog on: lines joined by '\n'.
    static native void captureLog();
    static native byte[] takeLog();

    // A headless game through the scenario runner, with the static calls on JNI.
    static native void startGame();
    static native boolean runLine(String line);
    static native byte[] dump();
    static native int gameValue(String name);  // a GameScene int field or a global flag
    static native void setGameValue(String name, int value);
    static native void stopGame();  // and the static calls go back to JNI

    private static int failures = 0;
    private static int checks = 0;

    private static void check(boolean ok, String what) {
        ++checks;
        if (!ok) {
            ++failures;
            System.out.println("FAIL: " + what);
        }
    }

    private static void equal(Object expected, Object actual, String what) {
        check(expected.equals(actual), what + ": expected <" + expected + "> but got <" + actual + ">");
    }

    private static String text(byte[] utf8) {
        return new String(utf8, StandardCharsets.UTF_8);
    }

    private static byte[] bytes(String text) {
        return text.getBytes(StandardCharsets.UTF_8);
    }

    private static List<String> logLines() {
        String log = text(takeLog());
        return log.isEmpty() ? List.of() : List.of(log.split("\n"));
    }

    // Every outgoing function once: the method and overload reached, the argument, the result.
    static void outgoingCalls() {
        AppActivity.deviceId = "dévice-日本-🎮";
        AppActivity.idfa = "idfa-42";
        AppActivity.versionName = "3.1.4";
        AppActivity.adSdkReady = true;
        AppActivity.texts.put("rateText", "Gefällt dir Zelvonic? ★ 🎮");
        AdSDK.interstitialReady = true;
        AdSDK.backgroundReady = false;
        AdSDK.rewardedReady = true;
        CallLog.take();

        equal("dévice-日本-🎮", text(getDeviceId()), "getDeviceId");
        equal("idfa-42", text(getIdfa()), "getIdfa");
        equal("3.1.4", text(getAppVersionId()), "getAppVersionId");
        share(123);
        reportHighScoreToGameCenter(456);
        showLeaderBoard();
        initAdSdk();
        check(isAdSdkReady(), "isAdSdkReady answers true");
        showBanner();
        showInterstitial();
        showBackground();
        showRewarded();
        check(isInterstitialReady(), "isInterstitialReady answers true");
        check(!isBackgroundReady(), "isBackgroundReady answers false");
        check(isRewardedReady(), "isRewardedReady answers true");
        logFireBaseEvent(bytes("x"));
        logFacebookEvent(bytes("y"));
        equal("Gefällt dir Zelvonic? ★ 🎮", text(getRateContent()), "getRateContent");

        equal(List.of(
                "AppActivity.getDeviceID()Ljava/lang/String;",
                "AppActivity.getIdfa()Ljava/lang/String;",
                "AppActivity.getAppVersionName()Ljava/lang/String;",
                "AppActivity.share(I)V 123",
                "AppActivity.submitScoreToLeaderBoard(I)V 456",
                "AppActivity.showLeaderBoard()V",
                "AppActivity.initAdSdk()V",
                "AppActivity.isAdSdkReady()Z",
                "AdSDK.showBanner(I)V 1",
                "AdSDK.showInterstitial(I)V 2",
                "AdSDK.showBackground(I)V 3",
                "AdSDK.showRewarded(I)V 4",
                "AdSDK.isInterstitialReady()Z",
                "AdSDK.isBackgroundReady()Z",
                "AdSDK.isRewardedReady()Z",
                "AppActivity.logFireBaseEvent(Ljava/lang/String;)V x",
                "AppActivity.logFacebookEvent(Ljava/lang/String;)V y",
                "AppActivity.getText(Ljava/lang/String;)Ljava/lang/String; rateText"),
            CallLog.take(), "the Java side saw");
    }

    private static void setReady(String which, boolean value) {
        switch (which) {
            case "isAdSdkReady": AppActivity.adSdkReady = value; break;
            case "isInterstitialReady": AdSDK.interstitialReady = value; break;
            case "isBackgroundReady": AdSDK.backgroundReady = value; break;
            default: AdSDK.rewardedReady = value; break;
        }
    }

    // Both answers of every query come back as they are, not as a constant.
    static void boolResults() {
        Object[][] queries = {
            {"isAdSdkReady", (BooleanSupplier) BridgeTest::isAdSdkReady},
            {"isInterstitialReady", (BooleanSupplier) BridgeTest::isInterstitialReady},
            {"isBackgroundReady", (BooleanSupplier) BridgeTest::isBackgroundReady},
            {"isRewardedReady", (BooleanSupplier) BridgeTest::isRewardedReady},
        };
        for (Object[] query : queries) {
            for (boolean answer : new boolean[] {true, false, true}) {
                setReady((String) query[0], answer);
                equal(answer, ((BooleanSupplier) query[1]).getAsBoolean(),
                    query[0] + " answering " + answer);
            }
        }
        AppActivity.adSdkReady = true;
    }

    // Strings both ways: non-ASCII (four-byte UTF-8 included), embedded NUL, the buffer limits.
    static void stringConversions() {
        Object[][] ids = {
            {"", ""},
            {"ñandú ✓ 🎮🎲", "ñandú ✓ 🎮🎲"},
            {"ab\0cd", "ab"},  // the bridge's buffer is a C string
            {"i".repeat(99), "i".repeat(99)},
            {"i".repeat(150), "i".repeat(99)},
        };
        for (Object[] row : ids) {
            AppActivity.deviceId = (String) row[0];
            AppActivity.idfa = (String) row[0];
            String id = "a " + ((String) row[0]).length() + "-char id";
            equal(row[1], text(getDeviceId()), "getDeviceId of " + id);
            equal(row[1], text(getIdfa()), "getIdfa of " + id);
        }
        Object[][] versions = {
            {"版本 2.0 🎮", "版本 2.0 🎮"},
            {"v".repeat(49), "v".repeat(49)},
            {"v".repeat(60), "v".repeat(49)},
        };
        for (Object[] row : versions) {
            AppActivity.versionName = (String) row[0];
            equal(row[1], text(getAppVersionId()), "getAppVersionId of " + row[0]);
        }
        CallLog.take();
        for (String name : new String[] {"événement_🎮", ""}) {
            logFireBaseEvent(bytes(name));
            logFacebookEvent(bytes(name));
        }
        equal(List.of(
                "AppActivity.logFireBaseEvent(Ljava/lang/String;)V événement_🎮",
                "AppActivity.logFacebookEvent(Ljava/lang/String;)V événement_🎮",
                "AppActivity.logFireBaseEvent(Ljava/lang/String;)V ",
                "AppActivity.logFacebookEvent(Ljava/lang/String;)V "),
            CallLog.take(), "event names reach Java intact");
        AppActivity.deviceId = "jvm-device";
        AppActivity.idfa = "jvm-idfa";
        AppActivity.versionName = "2.0.0";
    }

    private static final class FailedCall {
        final String what;
        final Object expected;
        final Supplier<Object> call;
        final String[] logged;  // what the one log line must name

        FailedCall(String what, Object expected, Supplier<Object> call, String... logged) {
            this.what = what;
            this.expected = expected;
            this.call = call;
            this.logged = logged;
        }
    }

    // A call that cannot be made logs one error naming what was called, yields false or "",
    // and leaves no exception pending: the next call works.
    static void failedCalls() {
        final String activity = "com/game/zelvonic/AppActivity";
        final String adSdk = "com/game/ad/AdSDK";
        final String string = "()Ljava/lang/String;";
        FailedCall[] cases = {
            new FailedCall("a missing class", false,
                () -> callBool("com/game/NoSuchClass", "isReady", "()Z"),
                "com/game/NoSuchClass", "isReady", "()Z", "no such class"),
            new FailedCall("a missing method", "",
                () -> text(callString(adSdk, "getPlacement", string)),
                adSdk, "getPlacement", string, "no static method"),
            new FailedCall("a method with other arguments", false,
                () -> callBool(adSdk, "showBanner", "()Z"),
                adSdk, "showBanner", "()Z", "NoSuchMethodError"),
            new FailedCall("a method with another result", "done", () -> {
                    callVoid(activity, "isAdSdkReady", "()V");
                    return "done";
                }, activity, "isAdSdkReady", "()V", "NoSuchMethodError"),
            new FailedCall("a bool query that throws", false, () -> {
                    AppActivity.failing = "isAdSdkReady";
                    return isAdSdkReady();
                }, activity, "isAdSdkReady", "()Z", "threw", "isAdSdkReady is down"),
            new FailedCall("a string query that throws", "", () -> {
                    AppActivity.failing = "getDeviceID";
                    return text(getDeviceId());
                }, "getDeviceID", string, "IllegalStateException: getDeviceID is down"),
            new FailedCall("a void call that throws", "done", () -> {
                    AppActivity.failing = "showLeaderBoard";
                    showLeaderBoard();
                    return "done";
                }, "showLeaderBoard", "()V", "showLeaderBoard is down"),
            new FailedCall("a string query answering null", "", () -> {
                    AppActivity.idfa = null;
                    return text(getIdfa());
                }, "getIdfa", string, "returned null"),
        };
        captureLog();
        takeLog();
        for (FailedCall row : cases) {
            try {
                equal(row.expected, row.call.get(), row.what + " yields");
                List<String> lines = logLines();
                equal(1, lines.size(), row.what + " logs one line " + lines);
                for (String part : row.logged) {
                    check(!lines.isEmpty() && lines.get(0).contains(part),
                        row.what + ": the log line names " + part + ": " + lines);
                }
            } catch (Throwable thrown) {
                check(false, row.what + " left a Java exception: " + thrown);
            }
            AppActivity.failing = "";
            AppActivity.idfa = "jvm-idfa";
            try {
                check(isAdSdkReady(), "after " + row.what + " the next call works");
                equal("jvm-device", text(getDeviceId()), "after " + row.what + " a string call works");
            } catch (Throwable thrown) {
                check(false, "after " + row.what + " the next call threw " + thrown);
            }
            logLines();
        }
    }

    // A native thread the VM has never seen gets attached for the call, and detached when it
    // ends (else the VM keeps a thread for it and waits for it at shutdown).
    static void callsFromNativeThread() {
        AppActivity.deviceId = "from another thread";
        CallLog.take();
        int threads = Thread.getAllStackTraces().size();
        equal("from another thread", text(getDeviceIdOnNewThread()), "getDeviceId on a native thread");
        equal(List.of("AppActivity.getDeviceID()Ljava/lang/String;"), CallLog.take(),
            "the native thread's call");
        equal(threads, Thread.getAllStackTraces().size(),
            "Java threads once the native thread has ended");
        AppActivity.deviceId = "jvm-device";
    }

    static boolean isLastStringCollected() {
        for (int i = 0; i < 5 && AppActivity.lastString.get() != null; ++i) System.gc();
        return AppActivity.lastString.get() == null;
    }

    // The backend frees its local references at once: on a thread it attached, the native
    // frame never ends, and nothing else would free them.
    static void localReferences() {
        check(isResultStringFreed(), "the result string is let go before the native frame ends");
        check(isArgumentStringFreed(), "the argument string is let go before the native frame ends");
        CallLog.take();
    }

    private static void run(String line) {
        check(runLine(line), "the runner takes \"" + line + "\"");
    }

    private static void afterCallback(String what, Runnable callback, String field, int expected) {
        callback.run();
        equal(expected, gameValue(field), field + " after " + what);
    }

    // The five callbacks, called from Java, against a running headless game.
    static void callbacks() {
        AppActivity.adSdkReady = true;
        AdSDK.interstitialReady = true;
        startGame();
        run("store hasOpen true");
        run("store tutorialFinished true");
        run("start");
        // The first frame with a game scene that is not yet on stage.
        for (int frame = 0; frame < 600 && gameValue("hasGameScene") == 0; ++frame) {
            runLine("advance 0.0166667");
        }
        equal(1, gameValue("hasGameScene"), "the loading screen made the game scene");
        equal(0, gameValue("gameSceneEntered"), "the game screen has not been shown yet");
        AdSDK.interstitialLoaded();
        equal(0, gameValue("loadingHasShowed"),
            "interstitialLoaded before the game screen starts no ad");
        equal(0, gameValue("adKind"), "interstitialLoaded before the game screen leaves adKind");

        run("advance 6");
        equal(1, gameValue("gameSceneEntered"), "the game screen is shown after 6 s");
        List<String> calls = CallLog.take();
        check(calls.contains("AppActivity.initAdSdk()V")
                && calls.contains("AppActivity.isAdSdkReady()Z"),
            "the game's own start-up calls reached Java: " + calls);

        // The opening interstitial, once the game screen is shown; never a second one.
        AdSDK.interstitialLoaded();
        equal(1, gameValue("loadingHasShowed"),
            "interstitialLoaded on the game screen starts the opening ad");
        equal(1, gameValue("adKind"), "the opening ad's kind");
        check(CallLog.take().contains("AdSDK.isInterstitialReady()Z"),
            "showLoadingAd asked Java whether an ad is ready");
        setGameValue("adKind", 3);
        afterCallback("a second interstitialLoaded", AdSDK::interstitialLoaded, "adKind", 3);

        // Earned exactly when the value is above 0; each report answers a request of its own.
        int[][] rewards = {{1, 5}, {0, 0}, {-1, 0}, {7, 5}};
        for (int[] row : rewards) {
            setGameValue("pendingRewardKind", 2);
            int before = gameValue("itemTip");
            afterCallback("rewardedClosed(" + row[0] + ")", () -> AdSDK.rewardedClosed(row[0]),
                "itemTip", before + row[1]);
        }
        String log = text(dump());
        check(log.contains("GameScene::rewardedClosed true"), "an earned reward reached the game");
        check(log.contains("GameScene::rewardedClosed false"), "a withheld reward reached the game");

        // The gift hint: only after the game-over interstitial of a game that ended on the best score.
        int highScore = gameValue("highScore");
        Object[][] gifts = {
            {"an opening ad", 1, highScore, 0},
            {"the game-over ad of a record game", 2, highScore, 1},
            {"the game-over ad of a game off the best score", 2, highScore + 10, 0},
        };
        for (Object[] row : gifts) {
            setGameValue("adKind", (Integer) row[1]);
            setGameValue("score", (Integer) row[2]);
            int before = gameValue("itemTip");
            afterCallback("interstitialClosed after " + row[0], AdSDK::interstitialClosed,
                "itemTip", before + (Integer) row[3]);
        }

        // The reporter's two callbacks send their reports, with the version asked of Java.
        AppActivity.versionName = "9.8.7-jvm";
        dump();
        AdSDK.adShowedToJni();
        AdSDK.adClickedToJni();
        String http = text(dump());
        check(http.contains("http://stats.jvm.test/app/AdShow.php?app_type=18&virtual_device_id="),
            "adShowedToJni sends the ad-shown report: " + http);
        check(http.contains("http://stats.jvm.test/app/AdClick.php?app_type=18&virtual_device_id="),
            "adClickedToJni sends the ad-clicked report");
        check(http.contains("&version=9.8.7-jvm"), "the reports carry the version from Java");
        AppActivity.versionName = "2.0.0";
        stopGame();
        check(isAdSdkReady(), "the bridge still works after the game has gone");
    }

    private static void section(String name, Runnable body) {
        int before = failures;
        System.out.println("[ RUN      ] " + name);
        try {
            body.run();
        } catch (Throwable thrown) {
            check(false, name + " threw " + thrown);
            thrown.printStackTrace(System.out);
        }
        System.out.println((failures == before ? "[       OK ] " : "[  FAILED  ] ") + name);
    }

    public static void main(String[] args) {
        System.loadLibrary("zelvonic_jni");
        System.loadLibrary("zelvonic_jvm_test");
        section("OutgoingCalls", BridgeTest::outgoingCalls);
        section("BoolResults", BridgeTest::boolResults);
        section("StringConversions", BridgeTest::stringConversions);
        section("FailedCalls", BridgeTest::failedCalls);
        section("CallsFromNativeThread", BridgeTest::callsFromNativeThread);
        section("LocalReferences", BridgeTest::localReferences);
        section("Callbacks", BridgeTest::callbacks);
        System.out.println(checks + " checks, " + failures + " failed");
        if (failures > 0) System.exit(1);
    }
}
